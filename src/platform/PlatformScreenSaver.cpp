#include "platform/PlatformScreenSaver.h"

#include "platform/PlatformPower.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>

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

// The session bus when there is one (no automatic start of a service).
bool sessionBusConnected() {
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && QDBusConnection::sessionBus().isConnected();
}

}  // namespace

TScreenSaverInhibitor::~TScreenSaverInhibitor() { Release(); }

bool TScreenSaverInhibitor::Hold(const QString& Reason) {
    if (FHolding) return true;
    if (FScreenSaverCookie == 0 && sessionBusConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath, kScreenSaverService,
                                                           QStringLiteral("Inhibit"));
        call << inhibitorApplicationName() << Reason;
        const QDBusReply<uint32_t> reply =
            QDBusConnection::sessionBus().call(call, QDBus::Block, kInhibitCallTimeoutMS);
        if (reply.isValid()) FScreenSaverCookie = reply.value();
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
                if (reply.isValid() && reply.value().isValid()) FIdleLockFd = ::dup(reply.value().fileDescriptor());
            }
        }
    }
    FHolding = FScreenSaverCookie != 0 || FIdleLockFd >= 0;
    return FHolding;
}

void TScreenSaverInhibitor::Release() {
    if (FScreenSaverCookie != 0) {
        if (sessionBusConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                               kScreenSaverService, QStringLiteral("UnInhibit"));
            call << FScreenSaverCookie;
            QDBusConnection::sessionBus().call(call, QDBus::Block, kInhibitCallTimeoutMS);
        }
        FScreenSaverCookie = 0;
    }
    if (FIdleLockFd >= 0) {
        ::close(FIdleLockFd);
        FIdleLockFd = -1;
    }
    FHolding = false;
}
