/*
 * Lets the user pick, from the parameter list, which parameter the controller display uses for
 * tonnes, outreach and limits, all held in Settings. Opening the dialog reloads the three lists
 * from Settings. OK stores them and closes, Apply stores them and writes bytes kOnlineFrom to
 * kOnlineTo to the controller, and Cancel closes without touching Settings.
 */
#include "editors/display.h"

#include "core/state.h"
#include "link/online.h"
#include "ui/buttonrow.h"
#include "ui/context.h"
#include "ui/lists.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace vkm {

TFormDisplay::TFormDisplay(AppContext& ctx, QWidget* parent)
    : OpeningDialog(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("FormDisplay"));
    setWindowTitle(QStringLiteral("Модуль/Дисплей"));

    // All three lists are built from the same parameter items, so a single code list serves each
    // setting.
    load_ = makeList(this, QStringLiteral("ComboBox1"), parameterItems());
    outreach_ = makeList(this, QStringLiteral("ComboBox2"), parameterItems());
    limits_ = makeList(this, QStringLiteral("ComboBox3"), parameterItems());

    const OkCancelApply foot = okCancelApply(ButtonNames::Numbered, this);
    apply_ = foot.apply;

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Параметр для вывода тонн:"), load_);
    form->addRow(QStringLiteral("Параметр для вывода вылета:"), outreach_);
    form->addRow(QStringLiteral("Параметр для вывода пределов:"), limits_);
    auto* buttons = foot.row;
    auto* top = new QVBoxLayout(this);
    top->addLayout(form);
    top->addStretch();
    top->addLayout(buttons);

    connect(foot.ok, &QPushButton::clicked, this, &TFormDisplay::Button1Click);
    connect(foot.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply_, &QPushButton::clicked, this, &TFormDisplay::Button3Click);
}

void TFormDisplay::FormShow()
{
    LOadAll();
    // The Apply button's caption is reset on every showing.
    apply_->setText(ApplyCaption);
}

void TFormDisplay::LOadAll()
{
    loadCodeList(load_, Settings.DisplayLoadSource);
    loadCodeList(outreach_, Settings.DisplayOutreachSource);
    loadCodeList(limits_, Settings.DisplayLimitSource);
}

void TFormDisplay::SaveAll()
{
    Settings.DisplayLoadSource = saveCodeList(load_);
    Settings.DisplayOutreachSource = saveCodeList(outreach_);
    Settings.DisplayLimitSource = saveCodeList(limits_);
}

void TFormDisplay::Button1Click()
{
    SaveAll();
    accept();
}

void TFormDisplay::Button3Click()
{
    SaveAll();
    // Settings is changed first, so the online write carries the new choices.
    applyOnLine(ctx_, kOnlineFrom, kOnlineTo);
}

} // namespace vkm
