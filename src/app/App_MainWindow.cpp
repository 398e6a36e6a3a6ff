#include "app/App_MainWindow.h"
#include "app/App_ConfigureTracks.h"
#include "app/App_CoreServices.h"
#include "app/App_EditModes.h"
#include "app/App_Explorer.h"
#include "app/App_FileNotFound.h"
#include "app/App_MainWindowEntries.h"
#include "app/App_ProjectLifecycle.h"
#include "app/App_SubTracks.h"

#include "app/App_OpenFilesPoll.h"
#include "foundation/CachedWindowLookup.h"

#include "app/App_LanAdapter.h"
#include "app/App_NETClient.h"
#include "app/App_RemoteCommands.h"
#include "app/App_Renderer.h"
#include "app/App_StartupSteps.h"
#include "app/App_ToolWindows.h"
#include "app/App_Wave.h"
#include "app/App_WebServer.h"
#include "mainwindow/About_Dialog.h"
#include "mainwindow/AppEvents.h"
#include "mainwindow/FileNotFound_DLG.h"
#include "mainwindow/Form_HintText.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "mainwindow/WindowManager.h"

#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "audio/WaveformCache.h"
#include "audio/forms/Wave_SpurControl.h"
#include "control/Control_Manager.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "control/RemoteCommands_Services.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/Form_Editor.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/ZELDialogMessage.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "mainwindow/Form_MehrspurEditor_Modes.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/Form_MehrspurEditor_Selection.h"
#include "mainwindow/Form_MehrspurEditor_Split.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/Form_MehrspurEditor_View.h"
#include "mainwindow/KeyDispatcher.h"
#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainPass_Services.h"
#include "mainwindow/MainWindow_Log.h"
#include "mainwindow/OutputToggleActions.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "platform/PlatformPower.h"
#include "platform/gpu/ZelGpu.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/CustomSubTracks_SpurControl.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "timeline/forms/MehrSpur_PaintResources.h"

#include <QTabWidget>
#include "timeline/forms/MehrSpur_Component.h"

#include "app/App_MainWindowStatus.h"
#include "app/App_Media.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "multihead/forms/MultiheadEditorServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWindow>

