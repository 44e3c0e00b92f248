#pragma once
// The transfer protocol and the one gate onto the line: one request frame,
// one reply of known length, with the checksum, the per-byte timeout, three
// attempts and the log lines every request leaves. One object owns the line;
// nobody else touches the port, so exchanges never overlap.
//
// The gate in four rules:
// - A request runs only when the line is free. One made while another
//   request waits for its reply, or while an operation that holds the line
//   (Hold) lets the windows run between its own requests (Gap), is refused:
//   nothing is sent or logged and it ends with ExchangeRefused. The plain
//   operations (ReadWord, ReadBlock, ...) are for callers that cannot meet a
//   busy line (a command started through whenFree, a queued command, an
//   operation under its own Hold); a refusal there is a fault of the caller
//   (asserted in a debug build) and throws LineRefused. Callers that may
//   meet a busy line use the operations whose result says so (tryReadWord,
//   ExchangeFrames) and handle it.
// - Work that must wait for the line is queued: whenIdle for what belongs to
//   what is on the line, whenFree for what the user starts.
// - Queued work runs at two named points only: when the last request ends
//   on its normal path (before its caller goes on), and from the event loop
//   once the last Hold has ended, or a request or Hold was abandoned by an
//   exception. Never from a destructor, never while an exception unwinds.
// - A port that closes under a request is reported (PortClosedError) after
//   the line has been released.

#include "link/clock.h"
#include "link/linefault.h"
#include "link/traffic.h"

#include <QObject>
#include <QStringList>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>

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

// Result of one exchange, or of a request (its last attempt).
enum ExchangeResult : uint8_t {
    ExchangeOk = 0,      // reply complete, sum correct
    ExchangeNoReply = 1, // a byte timed out, or nothing could be sent
    ExchangeBadSum = 2,  // reply complete, sum wrong
    ExchangeRefused = 3, // another request or operation has the line: nothing sent, nothing logged
};

// A plain request operation refused by the gate: a caller that should not
// have met a busy line did. what() is the text in UTF-8.
class LineRefused : public std::runtime_error {
public:
    LineRefused();
    static QString text(); // "Линия занята другим обменом: запрос не отправлен"
};

// A word read by a caller that may meet a busy line.
struct WordReply {
    enum Status { Ok, Failed, Refused };
    Status status = Failed;
    uint16_t value = 0; // valid when ok()
    bool ok() const { return status == Ok; }
    bool refused() const { return status == Refused; }
};

class Protocol : public QObject {
    Q_OBJECT
public:
    Protocol(SerialLink& port, InfoLog& log, QObject* parent = nullptr);

    static constexpr uint16_t RetryCount = 3;
    // 10 ticks of 55 ms, started afresh for every reply byte.
    static constexpr int kTickMs = 55;
    static constexpr int kByteTimeoutTicks = 10;
    // How long one turn of the reply wait sleeps on the port when no byte is
    // there: short against a tick, long enough that a dead line costs no CPU.
    static constexpr int kWaitSliceMs = 5;

    uint8_t LinkAddress = 1; // 0: no address byte is sent
    // The frame of the last attempt (command .. checksum) and the reply bytes
    // it received. Read the reply through reply() or the operations' own
    // out-parameters.
    std::array<uint8_t, 32> FrameBuffer{};
    std::array<uint8_t, 264> ReplyBuffer{};

    // The clock the reply timeout counts on (the steady clock unless a test
    // gives another). Not owned.
    void setClock(LineClock& clock) { clock_ = &clock; }

    // One attempt with the parameters already in FrameBuffer[1..n]: result
    // 0/1/2, or ExchangeRefused when the line is not free. `attempt`: the
    // number of this attempt within its request, for the listeners of
    // exchanged().
    uint8_t ExchangeFrame(uint8_t command, uint16_t n, uint16_t replyLength, uint16_t attempt = 1);
    uint8_t ContrlolSum(uint16_t n) const;
    void SendAddress(uint8_t address);

    // Each returns the error flag: true when the last attempt failed. A
    // request that finds the port closed, or whose port closes under it,
    // is not tried again: it throws PortClosedError (link/porterror.h)
    // with the message that names the port and the reason, so that the
    // operation is abandoned and the message reaches the general error box.
    // A request refused by the gate throws LineRefused (see above).
    bool ReadWord(uint32_t address, uint8_t space, uint16_t& value);
    // The data of a successful read: reply bytes 1..count, into `into` when given.
    bool ReadBlock(uint32_t address, uint8_t count, uint8_t space, uint8_t* into = nullptr);
    bool WriteBlock(uint32_t address, uint8_t count, uint8_t space, const uint8_t* data);
    bool WriteByte(uint32_t address, uint16_t value, uint8_t space);
    bool MathOff() { uint16_t v; return ReadWord(0, SpaceMathOff, v); }
    bool MathOn() { uint16_t v; return ReadWord(0, SpaceMathOn, v); }

    // ReadWord for a caller that may meet a busy line (a live reading): a
    // refusal is a result of its own. Throws PortClosedError as ReadWord does.
    WordReply tryReadWord(uint32_t address, uint8_t space);

