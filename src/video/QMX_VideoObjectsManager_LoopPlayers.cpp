/*
 * Passes commands to loop players by walking a shared player list, and carries live-stream base
 * times between players and the instance link. A walk locks the list, calls into the matching
 * players and unlocks again, so player code runs with the list held, and a refused lock gives the
 * same answer as an empty list. Outgoing base times start at the callback in ProgramLoopClocks,
 * become text in LiveStreamBaseTimeText and leave through ZELNET_SendCommandToServer. Incoming
 * ones reach the players through SetStreamBaseTimeForPlayerAtAddress. The choice of the client
 * that may drive a tag has its own map and does not touch the player list.
 */
#include "video/QMX_VideoObjectsManager_LoopPlayers.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "services/InstanceLinkServices.h"
#include "services/InstanceLinkTypes.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/LiveClock_Streams.h"

#include <algorithm>
#include <memory>

namespace {

const QString cLoopPlayersZELNetEnd = QStringLiteral("\u00B0||\u00B0");

// Position of live clock stream 0. A missing manager, a stream manager of another type and a
// missing stream all give 0, which a caller cannot tell from a clock standing at 0.
int64_t loopPlayersLiveClock() {
    if (!GlobalMediaManager) return 0;
    auto* M = dynamic_cast<TLiveClockStreamManager*>(GlobalMediaManager->LiveClockStreamManager());
    TLiveClockStream* S = M ? M->LiveClockStream(0) : nullptr;
    return S ? S->Position() : 0;
}

}  // namespace

// The callbacks capture nothing and look up the manager and services when called, so the bundle
// can be built before GlobalMediaManager exists and follows a later change of it.
TQMX_AV_LoopClocks ProgramLoopClocks() {
    TQMX_AV_LoopClocks C;
    C.LiveClock = loopPlayersLiveClock;
    C.MasterClockMS = [] { return GlobalGetTickCount(); };
    C.ProjectPosition = [] { return GlobalMediaManager ? GlobalMediaManager->PlayPositionNow() : int64_t{0}; };
    C.SendLiveStreamBaseTime = [](const TLiveStreamPlayerBaseTimes& T) {
        bool Sent = false;
        Global_VideoLoopPlayers()->ZELNET_SendLiveStreamBaseTime(T, &Sent);
    };
    C.FindLiveStreamBaseTime = [](int64_t StartZeit, int64_t Position, int64_t& BaseTime) {
        return CallOr(VisualOutputServices().FindLiveStreamBaseTime, false, StartZeit, Position, BaseTime);
    };
    C.ResetLiveStreamBaseTime = [](int Address) { CallIfSet(VisualOutputServices().ResetLiveStreamBaseTime, Address); };
    return C;
}

TGlobal_VideoObjectsManager_LoopPlayers* Global_VideoLoopPlayers() {
    // Held by pointer and never deleted, so no destructor runs at program exit and late callers
    // still find the object.
    static auto* Instance = new TGlobal_VideoObjectsManager_LoopPlayers();
    return Instance;
}

TGlobal_VideoObjectsManager_LoopPlayers::TGlobal_VideoObjectsManager_LoopPlayers() {
    MasterClockMS = [] { return GlobalGetTickCount(); };
}

TQMX_AV_LoopAndPlaylist_Player* TGlobal_VideoObjectsManager_LoopPlayers::Start_AV_LoopAndPlaylist_Player(
    TQMX_StreamingMediaDataObject*, int) {
    return nullptr;
}

// Silences a player and, on request, takes it off the list and deletes it. The result tells
// whether the list removed it, not whether it stopped: with RemoveAndFreePlayer false the player
// is paused and its audio stopped, yet the answer is false.
bool TGlobal_VideoObjectsManager_LoopPlayers::Stop_AV_LoopAndPlaylist_Player(TQMX_AV_LoopAndPlaylist_Player*& Player,
                                                                             bool RemoveAndFreePlayer) {
    if (!Player) return false;
    try {
        // Removal comes first, so walks by address no longer find the player while it is being
        // shut down.
        const bool Result = RemoveAndFreePlayer && FAVLoopAndPlaylistPlayers.RemovePlayer(Player, false);
        if (Player->SollStatus() == msPlaying) Player->TriggerPause(0, 0, false);
        // A player that stays in the list is skipped by UpdateLivePlayerStreamPositions from here
        // on.
        Player->SetUnloading(true);
        Player->StopAudioKeepStopped(60000);
        // Base times exist for addresses 0 to 299, the range SetStreamBaseTimeForPlayerAtAddress
        // accepts; a player with a negative address has none to reset.
        if (Player->UsedAddress() >= 0 && Player->UsedAddress() < 300)
            CallIfSet(VisualOutputServices().ResetLiveStreamBaseTime, Player->UsedAddress());
        if (RemoveAndFreePlayer) {
            delete Player;
            // Player is a reference, so this clears the caller's own pointer; other copies of it
            // are invalid after the delete.
            Player = nullptr;
        }
        return Result;
    } catch (const std::exception& E) {
        GlobalApplicationHintText(
            QStringLiteral("Global_VideoObjectsManager.Stop_AV_LoopAndPlaylist_Player() Exception: ") +
                QString::fromLocal8Bit(E.what()),
            true);
        return false;
    }
}

