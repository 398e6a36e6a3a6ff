/*
 * Owns the banks of devices, one set per address, and turns a playback position into a drawn
 * picture. The renderer calls in through the handlers that BindRenderer installs: DoPrepareScene
 * takes the command access and the devices' actual values, evaluates the devices and sorts the
 * draw list, DoRenderScene draws that list into the current head, and DoFinishedRendering resets
 * the devices and gives both accesses back. FFramePrepared tells the later stages whether there is
 * something to draw. While a show plays, an evaluation can be kept for several frames;
 * InvalidateEvaluationHold and the keys built here end it. Settings go from FIniSettings to the
 * renderer and are collected back before they are read, compared or saved.
 */
#include "visual/Mirevo_Manager.h"

#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Prefetch.h"
#include "foundation/QMX_ValueFormatting.h"
#include "platform/PlatformScreenSaver.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "renderer_core/QMX_D3D_Renderer_Unit.h"
#include "scene/QMX_D3D_ImageServer_ModifierImage.h"
#include "scene/QMX_D3D_Image_DXR.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"
#include "services/TransportServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_DrawSort.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_ParameterCommands.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QVariant>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <optional>

// Null until CompleteCreation has run to its end, so whoever finds a manager here finds one with
// settings and handlers in place. It owns nothing: the destructor takes the pointer out again, and
// only if it still names the manager that is going.
std::atomic<TMirevoManager*> GlobalMirevoManager{nullptr};

void ManagerLog(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("ZEL mirevo manager")); }

namespace {
// Keys that begin with this prefix address one field of the colour-management record. What follows
// the prefix is compared with CalculationMode and the names of the float values, so these keys
// need no entries of their own in the key list of ScreenSettingTakesEffect.
const QString cScreenSettingColorPrefix = QStringLiteral("ColormanagementShaderStatus_");

// The two conversions below walk the record's floats as one array, which works only while the
// record is the mode followed by exactly MirevoColormanagementFloatCount floats without padding. A
// field added on one side stops the build here. The check covers the size only: two fields that
// change places would pass it.
static_assert(sizeof(TQMX_ColormanagementShaderStatus) ==
                  sizeof(int32_t) + MirevoColormanagementFloatCount * sizeof(float),
              "the colour-management record is its mode and its values, in the settings' order");

// The settings' colour management as the renderer's record and back.
TQMX_ColormanagementShaderStatus mirevoColormanagementRecord(const TMirevoManagerIniValues& V) {
    TQMX_ColormanagementShaderStatus record{};
    // The mode comes from a settings file and may hold any number, so it is limited before it
    // becomes an enumeration value: 7 turns into 3 and -1 into 0.
    record.CalculationMode =
        TQMX_ColormanagementCalculationMode(std::clamp(V.ColormanagementShaderStatus_CalculationMode, 0, 3));
    // Brightness_Master is the first float of the record, and values[i] reaches the ones behind
    // it. Entry i of the settings array therefore lands in the i-th float, and the order of both
    // sides has to stay the same.
    float* values = &record.Brightness_Master;
    for (int i = 0; i < MirevoColormanagementFloatCount; ++i) values[i] = float(V.Colormanagement[size_t(i)]);
    return record;
}

// The way back, used by CollectIniSettings. The mode is taken as the renderer holds it, without a
// limit; the limit is applied on the way out, in mirevoColormanagementRecord.
void mirevoColormanagementToSettings(const TQMX_ColormanagementShaderStatus& Record, TMirevoManagerIniValues& V) {
    V.ColormanagementShaderStatus_CalculationMode = int32_t(Record.CalculationMode);
    const float* values = &Record.Brightness_Master;
    for (int i = 0; i < MirevoColormanagementFloatCount; ++i) {
        // The settings keep the value they hold when the record's single
        // is that value (a stored 1.1 stays 1.1, not 1.10000002).
        if (float(V.Colormanagement[size_t(i)]) != values[i]) V.Colormanagement[size_t(i)] = values[i];
    }
}
}  // namespace

namespace {

// Section of the project file, not of the settings file. SaveValues writes it and LoadValues reads
// it, so a changed text would no longer find the camera stored in existing projects.
const QString cMirevoManagerSection = QStringLiteral("Mirevo_Manager");

// The one place where an address is checked against the bank. An address below 0 or from
// MirevoDeviceAddressCount on gives null, so the public accessors can be called with computed or
// received addresses as long as the caller tests the result.
template <class T>
T* bankDevice(const std::array<std::unique_ptr<T>, MirevoDeviceAddressCount>& Bank, int Address) {
    return Address >= 0 && Address < MirevoDeviceAddressCount ? Bank[size_t(Address)].get() : nullptr;
}

// What the draw order reads of an object: its set-parameters record, its
// technique and this frame's status.
TMirevoDrawSortKey drawSortKey(const TMirevo_ObjectDevice* D) {
    // An object without a set-parameters command is sorted with the default record, so it still
    // gets a complete key and a place in the order.
    const auto* c = dynamic_cast<const TMirevoObjectSetParametersCommand*>(D->Actual_SetParametersCommand());
    const TQMX_SetParametersStatus& P = c ? c->SetParametersStatus : MirevoDefaultSetParametersStatus();
    TMirevoDrawSortKey K;
    K.Address = D->Address();
    K.DrawsIntoTarget = P.Rendertarget_RelativeDevice != 0;
    // The target is stored relative to the object: an object at address 12 with a relative value
    // of -2 draws into address 10. The sum is formed in 64 bits, so that a large stored offset
    // does not overflow before it is narrowed. Objects that draw to the screen carry -1.
    K.RenderTargetAddress = K.DrawsIntoTarget ? int(int64_t(D->Address()) + P.Rendertarget_RelativeDevice) : -1;
    K.ConnectedToScene = P.ConnectedToScene != 0;
    K.DrawOrder = P.DrawOrder;
    if (TQMX_Object_Drawer* drawer = D->ObjectDrawer())
        if (TQMX_D3D_Image* image = drawer->ScreenImage()) K.RayTracedExclusive = image->ShaderIsRayTracedExclusive();
    // The status of this frame supplies depth and both alphas. Without one the device's draw
    // colour stands in for the two alphas, and CenterZ keeps the value the key was created with.
    if (const TMirevo_CompleteObjectDeviceStatus* status = D->DrawStatus()) {
        K.CenterZ = status->S.Center.z;
        K.Alpha = float(status->S.Alpha);
        K.ColorAlpha = status->S.ObjectColor.a;
    } else {
        K.Alpha = K.ColorAlpha = D->DrawColor().a;
    }
    return K;
}

// An object loaded on listed heads only is drawn on those; the lists name
// heads by their ID (a link client's only head keeps its number on the
// server).
bool loadedOnOtherHeadsOnly(TMirevo_ObjectDevice* Device, int HeadID) {
    // An empty head list means that the object is loaded on every head. With the list {2, 3} the
    // answer is true for head 1 and false for head 3. An object without a load-object command is
    // not held back here either; the callers look at its drawer for that.
    auto* command = dynamic_cast<TMirevoObjectLoadObjectCommand*>(Device->Actual_LoadObjectCommand());
    if (!command) return false;
    const std::vector<int>& heads = command->LoadOnHeadsList();
    return !heads.empty() && std::find(heads.begin(), heads.end(), HeadID) == heads.end();
}

}  // namespace

// Creation in one go: the devices first, then the binding to the settings and the renderer. Once
// the delegated constructor has returned, the object counts as constructed, so an exception from
// CompleteCreation still runs the destructor.
TMirevoManager::TMirevoManager(int HelperThreads) : TMirevoManager(TDevicesFirst{}, HelperThreads) {
    CompleteCreation();
}

// First half of the creation: the devices and the helper threads, with no settings read, no
// handlers bound and nothing published. CompleteCreation has to follow before the manager is used;
// a manager destroyed in between is taken down by the short branch of the destructor.
TMirevoManager::TMirevoManager(TDevicesFirst, int HelperThreads) : FHelperThreadsAsked(HelperThreads) {
    FGlobalDeviceSettings = std::make_unique<TMirevo_GlobalDeviceSettings>();
    FSettings.GlobalDeviceSettings = FGlobalDeviceSettings.get();
    FGlobalDevice = std::make_unique<TMirevo_GlobalDevice>(this, 0, &FSettings.GlobalDeviceCustomSettings);
    const TDeviceValueSlotTemplates slotTemplates;
    for (int i = 0; i < MirevoDeviceAddressCount; ++i) {
        const size_t a = size_t(i);
        // The five devices of one address are given the same settings record, and each gets a
        // pointer to its own entry in the marker arrays. The records and arrays are members of the
        // manager, so the addresses handed out here must not move while the devices exist.
        TDevice_CustomSettings* record = &FSettings.ObjectDeviceCustomSettings[a];
        FSceneDevices[a] = std::make_unique<TMirevo_SceneDevice>(this, i, record, &Scene_ParamsPrepared[a]);
        FObjectDevices[a] = std::make_unique<TMirevo_ObjectDevice>(
            this, i, record, &Object_Update_Image_Prepared[a], &Object_Update_Device_Prepared[a],
            [this](TCustom_Device* Device) { ObjectDeviceSelectionChanged(Device); });
        FMaskCoordsDevices[a] = std::make_unique<TMirevo_MaskCoordsDevice>(
            this, i, record, &MaskCoords_ParamsPrepared[a], &MaskCoords_StatusChanged[a]);
        FModifierDevices[a] = std::make_unique<TMirevo_ModifierDevice>(this, i, record, &Modifier_ParamsPrepared[a],
                                                                       &Modifier_StatusChanged[a]);
        FLightDevices[a] = std::make_unique<TMirevo_LightDevice>(this, i, record, &Light_ParamsPrepared[a]);
        // Linked only after all five devices of the address exist. PrepareFrame later reaches the
        // scene, mask, modifier and light device through the object device.
        FObjectDevices[a]->SetRelatedDevices(FSceneDevices[a].get(), FMaskCoordsDevices[a].get(),
                                             FModifierDevices[a].get(), FLightDevices[a].get());
    }
    // The active scene device is set from here on. SetMirevo_ActiveSceneDevice refuses null, and
    // LoadValues relies on that when it reads the address of the current camera without a test.
    FActiveSceneDevice.store(FSceneDevices[0].get());
    // A negative number asked for means the default count of the machine. Zero is a valid request
    // and gives a manager that was asked for no helpers.
    const int helpers = FHelperThreadsAsked >= 0 ? FHelperThreadsAsked
                                                 : TQMX_RenderPrepareHelperThreadManager::DefaultHelperThreadCount();
    FRenderHelperThreadManager = std::make_unique<TQMX_RenderPrepareHelperThreadManager>(helpers);
}

void TMirevoManager::CompleteCreation() {
    // A second call does nothing, so the settings are not read again and the renderer is not bound
    // twice.
    if (FCreationCompleted) return;
    FCreationCompleted = true;
    // The objects connected to a ray-tracing object's scene are found by
    // their address.
    QMX_DXR_SetDrawerAt(
        [this](int32_t Address) -> TQMX_Object_Drawer* {
            if (Address < 0 || Address >= MirevoDeviceAddressCount) return nullptr;
            const auto& device = FObjectDevices[size_t(Address)];
            return device ? device->ObjectDrawer() : nullptr;
        },
        this);
    // An address stands at most once in each of these lists, so the size of the bank is the
    // largest length they can reach.
    UsedDevicesList.reserve(MirevoDeviceAddressCount);
    OldUsedDevicesList.reserve(MirevoDeviceAddressCount);
    DrawList_ObjectDevices.reserve(MirevoDeviceAddressCount);
    PrepareList_ObjectDevices.reserve(MirevoDeviceAddressCount);
    // The order matters: BindRenderer ends by handing FIniSettings to the renderer, so the
    // settings have to be read first. The global pointer comes last, when the manager can answer
    // whoever finds it.
    ReadIniSettingsAtCreation();
    BindRenderer();
    GlobalMirevoManager.store(this);
}

// --- settings file ------------------------------------------------------------------------

void TMirevoManager::ReadIniSettingsAtCreation() {
    // The default helper count plus one for the thread that works beside the helpers: 7 helpers
    // stand for 8 cores. The same sum is formed in SetUseMultithreading_nCoresNOTtoUse and
    // SetScreenSetting, and the three have to agree.
    const int cores = TQMX_RenderPrepareHelperThreadManager::DefaultHelperThreadCount() + 1;
    SetZuzezuvoSettings(FIniSettings, cores);
    ReadMirevoManagerCreateGroups(FIniSettings, IniSoftwareVersion, cores);
    PublishRenderThreadSettings();
    const TMirevoManagerIniValues& v = FIniSettings;
    // A pool of a size given at creation (tests, benchmark) keeps it.
    if (FHelperThreadsAsked < 0)
        SetUseMultithreading_nCoresNOTtoUse(v.UseMultithreading ? v.UseMultithreading_nCoresNOTtoUse : cores);
    // The settings file supplies the defaults for new images and render targets.
    // CollectIniSettings copies the same fields back, so a field added here needs its counterpart
    // there or a change made in the program is lost at the next save.
    TMirevo_GlobalDeviceSettings& g = *FGlobalDeviceSettings;
    g.FNewImageMAX_Width = v.MaxImageWidth;
    g.FNewImageMAX_Height = v.MaxImageHeight;
    g.FNewImageCOMPRESSED = v.NewImageCOMPRESSED;
    g.FDEF_ImageTextureSize_Index = std::clamp(v.DEF_ImageTextureSize, 0, 14);
    g.FDEF_RendertargetSize_OfBackbuffer = v.DEF_RendertargetSize_OfBackbuffer;
    g.FDEF_RendertargetSize_Width = v.DEF_RendertargetSize_Width;
    g.FDEF_RendertargetSize_Height = v.DEF_RendertargetSize_Height;
}

