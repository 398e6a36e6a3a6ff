#pragma once
// SIGTERM and SIGINT end the running event loops, so the ordered stop still
// runs; a signal that comes before the main loop runs keeps it from starting.

#include <QObject>

class QSocketNotifier;

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; the first signal quits the application.
    explicit TTerminationSignals(QObject* Parent = nullptr);
    ~TTerminationSignals() override;
    // A termination signal arrived.
    static bool Requested();

private:
    QSocketNotifier* FNotifier = nullptr;
};
