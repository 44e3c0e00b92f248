#pragma once
// The millisecond clock of the line: the reply timeout counts its 55 ms
// ticks on it. The product runs on the steady clock; tests give the protocol
// a ManualClock that moves only when told (an in-memory line moves it while
// the protocol waits), so timeouts are tested without sleeping.

#include <QElapsedTimer>

namespace vkm {

class LineClock {
public:
    virtual ~LineClock() = default;
    virtual qint64 ms() = 0;
};

// Milliseconds since the process first asked.
class SteadyClock : public LineClock {
public:
    SteadyClock() { timer_.start(); }
    qint64 ms() override { return timer_.elapsed(); }
    static SteadyClock& instance()
    {
        static SteadyClock clock;
        return clock;
    }

private:
    QElapsedTimer timer_;
};

class ManualClock : public LineClock {
public:
    explicit ManualClock(qint64 startMs = 0) : now_(startMs) {}
    qint64 ms() override { return now_; }
    void advance(qint64 ms) { now_ += ms; }

private:
    qint64 now_;
};

} // namespace vkm
