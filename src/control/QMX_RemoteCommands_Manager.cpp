/*
 * Interprets remote-command strings: splits a text into single commands, finds the table entries
 * that take each one and runs them until one succeeds. ExecuteCommand is the way in; it runs a
 * text at once on the main thread, or queues it when called from another thread or while a command
 * is running. Queued network strings wait in a list of their own, which IdleAction empties, so
 * they keep their source. The source of the running command and the nesting level are shared state
 * that guards restore on every exit. The typed ID string completes commands that end in "=" and
 * expires after a time-out.
 */
#include "control/QMX_RemoteCommands_Manager.h"

#include "control/QMX_RemoteCommand_InputsPreset.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CachedFile_Manager.h"
#include "services/MainWindowRemoteServices.h"
#include "services/MainWindowServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QCollator>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

TQMX_RemoteCommands_Manager* ZEL_RemoteCommands_Manager = nullptr;

namespace {

const QString cLogSource = QStringLiteral("ZEL Remote-commands manager");
// Stored in the INI file as it stands: under any other spelling, settings saved earlier would no
// longer be found.
const QString cIniSection = QStringLiteral("RemoteCommands_Manger_Settings");

TGlobalMediaManager* Transport() { return GlobalMediaManager; }

}  // namespace

// Only Network is turned down, so a source added to the enumeration passes here unless this line
// is changed too.
bool IsTrustedRemoteCommandSource(TRemoteCommandSource Source) { return Source != TRemoteCommandSource::Network; }

// ---------------------------------------------------------------------------
// Table entries
// ---------------------------------------------------------------------------

TQMX_RemoteCommand_CustomCommand::TQMX_RemoteCommand_CustomCommand(
    TQMX_RemoteCommands_Manager* Manager, const QString& aCommandName, const QString& aCommandDescr,
    const QString& aCommandBaseString, TCommandMatchEvent aCommandMatchEvent, TCommandExecuteEvent aCommandExecuteEvent,
    bool aIsRepeatable)
    : FManager(Manager),
      FCommandName(aCommandName),
      FCommandDescr(aCommandDescr),
      FCommandBaseString(aCommandBaseString),
      FCommandMatchEvent(std::move(aCommandMatchEvent)),
      FCommandExecuteEvent(std::move(aCommandExecuteEvent)),
      FIsRepeatable(aIsRepeatable) {}

// An entry without a match event takes no command, and one without an execute event reports
// failure.
bool TQMX_RemoteCommand_CustomCommand::Takes(const QString& CommandStr) const {
    return FCommandMatchEvent && FCommandMatchEvent(FCommandBaseString, CommandStr);
}

bool TQMX_RemoteCommand_CustomCommand::Execute(const QString& CommandStr) {
    return FCommandExecuteEvent ? FCommandExecuteEvent(*this, CommandStr) : false;
}

void TQMX_RemoteCommand_CustomCommand::LogExecutionResult(const QString& Text, bool Success) {
    if (!FManager) return;
    if (Success)
        FManager->Log(QStringLiteral("Executed OK: ") + FCommandBaseString + QStringLiteral(" (") + FCommandName +
                      QStringLiteral(")  ") + Text);
    else
        FManager->Log(QStringLiteral("Executed: ") + FCommandBaseString + QStringLiteral(" (") + FCommandName +
                      QStringLiteral(")") + Text);
}

void TQMX_RemoteCommandList::NewItem(const QString& aCommandName, const QString& aCommandDescr,
                                     const QString& aCommandBaseString, TCommandMatchEvent aCommandMatchEvent,
                                     TCommandExecuteEvent aCommandExecuteEvent, bool aIsRepeatable) {
    auto item = std::make_unique<TQMX_RemoteCommand_CustomCommand>(FManager, aCommandName, aCommandDescr,
                                                                   aCommandBaseString, std::move(aCommandMatchEvent),
                                                                   std::move(aCommandExecuteEvent), aIsRepeatable);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Keeps the list sorted by command name, case ignored. The upper bound places an entry behind
    // those of equal name, so these stay in the order they were added, which is also the order in
    // which RunCommands tries them.
    const auto at = std::upper_bound(
        FItems.begin(), FItems.end(), aCommandName,
        [&](const QString& Name, const auto& I) { return collator.compare(Name, I->CommandName()) < 0; });
    FItems.insert(at, std::move(item));
}

