#include "service/testall.h"

#include "core/rules.h"
#include "link/protocol.h"
#include "ui/buttonrow.h"
#include "ui/context.h"
#include "ui/fields.h"
#include "ui/trend.h"
#include "link/readings.h"
#include "link/serial.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QTimer>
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

const QString kStoppedStyle =
    QStringLiteral("QLabel { background: #c00000; color: white; font-weight: bold; padding: 4px; }");

// "5 мин", "2 с": the idle time in the dialog's message.
QString idleText(int ms)
{
    const int s = (ms + 999) / 1000;
    if (s % 60 == 0)
        return QStringLiteral("%1 мин").arg(s / 60);
    return QStringLiteral("%1 с").arg(s);
}

} // namespace

uint16_t relayMask(const std::array<bool, 8>& relays)
{
    uint16_t mask = 0;
    for (int i = 0; i < 8; ++i)
        if (relays[i])
            mask |= uint16_t(1u << i);
    return mask;
}

TFormTestAll::TFormTestAll(AppContext& ctx, QWidget* parent)
    : LiveDialog([this] { TimerAnalogTimer(); }, parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("FormTestAll"));
    setWindowTitle(QStringLiteral("Тест"));

    auto* channel = new QGroupBox(QStringLiteral("Канал"));
    auto* cl = new QGridLayout(channel);
    cl->addWidget(new QLabel(QStringLiteral("Реле:")), 0, 0);
    for (int i = 0; i < 16; ++i) {
        Relay[i] = new QCheckBox(QString::number(i + 1));
        Relay[i]->setObjectName(QStringLiteral("Relay%1").arg(i + 1));
        cl->addWidget(Relay[i], 1 + i / 8, i % 8);
    }
    cl->addWidget(new QLabel(QStringLiteral("ЦАП:")), 3, 0);
    Dac1 = numberBox("Dac1", -32768, 65535);
    Dac2 = numberBox("Dac2", -32768, 65535);
    for (QSpinBox* s : {Dac1, Dac2}) {
        // The tick sends what the user has finished typing (Enter, focus
        // leaving the box, an arrow step), never 4, 40 and 400 on the way
        // to 4000.
        s->setKeyboardTracking(false);
    }
    cl->addWidget(new QLabel(QStringLiteral("1 ЦАП")), 4, 0);
    cl->addWidget(Dac1, 4, 1, 1, 2);
    cl->addWidget(new QLabel(QStringLiteral("2 ЦАП")), 4, 3);
    cl->addWidget(Dac2, 4, 4, 1, 2);
    CheckBox1 = new QCheckBox(QStringLiteral("Использовать"));
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    cl->addWidget(CheckBox1, 5, 0, 1, 4);

    auto* readings = new QGroupBox(QStringLiteral("Показания"));
    auto* rl = new QGridLayout(readings);
    rl->addWidget(new QLabel(QStringLiteral("Значение ЦАП:")), 0, 0, 1, 4);
    for (int i = 0; i < 8; ++i) {
        Channel[i] = new QLineEdit(QStringLiteral("0"));
        Channel[i]->setObjectName(QStringLiteral("Channel%1").arg(i + 1));
        Channel[i]->setReadOnly(true);
        rl->addWidget(new QLabel(QStringLiteral("%1 Канал").arg(i + 1)), 1 + i / 4 * 2, i % 4);
        rl->addWidget(Channel[i], 2 + i / 4 * 2, i % 4);
    }
    auto* inputs = new QGroupBox(QStringLiteral("Цифровые входы"));
    auto* il = new QGridLayout(inputs);
    for (int i = 0; i < 16; ++i) {
        Input[i] = new QCheckBox(QString::number(i + 1));
        Input[i]->setObjectName(QStringLiteral("Input%1").arg(i + 1));
        Input[i]->setAttribute(Qt::WA_TransparentForMouseEvents); // display only
        Input[i]->setFocusPolicy(Qt::NoFocus);
        il->addWidget(Input[i], i / 8, i % 8);
    }
    rl->addWidget(inputs, 5, 0, 1, 4);
    CalcTime = new QLineEdit(QStringLiteral("0"));
    CalcTime->setObjectName(QStringLiteral("CalcTime"));
    CalcTime->setReadOnly(true);
    rl->addWidget(new QLabel(QStringLiteral("Время расчетов:")), 6, 0, 1, 2);
    rl->addWidget(CalcTime, 6, 2, 1, 2);

    OKBtn = new QPushButton(QStringLiteral("OK"));
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Enter finishes a value typed into "1 ЦАП" or "2 ЦАП" and leaves the
    // test running; it does not close the dialog.
    OKBtn->setAutoDefault(false);
    CancelBtn->setAutoDefault(false);
    auto* buttons = buttonRow({OKBtn, CancelBtn});

    Banner = named(new QLabel, "Banner");
    Banner->setWordWrap(true);
    Banner->setAlignment(Qt::AlignCenter);
    Banner->setVisible(false);
    QList<TrendView::Series> inputs8;
    for (int i = 0; i < 8; ++i)
        inputs8.append({QStringLiteral("%1 Канал").arg(i + 1), 0});
    Trend = liveTrend(ctx, objectName(), inputs8);

    // The trend beside the controls: the dialog stays as tall as before.
    auto* controls = new QVBoxLayout;
    controls->addWidget(channel);
    controls->addWidget(readings);
    controls->addStretch(1);
    auto* body = new QHBoxLayout;
    body->addLayout(controls);
    body->addWidget(Trend, 1);
    auto* l = new QVBoxLayout(this);
    l->addWidget(Banner);
    l->addLayout(body, 1);
    l->addLayout(buttons);

    idle_ = new QTimer(this);
    idle_->setSingleShot(true);
    connect(idle_, &QTimer::timeout, this, [this] {
        endTest(QStringLiteral("Тест остановлен: %1 без действий пользователя.").arg(idleText(idleLimitMs_)));
    });
    // A port that closes ends the test; a closing MathOn it swallowed is sent
    // once the port is back.
    connect(&ctx_.protocol.port(), &SerialLink::openChanged, this, [this](bool open) {
        if (!open && stopped_ && isVisible())
            endTest(QStringLiteral("Тест остановлен: порт закрыт."));
        else if (open && mathOnOwed_)
            mathSwitch(true);
    });

    connect(CheckBox1, &QCheckBox::clicked, this, &TFormTestAll::CheckBox1Click);
    connect(OKBtn, &QPushButton::clicked, this, &TFormTestAll::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &TFormTestAll::reject);
}

