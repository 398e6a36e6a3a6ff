#pragma once
// Stand-ins of the desktop's screensaver service and of the login manager's
// inhibitor locks on a private bus daemon (used as the session and the
// system bus while it lives): what an export holds during its run can be
// read from them. The services answer from a thread of their own, since the
// program's calls block its main thread.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "support/SpawnedProgram.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

namespace exporttest {

// org.freedesktop.ScreenSaver (Inhibit/UnInhibit) and
// org.freedesktop.login1.Manager (Inhibit: a pipe's write end as the lock;
// the lock is held while no end of the read side sees it closed).
class TInhibitStandIn : public QDBusVirtualObject {
public:
    ~TInhibitStandIn() override {
        for (int fd : FLockReadEnds) ::close(fd);
    }
    bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override {
        const QString member = Message.member();
        if (Message.interface() == QLatin1String("org.freedesktop.ScreenSaver")) {
            if (member == QLatin1String("Inhibit")) {
                ++ScreenSaverInhibits;
                ScreenSaverHeld = true;
                QDBusMessage reply = Message.createReply(QVariant::fromValue(uint32_t(4711)));
                if (AnswerLater.load()) {
                    std::lock_guard<std::mutex> lock(FMutex);
                    FLater.emplace_back(std::move(reply), Connection);
                } else {
                    Connection.send(reply);
                }
                return true;
            }
            if (member == QLatin1String("UnInhibit")) {
                ScreenSaverHeld = false;
                Connection.send(Message.createReply());
                return true;
            }
        }
        if (Message.interface() == QLatin1String("org.freedesktop.login1.Manager") &&
            member == QLatin1String("Inhibit")) {
            const QList<QVariant> a = Message.arguments();
            if (a.size() == 4) {
                LastWhat = a[0].toString();
                LastMode = a[3].toString();
            }
            int fds[2] = {-1, -1};
            if (::pipe(fds) != 0) return false;
            {
                std::lock_guard<std::mutex> lock(FMutex);
                FLockReadEnds.push_back(fds[0]);
            }
            Connection.send(Message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(fds[1]))));
            ::close(fds[1]);
            return true;
        }
        return false;
    }
    QString introspect(const QString&) const override { return QString(); }

    // A lock of the login manager is still held by someone.
    bool IdleLockHeld() {
        std::lock_guard<std::mutex> lock(FMutex);
        for (int fd : FLockReadEnds) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 0) == 0) return true;  // no end of file yet
        }
        return false;
    }

    // The screensaver's holds kept unanswered until AnswerNow() (on the
    // stand-in's thread).
    void AnswerNow() {
        std::lock_guard<std::mutex> lock(FMutex);
        for (auto& [reply, connection] : FLater) connection.send(reply);
        FLater.clear();
    }
    size_t Unanswered() {
        std::lock_guard<std::mutex> lock(FMutex);
        return FLater.size();
    }

    std::atomic<bool> AnswerLater{false};
    std::atomic<int> ScreenSaverInhibits{0};
    std::atomic<bool> ScreenSaverHeld{false};
    QString LastWhat, LastMode;

private:
    std::mutex FMutex;
    std::vector<int> FLockReadEnds;
    std::vector<std::pair<QDBusMessage, QDBusConnection>> FLater;
};

// A bus daemon serving as session and system bus, with the stand-ins on
// it, for the scope. Ready() false when the machine has no dbus-daemon.
class TInhibitBus {
public:
    TInhibitBus() : FOldSession(qgetenv("DBUS_SESSION_BUS_ADDRESS")), FOldSystem(qgetenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        FDaemon = std::make_unique<zeltest::SpawnedProgram>(
            QStringLiteral("dbus-daemon"),
            QStringList{QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!FDaemon->Started()) return;
        FAddress = FDaemon->ReadLine(zeltest::SlowWorkMs(10000)).trimmed();
        if (FAddress.isEmpty()) return;
        qputenv("DBUS_SESSION_BUS_ADDRESS", FAddress);
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", FAddress);
        bool registered = false;
        Services = new TInhibitStandIn;
        Services->moveToThread(&FThread);
        FThread.start();
        zeltest::CallOnThreadOf(Services, [&] {
            QDBusConnection c = QDBusConnection::connectToBus(QString::fromUtf8(FAddress), kName);
            registered = c.isConnected() && c.registerService(QStringLiteral("org.freedesktop.ScreenSaver")) &&
                         c.registerService(QStringLiteral("org.freedesktop.login1")) &&
                         c.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), Services) &&
                         c.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"), Services);
        });
        FReady = registered;
    }
    ~TInhibitBus() {
        if (Services) {
            zeltest::CallOnThreadOf(Services, [this] {
                QDBusConnection::disconnectFromBus(kName);
                delete Services;
            });
            FThread.quit();
            FThread.wait();
        }
        FDaemon.reset();
        restore("DBUS_SESSION_BUS_ADDRESS", FOldSession);
        restore("DBUS_SYSTEM_BUS_ADDRESS", FOldSystem);
    }
    TInhibitBus(const TInhibitBus&) = delete;
    TInhibitBus& operator=(const TInhibitBus&) = delete;

    bool Ready() const { return FReady; }
    TInhibitStandIn* Services = nullptr;

private:
    static void restore(const char* Name, const QByteArray& Old) {
        if (Old.isNull())
            qunsetenv(Name);
        else
            qputenv(Name, Old);
    }
    static inline const QString kName = QStringLiteral("inhibit-stand-in");
    QByteArray FOldSession, FOldSystem;
    std::unique_ptr<zeltest::SpawnedProgram> FDaemon;
    QByteArray FAddress;
    QThread FThread;
    bool FReady = false;
};

}  // namespace exporttest
