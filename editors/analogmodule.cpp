/*
 * Edits the eight analog input channels of the shared Settings record, one at a time, and polls
 * the controller for the chosen channel's raw ADC code and real value while that channel is in
 * use. Picking a channel loads its fields from Settings. OK and Apply write the widgets back to
 * the same channel, and Apply then sends the channel tables on line. A chosen channel together
 * with the "Использовать" tick decides both whether the settings can be edited and whether the
 * poll timer runs, so every change to either goes through updateEnabling. Each opening resets the
 * dialog to no channel chosen.
 */
#include "editors/analogmodule.h"

#include "core/rules.h"
#include "core/state.h"
#include "link/online.h"
#include "ui/buttonrow.h"
#include "ui/context.h"
#include "ui/fields.h"
#include "ui/guard.h"
#include "ui/lists.h"
#include "ui/onlinewrite.h"
#include "ui/trend.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vkm {

namespace {

// Settings arrays indexed by channel are read and written only below this bound. The channel list
// has exactly this many items, so a list index is also a channel index.
constexpr int kChannels = 8;

} // namespace

// Each poll tick runs TimerAnalogTimer. The FormShow at the end leaves the timer stopped, because
// no channel is chosen yet.
TFormAnalogModule::TFormAnalogModule(AppContext& ctx, QWidget* parent)
    : LiveDialog([this] { TimerAnalogTimer(); }, parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("FormAnalogModule"));
    setWindowTitle(QStringLiteral("Модуль/Аналоговый"));

    ComboBox1 = pickList("ComboBox1", QStringLiteral("Номер канала"));
    for (int n = 1; n <= kChannels; ++n)
        ComboBox1->addItem(QStringLiteral("Канал-%1").arg(n));
    CheckBox1 = new QCheckBox(QStringLiteral("Использовать"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));

    // The sensor type is stored as the plain item index: 0 for tonnes, 1 for length.
    ComboBox2 = pickList("ComboBox2", QStringLiteral("Выбрать"));
    ComboBox2->addItems({QStringLiteral("Тонны (Т)"), QStringLiteral("Длина (м)")});
    // The correction and relay lists put "Нет" and "Все" first, the item for a stored 255; "Линия
    // n" and "K-n" stand for n-1.
    ComboBox3 = pickList("ComboBox3", QStringLiteral("Выбрать"));
    ComboBox3->addItem(QStringLiteral("Нет"));
    for (int n = 1; n <= 8; ++n)
        ComboBox3->addItem(QStringLiteral("Линия %1").arg(n));
    SpinEdit1 = wholeNumber("SpinEdit1");
    SpinEdit2 = wholeNumber("SpinEdit2");
    SpinEdit3 = wholeNumber("SpinEdit3");
    ComboBox4 = pickList("ComboBox4", QStringLiteral("Выбрать"));
    ComboBox4->addItem(QStringLiteral("Все"));
    for (int n = 1; n <= 16; ++n)
        ComboBox4->addItem(QStringLiteral("K-%1").arg(n));

    Edit1 = readingField("Edit1");
    Edit2 = readingField("Edit2");

    const OkCancelApply foot = okCancelApply(ButtonNames::Named);
    OKBtn = foot.ok;
    CancelBtn = foot.cancel;
    ApplyBtn = foot.apply;

    auto* channelBox = new QGroupBox(QStringLiteral("Канал"));
    auto* channelLayout = new QVBoxLayout(channelBox);
    channelLayout->addWidget(ComboBox1);
    channelLayout->addWidget(CheckBox1);

    auto* settingsBox = new QGroupBox(QStringLiteral("Настройки"));
    auto* settingsLayout = new QFormLayout(settingsBox);
    settingsLayout->addRow(QStringLiteral("Тип датчика:"), ComboBox2);
    settingsLayout->addRow(QStringLiteral("Номер коррекции:"), ComboBox3);
    settingsLayout->addRow(QStringLiteral("Фильтрация,ms:"), SpinEdit1);
    settingsLayout->addRow(QStringLiteral("Замыкание:"), SpinEdit2);
    settingsLayout->addRow(QStringLiteral("Обрыв:"), SpinEdit3);
    settingsLayout->addRow(QStringLiteral("Реле управления:"), ComboBox4);

    auto* readingsBox = new QGroupBox(QStringLiteral("Показания"));
    auto* readingsLayout = new QFormLayout(readingsBox);
    readingsLayout->addRow(QStringLiteral("Показание АЦП:"), Edit1);
    readingsLayout->addRow(QStringLiteral("Реальное значение:"), Edit2);

    auto* buttons = foot.row;
    // Curve 0 is the ADC reading and curve 1 the real value, the same indexes TimerAnalogTimer
    // passes to shown.
    Trend = liveTrend(ctx, objectName(), {{QStringLiteral("Показание АЦП"), 0, false},
                                          {QStringLiteral("Реальное значение"), 2}});

    // The trend beside the controls, so the dialog stays as tall as before.
    auto* controls = new QVBoxLayout;
    controls->addWidget(channelBox);
    controls->addWidget(settingsBox);
    controls->addWidget(readingsBox);
    controls->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addLayout(controls);
    body->addWidget(Trend, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFormAnalogModule::ComboBox1Change);
    connect(CheckBox1, &QCheckBox::toggled, this, &TFormAnalogModule::CheckBox1Click);
    connect(OKBtn, &QPushButton::clicked, this, &TFormAnalogModule::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TFormAnalogModule::CancelBtnClick);
    connect(ApplyBtn, &QPushButton::clicked, this, &TFormAnalogModule::ApplyBtnClick);

    FormShow();
}

int TFormAnalogModule::chosenChannel() const
{
    return ComboBox1->currentIndex();
}

