/*
 * Defers the release of shared interfaces until the renderer has moved past the frames that may
 * still use them. AddInterfaceToRelease stamps each handed-over reference with a frame number and
 * wakes a thread running Execute, which drops the references whose number has passed. FLock guards
 * the list, while the events carry the wake-up, the "list is empty" state and the thread's end.
 * The event methods are built on a mutex and condition variable, with registered waiters so that
 * one thread can wait for two events.
 */
#include "renderer_foundation/QMX_D3D_Renderer_InterfacesToReleaseList.h"

#include "foundation/Global_Log.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

void TQMX_ManualResetEvent::Set() {
    // The waiters are told under the event's lock: a waiter that has removed
    // itself (under the same lock) is never touched again.
    std::lock_guard<std::mutex> guard(FLock);
    FSet = true;
    // Waking everyone is right for an auto-reset event too: the first waiter to get the lock
    // clears FSet in WaitFor, and the others find their condition false and sleep on.
    FChanged.notify_all();
    for (TWaiter* w : FWaiters) {
        std::lock_guard<std::mutex> waiterGuard(w->Lock);
        w->Signalled = true;
        w->Changed.notify_all();
    }
}

void TQMX_ManualResetEvent::Reset() {
    std::lock_guard<std::mutex> guard(FLock);
    FSet = false;
}

void TQMX_ManualResetEvent::Pulse() {
    std::lock_guard<std::mutex> guard(FLock);
    FSet = false;
    // The event stays unset, so waiters recognise a pulse by the changed count. A WaitFor that
    // starts afterwards reads the new count and is not released by it.
    ++FPulses;
    FChanged.notify_all();
}

bool TQMX_ManualResetEvent::WaitFor(uint32_t TimeOutMS) {
    std::unique_lock<std::mutex> lock(FLock);
    const uint64_t pulses = FPulses;
    const auto released = [&] { return FSet || FPulses != pulses; };
    bool ok;
    // 0xFFFFFFFF means no time limit; a timeout of 0 just tests the current state.
    if (TimeOutMS == 0xFFFFFFFFu) {
        FChanged.wait(lock, released);
        ok = true;
    } else {
        ok = FChanged.wait_for(lock, std::chrono::milliseconds(TimeOutMS), released);
    }
    if (ok && FSet && FAutoReset) FSet = false;
    return ok;
}

bool TQMX_ManualResetEvent::IsSet() {
    std::lock_guard<std::mutex> guard(FLock);
    return FSet;
}

// Tests without blocking and, on an auto-reset event, consumes the signal under the same lock, so
// one Set satisfies one taker.
bool TQMX_ManualResetEvent::TryTake() {
    std::lock_guard<std::mutex> guard(FLock);
    if (!FSet) return false;
    if (FAutoReset) FSet = false;
    return true;
}

void TQMX_ManualResetEvent::AddWaiter(TWaiter* W) {
    std::lock_guard<std::mutex> guard(FLock);
    FWaiters.push_back(W);
}

void TQMX_ManualResetEvent::RemoveWaiter(TWaiter* W) {
    std::lock_guard<std::mutex> guard(FLock);
    std::erase(FWaiters, W);
}

// Returns 0 for A, 1 for B or -1 on timeout; A wins when both are set. The waiter is registered
// before the first TryTake, so a Set arriving between the test and the wait is kept in Signalled.
int TQMX_ManualResetEvent::WaitForEither(TQMX_ManualResetEvent& A, TQMX_ManualResetEvent& B, uint32_t TimeOutMS) {
    TWaiter waiter;
    A.AddWaiter(&waiter);
    B.AddWaiter(&waiter);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOutMS);
    int result = -1;
    for (;;) {
        if (A.TryTake()) {
            result = 0;
            break;
        }
        if (B.TryTake()) {
            result = 1;
            break;
        }
        std::unique_lock<std::mutex> lock(waiter.Lock);
        if (TimeOutMS == 0xFFFFFFFFu) {
            waiter.Changed.wait(lock, [&] { return waiter.Signalled; });
        } else if (!waiter.Changed.wait_until(lock, deadline, [&] { return waiter.Signalled; })) {
            // Set locks the event first and the waiter second. Calling TryTake with the waiter
            // still locked would reverse that order and could deadlock.
            lock.unlock();
            result = A.TryTake() ? 0 : B.TryTake() ? 1 : -1;
            break;
        }
        // Signalled is only a hint: another thread may already have taken an auto-reset event, so
        // the loop tests both again and keeps the original deadline.
        waiter.Signalled = false;
    }
    // The waiter lives on this stack frame, so both events must forget it before the return.
    A.RemoveWaiter(&waiter);
    B.RemoveWaiter(&waiter);
    return result;
}

TQMX_D3D_Renderer_InterfacesToReleaseList::TQMX_D3D_Renderer_InterfacesToReleaseList(TQMX_ReleaserRenderer Renderer)
    : FRenderer(std::move(Renderer)) {
    FThread = std::thread([this] { Execute(); });
}

