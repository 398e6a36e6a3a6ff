/*
 * Draws, hit-tests, edits and stores commands that sit in one subtrack of a divided track,
 * optionally on a channel within it. The subtrack number belongs to the class object and is
 * written by AssignSubTrackNumbers; painting and hit tests fall back to the base class when it is
 * negative or the track has no subtracks. Measuring fills the track's shared DrawVars, and drawing
 * then reads them. A stretching command takes its end from the start of its successor, both in
 * update passes and when measured. The CiP functions keep program-wide selection state that
 * CiP_PrepareRegisteredCommandClasses must refresh before it is read.
 */
#include "timeline/CustomSubTrack_Command.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "project/CommandList.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"

#include <QPainter>

#include <algorithm>
#include <climits>

// SubTrackOf tests a track's class against this reference before it asks the track for its
// subtracks.
const TClassRef TCustomSubTracksSpurControl_ClassRef{"TCustomSubTracksSpurControl", &TCustomSpurControl_ClassRef};
const QString SubTrackLogSource = QStringLiteral("Custom track");

// ---------------------------------------------------------------------------
// The subtrack track
// ---------------------------------------------------------------------------

void TBaseCustomSubTracksSpurControl::CalcYDrawVars(int SubTrack, int Channel) {
    // DrawVars holds one command's geometry at a time, so this overwrites the rows of whichever
    // command was measured before. Callers pass Channel -1 for classes without channels.
    const TSubTrackRowGeometry Row = CalcCommandYPosVars(SubTrack, Channel);
    DrawVars.YTopPixel = Row.Top;
    DrawVars.YBottomPixel = Row.Bottom;
    DrawVars.HeightPixel = Row.Height;
    DrawVars.YTopInnerPixel = Row.InnerTop;
    DrawVars.YBottomInnerPixel = Row.InnerBottom;
}

TBaseCustomSubTracksSpurControl* SubTracksTrackOf(TBaseCustomSpurControl* SpurControl) {
    return SpurControl ? SpurControl->SubTracksTrack() : nullptr;
}

// Finds the command Pos places away without sorting or changing anything. Classes with channels
// look along their own channel, others along the whole list. Null means that no reliable neighbour
// is known, so callers need a fallback.
const TCustomCommand* SubTrackNeighbourForReading(const TCustomCommand* Command, int Pos) {
    if (!Command) return nullptr;
    const TCommandList* List = Command->ParentCommandList();
    // A list waiting for its sorting may hold stale indexes: no neighbour
    // until the main thread has put it in order.
    if (!List || List->NeedsSorting()) return nullptr;
    // A stored index counts only if the list really has this command at that place; otherwise
    // Index + Pos would name an unrelated command.
    const int Index = Command->CommandList_Index();
    if (Index < 0 || List->GetCommand(Index) != Command) return nullptr;
    // A command with a negative channel number has no channel list to search, so it is treated
    // like one without channels.
    if (!Command->ClassType().UsesChannels() || Command->ChannelNr() < 0) return List->GetCommand(Index + Pos);
    const int ChannelIndex = Command->ChannelbasedCommandList_Index();
    // The index within the channel is stored separately from the list index and needs its own
    // check.
    if (ChannelIndex < 0 || List->GetCommandsByChannel(Command->ChannelNr(), ChannelIndex) != Command) return nullptr;
    return List->GetCommandsByChannel(Command->ChannelNr(), ChannelIndex + Pos);
}

// ---------------------------------------------------------------------------
// Class object
// ---------------------------------------------------------------------------

QString TCustomSubTrackCommandClass::ClassName() const { return QStringLiteral("TCustomSubTrackCommand"); }

const TCustomCommandClass* TCustomSubTrackCommandClass::ClassParent() const {
    return &TCustomMoveDauerAndStartZeitWithOthersCommand::Class();
}

TCustomCommand* TCustomSubTrackCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TCustomSubTrackCommand(AOwner);
}

const TCustomCommandClass& TCustomSubTrackCommandClass::CommandClass() const { return TCustomSubTrackCommand::Class(); }

// Answers -1 when the class has no cell for a number or the cell holds -1; the code below treats
// any negative number as "not in a subtrack".
int TCustomSubTrackCommandClass::SubTrackNr() const {
    const int* Cell = pSubTrackNr();
    return Cell ? *Cell : -1;
}

// Const although it assigns: the number lives in a cell reached by pointer, outside the object's
// own fields. It is shared by all commands of the class, so a change moves all of them to another
// row. Without a cell the call changes nothing.
const TCustomSubTrackCommandClass* TCustomSubTrackCommandClass::CalcSubTrackNr(int Number) const {
    if (int* Cell = pSubTrackNr()) *Cell = Number;
    return this;
}

