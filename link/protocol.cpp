#include "link/protocol.h"

#include "link/commands.h"
#include "link/frame.h"
#include "link/infolog.h"
#include "link/messages.h"
#include "link/porterror.h"
#include "link/serial.h"

#include <QCoreApplication>
#include <QDateTime>

#include <algorithm>
#include <exception>

namespace vkm {

LineRefused::LineRefused() : std::runtime_error(text().toStdString()) {}

QString LineRefused::text()
{
    return QStringLiteral("Линия занята другим обменом: запрос не отправлен");
}

Protocol::Protocol(SerialLink& port, InfoLog& log, QObject* parent)
    : QObject(parent), port_(port), log_(log), clock_(&SteadyClock::instance())
{
}

// --- the queue ---------------------------------------------------------------

void Protocol::Hold::end()
{
    if (ended_)
        return;
    ended_ = true;
    --p_.held_;
    p_.released(true);
}

Protocol::Hold::~Hold()
{
    if (ended_)
        return;
    --p_.held_;
    p_.released(false);
}

void Protocol::released(bool runNow)
{
    if (depth_ > 0 || held_ > 0 || pending_.empty())
        return;
    if (runNow)
        runPending();
    else
        schedulePending();
}

void Protocol::schedulePending()
{
    if (drainScheduled_)
        return;
    drainScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            drainScheduled_ = false;
            runPending();
        },
        Qt::QueuedConnection);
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
    // requests do not start the next one. The request that ended before has
    // handed its reply to its caller already.
    if (draining_ || depth_ > 0 || held_ > 0 || pending_.empty())
        return;
    draining_ = true;
    while (depth_ == 0 && held_ == 0 && !pending_.empty()) {
        auto command = std::move(pending_.front());
        pending_.pop_front();
        try {
            command();
        } catch (const PortClosedError& e) {
            reportClosedPort(e.text());
        } catch (const std::exception& e) {
            emit commandFailed(QString::fromUtf8(e.what()));
        }
    }
    draining_ = false;
}

// --- one attempt ---------------------------------------------------------------

uint8_t Protocol::ContrlolSum(uint16_t n) const
{
    return frame::checksum(FrameBuffer.data(), std::min<std::size_t>(n + 1u, FrameBuffer.size()));
}

void Protocol::SendAddress(uint8_t address)
{
    // The line always runs without parity, so nothing is switched here.
    if (address != 0)
        port_.putBlock(&address, 1);
}

uint8_t Protocol::ExchangeFrame(uint8_t command, uint16_t n, uint16_t replyLength, uint16_t attemptNo)
{
    if (refusing())
        return ExchangeRefused;
    FrameBuffer[0] = command;
    ++depth_;
    const uint8_t result = attempt(LinkAddress, n, replyLength, attemptNo);
    const bool closed = portClosed_;
    --depth_;
    if (closed) {
        released(false);
        throw PortClosedError(port_.notOpenText());
    }
    released(true);
    return result;
}

void Protocol::fail(const FaultReport& f, ExchangeRecord& r)
{
    lastFault_ = f;
    r.fault = faultText(f);
    portClosed_ = f.kind == LineFault::PortClosed;
}

// The frame in FrameBuffer[0..n] (its command placed), the sum added, sent
// at `address`; the reply into ReplyBuffer. Emits the attempt's record.
uint8_t Protocol::attempt(uint8_t address, uint16_t n, uint16_t replyLength, uint16_t attemptNo)
{
    portClosed_ = false;
    ExchangeRecord r;
    r.timeMs = QDateTime::currentMSecsSinceEpoch();
    r.attempt = attemptNo;
    r.expected = replyLength;
    const qint64 start = clock_->ms();
    const FaultReport f = sendAndReceive(address, n, replyLength, r);
    r.durationMs = clock_->ms() - start;
    if (!f.ok())
        fail(f, r);
    r.result = f.kind == LineFault::None       ? ExchangeOk
               : f.kind == LineFault::WrongSum ? ExchangeBadSum
                                               : ExchangeNoReply;
    emit exchanged(r);
    return r.result;
}

FaultReport Protocol::sendAndReceive(uint8_t address, uint16_t n, uint16_t replyLength, ExchangeRecord& r)
{
    if (n + 2u > FrameBuffer.size() || replyLength > ReplyBuffer.size())
        return {LineFault::TooLong};
    if (!port_.isOpen())
        return {LineFault::PortClosed};
    if (port_.outputPending() > 0)
        return {LineFault::OutputQueued};
    port_.flushInput();
    port_.flushOutput();

    FrameBuffer[n + 1] = ContrlolSum(n);
    r.address = address;
    r.request = QByteArray(reinterpret_cast<const char*>(FrameBuffer.data()), n + 2);
    SendAddress(address);
    if (!port_.putBlock(FrameBuffer.data(), n + 2))
        return {port_.isOpen() ? LineFault::NotSent : LineFault::PortClosed};
    r.sent = true;

    const uint16_t received = receive(replyLength);
    port_.flushInput();
    port_.flushOutput();
    r.reply = QByteArray(reinterpret_cast<const char*>(ReplyBuffer.data()), received);
    if (received < replyLength && !port_.isOpen())
        return {LineFault::PortClosed, received, replyLength};
    return frame::judgeReply(ReplyBuffer.data(), received, replyLength);
}

