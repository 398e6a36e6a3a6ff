// The command-list manager's commands in progress: the set of commands a mouse
// drag moves, stretches or scales together, the drag step that keeps them
// clear of the commands that stay put, the scaler that maps an initial area
// onto a current one, and the tracks the moved commands need.

#include "foundation/ZEL_Services.h"
#include "project/CommandList_Manager.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "services/AudioServices.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "services/VisualTrackServices.h"
#include "services/WindowLayerServices.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Keeps one set of commands under one owner during a mouse drag and applies each drag step to the
// whole set. AddCommandInProgress fills the set once an owner exists; ProcessCommandsInProgress
// takes the mouse deltas and lets LimitMoveDeltaX trim the horizontal one before anything moves.
// Scaling works on the shared FScalerData instead: Scaler_SetData fixes the initial area,
// Scaler_SetScaling derives the factor, and position checks may narrow the area before positions
// are mapped. ClearCommandsInProgress detaches the commands again. Scaler_Init indexes the name
// table by mode number, so its order must follow the mode values.
const char* const MehrSpurModusNames[MehrSpurModusCount] = {
    "Idle",
    "Mouse click action",
    "Move locator",
    "Move area start",
    "Move area end",
    "Rectangle select",
    "Command: Move startposition",
    "Command: Move duration",
    "Move command(s)",
    "Scale command(s)",
    "Wave-command: playfrom position",
    "Wave-command: fade in",
    "Wave-command: fade out",
    "Wave-command: volume L",
    "Wave-command: volume R",
    "Volume-command: Move Left-channel",
    "Volume-command: Move Right-channel",
    "D-LOK command: ChangedEndHelligkeitAndDauer",
    "D-LOK command: Change brightness",
    "D-LOK transport-command: Change slide-no",
    "D-LOK flash-command: Change period",
    "D-LOK flash-command: Change fade-in",
    "D-LOK flash-command: Change fade-out",
    "Mouse-editing mirevo-command: Changed value(s)",
    "Subtrack: Show used but hidden subtracks",
    "LoadObject command: Change preload-time",
    "LoadObject command: Adjust fade-in area",
    "LoadObject command: Adjust fade-out area",
    "LoadObject command: Scale fade-in-area startpos",
    "LoadObject command: Scale fade-in-area endpos",
    "LoadObject command: Scale fade-out-area startpos",
    "LoadObject command: Scale fade-out-area endpos",
    "LoadObject command: Move fade-in-area",
    "LoadObject command: Move fade-out-area",
    "LoadObject command: Adjust streamingMEDIA Audio fade-in area",
    "LoadObject command: Adjust streamingMEDIA Audio fade-out area",
    "LoadObject command: Adjust streamingMEDIA Play-from position",
    "LoadObject command: Adjust streamingMEDIA Play-to position",
    "LoadObject command: Adjust streamingMEDIA Playback rate",
    "LoadObject command: Adjust streamingMEDIA Volume",
};

namespace {

// Answers cipaNull both for a null command and for one outside the set, so neighbours can be
// tested without a separate pointer check.
TCommandsInProgressAction ActionOf(const TCustomCommand* Command) {
    return Command && Command->CommandInProgressObject() ? Command->CommandInProgressObject()->Action : cipaNull;
}

// The three actions that shift a command or one of its edges. AddCommandInProgress uses this to
// see when two different moves of one command combine into a whole move.
bool IsMoveAction(TCommandsInProgressAction Action) {
    return Action == cipaMoveCommand || Action == cipaMoveStartZeit || Action == cipaMoveDauer;
}

// The fade-area test is a range over the enum, so a mode inserted between its two ends would count
// as scaling too.
bool IsScaleMode(TMehrSpurmodus Mode) {
    return Mode == msmScaleCommand || (Mode >= msmMirevoObjectLoadObject_Scale_FadeInArea_Start &&
                                       Mode <= msmMirevoObjectLoadObject_Scale_FadeoutArea_End);
}

// The nearest integer, halves to the even neighbour; saturates far outside
// any position.
int64_t RoundPosition(double Value) {
    // The bound lies inside the int64_t range, which ends near 9.22e18, so llrint gets a value it
    // can represent. NaN would pass through std::clamp unchanged and therefore has its own test
    // first. In the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    constexpr double Bound = 9.0e18;
    if (std::isnan(Value)) return 0;
    return std::llrint(std::clamp(Value, -Bound, Bound));
}

}  // namespace

// Null while there is no track control, so callers test the result before using it.
TMehrSpurControlInProgress* TCommandListmanager::InProgressControl() const {
    return MehrSpurControl() ? MehrSpurControl()->InProgressControl() : nullptr;
}

// ---------------------------------------------------------------------------
// The set
// ---------------------------------------------------------------------------

TCommandsInProgressAction TCommandListmanager::GetCommandsInProgressAction(int Index) {
    return ActionOf(CommandInProgress(Index));
}

bool TCommandListmanager::GetCommandsInProgressMoveAddressAllowed(int Index) {
    const TCustomCommand* Command = CommandInProgress(Index);
    // Testing the command is enough because AddCommandInProgress hands an object to each command
    // it puts in the set, and ClearCommandsInProgress takes it away only when the set is emptied.
    return Command && Command->CommandInProgressObject()->MoveAddressAllowed;
}

