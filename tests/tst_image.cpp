// Packing the settings into the controller's image and unpacking it again.

#include "core/codepage.h"
#include "core/defaults.h"
#include "core/image.h"
#include "core/legacy.h"
#include "core/textfields.h"

#include <QRandomGenerator>
#include <QTest>

#include <cstddef>
#include <cstring>

using namespace vkm;

namespace {

// Passes the array's bytes and byte count to setTextBytes, so an embedded zero byte in the
// QByteArray is stored like any other character.
void setText(SettingsRecord& r, const TextField& f, const QByteArray& b)
{
    setTextBytes(r, f, reinterpret_cast<const uint8_t*>(b.constData()), int(b.size()));
}

// Copies only the first length() characters, so any bytes left behind the stored length are not
// part of the result.
QByteArray textOf(const SettingsRecord& r, const TextField& f)
{
    const TextView t = textAt(r, f);
    return QByteArray(reinterpret_cast<const char*>(t.chars()), t.length());
}

// Every carried field set to a random value that fits its entry.
void randomiseCarried(SettingsRecord& r, QRandomGenerator& g)
{
    // These draw from 0..255, 0..65535 and 0..1, the ranges the image is expected to carry for
    // one-byte, two-byte and flag fields, so each value comes back unchanged.
    auto u8 = [&] { return int32_t(g.bounded(256)); };
    auto u16 = [&] { return int32_t(g.bounded(65536)); };
    auto bit = [&] { return int32_t(g.bounded(2)); };
    for (int i = 0; i < 10; ++i) {
        r.ChannelUse[i] = bit();
        r.ScaleInMin[i] = u16(); r.ScaleInMax[i] = u16();
        r.ScaleOutMin[i] = u16(); r.ScaleOutMax[i] = u16();
        r.InputCorrection[i] = u8();
    }
    for (int i = 0; i < 8; ++i) {
        r.InputFilterMs[i] = u16(); r.InputShortLevel[i] = u16(); r.InputBreakLevel[i] = u16();
        r.InputRelay[i] = u8(); r.InputSensorType[i] = u8();
        r.SwitchUse[i] = u8(); r.SwitchParam1[i] = u8(); r.SwitchParam2[i] = u8();
        r.CharacteristicInput[i] = u8(); r.CharacteristicCorrection[i] = u8();
        for (int n = 0; n < 16; ++n) {
            r.SwitchInputMask[i][n] = bit();
            r.SwitchInputState[i][n] = bit();
        }
    }
    for (auto& c : r.CurvePoints)
        for (auto& p : c) {
            p[0] = u16();
            p[1] = u16();
        }
    for (int f = 0; f < 16; ++f) {
        r.FormulaUse[f] = u8(); r.FormulaOperation[f] = u8();
        for (int k = 0; k < 32; ++k)
            r.FormulaOperands[f][k] = bit();
        r.FormulaConstant[f] = u16(); r.FormulaFirstOperand[f] = u8();
        r.PointParam[f] = u8(); r.PointCondition[f] = u8(); r.PointRelay[f] = u8();
        r.PointLevel[f] = u16(); r.PointLevelSource[f] = u8(); r.PointHysteresis[f] = u16();
        r.PointOnDelayMs[f] = u16(); r.PointOffDelayMs[f] = u16();
        r.RelayUse[f] = u8(); r.RelayExtra[f] = u8();
        for (int n = 0; n < 16; ++n) {
            r.PointInputMask[f][n] = bit(); r.PointInputState[f][n] = bit();
            r.RelayInputMask[f][n] = bit(); r.RelayInputState[f][n] = bit();
        }
    }
    r.DisplayLoadSource = u8(); r.DisplayOutreachSource = u8(); r.DisplayLimitSource = u8();
    for (int o = 0; o < 2; ++o) {
        r.OutputSource[o] = u8();
        for (int n = 0; n < 16; ++n) {
            r.OutputInputMask[o][n] = bit();
            r.OutputInputState[o][n] = bit();
        }
    }
    for (const auto& f : kTextFields) {
        // Any bytes but a blank or control character at the end.
        QByteArray b;
        // Length is drawn from 0 up to the full capacity inclusive, so both empty and completely
        // filled texts are exercised.
        const int len = int(g.bounded(f.capacity + 1));
        for (int i = 0; i < len; ++i)
            b.append(char(g.bounded(1, 256)));
        // Unpacking trims trailing blanks and control characters, so the last byte is forced to
        // 'x' to keep the random text's length intact after a round trip.
        while (!b.isEmpty() && uint8_t(b.back()) <= 0x20)
            b.back() = 'x';
        setText(r, f, b);
    }
}

} // namespace

