/*
 * Finds the controller's speed by reopening the port at each speed and probing with one ReadWord
 * exchange. Follows a commanded speed change by probing with MathOn at the new speed, then at the
 * old one. Both hold the protocol's line throughout and arm a SpeedBack guard that restores the
 * old speed if an exception leaves early; every normal return disarms it first. The last working
 * speed lives in ini section "SpeedSearch" and orders the next search.
 */
#include "link/speedsearch.h"

#include "link/commands.h"
#include "link/infolog.h"
#include "link/inifile.h"
#include "link/porterror.h"
#include "link/protocol.h"
#include "link/serial.h"

namespace vkm {

const QList<int>& portSpeeds()
{
    static const QList<int> speeds = {4800, 9600, 14400, 19200, 38400, 57600, 115200};
    return speeds;
}

// Example: searchOrder(19200, 9600) gives 19200, 9600, 4800, 14400, 38400, 57600, 115200;
// searchOrder(0, 9600) skips 0 as no port speed; equal values appear once.
QList<int> searchOrder(int lastWorking, int current)
{
    QList<int> order;
    for (int b : {lastWorking, current})
        if (isPortSpeed(b) && !order.contains(b))
            order << b;
    for (int b : portSpeeds())
        if (!order.contains(b))
            order << b;
    return order;
}

bool probeController(Protocol& p)
{
    // ReadWord, address 0, selector 254: the parameters as ReadWord lays them.
    p.FrameBuffer[1] = 0;
    p.FrameBuffer[2] = 0;
    p.FrameBuffer[3] = 0;
    p.FrameBuffer[4] = SpaceMathOn;
    // True only when the exchange reports ExchangeOk and the reply's first byte echoes the
    // ReadWord command.
    return p.ExchangeFrame(command::ReadWord, 4, 4) == ExchangeOk && p.ReplyBuffer[0] == command::ReadWord;
}

namespace {

// Closes the port and opens it at `baud`; throws PortClosedError when it
// will not open.
void reopenAt(SerialLink& port, int baud)
{
    // Closed before the speed changes so the new speed takes effect on the following open.
    port.close();
    port.setBaud(baud);
    if (!port.open())
        throw PortClosedError(port.notOpenText());
}

// Puts `baud` back when the search or the follow leaves by an exception.
struct SpeedBack {
    SerialLink& port;
    int baud;
    bool armed = true;
    // Runs on any exit while armed, including exceptions from reopenAt or a probe; the result of
    // the final open is not checked.
    ~SpeedBack()
    {
        if (!armed)
            return;
        port.close();
        port.setBaud(baud);
        port.open();
    }
};

} // namespace

SpeedSearchResult findControllerSpeed(SerialLink& port, Protocol& p, const QList<int>& speeds,
                                      const SpeedSearchHooks& hooks)
{
    SpeedSearchResult r;
    const int old = port.baud();
    Protocol::Hold hold(p);
    SpeedBack back{port, old};
    for (int i = 0; i < speeds.size(); ++i) {
        {
            const Protocol::Gap gap(p); // the windows run: their requests are refused
            // Checked before each probe, inside the gap; a cancel leaves with `cancelled` set and
            // `baud` still 0.
            if (hooks.cancelled && hooks.cancelled()) {
                r.cancelled = true;
                break;
            }
            if (hooks.trying)
                hooks.trying(speeds[i], i + 1, int(speeds.size()));
        }
        reopenAt(port, speeds[i]);
        // Counts only probes made after the port opened at that speed.
        ++r.tried;
        if (probeController(p)) {
            r.baud = speeds[i];
            p.log().add(QStringLiteral("Контроллер отвечает на %1 бит/с").arg(r.baud));
            // Disarmed so the port stays at the speed that answered.
            back.armed = false;
            return r;
        }
    }
    back.armed = false;
    // Reopens only when needed. Example: speeds {9600}, old 9600, no answer: the port is still
    // open at 9600 and is left alone.
    if (port.baud() != old || !port.isOpen())
        reopenAt(port, old);
    return r;
}

FollowOutcome followSpeed(SerialLink& port, Protocol& p, int newBaud)
{
    FollowOutcome o;
    o.oldBaud = port.baud();
    o.newBaud = newBaud;
    Protocol::Hold hold(p);
    SpeedBack back{port, o.oldBaud};
    reopenAt(port, newBaud);
    // The code treats a false MathOn result as the controller answering at the new speed.
    if (!p.MathOn()) {
        back.armed = false;
        o.result = FollowOutcome::Followed;
        return o;
    }
    reopenAt(port, o.oldBaud);
    back.armed = false;
    // At the old speed the same rule applies: false gives Reverted, true gives Lost.
    o.result = p.MathOn() ? FollowOutcome::Lost : FollowOutcome::Reverted;
    return o;
}

QString FollowOutcome::text() const
{
    switch (result) {
    case Followed:
        return QStringLiteral("Порт переключён на %1 бит/с, контроллер отвечает.").arg(newBaud);
    case Reverted:
        return QStringLiteral("Контроллер не отвечает на %1 бит/с; порт возвращён на %2 бит/с, "
                              "контроллер отвечает на %2 бит/с.")
            .arg(newBaud)
            .arg(oldBaud);
    case Lost:
        // Lost, and any other value, falls through to the final message below.
        break;
    }
    return QStringLiteral("Контроллер не отвечает ни на %1, ни на %2 бит/с; порт оставлен на %2 бит/с. "
                          "Найдите его кнопкой «Найти контроллер» в «Общие настройки».")
        .arg(newBaud)
        .arg(oldBaud);
}

void rememberWorkingSpeed(IniFile& ini, int baud)
{
    // Loaded first so keys written by others since are kept; the save may throw FileError.
    ini.load();
    ini.setInt(ini::kSpeedSearch, ini::kLastWorking, baud);
    ini.save();
}

// A missing key gives 0, which searchOrder drops because it is no port speed.
int lastWorkingSpeed(const IniFile& ini) { return ini.intValue(ini::kSpeedSearch, ini::kLastWorking).value_or(0); }

} // namespace vkm
