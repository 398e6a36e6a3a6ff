#include "app/App_MainWindowEntries.h"

#include "app/App_Explorer.h"
#include "app/App_OpenFilesPoll.h"
#include "audio/WaveMixer.h"
#include "audio/forms/Wave_SpurControl.h"
#include "control/Control_Manager.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/CachedWindowLookup.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Form_Explorer.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Global_Styles.h"
#include "foundation/forms/QMX_ControlUtils.h"
#include "mainwindow/About_Dialog.h"
#include "mainwindow/AppEvents.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "mainwindow/Form_MehrspurEditor_Modes.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "mainwindow/KeyDispatcher.h"
#include "mainwindow/MainPass.h"
#include "mainwindow/MainPass_Services.h"
#include "mainwindow/MainWindow_Log.h"
#include "mainwindow/MainWindow_StatusArea.h"
#include "platform/PlatformPower.h"
#include "project/CachedFile_Manager.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "project/ProjectServices.h"
#include "project/SearchPath_Manager.h"
#include "services/KeyDispatcherServices.h"
#include "services/MainWindowRemoteServices.h"
#include "services/MainWindowServices.h"
#include "timeline/Curve_Manager.h"
#include "timeline/EditModes.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/LiveClock_Streams.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "timeline/forms/MehrSpur_PaintResources.h"
#include "timeline/forms/QuickEdit_Hold.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QPointer>
#include <QTabWidget>
#include <QThread>

#include <utility>

namespace {

std::function<TFormMehrspurEditor*()>& mwEntriesWindowSource() {
    static std::function<TFormMehrspurEditor*()> Source;
    return Source;
}

TFormMehrspurEditor* mwEntriesWindow() {
    const auto& source = mwEntriesWindowSource();
    return source ? source() : nullptr;
}

TMehrSpurControl* mwEntriesActiveControl() {
    TFormMehrspurEditor* window = mwEntriesWindow();
    return window ? window->ActiveMehrSpurControl() : nullptr;
}

// Every multitrack control of the window's project tabs.
template <typename Fn>
void mwEntriesForEachControl(TFormMehrspurEditor* Window, Fn&& Do) {
    QTabWidget* tabs = Window ? Window->PageControl_Dateien : nullptr;
    if (!tabs) return;
    for (int i = 0; i < tabs->count(); ++i)
        if (TMehrSpurControl* control = Window->MehrSpurControlOfSheet(tabs->widget(i))) Do(control);
}

template <typename Fn>
void mwEntriesForEachBaseForm(Fn&& Do) {
    if (!GlobalFormList) return;
    for (const QPointer<QObject>& form : *GlobalFormList)
        if (auto* base = qobject_cast<TFormZELBaseClass*>(form.data())) Do(base);
}

// The main window's colours after a style or desktop colour change: the
// highlight colour, the explorer, the shared track images and every track
// with rebuilt backgrounds. Nothing once the ordered shutdown has begun.
void mwEntriesUpdateThemeColors() {
    if (ApplicationIsShuttingDown.load() || ApplicationFormClosed.load()) return;
    TFormMehrspurEditor* window = mwEntriesWindow();
    if (!window) return;
    UpdateHighlightColor();
    if (TFormExplorer* explorer = ExplorerWindow()) {
        explorer->WindowsColorsChanged();
        explorer->update();
    }
    Caclulate_TrackImages();
    mwEntriesForEachControl(window,
                            [](TMehrSpurControl* control) { control->Invalidate_Tracks(true, true, nullptr, false); });
}

// What the style switch hides and gives back.
struct TStyleSwitchWindows {
    bool OutputVisible = false;
    bool ToolsVisible = false;
};
TStyleSwitchWindows& mwEntriesStyleSwitch() {
    static TStyleSwitchWindows Remembered;
    return Remembered;
}

QWidget* mwEntriesToolsContainer() {
    static TCachedWindowLookup<QWidget> lookup(QStringLiteral("TFormZELToolsContainer"), &StartupManager_Form,
                                               &StartupManager_FormsGeneration);
    return lookup();
}

void mwEntriesUpdateOverlays() {
    if (TMehrSpurControl* control = mwEntriesActiveControl()) control->UpdateNoInputsWindows(4);
}

void installStyleEntries() {
    TMainPassServices pass = MainPassServices();
    pass.BeforeStyleChange = [] {
        mwEntriesForEachBaseForm([](TFormZELBaseClass* form) { form->DisableShadow(); });
        TStyleSwitchWindows& remembered = mwEntriesStyleSwitch();
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        QWidget* tools = mwEntriesToolsContainer();
        remembered.OutputVisible = output && output->isVisible();
        remembered.ToolsVisible = tools && tools->isVisible();
        if (output) output->hide();
        if (tools) tools->hide();
        mwEntriesUpdateOverlays();
    };
    pass.StyleApplied = [] {
        mwEntriesUpdateThemeColors();
        if (TFormMehrspurEditor* window = mwEntriesWindow(); window && window->Menus())
            window->Menus()->UpdateStyleMenuChecks();
        if (!GlobalFormList) return;
        for (const QPointer<QObject>& form : *GlobalFormList) {
            auto* widget = qobject_cast<QWidget*>(form.data());
            auto* base = qobject_cast<TFormZELBaseClass*>(widget);
            if (widget && widget->isVisible() && !(base && base->Floating())) widget->update();
        }
    };
    pass.AfterStyleChange = [] {
        const TStyleSwitchWindows remembered = mwEntriesStyleSwitch();
        if (QWidget* tools = mwEntriesToolsContainer(); tools && remembered.ToolsVisible) tools->show();
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance(); output && remembered.OutputVisible)
            output->show();
        mwEntriesStyleSwitch() = {};
        mwEntriesForEachBaseForm([](TFormZELBaseClass* form) { form->EnableShadow(); });
        mwEntriesUpdateOverlays();
        if (GlobalSettingsDLG) GlobalSettingsDLG->ApplicationStyleChanged();
    };
    SetMainPassServices(pass);
}

