/*
 * Owns a pool of players that put streamed video onto GPU textures: a start takes an idle player
 * or creates one, a render pass gives each enabled and ready player a turn, and a stop puts it
 * back for reuse. FPlayers owns the objects, and entries leave it only when the manager is
 * destroyed; FActive and FUnused hold plain pointers into it. FAddRemovePlayer_Mutex guards the
 * pool and FListsLock the two lists. Where both are held the pool mutex comes first; the opposite
 * order could deadlock. Several calls, the render pass among them, only try the pool mutex and
 * return at once if it is taken.
 */
#include "video/QMX_GlobalVideoObjectsManager.h"

#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "services/RendererServices.h"
#include "video/QMX_VideoEngineLog.h"
#include "video/QMX_VideoMultibuffer.h"
#include "video/QMX_VideoObjectsManager_LoopPlayers.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>
#include <thread>

// Set by the constructor and cleared by the destructor, so it is null before the first manager
// exists; users have to test it.
TGlobal_VideoObjectsManager* GlobalVideoObjectsManager = nullptr;

namespace {

const QString cVideoSettingsSection = QStringLiteral("Global Settings");
const QString cKeySleepPerFrame = QStringLiteral("SleepTime_forVideoThread_PerFrame_InPreloadArea");
const QString cKeySleepSerializer = QStringLiteral("SleepTime_VideoLoaderSerializer");

}  // namespace

// Can be called without a manager; the result is then 0 bytes freed.
int64_t VideoMultibuffers_ClearHalfOfAll() {
    return GlobalVideoObjectsManager ? GlobalVideoObjectsManager->Multibuffer_ClearHalfBuffer() : 0;
}

TGlobal_VideoObjectsManager::TGlobal_VideoObjectsManager() {
    // Stored settings are clamped to -1..1000 on reading, so a hand-edited 5000 becomes 1000 and a
    // missing key gives 100.
    FSleepTime_PerFrame = std::clamp(GlobalIni_ReadInteger(cVideoSettingsSection, cKeySleepPerFrame, 100), -1, 1000);
    FSleepTime_LoaderSerializer =
        std::clamp(GlobalIni_ReadInteger(cVideoSettingsSection, cKeySleepSerializer, 100), -1, 1000);
    GlobalVideoObjectsManager = this;
}

TGlobal_VideoObjectsManager::~TGlobal_VideoObjectsManager() {
    std::lock_guard Guard(FAddRemovePlayer_Mutex);
    {
        // The lists go first because they point at players that are released below.
        std::lock_guard Lists(FListsLock);
        FActive.clear();
        FUnused.clear();
    }
    // A player held in the media library is left running, not waited for.
    std::vector<std::unique_ptr<TQMX_streamingMEDIA_Player_BaseClass>> Players;
    for (auto& P : FPlayers) Players.push_back(std::move(P));
    FPlayers.clear();
    TQMX_streamingMEDIA_Player_BaseClass::ReleasePlayers(std::move(Players));
    // Cleared only if it still names this object: a manager constructed later has put itself there
    // and must stay reachable.
    if (GlobalVideoObjectsManager == this) GlobalVideoObjectsManager = nullptr;
}

