#pragma once
// The main window: menus, toolbar, the four status fields and the file
// commands; every task runs in one of the dialogs created at start-up.

#include "app/checkdialog.h"
#include "app/dialogs.h"
#include "core/changemarks.h"
#include "ui/context.h"

#include <QMainWindow>
#include <QSet>

#include <memory>

class QLabel;
class QAction;
class QDragEnterEvent;
class QDropEvent;

namespace vkm {

class HistoryKeeper;
class InterruptedWrites;
class LinkSession;
class Prompter;
class RecentFiles;
class StartPage;
struct ReportInput;
struct SettingsRecord;

class TSDIAppForm : public QMainWindow {
    Q_OBJECT
public:
    TSDIAppForm(LinkSession& link, Prompter& prompts, QWidget* parent = nullptr);
    ~TSDIAppForm() override;

    // Commands
    void FileNew1Execute();   // New
    void FileOpen1Execute();  // Open
    void FileSave1Execute();  // Save
    void ExportExecute();     // "Экспорт данных"
    void Test2Execute();      // "Тест2"
    void SetupExecute();      // "Общие настройки"
    void AboutExecute();      // "О программе..."
    void HistoryExecute();    // "История настроек"
    void CompareFileExecute();       // "Сравнить с файлом..."
    void CheckConfigurationExecute(); // "Проверка конфигурации": compare with the controller
    void GuideExecute();      // "Руководство" (F1)

    // Opens a settings file as "Открыть" does once its dialog has given the
    // path: the command line, a file dropped on the window and the recent
    // files come here. The file joins the recent files.
    bool openFile(const QString& path);
    // The command line's file: opened once the start-up is done (after the
    // port's box, if any), or at once when it is.
    void openAfterStart(const QString& path);
    // The recent files of "Файл" and the start page.
    const RecentFiles& recentFiles() const { return *recent_; }
    StartPage* startPage() const { return startPage_; }
    void ReportExecute();        // "Отчёт...": the service report as PDF or HTML
    void PrintExecute();         // "Печать...": the same report on a printer
    void SupportBundleExecute(); // "Сохранить данные для поддержки..."

    // The service report of the settings in memory, with `remark`.
    ReportInput reportInput(const QString& remark) const;
    void CheckSettingsExecute();      // "Проверить настройки...": the settings check

    // The settings check (app/sdicheck.cpp). The status bar's counts are
    // recomputed after every command and dialog; settings that arrive from
    // a file or a controller with errors are named in the information log;
    // "Загрузка настроек" asks before it writes settings with errors.
    void recheck();
    void settingsArrived();
    bool confirmWrite();
    CheckStatusField* CheckStatus = nullptr;
    void AllParametersExecute();      // "Все параметры"

    // The editor of the field `fieldName` (as vkmtool show names it:
    // "ScaleInMax[2]") with its item chosen, modally; false for a field no
    // editor sets.
    bool openEditorAt(const QString& fieldName);

    // Open with a chosen path: the settings it replaces are kept.
    bool openPath(const QString& path);

    // SIGTERM, SIGINT, SIGHUP: every open dialog closes through its own
    // close path (the channel test sends MathOn, the DAC calibration stops),
    // then, once the exchange in progress and what the dialogs left queued
    // have run, the window closes as by "Выход" and the event loop ends with
    // status 0.
    void closeOnSignal();

    // The caption of the file `name`, with "*" while the settings in memory
    // differ from it.
    void CaptionPrint(const QString& name);

    // Asks "Сохранить изменения в файле?" (Да / Нет / Отмена) when the
    // settings differ from their file; "Да" saves. True when the settings
    // may now be replaced: nothing unsaved, "Нет", or saved.
    bool maySettingsBeReplaced();
    // "*" in the caption; "Не записано в контроллер" on-line while the
    // settings differ from the controller's last known image. Follows the
    // settings by itself; tests call it to see a change at once.
    void refreshMarks();
    bool settingsUnsaved() const;
    bool settingsUnwritten() const;
    QLabel* UnwrittenStatus;
    // "СОМ" + number + "," + speed + ",8,N,2"
    void printPortStatus();

    AppContext& context() { return ctx_; }
    Dialogs& dialogs() { return *dialogs_; }
    HistoryKeeper& history() { return *history_; }
    InterruptedWrites& interruptedWrites() { return *interrupted_; }
    // Status fields 0..3: version, state, error code, port.
    QLabel* StatusBar[4];
    QAction* actionFor(const QString& text) const;
    // The box of a menu command that waited for the line and then found
    // another dialog open.
    static QString droppedCommandMessage();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void FormShow();
    void buildMenus();
    void showDialog(QDialog* d);
    // The compare dialog of the settings in memory and `other`.
    void showCompare(const SettingsRecord& other, const QString& title, const QString& otherColumn);
    // The check dialog; `openEditors`: a double-click opens the item's editor.
    void showCheck(bool openEditors);
    LinkSession& link_;
    Prompter& prompts_;
    AppContext ctx_;
    std::unique_ptr<HistoryKeeper> history_;
    std::unique_ptr<InterruptedWrites> interrupted_;
    std::unique_ptr<Dialogs> dialogs_;
    bool shown_ = false;
    bool closedPortReported_ = false; // a live reading's closed port was shown
    QString saveName_; // the last completed save name
    // The recent files: kept in vkm.ini, shown in "Файл" and the start page.
    void addRecent(const QString& path);
    void openRecent(const QString& path);
    void showRecent();
    std::unique_ptr<RecentFiles> recent_;
    QList<QAction*> recentItems_;
    StartPage* startPage_ = nullptr;
    QString openAfterStart_;
    ChangeMarks marks_;
    bool closingOnSignal_ = false;
    QSet<QDialog*> inExec_;    // dialogs whose exec() is on the stack
    QSet<QDialog*> openAgain_; // chosen again while still in it
};

} // namespace vkm
