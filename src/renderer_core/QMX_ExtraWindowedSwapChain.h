#pragma once
// A second swap chain of the renderer's device on a window of its own (an
// editor's preview panel). Each paint calls Prepare, records its drawing on
// CommandManager()'s list into the bound back buffer, and calls Present.
// The object has its own command queue (its command manager), swap chain
// and render-target views; it shares the device and the rendering lock
// with the renderer. Main thread only.

#include "platform/gpu/ZelGpu.h"
#include "renderer_core/QMX_D3D_Renderer_Locks.h"
#include "renderer_foundation/QMX_D3D_Renderer_ResourceManager.h"
#include "renderer_foundation/QMX_Renderer_ImageRecords.h"

#include <QSize>

#include <functional>
#include <memory>
#include <vector>

class TQMX_D3D_Renderer;

// Answered by Prepare while the renderer has no device to offer (it is
// initialising or its device went), or while its frame holds the rendering
// lock past the time-out.
constexpr HRESULT cQMX_ExtraSwapChain_NotReady = HRESULT(0x80040402);

// The window drawn into: its X window (none: no swap chain can be made) and
// its client size in pixels, asked at every Prepare.
struct TQMX_ExtraRenderWindow {
    std::function<zelgpu::TGpuXcbWindow()> XcbWindow;
    std::function<QSize()> ClientSize;
};

class TQMX_ExtraWindowedSwapChain {
public:
    TQMX_ExtraWindowedSwapChain(TQMX_D3D_Renderer* Assigned_Renderer, TQMX_ExtraRenderWindow AssignedRenderWindow);
    ~TQMX_ExtraWindowedSwapChain();
    TQMX_ExtraWindowedSwapChain(const TQMX_ExtraWindowedSwapChain&) = delete;
    TQMX_ExtraWindowedSwapChain& operator=(const TQMX_ExtraWindowedSwapChain&) = delete;

    // Waits for the object's queue, drops the back buffers and with
    // FullRelease the swap chain as well.
    void ReleaseSwapChain(bool FullRelease);
    // Opens a frame: on success the rendering lock is held, the current back
    // buffer is bound as the only render target of CommandManager()'s
    // recording list, viewport and scissor set, and the buffer cleared to
    // transparent black when Clear is set or the swap chain is new. On
    // failure nothing is held and Present must not follow.
    HRESULT Prepare(bool Clear);
    // Closes the frame opened by a successful Prepare: the back buffer goes
    // to the present state, the list is executed on the object's queue and
    // shown. The rendering lock is left on every path; without an open
    // frame E_FAIL and nothing is left.
    HRESULT Present();

    TQMX_D3D12_Renderer_CommandManager* CommandManager() { return FCommandManager.get(); }
    const TQMX_ExtraRenderWindow& RenderWindow() const { return FRenderWindow; }
    bool Prepared() const { return FPrepared; }
    bool HasSwapChain() const { return FSwapChain != nullptr; }
    // The back buffers' size and format (zero without a swap chain).
    zelgpu::TGpuSwapChainDesc SwapChainDesc() const { return FSwapChainDESC1_Windowed; }
    const zelgpu::TGpuViewport& ViewPort() const { return FViewPort; }
    // The back buffer of the open frame (nil outside Prepare/Present).
    TQMX_Renderer_Surface* CurrentBackbuffer() const { return FCurrentBackbufferPtr; }

    // How long Prepare waits for the renderer's frame to give the rendering
    // lock up: the main thread must not hang behind a render thread that
    // waits for it.
    uint32_t RenderingLockTimeOutMS = 500;

private:
    HRESULT CreateSwapChain(const zelgpu::TGpuDevicePtr& Device, const zelgpu::TGpuXcbWindow& Window,
                            const QSize& Client);
    HRESULT CreateBackbufferViews(const zelgpu::TGpuDevicePtr& Device);

    TQMX_D3D_Renderer* FRenderer;
    TQMX_ExtraRenderWindow FRenderWindow;
    zelgpu::TGpuSwapChainPtr FSwapChain;
    zelgpu::TGpuSwapChainDesc FSwapChainDESC1_Windowed{0, 0, zelgpu::GPU_FORMAT_UNKNOWN, 0};
    std::vector<TQMX_Renderer_Surface> FSwapChainRenderTargets;
    TQMX_Renderer_Surface* FCurrentBackbufferPtr = nullptr;
    std::unique_ptr<TQMX_D3D12_Renderer_CommandManager> FCommandManager;
    // The back buffers' render-target views: a heap of the object's own, made
    // per device (the renderer's heaps go with its device, an editor window
    // may outlive that).
    zelgpu::TGpuDescriptorHeapPtr FDescriptorHeap_CPU_RTV_Backbuffers;
    std::weak_ptr<zelgpu::TGpuDevice> FDescriptorHeapDevice;
    zelgpu::TGpuViewport FViewPort;
    bool FPrepared = false;
    // The renderer's rendering lock from a successful Prepare to Present.
    TQMX_RenderingLock FFrameLock;
    // What the swap chain was made for.
    std::weak_ptr<zelgpu::TGpuDevice> FSwapChainDevice;
    zelgpu::TGpuXcbWindow FSwapChainWindow;
    QSize FSwapChainClientSize;
};

// One frame of an editor's preview through Renderer's extra windowed swap
// chain, kept in State (made anew, on the window Window gives, when State
// holds none or one of another renderer): the back buffer cleared opaque
// black, Draw with the swap chain's command manager, presented. S_OK when
// the frame was shown; otherwise the failure (no renderer, Prepare's) and
// Draw is not called.
HRESULT PaintExtraWindowedFrame(TQMX_D3D_Renderer* Renderer, const std::function<TQMX_ExtraRenderWindow()>& Window,
                                std::shared_ptr<void>& State,
                                const std::function<void(TQMX_D3D12_Renderer_CommandManager*)>& Draw);
