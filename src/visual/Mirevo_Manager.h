#pragma once
// The visual output manager: made by the transport, it owns the render
// devices (the global device and 300 each of scene, object, mask-coordinates,
// modifier and light devices), the render-prepare helper threads and, once
// handed to it, the renderer, whose four scene events it handles. Each frame
// it prepares the used object devices (addresses holding commands on object
// tracks) from the project's command lists at the play position.

#include "platform/PlatformDisplayModes.h"
#include "services/RendererServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_DrawSort.h"
#include "visual/Mirevo_ManagerIniSettings.h"
#include "visual/Mirevo_OutputControl.h"
#include "visual/QMX_MultithreadExecuter_Manager.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QObject;
class TCustomCommandListmanager;
class TMirevo_GlobalDeviceSettings;
class TQMX_D3D_Renderer;
class TQMX_InteractivityValueClass;
class TMirevoManager;

// The program's one manager while it exists (an observer; the transport owns it).
extern std::atomic<TMirevoManager*> GlobalMirevoManager;

// Every log line of the manager: the program log, source "ZEL mirevo manager".
void ManagerLog(const QString& Text);

// The output's busy text after Current: "loading (P%)..." while the
// progress window shows (ProgressPercent >= 0), else "busy" growing by a dot
// per frame and starting over past ten characters.
QString MirevoBusyLoadingText(const QString& Current, double ProgressPercent);

class TMirevoManager final : public IMirevoManager, public IMirevoDeviceContext {
public:
    // HelperThreads: render-prepare helper threads (negative: as the settings
    // file says, by default the cores less one). The renderer is handed over
    // with AdoptRenderer; the command lists, the live clock and the frame
    // clock come from the transport's and the renderer's services.
    explicit TMirevoManager(int HelperThreads = -1);
    // The construction in two halves, so that the start-up can make the
    // 1,500 devices on a thread of its own while it waits for the graphics
    // driver: this one makes only the device banks and the render-prepare
    // helper threads (it reads no settings, logs nothing and is not yet the
    // program's manager; the thread that calls CompleteCreation must see its
    // end, a joined thread's, say), and CompleteCreation does the rest, once,
    // on the main thread. A manager freed before that frees its devices and
    // helper threads and nothing else.
    struct TDevicesFirst {};
    TMirevoManager(TDevicesFirst, int HelperThreads = -1);
    void CompleteCreation();
    ~TMirevoManager() override;
    TMirevoManager(const TMirevoManager&) = delete;
    TMirevoManager& operator=(const TMirevoManager&) = delete;

    // --- IMirevoManager -----------------------------------------------------------
    void Finished_Initialization() override;
    void Before_ShutDown() override;
    // Stopped, paused or playing; the output shows "Stopped" or "Paused"
    // and the video players follow the clock again.
    void SetStatus(TMediaStatus Status) override;
    void SetPlayPosition(int64_t Position) override;
    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    TMirevoManagerSettings GetSettings() override;
    void SetSettings(const TMirevoManagerSettings& Settings) override;
    void LoadValues(TSectionItemDatei& ProjektDatei) override;
    void SaveValues(TSectionItemDatei& ProjektDatei) override;
    bool CheckSystemSettings() override { return true; }
    void BeginGlobalFreezeScreenIfEnabled() override { (void)TryBeginGlobalFreezeScreenIfEnabled(); }
    bool GetFullScreen() const override { return FFullScreen.load(); }
    IMirevoRenderer* Renderer() override;
    IRenderDevice* GetMirevo_ObjectDevice(int Address) override { return ObjectDevice(Address); }
    IRenderDevice* GetMirevo_MaskCoordsDevice(int Address) override { return MaskCoordsDevice(Address); }
    IRenderDevice* GetMirevo_ModifierDevice(int Address) override { return ModifierDevice(Address); }
    IRenderDevice* GetMirevo_SceneDevice(int Address) override { return SceneDevice(Address); }
    IRenderDevice* GetMirevo_LightDevice(int Address) override { return LightDevice(Address); }
    IRenderDevice* Actually_Selected_ObjectDevice() override { return FActually_Selected_ObjectDevice.load(); }
    void SetSelectedObjectDevice(IRenderDevice* Device) override;
    void Reset_Actuals(bool OnlyCommandrelated) override;
    void Reset_NeedsDisplayStates() override;
    void Reset_ObjectDeviceForRefresh(int Address) override;
    // The refresh's begin reads which addresses have lists of the devices'
    // classes from the project's table of lists (without such a table every
    // address takes the full pass); the devices' update requests of the
    // refresh count once, at its end.
    void BeginDeviceRefresh() override;
    void EndDeviceRefresh() override;
    bool RefreshAddressAtRest(int Address, int64_t Position) override;

