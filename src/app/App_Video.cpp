#include "app/App_Video.h"

#include "foundation/ZEL_Services.h"
#include "mainwindow/MainWindow_StatusPass.h"
#include "network/ZELNetServices.h"
#include "services/VideoServices.h"
#include "video/QMX_GlobalVideoObjectsManager.h"
#include "video/QMX_VideoGraphicData_Manager.h"
#include "video/QMX_VideoObjectsManager_LoopPlayers.h"

#include <memory>

namespace {

// The video-thumbnail worker, made at start-up beside the waveform worker.
std::unique_ptr<TQMX_VideoGraphicDataStreamReaderManager> g_videoThumbnailWorker;

// The worker while it exists and is not being destroyed.
TQMX_VideoGraphicDataStreamReaderManager* videoThumbnailWorker() {
    TQMX_VideoGraphicDataStreamReaderManager* worker = GlobalVideoGraphicDataManager.load();
    return worker && !worker->IsDestroying() ? worker : nullptr;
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
    SetVideoServices(video);
}
