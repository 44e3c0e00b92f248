#include "link/panel.h"

#include "core/rules.h"
#include "link/commands.h"
#include "link/frame.h"
#include "link/protocol.h"

namespace vkm {

namespace {
void put(PanelFrame& f, int at, int64_t v, int bytes)
{
    frame::putLittleEndian(f.data() + at, v, bytes);
}
// Halves go to the even neighbour as the decimal number typed: 2.135 is 214.
// The controller takes the low bits of field x 100 as they come: a value
// past the 32-bit range wraps, it is not clamped.
int64_t scaled(double v) { return low32Bits(scaleDecimalWhole(v, 100)); }
} // namespace

PanelFrame panelFrameBytes(const PanelValues& v)
{
    PanelFrame f{};
    // Offsets are parameter byte numbers minus one.
    put(f, 0, scaled(v.weight), 2);
    put(f, 2, scaled(v.reach), 2);
    put(f, 4, v.minute, 1);
    put(f, 5, v.hour, 1);
    put(f, 6, v.day, 1);
    put(f, 7, v.month, 1);
    put(f, 8, v.year, 1);
    put(f, 9, v.hoursRun, 4);
    put(f, 13, scaled(v.sumWeight), 4);
    put(f, 17, v.tonsRun, 4);
    put(f, 21, v.alarm, 1);
    return f;
}

PanelOutcome exchangePanel(Protocol& p, const PanelFrame& panel)
{
    PanelOutcome out;
    std::array<uint8_t, kPanelReplyLength> reply{};
    out.result = p.ExchangeFrames(kPanelAddress, command::Panel, panel.data(), kPanelParameters, kPanelReplyLength,
                                  reply.data());
    out.tare = frame::leWord(reply[3], reply[4]);
    return out;
}

} // namespace vkm
