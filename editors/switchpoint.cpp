/*
 * Edits one of sixteen switch points in the global Settings at a time. Choosing a point runs
 * LoadRelay, which fills every control and the digital-set editor from that point's slots. OK and
 * Apply run SaveRelay under guarded. SaveRelay parses all number fields through readFields before
 * writing anything, so bad input stores nothing and keeps the dialog open. point_ is the slot
 * index that load and save share, -1 until a point is chosen, and updateEnabling keeps the level
 * edit, variable list and inputs button in step with the radio buttons and relay choice.
 */
#include "editors/switchpoint.h"

#include "core/rules.h"
#include "core/state.h"
#include "editors/digitalset.h"
#include "link/online.h"
#include "ui/buttonrow.h"
#include "ui/context.h"
#include "ui/guard.h"
#include "ui/lists.h"
#include "ui/numberfield.h"
#include "ui/onlinewrite.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>


namespace vkm {

int32_t levelSourceFor(bool constant, int variableIndex, int32_t stored)
{
    // With "Переменная", item 3 gives source 2 and item 0 gives -1. With no item chosen (-1), the
    // stored source is kept.
    if (constant)
        return kNone;
    if (variableIndex < 0)
        return stored;
    return variableIndex - 1;
}

int variableIndexFor(int32_t source, int itemCount)
{
    // With 5 items, source 3 gives item 4 and source -1 gives item 0. Source 4, or anything below
    // -1, gives -1, since no item 5 exists.
    if (source < -1 || source >= itemCount - 1)
        return -1;
    return source + 1;
}

namespace {

QLineEdit* numberField(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setAlignment(Qt::AlignRight);
    return e;
}

int32_t tenths(const QLineEdit* e)
{
    const auto v = parseDecimal(e->text());
    // Throwing ends SaveRelay before anything is stored.
    if (!v)
        throw InputError::notAFloat(e->text());
    // Levels are stored in tenths.
    return scaleDecimal(*v, 10);
}

// A delay in milliseconds: a whole number; a decimal is refused like any
// other text that is none.
int32_t wholeNumber(const QLineEdit* e)
{
    if (const auto i = parseInteger(e->text()))
        return *i;
    throw InputError::notAnInteger(e->text());
}

} // namespace

TFormSwitchPoint::TFormSwitchPoint(AppContext& ctx, QWidget* parent)
    : OpeningDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("FormSwitchPoint"));
    setWindowTitle(QStringLiteral("Модуль/Точки переключений"));

    QStringList points;
    for (int p = 1; p <= 16; ++p)
        points << QStringLiteral("Точка-%1").arg(p);
    // Items are the points in order, so list index p is slot p of the Point arrays, with no "none"
    // item in front.
    list_ = makeList(this, QStringLiteral("ComboBox1"), points, QStringLiteral("Номер канала"));
    // The chosen item's index is what is stored as the condition.
    condition_ = makeList(this, QStringLiteral("ComboBox2"),
                          {QStringLiteral("Нет"), QStringLiteral("Максимум"), QStringLiteral("Минимум")});
    param_ = makeList(this, QStringLiteral("ComboBox3"), parameterItems(32));
    constant_ = new QRadioButton(QStringLiteral("Константа"), this);
    constant_->setObjectName(QStringLiteral("RadioButton1"));
    variable_ = new QRadioButton(QStringLiteral("Переменная"), this);
    variable_->setObjectName(QStringLiteral("RadioButton2"));
    auto* radios = new QButtonGroup(this);
    radios->addButton(constant_);
    radios->addButton(variable_);
    level_ = numberField(this, QStringLiteral("Edit1"));
    variableList_ = makeList(this, QStringLiteral("ComboBox4"), parameterItems(40));
    hysteresis_ = numberField(this, QStringLiteral("Edit2"));
    onDelay_ = numberField(this, QStringLiteral("Edit3"));
    offDelay_ = numberField(this, QStringLiteral("Edit4"));
    watchNumber(level_, NumberKind::Decimal, true);
    watchNumber(hysteresis_, NumberKind::Decimal, true);
    watchNumber(onDelay_, NumberKind::Integer, true);
    watchNumber(offDelay_, NumberKind::Integer, true);
    relay_ = makeList(this, QStringLiteral("ComboBox5"), relayItems());
    inputs_ = new QPushButton(QStringLiteral("Цифровые входы"), this);
    inputs_->setObjectName(QStringLiteral("Button4"));

    const OkCancelApply foot = okCancelApply(ButtonNames::Numbered, this);
    apply_ = foot.apply;

    auto* pointBox = new QGroupBox(QStringLiteral("Точка"), this);
    auto* pointForm = new QFormLayout(pointBox);
    pointForm->addRow(QStringLiteral("Номер точки срабатывания:"), list_);
    pointForm->addRow(QStringLiteral("Условие:"), condition_);
    pointForm->addRow(QStringLiteral("Контролируемый параметр:"), param_);

    auto* paramBox = new QGroupBox(QStringLiteral("Параметры"), this);
    auto* paramLayout = new QVBoxLayout(paramBox);
    auto* threshold = new QHBoxLayout;
    auto* constCol = new QVBoxLayout;
    constCol->addWidget(constant_);
    constCol->addWidget(level_);
    auto* varCol = new QVBoxLayout;
    varCol->addWidget(variable_);
    varCol->addWidget(variableList_);
    threshold->addLayout(constCol);
    threshold->addLayout(varCol);
    paramLayout->addLayout(threshold);
    auto* paramForm = new QFormLayout;
    paramForm->addRow(QStringLiteral("Гистерезис:"), hysteresis_);
    paramForm->addRow(QStringLiteral("Задержка включения,мсек:"), onDelay_);
    paramForm->addRow(QStringLiteral("Задержка выключения,мсек:"), offDelay_);
    paramLayout->addLayout(paramForm);

    auto* relayBox = new QGroupBox(QStringLiteral("Реле"), this);
    auto* relayForm = new QFormLayout(relayBox);
    relayForm->addRow(QStringLiteral("Реле управления:"), relay_);
    relayForm->addRow(QString(), inputs_);

    auto* buttons = foot.row;
    auto* top = new QVBoxLayout(this);
    top->addWidget(pointBox);
    top->addWidget(paramBox);
    top->addWidget(relayBox);
    top->addLayout(buttons);

    connect(list_, &QComboBox::currentIndexChanged, this, &TFormSwitchPoint::ComboBox1Change);
    // constant_ toggles whenever the choice changes either way, so this one connection covers both
    // radio buttons.
    connect(constant_, &QRadioButton::toggled, this, &TFormSwitchPoint::RadioChange);
    connect(relay_, &QComboBox::currentIndexChanged, this, &TFormSwitchPoint::RelayChange);
    connect(inputs_, &QPushButton::clicked, this, &TFormSwitchPoint::Button4Click);
    connect(foot.ok, &QPushButton::clicked, this, &TFormSwitchPoint::Button1Click);
    connect(foot.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, &TFormSwitchPoint::Button3Click);
}

