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

// MathOn after every write, once more when the first one failed.
void mathOn(Protocol& p)
{
    if (p.MathOn())
        p.MathOn();
}

// The image ends with block 255; a range past it would reach beyond the
// settings (and beyond the buffer for a large `to`).
void clamp(int& first, int& last)
{
    first = std::max(first, 0);
    last = std::min(last, kLastBlock);
}

// Blocks first..last into `into`, stopping at the first that fails (its
// number in the outcome, its detail in the information log).
TransferOutcome readBlocks(Protocol& p, ImageBuffer& into, int first, int last, const TransferProgress& progress,
                           long* sum)
{
    Protocol::Hold hold(p); // nothing queued runs between the blocks
    long total = 0;
    TransferOutcome o;
    for (int b = first; b <= last; ++b) {
        if (progress.processEvents) {
            const Protocol::Gap gap(p); // what the windows request meanwhile is refused
            progress.processEvents();
        }
        at(progress, kBlockSize * b);
        if (p.ReadBlock(static_cast<uint32_t>(kBlockSize * b), kBlockSize, SpaceEeprom, into.data() + kBlockSize * b)) {
            o = failure(p, b, "reading");
            break;
        }
        for (int i = 0; i < kBlockSize; ++i)
            total += into[kBlockSize * b + i];
    }
    if (sum)
        *sum = total;
    o.ok = o.failedBlock < 0;
    hold.end();
    return o;
}

// MathOff three times, the blocks, MathOn; says "Write data..." and, on a
// failure, "Error write data!".
TransferOutcome writeBlocks(Protocol& p, const ImageBuffer& image, int first, int last,
                            const TransferProgress& progress)
{
    Protocol::Hold hold(p); // from the first MathOff to the last MathOn
    clamp(first, last);
    for (int i = 0; i < 3; ++i)
        p.MathOff();
    say(progress, writingStatus());
    at(progress, 0);
    for (int b = first; b <= last; ++b) {
        at(progress, kBlockSize * b);
        if (p.WriteBlock(static_cast<uint32_t>(kBlockSize * b), kBlockSize, SpaceEeprom,
                         image.data() + kBlockSize * b)) {
            TransferOutcome o = failure(p, b, "writing");
            mathOn(p);
            say(progress, writeErrorStatus());
            hold.end();
            return o;
        }
    }
    mathOn(p);
    TransferOutcome o;
    o.ok = true;
    hold.end();
    return o;
}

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
    say(progress, readingStatus());
    at(progress, 0);
    const TransferOutcome o = readBlocks(p, received, 0, kLastBlock, progress, sum);
    say(progress, o.ok ? readOkStatus() : readErrorStatus());
    return o;
}

TransferOutcome writeImageBlocks(Protocol& p, const ImageBuffer& image, int first, int last,
                                 const TransferProgress& progress)
{
    const TransferOutcome o = writeBlocks(p, image, first, last, progress);
    if (o.ok)
        say(progress, writeOkStatus());
    return o;
}

TransferOutcome verifyImageBlocks(Protocol& p, const ImageBuffer& image, int first, int last,
                                  const TransferProgress& progress)
{
    clamp(first, last);
    say(progress, verifyingStatus());
    at(progress, kBlockSize * first);
    ImageBuffer back{};
    TransferOutcome o = readBlocks(p, back, first, last, progress, nullptr);
    if (!o.ok) {
        o.detail = QStringLiteral("verify: %1").arg(o.detail);
        p.log().add(QStringLiteral("verify: the blocks written could not be read back"));
        return o;
    }
    QString firstDifference;
    for (int b = first; b <= last; ++b) {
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
    o.failedBlock = o.differingBlocks.front();
    p.log().add(QStringLiteral("verify: blocks read back differ from those written: %1")
                    .arg(blockList(o.differingBlocks)));
    o.detail = QStringLiteral("verify: %1; blocks that differ: %2").arg(firstDifference, blockList(o.differingBlocks));
    return o;
}

TransferOutcome writeVerified(Protocol& p, const ImageBuffer& image, int first, int last,
                              const TransferProgress& progress)
{
    Protocol::Hold hold(p); // the blocks read back right after they were written
    TransferOutcome o = writeBlocks(p, image, first, last, progress);
    if (o.ok) {
        o = verifyImageBlocks(p, image, first, last, progress);
        say(progress, o.ok ? writeOkStatus() : writeErrorStatus());
    } // otherwise "Error write data!" said
    hold.end();
    return o;
}

int WriteOnLine(Protocol& p, int from, int to, const TransferProgress& progress)
{
    PackImage(Settings, DeviceImage);
    const TransferOutcome o = writeVerified(p, DeviceImage, from / 8, to / 8 + 1, progress);
    return o.ok ? 0 : 1;
}

} // namespace vkm
