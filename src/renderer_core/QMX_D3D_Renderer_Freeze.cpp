// The freeze screen and the black screen. A freeze captures one frame into
// the freeze texture and blends it over the live picture with a factor from
// 1 (frozen) to 0 (live): Begin asks for the capture and waits for the
// render thread's confirmation, the frame's begin advances the factor (hold
// time, held while objects load, fade), the idle action ends a freeze whose
// hold is over, End starts the fade. The black screen fades an alpha towards
// black or back. Both are drawn in the frame's composition step.

#include "renderer_core/QMX_D3D_Renderer_Freeze.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_core/QMX_D3D_Renderer_Overlay.h"
#include "renderer_foundation/QMX_Renderer_QuadPipeline.h"
#include "renderer_foundation/shaders/Quad_Textured_PS.spv.h"
#include "renderer_foundation/shaders/Quad_UnTextured_PS.spv.h"
#include "services/InstanceLinkServices.h"
#include "services/TransportServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>

using namespace zelgpu;

namespace {

void freezeLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

constexpr uint32_t cFreezeCaptureWaitMS = 10000;
constexpr uint32_t cFreezeLockWaitMS = 1000;

}  // namespace

// ---------------------------------------------------------------------------
// Commands

void TQMX_D3D_Renderer::BeginFreezeScreen(int32_t TimeOutMS, int32_t FadeDurationMS,
                                          TQMX_RendererFreezeScreenMode Mode) {
    if (RequestFreezeScreen(TimeOutMS, FadeDurationMS, Mode)) WaitForFreezeScreenCapture();
}

bool TQMX_D3D_Renderer::RequestFreezeScreen(int32_t TimeOutMS, int32_t FadeDurationMS,
                                            TQMX_RendererFreezeScreenMode Mode) {
    if (FFreezeScreenInProgress.load() || FFreezeScreenRequested.load()) return false;
    FEndFreezeScreenPending.store(false);
    FEndedFreezeScreenByEndFreezeCommand.store(false);
    FReadyForEndFreezeScreenCommand.store(false);
    if (WaitFor_UpdatedAndWaiting_Event() || !DeviceReadyForFrames()) return false;
    const int32_t hold = Mode == frmFreezeUntilManualOFF ? TimeOutMS : 100;
    {
        const TQMX_RenderingLock rendering(this, cFreezeLockWaitMS);
        if (!rendering) return false;
        FFreezeScreenRequested.store(true);
        FFreezeScreenInitiatedEvent.Reset();
        FFreezeScreenInProgress.store(true);
        FFreezeScreenHoldMS.store(hold);
        FFreezeScreenTimeOutMS.store(TimeOutMS);
        FFreezeScreenFadeDurationMS.store(FadeDurationMS);
        FFreezeScreenTimeOut_Internal.store(FStatistics.RenderTime_FrameBegin / 1000 + hold);
        FFreezeScreenFactor.store(1.0f);
        FFreezeScreenMode.store(Mode);
    }
    {
        std::lock_guard<std::mutex> awaited(FFreezeCaptureAwaitedLock);
        FFreezeCaptureAwaited = {true, std::this_thread::get_id(), Mode, hold, FadeDurationMS};
    }
    // A render thread resting in stopped mode, or waiting for the offscreen
    // target's pace, draws the capture now.
    SlowSpeedRendering_Break();
    FOffscreenPaceBreakEvent.Set();
    return true;
}

void TQMX_D3D_Renderer::WaitForFreezeScreenCapture() {
    TFreezeCaptureAwaited awaited;
    {
        std::lock_guard<std::mutex> lock(FFreezeCaptureAwaitedLock);
        // Only the thread that asked waits: the render thread confirms the
        // capture, and another thread's wait is not its to end.
        if (!FFreezeCaptureAwaited.Awaited || FFreezeCaptureAwaited.Thread != std::this_thread::get_id()) return;
        awaited = FFreezeCaptureAwaited;
        FFreezeCaptureAwaited = {};
    }
    // The render thread confirms the capture at the end of its next frame.
    if (!FFreezeScreenInitiatedEvent.WaitFor(cFreezeCaptureWaitMS)) {
        freezeLog(QStringLiteral("BeginFreezeScreen: capture not confirmed within ") +
                  QString::number(cFreezeCaptureWaitMS) + QStringLiteral(" ms"));
        return;
    }
    freezeLog(QStringLiteral("Freeze screen ON (mode ") + QString::number(int(awaited.Mode)) +
              QStringLiteral(", stand ") + QString::number(awaited.HoldMS) + QStringLiteral(" ms, fade ") +
              QString::number(awaited.FadeDurationMS) + QStringLiteral(" ms)"));
}