TFormDigitalSet& TFormSwitchPoint::digital() { return TFormDigitalSet::forOwner(ctx_, this); }

void TFormSwitchPoint::FormShow()
{
    point_ = -1;
    {
        // The blocker keeps ComboBox1Change from loading a point while the list is cleared on
        // opening.
        const QSignalBlocker block(list_);
        list_->setCurrentIndex(-1);
    }
    condition_->setCurrentIndex(-1);
    param_->setCurrentIndex(-1);
    variableList_->setCurrentIndex(-1);
    relay_->setCurrentIndex(-1);
    level_->setText(formatFixed2(0));
    hysteresis_->setText(formatFixed2(0));
    onDelay_->setText(QStringLiteral("0"));
    offDelay_->setText(QStringLiteral("0"));
    constant_->setChecked(true);
    apply_->setText(ApplyCaption);
    // Called directly, because setChecked on a button that is already checked emits no toggled
    // signal.
    updateEnabling();
}

void TFormSwitchPoint::updateEnabling()
{
    level_->setEnabled(constant_->isChecked());
    variableList_->setEnabled(variable_->isChecked());
    // Relay item 0, or no item at all, leaves the inputs button disabled.
    inputs_->setEnabled(relay_->currentIndex() >= 1);
}

void TFormSwitchPoint::RadioChange() { updateEnabling(); }
void TFormSwitchPoint::RelayChange(int) { updateEnabling(); }

