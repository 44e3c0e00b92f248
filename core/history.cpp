/*
 * Keeps a folder of settings snapshots, each a raw record in a .bin file named time-kind-serial,
 * plus a tab-separated index that adds kind, port, crane type and serial for each. keep writes the
 * snapshot first and the index second, then prunes the oldest entries beyond kLimit. entries
 * rebuilds the list from the index and from any matching .bin the index lacks, so a snapshot whose
 * index update failed still shows. Calibrations add a .txt record beside their .bin, which entries
 * attaches and subject reads back. The folder and its index are the only state shared between
 * calls.
 */
#include "history.h"

#include "files.h"
#include "textfields.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>

namespace vkm {
namespace {

// A fixed-width stamp, so names sort by time as text; the regex in fromName expects eight digits,
// a dash and six digits.
constexpr const char* kTimeFormat = "yyyyMMdd-HHmmss";

QString craneType(const SettingsRecord& r) { return textString(r, kTextFields[0]); }
QString craneSerial(const SettingsRecord& r) { return textString(r, kTextFields[1]); }

// One field of an index line: no tab or line break inside.
QString field(QString s)
{
    // Port and texts can come from the device or the user; a tab or line break would split an
    // index line, and readIndex would then drop it for not having five fields.
    for (QChar& c : s)
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(' ');
    return s;
}

std::optional<HistoryKind> kindFrom(const QString& name)
{
    for (HistoryKind k : {HistoryKind::Read, HistoryKind::BeforeWrite, HistoryKind::Replaced, HistoryKind::Written,
                          HistoryKind::Calibration, HistoryKind::Unsaved})
        if (historyKindName(k) == name)
            return k;
    return std::nullopt;
}

// "20261213-031532-before-write-AB_12-2.bin": time and kind from the name.
std::optional<HistoryEntry> fromName(const QString& folder, const QString& name)
{
    // The name gives time and kind; anything after the kind, such as the serial or a -2 suffix, is
    // ignored. A name that does not match is not a history entry.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{8}-\\d{6})-(read|before-write|replaced|written|calibration|unsaved)(-.*)?\\.bin$"));
    const auto m = re.match(name);
    if (!m.hasMatch())
        return std::nullopt;
    HistoryEntry e;
    e.path = QDir(folder).filePath(name);
    e.time = QDateTime::fromString(m.captured(1), QString::fromLatin1(kTimeFormat));
    // The regex admits only the six names kindFrom knows, so the optional always holds a value
    // here.
    e.kind = *kindFrom(m.captured(2));
    return e;
}

struct IndexLine {
    QString name;
    HistoryKind kind;
    QString port, type, serial;
};

QList<IndexLine> readIndex(const QString& folder)
{
    QList<IndexLine> lines;
    QFile f(QDir(folder).filePath(QString::fromLatin1(SettingsHistory::kIndexName)));
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    // Lines without exactly five fields (including the empty one after the final newline), with an
    // unknown kind, or with a slash in the name are skipped rather than failing the read.
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QStringList parts = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        if (parts.size() != 5)
            continue;
        const auto kind = kindFrom(parts[1]);
        if (!kind || parts[0].contains(QLatin1Char('/')))
            continue;
        lines.append({parts[0], *kind, parts[2], parts[3], parts[4]});
    }
    return lines;
}

void writeIndex(const QString& folder, const QList<IndexLine>& lines)
{
    QByteArray out;
    for (const IndexLine& l : lines)
        out += QStringList{l.name, historyKindName(l.kind), field(l.port), field(l.type), field(l.serial)}
                   .join(QLatin1Char('\t'))
                   .toUtf8()
               + '\n';
    // The whole index is rewritten atomically each time, so a failed write leaves the previous
    // index in place.
    writeFileAtomically(QDir(folder).filePath(QString::fromLatin1(SettingsHistory::kIndexName)), out);
}

// A calibration's text record beside its settings file.
QString recordPathOf(const QString& binPath)
{
    QString p = binPath;
    if (p.endsWith(QStringLiteral(".bin")))
        p.chop(4);
    return p + QStringLiteral(".txt");
}

// The points as the dialogs show them: inputs "code → value", outputs
// "value → code".
QString pointText(bool dac, int32_t in, int32_t out)
{
    // Values are stored in hundredths: 1234 shows as "12.34", -5 as "-0.05".
    const auto value = [](int32_t x100) { return QString::number(x100 / 100.0, 'f', 2); };
    // Outputs read value to code, inputs code to value: a DAC point (1234, 500) gives "12.34 → код
    // 500".
    return dac ? QStringLiteral("%1 → код %2").arg(value(in)).arg(out)
               : QStringLiteral("код %1 → %2").arg(in).arg(value(out));
}

QString pointsText(bool dac, const std::array<int32_t, 4>& p)
{
    return QStringLiteral("Минимум %1; Максимум %2").arg(pointText(dac, p[0], p[1]), pointText(dac, p[2], p[3]));
}

QString capturedText(const std::optional<CalibrationRecord::Captured>& c)
{
    if (!c)
        return QStringLiteral("нет");
    return QStringLiteral("%1, σ = %2 по %3 показаниям")
        .arg(QString::number(c->mean, 'f', 2), QString::number(c->sigma, 'f', 2))
        .arg(c->count);
}

} // namespace

