#pragma once
// An in-memory serial line with a scripted peer, for the protocol's single
// exchanges without a pseudo-terminal: every frame sent is answered with the
// next chunk.

#include "link/serial.h"

#include <deque>
#include <vector>

namespace vkm {

// A line with a scripted peer. A wait for a byte that will never come ends
// at once: the port reads as closed until the protocol flushes its input
// after the exchange, which ends the wait as the reply timeout would,
// without the 0.6 s of real time.
class ScriptedLink : public SerialLink {
public:
    using Bytes = std::vector<uint8_t>;

    std::deque<Bytes> chunks; // one answer per frame sent
    std::vector<Bytes> sent;  // every putBlock, the address byte apart
    std::deque<uint8_t> rx;
    bool starved = false;

    void setComNumber(int) override {}
    void setBaud(int) override {}
    int comNumber() const override { return 1; }
    int baud() const override { return 9600; }
    QString deviceFor(int) const override { return QStringLiteral("scripted"); }
    bool open() override { return true; }
    void close() override {}
    bool isOpen() const override { return !starved; }
    QString errorString() const override { return {}; }
    int outputPending() const override { return 0; }
    void flushInput() override
    {
        rx.clear();
        starved = false;
    }
    void flushOutput() override {}
    bool byteReady() override { return !rx.empty(); }
    uint8_t getByte() override
    {
        if (rx.empty())
            __builtin_trap(); // read without a byte ready
        const uint8_t b = rx.front();
        rx.pop_front();
        return b;
    }
    bool putBlock(const uint8_t* data, int n) override
    {
        sent.emplace_back(data, data + n);
        if (n > 1) { // a frame: the peer answers
            rx.clear();
            if (!chunks.empty()) {
                rx.assign(chunks.front().begin(), chunks.front().end());
                chunks.pop_front();
            }
        }
        return true;
    }
    void waitForByte(int) override
    {
        if (rx.empty())
            starved = true;
    }
};

} // namespace vkm
