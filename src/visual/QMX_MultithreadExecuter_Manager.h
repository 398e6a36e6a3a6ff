#pragma once
// The render-prepare helper threads: a fixed set of threads to which the
// frame preparation hands one job routine. Every helper in use runs the same
// routine, which takes work items from a shared atomic index until none is
// left; the calling thread runs it too. A run returns only when every
// thread that started the routine has left it, so every item, a helper's
// last one too, is done. Runs may nest (a job starts a run from a helper):
// a nested run waits for its own helpers the same way, and never queues work
// onto the thread that started it.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class TQMX_RenderPrepareHelperThreadManager {
public:
    using TJob = std::function<void()>;

    // ThreadCount helper threads (at least 0), all of them used.
    explicit TQMX_RenderPrepareHelperThreadManager(int ThreadCount);
    ~TQMX_RenderPrepareHelperThreadManager();
    TQMX_RenderPrepareHelperThreadManager(const TQMX_RenderPrepareHelperThreadManager&) = delete;
    TQMX_RenderPrepareHelperThreadManager& operator=(const TQMX_RenderPrepareHelperThreadManager&) = delete;

    // The calling thread is a helper thread of a pool.
    static bool IsHelperThread();
    // The cores of this machine less one (at least 0): the pool's default.
    static int DefaultHelperThreadCount();

    // Waits until no run is in progress, then makes or ends threads.
    void SetRenderPrepareHelperThreadCount(int Count);
    int RenderPrepareHelperThreadCount() const;
    // Threads a run uses, at most the thread count.
    void SetRenderPrepareHelperThreadCount_Used(int Count);
    int RenderPrepareHelperThreadCount_Used() const { return FThreadCount_Used.load(); }

    // Runs Init once on the calling thread, then Work on the calling thread
    // and on the helpers in use (all of it on the calling thread when
    // DoMultithreading is off, no helper is used or the program ends).
    // Returns when every thread that entered Work has left it; true when
    // helpers took part. At most MostHelpers helpers are woken (a run of N
    // items has work for N - 1 beside the caller; each wake costs a switch).
    bool Execute_Multithreaded(const TJob& Work, const TJob& Init, bool DoMultithreading,
                               int MostHelpers = std::numeric_limits<int>::max());

    // Job routine runs by helper threads since the last reset.
    int Info_NumThreadLoops() const { return FNumThreadLoops.load(); }
    void ResetInfo_NumThreadLoops() { FNumThreadLoops.store(0); }

private:
    struct TRun;
    struct THelper;
    void HelperLoop(THelper* Helper);
    void StopHelper(THelper* Helper);

    std::vector<std::unique_ptr<THelper>> FHelpers;
    // Guards FHelpers.
    mutable std::mutex FHelpersCS;
    std::atomic<int> FThreadCount_Used{0};
    std::atomic<int> FRunsInProgress{0};
    std::atomic<int> FNumThreadLoops{0};
    std::condition_variable FNoRunCv;
};
