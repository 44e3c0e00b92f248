#pragma once
// "dump.txt", the manifest a flash dump writes beside its sector files: one
// line per sector of the dump, with the sector's state (complete, partial,
// not read), the bytes its file holds, their SHA-256 and the blocks that
// failed after all their attempts. It is rewritten as the dump goes, so a
// stopped, failed or killed dump says what it holds and can be resumed.
//
//     # flash dump: memory space 2, sector N at N * 0x10000, block K at + K * 128
//     # file<TAB>state<TAB>bytes<TAB>sha256<TAB>failed blocks
//     sector1.bin  complete  65536  9f86d0...  -
//     sector2.bin  partial   65536  3a7bd3...  100,101
//     sector3.bin  not read  0      e3b0c4...  -

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace vkm {

enum class SectorState { NotRead, Partial, Complete };

// "not read", "partial", "complete": the state as the manifest writes it.
QString sectorStateName(SectorState s);

struct SectorRecord {
    int sector = 0;        // 1..14
    qint64 bytes = 0;      // what its file holds: whole blocks from address 0 of the sector
    QByteArray sha256;     // of those bytes (32 bytes)
    QList<int> failed;     // blocks (0..511) that failed all their attempts, ascending

    // Complete: every block read; not read: nothing read and nothing failed;
    // partial otherwise.
    SectorState state() const;
};

struct DumpManifest {
    static constexpr const char* kFileName = "dump.txt";

    QList<SectorRecord> sectors; // the dump's sectors, ascending

    bool finished() const; // every sector complete
    SectorRecord* find(int sector);

    QByteArray text() const;
    // nullopt, with the reason in `why`, for a text that is no manifest.
    static std::optional<DumpManifest> parse(const QByteArray& text, QString* why = nullptr);

    // `dir`/dump.txt. load() throws FileError when the file cannot be read
    // or is no manifest; save() writes it atomically and throws FileError.
    static DumpManifest load(const QString& dir);
    void save(const QString& dir) const;
};

// A record for `sector` whose file holds `bytes` (sha256 computed).
SectorRecord sectorRecord(int sector, const QByteArray& bytes, const QList<int>& failed = {});

// The files of a dump that `dir` holds: dump.txt and sector1.bin ..
// sector14.bin, by name (empty when the folder is missing).
QStringList dumpFilesIn(const QString& dir);
// Removes them; throws FileError when one cannot be removed.
void removeDumpFiles(const QString& dir);
// True when `dir` holds a manifest of a dump that is not finished.
bool dumpUnfinished(const QString& dir);

// The folder the dump dialog proposes. `last`, the folder of the last dump
// (empty: none): itself while its dump is unfinished, so that it can be
// resumed; otherwise a new folder beside it (in the home folder when there
// was none), "flash-SERIAL-20261213" after the crane's serial text (made safe
// for a file name; left out when empty) and the date, with "-2", "-3" ...
// when that name is taken.
QString proposeDumpFolder(const QString& last, const QString& serial, const QDate& date);

} // namespace vkm
