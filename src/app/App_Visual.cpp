#include "app/App_Visual.h"
#include "app/App_MainPassRows.h"
#include "app/App_VisualTrackEditors.h"
#include "visual/forms/Mirevo_Extension.h"

#include "app/App_Renderer.h"
#include "app/App_SceneObjects.h"
#include "app/App_VisualOutputControl.h"
#include "app/App_VisualTrackEntries.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "mainwindow/MainPass_Entries.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "project/CommandList_Manager.h"
#include "project/ProjectServices.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "services/FileNotFoundServices.h"
#include "services/MainWindowServices.h"
#include "services/SearchPathServices.h"
#include "services/TransportServices.h"
#include "services/VisualOutputServices.h"
#include "services/VisualTrackServices.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_Manager.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"
#include "visual/forms/Mirevo_SpurControl.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <future>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace {

// What the device banks take of the heap of the thread that makes them ahead
// (about 8 MiB).
constexpr std::size_t cVisualOutputDevicesHeap = std::size_t(10) << 20;

// The heap of a thread other than the main one grows a page at a time as its
// blocks come, and each step changes the address space's mapping, which waits
// while another thread maps a library or makes fresh pages present (the
// driver's loading beside the device banks' making: thousands of steps, most
// of that thread's time). Blocks just below the size that is mapped alone
// grow it in large steps ahead; freed, they give their pages back and the
// heap keeps its room.
void reserveThreadHeap(std::size_t Bytes) {
    constexpr std::size_t block = std::size_t(240) << 10;
    std::vector<void*> blocks;
    blocks.reserve(Bytes / block + 1);
    for (std::size_t made = 0; made < Bytes; made += block) {
        void* p = std::malloc(block);
        if (!p) break;
        blocks.push_back(p);
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
}

// The manager whose device banks the start-up makes ahead.
std::future<std::unique_ptr<TMirevoManager>>& visualOutputDevicesMadeAhead() {
    static std::future<std::unique_ptr<TMirevoManager>> made;
    return made;
}

// The transport's visual output manager: the one made ahead, completed,
// else a new one.
std::unique_ptr<TMirevoManager> makeVisualOutputManager() {
    auto& ahead = visualOutputDevicesMadeAhead();
    if (ahead.valid()) {
        std::unique_ptr<TMirevoManager> manager = ahead.get();
        if (manager) {
            manager->CompleteCreation();
            return manager;
        }
    }
    return std::make_unique<TMirevoManager>();
}

TMirevoManager* visualManager() { return GlobalMirevoManager.load(); }

TMirevoObjectLoadObjectCommand* asLoadObjectCommand(TCustomCommand* Command) {
    return dynamic_cast<TMirevoObjectLoadObjectCommand*>(Command);
}

// The missing-file question of the image documents: the linked server's
// media search when the caller allows it, then the dialog when searching.
bool locateMissingImageFile(QString& FileName, bool SearchTheFile, bool AllowNETSearch) {
    if (AllowNETSearch) {
        CallIfSet(SearchPathServices().SearchFile, FileName);
        if (QFileInfo::exists(FileName)) return true;
    }
    return SearchTheFile && CallOr(FileNotFoundServices().LocateMissingFile, false, FileName);
}

// A video player's offset: the video-offset commands at its object's address,
// evaluated at its show position under shared command access (any thread).
// While an edit holds the commands, the value last read at that address
// stays, so the picture does not jump for the length of the edit.
bool videoOffsetAt(int Address, int64_t ShowPosition, double& Seconds) {
    // The last value read per address.
    static std::mutex lastMutex;
    static std::unordered_map<int, double> last;
    TCustomCommandListmanager* commands =
        CallOr(TransportServices().CurrentCommandListManager, static_cast<TCustomCommandListmanager*>(nullptr));
    if (!commands) return false;
    const TCommandAccess access(commands, false, 0);
    if (!access.Granted()) {
        std::lock_guard guard(lastMutex);
        const auto it = last.find(Address);
        if (it == last.end()) return false;
        Seconds = it->second;
        return true;
    }
    TCommandList* list = commands->GetCommandList(TMirevostreamingMEDIAVideoOffsetCommand::Class(), Address, false);
    float value = 0.0f;
    const float none = 0.0f;
    const bool found = list && list->CommandCount() > 0;
    if (found)
        CalcFadeValueFor_CustomSubTrackSetValueCommandList(list, ShowPosition, &value, &none, 1, 0, nullptr, nullptr,
                                                           nullptr, -1);
    std::lock_guard guard(lastMutex);
    if (!found) {
        last.erase(Address);
        return false;
    }
    last[Address] = value;
    Seconds = value;
    return true;
}

}  // namespace

