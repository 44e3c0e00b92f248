#include "app/sdimain.h"

#include "app/about.h"
#include "app/checkdialog.h"
#include "app/allparameters.h"
#include "app/editorat.h"
#include "app/comparedialog.h"
#include "app/historydialog.h"
#include "app/guide.h"
#include "app/historykeeper.h"
#include "app/interruptedwrites.h"
#include "app/readcontroller.h"
#include "app/setup.h"
#include "app/sitetools.h"
#include "app/startpage.h"
#include "app/writecontroller.h"
#include "app/writeoptionsbox.h"
#include "core/check.h"
#include "core/defaults.h"
#include "core/describe.h"
#include "core/files.h"
#include "core/image.h"
#include "core/state.h"
#include "core/version.h"
#include "editors/analogmodule.h"
#include "editors/charactermodule.h"
#include "editors/curves.h"
#include "editors/display.h"
#include "editors/formula.h"
#include "editors/relay.h"
#include "editors/strings.h"
#include "editors/switchpoint.h"
#include "editors/switsh.h"
#include "link/online.h"
#include "link/onlineconnect.h"
#include "link/protocol.h"
#include "link/recentfiles.h"
#include "link/session.h"
#include "service/acp.h"
#include "service/cap.h"
#include "service/datetrans.h"
#include "service/readcontrollerxmemory.h"
#include "service/setspeedcontroller.h"
#include "service/testall.h"
#include "ui/guard.h"
#include "ui/mnemonics.h"
#include "ui/placement.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QUrl>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <cstring>
#include <utility>

#include <functional>

