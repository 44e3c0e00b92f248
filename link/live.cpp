/*
 * Sends single live requests through Protocol, turns their replies into field texts, and paces a
 * dialog's tick handler with a single-shot timer that is restarted only after each tick returns.
 * period_ and tickPeriod_ let read() notice a stop() made while the tick waited for a reply.
 */
#include "link/live.h"

#include "core/rules.h"
#include "link/porterror.h"
#include "link/protocol.h"

namespace vkm {

std::optional<uint16_t> readLive(Protocol& p, LiveRequest code, uint32_t parameter)
{
    WordReply w;
    try {
        w = p.tryReadWord(parameter, static_cast<uint8_t>(code));
    } catch (const PortClosedError& e) {
        // A poll has no command to abandon: the field shows "error" and
        // the application tells the user about the port.
        p.reportClosedPort(e.text());
        return std::nullopt;
    }
    // Refused means nothing was sent; throwing rather than returning nullopt keeps the fields not
    // yet reached at their last values instead of showing "error".
    if (w.refused())
        throw TickEnds{};
    if (!w.ok())
        return std::nullopt;
    return w.value;
}

QString liveErrorText() { return QStringLiteral("error"); }

QString liveUnsigned(std::optional<uint16_t> w)
{
    return w ? QString::number(*w) : liveErrorText();
}

QString liveSigned(std::optional<uint16_t> w)
{
    return w ? QString::number(SignedWord(*w)) : liveErrorText();
}

QString liveScaled(std::optional<uint16_t> w, int divisor)
{
    return w ? formatFixed2(double(SignedWord(*w)) / divisor) : liveErrorText();
}

PollCycle::PollCycle(std::function<void()> tick, QObject* parent)
    : QObject(parent), tick_(std::move(tick))
{
    TimerAnalog.setObjectName(QStringLiteral("TimerAnalog"));
    TimerAnalog.setInterval(kPeriodMs);
    TimerAnalog.setSingleShot(true); // stopped for the tick, started after it
    connect(&TimerAnalog, &QTimer::timeout, this, &PollCycle::onTimeout);
}

void PollCycle::start()
{
    if (running_)
        return;
    running_ = true;
    // During a tick the timer is left alone; onTimeout starts it once the handler returns.
    if (!inTick_)
        TimerAnalog.start();
}

void PollCycle::stop()
{
    running_ = false;
    // Bumping period_ makes goesOn() false for a tick already running, even if start() follows at
    // once.
    ++period_;
    TimerAnalog.stop();
}

void PollCycle::tickNow()
{
    TimerAnalog.stop();
    onTimeout();
}

void PollCycle::onTimeout()
{
    if (inTick_)
        return;
    inTick_ = true;
    tickPeriod_ = period_;
    if (running_ && tick_) {
        try {
            tick_();
        } catch (const TickEnds&) {
            // Refused, or closed meanwhile: the next tick asks again.
        } catch (...) {
            // Any other exception still clears inTick_ and restarts the timer before it
            // propagates, so later ticks keep coming.
            inTick_ = false;
            if (running_)
                TimerAnalog.start();
            throw;
        }
    }
    inTick_ = false;
    if (running_)
        TimerAnalog.start();
}

} // namespace vkm
