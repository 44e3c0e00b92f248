/*
 * Builds the start page: the settings in memory, the state of the line, buttons for first steps
 * and the recent files. Its data comes partly from the link session it holds and partly from
 * optional callbacks (origin, unsaved, checkCounts, pendingWrite, openRecent) set from outside,
 * each checked before it is called, so a page with none set still shows. refresh redraws
 * everything; refreshLine redraws the line part alone and also runs whenever the port opens or
 * closes, while each protocol exchange updates only the last-exchange text.
 */
#include "app/startpage.h"

#include "core/state.h"
#include "core/textfields.h"
#include "link/online.h"
#include "link/session.h"
#include "link/traffic.h"
#include "ui/mnemonics.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace vkm {
namespace {

// Value labels are selectable so their text can be copied.
QLabel* value(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// An empty text shows as a dash, so a missing value still fills its row.
QString orNone(const QString& s) { return s.isEmpty() ? QStringLiteral("—") : s; }

} // namespace

StartPage::StartPage(LinkSession& link, QWidget* parent)
    : QWidget(parent), link_(link)
{
    setObjectName(QStringLiteral("StartPage"));

    auto* settingsBox = new QGroupBox(QStringLiteral("Настройки в памяти"), this);
    auto* sg = new QGridLayout(settingsBox);
    Origin = value(settingsBox, "Origin");
    CraneType = value(settingsBox, "CraneType");
    CraneSerial = value(settingsBox, "CraneSerial");
    Check = value(settingsBox, "Check");
    Unsaved = value(settingsBox, "Unsaved");
    // Fixed text; refresh only shows or hides it.
    Unsaved->setText(QStringLiteral("* изменения не сохранены в файле"));
    sg->addWidget(Origin, 0, 0, 1, 2);
    sg->addWidget(new QLabel(QStringLiteral("Тип крана:"), settingsBox), 1, 0);
    sg->addWidget(CraneType, 1, 1);
    sg->addWidget(new QLabel(QStringLiteral("Заводской номер:"), settingsBox), 2, 0);
    sg->addWidget(CraneSerial, 2, 1);
    sg->addWidget(Unsaved, 3, 0, 1, 2);
    sg->addWidget(Check, 4, 0, 1, 2);
    sg->setColumnStretch(1, 1);
    sg->setRowStretch(5, 1);

    auto* lineBox = new QGroupBox(QStringLiteral("Линия"), this);
    auto* lg = new QGridLayout(lineBox);
    Port = value(lineBox, "Port");
    Speed = value(lineBox, "Speed");
    Mode = value(lineBox, "Mode");
    LastExchange = value(lineBox, "LastExchange");
    Pending = value(lineBox, "Pending");
    // Labels and values are paired by index: row i holds names[i] and values[i].
    const char* names[] = {"Порт:", "Скорость:", "Режим:", "Последний обмен:"};
    QLabel* values[] = {Port, Speed, Mode, LastExchange};
    for (int i = 0; i < 4; ++i) {
        lg->addWidget(new QLabel(QString::fromUtf8(names[i]), lineBox), i, 0);
        lg->addWidget(values[i], i, 1);
    }
    // Pending spans both columns under the four rows.
    lg->addWidget(Pending, 4, 0, 1, 2);
    lg->setColumnStretch(1, 1);
    lg->setRowStretch(5, 1);

    auto* stepsBox = new QGroupBox(QStringLiteral("Начало работы"), this);
    steps_ = new QHBoxLayout(stepsBox);

    auto* recentBox = new QGroupBox(QStringLiteral("Последние файлы"), this);
    auto* rl = new QVBoxLayout(recentBox);
    Recent = new QListWidget(recentBox);
    Recent->setObjectName(QStringLiteral("Recent"));
    rl->addWidget(Recent);
    // The path is taken from the item's user data; the placeholder of an empty list has no flags
    // and cannot be activated.
    connect(Recent, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        if (openRecent)
            openRecent(item->data(Qt::UserRole).toString());
    });

