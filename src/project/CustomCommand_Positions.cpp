// How a command turns the start and duration asked for into the positions it
// really takes among its neighbours, and the operations that move, stretch,
// re-address, snap and scale it.

#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace {

// A null command, or one with no in-progress object, gives cipaNull, so the result of a neighbour
// lookup can be passed in unchecked.
TCommandsInProgressAction PositionsActionOf(const TCustomCommand* Command) {
    return Command && Command->CommandInProgressObject() ? Command->CommandInProgressObject()->Action : cipaNull;
}

// Position arithmetic that cannot overflow: positions stay far below the
// 64-bit range, deltas from callers need not.
int64_t AddPositions(int64_t A, int64_t B) {
    int64_t Sum = 0;
    // Two addends can only overflow when they have the same sign, so the sign of B alone tells
    // which end of the range to return.
    if (__builtin_add_overflow(A, B, &Sum))
        return B > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return Sum;
}

// Sets a re-entry flag for one scope.
class TReentryGuard {
public:
    // The destructor sets the flag to false rather than back to its former value, so callers must
    // test the flag and leave before they create a guard.
    explicit TReentryGuard(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TReentryGuard() { FFlag = false; }
    // A copy would clear the flag when it dies, while the first guard is still in its scope.
    TReentryGuard(const TReentryGuard&) = delete;
    TReentryGuard& operator=(const TReentryGuard&) = delete;

private:
    bool& FFlag;
};

// In these two actions the scaling code only hands the calculated positions to the scaler; the
// command itself is changed under saScale alone.
bool IsCheckPass(TScalerAction Action) { return Action == saCheckSelected || Action == saCheckCommandsInProgress; }

}  // namespace

// ---------------------------------------------------------------------------
// Neighbours
// ---------------------------------------------------------------------------

bool TCustomCommand::NeighboursReady() const {
    // Neighbours count only if the list belongs to this command's present address and class and is
    // in order. The class is compared by identity, not by name. The limit calculations and
    // CheckDauer ask this before they rely on a previous or next command.
    const TCommandList* List = FParentCommandList;
    return List && List->CommandAddress() == FAddress && &List->CommandClass() == &ClassType().CommandClass() &&
           !List->NeedsSorting();
}

void TCustomCommand::FlagNeighboursForRecalc() {
    if (TCustomCommand* Prev = CommandAtRelativePos(-1, true)) Prev->NeedsRecalcCalulatedPositions();
    if (TCustomCommand* Next = CommandAtRelativePos(1, true)) Next->NeedsRecalcCalulatedPositions();
}

// The area runs from the own start up to, but not including, the next command's start; the
// duration plays no part. With starts at 100 and 250, positions 100 to 249 belong to this command
// and 250 to the next. The last command owns everything from its start on.
bool TCustomCommand::PositionInCommandArea(int64_t Position) {
    if (Position < FPossibleStartZeit) return false;
    const TCustomCommand* Next = CommandAtRelativePos(1, false);
    return !Next || Next->FPossibleStartZeit > Position;
}

void TCustomCommand::CalcCheckPositionData(TCommandCheckPositionData& CheckPositionData) {
    TCustomCommand* Prev = CommandAtRelativePos(-1, false);
    TCustomCommand* Next = CommandAtRelativePos(1, false);
    CheckPositionData.PrevCommand = Prev;
    CheckPositionData.NextCommand = Next;
    // A missing neighbour is replaced by the widest bound, 0 before and the largest 64-bit value
    // after, so users of the data can compare without testing for null.
    CheckPositionData.PrevCommandMaxPos = Prev ? Prev->GetMaxPosition() : 0;
    CheckPositionData.NextCommandMinPos = Next ? Next->GetMinPosition() : std::numeric_limits<int64_t>::max();
}

// ---------------------------------------------------------------------------
// Editing forms
// ---------------------------------------------------------------------------

