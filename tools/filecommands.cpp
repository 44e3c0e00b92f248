/*
 * Implements vkmtool's file-only commands on top of the core packing code. Each command checks its
 * argument count and reads its inputs through readFilePrefix, readSettingsFile or settingsOrImage.
 * It then runs PackImage, UnpackImage, ConvertLegacy, describeSettings or compareSettings, and
 * writes any output file with writeOutput. Several commands pass their data through the shared
 * globals Settings, DeviceImage, ReceivedImage and LegacyRecord. Argument, open, size and write
 * problems all become inputError.
 */
#include "filecommands.h"

#include "toolerror.h"

#include "core/defaults.h"
#include "core/describe.h"
#include "core/files.h"
#include "core/image.h"
#include "core/legacy.h"
#include "core/state.h"

#include <QFile>

#include <cstdio>
#include <cstring>
#include <memory>

namespace vkmtool {

using namespace vkm;

QByteArray readFilePrefix(const QString& path, qint64 minimum, const char* what)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw inputError(QStringLiteral("%1: cannot open: %2").arg(path, f.errorString()));
    // Reads only `minimum` bytes, so a longer file is accepted and its tail ignored; a 15082-byte
    // settings file yields its first 15072 bytes.
    const QByteArray data = f.read(minimum);
    if (data.size() < minimum)
        throw inputError(QStringLiteral("%1: %2 is %3 bytes, at least %4 needed")
                             .arg(path, QLatin1String(what)).arg(data.size()).arg(minimum));
    return data;
}

SettingsRecord readSettingsFile(const QString& path)
{
    const QByteArray data = readFilePrefix(path, qint64(kSettingsSize), "settings file");
    SettingsRecord r;
    // The size check in readFilePrefix guarantees kSettingsSize bytes to copy.
    std::memcpy(r.bytes(), data.constData(), kSettingsSize);
    return r;
}

void writeOutput(const QString& path, const QByteArray& data)
{
    try {
        // A FileError from the atomic write is turned into an input error naming the path.
        writeFileAtomically(path, data);
    } catch (const FileError& e) {
        throw inputError(QStringLiteral("%1: cannot write: %2").arg(path, e.message()));
    }
}

namespace {

QByteArray recordBytes(const SettingsRecord& r)
{
    return QByteArray(reinterpret_cast<const char*>(r.bytes()), kSettingsSize);
}

void needArgs(const QStringList& args, int n, const char* usage)
{
    // The count must match exactly; extra arguments are refused like missing ones.
    if (args.size() != n)
        throw inputError(QStringLiteral("usage: vkmtool %1").arg(QLatin1String(usage)));
}

} // namespace

int cmdDefaults(const QStringList& args)
{
    needArgs(args, 1, "defaults OUT");
    SettingsRecord r{};
    ResetDefaults(r);
    writeOutput(args[0], recordBytes(r));
    return kExitOk;
}

int cmdExport(const QStringList& args)
{
    needArgs(args, 2, "export SETTINGS OUT");
    // The record goes through the global Settings and is packed into DeviceImage.
    Settings = readSettingsFile(args[0]);
    PackImage(Settings, DeviceImage);
    // kExportSize bytes are written, which is the 2049-byte flash.bin form.
    writeOutput(args[1], QByteArray(reinterpret_cast<const char*>(DeviceImage.data()), kExportSize));
    return kExitOk;
}

int cmdUnpack(const QStringList& args)
{
    needArgs(args, 3, "unpack IMAGE BASE OUT");
    const QByteArray image = readFilePrefix(args[0], qint64(kImageSize), "image");
    Settings = readSettingsFile(args[1]);
    // Zero-filled first, then the image's 2048 bytes are copied in, before the image is unpacked
    // over the base record.
    ReceivedImage.fill(0);
    std::memcpy(ReceivedImage.data(), image.constData(), kImageSize);
    UnpackImage(ReceivedImage, Settings);
    writeOutput(args[2], recordBytes(Settings));
    return kExitOk;
}

int cmdConvert(const QStringList& args)
{
    needArgs(args, 3, "convert LEGACY BASE OUT");
    const QByteArray legacy = readFilePrefix(args[0], qint64(kLegacySize), "legacy file");
    Settings = readSettingsFile(args[1]);
    std::memcpy(LegacyRecord.data(), legacy.constData(), kLegacySize);
    // DeviceImage and ReceivedImage are passed as ConvertLegacy's image arguments; only the
    // converted Settings are written.
    ConvertLegacy(LegacyRecord, Settings, DeviceImage, ReceivedImage);
    writeOutput(args[2], recordBytes(Settings));
    return kExitOk;
}

// Takes "--labels" out of the arguments: true when it was there.
static bool takeLabels(QStringList& args)
{
    return args.removeAll(QStringLiteral("--labels")) > 0;
}

int cmdShow(const QStringList& arguments)
{
    QStringList args = arguments;
    const bool labels = takeLabels(args);
    needArgs(args, 1, "show [--labels] SETTINGS");
    const SettingsRecord r = readSettingsFile(args[0]);
    const QByteArray text = describeSettings(r, labels).join(QLatin1Char('\n')).toUtf8() + '\n';
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    // If stdout cannot be flushed, the command fails with kExitInput.
    return std::fflush(stdout) == 0 ? kExitOk : kExitInput;
}

SettingsRecord settingsOrImage(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw inputError(QStringLiteral("%1: cannot open: %2").arg(path, f.errorString()));
    // Reads at most kSettingsSize bytes, so any file of 15072 bytes or more is taken as settings.
    const QByteArray data = f.read(qint64(kSettingsSize));
    SettingsRecord r{};
    if (data.size() == qsizetype(kSettingsSize)) {
        std::memcpy(r.bytes(), data.constData(), kSettingsSize);
        return r;
    }
    // A shorter file must be exactly an image or an export. The last byte of a 2049-byte export is
    // not copied.
    if (data.size() != qsizetype(kImageSize) && data.size() != qsizetype(kExportSize))
        throw inputError(QStringLiteral("%1: %2 bytes, neither a settings file (15072) nor an image (2048)")
                             .arg(path)
                             .arg(data.size()));
    // An image starts from the factory defaults, so fields outside the image get their default
    // values.
    ResetDefaults(r);
    ReceivedImage.fill(0);
    std::memcpy(ReceivedImage.data(), data.constData(), kImageSize);
    UnpackImage(ReceivedImage, r);
    return r;
}

int cmdDiff(const QStringList& arguments)
{
    QStringList args = arguments;
    const bool labels = takeLabels(args);
    needArgs(args, 2, "diff [--labels] A B");
    const auto a = std::make_unique<SettingsRecord>(settingsOrImage(args[0]));
    const auto b = std::make_unique<SettingsRecord>(settingsOrImage(args[1]));
    const QList<FieldDifference> differences = compareSettings(*a, *b);
    QByteArray text;
    for (const FieldDifference& d : differences)
        text += (labels ? QStringLiteral("%1: %2 -> %3\n").arg(d.label, d.shownA, d.shownB)
                        : QStringLiteral("%1: %2 -> %3\n").arg(d.name, d.valueA, d.valueB))
                    .toUtf8();
    std::fwrite(text.constData(), 1, std::size_t(text.size()), stdout);
    if (std::fflush(stdout) != 0)
        return kExitInput;
    // Returns 0 when the records agree and kExitDiffer when at least one line was printed.
    return differences.isEmpty() ? kExitOk : kExitDiffer;
}

} // namespace vkmtool