TQMX_D3D_Renderer_InterfacesToReleaseList::~TQMX_D3D_Renderer_InterfacesToReleaseList() {
    // The flag is set before the event, so the thread sees it once woken, even if its own Reset
    // swallows the signal.
    FTerminate = true;
    FCheckForReleaseInterfaces_Event.Set();
    if (!FTerminated_Event.WaitFor(TerminateTimeOutMS))
        RendererHintText(
            QStringLiteral("TQMX_D3D_Renderer_InterfacesToReleaseList.Destroy: thread did not end within ") +
            QString::number(TerminateTimeOutMS) + QStringLiteral(" ms, waiting for it"));
    // The timeout above only produces a message; the join still waits, so the thread cannot
    // outlive the members it uses.
    FThread.join();
    std::lock_guard<std::recursive_mutex> guard(FLock);
    ReleaseAllAndClear();
}

void TQMX_D3D_Renderer_InterfacesToReleaseList::Execute() {
    RegisterCurrentThreadName(QStringLiteral("ZEL Resource-Releaser"));
    while (!FTerminate) {
        // An empty list sleeps until something is handed over: an idle
        // renderer's releaser does not wake ten times a second.
        FCheckForReleaseInterfaces_Event.WaitFor(Count() == 0 ? 0xFFFFFFFFu : 100);
        // Reset comes before the check: a hand-over signalled earlier is already in the list, and
        // a later one sets the event again.
        FCheckForReleaseInterfaces_Event.Reset();
        if (FTerminate) break;
        CheckForReleaseInterfaces();
    }
    FTerminated_Event.Set();
}

// Takes over the caller's reference and leaves aInterface empty; a null pointer is ignored.
void TQMX_D3D_Renderer_InterfacesToReleaseList::AddInterfaceToRelease(std::shared_ptr<void>& aInterface) {
    if (!aInterface) return;
    {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        auto item = std::make_unique<TQMX_D3D_Renderer_InterfacesToReleaseList_Item>();
        item->InterfaceToRelease = aInterface;
        // With frame 10 and 2 back buffers the stamp is 13, and as the check needs a strictly
        // smaller stamp, the release comes at frame 14 or later.
        item->RenderFrameNr = (FRenderer.RenderFrameNr ? FRenderer.RenderFrameNr() : 0) +
                              (FRenderer.BackbufferCount ? FRenderer.BackbufferCount() : 0) + 1;
        FList.push_back(std::move(item));
    }
    FIsEmpty_Event.Reset();
    FCheckForReleaseInterfaces_Event.Set();
    aInterface.reset();
}

void TQMX_D3D_Renderer_InterfacesToReleaseList::CheckForReleaseInterfaces() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    const uint64_t now = FRenderer.RenderFrameNr ? FRenderer.RenderFrameNr() : 0;
    int released = 0;
    size_t i = 0;
    while (i < FList.size()) {
        try {
            if (FList[i]->RenderFrameNr < now) {
                // The item leaves the list before its reference is dropped, so the index stays
                // valid even if that release adds to the list on this thread, which the recursive
                // lock permits.
                std::unique_ptr<TQMX_D3D_Renderer_InterfacesToReleaseList_Item> item = std::move(FList[i]);
                FList.erase(FList.begin() + ptrdiff_t(i));
                item->InterfaceToRelease.reset();
                ++released;
            } else {
                ++i;
            }
        } catch (...) {
            RendererHintText(QStringLiteral("TQMX_D3D_Renderer_InterfacesToReleaseList.Clear exception:") +
                             ExceptionText(std::current_exception()));
        }
    }
    if (released > 0)
        RendererHintText(QStringLiteral("TQMX_D3D_Renderer_InterfacesToReleaseList: ") + QString::number(released) +
                         QStringLiteral(" resources released, ") + QString::number(FList.size()) +
                         QStringLiteral(" left"));
    if (FList.empty()) FIsEmpty_Event.Set();
}

// Drops every reference whatever its frame stamp. The size is read anew on each pass, so items
// appended during a release are reached as well.
void TQMX_D3D_Renderer_InterfacesToReleaseList::ReleaseAllAndClear() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    for (size_t i = 0; i < FList.size(); ++i) {
        try {
            std::unique_ptr<TQMX_D3D_Renderer_InterfacesToReleaseList_Item> item = std::move(FList[i]);
            if (item) item->InterfaceToRelease.reset();
        } catch (...) {
            RendererHintText(QStringLiteral("TQMX_D3D_Renderer_InterfacesToReleaseList.ReleaseAllAndClear(") +
                             QString::number(i) + QStringLiteral(" of ") + QString::number(FList.size()) +
                             QStringLiteral(") exception:") + ExceptionText(std::current_exception()));
        }
    }
    FList.clear();
    FIsEmpty_Event.Set();
}

void TQMX_D3D_Renderer_InterfacesToReleaseList::ForceReleaseToCurrentFrameNr() {
    // Each frame's end: an empty list has nothing to check, and the thread
    // is woken by the next hand-over anyway.
    if (Count() > 0) FCheckForReleaseInterfaces_Event.Set();
}

// Returns false if the list was not reported empty within TimeOut; it waits only and does not
// hasten any release.
bool TQMX_D3D_Renderer_InterfacesToReleaseList::WaitForEmpty(uint32_t TimeOut) {
    return FIsEmpty_Event.WaitFor(TimeOut);
}

int TQMX_D3D_Renderer_InterfacesToReleaseList::Count() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return int(FList.size());
}
