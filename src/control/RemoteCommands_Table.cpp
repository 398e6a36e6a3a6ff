// The command table of the remote-command interpreter and the handlers of
// its entries: transport and control track, output screen, system, devices
// and files.
#include "control/PJLink_Client.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_StartupManager.h"
#include "platform/PlatformLaunch.h"
#include "project/CachedFile_Manager.h"
#include "services/ControlTrackServices.h"
#include "services/InstanceLinkServices.h"
#include "services/LanAdapterServices.h"
#include "services/MainWindowRemoteServices.h"
#include "services/MainWindowServices.h"
#include "services/PJLinkServices.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QFileInfo>
#include <QProcess>

#include <cmath>
#include <optional>

namespace {

// mrValue: a command that needs a value after its "=" is also taken without
// the "=", so that its handler can refuse it with a message.
enum TMatchRule : int { mrPrefix = 0, mrExact = 1, mrFile = 2, mrScreenOnly = 3, mrValue = 4 };

bool IsSeparator(QChar C, bool WithDigits) {
    static const QString separators = QStringLiteral(" (:;=[^\u00B0");
    return separators.contains(C) || (WithDigits && C >= QLatin1Char('0') && C <= QLatin1Char('9'));
}

// Case kept; a longer text must go on with a separator unless the command
// string itself ends in one.
bool MatchPrefix(const QString& Base, const QString& Text) {
    if (Base.isEmpty() || Base.size() > Text.size() || !Text.startsWith(Base, Qt::CaseSensitive)) return false;
    if (Text.size() == Base.size()) return true;
    return IsSeparator(Base.back(), false) || IsSeparator(Text.at(Base.size()), true);
}

bool Matches(int Rule, const QString& Base, const QString& Text) {
    switch (Rule) {
        case mrExact:
            return Text.compare(Base, Qt::CaseInsensitive) == 0;
        case mrFile:
            return Text.size() > 1 && !Text.startsWith(QLatin1Char('.'));
        case mrScreenOnly:
            return MatchPrefix(Base, Text) || Text.compare(QStringLiteral(".SCREEN_ONLY"), Qt::CaseInsensitive) == 0;
        case mrValue:
            return MatchPrefix(Base, Text) || (Base.endsWith(QLatin1Char('=')) && MatchPrefix(Base.chopped(1), Text));
        default:
            return MatchPrefix(Base, Text);
    }
}

// The text after the first Separator, at most MaxLen characters (-1: all).
QString ValueAfter(const QString& Command, QChar Separator = QLatin1Char('='), int MaxLen = -1) {
    const qsizetype at = Command.indexOf(Separator);
    if (at < 0) return {};
    return MaxLen < 0 ? Command.mid(at + 1) : Command.mid(at + 1, MaxLen);
}

double ReadFloat(const QString& Text, double Default) {
    bool ok = false;
    const double v = Text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : Default;
}

int ReadInt(const QString& Text, int Default, bool* Ok = nullptr) {
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    if (Ok) *Ok = ok;
    return ok ? v : Default;
}

TGlobalMediaManager* CommandTransport() { return GlobalMediaManager; }

// A fade time in ms: the value read as a time text (a plain number is ms).
int64_t FadeValueMS(const QString& Value, int64_t Default) {
    if (Value.isEmpty()) return Default;
    if (TGlobalMediaManager* t = CommandTransport()) return t->TimeStrToPosition(Value);
    return ReadInt(Value, int(Default));
}

}  // namespace

void TQMX_RemoteCommands_Manager::AddCommand(const QString& aCommandName, const QString& aCommandDescr,
                                             const QString& aCommandBaseString, THandler Handler, bool aIsRepeatable,
                                             int MatchRule, bool Guarded) {
    FCommands->NewItem(
        aCommandName, aCommandDescr, aCommandBaseString,
        [MatchRule](const QString& Base, const QString& C) { return Matches(MatchRule, Base, C); },
        [this, Handler, Guarded](TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
            if (Guarded && NotReady()) return false;
            return (this->*Handler)(E, C);
        },
        aIsRepeatable);
}

