#include "platform/PlatformPower.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

// The login manager's announcement becomes Suspending before sleep and
// Resumed after it, in that order.
TEST(PowerSuspendWatch, SleepAnnouncementsBecomeSuspendAndResume) {
    TPowerSuspendWatch watch;
    QStringList seen;
    QObject::connect(&watch, &TPowerSuspendWatch::Suspending, [&seen] { seen << QStringLiteral("suspend"); });
    QObject::connect(&watch, &TPowerSuspendWatch::Resumed, [&seen] { seen << QStringLiteral("resume"); });
    watch.PrepareForSleep(true);
    watch.PrepareForSleep(false);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("suspend"), QStringLiteral("resume")}));
    // Not listening: no lock was taken on the way.
    EXPECT_FALSE(watch.HoldsDelayLock());
}

TEST(PowerSuspendWatch, NoSystemBusMeansNotListening) {
    const QByteArray old = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/mirevo-system-bus");
    EXPECT_EQ(TPowerSuspendWatch::SystemBusAddress(), QStringLiteral("unix:path=/nonexistent/mirevo-system-bus"));
    TPowerSuspendWatch watch;
    EXPECT_FALSE(watch.Start());
    EXPECT_FALSE(watch.Listening());
    EXPECT_FALSE(watch.HoldsDelayLock());
    if (old.isNull())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", old);
}

}  // namespace