void TCommandListmanager::SetCommandsInProgressMoveAddressAllowed(int Index, bool Value) {
    if (TCustomCommand* Command = CommandInProgress(Index))
        Command->CommandInProgressObject()->MoveAddressAllowed = Value;
}

bool TCommandListmanager::IsCommandInProgress(TCustomCommand* aCommand) const {
    return aCommand && aCommand->CommandInProgressObject();
}

bool TCommandListmanager::IsCommandsInProgressOwner(TCustomCommand* aCommand) const {
    // The null test comes first because the owner is null while no set is open, and a null
    // argument must not match it.
    return aCommand && aCommand == FCommandsInProgressOwner && !aCommand->CommandDeleted();
}

// Needs an owner, so ClearCommandsInProgress has to be called with the new owner before the set is
// filled. The result is true when the command is new to the set or its action changed from
// something other than cipaMoveCommand; adding it again with the same action gives false.
bool TCommandListmanager::AddCommandInProgress(TCustomCommand* aCommand, TCommandsInProgressAction aAction,
                                               bool AddAreaAction) {
    if (!FCommandsInProgressOwner || !aCommand) return false;
    bool Result = false;
    try {
        TCommandAccess Access(this, false);
        // The key is the command's address written as a number, so adding the same command twice
        // finds its entry instead of creating a second one.
        const QString Key = QString::number(reinterpret_cast<quintptr>(aCommand));
        auto Found = FCommandsInProgress.find(Key);
        TCommandsInProgressObject* Object = nullptr;
        if (Found != FCommandsInProgress.end()) {
            Object = Found->second.get();
            if (Object->Action != aAction) {
                // Read before the next line overwrites the old action.
                Result = Object->Action != cipaMoveCommand;
                // Two different move actions merge into a whole move: an entry with
                // cipaMoveStartZeit that is added again with cipaMoveDauer becomes
                // cipaMoveCommand, since both edges now follow the mouse. An entry that is already
                // cipaMoveCommand stays so when an edge move is added. In other combinations the
                // new action replaces the old one.
                Object->Action = IsMoveAction(Object->Action) && IsMoveAction(aAction) ? cipaMoveCommand : aAction;
            }
        } else {
            auto Created = std::make_unique<TCommandsInProgressObject>(aCommand);
            Created->Action = aAction;
            Object = Created.get();
            FCommandsInProgress.emplace(Key, std::move(Created));
            ContainsASCsNeedsUpdate();
            Result = true;
        }
        if (AddAreaAction) {
            // Tail points at the link, not at the node, so after the walk it names the empty slot
            // to fill, be it the head or the last NextSearchArea. The chain holds one area per
            // action, and the comparison uses the entry's action after merging, not the one passed
            // in.
            std::unique_ptr<TCommandsInProgressSearchArea>* Tail = &Object->SearchArea;
            bool Known = false;
            for (; *Tail; Tail = &(*Tail)->NextSearchArea) Known = Known || (*Tail)->Action == Object->Action;
            if (!Known) {
                *Tail = std::make_unique<TCommandsInProgressSearchArea>();
                (*Tail)->Action = Object->Action;
            }
        }
        // The command gets a plain pointer while the map keeps ownership. The pointer must
        // therefore be taken back before the map entry goes.
        aCommand->SetCommandInProgressObject(Object);
        aCommand->Refresh();
        ++FCommandInProgressLastChangedTag;
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("TCommandListManager.AddCommandInProgress() exception: "), E);
    }
    return Result;
}

// Empties the set and installs NewOwner, which may be null to end the drag. Unless Forced, a
// control that holds its mode on hold keeps both the set and the owner as they are. During
// shutdown nothing is touched.
void TCommandListmanager::ClearCommandsInProgress(TCustomCommand* NewOwner, bool Forced) {
    if (ApplicationIsShuttingDown.load()) return;
    if (!Forced)
        if (TMehrSpurControlInProgress* Control = InProgressControl(); Control && Control->MehrSpurModusOnHold())
            return;
    {
        TCommandAccess Access(this, false);
        if (Access.Granted() && !FCommandsInProgress.empty()) {
            // With a new owner the scaler keeps running, since only the set is being rebuilt; the
            // scaler is reset when nobody takes over.
            if (!NewOwner) Scaler_Reset();
            // The refreshes run in a loop of their own, while every command still has its
            // in-progress object. The second loop then detaches the commands, which must be done
            // before clear() destroys the objects they point to.
            for (auto& [Key, Object] : FCommandsInProgress) Object->Command->Refresh();
            for (auto& [Key, Object] : FCommandsInProgress) {
                Object->Command->SetCommandInProgressObject(nullptr);
                Object->SearchArea.reset();
                // Freed rather than only forgotten: scale data left in the
                // chain would outlive a command deleted before the reset.
                Object->Command->CommandScalerData_Release();
            }
            FCommandsInProgress.clear();
            ++FCommandInProgressLastChangedTag;
            ContainsASCsNeedsUpdate();
        }
    }
    // Set outside the block, so the owner changes even when the set was already empty. Filling a
    // fresh set depends on that.
    FCommandsInProgressOwner = NewOwner;
    CallIfSet(VisualTrackServices().SetEditMarkerPosition, int64_t{-1});
}

