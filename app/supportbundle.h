#pragma once
// The support bundle: one zip file with what support needs after a field
// problem. Its contents, and nothing else:
//
//   settings.bin          the settings in memory (15072 bytes)
//   report.html           the service report of them
//   link.log, link.log.1 ... the link log with its rotated files
//   vkm.ini               the program's settings
//   history/...           the newest 20 history entries of this crane, with
//                         the records kept beside them
//   info.log              the information log
//   versions.txt          the configurator's, Qt's and the system's versions

#include "core/settings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vkm {

struct BundleInput {
    SettingsRecord settings{};
    QByteArray reportHtml;
    QString linkLogPath;   // link.log; its rotated files are found beside it
    QString iniPath;
    QString historyFolder; // empty: the default
    QStringList infoLog;
};

inline constexpr int kBundleHistoryEntries = 20;

// Writes the zip to `path` (atomically: a failure leaves any previous file).
// Returns the names inside it, in order. Throws FileError.
QStringList writeSupportBundle(const QString& path, const BundleInput& in);

// "Управление ВКМ 4.2", Qt's version, the system: one line each.
QString versionsText();

} // namespace vkm
