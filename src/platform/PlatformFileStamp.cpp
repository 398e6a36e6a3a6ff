/*
 * Takes one stat of a path and reports times in the same nanosecond scale as PlatformFileClockNs,
 * so the two can be compared directly.
 */
#include "platform/PlatformFileStamp.h"

#include <QFile>

#include <sys/stat.h>
#include <time.h>

namespace {
int64_t Ns(const timespec& T) { return int64_t(T.tv_sec) * 1000000000 + T.tv_nsec; }
}  // namespace

TPlatformFileStamp PlatformFileStamp(const QString& Path) {
    TPlatformFileStamp stamp;
    struct stat st {};
    // A failed look returns the default stamp, so two failed looks compare equal.
    if (Path.isEmpty() || ::stat(QFile::encodeName(Path).constData(), &st) != 0) return stamp;
    stamp.Exists = true;
    stamp.IsFile = S_ISREG(st.st_mode);
    stamp.Device = uint64_t(st.st_dev);
    stamp.Inode = uint64_t(st.st_ino);
    stamp.Size = int64_t(st.st_size);
    stamp.ModifiedNs = Ns(st.st_mtim);
    stamp.ChangedNs = Ns(st.st_ctim);
    return stamp;
}

int64_t PlatformFileClockNs() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Ns(now);
}
