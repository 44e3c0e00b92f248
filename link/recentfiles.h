#pragma once
// The last settings files opened or saved, newest first, for the "Файл"
// menu. Kept in vkm.ini, section "RecentFiles", keys File1 (the newest) to
// File8; an empty or missing key ends the list.

#include <QString>
#include <QStringList>

namespace vkm {

class IniFile;

class RecentFiles {
public:
    static constexpr int kLimit = 8;

    const QStringList& paths() const { return paths_; }

    // `path` becomes the newest (absolute and cleaned; a path already in
    // the list moves up); the oldest beyond eight drop off.
    void add(const QString& path);
    void remove(const QString& path);

    // The list from section "RecentFiles" (as add() would have built it:
    // empty and repeated entries skipped, eight at most).
    void load(const IniFile& ini);
    // Writes the list into section "RecentFiles" of `ini` (not to disk).
    void store(IniFile& ini) const;

private:
    QStringList paths_;
};

namespace ini {
inline const QString kRecentFiles = QStringLiteral("RecentFiles");
// "File1".."File8"
inline QString recentFileKey(int n) { return QStringLiteral("File%1").arg(n); }
} // namespace ini

} // namespace vkm
