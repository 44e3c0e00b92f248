/*
 * Lists serial devices and matches each to the port numbers that map to it. Devices are compared
 * by canonical path, so a symlink and its target count as one; a path that does not exist falls
 * back to its absolute path. serialDevices takes QSerialPortInfo's list first. It then adds mapped
 * devices that exist but were not listed, each with its by-id name when a link there resolves to
 * the same file.
 */
#include "link/serialdevices.h"

#include "link/inifile.h"
#include "link/serial.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

namespace vkm {

namespace {
QString canonical(const QString& path)
{
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
}

// The trailing slash keeps a sibling such as /dev/serial/by-idx from counting as inside
// /dev/serial/by-id.
bool under(const QString& path, const QString& dir) { return path.startsWith(dir + QLatin1Char('/')); }

// The stable name of a device, or empty when it has none.
QString byIdName(const QString& path, const QString& byIdDir)
{
    const QString stable = stableDeviceName(path, byIdDir);
    // stableDeviceName returns the input when no link matches, so only a result inside byIdDir
    // counts as a stable name.
    return under(stable, byIdDir) ? stable : QString();
}
} // namespace

bool sameDevice(const QString& a, const QString& b)
{
    return !a.isEmpty() && !b.isEmpty() && canonical(a) == canonical(b);
}

QString stableDeviceName(const QString& path, const QString& byIdDir)
{
    // A name already under byIdDir, or a missing file, is returned as given.
    if (under(path, byIdDir) || !QFileInfo::exists(path))
        return path;
    const QString target = canonical(path);
    const QDir dir(byIdDir);
    // QDir::System takes in device files and links to them, which Files alone leaves out. With
    // name order, the first of several matching links wins.
    for (const QString& name : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString link = dir.filePath(name);
        if (canonical(link) == target)
            return link;
    }
    return path;
}

QList<int> comNumbersOf(const SerialLink& ports, const QString& device)
{
    QList<int> numbers;
    for (int n = 1; n <= ini::kPortCount; ++n)
        if (sameDevice(ports.deviceFor(n), device) || ports.deviceFor(n) == device)
            numbers << n;
    return numbers;
}

QString comNumbersText(const QList<int>& numbers)
{
    QStringList names;
    for (int n : numbers)
        names << QStringLiteral("COM%1").arg(n);
    return names.join(QStringLiteral(", "));
}

QList<SerialDevice> serialDevices(const SerialLink& ports, const QString& byIdDir)
{
    QList<SerialDevice> list;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialDevice d;
        d.path = info.systemLocation();
        d.description = info.description();
        d.manufacturer = info.manufacturer();
        d.serialNumber = info.serialNumber();
        d.byId = byIdName(d.path, byIdDir);
        d.comNumbers = comNumbersOf(ports, d.path);
        list << d;
    }
    // What vkm.ini maps that the list above does not hold.
    for (int n = 1; n <= ini::kPortCount; ++n) {
        const QString mapped = ports.deviceFor(n);
        // Mapped paths that do not exist are skipped, so default /dev/ttyS entries without
        // hardware stay off the list.
        if (!QFileInfo::exists(mapped))
            continue;
        const bool listed = std::any_of(list.begin(), list.end(), [&](const SerialDevice& d) {
            return sameDevice(d.path, mapped) || d.path == mapped;
        });
        if (listed)
            continue;
        SerialDevice d;
        // These entries have no description, manufacturer or serial number, because
        // QSerialPortInfo supplied none.
        d.path = mapped;
        d.byId = byIdName(mapped, byIdDir);
        d.comNumbers = comNumbersOf(ports, mapped);
        list << d;
    }
    return list;
}

} // namespace vkm
