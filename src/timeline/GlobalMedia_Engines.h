#pragma once
// What the transport uses of the engines it owns and of the windows above it.
//
// The engines (audio engine, wave mixer, control manager, visual output
// manager, live clock streams, capture inputs) and the windows live in
// subsystems above the transport. Each engine implements its interface here;
// src/app registers the factories (TGlobalMediaEngineServices) once at
// start-up; what the transport asks of the windows and the instance link goes
// through their provider structs (services/). An engine whose factory is
// unset is not created.

#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_Services.h"
#include "services/InstanceLinkServices.h"
#include "services/MediaSourcesServices.h"
#include "timeline/GlobalMedia_EngineSettings.h"
#include "timeline/GlobalMedia_Types.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class QObject;
class TCommandListmanager;
class TMehrSpurProjekt;
class TSectionItemDatei;
class TCustomProjektSettingsClass;
class TGlobalMediaManager;
class TQMX_StreamingMediaDataObject;
class TQMX_VideoOnTexture_Player;
namespace zelgpu {
class TGpuCommandQueue;
class TGpuResource;
}  // namespace zelgpu

// ---------------------------------------------------------------------------
// Audio engine and wave mixer
// ---------------------------------------------------------------------------

// The audio engine is a reader/writer section: transport changes enter it for
// reading, its re-initialisation for writing.
class IAudioEngine {
public:
    virtual ~IAudioEngine() = default;
    virtual void Finished_Initialization() = 0;
    virtual void IdleAction(QObject* Sender, int64_t IdleTime) = 0;
    virtual bool DeInitializeXAudio2() = 0;
    // The next set-up is due soon (a re-initialisation that other work
    // comes before): what it asks of the system can be asked beforehand.
    virtual void PrepareSetUp() {}
    // Waiting times in ms: -1 = no limit, 0 = try only.
    virtual bool Enter(int WaitingTimeMS) = 0;
    virtual void Leave() = 0;
    virtual bool EnterForWriting(int WaitingTimeMS) = 0;
    virtual void LeaveFromWriting() = 0;
};

// Write access to an audio engine's section for the guard's lifetime, with
// the rules of TQMXAccessGuard: made with a waiting time it waits at most
// that long (0 one try), made without one it waits without limit.
using TAudioEngineWriteAccess =
    TQMXAccessGuard<IAudioEngine, &IAudioEngine::EnterForWriting, &IAudioEngine::LeaveFromWriting>;

class IWaveMixer {
public:
    virtual ~IWaveMixer() = default;
    virtual void SetStatus(TMediaStatus Status) = 0;
    virtual TMediaStatus Status_Set() const = 0;  // status reached
    virtual TMediaStatus Status_Wanted() const = 0;
    virtual bool IsPlaybackRate_OK() const = 0;
    virtual double PlaybackRate_Wanted() const = 0;
    virtual int64_t GetPlayPosition() = 0;
    virtual void SetPlayPosition(int64_t Position) = 0;
    // Re-synchronises the players when asked; the position.
    virtual int64_t UpdatePlayposition(bool ReSync) = 0;
    // The transport runs on a clock of its own (the PC clock, a linked
    // server): the mixer holds what is heard to Position.
    virtual void HoldToTransport(int64_t /*Position*/) {}
    virtual void SetPlaybackRate(double Rate) = 0;
    virtual int GetVolume() const = 0;
    virtual void SetVolume(int Volume) = 0;
    virtual bool CheckInitialize() = 0;
    virtual void DeInitialize() = 0;
    virtual void IdleAction(int64_t IdleTime) = 0;
    // Whether IdleAction has nothing pending that a pass a standing
    // transport's period later would do late (unsaid: it has).
    virtual bool IdlePassesMayWait() const { return false; }
    virtual void ForceStreamsUpdate(bool Forced) = 0;
    virtual void CalcGetPlayPositionFrequency() = 0;
    virtual TWaveMixerSettings GetSettings() const = 0;
    virtual void SetSettings(const TWaveMixerSettings& Settings) = 0;
    virtual void LoadValues(TSectionItemDatei& ProjektDatei) = 0;
    virtual void SaveValues(TSectionItemDatei& ProjektDatei) = 0;
    // The transport that made the mixer hands itself in (it outlives it).
    virtual void AttachTransport(TGlobalMediaManager* /*Transport*/) {}
};

