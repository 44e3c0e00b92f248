// The configurator as a desktop application: its command line (in process
// and as `vkm` without a display), the recent files across restarts, a file
// dropped on the window, the menus' mnemonics, the user guide (F1, its pages
// and pictures) and the start page before and after a read from vkm-sim.
//
// `VKM_GUIDE_PICTURES=folder tst_desktop guidePictures` draws the guide's
// pictures (the build's target guide-pictures writes doc/guide/images/).

#include "app/allparameters.h"
#include "app/application.h"
#include "app/checkdialog.h"
#include "app/commandline.h"
#include "app/dialogs.h"
#include "app/guide.h"
#include "app/comparedialog.h"
#include "app/historydialog.h"
#include "app/historykeeper.h"
#include "app/readcontroller.h"
#include "app/sdimain.h"
#include "app/setup.h"
#include "app/startpage.h"
#include "app/writecontroller.h"
#include "app/buildversion.h"
#include "core/check.h"
#include "core/codepage.h"
#include "core/defaults.h"
#include "core/describe.h"
#include "core/files.h"
#include "core/image.h"
#include "core/state.h"
#include "core/textfields.h"
#include "editors/analogmodule.h"
#include "link/recentfiles.h"
#include "link/session.h"
#include "service/acp.h"
#include "service/datetrans.h"
#include "service/readcontrollerxmemory.h"
#include "service/testall.h"
#include "ui/mnemonics.h"
#include "apprig.h"
#include "simfixture.h"
#include "suite.h"
#include "vkmprocess.h"

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>

#include <functional>
#include <memory>

using namespace vkm;

namespace {

void writeRaw(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray settingsFile(int32_t scaleOutMax)
{
    auto r = std::make_unique<SettingsRecord>();
    ResetDefaults(*r);
    r->ScaleOutMax[0] = scaleOutMax;
    return QByteArray(reinterpret_cast<const char*>(r->bytes()), kSettingsSize);
}

// The controller's settings with a crane type and serial.
QByteArray craneImage()
{
    auto r = std::make_unique<SettingsRecord>();
    ResetDefaults(*r);
    const QByteArray type = toCp1251(QStringLiteral("КС-45717"));
    const QByteArray serial = toCp1251(QStringLiteral("A17-3"));
    setTextBytes(*r, kTextFields[0], reinterpret_cast<const uint8_t*>(type.constData()), int(type.size()));
    setTextBytes(*r, kTextFields[1], reinterpret_cast<const uint8_t*>(serial.constData()), int(serial.size()));
    r->ChannelUse[0] = 1; // input 1 calibrated: 4000..36000 is 0..25 t
    r->ScaleInMin[0] = 4000;
    r->ScaleInMax[0] = 36000;
    r->ScaleOutMin[0] = 0;
    r->ScaleOutMax[0] = 2500;
    ImageBuffer image{};
    PackImage(*r, image);
    return QByteArray(reinterpret_cast<const char*>(image.data()), 2048);
}

// The visible items of a menu, as the user reads them (separators aside).
QList<QAction*> items(const QList<QAction*>& actions)
{
    QList<QAction*> out;
    for (QAction* a : actions)
        if (!a->isSeparator() && !a->text().isEmpty())
            out << a;
    return out;
}

// Stands for the user's browser: takes the file addresses QDesktopServices
// is asked to open.
class Browser : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

} // namespace

class TestDesktop : public QObject, private AppRig {
    Q_OBJECT
    QTemporaryDir dir;

    QString path(const QString& name) { return dir.filePath(name); }

    // The window on vkm.ini of the test folder; `fresh` starts that file
    // anew with COM1 mapped to `device`.
    void startApp(const QString& device, bool fresh = true)
    {
        closeWindow();
        const QString ini = path(QStringLiteral("vkm.ini"));
        if (fresh) {
            QFile::remove(ini);
            writeRaw(ini, QStringLiteral("[Ports]\nCOM1=%1\n").arg(device).toUtf8());
        }
        QVERIFY(showWindow(ini));
    }
    bool startSim()
    {
        sim = std::make_unique<SimFixture>();
        if (!sim->start() || !sim->setEeprom(craneImage()))
            return false;
        startApp(sim->ptyPath());
        return true;
    }
    // A port that is not there: the box of the start-up is expected.
    void startOffline(bool fresh = true)
    {
        prompts.clear();
        startApp(path(QStringLiteral("no-such-tty")), fresh);
        prompts.clear();
    }

