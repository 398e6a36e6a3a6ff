// How a command reacts to the mouse on its track: hit tests, the edit it
// offers under the pointer, carrying out a drag for itself and the commands
// that move with it, its status text, repaint requests, the overlay drawn over
// every command, and the hooks of the command editors' parameter trees.

#include "foundation/ZEL_Services.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/MehrSpurProjekt.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"

#include <QImage>
#include <QPainter>
#include <QRect>

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

namespace {

// One image per in-progress action plus the selection marker. A slot that was never set holds a
// null QImage, which PaintAfterPaint takes as nothing to draw.
struct TOverlayImages {
    std::array<QImage, CommandInProgressActionImageCount> InProgressAction;
    QImage SelectionMarker;
};

// The function-local static is built on the first call, so the setters work even when they run
// during static initialisation elsewhere. The setters and PaintAfterPaint share this one instance.
TOverlayImages& OverlayImages() {
    static TOverlayImages Images;
    return Images;
}

bool XFineMode() { return CallOr(EditModeServices().XFineModeActive, false); }

// Returns nullptr when the manager, its track control or the in-progress control is absent, so
// callers test the one result instead of the whole chain.
TMehrSpurControlInProgress* InProgressControlOf(TCommandListmanager* Manager) {
    return Manager && Manager->MehrSpurControl() ? Manager->MehrSpurControl()->InProgressControl() : nullptr;
}

QString PositionText(int64_t Position, bool Shorten = false) { return Services_PositionToTimeStr(Position, Shorten); }

// Relies on the order of the enum: a mode inserted between the fade-in start and the fade-out end
// counts as a load object scale mode too, and picks up the scaler figures in the status text.
bool IsLoadObjectScaleMode(TMehrSpurmodus Mode) {
    return Mode >= msmMirevoObjectLoadObject_Scale_FadeInArea_Start &&
           Mode <= msmMirevoObjectLoadObject_Scale_FadeoutArea_End;
}

// The selected commands of a command's move family.
std::vector<TCustomCommand*> SelectedFamily(TCommandListmanager* Manager, const TCustomCommandClass& Family) {
    // Collects the commands before any is edited, so the check and move loops of a drag both run
    // over the same fixed set and not over a live search. Manager is dereferenced at once and must
    // not be null.
    std::vector<TCustomCommand*> Result;
    TSelCommandSearchStruct Search;
    for (TCustomCommand* C = Manager->FindFirstSelectedCommand(&Family, Search); C;
         C = Manager->FindNextSelectedCommand(Search))
        Result.push_back(C);
    return Result;
}

}  // namespace

void SetCommandInProgressActionImage(int Action, const QImage& Image) {
    // Action comes in as a plain int and indexes a fixed array, so a value outside 0 to
    // CommandInProgressActionImageCount - 1 is ignored.
    if (Action >= 0 && Action < CommandInProgressActionImageCount) OverlayImages().InProgressAction[Action] = Image;
}

// Passing a null image switches the marker off, because PaintAfterPaint skips it then.
void SetCommandSelectionMarkerImage(const QImage& Image) { OverlayImages().SelectionMarker = Image; }

// ---------------------------------------------------------------------------
// Painting and repaint
// ---------------------------------------------------------------------------

void TCustomCommand::Paint(TBaseCustomSpurControl* /*SpurControl*/, int /*Ebene*/, QPainter& /*SpurGraph*/) {}

// Draws the in-progress image first and the selection marker second, so the marker stays on top
// where they overlap. An exception is logged and does not leave the paint call.
void TCustomCommand::PaintAfterPaint(TBaseCustomSpurControl* /*SpurControl*/, const QRect& PaintRect,
                                     QPainter& SpurGraph) {
    try {
        const TOverlayImages& Images = OverlayImages();
        // The class itself names, through PaintAfterPaintCommandClass, the family that shows
        // progress images; a command outside that family gets none even while an action runs on
        // it.
        if (FCommandInProgressObject && ClassType().InheritsFrom(ClassType().PaintAfterPaintCommandClass())) {
            const int Action = FCommandInProgressObject->Action;
            if (Action >= 0 && Action < CommandInProgressActionImageCount && !Images.InProgressAction[Action].isNull())
                SpurGraph.drawImage(PaintRect, Images.InProgressAction[Action]);
        }
        // Compares with the manager's one SelectedCommand, not with the FSelected flag, so in a
        // multiple selection the marker sits on a single command.
        if (FParentCommandListManager && FParentCommandListManager->SelectedCommand() == this &&
            !Images.SelectionMarker.isNull()) {
            // The marker overhangs the command by 4 pixels on each side and 1 above, with a fixed
            // height of 10. A PaintRect at left 100, top 20 and width 50 gives a marker at 96, 19
            // that is 58 wide.
            const QRect Marker(PaintRect.left() - 4, PaintRect.top() - 1, PaintRect.width() + 8, 10);
            SpurGraph.drawImage(Marker, Images.SelectionMarker);
        }
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("TCustomCommand(Address[%1]).PaintAfterPaint exception: ").arg(FAddress),
                                E);
    }
}