namespace {

TMehrSpurControl* ActiveControl() {
    TFormMehrspurEditor* window = MainWindow();
    return window ? window->ActiveMehrSpurControl() : nullptr;
}

void InstallMainPassEntries() {
    TMainPassServices pass = MainPassServices();
    pass.ActiveTimeline = []() -> std::optional<TMainPassTimeline> {
        TMehrSpurControl* control = ActiveControl();
        if (!control) return std::nullopt;
        return TMainPassTimeline{control->AreaStart(), control->AreaStop(), control->MaxPosition(), control->Position(),
                                 control->Bereich()};
    };
    pass.SetTimelinePosition = [](int64_t Position) {
        if (TMehrSpurControl* control = ActiveControl()) control->SetPosition(Position);
    };
    pass.SetTimelineLocator = [](int64_t Locator) {
        if (TMehrSpurControl* control = ActiveControl()) control->SetLocator(Locator);
    };
    pass.RefreshLocatorWindow = [] {
        if (TMehrSpurControl* control = ActiveControl()) {
            control->Invalidate_Tracks(false, false, nullptr, false);
            control->UpdateNoInputsWindows(3);
        }
    };
    SetMainPassServices(pass);
    AddMainPassEntry(TMainPassStep::MultitrackControl, [](const TMainPassArgs& Pass) {
        if (TMehrSpurControl* control = ActiveControl()) control->IdleAction(Pass.Sender, Pass.Time);
    });
    AddMainPassEntry(TMainPassStep::MainWindow, [](const TMainPassArgs& Pass) {
        if (TFormMehrspurEditor* window = MainWindow()) window->IdleAction(Pass.Sender, Pass.Time);
    });
}

void InstallProjectEntries() {
    TOpenProjectsServices open = OpenProjectsServices();
    open.IsModalDialogShowing = &IsModalDialogShowing;
    open.SelectDatei = [](const QString& FileName) { return MainWindow() && MainWindow()->SelectDatei(FileName); };
    open.Sheet_Open = [](const QString& FileName) {
        if (TFormMehrspurEditor* window = MainWindow()) window->Sheet_Open(FileName, true);
    };
    open.SetStatusStopped = [] {
        if (GlobalMediaManager) GlobalMediaManager->SetStatus(msStopped);
    };
    open.SetStatusPaused = [] {
        if (GlobalMediaManager) GlobalMediaManager->SetStatus(msPaused);
    };
    SetOpenProjectsServices(open);

    TMehrSpurProjektServices project = MehrSpurProjektServices();
    project.MainWindowClosing = [] { return ApplicationFormClosed.load(); };
    // Once the main window has closed, the projects have been asked: the
    // ordered shutdown closes them without asking again.
    project.ForcedClose = [] { return ApplicationFormClosed.load(); };
    project.Sheet_Close = [](const QString& FileName) {
        if (TFormMehrspurEditor* window = MainWindow()) window->CloseProjectFile(FileName);
    };
    project.Rename_Sheet = [](TMehrSpurProjekt* Projekt, const QString& NewFileName) {
        TFormMehrspurEditor* window = MainWindow();
        return window && Projekt && window->Rename_Sheet(Projekt->ProjektDateiName(), NewFileName);
    };
    SetMehrSpurProjektServices(project);

    TMehrSpurControlServices timeline = MehrSpurControlServices();
    timeline.ScrollMode = [] { return MainWindow() ? MainWindow()->MainPass().ScrollMode : smNone; };
    SetMehrSpurControlServices(timeline);

    TRemoteCommandServices remote = RemoteCommandServices();
    remote.Close_ActiveSheet = [] {
        if (TFormMehrspurEditor* window = MainWindow()) window->Close_ActiveSheet();
    };
    remote.Close_AllSheets = [] {
        if (TFormMehrspurEditor* window = MainWindow()) window->Close_AllSheets();
    };
    SetRemoteCommandServices(remote);
}

void InstallKeyAndToggleEntries() {
    TKeyDispatchServices keys = KeyDispatchServices();
    keys.StartPlaying = [] {
        if (TFormMehrspurEditor* window = MainWindow()) window->Playback_Start();
    };
    keys.PausePlaying = [] {
        if (TFormMehrspurEditor* window = MainWindow()) window->Playback_Pause();
    };
    keys.StopPlaying = [] {
        if (TFormMehrspurEditor* window = MainWindow()) window->Playback_Stop();
    };
    keys.StartPause = [] {
        if (TFormMehrspurEditor* window = MainWindow()) window->Playback_StartPause();
    };
    keys.RunRemoteCommand = [](const QString& Command) {
        if (ZEL_RemoteCommands_Manager)
            ZEL_RemoteCommands_Manager->ExecuteCommand(Command, nullptr, true, false, TRemoteCommandSource::LocalUser);
    };
    keys.IsMainWindow = [](const QWidget* Window) { return Window && Window == MainWindow(); };
    keys.ActivateMainWindow = [] {
        if (TFormMehrspurEditor* window = MainWindow()) window->activateWindow();
    };
    keys.NeedsUpdateOverlays = [] {
        if (TMehrSpurControl* control = ActiveControl()) control->NeedsUpdateNoInputsWindows();
    };
    keys.Log = [](const QString& Text) { MainWindowHintText(Text); };
    SetKeyDispatchServices(keys);

    TOutputToggleServices toggles = OutputToggleServices();
    toggles.ApplicationFormClosed = [] { return ApplicationFormClosed.load(); };
    SetOutputToggleServices(toggles);
}

// A search of the transport's control manager; none when it found nothing or
// there is no manager.
template <typename Fn>
std::optional<int64_t> ControlTrackSearch(Fn&& Search) {
    TControlManager* manager = GlobalControlManager();
    if (!manager) return std::nullopt;
    const int64_t position = Search(*manager);
    return manager->LastPositionFound() ? std::optional<int64_t>(position) : std::nullopt;
}

// The main window's transport actions: the control track and the typed ID of
// the remote-command manager. The system mixer and the visual output manager
// are not wired yet; their entries stay unset (neutral).
void InstallTransportEntries() {
    TMainWindowTransportServices transport = MainWindowTransportServices();
    transport.NextControlCommandPosition = [](int64_t Position) {
        return ControlTrackSearch([Position](TControlManager& C) { return C.GetNextPosition(Position, 0); });
    };
    transport.PrevControlCommandPosition = [](int64_t Position) {
        return ControlTrackSearch([Position](TControlManager& C) { return C.GetPrevPosition(Position, 0); });
    };
    transport.ControlCommandPositionOfID = [](const QString& ID) {
        return ControlTrackSearch([&ID](TControlManager& C) { return C.PositionOfCommandWithID(ID); });
    };
    transport.SetIgnoreActionNextRun = [](bool Value) {
        if (TControlManager* control = GlobalControlManager()) control->IgnoreActionNextRun = Value;
    };
    transport.ParameterString = [] {
        return ZEL_RemoteCommands_Manager ? ZEL_RemoteCommands_Manager->GetParameterString() : QString();
    };
    transport.SetParameterString = [](const QString& Value) {
        if (ZEL_RemoteCommands_Manager) ZEL_RemoteCommands_Manager->SetParameterString(Value);
    };
    SetMainWindowTransportServices(transport);

    // Remote commands reach the same operations as the window's actions.
    const auto withTransport = [](auto Fn) {
        return [Fn] {
            if (TFormMehrspurEditor* window = MainWindow()) Fn(*window->Transport());
        };
    };
    TRemoteCommandServices remote = RemoteCommandServices();
    remote.GlobalPosition_Next = withTransport([](TMainWindowTransport& T) { T.GlobalPosition_Next(nullptr); });
    remote.GlobalPosition_Prev = withTransport([](TMainWindowTransport& T) { T.GlobalPosition_Prev(nullptr); });
    remote.SetPlayMode = [](TPlayMode Mode) {
        if (TFormMehrspurEditor* window = MainWindow()) window->Transport()->SetPlayMode(Mode);
    };
    remote.SetContinuePlayback = [](bool On) {
        if (TFormMehrspurEditor* window = MainWindow()) window->Transport()->SetContinue(On);
    };
    remote.ChangePlaybackVolume = [](int Volume) {
        if (TFormMehrspurEditor* window = MainWindow()) window->Transport()->ChangePlaybackVolume(Volume);
    };
    remote.Volume_Up = withTransport([](TMainWindowTransport& T) { T.Volume_Up(); });
    remote.Volume_Down = withTransport([](TMainWindowTransport& T) { T.Volume_Down(); });
    remote.ChangeApplicationVolume = [](int Percent) {
        if (TFormMehrspurEditor* window = MainWindow()) window->Transport()->ChangeApplicationVolume(Percent, true);
    };
    remote.MasterVolume_Up = withTransport([](TMainWindowTransport& T) { T.MasterVolume_Up(); });
    remote.MasterVolume_Down = withTransport([](TMainWindowTransport& T) { T.MasterVolume_Down(); });
    remote.ApplicationVolumeMute = [](TMuteAction Action) {
        TFormMehrspurEditor* window = MainWindow();
        if (!window) return;
        if (Action == TMuteAction::Toggle)
            window->Transport()->ApplicationVolumeMuteToggle();
        else
            window->Transport()->ApplicationVolumeMute(Action == TMuteAction::On);
    };
    SetRemoteCommandServices(remote);

    TKeyDispatchServices keys = KeyDispatchServices();
    keys.GotoNextControlCommand = [] {
        if (TFormMehrspurEditor* window = MainWindow()) window->Transport()->Goto_NextControlCommand();
    };
    keys.GotoPrevControlCommand = [] {
        if (TFormMehrspurEditor* window = MainWindow()) window->Transport()->Goto_PrevControlCommand();
    };
    SetKeyDispatchServices(keys);
}

// The output window, the window layouts and the ordered shutdown.
void InstallLayoutAndShutdownEntries() {
    TStartupServices steps = StartupServices();
    steps.TFormMirevoOutput = []() -> QObject* { return new TFormMirevoOutput; };
    steps.WindowManager_RestoreWindowSettings = [] {
        if (TFormMehrspurEditor* window = MainWindow()) {
            window->WindowManager()->SetCommandLineSwitches(QCoreApplication::arguments().mid(1));
            window->WindowManager()->WindowManager_RestoreWindowSettings(-1);
        }
    };
    steps.WindowManager_ArrangeWindows_Zuzezuvo = [] {
        if (TFormMehrspurEditor* window = MainWindow())
            window->WindowManager()->WindowManager_ArrangeWindows_Zuzezuvo();
    };
    steps.WindowManager_SaveWindowSettings = [] {
        if (TFormMehrspurEditor* window = MainWindow()) window->WindowManager()->WindowManager_SaveWindowSettings(-1);
    };
    SetStartupServices(steps);

    AddMainPassEntry(TMainPassStep::OutputWindow, [](const TMainPassArgs& Pass) {
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->IdleAction(Pass.Sender, Pass.Time);
    });

    TMirevoOutputServices output = MirevoOutputServices();
    output.FillScreenMenu = [](QMenu* Menu) {
        if (TFormMehrspurEditor* window = MainWindow(); window && window->MI_Main_Screen)
            for (QAction* action : window->MI_Main_Screen->actions()) Menu->addAction(action);
    };
    output.ProcessDroppedFiles = [](const QStringList& FileNames, const QPoint& DropPoint) {
        if (TFormMehrspurEditor* window = MainWindow()) window->ProcessDroppedFiles(FileNames, DropPoint);
    };
    output.ScreenOnlyUpdate = [] {
        if (TFormMehrspurEditor* window = MainWindow(); window && window->Screen())
            window->Screen()->ScreenOnlyUpdate();
    };
    output.ScreenOnlyHint = [] {
        TFormMehrspurEditor* window = MainWindow();
        return window && window->Screen() ? window->Screen()->Action_ScreenOnly->toolTip() : QString();
    };
    output.OpenScreenSettingsDialog = [] {
        if (TFormMehrspurEditor* window = MainWindow(); window && window->Screen())
            window->Screen()->Action_Screen_Colormanagement_Global->trigger();
    };
    SetMirevoOutputServices(output);

    // The steps of the other subsystems inside the main window's ordered
    // shutdown; what is left afterwards is freed by main's stop.
    TMainWindowShutdownServices shutdown = MainWindowShutdownServices();
    shutdown.ShutDownNETClient = &FreeNETClient;
    shutdown.ReleaseMediaManager = [] {
        // The web server and the renderer read the transport: they go first.
        FreeWebServer();
        FreeRenderer();
        FreeMediaManager();
    };
    shutdown.ReleaseRemoteCommandsManager = &FreeRemoteCommandsManager;
    shutdown.ReleaseNETAdapterManager = &FreeLanAdapterManager;
    SetMainWindowShutdownServices(shutdown);
}

// The split at the locator reaches the audio commands here.
void InstallSplitEntries() {
    TMainWindowSplitServices split = MainWindowSplitServices();
    split.WaveValues = [](TCustomCommand* command) -> std::optional<TWaveSplitValues> {
        auto* wave = dynamic_cast<TWaveReferenceCommand*>(command);
        if (!wave) return std::nullopt;
        return TWaveSplitValues{wave->PossibleStartZeit(), wave->PossibleDauer(), wave->PlayFromPosition(),
                                wave->FadeIn(), wave->FadeOut()};
    };
    split.ApplyWaveValues = [](TCustomCommand* command, const TWaveSplitValues& values) {
        auto* wave = dynamic_cast<TWaveReferenceCommand*>(command);
        if (!wave) return;
        // The fade-out is clamped to the duration: set before a shortening
        // and again after a lengthening.
        wave->SetFadeOut(values.FadeOut);
        wave->SetStartZeit(values.PossibleStart);
        wave->SetDauer(values.Duration);
        wave->SetFadeOut(values.FadeOut);
    };
    split.CreateWaveCommand = [](TCustomCommand* command, const TWaveSplitValues& values) -> TCustomCommand* {
        auto* wave = dynamic_cast<TWaveReferenceCommand*>(command);
        if (!wave || !wave->ParentCommandListManager()) return nullptr;
        auto* created = new TWaveReferenceCommand(wave->ParentCommandListManager());
        created->SetAddress(wave->Address());
        created->SetStartZeit(values.PossibleStart);
        created->SetWaveDateiName(wave->WaveDateiName());
        created->SetDauer(values.Duration);
        created->SetPlayFromPosition(values.PlayFromPos);
        created->SetFadeIn(0);
        created->SetFadeOut(values.FadeOut);
        created->SetVolumeL(wave->VolumeL());
        created->SetVolumeR(wave->VolumeR());
        created->GetParentCommandList();
        return created;
    };
    SetMainWindowSplitServices(split);
}

// "Refresh audio graphicdata" rebuilds the waveform cache of an audio
// command's file.
void InstallEditEntries() {
    TMainWindowEditServices edit = MainWindowEditServices();
    edit.RefreshAudioGraphicData = [](TCustomCommand* command) {
        auto* wave = dynamic_cast<TWaveReferenceCommand*>(command);
        TQMX_StreamingMediaDataObject* media = wave ? wave->StreamingMediaDataObject() : nullptr;
        TQMX_AudioGraphicDataStreamReaderManager* cache = GlobalAudioGraphicDataStreamReaderManager.load();
        if (!media || !cache || media->SourceType() != smstFileNameURL || media->FUseLiveClock) return false;
        const QString source = media->SourceName();
        return !source.isEmpty() && cache->AddOrRefreshAudioGraphicDataStream(source, wave, media->AudioSourceIndex());
    };
    SetMainWindowEditServices(edit);
}

// The main window's screen actions whose counterpart is the output window
// itself.
void InstallScreenEntries() {
    TMainWindowScreenServices screen = MainWindowScreenServices();
    // An operation of the output window, when there is one.
    using TOutputCall = void (TFormMirevoOutput::*)();
    const auto onOutput = [](TOutputCall Call) {
        return [Call] {
            if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) (output->*Call)();
        };
    };
    screen.ToggleBlackScreen = onOutput(&TFormMirevoOutput::MI_BlendoutClick);
    screen.ToggleOutputMaximized = onOutput(&TFormMirevoOutput::MI_MaximizedClick);
    screen.OutputWindow = []() -> QWidget* { return TFormMirevoOutput::Instance(); };
    screen.ToggleMultiheadMode = onOutput(&TFormMirevoOutput::Toggle_MultiheadMode);
    screen.OpenMultiheadPresetsManager = onOutput(&TFormMirevoOutput::OpenMultiheadPresetsManagerDialog);
    // The soft-edge corrections of the Screen menu are the output window's.
    screen.AdjustSoftedge = [](TSoftedgeAdjustment Adjustment) {
        static constexpr TOutputCall Calls[] = {
            &TFormMirevoOutput::MI_SoftedgeMasks_DefaultBrightnessClick,
            &TFormMirevoOutput::MI_SoftedgeMasks_BrighterClick,
            &TFormMirevoOutput::MI_SoftedgeMasks_DarkerClick,
            &TFormMirevoOutput::MI_Softedge_NonoverlappedareatodefaultbrightnessClick,
            &TFormMirevoOutput::MI_Softedge_NonoverlappedareabrighterClick,
            &TFormMirevoOutput::MI_Softedge_NonoverlappedareadarkerClick};
        const auto index = size_t(Adjustment);
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        if (output && index < std::size(Calls)) (output->*Calls[index])();
    };
    // Multi-head: the preset manager's lock (its callers pair the two
    // entries across the service boundary) and heads to show, the warp
    // manager's global screen warp.
    screen.LockPresets = [] {
        if (auto* presets = MultiheadPresetManager()) presets->Lock();
    };
    screen.UnLockPresets = [] {
        if (auto* presets = MultiheadPresetManager()) presets->UnLock();
    };
    screen.ExecuteHeadsToShowDialog = [] {
        if (auto* presets = MultiheadPresetManager()) presets->ExecuteHeadsToShowDialog();
    };
    screen.GlobalWarpEnabled = [] {
        auto* warps = WarpConfigurationManager();
        return warps && warps->GlobalWarpEnabled();
    };
    screen.SetGlobalWarpEnabled = [](bool Enabled) {
        if (auto* warps = WarpConfigurationManager()) warps->SetGlobalWarpEnabled(Enabled);
    };
    screen.AvailableWarpNames = [] {
        QStringList names;
        if (auto* warps = WarpConfigurationManager()) {
            warps->UpdateAvailableWarpNames();
            for (int i = 0; i < warps->GetAvailableWarpCount(); ++i) names.append(warps->GetAvailableWarpName(i));
        }
        return names;
    };
    screen.GlobalWarpName = [] {
        auto* warps = WarpConfigurationManager();
        return warps ? warps->GlobalWarpName() : QString();
    };
    screen.SetGlobalWarpName = [](const QString& Name) {
        if (auto* warps = WarpConfigurationManager()) warps->SetGlobalWarpName(Name);
    };
    screen.EditWarp = [](QString& Name) {
        auto* warps = WarpConfigurationManager();
        TQMX_WarpConfiguration* warp = warps ? warps->GetWarpByName(Name) : nullptr;
        return warp && warp->Edit(Name);
    };
    SetMainWindowScreenServices(screen);

