#include "link/protocol.h"

#include "link/commands.h"
#include "link/infolog.h"
#include "link/messages.h"
#include "link/porterror.h"
#include "link/serial.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <exception>

namespace vkm {

namespace {

// The millisecond clock the reply timeout counts in ticks of 55 ms.
qint64 clockMs()
{
    static QElapsedTimer clock = [] { QElapsedTimer t; t.start(); return t; }();
    return clock.elapsed();
}

// How long one turn of the reply wait sleeps on the port when no byte is
// there: short against a tick, long enough that a dead line costs no CPU.
constexpr int kWaitSliceMs = 5;

} // namespace

// Holds the line for one request, from its first attempt to its last. When
// the line is free again, the commands queued by whenIdle run, before the
// request's caller goes on.
class Protocol::Exclusive {
public:
    explicit Exclusive(Protocol& p) : p_(p) { ++p_.depth_; }
    ~Exclusive()
    {
        if (--p_.depth_ == 0)
            p_.runPending();
    }
    Exclusive(const Exclusive&) = delete;
    Exclusive& operator=(const Exclusive&) = delete;

private:
    Protocol& p_;
};

Protocol::Protocol(SerialLink& port, InfoLog& log, QObject* parent)
    : QObject(parent), port_(port), log_(log)
{
}

void Protocol::whenIdle(std::function<void()> command)
{
    if (!command)
        return;
    pending_.push_back(std::move(command));
    runPending();
}

void Protocol::whenFree(std::function<void()> command)
{
    if (!command)
        return;
    if (idle()) {
        command();
        return;
    }
    // Its turn comes after what was queued before it; it then starts from
    // the event loop and asks again, as something else may have taken the
    // line meanwhile.
    whenIdle([this, command = std::move(command)]() mutable {
        QMetaObject::invokeMethod(
            this, [this, command = std::move(command)]() mutable { whenFree(std::move(command)); },
            Qt::QueuedConnection);
    });
}

void Protocol::runPending()
{
    // A queued command may itself queue more or make requests; one drain at
    // a time keeps the order in which they were queued, and a command's own
    // requests do not start the next one.
    if (draining_ || depth_ > 0 || held_ > 0 || pending_.empty())
        return;
    // The caller of the request that just ended still reads its reply (and
    // its fault): what the queued commands exchange does not overwrite them.
    const auto reply = ReplyBuffer;
    const QString fault = lastFault_;
    const bool closed = portClosed_;
    draining_ = true;
    while (depth_ == 0 && held_ == 0 && !pending_.empty()) {
        auto command = std::move(pending_.front());
        pending_.pop_front();
        try {
            command();
        } catch (const PortClosedError& e) {
            reportClosedPort(e.text());
        } catch (const std::exception& e) {
            // The command's own handler should have reported it; this runs
            // from a destructor, so nothing may escape.
            log_.add(QStringLiteral("queued command failed: %1").arg(QString::fromUtf8(e.what())));
        } catch (...) {
            log_.add(QStringLiteral("queued command failed"));
        }
    }
    draining_ = false;
    ReplyBuffer = reply;
    lastFault_ = fault;
    portClosed_ = closed;
}

uint8_t Protocol::ContrlolSum(uint16_t n) const
{
    unsigned sum = 0;
    for (unsigned i = 0; i <= n && i < FrameBuffer.size(); ++i)
        sum += FrameBuffer[i];
    return static_cast<uint8_t>(0xFF - (sum & 0xFF));
}

void Protocol::SendAddress(uint8_t address)
{
    // The line always runs without parity, so nothing is switched here.
    if (address != 0)
        port_.putBlock(&address, 1);
}

uint8_t Protocol::ExchangeFrame(uint8_t command, uint16_t n, uint16_t replyLength, uint16_t attempt)
{
    if (depth_ > 0) {
        lastFault_ = QStringLiteral("line busy");
        return ExchangeNoReply;
    }
    uint8_t result = ExchangeNoReply;
    {
        Exclusive hold(*this);
        result = exchange(LinkAddress, command, n, replyLength, attempt);
    }
    if (portClosed_)
        throw PortClosedError(port_.notOpenText());
    return result;
}

uint8_t Protocol::exchange(uint8_t address, uint8_t command, uint16_t n, uint16_t replyLength, uint16_t attempt)
{
    portClosed_ = false;
    ExchangeRecord r;
    r.timeMs = QDateTime::currentMSecsSinceEpoch();
    r.attempt = attempt;
    r.expected = replyLength;
    QElapsedTimer took;
    took.start();
    r.result = transact(address, command, n, replyLength, r);
    r.durationMs = took.elapsed();
    emit exchanged(r);
    return r.result;
}

uint8_t Protocol::transact(uint8_t address, uint8_t command, uint16_t n, uint16_t replyLength, ExchangeRecord& r)
{
    if (n + 2u > FrameBuffer.size() || replyLength > ReplyBuffer.size()) {
        lastFault_ = QStringLiteral("frame of %1 parameters or reply of %2 bytes does not fit")
                         .arg(n).arg(replyLength);
        r.fault = lastFault_;
        return ExchangeNoReply;
    }
    if (!port_.isOpen()) {
        lastFault_ = QStringLiteral("port not open");
        r.fault = QStringLiteral("port closed");
        portClosed_ = true;
        return ExchangeNoReply;
    }
    if (port_.outputPending() > 0) {
        lastFault_ = QStringLiteral("unsent output still queued");
        r.fault = lastFault_;
        return ExchangeNoReply;
    }
    port_.flushInput();
    port_.flushOutput();

    FrameBuffer[0] = command;
    FrameBuffer[n + 1] = ContrlolSum(n);
    r.address = address;
    r.request = QByteArray(reinterpret_cast<const char*>(FrameBuffer.data()), n + 2);
    SendAddress(address);
    if (!port_.putBlock(FrameBuffer.data(), n + 2)) {
        lastFault_ = port_.isOpen() ? QStringLiteral("request could not be sent")
                                    : QStringLiteral("port not open");
        r.fault = port_.isOpen() ? lastFault_ : QStringLiteral("port closed");
        portClosed_ = !port_.isOpen();
        return ExchangeNoReply;
    }
    r.sent = true;

    uint16_t received = 0;
    bool timedOut = false;
    while (received < replyLength && !timedOut) {
        const qint64 start = clockMs() / kTickMs;
        for (;;) {
            if (port_.byteReady()) {
                ReplyBuffer[received++] = port_.getByte();
                break;
            }
            if (clockMs() / kTickMs - start > kByteTimeoutTicks || !port_.isOpen()) {
                timedOut = true;
                break;
            }
            // Let the windows live, then sleep on the port until a byte
            // may be there.
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
            if (!port_.byteReady())
                port_.waitForByte(kWaitSliceMs);
        }
    }
    port_.flushInput();
    port_.flushOutput();
    r.reply = QByteArray(reinterpret_cast<const char*>(ReplyBuffer.data()), received);

    if (received < replyLength) {
        if (!port_.isOpen()) {
            lastFault_ = QStringLiteral("port closed while waiting (%1 of %2 bytes)").arg(received).arg(replyLength);
            r.fault = QStringLiteral("port closed");
            portClosed_ = true;
        } else if (received == 0) {
            lastFault_ = QStringLiteral("no reply");
            r.fault = lastFault_;
        } else {
            lastFault_ = QStringLiteral("reply stopped after %1 of %2 bytes").arg(received).arg(replyLength);
            r.fault = QStringLiteral("short: %1 of %2").arg(received).arg(replyLength);
        }
        return ExchangeNoReply;
    }
    unsigned sum = 0;
    for (uint16_t i = 0; i < replyLength; ++i)
        sum += ReplyBuffer[i];
    if ((sum & 0xFF) != 0xFF) {
        lastFault_ = QString::asprintf("wrong sum 0x%02X", sum & 0xFF);
        r.fault = QStringLiteral("wrong sum");
        return ExchangeBadSum;
    }
    return ExchangeOk;
}

uint8_t Protocol::request(const QString& opening, uint8_t address, uint8_t command, const uint8_t* params,
                          uint16_t n, uint16_t replyLength, Ends ends)
{
    // The one check of a busy line: the buffers belong to the request that
    // waits, so nothing is written to them and nothing is logged.
    if (depth_ > 0) {
        lastFault_ = QStringLiteral("line busy");
        return ExchangeNoReply;
    }
    if (n + 2u > FrameBuffer.size()) {
        lastFault_ = QStringLiteral("frame of %1 parameters does not fit").arg(n);
        return ExchangeNoReply;
    }
    Exclusive hold(*this);
    std::copy(params, params + n, FrameBuffer.begin() + 1);
    log_.add(opening);
    uint8_t result = ExchangeNoReply;
    for (uint16_t attempt = 0; attempt < RetryCount; ++attempt) {
        result = exchange(address, command, n, replyLength, uint16_t(attempt + 1));
        if (result == ExchangeOk || (result == ExchangeBadSum && ends == Ends::OnCompleteReply))
            break;
        log_.add(retryLine());
        // A closed port is not tried again: the request is abandoned.
        if (portClosed_)
            break;
    }
    const bool ok = result == ExchangeOk || (result == ExchangeBadSum && ends == Ends::OnCompleteReply);
    log_.add(ok ? requestOkLine() : requestErrorLine());
    emit requestEnded(ok);
    if (portClosed_)
        throw PortClosedError(port_.notOpenText());
    return result;
}

namespace {
// Parameter bytes 1..3: the 24-bit address, least significant byte first.
std::array<uint8_t, 3> addressBytes(uint32_t address)
{
    return {static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address >> 16)};
}
} // namespace