// The number is the position in the sorted list. It is given after the last NewItem, because each
// insertion shifts the entries behind it.
void TQMX_RemoteCommandList::FinishedNewItems() {
    for (int i = 0; i < int(FItems.size()); ++i) FItems[size_t(i)]->FCommandNr = i;
}

TQMX_RemoteCommand_CustomCommand* TQMX_RemoteCommandList::GetItem(int Index) const {
    return Index >= 0 && Index < int(FItems.size()) ? FItems[size_t(Index)].get() : nullptr;
}

// ---------------------------------------------------------------------------
// Interpreter
// ---------------------------------------------------------------------------

TQMX_RemoteCommands_Manager::TQMX_RemoteCommands_Manager() : FCommands(std::make_unique<TQMX_RemoteCommandList>(this)) {
    // The order matters: the entries must exist before they are numbered.
    BuildTable();
    FCommands->FinishedNewItems();
    LoadINISettings();
}

TQMX_RemoteCommands_Manager::~TQMX_RemoteCommands_Manager() {
    SaveINISettings();
    FCommands->FreeAllItems();
}

void TQMX_RemoteCommands_Manager::Log(const QString& Text) const { GlobalApplicationHintText(Text, true, cLogSource); }

bool TQMX_RemoteCommands_Manager::NotReady() const {
    return CallOr(MainWindowRemoteServices().ApplicationNotReady, false);
}

// Returns false in every case, so an execute event can end with this call. RunCommands then goes
// on to the next entry that takes the command.
bool TQMX_RemoteCommands_Manager::NotAvailable(TQMX_RemoteCommand_CustomCommand& Entry, const QString& What) {
    Log(QStringLiteral("Command ") + Entry.CommandBaseString() + QStringLiteral(" not executed: ") + What +
        QStringLiteral(" not available"));
    return false;
}

// Compares the whole string with the base string, case ignored, and does not ask the match events
// as EntriesTaking does. A command with a parameter appended is therefore not found here.
TQMX_RemoteCommand_CustomCommand* TQMX_RemoteCommands_Manager::CommandByCommandStr(const QString& CommandStr) const {
    if (CommandStr.isEmpty()) return nullptr;
    for (int i = 0; i < FCommands->ItemCount(); ++i) {
        auto* item = FCommands->GetItem(i);
        if (item->CommandBaseString().compare(CommandStr, Qt::CaseInsensitive) == 0) return item;
    }
    return nullptr;
}

// Several entries may take one command; they come in table order, and the caller decides which of
// them succeeds.
std::vector<TQMX_RemoteCommand_CustomCommand*> TQMX_RemoteCommands_Manager::EntriesTaking(
    const QString& Command) const {
    std::vector<TQMX_RemoteCommand_CustomCommand*> entries;
    for (int i = 0; i < FCommands->ItemCount(); ++i)
        if (FCommands->GetItem(i)->Takes(Command)) entries.push_back(FCommands->GetItem(i));
    return entries;
}

// Cuts the text at line ends first, so no command reaches across two lines. With IsOnlyOneCommand
// a line stays whole, with its blanks, dots and angle brackets.
QStringList TQMX_RemoteCommands_Manager::CommandsOfString(const QString& CommandStr, bool IsOnlyOneCommand) {
    static const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));
    QStringList commands;
    for (const QString& line : CommandStr.split(lineBreaks)) {
        // Drops empty lines, such as the piece after a final line end, and lines of a single
        // character.
        if (line.size() < 2) continue;
        if (IsOnlyOneCommand)
            commands << line;
        else
            commands << CutLineIntoCommands(line);
    }
    return commands;
}

// Takes the first part off InputStr and drops the spacer: "a,b,c" with a comma returns "a" and
// leaves "b,c". Without a spacer, or with one at position 0, the whole text is returned and
// InputStr ends empty.
QString TQMX_RemoteCommands_Manager::ExtractToNextSpacer(QString& InputStr, QChar Spacer) {
    const qsizetype at = InputStr.indexOf(Spacer);
    QString result;
    if (at <= 0) {
        result = InputStr;
        InputStr.clear();
    } else {
        result = InputStr.left(at);
        InputStr.remove(0, at + 1);
    }
    return result;
}

