// The site tools: the recording behind the trends (rows, gaps, the window's
// statistics, the CSV under both locales), the trend in the dialogs against
// vkm-sim (its series equal to the readings shown, a gap for "error", pause,
// hidden series, the folded state in vkm.ini, the CSV saved), "Взять" in the
// ADC calibration (the mean of ten readings, the question on a noisy
// channel), the calibration record in the history, and the channel test's
// banner and its end after the time without a user action. Run under a
// point locale and a comma locale; VKM_GRAB_DIR=dir saves each dialog with
// its trend at the default and the smallest size.

#include "app/dialogs.h"
#include "app/historykeeper.h"
#include "app/sdimain.h"
#include "app/setup.h"
#include "core/defaults.h"
#include "core/history.h"
#include "core/state.h"
#include "editors/analogmodule.h"
#include "editors/charactermodule.h"
#include "link/inifile.h"
#include "link/readings.h"
#include "service/acp.h"
#include "service/cap.h"
#include "service/test.h"
#include "service/testall.h"
#include "servicerig.h"
#include "ui/trend.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QLegend>
#include <QLegendMarker>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>

using namespace vkm;

namespace {

// Helpers below look up a child by object name through `child<T>`, so a renamed widget in a dialog
// breaks these tests at the lookup rather than at a comparison.
QString text(QWidget& w, const char* edit) { return child<QLineEdit>(w, edit)->text(); }
int spin(QWidget& w, const char* name) { return child<QSpinBox>(w, name)->value(); }
void setSpin(QWidget& w, const char* name, int v) { child<QSpinBox>(w, name)->setValue(v); }
void choose(QWidget& w, const char* combo, int index) { child<QComboBox>(w, combo)->setCurrentIndex(index); }
TrendView& trendOf(QWidget& w) { return *child<TrendView>(w, "Trend"); }

// The values of series `s`, row by row: a number, "error" or "-" (not read).
QStringList column(const TrendLog& log, int s)
{
    QStringList out;
    for (const TrendLog::Row& r : log.rows()) {
        // The cell is indexed by series number, so `s` must be below the number of series the log
        // was built with; a row has a cell for every series even when that series was not read in
        // the round.
        const TrendLog::Cell& c = r.cells[size_t(s)];
        // QString::number with default formatting gives "1.5" and "20000", so the expected lists
        // are written without trailing zeros and are the same in both locales.
        out << (c.kind == TrendLog::Cell::Value ? QString::number(c.value)
                : c.kind == TrendLog::Cell::Error ? QStringLiteral("error")
                                                  : QStringLiteral("-"));
    }
    return out;
}

QList<QStringList> csvLines(const QByteArray& csv, QChar sep)
{
    // The log's CSV starts with a UTF-8 byte order mark; it is removed here so the first header
    // field compares as plain text.
    QByteArray body = csv;
    if (body.startsWith("\xEF\xBB\xBF"))
        body.remove(0, 3);
    QList<QStringList> out;
    // Lines end in CRLF and empty lines are dropped. The split on the separator ignores quoting,
    // so a quoted field that holds the separator comes back as two fields.
    for (const QString& line : QString::fromUtf8(body).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << line.split(sep);
    return out;
}

// A comma decimal point gets ';' as the CSV separator, any other decimal point gets ','. This lets
// one expectation serve both locale runs.
QChar csvSeparator() { return QLocale().decimalPoint() == QStringLiteral(",") ? QLatin1Char(';') : QLatin1Char(','); }

// The dialog at its default size and at the smallest it allows.
void grabBoth(QWidget& dlg, const char* name)
{
    // Refreshing first makes the picture show everything recorded so far, not only what the last
    // timer tick drew.
    trendOf(dlg).refresh();
    dlg.adjustSize();
    // Events are processed after each resize so the layout and chart settle before the grab.
    QApplication::processEvents();
    grab(dlg, name);
    const QSize def = dlg.size();
    dlg.resize(dlg.minimumSizeHint());
    QApplication::processEvents();
    grab(dlg, (QByteArray(name) + "-min").constData());
    // The default size is restored so later checks in the same test see the dialog as it was.
    dlg.resize(def);
}

} // namespace

// Each slot runs twice, once per locale, with a fresh rig and default settings from init.
class TstSiteTools : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceRig> rig;

private slots:
    void init()
    {
        // Settings is global and tests change channels and scales in it, so it is reset before
        // every test.
        ResetDefaults(Settings);
        setOnlineMode(false);
        rig = std::make_unique<ServiceRig>();
        QVERIFY2(rig->start(), qPrintable(rig->why));
        // Dialogs keep their options (the folded trend, the site options) in the context's ini;
        // pointing it at the link's IniFile lets the tests read back what the dialogs wrote.
        rig->ctx->ini = &rig->link->ini;
    }
    void cleanup()
    {
        // A message box that no test arranged for fails the test here, before the rig and its
        // prompter are destroyed.
        if (rig)
            VKM_VERIFY_NO_UNEXPECTED_BOX(rig->prompts);
        rig.reset();
    }

