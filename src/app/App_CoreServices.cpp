#include "app/App_CoreServices.h"

#include "audio/WaveMixer.h"
#include "audio/forms/Wave_SpurControl.h"
#include "control/Control_Manager.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/Global_Styles.h"
#include "foundation/forms/QMX_ControlUtils.h"
#include "foundation/forms/SendInputHelper.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Modes.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "mainwindow/KeyDispatcher.h"
#include "mainwindow/MainPass_Services.h"
#include "mainwindow/MainWindow_Log.h"
#include "platform/ZELPath.h"
#include "project/CachedFile_Manager.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "project/ProjectServices.h"
#include "project/SearchPath_Manager.h"
#include "renderer/foundation/QMX_DXErrors.h"
#include "services/ControlTrackServices.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "services/SearchPathServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/LiveClock_Streams.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QApplication>
#include <QCursor>

namespace {

TFormMehrspurEditor* (*g_coreWindow)() = nullptr;

// The main window; only the main thread asks it.
TFormMehrspurEditor* coreWindow() { return g_coreWindow && IsMainThread() ? g_coreWindow() : nullptr; }

TMehrSpurControl* coreActiveControl() {
    TFormMehrspurEditor* window = coreWindow();
    return window ? window->ActiveMehrSpurControl() : nullptr;
}

// A result code the renderer's table does not know is shown in hexadecimal.
QString coreResultText(int32_t Result) {
    const QString text = DXErrorText(Result);
    if (!text.isEmpty()) return text;
    return QStringLiteral("0x") + QStringLiteral("%1").arg(quint32(Result), 8, 16, QLatin1Char('0')).toUpper();
}

// The transport's questions to the main window.
void fillTransportEntries(TMainWindowServices& media) {
    // The main window's system-information values (none while its thread
    // is not running).
    const auto infos = []() -> TSys_Infos_Thread* {
        TFormMehrspurEditor* window = coreWindow();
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
        if (TFormMehrspurEditor* window = coreWindow(); window && GlobalMediaManager)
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

void installTransportEntries() {
    TGlobalMediaEngineServices engines = GlobalMediaEngineServices();
    engines.LiveClockStreamManager = [](TGlobalMediaManager& Parent) -> std::unique_ptr<ILiveClockStreamManager> {
        return std::make_unique<TLiveClockStreamManager>(&Parent);
    };
    SetGlobalMediaEngineServices(engines);
}

// Repaints of the active tab's tracks, and the current project's files.
void fillProjectEntries(TMainWindowServices& main) {
    main.Invalidate_TracksOfClassAndAddress = [](const TClassRef& SpurClass, int Address) {
        if (TMehrSpurControl* control = coreActiveControl())
            control->Invalidate_TracksOfClassAndAddress(SpurClass, Address);
    };
    main.Invalidate_HeaderPanelsOfClassAndAddress = [](const TClassRef& SpurClass, int Address) {
        if (TMehrSpurControl* control = coreActiveControl())
            control->Invalidate_HeaderPanelsOfClassAndAddress(SpurClass, Address);
    };
    main.GetFullProjectFileNameIfOpened = [](QString& AFileName) {
        TFormMehrspurEditor* window = coreWindow();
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

void fillTabEntries(TMainWindowServices& tabs) {
    tabs.AbsoluteConnectionMode = [] {
        TFormMehrspurEditor* window = coreWindow();
        return window && window->Modes() && window->Modes()->Action_Modes_AbsoluteConnection &&
               window->Modes()->Action_Modes_AbsoluteConnection->isChecked();
    };

    // The active tab's repaints.
    tabs.RepaintWaveTracks = [](int Address) {
        if (TMehrSpurControl* control = coreActiveControl())
            control->Invalidate_TracksOfClassAndAddress(WaveSpurControlClass().ClassRef(), Address);
    };
    tabs.RedrawTracks = [] {
        if (TMehrSpurControl* control = coreActiveControl()) control->Invalidate_Tracks(false, false, nullptr, false);
    };
}

// The control track's stop and its mark to ignore the next jump point, the
// typed ID string of the remote commands and the wave mixer's texts.
void fillControlEntries(TMainWindowServices& control) {
    control.GlobalStopPlaying = [] {
        if (TFormMehrspurEditor* window = coreWindow())
            window->Transport()->Global_StopPlaying(nullptr);
        else if (GlobalMediaManager)
            GlobalMediaManager->SetStatus(msStopped);
    };
    // A jump to zero shows the start; the log names the time since the
    // previous locator.
    control.ZoomBarToZero = [] {
        if (TMehrSpurControl* timeline = coreActiveControl()) timeline->SetPosition(0);
    };
    control.PreviousLocator = [] {
        TMehrSpurControl* timeline = coreActiveControl();
        return timeline ? timeline->OldLocator() : int64_t{0};
    };
    control.IsOutputWindow = [](const QWidget* Window) { return Window && Window == TFormMirevoOutput::Instance(); };
}

void installControlEntries() {
    TMainPassServices pass = MainPassServices();
    pass.ClearIgnoreActionNextRun = [] {
        if (TControlManager* manager = GlobalControlManager()) manager->IgnoreActionNextRun = false;
    };
    SetMainPassServices(pass);
}

// The output window as the remote commands and the window layout reach it.
void fillOutputWindowEntries(TMainWindowServices& remote) {
    remote.SetScreenWindowState = [](TScreenWindowState State) {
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
    remote.ScreenMinimized = [] {
        TFormMirevoOutput* output = TFormMirevoOutput::Instance();
        return output && output->isMinimized();
    };
    remote.SetScreenVisible = [](bool Visible) {
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->setVisible(Visible);
    };
    remote.SetScreenPosition = [](int Left, int Top) {
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->move(Left, Top);
    };
    remote.SetScreenSize = [](int Width, int Height) {
        if (TFormMirevoOutput* output = TFormMirevoOutput::Instance()) output->resize(Width, Height);
    };
    // The main pass checks the project's files as for the window's own action.
    remote.RequestUpdateFiles = [] {
        if (TFormMehrspurEditor* window = coreWindow(); window && window->Action_Project_UpdateFiles)
            window->Action_Project_UpdateFiles->trigger();
    };
    remote.ActivateApplication = [] {
        if (TFormMehrspurEditor* window = coreWindow()) {
            if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->raise();
            window->activateWindow();
        }
    };
    remote.RequestLayoutSave = [] {
        int32_t idle = 0;
        WindowLayoutState.compare_exchange_strong(idle, 1);
    };
}

}  // namespace

void InstallCoreServices(TFormMehrspurEditor* (*Window)()) {
    g_coreWindow = Window;
    installTransportEntries();
    installControlEntries();
}

void FillCoreServicesEntries(TMainWindowServices& S) {
    fillTransportEntries(S);
    fillProjectEntries(S);
    fillTabEntries(S);
    fillControlEntries(S);
    fillOutputWindowEntries(S);
}

void FillCoreServicesEntries(TControlTrackServices& S) {
    // The key dispatcher's Escape and Delete clear a typed parameter.
    S.RemoteParameterPending = [] {
        return ZEL_RemoteCommands_Manager && !ZEL_RemoteCommands_Manager->GetParameterString().isEmpty();
    };
    S.ClearRemoteParameter = [] {
        if (ZEL_RemoteCommands_Manager) ZEL_RemoteCommands_Manager->SetParameterString(QString());
    };
}

void FillCoreServicesEntries(TRendererServices& S) { S.ResultToString = &coreResultText; }

void FillCoreServicesEntries(TSearchPathServices& S) {
    // The kind of the drive the letter stands for in the drive table (a
    // network drive is remote here, where the cached-file manager answers 0
    // for any path on it); a letter without a drive has no root.
    S.GetDriveType = [](const QString& DriveLetter) {
        const auto drive = ZELPath::FindDrive(DriveLetter.left(1) + QLatin1Char(':'));
        return int(drive ? drive->Type : ZELPath::TDriveType::dtNoRootDir);
    };
    S.GetDriveDescription = [](const QString& DriveLetter, bool WithVolumeName) {
        return TCachedFileAccessManager::GetDriveDescription(DriveLetter, WithVolumeName);
    };
}

void FillCoreServicesEntries(TWindowLayerServices& S) {
    // Searches run on the main thread; the key is read there only.
    S.EscapeKeyDown = [] { return IsMainThread() && ComponentGetAsyncKeyState(VK_ESCAPE) < 0; };
    // Held, or pressed since the last question (which forgets the press).
    S.EscapePressed = [] { return IsMainThread() && ComponentGetAsyncKeyState(VK_ESCAPE) != 0; };
}
