/*
 * Runs the simulator process for a test and drives it over a Unix-domain control socket whose path
 * lies in the fixture's temporary directory. start launches the program with --control naming that
 * path, takes the first stdout line as the pty path, then connects; every typed helper sends one
 * text line through command and parses the reply text. stop and kill close the socket before
 * ending the process, and stderr output is collected into stderr_ across calls so stderrText
 * returns all of it. sock_ is -1 whenever no channel is open, and command checks that first.
 */
#include "simfixture.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace vkm {

namespace {
// Both are milliseconds: kStartMs bounds process start-up, waiting for the pty line and waiting
// for exit; kReplyMs bounds the wait for one control reply.
constexpr int kStartMs = 5000;
constexpr int kReplyMs = 5000;
}

SimFixture::SimFixture() = default;

// A simulator still running is killed rather than stopped; kill already closes the socket, so the
// close below matters only when the process had ended on its own.
SimFixture::~SimFixture()
{
    if (running())
        kill();
    if (sock_ >= 0)
        ::close(sock_);
}

QString SimFixture::executable()
{
#ifdef VKM_SIM_EXE
    return QStringLiteral(VKM_SIM_EXE);
#else
    return QStringLiteral("vkm-sim");
#endif
}

bool SimFixture::running() const
{
    return proc_.state() != QProcess::NotRunning;
}

bool SimFixture::start(const QStringList& options)
{
    if (running()) {
        error_ = "already running";
        return false;
    }
    const QString control = dir_.filePath("control");
    proc_.setProgram(executable());
    proc_.setArguments(QStringList{"--control", control} + options);
    proc_.start();
    // Past this point the process runs but may not have printed its pty path yet.
    if (!proc_.waitForStarted(kStartMs)) {
        error_ = "cannot start " + executable() + ": " + proc_.errorString();
        return false;
    }
    QByteArray line;
    QDeadlineTimer deadline(kStartMs);
    // Output is collected in 100 ms slices until a newline appears; when a slice brings nothing
    // and the process has exited, the loop ends early instead of running out the whole deadline.
    while (!line.contains('\n') && !deadline.hasExpired()) {
        if (!proc_.waitForReadyRead(100) && !running())
            break;
        line += proc_.readAllStandardOutput();
    }
    if (!line.contains('\n')) {
        stderr_ += proc_.readAllStandardError();
        error_ = "vkm-sim gave no pty path: " + QString::fromUtf8(stderr_);
        return false;
    }
    // Only the text before the first newline is the pty path; anything read after it is dropped.
    pty_ = QString::fromUtf8(line.left(line.indexOf('\n')));
    return connectControl();
}

