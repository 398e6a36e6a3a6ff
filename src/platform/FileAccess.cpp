#include "platform/FileAccess.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

QByteArray NativeName(const QString& FileName) { return QFile::encodeName(FileName); }

}  // namespace

TLockedFile::~TLockedFile() { Close(); }

bool TLockedFile::Fail(int Errno) {
    FError = Errno;
    return false;
}

bool TLockedFile::Open(const QString& FileName, TFileAccess Access) {
    Close();
    FError = 0;
    int flags = O_CLOEXEC;
    switch (Access) {
        case TFileAccess::Create:
            flags |= O_RDWR | O_CREAT;
            break;
        case TFileAccess::Read:
            flags |= O_RDONLY;
            break;
        case TFileAccess::Write:
            flags |= O_WRONLY;
            break;
        case TFileAccess::ReadWrite:
            flags |= O_RDWR;
            break;
    }
    const int fd = ::open(NativeName(FileName).constData(), flags, 0666);
    if (fd < 0) return Fail(errno);
    int error = 0;
    struct stat st {};
    // Truncation waits until the lock is ours, so a held file is never
    // emptied; the size it is asked for is the one under the lock (a new
    // file, being empty, is left as it is: an empty truncation still costs
    // the file system a record of its own).
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        error = errno;
    else if (::fstat(fd, &st) != 0)
        error = errno;
    else if (S_ISDIR(st.st_mode))
        error = EISDIR;
    else if (Access == TFileAccess::Create && S_ISREG(st.st_mode) && st.st_size > 0 && ::ftruncate(fd, 0) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        return Fail(error);
    }
    FHandle = fd;
    return true;
}

void TLockedFile::Close() {
    if (FHandle >= 0) ::close(FHandle);
    FHandle = -1;
}

QString TLockedFile::ErrorText() const { return FileErrorText(Error()); }

int64_t TLockedFile::WriteAt(const void* Buffer, int64_t Count, int64_t Offset) {
    const char* data = static_cast<const char*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        const ssize_t n = ::pwrite(FHandle, data + done, size_t(Count - done), Offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            FError = errno;
            break;
        }
        if (n == 0) {
            FError = ENOSPC;
            break;
        }
        done += n;
    }
    return done;
}

int64_t TLockedFile::WriteAt(const TPiece* Pieces, int Count, int64_t Offset) {
    iovec vectors[IOV_MAX];
    int n = 0;
    int64_t total = 0;
    for (int i = 0; i < Count && n < IOV_MAX; ++i) {
        if (Pieces[i].Count <= 0) continue;
        vectors[n].iov_base = const_cast<void*>(Pieces[i].Data);
        vectors[n].iov_len = size_t(Pieces[i].Count);
        total += Pieces[i].Count;
        ++n;
    }
    int64_t done = 0;
    iovec* next = vectors;
    while (done < total) {
        const ssize_t w = ::pwritev(FHandle, next, n, Offset + done);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) {
            FError = errno;
            break;
        }
        if (w == 0) {
            FError = ENOSPC;
            break;
        }
        done += w;
        // Past the pieces written whole, into the one written in part.
        for (size_t left = size_t(w); left > 0;) {
            if (left >= next->iov_len) {
                left -= next->iov_len;
                ++next;
                --n;
            } else {
                next->iov_base = static_cast<char*>(next->iov_base) + left;
                next->iov_len -= left;
                left = 0;
            }
        }
    }
    return done;
}

int64_t TLockedFile::ReadAt(void* Buffer, int64_t Count, int64_t Offset) {
    char* data = static_cast<char*>(Buffer);
    int64_t done = 0;
    while (done < Count) {
        const ssize_t n = ::pread(FHandle, data + done, size_t(Count - done), Offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FError = errno;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

int64_t TLockedFile::Size() {
    struct stat st {};
    if (::fstat(FHandle, &st) != 0) return Fail(errno), -1;
    return int64_t(st.st_size);
}

bool TLockedFile::Preallocate(int64_t Length) {
    if (FHandle < 0 || Length <= 0) return false;
    if (::fallocate(FHandle, FALLOC_FL_KEEP_SIZE, 0, off_t(Length)) == 0) return true;
    // A reservation cut short by a full disk may have kept a part: the
    // writes are not to find the disk fuller than without it.
    if (errno == ENOSPC || errno == EDQUOT) {
        const int64_t size = Size();
        if (size >= 0) Truncate(size);
    }
    return false;
}

bool TLockedFile::Truncate(int64_t Length) { return ::ftruncate(FHandle, Length) == 0 || Fail(errno); }

bool TLockedFile::Sync() {
    if (::fsync(FHandle) == 0) return true;
    // Devices and pipes cannot be synced; their data is where it goes.
    return errno == EINVAL || errno == EROFS ? true : Fail(errno);
}

int TLockedFile::SyncWrittenData() const {
    if (FHandle < 0 || ::fdatasync(FHandle) == 0) return 0;
    // As Sync: devices and pipes have nothing to sync.
    return errno == EINVAL || errno == EROFS ? 0 : errno;
}

int TLockedFile::StartWriteBack(int64_t Offset, int64_t Count) {
    if (FHandle < 0 || Count <= 0 || ::sync_file_range(FHandle, Offset, Count, SYNC_FILE_RANGE_WRITE) == 0) return 0;
    // As Sync: what cannot be synced needs no start; a start the system had
    // no memory for is left to Sync.
    return errno == EINVAL || errno == ESPIPE || errno == EROFS || errno == ENOMEM ? 0 : errno;
}

QString FileErrorText(int Errno) {
    switch (Errno) {
        case 0:
            return QString();
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("disk full");
        case EWOULDBLOCK:
            return QStringLiteral("The file is in use by another stream");
        default:
            return QString::fromLocal8Bit(std::strerror(Errno));
    }
}

bool FileStillNamed(int Handle, const QString& FileName) {
    struct stat open {};
    struct stat named {};
    if (::fstat(Handle, &open) != 0 || ::stat(NativeName(FileName).constData(), &named) != 0) return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool SameOpenFile(int HandleA, int HandleB) {
    struct stat a {};
    struct stat b {};
    if (::fstat(HandleA, &a) != 0 || ::fstat(HandleB, &b) != 0) return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

TReplaceResult ReplaceFileWith(const QString& Source, int SourceHandle, const QString& Target) {
    TReplaceResult result;
    const QByteArray target = NativeName(Target);
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            result.NeedsCopy = true;
            return result;
        }
        if (::access(target.constData(), W_OK) != 0) {
            result.Error = errno;
            result.ErrorText = QStringLiteral("Existing file ") + Target + QStringLiteral(" is not writable");
            return result;
        }
        // The new file keeps the old one's permissions and, where allowed, owner.
        if (S_ISREG(st.st_mode)) {
            ::fchmod(SourceHandle, st.st_mode & 07777);
            [[maybe_unused]] const int owned = ::fchown(SourceHandle, st.st_uid, st.st_gid);
        }
    } else if (errno != ENOENT) {
        result.Error = errno;
        result.ErrorText = FileErrorText(errno);
        return result;
    }
    if (::rename(NativeName(Source).constData(), target.constData()) != 0) {
        result.Error = errno;
        result.NeedsCopy = (errno == EXDEV);
        result.ErrorText = FileErrorText(errno);
        return result;
    }
    // The rename itself reaches the disk with the folder.
    const QByteArray folder = NativeName(QFileInfo(Target).absolutePath());
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    result.OK = true;
    return result;
}
