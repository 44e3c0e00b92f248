#pragma once
// The link log on disk: one line per attempt on the line (time, port,
// address, request, reply or failure, attempt, duration), appended as it
// happens, kept to five files of 1 MB (link.log, link.log.1 .. link.log.4,
// the oldest dropped). A log that cannot be written turns itself off and
// says so once in the information log.

#include <QFile>
#include <QObject>
#include <QString>

#include <functional>

namespace vkm {

class InfoLog;
class Protocol;
struct ExchangeRecord;

class LinkLog : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kFileBytes = 1024 * 1024;
    static constexpr int kFiles = 5;

    // $XDG_STATE_HOME/vkm/link.log; ~/.local/state/vkm/link.log when the
    // variable is unset or not an absolute path.
    static QString defaultPath();

    // Listens to `protocol`; writes nothing until it has a path and is on.
    // `info` (may be null) gets the line that says the log turned off.
    LinkLog(Protocol& protocol, InfoLog* info, QObject* parent = nullptr);

    void setPath(const QString& path);
    const QString& path() const { return path_; }
    // Switching on again after a failure tries the file again.
    void setEnabled(bool on);
    bool enabled() const { return enabled_; }
    // On, with a path, and not turned off by a failure.
    bool writing() const { return enabled_ && !path_.isEmpty() && !failed_; }
    // The port field of each line ("COM1 /dev/ttyS0"); empty when unset.
    void setPortName(std::function<QString()> name) { portName_ = std::move(name); }

signals:
    // The log could not be written and is off: "<file>: <reason>".
    void turnedOff(const QString& why);

private:
    void write(const ExchangeRecord& r);
    bool openFile();
    bool rotate();
    void fail(const QString& why);

    InfoLog* info_;
    QString path_;
    QFile file_;
    qint64 size_ = 0;
    bool enabled_ = false;
    bool failed_ = false;
    std::function<QString()> portName_;
};

} // namespace vkm