void TQMX_RemoteCommands_Manager::BuildTable() {
    using M = TQMX_RemoteCommands_Manager;
    struct TRow {
        const char* Base;
        const char* Caption;
        const char* Descr;
        THandler Handler;
        bool Repeatable;
        int Match;
        bool Guard;
    };
    // clang-format off
    static const TRow rows[] = {
        {"", "Media: Open file", "Open the given file (Project, Sound, Curve)", &M::Cmd_OpenFile, false, mrFile, true},
        {".CLOSEPROJECT_ACTIVE", "Media: Close active project", "Close the active project", &M::Cmd_CloseProject, false, mrPrefix, false},
        {".CLOSEPROJECT_ALL", "Media: Close all projects", "Close all opened projects", &M::Cmd_CloseProject, false, mrPrefix, false},
        {".START", "Playback: Start", "Start playback at actual position", &M::Cmd_Start, false, mrExact, true},
        {".START_0", "Playback: Start form zero", "Start playback from beginnig (0)", &M::Cmd_Start, false, mrExact, true},
        {".PAUSE", "Playback: Pause", "Switch to paused", &M::Cmd_PauseStop, false, mrPrefix, true},
        {".TOGGLE_START_PAUSE", "Playback: Start/Pause", "Toggle between paused and playing", &M::Cmd_TogglePause, false, mrPrefix, false},
        {".STOP", "Playback: Stop", "Switch to stopped", &M::Cmd_PauseStop, false, mrPrefix, false},
        {".FAST_FORWARDS", "Playback: Fast forwards", "Seek position forwards (1s) (and continue playback)", &M::Cmd_FastSeek, true, mrPrefix, false},
        {".FAST_BACKWARDS", "Playback: Fast backward", "Seek position backwards (1s) (and continue playback)", &M::Cmd_FastSeek, true, mrPrefix, false},
        {".GOTO_0", "Playback: Goto beginnig", "Set playback-position to zero (and continue playback)", &M::Cmd_Goto0, false, mrPrefix, true},
        {".GOTO_CONTROLCOMMAND_NEXT", "Playback: Goto next control-command", "Set playback-position to position of the next control-command (and continue playback)", &M::Cmd_GotoNextPrev, false, mrExact, true},
        {".GOTO_CONTROLCOMMAND_PREV", "Playback: Goto prev control-command", "Set playback-position to position of the previous control-command (and continue playback)", &M::Cmd_GotoNextPrev, false, mrExact, true},
        {".GOTO_CONTROLCOMMAND_NEXT_ID", "Playback: Goto next ID", "Goto control-command with the next (increased by 1) ID number (and continue playback)", &M::Cmd_GotoNextPrev, false, mrExact, true},
        {".GOTO_CONTROLCOMMAND_PREV_ID", "Playback: Goto prev ID", "Goto control-command with the previous (decreased by 1) ID number (and continue playback)", &M::Cmd_GotoNextPrev, false, mrExact, true},
        {".GOTO_CONTROLCOMMAND=", "Playback: Goto control-command with number", "Set playback-position to position of control-command number? (and continue playback)", &M::Cmd_GotoNumber, false, mrPrefix, true},
        {".GOTO_CONTROLCOMMAND_INPUT_ID", "Playback: Goto control-command with current INPUT-ID", "Set playback-position to position of control-command with current input-ID? (and continue playback)", &M::Cmd_GotoInputID, false, mrPrefix, true},
        {".GOTO_CONTROLCOMMAND_ID=", "Playback: Goto control-command with ID", "Set playback-position to position of control-command with ID? (and continue playback)", &M::Cmd_GotoID, false, mrPrefix, true},
        {".GOTO_CONTROLCOMMAND_PAUSE_ID=", "Playback: Goto control-command with ID and pause", "Pause playback and goto control-command with ID", &M::Cmd_GotoID, false, mrPrefix, true},
        {".GOTO_CONTROLCOMMAND_PLAY_ID=", "Playback: Goto control-command with ID and run", "Start playback from control-command with ID", &M::Cmd_GotoID, false, mrPrefix, true},
        {".GOTO_TIME=", "Playback: Goto playback-position (H:M:S.MS)", "Set playback-position to given time-value (and continue playback)", &M::Cmd_GotoTime, false, mrPrefix, true},
        {".LOOPMODE_ON", "Playback: Loopmode ON", "Enable looping the entire project or marked area", &M::Cmd_LoopMode, false, mrPrefix, true},
        {".LOOPMODE_OFF", "Playback: Loopmode OFF", "Disable looping the entire project or marked area", &M::Cmd_LoopMode, false, mrPrefix, true},
        {".SPEED_MUL=", "Playback: Speed multiplicate", "Multiply current playback rate with given value", &M::Cmd_Speed, true, mrPrefix, true},
        {".SPEED_ADD=", "Playback: Speed relative", "Adds given value to current playback rate", &M::Cmd_Speed, true, mrPrefix, true},
        {".SPEED_SET=", "Playback: Speed absolute", "Set playback rate to given value", &M::Cmd_Speed, false, mrPrefix, true},
        {".SPEED_FADE=", "Playback: Speed fade", "Fade playback rate to given value in value2 ms", &M::Cmd_Speed, false, mrPrefix, true},
        {".SPEED_RESET", "Playback: Speed reset", "Set playback rate to normal speed (1)", &M::Cmd_Speed, false, mrPrefix, true},
        {".SHUTDOWN_PROGRAM", "System: Exit", "Exit program", &M::Cmd_Shutdown, false, mrPrefix, true},
        {".FORCED_SHUTDOWN_PROGRAM", "System: Exit Direct!", "Exit program [without dialogs and saving!!]", &M::Cmd_Shutdown, false, mrPrefix, true},
        {".SHUTDOWN_SYSTEM", "System: Exit and shutdown windows", "Exit program and shutdown operating system", &M::Cmd_Shutdown, false, mrPrefix, true},
        {".FORCED_SHUTDOWN_SYSTEM", "System: Exit Direct! and shutdown windows", "Exit program [without dialogs and saving!!] and shutdown operating system", &M::Cmd_Shutdown, false, mrPrefix, true},
        {".0", "Inputs: Add Digit 0", "Add 0 to ID string", &M::Cmd_IDString, false, mrPrefix, false},
        {".1", "Inputs: Add Digit 1", "Add 1 to ID string", &M::Cmd_IDString, false, mrPrefix, false},
        {".2", "Inputs: Add Digit 2", "Add 2 to ID string", &M::Cmd_IDString, false, mrPrefix, false},
        {".3", "Inputs: Add Digit 3", "Add 3 to ID string", &M::Cmd_IDString, false, mrPrefix, false},
        {".4", "Inputs: Add Digit 4", "Add 4 to ID string", &M::Cmd_IDString, false, mrPrefix, false},
        {".5", "Inputs: Add Digit 5", "Add 5 to ID string", &M::Cmd_IDString, false, mrPrefix, false},
        {".6", "Inputs: Add Digit 6", "Add 6 to ID string", &M::Cmd_IDString, false, mrPrefix, false},
        {".7", "Inputs: Add Digit 7", "Add 7 to ID string", &M::Cmd_IDString, false, mrPrefix, false},
        {".8", "Inputs: Add Digit 8", "Add 8 to ID string", &M::Cmd_IDString, false, mrPrefix, false},
        {".9", "Inputs: Add Digit 9", "Add 9 to ID string", &M::Cmd_IDString, false, mrPrefix, false},
        {".DOUBLEPOINT", "Inputs: Add :", "Add : to ID string", &M::Cmd_IDString, false, mrPrefix, false},
        {".POINT", "Inputs: Add .", "Add . to ID string", &M::Cmd_IDString, false, mrPrefix, false},
        {".CLEAR_LAST", "Inputs: Clear last", "Clear last character from ID string", &M::Cmd_IDString, false, mrPrefix, false},
        {".CLEAR_ALL", "Inputs: Clear all", "Completely delete ID string", &M::Cmd_IDString, false, mrPrefix, false},
        {".VOLUME_APP_SET=", "System: Application Volume %", "Set system application volume (0=silent 100=Max)", &M::Cmd_AppVolume, true, mrPrefix, false},
        {".VOLUME_APP_INC", "System: Application Volume +", "Increase system application volume", &M::Cmd_AppVolume, true, mrPrefix, false},
        {".VOLUME_APP_DEC", "System: Application Volume -", "Reduce system application volume", &M::Cmd_AppVolume, true, mrPrefix, false},
        {".VOLUME_APP_MUTE_ON", "System: Application Volume MUTE-ON", "Mute system application volume", &M::Cmd_AppVolume, false, mrPrefix, false},
        {".VOLUME_APP_MUTE_OFF", "System: Application Volume MUTE-OFF", "Unmute system application volume", &M::Cmd_AppVolume, false, mrPrefix, false},
        {".VOLUME_APP_MUTE_TOGGLE", "System: Application Volume MUTE-TOGGLE", "Mute/Unmute system application volume", &M::Cmd_AppVolume, false, mrPrefix, false},
        {".SYS_EXECUTE=", "System: Execute program [normal noactivate]", "Execute/start external program (Append arguments with leading \"vertical line\" sign)", &M::Cmd_SysExecute, false, mrPrefix, true},
        {".SYS_EXECUTE_MAXIMIZED=", "System: Execute program [maximized]", "Execute/start external program (Append arguments with leading \"vertical line\" sign)", &M::Cmd_SysExecute, false, mrPrefix, true},
        {".SYS_EXECUTE_HIDE=", "System: Execute program [hidden]", "Execute/start external program (Append arguments with leading \"vertical line\" sign)", &M::Cmd_SysExecute, false, mrPrefix, true},
        {".SYS_EXECUTE_MINIMIZED=", "System: Execute program [minimized noactivate]", "Execute/start external program (Append arguments with leading \"vertical line\" sign)", &M::Cmd_SysExecute, false, mrPrefix, true},
        {".LAN_ADAPTER_COMMAND:", "ZEL-NET Adapter: Execute command", "Send a command to the ZEL-NET Adapter (append [addresses] to address specific adapters)", &M::Cmd_LanAdapter, true, mrPrefix, true},
        {".UPDATE_FILES", "Media: Update project files", "Scan all used files of current project and update if necessary", &M::Cmd_UpdateFiles, true, mrPrefix, true},
        {".UPDATE_FILE=", "Media: Update single file", "Check the given file (behind \"=\" with complete path) and update if necessary", &M::Cmd_UpdateFiles, true, mrPrefix, true},
        {".VOLUME_SET=", "Playback: Volume %", "Set audio-engine output volume  (0=silent 100=Max)", &M::Cmd_PlaybackVolume, true, mrPrefix, false},
        {".VOLUME_INC", "Playback: Volume +", "Increase audio-engine output volume", &M::Cmd_PlaybackVolume, true, mrPrefix, false},
        {".VOLUME_DEC", "Playback: Volume -", "Decrease audio-engine output volume", &M::Cmd_PlaybackVolume, true, mrPrefix, false},
        {".ACTIVATE", "System: Activate application", "Activates the software (bring it to front)", &M::Cmd_Activate, false, mrPrefix, false},
        {".FULLSCREEN_ON", "Screen: Fullscreen mode ON", "Switch screen to fullscreen", &M::Cmd_Fullscreen, false, mrPrefix, true},
        {".FULLSCREEN_OFF", "Screen: Fullscreen mode OFF", "Switch screen to windowed mode", &M::Cmd_Fullscreen, false, mrPrefix, true},
        {".FULLSCREEN_TOGGLE", "Screen: Fullscreen mode TOGGLE", "Switch screen between windowed- and fullscreen mode", &M::Cmd_Fullscreen, false, mrPrefix, true},
        {".FULLSCREEN_MODE=", "Screen: Set fullscreen mode", "Select fullscreen resolution (Example: .FULLSCREEN_MODE=1920x1080)", &M::Cmd_Fullscreen, false, mrPrefix, true},
        {".BLACKSCREEN_ON", "Screen: Black-screen mode ON", "Enable black-screen. (Append \"=12345\" to use non a default fade-time (1..60000ms))", &M::Cmd_BlackScreen, false, mrPrefix, false},
        {".BLACKSCREEN_OFF", "Screen: Black-screen mode OFF", "Disable black-screen. (Append \"=12345\" to use non a default fade-time (1..60000ms))", &M::Cmd_BlackScreen, false, mrPrefix, false},
        {".BLACKSCREEN_TOGGLE", "Screen: Black-screen mode TOGGLE", "Fade out/in screen. (Append \"=12345\" to use non a default fade-time (1..60000ms))", &M::Cmd_BlackScreen, false, mrPrefix, true},
        {".FREEZESCREEN_ON", "Screen: Freeze-screen mode ON", "Freeze the screen.", &M::Cmd_FreezeScreen, false, mrPrefix, true},
        {".FREEZESCREEN_OFF", "Screen: Freeze-screen mode OFF", "Unfreeze the screen, fade to normal mode. (Append \"=12345\" to use non a default fade-time (1..60000ms))", &M::Cmd_FreezeScreen, false, mrPrefix, true},
        {".FREEZESCREEN_TOGGLE", "Screen: Freeze-screen mode TOGGLE", "Toggles freeze-screen mode. (Append \"=12345\" to use non a default fade-time (1..60000ms))", &M::Cmd_FreezeScreen, false, mrPrefix, true},
        {".SCREENINFOS_ON", "Screen: Screen-informations ON", "Display screen information text", &M::Cmd_ScreenInfos, false, mrPrefix, false},
        {".SCREENINFOS_OFF", "Screen: Screen-informations OFF", "Hide screen information text", &M::Cmd_ScreenInfos, false, mrPrefix, false},
        {".SCREENINFOS_TOGGLE", "Screen: Screen-informations TOGGLE", "Display/hide screen information text", &M::Cmd_ScreenInfos, false, mrPrefix, false},
        {".SCREEN_MAXIMIZE", "Screen: Maximize", "Maximize the screen to device desktop", &M::Cmd_ScreenWindow, false, mrPrefix, true},
        {".SCREEN_MINIMIZE", "Screen: Minimize", "Minimize the screen", &M::Cmd_ScreenWindow, false, mrPrefix, true},
        {".SCREEN_RESTORE", "Screen: Restore", "Restore the screen to it\u00B4s previous normal size", &M::Cmd_ScreenWindow, false, mrPrefix, true},
        {".SCREEN_SETPOSITION=", "Screen: Set position", "Move the screen to the given desktop position (TOP,LEFT)", &M::Cmd_ScreenWindow, false, mrPrefix, true},
        {".SCREEN_SETSIZE=", "Screen: Set size", "Set the screen size to the given values (WIDTHxHEIGHT)", &M::Cmd_ScreenWindow, false, mrPrefix, true},
        {".SCREEN_HIDEBORDERS=", "Screen: Hide borders", "Hide screen\u00B4s window borders (1=hide, 0=show)", &M::Cmd_ScreenWindow, false, mrPrefix, true},
        {".SCREEN_STAYONTOP=", "Screen: Stay on top", "Keep\u00B4s the screen the topmost window (1=on top, 0=normal)", &M::Cmd_ScreenWindow, false, mrPrefix, true},
        {".SCREEN_ONLY=", "Screen: Only show the screen", "Hide all other windows (1=Screen only, 0=normal)", &M::Cmd_ScreenWindow, false, mrScreenOnly, false},
        {".SCREEN_HIDE=", "Screen: Hide screen", "Hide then screen (1=hide, 0=show)", &M::Cmd_ScreenWindow, false, mrPrefix, false},
        {".Continue_ON", "Playback: Continue ON", "Ignore next jump-point (\"Goto action\" or \"area\")", &M::Cmd_Continue, false, mrPrefix, true},
        {".Continue_OFF", "Playback: Continue OFF", "Enable normal playback behaviour...", &M::Cmd_Continue, false, mrPrefix, true},
        {".PJLINK_SEND=", "PJLink: Send command", "Send a command to all connected PJLink devices (append [addresses] to address specific devices)...", &M::Cmd_PJLink, false, mrPrefix, true},
        {".PJLINK_POWER_ON", "PJLink: Power ON", "Switch ON all connected PJLink devices (append [addresses] to address specific devices)...", &M::Cmd_PJLink, false, mrPrefix, true},
        {".PJLINK_POWER_OFF", "PJLink: Power OFF", "Switch OFF all connected PJLink devices (append [addresses] to address specific devices)...", &M::Cmd_PJLink, false, mrPrefix, true},
        {".PJLINK_INPUT_RGB=", "PJLink: Switch input to RGB 1..9", "Switch input to RGB 1..9 of all connected PJLink devices (append [addresses] to address specific devices)...", &M::Cmd_PJLink, false, mrValue, true},
        {".PJLINK_INPUT_VIDEO=", "PJLink: Switch input to VIDEO 1..9", "Switch input to VIDEO 1..9 of all connected PJLink devices (append [addresses] to address specific devices)...", &M::Cmd_PJLink, false, mrValue, true},
        {".PJLINK_INPUT_DIGITAL=", "PJLink: Switch input to DIGITAL 1..9", "Switch input to DIGITAL 1..9 of all connected PJLink devices (append [addresses] to address specific devices)...", &M::Cmd_PJLink, false, mrValue, true},
        {".PJLINK_INPUT_STORAGE=", "PJLink: Switch input to STORAGE 1..9", "Switch input to STORAGE 1..9 of all connected PJLink devices (append [addresses] to address specific devices)...", &M::Cmd_PJLink, false, mrValue, true},
        {".PJLINK_INPUT_NETWORK=", "PJLink: Switch input to NETWORK 1..9", "Switch input to NETWORK 1..9 of all connected PJLink devices (append [addresses] to address specific devices)...", &M::Cmd_PJLink, false, mrValue, true},
        {".PJLINK_MUTE_V", "PJLink: Mute Video", "Mute video of all connected PJLink devices (append [addresses] to address specific devices)...", &M::Cmd_PJLink, false, mrPrefix, true},
        {".PJLINK_MUTE_A", "PJLink: Mute Audio", "Mute audio of all connected PJLink devices (append [addresses] to address specific devices)...", &M::Cmd_PJLink, false, mrPrefix, true},
        {".PJLINK_MUTE_AV", "PJLink: Mute Audio+Video", "Mute audio and video of all connected PJLink devices (append [addresses] to address specific devices)...", &M::Cmd_PJLink, false, mrPrefix, true},
        {".PJLINK_UNMUTE_V", "PJLink: unMute Video", "Enable video of all connected PJLink devices (append [addresses] to address specific devices)...", &M::Cmd_PJLink, false, mrPrefix, true},
        {".PJLINK_UNMUTE_A", "PJLink: unMute Audio", "Enable audio of all connected PJLink devices (append [addresses] to address specific devices)...", &M::Cmd_PJLink, false, mrPrefix, true},
        {".PJLINK_UNMUTE_AV", "PJLink: unMute Audio+Video", "Enable audio and video of all connected PJLink devices (append [addresses] to address specific devices)...", &M::Cmd_PJLink, false, mrPrefix, true},
    };
    // clang-format on
    for (const TRow& row : rows)
        AddCommand(QString::fromUtf8(row.Caption), QString::fromUtf8(row.Descr), QString::fromUtf8(row.Base),
                   row.Handler, row.Repeatable, row.Match, row.Guard);
}

