// The foundation's process-wide state, put back after every test of a test
// program that links the foundation (see TestIsolation.h): the next test
// finds the globals as a fresh process has them.

#include "support/TestIsolation.h"
#include "support/TestLog.h"

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/LogFile.h"
#include "services/AudioServices.h"
#include "services/ControlTrackServices.h"
#include "services/EditModeServices.h"
#include "services/ExplorerServices.h"
#include "services/FileNotFoundServices.h"
#include "services/InstanceLinkServices.h"
#include "services/KeyDispatcherServices.h"
#include "services/LanAdapterServices.h"
#include "services/MainWindowRemoteServices.h"
#include "services/MainWindowServices.h"
#include "services/MediaSourcesServices.h"
#include "services/MultiheadServices.h"
#include "services/OutputWindowServices.h"
#include "services/PJLinkServices.h"
#include "services/ProjectLifecycleServices.h"
#include "services/RendererServices.h"
#include "services/ToolWindowsServices.h"
#include "services/TransportServices.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"

namespace {

// The settings file and what InitGlobals made (the master clock, the
// registry manager, the thread names): released as at the program's end (the
// file is written into the test's data root, which goes), so the next
// InitGlobals or settings access starts over in the next test's root.
const bool gGlobals = zeltest::RegisterGlobalStateGuard({.AfterTest = [] {
    SaveGlobalSettings(false);
    // The log a test's window or first line opened
    // (in the test's data root).
    InfosLog_Close();
    // Also one a test set without InitGlobals.
    FreeGlobalHighPerformanceTimer();
    FreeGlobalRegistryManager();
    IniSoftwareVersion = 0;
    IniWasMissing = false;
    ForgetThreadNames();
    SetMainThreadID(0);
}});

// The global log entry a test installed, and the lines a log capture kept
// (a test reads them without making a capture of its own).
const bool gLog = [] {
    auto before = std::make_shared<TGlobalLogCallback>();
    return zeltest::RegisterGlobalStateGuard({.BeforeTest = [before] { *before = GetGlobalLogCallback(); },
                                              .AfterTest =
                                                  [before] {
                                                      SetGlobalLogCallback(*before);
                                                      zeltest::LogCapture::Clear();
                                                  }});
}();

// The services a test handed the visual output manager, the renderer and
// their callers (the transport's current lists, live clock and what the
// render thread reads of it, the renderer's frame clock, the output window's
// entries, what the renderer's idle pass asks of the windows, the output and
// the instance link, what the lower layers ask of the control track, the
// audio engine, the media sources, the adapters, the multi-head
// projection and the PJLink clients) are put back as they were before the test.
const bool gServices[] = {
    zeltest::RestoreAfterEachTest(&TransportServices, &SetTransportServices),
    zeltest::RestoreAfterEachTest(&RendererServices, &SetRendererServices),
    zeltest::RestoreAfterEachTest(&MainWindowServices, &SetMainWindowServices),
    zeltest::RestoreAfterEachTest(&EditModeServices, &SetEditModeServices),
    zeltest::RestoreAfterEachTest(&ExplorerServices, &SetExplorerServices),
    zeltest::RestoreAfterEachTest(&FileNotFoundServices, &SetFileNotFoundServices),
    zeltest::RestoreAfterEachTest(&OutputWindowServices, &SetOutputWindowServices),
    zeltest::RestoreAfterEachTest(&KeyDispatcherServices, &SetKeyDispatcherServices),
    zeltest::RestoreAfterEachTest(&MainWindowRemoteServices, &SetMainWindowRemoteServices),
    zeltest::RestoreAfterEachTest(&ToolWindowsServices, &SetToolWindowsServices),
    zeltest::RestoreAfterEachTest(&ProjectLifecycleServices, &SetProjectLifecycleServices),
    zeltest::RestoreAfterEachTest(&WindowLayerServices, &SetWindowLayerServices),
    zeltest::RestoreAfterEachTest(&VisualOutputServices, &SetVisualOutputServices),
    zeltest::RestoreAfterEachTest(&InstanceLinkServices, &SetInstanceLinkServices),
    zeltest::RestoreAfterEachTest(&ControlTrackServices, &SetControlTrackServices),
    zeltest::RestoreAfterEachTest(&AudioServices, &SetAudioServices),
    zeltest::RestoreAfterEachTest(&MediaSourcesServices, &SetMediaSourcesServices),
    zeltest::RestoreAfterEachTest(&LanAdapterServices, &SetLanAdapterServices),
    zeltest::RestoreAfterEachTest(&MultiheadServices, &SetMultiheadServices),
    zeltest::RestoreAfterEachTest(&PJLinkServices, &SetPJLinkServices),
};

// The folders InitGlobals derives from the data root, and the run state.
const bool gFolders[] = {
    zeltest::RestoreAfterEachTest(Path_ProductRoot),
    zeltest::RestoreAfterEachTest(Path_SettingsRoot),
    zeltest::RestoreAfterEachTest(Path_Shaders),
    zeltest::RestoreAfterEachTest(Path_Cache),
    zeltest::RestoreAfterEachTest(Path_Projects),
    zeltest::RestoreAfterEachTest(Path_Macros),
    zeltest::RestoreAfterEachTest(Path_MacrosClipboard),
    zeltest::RestoreAfterEachTest(Path_Screenshots),
    zeltest::RestoreAfterEachTest(Path_Export),
    zeltest::RestoreAfterEachTest(Path_Logs),
    zeltest::RestoreAfterEachTest(Path_Images),
    zeltest::RestoreAfterEachTest(Path_MacrosExtra),
    zeltest::RestoreAfterEachTest(ClipboardFileName),
    zeltest::RestoreAfterEachTest(Path_Themes),
    zeltest::RestoreAfterEachTest(Path_Temp),
    zeltest::RestoreAfterEachTest(Path_Configuration),
    zeltest::RestoreAfterEachTest(Path_SettingsPresets),
    zeltest::RestoreAfterEachTest(Path_RootPresets),
    zeltest::RestoreAfterEachTest(Path_Presets_Warp),
    zeltest::RestoreAfterEachTest(Path_Presets_SoftedgeMask),
    zeltest::RestoreAfterEachTest(Path_Presets_Multihead),
    zeltest::RestoreAfterEachTest(Path_Presets_ReservedResources),
    zeltest::RestoreAfterEachTest(Path_Presets_LANAdapter),
    zeltest::RestoreAfterEachTest(Path_Presets_Input),
    zeltest::RestoreAfterEachTest(Path_Presets_AudioVideoExport),
    zeltest::RestoreAfterEachTest(ExePath),
    zeltest::RestoreAfterEachTest(ExeNameNoExt),
    zeltest::RestoreAfterEachTest(Path_Styles),
    zeltest::RestoreAfterEachTest(Path_ClientProjects),
    zeltest::RestoreAfterEachTest(IniFormatSettings),
    zeltest::RestoreAfterEachTest(FormatSettings),
    zeltest::RestoreAfterEachTest(Lock_ToolsWindows_AtStartup),
    zeltest::RestoreAfterEachTest(Lock_ToolsWindows),
    zeltest::RestoreAfterEachTest(Lock_ToolsWindows_Password),
    zeltest::RestoreAfterEachTest(ApplicationIsShuttingDown),
    zeltest::RestoreAfterEachTest(ApplicationFormClosed),
    zeltest::RestoreAfterEachTest(GlobalFinishedInitialization),
    zeltest::RestoreAfterEachTest(WindowLayoutState),
    zeltest::RestoreAfterEachTest(GlobalCoInitFlags),
};

}  // namespace