bool TQMX_D3D_Renderer::EndFreezeScreen(int32_t FadeDurationMS, TQMX_RendererFreezeScreenMode Mode) {
    if (ApplicationFormClosed.load()) return false;
    if (CallOr(TransportServices().ProjectIsLoading, false)) return false;
    TQMX_RenderingLock rendering(this, cFreezeLockWaitMS);
    if (!rendering) {
        // The render thread is inside a long frame: the end is not lost, the
        // idle action gives it as soon as the frame lets go.
        if (FFreezeScreenInProgress.load() && !FEndedFreezeScreenByEndFreezeCommand.load()) {
            FEndFreezeScreenPendingFadeMS.store(FadeDurationMS);
            FEndFreezeScreenPendingMode.store(Mode);
            if (!FEndFreezeScreenPending.exchange(true))
                freezeLog(QStringLiteral("Freeze screen OFF waits for the frame being drawn"));
        }
        return false;
    }
    FEndFreezeScreenPending.store(false);
    bool result = false;
    if (FFreezeScreenInProgress.load() && !FEndedFreezeScreenByEndFreezeCommand.load()) {
        FEndedFreezeScreenByEndFreezeCommand.store(true);
        FReadyForEndFreezeScreenCommand.store(false);
        FFreezeScreenFadeDurationMS.store(FadeDurationMS);
        FFreezeScreenMode.store(Mode);
        FFreezeScreenTimeOut_Internal.store(
            std::max(FFreezeScreenTimeOut_Internal.load(), FStatistics.RenderTime_FrameBegin / 1000));
        result = true;
    }
    rendering.Unlock();
    if (result)
        freezeLog(QStringLiteral("Freeze screen OFF (mode ") + QString::number(int(Mode)) + QStringLiteral(", fade ") +
                  QString::number(FadeDurationMS) + QStringLiteral(" ms)"));
    return result;
}

QString TQMX_D3D_Renderer::BlackFreezeScreenToStr() const {
    QString s;
    // A local screen in preview mode shows neither (they go to the link's
    // clients only): its status line does not claim them.
    if (FLocalScreen_PreviewMode.load()) return s;
    if (FBlendOutScreen.load()) s += QStringLiteral(" BS");
    if (FreezeScreenActuallyIsON()) s += QStringLiteral(" FS");
    return s;
}

void TQMX_D3D_Renderer::FreezeScreen_IdleCheck() {
    if (FEndFreezeScreenPending.load()) {
        if (!FFreezeScreenInProgress.load() || FEndedFreezeScreenByEndFreezeCommand.load())
            FEndFreezeScreenPending.store(false);
        else
            EndFreezeScreen(FEndFreezeScreenPendingFadeMS.load(), FEndFreezeScreenPendingMode.load());
        return;
    }
    if (!FReadyForEndFreezeScreenCommand.load() || !FFreezeScreenInProgress.load() ||
        FEndedFreezeScreenByEndFreezeCommand.load() || !DeviceReadyForFrames())
        return;
    // A client following its server leaves the end to the server.
    if (CallOr(InstanceLinkServices().NETClientIsIdentified, false)) {
        FReadyForEndFreezeScreenCommand.store(false);
        return;
    }
    // A link server lets its picture go only once every client that is
    // loading has reported its screen ready, so all screens change together.
    if (CallOr(InstanceLinkServices().AnyClientScreenBusy, false)) return;
    if (EndFreezeScreen(FFreezeScreenFadeDurationMS.load(), rfmWaitUntilLoaded))
        FReadyForEndFreezeScreenCommand.store(false);
}

// ---------------------------------------------------------------------------
// The render thread's steps

