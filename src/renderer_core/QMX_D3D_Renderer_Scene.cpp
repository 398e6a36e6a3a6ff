// The scene pass: one call draws one head. It picks the head's target (its
// back-buffer texture, plain or multisampled, or the frame's target when the
// head has none), clears it, executes the clears, lets the visual output
// manager draw the head's scene objects into the bound target and viewport
// (the renderer's EvRenderScene, else the visual output services), runs the
// freeze, blend-out and overlay steps and composes the head into the frame's
// target. The frame backend (QMX_D3D_Renderer_Resources) opens the frame's
// recording on the graphics list before and closes it after all heads, so
// the pass leaves its last recording open for it.

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_Services.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_core/QMX_D3D_Renderer_Overlay.h"
#include "renderer_core/ZEL_OpenVR_Manager_Binding.h"
#include "services/TransportServices.h"

#include <QScopeGuard>

#include <algorithm>

using namespace zelgpu;

namespace {

void scenePassLog(const QString& Text) { RendererLogOrHintText(Text, true, false); }

}  // namespace

bool TQMX_D3D_Renderer::RenderScene_AllHeads() {
    if (!FD3D12_Device || !FFrameCurrent) return true;
    // The frame's target is the back buffer the heads are composed into.
    TQMX_Renderer_Surface& frame = FScene_FrameSurface;
    frame.CheckInit();
    TQMX_Renderer_D3D12_Resource& r = *frame.Surface12;
    if (r.GPUResource != FFrameCurrent) {
        r.GPUResource = FFrameCurrent;
        r.GPUResource_GetDesc();
        frame.DebugName = QStringLiteral("Backbuffer");
        r.DebugName_GPU = frame.DebugName;
        frame.RTViewDesc12.Format = r.GPUResource_Desc.Format;
        frame.RTViewDesc12.ViewDimension = TGpuViewDimension::Texture2D;
    }
    r.GPUResource_State = FFrameTargetState;
    // The frame's recording begins once something is to go into it: a frame
    // that changes nothing records nothing (no list, no barrier, no query).
    const auto record = [&] {
        if (Failed(DeviceFrameRecord())) {
            r.GPUResource.reset();
            return false;
        }
        r.GPUResource_State = FFrameTargetState;
        return true;
    };
    Actual_Backbuffer = nullptr;
    // A back buffer of another size, or built-in passes whose quad a device
    // run replaced, ask for new viewports and textures.
    if (FScene_BuiltinPasses && FD3D12_VertexData_Quad.VertexBufferView12.StrideInBytes != cBuiltinQuadStride)
        SetNeedsAdjustGlobalViewPort(true);
    const TGpuResourceDesc desc = FFrameCurrent->GetDesc();
    if (int32_t(desc.Width) != FBackBufferViewportRect.Right || int32_t(desc.Height) != FBackBufferViewportRect.Bottom)
        SetNeedsAdjustGlobalViewPort(true);
    // Not while a project loads, nor while the window is being sized to a
    // new ratio or a re-initialisation for its new size is pending (that
    // lays the heads out for its frames).
    if (FNeedsAdjustGlobalViewPort.load() && !FRenderWindowSizeCheckPending.load() && !NeedsToInitialize() &&
        !CallOr(TransportServices().ProjectIsLoading, false)) {
        if (!record()) return true;
        const HRESULT hr = AdjustGlobalViewPort();
        if (Failed(hr))
            scenePassLog(QStringLiteral("RenderScene: AdjustGlobalViewPort failed: ") + DXResultToString(hr));
    }
    FCompose_LastTimeMS = FEnvironment.Clock.NowMS ? FEnvironment.Clock.NowMS() : 0;
    // The shader-visible range is the frame's: the previous frame has been
    // waited for.
    FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index = 0;
    const int32_t heads = std::max(1, FUsed_Viewports);
    // Every head's inputs before the first is drawn: a frame whose heads all
    // hold their pictures and whose composition is the presented one's
    // leaves the screen as it is.
    uint64_t frameKey = 0;
    const bool compositionKnown = SceneCompositionStillKey(frameKey);
    bool allStill = true;
    FScene_HeadInputs.assign(size_t(heads), TQMX_HeadFrameInputs{});
    if (FScene_HeadStill.size() < size_t(heads)) FScene_HeadStill.resize(size_t(heads));
    for (int32_t vp = 0; vp < heads; ++vp) {
        FCurrentViewportNr = vp;
        TQMX_MultiAdapterPresentationConfiguration_Preset* preset = nullptr;
        bool multihead = false;
        SelectSceneHead(preset, multihead);
        QString label;
        GetActualBackbuffer(label);
        const bool bt =
            FBackbuffer_RenderTargetTexture_Enabled && size_t(FCurrentViewportNr) < FBackbuffer_RenderTargetData.size();
        const TQMX_HeadFrameInputs in = SceneHeadFrameInputs(bt);
        FScene_HeadInputs[size_t(vp)] = in;
        allStill = allStill && in.Tracked && QMX_HeadPictureStill(FScene_HeadStill[size_t(vp)], in.Known, in.Key);
        frameKey = QMX_MixPictureKey(frameKey, in.Key);
    }
    Actual_Backbuffer = nullptr;
    Actual_Depthbuffer = nullptr;
    FScene_FrameUnchanged = QMX_FrameUnchanged(FScene_FramePresented, allStill, compositionKnown, frameKey,
                                               FScene_PresentedPictureLost.load());
    if (FScene_FrameUnchanged) {
        // The frame's counts as the heads' draws left them.
        for (int32_t vp = 0; vp < heads; ++vp) {
            const TQMX_HeadStillPicture& still = FScene_HeadStill[size_t(vp)];
            FFrameCounts.Objects.fetch_add(still.Objects, std::memory_order_relaxed);
            FFrameCounts.Triangles.fetch_add(still.Triangles, std::memory_order_relaxed);
            FFrameCounts.Textures.fetch_add(still.Textures, std::memory_order_relaxed);
        }
        FFrameClearPending = false;
        FFrameCopiedRects.clear();
        FScene_FramesUnchanged.fetch_add(1, std::memory_order_relaxed);
    } else if (record()) {
        FScene_PresentedPictureLost.store(false);
        for (int32_t vp = 0; vp < heads; ++vp) {
            FCurrentViewportNr = vp;
            RenderScene();
        }
        // What the target holds now, once presented: known when every head
        // was drawn completely (or kept) and nothing was laid into the text
        // layer.
        bool known = compositionKnown && !FScene_Layer2Drawn;
        for (int32_t vp = 0; vp < heads && known; ++vp)
            known = FScene_HeadInputs[size_t(vp)].Tracked && FScene_HeadStill[size_t(vp)].Valid;
        FScene_FramePresented = TQMX_FramePresentedPicture{known, frameKey};
    }
    FScene_HeadInputs.clear();
    // The frame backend ends the frame from the state the pass left; the
    // record lets the target go with the frame (a swap chain's buffer must
    // not outlive its swap chain).
    if (frame.Surface12) {
        FFrameTargetState = frame.Surface12->GPUResource_State;
        frame.Surface12->GPUResource.reset();
    }
    return true;
}

