#include "app/App_StartupSteps.h"
#include "app/App_Subsystems.h"

#include "mainwindow/ProjektSettings_DLG.h"

#include "app/App_ControlTrack.h"
#include "app/App_FatalFailure.h"
#include "app/App_Media.h"
#include "app/App_OpenFilesPoll.h"
#include "app/App_Renderer.h"
#include "app/App_SceneObjects.h"
#include "app/App_ScreenSettings.h"
#include "app/App_Shaders.h"
#include "app/App_Video.h"
#include "app/App_Visual.h"
#include "app/App_Wave.h"

#include "audio/WaveMixer.h"
#include "audio/XAudio2_Manager.h"

#include "project/CachedFile_Manager.h"
#include "project/SearchPath_Manager.h"
#include "renderer_foundation/QMX_D3D_Renderer_AdapterCheck.h"
#include "renderer_foundation/QMX_Renderer_GlobalStartup.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "project/CommandClassRegistry.h"
#include "project/OpenProjects.h"
#include "project/ProjectServices.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/Curve_Manager.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QScreen>

#include <atomic>
#include <memory>

namespace {

// The image rows of the file-type table: one decoder entry per format Qt reads.
TImageDecoderList QtImageDecoders() {
    TImageDecoderList list;
    for (const QByteArray& format : QImageReader::supportedImageFormats()) {
        const QString ext = QString::fromLatin1(format).toUpper();
        list.push_back({ext + QStringLiteral(" image"), QStringLiteral("*.") + ext});
    }
    return list;
}

// The program's global objects, created and freed in the start-up order; the
// global pointers the units use observe them.
std::unique_ptr<TSyncThreadAccessManagerNew> g_syncThreadAccessManager;
std::unique_ptr<TGlobalMediaManager> g_mediaManager;
std::unique_ptr<TGlobalMehrspurProjektDateiManager> g_projektDateiManager;
std::unique_ptr<TGlobalCurveManager> g_curveManager;

void CreateSyncThreadAccessManager() {
    if (g_syncThreadAccessManager) return;
    g_syncThreadAccessManager = std::make_unique<TSyncThreadAccessManagerNew>();
    GlobalSyncThreadAccessManager = g_syncThreadAccessManager.get();
}

void FreeSyncThreadAccessManager() {
    GlobalSyncThreadAccessManager = nullptr;
    g_syncThreadAccessManager.reset();
}

}  // namespace

void CreateMediaManager() {
    if (g_mediaManager) return;
    g_mediaManager = std::make_unique<TGlobalMediaManager>(false);
    // The manager's threads (the wave mixer's) already look for it.
    std::atomic_ref<TGlobalMediaManager*>(GlobalMediaManager).store(g_mediaManager.get());
    CreateWaveformCacheWorker();
    CreateVideoThumbnailWorker();
}

namespace {

// The program cannot show anything without the graphics system.
void CheckSystemSettingsOrEnd() {
    QString text;
    if (!TGlobalMediaManager::CheckSystemSettings(&text)) EndProgramWithFailure(text);
}

}  // namespace

void FreeMediaManager() {
    // The waveform worker reads its sources through the media layer that the
    // manager takes down: it stops, and frees its readers, first.
    FreeWaveformCacheWorker();
    FreeVideoThumbnailWorker();
    g_mediaManager.reset();
    std::atomic_ref<TGlobalMediaManager*>(GlobalMediaManager).store(nullptr);
}

void CreateProjektDateiManager() {
    if (g_projektDateiManager) return;
    g_projektDateiManager = std::make_unique<TGlobalMehrspurProjektDateiManager>();
    GlobalMehrspurProjektDateiManager = g_projektDateiManager.get();
}

void CreateCurveManager() {
    if (g_curveManager) return;
    g_curveManager = std::make_unique<TGlobalCurveManager>();
    GlobalCurveManager = g_curveManager.get();
}

void FreeCurveManager() {
    GlobalCurveManager = nullptr;
    g_curveManager.reset();
}

void FreeProjektDateiManager() {
    g_projektDateiManager.reset();
    GlobalMehrspurProjektDateiManager = nullptr;
}

