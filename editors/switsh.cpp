/*
 * Edits one of eight switches in the global Settings at a time. Choosing a switch loads its in-use
 * flag, its two controlled parameters and its digital-input set. OK or Apply stores them back into
 * the same slot. switch_ is the slot index that LoadSwitch and SaveSwitch share; it is -1 until a
 * switch is chosen, and FormShow clears it on each opening. Apply also passes the switches' byte
 * range to applyOnLine.
 */
#include "editors/switsh.h"

#include "core/state.h"
#include "editors/digitalset.h"
#include "link/online.h"
#include "ui/buttonrow.h"
#include "ui/context.h"
#include "ui/lists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vkm {

TFormSwitsh::TFormSwitsh(AppContext& ctx, QWidget* parent)
    : OpeningDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("FormSwitsh"));
    setWindowTitle(QStringLiteral("Модуль/Переключатели"));

    QStringList switches;
    for (int s = 1; s <= 8; ++s)
        switches << QStringLiteral("Switch-%1").arg(s);
    // Index s in this list is slot s of the Switch arrays; unlike the relay list, there is no
    // "none" item in front.
    list_ = makeList(this, QStringLiteral("ComboBox1"), switches);
    use_ = new QCheckBox(QStringLiteral("Использовать"), this);
    use_->setObjectName(QStringLiteral("CheckBox1"));
    param1_ = makeList(this, QStringLiteral("ComboBox2"), parameterItems());
    param2_ = makeList(this, QStringLiteral("ComboBox3"), parameterItems());
    inputs_ = new QPushButton(QStringLiteral("Цифровые входы"), this);
    inputs_->setObjectName(QStringLiteral("Button4"));

    const OkCancelApply foot = okCancelApply(ButtonNames::Numbered, this);
    apply_ = foot.apply;

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Номер точки переключения:"), list_);
    form->addRow(QString(), use_);
    form->addRow(QStringLiteral("1 Контролируемый параметр:"), param1_);
    form->addRow(QStringLiteral("2 Контролируемый параметр:"), param2_);
    form->addRow(QString(), inputs_);
    auto* buttons = foot.row;
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addStretch();
    top->addLayout(buttons);

    connect(list_, &QComboBox::currentIndexChanged, this, &TFormSwitsh::ComboBox1Change);
    connect(inputs_, &QPushButton::clicked, this, &TFormSwitsh::Button4Click);
    connect(foot.ok, &QPushButton::clicked, this, &TFormSwitsh::Button1Click);
    connect(foot.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, &TFormSwitsh::Button3Click);
}

TFormDigitalSet& TFormSwitsh::digital() { return TFormDigitalSet::forOwner(ctx_, this); }

void TFormSwitsh::FormShow()
{
    switch_ = -1;
    {
        // The blocker keeps ComboBox1Change from running while the list is cleared, so opening
        // loads no switch.
        const QSignalBlocker block(list_);
        list_->setCurrentIndex(-1);
    }
    param1_->setCurrentIndex(-1);
    param2_->setCurrentIndex(-1);
    use_->setChecked(false);
    inputs_->setEnabled(false);
    apply_->setText(ApplyCaption);
}

void TFormSwitsh::ComboBox1Change(int index)
{
    // Index -1 comes from clearing the list; the check box and parameter lists keep what they
    // show.
    if (index < 0) {
        switch_ = -1;
        inputs_->setEnabled(false);
        return;
    }
    switch_ = index;
    LoadSwitch(switch_);
}

void TFormSwitsh::LoadSwitch(int s)
{
    // Only a stored value of exactly 1 shows as checked; saving writes 0 or 1 back.
    use_->setChecked(Settings.SwitchUse[s] == 1);
    loadCodeList(param1_, Settings.SwitchParam1[s]);
    loadCodeList(param2_, Settings.SwitchParam2[s]);
    auto& d = digital();
    d.loadFrom(Settings.SwitchInputMask[s], Settings.SwitchInputState[s]);
    d.LoadDigital();
    inputs_->setEnabled(true);
}

void TFormSwitsh::SaveSwitch(int s)
{
    // With no switch chosen, OK just closes and Apply sends what is already stored.
    if (s < 0)
        return;
    Settings.SwitchUse[s] = use_->isChecked() ? 1 : 0;
    Settings.SwitchParam1[s] = saveCodeList(param1_);
    Settings.SwitchParam2[s] = saveCodeList(param2_);
    digital().storeInto(Settings.SwitchInputMask[s], Settings.SwitchInputState[s]);
}

void TFormSwitsh::Button4Click() { digital().edit(); }

void TFormSwitsh::Button1Click()
{
    SaveSwitch(switch_);
    accept();
}

void TFormSwitsh::Button3Click()
{
    SaveSwitch(switch_);
    // Stores first, so the switch just edited is part of what is sent.
    applyOnLine(ctx_, kOnlineFrom, kOnlineTo);
}

} // namespace vkm
