/*
 * Ties the ini file, the serial port, the protocol, the link log and the port watcher into one
 * session, and keeps `dtrans`, the file and the port in step. Values go from the ini into `dtrans`
 * (loadDtrans), from `dtrans` onto the port and protocol (applyDtrans), and back to the file
 * through saveDtrans after a start-up choice, a speed search or a followed speed change. Every
 * open goes through openPort, which stops the watcher on success and hands a missing device to it
 * on failure.
 */
#include "link/session.h"

#include "core/files.h"

#include <QFileInfo>

namespace vkm {

// Members are built in declaration order, so the port gets a constructed ini and the protocol a
// constructed log. The watcher gets a reopen callback and a second callback that reports whether
// the protocol is idle.
LinkSession::LinkSession(const QString& iniPath, const QString& linkLogPath)
    : ini(iniPath), port(&ini), protocol(port, log), linkLog(protocol, &log),
      watcher(
          port,
          [this] {
              port.close();
              // Reapplying `dtrans` before the open makes a reopened port use the current number
              // and speed. The callback returns false when the open fails, and true only after
              // logging the reopen.
              applyDtrans();
              if (!port.open())
                  return false;
              log.add(QStringLiteral("Порт %1 открыт снова").arg(port.label()));
              return true;
          },
          [this] { return !protocol.busy(); })
{
    // Sampled here, before anything can save the file, so openAtStart can tell a first start from
    // a later one.
    iniExisted_ = QFileInfo::exists(iniPath);
    QObject::connect(&port, &SerialLink::failed, &watcher, [this] { watcher.watchIfMissing(); });
    // Each protocol exchange and each finished request feeds the line statistics.
    QObject::connect(&protocol, &Protocol::exchanged, &protocol,
                     [this](const ExchangeRecord& r) { stats.count(r); });
    QObject::connect(&protocol, &Protocol::requestEnded, &protocol, [this](bool ok) { stats.requestEnded(ok); });
    linkLog.setPath(linkLogPath);
    // A callback, so the name is taken from the port whenever the link log asks, not fixed at
    // construction.
    linkLog.setPortName([this] { return portName(); });
}

QString LinkSession::portName() const
{
    return QStringLiteral("COM%1 %2").arg(port.comNumber()).arg(port.device());
}

void LinkSession::loadLinkLogSetting()
{
    ini.load();
    // A missing key gives 1 (on); any stored value other than 1 switches the log off.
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
    // Only off Windows: if any key 1..kPortCount of section "Ports" is absent, the whole section
    // is written and saved. `dtrans` is already applied, so a FileError from the save leaves the
    // loaded values in force.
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
    // Closing first makes an already open port reopen with the new number and speed.
    port.close();
    applyDtrans();
    if (port.open()) {
        // Stopped on success so the watcher does not reopen a port that is already working.
        watcher.stop();
        return true;
    }
    if (why)
        *why = port.errorString();
    log.add(port.errorString());
    // The watcher acts only if the device is missing; other failures just return false.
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
    // Order matters: "not chosen" wins over "closed", and the speed is shown only for an open
    // port.
    if (!portChosen)
        return kPortNotChosenText;
    if (!port.isOpen())
        return QStringLiteral("СОМ%1 (%2): закрыт").arg(port.comNumber()).arg(port.device());
    return QStringLiteral("СОМ%1,%2,8,N,2").arg(port.comNumber()).arg(port.baud());
}

} // namespace vkm

namespace vkm {

LinkSession::StartOutcome LinkSession::openAtStart(QString* why)
{
    const StartPort start = chooseStartPort(iniExisted_, ini.intValue(ini::kPortChoice, ini::kPortChosen),
                                            usbSerialAdapters(byIdDir));
    // The choice goes into the ini in memory only; it reaches disk through the saveDtrans below.
    portChosen = start.choice != StartChoice::NotChosen;
    ini.setInt(ini::kPortChoice, ini::kPortChosen, portChosen ? 1 : 0);
    if (start.choice == StartChoice::AdapterMapped) {
        // Example: one adapter found, so the COM1 key of "Ports" names its by-id path and `dtrans`
        // selects COM1.
        ini.setValue(ini::kPorts, ini::portKey(1), start.device);
        dtrans.comNumber = 1;
        log.add(QStringLiteral("COM1: адаптер %1").arg(start.device));
    }
    // A configured start leaves the file as it is; an adapter mapping or a missing choice is
    // written, and a failed write only logs.
    if (start.choice != StartChoice::Configured) {
        try {
            saveDtrans();
        } catch (const FileError& e) {
            log.add(e.message()); // the choice holds for this run
        }
    }
    if (!portChosen) {
        // The port still gets number and speed, so portStatusText and later opens see the
        // configured values.
        applyDtrans();
        port.setNotChosen();
        return StartOutcome::NotChosen;
    }
    return openPort(why) ? StartOutcome::Opened : StartOutcome::Failed;
}

void LinkSession::markPortChosen()
{
    portChosen = true;
    ini.setInt(ini::kPortChoice, ini::kPortChosen, 1);
}

SpeedSearchResult LinkSession::findController(const SpeedSearchHooks& hooks)
{
    // No port was chosen: none is opened to look on.
    if (!portChosen)
        throw PortClosedError(kPortNotChosenText);
    // Stopped so the watcher cannot reopen the port while the search switches speeds.
    watcher.stop();
    SpeedSearchResult r;
    try {
        // The search starts with the last working speed from the ini, then the port's current
        // speed.
        r = findControllerSpeed(port, protocol, searchOrder(lastWorkingSpeed(ini), port.baud()), hooks);
    } catch (const PortClosedError&) {
        watcher.watchIfMissing(); // the device gone: wait for it as ever
        throw;
    }
    // A baud of 0 means no speed answered (or cancelled), so nothing is remembered or saved.
    if (r.baud != 0) {
        rememberWorkingSpeed(ini, r.baud);
        dtrans.baud = r.baud;
        saveDtrans();
    }
    return r;
}

FollowOutcome LinkSession::followController(int baud)
{
    watcher.stop();
    FollowOutcome o;
    try {
        o = followSpeed(port, protocol, baud);
    } catch (const PortClosedError&) {
        watcher.watchIfMissing();
        throw;
    }
    // Lost stores nothing: the port is already back at the old speed.
    if (o.result == FollowOutcome::Lost)
        return o;
    // Example: following from 9600 to 19200 saves 19200 when Followed, 9600 when Reverted.
    const int working = o.result == FollowOutcome::Followed ? o.newBaud : o.oldBaud;
    rememberWorkingSpeed(ini, working);
    dtrans.baud = working;
    saveDtrans();
    return o;
}

} // namespace vkm