void TQMX_D3D_Renderer::FreezeScreen_FrameBegin(int64_t FrameBeginMS) {
    BlendOut_Advance(FrameBeginMS);
    if (!FFreezeScreenInProgress.load() || FFreezeScreenRequested.load()) return;
    if (WaitFor_UpdatedAndWaiting_Event()) {
        FFreezeScreenFactor.store(0);
        FFreezeScreenInProgress.store(false);
        return;
    }
    const auto hold = [&] {
        FFreezeScreenFactor.store(1.0f);
        FFreezeScreenTimeOut_Internal.store(std::max(FFreezeScreenTimeOut_Internal.load(), FrameBeginMS));
    };
    const TQMX_RendererFreezeScreenMode mode = FFreezeScreenMode.load();
    const TTransportServices& transport = TransportServices();
    const bool projectLoading = CallOr(transport.ProjectIsLoading, false);
    const bool playing = CallOr(transport.TransportStatus, msStopped) == msPlaying;
    if (FFreezeScreenFactor.load() >= 1.0f &&
        (mode == frmFreezeUntilManualOFF || projectLoading ||
         (mode == rfmWaitUntilLoaded && !playing && FAnyObjectLoadingOrBusy_Cached.load()))) {
        hold();
        return;
    }
    const int64_t timeOut = FFreezeScreenTimeOut_Internal.load();
    if (FrameBeginMS < timeOut) {
        FFreezeScreenFactor.store(1.0f);
        return;
    }
    if (!FEndedFreezeScreenByEndFreezeCommand.load()) {
        FReadyForEndFreezeScreenCommand.store(true);
        hold();
        return;
    }
    const int32_t fade = FFreezeScreenFadeDurationMS.load();
    const int64_t elapsed = FrameBeginMS - timeOut;
    if (fade > 0 && elapsed < fade) {
        FFreezeScreenFactor.store(std::clamp(1.0f - float(double(elapsed) / double(fade)), 0.0f, 0.9999f));
        return;
    }
    FFreezeScreenFactor.store(0);
    FFreezeScreenInProgress.store(false);
}

void TQMX_D3D_Renderer::FreezeScreen_FrameEnd(int64_t FrameBeginMS) {
    if (!FFreezeScreenRequested.exchange(false)) return;
    FFreezeScreenTimeOut_Internal.store(FrameBeginMS + FFreezeScreenHoldMS.load());
    FFreezeScreenInitiatedEvent.Set();
}

void TQMX_D3D_Renderer::BlendOut_Advance(int64_t FrameBeginMS) {
    const bool toggled = FBlendOutScreenToggled.load();
    if (!toggled && FBlendStartTime.load() == 0) return;
    int32_t duration = FBlendOutDurationActual.load();
    if (duration < 1) duration = FBlendOutDurationDefault.load();
    if (duration < 1) duration = 1;
    const bool toBlack = FBlendOutScreen.load();
    if (toggled) {
        FBlendOutScreenToggled.store(false);
        const float alpha = FBlendOutAlpha.load();
        FBlendStartTime.store(FrameBeginMS -
                              int64_t(std::trunc(double(duration) * double(toBlack ? alpha : 1.0f - alpha))));
    }
    double progress = double(FrameBeginMS - FBlendStartTime.load()) / double(duration);
    if (progress >= 1.0) {
        progress = 1.0;
        FBlendStartTime.store(0);
        FBlendOutDurationActual.store(0);
    }
    progress = std::max(0.0, progress);
    FBlendOutAlpha.store(float(toBlack ? progress : 1.0 - progress));
}

// ---------------------------------------------------------------------------
// Composition: capture, freeze blend, black screen, overlay

