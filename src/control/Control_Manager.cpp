/*
 * Evaluates the control track while the transport plays or jumps, and answers searches and queries
 * about its commands. ExecControlEventAtPos picks the commands passed between two play positions
 * and pauses, stops, jumps, freezes the screen or runs a remote command for them. Access to the
 * commands mostly goes through WithControlList, which holds the command-list lock during a
 * callback. Searches leave their hit in FLastCommandFound and FLastPositionFound, and follow-up
 * calls such as ExecuteLastCommandFoundOnJumpHere rely on that, so they belong directly after the
 * search. The last part offers the searches to other code as service entries that give no value
 * when nothing was found.
 */
#include "control/Control_Manager.h"

#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_Log.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "services/MainWindowServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace {

// Shared by LoadValues and SaveValues, so the setting is read from the section it was written to.
const QString cSection = QStringLiteral("ControlSettings");
const QString cControlManagerLogSource = QStringLiteral("Control manager");

// Null while there is no media manager or MehrSpurProjekt() gives nothing. Callers use the result
// both as the list manager and as the test for whether there is a project to work on.
TCommandListmanager* CommandLists() {
    if (!GlobalMediaManager || !GlobalMediaManager->MehrSpurProjekt()) return nullptr;
    return GlobalMediaManager->CommandListManager();
}

// Gives null for a null pointer and for commands of another class, so callers can pass on whatever
// the list returns and test once. The class check has to come before the static_cast, which checks
// nothing itself.
TControlCommand* AsControl(TCustomCommand* C) {
    return C && C->ClassType().InheritsFrom(TControlCommand::Class()) ? static_cast<TControlCommand*>(C) : nullptr;
}

// The one control manager, while it exists.
TControlManager* g_controlManager = nullptr;

QString TimeStr(int64_t Pos) {
    return GlobalMediaManager ? GlobalMediaManager->PositionToTimeStr(Pos, false) : QString();
}

// An ID that is a whole number; 2147483647 counts as none.
std::optional<int> NumericID(const QString& ID) {
    // Blanks around the number are accepted, so " 7 " gives 7, while "7a" and an empty ID give
    // none. Leaving out 2147483647 also means that GetNextPositionByID can add 1 without overflow.
    bool ok = false;
    const int N = ID.trimmed().toInt(&ok);
    if (!ok || N == std::numeric_limits<int32_t>::max()) return std::nullopt;
    return N;
}

}  // namespace

// Builds the text for one playing direction. With target "12", SSE_GotoIDAndStop gives "[Goto ID:
// 12  and STOP]", and SSE_ExecRemoteCommand gives its target alone in brackets. The brackets
// therefore mark texts that include a target. A command that is null or of another class gives an
// empty string.
QString ControlEventDescription(TCustomCommand* Command, bool OnlyWithTarget, bool Forward) {
    TControlCommand* C = AsControl(Command);
    if (!C) return QString();
    const TControlEvent Action = Forward ? C->Action_Vorwards() : C->Action_Backwards();
    const QString Target = Forward ? C->GotoID_Vorwards() : C->GotoID_Backwards();
    if (!Target.isEmpty() && Action >= SSE_GotoIDAndPause && Action <= SSE_GotoIDAndStart)
        return QLatin1Char('[') + ControlEventDescriptionText(Action).replace(QStringLiteral("%s"), Target) +
               QLatin1Char(']');
    if (!Target.isEmpty() && Action == SSE_ExecRemoteCommand) return QLatin1Char('[') + Target + QLatin1Char(']');
    // Actions without a target end here. A caller that wants target texts alone passes
    // OnlyWithTarget and gets an empty string for them.
    return OnlyWithTarget ? QString() : ControlEventDescriptionText(Action);
}

// Replaces characters in a single pass, so the ampersands of inserted entities are not escaped a
// second time. A carriage return becomes the line break and the line feed is dropped, which turns
// "\r\n" into one break and not two. Backslashes are dropped, and both kinds of quote become the
// entity for an apostrophe, so neither can end a quoted attribute.
QString ControlHtmlText(const QString& S) {
    QString R;
    R.reserve(S.size());
    for (const QChar Ch : S) {
        switch (Ch.unicode()) {
            case '\\':
            case '\n':
                break;
            case '\r':
                R += QStringLiteral("<br>");
                break;
            case '&':
                R += QStringLiteral("&amp;");
                break;
            case '<':
                R += QStringLiteral("&lt;");
                break;
            case '>':
                R += QStringLiteral("&gt;");
                break;
            case '"':
            case '\'':
                R += QStringLiteral("&#39;");
                break;
            default:
                R += Ch;
        }
    }
    return R;
}

// ---------------------------------------------------------------------------

void TControlManager::LoadValues(TSectionItemDatei& ProjektDatei) {
    // A project without this item starts with the control track enabled.
    SetEnabled(ProjektDatei.ReadBoolean(cSection, QStringLiteral("Enabled"), true));
}

