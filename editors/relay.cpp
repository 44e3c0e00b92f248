/*
 * Edits one relay at a time in the global Settings. Picking a relay loads its in-use flag and
 * digital-input set into the check box and the digital-set editor. OK or Apply writes them back
 * into the same slot. relay_ is the slot index that load and save share; it is -1 while no relay
 * is chosen, and FormShow resets it on each opening. Apply also passes the relays' byte range to
 * applyOnLine.
 */
#include "editors/relay.h"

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

TFormRelay::TFormRelay(AppContext& ctx, QWidget* parent)
    : OpeningDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("FormRelay"));
    setWindowTitle(QStringLiteral("Модуль/Реле"));

    list_ = makeList(this, QStringLiteral("ComboBox1"), relayItems());
    use_ = new QCheckBox(QStringLiteral("Использовать"), this);
    use_->setObjectName(QStringLiteral("CheckBox1"));
    inputs_ = new QPushButton(QStringLiteral("Цифровые входы"), this);
    inputs_->setObjectName(QStringLiteral("Button4"));

    const OkCancelApply foot = okCancelApply(ButtonNames::Numbered, this);
    apply_ = foot.apply;

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Реле управления:"), list_);
    form->addRow(QString(), use_);
    form->addRow(QString(), inputs_);
    auto* buttons = foot.row;
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addStretch();
    top->addLayout(buttons);

    connect(list_, &QComboBox::currentIndexChanged, this, &TFormRelay::ComboBox1Change);
    connect(inputs_, &QPushButton::clicked, this, &TFormRelay::Button4Click);
    connect(foot.ok, &QPushButton::clicked, this, &TFormRelay::Button1Click);
    connect(foot.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, &TFormRelay::Button3Click);
}

TFormDigitalSet& TFormRelay::digital() { return TFormDigitalSet::forOwner(ctx_, this); }

void TFormRelay::FormShow()
{
    relay_ = -1;
    {
        // The blocker keeps ComboBox1Change from running while the list is cleared, so opening
        // loads nothing.
        const QSignalBlocker block(list_);
        list_->setCurrentIndex(-1);
    }
    use_->setChecked(false);
    inputs_->setEnabled(false);
    apply_->setText(ApplyCaption);
}

void TFormRelay::ComboBox1Change(int index)
{
    // Item 0 stands for no relay, so list index 3 selects slot 2 of the Relay arrays. Index 0 or
    // -1 only disables the inputs button.
    if (index >= 1) {
        relay_ = index - 1;
        LoadRelay(relay_);
    } else {
        relay_ = -1;
        inputs_->setEnabled(false);
    }
}

void TFormRelay::LoadRelay(int r)
{
    // Only a stored value of exactly 1 shows as in use; any other value shows unchecked and is
    // saved back as 0.
    use_->setChecked(Settings.RelayUse[r] == 1);
    auto& d = digital();
    d.loadFrom(Settings.RelayInputMask[r], Settings.RelayInputState[r]);
    d.LoadDigital();
    inputs_->setEnabled(true);
}

void TFormRelay::SaveRelay(int r)
{
    // With no relay chosen, OK just closes and Apply sends what is already stored.
    if (r < 0)
        return;
    Settings.RelayUse[r] = use_->isChecked() ? 1 : 0;
    digital().storeInto(Settings.RelayInputMask[r], Settings.RelayInputState[r]);
}

void TFormRelay::Button4Click() { digital().edit(); }

void TFormRelay::Button1Click()
{
    SaveRelay(relay_);
    accept();
}

void TFormRelay::Button3Click()
{
    SaveRelay(relay_);
    applyOnLine(ctx_, kOnlineFrom, kOnlineTo);
}

} // namespace vkm
