// The service report (HTML against a checked-in file, the PDF's text and
// pages), vkmtool report, and the support bundle's contents.

#include "app/readcontroller.h"
#include "app/sdimain.h"
#include "app/supportbundle.h"
#include "core/defaults.h"
#include "core/image.h"
#include "link/online.h"
#include "link/session.h"
#include "scriptedprompter.h"
#include "simfixture.h"
#include "suite.h"
#include "core/files.h"
#include "core/history.h"
#include "core/textfields.h"
#include "ui/report.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

using namespace vkm;

namespace {

// Finds the text field whose name matches among kTextFields and stores the text's Latin-1 bytes
// through setTextBytes. A name that matches no field writes nothing. Characters outside Latin-1
// become '?' in the conversion, so the test texts are kept to ASCII.
void setText(SettingsRecord& r, const char* name, const QString& text)
{
    for (const TextField& f : kTextFields)
        if (qstrcmp(f.name, name) == 0) {
            const QByteArray b = text.toLatin1();
            setTextBytes(r, f, reinterpret_cast<const uint8_t*>(b.constData()), int(b.size()));
        }
}

// A small configuration: two inputs, a curve, relay K-3 with two inputs, a
// switch point on it.
std::unique_ptr<SettingsRecord> configured()
{
    // Starts from ResetDefaults so every field the report shows but the test does not set holds
    // its default value. Array index 2 is the third item: the report names it Канал-3, Реле K-3 or
    // Кривая 3.
    auto r = std::make_unique<SettingsRecord>();
    ResetDefaults(*r);
    setText(*r, "CraneSerial", QStringLiteral("A-17/3"));
    setText(*r, "CraneType", QStringLiteral("KS-45717"));
    // Channels 1 and 3 are in use. The other six are what itemsNotInUseAreOneLinePerGroup expects
    // to see collapsed into "Канал-2, Канал-4…8".
    r->ChannelUse[0] = 1;
    r->ChannelUse[2] = 1;
    // The 40 here is the "after" value in the history diff, compared against an older image
    // holding 20.
    r->InputFilterMs[2] = 40;
    r->ScaleInMin[2] = 4000;
    r->ScaleInMax[2] = 20000;
    r->ScaleOutMax[2] = 2500;
    // Four (x, y) pairs for curve index 1, which the report draws as curve-2.png. The x values
    // rise from 100 to 1500.
    const int32_t pts[4][2] = {{100, 0}, {500, 1250}, {1000, 2550}, {1500, 2600}};
    for (int p = 0; p < 4; ++p) {
        r->CurvePoints[1][p][0] = pts[p][0];
        r->CurvePoints[1][p][1] = pts[p][1];
    }
    r->RelayUse[2] = 1;
    // Relay index 2 gets inputs 2 and 5 in its mask, and an input state is set only for input 2.
    r->RelayInputMask[2][2] = 1;
    r->RelayInputState[2][2] = 1;
    r->RelayInputMask[2][5] = 1;
    // Switch point 0 acts on relay index 2 (K-3) at level 1050.
    r->PointCondition[0] = 1;
    r->PointRelay[0] = 2;
    r->PointLevel[0] = 1050;
    return r;
}

// A fixed creation time keeps the HTML byte-identical to the checked-in file. The history tests
// derive their keep times from it (−30 days, −2 days, −600 s).
const QDateTime kMade(QDate(2026, 12, 13), QTime(10, 30, 0));

// Fills every ReportInput field with constant values so reportHtml has no clock- or
// machine-dependent part. The remark contains angle brackets so that escaping can be checked.
// There is one Error finding and one Warning finding, and one calibration line.
std::unique_ptr<ReportInput> fixedInput()
{
    auto in = std::make_unique<ReportInput>();
    in->settings = *configured();
    in->made = kMade;
    in->version = QStringLiteral("4.2");
    in->port = QStringLiteral("COM1 (/dev/ttyUSB0), 9600 бит/с");
    in->origin = QStringLiteral("Прочитаны из контроллера 13.12.2026 10:15:02, порт COM1 (/dev/ttyUSB0)");
    in->remark = QStringLiteral("Заменён датчик <веса>");
    in->findings = {{CheckLevel::Error, QStringLiteral("scale-flat"), QStringLiteral("Канал-3"),
                     QStringLiteral("Точки калибровки совпадают"), {QStringLiteral("ScaleInMin[2]")}},
                    {CheckLevel::Warning, QStringLiteral("relay-no-input"), QStringLiteral("Реле K-3"),
                     QStringLiteral("Реле без условий"), {QStringLiteral("RelayUse[2]")}}};
    in->calibrations = {{QDateTime(QDate(2026, 12, 13), QTime(10, 20, 0)),
                         QStringLiteral("Канал-3: минимум 4000 → 4010, максимум 20000")}};
    return in;
}

// Runs pdftotext in layout mode with "-" so the text arrives on stdout. A timeout after 30 s or a
// non-zero exit returns an empty string, so the callers' contains checks fail instead of hanging.
// Pages in the output are separated by form feeds.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The exit status and the stderr text of one vkmtool run. Stdout is not kept.
struct Run {
    int status;
    QString err;
};

// Starts the built vkmtool from VKM_BIN_DIR and waits up to 60 s. The wait's result is not
// checked, so a run that times out is judged only by its exit code.
Run vkmtool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VKM_BIN_DIR "/tools/vkmtool"), args);
    p.waitForFinished(60000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
}

