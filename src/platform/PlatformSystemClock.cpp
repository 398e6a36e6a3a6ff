/*
 * Turns a valid local date and time into time since the epoch, which depends on no time zone, and
 * hands it to the realtime clock; a failure is put into words in Error.
 */
#include "platform/PlatformSystemClock.h"

#include <cerrno>
#include <cstring>
#include <ctime>

bool PlatformSetSystemLocalTime(const QDateTime& LocalTime, QString& Error) {
    if (!LocalTime.isValid()) {
        Error = QStringLiteral("invalid time");
        return false;
    }
    const qint64 MS = LocalTime.toMSecsSinceEpoch();
    timespec T{};
    T.tv_sec = time_t(MS / 1000);
    T.tv_nsec = long(MS % 1000) * 1000000L;
    if (::clock_settime(CLOCK_REALTIME, &T) == 0) return true;
    Error = errno == EPERM ? QStringLiteral("this process has no privilege to set the system clock")
                           : QString::fromLocal8Bit(std::strerror(errno));
    return false;
}
