#pragma once
// An in-memory serial line with a scripted peer, for the protocol's single
// exchanges without a pseudo-terminal: every frame sent is answered with the
// next chunk. Time is the line's own ManualClock: a wait for a byte moves it
// on by the time waited, so a reply timeout passes at once in real time and
// exactly as the clock counts it. Give the protocol the clock:
//
//     ScriptedLink port;
//     Protocol p(port, log);
//     p.setClock(port.clock);

#include "link/clock.h"
#include "link/serial.h"

#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace vkm {

class ScriptedLink : public SerialLink {
public:
    using Bytes = std::vector<uint8_t>;

    ManualClock clock;
    std::deque<Bytes> chunks; // one answer per frame sent
    std::vector<Bytes> sent;  // every putBlock, the address byte apart
    // The first byte of an answer arrives this long after the frame, each
    // further one this long after the one before it.
    int firstByteMs = 0;
    int gapMs = 0;
    // Runs once, in the next wait for a byte (then it is cleared): what the
    // windows do while a request waits for its reply.
    std::function<void()> duringWait;
    bool opened = true;

    void setComNumber(int) override {}
    void setBaud(int) override {}
    int comNumber() const override { return 1; }
    int baud() const override { return 9600; }
    QString deviceFor(int) const override { return QStringLiteral("scripted"); }
    bool open() override { return opened = true; }
    void close() override { opened = false; }
    bool isOpen() const override { return opened; }
    QString errorString() const override { return {}; }
    int outputPending() const override { return 0; }
    void flushInput() override { rx_.clear(); }
    void flushOutput() override {}
    bool byteReady() override { return !rx_.empty() && rx_.front().first <= clock.ms(); }
    uint8_t getByte() override
    {
        if (!byteReady())
            __builtin_trap(); // read without a byte ready
        const uint8_t b = rx_.front().second;
        rx_.pop_front();
        return b;
    }
    bool putBlock(const uint8_t* data, int n) override
    {
        sent.emplace_back(data, data + n);
        if (n > 1) { // a frame: the peer answers
            rx_.clear();
            if (!chunks.empty()) {
                qint64 at = clock.ms() + firstByteMs;
                for (uint8_t b : chunks.front()) {
                    rx_.emplace_back(at, b);
                    at += gapMs;
                }
                chunks.pop_front();
            }
        }
        return true;
    }
    void waitForByte(int ms) override
    {
        if (duringWait) {
            const auto hook = std::exchange(duringWait, nullptr);
            hook();
        }
        clock.advance(ms);
    }
    // The frames sent (requests, without their address bytes).
    int frames() const
    {
        int n = 0;
        for (const Bytes& b : sent)
            n += b.size() > 1;
        return n;
    }

private:
    std::deque<std::pair<qint64, uint8_t>> rx_;
};

} // namespace vkm