void TMirevoManager::ApplyIniSettingsToRenderer() {
    if (!FRenderer) return;
    TQMX_D3D_Renderer& r = *FRenderer;
    TMirevoManagerIniValues& v = FIniSettings;
    // The device, formats and presentation the settings file holds go to the
    // renderer before it starts (a value it cannot use is its own to handle);
    // keys the file lacks keep the renderer's values. The keys then hold what
    // the renderer took.
    const auto fromFile = [&v](const char* Key) { return v.KeysFromFile.contains(QLatin1String(Key)); };
    if (fromFile("DXGI_AdapterIndex_Device")) r.SetDXGI_AdapterIndex_Device(v.DXGI_AdapterIndex_Device);
    if (fromFile("D3D12_TextureFormat_DepthBuffer"))
        r.SetD3D12_TextureFormat_DepthBuffer(DXGI_FORMAT(v.D3D12_TextureFormat_DepthBuffer));
    if (fromFile("D3D12_TextureFormat_BackbufferTexture"))
        r.SetD3D12_TextureFormat_BackbufferTexture(DXGI_FORMAT(v.D3D12_TextureFormat_BackbufferTexture));
    if (fromFile("TEXFMT_RGB")) r.SetTextureFormat_Wanted_RGB(DXGI_FORMAT(v.TEXFMT_RGB));
    if (fromFile("TEXFMT_ARGB")) r.SetTextureFormat_Wanted_ARGB(DXGI_FORMAT(v.TEXFMT_ARGB));
    if (fromFile("TEXFMT_RGB_Compressed"))
        r.SetTextureFormat_Wanted_RGB_Compressed(DXGI_FORMAT(v.TEXFMT_RGB_Compressed));
    if (fromFile("TEXFMT_ARGB_Compressed"))
        r.SetTextureFormat_Wanted_ARGB_Compressed(DXGI_FORMAT(v.TEXFMT_ARGB_Compressed));
    if (fromFile("TEXFMT_RenderTargets")) r.SetTextureFormat_Wanted_RenderTargets(DXGI_FORMAT(v.TEXFMT_RenderTargets));
    // From here on the values are handed over whether or not the file had the key; only the device
    // and format keys above depend on KeysFromFile.
    r.SetVSync(v.VSync);
    r.SetTriplebuffering(v.TripleBuffering);
    r.SetStretchOutput(v.StretchOutputToScreen);
    r.SetWindowedMultihead(v.WindowedMultihead);
    r.SetUseMultiheadMode(v.UseMultihead);
    if (TQMX_D3D_Renderer_Enumeration* e = r.Enumeration()) v.DXGI_AdapterIndex_Device = e->FDXGI_AdapterIndex_Device;
    // Read after the setters above, so the snapshot shows what the renderer accepted. The settings
    // record is then overwritten with it, and a format the renderer did not take does not stay in
    // the record as if it were in use.
    const TQMX_RendererSettings wanted = r.Settings();
    v.D3D12_TextureFormat_DepthBuffer = int32_t(wanted.DepthBufferFormat);
    v.D3D12_TextureFormat_BackbufferTexture = int32_t(wanted.BackbufferTextureFormat);
    v.TEXFMT_RGB = int32_t(wanted.RGBFormat);
    v.TEXFMT_ARGB = int32_t(wanted.ARGBFormat);
    v.TEXFMT_RGB_Compressed = int32_t(wanted.RGBCompressedFormat);
    v.TEXFMT_ARGB_Compressed = int32_t(wanted.ARGBCompressedFormat);
    v.TEXFMT_RenderTargets = int32_t(wanted.RenderTargetsFormat);
    v.ZBuffer_Format = int32_t(wanted.ZBufferFormat);
    r.SetBrightness_FullScreen(v.FullscreenBrightness);
    r.SetStoppedModeFPS(v.StoppedModeFPS);
    r.SetBlendOutDurationDefault(v.BlendOutDurationDefault);
    r.SetRenderFPS_Limit(v.RenderFPS_Limit);
    r.SetRenderFPS_LimitEnabled(v.RenderFPS_LimitEnabled);
    r.SetTransferTexture_BlockSize(v.TransferTexture_BlockSize);
    r.SetRenderSleepTime_MaxWFG(v.RenderSleepTime_MaxWFG);
    r.SetWFG_WaitForGPU(v.WFG_WaitForGPU);
    r.SetSyncToRasterStatus(v.SyncToRasterStatus);
    r.SetSyncToRasterStatusOffset(v.SyncToRasterStatusOffset);
    r.SetTransferTexture_EnterCriticalSection_Rendering(v.TransferTexture_EnterCriticalSection_Rendering);
    r.SetTransferTexture_WaitForIdleTime(v.TransferTexture_WaitForIdleTime);
    r.SetTransferTexture_SleepAfterTransferTime(v.TransferTexture_SleepAfterTransferTime);
    r.SetRenderSleepTime_Always_ON(v.RenderSleepTime_Always_ON);
    r.SetRenderSleepTime_Always(v.RenderSleepTime_Always);
    r.SetMultiheadBordersInWindowedMode(v.ShowMultiheadBordersInWindowedMode);
    r.SetDoDrawBackBufferRect_UntilTime(v.DoDrawBackBufferRect_UntilTime);
    // Only the low byte of the stored priority counts, and it is limited afterwards: 260 becomes
    // 4, 1 becomes 3, and -1 becomes 255 and then 6. The object loader has the lower bound 1 and
    // may therefore run below the render thread's lowest step.
    r.SetRenderPriority(TThreadPriority(std::clamp(v.RenderPriority & 0xFF, 3, 6)));
    r.SetObjectLoaderPriority(TThreadPriority(std::clamp(v.ObjectLoaderPriority & 0xFF, 1, 6)));
    ColormanagementToRenderer();
}

// The values written back: the settings record with what the manager and
// the renderer hold now.
void TMirevoManager::CollectIniSettings() {
    TMirevoManagerIniValues& v = FIniSettings;
    v.Enabled = Enabled();
    v.Fullscreen = FFullScreen.load();
    // With multithreading switched off, the manager's own number is the whole core count. Writing
    // that back would replace the number the user chose, so the stored one is left alone until
    // multithreading is on again.
    if (v.UseMultithreading) v.UseMultithreading_nCoresNOTtoUse = FUseMultithreading_nCoresNOTtoUse.load();
    const TMirevo_GlobalDeviceSettings& g = *FGlobalDeviceSettings;
    v.MaxImageWidth = g.FNewImageMAX_Width;
    v.MaxImageHeight = g.FNewImageMAX_Height;
    v.NewImageCOMPRESSED = g.FNewImageCOMPRESSED;
    v.DEF_ImageTextureSize = g.FDEF_ImageTextureSize_Index;
    v.DEF_RendertargetSize_OfBackbuffer = g.FDEF_RendertargetSize_OfBackbuffer;
    v.DEF_RendertargetSize_Width = g.FDEF_RendertargetSize_Width;
    v.DEF_RendertargetSize_Height = g.FDEF_RendertargetSize_Height;
    // Without a renderer the record keeps the values it already has, so a run that had no output
    // does not wipe the settings of the renderer on saving.
    if (FRenderer) {
        v.StoppedModeFPS = FRenderer->StoppedModeFPS();
        v.RenderFPS_Limit = FRenderer->RenderFPS_Limit();
        const TQMX_RendererSettings held = FRenderer->Settings();
        v.RenderFPS_LimitEnabled = held.RenderFPS_LimitEnabled;
        v.RenderSleepTime_MaxWFG = FRenderer->RenderSleepTime_MaxWFG();
        // Reduced to the low byte, the same form in which ApplyIniSettingsToRenderer and
        // SetScreenSetting read the priorities.
        v.RenderPriority = int32_t(FRenderer->GetRenderPriority()) & 0xFF;
        v.ObjectLoaderPriority = int32_t(FRenderer->GetObjectLoaderPriority()) & 0xFF;
        v.AntialiasingMode_Wanted = FRenderer->AntialiasingMode_Wanted();
        v.FullscreenBrightness = FRenderer->Brightness_FullScreen();
        v.UseMultihead = held.UseMultihead;
        v.WindowedMultihead = held.WindowedMultihead;
        v.VSync = held.VSync;
        v.TripleBuffering = held.TripleBuffering;
        v.SyncToRasterStatusOffset = held.SyncToRasterStatusOffset;
        if (TQMX_D3D_Renderer_Enumeration* e = FRenderer->Enumeration())
            v.DXGI_AdapterIndex_Device = e->FDXGI_AdapterIndex_Device;
        // The formats the renderer wants (its start puts its first offered
        // ones there when none was chosen).
        v.D3D12_TextureFormat_DepthBuffer = int32_t(held.DepthBufferFormat);
        v.D3D12_TextureFormat_BackbufferTexture = int32_t(held.BackbufferTextureFormat);
        mirevoColormanagementToSettings(FRenderer->ColormanagementShaderStatus(), v);
    }
}

namespace {
const QString cScreenSettingDebugMode = QStringLiteral("DebugMode");
// The renderer's swap-chain format (an index into its list; not stored).
const QString cScreenSettingSwapChainFormat = QStringLiteral("SwapChainFormat_Index");
}  // namespace

// The output's colour management lives in the renderer's record (an
// instance-link server's record reaches its clients' renderers there); the
// settings follow it and hand it over at start and after a change.
void TMirevoManager::ColormanagementToRenderer() {
    // The record is sent whole, as a string, also when a single value has changed. The fields that
    // did not change must therefore be current in FIniSettings, which the CollectIniSettings call
    // in SetScreenSetting sees to.
    if (FRenderer)
        FRenderer->SetColormanagementStatusString(
            ColormanagementShaderStatusToString(mirevoColormanagementRecord(FIniSettings)));
}

// Decides the route of a key. A key named here is read through ScreenSetting and set through
// SetScreenSetting; SetIniValue only stores the others. A new key that has to reach the renderer
// at once needs an entry in this list and a branch in SetScreenSetting; one that is read where it
// is used needs the entry alone.
bool TMirevoManager::ScreenSettingTakesEffect(const QString& Key) {
    // What the renderer, the helper threads and the output switch take while
    // the program runs (the device and the formats by starting the renderer
    // again); the texture formats and presentation keys are the renderer's
    // own until its next start.
    static const QStringList keys = {
        QStringLiteral("Enabled"),
        QStringLiteral("AntialiasingMode_Wanted"),
        QStringLiteral("UseMultithreading_nCoresNOTtoUse"),
        QStringLiteral("StoppedModeFPS"),
        QStringLiteral("BlendOutDurationDefault"),
        QStringLiteral("TransferTexture_BlockSize"),
        QStringLiteral("RenderSleepTime_MaxWFG"),
        QStringLiteral("WFG_WaitForGPU"),
        QStringLiteral("SyncToRasterStatus"),
        QStringLiteral("SyncToRasterStatusOffset"),
        QStringLiteral("UseMultithreading"),
        QStringLiteral("TransferTexture_EnterCriticalSection_Rendering"),
        QStringLiteral("TransferTexture_WaitForIdleTime"),
        QStringLiteral("TransferTexture_SleepAfterTransferTime"),
        QStringLiteral("ShowMultiheadBordersInWindowedMode"),
        QStringLiteral("RenderPriority"),
        QStringLiteral("ObjectLoaderPriority"),
        QStringLiteral("UseMultihead"),
        QStringLiteral("WindowedMultihead"),
        QStringLiteral("StretchOutputToScreen"),
        QStringLiteral("KeepAspectRatioInWindowMode"),
        QStringLiteral("VSync"),
        QStringLiteral("TripleBuffering"),
        QStringLiteral("DXGI_AdapterIndex_Device"),
        QStringLiteral("RenderFPS_LimitEnabled"),
        QStringLiteral("RenderSleepTime_Always_ON"),
        QStringLiteral("RenderSleepTime_Always"),
        QStringLiteral("RenderFPS_Limit"),
        // Read where they are used.
        QStringLiteral("HideMouseInFullscreen"),
        QStringLiteral("Display_PlayStatus"),
        QStringLiteral("GlobalFreezeScreenEnabled"),
        QStringLiteral("GlobalFreezeScreenTimeOutMS"),
        QStringLiteral("GlobalFreezeScreenFadeDurationMS"),
        QStringLiteral("GlobalFreezeScreenMode"),
        QStringLiteral("GlobalFreezeScreenEnabledForMouseMove"),
        QStringLiteral("DoDrawBackBufferRect_UntilTime"),
        QStringLiteral("D3D12_TextureFormat_DepthBuffer"),
        QStringLiteral("D3D12_TextureFormat_BackbufferTexture"),
    };
    if (Key.startsWith(cScreenSettingColorPrefix)) {
        // For ColormanagementShaderStatus_CalculationMode the rest behind the prefix is
        // CalculationMode, which is accepted. A rest that is neither this nor one of the float
        // names is refused here, without a look at the list.
        const QStringView field = QStringView(Key).mid(cScreenSettingColorPrefix.size());
        if (field == QLatin1String("CalculationMode")) return true;
        for (const char* name : MirevoColormanagementFloatNames())
            if (field == QLatin1String(name)) return true;
        return false;
    }
    // The last two names are not keys of the settings file. They are accepted here and answered by
    // branches of their own in ScreenSetting and SetScreenSetting, before the settings record is
    // asked.
    return keys.contains(Key) || Key == cScreenSettingDebugMode || Key == cScreenSettingSwapChainFormat;
}

QVariant TMirevoManager::ScreenSetting(const QString& Key) {
    // A key without effect gives an invalid QVariant, which a caller can tell apart from a stored
    // false or 0.
    if (!ScreenSettingTakesEffect(Key)) return {};
    // The driver's validation is the renderer's alone (not in the file).
    if (Key == cScreenSettingDebugMode)
        return FRenderer ? QVariant(FRenderer->D3D12_EnableValidation()) : QVariant(false);
    if (Key == cScreenSettingSwapChainFormat) {
        TQMX_D3D_Renderer_Enumeration* e = FRenderer ? FRenderer->Enumeration() : nullptr;
        return e ? e->FDXGI_SwapchainFormatUsed_Index : 0;
    }
    // The record is brought up to date first, because the renderer or the manager may hold a newer
    // value than the one last stored.
    CollectIniSettings();
    return MirevoManagerIniValue(FIniSettings, Key);
}

