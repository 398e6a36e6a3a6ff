#include "app/App_Renderer.h"
#include "app/App_MainPassRows.h"
#include "app/App_RendererTools.h"
#include "app/App_ScreenSettings.h"
#include "app/App_Shaders.h"
#include "renderer_foundation/QMX_DXErrors.h"

#include "app/App_Logo.h"
#include "app/App_RendererInputControllers.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/SendInputHelper.h"
#include "mainwindow/AppEvents.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "mainwindow/MainPass_Entries.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "renderer_core/QMX_D3D_Renderer_RenderThread.h"
#include "renderer_core/QMX_D3D_Renderer_Settings.h"
#include "renderer_core/QMX_D3D_Renderer_Unit.h"
#include "renderer_core/ZEL_OpenVR_Manager_Binding.h"
#include "renderer_foundation/QMX_Renderer_GlobalStartup.h"
#include "scene/QMX_SurfaceFont.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "video/QMX_GlobalVideoObjectsManager.h"
#include "visual/Mirevo_Manager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <chrono>
#include <cmath>
#include <memory>

namespace {

// A result code the renderer's table does not know is shown in hexadecimal.
QString resultText(int32_t Result) {
    const QString text = DXErrorText(Result);
    if (!text.isEmpty()) return text;
    return QStringLiteral("0x") + QStringLiteral("%1").arg(quint32(Result), 8, 16, QLatin1Char('0')).toUpper();
}

std::unique_ptr<TQMX_D3D_Renderer> g_renderer;
// The video objects manager lives as long as the renderer it draws for.
std::unique_ptr<TGlobal_VideoObjectsManager> g_videoObjects;

TQMX_D3D_Renderer* liveRenderer() { return GlobalRenderer.load(); }

// The main thread's part of the key of the standing picture: the project,
// its command lists' change tags, its edits, the play position and what a
// person does in the program's windows.
uint64_t MainThreadPictureTag() {
    uint64_t key = 0;
    if (!GlobalMediaManager) return key;
    TMehrSpurProjekt* project = GlobalMediaManager->MehrSpurProjekt();
    key = QMX_MixPictureKey(key, uint64_t(reinterpret_cast<uintptr_t>(project)));
    key = QMX_MixPictureKey(key, uint64_t(GlobalMediaManager->PlayPosition()));
    if (TCommandListmanager* commands = GlobalMediaManager->CommandListManager()) {
        key = QMX_MixPictureKey(key, uint64_t(commands->LastChangedTag()));
        key = QMX_MixPictureKey(key, uint64_t(commands->CommandParametersLastChangedTag()));
        key = QMX_MixPictureKey(key, uint64_t(commands->CommandInProgressLastChangedTag()));
    }
    if (TUndo_Manager* undo = project ? project->UndoManager() : nullptr)
        key = QMX_MixPictureKey(key, uint64_t(undo->ChangedTag()));
    // Settings and dialogs change the picture through many ways; each comes
    // with the keyboard or the mouse.
    return QMX_MixPictureKey(key, UserInputEventCount());
}

// The renderer's adapter enumeration and fullscreen mode list.
// The renderer draws full-screen (it has a device and its output is in a
// full-screen mode); null otherwise.
TQMX_D3D_Renderer* fullscreenRenderer() {
    TQMX_D3D_Renderer* r = liveRenderer();
    return r && r->Fullscreen() && r->DeviceReadyForFrames() ? r : nullptr;
}

// Form is the output window or of its class.
bool isRenderWindowClass(const TFormZELBaseClass* Form) {
    return Form && dynamic_cast<const TFormMirevoOutput*>(Form) != nullptr;
}

TQMX_D3D_Renderer_Enumeration* rendererModeEnumeration() {
    TQMX_D3D_Renderer* r = liveRenderer();
    return r ? r->Enumeration() : nullptr;
}

// Made where the visual output manager will make it, after the transport.
void createRenderer() {
    if (g_renderer) return;
    g_renderer = std::make_unique<TQMX_D3D_Renderer>(&DefaultGlobalDeviceStatus);
    // The renderer's own device draws the frames, into the output window
    // (the main window's OutputWindowClientSize and OutputWindowXcb).
    g_renderer->UseOwnDeviceBackend();
    // The 2D font of its on-screen texts.
    g_renderer->SetInfoFont(std::make_unique<TQMX_SurfaceFont>(QStringLiteral("Arial"), 9, 0u, sft2DTexture));
    // Its logo.
    g_renderer->SetLogoBitmap(MakeLogoBitmap());
    // The video players' clock is the transport's play position; their
    // device, list and defaults are the renderer's services.
    g_videoObjects = std::make_unique<TGlobal_VideoObjectsManager>();
    g_renderer->SetVideoObjectsManager(g_videoObjects.get());
    GlobalApplicationHintText(QStringLiteral("Video objects manager created"), true, QStringLiteral("Renderer"), false);
    // Its preset manager has read the preset files.
    if (auto* presets = g_renderer->AdapterConfigurator()) {
        auto* current = presets->CurrentPreset();
        GlobalApplicationHintText(QStringLiteral("Multi-head preset manager OK (current preset \"%1\", %2 heads; "
                                                 "current file: %3)")
                                      .arg(current->GetName())
                                      .arg(current->GetAdaptersCount())
                                      .arg(presets->CurrentFileName()),
                                  true, QStringLiteral("Renderer"), false);
    }
}

// Settings, anti-aliasing, freeze screen, black screen, overlay and device
// loss: what the windows, remote commands, the instance link and the media
// sources ask of the renderer.
void installRendererPictureServices(TRendererServices& renderer) {
    renderer.CheckForSetDeviceRemoved = [](int32_t Result, const QString& Infos) {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->CheckForSet_DXGI_DEVICE_REMOVED_HUNG_RESET_ERROR(Result, Infos);
    };
    renderer.DeviceRemoved = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->DeviceRemovedError();
    };
    renderer.InfoMode = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->InfoMode();
    };
    renderer.SetInfoMode = [](bool Value) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->SetInfoMode(Value);
    };
    renderer.SyncToRasterStatusOffset = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? int(r->SyncToRasterStatusOffset()) : 0;
    };
    renderer.AddSyncToRasterStatusOffset = [](int Delta) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->AdjustSyncToRasterStatusOffset(Delta);
    };
    renderer.FreezeScreenState = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        if (!r || !r->FreezeScreenActuallyIsON()) return TFreezeScreenState::None;
        return r->FreezeScreenMode() == frmFreezeUntilManualOFF ? TFreezeScreenState::UntilManualOff
                                                                : TFreezeScreenState::Automatic;
    };
    renderer.BeginFreezeScreen = [](int TimeOutMS, int FadeDurationMS, TQMX_RendererFreezeScreenMode Mode) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->BeginFreezeScreen(TimeOutMS, FadeDurationMS, Mode);
    };
    renderer.EndFreezeScreen = [](int FadeDurationMS, TQMX_RendererFreezeScreenMode Mode) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->EndFreezeScreen(FadeDurationMS, Mode);
    };
    renderer.FreezeScreenInProgress = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->FreezeScreenInProgress();
    };
    renderer.FreezeScreenIsOn = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->FreezeScreenActuallyIsON();
    };
    renderer.FreezeScreenMode = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? r->FreezeScreenMode() : rfmWaitUntilLoaded;
    };
    renderer.FreezeScreenFactor = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? r->FreezeScreenFactor() : 0.0f;
    };
    renderer.BlendOutAlpha = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? r->BlendOutAlpha() : 0.0f;
    };
    renderer.SetLocalScreenPreviewMode = [](bool On) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->SetLocalScreen_PreviewMode(On);
    };
    renderer.BlackScreenDurationMS = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? int(r->BlendOutDurationDefault()) : 0;
    };
    renderer.SetBlackScreenDurationMS = [](int MS) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->SetBlendOutDurationDefault(MS);
    };
    renderer.SetBlendOutDurationActual = [](int64_t DurationMS) {
        if (TQMX_D3D_Renderer* r = liveRenderer())
            r->SetBlendOutDurationActual(int32_t(std::clamp<int64_t>(DurationMS, -1, 60000)));
    };
    renderer.SetBlendOutScreen = [](bool On) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->SetBlendOutScreen(On);
    };
    renderer.Toggle_BlendOutScreen = [] {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->Toggle_BlendOutScreen();
    };
    renderer.AntialiasingModeWanted = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? int(r->AntialiasingMode_Wanted()) : 0;
    };
    renderer.AntialiasingModeName = [](int Mode) {
        TQMX_D3D_Renderer* r = liveRenderer();
        const TQMX_Renderer_AntialiasingMode* m = r ? r->GetAntialiasingModePtr(Mode) : nullptr;
        return m ? m->Name : QString();
    };
    renderer.AntialiasingModeDescription = [](int Mode) {
        TQMX_D3D_Renderer* r = liveRenderer();
        const TQMX_Renderer_AntialiasingMode* m = r ? r->GetAntialiasingModePtr(Mode) : nullptr;
        return m ? m->Description : QString();
    };
    renderer.SetMultiheadMode = [](bool On) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->SetUseMultiheadMode(On);
    };
    renderer.SetStretchOutputToScreen = [](bool On) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->SetStretchOutput(On);
    };
    renderer.SetExpandView = [](bool Value) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->SetExpandView(Value);
    };
    renderer.SetAutoCalcAspectRatio = [](bool Value) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->SetAutoCalcAspectRatio(Value);
    };
    renderer.SetAspectRatio_Screen = [](float Value) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->SetAspectRatio_Screen(Value);
    };
    renderer.SetAspectRatio_World = [](float Value) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->SetAspectRatio_World(Value);
    };
    renderer.Multibuffer_PresetList = [] {
        QStringList list;
        Multibuffer_PresetListToStrings(list);
        return list;
    };
    renderer.Multibuffer_PresetIndexToValues = [](int Index, int64_t& TotalLengthMS, int64_t& PositionOffsetMS) {
        return Multibuffer_PresetIndexToValues(Index, TotalLengthMS, PositionOffsetMS);
    };
    renderer.RendererGpuDevice = [] {
        zelgpu::TGpuDevicePtr device;
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->D3D12_DeviceIfAny(device);
        return device;
    };
    renderer.VideoPlayerAdd = [](TQMX_VideoOnTexture_Player* p) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->VideoPlayerAdd(p);
    };
    renderer.VideoPlayerRemove = [](TQMX_VideoOnTexture_Player* p) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->VideoPlayerRemove(p);
    };
    renderer.VideoUseMultibufferEngineByDefault = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return !r || r->VideoSettings().UseMultibufferEngineByDefault;
    };
    renderer.VideoMultibufferDefaults = [](int64_t& TotalLength, int64_t& PositionOffset, int& BlendingTechnique) {
        TQMX_D3D_Renderer* r = liveRenderer();
        if (!r) return;
        const TQMX_RendererVideoSettings v = r->VideoSettings();
        TotalLength = v.Multibuffer_TotalLength;
        PositionOffset = v.Multibuffer_PositionOffset;
        BlendingTechnique = v.FrameBlendingTechnique;
    };
}

}  // namespace

