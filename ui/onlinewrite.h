#pragma once
// The on-line part of an Apply: write the editor's byte ranges of the image
// and tell the user how it went. A dialog with live readings may be in the
// middle of a tick when its Apply is pressed (the protocol keeps the window
// alive while it waits for a reply), so the write is handed to the protocol
// to run once the current request has ended: the frames never interleave on
// the line and nothing waits for anything.

#include <vector>

namespace vkm {

struct AppContext;

// Image bytes from..to, both included.
struct ByteRange {
    int from;
    int to;
};

// The on-line step of every Apply. Off-line it does nothing. On-line,
// WriteOnLine for each range in order as soon as the line is idle (at once
// when it is), stopping at the first that fails, then "Данные записаны в
// контроллер!" or "Ошибка записи данных!". An exception of the write is
// shown in the general error box.
void applyOnLine(AppContext& ctx, std::vector<ByteRange> ranges);
inline void applyOnLine(AppContext& ctx, int from, int to) { applyOnLine(ctx, {ByteRange{from, to}}); }

} // namespace vkm
