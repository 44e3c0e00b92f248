// The dialogs with live readings against vkm-sim on a pseudo-terminal:
// analog inputs, ADC calibration, formulas and characteristics. Their opening
// state, list rules, Load/Save, live fields, the on-line Apply with its range
// and messages, a close during a tick's wait and an Apply pressed during it.
// The whole suite runs under a point locale and under a comma locale.

#include "editors/analogmodule.h"
#include "editors/charactermodule.h"
#include "editors/formula.h"
#include "editors/curves.h"
#include "editors/display.h"
#include "editors/relay.h"
#include "editors/strings.h"
#include "editors/switchpoint.h"
#include "editors/switsh.h"
#include "service/acp.h"
#include "service/cap.h"
#include "service/test.h"
#include "service/testall.h"

#include "core/defaults.h"
#include "core/image.h"
#include "core/state.h"
#include "link/online.h"
#include "link/session.h"
#include "link/transfer.h"
#include "simrig.h"
#include "suite.h"
#include "ui/context.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace vkm;

namespace {

// The requests the simulator saw, in order, by what they do: "adc 2",
// "value 10", "off", "on", "block 19" (written), "read 19", or the hex for
// anything else.
QStringList describe(const QStringList& wire)
{
    // Each log line is a space-separated hex frame. It is parsed into bytes and a leading 1 is
    // stripped. The bytes are then matched against three frame shapes by length and key bytes.
    // Anything else falls back to the raw line, so an unknown frame still shows up when two lists
    // are compared.
    QStringList out;
    for (const QString& line : wire) {
        QList<uint8_t> b;
        // SkipEmptyParts allows doubled or trailing spaces; a token that is not hex becomes 0
        // because toUInt returns 0 on failure.
        for (const QString& h : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            b << uint8_t(h.toUInt(nullptr, 16));
        // Only a frame whose first byte is 1 loses it, so the shapes below index from the command
        // byte; a one-byte frame is kept whole.
        if (b.size() >= 2 && b[0] == 1)
            b.removeFirst(); // the address byte
        // Bytes 1..3 form a little-endian 24-bit address, e.g. 40 00 00 gives 64; a frame shorter
        // than four bytes gets 0.
        const uint32_t addr = b.size() >= 4 ? b[1] | (b[2] << 8) | (b[3] << 16) : 0;
        // Six bytes with command 6 are single-word requests. Byte 4 picks the kind and the address
        // is the index asked for, e.g. 06 05 00 00 05 xx reads as "adc 5".
        if (b.size() == 6 && b[0] == 6) {
            switch (b[4]) {
            // The tests that prime the simulator with setLive(5, …) and setLive(6, …), and fault
            // "space=5" or "space=6", use the same two kinds: 5 is the ADC code shown in Edit1, 6
            // the value shown in Edit2.
            case 5: out << QStringLiteral("adc %1").arg(addr); continue;
            case 6: out << QStringLiteral("value %1").arg(addr); continue;
            // 254 and 255 switch the controller's calculations on and off; onlineWrite expects
            // three offs before the blocks and one on after them.
            case 254: out << QStringLiteral("on"); continue;
            case 255: out << QStringLiteral("off"); continue;
            }
        }
        // Fourteen bytes with command 5 and 3 at byte 4 is a block write; the byte address over 8
        // gives the block, so address 64 is "block 8".
        if (b.size() == 14 && b[0] == 5 && b[4] == 3) {
            out << QStringLiteral("block %1").arg(addr / 8);
            continue;
        }
        // Seven bytes with command 4 and 3 at byte 5 is a block read, the read-back that follows a
        // write.
        if (b.size() == 7 && b[0] == 4 && b[5] == 3) {
            out << QStringLiteral("read %1").arg(addr / 8);
            continue;
        }
        // An unmatched frame keeps its original hex text.
        out << line;
    }
    return out;
}

// The range is inclusive: blocks(8, 10) gives "block 8", "block 9", "block 10"; what = "read"
// names the read-backs instead.
QStringList blocks(int first, int last, const char* what = "block")
{
    QStringList out;
    for (int b = first; b <= last; ++b)
        out << QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(b);
    return out;
}

// An on-line write as the controller sees it: the blocks, then their
// read-back.
QStringList onlineWrite(int first, int last)
{
    // onlineWrite(8, 19) is 3 + 12 + 1 + 12 = 28 entries. Tests compare it with requests() as a
    // whole, so any extra, missing or reordered frame fails.
    return QStringList{"off", "off", "off"} + blocks(first, last) + QStringList{"on"} + blocks(first, last, "read");
}

// The boxes as the prompter records them, kind first; an on-line Apply that succeeds shows
// kWritten once, one that fails shows kWriteFailed.
const QString kWritten = QStringLiteral("Information: Данные записаны в контроллер!");
const QString kWriteFailed = QStringLiteral("Error: Ошибка записи данных!");

// The rig, with the requests the simulator saw described as above.
struct Rig : SimRig {
    // The simulator's log is decoded on each call. Tests call sim.resetCounters() just before the
    // action they check and then expect only that action's frames.
    QStringList requests() { return describe(sim.requestLog()); }
};

// Setting the index fires the combo's change signal as a user's choice would, so the dialog loads
// or clears its fields; index -1 clears the choice.
void choose(QWidget& w, const char* combo, int index)
{
    child<QComboBox>(w, combo)->setCurrentIndex(index);
}

QString text(QWidget& w, const char* edit)
{
    return child<QLineEdit>(w, edit)->text();
}

// Empty when nothing is chosen, so a data row's "" means the stored code matched no item.
QString shown(QWidget& w, const char* combo)
{
    auto* c = child<QComboBox>(w, combo);
    return c->currentIndex() < 0 ? QString() : c->currentText();
}

// A real mouse click, so a disabled or hidden button does nothing, unlike a direct call of its
// slot.
void click(QWidget& w, const char* button)
{
    QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
}

} // namespace

// Each test runs with a fresh simulator rig and the shared Settings record reset; every dialog is
// built on the rig's context.
class TestEditorsLive : public QObject {
    Q_OBJECT

    std::unique_ptr<Rig> rig;

private slots:
    void init()
    {
        // Settings is a global record that every dialog reads and writes, so each test starts from
        // the defaults rather than the last test's edits.
        ResetDefaults(Settings);
        // Off-line unless a test says otherwise. Dialogs follow the mode when shown, so a test
        // that needs on-line calls setOnlineMode(true) before building or showing them.
        setOnlineMode(false);
        rig = std::make_unique<Rig>();
        // A rig that cannot start fails the test with its reason.
        QVERIFY2(rig->start(), qPrintable(rig->why));
    }
    void cleanup()
    {
        // Checked while the rig still exists, since its prompter holds the boxes shown; a test
        // must clear every box it expected.
        if (rig)
            VKM_VERIFY_NO_UNEXPECTED_BOX(rig->prompts);
        rig.reset();
        // The mode is global too, so it is reset for the next test.
        setOnlineMode(false);
    }

    // ---- Analog inputs ---------------------------------------------------

