#pragma once
// The deferred releaser: objects the GPU may still use are kept until the
// renderer's frame counter has passed the frame of hand-over plus the
// back-buffer count plus one, then released on the releaser's own thread.

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// An event: manual reset by default; an auto-reset event lets one wait
// through and clears itself. Pulse releases the current waiters of a
// manual-reset event and leaves it reset.
class TQMX_ManualResetEvent {
public:
    explicit TQMX_ManualResetEvent(bool InitiallySet = false, bool AutoReset = false)
        : FSet(InitiallySet), FAutoReset(AutoReset) {}
    TQMX_ManualResetEvent(const TQMX_ManualResetEvent&) = delete;
    TQMX_ManualResetEvent& operator=(const TQMX_ManualResetEvent&) = delete;
    void Set();
    void Reset();
    void Pulse();
    // True when the event is set within TimeOutMS (an auto-reset event is
    // cleared by the wait that took it).
    bool WaitFor(uint32_t TimeOutMS);
    // Set now, without waiting and without clearing an auto-reset event.
    bool IsSet();
    // Waits for whichever of the two is set first: 0 or 1, or -1 after
    // TimeOutMS. A taken auto-reset event is cleared.
    static int WaitForEither(TQMX_ManualResetEvent& A, TQMX_ManualResetEvent& B, uint32_t TimeOutMS);

private:
    struct TWaiter {
        // Guards Signalled; Changed waits on it.
        std::mutex Lock;
        std::condition_variable Changed;
        bool Signalled = false;
    };
    bool TryTake();
    void AddWaiter(TWaiter* W);
    void RemoveWaiter(TWaiter* W);

    // Guards FSet and the waiters.
    std::mutex FLock;
    std::condition_variable FChanged;
    bool FSet;
    const bool FAutoReset;
    uint64_t FPulses = 0;
    std::vector<TWaiter*> FWaiters;
};

struct TQMX_D3D_Renderer_InterfacesToReleaseList_Item {
    std::shared_ptr<void> InterfaceToRelease;
    uint64_t RenderFrameNr = 0;
};

// What the releaser reads of the renderer (not owned).
struct TQMX_ReleaserRenderer {
    std::function<uint64_t()> RenderFrameNr;
    std::function<uint32_t()> BackbufferCount;
};

class TQMX_D3D_Renderer_InterfacesToReleaseList {
public:
    // The thread starts at once.
    explicit TQMX_D3D_Renderer_InterfacesToReleaseList(TQMX_ReleaserRenderer Renderer);
    // Stops the thread (waiting at most TerminateTimeOutMS, then reporting
    // the delay) and releases everything still queued.
    ~TQMX_D3D_Renderer_InterfacesToReleaseList();
    TQMX_D3D_Renderer_InterfacesToReleaseList(const TQMX_D3D_Renderer_InterfacesToReleaseList&) = delete;
    TQMX_D3D_Renderer_InterfacesToReleaseList& operator=(const TQMX_D3D_Renderer_InterfacesToReleaseList&) = delete;

    // Takes the caller's reference and clears the variable; nothing for none.
    void AddInterfaceToRelease(std::shared_ptr<void>& aInterface);
    template <class T>
    void AddInterfaceToRelease(std::shared_ptr<T>& aInterface) {
        std::shared_ptr<void> object = std::move(aInterface);
        aInterface.reset();
        AddInterfaceToRelease(object);
    }
    // Releases every queued object now, due or not.
    void ReleaseAllAndClear();
    // Wakes the thread for a check now.
    void ForceReleaseToCurrentFrameNr();
    bool WaitForEmpty(uint32_t TimeOut);
    void Enter() { FLock.lock(); }
    void Leave() { FLock.unlock(); }
    int Count();

    static constexpr uint32_t TerminateTimeOutMS = 5000;

private:
    void Execute();
    void CheckForReleaseInterfaces();

    TQMX_ReleaserRenderer FRenderer;
    // Guards FList. Recursive: the destructor holds it and calls ReleaseAllAndClear, which
    // takes it again.
    std::recursive_mutex FLock;
    std::vector<std::unique_ptr<TQMX_D3D_Renderer_InterfacesToReleaseList_Item>> FList;
    TQMX_ManualResetEvent FTerminated_Event;
    TQMX_ManualResetEvent FCheckForReleaseInterfaces_Event;
    TQMX_ManualResetEvent FIsEmpty_Event{true};
    std::atomic<bool> FTerminate{false};
    std::thread FThread;
};