    TKeyDispatchServices keys = KeyDispatchServices();
    keys.ToggleFullscreen = [] {
        if (TFormMehrspurEditor* window = MainWindow(); window && window->Screen())
            window->Screen()->ToggleFullscreen(false);
    };
    SetKeyDispatchServices(keys);

    TWindowManagerServices windows = WindowManagerServices();
    windows.RefreshScreenOnly = [] {
        if (TFormMehrspurEditor* window = MainWindow(); window && window->Screen())
            window->Screen()->ScreenOnlyUpdate();
    };
    SetWindowManagerServices(windows);
}

}  // namespace

bool RequestMainWindowClose(bool Forced) {
    TFormMehrspurEditor* window = MainWindow();
    // Inside a dialog's event loop the caller ends every loop instead.
    if (!window || ApplicationFormClosed.load() || TFormMehrspurEditor::InNestedEventLoop()) return false;
    if (Forced) SystemShutdownForced = true;
    window->RequestClose(true);
    return true;
}

namespace {
// What the visual output manager's switches ask of the output window; each
// entry looks the window up when it is called (none: nothing, screen 0).
void fillOutputWindowEntries(TMainWindowServices& S) {
    S.OutputWindowEnterFullscreen = [](int ScreenIndex) {
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        if (!output) return;
        output->EnterFullscreen(ScreenIndex);
        // Above the program's other windows on that screen.
        output->raise();
    };
    S.OutputWindowEnterFullscreenRect = [](const QRect& Bounds, int ScreenIndex) {
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->EnterFullscreenRect(Bounds, ScreenIndex);
    };
    S.OutputWindowLeaveFullscreen = [] {
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->LeaveFullscreen();
    };
    S.OutputWindowSettleBounds = [] {
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->IdleAction(output, GlobalGetTickCount());
    };
    S.OutputWindowShowCursor = [] {
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->ShowDefaultCursor();
    };
    S.OutputWindowPicture = []() -> QImage {
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        if (!output || !output->isVisible()) return {};
        QScreen* screen = output->screen();
        return screen ? screen->grabWindow(output->winId()).toImage() : QImage();
    };
    S.OutputWindowHandle = []() -> QWindow* {
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        return output ? output->windowHandle() : nullptr;
    };
    // The renderer's frames are the output window's client size; on the X
    // server they go into its own window while it is shown.
    S.OutputWindowClientSize = [] {
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        return output ? output->size() : QSize(640, 360);
    };
    S.OutputWindowXcb = [] {
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!output || !x11 || !output->isVisible()) return zelgpu::TGpuXcbWindow{};
        return zelgpu::TGpuXcbWindow{x11->connection(), uint32_t(output->winId())};
    };
    S.OutputWindowKeepsAspectRatio = [] {
        const TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        return output && output->KeepsAspectRatio();
    };
    S.OutputWindowScreenIndexAt = [](const QPoint& P) {
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        if (!output) return 0;
        if (P.isNull()) return output->ScreenIndex();
        return std::max(int(QGuiApplication::screens().indexOf(NearestScreen(P))), 0);
    };
}
}  // namespace

