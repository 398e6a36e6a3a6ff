// The extra windowed swap chain: an editor's preview drawn with the
// renderer's device into a window of its own.

#include "renderer_core/QMX_ExtraWindowedSwapChain.h"

#include "foundation/Global_Log.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"

#include <QScopeGuard>

#include <algorithm>

using namespace zelgpu;

namespace {

void extraSwapChainLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

// The central result check, without message box and without raising.
HRESULT extraSwapChainCheck(HRESULT Result, const QString& Operation) {
    return DXCheckResult(Result, false, false, Operation);
}

}  // namespace

// Creates no GPU object yet; the first Prepare does. The renderer is held as a plain pointer and
// not owned, so it must outlive the use of this object.
TQMX_ExtraWindowedSwapChain::TQMX_ExtraWindowedSwapChain(TQMX_D3D_Renderer* Assigned_Renderer,
                                                         TQMX_ExtraRenderWindow AssignedRenderWindow)
    : FRenderer(Assigned_Renderer),
      FRenderWindow(std::move(AssignedRenderWindow)),
      FCommandManager(std::make_unique<TQMX_D3D12_Renderer_CommandManager>()) {}

TQMX_ExtraWindowedSwapChain::~TQMX_ExtraWindowedSwapChain() {
    // A frame left open is dropped unexecuted and gives the lock back.
    if (FPrepared && FRenderer) {
        if (FCommandManager->Renderer_CommandList()->ActiveCommandListState == clsRecord)
            FCommandManager->CommandList_Close(nullptr);
    }
    FFrameLock.Unlock();
    FPrepared = false;
    // The command manager has to exist here, because the release waits on its queue. That is why
    // it is reset last.
    ReleaseSwapChain(true);
    FDescriptorHeap_CPU_RTV_Backbuffers.reset();
    FCommandManager.reset();
}

void TQMX_ExtraWindowedSwapChain::ReleaseSwapChain(bool FullRelease) {
    // The GPU may still be working on the back buffers, so the queue is drained before their
    // references go.
    if (FCommandManager && FCommandManager->CommandList()) FCommandManager->CommandQueue_Flush_All();
    // Points into the vector that is cleared below and would dangle.
    FCurrentBackbufferPtr = nullptr;
    for (TQMX_Renderer_Surface& surface : FSwapChainRenderTargets) {
        if (surface.Surface12) surface.Surface12->SetToNil(true);
        surface.SetToNil();
    }
    FSwapChainRenderTargets.clear();
    // Without FullRelease the swap chain and what it was made for stay; the emptied surface list
    // makes CreateBackbufferViews fetch the buffers again.
    if (FullRelease) {
        FSwapChain.reset();
        FSwapChainDevice.reset();
        FSwapChainWindow = {};
        FSwapChainClientSize = {};
        FSwapChainDESC1_Windowed = TGpuSwapChainDesc{0, 0, GPU_FORMAT_UNKNOWN, 0};
    }
}

// The members are set only after success, so after a failure FSwapChain stays empty and Prepare
// can tell by it.
HRESULT TQMX_ExtraWindowedSwapChain::CreateSwapChain(const TGpuDevicePtr& Device, const TGpuXcbWindow& Window,
                                                     const QSize& Client) {
    TGpuSwapChainDesc desc;
    desc.Width = uint32_t(Client.width());
    desc.Height = uint32_t(Client.height());
    desc.Format = GPU_FORMAT_R8G8B8A8_UNORM;
    desc.BufferCount = 2;
    TGpuSwapChainPtr chain;
    HRESULT hr = Device->CreateSwapChainForXcbWindow(FCommandManager->CommandQueue(), Window, desc, chain);
    // Only an unsupported format is worth a second try; any other error goes straight to the check
    // below.
    if (hr == GPU_ERROR_UNSUPPORTED) {
        // Window systems that show no RGBA buffers take the renderer's own
        // format.
        desc.Format = GPU_FORMAT_B8G8R8A8_UNORM;
        hr = Device->CreateSwapChainForXcbWindow(FCommandManager->CommandQueue(), Window, desc, chain);
    }
    extraSwapChainCheck(hr, QStringLiteral("TQMX_ExtraWindowedSwapChain.Prepare: CreateSwapChainForHwnd()"));
    // A success code without a swap chain counts as a failure too.
    if (Failed(hr) || !chain) return Failed(hr) ? hr : E_UNEXPECTED;
    FSwapChain = chain;
    // Read back from the swap chain, as its size and buffer count may differ from those asked for.
    // The viewport and the number of views follow these values.
    FSwapChainDESC1_Windowed = chain->GetDesc();
    FSwapChainDevice = Device;
    FSwapChainWindow = Window;
    // Keeps the size asked for, not the swap chain's own. Prepare compares it with the next client
    // size, so a swap chain of another extent is not remade at every frame.
    FSwapChainClientSize = Client;
    return S_OK;
}

