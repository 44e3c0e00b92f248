#pragma once
// Finding the speed a controller answers at, and following a speed change
// with the port, so that the user is never locked out: the port is switched
// to each speed in turn and one short probe asks whether a controller
// answers there. Free of widgets: the settings dialog, the speed dialog and
// vkmtool (`find`, `set-speed --follow`) are thin over it.

#include <QList>
#include <QString>

#include <functional>

namespace vkm {

class IniFile;
class Protocol;
class SerialLink;

namespace ini {
// The speed a controller last answered at (a search or a followed change):
// the first speed the next search tries.
inline const QString kSpeedSearch = QStringLiteral("SpeedSearch");
inline const QString kLastWorking = QStringLiteral("LastWorking");
} // namespace ini

// The speeds the port can be set to, as the settings dialog offers them.
const QList<int>& portSpeeds();
inline bool isPortSpeed(int baud) { return portSpeeds().contains(baud); }

// The order of a search: `lastWorking`, then `current` (each only when it
// is a port speed), then the other port speeds in the list's order.
QList<int> searchOrder(int lastWorking, int current);

// One exchange at the port's speed, one attempt: MathOn (ReadWord at
// address 0, selector 254), the request the on-line connection probes
// with. True when the reply is complete, its sum right and its first byte
// the command's echo, as only a controller answers. Throws PortClosedError
// on a closed port.
bool probeController(Protocol& p);

struct SpeedSearchHooks {
    // Before each probe: the speed, its place (1-based) and the count.
    std::function<void(int baud, int place, int count)> trying;
    // Asked before each probe; true ends the search.
    std::function<bool()> cancelled;
};

struct SpeedSearchResult {
    int baud = 0;           // the speed the controller answered at; 0: none
    bool cancelled = false; // the user ended the search
    int tried = 0;          // probes made
};

// Tries `speeds` in order, the line held throughout. Found: the port is left
// open at that speed. Otherwise the port is opened again at the speed it
// had. Throws PortClosedError when the port will not open at a speed or
// closes under a probe (after putting the old speed back).
SpeedSearchResult findControllerSpeed(SerialLink& port, Protocol& p, const QList<int>& speeds,
                                      const SpeedSearchHooks& hooks = {});

// After the controller was told to use `newBaud`: the port is switched to
// it and probed (MathOn, its three attempts); when that fails the port goes
// back to the old speed and is probed there.
struct FollowOutcome {
    enum Result {
        Followed, // the controller answers at newBaud; the port stays there
        Reverted, // it answers at the old speed; the port is back there
        Lost,     // it answers at neither; the port is back at the old speed
    } result = Lost;
    int oldBaud = 0;
    int newBaud = 0;
    // The outcome in words, for the speed dialog and vkmtool.
    QString text() const;
};
FollowOutcome followSpeed(SerialLink& port, Protocol& p, int newBaud);

// The speed the controller answered at, in section "SpeedSearch" (ini is
// loaded first and saved; throws FileError), and where a search starts.
void rememberWorkingSpeed(IniFile& ini, int baud);
int lastWorkingSpeed(const IniFile& ini);

} // namespace vkm