void InstallMainWindowServices() {
    TMainWindowServices services = MainWindowServices();
    fillOutputWindowEntries(services);
    services.MainWindowVisible = [] {
        TFormMehrspurEditor* window = MainWindow();
        return window && window->isVisible();
    };
    services.ApplicationIsActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    services.InformationsMode_Headerpanel = [] {
        TFormMehrspurEditor* window = MainWindow();
        return window ? window->Selection()->InformationsMode_Headerpanel() : 0;
    };
    services.AudioMixer_SystemControlChange = [] {
        if (TFormMehrspurEditor* window = MainWindow()) window->Transport()->AudioMixer_SystemControlChange();
    };
    // Before the main window is in service (and inside a dialog's event
    // loop) a close request ends the event loop; the ordered close then runs
    // as after any other end.
    services.RequestClose = [](bool Forced) {
        if (!RequestMainWindowClose(Forced)) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    };
    services.OpenProjectFile = [](const QString& FileName) {
        TFormMehrspurEditor* window = MainWindow();
        return window && window->OpenProjectFile(FileName);
    };
    services.WindowManagerState = [] { return int(WindowLayoutState.load()); };
    services.SetWindowManagerState = [](int Value) { WindowLayoutState.store(Value); };
    services.SaveWindowLayout = [] {
        if (TFormMehrspurEditor* window = MainWindow()) window->WindowManager()->WindowManager_SaveWindowSettings(-1);
    };
    services.RestoreWindowLayout = [] {
        if (TFormMehrspurEditor* window = MainWindow())
            window->WindowManager()->WindowManager_RestoreWindowSettings(-1);
    };
    services.MainWindowExists = &MainWindowStatusAttached;
    // Read by the render thread for the output's overlay; the texts are kept
    // under the transport's and the system-information thread's locks.
    services.OnScreenVolumeText = [](int64_t NowMS) {
        TFormMehrspurEditor* window = MainWindowStatusAttached() ? MainWindow() : nullptr;
        if (!window || !window->Transport() || NowMS >= window->Transport()->TimeUntilShowVolumeInfoStrOnScreen())
            return QString();
        return window->Transport()->VolumeInfoStr();
    };
    services.OnScreenSpeedShown = [](int64_t NowMS) {
        TFormMehrspurEditor* window = MainWindowStatusAttached() ? MainWindow() : nullptr;
        return window && window->Transport() && NowMS < window->Transport()->TimeUntilShowSpeedInfoStrOnScreen();
    };
    services.SetTempHint = [](const QString& Text) { ::SetTempHint(Text); };
    services.MainPassRateText = [] {
        TFormMehrspurEditor* window = MainWindowStatusAttached() ? MainWindow() : nullptr;
        TSys_Infos_Thread* infos = window ? window->MainPass().CPU_Infos_Thread() : nullptr;
        return infos ? infos->UPSText() : QString();
    };
    services.ScreenOnlyActive = [] {
        TFormMehrspurEditor* window = MainWindow();
        return window && window->Screen() && window->Screen()->Action_ScreenOnly->isChecked();
    };
    services.ToggleScreenOnly = [] {
        if (TFormMehrspurEditor* window = MainWindow(); window && window->Screen())
            window->Screen()->Action_ScreenOnly->trigger();
    };
    services.SetScreenOnly = [](double Number) {
        if (TFormMehrspurEditor* window = MainWindow(); window && window->Screen())
            window->Screen()->SetScreenOnly(Number);
    };
    services.ClearFileNotFoundCanceledAll = [] {
        if (FileNotFoundDLG) FileNotFoundDLG->SetCanceled_All(false);
    };
    services.LocateMissingFile = [](QString& FileName) {
        if (!FileNotFoundDLG) return false;
        QFileDialog open(nullptr, QStringLiteral("Locate file"), QFileInfo(FileName).path());
        open.setFileMode(QFileDialog::ExistingFile);
        return FileNotFoundDLG->Execute(FileName, &open, false, true, true, true, false);
    };
    services.CloseSplash = [] {
        if (GlobalAboutDialog) GlobalAboutDialog->Close();
    };
    services.Update_ApplicationThemeSubMenu = [] {
        if (TFormMehrspurEditor* window = MainWindow(); window && window->Menus())
            window->Menus()->Update_ApplicationThemeSubMenu();
    };
    services.ThemeLoaded = [] {
        TFormMehrspurEditor* window = MainWindow();
        if (!window) return;
        UpdateDGIPFonts();
        if (QTabWidget* tabs = window->PageControl_Dateien)
            for (int i = 0; i < tabs->count(); ++i)
                if (TMehrSpurControl* control = window->MehrSpurControlOfSheet(tabs->widget(i))) {
                    control->NeedsUpdateNoInputsWindows();
                    control->Invalidate_Tracks(true, true, nullptr, false);
                }
        window->update();
    };
    services.HintWindowShadow = [](THintWindowShadow& Shadow) {
        TFormHintText* hint = HintWindow();
        if (hint) Shadow = hint->OwnShadow();
        return hint != nullptr;
    };
    services.SetHintWindowShadow = [](const THintWindowShadow& Shadow) {
        if (TFormHintText* hint = HintWindow()) hint->SetOwnShadow(Shadow);
    };
    services.ShowWaveEditor = &ShowWaveEditor;
    services.AddImageToUpdateInMainThread = [](TQMX_Bitmap* Image) {
        if (TMainProcessingPass* pass = TOpenFilesPoll::CurrentMainPass()) pass->AddImageToUpdateInMainThread(Image);
    };
    services.AssignedMehrSpurControl = []() -> TMehrSpurControl* {
        TFormMehrspurEditor* window = MainWindow();
        return window ? window->ActiveMehrSpurControl() : nullptr;
    };
    services.Scroll_Locator = [] {
        if (TFormMehrspurEditor* window = MainWindow(); window && window->View()) window->View()->Scroll_Locator();
    };
    services.AdjustStreamingMediaPlayfromPosition = [] {
        TFormMehrspurEditor* window = MainWindow();
        TOutputToggleActions* toggles = window ? window->OutputToggleActions() : nullptr;
        return toggles && toggles->Action_Modes_smPlayfromPosition_StayStationary &&
               toggles->Action_Modes_smPlayfromPosition_StayStationary->isChecked();
    };
    services.ShowGlobalSettings = [](const QString& Page) {
        if (GlobalSettingsDLG) GlobalSettingsDLG->Execute(Page);
    };
    // The tab strip's menu once the window is in service.
    services.PopupMenusAllowed = [] { return GlobalFinishedInitialization.load() && !ApplicationFormClosed.load(); };
    services.MenuItemPainter = &MenuItemAdvancedDrawItem;
    services.ASCMode = [] {
        TFormMehrspurEditor* window = MainWindow();
        return window && window->Modes() ? window->Modes()->ASCMode() : 0;
    };
    SetMainWindowServices(services);
}