// A class without a number counts as visible, which matches the full-height area the methods below
// give it: top 0, bottom at the client height.
bool TCustomSubTrackCommandClass::CommandSubtrack_Visible(TBaseCustomSubTracksSpurControl* Track) const {
    const int Nr = SubTrackNr();
    return !Track || Nr < 0 || Track->SubTrackVisible(Nr);
}

int TCustomSubTrackCommandClass::CommandSubtrack_Top(TBaseCustomSubTracksSpurControl* Track) const {
    const int Nr = SubTrackNr();
    return !Track || Nr < 0 ? 0 : Track->SubTrackY(Nr);
}

// Without a track the height is 0; without a number it is the height of the whole mouse track. The
// null test has to come first because both later branches use Track.
int TCustomSubTrackCommandClass::CommandSubtrack_Height(TBaseCustomSubTracksSpurControl* Track) const {
    if (!Track) return 0;
    const int Nr = SubTrackNr();
    return Nr < 0 ? Track->SubTracksMouseTrack()->ClientHeight() : Track->SubTrackHeight(Nr);
}

int TCustomSubTrackCommandClass::CommandSubtrack_Bottom(TBaseCustomSubTracksSpurControl* Track) const {
    if (!Track) return 0;
    const int Nr = SubTrackNr();
    return Nr < 0 ? Track->SubTracksMouseTrack()->ClientHeight() : Track->SubTrackBottom(Nr);
}

int TCustomSubTrackCommandClass::CommandSubtrack_BottomEnhaced(TBaseCustomSubTracksSpurControl* Track) const {
    return CommandSubtrack_Bottom(Track);
}

// ---------------------------------------------------------------------------
// Command
// ---------------------------------------------------------------------------

const TCustomCommandClass& TCustomSubTrackCommand::Class() {
    // One instance for the whole program. The channel drag below compares class objects by
    // address, which works only while each class has a single object.
    static const TCustomSubTrackCommandClass Instance;
    return Instance;
}

TCustomSubTrackCommand::TCustomSubTrackCommand(TCustomCommandListmanager* AOwner)
    : TCustomSubTrackCommand(AOwner, Class()) {}

// Derived commands pass their own class object here. It must derive from
// TCustomSubTrackCommandClass, because SubTrackClass() casts to that type without a check.
TCustomSubTrackCommand::TCustomSubTrackCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass)
    : TCustomMoveDauerAndStartZeitWithOthersCommand(AOwner, AClass) {}

const TCustomSubTrackCommandClass& TCustomSubTrackCommand::SubTrackClass() const {
    // Every class object of this family derives from TCustomSubTrackCommandClass.
    return static_cast<const TCustomSubTrackCommandClass&>(ClassType());
}

// Null tells the caller to use the base class behaviour, either because there is no track or
// because its class is not of the subtrack kind.
TBaseCustomSubTracksSpurControl* TCustomSubTrackCommand::SubTrackOf(TBaseCustomSpurControl* SpurControl) const {
    if (!SpurControl || !SpurControl->SpurClass().InheritsFrom(TCustomSubTracksSpurControl_ClassRef)) return nullptr;
    return SubTracksTrackOf(SpurControl);
}

// Track must not be null. A selected command whose possible duration is 0 or less gets a colour of
// its own, since it is drawn as a bare vertical line.
QColor TCustomSubTrackCommand::FrameColor(TBaseCustomSubTracksSpurControl* Track) const {
    if (!FSelected) return Track->CommandColor(stcUnSelected);
    return Track->CommandColor(FPossibleDauer <= 0 ? stcSelected_DurationZero : stcSelected_Normal);
}

// --- stretching ----------------------------------------------------------------

void TCustomSubTrackCommand::SetStretchToNext(bool Value) {
    if (Value == FSubTrackStretchToNext) return;
    FSubTrackStretchToNext = Value;
    IncListLayoutTag();
    NeedsRecalcCalulatedPositions();
    if (Value && FParentCommandListManager && FParentCommandListManager->UpdateCommands_Mode())
        CheckRecalcCalulatedPositions(true, true);
}

// Sets duration, end and maximum position so that the command ends where the next one starts. With
// a start of 1000 and a successor at 1800 the duration becomes 800 and the end 1800; with a
// successor at 900 the duration is held at 0 and the end stays at 1000. Answers true only if
// something changed.
bool TCustomSubTrackCommand::CheckStretchToNext() {
    if (!FSubTrackStretchToNext) return false;
    const TCustomCommand* Next = CommandAtRelativePos(1, false);
    if (!Next) return false;
    const int64_t NextStart = Next->PossibleStartZeit();
    const int64_t Dauer = std::max<int64_t>(NextStart - FPossibleStartZeit, 0);
    // All four fields are compared, so a command already in place does not raise the layout tag.
    // This runs on every measuring, and without the test each paint would report a new layout.
    if (FDauer == Dauer && FPossibleDauer == Dauer && FEndZeit == FPossibleStartZeit + Dauer &&
        FMaxPosition == FEndZeit)
        return false;
    FDauer = Dauer;
    FPossibleDauer = Dauer;
    FEndZeit = FPossibleStartZeit + Dauer;
    FMaxPosition = FEndZeit;
    IncListLayoutTag();
    return true;
}

