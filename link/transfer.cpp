/*
 * Moves the settings image between an ImageBuffer and the controller's EEPROM in 8-byte blocks
 * through Protocol's ReadBlock and WriteBlock. Each public entry turns a block range into a list
 * through range, then runs readBlocks or writeBlocks. Both stop at the first failed or cancelled
 * block and report it in a TransferOutcome, whose detail also goes to the protocol's log. Writes
 * are bracketed by three MathOff and a MathOn. A verified write then reads the same blocks back
 * and compares them byte for byte, with one Protocol::Hold spanning both phases. Every
 * TransferProgress callback is optional and is checked before it is called.
 */
#include "link/transfer.h"

#include "core/image.h"
#include "core/state.h"
#include "link/infolog.h"
#include "link/messages.h"
#include "link/protocol.h"

#include <QStringList>

#include <algorithm>

namespace vkm {

namespace {

constexpr int kBlockSize = 8;
// The index of the last 8-byte block; block b covers image bytes 8*b to 8*b+7.
constexpr int kLastBlock = static_cast<int>(kImageSize) / kBlockSize - 1; // 255

void say(const TransferProgress& p, const QString& text)
{
    if (p.status)
        p.status(text);
}

void at(const TransferProgress& p, int position)
{
    if (p.position)
        p.position(position);
}

// Builds a failed outcome for a block whose request failed after Protocol::RetryCount attempts,
// naming its EEPROM offset in upper-case hex and the protocol's last fault. For example, block 117
// gives offset 117*8 = 936 = 0x3A8. ok stays false.
TransferOutcome failure(Protocol& p, int block, const char* what)
{
    TransferOutcome o;
    o.failedBlock = block;
    o.detail = QStringLiteral("%1 block %2 (EEPROM 0x%3) failed after %4 attempts: %5")
                   .arg(QLatin1String(what))
                   .arg(block)
                   .arg(QString::number(block * kBlockSize, 16).toUpper())
                   .arg(Protocol::RetryCount)
                   .arg(p.lastFault());
    p.log().add(o.detail);
    return o;
}

// The image ends with block 255; a range past it would reach beyond the
// settings (and beyond the buffer for a large `to`).
void clamp(int& first, int& last)
{
    // Each end is only clamped. A first above last is left as it is and makes range return an
    // empty list.
    first = std::max(first, 0);
    last = std::min(last, kLastBlock);
}

bool cancelled(const TransferProgress& p)
{
    // An empty cancelled callback means the transfer cannot be cancelled.
    return p.cancelled && p.cancelled();
}

void stepDone(const TransferProgress& p, TransferStep step)
{
    if (p.stepDone)
        p.stepDone(step);
}

TransferOutcome cancelledAt(Protocol& p, int block)
{
    TransferOutcome o;
    o.failedBlock = block;
    o.cancelled = true;
    o.detail = QStringLiteral("cancelled before block %1").arg(block);
    p.log().add(o.detail);
    return o;
}

// MathOn after every write (once more when the first one failed).
void mathOnAfter(Protocol& p, const TransferProgress& progress)
{
    // The result of the second call is not checked, and stepDone reports Math whether or not
    // either call succeeded.
    if (p.MathOn())
        p.MathOn();
    stepDone(progress, TransferStep::Math);
}

// `blocks` into `into`, stopping at the first that fails (its number in the
// outcome, its detail in the information log) or before the first block
// after a cancel.
TransferOutcome readBlocks(Protocol& p, ImageBuffer& into, const std::vector<int>& blocks,
                           const TransferProgress& progress, long* sum)
{
    Protocol::Hold hold(p); // nothing queued runs between the blocks
    long total = 0;
    TransferOutcome o;
    for (int b : blocks) {
        if (progress.processEvents) {
            const Protocol::Gap gap(p); // what the windows request meanwhile is refused
            progress.processEvents();
        }
        // Cancel is checked after the events have run, so a click handled there stops the transfer
        // before this block; failedBlock is then this unread block.
        if (cancelled(progress)) {
            o = cancelledAt(p, b);
            break;
        }
        at(progress, kBlockSize * b);
        // ReadBlock returns nonzero on failure. The bytes go straight into the target buffer at
        // offset 8*b.
        if (p.ReadBlock(static_cast<uint32_t>(kBlockSize * b), kBlockSize, SpaceEeprom, into.data() + kBlockSize * b)) {
            o = failure(p, b, "reading");
            break;
        }
        // The sum covers only blocks that were read. On a failure or a cancel, *sum still receives
        // the partial total.
        for (int i = 0; i < kBlockSize; ++i)
            total += into[kBlockSize * b + i];
        stepDone(progress, TransferStep::ReadBlock);
    }
    if (sum)
        *sum = total;
    // A cancel also sets failedBlock, so ok is true only when every listed block was read.
    o.ok = o.failedBlock < 0;
    hold.end();
    return o;
}

std::vector<int> range(int first, int last)
{
    // Gives an inclusive list after clamping: range(250, 300) gives 250..255, and range(5, 3)
    // gives none.
    clamp(first, last);
    std::vector<int> out;
    for (int b = first; b <= last; ++b)
        out.push_back(b);
    return out;
}

// MathOff three times, the blocks, MathOn; says "Write data..." and, on a
// failure or a cancel, "Error write data!".
TransferOutcome writeBlocks(Protocol& p, const ImageBuffer& image, const std::vector<int>& blocks,
                            const TransferProgress& progress)
{
    Protocol::Hold hold(p); // from the first MathOff to the last MathOn
    // The three MathOff are sent regardless of their results; only the block writes decide the
    // outcome.
    for (int i = 0; i < 3; ++i) {
        p.MathOff();
        stepDone(progress, TransferStep::Math);
    }
    say(progress, writingStatus());
    at(progress, 0);
    int written = 0;
    for (int b : blocks) {
        TransferOutcome o;
        if (cancelled(progress)) {
            o = cancelledAt(p, b);
        } else {
            at(progress, kBlockSize * b);
            // WriteBlock returns 0 on success. Each acknowledged block counts in written and is
            // reported to blockWritten before the next block is tried.
            if (!p.WriteBlock(static_cast<uint32_t>(kBlockSize * b), kBlockSize, SpaceEeprom,
                              image.data() + kBlockSize * b)) {
                ++written;
                stepDone(progress, TransferStep::WriteBlock);
                if (progress.blockWritten)
                    progress.blockWritten(b);
                continue;
            }
            o = failure(p, b, "writing");
        }
        // On a cancel or a failed block the loop ends here. MathOn is still sent after the blocks
        // already written, the error status is said, and blocksWritten tells how many blocks
        // before this one were acknowledged.
        o.blocksWritten = written;
        mathOnAfter(p, progress);
        say(progress, writeErrorStatus());
        hold.end();
        return o;
    }
    // Every block was acknowledged. No success status is said here; the callers say it, because a
    // verified write must read back first.
    mathOnAfter(p, progress);
    TransferOutcome o;
    o.ok = true;
    o.blocksWritten = written;
    hold.end();
    return o;
}

// Joins block numbers for the log and the detail; {3, 7} gives "3, 7".
QString blockList(const std::vector<int>& blocks)
{
    QStringList names;
    for (int b : blocks)
        names << QString::number(b);
    return names.join(QStringLiteral(", "));
}

} // namespace

TransferOutcome readImage(Protocol& p, ImageBuffer& received, const TransferProgress& progress, long* sum)
{
    // Reading sends no MathOff or MathOn. The final status depends only on whether every block was
    // read.
    say(progress, readingStatus());
    at(progress, 0);
    const TransferOutcome o = readBlocks(p, received, range(0, kLastBlock), progress, sum);
    say(progress, o.ok ? readOkStatus() : readErrorStatus());
    return o;
}

TransferOutcome writeImageBlockList(Protocol& p, const ImageBuffer& image, const std::vector<int>& blocks,
                                    const TransferProgress& progress)
{
    // An empty list returns ok without sending anything or saying any status.
    if (blocks.empty()) {
        TransferOutcome o;
        o.ok = true;
        return o;
    }
    const TransferOutcome o = writeBlocks(p, image, blocks, progress);
    if (o.ok)
        say(progress, writeOkStatus());
    return o;
}

TransferOutcome writeImageBlocks(Protocol& p, const ImageBuffer& image, int first, int last,
                                 const TransferProgress& progress)
{
    return writeImageBlockList(p, image, range(first, last), progress);
}

TransferOutcome verifyImageBlockList(Protocol& p, const ImageBuffer& image, const std::vector<int>& blocks,
                                     const TransferProgress& progress)
{
    say(progress, verifyingStatus());
    // The position starts at the offset of the first listed block. An empty list reads and
    // compares nothing, so the outcome is ok after the verifying status.
    if (!blocks.empty())
        at(progress, kBlockSize * blocks.front());
    ImageBuffer back{};
    // The read-back is not cancelled: the blocks are written already, and
    // what they hold is what the user must learn.
    TransferProgress reading = progress;
    reading.cancelled = nullptr;
    TransferOutcome o = readBlocks(p, back, blocks, reading, nullptr);
    // A failed read-back keeps the reading detail under a "verify:" prefix and leaves
    // differingBlocks empty.
    if (!o.ok) {
        o.detail = QStringLiteral("verify: %1").arg(o.detail);
        p.log().add(QStringLiteral("verify: the blocks written could not be read back"));
        return o;
    }
    QString firstDifference;
    // Each block stops at its first differing byte, so it is listed only once. Only the first
    // differing block's byte goes into the detail; a difference in byte 2 of block 117 names
    // offset 0x3AA.
    for (int b : blocks) {
        for (int i = 0; i < kBlockSize; ++i) {
            const int k = kBlockSize * b + i;
            if (back[k] == image[k])
                continue;
            if (o.differingBlocks.empty())
                firstDifference = QStringLiteral("block %1 (EEPROM 0x%2) reads 0x%3, 0x%4 was written")
                                      .arg(b)
                                      .arg(QString::number(k, 16).toUpper())
                                      .arg(QString::number(back[k], 16).toUpper().rightJustified(2, QLatin1Char('0')))
                                      .arg(QString::number(image[k], 16).toUpper().rightJustified(2, QLatin1Char('0')));
            o.differingBlocks.push_back(b);
            break;
        }
    }
    if (o.differingBlocks.empty())
        return o;
    o.ok = false;
    // failedBlock is the first differing block in list order.
    o.failedBlock = o.differingBlocks.front();
    p.log().add(QStringLiteral("verify: blocks read back differ from those written: %1")
                    .arg(blockList(o.differingBlocks)));
    o.detail = QStringLiteral("verify: %1; blocks that differ: %2").arg(firstDifference, blockList(o.differingBlocks));
    return o;
}

TransferOutcome verifyImageBlocks(Protocol& p, const ImageBuffer& image, int first, int last,
                                  const TransferProgress& progress)
{
    return verifyImageBlockList(p, image, range(first, last), progress);
}

TransferOutcome writeVerifiedBlockList(Protocol& p, const ImageBuffer& image, const std::vector<int>& blocks,
                                       const TransferProgress& progress)
{
    if (blocks.empty()) {
        TransferOutcome o;
        o.ok = true;
        return o;
    }
    Protocol::Hold hold(p); // the blocks read back right after they were written
    TransferOutcome o = writeBlocks(p, image, blocks, progress);
    if (o.ok) {
        // The verify outcome replaces the write outcome, so the count of acknowledged blocks is
        // carried over.
        const int written = o.blocksWritten;
        o = verifyImageBlockList(p, image, blocks, progress);
        o.blocksWritten = written;
        // The final status follows the comparison and comes after the verifying status that
        // verifyImageBlockList said.
        say(progress, o.ok ? writeOkStatus() : writeErrorStatus());
    } // otherwise "Error write data!" said
    hold.end();
    return o;
}

TransferOutcome writeVerified(Protocol& p, const ImageBuffer& image, int first, int last,
                              const TransferProgress& progress)
{
    return writeVerifiedBlockList(p, image, range(first, last), progress);
}

int WriteOnLine(Protocol& p, int from, int to, const TransferProgress& progress)
{
    PackImage(Settings, DeviceImage);
    // Byte offsets become block numbers: from 100 and to 130 give blocks 12 through 17, and range
    // clamps the upper end to the last block.
    const TransferOutcome o = writeVerified(p, DeviceImage, from / 8, to / 8 + 1, progress);
    return o.ok ? 0 : 1;
}

} // namespace vkm
