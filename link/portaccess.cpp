/*
 * Asks the system who owns a serial device and with which permission bits, then turns that into
 * advice for a user who may not open it. deviceAccess fills a DeviceAccess from stat() and the
 * name database, and accessAdvice picks one of three texts from it: join the group (usefulGroup),
 * the owner alone, or the owner plus a pasteable udev command. On Windows only the path is filled.
 */
#include "link/portaccess.h"

#include <QFile>
#include <QFileInfo>

#ifndef Q_OS_WIN
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#endif

namespace vkm {

DeviceAccess deviceAccess(const QString& path)
{
    DeviceAccess a;
    a.path = path;
#ifndef Q_OS_WIN
    struct stat st{};
    // When stat() fails only the path is set, so kernelName stays empty and accessAdvice offers no
    // udev command.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return a;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // An empty canonical path falls back to the path's own file name.
    a.kernelName = QFileInfo(canonical.isEmpty() ? path : canonical).fileName();
    a.pty = canonical.startsWith(QLatin1String("/dev/pts/"));
    // Keeps the permission, setuid, setgid and sticky bits, dropping the file type bits.
    a.mode = st.st_mode & 07777;
    if (const struct passwd* p = ::getpwuid(st.st_uid))
        a.owner = QString::fromLocal8Bit(p->pw_name);
    else
        a.owner = QString::number(st.st_uid);
    if (const struct group* g = ::getgrgid(st.st_gid))
        a.group = QString::fromLocal8Bit(g->gr_name);
#endif
    return a;
}

QString usefulGroup(const DeviceAccess& a)
{
    constexpr mode_t kGroupReadWrite = 0060;
    // Group read and write must both be set: mode 0640 gives 0640 & 0060 = 0040, not 0060, so no
    // group is named.
    if (a.group.isEmpty() || a.group == QLatin1String("root") || (a.mode & kGroupReadWrite) != kGroupReadWrite)
        return {};
    return a.group;
}

QString udevRuleCommand(const QString& kernelName)
{
    return QStringLiteral("echo 'KERNEL==\"%1\", GROUP=\"dialout\", MODE=\"0660\"' | "
                          "sudo tee /etc/udev/rules.d/50-vkm-serial.rules && sudo udevadm control --reload && "
                          "sudo udevadm trigger && sudo usermod -aG dialout $USER")
        .arg(kernelName);
}

QString accessAdvice(const DeviceAccess& a)
{
    const QString group = usefulGroup(a);
    if (!group.isEmpty())
        return QStringLiteral("Пользователь должен входить в группу «%1», которой принадлежит устройство "
                              "(sudo usermod -aG %1 $USER), после чего нужно выйти из системы и войти снова")
            .arg(group);
    // The owner is empty when stat() failed or on Windows, and root is named then.
    const QString owner = a.owner.isEmpty() ? QStringLiteral("root") : a.owner;
    if (a.pty || a.kernelName.isEmpty())
        return QStringLiteral("устройство доступно только его владельцу (%1)").arg(owner);
    return QStringLiteral("устройство доступно только его владельцу (%1). Передать его группе «dialout» "
                          "(после чего выйти из системы и войти снова): %2")
        .arg(owner, udevRuleCommand(a.kernelName));
}

} // namespace vkm
