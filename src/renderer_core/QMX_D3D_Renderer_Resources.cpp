// The frame's render target, its clear and its read-back: every frame the
// device backend clears the target to the background colour of the global
// status (where the first picture goes into it, unless a head's copy
// covers it whole) and copies the finished picture into a read-back buffer, which
// becomes the presented picture (PresentedPicture), opaque as the screen
// shows it.

#include "foundation/Global_StartupManager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Freeze.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_core/ZEL_OpenVR_Manager_Binding.h"

#include <QFloat16>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

using namespace zelgpu;

namespace {

void frameTargetLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

// The read-back as the screen shows it: the window system presents the
// frame's target opaque, so its alpha is not part of the picture (the
// composition may leave a head's alpha in it). Four bytes a pixel with
// alpha last in memory.
// The picture is always 32-bit RGB, the format windows paint into: the
// output window then copies it without a conversion per frame.
QImage opaqueReadback(const uint8_t* Data, uint32_t Pitch, uint32_t Width, uint32_t Height, TGpuFormat Format) {
    QImage picture(int(Width), int(Height), QImage::Format_RGB32);
    if (picture.isNull()) return picture;
    const bool Bgra = Format == GPU_FORMAT_B8G8R8A8_UNORM;
    for (uint32_t y = 0; y < Height; ++y) {
        auto* line = reinterpret_cast<uint32_t*>(picture.scanLine(int(y)));
        const uint8_t* row = Data + size_t(y) * Pitch;
        if (Format == TGpuFormat(24)) {
            // R10G10B10A2: ten bits a channel, red lowest.
            for (uint32_t x = 0; x < Width; ++x) {
                uint32_t v;
                std::memcpy(&v, row + size_t(x) * 4, 4);
                line[x] = qRgb(int((v & 0x3FFu) >> 2), int(((v >> 10) & 0x3FFu) >> 2), int(((v >> 20) & 0x3FFu) >> 2));
            }
            continue;
        }
        if (Format == TGpuFormat(10)) {
            // R16G16B16A16_FLOAT, clamped to 0..1.
            for (uint32_t x = 0; x < Width; ++x) {
                qfloat16 c[4];
                std::memcpy(c, row + size_t(x) * 8, 8);
                const auto byte = [](qfloat16 V) {
                    return int(std::lround(std::clamp(float(V), 0.0f, 1.0f) * 255.0f));
                };
                line[x] = qRgb(byte(c[0]), byte(c[1]), byte(c[2]));
            }
            continue;
        }
        std::memcpy(line, row, size_t(Width) * 4);
        // Alpha is the high byte on this byte order; red first in memory
        // swaps red and blue.
        if (Bgra)
            for (uint32_t x = 0; x < Width; ++x) line[x] |= 0xFF000000u;
        else
            for (uint32_t x = 0; x < Width; ++x)
                line[x] = 0xFF000000u | (line[x] & 0x0000FF00u) | ((line[x] & 0xFFu) << 16) | ((line[x] >> 16) & 0xFFu);
    }
    return picture;
}

}  // namespace

