#pragma once
// What the visual track and its commands (load-object, modifier load-image
// and set-parameters commands) answer to the command lists, the project
// conversions and the main window's menus and actions. Filled by the visual
// track; every entry names its answer while unset.

#include "foundation/ZEL_Services.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class TCustomCommand;
class TCustomCommandClass;
class TMehrSpurControl;

// A load-object or load-modifier-image command as its context menu sees it.
struct TLoadObjectCommandInfo {
    // A load-modifier-image command (else a load-object command).
    bool ModifierImage = false;
    // The positions between which play-from and split at the locator apply
    // (both inclusive).
    int64_t MinPosition = 0;
    int64_t MaxPosition = 0;
    // Its media has an audio, a video stream.
    bool HasAudioStream = false;
    bool HasVideoStream = false;
};

// A media command's values for play-from and split at the locator
// (positions in 100-ns units).
struct TMediaLocatorValues {
    int64_t PossibleStart = 0;
    int64_t Duration = 0;
    int64_t PlayFromPos = 0;
    int64_t PlayToPos = 0;  // 0: to the end of the media
    double PlaybackRate = 1.0;
    int64_t VideoDuration = 0;  // 0: unknown
    int64_t End() const { return PossibleStart + Duration; }
};

// What play-from and split change. Undo steps name the mode text.
struct TMediaLocatorActions {
    std::function<void(int64_t PlayFromPos)> SetPlayFromPos;
    // Moves the command's start (the end staying) / its end, with the
    // commands that move together with it.
    std::function<void(int64_t Delta)> MoveStart;
    std::function<void(int64_t Delta)> MoveEnd;
    std::function<void(int64_t FadeOut)> SetFadeOut;
    // Split: creates the new command at Start with the given values on the
    // target track; false when that fails (or no target track exists).
    std::function<bool(int64_t Start, int64_t End, int64_t PlayFromPos, int64_t FadeIn, int64_t FadeOut)> CreateNew;
    std::function<void(const QString& Text, bool Before)> UndoStep;
    std::function<void()> UnSelectAll;
    std::function<void(const QString& Text)> Log;
};

// A load-object command as play-from and split at the locator see it.
struct TMediaLocatorCommand {
    TMediaLocatorValues Values;
    int64_t FadeOut = 0;
    int64_t FadeLength = 0;
    TMediaLocatorActions Actions;
};

// Provider: 11 visual track and commands
// Filled by: visual output
struct TVisualTrackServices {
    // The base class of the load-object commands (unset: null), and their
    // reload of what they missed while updates were suspended (true:
    // reloaded; unset: the command lists skip that reload).
    const TCustomCommandClass* CustomLoadObjectCommandClass = nullptr;
    std::function<bool(TCustomCommand* LoadObjectCommand)> CheckForReload_MissedInUpdateCommands_Mode_OFF;
    // The load-object commands rebuild the commands that move with them at
    // their next mouse-edit pass (unset: nothing).
    std::function<void()> SetCommandsInProgressListNeedsUpdate;
    // The user-marker position inside the load-object command being edited,
    // -1 none (unset: nothing).
    std::function<void(int64_t Position)> SetEditMarkerPosition;
    // A load-object command reloads its files, a modifier load-object command
    // its image, each rebuilding its cached images first when Rebuild; other
    // commands are left alone (unset: nothing reloads; the reload actions
    // are disabled).
    std::function<void(TCustomCommand* Command, bool Rebuild)> ReloadCommand;
    // The actual command as a load-object command that plays media (unset:
    // nullopt, nothing is done).
    std::function<std::optional<TMediaLocatorCommand>(TMehrSpurControl* Control, TCustomCommand* Command)>
        MediaLocatorCommand;
    // The actual command as a load-object or load-modifier-image command
    // (unset or nullopt: neither; the menu hides its streaming-media items).
    std::function<std::optional<TLoadObjectCommandInfo>(TMehrSpurControl* Control, TCustomCommand* Command)>
        LoadObjectCommand;
    // The inner edges of a load-object command's fade areas: where its
    // fade-in ends and its fade-out begins; false for any other command
    // (unset: false, so the quick edit offers no fade edits).
    std::function<bool(TCustomCommand* Command, int64_t& FadeInEnd, int64_t& FadeOutStart)> LoadObjectFadeEdges;
    // The load-on-heads list of a load-object command, false for any other
    // command (unset: false, so no command is one); adds or removes one head
    // on its sorted list and refreshes the command (unset: nothing).
    std::function<bool(TCustomCommand* Command, std::vector<int>& Heads)> LoadOnHeads;
    std::function<void(TCustomCommand* Command, int Head, bool Add)> SetLoadOnHead;
    // A load-object command's image file (unset: the conversion of older
    // colour fades does nothing; empty: none), and its preload time (unset:
    // likewise).
    std::function<QString(const TCustomCommand& LoadObjectCommand)> GetImageFile;
    std::function<void(TCustomCommand& LoadObjectCommand, int64_t PreloadTime)> SetPreloadTime;
    // A modifier load-object command has an object (unset: the conversion of
    // older colour fades does nothing).
    std::function<bool(const TCustomCommand& ModifierLoadObjectCommand)> HasObject;
    // A set-parameters command's parameters equal the defaults, and it takes
    // the defaults (unset: the conversion to the new defaults does nothing).
    std::function<bool(const TCustomCommand& SetParametersCommand)> HasDefaultParameters;
    std::function<void(TCustomCommand& SetParametersCommand)> SetDefaultParameters;
    // The value of the video-offset command at an address and show position
    // in seconds; false when there is none (unset: false, no offset).
    std::function<bool(int Address, int64_t ShowPosition, double& Seconds)> VideoOffsetAt;

    // ---- Asked by the command-list manager and the quick edit --------------
    // A load-object command rebuilds the commands that move with it (mode
    // msmIdle, undo noted, not forced); false for any other command (unset:
    // false).
    std::function<bool(TCustomCommand* BaseCommand)> LoadObjectUpdateCommandsInProgressList;
};
inline void SetVisualTrackServices(const TVisualTrackServices& Services) {
    TServiceSlot<TVisualTrackServices>::Set(Services);
}
inline const TVisualTrackServices& VisualTrackServices() { return TServiceSlot<TVisualTrackServices>::Get(); }
