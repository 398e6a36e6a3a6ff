#pragma once
// What the transport (the global media manager) answers to the layers below
// it.

#include <QString>

#include <cstdint>
#include <functional>

#include "foundation/ZEL_Services.h"

class IProjektMehrSpurControl;
class TCustomCommandListmanager;
class TMehrSpurProjekt;
class TSectionItemDatei;
class TMehrSpurProjekt;
enum TMediaStatus : int;

// Provider: 3 transport
// Filled by: transport
struct TTransportServices {
    // A project or macro save runs (unset: false).
    std::function<bool()> IsSaving;
    // A macro loads (unset: false).
    std::function<bool()> IsMacroLoading;
    // Marks the project that is loading as changed by the load, or clears the
    // mark (unset: nothing).
    std::function<void(bool Value)> SetIsModifiedWhileLoading;
    // The dialog and hint-window transparency (0-255) of the media manager's
    // settings; false while there is no media manager (unset: false).
    std::function<bool(int& Dialogs, int& HintWindow)> ThemeTransparency;
    // Stores both values, clamped to 0-255 (unset: nothing).
    std::function<void(int Dialogs, int HintWindow)> SetThemeTransparency;
    // The command lists of the current project, which the visual output
    // manager's devices evaluate (unset or no project: none).
    std::function<TCustomCommandListmanager*()> CurrentCommandListManager;
    // The position of live clock stream 0 in 100-ns units (unset or no
    // stream: 0).
    std::function<int64_t()> LiveClockPosition;
    // The current play position in 100-ns units: the clock of the project
    // model's commands and of the video players (unset: 0; a player then
    // follows no clock).
    std::function<int64_t()> PlayPosition;
    // A project is loading (unset: false).
    std::function<bool()> ProjectIsLoading;

    // --- what the renderer's threads read of the transport (any thread:
    // each entry reads the media manager's pointer once, lock-free) ---
    // The media manager exists; the render thread draws only then (unset:
    // false).
    std::function<bool()> TransportExists;
    // The transport's status and its change (unset: stopped, nothing set).
    std::function<TMediaStatus()> TransportStatus;
    std::function<void(TMediaStatus Status)> SetTransportStatus;
    // The master clock's ms of the last status change (unset: 0).
    std::function<int64_t()> LastStatusChangedMS;
    // A project is current; the heads take the screen's aspect only then
    // (unset: false).
    std::function<bool()> HasCurrentProject;
    // Moves the play position on to this frame's and answers it in 100-ns
    // units (unset: the frame keeps the last one).
    std::function<int64_t()> UpdatePlayPosition;
    // The playback rate and a position's time text, for the overlay's texts
    // (unset: 1 and an empty text).
    std::function<double()> PlaybackRate;
    std::function<QString(int64_t Position)> PositionText;
    // The media manager re-initialises its audio engine: the renderer does
    // not initialise meanwhile (unset: false).
    std::function<bool()> AudioEngineReInitializing;

    // --- asked by the media search paths ---
    // The current project's command-list manager replaces the name by a used
    // file of that name and answers true (unset: false).
    std::function<bool(QString& AFileName)> FindUsedFileInCurrentProject;

    // --- asked by the list of open projects ---
    // The transport goes to stopped, or to paused (unset: nothing).
    std::function<void()> SetStatusStopped;
    std::function<void()> SetStatusPaused;

    // --- asked by macro files ---
    // The addresses the selected commands use, per track type, written into
    // and read from a section; the read description checked against the
    // tracks of the project (unset: compatible), false with an explanatory
    // text; filled by App_EditLockServices.
    std::function<void(TSectionItemDatei& File, const QString& Section)>
        CollectedAddressesInfosForAllTrackTypes_Selectedommands_Write;
    std::function<void(TSectionItemDatei& File, const QString& Section)> CollectedAddressesInfosForAllTrackTypes_Read;
    std::function<bool(QString& Info)> CollectedAddressesInfosForAllTrackTypes_AreCompatible;
    // A macro is being loaded (unset: nothing); creates and switches on the
    // tracks the selected commands need (unset: nothing); filled by
    // App_ProjectLifecycle.
    std::function<void(bool Value)> SetIsMacroLoading;
    std::function<void()> AutoCreateAndEnableTracksForSelectedCommands;

    // --- asked by the undo manager ---
    // The undo depth of the global settings (unset: the manager keeps its own
    // and writes nothing back).
    std::function<int()> GetMaxUndo;
    std::function<void(int Value)> SetMaxUndo;

    // Frees the transport with renderer, audio and media in the main
    // window's ordered shutdown; its threads end (unset: the step is logged
    // and skipped).
    std::function<void()> ReleaseMediaManager;