void TCustomCommand::InvalidateCommand() { Refresh(); }

// Does not call Refresh. It hands the track class and address to the track control's idle-time
// invalidation, so no painting is triggered from the calling thread here. Without a matching
// manager or a control the request is dropped.
void TCustomCommand::RefreshFromThread() {
    auto* Manager = dynamic_cast<TCommandListmanager*>(FParentCommandListManager);
    if (TBaseCustomMehrSpurControl* Control = Manager ? Manager->MehrSpurControl() : nullptr)
        Control->ForceInvalidateInIdleAction_TracksOfClassAndAddress(ClassType().SpurControlClass(), FAddress);
}

int TCustomCommand::GetSubtrack_Y(TBaseCustomSpurControl* /*SpurControl*/) { return 0; }

QRect TCustomCommand::Rect_DropTarget(TBaseCustomSpurControl* /*aSpurControl*/) { return {}; }

// ---------------------------------------------------------------------------
// Hit tests
// ---------------------------------------------------------------------------

bool TCustomCommand::CommandInY(TBaseCustomSpurControl* /*SpurControl*/, int /*Y1*/, int /*Y2*/) { return true; }

// Supplies the span for IsXInCommand. These are the minimum and maximum positions, which can
// differ from FPossibleStartZeit and FEndZeit, the edges IsPosInCommand reports in its rectangle.
void TCustomCommand::IsXInCommandGetMinMax(int64_t& UsedMinPosition, int64_t& UsedMaxPosition) {
    UsedMinPosition = GetMinPosition();
    UsedMaxPosition = GetMaxPosition();
}

// Tests X against an inclusive pixel range and hands that range back. MinPos and MaxPos are
// written only once access is granted; after an earlier return they keep the caller's values.
bool TCustomCommand::IsXInCommand(TBaseCustomSpurControl* SpurControl, int X, int& MinPos, int& MaxPos) {
    TCustomCommandListmanager* Manager = FParentCommandListManager;
    if (!SpurControl || !Manager) return false;
    // Positions are read under the manager's access guard. When it is not granted the answer is a
    // miss, so a hit test gives up instead of reading a list in use.
    TCommandAccess Access(Manager, false);
    if (!Access.Granted()) return false;
    int64_t First = 0;
    int64_t Last = 0;
    IsXInCommandGetMinMax(First, Last);
    MinPos = SpurControl->PositionToPixel(First, true) - 1;
    MaxPos = SpurControl->PositionToPixel(Last, true) + 1;
    TCustomCommand* Selected = Manager->SelectedCommand();
    // The selected command gets extra room for its edge handles and is not clipped by its
    // neighbours. A span of pixels 100 to 200 becomes 99 to 201 above and 91 to 207 here.
    if (Selected == this) {
        MaxPos += 6;
        MinPos -= 8;
    } else {
        // An unselected command gives way to its neighbours. Without crossfade the limit is the
        // neighbour's near edge: if the previous command ends at pixel 100, MinPos rises from 99
        // to 100. With crossfade it is the neighbour's far edge, so the overlapped part still
        // counts as a hit. A selected neighbour does not clip, as its wider zone is allowed to
        // overlap.
        const bool Overlaps = ClassType().CanCrossfade();
        if (TCustomCommand* Prev = CommandAtRelativePos(-1, false); Prev && Prev != Selected)
            MinPos = std::max(
                MinPos, SpurControl->PositionToPixel(Overlaps ? Prev->GetMinPosition() : Prev->GetMaxPosition(), true));
        if (TCustomCommand* Next = CommandAtRelativePos(1, false); Next && Next != Selected)
            MaxPos = std::min(
                MaxPos, SpurControl->PositionToPixel(Overlaps ? Next->GetMaxPosition() : Next->GetMinPosition(), true));
    }
    // Clipping can leave MaxPos below MinPos. With MinPos 120 and MaxPos 110, MaxPos becomes 120
    // and one pixel column stays hittable. A reversed range whose MinPos is 0 or less stays
    // reversed and matches no X.
    if (MinPos > 0 && MaxPos < MinPos)
        MaxPos = MinPos;
    else if (MaxPos > 0 && MaxPos < MinPos)
        MinPos = MaxPos;
    return MinPos <= X && X <= MaxPos;
}