// ---------------------------------------------------------------------------
// Control manager
// ---------------------------------------------------------------------------

class IControlManager {
public:
    virtual ~IControlManager() = default;
    virtual TControlManagerSettings GetSettings() const = 0;
    virtual void SetSettings(const TControlManagerSettings& Settings) = 0;
    virtual void LoadValues(TSectionItemDatei& ProjektDatei) = 0;
    virtual void SaveValues(TSectionItemDatei& ProjektDatei) = 0;
    virtual void LastCommandFound_Execute_OnJumpHereExecuteCommand() = 0;
};

// ---------------------------------------------------------------------------
// Visual output manager, renderer, video players and render devices
// ---------------------------------------------------------------------------

// A command that shows media files (the load-object and load-image commands).
class IFileUsingCommand {
public:
    virtual ~IFileUsingCommand() = default;
    virtual bool IsFileUsed(const QString& FileName) const = 0;
    virtual void UsedFilesWereUpdated() = 0;
};

// A walk that owns the devices it resets: no other thread reads or writes
// them until it ends (the suspension's reset, made with the playback held
// and the frames kept out; the refresh's resets of the addresses, under the
// used devices' lock). The resets on its thread then store their values
// without the full fence of a plain store (DeviceResetStore), and the
// walk's end fences once, so that what comes after it finds every store of
// the walk made before its own loads, as with plain stores. Nested walks
// fence at the outermost end.
class TOwnedDeviceWalk {
public:
    TOwnedDeviceWalk() : FOuter(!tOwned) { tOwned = true; }
    ~TOwnedDeviceWalk() {
        if (!FOuter) return;
        tOwned = false;
        std::atomic_thread_fence(std::memory_order_seq_cst);
    }
    TOwnedDeviceWalk(const TOwnedDeviceWalk&) = delete;
    TOwnedDeviceWalk& operator=(const TOwnedDeviceWalk&) = delete;
    // A reset's store order: release inside an owned walk, sequentially
    // consistent (a plain store) elsewhere.
    static std::memory_order ResetStoreOrder() {
        return tOwned ? std::memory_order_release : std::memory_order_seq_cst;
    }

private:
    static inline thread_local bool tOwned = false;
    bool FOuter;
};

// A store of a device's reset (TOwnedDeviceWalk::ResetStoreOrder).
template <class T, class V>
inline void DeviceResetStore(std::atomic<T>& Atomic, V Value) {
    Atomic.store(Value, TOwnedDeviceWalk::ResetStoreOrder());
}

// One render device as the transport refreshes it.
class IRenderDevice {
public:
    virtual ~IRenderDevice() = default;
    virtual void Reset_Status(bool Full) = 0;
    virtual void Reset_Actuals() = 0;
    virtual void Reset_StatusCalledForThisFrame() = 0;
    virtual void SetNeedsUpdate_Object(bool Value) = 0;
    virtual void SetNeedsUpdate_Device(bool Value) = 0;
    virtual void SetNeedsUpdate_SetParameters(bool Value) = 0;
    virtual void SetNeedsUpdate_CompleteStatus(bool Value) = 0;
    virtual void Update_Object(int64_t Position, bool Forced) = 0;
    virtual void Update_Device(int64_t Position) = 0;
    virtual void Update_DeviceBasics(int64_t Position) = 0;
    virtual void Update_ModifierImageFile(int64_t Position, bool Forced) = 0;
    // The last object update ran at Position and found nothing at the
    // device's address (no command in force, no live input, every value its
    // default, nothing loaded): a forced update there would find the same.
    // False when not known.
    virtual bool ObjectUpdateFoundNothingAt(int64_t /*Position*/) const { return false; }
    // The object device's current load-object command, or the modifier
    // device's current load-image command; none for other devices.
    virtual IFileUsingCommand* CurrentFileUsingCommand() = 0;
};