void TFormTestAll::opening()
{
    poll_.stop(); // the test stays off until "Использовать" is clicked again
    Trend->clear();
    Trend->restoreShown();
    setIdleLimitMs(SiteOptions::load(ctx_.ini).testIdleSeconds * 1000);
    endReason_.clear();
    if (stopped_)
        setStopped(true); // a closing MathOn is still unanswered
    else
        Banner->setVisible(false);
    qApp->installEventFilter(this);
}

QString TFormTestAll::stoppedText()
{
    return QStringLiteral("Расчёты контроллера остановлены — защита крана не работает");
}

void TFormTestAll::setIdleLimitMs(int ms)
{
    idleLimitMs_ = ms < 0 ? 0 : ms;
    if (idleLimitMs_ == 0)
        idle_->stop();
    else if (idle_->isActive())
        idle_->start(idleLimitMs_);
}

void TFormTestAll::setStopped(bool stopped)
{
    if (stopped) {
        Banner->setText(stoppedText());
        Banner->setStyleSheet(kStoppedStyle);
        Banner->setVisible(true);
    }
    if (stopped_ == stopped)
        return;
    stopped_ = stopped;
    emit mathStopped(stopped);
}

void TFormTestAll::userActed()
{
    if (stopped_ && idleLimitMs_ > 0 && poll_.running())
        idle_->start(idleLimitMs_);
}

