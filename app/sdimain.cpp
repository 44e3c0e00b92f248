#include "app/sdimain.h"

#include "app/about.h"
#include "app/comparedialog.h"
#include "app/historydialog.h"
#include "app/historykeeper.h"
#include "app/readcontroller.h"
#include "app/setup.h"
#include "app/writecontroller.h"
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
#include "link/protocol.h"
#include "link/session.h"
#include "service/acp.h"
#include "service/cap.h"
#include "service/datetrans.h"
#include "service/readcontrollerxmemory.h"
#include "service/setspeedcontroller.h"
#include "service/testall.h"
#include "ui/guard.h"
#include "ui/placement.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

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
      ctx_{link.protocol, prompts, [this](int from, int to) { return dialogs_->FormWriteController->writeOnLine(from, to); }}
{
    setObjectName(QStringLiteral("SDIAppForm"));
    setWindowTitle(QString::fromUtf16(kApplicationTitle));
    resize(640, 120);

    const char* texts[4] = {"Версия 4.1", "Состояние: OffLine", "Код ошибки: 000", "COM1,9600,8,N,1"};
    const int widths[4] = {200, 120, 100, 50};
    for (int i = 0; i < 4; ++i) {
        StatusBar[i] = new QLabel(QString::fromUtf8(texts[i]), this);
        StatusBar[i]->setObjectName(QStringLiteral("StatusBar%1").arg(i));
        StatusBar[i]->setMinimumWidth(widths[i]);
        statusBar()->addWidget(StatusBar[i], i == 3 ? 1 : 0);
    }
    statusBar()->setSizeGripEnabled(true);

    // Every dialog, once, after the window itself; the history before them.
    history_ = std::make_unique<HistoryKeeper>(prompts_, link_);
    dialogs_ = std::make_unique<Dialogs>(ctx_, link_, this);
    dialogs_->FormReadController->history = history_.get();
    dialogs_->FormWriteController->history = history_.get();
    dialogs_->FormSetup->history = history_.get();
    dialogs_->FormSetup->onStateText = [this](const QString& t) { StatusBar[1]->setText(t); };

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
    connect(&link_.protocol, &Protocol::closedPortMet, this, [this](const QString& text) {
        if (closedPortReported_)
            return;
        closedPortReported_ = true;
        link_.protocol.whenIdle([this, text] { prompts_.error(text); });
    });
    // A queued command that failed reports as any other command does.
    connect(&link_.protocol, &Protocol::commandFailed, this, [this](const QString& text) { prompts_.error(text); });

    buildMenus();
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
            });
        };
    };
    auto handler = [this, gated](void (TSDIAppForm::*cmd)()) {
        return gated([this, cmd] { guarded(prompts_, [this, cmd] { (this->*cmd)(); }); });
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
    file->addSeparator();
    add(file, QStringLiteral("Общие настройки"), handler(&TSDIAppForm::SetupExecute));
    file->addSeparator();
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
    add(help, QStringLiteral("О программе..."), handler(&TSDIAppForm::AboutExecute));

    QToolBar* tb = addToolBar(QStringLiteral("ToolBar1"));
    tb->setObjectName(QStringLiteral("ToolBar1"));
    tb->setMovable(false);
    QAction* tbNew = tb->addAction(style()->standardIcon(QStyle::SP_FileIcon), QString());
    tbNew->setObjectName(QStringLiteral("ToolButtonNew"));
    connect(tbNew, &QAction::triggered, this, handler(&TSDIAppForm::FileNew1Execute));
    QAction* tbOpen = tb->addAction(style()->standardIcon(QStyle::SP_DialogOpenButton), QString());
    tbOpen->setObjectName(QStringLiteral("ToolButtonOpen"));
    tbOpen->setToolTip(QStringLiteral("Open"));
    connect(tbOpen, &QAction::triggered, openItem, &QAction::trigger);
    QAction* tbSave = tb->addAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QString());
    tbSave->setObjectName(QStringLiteral("ToolButtonSave"));
    tbSave->setToolTip(QStringLiteral("Save"));
    connect(tbSave, &QAction::triggered, saveItem, &QAction::trigger);
    (void)newItem;
}

QAction* TSDIAppForm::actionFor(const QString& text) const
{
    for (QAction* a : findChildren<QAction*>())
        if (a->text() == text)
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
        close();
        QCoreApplication::exit(0);
    });
}

void TSDIAppForm::CaptionPrint(const QString& name)
{
    setWindowTitle(CaptionText(name));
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
        restorePlacement(*this, link_.ini, ini::kMain);
        guarded(prompts_, [this] { FormShow(); });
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
    guarded(prompts_, [this] { link_.loadDtrans(); });
    QString why;
    link_.loadLinkLogSetting();
    const bool opened = link_.openPort(&why);
    printPortStatus(); // also when the port did not open: the field says it is closed
    if (!opened)
        prompts_.error(why);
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
    CurrentFileName = QString::fromLatin1(kNoName);
    CaptionPrint(CurrentFileName);
    history_->replacing([] {
        ResetDefaults(Settings);
        return true;
    });
}

void TSDIAppForm::FileOpen1Execute()
{
    const auto path = prompts_.openFileName(kFilter);
    if (path)
        openPath(*path);
}

bool TSDIAppForm::openPath(const QString& path)
{
    BoxQuestions questions(prompts_);
    if (!history_->replacing([&] { return ReadData(path, questions); }))
        return false;
    CurrentFileName = QFileInfo(path).absoluteFilePath();
    CaptionPrint(CurrentFileName);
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
    CurrentFileName = name;
    CaptionPrint(CurrentFileName);
    prompts_.plain(QStringLiteral("Данные сохранены!"));
}

void TSDIAppForm::ExportExecute()
{
    ExportImage(QString::fromLatin1(kExportFileName));
    prompts_.plain(QStringLiteral("Ok"));
}

void TSDIAppForm::Test2Execute()
{
    history_->replacing([] {
        ReceivedImage = DeviceImage;
        UnpackImage(ReceivedImage, Settings);
        return true;
    });
}

void TSDIAppForm::showCompare(const SettingsRecord& other, const QString& title, const QString& otherColumn)
{
    CompareDialog d(title, otherColumn, compareSettings(Settings, other), this);
    d.exec();
}

void TSDIAppForm::HistoryExecute()
{
    HistoryDialog d(history_->store, this);
    d.open = [this](const QString& path) {
        bool opened = false;
        guarded(prompts_, [&] { opened = openPath(path); });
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

void TSDIAppForm::SetupExecute()
{
    dialogs_->FormSetup->exec();
    printPortStatus();
}

void TSDIAppForm::AboutExecute()
{
    dialogs_->AboutBox->exec();
}

} // namespace vkm
