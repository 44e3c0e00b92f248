/*
 * Shows the settings-check findings in a flat three-column tree and keeps its own copy of the
 * list. Each row stores only its index into findings_, under Qt::UserRole. Selecting a row fills
 * the Details label from that index; a double-click accepts the dialog and then emits itemChosen.
 * With no findings, only the "Нет замечаний" label shows, and the minimum and initial sizes
 * shrink. CheckStatusField is a clickable label that prints the counts, turns red on errors and
 * emits clicked on a left-button release inside itself.
 */
#include "app/checkdialog.h"

#include "ui/buttonrow.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vkm {
namespace {

// Errors and warnings get fixed colours. Info returns an invalid colour, so its row keeps the
// default text colour.
QColor levelColour(CheckLevel level)
{
    switch (level) {
    case CheckLevel::Error: return QColor(0xC0, 0x00, 0x00);
    case CheckLevel::Warning: return QColor(0x9A, 0x60, 0x00);
    case CheckLevel::Info: return {};
    }
    // Reached only for a level value outside the three cases.
    return {};
}

} // namespace

CheckDialog::CheckDialog(const QList<CheckFinding>& findings, QWidget* parent)
    : QDialog(parent), findings_(findings)
{
    setObjectName(QStringLiteral("CheckDialog"));
    const CheckCounts c = countFindings(findings);
    // The caption counts only errors and warnings; info findings are listed but not counted here.
    setWindowTitle(QStringLiteral("Проверка настроек: ошибок %1, предупреждений %2").arg(c.errors).arg(c.warnings));

    NoneLabel = new QLabel(QStringLiteral("Нет замечаний"), this);
    NoneLabel->setObjectName(QStringLiteral("NoneLabel"));
    Tree = new QTreeWidget(this);
    Tree->setObjectName(QStringLiteral("Tree"));
    Tree->setHeaderLabels({QStringLiteral("Уровень"), QStringLiteral("Элемент"), QStringLiteral("Замечание")});
    Tree->setRootIsDecorated(false);
    Tree->setUniformRowHeights(true);
    for (qsizetype i = 0; i < findings.size(); ++i) {
        const CheckFinding& f = findings[i];
        auto* row = new QTreeWidgetItem(Tree, {levelText(f.level), f.item, f.message});
        // The row's position in findings links it back to the full finding for both handlers
        // below.
        row->setData(0, Qt::UserRole, int(i));
        const QColor colour = levelColour(f.level);
        if (colour.isValid())
            row->setForeground(0, colour);
        row->setToolTip(2, f.message + QStringLiteral("\n") + f.fields.join(QStringLiteral(", ")));
    }
    Tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    Tree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    Tree->header()->setStretchLastSection(true);
    Details = new QLabel(this);
    Details->setObjectName(QStringLiteral("Details"));
    Details->setWordWrap(true);
    Details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Details->setMinimumHeight(Details->fontMetrics().lineSpacing() * 4);
    Details->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Connected before the first row is made current, so selecting row 0 below already fills
    // Details. A null current row is ignored.
    connect(Tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* row) {
        if (!row)
            return;
        const CheckFinding& f = findings_[row->data(0, Qt::UserRole).toInt()];
        // Details shows f.text() with the fields on the next line, while the tree splits level and
        // message into columns.
        Details->setText(f.text() + QStringLiteral("\n") + f.fields.join(QStringLiteral(", ")));
    });
    // An empty list selects nothing, and Details stays blank and hidden.
    if (!findings.isEmpty())
        Tree->setCurrentItem(Tree->topLevelItem(0));
    NoneLabel->setVisible(findings.isEmpty());
    Tree->setVisible(!findings.isEmpty());
    Details->setVisible(!findings.isEmpty());
    connect(Tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) {
        const CheckFinding& f = findings_[row->data(0, Qt::UserRole).toInt()];
        // The dialog is accepted before the signal, so it is already closed when the receiver
        // acts. fields.value(0) gives an empty string when the finding names no field.
        accept();
        emit itemChosen(f.fields.value(0), f.item);
    });

    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NoneLabel);
    layout->addWidget(Tree, 1);
    layout->addWidget(Details);
    layout->addLayout(buttonRow({close}));
    setMinimumSize(findings.isEmpty() ? QSize(320, 100) : QSize(480, 240));
    resize(760, findings.isEmpty() ? 120 : 420);
}

CheckStatusField::CheckStatusField(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("CheckStatus"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Проверить настройки..."));
    // Starts with zero counts, which keeps the field hidden until showCounts receives errors or
    // warnings.
    showCounts(CheckCounts{});
}

void CheckStatusField::showCounts(const CheckCounts& counts)
{
    counts_ = counts;
    setText(countsText(counts));
    // Only errors colour the text; warnings alone keep the default colour.
    setStyleSheet(counts.errors > 0 ? QStringLiteral("color: #c00000;") : QString());
    // Shown while there is something to see: the four fields keep their room
    // in the narrow window otherwise.
    setVisible(counts.errors + counts.warnings > 0);
}

void CheckStatusField::mouseReleaseEvent(QMouseEvent* e)
{
    // Emits only for a left-button release still inside the label, so dragging off the label
    // cancels the click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        emit clicked();
    // The event still goes on to QLabel either way.
    QLabel::mouseReleaseEvent(e);
}

} // namespace vkm