void TFormSwitchPoint::ComboBox1Change(int index)
{
    // Index -1 comes from clearing the list; nothing loads then, and the controls keep what they
    // show.
    point_ = index < 0 ? -1 : index;
    if (point_ >= 0)
        LoadRelay(point_);
}

void TFormSwitchPoint::LoadRelay(int p)
{
    const int32_t cond = Settings.PointCondition[p];
    // A stored condition outside the list's items shows no item.
    condition_->setCurrentIndex(cond >= 0 && cond < condition_->count() ? cond : -1);
    loadCodeList(param_, Settings.PointParam[p]);
    loadCodeList(relay_, Settings.PointRelay[p]);
    const int32_t source = Settings.PointLevelSource[p];
    if (source == kNone) {
        constant_->setChecked(true);
        // The variable list goes back to item 0 while the constant is in use.
        variableList_->setCurrentIndex(0);
    } else {
        variable_->setChecked(true);
        variableList_->setCurrentIndex(variableIndexFor(source, variableList_->count()));
    }
    // Stored tenths are shown with two decimals: a stored 125 becomes formatFixed2(12.5).
    level_->setText(formatFixed2(Settings.PointLevel[p] / 10.0));
    hysteresis_->setText(formatFixed2(Settings.PointHysteresis[p] / 10.0));
    onDelay_->setText(QString::number(Settings.PointOnDelayMs[p]));
    offDelay_->setText(QString::number(Settings.PointOffDelayMs[p]));
    auto& d = digital();
    d.loadFrom(Settings.PointInputMask[p], Settings.PointInputState[p]);
    d.LoadDigital();
    // Called at the end, since setChecked and setCurrentIndex emit no signal when nothing changes.
    updateEnabling();
}

SwitchPointValues TFormSwitchPoint::readFields(int p) const
{
    // Each value is refused when the controller's word cannot hold it.
    const auto level = [](const QLineEdit* e, const int32_t& field) {
        // Each lambda passes the stored field itself to carriedValue, together with the parsed
        // value and the raw text.
        return carriedValue(Settings, field, tenths(e), e->text(), 10);
    };
    const auto delay = [](const QLineEdit* e, const int32_t& field) {
        return carriedValue(Settings, field, wholeNumber(e), e->text());
    };
    SwitchPointValues v;
    // Fields are read in this order, so the first bad one is the one that throws.
    v.level = level(level_, Settings.PointLevel[p]);
    v.hysteresis = level(hysteresis_, Settings.PointHysteresis[p]);
    v.onDelay = delay(onDelay_, Settings.PointOnDelayMs[p]);
    v.offDelay = delay(offDelay_, Settings.PointOffDelayMs[p]);
    return v;
}

void TFormSwitchPoint::SaveRelay(int p)
{
    if (p < 0)
        return;
    // Every field is read first, so that a text that is not a number, or a
    // number out of range, leaves the point as it was stored.
    const SwitchPointValues v = readFields(p);
    // The combos and radio buttons are stored only after readFields has passed.
    storeChosenIndex(condition_, Settings.PointCondition[p]);
    Settings.PointParam[p] = saveCodeList(param_);
    Settings.PointRelay[p] = saveCodeList(relay_);
    Settings.PointLevelSource[p] =
        levelSourceFor(constant_->isChecked(), variableList_->currentIndex(), Settings.PointLevelSource[p]);
    Settings.PointLevel[p] = v.level;
    Settings.PointHysteresis[p] = v.hysteresis;
    Settings.PointOnDelayMs[p] = v.onDelay;
    Settings.PointOffDelayMs[p] = v.offDelay;
    digital().storeInto(Settings.PointInputMask[p], Settings.PointInputState[p]);
}

void TFormSwitchPoint::Button4Click() { digital().edit(); }

void TFormSwitchPoint::Button1Click()
{
    // A field that is not a number keeps the dialog open with the edits.
    if (guarded(ctx_.prompts, [this] { SaveRelay(point_); }))
        accept();
}

void TFormSwitchPoint::Button3Click()
{
    // Apply writes online only when the save succeeded.
    if (guarded(ctx_.prompts, [this] { SaveRelay(point_); }))
        applyOnLine(ctx_, kOnlineFrom, kOnlineTo);
}

} // namespace vkm