// A dot after a blank starts a new command: ".A 1 .B 2" gives ".A 1" and ".B 2". Text in angle
// brackets is not cut, so ".A=<my clip .x>" stays one command and loses only the brackets. Each
// round removes at least one character, as S starts with a non-blank and the cut lies behind it,
// so the loop ends.
QStringList TQMX_RemoteCommands_Manager::CutLineIntoCommands(QString S) {
    QStringList result;
    const QChar blank = QLatin1Char(' ');
    while (true) {
        qsizetype lead = 0;
        while (lead < S.size() && S.at(lead) == blank) ++lead;
        S.remove(0, lead);
        if (S.isEmpty()) break;

        const qsizetype n = S.size();
        int lt = 0, gt = 0;
        qsizetype doubleBlank = -1, stop = -1;
        const bool startsWithDot = S.at(0) == QLatin1Char('.');
        // Starts at 1 to pass over the dot that opens the command. The search stops at the first
        // later dot outside brackets; a double blank is noted only if it lies before that dot.
        for (qsizetype i = 1; i < n; ++i) {
            const QChar c = S.at(i);
            if (c == QLatin1Char('<')) ++lt;
            if (c == QLatin1Char('>')) ++gt;
            if (startsWithDot && doubleBlank < 0 && c == blank && S.at(i - 1) == blank) doubleBlank = i - 1;
            if (c == QLatin1Char('.') && lt == gt) {
                stop = i;
                break;
            }
        }
        qsizetype end = n;
        // A dot as the last character has no command behind it and does not cut.
        if (stop >= 0 && stop < n - 1) {
            if (S.at(stop - 1) == blank) {
                end = stop;
                while (end > 0 && S.at(end - 1) == blank) --end;
            } else if (doubleBlank >= 0) {
                // The dot sits inside a word, but a double blank before it already ended the
                // command: ".A 1  file.x" gives ".A 1", and "file.x" is left for the next round.
                end = doubleBlank;
            } else {
                end = n;
                // The dot belongs to the parameter, as in a file name, so the command runs on to
                // the next blank outside brackets: ".A=clip.mp4 .B" is cut after "mp4".
                for (qsizetype j = stop + 1; j < n; ++j) {
                    const QChar c = S.at(j);
                    if (c == QLatin1Char('<')) ++lt;
                    if (c == QLatin1Char('>')) ++gt;
                    if (c == blank && lt == gt) {
                        end = j;
                        break;
                    }
                }
            }
        }
        // Unequal brackets are only logged; the command is still passed on without them.
        if (lt != gt)
            Log(QStringLiteral("Wrong command format: Each \"<\" must be closed with \">\" (Number of \"<\": %1  "
                               "\">\": %2)")
                    .arg(lt)
                    .arg(gt));
        QString command = S.left(end);
        command.remove(QLatin1Char('<'));
        command.remove(QLatin1Char('>'));
        if (!command.isEmpty()) result << command;
        S.remove(0, end);
    }
    return result;
}

// Returns true also when the text was only queued, so true does not prove that a command ran.
// IsRepeatableCommand is written only when a command succeeds at once; the caller sets its start
// value.
bool TQMX_RemoteCommands_Manager::ExecuteCommand(const QString& CommandStr, bool* IsRepeatableCommand,
                                                 bool IsOnlyOneCommand, bool IsRemoteCommandAndCanBeBlocked,
                                                 TRemoteCommandSource Source) {
    if (CommandStr.isEmpty()) return false;
    // Checked before queueing, so a blocked command is dropped and does not run later, when
    // playing has ended.
    if (IsRemoteCommandAndCanBeBlocked && FBlockRemoteCommandsIfPlaying && Transport() &&
        Transport()->Status() == msPlaying) {
        Log(QStringLiteral("Blocked remote command while playing [") + CommandStr + QStringLiteral("]..."));
        return false;
    }
    // A level above 0 means that a command is running and has led to this call. The new text then
    // waits for a later pass instead of running in the middle of the first.
    if (ExecuteCommand_RekursionsLevel.load() > 0 || !IsMainThread()) {
        Log(QStringLiteral("Qeue remote command from non-mainthread(ID:%1): [").arg(GetCurrentThreadID()) + CommandStr +
            QStringLiteral("]..."));
        if (IsTrustedRemoteCommandSource(Source)) {
            // The registry queue runs its strings as the user's own.
            CreateGlobalRegistryManager();
            if (!GlobalRegistryManager || !GlobalRegistryManager->AddCommandToExecute(CommandStr)) {
                Log(QStringLiteral("Queueing remote command FAILED: [") + CommandStr + QStringLiteral("]"));
                return false;
            }
        } else {
            // Untrusted strings keep their source: they wait in our own queue.
            std::lock_guard<std::mutex> guard(FPendingLock);
            FPending.push_back(CommandStr);
        }
        // Either queue is read by the next main pass: it comes at once.
        if (Transport()) Transport()->StandingActivity();
        return true;
    }
    // The guard lowers the level on an exception too. If it stayed raised, every later command
    // would be queued and none would run.
    ++ExecuteCommand_RekursionsLevel;
    struct TLevelGuard {
        std::atomic<int32_t>& Level;
        ~TLevelGuard() { --Level; }
    } levelGuard{ExecuteCommand_RekursionsLevel};
    CallIfSet(MainWindowServices().CloseSplash);
    return RunCommands(CommandStr, IsRepeatableCommand, IsOnlyOneCommand, Source);
}