bool TCustomCommand::Setze_StartZeit(int64_t nSZ) {
    // The result tells whether the start really taken has changed, not whether the request was
    // accepted.
    if (FCommandDeleted) return false;
    const int64_t OldStart = FPossibleStartZeit;
    const int64_t Target = RasterPosition(nSZ);
    TCustomCommandListmanager* Manager = FParentCommandListManager;
    // Without command access only the value is stored: neighbours are neither looked up nor
    // recalculated, and nothing is repainted from here.
    if (!Manager || !Manager->AllowCommandsAccess_Mode()) {
        SetStartZeit(Target);
        return FPossibleStartZeit != OldStart;
    }
    // The comparison uses the snapped target, so a request that snaps back to the present start
    // ends here without touching the neighbours.
    if (Target == FPossibleStartZeit) return false;
    TCommandAccess Access(Manager, false);
    if (!Access.Granted()) return false;
    // Remember neighbours and indexes before the move: the new start can change the order of the
    // list, and afterwards the old neighbours could no longer be found from here.
    TCustomCommand* Prev = CommandAtRelativePos(-1, false);
    TCustomCommand* Next = CommandAtRelativePos(1, false);
    const int OldIndex = FCommandList_Index;
    const int OldChannelIndex = FChannelbasedCommandList_Index;
    // Repaint once before and once after the change, because the area is worked out from the
    // neighbours the command has at that moment.
    Refresh();
    SetStartZeit(nSZ);
    CheckRecalcCalulatedPositions(false, true);
    Refresh();
    // A neighbour of a fixed duration only needs the repaint; the others may
    // reach further or less far now.
    auto UpdateNeighbour = [](TCustomCommand* Neighbour) {
        if (!Neighbour) return;
        // The test for a fixed duration comes first and skips the recalculation. For the others
        // the recalculation is forced, since none of their own flags need be set when only this
        // command moved.
        if (Neighbour->ClassType().Dauer_IsFixed() || Neighbour->CheckRecalcCalulatedPositions(true, true))
            Neighbour->Refresh();
    };
    UpdateNeighbour(Prev);
    UpdateNeighbour(Next);
    // The command has changed its place, so the commands it now lies between need the same update.
    // One that is still on the same side was handled above and is left out.
    if (OldIndex != FCommandList_Index || OldChannelIndex != FChannelbasedCommandList_Index) {
        if (TCustomCommand* NewPrev = CommandAtRelativePos(-1, false); NewPrev != Prev) UpdateNeighbour(NewPrev);
        if (TCustomCommand* NewNext = CommandAtRelativePos(1, false); NewNext != Next) UpdateNeighbour(NewNext);
    }
    return FPossibleStartZeit != OldStart;
}

// True means the request was passed on, even if the duration taken stays the same because the next
// command limits it.
bool TCustomCommand::Setze_Dauer(int64_t nD) {
    if (FCommandDeleted || ClassType().Dauer_IsFixed()) return false;
    const bool Repaint = FParentCommandListManager && FParentCommandListManager->UpdateCommands_Mode();
    if (Repaint) Refresh();
    SetDauer(nD);
    if (Repaint) Refresh();
    return true;
}

void TCustomCommand::Setze_Address(int nAddress) {
    if (FCommandDeleted || nAddress == FAddress) return;
    TCustomCommandListmanager* Manager = FParentCommandListManager;
    if (!Manager || !Manager->AllowCommandsAccess_Mode()) {
        SetAddress(nAddress);
        return;
    }
    TCommandAccess Access(Manager, false);
    if (!Access.Granted()) return;
    // Fetch the old neighbours before the address changes; after that, relative lookups are meant
    // for the new surroundings.
    TCustomCommand* Prev = CommandAtRelativePos(-1, false);
    TCustomCommand* Next = CommandAtRelativePos(1, false);
    SetAddress(nAddress);
    // First the command and its neighbours at the new address are checked, then the two it left
    // behind, which may now reach further because this command no longer stands between them.
    CheckDauer(true);
    CheckPrevDauer(true);
    CheckNextDauer(true);
    for (TCustomCommand* Neighbour : {Prev, Next})
        if (Neighbour) {
            Neighbour->CheckDauer(true);
            Neighbour->Refresh();
        }
    // The current track follows the actual command.
    if (Manager->ActualCommand() == this)
        if (auto* Owner = dynamic_cast<TCommandListmanager*>(Manager))
            if (auto* Control = Owner->MehrSpurControl() ? Owner->MehrSpurControl()->SelectionControl() : nullptr)
                Control->SetActualSpurControlOfClassAndAddress(ClassType().SpurControlClass(), FAddress);
    Manager->SetNeeds(cmnRecalcSelectedAreasList);
    if (FSelected) Manager->ContainsSelectedCommandsNeedsUpdate();
}