    // --- IMirevoDeviceContext ---------------------------------------------------------
    TCustomCommandListmanager* DeviceCommandListManager() override;
    TMirevo_ObjectDevice* ContextObjectDevice(int Address) override { return ObjectDevice(Address); }
    TQMX_D3D_Renderer* ContextRenderer() override { return FRenderer.get(); }
    const TMirevo_GlobalDeviceSettings* ContextGlobalDeviceSettings() override { return FGlobalDeviceSettings.get(); }
    TMirevo_SceneDevice* ContextActiveSceneDevice() override { return FActiveSceneDevice.load(); }
    int32_t ContextFrameIntervalMS() override { return FFrameIntervalMS.load(); }
    TQMX_RenderPrepareHelperThreadManager* ContextRenderPrepareHelpers() override {
        return FRenderHelperThreadManager.get();
    }
    TQMX_InteractivityValueClass* ContextInteractivityValueSet(const TCustomCommandClass& Class, int Address) override;
    void ContextInteractivityValue_Reset(int Address) override;
    bool ContextFindLiveStreamBaseTime(int Address, int64_t StartZeit, int64_t Position, int64_t& BaseTime) override {
        return FindLiveStreamBaseTimeInUseAndSyncToIt(Address, StartZeit, Position, BaseTime);
    }
    int64_t ContextLiveClockPosition() override;

    // --- banks (null outside 0..299; the global device for any index) --------------
    TMirevo_GlobalDevice* GetMirevo_GlobalDevice(int /*Index*/) { return FGlobalDevice.get(); }
    TMirevo_ObjectDevice* ObjectDevice(int Address) const;
    TMirevo_SceneDevice* SceneDevice(int Address) const;
    TMirevo_MaskCoordsDevice* MaskCoordsDevice(int Address) const;
    TMirevo_ModifierDevice* ModifierDevice(int Address) const;
    TMirevo_LightDevice* LightDevice(int Address) const;
    TMirevo_SceneDevice* Mirevo_ActiveSceneDevice() const { return FActiveSceneDevice.load(); }
    void SetMirevo_ActiveSceneDevice(TMirevo_SceneDevice* Value);
    void SetActually_Selected_ObjectDevice(TMirevo_ObjectDevice* Value);
    int CameraModeChangedTag() const { return FCameraModeChangedTag.load(); }

    // --- output state -------------------------------------------------------------------
    // The output window the start-up binds (not owned).
    void SetOutputForm(QObject* Form);
    QObject* OutputForm() const { return FOutputForm; }
    bool Enabled() const { return FEnabled.load(); }
    bool IsEnabled() override { return Enabled(); }
    // Ignored until Finished_Initialization has run.
    void SetEnabled(bool Value);
    bool FinishedInitialization() const { return FFinished_Initialization; }
    TMediaStatus Status() const { return FStatus.load(); }
    int64_t PlayPosition() const { return FPlayPosition.load(); }
    int64_t PlayPositionMS() const { return FPlayPosition.load() / 10000; }

