#include "ui/onlinewrite.h"

#include "link/messages.h"
#include "link/online.h"
#include "link/protocol.h"
#include "ui/context.h"
#include "ui/guard.h"

namespace vkm {

void applyOnLine(AppContext& ctx, std::vector<ByteRange> ranges)
{
    if (!OnlineMode)
        return;
    AppContext* c = &ctx; // the context lives as long as the application
    auto write = [c, ranges = std::move(ranges)] {
        // One write from the first range to the last, and its outcome shown,
        // before anything queued meanwhile runs (another Apply's write, a
        // menu command picked while the box is up): the boxes come in the
        // order of the writes, each after its own.
        Protocol::Hold hold(c->protocol);
        guarded(c->prompts, [c, &ranges] {
            bool written = true;
            for (const ByteRange& r : ranges) {
                if (c->writeOnLine(r.from, r.to) != 0) {
                    written = false;
                    break;
                }
            }
            const Protocol::Gap box(c->protocol); // the windows run while the box is up
            if (written)
                c->prompts.information(writtenMessage());
            else
                c->prompts.error(writeFailedMessage());
        });
        hold.end();
    };
    // On an idle line the write runs here and now, so that what its requests
    // leave queued (a port failure's box) comes before its own box; during a
    // request it waits for that request to end.
    if (!ctx.protocol.idle())
        ctx.protocol.whenIdle(std::move(write));
    else
        write();
}

} // namespace vkm
