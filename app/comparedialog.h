#pragma once
// The differences between the settings in memory and another set (the
// controller's, a file's, a history entry's): one row per field that differs,
// under the group the user edits it in, with both values as the editors show
// them. The caption counts the differences; "Нет различий" when there are
// none.

#include "core/describe.h"

#include <QDialog>

#include <functional>

class QLabel;
class QTreeWidget;

namespace vkm {

class CompareDialog : public QDialog {
    Q_OBJECT
public:
    // `title`: "Сравнение с контроллером"; `otherColumn`: the heading of the
    // other set's values ("В контроллере").
    CompareDialog(const QString& title, const QString& otherColumn, const QList<FieldDifference>& differences,
                  QWidget* parent = nullptr);

    // A double-click on a field opens its editor on its item (a name as
    // vkmtool show prints it); set by the main window.
    std::function<void(const QString& fieldName)> openEditor;

    QTreeWidget* Tree; // groups, and under each its fields: the editor's name, in memory, other
    QLabel* NoneLabel; // "Нет различий", shown when there are none
};

} // namespace vkm
