#pragma once
// The system going to sleep and waking up again, as the login manager
// (logind) announces it on the system bus: its PrepareForSleep signal is
// true right before the machine sleeps and false after it woke.
//
// While it listens the watch holds a "delay" inhibitor lock for sleep, so
// that the program gets the moment to stop the show before the machine
// sleeps; the lock is let go once Suspending has been handled and taken
// again after the wake-up. Where there is no system bus or no login manager
// nothing is announced (Start answers false) and nothing else happens.
//
// Main thread only (the signals arrive through the event loop).

#include <QObject>
#include <QString>

// Asks the login manager on the system bus to power the machine off (its
// PowerOff method, not interactive: the system's policy decides whether this
// user may). Nothing else is run. False, with the reason in Error when given,
// when there is no system bus or the login manager refused or did not answer.
bool RequestSystemPowerOff(QString* Error = nullptr);

class TPowerSuspendWatch : public QObject {
    Q_OBJECT

public:
    explicit TPowerSuspendWatch(QObject* Parent = nullptr);
    ~TPowerSuspendWatch() override;

    // Connects to the login manager on the system bus; false when there is
    // no system bus or the signal could not be subscribed.
    bool Start();
    bool Listening() const { return FListening; }
    bool HoldsDelayLock() const { return FDelayLockFd >= 0; }

    // The address of the system bus: DBUS_SYSTEM_BUS_ADDRESS, else the
    // standard socket when it exists; empty when there is none.
    static QString SystemBusAddress();

public slots:
    // The login manager's announcement: Start true before sleeping, false
    // after waking up.
    void PrepareForSleep(bool Start);

signals:
    void Suspending();
    void Resumed();

private:
    void TakeDelayLock();
    void ReleaseDelayLock();

    bool FListening = false;
    int FDelayLockFd = -1;
};
