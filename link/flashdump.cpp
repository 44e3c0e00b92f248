#include "link/flashdump.h"

#include "core/files.h"
#include "link/dumpmanifest.h"
#include "link/infolog.h"
#include "link/messages.h"
#include "link/protocol.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

namespace vkm {

SectorSet allSectors()
{
    SectorSet s;
    s.fill(true);
    return s;
}

QString sectorFileName(int sector)
{
    return QStringLiteral("sector%1.bin").arg(sector);
}

QString flashAttemptText(uint32_t address, int retries)
{
    return QString::asprintf("Add : 0x%5Xh   Error count : %1d", unsigned(address), retries);
}

std::optional<SectorSet> parseSectorList(const QString& text, QString* why)
{
    const auto fail = [&](const QString& reason) -> std::optional<SectorSet> {
        if (why)
            *why = reason;
        return std::nullopt;
    };
    const auto sectorNumber = [](const QString& s) -> int {
        bool ok = false;
        const int n = s.trimmed().toInt(&ok, 10);
        return ok && n >= 1 && n <= kFlashSectors ? n : 0;
    };
    SectorSet set{};
    if (text.trimmed().isEmpty())
        return fail(QStringLiteral("empty sector list"));
    for (const QString& part : text.split(QLatin1Char(','))) {
        const int dash = part.indexOf(QLatin1Char('-'));
        const int from = sectorNumber(dash < 0 ? part : part.left(dash));
        const int to = dash < 0 ? from : sectorNumber(part.mid(dash + 1));
        if (!from || !to || from > to)
            return fail(QStringLiteral("'%1' is not a sector or range of sectors 1..14").arg(part.trimmed()));
        for (int n = from; n <= to; ++n)
            set[n - 1] = true;
    }
    return set;
}

namespace {

// The manifest between its sector and failure updates: each save is an
// atomic write with its fsync (some 5 ms), and a dump killed in between
// loses at most this much reading, as a resume cuts what the manifest
// does not vouch for.
constexpr qint64 kManifestIntervalMs = 5000;

// One run of a dump, new or resumed: the manifest, the sector being read
// (its bytes in memory, for the SHA-256) and its file.
class DumpRun {
public:
    DumpRun(Protocol& p, const QString& dir, DumpManifest manifest, const FlashDumpProgress& progress)
        : p_(p), dir_(dir), m_(std::move(manifest)), progress_(progress)
    {
    }

    FlashDumpOutcome run();

private:
    void pump()
    {
        if (progress_.processEvents) {
            const Protocol::Gap gap(p_); // what the windows request meanwhile is refused
            progress_.processEvents();
        }
    }
    void report(int done);
    void saveManifest();
    // The bytes of the sector's file that the manifest vouches for into
    // data_; a file that does not match resets the record to not read.
    void takeFile(SectorRecord& s);
    bool readSector(SectorRecord& s); // false: the dump ends
    void writeBlock(SectorRecord& s, int k, const char* bytes);