class TestImage : public QObject {
    Q_OBJECT
private slots:
    void encodingExamples()
    {
        SettingsRecord r{};
        // Flags 0, 2 and 3 give 1 + 4 + 8 = 0x0D in byte 0, and flags 8 and 9 give 0x03 in byte 1.
        const int32_t use[10] = {1, 0, 1, 1, 0, 0, 0, 0, 1, 1};
        std::memcpy(r.ChannelUse, use, sizeof use);
        // 300 is 0x012C, stored low byte first, so bytes 2 and 3 read 0x2C and 0x01.
        r.InputFilterMs[0] = 300;
        // 70000 is 0x11170; only the low 16 bits 0x1170 are packed, as 0x70 then 0x11 at 1052.
        r.FormulaConstant[0] = 70000;
        r.InputRelay[3] = 255;
        r.ScaleInMax[9] = 65535;
        // Only the low byte of PointLevel[15] is checked; -1 packs as 0xFF.
        r.PointLevel[15] = -1;
        setText(r, kTextFields[2], "2007"); // CraneYear
        ImageBuffer img{};
        PackImage(r, img);
        QCOMPARE(img[0], uint8_t(0x0D));
        QCOMPARE(img[1], uint8_t(0x03));
        QCOMPARE(img[2], uint8_t(0x2C));
        QCOMPARE(img[3], uint8_t(0x01));
        QCOMPARE(img[1052], uint8_t(0x70));
        QCOMPARE(img[1053], uint8_t(0x11));
        QCOMPARE(img[53], uint8_t(0xFF));
        QCOMPARE(img[104], uint8_t(0xFF));
        QCOMPARE(img[105], uint8_t(0xFF));
        QCOMPARE(img[1180], uint8_t(0xFF));
        // The ten-byte field is padded on the right with blanks, so "2007" becomes "2007" plus six
        // spaces.
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(img.data()) + 1578, 10), QByteArray("2007      "));
    }

    void flagSumRule()
    {
        SettingsRecord r{};
        // Flags are added into the byte, not ORed: 3 + (1 << 1) = 5, whereas an OR would give 3.
        r.ChannelUse[0] = 3; // 3 << 0 spills into bit 1
        r.ChannelUse[1] = 1;
        ImageBuffer img{};
        PackImage(r, img);
        QCOMPARE(img[0], uint8_t(0x05));
    }

    void defaultsLeaveUnusedBytesZero()
    {
        SettingsRecord r{};
        ResetDefaults(r);
        ImageBuffer a{}, b{};
        // Packing the same record twice into separate buffers checks that the result depends only
        // on the record.
        PackImage(r, a);
        PackImage(r, b);
        QCOMPARE(a, b);
        // Byte 1537 and every byte from 1898 to the end carry no field and must stay zero after
        // default settings are packed.
        QCOMPARE(a[1537], uint8_t(0));
        for (std::size_t i = 1898; i < kImageBufferSize; ++i)
            QCOMPARE(a[i], uint8_t(0));
        QCOMPARE(a[1538], uint8_t(0x20)); // empty CraneType packs to blanks
    }

    void textsPackAndUnpack()
    {
        SettingsRecord r{};
        const TextField& f = kTextFields[0];
        setText(r, f, "abcdef");
        // The shorter text only changes the length byte, so the image must show "a" and blanks,
        // proving nothing past the length is packed.
        setText(r, f, "ab"); // the old "cdef" stays behind the length byte
        r.CraneType.chars[1] = 0; // a zero character travels as a blank
        ImageBuffer img{};
        PackImage(r, img);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(img.data()) + 1538, 20), QByteArray("a").append(QByteArray(19, ' ')));

        // A length beyond capacity is clamped to the 20-byte field, so packing must not spill into
        // CraneSerial at 1558, which stays a blank.
        r.CraneType.len = 250; // taken as the full capacity, never read past
        PackImage(r, img);
        QCOMPARE(img[1558], uint8_t(0x20)); // CraneSerial starts right after

        // Trailing blanks and control characters go, leading and inner stay.
        std::memcpy(img.data() + 1538, "  x y \t\x01\0          ", 20);
        // Filling the characters with 'Q' shows which bytes unpacking writes: only the five kept
        // characters, leaving index 5 as 'Q'.
        std::memset(r.CraneType.chars, 'Q', 20);
        UnpackImage(img, r);
        QCOMPARE(textOf(r, f), QByteArray("  x y"));
        QCOMPARE(r.CraneType.chars[5], uint8_t('Q'));
        std::memset(img.data() + 1538, ' ', 20);
        UnpackImage(img, r);
        // A field of only blanks unpacks to length zero.
        QCOMPARE(r.CraneType.len, 0);
    }

    void erasedAndZeroImages()
    {
        SettingsRecord r{};
        ImageBuffer img;
        // An all-0xFF image stands for erased controller memory; every carried field takes its
        // maximum and uncarried fields stay as they were.
        img.fill(0xFF);
        UnpackImage(img, r);
        QCOMPARE(r.InputRelay[7], 255);
        QCOMPARE(r.ScaleOutMax[9], 65535);
        QCOMPARE(r.FormulaOperands[5][31], 1);
        // FormulaOperands[5][32] lies beyond the 32 carried operands, so it keeps its zero.
        QCOMPARE(r.FormulaOperands[5][32], 0);
        QCOMPARE(r.ChannelUse[9], 1);
        // 0xFF is neither a blank nor a control character, so nothing is trimmed and the text
        // keeps its full 70-character capacity.
        QCOMPARE(r.CraneExecution.len, 70);
        QCOMPARE(r.CraneExecution.chars[69], uint8_t(0xFF));
        QCOMPARE(r.InputFilterMs[8], 0); // not carried
        img.fill(0);
        UnpackImage(img, r);
        QCOMPARE(r.ScaleOutMax[9], 0);
        // Zero bytes count as control characters and are trimmed, so an all-zero image yields an
        // empty text.
        QCOMPARE(r.CraneExecution.len, 0);
    }

    void widthReduction()
    {
        SettingsRecord r{};
        r.FormulaConstant[3] = 70000;
        r.InputFilterMs[0] = -1;
        r.InputRelay[0] = -1;
        ImageBuffer img{};
        PackImage(r, img);
        UnpackImage(img, r);
        // A two-byte field keeps only the low 16 bits: 70000 - 65536 = 4464.
        QCOMPARE(r.FormulaConstant[3], 4464);
        QCOMPARE(r.InputFilterMs[0], 65535);
        QCOMPARE(r.InputRelay[0], 255);
    }

    // The range of every number of the block agrees with the packing: its
    // bounds come back from the controller, one past them does not, and a
    // number without a range does not reach the image at all.
    void rangesFollowThePacking()
    {
        // Packing an all-zero record gives the reference image that an uncarried field must leave
        // untouched.
        const SettingsRecord zero{};
        ImageBuffer empty{};
        PackImage(zero, empty);
        int carried = 0;
        // Every 4-byte slot before the first text field is treated as one int32_t setting and
        // checked on its own in a fresh record.
        for (std::size_t off = 0; off < offsetof(SettingsRecord, CraneType); off += 4) {
            SettingsRecord r{};
            int32_t& field = *reinterpret_cast<int32_t*>(r.bytes() + off);
            const auto range = imageRange(r, field);
            const auto roundTrip = [&](int32_t v) {
                field = v;
                ImageBuffer img{};
                PackImage(r, img);
                SettingsRecord back{};
                UnpackImage(img, back);
                return *reinterpret_cast<const int32_t*>(back.bytes() + off);
            };
            if (!range) {
                // 12345 is nonzero and fits two bytes, so if this slot were packed at all the
                // image would differ from the reference.
                field = 12345;
                ImageBuffer img{};
                PackImage(r, img);
                QVERIFY2(img == empty, qPrintable(QString::number(off)));
                continue;
            }
            ++carried;
            QVERIFY2(range->min == 0 && roundTrip(range->min) == 0, qPrintable(QString::number(off)));
            QVERIFY2(roundTrip(range->max) == range->max, qPrintable(QString::number(off)));
            // One past the maximum must not come back unchanged, so the declared range may not be
            // narrower than the packed width.
            QVERIFY2(roundTrip(range->max + 1) != range->max + 1, qPrintable(QString::number(off)));
            QVERIFY2(roundTrip(-1) != -1, qPrintable(QString::number(off)));
        }
        SettingsRecord r{};
        QCOMPARE(imageRange(r, r.PointOnDelayMs[15])->max, 0xFFFF);
        QCOMPARE(imageRange(r, r.CurvePoints[9][19][1])->max, 0xFFFF);
        QCOMPARE(imageRange(r, r.InputRelay[7])->max, 0xFF);
        QCOMPARE(imageRange(r, r.ChannelUse[9])->max, 1);
        QVERIFY(!imageRange(r, r.InputFilterMs[8]));
        QVERIFY(!imageRange(r, r.FormulaOperands[0][32]));
        // The expected count of carried numbers is the sum of the per-group field counts, so
        // adding or dropping a packed field must be mirrored in imageRange.
        QCOMPARE(carried, 10 + 8 * 5 + 10 * 5 + 400 + 16 * 36 + 3 + 16 * 40 + 2 * 33 + 8 * 35 + 16 * 34 + 16);
    }

    void randomRoundTrip()
    {
        // A fixed seed makes every run use the same random records, so a failure can be
        // reproduced.
        QRandomGenerator g(20261210);
        for (int round = 0; round < 50; ++round) {
            SettingsRecord r;
            for (std::size_t i = 0; i < kSettingsSize; ++i)
                r.bytes()[i] = uint8_t(g.bounded(256));
            randomiseCarried(r, g);
            const SettingsRecord before = r;
            ImageBuffer img{};
            PackImage(r, img);
            UnpackImage(img, r);
            // Carried fields come back as they were and nothing else is
            // touched, so the whole block is byte for byte the same.
            for (std::size_t i = 0; i < kSettingsSize; ++i)
                if (r.bytes()[i] != before.bytes()[i])
                    QFAIL(qPrintable(QStringLiteral("round %1: byte %2 changed").arg(round).arg(i)));
            ImageBuffer again{};
            PackImage(r, again);
            // Packing the unpacked record again must give the identical image.
            QCOMPARE(again, img);
        }
    }

    void legacyConversionOfATruncatedCurrentFile()
    {
        QRandomGenerator g(7);
        SettingsRecord file;
        for (std::size_t i = 0; i < kSettingsSize; ++i)
            file.bytes()[i] = uint8_t(g.bounded(256));
        // Random uncarried bytes mimic a current file whose tail the legacy converter must ignore.
        randomiseCarried(file, g);

        SettingsRecord held{};
        ResetDefaults(held);
        // A marker pattern in CurveReserved shows whether conversion overwrites that block.
        std::memset(held.CurveReserved, 0x11, sizeof held.CurveReserved);
        const SettingsRecord heldBefore = held;

        LegacyBuffer legacy;
        // Only the first kLegacySize bytes of the current record go into the legacy buffer, giving
        // a truncated file.
        std::memcpy(legacy.data(), file.bytes(), kLegacySize);
        ImageBuffer device{}, received{};
        ConvertLegacy(legacy, held, device, received);

        // The expected result: the file's carried fields with the held texts.
        SettingsRecord expected = heldBefore;
        SettingsRecord source = heldBefore;
        std::memcpy(source.bytes(), file.bytes(), kLegacyCarriedSize);
        ImageBuffer img{};
        PackImage(source, img);
        UnpackImage(img, expected);
        QCOMPARE(std::memcmp(held.bytes(), expected.bytes(), kSettingsSize), 0);
        // Conversion must fill both output images with that same packed image.
        QCOMPARE(device, img);
        QCOMPARE(received, img);
        QCOMPARE(held.ScaleInMin[4], file.ScaleInMin[4]);
        QCOMPARE(held.CurveReserved[0][0][0], uint8_t(0x11));
        // Texts come from the held record, not from the file.
        QCOMPARE(textOf(held, kTextFields[10]), textOf(heldBefore, kTextFields[10]));

        // The four unread bytes at the end have no influence.
        legacy[14692] ^= 0xFF;
        legacy[14695] ^= 0x55;
        SettingsRecord again = heldBefore;
        ConvertLegacy(legacy, again, device, received);
        QCOMPARE(std::memcmp(again.bytes(), held.bytes(), kSettingsSize), 0);
    }
};

QTEST_GUILESS_MAIN(TestImage)
#include "tst_image.moc"
