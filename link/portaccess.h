#pragma once
// Who may use a serial device, and the advice a user who may not is given:
// a group is named only when membership of it would help (it may read and
// write the device and is not root); otherwise the device is accessible
// only to its owner, and one line of udev rule gives it to `dialout`.

#include <QString>

#include <sys/types.h>

namespace vkm {

struct DeviceAccess {
    QString path;       // as the user named it
    QString kernelName; // the device file's own name, "ttyUSB0" (a symlink followed)
    QString owner;      // user name of the owner ("root")
    QString group;      // group name ("dialout")
    mode_t mode = 0;    // permission bits
    bool pty = false;   // a pseudo-terminal (/dev/pts/N): no udev rule makes it
};

// The device's owner, group and mode, asked of the system (stat() of the
// path, a symlink followed); nullopt-like empty kernelName when it is gone.
DeviceAccess deviceAccess(const QString& path);

// The group whose members may read and write the device, or empty: none,
// or only root.
QString usefulGroup(const DeviceAccess& a);

// What the user can do, after "нет прав на доступ к устройству. ".
QString accessAdvice(const DeviceAccess& a);

// One line a user can paste into a terminal: a udev rule that gives the
// device `kernelName` to the group dialout (mode 0660), the rules reloaded,
// the user added to dialout.
QString udevRuleCommand(const QString& kernelName);

} // namespace vkm