bool TGlobal_VideoObjectsManager_LoopPlayers::TriggerStartForPlayerAtAddress(
    int Address, int64_t TriggerStartPosition, int32_t FadeInTimeMS, bool CheckOnly, bool* PlayerAtAddressExists,
    bool* PlayerAtAddressWasReallyTriggered, int32_t Interactivity_ListID, int32_t Interactivity_ListIndex) {
    // Both flags are cleared before the lock is tried, so they are defined on every return. Exists
    // true with a false result means the player was found but declined. With CheckOnly the result
    // can be true while the triggered flag stays false.
    if (PlayerAtAddressExists) *PlayerAtAddressExists = false;
    if (PlayerAtAddressWasReallyTriggered) *PlayerAtAddressWasReallyTriggered = false;
    if (!FAVLoopAndPlaylistPlayers.Lock()) return false;
    bool Result = false;
    for (auto* P : FAVLoopAndPlaylistPlayers.LockedPlayers()) {
        if (P->UsedAddress() != Address) continue;
        if (PlayerAtAddressExists) *PlayerAtAddressExists = true;
        Result = P->TriggerStart(TriggerStartPosition, FadeInTimeMS, CheckOnly, Interactivity_ListID,
                                 Interactivity_ListIndex);
        if (!CheckOnly && Result && PlayerAtAddressWasReallyTriggered) *PlayerAtAddressWasReallyTriggered = true;
        // The first player at the address decides. Leave the loop with break, since a return here
        // would skip Unlock and keep the list locked.
        break;
    }
    FAVLoopAndPlaylistPlayers.Unlock();
    return Result;
}

bool TGlobal_VideoObjectsManager_LoopPlayers::TriggerPauseForPlayerAtAddress(int Address, int64_t Position,
                                                                             int32_t FadeOutTimeMS, bool ClientMode) {
    if (!FAVLoopAndPlaylistPlayers.Lock()) return false;
    bool Result = false;
    for (auto* P : FAVLoopAndPlaylistPlayers.LockedPlayers())
        if (P->UsedAddress() == Address) {
            Result = P->TriggerPause(Position, FadeOutTimeMS, ClientMode);
            break;
        }
    FAVLoopAndPlaylistPlayers.Unlock();
    return Result;
}

bool TGlobal_VideoObjectsManager_LoopPlayers::TriggerStopForPlayerAtAddress(int Address, int64_t Position,
                                                                            int32_t FadeOutTimeMS) {
    if (!FAVLoopAndPlaylistPlayers.Lock()) return false;
    bool Result = false;
    for (auto* P : FAVLoopAndPlaylistPlayers.LockedPlayers())
        if (P->UsedAddress() == Address) {
            Result = P->TriggerStop(Position, FadeOutTimeMS);
            break;
        }
    FAVLoopAndPlaylistPlayers.Unlock();
    return Result;
}

// True means a player was found at the address; it does not tell whether the player took the
// position.
bool TGlobal_VideoObjectsManager_LoopPlayers::TriggerPlayPositionForPlayerAtAddress(int Address, int64_t Position) {
    if (!FAVLoopAndPlaylistPlayers.Lock()) return false;
    bool Result = false;
    for (auto* P : FAVLoopAndPlaylistPlayers.LockedPlayers())
        if (P->UsedAddress() == Address) {
            P->SetPlayPositionTotal(Position);
            Result = true;
            break;
        }
    FAVLoopAndPlaylistPlayers.Unlock();
    return Result;
}

bool TGlobal_VideoObjectsManager_LoopPlayers::TriggerPlayPositionRelativeForPlayerAtAddress(int Address,
                                                                                            int64_t Delta) {
    if (!FAVLoopAndPlaylistPlayers.Lock()) return false;
    bool Result = false;
    for (auto* P : FAVLoopAndPlaylistPlayers.LockedPlayers())
        if (P->UsedAddress() == Address) {
            // Reading and writing happen under one lock of the list. The sum goes to the player
            // unclamped: position 500 with Delta -700 passes -200.
            P->SetPlayPositionTotal(P->PlayPositionTotal() + Delta);
            Result = true;
            break;
        }
    FAVLoopAndPlaylistPlayers.Unlock();
    return Result;
}

