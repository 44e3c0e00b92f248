/*
 * Turns SIGTERM, SIGINT and SIGHUP into calls from the event loop: a process-wide handler writes
 * the signal number as one byte into a socket pair shared by all instances, and a notifier on the
 * other end reads the bytes and calls the stored function.
 */
#include "app/termination.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vkm {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int pipeFds[2] = {-1, -1}; // [0] written by the handler, [1] read by the loop

void onSignal(int sig)
{
    // errno is restored because write may change it under the interrupted code.
    const int saved = errno;
    const char c = static_cast<char>(sig);
    // Async-signal-safe; a full pipe drops the byte, and one is enough.
    [[maybe_unused]] const auto n = ::write(pipeFds[0], &c, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> handler, QObject* parent)
    : QObject(parent), onSignal_(std::move(handler))
{
    // The pair is made only once per process; a failure returns with no notifier and installed()
    // false.
    if (pipeFds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, pipeFds) != 0)
        return;
    // Non-blocking, so the handler never waits and the read loop stops once drained.
    for (int fd : pipeFds) {
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    notifier_ = new QSocketNotifier(pipeFds[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);

    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // System calls cut short by one of these signals resume.
    sa.sa_flags = SA_RESTART;
    installed_ = true;
    for (int sig : kSignals)
        if (::sigaction(sig, &sa, nullptr) != 0)
            installed_ = false;
}

TerminationSignals::~TerminationSignals()
{
    for (int sig : kSignals)
        std::signal(sig, SIG_DFL);
}

void TerminationSignals::readSignal()
{
    char c = 0;
    while (::read(pipeFds[1], &c, 1) == 1)
        if (onSignal_)
            onSignal_(static_cast<unsigned char>(c));
}

} // namespace vkm
