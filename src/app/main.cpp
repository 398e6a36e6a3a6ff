// mirevo_zuzezuvo: the show-control program.
#include <QApplication>

#include "app/App_ConfigureTracks.h"
#include "app/App_ControlTrack.h"
#include "app/App_CoreServices.h"
#include "app/App_EditModes.h"
#include "app/App_Editors.h"
#include "app/App_Explorer.h"
#include "app/App_Export.h"
#include "app/App_FatalFailure.h"
#include "app/App_FileNotFound.h"
#include "app/App_FormsServices.h"
#include "app/App_Interactivity.h"
#include "app/App_LanAdapter.h"
#include "app/App_MainWindow.h"
#include "app/App_MainWindowEntries.h"
#include "app/App_MainWindowStatus.h"
#include "app/App_Media.h"
#include "app/App_NETClient.h"
#include "app/App_NETServer.h"
#include "app/App_NetworkServices.h"
#include "app/App_OpenFilesPoll.h"
#include "app/App_PJLink.h"
#include "app/App_ProjectLifecycle.h"
#include "app/App_RemoteCommands.h"
#include "app/App_Renderer.h"
#include "app/App_RendererTools.h"
#include "app/App_SceneObjects.h"
#include "app/App_ScreenSettings.h"
#include "app/App_ServicesReport.h"
#include "app/App_Shaders.h"
#include "app/App_Splash.h"
#include "app/App_StartupLog.h"
#include "app/App_StartupSteps.h"
#include "app/App_SubTracks.h"
#include "app/App_TCPIPWindows.h"
#include "app/App_TerminationSignals.h"
#include "app/App_Themes.h"
#include "app/App_ToolWindows.h"
#include "app/App_Transport.h"
#include "app/App_Video.h"
#include "app/App_Visual.h"
#include "app/App_Wave.h"
#include "app/App_WebServer.h"
#include "app/App_WindowServices.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/AppEvents.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "platform/DataRoot.h"
#include "platform/PlatformFileNames.h"
#include "project/OpenProjects.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QScopeGuard>

#include <exception>