TQMX_D3D_Renderer* ProgramRenderer() { return g_renderer.get(); }

void CreateProgramRenderer() {
    // The driver's answer, and the start-up checks that waited for it, come
    // before the renderer's device.
    RunStepsWaitingForVulkanDriver();
    createRenderer();
}

void FreeRenderer() {
    // The render thread lets go of the video players first. The renderer may
    // belong to the visual output manager by now (it frees it later), but the
    // players go here in any case: they hold copies of streaming-media data
    // that the transport frees with all the others when it goes.
    if (TQMX_D3D_Renderer* r = g_renderer ? g_renderer.get() : liveRenderer()) {
        r->SetVideoObjectsManager(nullptr);
        r->WaitForBlockedEvent(5000, false);
    }
    g_videoObjects.reset();
    if (!g_renderer) return;
    g_renderer.reset();
    GlobalApplicationHintText(QStringLiteral("Multi-head preset manager freed"), true, QStringLiteral("Renderer"),
                              false);
}

void InstallRendererServices() {
    TRendererServices renderer = RendererServices();
    renderer.RendererExists = [] { return liveRenderer() != nullptr; };
    renderer.RendererInitialized = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->RendererInitialized();
    };
    renderer.RendererBusy = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return !r || r->AnyObjectLoadingOrBusy_Cached();
    };
    renderer.ForceReInitialize = [](const QString& Reason) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->ForceReInitialize(Reason, false, false, false, 0);
    };
    renderer.SetPickActualAddress = [](int Address) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->SetPickActualAddress(Address);
    };
    // The free camera's input controllers.
    FillRendererInputControllerEntries(renderer);
    renderer.RenderAverageFPS = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? r->RenderAverageFPS() : 0.0f;
    };
    renderer.FrameClockMS = [] {
        return int64_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    };
    renderer.RendererWaitingForFrame = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->WaitFor_UpdatedAndWaiting_Event();
    };
    renderer.RendererReady = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && GlobalMediaManager && !r->NeedsToInitialize() && !r->GetRenderer_Initializing();
    };
    renderer.RendererInitializingFor = [](const TFormZELBaseClass* Form) {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->GetRenderer_Initializing() && Form &&
               Form == static_cast<const TFormZELBaseClass*>(TFormMirevoOutput::Instance());
    };
    renderer.SetEditingUnlocked = [](bool Value) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->SetObjectStatusShown(Value);
    };
    renderer.RendererHintText = [](const QString& Text) { RendererHintText(Text); };
    // The headset bridge: active only with a started OpenVR runtime; the
    // "VR: Reset eyes" action recentres the seated pose through it.
    renderer.VRBridgeActive = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->RendererInitialized() && r->ZEL_OpenVR_Manager() && r->ZEL_OpenVR_Manager()->Active();
    };
    renderer.VRResetEyes = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        if (r && r->ZEL_OpenVR_Manager() && r->ZEL_OpenVR_Manager()->Active())
            r->ZEL_OpenVR_Manager()->ResetEyeViewMatrixes();
    };
    renderer.SetColormanagementStatusString = [](const QString& StatusText) {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->SetColormanagementStatusString(StatusText);
    };
    renderer.ColormanagementStatusString = []() -> QString {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? ColormanagementShaderStatusToString(r->ColormanagementShaderStatus()) : QString();
    };
    // The rendering lock's entries: their callers pair them (the renderer's
    // users outside src/renderer take it through these, across the service
    // boundary by design).
    renderer.EnterRendering = [](uint32_t TimeOutMS) {
        TQMX_D3D_Renderer* r = liveRenderer();
        return !r || r->EnterCriticalSection_Rendering(TimeOutMS);
    };
    renderer.LeaveRendering = [] {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->LeaveCriticalSection_Rendering();
    };
    // A preset manager names the renderer it belongs to.
    renderer.EnterRenderingLock = [](void* Renderer, uint32_t TimeOutMS) {
        TQMX_D3D_Renderer* r = liveRenderer();
        return !r || Renderer != r || r->EnterCriticalSection_Rendering(TimeOutMS);
    };
    renderer.LeaveRenderingLock = [](void* Renderer) {
        TQMX_D3D_Renderer* r = liveRenderer();
        if (r && Renderer == r) r->LeaveCriticalSection_Rendering();
    };
    renderer.ReleaseInterface = [](std::shared_ptr<void> Object) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->ReleaseAndNil_Interface(Object);
    };
    renderer.RendererState = [] {
        TRendererLogState state;
        TQMX_D3D_Renderer* r = liveRenderer();
        if (!r) return state;
        state.Exists = true;
        state.Initialized = r->RendererInitialized();
        state.Initializing = r->GetRenderer_Initializing();
        state.RenderFrameNr = r->FrameNr();
        return state;
    };
    renderer.GlobalInitializationsCount = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? r->GlobalInitializationsCount() : 0;
    };
    // Display mode, fullscreen modes, aspect ratios and the rendered monitor.
    renderer.MonitorIsRendered = [](int ScreenIndex) {
        TQMX_D3D_Renderer* r = liveRenderer();
        const QList<QScreen*> screens = QGuiApplication::screens();
        return r && ScreenIndex >= 0 && ScreenIndex < screens.size() && r->MonitorIsRendered(screens[ScreenIndex]);
    };
    renderer.ActuallyUsingMultiheadMode = [](void* Renderer) {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && Renderer == r && r->ActuallyUsingMultiheadMode();
    };
    renderer.SetNeedsCameraAndViewUpdate = [](void* Renderer) {
        TQMX_D3D_Renderer* r = liveRenderer();
        if (r && Renderer == r) r->SetNeedsCameraAndViewUpdate(true);
    };
    renderer.DisplayRefreshRate = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? int(r->CurrentDisplayMode().RefreshRate) : 0;
    };
    renderer.AspectRatio_Screen = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? r->AspectRatio_Screen() : 0.0f;
    };
    renderer.AspectRatio_World = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? r->AspectRatio_World() : 0.0f;
    };
    renderer.FullscreenModeDescription = [] {
        const TQMX_D3D_Renderer_Enumeration* e = rendererModeEnumeration();
        return e && e->GetFullscreenModesCount() > 0 ? e->GetFullscreenModesDescription(e->FFullscreenMode_Index)
                                                     : QString();
    };
    renderer.FullscreenModeIndex = [] {
        const TQMX_D3D_Renderer_Enumeration* e = rendererModeEnumeration();
        return e && e->GetFullscreenModesCount() > 0 ? int(e->FFullscreenMode_Index) : -1;
    };
    renderer.FullscreenModesCount = [] {
        const TQMX_D3D_Renderer_Enumeration* e = rendererModeEnumeration();
        return e ? e->GetFullscreenModesCount() : 0;
    };
    renderer.FullscreenModeDescriptions = [] {
        const TQMX_D3D_Renderer_Enumeration* e = rendererModeEnumeration();
        return e ? e->FullscreenModeDescriptions() : QStringList();
    };
    renderer.FullscreenRefreshRateHz = [] {
        const TQMX_D3D_Renderer_Enumeration* e = rendererModeEnumeration();
        return e ? e->DXGI_AdapterOutputFullscreen_RefreshRateHz() : 0.0f;
    };
    renderer.AllowFullDesktop = [] {
        const TQMX_D3D_Renderer_Enumeration* e = rendererModeEnumeration();
        return e && e->GetFullScreen_BorderlessFullDesktop();
    };
    renderer.SetFullscreenModeFromIndex = [](int Index) {
        TQMX_D3D_Renderer_Enumeration* e = rendererModeEnumeration();
        if (!e || Index < 0 || Index >= e->GetFullscreenModesCount()) return false;
        e->Apply_FullscreenMode_FromIndex(Index, QStringLiteral("Index[") + QString::number(Index) + u']');
        return true;
    };
    // The text is read as "w h rate" and selects the mode of that size (and
    // rate); a renderer without modes yet enumerates without a device first.
    renderer.SetFullscreenModeFromDescription = [](const QString& Description) {
        TQMX_D3D_Renderer* r = liveRenderer();
        TQMX_D3D_Renderer_Enumeration* e = r ? r->Enumeration() : nullptr;
        if (!e) return;
        if (e->GetFullscreenModesCount() == 0) r->Renderer_EnumerateD3DAdapter(r->Fullscreen());
        e->SelectFullscreenModeFromDescription(Description);
    };
    // Where full-screen output leaves the other windows.
    renderer.IsFullscreenRenderWindow = [](const TFormZELBaseClass* Form) {
        return fullscreenRenderer() && Form && Form == TFormMirevoOutput::Instance() &&
               CallOr(VisualOutputServices().VisualOutputEnabled, false);
    };
    renderer.PlacedByFullscreenRenderer = [](const TFormZELBaseClass* Form) {
        return fullscreenRenderer() && isRenderWindowClass(Form);
    };
    renderer.UsesFullMonitor = [](const TFormZELBaseClass* Form) {
        TQMX_D3D_Renderer* r = fullscreenRenderer();
        return r && Form && Form == TFormMirevoOutput::Instance() && r->Enumeration() &&
               !r->Enumeration()->GetFullScreen_BorderlessWorkArea();
    };
    renderer.HiddenByExclusiveFullscreen = [](const TFormZELBaseClass* Form) {
        TQMX_D3D_Renderer* r = fullscreenRenderer();
        return r && isRenderWindowClass(Form) && r->Enumeration() && r->Enumeration()->GetFullScreen_Exclusive();
    };
    renderer.MoveRectOffRenderedMonitor = [](QRect& Rect) {
        TQMX_D3D_Renderer* r = fullscreenRenderer();
        if (!r) return;
        const QList<QScreen*> screens = QGuiApplication::screens();
        std::vector<TQMX_MonitorInfo> monitors;
        for (const QScreen* screen : screens)
            monitors.push_back({screen->name(), screen->geometry(), screen->availableGeometry()});
        Rect = MoveRectOffRenderedMonitor(
            Rect, monitors, [r, &screens](int Monitor) { return r->MonitorIsRendered(screens[Monitor]); });
    };
    // The device section's entries.
    renderer.DeviceReady = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->DeviceReadyForFrames();
    };
    renderer.PresentedPicture = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? r->PresentedPicture() : QImage();
    };
    // The viewports' sizes as the render thread set them last, and the
    // texel inset the output warps widen their grid by.
    renderer.GetCurrent_ViewportSize = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? r->Current_ViewportSize() : QSize();
    };
    renderer.BackBufferViewportSize = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? r->BackBufferTextureViewportSize() : QSize();
    };
    renderer.ViewportOffsetPixels = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? int(r->ViewportOffset()) : 0;
    };
    renderer.MaxTextureSize = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->D3D12_Device() ? int(r->MaxTextureSize()) : 0;
    };
    renderer.PresentsIntoOutputWindow = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->DeviceReadyForFrames() && r->PresentsIntoWindow();
    };
    renderer.RedrawStandingPicture = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        if (!r) return;
        // The exposed window shows no picture until the next present.
        r->MarkPresentedPictureLost();
        r->SlowSpeedRendering_Break();
    };
    renderer.NullSRVDescriptorTex2D = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? r->D3D12_NULL_SRVDescriptorHandle12_Tex2D() : zelgpu::TGpuCpuDescriptorHandle{};
    };
    // The initialisation runs on the main thread: a wait there starts it
    // when it is due instead of blocking it.
    renderer.WaitForRendererDevice = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        if (r && IsMainThread() && !r->RendererInitialized()) r->IdleAction(GlobalGetTickCount());
    };
    installRendererPictureServices(renderer);
    // The renderer-tools library's entries and the result texts.
    FillRendererToolsEntries(renderer);
    renderer.ResultToString = &resultText;
    SetRendererServices(renderer);

    // The renderer's idle pass runs with the windows' idle work of the main
    // pass (the visual output manager's idle action calls it once it exists).
    const TMainPassStepId step = AddMainPassStep(cMainPassRenderer, [](const TMainPassArgs&) {
        TQMX_D3D_Renderer* r = liveRenderer();
        if (!r) return;
        // The window takes a new ratio before the renderer looks at its size.
        if (r->RenderWindowSizeCheckPending())
            if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->KeepAspectRatioNow();
        r->CheckRenderWindowSize();
        r->IdleAction(GlobalGetTickCount());
        r->SetMainThreadPictureTag(MainThreadPictureTag());
        // A new offscreen picture is painted by the output window.
        static uint64_t shownFrame = 0;
        const uint64_t frame = r->FrameNr();
        if (frame != shownFrame && r->DeviceReadyForFrames() && !r->PresentsIntoWindow()) {
            shownFrame = frame;
            if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->update();
        }
    });
    // A picture drawn off the window is painted by the output window from
    // the pass after it; a freeze ends in the pass its hold is over in.
    SetMainPassNeed(step, [](const TMainPassArgs&) {
        const TQMX_D3D_Renderer* r = liveRenderer();
        if (r && (r->FreezeScreenInProgress() || (r->DeviceReadyForFrames() && !r->PresentsIntoWindow())))
            return TMainPassNeed::FullRate;
        return TMainPassNeed::MayWait;
    });
}