bool TCustomCommand::MoveStartZeit(int64_t Delta, bool /*DoCheckTimes*/) {
    // The delta is added to the requested start, not to the one taken. MoveStartZeitAndFitDauer
    // starts from the position taken instead.
    return Setze_StartZeit(AddPositions(FStartZeit, Delta));
}

// Here too the requested value is the base: with 500 requested but only 300 possible, a delta of
// 50 asks for 550, not 350.
bool TCustomCommand::MoveDauer(int64_t Delta) { return Setze_Dauer(AddPositions(FDauer, Delta)); }

void TCustomCommand::MoveStartZeitAndFitDauer(int64_t Delta) {
    // Take the end before the start moves, as it is the fixed point. With start 100, duration 50
    // and a delta of 20 the end stays 150, the start becomes 120 and the duration 30. The duration
    // is measured from the start really reached, which snapping may have altered.
    const int64_t RequestedEnd = FStartZeit + FDauer;
    Setze_StartZeit(AddPositions(FPossibleStartZeit, Delta));
    SetDauer(RequestedEnd - FPossibleStartZeit);
}

// Gives up what was asked for beyond the present limits. A command that wanted 500 but got 300 now
// wants 300, and will not grow back by itself when the next command moves away, unless it
// stretches to the next one.
bool TCustomCommand::FitPositionsToPossiblePositions() {
    const bool Changed = FStartZeit != FPossibleStartZeit || FDauer != FPossibleDauer;
    FStartZeit = FPossibleStartZeit;
    FDauer = FPossibleDauer;
    if (Changed) IncListLayoutTag();
    return Changed;
}

// ---------------------------------------------------------------------------
// Limits
// ---------------------------------------------------------------------------

void TCustomCommand::CheckDeltaX(TMehrSpurmodus MehrSpurModus, int64_t& DeltaX) {
    // Other modes leave DeltaX as it is.
    if (MehrSpurModus == msmMoveStartZeit)
        CheckDeltaX_MoveStartZeit(DeltaX);
    else if (MehrSpurModus == msmMoveDauer)
        CheckDeltaX_MoveDauer(DeltaX);
}

void TCustomCommand::CheckDeltaX_MoveStartZeit(int64_t& DeltaX) {
    // To the right the start may go as far as the command's own end; to the left the previous
    // command sets the limit.
    if (DeltaX > FPossibleDauer)
        DeltaX = FPossibleDauer;
    else if (DeltaX < 0)
        CalcMinPossibleStartZeit(&DeltaX);
}

void TCustomCommand::CheckDeltaX_MoveDauer(int64_t& DeltaX) {
    // The duration can shrink to 0 but not below. Any other delta, including a small negative one,
    // is checked against the room before the next command.
    if (DeltaX < -FPossibleDauer)
        DeltaX = -FPossibleDauer;
    else
        CalcMaxPossibleDauer(&DeltaX);
}

// Returns the longest duration that fits before the next command. If DeltaX is given it is only
// ever cut down to that limit. When no limit can be determined, CommandPositionLimit is returned
// and DeltaX stays untouched.
int64_t TCustomCommand::CalcMaxPossibleDauer(int64_t* DeltaX) {
    TCustomCommandListmanager* Manager = FParentCommandListManager;
    if (!Manager) return CommandPositionLimit;
    TCommandAccess Access(Manager, false);
    if (!Access.Granted() || !NeighboursReady()) return CommandPositionLimit;
    TCustomCommand* Next = CommandAtRelativePos(1, false);
    if (!Next) return CommandPositionLimit;
    // Commands edited together: a next command moved along never limits, one
    // whose start moves may be overlapped up to its end.
    bool Overlap = false;
    if (FCommandInProgressObject) {
        if (PositionsActionOf(Next) == cipaMoveCommand) return CommandPositionLimit;
        Overlap = PositionsActionOf(Next) == cipaMoveStartZeit;
    }
    // Reach is read from the next command's derived positions, so pending changes there must be
    // worked in first.
    Next->CheckRecalcCalulatedPositions(false, false);
    const int64_t Reach =
        ClassType().CanCrossfade() || Overlap ? Next->GetMaxPosition() : Next->GetMinPositionMaxPossible();
    // The command ends one position before Reach: with Reach 1000 and start 400 the limit is 599
    // and the end 999. A Reach at or before the start gives 0, never a negative duration.
    const int64_t Limit = std::max<int64_t>(Reach - FPossibleStartZeit - 1, 0);
    // With a limit of 599 and a duration of 500, a delta of 200 becomes 99. The saturating sum
    // keeps a huge delta from wrapping round and passing the test.
    if (DeltaX && AddPositions(FPossibleDauer, *DeltaX) > Limit) *DeltaX = Limit - FPossibleDauer;
    return Limit;
}

