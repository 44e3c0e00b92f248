// The channel tests, the DAC calibration and the controller speed dialog
// against vkm-sim: what each tick sends and shows, MathOff/MathOn around the
// channel test (also a close while a tick waits), the calibration's modes and
// its three on-line ranges, and the speed frames. Run under a point locale
// and under a comma locale.

#include "service/cap.h"
#include "service/setspeedcontroller.h"
#include "service/test.h"
#include "service/testall.h"

#include "core/defaults.h"
#include "core/image.h"
#include "core/state.h"
#include "servicerig.h"

#include <QApplication>
#include <QFocusEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

using namespace vkm;

namespace {

// Returns the text of the line edit with the given object name; the tests read channel values,
// captions and status fields through it.
QString text(QWidget& w, const char* edit) { return child<QLineEdit>(w, edit)->text(); }
// These change the widgets in code rather than by keys, so each test relies on the dialogs
// following the widgets' change signals.
void setSpin(QWidget& w, const char* name, int v) { child<QSpinBox>(w, name)->setValue(v); }
void setReal(QWidget& w, const char* name, double v) { child<QDoubleSpinBox>(w, name)->setValue(v); }
void choose(QWidget& w, const char* combo, int index) { child<QComboBox>(w, combo)->setCurrentIndex(index); }

// Builds n copies of s, for expected logs in which one request repeats; an n of zero or less gives
// an empty list.
QStringList times(int n, const QString& s)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << s;
    return out;
}

// A channel test tick as the controller sees it.
QStringList testAllTick(int mask1, int mask2, int dac1, int dac2)
{
    // Fixed order of one tick: the relay masks as entries 12 and 13, the DAC codes as 7 and 8,
    // then reads 10:0 to 10:7 for the eight channels, 11:0 for the inputs and 9:0 for the time,
    // fourteen entries in all.
    QStringList t{QStringLiteral("12:%1").arg(mask1), QStringLiteral("13:%1").arg(mask2),
                  QStringLiteral("7:%1").arg(dac1), QStringLiteral("8:%1").arg(dac2)};
    for (int c = 0; c < 8; ++c)
        t << QStringLiteral("10:%1").arg(c);
    return t << "11:0" << "9:0";
}

} // namespace

// Each test gets a new ServiceRig from init, so faults, counters and the simulated controller's
// memory never carry over to the next test; cleanup checks the rig's prompts before dropping it.
class TstServiceDialogs : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceRig> rig;

    // Closes `dlg` once the protocol waits for a reply; true when it did.
    void closeDuringWait(QDialog& dlg, bool& closedDuringWait)
    {
        // Because dlg is the context, the single shot never fires after the dialog is gone. The
        // lambda holds references, so the flag must outlive it. It is meant to fire while tickNow
        // is held up by a slowed reply, and the flag records whether it was.
        QTimer::singleShot(200, &dlg, [&] {
            closedDuringWait = rig->protocol().busy();
            dlg.reject();
        });
    }