// Returns null if the source, its video stream or the GPU device is missing, or if no player could
// be created. The checks run after the wait for the serializer, so they see the state at the time
// of the actual start.
TQMX_VideoOnTexture_Player* TGlobal_VideoObjectsManager::StartVideoOnTexturePlayer(
    TQMX_StreamingMediaDataObject* Obj, const zelgpu::TGpuResourcePtr& UsedTexture, int UsedAddress,
    uint64_t SceneObject, TQMX_VideoOnTexture_Player* ExistingPlayer) {
    // One start at a time (a start that waited 10 s goes on anyway).
    std::unique_lock Serial(FLoadSerializer, std::defer_lock);
    (void)Serial.try_lock_for(std::chrono::milliseconds(10000));
    if (!Obj || !Obj->StreamVideo() || Obj->SourceName().isEmpty()) return nullptr;
    if (!Obj->MediaInformator() || Obj->MediaInformator()->VideoStreamCount() <= 0) return nullptr;
    if (!CallOr(RendererServices().RendererGpuDevice, nullptr)) return nullptr;
    TQMX_VideoOnTexture_Player* P = ExistingPlayer;
    if (!P) {
        std::lock_guard Lists(FListsLock);
        // Not one whose thread is held in the media library: it would show nothing.
        const auto Free = std::find_if(FUnused.begin(), FUnused.end(),
                                       [](TQMX_VideoOnTexture_Player* Q) { return !Q->ThreadStuck(); });
        if (Free != FUnused.end()) {
            P = *Free;
            // Taken out under the same lock that found it, so a second start running in parallel
            // after a timed-out wait cannot pick the same player.
            FUnused.erase(Free);
        }
    }
    if (!P) {
        try {
            std::lock_guard Guard(FAddRemovePlayer_Mutex);
            // The ID is the size before the insertion and therefore the index of the new entry:
            // with three players present, the fourth gets ID 3. RenderNewVideoFrames and Player()
            // index FPlayers by this ID, so entries must not be reordered or removed singly.
            const int ID = int(FPlayers.size());
            FPlayers.push_back(std::make_unique<TQMX_VideoOnTexture_Player>(ID, &FNumPlayersBusy, false));
            P = FPlayers.back().get();
            VideoEngineHintText(QStringLiteral("Created new videoplayer [%1]").arg(FPlayers.size()));
        } catch (...) {
            VideoEngineHintText(QStringLiteral("StartVideoOnTexturePlayer().CreateNewPlayer Exception: ") +
                                ExceptionText(std::current_exception()));
            VideoEngineHintText(QStringLiteral("Error: Could not create videoplayer"));
            return nullptr;
        }
    }
    try {
        // A reused player keeps nothing of its earlier file.
        P->ResetForReuse();
        P->SetAssignedAddress(UsedAddress);
        P->SetUseMediaFoundationEngine(Obj->FVideoUseMediaFoundationEngine);
        const bool ProjectDefault =
            CallOr(RendererServices().VideoUseMultibufferEngineByDefault, FUseMultibufferByDefault.load());
        // The object's own switch counts only when it does not follow the project. With project
        // settings on, a project default of true selects the multibuffer engine even if the
        // object's switch is off.
        P->SetUseMultibufferEngine(Obj->FVideoMultibufferEngine_UseProjectSettings ? ProjectDefault
                                                                                   : Obj->FVideoMultibufferEnginge_ON);
        if (UsedTexture) P->AddDestTexture(SceneObject, UsedTexture);
        P->SetAssignedStreamingMediaDataObject(Obj);
    } catch (...) {
        VideoEngineHintText(QStringLiteral("StartVideoOnTexturePlayer().Setup Exception: ") +
                            ExceptionText(std::current_exception()));
    }
    // A player supplied by the caller is not entered in FActive here. For others the erase before
    // the insert keeps each player listed once, with the latest start in front.
    if (!ExistingPlayer) {
        std::lock_guard Lists(FListsLock);
        std::erase(FActive, P);
        FActive.insert(FActive.begin(), P);
    }
    // The render loop skips players that are not enabled, so enabling comes last, after texture,
    // engine and data object have been handed over.
    try {
        P->SetEnabled(true);
    } catch (...) {
        VideoEngineHintText(QStringLiteral("StartVideoOnTexturePlayer().SetEnabled Exception: ") +
                            ExceptionText(std::current_exception()));
    }
    return P;
}

bool TGlobal_VideoObjectsManager::AddVideoOnTextureDestination(TQMX_VideoOnTexture_Player* Player, uint64_t SceneObject,
                                                               const std::shared_ptr<zelgpu::TGpuResource>& Texture) {
    if (!Player || !Texture) return false;
    Player->AddDestTexture(SceneObject, Texture);
    return true;
}

