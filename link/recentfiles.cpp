/*
 * Holds up to eight recently used file paths, newest first. Each is made absolute and cleaned, so
 * different spellings of the same file match. load and store map the list to the numbered keys of
 * the ini section.
 */
#include "link/recentfiles.h"

#include "link/inifile.h"

#include <QDir>
#include <QFileInfo>

namespace vkm {
namespace {
QString normalised(const QString& path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }
} // namespace

void RecentFiles::add(const QString& path)
{
    const QString p = normalised(path);
    // Removing first moves an existing entry to the front instead of duplicating it.
    paths_.removeAll(p);
    paths_.prepend(p);
    while (paths_.size() > kLimit)
        paths_.removeLast();
}

void RecentFiles::remove(const QString& path)
{
    paths_.removeAll(normalised(path));
}

void RecentFiles::load(const IniFile& ini)
{
    paths_.clear();
    for (int n = 1; n <= kLimit; ++n) {
        const QString p = ini.value(ini::kRecentFiles, ini::recentFileKey(n)).value_or(QString());
        // The first empty key ends the read; entries after a gap are ignored.
        if (p.isEmpty())
            break;
        if (!paths_.contains(normalised(p)))
            paths_.append(normalised(p));
    }
}

void RecentFiles::store(IniFile& ini) const
{
    for (int n = 1; n <= kLimit; ++n)
        ini.setValue(ini::kRecentFiles, ini::recentFileKey(n), paths_.value(n - 1));
}

} // namespace vkm
