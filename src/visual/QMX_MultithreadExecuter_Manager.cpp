/*
 * Runs one routine on the calling thread and on waiting helper threads at once.
 * Execute_Multithreaded puts a shared run object into the queue of each chosen helper; a helper
 * signs in to the run before starting the routine and signs out afterwards. The caller closes the
 * run after its own pass and waits for those signed in. Changing the number of threads waits until
 * no run is in progress, because runs hold plain pointers to helpers.
 */
#include "visual/QMX_MultithreadExecuter_Manager.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"

#include <exception>

namespace {

// Each thread has its own copy, set once in HelperLoop, so IsHelperThread needs no lock.
thread_local bool tl_renderPrepareHelper = false;

void helperPoolLog(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("ZEL mirevo manager")); }

}  // namespace

// One run: its routine and the threads inside it.
struct TQMX_RenderPrepareHelperThreadManager::TRun {
    TJob Work;
    std::mutex CS;
    std::condition_variable Left;
    // Guarded by CS; counts helpers only, not the caller.
    int Working = 0;
    // The caller has left the routine: every item is taken, no thread
    // starts the routine any more.
    bool Closed = false;
};

struct TQMX_RenderPrepareHelperThreadManager::THelper {
    int Index = 0;
    std::thread Thread;
    std::thread::id Id;
    std::mutex CS;
    std::condition_variable Wake;
    // Shared ownership lets a late helper take out a run whose caller has already returned.
    std::deque<std::shared_ptr<TRun>> Queue;
    bool Terminated = false;
};

TQMX_RenderPrepareHelperThreadManager::TQMX_RenderPrepareHelperThreadManager(int ThreadCount) {
    SetRenderPrepareHelperThreadCount(ThreadCount);
    // Comes second because the used count is clamped to the threads that exist.
    SetRenderPrepareHelperThreadCount_Used(ThreadCount);
}

TQMX_RenderPrepareHelperThreadManager::~TQMX_RenderPrepareHelperThreadManager() {
    SetRenderPrepareHelperThreadCount(0);
}

bool TQMX_RenderPrepareHelperThreadManager::IsHelperThread() { return tl_renderPrepareHelper; }

int TQMX_RenderPrepareHelperThreadManager::DefaultHelperThreadCount() {
    const int cores = int(std::thread::hardware_concurrency());
    // The library may report 0 when it cannot tell, which gives no helpers, as one core does; 8
    // cores give 7.
    return cores > 1 ? cores - 1 : 0;
}

int TQMX_RenderPrepareHelperThreadManager::RenderPrepareHelperThreadCount() const {
    std::lock_guard lock(FHelpersCS);
    return int(FHelpers.size());
}

void TQMX_RenderPrepareHelperThreadManager::SetRenderPrepareHelperThreadCount(int Count) {
    Count = std::max(Count, 0);
    std::unique_lock lock(FHelpersCS);
    // The wait releases the mutex so that ending runs can count down. Afterwards it stays held,
    // which keeps new runs from starting. A job must not call this, as it would wait for its own
    // run.
    FNoRunCv.wait(lock, [this] { return FRunsInProgress.load() == 0; });
    while (int(FHelpers.size()) > Count) {
        std::unique_ptr<THelper> helper = std::move(FHelpers.back());
        FHelpers.pop_back();
        StopHelper(helper.get());
    }
    while (int(FHelpers.size()) < Count) {
        auto helper = std::make_unique<THelper>();
        helper->Index = int(FHelpers.size());
        // Stays valid when the unique_ptr moves into the vector, since the object itself does not
        // move.
        THelper* raw = helper.get();
        helper->Thread = std::thread([this, raw] { HelperLoop(raw); });
        helper->Id = helper->Thread.get_id();
        FHelpers.push_back(std::move(helper));
    }
    // Lowering the count lowers the used count with it; raising it from 4 to 8 leaves 4 in use.
    if (FThreadCount_Used.load() > Count) FThreadCount_Used.store(Count);
}

void TQMX_RenderPrepareHelperThreadManager::SetRenderPrepareHelperThreadCount_Used(int Count) {
    std::lock_guard lock(FHelpersCS);
    FThreadCount_Used.store(std::clamp(Count, 0, int(FHelpers.size())));
}