// The duration that stretching would give, worked out without storing it. It does not look at the
// stretch flag, and it answers the present possible duration when no neighbour can be read.
int64_t TCustomSubTrackCommand::StretchedToNextDauer() const {
    const TCustomCommand* Next = SubTrackNeighbourForReading(this, 1);
    if (!Next) return FPossibleDauer;
    return std::max<int64_t>(Next->PossibleStartZeit() - FPossibleStartZeit, 0);
}

bool TCustomSubTrackCommand::CheckDauer(bool ForcedCheck) {
    // A stretching command follows its successor in every update pass, not
    // only when its row is painted.
    if (FSubTrackStretchToNext && FParentCommandListManager && FCommandList_Index >= 0) {
        // The neighbour is used only when access was granted and the list is in order. If that
        // fails, or the command is the last one and has no successor, the base class check below
        // decides the duration.
        TCommandAccess Access(FParentCommandListManager, false);
        if (Access.Granted() && FParentCommandList && !FParentCommandList->NeedsSorting() &&
            CommandAtRelativePos(1, false)) {
            // The base class check is skipped on this path, so the pending mark has to be cleared
            // here. ForcedCheck makes no difference either, as the comparison with the successor
            // is made every time.
            FNeedsCheckDauer = false;
            const bool Changed = CheckStretchToNext();
            if (Changed && FParentCommandListManager->UpdateCommands_Mode()) Refresh();
            return Changed;
        }
    }
    return TCustomMoveDauerAndStartZeitWithOthersCommand::CheckDauer(ForcedCheck);
}

// --- new operations ----------------------------------------------------------------

void TCustomSubTrackCommand::PaintInsideCommand(TBaseCustomSubTracksSpurControl*, int, QPainter&) {}

// Derived classes answer the mode of a handle under the mouse. msmIdle means no handle was hit,
// and CalcCommandMehrSpurModus then asks the base class.
TMehrSpurmodus TCustomSubTrackCommand::CalcAnfasserMehrSpurModus(TBaseCustomSubTracksSpurControl*, int) {
    return msmIdle;
}

void TCustomSubTrackCommand::BuildCommandsInProgressList(TCustomCommand*, TMehrSpurmodus, bool) {}

// Decides what happens to CheckCommand while this command is edited: it moves whole, changes only
// its start or its duration, or is left alone (cipaNull). B and A bound the affected range, at
// first this command's start and end.
TCommandsInProgressAction TCustomSubTrackCommand::CiP_Calc_cipActionForCommand(
    TCustomCommand* CheckCommand, TMehrSpurmodus CheckEditMode, int64_t MoveStartPosition, int64_t MoveDauerPosition,
    int64_t StartMinusPreload, int64_t EndPlusPreload) {
    if (!CheckCommand) return cipaNull;
    int64_t A = FEndZeit;
    int64_t B = FPossibleStartZeit;
    // Negative positions mean "not given" and take this command's own start and end. This must
    // happen before the preload values replace A and B, or the defaults would be the widened
    // range.
    if (MoveStartPosition < 0) MoveStartPosition = B;
    if (MoveDauerPosition < 0) MoveDauerPosition = A;
    if (EndPlusPreload >= 0) A = EndPlusPreload;
    if (StartMinusPreload >= 0) B = StartMinusPreload;
    const bool CheckSelected = CheckCommand->Selected();
    // While scaling, selected commands move whatever CheckEditMode says.
    if (CiP_MehrSpurModus() == msmScaleCommand && CheckSelected) return cipaMoveCommand;
    const int64_t S = CheckCommand->PossibleStartZeit();
    const int64_t E = CheckCommand->EndZeit();
    switch (CheckEditMode) {
        case msmMoveStartZeit:
            // With B = 100 and MoveStartPosition = 200, a command from 150 to 250 spans the
            // position and changes its start, while one from 150 to 180 lies before it and moves
            // whole. One from 50 to 250 begins ahead of the range and is left alone, as is an
            // unselected one from 20 to 80.
            if (E >= MoveStartPosition || (!CheckSelected && E < B)) {
                if (S < B || MoveStartPosition < S) return cipaNull;
                if (MoveStartPosition < E) return cipaMoveStartZeit;
                return cipaMoveCommand;
            }
            return cipaMoveCommand;
        case msmMoveDauer:
            // The mirror image for the end. With MoveDauerPosition = 200 and A = 300, a command
            // from 150 to 250 changes its duration and one from 220 to 280 moves whole. One from
            // 150 to 350 reaches past the range and is left alone.
            if (MoveDauerPosition >= S || (!CheckSelected && A < S)) {
                if (E < MoveDauerPosition || A < E) return cipaNull;
                if (S < MoveDauerPosition) return cipaMoveDauer;
                return cipaMoveCommand;
            }
            return cipaMoveCommand;
        case msmMoveCommand: {
            if (CheckSelected) return cipaMoveCommand;
            const int64_t T = CheckCommand->StartZeit();
            const int64_t M = CheckCommand->MaxPosition();
            // For a range from 100 to 200, an unselected command from 50 to 150 reaches in from
            // the left and changes its duration, one from 150 to 250 sticks out on the right and
            // changes its start, and one from 120 to 180 moves whole. One from 50 to 250 encloses
            // the range and stays as it is.
            if (T < B || T > A) {
                if (M < B || M > A) return cipaNull;
                return T < B ? cipaMoveDauer : cipaMoveCommand;
            }
            return A < M ? cipaMoveStartZeit : cipaMoveCommand;
        }
        default:
            return cipaNull;
    }
}