// True means that the value was accepted, which includes a value equal to the present one and a
// value stored while there is no renderer. False means an unknown key or a value that could not be
// taken; the settings keep their state then.
bool TMirevoManager::SetScreenSetting(const QString& Key, const QVariant& Value) {
    if (!ScreenSettingTakesEffect(Key)) return false;
    if (Key == cScreenSettingDebugMode) {
        // Only a real bool is accepted. A text such as "true" is refused instead of being
        // converted.
        if (Value.typeId() != QMetaType::Bool) return false;
        if (FRenderer) FRenderer->SetD3D12_EnableDebugLayer(Value.toBool());
        return true;
    }
    if (Key == cScreenSettingSwapChainFormat) {
        TQMX_D3D_Renderer_Enumeration* e = FRenderer ? FRenderer->Enumeration() : nullptr;
        bool number = false;
        const int index = Value.toInt(&number);
        // With three formats offered, the indexes 0 to 2 are taken. Text that is no number, a
        // missing renderer and a missing enumeration are refused by the same test.
        if (!number || !e || index < 0 || index >= e->GetDXGI_SwapchainFormatCount()) return false;
        FRenderer->SetDXGI_SwapchainFormatUsed_Index(index);
        return true;
    }
    // Collected first so that the comparison further down is made with the live value. If the
    // renderer's limit had gone from 60 to 30 while the record still said 60, setting 60 would
    // look like no change and would not reach the renderer.
    CollectIniSettings();
    const QVariant before = MirevoManagerIniValue(FIniSettings, Key);
    if (!SetMirevoManagerIniValue(FIniSettings, Key, Value)) {
        ManagerLog(QStringLiteral("Screen setting [") + Key + QStringLiteral("] not taken: ") + Value.toString());
        return false;
    }
    // Before the early return below, so the render thread's copy follows the record on each
    // accepted value.
    PublishRenderThreadSettings();
    // The page hands over all its values on OK: an unchanged one is left
    // alone (some of the renderer's setters re-initialise it).
    if (MirevoManagerIniValue(FIniSettings, Key) == before) return true;
    // The chain starts with the keys that work without a renderer: the colours, whose hand-over
    // tests for one itself, the output switch and the helper threads. The test for a missing
    // renderer follows them, and every branch behind it may use r without another test. New
    // branches that use r belong after that test.
    const TMirevoManagerIniValues& v = FIniSettings;
    TQMX_D3D_Renderer* r = FRenderer.get();
    if (Key.startsWith(cScreenSettingColorPrefix))
        ColormanagementToRenderer();
    else if (Key == QLatin1String("Enabled"))
        SetEnabled(v.Enabled);
    else if (Key == QLatin1String("UseMultithreading_nCoresNOTtoUse") || Key == QLatin1String("UseMultithreading"))
        SetUseMultithreading_nCoresNOTtoUse(
            v.UseMultithreading ? v.UseMultithreading_nCoresNOTtoUse
                                : TQMX_RenderPrepareHelperThreadManager::DefaultHelperThreadCount() + 1);
    else if (!r)
        return true;
    else if (Key == QLatin1String("AntialiasingMode_Wanted"))
        r->SetAntialiasingMode_Wanted(v.AntialiasingMode_Wanted);
    else if (Key == QLatin1String("StoppedModeFPS"))
        r->SetStoppedModeFPS(v.StoppedModeFPS);
    else if (Key == QLatin1String("BlendOutDurationDefault"))
        r->SetBlendOutDurationDefault(v.BlendOutDurationDefault);
    else if (Key == QLatin1String("TransferTexture_BlockSize"))
        r->SetTransferTexture_BlockSize(v.TransferTexture_BlockSize);
    else if (Key == QLatin1String("RenderSleepTime_MaxWFG"))
        r->SetRenderSleepTime_MaxWFG(v.RenderSleepTime_MaxWFG);
    else if (Key == QLatin1String("WFG_WaitForGPU"))
        r->SetWFG_WaitForGPU(v.WFG_WaitForGPU);
    else if (Key == QLatin1String("SyncToRasterStatus"))
        r->SetSyncToRasterStatus(v.SyncToRasterStatus);
    else if (Key == QLatin1String("SyncToRasterStatusOffset"))
        r->SetSyncToRasterStatusOffset(v.SyncToRasterStatusOffset);
    else if (Key == QLatin1String("TransferTexture_EnterCriticalSection_Rendering"))
        r->SetTransferTexture_EnterCriticalSection_Rendering(v.TransferTexture_EnterCriticalSection_Rendering);
    else if (Key == QLatin1String("TransferTexture_WaitForIdleTime"))
        r->SetTransferTexture_WaitForIdleTime(v.TransferTexture_WaitForIdleTime);
    else if (Key == QLatin1String("TransferTexture_SleepAfterTransferTime"))
        r->SetTransferTexture_SleepAfterTransferTime(v.TransferTexture_SleepAfterTransferTime);
    else if (Key == QLatin1String("ShowMultiheadBordersInWindowedMode"))
        r->SetMultiheadBordersInWindowedMode(v.ShowMultiheadBordersInWindowedMode);
    else if (Key == QLatin1String("RenderPriority"))
        r->SetRenderPriority(TThreadPriority(std::clamp(v.RenderPriority & 0xFF, 3, 6)));
    else if (Key == QLatin1String("ObjectLoaderPriority"))
        r->SetObjectLoaderPriority(TThreadPriority(std::clamp(v.ObjectLoaderPriority & 0xFF, 1, 6)));
    else if (Key == QLatin1String("UseMultihead"))
        r->SetUseMultiheadMode(v.UseMultihead);
    else if (Key == QLatin1String("WindowedMultihead"))
        r->SetWindowedMultihead(v.WindowedMultihead);
    else if (Key == QLatin1String("StretchOutputToScreen"))
        r->SetStretchOutput(v.StretchOutputToScreen);
    else if (Key == QLatin1String("VSync"))
        r->SetVSync(v.VSync);
    else if (Key == QLatin1String("TripleBuffering"))
        r->SetTriplebuffering(v.TripleBuffering);
    else if (Key == QLatin1String("DXGI_AdapterIndex_Device"))
        r->SetDXGI_AdapterIndex_Device(v.DXGI_AdapterIndex_Device);
    else if (Key == QLatin1String("RenderFPS_LimitEnabled"))
        r->SetRenderFPS_LimitEnabled(v.RenderFPS_LimitEnabled);
    else if (Key == QLatin1String("RenderFPS_Limit"))
        r->SetRenderFPS_Limit(v.RenderFPS_Limit);
    else if (Key == QLatin1String("RenderSleepTime_Always_ON"))
        r->SetRenderSleepTime_Always_ON(v.RenderSleepTime_Always_ON);
    else if (Key == QLatin1String("RenderSleepTime_Always"))
        r->SetRenderSleepTime_Always(v.RenderSleepTime_Always);
    else if (Key == QLatin1String("DoDrawBackBufferRect_UntilTime"))
        r->SetDoDrawBackBufferRect_UntilTime(v.DoDrawBackBufferRect_UntilTime);
    else if (Key == QLatin1String("D3D12_TextureFormat_DepthBuffer"))
        r->SetD3D12_TextureFormat_DepthBuffer(DXGI_FORMAT(v.D3D12_TextureFormat_DepthBuffer));
    else if (Key == QLatin1String("D3D12_TextureFormat_BackbufferTexture"))
        r->SetD3D12_TextureFormat_BackbufferTexture(DXGI_FORMAT(v.D3D12_TextureFormat_BackbufferTexture));
    // Also reached by accepted keys that have no branch, such as HideMouseInFullscreen. For these
    // the stored value is all that is needed.
    return true;
}

// Entry point for any key. Those with an immediate effect take the path through SetScreenSetting,
// with its comparison and its call into the renderer; the rest are stored and published for the
// render thread.
bool TMirevoManager::SetIniValue(const QString& Key, const QVariant& Value) {
    if (ScreenSettingTakesEffect(Key)) return SetScreenSetting(Key, Value);
    const bool taken = SetMirevoManagerIniValue(FIniSettings, Key, Value);
    PublishRenderThreadSettings();
    return taken;
}

// FIniSettings is a plain record, while ShowBusyLoading runs in the renderer's prepare stage. It
// reads this atomic copy instead, so the copy has to be renewed after the record changes.
void TMirevoManager::PublishRenderThreadSettings() { FDisplayPlayStatus.store(FIniSettings.Display_PlayStatus); }

// The new state is derived from the renderer, not from the settings record, and goes through
// SetIniValue so that both change together. Toggle_UseMultihead works in the same way.
void TMirevoManager::Toggle_WindowedMultihead() {
    if (!FRenderer) return;
    SetIniValue(QStringLiteral("WindowedMultihead"), !FRenderer->WindowedMultihead());
}

void TMirevoManager::Toggle_UseMultihead() {
    if (!FRenderer) return;
    SetIniValue(QStringLiteral("UseMultihead"), !FRenderer->UseMultiheadMode());
}

void TMirevoManager::AdoptRenderer(std::unique_ptr<TQMX_D3D_Renderer> Renderer) {
    // A manager keeps the renderer it has. If a second one is handed in, the parameter still owns
    // it and releases it when the method returns.
    if (FRenderer || !Renderer) return;
    FRenderer = std::move(Renderer);
    // Its threads run already: they read the status and call the events,
    // so both change while they stand.
    {
        const TQMX_CompleteLock complete(FRenderer.get());
        // The renderer gets the address of a status that lives in the global device. The
        // destructor follows from that: it ends the renderer before FreeDevices removes the
        // device.
        FRenderer->SetGlobalStatus(&FGlobalDevice->Status);
        BindRenderer();
    }
    ManagerLog(QStringLiteral("Renderer taken over by the mirevo manager"));
}

void TMirevoManager::BindRenderer() {
    if (!FRenderer) return;
    // The handlers capture this manager and are called by the renderer during a frame. The
    // destructor replaces them with an empty set before it takes anything apart that they use.
    TQMX_RendererSceneHandlers handlers;
    handlers.PrepareScene = [this](void* Sender) { DoPrepareScene(Sender); };
    handlers.RenderShadowMaps = [this](void* Sender) { DoRenderShadowMaps(Sender); };
    handlers.RenderScene = [this](void* Sender) { DoRenderScene(Sender); };
    handlers.SceneStillKey = [this](void*, uint64_t& Key, int32_t& Objects) { return SceneStillKey(Key, Objects); };
    handlers.SceneMayTestDepth = [this](void*) { return SceneMayTestDepth(); };
    handlers.SceneHoldsMS = [this](void*) { return SceneHoldsMS(); };
    handlers.SceneHoldStands = [this](void*) { return SceneHoldStands(); };
    handlers.FinishedRendering = [this](void* Sender) { DoFinishedRendering(Sender); };
    // Answers 2 for the one actually selected object, 1 for another selected one and 0 for an
    // unselected object or an address outside the bank. The comparison with the actual selection
    // comes first, because that object would normally answer 1 as well.
    handlers.ObjectSelection = [this](int32_t Address) -> int32_t {
        const TMirevo_ObjectDevice* d = ObjectDevice(Address);
        if (!d) return 0;
        if (FActually_Selected_ObjectDevice.load() == d) return 2;
        return d->Selected() ? 1 : 0;
    };
    FRenderer->SetSceneHandlers(std::move(handlers));
    // Comes with each binding, so a renderer taken over later by AdoptRenderer receives the same
    // settings as one that was there at creation.
    ApplyIniSettingsToRenderer();
}

TMirevoManager::~TMirevoManager() {
    if (!FCreationCompleted) {
        // Only the device banks and the helper threads were made: they go,
        // silently.
        FRenderHelperThreadManager.reset();
        FreeDevices();
        return;
    }
    // Withdraws the lookup registered in CompleteCreation under the same key, this. The lookup
    // reads FObjectDevices, which are about to go.
    QMX_DXR_ClearDrawerAt(this);
    RestoreDisplayMode();
    SetEnabled(false);
    ManagerLog(QStringLiteral("Shutting down... (Releasing mirevo-manager)..."));
    if (FRenderer) {
        FRenderer->SetUnloadAll(true);
        // The scene objects go before the renderer whose lists and heaps they
        // use (unloaded above), while its loader and render threads stand
        // still; the image objects' pipeline with them.
        {
            // The lock object is created empty and locked only when the destructor runs on the
            // main thread. It is released at the end of this block, before the draw kits and the
            // renderer itself are freed.
            TQMX_CompleteLock complete;
            if (IsMainThread()) complete.Lock(FRenderer.get());
            for (auto& d : FObjectDevices)
                if (d) d->FreeObjectDrawer();
            // The modifier-image servers with them.
            for (auto& d : FModifierDevices)
                if (d) d->FreeModifierImageKeeper();
            // Nor does its render thread call into this manager while the
            // renderer ends (the calls read FRenderer, which its release
            // below changes).
            FRenderer->SetSceneHandlers({});
        }
        // Each draw kit is released with the renderer as argument, so this has to happen while the
        // renderer still exists and before the kit object is deleted.
        if (FImageObjectDrawKit) FImageObjectDrawKit->Release(FRenderer.get());
        FImageObjectDrawKit.reset();
        if (FRenderTargetDrawKit) FRenderTargetDrawKit->Release(FRenderer.get());
        FRenderTargetDrawKit.reset();
        // The renderer (its threads) goes first: it calls into the devices.
        FRenderer.reset();
        GlobalApplicationHintText(QStringLiteral("Multi-head preset manager freed"), true, QStringLiteral("Renderer"),
                                  false);
    }
    // Cleared only if this manager is the published one. If another manager has been stored since,
    // the comparison fails and the pointer to that one stays.
    TMirevoManager* self = this;
    GlobalMirevoManager.compare_exchange_strong(self, nullptr);
    // The helper threads go before the devices, because the jobs they run work on devices of the
    // banks.
    FRenderHelperThreadManager.reset();
    FreeDevices();
    ManagerLog(QStringLiteral("Shutting down... (Releasing mirevo-manager)...OK"));
}

// Used by both ends of the destructor. The settings object goes last, and the pointer to it in
// FSettings, which does not own it, is cleared just before.
void TMirevoManager::FreeDevices() {
    FGlobalDevice.reset();
    for (auto& d : FSceneDevices) d.reset();
    for (auto& d : FMaskCoordsDevices) d.reset();
    for (auto& d : FModifierDevices) d.reset();
    for (auto& d : FLightDevices) d.reset();
    for (auto& d : FObjectDevices) d.reset();
    FSettings.GlobalDeviceSettings = nullptr;
    FGlobalDeviceSettings.reset();
}

// --- banks --------------------------------------------------------------------------------

TMirevo_ObjectDevice* TMirevoManager::ObjectDevice(int Address) const { return bankDevice(FObjectDevices, Address); }
TMirevo_SceneDevice* TMirevoManager::SceneDevice(int Address) const { return bankDevice(FSceneDevices, Address); }
TMirevo_MaskCoordsDevice* TMirevoManager::MaskCoordsDevice(int Address) const {
    return bankDevice(FMaskCoordsDevices, Address);
}
TMirevo_ModifierDevice* TMirevoManager::ModifierDevice(int Address) const {
    return bankDevice(FModifierDevices, Address);
}
TMirevo_LightDevice* TMirevoManager::LightDevice(int Address) const { return bankDevice(FLightDevices, Address); }

void TMirevoManager::SetMirevo_ActiveSceneDevice(TMirevo_SceneDevice* Value) {
    TMirevo_SceneDevice* old = FActiveSceneDevice.load();
    // Null is refused, so there is one active camera at all times after creation. Choosing the
    // same one again costs no repaint and does not end a held evaluation.
    if (!Value || Value == old) return;
    for (TMirevo_SceneDevice* d : {old, Value}) {
        if (!d) continue;
        d->SetNeedsDisplayTrack(true);
        d->SetNeedsDisplayDevSettings(true);
        d->SetNeedsDisplayDevState(true);
    }
    FActiveSceneDevice.store(Value);
    // The counter is part of EvaluationRequestsKey. Raising it ends an evaluation that was kept
    // with the former camera.
    FCameraModeChangedTag.fetch_add(1);
}

