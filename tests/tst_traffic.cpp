// The traffic of the line against vkm-sim with injected faults: the
// terminal's "Передача" and "Приём" panes, its statistics, the information
// log's view and "Сохранить...", the link log on disk (its lines, rotation,
// a log that cannot be written, the switch in "Общие настройки") and the
// reason of a live field's "error". Run under a point and a comma locale.

#include "ui/liveerrors.h"
#include "app/setup.h"
#include "link/inifile.h"
#include "link/linklog.h"
#include "link/transfer.h"
#include "service/acp.h"
#include "service/datetrans.h"
#include "servicerig.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>

using namespace vkm;

namespace {

QStringList fileLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList paneLines(QWidget& w, const char* name)
{
    return child<QPlainTextEdit>(w, name)->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The pane line without its time ("18:20:01.123  "), which must be there.
QString untimed(const QString& line)
{
    static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d  "));
    const auto m = time.match(line);
    return m.hasMatch() ? line.mid(m.capturedLength()) : QStringLiteral("no time: ") + line;
}

bool atEnd(QPlainTextEdit* pane)
{
    QScrollBar* bar = pane->verticalScrollBar();
    return bar->value() == bar->maximum();
}

ExchangeRecord record(int n)
{
    ExchangeRecord r;
    r.timeMs = QDateTime::currentMSecsSinceEpoch();
    r.address = 1;
    r.request = QByteArray::fromHex("0622100002C5");
    r.reply = QByteArray::fromHex("04") + QByteArray(1, char(n & 0xFF)) + QByteArray::fromHex("00");
    r.expected = 4;
    r.sent = true;
    r.fault = QStringLiteral("short: 3 of 4");
    return r;
}

} // namespace

class TstTraffic : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceRig> rig;
    QString logPath;

    void switchLogOn()
    {
        logPath = rig->dir.filePath("state/vkm/link.log");
        rig->link->linkLog.setPath(logPath);
        rig->link->linkLog.setEnabled(true);
    }

private slots:
    void init()
    {
        rig = std::make_unique<ServiceRig>();
        QVERIFY2(rig->start(), qPrintable(rig->why));
    }
    void cleanup()
    {
        VKM_VERIFY_NO_UNEXPECTED_BOX(rig->prompts);
        rig.reset();
    }