HRESULT TQMX_ExtraWindowedSwapChain::CreateBackbufferViews(const TGpuDevicePtr& Device) {
    const uint32_t count = FSwapChainDESC1_Windowed.BufferCount;
    // An expired device locks to null and so never equals Device; the heap is then made anew. It
    // is also replaced when it has too few descriptors.
    if (!FDescriptorHeap_CPU_RTV_Backbuffers || FDescriptorHeapDevice.lock() != Device ||
        FDescriptorHeap_CPU_RTV_Backbuffers->GetDesc().NumDescriptors < count) {
        FDescriptorHeap_CPU_RTV_Backbuffers.reset();
        TGpuDescriptorHeapDesc rtv;
        rtv.Type = TGpuDescriptorHeapType::Rtv;
        rtv.NumDescriptors = std::max<uint32_t>(count, 2);
        const HRESULT hr = extraSwapChainCheck(
            Device->CreateDescriptorHeap(rtv, FDescriptorHeap_CPU_RTV_Backbuffers),
            QStringLiteral("TQMX_ExtraWindowedSwapChain.Prepare: FDescriptorHeap_CPU_RTV_Backbuffers.Init()"));
        if (Failed(hr) || !FDescriptorHeap_CPU_RTV_Backbuffers) return Failed(hr) ? hr : E_UNEXPECTED;
        FDescriptorHeapDevice = Device;
    }
    // The surfaces last as long as the swap chain: ReleaseSwapChain empties the list, so a new
    // chain always passes this line.
    if (FSwapChainRenderTargets.size() == count) return S_OK;
    HRESULT result = S_OK;
    FCurrentBackbufferPtr = nullptr;
    FSwapChainRenderTargets.clear();
    FSwapChainRenderTargets.resize(count);
    const uint32_t step = Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::Rtv);
    for (uint32_t i = 0; i < count; ++i) {
        TQMX_Renderer_Surface& surface = FSwapChainRenderTargets[i];
        surface.CheckInit();
        TQMX_Renderer_D3D12_Resource& r = *surface.Surface12;
        const QString head =
            QStringLiteral("TQMX_ExtraWindowedSwapChain.Prepare.DXGI_SwapChain.GetBuffer(") + QString::number(i);
        const HRESULT hr = extraSwapChainCheck(FSwapChain->GetBuffer(i, r.GPUResource), head + u')');
        if (Failed(hr) || !r.GPUResource) {
            extraSwapChainLog(head + QStringLiteral(") failed: GPUResource = nil"));
            // One missing buffer fails the whole call, but the loop goes on so that each missing
            // buffer is logged.
            if (!Failed(result)) result = E_UNEXPECTED;
            continue;
        }
        surface.DebugName =
            QStringLiteral("TQMX_ExtraWindowedSwapChain.Prepare.SwapChainSurface[") + QString::number(i) + u']';
        r.DebugName_GPU = surface.DebugName;
        r.GPUResource->SetName(r.DebugName_GPU.toStdString());
        // The tracked state starts as present, the same state Present returns the buffer to before
        // it is shown.
        r.GPUResource_State = GPU_RESOURCE_STATE_PRESENT;
        r.GPUResource_HeapProperties.Type = TGpuHeapType::Default;
        const TGpuResourceDesc desc = r.GPUResource_GetDesc();
        surface.RTVDescriptorHandle12 = FDescriptorHeap_CPU_RTV_Backbuffers->GetCPUDescriptorHandleForHeapStart();
        // Views lie one descriptor step apart: buffer 0 at the heap's start, buffer 1 one step
        // further.
        surface.RTVDescriptorHandle12.ptr += size_t(i) * step;
        Device->CreateRenderTargetView(r.GPUResource.get(), nullptr, surface.RTVDescriptorHandle12);
        surface.RTViewDesc12.ViewDimension = TGpuViewDimension::Texture2D;
        surface.RTViewDesc12.Format = desc.Format;
        // The first buffer's actual format replaces the one in the description, so SwapChainDesc
        // reports what is really drawn into.
        if (i == 0) FSwapChainDESC1_Windowed.Format = desc.Format;
    }
    return result;
}

