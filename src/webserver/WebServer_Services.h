#pragma once
// What the web server asks of the windows, the control track, the visual
// output and the video engine above it. src/app fills the struct once at
// start-up; each entry says what the server does while it is unset.

#include "foundation/ZEL_Services.h"
#include "services/ControlTrackServices.h"
#include "services/VisualOutputServices.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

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

struct TWebServerServices {
    // Program log window: the whole log text (unset: empty).
    std::function<QString()> GetLog;
    // Main window: the idle-frequency text (unset: empty).
    std::function<QString()> IdleFreqText;
    // Main window: application volume slider value and maximum, mute button
    // (unset: no value, the channels stay empty).
    std::function<std::optional<int>()> AppVolumePercent;
    std::function<std::optional<bool>()> AppMuted;
    // Control manager: its commands list as HTML and its change tag (unset:
    // empty, 0).
    std::function<QString()> ControlCommandsList;
    std::function<double()> ControlManagerLastChangedTag;
    // Control track: control-state commands in force at the play position,
    // none while a project loads (unset: none).
    std::function<std::vector<TZELWebControlState>()> ControlStatesAtPlayPosition;
};

void SetWebServerServices(const TWebServerServices& Services);
const TWebServerServices& WebServerServices();