// ---------------------------------------------------------------------------
// Shared steps
// ---------------------------------------------------------------------------

int64_t TQMX_RemoteCommands_Manager::StartPosition() const {
    if (BasePlayPositionForNextExecute >= 0) return BasePlayPositionForNextExecute;
    return CommandTransport() ? CommandTransport()->PlayPosition() : 0;
}

void TQMX_RemoteCommands_Manager::JumpToFound(int64_t Destination) {
    TGlobalMediaManager* t = CommandTransport();
    if (!t || t->CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(Destination)) return;
    CheckForFreezeScreen();
    t->SetPlayPosition(Destination);
    if (IControlManager* control = t->ControlManager()) control->LastCommandFound_Execute_OnJumpHereExecuteCommand();
    BasePlayPositionForNextExecute = -1;
}

bool TQMX_RemoteCommands_Manager::SystemCommandAllowed(TQMX_RemoteCommand_CustomCommand& Entry) {
    if (IsTrustedRemoteCommandSource(FCurrentSource) || AllowSystemCommandsFromNetwork) return true;
    Log(QStringLiteral("Refused remote command ") + Entry.CommandBaseString() +
        QStringLiteral(" from the network (allow it in the remote-command settings)"));
    return false;
}

// ---------------------------------------------------------------------------
// Files and projects
// ---------------------------------------------------------------------------