void TQMX_D3D_Renderer::GetActualBackbuffer(QString& Label) {
    Actual_Backbuffer = nullptr;
    Actual_Depthbuffer = nullptr;
    Actual_MVBuffer = nullptr;
    Label.clear();
    const int32_t i = FCurrentHead_Index;
    if (i < 0 || size_t(i) >= FBackbuffer_RenderTargetData.size() || !FBackbuffer_RenderTargetData[size_t(i)]) {
        Actual_Backbuffer = FScene_FrameSurface.IsNotNil() ? &FScene_FrameSurface : nullptr;
        Label = QStringLiteral("Screen");
        return;
    }
    TBackbuffer_RenderTargetData& e = *FBackbuffer_RenderTargetData[size_t(i)];
    // Multisampling is used when the device's target has samples and the
    // frame's technique (when one was chosen) is multisampling; DLSS is not
    // available here, so its heads draw plain.
    const int32_t technique = FBackbufferAATechniqueToUse.load();
    if (e.RenderTargetMultiSampleSurface.IsNotNil(true, false) && (technique < 0 || technique == baattuMSAA)) {
        Actual_Backbuffer = &e.RenderTargetMultiSampleSurface;
        Actual_Depthbuffer = &e.RenderTargetDepthBufferMultiSampled;
        Label = QStringLiteral("BT(MS)");
        return;
    }
    Actual_Backbuffer = &e.RenderTargetSurface;
    Actual_Depthbuffer = &e.RenderTargetDepthBuffer;
    Label = QStringLiteral("BT");
}