// Counterpart of CalcMaxPossibleDauer for the left side. A result of 0 stands for no limit, and
// DeltaX is then unchanged. This also applies when the previous command is being moved along.
int64_t TCustomCommand::CalcMinPossibleStartZeit(int64_t* DeltaX) {
    TCustomCommandListmanager* Manager = FParentCommandListManager;
    if (!Manager) return 0;
    TCommandAccess Access(Manager, false);
    if (!Access.Granted() || !NeighboursReady()) return 0;
    TCustomCommand* Prev = CommandAtRelativePos(-1, false);
    if (!Prev || PositionsActionOf(Prev) == cipaMoveCommand) return 0;
    const bool Overlap = PositionsActionOf(Prev) == cipaMoveStartZeit;
    Prev->CheckRecalcCalulatedPositions(false, false);
    // With a crossfade or a moving start the command may lie over the previous one, but must still
    // start after that one's start. Otherwise it must start after its end.
    const int64_t Reach = ClassType().CanCrossfade() || Overlap ? Prev->FPossibleStartZeit : Prev->GetMaxPosition();
    const int64_t Limit = std::max<int64_t>(Reach + 1, 0);
    // If the previous command reaches 300 the limit is 301; from start 350 a delta of -100 is then
    // reduced to -49.
    if (DeltaX && AddPositions(FPossibleStartZeit, *DeltaX) < Limit) *DeltaX = Limit - FPossibleStartZeit;
    return Limit;
}

// Returns how much of DeltaX is allowed and changes nothing. A result of 0 also covers a missing
// manager and refused access.
int64_t TCustomCommand::CheckMoveStartZeitAndFitDauer(int64_t DeltaX) {
    TCustomCommandListmanager* Manager = FParentCommandListManager;
    if (DeltaX == 0 || !Manager) return 0;
    TCommandAccess Access(Manager, false);
    if (!Access.Granted()) return 0;
    if (DeltaX > 0) {
        // The end stays in place during this move, so the start can use up at most the whole
        // duration. A fixed duration cannot shrink; there the next command's start is the bound.
        if (!ClassType().Dauer_IsFixed()) return std::min(DeltaX, FPossibleDauer);
        const TCustomCommand* Next = CommandAtRelativePos(1, false);
        return Next ? std::min(DeltaX, Next->FPossibleStartZeit - FPossibleStartZeit) : DeltaX;
    }
    const TCustomCommand* Prev = CommandAtRelativePos(-1, false);
    if (Prev && AddPositions(FPossibleStartZeit, DeltaX) < Prev->FPossibleStartZeit)
        return Prev->FPossibleStartZeit - FPossibleStartZeit;
    // Keeps the start from going below 0: from start 40 a delta of -100 becomes -40.
    return std::max(DeltaX, -FPossibleStartZeit);
}

void TCustomCommand::CheckMoveAddressDeltaY(int& DeltaY, bool /*TrueCommandsInProgress_FalseSelected*/) {
    // The sum is formed in 64 bits so that a large DeltaY cannot overflow int. With a highest
    // address of 8, address 6 and a DeltaY of 5 give 2.
    const int64_t Target = int64_t(FAddress) + DeltaY;
    if (Target < ClassType().MINAddress())
        DeltaY = ClassType().MINAddress() - FAddress;
    else if (Target > ClassType().MAXAddress())
        DeltaY = ClassType().MAXAddress() - FAddress;
}

// ---------------------------------------------------------------------------
// Derived positions
// ---------------------------------------------------------------------------

