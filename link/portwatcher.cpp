#include "link/portwatcher.h"

#include "link/serial.h"

#include <QFileInfo>

namespace vkm {

PortWatcher::PortWatcher(SerialLink& port, std::function<bool()> reopen, std::function<bool()> lineIdle,
                         QObject* parent)
    : QObject(parent), port_(port), reopen_(std::move(reopen)), lineIdle_(std::move(lineIdle))
{
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &PortWatcher::look);
}

void PortWatcher::watchIfMissing()
{
    const PortFault f = port_.portError().fault;
    if (port_.isOpen() || (f != PortFault::Missing && f != PortFault::Vanished))
        return;
    triesLeft_ = kTriesOnceThere;
    if (!timer_.isActive())
        timer_.start();
}

void PortWatcher::stop() { timer_.stop(); }

void PortWatcher::look()
{
    if (port_.isOpen()) {
        stop();
        return;
    }
    // A look costs one stat() of the device path (a symlink is followed).
    if (!QFileInfo::exists(port_.device()))
        return;
    if (lineIdle_ && !lineIdle_())
        return;
    if (reopen_ && reopen_()) {
        stop();
        emit reopened();
        return;
    }
    const PortFault f = port_.portError().fault;
    if (f != PortFault::Missing && f != PortFault::Vanished && --triesLeft_ <= 0)
        stop(); // there, but refused (permissions, another program): the user must act
}

} // namespace vkm