void InstallVisualOutput() {
    const int announced = RegisterMirevoCommandClasses();
    GlobalApplicationHintText(QStringLiteral("Visual command classes announced: ") + QString::number(announced), true,
                              QStringLiteral("mirevo track"));
    // The object and global tracks: projects load them by class name, and
    // "Configure tracks" offers them.
    RegisterMirevoTrackExtension();
    TGlobalMediaEngineServices engines = GlobalMediaEngineServices();
    engines.MirevoManager = []() -> std::unique_ptr<IMirevoManager> { return makeVisualOutputManager(); };
    SetGlobalMediaEngineServices(engines);
    // The object tracks' header frames in the main pass, after the meters.
    AddMainPassStep(cMainPassObjectTrackHeaders, [](const TMainPassArgs& Pass) {
        if (!GlobalMediaManager) return;
        UpdateMirevoTrackHeaderFrames(dynamic_cast<TMehrSpurControl*>(GlobalMediaManager->MehrSpurControl()),
                                      Pass.PlayPosition);
    });
}

void StartMakingVisualOutputDevices() {
    auto& ahead = visualOutputDevicesMadeAhead();
    if (ahead.valid()) return;
    try {
        ahead = std::async(std::launch::async, []() -> std::unique_ptr<TMirevoManager> {
            try {
                reserveThreadHeap(cVisualOutputDevicesHeap);
                return std::make_unique<TMirevoManager>(TMirevoManager::TDevicesFirst{});
            } catch (const std::bad_alloc&) {
                // The transport makes its manager itself, and meets the
                // shortage there as before.
                return nullptr;
            }
        });
    } catch (const std::system_error&) {
        // No thread to spare: the transport makes the whole manager.
    }
}

void DiscardVisualOutputDevicesMadeAhead() {
    auto& ahead = visualOutputDevicesMadeAhead();
    if (ahead.valid()) ahead.get().reset();
}

void AdoptProgramRenderer() {
    TMirevoManager* manager = visualManager();
    if (!manager) return;
    manager->AdoptRenderer(TakeProgramRenderer());
    // The output draws the heads of the current preset (the one the
    // multi-head page saved) from the start; without its file the rendered
    // preset keeps what its own file holds.
    TQMX_D3D_Renderer* renderer = manager->D3DRenderer();
    TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* presets =
        renderer ? renderer->AdapterConfigurator() : nullptr;
    if (presets && QFileInfo::exists(presets->CurrentFileName())) renderer->UpdateCurrentMultiheadPreset();
}

void InstallVisualOutputSteps(TStartupServices& Steps) {
    // The manager's devices are made beside the steps from the renderer's
    // start-up to the transport's creation, while the main thread also waits
    // for the graphics driver's answer (by then the driver's libraries are
    // loaded: making the thread does not wait for them).
    const TStartupStep rendererStartup = Steps.Renderer_GlobalStartup;
    Steps.Renderer_GlobalStartup = [rendererStartup] {
        StartMakingVisualOutputDevices();
        CallIfSet(rendererStartup);
    };
    // The image documents' list lives from its start-up step to its end step.
    Steps.CreateGlobalImageFileManager = [] {
        CreateGlobalImageFileManager();
        if (TGlobalImageDateiManager* list = GlobalImageDateiManager.load())
            list->OnFileNotFound = locateMissingImageFile;
    };
    Steps.FreeGlobalImageFileManager = [] { FreeGlobalImageFileManager(); };
    const TStartupStep bindOutputForm = Steps.SetOutputForm;
    Steps.SetOutputForm = [bindOutputForm] {
        CallIfSet(bindOutputForm);
        if (TMirevoManager* manager = visualManager()) manager->SetOutputForm(TFormMirevoOutput::Instance());
    };
}

