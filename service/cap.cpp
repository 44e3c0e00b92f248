/*
 * Runs the DAC calibration dialog for the two analog outputs. Their scaling points sit in slots 8
 * and 9 of the scaling table in Settings. Choosing an output loads its points and source and
 * starts the live poll. Each tick then does one of two things: in Show it reads the chosen source
 * parameter and shows the DAC code the edited points give for it; in SetMin or SetMax it drives
 * the output with the minimum or maximum code being edited. The mode stays the same across ticks
 * and output changes until another button is clicked. OK and Apply both go through store, which
 * saves the fields and records changed points; Apply then also writes the three apply ranges on
 * line.
 */
#include "service/cap.h"

#include "core/rules.h"
#include "core/state.h"
#include "link/online.h"
#include "link/protocol.h"
#include "service/acp.h"
#include "ui/buttonrow.h"
#include "ui/context.h"
#include "ui/fields.h"
#include "ui/guard.h"
#include "ui/lists.h"
#include "ui/onlinewrite.h"
#include "ui/trend.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace vkm {

namespace {
// LoadCAP and SaveCAP add this to the output number for the scale and use arrays, but index
// OutputSource with the output number itself.
constexpr int kFirstOutputSlot = 8; // outputs share the scaling table after the eight inputs
} // namespace

// Maps a real value onto the code axis through the two points, extrapolating outside them.
// Example: points (0 real, 0 code) and (10, 4000) with value 2.5 give 0 + 2.5 × 4000 / 10 = 1000,
// shown "1000.00"; value 12 gives 4800, beyond the maximum code.
QString dacCodeText(double value, double minReal, double minCode, double maxReal, double maxCode)
{
    // Equal real values would divide by zero; equal codes are allowed and just give the same code
    // for every value.
    if (maxReal == minReal)
        return liveErrorText();
    return formatFixed2(minCode + (value - minReal) * (maxCode - minCode) / (maxReal - minReal));
}