// Runs the commands in order; a failed one does not stop those after it. The result is that of the
// last command alone.
bool TQMX_RemoteCommands_Manager::RunCommands(const QString& CommandStr, bool* IsRepeatableCommand,
                                              bool IsOnlyOneCommand, TRemoteCommandSource Source) {
    const QStringList commands = CommandsOfString(CommandStr, IsOnlyOneCommand);

    ExclusiveCommandAccessCounter_Change(true);
    struct TCountGuard {
        ~TCountGuard() { ExclusiveCommandAccessCounter_Change(false); }
    } countGuard;
    // Keeps the previous source and puts it back on every exit, so no command run later is judged
    // by the source of this one.
    const TRemoteCommandSource previousSource = FCurrentSource;
    FCurrentSource = Source;
    struct TSourceGuard {
        TRemoteCommandSource& Current;
        TRemoteCommandSource Previous;
        ~TSourceGuard() { Current = Previous; }
    } sourceGuard{FCurrentSource, previousSource};

    bool result = false;
    // Each command is a copy, because the typed ID string may be appended to it.
    for (QString command : commands) {
        const qsizetype eq = command.indexOf(QLatin1Char('='));
        // A command ending in "=" takes the typed ID string as its value: with "12" typed, ".X="
        // runs as ".X=12". The string is cleared at once, so a second such command in the same
        // text gets an empty value.
        if (eq >= 0 && eq == command.size() - 1) {
            command += FParameterString;
            SetParameterString(QString());
        }
        result = false;
        // Skipped without a table lookup, so it is not logged as unknown; as the last command it
        // makes the result false.
        if (command.compare(QStringLiteral(".SILENT_START"), Qt::CaseInsensitive) == 0) continue;
        if (Log_CommandExecution) Log(QStringLiteral("Executing command [") + command + QStringLiteral("]"));
        for (TQMX_RemoteCommand_CustomCommand* entry : EntriesTaking(command)) {
            // An entry that takes the command but fails hands it to the next one. If all fail, the
            // command is logged as unknown, just as if no entry had taken it.
            if (!entry->Execute(command)) continue;
            result = true;
            if (IsRepeatableCommand) *IsRepeatableCommand = entry->IsRepeatable();
            if (Log_CommandExecution) entry->LogExecutionResult(QString(), true);
            break;
        }
        if (!result && Log_UnknownCommands) Log(QStringLiteral("Unknown command [") + command + QStringLiteral("]"));
    }
    return result;
}

// ---------------------------------------------------------------------------
// Typed ID string, idle pass, settings
// ---------------------------------------------------------------------------

void TQMX_RemoteCommands_Manager::SetParameterString(const QString& Value) {
    FParameterString = Value;
    // Keeps the newest characters: with a limit of 4, "12345" becomes "2345". A negative limit
    // means no limit.
    if (ParameterStringMaxLength >= 0 && FParameterString.size() > ParameterStringMaxLength)
        FParameterString = FParameterString.right(ParameterStringMaxLength);
    // Restarts the time-out with each change. 0 means that nothing is to expire, hence at least 1
    // for a running time-out, even if the tick count is 0.
    FParameterString_DeleteTimeBase = (!FParameterString.isEmpty() && ParameterString_DeleteTimeOut > 0)
                                          ? std::max<int64_t>(1, GlobalGetTickCount())
                                          : 0;
    if (!FHideIDString) CallIfSet(VisualOutputServices().SetCommandParameterString, FParameterString);
}

