#pragma once
// Files opened by access mode and held exclusively, and the file-system calls
// a safe save needs beyond Qt (sync, replace in one step).
//
// Every file the storage layer opens goes through TLockedFile: the open and
// its lock are one step, so no caller holds a file it has not locked and no
// create empties a file another holder still uses.

#include <QString>

#include <atomic>

#include <cstdint>

enum class TFileAccess {
    // Made when missing; a regular file is emptied once the lock is ours.
    Create,
    Read,
    Write,
    ReadWrite,
};

// One open file, held with an exclusive lock until it is closed. Positional
// reads and writes leave no file position behind, so the owner keeps its own.
class TLockedFile {
public:
    TLockedFile() = default;
    ~TLockedFile();
    TLockedFile(const TLockedFile&) = delete;
    TLockedFile& operator=(const TLockedFile&) = delete;

    // Opens FileName for Access and locks it without waiting. A directory, a
    // file another holder has locked or any system failure answers false with
    // Error / ErrorText set; the object then stays closed.
    bool Open(const QString& FileName, TFileAccess Access);
    void Close();
    bool IsOpen() const { return FHandle >= 0; }
    int Handle() const { return FHandle; }

    // The system error number of the last failed call (0: none) and its text.
    int Error() const { return FError.load(std::memory_order_relaxed); }
    QString ErrorText() const;

    // Write all of Count bytes / read up to Count bytes at Offset, retrying
    // interrupted calls; they answer the byte count done, and a shortfall
    // sets Error (a read that meets the end of the file sets none).
    int64_t WriteAt(const void* Buffer, int64_t Count, int64_t Offset);
    int64_t ReadAt(void* Buffer, int64_t Count, int64_t Offset);
    // WriteAt of the pieces one after the other from Offset on, in one call
    // of the system where it can (at most 1024 pieces).
    struct TPiece {
        const void* Data;
        int64_t Count;
    };
    int64_t WriteAt(const TPiece* Pieces, int Count, int64_t Offset);

    // Reserves the file's disk space up to Length without changing its size,
    // so that writing it allocates nothing and its disk writes need no
    // allocation either. Answers false where the file system has no such
    // reservation or no room for it; nothing is then reserved beyond the
    // file's end.
    bool Preallocate(int64_t Length);
    // -1 on failure.
    int64_t Size();
    bool Truncate(int64_t Length);
    // Waits until the data written is on the disk.
    bool Sync();
    // Starts writing Count bytes at Offset to the disk without waiting for
    // them, so that a later Sync has less left to wait for; failures show at
    // Sync too. It may run on another thread than the owner's, as
    // SyncWrittenData: it answers 0 or the system error number.
    int StartWriteBack(int64_t Offset, int64_t Count);
    // Waits until the data written so far is on the disk (the size and times
    // are left to Sync). It may run on another thread than the owner's, while
    // the owner writes on: it answers 0 or the system error number and notes
    // nothing in Error.
    int SyncWrittenData() const;

private:
    bool Fail(int Errno);

    int FHandle = -1;
    // Atomic: a stream writing behind its owner writes from two threads.
    std::atomic<int> FError{0};
};

// The text for a system error number; a full disk is "disk full", a held
// lock "The file is in use by another stream".
QString FileErrorText(int Errno);

// The path FileName still names the open file Handle (it was not removed or
// replaced behind the holder's back).
bool FileStillNamed(int Handle, const QString& FileName);

// Handles A and B are open on the same file (not one that replaced it).
bool SameOpenFile(int HandleA, int HandleB);

// What ReplaceFileWith did: OK, or why not (a system error number and its
// text).
struct TReplaceResult {
    bool OK = false;
    int Error = 0;
    QString ErrorText;
    // Target is a symbolic link or lies on another file system: nothing was
    // changed, and the caller copies the data through instead.
    bool NeedsCopy = false;
};
// Puts the finished, synced file Source (open as SourceHandle) in the place of
// Target in one step: Source takes Target's permissions (and owner, where
// allowed), is renamed over it and the folder is synced, so Target is always
// either the old or the new file. A Target that exists but may not be
// written is refused.
TReplaceResult ReplaceFileWith(const QString& Source, int SourceHandle, const QString& Target);