// The track has to be of the command's own track class, then X alone decides; the Y coordinate is
// not looked at. ExtendsRect is optional and is filled only on a hit.
bool TCustomCommand::IsPosInCommand(TBaseCustomSpurControl* SpurControl, const QPoint& APos, QRect* ExtendsRect,
                                    bool /*CheckWithTolerance*/) {
    if (!SpurControl || !SpurControl->SpurClass().InheritsFrom(ClassType().SpurControlClass())) return false;
    int MinPos = 0;
    int MaxPos = 0;
    if (!IsXInCommand(SpurControl, APos.x(), MinPos, MaxPos)) return false;
    if (ExtendsRect) {
        auto* Track = SpurControl ? SpurControl->MouseEditTrack() : nullptr;
        const int Height = Track ? Track->ClientHeight() : 0;
        // setCoords takes corner points, so right() later returns the end pixel itself, which the
        // handle test relies on. The edges are the start and end of the command, without the
        // tolerance added by the hit test.
        ExtendsRect->setCoords(SpurControl->PositionToPixel(FPossibleStartZeit, true), 0,
                               SpurControl->PositionToPixel(FEndZeit, true), Height);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Choosing and carrying out an edit
// ---------------------------------------------------------------------------

TMehrSpurmodus TCustomCommand::CalcCommandMehrSpurModus(TBaseCustomSpurControl* SpurControl, TScanCommandMode Mode) {
    // Finds the edit offered at the pointer. Hovering merely sets the cursor, the actual command
    // and the returned mode; a pressed button also stores the mode in the track, where
    // CommandMehrSpurModusVerarbeitung picks it up on the following mouse moves.
    TMehrSpurmodus Result = msmIdle;
    auto* Track = SpurControl ? SpurControl->MouseEditTrack() : nullptr;
    auto* Manager = dynamic_cast<TCommandListmanager*>(FParentCommandListManager);
    if (!Track || !Manager) return Result;
    try {
        // While a drag is running the track already has a mode. Returning idle here keeps the
        // pointer from switching the edit or the cursor halfway through.
        if (Track->GetMehrSpurModus() != msmIdle) return Result;
        QRect Extends;
        if (!IsPosInCommand(Track, Track->MausPos, &Extends, false)) return Result;
        const int X = Track->MausPos.x();
        const int L = Extends.left();
        const int R = Extends.right();
        const int C = L + (R - L) / 2;
        // MausKeys is a bit mask, bit 0 for the left and bit 1 for the right button, so both can
        // be set together. The left button is tested first and wins in that case.
        const bool LeftButton = (Track->MausKeys & 1) != 0;
        const bool RightButton = (Track->MausKeys & 2) != 0;
        const bool Fine = XFineMode();

        // Edge handles need a selected command whose duration can change. Everything else falls
        // through to the move zone below.
        if (FSelected && !ClassType().Dauer_IsFixed() && (Mode == ScanAllModi || Mode == ScanExtendedmodi)) {
            // A handle reaches 6 pixels to either side of its edge but stays more than 3 pixels
            // off the centre, so a narrow command can still be moved. With L 100 and R 110 the
            // centre is 105: X from 94 to 101 takes the start, 109 to 116 the end, and 102 to 108
            // moves the command.
            const bool EndHandle = X > C + 3 && R - 6 <= X && X <= R + 6;
            const bool StartHandle = !EndHandle && X < C - 3 && L - 6 <= X && X <= L + 6;
            if (EndHandle || StartHandle) {
                Track->SetDefaultCursor(EndHandle ? CursorMoveDauer : CursorMoveStartZeit);
                Manager->SetActualCommand(this);
                Result = EndHandle ? msmMoveDauer : msmMoveStartZeit;
                // The edge position, not the pointer, is the base for the drag, since the pointer
                // may be up to 6 pixels away from it when the button goes down.
                const int64_t Edge = EndHandle ? FEndZeit : FPossibleStartZeit;
                if (LeftButton) {
                    Track->SetMehrSpurModus(Result);
                    Track->SetMausPosXToBasePos(Edge, Fine);
                } else if (RightButton) {
                    Track->SetMehrSpurModus(msmScaleCommand);
                    Result = Track->GetMehrSpurModus();
                    Track->SetMausPosXToBasePos(Edge, Fine);
                    // The scaler is initialised before it receives its area. Grabbing the end
                    // spans from the earliest start in the selection to this command's end;
                    // grabbing the start spans from this command's start to the last position in
                    // the selection, so the opposite side is taken from the whole selection.
                    Manager->Scaler_Init(smMoveOutside, false, true);
                    if (EndHandle)
                        Manager->Scaler_SetData(Manager->SelectedCommands_MinStartZeit(FPossibleStartZeit), FEndZeit,
                                                false, -1, -1);
                    else
                        Manager->Scaler_SetData(FPossibleStartZeit, Manager->SelectedCommands_MaxPosition(FEndZeit),
                                                true, -1, -1);
                }
                return Result;
            }
        }
        // Reached when no handle applied. Both buttons select the command, but only the left one
        // starts the move; the right one leaves the track idle for the popup menu mentioned in the
        // status text.
        if ((Mode == ScanAllModi || Mode == ScanBaseModi) && L - 6 <= X && X <= R + 6) {
            Track->SetDefaultCursor(CursorMoveCommand);
            Manager->SetActualCommand(this);
            Result = msmMoveCommand;
            if (LeftButton || RightButton) SetSelected(true);
            if (LeftButton) Track->SetMehrSpurModus(msmMoveCommand);
        }
    } catch (const std::exception& E) {
        CommandListLogException(
            QStringLiteral("TCustomCommand(Address[%1]).CalcCommandMehrSpurModus exception: ").arg(FAddress), E);
    }
    return Result;
}

// Each mode follows one pattern: work out the delta, let the commands limit it, apply it, then
// rebase the mouse on the edge that moved so the next delta starts there. False means there was no
// track, no manager or no movement; true is returned even if nothing changed or an exception was
// logged.
bool TCustomCommand::CommandMehrSpurModusVerarbeitung(TBaseCustomSpurControl* SpurControl) {
    auto* Track = SpurControl ? SpurControl->MouseEditTrack() : nullptr;
    auto* Manager = dynamic_cast<TCommandListmanager*>(FParentCommandListManager);
    if (!Track || !Manager || !Track->MausMoved) return false;
    bool Changed = false;
    try {
        // A held mode counts as handled, but neither the command nor the stored old values are
        // touched.
        if (Track->GetMehrSpurModusOnHold()) return true;
        // Kept to find out after the edit whether the command really moved, because limits may
        // have cut the delta to nothing.
        Track->oldStartZeit = FPossibleStartZeit;
        Track->oldDauer = FPossibleDauer;
        TMehrSpurControlInProgress* Control = InProgressControlOf(Manager);
        const bool SingleMode = CallOr(EditModeServices().SingleModeActive, false);
        const bool Fine = XFineMode();
        const TMehrSpurmodus Mode = Track->GetMehrSpurModus();
        // Setting Changed also triggers the project length check at the end. Moving and scaling
        // call this before the edit, the two edge drags afterwards and only if the value differs.
        auto NoteUndo = [&] {
            Changed = true;
            if (Control) Control->SetMerkeUndoVersion(true, true);
        };
        // Gives the commands in progress first claim on the edit; when this returns true the
        // direct edit is skipped. The deltas are read at the moment of the call, so DeltaX and
        // DeltaY have to be set beforehand.
        auto InProgressHandled = [&] {
            return Manager->ProcessCommandsInProgress(this, Mode, Track->DeltaX, Track->DeltaY, Track->DeltaX_Total);
        };

        switch (Mode) {
            case msmMoveCommand: {
                TBaseCustomMehrSpurControl* Tracks = Manager->MehrSpurControl();
                const int Address =
                    Tracks ? Tracks->AddressOfTrackAtMausPos(ClassType().SpurControlClass(), FAddress) : FAddress;
                // DeltaY counts track addresses, not pixels. From address 3 with the pointer over
                // the track at address 5 it is 2; without a track control it is 0.
                Track->DeltaY = Address - FAddress;
                // Snapping uses the edge that leads.
                if (Track->MausPos.x() - Track->MausPosOld.x() < 1)
                    Track->CalcDeltaX(this, FPossibleStartZeit, Track->DeltaX, -1, false, true, true);
                else
                    Track->CalcDeltaX(this, FEndZeit, Track->DeltaX, FPossibleStartZeit, false, true, true);
                // Leaves before NoteUndo, so a mouse move that stays on the same position and
                // track records no undo step.
                if (Track->DeltaX == 0 && Track->DeltaY == 0) break;
                NoteUndo();
                if (!InProgressHandled()) {
                    if (SingleMode) {
                        // The order matters: UpdateConnections runs while FAddress still names the
                        // old track, and CheckConnections follows the change with the number of
                        // tracks moved.
                        if (Track->DeltaY != 0) {
                            UpdateConnections();
                            Setze_Address(FAddress + Track->DeltaY);
                            CheckConnections(Track->DeltaY);
                        }
                        if (Track->DeltaX != 0) MoveStartZeit(Track->DeltaX, false);
                    } else {
                        // Selected_MoveStartZeit receives a pointer and can change the amount, so
                        // the running total adds the value left after the call and not the one
                        // requested.
                        int64_t Allowed = Track->DeltaX;
                        Manager->Selected_MoveStartZeit(&Allowed);
                        Track->DeltaX_Total += Allowed;
                        Manager->Selected_MoveAddress(Track->DeltaY, Track, true);
                    }
                }
                // Adds the distance between the grab point and the command's start back in,
                // otherwise the start would jump to the pointer.
                if (FPossibleStartZeit != Track->oldStartZeit)
                    Track->SetMausPosXToBasePos(FPossibleStartZeit + Track->MausToCommandXOffset, Fine);
                break;
            }
            case msmMoveStartZeit: {
                if (!Track->CalcDeltaX(this, FPossibleStartZeit, Track->DeltaX, -1, false, true, true)) break;
                CheckDeltaX_MoveStartZeit(Track->DeltaX);
                // An edge drag stays on its track. Clearing DeltaY keeps a value left from an
                // earlier move from reaching ProcessCommandsInProgress.
                Track->DeltaY = 0;
                if (!InProgressHandled()) {
                    if (SingleMode) {
                        Track->DeltaX = CheckMoveStartZeitAndFitDauer(Track->DeltaX);
                        Track->DeltaX_Total += Track->DeltaX;
                        MoveStartZeitAndFitDauer(Track->DeltaX);
                    } else {
                        // Each command's answer is the request to the next, so the tightest limit
                        // holds for all before any of them moves. If 100 is asked for and the
                        // commands allow 100, 60 and 80, all of them move by 60.
                        const auto Family = SelectedFamily(Manager, ClassType().MoveDauerAndStartZeitCommandClass());
                        for (TCustomCommand* C : Family)
                            Track->DeltaX = C->CheckMoveStartZeitAndFitDauer(Track->DeltaX);
                        // Write access is taken after the checks and covers the total and the
                        // whole move loop, so the family changes as one step.
                        TCommandAccess Access(Manager, true);
                        Track->DeltaX_Total += Track->DeltaX;
                        for (TCustomCommand* C : Family) C->MoveStartZeitAndFitDauer(Track->DeltaX);
                    }
                }
                if (FPossibleStartZeit != Track->oldStartZeit) {
                    Track->SetMausPosXToBasePos(FPossibleStartZeit, Fine);
                    NoteUndo();
                }
                break;
            }
            case msmMoveDauer: {
                // Start plus FDauer is the end edge, which is the one being dragged here.
                Track->CalcDeltaX(this, FPossibleStartZeit + FDauer, Track->DeltaX, -1, false, true, true);
                Track->DeltaY = 0;
                if (!InProgressHandled()) {
                    if (SingleMode) {
                        MoveDauer(Track->DeltaX);
                    } else {
                        const auto Family = SelectedFamily(Manager, ClassType().MoveDauerAndStartZeitCommandClass());
                        // The check returns its limit through the argument, so DeltaX shrinks in
                        // place from command to command before MoveDauer is applied to any of
                        // them.
                        for (TCustomCommand* C : Family) C->CheckDeltaX_MoveDauer(Track->DeltaX);
                        TCommandAccess Access(Manager, true);
                        Track->DeltaX_Total += Track->DeltaX;
                        for (TCustomCommand* C : Family) C->MoveDauer(Track->DeltaX);
                    }
                }
                if (FPossibleDauer != Track->oldDauer) {
                    Track->SetMausPosXToBasePos(FEndZeit, Fine);
                    NoteUndo();
                }
                break;
            }
            case msmScaleCommand: {
                const TScalerData& Area = Manager->Scaler_Data();
                // The edge being dragged belongs to the scaler area, not to this command: its
                // start or its end, depending on Scaler_MoveAreaStart.
                Track->CalcDeltaX(this, Manager->Scaler_MoveAreaStart() ? Area.Scaler_AreaStart : Area.Scaler_AreaEnd,
                                  Track->DeltaX, -1, false, true, true);
                if (Track->DeltaX != 0) {
                    NoteUndo();
                    // CommandScaler_Scale gets no delta of its own, so the manager must hold it
                    // before any command is scaled.
                    Manager->Scaler_SetDeltaX(Track->DeltaX);
                    Track->DeltaY = 0;
                    if (!InProgressHandled()) {
                        if (Manager->Scaler_SingleMode()) {
                            Manager->SetScaler_Action(saScale);
                            CommandScaler_Scale(false);
                        } else {
                            TCommandAccess Access(Manager, true);
                            // The selection is copied first, so both loops below see the same
                            // commands whatever scaling does to the selection.
                            std::vector<TCustomCommand*> Selected;
                            for (int I = 0, Count = Manager->SelectedCommandsCount(); I < Count; ++I)
                                Selected.push_back(Manager->GetSelectedCommands(I));
                            // Updates are suspended only for selections above the limit. Being
                            // declared after Access, the suspension is destroyed first, so updates
                            // resume while write access is still held.
                            TSuspendCommandUpdates Suspension(
                                *Manager, static_cast<int>(Selected.size()) > UpdateCommandsSuspendLimit);
                            // All commands prepare their scaler data before the first one is
                            // scaled. In a single loop, later commands would prepare after their
                            // neighbours had already changed.
                            for (TCustomCommand* C : Selected) C->CommandScalerData_CheckInit(false);
                            Manager->SetScaler_Action(saScale);
                            for (TCustomCommand* C : Selected) C->CommandScaler_Scale(false);
                        }
                    }
                }
                if (TBaseCustomMehrSpurControl* Tracks = Control ? Manager->MehrSpurControl() : nullptr)
                    Tracks->UpdateTracks();
                Track->SetMausPosXToBasePos(
                    Manager->Scaler_MoveAreaStart() ? Area.Scaler_AreaStart : Area.Scaler_AreaEnd, Fine);
                break;
            }
            default:
                break;
        }
        // The length check runs once per mouse move, after all commands are edited, and is skipped
        // if the manager does not belong to a TMehrSpurProjekt.
        if (Changed)
            if (auto* Projekt = dynamic_cast<TMehrSpurProjekt*>(Manager->ParentMehrSpurProjekt()))
                Projekt->CheckProjectLength(false);
    } catch (const std::exception& E) {
        CommandListLogException(
            QStringLiteral("TCustomCommand(Address[%1]).CommandMehrSpurModusVerarbeitung exception: ").arg(FAddress),
            E);
    }
    return true;
}

// No object, no action, or a move of start or duration lets the command carry on; every other
// action in progress answers false.
bool TCustomCommand::CommandInProgressContinue() {
    if (!FCommandInProgressObject) return true;
    const TCommandsInProgressAction Action = FCommandInProgressObject->Action;
    return Action == cipaNull || Action == cipaMoveStartZeit || Action == cipaMoveDauer;
}

// Builds the text piece by piece in Result, which lives outside the try block, so an exception
// still returns what was gathered so far. The idle mode gives an empty text.
QString TCustomCommand::GetModeDescription(TMehrSpurmodus AMode, TGetModeDescriptionLevels Level) {
    QString Result;
    if (AMode == msmIdle) return Result;
    try {
        const QString NewLine = QStringLiteral("\r\n");
        // Level is a set of bits and its parts are independent: the first part carries all the
        // content, the middle part adds just a blank line.
        if (Level & ModeDescriptionLevel(gmdlFirst)) {
            if (const QString Comment = GetComment(); !Comment.isEmpty()) Result += Comment + NewLine;
            Result += CommandDescription(true);
            switch (AMode) {
                case msmMoveStartZeit:
                    Result += NewLine + QStringLiteral("Change startposition (Right: Scale right aligned)");
                    break;
                case msmMoveDauer:
                    Result += NewLine + QStringLiteral("Change duration (Right: Scale left aligned)");
                    break;
                case msmMoveCommand:
                    Result += NewLine + QStringLiteral("Move (Right-click: Open Popup-menu)");
                    break;
                case msmScaleCommand:
                    Result += NewLine + QStringLiteral("Scale ");
                    break;
                case msmMirevoObjectLoadObject_Scale_FadeInArea_Start:
                    Result += NewLine + QStringLiteral("Scale fade-in area left aligned");
                    break;
                case msmMirevoObjectLoadObject_Scale_FadeInArea_End:
                    Result += NewLine + QStringLiteral("Scale fade-in area right aligned") +
                              QStringLiteral(" (RMB = Adjust fade-in area)");
                    break;
                case msmMirevoObjectLoadObject_Scale_FadeoutArea_Start:
                    Result += NewLine + QStringLiteral("Scale fade-out area left aligned") +
                              QStringLiteral(" (RMB = Adjust fade-out area)");
                    break;
                case msmMirevoObjectLoadObject_Scale_FadeoutArea_End:
                    Result += NewLine + QStringLiteral("Scale fade-out area right");
                    break;
                default:
                    break;
            }
            auto* Manager = dynamic_cast<TCommandListmanager*>(FParentCommandListManager);
            // Moving is included because the scaler can be active during a move as well; the
            // figures still appear only while Scaler_Active is true.
            const bool ScaleModes = AMode == msmMoveCommand || AMode == msmScaleCommand || IsLoadObjectScaleMode(AMode);
            if (ScaleModes && Manager && Manager->Scaler_Active()) {
                const TScalerData& D = Manager->Scaler_Data();
                // Five decimals are always shown, so a factor of 1.5 reads 1.50000.
                Result += NewLine + QString::asprintf(" - Factor: %3.5f", D.Scaler_Factor);
                Result += NewLine + QStringLiteral(" - Destination:\r\n    From: %1  to  %2\r\n    Length: %3")
                                        .arg(PositionText(D.Scaler_AreaStart), PositionText(D.Scaler_AreaEnd),
                                             PositionText(D.Scaler_LengthArea));
                // The _Init values describe the area before scaling, the block above the area as
                // it stands now.
                Result += NewLine + QStringLiteral(" - Source:\r\n    From: %1  to  %2\r\n    Length: %3")
                                        .arg(PositionText(D.Scaler_AreaStart_Init), PositionText(D.Scaler_AreaEnd_Init),
                                             PositionText(D.Scaler_LengthArea_Init));
            }
            // Another test that relies on enum order: modes placed between msmMoveStartZeit and
            // msmScaleCommand show the position lines too.
            if ((AMode >= msmMoveStartZeit && AMode <= msmScaleCommand) || IsLoadObjectScaleMode(AMode)) {
                Result += NewLine + QStringLiteral(" Startpos: ") + PositionText(FPossibleStartZeit);
                // The minimum, like the maximum below, is listed only where it differs from the
                // plain edge, which keeps the usual text short.
                if (GetMinPosition() != FPossibleStartZeit)
                    Result += QStringLiteral(" (Minpos: ") + PositionText(GetMinPosition()) + QStringLiteral(")");
                Result += NewLine + QStringLiteral(" Endpos: ") + PositionText(FEndZeit);
                if (GetMaxPosition() != FEndZeit)
                    Result += QStringLiteral(" (Maxpos: ") + PositionText(GetMaxPosition()) + QStringLiteral(")");
                Result += NewLine + QStringLiteral(" Duration: ") + PositionText(FPossibleDauer);
                // Manager has not been checked on this path and may be null; InProgressControlOf
                // copes with that and the delta line is then left out.
                TMehrSpurControlInProgress* Control = InProgressControlOf(Manager);
                const auto* Actual =
                    Control && Control->ActualSpurControl() ? Control->ActualSpurControl()->MouseEditTrack() : nullptr;
                // The total comes from the track where the drag takes place, which need not be the
                // track of this command.
                if (Actual && Actual->DeltaX_Total != 0)
                    Result += NewLine + QStringLiteral(" Delta: ") + PositionText(Actual->DeltaX_Total, true) +
                              QStringLiteral(" ");
            }
            Result += NewLine;
        }
        if (Level & ModeDescriptionLevel(gmdlMiddle)) Result += NewLine;
    } catch (const std::exception& E) {
        CommandListLogException(
            QStringLiteral("TCustomCommand(Address[%1]).GetModeDescription exception: ").arg(FAddress), E);
    }
    return Result;
}

// ---------------------------------------------------------------------------
// Parameter tree
// ---------------------------------------------------------------------------

namespace {

// Level L under Parent, and the levels below each node added.
void AddTreeLevel(TCustomCommand* Command, TCommandParameterTree* Tree, int Level, TVirtualNode* Parent) {
    const TCustomCommandClass& Class = Command->ClassType();
    // The class decides the shape of the tree. Recursion ends at a level whose count is 0, so
    // every class must report 0 at some depth.
    const int Count = Class.InTreeEditor_NodeCount(Level, Parent);
    for (int I = 0; I < Count; ++I) {
        auto Data = std::make_unique<TVirtualTreeNodeData_Command_InTreeEditor>();
        Data->Command = Command;
        Data->Level = Level;
        Data->NodeNr = I;
        // The class fills in its parameters before AddChild, because the node data is moved into
        // the tree there and Data is empty afterwards.
        Class.InTreeEditor_SetNodeDataParameters_ForNodeAtLevel(Level, I, *Data, Parent);
        AddTreeLevel(Command, Tree, Level + 1, Tree->AddChild(Parent, std::move(Data)));
    }
}

}  // namespace

// Adds one root node for the command and hangs the parameter levels below it. Level -1 places the
// root above level 0, where the class starts counting. BaseNode is passed on as the root's parent.
bool TCustomCommand::InTreeEditor_AddToTree(TCommandParameterTree* VirtualTree, TVirtualNode* BaseNode) {
    if (!VirtualTree) return false;
    auto Root = std::make_unique<TVirtualTreeNodeData_Command_InTreeEditor>();
    Root->Command = this;
    Root->Level = -1;
    Root->ParameterIndex = -2;
    AddTreeLevel(this, VirtualTree, 0, VirtualTree->AddChild(BaseNode, std::move(Root)));
    return false;
}

// The base class has no parameters to show, so the placeholder text marks a cell for which no
// derived class supplied anything.
bool TCustomCommand::InTreeEditor_GetCellText(TVSTGetCellTextEventArgs& E) {
    E.CellText = QStringLiteral("?!?");
    return true;
}

void TCustomCommand::InTreeEditor_PaintText(TVirtualTreeNodeData_Command_InTreeEditor* /*NodeData*/,
                                            TCommandParameterTree* /*Sender*/, QPainter& /*TargetCanvas*/,
                                            TVirtualNode* /*Node*/, int /*Column*/, QString& /*Text*/,
                                            QRect& /*CellRect*/, bool /*DefaultDraw*/) {}

void TCustomCommand::InTreeEditor_BeforeCellPaint(TVirtualTreeNodeData_Command_InTreeEditor* /*NodeData*/,
                                                  TCommandParameterTree* /*Sender*/, QPainter& /*TargetCanvas*/,
                                                  TVirtualNode* /*Node*/, int /*Column*/, QString& /*Text*/,
                                                  const QRect& /*ContentRect*/) {}

void TCustomCommand::InTreeEditor_AfterCellPaint(TVirtualTreeNodeData_Command_InTreeEditor* /*NodeData*/,
                                                 TCommandParameterTree* /*Sender*/, QPainter& /*TargetCanvas*/,
                                                 TVirtualNode* /*Node*/, int /*Column*/, QRect& /*CellRect*/) {}

// False reports that there is no editor for the node; EditorLink is left as the caller passed it.
bool TCustomCommand::InTreeEditor_InitEditorLink(TQMXCommand_InTreeEditorLink*& /*EditorLink*/,
                                                 TVirtualTreeNodeData_Command_InTreeEditor*& /*NodeData*/,
                                                 bool /*Edit*/) {
    return false;
}

void TCustomCommand::InTreeEditor_MouseUpDownEdit_OnChange(TQMX_InTreeEditorLink_TMouseUpDownEdit*& /*Edit*/,
                                                           TVirtualTreeNodeData_Command_InTreeEditor*& /*NodeData*/) {}

void TCustomCommand::InTreeEditor_ColorDialog_OnChange(TQMX_InTreeEditorLink_TColorDialog*& /*ColorDialog*/,
                                                       TVirtualTreeNodeData_Command_InTreeEditor*& /*NodeData*/) {}

// Repaints the parent and all siblings in both directions, but not BaseNode itself, so a caller
// that changed that node has to invalidate it separately. A node without a parent just skips the
// first step.
void TCustomCommand::InTreeEditor_InvalidateSiblings(TCommandParameterTree* Tree, TVirtualNode* BaseNode) {
    if (!Tree || !BaseNode) return;
    if (TVirtualNode* Parent = Tree->NodeParent(BaseNode)) Tree->InvalidateNode(Parent);
    for (TVirtualNode* Node = Tree->PrevSibling(BaseNode); Node; Node = Tree->PrevSibling(Node))
        Tree->InvalidateNode(Node);
    for (TVirtualNode* Node = Tree->NextSibling(BaseNode); Node; Node = Tree->NextSibling(Node))
        Tree->InvalidateNode(Node);
}
