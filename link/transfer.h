#pragma once
// Moving the settings image to and from the controller's EEPROM in 8-byte
// blocks: read all, write all and the on-line write of a byte range. The
// dialogs and vkmtool call these; none of them builds a frame itself.

#include "core/settings.h"

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

namespace vkm {

class Protocol;

enum class TransferStep { ReadBlock, WriteBlock, Math };

// What a transfer reports while it runs. Every member may be empty.
struct TransferProgress {
    std::function<void(const QString&)> status; // "Read data...", "Write data Ok!", ...
    std::function<void(int)> position;          // 8 x block
    std::function<void()> processEvents;        // between blocks where the UI must stay live
    // Asked before every block: true stops the transfer there ("Отмена").
    std::function<bool()> cancelled;
    // After every request of a transfer that succeeded: a block read
    // (also a verifying read), a block written, a MathOff or MathOn.
    std::function<void(TransferStep)> stepDone;
    // After every block written, with its number.
    std::function<void(int)> blockWritten;
};

struct TransferOutcome {
    bool ok = false;
    int failedBlock = -1; // the block that failed after its attempts
    QString detail;       // "reading block 117 (EEPROM 0x3A8) failed after 3 attempts: no reply", for logs and vkmtool
    // A verified write: the blocks whose read-back differs from the image
    // written (empty when they all compare equal or the read-back failed).
    std::vector<int> differingBlocks;
    bool cancelled = false; // stopped by TransferProgress::cancelled before failedBlock
    int blocksWritten = 0;  // a write: the blocks acknowledged
};

// Reads the 256 blocks of EEPROM space 3 into `received` (offsets 0..2047);
// stops at the first block that fails. Sends no MathOff/MathOn. `sum`, when
// given, receives the sum of every byte read.
TransferOutcome readImage(Protocol& p, ImageBuffer& received, const TransferProgress& progress,
                          long* sum = nullptr);

// MathOff three times, blocks first..last of `image`, then MathOn (once more
// if it failed), successful or not.
TransferOutcome writeImageBlocks(Protocol& p, const ImageBuffer& image, int first, int last,
                                 const TransferProgress& progress);

// Reads blocks first..last back ("Verify data...") and compares them with
// `image` byte for byte. ok only when every block was read and is equal; the
// differing block numbers go to the information log and into the outcome.
// A block that cannot be read back fails the verification.
TransferOutcome verifyImageBlocks(Protocol& p, const ImageBuffer& image, int first, int last,
                                  const TransferProgress& progress);

// A write that is only good once proven: writeImageBlocks (MathOff, the
// blocks, MathOn), then verifyImageBlocks over the same blocks. The status
// ends "Write data Ok!" only when the read-back equals the image, otherwise
// "Error write data!". The additive checksum misses two bytes swapped on
// the line, so an acknowledged WriteBlock proves nothing by itself.
TransferOutcome writeVerified(Protocol& p, const ImageBuffer& image, int first, int last,
                              const TransferProgress& progress);

// The same over a list of blocks in ascending order (an empty list sends
// nothing, not even MathOff).
TransferOutcome writeImageBlockList(Protocol& p, const ImageBuffer& image, const std::vector<int>& blocks,
                                    const TransferProgress& progress);
TransferOutcome verifyImageBlockList(Protocol& p, const ImageBuffer& image, const std::vector<int>& blocks,
                                     const TransferProgress& progress);
TransferOutcome writeVerifiedBlockList(Protocol& p, const ImageBuffer& image, const std::vector<int>& blocks,
                                       const TransferProgress& progress);

// The on-line write of an editor's range: packs Settings into DeviceImage,
// writes blocks from/8 .. to/8 + 1 and reads them back (writeVerified).
// Returns 0 when every block was written and reads back equal, 1 otherwise.
// Shows nothing; the caller shows the message.
int WriteOnLine(Protocol& p, int from, int to, const TransferProgress& progress = {});

} // namespace vkm