void InstallVisualOutputServices() {
    TVisualOutputServices s = VisualOutputServices();
    // The screen menu's renderer switches.
    FillRendererEntries(s);
    // The output window records its bounds in the global device's settings
    // (saved with the project) while the devices are being updated.
    s.GlobalDeviceSettings = []() -> TMirevo_GlobalDeviceSettings* {
        TMirevoManager* m = visualManager();
        if (!m || !GlobalMediaManager || !GlobalMediaManager->UpdateDevices()) return nullptr;
        return m->GlobalDeviceSettings();
    };
    s.VisualOutputInitialized = [] {
        TMirevoManager* m = visualManager();
        return !m || m->FinishedInitialization();
    };
    // The manager's stored settings the screen menu shows and edits; the
    // global freeze and the soft-edge correction read them when they run.
    s.FreezeScreenTimeOutMS = [] {
        TMirevoManager* m = visualManager();
        return m ? int(m->IniSettings().GlobalFreezeScreenTimeOutMS) : 0;
    };
    s.FreezeScreenFadeDurationMS = [] {
        TMirevoManager* m = visualManager();
        return m ? int(m->IniSettings().GlobalFreezeScreenFadeDurationMS) : 0;
    };
    s.SetFreezeScreenFadeDurationMS = [](int MS) {
        if (TMirevoManager* m = visualManager())
            m->SetIniValue(QStringLiteral("GlobalFreezeScreenFadeDurationMS"), std::max(MS, 0));
    };
    s.SoftedgeCorrectionOffsetEdges = [] {
        TMirevoManager* m = visualManager();
        return m ? m->IniSettings().SoftedgeCorrectionOffsetEdges : 0.0;
    };
    s.SetSoftedgeCorrectionOffsetEdges = [](double Value) {
        if (TMirevoManager* m = visualManager()) m->SetIniValue(QStringLiteral("SoftedgeCorrectionOffsetEdges"), Value);
    };
    s.SoftedgeCorrectionOffsetCenterBrightness = [] {
        TMirevoManager* m = visualManager();
        return m ? double(m->IniSettings().SoftedgeCorrectionOffsetCenterBrightness) : 0.0;
    };
    s.SetSoftedgeCorrectionOffsetCenterBrightness = [](double Value) {
        if (TMirevoManager* m = visualManager())
            m->SetIniValue(QStringLiteral("SoftedgeCorrectionOffsetCenterBrightness"), int(std::lround(Value)));
    };
    // The black screen's default fade: the renderer's own once it runs.
    s.BlendOutDurationDefault = [] {
        if (TQMX_D3D_Renderer* r = GlobalRenderer.load()) return int(r->BlendOutDurationDefault());
        TMirevoManager* m = visualManager();
        return m ? int(m->IniSettings().BlendOutDurationDefault) : 1000;
    };
    s.BlendOutDurationActual = [] {
        TQMX_D3D_Renderer* r = GlobalRenderer.load();
        if (!r) return 1000;
        const int actual = r->BlendOutDurationActual();
        return actual >= 1 ? actual : int(r->BlendOutDurationDefault());
    };
    s.BlackScreenIsOn = [] {
        TQMX_D3D_Renderer* r = GlobalRenderer.load();
        return r && r->BlendOutScreen();
    };
    s.VisualOutputEnabled = [] {
        TMirevoManager* m = visualManager();
        return m && m->Enabled();
    };
    s.RendererOutputEnabled = [] {
        TMirevoManager* m = visualManager();
        return !m || m->Enabled();
    };
    s.SetVisualOutputEnabled = [](bool Value) {
        if (TMirevoManager* m = visualManager()) m->SetEnabled(Value);
    };
    // The devices' switches (the instance link's status strings, the wave
    // mixer's object audio).
    s.GlobalDeviceEnabled = [] {
        TMirevoManager* m = visualManager();
        return m && m->GetMirevo_GlobalDevice(0)->Enabled();
    };
    s.SetGlobalDeviceEnabled = [](bool On) {
        if (TMirevoManager* m = visualManager()) m->GetMirevo_GlobalDevice(0)->SetEnabled(On);
    };
    s.ObjectDeviceEnabled = [](int Address) {
        TMirevoManager* m = visualManager();
        TMirevo_ObjectDevice* d = m ? m->ObjectDevice(Address) : nullptr;
        return d && d->Enabled();
    };
    s.SetObjectDeviceEnabled = [](int Address, bool On) {
        TMirevoManager* m = visualManager();
        if (TMirevo_ObjectDevice* d = m ? m->ObjectDevice(Address) : nullptr) d->SetEnabled(On);
    };
    // A scene object asks its object device to re-evaluate in its next update.
    s.SetObjectDeviceNeedsUpdate = [](int Address, bool CompleteStatus, bool Device, bool Object) {
        TMirevoManager* m = visualManager();
        TMirevo_ObjectDevice* d = m ? m->ObjectDevice(Address) : nullptr;
        if (!d) return;
        if (CompleteStatus) d->SetNeedsUpdate_CompleteStatus(true);
        if (Device) d->SetNeedsUpdate_Device(true);
        if (Object) d->SetNeedsUpdate_Object(true);
    };
    // Loop players start on the base time of an object that shows the same
    // live stream, and their triggers make the object take a new one.
    s.FindLiveStreamBaseTime = [](int64_t StartZeit, int64_t Position, int64_t& BaseTime) {
        TMirevoManager* m = visualManager();
        return m && m->FindLiveStreamBaseTimeInUseAndSyncToIt(-1, StartZeit, Position, BaseTime);
    };
    s.ResetLiveStreamBaseTime = [](int Address) {
        TMirevoManager* m = visualManager();
        if (TMirevo_ObjectDevice* d = m ? m->ObjectDevice(Address) : nullptr) d->LiveStreamBaseTime_Reset();
    };
    // The cameras (screen actions).
    s.ActiveSceneDevice = [] {
        TMirevoManager* m = visualManager();
        TMirevo_SceneDevice* d = m ? m->Mirevo_ActiveSceneDevice() : nullptr;
        return d ? d->Address() : -1;
    };
    s.SetActiveSceneDevice = [](int Address) {
        if (TMirevoManager* m = visualManager()) m->SetMirevo_ActiveSceneDevice(m->SceneDevice(Address));
    };
    s.SceneDeviceFreeCameraMode = [](int Address) {
        TMirevoManager* m = visualManager();
        TMirevo_SceneDevice* d = m ? m->SceneDevice(Address) : nullptr;
        return d && d->FreeCameraMode();
    };
    s.CameraModeChangedTag = [] {
        TMirevoManager* m = visualManager();
        return m ? m->CameraModeChangedTag() : 0;
    };
    s.UsedObjectDevices = [] {
        std::vector<TUsedObjectDevice> used;
        TMirevoManager* m = visualManager();
        if (!m) return used;
        for (int address : m->UsedAddresses())
            used.push_back({address, m->ObjectDevice(address)->Actual_DrawingIndex() >= 0});
        return used;
    };
    s.ActualLoadObjectCommandOfDevice = [](int Index) -> TCustomCommand* {
        TMirevoManager* m = visualManager();
        TMirevo_ObjectDevice* d = m ? m->ObjectDevice(Index) : nullptr;
        return d ? d->Actual_LoadObjectCommand() : nullptr;
    };
    s.ActualModifierLoadImageCommandOfDevice = [](int Index) -> TCustomCommand* {
        TMirevoManager* m = visualManager();
        TMirevo_ModifierDevice* d = m ? m->ModifierDevice(Index) : nullptr;
        return d ? d->ActualLoadCommand() : nullptr;
    };
    // Scene objects unloaded and allowed again, counted by the renderer.
    s.UnloadSceneObjects = [] {
        TMirevoManager* m = visualManager();
        if (TQMX_D3D_Renderer* r = m ? m->D3DRenderer() : nullptr) r->SetUnloadAll(true);
    };
    s.AllowSceneObjectLoading = [] {
        TMirevoManager* m = visualManager();
        if (TQMX_D3D_Renderer* r = m ? m->D3DRenderer() : nullptr) r->SetUnloadAll(false);
    };
    s.LayoutChangeMayBeRecorded = [](const TFormZELBaseClass* Form) {
        TMirevoManager* m = visualManager();
        if (!GlobalMediaManager || !m) return false;
        TQMX_D3D_Renderer* r = m->D3DRenderer();
        const bool rendererReady = !m->Enabled() || (r && r->RendererInitialized() && !r->NeedsToInitialize());
        const bool fullscreenOutput =
            m->GetFullScreen() && Form && Form == static_cast<const TFormZELBaseClass*>(TFormMirevoOutput::Instance());
        return rendererReady && !fullscreenOutput;
    };
    // What objects show: image documents, reloads, web data, text data.
    s.FreeUnusedImages = [] {
        if (TMirevoManager* m = visualManager()) m->ForceFreeUnusedImages();
    };
    s.ReloadObjects = [] {
        if (TMirevoManager* m = visualManager()) m->ForceReloadObjects(false);
    };
    // The level of an object's audio per waveplayer.
    s.ObjectPeakDataSet = [](int Address, int WavePlayerNr) -> TWavePeakDataSet* {
        TMirevoManager* m = visualManager();
        TMirevo_ObjectDevice* d = m ? m->ObjectDevice(Address) : nullptr;
        return d ? d->GetPeakDataSet(WavePlayerNr) : nullptr;
    };
    // An inserted macro's objects draw above the project's.
    s.AutoAdjustDrawOrderOfSelectedCommands = [] {
        if (TMirevoManager* m = visualManager()) m->AutoAdjustDrawOrderOfSelectedCommands();
    };
    s.GlobalDeviceCurvilinearProjection = [] {
        TMirevoManager* m = visualManager();
        const TMirevo_GlobalDeviceSettings* g = m ? m->GlobalDeviceSettings() : nullptr;
        return g && g->FCurvilinearProjection;
    };
    s.DEF_ImageTextureSize_Index = [] {
        TMirevoManager* m = visualManager();
        const TMirevo_GlobalDeviceSettings* g = m ? m->GlobalDeviceSettings() : nullptr;
        return g ? g->FDEF_ImageTextureSize_Index : 0;
    };
    s.SetSurfaceFontTextData = [](int Address, const QString& Text) {
        TMirevoManager* m = visualManager();
        if (TMirevo_ObjectDevice* d = m ? m->ObjectDevice(Address) : nullptr) d->SetSurfaceFontTextData(Text);
    };
    s.SurfaceFontTextData = [](int Address) -> QString {
        TMirevoManager* m = visualManager();
        TMirevo_ObjectDevice* d = m ? m->ObjectDevice(Address) : nullptr;
        return d ? d->SurfaceFontTextData() : QString();
    };
    s.ObjectDevicesWebData = [] {
        std::vector<TZELWebObjectData> list;
        TMirevoManager* m = visualManager();
        if (!m) return list;
        for (int address : m->UsedAddresses()) {
            const TMirevo_ObjectDevice::TWebData d = m->ObjectDevice(address)->ZEL_WEB_Server_GetData();
            list.push_back({d.CommandInList, d.Command_ID, d.Command_MediaType, d.Command_Commands, d.Command_Comment});
        }
        return list;
    };
    // Full screen, the output window's options, freeze, screenshots,
    // submenus and cameras.
    InstallVisualOutputControlServices(s);
    // The scene objects' image reload.
    FillSceneObjectsEntries(s);
    SetVisualOutputServices(s);
}