bool TCustomCommand::CheckRecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer) {
    // Recalculating one command can lead through its neighbours back to itself; the flag ends that
    // circle.
    if (CheckRecalcCalulatedPositions_Rekursion || FCommandList_Index == -1) return false;
    // A command whose duration is shortened passes this test on every call, even with no flag set,
    // because the room it lacks may have become free.
    if (!ForcedUpdate && !FNeedsCheckDauer && !FNeedsRecalcCalulatedPositions && FPossibleDauer == FDauer) return false;
    TReentryGuard Guard(CheckRecalcCalulatedPositions_Rekursion);
    // Clear the flag before the calculation, so that a new request raised during it is not wiped
    // out.
    FNeedsRecalcCalulatedPositions = false;
    // The result comes from CheckDauer and tells only whether the duration changed; the end and
    // the maximum position are renewed either way.
    const bool Result = RecalcCalulatedPositions(ForcedUpdate, DoCheckDauer);
    // Derived positions (and a neighbour's, for some classes) may have moved.
    IncListLayoutTag();
    Refresh();
    return Result;
}

bool TCustomCommand::TryUpdate_Command() {
    // Has its own re-entry flag, apart from the one in CheckRecalcCalulatedPositions, and does
    // nothing while loading or while the manager does not update commands.
    if (Update_Command_Rekursion || !FParentCommandListManager || !FParentCommandListManager->UpdateCommands_Mode() ||
        Services_GetIsLoading())
        return false;
    TReentryGuard Guard(Update_Command_Rekursion);
    return CheckRecalcCalulatedPositions(false, true);
}

bool TCustomCommand::RecalcCalulatedPositions(bool ForcedUpdate, bool DoCheckDauer) {
    bool Result = false;
    if (ForcedUpdate || DoCheckDauer || FNeedsCheckDauer || FPossibleDauer != FDauer) Result = CheckDauer(true);
    // Must follow CheckDauer, which may have changed the duration. It is done here as well because
    // CheckDauer leaves the end alone when the duration stays equal, though the start may have
    // moved.
    FEndZeit = FPossibleStartZeit + FPossibleDauer;
    FMaxPosition = FEndZeit;
    // The project's length is that of the last commands of the lists.
    if (FParentCommandListManager && FParentCommandList && FCommandList_Index == FParentCommandList->CommandCount() - 1)
        FParentCommandListManager->SetNeeds(cmnUpdateMaxPositionInProjekt);
    return Result;
}

// Works out the duration taken from the requested one and the room available. Returns true only if
// it changed; the requested FDauer is left as it is.
bool TCustomCommand::CheckDauer(bool ForcedCheck) {
    if (ClassType().Dauer_IsFixed()) {
        FNeedsCheckDauer = false;
        return false;
    }
    TCustomCommandListmanager* Manager = FParentCommandListManager;
    if (FCommandList_Index == -1 || !Manager) return false;
    if (!ForcedCheck && !FNeedsCheckDauer && !FNeedsRecalcCalulatedPositions && FPossibleDauer == FDauer) return false;
    TCommandAccess Access(Manager, false);
    if (!Access.Granted()) return false;
    if (!NeighboursReady()) {
        // The list is not in order yet: the next update pass checks again.
        FNeedsCheckDauer = true;
        return false;
    }
    // Cleared before the limit is calculated, because that can update the next command, which in
    // turn may call back here through CheckPrevDauer.
    FNeedsCheckDauer = false;
    const int64_t OldDauer = FPossibleDauer;
    const int64_t MaxDauer = CalcMaxPossibleDauer(nullptr);
    // A stretching command fills all the room and ignores the requested duration.
    if (FStretchToNext || ClassType().CommandType_AlwaysStretchToNext()) {
        FPossibleDauer = MaxDauer;
    } else {
        // The end is snapped, not the duration. With start 250 and duration 480 the end is 730; if
        // that snaps to 700, the duration becomes 450. An end snapped to before the start gives 0.
        // The clamp needs an upper bound of at least 0, which CalcMaxPossibleDauer ensures for the
        // room it measures.
        const int64_t End = RasterPosition(FPossibleStartZeit + FDauer);
        FPossibleDauer = std::clamp<int64_t>(End - FPossibleStartZeit, 0, MaxDauer);
    }
    // Stopping here when nothing changed also keeps the check from running on to the previous
    // commands.
    if (FPossibleDauer == OldDauer) return false;
    FEndZeit = FPossibleStartZeit + FPossibleDauer;
    FMaxPosition = FEndZeit;
    IncListLayoutTag();
    NeedsRecalcCalulatedPositions();
    if (Manager->UpdateCommands_Mode()) Refresh();
    // With a crossfade the previous command may reach up to this one's maximum position, so its
    // limit has just moved. The check is not forced: it goes on only if that command is flagged or
    // currently differs from its requested duration.
    if (ClassType().CanCrossfade()) CheckPrevDauer(false);
    return true;
}