void TControlManager::SaveValues(TSectionItemDatei& ProjektDatei) {
    ProjektDatei.WriteBoolean(cSection, QStringLiteral("Enabled"), FSettings.Enabled);
}

// Runs Fn at once, on the calling thread and under the lock, so callbacks may capture local
// variables by reference. The result is false, and Fn is not called, when there is no project, the
// lock is not obtained, or the list is missing or empty. Callers therefore set their fallback
// result before the call.
bool TControlManager::WithControlList(const std::function<void(TCommandList& List)>& Fn) {
    TCommandListmanager* Lists = CommandLists();
    if (!Lists || !Lists->Enter_CS_CommandListManager(false, std::numeric_limits<uint32_t>::max())) return false;
    // Releases the lock on each way out, including an exception thrown by Fn. It is set up after
    // the lock has been obtained, so a failed attempt releases nothing.
    const auto leave = qScopeGuard([Lists] { Lists->Leave_CS_CommandListManager(false); });
    TCommandList* List = Lists->GetCommandList(TControlCommand::Class(), 0, false);
    // Callbacks rely on at least one command being present: PositionOfCommandNo computes
    // CommandCount() - 1 and the searches by ID ask for index 0.
    if (!List || List->CommandCount() == 0) return false;
    Fn(*List);
    return true;
}

// Copies the command's options to the media manager's flags, from which the transport can take
// them later. Four of them are overwritten each time, so a command without an option also switches
// off what an earlier command had set.
void TControlManager::HandOverOptions(TControlCommand& C) {
    TGlobalMediaManager* T = GlobalMediaManager;
    if (!T) return;
    T->OnContinue_WaitForReady.store(C.OnContinue_WaitForReady());
    T->OnContinue_SyncToVideoEnd.store(C.OnContinue_SyncToVideoEnd());
    T->OnContinue_SyncToVideoEnd_OfPlayerAtAddress.store(C.OnContinue_SyncToVideoEnd_OfPlayerAtAddress());
    T->OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress.store(C.OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress());
    // This flag is raised but not lowered here: a command without the option leaves an earlier
    // true standing.
    if (C.OnGotoFrom_SyncToVideoEnd()) T->OnGotoFrom_SyncToVideoEnd.store(true);
}

// An empty text or an absent remote-command manager counts as not executed and gives false.
bool TControlManager::RunRemoteCommand(const QString& Text) {
    if (!ZEL_RemoteCommands_Manager || Text.isEmpty()) return false;
    return ZEL_RemoteCommands_Manager->ExecuteCommand(Text, nullptr, false, false, TRemoteCommandSource::ControlTrack);
}

// ---------------------------------------------------------------------------
// Passing evaluation
// ---------------------------------------------------------------------------

std::pair<int64_t, int64_t> TControlManager::ControlCommandsAround(int64_t Pos) {
    // The first value is the nearest start after Pos and the second the nearest start before it.
    // With starts at 100, 200 and 300, position 200 gives 300 and 100: a command exactly at Pos
    // belongs to neither side. A side without a command keeps its value from
    // cNoControlCommandsAround.
    std::pair<int64_t, int64_t> Result = cNoControlCommandsAround;
    // Applies the same conditions as ExecControlEventAtPos, so no neighbours are reported while
    // passing them would have no effect. A NETClientIsIdentified service that is not set counts as
    // false.
    if (!FSettings.Enabled || !GlobalMediaManager || !CommandLists() ||
        CallOr(InstanceLinkServices().NETClientIsIdentified, false))
        return Result;
    WithControlList([&](TCommandList& List) {
        // The list is ordered by the commands' starts; the look-up from the
        // last command at or before Pos is where the passing evaluation
        // starts too.
        const int Count = List.CommandCount();
        // The index is below zero when Pos lies before the first command. The upward search then
        // begins at 0 and the downward one does not run.
        const int At = List.IndexOfLastCommandInPosition(Pos, -1);
        for (int I = std::max(At, 0); I < Count; ++I)
            if (TControlCommand* C = AsControl(List.GetCommand(I)); C && C->PossibleStartZeit() > Pos) {
                Result.first = C->PossibleStartZeit();
                break;
            }
        // Commands at Pos itself fail the strict comparison and are stepped over, which matters
        // when several share one start.
        for (int I = std::min(At, Count - 1); I >= 0; --I)
            if (TControlCommand* C = AsControl(List.GetCommand(I)); C && C->PossibleStartZeit() < Pos) {
                Result.second = C->PossibleStartZeit();
                break;
            }
    });
    return Result;
}

