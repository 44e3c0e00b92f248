/*
 * Lists field differences in a two-level tree: each group is a row spanning all columns and
 * expanded, and under it goes one row per field with its value in memory and in the other set. A
 * new group row starts whenever d.group differs from the previous difference's group. A
 * double-click on a field row passes the name kept in its tooltip to openEditor.
 */
#include "app/comparedialog.h"

#include "ui/buttonrow.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vkm {

CompareDialog::CompareDialog(const QString& title, const QString& otherColumn,
                             const QList<FieldDifference>& differences, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CompareDialog"));
    setWindowTitle(QStringLiteral("%1: различий %2").arg(title).arg(differences.size()));

    NoneLabel = new QLabel(QStringLiteral("Нет различий"), this);
    NoneLabel->setObjectName(QStringLiteral("NoneLabel"));
    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("В памяти"), otherColumn});
    Tree->setRootIsDecorated(true);
    Tree->setUniformRowHeights(true);

    QTreeWidgetItem* group = nullptr;
    for (const FieldDifference& d : differences) {
        // Only neighbouring entries are merged: groups A, A, B, A give three group rows, A, B and
        // a second A.
        if (!group || group->text(0) != d.group) {
            group = new QTreeWidgetItem(Tree, {d.group});
            group->setFirstColumnSpanned(true);
            group->setExpanded(true);
        }
        // the editor's name; the name vkmtool show prints as its tooltip
        auto* row = new QTreeWidgetItem(group, {d.label, d.shownA, d.shownB});
        row->setToolTip(0, d.name);
    }
    Tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        // Group rows have no parent and are ignored, as is a double-click before openEditor is
        // set.
        if (item && item->parent() && openEditor)
            openEditor(item->toolTip(0));
    });
    NoneLabel->setVisible(differences.isEmpty());
    Tree->setVisible(!differences.isEmpty());

    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NoneLabel);
    layout->addWidget(Tree, 1);
    layout->addLayout(buttonRow({close}));
    resize(560, differences.isEmpty() ? 120 : 420);
}

} // namespace vkm
