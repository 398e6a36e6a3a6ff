#include "platform/TaskbarProgress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QVariantMap>

#include <algorithm>
#include <optional>

namespace {

const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
const QString kConnectionName = QStringLiteral("mirevo-launcher-entry");

// The connection to the session bus, opened on first use and again when the
// bus address changed. Never the shared session connection: no automatic
// start of a bus daemon, and no warnings when there is none.
std::optional<QDBusConnection> SessionConnection(const QString& Address) {
    static QMutex lock;
    static QString connectedAddress;
    QMutexLocker guard(&lock);
    if (Address != connectedAddress) {
        if (!connectedAddress.isEmpty()) QDBusConnection::disconnectFromBus(kConnectionName);
        connectedAddress = Address;
        if (!Address.isEmpty()) QDBusConnection::connectToBus(Address, kConnectionName);
    }
    if (connectedAddress.isEmpty()) return std::nullopt;
    QDBusConnection connection(kConnectionName);
    if (!connection.isConnected()) return std::nullopt;
    return connection;
}

}  // namespace

QString LauncherEntryUri(const QString& DesktopFileId) {
    QString id = DesktopFileId;
    if (!id.endsWith(QStringLiteral(".desktop"))) id += QStringLiteral(".desktop");
    return QStringLiteral("application://") + id;
}

QString SessionBusAddress() {
    const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) return address;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) return {};
    const QString socket = runtime + QStringLiteral("/bus");
    return QFileInfo(socket).exists() ? QStringLiteral("unix:path=") + socket : QString();
}

bool LauncherEntryUpdate(const QString& DesktopFileId, const TLauncherEntryState& State) {
    std::optional<QDBusConnection> bus = SessionConnection(SessionBusAddress());
    if (!bus) return false;
    const QString uri = LauncherEntryUri(DesktopFileId);
    // Any object path will do; one per program keeps them apart.
    const QString path = QStringLiteral("/com/canonical/unity/launcherentry/") + QString::number(qHash(uri));
    QDBusMessage signal = QDBusMessage::createSignal(path, kInterface, QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("progress"), std::clamp(State.Progress, 0.0, 1.0));
    properties.insert(QStringLiteral("progress-visible"), State.ProgressVisible);
    properties.insert(QStringLiteral("urgent"), State.Urgent);
    signal << uri << properties;
    return bus->send(signal);
}