void TCommandListmanager::RefreshCommandsInProgress() {
    if (!UpdateCommands_Mode()) return;
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return;
    for (auto& [Key, Object] : FCommandsInProgress) Object->Command->Refresh();
}

// ---------------------------------------------------------------------------
// The drag step
// ---------------------------------------------------------------------------

bool TCommandListmanager::LimitMoveDeltaX(int64_t& DeltaX) {
    // Becomes true when a move carries a command over its neighbour into a free place. The stored
    // neighbours no longer fit then, and the caller has to compute them again.
    bool Passing = false;
    // A neighbour limits only when it stays put or moves just one edge.
    auto Counts = [](const TCustomCommand* Neighbour) { return Neighbour && ActionOf(Neighbour) != cipaMoveCommand; };
    // The commands of C's list that stay put and overlap [Lo, Hi].
    auto Obstacles = [](TCustomCommand* C, int64_t Lo, int64_t Hi) {
        // An overlap needs Lo below the other's end and its start below Hi, so commands that
        // merely touch the range do not count. Commands in the set are left out because they move
        // with the drag or are limited through the neighbour tests. A command without a list has
        // no obstacles.
        std::vector<TCustomCommand*> Result;
        TCommandList* List = C->ParentCommandList();
        if (!List) return Result;
        const int Last = List->IndexOfLastCommandInPosition(Hi, -1);
        for (int I = std::max(0, List->IndexOfFirstCommandBehindPosition(Lo, 0, -1)); I <= Last; ++I) {
            TCustomCommand* Other = List->GetCommand(I);
            if (Other && !Other->CommandInProgressObject() && Lo < Other->GetMaxPositionMinPossible() &&
                Other->GetMinPositionMaxPossible() < Hi)
                Result.push_back(Other);
        }
        return Result;
    };
    // All commands share one DeltaX, and each starts from what the earlier ones left of it. Once
    // it is 0 nothing can move, so the loop ends early.
    for (auto& [Key, Object] : FCommandsInProgress) {
        if (DeltaX == 0) break;
        TCustomCommand* C = Object->Command;
        TCustomCommand* P = Object->CheckPositionData.PrevCommand;
        TCustomCommand* N = Object->CheckPositionData.NextCommand;
        const int64_t MinMax = C->GetMinPositionMaxPossible();
        const int64_t MaxMin = C->GetMaxPositionMinPossible();
        switch (Object->Action) {
            case cipaMoveCommand:
                if (DeltaX < 0) {
                    // Keeps the start at 0 or later: a start of 20 with a DeltaX of -50 leaves
                    // -20.
                    if (C->PossibleStartZeit() + DeltaX < 0) DeltaX = -C->PossibleStartZeit();
                    if (!Counts(P) || MinMax + DeltaX >= P->GetMaxPositionMinPossible()) break;
                    // The previous command's end follows the mouse here, so only its start is a
                    // barrier. With that start at 40 and this command at 100, a DeltaX of -70
                    // becomes -59 and the command stops at 41.
                    if (ActionOf(P) == cipaMoveDauer && MinMax + DeltaX < P->GetMinPositionMaxPossible()) {
                        DeltaX = std::min<int64_t>(0, P->GetMinPositionMaxPossible() - MinMax + 1);
                    } else if (ActionOf(P) == cipaMoveStartZeit && MinMax + DeltaX < P->GetMaxPositionMinPossible()) {
                        // Here the previous command's start moves and its end stays, so the end is
                        // the barrier. The outer min with 0 keeps a leftward drag from turning
                        // into a rightward one when the two already overlap.
                        DeltaX = std::min<int64_t>(0, P->GetMaxPositionMinPossible() - MinMax + 1);
                    } else {
                        // The neighbour stands still or no longer blocks, so the target range
                        // itself is searched. Take a command at 100 to 150 and an obstacle at 60
                        // to 80: a DeltaX of -30 aims at 70 to 120, overlaps, and becomes -19,
                        // which stops it at 81. A DeltaX of -100 aims at 0 to 50, finds nothing,
                        // and jumps over the obstacle.
                        const auto Found = Obstacles(C, MinMax + DeltaX, MaxMin + DeltaX);
                        for (const TCustomCommand* Other : Found)
                            DeltaX =
                                std::max(DeltaX, std::min<int64_t>(0, Other->GetMaxPositionMinPossible() - MinMax + 1));
                        Passing = Passing || Found.empty();
                    }
                } else if (DeltaX > 0 && Counts(N) && N->GetMinPositionMaxPossible() < MaxMin + DeltaX) {
                    // Mirror image of the leftward case: a next command whose duration changes
                    // keeps its start, so that start is the barrier. If its start is what moves,
                    // its end takes that part instead.
                    if (ActionOf(N) == cipaMoveDauer && N->MinPosition() < C->MaxPosition() + DeltaX) {
                        DeltaX = std::max<int64_t>(0, N->MinPosition() - C->MaxPosition() - 1);
                    } else if (ActionOf(N) == cipaMoveStartZeit &&
                               N->GetMaxPositionMinPossible() < C->MaxPosition() + DeltaX) {
                        DeltaX = std::max<int64_t>(0, N->GetMaxPositionMinPossible() - C->MaxPosition() - 1);
                    } else {
                        // With this command ending at 150 and an obstacle starting at 200, a
                        // DeltaX of 70 would end at 220 and is cut to 49, so the end lands on 199.
                        const auto Found = Obstacles(C, MinMax + DeltaX, MaxMin + DeltaX);
                        for (const TCustomCommand* Other : Found)
                            DeltaX =
                                std::min(DeltaX, std::max<int64_t>(0, Other->GetMinPositionMaxPossible() - MaxMin - 1));
                        Passing = Passing || Found.empty();
                    }
                }
                break;
            case cipaMoveStartZeit:
                // The command applies its own limits first; the neighbour can then only cut what
                // is left.
                C->CheckDeltaX_MoveStartZeit(DeltaX);
                if (DeltaX < 0 && Counts(P)) {
                    // A previous command whose end is dragged too gives way by the same amount, so
                    // its start is the floor; otherwise its end is. Unlike a whole move, the edge
                    // may land exactly on the floor: from 100 with a floor of 80, a DeltaX of -30
                    // becomes -20.
                    const int64_t Floor =
                        ActionOf(P) == cipaMoveDauer ? P->GetMinPositionMaxPossible() : P->MaxPosition();
                    DeltaX = std::max(DeltaX, Floor - MinMax);
                }
                break;
            case cipaMoveDauer:
                C->CheckDeltaX_MoveDauer(DeltaX);
                if (DeltaX > 0 && Counts(N)) {
                    // The same idea for the end edge: if the next command's start moves along, the
                    // ceiling is its end, otherwise its start.
                    const int64_t Ceiling =
                        ActionOf(N) == cipaMoveStartZeit ? N->MaxPosition() : N->GetMinPositionMaxPossible();
                    DeltaX = std::min(DeltaX, Ceiling - C->MaxPosition());
                }
                break;
            default:
                break;
        }
    }
    return Passing;
}