// Stopping a null player counts as success. False means that a step of the shutdown threw; a
// pooled player goes back to the idle list even then.
bool TGlobal_VideoObjectsManager::StopVideoOnTexturePlayer(TQMX_VideoOnTexture_Player*& Player, bool ResetData) {
    if (!Player) return true;
    bool Result = true;
    TQMX_VideoOnTexture_Player* P = Player;
    // The caller's pointer is cleared before anything can throw, so it cannot go on using a player
    // that may soon be given to another start.
    Player = nullptr;
    try {
        P->SetEnabled(false);
        P->ClearDestTextures();
        if (ResetData) P->SetAssignedStreamingMediaDataObject(nullptr);
        P->SetAssignedAddress(-1);
    } catch (...) {
        VideoEngineHintText(QStringLiteral("StopVideoOnTexturePlayer() Exception: ") +
                            ExceptionText(std::current_exception()));
        Result = false;
    }
    // Only players owned by this pool may enter FUnused, since a later start would hand them out.
    // Ownership is checked by address, and the pool mutex is released before the list lock is
    // taken.
    bool Pooled = false;
    {
        std::lock_guard Guard(FAddRemovePlayer_Mutex);
        for (const auto& Q : FPlayers) Pooled = Pooled || Q.get() == P;
    }
    if (Pooled) {
        std::lock_guard Lists(FListsLock);
        std::erase(FActive, P);
        // The search keeps a player that is stopped twice from being listed twice, which would let
        // two starts share it.
        if (std::find(FUnused.begin(), FUnused.end(), P) == FUnused.end()) FUnused.push_back(P);
    }
    return Result;
}

// Only both flags together release the device side of the players; any other combination
// initialises them again and asks for a resync.
bool TGlobal_VideoObjectsManager::CheckVideoGraphs(bool ForceUnload, bool ForceRelease) {
    std::lock_guard Guard(FAddRemovePlayer_Mutex);
    if (ForceUnload && ForceRelease) {
        // One timer serves the whole walk, so the ten minutes (600000 ms) are shared by all
        // players. D3D_Reset is evaluated before the time, so each player still gets one attempt
        // after the limit has passed. The pool stays locked throughout, and the result is true
        // even if a player never finished.
        QElapsedTimer T;
        T.start();
        for (const auto& P : FPlayers)
            while (P && !P->D3D_Reset() && !P->ThreadStuck() && T.elapsed() < 600000)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    }
    for (const auto& P : FPlayers) {
        if (!P) continue;
        P->D3D_Init();
        P->ForceResync(false);
    }
    return true;
}

int TGlobal_VideoObjectsManager::CurrentlySyncedPlayerID() {
    std::lock_guard Lists(FListsLock);
    // The choice changes only when exactly one player is active. With player 3 alone the ID is 3;
    // starting player 5 leaves it at 3, and once 3 is stopped it becomes 5. With no active player
    // the last ID is kept.
    if (FActive.size() == 1 && FActive.front()->ID() != FCurrentlySyncedPlayerID)
        FCurrentlySyncedPlayerID = FActive.front()->ID();
    return FCurrentlySyncedPlayerID;
}

