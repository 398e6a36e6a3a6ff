/*
 * Keeps the screensaver and idle sleep away by D-Bus calls to two independent services, and can do
 * so from a thread of its own. The inhibitor takes a cookie from the session bus service and a
 * file descriptor from the login manager; having either one counts as holding. The keeper owns a
 * worker thread with its own inhibitor: Want stores the latest wish and raises a counter, and Run
 * carries it out and records the count it has reached. The mutex guards the wish and both
 * counters, but is released during the bus calls so that callers do not wait for them.
 */
#include "platform/PlatformScreenSaver.h"

#include "platform/PlatformPower.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

#include <chrono>

#include <unistd.h>

namespace {

const QString kScreenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kScreenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInhibitLoginService = QStringLiteral("org.freedesktop.login1");
const QString kInhibitLoginPath = QStringLiteral("/org/freedesktop/login1");
const QString kInhibitLoginManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kInhibitConnectionName = QStringLiteral("mirevo-screensaver-inhibit");
// A blocking call never holds the program longer.
constexpr int kInhibitCallTimeoutMS = 1000;

QString inhibitorApplicationName() {
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("mirevo") : name;
}

// A connection of the inhibitor's own to the session bus named by the
// environment as it is now (no automatic start of a bus or a service). The
// desktop drops an inhibition when its connection closes: each inhibitor
// keeps its own open while it holds the screensaver.
QString sessionConnectionName(const void* Inhibitor) {
    return QStringLiteral("mirevo-screensaver-session-") + QString::number(quintptr(Inhibitor), 16);
}

QDBusConnection sessionBusConnection(const QString& Name) {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    // An empty address gives a connection that is not connected, which Hold handles like a bus it
    // cannot reach.
    if (address.isEmpty()) return QDBusConnection(QString());
    return QDBusConnection::connectToBus(address, Name);
}

}  // namespace

TScreenSaverInhibitor::~TScreenSaverInhibitor() { Release(); }

bool TScreenSaverInhibitor::Hold(const QString& Reason) {
    if (FHolding) return true;
    // Each half is tried only while it is not held, and 0 stands for no cookie.
    if (FScreenSaverCookie == 0) {
        QDBusConnection bus = sessionBusConnection(sessionConnectionName(this));
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                               kScreenSaverService, QStringLiteral("Inhibit"));
            call << inhibitorApplicationName() << Reason;
            const QDBusReply<uint32_t> reply = bus.call(call, QDBus::Block, kInhibitCallTimeoutMS);
            if (reply.isValid()) FScreenSaverCookie = reply.value();
        }
        // Without a cookie the connection has no use and is closed. With one it must stay open
        // until Release.
        if (FScreenSaverCookie == 0) QDBusConnection::disconnectFromBus(sessionConnectionName(this));
    }
    if (FIdleLockFd < 0) {
        const QString address = TPowerSuspendWatch::SystemBusAddress();
        if (!address.isEmpty()) {
            QDBusConnection bus = QDBusConnection::connectToBus(address, kInhibitConnectionName);
            if (bus.isConnected()) {
                QDBusMessage call = QDBusMessage::createMethodCall(kInhibitLoginService, kInhibitLoginPath,
                                                                   kInhibitLoginManager, QStringLiteral("Inhibit"));
                call << QStringLiteral("idle:sleep") << inhibitorApplicationName() << Reason << QStringLiteral("block");
                const QDBusReply<QDBusUnixFileDescriptor> reply = bus.call(call, QDBus::Block, kInhibitCallTimeoutMS);
                // The reply object closes its own descriptor when it goes out of scope, so a
                // duplicate is needed to keep the lock beyond this block.
                if (reply.isValid() && reply.value().isValid()) FIdleLockFd = ::dup(reply.value().fileDescriptor());
            }
            // The lock is the descriptor: the connection is not needed
            // for it (and a later hold connects to the bus as it is then).
            QDBusConnection::disconnectFromBus(kInhibitConnectionName);
        }
    }
    FHolding = FScreenSaverCookie != 0 || FIdleLockFd >= 0;
    return FHolding;
}

void TScreenSaverInhibitor::Release() {
    if (FScreenSaverCookie != 0) {
        // This constructor looks up the connection Hold opened under that name; it does not open a
        // new one.
        QDBusConnection bus(sessionConnectionName(this));
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                               kScreenSaverService, QStringLiteral("UnInhibit"));
            call << FScreenSaverCookie;
            bus.call(call, QDBus::Block, kInhibitCallTimeoutMS);
        }
        // Done even when the call above failed or timed out, since closing the connection ends the
        // inhibition too.
        QDBusConnection::disconnectFromBus(sessionConnectionName(this));
        FScreenSaverCookie = 0;
    }
    if (FIdleLockFd >= 0) {
        ::close(FIdleLockFd);
        FIdleLockFd = -1;
    }
    FHolding = false;
}

TScreenSaverHoldKeeper::TScreenSaverHoldKeeper(std::function<void()> NoService) : FNoService(std::move(NoService)) {}

TScreenSaverHoldKeeper::~TScreenSaverHoldKeeper() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        // Set under the mutex so that the worker cannot miss it between testing its condition and
        // going to sleep. The join comes after the mutex is released, because the worker needs it
        // to finish.
        FStop = true;
    }
    FChanged.notify_all();
    if (FWorker.joinable()) FWorker.join();
}

void TScreenSaverHoldKeeper::Want(bool Hold, const QString& Reason) {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FWanted = Hold;
        FReason = Reason;
        // Counts wishes so that none is missed. If three arrive while the worker is busy with the
        // first ever, FWishes is 4 and FDone becomes 1; the worker then carries out just the last
        // one and sets FDone to 4.
        ++FWishes;
        // Checked under the mutex, so simultaneous first calls start one worker only.
        if (!FWorker.joinable()) FWorker = std::thread([this] { Run(); });
    }
    FChanged.notify_all();
}

bool TScreenSaverHoldKeeper::WaitSettled(int MS) {
    std::unique_lock<std::mutex> lock(FMutex);
    return FChanged.wait_for(lock, std::chrono::milliseconds(MS), [this] { return FDone == FWishes; });
}

void TScreenSaverHoldKeeper::Run() {
    TScreenSaverInhibitor inhibitor;
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        FChanged.wait(lock, [this] { return FStop || FDone != FWishes; });
        if (FStop) break;
        // Copied while locked, because Want may change the wish as soon as the mutex is released.
        const uint64_t wish = FWishes;
        const bool wanted = FWanted;
        const QString reason = FReason;
        lock.unlock();
        bool noService = false;
        // A repeated wish to hold does nothing while something is held, so a changed reason is not
        // passed on.
        if (wanted && !inhibitor.Holding())
            noService = !inhibitor.Hold(reason);
        else if (!wanted)
            inhibitor.Release();
        FHolding.store(inhibitor.Holding());
        // Called without the mutex, so the callback may itself call Want.
        if (noService && FNoService) FNoService();
        lock.lock();
        // Records the wish that was copied, not the current count: if a newer one came in during
        // the bus calls, the numbers still differ and the loop runs again at once.
        FDone = wish;
        FChanged.notify_all();
    }
    lock.unlock();
    inhibitor.Release();
    FHolding.store(false);
}