void InstallVisualTrackServices() {
    TVisualTrackServices s = VisualTrackServices();
    s.LoadOnHeads = [](TCustomCommand* Command, std::vector<int>& Heads) {
        TMirevoObjectLoadObjectCommand* c = asLoadObjectCommand(Command);
        if (!c) return false;
        Heads = c->LoadOnHeadsList();
        return true;
    };
    s.SetLoadOnHead = [](TCustomCommand* Command, int Head, bool Add) {
        if (TMirevoObjectLoadObjectCommand* c = asLoadObjectCommand(Command)) {
            c->SetLoadOnHead(Head, Add);
            c->Refresh();
        }
    };
    s.GetImageFile = [](const TCustomCommand& Command) {
        const auto* c = dynamic_cast<const TMirevoObjectLoadObjectCommand*>(&Command);
        return c ? c->GetImageFile(0) : QString();
    };
    s.SetPreloadTime = [](TCustomCommand& Command, int64_t PreloadTime) {
        if (auto* c = dynamic_cast<TMirevoObjectLoadObjectCommand*>(&Command)) c->SetPreloadTime(PreloadTime);
    };
    s.ReloadCommand = [](TCustomCommand* Command, bool Rebuild) {
        if (TMirevoObjectLoadObjectCommand* c = asLoadObjectCommand(Command)) c->Reload(Rebuild, true, true);
        if (auto* m = dynamic_cast<TMirevoModifierLoadObjectCommand*>(Command)) m->Reload(Rebuild);
    };
    // The pass after command updates are switched on again reloads what a
    // load command missed while they were off.
    s.CustomLoadObjectCommandClass = &TMirevoCustomLoadObjectCommand::Class();
    s.CheckForReload_MissedInUpdateCommands_Mode_OFF = [](TCustomCommand* Command) {
        if (auto* m = dynamic_cast<TMirevoModifierLoadObjectCommand*>(Command))
            return m->CheckForReload_MissedInUpdateCommands_Mode_OFF();
        if (TMirevoObjectLoadObjectCommand* o = asLoadObjectCommand(Command))
            return o->CheckForReload_MissedInUpdateCommands_Mode_OFF();
        auto* c = dynamic_cast<TMirevoCustomLoadObjectCommand*>(Command);
        return c && c->CheckForReload_MissedInUpdateCommands_Mode_OFF();
    };
    s.VideoOffsetAt = &videoOffsetAt;
    // A load-object command rebuilds the commands that move with it.
    s.LoadObjectUpdateCommandsInProgressList = [](TCustomCommand* Base) {
        TMirevoObjectLoadObjectCommand* c = asLoadObjectCommand(Base);
        return c && c->UpdateCommandsInProgressList(c, msmIdle, true, false);
    };
    FillVisualTrackCommandEntries(s);
    SetVisualTrackServices(s);
}

void RegisterVisualOutput() {
    InstallVisualOutputServices();
    InstallVisualTrackServices();
    RegisterVisualTrackCommandEditors();
}
