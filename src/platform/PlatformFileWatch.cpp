/*
 * Watches files through one inotify handle, together with each folder above them, so that a rename
 * or replacement anywhere on the path is noticed. Add registers a path and Changed empties the
 * event queue without blocking. A reported change is given once: it drops every watch, and the
 * caller must Add its paths again.
 */
#include "platform/PlatformFileWatch.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstddef>

#include <sys/inotify.h>
#include <unistd.h>

namespace {
// Every watch ends after so many; the next Add starts again.
constexpr int cMaxWatches = 512;
constexpr uint32_t cFileEvents = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF | IN_DELETE_SELF;
// IN_MODIFY is absent, so writing to a neighbouring file raises no event here.
constexpr uint32_t cFolderEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;
}  // namespace

TPlatformFileWatch::~TPlatformFileWatch() { Reset(); }

// Closing the handle ends all its watches in the kernel; the sets must go too, since a new handle
// hands out descriptors afresh.
void TPlatformFileWatch::Reset() {
    if (FHandle >= 0) ::close(FHandle);
    FHandle = -1;
    FFiles.clear();
    FFolders.clear();
    FCount = 0;
    ++FGeneration;
}

bool TPlatformFileWatch::Add(const QString& Path) {
    // The walk below cuts the path as text, so it must be absolute and free of dot segments.
    if (!Path.startsWith(QLatin1Char('/')) || Path.contains(QLatin1String("/./")) ||
        Path.contains(QLatin1String("/../")) || Path.endsWith(QLatin1Char('/')))
        return false;
    // Checked before adding, so one path may carry the count past the limit. Folders shared by
    // several files count each time.
    if (FCount > cMaxWatches) Reset();
    if (FHandle < 0) FHandle = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FHandle < 0) return false;
    const int file = ::inotify_add_watch(FHandle, QFile::encodeName(Path).constData(), cFileEvents);
    if (file < 0) return false;
    FFiles.insert(file);
    ++FCount;
    // Each folder on the way, with the name below it that the path goes on with.
    QString folder = Path;
    // For "/a/b.txt" this watches "/a" for "b.txt", then "/" for "a". A folder watched twice
    // returns the same descriptor, so its names gather in one set.
    for (;;) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        const QString name = folder.mid(slash + 1);
        folder.truncate(slash);
        if (!name.isEmpty()) {
            const QString watched = folder.isEmpty() ? QStringLiteral("/") : folder;
            const int wd = ::inotify_add_watch(FHandle, QFile::encodeName(watched).constData(), cFolderEvents);
            if (wd < 0) {
                // Half a path watched tells nothing: start again without it.
                Reset();
                return false;
            }
            FFolders[wd].insert(QFile::encodeName(name));
            ++FCount;
        }
        if (folder.isEmpty()) break;
    }
    return true;
}

bool TPlatformFileWatch::Changed() {
    if (FHandle < 0) return false;
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(FHandle, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // An unexpected read result counts as a change, because events may have been missed.
        if (n <= 0) {
            changed = true;
            break;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            // These events mean that events were lost or a watch no longer follows its path, so no
            // name is checked.
            if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT | IN_MOVE_SELF | IN_DELETE_SELF) ||
                FFiles.count(event->wd)) {
                changed = true;
                continue;
            }
            const auto folder = FFolders.find(event->wd);
            if (folder == FFolders.end()) continue;
            // Another entry of a folder on the way changes nothing watched.
            const QByteArray name = event->len ? QByteArray(event->name) : QByteArray();
            // An event without a name concerns the folder itself, such as new permissions, and may
            // affect access to the file.
            if (name.isEmpty() || folder->second.count(name)) changed = true;
        }
    }
    if (changed) Reset();
    return changed;
}