// The LiveDialog runs TimerAnalogTimer on each tick of its poll; the poll starts only once an
// output is chosen, in ComboBox1Change.
TFormCAP::TFormCAP(AppContext& ctx, QWidget* parent)
    : LiveDialog([this] { TimerAnalogTimer(); }, parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("FormCAP"));
    setWindowTitle(QStringLiteral("Регулировка ЦАП"));

    ComboBox1 = named(new QComboBox, "ComboBox1");
    // Only two items, so the index is the output number 0 or 1 that LoadCAP, SaveCAP and the tick
    // use; -1 means none chosen.
    ComboBox1->addItems({QStringLiteral("Канал 1"), QStringLiteral("Канал 2")});
    ComboBox1->setPlaceholderText(QStringLiteral("Номер канала"));
    ComboBox2 = named(new QComboBox, "ComboBox2");
    ComboBox2->addItems(parameterItems());
    ComboBox2->setPlaceholderText(QStringLiteral("Выбрать"));
    CheckBox1 = named(new QCheckBox(QStringLiteral("Использовать")), "CheckBox1");

    auto* channel = new QGroupBox(QStringLiteral("Канал"));
    auto* cl = new QGridLayout(channel);
    cl->addWidget(ComboBox1, 0, 0);
    cl->addWidget(new QLabel(QStringLiteral("Источник:")), 0, 1);
    cl->addWidget(ComboBox2, 0, 2);
    cl->addWidget(CheckBox1, 0, 3);

    // Real values keep the decimals typed and are rounded once, half-even,
    // when they are saved x100; codes hold whatever the 32-bit field holds.
    const auto real = [](const char* name) { return named(new DecimalSpinBox, name); };
    MinReal = real("MinReal");
    MinCode = wholeNumber("MinCode");
    MaxReal = real("MaxReal");
    MaxCode = wholeNumber("MaxCode");
    // A value reaches the controller (the code of SetMin/SetMax, the DAC
    // computed in Show) once the user has finished with it: Enter, focus
    // leaving the box, an arrow step; never the partial values of typing.
    for (QAbstractSpinBox* b : std::initializer_list<QAbstractSpinBox*>{MinReal, MinCode, MaxReal, MaxCode})
        b->setKeyboardTracking(false);
    BtSetMin = named(new QPushButton(QStringLiteral("Установить Мин.")), "BtSetMin");
    BtSetMax = named(new QPushButton(QStringLiteral("Установить Макс.")), "BtSetMax");
    auto* adjust = new QGroupBox(QStringLiteral("Регулировка"));
    auto* al = new QGridLayout(adjust);
    al->addWidget(new QLabel(QStringLiteral("Реальное значение:")), 0, 1);
    al->addWidget(new QLabel(QStringLiteral("Показание ЦАП:")), 0, 2);
    al->addWidget(new QLabel(QStringLiteral("Минимум:")), 1, 0);
    al->addWidget(MinReal, 1, 1);
    al->addWidget(MinCode, 1, 2);
    al->addWidget(BtSetMin, 1, 3);
    al->addWidget(new QLabel(QStringLiteral("Максимум")), 2, 0);
    al->addWidget(MaxReal, 2, 1);
    al->addWidget(MaxCode, 2, 2);
    al->addWidget(BtSetMax, 2, 3);

    EditSource = named(new QLineEdit(QStringLiteral("0")), "EditSource");
    EditDac = named(new QLineEdit(QStringLiteral("0")), "EditDac");
    EditSource->setReadOnly(true);
    EditDac->setReadOnly(true);
    BtShow = named(new QPushButton(QStringLiteral("Показать")), "BtShow");
    auto* readings = new QGroupBox(QStringLiteral("Показания"));
    auto* rl = new QGridLayout(readings);
    rl->addWidget(new QLabel(QStringLiteral("Показание источника:")), 0, 0);
    rl->addWidget(new QLabel(QStringLiteral("Значение ЦАП:")), 0, 1);
    rl->addWidget(EditSource, 1, 0);
    rl->addWidget(EditDac, 1, 1);
    rl->addWidget(BtShow, 1, 2);
    Spread = named(new QLabel, "Spread");
    rl->addWidget(Spread, 2, 0, 1, 3);

    const OkCancelApply foot = okCancelApply(ButtonNames::Named);
    OKBtn = foot.ok;
    CancelBtn = foot.cancel;
    ApplyBtn = foot.apply;
    auto* buttons = foot.row;
    Trend = liveTrend(ctx, objectName(), {{QStringLiteral("Показание источника"), 2},
                                          {QStringLiteral("Значение ЦАП"), 2}});

    // The trend beside the controls, so the dialog stays as tall as before.
    auto* controls = new QVBoxLayout;
    controls->addWidget(channel);
    controls->addWidget(adjust);
    controls->addWidget(readings);
    controls->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addLayout(controls);
    body->addWidget(Trend, 1);
    auto* l = new QVBoxLayout(this);
    l->addLayout(body, 1);
    l->addLayout(buttons);

    connect(ComboBox1, &QComboBox::currentIndexChanged, this, &TFormCAP::ComboBox1Change);
    // Another source: a new recording.
    connect(ComboBox2, &QComboBox::currentIndexChanged, this, [this] {
        Trend->clear();
        showSpread();
    });
    connect(BtShow, &QPushButton::clicked, this, &TFormCAP::BtShowClick);
    connect(BtSetMin, &QPushButton::clicked, this, &TFormCAP::BtSetMinClick);
    connect(BtSetMax, &QPushButton::clicked, this, &TFormCAP::BtSetMaxClick);
    connect(OKBtn, &QPushButton::clicked, this, &TFormCAP::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TFormCAP::reject);
    connect(ApplyBtn, &QPushButton::clicked, this, &TFormCAP::ApplyBtnClick);
}

int TFormCAP::output() const { return ComboBox1->currentIndex(); }

