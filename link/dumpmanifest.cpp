/*
 * Turns a flash dump's sector records into the tab-separated dump.txt text and back, and handles a
 * dump folder's files. parse() is strict: a line is rejected unless its file name, size, hash,
 * failed blocks and stated state all agree, so a resume only trusts what the manifest vouches for.
 * load() and save() wrap parse() and text() with file access and FileError. dumpUnfinished() and
 * proposeDumpFolder() decide whether the last folder is reused to resume a dump or a new one is
 * named.
 */
#include "link/dumpmanifest.h"

#include "core/files.h"
#include "core/history.h"
#include "link/flashdump.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace vkm {

QString sectorStateName(SectorState s)
{
    switch (s) {
    case SectorState::NotRead: return QStringLiteral("not read");
    case SectorState::Partial: return QStringLiteral("partial");
    case SectorState::Complete: return QStringLiteral("complete");
    }
    // Reached only for a value outside the three enumerators.
    return {};
}

SectorState SectorRecord::state() const
{
    // Complete needs exactly 65536 bytes (512 blocks of 128) and no failed block. A full file that
    // lists a failed block is still partial, and so is any shorter file.
    if (bytes == qint64(kFlashSectorSize) && failed.isEmpty())
        return SectorState::Complete;
    if (bytes == 0 && failed.isEmpty())
        return SectorState::NotRead;
    return SectorState::Partial;
}

bool DumpManifest::finished() const
{
    for (const SectorRecord& s : sectors)
        if (s.state() != SectorState::Complete)
            return false;
    // With no sectors the loop proves nothing, so an empty manifest counts as not finished.
    return !sectors.isEmpty();
}

// Linear search over the list; the pointer stays usable only until sectors is changed.
SectorRecord* DumpManifest::find(int sector)
{
    for (SectorRecord& s : sectors)
        if (s.sector == sector)
            return &s;
    return nullptr;
}

QByteArray DumpManifest::text() const
{
    QByteArray out = "# flash dump: memory space 2, sector N at N * 0x10000, block K at + K * 128\n"
                     "# file\tstate\tbytes\tsha256\tfailed blocks\n";
    // One line per record, with its fields joined by tabs. An empty failed list is written as "-",
    // which parse() reads back as no failures. Example: sector 2 with 65536 bytes and blocks 100
    // and 101 failed gives "sector2.bin", "partial", "65536", the hex hash and "100,101".
    for (const SectorRecord& s : sectors) {
        QStringList failed;
        for (int k : s.failed)
            failed << QString::number(k);
        out += QStringList{sectorFileName(s.sector), sectorStateName(s.state()), QString::number(s.bytes),
                           QString::fromLatin1(s.sha256.toHex()),
                           failed.isEmpty() ? QStringLiteral("-") : failed.join(QLatin1Char(','))}
                   .join(QLatin1Char('\t'))
                   .toUtf8();
        out += '\n';
    }
    return out;
}

std::optional<DumpManifest> DumpManifest::parse(const QByteArray& text, QString* why)
{
    DumpManifest m;
    int lineNo = 0;
    // Every rejection returns through here, with the number of the line being read.
    const auto fail = [&](const QString& reason) -> std::optional<DumpManifest> {
        if (why)
            *why = QStringLiteral("line %1: %2").arg(lineNo).arg(reason);
        return std::nullopt;
    };
    // A final line break leaves an empty last piece, which is skipped like blank and comment
    // lines.
    for (const QByteArray& raw : text.split('\n')) {
        ++lineNo;
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() != 5)
            return fail(QStringLiteral("5 fields separated by tabs expected"));
        SectorRecord s;
        // The name must be exactly one of sector1.bin..sector14.bin; any other name leaves sector
        // at 0.
        for (int n = 1; n <= kFlashSectors; ++n)
            if (f[0] == sectorFileName(n))
                s.sector = n;
        // Rejects unknown names, duplicates and sectors out of ascending order, so the parsed list
        // stays ascending.
        if (!s.sector || m.find(s.sector) || (!m.sectors.isEmpty() && m.sectors.last().sector > s.sector))
            return fail(QStringLiteral("'%1' is no sector file in order").arg(f[0]));
        bool ok = false;
        s.bytes = f[2].toLongLong(&ok);
        // The size must be a whole number of 128-byte blocks from 0 to 65536: 12800 (100 blocks)
        // passes, 200 fails.
        if (!ok || s.bytes < 0 || s.bytes > qint64(kFlashSectorSize) || s.bytes % kFlashBlockSize)
            return fail(QStringLiteral("'%1' is no size of whole blocks").arg(f[2]));
        s.sha256 = QByteArray::fromHex(f[3].toLatin1());
        // Both checks are needed: fromHex skips characters that are not hex digits, so the text
        // must be 64 characters and must also decode to 32 bytes.
        if (f[3].size() != 64 || s.sha256.size() != 32)
            return fail(QStringLiteral("'%1' is no SHA-256").arg(f[3]));
        if (f[4] != QLatin1String("-")) {
            for (const QString& b : f[4].split(QLatin1Char(','))) {
                const int k = b.toInt(&ok);
                // Failed blocks must lie in 0..511 and be strictly ascending, which also rejects
                // duplicates.
                if (!ok || k < 0 || k >= kFlashBlocks || (!s.failed.isEmpty() && s.failed.last() >= k))
                    return fail(QStringLiteral("'%1' is no list of blocks 0..511").arg(f[4]));
                s.failed << k;
            }
        }
        // The state column is checked against the state recomputed from bytes and failed blocks: a
        // line saying "complete" that lists failed blocks is rejected.
        if (sectorStateName(s.state()) != f[1])
            return fail(QStringLiteral("state '%1' does not match the sector's bytes and failed blocks").arg(f[1]));
        m.sectors << s;
    }
    if (m.sectors.isEmpty()) {
        lineNo = 0;
        return fail(QStringLiteral("no sector"));
    }
    return m;
}

