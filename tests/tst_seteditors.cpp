// The digital inputs dialog and its three owners (relays, switches, switch
// points), the display editor, and the Apply of every editor.

#include "editorfixture.h"

#include "core/defaults.h"
#include "core/rules.h"
#include "core/state.h"
#include "editors/curves.h"
#include "editors/digitalset.h"
#include "editors/display.h"
#include "editors/relay.h"
#include "editors/strings.h"
#include "editors/switchpoint.h"
#include "editors/switsh.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <cstring>
#include <memory>

using namespace vkm;

namespace {

// One owner of a digital input set, driven the same way for all three.
struct Owner {
    // The Owner holds the dialog, which is destroyed when the Owner goes.
    std::unique_ptr<QDialog> dialog;
    int32_t* mask;  // the chosen item's 16 selection entries
    int32_t* state; // and state entries
};

// Shows the editor for kind and picks its item 3, which loads that item's entries into the digital
// inputs dialog; any kind other than relay or switch gives the switch point editor.
Owner makeOwner(const QString& kind, AppContext& ctx)
{
    Owner o;
    if (kind == "relay") {
        o.dialog = std::make_unique<TFormRelay>(ctx);
        o.mask = Settings.RelayInputMask[2];
        o.state = Settings.RelayInputState[2];
    } else if (kind == "switch") {
        o.dialog = std::make_unique<TFormSwitsh>(ctx);
        o.mask = Settings.SwitchInputMask[2];
        o.state = Settings.SwitchInputState[2];
    } else {
        o.dialog = std::make_unique<TFormSwitchPoint>(ctx);
        o.mask = Settings.PointInputMask[2];
        o.state = Settings.PointInputState[2];
        Settings.PointRelay[2] = 0; // "K-1", so that "Цифровые входы" is enabled
    }
    // The dialog is shown first, and the item is then chosen as a user would.
    o.dialog->show();
    // Item 3 of every owner: "K-3" (after "Нет"), "Switch-3", "Точка-3".
    child<QComboBox>(o.dialog.get(), "ComboBox1")->setCurrentIndex(kind == "relay" ? 3 : 2);
    return o;
}

// Copies the whole settings block; tests compare copies taken before and after a step to prove the
// step stored nothing.
QByteArray settingsBytes() { return QByteArray(reinterpret_cast<const char*>(Settings.bytes()), kSettingsSize); }

} // namespace

// f keeps one context, prompt log and write log for all tests, cleared in init; the digital inputs
// dialog is made new for each test and reached through TFormDigitalSet::current().
class TestSetEditors : public QObject {
    Q_OBJECT

    EditorFixture f;
    std::unique_ptr<TFormDigitalSet> digital;

private slots:
    void init()
    {
        ResetDefaults(Settings);
        setOnlineMode(false);
        f.prompts.clear();
        f.writes.clear();
        // A write result of 0 lets on-line writes succeed until a test sets another value.
        f.writeResult = 0;
        digital = std::make_unique<TFormDigitalSet>(f.ctx);
    }
    void cleanup()
    {
        VKM_VERIFY_NO_UNEXPECTED_BOX(f.prompts);
        digital.reset();
    }

    void digitalSetReadsOnlyExactOnes()
    {
        QCOMPARE(TFormDigitalSet::current(), digital.get());
        // Only a stored 1 counts as set: 2 and -1 leave their boxes clear, and a state of 255 does
        // the same.
        digital->buffer.mask = {1, 2, 0, -1, 1};
        digital->buffer.state = {0, 1, 255};
        digital->LoadDigital();
        QVERIFY(digital->inputBox(0)->isChecked());
        QVERIFY(!digital->inputBox(1)->isChecked()); // 2 is not "set"
        QVERIFY(!digital->inputBox(3)->isChecked());
        QVERIFY(digital->stateBox(1)->isChecked());
        QVERIFY(!digital->stateBox(2)->isChecked());
        // Saving writes 0 or 1 back for each entry, so 2 and -1 become 0 while a 1 stays 1.
        digital->SaveDigital();
        QCOMPARE(digital->buffer.mask[1], 0);
        QCOMPARE(digital->buffer.mask[3], 0);
        QCOMPARE(digital->buffer.mask[4], 1);
        QCOMPARE(digital->buffer.state[2], 0);
        // The boxes are captioned by their number.
        QCOMPARE(child<QCheckBox>(digital.get(), "Input16")->text(), QString("16"));
    }

