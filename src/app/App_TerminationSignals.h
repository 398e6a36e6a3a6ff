#pragma once
// SIGTERM and SIGINT end the event loop, so the ordered stop still runs.

#include <QObject>

class QSocketNotifier;

class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; the first signal quits the application.
    explicit TTerminationSignals(QObject* Parent = nullptr);
    ~TTerminationSignals() override;

private:
    QSocketNotifier* FNotifier = nullptr;
};