void fillStyleEntries(TMainWindowServices& events) {
    events.GlobalSettingsChanged = &GlobalWindowsSettingsChanged;
    // With a style of the program's own the colours do not follow the
    // desktop's.
    events.ReapplySystemStyleColours = [] {
        if (!StyleActive()) mwEntriesUpdateThemeColors();
    };
}

// The command lists' busy panel; their checks run on the main thread.
TMainWindowStatusArea* mwEntriesBusyArea() {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) return nullptr;
    TFormMehrspurEditor* window = mwEntriesWindow();
    return window ? window->StatusArea() : nullptr;
}

void fillBusyEntries(TMainWindowServices& commands) {
    commands.ProgramBUSY_Show = [](bool Visible) {
        if (TMainWindowStatusArea* area = mwEntriesBusyArea()) area->ProgramBUSY_Show(Visible);
    };
    commands.ProgramBUSY_SetMax = [](int Max) {
        if (TMainWindowStatusArea* area = mwEntriesBusyArea()) area->ProgramBUSY_SetMax(Max);
    };
    commands.ProgramBUSY_SetProgress = [](int Position, const QString& Label) {
        if (TMainWindowStatusArea* area = mwEntriesBusyArea()) area->ProgramBUSY_SetProgress(Position, Label);
    };
}

void fillTimelineEntries(TMainWindowServices& keys) {
    // After an undo or redo the project adjusts its control's scroll bars;
    // the main window has nothing of its own to update.
    keys.ProjektChanged_Action = [](TMehrSpurProjekt*) {};
}

void fillShutdownEntries(TMainWindowServices& shutdown) {
    shutdown.SaveExplorerCache = [] {
        if (GlobalCachedFiles) GlobalCachedFiles->Save();
    };
}