namespace {

// The command line as the kernel passed it: file names keep every byte, also
// when they are not UTF-8.
QStringList CommandLineArguments(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << PlatformDecodeFileName(QByteArray(argv[i]));
    return arguments;
}

// Without a writable data root neither the single-instance gate nor the
// hand-over to a running instance works: say so instead of passing for a
// second instance. Answers the exit code, 0 when the program may start.
int CheckDataRoot(const QStringList& Arguments) {
    QString reason;
    if (PlatformDataRootWritable(&reason)) return 0;
    QString text = QStringLiteral("The program cannot start: ") + reason + QStringLiteral(".");
    if (!Arguments.isEmpty()) text += QStringLiteral("\nNot opened: ") + Arguments.join(QStringLiteral(", "));
    return ReportFatalFailure(TFatalFailure(text, QStringLiteral("Program aborted")));
}

// The main block: a second instance hands its command line over and ends; the
// first one starts, runs the event loop and stops in order.
int RunApplication(QApplication& App, const QStringList& Arguments) {
    const bool firstInstance = StartupManager_Startup(QStringLiteral("Application"));
    const auto leaveGate = qScopeGuard([] { StartupManager_Shutdown(QStringLiteral("Application")); });
    if (!firstInstance) {
        PassCommandLine(true, Arguments);
        return 0;
    }

    InstallWindowServices();
    InstallWindowLayerServices();
    InstallFormsServices();
    InstallFileNotFoundServices();
    InstallSoundDevicesServices();
    InstallMainPassServices();
    InstallThemeServices();
    InstallSplashServices();
    // The renderer's start-up step loads the renderer-tools library.
    InstallRendererToolsServices();
    // What the subsystems add to the main window, registered before it is
    // created.
    InstallNETClientExtension();
    InstallWebServerExtension();
    InstallHTTPServerServices();
    InstallLanAdapter();
    InstallConfigureTracks();
    InstallMainWindow();
    InstallMainWindowServices();
    InstallMultiheadEditorServices();
    InstallScreenSettingsServices();
    InstallMainWindowStatus();
    InstallExplorerServices();
    InstallHintWindow();
    InstallToolsContainer();
    InstallPJLinkClient();
    InstallNETServer();
    InstallTCPIPWindows();
    InstallEditModeServices(&MainWindow);
    InstallMainWindowEntries(&MainWindow);
    InstallSubTrackServices();
    InstallCoreServices(&MainWindow);
    InstallProjectLifecycle();
    // What the transport, the control track, the media sources and the
    // instance link answer to the layers below them.
    InstallTransportServices();
    InstallControlTrackServices();
    // The default value sets, the capture-input manager and the link's
    // interactivity texts.
    InstallInteractivity();
    InstallMediaSourcesServices();
    InstallAudioServices();
    InstallMultiheadServices();
    InstallShaderServices();
    InstallRendererServices();
    InstallVisualOutputServices();
    InstallVisualTrackServices();
    InstallInstanceLinkServices();
    InstallVideoServices();
    // The scene objects' file-information cache for the "Caching" page.
    InstallSceneObjectsServices();
    // What the export answers (the WAV bounce).
    InstallExportServices();
    // The command editor dialogs behind "Edit..." of every timeline command.
    InstallCommandEditorServices();
    // The web server's live channels and the instance link's entries.
    InstallNetworkServices();
    // Session end, exceptions of event handlers, hints and screen changes;
    // the main window is taken as it is when an event arrives.
    InstallAppEvents(nullptr);
    // The main window's ordered close: the transport stops before the units,
    // the tabs close before the list of open projects goes. It also runs when
    // the start-up ends with a failure.
    const auto stop = qScopeGuard([] {
        ApplicationFormClosed.store(true);
        if (GlobalMediaManager) GlobalMediaManager->Before_ShutDown();
        FreeCommandEditors();
        CloseMainWindow();
        FreeWebServer();
        FreeNETClient();
        FreeNETServer();
        ClosePJLinkClient();
        CloseTCPIPWindows();
        FreeLanAdapterManager();
        FreeRemoteCommandsManager();
        FreeProjektDateiManager();
        // The renderer goes while the transport it reads still exists.
        FreeRenderer();
        FreeMediaManager();
        FreeInteractivity();
        FreeMediaSources();

        ShutdownUnits();
        FreeForms();
        FreeWaveDateiManager();
        FreeSplash();
        FreeCurveManager();
        FreeWindowServices();
    });
    try {
        PreStartInitialization();
        // A settings file that cannot be opened ends the program after its
        // message, through the same orderly stop as a normal end.
        if (!GlobalIni_InitError().isEmpty())
            EndProgramWithFailure(QString::fromLatin1(GlobalIniInitFailedText),
                                  QString::fromLatin1(GlobalIniInitFailedCaption));
        CreateCurveManager();
        CreateProjektDateiManager();
        CreateWaveDateiManager();
        CreateForms();
        PostCreateInitialization();
        CreateRemoteCommandsManager();
        CreateLanAdapterManager();
        SyncLogWindowSwitches();
        CreateNETClient();
        CreateWebServer();
        ShowMainWindow();
        // Exit commands and termination signals go through the main window's
        // close query and ordered shutdown.
        TTerminationSignals::SetCloseHandler([] { return RequestMainWindowClose(false); });
        PassCommandLine(false, Arguments);
        ReportUnsetServices();
    } catch (const TFatalFailure& failure) {
        return ReportFatalFailure(failure);
    }

    // The main window runs the main pass; without one a pass of its own.
    TMainProcessingPass ownPass;
    TOpenFilesPoll poll(MainWindow() ? MainWindow()->MainPass() : ownPass);
    poll.Start();
    const int result = TTerminationSignals::Requested() ? 0 : App.exec();
    poll.Stop();
    TOpenFilesPoll::DiscardQueuedCommands();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    StartLoadingVulkanDriver();
    TZELApplication app(argc, argv);
    TTerminationSignals terminationSignals;
    SetGlobalLogCallback(&StartupLogRoutine);
    RegisterServicesCatalog();
    const QStringList arguments = CommandLineArguments(argc, argv);
    if (const int failed = CheckDataRoot(arguments)) return failed;
    RegisterStartupSteps();

    // Units pass the start-up gate in this order and leave it in reverse; the
    // gate's own unit is the first and the last.
    StartupManager_Startup(QStringLiteral("Global_StartupManager"));
    GlobalRegistry_Manager_UnitInitialization();
    int result = 1;
    try {
        result = RunApplication(app, arguments);
    } catch (const TFatalFailure& failure) {
        result = ReportFatalFailure(failure);
    } catch (const std::exception& e) {
        GlobalApplicationHintText(QStringLiteral("Unhandled exception: ") + QString::fromLocal8Bit(e.what()), true);
    } catch (...) {
        GlobalApplicationHintText(QStringLiteral("Unhandled exception"), true);
    }
    GlobalRegistry_Manager_UnitFinalization();
    StartupManager_Shutdown(QStringLiteral("Global_StartupManager"));
    return result;
}
