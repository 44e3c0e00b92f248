// "Загрузка настроек" against vkm-sim: only the blocks that differ from the
// controller's go on the line, "Записывать все блоки" restores the full
// write, "Отмена" in each phase, and a write interrupted by a simulator that
// dies part way is finished or undone from its record, also after vkm
// starts again.

#include "app/interruptedwrites.h"
#include "app/readcontroller.h"
#include "app/sdimain.h"
#include "app/setup.h"
#include "app/writecontroller.h"
#include "app/writeoptionsbox.h"
#include "core/defaults.h"
#include "core/history.h"
#include "core/image.h"
#include "core/interruptedwrite.h"
#include "core/state.h"
#include "link/infolog.h"
#include "link/inifile.h"
#include "link/online.h"
#include "link/session.h"
#include "link/transfermeter.h"
#include "apprig.h"
#include "settingsbytes.h"
#include "suite.h"
#include "vkmprocess.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace vkm;

namespace {

SettingsRecord controllerSettings()
{
    SettingsRecord r{};
    ResetDefaults(r);
    r.ChannelUse[2] = 1;
    r.ScaleInMax[2] = 2500;
    r.RelayUse[5] = 1;
    return r;
}

// The relays' range changed: image blocks 176..189 differ, no other.
SettingsRecord relaysChanged()
{
    SettingsRecord r = controllerSettings();
    for (int k = 0; k < 16; ++k) {
        r.RelayUse[k] = r.RelayUse[k] == 1 ? 0 : 1;   // 1408..1423: blocks 176, 177
        r.RelayExtra[k] = 40 + k;                     // 1424..1439: 178, 179
        r.RelayInputMask[k][0] = 1 - (r.RelayInputMask[k][0] & 1); // 1440 + 4k: 180..187
    }
    r.DisplayLimitSource = 2;                        // 1504: 188 (Канал-3, in use)
    r.CharacteristicCorrection[0] = 9;               // 1513: 189
    return r;
}

const QString kWritten = QStringLiteral("Information: Данные записаны в контроллер!");
const QString kReceived = QStringLiteral("Information: Данные получены!");
const QString kChoices = QStringLiteral(" [Повторить запись|Восстановить прежние|Закрыть]");

QString interruptedBox(int written, int planned, const QString& lead = {})
{
    return QStringLiteral("Choice Error: ") + (lead.isEmpty() ? QString() : lead + QLatin1Char('\n'))
           + QStringLiteral("Запись прервана: записано %1 из %2 блоков, контроллер содержит смешанные настройки.")
                 .arg(written)
                 .arg(planned)
           + kChoices;
}

} // namespace

