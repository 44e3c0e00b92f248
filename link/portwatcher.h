#pragma once
// Reconnection: after the port failed because its device went away, or
// could not be opened because the device is missing, the watcher looks for
// the device once a second and opens the port again as soon as it is there.

#include <QObject>
#include <QTimer>

#include <functional>

namespace vkm {

class SerialLink;

class PortWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 1000;
    // Tries after the device has appeared but would not open (its
    // permissions may be set a moment after it appears).
    static constexpr int kTriesOnceThere = 3;

    // `reopen` opens the port at its configured number and speed (true when
    // it opened); `lineIdle` says whether the protocol may be disturbed.
    PortWatcher(SerialLink& port, std::function<bool()> reopen, std::function<bool()> lineIdle,
                QObject* parent = nullptr);

    // Starts watching when the port's failure is one the device's return
    // mends (missing or vanished); does nothing otherwise.
    void watchIfMissing();
    void stop();
    bool watching() const { return timer_.isActive(); }
    // One look, as the timer makes it (tests).
    void look();

signals:
    void reopened();

private:
    SerialLink& port_;
    std::function<bool()> reopen_;
    std::function<bool()> lineIdle_;
    QTimer timer_;
    int triesLeft_ = kTriesOnceThere;
};

} // namespace vkm
