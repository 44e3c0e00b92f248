/*
 * Keeps on disk the record of a settings write in progress: one text file per device, with two
 * image files beside it. save writes a magic line followed by key<TAB>value lines, and writes the
 * images only on a durable save. load and all read the text back through parse, which also reads
 * both image files and rejects a record with the wrong magic, a bad block number, no device, no
 * planned line or no intended image of the right size. The file name comes from a hash of the
 * device path, so load also checks the stored device against the one asked for.
 */
#include "interruptedwrite.h"

#include "files.h"
#include "history.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vkm {
namespace {

constexpr const char* kMagic = "vkm-interrupted-write 1";
constexpr const char* kPrefix = "interrupted-write-";

// Joins with commas: {0,5,17} gives "0,5,17", and an empty list gives "", which parseBlocks reads
// back as empty.
QString blockList(const std::vector<int>& blocks)
{
    QStringList out;
    for (int b : blocks)
        out << QString::number(b);
    return out.join(QLatin1Char(','));
}

std::optional<std::vector<int>> parseBlocks(const QString& text)
{
    std::vector<int> out;
    // Empty parts are skipped, so "" and "3,,4" parse; any part that is not an integer in 0..255
    // fails the whole list, and with it the record.
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int b = part.toInt(&ok);
        if (!ok || b < 0 || b >= kImageBlocks)
            return std::nullopt;
        out.push_back(b);
    }
    return out;
}

// A tab or line break inside a value would split or end its line, so each one becomes a space.
QString clean(QString s)
{
    for (QChar& c : s)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return s;
}

ImageBuffer toImage(const QByteArray& bytes)
{
    ImageBuffer image{};
    // Copies at most kImageSize bytes into a zeroed buffer; anything the array does not cover
    // stays zero.
    std::memcpy(image.data(), bytes.constData(), std::min<std::size_t>(std::size_t(bytes.size()), kImageSize));
    return image;
}

QByteArray readImageFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // One byte more than kImageSize is read so that a longer file is caught; a missing, short or
    // long file yields an empty array, which counts as no image.
    const QByteArray bytes = f.read(qint64(kImageSize) + 1);
    return bytes.size() == qsizetype(kImageSize) ? bytes : QByteArray();
}

std::optional<InterruptedWrite> parse(const QByteArray& data, const QString& textPath)
{
    const QList<QByteArray> lines = data.split('\n');
    // Lines after the magic without a tab, and unknown keys, are ignored; a repeated key takes its
    // last value.
    if (lines.isEmpty() || lines.first() != kMagic)
        return std::nullopt;
    InterruptedWrite w;
    bool planned = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        const qsizetype tab = line.indexOf('\t');
        if (tab < 0)
            continue;
        const QByteArray key = line.left(tab);
        const QString value = QString::fromUtf8(line.mid(tab + 1));
        if (key == "port") {
            w.port = value;
        } else if (key == "device") {
            w.device = value;
        } else if (key == "serial") {
            w.serial = value;
        } else if (key == "time") {
            // An unreadable time leaves an invalid QDateTime instead of failing the record.
            w.time = QDateTime::fromString(value, Qt::ISODate);
        } else if (key == "planned" || key == "written") {
            const auto blocks = parseBlocks(value);
            if (!blocks)
                return std::nullopt;
            if (key == "planned") {
                w.planned = *blocks;
                planned = true;
            } else {
                w.written = *blocks;
            }
        }
    }
    w.intended = readImageFile(InterruptedWriteStore::intendedPath(textPath));
    w.backup = readImageFile(InterruptedWriteStore::backupPath(textPath));
    // The backup may be absent and "written" may be missing (leaving it empty); the device, a full
    // intended image and a planned line are required.
    if (w.device.isEmpty() || w.intended.size() != qsizetype(kImageSize) || !planned)
        return std::nullopt;
    return w;
}

} // namespace

std::vector<int> changedBlocks(const ImageBuffer& a, const ImageBuffer& b)
{
    std::vector<int> out;
    for (int block = 0; block < kImageBlocks; ++block)
        if (std::memcmp(a.data() + kImageBlockSize * block, b.data() + kImageBlockSize * block, kImageBlockSize) != 0)
            out.push_back(block);
    return out;
}

std::vector<int> allBlocks()
{
    std::vector<int> out(kImageBlocks);
    for (int b = 0; b < kImageBlocks; ++b)
        out[std::size_t(b)] = b;
    return out;
}

ImageBuffer InterruptedWrite::intendedImage() const { return toImage(intended); }
ImageBuffer InterruptedWrite::backupImage() const { return toImage(backup); }