// Lists entry names in archive order with libarchive, in its zip reader only. If the file cannot
// be opened, the list is empty. archive_read_free runs on both paths.
QStringList zipNames(const QString& path)
{
    QStringList names;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, QFile::encodeName(path).constData(), 10240) == ARCHIVE_OK) {
        archive_entry* e;
        while (archive_read_next_header(a, &e) == ARCHIVE_OK)
            names << QString::fromUtf8(archive_entry_pathname_utf8(e));
    }
    archive_read_free(a);
    return names;
}

} // namespace

// dir_ lives as long as the test object, so files from earlier test functions and data rows stay
// beside the new ones. This is why each vkmtool row uses its own output name.
class TestReport : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    // Runs before every test function. It fixes number and date formatting to the C locale, so the
    // golden HTML does not depend on the machine's locale.
    void init() { QLocale::setDefault(QLocale::c()); }

    // A changed layout is an intended update: VKM_UPDATE_GOLDEN=1 writes the
    // file anew, to be reviewed (as a picture of its PDF too).
    void htmlMatchesTheCheckedInReport()
    {
        const QString golden = QStringLiteral(VKM_TEST_DATA "/report.html");
        const QByteArray html = reportHtml(*fixedInput()).toUtf8();
        // With VKM_UPDATE_GOLDEN set, the current HTML is written over the golden file first. The
        // comparison below then reads it back and passes, leaving the diff for review.
        if (qEnvironmentVariableIsSet("VKM_UPDATE_GOLDEN")) {
            QFile f(golden);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(html);
        }
        QFile f(golden);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(html, f.readAll());
    }

    void itemsNotInUseAreOneLinePerGroup()
    {
        const QString html = reportHtml(*fixedInput());
        // Unused items are merged into one line per group, with runs of three or more shown as a
        // range. Channels 2 and 4 to 8 give "Канал-2, Канал-4…8".
        QVERIFY(html.contains(QStringLiteral("Не используются: Канал-2, Канал-4…8")));
        QVERIFY(html.contains(QStringLiteral("Не используются: Реле K-1, Реле K-2, Реле K-4…16")));
        QVERIFY(html.contains(QStringLiteral("Не используются: Кривая 1, Кривая 3…8")));
        // Only the curve whose points are set gets a picture. Curve 1 has none, so no curve-1.png
        // reference may appear.
        QVERIFY(html.contains(QStringLiteral("<img src=\"curve-2.png\"")));
        QVERIFY(!html.contains(QStringLiteral("curve-1.png")));
        // the remark is text, not markup
        QVERIFY(html.contains(QStringLiteral("Заменён датчик &lt;веса&gt;")));
    }

    void pdfHoldsTheSerialRelaysHashAndFindings()
    {
        // Each PDF test is skipped, not failed, when poppler's pdftotext is absent from PATH.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const auto in = fixedInput();
        writeReport(*in, path(QStringLiteral("r.pdf")));
        const QString text = pdfText(path(QStringLiteral("r.pdf")));
        QVERIFY(text.contains(QStringLiteral("A-17/3")));
        QVERIFY(text.contains(QStringLiteral("Реле K-3")));
        // The image hash printed in the PDF must equal imageSha256 of the very settings passed in.
        QVERIFY(text.contains(imageSha256(in->settings)));
        QVERIFY(text.contains(QStringLiteral("Точки калибровки совпадают")));
        QVERIFY(text.contains(QStringLiteral("Страница 1 из")));
        // With VKM_GRAB_DIR set, the PDF is also rendered to PNG at 70 dpi for viewing. The result
        // is not checked.
        if (qEnvironmentVariableIsSet("VKM_GRAB_DIR"))
            QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("70"),
                               path(QStringLiteral("r.pdf")), qEnvironmentVariable("VKM_GRAB_DIR") + QStringLiteral("/report")});
    }

    // A table longer than a page goes on with its heading row, and every page
    // has the header line and its number.
    void longTablesRepeatTheirHeadingOnEachPage()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        const auto in = fixedInput();
        // 150 extra warnings make the findings table run over several pages. Their formula names
        // cycle through Формула 1 to Формула 16 (i % 16 + 1).
        for (int i = 0; i < 150; ++i)
            in->findings.append({CheckLevel::Warning, QStringLiteral("formula"), QStringLiteral("Формула %1").arg(i % 16 + 1),
                                 QStringLiteral("Замечание номер %1").arg(i), {}});
        writeReport(*in, path(QStringLiteral("long.pdf")));
        // pdftotext puts a form feed after every page. SkipEmptyParts drops the empty piece after
        // the last one, so pages.size() is the page count.
        const QStringList pages = pdfText(path(QStringLiteral("long.pdf"))).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
        QVERIFY(pages.size() >= 4);
        int withRows = 0;
        for (int i = 0; i < pages.size(); ++i) {
            QVERIFY2(pages[i].contains(QStringLiteral("зав. № A-17/3")), qPrintable(QString::number(i)));
            // Each page footer must carry its own number and the total, for example "Страница 2 из
            // 4".
            QVERIFY(pages[i].contains(QStringLiteral("Страница %1 из %2").arg(i + 1).arg(pages.size())));
            if (pages[i].contains(QStringLiteral("Замечание номер"))) {
                ++withRows;
                // Any page holding table rows must also hold the heading cell "Уровень", which
                // shows the heading row repeats.
                QVERIFY2(pages[i].contains(QStringLiteral("Уровень")), qPrintable(QString::number(i)));
            }
        }
        // At least two pages with rows proves the table really spans a page break.
        QVERIFY(withRows >= 2);
    }

    // The previous image is the newest of the same crane that differs from
    // the settings; the summary lists what changed.
    void changesSinceThePreviousImageOfTheSameCrane()
    {
        // Three images are kept. The same crane with filter 20 is 30 days old. Crane B-1 is 2 days
        // old. A copy identical to the current settings is 10 minutes old. The previous image must
        // skip both the identical copy and the other crane's image, and land on the 30-day-old
        // one.
        QTemporaryDir history;
        SettingsHistory store(history.path());
        auto older = configured();
        older->InputFilterMs[2] = 20;
        store.keep(*older, HistoryKind::Read, QStringLiteral("COM1"), kMade.addDays(-30));
        auto other = configured();
        setText(*other, "CraneSerial", QStringLiteral("B-1"));
        store.keep(*other, HistoryKind::Read, QStringLiteral("COM1"), kMade.addDays(-2));
        store.keep(*configured(), HistoryKind::Read, QStringLiteral("COM1"), kMade.addSecs(-600));

        const auto in = fixedInput();
        findPreviousImage(*in, history.path());
        QVERIFY(in->havePrevious);
        // previousText begins with that image's date in dd.MM.yyyy form.
        QVERIFY(in->previousText.startsWith(kMade.addDays(-30).toString(QStringLiteral("dd.MM.yyyy"))));
        const QString html = reportHtml(*in);
        // Only InputFilterMs[2] differs, so exactly one difference is counted. Its row shows the
        // old value before the new one.
        QVERIFY(html.contains(QStringLiteral("различий 1")));
        QVERIFY(html.contains(QStringLiteral("<td>Канал-3 · Фильтрация, мс</td><td>20</td><td>40</td>")));

        // the crane's calibration records, oldest first, without another crane's
        CalibrationRecord c;
        c.channel = 3;
        // One calibration record is kept for each crane. Only this crane's record may come back.
        store.keepCalibration(*configured(), c, QStringLiteral("COM1"), kMade.addSecs(-900));
        store.keepCalibration(*other, c, QStringLiteral("COM1"), kMade.addSecs(-800));
        findCalibrations(*in, history.path());
        // The size stays 1 and the time is the history's, so findCalibrations replaces the list
        // fixedInput filled rather than appending to it.
        QCOMPARE(in->calibrations.size(), 1);
        QCOMPARE(in->calibrations[0].time, kMade.addSecs(-900));
        // The text is built from the record: c.channel = 3 and the COM1 port give "Калибровка АЦП,
        // Канал 3; Порт: COM1".
        QVERIFY(in->calibrations[0].text.startsWith(QStringLiteral("Калибровка АЦП, Канал 3; Порт: COM1")));

        const auto alone = fixedInput();
        // A fresh, empty folder holds no image, so havePrevious stays false.
        findPreviousImage(*alone, QTemporaryDir().path());
        QVERIFY(!alone->havePrevious);
    }

    void vkmtoolReport_data()
    {
        // Each row gives the arguments, the expected exit status (0, or 2 on any error), and the
        // output file that must exist only when the status is 0.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");
        QTest::newRow("pdf") << QStringList{"s.bin", "out.pdf", "--remark", "Проверено"} << 0 << "out.pdf";
        QTest::newRow("html, no history") << QStringList{"s.bin", "out.html", "--no-history"} << 0 << "out.html";
        QTest::newRow("missing settings") << QStringList{"none.bin", "x.pdf"} << 2 << "x.pdf";
        QTest::newRow("no output") << QStringList{"s.bin"} << 2 << "";
        QTest::newRow("unknown option") << QStringList{"s.bin", "y.pdf", "--colour"} << 2 << "y.pdf";
        QTest::newRow("folder missing") << QStringList{"s.bin", "no/such/z.pdf"} << 2 << "no/such/z.pdf";
    }
    void vkmtoolReport()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        // The settings file is rewritten for every row, so each row starts from the same input.
        WriteData(path(QStringLiteral("s.bin")), *configured());
        QStringList full{QStringLiteral("report")};
        // Arguments that look like file names are placed inside dir_, and options pass through
        // unchanged. "no/such/z.pdf" thus becomes a path whose folder does not exist.
        for (const QString& a : args)
            full << (a.endsWith(QLatin1String(".bin")) || a.endsWith(QLatin1String(".pdf")) || a.endsWith(QLatin1String(".html"))
                         ? path(a)
                         : a);
        const Run run = vkmtool(full);
        QCOMPARE(run.status, status);
        // An empty name skips the existence check; the "no output" row has no file to look for.
        if (!out.isEmpty())
            QCOMPARE(QFile::exists(path(out)), status == 0);
        // Every failing run must explain itself on stderr with the "vkmtool: " prefix.
        if (status != 0)
            QVERIFY2(run.err.contains(QLatin1String("vkmtool: ")), qPrintable(run.err));
    }

    void bundleHoldsWhatSupportNeedsAndNothingElse()
    {
        QTemporaryDir history, state;
        SettingsHistory store(history.path());
        auto mine = configured();
        auto other = configured();
        setText(*other, "CraneSerial", QStringLiteral("B-1"));
        // 23 images of this crane, one minute apart, each with a different filter value (0 to 22)
        // so every one is a separate entry. The B-1 image comes an hour later and is the newest
        // overall.
        for (int i = 0; i < 23; ++i) {
            mine->InputFilterMs[2] = i;
            store.keep(*mine, HistoryKind::Read, QStringLiteral("COM1"), kMade.addSecs(i * 60));
        }
        store.keep(*other, HistoryKind::Read, QStringLiteral("COM1"), kMade.addSecs(3600));
        // a record kept beside the newest entry of this crane
        const QString newest = store.entries().at(1).path;
        // Swaps the four-character ".bin" ending for ".txt", so the record sits beside that image
        // under the same base name.
        QFile record(newest.left(newest.size() - 4) + QStringLiteral(".txt"));
        QVERIFY(record.open(QIODevice::WriteOnly));
        record.write("Канал-3\n");
        record.close();

        const QString log = state.filePath(QStringLiteral("link.log"));
        // The link log and its two rotated copies, plus the ini file, each one line long. The
        // bundle must carry all four.
        for (const QString& name : {log, log + QStringLiteral(".1"), log + QStringLiteral(".2"),
                                    state.filePath(QStringLiteral("vkm.ini"))}) {
            QFile f(name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x\n");
        }
        BundleInput in;
        in.settings = *configured();
        in.reportHtml = "<html></html>";
        in.linkLogPath = log;
        in.iniPath = state.filePath(QStringLiteral("vkm.ini"));
        in.historyFolder = history.path();
        in.infoLog = {QStringLiteral("Ok!")};
        const QString zip = path(QStringLiteral("support.zip"));
        const QStringList written = writeSupportBundle(zip, in);
        const QStringList names = zipNames(zip);
        // The names the writer reports must match the archive exactly, order included.
        QCOMPARE(names, written);

        QStringList expected{"settings.bin", "report.html", "link.log", "link.log.1", "link.log.2", "vkm.ini"};
        const QStringList top = names.mid(0, 6);
        // The first six entries come in a fixed order: settings, report, the three logs from
        // newest to oldest, then the ini.
        QCOMPARE(top, expected);
        QCOMPARE(names.mid(names.size() - 2), (QStringList{"info.log", "versions.txt"}));
        const QStringList kept = names.filter(QStringLiteral("history/"));
        // Only kBundleHistoryEntries history images are taken, none of them B-1's, plus the single
        // record beside the newest.
        QCOMPARE(kept.filter(QStringLiteral(".bin")).size(), kBundleHistoryEntries);
        QVERIFY(kept.filter(QStringLiteral("B-1")).isEmpty());
        QCOMPARE(kept.filter(QStringLiteral(".txt")).size(), 1);
        // The six fixed files, the history images, one record and the two trailing files make up
        // the whole archive, so no other file may be present.
        QCOMPARE(names.size(), 6 + kBundleHistoryEntries + 1 + 2);

        // a folder that does not exist: an error, no file
        QVERIFY_THROWS_EXCEPTION(FileError, writeSupportBundle(path(QStringLiteral("no/s.zip")), in));
    }

    // Settings read from vkm-sim through "Чтение настроек", then "Отчёт..."
    // and "Сохранить данные для поддержки..." from the main window.
    void reportAndBundleOfSettingsReadFromTheController()
    {
        QTemporaryDir data;
        // XDG_DATA_HOME points into a temporary folder, so the history the window keeps while
        // reading goes there. It is unset at the end.
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        ImageBuffer image{};
        // The configured settings are packed into a kImageSize-byte image, which the simulator
        // serves as its EEPROM.
        PackImage(*configured(), image);
        QFile eeprom(path(QStringLiteral("eeprom.bin")));
        QVERIFY(eeprom.open(QIODevice::WriteOnly));
        eeprom.write(reinterpret_cast<const char*>(image.data()), qint64(kImageSize));
        eeprom.close();
        SimFixture sim;
        QVERIFY2(sim.start({QStringLiteral("--eeprom"), eeprom.fileName()}), qPrintable(sim.error()));
        QFile ini(path(QStringLiteral("vkm.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The ini maps COM1 to the simulator's pseudo-terminal, so the window's link talks to
        // vkm-sim.
        ini.write(QStringLiteral("[Ports]\nCOM1=%1\n").arg(sim.ptyPath()).toUtf8());
        ini.close();
        setOnlineMode(false);
        // Answers dialogs from a queue and records every message shown.
        ScriptedPrompter prompts;
        LinkSession link(ini.fileName());
        TSDIAppForm form(link, prompts);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Reading the controller ends with an information box. Its text, as recorded by the
        // prompter, is the proof that the read succeeded.
        form.dialogs().FormReadController->Button1Click();
        QCOMPARE(prompts.last(), QStringLiteral("Information: Данные получены!"));
        // The remark and the file name are queued before ReportExecute, which asks for them in
        // turn.
        prompts.input(QStringLiteral("Заменён датчик"));
        prompts.file(path(QStringLiteral("visit.html")));
        form.ReportExecute();
        // The suggested file name starts from the serial with "/" replaced, so "A-17/3" becomes
        // "A-17_3-".
        QVERIFY(prompts.saveInitialNames.last().startsWith(QStringLiteral("A-17_3-")));
        QFile html(path(QStringLiteral("visit.html")));
        QVERIFY(html.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(html.readAll());
        QVERIFY(text.contains(QStringLiteral("Прочитаны из контроллера")));
        // The origin line carries the real pseudo-terminal path and the 9600 bit/s rate.
        QVERIFY(text.contains(QStringLiteral("COM1 (%1), 9600 бит/с").arg(sim.ptyPath())));
        QVERIFY(text.contains(QStringLiteral("Заменён датчик")));
        // The saved file embeds its pictures as base64 PNG data rather than referring to separate
        // files.
        QVERIFY(text.contains(QStringLiteral("data:image/png;base64,")));

        prompts.file(path(QStringLiteral("support.zip")));
        form.SupportBundleExecute();
        const QStringList names = zipNames(path(QStringLiteral("support.zip")));
        QVERIFY(names.contains(QStringLiteral("settings.bin")));
        QVERIFY(names.contains(QStringLiteral("vkm.ini")));
        // The read stored exactly one history image, named with the kind and the crane serial, and
        // the bundle carries it.
        QCOMPARE(names.filter(QStringLiteral("-read-A-17_3.bin")).size(), 1);
        // Fails if any box appeared that the test did not expect.
        VKM_VERIFY_NO_UNEXPECTED_BOX(prompts);
        qunsetenv("XDG_DATA_HOME");
    }
};

int main(int argc, char** argv)
{
    // A full QApplication is needed because one test shows the main window.
    QApplication app(argc, argv);
    TestReport t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_report.moc"
