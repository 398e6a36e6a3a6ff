// The heads' back-buffer render-target textures, (re)made after every
// viewport adjustment: per head the colour target in the frame's format, a
// multisampled target and depth when the device's sample count is above one,
// the depth buffer, and the motion-blur history once a frame blurs; the text
// layer (layer 2) of the back buffer's size; the eye images while OpenVR
// runs. DLSS (no NGX runtime) takes its "not available" path and leaves its
// textures empty.

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_core/ZEL_OpenVR_Manager_Binding.h"

#include <algorithm>

using namespace zelgpu;

// Builds, renews and releases the textures that the heads are drawn into.
// Init_BackbufferTexture_Data does the main work: it derives format and sizes from the viewports,
// matches the number of entries to the heads and makes each head's colour and depth targets. The
// text layer and the motion-blur history are only reset there and made on first use through
// MakeClearedTargetOnce, which remembers a failure until the next Init. RenewUntestedHeadDepth
// replaces a head's depth buffer after a run of passes that did not test it. Surfaces are let go
// before the textures they were taken from.
TGpuFormat QMX_HeadTextureFormat(uint32_t Chosen, TGpuFormat Frame) {
    if (Chosen == 0) return Frame;
    // Tests the pair in both directions. With a BGRA8 choice and an RGBA8 frame it is true and the
    // frame's RGBA8 is returned; any other differing choice gives false and stands as chosen.
    const auto twin = [](uint32_t A, uint32_t B) {
        return (A == GPU_FORMAT_R8G8B8A8_UNORM && B == GPU_FORMAT_B8G8R8A8_UNORM) ||
               (A == GPU_FORMAT_B8G8R8A8_UNORM && B == GPU_FORMAT_R8G8B8A8_UNORM);
    };
    return twin(Chosen, uint32_t(Frame)) ? Frame : TGpuFormat(Chosen);
}

// Empties the entry but leaves the object itself alive, so it can be filled again. The two Used
// pointers are cleared first, so that they do not outlast the textures they may refer to.
void TBackbuffer_RenderTargetData::ReleaseAll() {
    UsedRenderTargetTexturePtr = nullptr;
    UsedRenderTargetSurfacePtr = nullptr;
    DLSS_Enabled = false;
    MotionBlurTargetFailed = false;
    for (TQMX_Renderer_Surface* s :
         {&DLSS_InputSurface, &DLSS_ExposureSurface, &RenderTargetSurface, &RenderTargetMultiSampleSurface,
          &MotionBlurSurface, &MotionVectorsSurface, &VRSurface})
        s->SetToNil();
    for (TQMX_Renderer_Texture* t : {&DLSS_InputTexture, &DLSS_ExposureTexture, &RenderTargetTexture,
                                     &MotionBlurTexture, &MotionVectorsTexture, &VRTexture})
        t->SetToNil(true);
    RenderTargetDepthBuffer.Release();
    RenderTargetDepthBufferMultiSampled.Release();
    RenderTargetVertexBuffer.SetToNil();
}

// A negative index means every entry, and one past the end is ignored. The vector keeps its length
// either way; removing entries is left to the caller.
void TQMX_D3D_Renderer::Release_BackbufferTexture_Data(int32_t Index) {
    if (Index < 0) {
        for (auto& entry : FBackbuffer_RenderTargetData)
            if (entry) entry->ReleaseAll();
        return;
    }
    if (size_t(Index) >= FBackbuffer_RenderTargetData.size()) return;
    if (FBackbuffer_RenderTargetData[size_t(Index)]) FBackbuffer_RenderTargetData[size_t(Index)]->ReleaseAll();
}

void TQMX_D3D_Renderer::ReleaseBackbufferRenderTargets() {
    FBackbuffer_RenderTargetSurfaceLayer2.SetToNil();
    FBackbuffer_RenderTargetTextureLayer2.SetToNil(true);
    Release_BackbufferTexture_Data(-1);
    // Destroys the entries after their contents were released, so the next Init starts from an
    // empty vector and makes new ones.
    FBackbuffer_RenderTargetData.clear();
    FScene_FrameSurface.SetToNil();
    FD3D12_VertexData_ViewPortRectVertexes.SetToNil();
    // The built-in passes belong to the device that goes with the reset.
    if (FScene_BuiltinPasses) {
        FScene_BuiltinPasses->Release();
        FScene_BuiltinPasses.reset();
    }
    // Set last, when the old targets are gone: it asks for a new viewport adjustment, the step
    // after which the targets are made again.
    FNeedsAdjustGlobalViewPort.store(true);
}