HRESULT TQMX_D3D_Renderer::D3D12_FrameTargets_Create() {
    if (!FD3D12_Device) return E_FAIL;
    // Frames go to the window's swap chain when it has one.
    const HRESULT chain = D3D12_SwapChain_Create();
    if (Failed(chain)) return chain;
    if (FDXGI_SwapChain) {
        FFrameTarget.reset();
        FFrameReadback.reset();
        return S_OK;
    }
    const uint32_t width = uint32_t(FRenderWindowClientWidth);
    const uint32_t height = uint32_t(FRenderWindowClientHeight);
    if (FFrameTarget) {
        const TGpuResourceDesc desc = FFrameTarget->GetDesc();
        if (desc.Width == width && desc.Height == height) return S_OK;
        FD3D12_Device->WaitIdle();
        FFrameTarget.reset();
        FFrameReadback.reset();
    }
    TGpuHeapProperties heap;
    heap.Type = TGpuHeapType::Default;
    const TGpuResourceDesc desc =
        TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, width, height, 1, 1, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    TGpuClearValue clear;
    clear.Format = GPU_FORMAT_R8G8B8A8_UNORM;
    DXCheckResult(
        FD3D12_Device->CreateCommittedResource(heap, 0, desc, GPU_RESOURCE_STATE_COMMON, &clear, FFrameTarget), false,
        true, QStringLiteral("Renderer_Initialize: CreateCommittedResource(FrameTarget)"));
    FFrameTarget->SetName("FrameTarget");
    FFrameTargetState = GPU_RESOURCE_STATE_COMMON;
    TGpuPlacedSubresourceFootprint footprint;
    uint64_t total = 0;
    FD3D12_Device->GetCopyableFootprints(desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    FFrameReadbackPitch = footprint.Footprint.RowPitch;
    heap.Type = TGpuHeapType::Readback;
    DXCheckResult(FD3D12_Device->CreateCommittedResource(heap, 0, TGpuResourceDesc::Buffer(total),
                                                         GPU_RESOURCE_STATE_COPY_DEST, nullptr, FFrameReadback),
                  false, true, QStringLiteral("Renderer_Initialize: CreateCommittedResource(FrameReadback)"));
    FFrameReadback->SetName("FrameReadback");
    if (!FFrameRTVHeap) {
        TGpuDescriptorHeapDesc rtv;
        rtv.Type = TGpuDescriptorHeapType::Rtv;
        rtv.NumDescriptors = 1;
        DXCheckResult(FD3D12_Device->CreateDescriptorHeap(rtv, FFrameRTVHeap), false, true,
                      QStringLiteral("Renderer_Initialize: CreateDescriptorHeap(FrameTarget RTV)"));
    }
    FD3D12_Device->CreateRenderTargetView(FFrameTarget.get(), nullptr,
                                          FFrameRTVHeap->GetCPUDescriptorHandleForHeapStart());
    frameTargetLog(QStringLiteral("Renderer_Initialize: frame target %1 x %2").arg(width).arg(height));
    return S_OK;
}

HRESULT TQMX_D3D_Renderer::DeviceFrameBegin() {
    TQMX_D3D12_Renderer_CommandManager* graphics = FD3D12_CommandManager_Graphics;
    FFrameRecording = false;
    FFrameRecorded = false;
    FScene_FrameUnchanged = false;
    if (!graphics || !FFrameRTVHeap) return E_FAIL;
    TGpuCpuDescriptorHandle view = FFrameRTVHeap->GetCPUDescriptorHandleForHeapStart();
    if (FDXGI_SwapChain) {
        FFrameBackBufferIndex = FDXGI_SwapChain->GetCurrentBackBufferIndex();
        FFrameCurrent.reset();
        if (Failed(FDXGI_SwapChain->GetBuffer(FFrameBackBufferIndex, FFrameCurrent)) || !FFrameCurrent) return E_FAIL;
        view.ptr += size_t(FFrameBackBufferIndex) *
                    FD3D12_Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::Rtv);
        FFrameTargetState = GPU_RESOURCE_STATE_PRESENT;
    } else {
        if (!FFrameTarget) return E_FAIL;
        FFrameCurrent = FFrameTarget;
    }
    FFrameClearView = view;
    FFrameClearPending = false;
    FFrameCopiedRects.clear();
    return S_OK;
}

