/*
 * Calibrates the linear scale of one of eight analog channels. Once the user picks a channel, a
 * timer polls its ADC code and shows it beside the value it maps to under the two points in the
 * editors, recording both in a trend. The Take buttons copy the mean of recent codes into a
 * point's code, asking first when there are too few readings or too much spread. The spread and
 * residual labels follow every reading and edit. OK and Apply store the points into Settings,
 * reporting a change through calibrated, and Apply also writes them on line.
 */
#include "service/acp.h"

#include "core/rules.h"
#include "core/state.h"
#include "link/online.h"
#include "ui/buttonrow.h"
#include "ui/context.h"
#include "ui/fields.h"
#include "ui/guard.h"
#include "ui/onlinewrite.h"
#include "ui/trend.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace vkm {

namespace {

constexpr int kChannels = 8;

} // namespace

// Linear interpolation through (inMin, outMin) and (inMax, outMax), which also extends beyond
// them; equal codes give no value. Points (0, 0) and (4095, 100) map code 2048 to about 50.01.
std::optional<double> calibratedValue(int code, int inMin, double outMin, int inMax, double outMax)
{
    const double span = double(inMax) - double(inMin);
    if (span == 0)
        return std::nullopt;
    return outMin + (double(code) - double(inMin)) * (outMax - outMin) / span;
}

DecimalSpinBox::DecimalSpinBox(QWidget* parent) : DecimalBox(parent)
{
    // Six decimals are allowed for entry; textFromValue shortens what is displayed.
    setDecimals(6);
    // Whatever x100 still fits the 32-bit field.
    const double limit = std::numeric_limits<int32_t>::max() / 100.0;
    setRange(-limit, limit);
}

QString DecimalSpinBox::textFromValue(double value) const
{
    QLocale loc = locale();
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    // Values in whole hundredths show with exactly two decimals, so 1.5 shows as 1.50. Others show
    // up to six decimals with trailing zeros removed, so 1.2345 shows as 1.2345, not 1.234500.
    const double hundredths = value * 100;
    if (std::abs(hundredths - std::round(hundredths)) < 1e-6)
        return loc.toString(value, 'f', 2);
    return loc.toString(value, 'f', decimals()).remove(QRegularExpression(QStringLiteral("0+$")));
}

