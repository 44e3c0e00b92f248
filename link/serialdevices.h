#pragma once
// The serial devices present on this machine, their stable names and which
// port numbers of vkm.ini map to them: the settings dialog's device list and
// `vkmtool ports` share this.

#include <QList>
#include <QString>

namespace vkm {

class SerialLink;

// Where udev keeps the names that stay with an adapter when the kernel
// numbers it anew (ttyUSB0 today, ttyUSB1 tomorrow).
inline const QString kSerialByIdDir = QStringLiteral("/dev/serial/by-id");

struct SerialDevice {
    QString path;         // /dev/ttyUSB0
    QString description;  // "FT232R USB UART"
    QString manufacturer; // "FTDI"
    QString serialNumber; // "A50285BI"
    QString byId;         // /dev/serial/by-id/usb-FTDI_..., or empty
    QList<int> comNumbers; // the port numbers that map to it
};

// The devices QSerialPortInfo lists, each with its stable name and port
// numbers; then every other device a port number maps to that exists (a
// pseudo-terminal, a symlink), so that nothing mapped is left out.
QList<SerialDevice> serialDevices(const SerialLink& ports, const QString& byIdDir = kSerialByIdDir);

// The name to store for a device: its name under `byIdDir` when one leads
// to the same device, otherwise `path` as given (a symlink stays a symlink).
QString stableDeviceName(const QString& path, const QString& byIdDir = kSerialByIdDir);

// True when both names lead to the same device file.
bool sameDevice(const QString& a, const QString& b);

// The port numbers 1..9 that `ports` maps to `device`.
QList<int> comNumbersOf(const SerialLink& ports, const QString& device);

// "COM1, COM3", or empty.
QString comNumbersText(const QList<int>& numbers);

} // namespace vkm
