#pragma once
// The link as start-up creates it: vkm.ini, the port, the information log,
// the protocol, the terminal's remembered values, the statistics of the line
// and the link log on disk. One object for the life of the process; the main
// window, the settings dialog and the service terminal use it.

#include "link/dtrans.h"
#include "link/infolog.h"
#include "link/inifile.h"
#include "link/linklog.h"
#include "link/portwatcher.h"
#include "link/protocol.h"
#include "link/qserial.h"
#include "link/speedsearch.h"
#include "link/startport.h"

namespace vkm {

class LinkSession {
public:
    // `linkLogPath`: where the link log goes once it is switched on (empty:
    // nowhere; the application passes LinkLog::defaultPath()).
    explicit LinkSession(const QString& iniPath = IniFile::defaultPath(), const QString& linkLogPath = {});

    IniFile ini;
    QtSerialLink port;
    InfoLog log;
    Protocol protocol;
    DtransValues dtrans;
    TrafficStatistics stats; // counts every attempt and request of the protocol
    LinkLog linkLog;
    // Opens the port again once its missing or vanished device is back.
    PortWatcher watcher;

    // Switches the link log as section "LinkLog" of vkm.ini says (on when
    // the key is missing).
    void loadLinkLogSetting();
    // Switches it and writes the choice to vkm.ini. Throws FileError.
    void setLinkLogEnabled(bool on);
    // "COM1 /dev/ttyS0": the port field of the link log.
    QString portName() const;

    // Reads vkm.ini again and section "Dtrans" into `dtrans`, then gives the
    // port its number and speed and the protocol its LinkAddress. Section
    // "Ports" is written back when a key of it is missing; throws FileError
    // when that write fails (the values are loaded all the same).
    void loadDtrans();
    // Writes `dtrans` and section "Ports" to vkm.ini. Throws FileError.
    void saveDtrans();
    // Gives the port and the protocol the values of `dtrans` (number, speed,
    // LinkAddress) without touching the file.
    void applyDtrans();
    // Closes the port and opens it with the values of `dtrans`; false with a
    // description in `why` when it cannot be opened (the port stays closed;
    // when its device is missing, the watcher waits for it).
    bool openPort(QString* why = nullptr);
    void closePort();

    // "СОМ1,9600,8,N,2" for the main window's status bar while the port is
    // open; "СОМ1 (/dev/ttyUSB0): закрыт" while it is not; "Порт не выбран —
    // Файл → Общие настройки" while no port is chosen.
    QString portStatusText() const;

    // Start-up ---------------------------------------------------------------
    // Where the first start looks for USB serial adapters (tests: a scratch
    // folder of by-id links).
    QString byIdDir = kSerialByIdDir;
    // False while no port is chosen: nothing is opened.
    bool portChosen = true;
    enum class StartOutcome { Opened, Failed, NotChosen };
    // After loadDtrans(): opens the port the user chose; on a first start
    // (no vkm.ini when the session was made) or while none is chosen, maps
    // COM1 to the one USB serial adapter present and opens it, or opens
    // nothing. `why`: the port's failure.
    StartOutcome openAtStart(QString* why = nullptr);
    // The user chose the port (the settings dialog): recorded in vkm.ini
    // with the next saveDtrans().
    void markPortChosen();

    // Speeds -----------------------------------------------------------------
    // "Найти контроллер": the port speeds, the last working first; a speed
    // found becomes the port's speed in section "Dtrans" and the last
    // working one. Throws PortClosedError, FileError.
    SpeedSearchResult findController(const SpeedSearchHooks& hooks = {});
    // After the controller was told to use `baud`: the port follows it (the
    // speed saved in "Dtrans" when the controller answers there) or goes
    // back. Throws PortClosedError, FileError.
    FollowOutcome followController(int baud);

private:
    bool iniExisted_ = false;
};

} // namespace vkm
