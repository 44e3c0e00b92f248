/*
 * Tracks a transfer made of phases as counts of planned requests. step decrements these counts as
 * the progress reports each finished request, and the remainder is turned into wire bytes for both
 * the fraction done and the time left. plan sets the counts, start resets what is done and starts
 * the clock, and attach routes a progress's stepDone into step. The per-byte cost is 11 bits at
 * the line speed until eight reads' worth of bytes are done; after that it is the slower of that
 * figure and the measured time per byte.
 */
#include "link/transfermeter.h"

#include <algorithm>
#include <cmath>

namespace vkm {

// A baud of zero or below falls back to 9600, so secondsLeft never divides by zero.
TransferMeter::TransferMeter(int baud) : baud_(baud > 0 ? baud : 9600) {}

void TransferMeter::plan(int readBlocks, int writeBlocks, int verifyBlocks, int mathRequests)
{
    // Negative counts become zero. plan replaces the remaining counts but keeps what is already
    // done.
    reads_ = std::max(readBlocks, 0);
    writes_ = std::max(writeBlocks, 0);
    verifies_ = std::max(verifyBlocks, 0);
    maths_ = std::max(mathRequests, 0);
}

void TransferMeter::start()
{
    clock_.start();
    blocksDone_ = 0;
    bytesDone_ = 0;
}

void TransferMeter::step(TransferStep s)
{
    switch (s) {
    case TransferStep::ReadBlock:
        // a read after the writes is the read-back
        if (reads_ > 0) {
            --reads_;
        } else if (verifies_ > 0) {
            --verifies_;
        }
        // Every block adds to blocksDone, whether it counted against reads, verifies or neither,
        // so an unplanned block makes blocksTotal grow.
        ++blocksDone_;
        bytesDone_ += kReadBytes;
        break;
    case TransferStep::WriteBlock:
        if (writes_ > 0)
            --writes_;
        ++blocksDone_;
        bytesDone_ += kWriteBytes;
        break;
    // Math requests add bytes but no blocks: they move permille and the time left but not the
    // block count.
    case TransferStep::Math:
        if (maths_ > 0)
            --maths_;
        bytesDone_ += kMathBytes;
        break;
    }
}

long TransferMeter::bytesLeft() const
{
    return long(reads_ + verifies_) * kReadBytes + long(writes_) * kWriteBytes + long(maths_) * kMathBytes;
}

int TransferMeter::permille() const
{
    // With nothing planned and nothing done the total is 0 and the meter shows complete. With 256
    // reads planned and 128 done, 2432 of 4864 bytes gives 500.
    const long total = bytesDone_ + bytesLeft();
    return total > 0 ? int(1000 * bytesDone_ / total) : 1000;
}

double TransferMeter::secondsLeft() const
{
    // From the line speed until a few requests have shown what a byte
    // really costs on this line and this controller.
    double perByte = 11.0 / baud_;
    // At 9600 baud a byte costs about 1.15 ms, so 256 reads (4864 bytes) are estimated at about
    // 5.6 s. After 152 bytes the measured rate is used, but only when it is slower.
    if (bytesDone_ >= 8 * kReadBytes && clock_.isValid())
        perByte = std::max(perByte, clock_.elapsed() / 1000.0 / double(bytesDone_));
    return perByte * double(bytesLeft());
}

QString TransferMeter::text() const
{
    return QStringLiteral("Блоки: %1 из %2, осталось %3")
        .arg(blocksDone())
        .arg(blocksTotal())
        .arg(secondsText(secondsLeft()));
}

void TransferMeter::attach(TransferProgress& progress, std::function<void()> changed)
{
    // The lambda captures this, so the meter must outlive every call of the progress's stepDone.
    // Any stepDone set earlier is replaced.
    progress.stepDone = [this, changed = std::move(changed)](TransferStep s) {
        step(s);
        if (changed)
            changed();
    };
}

QString secondsText(double seconds)
{
    // Negative seconds show as 0 and fractions round up; 65.2 gives "1 мин 06 с".
    const int s = int(std::ceil(std::max(seconds, 0.0)));
    if (s < 60)
        return QStringLiteral("%1 с").arg(s);
    return QStringLiteral("%1 мин %2 с").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace vkm