private slots:
    void init()
    {
        // Every test starts from the default settings and off-line; tests that need on-line mode
        // switch it on themselves.
        ResetDefaults(Settings);
        setOnlineMode(false);
        rig = std::make_unique<ServiceRig>();
        // A rig that fails to start stops the test and reports the rig's own reason.
        QVERIFY2(rig->start(), qPrintable(rig->why));
    }
    void cleanup()
    {
        if (rig)
            VKM_VERIFY_NO_UNEXPECTED_BOX(rig->prompts);
        rig.reset();
        // Off-line again, so a test that went on-line leaves no mode behind for the next one.
        setOnlineMode(false);
    }

    // ---- Channel test ----------------------------------------------------

    void testAllTickSetsAndShows()
    {
        TFormTestAll dlg(*rig->ctx);
        dlg.show();
        grab(dlg, "testall");
        // Relays 1, 2 and 8 set bits 0, 1 and 7 of the first mask (1 + 2 + 128 = 131); relays 9
        // and 16 set bits 0 and 7 of the second (1 + 128 = 129).
        for (int relay : {1, 2, 8, 9, 16})
            child<QCheckBox>(dlg, QStringLiteral("Relay%1").arg(relay))->setChecked(true);
        setSpin(dlg, "Dac1", 1000);
        setSpin(dlg, "Dac2", 4095);
        // Live values for the tick's reads: the inputs word (11:0), channels 1 and 8 (10:0 and
        // 10:7), and the time (9:0).
        QVERIFY(rig->sim.setLive(11, 0, 0x8001));
        QVERIFY(rig->sim.setLive(10, 0, 32769));
        QVERIFY(rig->sim.setLive(10, 7, 32768));
        QVERIFY(rig->sim.setLive(9, 0, 65535));
        child<QCheckBox>(dlg, "Input5")->setChecked(true); // cleared by the reply
        // Switching the test on sends only the MathOff; outputs and readings wait for the tick.
        click(dlg, "CheckBox1");
        QCOMPARE(rig->requests(), QStringList{"255:0"});
        // Counters are cleared so that the next comparison holds the tick's requests alone.
        rig->sim.resetCounters();

        dlg.pollCycle().tickNow();
        QCOMPARE(rig->requests(), testAllTick(131, 129, 1000, 4095));
        // The simulator received exactly the masks and codes the tick sent.
        QCOMPARE(rig->sim.lastRelayMasks(), (QPair<quint16, quint16>(131, 129)));
        QCOMPARE(rig->sim.lastDacCodes(), (QPair<quint16, quint16>(1000, 4095)));
        // The expected displays are 32769 as 32769 - 65536 = -32767 on channel 1, 32768 unchanged
        // on channel 8, and the time's 65535 as -1.
        QCOMPARE(text(dlg, "Channel1"), QStringLiteral("-32767"));
        QCOMPARE(text(dlg, "Channel8"), QStringLiteral("32768"));
        QCOMPARE(text(dlg, "CalcTime"), QStringLiteral("-1"));
        // 0x8001 has bits 0 and 15 set, so only inputs 1 and 16 end up ticked, and the Input5 set
        // beforehand is cleared.
        for (int k = 1; k <= 16; ++k)
            QCOMPARE(child<QCheckBox>(dlg, QStringLiteral("Input%1").arg(k))->isChecked(), k == 1 || k == 16);
        // When the tick ends, it restarts the poll timer.
        QVERIFY(dlg.pollCycle().TimerAnalog.isActive());
        dlg.reject();
    }

    void testAllFailedReadings()
    {
        TFormTestAll dlg(*rig->ctx);
        dlg.show();
        child<QCheckBox>(dlg, "Input3")->setChecked(true);
        click(dlg, "CheckBox1");
        // Every reading fails at once (a wrong sum), the outputs still go out.
        QVERIFY(rig->sim.fault(QStringLiteral("badsum,cmd=6,space=9")));
        QVERIFY(rig->sim.fault(QStringLiteral("badsum,cmd=6,space=10")));
        QVERIFY(rig->sim.fault(QStringLiteral("badsum,cmd=6,space=11")));
        dlg.pollCycle().tickNow();
        // Each failed read puts the text error in its field in place of a number.
        QCOMPARE(text(dlg, "Channel4"), QStringLiteral("error"));
        QCOMPARE(text(dlg, "CalcTime"), QStringLiteral("error"));
        // A failed inputs read leaves the boxes as they were, and none of the failures raises a
        // message box.
        QVERIFY(child<QCheckBox>(dlg, "Input3")->isChecked());
        QVERIFY(rig->prompts.shown.isEmpty());
        dlg.reject();
    }

    void testAllMathOffOnEveryClick()
    {
        TFormTestAll dlg(*rig->ctx);
        dlg.show();
        click(dlg, "CheckBox1"); // on
        click(dlg, "CheckBox1"); // off again: MathOff all the same
        // Every click sends a MathOff, whichever way it switches, and no click sends MathOn.
        QCOMPARE(rig->sim.mathState().offCount, 2);
        QCOMPARE(rig->sim.mathState().onCount, 0);
        // The poll cycle keeps running after the test is switched off.
        QVERIFY(dlg.pollCycle().running());
        rig->sim.resetCounters();
        dlg.pollCycle().tickNow(); // test off: the tick only restarts the timer
        QCOMPARE(rig->sim.requestCount(), 0);
        QVERIFY(dlg.pollCycle().TimerAnalog.isActive());
        // Closing with accept sends the MathOn and leaves the controller's maths on.
        dlg.accept();
        QCOMPARE(rig->requests(), QStringList{"254:0"});
        QVERIFY(rig->sim.mathState().on);

        // A MathOff that fails is sent three more times, results unread.
        QVERIFY(rig->sim.fault(QStringLiteral("badsum,cmd=6,space=255")));
        rig->sim.resetCounters();
        dlg.show();
        click(dlg, "CheckBox1");
        // One click gives four MathOff sends (the first plus three repeats), each tried three
        // times on the bad sum: 4 × 3 = 12 identical entries.
        QCOMPARE(rig->requests(), times(4 * 3, "255:0"));
        dlg.reject();
    }

    void testAllOpenAndCloseSendsMathOn()
    {
        TFormTestAll dlg(*rig->ctx);
        dlg.show();
        child<QCheckBox>(dlg, "CheckBox1")->setChecked(true); // from an earlier opening
        dlg.pollCycle().tickNow(); // not switched on by a click in this showing
        dlg.reject();
        // Closing still sends MathOn, and the tick before it sent nothing, since no click switched
        // the test on during this showing.
        QCOMPARE(rig->requests(), QStringList{"254:0"});
    }

    void testAllCloseDuringTickSendsMathOnAfterItsRequest()
    {
        TFormTestAll dlg(*rig->ctx);
        dlg.show();
        // Relay 3 is bit 2 of the first mask, so the tick's first request is 12:4.
        child<QCheckBox>(dlg, "Relay3")->setChecked(true);
        click(dlg, "CheckBox1");
        rig->sim.resetCounters();
        // The first mask write is slowed, so the timed close lands while the tick waits for it.
        QVERIFY(rig->sim.fault(QStringLiteral("slow:120,cmd=6,space=12")));
        bool closedDuringWait = false;
        closeDuringWait(dlg, closedDuringWait);
        dlg.pollCycle().tickNow();
        QVERIFY(closedDuringWait);
        // Once the dialog is closed, the tick does not restart the timer.
        QVERIFY(!dlg.pollCycle().TimerAnalog.isActive());
        // MathOn after the request the tick was waiting for, and nothing after.
        QCOMPARE(rig->requests(), (QStringList{"12:4", "254:0"}));
        // Two poll periods give a stray timer, or the rest of the tick, time to show up in the
        // log.
        QTest::qWait(2 * PollCycle::kPeriodMs);
        QCOMPARE(rig->requests(), (QStringList{"12:4", "254:0"}));
        QVERIFY(rig->sim.mathState().on);
    }

    void singleRequestTest()
    {
        TFormTest dlg(*rig->ctx);
        dlg.show();
        grab(dlg, "test");
        // Command 9 with parameter 5 is the single read the tick makes, logged as 9:5.
        setSpin(dlg, "Command", 9);
        setSpin(dlg, "Parameter", 5);
        QVERIFY(rig->sim.setLive(9, 5, 40000));
        dlg.pollCycle().tickNow(); // "Использовать" clear: nothing
        QCOMPARE(rig->sim.requestCount(), 0);
        click(dlg, "CheckBox1");
        dlg.pollCycle().tickNow();
        QCOMPARE(rig->requests(), QStringList{"9:5"});
        QCOMPARE(text(dlg, "EditSource"), QStringLiteral("Чтение 9"));
        // 40000 is shown as the signed word 40000 - 65536 = -25536.
        QCOMPARE(text(dlg, "EditDac"), QStringLiteral("-25536"));
        dlg.reject();
        // Closing stops the cycle, and the next showing starts again from Command 0 and an EditDac
        // of 0.
        QVERIFY(!dlg.pollCycle().running());
        dlg.show();
        QCOMPARE(child<QSpinBox>(dlg, "Command")->value(), 0);
        QCOMPARE(text(dlg, "EditDac"), QStringLiteral("0"));
    }

    // ---- DAC calibration ---------------------------------------------------

    void capApplyWritesThreeRangesInOrder()
    {
        // Output 2 starts with source 255 (Нет) and its channel unused, so Apply must store both.
        Settings.OutputSource[1] = 255;
        Settings.ChannelUse[9] = 0;
        // In on-line mode, the Apply caption changes and Apply writes to the controller.
        setOnlineMode(true);
        TFormCAP dlg(*rig->ctx);
        dlg.show();
        grab(dlg, "cap");
        QCOMPARE(child<QPushButton>(dlg, "ApplyBtn")->text(), applyCaptionOnline());
        // Item 1 is the second output: its scale is kept at index 9 and its source in
        // OutputSource[1].
        choose(dlg, "ComboBox1", 1);
        QCOMPARE(child<QComboBox>(dlg, "ComboBox2")->currentText(), QStringLiteral("Нет"));
        child<QCheckBox>(dlg, "CheckBox1")->setChecked(true);
        // Real ends are stored as whole hundredths, and the codes are stored as typed.
        setReal(dlg, "MinReal", 0.125);
        setSpin(dlg, "MinCode", 200);
        setReal(dlg, "MaxReal", 99.995);
        setSpin(dlg, "MaxCode", 3900);
        choose(dlg, "ComboBox2", 9); // "Формула 1"
        click(dlg, "ApplyBtn");
        // Exactly three writes, in this order, one for each range.
        QCOMPARE(rig->writes, (QList<QPair<int, int>>{{1, 2}, {66, 146}, {1342, 1352}}));
        QCOMPARE(rig->prompts.shown, QStringList{"Information: Данные записаны в контроллер!"});
        QCOMPARE(Settings.ChannelUse[9], 1);
        QCOMPARE(Settings.ScaleInMin[9], 12);   // 12.5 to the even neighbour
        QCOMPARE(Settings.ScaleInMax[9], 10000); // 9999.5 likewise
        QCOMPARE(Settings.ScaleOutMin[9], 200);
        QCOMPARE(Settings.ScaleOutMax[9], 3900);
        // Combo item 9 stores source 8, because Нет comes before the sources, which start from 0.
        QCOMPARE(Settings.OutputSource[1], 8);
        // The controller holds the image's bytes of the three ranges.
        const QByteArray eeprom = rig->sim.eeprom();
        // Every byte of every written range in the simulator's memory must match the image the
        // dialog wrote from.
        for (auto [from, to] : rig->writes)
            for (int i = from; i <= to; ++i)
                QCOMPARE(uint8_t(eeprom[i]), DeviceImage[i]);
        dlg.reject();
    }

    void capApplyStopsAtTheFirstFailure()
    {
        setOnlineMode(true);
        TFormCAP dlg(*rig->ctx);
        dlg.show();
        // Item 0 is the first output.
        choose(dlg, "ComboBox1", 0);
        QVERIFY(rig->sim.fault(QStringLiteral("badsum,cmd=5,addr=64,addrto=64"))); // block 8
        click(dlg, "ApplyBtn");
        // The failing second range is the last write tried, and the third is never attempted.
        QCOMPARE(rig->writes, (QList<QPair<int, int>>{{1, 2}, {66, 146}}));
        QCOMPARE(rig->prompts.shown, QStringList{"Error: Ошибка записи данных!"});
        dlg.reject();
    }

    void capApplyDuringTickWaitsForItsRequest()
    {
        // Source 0 makes the show tick read 6:0, which is the request that is slowed.
        Settings.OutputSource[0] = 0;
        setOnlineMode(true);
        QVERIFY(rig->sim.fault(QStringLiteral("slow:120,cmd=6,space=6")));
        TFormCAP dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 0);
        bool appliedDuringWait = false;
        // Apply is clicked while the tick still waits for its slowed read.
        QTimer::singleShot(200, &dlg, [&] {
            appliedDuringWait = rig->protocol().busy();
            click(dlg, "ApplyBtn");
        });
        dlg.pollCycle().tickNow();
        QVERIFY(appliedDuringWait);
        const QStringList reqs = rig->requests();
        // The apply's first request goes out only after the tick's read completes, never in the
        // middle of it.
        QCOMPARE(reqs.value(0), QStringLiteral("6:0"));
        QCOMPARE(reqs.value(1), QStringLiteral("255:0")); // the first write's MathOff
        // All three ranges are still written, and the success box is shown.
        QCOMPARE(rig->writes.size(), 3);
        QCOMPARE(rig->prompts.shown, QStringList{"Information: Данные записаны в контроллер!"});
        dlg.reject();
    }

    void capSaveWithoutSource()
    {
        // Source 3 is shown as Канал-4; the Выбрать placeholder at index -1 stores 255 on OK.
        Settings.OutputSource[0] = 3;
        TFormCAP dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 0);
        QCOMPARE(child<QComboBox>(dlg, "ComboBox2")->currentText(), QStringLiteral("Канал-4"));
        choose(dlg, "ComboBox2", -1); // "Выбрать"
        click(dlg, "OKBtn");
        QCOMPARE(Settings.OutputSource[0], 255);
        QVERIFY(rig->writes.isEmpty()); // off-line
        QCOMPARE(rig->sim.requestCount(), 0);
    }

    void capShowMode_data()
    {
        // maxReal is the upper real end of output 1; 0 makes both real ends equal.
        QTest::addColumn<double>("maxReal");
        QTest::addColumn<QString>("dacText");
        QTest::newRow("points 0..100") << 100.0 << dec("1000.00");
        QTest::newRow("equal real values") << 0.0 << QStringLiteral("error");
    }
    void capShowMode()
    {
        QFETCH(double, maxReal);
        Settings.OutputSource[0] = 2; // "Канал-3"
        Settings.ScaleInMin[8] = 0;
        Settings.ScaleOutMin[8] = 0;
        // The real end is stored in hundredths: 100.0 gives 10000.
        Settings.ScaleInMax[8] = int(maxReal * 100);
        Settings.ScaleOutMax[8] = 4000;
        // Канал-3 reads 2500, shown as 25.00. With real 0..100 mapped onto codes 0..4000 this
        // becomes 25 / 100 × 4000 = 1000.00; with equal real ends there is no slope, so the field
        // shows error.
        QVERIFY(rig->sim.setLive(6, 2, 2500));
        TFormCAP dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 0);
        QVERIFY(dlg.pollCycle().running());
        dlg.pollCycle().tickNow();
        QCOMPARE(rig->requests(), QStringList{"6:2"});
        QCOMPARE(text(dlg, "EditSource"), dec("25.00"));
        QTEST(text(dlg, "EditDac"), "dacText");
        // While in show mode, the Show button is disabled.
        QVERIFY(!child<QPushButton>(dlg, "BtShow")->isEnabled());
        dlg.reject();
    }

    void capSetMinWithoutSource()
    {
        Settings.OutputSource[0] = 255;
        Settings.ScaleOutMin[8] = 123;
        TFormCAP dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 0);
        dlg.pollCycle().tickNow(); // Show with "Нет": nothing asked, fields kept
        QCOMPARE(rig->sim.requestCount(), 0);
        QCOMPARE(text(dlg, "EditSource"), QStringLiteral("0"));
        // SetMin sends output 1's ScaleOutMin as the first DAC code (7:123) and disables only its
        // own button.
        click(dlg, "BtSetMin");
        dlg.pollCycle().tickNow();
        QCOMPARE(rig->requests(), QStringList{"7:123"});
        QCOMPARE(rig->sim.lastDacCodes().first, quint16(123));
        QCOMPARE(text(dlg, "EditSource"), QStringLiteral("Настройка Мин."));
        QCOMPARE(text(dlg, "EditDac"), QStringLiteral("123"));
        QVERIFY(child<QPushButton>(dlg, "BtShow")->isEnabled());
        QVERIFY(!child<QPushButton>(dlg, "BtSetMin")->isEnabled());
        QVERIFY(child<QPushButton>(dlg, "BtSetMax")->isEnabled());
        dlg.reject();
    }

    void capModeOutlivesTheDialog()
    {
        Settings.ScaleOutMax[9] = 3000;
        TFormCAP dlg(*rig->ctx);
        dlg.show();
        // SetMax is picked before any output is chosen, and the dialog is closed at once; the mode
        // survives to the next showing, though EditDac starts from 0 again.
        click(dlg, "BtSetMax");
        dlg.reject();
        dlg.show();
        QCOMPARE(text(dlg, "EditDac"), QStringLiteral("0"));
        // Output 2's maximum of 3000 goes out as the second DAC code, 8:3000.
        choose(dlg, "ComboBox1", 1);
        dlg.pollCycle().tickNow();
        QCOMPARE(rig->requests(), QStringList{"8:3000"});
        QCOMPARE(rig->sim.lastDacCodes().second, quint16(3000));
        QCOMPARE(text(dlg, "EditSource"), QStringLiteral("Настройка Макс."));
        dlg.reject();
    }

    void capCloseDuringTickSendsNothingMore()
    {
        Settings.ScaleOutMin[8] = 500;
        // The set-min write is slowed, so the timed close lands while the tick waits for it.
        QVERIFY(rig->sim.fault(QStringLiteral("slow:120,cmd=6,space=7")));
        TFormCAP dlg(*rig->ctx);
        dlg.show();
        click(dlg, "BtSetMin");
        choose(dlg, "ComboBox1", 0);
        bool closedDuringWait = false;
        closeDuringWait(dlg, closedDuringWait);
        dlg.pollCycle().tickNow();
        QVERIFY(closedDuringWait);
        QVERIFY(!dlg.pollCycle().TimerAnalog.isActive());
        QTest::qWait(2 * PollCycle::kPeriodMs);
        // Only the slowed write reaches the controller; with the timer off, nothing follows it.
        QCOMPARE(rig->requests(), QStringList{"7:500"});
    }

    // ---- Outputs driven by hand -----------------------------------------

    // Typing 4000 into an output's code sends nothing on the way (4, 40,
    // 400); Enter sends 4000, an arrow step 4001, and focus leaving the box
    // after typing sends what was typed.
    void handDrivenOutputsSendFinishedValues_data()
    {
        QTest::addColumn<bool>("channelTest");
        QTest::newRow("channel test, 1 ЦАП") << true;
        QTest::newRow("DAC calibration, minimum code") << false;
    }
    void handDrivenOutputsSendFinishedValues()
    {
        QFETCH(bool, channelTest);
        Settings.ScaleOutMin[8] = 100;
        TFormTestAll test(*rig->ctx);
        TFormCAP cap(*rig->ctx);
        // static_cast gives both branches the LiveDialog type; both dialogs are built, but only
        // one is shown.
        LiveDialog* dlg = channelTest ? static_cast<LiveDialog*>(&test) : &cap;
        dlg->show();
        QSpinBox* box;
        if (channelTest) {
            // Dac1 is set before the test is on, so the first tick sends 100, the same as the
            // calibration's minimum code.
            setSpin(test, "Dac1", 100);
            click(test, "CheckBox1");
            box = child<QSpinBox>(test, "Dac1");
        } else {
            choose(cap, "ComboBox1", 0);
            click(cap, "BtSetMin");
            box = child<QSpinBox>(cap, "MinCode");
        }
        // Runs one tick and returns the first DAC code the simulator last received.
        const auto sent = [&] {
            dlg->pollCycle().tickNow();
            return int(rig->sim.lastDacCodes().first);
        };
        QCOMPARE(sent(), 100);
        box->setFocus();
        // The old value is selected so the typed digits replace it rather than add to it.
        box->selectAll();
        for (QChar c : QStringLiteral("4000")) {
            QTest::keyClick(box, c.toLatin1());
            QCOMPARE(sent(), 100);
        }
        // Finished: Enter in the channel test (which stays open), focus
        // leaving the box in the calibration (whose Enter is its OK).
        if (channelTest) {
            QTest::keyClick(box, Qt::Key_Return);
            QVERIFY(dlg->isVisible());
        } else {
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(box, &out);
        }
        QCOMPARE(sent(), 4000);
        // An arrow step counts as a finished value and goes out on the next tick.
        QTest::keyClick(box, Qt::Key_Up);
        QCOMPARE(sent(), 4001);
        dlg->reject();
    }

    // ---- Controller speed ------------------------------------------------

    void speedFrame_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("addressBytes");
        // The speed travels as three little-endian bytes: 57600 = 0x00E100 gives 00 E1 00, 4800 =
        // 0x0012C0 gives C0 12 00, and 9600 = 0x002580 gives 80 25 00.
        QTest::newRow("57600") << 57600 << "00 E1 00";
        QTest::newRow("4800") << 4800 << "C0 12 00";
        QTest::newRow("9600") << 9600 << "80 25 00";
    }
    void speedFrame()
    {
        QFETCH(int, baud);
        QFETCH(QString, addressBytes);
        TFormSetSpeedController dlg(*rig->ctx);
        dlg.show();
        grab(dlg, "setspeedcontroller");
        click(dlg, QStringLiteral("Baud%1").arg(baud));
        // A style that adds keyboard accelerators changes the caption; the
        // speed sent does not depend on it.
        auto* item = child<QRadioButton>(dlg, QStringLiteral("Baud%1").arg(baud));
        item->setText(QLatin1Char('&') + item->text());
        click(dlg, "btSet");
        // Exactly one frame goes on the wire, written as hex byte pairs separated by spaces.
        const QStringList wire = rig->sim.requestLog();
        QCOMPARE(wire.size(), 1);
        // These 20 characters cover the first seven bytes: 01 01, the three speed bytes, 00 and
        // 0A; the whole frame is compared only for 9600.
        QCOMPARE(wire[0].left(2 + 1 + 2 + 1 + 8 + 1 + 2 + 1 + 2),
                 QStringLiteral("01 01 %1 00 0A").arg(addressBytes));
        if (baud == 9600)
            QCOMPARE(wire[0], QStringLiteral("01 01 80 25 00 00 0A 4F"));
        // The simulated controller takes on the new speed.
        QCOMPARE(rig->sim.controllerSpeed(), long(baud));
        QCOMPARE(text(dlg, "Edit1"), QStringLiteral("Set speed..."));
        // The dialog says that the port must follow.
        QCOMPARE(child<QLabel>(dlg, "Outcome")->text(), TFormSetSpeedController::setMessage(baud));
        grab(dlg, "setspeedcontroller-set");
        QVERIFY(TFormSetSpeedController::setMessage(baud).contains(QStringLiteral("\"Общие настройки\"")));
        QVERIFY(rig->prompts.shown.isEmpty());
        QCOMPARE(rig->link->port.baud(), 9600); // the port keeps its speed
        dlg.reject();
        // Reopening clears both the status field and the outcome text.
        dlg.show();
        QVERIFY(text(dlg, "Edit1").isEmpty());
        QVERIFY(child<QLabel>(dlg, "Outcome")->text().isEmpty());
    }

    // A controller that does not answer: the dialog says the change failed,
    // and the speed stays.
    void speedSetThatFails()
    {
        // Command 1 never gets an answer, so the dialog gives up after exactly
        // Protocol::RetryCount requests.
        QVERIFY(rig->sim.fault(QStringLiteral("noreply,cmd=1")));
        TFormSetSpeedController dlg(*rig->ctx);
        dlg.show();
        click(dlg, "Baud19200");
        click(dlg, "btSet");
        QCOMPARE(rig->sim.requestCount(), int(Protocol::RetryCount));
        QCOMPARE(child<QLabel>(dlg, "Outcome")->text(), TFormSetSpeedController::failedMessage());
        QCOMPARE(rig->sim.controllerSpeed(), 9600L);
        // btSet is enabled again, and the failure is reported in the Outcome label, not in a box.
        QVERIFY(child<QPushButton>(dlg, "btSet")->isEnabled());
        QVERIFY(rig->prompts.shown.isEmpty());
    }

    void speedNotChosen()
    {
        TFormSetSpeedController dlg(*rig->ctx);
        dlg.show();
        // With no speed picked, nothing is sent and the error comes as a box.
        click(dlg, "btSet");
        QCOMPARE(rig->sim.requestCount(), 0);
        QCOMPARE(rig->prompts.shown, QStringList{"Error: Выберите скорость обмена!"});
        QStringList offered;
        // These are the speeds offered, in the order the dialog holds its radio buttons.
        for (auto* b : dlg.findChildren<QRadioButton*>())
            offered << b->text();
        QCOMPARE(offered, (QStringList{"4800", "9600", "14400", "19200", "38400", "57600"}));
    }
};

int main(int argc, char** argv) { return runInTwoLocales<TstServiceDialogs>(argc, argv, "C"); }

#include "tst_servicedialogs.moc"