// Runs in a fixed order: device, lock, command manager, swap chain, views, recording. Each step
// needs the ones before it, and each exit after the lock is taken passes through the scope guard.
HRESULT TQMX_ExtraWindowedSwapChain::Prepare(bool Clear) {
    if (FPrepared) {
        // A frame is open already: the caller missed its Present.
        extraSwapChainLog(QStringLiteral("TQMX_ExtraWindowedSwapChain.Prepare: frame still open"));
        return E_FAIL;
    }
    // Step 1: only a device that is ready.
    TGpuDevicePtr device;
    if (!FRenderer || !FRenderer->D3D12_DeviceIfReady(device) || !device) {
        // Swap chain and buffers belong to the device that is gone or not ready, so they are
        // dropped in full and built again once a device is there.
        ReleaseSwapChain(true);
        return cQMX_ExtraSwapChain_NotReady;
    }
    // Step 2: the rendering lock, given up after the time-out.
    TQMX_RenderingLock rendering(FRenderer, RenderingLockTimeOutMS);
    if (!rendering) {
        extraSwapChainLog(QStringLiteral("TQMX_ExtraWindowedSwapChain.Prepare: rendering lock not free within %1 ms")
                              .arg(RenderingLockTimeOutMS));
        return cQMX_ExtraSwapChain_NotReady;
    }
    // Starts as a failure, so an exit before any step has succeeded is treated as one by the
    // guard.
    HRESULT result = E_FAIL;
    bool recording = false;
    // Declared after the lock, so it runs before the lock's own destructor. On success it moves
    // the lock into FFrameLock, where it stays until Present; otherwise it undoes what was begun
    // and unlocks.
    const auto close = qScopeGuard([&] {
        if (Succeeded(result)) {
            FPrepared = true;
            FFrameLock = std::move(rendering);
            return;
        }
        // A list left recording is closed unexecuted.
        if (recording && FCommandManager->Renderer_CommandList()->ActiveCommandListState == clsRecord)
            FCommandManager->CommandList_Close(nullptr);
        FCurrentBackbufferPtr = nullptr;
        FPrepared = false;
        rendering.Unlock();
    });
    try {
        // Step 3: the command manager (kept while nothing changed).
        result = extraSwapChainCheck(
            FCommandManager->Init(QStringLiteral("TQMX_ExtraWindowedSwapChain.FCommandManager"), device.get(), 2,
                                  TGpuCommandListType::Direct, nullptr, GPU_COMMAND_QUEUE_PRIORITY_NORMAL, 0, 0),
            QStringLiteral("TQMX_ExtraWindowedSwapChain.Prepare: FCommandManager.Init()"));
        if (Failed(result)) return result;
        // Step 4: a swap chain of another device, window or size goes.
        const TGpuXcbWindow window = FRenderWindow.XcbWindow ? FRenderWindow.XcbWindow() : TGpuXcbWindow{};
        const QSize client = FRenderWindow.ClientSize ? FRenderWindow.ClientSize() : QSize();
        // A resize from 400 x 300 to 500 x 300 is enough to replace the swap chain. A device that
        // has expired locks to null and counts as another one.
        if (FSwapChain &&
            (FSwapChainDevice.lock() != device || client != FSwapChainClientSize ||
             window.Connection != FSwapChainWindow.Connection || window.Window != FSwapChainWindow.Window))
            ReleaseSwapChain(true);
        // Step 5: the swap chain on the window.
        bool created = false;
        // A window without area, such as a collapsed panel, gets no swap chain.
        if (!FSwapChain && window.Connection && window.Window && client.width() > 0 && client.height() > 0 &&
            device->SupportsPresentation()) {
            result = CreateSwapChain(device, window, client);
            created = FSwapChain != nullptr;
        }
        if (!FSwapChain) {
            // When the creation was skipped, result still holds the command manager's success and
            // has to become a failure, or the guard would open a frame.
            if (!Failed(result)) result = E_FAIL;
            return result;
        }
        FViewPort =
            TGpuViewport{0, 0, float(FSwapChainDESC1_Windowed.Width), float(FSwapChainDESC1_Windowed.Height), 0, 1};
        // Steps 6 and 7: a render-target view per back buffer.
        result = CreateBackbufferViews(device);
        if (Failed(result)) return result;
        // Step 8: the current back buffer, bound and cleared.
        const uint32_t index = FSwapChain->GetCurrentBackBufferIndex();
        // The views may not cover the index, or the buffer may be nil; binding it would then have
        // no valid target.
        if (index >= FSwapChainRenderTargets.size() || FSwapChainRenderTargets[index].IsNil()) {
            result = E_UNEXPECTED;
            return result;
        }
        FCurrentBackbufferPtr = &FSwapChainRenderTargets[index];
        result = FCommandManager->CommandAllocator_Reset(true);
        if (Failed(result)) return result;
        result = FCommandManager->CommandList_BeginRecording();
        if (Failed(result)) return result;
        // Set only once recording has begun, so the guard does not close a list that was never
        // opened.
        recording = true;
        TQMX_D3D12_Renderer_CommandList* list = FCommandManager->Renderer_CommandList();
        result = FRenderer->SetRendertargetAndDepthStencilBuffer(FCurrentBackbufferPtr, nullptr,
                                                                 QStringLiteral("TQMX_ExtraWindowedSwapChain.Prepare"),
                                                                 FCommandManager.get(), true);
        if (Failed(result)) return result;
        list->SetViewport12(FViewPort);
        list->CommandList->RSSetScissorRects(1, &FRenderer->D3D12_ScissorRect());
        // A new swap chain's buffers have undefined contents, so they are cleared even when the
        // caller did not ask.
        if (Clear || created) {
            const float transparent[4] = {0, 0, 0, 0};
            list->CommandList->ClearRenderTargetView(FCurrentBackbufferPtr->RTVDescriptorHandle12, transparent, 0,
                                                     nullptr);
        }
        result = S_OK;
    } catch (...) {
        // An exception can arrive while result holds the success of an earlier step; without this
        // the guard would take the frame as open.
        if (!Failed(result)) result = E_UNEXPECTED;
        extraSwapChainLog(QStringLiteral("TQMX_ExtraWindowedSwapChain.Prepare exception: ") +
                          ExceptionText(std::current_exception()));
        // The state after an exception is unknown, so the next Prepare starts from a new swap
        // chain.
        ReleaseSwapChain(true);
    }
    return result;
}