// TimerAnalogTimer is the LiveDialog's periodic callback; poll_ is started only in
// ComboBox1Change, once a channel is chosen.
TFormACP::TFormACP(AppContext& ctx, QWidget* parent)
    : LiveDialog([this] { TimerAnalogTimer(); }, parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("FormACP"));
    setWindowTitle(QStringLiteral("Регулировка АЦП"));

    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setPlaceholderText(QStringLiteral("Номер канала"));
    // Item index n-1 is channel n. chosenChannel returns the index, so -1 means no channel.
    for (int n = 1; n <= kChannels; ++n)
        ComboBox1->addItem(QStringLiteral("Канал %1").arg(n));

    Edit1 = readingField("Edit1");
    Edit2 = readingField("Edit2");
    SpinEdit1 = wholeNumber("SpinEdit1");
    FloatEdit1 = new DecimalSpinBox;
    FloatEdit1->setObjectName(QStringLiteral("FloatEdit1"));
    SpinEdit2 = wholeNumber("SpinEdit2");
    FloatEdit2 = new DecimalSpinBox;
    FloatEdit2->setObjectName(QStringLiteral("FloatEdit2"));

    const OkCancelApply foot = okCancelApply(ButtonNames::Named);
    OKBtn = foot.ok;
    CancelBtn = foot.cancel;
    ApplyBtn = foot.apply;

    auto* channelBox = new QGroupBox(QStringLiteral("Канал"));
    auto* channelLayout = new QVBoxLayout(channelBox);
    channelLayout->addWidget(ComboBox1);

    auto* readingsBox = new QGroupBox(QStringLiteral("Показания"));
    auto* readingsLayout = new QGridLayout(readingsBox);
    readingsLayout->addWidget(new QLabel(QStringLiteral("Показание АЦП:")), 0, 0);
    readingsLayout->addWidget(new QLabel(QStringLiteral("Реальное значение:")), 0, 1);
    readingsLayout->addWidget(Edit1, 1, 0);
    readingsLayout->addWidget(Edit2, 1, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(channelBox);
    top->addWidget(readingsBox, 1);

    TakeMin = named(new QPushButton(QStringLiteral("Взять")), "TakeMin");
    TakeMax = named(new QPushButton(QStringLiteral("Взять")), "TakeMax");
    for (QPushButton* b : {TakeMin, TakeMax}) {
        b->setAutoDefault(false);
        b->setToolTip(QStringLiteral("Среднее последних показаний АЦП в код строки"));
    }
    Spread = named(new QLabel, "Spread");
    Residual = named(new QLabel, "Residual");
    Residual->setWordWrap(true);

    auto* pointsBox = new QGroupBox(QStringLiteral("Регулировка"));
    auto* points = new QGridLayout(pointsBox);
    points->addWidget(new QLabel(QStringLiteral("Показание АЦП:")), 0, 1);
    points->addWidget(new QLabel(QStringLiteral("Реальное значение:")), 0, 2);
    points->addWidget(new QLabel(QStringLiteral("Минимум:")), 1, 0);
    points->addWidget(SpinEdit1, 1, 1);
    points->addWidget(FloatEdit1, 1, 2);
    points->addWidget(new QLabel(QStringLiteral("Максимум")), 2, 0);
    points->addWidget(SpinEdit2, 2, 1);
    points->addWidget(FloatEdit2, 2, 2);
    points->addWidget(TakeMin, 1, 3);
    points->addWidget(TakeMax, 2, 3);
    points->addWidget(Spread, 3, 0, 1, 4);
    points->addWidget(Residual, 4, 0, 1, 4);

    auto* buttons = foot.row;
    // Series 0 is the ADC code, whose recent readings captureStats and the Take buttons use;
    // series 1 is the computed real value.
    Trend = liveTrend(ctx, objectName(), {{QStringLiteral("Показание АЦП"), 0},
                                          {QStringLiteral("Реальное значение"), 2, false}});

    // The trend beside the controls, so the dialog stays as tall as before.
    auto* controls = new QVBoxLayout;
    controls->addLayout(top);
    controls->addWidget(pointsBox);
    controls->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addLayout(controls);
    body->addWidget(Trend, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addLayout(buttons);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFormACP::ComboBox1Change);
    connect(OKBtn, &QPushButton::clicked, this, &TFormACP::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TFormACP::CancelBtnClick);
    connect(ApplyBtn, &QPushButton::clicked, this, &TFormACP::ApplyBtnClick);
    // Row 0 is the minimum point, row 1 the maximum.
    connect(TakeMin, &QPushButton::clicked, this, [this] { TakeClick(0); });
    connect(TakeMax, &QPushButton::clicked, this, [this] { TakeClick(1); });
    // The residual follows the points as they are edited.
    for (QAbstractSpinBox* b : std::initializer_list<QAbstractSpinBox*>{SpinEdit1, FloatEdit1, SpinEdit2, FloatEdit2})
        connect(b, &QAbstractSpinBox::editingFinished, this, &TFormACP::showCapture);

    // The same reset runs at construction, leaving no channel chosen and polling stopped.
    FormShow();
}

int TFormACP::chosenChannel() const
{
    return ComboBox1->currentIndex();
}

void TFormACP::FormShow()
{
    // The editors read zero until a channel is picked and LoadACP fills them.
    poll_.stop();
    ComboBox1->setCurrentIndex(-1);
    Edit1->setText(QStringLiteral("0"));
    Edit2->setText(QStringLiteral("0"));
    SpinEdit1->setValue(0);
    FloatEdit1->setValue(0);
    SpinEdit2->setValue(0);
    FloatEdit2->setValue(0);
    ApplyBtn->setText(ApplyCaption);
    // The capture count and the stability threshold are reloaded from the ini each time the form
    // is reset.
    options_ = SiteOptions::load(ctx_.ini);
    taken_[0].reset();
    taken_[1].reset();
    Trend->clear();
    Trend->restoreShown();
    showCapture();
}

void TFormACP::LoadACP(int channel)
{
    // Out-of-range channels, -1 included, leave the editors as they are.
    if (channel < 0 || channel >= kChannels)
        return;
    SpinEdit1->setValue(Settings.ScaleInMin[channel]);
    // Out values are kept in hundredths: a stored 12345 shows as 123.45.
    FloatEdit1->setValue(Settings.ScaleOutMin[channel] / 100.0);
    SpinEdit2->setValue(Settings.ScaleInMax[channel]);
    FloatEdit2->setValue(Settings.ScaleOutMax[channel] / 100.0);
}