enum TVideoWaitResult { wrSignaled, wrTimeout };

class IVideoObjectsManager {
public:
    virtual ~IVideoObjectsManager() = default;
    virtual void IdleAction(QObject* Sender, int64_t IdleTime) = 0;
    // Absolute master-clock time (ms) of the nearest next loop end of the
    // loop/playlist player at PlayerAddress (any when negative); 0 = none.
    // LoopEndPosition receives the play position of that loop end.
    virtual int64_t CalcTimeUntilNextLoopVideoEndsMS(int PlayerAddress, bool SubtractLocator,
                                                     int64_t* LoopEndPosition) = 0;
    virtual void UpdatePlayersStreamingMediaData() = 0;
    // Every enabled video player follows the clock again (a status change);
    // wrTimeout when the players are being changed (nothing done).
    virtual TVideoWaitResult SyncVideos(bool WaitForNewState) {
        (void)WaitForNewState;
        return wrSignaled;
    }
    // Every player whose command covers RefPosition is loaded and shows its
    // frame of the position.
    virtual bool AreAvailableVideoFramesRendered(int64_t RefPosition) {
        (void)RefPosition;
        return true;
    }
    // A player is loading or seeking; how many are (0 when unknown).
    virtual bool AnyVideoBusy() { return false; }
    virtual int VideosBusyCount() { return 0; }
    // A player whose command covers RefPosition does not show its frame of
    // the position; how many did not at the last ask.
    virtual bool AnyVideoOutOfSync(int64_t RefPosition) {
        (void)RefPosition;
        return false;
    }
    virtual int VideosOutOfSyncCount() { return 0; }
    // Render thread, once per frame: every ready video player draws its due
    // frame into its destination textures (true when any did). WaitingTime
    // is the frame's waiting budget (ms), shared by the players.
    virtual bool RenderNewVideoFrames(uint32_t& WaitingTime, bool FullRepaint) {
        (void)WaitingTime;
        (void)FullRepaint;
        return false;
    }
    // A count that moves on whenever a player may have written a frame into
    // its destination textures (render thread, after RenderNewVideoFrames).
    // A manager that does not count answers a new value on every call.
    virtual uint64_t DestinationWrites() { return ++FUncountedDestinationWrites; }
    // Which frame a player last wrote into Texture (a new value with each
    // write, 0 for none); the writes counted here are left out of
    // DestinationWrites (render thread, after RenderNewVideoFrames).
    virtual uint64_t DestinationWrites(const zelgpu::TGpuResource* Texture) {
        (void)Texture;
        return 0;
    }
    // The frames written into the destinations come first on the GPU for
    // what is submitted to Queue from now on (render thread, after
    // RenderNewVideoFrames; never waits on the CPU).
    virtual void OrderDestinationWritesBefore(zelgpu::TGpuCommandQueue* Queue) { (void)Queue; }
    // The last frame a player wrote into Texture (one of its colour
    // destinations) covers it with alpha 1 everywhere (render thread).
    virtual bool DestinationOpaque(const zelgpu::TGpuResource* Texture) {
        (void)Texture;
        return false;
    }
    // Scene objects (object-loader thread): starts a player of the data
    // object that draws into Texture (a colour render target) for the scene
    // object SceneObject at Address; the player, or null (no video, no
    // device, no manager). ExistingPlayer is started but stays its creator's.
    virtual TQMX_VideoOnTexture_Player* StartVideoOnTexturePlayer(
        TQMX_StreamingMediaDataObject* UsedStreamingMediaObject, const std::shared_ptr<zelgpu::TGpuResource>& Texture,
        int Address, uint64_t SceneObject, TQMX_VideoOnTexture_Player* ExistingPlayer = nullptr) {
        (void)UsedStreamingMediaObject;
        (void)Texture;
        (void)Address;
        (void)SceneObject;
        (void)ExistingPlayer;
        return nullptr;
    }
    // Scene objects (object-loader thread): one more texture that the
    // running Player draws into, told apart from the object's others by
    // SceneObject (false without a player).
    virtual bool AddVideoOnTextureDestination(TQMX_VideoOnTexture_Player* Player, uint64_t SceneObject,
                                              const std::shared_ptr<zelgpu::TGpuResource>& Texture) {
        (void)Player;
        (void)SceneObject;
        (void)Texture;
        return false;
    }
    // Stops the player (it no longer draws into its textures) and keeps it
    // for reuse; Player becomes null, also when the stop fails.
    virtual bool StopVideoOnTexturePlayer(TQMX_VideoOnTexture_Player*& Player, bool ResetData) {
        (void)ResetData;
        Player = nullptr;
        return true;
    }

private:
    uint64_t FUncountedDestinationWrites = 0;
};

