#pragma once
// What tells one state of a file from another without reading it: for a
// cache that must notice every change of the files it keeps.

#include <QString>

#include <cstdint>

struct TPlatformFileStamp {
    bool Exists = false;
    bool IsFile = false;  // a regular file (a link is followed)
    uint64_t Device = 0;
    uint64_t Inode = 0;
    int64_t Size = 0;
    int64_t ModifiedNs = 0;  // since 1970 on the system clock
    int64_t ChangedNs = 0;   // the last change of content or status
    bool operator==(const TPlatformFileStamp&) const = default;
};

// One look at the file; Exists is false when it cannot be looked at.
TPlatformFileStamp PlatformFileStamp(const QString& Path);
// The system clock in nanoseconds since 1970, the clock of the stamps.
int64_t PlatformFileClockNs();