// Carries out the control commands that play went over between Old and New. Going forward, a start
// equal to Old does not count and one equal to New does: a command at 100 fires for 90 to 100 but
// not for 100 to 110, so calls that continue where the last one ended do not fire it twice. True
// means that an action other than the marker was taken up, even if its target could not be found.
bool TControlManager::ExecControlEventAtPos(int64_t Old, int64_t New) {
    const TMainWindowServices& S = MainWindowServices();
    TGlobalMediaManager* T = GlobalMediaManager;
    if (!FSettings.Enabled || !T || !CommandLists() || CallOr(InstanceLinkServices().NETClientIsIdentified, false))
        return false;
    bool Result = false;
    WithControlList([&](TCommandList& List) {
        // Equal positions stand for a jump that landed at New. The command must start exactly
        // there, its jump command runs instead of its passing action, and the result stays false.
        if (Old == New) {
            const int I = List.IndexOfLastCommandInPosition(New, -1);
            TControlCommand* C = I >= 0 ? AsControl(List.GetCommand(I)) : nullptr;
            if (C && C->PossibleStartZeit() == New && !C->OnJumpHereExecuteCommand().isEmpty())
                RunRemoteCommand(C->OnJumpHereExecuteCommand());
            return;
        }
        const double Rate = T->PlaybackRate();
        // A rate of 0 counts as forward for the index range, but neither half of the Fires test
        // accepts it, so nothing is carried out.
        const bool Forward = Rate >= 0;
        // Narrows the loop to the stretch that was played. With starts at 100, 200 and 300, going
        // from 150 to 300 gives First = 1 and Last = 2, so the commands at 200 and 300 are
        // examined.
        const int First = List.IndexOfLastCommandInPosition(Forward ? Old : New, -1) + 1;
        const int Last = List.IndexOfLastCommandInPosition(Forward ? New : Old, -1);
        // These two limit what one call may do. After a freeze has begun, later commands merely
        // hand over their options. After a transport action, later commands can still begin a
        // freeze but take no action of their own.
        bool FreezeBegun = false;
        int64_t ActedAt = -1;
        for (int I = First; I <= Last; ++I) {
            TControlCommand* C = AsControl(List.GetCommand(I));
            if (!C) continue;
            const int64_t Start = C->PossibleStartZeit();
            // The direction has to agree with the sign of the rate: a position that moved back
            // while the rate is positive, as after a jump, fires nothing.
            const bool Fires = (Rate > 0 && Old < New && Old < Start && Start <= New) ||
                               (Rate < 0 && Old > New && New <= Start && Start < Old);
            if (!Fires) continue;
            // Used for the time difference in the log text and nowhere else, so a missing service
            // affects the log alone.
            const int64_t Prev = S.PreviousLocator ? S.PreviousLocator() : Old;
            QString LogText = TimeStr(New) + QStringLiteral(" (") + TimeStr(New - Prev) + QStringLiteral(")") +
                              QStringLiteral(" Exec control-command[") + TimeStr(Start) + QStringLiteral(", Address=") +
                              QString::number(C->Address()) + QStringLiteral(", Channel=") +
                              QString::number(C->ChannelNr()) + QStringLiteral("]:");
            // Runs at the end of this pass through the loop, whichever continue or break ends it.
            // Clearing IgnoreActionNextRun here makes the flag suppress a single fired command.
            // The guard stands outside the try block, so the text added by the catch is still part
            // of the logged line.
            const auto finish = qScopeGuard([&] {
                IgnoreActionNextRun = false;
                GlobalApplicationHintText(LogText, true, cControlManagerLogSource);
            });
            try {
                // Comes before the check for ignored actions, so the options take effect even when
                // the action is skipped.
                HandOverOptions(*C);
                if (IgnoreActionNextRun || FreezeBegun) continue;
                LogText += Forward ? QStringLiteral(" >>") : QStringLiteral(" <<");
                const TControlEvent Action = Forward ? C->Action_Vorwards() : C->Action_Backwards();
                const QString Target = Forward ? C->GotoID_Vorwards() : C->GotoID_Backwards();

                TQMX_FreezeScreenEnableMode Mode = C->FreezeScreenEnabledMode();
                // Without the global freeze setting, fsemAutoIfGlobal acts as OFF. With it, the
                // mode acts like fsemAuto below.
                if (Mode == fsemAutoIfGlobal && !CallOr(VisualOutputServices().GlobalFreezeScreenEnabled, false))
                    Mode = fsemOFF;
                // Depends on the jump actions being numbered without a gap from 3 to 8. In the
                // automatic modes just these begin a freeze: fsemAuto with SSE_Pause does not,
                // with SSE_GotoIDAndStart it does, and fsemON freezes even for a marker.
                const bool JumpAction = Action >= SSE_GotoZeroAndPause && Action <= SSE_GotoIDAndStart;
                if (Mode == fsemON || ((Mode == fsemAuto || Mode == fsemAutoIfGlobal) && JumpAction)) {
                    FreezeBegun = true;
                    LogText += QStringLiteral(" FS");
                    // Called before the action below, so the freeze is requested while the play
                    // position has not yet been moved.
                    CallIfSet(VisualOutputServices().BeginGlobalFreezeScreen, C->FreezeScreenMode(),
                              C->FreezeScreenTimeOutMS(), C->FreezeScreenFadeDurationMS(),
                              C->FreezeScreenEnabledMode());
                }
                // An earlier command in this call has already moved or halted the transport, and a
                // second action would override it.
                if (ActedAt >= 0) continue;

                // Prefers the main window's own pause and drives the media manager directly when
                // that service is not set. In that case the planned next start is reset before the
                // status changes.
                auto Pause = [&] {
                    if (S.GlobalPausePlaying) {
                        S.GlobalPausePlaying();
                    } else {
                        T->NextStartPlaybackTime_Reset();
                        T->SetStatus(msPaused);
                    }
                };
                auto Stop = [&] {
                    if (S.GlobalStopPlaying)
                        S.GlobalStopPlaying();
                    else
                        T->SetStatus(msStopped);
                };
                // Stops first and then moves to 0. The callers decide what follows: Pause() for
                // the pausing action, or the start flag for the other two.
                auto GotoZero = [&](const QString& Text) {
                    Stop();
                    T->SetPlayPosition(0);
                    CallIfSet(S.ZoomBarToZero);
                    LogText += Text;
                };
                switch (Action) {
                    case SSE_Idle:
                        break;
                    case SSE_Pause:
                    case SSE_Stop:
                        Action == SSE_Pause ? Pause() : Stop();
                        // Play has usually run a little past the command by the time it is
                        // evaluated. For Old = 90, New = 110 and a start of 100, this puts the
                        // position back to 100.
                        T->SetPlayPosition(Start);
                        CallIfSet(S.SetStartPlaying, false);
                        LogText += Action == SSE_Pause ? QStringLiteral(" Pause") : QStringLiteral(" Stop");
                        ActedAt = Start;
                        Result = true;
                        break;
                    case SSE_GotoZeroAndPause:
                        GotoZero(QStringLiteral(" Goto zero and pause"));
                        Pause();
                        CallIfSet(S.SetStartPlaying, false);
                        ActedAt = Start;
                        Result = true;
                        break;
                    case SSE_GotoZeroAndStop:
                    case SSE_GotoZeroAndStart:
                        GotoZero(Action == SSE_GotoZeroAndStart ? QStringLiteral(" Goto zero and start") : QString());
                        // Start differs from stop in this flag alone, as GotoZero has already
                        // stopped the transport in both cases.
                        CallIfSet(S.SetStartPlaying, Action == SSE_GotoZeroAndStart);
                        ActedAt = Start;
                        Result = true;
                        break;
                    case SSE_GotoIDAndPause:
                    case SSE_GotoIDAndStop:
                    case SSE_GotoIDAndStart: {
                        Result = true;
                        // Works on the list already locked by this call. It records the hit in the
                        // FLast fields, which the next line and the jump command below depend on.
                        const int64_t P = PositionOfCommandWithIDInList(List, Target);
                        // With an unknown ID the transport is left alone. ActedAt stays at -1, so
                        // a later command in the same stretch can still act.
                        if (!FLastPositionFound) break;
                        Action == SSE_GotoIDAndPause ? Pause() : Stop();
                        T->SetPlayPosition(P);
                        CallIfSet(S.SetStartPlaying, Action == SSE_GotoIDAndStart);
                        LogText += QStringLiteral(" Goto ID[") + Target + QStringLiteral("] and ") +
                                   (Action == SSE_GotoIDAndPause  ? QStringLiteral("pause")
                                    : Action == SSE_GotoIDAndStop ? QStringLiteral("stop")
                                                                  : QStringLiteral("start"));
                        ActedAt = Start;
                        // The position has been moved by now, so the target is treated as a jump
                        // destination: its options replace those handed over above, and its jump
                        // command may run.
                        ExecuteLastCommandFoundOnJumpHere();
                        break;
                    }
                    case SSE_ExecRemoteCommand: {
                        Result = true;
                        LogText += QStringLiteral(" Exec remote-command[") + Target + QStringLiteral("]");
                        TQMX_RemoteCommands_Manager* R = ZEL_RemoteCommands_Manager;
                        if (!R) break;
                        // Gives the remote command the start and channel of this control command
                        // as its base. Both have to be set before RunRemoteCommand, and a negative
                        // channel number becomes 0.
                        R->BasePlayPositionForNextExecute = Start;
                        R->BaseChannelNr = uint32_t(std::max(0, C->ChannelNr()));
                        // Puts the base values back once the command has run or thrown, so that
                        // they do not carry over to a remote command from elsewhere.
                        const auto reset = qScopeGuard([R] {
                            R->BasePlayPositionForNextExecute = -1;
                            R->BaseChannelNr = 0;
                        });
                        // ActedAt is not set for this action, so several remote commands passed in
                        // one call all run.
                        RunRemoteCommand(Target);
                        break;
                    }
                }
            } catch (const std::exception& E) {
                // A failure ends the handling of this command but not the loop, and the commands
                // after it are still examined.
                LogText += QStringLiteral(" failed: ") + QString::fromLocal8Bit(E.what());
            }
        }
    });
    return Result;
}