TCommandsInProgressAction TCustomSubTrackCommand::Calc_cipActionForCommand(TCustomCommand*, TMehrSpurmodus) {
    return cipaNull;
}

void TCustomSubTrackCommand::AdjustVarsAfterPrepareDrawingBasics(TBaseCustomSubTracksSpurControl*, int*, int*) {}

// --- drawing basics ---------------------------------------------------------------

void TCustomSubTrackCommand::PositionAndPositionPlusDauerToPixels(TBaseCustomSubTracksSpurControl* Track) {
    TMouseEditSpurControl* T = Track->SubTracksMouseTrack();
    Track->DrawVars.StartPixel = T->PositionToPixel(FPossibleStartZeit, false);
    // Stretching may change FEndZeit, so it has to run before the end is turned into a pixel;
    // otherwise the command would be drawn with its old length.
    CheckStretchToNext();
    Track->DrawVars.EndPixel = T->PositionToPixel(FEndZeit, false);
    Track->DrawVars.LengthPixel = Track->DrawVars.EndPixel - Track->DrawVars.StartPixel;
}

// Measures the command into DrawVars and answers whether it can be drawn now. False means either
// that the class has no row in this track or that the row has just been given more channels.
bool TCustomSubTrackCommand::PrepareDrawingBasics(TBaseCustomSubTracksSpurControl* Track) {
    const TCustomSubTrackCommandClass& Cls = SubTrackClass();
    const int Nr = Cls.SubTrackNr();
    if (!Track || Nr < 0 || Nr >= Track->SubTrackCount()) return false;
    // Classes with channels and a highest channel of 0 have no limit.
    const int MaxChannels = Cls.UsesChannels() && Cls.Num_Channels_MAX() <= 0 ? INT_MAX : Cls.Num_Channels_MAX();
    int Count = Track->SubTrackChannelCount(Nr);
    if (Count < 0) {
        Track->SetSubTrackChannelCount(Nr, 0);
        Count = 0;
    } else if (Count > MaxChannels) {
        Track->SetSubTrackChannelCount(Nr, MaxChannels);
        Count = MaxChannels;
    }
    // The row grows to fit the command: channel 2 needs 3 channels. The selected current command
    // asks for one more while a mouse key is down, so there is a free channel to drag to.
    // MaxChannels caps both cases.
    if (Cls.UsesChannels() && !Services_GetIsProjectLoading()) {
        int Needed = FChannelNr + 1;
        const TMouseEditSpurControl* T = Track->SubTracksMouseTrack();
        if (FParentCommandListManager && FParentCommandListManager->ActualCommand() == this && FSelected &&
            T->MausKeys != 0)
            ++Needed;
        Needed = std::min(Needed, MaxChannels);
        if (Count < Needed) {
            Track->BeginSubTrackUpdate();
            Track->SetSubTrackChannelCount(Nr, Needed);
            Track->EndSubTrackUpdate(true);
            Track->InvalidateTrackAndHeader();
            // The new channel count changes the row geometry, so nothing is drawn with the old
            // one; the invalidated track is painted again.
            return false;
        }
    }
    PositionAndPositionPlusDauerToPixels(Track);
    Track->CalcYDrawVars(Nr, Cls.UsesChannels() ? FChannelNr : -1);
    // Derived classes receive pointers into DrawVars and can shift the top and bottom just
    // calculated. It must stay last, because CalcYDrawVars would overwrite their changes.
    AdjustVarsAfterPrepareDrawingBasics(Track, &Track->DrawVars.YTopPixel, &Track->DrawVars.YBottomPixel);
    return true;
}