// The result tells whether the previous command's duration changed, not this one's; no neighbour
// or no access gives false.
bool TCustomCommand::CheckPrevDauer(bool ForcedCheck) {
    TCustomCommandListmanager* Manager = FParentCommandListManager;
    if (!Manager || FCommandList_Index == -1) return false;
    TCommandAccess Access(Manager, false);
    TCustomCommand* Prev = Access.Granted() ? CommandAtRelativePos(-1, false) : nullptr;
    return Prev && Prev->CheckDauer(ForcedCheck);
}

bool TCustomCommand::CheckNextDauer(bool ForcedCheck) {
    TCustomCommandListmanager* Manager = FParentCommandListManager;
    if (!Manager || FCommandList_Index == -1) return false;
    TCommandAccess Access(Manager, false);
    TCustomCommand* Next = Access.Granted() ? CommandAtRelativePos(1, false) : nullptr;
    return Next && Next->CheckDauer(ForcedCheck);
}

// ---------------------------------------------------------------------------
// Snapping
// ---------------------------------------------------------------------------

int64_t TCustomCommand::FindSnapPosition(int64_t Source, int64_t Current, int64_t MinPos, int64_t MaxPos,
                                         int64_t& BestDistance, TCustomCommand* /*SourceCommand*/) {
    // The start is tried first and its result goes into the second test, so the end wins only if
    // it is strictly nearer. With source 105, BestDistance 10, start 100 and end 112, the start is
    // taken at distance 5 and the end at 7 is refused.
    int64_t Result = CheckSnapPosition(Source, FPossibleStartZeit, Current, MinPos, MaxPos, BestDistance);
    // With no duration the end coincides with the start and would add nothing.
    if (FPossibleDauer > 0) Result = CheckSnapPosition(Source, FEndZeit, Result, MinPos, MaxPos, BestDistance);
    return Result;
}

int64_t TCustomCommand::CheckSnapPosition(int64_t Source, int64_t Candidate, int64_t Current, int64_t MinPos,
                                          int64_t MaxPos, int64_t& BestDistance) {
    // Both bounds are inclusive.
    if (Candidate < MinPos || Candidate > MaxPos) return Current;
    const int64_t Distance = Candidate > Source ? Candidate - Source : Source - Candidate;
    // BestDistance is carried from call to call, so its first value is the snapping range, itself
    // excluded: at 10 a candidate 9 away is taken, one 10 away is not. On a tie the earlier
    // candidate stays.
    if (Distance >= BestDistance) return Current;
    BestDistance = Distance;
    return Candidate;
}

// ---------------------------------------------------------------------------
// Scaling
// ---------------------------------------------------------------------------

TCommandScalerData::TCommandScalerData(TCustomCommand* AOwner) : Owner(AOwner), FScaler(AOwner->CommandScaler()) {
    // The record puts itself at the head of the scaler's linked list. The scaler is kept in
    // FScaler so that the destructor takes it out of the same list, whatever the command's manager
    // is by then.
    if (FScaler) {
        Next = FScaler->FirstCommandScalerDataObject();
        FScaler->SetFirstCommandScalerDataObject(this);
    }
    // From here the command owns the record; one it held before is deleted.
    Owner->AssignCommandScalerData(this);
}

TCommandScalerData::~TCommandScalerData() {
    if (FScaler) {
        TCommandScalerData* First = FScaler->FirstCommandScalerDataObject();
        if (First == this) {
            FScaler->SetFirstCommandScalerDataObject(Next);
        } else {
            // The list is linked one way only, so the predecessor has to be searched for from the
            // head.
            for (TCommandScalerData* Data = First; Data; Data = Data->Next)
                if (Data->Next == this) {
                    Data->Next = Next;
                    break;
                }
        }
    }
    // When a record is being replaced, the owner already points to the new one, and that pointer
    // must survive.
    if (Owner->FCommandScalerData == this) Owner->FCommandScalerData = nullptr;
}

TCommandScaler* TCustomCommand::CommandScaler() const {
    return FParentCommandListManager ? FParentCommandListManager->Scaler() : nullptr;
}

