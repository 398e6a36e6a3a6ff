#include "app/App_Renderer.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "mainwindow/MainPass_Services.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer/core/QMX_D3D_Renderer.h"
#include "renderer/core/QMX_D3D_Renderer_Enumeration.h"
#include "renderer/core/QMX_D3D_Renderer_Unit.h"
#include "renderer/foundation/QMX_Renderer_GlobalStartup.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <memory>

namespace {

std::unique_ptr<TQMX_D3D_Renderer> g_renderer;

TQMX_D3D_Renderer* liveRenderer() { return GlobalRenderer.load(); }

// The renderer's adapter enumeration and fullscreen mode list.
// The renderer draws full-screen (it has a device and its output is in a
// full-screen mode); null otherwise.
TQMX_D3D_Renderer* fullscreenRenderer() {
    TQMX_D3D_Renderer* r = liveRenderer();
    return r && r->FFullscreen && r->DeviceReadyForFrames() ? r : nullptr;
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
    // What its idle pass asks of the output window, the application and the
    // main window (the visual output manager's switch joins it later).
    TQMX_RendererIdleEnvironment& idle = g_renderer->FIdleEnvironment;
    idle.RenderWindow = []() -> QWindow* {
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        return output ? output->windowHandle() : nullptr;
    };
    idle.ApplicationIsActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    idle.WindowLayoutRestorePending = [] { return WindowLayoutState.load() == 2; };
    idle.ProjectIsLoading = [] { return GlobalMediaManager && GlobalMediaManager->IsLoading(); };
    idle.PrimaryMouseButtonDown = [] { return bool(QGuiApplication::mouseButtons() & Qt::LeftButton); };
    // The renderer's own device draws the frames; the output window is the
    // window it renders for (its client size sizes the frame).
    g_renderer->FRenderWindowClientSize = [] {
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        return output ? output->size() : QSize(640, 360);
    };
    // On the X server the frames go into the output window's own window.
    g_renderer->FRenderWindowXcb = [] {
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!output || !x11 || !output->isVisible()) return zelgpu::TGpuXcbWindow{};
        return zelgpu::TGpuXcbWindow{x11->connection(), uint32_t(output->winId())};
    };
    g_renderer->UseOwnDeviceBackend();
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

}  // namespace

TQMX_D3D_Renderer* ProgramRenderer() { return g_renderer.get(); }

void InstallRenderer(TStartupServices& Steps) {
    const TStartupStep createTransport = Steps.CreateGlobalMediaManager;
    Steps.CreateGlobalMediaManager = [createTransport] {
        CallIfSet(createTransport);
        createRenderer();
    };
}

void FreeRenderer() {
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
    renderer.RenderAverageFPS = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? r->RenderAverageFPS() : 0.0f;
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
        if (TQMX_D3D_Renderer* r = liveRenderer()) r->FEditingUnlocked.store(Value);
    };
    renderer.RendererHintText = [](const QString& Text) { RendererHintText(Text); };
    renderer.SetColormanagementStatusString = [](const QString& StatusText) {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->SetColormanagementStatusString(StatusText);
    };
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
        return r ? r->FAspectRatio_Screen.load() : 0.0f;
    };
    renderer.AspectRatio_World = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? r->FAspectRatio_World.load() : 0.0f;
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
    // The text is read as "w h rate"; which mode it names is not chosen.
    renderer.SetFullscreenModeFromDescription = [](const QString& Description) {
        if (const TQMX_D3D_Renderer_Enumeration* e = rendererModeEnumeration())
            e->SetFullscreenModeFromDescription(Description);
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
    renderer.MaxTextureSize = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->FD3D12_Device ? int(r->MaxTextureSize()) : 0;
    };
    renderer.PresentsIntoOutputWindow = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r && r->DeviceReadyForFrames() && r->PresentsIntoWindow();
    };
    renderer.NullSRVDescriptorTex2D = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        return r ? r->FD3D12_NULL_SRVDescriptorHandle12_Tex2D : zelgpu::TGpuCpuDescriptorHandle{};
    };
    // The initialisation runs on the main thread: a wait there starts it
    // when it is due instead of blocking it.
    renderer.WaitForRendererDevice = [] {
        TQMX_D3D_Renderer* r = liveRenderer();
        if (r && IsMainThread() && !r->RendererInitialized()) r->IdleAction(GlobalGetTickCount());
    };
    SetRendererServices(renderer);

    // The renderer's idle pass runs with the windows' idle work of the main
    // pass (the visual output manager's idle action calls it once it exists).
    TMainPassServices pass = MainPassServices();
    pass.WindowsIdleAction = [before = pass.WindowsIdleAction](QObject* Sender, int64_t IdleTime) {
        if (before) before(Sender, IdleTime);
        TQMX_D3D_Renderer* r = liveRenderer();
        if (!r) return;
        r->CheckRenderWindowSize();
        r->IdleAction(GlobalGetTickCount());
        // A new offscreen picture is painted by the output window.
        static uint64_t shownFrame = 0;
        const uint64_t frame = r->FrameNr();
        if (frame != shownFrame && r->DeviceReadyForFrames() && !r->PresentsIntoWindow()) {
            shownFrame = frame;
            if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->update();
        }
    };
    SetMainPassServices(pass);
}

// --- visual output manager: it owns the renderer ------------------------------
std::unique_ptr<TQMX_D3D_Renderer> TakeProgramRenderer() { return std::move(g_renderer); }