void TFormACP::SaveACP(int channel)
{
    if (channel < 0 || channel >= kChannels)
        return;
    // Checked first: a value the controller cannot hold stores nothing.
    const int32_t inMin = carriedSpinValue(SpinEdit1, Settings.ScaleInMin[channel]);
    const int32_t outMin = carriedSpinValue(FloatEdit1, Settings.ScaleOutMin[channel], 100);
    const int32_t inMax = carriedSpinValue(SpinEdit2, Settings.ScaleInMax[channel]);
    const int32_t outMax = carriedSpinValue(FloatEdit2, Settings.ScaleOutMax[channel], 100);
    Settings.ScaleInMin[channel] = inMin;
    Settings.ScaleOutMin[channel] = outMin;
    Settings.ScaleInMax[channel] = inMax;
    Settings.ScaleOutMax[channel] = outMax;
}

void TFormACP::ComboBox1Change(int index)
{
    // Another channel: a new recording, nothing taken yet.
    taken_[0].reset();
    taken_[1].reset();
    Trend->clear();
    showCapture();
    // With no channel, polling stops and the editors keep their last values.
    if (index < 0) {
        poll_.stop();
        return;
    }
    // Loading a channel replaces any unsaved edits of the previous one.
    LoadACP(index);
    poll_.start();
}

void TFormACP::OKBtnClick()
{
    // The dialog closes only when guarded returns true for store; otherwise it stays open.
    if (guarded(ctx_.prompts, [this] { store(); }))
        accept();
}

void TFormACP::CancelBtnClick()
{
    reject();
}

void TFormACP::ApplyBtnClick()
{
    // The on-line write of kOnlineFrom..kOnlineTo runs only when store passed guarded.
    if (guarded(ctx_.prompts, [this] { store(); }))
        applyOnLine(ctx_, kOnlineFrom, kOnlineTo);
}

void TFormACP::TimerAnalogTimer()
{
    const int n = chosenChannel();
    // Nothing is polled while no channel is chosen.
    if (n < 0)
        return;
    const std::optional<uint16_t> code = poll_.read(ctx_.protocol, LiveRequest::AdcCode, uint32_t(n));
    // A failed read shows the error text in both fields and still passes it to the trend.
    if (!code) {
        Edit1->setText(liveErrorText());
        Edit2->setText(liveErrorText());
        Trend->shown(0, Edit1->text());
        Trend->shown(1, Edit2->text());
        showCapture();
        return;
    }
    Edit1->setText(liveUnsigned(code));
    Trend->shown(0, Edit1->text());
    // The points as they stand in the editors, saved or not.
    const std::optional<double> real =
        calibratedValue(*code, SpinEdit1->value(), FloatEdit1->value(), SpinEdit2->value(), FloatEdit2->value());
    // Equal codes in the two editors give no value, and the error text is shown instead.
    Edit2->setText(real ? formatFixed2(*real) : liveErrorText());
    Trend->shown(1, Edit2->text());
    showCapture();
}

ReadingStats TFormACP::captureStats() const
{
    // The last captureCount codes of series 0, or fewer while fewer have been recorded.
    return Trend->log().recent(0, options_.captureCount);
}

QString TFormACP::spreadText() const
{
    if (chosenChannel() < 0)
        return {};
    const ReadingStats st = captureStats();
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    // There are three states: still collecting, stable when sigma is under the threshold, and
    // unstable otherwise. A count of 7 of 10 shows "Набрано показаний: 7 из 10".
    if (st.count < options_.captureCount)
        return QStringLiteral("Набрано показаний: %1 из %2").arg(st.count).arg(options_.captureCount);
    const QString sigma = loc.toString(st.sigma, 'f', 2);
    if (st.sigma < options_.stableSigma)
        return QStringLiteral("Стабильно: σ = %1").arg(sigma);
    return QStringLiteral("Нестабильно: σ = %1").arg(sigma);
}

