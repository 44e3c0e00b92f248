/*
 * Lists the kept settings images of a SettingsHistory, one row per entry, in the order the history
 * gives them. The dialog holds its own list of the entries, and a row's position is its index in
 * that list. chosen() relies on this to map the current row back to the entry's file. Open and
 * compare are callbacks the caller sets: open closes the dialog only when it reports success, and
 * compare leaves it open.
 */
#include "app/historydialog.h"

#include "ui/buttonrow.h"

#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vkm {

QString HistoryDialog::kindText(HistoryKind kind)
{
    switch (kind) {
    case HistoryKind::Read: return QStringLiteral("чтение");
    case HistoryKind::BeforeWrite: return QStringLiteral("перед записью");
    case HistoryKind::Replaced: return QStringLiteral("заменённые");
    case HistoryKind::Written: return QStringLiteral("записанные");
    case HistoryKind::Calibration: return QStringLiteral("калибровка");
    case HistoryKind::Unsaved: return QStringLiteral("не сохранённые");
    }
    // Reached only for a value outside the listed cases; the list then shows an empty kind.
    return {};
}

HistoryDialog::HistoryDialog(const SettingsHistory& history, QWidget* parent)
    : QDialog(parent), entries_(history.entries())
{
    setObjectName(QStringLiteral("HistoryDialog"));
    setWindowTitle(QStringLiteral("История настроек"));

    List = new QTreeWidget(this);
    List->setObjectName(QStringLiteral("List"));
    List->setHeaderLabels({QStringLiteral("Время"), QStringLiteral("Вид"), QStringLiteral("Порт"),
                           QStringLiteral("Тип крана"), QStringLiteral("Заводской номер")});
    List->setRootIsDecorated(false);
    List->setUniformRowHeights(true);
    for (const HistoryEntry& e : entries_) {
        // A calibration names its channel; its record is the row's tooltip.
        const QString subject = e.subject();
        auto* item = new QTreeWidgetItem(List, {e.time.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")),
                                                subject.isEmpty() ? kindText(e.kind)
                                                                  : QStringLiteral("%1: %2").arg(kindText(e.kind), subject),
                                                e.port, e.craneType, e.serial});
        // The record file's text becomes the tooltip of the kind column; a file that cannot be
        // opened leaves the row without one and raises no error.
        if (!e.record.isEmpty()) {
            QFile f(e.record);
            if (f.open(QIODevice::ReadOnly))
                item->setToolTip(1, QString::fromUtf8(f.readAll()).trimmed());
        }
    }
    List->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The first row, the first entry the history gave, starts selected, so Открыть and Сравнить
    // work without a click.
    if (!entries_.isEmpty())
        List->setCurrentItem(List->topLevelItem(0));

    OpenBtn = new QPushButton(QStringLiteral("Открыть"), this);
    OpenBtn->setObjectName(QStringLiteral("OpenBtn"));
    CompareBtn = new QPushButton(QStringLiteral("Сравнить"), this);
    CompareBtn->setObjectName(QStringLiteral("CompareBtn"));
    CloseBtn = new QPushButton(QStringLiteral("Закрыть"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    // None of the three buttons becomes the dialog's default, so Enter presses none of them.
    for (QPushButton* b : {OpenBtn, CompareBtn, CloseBtn})
        b->setAutoDefault(false);
    OpenBtn->setEnabled(!entries_.isEmpty());
    CompareBtn->setEnabled(!entries_.isEmpty());

    connect(OpenBtn, &QPushButton::clicked, this, [this] {
        const QString path = chosen();
        // A missing callback or a false return leaves the dialog open, for example after a file
        // that failed to load.
        if (!path.isEmpty() && open && open(path))
            accept();
    });
    connect(CompareBtn, &QPushButton::clicked, this, [this] {
        const QString path = chosen();
        if (!path.isEmpty() && compare)
            compare(path);
    });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(List, 1);
    layout->addLayout(buttonRow({OpenBtn, CompareBtn, CloseBtn}));
    resize(640, 360);
}

QString HistoryDialog::chosen() const
{
    const int row = List->indexOfTopLevelItem(List->currentItem());
    // With no current item the row is -1, which gives an empty path; both buttons ignore an empty
    // path.
    return row >= 0 && row < entries_.size() ? entries_[row].path : QString();
}

} // namespace vkm
