// The service terminal against vkm-sim: the address and value texts, the
// word read and the byte written on the line, TerminalBusy, the math
// buttons, the panel frame and its cycle (the address it puts back, a second
// "Start", a hidden terminal), section "Dtrans" and the log pane. Run under
// a point locale and under a comma locale.

#include "link/panel.h"
#include "ui/numberfield.h"
#include "service/datetrans.h"
#include "service/terminaltext.h"

#include "link/inifile.h"
#include "servicerig.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <stdexcept>

using namespace vkm;

// Tests the service terminal dialog TDateTrans against the simulator that ServiceRig starts. Each
// test gets a fresh rig and dialog from init, and cleanup checks for unexpected message boxes,
// then destroys the dialog before the rig. Tests click buttons by object name, then compare what
// reached the simulator (its request log, memory, math state and last panel frame) with the
// dialog's fields, the link's log lines and the ini section "Dtrans". panelRequests picks the
// panel's frames out of the request log, and openWithAddress seeds the link address through
// "Dtrans" so that showing the dialog loads it into the protocol.
class TstTerminal : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceRig> rig;
    // Built on the rig's context and link, so it must go before rig; cleanup resets it first for
    // that reason.
    std::unique_ptr<TDateTrans> dlg;

    QLineEdit* edit(const char* name) { return child<QLineEdit>(*dlg, name); }
    QList<WireRequest> panelRequests()
    {
        // Keeps only requests whose frame starts with byte 8, the panel command, in the order the
        // simulator logged them; empty frames are skipped so that frame[0] is never read out of
        // range.
        QList<WireRequest> out;
        for (const QString& line : rig->sim.requestLog())
            if (const WireRequest r = wireRequest(line); !r.frame.isEmpty() && r.frame[0] == 8)
                out << r;
        return out;
    }
    // Starts the terminal with "Adr:" as section "Dtrans" holds it.
    void openWithAddress(int address)
    {
        // The address goes through section "Dtrans" rather than into the protocol directly:
        // saveDtrans writes it, and show reads it back, which the QCOMPARE confirms.
        rig->link->dtrans.linkAddress = address;
        rig->link->saveDtrans();
        dlg->show();
        QCOMPARE(int(rig->protocol().LinkAddress), address);
    }