// The counterpart of Prepare: barrier, execution and presentation follow in this order, as the
// buffer must be in the present state before it is shown.
HRESULT TQMX_ExtraWindowedSwapChain::Present() {
    // Only a frame that Prepare opened holds the lock to give back.
    if (!FPrepared) return E_FAIL;
    // Runs on each return below and after exceptions, so the next Prepare finds no open frame and
    // the renderer gets its lock back even when presenting failed.
    const auto leave = qScopeGuard([this] {
        FCurrentBackbufferPtr = nullptr;
        FPrepared = false;
        FFrameLock.Unlock();
    });
    if (!FRenderer || !FSwapChain || !FCommandManager || !FCurrentBackbufferPtr) return E_FAIL;
    HRESULT hr = E_FAIL;
    try {
        TQMX_D3D12_Renderer_CommandList* list = FCommandManager->Renderer_CommandList();
        if (FCurrentBackbufferPtr->Surface12->GPUResource_State != GPU_RESOURCE_STATE_PRESENT)
            FRenderer->D3D12_ResourceBarrier(list, FCurrentBackbufferPtr->Surface12.get(),
                                             FCurrentBackbufferPtr->Surface12->GPUResource_State,
                                             GPU_RESOURCE_STATE_PRESENT);
        list->ResetActiveRendertargets();
        hr = extraSwapChainCheck(
            FCommandManager->CommandList_EndRecordingAndExecute(true, false),
            QStringLiteral("TQMX_ExtraWindowedSwapChain.Present: CommandList_EndRecordingAndExecute"));
        // A list that did not execute leaves nothing to show, so the swap chain is not presented.
        if (Failed(hr)) return hr;
        hr = FSwapChain->Present(1, 0);
        // The window changed under the swap chain: the next Prepare makes a
        // new one.
        if (hr == GPU_ERROR_SWAPCHAIN_OUT_OF_DATE) {
            FCurrentBackbufferPtr = nullptr;
            // The code is still returned, so the caller sees a failure for this frame although the
            // next Prepare can recover.
            ReleaseSwapChain(true);
        } else {
            extraSwapChainCheck(hr, QStringLiteral("TQMX_ExtraWindowedSwapChain.Present: SwapChain.Present"));
        }
    } catch (...) {
        // As in Prepare: hr may still hold the success of the execution when the exception comes.
        if (!Failed(hr)) hr = E_UNEXPECTED;
        extraSwapChainLog(QStringLiteral("TQMX_ExtraWindowedSwapChain.Present exception: ") +
                          ExceptionText(std::current_exception()));
    }
    return hr;
}

