#pragma once
// What the video engine answers to the layers below it: its live and
// triggered players, the loop players' rate, the video players' re-check and
// the video-thumbnail cache.

#include "foundation/ZEL_Services.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class TCachedFileAccessManager;
class TCustomCommand;
class TQMX_VideoGraphicDataStreamReader;
struct TLiveStreamPlayerBaseTimes;
struct TMainWindowWorkerStatus;

// How new video thumbnails are made: frame height in pixels, JPEG quality
// and whether they are JPEG (else PNG).
struct TVideoThumbnailSettings {
    int Height = 0;
    int Quality = 0;
    bool Jpeg = true;
};

// A loop-and-playlist player as the object track's player controls show it.
struct TAVPlayerStatus {
    bool WantedPlaying = false;
    bool IsPlaying = false;
    // Play range and the positions of the two inner players (100-ns units;
    // a negative position: that player is not drawn) with their opacity.
    int64_t Duration = 0;
    int64_t Position0 = -1;
    int64_t Position1 = -1;
    float BlendFactor0 = 1.0f;
    float BlendFactor1 = 1.0f;
    int64_t PlayPosition = 0;
    double PlaybackRate = 1.0;
    int LoopsDone = 0;
    int LoopsTotal = 0;
};

// Provider: 14 video engine
// Filled by: video
struct TVideoServices {
    // The video-thumbnail cache (unset: none, its settings page stays empty).
    std::function<TCachedFileAccessManager*()> VideoGraphicDataCache;
    // The thumbnail reader manager's settings (unset: none).
    std::function<std::optional<TVideoThumbnailSettings>()> VideoThumbnailSettings;
    // Hands new settings to the manager, which clamps and stores them; the
    // settings it kept (unset: none, nothing changes).
    std::function<std::optional<TVideoThumbnailSettings>(const TVideoThumbnailSettings& Settings)>
        SetVideoThumbnailSettings;
    // Rebuilds the thumbnails of one stream of a source file (unset:
    // nothing).
    std::function<void(const QString& SourceFileName, int StreamIndex)> RecreateVideoGraphicData;
    // Rebuilds the thumbnail cache of a load-object command's video stream;
    // answers whether it did (unset: nothing, the action is off).
    std::function<bool(TCustomCommand* Command)> RefreshVideoGraphicData;
    // The video-thumbnail worker's status (unset or none: the worker does not
    // exist, the status line skips it).
    std::function<std::optional<TMainWindowWorkerStatus>()> VideoGraphicDataWorker;
    // Adds Delta to the rate of every loop and playlist player (unset:
    // nothing).
    std::function<void(double Delta)> ChangeLoopPlayersSpeed;
    // Re-checks the running video players (unset: nothing).
    std::function<void()> CheckVideos;
    // The live-players text and whether it changed since the last call
    // (unset: empty, unchanged).
    std::function<bool(QString& Text)> LivePlayers;
    // Takes over a live-stream player's base times as another instance sends
    // them (unset: false).
    std::function<bool(const TLiveStreamPlayerBaseTimes& Times)> SetStreamBaseTimeForPlayerAtAddress;
    // Starts the triggered player at the address (CheckOnly: only tells
    // whether it could). Exists and Triggered report what was found and done;
    // true when it started (unset: false).
    std::function<bool(int Address, int64_t Position, int FadeInMS, bool CheckOnly, bool& Exists, bool& Triggered,
                       int ListID, int ListIndex)>
        TriggerStartForPlayerAtAddress;
    // Pauses / stops the triggered player at the address (unset: nothing).
    std::function<void(int Address, int64_t Position, int FadeOutMS, bool NETClientMode)>
        TriggerPauseForPlayerAtAddress;
    std::function<void(int Address, int64_t Position, int FadeOutMS)> TriggerStopForPlayerAtAddress;
    // The instance-link server asks whether a client's live-stream message
    // with this tag is passed on (one client drives a tag at a time; unset:
    // false, nothing is relayed).
    std::function<bool(const QString& MessageTag, const QString& ClientID)> CheckForBroadcastFirstActiveClient;
    // A filter's settings were changed in its configuration dialog: the
    // video players load their graphs again (unset: nothing reloads).
    std::function<void()> ForceReloadVideoPlayers;
    // The loop-and-playlist player of the scene object at the address, as
    // the object track's player controls show it (unset or none: no player,
    // the controls stay hidden).
    std::function<std::optional<TAVPlayerStatus>(int Address)> AVPlayerStatus;
    // That player's wanted state becomes playing or paused, its play
    // position jumps, its rate changes (unset or no player: nothing).
    std::function<void(int Address, bool Playing)> SetAVPlayerWantedPlaying;
    std::function<void(int Address, int64_t Position)> SetAVPlayerPosition;
    std::function<void(int Address, double Rate)> SetAVPlayerRate;
    // The thumbnail of a load-object command's video at a timeline position,
    // from the video-thumbnail worker's cache (unset or none yet: null, the
    // film strip shows a black picture).
    std::function<QImage(TCustomCommand* LoadObjectCommand, int64_t Position)> VideoThumbnail;
    // The video-thumbnail worker's reader of stream StreamIndex of Source for
    // Command: Reader then holds it (another reader it held is given back
    // first) and the worker repaints the command's track once the thumbnails
    // are built. False, with Reader given back, for a source the worker takes
    // not (unset: false, Reader unchanged).
    std::function<bool(TQMX_VideoGraphicDataStreamReader*& Reader, const QString& Source, TCustomCommand* Command,
                       int StreamIndex)>
        UseVideoGraphicData;
    // Gives Command's reader back and clears Reader (unset: Reader cleared,
    // as no worker holds it any more).
    std::function<void(TQMX_VideoGraphicDataStreamReader*& Reader, TCustomCommand* Command)> ReleaseVideoGraphicData;
    // The reader's thumbnails are built, again when ForcedRefresh (unset:
    // nothing).
    std::function<void(TQMX_VideoGraphicDataStreamReader* Reader, bool ForcedRefresh)> ForceCreateVideoGraphicData;
    // The information text of the active video players for the output's
    // information block (unset: no video manager, nothing written).
    std::function<QString()> ActiveVideosInfoStr;

    // --- the media layer's graph builds ---
    // The video objects manager's pause after a graph build in ms, below 0
    // none (unset: -1).
    std::function<int()> SleepTime_VideoLoaderSerializer;
};

inline void SetVideoServices(const TVideoServices& Services) { TServiceSlot<TVideoServices>::Set(Services); }
inline const TVideoServices& VideoServices() { return TServiceSlot<TVideoServices>::Get(); }