// The result tells that the turn ran to its end, not that a frame was drawn: a failed HRESULT
// still gives true, and only an exception gives false.
bool TGlobal_VideoObjectsManager::RenderOne(TQMX_VideoOnTexture_Player* P, uint32_t& WaitingTime, bool FullRepaint,
                                            bool Synced) {
    // One player's failure is its own: it is logged and the walk goes on.
    try {
        if (FRenderTestHook) FRenderTestHook(P);
        // A turn that copied or drew a frame wrote into its destinations,
        // each counted by itself; a turn without a renderer (or one that
        // failed before its writes were counted) may have written anywhere.
        bool Returned = false;
        // Runs on normal exit and while an exception unwinds, before the catch block, so a throw
        // from RenderNewVideoFrame is counted too.
        auto Counted = qScopeGuard([this, P, &Returned] {
            if (!Returned || !P->VideoRenderer()) FDestinationWrites.fetch_add(1);
        });
        const HRESULT hr = P->RenderNewVideoFrame(WaitingTime, FullRepaint);
        Returned = true;
        P->RenderToDestTexturesFinished_CalcInSync();
        P->RenderNewVideoFrameFinish();
        if (Synced)
            if (auto R = P->VideoRenderer()) FCurrentlySyncedPlayerDelayed = R->FDelayed.load();
        if (Failed(hr) && P->VideoInfoMode())
            P->AddToVideoInfoStr(QStringLiteral("RenderNewFrame: ") + DXResultToString(hr));
        return true;
    } catch (...) {
        VideoEngineHintText(QStringLiteral("Global_VideoObjectsManager.RenderNewVideoFrames() Exception: ") +
                            P->PlayerName() + ": " + ExceptionText(std::current_exception()));
        return false;
    }
}

bool TGlobal_VideoObjectsManager::RenderNewVideoFrames(uint32_t& WaitingTime, bool FullRepaint) {
    // A busy pool makes this pass draw nothing rather than hold up the rendering thread.
    std::unique_lock Guard(FAddRemovePlayer_Mutex, std::try_to_lock);
    if (!Guard.owns_lock()) return false;
    const int Synced = CurrentlySyncedPlayerID();
    bool Any = false;
    // Reset for each pass, so a delay reported earlier does not linger when the synchronised
    // player gets no turn.
    FCurrentlySyncedPlayerDelayed = false;
    // The synchronised player first, then the others from the highest
    // index down.
    if (Synced >= 0 && Synced < int(FPlayers.size())) {
        TQMX_VideoOnTexture_Player* P = FPlayers[size_t(Synced)].get();
        // RenderOne stands left of the || on purpose: with Any first, short-circuiting would skip
        // the remaining players after one success.
        if (P && P->GetEnabled() && P->GetReady()) Any = RenderOne(P, WaitingTime, FullRepaint, true) || Any;
    }
    for (int i = int(FPlayers.size()) - 1; i >= 0; --i) {
        if (i == Synced) continue;
        TQMX_VideoOnTexture_Player* P = FPlayers[size_t(i)].get();
        if (!P || !P->GetEnabled() || !P->GetReady()) continue;
        Any = RenderOne(P, WaitingTime, FullRepaint, false) || Any;
    }
    return Any;
}

uint64_t TGlobal_VideoObjectsManager::DestinationWrites(const zelgpu::TGpuResource* Texture) {
    return QMX_VideoDestinationWrites(Texture);
}

bool TGlobal_VideoObjectsManager::DestinationOpaque(const zelgpu::TGpuResource* Texture) {
    return QMX_VideoDestinationOpaque(Texture);
}

void TGlobal_VideoObjectsManager::OrderDestinationWritesBefore(zelgpu::TGpuCommandQueue* Queue) {
    // Called right after RenderNewVideoFrames on the same thread: the
    // players it drew are the ones here (a busy pool drew none).
    std::unique_lock Guard(FAddRemovePlayer_Mutex, std::try_to_lock);
    if (!Guard.owns_lock()) return;
    for (const auto& P : FPlayers)
        if (P) P->Copier().OrderBefore(Queue);
}

// The atomic counter answers without a lock. Otherwise an enabled player counts while it works or
// has not completed its start-up sequence; a pool that is locked elsewhere gives false.
bool TGlobal_VideoObjectsManager::AnyVideoBusy() {
    if (FNumPlayersBusy.load() > 0) return true;
    std::unique_lock Guard(FAddRemovePlayer_Mutex, std::try_to_lock);
    if (!Guard.owns_lock()) return false;
    for (const auto& P : FPlayers)
        if (P && P->GetEnabled() && (P->IsBusy() || !P->StartUpSequenceDone())) return true;
    return false;
}

