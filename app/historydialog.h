#pragma once
// "История настроек": the kept settings images, newest first, with "Открыть"
// (loads the entry as Open loads a file), "Сравнить" (with the settings in
// memory) and "Закрыть". The main window does the opening and comparing.

#include "core/history.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QTreeWidget;

namespace vkm {

class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    explicit HistoryDialog(const SettingsHistory& history, QWidget* parent = nullptr);

    // The chosen entry's file; "Открыть" closes the dialog after a
    // successful open (the function returns true).
    std::function<bool(const QString& path)> open;
    std::function<void(const QString& path)> compare;

    // The kind as the list shows it.
    static QString kindText(HistoryKind kind);

    QTreeWidget* List; // time, kind, port, crane type, serial
    QPushButton* OpenBtn;
    QPushButton* CompareBtn;
    QPushButton* CloseBtn;
    const QList<HistoryEntry>& entries() const { return entries_; }

private:
    QString chosen() const;
    QList<HistoryEntry> entries_;
};

} // namespace vkm
