#pragma once
// What the control track's manager and the remote-command interpreter answer
// to the layers below them.

#include <QString>

#include <functional>

#include "foundation/ZEL_Services.h"

// Provider: 16 control track
struct TControlTrackServices {
    // The operator's "ignore the next area action" mark (unset: false).
    std::function<bool()> IgnoreActionNextRun;
    // The remote-command interpreter runs a command as the local user's (the
    // link server's capture input-timeout command) (unset: not run).
    std::function<void(const QString& Command)> ExecuteLocalRemoteCommand;

    // ---- Asked by the log window --------------------------------------------
    // The remote-command interpreter's logging switches (unset: false), and
    // both set at once (unset: nothing).
    std::function<bool()> Log_CommandExecution;
    std::function<bool()> Log_UnknownCommands;
    std::function<void(bool Value)> SetRemoteCommandLogging;
};

inline void SetControlTrackServices(const TControlTrackServices& Services) {
    TServiceSlot<TControlTrackServices>::Set(Services);
}
inline const TControlTrackServices& ControlTrackServices() { return TServiceSlot<TControlTrackServices>::Get(); }