    // --- renderer --------------------------------------------------------------------------
    TQMX_D3D_Renderer* D3DRenderer() const { return FRenderer.get(); }
    // Takes a renderer made elsewhere over (before its first frame): it reads
    // the global device's record and raises its scene events here. A
    // manager that has a renderer keeps it.
    void AdoptRenderer(std::unique_ptr<TQMX_D3D_Renderer> Renderer);

    // --- helper threads -------------------------------------------------------------------
    TQMX_RenderPrepareHelperThreadManager& RenderHelperThreadManager() { return *FRenderHelperThreadManager; }
    bool UseMultithreading() const { return FRenderHelperThreadManager->RenderPrepareHelperThreadCount_Used() > 0; }
    // Cores kept free of helpers (0..cores); the pool then uses the rest.
    void SetUseMultithreading_nCoresNOTtoUse(int Value);

    // --- frame preparation ---------------------------------------------------------------
    // The used object addresses, rebuilt when forced or when the command
    // addresses changed.
    void CalculateUsedDevicesList(bool ForcedUpdate);
    int GetUsed_ObjectDevices_Count() const;
    std::vector<int> UsedAddresses() const;
    // The live-stream base time of the first used object other than the
    // one at aAddress (loop players pass -1) that keeps one for a stream
    // starting at aStartZeit and whose load-object command covers
    // aPlayPosition; false (aLiveStreamBaseTime unchanged) when there is
    // none.
    bool FindLiveStreamBaseTimeInUseAndSyncToIt(int aAddress, int64_t aStartZeit, int64_t aPlayPosition,
                                                int64_t& aLiveStreamBaseTime) const;
    // The renderer's scene events.
    void DoPrepareScene(void* Sender);
    void DoRenderShadowMaps(void* Sender);
    // One of the lights the object's set-parameters record lists (from the
    // last to the first) casts shadows and its address has a load-object
    // command in force.
    bool ObjectHasShadowCastingLight(const TMirevo_ObjectDevice* Device) const;
    // Unloads every scene object (the renderer's loader), or only the loaded
    // objects whose load-object command is selected and covers the play
    // position (logged); nothing while the output is off.
    void UnLoadObjects(bool SelectedAndWithinLocatorONLY);
    // Every object image and modifier image drops what it shows.
    void ForceUnloadObjects();
    // What DoRenderScene would draw into the current head, as a key, and how
    // many objects (false when one of them may come out otherwise by itself).
    bool SceneStillKey(uint64_t& Key, int32_t& Objects);
    // Whether an object DoRenderScene draws into the current head may test
    // its depth.
    bool SceneMayTestDepth();
    bool DrawsInCurrentHead(TMirevo_ObjectDevice* Device) const;
    void DoRenderScene(void* Sender);
    void DoFinishedRendering(void* Sender);
    // The device work of one frame at Position (DoPrepareScene without the
    // locks and the renderer): object updates and device basics on the
    // helper threads, the cameras on this thread, the draw list sorted.
    void PrepareFrame(int64_t Position);
    // The position the next frame shows (render thread).
    int64_t FramePosition();
    // Ends the frame for every used device (on the helper threads); a frame
    // that took the last evaluation again leaves them as that one ended.
    void FinishFrame();
    // How many frames took the devices' last evaluation as it stood,
    // because nothing under the position could change it (tests, bench).
    uint64_t EvaluationsHeld() const { return FEvaluationsHeld.load(); }
    // How long (ms at the transport's rate) the devices' evaluation of the
    // frame just prepared holds while playing: until the position reaches
    // the end of its hold (0 when the next frame evaluates again).
    int64_t SceneHoldsMS() const;
    // Whether the inputs of that held evaluation are as they were (render
    // thread, between frames): nothing edited, asked for or put in since.
    bool SceneHoldStands();
    // The next frame evaluates the devices again (a playing render thread
    // that waits on the held picture draws it at once).
    void InvalidateEvaluationHold();
    // The objects drawn in the last prepared frame, in draw order.
    std::vector<TMirevo_ObjectDevice*> DrawList() const;
    // Puts List into draw order (Mirevo_DrawSort.h) by the objects'
    // set-parameters records, techniques and this frame's status.
    static void SortDrawList(std::vector<TMirevo_ObjectDevice*>& List);
    // The object under MausPos (client coordinates of the bound output
    // window) among those drawn in the last prepared frame: the nearest by
    // its projected centre, or the one after ActualDeviceAddress by
    // distance (Mirevo_DrawSort.h); -1 without output window or object.
    int PickSearch(const QPoint& MausPos, int ActualDeviceAddress);
    // A click on the output: picks from the renderer's picked address on,
    // makes the result the picked address and logs it.
    int PickAt(const QPoint& MausPos);