// Null is a valid value here and means that no object is selected. Both the object that loses the
// selection and the one that gains it are asked to repaint. The pointer enters
// EvaluationRequestsKey, so the change also ends a held evaluation.
void TMirevoManager::SetActually_Selected_ObjectDevice(TMirevo_ObjectDevice* Value) {
    TMirevo_ObjectDevice* old = FActually_Selected_ObjectDevice.load();
    if (old == Value) return;
    for (TMirevo_ObjectDevice* d : {old, Value}) {
        if (!d) continue;
        d->SetNeedsDisplayTrack(true);
        d->SetNeedsDisplayDevSettings(true);
    }
    FActually_Selected_ObjectDevice.store(Value);
}

void TMirevoManager::SetSelectedObjectDevice(IRenderDevice* Device) {
    if (!Device) {
        SetActually_Selected_ObjectDevice(nullptr);
        return;
    }
    // The device is searched by its address in memory instead of being cast. A device that is not
    // in the object bank leaves the selection as it is; null, handled above, clears it.
    for (const auto& d : FObjectDevices)
        if (d && d.get() == Device) {
            SetActually_Selected_ObjectDevice(d.get());
            return;
        }
}

void TMirevoManager::ObjectDeviceSelectionChanged(TCustom_Device* Device) {
    if (GlobalMediaManager && !GlobalMediaManager->UpdateDevices()) return;
    auto* object = dynamic_cast<TMirevo_ObjectDevice*>(Device);
    // The event carries the device whose state changed, in either direction. If it is selected
    // now, it becomes the actual one; if it has just been deselected, or is no object device,
    // nothing is selected afterwards.
    SetActually_Selected_ObjectDevice(object && object->Selected() ? object : nullptr);
}

void TMirevoManager::Reset_Actuals(bool OnlyCommandrelated) {
    // The actual commands and values are about to be forgotten, so a picture built from them must
    // not be taken again. The hold is ended before the reset.
    InvalidateEvaluationHold();
    TGlobalDevice_Manager::Instance().Reset_Actuals(OnlyCommandrelated);
}

void TMirevoManager::Reset_NeedsDisplayStates() { TGlobalDevice_Manager::Instance().Reset_NeedsDisplayStates(); }

void TMirevoManager::Reset_ObjectDeviceForRefresh(int Address) {
    TMirevo_ObjectDevice* object = ObjectDevice(Address);
    if (!object) return;
    // The render thread resets the devices of the addresses it takes in or
    // lets go of under this lock (CalculateUsedDevicesList). Nothing in the
    // resets takes another lock or asks the manager back.
    // The status is ended without its defaults: the reset of the actuals
    // that follows sets them, for the object and the four devices of its
    // address (a full status reset would set them twice more before it).
    // In the refresh of the devices (the frames prepare nothing until it
    // ends) the resets own the address's devices.
    std::lock_guard lock(CS_UsedDeviceListAccess);
    // Optional so that the walk is opened only during a refresh batch and then lasts until the
    // method returns. It is declared after the lock and therefore ends before the lock is
    // released.
    std::optional<TOwnedDeviceWalk> owned;
    if (FRefreshBatchOpen) owned.emplace();
    object->Reset_Status(false);
    object->Reset_Actuals(false);
    InvalidateEvaluationHold();
}

// Opens a batch around the refresh of many devices and notes once which addresses have command
// lists. RefreshAddressAtRest uses that table; EndDeviceRefresh has to close the batch.
void TMirevoManager::BeginDeviceRefresh() {
    // A second call without an end in between keeps the open batch and only builds the table
    // again, so a single EndDeviceRefresh is enough.
    if (!FRefreshBatchOpen) {
        TDeviceRequestBatch::Begin();
        FRefreshBatchOpen = true;
    }
    // Unknown until the table is complete. The early returns below leave it so, and
    // RefreshAddressAtRest then answers false for every address instead of trusting a half-filled
    // table.
    FRefreshListsKnown = false;
    FRefreshAddressHasLists.fill(false);
    TCustomCommandListmanager* commands = DeviceCommandListManager();
    TCommandListmanager* project = commands ? commands->ProjectCommandListmanager() : nullptr;
    TKeeperOfCommandListKeeper* table = project ? project->KeeperOfCommandListKeeper() : nullptr;
    TMirevo_ObjectDevice* first = ObjectDevice(0);
    if (!table || !first) return;
    const TCommandAccess access(commands, false);
    if (!access.Granted()) return;
    // One look at each class's lists instead of a search per device and
    // slot: the five devices of every address have the same classes.
    std::vector<const TCustomCommandClass*> classes;
    first->AddressSlotClasses(classes);
    for (const TCustomCommandClass* cls : classes) {
        int index = -1;
        if (!table->KeeperIndexOfClass(*cls, index)) continue;
        const TCommandListKeeper* keeper = table->KeeperAtSlot(index);
        // The keeper may have fewer or more address slots than the bank. The smaller number keeps
        // both the keeper's slots and the table inside their bounds.
        const int addresses = std::min(keeper->AddressSlotCount(), MirevoDeviceAddressCount);
        for (int a = 0; a < addresses; ++a)
            if (keeper->CommandListAtSlot(a)) FRefreshAddressHasLists[size_t(a)] = true;
    }
    FRefreshListsKnown = true;
}

void TMirevoManager::EndDeviceRefresh() {
    // The table is valid only inside the batch, since commands can be added as soon as it is over.
    // It is dropped even if no batch was open.
    FRefreshListsKnown = false;
    if (!FRefreshBatchOpen) return;
    FRefreshBatchOpen = false;
    TDeviceRequestBatch::End();
}

// The short way for an address with nothing to evaluate: no command list and no interactivity
// input. True means that the address is done, after a reset and a note of the position; false
// means that the caller still has to refresh it in full.
bool TMirevoManager::RefreshAddressAtRest(int Address, int64_t Position) {
    if (!FRefreshListsKnown || Address < 0 || Address >= MirevoDeviceAddressCount ||
        FRefreshAddressHasLists[size_t(Address)])
        return false;
    // The sets lie kind after kind, each kind with one entry per address. Kind 2 of address 5 is
    // therefore entry 2 * MirevoDeviceAddressCount + 5. The same formula is used in the evaluation
    // keys.
    for (int type = 0; type < cInteractivityKinds; ++type)
        if (FInteractivitySets[size_t(type) * MirevoDeviceAddressCount + size_t(Address)].load()) return false;
    TMirevo_ObjectDevice* object = ObjectDevice(Address);
    if (!object || !object->CanRefreshAtRest()) return false;
    Reset_ObjectDeviceForRefresh(Address);
    object->RefreshedAtRest(Position);
    return true;
}

TCustomCommandListmanager* TMirevoManager::DeviceCommandListManager() {
    return CallOr(TransportServices().CurrentCommandListManager, static_cast<TCustomCommandListmanager*>(nullptr));
}

IMirevoRenderer* TMirevoManager::Renderer() { return FRenderer.get(); }

// --- life cycle -----------------------------------------------------------------------------

void TMirevoManager::Finished_Initialization() {
    // Runs once. A repeated call would read the group again and put the renderer back to the
    // values of the file.
    if (FFinished_Initialization) return;
    FFinished_Initialization = true;
    SetEnabledRekursion = false;
    ReadMirevoManagerFinishedGroup(FIniSettings);
    PublishRenderThreadSettings();
    if (FRenderer) {
        // The display mode and depth format of the settings file (the
        // renderer's own without the keys), then the anti-aliasing.
        const TMirevoManagerIniValues& v = FIniSettings;
        TQMX_D3D_Renderer_Enumeration* e = FRenderer->Enumeration();
        if (e && v.KeysFromFile.contains(QLatin1String("FullscreenMode_Index")))
            e->SetFullscreenMode_Index(v.FullscreenMode_Index);
        if (v.KeysFromFile.contains(QLatin1String("ZBuffer_Format")))
            FRenderer->SetZBufferFormat_Wanted(DXGI_FORMAT(v.ZBuffer_Format));
        // The enumeration and the renderer may have settled on other values than those asked for;
        // the record takes over what they hold now, so that saving does not repeat a refused
        // value.
        if (e) FIniSettings.FullscreenMode_Index = e->FFullscreenMode_Index;
        FIniSettings.ZBuffer_Format = int32_t(FRenderer->Settings().ZBufferFormat);
        FRenderer->SetAntialiasingMode_Wanted(FIniSettings.AntialiasingMode_Wanted);
        FRenderer->Finished_Initialization();
    }
    // The output is switched on only after the renderer has finished its own initialisation with
    // mode, depth format and anti-aliasing in place.
    SetEnabled(FIniSettings.Enabled);
    PrepareScreenSaverHold();
}

void TMirevoManager::SetOutputForm(QObject* Form) {
    FOutputForm = Form;
    ManagerLog(Form ? QStringLiteral("Output window bound") : QStringLiteral("Output window unbound"));
}

// SetEnabled: Mirevo_OutputControl.cpp.

void TMirevoManager::Before_ShutDown() {
    // Every key of the settings file's section, also those a version gate
    // kept from being read.
    CollectIniSettings();
    // Written before the output is switched off below. CollectIniSettings has read Enabled() while
    // it still had the user's state; after SetEnabled(false) the file would say that the output
    // was off.
    WriteMirevoManagerIniSettings(FIniSettings);
    RestoreDisplayMode();
    if (!Enabled()) return;
    if (FRenderer) FRenderer->SetUnloadAll(true);
    SetEnabled(false);
}

void TMirevoManager::IdleAction(QObject* Sender, int64_t IdleTime) {
    try {
        if (FRenderer) FRenderer->IdleAction(IdleTime);
        // Files changed while the program was in the background are
        // prepared again when it becomes active; unused images go in slices.
        const bool active = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
                            QGuiApplication::applicationState() == Qt::ApplicationActive;
        // Acts on the change from inactive to active only. While the program stays in the
        // foreground the flag is already true, and the image files are not examined again at each
        // idle call.
        if (active && !FApplicationWasActive) UpdateChangedAndFreeUnusedImages();
        FApplicationWasActive = active;
        if (Enabled())
            if (TGlobalImageDateiManager* list = GlobalImageDateiManager.load()) list->IdleAction(Sender, IdleTime);
        PublishInteractivityLimits();
    } catch (...) {
        // Caught here so that a failing image file or device does not carry an exception out of
        // the idle call. The rest of this idle pass is skipped.
        ManagerLog(QStringLiteral("TMirevoManager.IdleAction exception: ") + ExceptionText(std::current_exception()));
    }
}

// Takes the number of cores to leave free and turns it into a number of helpers. With 8 cores a
// value of 1 asks for 7 helpers and 8 asks for none, which is how multithreading is switched off.
// Values outside 0 to 8 are limited first.
void TMirevoManager::SetUseMultithreading_nCoresNOTtoUse(int Value) {
    const int cores = TQMX_RenderPrepareHelperThreadManager::DefaultHelperThreadCount() + 1;
    Value = std::clamp(Value, 0, cores);
    FUseMultithreading_nCoresNOTtoUse.store(Value);
    FRenderHelperThreadManager->SetRenderPrepareHelperThreadCount_Used(cores - Value);
}

// --- transport -------------------------------------------------------------------------------

void TMirevoManager::SetPlayPosition(int64_t Position) {
    if (!Enabled()) return;
    // The exchange returns the position that was there before, and that one is kept as the last
    // set. If 100 is stored and 140 arrives, the position becomes 140 and FPlayPosition_LastSet
    // becomes 100.
    FPlayPosition_LastSet.store(FPlayPosition.exchange(Position));
}

void TMirevoManager::SetStatus(TMediaStatus Value) {
    // One status change at a time. The steps below compare the former status with the new one, and
    // two changes running into each other would update screensaver, videos and status text from a
    // mix of both.
    std::lock_guard lock(CriticalSection_SetStatus);
    if (FRenderer) FRenderer->SlowSpeedRendering_Break();
    const TMediaStatus current = FStatus.load();
    if (Value == current) return;
    // Only changes among stopped, paused and playing are carried out. For any other value, on
    // either side, FStatus stays as it is.
    switch (current) {
        case msStopped:
        case msPaused:
        case msPlaying:
            if (Value != msStopped && Value != msPaused && Value != msPlaying) break;
            // Playing ends a freeze that waits for the objects to load at
            // once: the show goes on from its first frame.
            if (Value == msPlaying && FRenderer && FRenderer->FreezeScreenInProgress() &&
                FRenderer->FreezeScreenMode() == rfmWaitUntilLoaded)
                FRenderer->EndFreezeScreen(FRenderer->FreezeScreenFadeDurationMS(), rfmImmediate);
            FStatus.store(Value);
            // In a window the screensaver is held off from the start of
            // pausing or playing until the stop (in full screen it is off
            // all the time the output is).
            if (current == msStopped || Value == msStopped) UpdateScreenSaverHold();
            break;
        default:
            break;
    }
    // The players follow the clock again at once (a stop or pause puts the
    // picture on the position it stands at).
    const bool sync = current == msStopped || Value == msStopped;
    if (sync && Enabled() && FRenderer)
        if (IVideoObjectsManager* videos = FRenderer->VideoObjectsManager()) videos->SyncVideos(false);
    // VR output that quit while stopped is tried again.
    if (current == msStopped && FRenderer) FRenderer->VR_CheckForReInit();
    // The text follows the status that is in force after the switch above, not the one asked for.
    // With the display option off an empty text is set, which also removes one that was shown
    // earlier.
    if (FRenderer) {
        const TMediaStatus now = FStatus.load();
        if (!FIniSettings.Display_PlayStatus)
            FRenderer->SetStatusStr(QString());
        else if (now == msStopped)
            FRenderer->SetStatusStr(QStringLiteral("Stopped"));
        else if (now == msPaused)
            FRenderer->SetStatusStr(QStringLiteral("Paused"));
        else if (now == msPlaying)
            FRenderer->SetStatusStr(QString());
    }
}

// Gives the text for the next waiting frame from the text of the last one. A progress of 0 or more
// is shown as a percentage; a negative one means that no progress is known, and a growing row of
// dots shows that the program is alive.
QString MirevoBusyLoadingText(const QString& Current, double ProgressPercent) {
    if (ProgressPercent >= 0)
        return QStringLiteral("loading (") + FloatToStrTrim(float(ProgressPercent), true, 2, true) +
               QStringLiteral("%)...");
    // The row starts with "busy" and gets one dot per call. A text of 10 characters still grows to
    // 11, which is "busy" with seven dots; the next call finds more than 10 and starts again. A
    // percentage text longer than that also leads back to "busy".
    if (Current.isEmpty() || Current.size() > 10) return QStringLiteral("busy");
    return Current + u'.';
}

void TMirevoManager::ShowBusyLoading() {
    if (!FRenderer || !FDisplayPlayStatus.load()) return;
    double percent = -1;
    // The value stays at -1 if there is no progress window, or if the window does not fill it in;
    // MirevoBusyLoadingText then uses the dots.
    if (TSectionItemProgressWindow* progress = WindowLayerServices().ProgressWindow) progress->Showing(percent);
    FRenderer->SetBusyLoadingStr(MirevoBusyLoadingText(FRenderer->GetBusyLoadingStr(), percent));
}