    // A read whose three attempts meet no reply, a short reply and a wrong
    // sum, then one that succeeds: the panes, the statistics and the link
    // log each show every attempt.
    void failedAttemptsInPanesStatisticsAndLog()
    {
        switchLogOn();
        TDateTrans dlg(*rig->ctx, *rig->link);
        dlg.show();
        QVERIFY(rig->sim.fault("noreply,cmd=6,count=1"));
        QVERIFY(rig->sim.fault("short:2,cmd=6,req=2,count=1"));
        QVERIFY(rig->sim.fault("badsum,cmd=6,req=3,count=1"));
        click(dlg, "SpeedButton4");
        QCOMPARE(child<QLineEdit>(dlg, "ByteIn")->text(), QStringLiteral("Error"));
        click(dlg, "SpeedButton4");
        const QString word = child<QLineEdit>(dlg, "ByteIn")->text();
        QVERIFY(word != QStringLiteral("Error"));

        const QString request = QStringLiteral("01 06 22 10 00 02 C5"); // the worked example
        QStringList sent, received;
        for (const QString& l : paneLines(dlg, "Memo2"))
            sent << untimed(l);
        for (const QString& l : paneLines(dlg, "Memo3"))
            received << untimed(l);
        QCOMPARE(sent, QStringList(4, request));
        QCOMPARE(received.size(), 4);
        QCOMPARE(received[0], QStringLiteral("no reply"));
        QVERIFY2(QRegularExpression("^06 [0-9A-F]{2}  short: 2 of 4$").match(received[1]).hasMatch(), qPrintable(received[1]));
        QVERIFY2(QRegularExpression("^06( [0-9A-F]{2}){3}  wrong sum$").match(received[2]).hasMatch(), qPrintable(received[2]));
        // The reply's word is what the read side shows.
        const uint16_t w = uint16_t(word.left(4).toUInt(nullptr, 16));
        QVERIFY2(received[3].startsWith(QStringLiteral("06 %1 %2 ")
                                            .arg(w & 0xFF, 2, 16, QLatin1Char('0'))
                                            .arg(w >> 8, 2, 16, QLatin1Char('0'))
                                            .toUpper()),
                 qPrintable(received[3]));
        grab(dlg, "terminal-traffic");
        for (const char* pane : {"Memo1", "Memo2", "Memo3"})
            QVERIFY2(child<QPlainTextEdit>(dlg, pane)->isReadOnly(), pane);

        // Two requests, three failed attempts, one failed request; reply
        // times count the complete replies (the wrong sum and the last).
        const TrafficStatistics& s = rig->link->stats;
        QCOMPARE(s.requests(), 2L);
        QCOMPARE(s.failedAttempts(), 3L);
        QCOMPARE(s.failedRequests(), 1L);
        QVERIFY(s.longestReplyMs() >= 0 && s.meanReplyMs() <= double(s.longestReplyMs()));
        const QString stats = child<QLabel>(dlg, "TrafficStats")->text();
        QVERIFY2(stats.startsWith(QStringLiteral("Запросов: 2   неудачных попыток: 3   неудачных запросов: 1   "
                                                 "время ответа: среднее ")),
                 qPrintable(stats));
        QVERIFY2(stats.contains(QStringLiteral(" мс, наибольшее %1 мс").arg(s.longestReplyMs())), qPrintable(stats));
        click(dlg, "ResetStatsButton");
        QCOMPARE(child<QLabel>(dlg, "TrafficStats")->text(),
                 QStringLiteral("Запросов: 0   неудачных попыток: 0   неудачных запросов: 0   "
                                "время ответа: среднее %1 мс, наибольшее 0 мс")
                     .arg(QLocale().toString(0.0, 'f', 1)));

        // The link log: time, port, address, request, reply or failure,
        // attempt, duration; one line per attempt.
        const QStringList lines = fileLines(logPath);
        QCOMPARE(lines.size(), 4);
        const QStringList replies{"no reply", "short: 2 of 4", "wrong sum", ""};
        for (int i = 0; i < 4; ++i) {
            const QStringList f = lines[i].split(QLatin1Char('\t'));
            QCOMPARE(f.size(), 7);
            QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}([+-]\\d\\d:\\d\\d|Z)$")
                         .match(f[0]).hasMatch(),
                     qPrintable(f[0]));
            QCOMPARE(f[1], QStringLiteral("COM1 ") + rig->sim.ptyPath());
            QCOMPARE(f[2], QStringLiteral("1"));
            QCOMPARE(f[3], request.mid(3));
            QCOMPARE(f[4], received[i]);
            QVERIFY2(f[4].endsWith(replies[i]), qPrintable(f[4]));
            QCOMPARE(f[5], QString::number(i < 3 ? i + 1 : 1));
            bool number = false;
            QVERIFY(f[6].toLongLong(&number) >= 0 && number);
        }
        dlg.reject();
    }

    // Every part of the application talks through the one protocol: a
    // settings read with a lost request leaves its retry in the link log.
    void transfersWriteTheLinkLog()
    {
        switchLogOn();
        QVERIFY(rig->sim.fault("noreply,cmd=4,addr=800,count=1"));
        ImageBuffer image{};
        QVERIFY(readImage(rig->protocol(), image, {}).ok);
        const QStringList lines = fileLines(logPath);
        QCOMPARE(lines.size(), 257);
        QCOMPARE(lines[100].section('\t', 3, 3), QStringLiteral("04 20 03 00 08 03 CD"));
        QCOMPARE(lines[100].section('\t', 4, 5), QStringLiteral("no reply\t1"));
        QCOMPARE(lines[101].section('\t', 3, 3), lines[100].section('\t', 3, 3));
        QCOMPARE(lines[101].section('\t', 5, 5), QStringLiteral("2"));
        // The panel exchange counts its wrong sum as a failed attempt but,
        // as it takes the reply, not as a failed request.
        rig->link->stats.reset();
        QVERIFY(rig->sim.fault("badsum,cmd=8,count=1"));
        rig->protocol().LinkAddress = kPanelAddress;
        exchangePanel(rig->protocol(), PanelFrame{});
        QCOMPARE(rig->link->stats.requests(), 1L);
        QCOMPARE(rig->link->stats.failedAttempts(), 1L);
        QCOMPARE(rig->link->stats.failedRequests(), 0L);
        QVERIFY(fileLines(logPath).last().section('\t', 4, 4).endsWith(QStringLiteral("  wrong sum")));
    }

    // The panes keep the last 500 frames, newest last and in view, also
    // for frames that came while the terminal was hidden.
    void panesKeepTheLast500()
    {
        TDateTrans dlg(*rig->ctx, *rig->link);
        for (int n = 1; n <= 520; ++n) {
            if (n == 300)
                dlg.show();
            emit rig->protocol().exchanged(record(n));
        }
        const QStringList rx = paneLines(dlg, "Memo3");
        QCOMPARE(rx.size(), TDateTrans::kTrafficLines);
        QCOMPARE(untimed(rx.first()), QStringLiteral("04 15 00  short: 3 of 4")); // frame 21
        QCOMPARE(untimed(rx.last()), QStringLiteral("04 08 00  short: 3 of 4"));  // frame 520
        QCOMPARE(paneLines(dlg, "Memo2").size(), TDateTrans::kTrafficLines);
        QVERIFY(atEnd(child<QPlainTextEdit>(dlg, "Memo2")));
        QVERIFY(atEnd(child<QPlainTextEdit>(dlg, "Memo3")));

        dlg.hide();
        for (int n = 521; n <= 530; ++n)
            emit rig->protocol().exchanged(record(n));
        dlg.show();
        QCOMPARE(untimed(paneLines(dlg, "Memo3").last()), QStringLiteral("04 12 00  short: 3 of 4")); // 530
        QCOMPARE(paneLines(dlg, "Memo3").size(), TDateTrans::kTrafficLines);
        QVERIFY(atEnd(child<QPlainTextEdit>(dlg, "Memo3")));
        dlg.reject();
    }

    // The information log's view follows its newest line (the log still
    // empties at its 101st), and "Сохранить..." writes the view's lines.
    void infoLogFollowsAndSaves()
    {
        TDateTrans dlg(*rig->ctx, *rig->link);
        dlg.show();
        auto* memo = child<QPlainTextEdit>(dlg, "Memo1");
        for (int n = 1; n <= 90; ++n)
            rig->link->log.add(QStringLiteral("line %1").arg(n));
        QVERIFY(atEnd(memo));
        QVERIFY(memo->verticalScrollBar()->maximum() > 0);

        const QString file = rig->dir.filePath("log.txt");
        rig->prompts.file(file);
        click(dlg, "SaveLogButton");
        QCOMPARE(rig->prompts.shown, QStringList{"Save"});
        QStringList expected;
        for (int n = 1; n <= 90; ++n)
            expected << QStringLiteral("line %1").arg(n);
        QCOMPARE(fileLines(file), expected);

        // Cancelled: nothing written; a folder that does not exist: the error box.
        rig->prompts.file(std::nullopt);
        click(dlg, "SaveLogButton");
        rig->prompts.file(rig->dir.filePath("no/such/folder/log.txt"));
        click(dlg, "SaveLogButton");
        QCOMPARE(rig->prompts.shown.size(), 4);
        QVERIFY2(rig->prompts.last().startsWith(QStringLiteral("Error: ")), qPrintable(rig->prompts.last()));
        QCOMPARE(fileLines(file), expected);
        dlg.reject();
    }

    // At 1 MB the log moves to link.log.1 (and .1 to .2, ...); five files
    // at most, the oldest dropped.
    void linkLogRotates()
    {
        switchLogOn();
        const QString base = logPath;
        QDir().mkpath(QFileInfo(base).absolutePath());
        const auto fill = [](const QString& path, char c, qint64 size) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.write(QByteArray(size, c)) == size);
        };
        fill(base, 'a', LinkLog::kFileBytes - 10);
        for (int n = 1; n <= 4; ++n)
            fill(base + QStringLiteral(".%1").arg(n), char('0' + n), 100);
        emit rig->protocol().exchanged(record(1));
        QCOMPARE(fileLines(base).size(), 1);
        QCOMPARE(QFileInfo(base + ".1").size(), LinkLog::kFileBytes - 10);
        for (int n = 2; n <= 4; ++n)
            QCOMPARE(QFile(base + QStringLiteral(".%1").arg(n)).exists() ? fileLines(base + QStringLiteral(".%1").arg(n)).value(0).left(1)
                                                                         : QString(),
                     QString::number(n - 1)); // .1 became .2, ..., .4 was dropped
        QVERIFY(!QFile::exists(base + ".5"));

        // Appending goes on below the limit, and a log that stays within it
        // is never rotated.
        for (int n = 2; n <= 100; ++n)
            emit rig->protocol().exchanged(record(n));
        QCOMPARE(fileLines(base).size(), 100);
        QVERIFY(QFileInfo(base).size() <= LinkLog::kFileBytes);
        QCOMPARE(QFileInfo(base + ".1").size(), LinkLog::kFileBytes - 10);
    }

    // A log that cannot be written turns itself off with one line in the
    // information log; switched on again it tries again.
    void linkLogThatCannotBeWrittenTurnsOff()
    {
        QFile blocker(rig->dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        LinkLog& log = rig->link->linkLog;
        log.setPath(rig->dir.filePath("file/vkm/link.log")); // a folder inside a file
        log.setEnabled(true);
        rig->link->log.clear();
        uint16_t w = 0;
        QVERIFY(!rig->protocol().ReadWord(0x1022, SpaceMemory, w));
        QVERIFY(!rig->protocol().ReadWord(0x1022, SpaceMemory, w));
        const QStringList off = rig->link->log.lines().filter(QStringLiteral("Журнал обмена отключён: "));
        QCOMPARE(off.size(), 1);
        QVERIFY2(off[0].contains(rig->dir.filePath("file/vkm/link.log")), qPrintable(off[0]));
        QVERIFY(!log.writing());
        QVERIFY(log.enabled());
        log.setEnabled(true);
        QVERIFY(!rig->protocol().ReadWord(0x1022, SpaceMemory, w));
        QCOMPARE(rig->link->log.lines().filter(QStringLiteral("Журнал обмена отключён: ")).size(), 2);
    }

    // "Общие настройки" switches the log at once and remembers the choice
    // in section "LinkLog"; a new start reads it (on when missing).
    void switchInGeneralSettings()
    {
        switchLogOn();
        LinkSession fresh(rig->link->ini.path());
        fresh.loadLinkLogSetting();
        QVERIFY(fresh.linkLog.enabled());

        TFormSetup setup(*rig->ctx, *rig->link);
        setup.show();
        auto* box = child<QCheckBox>(setup, "LinkLogBox");
        QVERIFY(box->isChecked());
        box->click();
        QVERIFY(!rig->link->linkLog.enabled());
        uint16_t w = 0;
        QVERIFY(!rig->protocol().ReadWord(0x1022, SpaceMemory, w));
        QVERIFY(!QFile::exists(logPath));
        fresh.loadLinkLogSetting();
        QVERIFY(!fresh.linkLog.enabled());
        IniFile ini(rig->link->ini.path());
        ini.load();
        QCOMPARE(ini.value(ini::kLinkLog, ini::kLinkLogEnabled), std::optional<QString>(QStringLiteral("0")));

        box->click();
        QVERIFY(!rig->protocol().ReadWord(0x1022, SpaceMemory, w));
        QCOMPARE(fileLines(logPath).size(), 1);
        setup.reject();
    }

    // A live field that shows "error" carries the reason of its last
    // failure as its tooltip, and loses it with the next value.
    void liveErrorTooltip_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no reply") << "noreply,cmd=6,space=5" << "no reply";
        QTest::newRow("short reply") << "short:1,cmd=6,space=5" << "short: 1 of 4";
        QTest::newRow("wrong sum") << "badsum,cmd=6,space=5" << "wrong sum";
        QTest::newRow("port closed") << "" << "port closed";
    }
    void liveErrorTooltip()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        TFormACP dlg(*rig->ctx);
        explainLiveErrors(&dlg, rig->protocol());
        dlg.show();
        child<QComboBox>(dlg, "ComboBox1")->setCurrentIndex(2);
        auto* field = child<QLineEdit>(dlg, "Edit1");
        if (fault.isEmpty())
            rig->link->port.close();
        else
            QVERIFY(rig->sim.fault(fault));
        dlg.pollCycle().tickNow();
        QCOMPARE(field->text(), QStringLiteral("error"));
        QCOMPARE(field->toolTip(), reason);

        rig->sim.clearFaults();
        if (fault.isEmpty())
            QVERIFY(rig->link->port.open());
        dlg.pollCycle().tickNow();
        QVERIFY(field->text() != QStringLiteral("error"));
        QCOMPARE(field->toolTip(), QString());
        dlg.reject();
    }
};

int main(int argc, char** argv) { return runInTwoLocales<TstTraffic>(argc, argv, "C"); }

#include "tst_traffic.moc"