// --- painting ---------------------------------------------------------------------

void TCustomSubTrackCommand::Paint(TBaseCustomSpurControl* SpurControl, int Ebene, QPainter& SpurGraph) {
    TBaseCustomSubTracksSpurControl* Track = SubTrackOf(SpurControl);
    const int Nr = SubTrackClass().SubTrackNr();
    if (!Track || Nr < 0) {
        TCustomMoveDauerAndStartZeitWithOthersCommand::Paint(SpurControl, Ebene, SpurGraph);
        return;
    }
    if (Ebene != 0 || FCommandDeleted) return;
    try {
        // A reference, not a copy: the values are filled in by the measuring calls further down
        // and read through V afterwards.
        const TSubTrackDrawVars& V = Track->DrawVars;
        if (Track->SubTrackVisible(Nr)) {
            if (!PrepareDrawingBasics(Track)) return;
            SpurGraph.save();
            SpurGraph.setPen(FrameColor(Track));
            SpurGraph.setBrush(Qt::NoBrush);
            // The outline covers StartPixel..EndPixel-1 and YTop..YBottom-1.
            if (V.LengthPixel > 0)
                SpurGraph.drawRect(V.StartPixel, V.YTopPixel, V.LengthPixel - 1, V.YBottomPixel - V.YTopPixel - 1);
            else
                SpurGraph.drawLine(V.StartPixel, V.YTopPixel, V.StartPixel, V.YBottomPixel - 1);
            SpurGraph.restore();
            // Called after restore(), so derived classes start with the painter as it was handed
            // in, not with the frame's pen and brush.
            PaintInsideCommand(Track, Ebene, SpurGraph);
            // A QRect built from two points includes both corners, so this area is one pixel wider
            // and higher than the outline drawn above.
            PaintAfterPaint(SpurControl, QRect(QPoint(V.StartPixel, V.YTopPixel), QPoint(V.EndPixel, V.YBottomPixel)),
                            SpurGraph);
        } else if (Track->SubTrackVisible(0)) {
            // The command's own row is hidden, so it shows as two lines at the top of subtrack 0.
            // With the strip at 0 a selected command uses rows 1 and 2, an unselected one rows 2
            // and 3. IsPosInCommand relies on the selected rows.
            PositionAndPositionPlusDauerToPixels(Track);
            const int Top = Track->SubTrackY(0);
            const int First = FSelected ? Top + 1 : Top + 2;
            SpurGraph.save();
            SpurGraph.setPen(Track->CommandColor(FSelected ? stcSelected_Normal : stcUnSelected));
            SpurGraph.drawLine(V.StartPixel, First, V.EndPixel, First);
            SpurGraph.drawLine(V.StartPixel, First + 1, V.EndPixel, First + 1);
            SpurGraph.restore();
        }
    } catch (const std::exception& E) {
        GlobalApplicationHintText(
            QStringLiteral("TCustomSubTrackCommand.Paint exception: ") + QString::fromUtf8(E.what()), true,
            SubTrackLogSource);
    }
}

int TCustomSubTrackCommand::GetSubtrack_Y(TBaseCustomSpurControl* SpurControl) {
    TBaseCustomSubTracksSpurControl* Track = SubTrackOf(SpurControl);
    const int Nr = SubTrackClass().SubTrackNr();
    if (Track && Nr >= 0) return Track->SubTrackY(Nr);
    return TCustomMoveDauerAndStartZeitWithOthersCommand::GetSubtrack_Y(SpurControl);
}

// --- hit tests ----------------------------------------------------------------------

