#pragma once
// "Загрузка настроек" without windows: the read of the controller's settings
// before the write, only the blocks that differ from them (or all 256), the
// read-back of the blocks written, and the record of a write that stopped
// part way (core/interruptedwrite.h). The write dialog, its "Повторить
// запись" and "Восстановить прежние", and vkmtool write use it.

#include "core/interruptedwrite.h"
#include "link/transfer.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vkm {

class Protocol;
class TransferMeter;

struct SettingsWriteJob {
    const ImageBuffer* intended = nullptr;
    // Read the controller first; without it every block is written.
    bool readFirst = true;
    // Write all 256 blocks even when the controller was read.
    bool allBlocks = false;
    // Read the blocks written back (vkmtool write without --verify: not).
    bool verify = true;
    // The record of an interrupted write (none: no record is kept).
    const InterruptedWriteStore* records = nullptr;
    QString port, device, serial;
    // A record that could not be written: the write goes on (the caller
    // shows why, in the general error box).
    std::function<void(const QString&)> recordFailed;
    // The controller's image, once read and before anything is written
    // (the history keeps it).
    std::function<void(const ImageBuffer&)> controllerRead;
    // The meter of the one progress, when the caller shows one: planned
    // again once the blocks to write are known.
    TransferMeter* meter = nullptr;
};

struct SettingsWriteResult {
    enum class End {
        Written,     // the blocks written and read back equal
        Unchanged,   // the controller holds the image already: nothing sent after the read
        ReadFailed,  // the read before the write failed: nothing written
        NotBegun,    // "Отмена" during that read: nothing written
        Interrupted, // stopped after some but not all blocks: the record is kept
        Failed,      // the first block failed (nothing written), or the read-back differs
    };
    End end = End::Failed;
    TransferOutcome outcome;       // of the phase that ended the write
    std::shared_ptr<ImageBuffer> backup; // the controller's image read first (null: not read)
    int planned = 0;               // blocks to write
    int written = 0;               // blocks acknowledged
    std::optional<InterruptedWrite> record; // the record left (Interrupted, and a read-back that differs)
};

// The whole write. The status lines and the progress come through
// `progress` ("Read data...", "Write data...", "Verify data..."); "N of 256
// blocks differ" goes to the information log. A port that closes part way
// throws PortClosedError with the record already on disk.
SettingsWriteResult writeSettingsImage(Protocol& p, const SettingsWriteJob& job, const TransferProgress& progress);

} // namespace vkm