// Takes the smallest remaining time of the players asked and adds it to the master clock. With
// 4000 ms and 1500 ms left at clock 100000 the answer is 101500. A negative PlayerAddress asks all
// players.
int64_t TGlobal_VideoObjectsManager_LoopPlayers::CalcTimeUntilNextLoopVideoEndsMS(int PlayerAddress,
                                                                                  bool SubtractLocatorFromCommandEnd,
                                                                                  int64_t* pStreamingMediaEndPos) {
    if (!FAVLoopAndPlaylistPlayers.Lock()) return 0;
    bool Have = false;
    int64_t Smallest = 0, EndPos = 0;
    for (auto* P : FAVLoopAndPlaylistPlayers.LockedPlayers()) {
        if (PlayerAddress >= 0 && P->UsedAddress() != PlayerAddress) continue;
        int64_t End = 0;
        const int64_t MS = P->CalcTimeUntilNextLoopEndsMS(SubtractLocatorFromCommandEnd, &End);
        if (!Have || MS < Smallest) {
            Have = true;
            Smallest = MS;
            EndPos = End;
        }
    }
    FAVLoopAndPlaylistPlayers.Unlock();
    if (!Have || Smallest <= 0) return 0;
    // Written only along with a nonzero remaining time, so the caller must preset it to recognise
    // the 0 case.
    if (pStreamingMediaEndPos) *pStreamingMediaEndPos = EndPos;
    return Now() + Smallest;
}

// Shifts the rate of every player in the list, not just the first, and answers the rate of the
// last one. An empty list or a refused lock gives 1.0.
double TGlobal_VideoObjectsManager_LoopPlayers::ChangeSpeed_ForFirst_AV_LoopAndPlaylist_Player(double Offset) {
    if (!FAVLoopAndPlaylistPlayers.Lock()) return 1.0;
    double Result = 1.0;
    for (auto* P : FAVLoopAndPlaylistPlayers.LockedPlayers()) {
        P->SetPlaybackRate(P->PlaybackRate() + Offset);
        // Read back rather than computed, so the answer is the rate the player reports after the
        // change.
        Result = P->PlaybackRate();
    }
    FAVLoopAndPlaylistPlayers.Unlock();
    return Result;
}

void TGlobal_VideoObjectsManager_LoopPlayers::UpdateLivePlayerStreamPositions() {
    if (!FAVLoopAndPlaylistPlayers.Lock()) return;
    for (auto* P : FAVLoopAndPlaylistPlayers.LockedPlayers())
        if (!P->IsUnloading()) P->UpdateStreamPosition();
    FAVLoopAndPlaylistPlayers.Unlock();
}

// The player at the address gets the times with false; others whose prepared object starts at the
// start time remembered for that address get them with true. If address 12 remembers 5000, a
// player at 40 prepared for 5000 is served too, but the result is true only when one at 12 exists.
// There is no break because the whole list must be visited.
bool TGlobal_VideoObjectsManager_LoopPlayers::SetStreamBaseTimeForPlayerAtAddress(const TLiveStreamPlayerBaseTimes& T) {
    if (T.Address < 0 || T.Address > 299) return false;
    if (!FAVLoopAndPlaylistPlayers.Lock()) return false;
    // -1 switches off the matching by start time, leaving only the match by address.
    const int64_t StartTime = LiveStreamStartTimeAtAddress ? LiveStreamStartTimeAtAddress(T.Address) : -1;
    bool Result = false;
    for (auto* P : FAVLoopAndPlaylistPlayers.LockedPlayers()) {
        if (P->UsedAddress() == T.Address) {
            P->SetClientModeData(T, false);
            Result = true;
        } else if (StartTime >= 0 && P->PrivatePreparedStreamingMediaObject() &&
                   P->PrivatePreparedStreamingMediaObject()->StartPos() == StartTime) {
            P->SetClientModeData(T, true);
        }
    }
    FAVLoopAndPlaylistPlayers.Unlock();
    return Result;
}

