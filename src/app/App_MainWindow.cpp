#include "app/App_MainWindow.h"
#include "app/App_ControlTrack.h"
#include "app/App_EditModes.h"
#include "app/App_Explorer.h"
#include "app/App_FileNotFound.h"
#include "app/App_FormsServices.h"
#include "app/App_MainWindowEntries.h"
#include "app/App_ProjectLifecycle.h"

#include "app/App_OpenFilesPoll.h"
#include "foundation/CachedWindowLookup.h"

#include "app/App_LanAdapter.h"
#include "app/App_NETClient.h"
#include "app/App_RemoteCommands.h"
#include "app/App_Renderer.h"
#include "app/App_ScreenSettings.h"
#include "app/App_Splash.h"
#include "app/App_StartupSteps.h"
#include "app/App_ToolWindows.h"
#include "app/App_Wave.h"
#include "app/App_WebServer.h"
#include "mainwindow/About_Dialog.h"
#include "mainwindow/AppEvents.h"
#include "mainwindow/FileNotFound_DLG.h"
#include "mainwindow/Form_HintText.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "mainwindow/Form_ZELToolsContainer.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "mainwindow/WindowManager.h"

#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "audio/WaveformCache.h"
#include "audio/forms/Wave_SpurControl.h"
#include "control/Control_Manager.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ReusableThreads.h"
#include "foundation/forms/Form_Editor.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/Progress_Dlg.h"
#include "foundation/forms/ZELDialogMessage.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "mainwindow/Form_MehrspurEditor_Modes.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/Form_MehrspurEditor_Selection.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/Form_MehrspurEditor_View.h"
#include "mainwindow/KeyDispatcher.h"
#include "mainwindow/MainPass.h"
#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainPass_Services.h"
#include "mainwindow/MainWindow_Log.h"
#include "mainwindow/MainWindow_UnseenPaints.h"
#include "mainwindow/OutputToggleActions.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "platform/PlatformPower.h"
#include "platform/gpu/ZelGpu.h"
#include "project/CommandMemory.h"
#include "project/Datei_SectionItem.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"
#include "services/TransportServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/ConfigurateTracks_DLG.h"
#include "timeline/forms/CustomSubTracks_SpurControl.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "timeline/forms/MehrSpur_PaintResources.h"

#include <QTabWidget>
#include "timeline/forms/MehrSpur_Component.h"

#include "app/App_MainWindowStatus.h"
#include "app/App_Media.h"
#include "app/App_PassNeeds.h"
#include "foundation/Global_Formatting.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "services/MainWindowServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <thread>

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
    pass.RefreshRate = [] { return ScreenRefreshRateOf(MainWindow()); };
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

void fillProjectEntries(TMainWindowServices& S) {
    S.MainWindowClosing = [] { return ApplicationFormClosed.load(); };
    // Once the main window has closed, the projects have been asked: the
    // ordered shutdown closes them without asking again.
    S.ForcedClose = [] { return ApplicationFormClosed.load(); };
    S.Sheet_Close = [](const QString& FileName) {
        if (TFormMehrspurEditor* window = MainWindow()) window->CloseProjectFile(FileName);
    };
    S.Rename_Sheet = [](TMehrSpurProjekt* Projekt, const QString& NewFileName) {
        TFormMehrspurEditor* window = MainWindow();
        return window && Projekt && window->Rename_Sheet(Projekt->ProjektDateiName(), NewFileName);
    };

    S.Close_ActiveSheet = [] {
        if (TFormMehrspurEditor* window = MainWindow()) window->Close_ActiveSheet();
    };
    S.Close_AllSheets = [] {
        if (TFormMehrspurEditor* window = MainWindow()) window->Close_AllSheets();
    };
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
}

