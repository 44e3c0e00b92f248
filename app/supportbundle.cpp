/*
 * Builds the support zip: a small writer around libarchive turns each add into one regular-file
 * entry and throws FileError on any libarchive failure, while writeSupportBundle picks the entries
 * and their order. The zip goes under a hidden temporary name in the target's folder and is
 * renamed onto the target only once closed, so a throw at any earlier step deletes the temporary
 * and leaves the old target as it was.
 */
#include "app/supportbundle.h"

#include "core/files.h"
#include "core/history.h"
#include "core/textfields.h"
#include "core/version.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QtGlobal>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace vkm {
namespace {

// Frees the archive handle when a ZipWriter goes away, also when its constructor throws after
// archive_write_new succeeded.
struct ArchiveDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

class ZipWriter {
public:
    // A null handle, or a failure to set the zip format or to open the file, throws at once; path_
    // is set only afterwards, so fail gets the path passed in.
    explicit ZipWriter(const QString& path) : a_(archive_write_new())
    {
        if (!a_ || archive_write_set_format_zip(a_.get()) != ARCHIVE_OK
            || archive_write_open_filename(a_.get(), QFile::encodeName(path).constData()) != ARCHIVE_OK)
            fail(path);
        path_ = path;
    }

    void add(const QString& name, const QByteArray& data)
    {
        const std::unique_ptr<archive_entry, void (*)(archive_entry*)> e(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname_utf8(e.get(), name.toUtf8().constData());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        archive_entry_set_size(e.get(), data.size());
        archive_entry_set_mtime(e.get(), QDateTime::currentSecsSinceEpoch(), 0);
        // An empty entry writes only its header; otherwise a short data write counts as a failure,
        // as a header error does.
        if (archive_write_header(a_.get(), e.get()) != ARCHIVE_OK
            || (data.size() > 0 && archive_write_data(a_.get(), data.constData(), size_t(data.size())) != data.size()))
            fail(path_);
        // Only fully written entries are named, so names follows the zip's order.
        names << name;
    }
    void addFile(const QString& name, const QString& path)
    {
        QFile f(path);
        // A file that cannot be opened is skipped without error and left out of names.
        if (f.open(QIODevice::ReadOnly))
            add(name, f.readAll());
    }
    void close()
    {
        if (archive_write_close(a_.get()) != ARCHIVE_OK)
            fail(path_);
    }

    QStringList names;

private:
    [[noreturn]] void fail(const QString& path)
    {
        const QString why = a_ ? QString::fromLocal8Bit(archive_error_string(a_.get())) : QString();
        throw FileError(QStringLiteral("%1: %2").arg(path, why.isEmpty() ? QStringLiteral("запись не удалась") : why));
    }
    std::unique_ptr<archive, ArchiveDeleter> a_;
    QString path_;
};

} // namespace

QString versionsText()
{
    // Three lines: the program's version, the Qt it runs with and the one it was built with, then
    // the system's name with its kernel type and version.
    return QStringLiteral("Управление ВКМ %1\nQt %2 (собрано с %3)\n%4, ядро %5 %6\n")
        .arg(QLatin1String(kVersionText), QLatin1String(qVersion()), QLatin1String(QT_VERSION_STR),
             QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion());
}

QStringList writeSupportBundle(const QString& path, const BundleInput& in)
{
    // Written beside the target and renamed over it once complete.
    const QString dir = QFileInfo(path).absolutePath();
    if (!QFileInfo(dir).isDir())
        throw FileError(QStringLiteral("%1: папка не существует").arg(dir));
    // Same folder as the target, so the final rename stays on one file system; open creates the
    // file to reserve the unique name, and close releases it so libarchive can open it by name.
    QTemporaryFile tmp(QDir(dir).filePath(QStringLiteral(".vkm-bundle-XXXXXX")));
    if (!tmp.open())
        throw FileError(QStringLiteral("%1: %2").arg(path, tmp.errorString()));
    tmp.close();

    ZipWriter zip(tmp.fileName());
    zip.add(QStringLiteral("settings.bin"),
            QByteArray(reinterpret_cast<const char*>(in.settings.bytes()), qsizetype(kSettingsSize)));
    zip.add(QStringLiteral("report.html"), in.reportHtml);
    if (!in.linkLogPath.isEmpty()) {
        zip.addFile(QStringLiteral("link.log"), in.linkLogPath);
        // Each of link.log.1 to link.log.9 is checked on its own, so a gap in the numbers does not
        // stop later ones.
        for (int i = 1; i <= 9; ++i) {
            const QString rotated = QStringLiteral("%1.%2").arg(in.linkLogPath).arg(i);
            if (QFileInfo::exists(rotated))
                zip.addFile(QStringLiteral("link.log.%1").arg(i), rotated);
        }
    }
    if (QFileInfo::exists(in.iniPath))
        zip.addFile(QStringLiteral("vkm.ini"), in.iniPath);

    const SettingsHistory history(in.historyFolder);
    // Only history entries of the crane whose serial text the bundled settings carry are taken.
    const QString serial = textString(in.settings, kTextFields[1]);
    int taken = 0;
    for (const HistoryEntry& e : history.entries()) {
        if (e.serial != serial)
            continue;
        // the entry and the records kept beside it ("NAME.txt", ...)
        const QFileInfo entry(e.path);
        // Every file sharing the entry's complete base name, sorted by name: for "a.bin" the
        // pattern "a.*" also brings "a.txt".
        const QStringList beside = QDir(entry.absolutePath())
                                       .entryList({entry.completeBaseName() + QStringLiteral(".*")}, QDir::Files,
                                                  QDir::Name);
        for (const QString& name : beside)
            zip.addFile(QStringLiteral("history/") + name, entry.absoluteDir().filePath(name));
        // The limit counts entries, not files, so 20 entries can bring more than 20 files.
        if (++taken == kBundleHistoryEntries)
            break;
    }
    // Lines joined with newlines plus a final one; an empty log gives a single newline.
    zip.add(QStringLiteral("info.log"), in.infoLog.join(QLatin1Char('\n')).toUtf8() + '\n');
    zip.add(QStringLiteral("versions.txt"), versionsText().toUtf8());
    zip.close();

    // QFile::rename does not replace an existing file, so the old target is removed first.
    QFile::remove(path);
    if (!QFile::rename(tmp.fileName(), path))
        throw FileError(QStringLiteral("%1: не удалось заменить файл").arg(path));
    // Auto-remove is turned off only after a successful rename; on every earlier throw it is still
    // on, so tmp's destructor deletes the temporary.
    tmp.setAutoRemove(false);
    return zip.names;
}

} // namespace vkm
