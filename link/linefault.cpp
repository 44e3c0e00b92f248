/*
 * Maps each LineFault kind to the single text that the logs, tooltips and tools show; only Short
 * adds numbers, e.g. "short: 3 of 8" for received 3 and expected 8.
 */
#include "link/linefault.h"

namespace vkm {

QString faultText(const FaultReport& f)
{
    switch (f.kind) {
    case LineFault::None: return {};
    case LineFault::NoReply: return QStringLiteral("no reply");
    case LineFault::Short: return QStringLiteral("short: %1 of %2").arg(f.received).arg(f.expected);
    case LineFault::WrongSum: return QStringLiteral("wrong sum");
    case LineFault::PortClosed: return QStringLiteral("port closed");
    case LineFault::LineBusy: return QStringLiteral("line busy");
    case LineFault::OutputQueued: return QStringLiteral("unsent output still queued");
    case LineFault::NotSent: return QStringLiteral("request could not be sent");
    case LineFault::TooLong: return QStringLiteral("frame or reply too long");
    }
    // Reached only by a value outside the enumerators, which reads as no text, like None.
    return {};
}

} // namespace vkm