// The main window for the entries the main thread asks only (none on
// another thread).
TFormMehrspurEditor* mwMainThreadWindow() { return IsMainThread() ? mwEntriesWindow() : nullptr; }

TMehrSpurControl* mwMainThreadActiveControl() {
    TFormMehrspurEditor* window = mwMainThreadWindow();
    return window ? window->ActiveMehrSpurControl() : nullptr;
}

// The transport's questions to the main window.
void fillTransportQuestionEntries(TMainWindowServices& media) {
    // The transport's queued main pass; the main window takes it over.
    media.DoIdleActionSynchronized = [](bool) { TOpenFilesPoll::RunQueuedPass(); };
    // The about box shown as splash closes once the transport has started.
    media.CloseAboutDialogIfShowing = [] {
        if (TAboutTarvix2Dialog::Showing()) GlobalAboutDialog->Close();
    };
    // The main window's system-information values (none while its thread
    // is not running).
    const auto infos = []() -> TSys_Infos_Thread* {
        TFormMehrspurEditor* window = mwMainThreadWindow();
        return window ? window->MainPass().CPU_Infos_Thread() : nullptr;
    };
    media.InfoStr_CPUUsage = [infos] {
        TSys_Infos_Thread* t = infos();
        return t ? t->InfoStr_CPUUsage() : QString();
    };
    media.InfoStr_HDUsage = [infos] {
        TSys_Infos_Thread* t = infos();
        return t ? t->InfoStr_HDUsage() : QString();
    };
    media.CPU_Total_Current = [infos] {
        TSys_Infos_Thread* t = infos();
        return t ? t->CPU_Total_Current() : 0;
    };
    // The transport jumped: the main pass takes the new position over (its
    // positions belong to the main thread; a jump set elsewhere is read by
    // the next pass).
    media.UpdateInternalPlaybackPositionsFromGlobalMediaManager = [] {
        if (TFormMehrspurEditor* window = mwMainThreadWindow(); window && GlobalMediaManager)
            window->MainPass().TakeOverPlayPosition(GlobalMediaManager->PlayPosition());
    };
    // The output window's idle work once, after project settings were applied.
    media.OutputWindowIdleAction = [] {
        if (!IsMainThread()) return;
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance())
            output->IdleAction(nullptr, GlobalGetTickCount());
    };
    // The track control that has captured the mouse, else the one under it.
    media.SetCursorOfTrackUnderMouse = [](int Cursor) {
        if (!IsMainThread()) return;
        QWidget* widget = QWidget::mouseGrabber();
        if (!widget) widget = QApplication::widgetAt(QCursor::pos());
        for (; widget; widget = widget->parentWidget())
            if (auto* track = dynamic_cast<TCustomSpurControl*>(widget)) {
                track->SetDefaultCursor(Cursor);
                return;
            }
    };
}

// Repaints of the active tab's tracks, and the current project's files.
void fillProjectFileEntries(TMainWindowServices& main) {
    main.Invalidate_TracksOfClassAndAddress = [](const TClassRef& SpurClass, int Address) {
        if (TMehrSpurControl* control = mwMainThreadActiveControl())
            control->Invalidate_TracksOfClassAndAddress(SpurClass, Address);
    };
    main.Invalidate_HeaderPanelsOfClassAndAddress = [](const TClassRef& SpurClass, int Address) {
        if (TMehrSpurControl* control = mwMainThreadActiveControl())
            control->Invalidate_HeaderPanelsOfClassAndAddress(SpurClass, Address);
    };
    main.GetFullProjectFileNameIfOpened = [](QString& AFileName) {
        TFormMehrspurEditor* window = mwMainThreadWindow();
        if (!window || !IsProjectFile(AFileName, false)) return false;
        const QString name = GetFileNameOnly(AFileName);
        for (int i = 0; i < window->DateiSheetCount(); ++i) {
            TDateiSheet* sheet = window->GetDateSheet(i);
            if (sheet && GetFileNameOnly(sheet->DateiName()).compare(name, Qt::CaseInsensitive) == 0) {
                AFileName = sheet->DateiName();
                return true;
            }
        }
        return false;
    };
}