bool Protocol::ReadWord(uint32_t address, uint8_t space, uint16_t& value)
{
    const auto a = addressBytes(address);
    const uint8_t params[4] = {a[0], a[1], a[2], space};
    const bool error = request(readingStatus(), LinkAddress, command::ReadWord, params, 4, 4) != ExchangeOk;
    value = static_cast<uint16_t>(ReplyBuffer[1] + 256 * ReplyBuffer[2]);
    return error;
}

bool Protocol::ReadBlock(uint32_t address, uint8_t count, uint8_t space)
{
    const auto a = addressBytes(address);
    const uint8_t params[5] = {a[0], a[1], a[2], count, space};
    return request(readingStatus(), LinkAddress, command::ReadBlock, params, 5, static_cast<uint16_t>(count + 3))
        != ExchangeOk;
}

bool Protocol::WriteBlock(uint32_t address, uint8_t count, uint8_t space, const uint8_t* data)
{
    // The frame holds at most 32 bytes: command, 4 header bytes, data, sum.
    std::array<uint8_t, 32> params{};
    if (count + 6u > FrameBuffer.size()) {
        lastFault_ = QStringLiteral("block of %1 bytes does not fit a frame").arg(count);
        return true;
    }
    const auto a = addressBytes(address);
    std::copy(a.begin(), a.end(), params.begin());
    params[3] = space;
    std::copy(data, data + count, params.begin() + 4);
    return request(writingStatus(), LinkAddress, command::WriteBlock, params.data(), static_cast<uint16_t>(count + 4), 2)
        != ExchangeOk;
}

bool Protocol::WriteByte(uint32_t address, uint16_t value, uint8_t space)
{
    const auto a = addressBytes(address);
    const uint8_t params[5] = {a[0], a[1], a[2], static_cast<uint8_t>(value), space};
    return request(transmittingStatus(), LinkAddress, command::WriteByte, params, 5, 2) != ExchangeOk;
}

uint8_t Protocol::ExchangeFrames(uint8_t address, uint8_t command, const uint8_t* params, uint16_t n,
                                 uint16_t replyLength)
{
    return request(readingStatus(), address, command, params, n, replyLength, Ends::OnCompleteReply);
}

} // namespace vkm
