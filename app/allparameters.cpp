/*
 * Builds the "Все параметры" table by comparing two descriptions of the settings row by row: the
 * record in memory and a freshly reset record. The constructor lays out the widgets and connects
 * the search text and the changed-only box to filter and a double-click to activate, then fills
 * the table once through refresh. refresh rewrites every cell in place and then runs filter again,
 * so the current search and checkbox still apply after a reload. Each row's Label item carries the
 * field name and a changed flag under custom roles, and filter, fieldAt and activate read them
 * back from there.
 */
#include "app/allparameters.h"

#include "core/defaults.h"
#include "core/describe.h"
#include "core/state.h"
#include "ui/buttonrow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace vkm {
namespace {

// Column indices in table order. Columns is their count (4) and sizes both the table and the
// per-row text array in refresh.
enum Column { Label, Value, Default, Mark, Columns };
// The field name is stored on the Label item under this role. kChangedRole beside it holds the
// bool changed flag, so filter never has to look at the settings again.
constexpr int kNameRole = Qt::UserRole;
constexpr int kChangedRole = Qt::UserRole + 1;

} // namespace

AllParametersDialog::AllParametersDialog(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AllParameters"));
    setWindowTitle(QStringLiteral("Все параметры"));

    Search = new QLineEdit(this);
    Search->setObjectName(QStringLiteral("Search"));
    Search->setPlaceholderText(QStringLiteral("Название или значение"));
    Search->setClearButtonEnabled(true);
    ChangedOnly = new QCheckBox(QStringLiteral("Только изменённые"), this);
    ChangedOnly->setObjectName(QStringLiteral("ChangedOnly"));
    Count = new QLabel(this);
    Count->setObjectName(QStringLiteral("Count"));

    Table = new QTableWidget(0, Columns, this);
    Table->setObjectName(QStringLiteral("Table"));
    Table->setHorizontalHeaderLabels({QStringLiteral("Параметр"), QStringLiteral("Значение"),
                                      QStringLiteral("По умолчанию"), QStringLiteral("Изменён")});
    Table->verticalHeader()->hide();
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setWordWrap(false);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Only the mark column stretches. The other three keep the widths set below and stay resizable
    // by the user.
    Table->horizontalHeader()->setSectionResizeMode(Mark, QHeaderView::Stretch);
    Table->setColumnWidth(Label, 330);
    Table->setColumnWidth(Value, 160);
    Table->setColumnWidth(Default, 160);
    // Row height follows the font: one line of text plus 6 pixels, so a 17-pixel font height gives
    // 23-pixel rows.
    Table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    Table->setToolTip(QStringLiteral("Двойной щелчок открывает редактор параметра"));

    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("CloseBtn"));
    // Not auto-default, so it does not become the button that Enter in the search field presses.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Поиск:"), this));
    top->addWidget(Search, 1);
    top->addWidget(ChangedOnly);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(Table, 1);
    // Puts the count label at the start of the row that holds the close button.
    auto* foot = buttonRow({close});
    foot->insertWidget(0, Count);
    layout->addLayout(foot);
    resize(760, 520);

    connect(Search, &QLineEdit::textChanged, this, &AllParametersDialog::filter);
    connect(ChangedOnly, &QCheckBox::toggled, this, &AllParametersDialog::filter);
    connect(Table, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { activate(row); });
    refresh();
}

void AllParametersDialog::refresh()
{
    // A default-constructed record reset to factory values supplies the Default column. It is
    // owned by unique_ptr and freed when refresh returns.
    const auto defaults = std::make_unique<SettingsRecord>();
    ResetDefaults(*defaults);
    // Both lists are indexed by the same r, so row r pairs the same field in the current and
    // factory descriptions; factory must have at least now.size() entries.
    const QList<FieldText> now = describeFields(Settings);
    const QList<FieldText> factory = describeFields(*defaults);
    // Painting is off while every cell is rewritten, so the table repaints once at the end.
    Table->setUpdatesEnabled(false);
    Table->setRowCount(int(now.size()));
    for (int r = 0; r < int(now.size()); ++r) {
        const FieldText& f = now[r];
        // Changed compares the value member, while the cells show the shown member.
        const bool changed = f.value != factory[r].value;
        const QString texts[Columns] = {f.label, f.shown, factory[r].shown,
                                        changed ? QStringLiteral("●") : QString()};
        for (int c = 0; c < Columns; ++c) {
            auto* item = Table->item(r, c);
            // Items are created only for cells that have none. With an unchanged row count, a
            // refresh reuses every item and changes only its text, tooltip and data.
            if (!item) {
                item = new QTableWidgetItem;
                Table->setItem(r, c, item);
            }
            item->setText(texts[c]);
            // Only the value and default cells repeat their text as a tooltip. The Label cell's
            // tooltip is set to the field name just below.
            item->setToolTip(c == Value || c == Default ? texts[c] : QString());
        }
        Table->item(r, Label)->setData(kNameRole, f.name);
        Table->item(r, Label)->setData(kChangedRole, changed);
        Table->item(r, Label)->setToolTip(f.name);
        // The value of a changed row is bold. Bold is set explicitly every time, so it clears when
        // a value returns to its default.
        QFont font = Table->item(r, Value)->font();
        font.setBold(changed);
        Table->item(r, Value)->setFont(font);
    }
    Table->setUpdatesEnabled(true);
    // Applies the current search and checkbox to the rewritten rows and updates the count.
    filter();
}

// A row is shown when its name or value holds every word typed (case
// ignored) and, with "Только изменённые", its value is not the default.
void AllParametersDialog::filter()
{
    // Splits on spaces and drops empty pieces, so "  ab  cd " gives ab and cd. An empty search
    // gives no words, and then only the changed-only test decides.
    const QStringList words = Search->text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const bool changedOnly = ChangedOnly->isChecked();
    int shown = 0;
    for (int r = 0; r < Table->rowCount(); ++r) {
        // The label and value are joined by a newline, so a word cannot match across the two: a
        // label ending "ab" and a value starting "c" do not match "abc".
        const QString text = Table->item(r, Label)->text() + QLatin1Char('\n') + Table->item(r, Value)->text();
        bool show = !changedOnly || Table->item(r, Label)->data(kChangedRole).toBool();
        for (const QString& w : words)
            show = show && text.contains(w, Qt::CaseInsensitive);
        Table->setRowHidden(r, !show);
        // A bool adds as 0 or 1, so the label reads, for example, "Показано: 12 из 340".
        shown += show;
    }
    Count->setText(QStringLiteral("Показано: %1 из %2").arg(shown).arg(Table->rowCount()));
}

void AllParametersDialog::activate(int row)
{
    // Ignores a negative row and does nothing while openEditor is unset.
    if (!openEditor || row < 0)
        return;
    openEditor(fieldAt(row));
    // Values the editor changed appear in the Value and Mark columns after this re-read.
    refresh();
}

QString AllParametersDialog::fieldAt(int row) const
{
    // Reads the name that refresh stored; the row must exist.
    return Table->item(row, Label)->data(kNameRole).toString();
}

QStringList AllParametersDialog::visibleRows() const
{
    QStringList rows;
    // Hidden rows are skipped, so the result follows the current search and checkbox.
    for (int r = 0; r < Table->rowCount(); ++r)
        if (!Table->isRowHidden(r))
            rows << QStringList{Table->item(r, Label)->text(), Table->item(r, Value)->text(),
                                Table->item(r, Default)->text(), Table->item(r, Mark)->text()}
                        .join(QLatin1Char('|'));
    return rows;
}

} // namespace vkm
