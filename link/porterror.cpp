/*
 * Turns a PortError into the reason the user reads, and classifies a failed opening without
 * opening the device. diagnoseOpenFailure checks in a fixed order: a stat() failure means missing
 * (or another system error), then failed read/write access means a permission problem with advice
 * from link/portaccess, then a refusal means busy, and anything left is reported with the caller's
 * systemText. portReason and portNotOpenText format the result.
 */
#include "link/porterror.h"

#include "link/portaccess.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace vkm {

QString portReason(const PortError& e)
{
    switch (e.fault) {
    case PortFault::NotOpened:
        return QStringLiteral("порт закрыт");
    case PortFault::Missing:
        return QStringLiteral("устройство не найдено (адаптер не подключён или путь указан неверно)");
    case PortFault::PermissionDenied: {
        if (!e.advice.isEmpty())
            return QStringLiteral("нет прав на доступ к устройству. ") + e.advice;
        // A PortError built without diagnosis has empty advice and group, so dialout is named.
        const QString group = e.group.isEmpty() ? QStringLiteral("dialout") : e.group;
        return QStringLiteral("нет прав на доступ к устройству. Пользователь должен входить в группу «%1», "
                              "которой принадлежит устройство (sudo usermod -aG %1 $USER), "
                              "после чего нужно выйти из системы и войти снова")
            .arg(group);
    }
    case PortFault::Busy:
        return QStringLiteral("устройство занято другой программой");
    case PortFault::Vanished:
        return QStringLiteral("устройство отключено во время работы");
    case PortFault::Other:
        return e.systemText.isEmpty() ? QStringLiteral("ошибка системы") : e.systemText;
    case PortFault::NotChosen:
        return QStringLiteral("порт не выбран");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

QString portLabel(int comNumber, const QString& device)
{
    // Zero or a negative number gives the device path alone, with no COM label.
    if (comNumber <= 0)
        return device;
    return QStringLiteral("COM%1 (%2)").arg(comNumber).arg(device);
}

QString portNotOpenText(const QString& label, const PortError& e)
{
    // The fixed not-chosen text replaces the whole sentence, and the label is not used.
    if (e.fault == PortFault::NotChosen)
        return kPortNotChosenText;
    return QStringLiteral("Порт %1 не открыт: %2").arg(label, portReason(e));
}

PortError diagnoseOpenFailure(const QString& device, bool refused, const QString& systemText)
{
    PortError e;
#ifndef Q_OS_WIN
    const QByteArray path = QFile::encodeName(device);
    struct stat st{};
    if (::stat(path.constData(), &st) != 0) {
        // errno is copied at once, before the following comparisons and strerror() run.
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR) {
            e.fault = PortFault::Missing;
        } else {
            e.fault = PortFault::Other;
            e.systemText = QString::fromLocal8Bit(std::strerror(err));
        }
        return e;
    }
    // Only EACCES or EPERM counts as a permission problem. Any other access() failure falls
    // through to busy or other.
    if (::access(path.constData(), R_OK | W_OK) != 0 && (errno == EACCES || errno == EPERM)) {
        e.fault = PortFault::PermissionDenied;
        const DeviceAccess access = deviceAccess(device);
        e.group = usefulGroup(access);
        e.advice = accessAdvice(access);
        return e;
    }
#else
    // Without stat() and access(), only `refused` and systemText decide the fault.
    Q_UNUSED(device);
#endif
    // A refusal means busy only once the device is known to exist and to be permitted.
    if (refused) {
        e.fault = PortFault::Busy;
        return e;
    }
    e.fault = PortFault::Other;
    e.systemText = systemText;
    return e;
}

} // namespace vkm