void InstallMultiheadEditorServices() {
    TMultiheadEditorServices editor = MultiheadEditorServices();
    editor.InvalidateEditor = [] {
        if (TFormMehrspurEditor* window = MainWindow())
            if (TMehrSpurControl* control = window->ActiveMehrSpurControl())
                control->Invalidate_Tracks(false, true, nullptr, false);
    };
    SetMultiheadEditorServices(editor);
}

TFormMehrspurEditor* MainWindow() {
    static TCachedWindowLookup<TFormMehrspurEditor> lookup(QStringLiteral("TFormMehrspurEditor"), &StartupManager_Form,
                                                           &StartupManager_FormsGeneration);
    return lookup();
}

namespace {

// The view and edit-mode commands' questions to the wave mixer and tracks.
void WireViewAndModes(TFormMehrspurEditor* Window) {
    Window->View()->SampleToPosition = [](int64_t Samples) {
        TWaveMixer* mixer = TWaveMixer::GlobalWaveMixer.load();
        return mixer ? mixer->SampleToPosition(Samples, mixer->SampleRate()) : Samples * 10000000 / 48000;
    };
    Window->Modes()->TrackKindAtMouse = [Window] {
        TMehrSpurControl* control = Window->ActiveMehrSpurControl();
        TCustomSpurControl* track = nullptr;
        if (!control || !control->FindTrackAtMouse(track) || !track) return 0;
        if (dynamic_cast<TWaveSpurControl*>(track)) return 1;
        return dynamic_cast<TCustomSubTracksSpurControl*>(track) ? 4 : 0;
    };
    TSubTracksSpurControlServices subtracks = SubTracksSpurControlServices();
    subtracks.InsertValuesInterpolationMode = [] {
        TFormMehrspurEditor* window = MainWindow();
        return window && window->Modes() ? window->Modes()->InsertValuesInterpolationMode() : iviPrevCommand;
    };
    SetSubTracksSpurControlServices(subtracks);
}

// The context menus of the timeline and the painter of every menu item.
void InstallMenuEntries() {
    TMehrSpurControlServices timeline = MehrSpurControlServices();
    timeline.PopupMenu = [](TPopupMenuKind Kind, TCustomSpurControl* Track, TCustomCommand* Command,
                            const QPoint& GlobalPos) {
        TFormMehrspurEditor* window = MainWindow();
        return window && window->Menus() && window->Menus()->Popup(Kind, Track, Command, GlobalPos);
    };
    SetMehrSpurControlServices(timeline);
}

}  // namespace