// Returns false when the step is not for this set: another mode, a base command that is not the
// owner, or an empty set. True means the step is taken care of, even if nothing moved because the
// deltas were 0 or access was not granted. The deltas are references, so the caller sees the
// trimmed values.
bool TCommandListmanager::ProcessCommandsInProgress(TCustomCommand* BaseCommand, TMehrSpurmodus aMehrSpurModus,
                                                    int64_t& DeltaX, int& DeltaY, int64_t& DeltaX_Total) {
    const TEditModeServices& S = EditModeServices();
    // Ctrl without Alt locks the drag to the vertical direction. This happens before the mode
    // test, so the caller's DeltaX is cleared even when false is returned.
    if (CallOr(S.CtrlPressed, false) && !CallOr(S.AltPressed, false)) DeltaX = 0;
    const bool Handled = aMehrSpurModus == msmMoveStartZeit || aMehrSpurModus == msmMoveDauer ||
                         aMehrSpurModus == msmMoveCommand || IsScaleMode(aMehrSpurModus);
    if (!Handled || !BaseCommand || BaseCommand != FCommandsInProgressOwner || FCommandsInProgress.empty())
        return false;
    if (DeltaX == 0 && DeltaY == 0) return true;
    TCommandAccess Access(this, true);
    if (!Access.Granted()) return true;
    TSuspendCommandUpdates Suspension(*this, CommandsInProgressCount() > UpdateCommandsSuspendLimit);
    TMehrSpurControlInProgress* Control = InProgressControl();

    if (IsScaleMode(aMehrSpurModus)) {
        // In scale modes DeltaX only tells that the mouse moved; the area itself lives in
        // FScalerData. DeltaY and DeltaX_Total are left untouched.
        if (DeltaX != 0) {
            if (Control) Control->SetMerkeUndoVersion(true, true);
            // A marked area's scaling moves what lies outside it; the
            // load-object fade-area handles keep the mode their drag began
            // with (the inner bounds leave the rest of the command alone).
            if (aMehrSpurModus == msmScaleCommand) FScalerMode = smMoveOutside;
            // Two passes over the whole set, because one command's limit affects the scaling of
            // all. In the first, Scaler_CheckPositionForCommand may still narrow the shared area;
            // in the second it answers true at once and leaves the area as it is.
            for (TScalerAction Pass : {saCheckCommandsInProgress, saScale}) {
                FScalerAction = Pass;
                for (auto& [Key, Object] : FCommandsInProgress) Object->Command->CommandScaler_Scale(false);
            }
        }
        return true;
    }

    bool Recheck = false;
    if (DeltaX != 0) {
        if (Control) Control->SetMerkeUndoVersion(true, true);
        // Trimming may bring DeltaX to 0, which is why it is tested again below.
        Recheck = LimitMoveDeltaX(DeltaX);
    }
    if (DeltaX != 0) {
        // Adds the trimmed step, so the total matches the step handed to the commands rather than
        // the path of the mouse.
        DeltaX_Total += DeltaX;
        for (auto& [Key, Object] : FCommandsInProgress) {
            TCustomCommand* C = Object->Command;
            switch (Object->Action) {
                case cipaMoveCommand:
                    C->MoveStartZeit(DeltaX, false);
                    break;
                case cipaMoveStartZeit:
                    C->MoveStartZeitAndFitDauer(DeltaX);
                    break;
                case cipaMoveDauer:
                    C->MoveDauer(DeltaX);
                    break;
                default:
                    break;
            }
            C->Refresh();
            if (Object->Action == cipaIsDropTarget) C->Refresh();
        }
    }

    bool AddressesChanged = false;
    if (DeltaY != 0) {
        UpdateLists(false, true);
        const TClassRef& BaseSpurClass = BaseCommand->ClassType().SpurControlClass();
        std::vector<TCustomCommand*> Moving;
        // Only whole moves change address, and only for commands whose track class is the base
        // command's, since DeltaY counts tracks of that class. The classes are compared by the
        // identity of the class reference.
        for (auto& [Key, Object] : FCommandsInProgress)
            if (Object->Action == cipaMoveCommand && Object->MoveAddressAllowed &&
                &Object->Command->ClassType().SpurControlClass() == &BaseSpurClass)
                Moving.push_back(Object->Command);
        // All checks run before the first address changes, so the loop below applies one common
        // DeltaY to every moving command.
        for (TCustomCommand* C : Moving) {
            C->CheckMoveAddressDeltaY(DeltaY, true);
            C->UpdateConnections();
        }
        const TCommandsInProgressObject* BaseObject = BaseCommand->CommandInProgressObject();
        // The base command decides for the group: if its own address may not change, the others
        // keep theirs too.
        if (DeltaY != 0 && BaseObject && BaseObject->MoveAddressAllowed) {
            for (TCustomCommand* C : Moving) C->Setze_Address(C->Address() + DeltaY);
            AddressesChanged = !Moving.empty();
            for (auto& [Key, Object] : FCommandsInProgress)
                if (Object->Action == cipaIsDropTarget) Object->Command->Refresh();
        }
    }

    // After a change of address or a jump over a neighbour, the stored neighbours are stale. They
    // are computed anew here because LimitMoveDeltaX reads them in the next drag step.
    if (AddressesChanged || Recheck) {
        UpdateLists(false, true);
        for (auto& [Key, Object] : FCommandsInProgress) {
            Object->Command->CalcCheckPositionData(Object->CheckPositionData);
            if (Object->MoveAddressAllowed) Object->Command->CheckConnections(DeltaY);
        }
        if (AddressesChanged) AutoCreateAndEnableTracks(false, true);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Selection of the set, tracks
// ---------------------------------------------------------------------------

void TCommandListmanager::SelectAllCommandsInProgress(bool UnselectIfExisting) {
    // Works as a toggle when UnselectIfExisting is set. With 3 commands in progress and 3
    // selected, the selection shrinks to the actual command; with 2 selected, the whole set gets
    // selected. The test compares counts, not the commands themselves.
    TCommandAccess Access(this, true);
    if (!Access.Granted()) return;
    const TEditModeServices& S = EditModeServices();
    TCustomCommand* Actual = ActualCommand();
    const bool OldMultiSelect = MultiSelect;
    const bool OldSingleMode = SingleModeActive();
    TCustomCommand* Owner = FCommandsInProgressOwner;
    const int Selected = SelectedCommandsCount();
    if (UnselectIfExisting && Selected > 1 && Selected >= CommandsInProgressCount()) {
        UnSelectAll(Actual ? &Actual->ClassType() : nullptr);
        // Passing the current owner keeps it in place while the set is emptied, and Forced
        // overrides a mode on hold.
        ClearCommandsInProgress(Owner, true);
        SetActualCommand(Actual);
        if (Actual) Select(Actual);
    } else {
        std::vector<TCustomCommand*> Commands;
        // The commands are copied first so that the selection loop does not depend on the set
        // staying unchanged while Select runs.
        for (auto& [Key, Object] : FCommandsInProgress) Commands.push_back(Object->Command);
        // Multi-selection and single mode are switched on for the loop only, so that selecting one
        // command is meant to keep the previous ones; both old states are put back afterwards.
        MultiSelect = true;
        if (S.SetSingleModeActive) S.SetSingleModeActive(true);
        for (TCustomCommand* Command : Commands) Select(Command);
        MultiSelect = OldMultiSelect;
        if (S.SetSingleModeActive) S.SetSingleModeActive(OldSingleMode);
    }
    if (!Actual) return;
    // The hover state of the actual command: once with the pointer away from
    // the tracks, once with it back in place.
    const auto& CursorPos = WindowLayerServices().CursorPos;
    const QPoint Pointer = CursorPos ? CursorPos() : QPoint();
    for (const QPoint& At : {QPoint(Pointer.x(), 0), Pointer}) {
        if (S.SetCursorPos) S.SetCursorPos(At);
        CallIfSet(VisualTrackServices().SetCommandsInProgressListNeedsUpdate);
        Actual->IdleAction(GlobalGetTickCount());
    }
}

// Makes sure the chosen commands have a track at their address and asks for the one after it.
// Commands may occur twice when both sources are on; the second time the track is found and
// nothing is added.
void TCommandListmanager::AutoCreateAndEnableTracks(bool CheckSelectedCommands, bool CheckCommandsInProgress) {
    TMehrSpurControlInProgress* Control = InProgressControl();
    if (!Control) return;
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return;
    std::vector<TCustomCommand*> Commands;
    if (CheckSelectedCommands)
        for (int I = 0, Count = SelectedCommandsCount(); I < Count; ++I) Commands.push_back(GetSelectedCommands(I));
    if (CheckCommandsInProgress)
        for (auto& [Key, Object] : FCommandsInProgress) Commands.push_back(Object->Command);
    const bool WasVisible = Control->Visible();
    for (const TCustomCommand* Command : Commands) {
        if (!Command) continue;
        const TClassRef& SpurClass = Command->ClassType().SpurControlClass();
        const int Address = Command->Address();
        if (!Control->TrackOfClassAndAddress(SpurClass, Address, false)) {
            // Hidden while tracks are added; the earlier visibility is restored once after the
            // loop, followed by a single relayout.
            Control->SetVisible(false);
            // Stops when a track reaches the address or no track can be added
            // (a control answering the same address again counts as that).
            int Previous = -1;
            // If tracks reach address 3 and the command sits at 6, AddTrack answers 4, 5 and 6,
            // and the loop ends at 6. An answer of -1 ends it at once, because Previous starts at
            // -1.
            for (int Added = Control->AddTrack(-1, SpurClass, false, true); Added > Previous && Added < Address;
                 Added = Control->AddTrack(-1, SpurClass, false, true))
                Previous = Added;
        }
        // Asks for one more track beyond the command, unless its address is already the highest
        // its class allows.
        if (Address < Command->ClassType().MAXAddress()) Control->TrackOfClassAndAddress(SpurClass, Address + 1, true);
    }
    Control->SetVisible(WasVisible);
    Control->RelayoutTracks();
}

// ---------------------------------------------------------------------------
// Scaling
// ---------------------------------------------------------------------------

void TCommandListmanager::Scaler_Init(TScalerMode NewScaler_Mode, bool DontShowScaleAreas,
                                      bool BuildCommandsInProgressListAnUndoMerkenIfActualCommanIsLoadObjectCommand) {
    // The reset comes first because it frees the old scale data and clears the active flag, which
    // is set again at the end. It leaves FScalerData alone, so the area invalidated below is the
    // one stored there last.
    Scaler_Reset();
    FScalerMode = NewScaler_Mode;
    FScaler_DontShowScaleAreas = DontShowScaleAreas;
    FScaler_SingleMode = SingleModeActive();
    FitPositionsToPossiblePositions_All();
    TMehrSpurControlInProgress* Control = InProgressControl();
    if (BuildCommandsInProgressListAnUndoMerkenIfActualCommanIsLoadObjectCommand) {
        TCustomCommand* Actual = ActualCommand();
        // The second service is asked only if the first did not answer true. If neither does, no
        // undo step is recorded.
        if (Actual && (CallOr(AudioServices().WaveReferenceUpdateCommandsInProgressList, false, Actual) ||
                       CallOr(VisualTrackServices().LoadObjectUpdateCommandsInProgressList, false, Actual))) {
            // Without a control the step is named after msmIdle, and the clamp keeps an
            // out-of-range mode inside the name table.
            const int Mode = Control ? Control->MehrSpurModus() : msmIdle;
            MerkeUndoStep(QString::fromUtf8(MehrSpurModusNames[std::clamp(Mode, 0, MehrSpurModusCount - 1)]), true,
                          false);
        }
    }
    if (!DontShowScaleAreas && !ApplicationFormClosed.load())
        if (TBaseCustomMehrSpurControl* Tracks = MehrSpurControl())
            Tracks->InvalidateArea_TracksOfClassAndAddress(FScalerData.Scaler_AreaStart, FScalerData.Scaler_AreaEnd,
                                                           nullptr, -1, nullptr);
    FScalerActive = true;
}

// The loop ends only because deleting the first object moves the head of the chain on; a
// destructor that stopped unlinking would break this. Calling it twice is harmless, as the tracks
// are redrawn only if the scaler was active.
void TCommandListmanager::Scaler_Reset() {
    // Each object unlinks itself from the chain and from its command.
    while (FFirstCommandScalerDataObject) delete FFirstCommandScalerDataObject;
    if (FScalerActive && !ApplicationFormClosed.load())
        if (TBaseCustomMehrSpurControl* Tracks = MehrSpurControl())
            Tracks->Invalidate_Tracks(false, false, nullptr, false);
    FScalerActive = false;
}

// A negative AreaStart or AreaEnd stands for the initial value, so a fresh scaling can begin with
// a factor of 1.
void TCommandListmanager::Scaler_SetData(int64_t AreaStart_Init, int64_t AreaEnd_Init, bool MoveAreaStart,
                                         int64_t AreaStart, int64_t AreaEnd) {
    FScalerActive = true;
    FScalerData.Scaler_MoveAreaStart = MoveAreaStart;
    // The initial area is kept at least 1 long, since its length is the divisor of the factor. The
    // dragged edge gives way: for 500 to 500 the area becomes 499 to 500 when the start is
    // dragged, otherwise 500 to 501.
    if (AreaEnd_Init < AreaStart_Init + 1) {
        if (MoveAreaStart)
            AreaStart_Init = AreaEnd_Init - 1;
        else
            AreaEnd_Init = AreaStart_Init + 1;
    }
    FScalerData.Scaler_AreaStart_Init = AreaStart_Init;
    FScalerData.Scaler_AreaEnd_Init = AreaEnd_Init;
    FScalerData.Scaler_LengthArea_Init = AreaEnd_Init - AreaStart_Init;
    if (FScalerData.Scaler_LengthArea_Init == 0) FScalerData.Scaler_LengthArea_Init = 1;
    // Must follow the initial fields, because Scaler_SetScaling compares against them and divides
    // by their length.
    Scaler_SetScaling(AreaStart < 0 ? AreaStart_Init : AreaStart, AreaEnd < 0 ? AreaEnd_Init : AreaEnd, true);
}

// The step is added to the current area, not the initial one, so successive calls accumulate. The
// edge that is not dragged keeps its place.
void TCommandListmanager::Scaler_SetDeltaX(int64_t DeltaX) {
    if (FScalerData.Scaler_MoveAreaStart)
        Scaler_SetScaling(FScalerData.Scaler_AreaStart + DeltaX, FScalerData.Scaler_AreaEnd, true);
    else
        Scaler_SetScaling(FScalerData.Scaler_AreaStart, FScalerData.Scaler_AreaEnd + DeltaX, true);
}

bool TCommandListmanager::Scaler_SetScaling(int64_t DestStart, int64_t DestEnd, bool InvalidateTracks) {
    // When the edges meet or cross, the edge still at its initial position stays and the other is
    // put 1 away. With an initial area of 100 to 200, a request for 100 to 90 becomes 100 to 101.
    if (DestStart + 1 >= DestEnd) {
        if (DestStart == FScalerData.Scaler_AreaStart_Init)
            DestEnd = DestStart + 1;
        else if (DestEnd == FScalerData.Scaler_AreaEnd_Init)
            DestStart = DestEnd - 1;
    }
    // Runs before the new edges are stored, because the redrawn range has to span both the old
    // area and the new one.
    if (InvalidateTracks && !FScaler_DontShowScaleAreas)
        if (TBaseCustomMehrSpurControl* Tracks = MehrSpurControl())
            Tracks->InvalidateArea_TracksOfClassAndAddress(std::min(DestStart, FScalerData.Scaler_AreaStart),
                                                           std::max(DestEnd, FScalerData.Scaler_AreaEnd), nullptr, -1,
                                                           nullptr);
    FScalerData.Scaler_AreaStart = DestStart;
    FScalerData.Scaler_AreaEnd = DestEnd;
    FScalerData.Scaler_LengthArea = DestEnd - DestStart;
    // An area of 100 to 200 stretched to 100 to 250 gives 150 / 100 = 1.5.
    FScalerData.Scaler_Factor =
        static_cast<double>(FScalerData.Scaler_LengthArea) / static_cast<double>(FScalerData.Scaler_LengthArea_Init);
    Scaler_CheckScaleFactor();
    FScalerData.Scaler_FactorOK = true;
    return true;
}

bool TCommandListmanager::Scaler_CheckScaleFactor() {
    double& Factor = FScalerData.Scaler_Factor;
    // An unusable factor falls back to 1, which keeps lengths as they are. The rest is held
    // between 0.001 and 1000; a negative factor also ends up at 0.001, so scaling does not mirror
    // positions.
    if (!std::isfinite(Factor) || Factor == 0.0)
        Factor = 1.0;
    else if (Factor > 1000.0)
        Factor = 1000.0;
    else if (Factor < 0.001)
        Factor = 0.001;
    FScalerData.Scaler_FactorOK = true;
    return true;
}

int64_t TCommandListmanager::Scaler_Scale(int64_t aPos, bool DoPartialScale, bool* MovedMosition) {
    const TScalerData& D = FScalerData;
    if (MovedMosition) *MovedMosition = false;
    // Both initial edges count as inside. Outside them, smMoveOutside shifts a position by as much
    // as the nearer edge has moved, and other partial modes leave it alone. With 100 to 200
    // stretched to 100 to 250, position 300 goes to 350 and 50 stays. MovedMosition reports that
    // the position was not scaled, even if it did not change.
    if (DoPartialScale && FScalerMode != smScaleAll &&
        (aPos < D.Scaler_AreaStart_Init || aPos > D.Scaler_AreaEnd_Init)) {
        if (FScalerMode == smMoveOutside)
            aPos += aPos < D.Scaler_AreaEnd_Init ? D.Scaler_AreaStart - D.Scaler_AreaStart_Init
                                                 : D.Scaler_AreaEnd - D.Scaler_AreaEnd_Init;
        if (MovedMosition) *MovedMosition = true;
        return aPos;
    }
    // The mapping is anchored at the edge that is not dragged, so that edge is met exactly even if
    // the factor was clamped. With 100 to 200 changed to 50 to 200, the factor is 1.5 and position
    // 150 becomes (150 - 200) * 1.5 + 200 = 125. Dragging the end to 250 instead takes 150 to 175.
    if (D.Scaler_MoveAreaStart)
        return RoundPosition(static_cast<double>(aPos - D.Scaler_AreaEnd_Init) * D.Scaler_Factor +
                             static_cast<double>(D.Scaler_AreaEnd));
    return RoundPosition(static_cast<double>(aPos - D.Scaler_AreaStart_Init) * D.Scaler_Factor +
                         static_cast<double>(D.Scaler_AreaStart));
}

bool TCommandListmanager::Scaler_CheckPositionForCommand(TCustomCommand* CheckCommand, int64_t CheckPosition,
                                                         int64_t InitPosition, bool TrueAdjustScale_FalseAdjustMove,
                                                         int64_t OffsetPosition, int64_t MinPosPossible,
                                                         int64_t MaxPosPossible) {
    // Nothing is limited without scale data, which holds the neighbours, nor in the final saScale
    // pass, where the area has to stay as the checking pass left it.
    if (!CheckCommand || !CheckCommand->CommandScalerData() || FScalerAction == saScale) return true;
    const TCommandCheckPositionData& Neighbours = CheckCommand->CommandScalerData()->CheckPositionData;
    // A neighbour is a barrier only if it is not scaled along. Which commands are depends on the
    // pass: the selection for saCheckSelected, otherwise the set in progress.
    auto Fixed = [this](const TCustomCommand* Neighbour) {
        if (!Neighbour) return false;
        return FScalerAction == saCheckSelected ? !Neighbour->Selected() : !Neighbour->CommandInProgressObject();
    };
    const int64_t C = CheckPosition + OffsetPosition;
    bool Result = true;
    auto Adjust = [&](int64_t Limit) {
        if (!AdjustScalerToLimit(Limit, CheckPosition, InitPosition, TrueAdjustScale_FalseAdjustMove, OffsetPosition)) {
            FScalerData.Scaler_FactorOK = false;
            Result = false;
        }
    };
    // CheckPosition is the scaled position and C adds the offset, so the limits are compared with
    // C. A value of -1 for MinPosPossible or MaxPosPossible means there is no such limit. One
    // limit that cannot be met makes the whole check fail, though the remaining ones are still
    // tried.
    if (Fixed(Neighbours.PrevCommand) && C < Neighbours.PrevCommandMaxPos) Adjust(Neighbours.PrevCommandMaxPos);
    if (MinPosPossible != -1 && C < MinPosPossible) Adjust(MinPosPossible);
    if (Fixed(Neighbours.NextCommand) && Neighbours.NextCommandMinPos < C) Adjust(Neighbours.NextCommandMinPos);
    if (MaxPosPossible != -1 && MaxPosPossible < C) Adjust(MaxPosPossible);
    return Result;
}

// Changes the shared area so that the checked position meets Limit, either by taking back part of
// the scaling or by shifting the moved edges. InitPosition is where the position was before
// scaling. False means the scaling has no influence on it.
bool TCommandListmanager::AdjustScalerToLimit(int64_t Limit, int64_t CheckPosition, int64_t InitPosition,
                                              bool TrueAdjustScale_FalseAdjustMove, int64_t OffsetPosition) {
    const TScalerData& D = FScalerData;
    const bool StartMoved = D.Scaler_AreaStart != D.Scaler_AreaStart_Init;
    const bool EndMoved = D.Scaler_AreaEnd != D.Scaler_AreaEnd_Init;
    if (TrueAdjustScale_FalseAdjustMove) {
        if (StartMoved && EndMoved) return true;
        // A position that did not move under the scaling cannot be brought
        // onto the limit by it.
        if (InitPosition == CheckPosition) return false;
        // Share is how far the position must go back towards where it began, and the dragged edge
        // goes back by the same share, as both move in proportion. Say 100 to 200 was stretched to
        // 300, taking position 150 to 200, and the limit is 180: the share is -20 / -50 = 0.4, the
        // end returns to 260, and 150 now maps to 180.
        const double Share =
            static_cast<double>(Limit - CheckPosition) / static_cast<double>(InitPosition - CheckPosition);
        if (!StartMoved)
            return Scaler_SetScaling(
                D.Scaler_AreaStart,
                RoundPosition(static_cast<double>(D.Scaler_AreaEnd) +
                              Share * static_cast<double>(D.Scaler_AreaEnd_Init - D.Scaler_AreaEnd)),
                true);
        return Scaler_SetScaling(
            RoundPosition(static_cast<double>(D.Scaler_AreaStart) +
                          static_cast<double>(D.Scaler_AreaStart_Init - D.Scaler_AreaStart) * Share),
            D.Scaler_AreaEnd, true);
    }
    const int64_t C = CheckPosition + OffsetPosition;
    // Both edges moved means the area is shifted as a whole, so its length is kept. With a length
    // of 50, no offset and a limit of 300, a position of 320 gives 250 to 300, while one of 280
    // gives 300 to 350.
    if (StartMoved && EndMoved) {
        const int64_t Length = D.Scaler_AreaEnd - D.Scaler_AreaStart;
        const int64_t Start = C < Limit ? Limit - OffsetPosition : Limit - OffsetPosition - Length;
        return Scaler_SetScaling(Start, Start + Length, false);
    }
    if (StartMoved) {
        // The start edge is shifted by the distance between C and the limit: C at 75 and a limit
        // of 80 move it by 5. A position at or beyond the area's end does not depend on the start,
        // so the area stays.
        if (CheckPosition < D.Scaler_AreaEnd)
            return Scaler_SetScaling(D.Scaler_AreaStart + Limit - CheckPosition - OffsetPosition, D.Scaler_AreaEnd,
                                     false);
        return true;
    }
    // The counterpart for a dragged end: only positions behind the area's start follow it.
    if (D.Scaler_AreaStart < CheckPosition)
        return Scaler_SetScaling(D.Scaler_AreaStart, D.Scaler_AreaEnd + Limit - CheckPosition - OffsetPosition, false);
    return true;
}