// Looks ahead without carrying anything out. It reports the forward action of the last command at
// or before New, provided that command starts after Old, and SSE_Idle in all other cases. Earlier
// commands between the two positions are not considered.
TControlEvent TControlManager::ControlEventAtPos(int64_t Old, int64_t New) {
    if (!FSettings.Enabled) return SSE_Idle;
    TControlEvent Result = SSE_Idle;
    WithControlList([&](TCommandList& List) {
        const int I = List.IndexOfLastCommandInPosition(New, -1);
        TControlCommand* C = I >= 0 ? AsControl(List.GetCommand(I)) : nullptr;
        if (C && C->PossibleStartZeit() > Old) Result = C->Action_Vorwards();
    });
    return Result;
}

// ---------------------------------------------------------------------------
// Navigation
// ---------------------------------------------------------------------------

void TControlManager::ClearFound() {
    FLastPositionFound = false;
    FLastCommandFound = nullptr;
}

// The flag and the pointer are set together, so a null command means "not found" and callers need
// not test for it first.
void TControlManager::SetFound(TCustomCommand* C) {
    FLastPositionFound = C != nullptr;
    FLastCommandFound = C;
}

// Searches return their own fallback when nothing was found. The position alone does not show
// that, so callers who need to know have to ask for the found flag.
int64_t TControlManager::FoundOr(int64_t Default) const {
    return FLastPositionFound && FLastCommandFound ? FLastCommandFound->PossibleStartZeit() : Default;
}