// Returns true together with S_OK, or false together with a failure code. Result starts as E_FAIL
// and becomes S_OK only at the very end, so the early return for a missing device, heap, copy
// manager or viewport already carries a failure.
bool TQMX_D3D_Renderer::Init_BackbufferTexture_Data(HRESULT& Result) {
    Result = E_FAIL;
    try {
        if (!FD3D12_Device || !FD3D12_CommandManager_Copy || !FD3D12_DescriptorHeap_CPU_RTV_RTs ||
            !FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV || FViewPort.empty())
            return false;
        // The fixed quad passes stand in for the base techniques until the
        // shader manager supplies them. They draw with their own quad: a
        // device run that made the base quads again replaced it.
        if (FScene_BuiltinPasses && FD3D12_VertexData_Quad.VertexBufferView12.StrideInBytes != cBuiltinQuadStride) {
            FScene_BuiltinPasses->Release();
            FScene_BuiltinPasses.reset();
        }
        // Also makes the passes again when the stride check above has just dropped them; once the
        // blur technique exists, no new ones are made.
        if (!FD3D12_ShaderTechnique_Quad_Blur && !FScene_BuiltinPasses) {
            FScene_BuiltinPasses = std::make_unique<TQMX_Renderer_BuiltinPasses>();
            DXCheckResult(FScene_BuiltinPasses->Init(*this, FD3D12_CommandManager_Copy), false, true,
                          QStringLiteral("Init_BackbufferTexture_Data: built-in passes"));
        }
        // Step 1: the rectangle and the head count.
        const TQMX_Renderer_Viewport& used = FViewPort[0];
        // The right and bottom edges include the offset on both sides. With an offset of 2, say, a
        // viewport at x 0 and 1920 wide ends at 0 + 1920 + 2 * 2 = 1924.
        FBackbuffer_RenderTargetTexture_Rect =
            TQMX_ViewportRect{used.GetX(), used.GetY(), used.GetX() + used.GetWidth() + 2 * ViewportOffsetPixels,
                              used.GetY() + used.GetHeight() + 2 * ViewportOffsetPixels};
        FBackbuffer_RenderTargetMultiSampleSurface_StretchRectOption = 2;
        // At least one head is set up, even when no viewport is in use.
        const int32_t heads = std::max<int32_t>(1, FUsed_Viewports);
        // Step 2: the frame's format (swap chain or offscreen target).
        const DXGI_FORMAT frameFormat =
            FDXGI_SwapChain ? DXGI_FORMAT(FDXGI_SwapChainDESC1_Actual.Format) : DXGI_FORMAT(GPU_FORMAT_R8G8B8A8_UNORM);
        const TGpuFormat format =
            QMX_HeadTextureFormat(uint32_t(FD3D12_TextureFormat_BackbufferTexture), TGpuFormat(frameFormat));
        FBackbuffer_RenderTargetTexture_Desc.Reset();
        FBackbuffer_RenderTargetTexture_Desc.Desc12 =
            TGpuResourceDesc::Tex2D(format, uint64_t(std::max(1, used.GetWidth() + 2 * ViewportOffsetPixels)),
                                    uint32_t(std::max(1, used.GetHeight() + 2 * ViewportOffsetPixels)), 1, 1,
                                    GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
        // Width goes into the high 32 bits and height into the low ones, so a reader gets a
        // matching pair from a single load. For 1920 x 1080 the value is 1920 * 2^32 + 1080 =
        // 8246337209400. The width is widened to 64 bits before the shift, as shifting a 32-bit
        // value by 32 is undefined.
        FBackbuffer_RenderTargetTexture_Size.store(
            (uint64_t(uint32_t(FBackbuffer_RenderTargetTexture_Desc.Desc12.Width)) << 32) |
            uint64_t(FBackbuffer_RenderTargetTexture_Desc.Desc12.Height));

        // Makes one single-sampled colour texture and takes its level 0 as the surface to draw
        // into. A failure of either step leaves through the catch block, so a head without its
        // colour target fails the whole Init.
        const auto makeTarget = [&](const QString& Name, TQMX_Renderer_Texture& T, TQMX_Renderer_Surface& S,
                                    TGpuFormat Format, uint32_t W, uint32_t H) {
            T.Prepare();
            TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(Format, W, H, 1, 1, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
            DXCheckResult(
                D3D12_CreateOrUpdate_Texture(Name, &T, desc, TGpuShaderResourceViewDesc{}, TGpuHeapType::Default,
                                             FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV, FD3D12_DescriptorHeap_CPU_RTV_RTs,
                                             GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, FD3D12_CommandManager_Copy,
                                             nullptr, 0, 0, true),
                false, true, QStringLiteral("CreateNewTexture(") + Name + u')');
            DXCheckResult(T.GetSurfaceLevel(0, S), false, true, Name + QStringLiteral(".GetSurfaceLevel(0)"));
        };
        const auto makeDepth = [&](const QString& Name, TQMX_Renderer_DepthStencilSurface& D, uint32_t W, uint32_t H,
                                   const TGpuSampleDesc& Samples) { MakeDepthBuffer(Name, D, W, H, Samples); };

        // Step 3: layer 2, the back buffer's text layer, has the first
        // head's size; it is made by the first drawing into it
        // (MakeBackbufferTextLayer), one of an earlier size goes.
        const uint32_t layerW = uint32_t(std::max(1, FViewPortHeadToBackbuffer[0].GetWidth()));
        const uint32_t layerH = uint32_t(std::max(1, FViewPortHeadToBackbuffer[0].GetHeight()));
        FBackbuffer_RenderTargetSurfaceLayer2.SetToNil();
        FBackbuffer_RenderTargetTextureLayer2.SetToNil(true);
        // Clears the memory of an earlier failure, which gives the layer one new attempt after
        // each Init.
        FBackbuffer_TextLayerFailed = false;
        // MakeBackbufferTextLayer reads the layer's size from this viewport later, so it has to be
        // set even though no texture is made here.
        FBackbuffer_RenderTargetViewport_Layer2.Init(0, 0, float(layerW), float(layerH), 0, 1);

        // Step 4: entries beyond the heads go, new ones are prepared.
        for (int32_t i = int32_t(FBackbuffer_RenderTargetData.size()) - 1; i >= heads; --i)
            Release_BackbufferTexture_Data(i);
        if (int32_t(FBackbuffer_RenderTargetData.size()) != heads) {
            const size_t old = FBackbuffer_RenderTargetData.size();
            // Growing adds null pointers, which the loop below fills. Existing entries stay at
            // their address because the vector holds only pointers to them; the surfaces that
            // point at each other within an entry depend on that.
            FBackbuffer_RenderTargetData.resize(size_t(heads));
            for (size_t i = old; i < size_t(heads); ++i) {
                FBackbuffer_RenderTargetData[i] = std::make_unique<TBackbuffer_RenderTargetData>();
                FBackbuffer_RenderTargetData[i]->DebugName =
                    QStringLiteral("BRTD[") + QString::number(i) + QStringLiteral("]");
            }
        }

        // Steps 5 and 6: each head's textures at its own used size.
        const bool msaa = FD3D12_MSAA_SampleCount_Used > 1 && FDXGI_SampleDesc_MSAA.Count > 1;
        for (int32_t i = 0; i < heads; ++i) {
            TBackbuffer_RenderTargetData& e = *FBackbuffer_RenderTargetData[size_t(i)];
            // Heads beyond the list share its last viewport: with two viewports, head 2 takes
            // index min(2, 1) = 1.
            const TQMX_Renderer_Viewport& vp = FViewPortBackBufferTexture[size_t(
                std::min<int32_t>(i, int32_t(FViewPortBackBufferTexture.size()) - 1))];
            const uint32_t w = uint32_t(std::max(1, vp.GetWidth() + 2 * ViewportOffsetPixels));
            const uint32_t h = uint32_t(std::max(1, vp.GetHeight() + 2 * ViewportOffsetPixels));
            const QString& n = e.DebugName;
            e.DLSS_Enabled = false;
            // The composition sets these again; until then nothing may reach a picture of the
            // earlier size through them.
            e.UsedRenderTargetTexturePtr = nullptr;
            e.UsedRenderTargetSurfacePtr = nullptr;
            // The motion-blur history is made by the first composition
            // that blurs (MakeBackbufferMotionBlurTarget).
            e.MotionBlurSurface.SetToNil();
            e.MotionBlurTexture.SetToNil(true);
            // The size may have changed, so a history that could not be made before may be tried
            // again.
            e.MotionBlurTargetFailed = false;
            // OpenVR: while it runs, the head's eye image in the frame's format.
            if (FZEL_OpenVR_Manager && FZEL_OpenVR_Manager->Active()) {
                makeTarget(n + QStringLiteral(".VRTexture"), e.VRTexture, e.VRSurface, TGpuFormat(frameFormat), w, h);
            } else {
                // Drops the eye image of an earlier run once OpenVR is no longer active.
                e.VRSurface.SetToNil();
                e.VRTexture.SetToNil(true);
            }
            makeTarget(n + QStringLiteral(".RenderTargetTexture"), e.RenderTargetTexture, e.RenderTargetSurface, format,
                       w, h);
            if (msaa) {
                TQMX_Renderer_SurfaceDesc sd;
                sd.Desc12 = TGpuResourceDesc::Tex2D(format, w, h, 1, 1, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
                sd.Desc12.SampleDesc = FDXGI_SampleDesc_MSAA;
                // Unlike the plain colour target, a failure here is tolerated: the result is
                // examined on the spot and Init carries on.
                const HRESULT hr = D3D12_CreateSurface(n + QStringLiteral("RenderTargetMultiSampleSurface"),
                                                       e.RenderTargetMultiSampleSurface, sd);
                if (Failed(hr) || e.RenderTargetMultiSampleSurface.IsNil()) {
                    // Without its multisampled target the head draws plain.
                    e.RenderTargetMultiSampleSurface.SetToNil();
                } else {
                    e.RenderTargetMultiSampleSurface.RTViewDesc12.Format = format;
                    // Direct3D 12 needs the multisample view dimension for a multisampled
                    // resource; a plain 2D view of it is invalid.
                    e.RenderTargetMultiSampleSurface.RTViewDesc12.ViewDimension = TGpuViewDimension::Texture2DMS;
                    // Made with the same sample description as the colour target, because colour
                    // and depth bound together must agree in their sample count.
                    makeDepth(n + QStringLiteral(".RenderTargetDepthBufferMultiSampled"),
                              e.RenderTargetDepthBufferMultiSampled, w, h, FDXGI_SampleDesc_MSAA);
                }
            } else {
                e.RenderTargetMultiSampleSurface.SetToNil();
                e.RenderTargetDepthBufferMultiSampled.Release();
            }
            // Links the two colour surfaces of the head in both directions. A null MSAASurfacePtr
            // marks a head that draws plain, either because multisampling is off or because its
            // target could not be made. The pointers lead into the same entry, so an entry must
            // not be copied or moved.
            e.RenderTargetMultiSampleSurface.NoMSAASurfacePtr = &e.RenderTargetSurface;
            e.RenderTargetSurface.MSAASurfacePtr =
                e.RenderTargetMultiSampleSurface.IsNil() ? nullptr : &e.RenderTargetMultiSampleSurface;
            // DLSS needs the NGX runtime, which this platform does not have:
            // the head has no DLSS textures and no motion vectors.
            e.DLSS_InputSurface.SetToNil();
            e.DLSS_InputTexture.SetToNil(true);
            e.DLSS_ExposureSurface.SetToNil();
            e.DLSS_ExposureTexture.SetToNil(true);
            e.MotionVectorsSurface.SetToNil();
            e.MotionVectorsTexture.SetToNil(true);
            // An unset description has a count of 0, which is no valid sample count, so one sample
            // with quality 0 takes its place.
            makeDepth(n + QStringLiteral(".RenderTargetDepthBuffer"), e.RenderTargetDepthBuffer, w, h,
                      FDXGI_SampleDesc_NoMSAA.Count ? FDXGI_SampleDesc_NoMSAA : TGpuSampleDesc{1, 0});
        }

        // Step 9: everything starts cleared (inside the frame's recording).
        TQMX_D3D12_Renderer_CommandManager* graphics = FD3D12_CommandManager_Graphics;
        // Clearing records into the graphics command list, so it is skipped when that list is not
        // recording; Init succeeds all the same.
        if (graphics && graphics->Renderer_CommandList()->ActiveCommandListState == clsRecord) {
            for (auto& entry : FBackbuffer_RenderTargetData)
                for (TQMX_Renderer_Surface* s : {&entry->RenderTargetSurface, &entry->RenderTargetMultiSampleSurface})
                    if (s->IsNotNil(true, false))
                        ClearRendertargetAndDepthStencilBuffer(s, graphics, nullptr, nullptr, 1.0f, nullptr);
        }
        Result = S_OK;
        return true;
    } catch (...) {
        RendererHintText(QStringLiteral("Init_BackbufferTexture_Data() Exception: ") +
                         ExceptionText(std::current_exception()));
        // Makes sure that a return of false never goes with a success code.
        if (!Failed(Result)) Result = E_UNEXPECTED;
        return false;
    }
}

// Makes the depth surface, its descriptor and the view in that order, as the view is written into
// the descriptor and refers to the resource. Failures surface as exceptions, so a caller needs a
// try block, as Init_BackbufferTexture_Data and RenewUntestedHeadDepth have.
void TQMX_D3D_Renderer::MakeDepthBuffer(const QString& Name, TQMX_Renderer_DepthStencilSurface& D, uint32_t W,
                                        uint32_t H, const TGpuSampleDesc& Samples) {
    TQMX_Renderer_SurfaceDesc sd;
    const TGpuFormat depthFormat = TGpuFormat(DepthBufferFormatInUse());
    sd.Desc12 = TGpuResourceDesc::Tex2D(depthFormat, W, H, 1, 1, GPU_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    sd.Desc12.SampleDesc = Samples;
    DXCheckResult(D3D12_CreateSurface(Name, D.DepthSurface, sd), false, true,
                  QStringLiteral("CreateNewDepthStencilSurface(") + Name + u')');
    if (!D.CheckSetDescriptorHandle_DSV(FD3D12_DescriptorHeap_CPU_DSV, true))
        DXCheckResult(E_OUTOFMEMORY, false, true, Name + QStringLiteral(".DSV"));
    D.DSViewDesc12.Format = depthFormat;
    FD3D12_Device->CreateDepthStencilView(D.DepthSurface.Surface12->GPUResource.get(), &D.DSViewDesc12,
                                          D.DSVDescriptorHandle12);
}

// Expects one call per scene pass, with Tested telling whether that pass used the depth test. The
// counting is kept per head, in the entry of the current one.
void TQMX_D3D_Renderer::RenewUntestedHeadDepth(bool Tested) {
    const int32_t i = FCurrentHead_Index;
    if (i < 0 || size_t(i) >= FBackbuffer_RenderTargetData.size() || !FBackbuffer_RenderTargetData[size_t(i)]) return;
    TBackbuffer_RenderTargetData& e = *FBackbuffer_RenderTargetData[size_t(i)];
    TQMX_Renderer_DepthStencilSurface& d = e.RenderTargetDepthBuffer;
    // Acts only while the head's plain depth buffer is the bound one; passes that use the
    // multisampled buffer are not counted.
    if (Actual_Depthbuffer != &d || !d.IsNotNil() || !d.DSVDescriptorHandle12.ptr) return;
    if (Tested) {
        e.DepthWritten = true;
        e.DepthUntestedPasses = 0;
        return;
    }
    // A few passes without a test before it is made anew, so that a picture
    // that tests now and then does not renew it each time.
    constexpr int32_t cUntestedPassesBeforeRenewal = 25;
    // The counter moves only after a tested pass has marked the buffer as written. Following such
    // a pass, 24 untested ones count up to 24 and return here; the 25th reaches 25 and goes on to
    // the renewal. A tested pass in between starts again from 0.
    if (!e.DepthWritten || ++e.DepthUntestedPasses < cUntestedPassesBeforeRenewal) return;
    // Description and name are copied now, because the release below clears the objects they are
    // read from.
    const TGpuResourceDesc desc = d.DepthSurface.Surface12->GPUResource_Desc;
    const QString name = d.DepthSurface.DebugName;
    // Frames still on the GPU may use the old one: the deferred release
    // keeps it until they finished.
    ReleaseAndNil_Interface(d.DepthSurface.Surface12->GPUResource);
    d.Release();
    try {
        MakeDepthBuffer(name, d, uint32_t(desc.Width), desc.Height, desc.SampleDesc);
    } catch (...) {
        RendererHintText(QStringLiteral("RenewUntestedHeadDepth: the head's depth buffer could not be made: ") +
                         ExceptionText(std::current_exception()));
        // Removes whatever was made before the failure, so the check at the end sees an empty
        // buffer.
        d.Release();
    }
    // The new buffer counts as unwritten, so further untested passes do not renew it again until
    // one has tested.
    e.DepthWritten = false;
    e.DepthUntestedPasses = 0;
    // After a successful renewal the bound pointer stays valid, since the same object now holds
    // the new buffer. After a failure it is cleared, so that later passes do not use an empty one.
    if (!(d.IsNotNil() && d.DSVDescriptorHandle12.ptr)) Actual_Depthbuffer = nullptr;
}

// Returns true when the surface exists or has just been made and cleared. A false has two
// meanings: without Failed_ set, the conditions were not met and a later call tries again; with it
// set, creation failed and further calls give up at once until Init_BackbufferTexture_Data resets
// the flag.
bool TQMX_D3D_Renderer::MakeClearedTargetOnce(const QString& Name, TQMX_Renderer_Texture& Texture,
                                              TQMX_Renderer_Surface& Surface, TGpuFormat Format, uint64_t Width,
                                              uint32_t Height, bool& Failed_) {
    if (Surface.IsNotNil(true, false)) return true;
    if (Failed_ || !FD3D12_Device || !FD3D12_CommandManager_Copy || !FD3D12_DescriptorHeap_CPU_RTV_RTs ||
        !FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV)
        return false;
    TQMX_D3D12_Renderer_CommandManager* graphics = FD3D12_CommandManager_Graphics;
    // The new target is cleared through this list, so nothing is created while it is not
    // recording. This is not remembered as a failure.
    if (!graphics || graphics->Renderer_CommandList()->ActiveCommandListState != clsRecord) return false;
    Texture.Prepare();
    TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(Format, Width, Height, 1, 1, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET);
    HRESULT hr = D3D12_CreateOrUpdate_Texture(Name, &Texture, desc, TGpuShaderResourceViewDesc{}, TGpuHeapType::Default,
                                              FD3D12_DescriptorHeap_CPU_CBV_SRV_UAV, FD3D12_DescriptorHeap_CPU_RTV_RTs,
                                              GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, FD3D12_CommandManager_Copy,
                                              nullptr, 0, 0, true);
    if (!Failed(hr)) hr = Texture.GetSurfaceLevel(0, Surface);
    if (Failed(hr) || !Surface.IsNotNil(true, false)) {
        // Tried once per size: the frames go on without it until then.
        DXCheckResult(Failed(hr) ? hr : E_FAIL, false, false, QStringLiteral("CreateNewTexture(") + Name + u')');
        Surface.SetToNil();
        Texture.SetToNil(true);
        Failed_ = true;
        return false;
    }
    // It starts cleared, as the head's own target does.
    ClearRendertargetAndDepthStencilBuffer(&Surface, graphics, nullptr, nullptr, 1.0f, nullptr);
    return true;
}

bool TQMX_D3D_Renderer::MakeBackbufferMotionBlurTarget(TBackbuffer_RenderTargetData& Entry) {
    if (Entry.MotionBlurSurface.IsNotNil(true, false)) return true;
    // No colour target means no size to copy; the failure flag stays untouched, so a later
    // composition can still make the history.
    if (!Entry.RenderTargetTexture.Texture12) return false;
    // The history has the head's colour target's size and format.
    const TGpuResourceDesc colour = Entry.RenderTargetTexture.Texture12->GPUResource_Desc;
    return MakeClearedTargetOnce(Entry.DebugName + QStringLiteral(".MotionBlurTexture"), Entry.MotionBlurTexture,
                                 Entry.MotionBlurSurface, colour.Format, colour.Width, colour.Height,
                                 Entry.MotionBlurTargetFailed);
}

// Refuses while drawing into head textures is switched off or no head entry exists. The size is
// the one Init stored in the layer's viewport, at least 1 x 1, and the format is BGRA8 whatever
// the frame uses.
bool TQMX_D3D_Renderer::MakeBackbufferTextLayer() {
    if (!FBackbuffer_RenderTargetTexture_Enabled || FBackbuffer_RenderTargetData.empty()) return false;
    const TQMX_Renderer_Viewport& layer = FBackbuffer_RenderTargetViewport_Layer2;
    return MakeClearedTargetOnce(QStringLiteral("FBackbuffer_RenderTargetTextureLayer2"),
                                 FBackbuffer_RenderTargetTextureLayer2, FBackbuffer_RenderTargetSurfaceLayer2,
                                 GPU_FORMAT_B8G8R8A8_UNORM, uint64_t(std::max(1, layer.GetWidth())),
                                 uint32_t(std::max(1, layer.GetHeight())), FBackbuffer_TextLayerFailed);
}
