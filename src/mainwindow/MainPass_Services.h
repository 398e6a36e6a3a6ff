#pragma once
// What the main processing pass needs of the windows and managers that it
// drives but does not own: the multitrack control of the active tab, the main
// window's own displays, the tool windows, the network and remote-command
// managers, the level meters and the style and layout work of the window
// layer. src/app fills the struct once at start-up; every entry says who
// fills it and what the pass does while it is unset.

#include "foundation/ZEL_Services.h"
#include "services/ControlTrackServices.h"
#include "services/MainWindowServices.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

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
    // The control's own periodic work (unset: nothing).
    std::function<void(QObject* Sender, int64_t IdleTime)> TimelineIdleAction;
    // Level meters and the player controls of visual object tracks; the pass
    // calls it at most every 20 ms while it holds the audio engine's section
    // for reading (unset: nothing).
    std::function<void(int64_t ActualPlayPosition, int64_t IdleTime)> UpdateLevelMetersAndPlayerControls;

    // ---- Main window (filled by the main window) ---------------------------
    // The status displays' pass (unset: nothing).
    std::function<void(QObject* Sender, int64_t IdleTime)> MainWindowIdleAction;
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

    // ---- Tool windows (filled by their subsystems) ------------------------
    // Log, output, hint and instance-link client windows, every pass
    // (unset: nothing).
    std::function<void(QObject* Sender, int64_t IdleTime)> WindowsIdleAction;
    // Remote-command manager, network adapter manager, then the network
    // adapter, tools, commander, explorer, PJLink and web server windows;
    // the group of more than 5 ms (unset: nothing).
    std::function<void(QObject* Sender, int64_t IdleTime)> NetworkAndToolsIdleAction;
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

    // ---- Remote commands (filled by the remote-command interpreter) -------
    // Runs one command handed over by a second instance. Unset: the command
    // is logged as received and not run.
    std::function<void(const QString& Command)> Execute_RemoteCommandString;
};

void SetMainPassServices(const TMainPassServices& Services);
const TMainPassServices& MainPassServices();
