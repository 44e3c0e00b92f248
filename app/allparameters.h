#pragma once
// "Все параметры": every field of the settings in memory under its editor's
// name, with its value, the factory default and a mark on a changed value;
// a search over names and values, a filter of the changed ones, and a
// double-click that opens the field's editor with its item chosen. It only
// shows: editing stays in the editors.

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace vkm {

class AllParametersDialog : public QDialog {
    Q_OBJECT
public:
    explicit AllParametersDialog(QWidget* parent = nullptr);

    // Opens the editor of a field (its vkmtool show name); set by the main
    // window. The list is read again when it returns.
    std::function<void(const QString& fieldName)> openEditor;

    // Reads the settings in memory again.
    void refresh();
    // The rows shown, as "label|value|default|mark" (tests).
    QStringList visibleRows() const;
    // The field name of a row.
    QString fieldAt(int row) const;

    QLineEdit* Search;
    QCheckBox* ChangedOnly;
    QTableWidget* Table;
    QLabel* Count;

private:
    void filter();
    void activate(int row);
};

} // namespace vkm