TQMX_Renderer_DepthStencilSurface* TQMX_D3D_Renderer::DepthbufferOfHeadTarget(const TQMX_Renderer_Surface* Target) {
    if (!Target) return nullptr;
    for (const auto& entry : FBackbuffer_RenderTargetData) {
        if (!entry) continue;
        TQMX_Renderer_DepthStencilSurface* depth = nullptr;
        if (Target == &entry->RenderTargetSurface)
            depth = &entry->RenderTargetDepthBuffer;
        else if (Target == &entry->RenderTargetMultiSampleSurface)
            depth = &entry->RenderTargetDepthBufferMultiSampled;
        else
            continue;
        return depth->IsNotNil() && depth->DSVDescriptorHandle12.ptr != 0 ? depth : nullptr;
    }
    return nullptr;
}

HRESULT TQMX_D3D_Renderer::D3D12_RenderScene_Begin(bool Reset) {
    TQMX_D3D12_Renderer_CommandManager* graphics = FD3D12_CommandManager_Graphics;
    if (FRenderAPI != rAPI_Direct3D12 || !graphics) return E_UNEXPECTED;
    if (Reset) {
        FCollectedCommandListsCount.store(0);
        FObjectsRenderingFinished_FenceValue = 0;
        FObjectsRenderingFinished_FenceAllocatorPTR = nullptr;
        FMainThreadRenderingFinished_FenceValue = 0;
        FMainThreadRenderingFinished_FenceAllocatorPTR = nullptr;
    } else if (FObjectsRenderingFinished_FenceAllocatorPTR) {
        graphics->CommandQueue_Wait_GPU(false, &FObjectsRenderingFinished_FenceValue,
                                        FObjectsRenderingFinished_FenceAllocatorPTR);
        FObjectsRenderingFinished_FenceAllocatorPTR = nullptr;
    }
    // The frame backend opened the frame's recording; a new one starts only
    // after the pass executed what it had.
    HRESULT hr = S_OK;
    if (graphics->Renderer_CommandList()->ActiveCommandListState != clsRecord) {
        hr = DXCheckResult(graphics->CommandList_BeginRecording(), false, false,
                           QStringLiteral("D3D12_RenderScene_Begin.FD3D12_CommandManager_Graphics."
                                          "CommandList_BeginRecording"));
    }
    if (!Failed(hr) && graphics->CommandList()) graphics->CommandList()->RSSetScissorRects(1, &FD3D12_ScissorRect);
    return hr;
}

HRESULT TQMX_D3D_Renderer::D3D12_RenderScene_End(bool Final) {
    TQMX_D3D12_Renderer_CommandManager* graphics = FD3D12_CommandManager_Graphics;
    if (FRenderAPI != rAPI_Direct3D12 || !graphics) return E_UNEXPECTED;
    HRESULT hr = S_OK;
    // The frame's last recording stays open: the frame backend ends the
    // frame on it (and waits for the GPU there).
    if (!Final) hr = graphics->CommandList_EndRecordingAndExecute(false, false, nullptr);
    if (Final) {
        FMainThreadRenderingFinished_FenceValue = 0;
        FMainThreadRenderingFinished_FenceAllocatorPTR = nullptr;
    }
    return hr;
}