    auto* top = new QHBoxLayout;
    top->addWidget(settingsBox, 1);
    top->addWidget(lineBox, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(stepsBox);
    layout->addWidget(recentBox, 1);

    // Exchanges update only the last-exchange text; the port opening or closing redraws the line
    // box.
    connect(&link_.protocol, &Protocol::exchanged, this, &StartPage::noteExchange);
    connect(&link_.port, &SerialLink::openChanged, this, [this] { refreshLine(); });
    // Drawn once here so no field is empty before the first refresh from outside.
    refresh();
}

void StartPage::setSteps(const QList<QAction*>& actions)
{
    // Null actions are skipped; each button takes the action's text without its mnemonic and its
    // enabled state at this moment only, and a click triggers the action.
    for (QAction* a : actions) {
        if (!a)
            continue;
        auto* b = new QPushButton(withoutMnemonic(a->text()), this);
        b->setObjectName(QStringLiteral("Step"));
        b->setEnabled(a->isEnabled());
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        steps_->addWidget(b);
    }
    // The stretch keeps the buttons packed to one side.
    steps_->addStretch(1);
}

void StartPage::setRecent(const QStringList& paths)
{
    Recent->clear();
    for (const QString& p : paths) {
        // Shown as the file name, then its folder with native separators: a/b/s.vkm shows s.vkm
        // followed by a\b on Windows; the full path stays in user data and the tooltip.
        auto* item = new QListWidgetItem(
            QStringLiteral("%1    %2").arg(QFileInfo(p).fileName(), QDir::toNativeSeparators(QFileInfo(p).path())), Recent);
        item->setData(Qt::UserRole, p);
        item->setToolTip(p);
    }
    // An empty list gets one disabled line saying so.
    if (paths.isEmpty()) {
        auto* none = new QListWidgetItem(QStringLiteral("Нет недавно открытых файлов"), Recent);
        none->setFlags(Qt::NoItemFlags);
    }
}

void StartPage::refresh()
{
    // An unset unsaved callback counts as nothing unsaved.
    const bool changed = unsaved && unsaved();
    QString origin = this->origin ? this->origin() : QString();
    // The star on the origin and the Unsaved line follow the same flag.
    if (changed)
        origin += QStringLiteral(" *");
    Origin->setText(origin);
    Origin->setToolTip(origin);
    Unsaved->setVisible(changed);
    // kTextFields[0] of the settings in memory fills the type row and kTextFields[1] the serial
    // row.
    CraneType->setText(orNone(textString(Settings, kTextFields[0])));
    CraneSerial->setText(orNone(textString(Settings, kTextFields[1])));
    const QString counts = checkCounts ? checkCounts() : QString();
    Check->setText(counts);
    // The check line is hidden when the counts are empty or the callback is unset.
    Check->setVisible(!counts.isEmpty());
    refreshLine();
}

void StartPage::refreshLine()
{
    // The port's label with open or closed; a closed port's reason goes into the tooltip.
    Port->setText(link_.port.isOpen() ? QStringLiteral("%1, открыт").arg(link_.port.label())
                                      : QStringLiteral("%1, закрыт").arg(link_.port.label()));
    Port->setToolTip(link_.port.isOpen() ? QString() : link_.port.notOpenText());
    // The speed comes from dtrans, the configured value, not from the open port.
    Speed->setText(QStringLiteral("%1 бит/с").arg(link_.dtrans.baud));
    Mode->setText(OnlineMode ? QStringLiteral("On Line") : QStringLiteral("Off Line"));
    // Until the first exchange after construction the field says there was none.
    LastExchange->setText(lastExchange_.isEmpty() ? QStringLiteral("не было") : lastExchange_);
    const QString pending = pendingWrite ? pendingWrite() : QString();
    Pending->setText(pending);
    Pending->setVisible(!pending.isEmpty());
}

void StartPage::noteExchange(const ExchangeRecord& r)
{
    // The record's time of day, then success or its fault text.
    lastExchange_ = QStringLiteral("%1, %2").arg(timeOfDay(r.timeMs), r.ok() ? QStringLiteral("успешно") : r.fault);
    LastExchange->setText(lastExchange_);
}

} // namespace vkm
