#pragma once
// The remote-command interpreter: turns text dot-commands (".START",
// ".GOTO_TIME=00:01:30.000", ".PJLINK_POWER_ON[1,3]", several per line) into
// actions of the program, always on the main thread. It owns the command
// table, the typed ID string and its settings.
//
// Every source of commands passes what it is: commands that start programs,
// shut the system down or end the program without saving run only from
// sources the user trusts (the user's own project and a second program
// instance of the same user, the user's own keys), unless the setting
// "AllowSystemCommandsFromNetwork" (off by default) lets the network send
// them too.

#include <QString>
#include <QStringList>
#include "platform/PlatformLaunch.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QObject;
class TQMX_RemoteCommand_CustomCommand;
class TQMX_RemoteCommand_InputPresets;

// How ".SYS_EXECUTE=" and its variants show the program they start.
TPlatformShowMode ExecuteProgramShowMode(const QString& CommandBaseString);

class TQMX_RemoteCommands_Manager;

// Where a command string comes from.
enum class TRemoteCommandSource {
    ControlTrack,    // control commands of the user's own project
    SecondInstance,  // command line and second instance (registry queue)
    LocalUser,       // presenter-mode keys, a double-click in a preset editor
    Network,         // web server, instance link, capture inputs, devices
};
bool IsTrustedRemoteCommandSource(TRemoteCommandSource Source);

// Handler of one table entry: (entry, one command) -> accepted.
using TCommandExecuteEvent = std::function<bool(TQMX_RemoteCommand_CustomCommand& Entry, const QString& CommandStr)>;
// Whether a table entry takes one command (its base string, the command).
using TCommandMatchEvent = std::function<bool(const QString& CommandBaseString, const QString& CommandStr)>;

class TQMX_RemoteCommand_CustomCommand {
public:
    TQMX_RemoteCommand_CustomCommand(TQMX_RemoteCommands_Manager* Manager, const QString& aCommandName,
                                     const QString& aCommandDescr, const QString& aCommandBaseString,
                                     TCommandMatchEvent aCommandMatchEvent, TCommandExecuteEvent aCommandExecuteEvent,
                                     bool aIsRepeatable);

    const QString& CommandName() const { return FCommandName; }
    const QString& CommandDescr() const { return FCommandDescr; }
    const QString& CommandBaseString() const { return FCommandBaseString; }
    int CommandNr() const { return FCommandNr; }
    bool IsRepeatable() const { return FIsRepeatable; }

    // Whether the command is this entry's, with whatever parameter it carries.
    bool Takes(const QString& CommandStr) const;
    // Runs the handler for a command the entry takes; false when it refuses.
    bool Execute(const QString& CommandStr);
    // "Executed OK: " / "Executed: " + command string + " (" + caption + ")".
    void LogExecutionResult(const QString& Text, bool Success);

private:
    friend class TQMX_RemoteCommandList;
    TQMX_RemoteCommands_Manager* FManager;
    int FCommandNr = -1;
    QString FCommandName;
    QString FCommandDescr;
    QString FCommandBaseString;
    TCommandMatchEvent FCommandMatchEvent;
    TCommandExecuteEvent FCommandExecuteEvent;
    bool FIsRepeatable = false;
};

// The table, kept sorted by caption (no case, locale collation).
class TQMX_RemoteCommandList {
public:
    explicit TQMX_RemoteCommandList(TQMX_RemoteCommands_Manager* Manager) : FManager(Manager) {}
    void NewItem(const QString& aCommandName, const QString& aCommandDescr, const QString& aCommandBaseString,
                 TCommandMatchEvent aCommandMatchEvent, TCommandExecuteEvent aCommandExecuteEvent, bool aIsRepeatable);
    void FinishedNewItems();
    TQMX_RemoteCommand_CustomCommand* GetItem(int Index) const;
    int ItemCount() const { return int(FItems.size()); }
    void FreeAllItems() { FItems.clear(); }

private:
    TQMX_RemoteCommands_Manager* FManager;
    std::vector<std::unique_ptr<TQMX_RemoteCommand_CustomCommand>> FItems;
};

class TQMX_RemoteCommands_Manager {
public:
    TQMX_RemoteCommands_Manager();
    ~TQMX_RemoteCommands_Manager();
    TQMX_RemoteCommands_Manager(const TQMX_RemoteCommands_Manager&) = delete;
    TQMX_RemoteCommands_Manager& operator=(const TQMX_RemoteCommands_Manager&) = delete;

    // Executes a command string; true when it was queued or its last command
    // was accepted. IsRepeatableCommand receives the repeatable flag of the
    // entry that accepted a command; IsOnlyOneCommand takes each line whole.
    bool ExecuteCommand(const QString& CommandStr, bool* IsRepeatableCommand, bool IsOnlyOneCommand,
                        bool IsRemoteCommandAndCanBeBlocked, TRemoteCommandSource Source);

