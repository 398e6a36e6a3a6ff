#include "app/App_Video.h"

#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_Services.h"
#include "mainwindow/MainWindow_StatusPass.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "services/InstanceLinkTypes.h"
#include "services/VideoServices.h"
#include "video/QMX_AV_LoopAndPlaylist_Player.h"
#include "video/QMX_GlobalVideoObjectsManager.h"
#include "video/QMX_VideoGraphicData_Manager.h"
#include "video/QMX_VideoObjectsManager_LoopPlayers.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include <memory>

namespace {

// The loop players' list under its read lock, and a reader's frames while
// their data is ready (only tried, never waited for), for a scope.
using TLoopPlayersLock = TQMXAccessGuard<TQMX_AV_LoopAndPlaylistPlayerlist, &TQMX_AV_LoopAndPlaylistPlayerlist::Lock,
                                         &TQMX_AV_LoopAndPlaylistPlayerlist::Unlock>;
using TReaderFramesLock =
    TQMXAccessGuard<TQMX_VideoGraphicDataStreamReader, &TQMX_VideoGraphicDataStreamReader::LockIfDataReady,
                    &TQMX_VideoGraphicDataStreamReader::UnLock>;

// The video-thumbnail worker, made at start-up beside the waveform worker.
std::unique_ptr<TQMX_VideoGraphicDataStreamReaderManager> g_videoThumbnailWorker;

// The worker while it exists and is not being destroyed.
TQMX_VideoGraphicDataStreamReaderManager* videoThumbnailWorker() {
    TQMX_VideoGraphicDataStreamReaderManager* worker = GlobalVideoGraphicDataManager.load();
    return worker && !worker->IsDestroying() ? worker : nullptr;
}

// Runs Action on the loop-and-playlist player of the address under the
// list's lock; false when there is none.
template <typename TAction>
bool withLoopPlayerAtAddress(int Address, TAction Action) {
    TQMX_AV_LoopAndPlaylistPlayerlist& players = Global_VideoLoopPlayers()->Players();
    const TLoopPlayersLock lock(players);
    if (!lock) return false;
    bool found = false;
    for (TQMX_AV_LoopAndPlaylist_Player* player : players.LockedPlayers())
        if (player && player->UsedAddress() == Address) {
            Action(*player);
            found = true;
            break;
        }
    return found;
}

}  // namespace

void CreateVideoThumbnailWorker() {
    if (!g_videoThumbnailWorker) g_videoThumbnailWorker = std::make_unique<TQMX_VideoGraphicDataStreamReaderManager>();
}

void FreeVideoThumbnailWorker() { g_videoThumbnailWorker.reset(); }