class IMirevoRenderer {
public:
    virtual ~IMirevoRenderer() = default;
    virtual bool WaitFor_UpdatedAndWaiting_Event() const = 0;
    virtual bool GetRenderer_Initializing() const = 0;
    // True while any scene object loads or any video is busy.
    virtual bool AnyObjectLoadingOrBusy() = 0;
    virtual void SlowSpeedRendering_Break() = 0;
    virtual void EnterCriticalSection_Rendering() = 0;
    virtual void LeaveCriticalSection_Rendering() = 0;
    // Recalculates the current multi-head preset.
    virtual void UpdateCurrentMultiheadPreset() = 0;
    virtual IVideoObjectsManager* VideoObjectsManager() = 0;
};

class IMirevoManager {
public:
    virtual ~IMirevoManager() = default;
    virtual void Finished_Initialization() = 0;
    virtual void Before_ShutDown() = 0;
    virtual void SetStatus(TMediaStatus Status) = 0;
    virtual void SetPlayPosition(int64_t Position) = 0;
    virtual void IdleAction(QObject* Sender, int64_t IdleTime) = 0;
    // The record's GlobalDeviceSettings points at the manager's own object.
    virtual TMirevoManagerSettings GetSettings() = 0;
    virtual void SetSettings(const TMirevoManagerSettings& Settings) = 0;
    // The output's switch alone (GetSettings copies every device's record).
    virtual bool IsEnabled() { return GetSettings().Enabled; }
    virtual void LoadValues(TSectionItemDatei& ProjektDatei) = 0;
    virtual void SaveValues(TSectionItemDatei& ProjektDatei) = 0;
    virtual bool CheckSystemSettings() = 0;
    virtual void BeginGlobalFreezeScreenIfEnabled() = 0;
    virtual bool GetFullScreen() const = 0;
    virtual IMirevoRenderer* Renderer() = 0;
    // Device banks, addresses 0..299; none outside.
    virtual IRenderDevice* GetMirevo_ObjectDevice(int Address) = 0;
    virtual IRenderDevice* GetMirevo_MaskCoordsDevice(int Address) = 0;
    virtual IRenderDevice* GetMirevo_ModifierDevice(int Address) = 0;
    virtual IRenderDevice* GetMirevo_SceneDevice(int Address) = 0;
    virtual IRenderDevice* GetMirevo_LightDevice(int Address) = 0;
    virtual IRenderDevice* Actually_Selected_ObjectDevice() = 0;
    // Makes Device (one of the manager's object devices, or none) the
    // selected object of the output; any other device is ignored.
    virtual void SetSelectedObjectDevice(IRenderDevice* Device) = 0;
    // The global device manager's resets.
    virtual void Reset_Actuals(bool OnlyCommandrelated) = 0;
    virtual void Reset_NeedsDisplayStates() = 0;
    // The full reset of the object device at Address (status and actual
    // values) that the refresh of all devices makes; the manager takes the
    // lock under which the render thread resets its devices.
    virtual void Reset_ObjectDeviceForRefresh(int Address) {
        if (IRenderDevice* object = GetMirevo_ObjectDevice(Address)) {
            object->Reset_Status(true);
            object->Reset_Actuals();
        }
    }
    // The refresh of all devices asks once which addresses have command
    // lists of the devices' classes (Begin) and forgets it at its end.
    virtual void BeginDeviceRefresh() {}
    virtual void EndDeviceRefresh() {}
    // The first pass of the refresh at an address without command lists and
    // live input, whose devices hold nothing of earlier commands that their
    // updates would have to let go of (a scene object, a modifier image, a
    // free camera): the full reset of the address's devices and what their
    // updates at Position leave in them, in one step and without searching
    // the lists (true). False: the address takes the full pass.
    virtual bool RefreshAddressAtRest(int /*Address*/, int64_t /*Position*/) { return false; }
};

