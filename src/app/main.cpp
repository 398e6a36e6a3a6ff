// mirevo_zuzezuvo: the show-control program.
#include <QApplication>

#include "app/App_ControlTrack.h"
#include "app/App_Editors.h"
#include "app/App_Export.h"
#include "app/App_FatalFailure.h"
#include "app/App_Interactivity.h"
#include "app/App_LanAdapter.h"
#include "app/App_MainWindow.h"
#include "app/App_MainWindowStatus.h"
#include "app/App_Media.h"
#include "app/App_NETClient.h"
#include "app/App_NETServer.h"
#include "app/App_NetworkServices.h"
#include "app/App_OpenFilesPoll.h"
#include "app/App_PJLink.h"
#include "app/App_RemoteCommands.h"
#include "app/App_Renderer.h"
#include "app/App_RendererTools.h"
#include "app/App_SceneObjects.h"
#include "app/App_ScreenSettings.h"
#include "app/App_ServicesReport.h"
#include "app/App_Splash.h"
#include "app/App_StartupLog.h"
#include "app/App_StartupSteps.h"
#include "app/App_Subsystems.h"
#include "app/App_TCPIPWindows.h"
#include "app/App_TerminationSignals.h"
#include "app/App_Transport.h"
#include "app/App_Video.h"
#include "app/App_Visual.h"
#include "app/App_Wave.h"
#include "app/App_WebServer.h"
#include "app/App_WindowServices.h"
#include "foundation/ConsoleOutput.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/AppEvents.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "platform/DataRoot.h"
#include "platform/PlatformCodePages.h"
#include "platform/PlatformFileNames.h"
#include "platform/PlatformSystemVolume.h"
#include "platform/PlatformVulkanDriversWithoutDevice.h"
#include "platform/gpu/ZelGpu.h"
#include "platform/media/PlatformMedia.h"
#include "platform/media/PlatformMedia_FilterProbe.h"
#include "project/OpenProjects.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QScopeGuard>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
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

// The settings file that cannot be opened ends the program after its
// message, through the same orderly stop as a normal end.
void CheckSettingsFile() {
    if (!GlobalIni_InitError().isEmpty())
        EndProgramWithFailure(QString::fromLatin1(GlobalIniInitFailedText),
                              QString::fromLatin1(GlobalIniInitFailedCaption));
}

// Exit commands and termination signals go through the main window's close
// query and ordered shutdown. Whoever sent the signal waits for the end, not
// for answers: the close's questions (save changes?) take their default at
// once.
void CloseOnTerminationSignals() {
    TTerminationSignals::SetCloseHandler([] {
        SetUnattendedUntilTheEnd();
        return RequestMainWindowClose(false);
    });
}

void TransportBeforeShutdown() {
    if (GlobalMediaManager) GlobalMediaManager->Before_ShutDown();
}

