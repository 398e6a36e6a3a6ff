#include "app/App_Video.h"

#include "foundation/ZEL_Services.h"
#include "network/ZELNetServices.h"
#include "services/VideoServices.h"
#include "video/QMX_GlobalVideoObjectsManager.h"
#include "video/QMX_VideoObjectsManager_LoopPlayers.h"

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
    // A data object whose data changed: the running players take it over.
    video.CheckVideos = [] {
        if (GlobalVideoObjectsManager) GlobalVideoObjectsManager->CheckVideos();
    };
    SetVideoServices(video);
}