bool TFormTestAll::eventFilter(QObject* watched, QEvent* e)
{
    // Any key, click or wheel in this dialog counts as the user being there.
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
        if (auto* w = qobject_cast<QWidget*>(watched); w && (w == this || isAncestorOf(w)))
            userActed();
        break;
    default:
        break;
    }
    return LiveDialog::eventFilter(watched, e);
}

void TFormTestAll::endTest(const QString& why)
{
    // As a close: the round in progress sends none of its remaining
    // requests, MathOn follows the request on the line.
    idle_->stop();
    poll_.stop();
    CheckBox1->setChecked(false);
    endReason_ = why;
    Banner->setText(why);
    Banner->setStyleSheet(QStringLiteral("QLabel { background: #fff3c0; color: black; padding: 4px; }"));
    Banner->setVisible(true);
    mathSwitch(true);
}

void TFormTestAll::mathSwitch(bool on)
{
    // A click or a close may come while a round waits for its reply: the
    // switch is sent once that request has ended, never in its middle.
    // The banner stands from the first MathOff until a MathOn is answered.
    if (!on) {
        setStopped(true);
        endReason_.clear();
    }
    mathOnOwed_ = on;
    ctx_.protocol.whenIdle([this, on] {
        Protocol& p = ctx_.protocol;
        bool failed = on ? p.MathOn() : p.MathOff();
        if (failed)
            for (int i = 0; i < 3; ++i)
                failed = (on ? p.MathOn() : p.MathOff()) && failed;
        if (on && !failed) {
            mathOnOwed_ = false;
            setStopped(false);
        }
        // After an end by itself the dialog says how the calculations are.
        if (on && !endReason_.isEmpty() && isVisible()) {
            if (failed) {
                Banner->setText(endReason_ + QLatin1Char(' ') + stoppedText());
                Banner->setStyleSheet(kStoppedStyle);
            } else {
                Banner->setText(endReason_ + QStringLiteral(" Расчёты контроллера включены."));
            }
        }
    });
}

void TFormTestAll::CheckBox1Click()
{
    mathSwitch(false);
    poll_.start();
    if (idleLimitMs_ > 0)
        idle_->start(idleLimitMs_);
}

void TFormTestAll::done(int r)
{
    // The round in progress sends none of its remaining requests.
    poll_.stop();
    idle_->stop();
    qApp->removeEventFilter(this);
    mathSwitch(true);
    Banner->setVisible(false);
    QDialog::done(r);
}

void TFormTestAll::TimerAnalogTimer()
{
    if (!CheckBox1->isChecked())
        return;
    Protocol& p = ctx_.protocol;
    std::array<bool, 8> low{}, high{};
    for (int i = 0; i < 8; ++i) {
        low[i] = Relay[i]->isChecked();
        high[i] = Relay[8 + i]->isChecked();
    }
    poll_.read(p, LiveRequest::SetRelays1to8, relayMask(low));
    poll_.read(p, LiveRequest::SetRelays9to16, relayMask(high));
    poll_.read(p, LiveRequest::SetDac1, static_cast<uint32_t>(Dac1->value()) & 0xFFFFFF);
    poll_.read(p, LiveRequest::SetDac2, static_cast<uint32_t>(Dac2->value()) & 0xFFFFFF);
    for (int c = 0; c < 8; ++c) {
        Channel[c]->setText(liveSigned(poll_.read(p, LiveRequest::ChannelTestValue, uint32_t(c))));
        Trend->shown(c, Channel[c]->text());
    }
    if (const auto w = poll_.read(p, LiveRequest::DigitalInputs, 0))
        for (int k = 0; k < 16; ++k)
            Input[k]->setChecked((*w >> k) & 1);
    CalcTime->setText(liveSigned(poll_.read(p, LiveRequest::CalcTime, 0)));
}

} // namespace vkm