namespace {

HRESULT makeComposeObjects(TQMX_ComposeObjects& C, TGpuDevice* Device, TGpuFormat Format, uint32_t Width,
                           uint32_t Height) {
    C = TQMX_ComposeObjects{};
    C.Device = Device;
    C.Format = Format;
    C.Width = Width;
    C.Height = Height;
    HRESULT hr = CreateQuadRootSignature(Device, C.RootSignature);
    if (Failed(hr)) return hr;
    hr =
        CreateQuadPipeline(Device, C.RootSignature.get(), Format, QuadShaderCode(QMX_SPV_Quad_Textured_PS), C.Textured);
    if (Failed(hr)) return hr;
    hr = CreateQuadPipeline(Device, C.RootSignature.get(), Format, QuadShaderCode(QMX_SPV_Quad_UnTextured_PS),
                            C.UnTextured);
    if (Failed(hr)) return hr;
    // The full-target quad as a triangle strip (clip space, y up).
    const float quad[4][5] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
    TGpuHeapProperties upload;
    upload.Type = TGpuHeapType::Upload;
    hr = Device->CreateCommittedResource(upload, 0, TGpuResourceDesc::Buffer(sizeof(quad)),
                                         GPU_RESOURCE_STATE_GENERIC_READ, nullptr, C.Quad);
    if (Failed(hr)) return hr;
    void* data = nullptr;
    hr = C.Quad->Map(0, nullptr, &data);
    if (Failed(hr) || !data) return Failed(hr) ? hr : E_FAIL;
    std::memcpy(data, quad, sizeof(quad));
    C.Quad->Unmap(0, nullptr);
    C.QuadView =
        TGpuVertexBufferView{C.Quad->GetGPUVirtualAddress(), uint32_t(sizeof(quad)), uint32_t(sizeof(quad[0]))};
    TGpuDescriptorHeapDesc heap;
    heap.Type = TGpuDescriptorHeapType::CbvSrvUav;
    heap.NumDescriptors = 1;
    heap.Flags = GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    return Device->CreateDescriptorHeap(heap, C.ViewHeap);
}

// The freeze texture of the objects' size and format, with its view.
HRESULT makeFreezeTexture(TQMX_ComposeObjects& C) {
    if (C.FreezeTexture) return S_OK;
    if (!C.Device || !C.ViewHeap) return E_FAIL;
    TGpuHeapProperties local;
    local.Type = TGpuHeapType::Default;
    TGpuResourcePtr texture;
    const HRESULT hr =
        C.Device->CreateCommittedResource(local, 0, TGpuResourceDesc::Tex2D(C.Format, C.Width, C.Height, 1, 1, 0),
                                          GPU_RESOURCE_STATE_COPY_DEST, nullptr, texture);
    if (Failed(hr) || !texture) return Failed(hr) ? hr : E_FAIL;
    texture->SetName("FFreezeScreenTexture[0]");
    C.Device->CreateShaderResourceView(texture.get(), nullptr, C.ViewHeap->GetCPUDescriptorHandleForHeapStart());
    C.FreezeTexture = std::move(texture);
    C.FreezeTextureState = GPU_RESOURCE_STATE_COPY_DEST;
    return S_OK;
}

void composeQuad(TGpuGraphicsCommandList* List, TQMX_ComposeObjects& C, TGpuPipelineState* Pipeline,
                 TGpuCpuDescriptorHandle TargetView, const float Color[4], bool Textured) {
    List->OMSetRenderTargets(1, &TargetView, false, nullptr);
    const TGpuViewport viewport{0, 0, float(C.Width), float(C.Height), 0, 1};
    List->RSSetViewports(1, &viewport);
    const TGpuRect scissor{0, 0, int32_t(C.Width), int32_t(C.Height)};
    List->RSSetScissorRects(1, &scissor);
    List->SetPipelineState(Pipeline);
    List->SetGraphicsRootSignature(C.RootSignature.get());
    TQMX_QuadConstants constants;
    std::copy(Color, Color + 4, constants.cColor);
    constants.sViewportRect[2] = float(C.Width);
    constants.sViewportRect[3] = float(C.Height);
    List->SetGraphicsRoot32BitConstants(0, sizeof(constants) / 4, &constants, 0);
    if (Textured) {
        TGpuDescriptorHeap* heap = C.ViewHeap.get();
        List->SetDescriptorHeaps(1, &heap);
        List->SetGraphicsRootDescriptorTable(1, C.ViewHeap->GetGPUDescriptorHandleForHeapStart());
    }
    List->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleStrip);
    List->IASetVertexBuffers(0, 1, &C.QuadView);
    List->DrawInstanced(4, 1, 0, 0);
}

}  // namespace

void ComposeTransition(TGpuGraphicsCommandList* List, TGpuResource* Resource, TGpuResourceStates& State,
                       TGpuResourceStates After) {
    if (State == After) return;
    TGpuResourceTransitionBarrier barrier;
    barrier.pResource = Resource;
    barrier.StateBefore = State;
    barrier.StateAfter = After;
    List->ResourceBarrier(1, &barrier);
    State = After;
}

void TQMX_D3D_Renderer::ReleaseComposeObjects() { FComposeObjects.reset(); }