void InstallVideoServices() {
    TVideoServices video = VideoServices();
    video.ChangeLoopPlayersSpeed = [](double Delta) {
        Global_VideoLoopPlayers()->ChangeSpeed_ForFirst_AV_LoopAndPlaylist_Player(Delta);
    };
    video.LivePlayers = [](QString& Text) { return Global_VideoLoopPlayers()->ZELWeb_ChannelData_LivePlayers(Text); };
    video.SetStreamBaseTimeForPlayerAtAddress = [](const TLiveStreamPlayerBaseTimes& Times) {
        return Global_VideoLoopPlayers()->SetStreamBaseTimeForPlayerAtAddress(Times);
    };
    video.TriggerStartForPlayerAtAddress = [](int Address, int64_t Position, int FadeInMS, bool CheckOnly, bool& Exists,
                                              bool& Triggered, int ListID, int ListIndex) {
        return Global_VideoLoopPlayers()->TriggerStartForPlayerAtAddress(Address, Position, FadeInMS, CheckOnly,
                                                                         &Exists, &Triggered, ListID, ListIndex);
    };
    video.TriggerPauseForPlayerAtAddress = [](int Address, int64_t Position, int FadeOutMS, bool ClientMode) {
        Global_VideoLoopPlayers()->TriggerPauseForPlayerAtAddress(Address, Position, FadeOutMS, ClientMode);
    };
    video.TriggerStopForPlayerAtAddress = [](int Address, int64_t Position, int FadeOutMS) {
        Global_VideoLoopPlayers()->TriggerStopForPlayerAtAddress(Address, Position, FadeOutMS);
    };
    video.CheckForBroadcastFirstActiveClient = [](const QString& Tag, const QString& ClientID) {
        return Global_VideoLoopPlayers()->ZELNET_CheckForBroadcastFirstActiveClient(Tag, ClientID);
    };
    // The object track's player controls: the loop player of the address.
    video.AVPlayerStatus = [](int Address) {
        std::optional<TAVPlayerStatus> result;
        withLoopPlayerAtAddress(Address, [&result](TQMX_AV_LoopAndPlaylist_Player& player) {
            TAVPlayerStatus s;
            s.WantedPlaying = player.SollStatus() == msPlaying;
            s.IsPlaying = player.IsPlaying();
            s.Duration = player.Loop_Duration();
            s.Position0 = player.VideoPlayPosition(false);
            s.Position1 = player.VideoPlayPosition(true);
            s.PlayPosition = player.PlayPositionTotal();
            s.PlaybackRate = player.PlaybackRate();
            s.LoopsDone = player.Loop_NumLoopsDone();
            s.LoopsTotal = player.Loop_NumLoopsTotal();
            result = s;
        });
        return result;
    };
    video.SetAVPlayerWantedPlaying = [](int Address, bool Playing) {
        withLoopPlayerAtAddress(Address, [Playing](TQMX_AV_LoopAndPlaylist_Player& player) {
            const TMediaStatus wanted = Playing ? msPlaying : msPaused;
            if (player.SollStatus() != wanted) player.SetSollStatus(wanted);
        });
    };
    video.SetAVPlayerPosition = [](int Address, int64_t Position) {
        withLoopPlayerAtAddress(
            Address, [Position](TQMX_AV_LoopAndPlaylist_Player& player) { player.SetPlayPositionTotal(Position); });
    };
    video.SetAVPlayerRate = [](int Address, double Rate) {
        withLoopPlayerAtAddress(Address,
                                [Rate](TQMX_AV_LoopAndPlaylist_Player& player) { player.SetPlaybackRate(Rate); });
    };
    // The object track's header: the video frame of a load-object command at
    // a timeline position, from the worker's cache (the worker builds it on
    // its next pass when missing; until then none).
    video.VideoThumbnail = [](TCustomCommand* Command, int64_t Position) -> QImage {
        TQMX_VideoGraphicDataStreamReaderManager* worker = videoThumbnailWorker();
        auto* load = dynamic_cast<TMirevoObjectLoadObjectCommand*>(Command);
        TQMX_StreamingMediaDataObject* media = load ? load->StreamingMediaDataObject() : nullptr;
        if (!worker || !media || !media->StreamVideo()) return {};
        TQMX_VideoGraphicDataStreamReader* reader = nullptr;
        if (!worker->AddOrUpdateVideoGraphicDataStream(reader, media->SourceName(), nullptr,
                                                       media->VideoSourceIndex()) ||
            !reader)
            return {};
        const TReaderFramesLock lock(*reader);
        if (!lock) return {};
        QImage frame;
        int index = -1;
        if (reader->FindGraphicDataImage(index, Position - load->StartZeit(), media, 0) &&
            reader->ReadGraphicDataImage(index))
            frame = reader->ActualFrame_Image();
        return frame;
    };
    // A load-object command's own reader of its source's thumbnails.
    video.UseVideoGraphicData = [](TQMX_VideoGraphicDataStreamReader*& Reader, const QString& Source,
                                   TCustomCommand* Command, int StreamIndex) {
        TQMX_VideoGraphicDataStreamReaderManager* worker = videoThumbnailWorker();
        return worker && worker->AddOrUpdateVideoGraphicDataStream(Reader, Source, Command, StreamIndex);
    };
    video.ReleaseVideoGraphicData = [](TQMX_VideoGraphicDataStreamReader*& Reader, TCustomCommand* Command) {
        if (TQMX_VideoGraphicDataStreamReaderManager* worker = videoThumbnailWorker())
            worker->ReleaseVideoGraphicDataStream(Reader, Command);
        Reader = nullptr;
    };
    video.ForceCreateVideoGraphicData = [](TQMX_VideoGraphicDataStreamReader* Reader, bool ForcedRefresh) {
        if (Reader && videoThumbnailWorker()) Reader->ForceCreateVideoGraphicData(ForcedRefresh);
    };
    // The video-thumbnail cache and its worker.
    video.VideoGraphicDataCache = [] { return videoThumbnailWorker() ? GlobalVideoGraphicDataCachedFiles : nullptr; };
    video.VideoThumbnailSettings = []() -> std::optional<TVideoThumbnailSettings> {
        TQMX_VideoGraphicDataStreamReaderManager* worker = videoThumbnailWorker();
        if (!worker) return std::nullopt;
        return TVideoThumbnailSettings{worker->NewStreamFramesHeight(), worker->NewStreamFramesQuality(),
                                       worker->NewStreamFramesType() == 0};
    };
    video.SetVideoThumbnailSettings =
        [](const TVideoThumbnailSettings& Settings) -> std::optional<TVideoThumbnailSettings> {
        TQMX_VideoGraphicDataStreamReaderManager* worker = videoThumbnailWorker();
        if (!worker) return std::nullopt;
        worker->SetNewStreamFramesHeight(Settings.Height);
        worker->SetNewStreamFramesQuality(Settings.Quality);
        worker->SetNewStreamFramesType(Settings.Jpeg ? 0 : 1);
        return TVideoThumbnailSettings{worker->NewStreamFramesHeight(), worker->NewStreamFramesQuality(),
                                       worker->NewStreamFramesType() == 0};
    };
    video.RecreateVideoGraphicData = [](const QString& SourceFileName, int StreamIndex) {
        TQMX_VideoGraphicDataStreamReaderManager* worker = videoThumbnailWorker();
        TQMX_VideoGraphicDataStreamReader* reader = nullptr;
        if (worker && worker->AddOrUpdateVideoGraphicDataStream(reader, SourceFileName, nullptr, StreamIndex))
            reader->ForceCreateVideoGraphicData(true);
    };
    // "Refresh graphic data" of a load-object command with a video stream:
    // the worker builds its thumbnails again.
    video.RefreshVideoGraphicData = [](TCustomCommand* Command) {
        TQMX_VideoGraphicDataStreamReaderManager* worker = videoThumbnailWorker();
        auto* load = dynamic_cast<TMirevoObjectLoadObjectCommand*>(Command);
        TQMX_StreamingMediaDataObject* media = load ? load->StreamingMediaDataObject() : nullptr;
        // No user is registered: nothing takes the command off the reader
        // again, and a finished build would call back a freed command.
        return worker && media && media->StreamVideo() &&
               worker->AddOrRefreshVideoGraphicDataStream(media->SourceName(), nullptr, media->VideoSourceIndex());
    };
    video.VideoGraphicDataWorker = []() -> std::optional<TMainWindowWorkerStatus> {
        TQMX_VideoGraphicDataStreamReaderManager* worker = videoThumbnailWorker();
        if (!worker) return std::nullopt;
        TMainWindowWorkerStatus status;
        status.Paused = worker->Pause();
        status.Active = worker->IsActive();
        status.PausedOrWaiting = worker->PausedOrWaiting();
        status.FilesToDo = worker->Info_FilesToDo();
        // The bars count in ms.
        status.LengthMS = worker->Info_ActualFileLength() / 10000;
        status.PositionMS = worker->Info_ActualFilePosition() / 10000;
        status.InfoText = worker->Info_ActualInfoStr();
        return status;
    };
    // A data object whose data changed: the running players take it over.
    video.CheckVideos = [] {
        if (GlobalVideoObjectsManager) GlobalVideoObjectsManager->CheckVideos();
    };
    // A filter configured in an editor: the players build their graphs again.
    video.ForceReloadVideoPlayers = [] {
        if (GlobalVideoObjectsManager) GlobalVideoObjectsManager->ForceReload();
    };
    // The output's information block: what the active players report.
    video.ActiveVideosInfoStr = [] {
        return GlobalVideoObjectsManager ? GlobalVideoObjectsManager->ActiveVideosInfoStr() : QString();
    };
    // The pause after a graph build is the video objects manager's setting.
    video.SleepTime_VideoLoaderSerializer = [] {
        return GlobalVideoObjectsManager ? GlobalVideoObjectsManager->SleepTime_VideoLoaderSerializer() : -1;
    };
    SetVideoServices(video);
}

void RegisterVideo() { InstallVideoServices(); }
