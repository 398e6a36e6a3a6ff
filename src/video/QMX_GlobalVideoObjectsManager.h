#pragma once
// The one manager of all video players. It owns every player it created (a
// pool indexed by player ID), starts a player for a command's data object
// and a scene object's texture (reusing a stopped one before it makes a
// new one), stops it again, and once per render frame has every ready
// player draw its due frame into its destination textures. The renderer
// answers it as its video objects manager; src/app creates it with the
// environment its players need (clock, device) and frees it before the
// renderer.

#include "foundation/ZEL_TimedMutex.h"
#include "timeline/GlobalMedia_Engines.h"
#include "video/QMX_VideoOnTexture_Player.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class TQMX_StreamingMediaDataObject;

class TGlobal_VideoObjectsManager : public IVideoObjectsManager {
public:
    // Reads its settings from the global INI; its players ask the transport,
    // the renderer and the visual track through their services.
    TGlobal_VideoObjectsManager();
    ~TGlobal_VideoObjectsManager() override;

    // Starts a player for the data object, drawing into Texture for the
    // scene object at Address; the player, or null (no video stream chosen,
    // no source, no video in the source, no device). ExistingPlayer is
    // started but stays its creator's.
    TQMX_VideoOnTexture_Player* StartVideoOnTexturePlayer(
        TQMX_StreamingMediaDataObject* UsedStreamingMediaObject, const zelgpu::TGpuResourcePtr& UsedTexture,
        int UsedAddress, uint64_t SceneObject, TQMX_VideoOnTexture_Player* ExistingPlayer = nullptr) override;
    // Stops the player and keeps it for reuse; Player becomes null.
    bool AddVideoOnTextureDestination(TQMX_VideoOnTexture_Player* Player, uint64_t SceneObject,
                                      const std::shared_ptr<zelgpu::TGpuResource>& Texture) override;
    bool StopVideoOnTexturePlayer(TQMX_VideoOnTexture_Player*& Player, bool ResetData) override;
    // ForceUnload and ForceRelease: every player gives up its graph (device
    // release); both false: graphs allowed again, players resynchronised.
    bool CheckVideoGraphs(bool ForceUnload, bool ForceRelease);

    // Render thread, once per frame: every ready player draws its due frame
    // (the synchronised player first, then the others from the highest
    // index down). True when any player drew. Never waits for the pool.
    bool RenderNewVideoFrames(uint32_t& WaitingTime, bool FullRepaint) override;
    uint64_t DestinationWrites() override { return FDestinationWrites.load(); }
    uint64_t DestinationWrites(const zelgpu::TGpuResource* Texture) override;
    void OrderDestinationWritesBefore(zelgpu::TGpuCommandQueue* Queue) override;
    bool DestinationOpaque(const zelgpu::TGpuResource* Texture) override;
    bool AnyVideoBusy() override;
    int VideosBusyCount() override { return FNumPlayersBusy.load(); }
    bool AnyVideoOutOfSync(int64_t RefPosition) override;
    int VideosOutOfSyncCount() override { return FNumPlayersOutOfSync.load(); }
    bool AreAvailableVideoFramesRendered(int64_t RefPosition) override;
    // Wakes every enabled player to follow the clock (never waits for the
    // pool: wrTimeout when it is busy).
    TVideoWaitResult SyncVideos(bool WaitForNewState) override;
    // The synchronised player's last frame came late.
    bool CurrentlySyncedPlayerDelayed() const { return FCurrentlySyncedPlayerDelayed.load(); }
    void ResetVideoFramesAreRendered();
    // Every enabled player takes its data object over again.
    void CheckVideos();
    void ForceReload();
    int64_t Multibuffer_ClearHalfBuffer();
    QString ActiveVideosInfoStr();

    int PlayersCount() const;
    int ActivePlayersCount() const;
    int UnusedPlayersCount() const;
    TQMX_VideoOnTexture_Player* Player(int ID) const;
    int NumPlayersBusy() const { return FNumPlayersBusy.load(); }
    int NumPlayersOutOfSync() const { return FNumPlayersOutOfSync.load(); }
    int CurrentlySyncedPlayerID();
    void SetCurrentlySyncedPlayerID(int ID) { FCurrentlySyncedPlayerID = ID; }

    // Settings (ms, -1 to 1000; written to "Global Settings" when changed).
    int SleepTime_forVideoThread_PerFrame_InPreloadArea() const { return FSleepTime_PerFrame.load(); }
    void SetSleepTime_forVideoThread_PerFrame_InPreloadArea(int Value);
    int SleepTime_VideoLoaderSerializer() const { return FSleepTime_LoaderSerializer.load(); }
    void SetSleepTime_VideoLoaderSerializer(int Value);
    int DefaultMaxDelayMS() const { return FDefaultMaxDelayMS; }
    // The data objects' default for the multibuffer engine (project
    // settings).
    void SetUseMultibufferVideoEngineByDefault(bool Value) { FUseMultibufferByDefault = Value; }

    // IVideoObjectsManager
    void IdleAction(QObject*, int64_t) override {}
    int64_t CalcTimeUntilNextLoopVideoEndsMS(int PlayerAddress, bool SubtractLocator,
                                             int64_t* LoopEndPosition) override;
    void UpdatePlayersStreamingMediaData() override {}

    // A player's failure in the walk (tests).
    std::function<void(TQMX_VideoOnTexture_Player*)> FRenderTestHook;

private:
    bool RenderOne(TQMX_VideoOnTexture_Player* P, uint32_t& WaitingTime, bool FullRepaint, bool Synced);
    std::atomic<bool> FCurrentlySyncedPlayerDelayed{false};
    // Moves on with each player's turn that delivered (or may have
    // delivered) a frame into its destinations.
    std::atomic<uint64_t> FDestinationWrites{0};
    std::atomic<int> FNumPlayersBusy{0};
    std::atomic<int> FNumPlayersOutOfSync{0};
    std::atomic<int> FCurrentlySyncedPlayerID{-1};
    std::atomic<int> FSleepTime_PerFrame{100}, FSleepTime_LoaderSerializer{100};
    std::atomic<bool> FUseMultibufferByDefault{false};
    int FDefaultMaxDelayMS = int(cVideoDefaultMaxDelayMS);
    // The pool; the render thread only tries it.
    mutable TZELTimedMutex FAddRemovePlayer_Mutex;
    std::vector<std::unique_ptr<TQMX_VideoOnTexture_Player>> FPlayers;
    // Guards the active and unused lists.
    mutable std::mutex FListsLock;
    std::vector<TQMX_VideoOnTexture_Player*> FActive, FUnused;
    // One player start at a time.
    TZELTimedMutex FLoadSerializer;
};

// The manager the renderer answers (null when none exists).
extern TGlobal_VideoObjectsManager* GlobalVideoObjectsManager;