// The program's subsystems: name, registration, start steps, stop steps.
const TSubsystemList& ProgramSubsystemList() {
    static const TSubsystemList list{
        {"window layer", &RegisterWindowLayer, {}, {{"window services", &FreeWindowServices}}},
        {"command-line hand-over", &RegisterCommandLineHandOver, {}, {}},
        {"instance-link client",
         &RegisterInstanceLinkClient,
         {{"client", &CreateNETClient}},
         {{"client", &FreeNETClient}}},
        {"web server", &RegisterWebServer, {{"server", &CreateWebServer}}, {{"server", &FreeWebServer}}},
        {"network adapters",
         &RegisterLanAdapter,
         {{"manager", &CreateLanAdapterManager}},
         {{"manager", &FreeLanAdapterManager}}},
        {"main window",
         &RegisterMainWindow,
         {{"log window switches", &SyncLogWindowSwitches},
          {"show", &ShowMainWindow},
          {"close on termination signals", &CloseOnTerminationSignals}},
         {{"closed flag", [] { ApplicationFormClosed.store(true); }}, {"close", &CloseMainWindow}}},
        {"PJLink client", &RegisterPJLinkClient, {}, {{"client", &ClosePJLinkClient}}},
        {"instance-link server", &RegisterInstanceLinkServer, {}, {{"server", &FreeNETServer}}},
        {"TCP/IP windows", &RegisterTCPIPWindows, {}, {{"windows", &CloseTCPIPWindows}}},
        {"transport",
         &RegisterTransport,
         {{"media manager", &CreateMediaManager}},
         {{"before shutdown", &TransportBeforeShutdown}, {"media manager", &FreeMediaManager}}},
        {"control track", &RegisterControlTrack, {}, {}},
        {"interactivity", &RegisterInteractivity, {}, {{"interactivity", &FreeInteractivity}}},
        {"media sources",
         &RegisterMediaSources,
         {{"streaming-media manager", &CreateStreamingMediaManager}},
         {{"streaming-media manager", &FreeMediaSources}}},
        // Takes the system mixer opened beside the start-up and logs what it
        // found.
        {"audio",
         &RegisterAudio,
         {{"system mixer", &TakeSystemMixer}, {"wave-file manager", &CreateWaveDateiManager}},
         {{"system mixer", &TakeSystemMixer}, {"wave-file manager", &FreeWaveDateiManager}}},
        {"multihead", &RegisterMultihead, {}, {}},
        {"renderer", &RegisterRenderer, {{"renderer", &CreateProgramRenderer}}, {{"renderer", &FreeRenderer}}},
        {"visual output",
         &RegisterVisualOutput,
         {{"renderer take-over", &AdoptProgramRenderer}},
         {{"devices made ahead", &DiscardVisualOutputDevicesMadeAhead}}},
        {"video", &RegisterVideo, {}, {}},
        {"scene objects", &RegisterSceneObjects, {}, {}},
        {"export", &RegisterExport, {}, {}},
        {"command editors", &RegisterCommandEditors, {}, {{"editors", &FreeCommandEditors}}},
        {"remote commands",
         nullptr,
         {{"manager", &CreateRemoteCommandsManager}},
         {{"manager", &FreeRemoteCommandsManager}}},
        {"project model",
         nullptr,
         {{"curve manager", &CreateCurveManager}, {"project-file manager", &CreateProjektDateiManager}},
         {{"project-file manager", &FreeProjektDateiManager}, {"curve manager", &FreeCurveManager}}},
        {"splash", nullptr, {}, {{"splash", &FreeSplash}}},
        {"start-up gate",
         nullptr,
         {{"unit start steps", &PreStartInitialization},
          {"settings check", &CheckSettingsFile},
          {"windows", &CreateForms},
          {"unit steps after the windows", &PostCreateInitialization}},
         {{"unit stop steps", &ShutdownUnits}, {"windows", &FreeForms}}},
    };
    return list;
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
    // From here until after the ordered close, an exit() from elsewhere ends
    // the process at once instead of freeing the running program's statics.
    const TExitWhileRunningGuard exitGuard;
    // The media library initialises beside the start-up steps until the
    // streaming-media manager needs it; it has ended before the program ends
    // (this guard goes last, after the ordered close below).
    StartInitialisingMediaLibrary();
    const auto mediaLibraryInitialised = qScopeGuard([] { WaitForMediaLibraryInitialisation(); });
    // Right after the media library's thread: making a thread takes the
    // dynamic loader's lock too, which the driver's loading holds for tens of
    // milliseconds, so no thread is made between the two.
    StartLoadingVulkanDriver();
    // The system mixer's look (the sound server's client library, ALSA's
    // configuration and plugins) takes the dynamic loader's lock again and
    // again: beside the driver's loading it would hold that up. Its thread
    // (made within the first milliseconds, in which the driver's loading
    // lets other threads have that lock) looks once the driver has answered,
    // beside the steps that follow the answer; the start-up takes its result
    // before the windows ("audio: system mixer").
    StartOpeningSystemMixer([] {
        WaitForVulkanDriverAnswer();
        return OpenSystemMixer();
    });

    // The subsystems register in the list's order: each fills its provider
    // structs, adds its main-pass entries and hands what it adds to the main
    // window to the extension registry (whose order is this list's: the
    // Windows menu lists the client, the web server, the adapters and the
    // server in it). Their start and stop steps run in the order of the
    // start, transport-creation and stop tables (App_Subsystems).
    const TSubsystemList& subsystems = ProgramSubsystemList();
    SetProgramSubsystems(&subsystems);
    const auto forgetSubsystems = qScopeGuard([] { SetProgramSubsystems(nullptr); });
    RegisterSubsystems(subsystems);
    // The log file is open from here (the registrations made the data
    // folders).
    if (const QString note = PlatformVulkanDriversLeftOutNote(); !note.isEmpty())
        GlobalApplicationHintText(note, true, QStringLiteral("Global"));
    // Session end, exceptions of event handlers, hints and screen changes;
    // the main window is taken as it is when an event arrives.
    InstallAppEvents(nullptr);
    // The ordered stop: the transport stops before the units, the tabs close
    // before the list of open projects goes. It also runs when the start-up
    // ends with a failure.
    const auto stop = qScopeGuard([&subsystems] { RunSubsystemSteps(subsystems, ProgramStopOrder(), true); });
    try {
        if (const QString wrong = CheckSubsystemTables(subsystems); !wrong.isEmpty())
            throw TFatalFailure(
                QStringLiteral("The program's start and stop tables do not match its subsystems:\n") + wrong,
                QStringLiteral("Program aborted"));
        RunSubsystemSteps(subsystems, ProgramStartOrder());
        PassCommandLine(false, Arguments);
        ReportUnsetServices();
    } catch (const TFatalFailure& failure) {
        return ReportFatalFailure(failure);
    }

    // The main window runs the main pass; without one a pass of its own.
    TMainProcessingPass ownPass;
    TOpenFilesPoll poll(MainWindow() ? MainWindow()->MainPass() : ownPass);
    poll.Start();
    // The code the start-up ran (the shader compilers, the project's loading,
    // the windows' building) stays mapped otherwise: 2 s after the last
    // pipeline compiled, its pages are given back, and again after each later
    // burst of compiles (a show's first video).
    zelgpu::GpuSetPipelineCompiledHook(&PlatformNoteCodeBurst);
    PlatformStartCodePageTrimmer(std::chrono::seconds(2));
    const auto stopTrimmer = qScopeGuard([] {
        zelgpu::GpuSetPipelineCompiledHook(nullptr);
        PlatformStopCodePageTrimmer();
    });
    const int result = TTerminationSignals::Requested() ? 0 : App.exec();
    poll.Stop();
    TOpenFilesPoll::DiscardQueuedCommands();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // Blocks from 256 KiB on are mapped alone and returned when freed, and
    // the heap's free top is given back from 1 MiB on: glibc raises both
    // bounds after the first large block freed, so that the start's large
    // passing buffers (pictures decoded, files read, shader blobs) stayed
    // resident in the heap as free memory (up to 15 MB) for the whole run.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    // Started by the filter scan to create filters apart from the program.
    if (argc == 2 && std::strcmp(argv[1], DShow::cFilterProbeArgument) == 0) return DShow::RunFilterProbeProcess();
    // Before any thread and any Vulkan instance (the filter probe inherits it).
    PlatformLeaveOutVulkanDriversWithoutDevice();
    {
        char self[4096];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) DShow::SetFilterProbeProgram(QString::fromLocal8Bit(self, qsizetype(n)));
    }
    TExitWhileRunningGuard::PrepareWatch();
    // Also on the early ends (a second instance, a data root that cannot be
    // made): the driver's libraries, and the renderer tools mapped beside the
    // splash, must have finished loading before the exit handlers free what
    // they use.
    const auto driverLoaded = qScopeGuard([] {
        WaitForVulkanDriverLoading();
        WaitForRendererToolsPreload();
    });
    TZELApplication app(argc, argv);
    // Loading a library holds the dynamic loader's lock, and the driver's
    // libraries hold it for tens of milliseconds at a time: the libraries the
    // main thread needs first (the platform plugin of the application object,
    // the image-format plugins of the file-type tables) load before the
    // driver's (the first instance starts loading it), so the main thread
    // goes on beside the driver's loading instead of waiting for it.
    LoadImageFormatPlugins();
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
    // The driver's threads still run the work of a hung device: the exit
    // handlers must not wait for them or free what they use.
    // So do the threads of media players and media-library calls held in a
    // media-library call.
    if (zelgpu::TGpuDevice::AnyAbandoned() || TQMX_streamingMEDIA_Player_BaseClass::AnyPlayerLeftRunning() ||
        DShow::AnyMediaCallLeftRunning()) {
        ConsoleFlush(1000);
        std::_Exit(result);
    }
    return result;
}