bool TQMX_RemoteCommands_Manager::Cmd_OpenFile(TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
    const auto& s = MainWindowRemoteServices();
    // Nobody at the program asked for an open from the network or a control
    // track: a missing file is skipped rather than asked for.
    std::optional<TUnattendedOpenScope> unattended;
    if (FCurrentSource == TRemoteCommandSource::Network || FCurrentSource == TRemoteCommandSource::ControlTrack)
        unattended.emplace();
    if (IsProjectFile(C, true)) {
        if (!MainWindowServices().OpenProjectFile) return NotAvailable(E, QStringLiteral("project tabs"));
        return MainWindowServices().OpenProjectFile(C);
    }
    if (IsWaveFile(C) || IsMP3File(C) || IsWavExtension(C)) return true;
    if (IsCurveFile(C)) {
        if (!s.OpenCurveFile) return NotAvailable(E, QStringLiteral("curve editor"));
        return s.OpenCurveFile(C);
    }
    return false;
}

bool TQMX_RemoteCommands_Manager::Cmd_CloseProject(TQMX_RemoteCommand_CustomCommand& E, const QString&) {
    const auto& s = MainWindowServices();
    const auto& close =
        E.CommandBaseString() == QStringLiteral(".CLOSEPROJECT_ACTIVE") ? s.Close_ActiveSheet : s.Close_AllSheets;
    if (!close) return NotAvailable(E, QStringLiteral("project tabs"));
    close();
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_UpdateFiles(TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
    if (E.CommandBaseString() == QStringLiteral(".UPDATE_FILES")) {
        if (!CallIfSet(MainWindowRemoteServices().RequestUpdateFiles))
            return NotAvailable(E, QStringLiteral("main window"));
        return true;
    }
    const QString fileName = ValueAfter(C);
    TGlobalMediaManager* t = CommandTransport();
    if (fileName.isEmpty() || !t || !t->CommandListManager() || !GlobalCachedFiles) return true;
    if (TCachedFileInfosRef info = GlobalCachedFiles->GetFileInfos(fileName, false))
        if (info->Update(true)) t->FileWasUpdated(info->FileName());
    return true;
}

// ---------------------------------------------------------------------------
// Transport and control track
// ---------------------------------------------------------------------------

bool TQMX_RemoteCommands_Manager::Cmd_Start(TQMX_RemoteCommand_CustomCommand& E, const QString&) {
    TGlobalMediaManager* t = CommandTransport();
    if (!t) return NotAvailable(E, QStringLiteral("transport"));
    if (E.CommandBaseString() == QStringLiteral(".START_0")) {
        CheckForFreezeScreen();
        t->SetPlayPosition(0);
    }
    t->SetStatus(msPlaying);
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_PauseStop(TQMX_RemoteCommand_CustomCommand& E, const QString&) {
    TGlobalMediaManager* t = CommandTransport();
    if (!t) return NotAvailable(E, QStringLiteral("transport"));
    t->SetStatus(E.CommandBaseString() == QStringLiteral(".PAUSE") ? msPaused : msStopped);
    t->NextStartPlaybackTime_Reset();
    if (BasePlayPositionForNextExecute >= 0) t->SetPlayPosition(BasePlayPositionForNextExecute);
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_TogglePause(TQMX_RemoteCommand_CustomCommand& E, const QString&) {
    TGlobalMediaManager* t = CommandTransport();
    if (!t) return NotAvailable(E, QStringLiteral("transport"));
    if (t->Status() == msPlaying) {
        t->SetStatus(msPaused);
        t->NextStartPlaybackTime_Reset();
        if (BasePlayPositionForNextExecute >= 0) t->SetPlayPosition(BasePlayPositionForNextExecute);
    } else {
        t->SetStatus(msPlaying);
    }
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_FastSeek(TQMX_RemoteCommand_CustomCommand& E, const QString&) {
    const auto& s = MainWindowRemoteServices();
    const auto& step =
        E.CommandBaseString() == QStringLiteral(".FAST_FORWARDS") ? s.GlobalPosition_Next : s.GlobalPosition_Prev;
    if (!step) return NotAvailable(E, QStringLiteral("main window"));
    step();
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_Goto0(TQMX_RemoteCommand_CustomCommand& E, const QString&) {
    TGlobalMediaManager* t = CommandTransport();
    if (!t) return NotAvailable(E, QStringLiteral("transport"));
    if (!t->CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(0)) {
        CheckForFreezeScreen();
        t->SetPlayPosition(0);
    }
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_GotoNextPrev(TQMX_RemoteCommand_CustomCommand& E, const QString&) {
    const auto& s = ControlTrackServices();
    TGlobalMediaManager* t = CommandTransport();
    if (!t) return NotAvailable(E, QStringLiteral("transport"));
    const QString& base = E.CommandBaseString();
    std::optional<int64_t> found;
    bool byID = false;
    if (base == QStringLiteral(".GOTO_CONTROLCOMMAND_NEXT")) {
        if (!s.ControlCommand_NextPosition) return NotAvailable(E, QStringLiteral("control track"));
        found = s.ControlCommand_NextPosition(StartPosition(), BaseChannelNr);
    } else if (base == QStringLiteral(".GOTO_CONTROLCOMMAND_PREV")) {
        if (!s.ControlCommand_PrevPosition) return NotAvailable(E, QStringLiteral("control track"));
        found = s.ControlCommand_PrevPosition(StartPosition(), BaseChannelNr);
    } else if (base == QStringLiteral(".GOTO_CONTROLCOMMAND_NEXT_ID")) {
        if (!s.ControlCommand_NextPositionByID) return NotAvailable(E, QStringLiteral("control track"));
        found = s.ControlCommand_NextPositionByID(t->PlayPosition());
        byID = true;
    } else {
        if (!s.ControlCommand_PrevPositionByID) return NotAvailable(E, QStringLiteral("control track"));
        found = s.ControlCommand_PrevPositionByID(StartPosition());
        byID = true;
    }
    if (found) JumpToFound(*found);
    // A missing ID is a failure, so the caller's own area and end handling
    // goes on; no next or previous command is no failure.
    return found.has_value() || !byID;
}

bool TQMX_RemoteCommands_Manager::Cmd_GotoNumber(TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
    const auto& s = ControlTrackServices();
    QString value = ValueAfter(C, QLatin1Char('='), 5);
    if (value.isEmpty()) value = FParameterString;
    bool ok = false;
    const int number = ReadInt(value, -1, &ok);
    if (!ok || number < 0) return false;
    if (!CommandTransport()) return NotAvailable(E, QStringLiteral("transport"));
    if (!s.ControlCommand_PositionOfCommandNo) return NotAvailable(E, QStringLiteral("control track"));
    if (const auto found = s.ControlCommand_PositionOfCommandNo(number)) JumpToFound(*found);
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_GotoInputID(TQMX_RemoteCommand_CustomCommand& E, const QString&) {
    const auto& s = ControlTrackServices();
    if (!CommandTransport()) return NotAvailable(E, QStringLiteral("transport"));
    if (!s.ControlCommandPositionOfID) return NotAvailable(E, QStringLiteral("control track"));
    const QString id = FParameterString;
    const auto found = s.ControlCommandPositionOfID(id);
    SetParameterString(QString());
    if (!found) return false;
    JumpToFound(*found);
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_GotoID(TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
    const auto& s = ControlTrackServices();
    TGlobalMediaManager* t = CommandTransport();
    if (!t) return NotAvailable(E, QStringLiteral("transport"));
    if (!s.ControlCommandPositionOfID) return NotAvailable(E, QStringLiteral("control track"));
    QString value = ValueAfter(C, QLatin1Char('='), 5);
    if (value.isEmpty()) value = FParameterString;
    const auto found = s.ControlCommandPositionOfID(value);
    if (!found) return false;
    const QString& base = E.CommandBaseString();
    if (base == QStringLiteral(".GOTO_CONTROLCOMMAND_ID=")) {
        JumpToFound(*found);
        return true;
    }
    if (t->CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(*found)) return true;
    const bool pause = base == QStringLiteral(".GOTO_CONTROLCOMMAND_PAUSE_ID=");
    if (pause) {
        t->SetStatus(msPaused);
        t->NextStartPlaybackTime_Reset();
    }
    CheckForFreezeScreen();
    t->SetPlayPosition(*found);
    if (!pause) t->SetStatus(msPlaying);
    if (IControlManager* control = t->ControlManager()) control->LastCommandFound_Execute_OnJumpHereExecuteCommand();
    BasePlayPositionForNextExecute = -1;
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_GotoTime(TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
    TGlobalMediaManager* t = CommandTransport();
    if (!t) return NotAvailable(E, QStringLiteral("transport"));
    try {
        const int64_t destination = t->TimeStrToPosition(ValueAfter(C, QLatin1Char('='), 20));
        if (!t->CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(destination)) {
            CheckForFreezeScreen();
            t->SetPlayPosition(destination);
        }
    } catch (...) {
        return false;
    }
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_LoopMode(TQMX_RemoteCommand_CustomCommand& E, const QString&) {
    const bool on = E.CommandBaseString() == QStringLiteral(".LOOPMODE_ON");
    if (!CallIfSet(MainWindowRemoteServices().SetPlayMode, on ? pmLoopBereich : pmNormal))
        return NotAvailable(E, QStringLiteral("main window"));
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_Continue(TQMX_RemoteCommand_CustomCommand& E, const QString&) {
    const bool on = E.CommandBaseString() == QStringLiteral(".Continue_ON");
    if (!CallIfSet(MainWindowRemoteServices().SetContinuePlayback, on))
        return NotAvailable(E, QStringLiteral("main window"));
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_Speed(TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
    TGlobalMediaManager* t = CommandTransport();
    if (!t) return NotAvailable(E, QStringLiteral("transport"));
    const QString& base = E.CommandBaseString();
    if (base == QStringLiteral(".SPEED_RESET")) {
        t->SetPlaybackRate(1.0);
        return true;
    }
    const QString value = ValueAfter(C);
    if (value.isEmpty()) return false;
    if (base == QStringLiteral(".SPEED_MUL=")) {
        const float factor = float(ReadFloat(value, 0.0));
        const TMediaStatus status = t->Status();
        if (factor < 0 && BasePlayPositionForNextExecute >= 0) t->SetPlayPosition(BasePlayPositionForNextExecute);
        t->SetPlaybackRate(t->PlaybackRate() * double(factor));
        t->SetStatus(status);
        return true;
    }
    if (base == QStringLiteral(".SPEED_ADD=")) {
        const double summand = ReadFloat(value, 0.0);
        if (summand == 0.0) return false;
        t->SetPlaybackRate(t->PlaybackRate() + summand);
        return true;
    }
    if (base == QStringLiteral(".SPEED_SET=")) {
        const double rate = ReadFloat(value, -100.0);
        if (rate <= -100.0) return false;
        t->SetPlaybackRate(rate);
        return true;
    }
    // ".SPEED_FADE=": target rate ";" duration in ms.
    QString rest = value;
    const QString target = ExtractToNextSpacer(rest, QLatin1Char(';'));
    if (target.isEmpty()) return false;
    const double rate = ReadFloat(target, -100.0);
    if (rate <= -100.0) return false;
    const int duration = ReadInt(ExtractToNextSpacer(rest, QLatin1Char(';')), 1000);
    t->PlaybackRate_FadeStart(rate, duration, 0);
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_PlaybackVolume(TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
    const auto& s = MainWindowRemoteServices();
    const QString& base = E.CommandBaseString();
    if (base == QStringLiteral(".VOLUME_SET=")) {
        if (!s.ChangePlaybackVolume) return NotAvailable(E, QStringLiteral("main window"));
        const int current = CommandTransport() ? CommandTransport()->Volume() : 100;
        s.ChangePlaybackVolume(ReadInt(ValueAfter(C, QLatin1Char('='), 20), current));
        return true;
    }
    const auto& step = base == QStringLiteral(".VOLUME_INC") ? s.Volume_Up : s.Volume_Down;
    if (!step) return NotAvailable(E, QStringLiteral("main window"));
    step();
    return true;
}

// ---------------------------------------------------------------------------
// System
// ---------------------------------------------------------------------------

bool TQMX_RemoteCommands_Manager::Cmd_Shutdown(TQMX_RemoteCommand_CustomCommand& E, const QString&) {
    const auto& s = MainWindowRemoteServices();
    const QString& base = E.CommandBaseString();
    const bool forced = base.startsWith(QStringLiteral(".FORCED_"));
    const bool system = base.endsWith(QStringLiteral("_SYSTEM"));
    if ((forced || system) && !SystemCommandAllowed(E)) return false;
    if (!forced && !system && !IsTrustedRemoteCommandSource(FCurrentSource) && !AllowSystemCommandsFromNetwork) {
        // From the network the program ends only after the question a user
        // closing it gets, unless the settings allow the network to end it.
        if (!s.RequestCloseAsking) return NotAvailable(E, QStringLiteral("main window"));
        Log(QStringLiteral("Remote command ") + base +
            QStringLiteral(" from the network: asking before the program ends (allow it in the remote-command "
                           "settings to end it without asking)"));
        s.RequestCloseAsking();
        return true;
    }
    if (forced || !system) {
        if (!MainWindowServices().RequestClose) return NotAvailable(E, QStringLiteral("main window"));
        MainWindowServices().RequestClose(forced);
    }
    if (!system) return true;
    if (ApplicationIsShuttingDown.load()) return true;
    Log(QStringLiteral("System shutdown: Initiating..."));
    if (!s.PowerOffSystem) {
        Log(QStringLiteral("System shutdown: power-off not available..."));
        return false;
    }
    Log(s.PowerOffSystem() ? QStringLiteral("System shutdown: Initiated OK")
                           : QStringLiteral("System shutdown: power-off request FAILED..."));
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_IDString(TQMX_RemoteCommand_CustomCommand& E, const QString&) {
    const QString& base = E.CommandBaseString();
    if (base == QStringLiteral(".CLEAR_LAST"))
        SetParameterString(FParameterString.size() < 2 ? QString() : FParameterString.chopped(1));
    else if (base == QStringLiteral(".CLEAR_ALL"))
        SetParameterString(QString());
    else if (base == QStringLiteral(".DOUBLEPOINT"))
        AddToParameterString(QStringLiteral(":"));
    else if (base == QStringLiteral(".POINT"))
        AddToParameterString(QStringLiteral("."));
    else
        AddToParameterString(base.mid(1, 1));
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_AppVolume(TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
    const auto& s = MainWindowRemoteServices();
    const QString& base = E.CommandBaseString();
    bool done = false;
    if (base == QStringLiteral(".VOLUME_APP_SET=")) {
        const int current = CommandTransport() ? CommandTransport()->Volume() : 100;
        done = CallIfSet(s.ChangeApplicationVolume, ReadInt(ValueAfter(C, QLatin1Char('='), 20), current));
    } else if (base == QStringLiteral(".VOLUME_APP_INC")) {
        done = CallIfSet(s.MasterVolume_Up);
    } else if (base == QStringLiteral(".VOLUME_APP_DEC")) {
        done = CallIfSet(s.MasterVolume_Down);
    } else {
        const TMuteAction action = base == QStringLiteral(".VOLUME_APP_MUTE_ON")    ? TMuteAction::On
                                   : base == QStringLiteral(".VOLUME_APP_MUTE_OFF") ? TMuteAction::Off
                                                                                    : TMuteAction::Toggle;
        done = CallIfSet(s.ApplicationVolumeMute, action);
    }
    return done || NotAvailable(E, QStringLiteral("system mixer"));
}

TPlatformShowMode ExecuteProgramShowMode(const QString& CommandBaseString) {
    if (CommandBaseString == QStringLiteral(".SYS_EXECUTE_MAXIMIZED=")) return TPlatformShowMode::Maximized;
    if (CommandBaseString == QStringLiteral(".SYS_EXECUTE_HIDE=")) return TPlatformShowMode::Hidden;
    if (CommandBaseString == QStringLiteral(".SYS_EXECUTE_MINIMIZED=")) return TPlatformShowMode::MinimizedNoActivate;
    return TPlatformShowMode::NormalNoActivate;
}

bool TQMX_RemoteCommands_Manager::Cmd_SysExecute(TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
    if (!SystemCommandAllowed(E)) return false;
    QString value = ValueAfter(C);
    if (value.isEmpty()) return false;
    QString program = value;
    QString arguments;
    if (value.startsWith(QLatin1Char('"'))) {
        value.remove(0, 1);
        const qsizetype quote = value.indexOf(QLatin1Char('"'));
        if (quote < 0) {
            E.LogExecutionResult(QStringLiteral(": ShellExecute format error: second <\"> missing..."), false);
            return false;
        }
        program = value.left(quote);
        arguments = value.mid(quote + 1);
        while (arguments.startsWith(QLatin1Char(' '))) arguments.remove(0, 1);
    }
    if (!QFileInfo::exists(program)) return false;
    // Started directly with its arguments: no shell sees the text. A document
    // opens as the desktop opens it.
    const TPlatformStartResult started =
        PlatformStartProgram(program, QProcess::splitCommand(arguments), ExecuteProgramShowMode(E.CommandBaseString()));
    E.LogExecutionResult(QStringLiteral(": ShellExecute(") + value + QStringLiteral(") result: ") +
                             (started.Started ? QStringLiteral("OK") : QStringLiteral("FAILED: ") + started.Error),
                         false);
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_Activate(TQMX_RemoteCommand_CustomCommand& E, const QString&) {
    if (!CallIfSet(MainWindowRemoteServices().ActivateApplication))
        return NotAvailable(E, QStringLiteral("main window"));
    return true;
}

// ---------------------------------------------------------------------------
// Devices
// ---------------------------------------------------------------------------

bool TQMX_RemoteCommands_Manager::Cmd_LanAdapter(TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
    const auto& s = LanAdapterServices();
    if (!s.LanAdapterCount || !s.LanAdapterActive || !s.LanAdapterSendStr)
        return NotAvailable(E, QStringLiteral("network adapters"));
    QString value = ValueAfter(C, QLatin1Char(':'));
    QList<int> adapters;
    if (value.startsWith(QLatin1Char('['))) {
        const qsizetype close = value.indexOf(QLatin1Char(']'));
        if (close >= 2) {
            QString digits;
            const QString inner = value.mid(1, close - 1) + QLatin1Char(' ');
            for (const QChar c : inner) {
                if (c.isDigit() && c.unicode() < 128) {
                    digits += c;
                } else if (!digits.isEmpty()) {
                    bool ok = false;
                    const int n = digits.toInt(&ok);
                    if (ok) adapters << n;
                    digits.clear();
                }
            }
            value.remove(0, close + 1);
        } else {
            adapters << 0;
            value.remove(0, 1);
        }
    } else {
        adapters << 0;
    }
    try {
        const int count = s.LanAdapterCount();
        const QByteArray line = StringToAnsi(value + QLatin1Char('\n'));
        for (const int n : adapters)
            if (n >= 0 && n < count && s.LanAdapterActive(n)) s.LanAdapterSendStr(n, line);
    } catch (...) {
    }
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_PJLink(TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
    const auto& s = PJLinkServices();
    if (!s.PJLink_SendData) return NotAvailable(E, QStringLiteral("PJLink client"));
    if (E.CommandBaseString() == QStringLiteral(".PJLINK_SEND=")) {
        s.PJLink_SendData(C.mid(E.CommandBaseString().size()));
        return true;
    }
    if (const QString error = PJLinkCommandError(C); !error.isEmpty()) {
        Log(QStringLiteral("Command [") + C + QStringLiteral("] not executed: ") + error);
        return false;
    }
    s.PJLink_SendData(C);
    return true;
}

// ---------------------------------------------------------------------------
// Output screen
// ---------------------------------------------------------------------------

bool TQMX_RemoteCommands_Manager::Cmd_Fullscreen(TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
    const QString& base = E.CommandBaseString();
    if (base == QStringLiteral(".FULLSCREEN_MODE=")) {
        if (!CallIfSet(RendererServices().SetFullscreenModeFromDescription, ValueAfter(C, QLatin1Char('='), 20)))
            return NotAvailable(E, QStringLiteral("renderer"));
        return true;
    }
    const TVisualOutputServices& v = VisualOutputServices();
    if (!v.VisualOutputEnabled || !v.SetVisualOutputEnabled || !v.FullScreen || !v.SetFullScreen)
        return NotAvailable(E, QStringLiteral("visual output"));
    if (base == QStringLiteral(".FULLSCREEN_OFF")) {
        if (v.VisualOutputEnabled()) v.SetFullScreen(false);
        return true;
    }
    if (!v.VisualOutputEnabled()) v.SetVisualOutputEnabled(true);
    if (!v.VisualOutputEnabled()) return true;
    if (base == QStringLiteral(".FULLSCREEN_ON")) {
        if (!v.FullScreen()) v.SetFullScreen(true);
    } else {
        v.SetFullScreen(!v.FullScreen());
    }
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_BlackScreen(TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
    const TRendererServices& s = RendererServices();
    const QString& base = E.CommandBaseString();
    const bool toggle = base == QStringLiteral(".BLACKSCREEN_TOGGLE");
    if (!s.SetBlendOutDurationActual || (toggle ? !s.Toggle_BlendOutScreen : !s.SetBlendOutScreen))
        return NotAvailable(E, QStringLiteral("renderer"));
    const QString value = ValueAfter(C, QLatin1Char('='), 20);
    if (!value.isEmpty()) {
        try {
            s.SetBlendOutDurationActual(FadeValueMS(value, 0));
        } catch (...) {
        }
    }
    if (toggle)
        s.Toggle_BlendOutScreen();
    else
        s.SetBlendOutScreen(base == QStringLiteral(".BLACKSCREEN_ON"));
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_FreezeScreen(TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
    const TRendererServices& r = RendererServices();
    if (!r.FreezeScreenInProgress || !r.FreezeScreenIsOn || !r.FreezeScreenMode || !r.BeginFreezeScreen ||
        !r.EndFreezeScreen)
        return NotAvailable(E, QStringLiteral("renderer"));
    int fade = 1000;
    try {
        fade = int(FadeValueMS(ValueAfter(C, QLatin1Char('='), 20), 1000));
    } catch (...) {
        fade = 1000;
    }
    // The linked clients freeze and are released with this screen.
    const auto on = [&] {
        const int timeOut = CallOr(VisualOutputServices().FreezeScreenTimeOutMS, 0);
        if (!r.FreezeScreenInProgress()) r.BeginFreezeScreen(timeOut, fade, frmFreezeUntilManualOFF);
        CallIfSet(InstanceLinkServices().LinkedClientsBeginFreezeScreen, timeOut, fade);
    };
    const auto off = [&] {
        if (r.FreezeScreenIsOn() && r.FreezeScreenMode() == frmFreezeUntilManualOFF)
            r.EndFreezeScreen(fade, rfmImmediate);
        CallIfSet(InstanceLinkServices().LinkedClientsEndFreezeScreen, fade);
    };
    const QString& base = E.CommandBaseString();
    if (base == QStringLiteral(".FREEZESCREEN_ON"))
        on();
    else if (base == QStringLiteral(".FREEZESCREEN_OFF"))
        off();
    else if (r.FreezeScreenIsOn())
        off();
    else
        on();
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_ScreenInfos(TQMX_RemoteCommand_CustomCommand& E, const QString&) {
    const TRendererServices& r = RendererServices();
    if (!r.InfoMode || !r.SetInfoMode) return NotAvailable(E, QStringLiteral("renderer"));
    const QString& base = E.CommandBaseString();
    if (base == QStringLiteral(".SCREENINFOS_ON"))
        r.SetInfoMode(true);
    else if (base == QStringLiteral(".SCREENINFOS_OFF"))
        r.SetInfoMode(false);
    else
        r.SetInfoMode(!r.InfoMode());
    return true;
}

bool TQMX_RemoteCommands_Manager::Cmd_ScreenWindow(TQMX_RemoteCommand_CustomCommand& E, const QString& C) {
    const auto& s = MainWindowRemoteServices();
    const QString& base = E.CommandBaseString();
    const QString window = QStringLiteral("output window");
    const QString value = ValueAfter(C);
    if (base == QStringLiteral(".SCREEN_MAXIMIZE")) {
        if (!s.SetScreenWindowState || !s.SetScreenVisible) return NotAvailable(E, window);
        s.SetScreenWindowState(TScreenWindowState::Maximized);
        s.SetScreenVisible(true);
    } else if (base == QStringLiteral(".SCREEN_MINIMIZE")) {
        if (!CallIfSet(s.SetScreenWindowState, TScreenWindowState::Minimized)) return NotAvailable(E, window);
    } else if (base == QStringLiteral(".SCREEN_RESTORE")) {
        if (!s.SetScreenWindowState || !s.SetScreenVisible || !s.ScreenMinimized) return NotAvailable(E, window);
        if (s.ScreenMinimized()) s.SetScreenWindowState(TScreenWindowState::Normal);
        s.SetScreenVisible(true);
    } else if (base == QStringLiteral(".SCREEN_SETPOSITION=") || base == QStringLiteral(".SCREEN_SETSIZE=")) {
        const bool position = base == QStringLiteral(".SCREEN_SETPOSITION=");
        const auto& apply = position ? s.SetScreenPosition : s.SetScreenSize;
        if (!apply) return NotAvailable(E, window);
        const qsizetype at = value.indexOf(position ? QLatin1Char(',') : QLatin1Char('x'));
        if (at < 0) return true;
        const float a = float(ReadFloat(value.left(at), -1.0));
        const float b = float(ReadFloat(value.mid(at + 1), -1.0));
        if (a > -1.0f && b > -1.0f) apply(int(std::lround(a)), int(std::lround(b)));
    } else if (base == QStringLiteral(".SCREEN_HIDEBORDERS=")) {
        const auto& setNoBorders = VisualOutputServices().SetNoBordersIfWindowed;
        if (!setNoBorders) return NotAvailable(E, QStringLiteral("visual output"));
        if (!value.isEmpty()) setNoBorders(ReadFloat(value, 0.0) > 0.0);
    } else if (base == QStringLiteral(".SCREEN_STAYONTOP=")) {
        const auto& setStayOnTop = VisualOutputServices().SetStayOnTop;
        if (!setStayOnTop) return NotAvailable(E, window);
        if (!value.isEmpty()) setStayOnTop(ReadFloat(value, 0.0) > 0.0);
    } else if (base == QStringLiteral(".SCREEN_ONLY=")) {
        const auto& setScreenOnly = MainWindowServices().SetScreenOnly;
        if (!setScreenOnly) return NotAvailable(E, window);
        const qsizetype eq = C.indexOf(QLatin1Char('='));
        const double number = (eq > 0 && !value.isEmpty()) ? ReadFloat(value, 0.0) : 1.0;
        setScreenOnly(number);
    } else {  // ".SCREEN_HIDE="
        if (!s.SetScreenVisible) return NotAvailable(E, window);
        const double number = value.isEmpty() ? 1.0 : ReadFloat(value, 0.0);
        s.SetScreenVisible(number < 1.0);
    }
    return true;
}