// Rebuilds the whole text and compares it with the one the caller kept from last time. If no
// player is shown, or the lock is refused, the text is empty, which counts as a change when the
// previous one was not.
bool TGlobal_VideoObjectsManager_LoopPlayers::ZELWeb_ChannelData_LivePlayers(QString& ResultData) {
    QString Text;
    if (FAVLoopAndPlaylistPlayers.Lock()) {
        for (auto* P : FAVLoopAndPlaylistPlayers.LockedPlayers()) {
            auto* D = P->PrivatePreparedStreamingMediaObject();
            if (!D || !D->FLiveStreamShowInZELNET) continue;
            const int64_t Pos = P->PlayPositionTotal();
            Text +=
                QStringLiteral("<ID='D[") + QString::number(P->UsedAddress()) + "]' playposition='" +
                (GlobalMediaManager ? GlobalMediaManager->PositionToTimeStr(Pos, true) : QString::number(Pos / 10000)) +
                "'>";
        }
        FAVLoopAndPlaylistPlayers.Unlock();
    }
    const bool Changed = Text.compare(ResultData, Qt::CaseInsensitive) != 0;
    // Replaced even when the two differ only in case and the answer is false.
    ResultData = Text;
    return Changed;
}

// A client holding a tag since 1000 ms keeps it against another at 7000, as 6000 is not more than
// 6000, and loses it at 7001. Tags are compared with case, client IDs without.
bool TGlobal_VideoObjectsManager_LoopPlayers::ZELNET_CheckForBroadcastFirstActiveClient(const QString& Tag,
                                                                                        const QString& ID) {
    // A message whose sender is not known never passes: it would drive the
    // stream beside the client that holds the tag and keep that hold alive.
    if (ID.isEmpty()) return false;
    const uint32_t NowMS = uint32_t(Now());
    auto It = FZELNET_BroadcastFirstActiveClients.find(Tag);
    if (It == FZELNET_BroadcastFirstActiveClients.end()) {
        FZELNET_BroadcastFirstActiveClients[Tag] = {ID, NowMS};
        return true;
    }
    auto& E = It->second;
    if (ID.compare(E.ID, Qt::CaseInsensitive) == 0) {
        // Only messages that pass renew the hold; a refused client leaves the time stamp alone and
        // so cannot prolong its own wait.
        E.TimeStamp = NowMS;
        return true;
    }
    // The unsigned 32-bit difference stays right when the clock wraps: stamp 4294967000 and now
    // 1704 give 2000 ms.
    if (uint32_t(NowMS - E.TimeStamp) > 6000) {
        E.ID = ID;
        E.TimeStamp = NowMS;
        return true;
    }
    return false;
}

// The values carry no names, so their order is the format: inserting or swapping one shifts the
// meaning of those after it. Each ends with a semicolon, the last one too, before the end mark.
QString TGlobal_VideoObjectsManager_LoopPlayers::LiveStreamBaseTimeText(const TLiveStreamPlayerBaseTimes& T) {
    QString S = QStringLiteral("^SendLiveStreamBaseTime=");
    auto i = [&](int64_t V) { S += QString::number(V) + QLatin1Char(';'); };
    // Up to 15 significant digits with a decimal point whatever the locale, and no trailing zeros:
    // 1.0 becomes 1 and 0.5 stays 0.5.
    auto f = [&](double V) { S += QString::number(V, 'g', 15) + QLatin1Char(';'); };
    i(T.Address);
    i(T.LiveClockPosition);
    i(T.StreamBaseTime);
    i(T.MasterPlayfromPosition);
    i(T.MasterPlayPosition);
    i(T.VideoPlayPosition_false);
    i(T.VideoPlayPosition_true);
    f(T.VideoBlendfactor_false);
    f(T.VideoBlendfactor_true);
    f(T.Playbackrate);
    i(T.Loop_NumLoopsDone);
    i(T.ActivePlayerIndex);
    i(T.TriggeredPauseMode);
    i(T.IsPlaying);
    i(T.Time_Start);
    i(T.Time_Resume);
    i(T.Time_Pause);
    i(T.Time_Stop);
    i(T.TriggerReadyToTrigger);
    return S + cLoopPlayersZELNetEnd;
}

void TGlobal_VideoObjectsManager_LoopPlayers::ZELNET_SendLiveStreamBaseTime(const TLiveStreamPlayerBaseTimes& T,
                                                                            bool* Sent) {
    const bool Ok = ZELNET_SendCommandToServer(LiveStreamBaseTimeText(T), true,
                                               QStringLiteral("ZELNET_LiveStreamData_") + QString::number(T.Address));
    if (Sent) *Sent = Ok;
}

bool TGlobal_VideoObjectsManager_LoopPlayers::ZELNET_SendCommandToServer(const QString& Command, bool Send,
                                                                         const QString&) {
    // With Send false or an empty command the link service is not called.
    if (!Send || Command.isEmpty()) return false;
    return CallOr(InstanceLinkServices().SendCommandToServer, false, Command);
}