QString TFormACP::residualText() const
{
    // The taken means under the points as edited: how far each row's value
    // lies from the line (the code typed over a mean, its rounding).
    if (!taken_[0] || !taken_[1])
        return {}; // shown once both points are taken
    QStringList parts;
    const char* rows[] = {"Минимум", "Максимум"};
    const double reals[] = {FloatEdit1->value(), FloatEdit2->value()};
    for (int r = 0; r < 2; ++r) {
        if (!taken_[r])
            continue;
        const double span = double(SpinEdit2->value()) - double(SpinEdit1->value());
        // Equal codes leave no line, so the residual is hidden.
        if (span == 0)
            return {};
        const double slope = (FloatEdit2->value() - FloatEdit1->value()) / span;
        // at is the line's value at the taken mean, and the residual is at minus the row's typed
        // value. Points (0, 0.00) and (4095, 100.00) with a minimum mean of 0.4 give 0.4*100/4095,
        // about 0.01.
        const double at = FloatEdit1->value() + (taken_[r]->mean - SpinEdit1->value()) * slope;
        parts << QStringLiteral("%1 %2").arg(QString::fromUtf8(rows[r]), formatFixed2(at - reals[r]));
    }
    if (parts.isEmpty())
        return {};
    return QStringLiteral("Остаток по взятым средним: ") + parts.join(QStringLiteral("; "));
}

void TFormACP::showCapture()
{
    const ReadingStats st = captureStats();
    const bool chosen = chosenChannel() >= 0;
    // Take needs a chosen channel and at least one reading; stability only decides whether
    // TakeClick asks first.
    TakeMin->setEnabled(chosen && st.count > 0);
    TakeMax->setEnabled(chosen && st.count > 0);
    Spread->setText(spreadText());
    const bool stable = st.count >= options_.captureCount && st.sigma < options_.stableSigma;
    // No colour while no channel is chosen or the capture is incomplete; green when stable, bold
    // red when not.
    Spread->setStyleSheet(!chosen || st.count < options_.captureCount ? QString()
                          : stable ? QStringLiteral("color: #007000;")
                                   : QStringLiteral("color: #c00000; font-weight: bold;"));
    Residual->setText(residualText());
    // The label is hidden while empty, which is until both points are taken.
    Residual->setVisible(!Residual->text().isEmpty());
}

void TFormACP::TakeClick(int row)
{
    if (chosenChannel() < 0 || row < 0 || row > 1)
        return;
    const ReadingStats st = captureStats();
    if (st.count == 0)
        return;
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString mean = loc.toString(st.mean, 'f', 1);
    // The negated comparison also asks when sigma is not a number.
    if (st.count < options_.captureCount || !(st.sigma < options_.stableSigma)) {
        const QString why = st.count < options_.captureCount
                                ? QStringLiteral("Набрано только %1 из %2 показаний").arg(st.count).arg(options_.captureCount)
                                : QStringLiteral("Показания нестабильны: σ = %1 (порог %2)")
                                      .arg(loc.toString(st.sigma, 'f', 2), loc.toString(options_.stableSigma, 'f', 2));
        // Any answer but Yes leaves the point unchanged.
        if (ctx_.prompts.ask(Prompter::Kind::Confirmation, QStringLiteral("%1. Взять среднее %2?").arg(why, mean))
            != Prompter::Answer::Yes)
            return;
    }
    (row == 0 ? SpinEdit1 : SpinEdit2)->setValue(roundHalfEven(st.mean));
    taken_[row] = CalibrationRecord::Captured{st.mean, st.sigma, st.count};
    showCapture();
}

void TFormACP::store()
{
    const int n = chosenChannel();
    if (n < 0 || n >= kChannels)
        return;
    // The four fields are compared before and after SaveACP. A store that changes nothing reports
    // no calibration, and neither does one made while calibrated is empty.
    const std::array<int32_t, 4> before{Settings.ScaleInMin[n], Settings.ScaleOutMin[n], Settings.ScaleInMax[n],
                                        Settings.ScaleOutMax[n]};
    SaveACP(n);
    const std::array<int32_t, 4> after{Settings.ScaleInMin[n], Settings.ScaleOutMin[n], Settings.ScaleInMax[n],
                                       Settings.ScaleOutMax[n]};
    if (after == before || !calibrated)
        return;
    CalibrationRecord c;
    // Channels in the record are 1-based, as in the combo box.
    c.channel = n + 1;
    c.before = before;
    c.after = after;
    // The taken captures go along as they stand; either one is empty when its point was never
    // taken.
    c.capturedMin = taken_[0];
    c.capturedMax = taken_[1];
    calibrated(c);
}

} // namespace vkm