QString InterruptedWrite::interruptedText() const
{
    return QStringLiteral("Запись прервана: записано %1 из %2 блоков, контроллер содержит смешанные настройки.")
        .arg(written.size())
        .arg(planned.size());
}

InterruptedWriteStore::InterruptedWriteStore(QString folder) : folder_(std::move(folder)) {}

QString InterruptedWriteStore::folder() const
{
    return folder_.isEmpty() ? SettingsHistory::defaultFolder() : folder_;
}

QString InterruptedWriteStore::pathFor(const QString& device) const
{
    // The name carries the first 8 hex digits of the SHA-1 of the device path, so any path,
    // whatever its characters, maps to a name of fixed form.
    const QByteArray hash = QCryptographicHash::hash(device.toUtf8(), QCryptographicHash::Sha1).toHex().left(8);
    return QDir(folder()).filePath(QString::fromLatin1(kPrefix) + QString::fromLatin1(hash) + QStringLiteral(".txt"));
}

void InterruptedWriteStore::save(const InterruptedWrite& w, bool durable) const
{
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        throw FileError(QStringLiteral("%1: cannot create the folder").arg(dir));
    QByteArray out = QByteArray(kMagic) + '\n';
    const auto line = [&out](const char* key, const QByteArray& value) { out += key + QByteArray("\t") + value + '\n'; };
    line("port", clean(w.port).toUtf8());
    line("device", clean(w.device).toUtf8());
    line("serial", clean(w.serial).toUtf8());
    line("time", w.time.toString(Qt::ISODateWithMs).toUtf8());
    line("planned", blockList(w.planned).toUtf8());
    line("written", blockList(w.written).toUtf8());
    const QString path = pathFor(w.device);
    if (durable) {
        // The images first: a record on disk always has its images.
        writeFileAtomically(intendedPath(path), w.intended.left(qsizetype(kImageSize)));
        if (w.hasBackup())
            writeFileAtomically(backupPath(path), w.backup);
        else
            QFile::remove(backupPath(path));
        writeFileAtomically(path, out);
        return;
    }
    // Brought up to date after every block: a rename is enough against a
    // killed process, and the disk is not waited for.
    const QString temp = path + QStringLiteral(".new");
    QFile f(temp);
    // flush only hands Qt's buffer to the system; on failure the temporary file is removed and the
    // error names the record's path.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(out) != out.size() || !f.flush()) {
        const QString why = f.errorString();
        f.close();
        QFile::remove(temp);
        throw FileError(QStringLiteral("%1: %2").arg(path, why));
    }
    f.close();
    // rename replaces an existing record in one step, so a reader sees either the old file or the
    // new one.
    if (std::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(temp);
        throw FileError(QStringLiteral("%1: cannot replace the file").arg(path));
    }
}

std::optional<InterruptedWrite> InterruptedWriteStore::load(const QString& device) const
{
    QFile f(pathFor(device));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // fileName() is the record's path, from which parse derives both image paths.
    auto w = parse(f.readAll(), f.fileName());
    // A record whose stored device differs from the one asked for is refused, even though the file
    // sits at that device's path.
    if (w && w->device != device)
        return std::nullopt;
    return w;
}

QList<InterruptedWrite> InterruptedWriteStore::all() const
{
    QList<InterruptedWrite> out;
    const QDir dir(folder());
    for (const QString& name :
         dir.entryList({QString::fromLatin1(kPrefix) + QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // Records that cannot be opened or parsed are skipped without notice.
        if (auto w = parse(f.readAll(), f.fileName()))
            out.append(*w);
    }
    // Stable, so records with equal times keep the name order entryList gave them.
    std::stable_sort(out.begin(), out.end(),
                     [](const InterruptedWrite& a, const InterruptedWrite& b) { return a.time < b.time; });
    return out;
}

void InterruptedWriteStore::remove(const QString& device) const
{
    const QString path = pathFor(device);
    QFile::remove(path); // the record first: images without it mean nothing
    QFile::remove(intendedPath(path));
    QFile::remove(backupPath(path));
}

QString InterruptedWriteStore::intendedPath(const QString& recordPath)
{
    QString stem = recordPath;
    // pathFor and all's filter always give names that end in ".txt":
    // ".../interrupted-write-1a2b3c4d.txt" becomes ".../interrupted-write-1a2b3c4d-intended.bin".
    stem.chop(4); // ".txt"
    return stem + QStringLiteral("-intended.bin");
}

QString InterruptedWriteStore::backupPath(const QString& recordPath)
{
    QString stem = recordPath;
    stem.chop(4);
    return stem + QStringLiteral("-backup.bin");
}

} // namespace vkm