void TCustomCommand::CommandScalerData_CheckInit(bool UpdateAnyway) {
    // An existing record is kept unless an update is asked for. Repeated scaling steps thus start
    // from the initial positions and do not add up on results already scaled.
    if (!FCommandScalerData) {
        // The return value is not needed, since the record's constructor assigns itself to this
        // command.
        ClassType().CommandScalerDataClass()(this);
        CommandScalerData_Update();
    } else if (UpdateAnyway) {
        CommandScalerData_Update();
    }
}

// The destructor also resets FCommandScalerData, and deleting a null pointer does nothing, so a
// second call is harmless.
void TCustomCommand::CommandScalerData_Release() { delete FCommandScalerData; }

void TCustomCommand::AssignCommandScalerData(TCommandScalerData* Data) {
    TCommandScalerData* Previous = FCommandScalerData;
    // Set the new pointer before deleting the old record: its destructor clears the field if it
    // still points to that record.
    FCommandScalerData = Data;
    if (Previous && Previous != Data) delete Previous;
}

void TCustomCommand::CommandScalerData_Update() {
    if (!FCommandScalerData) return;
    // Stores the positions really taken, not the requested ones, together with the bounds set by
    // the neighbours.
    FCommandScalerData->Init_StartPos = FPossibleStartZeit;
    FCommandScalerData->Init_EndPos = FEndZeit;
    CalcCheckPositionData(FCommandScalerData->CheckPositionData);
}

void TCustomCommand::GetScaleStartAndEnd(bool& ScaleStart, bool& ScaleEnd) const {
    // If only the duration is edited the start stays, and if only the start is edited the end
    // stays; every other action, cipaNull included, scales both.
    const TCommandsInProgressAction Action = PositionsActionOf(this);
    ScaleStart = Action != cipaMoveDauer;
    ScaleEnd = Action != cipaMoveStartZeit;
}

void TCustomCommand::CommandScaler_Scale(bool DoRefresh) {
    TCommandScaler* Scaler = CommandScaler();
    if (!Scaler) return;
    try {
        // Has to come before the record is dereferenced below.
        CommandScalerData_CheckInit(false);
        const TScalerData& Data = Scaler->Scaler_Data();
        if (!Data.Scaler_FactorOK) return;
        const TCommandScalerData& Own = *FCommandScalerData;
        const TScalerMode Mode = Scaler->Scaler_Mode();
        // A command that touches the initial area counts as inside, edges included: with an area
        // from 100 to 200, one starting at 200 is scaled and one starting at 201 lies outside.
        if (Mode == smScaleAll ||
            (Own.Init_StartPos <= Data.Scaler_AreaEnd_Init && Own.Init_EndPos >= Data.Scaler_AreaStart_Init)) {
            CommandScaler_ScaleExecute();
        } else if (Mode == smMoveOutside) {
            // Commands outside keep their distance to the nearer edge. If an area from 100 to 200
            // becomes 100 to 260, a command at 300 moves by 60, while one that ended before 100
            // stays, as that edge did not move.
            const int64_t Shift = Own.Init_StartPos > Data.Scaler_AreaEnd_Init
                                      ? Data.Scaler_AreaEnd - Data.Scaler_AreaEnd_Init
                                      : Data.Scaler_AreaStart - Data.Scaler_AreaStart_Init;
            const int64_t NewStart = Own.Init_StartPos + Shift;
            const int64_t InitDauer = Own.Init_EndPos - Own.Init_StartPos;
            const TScalerAction Action = Scaler->Scaler_Action();
            if (IsCheckPass(Action)) {
                Scaler->Scaler_CheckPositionForCommand(this, NewStart, Own.Init_StartPos, false, 0, -1, -1);
                Scaler->Scaler_CheckPositionForCommand(this, NewStart, Own.Init_StartPos, false, InitDauer, -1, -1);
            } else if (Action == saScale) {
                const int64_t InitEnd = Own.Init_EndPos;
                switch (PositionsActionOf(this)) {
                    // Only the start follows and the end is held: 300 to 400 with a shift of 60
                    // gives start 360 and duration 40.
                    case cipaMoveStartZeit:
                        Setze_StartZeit(NewStart);
                        Setze_Dauer(InitEnd - NewStart);
                        break;
                    // Only the end follows: the same command keeps start 300 and gets duration
                    // 160.
                    case cipaMoveDauer:
                        Setze_Dauer(InitDauer + Shift);
                        break;
                    default:
                        Setze_StartZeit(NewStart);
                        break;
                }
            }
        }
        if (DoRefresh) Refresh();
    } catch (const std::exception& E) {
        // The exception ends here, so a caller going through several commands can carry on with
        // the next.
        CommandListLogException(
            QStringLiteral("TCustomCommand(Address[%1]).SetCommandScalerData exception: ").arg(FAddress), E);
    }
}

