#pragma once
// What the units of the section file (Datei_SectionItem*.cpp) share: the
// name of the global source, the size from which a section is indexed, the
// line-break units, the plain integer form and the thread that frees what a
// large file's reader lets go of.

#include "foundation/ReusableThreads.h"

#include <QString>
#include <QStringView>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace SectionItemFile {

// What the reader of a large file lets go of at its end (the section table
// of its headers, the parser ahead and its batches: tens of megabytes in
// many blocks) is freed on a thread of its own instead of by the thread
// closing the file. The thread (one of the program's reusable threads) is
// handed its job with the first release and kept: handing a release over
// costs the reader neither a thread's start nor a wait for the release
// before it. Releases run one at a time, in the order
// they were handed over; the next project's open and the program's end wait
// for those handed over.
//
// A release runs a moment (Delay) after it was handed over, not at once:
// giving back that much memory holds up every other thread that maps or
// touches fresh pages meanwhile, and at once it would fall into the rest of
// the open (the main thread's tab captions and first drawing waited for it
// up to a millisecond). Wait, and the end, have it run without the delay.
class TReaderRelease {
public:
    explicit TReaderRelease(std::chrono::milliseconds Delay = std::chrono::milliseconds(250)) : FDelay(Delay) {}
    ~TReaderRelease() {
        std::unique_lock<std::mutex> lock(FLock);
        FEnding = true;
        FAsked.notify_all();
        if (!FThread.Joinable()) return;
        lock.unlock();
        FThread.Join();
    }
    TReaderRelease(const TReaderRelease&) = delete;
    TReaderRelease& operator=(const TReaderRelease&) = delete;

    template <class TWork>
    void Start(TWork&& Work) {
        auto job = std::make_unique<TJobOf<std::decay_t<TWork>>>(std::forward<TWork>(Work));
        {
            const std::lock_guard<std::mutex> lock(FLock);
            if (!FThread.Joinable() && !FNoThread) {
                try {
                    FThread = ReusableThreads().Start([this] { Run(); });
                } catch (const std::system_error&) {
                    FNoThread = true;
                }
            }
            if (!FNoThread && !FEnding) {
                FJobs.push_back(std::move(job));
                FAsked.notify_one();
                return;
            }
        }
        // No thread: freed here.
        job->Run();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(FLock);
        ++FHurried;
        FAsked.notify_all();
        FDone.wait(lock, [this] { return FJobs.empty() && !FRunning; });
        --FHurried;
    }

private:
    struct TJob {
        virtual ~TJob() = default;
        virtual void Run() = 0;
    };
    template <class TWork>
    struct TJobOf final : TJob {
        explicit TJobOf(TWork&& Work) : FWork(std::move(Work)) {}
        explicit TJobOf(const TWork& Work) : FWork(Work) {}
        void Run() override { FWork(); }
        TWork FWork;
    };

    void Run() {
        std::unique_lock<std::mutex> lock(FLock);
        for (;;) {
            FAsked.wait(lock, [this] { return FEnding || !FJobs.empty(); });
            if (FJobs.empty()) return;
            FAsked.wait_for(lock, FDelay, [this] { return FEnding || FHurried > 0; });
            std::unique_ptr<TJob> job = std::move(FJobs.front());
            FJobs.pop_front();
            FRunning = true;
            lock.unlock();
            job->Run();
            job.reset();
            lock.lock();
            FRunning = false;
            FDone.notify_all();
        }
    }

    std::mutex FLock;
    std::condition_variable FAsked;
    std::condition_variable FDone;
    std::deque<std::unique_ptr<TJob>> FJobs;
    const std::chrono::milliseconds FDelay;
    bool FRunning = false;
    // Callers of Wait waiting: the releases run without their delay.
    int FHurried = 0;
    bool FEnding = false;
    bool FNoThread = false;
    // The releasing job, on one of the program's reusable threads.
    TReusableJob FThread;
};

TReaderRelease& ReaderRelease();

}  // namespace SectionItemFile

namespace {

using SectionItemFile::ReaderRelease;

const QString kGlobalSource = QStringLiteral("Global");

// Items of a section this large are found through an index.
constexpr size_t kIndexedSection = 32;

constexpr char16_t kCR = 13;
constexpr char16_t kLF = 10;

// Plain digits with an optional minus sign, the form this file writes, at
// most 18 of them: false for anything else (Value unchanged).
inline bool ParsePlainInteger(const char16_t* Text, qsizetype Length, int64_t& Value) {
    const qsizetype sign = (Length > 0 && Text[0] == u'-') ? 1 : 0;
    if (Length <= sign || Length - sign > 18) return false;
    int64_t v = 0;
    for (qsizetype i = sign; i < Length; ++i) {
        const char16_t c = Text[i];
        if (c < u'0' || c > u'9') return false;
        v = v * 10 + (c - u'0');
    }
    Value = sign ? -v : v;
    return true;
}

}  // namespace