// A negative Channel searches the whole list. For a given channel the entry is taken from that
// channel first, with the list's own entry at the same index as the fallback. The hit is recorded
// as found.
TCustomCommand* TControlManager::CommandAtPos(int64_t Pos, int Channel, bool FindFirstCommandBeforeIt) {
    ClearFound();
    WithControlList([&](TCommandList& List) {
        int I = List.IndexOfLastCommandInPosition(Pos, Channel);
        // Before the first command there is nothing at or before Pos. Callers looking forward then
        // get the first command instead of none.
        if (I < 0 && FindFirstCommandBeforeIt) I = 0;
        if (I < 0) return;
        TCustomCommand* C = Channel >= 0 ? AsControl(List.GetCommandsByChannel(Channel, I)) : nullptr;
        if (!C) C = AsControl(List.GetCommand(I));
        SetFound(C);
    });
    return FLastCommandFound;
}

// With starts at 100 and 200, position 50 gives 100 because the command found still lies ahead,
// and position 100 gives 200. Position 250 has no successor, so nothing is found and 250 comes
// back.
int64_t TControlManager::GetNextPosition(int64_t Pos, int Channel) {
    TCustomCommand* C = CommandAtPos(Pos, Channel, true);
    ClearFound();
    if (C && Pos >= C->PossibleStartZeit()) C = AsControl(C->CommandAtRelativePos(1, false));
    SetFound(C);
    return FoundOr(Pos);
}

// With starts at 100 and 200, position 150 gives 100, the command play is already in, while
// position 200 steps back one command and also gives 100. Before the first command Pos is returned
// and nothing counts as found.
int64_t TControlManager::GetPrevPosition(int64_t Pos, int Channel) {
    TCustomCommand* C = CommandAtPos(Pos, Channel, false);
    // Drops the hit recorded by CommandAtPos, so that just the command chosen below counts as
    // found.
    ClearFound();
    if (C && Pos == C->PossibleStartZeit())
        SetFound(AsControl(C->CommandAtRelativePos(-1, false)));
    else if (C && Pos > C->PossibleStartZeit())
        SetFound(C);
    return FoundOr(Pos);
}

// Number counts from 0, and one beyond the end means the last command: with five commands, 9 gives
// index 4. A negative number finds nothing and returns the play position.
int64_t TControlManager::PositionOfCommandNo(int Number) {
    ClearFound();
    const int64_t Play = GlobalMediaManager ? GlobalMediaManager->PlayPosition() : 0;
    if (Number < 0) return Play;
    WithControlList(
        [&](TCommandList& List) { SetFound(AsControl(List.GetCommand(std::min(Number, List.CommandCount() - 1)))); });
    return FoundOr(Play);
}