void TQMX_D3D_Renderer::Compose_FreezeAndOverlay(TGpuGraphicsCommandList* List, TGpuResource* Target,
                                                 TGpuResourceStates& TargetState, TGpuCpuDescriptorHandle TargetView) {
    if (!List || !Target || !FD3D12_Device) return;
    const TGpuResourceDesc desc = Target->GetDesc();
    const uint32_t width = uint32_t(desc.Width);
    TQMX_ComposeObjects* c = FComposeObjects.get();
    // A new device, size or format makes the objects anew and drops a
    // running freeze (its picture no longer fits).
    if (!c || c->Device != FD3D12_Device.get() || c->Format != desc.Format || c->Width != width ||
        c->Height != desc.Height) {
        if (c && c->FreezeTextureFilled && FFreezeScreenInProgress.load() && !FFreezeScreenRequested.load()) {
            FFreezeScreenInProgress.store(false);
            FFreezeScreenFactor.store(0);
        }
        FComposeObjects = std::make_unique<TQMX_ComposeObjects>();
        const HRESULT hr = makeComposeObjects(*FComposeObjects, FD3D12_Device.get(), desc.Format, width, desc.Height);
        if (Failed(hr)) {
            DXCheckResult(hr, false, false, QStringLiteral("Compose: CreateNewTexture(FFreezeScreenTexture)"));
            FComposeObjects.reset();
        }
        c = FComposeObjects.get();
    }
    if (c && FFreezeScreenRequested.load()) {
        const HRESULT made = makeFreezeTexture(*c);
        if (Failed(made))
            DXCheckResult(made, false, false, QStringLiteral("Compose: CreateNewTexture(FFreezeScreenTexture)"));
    }
    if (c && c->FreezeTexture && FFreezeScreenRequested.load()) {
        // The capture: this frame becomes the freeze picture.
        ComposeTransition(List, Target, TargetState, GPU_RESOURCE_STATE_COPY_SOURCE);
        ComposeTransition(List, c->FreezeTexture.get(), c->FreezeTextureState, GPU_RESOURCE_STATE_COPY_DEST);
        TGpuTextureCopyLocation dst;
        dst.pResource = c->FreezeTexture.get();
        TGpuTextureCopyLocation src;
        src.pResource = Target;
        List->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        ComposeTransition(List, Target, TargetState, GPU_RESOURCE_STATE_RENDER_TARGET);
        ComposeTransition(List, c->FreezeTexture.get(), c->FreezeTextureState,
                          GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        c->FreezeTextureFilled = true;
        // The picture is taken once its copy is recorded: what the caller
        // changes from now on reaches later frames only, so it need not wait
        // while this one runs on the GPU, is read back and presented.
        FreezeScreen_FrameEnd(FStatistics.RenderTime_FrameBegin / 1000);
    } else if (c && c->FreezeTextureFilled && FFreezeScreenInProgress.load() && FreezeScreenFactor_Shown() > 0) {
        ComposeTransition(List, c->FreezeTexture.get(), c->FreezeTextureState,
                          GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        const float factor = FreezeScreenFactor_Shown();
        const float color[4] = {1, 1, 1, factor};
        composeQuad(List, *c, c->Textured.get(), TargetView, color, true);
    } else if ((!c || !c->FreezeTexture) && FFreezeScreenRequested.load()) {
        // Nothing could capture the frame: the freeze ends.
        FFreezeScreenInProgress.store(false);
        FFreezeScreenFactor.store(0);
    }
    // A freeze that is over shows its frame no more (the next one captures
    // anew): its texture goes to the deferred release (frames in flight
    // may still read it) and the next capture makes one again.
    if (c && c->FreezeTexture && !FFreezeScreenRequested.load() && !FFreezeScreenInProgress.load()) {
        ReleaseAndNil_Interface(c->FreezeTexture);
        c->FreezeTextureFilled = false;
        c->FreezeTextureState = GPU_RESOURCE_STATE_COPY_DEST;
    }
    const float black = BlendOutAlpha_Shown();
    if (c && black > 0) {
        const float color[4] = {0, 0, 0, black};
        composeQuad(List, *c, c->UnTextured.get(), TargetView, color, false);
    }
    Overlay_Compose(*this, List, TargetView, width, desc.Height, desc.Format);
}
