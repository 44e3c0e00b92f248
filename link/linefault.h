#pragma once
// What can go wrong with one attempt on the line, in one vocabulary, and its
// one text. The information log, Protocol::lastFault(), the traffic record
// (terminal panes, link log, live tooltips) and vkmtool all show these texts.

#include <QString>

#include <cstdint>

namespace vkm {

enum class LineFault : uint8_t {
    None,         // reply complete, sum right
    NoReply,      // "no reply": not one byte before the timeout
    Short,        // "short: N of M": the reply stopped after N of its M bytes
    WrongSum,     // "wrong sum": complete, its bytes do not sum to 0xFF
    PortClosed,   // "port closed": the port was not open or closed under the request
    LineBusy,     // "line busy": another request or operation has the line; nothing sent
    OutputQueued, // "unsent output still queued": nothing sent
    NotSent,      // "request could not be sent"
    TooLong,      // "frame or reply too long": nothing sent
};

struct FaultReport {
    LineFault kind = LineFault::None;
    uint16_t received = 0; // reply bytes that arrived
    uint16_t expected = 0; // reply bytes the command asks for
    bool ok() const { return kind == LineFault::None; }
};

// "" for None; otherwise the texts named above.
QString faultText(const FaultReport& f);

} // namespace vkm