void InstallMainWindow() {
    TStartupServices steps = StartupServices();
    steps.TFormMehrspurEditor = []() -> QObject* {
        auto* window = new TFormMehrspurEditor;
        WireViewAndModes(window);
        // The system's sleep and wake-up, and the program's activation.
        auto* power = new TPowerSuspendWatch(window);
        window->AttachPowerWatch(power);
        power->Start();
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, window, [window](Qt::ApplicationState S) {
            window->ApplicationActivateChanged(S == Qt::ApplicationActive);
        });
        return window;
    };
    steps.Initialize_AfterStartup = [] {
        ApplicationFormClosed.store(false);
        if (TFormMehrspurEditor* window = MainWindow()) window->Initialize_AfterStartup();
    };
    SetStartupServices(steps);
    InstallMainPassEntries();
    InstallProjectEntries();
    InstallKeyAndToggleEntries();
    InstallTransportEntries();
    InstallLayoutAndShutdownEntries();
    InstallSplitEntries();
    InstallEditEntries();
    InstallScreenEntries();
    InstallMenuEntries();
}

void ShowMainWindow() {
    if (TFormMehrspurEditor* window = MainWindow()) window->show();
}

void CloseMainWindow() {
    if (TFormMehrspurEditor* window = MainWindow()) window->FormWillBeClosed();
}

void RegisterMainWindow() {
    InstallFileNotFoundServices();
    InstallConfigureTracks();
    InstallMainWindow();
    InstallMainWindowServices();
    InstallMultiheadEditorServices();
    InstallMainWindowStatus();
    InstallExplorerServices();
    InstallHintWindow();
    InstallToolsContainer();
    InstallEditModeServices(&MainWindow);
    InstallMainWindowEntries(&MainWindow);
    InstallSubTrackServices();
    InstallCoreServices(&MainWindow);
    InstallProjectLifecycle();
}