    // The panel request: command `command` with the `n` parameter bytes of
    // `params`, sent to `address` whatever LinkAddress is, up to RetryCount
    // attempts; a complete reply ends them whatever its sum. The line is held
    // from the first attempt to the last. Logs as the request operations do;
    // returns the result of the last attempt, or ExchangeRefused (nothing
    // sent, nothing logged) when the line is not free. The reply in `reply`
    // (replyLength bytes) unless refused.
    uint8_t ExchangeFrames(uint8_t address, uint8_t command, const uint8_t* params, uint16_t n,
                           uint16_t replyLength, uint8_t* reply = nullptr);

    // True while a request waits for its reply.
    bool busy() const { return depth_ > 0; }
    // True when a request made now would be refused.
    bool refusing() const { return depth_ > 0 || (held_ > 0 && gaps_ > 0); }
    // True when nothing has the line: no request waits, no operation holds
    // it (Hold) and no queued command waits for its turn or runs.
    bool idle() const { return depth_ == 0 && held_ == 0 && !draining_ && pending_.empty(); }

    // whenIdle: an exchange or a message that belongs to what is on the line
    // (an on-line write, a dialog's closing MathOn, a port failure's box).
    // Runs `command` now when nothing has the line, otherwise at the next
    // named point, in the order given; each starts once the one before it
    // has ended. Never waits, so it is safe inside a handler that runs
    // during a wait. A command that throws is reported through
    // commandFailed() (PortClosedError through closedPortMet()).
    void whenIdle(std::function<void()> command);
    // whenFree: what the user starts (a menu command, a dialog). Runs
    // `command` now when the line is idle(); otherwise after the commands
    // queued before it, from the event loop, so that a dialog it opens runs
    // on its own and not inside the stack of the request it waited for.
    void whenFree(std::function<void()> command);

    // Holds the line for an operation made of several requests (a settings
    // read or write, the on-line connection, a flash dump): its own requests
    // go out, queued commands wait until it has ended, and a request made
    // while it lets the windows run (Gap) is refused.
    class Hold {
    public:
        explicit Hold(Protocol& p) : p_(p) { ++p_.held_; }
        // The normal end of the operation: the line is released and, when
        // this was the last hold, the queued commands run now, before the
        // operation's caller goes on.
        void end();
        // Without end() (an exception abandoned the operation, or a plain
        // scope ended): the line is released and the queued commands run
        // from the event loop.
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        Protocol& p_;
        bool ended_ = false;
    };
    // The windows run inside an operation that holds the line (its progress
    // between blocks): requests made meanwhile are not the operation's own.
    class Gap {
    public:
        explicit Gap(Protocol& p) : p_(p) { ++p_.gaps_; }
        ~Gap() { --p_.gaps_; }
        Gap(const Gap&) = delete;
        Gap& operator=(const Gap&) = delete;

    private:
        Protocol& p_;
    };

    SerialLink& port() { return port_; }
    InfoLog& log() { return log_; }

    // What went wrong in the last attempt that did not end with result 0, in
    // the words of link/linefault.h ("no reply", "short: 2 of 4", "wrong
    // sum", "port closed", "line busy", ...).
    QString lastFault() const { return faultText(lastFault_); }
    LineFault lastFaultKind() const { return lastFault_.kind; }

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
    // A queued command threw: its text, for the general error box.
    void commandFailed(const QString& text);

private:
    enum class Ends { OnGoodSum, OnCompleteReply };
    uint8_t attempt(uint8_t address, uint16_t n, uint16_t replyLength, uint16_t attemptNo);
    FaultReport sendAndReceive(uint8_t address, uint16_t n, uint16_t replyLength, ExchangeRecord& r);
    uint16_t receive(uint16_t replyLength);
    void fail(const FaultReport& f, ExchangeRecord& r);
    // Every request: refused when the line is not free, otherwise the
    // parameters into FrameBuffer and the attempt loop with its log lines,
    // holding the line throughout. The reply goes to `replyOut` (replyLength
    // bytes, when given) before the line is released. Returns the last
    // attempt's result.
    uint8_t request(const QString& opening, uint8_t address, uint8_t command, const uint8_t* params,
                    uint16_t n, uint16_t replyLength, uint8_t* replyOut, Ends ends = Ends::OnGoodSum);
    // The plain operations' refusal.
    void refusedWithoutHandler();
    // The line is free again: at a normal end the queue runs now, otherwise
    // (abandoned by an exception, a Hold ended) from the event loop.
    void released(bool runNow);
    void runPending();
    void schedulePending();

    SerialLink& port_;
    InfoLog& log_;
    LineClock* clock_;
    int depth_ = 0; // a request waits
    int held_ = 0;  // operations that hold the line
    int gaps_ = 0;  // of which let the windows run
    bool draining_ = false;
    bool drainScheduled_ = false;
    std::deque<std::function<void()>> pending_;
    FaultReport lastFault_;
    bool portClosed_ = false; // the last attempt found the port closed
};

} // namespace vkm