// IDs need not be unique: among several matches the one nearest to the play position wins. With
// play at 500 and matches at 300 and 600, the distances are 200 and 100, so 600 is returned. Case
// is ignored and deleted commands are skipped. The caller must already hold the list, as this
// method does not lock.
int64_t TControlManager::PositionOfCommandWithIDInList(TCommandList& List, const QString& ID) {
    ClearFound();
    const int64_t Play = GlobalMediaManager ? GlobalMediaManager->PlayPosition() : 0;
    // Many commands may have no ID, and an empty search text would match them all, so it finds
    // nothing.
    if (ID.isEmpty()) return Play;
    TCustomCommand* Best = nullptr;
    int64_t BestDistance = 0;
    for (int I = 0; I < List.CommandCount(); ++I) {
        TControlCommand* C = AsControl(List.GetCommand(I));
        if (!C || C->CommandDeleted() || C->ID().compare(ID, Qt::CaseInsensitive) != 0) continue;
        const int64_t D = std::abs(C->PossibleStartZeit() - Play);
        // The strict comparison keeps the earlier list entry when two matches are equally far
        // away.
        if (!Best || D < BestDistance) {
            Best = C;
            BestDistance = D;
        }
    }
    SetFound(Best);
    return FoundOr(Play);
}

// Locking form of the search above, for callers that do not hold the list. Without a usable list
// the play position is returned and nothing counts as found.
int64_t TControlManager::PositionOfCommandWithID(const QString& ID) {
    ClearFound();
    int64_t Result = GlobalMediaManager ? GlobalMediaManager->PlayPosition() : 0;
    WithControlList([&](TCommandList& List) { Result = PositionOfCommandWithIDInList(List, ID); });
    return Result;
}

// Follows the numbers in the IDs, not the order on the track. If the last command at or before Pos
// has ID "7", the command with ID "8" is looked up, wherever it lies. An ID that is not a number,
// or a number without a successor, leaves Pos unchanged.
int64_t TControlManager::GetNextPositionByID(int64_t Pos) {
    ClearFound();
    int64_t Result = Pos;
    WithControlList([&](TCommandList& List) {
        const int I = std::max(0, List.IndexOfLastCommandInPosition(Pos, -1));
        TControlCommand* C = AsControl(List.GetCommand(I));
        if (!C) return;
        // Pos lies before the first command, so that command is the next one whatever its ID is.
        if (I == 0 && Pos < C->PossibleStartZeit()) {
            SetFound(C);
            Result = C->PossibleStartZeit();
            return;
        }
        const auto N = NumericID(C->ID());
        if (!N) return;
        // The ID is compared as text, so after "7" a command named "8" is found but one named "08"
        // is not.
        const int64_t P = PositionOfCommandWithIDInList(List, QString::number(*N + 1));
        if (FLastPositionFound) Result = P;
    });
    return Result;
}

int64_t TControlManager::GetPrevPositionByID(int64_t Pos) {
    ClearFound();
    int64_t Result = Pos;
    WithControlList([&](TCommandList& List) {
        int I = std::max(0, List.IndexOfLastCommandInPosition(Pos, -1));
        TControlCommand* C = AsControl(List.GetCommand(I));
        if (!C) return;
        if (I == 0 && Pos < C->PossibleStartZeit()) {
            SetFound(C);
            Result = C->PossibleStartZeit();
            return;
        }
        // Steps back over commands without a numeric ID. With IDs "4" and "x" and Pos at "x", the
        // search starts from 4 and looks for "3". Running out of commands, or meeting one of
        // another class, ends it with nothing found.
        while (C && !NumericID(C->ID())) {
            --I;
            C = I >= 0 ? AsControl(List.GetCommand(I)) : nullptr;
        }
        if (!C) return;
        const int64_t P = PositionOfCommandWithIDInList(List, QString::number(*NumericID(C->ID()) - 1));
        // The search returns the play position when it fails. Taking P just after a hit keeps the
        // caller's Pos as the fallback.
        if (FLastPositionFound) Result = P;
    });
    return Result;
}

// Meant to follow a search and a move to its result. The options are handed over even if the
// transport is stopped, but the jump command needs a transport that is not stopped or is about to
// start. After an attempt, the base position for remote commands goes back to -1.
bool TControlManager::ExecuteLastCommandFoundOnJumpHere() {
    if (FLastPositionFound)
        if (TControlCommand* C = AsControl(FLastCommandFound)) HandOverOptions(*C);
    TGlobalMediaManager* T = GlobalMediaManager;
    if (!T || !FLastPositionFound || (T->Status() == msStopped && T->NextStartPlaybackTime_Mode() == msStopped))
        return false;
    const bool Result = Execute_OnJumpHereExecuteCommand(FLastCommandFound);
    if (ZEL_RemoteCommands_Manager) ZEL_RemoteCommands_Manager->BasePlayPositionForNextExecute = -1;
    return Result;
}

