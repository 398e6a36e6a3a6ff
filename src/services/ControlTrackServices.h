#pragma once
// What the control track's manager and the remote-command interpreter answer
// to the layers below them.

#include <QString>

#include <functional>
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
struct TControlTrackServices {
    // The operator's "ignore the next area action" mark (unset: false).
    std::function<bool()> IgnoreActionNextRun;
    // The remote-command interpreter runs a command as the local user's (the
    // link server's capture input-timeout command) (unset: not run).
    std::function<void(const QString& Command)> ExecuteLocalRemoteCommand;

    // --- the web server's pages ---
    // The control manager's commands list as HTML and its change tag (unset:
    // empty, 0).
    std::function<QString()> ControlCommandsList;
    std::function<double()> ControlManagerLastChangedTag;
    // The control-state commands in force at the play position, none while a
    // project loads (unset: none).
    std::function<std::vector<TZELWebControlState>()> ControlStatesAtPlayPosition;
};

inline void SetControlTrackServices(const TControlTrackServices& Services) {
    TServiceSlot<TControlTrackServices>::Set(Services);
}
inline const TControlTrackServices& ControlTrackServices() { return TServiceSlot<TControlTrackServices>::Get(); }
