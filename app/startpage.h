#pragma once
// The main window's work area: what the settings in memory are (their file,
// or the controller they were read from, crane type and serial, unsaved
// changes), the state of the line (port, device, speed, on-line, the last
// exchange), buttons for the day's first steps and the recent files. It only
// shows what the other windows keep and starts nothing by itself.

#include <QStringList>
#include <QWidget>

#include <functional>

class QAction;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QListWidget;

namespace vkm {

class LinkSession;
struct ExchangeRecord;

class StartPage : public QWidget {
    Q_OBJECT
public:
    explicit StartPage(LinkSession& link, QWidget* parent = nullptr);

    // A button for each action, in order (its text without the mnemonic).
    void setSteps(const QList<QAction*>& actions);
    void setRecent(const QStringList& paths);

    // Whether the settings in memory differ from their file (or from the
    // factory defaults of a new configuration).
    std::function<bool()> unsaved;
    // Where the settings in memory come from ("Файл: ...", "Прочитаны из
    // контроллера: ...").
    std::function<QString()> origin;
    // A recent file chosen in the list.
    std::function<void(const QString&)> openRecent;
    // What other parts add once they are there: the settings check's counts
    // and an interrupted write that waits to be finished. An empty text (or
    // no function) hides the line.
    std::function<QString()> checkCounts;
    std::function<QString()> pendingWrite;

    // Reads everything again (after a command, when the window is active
    // again); the line's part also follows the port and the protocol by
    // itself.
    void refresh();
    void refreshLine();

    QLabel* Origin;      // "Файл: ...", "Прочитаны из контроллера: ..."
    QLabel* Unsaved;     // "* изменения не сохранены в файле"
    QLabel* CraneType;
    QLabel* CraneSerial;
    QLabel* Check;       // hidden while checkCounts gives nothing
    QLabel* Port;
    QLabel* Speed;
    QLabel* Mode;
    QLabel* LastExchange;
    QLabel* Pending;     // hidden while pendingWrite gives nothing
    QListWidget* Recent;

private:
    void noteExchange(const ExchangeRecord& r);
    LinkSession& link_;
    QHBoxLayout* steps_;
    QString lastExchange_;
};

} // namespace vkm