// --- settings and project values ------------------------------------------------------------

TMirevoManagerSettings TMirevoManager::GetSettings() {
    FSettings.GlobalDeviceSettings = FGlobalDeviceSettings.get();
    // The devices' records are these (each device was made on its own and
    // writes it in place): they are not copied onto themselves.
    FSettings.Enabled = Enabled();
    return FSettings;
}

void TMirevoManager::SetSettings(const TMirevoManagerSettings& Settings) {
    InvalidateEvaluationHold();
    // Playback pauses while the devices take the new records.
    const TMediaStatus before = Status();
    if (before != msStopped) SetStatus(msStopped);
    try {
        // The record may come from GetSettings and point to this manager's own settings object.
        // Copying is left out in that case, and also when the record has none.
        if (Settings.GlobalDeviceSettings && Settings.GlobalDeviceSettings != FGlobalDeviceSettings.get())
            FGlobalDeviceSettings->CopyDataFrom(*Settings.GlobalDeviceSettings);
        FGlobalDevice->SetCustomSettings(Settings.GlobalDeviceCustomSettings);
        for (int i = 0; i < MirevoDeviceAddressCount; ++i) {
            // A copy, because two fields are adjusted for the device. The address is the place in
            // the array, whatever the record says, and an empty name keeps the name the device
            // has.
            TDevice_CustomSettings record = Settings.ObjectDeviceCustomSettings[size_t(i)];
            record.FAddress = i;
            if (record.DevName.isEmpty()) record.DevName = FObjectDevices[size_t(i)]->DevName();
            FObjectDevices[size_t(i)]->SetCustomSettings(record);
        }
        FSettings.ObjectDeviceSettings = Settings.ObjectDeviceSettings;
        SetEnabled(Settings.Enabled);
        ActivateGlobalDeviceSettings();
    } catch (...) {
        ManagerLog(QStringLiteral("TMirevoManager.SetSettings exception: ") + ExceptionText(std::current_exception()));
    }
    // Placed after the catch, so playback resumes in its former state even if a device failed to
    // take its record.
    if (before != msStopped) SetStatus(before);
}

// Hands the project's global values to the renderer. They reach it only through this call, so it
// has to follow a change of FGlobalDeviceSettings. Without a renderer nothing happens.
void TMirevoManager::ActivateGlobalDeviceSettings() {
    TQMX_D3D_Renderer* renderer = FRenderer.get();
    const TMirevo_GlobalDeviceSettings* s = FGlobalDeviceSettings.get();
    if (!renderer || !s) return;
    renderer->SetExpandView(s->FExpandView);
    renderer->SetAspectRatio_Screen(s->FAspectRatio_Screen);
    renderer->SetAspectRatio_World(s->FAspectRatio_Project);
    renderer->SetAutoCalcAspectRatio(s->FAutoCalcAspectRatio);
    renderer->SetAntialiasingProjectControlled(s->FAntialiasingProjectControlled);
    renderer->SetNeedsAdjustGlobalViewPort(true);
    renderer->SetVideo_AutoSyncToVideo_RenderTime(s->FVideo_AutoSyncToVideo_RenderTime);
    renderer->SetVideo_AutoSyncToVideo_CPUUsagePercent(s->FVideo_AutoSyncToVideo_CPUUsagePercent);
    renderer->SetVideo_AutoSyncToVideo_NumVideos(s->FVideo_AutoSyncToVideo_NumVideos);
    renderer->SetVideo_FPSLimiter_Enabled(s->FVideo_FPSLimiter_Enabled);
    renderer->SetVideo_FPSLimiter_FPS(s->FVideo_FPSLimiter_FPS);
    TQMX_RendererVideoSettings video;
    video.UseMultibufferEngineByDefault = s->FVideo_Multibuffer_EnabledByDefault;
    video.Multibuffer_TotalLength = s->FVideo_Multibuffer_TotalLength;
    video.Multibuffer_PositionOffset = s->FVideo_Multibuffer_PositionOffset;
    video.FrameBlendingTechnique = s->FVideo_FrameBlendingTechnique;
    video.Multibuffer_KeepRAMFreeMB = s->FVideo_Multibuffer_KeepRAMFreeMB;
    renderer->SetVideoSettings(video);
}

void TMirevoManager::SaveValues(TSectionItemDatei& ProjektDatei) {
    ProjektDatei.WriteBoolean(cMirevoManagerSection, QStringLiteral("Enabled"), Enabled());
    const TMirevo_SceneDevice* active = FActiveSceneDevice.load();
    // The camera is stored by its address in the bank. LoadValues turns the address back into a
    // device and uses the current one as the default for a project without the entry.
    ProjektDatei.WriteInteger(cMirevoManagerSection, QStringLiteral("ActualCamera"), active ? active->Address() : 0);
    FGlobalDevice->SaveValues(ProjektDatei);
    FGlobalDeviceSettings->SaveValues(ProjektDatei);
    for (int i = 0; i < MirevoDeviceAddressCount; ++i) FObjectDevices[size_t(i)]->SaveValues(ProjektDatei);
    for (int i = 0; i < MirevoDeviceAddressCount; ++i) FSceneDevices[size_t(i)]->SaveValues(ProjektDatei);
}

// Reads in the same order in which SaveValues writes. The hold is ended first, since the values of
// every object and scene device can change below.
void TMirevoManager::LoadValues(TSectionItemDatei& ProjektDatei) {
    InvalidateEvaluationHold();
    const int camera = int(ProjektDatei.ReadInteger(cMirevoManagerSection, QStringLiteral("ActualCamera"),
                                                    FActiveSceneDevice.load()->Address()));
    // An address outside the bank names no camera: the current one stays.
    if (TMirevo_SceneDevice* scene = SceneDevice(camera)) SetMirevo_ActiveSceneDevice(scene);
    FGlobalDevice->LoadValues(ProjektDatei);
    FGlobalDeviceSettings->LoadValues(ProjektDatei);
    // An empty or inverted screen rectangle becomes the output window's
    // bounds.
    QRect& screen = FGlobalDeviceSettings->FScreenRect;
    if (FRenderer && FOutputForm && (screen.width() <= 0 || screen.height() <= 0)) {
        // The window is known only as a QObject, so its bounds are asked for by property name. A
        // form without that property gives a variant that cannot be converted, and the screen
        // rectangle stays unchanged.
        const QVariant bounds = FOutputForm->property("frameGeometry");
        if (bounds.canConvert<QRect>() && bounds.toRect().isValid()) screen = bounds.toRect();
    }
    // The devices are not in the cache after the start-up: the first lines
    // (the base device's) of those a few addresses ahead are fetched while
    // one looks up its section, and what they point to once those are in.
    const auto loadAll = [&ProjektDatei](const auto& Devices) {
        // At device 10 the first 256 bytes of device 14 are requested, and what device 12 points
        // to. Device 12's own bytes were requested at device 8, so its pointers can be expected in
        // the cache by now. The tests against the size keep the last devices from reaching beyond
        // the bank.
        constexpr size_t ahead = 4;
        for (size_t i = 0; i < Devices.size(); ++i) {
            if (i + ahead < Devices.size()) PrefetchBytes(Devices[i + ahead].get(), 256);
            if (i + ahead / 2 < Devices.size()) Devices[i + ahead / 2]->PrefetchForLoadValues();
            Devices[i]->LoadValues(ProjektDatei);
        }
    };
    loadAll(FObjectDevices);
    loadAll(FSceneDevices);
}

// --- used devices -------------------------------------------------------------------------------

bool TMirevoManager::AddressesChanged(TCustomCommandListmanager* Commands) {
    auto* concrete = dynamic_cast<TCommandListmanager*>(Commands);
    // Asking resets the mark in the command list manager. A caller that gets true has to rebuild
    // at once, because the next question will not report the same change again.
    return concrete && concrete->CommandsAddressesChanged_Reset();
}

// Puts the devices of one address back to the state before their first evaluation and marks them
// for a full update. The address is used as an index without a test; the callers pass entries of
// the used-devices lists, which come from a walk over the bank.
void TMirevoManager::ResetDevicesOfAddress(int Address) {
    const size_t a = size_t(Address);
    FMaskCoordsDevices[a]->Reset_Actuals(false);
    FModifierDevices[a]->Reset_Actuals(false);
    FLightDevices[a]->Reset_Actuals(false);
    for (TCustom_Device* d : std::initializer_list<TCustom_Device*>{
             FSceneDevices[a].get(), FMaskCoordsDevices[a].get(), FModifierDevices[a].get(), FLightDevices[a].get()}) {
        d->NeedsUpdate_Device.store(true);
        d->NeedsUpdate_Object.store(true);
    }
    TMirevo_ObjectDevice* object = FObjectDevices[a].get();
    object->Reset_Actuals(false);
    object->Reset_Status(true);
    object->NeedsUpdate_CompleteStatus.store(true);
    object->NeedsUpdate_SetParameters.store(true);
    object->NeedsUpdate_Device.store(true);
    object->NeedsUpdate_Object.store(true);
}

void TMirevoManager::CalculateUsedDevicesList(bool ForcedUpdate) {
    TCustomCommandListmanager* commands = DeviceCommandListManager();
    std::lock_guard lock(CS_UsedDeviceListAccess);
    // Normally a rebuild happens only with another command list manager or changed command
    // addresses. The frame calls this each time, so the usual case has to end at the next line.
    const bool rebuild = commands != Actual_CommandListManager || AddressesChanged(commands);
    if (!rebuild && !ForcedUpdate) return;
    try {
        Actual_CommandListManager = commands;
        ManagerLog(QStringLiteral("Updating used devices..."));
        // The former list becomes the base of the comparison below, and the two vectors exchange
        // their memory instead of allocating anew.
        std::swap(UsedDevicesList, OldUsedDevicesList);
        UsedDevicesList.clear();
        if (commands) {
            ManagerLog(QStringLiteral("Calculating used devices..."));
            const auto& classes = MirevoObjectTrackCommandClasses();
            for (int a = 0; a < MirevoDeviceAddressCount; ++a) {
                for (const TCustomCommandClass* cls : classes) {
                    // One non-empty list is enough to make the address used, and the search for it
                    // ends there. This also keeps an address from entering the list twice.
                    TCommandList* list = commands->GetCommandList(*cls, a, false);
                    if (list && list->CommandCount() > 0) {
                        UsedDevicesList.push_back(a);
                        break;
                    }
                }
            }
            ManagerLog(QStringLiteral("Calculating used devices OK (") + QString::number(UsedDevicesList.size()) +
                       QStringLiteral(" device(s) in use)"));
            // What remains in the old list afterwards is no longer used. With {1, 2, 5} before and
            // {2, 5, 7} now, the addresses 2, 5 and 7 are reset for use and 1 is left over for the
            // release below. Without a command list manager all former addresses are left over.
            for (int a : UsedDevicesList) {
                OldUsedDevicesList.erase(std::remove(OldUsedDevicesList.begin(), OldUsedDevicesList.end(), a),
                                         OldUsedDevicesList.end());
                ResetDevicesOfAddress(a);
            }
        }
        // An address no longer in use is updated no more: its object lets go
        // of the values it was given, which may point into the pictures of a
        // closed project.
        for (int a : OldUsedDevicesList) {
            ResetDevicesOfAddress(a);
            FObjectDevices[size_t(a)]->ReleaseObjectValues();
            FObjectDevices[size_t(a)]->SetNeedsDisplayDevSettings(true);
        }
    } catch (...) {
        ManagerLog(QStringLiteral("CalculateUsedDevicesList exception: ") + ExceptionText(std::current_exception()));
    }
    // Also after an exception, so that no stale addresses are taken for the former ones at the
    // next rebuild.
    OldUsedDevicesList.clear();
    // Tells EvaluateDevices to look up the command lists again, even if the tag of the command
    // list manager has not changed.
    FUsedListChanged = true;
    ManagerLog(QStringLiteral("Updating used devices OK"));
}

int TMirevoManager::GetUsed_ObjectDevices_Count() const {
    std::lock_guard lock(CS_UsedDeviceListAccess);
    return int(UsedDevicesList.size());
}

std::vector<int> TMirevoManager::UsedAddresses() const {
    std::lock_guard lock(CS_UsedDeviceListAccess);
    return UsedDevicesList;
}

// Looks for another object that plays a live stream with the same start time and hands over its
// base time, so that both can run on one time line. On false the output parameter is left
// untouched.
bool TMirevoManager::FindLiveStreamBaseTimeInUseAndSyncToIt(int aAddress, int64_t aStartZeit, int64_t aPlayPosition,
                                                            int64_t& aLiveStreamBaseTime) const {
    std::lock_guard lock(CS_UsedDeviceListAccess);
    for (const int a : UsedDevicesList) {
        if (a == aAddress) continue;
        const TMirevo_ObjectDevice* device = ObjectDevice(a);
        if (!device) continue;
        const int64_t base = device->Merker_LiveStreamBaseTime(), start = device->Merker_LiveStreamStartZeit();
        // A negative base or start means that the device has noted none. Only an equal start time
        // makes the two streams comparable.
        if (base < 0 || start < 0 || start != aStartZeit) continue;
        const TCustomCommand* load = device->Actual_LoadObjectCommand();
        // The other object's command has to cover the position, with both ends included. A base
        // time left behind by a command that has ended is not taken.
        if (!load || aPlayPosition < load->PossibleStartZeit() || aPlayPosition > load->GetMaxPosition()) continue;
        aLiveStreamBaseTime = base;
        return true;
    }
    return false;
}

int64_t TMirevoManager::ContextLiveClockPosition() { return CallOr(TransportServices().LiveClockPosition, int64_t{0}); }

// --- frame preparation ---------------------------------------------------------------------------

void TMirevoManager::RunOnIndexes(int Count, const std::function<void(int Index)>& Job, bool Multithreaded) {
    FRenderHelperThreadManager->Execute_Multithreaded(
        [&] {
            for (;;) {
                // Checked before each item, so a closing program does not work through a long
                // list. The remaining items are then not processed, and callers cannot take a
                // return as proof that every item was done.
                if (ApplicationFormClosed.load()) return;
                // The counter starts at -1, so the first thread to come gets index 0 and the next
                // one 1. Each thread takes a new index when it is done with the last, which
                // spreads uneven work. The counter is a member shared by all runs: a job must not
                // start another run itself.
                const int index = FRenderPrepareHelperCurrentIndex.fetch_add(1) + 1;
                if (index >= Count) return;
                Job(index);
            }
        },
        // With one item or none the helpers would only wake to find nothing
        // left: a still show's frames kept all of them waking. A few items
        // wake no more helpers than items beside the caller's.
        [this] { FRenderPrepareHelperCurrentIndex.store(-1); }, Multithreaded && Count > 1, Count - 1);
}