// The main window's screen actions whose counterpart is the output window
// itself.
void fillScreenEntries(TOutputWindowServices& S) {
    // An operation of the output window, when there is one.
    using TOutputCall = void (TFormMirevoOutput::*)();
    const auto onOutput = [](TOutputCall Call) {
        return [Call] {
            if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) (output->*Call)();
        };
    };
    S.ToggleBlackScreen = onOutput(&TFormMirevoOutput::MI_BlendoutClick);
    S.ToggleOutputMaximized = onOutput(&TFormMirevoOutput::MI_MaximizedClick);
    S.OutputWindow = []() -> QWidget* { return TFormMirevoOutput::Instance(); };
    S.ToggleMultiheadMode = onOutput(&TFormMirevoOutput::Toggle_MultiheadMode);
    S.OpenMultiheadPresetsManager = onOutput(&TFormMirevoOutput::OpenMultiheadPresetsManagerDialog);
    // The soft-edge corrections of the Screen menu are the output window's.
    S.AdjustSoftedge = [](TSoftedgeAdjustment Adjustment) {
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
void fillOutputWindowEntries(TOutputWindowServices& S) {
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
    // The instance-link client restores a minimised output window.
    S.OutputWindowMinimized = [] {
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        return output && output->isMinimized();
    };
    S.RestoreOutputWindow = [] {
        if (MainWindow()) MainWindow()->activateWindow();
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) {
            output->showNormal();
            output->raise();
        }
    };
}