DumpManifest DumpManifest::load(const QString& dir)
{
    QFile f(QDir(dir).filePath(QString::fromLatin1(kFileName)));
    // Both an unreadable file and a text that is no manifest become FileError, with the file's
    // path in the message.
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("%1: %2").arg(f.fileName(), f.errorString()));
    QString why;
    const auto m = parse(f.readAll(), &why);
    if (!m)
        throw FileError(QStringLiteral("%1: not a flash dump manifest (%2)").arg(f.fileName(), why));
    return *m;
}

void DumpManifest::save(const QString& dir) const
{
    writeFileAtomically(QDir(dir).filePath(QString::fromLatin1(kFileName)), text());
}

SectorRecord sectorRecord(int sector, const QByteArray& bytes, const QList<int>& failed)
{
    SectorRecord s;
    s.sector = sector;
    s.bytes = bytes.size();
    // A SHA-256 hash is always 32 bytes, even over no bytes, so a not-read record also passes the
    // hash check in parse().
    s.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    s.failed = failed;
    return s;
}

QStringList dumpFilesIn(const QString& dir)
{
    QStringList names;
    const QDir d(dir);
    // Only known names are listed, dump.txt first; other files in the folder are ignored.
    if (d.exists(QString::fromLatin1(DumpManifest::kFileName)))
        names << QString::fromLatin1(DumpManifest::kFileName);
    for (int n = 1; n <= kFlashSectors; ++n)
        if (d.exists(sectorFileName(n)))
            names << sectorFileName(n);
    return names;
}

void removeDumpFiles(const QString& dir)
{
    // Stops at the first file that cannot be removed; the files after it stay in place.
    for (const QString& name : dumpFilesIn(dir)) {
        QFile f(QDir(dir).filePath(name));
        if (!f.remove())
            throw FileError(QStringLiteral("%1: %2").arg(f.fileName(), f.errorString()));
    }
}

bool dumpUnfinished(const QString& dir)
{
    QFile f(QDir(dir).filePath(QString::fromLatin1(DumpManifest::kFileName)));
    // A missing or unreadable manifest, or one that does not parse, means there is nothing to
    // resume.
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const auto m = DumpManifest::parse(f.readAll());
    return m && !m->finished();
}

QString proposeDumpFolder(const QString& last, const QString& serial, const QDate& date)
{
    if (!last.isEmpty() && dumpUnfinished(last))
        return last;
    // A new folder goes into the parent of last: a last folder of "/data/dumps/old" gives the base
    // "/data/dumps".
    const QDir base(last.isEmpty() ? QDir::homePath() : QFileInfo(QDir(last).absolutePath()).absolutePath());
    const QString safe = safeFileNamePart(serial);
    // When the safe serial text is empty, its part and its dash are left out, so the name is
    // "flash-" followed by the date alone.
    const QString stem = QStringLiteral("flash-") + (safe.isEmpty() ? QString() : safe + QLatin1Char('-'))
        + date.toString(QStringLiteral("yyyyMMdd"));
    QString name = stem;
    // While the name is taken, "-2", "-3" and so on are tried until a free name is found.
    for (int n = 2; base.exists(name); ++n)
        name = stem + QStringLiteral("-%1").arg(n);
    return base.filePath(name);
}

} // namespace vkm
