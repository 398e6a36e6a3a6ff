#pragma once
// What the control track's manager and the remote-command interpreter answer
// to the layers below them.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/ZEL_Services.h"

// One control-state command of the control track in force at the play
// position, one per channel.
struct TZELWebControlState {
    int ChannelNr = 0;
    bool HasColor = false;
    QString ControlStateID;
    QString ControlStateColorHEXStr;
    QString ControlStateCommand;
    QString Comment;
};

// Provider: 16 control track
// Filled by: control track
struct TControlTrackServices {
    // The operator's "ignore the next area action" mark (unset: false).
    std::function<bool()> IgnoreActionNextRun;
    // The remote-command interpreter runs a command as the local user's (the
    // link server's capture input-timeout command, the key dispatcher's
    // presenter keys) (unset: not run).
    std::function<void(const QString& Command)> ExecuteLocalRemoteCommand;

    // --- what the main window's key dispatcher asks ---
    // The interpreter holds a typed parameter string (unset: false) / clears
    // it (unset: nothing).
    std::function<bool()> RemoteParameterPending;
    std::function<void()> ClearRemoteParameter;

    // Control manager, for the main window's transport actions (their jumps
    // to the next and previous control command are ControlCommand_NextPosition
    // and ControlCommand_PrevPosition in channel 0): the position of the
    // command with the typed ID (unset: none found, the jump does nothing);
    // sets whether the next jump point is ignored (unset: nothing).
    std::function<std::optional<int64_t>(const QString& ID)> ControlCommandPositionOfID;
    std::function<void(bool Value)> SetIgnoreActionNextRun;
    // Remote-command manager: the typed ID string (unset: empty; setting it
    // does nothing).
    std::function<QString()> ParameterString;
    std::function<void(const QString& Value)> SetParameterString;
    // Control-track commander: refreshes its command list after a tab change
    // (unset: nothing).
    std::function<void()> CommanderRefresh;

    // Remote-command manager: freed in the main window's ordered shutdown
    // (unset: the step is logged and skipped).
    std::function<void()> ReleaseRemoteCommandsManager;

    // --- the web server's pages ---
    // The control manager's commands list as HTML and its change tag (unset:
    // empty, 0).
    std::function<QString()> ControlCommandsList;
    std::function<double()> ControlManagerLastChangedTag;
    // The control-state commands in force at the play position, none while a
    // project loads (unset: none).
    std::function<std::vector<TZELWebControlState>()> ControlStatesAtPlayPosition;
    // ---- Asked by the log window --------------------------------------------
    // The remote-command interpreter's logging switches (unset: false), and
    // both set at once (unset: nothing).
    std::function<bool()> Log_CommandExecution;
    std::function<bool()> Log_UnknownCommands;
    std::function<void(bool Value)> SetRemoteCommandLogging;

    // ---- Asked by the remote-command interpreter ---------------------------
    // Control manager: each search answers the position of the control
    // command it found (after / before Position in a channel, by ID after /
    // before Position, by number) and remembers that command for the
    // on-jump-here step; none when it found none (unset: none, and the
    // command logs that the control track is not available). The search by
    // ID is ControlCommandPositionOfID.
    std::function<std::optional<int64_t>(int64_t Position, uint32_t Channel)> ControlCommand_NextPosition;
    std::function<std::optional<int64_t>(int64_t Position, uint32_t Channel)> ControlCommand_PrevPosition;
    std::function<std::optional<int64_t>(int64_t Position)> ControlCommand_NextPositionByID;
    std::function<std::optional<int64_t>(int64_t Position)> ControlCommand_PrevPositionByID;
    std::function<std::optional<int64_t>(int Number)> ControlCommand_PositionOfCommandNo;
    // --- the instance link ---
    // The control manager's switch (unset: false; the setter nothing).
    std::function<bool()> ControlManagerEnabled;
    std::function<void(bool)> SetControlManagerEnabled;
};

inline void SetControlTrackServices(const TControlTrackServices& Services) {
    TServiceSlot<TControlTrackServices>::Set(Services);
}
inline const TControlTrackServices& ControlTrackServices() { return TServiceSlot<TControlTrackServices>::Get(); }