bool TCustomSubTrackCommand::IsPosInCommand(TBaseCustomSpurControl* SpurControl, const QPoint& APos, QRect* ExtendsRect,
                                            bool CheckWithTolerance) {
    // The base class test goes first and can only be narrowed here; the code below adds the
    // vertical check for the subtrack.
    if (!TCustomMoveDauerAndStartZeitWithOthersCommand::IsPosInCommand(SpurControl, APos, ExtendsRect,
                                                                       CheckWithTolerance))
        return false;
    TBaseCustomSubTracksSpurControl* Track = SubTrackOf(SpurControl);
    const int Nr = SubTrackClass().SubTrackNr();
    if (!Track || Nr < 0) return true;
    const int Y = APos.y();
    if (Track->SubTrackVisible(Nr)) {
        const TSubTrackRowGeometry Row = Track->CalcCommandYPosVars(Nr, ClassType().UsesChannels() ? FChannelNr : -1);
        if (Y < Row.Top || Y > Row.Bottom) return false;
        // The rectangle is extended to the whole subtrack, although the hit itself was tested
        // against the row of the command's channel.
        if (ExtendsRect) {
            ExtendsRect->setTop(Track->SubTrackY(Nr));
            ExtendsRect->setBottom(Track->SubTrackBottom(Nr));
        }
        return true;
    }
    const int StripTop = Track->SubTrackY(0);
    const int StripBottom = Track->SubTrackBottom(0);
    // Hidden commands can be hit only through a visible subtrack 0 of fixed height.
    if (!Track->SubTrackVisible(0) || !Track->SubTrackFixedHeight(0) || Y < StripTop || Y >= StripBottom) return false;
    bool Hit;
    if (FSelected) {
        // The two lines a selected command draws at the top of the strip.
        PositionAndPositionPlusDauerToPixels(Track);
        const int X = APos.x();
        const bool OnLineRow = Y == StripTop + 1 || Y == StripTop + 2;
        // Two pixels of tolerance on each side: a command drawn from pixel 100 to 150 is hit from
        // 98 to 152. DrawVars had to be measured anew just above, as it may still describe another
        // command.
        Hit = OnLineRow && X + 2 >= Track->DrawVars.StartPixel && X - 2 <= Track->DrawVars.EndPixel;
    } else {
        Hit = 2 < Y && Y < StripBottom / 2;
    }
    if (Hit && ExtendsRect) {
        ExtendsRect->setTop(FSelected ? StripTop : StripTop + (StripBottom - StripTop) / 2);
        ExtendsRect->setBottom(StripBottom);
    }
    return Hit;
}

bool TCustomSubTrackCommand::CommandInY(TBaseCustomSpurControl* SpurControl, int Y1, int Y2) {
    TBaseCustomSubTracksSpurControl* Track = SubTrackOf(SpurControl);
    const int Nr = SubTrackClass().SubTrackNr();
    if (!Track || Nr < 0) return TCustomMoveDauerAndStartZeitWithOthersCommand::CommandInY(SpurControl, Y1, Y2);
    if (Track->SubTrackVisible(Nr)) {
        const TSubTrackRowGeometry Row = Track->CalcCommandYPosVars(Nr, ClassType().UsesChannels() ? FChannelNr : -1);
        return Y1 < Row.Bottom && Row.Top < Y2;
    }
    return Y1 < Track->SubTrackY(0) && Track->SubTrackBottom(0) < Y2;
}

// --- mouse editing ----------------------------------------------------------------

TMehrSpurmodus TCustomSubTrackCommand::CalcCommandMehrSpurModus(TBaseCustomSpurControl* SpurControl,
                                                                TScanCommandMode Mode) {
    TBaseCustomSubTracksSpurControl* Track = SubTrackOf(SpurControl);
    if (!Track) return TCustomMoveDauerAndStartZeitWithOthersCommand::CalcCommandMehrSpurModus(SpurControl, Mode);
    TMouseEditSpurControl* T = Track->SubTracksMouseTrack();
    // An edit already under way keeps its mode, so no new one is offered until the track is idle
    // again.
    if (T->GetMehrSpurModus() != msmIdle || !IsPosInCommand(SpurControl, T->MausPos, nullptr, false)) return msmIdle;

    const int StripBottom = Track->SubTrackBottom(0);
    // The strip is handled before the handles, so the mouse over it offers to open subtracks and
    // never starts an edit. In a strip from 0 to 20, a selected command at y = 5 opens only
    // subtracks with selected commands; at y = 15 it opens all used ones.
    if (Track->SubTrackFixedHeight(0) && T->MausPos.y() < StripBottom) {
        const int StripTop = Track->SubTrackY(0);
        const bool OnlySelected = FSelected && T->MausPos.y() < StripTop + (StripBottom - StripTop) / 2;
        T->SetDefaultCursor(CursorOpenSubTracks);
        Track->SetTrackHint((OnlySelected ? QStringLiteral("Open all subtracks with SELECTED commands")
                                          : QStringLiteral("Open all used subtracks")) +
                            QStringLiteral("\nat position: ") +
                            Services_PositionToTimeStr(T->PixelToPosition(T->MausPos.x(), false), false));
        if (T->MausKeys & 1) {
            Track->BeginSubTrackUpdate();
            // Each pass searches afresh, because opening a group can change which command lies
            // under the mouse. The fixed number of passes ends the loop even if the same command
            // keeps being found.
            for (int I = 0; I <= Track->SubTrackCount(); ++I) {
                TCustomCommand* Found = Track->FindAnyCommandAtPos(T->MausPos);
                if (!Found) break;
                if (!Found->ClassType().InheritsFrom(TCustomSubTrackCommand::Class())) continue;
                const auto* Sub = static_cast<const TCustomSubTrackCommand*>(Found);
                const int Nr = Sub->SubTrackClass().SubTrackNr();
                if (Nr >= 0 && (!OnlySelected || Found->Selected())) Track->ShowSubTrackGroupOfSubTrack(Nr);
            }
            Track->EndSubTrackUpdate(true);
        }
        return msmSubtrackShowUsedButHiddenSubTracks;
    }
    const TMehrSpurmodus Result = CalcAnfasserMehrSpurModus(Track, 0);
    if (Result != msmIdle) return Result;
    return TCustomMoveDauerAndStartZeitWithOthersCommand::CalcCommandMehrSpurModus(SpurControl, Mode);
}