void TQMX_RenderPrepareHelperThreadManager::StopHelper(THelper* Helper) {
    {
        std::lock_guard lock(Helper->CS);
        // Set under the lock, or a helper between its test and its sleep could miss the wake-up.
        Helper->Terminated = true;
    }
    Helper->Wake.notify_all();
    if (Helper->Thread.joinable()) Helper->Thread.join();
}

bool TQMX_RenderPrepareHelperThreadManager::Execute_Multithreaded(const TJob& Work, const TJob& Init,
                                                                  bool DoMultithreading, int MostHelpers) {
    if (!Work || !Init) return false;
    if (!DoMultithreading || MostHelpers <= 0 || FThreadCount_Used.load() == 0 || ApplicationIsShuttingDown.load()) {
        Init();
        Work();
        return false;
    }
    auto run = std::make_shared<TRun>();
    run->Work = Work;
    std::vector<THelper*> helpers;
    {
        std::lock_guard lock(FHelpersCS);
        // Counting under the same lock as the pointer copies keeps
        // SetRenderPrepareHelperThreadCount from ending these helpers before the run is over.
        FRunsInProgress.fetch_add(1);
        const int used = std::min(FThreadCount_Used.load(), int(FHelpers.size()));
        for (int i = 0; i < used; ++i) helpers.push_back(FHelpers[size_t(i)].get());
    }
    // Runs before anything is queued, so helpers see what it prepared.
    Init();
    const std::thread::id self = std::this_thread::get_id();
    int woken = 0;
    for (THelper* helper : helpers) {
        if (helper->Id == self) continue;  // a helper never queues work onto itself
        // With MostHelpers = 3 the fourth candidate ends the loop; the calling helper skipped
        // above does not count.
        if (woken++ == MostHelpers) break;
        {
            std::lock_guard lock(helper->CS);
            helper->Queue.push_back(run);
        }
        helper->Wake.notify_one();
    }
    std::exception_ptr failure;
    try {
        Work();
    } catch (...) {
        // Held back until all helpers have left, as they may still be using data the caller owns.
        failure = std::current_exception();
    }
    bool helped = false;
    {
        std::unique_lock lock(run->CS);
        // Shares a lock with the helper's sign-in: a helper is either counted and waited for, or
        // finds the run closed and skips it.
        run->Closed = true;
        helped = run->Working > 0;
        run->Left.wait(lock, [&run] { return run->Working == 0; });
    }
    {
        std::lock_guard lock(FHelpersCS);
        // Done under the mutex so that a thread waiting for zero cannot miss the change between
        // its test and its sleep.
        FRunsInProgress.fetch_sub(1);
    }
    FNoRunCv.notify_all();
    if (failure) std::rethrow_exception(failure);
    return helped;
}

void TQMX_RenderPrepareHelperThreadManager::HelperLoop(THelper* Helper) {
    tl_renderPrepareHelper = true;
    RegisterCurrentThreadName(QStringLiteral("ZEL mirevo_Manager: RendererHelperThread[") +
                              QString::number(Helper->Index) + QStringLiteral("/") +
                              QString::number(FThreadCount_Used.load()) + QStringLiteral("]"));
    for (;;) {
        std::shared_ptr<TRun> run;
        {
            std::unique_lock lock(Helper->CS);
            Helper->Wake.wait(lock, [Helper] { return Helper->Terminated || !Helper->Queue.empty(); });
            if (Helper->Terminated) return;
            run = std::move(Helper->Queue.front());
            Helper->Queue.pop_front();
        }
        {
            std::lock_guard lock(run->CS);
            if (run->Closed) continue;  // all items taken already
            ++run->Working;
        }
        // An exception leaving a thread function would end the program. Catching it here also
        // makes sure that Working is counted down, without which the caller would wait forever.
        try {
            FNumThreadLoops.fetch_add(1);
            run->Work();
        } catch (...) {
            helperPoolLog(QStringLiteral("TQMX_RenderPrepareHelperThread.Execute(RenderPrepareHelperThreadFunction) "
                                         "Exception: ") +
                          ExceptionText(std::current_exception()));
        }
        {
            std::lock_guard lock(run->CS);
            --run->Working;
        }
        // The local shared_ptr keeps the run alive here even if the caller has already returned.
        run->Left.notify_all();
    }
}