// Every device of the visual output brought to Position: each address reset
// and updated, the objects' second pass and the modifiers' images (the
// transport's refresh when devices resume). Log (when set) takes the
// progress lines.
void RefreshMirevoDevices(IMirevoManager& Mirevo, int64_t Position,
                          const std::function<void(const QString&)>& Log = {});

// ---------------------------------------------------------------------------
// Engines the transport only creates and frees
// ---------------------------------------------------------------------------

class ILiveClockStreamManager {
public:
    virtual ~ILiveClockStreamManager() = default;
};

class ICaptureInputCommandsManager {
public:
    virtual ~ICaptureInputCommandsManager() = default;
    // --- capture input processing (instance-link server) ---
    // One batch of motion-capture blobs: begin (takes the batch times), one
    // call per "^CaptureMotionData=" parameter text, end (life ends).
    virtual void ProcessCaptureMotionData_Begin() = 0;
    virtual void ProcessCaptureMotionData(const QString& InputStr) = 0;
    virtual void ProcessCaptureMotionData_End() = 0;
    // A linked client reports that it started / ended playing a rule's
    // trigger; false when no rule of the current list matches.
    virtual bool Process_ClientTriggered_Begin(int aInteractivity_ListID, int aInteractivity_ListIndex) = 0;
    virtual bool Process_ClientTriggered_End(int aInteractivity_ListID, int aInteractivity_ListIndex) = 0;
    // Drops the client references of the current list's rules.
    virtual void Reset_ClientData() = 0;
    // --- end of capture input processing ---
};

// ---------------------------------------------------------------------------
// The active project tab
// ---------------------------------------------------------------------------

class IMehrSpurControl {
public:
    virtual ~IMehrSpurControl() = default;
    // The tab's project; none while the tab has no project.
    virtual TMehrSpurProjekt* MehrSpurProjekt() = 0;
    virtual TCustomProjektSettingsClass* ProjektSettings() = 0;
    // Applies the current track-edit mode again.
    virtual void ReapplySpurBearbeitungsModus() = 0;
    virtual void SetMerker_Actually_Selected_ObjectDevice(IRenderDevice* Device) = 0;
};

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

// The engines' factories, filled by the subsystems that implement them.
// Unset: that engine is not created (the transport runs without it).
struct TGlobalMediaEngineServices {
    std::function<std::unique_ptr<IAudioEngine>()> AudioEngine;
    // Owner: the audio engine, or none when it was not created.
    std::function<std::unique_ptr<IWaveMixer>(IAudioEngine* Owner)> WaveMixer;
    std::function<std::unique_ptr<IControlManager>()> ControlManager;
    std::function<std::unique_ptr<IMirevoManager>()> MirevoManager;
    std::function<std::unique_ptr<ILiveClockStreamManager>(TGlobalMediaManager& Parent)> LiveClockStreamManager;
    std::function<std::unique_ptr<ICaptureInputCommandsManager>()> CaptureInputCommandsManager;
    // The global device's settings object a transport settings object owns
    // (unset: none).
    std::function<std::unique_ptr<TCustomMirevo_GlobalDeviceSettings>()> CreateGlobalDeviceSettings;
};

void SetGlobalMediaEngineServices(const TGlobalMediaEngineServices& Services);
const TGlobalMediaEngineServices& GlobalMediaEngineServices();