namespace vkm {
namespace {

const QString kFilter = QStringLiteral("Bin Files (*.bin);;All Files (*.*)");

// Open's questions, asked through the boxes.
class BoxQuestions : public ReadQuestions {
public:
    explicit BoxQuestions(Prompter& p) : p_(p) {}
    bool confirmConversion() override
    {
        return p_.ask(Prompter::Kind::Error,
                      QStringLiteral("Ошибка формата файла! Сконвертировать в новый формат версии 3.4?"))
            == Prompter::Answer::Yes;
    }
    void formatError() override { p_.error(QStringLiteral("Ошибка формата файла!")); }

private:
    Prompter& p_;
};

} // namespace

TSDIAppForm::TSDIAppForm(LinkSession& link, Prompter& prompts, QWidget* parent)
    : QMainWindow(parent), link_(link), prompts_(prompts),
      ctx_{link.protocol, prompts,
           [this](int from, int to) {
               const int r = dialogs_->FormWriteController->writeOnLine(from, to);
               if (r == 0)
                   marks_.controllerWrote(DeviceImage, from, to);
               recheck(); // an on-line Apply is not asked, but its settings are counted
               return r;
           },
           &link.ini}
{
    setObjectName(QStringLiteral("SDIAppForm"));
    setWindowTitle(QString::fromUtf16(kApplicationTitle));
    resize(780, 560); // the start page in view; vkm.ini's placement wins
    setMinimumSize(480, 200); // the four status fields side by side, the menus and a strip of the page
    setAcceptDrops(true); // a settings file dropped on the window opens

    const char* texts[4] = {"Версия 4.1", "Состояние: OffLine", "Код ошибки: 000", "COM1,9600,8,N,1"};
    const int widths[4] = {200, 120, 100, 50};
    for (int i = 0; i < 4; ++i) {
        StatusBar[i] = new QLabel(QString::fromUtf8(texts[i]), this);
        StatusBar[i]->setObjectName(QStringLiteral("StatusBar%1").arg(i));
        StatusBar[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(StatusBar[i], i == 3 ? 1 : 0);
    }
    CheckStatus = new CheckStatusField(this);
    statusBar()->addPermanentWidget(CheckStatus);
    statusBar()->setSizeGripEnabled(true);
    UnwrittenStatus = new QLabel(QStringLiteral("Не записано в контроллер"), this);
    UnwrittenStatus->setObjectName(QStringLiteral("UnwrittenStatus"));
    UnwrittenStatus->setToolTip(
        QStringLiteral("Настройки в памяти отличаются от последних прочитанных из контроллера или записанных в него"));
    UnwrittenStatus->setStyleSheet(QStringLiteral("QLabel { color: #b00000; }"));
    statusBar()->addPermanentWidget(UnwrittenStatus);
    UnwrittenStatus->hide();

    // Every dialog, once, after the window itself; the history before them.
    history_ = std::make_unique<HistoryKeeper>(prompts_, link_);
    dialogs_ = std::make_unique<Dialogs>(ctx_, link_, this);
    dialogs_->FormReadController->history = history_.get();
    dialogs_->FormWriteController->history = history_.get();
    dialogs_->FormSetup->history = history_.get();
    dialogs_->FormSetSpeedController->follow = [this](int baud) { return link_.followController(baud); };
    // An interrupted write: its record, the option of all blocks, and the
    // box after a read or the on-line connection of its port.
    interrupted_ = std::make_unique<InterruptedWrites>(link_);
    TFormWriteController* writer = dialogs_->FormWriteController;
    writer->interrupted = interrupted_.get();
    dialogs_->FormSetup->writeOptions->setSource(interrupted_.get(), &prompts_);
    dialogs_->FormReadController->readDone = [writer](const ImageBuffer& image) { writer->checkPending(image); };
    dialogs_->FormSetup->onlineRead = [writer] { writer->checkPending(ReceivedImage); };
    dialogs_->FormSetup->onStateText = [this](const QString& t) {
        StatusBar[1]->setText(t);
        StatusBar[1]->setToolTip({});
    };
    dialogs_->FormWriteController->confirmWrite = [this] { return confirmWrite(); };
    history_->settingsReplaced = [this] { settingsArrived(); };
    connectSiteTools(*this);
    // What the controller holds, and what settings read into memory that
    // have no file of their own come from.
    history_->onRead = [this](const SettingsRecord& r) {
        marks_.controllerHolds(r);
        if (CurrentFileName == QLatin1String(kNoName) && std::memcmp(r.bytes(), Settings.bytes(), kSettingsSize) == 0)
            marks_.setBaseline(Settings);
    };
    history_->onWritten = [this](const ImageBuffer& image) { marks_.controllerWrote(image, 0, int(kImageSize) - 1); };
    // The marks follow the settings also while an editor applies its edits.
    auto* marksTimer = new QTimer(this);
    marksTimer->setInterval(300);
    connect(marksTimer, &QTimer::timeout, this, &TSDIAppForm::refreshMarks);
    marksTimer->start();

    // The port field follows the port: closed when it fails (the adapter
    // pulled, the device gone) or will not open, open again once the watcher
    // has reopened it. An operation that meets the closed port reports it
    // in the general error box itself; a live reading cannot, so its report
    // comes here, once while the port stays closed.
    connect(&link_.port, &SerialLink::openChanged, this, [this](bool open) {
        if (open)
            closedPortReported_ = false;
        printPortStatus();
    });
    // The port failing while on-line ends on-line mode as the off-line
    // button would; reconnection does not bring it back, as another
    // controller may be on the line by then.
    connect(&link_.port, &SerialLink::failed, this, [this] {
        if (!OnlineMode)
            return;
        setOnlineMode(false);
        StatusBar[1]->setText(QStringLiteral("%1 (%2)").arg(onlineStateText(false), portReason(link_.port.portError())));
        StatusBar[1]->setToolTip(link_.port.notOpenText());
        dialogs_->FormSetup->showOnlineState();
    });
    connect(&link_.protocol, &Protocol::closedPortMet, this, [this](const QString& text) {
        if (closedPortReported_)
            return;
        closedPortReported_ = true;
        link_.protocol.whenIdle([this, text] { prompts_.error(text); });
    });
    // A queued command that failed reports as any other command does.
    connect(&link_.protocol, &Protocol::commandFailed, this, [this](const QString& text) { prompts_.error(text); });

    recent_ = std::make_unique<RecentFiles>();
    buildMenus();

    // The start page: what is in memory, the line, the first steps and the
    // recent files.
    startPage_ = new StartPage(link_, this);
    startPage_->unsaved = [this] { return settingsUnsaved(); };
    startPage_->origin = [this] { return history_->origin; };
    startPage_->openRecent = [this](const QString& path) { openRecent(path); };
    startPage_->pendingWrite = [this] {
        const auto w = interrupted_->pendingFor(link_.port.device());
        return w ? InterruptedWrites::pendingText(*w) : QString();
    };
    startPage_->checkCounts = [this] {
        const CheckCounts& c = CheckStatus->counts();
        return c.errors + c.warnings + c.infos == 0 ? QStringLiteral("Проверка: замечаний нет") : countsText(c);
    };
    startPage_->setSteps({actionFor(QStringLiteral("Общие настройки")), actionFor(QStringLiteral("Чтение настроек")),
                          actionFor(QStringLiteral("Открыть")), actionFor(QStringLiteral("Все параметры"))});
    auto* area = new QScrollArea(this);
    area->setObjectName(QStringLiteral("StartPageArea"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(startPage_);
    setCentralWidget(area);
}

TSDIAppForm::~TSDIAppForm() = default;

void TSDIAppForm::buildMenus()
{
    // Every menu item and toolbar button starts through the protocol's
    // whenFree: while a request waits (a dialog closed during its tick, an
    // on-line read), the command runs once the line is free, after what that
    // request leaves to do (the closed dialog's MathOn).
    // A command that had to wait and then finds a dialog open (the user
    // chose two items during one wait, and the first opened its dialog)
    // cannot run, as the window would have refused it then: it says so.
    auto gated = [this](std::function<void()> cmd) {
        return [this, cmd] {
            const bool waited = !link_.protocol.idle();
            link_.protocol.whenFree([this, waited, cmd] {
                if (!waited || !QApplication::activeModalWidget())
                    cmd();
                else
                    prompts_.information(droppedCommandMessage());
                recheck(); // the counts after every command and dialog
                if (startPage_)
                    startPage_->refresh();
            });
        };
    };
    auto handler = [this, gated](void (TSDIAppForm::*cmd)()) {
        return gated([this, cmd] {
            guarded(prompts_, [this, cmd] { (this->*cmd)(); });
            refreshMarks();
        });
    };
    auto add = [&](QMenu* m, const QString& text, auto slot, const QKeySequence& key = {}) {
        QAction* a = m->addAction(text);
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    auto dialogItem = [&](QMenu* m, const QString& text, QDialog* d) {
        QAction* a = m->addAction(text);
        // an item whose dialog has not joined yet stays greyed
        a->setEnabled(d != nullptr);
        connect(a, &QAction::triggered, this, gated([this, d] { showDialog(d); }));
    };
    Dialogs& d = *dialogs_;

    QMenu* file = menuBar()->addMenu(QStringLiteral("Файл"));
    // "Новый" does what the toolbar's New does
    QAction* newItem = add(file, QStringLiteral("Новый"), handler(&TSDIAppForm::FileNew1Execute), QKeySequence(Qt::CTRL | Qt::Key_N));
    QAction* openItem = add(file, QStringLiteral("Открыть"), handler(&TSDIAppForm::FileOpen1Execute), QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* saveItem = add(file, QStringLiteral("Сохранить"), handler(&TSDIAppForm::FileSave1Execute), QKeySequence(Qt::CTRL | Qt::Key_S));
    file->addSeparator();
    add(file, QStringLiteral("История настроек"), handler(&TSDIAppForm::HistoryExecute));
    add(file, QStringLiteral("Сравнить с файлом..."), handler(&TSDIAppForm::CompareFileExecute));
    QAction* checkItem = add(file, QStringLiteral("Проверить настройки..."), handler(&TSDIAppForm::CheckSettingsExecute));
    connect(CheckStatus, &CheckStatusField::clicked, checkItem, &QAction::trigger);
    file->addSeparator();
    add(file, QStringLiteral("Отчёт..."), handler(&TSDIAppForm::ReportExecute));
    add(file, QStringLiteral("Печать..."), handler(&TSDIAppForm::PrintExecute), QKeySequence(Qt::CTRL | Qt::Key_P));
    add(file, QStringLiteral("Все параметры"), handler(&TSDIAppForm::AllParametersExecute));
    file->addSeparator();
    add(file, QStringLiteral("Общие настройки"), handler(&TSDIAppForm::SetupExecute));
    file->addSeparator();
    // the recent files, "&1 name" to "&8 name", shown as far as there are any
    for (int n = 1; n <= RecentFiles::kLimit; ++n) {
        QAction* a = file->addAction(QString());
        a->setObjectName(QStringLiteral("RecentFile%1").arg(n));
        a->setVisible(false);
        connect(a, &QAction::triggered, this, gated([this, a] { openRecent(a->data().toString()); }));
        recentItems_.append(a);
    }
    recentItems_.append(file->addSeparator());
    recentItems_.last()->setVisible(false);
    add(file, QStringLiteral("Выход"), gated([this] { close(); }));

    QMenu* modules = menuBar()->addMenu(QStringLiteral("Модули"));
    dialogItem(modules, QStringLiteral("Аналоговые входы"), d.FormAnalogModule);
    dialogItem(modules, QStringLiteral("Формулы"), d.FormFormula);
    dialogItem(modules, QStringLiteral("Дисплей"), d.FormDisplay);
    dialogItem(modules, QStringLiteral("Кривые"), d.FormCurves);
    dialogItem(modules, QStringLiteral("Реле"), d.FormRelay);
    dialogItem(modules, QStringLiteral("Переключатели"), d.FormSwitsh);
    dialogItem(modules, QStringLiteral("Точки переключений"), d.FormSwitchPoint);
    dialogItem(modules, QStringLiteral("Характеристики"), d.FormCharacterModule);
    dialogItem(modules, QStringLiteral("Идентификация"), d.FormStrings);

    QMenu* adjust = menuBar()->addMenu(QStringLiteral("Регулировка"));
    dialogItem(adjust, QStringLiteral("АЦП"), d.FormACP);
    dialogItem(adjust, QStringLiteral("ЦАП"), d.FormCAP);

    QMenu* controller = menuBar()->addMenu(QStringLiteral("Контроллер"));
    dialogItem(controller, QStringLiteral("Настройка"), d.DateTrans);
    add(controller, QStringLiteral("Экспорт данных"), handler(&TSDIAppForm::ExportExecute));
    add(controller, QStringLiteral("Проверка конфигурации"), handler(&TSDIAppForm::CheckConfigurationExecute));
    controller->addSeparator();
    dialogItem(controller, QStringLiteral("Загрузка настроек"), d.FormWriteController);
    dialogItem(controller, QStringLiteral("Чтение настроек"), d.FormReadController);
    controller->addSeparator();
    dialogItem(controller, QStringLiteral("Тест каналов"), d.FormTestAll);
    dialogItem(controller, QStringLiteral("Чтение всей Flash"), d.FormReadControllerXMemory);
    dialogItem(controller, QStringLiteral("Установить скорость обмена"), d.FormSetSpeedController);
    add(controller, QStringLiteral("Тест2"), handler(&TSDIAppForm::Test2Execute));

    QMenu* help = menuBar()->addMenu(QStringLiteral("Помощь"));
    add(help, QStringLiteral("Руководство"), handler(&TSDIAppForm::GuideExecute), QKeySequence(Qt::Key_F1));
    add(help, QStringLiteral("Сохранить данные для поддержки..."), handler(&TSDIAppForm::SupportBundleExecute));
    add(help, QStringLiteral("О программе..."), handler(&TSDIAppForm::AboutExecute));

    QToolBar* tb = addToolBar(QStringLiteral("ToolBar1"));
    tb->setObjectName(QStringLiteral("ToolBar1"));
    tb->setMovable(false);
    QAction* tbNew = tb->addAction(style()->standardIcon(QStyle::SP_FileIcon), QString());
    tbNew->setObjectName(QStringLiteral("ToolButtonNew"));
    tbNew->setToolTip(QStringLiteral("Новый"));
    connect(tbNew, &QAction::triggered, this, handler(&TSDIAppForm::FileNew1Execute));
    QAction* tbOpen = tb->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QString());
    tbOpen->setObjectName(QStringLiteral("ToolButtonOpen"));
    tbOpen->setToolTip(QStringLiteral("Открыть"));
    connect(tbOpen, &QAction::triggered, openItem, &QAction::trigger);
    QAction* tbSave = tb->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QString());
    tbSave->setObjectName(QStringLiteral("ToolButtonSave"));
    tbSave->setToolTip(QStringLiteral("Сохранить"));
    connect(tbSave, &QAction::triggered, saveItem, &QAction::trigger);
    (void)newItem;

    // Alt+letter for every menu and item; items added above later get
    // theirs here too (and again when the window is first shown).
    assignMnemonics(menuBar());
}

QAction* TSDIAppForm::actionFor(const QString& text) const
{
    const QString plain = withoutMnemonic(text);
    for (QAction* a : findChildren<QAction*>())
        if (!a->text().isEmpty() && withoutMnemonic(a->text()) == plain)
            return a;
    return nullptr;
}

QString TSDIAppForm::droppedCommandMessage()
{
    return QStringLiteral("Команда меню не выполнена: пока она ждала конца обмена, открылось другое окно. "
                          "Выберите её снова.");
}

void TSDIAppForm::showDialog(QDialog* d)
{
    if (!d)
        return;
    // A dialog closed while its handler still runs (the terminal left
    // during the pause of its panel cycle) is still in its exec(): it opens
    // again as soon as that exec() has returned.
    if (inExec_.contains(d)) {
        openAgain_.insert(d);
        return;
    }
    do {
        openAgain_.remove(d);
        inExec_.insert(d);
        d->exec();
        inExec_.remove(d);
    } while (openAgain_.contains(d));
    refreshMarks();
    startPage_->refresh();
}

void TSDIAppForm::closeOnSignal()
{
    // Innermost first: a box over a dialog, then the dialog. One that will
    // not close yet (the settings dialog during its on-line read) is left to
    // its operation, which holds the line until it ends.
    for (int guard = 0; guard < 16; ++guard) {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d)
            break;
        d->reject();
        if (d->isVisible())
            break;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && !d->isModal())
            d->reject();
    link_.protocol.whenFree([this] {
        closingOnSignal_ = true;
        close();
        QCoreApplication::exit(0);
    });
}

void TSDIAppForm::CaptionPrint(const QString& name)
{
    setWindowTitle(CaptionText(name) + (settingsUnsaved() ? QStringLiteral("*") : QString()));
}

bool TSDIAppForm::settingsUnsaved() const
{
    return marks_.unsaved(Settings);
}

bool TSDIAppForm::settingsUnwritten() const
{
    return OnlineMode && marks_.unwritten(Settings);
}

void TSDIAppForm::refreshMarks()
{
    if (!shown_)
        return;
    CaptionPrint(CurrentFileName);
    UnwrittenStatus->setVisible(settingsUnwritten());
}

bool TSDIAppForm::maySettingsBeReplaced()
{
    if (!settingsUnsaved())
        return true;
    const Prompter::Answer a =
        prompts_.askYesNoCancel(Prompter::Kind::Confirmation, QStringLiteral("Сохранить изменения в файле?"));
    if (a == Prompter::Answer::No)
        return true;
    if (a != Prompter::Answer::Yes)
        return false;
    FileSave1Execute();
    refreshMarks();
    return !settingsUnsaved();
}

void TSDIAppForm::printPortStatus()
{
    StatusBar[3]->setText(link_.portStatusText());
    StatusBar[3]->setToolTip(link_.port.isOpen() ? link_.port.label() : link_.port.notOpenText());
}

void TSDIAppForm::showEvent(QShowEvent* e)
{
    if (!shown_) {
        shown_ = true;
        assignMnemonics(menuBar()); // also for items added after the menus were built
        restorePlacement(*this, link_.ini, ini::kMain);
        guarded(prompts_, [this] { FormShow(); });
        guarded(prompts_, [this] {
            recent_->load(link_.ini);
            showRecent();
        });
        startPage_->refresh();
        if (!openAfterStart_.isEmpty())
            QTimer::singleShot(0, this, [this] { openFile(std::exchange(openAfterStart_, QString())); });
    }
    QMainWindow::showEvent(e);
}

// The first showing: version, caption, factory defaults, then the remembered
// link settings and the port.
void TSDIAppForm::FormShow()
{
    StatusBar[0]->setText(QStringLiteral("Версия ") + dialogs_->AboutBox->Version->text());
    CurrentFileName = QString::fromLatin1(kNoName);
    CaptionPrint(CurrentFileName);
    ResetDefaults(Settings);
    marks_.setBaseline(Settings);
    guarded(prompts_, [this] { link_.loadDtrans(); });
    QString why;
    link_.loadLinkLogSetting();
    const LinkSession::StartOutcome opened = link_.openAtStart(&why);
    recheck();
    printPortStatus(); // also when the port did not open: the field says it is closed
    // A chosen port that failed is shown once, after the window is up.
    if (opened == LinkSession::StartOutcome::Failed)
        QTimer::singleShot(0, this, [this, why] { link_.protocol.whenFree([this, why] { prompts_.error(why); }); });
    // A write left unfinished on this port, once the window is up.
    if (opened == LinkSession::StartOutcome::Opened)
        QTimer::singleShot(0, this, [this] {
            link_.protocol.whenFree([this] {
                guarded(prompts_, [this] { dialogs_->FormWriteController->offerPendingAtStart(); });
            });
        });
}

void TSDIAppForm::closeEvent(QCloseEvent* e)
{
    // The port is not closed under a request that waits for its reply: the
    // window closes once the line is free.
    if (!link_.protocol.idle()) {
        e->ignore();
        link_.protocol.whenFree([this] { close(); });
        return;
    }
    // A signal asks nothing: unsaved settings are kept in the history.
    if (closingOnSignal_) {
        if (settingsUnsaved())
            history_->unsaved(Settings);
    } else {
        // a save that fails keeps the window open with the settings
        bool may = false;
        guarded(prompts_, [&] { may = maySettingsBeReplaced(); });
        if (!may) {
            e->ignore();
            return;
        }
    }
    link_.closePort();
    guarded(prompts_, [this] {
        link_.saveDtrans();
        IniFile& ini = link_.ini;
        storePlacement(*this, ini, ini::kMain);
        ini.save();
    });
    QMainWindow::closeEvent(e);
}

void TSDIAppForm::FileNew1Execute()
{
    if (!maySettingsBeReplaced())
        return;
    CurrentFileName = QString::fromLatin1(kNoName);
    CaptionPrint(CurrentFileName);
    if (history_->replacing([] {
            ResetDefaults(Settings);
            return true;
        }))
        history_->origin = QString::fromUtf8(HistoryKeeper::kNewOrigin);
    marks_.setBaseline(Settings);
    refreshMarks();
}

void TSDIAppForm::FileOpen1Execute()
{
    if (!maySettingsBeReplaced())
        return;
    const auto path = prompts_.openFileName(kFilter);
    if (path)
        openFile(*path);
}

bool TSDIAppForm::openFile(const QString& path)
{
    if (!openPath(path))
        return false;
    addRecent(path);
    return true;
}

void TSDIAppForm::openAfterStart(const QString& path)
{
    if (shown_)
        guarded(prompts_, [&] { openFile(path); });
    else
        openAfterStart_ = path;
}

bool TSDIAppForm::openPath(const QString& path)
{
    BoxQuestions questions(prompts_);
    if (!history_->replacing([&] { return ReadData(path, questions); }))
        return false;
    CurrentFileName = QFileInfo(path).absoluteFilePath();
    marks_.setBaseline(Settings);
    CaptionPrint(CurrentFileName);
    history_->origin = QStringLiteral("Файл: %1").arg(QDir::toNativeSeparators(CurrentFileName));
    return true;
}

void TSDIAppForm::FileSave1Execute()
{
    const auto chosen = prompts_.saveFileName(kFilter, {}, saveName_);
    if (!chosen)
        return;
    const QString name = QFileInfo(completeSaveName(*chosen)).absoluteFilePath();
    saveName_ = name; // the next save dialog starts with it
    if (QFileInfo::exists(name)
        && prompts_.ask(Prompter::Kind::Confirmation, QStringLiteral("Такой файл существует. Перезаписать файл?"))
               != Prompter::Answer::Yes)
        return;
    WriteData(name, Settings);
    marks_.setBaseline(Settings);
    CurrentFileName = name;
    CaptionPrint(CurrentFileName);
    addRecent(name);
    history_->origin = QStringLiteral("Файл: %1").arg(QDir::toNativeSeparators(CurrentFileName));
    prompts_.plain(QStringLiteral("Данные сохранены!"));
}

void TSDIAppForm::ExportExecute()
{
    // The save dialog proposes "flash.bin" in the folder of the last export
    // (vkm.ini, section "Export"), the home folder before the first.
    IniFile& ini = link_.ini;
    const QString folder = ini.value(ini::kExport, ini::kFolder).value_or(QDir::homePath());
    const auto chosen = prompts_.saveFileName(kFilter, QStringLiteral("bin"),
                                              QDir(folder).filePath(QString::fromLatin1(kExportFileName)));
    if (!chosen)
        return;
    const QString name = QFileInfo(*chosen).absoluteFilePath();
    if (QFileInfo::exists(name)
        && prompts_.ask(Prompter::Kind::Confirmation, QStringLiteral("Такой файл существует. Перезаписать файл?"))
               != Prompter::Answer::Yes)
        return;
    ExportImage(name);
    try {
        ini.load(); // keep what others wrote since
        ini.setValue(ini::kExport, ini::kFolder, QFileInfo(name).absolutePath());
        ini.save();
    } catch (const FileError& e) {
        link_.log.add(e.message()); // the export is written; only the folder is not remembered
    }
    prompts_.plain(QStringLiteral("Ok"));
}

void TSDIAppForm::Test2Execute()
{
    if (!maySettingsBeReplaced())
        return;
    if (history_->replacing([] {
            ReceivedImage = DeviceImage;
            UnpackImage(ReceivedImage, Settings);
            return true;
        }))
        history_->origin = QStringLiteral("Образ для контроллера (Тест2)");
}

void TSDIAppForm::showCompare(const SettingsRecord& other, const QString& title, const QString& otherColumn)
{
    CompareDialog d(title, otherColumn, compareSettings(Settings, other), this);
    d.openEditor = [this](const QString& name) { openEditorAt(name); };
    d.exec();
}

void TSDIAppForm::HistoryExecute()
{
    HistoryDialog d(history_->store, this);
    d.open = [this](const QString& path) {
        bool opened = false;
        guarded(prompts_, [&] { opened = maySettingsBeReplaced() && openPath(path); });
        return opened;
    };
    d.compare = [this](const QString& path) {
        guarded(prompts_, [&] {
            const auto entry = std::make_unique<SettingsRecord>(readSettingsRecord(path));
            showCompare(*entry, QStringLiteral("Сравнение с %1").arg(QFileInfo(path).fileName()),
                        QStringLiteral("В истории"));
        });
    };
    d.exec();
}

void TSDIAppForm::CompareFileExecute()
{
    const auto path = prompts_.openFileName(kFilter);
    if (!path)
        return;
    const auto other = std::make_unique<SettingsRecord>(readSettingsRecord(*path));
    showCompare(*other, QStringLiteral("Сравнение с файлом %1").arg(QFileInfo(*path).fileName()),
                QStringLiteral("В файле"));
}

void TSDIAppForm::CheckConfigurationExecute()
{
    const auto controller = dialogs_->FormReadController->readForCompare();
    if (controller)
        showCompare(*controller, QStringLiteral("Сравнение с контроллером"), QStringLiteral("В контроллере"));
}

void TSDIAppForm::AllParametersExecute()
{
    AllParametersDialog d(this);
    d.openEditor = [this](const QString& name) { openEditorAt(name); };
    d.exec();
}

bool TSDIAppForm::openEditorAt(const QString& fieldName)
{
    return vkm::openEditorAt(*dialogs_, fieldName);
}

void TSDIAppForm::SetupExecute()
{
    dialogs_->FormSetup->exec();
    printPortStatus();
}

void TSDIAppForm::AboutExecute()
{
    dialogs_->AboutBox->exec();
}

void TSDIAppForm::GuideExecute()
{
    openGuide(this);
}

void TSDIAppForm::addRecent(const QString& path)
{
    recent_->add(path);
    showRecent();
    IniFile& ini = link_.ini;
    ini.load(); // keep what others wrote since
    recent_->store(ini);
    ini.save();
}

void TSDIAppForm::openRecent(const QString& path)
{
    guarded(prompts_, [&] {
        if (!QFileInfo(path).isFile()) {
            recent_->remove(path);
            showRecent();
            IniFile& ini = link_.ini;
            ini.load();
            recent_->store(ini);
            ini.save();
            prompts_.error(QStringLiteral("Файл %1 не найден. Он удалён из списка последних файлов.").arg(path));
            return;
        }
        if (maySettingsBeReplaced())
            openFile(path);
    });
    startPage_->refresh();
}

void TSDIAppForm::showRecent()
{
    const QStringList& paths = recent_->paths();
    for (int n = 0; n < RecentFiles::kLimit; ++n) {
        QAction* a = recentItems_[n];
        a->setVisible(n < paths.size());
        if (n < paths.size()) {
            // "&1 crane.bin": the digit is the item's letter
            a->setText(QStringLiteral("&%1 %2").arg(n + 1).arg(QFileInfo(paths[n]).fileName().replace(QLatin1Char('&'), QLatin1String("&&"))));
            a->setData(paths[n]);
            a->setToolTip(paths[n]);
        }
    }
    recentItems_.last()->setVisible(!paths.isEmpty()); // the separator
    if (startPage_)
        startPage_->setRecent(paths);
}

void TSDIAppForm::changeEvent(QEvent* e)
{
    // back from a dialog or another program: what it changed shows
    if (e->type() == QEvent::ActivationChange && isActiveWindow() && startPage_)
        startPage_->refresh();
    QMainWindow::changeEvent(e);
}

namespace {
// The one local file a drag brings; empty when it brings none or several.
QString droppedFile(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls() || mime->urls().size() != 1 || !mime->urls().first().isLocalFile())
        return {};
    return mime->urls().first().toLocalFile();
}
} // namespace

void TSDIAppForm::dragEnterEvent(QDragEnterEvent* e)
{
    if (!droppedFile(e->mimeData()).isEmpty() && !QApplication::activeModalWidget())
        e->acceptProposedAction();
}

void TSDIAppForm::dropEvent(QDropEvent* e)
{
    const QString path = droppedFile(e->mimeData());
    if (path.isEmpty())
        return;
    e->acceptProposedAction();
    // after the drop has ended, through the line's gate as the menu does
    QTimer::singleShot(0, this, [this, path] {
        link_.protocol.whenFree([this, path] {
            guarded(prompts_, [&] {
                if (maySettingsBeReplaced())
                    openFile(path);
            });
            startPage_->refresh();
        });
    });
}

} // namespace vkm
