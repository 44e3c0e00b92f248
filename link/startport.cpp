/*
 * Lists the USB serial adapters under a by-id folder, one name per device, and picks the start-up
 * port from three things: whether the ini existed, its chosen key and the adapter count.
 */
#include "link/startport.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace vkm {

QStringList usbSerialAdapters(const QString& byIdDir)
{
    QStringList names;
    QSet<QString> devices;
    const QDir dir(byIdDir);
    // Name order keeps the returned list sorted; the first name per device wins.
    for (const QString& name : dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString link = dir.filePath(name);
        const QString target = QFileInfo(link).canonicalFilePath();
        if (target.isEmpty() || devices.contains(target))
            continue; // dangling, or a second name of the same device
        devices.insert(target);
        names << link;
    }
    return names;
}

StartPort chooseStartPort(bool iniExisted, std::optional<int> chosen, const QStringList& adapters)
{
    // A missing key counts as chosen; only an explicit 0 falls through to adapter mapping.
    if (iniExisted && chosen.value_or(1) != 0)
        return {StartChoice::Configured, {}};
    if (adapters.size() == 1)
        return {StartChoice::AdapterMapped, adapters.front()};
    return {StartChoice::NotChosen, {}};
}

} // namespace vkm
