#pragma once
// What the main processing pass asks of the windows and managers that it
// drives but does not own: the multitrack control of the active tab, the
// style work of the window layer, the explorer's deferred start, the control
// manager and the commands of a second instance. Their periodic work is not
// here: it is the pass's list of named entries (MainPass_Entries.h). src/app
// fills the struct once at start-up; every entry says who fills it and what
// the pass does while it is unset.

#include "foundation/ZEL_Services.h"
#include "services/ControlTrackServices.h"
#include "services/MainWindowServices.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class QObject;

// The part of the active multitrack control the playback rules read.
// Positions in 100-ns units.
struct TMainPassTimeline {
    int64_t AreaStart = 0;  // marked area
    int64_t AreaStop = 0;
    int64_t Max = 0;       // end of the project (the time bar's maximum)
    int64_t Position = 0;  // left edge of the visible range
    int64_t Bereich = 0;   // width of the visible range
};

struct TMainPassServices {
    // ---- Multitrack control of the active tab (filled by the project tabs) --
    // The control's area, end and visible range; unset or empty: no tab has
    // a multitrack control (the transport rules and timeline updates skip).
    std::function<std::optional<TMainPassTimeline>()> ActiveTimeline;
    // Moves the visible range's left edge (unset: nothing).
    std::function<void(int64_t Position)> SetTimelinePosition;
    // Sets the control's locator (unset: nothing).
    std::function<void(int64_t Locator)> SetTimelineLocator;
    // Invalidates every track and updates the overlay windows (mode 3); the
    // pass calls it when a refresh of the locator window was requested.
    std::function<void()> RefreshLocatorWindow;

    // ---- Main window (filled by the main window) ---------------------------
    // Style change steps around the style switch: hide the output and tools
    // windows and turn the shadows off (Before), give them back (After);
    // re-apply the main window's colours once the style is set (Applied).
    // Unset: nothing.
    std::function<void()> BeforeStyleChange;
    std::function<void()> StyleApplied;
    std::function<void()> AfterStyleChange;
    // Gives the window a hint text while none was shown yet ("Hello ;-)")
    // and clears it after the explorer's start (unset: nothing).
    std::function<void(const QString& Text)> InitialHintText;

    // The refresh rate in Hz of the screen the main window is on; the steps
    // of the refresh group run on the first pass within each of its
    // refreshes (unset or not above 0: on every pass).
    std::function<double()> RefreshRate;

    // ---- Tool windows (filled by their subsystems) ------------------------
    // The explorer window: initialised (unset: true, there is nothing to
    // finish) and its deferred start.
    std::function<bool()> ExplorerInitialized;
    std::function<void()> ExplorerFinishInitialization;
    // A network adapter reads timecode at the time (unset: false).
    std::function<bool(int64_t Time)> IsActuallyTimecodeReading;

    // ---- Control manager (filled by the control track) --------------------
    // Resets the operator's "ignore the next area action" mark (unset:
    // nothing).
    std::function<void()> ClearIgnoreActionNextRun;
    // Executes the control commands between the two positions; true when
    // one acted (unset: false).
    std::function<bool(int64_t OldPosition, int64_t NewPosition)> ExecControlEventAtPos;
    // The starts of the nearest control commands after and before Position,
    // where the position moving on executes them (unset, or none that way:
    // the largest and the smallest position).
    std::function<std::pair<int64_t, int64_t>(int64_t Position)> ControlCommandsAround;

    // ---- Remote commands (filled by the remote-command interpreter) -------
    // Runs one command handed over by a second instance. Unset: the command
    // is logged as received and not run.
    std::function<void(const QString& Command)> Execute_RemoteCommandString;
};

void SetMainPassServices(const TMainPassServices& Services);
const TMainPassServices& MainPassServices();
