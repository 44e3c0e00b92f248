#pragma once
// The transfer protocol: one request frame, one reply of known length, with
// the checksum, the per-byte timeout, three attempts and the log lines every
// request leaves. One object owns the line; nobody else touches the port, so
// exchanges never overlap.

#include "link/traffic.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>

namespace vkm {

class SerialLink;
class InfoLog;

// Memory spaces and controller functions carried in the selector byte.
enum MemorySpace : uint8_t {
    SpaceData = 0,
    SpaceCode = 1,
    SpaceMemory = 2,
    SpaceEeprom = 3,
    SpaceAcp = 4,
    SpaceSetSpeed = 10,
    SpaceMathOn = 254,
    SpaceMathOff = 255,
};

// Result of one exchange.
enum ExchangeResult : uint8_t {
    ExchangeOk = 0,       // reply complete, sum correct
    ExchangeNoReply = 1,  // a byte timed out, or the exchange was refused before sending
    ExchangeBadSum = 2,   // reply complete, sum wrong
};

class Protocol : public QObject {
    Q_OBJECT
public:
    Protocol(SerialLink& port, InfoLog& log, QObject* parent = nullptr);

    static constexpr uint16_t RetryCount = 3;
    // 10 ticks of 55 ms, started afresh for every reply byte.
    static constexpr int kTickMs = 55;
    static constexpr int kByteTimeoutTicks = 10;

    uint8_t LinkAddress = 1; // 0: no address byte is sent
    std::array<uint8_t, 32> FrameBuffer{};
    std::array<uint8_t, 264> ReplyBuffer{};

    // `attempt`: the number of this attempt within its request, for the
    // listeners of exchanged().
    uint8_t ExchangeFrame(uint8_t command, uint16_t n, uint16_t replyLength, uint16_t attempt = 1);
    uint8_t ContrlolSum(uint16_t n) const;
    void SendAddress(uint8_t address);

    // Each returns the error flag: true when the last attempt failed. A
    // request that finds the port closed, or whose port closes under it,
    // is not tried again: it throws PortClosedError (link/porterror.h)
    // with the message that names the port and the reason, so that the
    // operation is abandoned and the message reaches the general error box.
    // ExchangeFrame does the same.
    bool ReadWord(uint32_t address, uint8_t space, uint16_t& value);
    bool ReadBlock(uint32_t address, uint8_t count, uint8_t space); // data in ReplyBuffer[1..count]
    bool WriteBlock(uint32_t address, uint8_t count, uint8_t space, const uint8_t* data);
    bool WriteByte(uint32_t address, uint16_t value, uint8_t space);
    bool MathOff() { uint16_t v; return ReadWord(0, SpaceMathOff, v); }
    bool MathOn() { uint16_t v; return ReadWord(0, SpaceMathOn, v); }

    // True while a request waits for its reply: another request is refused.
    bool busy() const { return depth_ > 0; }
    // True when nothing has the line: no request waits, no operation holds
    // it (Hold) and no queued command waits for its turn or runs.
    bool idle() const { return depth_ == 0 && held_ == 0 && !draining_ && pending_.empty(); }

    // The one way in for work that must not run inside another's wait.
    //
    // whenIdle: an exchange or a message that belongs to what is on the line
    // (an on-line write, a dialog's closing MathOn, a port failure's box).
    // Runs `command` now when nothing has the line, otherwise as soon as the
    // current request or operation has ended (before its caller goes on),
    // in the order given; each starts once the one before it has ended, and
    // the request that ended still finds its reply in ReplyBuffer. Never
    // waits, so it is safe inside a handler that runs during a wait.
    void whenIdle(std::function<void()> command);
    // whenFree: what the user starts (a menu command, a dialog). Runs
    // `command` now when the line is idle(); otherwise after the commands
    // queued before it, from the event loop, so that a dialog it opens runs
    // on its own and not inside the stack of the request it waited for.
    void whenFree(std::function<void()> command);

    // Holds the line for an operation made of several requests (a settings
    // read or write, the on-line connection, a flash dump): the queued
    // commands wait until it has ended, also when it lets the windows run
    // between its requests.
    class Hold {
    public:
        explicit Hold(Protocol& p) : p_(p) { ++p_.held_; }
        ~Hold()
        {
            if (--p_.held_ == 0)
                p_.runPending();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Protocol& p_;
    };

    SerialLink& port() { return port_; }
    InfoLog& log() { return log_; }

    // What went wrong in the last exchange that did not end with result 0
    // ("no reply", "reply stopped after 2 of 4 bytes", "wrong sum 0x3C",
    // "port not open", "line busy"), for error details in logs and vkmtool.
    const QString& lastFault() const { return lastFault_; }

    // The panel request: command `command` with the `n` parameter bytes of
    // `params`, sent to `address` whatever LinkAddress is, up to RetryCount
    // attempts; a complete reply ends them whatever its sum. The line is held
    // from the first attempt to the last. Logs as the request operations do;
    // returns the result of the last attempt (ExchangeNoReply, with
    // lastFault() "line busy", when another request has the line).
    uint8_t ExchangeFrames(uint8_t address, uint8_t command, const uint8_t* params, uint16_t n,
                           uint16_t replyLength);

    // A PortClosedError that no handler of a command reports (a live
    // reading, a queued command) is handed here; the application shows it.
    void reportClosedPort(const QString& text) { emit closedPortMet(text); }

signals:
    // After every attempt, also one refused before sending. Listeners must
    // not make requests.
    void exchanged(const vkm::ExchangeRecord& record);
    // After every request, with its outcome (false: its last attempt failed).
    void requestEnded(bool ok);
    // A closed port met where no command reports it (reportClosedPort).
    void closedPortMet(const QString& text);

private:
    class Exclusive;
    enum class Ends { OnGoodSum, OnCompleteReply };
    uint8_t exchange(uint8_t address, uint8_t command, uint16_t n, uint16_t replyLength, uint16_t attempt);
    uint8_t transact(uint8_t address, uint8_t command, uint16_t n, uint16_t replyLength, ExchangeRecord& record);
    // Every request: refused when another request has the line, otherwise
    // the parameters into FrameBuffer and the attempt loop with its log
    // lines, holding the line throughout. Returns the last attempt's result.
    uint8_t request(const QString& opening, uint8_t address, uint8_t command, const uint8_t* params,
                    uint16_t n, uint16_t replyLength, Ends ends = Ends::OnGoodSum);
    void runPending();

    SerialLink& port_;
    InfoLog& log_;
    int depth_ = 0; // a request waits
    int held_ = 0;  // operations that hold the line
    bool draining_ = false;
    std::deque<std::function<void()>> pending_;
    QString lastFault_;
    bool portClosed_ = false; // the last exchange found the port closed
};

} // namespace vkm