// What the main window answers itself: its state, close, layouts, tabs,
// dialogs, actions and tool windows.
void fillWindowEntries(TMainWindowServices& services) {
    services.MainWindowVisible = [] {
        TFormMehrspurEditor* window = MainWindow();
        return window && window->isVisible();
    };
    services.ApplicationIsActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    services.ApplicationIsMinimized = [] { return TAppEvents::MainWindowMinimized(); };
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
    services.ShowWaveEditor = &ShowWaveEditor;
    services.AddImageToUpdateInMainThread = [](std::weak_ptr<TQMX_Bitmap> Image) {
        if (TMainProcessingPass* pass = TOpenFilesPoll::CurrentMainPass())
            pass->AddImageToUpdateInMainThread(std::move(Image));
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
    services.ApplicationFormClosed = [] { return ApplicationFormClosed.load(); };
    // What the main window's own parts ask of it: the output window's menus,
    // drops and Screen-only hint, the window manager's Screen-only refresh.
    services.FillScreenMenu = [](QMenu* Menu) {
        if (TFormMehrspurEditor* window = MainWindow(); window && window->MI_Main_Screen)
            for (QAction* action : window->MI_Main_Screen->actions()) Menu->addAction(action);
    };
    services.ProcessDroppedFiles = [](const QStringList& FileNames, const QPoint& DropPoint) {
        if (TFormMehrspurEditor* window = MainWindow()) window->ProcessDroppedFiles(FileNames, DropPoint);
    };
    services.ScreenOnlyHint = [] {
        TFormMehrspurEditor* window = MainWindow();
        return window && window->Screen() ? window->Screen()->Action_ScreenOnly->toolTip() : QString();
    };
    services.OpenScreenSettingsDialog = [] {
        if (TFormMehrspurEditor* window = MainWindow(); window && window->Screen())
            window->Screen()->Action_Screen_Colormanagement_Global->trigger();
    };
    services.RefreshScreenOnly = [] {
        if (TFormMehrspurEditor* window = MainWindow(); window && window->Screen())
            window->Screen()->ScreenOnlyUpdate();
    };
    // The tab strip's menu once the window is in service.
    services.PopupMenusAllowed = [] { return GlobalFinishedInitialization.load() && !ApplicationFormClosed.load(); };
    services.MenuItemPainter = &MenuItemAdvancedDrawItem;
    services.ASCMode = [] {
        TFormMehrspurEditor* window = MainWindow();
        return window && window->Modes() ? window->Modes()->ASCMode() : 0;
    };

    // The list of open projects selects and opens the tabs.
    services.SelectDatei = [](const QString& FileName) { return MainWindow() && MainWindow()->SelectDatei(FileName); };
    services.Sheet_Open = [](const QString& FileName) {
        if (TFormMehrspurEditor* window = MainWindow()) window->Sheet_Open(FileName, true);
    };
    // The multi-head editor frames repaint the active tab's tracks after a
    // head's colour changed.
    services.InvalidateEditor = [] {
        if (TFormMehrspurEditor* window = MainWindow())
            if (TMehrSpurControl* control = window->ActiveMehrSpurControl())
                control->Invalidate_Tracks(false, true, nullptr, false);
    };
    services.AskForMissingCurve = &AskForMissingCurveFile;
    // The multitrack control: the view's locator following, the redraw of
    // the program's windows and the timeline's context menus.
    services.ScrollMode = [] { return MainWindow() ? MainWindow()->MainPass().ScrollMode : smNone; };
    services.UpdateWindows = [] { GlobalRedrawWindows(false); };
    services.PopupMenu = [](TPopupMenuKind Kind, TCustomSpurControl* Track, TCustomCommand* Command,
                            const QPoint& GlobalPos) {
        TFormMehrspurEditor* window = MainWindow();
        return window && window->Menus() && window->Menus()->Popup(Kind, Track, Command, GlobalPos);
    };
    services.EditActualCommand = [] {
        if (TFormMehrspurEditor* window = MainWindow())
            MainWindowEdit::EditActualCommand(window->ActiveMehrSpurControl());
    };
    // The sub-track tracks' insert modes. The stored values mode counts
    // ivDefault, ivActual, ivPrevCommand, ivEditor; anything else keeps the
    // class's defaults.
    services.InsertValuesMode = [] {
        const TFormMehrspurEditor* window = MainWindow();
        const int mode = window ? window->InsertValuesMode : 0;
        return mode >= ivDefault && mode <= ivPrevCommand ? TInsertValuesMode(mode) : ivDefault;
    };
    services.InsertValuesInterpolationMode = [] {
        TFormMehrspurEditor* window = MainWindow();
        return window && window->Modes() ? window->Modes()->InsertValuesInterpolationMode() : iviPrevCommand;
    };
    // The web server's live channels: the idle frequency, the application
    // volume slider as a percentage of its range (truncated) and the mute
    // button.
    services.IdleFreqText = [] {
        TMainProcessingPass* pass = TOpenFilesPoll::CurrentMainPass();
        return pass ? pass->Str_IdleFrequency() : QString();
    };
    services.AppVolumePercent = []() -> std::optional<int> {
        TFormMehrspurEditor* window = MainWindow();
        TMainWindowTransport* transport = window ? window->Transport() : nullptr;
        if (!transport) return std::nullopt;
        return int(int64_t(transport->ApplicationVolumeSliderValue()) * 100 /
                   TMainWindowTransport::ApplicationVolumeMax);
    };
    services.AppMuted = []() -> std::optional<bool> {
        TFormMehrspurEditor* window = MainWindow();
        TMainWindowTransport* transport = window ? window->Transport() : nullptr;
        if (!transport || !transport->Action_ApplicationVolumeMuteTOGGLE) return std::nullopt;
        return transport->Action_ApplicationVolumeMuteTOGGLE->isChecked();
    };
    // The edit modes' paste mode asks the clipboard of the open projects.
    services.CanPaste = [](TMehrSpurProjekt* projekt) {
        return GlobalMehrspurProjektDateiManager && projekt && GlobalMehrspurProjektDateiManager->CanPaste(projekt);
    };

    // The instance link's client.
    services.CloseProject = [](const QString& FileName) {
        return MainWindow() && MainWindow()->CloseProjectFile(FileName);
    };
    services.ProjectIsOpen = [](const QString& FileName) {
        TGlobalMehrspurProjektDateiManager* Open = GlobalMehrspurProjektDateiManager;
        for (int i = 0; Open && i < Open->GetDataFileCount(); ++i)
            if (TMehrSpurProjekt* Project = Open->GetProjekt(i);
                Project && Project->ProjektDateiName().compare(FileName, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    services.CloseAllProjects = [] {
        if (MainWindow()) MainWindow()->Close_AllSheets();
    };
    services.RequestApplicationClose = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
}

// Where the start-up leaves the keyboard: the main window is the active
// window unless another of the program's windows took the activation (the
// splash, shown beside the start-up, never keeps it), and its focus is not
// in a text field, which would keep the typing keys from the dispatcher; it
// moves on along the focus chain to the first control that takes no typing,
// as when the field was disabled. The stacking stays as the layout made it.
void activateMainWindowAfterStartup() {
    TFormMehrspurEditor* window = MainWindow();
    if (!window || !window->isVisible()) return;
    const QWidget* active = QApplication::activeWindow();
    if (!active || active->windowType() == Qt::SplashScreen) window->activateWindow();
    QWidget* focus = window->focusWidget();
    if (focus && !TKeyDispatcher::IsTextInputControl(focus)) return;
    QWidget* start = focus ? focus : window;
    for (QWidget* w = start->nextInFocusChain(); w && w != start; w = w->nextInFocusChain()) {
        if (w->window() != window || !w->isVisibleTo(window) || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus) ||
            TKeyDispatcher::IsTextInputControl(w))
            continue;
        w->setFocus(Qt::OtherFocusReason);
        return;
    }
}

}  // namespace

void InstallOutputWindowServices() {
    TOutputWindowServices S;
    fillOutputWindowEntries(S);
    fillScreenEntries(S);
    SetOutputWindowServices(S);
}

void InstallMainWindowServices() {
    TMainWindowServices S = MainWindowServices();
    S.ActivateMainWindowAfterStartup = &activateMainWindowAfterStartup;
    fillWindowEntries(S);
    fillProjectEntries(S);
    // What the other units answer. Every entry looks its object up when it is
    // called, so it may be set before the unit's own install has run. Those
    // of earlier registrations (start-up steps, window layer, command-line
    // hand-over) are first asked once the start-up runs; the log routine's
    // console line is also asked by the registrations between the hand-over
    // and this one, which log nothing.
    FillMainWindowStatusEntries(S);
    FillMainWindowEntries(S);
    SetMainWindowServices(S);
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
}

}  // namespace

void InstallMainWindow() {
    TStartupServices steps = StartupServices();
    steps.TFormMehrspurEditor = []() -> QObject* {
        auto* window = new TFormMehrspurEditor;
        WireViewAndModes(window);
        window->UnseenPaints()->OnSeenAgain = &PassForWindowSeenAgain;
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
        // The threads a project's open hands its jobs to wait ready: the
        // header finders (one a processor but one, eight at most), the
        // finder that runs them, the parsers ahead and the one beginning
        // them, the command memory's, the reader release's and the system
        // information's.
        const int finders = std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 8);
        ReusableThreads().MakeAhead(std::size_t(finders + 7));
        // The progress window comes ready for the first project's open.
        if (GlobalProgressDialog) GlobalProgressDialog->PrepareShow();
        // So do the pages of the first project's first commands.
        command_memory::PrepareFirstRegion();
        // And the section table of its headers found ahead.
        TSectionItemDatei::MakeHeaderTableAhead();
    };
    SetStartupServices(steps);
    InstallMainPassEntries();
    InstallLayoutAndShutdownEntries();
    InstallWindowStepNeeds();
}

void ShowMainWindow() {
    if (TFormMehrspurEditor* window = MainWindow()) window->show();
}

void CloseMainWindow() {
    if (TFormMehrspurEditor* window = MainWindow()) window->FormWillBeClosed();
}

void RegisterMainWindow() {
    InstallFileNotFoundServices();
    InstallMainWindow();
    InstallMainWindowServices();
    InstallOutputWindowServices();
    InstallMainWindowStatus();
    InstallExplorerServices();
    InstallHintWindow();
    InstallToolsContainer();
    InstallToolWindowsServices();
    InstallEditModeServices(&MainWindow);
    InstallMainWindowEntries(&MainWindow);
    InstallProjectLifecycle();
}

void FillMainWindowEntries(TTransportServices& S) {
    // The steps of the other subsystems inside the main window's ordered
    // shutdown; what is left afterwards is freed by main's stop.
    // The transport's own step: the program's stop order of the units
    // around it is known here.
    S.ReleaseMediaManager = [] {
        // The web server and the renderer read the transport: they go first.
        FreeWebServer();
        FreeRenderer();
        FreeMediaManager();
    };
}
