// The gate onto the line as the user meets it: a menu command picked while
// an on-line Apply's box is up, two Applies during one slow write, the
// service terminal reopened and its buttons during a panel cycle, a panel
// pass refused during a byte read, the transfer dialogs restored after a
// minimise, the speed dialog on a closed port, and the end on a signal while
// the start-up box is up. Against vkm-sim.

#include "app/about.h"
#include "app/readcontroller.h"
#include "app/sdimain.h"
#include "app/writecontroller.h"
#include "core/defaults.h"
#include "core/state.h"
#include "editors/relay.h"
#include "link/online.h"
#include "link/protocol.h"
#include "link/qserial.h"
#include "link/session.h"
#include "service/cap.h"
#include "service/datetrans.h"
#include "service/setspeedcontroller.h"
#include "servicerig.h"
#include "simrig.h"
#include "suite.h"
#include "vkmprocess.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <memory>

using namespace vkm;

namespace {

const QString kWritten = QStringLiteral("Information: Данные записаны в контроллер!");
const QString kWriteFailed = QStringLiteral("Error: Ошибка записи данных!");

// Calls `step` every 5 ms until it returns true (also from the loops that
// turn inside it: the timer stops first).
void whenever(QObject* owner, std::function<bool()> step)
{
    auto* t = new QTimer(owner);
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, t, [t, step] {
        t->stop();
        if (step())
            t->deleteLater();
        else
            t->start();
    });
    t->start();
}

QPushButton* applyButton(QWidget& w)
{
    for (auto* b : w.findChildren<QPushButton*>())
        if (b->text().startsWith(QStringLiteral("Применить")))
            return b;
    qFatal("no Apply button");
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The caught signals of a process, from /proc (bit n-1 for signal n).
quint64 caughtSignals(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("SigCgt:"))
            return line.mid(7).trimmed().toULongLong(nullptr, 16);
    return 0;
}

} // namespace

class TstGate : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceRig> rig;

    // The main window over a session on the rig's simulator.
    struct App {
        QTemporaryDir dir;
        std::unique_ptr<LinkSession> link;
        std::unique_ptr<TSDIAppForm> form;
        explicit App(ServiceRig& rig)
        {
            const QString ini = dir.filePath(QStringLiteral("vkm.ini"));
            writeFile(ini, QStringLiteral("[Ports]\nCOM1=%1\n").arg(rig.sim.ptyPath()).toUtf8());
            rig.link.reset(); // one opening of the simulator's terminal
            link = std::make_unique<LinkSession>(ini);
            form = std::make_unique<TSDIAppForm>(*link, rig.prompts);
            form->show();
        }
        ~App()
        {
            form.reset();
            link.reset();
        }
    };

