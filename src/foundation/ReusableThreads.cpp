#include "foundation/ReusableThreads.h"

#include "foundation/Global_Log.h"
#include "platform/PlatformThreads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

struct TReusableJobState {
    std::function<void()> Work;
    QString Name;
    std::atomic<bool> Done{false};
};

namespace {

// The name the system shows for a thread between named jobs (debuggers).
constexpr const char* kReusableThreadKernelName = "ZEL Worker";
constexpr std::size_t kProgramMostWaiting = 16;

// Runs the job; false when the thread cannot take another one as it came
// (its nice value, changed by the job, could not be set back: a job that
// raised its priority would pass it on, one that lowered it would slow the
// next), and ends.
bool RunReusableJob(TReusableJobState& Job) noexcept {
    const bool named = !Job.Name.isEmpty();
    if (named) RenameCurrentThread(Job.Name);
    const int nice = PlatformCurrentThreadNice();
    try {
        Job.Work();
    } catch (...) {
        // The job ends; the thread stays for the next one.
    }
    // What the work held goes before its end is told, as a thread's own
    // function goes before a join of it returns.
    Job.Work = nullptr;
    if (named) RenameCurrentThread(QString(), kReusableThreadKernelName);
    const bool asItCame = PlatformCurrentThreadNice() == nice || PlatformSetCurrentThreadNice(nice);
    Job.Done.store(true, std::memory_order_release);
    Job.Done.notify_all();
    return asItCame;
}

}  // namespace

// ---------------------------------------------------------------------------
// TReusableJob
// ---------------------------------------------------------------------------

TReusableJob::TReusableJob() noexcept = default;
TReusableJob::TReusableJob(std::shared_ptr<TReusableJobState> State) noexcept : FState(std::move(State)) {}
TReusableJob::TReusableJob(TReusableJob&& Other) noexcept = default;

TReusableJob& TReusableJob::operator=(TReusableJob&& Other) noexcept {
    if (this != &Other) {
        Join();
        FState = std::move(Other.FState);
    }
    return *this;
}

TReusableJob::~TReusableJob() { Join(); }

void TReusableJob::Join() noexcept {
    if (!FState) return;
    FState->Done.wait(false, std::memory_order_acquire);
    FState.reset();
}

void TReusableJob::Detach() noexcept { FState.reset(); }

// ---------------------------------------------------------------------------
// TReusableThreads
// ---------------------------------------------------------------------------

// Shared by the set and each of its threads: the last of them frees it.
struct TReusableThreads::TShared {
    // A thread waiting for a job: Start hands it one and wakes it.
    struct TWaiter {
        std::condition_variable Wake;
        std::shared_ptr<TReusableJobState> Job;
    };

    explicit TShared(std::size_t Most) : MostWaiting(Most) {}

    const std::size_t MostWaiting;
    // Guards the members below and each waiter's job.
    mutable std::mutex Lock;
    // The thread that waited last is woken first (its stack is in the caches).
    std::vector<TWaiter*> Waiting;
    // The threads not ended; those of them not waiting (with a job, or
    // started and not waiting yet); those of them started to wait (MakeAhead)
    // that do not wait yet.
    std::size_t Threads = 0;
    std::size_t Busy = 0;
    std::size_t Coming = 0;
    bool Ending = false;
    // Busy or Threads reached zero.
    std::condition_variable Settled;

    // Called with Threads and Busy raised for the thread (and Coming, for a
    // thread without a first job); they are lowered again when no thread
    // can be started.
    static void Launch(const std::shared_ptr<TShared>& Self, std::shared_ptr<TReusableJobState> First) {
        const bool coming = !First;
        try {
            std::thread([Self, First = std::move(First)]() mutable {
                Run(std::move(Self), std::move(First));
            }).detach();
        } catch (...) {
            const std::lock_guard<std::mutex> lock(Self->Lock);
            --Self->Threads;
            --Self->Busy;
            if (coming) --Self->Coming;
            Self->Settled.notify_all();
            throw;
        }
    }