void TMirevoManager::RunOnUsedDevices(const std::function<void(int Address)>& Job, bool Multithreaded) {
    const std::vector<int>& used = UsedDevicesList;
    RunOnIndexes(
        int(used.size()), [&](int Index) { Job(used[size_t(Index)]); }, Multithreaded);
}

// Mixes counters, states and pointers that change when something is asked for or edited. It is
// cheap, since it does not touch the devices, and is formed before an evaluation so that a request
// arriving during it is not mistaken for one already handled.
uint64_t TMirevoManager::EvaluationRequestsKey() {
    uint64_t key = QMX_MixPictureKey(MirevoDeviceUpdateRequests(), FHoldRequests.load());
    // The lowest bit holds the output switch and the status stands above it, so the two cannot
    // cancel each other out in the mix.
    key = QMX_MixPictureKey(key, uint64_t(Status()) << 1 | uint64_t(Enabled()));
    // The cameras: a free one follows the input, the active scene, the
    // selected object.
    key = QMX_MixPictureKey(
        key, uint64_t(uint32_t(FCameraModeChangedTag.load())) << 32 | uint32_t(FCamerasInFreeMode.load()));
    key = QMX_MixPictureKey(key, uint64_t(reinterpret_cast<uintptr_t>(FActiveSceneDevice.load())));
    key = QMX_MixPictureKey(key, uint64_t(reinterpret_cast<uintptr_t>(FActually_Selected_ObjectDevice.load())));
    TCustomCommandListmanager* commands = DeviceCommandListManager();
    key = QMX_MixPictureKey(key, uint64_t(reinterpret_cast<uintptr_t>(commands)));
    if (auto* concrete = dynamic_cast<TCommandListmanager*>(commands)) {
        key = QMX_MixPictureKey(key, uint64_t(uint32_t(concrete->LastChangedTag())));
        key = QMX_MixPictureKey(key, uint64_t(uint32_t(concrete->CommandParametersLastChangedTag())));
        key = QMX_MixPictureKey(key, uint64_t(uint32_t(concrete->CommandInProgressLastChangedTag())));
    }
    if (FRenderer) {
        // The heads: which are shown, the back buffer's ratio.
        key = QMX_MixPictureKey(key, uint64_t(uint32_t(FRenderer->GlobalInitializationsCount())));
        const QSize backbuffer = FRenderer->Current_BackbufferSize();
        key = QMX_MixPictureKey(key, uint64_t(uint32_t(backbuffer.width())) << 32 | uint32_t(backbuffer.height()));
        key = QMX_MixPictureKey(key, uint64_t(FRenderer->ActuallyUsingMultiheadMode()));
        TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* presets = FRenderer->AdapterConfigurator();
        key = QMX_MixPictureKey(
            key, uint64_t(reinterpret_cast<uintptr_t>(presets ? presets->CurrentPreset_Rendered() : nullptr)));
    }
    return key;
}

// Extends the key of the requests by what the global device and the devices of the used addresses
// report as their inputs. The requests key is a parameter, because PrepareFrame passes one taken
// before the evaluation while SceneHoldStands passes a fresh one.
uint64_t TMirevoManager::EvaluationInputsKey(uint64_t RequestsKey) {
    uint64_t key = RequestsKey;
    FGlobalDevice->MixHeldInputs(key);
    for (int address : UsedDevicesList) {
        key = QMX_MixPictureKey(key, uint64_t(uint32_t(address)));
        FObjectDevices[size_t(address)]->MixHeldInputs(key);
        // Interactivity input that arrived (its values are live).
        for (int type = 0; type < cInteractivityKinds; ++type)
            key = QMX_MixPictureKey(
                key, uint64_t(reinterpret_cast<uintptr_t>(
                         FInteractivitySets[size_t(type) * MirevoDeviceAddressCount + size_t(address)].load())));
    }
    return key;
}

// The first position at which the present evaluation may no longer be right. Returning Position
// itself means that it cannot be kept even for the next frame.
int64_t TMirevoManager::EvaluationHoldsUntil(int64_t Position) {
    TCustomCommandListmanager* commands = DeviceCommandListManager();
    if (!commands) return Position;
    // Captured inputs and interactivity input are live.
    if (TCommandList* capture = commands->GetCommandList(TMirevoGlobalSetCaptureCommandsCommand::Class(), 0, false);
        capture && capture->CommandCount() > 0)
        return Position;
    for (const int address : UsedDevicesList)
        for (int type = 0; type < cInteractivityKinds; ++type)
            if (FInteractivitySets[size_t(type) * MirevoDeviceAddressCount + size_t(address)].load()) return Position;
    // The earliest end counts. If the global device holds until 5000 and two objects until 4200
    // and 9000, the result is 4200. Once a value at or below the position turns up, the remaining
    // objects need not be asked.
    int64_t until = FGlobalDevice->OutputHoldsUntil(Position);
    for (const int address : UsedDevicesList) {
        if (until <= Position) return Position;
        until = std::min(until, FObjectDevices[size_t(address)]->OutputHoldsUntil(Position));
    }
    return until;
}

// One full evaluation in the stages O, B, C and P. Each stage reads what the one before it has
// written, so the parallel runs must end before the next stage starts. Laps takes the time since
// the timer started at the end of O, B and C, not the length of each stage.
void TMirevoManager::EvaluateDevices(int64_t Position, bool Multithreaded, const QElapsedTimer& Timer,
                                     double (&Laps)[3]) {
    const auto lap = [&Timer] { return double(Timer.nsecsElapsed()) / 1.0e6; };
    {
        // Cleared under the lock, because DrawList reads the draw list from outside and the
        // parallel stage below adds to both lists.
        std::lock_guard lock(CS_DrawList_ObjectDevicesAddInternal);
        DrawList_ObjectDevices.clear();
        PrepareList_ObjectDevices.clear();
    }
    FGlobalDevice->Update_Device(Position);
    UpdateCaptureInputCommandList(Position);
    EvaluateInteractivityLimits(Position);
    // The helpers evaluate the lists looked up here, on the frame's thread.
    {
        TCustomCommandListmanager* commands = DeviceCommandListManager();
        auto* concrete = dynamic_cast<TCommandListmanager*>(commands);
        // The lookup is repeated only with another manager, another tag or a new list of used
        // devices. A manager that is not a TCommandListmanager has no tag to compare, so its lists
        // are looked up at every evaluation.
        const int tag = concrete ? concrete->LastChangedTag() : -1;
        if (commands != FListsResolvedFor || tag != FListsResolvedTag || !concrete || FUsedListChanged) {
            for (int address : UsedDevicesList) FObjectDevices[size_t(address)]->ResolveLists(commands);
            FListsResolvedFor = commands;
            FListsResolvedTag = tag;
            FUsedListChanged = false;
        }
    }
    // O: the objects, in parallel.
    RunOnUsedDevices(
        [this, Position](int Address) {
            TMirevo_ObjectDevice* object = FObjectDevices[size_t(Address)].get();
            // Decides whether the object is drawn. An object that is not drawn but has a
            // load-object command still goes into the second list, so its files can be prepared
            // ahead of its first visible frame.
            const bool draw = object->UpdateObject(Position, false);
            if (!draw) object->SetActual_DrawingIndex(-1);
            // The helpers append to shared vectors, hence the lock; the update itself stays
            // outside it so that the objects are still evaluated side by side. The resulting order
            // depends on the threads, and SortDrawList has to follow before the draw list is used
            // for drawing.
            std::lock_guard lock(CS_DrawList_ObjectDevicesAddInternal);
            if (draw) DrawList_ObjectDevices.push_back(object);
            if (object->Actual_LoadObjectCommand()) PrepareList_ObjectDevices.push_back(object);
        },
        Multithreaded);
    Laps[0] = lap();
    // B: the devices of each used address, in parallel.
    RunOnUsedDevices([this, Position](int Address) { FObjectDevices[size_t(Address)]->Update_DeviceBasics(Position); },
                     Multithreaded);
    Laps[1] = lap();
    // C: the world matrices of the used objects and the cameras of the
    // objects to draw, on this thread.
    for (int address : UsedDevicesList) FObjectDevices[size_t(address)]->Update_WorldMatrix(Position);
    for (TMirevo_ObjectDevice* object : PrepareList_ObjectDevices) object->Update_Scene(Position, true, false);
    Laps[2] = lap();
    // P: the objects to draw, in parallel.
    {
        const std::vector<TMirevo_ObjectDevice*>& prepare = PrepareList_ObjectDevices;
        RunOnIndexes(
            int(prepare.size()), [&](int Index) { prepare[size_t(Index)]->Update_Device(Position); }, Multithreaded);
    }
}

void TMirevoManager::PrepareFrame(int64_t Position) {
    QElapsedTimer timer;
    timer.start();
    const auto lap = [&timer] { return double(timer.nsecsElapsed()) / 1.0e6; };
    FRenderHelperThreadManager->ResetInfo_NumThreadLoops();
    {
        const TRendererServices& renderer = RendererServices();
        const int64_t now = renderer.FrameClockMS ? renderer.FrameClockMS()
                                                  : std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        std::chrono::steady_clock::now().time_since_epoch())
                                                        .count();
        // The first frame has no predecessor and gets 0. From 1000 to 1016 the interval is 16. A
        // clock that jumps back gives 0 instead of a negative interval, and the upper limit keeps
        // the value within 32 bits.
        const int64_t interval = FLastFrameBeginMS < 0 ? 0 : std::clamp<int64_t>(now - FLastFrameBeginMS, 0, INT32_MAX);
        FLastFrameBeginMS = now;
        FFrameIntervalMS.store(int32_t(interval));
    }
    CalculateUsedDevicesList(false);
    const bool multithreaded = UseMultithreading();
    // A playing show with nothing loading takes the devices' last evaluation
    // again while nothing under the position can change it: no command
    // begins, ends or fades, nothing was edited or asked for an update.
    const bool mayHold = Status() == msPlaying && FRenderer && !FRenderer->AnyObjectLoadingOrBusy();
    // Standing, loading or without a renderer the evaluation is not kept.
    if (!mayHold) FEvaluationHold.Valid = false;
    // Taken before the evaluation starts and used again afterwards to build the stored key. If
    // something is requested in between, the next frame computes another key and evaluates anew.
    const uint64_t requests = mayHold ? EvaluationRequestsKey() : 0;
    // The stretch includes From and excludes Until: kept from 1000 until 4000, it serves 3999 but
    // not 4000, and a jump back to 900 is evaluated as well. The full key stands last in the
    // condition because it walks over the used devices.
    FFrameEvaluationHeld = mayHold && FEvaluationHold.Valid && Position >= FEvaluationHold.From &&
                           Position < FEvaluationHold.Until && FEvaluationHold.Key == EvaluationInputsKey(requests);
    const double t0 = lap();
    // All three laps start at the same time, so a frame that takes a held evaluation shows 0 ms
    // for the stages it left out.
    double laps[3] = {t0, t0, t0};
    if (FFrameEvaluationHeld) {
        FEvaluationsHeld.fetch_add(1);
        std::lock_guard lock(CS_DrawList_ObjectDevicesAddInternal);
        DrawList_ObjectDevices = FEvaluationHold.DrawList;
    } else {
        // Dropped before the devices are touched. If the evaluation throws, the next frame does
        // not find a hold that describes a state the devices are no longer in.
        FEvaluationHold.Valid = false;
        EvaluateDevices(Position, multithreaded, timer, laps);
        // While values move (a fade, a command that just began) the next
        // frame is evaluated anyway: the positions they hold for are looked
        // for once an evaluation changed nothing.
        const auto moved = [this](int Address) {
            const TMirevo_ObjectDevice* object = FObjectDevices[size_t(Address)].get();
            for (const TMirevo_ValueDevice* device : std::initializer_list<const TMirevo_ValueDevice*>{
                     object, object->Scene(), object->MaskCoords(), object->Modifier(), object->Light()})
                if (device && device->StatusChanged()) return true;
            return object->WorldMatrixChanged();
        };
        if (mayHold && std::none_of(UsedDevicesList.begin(), UsedDevicesList.end(), moved)) {
            const int64_t until = EvaluationHoldsUntil(Position);
            // The requests counted before it began (one made meanwhile is
            // evaluated at the next frame), the commands in force it found.
            FEvaluationHold.Key = EvaluationInputsKey(requests);
            // An end at or before the position means that nothing can be kept. The key and the
            // stretch are stored in any case, but without this flag nobody uses them.
            FEvaluationHold.Valid = until > Position;
            FEvaluationHold.From = Position;
            FEvaluationHold.Until = until;
            std::lock_guard lock(CS_DrawList_ObjectDevicesAddInternal);
            FEvaluationHold.DrawList = DrawList_ObjectDevices;
        }
    }
    const double tO = laps[0], tB = laps[1], tC = laps[2];
    const double tP = lap();
    // The drawn objects' scene objects (world matrix, camera, heads, the
    // projected centre) before the sort, which reads their status.
    {
        const std::vector<TMirevo_ObjectDevice*>& drawn = DrawList_ObjectDevices;
        RunOnIndexes(
            int(drawn.size()), [&](int Index) { drawn[size_t(Index)]->PrepareObjectDrawer(); }, multithreaded);
    }
    SortDrawList(DrawList_ObjectDevices);
    // The place in the sorted list, with 0 drawn first. EvaluateDevices has set -1 for the objects
    // that are not drawn.
    for (size_t i = 0; i < DrawList_ObjectDevices.size(); ++i)
        DrawList_ObjectDevices[i]->SetActual_DrawingIndex(int(i));
    ChooseBackbufferAATechnique();
    {
        // What a click on the output picks from, in draw order.
        std::vector<TMirevoPickCandidate> pick;
        // Collected in a local list and exchanged under the lock at the end, so a click that is
        // being handled waits for the exchange only. The last field marks an object whose colour
        // is zero in all four channels.
        pick.reserve(DrawList_ObjectDevices.size());
        for (const TMirevo_ObjectDevice* device : DrawList_ObjectDevices)
            if (const TMirevo_CompleteObjectDeviceStatus* status = device->DrawStatus()) {
                const TD3DCOLORVALUE& c = status->S.ObjectColor;
                pick.push_back({device->Address(), status->S.Center.x, status->S.Center.y,
                                c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0});
            }
        std::lock_guard lock(CS_DrawList_ObjectDevicesAddInternal);
        FPickCandidates.swap(pick);
    }
    const double tS = lap();
    CurrentFrameCompletetlyRendered = true;
    // The renderer's information block shows the line with the frame's
    // statistics; without the block nobody reads it, and formatting it took
    // a tenth of an unchanged frame's time.
    if (FRenderer && FRenderer->InfoMode())
        FRenderer->SetPrepareFrameTimeStr(
            QStringLiteral("\nPrepared %1 of %2 objects,  Threadjobs: %3 on %4 threads,  Timing: O: %5ms B: %6ms "
                           "C: %7ms +P: %8ms Total: %9ms")
                .arg(PrepareList_ObjectDevices.size(), 2, 10, QLatin1Char('0'))
                .arg(UsedDevicesList.size(), 2, 10, QLatin1Char('0'))
                .arg(FRenderHelperThreadManager->Info_NumThreadLoops(), 4, 10, QLatin1Char('0'))
                .arg(FRenderHelperThreadManager->RenderPrepareHelperThreadCount_Used())
                .arg(tO - t0, 0, 'f', 2)
                .arg(tB - tO, 0, 'f', 2)
                .arg(tC - tB, 0, 'f', 2)
                .arg(tS - tC, 0, 'f', 2)
                .arg(tS, 0, 'f', 2));
    (void)tP;
}

