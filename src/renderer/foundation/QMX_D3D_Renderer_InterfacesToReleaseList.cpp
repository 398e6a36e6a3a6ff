/*
 * Keeps interfaces alive until the frames that may still use them are past, then releases them on
 * a thread of its own. AddInterfaceToRelease takes an interface over together with a frame number;
 * the thread wakes by event, or after 100 ms at the latest, and drops the entries whose number
 * lies behind the renderer's current frame. The recursive FLock guards the list, and
 * FIsEmpty_Event tells waiters when it has run empty. The destructor ends the thread first and
 * then releases what is left, whatever its frame number.
 */
#include "renderer/foundation/QMX_D3D_Renderer_InterfacesToReleaseList.h"

#include "foundation/Global_Log.h"
#include "renderer/foundation/QMX_Renderer_Types.h"

void TQMX_ManualResetEvent::Set() {
    std::lock_guard<std::mutex> guard(FLock);
    FSet = true;
    FChanged.notify_all();
}

void TQMX_ManualResetEvent::Reset() {
    std::lock_guard<std::mutex> guard(FLock);
    FSet = false;
}

bool TQMX_ManualResetEvent::WaitFor(uint32_t TimeOutMS) {
    std::unique_lock<std::mutex> lock(FLock);
    // The predicate lets an event that is already set return at once and sends a spurious wake-up
    // back to waiting; false means the time ran out with the event still unset.
    return FChanged.wait_for(lock, std::chrono::milliseconds(TimeOutMS), [&] { return FSet; });
}

TQMX_D3D_Renderer_InterfacesToReleaseList::TQMX_D3D_Renderer_InterfacesToReleaseList(TQMX_ReleaserRenderer Renderer)
    : FRenderer(std::move(Renderer)) {
    FThread = std::thread([this] { Execute(); });
}

TQMX_D3D_Renderer_InterfacesToReleaseList::~TQMX_D3D_Renderer_InterfacesToReleaseList() {
    // The flag goes up before the event is set, so the woken thread sees it and leaves its loop
    // without another check.
    FTerminate = true;
    FCheckForReleaseInterfaces_Event.Set();
    if (!FTerminated_Event.WaitFor(TerminateTimeOutMS))
        RendererHintText(
            QStringLiteral("TQMX_D3D_Renderer_InterfacesToReleaseList.Destroy: thread did not end within ") +
            QString::number(TerminateTimeOutMS) + QStringLiteral(" ms, waiting for it"));
    FThread.join();
    std::lock_guard<std::recursive_mutex> guard(FLock);
    ReleaseAllAndClear();
}

void TQMX_D3D_Renderer_InterfacesToReleaseList::Execute() {
    RegisterCurrentThreadName(QStringLiteral("ZEL Resource-Releaser"));
    while (!FTerminate) {
        FCheckForReleaseInterfaces_Event.WaitFor(100);
        // The reset comes before the check, so a Set that arrives while the check runs is kept for
        // the next round.
        FCheckForReleaseInterfaces_Event.Reset();
        if (FTerminate) break;
        CheckForReleaseInterfaces();
    }
    FTerminated_Event.Set();
}

void TQMX_D3D_Renderer_InterfacesToReleaseList::AddInterfaceToRelease(std::shared_ptr<void>& aInterface) {
    if (!aInterface) return;
    {
        std::lock_guard<std::recursive_mutex> guard(FLock);
        auto item = std::make_unique<TQMX_D3D_Renderer_InterfacesToReleaseList_Item>();
        item->InterfaceToRelease = aInterface;
        // With frame 100 and 3 back buffers the entry gets 104, and as the check wants a number
        // below the current frame, it goes in frame 105 at the earliest.
        item->RenderFrameNr = (FRenderer.RenderFrameNr ? FRenderer.RenderFrameNr() : 0) +
                              (FRenderer.BackbufferCount ? FRenderer.BackbufferCount() : 0) + 1;
        FList.push_back(std::move(item));
    }
    FIsEmpty_Event.Reset();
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
                // The entry leaves the list before its interface is released, so a throwing
                // release cannot leave it behind to be tried again; i stays, as the next entry has
                // moved into its place.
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

// Only wakes the thread early; entries whose frame number is not yet past stay in the list.
void TQMX_D3D_Renderer_InterfacesToReleaseList::ForceReleaseToCurrentFrameNr() {
    FCheckForReleaseInterfaces_Event.Set();
}

bool TQMX_D3D_Renderer_InterfacesToReleaseList::WaitForEmpty(uint32_t TimeOut) {
    return FIsEmpty_Event.WaitFor(TimeOut);
}

int TQMX_D3D_Renderer_InterfacesToReleaseList::Count() {
    std::lock_guard<std::recursive_mutex> guard(FLock);
    return int(FList.size());
}
