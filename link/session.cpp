#include "link/session.h"

#include "core/files.h"

namespace vkm {

LinkSession::LinkSession(const QString& iniPath, const QString& linkLogPath)
    : ini(iniPath), port(&ini), protocol(port, log), linkLog(protocol, &log),
      watcher(
          port,
          [this] {
              port.close();
              applyDtrans();
              if (!port.open())
                  return false;
              log.add(QStringLiteral("Порт %1 открыт снова").arg(port.label()));
              return true;
          },
          [this] { return !protocol.busy(); })
{
    QObject::connect(&port, &SerialLink::failed, &watcher, [this] { watcher.watchIfMissing(); });
    QObject::connect(&protocol, &Protocol::exchanged, &protocol,
                     [this](const ExchangeRecord& r) { stats.count(r); });
    QObject::connect(&protocol, &Protocol::requestEnded, &protocol, [this](bool ok) { stats.requestEnded(ok); });
    linkLog.setPath(linkLogPath);
    linkLog.setPortName([this] { return portName(); });
}

QString LinkSession::portName() const
{
    return QStringLiteral("COM%1 %2").arg(port.comNumber()).arg(port.device());
}

void LinkSession::loadLinkLogSetting()
{
    ini.load();
    linkLog.setEnabled(ini.intValue(ini::kLinkLog, ini::kLinkLogEnabled).value_or(1) == 1);
}

void LinkSession::setLinkLogEnabled(bool on)
{
    linkLog.setEnabled(on);
    ini.load(); // keep what others wrote since
    ini.setInt(ini::kLinkLog, ini::kLinkLogEnabled, on ? 1 : 0);
    ini.save();
}

void LinkSession::applyDtrans()
{
    port.setComNumber(dtrans.comNumber);
    port.setBaud(dtrans.baud);
    protocol.LinkAddress = static_cast<uint8_t>(dtrans.linkAddress);
}

void LinkSession::loadDtrans()
{
    ini.load();
    dtrans.load(ini);
    applyDtrans();
#ifndef Q_OS_WIN
    bool complete = true;
    for (int n = 1; n <= ini::kPortCount; ++n)
        if (!ini.value(ini::kPorts, ini::portKey(n)))
            complete = false;
    if (!complete) {
        QtSerialLink::storePorts(ini);
        ini.save();
    }
#endif
}

void LinkSession::saveDtrans()
{
    dtrans.store(ini);
    QtSerialLink::storePorts(ini);
    ini.save();
}

bool LinkSession::openPort(QString* why)
{
    port.close();
    applyDtrans();
    if (port.open()) {
        watcher.stop();
        return true;
    }
    if (why)
        *why = port.errorString();
    log.add(port.errorString());
    watcher.watchIfMissing();
    return false;
}

void LinkSession::closePort()
{
    watcher.stop();
    port.close();
}

QString LinkSession::portStatusText() const
{
    if (!port.isOpen())
        return QStringLiteral("СОМ%1 (%2): закрыт").arg(port.comNumber()).arg(port.device());
    return QStringLiteral("СОМ%1,%2,8,N,2").arg(port.comNumber()).arg(port.baud());
}

} // namespace vkm