void TFormAnalogModule::FormShow()
{
    // With no channel chosen, updateEnabling below disables the settings and stops polling, and
    // the readings restart from 0.
    ComboBox1->setCurrentIndex(-1);
    CheckBox1->setChecked(false);
    Edit1->setText(QStringLiteral("0"));
    Edit2->setText(QStringLiteral("0"));
    ComboBox2->setCurrentIndex(-1);
    ComboBox3->setCurrentIndex(-1);
    ComboBox4->setCurrentIndex(-1);
    SpinEdit1->setValue(0);
    SpinEdit2->setValue(0);
    SpinEdit3->setValue(0);
    ApplyBtn->setText(ApplyCaption);
    updateEnabling();
    Trend->clear();
    Trend->restoreShown();
}

void TFormAnalogModule::LoadACPParams(int channel)
{
    // A cleared channel list (-1) loads nothing, and the widgets keep what they showed.
    if (channel < 0 || channel >= kChannels)
        return;
    // Any stored value other than 1 shows the channel as unused. A change of the tick emits
    // toggled and so runs updateEnabling.
    CheckBox1->setChecked(Settings.ChannelUse[channel] == 1);
    SpinEdit1->setValue(Settings.InputFilterMs[channel]);
    SpinEdit2->setValue(Settings.InputShortLevel[channel]);
    SpinEdit3->setValue(Settings.InputBreakLevel[channel]);
    const int32_t type = Settings.InputSensorType[channel];
    // A stored type outside the list, such as 5, shows no choice rather than a wrong one.
    ComboBox2->setCurrentIndex(type >= 0 && type < ComboBox2->count() ? type : -1);
    loadCodeList(ComboBox3, Settings.InputCorrection[channel]);
    loadCodeList(ComboBox4, Settings.InputRelay[channel]);
}

void TFormAnalogModule::SaveACPParams(int channel)
{
    // With no channel chosen, OK and Apply store nothing.
    if (channel < 0 || channel >= kChannels)
        return;
    // The numbers are checked first: one the controller cannot hold stores
    // nothing.
    const int32_t filter = carriedSpinValue(SpinEdit1, Settings.InputFilterMs[channel]);
    const int32_t shortLevel = carriedSpinValue(SpinEdit2, Settings.InputShortLevel[channel]);
    const int32_t breakLevel = carriedSpinValue(SpinEdit3, Settings.InputBreakLevel[channel]);
    Settings.InputFilterMs[channel] = filter;
    Settings.InputShortLevel[channel] = shortLevel;
    Settings.InputBreakLevel[channel] = breakLevel;
    storeChosenIndex(ComboBox2, Settings.InputSensorType[channel]);
    storeChosenCode(ComboBox3, Settings.InputCorrection[channel]);
    storeChosenCode(ComboBox4, Settings.InputRelay[channel]);
    // Always writes 1 or 0, even where the record held another value.
    Settings.ChannelUse[channel] = CheckBox1->isChecked() ? 1 : 0;
}

void TFormAnalogModule::ComboBox1Change(int index)
{
    Trend->clear(); // another channel: a new recording
    // Only the chosen channel's fields are kept: picking another channel reloads the widgets, and
    // edits not yet saved with OK or Apply are dropped.
    LoadACPParams(index);
    // Needed even when loading changed nothing, because toggled fires only when the tick changes,
    // while the chosen channel has changed here.
    updateEnabling();
}

void TFormAnalogModule::CheckBox1Click()
{
    updateEnabling();
}

void TFormAnalogModule::updateEnabling()
{
    // For example, with channel 3 chosen and ticked the settings are editable and polling runs;
    // once unticked, both are off and the readings keep their last values.
    const bool on = chosenChannel() >= 0 && CheckBox1->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(ComboBox2), static_cast<QWidget*>(ComboBox3),
                       static_cast<QWidget*>(SpinEdit1), static_cast<QWidget*>(SpinEdit2),
                       static_cast<QWidget*>(SpinEdit3), static_cast<QWidget*>(ComboBox4)})
        w->setEnabled(on);
    if (on)
        poll_.start();
    else
        poll_.stop();
}

void TFormAnalogModule::OKBtnClick()
{
    // accept runs only when guarded reports success, so a refused number leaves the dialog open
    // with the edits.
    if (guarded(ctx_.prompts, [this] { SaveACPParams(chosenChannel()); }))
        accept();
}

void TFormAnalogModule::CancelBtnClick()
{
    reject();
}

void TFormAnalogModule::ApplyBtnClick()
{
    // The whole range goes on line, so every channel's stored values are sent, not only the chosen
    // one's.
    if (guarded(ctx_.prompts, [this] { SaveACPParams(chosenChannel()); }))
        applyOnLine(ctx_, kOnlineFrom, kOnlineTo);
}

void TFormAnalogModule::TimerAnalogTimer()
{
    // The channel is looked up before each request: the user may pick another
    // one while a reply is awaited.
    int n = chosenChannel();
    if (n < 0)
        return;
    // A channel's index is also its parameter code, so n goes with both requests. The trend gets
    // the shown text, so it records exactly what the field displays.
    Edit1->setText(liveUnsigned(poll_.read(ctx_.protocol, LiveRequest::AdcCode, uint32_t(n))));
    Trend->shown(0, Edit1->text());
    // If the list was cleared during the first read, the real value is not asked for and its field
    // keeps the last reading.
    if ((n = chosenChannel()) < 0)
        return;
    Edit2->setText(liveScaled(poll_.read(ctx_.protocol, LiveRequest::ParameterValue, uint32_t(n)), 100));
    Trend->shown(1, Edit2->text());
}

} // namespace vkm
