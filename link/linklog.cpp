/*
 * Appends one line per exchange that Protocol reports, opening the file on the first write that
 * needs it and rotating before a line would push it past kFileBytes. Any open, rename or write
 * error goes through fail(), which closes the file and sets failed_, so writing() stays false
 * until setPath or setEnabled clears the flag.
 */
#include "link/linklog.h"

#include "link/infolog.h"
#include "link/protocol.h"
#include "link/traffic.h"

#include <QDir>
#include <QFileInfo>

namespace vkm {

QString LinkLog::defaultPath()
{
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/vkm/link.log");
}

LinkLog::LinkLog(Protocol& protocol, InfoLog* info, QObject* parent)
    : QObject(parent), info_(info)
{
    connect(&protocol, &Protocol::exchanged, this, &LinkLog::write);
}

void LinkLog::setPath(const QString& path)
{
    if (path == path_)
        return;
    file_.close();
    path_ = path;
    failed_ = false;
}

void LinkLog::setEnabled(bool on)
{
    enabled_ = on;
    failed_ = false;
    if (!on)
        file_.close();
}

bool LinkLog::openFile()
{
    // mkpath builds the whole folder chain, so a first run with no state folder can still open the
    // log.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    file_.setFileName(path_);
    // Unbuffered: every line reaches the file as it is written, so a log
    // of a session that ended badly still holds its last exchange.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        fail(file_.errorString());
        return false;
    }
    // The file is opened for append, so size_ starts from the bytes earlier sessions left and
    // rotation counts them.
    size_ = file_.size();
    return true;
}

bool LinkLog::rotate()
{
    file_.close();
    const auto name = [this](int n) { return n == 0 ? path_ : path_ + QLatin1Char('.') + QString::number(n); };
    // With kFiles 5 this removes link.log.4, then renames .3 to .4 down to link.log to link.log.1,
    // and opens a fresh link.log; a missing file in the chain is skipped.
    QFile::remove(name(kFiles - 1));
    for (int n = kFiles - 2; n >= 0; --n) {
        if (QFile::exists(name(n)) && !QFile::rename(name(n), name(n + 1))) {
            fail(QStringLiteral("%1 cannot be renamed").arg(name(n)));
            return false;
        }
    }
    return openFile();
}

void LinkLog::write(const ExchangeRecord& r)
{
    if (!writing())
        return;
    if (!file_.isOpen() && !openFile())
        return;
    const QByteArray line = linkLogLine(r, portName_ ? portName_() : QString()).toUtf8() + '\n';
    // An empty file takes the line even when that line alone exceeds kFileBytes, so a fresh file
    // after rotation is never rotated again before its first line.
    if (size_ > 0 && size_ + line.size() > kFileBytes && !rotate())
        return;
    if (file_.write(line) != line.size()) {
        fail(file_.errorString());
        return;
    }
    size_ += line.size();
}

void LinkLog::fail(const QString& why)
{
    file_.close();
    failed_ = true;
    const QString what = QStringLiteral("%1: %2").arg(path_, why);
    if (info_)
        info_->add(QStringLiteral("Журнал обмена отключён: ") + what);
    emit turnedOff(what);
}

} // namespace vkm