    void analogOpeningState()
    {
        // Channel 1 in use and on-line, then a channel and a filter chosen, so the second showing
        // has something to forget.
        Settings.ChannelUse[0] = 1;
        setOnlineMode(true);
        TFormAnalogModule dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 0);
        child<QSpinBox>(dlg, "SpinEdit1")->setValue(77);
        dlg.hide();
        dlg.show(); // every showing starts afresh
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Модуль/Аналоговый"));
        // After the reshow no channel is chosen, hence the placeholder and the disabled lists
        // below.
        QCOMPARE(dlg.chosenChannel(), -1);
        QCOMPARE(child<QComboBox>(dlg, "ComboBox1")->placeholderText(), QStringLiteral("Номер канала"));
        QVERIFY(!child<QCheckBox>(dlg, "CheckBox1")->isChecked());
        QCOMPARE(text(dlg, "Edit1"), QStringLiteral("0"));
        QCOMPARE(text(dlg, "Edit2"), QStringLiteral("0"));
        for (const char* list : {"ComboBox2", "ComboBox3", "ComboBox4"}) {
            QCOMPARE(child<QComboBox>(dlg, list)->currentIndex(), -1);
            QCOMPARE(child<QComboBox>(dlg, list)->placeholderText(), QStringLiteral("Выбрать"));
            QVERIFY(!child<QComboBox>(dlg, list)->isEnabled());
        }
        for (const char* spin : {"SpinEdit1", "SpinEdit2", "SpinEdit3"})
            QCOMPARE(child<QSpinBox>(dlg, spin)->value(), 0);
        // The button names the on-line write because the mode was set before the dialog was built.
        QCOMPARE(child<QPushButton>(dlg, "ApplyBtn")->text(), QStringLiteral("Применить On-Line"));
        // Polling waits for a channel; with none chosen no timer runs.
        QVERIFY(!dlg.pollCycle().running());
        grab(dlg, "analogmodule");
    }