    TQMX_RemoteCommand_CustomCommand* CommandByCommandStr(const QString& CommandStr) const;
    // The single commands of a command string, cut as ExecuteCommand cuts them.
    QStringList CommandsOfString(const QString& CommandStr, bool IsOnlyOneCommand);
    // The entries that take one of those commands, in the order ExecuteCommand
    // tries them: the first whose handler accepts it runs it.
    std::vector<TQMX_RemoteCommand_CustomCommand*> EntriesTaking(const QString& Command) const;
    TQMX_RemoteCommand_CustomCommand* GetCommand(int Index) const { return FCommands->GetItem(Index); }
    int CommandsCount() const { return FCommands->ItemCount(); }

    // The typed ID string.
    QString GetParameterString() const { return FParameterString; }
    void SetParameterString(const QString& Value);
    void AddToParameterString(const QString& Parameters) { SetParameterString(FParameterString + Parameters); }
    int ParameterStringMaxLength = 40;
    int ParameterString_DeleteTimeOut = 10000;

    // Main-pass work: clears the ID string after its time-out and runs the
    // commands that other threads queued from untrusted sources. IdleTime is
    // the master clock (ms).
    void IdleAction(QObject* Sender, int64_t IdleTime);
    // Whether IdleAction has nothing to do now: no command waits in the
    // queue and no parameter string waits to be cleared.
    bool IdlePassesMayWait() const;
    void CheckForFreezeScreen();

    static QString ExtractToNextSpacer(QString& InputStr, QChar Spacer);
    // Cuts one line into commands (exposed for the tests).
    QStringList CutLineIntoCommands(QString Line);

    void LoadINISettings();
    void SaveINISettings();

    // The inputs presets of the device windows, loaded on first request.
    TQMX_RemoteCommand_InputPresets& InputPresets();

    bool BlockRemoteCommandsIfPlaying() const { return FBlockRemoteCommandsIfPlaying; }
    void SetBlockRemoteCommandsIfPlaying(bool Value) { FBlockRemoteCommandsIfPlaying = Value; }
    bool HideIDString() const { return FHideIDString; }
    void SetHideIDString(bool Value);
    bool AllowSystemCommandsFromNetwork = false;
    bool Log_CommandExecution = false;
    bool Log_UnknownCommands = false;
    int64_t BasePlayPositionForNextExecute = -1;
    uint32_t BaseChannelNr = 0;

    void Log(const QString& Text) const;

private:
    using THandler = bool (TQMX_RemoteCommands_Manager::*)(TQMX_RemoteCommand_CustomCommand&, const QString&);
    void AddCommand(const QString& aCommandName, const QString& aCommandDescr, const QString& aCommandBaseString,
                    THandler Handler, bool aIsRepeatable, int MatchRule, bool Guarded);
    void BuildTable();
    bool RunCommands(const QString& CommandStr, bool* IsRepeatableCommand, bool IsOnlyOneCommand,
                     TRemoteCommandSource Source);
    // Logs that a command's target is not available; false.
    bool NotAvailable(TQMX_RemoteCommand_CustomCommand& Entry, const QString& What);
    bool NotReady() const;
    int64_t StartPosition() const;
    // The jump to a control command found by the last search.
    void JumpToFound(int64_t Destination);
    bool SystemCommandAllowed(TQMX_RemoteCommand_CustomCommand& Entry);

    // ---- Handlers (one per entry or group of entries) ---------------------
    bool Cmd_OpenFile(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_CloseProject(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_Start(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_PauseStop(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_TogglePause(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_FastSeek(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_Goto0(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_GotoNextPrev(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_GotoNumber(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_GotoInputID(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_GotoID(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_GotoTime(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_LoopMode(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_Speed(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_Shutdown(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_IDString(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_AppVolume(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_SysExecute(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_LanAdapter(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_UpdateFiles(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_PlaybackVolume(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_Activate(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_Fullscreen(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_BlackScreen(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_FreezeScreen(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_ScreenInfos(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_ScreenWindow(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_Continue(TQMX_RemoteCommand_CustomCommand& E, const QString& C);
    bool Cmd_PJLink(TQMX_RemoteCommand_CustomCommand& E, const QString& C);

    bool FBlockRemoteCommandsIfPlaying = false;
    bool FHideIDString = false;
    std::atomic<int32_t> ExecuteCommand_RekursionsLevel{0};
    QString FParameterString;
    int64_t FParameterString_DeleteTimeBase = 0;
    std::unique_ptr<TQMX_RemoteCommandList> FCommands;
    std::unique_ptr<TQMX_RemoteCommand_InputPresets> FInputPresets;
    // The source of the string that runs at the moment.
    TRemoteCommandSource FCurrentSource = TRemoteCommandSource::Network;
    // Strings from untrusted sources that had to wait for the main thread.
    mutable std::mutex FPendingLock;
    std::vector<QString> FPending;
};

// The one interpreter: an observer of the object src/app owns.
extern TQMX_RemoteCommands_Manager* ZEL_RemoteCommands_Manager;