    // --- what objects show: image documents and the scene images ------------------
    // The project's global device settings the commands take their defaults from.
    TMirevo_GlobalDeviceSettings* GlobalDeviceSettings() const { return FGlobalDeviceSettings.get(); }
    // Every object device's changed image files are prepared again; the
    // unused documents are then freed in the idle pass. True when any changed.
    bool UpdateChangedAndFreeUnusedImages();
    // Starts the scan that frees unused image documents.
    void ForceFreeUnusedImages();
    // Every object loads anew (ForceUpdateOnly: only handed on again), and
    // every modifier is marked for its update; nothing while disabled.
    void ForceReloadObjects(bool ForceUpdateOnly);
    // The draw orders of the object set-parameters commands other than 0:
    // the lowest selected, the highest unselected and the highest of all.
    // False (and both bounds 0) unless both bounds were found or when the
    // command access is refused (Mirevo_DrawOrder.cpp).
    bool MaxDrawOrderInProject(int32_t& MinWithinSelected, int32_t& MaxWithinUnSelected, int32_t& MaxTotal);
    // Raises the selected set-parameters commands' draw orders (other than
    // 0) so that the lowest of them ends 10 above the highest unselected
    // one; their order among themselves stays.
    void AutoAdjustDrawOrderOfSelectedCommands();
    // The settings of section "Mirevo_Manager" of the global settings file as
    // read at creation and at the end of the start-up (tests read them).
    const TMirevoManagerIniValues& IniSettings() const { return FIniSettings; }
    // One stored key of the section, written back at the end (a key the
    // renderer takes while it runs goes to it at once); false for a name
    // that is no key or a value of the wrong kind.
    bool SetIniValue(const QString& Key, const QVariant& Value);
    // The global settings dialog's "Screen" page: the keys of the section
    // that take effect while the program runs, read as they are now and set
    // (the renderer takes its part at once; all are written at the end).
    static bool ScreenSettingTakesEffect(const QString& Key);
    QVariant ScreenSetting(const QString& Key);
    bool SetScreenSetting(const QString& Key, const QVariant& Value);
    // The heads' anti-aliasing chosen for the last prepared frame.
    TQMX_RenderingBackbufferAATecToUse BackbufferAATechniqueToUse() const { return FBackbufferAATechniqueToUse; }
    // The images drawn in the last scene pass (tests).
    int SceneImagesDrawn() const { return FSceneImagesDrawn.load(); }

