#pragma once
// The main window: menus, toolbar, the four status fields and the file
// commands; every task runs in one of the dialogs created at start-up.

#include "app/dialogs.h"
#include "ui/context.h"

#include <QMainWindow>
#include <QSet>

#include <memory>

class QLabel;
class QAction;

namespace vkm {

class HistoryKeeper;
class LinkSession;
class Prompter;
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

    // Open with a chosen path: the settings it replaces are kept.
    bool openPath(const QString& path);

    // SIGTERM, SIGINT, SIGHUP: every open dialog closes through its own
    // close path (the channel test sends MathOn, the DAC calibration stops),
    // then, once the exchange in progress and what the dialogs left queued
    // have run, the window closes as by "Выход" and the event loop ends with
    // status 0.
    void closeOnSignal();

    void CaptionPrint(const QString& name);
    // "СОМ" + number + "," + speed + ",8,N,2"
    void printPortStatus();

    AppContext& context() { return ctx_; }
    Dialogs& dialogs() { return *dialogs_; }
    HistoryKeeper& history() { return *history_; }
    // Status fields 0..3: version, state, error code, port.
    QLabel* StatusBar[4];
    QAction* actionFor(const QString& text) const;
    // The box of a menu command that waited for the line and then found
    // another dialog open.
    static QString droppedCommandMessage();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormShow();
    void buildMenus();
    void showDialog(QDialog* d);
    // The compare dialog of the settings in memory and `other`.
    void showCompare(const SettingsRecord& other, const QString& title, const QString& otherColumn);
    LinkSession& link_;
    Prompter& prompts_;
    AppContext ctx_;
    std::unique_ptr<HistoryKeeper> history_;
    std::unique_ptr<Dialogs> dialogs_;
    bool shown_ = false;
    bool closedPortReported_ = false; // a live reading's closed port was shown
    QString saveName_; // the last completed save name
    QSet<QDialog*> inExec_;    // dialogs whose exec() is on the stack
    QSet<QDialog*> openAgain_; // chosen again while still in it
};

} // namespace vkm
