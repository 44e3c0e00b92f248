// Factory defaults and the text helpers of the settings block.

#include "core/codepage.h"
#include "core/defaults.h"
#include "core/textfields.h"

#include <QTest>

#include <cstring>

using namespace vkm;

namespace {

// Finds the field descriptor by a linear strcmp search over kTextFields; qFatal ends the run on an
// unknown name, so a misspelt field name stops the test instead of returning a reference to
// nothing.
const TextField& text(const char* name)
{
    for (const auto& f : kTextFields)
        if (std::strcmp(f.name, name) == 0)
            return f;
    qFatal("no text field %s", name);
}

// Decodes only the characters counted by the view's length, so bytes left behind the length byte
// never show up in the returned string.
QString value(const SettingsRecord& r, const char* name)
{
    const TextView t = textAt(r, text(name));
    return fromCp1251(reinterpret_cast<const char*>(t.chars()), t.length());
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void defaultsOfAZeroBlock()
    {
        // The braces value-initialise the record to all zero bytes; the checks below that
        // untouched areas read zero depend on this.
        SettingsRecord r{};
        ResetDefaults(r);
        QCOMPARE(r.InputRelay[9], 255);
        QCOMPARE(r.InputCorrection[0], 255);
        QCOMPARE(r.FormulaFirstOperand[15], 255);
        QCOMPARE(r.DisplayLimitSource, 255);
        QCOMPARE(r.PointLevelSource[3], 255);
        QCOMPARE(r.PointCondition[3], 0);
        QCOMPARE(r.OutputSource[2], 255);
        QCOMPARE(r.SwitchParam2[8], 255);
        QCOMPARE(r.CharacteristicCorrection[9], 255);
        QCOMPARE(r.ChannelUse[8], 0);

        QCOMPARE(value(r, "CraneChanges"), QStringLiteral("не производились"));
        // Code page 1251 stores one byte per character, so the length byte equals the character
        // count of the string above: 16 here, 26 below.
        QCOMPARE(r.CraneChanges.len, 16);
        QCOMPARE(value(r, "RecorderType"), QStringLiteral("встроенный в составе РКС-3"));
        QCOMPARE(r.RecorderType.len, 26);
        QCOMPARE(value(r, "RecorderMaker"), QStringLiteral("ООО Кранметрика"));
        QCOMPARE(value(r, "RecorderInstaller"), QStringLiteral("ООО Кранметрика"));
        QCOMPARE(r.RecorderMaker.chars[0], uint8_t(0xCE)); // "О" in code page 1251
        QCOMPARE(r.CraneType.len, 0);

        // What the defaults leave alone stays zero in a fresh block.
        for (uint8_t b : r.Reserved)
            QCOMPARE(b, uint8_t(0));
        // PointInputMask[16][0], PointInputState[3][16] and chars[16] sit one index past the
        // ranges the defaults fill, so they keep the zero of the fresh block.
        QCOMPARE(r.PointInputMask[16][0], 0);
        QCOMPARE(r.PointInputState[3][16], 0);
        QCOMPARE(r.CraneChanges.chars[16], uint8_t(0));
    }

    void defaultsKeepWhatTheyDoNotOwn()
    {
        SettingsRecord r;
        // Every byte starts as 0x5A, so any byte ResetDefaults does not write keeps that value;
        // 0x5A5A5A5A is the same pattern read as a 32-bit word.
        std::memset(r.bytes(), 0x5A, kSettingsSize);
        ResetDefaults(r);
        QCOMPARE(r.Reserved[0], uint8_t(0x5A));
        QCOMPARE(r.Reserved[335], uint8_t(0x5A));
        QCOMPARE(r.PointInputMask[16][16], 0x5A5A5A5A);
        QCOMPARE(r.PointInputState[0][16], 0x5A5A5A5A);
        // [15][15] is reset while [16][16] and [0][16] keep the pattern, which shows the defaults
        // cover indices 0..15 in each dimension and leave index 16 alone.
        QCOMPARE(r.PointInputMask[15][15], 0);
        QCOMPARE(r.Filler[2], uint8_t(0x5A));
        // An emptied text keeps its old characters behind the length byte.
        QCOMPARE(r.CraneType.len, 0);
        QCOMPARE(r.CraneType.chars[19], uint8_t(0x5A));
        QCOMPARE(r.CraneChanges.chars[16], uint8_t(0x5A));
        // CurveReserved and FormulaOperands come back zero, so the defaults write these areas,
        // unlike Reserved and Filler.
        QCOMPARE(r.CurveReserved[9][19][15], uint8_t(0));
        QCOMPARE(r.FormulaOperands[15][32], 0);
    }

    void lengthBeyondCapacityIsClamped()
    {
        SettingsRecord r{};
        // A length of 200 is past the field's 10-byte capacity; both textAt and length() report
        // 10.
        r.CraneYear.len = 200;
        QCOMPARE(textAt(r, text("CraneYear")).length(), 10);
        QCOMPARE(r.CraneYear.length(), 10);
    }

    void codePageRoundTrip()
    {
        const QString s = QStringLiteral("Ёё№ АБВ абв xyz «»€");
        QVERIFY(fitsCp1251(s));
        QCOMPARE(fromCp1251(toCp1251(s)), s);
        QCOMPARE(toCp1251(QStringLiteral("Я")), QByteArray("\xDF"));
        QVERIFY(!fitsCp1251(QStringLiteral("日本")));
        QVERIFY(!fitsCp1251(QStringLiteral("ā")));
        // every byte, also the unassigned 0x98
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            // Each of the 256 byte values is decoded alone and re-encoded, so every byte must map
            // to a character that encodes back to the same byte.
            QCOMPARE(toCp1251(fromCp1251(&c, 1)), QByteArray(1, c));
        }
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
