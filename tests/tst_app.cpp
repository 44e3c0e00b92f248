// The application offscreen: start-up texts, the file commands with every
// answer, Тест2, and against vkm-sim the settings dialog, read all, write all,
// WriteOnLine and the on-line connection.

#include "app/application.h"
#include "app/readcontroller.h"
#include "app/sdimain.h"
#include "app/portdevices.h"
#include "app/setup.h"
#include "app/writecontroller.h"
#include "core/defaults.h"
#include "core/files.h"
#include "core/image.h"
#include "core/state.h"
#include "link/online.h"
#include "link/protocol.h"
#include "link/session.h"
#include "link/speedsearch.h"
#include "link/startport.h"
#include "service/acp.h"
#include "service/cap.h"
#include "service/datetrans.h"
#include "service/testall.h"
#include "apprig.h"
#include "service/readcontrollerxmemory.h"
#include "service/setspeedcontroller.h"
#include "filelimit.h"
#include "simfixture.h"
#include "suite.h"
#include "vkmprocess.h"

#include <QAction>
#include <QMessageBox>
#include <QTranslator>
#include <QTreeWidget>
#include <QCheckBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QProcess>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <memory>

using namespace vkm;

namespace {

QByteArray settingsBytes() { return QByteArray(reinterpret_cast<const char*>(Settings.bytes()), kSettingsSize); }

void writeRaw(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readRaw(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// EEPROM block b = requests "01 05 ..." (WriteBlock) in the simulator's log:
// the address bytes follow the command byte.
QList<int> writtenBlocks(const QStringList& log)
{
    QList<int> blocks;
    for (const QString& line : log) {
        const QStringList b = line.split(QLatin1Char(' '));
        if (b.size() > 6 && b[1] == QLatin1String("05")) {
            const int addr = b[2].toInt(nullptr, 16) | (b[3].toInt(nullptr, 16) << 8) | (b[4].toInt(nullptr, 16) << 16);
            blocks << addr / 8;
        }
    }
    return blocks;
}

// A request in the simulator's log: its address byte, command byte and, for
// a ReadWord, its selector byte.
struct Wire {
    int address = -1;
    int command = -1;
    int selector = -1;
};
Wire wire(const QString& line)
{
    const QStringList b = line.split(QLatin1Char(' '));
    Wire w;
    w.address = b.value(0).toInt(nullptr, 16);
    w.command = b.value(1).toInt(nullptr, 16);
    if (w.command == 6 && b.size() == 7)
        w.selector = b[5].toInt(nullptr, 16);
    return w;
}
// The first request at or after `from` whose selector is `selector`; -1: none.
int firstWithSelector(const QStringList& log, int selector, int from = 0)
{
    for (int i = from; i < log.size(); ++i)
        if (wire(log[i]).selector == selector)
            return i;
    return -1;
}

// Calls `step` every 5 ms until it returns true (it has done its part).
void whenever(QObject* owner, std::function<bool()> step)
{
    auto* t = new QTimer(owner);
    t->setInterval(5);
    QObject::connect(t, &QTimer::timeout, t, [t, step] {
        if (step())
            t->deleteLater();
    });
    t->start();
}

} // namespace

class TestApp : public QObject, private AppRig {
    Q_OBJECT
    QTemporaryDir dir;

    QString path(const QString& name) { return dir.filePath(name); }

    // A fresh vkm.ini mapping COM1 to `device`, the session and the window.
    void startApp(const QString& device, const QString& com2 = {})
    {
        closeWindow();
        const QString ini = path(QStringLiteral("vkm.ini"));
        QFile::remove(ini);
        QString ports = QStringLiteral("[Ports]\nCOM1=%1\nCOM3=%1\n").arg(device);
        if (!com2.isEmpty())
            ports += QStringLiteral("COM2=%1\n").arg(com2);
        writeRaw(ini, ports.toUtf8());
        QVERIFY(showWindow(ini));
    }
    // A first start: no vkm.ini; the USB adapters are those of `byIdDir`.
    void startFresh(const QString& byIdDir)
    {
        closeWindow();
        QFile::remove(path(QStringLiteral("vkm.ini")));
        link = std::make_unique<LinkSession>(path(QStringLiteral("vkm.ini")));
        link->byIdDir = byIdDir;
        form = std::make_unique<TSDIAppForm>(*link, prompts);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTest::qWait(20); // a box would come now
    }
    bool startSim(const QStringList& options = {})
    {
        sim = std::make_unique<SimFixture>();
        if (!sim->start(options))
            return false;
        startApp(sim->ptyPath());
        return true;
    }

    // Once the ADC dialog is up (`shown` starts then): channel `channel`
    // chosen, a few ticks, the dialog closed.
    void tickAdcWhenShown(QElapsedTimer& shown, int channel)
    {
        TFormACP* acp = form->dialogs().FormACP;
        whenever(form.get(), [this, acp, &shown, channel] {
            if (!acp->isVisible())
                return false;
            if (!shown.isValid()) {
                shown.start();
                child<QComboBox>(*acp, "ComboBox1")->setCurrentIndex(channel);
            }
            if (shown.elapsed() < 1300)
                return false;
            acp->reject();
            return true;
        });
    }

private slots:
    void initTestCase() { QDir::setCurrent(dir.path()); }
    void init()
    {
        prompts.clear();
        setOnlineMode(false);
    }
    void cleanup()
    {
        VKM_VERIFY_NO_UNEXPECTED_BOX(prompts);
        closeAll();
    }

    // The window icon: linked into the application from its resources, a
    // drawn picture in each of its sizes.
    void windowIcon()
    {
        const QIcon icon = applicationIcon();
        QCOMPARE(icon.availableSizes().size(), 8);
        for (const QSize& size : icon.availableSizes()) {
            const QImage image = icon.pixmap(size).toImage();
            QCOMPARE(image.size(), size);
            QVERIFY2(image.pixelColor(size.width() / 2, size.height() / 2).alpha() == 255, qPrintable(QString::number(size.width())));
        }
    }

    void startupTexts()
    {
        QVERIFY(startSim());
        QCOMPARE(form->windowTitle(), QStringLiteral("Управление Тензар - 4.2 : noName.bin"));
        QCOMPARE(form->StatusBar[0]->text(), QStringLiteral("Версия 4.2"));
        QCOMPARE(form->StatusBar[1]->text(), QStringLiteral("Состояние: OffLine"));
        QCOMPARE(form->StatusBar[2]->text(), QStringLiteral("Код ошибки: 000"));
        QCOMPARE(form->StatusBar[3]->text(), QStringLiteral("\u0421\u041e\u041c1,9600,8,N,2"));
        QVERIFY(link->port.isOpen());
        QVERIFY(prompts.shown.isEmpty());

        // Exit closes the port and writes sections "main" and "Dtrans"
        form->move(40, 50);
        form->resize(500, 150);
        form->actionFor(QStringLiteral("Выход"))->trigger();
        QVERIFY(!link->port.isOpen());
        IniFile ini(link->ini.path());
        ini.load();
        QCOMPARE(ini.intValue(ini::kMain, ini::kFormVersion), std::optional<int>(0));
        QCOMPARE(ini.intValue(ini::kMain, ini::kShowCmd), std::optional<int>(1));
        const QStringList norm = ini.value(ini::kMain, ini::kNormPos).value_or(QString()).split(QLatin1Char(','));
        QCOMPARE(norm.size(), 4);
        QCOMPARE(norm[2].toInt() - norm[0].toInt(), 500);
        QCOMPARE(ini.intValue(ini::kDtrans, ini::kComNumber), std::optional<int>(1));
    }

    // VKM_GRAB_DIR=folder: pictures of the window and the dialogs to look at.
    void pictures()
    {
        const QString out = qEnvironmentVariable("VKM_GRAB_DIR");
        if (out.isEmpty())
            QSKIP("VKM_GRAB_DIR not set");
        QVERIFY(startSim());
        form->grab().save(out + QStringLiteral("/main.png"));
        // every dialog of the application, named after its class
        for (QDialog* dlg : form->findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
            const QString name = QString::fromLatin1(dlg->metaObject()->className()).section(QLatin1String("::"), -1);
            dlg->show();
            QVERIFY(QTest::qWaitForWindowExposed(dlg));
            dlg->grab().save(out + QLatin1Char('/') + name + QStringLiteral(".png"));
            dlg->hide();
        }
    }

    // Every menu item that opens a dialog shows the one instance created at
    // start-up, modally; closing it returns to the window.
    void menuOpensEachDialog_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("dialogClass");
        const QList<QPair<const char*, const char*>> items = {
            {"Общие настройки", "TFormSetup"},
            {"Аналоговые входы", "TFormAnalogModule"},
            {"Формулы", "TFormFormula"},
            {"Дисплей", "TFormDisplay"},
            {"Кривые", "TFormCurves"},
            {"Реле", "TFormRelay"},
            {"Переключатели", "TFormSwitsh"},
            {"Точки переключений", "TFormSwitchPoint"},
            {"Характеристики", "TFormCharacterModule"},
            {"Идентификация", "TFormStrings"},
            {"АЦП", "TFormACP"},
            {"ЦАП", "TFormCAP"},
            {"Настройка", "TDateTrans"},
            {"Тест каналов", "TFormTestAll"},
            {"Чтение всей Flash", "TFormReadControllerXMemory"},
            {"Установить скорость обмена", "TFormSetSpeedController"},
            {"Загрузка настроек", "TFormWriteController"},
            {"Чтение настроек", "TFormReadController"},
            {"О программе...", "TAboutBox"},
        };
        for (const auto& [item, cls] : items)
            QTest::newRow(item) << QString::fromUtf8(item) << QStringLiteral("vkm::") + QLatin1String(cls);
    }
    void menuOpensEachDialog()
    {
        QFETCH(QString, item);
        QFETCH(QString, dialogClass);
        QVERIFY(startSim());
        QAction* a = form->actionFor(item);
        QVERIFY(a);
        QVERIFY(a->isEnabled());
        QString shownClass;
        QObject* owner = nullptr;
        int instances = 0;
        QTimer::singleShot(0, form.get(), [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w)
                return;
            shownClass = QString::fromLatin1(w->metaObject()->className());
            owner = w->parent();
            for (QWidget* c : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                instances += QString::fromLatin1(c->metaObject()->className()) == shownClass;
            static_cast<QDialog*>(w)->reject();
        });
        a->trigger();
        QCOMPARE(shownClass, dialogClass);
        QCOMPARE(owner, form.get());
        QCOMPARE(instances, 1);
    }

    // A port whose device is missing: said in plain words, the port field
    // says closed; every operation that needs the line reports the closed
    // port once, sends nothing and shows no failure of the controller; once
    // the device is there (the simulator on the mapped link path) the port
    // opens by itself and the next read works.
    void portThatDoesNotOpen()
    {
        const QString device = path(QStringLiteral("line"));
        QFile::remove(device);
        // The port the user chose: its failure comes once, after the window is up.
        form.reset();
        link.reset();
        writeRaw(path(QStringLiteral("vkm.ini")), QStringLiteral("[Ports]\nCOM1=%1\n").arg(device).toUtf8());
        link = std::make_unique<LinkSession>(path(QStringLiteral("vkm.ini")));
        form = std::make_unique<TSDIAppForm>(*link, prompts);
        form->show();
        QVERIFY(prompts.shown.isEmpty());
        const QString reason = QStringLiteral("Порт COM1 (%1) не открыт: устройство не найдено "
                                              "(адаптер не подключён или путь указан неверно)").arg(device);
        QCOMPARE(form->StatusBar[3]->text(), QStringLiteral("\u0421\u041e\u041c1 (%1): закрыт").arg(device));
        QCOMPARE(form->StatusBar[3]->toolTip(), reason);
        const QString closed = QStringLiteral("Error: ") + reason;
        QTRY_COMPARE(prompts.shown, QStringList{closed});
        QTest::qWait(50);
        QCOMPARE(prompts.shown, QStringList{closed});
        prompts.clear();

        Dialogs& d = form->dialogs();
        const std::vector<std::pair<QString, std::function<void()>>> operations = {
            {"read all", [&] { d.FormReadController->Button1->click(); }},
            {"write all", [&] { d.FormWriteController->Button1->click(); }},
            {"flash dump", [&] {
                 d.FormReadControllerXMemory->findChild<QCheckBox*>("Sector1")->setChecked(true);
                 d.FormReadControllerXMemory->findChild<QPushButton*>("btRead")->click();
             }},
            {"controller speed", [&] {
                 d.FormSetSpeedController->findChild<QRadioButton*>("Baud19200")->setChecked(true);
                 d.FormSetSpeedController->findChild<QPushButton*>("btSet")->click();
             }},
            {"on-line", [&] { d.FormSetup->BitBtn1->click(); }},
        };
        d.FormReadControllerXMemory->setDirectory(dir.path());
        for (const auto& [name, run] : operations) {
            link->log.clear();
            run();
            QVERIFY2(prompts.shown == QStringList{closed}, qPrintable(name + ": " + prompts.shown.join('|')));
            // one attempt, no retries
            QVERIFY2(link->log.lines().count(QStringLiteral("!!! Error !!!")) == 1, qPrintable(name));
            QVERIFY2(!link->log.lines().contains(QStringLiteral("Ok!")), qPrintable(name));
            prompts.clear();
        }
        QVERIFY(!OnlineMode);

        sim = std::make_unique<SimFixture>();
        QVERIFY(sim->start({"--link", device}));
        QTRY_COMPARE_WITH_TIMEOUT(form->StatusBar[3]->text(), QStringLiteral("\u0421\u041e\u041c1,9600,8,N,2"), 3000);
        QVERIFY(link->port.isOpen());
        d.FormReadController->Button1->click();
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("Information: Данные получены!")});
        prompts.clear();
    }

    // ---- The first start --------------------------------------------------

    // No vkm.ini: without an adapter nothing is opened and no box is shown;
    // the port field says how to choose one. A request meets the closed port
    // in the same words. The next start remembers that none was chosen;
    // choosing one in the settings dialog opens it.
    void firstStartWithoutAnAdapter()
    {
        QTemporaryDir byId;
        startFresh(byId.path());
        QVERIFY(prompts.shown.isEmpty());
        QVERIFY(!link->port.isOpen());
        QCOMPARE(form->StatusBar[3]->text(), QStringLiteral("Порт не выбран — Файл → Общие настройки"));
        QVERIFY(!link->watcher.watching());
        form->dialogs().FormReadController->Button1->click();
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("Error: Порт не выбран — Файл → Общие настройки")});
        prompts.clear();
        form->dialogs().FormSetup->FindBtn->click(); // nothing opened to look on
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("Error: Порт не выбран — Файл → Общие настройки")});
        QVERIFY(!link->port.isOpen());
        prompts.clear();
        form->close();
        IniFile ini(path(QStringLiteral("vkm.ini")));
        ini.load();
        QCOMPARE(ini.intValue(ini::kPortChoice, ini::kPortChosen), std::optional<int>(0));

        // the next start: still none chosen, nothing opened
        link = std::make_unique<LinkSession>(path(QStringLiteral("vkm.ini")));
        link->byIdDir = byId.path();
        form = std::make_unique<TSDIAppForm>(*link, prompts);
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTest::qWait(20);
        QVERIFY(prompts.shown.isEmpty());
        QVERIFY(!link->port.isOpen());

        // the user names a device in "Общие настройки"
        sim = std::make_unique<SimFixture>();
        QVERIFY(sim->start());
        TFormSetup* setup = form->dialogs().FormSetup;
        QTimer::singleShot(0, setup, [&] {
            for (QRadioButton* item : setup->comItems)
                QVERIFY(!item->isChecked());
            grab(*setup, "setup-no-port");
            setup->comItems[0]->click();
            prompts.clear(); // /dev/ttyS0 may not open here
            setup->Devices->DevicePath->setText(sim->ptyPath());
            setup->Devices->AssignButton->click();
            setup->OKBtn->click();
        });
        form->SetupExecute();
        QVERIFY(link->port.isOpen());
        QCOMPARE(form->StatusBar[3]->text(), QStringLiteral("\u0421\u041e\u041c1,9600,8,N,2"));
        ini.load();
        QCOMPARE(ini.intValue(ini::kPortChoice, ini::kPortChosen), std::optional<int>(1));
    }

    // No vkm.ini and one USB adapter (a by-id name of the simulator's pty):
    // COM1 is mapped to it by that name and opened, without a box.
    void firstStartWithOneAdapter()
    {
        sim = std::make_unique<SimFixture>();
        QVERIFY(sim->start());
        QTemporaryDir byId;
        const QString adapter = byId.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
        QVERIFY(QFile::link(sim->ptyPath(), adapter));
        startFresh(byId.path());
        QVERIFY(prompts.shown.isEmpty());
        QVERIFY(link->port.isOpen());
        QCOMPARE(link->port.device(), adapter);
        QCOMPARE(form->StatusBar[3]->text(), QStringLiteral("\u0421\u041e\u041c1,9600,8,N,2"));
        IniFile ini(path(QStringLiteral("vkm.ini")));
        ini.load();
        QCOMPARE(ini.value(ini::kPorts, ini::portKey(1)), std::optional<QString>(adapter));
        QCOMPARE(ini.intValue(ini::kPortChoice, ini::kPortChosen), std::optional<int>(1));
        uint16_t v = 0;
        QVERIFY(!link->protocol.ReadWord(0x1022, SpaceMemory, v));

        // two adapters: none is taken
        QVERIFY(QFile::link(QStringLiteral("/dev/null"), byId.filePath(QStringLiteral("usb-Prolific-if00"))));
        startFresh(byId.path());
        QVERIFY(!link->port.isOpen());
        QCOMPARE(form->StatusBar[3]->text(), QStringLiteral("Порт не выбран — Файл → Общие настройки"));
        QVERIFY(prompts.shown.isEmpty());
    }

    // ---- The controller's speed --------------------------------------------

    // "Найти контроллер": the controller at 38400, the port at 9600. The
    // search shows its speed and "Отмена"; found, the port runs at 38400,
    // saved in vkm.ini, and the dialog says so. Cancelled, the port keeps
    // its speed and nothing is said.
    void findControllerInSettings()
    {
        QVERIFY(startSim({"--speed", "38400"}));
        TFormSetup* setup = form->dialogs().FormSetup;
        QStringList labels;
        bool stopShown = false;
        whenever(setup, [&] {
            if (!setup->LabelEdit1->isHidden()) {
                if (setup->LabelEdit1->text().contains(QStringLiteral("бит/с"))
                    && !labels.contains(setup->LabelEdit1->text()))
                    labels << setup->LabelEdit1->text();
                stopShown = stopShown || !setup->StopBtn->isHidden();
                if (labels.size() == 2 && qEnvironmentVariableIsSet("VKM_GRAB_DIR")) {
                    grab(*setup, "setup-finding");
                    const QSize size = setup->size();
                    setup->resize(setup->minimumSizeHint());
                    grab(*setup, "setup-finding-smallest");
                    setup->resize(size);
                }
            }
            return false;
        });
        QTimer::singleShot(0, setup, [&] {
            setup->FindBtn->click();
            QVERIFY(setup->baudItems[4]->isChecked());
            QVERIFY(!setup->StopBtn->isVisible());
            setup->OKBtn->click();
        });
        form->SetupExecute();
        QCOMPARE(prompts.shown, QStringList{QStringLiteral("Information: Контроллер найден: COM1 (%1) отвечает на "
                                                           "38400 бит/с. Порт переключён на эту скорость.")
                                                .arg(sim->ptyPath())});
        QCOMPARE(labels.value(0), QStringLiteral("Поиск контроллера: 9600 бит/с (1 из 7)"));
        QVERIFY(stopShown);
        QCOMPARE(form->StatusBar[3]->text(), QStringLiteral("\u0421\u041e\u041c1,38400,8,N,2"));
        IniFile ini(link->ini.path());
        ini.load();
        QCOMPARE(ini.intValue(ini::kDtrans, ini::kBaud), std::optional<int>(38400));
        QCOMPARE(ini.intValue(ini::kSpeedSearch, ini::kLastWorking), std::optional<int>(38400));
        prompts.clear();

        // cancelled during the second probe of a silent line
        QVERIFY(sim->resetCounters());
        QVERIFY(sim->silentAfter(0));
        whenever(setup, [&] {
            if (!setup->LabelEdit1->text().contains(QStringLiteral("(2 из 7)")))
                return false;
            setup->StopBtn->click();
            return true;
        });
        QTimer::singleShot(0, setup, [&] {
            setup->FindBtn->click();
            setup->OKBtn->click();
        });
        form->SetupExecute();
        QVERIFY2(prompts.shown.isEmpty(), qPrintable(prompts.shown.join('|')));
        QCOMPARE(link->port.baud(), 38400);
        QVERIFY(link->port.isOpen());
        QCOMPARE(sim->requestCount(), 2); // the third probe was not sent
    }

    // The on-line probes show their progress with "Отмена"; nobody answering
    // ends with the hint, "Отмена" ends them with nothing said.
    void onlineProbesShowProgressAndCancel()
    {
        QVERIFY(startSim({"--speed", "19200"}));
        TFormSetup* setup = form->dialogs().FormSetup;
        QString label;
        whenever(setup, [&] {
            if (setup->LabelEdit1->isHidden() || setup->StopBtn->isHidden())
                return false;
            grab(*setup, "setup-probing");
            label = setup->LabelEdit1->text();
            setup->StopBtn->click();
            return true;
        });
        setup->BitBtn1Click();
        QCOMPARE(label, QStringLiteral("Проверка связи: проба 1 из 10"));
        QVERIFY(prompts.shown.isEmpty());
        QVERIFY(!OnlineMode);
        QVERIFY(!setup->StopBtn->isVisible());
        QCOMPARE(setup->BitBtn1->text(), QStringLiteral("OnLine"));
        QVERIFY(setup->BitBtn1->isEnabled());
    }

    // "Да" after a speed change: the port follows and keeps the speed in
    // vkm.ini; a controller that kept its old speed brings the port back,
    // and the dialog says at which speed it answers; "Нет" changes nothing.
    void speedChangeFollows_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("portBaud");
        QTest::newRow("yes, followed") << QStringList{} << int(Prompter::Answer::Yes) << 57600;
        QTest::newRow("yes, refused, back") << QStringList{"--keep-speed"} << int(Prompter::Answer::Yes) << 9600;
        QTest::newRow("no") << QStringList{} << int(Prompter::Answer::No) << 9600;
    }
    void speedChangeFollows()
    {
        QFETCH(QStringList, options);
        QFETCH(int, answer);
        QFETCH(int, portBaud);
        QVERIFY(startSim(options));
        TFormSetSpeedController* d = form->dialogs().FormSetSpeedController;
        prompts.answer(Prompter::Answer(answer));
        QTimer::singleShot(0, d, [&] {
            d->findChild<QRadioButton*>("Baud57600")->setChecked(true);
            d->btSetClick();
            grab(*d, (QByteArray("speed-") + QTest::currentDataTag()).constData());
            d->reject();
        });
        d->exec();
        const QString question = QStringLiteral("Question Confirmation: Перейти на скорость 57600 бит/с?");
        QCOMPARE(prompts.shown.value(0), question);
        QCOMPARE(link->port.baud(), portBaud);
        QVERIFY(link->port.isOpen());
        const QString outcome = child<QLabel>(*d, "Outcome")->text();
        IniFile ini(link->ini.path());
        ini.load();
        if (answer == int(Prompter::Answer::No)) {
            QCOMPARE(prompts.shown, QStringList{question});
            QCOMPARE(outcome, TFormSetSpeedController::setMessage(57600));
            QCOMPARE(sim->controllerSpeed(), 57600L);
        } else if (portBaud == 57600) {
            QCOMPARE(prompts.shown, QStringList{question});
            QCOMPARE(outcome, QStringLiteral("Порт переключён на 57600 бит/с, контроллер отвечает."));
            QCOMPARE(ini.intValue(ini::kDtrans, ini::kBaud), std::optional<int>(57600));
            QCOMPARE(form->StatusBar[3]->text(), QStringLiteral("\u0421\u041e\u041c1,57600,8,N,2"));
        } else {
            const QString back = QStringLiteral("Контроллер не отвечает на 57600 бит/с; порт возвращён на 9600 бит/с, "
                                                "контроллер отвечает на 9600 бит/с.");
            QCOMPARE(prompts.shown, QStringList({question, QStringLiteral("Error: ") + back}));
            QCOMPARE(outcome, back);
            QCOMPARE(ini.intValue(ini::kDtrans, ini::kBaud), std::optional<int>(9600));
        }
        uint16_t v = 0;
        if (answer == int(Prompter::Answer::Yes))
            QVERIFY(!link->protocol.ReadWord(0x1022, SpaceMemory, v));
        prompts.clear();
    }

    // The device going away while on-line ends on-line mode as the off-line
    // button would, with the port's reason in the state field; the port
    // opening again does not bring on-line back.
    void onlineEndsWhenThePortCloses()
    {
        const QString line = path(QStringLiteral("online-line"));
        sim = std::make_unique<SimFixture>();
        QVERIFY(sim->start({"--link", line}));
        startApp(line);
        TFormSetup* setup = form->dialogs().FormSetup;
        setup->BitBtn1Click();
        QVERIFY(OnlineMode);
        prompts.clear();
        sim->kill();
        QTRY_VERIFY(!OnlineMode);
        QCOMPARE(ApplyCaption, QStringLiteral("Применить"));
        QCOMPARE(setup->BitBtn1->text(), QStringLiteral("OnLine"));
        QCOMPARE(form->StatusBar[1]->text(),
                 QStringLiteral("Состояние : Off Line (устройство отключено во время работы)"));
        QVERIFY(prompts.shown.isEmpty());
        sim = std::make_unique<SimFixture>();
        QVERIFY(sim->start({"--link", line}));
        QTRY_VERIFY_WITH_TIMEOUT(link->port.isOpen(), 3000);
        QTest::qWait(50);
        QVERIFY(!OnlineMode);
        QCOMPARE(form->StatusBar[1]->text().left(20), QStringLiteral("Состояние : Off Line"));
    }

    void saveNamingAndOverwrite()
    {
        startApp(path(QStringLiteral("none")));
        prompts.clear();
        // no dot: ".bin" appended; a dot: used unchanged
        prompts.file(path(QStringLiteral("crane")));
        form->FileSave1Execute();
        QCOMPARE(readRaw(path(QStringLiteral("crane.bin"))), settingsBytes());
        QCOMPARE(form->windowTitle(), CaptionText(path(QStringLiteral("crane.bin"))));
        QCOMPARE(prompts.last(), QStringLiteral("Plain: Данные сохранены!"));
        prompts.file(path(QStringLiteral("crane.dat")));
        form->FileSave1Execute();
        QVERIFY(QFile::exists(path(QStringLiteral("crane.dat"))));
        // the save dialog starts with the name last completed
        QCOMPARE(prompts.saveInitialNames, QStringList({QString(), path(QStringLiteral("crane.bin"))}));

        // over an existing file: No and a closed box write nothing
        for (auto answer : {Prompter::Answer::No, Prompter::Answer::Closed}) {
            prompts.clear();
            writeRaw(path(QStringLiteral("old.bin")), "old");
            prompts.file(path(QStringLiteral("old.bin")));
            prompts.answer(answer);
            form->FileSave1Execute();
            QCOMPARE(readRaw(path(QStringLiteral("old.bin"))), QByteArray("old"));
            QCOMPARE(prompts.shown, QStringList({QStringLiteral("Save"),
                QStringLiteral("Question Confirmation: Такой файл существует. Перезаписать файл?")}));
        }
        prompts.clear();
        prompts.file(path(QStringLiteral("old.bin")));
        prompts.answer(Prompter::Answer::Yes);
        form->FileSave1Execute();
        QCOMPARE(readRaw(path(QStringLiteral("old.bin"))).size(), qsizetype(kSettingsSize));

        // a cancelled dialog does nothing; a folder that cannot be written
        // reports the failure and leaves the caption
        prompts.clear();
        const QString caption = form->windowTitle();
        prompts.file(std::nullopt);
        form->FileSave1Execute();
        prompts.file(path(QStringLiteral("missing/x.bin")));
        form->actionFor(QStringLiteral("Сохранить"))->trigger();
        QCOMPARE(form->windowTitle(), caption);
        QVERIFY(prompts.last().startsWith(QStringLiteral("Error: ")));
    }

    void openSizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("answer"); // -1: no question expected
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("lastBox");
        QTest::newRow("15072") << 15072 << -1 << true << QString();
        QTest::newRow("longer") << 20000 << -1 << true << QString();
        QTest::newRow("14696 Yes") << 14696 << int(Prompter::Answer::Yes) << true << QString();
        QTest::newRow("14696 No") << 14696 << int(Prompter::Answer::No) << false << QString();
        QTest::newRow("14696 closed") << 14696 << int(Prompter::Answer::Closed) << false << QString();
        QTest::newRow("100 Yes") << 100 << int(Prompter::Answer::Yes) << false
                                 << QStringLiteral("Error: Ошибка формата файла!");
    }
    void openSizes()
    {
        QFETCH(int, size);
        QFETCH(int, answer);
        QFETCH(bool, opened);
        QFETCH(QString, lastBox);
        startApp(path(QStringLiteral("none")));
        prompts.clear();
        QByteArray data(size, 0);
        for (int i = 0; i < size; ++i)
            data[i] = char(i * 7);
        const QString file = path(QStringLiteral("in.bin"));
        writeRaw(file, data);
        prompts.file(file);
        if (answer >= 0)
            prompts.answer(Prompter::Answer(answer));
        form->FileOpen1Execute();
        QCOMPARE(form->windowTitle(), CaptionText(opened ? file : QStringLiteral("noName.bin")));
        if (size >= int(kSettingsSize)) {
            QCOMPARE(settingsBytes(), data.left(kSettingsSize));
            // saved again: byte-identical
            prompts.file(path(QStringLiteral("again.bin")));
            QFile::remove(path(QStringLiteral("again.bin")));
            form->FileSave1Execute();
            QCOMPARE(readRaw(path(QStringLiteral("again.bin"))), data.left(kSettingsSize));
        }
        if (answer >= 0)
            QVERIFY(prompts.shown.contains(QStringLiteral(
                "Question Error: Ошибка формата файла! Сконвертировать в новый формат версии 3.4?")));
        if (!lastBox.isEmpty())
            QCOMPARE(prompts.last(), lastBox);
        prompts.clear();
        // a missing file: the error box, nothing changed
        prompts.file(path(QStringLiteral("absent.bin")));
        const QString caption = form->windowTitle();
        form->actionFor(QStringLiteral("Открыть"))->trigger();
        QCOMPARE(form->windowTitle(), caption);
        QVERIFY(prompts.last().startsWith(QStringLiteral("Error: ")));
    }

    void exportTest2AndNew()
    {
        startApp(path(QStringLiteral("none")));
        prompts.clear();
        // Тест2 right after start-up unpacks an all-zero image
        // (the edit is not saved: "Нет" to the question)
        const QString question = QStringLiteral("Question Confirmation: Сохранить изменения в файле?");
        Settings.ChannelUse[0] = 1;
        prompts.answer(Prompter::Answer::No);
        form->Test2Execute();
        QCOMPARE(Settings.ChannelUse[0], 0);
        QCOMPARE(prompts.shown, QStringList{question});
        prompts.clear();

        Settings.ChannelUse[2] = 1;
        Settings.ScaleInMax[1] = 1234;
        // "Экспорт данных" asks where: "flash.bin" in the home folder the
        // first time, then in the folder the last export used (vkm.ini);
        // an existing file is replaced only when the user says so.
        writeRaw(path(QStringLiteral("flash.bin")), QByteArray(5000, 'x'));
        prompts.file(path(QStringLiteral("flash.bin")));
        prompts.answer(Prompter::Answer::No);
        form->ExportExecute();
        QCOMPARE(readRaw(path(QStringLiteral("flash.bin"))).size(), 5000);
        prompts.file(path(QStringLiteral("flash.bin")));
        prompts.answer(Prompter::Answer::Yes);
        form->ExportExecute();
        QCOMPARE(readRaw(path(QStringLiteral("flash.bin"))).size(), 2049);
        const QString overwrite = QStringLiteral("Question Confirmation: Такой файл существует. Перезаписать файл?");
        QCOMPARE(prompts.shown, (QStringList{"Save", overwrite, "Save", overwrite, "Plain: Ok"}));
        QCOMPARE(prompts.saveInitialNames, (QStringList{QDir::home().filePath("flash.bin"), QDir::home().filePath("flash.bin")}));
        QVERIFY(QDir().mkpath(path(QStringLiteral("exports"))));
        prompts.file(path(QStringLiteral("exports/mine.bin")));
        form->ExportExecute();
        QCOMPARE(readRaw(path(QStringLiteral("exports/mine.bin"))).size(), 2049);
        prompts.file(std::nullopt); // cancelled: nothing written
        form->ExportExecute();
        QCOMPARE(prompts.saveInitialNames.last(), path(QStringLiteral("exports/flash.bin")));
        QVERIFY(!QFile::exists(path(QStringLiteral("exports/flash.bin"))));
        IniFile kept(link->ini.path());
        kept.load();
        QCOMPARE(kept.value(ini::kExport, ini::kFolder), std::optional<QString>(path(QStringLiteral("exports"))));
        prompts.clear();
        prompts.file(path(QStringLiteral("flash.bin")));
        prompts.answer(Prompter::Answer::Yes);
        form->ExportExecute();
        QCOMPARE(prompts.last(), QStringLiteral("Plain: Ok"));
        form->refreshMarks();
        QCOMPARE(form->windowTitle(), CaptionText(QStringLiteral("noName.bin")) + "*");
        const QByteArray before = settingsBytes();
        prompts.answer(Prompter::Answer::No);
        form->Test2Execute();
        QCOMPARE(Settings.ChannelUse[2], 1);
        QCOMPARE(Settings.ScaleInMax[1], 1234);
        (void)before;

        // New: defaults and noName.bin, the reserved bytes left as they were
        prompts.file(path(QStringLiteral("named.bin")));
        QFile::remove(path(QStringLiteral("named.bin")));
        form->FileSave1Execute();
        SettingsRecord expected = Settings;
        ResetDefaults(expected);
        form->FileNew1Execute();
        QCOMPARE(settingsBytes(), QByteArray(reinterpret_cast<const char*>(expected.bytes()), kSettingsSize));
        QCOMPARE(form->windowTitle(), CaptionText(QStringLiteral("noName.bin")));
    }

    // A disk that fills up during Save or Export: the error box, no success
    // message, the caption kept and the previous file intact byte for byte.
    void saveAndExportOnAFullDisk()
    {
        startApp(path(QStringLiteral("none")));
        prompts.clear();
        QByteArray old(kSettingsSize, 0);
        for (int i = 0; i < old.size(); ++i)
            old[i] = char(i * 13);
        writeRaw(path(QStringLiteral("keep.bin")), old);
        writeRaw(path(QStringLiteral("flash.bin")), old.left(2049));
        Settings.ScaleInMax[0] = 4242;
        form->refreshMarks();
        const QString caption = form->windowTitle();
        QVERIFY(caption.endsWith(QStringLiteral("noName.bin*")));
        {
            FileSizeLimit full(1000);
            prompts.file(path(QStringLiteral("keep.bin")));
            prompts.answer(Prompter::Answer::Yes);
            form->actionFor(QStringLiteral("Сохранить"))->trigger();
            prompts.file(path(QStringLiteral("flash.bin")));
            prompts.answer(Prompter::Answer::Yes);
            form->actionFor(QStringLiteral("Экспорт данных"))->trigger();
        }
        QCOMPARE(prompts.shown.size(), 6);
        QCOMPARE(prompts.shown[0], QStringLiteral("Save"));
        QVERIFY(prompts.shown[2].startsWith(QStringLiteral("Error: ")));
        QVERIFY2(prompts.shown[2].contains(QStringLiteral("keep.bin")), qPrintable(prompts.shown[2]));
        QCOMPARE(prompts.shown[3], QStringLiteral("Save"));
        QVERIFY(prompts.shown[5].startsWith(QStringLiteral("Error: ")));
        QVERIFY2(prompts.shown[5].contains(QStringLiteral("flash.bin")), qPrintable(prompts.shown[5]));
        QCOMPARE(form->windowTitle(), caption);
        QCOMPARE(readRaw(path(QStringLiteral("keep.bin"))), old);
        QCOMPARE(readRaw(path(QStringLiteral("flash.bin"))), old.left(2049));
        // the next Save, with room again, works
        prompts.clear();
        prompts.file(path(QStringLiteral("keep.bin")));
        prompts.answer(Prompter::Answer::Yes);
        form->FileSave1Execute();
        QCOMPARE(readRaw(path(QStringLiteral("keep.bin"))), settingsBytes());
        QCOMPARE(prompts.last(), QStringLiteral("Plain: Данные сохранены!"));
    }

    void setupDialogReopensAndWritesDtrans()
    {
        QVERIFY(startSim());
        TFormSetup* setup = form->dialogs().FormSetup;
        QTimer::singleShot(0, setup, [&] {
            QVERIFY(setup->comItems[0]->isChecked());
            QVERIFY(setup->baudItems[1]->isChecked());
            QCOMPARE(setup->comItems[0]->toolTip(), sim->ptyPath());
            setup->comItems[2]->click();  // Com3 maps to the simulator too
            setup->baudItems[3]->click(); // 19200
            QVERIFY(link->port.isOpen());
            setup->CancelBtn->click();
        });
        form->SetupExecute();
        QCOMPARE(form->StatusBar[3]->text(), QStringLiteral("\u0421\u041e\u041c3,19200,8,N,2"));
        IniFile ini(link->ini.path());
        ini.load();
        QCOMPARE(ini.intValue(ini::kDtrans, ini::kComNumber), std::optional<int>(3));
        QCOMPARE(ini.intValue(ini::kDtrans, ini::kBaud), std::optional<int>(19200));
        QCOMPARE(ini.intValue(ini::kRS, ini::kSelectComPort), std::optional<int>(2));
        QCOMPARE(ini.intValue(ini::kRS, ini::kBaudItem), std::optional<int>(3));
        QCOMPARE(ini.intValue(ini::kRS, ini::kFormVersion), std::optional<int>(0));
        QVERIFY(ini.value(ini::kRS, ini::kNormPos).has_value());

        // section "RS" naming another choice than the port acts as a click
        link->ini.setInt(ini::kRS, ini::kBaudItem, 1);
        link->ini.save();
        QTimer::singleShot(0, setup, [&] { setup->OKBtn->click(); });
        form->SetupExecute();
        QCOMPARE(link->port.baud(), 9600);
        QCOMPARE(form->StatusBar[3]->text(), QStringLiteral("\u0421\u041e\u041c3,9600,8,N,2"));

        // a section whose FormVersion is below 0 is not loaded at all
        link->ini.setInt(ini::kRS, ini::kBaudItem, 3);
        link->ini.setInt(ini::kRS, ini::kFormVersion, -1);
        link->ini.save();
        QTimer::singleShot(0, setup, [&] { setup->OKBtn->click(); });
        form->SetupExecute();
        QCOMPARE(link->port.baud(), 9600);
    }

    // The device list: a pseudo-terminal is not listed by the system, so
    // its path is typed; "Назначить" maps the chosen port number to it in
    // section "Ports" and opens the port on it, as a click on the number
    // does; the number's item and the list then show the mapping.
    void deviceTypedAsAPath()
    {
        QVERIFY(startSim());
        SimFixture second;
        const QString line = path(QStringLiteral("second-line"));
        QVERIFY(second.start({"--link", line}));
        TFormSetup* setup = form->dialogs().FormSetup;
        auto* devices = setup->Devices;
        QTimer::singleShot(0, setup, [&] {
            setup->comItems[1]->click(); // Com2: /dev/ttyS1, which does not open here
            prompts.clear();
            devices->DevicePath->setText(line);
            devices->AssignButton->click();
            QVERIFY(prompts.shown.isEmpty());
            QVERIFY(link->port.isOpen());
            QCOMPARE(link->port.comNumber(), 2);
            QCOMPARE(link->port.device(), line);
            QCOMPARE(setup->comItems[1]->text(), QStringLiteral("Com2   %1").arg(line));
            QVERIFY(setup->comItems[1]->isChecked());
            devices->RefreshButton->click();
            const auto rows = devices->DeviceList->findItems(line, Qt::MatchExactly, 0);
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows[0]->text(4), QStringLiteral("COM2"));
            // a click on a listed device maps the chosen number to it
            setup->comItems[2]->click();
            prompts.clear();
            rows[0]->treeWidget()->setCurrentItem(rows[0]);
            emit devices->DeviceList->itemClicked(rows[0], 0);
            QCOMPARE(link->port.comNumber(), 3);
            QCOMPARE(link->port.device(), line);
            grab(*setup, "setup-devices");
            setup->OKBtn->click();
        });
        form->SetupExecute();
        uint16_t v = 0;
        QVERIFY(!link->protocol.ReadWord(0x1022, SpaceMemory, v));
        QCOMPARE(second.requestCount(), 1);
        IniFile ini(link->ini.path());
        ini.load();
        QCOMPARE(ini.value(ini::kPorts, ini::portKey(2)), std::optional<QString>(line));
        QCOMPARE(ini.value(ini::kPorts, ini::portKey(3)), std::optional<QString>(line));
        QCOMPARE(ini.intValue(ini::kDtrans, ini::kComNumber), std::optional<int>(3));
        prompts.clear();
    }

    // Qt's own texts follow the locale: the standard buttons in Russian.
    void qtTextsInRussian()
    {
        QVERIFY(installQtTranslations(QLocale(QStringLiteral("ru_RU"))) >= 1);
        QMessageBox box(QMessageBox::Question, QStringLiteral("Подтверждение"), QStringLiteral("?"),
                        QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Да"));
        QCOMPARE(box.button(QMessageBox::No)->text().remove(QLatin1Char('&')), QStringLiteral("Нет"));
        for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>(Qt::FindDirectChildrenOnly)) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        QMessageBox english(QMessageBox::Question, QString(), QString(), QMessageBox::Yes);
        QCOMPARE(english.button(QMessageBox::Yes)->text().remove(QLatin1Char('&')), QStringLiteral("Yes"));
    }

    void readAllAndWriteAll()
    {
        QVERIFY(startSim());
        // write all, then read back into cleared settings
        Settings.ChannelUse[1] = 1;
        Settings.ScaleInMax[1] = 4000; // calibrated: the check finds no error
        Settings.ScaleOutMax[1] = 4321;
        TFormWriteController* w = form->dialogs().FormWriteController;
        w->Button1Click();
        QCOMPARE(w->Edit1->text(), QStringLiteral("Write data Ok!"));
        QCOMPARE(prompts.last(), QStringLiteral("Information: Данные записаны в контроллер!"));
        QCOMPARE(sim->mathState().offCount, 3);
        QCOMPARE(sim->mathState().onCount, 1);
        QVERIFY(w->Button1->isEnabled());

        ResetDefaults(Settings);
        TFormReadController* r = form->dialogs().FormReadController;
        r->Button1Click();
        QCOMPARE(r->Edit1->text(), QStringLiteral("Read data Ok!"));
        QCOMPARE(prompts.last(), QStringLiteral("Information: Данные получены!"));
        QCOMPARE(Settings.ScaleOutMax[1], 4321);

        // a controller that stops answering at block 100, the one block
        // that differs (the X of point 1 of curve 8, image offset 800)
        Settings.CurvePoints[8][1][0] ^= 0x55;
        sim->resetCounters();
        QVERIFY(sim->fault(QStringLiteral("noreply,cmd=5,addr=800")));
        w->Button1Click();
        QCOMPARE(w->Edit1->text(), QStringLiteral("Error write data!"));
        QCOMPARE(prompts.last(), QStringLiteral("Error: Ошибка записи данных!"));
        QVERIFY(sim->mathState().onCount >= 1);
        QVERIFY(sim->mathState().on);

        QVERIFY(sim->clearFaults());
        QVERIFY(sim->fault(QStringLiteral("noreply,cmd=4,addr=800")));
        const QByteArray before = settingsBytes();
        r->Button1Click();
        QCOMPARE(r->Edit1->text(), QStringLiteral("Error read data!"));
        QCOMPARE(prompts.last(), QStringLiteral("Error: Ошибка чтения!"));
        QCOMPARE(settingsBytes(), before);
        QVERIFY(r->Button1->isEnabled() && r->Button2->isEnabled());
        prompts.clear();
    }

    void writeOnLineBlocks_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("analog") << 0 << 66 << 0 << 9;
        QTest::newRow("strings") << 1538 << 1898 << 192 << 238;
        QTest::newRow("one block") << 1 << 2 << 0 << 1;
        QTest::newRow("relays") << 1408 << 1508 << 176 << 189;
    }
    void writeOnLineBlocks()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, first);
        QFETCH(int, last);
        QVERIFY(startSim());
        sim->resetCounters();
        QCOMPARE(form->context().writeOnLine(from, to), 0);
        QList<int> expected;
        for (int b = first; b <= last; ++b)
            expected << b;
        QCOMPARE(writtenBlocks(sim->requestLog()), expected);
        QCOMPARE(form->dialogs().FormWriteController->Edit1->text(), QStringLiteral("Write data Ok!"));
        QCOMPARE(sim->mathState().offCount, 3);
    }

    void onlineConnection()
    {
        // an erased controller that misses the first probe
        QVERIFY(startSim());
        QVERIFY(sim->fault(QStringLiteral("noreply,space=254,count=3")));
        TFormSetup* setup = form->dialogs().FormSetup;
        Settings.ChannelUse[0] = 1;
        setup->BitBtn1Click();
        QCOMPARE(prompts.shown, QStringList({
            QStringLiteral("Information: Прибор подключен в режиме OnLine!. Сейчас произойдет чтение настроек из прибора!"),
            QStringLiteral("Information: Прибор не настроен!")}));
        QVERIFY(OnlineMode);
        QCOMPARE(ApplyCaption, QStringLiteral("Применить On-Line"));
        QCOMPARE(setup->BitBtn1->text(), QStringLiteral("OffLine"));
        QCOMPARE(form->StatusBar[1]->text(), QStringLiteral("Состояние : On Line"));
        QCOMPARE(Settings.ChannelUse[0], 0);
        QVERIFY(!setup->pbar->isVisible() && !setup->LabelEdit1->isVisible());

        // going off-line sends nothing and keeps the settings
        Settings.ChannelUse[0] = 1;
        sim->resetCounters();
        setup->BitBtn1Click();
        QCOMPARE(sim->requestCount(), 0);
        QVERIFY(!OnlineMode);
        QCOMPARE(ApplyCaption, QStringLiteral("Применить"));
        QCOMPARE(form->StatusBar[1]->text(), QStringLiteral("Состояние : Off Line"));
        QCOMPARE(Settings.ChannelUse[0], 1);

        // one byte not 0xFF: the image is unpacked
        QByteArray image(2048, char(0xFF));
        image[0] = 1; // ChannelUse[0]
        QVERIFY(sim->setEeprom(image));
        prompts.clear();
        setup->BitBtn1Click();
        QCOMPARE(prompts.last(), QStringLiteral("Information: Данные получены!"));
        QVERIFY(OnlineMode);
        setOnlineMode(false);

        // a read that fails keeps the open settings and stays off-line
        QVERIFY(sim->fault(QStringLiteral("noreply,cmd=4,addr=800")));
        Settings.ScaleInMax[3] = 777;
        prompts.clear();
        setup->BitBtn1Click();
        QCOMPARE(prompts.last(), QStringLiteral("Error: Ошибка чтения!"));
        QVERIFY(!OnlineMode);
        QCOMPARE(Settings.ScaleInMax[3], 777);
        QCOMPARE(setup->BitBtn1->text(), QStringLiteral("OnLine"));
        prompts.clear();
    }

    // ---- One exchange at a time --------------------------------------------

    // The channel test closed while a slow channel reading waits, and "АЦП"
    // chosen at once: the dialog opens once the request has ended, after the
    // test's MathOn, and its own requests reach the controller.
    void closedTestThenAdcAfterItsMathOn()
    {
        QVERIFY(startSim({"--fault", "slow:40,space=10"}));
        Dialogs& d = form->dialogs();
        Protocol& p = link->protocol;
        QElapsedTimer since;
        bool closedDuringWait = false;
        bool adcOpenedDuringWait = false;
        QTimer::singleShot(50, d.FormTestAll, [&] {
            child<QCheckBox>(*d.FormTestAll, "CheckBox1")->click();
            since.start();
        });
        whenever(form.get(), [&] {
            // A channel reading of the first tick is waiting for its reply.
            if (!since.isValid() || since.elapsed() < 700 || !p.busy())
                return false;
            closedDuringWait = true;
            d.FormTestAll->reject();
            form->actionFor(QStringLiteral("АЦП"))->trigger();
            adcOpenedDuringWait = d.FormACP->isVisible();
            // A second item in the same wait finds the ADC dialog open and
            // is dropped, as the window would have refused it.
            form->actionFor(QStringLiteral("ЦАП"))->trigger();
            return true;
        });
        bool capShown = false;
        QTimer watchCap;
        connect(&watchCap, &QTimer::timeout, [&] { capShown = capShown || d.FormCAP->isVisible(); });
        watchCap.start(5);
        QElapsedTimer adcShown;
        tickAdcWhenShown(adcShown, 2);
        form->actionFor(QStringLiteral("Тест каналов"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(adcShown.isValid() && !d.FormACP->isVisible(), 10000);
        QVERIFY(closedDuringWait);
        QVERIFY(!adcOpenedDuringWait);
        QTest::qWait(100);
        QVERIFY(!capShown);
        const QStringList log = sim->requestLog();
        const int mathOn = firstWithSelector(log, 254);
        const int firstAdc = firstWithSelector(log, 5);
        QVERIFY2(mathOn > 0 && firstAdc > mathOn, qPrintable(log.join('\n')));
        // Nothing of the test after its MathOn; the ADC dialog's requests
        // came through and show a value.
        for (int i = mathOn + 1; i < log.size(); ++i)
            QCOMPARE(wire(log[i]).selector, 5);
        QVERIFY(log.size() - firstAdc >= 2);
        QVERIFY(child<QLineEdit>(*d.FormACP, "Edit1")->text() != QStringLiteral("error"));
        QVERIFY(sim->mathState().on);
    }

    // The service terminal's panel cycle: "Выход" during the pause, then a
    // dialog with live values. Only panel frames go to the panel address,
    // every other frame to the controller's.
    void terminalExitMidPauseThenLiveDialog()
    {
        QVERIFY(startSim());
        Dialogs& d = form->dialogs();
        Protocol& p = link->protocol;
        int panelFrames = 0;
        QTimer::singleShot(50, d.DateTrans, [&] {
            child<QCheckBox>(*d.DateTrans, "CheckCycle")->setChecked(true);
            child<QPushButton>(*d.DateTrans, "BitBtn1")->click(); // the cycle runs in here
        });
        whenever(form.get(), [&] {
            // in the pause after the second pass
            if (!d.DateTrans->panelRunning() || !p.idle() || sim->requestCount() < 2)
                return false;
            panelFrames = sim->requestCount();
            child<QPushButton>(*d.DateTrans, "ExitButton")->click();
            form->actionFor(QStringLiteral("АЦП"))->trigger();
            return true;
        });
        QElapsedTimer adcShown;
        tickAdcWhenShown(adcShown, 0);
        form->actionFor(QStringLiteral("Настройка"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(adcShown.isValid() && !d.FormACP->isVisible() && !d.DateTrans->panelRunning(), 10000);
        QVERIFY(panelFrames >= 2);
        const QStringList log = sim->requestLog();
        int adc = 0;
        for (const QString& line : log) {
            const Wire w = wire(line);
            QCOMPARE(w.address, w.command == 8 ? 2 : 1);
            adc += w.selector == 5;
        }
        QVERIFY2(adc >= 2, qPrintable(log.join('\n')));
        QCOMPARE(int(p.LinkAddress), 1);
    }

    // The settings dialog during the on-line read: the port and speed
    // choices and the device list are disabled, a click on "Com2" or a
    // device changes nothing, the image comes from the one controller the
    // read started on, and what waits for the line runs once the settings
    // are replaced.
    void onlineReadKeepsItsPort()
    {
        SimFixture other;
        QVERIFY(other.start());
        QVERIFY(other.setEeprom(QByteArray(2048, char(0))));
        sim = std::make_unique<SimFixture>();
        QVERIFY(sim->start({"--fault", "slow:1,cmd=4"}));
        QByteArray image(2048, char(0xFF));
        image[0] = 1; // ChannelUse[0]
        QVERIFY(sim->setEeprom(image));
        startApp(sim->ptyPath(), other.ptyPath());
        TFormSetup* setup = form->dialogs().FormSetup;
        setup->show();
        Settings.ChannelUse[0] = 0;
        bool lockedDuringRead = false;
        int channelUseSeenAfterRead = -1;
        whenever(form.get(), [&] {
            if (link->protocol.idle() || sim->requestCount() < 60)
                return false;
            lockedDuringRead = !setup->selectComPort->isEnabled() && !setup->Baud->isEnabled()
                               && !setup->Devices->isEnabled();
            QTest::mouseClick(setup->comItems[1], Qt::LeftButton);
            setup->selectComPortClick(1);
            setup->BaudClick(3);
            setup->deviceChosen(other.ptyPath());
            // what waits for the line finds the settings read
            link->protocol.whenIdle([&] { channelUseSeenAfterRead = Settings.ChannelUse[0]; });
            return true;
        });
        setup->BitBtn1Click();
        QVERIFY(lockedDuringRead);
        QCOMPARE(channelUseSeenAfterRead, 1);
        QCOMPARE(prompts.last(), QStringLiteral("Information: Данные получены!"));
        QVERIFY(OnlineMode);
        QCOMPARE(Settings.ChannelUse[0], 1);
        QCOMPARE(link->port.comNumber(), 1);
        QCOMPARE(link->port.baud(), 9600);
        QCOMPARE(other.requestCount(), 0);
        QVERIFY(setup->selectComPort->isEnabled() && setup->Baud->isEnabled() && setup->Devices->isEnabled());
        setup->reject();
        setOnlineMode(false);
        prompts.clear();
    }

    // SIGTERM, SIGINT or SIGHUP to a running vkm during a channel test: the
    // test's MathOn goes out after the exchange in progress, nothing after
    // it, and the process exits with 0.
    void signalEndsTheProcessCleanly_data()
    {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void signalEndsTheProcessCleanly()
    {
        QFETCH(int, sig);
        sim = std::make_unique<SimFixture>();
        QVERIFY(sim->start({"--fault", "slow:30,space=10"}));
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath("config/vkm")));
        writeRaw(home.filePath("config/vkm/vkm.ini"), QStringLiteral("[Ports]\nCOM1=%1\n").arg(sim->ptyPath()).toUtf8());
        QProcess vkm;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        env.insert("XDG_STATE_HOME", home.filePath("state"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VKM_AUTOSTART", QStringLiteral("Тест каналов;Использовать"));
        vkm.setProcessEnvironment(env);
        vkm.start(QStringLiteral(VKM_BIN_DIR "/app/vkm"), {});
        QVERIFY(vkm.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!sim->mathState().on, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(firstWithSelector(sim->requestLog(), 10) >= 0, 5000);
        QTest::qWait(100); // into the channel readings
        ::kill(vkm.processId(), sig);
        QVERIFY(vkm.waitForFinished(10000));
        QCOMPARE(vkm.exitStatus(), QProcess::NormalExit);
        QCOMPARE(vkm.exitCode(), 0);
        QVERIFY(sim->mathState().on);
        const QStringList log = sim->requestLog();
        QCOMPARE(log.last(), QStringLiteral("01 06 00 00 00 FE FB")); // MathOn, and nothing after it
        // The main window closed as by "Выход": its placement was written.
        QVERIFY(readRaw(home.filePath("config/vkm/vkm.ini")).contains("[main]"));
    }

    // A signal asks nothing about settings that were never saved: it keeps
    // them in the history as an entry of kind "unsaved", and exits with 0.
    void signalKeepsUnsavedSettings()
    {
        QTemporaryDir home;
        QVERIFY(QDir().mkpath(home.filePath("config/vkm")));
        writeRaw(home.filePath("config/vkm/vkm.ini"), QByteArray("[Ports]\nCOM1=/nonexistent/vkm-none\n"));
        QProcess vkm;
        QProcessEnvironment env = vkmEnvironment(home);
        // the port box first, then Тест2: the settings differ from the defaults
        env.insert("VKM_AUTOSTART", QStringLiteral("OK;Тест2"));
        vkm.setProcessEnvironment(env);
        vkm.start(QStringLiteral(VKM_BIN_DIR "/app/vkm"), {});
        QVERIFY(vkm.waitForStarted());
        const QDir history(home.filePath("data/vkm/history"));
        // Тест2 keeps the settings it replaced
        QTRY_VERIFY_WITH_TIMEOUT(!history.entryList({"*-replaced*.bin"}).isEmpty(), 10000);
        ::kill(vkm.processId(), SIGTERM);
        QVERIFY(vkm.waitForFinished(10000));
        QCOMPARE(vkm.exitCode(), 0);
        const QStringList unsaved = history.entryList({"*-unsaved*.bin"});
        QCOMPARE(unsaved.size(), 1);
        // the all-zero image Тест2 unpacked: no crane type, an analog input unused
        const SettingsRecord kept = readSettingsRecord(history.filePath(unsaved.first()));
        QCOMPARE(kept.ChannelUse[0], 0);
        QCOMPARE(int(kept.CraneType.len), 0);
    }

    void onlineReadClosesReadDialog()
    {
        QVERIFY(startSim());
        setOnlineMode(true);
        TFormReadController* r = form->dialogs().FormReadController;
        QTimer::singleShot(0, r, [&] { r->Button1->click(); });
        QTimer::singleShot(20000, r, [&] { r->reject(); }); // safety net
        QCOMPARE(r->exec(), int(QDialog::Accepted));
        QCOMPARE(prompts.last(), QStringLiteral("Information: Данные получены!"));
        prompts.clear();
    }
};

QTEST_MAIN(TestApp)
#include "tst_app.moc"