bool TCustomSubTrackCommand::CommandMehrSpurModusVerarbeitung(TBaseCustomSpurControl* SpurControl) {
    TBaseCustomSubTracksSpurControl* Track = SubTrackOf(SpurControl);
    if (!Track) return TCustomMoveDauerAndStartZeitWithOthersCommand::CommandMehrSpurModusVerarbeitung(SpurControl);
    TMouseEditSpurControl* T = Track->SubTracksMouseTrack();
    if (T->GetMehrSpurModusOnHold()) return true;
    const TMehrSpurmodus Mode = T->GetMehrSpurModus();
    // The successor dictates the duration of a stretching command, so dragging its end is reported
    // as handled and does nothing. The last command has no successor and can still be dragged.
    if (Mode == msmMoveDauer && FSubTrackStretchToNext && CommandAtRelativePos(1, false)) return true;

    const int Nr = SubTrackClass().SubTrackNr();
    // The search for selected commands needs a TCommandListmanager; with any other manager the
    // channel part is skipped and the base class handling still runs.
    auto* Manager = dynamic_cast<TCommandListmanager*>(FParentCommandListManager);
    const bool OverThisTrack = T->MausPos.y() >= 0 && T->MausPos.y() < T->ClientHeight();
    if (Mode == msmMoveCommand && ClassType().UsesChannels() && Nr >= 0 && Manager && OverThisTrack) {
        const int NewChannel = Track->CalcChannelNrForSubtrackNrAtY(T->MausPos.y(), Nr, FChannelNr);
        if (NewChannel != FChannelNr) {
            T->MausMoved = true;
            // Taken before any channel changes, because the loop may reach this command too and
            // alter FChannelNr. Dragging from channel 1 to 3 gives 2, so another selected command
            // on channel 0 goes to 2.
            const int Diff = NewChannel - FChannelNr;
            int Highest = NewChannel;
            if (CallOr(EditModeServices().SingleModeActive, false)) {
                InvalidateCommand();
                SetChannelNr(NewChannel);
                InvalidateCommand();
            } else {
                TSelCommandSearchStruct Search;
                for (TCustomCommand* C = Manager->FindFirstSelectedCommand(&ClassType(), Search); C;
                     C = Manager->FindNextSelectedCommand(Search)) {
                    if (&C->ClassType() != &ClassType()) continue;
                    // Invalidated before and after the change, so that both the row it leaves and
                    // the row it enters are repainted.
                    C->InvalidateCommand();
                    C->SetChannelNr(C->ChannelNr() + Diff);
                    C->InvalidateCommand();
                    Highest = std::max(Highest, C->ChannelNr());
                }
            }
            // Channels count from 0, so a highest channel of 3 needs a count of 4. The row only
            // grows here and never loses channels.
            if (Highest >= Track->SubTrackChannelCount(Nr)) {
                Track->BeginSubTrackUpdate();
                Track->SetSubTrackChannelCount(Nr, Highest + 1);
                Track->EndSubTrackUpdate(true);
            }
        }
    }
    return TCustomMoveDauerAndStartZeitWithOthersCommand::CommandMehrSpurModusVerarbeitung(SpurControl);
}

QString TCustomSubTrackCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    if (AMode == msmIdle) return {};
    using Parent = TCustomMoveDauerAndStartZeitWithOthersCommand;
    QString Result;
    // The levels are bits that can be combined. The base class is asked for one level at a time so
    // that the stretch line lands between the middle and the last part.
    if (Level & ModeDescriptionLevel(gmdlFirst))
        Result += Parent::GetModeDescription(AMode, ModeDescriptionLevel(gmdlFirst));
    if (Level & ModeDescriptionLevel(gmdlMiddle)) {
        Result += Parent::GetModeDescription(AMode, ModeDescriptionLevel(gmdlMiddle));
        if (FSubTrackStretchToNext) Result += QStringLiteral("\nStretch to next: ON");
    }
    if (Level & ModeDescriptionLevel(gmdlLast))
        Result += Parent::GetModeDescription(AMode, ModeDescriptionLevel(gmdlLast));
    return Result;
}