    Protocol& p_;
    QString dir_;
    DumpManifest m_;
    const FlashDumpProgress& progress_;
    FlashDumpOutcome out_;
    QFile file_;
    QByteArray data_; // the current sector's file, as written
    SectorRecord* current_ = nullptr; // the sector being read; its hash is taken when the manifest is saved
    int done_ = 0, total_ = 0, readNow_ = 0, failedInARow_ = 0;
    QElapsedTimer clock_, sinceSave_;
};

void DumpRun::report(int done)
{
    if (!progress_.position)
        return;
    const qint64 ms = clock_.elapsed();
    const qint64 left = readNow_ >= 4 ? ms * (total_ - done) / readNow_ : (done >= total_ ? 0 : -1);
    progress_.position(done, total_, left);
}

void DumpRun::saveManifest()
{
    if (current_)
        current_->sha256 = sectorRecord(current_->sector, data_).sha256;
    m_.save(dir_);
    sinceSave_.restart();
}

void DumpRun::takeFile(SectorRecord& s)
{
    QFile f(QDir(dir_).filePath(sectorFileName(s.sector)));
    QByteArray held;
    if (f.open(QIODevice::ReadOnly))
        held = f.read(s.bytes);
    if (s.state() == SectorState::NotRead || (held.size() == s.bytes && sectorRecord(s.sector, held).sha256 == s.sha256)) {
        data_ = s.state() == SectorState::NotRead ? QByteArray() : held;
        return;
    }
    p_.log().add(QStringLiteral("%1 does not match %2: read again").arg(sectorFileName(s.sector),
                                                                      QLatin1String(DumpManifest::kFileName)));
    s = sectorRecord(s.sector, {});
    data_.clear();
}

void DumpRun::writeBlock(SectorRecord& s, int k, const char* bytes)
{
    // data_ is what the file holds; the places of failed blocks before this
    // one get 0xFF, written with the block.
    const qint64 at = qint64(k) * kFlashBlockSize;
    const qint64 from = std::min<qint64>(data_.size(), at);
    if (data_.size() < at)
        data_.append(QByteArray(at - data_.size(), char(0xFF)));
    if (data_.size() == at)
        data_.append(bytes, kFlashBlockSize);
    else
        data_.replace(at, kFlashBlockSize, bytes, kFlashBlockSize);
    const qint64 length = at + kFlashBlockSize - from;
    if (!file_.seek(from) || file_.write(data_.constData() + from, length) != length || !file_.flush())
        throw FileError(QStringLiteral("%1: %2").arg(file_.fileName(), file_.errorString()));
    s.bytes = data_.size();
    s.failed.removeOne(k);
}

bool DumpRun::readSector(SectorRecord& s)
{
    const int n = s.sector;
    pump();
    if (progress_.status)
        progress_.status(QStringLiteral("Read sector %1 from 14...").arg(n));
    out_.sector = n;

    takeFile(s); // checked when the run began: its bytes into data_
    current_ = &s;
    file_.setFileName(QDir(dir_).filePath(sectorFileName(n)));
    const bool fresh = s.state() == SectorState::NotRead;
    if (!file_.open(fresh ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadWrite)
        || (!fresh && !file_.resize(s.bytes)))
        throw FileError(QStringLiteral("%1: %2").arg(file_.fileName(), file_.errorString()));

    for (int k = 0; k < kFlashBlocks; ++k) {
        if (qint64(k) * kFlashBlockSize < s.bytes && !s.failed.contains(k))
            continue; // held
        pump();
        report(done_);
        const uint32_t address = flashBlockAddress(n, k);
        bool failed = true;
        std::array<uint8_t, kFlashBlockSize> block{};
        for (int attempt = 0; attempt < kFlashAttempts && failed; ++attempt) {
            if (attempt > 0)
                ++out_.retries;
            failed = p_.ReadBlock(address, kFlashBlockSize, SpaceMemory, block.data());
            if (progress_.attempt)
                progress_.attempt(address, out_.retries);
            pump();
        }
        out_.block = k;
        if (failed) {
            const QString what = QStringLiteral("block %1 of sector %2 (0x%3) failed after %4 attempts: %5")
                                     .arg(k).arg(n).arg(QString::number(address, 16).toUpper()).arg(kFlashAttempts)
                                     .arg(p_.lastFault());
            p_.log().add(what);
            if (!s.failed.contains(k)) {
                s.failed << k;
                std::sort(s.failed.begin(), s.failed.end());
            }
            if (out_.detail.isEmpty())
                out_.detail = what;
            saveManifest();
            if (++failedInARow_ >= kFlashFailedInARow) {
                out_.result = FlashDumpOutcome::Failed;
                out_.detail = what;
                return false;
            }
        } else {
            failedInARow_ = 0;
            writeBlock(s, k, reinterpret_cast<const char*>(block.data()));
            ++done_;
            ++readNow_;
            if (sinceSave_.elapsed() >= kManifestIntervalMs)
                saveManifest();
        }
        if (progress_.stopRequested && progress_.stopRequested()) {
            out_.result = FlashDumpOutcome::Stopped;
            out_.detail = QStringLiteral("stopped after block %1 of sector %2").arg(k).arg(n);
            return false;
        }
    }
    file_.close();
    saveManifest();
    current_ = nullptr;
    return true;
}

FlashDumpOutcome DumpRun::run()
{
    Protocol::Hold hold(p_); // nothing queued runs between the blocks
    clock_.start();
    sinceSave_.start();
    // A file that does not match the manifest is read again from its start.
    for (SectorRecord& s : m_.sectors) {
        takeFile(s);
        total_ += kFlashBlocks;
        for (int k = 0; k < kFlashBlocks; ++k)
            if (qint64(k) * kFlashBlockSize < s.bytes && !s.failed.contains(k))
                ++done_;
    }
    if (progress_.status)
        progress_.status(readingStatus());
    report(done_);
    saveManifest();

    try {
        for (SectorRecord& s : m_.sectors) {
            if (s.state() == SectorState::Complete)
                continue;
            if (!readSector(s))
                break;
        }
    } catch (...) {
        // What the files hold is said before the error goes on: a port that
        // closed, a file that could not be written.
        file_.close();
        try {
            saveManifest();
        } catch (const FileError&) {
        }
        throw;
    }
    file_.close();
    saveManifest();
    for (const SectorRecord& s : m_.sectors)
        out_.failedBlocks += int(s.failed.size());
    if (out_.result == FlashDumpOutcome::Ok) {
        if (out_.failedBlocks) {
            out_.result = FlashDumpOutcome::Failed;
        } else {
            out_.block = -1;
            out_.detail.clear();
        }
    }
    report(done_);
    hold.end();
    return out_;
}

} // namespace

FlashDumpOutcome dumpFlash(Protocol& p, const SectorSet& sectors, const QString& dir,
                           const FlashDumpProgress& progress)
{
    if (!QDir().mkpath(dir))
        throw FileError(QStringLiteral("%1: the folder cannot be created").arg(dir));
    const QStringList others = dumpFilesIn(dir);
    if (!others.isEmpty())
        throw FileError(QStringLiteral("%1 holds another dump's files (%2)").arg(dir, others.join(QStringLiteral(", "))));
    DumpManifest m;
    for (int n = 1; n <= kFlashSectors; ++n)
        if (sectors[n - 1])
            m.sectors << sectorRecord(n, {});
    return DumpRun(p, dir, std::move(m), progress).run();
}

FlashDumpOutcome resumeFlashDump(Protocol& p, const QString& dir, const FlashDumpProgress& progress)
{
    return DumpRun(p, dir, DumpManifest::load(dir), progress).run();
}

} // namespace vkm