    void ownersProtocol_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("relay") << "relay";
        QTest::newRow("switch") << "switch";
        QTest::newRow("switch point") << "point";
    }
    // Cancel in the digital inputs dialog keeps the buffer; the ticks stay in
    // the boxes, and a later OK takes them; only the owner's store reaches
    // the settings.
    void ownersProtocol()
    {
        QFETCH(QString, kind);
        // mask points into Settings, so it stays valid after the probe dialog is gone.
        int32_t* mask = nullptr;
        {
            // Stored before the owner loads the item.
            Owner probe = makeOwner(kind, f.ctx);
            mask = probe.mask;
            // Input 5 is stored as selected with state 2, which is not 1, so its state box shows
            // clear.
            probe.mask[4] = 1;
            probe.state[4] = 2;
        }
        Owner o = makeOwner(kind, f.ctx);
        // With item 3 chosen, the inputs button is on and the digital dialog holds item 3's
        // entries.
        QVERIFY(child<QPushButton>(o.dialog.get(), "Button4")->isEnabled());
        QVERIFY(digital->inputBox(4)->isChecked());
        QVERIFY(!digital->stateBox(4)->isChecked());

        // The lambda runs on the next modal dialog, here the digital inputs dialog that Button4
        // opens.
        onNextModal([](QWidget* w) {
            child<QCheckBox>(w, "Input1")->setChecked(true);
            child<QCheckBox>(w, "Input5")->setChecked(false);
            child<QPushButton>(w, "CancelBtn")->click();
        });
        child<QPushButton>(o.dialog.get(), "Button4")->click();
        // After Cancel, the buffer still holds 0 for input 1, but the box keeps the tick made in
        // the dialog.
        QCOMPARE(digital->buffer.mask[0], 0);
        QVERIFY(digital->inputBox(0)->isChecked()); // the tick survives the Cancel

        child<QPushButton>(o.dialog.get(), "Button3")->click(); // Apply stores the buffer
        QCOMPARE(mask[0], 0);
        QCOMPARE(mask[4], 1);
        QCOMPARE(o.state[4], 2); // carried as loaded: the buffer was not taken from the boxes

        // This time OK takes the boxes into the buffer: input 1 ticked, input 5 clear, state 5
        // clear.
        onNextModal([](QWidget* w) { child<QPushButton>(w, "OKBtn")->click(); });
        child<QPushButton>(o.dialog.get(), "Button4")->click();
        QCOMPARE(mask[0], 0); // nothing stored before the owner stores
        // The owner's OK stores the buffer: input 1 becomes 1 from the tick made before the
        // Cancel, input 5 becomes 0, and state 2 is saved as 0 because its box was clear.
        child<QPushButton>(o.dialog.get(), "Button1")->click();
        QCOMPARE(mask[0], 1);
        QCOMPARE(mask[4], 0);
        QCOMPARE(o.state[4], 0);
        // OK closes the owner, and off-line nothing is written.
        QVERIFY(!o.dialog->isVisible());
        QVERIFY(f.writes.isEmpty());
    }

    void ownerWithoutDigitalDialogMakesItsOwn()
    {
        // With no digital dialog alive, choosing a relay makes one.
        digital.reset();
        QVERIFY(!TFormDigitalSet::current());
        Settings.RelayInputMask[0][7] = 1;
        TFormRelay relay(f.ctx);
        relay.show();
        // Index 1 is K-1, relay 0, whose entry at index 7 was set.
        child<QComboBox>(&relay, "ComboBox1")->setCurrentIndex(1);
        QVERIFY(TFormDigitalSet::current());
        QVERIFY(TFormDigitalSet::current()->inputBox(7)->isChecked());
    }

    void relayChoosesSlots()
    {
        Settings.RelayUse[0] = 1;
        Settings.RelayUse[15] = 2; // not exactly 1: not used
        Settings.RelayUse[2] = 1;
        TFormRelay relay(f.ctx);
        relay.show();
        auto* list = child<QComboBox>(&relay, "ComboBox1");
        auto* use = child<QCheckBox>(&relay, "CheckBox1");
        auto* inputs = child<QPushButton>(&relay, "Button4");
        // At first no item is chosen: the list shows its placeholder and the inputs button is off.
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(list->placeholderText(), QString("Выбрать"));
        QVERIFY(!inputs->isEnabled());
        // Нет is item 0, so K-n sits at index n and names relay n - 1; index 16 gives relay 15.
        QCOMPARE(list->itemText(1), QString("K-1"));
        list->setCurrentIndex(1);
        QCOMPARE(relay.chosenRelay(), 0);
        QVERIFY(use->isChecked());
        list->setCurrentIndex(16);
        QCOMPARE(relay.chosenRelay(), 15);
        QVERIFY(!use->isChecked());

        // "Нет" after "K-3": the button goes off, the box stays, OK stores nothing.
        list->setCurrentIndex(3);
        QVERIFY(use->isChecked());
        // The uncheck made on K-3 is dropped when the list moves to Нет, and Нет has nothing to
        // store, so every settings byte stays the same and RelayUse[2] is still 1.
        use->setChecked(false);
        list->setCurrentIndex(0);
        QVERIFY(!inputs->isEnabled());
        QVERIFY(!use->isChecked());
        const QByteArray before = settingsBytes();
        child<QPushButton>(&relay, "Button1")->click();
        QCOMPARE(settingsBytes(), before);
        QCOMPARE(Settings.RelayUse[2], 1);

        // Showing again starts from the opening state.
        relay.show();
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(relay.chosenRelay(), -1);
        QVERIFY(!use->isChecked());
    }

    void switchLists_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("savedBack");
        // Items are Нет followed by the values 0 to 39, so a value v shows at index v + 1; 40 and
        // -1 have no item, show empty and save back as 255.
        QTest::newRow("none") << 255 << "Нет" << 255;
        QTest::newRow("channel 1") << 0 << "Канал-1" << 0;
        QTest::newRow("formula 1") << 8 << "Формула 1" << 8;
        QTest::newRow("switch 1") << 24 << "Переключение 1" << 24;
        QTest::newRow("characteristic 8") << 39 << "Характеристика 8" << 39;
        QTest::newRow("no such item") << 40 << "" << 255;
        QTest::newRow("negative") << -1 << "" << 255;
    }
    void switchLists()
    {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QFETCH(int, savedBack);
        Settings.SwitchParam1[4] = stored;
        Settings.SwitchParam2[4] = 255;
        Settings.SwitchUse[4] = 1;
        TFormSwitsh sw(f.ctx);
        sw.show();
        auto* list = child<QComboBox>(&sw, "ComboBox1");
        auto* p1 = child<QComboBox>(&sw, "ComboBox2");
        auto* p2 = child<QComboBox>(&sw, "ComboBox3");
        // 41 items: Нет plus forty values.
        QCOMPARE(p1->count(), 41);
        QCOMPARE(p1->currentIndex(), -1);
        list->setCurrentIndex(4);
        QCOMPARE(list->currentText(), QString("Switch-5"));
        QCOMPARE(p1->currentText(), shown);
        QVERIFY(child<QCheckBox>(&sw, "CheckBox1")->isChecked());
        // Index 12 stores 12 - 1 = 11 for the second parameter.
        p2->setCurrentIndex(12); // "Формула 4"
        child<QPushButton>(&sw, "Button1")->click();
        QCOMPARE(Settings.SwitchParam1[4], savedBack);
        QCOMPARE(Settings.SwitchParam2[4], 11);
    }

    void switchNoneStores255()
    {
        // A stored 30 is replaced by 255 once Нет, index 0, is picked.
        Settings.SwitchParam2[0] = 30;
        TFormSwitsh sw(f.ctx);
        sw.show();
        child<QComboBox>(&sw, "ComboBox1")->setCurrentIndex(0);
        child<QComboBox>(&sw, "ComboBox3")->setCurrentIndex(0);
        child<QCheckBox>(&sw, "CheckBox1")->setChecked(true);
        child<QPushButton>(&sw, "Button3")->click();
        QCOMPARE(Settings.SwitchParam2[0], 255);
        QCOMPARE(Settings.SwitchUse[0], 1);
        // Apply stores both values and leaves the dialog open.
        QVERIFY(sw.isVisible()); // Apply stays open
    }

    void pointDecimals_data()
    {
        QTest::addColumn<QString>("typed"); // with '.' for the locale's separator
        QTest::addColumn<int>("stored");
        // Values are stored in tenths, rounding half to even: 12.34 gives 123.4, stored as 123;
        // 0.25 gives 2.5, stored as 2; 0.35 gives 3.5, stored as 4; 7 gives 70.
        QTest::newRow("12.34") << "12.34" << 123;
        QTest::newRow("0.25 half to even") << "0.25" << 2;
        QTest::newRow("0.35 half to even") << "0.35" << 4;
        QTest::newRow("whole") << "7" << 70;
    }
    void pointDecimals()
    {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        // The rows use '.', swapped here for the running locale's separator so the same rows work
        // under both locales.
        typed.replace('.', QLocale().decimalPoint());
        Settings.PointLevel[5] = 125;
        Settings.PointHysteresis[5] = -7;
        TFormSwitchPoint sp(f.ctx);
        sp.show();
        child<QComboBox>(&sp, "ComboBox1")->setCurrentIndex(5);
        // The stored 125 is shown as 12.5 with two decimals, and -7 as -0.7.
        QCOMPARE(child<QLineEdit>(&sp, "Edit1")->text(), formatFixed2(12.5));
        QCOMPARE(child<QLineEdit>(&sp, "Edit1")->text().size(), 5); // two decimals
        QCOMPARE(child<QLineEdit>(&sp, "Edit2")->text(), formatFixed2(-0.7));
        child<QLineEdit>(&sp, "Edit1")->setText(typed);
        child<QLineEdit>(&sp, "Edit2")->setText(typed);
        // The on delay is stored in milliseconds, as typed.
        child<QLineEdit>(&sp, "Edit3")->setText("1500");
        child<QPushButton>(&sp, "Button1")->click();
        QCOMPARE(Settings.PointLevel[5], stored);
        QCOMPARE(Settings.PointHysteresis[5], stored);
        QCOMPARE(Settings.PointOnDelayMs[5], 1500);
    }

    void pointLevelSource_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<bool>("constant");
        QTest::addColumn<QString>("variableItem");
        // 255 means a constant level; any other value selects Переменная, and ComboBox4 shows -1
        // as Нет, 0 as Канал-1 and 32 to 39 as the characteristics.
        QTest::newRow("constant") << 255 << true << "Нет";
        QTest::newRow("variable none") << -1 << false << "Нет";
        QTest::newRow("variable channel 1") << 0 << false << "Канал-1";
        QTest::newRow("variable characteristic 1") << 32 << false << "Характеристика 1";
        QTest::newRow("variable characteristic 8") << 39 << false << "Характеристика 8";
        QTest::newRow("variable without item") << 100 << false << "";
    }
    // Loaded and stored back unchanged: -1 is "Переменная" with "Нет", 32 the
    // first characteristic; a value with no item is kept.
    void pointLevelSource()
    {
        QFETCH(int, stored);
        QFETCH(bool, constant);
        QFETCH(QString, variableItem);
        Settings.PointLevelSource[1] = stored;
        TFormSwitchPoint sp(f.ctx);
        sp.show();
        child<QComboBox>(&sp, "ComboBox1")->setCurrentIndex(1);
        QCOMPARE(child<QRadioButton>(&sp, "RadioButton1")->isChecked(), constant);
        QCOMPARE(child<QRadioButton>(&sp, "RadioButton2")->isChecked(), !constant);
        QCOMPARE(child<QComboBox>(&sp, "ComboBox4")->currentText(), variableItem);
        QCOMPARE(child<QLineEdit>(&sp, "Edit1")->isEnabled(), constant);
        QCOMPARE(child<QComboBox>(&sp, "ComboBox4")->isEnabled(), !constant);
        // The setting is overwritten after loading so that Apply must store what was loaded: the
        // loaded value comes back, while 100, which has no item, leaves the 77 in place.
        Settings.PointLevelSource[1] = 77;
        child<QPushButton>(&sp, "Button3")->click();
        QCOMPARE(Settings.PointLevelSource[1], stored == 100 ? 77 : stored);
    }

    void pointLists()
    {
        // Switches start at 24, so 31 is Переключение 8; condition 2 is Минимум and relay 1 is
        // K-2.
        Settings.PointParam[0] = 31;
        Settings.PointCondition[0] = 2;
        Settings.PointRelay[0] = 1;
        Settings.PointParam[1] = 32; // a characteristic: not offered
        Settings.PointCondition[1] = 7;
        TFormSwitchPoint sp(f.ctx);
        sp.show();
        auto* list = child<QComboBox>(&sp, "ComboBox1");
        auto* cond = child<QComboBox>(&sp, "ComboBox2");
        auto* param = child<QComboBox>(&sp, "ComboBox3");
        auto* relay = child<QComboBox>(&sp, "ComboBox5");
        auto* inputs = child<QPushButton>(&sp, "Button4");
        QCOMPARE(list->placeholderText(), QString("Номер канала"));
        // The parameter list holds Нет plus the values 0 to 31, 33 items; the level source list
        // goes on to 39.
        QCOMPARE(param->count(), 33);
        QCOMPARE(child<QComboBox>(&sp, "ComboBox4")->count(), 41);
        list->setCurrentIndex(0);
        QCOMPARE(param->currentText(), QString("Переключение 8"));
        QCOMPARE(cond->currentText(), QString("Минимум"));
        QCOMPARE(relay->currentText(), QString("K-2"));
        QVERIFY(inputs->isEnabled());
        // Choosing Нет as the relay turns the inputs button off and makes Apply store 255.
        relay->setCurrentIndex(0);
        QVERIFY(!inputs->isEnabled());
        child<QRadioButton>(&sp, "RadioButton2")->setChecked(true);
        QVERIFY(!child<QLineEdit>(&sp, "Edit1")->isEnabled());
        // Index 33 stores level source 32, the first characteristic.
        child<QComboBox>(&sp, "ComboBox4")->setCurrentIndex(33);
        child<QPushButton>(&sp, "Button3")->click();
        QCOMPARE(Settings.PointRelay[0], 255);
        QCOMPARE(Settings.PointLevelSource[0], 32);
        // The condition is kept as loaded.
        QCOMPARE(Settings.PointCondition[0], 2);

        list->setCurrentIndex(1);
        // Item 1's parameter 32 and condition 7 have no entries, so both lists start unchosen.
        QCOMPARE(param->currentIndex(), -1);
        QCOMPARE(cond->currentIndex(), -1);
        child<QPushButton>(&sp, "Button3")->click();
        QCOMPARE(Settings.PointParam[1], 255); // no item stores 255
        QCOMPARE(Settings.PointCondition[1], 7); // no condition item: kept

        // Reopened: the opening state, whatever was shown before.
        sp.hide();
        sp.show();
        QCOMPARE(list->currentIndex(), -1);
        QCOMPARE(cond->currentIndex(), -1);
        QCOMPARE(relay->currentIndex(), -1);
        QVERIFY(child<QRadioButton>(&sp, "RadioButton1")->isChecked());
        QCOMPARE(child<QLineEdit>(&sp, "Edit1")->text(), formatFixed2(0));
        // Edit4, the off delay, resets to 0.
        QCOMPARE(child<QLineEdit>(&sp, "Edit4")->text(), QString("0"));
        QVERIFY(!inputs->isEnabled());
    }

    // A field that is not a number, or a number the controller's word cannot
    // hold: the error box, the point unchanged, and OK or Apply keeps the
    // dialog open with the edits. Values held already pass untouched.
    void pointRefusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("box");
        // Grouped numbers are built from the locale's own separators, so both locales refuse them.
        const QString group = QLocale().groupSeparator();
        const QString pt = QLocale().decimalPoint();
        QTest::newRow("hysteresis 1x") << "Edit2" << "1x" << "'1x' is not a valid floating point value";
        QTest::newRow("delay abc") << "Edit4" << "abc" << "'abc' is not a valid integer value";
        QTest::newRow("hysteresis grouped") << "Edit2" << "1" + group + "500"
                                            << "'1" + group + "500' is not a valid floating point value";
        QTest::newRow("delay grouped") << "Edit3" << "1" + group + "000" << "'1" + group + "000' is not a valid integer value";
        // The delays hold 0..65535, and the level holds 0..6553.5, a word of tenths.
        QTest::newRow("delay 70000") << "Edit3" << "70000" << "Значение 70000 вне диапазона 0..65535";
        QTest::newRow("off delay -1") << "Edit4" << "-1" << "Значение -1 вне диапазона 0..65535";
        QTest::newRow("level 6553.6") << "Edit1" << "6553" + pt + "6" << "Значение 6553" + pt + "6 вне диапазона 0..6553" + pt + "5";
        QTest::newRow("level -0.25") << "Edit1" << "-0" + pt + "25" << "Значение -0" + pt + "25 вне диапазона 0..6553" + pt + "5";
        // 6553.5 is the highest value that fits, so it passes with no box and OK closes the
        // dialog.
        QTest::newRow("hysteresis 6553.5") << "Edit2" << "6553" + pt + "5" << "";
    }
    void pointRefusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, box);
        Settings.PointLevel[3] = 50;
        Settings.PointOnDelayMs[3] = 80000; // from a file: kept while not typed over
        Settings.PointHysteresis[3] = -7;
        TFormSwitchPoint sp(f.ctx);
        sp.show();
        child<QComboBox>(&sp, "ComboBox1")->setCurrentIndex(3);
        // A first Apply with nothing typed shows no box, even though the stored on delay is out of
        // range.
        child<QPushButton>(&sp, "Button3")->click();
        QVERIFY(f.prompts.shown.isEmpty());
        // Edit1 is changed as well, so a refused store must drop that change too.
        child<QLineEdit>(&sp, "Edit1")->setText("20");
        child<QLineEdit>(&sp, field)->setText(typed);
        // The snapshot is taken after the first Apply, so only the refused steps are compared.
        const QByteArray before = settingsBytes();
        child<QPushButton>(&sp, "Button3")->click();
        child<QPushButton>(&sp, "Button1")->click();
        if (box.isEmpty()) {
            QVERIFY(f.prompts.shown.isEmpty());
            QVERIFY(!sp.isVisible());
            return;
        }
        // Apply and OK each raise one box; the dialog stays open and nothing is stored.
        QCOMPARE(f.prompts.shown, QStringList({"Error: " + box, "Error: " + box}));
        QVERIFY(sp.isVisible());
        QCOMPARE(settingsBytes(), before);
    }

    void displayLists_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("savedBack");
        QTest::newRow("none") << 255 << "Нет" << 255;
        QTest::newRow("channel 1") << 0 << "Канал-1" << 0;
        QTest::newRow("switch 1") << 24 << "Переключение 1" << 24;
        QTest::newRow("characteristic 8") << 39 << "Характеристика 8" << 39;
        // 41 has no item, so it shows empty and saves back as 255.
        QTest::newRow("no item") << 41 << "" << 255;
    }
    void displayLists()
    {
        QFETCH(int, stored);
        QFETCH(QString, shown);
        QFETCH(int, savedBack);
        // Load and limit get the same value; outreach source 3 shows as Канал-4 and must come back
        // unchanged.
        Settings.DisplayLoadSource = stored;
        Settings.DisplayOutreachSource = 3;
        Settings.DisplayLimitSource = stored;
        TFormDisplay d(f.ctx);
        d.show();
        QCOMPARE(d.windowTitle(), QString("Модуль/Дисплей"));
        QCOMPARE(child<QComboBox>(&d, "ComboBox1")->currentText(), shown);
        QCOMPARE(child<QComboBox>(&d, "ComboBox2")->currentText(), QString("Канал-4"));
        QCOMPARE(child<QComboBox>(&d, "ComboBox3")->currentText(), shown);
        // Index 9 stores 8 as the limit source.
        child<QComboBox>(&d, "ComboBox3")->setCurrentIndex(9); // "Формула 1"
        child<QPushButton>(&d, "Button1")->click();
        QCOMPARE(Settings.DisplayLoadSource, savedBack);
        QCOMPARE(Settings.DisplayOutreachSource, 3);
        QCOMPARE(Settings.DisplayLimitSource, 8);
    }

    // Lists are loaded afresh at every opening; Cancel stores nothing.
    void displayReloadsAndCancel()
    {
        TFormDisplay d(f.ctx);
        d.show();
        child<QComboBox>(&d, "ComboBox1")->setCurrentIndex(5);
        // Cancel closes the dialog and stores nothing, leaving the default 255.
        child<QPushButton>(&d, "Button2")->click();
        QVERIFY(!d.isVisible());
        QCOMPARE(Settings.DisplayLoadSource, 255);
        // The setting is changed while the dialog is closed, and the next showing reads 16 as
        // Формула 9, just as 8 is Формула 1.
        Settings.DisplayLoadSource = 16;
        d.show();
        QCOMPARE(child<QComboBox>(&d, "ComboBox1")->currentText(), QString("Формула 9"));
    }

    void apply_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        // Each editor writes one byte range, from and to, to the controller.
        QTest::newRow("relays") << "relay" << 1408 << 1508;
        QTest::newRow("switches") << "switch" << 1352 << 1408;
        QTest::newRow("switch points") << "point" << 1102 << 1537;
        QTest::newRow("display") << "display" << 1100 << 1505;
        QTest::newRow("identification") << "strings" << 1538 << 1898;
        QTest::newRow("curves") << "curves" << 156 << 956;
    }
    // Off-line Apply writes nothing; on-line it writes the editor's range even
    // with no item chosen, and reports the result; the caption follows the
    // mode at every opening.
    void apply()
    {
        QFETCH(QString, editor);
        QFETCH(int, from);
        QFETCH(int, to);
        // Any editor name not listed builds the curves editor.
        std::unique_ptr<QDialog> d;
        if (editor == "relay")
            d = std::make_unique<TFormRelay>(f.ctx);
        else if (editor == "switch")
            d = std::make_unique<TFormSwitsh>(f.ctx);
        else if (editor == "point")
            d = std::make_unique<TFormSwitchPoint>(f.ctx);
        else if (editor == "display")
            d = std::make_unique<TFormDisplay>(f.ctx);
        else if (editor == "strings")
            d = std::make_unique<TFormStrings>(f.ctx);
        else
            d = std::make_unique<TFormCurves>(f.ctx);
        // Button3 is Apply in every editor tested here.
        auto* applyButton = child<QPushButton>(d.get(), "Button3");

        d->show();
        QCOMPARE(applyButton->text(), QString("Применить"));
        const QByteArray before = settingsBytes();
        applyButton->click();
        QVERIFY(f.writes.isEmpty());
        QVERIFY(f.prompts.shown.isEmpty());
        if (editor != "display" && editor != "strings") // these store all they show
            QCOMPARE(settingsBytes(), before);
        // Hidden and shown again so that the caption picks up the new mode.
        d->hide();

        setOnlineMode(true);
        d->show();
        QCOMPARE(applyButton->text(), QString("Применить On-Line"));
        applyButton->click();
        QCOMPARE(f.writes, (QList<QPair<int, int>>{{from, to}}));
        QCOMPARE(f.prompts.shown, QStringList{"Information: Данные записаны в контроллер!"});
        // A nonzero write result makes the next write fail; the error box reports it and the
        // editor stays open.
        f.writeResult = 1;
        applyButton->click();
        QCOMPARE(f.writes.size(), 2);
        QCOMPARE(f.prompts.last(), QString("Error: Ошибка записи данных!"));
        QVERIFY(d->isVisible());
        if (editor != "display" && editor != "strings")
            QCOMPARE(settingsBytes(), before);

        d->hide();
        setOnlineMode(false);
        d->show();
        QCOMPARE(applyButton->text(), QString("Применить"));
    }
};

// pointDecimals and pointRefusals build their text from QLocale, so their rows fit whichever
// locale the class runs under.
int main(int argc, char** argv) { return runInTwoLocales<TestSetEditors>(argc, argv); }

#include "tst_seteditors.moc"