HRESULT TQMX_D3D_Renderer::DeviceFrameRecord() {
    if (FFrameRecording) return S_OK;
    TQMX_D3D12_Renderer_CommandManager* graphics = FD3D12_CommandManager_Graphics;
    if (!graphics || !FFrameCurrent || FFrameRecorded) return E_FAIL;
    try {
        D3D12_CommandManager_EnterBeginRecording(graphics, true);
    } catch (...) {
        // Not tried again in this frame, which shows nothing new.
        FFrameCurrent.reset();
        return E_FAIL;
    }
    FFrameRecording = true;
    FFrameRecorded = true;
    FFramesRecorded.fetch_add(1, std::memory_order_relaxed);
    TGpuGraphicsCommandList* list = graphics->CommandList();
    TGpuResourceTransitionBarrier barrier;
    barrier.pResource = FFrameCurrent.get();
    barrier.StateBefore = FFrameTargetState;
    barrier.StateAfter = GPU_RESOURCE_STATE_RENDER_TARGET;
    list->ResourceBarrier(1, &barrier);
    FFrameTargetState = GPU_RESOURCE_STATE_RENDER_TARGET;
    const TD3DCOLORVALUE c =
        FGlobal_Status ? QMX_GlobalDeviceValues(*FGlobal_Status).Background_Color : TD3DCOLORVALUE{0, 0, 0, 1};
    FFrameClearColor[0] = c.r;
    FFrameClearColor[1] = c.g;
    FFrameClearColor[2] = c.b;
    FFrameClearColor[3] = 1.0f;
    FFrameClearPending = true;
    FFrameCopiedRects.clear();
    // What the technique passes of earlier frames took on the GPU; the budget
    // of a pass is the output's frame interval.
    const int32_t rate = CurrentDisplayMode().RefreshRate;
    const double interval = FRenderFPS_LimitEnabled.load() ? double(RenderFPS_LimitIntervall())
                                                           : 1000.0 / double(rate > 0 && rate <= 1000 ? rate : 60);
    FPassTimer.FrameBegin(FD3D12_Device.get(), graphics->CommandQueue(), list, FrameNr(),
                          QMX_PassFrameBudgetMS(interval), FEnvironment.Clock.NowMS());
    return S_OK;
}

void TQMX_D3D_Renderer::FrameTargetClearIfPending(TGpuGraphicsCommandList* List, TGpuResource* Target,
                                                  TGpuResourceStates& State) {
    if (!FFrameClearPending) return;
    FFrameClearPending = false;
    if (!List || !Target || FFrameClearView.ptr == 0) return;
    std::vector<TGpuRect> rest;
    if (!FFrameCopiedRects.empty()) {
        const TGpuResourceDesc d = Target->GetDesc();
        rest = QMX_RectsOutside(TGpuRect{0, 0, int32_t(d.Width), int32_t(d.Height)}, FFrameCopiedRects);
        FFrameCopiedRects.clear();
        if (rest.empty()) return;
    }
    ComposeTransition(List, Target, State, GPU_RESOURCE_STATE_RENDER_TARGET);
    List->ClearRenderTargetView(FFrameClearView, FFrameClearColor, uint32_t(rest.size()),
                                rest.empty() ? nullptr : rest.data());
}

