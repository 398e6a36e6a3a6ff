#include "foundation/ConsoleOutput.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace {

struct TConsole {
    // Guards Pending, DroppedUnreported and Writing.
    std::mutex Lock;
    // The writer waits here for lines; flushers wait for it to run dry.
    std::condition_variable Queued;
    std::condition_variable Drained;
    std::string Pending;
    size_t DroppedUnreported = 0;
    bool Writing = false;
    std::atomic<size_t> DroppedTotal{0};
    std::once_flag Started;
};

// Never destroyed: lines may still come while the process ends.
TConsole& console() {
    static TConsole* const c = new TConsole;
    return *c;
}

// Writes everything unless the console is closed or fails (the bytes are
// then lost: nobody would read them).
void writeAll(const char* Data, size_t Size) {
    while (Size > 0) {
        const ssize_t written = ::write(STDERR_FILENO, Data, Size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        Data += written;
        Size -= size_t(written);
    }
}

// How long the writer lets the lines of a burst gather once the first one
// came: a burst (an open logs a hundred lines in a few milliseconds) is one
// write and one wake-up, not one of each per line for the caller to pay.
constexpr auto cConsoleGatherTime = std::chrono::milliseconds(2);

void writerLoop() {
    pthread_setname_np(pthread_self(), "ZEL Console");
    TConsole& c = console();
    std::string batch;
    for (;;) {
        size_t dropped = 0;
        {
            std::unique_lock lock(c.Lock);
            c.Writing = false;
            c.Drained.notify_all();
            c.Queued.wait(lock, [&c] { return !c.Pending.empty() || c.DroppedUnreported > 0; });
            // Counted as writing while it gathers: a flush waits for it.
            c.Writing = true;
            lock.unlock();
            std::this_thread::sleep_for(cConsoleGatherTime);
            lock.lock();
            batch.swap(c.Pending);
            dropped = std::exchange(c.DroppedUnreported, 0);
            c.Writing = true;
        }
        writeAll(batch.data(), batch.size());
        if (dropped > 0) {
            const std::string note = "[" + std::to_string(dropped) + " console lines dropped: the console took none]\n";
            writeAll(note.data(), note.size());
        }
        batch.clear();
        // A burst once is no reason to keep its memory.
        if (batch.capacity() > 1024 * 1024) std::string().swap(batch);
    }
}

void flushAtExit() { ConsoleFlush(2000); }

void startWriter() {
    std::thread(writerLoop).detach();
    std::atexit(&flushAtExit);
}

}  // namespace

void ConsoleWriteLine(const QByteArray& Line) {
    TConsole& c = console();
    std::call_once(c.Started, &startWriter);
    {
        std::lock_guard lock(c.Lock);
        if (c.Pending.size() + size_t(Line.size()) + 1 > ConsoleQueueLimitBytes) {
            ++c.DroppedUnreported;
            c.DroppedTotal.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        c.Pending.append(Line.constData(), size_t(Line.size()));
        c.Pending.push_back('\n');
    }
    c.Queued.notify_one();
}

bool ConsoleFlush(int TimeOutMS) {
    TConsole& c = console();
    std::unique_lock lock(c.Lock);
    return c.Drained.wait_for(lock, std::chrono::milliseconds(std::max(0, TimeOutMS)),
                              [&c] { return c.Pending.empty() && c.DroppedUnreported == 0 && !c.Writing; });
}

size_t ConsoleDroppedLines() { return console().DroppedTotal.load(std::memory_order_relaxed); }