QString HistoryEntry::subject() const
{
    if (record.isEmpty())
        return {};
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // calibrationRecordText starts with "Калибровка АЦП, Канал 3", so the subject becomes "АЦП,
    // Канал 3"; a first line without the prefix is returned whole.
    QString first = QString::fromUtf8(f.readLine()).trimmed();
    const QString prefix = QStringLiteral("Калибровка ");
    return first.startsWith(prefix) ? first.mid(prefix.size()) : first;
}

QString calibrationRecordText(const CalibrationRecord& c, const QDateTime& when, const QString& port,
                              const SettingsRecord& r)
{
    QStringList lines;
    lines << QStringLiteral("Калибровка %1, Канал %2").arg(c.dac ? QStringLiteral("ЦАП") : QStringLiteral("АЦП")).arg(c.channel);
    lines << QStringLiteral("Время: %1").arg(when.toString(Qt::ISODate));
    lines << QStringLiteral("Порт: %1").arg(port.isEmpty() ? QStringLiteral("нет") : port);
    lines << QStringLiteral("Кран: %1, заводской номер %2").arg(craneType(r).trimmed(), craneSerial(r).trimmed());
    lines << QStringLiteral("Было: %1").arg(pointsText(c.dac, c.before));
    lines << QStringLiteral("Стало: %1").arg(pointsText(c.dac, c.after));
    // The captured line appears only when at least one end was captured; the missing end prints
    // "нет".
    if (c.capturedMin || c.capturedMax)
        lines << QStringLiteral("Взято: Минимум %1; Максимум %2").arg(capturedText(c.capturedMin), capturedText(c.capturedMax));
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString historyKindName(HistoryKind kind)
{
    switch (kind) {
    case HistoryKind::Read: return QStringLiteral("read");
    case HistoryKind::BeforeWrite: return QStringLiteral("before-write");
    case HistoryKind::Replaced: return QStringLiteral("replaced");
    case HistoryKind::Written: return QStringLiteral("written");
    case HistoryKind::Calibration: return QStringLiteral("calibration");
    case HistoryKind::Unsaved: return QStringLiteral("unsaved");
    }
    // Reached only for a value outside the enumeration; the empty name matches no kind the regex
    // or the index accepts.
    return {};
}

QString safeFileNamePart(const QString& text)
{
    QString out;
    for (QChar c : text.trimmed()) {
        // At most 32 characters after trimming; every other character, spaces and path separators
        // included, becomes an underscore: " AB 12/3 " gives "AB_12_3".
        if (out.size() == 32)
            break;
        out += (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_')) ? c : QLatin1Char('_');
    }
    return out;
}

SettingsHistory::SettingsHistory(QString folder) : folder_(std::move(folder)) {}

QString SettingsHistory::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/vkm/history");
}

// An empty folder given to the constructor means the default location under the user's data
// folder.
QString SettingsHistory::folder() const { return folder_.isEmpty() ? defaultFolder() : folder_; }

QString SettingsHistory::keep(const SettingsRecord& r, HistoryKind kind, const QString& port, const QDateTime& when)
{
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        throw FileError(QStringLiteral("%1: cannot create the folder").arg(dir));

    QString stem = when.toString(QString::fromLatin1(kTimeFormat)) + QLatin1Char('-') + historyKindName(kind);
    const QString serial = safeFileNamePart(craneSerial(r));
    if (!serial.isEmpty())
        stem += QLatin1Char('-') + serial;
    QString name = stem + QStringLiteral(".bin");
    // Two keeps in the same second with the same kind and serial get -2, -3 and so on, so no
    // snapshot overwrites another.
    for (int n = 2; QFileInfo::exists(QDir(dir).filePath(name)); ++n)
        name = stem + QStringLiteral("-%1.bin").arg(n);
    const QString path = QDir(dir).filePath(name);
    // The snapshot is written before the index; if the index write then throws, entries still
    // lists the file from its name, only without a port.
    writeFileAtomically(path, QByteArray(reinterpret_cast<const char*>(r.bytes()), kSettingsSize));

    // The index keeps the listed entries and the new one; the oldest beyond
    // the limit go, files and lines.
    QList<IndexLine> lines;
    // Lines whose files are gone are dropped, so the index does not grow with stale names.
    for (const IndexLine& l : readIndex(dir))
        if (QFileInfo::exists(QDir(dir).filePath(l.name)))
            lines.append(l);
    lines.append({name, kind, port, craneType(r), craneSerial(r)});
    writeIndex(dir, lines);
    // This quick count of .bin files decides whether pruning is needed; it also counts files whose
    // names entries would not accept, hence the second check on the sorted list.
    if (QDir(dir).entryList({QStringLiteral("*.bin")}, QDir::Files).size() <= kLimit)
        return path;
    const QList<HistoryEntry> all = entries();
    if (all.size() > kLimit) {
        QHash<QString, bool> dropped;
        // entries is newest first, so everything from position kLimit on is the oldest; each such
        // entry goes together with its text record and its index line.
        for (qsizetype i = kLimit; i < all.size(); ++i) {
            QFile::remove(all[i].path);
            if (!all[i].record.isEmpty())
                QFile::remove(all[i].record);
            dropped.insert(QFileInfo(all[i].path).fileName(), true);
        }
        lines.erase(std::remove_if(lines.begin(), lines.end(),
                                   [&](const IndexLine& l) { return dropped.contains(l.name); }),
                    lines.end());
        writeIndex(dir, lines);
    }
    return path;
}

bool SettingsHistory::keepReplaced(const SettingsRecord& r, const QString& port)
{
    // Only the newest snapshot is compared: identical bytes mean these settings are already kept,
    // and false tells the caller nothing was written.
    const QList<HistoryEntry> all = entries();
    if (!all.isEmpty()) {
        QFile f(all.first().path);
        if (f.open(QIODevice::ReadOnly)
            && f.read(qint64(kSettingsSize)) == QByteArray(reinterpret_cast<const char*>(r.bytes()), kSettingsSize))
            return false;
    }
    keep(r, HistoryKind::Replaced, port);
    return true;
}

QString SettingsHistory::keepCalibration(const SettingsRecord& r, const CalibrationRecord& c, const QString& port,
                                         const QDateTime& when)
{
    // The settings file is kept first so that the text record can take its name, x.bin giving
    // x.txt.
    const QString path = keep(r, HistoryKind::Calibration, port, when);
    writeFileAtomically(recordPathOf(path), calibrationRecordText(c, when, port, r).toUtf8());
    return path;
}

QList<HistoryEntry> SettingsHistory::entries() const
{
    const QString dir = folder();
    struct Ordered {
        HistoryEntry e;
        qsizetype order; // place in the index; -1 for a file it does not list
    };
    QList<Ordered> list;
    QHash<QString, bool> listed;
    const QList<IndexLine> lines = readIndex(dir);
    // Index lines come first, in index order; a name listed twice keeps its first line, and lines
    // for missing files or unparseable names are ignored.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const IndexLine& l = lines[i];
        auto e = fromName(dir, l.name);
        if (!e || !QFileInfo::exists(e->path) || listed.contains(l.name))
            continue;
        listed.insert(l.name, true);
        // Kind, port, type and serial from the index take the place of what the name alone would
        // give.
        e->kind = l.kind;
        e->port = l.port;
        e->craneType = l.type;
        e->serial = l.serial;
        list.append({*e, i});
    }
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    // .bin files the index does not list still count, so a snapshot whose index update failed is
    // not lost; their type and serial are read from the record and stay empty when it is shorter.
    for (const QString& name : files) {
        if (listed.contains(name))
            continue;
        auto e = fromName(dir, name);
        if (!e)
            continue;
        QFile f(e->path);
        SettingsRecord r{};
        if (f.open(QIODevice::ReadOnly) && f.read(reinterpret_cast<char*>(r.bytes()), qint64(kSettingsSize))
                                               == qint64(kSettingsSize)) {
            e->craneType = craneType(r);
            e->serial = craneSerial(r);
        }
        list.append({*e, -1});
    }
    // Newest first; within one second the later in the index first.
    std::stable_sort(list.begin(), list.end(), [](const Ordered& a, const Ordered& b) {
        if (a.e.time != b.e.time)
            return a.e.time > b.e.time;
        return a.order > b.order;
    });
    QList<HistoryEntry> out;
    out.reserve(list.size());
    for (const Ordered& o : list) {
        out.append(o.e);
        // A record is attached only when the .txt exists beside the .bin.
        const QString record = recordPathOf(o.e.path);
        if (QFileInfo::exists(record))
            out.back().record = record;
    }
    return out;
}

} // namespace vkm
