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