bool TGlobal_VideoObjectsManager::AnyVideoOutOfSync(int64_t RefPosition) {
    std::unique_lock Guard(FAddRemovePlayer_Mutex, std::try_to_lock);
    if (!Guard.owns_lock()) {
        // The stored count is raised to at least 1 so that it agrees with the returned true: 0
        // becomes 1, while 3 stays 3.
        FNumPlayersOutOfSync = std::max(1, FNumPlayersOutOfSync.load());
        return true;
    }
    int N = 0;
    for (const auto& P : FPlayers) {
        if (!P || !P->GetEnabled()) continue;
        TQMX_StreamingMediaDataObject* Own = P->Own_StreamingMediaDataObject();
        // Both ends belong to the range: for an object from 1000 to 5000 a position of 5000 still
        // counts and 5001 does not. Players without an own data object are passed over.
        if (Own && Own->StartPos() <= RefPosition && RefPosition <= Own->EndPos() && !P->IsInSync()) ++N;
    }
    FNumPlayersOutOfSync = N;
    return N > 0;
}

// Waits for the pool, unlike AnyVideoOutOfSync, and also demands that the source is loaded. If no
// enabled player covers the position, the answer is true.
bool TGlobal_VideoObjectsManager::AreAvailableVideoFramesRendered(int64_t RefPosition) {
    std::lock_guard Guard(FAddRemovePlayer_Mutex);
    for (const auto& P : FPlayers) {
        if (!P || !P->GetEnabled()) continue;
        TQMX_StreamingMediaDataObject* Own = P->Own_StreamingMediaDataObject();
        if (Own && Own->StartPos() <= RefPosition && RefPosition <= Own->EndPos() &&
            (!P->PlayerLoaded() || !P->IsInSync()))
            return false;
    }
    return true;
}

// wrTimeout means the pool was locked and no player was asked; wrSignaled means each enabled
// player was asked, not what came of it.
TVideoWaitResult TGlobal_VideoObjectsManager::SyncVideos(bool WaitForNewState) {
    std::unique_lock Guard(FAddRemovePlayer_Mutex, std::try_to_lock);
    if (!Guard.owns_lock()) return wrTimeout;
    for (const auto& P : FPlayers)
        if (P && P->GetEnabled()) P->SyncVideo(false, WaitForNewState);
    return wrSignaled;
}

void TGlobal_VideoObjectsManager::ResetVideoFramesAreRendered() {
    std::lock_guard Guard(FAddRemovePlayer_Mutex);
    // Disabled players are included, so one that is enabled later does not start with an old
    // in-sync mark.
    for (const auto& P : FPlayers)
        if (P) P->SetInSync(false);
}

void TGlobal_VideoObjectsManager::CheckVideos() {
    std::unique_lock Guard(FAddRemovePlayer_Mutex, std::try_to_lock);
    if (!Guard.owns_lock()) return;
    for (const auto& P : FPlayers)
        if (P && P->GetEnabled()) P->TriggerUpdateStreamingMediaDataObject();
}

void TGlobal_VideoObjectsManager::ForceReload() {
    std::lock_guard Guard(FAddRemovePlayer_Mutex);
    for (const auto& P : FPlayers)
        if (P && P->GetEnabled()) P->ForceReloadSource();
}

int64_t TGlobal_VideoObjectsManager::Multibuffer_ClearHalfBuffer() {
    std::lock_guard Guard(FAddRemovePlayer_Mutex);
    VideoEngineHintText(QStringLiteral("Releasing half of all multibuffers to save memory..."));
    int64_t Freed = 0;
    for (const auto& P : FPlayers) {
        if (!P || !P->GetEnabled() || !P->UseMultibufferEngine()) continue;
        auto R = P->VideoRenderer();
        TQMX_DS_MultibufferSampleList* M = R ? R->Multibuffer() : nullptr;
        if (!M) continue;
        const int64_t Bytes = M->ClearHalfBuffer();
        // Only a player that really gave up memory is resynchronised. If three players free 40, 0
        // and 20 bytes, the total is 60 and the second is left undisturbed.
        if (Bytes > 0) {
            Freed += Bytes;
            P->ForceResync(false);
        }
    }
    VideoEngineHintText(QStringLiteral("Releasing half of all multibuffers to save memory done: %1bytes)").arg(Freed));
    return Freed;
}