uint64_t TQMX_D3D_Renderer::SceneHeadInputsKey(uint64_t SceneKey) const {
    // Besides the objects (SceneKey): the frames the videos wrote into
    // scene textures, the device's and the head's targets, the background,
    // the head's place and its eye.
    uint64_t key = QMX_MixPictureKey(SceneKey, FScene_VideoWrites);
    key = QMX_MixPictureKey(key, uint64_t(GlobalInitializationsCount()));
    key = QMX_MixPictureKey(key, uint64_t(reinterpret_cast<uintptr_t>(Actual_Backbuffer)));
    if (Actual_Backbuffer && Actual_Backbuffer->Surface12)
        key = QMX_MixPictureKey(key,
                                uint64_t(reinterpret_cast<uintptr_t>(Actual_Backbuffer->Surface12->GPUResource.get())));
    const TD3DCOLORVALUE bg =
        FGlobal_Status ? QMX_GlobalDeviceValues(*FGlobal_Status).Background_Color : TD3DCOLORVALUE{0, 0, 0, 1};
    key = QMX_MixPictureKeyBytes(key, &bg, sizeof(bg));
    const size_t vi = size_t(std::max(0, FCurrentViewport_Index));
    for (const std::vector<TQMX_Renderer_Viewport>* list : {&FViewPortBackBufferTexture, &FViewPortDev, &FViewPort})
        if (vi < list->size()) key = QMX_MixPictureKeyBytes(key, &(*list)[vi].Viewport12, sizeof(TGpuViewport));
    key = QMX_MixPictureKey(key, uint64_t(uint32_t(FCurrentHead_ID)) << 1 | uint64_t(FStereo3D_EyeBoolIndex));
    return QMX_MixPictureKey(key, uint64_t(uint32_t(FUsed_Viewports)));
}

void TQMX_D3D_Renderer::SelectSceneHead(TQMX_MultiAdapterPresentationConfiguration_Preset*& Preset, bool& Multihead) {
    Preset = FAdapterConfigurator ? FAdapterConfigurator->CurrentPreset_Rendered() : nullptr;
    Multihead = Preset && ActuallyUsingMultiheadMode();
    FCurrentHead_Index = Multihead ? std::min(FCurrentViewportNr, std::max(0, FUsed_Viewports - 1)) : 0;
    FCurrentViewport_Index = FCurrentHead_Index;
    if (Multihead && FCurrentHead_Index < Preset->GetAdaptersCount()) {
        const TQMX_SingleAdapterPresentationConfiguration* head = Preset->GetAdapterConfig(FCurrentHead_Index);
        FCurrentHead_ID = head ? head->HeadID : FCurrentHead_Index;
        FStereo3D_EyeBoolIndex = Preset->GetEyeType(FCurrentHead_Index) == etStereo3DRightEye;
    } else {
        FCurrentHead_ID = FCurrentHead_Index;
        FStereo3D_EyeBoolIndex = false;
    }
}

TQMX_HeadFrameInputs TQMX_D3D_Renderer::SceneHeadFrameInputs(bool HeadTexture) {
    // A plain head texture (not multisampled) of a playing show; the head
    // and its target are selected.
    TQMX_HeadFrameInputs in;
    const size_t vp = size_t(FCurrentViewportNr);
    in.Tracked = HeadTexture && Actual_Backbuffer && vp < FBackbuffer_RenderTargetData.size() &&
                 FBackbuffer_RenderTargetData[vp] &&
                 Actual_Backbuffer == &FBackbuffer_RenderTargetData[vp]->RenderTargetSurface &&
                 CallOr(TransportServices().TransportStatus, msStopped) == msPlaying;
    if (!in.Tracked) return in;
    try {
        in.Known = EvSceneStillKey && EvSceneStillKey(this, in.Key, in.Objects);
    } catch (...) {
        in.Known = false;
    }
    if (in.Known) in.Key = SceneHeadInputsKey(in.Key);
    return in;
}