// --- stored forms -------------------------------------------------------------------

void TCustomSubTrackCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TCustomMoveDauerAndStartZeitWithOthersCommand::WriteData(ZielDatei, Section);
    ZielDatei.WriteBoolean(Section, QStringLiteral("StretchToNext"), FSubTrackStretchToNext);
}

void TCustomSubTrackCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TCustomMoveDauerAndStartZeitWithOthersCommand::LoadData(ZielDatei, Section);
    // A section without this key loads as not stretching. Going through the setter marks the
    // positions as outdated when the flag changes.
    SetStretchToNext(ZielDatei.ReadBoolean(Section, QStringLiteral("StretchToNext"), false));
}

void TCustomSubTrackCommand::BinaryWriteData(TQMXFileStream& Datei) {
    TCustomMoveDauerAndStartZeitWithOthersCommand::BinaryWriteData(Datei);
    Datei.WriteBoolean(FSubTrackStretchToNext);
}

void TCustomSubTrackCommand::BinaryReadData(TQMXFileStream& Datei) {
    TCustomMoveDauerAndStartZeitWithOthersCommand::BinaryReadData(Datei);
    // The flag follows the base class data, in the same order as BinaryWriteData. A stream that
    // ends early raises an error instead of yielding a made-up flag; the base class part has been
    // read by then.
    if (Datei.Size() - Datei.Position() < 1) throw ECommandReadError("the record ends before its StretchToNext flag");
    SetStretchToNext(Datei.ReadBoolean());
}

// ---------------------------------------------------------------------------
// Registries
// ---------------------------------------------------------------------------

namespace {

std::vector<const TCustomCommandClass*>& subTrackCiPClasses() {
    // Created on first use, so classes can be registered from static initializers in other source
    // files whatever order those run in.
    static std::vector<const TCustomCommandClass*> Classes;
    return Classes;
}

bool GCiP_MoreThanOneSelected = false;
bool GCiP_OnlyRegisteredClasses = false;
TMehrSpurmodus GCiP_MehrSpurModus = msmIdle;

}  // namespace

// The number is the position in Source, and a null entry still uses one up: A, null, B gives A
// number 0 and B number 2. Dest is appended to, not cleared, so its own positions may differ from
// the numbers. A class listed twice keeps the later number.
void AssignSubTrackNumbers(const TSubTrackClassList& Source, TSubTrackClassList& Dest) {
    for (size_t I = 0; I < Source.size(); ++I)
        if (const TCustomSubTrackCommandClass* Cls = Source[I]) Dest.push_back(Cls->CalcSubTrackNr(int(I)));
}

void RegisterSubTrackCommandClass(const TCustomCommandClass* AClass) {
    auto& Classes = subTrackCiPClasses();
    // Null and repeated classes are ignored, so registering twice is harmless and
    // CiP_CheckBuildBaseData runs once per class.
    if (!AClass || std::find(Classes.begin(), Classes.end(), AClass) != Classes.end()) return;
    Classes.push_back(AClass);
}

const std::vector<const TCustomCommandClass*>& RegisteredSubTrackCommandClasses() { return subTrackCiPClasses(); }

// Takes a snapshot of the selection for the two query functions below; later changes to the
// selection show only after another call. Without a manager both answers are false. The CiP edit
// mode is not touched here and has its own setter.
void CiP_PrepareRegisteredCommandClasses(TCommandListmanager* Manager) {
    GCiP_MoreThanOneSelected = Manager && Manager->SelectedCommandsCount() > 1;
    GCiP_OnlyRegisteredClasses =
        Manager && Manager->SelectedCommandsClassTypesOnlyContainsClassTypes(subTrackCiPClasses());
    // The registry accepts any command class, so the inheritance test is what makes the cast
    // valid; other classes are passed over.
    for (const TCustomCommandClass* Cls : subTrackCiPClasses())
        if (Cls->InheritsFrom(TCustomSubTrackCommand::Class()))
            static_cast<const TCustomSubTrackCommandClass*>(Cls)->CiP_CheckBuildBaseData();
}

bool CiP_MoreThanOneCommandSelected() { return GCiP_MoreThanOneSelected; }
bool CiP_SelectionOnlyRegisteredClasses() { return GCiP_OnlyRegisteredClasses; }
TMehrSpurmodus CiP_MehrSpurModus() { return GCiP_MehrSpurModus; }
void SetCiP_MehrSpurModus(TMehrSpurmodus Value) { GCiP_MehrSpurModus = Value; }