void TFormCAP::opening()
{
    // The poll is stopped before the fields are reset, so no tick acts on a half-reset form; it
    // starts again only when an output is chosen.
    poll_.stop();
    {
        // The blocker keeps the reset to -1 from reaching ComboBox1Change, which would load
        // nothing yet restart the poll. ComboBox2's reset is not blocked: its handler only clears
        // the trend and the spread line.
        const QSignalBlocker block(ComboBox1);
        ComboBox1->setCurrentIndex(-1);
    }
    ComboBox2->setCurrentIndex(-1);
    MinReal->setValue(0);
    MinCode->setValue(0);
    MaxReal->setValue(0);
    MaxCode->setValue(0);
    EditSource->setText(QStringLiteral("0"));
    EditDac->setText(QStringLiteral("0"));
    ApplyBtn->setText(ApplyCaption);
    // Site options are read again on each opening, so the captureCount used by spreadText follows
    // the ini.
    options_ = SiteOptions::load(ctx_.ini);
    Trend->clear();
    Trend->restoreShown();
    showSpread();
}

void TFormCAP::done(int r)
{
    // Nothing is sent on closing; a tick in progress sends no more requests,
    // so an output driven with a set code is left alone from here on.
    poll_.stop();
    QDialog::done(r);
}

void TFormCAP::LoadCAP(int n)
{
    // No output chosen (-1), or any index past the two outputs, leaves the fields as they are.
    if (n < 0 || n > 1)
        return;
    const int slot = kFirstOutputSlot + n;
    CheckBox1->setChecked(Settings.ChannelUse[slot] == 1);
    // Real values are held in hundredths, so 1234 shows as 12.34; codes are shown as stored.
    MinReal->setValue(Settings.ScaleInMin[slot] / 100.0);
    MinCode->setValue(Settings.ScaleOutMin[slot]);
    MaxReal->setValue(Settings.ScaleInMax[slot] / 100.0);
    MaxCode->setValue(Settings.ScaleOutMax[slot]);
    loadCodeList(ComboBox2, Settings.OutputSource[n]);
}

void TFormCAP::SaveCAP(int n)
{
    if (n < 0 || n > 1)
        return;
    const int slot = kFirstOutputSlot + n;
    // Checked first: a value the controller cannot hold stores nothing.
    const int32_t minReal = carriedSpinValue(MinReal, Settings.ScaleInMin[slot], 100);
    const int32_t maxReal = carriedSpinValue(MaxReal, Settings.ScaleInMax[slot], 100);
    const int32_t minCode = carriedSpinValue(MinCode, Settings.ScaleOutMin[slot]);
    const int32_t maxCode = carriedSpinValue(MaxCode, Settings.ScaleOutMax[slot]);
    // The use flag and source are written together with the points, so Apply sends them as well.
    Settings.ChannelUse[slot] = CheckBox1->isChecked() ? 1 : 0;
    Settings.ScaleInMin[slot] = minReal;
    Settings.ScaleInMax[slot] = maxReal;
    Settings.ScaleOutMin[slot] = minCode;
    Settings.ScaleOutMax[slot] = maxCode;
    Settings.OutputSource[n] = saveCodeList(ComboBox2);
}

// The mode is kept: an output chosen while SetMin is active is driven with its own minimum code
// from the next tick.
void TFormCAP::ComboBox1Change()
{
    Trend->clear(); // another output: a new recording
    LoadCAP(output());
    poll_.start();
}

// These only set the mode; the next tick acts on it and sets which buttons are enabled.
void TFormCAP::BtShowClick() { DacAdjustMode_ = DacAdjustMode::Show; }
void TFormCAP::BtSetMinClick() { DacAdjustMode_ = DacAdjustMode::SetMin; }
void TFormCAP::BtSetMaxClick() { DacAdjustMode_ = DacAdjustMode::SetMax; }

