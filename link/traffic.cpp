/*
 * Formats exchange records as hex text: request and reply lines with the local time of day, and
 * tab-separated link log lines with an ISO time and offset. It also counts attempts, replies and
 * requests for the line statistics. Local time comes from a UTC offset cached per thread and
 * refreshed at most once per quarter-hour slot.
 */
#include "link/traffic.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace vkm {

// Two uppercase hex digits per byte, single spaces between, none trailing; example {0x0A, 0xFF}
// gives "0A FF", empty input gives an empty string.
QString hexBytes(const QByteArray& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i)
            out += QLatin1Char(' ');
        const auto b = static_cast<uint8_t>(bytes[i]);
        out += QLatin1Char(digits[b >> 4]);
        out += QLatin1Char(digits[b & 15]);
    }
    return out;
}

namespace {

// Local time without asking the time zone for every line (that costs more
// than the write itself): the offset from UTC is looked up once per quarter
// of an hour, the granularity at which zones change it.
struct LocalTime {
    QDate date;
    int msOfDay = 0;
    int offsetSecs = 0;
};

LocalTime localTime(qint64 timeMs)
{
    constexpr qint64 kSlotMs = 15 * 60 * 1000;
    constexpr qint64 kDayMs = 24 * 3600 * 1000;
    // The minimum value can never equal a real slot, so the first call in each thread always looks
    // up the offset.
    thread_local qint64 slot = std::numeric_limits<qint64>::min();
    thread_local int offset = 0;
    // Floor division, so times before the epoch fall into the right slot; example -1 ms gives slot
    // -1, not 0.
    const qint64 now = timeMs >= 0 ? timeMs / kSlotMs : (timeMs - kSlotMs + 1) / kSlotMs;
    if (now != slot) {
        slot = now;
        offset = QDateTime::fromMSecsSinceEpoch(timeMs).offsetFromUtc();
    }
    const qint64 local = timeMs + qint64(offset) * 1000;
    const qint64 day = local >= 0 ? local / kDayMs : (local - kDayMs + 1) / kDayMs;
    // Example: local 90,000,000 ms gives day 1 (1970-01-02) and msOfDay 3,600,000, i.e.
    // 01:00:00.000.
    return {QDate(1970, 1, 1).addDays(day), int(local - day * kDayMs), offset};
}

void putClock(char* out, size_t size, int msOfDay)
{
    // Example: 3,723,004 ms gives "01:02:03.004", twelve characters, within the 16-byte buffers
    // the callers pass.
    std::snprintf(out, size, "%02d:%02d:%02d.%03d", msOfDay / 3600000, msOfDay / 60000 % 60, msOfDay / 1000 % 60,
                  msOfDay % 1000);
}

} // namespace

QString timeOfDay(qint64 timeMs)
{
    char buf[16];
    putClock(buf, sizeof buf, localTime(timeMs).msOfDay);
    return QString::fromLatin1(buf);
}

QString isoTime(qint64 timeMs)
{
    const LocalTime t = localTime(timeMs);
    char clock[16];
    putClock(clock, sizeof clock, t.msOfDay);
    const int off = t.offsetSecs < 0 ? -t.offsetSecs : t.offsetSecs;
    char buf[48];
    // A zero offset is written as Z; otherwise as ±hh:mm from the absolute value, e.g. -19800 s
    // gives "-05:30".
    if (t.offsetSecs == 0)
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%sZ", t.date.year(), t.date.month(), t.date.day(), clock);
    else
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%s%c%02d:%02d", t.date.year(), t.date.month(), t.date.day(),
                      clock, t.offsetSecs < 0 ? '-' : '+', off / 3600, off / 60 % 60);
    return QString::fromLatin1(buf);
}

namespace {
QString wireRequest(const ExchangeRecord& r)
{
    // A nonzero address is shown as the first byte before the request, as it goes on the wire.
    if (r.address == 0)
        return hexBytes(r.request);
    return hexBytes(QByteArray(1, char(r.address)) + r.request);
}

// The reply field of both: the bytes, and after them what was wrong.
QString replyText(const ExchangeRecord& r)
{
    if (r.ok())
        return hexBytes(r.reply);
    // A failure without any reply bytes shows only the fault text.
    if (r.reply.isEmpty())
        return r.fault;
    return hexBytes(r.reply) + QStringLiteral("  ") + r.fault;
}
} // namespace

QString requestLine(const ExchangeRecord& r)
{
    const QString time = timeOfDay(r.timeMs);
    // A record that was never sent shows its fault instead of bytes.
    if (!r.sent)
        return time + QStringLiteral("  not sent: ") + r.fault;
    return time + QStringLiteral("  ") + wireRequest(r);
}

QString replyLine(const ExchangeRecord& r)
{
    // The reply is stamped at the request time plus the exchange's duration.
    return timeOfDay(r.timeMs + r.durationMs) + QStringLiteral("  ") + replyText(r);
}

QString bulkReplyText(const QByteArray& reply)
{
    const QByteArray sum = QCryptographicHash::hash(reply, QCryptographicHash::Sha256);
    return QStringLiteral("%1 bytes sha256 %2").arg(reply.size()).arg(QString::fromLatin1(sum.left(8).toHex()));
}

QString linkLogLine(const ExchangeRecord& r, const QString& port)
{
    const QChar tab = QLatin1Char('\t');
    // Successful replies longer than kLinkLogFullReplyBytes become their size and the first 8
    // bytes of their SHA-256 as 16 hex digits; failed replies are always written in full.
    const QString reply = r.ok() && r.reply.size() > kLinkLogFullReplyBytes ? bulkReplyText(r.reply) : replyText(r);
    // Fields: time, port, address, request, reply, attempt, duration in ms.
    return isoTime(r.timeMs) + tab + port + tab + QString::number(r.address) + tab
        + (r.sent ? hexBytes(r.request) : QStringLiteral("not sent")) + tab + reply + tab
        + QString::number(r.attempt) + tab + QString::number(r.durationMs);
}

void TrafficStatistics::count(const ExchangeRecord& r)
{
    // Attempt failures and replies are counted independently, so an attempt can add to both.
    if (!r.ok())
        ++failedAttempts_;
    if (r.answered()) {
        ++replies_;
        replyMsSum_ += r.durationMs;
        longestReplyMs_ = std::max(longestReplyMs_, r.durationMs);
    }
}

void TrafficStatistics::requestEnded(bool ok)
{
    // One call per finished request, whatever its number of attempts.
    ++requests_;
    if (!ok)
        ++failedRequests_;
}

} // namespace vkm
