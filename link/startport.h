#pragma once
// The port at start-up. A port the user chose (or a vkm.ini written before
// the choice was recorded) is opened. Otherwise, on a first start or while
// none is chosen, nothing the user did not choose is opened: exactly one USB
// serial adapter present is mapped to COM1 by its /dev/serial/by-id name and
// opened; with none or several the port stays closed and the status bar says
// "Порт не выбран — Файл → Общие настройки".

#include "link/serialdevices.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vkm {

namespace ini {
// Whether a port was chosen: 1 (the settings dialog, or the one adapter of a
// first start) or 0 (none yet). Missing in a vkm.ini of an older version,
// whose port was always opened: taken as chosen.
inline const QString kPortChoice = QStringLiteral("PortChoice");
inline const QString kPortChosen = QStringLiteral("Chosen");
} // namespace ini

// The USB serial adapters present: the names under `byIdDir` (udev makes
// them for USB devices only), one per device, sorted.
QStringList usbSerialAdapters(const QString& byIdDir = kSerialByIdDir);

enum class StartChoice {
    Configured,    // open the port vkm.ini names
    AdapterMapped, // map COM1 to `device` (the one adapter) and open it
    NotChosen,     // open nothing
};

struct StartPort {
    StartChoice choice = StartChoice::Configured;
    QString device; // AdapterMapped: the adapter's by-id name
};

// `iniExisted`: vkm.ini was there when the program started; `chosen` its
// key PortChoice/Chosen; `adapters` as usbSerialAdapters gives them.
StartPort chooseStartPort(bool iniExisted, std::optional<int> chosen, const QStringList& adapters);

} // namespace vkm
