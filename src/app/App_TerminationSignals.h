#pragma once
// SIGTERM and SIGINT end the running event loops, so the ordered stop still
// runs; a signal that comes before the main loop runs keeps it from starting.
// Once a close handler is set, the first signal goes to it instead (the main
// window's close query and ordered shutdown); a handler that answers false,
// and every further signal, end the event loops as before.

#include <QObject>

#include <functional>

class QSocketNotifier;

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; the first signal quits the application.
    explicit TTerminationSignals(QObject* Parent = nullptr);
    ~TTerminationSignals() override;
    // A termination signal arrived.
    static bool Requested();
    static void SetCloseHandler(std::function<bool()> Handler);

private:
    QSocketNotifier* FNotifier = nullptr;
};

// exit() while the program runs (Qt's X11 connection calls it when the X
// server goes away) would free the statics under running threads and live
// windows, after Qt's own statics: a crash or a corrupt heap instead of an
// end. While a guard lives, such an exit on the thread that made the guard
// (the main thread) ends the process at once with exit code 1, after a log
// line and the console's last lines. Lives from before the program's threads
// start until after its ordered close.
class TExitWhileRunningGuard {
public:
    TExitWhileRunningGuard();
    ~TExitWhileRunningGuard();
    // Makes the calling thread's watch (the guard's first use would): its
    // registration takes the dynamic loader's lock, which a library loading
    // on another thread holds for tens of milliseconds. main calls it before
    // it starts any thread.
    static void PrepareWatch();
    TExitWhileRunningGuard(const TExitWhileRunningGuard&) = delete;
    TExitWhileRunningGuard& operator=(const TExitWhileRunningGuard&) = delete;
};