void TQMX_D3D_Renderer::DeviceFrameEnd() {
    TQMX_D3D12_Renderer_CommandManager* graphics = FD3D12_CommandManager_Graphics;
    // A frame that changes nothing recorded nothing: the target stays as it
    // was presented. Any other frame shows at least the background.
    if (!FFrameRecording && !FFrameRecorded && !FScene_FrameUnchanged && FFrameCurrent)
        if (Failed(DeviceFrameRecord()))
            frameTargetLog(QStringLiteral("Render frame: the frame's recording could not begin"));
    if (!FFrameRecording || !graphics) {
        FFrameCurrent.reset();
        return;
    }
    FFrameRecording = false;
    TGpuGraphicsCommandList* list = graphics->CommandList();
    // Ends the frame's recording and runs it; a failure is reported.
    const auto execute = [&](bool Wait) {
        HRESULT hr = E_FAIL;
        try {
            hr = D3D12_CommandManager_EndExecuteAndLeave(graphics, Wait);
        } catch (...) {
            hr = E_FAIL;
        }
        if (Failed(hr))
            DXCheckResult(hr, false, false, QStringLiteral("Render frame: CommandList_EndRecordingAndExecute()"));
        return hr;
    };
    // Nothing of this frame went into the target yet: it shows the
    // background.
    FrameTargetClearIfPending(list, FFrameCurrent.get(), FFrameTargetState);
    // Composition step (freeze screen, black screen, overlay) until the
    // scene pass composes the heads itself; a frame that changes nothing
    // leaves the target (and the offscreen picture) as it is.
    if (FScene_FrameUnchanged) {
        TGpuResourceTransitionBarrier barrier;
        barrier.pResource = FFrameCurrent.get();
        barrier.StateBefore = FFrameTargetState;
        barrier.StateAfter = FDXGI_SwapChain ? GPU_RESOURCE_STATE_PRESENT : GPU_RESOURCE_STATE_COMMON;
        list->ResourceBarrier(1, &barrier);
        FFrameTargetState = barrier.StateAfter;
        FFrameCurrent.reset();
        // A list that holds nothing but the target's two barriers leaves it
        // as it was: it is closed and dropped, so a show whose picture
        // stands still gives the GPU (and the CPU driver's threads) nothing
        // each frame. One that took an image out of its first layout, or
        // holds other work (a query reset), runs; the render thread does not
        // sleep until the GPU has run it (the next frame's list runs after
        // it on the same queue).
        if (list->RecordedWork() == cUnchangedFrameBarriers && !list->TookFirstLayouts()) {
            graphics->CommandList_Close();
            graphics->Unlock();
            return;
        }
        execute(false);
        return;
    }
    {
        TGpuCpuDescriptorHandle view = FFrameRTVHeap->GetCPUDescriptorHandleForHeapStart();
        if (FDXGI_SwapChain)
            view.ptr += size_t(FFrameBackBufferIndex) *
                        FD3D12_Device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::Rtv);
        Compose_FreezeAndOverlay(list, FFrameCurrent.get(), FFrameTargetState, view);
    }
    TGpuResourceTransitionBarrier barrier;
    barrier.pResource = FFrameCurrent.get();
    barrier.StateBefore = FFrameTargetState;
    if (FDXGI_SwapChain) {
        // In lock-step mode the frame is read back before it is shown.
        const bool readBack = WaitFor_UpdatedAndWaiting_Event() && SwapChainReadback_Record(list);
        // The back buffer is shown by the present that follows.
        barrier.StateBefore = FFrameTargetState;
        barrier.StateAfter = GPU_RESOURCE_STATE_PRESENT;
        list->ResourceBarrier(1, &barrier);
        FFrameTargetState = GPU_RESOURCE_STATE_PRESENT;
        const DXGI_FORMAT format = DXGI_FORMAT(FFrameCurrent->GetDesc().Format);
        FFrameCurrent.reset();
        if (!Failed(execute(true)) && readBack) SwapChainReadback_Take(format);
        return;
    }
    barrier.StateAfter = GPU_RESOURCE_STATE_COPY_SOURCE;
    list->ResourceBarrier(1, &barrier);
    TGpuResourceDesc desc = FFrameTarget->GetDesc();
    // A back buffer of its own size is the target's top left part.
    if (FUseIndependantBackbufferSize.load()) {
        desc.Width = std::clamp<uint64_t>(uint64_t(std::max(1, FIndependantBackbufferWidth.load())), 1, desc.Width);
        desc.Height = std::clamp<uint32_t>(uint32_t(std::max(1, FIndependantBackbufferHeight.load())), 1, desc.Height);
    }
    TGpuTextureCopyLocation dst;
    dst.pResource = FFrameReadback.get();
    dst.Type = TGpuTextureCopyType::PlacedFootprint;
    dst.PlacedFootprint.Footprint.Format = desc.Format;
    dst.PlacedFootprint.Footprint.Width = uint32_t(desc.Width);
    dst.PlacedFootprint.Footprint.Height = desc.Height;
    dst.PlacedFootprint.Footprint.RowPitch = FFrameReadbackPitch;
    TGpuTextureCopyLocation src;
    src.pResource = FFrameTarget.get();
    const TGpuBox box{0, 0, 0, uint32_t(desc.Width), desc.Height, 1};
    list->CopyTextureRegion(&dst, 0, 0, 0, &src, &box);
    barrier.StateBefore = GPU_RESOURCE_STATE_COPY_SOURCE;
    barrier.StateAfter = GPU_RESOURCE_STATE_COMMON;
    list->ResourceBarrier(1, &barrier);
    FFrameTargetState = GPU_RESOURCE_STATE_COMMON;
    if (Failed(execute(true))) return;
    void* data = nullptr;
    if (Failed(FFrameReadback->Map(0, nullptr, &data)) || !data) return;
    QImage picture = opaqueReadback(static_cast<const uint8_t*>(data), FFrameReadbackPitch, uint32_t(desc.Width),
                                    desc.Height, desc.Format);
    FFrameReadback->Unmap(0, nullptr);
    std::lock_guard<std::mutex> guard(FPresentedPicture_CS);
    FPresentedPicture = std::move(picture);
}