    QString recentMenuText(int n) const
    {
        QAction* a = form->findChild<QAction*>(QStringLiteral("RecentFile%1").arg(n));
        return a && a->isVisible() ? a->text() : QString();
    }

private slots:
    void initTestCase() { QDir::setCurrent(dir.path()); }
    void init() { prompts.clear(); }
    void cleanup()
    {
        VKM_VERIFY_NO_UNEXPECTED_BOX(prompts);
        closeAll();
    }

    // The command line as read before the application exists.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("exitCode"); // -1: goes on
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("out");  // a regular expression
        QTest::addColumn<QString>("err");
        const QString none;
        const QString noDisplay = QRegularExpression::escape(noDisplayText());
        QTest::newRow("nothing") << QStringList{} << none << ":0" << -1 << none << "^$" << "^$";
        QTest::newRow("file") << QStringList{"a.bin"} << none << ":0" << -1 << "a.bin" << "^$" << "^$";
        QTest::newRow("--version, no display") << QStringList{"--version"} << none << none << 0 << none
                                               << "^vkm 4\\.2(\\+git\\d+\\.[0-9a-f]+)?\\n$" << "^$";
        QTest::newRow("-v") << QStringList{"-v"} << none << none << 0 << none << "^vkm 4\\.2" << "^$";
        QTest::newRow("--help, no display") << QStringList{"--help"} << none << none << 0 << none << "^usage: vkm \\[FILE\\]\\n" << "^$";
        QTest::newRow("-h after a file") << QStringList{"a.bin", "-h"} << none << none << 0 << none << "^usage: vkm" << "^$";
        QTest::newRow("no display") << QStringList{} << none << none << 1 << none << "^$" << "^" + noDisplay + "\\n$";
        QTest::newRow("no display, xcb") << QStringList{"a.bin"} << "xcb" << none << 1 << "a.bin" << "^$" << noDisplay;
        QTest::newRow("offscreen needs none") << QStringList{"a.bin"} << "offscreen" << none << -1 << "a.bin" << "^$" << "^$";
        QTest::newRow("-platform offscreen") << QStringList{"-platform", "offscreen", "a.bin"} << none << none << -1 << "a.bin" << "^$" << "^$";
        QTest::newRow("Qt's -style") << QStringList{"-style", "fusion"} << none << ":0" << -1 << none << "^$" << "^$";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << none << ":0" << 2 << none << "^$" << "^vkm: .*frobnicate";
        QTest::newRow("two files") << QStringList{"a.bin", "b.bin"} << none << ":0" << 2 << none << "^$" << "^vkm: one file at most";
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, platform);
        QFETCH(QString, display);
        QFETCH(int, exitCode);
        QFETCH(QString, file);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const CommandLine line = parseCommandLine(QStringList{"vkm"} + args, platform, display, QString());
        QCOMPARE(line.exitCode.value_or(-1), exitCode);
        if (exitCode != 0)
            QCOMPARE(line.file, file);
        QVERIFY2(QRegularExpression(out).match(line.out).hasMatch(), qPrintable(line.out));
        QVERIFY2(QRegularExpression(err).match(line.err).hasMatch(), qPrintable(line.err));
    }

    // `vkm` itself without a display: --version and --help print and exit 0,
    // a plain start says why it cannot run and exits 1 (no core dump).
    void vkmWithoutDisplay()
    {
        const auto run = [](const QStringList& args, QByteArray* out, QByteArray* err) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                env.remove(QString::fromLatin1(v));
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(VKM_BIN_DIR "/app/vkm"), args);
            if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit)
                return -1;
            *out = p.readAllStandardOutput();
            *err = p.readAllStandardError();
            return p.exitCode();
        };
        QByteArray out, err;
        QCOMPARE(run({"--version"}, &out, &err), 0);
        QCOMPARE(QString::fromUtf8(out), QStringLiteral("vkm %1\n").arg(packageVersion()));
        QCOMPARE(run({"--help"}, &out, &err), 0);
        QVERIFY(out.startsWith("usage: vkm [FILE]"));
        QCOMPARE(run({}, &out, &err), 1);
        QCOMPARE(QString::fromUtf8(err), noDisplayText() + QLatin1Char('\n'));
        QVERIFY(out.isEmpty());
    }

    // `vkm FILE` opens the file once the window is up: it is the first of
    // the recent files in vkm.ini.
    void vkmOpensItsFile()
    {
        QTemporaryDir home;
        const QString file = home.filePath("crane.bin");
        writeRaw(file, settingsFile(1234));
        QProcess p;
        QProcessEnvironment env = vkmEnvironment(home);
        env.insert("VKM_SCREENSHOT", home.filePath("shot.png"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VKM_BIN_DIR "/app/vkm"), {file});
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        QFile ini(home.filePath("config/vkm/vkm.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY2(QString::fromUtf8(ini.readAll()).contains(QStringLiteral("[RecentFiles]\nFile1=%1\n").arg(file)),
                 qPrintable(ini.fileName()));
    }

    // In process: the caption names the command line's file once the
    // start-up is done; a missing file is the error box, the window stays.
    void openAfterStart()
    {
        const QString file = path(QStringLiteral("start.bin"));
        writeRaw(file, settingsFile(2345));
        form.reset();
        link = std::make_unique<LinkSession>(path(QStringLiteral("vkm.ini")));
        form = std::make_unique<TSDIAppForm>(*link, prompts);
        form->openAfterStart(file);
        form->show();
        QTRY_COMPARE(form->windowTitle(), QStringLiteral("Управление Тензар - 4.2 : %1").arg(file));
        QCOMPARE(Settings.ScaleOutMax[0], 2345);
        prompts.clear(); // the start-up's port box

        form->openAfterStart(path(QStringLiteral("missing.bin")));
        QCOMPARE(prompts.shown.size(), 1);
        QVERIFY2(prompts.last().startsWith(QStringLiteral("Error: ")) && prompts.last().contains(QStringLiteral("missing.bin")),
                 qPrintable(prompts.last()));
        QCOMPARE(form->windowTitle(), QStringLiteral("Управление Тензар - 4.2 : %1").arg(file));
        prompts.clear();
    }

    // The list itself: newest first, a file opened again moves up, eight at
    // most, read back as written.
    void recentList()
    {
        RecentFiles r;
        for (int i = 1; i <= 10; ++i)
            r.add(path(QStringLiteral("f%1.bin").arg(i)));
        r.add(path(QStringLiteral("sub/../f5.bin")));
        QCOMPARE(r.paths().size(), 8);
        QCOMPARE(r.paths().first(), path(QStringLiteral("f5.bin")));
        QCOMPARE(r.paths()[1], path(QStringLiteral("f10.bin")));
        QCOMPARE(r.paths().last(), path(QStringLiteral("f3.bin")));
        QCOMPARE(r.paths().count(path(QStringLiteral("f5.bin"))), 1);
        IniFile ini(path(QStringLiteral("recent.ini")));
        r.store(ini);
        r.remove(path(QStringLiteral("f10.bin")));
        r.store(ini); // the shorter list leaves no stale key behind
        RecentFiles back;
        back.load(ini);
        QCOMPARE(back.paths(), r.paths());
        QCOMPARE(back.paths().size(), 7);
    }

    // Opened and saved files in "Файл" and on the start page, across a
    // restart; a file removed meanwhile drops out with a message.
    void recentFilesAcrossRestarts()
    {
        startOffline();
        const QString a = path(QStringLiteral("a.bin")), b = path(QStringLiteral("b&c.bin"));
        writeRaw(a, settingsFile(11));
        writeRaw(b, settingsFile(22));
        QVERIFY(form->openFile(a));
        QVERIFY(form->openFile(b));
        prompts.file(path(QStringLiteral("saved")));
        form->FileSave1Execute(); // saved.bin
        prompts.clear();
        QCOMPARE(recentMenuText(1), QStringLiteral("&1 saved.bin"));
        QCOMPARE(recentMenuText(2), QStringLiteral("&2 b&&c.bin"));
        QCOMPARE(recentMenuText(3), QStringLiteral("&3 a.bin"));
        QCOMPARE(recentMenuText(4), QString());
        form->close();

        startOffline(false);
        QCOMPARE(form->recentFiles().paths(), QStringList({path("saved.bin"), b, a}));
        QCOMPARE(recentMenuText(2), QStringLiteral("&2 b&&c.bin"));
        QCOMPARE(form->startPage()->Recent->count(), 3);

        // a recent file, chosen from the start page, opens
        QListWidget* list = form->startPage()->Recent;
        emit list->itemActivated(list->item(2));
        QCOMPARE(CurrentFileName, a);
        QCOMPARE(Settings.ScaleOutMax[0], 11);
        QCOMPARE(recentMenuText(1), QStringLiteral("&1 a.bin"));

        // one that was removed: a message, and it leaves the list and vkm.ini
        QVERIFY(QFile::remove(b));
        form->findChild<QAction*>(QStringLiteral("RecentFile3"))->trigger();
        QTRY_COMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.last(), QStringLiteral("Error: Файл %1 не найден. Он удалён из списка последних файлов.").arg(b));
        QCOMPARE(CurrentFileName, a);
        QCOMPARE(form->recentFiles().paths(), QStringList({a, path("saved.bin")}));
        QCOMPARE(form->startPage()->Recent->count(), 2);
        IniFile ini(link->ini.path());
        ini.load();
        QCOMPARE(ini.value(ini::kRecentFiles, QStringLiteral("File3")).value_or("x"), QString());
        prompts.clear();
    }

    // A file dropped on the window opens as "Открыть" opens it, the
    // conversion question of a file of the previous layout included; a drag
    // of two files is refused.
    void dropOpensAFile()
    {
        startOffline();
        const QString current = path(QStringLiteral("dropped.bin")), legacy = path(QStringLiteral("old.bin"));
        writeRaw(current, settingsFile(3456));
        writeRaw(legacy, QByteArray(kLegacySize, '\0'));
        const auto drop = [this](const QList<QUrl>& urls) {
            QMimeData mime;
            mime.setUrls(urls);
            QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.get(), &enter);
            if (!enter.isAccepted())
                return false;
            QDropEvent dropped(QPointF(100, 100), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(form.get(), &dropped);
            return true;
        };
        QVERIFY(!drop({QUrl::fromLocalFile(current), QUrl::fromLocalFile(legacy)}));
        QVERIFY(!drop({QUrl(QStringLiteral("https://example.org/a.bin"))}));

        QVERIFY(drop({QUrl::fromLocalFile(current)}));
        QTRY_COMPARE(form->windowTitle(), QStringLiteral("Управление Тензар - 4.2 : %1").arg(current));
        QCOMPARE(Settings.ScaleOutMax[0], 3456);
        QCOMPARE(form->recentFiles().paths().value(0), current);

        prompts.answer(Prompter::Answer::Yes);
        QVERIFY(drop({QUrl::fromLocalFile(legacy)}));
        QTRY_COMPARE(form->windowTitle(), QStringLiteral("Управление Тензар - 4.2 : %1").arg(legacy));
        QCOMPARE(prompts.shown, QStringList({"Question Error: Ошибка формата файла! Сконвертировать в новый формат версии 3.4?"}));
        prompts.clear();
    }

    // The letters given after the menus are built: the ones set by hand
    // stay, the others take a free word start, then any free letter.
    void assigningMnemonics()
    {
        QMenu menu;
        QAction* preset = menu.addAction(QStringLiteral("&Открыть"));
        QAction* same = menu.addAction(QStringLiteral("Открыть файл"));
        QAction* other = menu.addAction(QStringLiteral("Общие настройки"));
        menu.addSeparator();
        QAction* digit = menu.addAction(QStringLiteral("&1 a.bin"));
        QAction* late = menu.addAction(QStringLiteral("Оо"));
        assignMnemonics(&menu);
        QCOMPARE(preset->text(), QStringLiteral("&Открыть"));
        QCOMPARE(same->text(), QStringLiteral("Открыть &файл"));
        QCOMPARE(other->text(), QStringLiteral("Общие &настройки")); // "О" is taken
        QCOMPARE(digit->text(), QStringLiteral("&1 a.bin"));
        QCOMPARE(late->text(), QStringLiteral("Оо")); // nothing free: left as it is
        assignMnemonics(&menu); // again: nothing changes
        QCOMPARE(same->text(), QStringLiteral("Открыть &файл"));

        QCOMPARE(withoutMnemonic(QStringLiteral("Открыть &файл")), QStringLiteral("Открыть файл"));
        QCOMPARE(withoutMnemonic(QStringLiteral("&2 b&&c.bin")), QStringLiteral("2 b&c.bin"));
        QCOMPARE(mnemonicOf(QStringLiteral("b&&c &Да")), QChar(u'д'));
        QVERIFY(mnemonicOf(QStringLiteral("b&&c")).isNull());
    }

    // Every menu of the window and every item of each menu has a letter of
    // its own, also an item added after the window was built; the shortcuts
    // stay, F1 opens the guide, the toolbar speaks Russian, and items are
    // still found by their plain text (VKM_AUTOSTART, the tests).
    void everyMenuHasUniqueMnemonics()
    {
        // an item another part adds after the menus were built, before the
        // window is first shown
        writeRaw(path(QStringLiteral("vkm.ini")), "[Ports]\nCOM1=/nonexistent/tty\n");
        link = std::make_unique<LinkSession>(path(QStringLiteral("vkm.ini")));
        form = std::make_unique<TSDIAppForm>(*link, prompts);
        form->menuBar()->actions().first()->menu()->addAction(QStringLiteral("Пункт, добавленный позже"));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        prompts.clear();

        const QList<QAction*> menus = items(form->menuBar()->actions());
        QCOMPARE(menus.size(), 5);
        QList<QList<QAction*>> groups{menus};
        for (QAction* m : menus)
            groups << items(m->menu()->actions());
        for (const QList<QAction*>& group : groups) {
            QSet<QChar> letters;
            for (QAction* a : group) {
                const QChar m = mnemonicOf(a->text());
                QVERIFY2(!m.isNull(), qPrintable(a->text()));
                QVERIFY2(!letters.contains(m), qPrintable(a->text()));
                letters.insert(m);
            }
        }
        const QList<QPair<QString, QKeySequence>> keys = {
            {"Новый", QKeySequence(Qt::CTRL | Qt::Key_N)},
            {"Открыть", QKeySequence(Qt::CTRL | Qt::Key_O)},
            {"Сохранить", QKeySequence(Qt::CTRL | Qt::Key_S)},
            {"Руководство", QKeySequence(Qt::Key_F1)},
            {"О программе...", QKeySequence()},
            {"Пункт, добавленный позже", QKeySequence()},
        };
        for (const auto& [text, key] : keys) {
            QAction* a = form->actionFor(text);
            QVERIFY2(a, qPrintable(text));
            QCOMPARE(a->shortcut(), key);
        }
        QStringList tips;
        for (QAction* a : form->findChild<QToolBar*>(QStringLiteral("ToolBar1"))->actions())
            tips << a->toolTip();
        QCOMPARE(tips, QStringList({"Новый", "Открыть", "Сохранить"}));
    }

    // F1: without a browser (offscreen has none) the guide opens in the help
    // window, its first page with its title.
    void guideInHelpWindow()
    {
        QVERIFY2(!guideIndexPath().isEmpty(), "doc/guide/index.html");
        startOffline();
        QTest::keyClick(form.get(), Qt::Key_F1);
        HelpWindow* help = nullptr;
        QTRY_VERIFY((help = form->findChild<HelpWindow*>()) && help->isVisible());
        QCOMPARE(help->Browser->documentTitle(), QStringLiteral("Управление ВКМ: руководство пользователя"));
        QVERIFY(help->Browser->toPlainText().contains(QStringLiteral("Неполадки")));
        grab(*help, "help-window");
        help->close();

        // with a browser the guide goes there, and no help window opens
        Browser browser;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &browser, "open");
        form->actionFor(QStringLiteral("Руководство"))->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(browser.opened, QList<QUrl>({QUrl::fromLocalFile(guideIndexPath())}));
        QVERIFY(!help->isVisible());
    }

    // The guide's pages link only to pages and pictures that are there, and
    // every picture the target draws is shown on a page.
    void guidePagesAndPictures()
    {
        const QDir guide = QFileInfo(guideIndexPath()).dir();
        QSet<QString> pictures;
        const QStringList pages = guide.entryList({"*.html"});
        QVERIFY(pages.size() >= 8);
        const QRegularExpression ref(QStringLiteral("(?:href|src)=\"([^\"#:]+)[\"#]"));
        for (const QString& page : pages) {
            QFile f(guide.filePath(page));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString html = QString::fromUtf8(f.readAll());
            QVERIFY2(html.contains(QStringLiteral("<meta charset=\"utf-8\">")), qPrintable(page));
            for (auto m = ref.globalMatch(html); m.hasNext();) {
                const QString target = m.next().captured(1);
                QVERIFY2(QFileInfo::exists(guide.filePath(target)), qPrintable(page + ": " + target));
                if (target.startsWith(QLatin1String("images/")))
                    pictures.insert(target.mid(7));
            }
        }
        for (const QString& png : guide.entryList({"*.png"}, QDir::Files) + QDir(guide.filePath("images")).entryList({"*.png"}))
            QVERIFY2(pictures.contains(png), qPrintable(png + " is on no page"));
    }

    // The start page reads what the window keeps: a new configuration, the
    // controller's settings after a read (type, serial, port, the exchange),
    // a change not saved, a file.
    void startPageBeforeAndAfterARead()
    {
        QVERIFY(startSim());
        StartPage* page = form->startPage();
        QCOMPARE(page->Origin->text(), QStringLiteral("Новая конфигурация (заводские настройки)"));
        QCOMPARE(page->CraneType->text(), QStringLiteral("—"));
        QVERIFY(page->Port->text().endsWith(QStringLiteral("открыт")));
        QCOMPARE(page->Speed->text(), QStringLiteral("9600 бит/с"));
        QCOMPARE(page->Mode->text(), QStringLiteral("Off Line"));
        QCOMPARE(page->LastExchange->text(), QStringLiteral("не было"));
        QVERIFY(page->Pending->isHidden());
        QCOMPARE(page->Check->text(), QStringLiteral("Проверка: замечаний нет")); // the settings check's counts
        QStringList steps;
        for (QPushButton* b : page->findChildren<QPushButton*>(QStringLiteral("Step")))
            steps << b->text();
        QVERIFY(steps.mid(0, 3) == QStringList({"Общие настройки", "Чтение настроек", "Открыть"}));
        grab(*form, "start-page-new");

        TFormReadController* r = form->dialogs().FormReadController;
        QTimer::singleShot(0, r, [r] {
            r->Button1Click();
            r->accept();
        });
        form->actionFor(QStringLiteral("Чтение настроек"))->trigger();
        QCOMPARE(prompts.last(), QStringLiteral("Information: Данные получены!"));
        QVERIFY2(page->Origin->text().startsWith(QStringLiteral("Прочитаны из контроллера: COM1 ")), qPrintable(page->Origin->text()));
        QCOMPARE(page->CraneType->text(), QStringLiteral("КС-45717"));
        QCOMPARE(page->CraneSerial->text(), QStringLiteral("A17-3"));
        QVERIFY2(page->LastExchange->text().endsWith(QStringLiteral(", успешно")), qPrintable(page->LastExchange->text()));
        grab(*form, "start-page-read");
        const QSize normal = form->size();
        form->resize(form->minimumSizeHint());
        grab(*form, "start-page-smallest");
        form->resize(normal);

        // an edit after the read: from the controller, changed since
        Settings.ScaleOutMax[0] += 1;
        page->refresh();
        QVERIFY2(page->Origin->text().startsWith(QStringLiteral("Прочитаны из контроллера: COM1 "))
                     && page->Origin->text().endsWith(QStringLiteral(" *")),
                 qPrintable(page->Origin->text()));

        const QString file = path(QStringLiteral("page.bin"));
        prompts.file(file);
        form->actionFor(QStringLiteral("Сохранить"))->trigger();
        QCOMPARE(page->Origin->text(), QStringLiteral("Файл: %1").arg(file));

        // the port going away shows at once
        sim->kill();
        QTRY_VERIFY(page->Port->text().endsWith(QStringLiteral("закрыт")));
        prompts.clear();
    }

    // The guide's pictures, drawn by the build under ru_RU
    // (VKM_GUIDE_PICTURES names the folder).
    void guidePictures()
    {
        const QString out = qEnvironmentVariable("VKM_GUIDE_PICTURES");
        if (out.isEmpty())
            QSKIP("VKM_GUIDE_PICTURES not set");
        QTemporaryDir data; // a history of this run only
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        QLocale::setDefault(QLocale(QStringLiteral("ru_RU")));
        installQtTranslations(QLocale(QStringLiteral("ru_RU")));
        QVERIFY(startSim());
        form->resize(780, 560);
        const auto save = [&](QWidget* w, const char* name) {
            QVERIFY(w->grab().save(out + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png")));
        };
        const auto shown = [&](QWidget* w, const char* name, int waitMs = 0, std::function<void()> then = {}) {
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w));
            if (then)
                then();
            if (waitMs)
                QTest::qWait(waitMs);
            save(w, name);
            w->hide();
        };
        // two cranes' files opened before, then a new configuration
        QDir().mkpath(path(QStringLiteral("Краны")));
        for (const char* name : {"КС-55713 Б02.bin", "КС-45717 А17-3.bin"}) {
            writeRaw(path(QStringLiteral("Краны/") + QString::fromUtf8(name)), settingsFile(2500));
            QVERIFY(form->openFile(path(QStringLiteral("Краны/") + QString::fromUtf8(name))));
        }
        form->FileNew1Execute();
        form->startPage()->refresh();
        save(form.get(), "start-page");
        Dialogs& d = form->dialogs();
        shown(d.FormSetup, "setup");

        d.FormReadController->show();
        d.FormReadController->Button1Click();
        save(d.FormReadController, "read");
        d.FormReadController->hide();
        form->startPage()->refresh();
        save(form.get(), "start-page-read");

        shown(d.FormWriteController, "write");
        shown(d.FormAnalogModule, "analog-inputs");
        shown(d.FormACP, "adc", 1200, [&] { child<QComboBox>(d.FormACP, "ComboBox1")->setCurrentIndex(0); });
        shown(d.FormTestAll, "channel-test", 1200);
        shown(d.FormReadControllerXMemory, "flash-dump");
        shown(d.DateTrans, "terminal");
        {
            HistoryDialog h(form->history().store, form.get());
            shown(&h, "history");
        }
        {
            auto other = std::make_unique<SettingsRecord>(Settings);
            other->ScaleInMax[2] += 500;
            other->RelayUse[4] = other->RelayUse[4] ? 0 : 1;
            CompareDialog c(QStringLiteral("Сравнение с файлом crane.bin"), QStringLiteral("В файле"),
                            compareSettings(Settings, *other), form.get());
            shown(&c, "compare");
        }
        {
            // a channel without its calibration, a point on a relay not in use
            auto broken = std::make_unique<SettingsRecord>(Settings);
            broken->ChannelUse[3] = 1;
            broken->PointParam[0] = 0;
            broken->PointCondition[0] = 1;
            broken->PointRelay[0] = 6;
            CheckDialog c(checkSettings(*broken), form.get());
            shown(&c, "check");
        }
        {
            AllParametersDialog a(form.get());
            a.refresh();
            a.Search->setText(QStringLiteral("Фильтрация"));
            shown(&a, "all-parameters");
        }
        prompts.clear();
    }
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