bool TQMX_D3D_Renderer::SceneCompositionStillKey(uint64_t& Key) {
    if (!FBackbuffer_RenderTargetTexture_Enabled || !FFrameCurrent || WaitFor_UpdatedAndWaiting_Event() ||
        (FZEL_OpenVR_Manager && FZEL_OpenVR_Manager->Active()))
        return false;
    // Freeze, fades and the back buffer's outline after a start move on by
    // themselves; so does a motion blur's history.
    if (FFreezeScreenRequested.load() || FFreezeScreenInProgress.load() || FBlendOutScreenToggled.load() ||
        FBlendStartTime.load() != 0 || FDrawBackBufferRect_UntilTime != 0)
        return false;
    if (FGlobal_Status && QMX_GlobalDeviceValues(*FGlobal_Status).DrawBackBufferTextureToBackBuffer_BlurFactor != 0)
        return false;
    if (!Overlay_IsStill(*this, Key)) return false;
    const TGpuResourceDesc desc = FFrameCurrent->GetDesc();
    Key = QMX_MixPictureKey(Key, uint64_t(desc.Width) << 32 | desc.Height);
    Key = QMX_MixPictureKey(Key, uint64_t(desc.Format));
    Key = QMX_MixPictureKey(Key, uint64_t(reinterpret_cast<uintptr_t>(FDXGI_SwapChain.get())));
    Key = QMX_MixPictureKey(Key, uint64_t(uint32_t(FBackbufferAATechniqueToUse.load())));
    const float blendOut = BlendOutAlpha_Shown();
    Key = QMX_MixPictureKeyBytes(Key, &blendOut, sizeof blendOut);
    TQMX_MultiAdapterPresentationConfiguration_Preset* preset =
        FAdapterConfigurator ? FAdapterConfigurator->CurrentPreset_Rendered() : nullptr;
    if (preset && ActuallyUsingMultiheadMode())
        for (int32_t head = 0; head < std::max(1, FUsed_Viewports); ++head)
            Key = QMX_MixPictureKey(Key, uint64_t(preset->GetBlackHead(head)));
    return true;
}

void TQMX_D3D_Renderer::ClearHeadDepthIfPending() {
    if (!FHeadDepthClearPending) return;
    FHeadDepthClearPending = false;
    TQMX_D3D12_Renderer_CommandManager* graphics = FD3D12_CommandManager_Graphics;
    TQMX_D3D12_Renderer_CommandList* list = graphics ? graphics->Renderer_CommandList() : nullptr;
    if (!list || !list->CommandList || list->ActiveCommandListState != clsRecord || !Actual_Depthbuffer ||
        !Actual_Depthbuffer->IsNotNil() || !Actual_Depthbuffer->DSVDescriptorHandle12.ptr)
        return;
    list->CommandList->ClearDepthStencilView(Actual_Depthbuffer->DSVDescriptorHandle12, 1, 1.0f, 0, 0, nullptr);
    for (const auto& entry : FBackbuffer_RenderTargetData)
        if (entry && Actual_Depthbuffer == &entry->RenderTargetDepthBuffer) {
            entry->DepthWritten = true;
            entry->DepthUntestedPasses = 0;
        }
}

bool TQMX_D3D_Renderer::SceneMayTestHeadDepth() {
    if (!EvRenderScene) return false;
    try {
        return !EvSceneMayTestDepth || EvSceneMayTestDepth(this);
    } catch (...) {
        return true;
    }
}