    // --- the edit modes ---
    // Presentation mode on while the tracks are locked (unset: nothing).
    std::function<void(bool Value)> SetPresentationMode;

    // --- the media layer ---
    // The current project runs as instance-link client (unset: false).
    std::function<bool()> ProjectIsLANClient;
    // The media manager loads a project (its project load only, unlike
    // ProjectIsLoading; unset: false).
    std::function<bool()> IsProjectLoading;
    // The owning command (a TCustomCommand) of a media data object re-checks
    // its media data; true when it reported a change (its project is then
    // marked changed). Unset: false.
    std::function<bool(void* OwningCommand)> ForceCheckOwningCommand;
    // --- the instance link's client ---
    // The current project's full file name (unset: empty, no project), its
    // save stamp (file time; unset: 0) and the project itself, for replaying
    // the server's edit steps (unset: null, no replay). The client's project
    // load check is IsProjectLoading.
    std::function<QString()> ActiveProjectFileName;
    std::function<int64_t()> ActiveProjectSaveStamp;
    std::function<TMehrSpurProjekt*()> ActiveProject;
    // Hands a received "^SendLiveClockSlaveStatus°" message (command, fields
    // and end tag) to the live clock streams (unset: false, dropped).
    std::function<bool(QString& Message)> ProcessLiveClockSlaveStatus;

    // --- the transport's release ---
    // The track-class registry forgets the collected address infos (unset:
    // nothing).
    std::function<void()> ResetCollectedAddressInfosOfAllTrackClasses;

    // --- the instance link's live clock streams ---
    // The number of live clock streams (unset: 0); a stream's position
    // (unset: 0) and speed rate (unset: 1) and their setters (unset:
    // nothing); a client stream's server speed rate and the time it goes
    // back to normal speed (unset: nothing).
    std::function<int()> LiveClockStreamCount;
    std::function<int64_t(int Address)> LiveClockStreamPosition;
    std::function<void(int Address, int64_t Position)> SetLiveClockStreamPosition;
    std::function<double(int Address)> LiveClockStreamSpeedRate;
    std::function<void(int Address, double Rate)> SetLiveClockStreamSpeedRate;
    std::function<void(int Address, double Rate)> SetLiveClockStreamClientMode_ServerSpeedRate;
    std::function<void(int Address, int64_t TimeOut)> SetLiveClockStreamClientMode_ResynctoNormalSpeedTimeOut;
    // ---- Asked by the project model's commands -----------------------------
    // The media manager's time text of a position (unset: the position in
    // digits).
    std::function<QString(int64_t Position, bool Shorten)> PositionToTimeStr;

    // ---- Asked by the project model ----------------------------------------
    // Every device forgets its current command (OnlyCommandrelated: only the
    // command-related state; unset: nothing).
    std::function<void(bool OnlyCommandrelated)> Reset_Actuals;
    // The transport plays (unset: false).
    std::function<bool()> IsPlaying;

    // ---- Asked by the open project (filled by InstallTransportServices) ----
    // The program-wide playback section (unset: granted at once); its
    // callers pair the two.
    std::function<bool(bool ExclusiveAccess, int TimeOutMS)> EnterCriticalSection_Playback;
    std::function<void(bool ExclusiveAccess)> LeaveCriticalSection_Playback;
    // A project is saved (unset: nothing).
    std::function<void(bool Value)> SetIsProjectSaving;
    // A project loads; counted: true raises, false lowers (unset: nothing).
    std::function<void(bool Value)> SetIsProjectLoading;
    // The project that loaded was changed by its load (unset: false).
    std::function<bool()> IsModifiedWhileLoading;
    // Forgets the aspect-ratio skip of the next idle pass (unset: nothing).
    std::function<void()> ClearIgnoreAspectRatioNextIdleAction;
    // Counted suspension of the device updates (unset: nothing).
    std::function<void(bool Value)> SetUpdateDevices;
    // Error message boxes are suppressed (unset: nothing).
    std::function<void(bool Value)> SetNoErrorMessageBoxes;
    // The project, or the control, is the media manager's current one (unset: false).
    std::function<bool(const TMehrSpurProjekt* Projekt)> IsCurrentProject;
    std::function<bool(const IProjektMehrSpurControl* Control)> IsCurrentControl;
    // Number of numbered backups kept beyond backup 0 (unset: 2; limited to 0..9).
    std::function<int()> MaxVersions;
};

inline void SetTransportServices(const TTransportServices& Services) {
    TServiceSlot<TTransportServices>::Set(Services);
}
inline const TTransportServices& TransportServices() { return TServiceSlot<TTransportServices>::Get(); }