// Each entry starts with a line break, and "!!" marks a player out of sync. An empty string can
// mean no enabled player or a locked pool.
QString TGlobal_VideoObjectsManager::ActiveVideosInfoStr() {
    std::unique_lock Guard(FAddRemovePlayer_Mutex, std::try_to_lock);
    if (!Guard.owns_lock()) return QString();
    QString S;
    for (int i = int(FPlayers.size()) - 1; i >= 0; --i) {
        TQMX_VideoOnTexture_Player* P = FPlayers[size_t(i)].get();
        if (!P || !P->GetEnabled()) continue;
        QString Tag = P->IsInSync() ? QString() : QStringLiteral("!!");
        Tag += QStringLiteral("V ") + P->PlayerName();
        S += QStringLiteral("\r\n") + Tag + QStringLiteral(": ") + P->GetVideoInfoStr();
    }
    return S;
}

int TGlobal_VideoObjectsManager::PlayersCount() const {
    std::lock_guard Guard(FAddRemovePlayer_Mutex);
    return int(FPlayers.size());
}

int TGlobal_VideoObjectsManager::ActivePlayersCount() const {
    std::lock_guard Lists(FListsLock);
    return int(FActive.size());
}

int TGlobal_VideoObjectsManager::UnusedPlayersCount() const {
    std::lock_guard Lists(FListsLock);
    return int(FUnused.size());
}

// An ID outside the pool gives null. The pointer stays owned by the manager and must not be
// deleted or used after its destruction.
TQMX_VideoOnTexture_Player* TGlobal_VideoObjectsManager::Player(int ID) const {
    std::lock_guard Guard(FAddRemovePlayer_Mutex);
    return ID >= 0 && ID < int(FPlayers.size()) ? FPlayers[size_t(ID)].get() : nullptr;
}

void TGlobal_VideoObjectsManager::SetSleepTime_forVideoThread_PerFrame_InPreloadArea(int Value) {
    // Compared before clamping: asking for 5000 while 1000 is stored passes this test, and 1000 is
    // stored and written again.
    if (Value == FSleepTime_PerFrame.load()) return;
    FSleepTime_PerFrame = std::clamp(Value, -1, 1000);
    // The clamped value is written, not the requested one, so the settings file agrees with what
    // is in use.
    GlobalIni_WriteInteger(cVideoSettingsSection, cKeySleepPerFrame, FSleepTime_PerFrame.load());
}

void TGlobal_VideoObjectsManager::SetSleepTime_VideoLoaderSerializer(int Value) {
    if (Value == FSleepTime_LoaderSerializer.load()) return;
    FSleepTime_LoaderSerializer = std::clamp(Value, -1, 1000);
    GlobalIni_WriteInteger(cVideoSettingsSection, cKeySleepSerializer, FSleepTime_LoaderSerializer.load());
}

int64_t TGlobal_VideoObjectsManager::CalcTimeUntilNextLoopVideoEndsMS(int PlayerAddress, bool SubtractLocator,
                                                                      int64_t* LoopEndPosition) {
    TGlobal_VideoObjectsManager_LoopPlayers* L = Global_VideoLoopPlayers();
    // Without a loop player manager the result is 0 and LoopEndPosition is not written, so callers
    // should initialise it.
    return L ? L->CalcTimeUntilNextLoopVideoEndsMS(PlayerAddress, SubtractLocator, LoopEndPosition) : 0;
}
