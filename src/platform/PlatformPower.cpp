/*
 * Talks to the login manager over D-Bus for two separate jobs. Powering off opens a connection,
 * makes one blocking call and closes it again. The suspend watch keeps a named connection,
 * subscribes to PrepareForSleep and holds a delay lock as a file descriptor: the signal with true
 * emits Suspending and then closes the descriptor, the signal with false takes a new lock and then
 * emits Resumed. Start has to succeed before a lock is taken.
 */
#include "platform/PlatformPower.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QFileInfo>

#include <unistd.h>

namespace {

const QString kLoginService = QStringLiteral("org.freedesktop.login1");
const QString kLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
// Start opens the connection under this name; the lock call and the destructor find it again by
// the name.
const QString kPowerConnectionName = QStringLiteral("mirevo-power-watch");
// A blocking call to the login manager never holds the program longer.
constexpr int kLoginCallTimeoutMS = 1000;

QDBusConnection powerWatchBus() { return QDBusConnection(kPowerConnectionName); }

}  // namespace

bool RequestSystemPowerOff(QString* Error) {
    const auto fail = [Error](const QString& Reason) {
        if (Error) *Error = Reason;
        return false;
    };
    const QString address = TPowerSuspendWatch::SystemBusAddress();
    if (address.isEmpty()) return fail(QStringLiteral("no system bus"));
    // A connection of its own for the one call, made from the address as it
    // is now.
    const QString name = QStringLiteral("mirevo-power-off");
    // The inner block ends the life of the connection object before disconnectFromBus, since Qt
    // keeps a connection open while an object still refers to it.
    bool done = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        if (!bus.isConnected()) {
            QDBusConnection::disconnectFromBus(name);
            return fail(QStringLiteral("no system bus"));
        }
        QDBusMessage call = QDBusMessage::createMethodCall(kLoginService, kLoginPath, kLoginManager, "PowerOff");
        call << false;
        const QDBusMessage reply = bus.call(call, QDBus::Block, kLoginCallTimeoutMS);
        // An error message, which also stands for a timeout, counts as failure.
        done = reply.type() == QDBusMessage::ReplyMessage;
        if (!done && Error) *Error = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    }
    QDBusConnection::disconnectFromBus(name);
    return done;
}

TPowerSuspendWatch::TPowerSuspendWatch(QObject* Parent) : QObject(Parent) {}

TPowerSuspendWatch::~TPowerSuspendWatch() {
    ReleaseDelayLock();
    if (FListening)
        powerWatchBus().disconnect(kLoginService, kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), this,
                                   SLOT(PrepareForSleep(bool)));
}

QString TPowerSuspendWatch::SystemBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    if (!address.isEmpty()) return address;
    const QString socket = QStringLiteral("/run/dbus/system_bus_socket");
    // An empty result means no bus, and both callers give up on it before connecting.
    return QFileInfo::exists(socket) ? QStringLiteral("unix:path=") + socket : QString();
}

bool TPowerSuspendWatch::Start() {
    if (FListening) return true;
    const QString address = SystemBusAddress();
    if (address.isEmpty()) return false;
    // A connection of its own: no automatic start of anything, no warnings
    // when the bus is missing.
    QDBusConnection bus = QDBusConnection::connectToBus(address, kPowerConnectionName);
    if (!bus.isConnected()) return false;
    FListening = bus.connect(kLoginService, kLoginPath, kLoginManager, QStringLiteral("PrepareForSleep"), this,
                             SLOT(PrepareForSleep(bool)));
    // Taken after the subscription succeeded, since a delay is of use just when the announcement
    // arrives.
    if (FListening) TakeDelayLock();
    return FListening;
}

void TPowerSuspendWatch::PrepareForSleep(bool Start) {
    if (Start) {
        // Directly connected slots have finished when emit returns, so their work is done before
        // the lock goes. A queued slot would run after the release.
        emit Suspending();
        // Handled: the machine may sleep now.
        ReleaseDelayLock();
    } else {
        // The slot is public and may be called without a subscription; then no lock is taken.
        if (FListening) TakeDelayLock();
        emit Resumed();
    }
}

void TPowerSuspendWatch::TakeDelayLock() {
    // One lock at a time: a second one would overwrite the descriptor of the first, which could
    // then not be closed.
    if (FDelayLockFd >= 0) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kLoginService, kLoginPath, kLoginManager, "Inhibit");
    call << QStringLiteral("sleep") << QCoreApplication::applicationName()
         << QStringLiteral("Stopping the show before the system sleeps") << QStringLiteral("delay");
    const QDBusReply<QDBusUnixFileDescriptor> reply = powerWatchBus().call(call, QDBus::Block, kLoginCallTimeoutMS);
    // Without the lock the signal still arrives, only without the delay.
    if (!reply.isValid() || !reply.value().isValid()) return;
    // The reply closes its own descriptor when it is destroyed. The duplicate keeps the lock in
    // force until ReleaseDelayLock closes it.
    FDelayLockFd = ::dup(reply.value().fileDescriptor());
}

void TPowerSuspendWatch::ReleaseDelayLock() {
    if (FDelayLockFd < 0) return;
    ::close(FDelayLockFd);
    // Marks the lock as gone, so that a second release does not close a descriptor number reused
    // elsewhere.
    FDelayLockFd = -1;
}

#include "moc_PlatformPower.cpp"