void TCustomCommand::CommandScaler_ScaleExecute() {
    TCommandScaler* Scaler = CommandScaler();
    if (!Scaler || !FCommandScalerData || !Scaler->Scaler_Data().Scaler_FactorOK) return;
    try {
        const TCommandScalerData& Own = *FCommandScalerData;
        const TScalerAction Action = Scaler->Scaler_Action();
        const bool Partial = ClassType().CommandScalesPartial();
        bool ScaleStart = false;
        bool ScaleEnd = false;
        GetScaleStartAndEnd(ScaleStart, ScaleEnd);
        // The start has to be set before the end, because the new duration below is measured from
        // the start then in force.
        if (ScaleStart) {
            bool Moved = false;
            const int64_t NewStart = Scaler->Scaler_Scale(Own.Init_StartPos, Partial, &Moved);
            if (IsCheckPass(Action))
                Scaler->Scaler_CheckPositionForCommand(this, NewStart, Own.Init_StartPos, Moved, 0, -1, -1);
            else if (Action == saScale)
                Setze_StartZeit(NewStart);
        }
        // Without a scalable duration only the start is handled, in check passes as well.
        if (ClassType().Dauer_IsFixed() || Scaler->Scaler_ScaleStartZeitOnly()) return;
        if (ScaleEnd) {
            bool Moved = false;
            const int64_t NewEnd = Scaler->Scaler_Scale(Own.Init_EndPos, Partial, &Moved);
            if (IsCheckPass(Action))
                Scaler->Scaler_CheckPositionForCommand(this, NewEnd, Own.Init_EndPos, Moved, 0, -1, -1);
            else if (Action == saScale)
                Setze_Dauer(NewEnd - FPossibleStartZeit);
        } else if (Action == saScale) {
            // The end is not scaled but the start may have moved, so the duration is adjusted to
            // keep the initial end.
            Setze_Dauer(Own.Init_EndPos - FPossibleStartZeit);
        }
    } catch (const std::exception& E) {
        CommandListLogException(
            QStringLiteral("TCustomCommand(Address[%1]).CommandScaler_ScaleExecute exception: ").arg(FAddress), E);
    }
}

// ---------------------------------------------------------------------------
// Repaint
// ---------------------------------------------------------------------------

void TCustomCommand::Refresh() {
    // If the list takes note of the refresh, painting is left out here. RefreshTrack does not ask
    // and goes straight to the control.
    if (FParentCommandList && FParentCommandList->NoteHeldRefresh()) return;
    RefreshArea(false);
}

void TCustomCommand::RefreshTrack() { RefreshArea(true); }

void TCustomCommand::RefreshArea(bool WholeTrack) {
    TCommandListmanager* Manager =
        FParentCommandListManager ? FParentCommandListManager->ProjectCommandListmanager() : nullptr;
    TBaseCustomMehrSpurControl* Control = Manager ? Manager->MehrSpurControl() : nullptr;
    if (!Control) return;
    try {
        const TClassRef& SpurClass = ClassType().SpurControlClass();
        // Without command access the neighbours cannot be looked up, so the tracks of this class
        // and address are invalidated as a whole in the idle action.
        if (!Manager->AllowCommandsAccess_Mode()) {
            Control->ForceInvalidateInIdleAction_TracksOfClassAndAddress(SpurClass, FAddress);
            return;
        }
        // The area runs from the previous command's end to the next one's end. This includes the
        // gaps and the whole next command, whose look may depend on this one. Without a neighbour,
        // or for the whole track, the bounds are 0 and CommandPositionLimit.
        const TCustomCommand* Prev = WholeTrack ? nullptr : CommandAtRelativePos(-1, false);
        const TCustomCommand* Next = WholeTrack ? nullptr : CommandAtRelativePos(1, false);
        Control->InvalidateArea_TracksOfClassAndAddress(Prev ? Prev->FEndZeit : 0,
                                                        Next ? Next->FEndZeit : CommandPositionLimit, &SpurClass,
                                                        FAddress, &ClassType().CommandClass());
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("TCustomCommand(Address[%1]).Refresh exception: ").arg(FAddress), E);
    }
}