// What the window layer's dialogs and the screen menus ask of the main
// window: its colour dialog, the output window's cursor while a message box
// shows, a page of the global settings.
void fillDialogEntries(TMainWindowServices& dialogs) {
    dialogs.ProgramColorDialog = []() -> QColorDialog* {
        TFormMehrspurEditor* window = TFormMehrspurEditor::Instance();
        return window ? window->ProgramColorDialog() : nullptr;
    };
    // The output window's share; a full-screen renderer adds its own pointer.
    dialogs.ShowRendererMousePointer = [] {
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->ShowDefaultCursor();
    };
    dialogs.OpenGlobalSettingsPage = [](const QString& Page) {
        if (GlobalSettingsDLG) GlobalSettingsDLG->Execute(Page);
    };
}

void fillTabEntries(TMainWindowServices& tabs) {
    tabs.AbsoluteConnectionMode = [] {
        TFormMehrspurEditor* window = mwMainThreadWindow();
        return window && window->Modes() && window->Modes()->Action_Modes_AbsoluteConnection &&
               window->Modes()->Action_Modes_AbsoluteConnection->isChecked();
    };

    // The active tab's repaints.
    tabs.RepaintWaveTracks = [](int Address) {
        if (TMehrSpurControl* control = mwMainThreadActiveControl())
            control->Invalidate_TracksOfClassAndAddress(WaveSpurControlClass().ClassRef(), Address);
    };
    tabs.RedrawTracks = [] {
        if (TMehrSpurControl* control = mwMainThreadActiveControl())
            control->Invalidate_Tracks(false, false, nullptr, false);
    };
}

// The control track's stop and its mark to ignore the next jump point, the
// typed ID string of the remote commands and the wave mixer's texts.
void fillControlManagerEntries(TMainWindowServices& control) {
    // The pause and the start request go through the running main pass
    // (without one the transport pauses directly).
    control.GlobalPausePlaying = [] {
        if (TMainProcessingPass* pass = TOpenFilesPoll::CurrentMainPass()) {
            pass->Global_PausePlaying();
        } else if (GlobalMediaManager) {
            GlobalMediaManager->NextStartPlaybackTime_Reset();
            GlobalMediaManager->SetStatus(msPaused);
        }
    };
    control.SetStartPlaying = [](bool On) {
        if (TMainProcessingPass* pass = TOpenFilesPoll::CurrentMainPass()) pass->StartPlaying.store(On);
    };
    control.GlobalStopPlaying = [] {
        if (TFormMehrspurEditor* window = mwMainThreadWindow())
            window->Transport()->Global_StopPlaying(nullptr);
        else if (GlobalMediaManager)
            GlobalMediaManager->SetStatus(msStopped);
    };
    // A jump to zero shows the start; the log names the time since the
    // previous locator.
    control.ZoomBarToZero = [] {
        if (TMehrSpurControl* timeline = mwMainThreadActiveControl()) timeline->SetPosition(0);
    };
    control.PreviousLocator = [] {
        TMehrSpurControl* timeline = mwMainThreadActiveControl();
        return timeline ? timeline->OldLocator() : int64_t{0};
    };
}

void installControlManagerEntries() {
    TMainPassServices pass = MainPassServices();
    pass.ClearIgnoreActionNextRun = [] {
        if (TControlManager* manager = GlobalControlManager()) manager->IgnoreActionNextRun = false;
    };
    SetMainPassServices(pass);
}

// The output window as the remote commands and the window layout reach it.
// The output window records a layout change.
void fillOutputWindowEntries(TMainWindowServices& output) {
    output.RequestLayoutSave = [] {
        int32_t idle = 0;
        WindowLayoutState.compare_exchange_strong(idle, 1);
    };
}