bool TQMX_D3D_Renderer::RenderScene() {
    if (!RendererInitialized() || NeedsToInitialize() || !FD3D12_Device) return true;
    TQMX_D3D12_Renderer_CommandManager* graphics = FD3D12_CommandManager_Graphics;
    if (!graphics) return true;
    bool locked = false;
    bool recording = false;
    try {
        // Step 2: the head of this pass.
        TQMX_MultiAdapterPresentationConfiguration_Preset* preset = nullptr;
        bool multihead = false;
        SelectSceneHead(preset, multihead);
        // Step 3: no NVIDIA stereo driver on this platform: every eye mono.
        // Steps 4 and 5: the target.
        const bool bt =
            FBackbuffer_RenderTargetTexture_Enabled && size_t(FCurrentViewportNr) < FBackbuffer_RenderTargetData.size();
        STR_DrawOrderList.clear();
        STR_Rendertargets_Set.clear();
        STR_Rendertargets_Blurred.clear();
        STR_Rendertargets_UnCleared.clear();
        STR_Rendertargets_Unfilled.clear();
        QString label;
        GetActualBackbuffer(label);
        if (!Actual_Backbuffer || Actual_Backbuffer->IsNil()) {
            ForceReInitialize(QStringLiteral("RenderScene.GetActualBackbuffer failed"), false, false, false, 0);
            Actual_Backbuffer = nullptr;
            return true;
        }
        const bool depthTested = SceneMayTestHeadDepth();
        RenewUntestedHeadDepth(depthTested);
        // Step 6: the graphics list is the pass's until its end.
        locked = graphics->Lock(0xFFFFFFFFu);
        recording = !Failed(D3D12_RenderScene_Begin(true));
        const size_t vi = size_t(std::max(0, FCurrentViewport_Index));
        const auto at = [vi](const std::vector<TQMX_Renderer_Viewport>& List) -> const TQMX_Renderer_Viewport* {
            return vi < List.size() ? &List[vi] : nullptr;
        };
        TQMX_D3D12_Renderer_CommandList* list = graphics->Renderer_CommandList();
        // A head texture (plain, not multisampled) that holds the picture
        // of this frame's inputs already is composed as it is.
        const TQMX_HeadFrameInputs in = size_t(FCurrentViewportNr) < FScene_HeadInputs.size()
                                            ? FScene_HeadInputs[size_t(FCurrentViewportNr)]
                                            : SceneHeadFrameInputs(bt);
        if (FScene_HeadStill.size() < size_t(FCurrentViewportNr) + 1)
            FScene_HeadStill.resize(size_t(FCurrentViewportNr) + 1);
        TQMX_HeadStillPicture* still = in.Tracked ? &FScene_HeadStill[size_t(FCurrentViewportNr)] : nullptr;
        if (!still) FScene_HeadStill[size_t(FCurrentViewportNr)].Valid = false;
        const uint64_t stillKey = in.Key;
        const int32_t stillObjects = in.Objects;
        bool stillKnown = in.Known;
        const bool reuse = still && QMX_HeadPictureStill(*still, stillKnown, stillKey);
        // Until this head's draw has run to its end, its texture holds no
        // known picture.
        if (still && !reuse) still->Valid = false;
        const TQMX_Overlay_FrameCounts countsBefore = FFrameCounts.Snapshot();
        // Step 7: bind; a failed binding draws nothing.
        if (recording &&
            !Failed(SetRendertargetAndDepthStencilBuffer(Actual_Backbuffer, Actual_Depthbuffer, label, graphics))) {
            // Step 8: clears. A head's texture is its scene area; the frame's
            // target is cleared in the head's device rectangle.
            const TQMX_Renderer_Viewport* scene = at(FViewPortBackBufferTexture);
            const TQMX_Renderer_Viewport* device = at(FViewPortDev);
            const TD3DCOLORVALUE bg =
                FGlobal_Status ? QMX_GlobalDeviceValues(*FGlobal_Status).Background_Color : TD3DCOLORVALUE{0, 0, 0, 1};
            const D3DCOLORVALUE color{bg.r, bg.g, bg.b, 1.0f};
            TGpuRect rect{0, 0, 0, 0};
            const TGpuRect* pRect = nullptr;
            if (!bt && device) {
                rect = TGpuRect{device->GetX(), device->GetY(), device->GetX() + device->GetWidth(),
                                device->GetY() + device->GetHeight()};
                pRect = &rect;
            }
            // Heads drawn straight into the frame's target leave the rest of
            // it as the frame's clear made it.
            if (!bt && Actual_Backbuffer->Surface12)
                FrameTargetClearIfPending(list->CommandList.get(), Actual_Backbuffer->Surface12->GPUResource.get(),
                                          Actual_Backbuffer->Surface12->GPUResource_State);
            FHeadDepthClearPending = false;
            if (!reuse) {
                D3D12_ClearRendertargetRect(Actual_Backbuffer, color, pRect, graphics, false);
                if (Actual_Depthbuffer && Actual_Depthbuffer->IsNotNil() &&
                    Actual_Depthbuffer->DSVDescriptorHandle12.ptr) {
                    // A depth no object tests is not cleared: its memory stays
                    // untouched (the same buffer and format stay bound, so the
                    // objects' render states stay the ones built for it).
                    if (depthTested)
                        list->CommandList->ClearDepthStencilView(Actual_Depthbuffer->DSVDescriptorHandle12, 1, 1.0f, 0,
                                                                 0, nullptr);
                    else
                        FHeadDepthClearPending = true;
                }
            }
            const TQMX_Renderer_Viewport* sceneViewport = bt ? scene : (at(FViewPort) ? at(FViewPort) : scene);
            if (sceneViewport) sceneViewport->SetViewport12(*list);
            FDraw_RenderTargetTextureLayer2 = false;
            // Step 9: the clears run before the objects' own lists.
            if (!Failed(D3D12_RenderScene_End(false))) {
                recording = !Failed(D3D12_RenderScene_Begin(false));
                // The objects draw on the graphics list into the bound target
                // and the scene viewport.
                if (recording && !Failed(SetRendertargetAndDepthStencilBuffer(Actual_Backbuffer, Actual_Depthbuffer,
                                                                              label, graphics, true))) {
                    if (sceneViewport) sceneViewport->SetViewport12(*list);
                    if (reuse) {
                        // The frame's counts as the head's draw left them.
                        FFrameCounts.Objects.fetch_add(still->Objects, std::memory_order_relaxed);
                        FFrameCounts.Triangles.fetch_add(still->Triangles, std::memory_order_relaxed);
                        FFrameCounts.Textures.fetch_add(still->Textures, std::memory_order_relaxed);
                    } else {
                        try {
                            if (EvRenderScene) EvRenderScene(this);
                        } catch (...) {
                            scenePassLog(QStringLiteral("RenderScene.EvRenderScene exception: ") +
                                         ExceptionText(std::current_exception()));
                            stillKnown = false;
                        }
                        if (still) {
                            const TQMX_Overlay_FrameCounts after = FFrameCounts.Snapshot();
                            QMX_HeadPictureDrawn(
                                *still, stillKnown, stillKey, stillObjects, after.Objects - countsBefore.Objects,
                                after.Triangles - countsBefore.Triangles, after.Textures - countsBefore.Textures);
                        }
                    }
                }
            } else {
                recording = false;
            }
            if (recording) {
                // Step 10: bound again, the head's whole area.
                SetRendertargetAndDepthStencilBuffer(Actual_Backbuffer, Actual_Depthbuffer, label, graphics, true);
                if (bt && scene)
                    scene->SetViewport12(*list);
                else if (device)
                    device->SetViewport12(*list);
                // Step 11: freeze screen and blend-out on head 0.
                if (FCurrentHead_Index == 0) {
                    SceneHook_AdvanceFreezeScreen();
                    SceneHook_AdvanceBlendOut();
                }
                // Step 12.
                DrawnSoftedgeMasksThisFrame = false;
                if (!bt) {
                    // Straight to the frame's target: black heads and the
                    // blend-out as quads.
                    const bool blackHead = multihead && preset->GetBlackHead(FCurrentHead_Index);
                    if (blackHead)
                        D3D12_DrawQuadOnSurface(*Actual_Backbuffer, 1.0f, false, true,
                                                QStringLiteral("BlackHead[") + QString::number(FCurrentHead_Index) +
                                                    QStringLiteral("].RenderTo[") + Actual_Backbuffer->DebugName +
                                                    u']');
                    else if (BlendOutAlpha_Shown() > 0)
                        D3D12_DrawQuadOnSurface(
                            *Actual_Backbuffer, BlendOutAlpha_Shown(), false, true,
                            QStringLiteral("BlackScreen.RenderTo[") + Actual_Backbuffer->DebugName + u']');
                }
                // A text layer not made (nothing drew into it) holds nothing.
                if (!FBackbuffer_RenderTargetSurfaceLayer2.IsNotNil(true, false)) FScene_Layer2Drawn = false;
                if (bt && FBackbuffer_RenderTargetSurfaceLayer2.IsNotNil(true, false)) {
                    // The texts of the overlay go into layer 2, which the
                    // composition lays over the picture by its alpha: it is
                    // the background colour, transparent. A layer nothing
                    // was drawn into since its last clear is still clear
                    // (it is cleared when it is made).
                    if (!Failed(SetRendertargetAndDepthStencilBuffer(&FBackbuffer_RenderTargetSurfaceLayer2, nullptr,
                                                                     QStringLiteral("Infos"), graphics))) {
                        if (FScene_Layer2Drawn)
                            D3D12_ClearRendertargetRect(&FBackbuffer_RenderTargetSurfaceLayer2,
                                                        D3DCOLORVALUE{bg.r, bg.g, bg.b, 0.0f}, nullptr, graphics,
                                                        false);
                        FScene_Layer2Drawn = false;
                        FBackbuffer_RenderTargetViewport_Layer2.SetViewport12(*list);
                    }
                }
                SceneHook_DrawOverlay();
                if (FDraw_RenderTargetTextureLayer2) FScene_Layer2Drawn = true;
                if (bt) {
                    const HRESULT composed = DrawBackbuffer_RenderTargetTexture();
                    if (Failed(composed))
                        STR_Rendertargets_Unfilled += QStringLiteral("Compose: ") + DXResultToString(composed);
                }
                // The back buffer's outline over the last head: in
                // information mode, and until its time after a start (not
                // in frames an export waits for); 64-bit milliseconds, so it
                // does not wrap after 49 days.
                if (FCurrentViewportNr == std::max(1, FUsed_Viewports) - 1) {
                    if (InfoMode() ||
                        (!WaitFor_UpdatedAndWaiting_Event() && FCompose_LastTimeMS < FDrawBackBufferRect_UntilTime)) {
                        DrawBackBufferRect();
                        if (FDrawBackBufferRect_UntilTime == 0) FDrawBackBufferRect_UntilTime = 1;
                    } else if (FDrawBackBufferRect_UntilTime != 0 &&
                               FCompose_LastTimeMS >= FDrawBackBufferRect_UntilTime) {
                        FDrawBackBufferRect_UntilTime = 0;
                    }
                }
            }
        }
    } catch (...) {
        scenePassLog(QStringLiteral("RendererScene exception: ") + ExceptionText(std::current_exception()));
    }
    // Step 13.
    try {
        if (recording) D3D12_RenderScene_End(true);
    } catch (...) {
        scenePassLog(QStringLiteral("RendererScene exception: ") + ExceptionText(std::current_exception()));
    }
    if (locked) graphics->Unlock();
    Actual_Backbuffer = nullptr;
    return true;
}

// ---------------------------------------------------------------------------
// Where the freeze screen, the blend-out and the overlay join the pass.

void TQMX_D3D_Renderer::SceneHook_AdvanceFreezeScreen() {
    // The freeze screen's state for this frame (head 0); connected with the
    // freeze screen.
}

void TQMX_D3D_Renderer::SceneHook_AdvanceBlendOut() {
    // The blend-out's alpha (FBlendOutAlpha) for this frame (head 0);
    // connected with the blend-out.
}

void TQMX_D3D_Renderer::SceneHook_DrawOverlay() {
    // The on-screen texts and marks of the head (into layer 2 with a head
    // texture); connected with the information overlay.
}