    // --- output window state and renderer controls (Mirevo_OutputControl.cpp) ---
    // What the switches ask of the output window goes through the main
    // window's services (the OutputWindow entries).
    bool FullScreen() const { return FFullScreen.load(); }
    // Full screen on the chosen mode's screen, or back to the window as it was.
    void SetFullScreen(bool Value);
    void Toggle_BlendOutScreen();
    // Multi-head output in windowed mode, and multi-head output at all.
    void Toggle_WindowedMultihead();
    void Toggle_UseMultihead();
    // The renderer's full-screen brightness (0..512, 255 the default).
    void BrightnessFullscreen_Change(int Delta);
    void BrightnessFullscreen_Default();
    int BrightnessFullscreen() const;
    // The global freeze with the stored settings when it is enabled (or this
    // instance follows a link server); true when it began.
    bool TryBeginGlobalFreezeScreenIfEnabled();
    // The same freeze asked for without waiting for its capture, and the
    // wait for it (see the renderer's RequestFreezeScreen): for an open
    // that makes its tab meanwhile.
    bool TryRequestGlobalFreezeScreenIfEnabled();
    void WaitForGlobalFreezeScreen();
    // The editor's locator is moved by the mouse: the same freeze when it
    // is enabled for that.
    bool TryBeginGlobalFreezeScreenForMouseMove();
    // A freeze with explicit values (negative: the stored ones); EnableMode
    // is the command's TQMX_FreezeScreenEnableMode (0 auto if global, 1 auto,
    // 2 on, 3 off). True when it began.
    bool BeginGlobalFreezeScreen(TQMX_RendererFreezeScreenMode Mode, int TimeOutMS, int FadeDurationMS, int EnableMode);
    void EndGlobalFreezeScreen();
    bool GlobalFreezeScreenEnabled() const { return FIniSettings.GlobalFreezeScreenEnabled; }
    // Writes the output's current picture to DestFileName (empty: a name in
    // the screenshot folder). PNG, or JPEG when the name ends in .jpg/.jpeg
    // in any case. The result names the file written or why nothing was.
    TMirevoScreenShotResult MakeAScreenShot(const QString& DestFileName, int MaxSize, bool WaitForScreenReady);
    // The submenus of the output window and the Screen menu as menu models.
    TMirevoMenuModel FullscreenResolutionMenu() const;
    TMirevoMenuModel AntiAliasingModesMenu() const;
    // The clicks of their entries (by tag); an index out of range does nothing.
    void FullscreenModeMenuItemClick(int Tag);
    void AntiAliasingModeMenuItemClick(int Tag);
    // Cameras: command driven or free (mouse steered).
    void ActiveCameraToFreeCameraMode();
    void ActiveCameraToInitialPosition();
    void ActiveCameraToShowPosition();
    void Cameras_EnableAll();
    void CamerasInFreeModeAddOrRemove(bool TRUE_Add);
    int CamerasInFreeMode() const { return FCamerasInFreeMode.load(); }
    bool UserCameraControlActive() const { return FUserCameraControlActive.load(); }
    void SetUserCameraControlActive(bool Value);
    void IncCameraModeChangedTag() { FCameraModeChangedTag.fetch_add(1); }
    // The system's screensaver and sleep are held off (full-screen output, or
    // in a window while the show pauses or plays): what the hold's own thread
    // holds now, shortly after a change.
    bool ScreenSaverInhibited() const;