private slots:
    void init()
    {
        // rig->why carries the reason start failed; the dialog is built only once the simulator is
        // running.
        rig = std::make_unique<ServiceRig>();
        QVERIFY2(rig->start(), qPrintable(rig->why));
        dlg = std::make_unique<TDateTrans>(*rig->ctx, *rig->link);
    }
    void cleanup()
    {
        // Checked before teardown, while the rig's prompt record still exists.
        VKM_VERIFY_NO_UNEXPECTED_BOX(rig->prompts);
        dlg.reset();
        rig.reset();
    }

    // ---- Text rules ------------------------------------------------------

    void addressAndValueTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isValue");
        // Address texts are hex after "$" and decimal without it; value texts are always hex, so
        // "0301" is 0x301 = 769 and "1FF" is 511.
        QTest::addColumn<qlonglong>("number"); // -1: refused
        // 0x1008 = 4104.
        QTest::newRow("$1008") << "$1008" << false << 4104LL;
        QTest::newRow("1008 decimal") << "1008" << false << 1008LL;
        // Dropping the x leaves "01008", read as decimal 1008, not 0x1008.
        QTest::newRow("0x1008 loses the x") << "0x1008" << false << 1008LL;
        // Blanks and the letter h go, leaving "$1008" = 4104.
        QTest::newRow("blanks and letters dropped") << " $10 08h" << false << 4104LL;
        QTest::newRow("address empty") << "" << false << -1LL;
        QTest::newRow("address $ alone") << "$" << false << -1LL;
        QTest::newRow("address 2 dollars") << "$1$2" << false << -1LL;
        // 0x100000000 is 2^32, one past what a uint32_t can hold.
        QTest::newRow("address past 32 bits") << "$100000000" << false << -1LL;
        QTest::newRow("value 0301") << "0301" << true << 769LL;
        QTest::newRow("value 1FF") << "1FF" << true << 511LL;
        QTest::newRow("value lower case") << "ff" << true << 255LL;
        QTest::newRow("value empty") << "" << true << -1LL;
        QTest::newRow("value of no digit") << "xyz" << true << -1LL;
    }
    void addressAndValueTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, isValue);
        QFETCH(qlonglong, number);
        try {
            // A refused text throws std::runtime_error instead of returning a number, so a refused
            // row must land in the catch.
            const uint32_t v = isValue ? terminalValue(text) : terminalAddress(text);
            QCOMPARE(qlonglong(v), number);
        } catch (const std::runtime_error& e) {
            QVERIFY2(number < 0, e.what());
            // The message quotes the filtered text, with "$" put in front for a value: an empty
            // value is reported as '$', as emptyValueIsRefused expects.
            const QString filtered = (isValue ? QStringLiteral("$") : QString()) + filterHexText(text);
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("'%1' is not a valid integer value").arg(filtered));
        }
    }

    void binaryAndWordTexts()
    {
        // Each hex digit becomes four bits and a blank; other characters are dropped, so "aF-x"
        // yields two groups.
        QCOMPARE(HexToBinaryText("0301"), QStringLiteral("0000 0011 0000 0001 "));
        QCOMPARE(HexToBinaryText("aF-x"), QStringLiteral("1010 1111 "));
        QCOMPARE(terminalWordText(769), QStringLiteral("0301  (769)"));
        QCOMPARE(terminalWordText(0xABCD), QStringLiteral("ABCD  (43981)"));
        // The word text "0301  (769)" carries seven hex digits (0, 3, 0, 1, 7, 6, 9), so its
        // binary form has seven groups.
        QCOMPARE(HexToBinaryText(terminalWordText(769)),
                 QStringLiteral("0000 0011 0000 0001 0111 0110 1001 "));
    }

    // ---- Byte page on the line -------------------------------------------

    void readTheWorkedExample()
    {
        dlg->show();
        grab(*dlg, "datetrans");
        // The dialog's default read address and space, with no "Dtrans" values loaded before this
        // test.
        QCOMPARE(edit("AdrIn")->text(), QStringLiteral("$1022"));
        QVERIFY(child<QRadioButton>(*dlg, "Space2")->isChecked()); // "Memory"
        click(*dlg, "SpeedButton4");
        QCOMPARE(rig->sim.requestLog(), QStringList{"01 06 22 10 00 02 C5"});
        const QByteArray m = rig->sim.readMemory(2, 0x1022, 2);
        // The word is assembled low byte first from the two memory bytes at 0x1022 in space 2,
        // then compared in both of its shown forms.
        const uint16_t word = uint8_t(m[0]) | uint8_t(m[1]) << 8;
        QCOMPARE(edit("ByteIn")->text(), terminalWordText(word));
        QCOMPARE(edit("ByteInBin")->text(), HexToBinaryText(terminalWordText(word)));
    }

    void readAddressWithPrefix0x()
    {
        dlg->show();
        // Without "$", "0x1008" reads as decimal 1008, as in the text rules above.
        edit("AdrIn")->setText("0x1008");
        click(*dlg, "Space3"); // "EEPROM"
        click(*dlg, "SpeedButton4");
        const QList<WireRequest> r{wireRequest(rig->sim.requestLog().value(0))};
        QCOMPARE(r[0].param(), 1008u);
        // Frame byte 4 carries the space number, 3 for the EEPROM button.
        QCOMPARE(int(r[0].frame.value(4)), 3);
    }

    void writeKeepsTheLowByte()
    {
        dlg->show();
        edit("AdrOut")->setText("$1008");
        // 0x1FF = 511 does not fit a byte: only 0xFF reaches memory and frame byte 4.
        edit("ByteOut")->setText("1FF");
        // The binary field follows the value field as it is typed, before any click.
        QCOMPARE(edit("ByteOutBin")->text(), QStringLiteral("0001 1111 1111 "));
        click(*dlg, "SetAdrBtn");
        QCOMPARE(rig->sim.readMemory(2, 0x1008, 1), QByteArray("\xFF"));
        const WireRequest w = wireRequest(rig->sim.requestLog().value(0));
        QCOMPARE(w.param(), 0x1008u);
        QCOMPARE(int(w.frame.value(4)), 0xFF);
        QCOMPARE(rig->link->log.lines().mid(0, 2), (QStringList{"Transmit data...", "Ok!"}));
        QVERIFY(rig->prompts.shown.isEmpty());
    }

    void emptyValueIsRefused()
    {
        dlg->show();
        edit("ByteOut")->setText("");
        click(*dlg, "SetAdrBtn");
        // The refusal happens before anything is sent and names the filtered text "$".
        QCOMPARE(rig->prompts.shown, QStringList{"Error: '$' is not a valid integer value"});
        QCOMPARE(rig->sim.requestCount(), 0);
        // The busy flag must be cleared on refusal too; otherwise the next click below would be
        // ignored.
        QVERIFY(!dlg->TerminalBusy());
        edit("ByteOut")->setText("12"); // the next click goes through
        click(*dlg, "SetAdrBtn");
        QCOMPARE(rig->sim.requestCount(), 1);
    }

    void failedReadShowsError()
    {
        dlg->show();
        QVERIFY(rig->sim.fault("badsum,cmd=6"));
        click(*dlg, "SpeedButton4");
        QCOMPARE(edit("ByteIn")->text(), QStringLiteral("Error"));
        QVERIFY(rig->prompts.shown.isEmpty());
    }

    void terminalBusyIgnoresTheOtherButtons()
    {
        dlg->show();
        // The first write is held for 250 ms, so the timer at 150 ms fires while it is still under
        // way.
        QVERIFY(rig->sim.fault("slow:250,cmd=1"));
        bool busyDuringWait = false;
        QTimer::singleShot(150, dlg.get(), [&] {
            busyDuringWait = dlg->TerminalBusy();
            click(*dlg, "SpeedButton4");
            click(*dlg, "BitBtn2");
            click(*dlg, "SetAdrBtn");
        });
        // The click returns only after the slow write, so the timer's clicks run inside it while
        // TerminalBusy is true; the single logged request shows that none of them sent anything.
        click(*dlg, "SetAdrBtn");
        QVERIFY(busyDuringWait);
        QVERIFY(!dlg->TerminalBusy());
        QCOMPARE(rig->sim.requestCount(), 1);
    }

    void mathButtons()
    {
        dlg->show();
        // BitBtn2 switches math off and then shows a word in ByteIn, whose text ends with the
        // decimal in parentheses.
        click(*dlg, "BitBtn2");
        QCOMPARE(rig->sim.mathState().offCount, 1);
        QVERIFY(!rig->sim.mathState().on);
        QVERIFY(edit("ByteIn")->text().endsWith(")"));
        click(*dlg, "BitBtn4");
        QCOMPARE(rig->sim.mathState().onCount, 1);
        // rig->requests lists both button requests in the order they were made.
        QCOMPARE(rig->requests(), (QStringList{"255:0", "254:0"}));
    }

    // ---- Panel ---------------------------------------------------------------

    void panelFrame()
    {
        dlg->show();
        // Weight 12.34 x 100 = 1234 = 0x04D2, sent low byte first as D2 04.
        edit("PanelWeight")->setText(dec("12.34"));
        // -2.135 x 100 = -213.5, rounded to -214 = 0xFF2A, sent as 2A FF.
        edit("PanelReach")->setText(dec("-2.135"));
        edit("PanelSumWeight")->setText(dec("1000.00"));
        child<QSpinBox>(*dlg, "PanelYear")->setValue(2008);
        // 0x01020304 travels as four bytes low first.
        child<QSpinBox>(*dlg, "PanelHoursRun")->setValue(0x01020304);
        // 257 = 0x101: only its low byte 1 lands in frame byte 21.
        child<QSpinBox>(*dlg, "PanelAlarm")->setValue(257);
        // The tare comes back in hundredths: 1250 is shown as 12.50.
        QVERIFY(rig->sim.setTare(1250));
        click(*dlg, "BitBtn1");
        const QByteArray f = rig->sim.lastPanelFrame();
        QCOMPARE(f.size(), 22);
        QCOMPARE(f.mid(0, 2), QByteArray::fromHex("D204"));     // 1234
        QCOMPARE(f.mid(2, 2), QByteArray::fromHex("2AFF"));     // -213.5 to -214
        // Only the low byte of the year is sent: 2008 - 7 x 256 = 216.
        QCOMPARE(uint8_t(f[8]), uint8_t(216));                  // 2008
        QCOMPARE(f.mid(9, 4), QByteArray::fromHex("04030201"));
        // 1000.00 x 100 = 100000 = 0x000186A0.
        QCOMPARE(f.mid(13, 4), QByteArray::fromHex("A0860100")); // 100000
        QCOMPARE(uint8_t(f[21]), uint8_t(1));
        QCOMPARE(edit("PanelTare")->text(), dec("12.50"));
        const QList<WireRequest> sent = panelRequests();
        QCOMPARE(sent.size(), 1);
        // The pass goes to address 2 whatever address the terminal had.
        QCOMPARE(sent[0].address, 2);
        QCOMPARE(rig->link->log.lines(), (QStringList{"Read data...", "Ok!"}));
        child<QTabWidget>(*dlg, "PageControl1")->setCurrentIndex(1);
        grab(*dlg, "datetrans-panel");
        child<QTabWidget>(*dlg, "PageControl1")->setCurrentIndex(2);
        grab(*dlg, "datetrans-test");
    }

    // "Вес", "Вылет" and "Сумм вес" travel as the low bits of field x 100,
    // two's complement, however large the field: they wrap, not clamp.
    void panelWideValues_data()
    {
        QTest::addColumn<double>("value");
        // Word: low 16 bits of value x 100; dword: low 32 bits, both low byte first.
        QTest::addColumn<QByteArray>("word");   // "Вес" and "Вылет"
        QTest::addColumn<QByteArray>("dword");  // "Сумм вес"
        QTest::newRow("-0.01") << -0.01 << QByteArray::fromHex("FFFF") << QByteArray::fromHex("FFFFFFFF");
        // 700 x 100 = 70000 = 0x11170: the word keeps 0x1170, the dword 0x00011170.
        QTest::newRow("700") << 700.0 << QByteArray::fromHex("7011") << QByteArray::fromHex("70110100");
        // 2^31 = 0x80000000 wraps to negative in 32 bits; its low 16 bits are zero.
        QTest::newRow("2^31 hundredths") << 21474836.48 << QByteArray::fromHex("0000") << QByteArray::fromHex("00000080");
        // 2^32 + 1 keeps only the 1 in both widths.
        QTest::newRow("2^32 + 1 hundredths") << 42949672.97 << QByteArray::fromHex("0100") << QByteArray::fromHex("01000000");
        // -2^31 - 1 wraps to 0x7FFFFFFF; its low 16 bits are all ones.
        QTest::newRow("-2^31 - 1 hundredths") << -21474836.49 << QByteArray::fromHex("FFFF") << QByteArray::fromHex("FFFFFF7F");
        QTest::newRow("1e12") << 1e12 << QByteArray::fromHex("0040") << QByteArray::fromHex("00407A10"); // 1e14 mod 2^32
    }
    void panelWideValues()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, word);
        QFETCH(QByteArray, dword);
        PanelValues v;
        v.weight = v.reach = v.sumWeight = value;
        // Built without the dialog or the line, so only the encoding is under test.
        const PanelFrame f = panelFrameBytes(v);
        const QByteArray b(reinterpret_cast<const char*>(f.data()), int(f.size()));
        QCOMPARE(b.mid(0, 2), word);
        QCOMPARE(b.mid(2, 2), word);
        QCOMPARE(b.mid(13, 4), dword);
    }

    void panelReplyOutcomes_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("tare");
        // A complete reply ends the pass, whatever its sum, and gives the tare.
        QTest::newRow("wrong sum") << "badsum,cmd=8" << QStringList{"Read data...", "Ok!"} << 1 << dec("3.00");
        // Without a reply the frame is sent three times, one "..." each, then the pass ends with
        // an error and the tare stays 0.00.
        QTest::newRow("no reply") << "noreply,cmd=8"
                                  << QStringList{"Read data...", "...", "...", "...", "!!! Error !!!"} << 3
                                  << dec("0.00");
    }
    void panelReplyOutcomes()
    {
        QFETCH(QString, fault);
        QFETCH(int, frames);
        dlg->show();
        QVERIFY(rig->sim.setTare(300));
        QVERIFY(rig->sim.fault(fault));
        click(*dlg, "BitBtn1");
        // QTEST compares with the row's "log" column.
        QTEST(rig->link->log.lines(), "log");
        QCOMPARE(panelRequests().size(), frames);
        QTEST(edit("PanelTare")->text(), "tare");
        QVERIFY(rig->prompts.shown.isEmpty());
    }

    void panelFieldThatIsNoNumber()
    {
        dlg->show();
        edit("PanelWeight")->setText("12x");
        click(*dlg, "BitBtn1");
        // The weight text is checked before anything is sent: no request, the protocol keeps
        // address 1 and no panel pass starts.
        QCOMPARE(rig->prompts.shown, QStringList{"Error: '12x' is not a valid floating point value"});
        QCOMPARE(rig->sim.requestCount(), 0);
        QCOMPARE(int(rig->protocol().LinkAddress), 1);
        QVERIFY(!dlg->panelRunning());
        QVERIFY(markedInvalid(edit("PanelWeight")));
        // a whole-number field with a decimal: kept as typed, marked, refused
        rig->prompts.clear();
        edit("PanelWeight")->setText("12");
        // Correcting the text clears the mark at once, before any click.
        QVERIFY(!markedInvalid(edit("PanelWeight")));
        auto* year = child<QSpinBox>(*dlg, "PanelYear");
        year->selectAll();
        // The spin box keeps "20.5" as typed instead of dropping the point; the mark appears and
        // the next start is refused by name.
        QTest::keyClicks(year, "20.5");
        QCOMPARE(year->text(), QStringLiteral("20.5"));
        QVERIFY(markedInvalid(year));
        click(*dlg, "BitBtn1");
        QCOMPARE(rig->prompts.shown, QStringList{"Error: '20.5' is not a valid integer value"});
        QCOMPARE(rig->sim.requestCount(), 0);
    }

    void panelRestoresTheAddressFound_data()
    {
        QTest::addColumn<int>("address");
        // Covers address 0 alongside ordinary addresses.
        QTest::newRow("0, no address byte") << 0;
        QTest::newRow("1") << 1;
        QTest::newRow("7") << 7;
    }
    void panelRestoresTheAddressFound()
    {
        QFETCH(int, address);
        openWithAddress(address);
        click(*dlg, "BitBtn1");
        QCOMPARE(panelRequests().value(0).address, 2);
        // After the pass to address 2, the protocol and AdrConEdit hold the address found before
        // it.
        QCOMPARE(int(rig->protocol().LinkAddress), address);
        QCOMPARE(child<QSpinBox>(*dlg, "AdrConEdit")->value(), address);
    }

    void secondStartDuringCycleStartsNothing()
    {
        openWithAddress(1);
        // With CheckCycle on, the first click runs passes until the box is cleared at 450 ms, from
        // inside that click.
        child<QCheckBox>(*dlg, "CheckCycle")->setChecked(true);
        int passesAtSecondStart = -1;
        QTimer::singleShot(450, dlg.get(), [&] {
            passesAtSecondStart = int(panelRequests().size());
            QVERIFY(dlg->panelRunning());
            // Both clicks come while a cycle runs and must send nothing; the unchanged log size
            // proves it.
            click(*dlg, "BitBtn1"); // returns at once when it starts nothing
            click(*dlg, "SpeedButton4"); // would go to the panel's address
            QCOMPARE(rig->sim.requestLog().size(), passesAtSecondStart);
            child<QCheckBox>(*dlg, "CheckCycle")->setChecked(false);
        });
        click(*dlg, "BitBtn1");
        QVERIFY(passesAtSecondStart >= 1);
        QVERIFY(!dlg->panelRunning());
        // A nested cycle would have found 2 and put 2 back.
        QCOMPARE(int(rig->protocol().LinkAddress), 1);
        // Every pass of the one cycle went to the panel's address.
        for (const WireRequest& r : panelRequests())
            QCOMPARE(r.address, 2);
    }

    void hidingEndsTheCycleAfterItsPass()
    {
        openWithAddress(1);
        child<QCheckBox>(*dlg, "CheckCycle")->setChecked(true);
        // Each panel request is held 80 ms, so the click at 100 ms falls inside a pass, as
        // hiddenDuringPass confirms.
        QVERIFY(rig->sim.fault("slow:80,cmd=8"));
        bool hiddenDuringPass = false;
        QTimer::singleShot(100, dlg.get(), [&] {
            hiddenDuringPass = rig->protocol().busy();
            click(*dlg, "ExitButton");
        });
        click(*dlg, "BitBtn1");
        QVERIFY(hiddenDuringPass);
        QVERIFY(!dlg->isVisible());
        QCOMPARE(panelRequests().size(), 1);
        QCOMPARE(int(rig->protocol().LinkAddress), 1);
        // The terminal wrote its section while the cycle held address 2: the
        // address remembered is the one the cycle puts back.
        IniFile ini(rig->link->ini.path());
        ini.load();
        QCOMPARE(ini.intValue(ini::kDtrans, ini::kAdrConEdit), std::optional<int>(1));
        rig->sim.resetCounters();
        // Three pauses between passes long, with nothing sent: the cycle stopped after its pass.
        QTest::qWait(3 * TDateTrans::kPanelPauseMs);
        QCOMPARE(rig->sim.requestCount(), 0);
    }

    void showingAgainDuringThePassKeepsThePanelAddress()
    {
        openWithAddress(1);
        child<QCheckBox>(*dlg, "CheckCycle")->setChecked(true);
        QTimer::singleShot(50, dlg.get(), [&] {
            click(*dlg, "ExitButton");
            // Reloading "Dtrans" mid-cycle must not move the panel away from address 2 or change
            // the address it puts back.
            dlg->show(); // reads section "Dtrans" into the protocol again
        });
        // Clears the box so that the click below returns.
        QTimer::singleShot(700, dlg.get(), [&] { child<QCheckBox>(*dlg, "CheckCycle")->setChecked(false); });
        click(*dlg, "BitBtn1");
        const QList<WireRequest> sent = panelRequests();
        QVERIFY(sent.size() >= 2);
        for (const WireRequest& r : sent)
            QCOMPARE(r.address, 2);
        QCOMPARE(int(rig->protocol().LinkAddress), 1);
    }

    // ---- Dtrans and the log ------------------------------------------------

    void sectionDtransRemembersTheFields()
    {
        dlg->show();
        edit("AdrOut")->setText("  $2000 ");
        edit("ByteOut")->setText("7F");
        edit("AdrIn")->setText("$30");
        // Index 1 is saved as the page name "TabSheet2".
        child<QTabWidget>(*dlg, "PageControl1")->setCurrentIndex(1);
        click(*dlg, "SpeedButton4");
        const QString read = edit("ByteIn")->text();
        click(*dlg, "ExitButton");
        IniFile ini(rig->link->ini.path());
        ini.load();
        // The address text is stored trimmed of its blanks.
        QCOMPARE(ini.value(ini::kDtrans, ini::kAdrOut), std::optional<QString>("$2000"));
        QCOMPARE(ini.value(ini::kDtrans, "PageControl1_ActivePage"), std::optional<QString>("TabSheet2"));

        // Another terminal on the same file shows what this one left.
        TDateTrans other(*rig->ctx, *rig->link);
        other.show();
        QCOMPARE(child<QLineEdit>(other, "ByteOut")->text(), QStringLiteral("7F"));
        QCOMPARE(child<QLineEdit>(other, "AdrIn")->text(), QStringLiteral("$30"));
        // The value read is stored too, so another dialog shows the same text.
        QCOMPARE(child<QLineEdit>(other, "ByteIn")->text(), read);
        QCOMPARE(child<QTabWidget>(other, "PageControl1")->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
    }

    // The terminal keeps its placement in "Dtrans" like the other windows
    // in theirs: written when it closes, restored when it is shown.
    void sectionDtransKeepsThePlacement()
    {
        dlg->show();
        dlg->resize(900, 700);
        click(*dlg, "ExitButton");
        IniFile ini(rig->link->ini.path());
        ini.load();
        QCOMPARE(ini.intValue(ini::kDtrans, ini::kFormVersion), std::optional<int>(0));
        QCOMPARE(ini.intValue(ini::kDtrans, ini::kShowCmd), std::optional<int>(1));
        QVERIFY(ini.intValue(ini::kDtrans, ini::kFlags));
        QVERIFY(ini.intValue(ini::kDtrans, ini::kPixelsPerInch));
        QCOMPARE(ini.value(ini::kDtrans, ini::kMinMaxPos)->split(',').size(), 4);
        const QStringList norm = ini.value(ini::kDtrans, ini::kNormPos)->split(',');
        QCOMPARE(norm.size(), 4);
        // NormPos holds left, top, right, bottom, so right - left is the width.
        QCOMPARE(norm[2].toInt() - norm[0].toInt(), 900);
        QCOMPARE(norm[3].toInt() - norm[1].toInt(), 700);

        // 1030 - 30 and 840 - 40 give the 1000 x 800 the other terminal must show at (30, 40).
        ini.setValue(ini::kDtrans, ini::kNormPos, "30,40,1030,840");
        ini.save();
        TDateTrans other(*rig->ctx, *rig->link);
        other.show();
        QCOMPARE(other.size(), QSize(1000, 800));
        QCOMPARE(other.pos(), QPoint(30, 40));
    }

    // A section whose FormVersion is below 0 is not loaded at all: neither
    // the terminal's values nor its placement. What is written next is read
    // again.
    void sectionDtransBelowVersion0IsNotLoaded()
    {
        IniFile ini(rig->link->ini.path());
        ini.load();
        // A section below version 0 must be ignored whole: the values below must not appear.
        ini.setInt(ini::kDtrans, ini::kFormVersion, -1);
        ini.setValue(ini::kDtrans, ini::kAdrOut, "$7777");
        ini.setInt(ini::kDtrans, ini::kAdrConEdit, 9);
        ini.setValue(ini::kDtrans, ini::kNormPos, "30,40,1030,840");
        ini.save();
        dlg->show();
        // Default text, default link address 1, and no restored size.
        QCOMPARE(edit("AdrOut")->text(), QStringLiteral("$1008"));
        QCOMPARE(int(rig->protocol().LinkAddress), 1);
        QVERIFY(dlg->size() != QSize(1000, 800));
        click(*dlg, "ExitButton");
        // Closing rewrites the section at version 0 with the dialog's current values.
        ini.load();
        QCOMPARE(ini.intValue(ini::kDtrans, ini::kFormVersion), std::optional<int>(0));
        QCOMPARE(ini.value(ini::kDtrans, ini::kAdrOut), std::optional<QString>("$1008"));
    }

    void logPaneFollowsTheLog()
    {
        // Added while hidden, yet shown once the dialog appears.
        rig->link->log.add("before"); // while hidden
        dlg->show();
        auto* memo = child<QPlainTextEdit>(*dlg, "Memo1");
        QCOMPARE(memo->toPlainText(), QStringLiteral("before"));
        click(*dlg, "SpeedButton4");
        QCOMPARE(memo->toPlainText(), QStringLiteral("before\nRead data...\nOk!"));
        // Adding stops once the log has emptied itself, so the pane must clear too and then show
        // only later lines.
        while (!rig->link->log.lines().isEmpty())
            rig->link->log.add("x"); // the 101st line empties the log
        QCOMPARE(memo->toPlainText(), QString());
        rig->link->log.add("after");
        QCOMPARE(memo->toPlainText(), QStringLiteral("after"));
    }
};

// Every test runs once per locale; "C" is passed to runInTwoLocales as one of them.
int main(int argc, char** argv) { return runInTwoLocales<TstTerminal>(argc, argv, "C"); }

#include "tst_terminal.moc"
