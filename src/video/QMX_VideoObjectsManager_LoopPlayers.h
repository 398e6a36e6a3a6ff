#pragma once
// The video objects manager's part for loop and playlist players and live
// streams: it reaches the players by object address (triggers, positions,
// loop ends, speed, the base time an instance-link server sends), sends this
// instance's live-stream base time to its server, decides which client's
// relayed live-stream messages the server passes on, and builds the web
// server's "LivePlayers" channel text.
//
// Start_AV_LoopAndPlaylist_Player creates no player, so the list stays empty
// in the program and every operation by address answers "no player".

#include "video/QMX_AV_LoopAndPlaylist_Player.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>

class TGlobal_VideoObjectsManager_LoopPlayers {
public:
    TGlobal_VideoObjectsManager_LoopPlayers();
    ~TGlobal_VideoObjectsManager_LoopPlayers() = default;

    // Master clock in ms (tests give their own).
    std::function<int64_t()> MasterClockMS;
    // The live-stream start time the object device at the address remembers
    // (unset or negative: none).
    std::function<int64_t(int Address)> LiveStreamStartTimeAtAddress;

    TQMX_AV_LoopAndPlaylistPlayerlist& Players() { return FAVLoopAndPlaylistPlayers; }

    // Always none: nothing plays a data object on the live clock yet.
    TQMX_AV_LoopAndPlaylist_Player* Start_AV_LoopAndPlaylist_Player(TQMX_StreamingMediaDataObject* Data, int Address);
    bool Stop_AV_LoopAndPlaylist_Player(TQMX_AV_LoopAndPlaylist_Player*& Player, bool RemoveAndFreePlayer);

    bool TriggerStartForPlayerAtAddress(int Address, int64_t TriggerStartPosition, int32_t FadeInTimeMS, bool CheckOnly,
                                        bool* PlayerAtAddressExists, bool* PlayerAtAddressWasReallyTriggered,
                                        int32_t Interactivity_ListID, int32_t Interactivity_ListIndex);
    bool TriggerPauseForPlayerAtAddress(int Address, int64_t TriggerPausePosition, int32_t FadeOutTimeMS,
                                        bool IsZELNETClientMode);
    bool TriggerStopForPlayerAtAddress(int Address, int64_t TriggerStopPosition, int32_t FadeOutTimeMS);
    bool TriggerPlayPositionForPlayerAtAddress(int Address, int64_t PlayPosition);
    bool TriggerPlayPositionRelativeForPlayerAtAddress(int Address, int64_t Delta);
    // Master-clock time (ms) of the next loop end; 0 when none.
    int64_t CalcTimeUntilNextLoopVideoEndsMS(int PlayerAddress, bool SubtractLocatorFromCommandEnd,
                                             int64_t* pStreamingMediaEndPos);
    double ChangeSpeed_ForFirst_AV_LoopAndPlaylist_Player(double Offset);
    void UpdateLivePlayerStreamPositions();
    bool SetStreamBaseTimeForPlayerAtAddress(const TLiveStreamPlayerBaseTimes& Times);
    // True when the text changed (ignoring case); ResultData becomes it.
    bool ZELWeb_ChannelData_LivePlayers(QString& ResultData);
    // True when the live-stream message with this tag from this client is to
    // be passed on: one client at a time drives a tag, another takes over
    // after more than 6000 ms of silence; a message without a
    // sender (empty ID) never passes.
    bool ZELNET_CheckForBroadcastFirstActiveClient(const QString& ZELNETMessageTag, const QString& ID);
    // "^SendLiveStreamBaseTime=" with the 19 values; *Sent tells whether it
    // went out.
    void ZELNET_SendLiveStreamBaseTime(const TLiveStreamPlayerBaseTimes& Times, bool* Sent);
    static QString LiveStreamBaseTimeText(const TLiveStreamPlayerBaseTimes& Times);
    // Sends through the link client; true when it was sent.
    bool ZELNET_SendCommandToServer(const QString& Command, bool Send, const QString& MessageTag);

private:
    struct TZELNET_BroadcastFirstActiveClientData {
        QString ID;
        uint32_t TimeStamp = 0;
    };
    int64_t Now() const { return MasterClockMS ? MasterClockMS() : 0; }
    TQMX_AV_LoopAndPlaylistPlayerlist FAVLoopAndPlaylistPlayers;
    std::map<QString, TZELNET_BroadcastFirstActiveClientData> FZELNET_BroadcastFirstActiveClients;
};

// The program's one instance (made on first use, on the main thread).
TGlobal_VideoObjectsManager_LoopPlayers* Global_VideoLoopPlayers();
