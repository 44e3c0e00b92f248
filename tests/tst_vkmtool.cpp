// vkmtool's file commands, run as a user runs them.

#include "core/defaults.h"
#include "core/image.h"
#include "core/legacy.h"
#include "core/settings.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>

using namespace vkm;

namespace {

// Result of one vkmtool run: the exit code, or -1 when the process did not exit normally, plus
// everything it wrote to stdout and stderr.
struct Run {
    int status;
    QByteArray out;
    QByteArray err;
};

// Runs the built vkmtool from VKM_BIN_DIR with `args`. A non-empty `locale` is set as LC_ALL on
// top of the current environment, so label texts and number formatting can be pinned.
Run vkmtool(const QStringList& args, const QString& locale = {})
{
    QProcess p;
    if (!locale.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), locale);
        p.setProcessEnvironment(env);
    }
    p.start(QStringLiteral(VKM_BIN_DIR "/tools/vkmtool"), args);
    // Waits at most 30 seconds for the process to end.
    p.waitForFinished(30000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
            p.readAllStandardError()};
}

QByteArray readRaw(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file reads as empty, which the comparisons then report as a
    // mismatch.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeRaw(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // A failing QVERIFY inside a helper returns from the helper only; the calling test goes on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray bytesOf(const SettingsRecord& r)
{
    return QByteArray(reinterpret_cast<const char*>(r.bytes()), kSettingsSize);
}

} // namespace

class TestVkmtool : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString path(const char* n) { return dir.filePath(QLatin1String(n)); }

