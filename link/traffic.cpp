#include "link/traffic.h"

#include <QDateTime>

#include <algorithm>

namespace vkm {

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

QString timeOfDay(qint64 timeMs)
{
    return QDateTime::fromMSecsSinceEpoch(timeMs).time().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QString isoTime(qint64 timeMs)
{
    // A local time prints without its offset; one with a fixed offset
    // prints it, so that lines of different zones and seasons compare.
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(timeMs);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

namespace {
QString wireRequest(const ExchangeRecord& r)
{
    if (r.address == 0)
        return hexBytes(r.request);
    return hexBytes(QByteArray(1, char(r.address)) + r.request);
}

// The reply field of both: the bytes, and after them what was wrong.
QString replyText(const ExchangeRecord& r)
{
    if (r.ok())
        return hexBytes(r.reply);
    if (r.reply.isEmpty())
        return r.fault;
    return hexBytes(r.reply) + QStringLiteral("  ") + r.fault;
}
} // namespace

QString requestLine(const ExchangeRecord& r)
{
    const QString time = timeOfDay(r.timeMs);
    if (!r.sent)
        return time + QStringLiteral("  not sent: ") + r.fault;
    return time + QStringLiteral("  ") + wireRequest(r);
}

QString replyLine(const ExchangeRecord& r)
{
    return timeOfDay(r.timeMs + r.durationMs) + QStringLiteral("  ") + replyText(r);
}

QString linkLogLine(const ExchangeRecord& r, const QString& port)
{
    const QChar tab = QLatin1Char('\t');
    return isoTime(r.timeMs) + tab + port + tab + QString::number(r.address) + tab
        + (r.sent ? hexBytes(r.request) : QStringLiteral("not sent")) + tab + replyText(r) + tab
        + QString::number(r.attempt) + tab + QString::number(r.durationMs);
}

void TrafficStatistics::count(const ExchangeRecord& r)
{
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
    ++requests_;
    if (!ok)
        ++failedRequests_;
}

} // namespace vkm
