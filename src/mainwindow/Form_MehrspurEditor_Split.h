#pragma once
// Splitting and cutting media commands at the locator. The arithmetic is
// planned on plain values first, so a refused operation changes nothing;
// the commands themselves are changed through the small sets of callbacks
// given here (filled by the window for the command classes that play media).
//
// Positions are in 100-ns units. Main thread only.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include "services/AudioServices.h"
#include "services/VisualTrackServices.h"

// The audio command's values (TWaveSplitValues) are declared with the audio
// engine's services.

// Possible start < locator < end.
bool CanSplitAt(const TWaveSplitValues& Command, int64_t Locator);

struct TWaveSplitPlan {
    TWaveSplitValues Old;  // ends at the locator, no fade-out
    TWaveSplitValues New;  // starts at the locator, the old fade-out, no fade-in
};
// nullopt when the locator does not lie inside the command.
std::optional<TWaveSplitPlan> PlanWaveSplit(const TWaveSplitValues& Command, int64_t Locator);

// The steps of a split; the first three must be set for a split to run.
struct TWaveSplitActions {
    // Writes the values into the existing command.
    std::function<void(const TWaveSplitValues& Values)> ApplyToOld;
    // Creates the second half (same address, file and volumes), selects it;
    // false when it could not be created.
    std::function<bool(const TWaveSplitValues& Values)> CreateNew;
    // Undo step (Text, before / after the change).
    std::function<void(const QString& Text, bool Before)> UndoStep;
    std::function<void()> UnSelectAll;
    std::function<void(const QString& Text)> Log;
};
// True when the command was split. When the second half cannot be created
// the existing command gets its old values back and the failure is logged.
bool SplitWaveCommandAtLocator(const TWaveSplitValues& Command, int64_t Locator, const TWaveSplitActions& Actions);

// ---- play from / split at the locator for streaming media --------------
// Modes: -1 play from locator without cut, 0 cut at the front, 1 cut at the
// end, 2 split with a hard cut, 3 split blending over the fade length.
QString MediaLocatorModeText(int Mode);  // empty for an unknown mode
// A command's values and what the operations change (TMediaLocatorValues,
// TMediaLocatorActions) are declared with the visual track's services.

struct TMediaLocatorPlan {
    int64_t Offset = 0;         // locator - possible start
    int64_t MediaPosition = 0;  // the media time under the locator
};
// nullopt when the media position lies out of range (not above 0, not below
// the video duration or the play-to position when those are set).
std::optional<TMediaLocatorPlan> PlanMediaLocator(const TMediaLocatorValues& Command, int64_t Locator);

// Runs one of the five operations; FadeLength is the blend's overlap (mode 3)
// and FadeOut the command's audio fade-out. True when something changed.
// A split whose new command cannot be created puts the existing command back
// as it was.
bool MediaPlayFromOrSplitAtLocator(int Mode, const TMediaLocatorValues& Command, int64_t FadeOut, int64_t FadeLength,
                                   int64_t Locator, const TMediaLocatorActions& Actions);

// ---- the window's split of the current audio command --------------------
class TCustomCommand;
class TMehrSpurControl;

// "Split at locator" of the audio command menu: splits the actual command of
// the active control at its locator (nothing while locked, without an audio
// command or with the locator not inside it). True when it was split.
bool SplitActualWaveCommandAtLocator(TMehrSpurControl* Control);
// The locator lies inside the actual audio command.
bool CanSplitActual_Command(TMehrSpurControl* Control);
