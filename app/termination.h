#pragma once
// SIGTERM, SIGINT and SIGHUP end the application the way "Выход" does: the
// signal handler only writes a byte into a socket pair; the event loop reads
// it and calls the handler given here, on the user-interface thread.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace vkm {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // `onSignal` runs once per signal received, from the event loop (also
    // from the one that turns while a request waits for its reply).
    explicit TerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    // Puts the default handlers back.
    ~TerminationSignals() override;
    // False when the socket pair or a handler could not be set up.
    bool installed() const { return installed_; }

private:
    void readSignal();

    std::function<void(int)> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
};

} // namespace vkm