void FillRendererEntries(TVisualOutputServices& S) {
    // The screen menu's renderer switches.
    S.ToggleBlendOutScreen = [] {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->Toggle_BlendOutScreen();
    };
    S.SetBlackScreen = [](int FadeMS, bool On) {
        TQMX_D3D_Renderer* r = liveRenderer();
        if (!r) return;
        r->SetBlendOutDurationActual(FadeMS > 0 ? FadeMS : -1);
        r->SetBlendOutScreen(On);
    };
    S.ChangeFullscreenBrightness = [](int Step) {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->SetBrightness_FullScreen(r->Brightness_FullScreen() + Step);
    };
    S.DefaultFullscreenBrightness = [] {
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->SetBrightness_FullScreen(255);
    };
    // The multi-head switches go through the visual output manager, which
    // stores them with its settings.
    S.ToggleWindowedMultihead = [] {
        if (TMirevoManager* m = GlobalMirevoManager.load()) m->Toggle_WindowedMultihead();
    };
    S.ToggleMultihead = [] {
        if (TMirevoManager* m = GlobalMirevoManager.load()) m->Toggle_UseMultihead();
    };
    S.MultiheadMode = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->UseMultiheadMode();
    };
    S.WindowedMultiheadMode = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->WindowedMultihead();
    };
    S.ReInitialize = [] {
        if (TQMX_D3D_Renderer* r = liveRenderer())
            r->ForceReInitialize(QStringLiteral("Screen menu: re-initialise"), false, false, false, 0);
    };
}

// --- visual output manager: it owns the renderer ------------------------------
std::unique_ptr<TQMX_D3D_Renderer> TakeProgramRenderer() { return std::move(g_renderer); }

void RegisterRenderer() {
    InstallScreenSettingsServices();
    InstallShaderServices();
    InstallRendererServices();
}
