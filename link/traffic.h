#pragma once
// The traffic of the line as the protocol reports it: one record per
// attempt (the frame sent, the bytes that came back, how it ended, how long
// it took), the texts the service terminal and the link log show for it, and
// the statistics of the whole line.

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <cstdint>

namespace vkm {

struct ExchangeRecord {
    qint64 timeMs = 0;     // wall clock (ms since the epoch) when the attempt began
    uint8_t address = 0;   // the address byte sent ahead of the frame; 0: none
    QByteArray request;    // the frame, command to checksum
    QByteArray reply;      // the bytes that arrived, at most the expected number
    uint16_t expected = 0; // the reply length the command asks for
    uint8_t result = 0;    // ExchangeResult
    bool sent = false;     // false: refused before anything went out
    // Empty on success; otherwise "no reply", "short: N of M", "wrong sum",
    // "port closed", or why nothing was sent.
    QString fault;
    uint16_t attempt = 1;  // 1..RetryCount within its request
    qint64 durationMs = 0; // from the start of the attempt to the end of its reply wait

    bool ok() const { return fault.isEmpty(); }
    // A complete reply arrived (its sum right or wrong): its time counts as
    // a reply time.
    bool answered() const { return sent && reply.size() == expected; }
};

// "06 22 10 00 02 C5"
QString hexBytes(const QByteArray& bytes);
// "18:20:01.123", local time.
QString timeOfDay(qint64 timeMs);
// "2026-12-11T18:20:01.123+01:00", local time with its offset.
QString isoTime(qint64 timeMs);

// The lines of the terminal's "Передача" and "Приём" panes: the time, then
// the bytes on the wire (the address byte first), or what went wrong.
//     18:20:01.123  01 06 22 10 00 02 C5
//     18:20:01.135  04 12 34 B5
//     18:20:01.700  no reply
//     18:20:01.700  04 12  short: 2 of 4
QString requestLine(const ExchangeRecord& r);
QString replyLine(const ExchangeRecord& r);

// One line of the link log (without its line end), fields separated by tabs:
// time, port, address, request, reply or failure, attempt, duration in ms.
//     2026-12-11T18:20:01.123+01:00  COM1 /dev/ttyS0  1  06 22 10 00 02 C5  04 12 34 B5  1  12
//
// A good reply longer than kLinkLogFullReplyBytes (a flash block's 131
// bytes) is logged by its length and the first 8 bytes of its SHA-256, so a
// day with full flash dumps stays within the log's five files; a failed
// attempt keeps every byte that came:
//     ...  04 00 00 01 80 02 78  131 bytes sha256 5f1c0e9a2b7d4c31  1  14
QString linkLogLine(const ExchangeRecord& r, const QString& port);
inline constexpr int kLinkLogFullReplyBytes = 16;
// "131 bytes sha256 5f1c0e9a2b7d4c31"
QString bulkReplyText(const QByteArray& reply);

// Requests, failed attempts, failed requests and reply times of the line
// since start or the last reset.
class TrafficStatistics {
public:
    void count(const ExchangeRecord& r);
    void requestEnded(bool ok);
    void reset() { *this = TrafficStatistics(); }

    long requests() const { return requests_; }
    long failedAttempts() const { return failedAttempts_; }
    long failedRequests() const { return failedRequests_; }
    // Over the attempts that got a complete reply; 0 when there was none.
    double meanReplyMs() const { return replies_ ? double(replyMsSum_) / double(replies_) : 0.0; }
    qint64 longestReplyMs() const { return longestReplyMs_; }

private:
    long requests_ = 0;
    long failedAttempts_ = 0;
    long failedRequests_ = 0;
    long replies_ = 0;
    qint64 replyMsSum_ = 0;
    qint64 longestReplyMs_ = 0;
};

} // namespace vkm

Q_DECLARE_METATYPE(vkm::ExchangeRecord)