namespace {

// An editor preview's swap chain and the renderer it belongs to.
struct TExtraWindowedFrameState {
    // Not owned; compared with the caller's renderer to tell whether the kept chain still fits.
    TQMX_D3D_Renderer* Renderer = nullptr;
    std::unique_ptr<TQMX_ExtraWindowedSwapChain> Chain;
};

}  // namespace

HRESULT PaintExtraWindowedFrame(TQMX_D3D_Renderer* Renderer, const std::function<TQMX_ExtraRenderWindow()>& Window,
                                std::shared_ptr<void>& State,
                                const std::function<void(TQMX_D3D12_Renderer_CommandManager*)>& Draw) {
    if (!Renderer || !Window) return E_FAIL;
    // The cast is unchecked, so State must hold nothing but what this function stored there. An
    // empty State gives a null frame.
    auto frame = std::static_pointer_cast<TExtraWindowedFrameState>(State);
    if (!frame || frame->Renderer != Renderer) {
        State.reset();
        // The assignment lets go of the old frame before the new chain is built, so an old swap
        // chain nobody else holds is gone by then.
        frame = std::make_shared<TExtraWindowedFrameState>();
        frame->Renderer = Renderer;
        // Window is asked only here. Later changes of size come through the functions in the
        // returned record, which Prepare calls each time.
        frame->Chain = std::make_unique<TQMX_ExtraWindowedSwapChain>(Renderer, Window());
        State = frame;
    }
    TQMX_ExtraWindowedSwapChain& chain = *frame->Chain;
    const HRESULT prepared = chain.Prepare(true);
    // State is kept, so a later paint tries again with the same object, for instance after a
    // not-ready answer.
    if (Failed(prepared)) return prepared;
    const float background[4] = {0, 0, 0, 1};
    // Prepare left the buffer transparent; this second clear sets alpha to 1, so areas Draw leaves
    // untouched show as solid black.
    chain.CommandManager()->CommandList()->ClearRenderTargetView(chain.CurrentBackbuffer()->RTVDescriptorHandle12,
                                                                 background, 0, nullptr);
    // Draw may be empty, which shows a plain black frame. It records into the open list and must
    // leave closing it to Present.
    if (Draw) Draw(chain.CommandManager());
    return chain.Present();
}
