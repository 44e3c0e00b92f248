/*
 * Runs the single-request test dialog. Each polling round of the base LiveDialog runs
 * TimerAnalogTimer, which sends the user's command code and 24-bit parameter as one live request
 * while "Использовать" is checked, shows the reply through liveSigned in the DAC field and plots
 * it. CheckBox1Click starts polling, opening() stops it and resets the fields, and done() stops it
 * before the dialog closes.
 */
#include "service/test.h"

#include "ui/buttonrow.h"
#include "ui/context.h"
#include "ui/fields.h"
#include "ui/trend.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vkm {

// TimerAnalogTimer is handed to the base as each round's work and reads Command, Parameter and
// CheckBox1, which are created below.
TFormTest::TFormTest(AppContext& ctx, QWidget* parent)
    : LiveDialog([this] { TimerAnalogTimer(); }, parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("FormTest"));
    setWindowTitle(QStringLiteral("Тест"));

    Command = numberBox("Command", 0, 255);
    // The box spans 24 bits, the same width TimerAnalogTimer masks the parameter to.
    Parameter = numberBox("Parameter", 0, 0xFFFFFF);
    CheckBox1 = new QCheckBox(QStringLiteral("Использовать"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    auto* channel = new QGroupBox(QStringLiteral("Канал"));
    auto* cl = new QGridLayout(channel);
    cl->addWidget(new QLabel(QStringLiteral("Команда")), 0, 0);
    cl->addWidget(Command, 1, 0);
    cl->addWidget(new QLabel(QStringLiteral("Параметр")), 0, 1);
    cl->addWidget(Parameter, 1, 1);
    cl->addWidget(CheckBox1, 1, 2);

    EditSource = new QLineEdit(QStringLiteral("0"));
    EditSource->setObjectName(QStringLiteral("EditSource"));
    EditDac = new QLineEdit(QStringLiteral("0"));
    EditDac->setObjectName(QStringLiteral("EditDac"));
    // Both readings are output only and are rewritten by every round.
    EditSource->setReadOnly(true);
    EditDac->setReadOnly(true);
    auto* readings = new QGroupBox(QStringLiteral("Показания"));
    auto* rl = new QGridLayout(readings);
    rl->addWidget(new QLabel(QStringLiteral("Показание источника:")), 0, 0);
    rl->addWidget(new QLabel(QStringLiteral("Значение ЦАП:")), 0, 1);
    rl->addWidget(EditSource, 1, 0);
    rl->addWidget(EditDac, 1, 1);

    auto* ok = new QPushButton(QStringLiteral("OK"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* apply = new QPushButton(QStringLiteral("Применить")); // does nothing
    auto* buttons = buttonRow({ok, cancel, apply});
    // One trend series, index 0, which TimerAnalogTimer feeds with the DAC text.
    Trend = liveTrend(ctx, objectName(), {{QStringLiteral("Значение ЦАП"), 0}});

    // The trend beside the controls, so the dialog stays as tall as before.
    auto* controls = new QVBoxLayout;
    controls->addWidget(channel);
    controls->addWidget(readings);
    controls->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addLayout(controls);
    body->addWidget(Trend, 1);
    auto* l = new QVBoxLayout(this);
    l->addLayout(body, 1);
    l->addLayout(buttons);

    // Every click, whether it sets or clears the box, starts polling; a round with the box clear
    // returns at once.
    connect(CheckBox1, &QCheckBox::clicked, this, &TFormTest::CheckBox1Click);
    connect(ok, &QPushButton::clicked, this, &TFormTest::accept);
    connect(cancel, &QPushButton::clicked, this, &TFormTest::reject);
}

void TFormTest::opening()
{
    // Polling stops at every opening, so the test stays off until the box is clicked again, even
    // if the box was left checked.
    poll_.stop();
    Command->setValue(0);
    Parameter->setValue(0);
    EditSource->setText(QStringLiteral("0"));
    EditDac->setText(QStringLiteral("0"));
    Trend->clear();
    Trend->restoreShown();
}

void TFormTest::done(int r)
{
    // Polling stops here before QDialog::done because closing() does nothing.
    poll_.stop();
    QDialog::done(r);
}

void TFormTest::CheckBox1Click() { poll_.start(); }

void TFormTest::TimerAnalogTimer()
{
    if (!CheckBox1->isChecked())
        return;
    // The boxes already limit the command to 0..255 and the parameter to 0..0xFFFFFF, so these
    // masks only bound the values passed to the request.
    const auto code = static_cast<LiveRequest>(Command->value() & 0xFF);
    const auto w = poll_.read(ctx_.protocol, code, static_cast<uint32_t>(Parameter->value()) & 0xFFFFFF);
    EditSource->setText(QStringLiteral("Чтение 9"));
    EditDac->setText(liveSigned(w));
    // The trend takes the same text that liveSigned put in the DAC field.
    Trend->shown(0, EditDac->text());
}

} // namespace vkm
