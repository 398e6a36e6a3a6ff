/*
 * Builds named mutexes and events on small files in one private folder, so that processes meet
 * through flock on the same path. A mutex has two layers: an owner and count under FLock arbitrate
 * between the threads of a process, then the file lock arbitrates between processes. Handles of
 * one name find their shared state through a process-wide map of weak pointers. An event keeps its
 * state as a byte in the file, while the locks on it tell whether another handle is open.
 */
#include "platform/PlatformIpc.h"

#include "platform/DataRoot.h"

#include <QDir>
#include <QFile>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>

namespace {

// Slashes and backslashes become underscores so that the name stays a single file in the folder:
// "a/b" with ".lock" gives "a_b.lock".
QString fileNameForObject(const QString& Name, const QString& Suffix) {
    QString safe = Name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return PlatformIpcFolder() + safe + Suffix;
}

// Close-on-exec matters here: a flock belongs to the open file, so a started program that
// inherited the descriptor would keep the lock alive after this process ended.
int openObjectFile(const QString& Path) {
    const QByteArray native = QFile::encodeName(Path);
    int fd;
    do {
        fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int flockRetrying(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

QString PlatformIpcFolder() {
    const QString folder = PlatformSettingsRoot() + QStringLiteral("Ipc/");
    if (!QDir(folder).exists()) QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

// ---------------------------------------------------------------------------
// TNamedMutex
// ---------------------------------------------------------------------------

// One per lock file and process: every handle of that name shares it, so the
// mutex behaves as one object for all threads of the process.
struct TNamedMutex::TShared {
    explicit TShared(const QString& Path) : FFile(openObjectFile(Path)) {}
    ~TShared() {
        if (FFile >= 0) ::close(FFile);
    }

    // One descriptor for the whole process, -1 when the open failed. Two separate opens of the
    // file would shut each other out even within one process.
    const int FFile;
    std::mutex FLock;
    std::condition_variable FFreed;
    // The default id means free. An owner with FCount 0 is a thread that has claimed the mutex and
    // is still trying for the file lock.
    std::thread::id FOwner;
    int FCount = 0;
};

namespace {
std::mutex g_sharedMutexesLock;
// Weak pointers, so the map itself keeps no lock file open; the handles do.
std::map<QString, std::weak_ptr<TNamedMutex::TShared>> g_sharedMutexes;
}  // namespace

QString TNamedMutex::LockFilePath(const QString& Name) { return fileNameForObject(Name, QStringLiteral(".lock")); }

TNamedMutex::TNamedMutex(const QString& Name) : FName(Name) {
    const QString path = LockFilePath(Name);
    std::lock_guard<std::mutex> lock(g_sharedMutexesLock);
    auto& slot = g_sharedMutexes[path];
    FShared = slot.lock();
    if (!FShared) {
        FShared = std::make_shared<TShared>(path);
        slot = FShared;
    }
}

TNamedMutex::~TNamedMutex() {
    std::lock_guard<std::mutex> lock(g_sharedMutexesLock);
    // Dropped before the sweep, so that the entry already counts as expired if this was the last
    // handle.
    FShared.reset();
    for (auto it = g_sharedMutexes.begin(); it != g_sharedMutexes.end();)
        it = it->second.expired() ? g_sharedMutexes.erase(it) : std::next(it);
}

bool TNamedMutex::IsValid() const { return FShared->FFile >= 0; }

bool TNamedMutex::Wait(int TimeoutMs) {
    using namespace std::chrono;
    TShared& s = *FShared;
    if (s.FFile < 0) return false;
    // One deadline covers both stages. With a TimeoutMs of 0 the wait for the owner just checks
    // once, and the loop below still makes one attempt at the file lock before it gives up.
    const auto deadline = steady_clock::now() + milliseconds(std::max(TimeoutMs, 0));
    const auto self = std::this_thread::get_id();

    std::unique_lock<std::mutex> lock(s.FLock);
    if (s.FOwner == self) {
        ++s.FCount;
        return true;
    }
    if (!s.FFreed.wait_until(lock, deadline, [&] { return s.FOwner == std::thread::id(); })) return false;
    // Claim the mutex inside the process, then win the file lock against
    // other processes.
    s.FOwner = self;
    // FLock is not held while polling, so other threads can still query the mutex or time out; the
    // claim in FOwner keeps them from taking it.
    lock.unlock();
    bool taken = false;
    for (;;) {
        if (flockRetrying(s.FFile, LOCK_EX | LOCK_NB) == 0) {
            taken = true;
            break;
        }
        if (errno != EWOULDBLOCK) break;
        const auto now = steady_clock::now();
        if (now >= deadline) break;
        // Polls every 2 ms because flock has no timeout; the last sleep is cut to what is left
        // before the deadline.
        std::this_thread::sleep_for(std::min<steady_clock::duration>(milliseconds(2), deadline - now));
    }
    lock.lock();
    if (taken) {
        s.FCount = 1;
    } else {
        // Withdraws the claim and wakes a waiting thread, which may have more time left.
        s.FOwner = std::thread::id();
        s.FFreed.notify_one();
    }
    return taken;
}

bool TNamedMutex::Release() {
    TShared& s = *FShared;
    std::lock_guard<std::mutex> lock(s.FLock);
    if (s.FOwner != std::this_thread::get_id() || s.FCount <= 0) return false;
    // After two Waits the first Release leaves the count at 1 and the mutex held. The last one
    // drops the file lock and the owner together under FLock: a thread that claimed in between
    // would share the descriptor and lose its lock to this unlock.
    if (--s.FCount == 0) {
        flockRetrying(s.FFile, LOCK_UN);
        s.FOwner = std::thread::id();
        s.FFreed.notify_one();
    }
    return true;
}

bool TNamedMutex::IsOwnedByCurrentThread() const {
    TShared& s = *FShared;
    std::lock_guard<std::mutex> lock(s.FLock);
    return s.FOwner == std::this_thread::get_id() && s.FCount > 0;
}

// ---------------------------------------------------------------------------
// TNamedEvent
// ---------------------------------------------------------------------------

QString TNamedEvent::EventFilePath(const QString& Name) { return fileNameForObject(Name, QStringLiteral(".event")); }

TNamedEvent::TNamedEvent(const QString& Name) : FName(Name), FFile(openObjectFile(EventFilePath(Name))) {
    if (FFile < 0) return;
    // No other handle open anywhere: this one creates the event, not set.
    if (flockRetrying(FFile, LOCK_EX | LOCK_NB) == 0) WriteState('0');
    // Held until the handle closes. It makes the exclusive attempt of a later handle fail, which
    // therefore leaves the state byte as it is.
    flockRetrying(FFile, LOCK_SH);
}

TNamedEvent::~TNamedEvent() {
    if (FFile >= 0) ::close(FFile);
}

bool TNamedEvent::WriteState(char State) { return FFile >= 0 && ::pwrite(FFile, &State, 1, 0) == 1; }

bool TNamedEvent::SetEvent() { return WriteState('1'); }

bool TNamedEvent::ResetEvent() { return WriteState('0'); }

bool TNamedEvent::IsSet() const {
    char state = 0;
    // An empty file gives a read of 0 bytes and so counts as not set.
    return FFile >= 0 && ::pread(FFile, &state, 1, 0) == 1 && state == '1';
}