bool SimFixture::connectControl()
{
    if (sock_ >= 0)
        ::close(sock_);
    sock_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a {};
    a.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(dir_.filePath("control"));
    // The zeroed address plus copying at most size-1 bytes keeps sun_path terminated even for a
    // path longer than the field.
    std::strncpy(a.sun_path, path.constData(), sizeof a.sun_path - 1);
    if (::connect(sock_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        error_ = QString("cannot connect to the control channel: ") + std::strerror(errno);
        ::close(sock_);
        sock_ = -1;
        return false;
    }
    return true;
}

bool SimFixture::stop()
{
    // A simulator that is not running counts as stopped successfully.
    if (!running())
        return true;
    if (sock_ >= 0) {
        ::close(sock_);
        sock_ = -1;
    }
    ::kill(static_cast<pid_t>(proc_.processId()), SIGTERM);
    const bool ok = proc_.waitForFinished(kStartMs);
    stderr_ += proc_.readAllStandardError();
    // True only when the process ended within kStartMs with a normal exit and code 0.
    return ok && proc_.exitStatus() == QProcess::NormalExit && proc_.exitCode() == 0;
}

void SimFixture::kill()
{
    if (sock_ >= 0) {
        ::close(sock_);
        sock_ = -1;
    }
    proc_.kill();
    proc_.waitForFinished(kStartMs);
    // The killed simulator cannot take its --link away; left behind, it
    // points at a pty number that the next pty opened on this machine may
    // get. Gone, as an unplugged adapter's device is gone.
    const QStringList args = proc_.arguments();
    // The link path is found in the arguments passed to start, so a file is removed only when
    // those held "--link" followed by a path.
    const qsizetype at = args.indexOf(QStringLiteral("--link"));
    if (at >= 0 && at + 1 < args.size())
        QFile::remove(args[at + 1]);
}

QString SimFixture::stderrText()
{
    stderr_ += proc_.readAllStandardError();
    return QString::fromUtf8(stderr_);
}

std::optional<QString> SimFixture::command(const QString& line)
{
    if (sock_ < 0) {
        error_ = "no control channel";
        return std::nullopt;
    }
    // The reply is only awaited after the whole line is out; write may take fewer bytes than
    // asked, so it repeats from the offset reached.
    const QByteArray out = line.toUtf8() + '\n';
    qsizetype off = 0;
    while (off < out.size()) {
        const ssize_t w = ::write(sock_, out.constData() + off, static_cast<size_t>(out.size() - off));
        if (w < 0) {
            error_ = QString("control write: ") + std::strerror(errno);
            return std::nullopt;
        }
        off += w;
    }
    QByteArray in;
    QDeadlineTimer deadline(kReplyMs);
    // Reads until the buffer ends with a newline; each poll waits for what remains of the deadline
    // but at least 1 ms, so an expired deadline still ends with one short poll that returns 0 and
    // an error.
    while (!in.endsWith('\n')) {
        pollfd p {sock_, POLLIN, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        if (n <= 0) {
            error_ = "no reply on the control channel to: " + line;
            return std::nullopt;
        }
        char buf[65536];
        const ssize_t r = ::read(sock_, buf, sizeof buf);
        if (r <= 0) {
            error_ = "control channel closed";
            return std::nullopt;
        }
        in.append(buf, r);
    }
    // With the newline removed: "ok" gives an empty string, "ok 3 1" gives "3 1", and any other
    // text becomes error_ with nullopt.
    in.chop(1);
    const QString reply = QString::fromUtf8(in);
    if (reply == "ok")
        return QString();
    if (reply.startsWith("ok "))
        return reply.mid(3);
    error_ = reply;
    return std::nullopt;
}

QByteArray SimFixture::eeprom()
{
    auto r = command("eeprom");
    // A failed command gives an empty array, the same as a reply with no hex bytes.
    return r ? QByteArray::fromHex(r->toLatin1()) : QByteArray();
}

bool SimFixture::setEeprom(const QByteArray& image)
{
    return command("set-eeprom " + QString::fromLatin1(image.toHex())).has_value();
}

QByteArray SimFixture::readMemory(int space, quint32 addr, int count)
{
    auto r = command(QString("read %1 %2 %3").arg(space).arg(addr).arg(count));
    return r ? QByteArray::fromHex(r->toLatin1()) : QByteArray();
}

bool SimFixture::writeMemory(int space, quint32 addr, const QByteArray& bytes)
{
    return command(QString("write %1 %2 %3").arg(space).arg(addr).arg(QString::fromLatin1(bytes.toHex()))).has_value();
}

bool SimFixture::setLive(int code, int param, quint16 word)
{
    // A negative param is sent as "*", matching any parameter.
    return command(QString("live %1 %2 %3").arg(code).arg(param < 0 ? QString("*") : QString::number(param)).arg(word))
        .has_value();
}

bool SimFixture::clearLive(int code, int param)
{
    return command(QString("live %1 %2 auto").arg(code).arg(param < 0 ? QString("*") : QString::number(param)))
        .has_value();
}

bool SimFixture::freezeTime(double seconds)
{
    return command(QString("time %1").arg(seconds)).has_value();
}

bool SimFixture::setTare(quint16 tare)
{
    return command(QString("tare %1").arg(tare)).has_value();
}

QByteArray SimFixture::lastPanelFrame()
{
    auto r = command("panel");
    return r ? QByteArray::fromHex(r->toLatin1()) : QByteArray();
}

SimFixture::MathState SimFixture::mathState()
{
    // The defaults (on, 0, 0) come back when the command fails or the reply does not hold exactly
    // three space-separated fields.
    MathState m;
    if (auto r = command("math")) {
        const QStringList f = r->split(' ');
        if (f.size() == 3) {
            m.on = f[0] == "on";
            m.offCount = f[1].toInt();
            m.onCount = f[2].toInt();
        }
    }
    return m;
}

// "5 12" gives (5, 12); a failed command or any other field count gives (0, 0), and a field that
// is not a number converts to 0.
static QPair<quint16, quint16> twoWords(const std::optional<QString>& r)
{
    if (!r)
        return {0, 0};
    const QStringList f = r->split(' ');
    return f.size() == 2 ? QPair<quint16, quint16>(f[0].toUShort(), f[1].toUShort()) : QPair<quint16, quint16>(0, 0);
}

QPair<quint16, quint16> SimFixture::lastRelayMasks() { return twoWords(command("relays")); }
QPair<quint16, quint16> SimFixture::lastDacCodes() { return twoWords(command("dac")); }

int SimFixture::requestCount()
{
    auto r = command("requests");
    // -1 marks a failed command.
    return r ? r->toInt() : -1;
}

QStringList SimFixture::requestLog()
{
    auto r = command("log");
    // Entries are separated by ';'; an empty reply gives an empty list rather than one empty
    // entry.
    return r && !r->isEmpty() ? r->split(';') : QStringList();
}

bool SimFixture::resetCounters() { return command("reset-counters").has_value(); }
bool SimFixture::fault(const QString& faultText) { return command("fault " + faultText).has_value(); }
bool SimFixture::clearFaults() { return command("faults-clear").has_value(); }
bool SimFixture::silentAfter(int requests) { return command(QString("silent-after %1").arg(requests)).has_value(); }

long SimFixture::controllerSpeed()
{
    auto r = command("speed");
    // Both speeds come from the one "speed" reply, the controller's first and the line's second; a
    // missing field converts to 0.
    return r ? r->split(' ').value(0).toLong() : -1;
}

long SimFixture::lineSpeed()
{
    auto r = command("speed");
    return r ? r->split(' ').value(1).toLong() : -1;
}

} // namespace vkm
