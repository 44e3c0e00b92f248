#pragma once
// Why the port is not open, in words the user can act on, and the error an
// operation meets when it needs the line and finds the port closed. The
// texts never repeat what QSerialPort last said: its error string can be
// left over from an earlier call ("File exists"); the reason is asked of
// the system afresh.

#include <QString>

#include <stdexcept>

namespace vkm {

enum class PortFault {
    NotOpened,        // closed, no failure known (before the first opening)
    Missing,          // no such device: the adapter is not plugged in
    PermissionDenied, // the user may not read or write the device
    Busy,             // another program holds the device
    Vanished,         // the device went away while the port was open
    Other,            // any other failure, with the system's text
    NotChosen,        // no port was chosen yet: nothing is opened
};

struct PortError {
    PortFault fault = PortFault::NotOpened;
    QString group;      // PermissionDenied: the group that owns the device
    QString systemText; // Other: the system's own words
    // PermissionDenied: what the user can do (link/portaccess.h), as the
    // diagnosis found it; empty: membership of `group` (dialout) is advised.
    QString advice;
};

// The port field of the status bar, and the reason, while no port is chosen.
inline const QString kPortNotChosenText = QStringLiteral("Порт не выбран — Файл → Общие настройки");

// The reason as the error box shows it after "не открыт: ".
QString portReason(const PortError& e);
// "COM1 (/dev/ttyUSB0)"; the device alone when `comNumber` is 0.
QString portLabel(int comNumber, const QString& device);
// "Порт COM1 (/dev/ttyUSB0) не открыт: <reason>", `label` as portLabel gives it.
QString portNotOpenText(const QString& label, const PortError& e);

// Why `device` could not be opened, asked of the system: a device that does
// not exist is missing; one the user may not read and write is a permission
// problem (with advice that names a group only when it would help); a device that is there and
// permitted but was refused is held by another program (`refused`: the
// opening was refused as busy or locked); anything else is reported with
// `systemText`. Never opens the device itself: that would disturb a program
// that holds it.
PortError diagnoseOpenFailure(const QString& device, bool refused, const QString& systemText);

// Thrown by the protocol when a request finds the port closed, or the port
// closes under it: the operation is abandoned and the text goes to the
// general error box. what() is the text in UTF-8.
class PortClosedError : public std::runtime_error {
public:
    explicit PortClosedError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

} // namespace vkm