private slots:
    void defaultsExportUnpackConvert()
    {
        QCOMPARE(vkmtool({"defaults", path("d.bin")}).status, 0);
        SettingsRecord d{};
        ResetDefaults(d);
        QCOMPARE(readRaw(path("d.bin")), bytesOf(d));

        SettingsRecord s = d;
        s.InputFilterMs[0] = 300;
        s.FormulaConstant[0] = 70000;
        writeRaw(path("s.bin"), bytesOf(s) + QByteArray(10, 'z')); // longer is fine
        QCOMPARE(vkmtool({"export", path("s.bin"), path("flash.bin")}).status, 0);
        const QByteArray img = readRaw(path("flash.bin"));
        // An export is 2049 bytes, one more than the 2048-byte image, and the comparison covers
        // all 2049 bytes of the packed buffer.
        QCOMPARE(img.size(), 2049);
        ImageBuffer expected{};
        PackImage(s, expected);
        QCOMPARE(img, QByteArray(reinterpret_cast<const char*>(expected.data()), 2049));

        // unpack takes the image, then a base settings file that supplies the fields the image
        // does not hold, then the output path.
        QCOMPARE(vkmtool({"unpack", path("flash.bin"), path("d.bin"), path("u.bin")}).status, 0);
        SettingsRecord u = d;
        UnpackImage(expected, u);
        QCOMPARE(readRaw(path("u.bin")), bytesOf(u));
        // 70000 comes back as 4464, which is 70000 − 65536, because the image keeps this constant
        // in 16 bits.
        QCOMPARE(reinterpret_cast<const SettingsRecord*>(readRaw(path("u.bin")).constData())->FormulaConstant[0], 4464);

        // The legacy input is the first 14696 bytes of the modified record. The expected result
        // runs ConvertLegacy on the same bytes over the defaults.
        writeRaw(path("legacy.bin"), bytesOf(s).left(14696));
        QCOMPARE(vkmtool({"convert", path("legacy.bin"), path("d.bin"), path("c.bin")}).status, 0);
        SettingsRecord c = d;
        LegacyBuffer legacy;
        std::memcpy(legacy.data(), s.bytes(), kLegacySize);
        ImageBuffer a{}, b{};
        ConvertLegacy(legacy, c, a, b);
        QCOMPARE(readRaw(path("c.bin")), bytesOf(c));
    }

    void show()
    {
        SettingsRecord r{};
        ResetDefaults(r);
        r.CurvePoints[2][3][0] = 150;
        r.CurvePoints[2][3][1] = -7;
        // A 4-byte owner string holding a quote, a control byte and the byte 0xC0. The expected
        // line shows the quote escaped, 0x01 as \x01 and 0xC0 as the letter А.
        r.CraneOwner.len = 4;
        std::memcpy(r.CraneOwner.chars, "a\"\x01\xC0", 4);
        writeRaw(path("show.bin"), bytesOf(r));
        const Run run = vkmtool({"show", path("show.bin")});
        QCOMPARE(run.status, 0);
        const QStringList lines = QString::fromUtf8(run.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY(lines.contains("ChannelUse[0]=0"));
        QVERIFY(lines.contains("InputRelay[9]=255"));
        QVERIFY(lines.contains("FormulaOperands[15][32]=0"));
        // A curve point is printed as one line, with its two values joined by a comma.
        QVERIFY(lines.contains("CurvePoints[2][3]=150,-7"));
        QVERIFY(lines.contains("DisplayLoadSource=255"));
        QVERIFY(lines.contains(QStringLiteral("CraneOwner=\"a\\\"\\x01А\"")));
        QVERIFY(lines.contains(QStringLiteral("CraneChanges=\"не производились\"")));
        // Reserved areas are printed in hex, two digits per byte, so 16 zero bytes show as 32
        // zeros.
        QVERIFY(lines.contains("Reserved[320]=00000000000000000000000000000000"));
        QVERIFY(lines.contains("CurveReserved[9][19]=00000000000000000000000000000000"));
        QVERIFY(lines.contains("Filler=000000"));
    }

    void badInput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("output");
        // Each row gives the arguments and, where there is one, the output file that must not
        // exist after the failure.
        QTest::newRow("missing settings") << QStringList{"export", "nothing.bin", "o1.bin"} << "o1.bin";
        QTest::newRow("short settings") << QStringList{"export", "short.bin", "o2.bin"} << "o2.bin";
        QTest::newRow("short image") << QStringList{"unpack", "short.bin", "good.bin", "o3.bin"} << "o3.bin";
        QTest::newRow("short legacy") << QStringList{"convert", "short.bin", "good.bin", "o4.bin"} << "o4.bin";
        QTest::newRow("unwritable output") << QStringList{"defaults", "no/such/dir/o5.bin"} << "no/such/dir/o5.bin";
        QTest::newRow("missing argument") << QStringList{"show"} << "";
        QTest::newRow("unknown command") << QStringList{"frobnicate"} << "";
    }
    void badInput()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, output);
        writeRaw(path("short.bin"), QByteArray(100, 1));
        // 15072 zero bytes make a settings file of exactly the right size, so only the other
        // argument is at fault.
        writeRaw(path("good.bin"), QByteArray(15072, 0));
        // Index 0 is the command; every later argument is turned into a name inside the temporary
        // folder.
        for (int i = 1; i < args.size(); ++i)
            args[i] = dir.filePath(args[i]);
        const Run run = vkmtool(args);
        // Bad input must give status 2 with exactly one line on stderr.
        QCOMPARE(run.status, 2);
        QCOMPARE(run.err.count('\n'), 1);
        if (!output.isEmpty())
            QVERIFY(!QFile::exists(dir.filePath(output)));
    }

    // diff: one line per differing field, as show names it; an image is
    // unpacked over the factory defaults.
    void diff()
    {
        SettingsRecord a{};
        ResetDefaults(a);
        SettingsRecord b = a;
        b.ScaleInMax[2] = 3000;
        b.RelayUse[4] = 1;
        b.CurvePoints[1][0][1] = 250;
        writeRaw(path("a.bin"), bytesOf(a));
        writeRaw(path("b.bin"), bytesOf(b));
        ImageBuffer image{};
        PackImage(b, image);
        writeRaw(path("b.img"), QByteArray(reinterpret_cast<const char*>(image.data()), 2048));

        // Identical inputs give status 0 and no output.
        Run r = vkmtool({"diff", path("a.bin"), path("a.bin")});
        QCOMPARE(r.status, 0);
        QCOMPARE(r.out, QByteArray());

        // The expected lines follow the record's field order, not the order the fields were
        // changed in. CurvePoints shows both values of the point.
        const QByteArray expected = QStringLiteral("ScaleInMax[2]: %1 -> 3000\n"
                                                   "CurvePoints[1][0]: %2,%3 -> %2,250\n"
                                                   "RelayUse[4]: %4 -> 1\n")
                                        .arg(a.ScaleInMax[2])
                                        .arg(a.CurvePoints[1][0][0])
                                        .arg(a.CurvePoints[1][0][1])
                                        .arg(a.RelayUse[4])
                                        .toUtf8();
        // b.img gives the same differences as b.bin because it is unpacked over the factory
        // defaults, which a and b start from.
        for (const char* other : {"b.bin", "b.img"}) {
            r = vkmtool({"diff", path("a.bin"), path(other)});
            QCOMPARE(r.status, 1);
            QCOMPARE(r.out, expected);
        }
        // the other way round
        r = vkmtool({"diff", path("b.bin"), path("a.bin")});
        QCOMPARE(r.status, 1);
        QVERIFY2(r.out.startsWith("ScaleInMax[2]: 3000 -> "), r.out.constData());

        // 5000 bytes is neither a settings file nor an image, so diff must refuse it.
        writeRaw(path("odd.bin"), QByteArray(5000, 0));
        for (const QStringList& bad : {QStringList{"diff", path("a.bin")}, QStringList{"diff", path("a.bin"), path("odd.bin")},
                                       QStringList{"diff", path("none.bin"), path("a.bin")}}) {
            r = vkmtool(bad);
            QCOMPARE(r.status, 2);
            QCOMPARE(r.err.count('\n'), 1);
        }
    }

    // --labels: the editors' names, 1-based, and values as the editors show
    // them, with the locale's separator and list codes as their texts.
    void labels()
    {
        SettingsRecord a{};
        ResetDefaults(a);
        SettingsRecord b = a;
        b.InputFilterMs[2] = 250;
        b.RelayInputState[2][2] = 1;
        b.CurvePoints[0][3][0] = 1250;
        b.FormulaOperation[4] = 3;
        b.DisplayLoadSource = 12;
        writeRaw(path("la.bin"), bytesOf(a));
        writeRaw(path("lb.bin"), bytesOf(b));
        // ru_RU.UTF-8 pins the Russian texts and the decimal comma that the expected lines use.
        const Run r = vkmtool({"diff", "--labels", path("la.bin"), path("lb.bin")}, "ru_RU.UTF-8");
        QCOMPARE(r.status, 1);
        const QStringList lines = QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0], QStringLiteral("Канал-3 · Фильтрация, мс: %1 -> 250").arg(a.InputFilterMs[2]));
        // The stored value 1250 is shown as 12,50, so this field is shown in hundredths.
        QCOMPARE(lines[1], QStringLiteral("Кривая 1 · точка 4: 0,00; 0,00 -> 12,50; 0,00"));
        QCOMPARE(lines[2], QStringLiteral("Формула 5 · Операция: Нет -> Умножение"));
        QCOMPARE(lines[3], QStringLiteral("Дисплей · Параметр для вывода тонн: Нет -> Формула 5"));
        QCOMPARE(lines[4], QStringLiteral("Реле K-3 · цифровой вход 3 · состояние: выкл -> вкл"));

        // In the C locale the same value is printed with a point, as 12.50.
        const Run show = vkmtool({"show", "--labels", path("lb.bin")}, "C");
        QCOMPARE(show.status, 0);
        const QStringList shown = QString::fromUtf8(show.out).split('\n', Qt::SkipEmptyParts);
        // --labels changes only the names, so show prints as many lines with it as without it.
        QCOMPARE(shown.size(), vkmtool({"show", path("lb.bin")}).out.count('\n'));
        QVERIFY(shown.contains(QStringLiteral("Кривая 1 · точка 4=12.50; 0.00")));
        QVERIFY(shown.contains(QStringLiteral("Идентификация · Регистратор · Заводской номер=\"\"")));
        // every label names one field
        QSet<QString> names;
        for (const QString& line : shown)
            names.insert(line.section('=', 0, 0));
        // Equal labels would collapse in the set, so equal sizes mean every label is distinct.
        QCOMPARE(names.size(), shown.size());
    }

    void failedOutputLeavesOldFile()
    {
        writeRaw(path("old.bin"), "previous");
        // short.bin is the 100-byte file badInput left in the folder. The failed export must leave
        // old.bin as it was.
        const Run run = vkmtool({"export", path("short.bin"), path("old.bin")});
        QCOMPARE(run.status, 2);
        QVERIFY(run.err.contains("short.bin"));
        QCOMPARE(readRaw(path("old.bin")), QByteArray("previous"));
    }
};

QTEST_GUILESS_MAIN(TestVkmtool)
#include "tst_vkmtool.moc"