    // ---- The recording -----------------------------------------------------

    void logRowsGapsAndWindow()
    {
        // Two series named a and b; each later `add` names the series by index, gives a time in
        // milliseconds and a value, or nullopt for a failed reading.
        TrendLog log({QStringLiteral("a"), QStringLiteral("b")}, {0, 2});
        // Rounds of a, b; the third round's b failed, the fourth read only a.
        log.add(0, 1000, 10);
        log.add(1, 1010, 1.5);
        log.add(0, 1500, 20);
        log.add(1, 1510, 2.5);
        log.add(0, 2000, 30);
        log.add(1, 2010, std::nullopt);
        log.add(0, 2500, 40);
        QCOMPARE(log.rows().size(), size_t(4));
        QCOMPARE(column(log, 0), (QStringList{"10", "20", "30", "40"}));
        // Series a starting again opens a new row, so the four a readings give four rows; b's
        // third cell is a failed reading and its fourth was never read.
        QCOMPARE(column(log, 1), (QStringList{"1.5", "2.5", "error", "-"}));

        // The window from 1500 to 2500: a gap is no reading.
        const ReadingStats a = log.stats(0, 1500, 2500);
        // Times 1500, 2000 and 2500 fall in the window, so a counts 20, 30 and 40 and the reading
        // at 1000 is left out.
        QCOMPARE(a.count, 3);
        QCOMPARE(a.min, 20.0);
        QCOMPARE(a.max, 40.0);
        QCOMPARE(a.mean, 30.0);
        // The spread is the population one: deviations −10, 0 and +10 give (100 + 0 + 100) / 3 =
        // 200/3, so sigma is about 8.165.
        QVERIFY(qAbs(a.sigma - std::sqrt(200.0 / 3)) < 1e-9);
        // For b only 2.5 at 1510 counts; the "error" at 2010 is a gap, not a reading.
        QCOMPARE(log.stats(1, 1500, 2500).count, 1);

        // A capture counts back to the last gap.
        QCOMPARE(log.recent(0, 3).mean, 30.0);
        // Asking for ten when a has only four and no gap gives the four there are.
        QCOMPARE(log.recent(0, 10).count, 4);
        // The newest cells of b are "-" and "error", so nothing is counted back from them.
        QCOMPARE(log.recent(1, 10).count, 0);
    }

