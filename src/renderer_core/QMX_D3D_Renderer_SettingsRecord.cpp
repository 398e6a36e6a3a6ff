/*
 * Hands settings and scene callbacks in and out of the renderer as whole values. The general
 * settings are gathered field by field without a lock, the video settings are copied in and out
 * under their own mutex, and the scene handlers are moved into the members the render thread
 * calls.
 */
#include "renderer_core/QMX_D3D_Renderer.h"

// Each field is read on its own, so a setter running meanwhile can leave old and new values side
// by side in the record. The formats are the wanted ones, which may differ from those in use.
TQMX_RendererSettings TQMX_D3D_Renderer::Settings() const {
    TQMX_RendererSettings s;
    s.BackbufferTextureFormat = FD3D12_TextureFormat_BackbufferTexture_Wanted;
    s.DepthBufferFormat = FD3D12_TextureFormat_DepthBuffer_Wanted;
    s.RenderTargetsFormat = FTextureFormat_Wanted_RenderTargets;
    s.ARGBFormat = FTextureFormat_Wanted_ARGB;
    s.ARGBCompressedFormat = FTextureFormat_Wanted_ARGB_Compressed;
    s.RGBFormat = FTextureFormat_Wanted_RGB;
    s.RGBCompressedFormat = FTextureFormat_Wanted_RGB_Compressed;
    s.ZBufferFormat = FZBufferFormat_Wanted;
    s.VSync = FVSync;
    s.TripleBuffering = FTriplebuffering;
    s.UseMultihead = FUseMultiheadMode.load();
    s.WindowedMultihead = FWindowedMultihead.load();
    s.RenderFPS_LimitEnabled = FRenderFPS_LimitEnabled.load();
    s.SyncToRasterStatusOffset = FSyncToRasterStatusOffset.load();
    s.TransferTexture_EnterCriticalSection_Rendering = FTransferTexture_EnterCriticalSection_Rendering.load();
    s.TransferTexture_WaitForIdleTime = FTransferTexture_WaitForIdleTime.load();
    s.TransferTexture_SleepAfterTransferTime = FTransferTexture_SleepAfterTransferTime.load();
    s.RenderSleepTime_Always_ON = FRenderSleepTime_Always_ON.load();
    s.RenderSleepTime_Always = FRenderSleepTime_Always.load();
    s.DoDrawBackBufferRect_UntilTime = FDoDrawBackBufferRect_UntilTime.load();
    return s;
}

TQMX_RendererVideoSettings TQMX_D3D_Renderer::VideoSettings() const {
    // The returned copy is made before the lock ends, so a reader gets one complete set and never
    // half of a concurrent SetVideoSettings.
    std::lock_guard<std::mutex> lock(FVideoSettings_CS);
    return FVideoSettings;
}

void TQMX_D3D_Renderer::SetVideoSettings(const TQMX_RendererVideoSettings& Value) {
    std::lock_guard<std::mutex> lock(FVideoSettings_CS);
    FVideoSettings = Value;
}

// Replaces the whole set: a handler left unset in Handlers clears the one installed before. No
// lock is taken, so call it while the render thread is not using the handlers.
void TQMX_D3D_Renderer::SetSceneHandlers(TQMX_RendererSceneHandlers Handlers) {
    EvPrepareScene = std::move(Handlers.PrepareScene);
    EvRenderShadowMaps = std::move(Handlers.RenderShadowMaps);
    EvRenderScene = std::move(Handlers.RenderScene);
    EvSceneStillKey = std::move(Handlers.SceneStillKey);
    EvSceneMayTestDepth = std::move(Handlers.SceneMayTestDepth);
    EvSceneHoldsMS = std::move(Handlers.SceneHoldsMS);
    EvSceneHoldStands = std::move(Handlers.SceneHoldStands);
    EvFinishedRendering = std::move(Handlers.FinishedRendering);
    EvObjectSelection = std::move(Handlers.ObjectSelection);
}