private slots:
    void init()
    {
        ResetDefaults(Settings);
        setOnlineMode(false);
        rig = std::make_unique<ServiceRig>();
        QVERIFY2(rig->start(), qPrintable(rig->why));
    }
    void cleanup()
    {
        if (rig)
            VKM_VERIFY_NO_UNEXPECTED_BOX(rig->prompts);
        rig.reset();
        setOnlineMode(false);
    }

    // A menu command picked while an on-line Apply's box is up (the editor
    // closed with OK during the write) runs once the box is closed.
    void menuCommandDuringAnApplyBox()
    {
        App app(*rig);
        QVERIFY(QTest::qWaitForWindowExposed(app.form.get()));
        setOnlineMode(true);
        Dialogs& d = app.form->dialogs();
        QVERIFY(rig->sim.fault(QStringLiteral("slow:5,cmd=5")));
        QStringList events;
        rig->prompts.whileShown = [&](const QString& box) {
            if (box != kWritten)
                return;
            events << "box up";
            app.form->actionFor(QStringLiteral("О программе..."))->trigger();
            events << "box closed";
        };
        whenever(app.form.get(), [&] {
            if (d.AboutBox->isVisible()) {
                events << "about";
                d.AboutBox->reject();
                return true;
            }
            return false;
        });
        whenever(app.form.get(), [&] {
            if (!d.FormRelay->isVisible())
                return false;
            QTimer::singleShot(0, d.FormRelay, [&] { applyButton(*d.FormRelay)->click(); });
            whenever(app.form.get(), [&] {
                if (!app.link->protocol.busy())
                    return false;
                child<QPushButton>(*d.FormRelay, "Button1")->click(); // OK: closed during the write
                return true;
            });
            return true;
        });
        app.form->actionFor(QStringLiteral("Реле"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(events.size() >= 3, 15000);
        QCOMPARE(events.join(QLatin1Char(',')), QStringLiteral("box up,box closed,about"));
        QCOMPARE(rig->prompts.shown, QStringList{kWritten});
        rig->prompts.clear();
    }

    // A command that waited for the line and then finds another dialog open
    // cannot run as picked: it says so instead of vanishing.
    void waitingCommandThatCannotRunSaysSo()
    {
        App app(*rig);
        QVERIFY(QTest::qWaitForWindowExposed(app.form.get()));
        Protocol& p = app.link->protocol;
        QDialog other(app.form.get());
        {
            Protocol::Hold hold(p); // an operation has the line
            app.form->actionFor(QStringLiteral("ЦАП"))->trigger();
            other.setModal(true);
            other.show();
            hold.end();
        }
        QTRY_COMPARE(rig->prompts.shown,
                     QStringList{QStringLiteral("Information: ") + TSDIAppForm::droppedCommandMessage()});
        QVERIFY(!app.form->dialogs().FormCAP->isVisible());
        other.hide();
        rig->prompts.clear();
    }

    // Two on-line Applies during one slow write: the outcomes come in the
    // order of the writes, each after its own write.
    void twoAppliesShowTheirOutcomesInOrder()
    {
        setOnlineMode(true);
        TFormRelay dlg(*rig->ctx);
        dlg.show();
        // The first block of the first write is never answered.
        QVERIFY(rig->sim.fault(QStringLiteral("noreply,cmd=5,count=3")));
        QStringList writesAtBox;
        rig->prompts.whileShown = [&](const QString&) { writesAtBox << QString::number(rig->writes.size()); };
        whenever(&dlg, [&] {
            if (!rig->protocol().busy() || rig->writes.size() != 1)
                return false;
            applyButton(dlg)->click();
            return true;
        });
        applyButton(dlg)->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig->prompts.shown.size(), 2, 15000);
        QCOMPARE(rig->prompts.shown, (QStringList{kWriteFailed, kWritten}));
        QCOMPARE(writesAtBox, (QStringList{"1", "2"}));
        rig->prompts.clear();
    }

    // "Настройка" chosen while the terminal, left during its panel cycle's
    // pause, is still in its handler: it opens once that has ended.
    void terminalOpensAgainAfterItsPanelPause()
    {
        App app(*rig);
        QVERIFY(QTest::qWaitForWindowExposed(app.form.get()));
        TDateTrans* t = app.form->dialogs().DateTrans;
        bool chosenInPause = false;
        bool openedAgain = false;
        QTimer::singleShot(50, t, [&] {
            child<QCheckBox>(*t, "CheckCycle")->setChecked(true);
            child<QPushButton>(*t, "BitBtn1")->click(); // the cycle runs in here
        });
        whenever(app.form.get(), [&] {
            if (!t->panelRunning() || !app.link->protocol.idle() || rig->sim.requestCount() < 1)
                return false;
            child<QPushButton>(*t, "ExitButton")->click();
            app.form->actionFor(QStringLiteral("Настройка"))->trigger();
            chosenInPause = true;
            whenever(app.form.get(), [&] {
                if (!t->isVisible() || t->panelRunning())
                    return false;
                openedAgain = true;
                t->reject();
                return true;
            });
            return true;
        });
        app.form->actionFor(QStringLiteral("Настройка"))->trigger();
        QVERIFY(chosenInPause);
        QTRY_VERIFY_WITH_TIMEOUT(openedAgain && !t->isVisible(), 5000);
    }

    // The byte buttons clicked during a panel cycle wait for its end.
    void byteButtonsWaitForThePanelCycle()
    {
        TDateTrans t(*rig->ctx, *rig->link);
        t.show();
        child<QLineEdit>(t, "ByteIn")->clear();
        bool clickedInPause = false;
        whenever(&t, [&] {
            if (!t.panelRunning() || !rig->protocol().idle() || rig->sim.requestCount() < 1)
                return false;
            click(t, "SpeedButton4"); // "Прочитать"
            clickedInPause = true;
            child<QCheckBox>(t, "CheckCycle")->setChecked(false);
            return true;
        });
        child<QCheckBox>(t, "CheckCycle")->setChecked(true);
        click(t, "BitBtn1");
        QVERIFY(clickedInPause);
        QCOMPARE(rig->sim.requestLog().last(), QStringLiteral("01 06 22 10 00 02 C5"));
        QVERIFY(!child<QLineEdit>(t, "ByteIn")->text().isEmpty());
        t.reject();
    }

    // A panel pass refused because a byte read has the line leaves a log
    // line and no field changed.
    void panelPassRefusedDuringAByteRead()
    {
        TDateTrans t(*rig->ctx, *rig->link);
        t.show();
        QVERIFY(rig->sim.fault(QStringLiteral("slow:40,cmd=6,count=1")));
        const QString tare = child<QLineEdit>(t, "PanelTare")->text();
        bool startedDuringRead = false;
        whenever(&t, [&] {
            if (!rig->protocol().busy())
                return false;
            startedDuringRead = true;
            click(t, "BitBtn1"); // "Start"
            return true;
        });
        click(t, "SpeedButton4");
        QVERIFY(startedDuringRead);
        QCOMPARE(child<QLineEdit>(t, "PanelTare")->text(), tare);
        QVERIFY2(rig->link->log.lines().contains(QStringLiteral("panel: line busy, frame not sent")),
                 qPrintable(rig->link->log.lines().join('|')));
        QCOMPARE(rig->sim.requestLog(), QStringList{"01 06 22 10 00 02 C5"}); // no panel frame
        t.reject();
    }

    // The read and write dialogs keep their status when restored after a
    // minimise; only a new opening empties it.
    void transferStatusOutlivesAMinimise_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("read") << false;
        QTest::newRow("write") << true;
    }
    void transferStatusOutlivesAMinimise()
    {
        QFETCH(bool, write);
        std::unique_ptr<QDialog> dlg;
        if (write)
            dlg = std::make_unique<TFormWriteController>(*rig->ctx);
        else
            dlg = std::make_unique<TFormReadController>(*rig->ctx);
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
        auto* status = child<QLineEdit>(*dlg, "Edit1");
        status->setText(QStringLiteral("Read data..."));
        dlg->setWindowState(Qt::WindowMinimized);
        dlg->setWindowState(Qt::WindowNoState);
        QVERIFY(dlg->isVisible());
        QCOMPARE(status->text(), QStringLiteral("Read data..."));
        dlg->hide();
        dlg->show();
        QCOMPARE(status->text(), QString());
    }

    // With the port closed the speed dialog shows the port's box only.
    void speedDialogOnAClosedPort()
    {
        rig->link->port.close();
        TFormSetSpeedController dlg(*rig->ctx);
        dlg.show();
        click(dlg, "Baud19200");
        click(dlg, "btSet");
        QCOMPARE(rig->prompts.shown.size(), 1);
        QVERIFY2(rig->prompts.shown[0].startsWith(QStringLiteral("Error: Порт ")), qPrintable(rig->prompts.shown[0]));
        QCOMPARE(child<QLabel>(dlg, "Outcome")->text(), QString());
        rig->prompts.clear();
    }

    // A signal while the start-up box about the port is up (before the event
    // loop runs) ends vkm with status 0, as the start-up probe does.
    void startupBoxDoesNotStopTheEnd_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("probe");
        QTest::newRow("missing device, SIGTERM") << "missing" << false;
        QTest::newRow("device held by another program, SIGTERM") << "held" << false;
        QTest::newRow("missing device, start-up probe") << "missing" << true;
    }
    void startupBoxDoesNotStopTheEnd()
    {
        QFETCH(QString, device);
        QFETCH(bool, probe);
        QtSerialLink holder;
        QString path = QStringLiteral("/nonexistent/ttyVKM");
        if (device == "held") {
            rig->link.reset();
            holder.setDevice(rig->sim.ptyPath());
            QVERIFY(holder.open());
            QtSerialLink second;
            second.setDevice(rig->sim.ptyPath());
            if (second.open())
                QSKIP("this system lets a second program open the same terminal");
            path = rig->sim.ptyPath();
        }
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath("config/vkm")));
        writeFile(home.filePath("config/vkm/vkm.ini"), QStringLiteral("[Ports]\nCOM1=%1\n").arg(path).toUtf8());
        QProcess vkm;
        QProcessEnvironment env = vkmEnvironment(home);
        if (probe)
            env.insert("VKM_STARTUP_PROBE", "1");
        vkm.setProcessEnvironment(env);
        vkm.start(QStringLiteral(VKM_BIN_DIR "/app/vkm"), {});
        QVERIFY(vkm.waitForStarted());
        if (!probe) {
            // once the handler is in place: the signal is then read by the
            // first event loop that runs, the box's
            QTRY_VERIFY_WITH_TIMEOUT(caughtSignals(vkm.processId()) & (1ull << (SIGTERM - 1)), 10000);
            ::kill(vkm.processId(), SIGTERM);
        }
        const bool ended = vkm.waitForFinished(10000);
        if (!ended)
            vkm.kill();
        QVERIFY(ended);
        QCOMPARE(vkm.exitStatus(), QProcess::NormalExit);
        QCOMPARE(vkm.exitCode(), 0);
        if (probe)
            QVERIFY(vkm.readAllStandardOutput().contains("startup_ms"));
    }
};

int main(int argc, char** argv) { return runInTwoLocales<TstGate>(argc, argv); }

#include "tst_gate.moc"