void RegisterStartupSteps() {
    RegisterWindowBaseUnitSteps();

    InstallControlTrack();
    InstallWaveTrack();
    InstallVisualOutput();
    RegisterCommandClasses();

    // The transport creates the audio engine and the wave mixer at start-up
    // (the mixer opens the audio device); the transport owns both.
    TGlobalMediaEngineServices engines = GlobalMediaEngineServices();
    static TXAudio2Manager* s_audioEngine = nullptr;
    engines.AudioEngine = []() -> std::unique_ptr<IAudioEngine> {
        auto engine = std::make_unique<TXAudio2Manager>();
        s_audioEngine = engine.get();
        return engine;
    };
    engines.WaveMixer = [](IAudioEngine* Owner) -> std::unique_ptr<IWaveMixer> {
        return std::make_unique<TWaveMixer>(Owner && Owner == s_audioEngine ? s_audioEngine : nullptr);
    };
    // Every transport settings object keeps the global device's settings.
    engines.CreateGlobalDeviceSettings = []() -> std::unique_ptr<TCustomMirevo_GlobalDeviceSettings> {
        return std::make_unique<TMirevo_GlobalDeviceSettings>();
    };
    SetGlobalMediaEngineServices(engines);

    TStartupServices steps = StartupServices();
    steps.UpdateHighlightColor = &UpdateHighlightColor;
    steps.InitGlobals = &InitGlobals;
    steps.InstallSysColorHook = &InstallSysColorHook;
    steps.CreateGlobalSyncThreadAccessManager = &CreateSyncThreadAccessManager;
    steps.InstallExPopupList = &CreateGlobalPopupList;
    // The system check asks the driver's loading (whether an instance can be
    // made): it waits for the answer with the renderer unit's check.
    steps.CheckSystemSettings = [] { RunWhenVulkanDriverAnswered(&CheckSystemSettingsOrEnd); };
    steps.LoadGlobalSettings = &LoadGlobalSettings;
    // The transport with what is made around it, in the table's order.
    steps.CreateGlobalMediaManager = [] { RunSubsystemSteps(ProgramSubsystems(), TransportCreationOrder()); };
    steps.CreateProjektSettingsDialog = &CreateProjektSettingsDialog;
    steps.FreeProjektSettingsDialog = &FreeProjektSettingsDialog;
    // The renderer's global start-up and shutdown, and its unit's: the unit
    // ends the program when this machine's Vulkan is older than it needs.
    steps.Renderer_GlobalStartup = &Renderer_GlobalStartup;
    steps.Renderer_GlobalShutdown = &Renderer_GlobalShutdown;
    steps.QMX_D3D_Renderer_Initialization = &RendererUnitStartupOrEnd;
    steps.QMX_D3D_Renderer_Finalization = &RendererUnitShutdown;
    // The end of the main window's start-up is the window's own
    // (App_MainWindow).

    steps.CreateGlobalSearchPathManager = &CreateGlobalSearchPathManager;
    steps.CreateGlobalCachedFiles = &CreateGlobalCachedFiles;

    steps.FreeGlobalCachedFiles = &FreeGlobalCachedFiles;
    steps.FreeGlobalSearchPathManager = &FreeGlobalSearchPathManager;
    steps.FreeGlobalSyncThreadAccessManager = &FreeSyncThreadAccessManager;
    steps.RemoveSysColorHook = [] {
        RemoveSysColorHook();
        FreeGlobalPopupList();
    };

    steps.ReadSettingsInteger = [](const QString& Section, const QString& Key, int Default) {
        return GlobalIni_ReadInteger(Section, Key, Default);
    };
    steps.WriteSettingsInteger = [](const QString& Section, const QString& Key, int Value) {
        GlobalIni_WriteInteger(Section, Key, Value);
    };
    steps.SaveGlobalSettings = [](bool Store) { SaveGlobalSettings(Store); };

    // The shader manager unit's default technique settings.
    InstallShaderSteps(steps);
    // The file-information and thumbnail cache.
    InstallFileInformationCache(steps);
    // The visual output manager's devices made ahead, its image documents'
    // list and the output window's binding.
    InstallVisualOutputSteps(steps);
    SetStartupServices(steps);
}

void FillStartupStepsEntries(TWindowLayerServices& S) { S.ImageDecoders = &QtImageDecoders; }

// The plugins stay loaded: the file-type tables' list of them later asks the
// loaded plugins.
void LoadImageFormatPlugins() { QImageReader::supportedImageFormats(); }
