/*
 * Builds the service report for one settings file: it parses the arguments, reads the settings,
 * and fills a ReportInput with the current time, the tool version, the file name, the remark and
 * the checkSettings findings. The previous-image and calibration history is added unless
 * --no-history is given, and the result goes to writeReport. Any write failure is turned into a
 * status-2 error that names OUT.
 */
#include "reportcommand.h"

#include "filecommands.h"
#include "toolerror.h"

#include "core/check.h"
#include "core/files.h"
#include "core/version.h"
#include "ui/report.h"

#include <QFileInfo>

#include <memory>

namespace vkmtool {

using namespace vkm;

int cmdReport(const QStringList& args)
{
    static const QString usage = QStringLiteral("usage: vkmtool report SETTINGS OUT [--remark TEXT] [--no-history]");
    QStringList files;
    QString remark;
    bool history = true;
    for (qsizetype i = 0; i < args.size(); ++i) {
        // A trailing --remark with no text after it falls through to the "--" branch and throws
        // the usage line.
        if (args[i] == QLatin1String("--remark") && i + 1 < args.size())
            remark = args[++i];
        else if (args[i] == QLatin1String("--no-history"))
            history = false;
        else if (args[i].startsWith(QLatin1String("--")))
            throw inputError(usage);
        else
            files << args[i];
    }
    // Exactly SETTINGS and OUT are required: "report a.bin" or three names both fail with the
    // usage line.
    if (files.size() != 2)
        throw inputError(usage);

    auto in = std::make_unique<ReportInput>();
    in->settings = readSettingsFile(files[0]);
    in->made = QDateTime::currentDateTime();
    in->version = QLatin1String(kVersionText);
    in->origin = QStringLiteral("Файл: %1").arg(QFileInfo(files[0]).fileName());
    in->remark = remark;
    in->findings = checkSettings(in->settings);
    // Both lookups fill the same ReportInput in place.
    if (history) {
        findPreviousImage(*in);
        findCalibrations(*in);
    }
    try {
        writeReport(*in, files[1]);
    } catch (const FileError& e) {
        throw inputError(QStringLiteral("%1: cannot write: %2").arg(files[1], e.message()));
    }
    return kExitOk;
}

} // namespace vkmtool