    // --- interactivity input of the object and mask-coordinates devices ---------
    // The value set of kind Type (0..4 and 8: object colour, alpha, position,
    // rotation, scaling, shader; 5..7: mask position, rotation, scaling) of
    // the device at Address 0..299, made by interactivity's factory on the
    // first ask; null outside the ranges or without the factory.
    TQMX_InteractivityValueClass* InteractivityValueSet(int Type, int Address);
    // The kind of interactivity input a value class takes (-1: none).
    static int InteractivityTypeOfClass(const TCustomCommandClass& Class);
    // The capture-input command in force at Position makes its rules the
    // capture-input manager's current list when it changed (each frame).
    void UpdateCaptureInputCommandList(int64_t Position);
    // Offers web clients the open interactivity limits of each used object
    // (its interactivity command in force at the play position), again only
    // when that command, its range or the object's load-object command
    // changed (main thread, idle pass).
    void PublishInteractivityLimits();
    // The interactivity command in force at Position of each used object
    // gives the object's value sets (those input has made) their limits,
    // times, speed and calculation type; each kind takes its own dataset,
    // fading linearly (along the command's curve) from the previous
    // command's within the command's duration (frame thread, each frame).
    void EvaluateInteractivityLimits(int64_t Position);
    // The next idle pass offers every object's limits again, also where the
    // command in force stayed the same (an editor changed it; main thread).
    void RepublishInteractivityLimits();

private:
    // Hands the project's view values (aspect ratios, expanded view,
    // anti-aliasing control) and its video values to the renderer.
    void ActivateGlobalDeviceSettings();
    void ResetDevicesOfAddress(int Address);
    void ObjectDeviceSelectionChanged(TCustom_Device* Device);
    void BindRenderer();
    void FreeDevices();
    void RunOnUsedDevices(const std::function<void(int Address)>& Job, bool Multithreaded);
    // Job for each index 0..Count-1, shared out among the helper threads.
    void RunOnIndexes(int Count, const std::function<void(int Index)>& Job, bool Multithreaded);
    bool AddressesChanged(TCustomCommandListmanager* Commands);

    // The helper threads asked for at creation (negative: the settings file's).
    const int FHelperThreadsAsked;
    bool FCreationCompleted = false;
    QObject* FOutputForm = nullptr;
    std::atomic<bool> FEnabled{false};
    bool FFinished_Initialization = false;
    bool SetEnabledRekursion = true;
    std::atomic<bool> FFullScreen{false};
    std::atomic<TMediaStatus> FStatus{msStopped};
    std::atomic<int64_t> FPlayPosition{0};
    std::atomic<int64_t> FPlayPosition_LastSet{0};
    // Serialises status changes of the output (SetStatus).
    std::mutex CriticalSection_SetStatus;
    // The output's busy text while a frame cannot be prepared.
    void ShowBusyLoading();

    TMirevoManagerSettings FSettings;
    std::unique_ptr<TMirevo_GlobalDeviceSettings> FGlobalDeviceSettings;

    // Per-frame markers of the devices (each device holds the address of its own).
    std::array<std::atomic<int32_t>, MirevoDeviceAddressCount> Object_Update_Image_Prepared{};
    std::array<std::atomic<int32_t>, MirevoDeviceAddressCount> Object_Update_Device_Prepared{};
    std::array<std::atomic<int32_t>, MirevoDeviceAddressCount> Scene_ParamsPrepared{};
    std::array<std::atomic<int32_t>, MirevoDeviceAddressCount> MaskCoords_ParamsPrepared{};
    std::array<std::atomic<int32_t>, MirevoDeviceAddressCount> Modifier_ParamsPrepared{};
    std::array<std::atomic<int32_t>, MirevoDeviceAddressCount> Light_ParamsPrepared{};
    std::array<std::atomic<bool>, MirevoDeviceAddressCount> MaskCoords_StatusChanged{};
    std::array<std::atomic<bool>, MirevoDeviceAddressCount> Modifier_StatusChanged{};

    std::unique_ptr<TMirevo_GlobalDevice> FGlobalDevice;
    std::array<std::unique_ptr<TMirevo_SceneDevice>, MirevoDeviceAddressCount> FSceneDevices;
    std::array<std::unique_ptr<TMirevo_ObjectDevice>, MirevoDeviceAddressCount> FObjectDevices;
    std::array<std::unique_ptr<TMirevo_MaskCoordsDevice>, MirevoDeviceAddressCount> FMaskCoordsDevices;
    std::array<std::unique_ptr<TMirevo_ModifierDevice>, MirevoDeviceAddressCount> FModifierDevices;
    std::array<std::unique_ptr<TMirevo_LightDevice>, MirevoDeviceAddressCount> FLightDevices;
    std::atomic<TMirevo_SceneDevice*> FActiveSceneDevice{nullptr};
    // The begin of the previous frame (-1: none yet) and the time since.
    int64_t FLastFrameBeginMS = -1;
    std::atomic<int32_t> FFrameIntervalMS{0};
    std::atomic<TMirevo_ObjectDevice*> FActually_Selected_ObjectDevice{nullptr};
    std::atomic<int> FCameraModeChangedTag{0};