void TFormCAP::TimerAnalogTimer()
{
    const int n = output();
    if (n < 0)
        return;
    const int source = ComboBox2->currentIndex();
    // In Show, source index 0 or none (-1) reads nothing, because the requested parameter is the
    // index minus one; the fields and trend keep their last values.
    if (DacAdjustMode_ == DacAdjustMode::Show && source < 1)
        return;

    if (DacAdjustMode_ == DacAdjustMode::Show) {
        BtShow->setEnabled(false);
        BtSetMin->setEnabled(true);
        BtSetMax->setEnabled(true);
        const auto w = poll_.read(ctx_.protocol, LiveRequest::ParameterValue, uint32_t(source - 1));
        if (!w) {
            EditSource->setText(liveErrorText());
            EditDac->setText(liveErrorText());
            Trend->shown(0, EditSource->text());
            Trend->shown(1, EditDac->text());
            showSpread();
            return;
        }
        // The reply is taken as signed by SignedWord and scaled by 1/100, so a raw −250 reads
        // −2.50.
        const double v = SignedWord(*w) / 100.0;
        EditSource->setText(formatFixed2(v));
        // The DAC value uses the points as edited, not as saved, so an edit shows from the next
        // tick.
        EditDac->setText(dacCodeText(v, MinReal->value(), MinCode->value(), MaxReal->value(), MaxCode->value()));
        Trend->shown(0, EditSource->text());
        Trend->shown(1, EditDac->text());
        showSpread();
        return;
    }

    // In SetMin or SetMax the active mode's button is disabled and the other two enabled.
    const bool min = DacAdjustMode_ == DacAdjustMode::SetMin;
    BtShow->setEnabled(true);
    BtSetMin->setEnabled(!min);
    BtSetMax->setEnabled(min);
    const int code = min ? MinCode->value() : MaxCode->value();
    const auto request = n == 0 ? LiveRequest::SetDac1 : LiveRequest::SetDac2;
    EditSource->setText(min ? QStringLiteral("Настройка Мин.") : QStringLiteral("Настройка Макс."));
    // Only the low 24 bits of the code are sent: a code of −1 goes out as 0xFFFFFF. Output 0 uses
    // SetDac1, output 1 SetDac2.
    const auto w = poll_.read(ctx_.protocol, request, static_cast<uint32_t>(code) & 0xFFFFFF);
    EditDac->setText(liveSigned(w));
    // Only series 1 is fed in these modes; the source series gets no readings until Show.
    Trend->shown(1, EditDac->text());
    showSpread();
}

QString TFormCAP::spreadText() const
{
    if (output() < 0)
        return {};
    // Series 0 is the source value and series 1 the DAC value; Show measures the first, SetMin and
    // SetMax the output's reply.
    const int series = DacAdjustMode_ == DacAdjustMode::Show ? 0 : 1;
    const ReadingStats st = Trend->log().recent(series, options_.captureCount);
    // Empty while the trend has no readings yet, such as right after it was cleared for a new
    // output or source.
    if (st.count == 0)
        return {};
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    // st.count can be smaller than captureCount while the trend holds fewer readings.
    return QStringLiteral("Разброс последних %1 показаний: σ = %2").arg(st.count).arg(loc.toString(st.sigma, 'f', 2));
}

void TFormCAP::showSpread() { Spread->setText(spreadText()); }

void TFormCAP::store()
{
    const int n = output();
    if (n < 0 || n > 1)
        return;
    const int slot = kFirstOutputSlot + n;
    // The arrays hold real minimum, code minimum, real maximum, code maximum, in that order.
    const auto points = [slot] {
        return std::array<int32_t, 4>{Settings.ScaleInMin[slot], Settings.ScaleOutMin[slot], Settings.ScaleInMax[slot],
                                      Settings.ScaleOutMax[slot]};
    };
    const auto before = points();
    SaveCAP(n);
    // A change of only the use flag or source is saved but records nothing; nothing is recorded
    // either when calibrated is unset.
    if (points() == before || !calibrated)
        return;
    CalibrationRecord c;
    c.dac = true;
    // The record counts channels from 1.
    c.channel = n + 1;
    c.before = before;
    c.after = points();
    calibrated(c);
}

void TFormCAP::OKBtnClick()
{
    // The dialog closes only when guarded reports that store completed; otherwise it stays open
    // with the edits.
    if (guarded(ctx_.prompts, [this] { store(); }))
        accept();
}

void TFormCAP::ApplyBtnClick()
{
    if (!guarded(ctx_.prompts, [this] { store(); }))
        return;
    // The on-line write follows only a successful store, and writes the three ranges in their
    // declared order.
    applyOnLine(ctx_, {std::begin(kApplyRanges), std::end(kApplyRanges)});
}

} // namespace vkm
