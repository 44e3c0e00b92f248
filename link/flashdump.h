#pragma once
// Copying the controller's program memory to files: sectors 1..14 of memory
// space 2, 64 KB each, read in 128-byte blocks with five attempts a block,
// one file "sectorN.bin" a sector. The dump dialog and vkmtool both run this
// loop; it touches no widget.

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace vkm {

class Protocol;

inline constexpr int kFlashSectors = 14;
inline constexpr uint32_t kFlashSectorSize = 0x10000;
inline constexpr int kFlashBlockSize = 128;
inline constexpr int kFlashBlocks = kFlashSectorSize / kFlashBlockSize; // 512
inline constexpr int kFlashAttempts = 5;

// Sectors 1..14 to read; index n-1 is sector n.
using SectorSet = std::array<bool, kFlashSectors>;
SectorSet allSectors();

// "sector1.bin" .. "sector14.bin".
QString sectorFileName(int sector);
// Address of block k of sector n.
constexpr uint32_t flashBlockAddress(int sector, int block)
{
    return uint32_t(sector) * kFlashSectorSize + uint32_t(block) * kFlashBlockSize;
}
// The dialog's Label1 after an attempt: "Add : 0x10080h   Error count : 0".
QString flashAttemptText(uint32_t address, int retries);
// "1-3,7" -> sectors 1, 2, 3 and 7; nullopt (with the reason) for anything
// that is not a list of sectors 1..14.
std::optional<SectorSet> parseSectorList(const QString& text, QString* why = nullptr);

// What the dump reports while it runs. Every member may be empty.
struct FlashDumpProgress {
    std::function<void(const QString&)> status;                // "Read sector 2 from 14..."
    // Before every block and at the end: the blocks held of the dump's
    // total (all its sectors; a resume counts what its files already hold)
    // and the time left at this run's pace in ms (-1 until it is known).
    std::function<void(int done, int total, qint64 msLeft)> position;
    std::function<void(uint32_t address, int retries)> attempt; // after every attempt
    std::function<void()> processEvents;                       // where the windows must stay live
    std::function<bool()> stopRequested;                       // looked at after every block
};

struct FlashDumpOutcome {
    enum Result { Ok, Failed, Stopped } result = Ok;
    int retries = 0;       // extra attempts, all sectors together
    int sector = 0;        // the sector being read when it ended (failed or stopped)
    int block = -1;        // the block that ended it, or the last one read when stopped
    int failedBlocks = 0;  // blocks the manifest marks failed when it ended
    QString detail;        // "block 100 of sector 3 (0x33200) failed after 5 attempts: no reply"
};

// Two blocks in a row that fail all their attempts end the dump: the line
// or the controller is gone. A single one is marked and skipped.
inline constexpr int kFlashFailedInARow = 2;

// A new dump of the chosen sectors, in order, into `dir`/sectorN.bin with
// the manifest `dir`/dump.txt (link/dumpmanifest.h) beside them. `dir` is
// created when missing; it must hold no other dump's files (removeDumpFiles
// clears them), otherwise FileError. Each file is created empty when its
// sector begins and gets every block as it arrives. A block that fails all
// its attempts is marked in the manifest and its place in the file, once a
// later block is written, holds 0xFF bytes; two in a row end the dump. The
// manifest is rewritten after every sector, every failed block, at the end
// (also when the port closes under the dump) and at most five seconds apart in
// between. Throws FileError when a file cannot be created or written, and
// lets PortClosedError through.
FlashDumpOutcome dumpFlash(Protocol& p, const SectorSet& sectors, const QString& dir,
                           const FlashDumpProgress& progress = {});

// Goes on with the dump whose manifest is in `dir`: each sector's file is
// checked against the manifest (a complete sector whose file does not match
// its SHA-256, or a partial one whose first bytes do not, is read again from
// its start); failed blocks are read again and partial sectors read on from
// where they end. Throws FileError when there is no readable manifest.
FlashDumpOutcome resumeFlashDump(Protocol& p, const QString& dir, const FlashDumpProgress& progress = {});

} // namespace vkm