void TMirevoManager::FinishFrame() {
    // The devices stand as the evaluation taken again left them.
    if (FFrameEvaluationHeld) return;
    // Ends the status of this frame for the used devices. During shutdown the work stays on this
    // thread.
    RunOnUsedDevices([this](int Address) { FObjectDevices[size_t(Address)]->Reset_Status(false); },
                     UseMultithreading() && !ApplicationIsShuttingDown.load());
    // Cleared only now, when the frame is finished, because the markers tell the objects during
    // the frame that a mask or modifier device they use has changed.
    for (auto& marker : MaskCoords_StatusChanged) marker.store(false);
    for (auto& marker : Modifier_StatusChanged) marker.store(false);
}

void TMirevoManager::SortDrawList(std::vector<TMirevo_ObjectDevice*>& List) {
    // One object is in order (a standing picture sorts every frame).
    if (List.size() < 2) return;
    // The keys are built once, before sorting, since each needs casts and a look at the drawer.
    // The sort returns places in the list: the order 2, 0, 1 puts List[2] first, then List[0] and
    // List[1].
    std::vector<TMirevoDrawSortKey> keys;
    keys.reserve(List.size());
    for (const TMirevo_ObjectDevice* device : List) keys.push_back(drawSortKey(device));
    std::vector<TMirevo_ObjectDevice*> sorted;
    sorted.reserve(List.size());
    for (size_t i : MirevoDrawSortOrder(keys)) sorted.push_back(List[i]);
    List.swap(sorted);
}

void TMirevoManager::ChooseBackbufferAATechnique() {
    if (!FRenderer) return;
    const int32_t wanted = FRenderer->AntialiasingMode_Wanted();
    const TQMX_Renderer_AntialiasingMode* mode = wanted > 0 ? FRenderer->GetAntialiasingModePtr(wanted) : nullptr;
    // The first object of the draw order that draws to the screen.
    const TMirevo_ObjectDevice* screen = nullptr;
    // Needs the sorted list. An object without a set-parameters command, or with a relative target
    // of 0, draws to the screen, and the first such object decides.
    for (const TMirevo_ObjectDevice* device : DrawList_ObjectDevices) {
        const auto* c = dynamic_cast<const TMirevoObjectSetParametersCommand*>(device->Actual_SetParametersCommand());
        if (!c || c->SetParametersStatus.Rendertarget_RelativeDevice == 0) {
            screen = device;
            break;
        }
    }
    bool rayTracing = false;
    if (screen && mode && mode->_Type == ast_MSAA_DLSS)
        if (TQMX_Object_Drawer* drawer = screen->ObjectDrawer())
            if (TQMX_D3D_Image* image = drawer->ScreenImage()) rayTracing = image->ShaderUsesRayTracing();
    // The technique in use so far is an input as well as the result, so this has to be called once
    // per frame with the member unchanged in between.
    FBackbufferAATechniqueToUse =
        MirevoBackbufferAATechnique(mode, screen != nullptr, rayTracing, FBackbufferAATechniqueToUse);
    FRenderer->SetBackbufferAATechniqueToUse(FBackbufferAATechniqueToUse);
}

int TMirevoManager::PickSearch(const QPoint& MausPos, int ActualDeviceAddress) {
    if (!FOutputForm) return -1;
    const QSize client = FOutputForm->property("size").toSize();
    float x = 0, y = 0;
    // Turns the mouse position into the coordinates of the picture, using the size of the window.
    // A position that cannot be converted picks nothing, which is reported as -1, the same as a
    // missing window.
    if (!MirevoPickPoint(MausPos.x(), MausPos.y(), client.width(), client.height(), x, y)) return -1;
    std::vector<TMirevoPickCandidate> candidates;
    {
        // Copied under the lock and searched outside it, so the frame preparation is not held up
        // by the search.
        std::lock_guard lock(CS_DrawList_ObjectDevicesAddInternal);
        candidates = FPickCandidates;
    }
    return MirevoPickSearch(candidates, x, y, ActualDeviceAddress);
}

// The address picked last goes into the search, and the new result takes its place in the
// renderer. A click that hits nothing stores -1 and so clears the earlier pick.
int TMirevoManager::PickAt(const QPoint& MausPos) {
    const int before = FRenderer ? FRenderer->PickActualAddress() : -1;
    const int picked = PickSearch(MausPos, before);
    if (FRenderer) FRenderer->SetPickActualAddress(picked);
    if (picked >= 0)
        ManagerLog(QStringLiteral("Picked object@Address[%1]").arg(picked));
    else
        ManagerLog(QStringLiteral("Picked no object"));
    return picked;
}

// Returns a copy, so the caller can walk over it while the next frame fills the member again. The
// device pointers in it stay valid as long as the banks do.
std::vector<TMirevo_ObjectDevice*> TMirevoManager::DrawList() const {
    std::lock_guard lock(CS_DrawList_ObjectDevicesAddInternal);
    return DrawList_ObjectDevices;
}

int64_t TMirevoManager::FramePosition() {
    // While the position moves the transport's clock thread rests between
    // its passes: a frame shows the position at its own preparation, not
    // the one of the last pass (up to a refresh old). A renderer that steps
    // with the transport takes the position it was handed.
    if (GlobalMediaManager && GlobalMediaManager->ClockResting() && Status() == msPlaying &&
        !(FRenderer && FRenderer->WaitFor_UpdatedAndWaiting_Event()))
        return GlobalMediaManager->PlayPositionNow();
    return PlayPosition();
}

// Raises a counter instead of clearing the hold itself, which belongs to the frame. The counter is
// part of the key, so the stored key no longer matches at the next comparison. A call during an
// evaluation counts too, because the key stored for it was taken before.
void TMirevoManager::InvalidateEvaluationHold() {
    FHoldRequests.fetch_add(1);
    if (FRenderer) FRenderer->SlowSpeedRendering_Break();
}

// Tells the renderer for how many milliseconds the present picture will stay valid. 0 means that
// no such promise can be made.
int64_t TMirevoManager::SceneHoldsMS() const {
    if (!FFramePrepared || !FEvaluationHold.Valid || Status() != msPlaying || !GlobalMediaManager) return 0;
    if (FFramePosition < FEvaluationHold.From || FFramePosition >= FEvaluationHold.Until) return 0;
    // A rate fade's goal may be faster than the rate now: the stretch is
    // reckoned at the faster of both.
    const double rate = std::max(GlobalMediaManager->PlaybackRate(), GlobalMediaManager->PlaybackRate_FadeDest());
    // Written as a negation so that a rate that is not a number ends here too, as do 0 and
    // backward playback, before the division.
    if (!(rate > 0)) return 0;
    // The remaining stretch is converted to milliseconds and divided by the rate: 500 ms of show
    // time at double speed last 250 ms. The limit in the next line keeps the result convertible to
    // an integer at very small rates.
    const double ms = double(FEvaluationHold.Until - FFramePosition) / (double(PositionUnitsPerMS) * rate);
    return ms < 1.0e9 ? int64_t(ms) : int64_t(1000000000);
}

// Asks whether the held evaluation would still be taken now, without preparing a frame. Both parts
// of the key are computed afresh and compared with the stored one. If the access is not free at
// once, the answer is no.
bool TMirevoManager::SceneHoldStands() {
    if (!FEvaluationHold.Valid || Status() != msPlaying) return false;
    // The held inputs name commands and lists: they are looked at under the
    // shared access, not waited for (an edit under way ends the hold).
    TCustomCommandListmanager* commands = DeviceCommandListManager();
    if (!commands || !commands->Enter_CS_CommandListManager(false, 0)) return false;
    bool stands = false;
    try {
        stands = FEvaluationHold.Key == EvaluationInputsKey(EvaluationRequestsKey());
    } catch (...) {
    }
    // Reached after an exception as well, so the shared access is given back in each case. The
    // answer is then still false.
    commands->Leave_CS_CommandListManager(false);
    return stands;
}

void TMirevoManager::DoPrepareScene(void* /*Sender*/) {
    // All three flags are reset before the first possible return. The later stages would otherwise
    // draw or release on the strength of the frame before.
    FFramePrepared = false;
    FFrameLeaveActualValuesCS = false;
    CurrentFrameCompletetlyRendered = false;
    // A frame that prepares nothing keeps no evaluation for the next.
    const auto notPrepared = [this] { FEvaluationHold.Valid = false; };
    if (!GlobalFinishedInitialization.load() || (GlobalMediaManager && !GlobalMediaManager->UpdateDevices())) {
        ShowBusyLoading();
        notPrepared();
        return;
    }
    TCustomCommandListmanager* commands = DeviceCommandListManager();
    // No project is bound. The used devices are still recalculated, so that the objects of a
    // closed project let go of their values, and the waiting text is removed.
    if (!commands) {
        if (FRenderer) FRenderer->SetBusyLoadingStr(QString());
        CalculateUsedDevicesList(false);
        notPrepared();
        return;
    }
    // Waits only for a limited time. If an edit keeps the commands longer, this frame shows the
    // waiting text and the next one tries again.
    if (!commands->Enter_CS_CommandListManager(false, 100)) {
        ShowBusyLoading();
        notPrepared();
        return;
    }
    // From here on the access is kept beyond this method, also on the early returns and after an
    // exception. DoFinishedRendering gives it back, so the renderer has to call that after each
    // prepare stage.
    FFrameCommandAccess = commands;
    // The devices' actual values are the frame's until it is rendered.
    FFrameLeaveActualValuesCS = TGlobalDevice_Manager::Instance().Enter_CS_Actuals();
    try {
        // Asked a second time, because the state may have changed while this thread waited for the
        // two accesses.
        if (GlobalMediaManager && !GlobalMediaManager->UpdateDevices()) {
            if (FRenderer) FRenderer->SetBusyLoadingStr(QStringLiteral("busy updating devices..."));
            notPrepared();
            return;
        }
        if (!commands->AllowCommandsAccess_Mode()) {
            if (FRenderer) FRenderer->SetBusyLoadingStr(QStringLiteral("busy updating commands..."));
            notPrepared();
            return;
        }
        FFramePosition = FramePosition();
        PrepareFrame(FFramePosition);
        if (FRenderer) FRenderer->SetBusyLoadingStr(QString());
        // Set last. If the preparation throws, the flag stays false, and the shadow, scene and
        // finish stages leave the half-prepared devices alone.
        FFramePrepared = true;
    } catch (...) {
        ManagerLog(QStringLiteral("DoPrepareScene exception: ") + ExceptionText(std::current_exception()));
    }
}

bool TMirevoManager::ObjectHasShadowCastingLight(const TMirevo_ObjectDevice* Device) const {
    const auto* c = dynamic_cast<const TMirevoObjectSetParametersCommand*>(Device->Actual_SetParametersCommand());
    if (!c) return false;
    const TQMX_SetParametersStatus P = MirevoResolvedSetParametersStatus(c, Device->Address());
    // A light is named by its address. Addresses outside the bank are skipped, and a light whose
    // device casts shadows counts only if the object at the same address has a load-object
    // command.
    for (int k = P.UsedLights.LightsCount - 1; k >= 0; --k) {
        const int a = P.UsedLights.Lights[k];
        if (a < 0 || a >= MirevoDeviceAddressCount || !FLightDevices[size_t(a)]->Status.S.CastsShadows) continue;
        if (dynamic_cast<TMirevoObjectLoadObjectCommand*>(FObjectDevices[size_t(a)]->Actual_LoadObjectCommand()))
            return true;
    }
    return false;
}

void TMirevoManager::DoRenderShadowMaps(void* /*Sender*/) {
    // The objects lit by a shadow-casting light draw their shadow-map
    // passes (the renderer's scene pass does not raise this stage: the
    // techniques' shadow-map passes are not run).
    if (!FRenderer || !FFramePrepared) return;
    try {
        const int64_t position = FFramePosition;
        for (TMirevo_ObjectDevice* device : DrawList()) {
            TQMX_Object_Drawer* drawer = device->ObjectDrawer();
            TQMX_D3D_Image* image = drawer ? drawer->ScreenImage() : nullptr;
            auto* command = dynamic_cast<TMirevoObjectLoadObjectCommand*>(device->Actual_LoadObjectCommand());
            // Skips objects whose picture is not loaded yet, whose command has been deleted and
            // whose command begins after this frame's position.
            if (!image || !image->FObjectLoaded.load() || !command || command->CommandDeleted() ||
                command->PossibleStartZeit() > position)
                continue;
            const std::vector<int>& heads = command->LoadOnHeadsList();
            if (!heads.empty() && std::find(heads.begin(), heads.end(), FRenderer->CurrentHead_Index()) == heads.end())
                continue;
            // The access area is entered without waiting; an object that is busy is left out of
            // this pass. The costlier search through the lights comes first, so the area is not
            // entered for objects that have none with shadows.
            if (!ObjectHasShadowCastingLight(device) || !image->Enter_ObjectAccessArea(0)) continue;
            // Looked at again inside the area, since the picture may have been unloaded between
            // the first test and the entry.
            if (image->FObjectLoaded.load()) {
                drawer->Draw();
                drawer->AddToCommandListArray();
            }
            image->Leave_ObjectAccessArea();
        }
    } catch (...) {
        ManagerLog(QStringLiteral("DoRenderShadowMaps exception: ") + ExceptionText(std::current_exception()));
    }
}

// Without the restriction the renderer unloads everything at once. With it, only loaded objects
// are unloaded whose load-object command is selected and spans the play position, both ends
// included.
void TMirevoManager::UnLoadObjects(bool SelectedAndWithinLocatorONLY) {
    InvalidateEvaluationHold();
    if (!Enabled()) return;
    if (!SelectedAndWithinLocatorONLY) {
        if (FRenderer) FRenderer->UnloadObjects();
        return;
    }
    const QString text = QStringLiteral("Unloading selected objects within locator...");
    ManagerLog(text);
    const int64_t position = PlayPosition();
    for (int a = 0; a < MirevoDeviceAddressCount; ++a) {
        TMirevo_ObjectDevice* device = FObjectDevices[size_t(a)].get();
        TQMX_Object_Drawer* drawer = device->ObjectDrawer();
        TQMX_D3D_Image* image = drawer ? drawer->ScreenImage() : nullptr;
        TCustomCommand* command = device->Actual_LoadObjectCommand();
        if (!command || !image || !image->FObjectLoaded.load() || !command->Selected() ||
            command->MinPosition() > position || position > command->MaxPosition())
            continue;
        ManagerLog(text + QStringLiteral("@Address[%1]...").arg(a));
        // After the unload the device forgets its actual commands, so that the next evaluation
        // does not treat the object as already set up.
        image->UnloadObject(false);
        device->Reset_Actuals(false);
    }
    ManagerLog(text + QStringLiteral("OK"));
}