// The reply bytes into ReplyBuffer, each within 10 ticks of 55 ms counted
// from the tick in which its wait began; returns how many came.
uint16_t Protocol::receive(uint16_t replyLength)
{
    uint16_t received = 0;
    while (received < replyLength) {
        const qint64 start = clock_->ms() / kTickMs;
        for (;;) {
            if (port_.byteReady()) {
                ReplyBuffer[received++] = port_.getByte();
                break;
            }
            if (clock_->ms() / kTickMs - start > kByteTimeoutTicks || !port_.isOpen())
                return received;
            // Let the windows live, then sleep on the port until a byte
            // may be there.
            if (QCoreApplication::instance())
                QCoreApplication::processEvents();
            if (!port_.byteReady())
                port_.waitForByte(kWaitSliceMs);
        }
    }
    return received;
}

// --- requests --------------------------------------------------------------------

void Protocol::refusedWithoutHandler()
{
    Q_ASSERT_X(false, "Protocol", "a request was refused where no caller handles a busy line");
    throw LineRefused();
}

uint8_t Protocol::request(const QString& opening, uint8_t address, uint8_t command, const uint8_t* params,
                          uint16_t n, uint16_t replyLength, uint8_t* replyOut, Ends ends)
{
    // The buffers belong to the request that has the line: nothing is
    // written to them and nothing is logged.
    if (refusing())
        return ExchangeRefused;
    if (n + 2u > FrameBuffer.size() || replyLength > ReplyBuffer.size()) {
        lastFault_ = {LineFault::TooLong};
        return ExchangeNoReply;
    }
    ++depth_;
    FrameBuffer[0] = command;
    std::copy(params, params + n, FrameBuffer.begin() + 1);
    log_.add(opening);
    const auto good = [ends](uint8_t r) {
        return r == ExchangeOk || (r == ExchangeBadSum && ends == Ends::OnCompleteReply);
    };
    uint8_t result = ExchangeNoReply;
    for (uint16_t attemptNo = 1; attemptNo <= RetryCount; ++attemptNo) {
        result = attempt(address, n, replyLength, attemptNo);
        if (good(result))
            break;
        log_.add(retryLine());
        // A closed port is not tried again: the request is abandoned.
        if (portClosed_)
            break;
    }
    const bool ok = good(result);
    log_.add(ok ? requestOkLine() : requestErrorLine());
    if (replyOut)
        std::copy_n(ReplyBuffer.begin(), replyLength, replyOut);
    const bool closed = portClosed_;
    --depth_;
    emit requestEnded(ok);
    if (closed) {
        released(false);
        throw PortClosedError(port_.notOpenText());
    }
    released(true);
    return result;
}

bool Protocol::ReadWord(uint32_t address, uint8_t space, uint16_t& value)
{
    const WordReply w = tryReadWord(address, space);
    if (w.refused())
        refusedWithoutHandler();
    value = w.value;
    return !w.ok();
}

WordReply Protocol::tryReadWord(uint32_t address, uint8_t space)
{
    const auto a = frame::addressBytes(address);
    const uint8_t params[4] = {a[0], a[1], a[2], space};
    uint8_t reply[4] = {};
    const uint8_t r = request(readingStatus(), LinkAddress, command::ReadWord, params, 4, 4, reply);
    WordReply w;
    w.status = r == ExchangeOk ? WordReply::Ok : r == ExchangeRefused ? WordReply::Refused : WordReply::Failed;
    // As the reply left it, also after a failure (callers look only on success).
    w.value = frame::leWord(reply[1], reply[2]);
    return w;
}

bool Protocol::ReadBlock(uint32_t address, uint8_t count, uint8_t space, uint8_t* into)
{
    const auto a = frame::addressBytes(address);
    const uint8_t params[5] = {a[0], a[1], a[2], count, space};
    std::array<uint8_t, 258> reply{};
    const uint8_t r = request(readingStatus(), LinkAddress, command::ReadBlock, params, 5,
                              static_cast<uint16_t>(count + 3), reply.data());
    if (r == ExchangeRefused)
        refusedWithoutHandler();
    if (into && r == ExchangeOk)
        std::copy_n(reply.begin() + 1, count, into);
    return r != ExchangeOk;
}

bool Protocol::WriteBlock(uint32_t address, uint8_t count, uint8_t space, const uint8_t* data)
{
    // The frame holds at most 32 bytes: command, 4 header bytes, data, sum.
    std::array<uint8_t, 32> params{};
    if (count + 6u > FrameBuffer.size()) {
        lastFault_ = {LineFault::TooLong};
        return true;
    }
    const auto a = frame::addressBytes(address);
    std::copy(a.begin(), a.end(), params.begin());
    params[3] = space;
    std::copy(data, data + count, params.begin() + 4);
    const uint8_t r = request(writingStatus(), LinkAddress, command::WriteBlock, params.data(),
                              static_cast<uint16_t>(count + 4), 2, nullptr);
    if (r == ExchangeRefused)
        refusedWithoutHandler();
    return r != ExchangeOk;
}

bool Protocol::WriteByte(uint32_t address, uint16_t value, uint8_t space)
{
    const auto a = frame::addressBytes(address);
    const uint8_t params[5] = {a[0], a[1], a[2], static_cast<uint8_t>(value), space};
    const uint8_t r = request(transmittingStatus(), LinkAddress, command::WriteByte, params, 5, 2, nullptr);
    if (r == ExchangeRefused)
        refusedWithoutHandler();
    return r != ExchangeOk;
}

uint8_t Protocol::ExchangeFrames(uint8_t address, uint8_t command, const uint8_t* params, uint16_t n,
                                 uint16_t replyLength, uint8_t* reply)
{
    return request(readingStatus(), address, command, params, n, replyLength, reply, Ends::OnCompleteReply);
}

} // namespace vkm