// Hiding only blanks the display: the typed string is kept, still completes commands and appears
// again when hiding ends.
void TQMX_RemoteCommands_Manager::SetHideIDString(bool Value) {
    if (Value == FHideIDString) return;
    FHideIDString = Value;
    CallIfSet(VisualOutputServices().SetCommandParameterString, Value ? QString() : FParameterString);
}

// The idle passes must go on while a typed string has yet to expire or queued strings wait, since
// IdleAction does both jobs.
bool TQMX_RemoteCommands_Manager::IdlePassesMayWait() const {
    if (FParameterString_DeleteTimeBase != 0) return false;
    std::lock_guard<std::mutex> guard(FPendingLock);
    return FPending.empty();
}

void TQMX_RemoteCommands_Manager::IdleAction(QObject*, int64_t IdleTime) {
    try {
        // IdleTime has to come from the same clock as GlobalGetTickCount, which set the time base.
        if (FParameterString_DeleteTimeBase != 0 &&
            IdleTime - FParameterString_DeleteTimeBase > ParameterString_DeleteTimeOut)
            SetParameterString(QString());
        std::vector<QString> pending;
        {
            // The list is swapped out and the lock released before anything runs. ExecuteCommand
            // may take the same lock to queue a string, and a std::mutex locked twice by one
            // thread would hang. Strings queued meanwhile wait for the next pass.
            std::lock_guard<std::mutex> guard(FPendingLock);
            pending.swap(FPending);
        }
        // Not subject to blocking again, as that was checked before queueing. The strings run as
        // Network, the only source that enters this list.
        for (const QString& command : pending)
            ExecuteCommand(command, nullptr, false, false, TRemoteCommandSource::Network);
    } catch (...) {
        Log(QStringLiteral("TQMX_RemoteCommands_Manager.IdleAction exception: ") +
            ExceptionText(std::current_exception()));
    }
}

// The list is made on first use, so no preset file is read while the manager is being constructed.
TQMX_RemoteCommand_InputPresets& TQMX_RemoteCommands_Manager::InputPresets() {
    if (!FInputPresets) FInputPresets = std::make_unique<TQMX_RemoteCommand_InputPresets>(this);
    return *FInputPresets;
}

// Each present value serves as the default, so a key missing from the INI file changes nothing.
// Keys and section must match those of SaveINISettings.
void TQMX_RemoteCommands_Manager::LoadINISettings() {
    SetBlockRemoteCommandsIfPlaying(
        GlobalIni_ReadBool(cIniSection, QStringLiteral("BlockCommandsIfPlaying"), FBlockRemoteCommandsIfPlaying));
    SetHideIDString(GlobalIni_ReadBool(cIniSection, QStringLiteral("HideIDString"), FHideIDString));
    ParameterString_DeleteTimeOut = GlobalIni_ReadInteger(cIniSection, QStringLiteral("ParameterString_DeleteTimeOut"),
                                                          ParameterString_DeleteTimeOut);
    Log_CommandExecution =
        GlobalIni_ReadBool(cIniSection, QStringLiteral("Log_CommandExecution"), Log_CommandExecution);
    Log_UnknownCommands = GlobalIni_ReadBool(cIniSection, QStringLiteral("Log_UnknownCommands"), Log_UnknownCommands);
    AllowSystemCommandsFromNetwork = GlobalIni_ReadBool(cIniSection, QStringLiteral("AllowSystemCommandsFromNetwork"),
                                                        AllowSystemCommandsFromNetwork);
}

void TQMX_RemoteCommands_Manager::SaveINISettings() {
    GlobalIni_WriteBool(cIniSection, QStringLiteral("BlockCommandsIfPlaying"), FBlockRemoteCommandsIfPlaying);
    GlobalIni_WriteBool(cIniSection, QStringLiteral("HideIDString"), FHideIDString);
    GlobalIni_WriteInteger(cIniSection, QStringLiteral("ParameterString_DeleteTimeOut"), ParameterString_DeleteTimeOut);
    GlobalIni_WriteBool(cIniSection, QStringLiteral("Log_CommandExecution"), Log_CommandExecution);
    GlobalIni_WriteBool(cIniSection, QStringLiteral("Log_UnknownCommands"), Log_UnknownCommands);
    GlobalIni_WriteBool(cIniSection, QStringLiteral("AllowSystemCommandsFromNetwork"), AllowSystemCommandsFromNetwork);
}

void TQMX_RemoteCommands_Manager::CheckForFreezeScreen() {
    CallIfSet(VisualOutputServices().BeginGlobalFreezeScreenIfEnabled);
}