void TQMX_D3D_Renderer::PaceOffscreenFrame() {
    const int32_t rate = CurrentDisplayMode().RefreshRate;
    const int64_t interval = 1000000 / int64_t(rate > 0 && rate <= 1000 ? rate : 60);
    const int64_t now = FEnvironment.Clock.NowMicros();
    // A loop that fell behind by more than a frame starts afresh from now.
    if (FOffscreenNextPresentMicros <= now - interval || FOffscreenNextPresentMicros > now + interval)
        FOffscreenNextPresentMicros = now;
    FOffscreenPaceUntilMicros = FOffscreenNextPresentMicros > now ? FOffscreenNextPresentMicros : 0;
    FOffscreenNextPresentMicros += interval;
}

void TQMX_D3D_Renderer::WaitForOffscreenPace() {
    const int64_t until = std::exchange(FOffscreenPaceUntilMicros, 0);
    if (until == 0) return;
    const int64_t now = FEnvironment.Clock.NowMicros();
    if (until > now) FOffscreenPaceBreakEvent.WaitFor(uint32_t((until - now + 999) / 1000));
}

HRESULT TQMX_D3D_Renderer::DeviceFramePresent() {
    if (!FD3D12_Device) return E_FAIL;
    // Sync interval 1 with v-sync, unless a headset or a caller waiting for
    // updated frames sets the pace.
    const bool vsync =
        FVSync && !WaitFor_UpdatedAndWaiting_Event() && !(FZEL_OpenVR_Manager && FZEL_OpenVR_Manager->Active());
    // The offscreen target (no display to wait for) keeps the display's rate.
    if (!FDXGI_SwapChain) {
        PaceOffscreenFrame();
        return S_OK;
    }
    // The screen shows this frame's picture already. Without v-sync the next
    // frame is looked at a moment later, not at once.
    if (std::exchange(FScene_FrameUnchanged, false) || !FFrameRecorded) {
        if (!vsync) FEnvironment.Clock.SleepMS(1);
        return S_OK;
    }
    const HRESULT hr = FDXGI_SwapChain->Present(vsync ? 1 : 0, 0);
    if (Failed(hr)) FScene_PresentedPictureLost.store(true);
    // A window whose size changed refuses the old buffers: a new swap chain
    // of its size comes with the next initialisation.
    if (hr == GPU_ERROR_SWAPCHAIN_OUT_OF_DATE)
        ForceReInitialize(QStringLiteral("Internal_Present: swap chain out of date"), false, true, false, 0);
    return hr;
}