// Remote commands reach the same operations as the window's transport
// actions.
void fillRemoteTransportEntries(TMainWindowRemoteServices& S) {
    const auto withTransport = [](auto Fn) {
        return [Fn] {
            if (TFormMehrspurEditor* window = mwEntriesWindow()) Fn(*window->Transport());
        };
    };
    S.GlobalPosition_Next = withTransport([](TMainWindowTransport& T) { T.GlobalPosition_Next(nullptr); });
    S.GlobalPosition_Prev = withTransport([](TMainWindowTransport& T) { T.GlobalPosition_Prev(nullptr); });
    S.SetPlayMode = [](TPlayMode Mode) {
        if (TFormMehrspurEditor* window = mwEntriesWindow()) window->Transport()->SetPlayMode(Mode);
    };
    S.SetContinuePlayback = [](bool On) {
        if (TFormMehrspurEditor* window = mwEntriesWindow()) window->Transport()->SetContinue(On);
    };
    S.ChangePlaybackVolume = [](int Volume) {
        if (TFormMehrspurEditor* window = mwEntriesWindow()) window->Transport()->ChangePlaybackVolume(Volume);
    };
    S.Volume_Up = withTransport([](TMainWindowTransport& T) { T.Volume_Up(); });
    S.Volume_Down = withTransport([](TMainWindowTransport& T) { T.Volume_Down(); });
    S.ChangeApplicationVolume = [](int Percent) {
        if (TFormMehrspurEditor* window = mwEntriesWindow())
            window->Transport()->ChangeApplicationVolume(Percent, true);
    };
    S.MasterVolume_Up = withTransport([](TMainWindowTransport& T) { T.MasterVolume_Up(); });
    S.MasterVolume_Down = withTransport([](TMainWindowTransport& T) { T.MasterVolume_Down(); });
    S.ApplicationVolumeMute = [](TMuteAction Action) {
        TFormMehrspurEditor* window = mwEntriesWindow();
        if (!window) return;
        if (Action == TMuteAction::Toggle)
            window->Transport()->ApplicationVolumeMuteToggle();
        else
            window->Transport()->ApplicationVolumeMute(Action == TMuteAction::On);
    };
}

}  // namespace