// Leaves the found command and the options alone, so it can be used with any command. Null, a
// command of another class or an empty jump text gives false.
bool TControlManager::Execute_OnJumpHereExecuteCommand(TCustomCommand* aCommand) {
    TGlobalMediaManager* T = GlobalMediaManager;
    if (!T || (T->Status() == msStopped && T->NextStartPlaybackTime_Mode() == msStopped)) return false;
    TControlCommand* C = AsControl(aCommand);
    if (!C || C->OnJumpHereExecuteCommand().isEmpty()) return false;
    return RunRemoteCommand(C->OnJumpHereExecuteCommand());
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

QString TControlManager::GetCommentAtPos(int64_t Pos) {
    QString Result;
    WithControlList([&](TCommandList& List) {
        const int I = List.IndexOfLastCommandInPosition(Pos, -1);
        // The comment belongs to the last command at or before Pos and so applies until the next
        // command begins. Before the first command it is empty.
        if (TControlCommand* C = I >= 0 ? AsControl(List.GetCommand(I)) : nullptr) Result = C->GetComment();
    });
    return Result;
}

void TControlManager::SetCommentAtPos(int64_t Pos, const QString& Comment) {
    TCommandListmanager* Lists = CommandLists();
    TControlCommand* Target = nullptr;
    WithControlList([&](TCommandList& List) {
        const int I = List.IndexOfLastCommandInPosition(Pos, -1);
        Target = I >= 0 ? AsControl(List.GetCommand(I)) : nullptr;
    });
    if (!Target || !Lists) return;
    const QString UndoText = QStringLiteral("Control manager changed comment of control-command");
    // The undo handler is called around the change with the same text, with true before it and
    // false after it. Both calls and their order are needed to enclose the change in one step.
    if (Lists->OnUndoMerken) Lists->OnUndoMerken(UndoText, true, true, false);
    Target->SetComment(Comment);
    if (Target->ParentCommandList()) Target->ParentCommandList()->IncLastChangedTag();
    Target->Refresh();
    if (Lists->OnUndoMerken) Lists->OnUndoMerken(UndoText, false, true, false);
}

// The result is an index into the command list, the same number that GetControlCommandsStringList
// puts into its element ids. It is -1 when no control command lies at or before Pos.
int TControlManager::GetControlCommandsIndex(int64_t Pos) {
    int Result = -1;
    WithControlList([&](TCommandList& List) {
        const int I = List.IndexOfLastCommandInPosition(Pos, -1);
        if (I >= 0 && AsControl(List.GetCommand(I))) Result = I;
    });
    return Result;
}

// Does not go through WithControlList, which reports failure for an empty list. The tag therefore
// stays readable after the last command has been removed. Without a list it is 0.
int TControlManager::GetLastChangedTag() {
    TCommandListmanager* Lists = CommandLists();
    TCommandList* List = Lists ? Lists->GetCommandList(TControlCommand::Class(), 0, false) : nullptr;
    return List ? List->LastChangedTag() : 0;
}

// Builds four table rows per control command: the web client text, the clickable main row, an
// empty container, and the row with the passing, jump and sync texts. Without commands just the
// enclosing element is returned.
QString TControlManager::GetControlCommandsStringList() {
    QString R = QStringLiteral("<ControlCommandsList>");
    WithControlList([&](TCommandList& List) {
        for (int Index = 0; Index < List.CommandCount(); ++Index) {
            TControlCommand* C = AsControl(List.GetCommand(Index));
            if (!C) continue;
            // The list index ties together the ids and the click call of one command. Entries of
            // another class are skipped without renumbering, so the index stays valid for the
            // list.
            const QString I = QString::number(Index);
            const QString CLS = QStringLiteral("class='ctccl") + QString::number(C->ChannelNr()) + QLatin1Char('\'');
            const uint32_t Color = uint32_t(C->IDColor());
            // Red is in the lowest byte of the stored colour: 0x00FF8000 gives rgb(0,128,255).
            // ControlColorNone is tested first, because its bytes would otherwise be shown as a
            // real colour.
            const QString STYLE = C->IDColor() == ControlColorNone
                                      ? QStringLiteral(" style='background-color:transparent;'")
                                      : QStringLiteral(" style='background-color:rgb(%1,%2,%3);'")
                                            .arg(Color & 0xFF)
                                            .arg((Color >> 8) & 0xFF)
                                            .arg((Color >> 16) & 0xFF);
            const QString Open = QStringLiteral("<tr ") + CLS + QStringLiteral(">");
            const QString Cell = QStringLiteral("<td></td><td colspan='3'>");
            const QString Close = QStringLiteral("</td></tr>");
            // Texts entered by users go through ControlHtmlText before they are inserted, here and
            // in the rows below.
            R += Open + Cell + QStringLiteral("<div class='ctcdivNextctcTime' id='ctcdivNextctcTime") + I +
                 QStringLiteral("'></div><div class='ctcZELWebClientCommand'>") +
                 ControlHtmlText(C->WebClientCommand()) + QStringLiteral("</div>") + Close;
            R += QStringLiteral("<tr ") + CLS + STYLE + QStringLiteral(" id='ctctr") + I +
                 QStringLiteral("' onclick='ctcclick(") + I + QStringLiteral(")' class='ctcrow'>") +
                 QStringLiteral("<td class='ctcnumber'>") + I + QStringLiteral("</td><td class='ctctime'>") +
                 ControlHtmlText(TimeStr(C->PossibleStartZeit())) + QStringLiteral("</td><td class='ctccomment'>") +
                 ControlHtmlText(C->GetComment()) + QStringLiteral("</td><td class='ctcid'>") +
                 ControlHtmlText(C->ID()) + QStringLiteral("</td></tr>");
            R +=
                Open + Cell + QStringLiteral("<div class='ctcdiv' id='ctcdiv") + I + QStringLiteral("'></div>") + Close;
            // Consists of fixed words and a number, so it is inserted further down without
            // escaping. The same holds for Cont.
            const QString Goto = C->OnGotoFrom_SyncToVideoEnd()
                                     ? QStringLiteral("On goto from here: Sync to looping video end at address[") +
                                           QString::number(C->OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress()) +
                                           QLatin1Char(']')
                                     : QString();
            const QString Cont = C->OnContinue_SyncToVideoEnd()
                                     ? QStringLiteral("On start from here: Sync to looping video end at address[") +
                                           QString::number(C->OnContinue_SyncToVideoEnd_OfPlayerAtAddress()) +
                                           QLatin1Char(']')
                                     : QString();
            // The passing text describes forward play. The action for backward play does not
            // appear in this list.
            R += Open + Cell + QStringLiteral("<div class='ctcdivCommands' id='ctcdivOnPassing") + I +
                 QStringLiteral("'>") + ControlHtmlText(ControlEventDescription(C, false, true)) +
                 QStringLiteral("</div><div class='ctcdivCommands' id='ctcdivOnJumpHere") + I + QStringLiteral("'>") +
                 ControlHtmlText(C->OnJumpHereExecuteCommand()) +
                 QStringLiteral("</div><div class='ctcdivCommands' id='ctcdivOnGotoJump") + I + QStringLiteral("'>") +
                 Goto + QStringLiteral("</div><div class='ctcdivCommands' id='ctcdivOnContinue") + I +
                 QStringLiteral("'>") + Cont + QStringLiteral("</div>") + Close;
        }
    });
    return R + QStringLiteral("</ControlCommandsList>");
}

// ---------------------------------------------------------------------------

TControlManager::TControlManager() { g_controlManager = this; }

TControlManager::~TControlManager() {
    // If a newer manager has taken the place in the meantime, destroying the older one must not
    // remove it.
    if (g_controlManager == this) g_controlManager = nullptr;
}

// The constructor enters the object as the global manager, so GlobalControlManager() finds it from
// here on. The caller owns it, and the global pointer merely refers to it.
std::unique_ptr<IControlManager> CreateControlManager() { return std::make_unique<TControlManager>(); }

TControlManager* GlobalControlManager() { return g_controlManager; }

namespace {

// A search of the transport's control manager, none when it found nothing.
template <typename Fn>
std::optional<int64_t> Search(Fn&& F) {
    // The found flag has to be read directly after the search, as the next one resets it. It is
    // what tells a hit from the fallback position that the search methods return otherwise.
    TControlManager* C = GlobalControlManager();
    if (!C) return std::nullopt;
    const int64_t P = F(*C);
    return C->LastPositionFound() ? std::optional<int64_t>(P) : std::nullopt;
}

}  // namespace

// The entries capture nothing and look the manager up on each call. They can be installed before a
// manager exists, and they give no value once it is gone.
void FillControlTrackRemoteCommandEntries(TControlTrackServices& S) {
    S.ControlCommand_NextPosition = [](int64_t P, uint32_t Ch) {
        // The channel arrives unsigned and is searched as an int, so 0xFFFFFFFF becomes -1 and
        // means the whole list.
        return Search([&](TControlManager& C) { return C.GetNextPosition(P, int(Ch)); });
    };
    S.ControlCommand_PrevPosition = [](int64_t P, uint32_t Ch) {
        return Search([&](TControlManager& C) { return C.GetPrevPosition(P, int(Ch)); });
    };
    S.ControlCommand_NextPositionByID = [](int64_t P) {
        return Search([&](TControlManager& C) { return C.GetNextPositionByID(P); });
    };
    S.ControlCommand_PrevPositionByID = [](int64_t P) {
        return Search([&](TControlManager& C) { return C.GetPrevPositionByID(P); });
    };
    S.ControlCommand_PositionOfCommandNo = [](int N) {
        return Search([&](TControlManager& C) { return C.PositionOfCommandNo(N); });
    };
    S.ControlCommandPositionOfID = [](const QString& ID) {
        return Search([&](TControlManager& C) { return C.PositionOfCommandWithID(ID); });
    };
}
