#pragma once
// "Проверить настройки...": the findings of the settings check, errors first,
// each with its item and message; a double-click names the item's first
// field, so that its editor opens. "Нет замечаний" when there are none. And
// the status bar's field with the current counts, which opens the dialog
// when clicked.

#include "core/check.h"

#include <QDialog>
#include <QLabel>

class QTreeWidget;

namespace vkm {

class CheckDialog : public QDialog {
    Q_OBJECT
public:
    CheckDialog(const QList<CheckFinding>& findings, QWidget* parent = nullptr);

    QTreeWidget* Tree; // level, item, message; the fields as the row's tooltip
    QLabel* Details;   // the chosen finding in full, wrapped, and its fields
    QLabel* NoneLabel; // "Нет замечаний"

signals:
    // A finding was double-clicked: its first field as vkmtool show names it
    // ("ScaleInMax[2]"; empty when it names none) and its item. The dialog
    // closes.
    void itemChosen(const QString& field, const QString& item);

private:
    QList<CheckFinding> findings_;
};

// "Проверка: 2 ошибки, 3 предупреждения", red while there are errors; hidden
// while there are neither errors nor warnings.
class CheckStatusField : public QLabel {
    Q_OBJECT
public:
    explicit CheckStatusField(QWidget* parent = nullptr);
    void showCounts(const CheckCounts& counts);
    const CheckCounts& counts() const { return counts_; }

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    CheckCounts counts_;
};

} // namespace vkm