    void logCsv()
    {
        TrendLog log({QStringLiteral("1 Канал"), QStringLiteral("Реальное, т")}, {0, 2});
        // A fixed local time gives fixed expected text in the time column.
        const qint64 t0 = QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0)).toMSecsSinceEpoch();
        log.add(0, t0, 20000);
        log.add(1, t0 + 5, 1.25);
        // The failed reading of series 0 becomes "error"; series 1 was not read in that round and
        // its field is empty.
        log.add(0, t0 + 500, std::nullopt);
        const QChar sep = csvSeparator();
        const QList<QStringList> rows = csvLines(log.csv(), sep);
        // One header line and two data rows, one per round.
        QCOMPARE(rows.size(), 3);
        // A header with the separator inside is quoted (the point locale's ",").
        const QString quoted = sep == QLatin1Char(',') ? QStringLiteral("\"Реальное, т\"") : QStringLiteral("Реальное, т");
        // The header is rejoined with the separator because csvLines splits a quoted field that
        // holds it; the join makes both locale runs comparable.
        QCOMPARE(rows[0].join(sep), (QStringList{"Секунды", "Время", "1 Канал", quoted}.join(sep)));
        // The seconds column counts from the first row, so t0 gives 0.000 and t0 + 500 ms gives
        // 0.500. The time column is ISO with milliseconds.
        QCOMPARE(rows[1], (QStringList{dec("0.000"), "2026-12-13T10:00:00.000", "20000", dec("1.25")}));
        QCOMPARE(rows[2], (QStringList{dec("0.500"), "2026-12-13T10:00:00.500", "error", ""}));
        QVERIFY(log.csv().startsWith("\xEF\xBB\xBF"));
    }

    void siteOptionsInTheirSection()
    {
        IniFile& ini = rig->link->ini;
        SiteOptions o = SiteOptions::load(&ini);
        // Defaults when the Site section has no keys: ten readings per capture and 300 seconds of
        // idle time.
        QCOMPARE(o.captureCount, 10);
        QCOMPARE(o.testIdleSeconds, 300);
        o.captureCount = 4;
        o.stableSigma = 2.5;
        o.testIdleSeconds = 0;
        // The options are written to the Site section; stableSigma is stored as "2.5" in both
        // locale runs, not in the locale's decimal form.
        o.save(ini);
        QCOMPARE(ini.value(ini::kSite, ini::kStableSigma), std::optional<QString>(QStringLiteral("2.5")));
        const SiteOptions back = SiteOptions::load(&ini);
        QCOMPARE(back.captureCount, 4);
        QCOMPARE(back.stableSigma, 2.5);
        QCOMPARE(back.testIdleSeconds, 0);
        // Nonsense keeps the defaults.
        ini.setValue(ini::kSite, ini::kCaptureCount, QStringLiteral("1"));
        ini.setValue(ini::kSite, ini::kStableSigma, QStringLiteral("-3"));
        // The file is saved before loading so load reads these values from the IniFile.
        ini.save();
        QCOMPARE(SiteOptions::load(&ini).captureCount, 10);
        QCOMPARE(SiteOptions::load(&ini).stableSigma, SiteOptions::kDefaultStableSigma);
    }

    // ---- The trend in the dialogs ------------------------------------------

    void analogTrendEqualsTheReadingsShown()
    {
        // The channel with index 2 is switched on so the dialog can select it below.
        Settings.ChannelUse[2] = 1;
        TFormAnalogModule dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 2);
        QStringList adc, real;
        for (quint16 code : {100, 32769, 250}) {
            // Each code is put in both live spaces (5 and 6) of channel 2, so each poll round
            // reads new values into both edits.
            QVERIFY(rig->sim.setLive(5, 2, code));
            QVERIFY(rig->sim.setLive(6, 2, code));
            // tickNow runs one poll round at once, so each loop pass gives one row in the trend.
            dlg.pollCycle().tickNow();
            adc << text(dlg, "Edit1");
            real << text(dlg, "Edit2");
        }
        // A failed value reading: a gap in its series only.
        QVERIFY(rig->sim.fault(QStringLiteral("badsum,cmd=6,space=6,count=3")));
        dlg.pollCycle().tickNow();
        adc << text(dlg, "Edit1");
        QCOMPARE(text(dlg, "Edit2"), QStringLiteral("error"));
        QVERIFY(rig->sim.clearFaults());
        // After the faults are cleared only space 6 gets a new code; space 5 keeps 250.
        QVERIFY(rig->sim.setLive(6, 2, 300));
        dlg.pollCycle().tickNow();
        adc << text(dlg, "Edit1");

        const TrendView& t = trendOf(dlg);
        QCOMPARE(column(t.log(), 0), adc);
        QStringList expectReal;
        // The shown text uses the locale's decimal mark; converting it to a double and back gives
        // the form the log column uses.
        for (const QString& r : real)
            expectReal << QString::number(QLocale().toDouble(r));
        QCOMPARE(column(t.log(), 1), expectReal + (QStringList{"error", "3"}));
        trendOf(dlg).refresh();
        // The value series drawn in two pieces around the gap.
        const auto drawn = t.plotted(1);
        QCOMPARE(drawn.size(), 2);
        QCOMPARE(drawn[0].size(), 3);
        QCOMPARE(drawn[1].size(), 1);
        // The second point is the value shown for the middle code, 32769.
        QCOMPARE(drawn[0][1].y(), -327.67);
        // One legend entry per series, also after hiding and showing it.
        const auto legendEntries = [&] {
            int n = 0;
            QApplication::processEvents();
            for (QLegendMarker* m : child<QChartView>(dlg, "TrendChart")->chart()->legend()->markers())
                n += m->isVisible();
            return n;
        };
        QCOMPARE(legendEntries(), 2);
        trendOf(dlg).setSeriesHidden(1, true);
        trendOf(dlg).setSeriesHidden(1, false);
        QCOMPARE(legendEntries(), 2);
        // Another channel starts a new recording.
        choose(dlg, "ComboBox1", 3);
        // The log belongs to the selected channel and is emptied when the selection changes.
        QVERIFY(t.log().empty());
        dlg.reject();
    }

    void trendPauseHideAndSave()
    {
        TFormTestAll dlg(*rig->ctx);
        dlg.show();
        TrendView& t = trendOf(dlg);
        for (int c = 0; c < 8; ++c)
            QVERIFY(rig->sim.setLive(10, c, quint16(100 * (c + 1))));
        // CheckBox1 starts the test; the poll rounds that follow read all eight inputs.
        click(dlg, "CheckBox1");
        dlg.pollCycle().tickNow();
        t.refresh();
        // One round gives one row in which all eight series are filled.
        QCOMPARE(t.log().rows().size(), size_t(1)); // one row per round, eight columns
        for (int c = 0; c < 8; ++c)
            QCOMPARE(column(t.log(), c), QStringList{text(dlg, qPrintable(QStringLiteral("Channel%1").arg(c + 1)))});

        // Paused: the picture stays, the recording goes on.
        click(t, "TrendPause");
        QVERIFY(t.paused());
        // While paused the log still grows to two rows, but the plotted first series keeps its
        // single point.
        dlg.pollCycle().tickNow();
        t.refresh();
        QCOMPARE(t.log().rows().size(), size_t(2));
        // value(0) gives an empty list when no piece is drawn, so a series with nothing plotted
        // fails the check instead of crashing.
        QCOMPARE(t.plotted(0).value(0).size(), 1);
        // Unpausing redraws from the whole log, so the point recorded while paused appears.
        click(t, "TrendPause");
        t.refresh();
        QCOMPARE(t.plotted(0).value(0).size(), 2);

        // A hidden series leaves the statistics and the automatic range.
        QVERIFY(t.statsText().contains(QStringLiteral("8 Канал")));
        // Only series 0 (readings of 100) stays visible, so its maximum bounds the automatic
        // range.
        for (int c = 1; c < 8; ++c)
            t.setSeriesHidden(c, true);
        QVERIFY(!t.statsText().contains(QStringLiteral("8 Канал")));
        QVERIFY(t.yRange().second < 200);
        // A fixed range stays whatever the readings.
        child<QCheckBox>(t, "TrendAuto")->setChecked(false);
        child<QDoubleSpinBox>(t, "TrendYMin")->setValue(-5);
        child<QDoubleSpinBox>(t, "TrendYMax")->setValue(5000);
        // A new round after the fixed range is set shows that fresh readings do not change the
        // range.
        dlg.pollCycle().tickNow();
        t.refresh();
        QCOMPARE(t.yRange(), qMakePair(-5.0, 5000.0));

        // "Сохранить CSV...": every round, a column per input.
        const QString path = rig->dir.filePath(QStringLiteral("trend"));
        // The prompter answers the save dialog with this path without an extension; the file is
        // then opened with ".csv" added.
        rig->prompts.file(path);
        click(t, "TrendSave");
        QCOMPARE(rig->prompts.shown, (QStringList{"Save", "Plain: Данные сохранены!"}));
        QFile f(path + QStringLiteral(".csv"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<QStringList> rows = csvLines(f.readAll(), csvSeparator());
        // Header plus three rounds: two from before the pause was lifted and one after the fixed
        // range.
        QCOMPARE(rows.size(), 4);
        // Two leading columns for seconds and time, then one per input.
        QCOMPARE(rows[0].size(), 10);
        // The second data round, with the two time columns skipped, holds the set inputs 100 to
        // 800.
        QCOMPARE(rows[2].mid(2), (QStringList{"100", "200", "300", "400", "500", "600", "700", "800"}));
        dlg.reject();
    }

    void trendFoldedStateIsRemembered()
    {
        {
            TFormCharacterModule dlg(*rig->ctx);
            dlg.show();
            QVERIFY(trendOf(dlg).trendShown());
            click(trendOf(dlg), "TrendFold");
            QVERIFY(!trendOf(dlg).trendShown());
            QVERIFY(child<QWidget>(dlg, "TrendBody")->isHidden());
            grabBoth(dlg, "character-folded");
            dlg.reject();
        }
        // The folded state is stored under the Trend section with the dialog's own key; 0 means
        // folded.
        QCOMPARE(rig->link->ini.intValue(ini::kTrend, QStringLiteral("FormCharacterModule")), std::optional<int>(0));
        TFormCharacterModule again(*rig->ctx);
        again.show();
        QVERIFY(!trendOf(again).trendShown());
        // Another dialog keeps its own.
        TFormTest other(*rig->ctx);
        other.show();
        QVERIFY(trendOf(other).trendShown());
        other.reject();
        again.reject();
    }

    // ---- "Взять" ----------------------------------------------------------

    void takePutsTheMeanOfTenReadings()
    {
        TFormACP dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 0);
        // Take buttons stay disabled until enough readings have been collected.
        QVERIFY(!child<QPushButton>(dlg, "TakeMin")->isEnabled()); // nothing read yet
        for (int i = 0; i < 12; ++i) {
            // Two outlying readings of 50000 first, then 1000 to 1009; only the last ten count, so
            // the outliers drop out of the window.
            QVERIFY(rig->sim.setLive(5, 0, quint16(i < 2 ? 50000 : 1000 + (i - 2))));
            dlg.pollCycle().tickNow();
            if (i == 5)
                QCOMPARE(child<QLabel>(dlg, "Spread")->text(), QStringLiteral("Набрано показаний: 6 из 10"));
        }
        // The last ten: 1000..1009, mean 1004.5, σ 2.87.
        QCOMPARE(child<QLabel>(dlg, "Spread")->text(), dec("Стабильно: σ = 2.87"));
        click(dlg, "TakeMin");
        QCOMPARE(spin(dlg, "SpinEdit1"), 1004); // 1004.5 to the even neighbour
        // A stable channel takes the mean without asking.
        QVERIFY(rig->prompts.shown.isEmpty());

        // Both points set: the residual of the taken means under them.
        QVERIFY(child<QLabel>(dlg, "Residual")->isHidden());
        child<QSpinBox>(dlg, "SpinEdit2")->setValue(2004);
        child<QDoubleSpinBox>(dlg, "FloatEdit2")->setValue(10);
        QVERIFY(rig->sim.setLive(5, 0, 2004));
        for (int i = 0; i < 10; ++i)
            dlg.pollCycle().tickNow();
        click(dlg, "TakeMax");
        QCOMPARE(text(dlg, "Edit2"), dec("10.00"));
        QCOMPARE(child<QLabel>(dlg, "Residual")->text(),
                 dec("Остаток по взятым средним: Минимум 0.01; Максимум 0.00"));
        QVERIFY(!child<QLabel>(dlg, "Residual")->isHidden());
        dlg.reject();
    }

    void takeAsksOnANoisyChannel()
    {
        TFormACP dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 1);
        QVERIFY(rig->sim.setLive(5, 1, 30000));
        // Noise of 400 on the live value pushes sigma past the stable limit, so the label reports
        // the channel as unstable.
        QVERIFY(rig->sim.command(QStringLiteral("live-noise 5 1 400")));
        for (int i = 0; i < 10; ++i)
            dlg.pollCycle().tickNow();
        QVERIFY(child<QLabel>(dlg, "Spread")->text().startsWith(QStringLiteral("Нестабильно: σ = ")));
        const int before = spin(dlg, "SpinEdit2");
        // The next question is answered No, so the taken value must not change.
        rig->prompts.answer(Prompter::Answer::No);
        click(dlg, "TakeMax");
        QCOMPARE(spin(dlg, "SpinEdit2"), before);
        QVERIFY(rig->prompts.last().startsWith(QStringLiteral("Question Confirmation: Показания нестабильны: σ = ")));
        // Answering Yes takes the noisy mean, which must lie within 500 codes of the 30000 it is
        // centred on.
        rig->prompts.answer(Prompter::Answer::Yes);
        click(dlg, "TakeMax");
        const int taken = spin(dlg, "SpinEdit2");
        QVERIFY2(taken > 29500 && taken < 30500, qPrintable(QString::number(taken)));
        // An "error" reading breaks the run.
        QVERIFY(rig->sim.fault(QStringLiteral("badsum,cmd=6,space=5,count=3")));
        dlg.pollCycle().tickNow();
        // One failed reading restarts the count from zero and disables taking until ten new
        // readings come in.
        QCOMPARE(child<QLabel>(dlg, "Spread")->text(), QStringLiteral("Набрано показаний: 0 из 10"));
        QVERIFY(!child<QPushButton>(dlg, "TakeMax")->isEnabled());
        dlg.reject();
    }

    // ---- The calibration record -------------------------------------------

    void calibrationRecordWithOldAndNewPoints()
    {
        QTemporaryDir historyDir;
        HistoryKeeper keeper(rig->prompts, *rig->link);
        // History goes to a temporary directory so each run starts with no entries.
        keeper.store = SettingsHistory(historyDir.path());
        TFormACP acp(*rig->ctx);
        TFormCAP cap(*rig->ctx);
        // Both dialogs report a finished calibration through the same callback, which stores a
        // history entry with the global Settings.
        const auto record = [&](const CalibrationRecord& c) { keeper.calibration(Settings, c); };
        acp.calibrated = record;
        cap.calibrated = record;
        // Channel index 2 starts at code 1000 → 0 and code 3000 → 1000; the record below shows
        // these outputs as 0.00 and 10.00.
        Settings.ScaleInMin[2] = 1000;
        Settings.ScaleOutMin[2] = 0;
        Settings.ScaleInMax[2] = 3000;
        Settings.ScaleOutMax[2] = 1000;

        acp.show();
        choose(acp, "ComboBox1", 2);
        // Applying without a change writes no history entry.
        click(acp, "ApplyBtn"); // nothing changed: no record
        QCOMPARE(keeper.store.entries().size(), 0);
        QVERIFY(rig->sim.setLive(5, 2, 1200));
        for (int i = 0; i < 10; ++i)
            acp.pollCycle().tickNow();
        // Ten readings of 1200 make the taken minimum 1200 with sigma 0, which is what the record
        // line reports.
        click(acp, "TakeMin");
        click(acp, "OKBtn");

        cap.show();
        choose(cap, "ComboBox1", 1);
        // The DAC dialog changes only the maximum code of channel index 1, and OK records it.
        child<QSpinBox>(cap, "MaxCode")->setValue(4000);
        click(cap, "OKBtn");

        const QList<HistoryEntry> entries = keeper.store.entries();
        // Entries come newest first: the DAC entry is at index 0 and the ADC entry at index 1.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[1].kind, HistoryKind::Calibration);
        QCOMPARE(entries[1].subject(), QStringLiteral("АЦП, Канал 3"));
        QCOMPARE(entries[0].subject(), QStringLiteral("ЦАП, Канал 2"));
        QVERIFY(QFileInfo(entries[1].path).fileName().contains(QStringLiteral("-calibration")));
        // The binary snapshot of the newest entry must match the current Settings byte for byte.
        QFile bin(entries[0].path); // the settings after the newest change
        QVERIFY(bin.open(QIODevice::ReadOnly));
        QCOMPARE(bin.readAll(), QByteArray(reinterpret_cast<const char*>(Settings.bytes()), kSettingsSize));
        QFile txt(entries[1].record);
        QVERIFY(txt.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(txt.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.value(0), QStringLiteral("Калибровка АЦП, Канал 3"));
        QVERIFY(lines.value(1).startsWith(QStringLiteral("Время: ")));
        QCOMPARE(lines.value(2), QStringLiteral("Порт: ") + rig->link->portName());
        QCOMPARE(lines.value(4), QStringLiteral("Было: Минимум код 1000 → 0.00; Максимум код 3000 → 10.00"));
        QCOMPARE(lines.value(5), QStringLiteral("Стало: Минимум код 1200 → 0.00; Максимум код 3000 → 10.00"));
        // The maximum was entered, not taken, so the record says it has no taken value.
        QCOMPARE(lines.value(6), QStringLiteral("Взято: Минимум 1200.00, σ = 0.00 по 10 показаниям; Максимум нет"));
        QFile dacTxt(entries[0].record);
        QVERIFY(dacTxt.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(dacTxt.readAll()).contains(QStringLiteral("Стало: Минимум 0.00 → код 0; Максимум 0.00 → код 4000")));
    }

    // ---- The channel test's guard -----------------------------------------

    void bannerFromMathOffToMathOn()
    {
        TFormTestAll dlg(*rig->ctx);
        // The spy records each change of the stopped state, with the new state as the signal's
        // argument.
        QSignalSpy stopped(&dlg, &TFormTestAll::mathStopped);
        dlg.show();
        QVERIFY(child<QLabel>(dlg, "Banner")->isHidden());
        click(dlg, "CheckBox1");
        // Starting the test sends "255:0" before any reading and shows the warning banner.
        QCOMPARE(rig->requests(), QStringList{"255:0"});
        QVERIFY(!child<QLabel>(dlg, "Banner")->isHidden());
        QCOMPARE(child<QLabel>(dlg, "Banner")->text(), QStringLiteral("Расчёты контроллера остановлены — защита крана не работает"));
        QCOMPARE(stopped.size(), 1);
        QCOMPARE(stopped[0][0].toBool(), true);
        grabBoth(dlg, "testall-trend");
        // Closing with accept sends "254:0" and emits the signal with false.
        dlg.accept();
        QCOMPARE(rig->requests(), (QStringList{"255:0", "254:0"}));
        QCOMPARE(stopped.size(), 2);
        QCOMPARE(stopped[1][0].toBool(), false);
        QVERIFY(!dlg.calculationsStopped());

        // A MathOn that is never answered leaves the warning standing.
        QVERIFY(rig->sim.fault(QStringLiteral("noreply,cmd=6,space=254")));
        dlg.show();
        click(dlg, "CheckBox1");
        dlg.reject();
        QVERIFY(dlg.calculationsStopped());
        // Only the start emitted this time: no reply to "254:0" means no false, and
        // calculationsStopped stays true.
        QCOMPARE(stopped.size(), 3);
    }

    void testEndsItselfAfterTheIdleTime()
    {
        TFormTestAll dlg(*rig->ctx);
        dlg.show();
        // The idle limit is shortened to 1.5 s so the test can wait out the idle time in a few
        // seconds.
        dlg.setIdleLimitMs(1500);
        click(dlg, "CheckBox1");
        // Key presses in the dialog keep it going.
        for (int i = 0; i < 20; ++i) {
            // Twenty presses 100 ms apart span two seconds, longer than the idle limit, so each
            // press must reset the idle timer.
            QTest::keyClick(child<QSpinBox>(dlg, "Dac1"), Qt::Key_Shift);
            QTest::qWait(100);
        }
        QVERIFY(!rig->requests().contains(QStringLiteral("254:0")));
        QVERIFY(dlg.calculationsStopped());
        // Then nobody: the test ends as a close ends it, the dialog stays.
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.calculationsStopped(), 10000);
        QVERIFY(dlg.isVisible());
        QVERIFY(!child<QCheckBox>(dlg, "CheckBox1")->isChecked());
        // The test ends as a close would: the checkbox is cleared, polling stops and "254:0" is
        // sent, but the dialog stays open.
        QVERIFY(!dlg.pollCycle().running());
        QCOMPARE(rig->requests().last(), QStringLiteral("254:0"));
        QCOMPARE(rig->sim.mathState().on, true);
        QCOMPARE(child<QLabel>(dlg, "Banner")->text(),
                 QStringLiteral("Тест остановлен: 2 с без действий пользователя. Расчёты контроллера включены."));
        grab(dlg, "testall-ended");
        const int requests = rig->sim.requestCount();
        // Three poll periods without new requests show that polling really stopped and did not
        // restart itself.
        QTest::qWait(3 * PollCycle::kPeriodMs);
        QCOMPARE(rig->sim.requestCount(), requests); // nothing more until the user starts it again
        dlg.reject();
    }

    void portClosingEndsTheTest()
    {
        TFormTestAll dlg(*rig->ctx);
        dlg.show();
        click(dlg, "CheckBox1");
        QVERIFY(dlg.calculationsStopped());
        // Closing the port stops polling at once and puts the reason in the banner.
        rig->link->port.close();
        QVERIFY(!dlg.pollCycle().running());
        QCOMPARE(child<QLabel>(dlg, "Banner")->text(), QStringLiteral("Тест остановлен: порт закрыт."));
        // The MathOn could not go out: the calculations are still off, and
        // it goes out once the port is back.
        QVERIFY(dlg.calculationsStopped());
        // Reopening the port sends the pending "254:0"; the banner then adds that calculations are
        // back on.
        QVERIFY(rig->link->port.open());
        QVERIFY(!dlg.calculationsStopped());
        QCOMPARE(child<QLabel>(dlg, "Banner")->text(),
                 QStringLiteral("Тест остановлен: порт закрыт. Расчёты контроллера включены."));
        // The request list shows "254:0" was sent once, after reopening, and nothing more.
        QCOMPARE(rig->requests(), (QStringList{"255:0", "254:0"}));
        QVERIFY(rig->sim.mathState().on);
        dlg.reject();
    }

    void mainWindowShowsAndKeepsThem()
    {
        // The main window's wiring: the status bar while the test has the
        // calculations stopped, and the ADC calibration's record.
        QTemporaryDir historyDir;
        TSDIAppForm window(*rig->link, rig->prompts);
        window.history().store = SettingsHistory(historyDir.path());
        // The status bar label follows the test dialog's stopped state through the main window's
        // wiring.
        auto* banner = child<QLabel>(window, "MathStopped");
        QVERIFY(banner->isHidden());
        TFormTestAll& test = *window.dialogs().FormTestAll;
        test.show();
        click(test, "CheckBox1");
        QVERIFY(!banner->isHidden());
        QCOMPARE(banner->text(), TFormTestAll::stoppedText());
        test.reject();
        // Rejecting the test ends it, and the status bar label is hidden again.
        QVERIFY(banner->isHidden());

        TFormACP& acp = *window.dialogs().FormACP;
        acp.show();
        // Channel index 7 with a new maximum code gives one history entry, which also records the
        // port it was made on.
        choose(acp, "ComboBox1", 7);
        setSpin(acp, "SpinEdit2", 4000);
        click(acp, "OKBtn");
        const QList<HistoryEntry> entries = window.history().store.entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].subject(), QStringLiteral("АЦП, Канал 8"));
        QCOMPARE(entries[0].port, rig->link->portName());

        // "Общие настройки": the options' group writes section "Site" at once.
        TFormSetup& setup = *window.dialogs().FormSetup;
        setup.show();
        QApplication::processEvents();
        grab(setup, "setup");
        QCOMPARE(child<QSpinBox>(setup, "CaptureCount")->value(), 10);
        QCOMPARE(child<QSpinBox>(setup, "TestIdle")->value(), 300);
        child<QSpinBox>(setup, "TestIdle")->setValue(0);
        // The spin box writes the Site section as soon as its value changes, without Save in the
        // setup dialog.
        QCOMPARE(rig->link->ini.intValue(ini::kSite, ini::kTestIdleSeconds), std::optional<int>(0));
        setup.reject();
        test.show();
        // The test dialog reads the idle limit again when shown, so the 0 just written takes
        // effect.
        QCOMPARE(test.idleLimitMs(), 0);
        test.reject();
    }

    // ---- Pictures ----------------------------------------------------------

    void pictures()
    {
        Settings.ChannelUse[0] = 1;
        TFormAnalogModule analog(*rig->ctx);
        analog.show();
        choose(analog, "ComboBox1", 0);
        TFormACP acp(*rig->ctx);
        acp.show();
        choose(acp, "ComboBox1", 0);
        TFormCAP cap(*rig->ctx);
        cap.show();
        choose(cap, "ComboBox1", 0);
        choose(cap, "ComboBox2", 1);
        TFormCharacterModule character(*rig->ctx);
        character.show();
        choose(character, "ComboBox1", 0);
        TFormTest single(*rig->ctx);
        single.show();
        setSpin(single, "Command", 5);
        click(single, "CheckBox1");
        // Half a minute of readings, 1.5 s of the simulator's swing apart.
        qint64 now = QDateTime::currentMSecsSinceEpoch();
        // All five dialogs share one poll loop below so their trends hold the same rounds.
        const auto dialogs = std::initializer_list<LiveDialog*>{&analog, &acp, &cap, &character, &single};
        for (LiveDialog* d : dialogs)
            trendOf(*d).clock = [&now] { return now; };
        for (int i = 0; i < 60; ++i) {
            // The simulator's time is frozen at 1.5 s steps so each round reads a new point of its
            // swing.
            QVERIFY(rig->sim.freezeTime(i * 1.5));
            if (i == 40)
                QVERIFY(rig->sim.fault(QStringLiteral("badsum,cmd=6,count=15"))); // a gap in every trend
            for (LiveDialog* d : dialogs)
                d->pollCycle().tickNow();
            now += 500;
        }
        grabBoth(analog, "analog-trend");
        grabBoth(acp, "acp-trend");
        grabBoth(cap, "cap-trend");
        grabBoth(character, "character-trend");
        grabBoth(single, "test-trend");
        for (QDialog* d : std::initializer_list<QDialog*>{&analog, &acp, &cap, &character, &single})
            d->reject();
    }
};

// Every test slot runs once under a point locale and once under a comma locale.
int main(int argc, char** argv) { return runInTwoLocales<TstSiteTools>(argc, argv); }

#include "tst_sitetools.moc"