// Works also while the output is off, unlike UnLoadObjects, and takes the modifier images along.
void TMirevoManager::ForceUnloadObjects() {
    InvalidateEvaluationHold();
    for (auto& device : FObjectDevices)
        if (TQMX_Object_Drawer* drawer = device ? device->ObjectDrawer() : nullptr)
            if (TQMX_D3D_Image* image = drawer->ScreenImage()) image->Assign_Nil();
    for (auto& device : FModifierDevices)
        if (TQMX_D3D_ImageServer_ModifierImage* image = device ? device->ScreenModifierImage() : nullptr)
            image->Assign_Nil();
}

// Draws the objects that have another object as their target into that object's texture, and
// returns how many were drawn. DoRenderScene calls it on the first head only, before the head's
// own pass begins.
int TMirevoManager::DrawIntoRenderTargets(const std::vector<TMirevo_ObjectDevice*>& List) {
    TQMX_D3D12_Renderer_CommandManager* graphics = FRenderer->D3D12_CommandManager_Graphics();
    TQMX_D3D12_Renderer_CommandList* rendererList = graphics ? graphics->Renderer_CommandList() : nullptr;
    if (!rendererList) return 0;
    if (!FRenderTargetDrawKit) FRenderTargetDrawKit = std::make_unique<TQMX_ImageObjectDrawKit>();
    // Binding a target changes the viewport of the command list. The head's viewport is kept here
    // and put back at the end.
    const zelgpu::TGpuViewport headViewport = rendererList->LastSetViewport12;
    int drawn = 0;
    bool bound = false;
    for (TMirevo_ObjectDevice* device : List) {
        TMirevo_ObjectDevice* target = device->RenderTargetObject();
        if (!target) continue;
        TQMX_Object_Drawer* drawer = device->ObjectDrawer();
        TQMX_Object_Drawer* targetDrawer = target->ObjectDrawer();
        TQMX_D3D_Image* image = targetDrawer ? targetDrawer->ScreenImage() : nullptr;
        const TMirevo_CompleteObjectDeviceStatus* targetStatus = target->DrawStatus();
        if (!drawer || !drawer->ScreenImage() || !drawer->ScreenImage()->FObjectLoaded.load()) continue;
        const auto* parameters =
            dynamic_cast<TMirevoObjectSetParametersCommand*>(device->Actual_SetParametersCommand());
        const int level = parameters ? parameters->SetParametersStatus.Rendertarget_TextureLevel : 0;
        // Only once a frame for the eye, and only into a loaded target.
        if (!drawer->ScreenImage()->FIsFirstTimeDrawingInThisFrameForEye[FRenderer->Stereo3D_EyeBoolIndex() ? 1 : 0])
            continue;
        // Becomes true only when the target object is loaded, could be entered and its surface was
        // bound. Otherwise the draw is left out for this frame and reported below.
        bool ready = false;
        if (image && targetStatus && image->Enter_ObjectAccessArea(0)) {
            TQMX_Renderer_Surface* surface = nullptr;
            TQMX_Renderer_DepthStencilSurface* depth = nullptr;
            if (image->BeginOtherObjectsDraw(*FRenderer, level, *targetStatus, surface, depth) &&
                FRenderTargetDrawKit->BeginTarget(*FRenderer, surface, depth)) {
                ready = bound = true;
                if (drawer->DrawInHead(*FRenderTargetDrawKit, 0, device->DrawAlpha())) {
                    ++drawn;
                    device->SetRenderTargetNotReadyLogged(false);
                }
                image->EndOtherObjectsDraw(*FRenderer, surface);
            }
            image->Leave_ObjectAccessArea();
        }
        // Logged once and not in every frame. The mark is taken back by the next successful draw,
        // so a later failure is reported again.
        if (!ready && !device->RenderTargetNotReadyLogged()) {
            device->SetRenderTargetNotReadyLogged(true);
            ManagerLog(drawer->ScreenImage()->BasicObjectName() +
                       QStringLiteral(".Draw skipped: Dest-Object\u00b4s Rendertarget not ready"));
        }
    }
    // Nothing has to be put back if no target was bound.
    if (bound) {
        // The heads' scene pass goes on with its own viewport.
        rendererList->SetViewport12(headViewport);
        // The scissor is given by its edges, not by its size: a viewport at 100, 50 with 800 by
        // 600 gives 100, 50, 900, 650.
        const zelgpu::TGpuRect scissor{int32_t(headViewport.TopLeftX), int32_t(headViewport.TopLeftY),
                                       int32_t(headViewport.TopLeftX + headViewport.Width),
                                       int32_t(headViewport.TopLeftY + headViewport.Height)};
        rendererList->CommandList->RSSetScissorRects(1, &scissor);
    }
    return drawn;
}

void TMirevoManager::DoRenderScene(void* /*Sender*/) {
    // The frame holds the command access from its prepare event on, so the
    // load-object commands of the draw list stay as they are here. Each
    // drawn object's image object draws itself into the bound head; the
    // objects drawing into other objects' render targets come first in the
    // list and draw into those on the first head.
    if (!FRenderer || !FFramePrepared) return;
    try {
        if (!FImageObjectDrawKit) FImageObjectDrawKit = std::make_unique<TQMX_ImageObjectDrawKit>();
        int drawn = 0;
        const std::vector<TMirevo_ObjectDevice*> list = DrawList();
        // The contents of the render targets do not depend on the head, so they are drawn once,
        // with head 0, and the later heads use the finished textures.
        if (FRenderer->CurrentHead_Index() == 0) drawn += DrawIntoRenderTargets(list);
        if (FImageObjectDrawKit->BeginHead(*FRenderer)) {
            // The cameras are made per head of the rendered preset, by its
            // place.
            const int head = FRenderer->ActuallyUsingMultiheadMode() ? FRenderer->CurrentHead_Index() : 0;
            const auto drawsHere = [&](TMirevo_ObjectDevice* Device) { return DrawsInCurrentHead(Device); };
            // After the last object that may test the head's depth nothing
            // reads what the ones before it wrote there (the passes after
            // the objects bind the head without it, the next frame clears
            // it; a test that always passes reads nothing).
            const auto lastTest = std::find_if(list.rbegin(), list.rend(), [&](TMirevo_ObjectDevice* Device) {
                return drawsHere(Device) && Device->ObjectDrawer()->DrawMayTestDepth();
            });
            // A reverse iterator's base stands one behind its element, and the step back leads to
            // the element itself. If the last test is at index 3 of 5, the objects 0 to 2 are told
            // that later draws read their depth, while 3 and 4 are not. Without a test it is the
            // start of the list, and no object is told so.
            const auto readFrom = lastTest == list.rend() ? list.begin() : std::prev(lastTest.base());
            // The renderer leaves the depth's clear out while no object was to
            // test it: one that does now (its load came in since) has it.
            if (lastTest != list.rend()) FRenderer->ClearHeadDepthIfPending();
            // The objects beneath the last one that covers the whole head
            // with its opaque texels, as it did with the same inputs the last
            // time, are not seen: pictures whose draw changes nothing else
            // are left out (and count as drawn).
            auto seenFrom = list.begin();
            // Searched from the end, because the objects at the end are drawn on top. The first
            // hit is the uppermost covering object, and it hides the most.
            for (auto it = list.end(); it != list.begin();) {
                --it;
                if (!drawsHere(*it)) continue;
                if ((*it)->ObjectDrawer()->CoversHeadAsBefore(*FImageObjectDrawKit, head, (*it)->DrawAlpha())) {
                    seenFrom = it;
                    break;
                }
            }
            const size_t beneath = size_t(seenFrom - list.begin());
            std::vector<char> wouldDraw(beneath, 0);
            bool leaveOut = beneath > 0;
            // All or nothing: if one object beneath cannot give a still key, its draw may change
            // something besides the picture, and then all of them are drawn as usual. The loop
            // ends at that object.
            for (size_t i = 0; leaveOut && i < beneath; ++i) {
                if (!drawsHere(list[i])) continue;
                uint64_t key = 0;
                bool willDraw = false;
                leaveOut = list[i]->ObjectDrawer()->StillDrawKey(head, list[i]->DrawAlpha(), key, willDraw);
                wouldDraw[i] = willDraw;
            }
            for (auto it = list.begin(); it != list.end(); ++it) {
                TMirevo_ObjectDevice* device = *it;
                if (!drawsHere(device)) continue;
                if (leaveOut && it < seenFrom) {
                    // Adds 1 for an object that would have drawn and 0 for the others, so the
                    // count is the same as with a full pass.
                    drawn += wouldDraw[size_t(it - list.begin())];
                    continue;
                }
                FImageObjectDrawKit->SetLaterDrawsReadDepth(it < readFrom);
                if (device->ObjectDrawer()->DrawInHead(*FImageObjectDrawKit, head, device->DrawAlpha())) ++drawn;
            }
            // Back to the cautious setting for draws outside this loop, which have not been
            // checked against the list.
            FImageObjectDrawKit->SetLaterDrawsReadDepth(true);
        }
        FSceneImagesDrawn.store(drawn);
    } catch (...) {
        ManagerLog(QStringLiteral("DoRenderScene exception: ") + ExceptionText(std::current_exception()));
    }
}

// The rule for who takes part in a head, shared by DoRenderScene and SceneMayTestDepth so that
// both speak of the same objects. It is true only with a drawer present, which is why the callers
// use ObjectDrawer() without a test of their own.
bool TMirevoManager::DrawsInCurrentHead(TMirevo_ObjectDevice* Device) const {
    return !Device->RenderTargetObject() && Device->ObjectDrawer() &&
           !loadedOnOtherHeadsOnly(Device, FRenderer->CurrentHead_ID());
}

bool TMirevoManager::SceneMayTestDepth() {
    // Before a frame is prepared DoRenderScene draws nothing.
    if (!FRenderer || !FFramePrepared) return false;
    const std::vector<TMirevo_ObjectDevice*> list = DrawList();
    return std::any_of(list.begin(), list.end(), [&](TMirevo_ObjectDevice* Device) {
        return DrawsInCurrentHead(Device) && Device->ObjectDrawer()->DrawMayTestDepth();
    });
}

// Builds a key of everything that determines this head's picture. If it equals the key of the last
// picture, the head need not be drawn again. False means that no key can be given and the scene
// has to be drawn.
bool TMirevoManager::SceneStillKey(uint64_t& Key, int32_t& Objects) {
    // The walk of DoRenderScene, each step in the key.
    Key = 0;
    Objects = 0;
    if (!FRenderer || !FFramePrepared) return false;
    const std::vector<TMirevo_ObjectDevice*> list = DrawList();
    const int head = FRenderer->ActuallyUsingMultiheadMode() ? FRenderer->CurrentHead_Index() : 0;
    for (TMirevo_ObjectDevice* device : list) {
        // Objects drawing into render targets change those by themselves.
        if (device->RenderTargetObject()) return false;
        Key = QMX_MixPictureKey(Key, uint64_t(uint32_t(device->Address())));
        TQMX_Object_Drawer* drawer = device->ObjectDrawer();
        // Mixed in before the test for null, so that an object that gains or loses its drawer
        // changes the key although it adds nothing else.
        Key = QMX_MixPictureKey(Key, uint64_t(reinterpret_cast<uintptr_t>(drawer)));
        if (!drawer) continue;
        const bool elsewhere = loadedOnOtherHeadsOnly(device, FRenderer->CurrentHead_ID());
        Key = QMX_MixPictureKey(Key, uint64_t(elsewhere));
        if (elsewhere) continue;
        bool draws = false;
        // One object that cannot describe its draw makes the whole scene undescribable. Objects
        // counts only those that would really draw, as the counter in DoRenderScene does.
        if (!drawer->StillDrawKey(head, device->DrawAlpha(), Key, draws)) return false;
        if (draws) ++Objects;
    }
    Key = QMX_MixPictureKey(Key, uint64_t(list.size()));
    return true;
}

bool TMirevoManager::UpdateChangedAndFreeUnusedImages() {
    if (!Enabled()) return false;
    ManagerLog(QStringLiteral("Updating changed devices..."));
    bool changed = false;
    // Runs through the whole bank even after the first change, because each device has to bring
    // its own files up to date. The result only tells whether there was at least one.
    for (auto& device : FObjectDevices)
        if (device && device->Update_Changed_ImageFiles()) changed = true;
    ForceFreeUnusedImages();
    return changed;
}

void TMirevoManager::ForceFreeUnusedImages() {
    if (TGlobalImageDateiManager* list = GlobalImageDateiManager.load()) list->ForceFreeUnused_Images();
}

void TMirevoManager::ForceReloadObjects(bool ForceUpdateOnly) {
    InvalidateEvaluationHold();
    if (!Enabled()) return;
    for (auto& device : FObjectDevices) {
        if (!device) continue;
        // With ForceUpdateOnly the objects keep what they have loaded and are marked for an
        // update; otherwise each one is told to load again. The modifier devices below are marked
        // for an update in both cases.
        if (ForceUpdateOnly)
            device->SetNeedsUpdate_Object(true);
        else
            device->ForceReloadObject();
    }
    for (auto& device : FModifierDevices)
        if (device) device->SetNeedsUpdate_Object(true);
}

void TMirevoManager::DoFinishedRendering(void* /*Sender*/) {
    try {
        // A frame that was not prepared has no status to reset. The flags and accesses below are
        // dealt with in any case, because the prepare stage may have taken them before it gave up.
        if (FFramePrepared) FinishFrame();
    } catch (...) {
        ManagerLog(QStringLiteral("DoFinishedRendering exception: ") + ExceptionText(std::current_exception()));
    }
    FFramePrepared = false;
    // Given back in the reverse order of DoPrepareScene: the actual values first, then the command
    // access.
    if (FFrameLeaveActualValuesCS) {
        FFrameLeaveActualValuesCS = false;
        TGlobalDevice_Manager::Instance().Leave_CS_Actuals();
    }
    // The member is emptied before the access is left. If this stage is called again without a new
    // prepare stage, it finds null and does not leave an access it does not hold.
    if (TCustomCommandListmanager* commands = std::exchange(FFrameCommandAccess, nullptr))
        commands->Leave_CS_CommandListManager(false);
}