class TestChangedWrite : public QObject, private AppRig {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString& name) { return dir->filePath(name); }
    QString line() { return path(QStringLiteral("line")); }
    TFormWriteController* writer() { return form->dialogs().FormWriteController; }
    TFormReadController* reader() { return form->dialogs().FormReadController; }
    std::optional<InterruptedWrite> record() { return InterruptedWriteStore().load(line()); }

    bool writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    }

    // vkm-sim on the link path holding `eeprom` (2048 bytes).
    bool startSim(const QByteArray& eeprom, const QStringList& options = {})
    {
        if (!writeFile(QStringLiteral("eeprom.bin"), eeprom))
            return false;
        sim = std::make_unique<SimFixture>();
        return sim->start(QStringList{QStringLiteral("--link"), line(), QStringLiteral("--eeprom"),
                                      path(QStringLiteral("eeprom.bin"))}
                          + options);
    }
    // The main window on vkm.ini mapping COM1 to the link path.
    bool startApp()
    {
        if (!writeFile(QStringLiteral("vkm.ini"), QStringLiteral("[Ports]\nCOM1=%1\n").arg(line()).toUtf8()))
            return false;
        return showWindow(path(QStringLiteral("vkm.ini"))) && link->port.isOpen();
    }
    bool start(const SettingsRecord& controller)
    {
        return startSim(imageOf(controller)) && startApp();
    }

    // Clicks "Отмена" of the write dialog while request `n` waits for its
    // slowed reply.
    void cancelDuring(int n, QPushButton* button)
    {
        QVERIFY(sim->fault(QStringLiteral("slowok:60,req=%1,count=1").arg(n)));
        auto* t = new QTimer(form.get());
        t->setInterval(2);
        connect(t, &QTimer::timeout, this, [this, t, n, button] {
            if (sim->requestCount() >= n) {
                if (button->window()->isVisible())
                    grab(*button->window(), qPrintable(QStringLiteral("cancel-") + button->objectName()));
                button->click();
                t->deleteLater();
            }
        });
        t->start();
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toUtf8());
        prompts.clear();
        setOnlineMode(false);
    }
    void cleanup()
    {
        VKM_VERIFY_NO_UNEXPECTED_BOX(prompts);
        closeAll();
    }

    // Fourteen blocks differ: 256 reads, three MathOff, the fourteen
    // blocks, MathOn, the fourteen read back; the history keeps both
    // sides. Nothing differs: the 256 reads and nothing else.
    void onlyTheChangedBlocks()
    {
        QVERIFY(start(controllerSettings()));
        Settings = relaysChanged();
        QVERIFY(sim->resetCounters());
        writer()->show();
        // a picture halfway through the read: the one bar, its text
        QVERIFY(sim->fault(QStringLiteral("slowok:30,req=128,count=1")));
        QTimer shot;
        shot.setInterval(2);
        connect(&shot, &QTimer::timeout, this, [&] {
            if (sim->requestCount() >= 128) {
                shot.stop();
                grab(*writer(), "write-dialog-running");
            }
        });
        shot.start();
        writer()->Button1Click();
        grab(*writer(), "write-dialog-done");
        writer()->hide();
        QCOMPARE(prompts.shown, QStringList{kWritten});
        const QStringList changed = blockRange('r', 0, 255) + QStringList{"off", "off", "off"}
                                    + blockRange('w', 176, 189) + QStringList{"on"} + blockRange('r', 176, 189);
        QCOMPARE(requestKinds(sim->requestLog()), changed);
        QCOMPARE(sim->eeprom(), imageOf(Settings));
        QVERIFY(link->log.lines().contains(QStringLiteral("14 of 256 blocks differ")));
        QVERIFY(!record());
        // the bar ended full, the count of blocks and the time in its text
        QCOMPARE(writer()->pBar->value(), writer()->pBar->maximum());
        QCOMPARE(writer()->pBar->text(), QStringLiteral("Блоки: 284 из 284, осталось 0 с"));
        const QList<HistoryEntry> kept = SettingsHistory().entries();
        QCOMPARE(kept.size(), 2);
        QCOMPARE(kept[0].kind, HistoryKind::Written);
        QCOMPARE(kept[1].kind, HistoryKind::BeforeWrite);

        prompts.clear();
        QVERIFY(sim->resetCounters());
        writer()->Button1Click();
        QCOMPARE(prompts.shown, QStringList{kWritten});
        QCOMPARE(requestKinds(sim->requestLog()), blockRange('r', 0, 255));
        QVERIFY(link->log.lines().contains(QStringLiteral("0 of 256 blocks differ")));
        QCOMPARE(writer()->Edit1->text(), QStringLiteral("Write data Ok!"));
    }

    // "Записывать все блоки" in "Общие настройки": section "Write" of
    // vkm.ini, and every block written and read back.
    void allBlocksOption()
    {
        QVERIFY(start(controllerSettings()));
        TFormSetup* setup = form->dialogs().FormSetup;
        QTimer::singleShot(0, setup, [&] {
            QVERIFY(setup->writeOptions->isVisible());
            QVERIFY(!setup->writeOptions->AllBlocksBox->isChecked());
            grab(*setup, "setup-write-options");
            setup->writeOptions->AllBlocksBox->click();
            setup->OKBtn->click();
        });
        form->SetupExecute();
        IniFile ini(link->ini.path());
        ini.load();
        QCOMPARE(ini.intValue(kWriteSection, kAllBlocksKey), std::optional<int>(1));

        Settings = relaysChanged();
        QVERIFY(sim->resetCounters());
        writer()->Button1Click();
        QCOMPARE(prompts.shown, QStringList{kWritten});
        const QStringList all = blockRange('r', 0, 255) + QStringList{"off", "off", "off"} + blockRange('w', 0, 255)
                                + QStringList{"on"} + blockRange('r', 0, 255);
        QCOMPARE(requestKinds(sim->requestLog()), all);
    }

    // "Отмена" in each phase: during the read nothing is written; during
    // the writes the write is interrupted (MathOn sent, the box); the
    // read-back is not stopped, the write ends proven.
    void cancelInEachPhase_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("phase");
        QTest::newRow("read") << 100 << "read";
        QTest::newRow("write") << 256 + 3 + 6 << "write";
        QTest::newRow("verify") << 256 + 3 + 14 + 1 + 5 << "verify";
    }
    void cancelInEachPhase()
    {
        QFETCH(int, request);
        QFETCH(QString, phase);
        QVERIFY(start(controllerSettings()));
        Settings = relaysChanged();
        QVERIFY(sim->resetCounters());
        cancelDuring(request, writer()->CancelButton);
        if (phase == QLatin1String("write"))
            prompts.choice(QStringLiteral("Восстановить прежние"));
        writer()->Button1Click();
        const QStringList kinds = requestKinds(sim->requestLog());
        if (phase == QLatin1String("read")) {
            QCOMPARE(prompts.shown,
                     QStringList{QStringLiteral("Information: Запись отменена: в контроллер ничего не записано.")});
            QCOMPARE(kinds, blockRange('r', 0, request - 1));
            QCOMPARE(sim->eeprom(), imageOf(controllerSettings()));
            QVERIFY(!record());
        } else if (phase == QLatin1String("write")) {
            // six blocks, then MathOn; "Восстановить прежние" writes those
            // six back from what the controller held
            QCOMPARE(prompts.shown.size(), 2);
            QCOMPARE(prompts.shown[0], interruptedBox(6, 14));
            QCOMPARE(prompts.shown[1], kWritten);
            const QStringList first = QStringList{"off", "off", "off"} + blockRange('w', 176, 181) + QStringList{"on"};
            QCOMPARE(kinds.mid(256, 3 + 6 + 1), first);
            const QStringList restore = kinds.mid(256 + 10);
            const QStringList back = blockRange('r', 0, 255) + QStringList{"off", "off", "off"}
                                     + blockRange('w', 176, 181) + QStringList{"on"} + blockRange('r', 176, 181);
            QCOMPARE(restore, back);
            QCOMPARE(sim->eeprom(), imageOf(controllerSettings()));
            QVERIFY(!record());
        } else {
            QCOMPARE(prompts.shown, QStringList{kWritten});
            QCOMPARE(sim->eeprom(), imageOf(Settings));
        }
        QVERIFY(sim->mathState().on);
        QVERIFY(!writer()->running());
        QVERIFY(!writer()->CancelButton->isEnabled());
    }

    // The simulator dies during the write phase (five points); its EEPROM,
    // which keeps what was written, comes back on the same link path. The
    // next read offers the record: "Повторить запись" leaves the intended
    // image, "Восстановить прежние" the one before.
    void killedAndFinished_data()
    {
        QTest::addColumn<int>("acked");
        QTest::addColumn<bool>("restore");
        for (int acked : {1, 4, 7, 10, 12, 13}) {
            QTest::addRow("retry after %d", acked) << acked << false;
            QTest::addRow("restore after %d", acked) << acked << true;
        }
    }
    void killedAndFinished()
    {
        QFETCH(int, acked);
        QFETCH(bool, restore);
        const QByteArray before = imageOf(controllerSettings());
        const QByteArray intended = imageOf(relaysChanged());
        QVERIFY(start(controllerSettings()));
        Settings = relaysChanged();
        QVERIFY(sim->resetCounters());
        const int killAt = 256 + 3 + acked + 1; // during the reply to this write
        QVERIFY(sim->fault(QStringLiteral("slowok:100,req=%1,count=1").arg(killAt)));
        QTimer killer;
        killer.setInterval(2);
        connect(&killer, &QTimer::timeout, this, [&] {
            if (sim->running() && sim->requestCount() >= killAt) {
                sim->kill();
                killer.stop();
            }
        });
        killer.start();
        prompts.choice(QStringLiteral("Закрыть"));
        writer()->Button1Click();
        killer.stop();
        const QString portClosed =
            QStringLiteral("Порт COM1 (%1) не открыт: устройство отключено во время работы").arg(line());
        QCOMPARE(prompts.shown, QStringList{interruptedBox(acked, 14, portClosed)});
        QCOMPARE(writer()->Edit1->text(), QStringLiteral("Error write data!"));

        const auto w = record();
        QVERIFY(w);
        QCOMPARE(int(w->written.size()), acked);
        QCOMPARE(int(w->planned.size()), 14);
        QCOMPARE(w->intended, intended);
        QCOMPARE(w->backup, before);
        QCOMPARE(w->port, QStringLiteral("COM1"));

        // The EEPROM as the dead controller left it: the blocks
        // acknowledged and, at every other point, the block in flight too.
        QByteArray mixed = before;
        std::vector<int> landed = w->written;
        if (acked % 2)
            landed.push_back(w->planned[std::size_t(acked)]);
        for (int b : landed)
            mixed.replace(8 * b, 8, intended.mid(8 * b, 8));
        QVERIFY(startSim(mixed));
        QTRY_VERIFY_WITH_TIMEOUT(link->port.isOpen(), 3000);

        prompts.clear();
        if (landed.size() == w->planned.size()) {
            // the block in flight was the last: the controller holds the
            // intended image, and the record goes without a box
            reader()->Button1Click();
            QCOMPARE(prompts.shown, QStringList{kReceived});
            QCOMPARE(sim->eeprom(), intended);
            QVERIFY(!record());
            return;
        }
        prompts.choice(restore ? QStringLiteral("Восстановить прежние") : QStringLiteral("Повторить запись"));
        reader()->Button1Click();
        QCOMPARE(prompts.shown.size(), 3);
        QCOMPARE(prompts.shown[0], kReceived);
        QVERIFY2(prompts.shown[1].startsWith(QStringLiteral("Choice Error: Незавершённая запись в контроллер: COM1 (%1), ")
                                                 .arg(line())),
                 qPrintable(prompts.shown[1]));
        QVERIFY(prompts.shown[1].endsWith(interruptedBox(acked, 14).mid(QStringLiteral("Choice Error: ").size())));
        QCOMPARE(prompts.shown[2], kWritten);
        QCOMPARE(sim->eeprom(), restore ? before : intended);
        QVERIFY(!record());
        QVERIFY(!writer()->isVisible());
        // the settings read were the mixed ones; now they are the controller's
        QCOMPARE(imageOf(Settings), restore ? before : intended);
    }

    // The record outlives vkm: the next start on the same port offers it.
    void pendingAfterRestart()
    {
        QVERIFY(start(controllerSettings()));
        Settings = relaysChanged();
        QVERIFY(sim->resetCounters());
        cancelDuring(256 + 3 + 3, writer()->CancelButton);
        prompts.choice(QStringLiteral("Закрыть"));
        writer()->Button1Click();
        QCOMPARE(prompts.shown, QStringList{interruptedBox(3, 14)});
        QVERIFY(record());

        form.reset();
        link.reset();
        prompts.clear();
        ResetDefaults(Settings);
        prompts.choice(QStringLiteral("Повторить запись"));
        QVERIFY(startApp());
        QTRY_COMPARE_WITH_TIMEOUT(prompts.shown.size(), 2, 5000);
        QVERIFY2(prompts.shown[0].startsWith(QStringLiteral("Choice Error: Незавершённая запись в контроллер: COM1")),
                 qPrintable(prompts.shown[0]));
        QCOMPARE(prompts.shown[1], kWritten);
        QCOMPARE(sim->eeprom(), imageOf(relaysChanged()));
        QVERIFY(!record());
        QVERIFY(InterruptedWriteStore().all().isEmpty());
    }

    // vkm killed in the middle of its writes leaves the record; the next
    // vkm offers it at start and "Повторить запись" finishes the write.
    void killedApplication()
    {
        QVERIFY(startSim(imageOf(controllerSettings()), {"--fault", "slowok:4000,cmd=5,skip=1,count=1"}));
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath("config/vkm")));
        QFile ini(home.filePath("config/vkm/vkm.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[Ports]\nCOM1=%1\n").arg(line()).toUtf8());
        ini.close();
        QProcessEnvironment env = vkmEnvironment(home);
        env.insert("VKM_AUTOSTART", QStringLiteral("Загрузка настроек;Записать"));
        QProcess vkm;
        vkm.setProcessEnvironment(env);
        vkm.start(QStringLiteral(VKM_BIN_DIR "/app/vkm"), {});
        QVERIFY(vkm.waitForStarted());
        // the factory settings differ in three blocks; the second waits
        QTRY_VERIFY_WITH_TIMEOUT(sim->requestCount() >= 256 + 3 + 2, 15000);
        vkm.kill();
        QVERIFY(vkm.waitForFinished(5000));

        const InterruptedWriteStore store(home.filePath("data/vkm/history"));
        const auto w = store.load(line());
        QVERIFY(w);
        QCOMPARE(w->written, std::vector<int>{0});
        QCOMPARE(int(w->planned.size()), 3);
        QCOMPARE(w->backup, imageOf(controllerSettings()));
        QVERIFY(sim->clearFaults());

        env.insert("VKM_AUTOSTART", QStringLiteral("Повторить запись;Повторить запись"));
        vkm.setProcessEnvironment(env);
        vkm.start(QStringLiteral(VKM_BIN_DIR "/app/vkm"), {});
        QVERIFY(vkm.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!store.load(line()), 15000);
        QCOMPARE(sim->eeprom(), w->intended);
        vkm.kill();
        QVERIFY(vkm.waitForFinished(5000));
    }

    // A read or on-line connection of a controller that holds one of the
    // two images removes the record quietly; "Отмена" of the read dialog
    // and of the on-line read keep the settings and show no box.
    void readsAndOnline()
    {
        QVERIFY(start(controllerSettings()));
        Settings = relaysChanged();
        cancelDuring(256 + 3 + 2, writer()->CancelButton);
        prompts.choice(QStringLiteral("Закрыть"));
        writer()->Button1Click();
        QVERIFY(record());
        QVERIFY(sim->setEeprom(imageOf(controllerSettings()))); // back as it was

        // the on-line read: cancelled, then complete
        TFormSetup* setup = form->dialogs().FormSetup;
        setup->show();
        prompts.clear();
        QVERIFY(sim->resetCounters());
        cancelDuring(1 + 50, setup->StopBtn); // after the probe
        setup->BitBtn1Click();
        QCOMPARE(prompts.shown.size(), 1); // the probe's box only
        QVERIFY(!OnlineMode);
        QCOMPARE(setup->LabelEdit1->text(), QStringLiteral("User stop read data!"));
        const QStringList probeAndRead = QStringList{"on"} + blockRange('r', 0, 49);
        QCOMPARE(requestKinds(sim->requestLog()), probeAndRead);
        QVERIFY(record());
        prompts.clear();
        setup->BitBtn1Click();
        QVERIFY(OnlineMode);
        QCOMPARE(prompts.last(), kReceived);
        QVERIFY(!record()); // the controller holds the earlier image
        setup->BitBtn1Click(); // off-line
        setup->hide();
        reader()->show();

        // "Прочитать": cancelled, the settings as they were
        const QByteArray open = imageOf(Settings);
        prompts.clear();
        QVERIFY(sim->resetCounters());
        cancelDuring(40, reader()->CancelButton);
        reader()->Button1Click();
        QVERIFY(prompts.shown.isEmpty());
        QCOMPARE(reader()->Edit1->text(), QStringLiteral("User stop read data!"));
        QCOMPARE(requestKinds(sim->requestLog()), blockRange('r', 0, 39));
        QCOMPARE(imageOf(Settings), open);
        reader()->hide();
    }

    // The record on disk: what is saved loads again; a record without its
    // intended image, or with a block number out of range, is none.
    void recordFile()
    {
        const InterruptedWriteStore store(path(QStringLiteral("records")));
        InterruptedWrite w;
        w.port = QStringLiteral("COM2");
        w.device = QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_A50285BI-if00-port0");
        w.serial = QStringLiteral("A 17/3");
        w.time = QDateTime(QDate(2026, 12, 13), QTime(10, 40, 5));
        w.intended = imageOf(relaysChanged());
        w.backup = imageOf(controllerSettings());
        w.planned = {176, 177, 189};
        store.save(w, true);
        w.written = {176, 177};
        store.save(w);
        auto back = store.load(w.device);
        QVERIFY(back);
        QCOMPARE(back->port, w.port);
        QCOMPARE(back->serial, w.serial);
        QCOMPARE(back->time, w.time);
        QCOMPARE(back->intended, w.intended);
        QCOMPARE(back->backup, w.backup);
        QCOMPARE(back->planned, w.planned);
        QCOMPARE(back->written, w.written);
        QCOMPARE(back->interruptedText(),
                 QStringLiteral("Запись прервана: записано 2 из 3 блоков, контроллер содержит смешанные настройки."));
        QVERIFY(!store.load(QStringLiteral("/dev/ttyUSB0")));
        QCOMPARE(store.all().size(), 1);

        // no earlier image: loads, without one
        w.backup.clear();
        store.save(w, true);
        QVERIFY(store.load(w.device) && !store.load(w.device)->hasBackup());

        const QString text = store.pathFor(w.device);
        QFile f(text);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray saved = f.readAll();
        f.close();
        const auto broken = [&](const QByteArray& bytes) {
            QFile g(text);
            return g.open(QIODevice::WriteOnly | QIODevice::Truncate) && g.write(bytes) == bytes.size();
        };
        QVERIFY(broken(QByteArray(saved).replace("written\t176,177", "written\t176,256")));
        QVERIFY(!store.load(w.device));
        QVERIFY(broken(saved.mid(1)));
        QVERIFY(!store.load(w.device));
        QVERIFY(broken(saved));
        QVERIFY(QFile::remove(InterruptedWriteStore::intendedPath(text)));
        QVERIFY(!store.load(w.device));
        store.remove(w.device);
        QVERIFY(!QFile::exists(text));
        QVERIFY(store.all().isEmpty());
    }

    // The time left: from the line speed at first, then from what the
    // requests took; one bar over the phases.
    void meter()
    {
        TransferMeter m(9600);
        m.plan(256, 14, 14, 4);
        QCOMPARE(m.blocksTotal(), 284);
        const double wire = (256.0 * 19 + 14 * 17 + 14 * 19 + 4 * 11) * 11 / 9600;
        QVERIFY(qAbs(m.secondsLeft() - wire) < 0.01);
        QCOMPARE(m.text(), QStringLiteral("Блоки: 0 из 284, осталось %1").arg(secondsText(wire)));
        m.start();
        for (int i = 0; i < 256; ++i)
            m.step(TransferStep::ReadBlock);
        QCOMPARE(m.blocksDone(), 256);
        QCOMPARE(m.permille(), 1000 * 256 * 19 / (256 * 19 + 14 * 17 + 14 * 19 + 4 * 11));
        m.plan(0, 0, 0, 0); // nothing differed
        QCOMPARE(m.permille(), 1000);
        QCOMPARE(secondsText(65.2), QStringLiteral("1 мин 06 с"));
        QCOMPARE(secondsText(0), QStringLiteral("0 с"));
    }
};

QTEST_MAIN(TestChangedWrite)
#include "tst_changedwrite.moc"