    void analogListRules_data()
    {
        QTest::addColumn<int>("relay");
        QTest::addColumn<int>("correction");
        QTest::addColumn<QString>("relayText");
        QTest::addColumn<QString>("correctionText");
        // Relay codes 0..15 map to "K-1".."K-16" and 255 to "Все". Correction codes 0..7 map to
        // "Линия 1".."Линия 8" and 255 to "Нет". A relay of 16, or a correction of 8 or -1,
        // matches no item.
        QTest::newRow("255") << 255 << 255 << "Все" << "Нет";
        QTest::newRow("0") << 0 << 0 << "K-1" << "Линия 1";
        QTest::newRow("7") << 7 << 7 << "K-8" << "Линия 8";
        QTest::newRow("15 and 8: no curve 9") << 15 << 8 << "K-16" << "";
        QTest::newRow("16 and -1: no item") << 16 << -1 << "" << "";
    }
    void analogListRules()
    {
        QFETCH(int, relay);
        QFETCH(int, correction);
        // Channel 4 (index 3) in use, so its fields are enabled and loaded.
        Settings.ChannelUse[3] = 1;
        Settings.InputRelay[3] = relay;
        Settings.InputCorrection[3] = correction;
        Settings.InputSensorType[3] = 1;
        Settings.InputFilterMs[3] = 250;
        // Levels outside a 16-bit word, such as -40 and 100000, still load as stored.
        Settings.InputShortLevel[3] = -40;
        Settings.InputBreakLevel[3] = 100000;
        TFormAnalogModule dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 3);
        QTEST(shown(dlg, "ComboBox4"), "relayText");
        QTEST(shown(dlg, "ComboBox3"), "correctionText");
        QCOMPARE(shown(dlg, "ComboBox2"), QStringLiteral("Длина (м)"));
        QCOMPARE(child<QSpinBox>(dlg, "SpinEdit1")->value(), 250);
        QCOMPARE(child<QSpinBox>(dlg, "SpinEdit2")->value(), -40);
        QCOMPARE(child<QSpinBox>(dlg, "SpinEdit3")->value(), 100000);
        // Saving what was loaded gives the same codes back; a list with no
        // item keeps the stored value.
        const SettingsRecord before = Settings;
        // OK saves the shown channel; the record must come back byte for byte.
        click(dlg, "OKBtn");
        QCOMPARE(QByteArray((const char*)Settings.bytes(), kSettingsSize),
                 QByteArray((const char*)before.bytes(), kSettingsSize));
    }

    void analogSaveStoresListCodes()
    {
        // Channel 3 starts in use so the box is ticked; unticking it is what stores 0.
        Settings.ChannelUse[2] = 1;
        TFormAnalogModule dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 2);
        choose(dlg, "ComboBox4", 0); // "Все"
        // Item 5 of the correction list is "Линия 5", stored as code 4: item 0 is "Нет" (255) and
        // item k is line k, stored as k - 1.
        choose(dlg, "ComboBox3", 5); // "Линия 5"
        choose(dlg, "ComboBox2", 0);
        child<QCheckBox>(dlg, "CheckBox1")->setChecked(false);
        // Off-line Apply stores the shown channel and writes nothing.
        click(dlg, "ApplyBtn");
        QCOMPARE(Settings.InputRelay[2], 255);
        QCOMPARE(Settings.InputCorrection[2], 4);
        QCOMPARE(Settings.InputSensorType[2], 0);
        QCOMPARE(Settings.ChannelUse[2], 0);
        QVERIFY(dlg.isVisible());
        QVERIFY(rig->prompts.shown.isEmpty()); // off-line: no message
        QVERIFY(rig->writes.isEmpty());
    }

    void analogOtherChannelDropsEdits()
    {
        // Different filters on channels 1 and 2 make a reload visible.
        Settings.ChannelUse[0] = Settings.ChannelUse[1] = 1;
        Settings.InputFilterMs[0] = 10;
        Settings.InputFilterMs[1] = 20;
        TFormAnalogModule dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 0);
        child<QSpinBox>(dlg, "SpinEdit1")->setValue(111);
        // Choosing another channel reloads the fields from Settings; the 111 typed for channel 1
        // is dropped, not stored.
        choose(dlg, "ComboBox1", 1);
        QCOMPARE(child<QSpinBox>(dlg, "SpinEdit1")->value(), 20);
        // OK stores only the channel on show, whose values are unchanged, and closes.
        click(dlg, "OKBtn");
        QCOMPARE(Settings.InputFilterMs[0], 10);
        QCOMPARE(Settings.InputFilterMs[1], 20);
        QVERIFY(!dlg.isVisible());
    }

    void analogEnablingFollowsTheBox()
    {
        Settings.ChannelUse[4] = 0;
        TFormAnalogModule dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 4);
        // An unused channel leaves its fields disabled and nothing polled.
        QVERIFY(!child<QSpinBox>(dlg, "SpinEdit2")->isEnabled());
        QVERIFY(!dlg.pollCycle().running());
        // Ticking the box enables the fields and starts polling at once; unticking stops it again.
        child<QCheckBox>(dlg, "CheckBox1")->setChecked(true);
        QVERIFY(child<QSpinBox>(dlg, "SpinEdit2")->isEnabled());
        QVERIFY(dlg.pollCycle().running());
        child<QCheckBox>(dlg, "CheckBox1")->setChecked(false);
        QVERIFY(!dlg.pollCycle().running());
        child<QCheckBox>(dlg, "CheckBox1")->setChecked(true);
        dlg.reject(); // closing stops the readings
        QVERIFY(!dlg.pollCycle().running());
        // Both the cycle and its timer are stopped.
        QVERIFY(!dlg.pollCycle().TimerAnalog.isActive());
    }

    void analogOkOrApplyWithoutChannel()
    {
        const SettingsRecord before = Settings;
        setOnlineMode(true);
        TFormAnalogModule dlg(*rig->ctx);
        dlg.show();
        // With no channel chosen, the on-line Apply stores nothing. It still writes bytes 0..155
        // and reports success.
        click(dlg, "ApplyBtn");
        QCOMPARE(QByteArray((const char*)Settings.bytes(), kSettingsSize),
                 QByteArray((const char*)before.bytes(), kSettingsSize));
        QCOMPARE(rig->writes, (QList<QPair<int, int>>{{0, 155}}));
        QCOMPARE(rig->prompts.shown, QStringList{kWritten});
    }

    void analogLiveReadings_data()
    {
        QTest::addColumn<int>("adc");
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("adcText");
        QTest::addColumn<QString>("valueText");
        // The ADC code is shown unsigned. The value word is shown in hundredths, with words above
        // 32768 taken as negative: 65535 is 65535 - 65536 = -1, shown as "-0.01"; 32769 gives
        // -32767, "-327.67"; 32768 itself stays +327.68.
        QTest::newRow("unsigned ADC 65535, -0.01") << 65535 << 65535 << "65535" << dec("-0.01");
        QTest::newRow("32768 stays positive") << 32768 << 32768 << "32768" << dec("327.68");
        QTest::newRow("32769") << 32769 << 32769 << "32769" << dec("-327.67");
        QTest::newRow("100") << 100 << 100 << "100" << dec("1.00");
        QTest::newRow("1234 for a channel") << 0 << 1234 << "0" << dec("12.34");
    }
    void analogLiveReadings()
    {
        QFETCH(int, adc);
        QFETCH(int, value);
        Settings.ChannelUse[5] = 1;
        // setLive's first argument is the request kind (5 ADC code, 6 value) and the second the
        // channel index, as describe() names them.
        QVERIFY(rig->sim.setLive(5, 5, quint16(adc)));
        QVERIFY(rig->sim.setLive(6, 5, quint16(value)));
        TFormAnalogModule dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 5);
        rig->sim.resetCounters();
        // One tick sends the ADC request, then the value request, for the chosen channel only.
        dlg.pollCycle().tickNow();
        QTEST(text(dlg, "Edit1"), "adcText");
        QTEST(text(dlg, "Edit2"), "valueText");
        QCOMPARE(rig->requests(), (QStringList{"adc 5", "value 5"}));
        QVERIFY(dlg.pollCycle().TimerAnalog.isActive()); // started again after the tick
    }

    void analogFailedReadingShowsError()
    {
        Settings.ChannelUse[0] = 1;
        // The ADC request answers and the value request does not, so only Edit2 shows "error".
        QVERIFY(rig->sim.setLive(5, 0, 1500));
        QVERIFY(rig->sim.fault(QStringLiteral("noreply,cmd=6,space=6")));
        TFormAnalogModule dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 0);
        dlg.pollCycle().tickNow();
        QCOMPARE(text(dlg, "Edit1"), QStringLiteral("1500"));
        QCOMPARE(text(dlg, "Edit2"), QStringLiteral("error"));
        QVERIFY(rig->prompts.shown.isEmpty()); // a poll shows no box
        // A failed reading does not stop the polling.
        QVERIFY(dlg.pollCycle().TimerAnalog.isActive());
        // Unticking stops the readings; the fields keep their last text.
        child<QCheckBox>(dlg, "CheckBox1")->setChecked(false);
        QCOMPARE(text(dlg, "Edit1"), QStringLiteral("1500"));
    }

    // The on-line Apply sends the correction codes with the channel tables:
    // one write of bytes 0..155 (blocks 0..20), so that its message is true.
    void analogApplyOnlineSendsCorrections()
    {
        Settings.ChannelUse[2] = 1;
        // No correction (255) at first, so the new choice changes the stored code.
        Settings.InputCorrection[2] = 255;
        setOnlineMode(true);
        TFormAnalogModule dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 2);
        // Item 6 is "Линия 6", stored as 5.
        choose(dlg, "ComboBox3", 6); // "Линия 6"
        child<QSpinBox>(dlg, "SpinEdit1")->setValue(320);
        rig->sim.resetCounters();
        click(dlg, "ApplyBtn");
        // The write spans bytes 0..155 although the edit touches one channel; on the wire that is
        // blocks 0..20 as onlineWrite lists them.
        QCOMPARE(rig->writes, (QList<QPair<int, int>>{{0, 155}}));
        QCOMPARE(rig->requests(), onlineWrite(0, 20));
        QCOMPARE(rig->prompts.shown, QStringList{kWritten});
        ImageBuffer image{};
        PackImage(Settings, image);
        const QByteArray eeprom = rig->sim.eeprom();
        // The first 168 bytes of the simulator's EEPROM must equal the packed image of the whole
        // record.
        QCOMPARE(eeprom.left(168), QByteArray((const char*)image.data(), 168));
        // Byte 146 plus the channel index 2 holds channel 3's correction code in the image: 5, for
        // "Линия 6".
        QCOMPARE(uint8_t(eeprom[146 + 2]), uint8_t(5)); // the new curve reached the controller
        QVERIFY(dlg.isVisible());
    }

    void analogApplyOnlineFailure()
    {
        Settings.ChannelUse[1] = 1;
        setOnlineMode(true);
        // The block write at byte address 64 (block 8) goes unanswered, so the write fails
        // partway.
        QVERIFY(rig->sim.fault(QStringLiteral("noreply,cmd=5,addr=64")));
        TFormAnalogModule dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 1);
        child<QSpinBox>(dlg, "SpinEdit3")->setValue(900);
        click(dlg, "ApplyBtn");
        // Only the failure box, no success box.
        QCOMPARE(rig->prompts.shown, QStringList{kWriteFailed});
        QCOMPARE(Settings.InputBreakLevel[1], 900); // stays stored
        QCOMPARE(rig->sim.mathState().on, true);    // calculations switched back on
    }

    // Closed while its tick waits for the ADC reply: the value request of that
    // tick is never sent and polling does not resume.
    void analogCloseDuringTickStopsPolling()
    {
        Settings.ChannelUse[0] = 1;
        // The ADC request is slowed so the tick is still waiting when the dialog is closed at 200
        // ms; closedDuringWait records that the line was busy then.
        QVERIFY(rig->sim.fault(QStringLiteral("slow:150,cmd=6,space=5")));
        TFormAnalogModule dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 0);
        rig->sim.resetCounters();
        bool closedDuringWait = false;
        QTimer::singleShot(200, &dlg, [&] {
            closedDuringWait = rig->protocol().busy();
            dlg.reject();
        });
        // tickNow waits for its replies with the event loop running, which lets the single shot
        // fire inside it.
        dlg.pollCycle().tickNow();
        QVERIFY(closedDuringWait);
        QVERIFY(!dlg.isVisible());
        QVERIFY(!dlg.pollCycle().TimerAnalog.isActive());
        QCOMPARE(rig->requests(), QStringList{"adc 0"});
        // Two poll periods pass with no new frame, so the timer was not re-armed.
        QTest::qWait(2 * PollCycle::kPeriodMs);
        QCOMPARE(rig->requests(), QStringList{"adc 0"});
    }

    // Ticks that meet a busy line (an on-line Apply writing slowly) send
    // nothing and leave the fields with their last values, without a reason
    // of error; the next tick after the write asks again. Only a request
    // that was sent and failed shows "error".
    void analogTickMeetsABusyLine()
    {
        Settings.ChannelUse[0] = 1;
        setOnlineMode(true);
        QVERIFY(rig->sim.setLive(5, 0, 2222));
        QVERIFY(rig->sim.setLive(6, 0, 150));
        TFormAnalogModule dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 0);
        dlg.pollCycle().tickNow();
        QCOMPARE(text(dlg, "Edit1"), QStringLiteral("2222"));
        // After one good tick, block writes are slowed so the Apply outlasts several timer
        // periods.
        QVERIFY(rig->sim.fault(QStringLiteral("slow:100,cmd=5")));
        rig->sim.resetCounters();
        // Counts timer firings during the Apply; those ticks must send nothing, as the exact
        // request list then shows.
        QSignalSpy ticks(&dlg.pollCycle().TimerAnalog, &QTimer::timeout);
        click(dlg, "ApplyBtn");
        QCOMPARE(rig->prompts.shown, QStringList{kWritten});
        QVERIFY2(ticks.count() >= 2, "the write was to outlast a few ticks");
        QCOMPARE(rig->requests(), onlineWrite(0, 20));
        for (const char* field : {"Edit1", "Edit2"}) {
            // Neither field shows "error" or a tooltip reason, because nothing was sent.
            QCOMPARE(text(dlg, field) == QStringLiteral("error"), false);
            QVERIFY(child<QLineEdit>(dlg, field)->toolTip().isEmpty());
        }
        QCOMPARE(text(dlg, "Edit1"), QStringLiteral("2222"));
        // The first tick after the write sends adc then value for channel 1, straight after the
        // write's frames.
        QTRY_VERIFY_WITH_TIMEOUT(rig->requests().contains(QStringLiteral("value 0")), 3000);
        QCOMPARE(rig->requests().mid(onlineWrite(0, 20).size(), 2), (QStringList{"adc 0", "value 0"}));

        // The ADC request now fails, so only Edit1 shows "error"; Edit2 still reads 150
        // hundredths, "1.50".
        QVERIFY(rig->sim.fault(QStringLiteral("noreply,cmd=6,space=5")));
        dlg.pollCycle().tickNow();
        QCOMPARE(text(dlg, "Edit1"), QStringLiteral("error"));
        QCOMPARE(text(dlg, "Edit2"), dec("1.50"));
        dlg.reject();
    }

    // Apply clicked while the tick waits for a slow reply: the write starts
    // after that request ends, the tick's next request after the write; no
    // frame is refused or cut and every reply arrives.
    void analogApplyDuringTickWaitsForTheRequest()
    {
        Settings.ChannelUse[0] = 1;
        setOnlineMode(true);
        QVERIFY(rig->sim.setLive(5, 0, 2222));
        QVERIFY(rig->sim.setLive(6, 0, 150));
        // ADC 2222 and value 150 primed, with the ADC request slowed.
        QVERIFY(rig->sim.fault(QStringLiteral("slow:150,cmd=6,space=5")));
        TFormAnalogModule dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 0);
        // Item 3 is "K-3", stored as relay code 2.
        choose(dlg, "ComboBox4", 3); // "K-3"
        rig->sim.resetCounters();
        bool clickedDuringWait = false;
        // At 200 ms the tick is waiting on the ADC reply, and Apply is pressed then.
        QTimer::singleShot(200, &dlg, [&] {
            clickedDuringWait = rig->protocol().busy();
            click(dlg, "ApplyBtn");
            // Nothing is written while the reply is awaited; the setting is
            // stored at once.
            QCOMPARE(Settings.InputRelay[0], 2);
            QVERIFY(rig->writes.isEmpty());
        });
        dlg.pollCycle().tickNow();
        QVERIFY(clickedDuringWait);
        // The pending ADC request completes, the whole on-line write runs, and the tick's value
        // request goes last.
        QCOMPARE(rig->requests(), QStringList{"adc 0"} + onlineWrite(0, 20) + QStringList{"value 0"});
        QCOMPARE(text(dlg, "Edit1"), QStringLiteral("2222"));
        QCOMPARE(text(dlg, "Edit2"), dec("1.50"));
        QCOMPARE(rig->prompts.shown, QStringList{kWritten});
        ImageBuffer image{};
        PackImage(Settings, image);
        // The written image matches the record, relay change included.
        QCOMPARE(rig->sim.eeprom().left(168), QByteArray((const char*)image.data(), 168));
    }

    // ---- ADC calibration -------------------------------------------------

    void acpOpeningAndLoad()
    {
        // ScaleOut values are hundredths: -250 shows "-2.50" and 123456 "1234.56"; input codes
        // show as stored.
        Settings.ScaleInMin[6] = 1000;
        Settings.ScaleOutMin[6] = -250;
        Settings.ScaleInMax[6] = 64000;
        Settings.ScaleOutMax[6] = 123456;
        TFormACP dlg(*rig->ctx);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Регулировка АЦП"));
        QCOMPARE(dlg.chosenChannel(), -1);
        QCOMPARE(child<QComboBox>(dlg, "ComboBox1")->placeholderText(), QStringLiteral("Номер канала"));
        QCOMPARE(text(dlg, "Edit1"), QStringLiteral("0"));
        QCOMPARE(text(dlg, "Edit2"), QStringLiteral("0"));
        QCOMPARE(child<QPushButton>(dlg, "ApplyBtn")->text(), QStringLiteral("Применить"));
        QVERIFY(!dlg.pollCycle().running());
        choose(dlg, "ComboBox1", 6);
        // Choosing a channel starts polling; clearing the choice with -1 stops it.
        QVERIFY(dlg.pollCycle().running());
        QCOMPARE(child<QSpinBox>(dlg, "SpinEdit1")->value(), 1000);
        QCOMPARE(child<QDoubleSpinBox>(dlg, "FloatEdit1")->text(), dec("-2.50"));
        QCOMPARE(child<QSpinBox>(dlg, "SpinEdit2")->value(), 64000);
        QCOMPARE(child<QDoubleSpinBox>(dlg, "FloatEdit2")->text(), dec("1234.56"));
        grab(dlg, "acp");
        choose(dlg, "ComboBox1", -1);
        QVERIFY(!dlg.pollCycle().running());
    }

    void acpRealValue_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("maxCode");
        QTest::addColumn<QString>("realText");
        // The real value lies on a straight line through (1000, 0.00) and (maxCode, 10.00). Code
        // 2000 with maxCode 3000 gives (2000 - 1000) / 2000 × 10 = 5.00. Codes 4000 and 0 give
        // 15.00 and -5.00, so the line extends past both points. Code 65535 gives 322.675, shown
        // as 322.68. Equal codes leave no slope and show "error".
        QTest::newRow("2000 between the points") << 2000 << 3000 << dec("5.00");
        QTest::newRow("4000 beyond the maximum") << 4000 << 3000 << dec("15.00");
        QTest::newRow("0 below the minimum") << 0 << 3000 << dec("-5.00");
        QTest::newRow("65535 unsigned") << 65535 << 3000 << dec("322.68");
        QTest::newRow("equal codes") << 2000 << 1000 << "error";
    }
    // The points as they stand in the editors, not yet saved.
    void acpRealValue()
    {
        QFETCH(int, code);
        QFETCH(int, maxCode);
        // ADC code primed for channel index 1.
        QVERIFY(rig->sim.setLive(5, 1, quint16(code)));
        TFormACP dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 1);
        child<QSpinBox>(dlg, "SpinEdit1")->setValue(1000);
        child<QDoubleSpinBox>(dlg, "FloatEdit1")->setValue(0.0);
        child<QSpinBox>(dlg, "SpinEdit2")->setValue(maxCode);
        child<QDoubleSpinBox>(dlg, "FloatEdit2")->setValue(10.0);
        rig->sim.resetCounters();
        // The tick reads only the ADC code and computes the real value from the editors' unsaved
        // points.
        dlg.pollCycle().tickNow();
        QCOMPARE(text(dlg, "Edit1"), QString::number(code));
        QTEST(text(dlg, "Edit2"), "realText");
        QCOMPARE(rig->requests(), QStringList{"adc 1"});
        QCOMPARE(Settings.ScaleInMin[1], 0); // nothing saved by a reading
    }

    void acpFailedReading()
    {
        // No request of command 6 is answered; the ADC code fails, and the real value derived from
        // it shows "error" too.
        QVERIFY(rig->sim.fault(QStringLiteral("noreply,cmd=6")));
        TFormACP dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 0);
        dlg.pollCycle().tickNow();
        QCOMPARE(text(dlg, "Edit1"), QStringLiteral("error"));
        QCOMPARE(text(dlg, "Edit2"), QStringLiteral("error"));
        // Polling carries on after the failure.
        QVERIFY(dlg.pollCycle().TimerAnalog.isActive());
    }

    // Typed real values are stored x100 half-even: 0.125 -> 12, 0.375 -> 38.
    void acpHalfEvenThroughTheEditors()
    {
        TFormACP dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 7);
        // Selects all, types the text and tabs away, so the spin box commits the typed value as a
        // user's edit would.
        auto type = [&](const char* name, const QString& t) {
            auto* e = child<QDoubleSpinBox>(dlg, name);
            e->selectAll();
            QTest::keyClicks(e, t);
            QTest::keyClick(e, Qt::Key_Tab);
        };
        type("FloatEdit1", dec("0.125"));
        type("FloatEdit2", dec("0.375"));
        child<QSpinBox>(dlg, "SpinEdit2")->setValue(65535); // the most a word holds
        // OK stores ×100 rounded half-even: 12.5 becomes 12 and 37.5 becomes 38.
        click(dlg, "OKBtn");
        QCOMPARE(Settings.ScaleOutMin[7], 12);
        QCOMPARE(Settings.ScaleOutMax[7], 38);
        QCOMPARE(Settings.ScaleInMax[7], 65535);
        // Showing again and choosing the channel reloads the stored hundredths.
        dlg.show();
        choose(dlg, "ComboBox1", 7);
        QCOMPARE(child<QDoubleSpinBox>(dlg, "FloatEdit1")->text(), dec("0.12"));
        QCOMPARE(child<QDoubleSpinBox>(dlg, "FloatEdit2")->text(), dec("0.38"));
    }

    // A typed number the controller's word cannot hold is refused with its
    // range, stores nothing and keeps the dialog open; one that came that way
    // from a file passes untouched.
    void refusesWhatTheControllerCannotHold_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed"); // '.' for the locale's separator
        QTest::addColumn<QString>("top"); // of the range named when refused
        // Each row types into one box. top is the upper bound quoted in the refusal, empty when
        // the value fits: 65535 for codes, 655.35 (65535 hundredths) for real values. So -1,
        // 70001, 65536 and 655.36 are refused, while 65535 and 655.35 pass.
        QTest::newRow("analog filter") << "analog" << "SpinEdit1" << "70001" << "65535";
        QTest::newRow("analog short level -1") << "analog" << "SpinEdit2" << "-1" << "65535";
        QTest::newRow("analog break level 65535") << "analog" << "SpinEdit3" << "65535" << "";
        QTest::newRow("acp code") << "acp" << "SpinEdit2" << "65536" << "65535";
        QTest::newRow("acp real") << "acp" << "FloatEdit1" << "655.36" << "655.35";
        QTest::newRow("acp real at the top") << "acp" << "FloatEdit2" << "655.35" << "";
    }
    void refusesWhatTheControllerCannotHold()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, top);
        Settings.ChannelUse[3] = 1;
        // out of range already, from a file: kept as long as it is not typed over
        Settings.InputFilterMs[3] = Settings.InputShortLevel[3] = Settings.InputBreakLevel[3] = 70000;
        Settings.ScaleInMin[3] = Settings.ScaleInMax[3] = 70000;
        Settings.ScaleOutMin[3] = Settings.ScaleOutMax[3] = -100;
        std::unique_ptr<QDialog> dlg;
        if (dialog == "analog")
            dlg = std::make_unique<TFormAnalogModule>(*rig->ctx);
        else
            dlg = std::make_unique<TFormACP>(*rig->ctx);
        dlg->show();
        choose(*dlg, "ComboBox1", 3);
        // Off-line Apply with the out-of-range values untouched stores them without a box.
        click(*dlg, "ApplyBtn");
        QVERIFY(rig->prompts.shown.isEmpty());
        // Snapshot after that Apply, so a refused OK must leave the record exactly as it is.
        const SettingsRecord before = Settings;
        auto* e = child<QAbstractSpinBox>(*dlg, box.toLatin1());
        e->selectAll();
        // dec puts the locale's decimal separator in place of '.'.
        QTest::keyClicks(e, dec(typed));
        QTest::keyClick(e, Qt::Key_Tab);
        click(*dlg, "OKBtn");
        // An accepted value closes the dialog with no box.
        if (top.isEmpty()) {
            QVERIFY(rig->prompts.shown.isEmpty());
            QVERIFY(!dlg->isVisible());
            return;
        }
        // The refusal names the typed text and the range 0..top. The dialog stays open and nothing
        // is stored, not even the other fields.
        QCOMPARE(rig->prompts.shown, QStringList{"Error: Значение " + dec(typed) + " вне диапазона 0.." + dec(top)});
        QVERIFY(dlg->isVisible());
        QCOMPARE(QByteArray((const char*)Settings.bytes(), kSettingsSize),
                 QByteArray((const char*)before.bytes(), kSettingsSize));
        rig->prompts.clear();
    }

    // A group separator (or, under ru_RU, a space) makes no number: the
    // keystrokes stay as typed and the box is marked, with the allowed form
    // as its tooltip.
    void spinBoxesTakeNoGroupSeparator()
    {
        TFormACP dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 0);
        // Taken from the locale the suite is running under, so each of the two runs types its own
        // separator.
        const QString group = QLocale().groupSeparator();
        auto* code = child<QSpinBox>(dlg, "SpinEdit1");
        code->selectAll();
        // Typed with a group separator and a space; the box keeps the keystrokes as they are
        // rather than dropping or reformatting them.
        QTest::keyClicks(code, "1" + group + "5 00");
        QCOMPARE(code->text(), "1" + group + "5 00");
        QVERIFY(markedInvalid(code));
        auto* real = child<QDoubleSpinBox>(dlg, "FloatEdit1");
        real->selectAll();
        QTest::keyClicks(real, "2" + group + "000");
        QCOMPARE(real->cleanText(), "2" + group + "000");
        QVERIFY(markedInvalid(real));
        // The tooltip gives the allowed form, which includes the locale's decimal point.
        QVERIFY(real->toolTip().contains(QLocale().decimalPoint()));
        // OK parses the marked text and refuses it with the conversion error, quoting the text as
        // typed.
        click(dlg, "OKBtn");
        QCOMPARE(rig->prompts.shown, QStringList{"Error: '1" + group + "5 00' is not a valid integer value"});
        rig->prompts.clear();

        // the channel tests' hand-driven values
        TFormTestAll all(*rig->ctx);
        TFormTest one(*rig->ctx);
        // The all-channels test and the single-channel test follow the same rule; typing a plain
        // number clears the mark again.
        for (QSpinBox* box : {child<QSpinBox>(all, "Dac1"), child<QSpinBox>(one, "Parameter")}) {
            box->selectAll();
            QTest::keyClicks(box, "1" + group + "500");
            QCOMPARE(box->text(), "1" + group + "500");
            QVERIFY(markedInvalid(box));
            box->selectAll();
            QTest::keyClicks(box, "1500");
            QVERIFY(!markedInvalid(box));
        }
    }

    void acpApply()
    {
        TFormACP dlg(*rig->ctx);
        dlg.show();
        const SettingsRecord before = Settings;
        click(dlg, "ApplyBtn"); // off-line, no channel: nothing at all
        QCOMPARE(QByteArray((const char*)Settings.bytes(), kSettingsSize),
                 QByteArray((const char*)before.bytes(), kSettingsSize));
        QVERIFY(rig->prompts.shown.isEmpty());
        dlg.hide();
        // Hidden, switched on-line and shown again: the button text follows the mode at showing.
        setOnlineMode(true);
        dlg.show();
        QCOMPARE(child<QPushButton>(dlg, "ApplyBtn")->text(), QStringLiteral("Применить On-Line"));
        choose(dlg, "ComboBox1", 3);
        child<QSpinBox>(dlg, "SpinEdit1")->setValue(1234);
        rig->sim.resetCounters();
        click(dlg, "ApplyBtn");
        QCOMPARE(Settings.ScaleInMin[3], 1234);
        // The on-line Apply writes bytes 66..146, which is blocks 8..19 on the wire, and reports
        // success.
        QCOMPARE(rig->writes, (QList<QPair<int, int>>{{66, 146}}));
        QCOMPARE(rig->requests(), onlineWrite(8, 19));
        QCOMPARE(rig->prompts.shown, QStringList{kWritten});
        click(dlg, "CancelBtn");
        QCOMPARE(Settings.ScaleInMin[3], 1234); // what Apply stored stays
    }

    // ---- Characteristics -------------------------------------------------

    void characteristicLists_data()
    {
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("correction");
        QTest::addColumn<QString>("inputText");
        QTest::addColumn<QString>("correctionText");
        QTest::addColumn<int>("storedInput");
        QTest::addColumn<int>("storedCorrection");
        // Input codes 0..7 map to "Канал-1".."Канал-8", 8..23 to "Формула 1".."Формула 16", and
        // 255 to "Нет". Corrections map as for analog inputs. With no input, OK stores 255 for the
        // correction as well; an unmatched 24 is kept as stored.
        QTest::newRow("formula 1") << 8 << 0 << "Формула 1" << "Линия 1" << 8 << 0;
        QTest::newRow("formula 16") << 23 << 7 << "Формула 16" << "Линия 8" << 23 << 7;
        QTest::newRow("channel 8") << 7 << 255 << "Канал-8" << "Нет" << 7 << 255;
        QTest::newRow("no input drops the curve") << 255 << 3 << "Нет" << "Нет" << 255 << 255;
        QTest::newRow("input 24 has no item") << 24 << 2 << "" << "Линия 3" << 24 << 2;
    }
    void characteristicLists()
    {
        QFETCH(int, input);
        QFETCH(int, correction);
        Settings.CharacteristicInput[4] = input;
        Settings.CharacteristicCorrection[4] = correction;
        TFormCharacterModule dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 4);
        QTEST(shown(dlg, "ComboBox2"), "inputText");
        QTEST(shown(dlg, "ComboBox3"), "correctionText");
        // OK stores the shown items; a list with no item keeps its code.
        click(dlg, "OKBtn");
        QTEST(int(Settings.CharacteristicInput[4]), "storedInput");
        QTEST(int(Settings.CharacteristicCorrection[4]), "storedCorrection");
    }

    void characteristicOpeningAndLive()
    {
        // Value 150 is primed at index 34, which the tick for characteristic index 2 asks for; 150
        // hundredths shows as "1.50".
        QVERIFY(rig->sim.setLive(6, 34, 150));
        TFormCharacterModule dlg(*rig->ctx);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Модуль/Характеристики"));
        QCOMPARE(child<QComboBox>(dlg, "ComboBox1")->placeholderText(), QStringLiteral("Номер характеристики"));
        QCOMPARE(dlg.chosenCharacteristic(), -1);
        QCOMPARE(text(dlg, "Edit1"), QStringLiteral("0"));
        QVERIFY(dlg.pollCycle().running()); // from the opening on
        rig->sim.resetCounters();
        dlg.pollCycle().tickNow(); // nothing chosen: no request
        QVERIFY(rig->requests().isEmpty());
        // The timer is re-armed even after an empty tick.
        QVERIFY(dlg.pollCycle().TimerAnalog.isActive());
        choose(dlg, "ComboBox1", 2);
        dlg.pollCycle().tickNow();
        QCOMPARE(text(dlg, "Edit1"), dec("1.50"));
        QCOMPARE(rig->requests(), QStringList{"value 34"});
        grab(dlg, "charactermodule");
        // Closing stops the polling.
        dlg.reject();
        QVERIFY(!dlg.pollCycle().running());
    }

    void characteristicApply()
    {
        const SettingsRecord before = Settings;
        setOnlineMode(true);
        TFormCharacterModule dlg(*rig->ctx);
        dlg.show();
        rig->sim.resetCounters();
        click(dlg, "ApplyBtn"); // nothing chosen: stores nothing, still writes
        QCOMPARE(QByteArray((const char*)Settings.bytes(), kSettingsSize),
                 QByteArray((const char*)before.bytes(), kSettingsSize));
        // The write covers bytes 1505..1520, blocks 188..191, even with nothing chosen.
        QCOMPARE(rig->writes, (QList<QPair<int, int>>{{1505, 1520}}));
        QCOMPARE(rig->requests(), onlineWrite(188, 191));
        QCOMPARE(rig->prompts.shown, QStringList{kWritten});
    }

    // ---- Formulas --------------------------------------------------------

    void formulaOpeningState()
    {
        // Channels 1 and 3 are in use, channel 2 is not; formulas 2 and 10 are in use.
        Settings.ChannelUse[0] = Settings.ChannelUse[2] = 1;
        Settings.ChannelUse[1] = 0;
        for (int f = 0; f < 16; ++f)
            Settings.FormulaUse[f] = f == 1 || f == 9; // formula 10 cannot be an operand
        TFormFormula dlg(*rig->ctx);
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("Модуль/Формулы"));
        QCOMPARE(dlg.chosenFormula(), -1);
        QCOMPARE(child<QComboBox>(dlg, "ComboBox2")->currentIndex(), -1);
        QCOMPARE(child<QComboBox>(dlg, "ComboBox2")->placeholderText(), QStringLiteral("Выбрать"));
        QStringList left;
        for (int i = 0; i < child<QListWidget>(dlg, "ListBox1")->count(); ++i)
            left << child<QListWidget>(dlg, "ListBox1")->item(i)->text();
        // The operand list holds the used channels and the used formulas it offers, in order, with
        // "Константа" last; formula 10 is left out although in use.
        QCOMPARE(left, (QStringList{"Канал 1", "Канал 3", "Формула 2", "Константа"}));
        QCOMPARE(child<QListWidget>(dlg, "ListBox2")->count(), 0);
        QCOMPARE(text(dlg, "Edit1"), QStringLiteral("0"));
        QVERIFY(!dlg.pollCycle().running());
    }

    void formulaAddAndRemove()
    {
        Settings.ChannelUse[1] = Settings.ChannelUse[4] = 1;
        TFormFormula dlg(*rig->ctx);
        dlg.show();
        auto* left = child<QListWidget>(dlg, "ListBox1");
        auto* right = child<QListWidget>(dlg, "ListBox2");
        auto rightRows = [&] {
            QStringList r;
            for (int i = 0; i < right->count(); ++i)
                r << right->item(i)->text();
            return r;
        };
        // Choosing formula 7 starts polling.
        choose(dlg, "ComboBox1", 6);
        QVERIFY(dlg.pollCycle().running());
        choose(dlg, "ComboBox2", 1); // "Сложение"
        left->setCurrentRow(0);      // "Канал 2"
        // The first operand added is starred and stored as FormulaFirstOperand (channel index 1);
        // later ones are only set as flags.
        click(dlg, "Button1");
        QCOMPARE(rightRows(), QStringList{"*Канал 2"});
        left->setCurrentRow(1); // "Канал 5"
        click(dlg, "Button1");
        QCOMPARE(rightRows(), (QStringList{"*Канал 2", "Канал 5"}));
        // The operation is stored as operands are added, and the formula becomes in use.
        QCOMPARE(Settings.FormulaFirstOperand[6], 1);
        QCOMPARE(Settings.FormulaOperation[6], 1);
        QCOMPARE(Settings.FormulaUse[6], 1);
        right->setCurrentRow(0); // the starred operand: the formula goes
        click(dlg, "Button2");
        QVERIFY(rightRows().isEmpty());
        QCOMPARE(Settings.FormulaUse[6], 0);
        // Removing the first operand clears the formula's flags, channel 5 (index 4) included, but
        // keeps its operation code.
        QCOMPARE(Settings.FormulaOperands[6][4], 0);
        QCOMPARE(Settings.FormulaOperation[6], 1);
        grab(dlg, "formula");
    }

    // A formula row as first operand is flagged like a channel, and
    // "Удалить" on a formula without a first operand clears it whatever row
    // is chosen.
    void formulaFormulaOperandAndCleanUp()
    {
        Settings.FormulaUse[0] = 1;
        // Formula 1 is in use with first operand 255, that is none, and it is offered as an
        // operand of formula 5.
        Settings.FormulaFirstOperand[0] = 255;
        TFormFormula dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 4);
        auto* left = child<QListWidget>(dlg, "ListBox1");
        QCOMPARE(left->item(0)->text(), QStringLiteral("Формула 1"));
        left->setCurrentRow(0);
        click(dlg, "Button1");
        // A formula operand is coded 8 + its index, so "Формула 1" is 8, both as first operand and
        // as flag.
        QCOMPARE(Settings.FormulaFirstOperand[4], 8);
        QCOMPARE(Settings.FormulaOperands[4][8], 1);
        QCOMPARE(Settings.FormulaOperation[4], 0); // no operation chosen
        auto* right = child<QListWidget>(dlg, "ListBox2");
        QCOMPARE(right->count(), 1);
        QCOMPARE(right->item(0)->text(), QStringLiteral("*Формула 1"));

        // Formula 1 has operands but no first operand: any "Удалить" clears it.
        Settings.FormulaOperands[0][3] = 1;
        // The flag for channel 4 is set but that channel is unused, so only the constant row, 700
        // hundredths, shows.
        Settings.FormulaConstant[0] = 700;
        Settings.FormulaOperation[0] = 3;
        choose(dlg, "ComboBox1", 0);
        QCOMPARE(right->count(), 1); // only the constant row shows
        // No row chosen at all.
        right->setCurrentRow(-1);
        click(dlg, "Button2");
        QCOMPARE(Settings.FormulaUse[0], 0);
        QCOMPARE(Settings.FormulaOperands[0][3], 0);
        QCOMPARE(Settings.FormulaConstant[0], 0);
        // The operation code survives here too.
        QCOMPARE(Settings.FormulaOperation[0], 3);
        QCOMPARE(right->count(), 0);
    }

    void formulaConstant_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("row");
        // A typed constant is stored ×100, rounded half-even and held to 0..32760. So 1.234
        // becomes 123, 500 becomes 32760, 0.125 becomes 12 and 1.5 becomes 150. -3 becomes 0, with
        // no row shown. The row drops trailing zeros: "1.5", not "1.50".
        QTest::newRow("1.234") << dec("1.234") << 123 << dec("Константа = 1.23");
        QTest::newRow("500 is held to 327.6") << "500" << 32760 << dec("Константа = 327.6");
        QTest::newRow("-3 is held to 0") << "-3" << 0 << "";
        QTest::newRow("0.125 half-even") << dec("0.125") << 12 << dec("Константа = 0.12");
        QTest::newRow("1.5") << dec("1.5") << 150 << dec("Константа = 1.5");
    }
    void formulaConstant()
    {
        QFETCH(QString, typed);
        Settings.ChannelUse[0] = 1;
        TFormFormula dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 0);
        // A channel first operand is added before the constant, so the constant becomes the second
        // row.
        choose(dlg, "ComboBox2", 3);
        child<QListWidget>(dlg, "ListBox1")->setCurrentRow(0); // first operand "Канал 1"
        click(dlg, "Button1");
        // The prompter answers the next input box with the typed text.
        rig->prompts.input(typed);
        child<QListWidget>(dlg, "ListBox1")->setCurrentRow(1); // "Константа"
        click(dlg, "Button1");
        QCOMPARE(rig->prompts.shown, QStringList{"Input: Константа:"});
        QTEST(int(Settings.FormulaConstant[0]), "stored");
        auto* right = child<QListWidget>(dlg, "ListBox2");
        QFETCH(QString, row);
        // A constant held to 0 adds no row.
        QCOMPARE(right->count(), row.isEmpty() ? 1 : 2);
        if (!row.isEmpty())
            QCOMPARE(right->item(1)->text(), row);
    }

    // Cancelling the input box, or a text that is not a number, leaves the
    // formula as it was: constant, operation and flags.
    void formulaConstantRejected_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("cancelled") << true << "" << QStringList{"Input: Константа:"};
        QTest::newRow("not a number") << false << "abc"
                                      << QStringList{"Input: Константа:",
                                                     "Error: 'abc' is not a valid floating point value"};
        const QString grouped = "1" + QLocale().groupSeparator() + "500";
        QTest::newRow("grouped") << false << grouped
                                 << QStringList{"Input: Константа:",
                                                QStringLiteral("Error: '%1' is not a valid floating point value")
                                                    .arg(grouped)};
    }
    void formulaConstantRejected()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, typed);
        Settings.FormulaUse[2] = 1;
        Settings.FormulaOperation[2] = 2;
        Settings.FormulaFirstOperand[2] = 0;
        Settings.FormulaOperands[2][0] = 1;
        // Formula 3 is fully set, with constant 450, shown as "Константа = 4.5".
        Settings.FormulaConstant[2] = 450;
        const SettingsRecord before = Settings;
        TFormFormula dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 2);
        choose(dlg, "ComboBox2", 4); // changed on screen, not yet stored
        auto* left = child<QListWidget>(dlg, "ListBox1");
        left->setCurrentRow(left->count() - 1); // "Константа"
        // nullopt answers the box as a cancel.
        rig->prompts.input(cancel ? std::nullopt : std::optional<QString>(typed));
        click(dlg, "Button1");
        QTEST(rig->prompts.shown, "boxes");
        // The operation changed on screen is not stored either, because the constant step failed.
        QCOMPARE(QByteArray((const char*)Settings.bytes(), kSettingsSize),
                 QByteArray((const char*)before.bytes(), kSettingsSize));
        QCOMPARE(child<QListWidget>(dlg, "ListBox2")->item(1)->text(), dec("Константа = 4.5"));
    }

    void formulaOkAndApply()
    {
        TFormFormula dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 11);
        choose(dlg, "ComboBox2", 0); // "Выбрать": OK stores nothing
        click(dlg, "OKBtn");
        QCOMPARE(Settings.FormulaUse[11], 0);
        QCOMPARE(Settings.FormulaOperation[11], 0);
        setOnlineMode(true);
        dlg.show();
        choose(dlg, "ComboBox1", 11);
        choose(dlg, "ComboBox2", 4);
        rig->sim.resetCounters();
        // The on-line Apply stores operation 4, sets the formula in use and writes bytes
        // 956..1100, blocks 119..138.
        click(dlg, "ApplyBtn");
        QCOMPARE(Settings.FormulaUse[11], 1);
        QCOMPARE(Settings.FormulaOperation[11], 4);
        QCOMPARE(rig->writes, (QList<QPair<int, int>>{{956, 1100}}));
        QCOMPARE(rig->requests(), onlineWrite(119, 138));
        QCOMPARE(rig->prompts.shown, QStringList{kWritten});
    }

    void formulaLiveResult_data()
    {
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("shownText");
        // Formula results are tenths shown with two decimals, words above 32768 negative: 65526 is
        // -10, "-1.00"; 1234 is "123.40"; 32768 is "3276.80".
        QTest::newRow("65526") << 65526 << dec("-1.00");
        QTest::newRow("1234, one decimal") << 1234 << dec("123.40");
        QTest::newRow("32768") << 32768 << dec("3276.80");
    }
    void formulaLiveResult()
    {
        QFETCH(int, word);
        // Formula values are read at 8 + the formula index, so formula 16 (index 15) is "value
        // 23", as for the operand coding.
        QVERIFY(rig->sim.setLive(6, 8 + 15, quint16(word)));
        TFormFormula dlg(*rig->ctx);
        dlg.show();
        choose(dlg, "ComboBox1", 15);
        rig->sim.resetCounters();
        dlg.pollCycle().tickNow();
        QTEST(text(dlg, "Edit1"), "shownText");
        QCOMPARE(rig->requests(), QStringList{"value 23"});
        dlg.reject();
        dlg.show(); // the result keeps its text from one showing to the next
        QTEST(text(dlg, "Edit1"), "shownText");
        // No formula is chosen after the reshow, so nothing polls.
        QVERIFY(!dlg.pollCycle().running());
    }

    // ---- Minimised and restored ------------------------------------------

    // A restore after a minimise is no new showing: the chosen item, the
    // unsaved edits and the focus stay, and live readings go on while
    // minimised. Closing and opening again still starts from the opening
    // state, with the focus on the first control.
    void restoreIsNoNewShowing_data()
    {
        QTest::addColumn<QString>("dialog");
        // All eleven dialogs, with or without live readings.
        for (const char* d : {"TFormRelay", "TFormSwitsh", "TFormSwitchPoint", "TFormCurves", "TFormAnalogModule",
                              "TFormCharacterModule", "TFormFormula", "TFormDisplay", "TFormStrings", "TFormACP",
                              "TFormCAP"})
            QTest::newRow(d) << QString::fromLatin1(d);
    }
    void restoreIsNoNewShowing()
    {
        QFETCH(QString, dialog);
        Settings.ChannelUse[1] = 1;
        AppContext& c = *rig->ctx;
        std::unique_ptr<QDialog> dlg;
        if (dialog == "TFormRelay") dlg = std::make_unique<TFormRelay>(c);
        else if (dialog == "TFormSwitsh") dlg = std::make_unique<TFormSwitsh>(c);
        else if (dialog == "TFormSwitchPoint") dlg = std::make_unique<TFormSwitchPoint>(c);
        else if (dialog == "TFormCurves") dlg = std::make_unique<TFormCurves>(c);
        else if (dialog == "TFormAnalogModule") dlg = std::make_unique<TFormAnalogModule>(c);
        else if (dialog == "TFormCharacterModule") dlg = std::make_unique<TFormCharacterModule>(c);
        else if (dialog == "TFormFormula") dlg = std::make_unique<TFormFormula>(c);
        else if (dialog == "TFormDisplay") dlg = std::make_unique<TFormDisplay>(c);
        else if (dialog == "TFormStrings") dlg = std::make_unique<TFormStrings>(c);
        else if (dialog == "TFormACP") dlg = std::make_unique<TFormACP>(c);
        else dlg = std::make_unique<TFormCAP>(c);
        // Null for dialogs without live readings, whose timer checks are skipped.
        auto* live = dynamic_cast<LiveDialog*>(dlg.get());
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        // the chosen item, or for the texts an edit
        auto* list = dlg->findChild<QComboBox*>("ComboBox1");
        auto* edit = dialog == "TFormStrings" ? child<QLineEdit>(*dlg, "Edit1") : nullptr;
        // The state is the text of the texts dialog's edit, or ComboBox1's chosen index for the
        // others.
        const auto state = [&] { return edit ? edit->text() : QString::number(list->currentIndex()); };
        if (edit)
            edit->setText("ABC");
        else
            list->setCurrentIndex(list->currentIndex() == 1 ? 0 : 1);
        const QString chosen = state();
        const bool polling = live && live->pollCycle().TimerAnalog.isActive();
        // The six dialogs named here have no polling; the other five must be polling once an item
        // is chosen.
        if (dialog != "TFormCurves" && dialog != "TFormStrings" && dialog != "TFormDisplay" &&
            dialog != "TFormRelay" && dialog != "TFormSwitsh" && dialog != "TFormSwitchPoint")
            QVERIFY(polling);

        // the first control has the focus on opening
        QWidget* first = edit ? static_cast<QWidget*>(edit) : list;
        QCOMPARE(dlg->focusWidget(), first);
        QPushButton* apply = nullptr;
        for (auto* b : dlg->findChildren<QPushButton*>())
            if (b->text().startsWith(QStringLiteral("Применить")))
                apply = b;
        QVERIFY(apply);
        // Focus moves to the Apply button, which a restore must keep.
        apply->setFocus();

        dlg->setWindowState(Qt::WindowMinimized);
        QVERIFY(dlg->isMinimized());
        // Minimising leaves the timer as it was.
        if (live)
            QCOMPARE(live->pollCycle().TimerAnalog.isActive(), polling);
        dlg->setWindowState(Qt::WindowNoState);
        QVERIFY(dlg->isVisible());
        QCOMPARE(state(), chosen);
        QCOMPARE(dlg->focusWidget(), apply);
        if (live)
            QCOMPARE(live->pollCycle().TimerAnalog.isActive(), polling);

        // Hiding counts as a close, so the timer stops.
        dlg->hide();
        if (live)
            QVERIFY(!live->pollCycle().TimerAnalog.isActive());
        dlg->show();
        // Showing again resets the choice or the text.
        QVERIFY(state() != chosen);
        QCOMPARE(dlg->focusWidget(), first); // not the button pressed last
        rig->prompts.clear();
    }
};

// runInTwoLocales runs the class under each locale; expected texts built with dec() or QLocale()
// follow the locale in force, so they match in either run.
int main(int argc, char** argv) { return runInTwoLocales<TestEditorsLive>(argc, argv); }

#include "tst_editors_live.moc"