bool TQMX_D3D_Renderer::SwapChainReadback_Record(TGpuGraphicsCommandList* List) {
    if (!FFrameCurrent) return false;
    TGpuResourceDesc desc = FFrameCurrent->GetDesc();
    // A back buffer of its own size is the buffer's top left part.
    if (FUseIndependantBackbufferSize.load()) {
        desc.Width = std::clamp<uint64_t>(uint64_t(std::max(1, FIndependantBackbufferWidth.load())), 1, desc.Width);
        desc.Height = std::clamp<uint32_t>(uint32_t(std::max(1, FIndependantBackbufferHeight.load())), 1, desc.Height);
    }
    if (!FSwapChainReadback || FSwapChainReadbackWidth != desc.Width || FSwapChainReadbackHeight != desc.Height) {
        FSwapChainReadback.reset();
        TGpuPlacedSubresourceFootprint footprint;
        uint64_t total = 0;
        FD3D12_Device->GetCopyableFootprints(desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
        TGpuHeapProperties heap;
        heap.Type = TGpuHeapType::Readback;
        if (Failed(FD3D12_Device->CreateCommittedResource(heap, 0, TGpuResourceDesc::Buffer(total),
                                                          GPU_RESOURCE_STATE_COPY_DEST, nullptr, FSwapChainReadback)) ||
            !FSwapChainReadback) {
            FSwapChainReadback.reset();
            frameTargetLog(QStringLiteral("Render frame: no read-back of the swap chain's back buffer"));
            return false;
        }
        FSwapChainReadback->SetName("SwapChainReadback");
        FSwapChainReadbackPitch = footprint.Footprint.RowPitch;
        FSwapChainReadbackWidth = desc.Width;
        FSwapChainReadbackHeight = desc.Height;
    }
    TGpuResourceTransitionBarrier barrier;
    barrier.pResource = FFrameCurrent.get();
    barrier.StateBefore = FFrameTargetState;
    barrier.StateAfter = GPU_RESOURCE_STATE_COPY_SOURCE;
    List->ResourceBarrier(1, &barrier);
    FFrameTargetState = GPU_RESOURCE_STATE_COPY_SOURCE;
    TGpuTextureCopyLocation dst;
    dst.pResource = FSwapChainReadback.get();
    dst.Type = TGpuTextureCopyType::PlacedFootprint;
    dst.PlacedFootprint.Footprint.Format = desc.Format;
    dst.PlacedFootprint.Footprint.Width = uint32_t(desc.Width);
    dst.PlacedFootprint.Footprint.Height = desc.Height;
    dst.PlacedFootprint.Footprint.RowPitch = FSwapChainReadbackPitch;
    TGpuTextureCopyLocation src;
    src.pResource = FFrameCurrent.get();
    const TGpuBox box{0, 0, 0, uint32_t(desc.Width), desc.Height, 1};
    List->CopyTextureRegion(&dst, 0, 0, 0, &src, &box);
    return true;
}

void TQMX_D3D_Renderer::SwapChainReadback_Take(DXGI_FORMAT Format) {
    void* data = nullptr;
    if (!FSwapChainReadback || Failed(FSwapChainReadback->Map(0, nullptr, &data)) || !data) return;
    // Blue first in memory is Qt's 32-bit RGB on this byte order.
    QImage picture =
        opaqueReadback(static_cast<const uint8_t*>(data), FSwapChainReadbackPitch, uint32_t(FSwapChainReadbackWidth),
                       uint32_t(FSwapChainReadbackHeight), TGpuFormat(Format));
    FSwapChainReadback->Unmap(0, nullptr);
    std::lock_guard<std::mutex> guard(FPresentedPicture_CS);
    FPresentedPicture = std::move(picture);
}

QImage TQMX_D3D_Renderer::PresentedPicture() {
    std::lock_guard<std::mutex> guard(FPresentedPicture_CS);
    return FPresentedPicture;
}