    static void Run(std::shared_ptr<TShared> Self, std::shared_ptr<TReusableJobState> Job) noexcept {
        pthread_setname_np(pthread_self(), kReusableThreadKernelName);
        TWaiter waiter;
        bool coming = !Job;
        std::unique_lock<std::mutex> lock(Self->Lock);
        for (;;) {
            bool reusable = true;
            if (Job) {
                lock.unlock();
                reusable = RunReusableJob(*Job);
                Job.reset();
                lock.lock();
            }
            if (std::exchange(coming, false)) --Self->Coming;
            if (!reusable || Self->Ending || Self->Waiting.size() >= Self->MostWaiting) break;
            Self->Waiting.push_back(&waiter);
            if (--Self->Busy == 0) Self->Settled.notify_all();
            waiter.Wake.wait(lock, [&] { return waiter.Job || Self->Ending; });
            // Start raised Busy with the job; the set's end took the waiter
            // out of the list.
            if (!waiter.Job) {
                ++Self->Busy;
                break;
            }
            Job = std::move(waiter.Job);
        }
        --Self->Busy;
        --Self->Threads;
        if (Self->Busy == 0 || Self->Threads == 0) Self->Settled.notify_all();
    }

    // A job's thread that makes threads wait until Count do, counting itself
    // (it waits once its job is done).
    static void MakeWaiting(const std::shared_ptr<TShared>& Self, std::size_t Count) {
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(Self->Lock);
                if (Self->Ending || Self->Waiting.size() + Self->Coming + 1 >= Count) return;
                ++Self->Threads;
                ++Self->Busy;
                ++Self->Coming;
            }
            try {
                Launch(Self, nullptr);
            } catch (...) {
                return;
            }
        }
    }
};

TReusableThreads::TReusableThreads(std::size_t MostWaiting) : FShared(std::make_shared<TShared>(MostWaiting)) {}

TReusableThreads::~TReusableThreads() {
    std::unique_lock<std::mutex> lock(FShared->Lock);
    FShared->Ending = true;
    for (TShared::TWaiter* waiter : FShared->Waiting) waiter->Wake.notify_one();
    FShared->Waiting.clear();
    FShared->Settled.wait(lock, [this] { return FShared->Threads == 0; });
}

TReusableJob TReusableThreads::Start(std::function<void()> Work, const QString& Name) {
    auto job = std::make_shared<TReusableJobState>();
    job->Work = std::move(Work);
    job->Name = Name;
    {
        const std::lock_guard<std::mutex> lock(FShared->Lock);
        if (!FShared->Waiting.empty()) {
            TShared::TWaiter* waiter = FShared->Waiting.back();
            FShared->Waiting.pop_back();
            waiter->Job = job;
            ++FShared->Busy;
            // Under the lock: the waiter (on its thread's stack) stays until
            // it has seen its job.
            waiter->Wake.notify_one();
            return TReusableJob(std::move(job));
        }
        ++FShared->Threads;
        ++FShared->Busy;
    }
    TShared::Launch(FShared, job);
    return TReusableJob(std::move(job));
}

void TReusableThreads::MakeAhead(std::size_t Count) {
    Count = std::min(Count, FShared->MostWaiting);
    {
        const std::lock_guard<std::mutex> lock(FShared->Lock);
        if (FShared->Waiting.size() + FShared->Coming >= Count) return;
    }
    try {
        Start([shared = FShared, Count] { TShared::MakeWaiting(shared, Count); }).Detach();
    } catch (const std::system_error&) {
        // Jobs start their threads as they come.
    }
}

void TReusableThreads::WaitUntilIdle() {
    std::unique_lock<std::mutex> lock(FShared->Lock);
    FShared->Settled.wait(lock, [this] { return FShared->Busy == 0; });
}

std::size_t TReusableThreads::Waiting() const {
    const std::lock_guard<std::mutex> lock(FShared->Lock);
    return FShared->Waiting.size();
}

std::size_t TReusableThreads::Threads() const {
    const std::lock_guard<std::mutex> lock(FShared->Lock);
    return FShared->Threads;
}

void TReusableThreads::ForgetThreadsAfterFork() {
    // The only thread of a child made by fork: none of the others is there.
    FShared->Waiting.clear();
    FShared->Threads = FShared->Busy = FShared->Coming = 0;
}

namespace {
TReusableThreads* g_programThreads = nullptr;
}  // namespace

TReusableThreads& ReusableThreads() {
    // Never destroyed: its waiting threads end with the process. A child
    // made by fork starts threads of its own for its jobs; the lock is held
    // over the fork, so the child finds it free and the lists whole.
    static TReusableThreads* const threads = [] {
        auto* made = new TReusableThreads(kProgramMostWaiting);
        g_programThreads = made;
        pthread_atfork([] { g_programThreads->FShared->Lock.lock(); }, [] { g_programThreads->FShared->Lock.unlock(); },
                       [] {
                           g_programThreads->ForgetThreadsAfterFork();
                           g_programThreads->FShared->Lock.unlock();
                       });
        return made;
    }();
    return *threads;
}