void InstallMainWindowRemoteServices() {
    TMainWindowRemoteServices S;
    fillRemoteTransportEntries(S);
    // The remote-command interpreter's readiness and its close that asks.
    S.ApplicationNotReady = [] { return !GlobalFinishedInitialization.load() || ApplicationIsShuttingDown.load(); };
    S.RequestCloseAsking = [] {
        if (TFormMehrspurEditor* window = mwEntriesWindow()) window->RequestClose(false);
    };
    S.OpenCurveFile = [](const QString& FileName) {
        return GlobalCurveManager && GlobalCurveManager->Get_Curve(FileName) != nullptr;
    };
    // The login manager decides; the interpreter only lets trusted sources
    // (or the network, when its setting allows system commands) get here.
    S.PowerOffSystem = [] {
        QString error;
        if (RequestSystemPowerOff(&error)) return true;
        GlobalApplicationHintText(QStringLiteral("System shutdown: ") + error, true,
                                  QStringLiteral("ZEL Remote-commands manager"));
        return false;
    };
    S.SetScreenWindowState = [](TScreenWindowState State) {
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        if (!output) return;
        switch (State) {
            case TScreenWindowState::Minimized:
                output->setWindowState((output->windowState() & ~Qt::WindowMaximized) | Qt::WindowMinimized);
                break;
            case TScreenWindowState::Maximized:
                output->setWindowState((output->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
                break;
            case TScreenWindowState::Normal:
                output->setWindowState(output->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
                break;
        }
    };
    S.ScreenMinimized = [] {
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        return output && output->isMinimized();
    };
    S.SetScreenVisible = [](bool Visible) {
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->setVisible(Visible);
    };
    S.SetScreenPosition = [](int Left, int Top) {
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->move(Left, Top);
    };
    S.SetScreenSize = [](int Width, int Height) {
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->resize(Width, Height);
    };
    // The main pass checks the project's files as for the window's own action.
    S.RequestUpdateFiles = [] {
        if (TFormMehrspurEditor* window = mwMainThreadWindow(); window && window->Action_Project_UpdateFiles)
            window->Action_Project_UpdateFiles->trigger();
    };
    S.ActivateApplication = [] {
        if (TFormMehrspurEditor* window = mwMainThreadWindow()) {
            if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->raise();
            window->activateWindow();
        }
    };
    SetMainWindowRemoteServices(S);
}

void InstallKeyDispatcherServices() {
    // The media and presenter keys reach the window's transport actions; the
    // window questions and the log line are the dispatcher's own.
    TKeyDispatcherServices keys;
    keys.StartPlaying = [] {
        if (TFormMehrspurEditor* window = mwEntriesWindow()) window->Playback_Start();
    };
    keys.PausePlaying = [] {
        if (TFormMehrspurEditor* window = mwEntriesWindow()) window->Playback_Pause();
    };
    keys.StopPlaying = [] {
        if (TFormMehrspurEditor* window = mwEntriesWindow()) window->Playback_Stop();
    };
    keys.StartPause = [] {
        if (TFormMehrspurEditor* window = mwEntriesWindow()) window->Playback_StartPause();
    };
    keys.IsMainWindow = [](const QWidget* Window) { return Window && Window == mwEntriesWindow(); };
    keys.ActivateMainWindow = [] {
        if (TFormMehrspurEditor* window = mwEntriesWindow()) window->activateWindow();
    };
    keys.NeedsUpdateOverlays = [] {
        if (TMehrSpurControl* control = mwEntriesActiveControl()) control->NeedsUpdateNoInputsWindows();
    };
    keys.LogLine = [](const QString& Text) { MainWindowHintText(Text); };
    keys.GotoNextControlCommand = [] {
        if (TFormMehrspurEditor* window = mwEntriesWindow()) window->Transport()->Goto_NextControlCommand();
    };
    keys.GotoPrevControlCommand = [] {
        if (TFormMehrspurEditor* window = mwEntriesWindow()) window->Transport()->Goto_PrevControlCommand();
    };
    keys.ToggleFullscreen = [] {
        if (TFormMehrspurEditor* window = mwEntriesWindow(); window && window->Screen())
            window->Screen()->ToggleFullscreen(false);
    };
    keys.TimelineEscape = [] {
        TMehrSpurControl* control = mwEntriesActiveControl();
        if (!control) return;
        if (TQuickEditHold& hold = QuickEditHold(control); hold.Active()) {
            hold.ExitOK();
            return;
        }
        if (control->SpurBearbeitungsModus() > SBM_Normal) control->SetSpurBearbeitungsModus(SBM_Normal);
    };
    keys.IsOutputWindow = [](const QWidget* Window) { return Window && Window == TFormMirevoOutput::Instance(); };
    keys.SplashShowing = [] { return TAboutTarvix2Dialog::Showing(); };
    SetKeyDispatcherServices(keys);
}

void InstallMainWindowEntries(std::function<TFormMehrspurEditor*()> Window) {
    mwEntriesWindowSource() = std::move(Window);
    installStyleEntries();
    installControlManagerEntries();
    InstallKeyDispatcherServices();
    InstallMainWindowRemoteServices();
}

void FillMainWindowEntries(TMainWindowServices& S) {
    fillStyleEntries(S);
    fillBusyEntries(S);
    fillTimelineEntries(S);
    fillShutdownEntries(S);
    fillTransportQuestionEntries(S);
    fillProjectFileEntries(S);
    fillTabEntries(S);
    fillControlManagerEntries(S);
    fillOutputWindowEntries(S);
    fillDialogEntries(S);
}
