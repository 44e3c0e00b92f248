/*
 * Chooses, for each of the eight characteristics in the shared Settings record, the parameter it
 * takes as input and the correction curve it applies. It also shows the chosen characteristic's
 * current value, polled from the controller. Picking a characteristic loads its two lists; OK and
 * Apply store them back, and Apply then sends the characteristic tables on line. Polling runs for
 * as long as the dialog is open, and each tick does nothing until a characteristic is chosen.
 */
#include "editors/charactermodule.h"

#include "core/rules.h"
#include "core/state.h"
#include "link/online.h"
#include "ui/buttonrow.h"
#include "ui/context.h"
#include "ui/fields.h"
#include "ui/lists.h"
#include "ui/onlinewrite.h"
#include "ui/trend.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vkm {

namespace {

// Characteristic index c is read and stored only below this bound.
constexpr int kCharacteristics = 8;
// Characteristic c is parameter 32 + c on the controller: the third one (c = 2) reads parameter
// 34.
constexpr int kFirstParameterCode = 32; // "Характеристика 1"

} // namespace

TFormCharacterModule::TFormCharacterModule(AppContext& ctx, QWidget* parent)
    : LiveDialog([this] { TimerAnalogTimer(); }, parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("FormCharacterModule"));
    setWindowTitle(QStringLiteral("Модуль/Характеристики"));

    ComboBox1 = pickList("ComboBox1", QStringLiteral("Номер характеристики"));
    for (int n = 1; n <= kCharacteristics; ++n)
        ComboBox1->addItem(QStringLiteral("Характеристика-%1").arg(n));
    // Inputs are ParameterCode 0..23: the channels and the formulas.
    ComboBox2 = pickList("ComboBox2", QStringLiteral("Выбрать"));
    // parameterItems(24) fills the input list, which is then loaded and stored through the code
    // rules, like ComboBox3.
    ComboBox2->addItems(parameterItems(24));
    ComboBox3 = pickList("ComboBox3", QStringLiteral("Выбрать"));
    // "Нет" stands for a stored 255 and "Линия n" for n-1.
    ComboBox3->addItem(QStringLiteral("Нет"));
    for (int n = 1; n <= 8; ++n)
        ComboBox3->addItem(QStringLiteral("Линия %1").arg(n));

    Edit1 = readingField("Edit1");

    const OkCancelApply foot = okCancelApply(ButtonNames::Named);
    OKBtn = foot.ok;
    CancelBtn = foot.cancel;
    ApplyBtn = foot.apply;

    auto* settingsBox = new QGroupBox(QStringLiteral("Настройки"));
    auto* settingsLayout = new QFormLayout(settingsBox);
    settingsLayout->addRow(QStringLiteral("Характеристика:"), ComboBox1);
    settingsLayout->addRow(QStringLiteral("Входной канал:"), ComboBox2);
    settingsLayout->addRow(QStringLiteral("Номер коррекции:"), ComboBox3);

    auto* readingsBox = new QGroupBox(QStringLiteral("Показания"));
    auto* readingsLayout = new QFormLayout(readingsBox);
    readingsLayout->addRow(QStringLiteral("Реальное значение:"), Edit1);

    auto* buttons = foot.row;
    Trend = liveTrend(ctx, objectName(), {{QStringLiteral("Реальное значение"), 2}});

    // The trend beside the controls, so the dialog stays as tall as before.
    auto* controls = new QVBoxLayout;
    controls->addWidget(settingsBox);
    controls->addWidget(readingsBox);
    controls->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addLayout(controls);
    body->addWidget(Trend, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFormCharacterModule::ComboBox1Change);
    connect(OKBtn, &QPushButton::clicked, this, &TFormCharacterModule::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TFormCharacterModule::CancelBtnClick);
    connect(ApplyBtn, &QPushButton::clicked, this, &TFormCharacterModule::ApplyBtnClick);

    // FormShow starts polling; the stop that follows holds it until opening() starts it again.
    FormShow();
    poll_.stop(); // polling runs while the dialog is on screen
}

int TFormCharacterModule::chosenCharacteristic() const
{
    return ComboBox1->currentIndex();
}

void TFormCharacterModule::FormShow()
{
    // Each opening starts polling, and TimerAnalogTimer skips ticks until a characteristic is
    // picked.
    poll_.start();
    ComboBox1->setCurrentIndex(-1);
    Edit1->setText(QStringLiteral("0"));
    ComboBox2->setCurrentIndex(-1);
    ComboBox3->setCurrentIndex(-1);
    ApplyBtn->setText(ApplyCaption);
    Trend->clear();
    Trend->restoreShown();
}

void TFormCharacterModule::LoadACPParams(int c)
{
    // A cleared list (-1) loads nothing.
    if (c < 0 || c >= kCharacteristics)
        return;
    // A characteristic without an input shows, and so stores, no curve.
    if (Settings.CharacteristicInput[c] == kNone) {
        ComboBox2->setCurrentIndex(0);
        ComboBox3->setCurrentIndex(0);
        return;
    }
    loadCodeList(ComboBox2, Settings.CharacteristicInput[c]);
    loadCodeList(ComboBox3, Settings.CharacteristicCorrection[c]);
}

void TFormCharacterModule::SaveACPParams(int c)
{
    // With no characteristic chosen nothing is stored, yet OK still closes and Apply still sends.
    if (c < 0 || c >= kCharacteristics)
        return;
    storeChosenCode(ComboBox2, Settings.CharacteristicInput[c]);
    storeChosenCode(ComboBox3, Settings.CharacteristicCorrection[c]);
}

void TFormCharacterModule::ComboBox1Change(int index)
{
    Trend->clear(); // another characteristic: a new recording
    // Choosing another characteristic drops unsaved choices for the previous one. The value field
    // keeps its old reading until the next tick.
    LoadACPParams(index);
}

void TFormCharacterModule::OKBtnClick()
{
    SaveACPParams(chosenCharacteristic());
    accept();
}

void TFormCharacterModule::CancelBtnClick()
{
    reject();
}

void TFormCharacterModule::ApplyBtnClick()
{
    SaveACPParams(chosenCharacteristic());
    // All eight entries of both tables go on line, not only the chosen one.
    applyOnLine(ctx_, kOnlineFrom, kOnlineTo);
}

void TFormCharacterModule::TimerAnalogTimer()
{
    const int c = chosenCharacteristic();
    if (c < 0 || c >= kCharacteristics)
        return;
    // For example, the first characteristic (c = 0) asks for parameter 32; the trend records the
    // text as shown.
    Edit1->setText(liveScaled(poll_.read(ctx_.protocol, LiveRequest::ParameterValue,
                                       uint32_t(kFirstParameterCode + c)), 100));
    Trend->shown(0, Edit1->text());
}

} // namespace vkm