    std::unique_ptr<TQMX_D3D_Renderer> FRenderer;
    std::unique_ptr<TQMX_RenderPrepareHelperThreadManager> FRenderHelperThreadManager;
    std::atomic<int> FUseMultithreading_nCoresNOTtoUse{1};

    // The frame: used addresses, the lists of the frame, its flags.
    mutable std::mutex CS_UsedDeviceListAccess;
    std::vector<int> UsedDevicesList;
    std::vector<int> OldUsedDevicesList;
    TCustomCommandListmanager* Actual_CommandListManager = nullptr;
    // Guards the draw and prepare lists of object devices.
    mutable std::mutex CS_DrawList_ObjectDevicesAddInternal;
    std::vector<TMirevo_ObjectDevice*> DrawList_ObjectDevices;
    std::vector<TMirevo_ObjectDevice*> PrepareList_ObjectDevices;
    std::atomic<int> FRenderPrepareHelperCurrentIndex{-1};
    // What the lists of the used devices were looked up for.
    TCustomCommandListmanager* FListsResolvedFor = nullptr;
    int FListsResolvedTag = -1;
    bool FUsedListChanged = true;
    bool FFramePrepared = false;
    // The position the frame in preparation shows (render thread).
    int64_t FFramePosition = 0;
    // The devices' last evaluation, taken again by the frames at positions
    // in [From, Until) while the key of its inputs stays (only while
    // playing with nothing loading): the draw list as it made it.
    struct TEvaluationHold {
        bool Valid = false;
        int64_t From = 0;
        int64_t Until = 0;
        uint64_t Key = 0;
        std::vector<TMirevo_ObjectDevice*> DrawList;
    };
    TEvaluationHold FEvaluationHold;
    bool FFrameEvaluationHeld = false;
    std::atomic<uint64_t> FEvaluationsHeld{0};
    std::atomic<uint64_t> FHoldRequests{0};
    // What the devices' evaluation reads besides the position: the update
    // requests, the project's tags, the heads, the transport's status
    // (EvaluationRequestsKey), then the commands in force and their values.
    uint64_t EvaluationRequestsKey();
    uint64_t EvaluationInputsKey(uint64_t RequestsKey);
    // The first position after Position at which the evaluation may differ
    // (Position: every frame).
    int64_t EvaluationHoldsUntil(int64_t Position);
    // The devices of every used address evaluated at Position.
    // Laps: the timer's milliseconds after the objects, the device basics
    // and the cameras.
    void EvaluateDevices(int64_t Position, bool Multithreaded, const class QElapsedTimer& Timer, double (&Laps)[3]);
    TCustomCommandListmanager* FFrameCommandAccess = nullptr;
    bool FFrameLeaveActualValuesCS = false;
    bool CurrentFrameCompletetlyRendered = false;
    // What objects show: the image objects' pipeline (render thread only),
    // the application's last activation state for the check of changed files.
    std::unique_ptr<class TQMX_ImageObjectDrawKit> FImageObjectDrawKit;
    // The kit of the objects that draw into other objects' render targets.
    std::unique_ptr<class TQMX_ImageObjectDrawKit> FRenderTargetDrawKit;
    // The drawn objects' places of the last prepared frame (under
    // CS_DrawList_ObjectDevicesAddInternal).
    std::vector<TMirevoPickCandidate> FPickCandidates;
    // The heads' anti-aliasing of the frame (the sorted draw list and the
    // renderer's wanted mode), handed to the renderer.
    TQMX_RenderingBackbufferAATecToUse FBackbufferAATechniqueToUse = baattuNative;
    void ChooseBackbufferAATechnique();
    // Those objects, into their targets (first head of the scene pass);
    // answers how many drew.
    int DrawIntoRenderTargets(const std::vector<TMirevo_ObjectDevice*>& List);
    std::atomic<int> FSceneImagesDrawn{0};
    bool FApplicationWasActive = false;
    // The global settings file's section and how it reaches its targets.
    TMirevoManagerIniValues FIniSettings;
    // What the render thread reads of FIniSettings, published by the main
    // thread whenever the section changes (PublishRenderThreadSettings).
    std::atomic<bool> FDisplayPlayStatus{true};
    void PublishRenderThreadSettings();
    // Output window state and renderer controls.
    bool SetFullScreenRekursion = false;
    // Places the output window as the selected full-screen item says; an
    // exclusive item first gives its output the item's display mode. False
    // when the exclusive mode could not be had (logged; the output stays
    // windowed).
    bool PlaceOutputWindowFullscreen();
    // Gives the output its display mode back after an exclusive full screen.
    void RestoreDisplayMode();
    TPlatformDisplayModeRestore FDisplayModeRestore;
    std::atomic<int> FCamerasInFreeMode{0};
    std::atomic<bool> FUserCameraControlActive{false};
    std::unique_ptr<class TScreenSaverHoldKeeper> FScreenSaverInhibitor;
    class TMirevoGlobalSetCaptureCommandsCommand* FCaptureCommandInForce = nullptr;
    struct TInteractivityPublished {
        bool Published = false;
        TCustomCommand* LoadObjectCommand = nullptr;
        TCustomCommand* Command = nullptr;
        bool Within = false;
    };
    std::array<TInteractivityPublished, MirevoDeviceAddressCount> FInteractivityPublished{};
    // From the begin of a device refresh to its end (main thread): the
    // addresses that have a list of a class of their devices, when known.
    bool FRefreshListsKnown = false;
    std::array<bool, MirevoDeviceAddressCount> FRefreshAddressHasLists{};
    // The refresh's update requests are counted once, at its end (a
    // TDeviceRequestBatch from its begin to its end).
    bool FRefreshBatchOpen = false;
    // Interactivity value sets by kind and address: made once (under the
    // lock), read by the frames without it.
    static constexpr int cInteractivityKinds = 9;
    // Guards FInteractivitySetsOwned (creation of the sets).
    std::mutex FInteractivitySetsLock;
    std::vector<std::unique_ptr<TQMX_InteractivityValueClass>> FInteractivitySetsOwned;
    std::array<std::atomic<TQMX_InteractivityValueClass*>, size_t(cInteractivityKinds) * MirevoDeviceAddressCount>
        FInteractivitySets{};
    void SetSceneDeviceFreeCameraMode(TMirevo_SceneDevice* Device, bool Value);
    void HoldOffScreenSaver(bool Hold, const QString& Reason = QStringLiteral("Full-screen show output"));
    // The keeper of the hold, its thread waiting: made once the manager is
    // set up, so that the first pause (a project's open) starts no thread.
    void PrepareScreenSaverHold();
    void MakeScreenSaverHoldKeeper();
    // The screensaver and sleep are held off while the output is full screen
    // and, in a window, while the show pauses or plays; queued to the main
    // thread when called from another.
    void UpdateScreenSaverHold();
    // The freeze of a jump with the stored times and mode, waited for until
    // captured or only asked for.
    bool beginGlobalFreezeScreenForJump(bool WaitForCapture);
    // The global freeze is enabled, or this instance follows a link server.
    bool globalFreezeScreenWanted() const;
    // Lives on the main thread; queued calls go with the manager.
    std::unique_ptr<QObject> FMainThreadContext = std::make_unique<QObject>();
    void ReadIniSettingsAtCreation();
    void ApplyIniSettingsToRenderer();
    void ColormanagementToRenderer();
    void CollectIniSettings();
};
