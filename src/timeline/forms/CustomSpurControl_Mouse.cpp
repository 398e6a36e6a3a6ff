// Mouse editing in a track: the locator, the marked area and the commands
// of the track are moved and stretched with the mouse, with snapping, the
// grid, the fine mode, the Quick-Edit hold and one undo step per edit.
#include "foundation/Global_Log.h"
#include "foundation/forms/ProgramCursors.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/OpenProjects.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "services/CommandEditorServices.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "timeline/forms/QuickEdit_Hold.h"

#include <QContextMenuEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
// Bits that are combined in MausKeys. A test with == asks for exactly that combination, so left
// with Ctrl is 9 and a Shift held as well makes it fail, whereas a test with & ignores the other
// bits.
constexpr int KeyLeft = 1;
constexpr int KeyRight = 2;
constexpr int KeyShift = 4;
constexpr int KeyCtrl = 8;
constexpr int KeyMiddle = 16;
// The border between a click and a held press. It also serves as the time after a press in which
// moves are ignored and as the gap a context menu keeps from the last mode change.
constexpr int64_t HoldAfterMS = 200;

int64_t NowMS() { return GlobalGetTickCount(); }

// Lists the modes that are not command edits, so any other mode counts as one. A new mode that
// edits no command has to be added here, or CalcActualCommandMehrSpurModus takes an undo step for
// it.
bool IsCommandMode(TMehrSpurmodus Mode) {
    return Mode != msmIdle && Mode != msmMoveLocator && Mode != msmMoveAreaStart && Mode != msmMoveAreaStop &&
           Mode != msmRectangleSelect;
}

// The modes in which a press held still turns into the Quick-Edit hold; ReleaseStep asks this.
bool StartsHold(TMehrSpurmodus Mode) {
    return Mode == msmMoveStartZeit || Mode == msmMoveDauer || Mode == msmMoveCommand || Mode == msmScaleCommand ||
           Mode == msmMirevoObjectLoadObject_Scale_FadeInArea_Start ||
           Mode == msmMirevoObjectLoadObject_Scale_FadeInArea_End ||
           Mode == msmMirevoObjectLoadObject_Scale_FadeoutArea_Start ||
           Mode == msmMirevoObjectLoadObject_Scale_FadeoutArea_End;
}

// The range check keeps the mode from indexing outside the name table; a mode out of range gives
// an empty name.
QString ModeName(TMehrSpurmodus Mode) {
    return Mode >= 0 && Mode < MehrSpurModusCount ? QString::fromLatin1(MehrSpurModusNames[Mode]) : QString();
}

// The places of all commands of a manager, folded into one number: a drag
// that leaves it unchanged changed nothing.
uint64_t CommandsFingerprint(TCommandListmanager* M) {
    uint64_t H = 1469598103934665603ULL;
    // The exclusive or followed by a multiplication makes the result depend on the order of the
    // values, and the unsigned arithmetic wraps around by definition.
    auto Mix = [&H](uint64_t V) {
        H ^= V;
        H *= 1099511628211ULL;
    };
    // Without a manager the start value is returned, so two such fingerprints are equal and count
    // as no change.
    if (!M) return H;
    TCommandAccess Access(M, false);
    for (TCustomCommand* C = M->BaseUniqueCommand(); C; C = C->NextUniqueCommandPtr()) {
        // Only identity, start, length and address go in. An edit that changes something else,
        // such as a fade, must set EditChangedCommandValues, or FinishCommandEdit sees no change
        // and stores no step after it.
        Mix(uint64_t(C->CommandGUID()));
        Mix(uint64_t(C->StartZeit()));
        Mix(uint64_t(C->Dauer()));
        Mix(uint64_t(uint32_t(C->Address())));
    }
    return H;
}

bool GridOn() { return CallOr(EditModeServices().GridActive, false); }
bool CommandEditorOpen() { return CallOr(CommandEditorServices().IsCommandEditorOpen, false); }

// The project's grid: length and offset in positions (length 0: no grid).
void ProjectGrid(TMehrSpurControl* Control, double& Length, double& Offset, double& Fine) {
    // All three are zeroed first, so a missing control or other settings leave a length of 0,
    // which callers take as no grid.
    Length = 0;
    Offset = 0;
    Fine = 0;
    if (auto* S = Control ? dynamic_cast<TProjektSettingsClass*>(Control->ProjektSettings()) : nullptr) {
        Length = S->ProjectSettings.Grid_Length;
        Offset = S->ProjectSettings.Grid_Offset;
        Fine = S->ProjectSettings.XFine_Length;
    }
}

int64_t GridPositionOf(TMehrSpurControl* Control, int64_t Pos) {
    double Length = 0, Offset = 0, Fine = 0;
    ProjectGrid(Control, Length, Offset, Fine);
    if (Length <= 0) return Pos;
    const double N = std::trunc((double(Pos) - Offset + Length / 2.0) / Length);
    return int64_t(std::trunc(N * Length + Offset));
}
}  // namespace

// --- cursor ----------------------------------------------------------------------------------------

QCursor TrackCursor(int Number) {
    // Numbers above 100 are the program's own cursors. The negative ones are mapped to Qt shapes
    // below, and a number not listed gives the arrow.
    if (Number > 100) return ProgramCursor(Number);
    switch (Number) {
        case -3:
            return QCursor(Qt::CrossCursor);
        case -4:
            return QCursor(Qt::IBeamCursor);
        case -6:
            return QCursor(Qt::SizeBDiagCursor);
        case -7:
            return QCursor(Qt::SizeVerCursor);
        case -8:
            return QCursor(Qt::SizeFDiagCursor);
        case crSizeWE:
            return QCursor(Qt::SizeHorCursor);
        case -10:
            return QCursor(Qt::UpArrowCursor);
        case crHourGlass:
            return QCursor(Qt::WaitCursor);
        case -13:
        case crNo:
            return QCursor(Qt::ForbiddenCursor);
        case -14:
            return QCursor(Qt::SplitHCursor);
        case -15:
            return QCursor(Qt::SplitVCursor);
        case -19:
            return QCursor(Qt::BusyCursor);
        case -20:
            return QCursor(Qt::WhatsThisCursor);
        case crHandPoint:
            return QCursor(Qt::PointingHandCursor);
        case -22:
            return QCursor(Qt::SizeAllCursor);
        default:
            return QCursor(Qt::ArrowCursor);
    }
}

void TCustomSpurControl::SetDefaultCursor(int Value) {
    // Qt sets WA_SetCursor once a cursor was assigned. Testing it lets the first call through even
    // when Value equals the field's initial value; later equal calls cost nothing.
    if (Value == FDefaultCursor && testAttribute(Qt::WA_SetCursor)) return;
    FDefaultCursor = Value;
    // The grab of a running drag stays with the track; only the shape changes.
    setCursor(TrackCursor(Value));
}

void TCustomSpurControl::SpurBearbeitungsModusChanged() {
    if (!FMSControl) return;
    const TSBMModus Mode = FMSControl->SpurBearbeitungsModus();
    // Modes ordered behind SBM_PasteClipboard are not looked up in the descriptions and get the
    // forbidden sign.
    SetDefaultCursor(Mode <= SBM_PasteClipboard ? SBMDescription(Mode).Cursor : crNo);
}

// --- mode ----------------------------------------------------------------------------------------

TMehrSpurmodus TCustomSpurControl::GetMehrSpurModus() { return FMSControl ? FMSControl->FMehrSpurModus : msmIdle; }

bool TCustomSpurControl::GetMehrSpurModusOnHold() { return FMSControl && QuickEditHold(FMSControl).Active(); }

void TCustomSpurControl::SetMehrSpurModus(TMehrSpurmodus Value) {
    // The mode is stored in the control and so shared by its tracks. During a hold it is frozen,
    // which is why FinishCommandEdit ends the hold before it sets msmIdle. Setting the same mode
    // again does nothing, so the offset below is not recalculated in the middle of a drag.
    if (!FMSControl || GetMehrSpurModusOnHold() || Value == FMSControl->FMehrSpurModus) return;
    FMSControl->FMehrSpurModus = Value;
    // A new locator drag may freeze the output at its first move.
    if (Value == msmMoveLocator) FMSControl->MoveLocatorCheckForFreezeScreen = true;
    if (Value == msmIdle) {
        MausToCommandXOffset = 0;
        DeltaX = 0;
        DeltaX_Total = 0;
    } else if (TCommandListmanager* M = CommandListManager(); M && M->ActualCommand()) {
        // Remembers where the command was gripped: with the pointer at 1500 and a command starting
        // at 1200 the offset is 300.
        MausToCommandXOffset = PixelToPosition(MausPos.x(), true) - M->ActualCommand()->PossibleStartZeit();
    }
}

// --- pointer ----------------------------------------------------------------------------------------

void TCustomSpurControl::SetMausPos(const QPoint& P) {
    // Moves the real pointer and then sets the last, the pressed and the base point to the same
    // place, so the jump itself is not taken for a drag.
    QCursor::setPos(mapToGlobal(P));
    MausPos = P;
    MausPosOld = P;
    MausPosDown = P;
    CalcDeltaX_BasePixel = P.x();
}

void TCustomSpurControl::SetMausPosXToBasePos(int64_t BasePos, bool UseLastPaintValues) {
    SetMausPos(QPoint(PositionToPixel(BasePos, UseLastPaintValues), MausPos.y()));
}

// --- horizontal delta of a command edit ------------------------------------------------------------

bool TCustomSpurControl::CalcDeltaX(TCustomCommand* ACommand, int64_t BasePos, int64_t& ADeltaX, int64_t NewBasePos,
                                    bool SnapExcludeACommand, bool SnapExcludeSelected,
                                    bool SnapExcludeCommandsInProgress) {
    // ADeltaX becomes the distance to add to BasePos once snapping, raster, grid or fine mode have
    // been applied. The result is true only when that distance is not zero, so the caller has
    // nothing to move on false.
    ADeltaX = 0;
    const int64_t M = PixelToPosition(MausPos.x(), true);
    // A NewBasePos of -1 means that none was given, and BasePos is the anchor.
    CalcDeltaX_CurrentAnkerPos = NewBasePos == -1 ? BasePos : NewBasePos;
    // mousePressEvent requests this reset. The first call after a press therefore only fixes the
    // base pixel and reports no movement.
    if (CalcDeltaX_DoReset) {
        DeltaX_Total = 0;
        CalcDeltaX_BasePixel = MausPos.x();
        CalcDeltaX_DoReset = false;
        return false;
    }
    if (!ACommand || MausPos.x() == MausPosOld.x()) return false;
    // Measured from the base pixel and not from the last event, so small moves that are rounded
    // away add up until they reach a step.
    const int64_t Raw = M - PixelToPosition(CalcDeltaX_BasePixel, true);
    ADeltaX = Raw;
    if (Raw != 0) {
        TCommandListmanager* Manager = CommandListManager();
        double GridLength = 0, Offset = 0, Fine = 0;
        ProjectGrid(FMSControl, GridLength, Offset, Fine);
        if (!CallOr(EditModeServices().XFineModeActive, false)) {
            if (!CallOr(EditModeServices().SnapModeActive, false) || SnapExcludeACommand || !Manager) {
                // The target is put on the raster and BasePos subtracted afterwards, so the
                // resulting position lies on the raster and not merely the distance.
                ADeltaX = ACommand->RasterPosition(BasePos + ADeltaX) - BasePos;
            } else {
                const int64_t Target = Manager->SnapPos(ACommand, BasePos + ADeltaX, BasePos, SamplesPerPixel(),
                                                        SnapExcludeSelected, SnapExcludeCommandsInProgress, 8);
                ADeltaX = ACommand->RasterPosition(Target) - BasePos;
            }
            // The grid comes after snapping and therefore has the last word when both are on.
            if (GridOn() && GridLength > 0)
                ADeltaX = ACommand->RasterPosition(GridPositionOf(FMSControl, BasePos + ADeltaX)) - BasePos;
        } else {
            const bool Left = MausPos.x() < CalcDeltaX_BasePixel;
            // In fine mode the pointer has to be at least 4 pixels from the base pixel before a
            // step is considered.
            if (std::abs(MausPos.x() - CalcDeltaX_BasePixel) < 4) {
                ADeltaX = 0;
            } else {
                const int64_t Raster = std::max<int64_t>(ACommand->RasterWert(), 1);
                // The step is the largest of 1.1 fine lengths, 1.1 grid lengths when the grid is
                // on, and the raster. The extra tenth carries the target past the next line before
                // it is rounded.
                int64_t Step = std::llround(1.1 * Fine);
                if (GridOn() && GridLength > 0) Step = std::max(Step, int64_t(std::llround(1.1 * GridLength)));
                Step = std::max(Step, Raster);
                if (Left) Step = -Step;
                if (GridOn() && GridLength > 0) {
                    ADeltaX = ACommand->RasterPosition(GridPositionOf(FMSControl, BasePos + Step)) - BasePos;
                } else {
                    // The truncation below rounds down, and this third is added in both directions
                    // to balance it. With BasePos 1000, fine length 100 and raster 1, moving left
                    // gives -110 + 36 = -74, then 926 and so 900, one step; without the addition
                    // 890 would become 800. Moving right gives 1146 and so 1100.
                    Step += std::llabs(Step / 3);
                    // A fine length of 0 would divide by zero, so 1 is used instead.
                    const double F = Fine > 0 ? Fine : 1.0;
                    ADeltaX =
                        ACommand->RasterPosition(std::llround(std::trunc(double(BasePos + Step) / F) * F)) - BasePos;
                }
                // The step is made only when the pointer has travelled further than the step
                // itself: for a step of 100 a raw distance of 100 still gives 0, and 101 gives
                // 100.
                if (std::llabs(Raw) <= std::llabs(ADeltaX)) ADeltaX = 0;
            }
        }
        const int Moved = MausPos.x() - MausPosOld.x();
        // Snapping can put the target on the other side of the pointer's movement. Such a step is
        // dropped so the command does not jump against the hand, and a distance of a single
        // position counts as none.
        if ((ADeltaX < 0 && Moved > 0) || (ADeltaX > 0 && Moved < 0) || ADeltaX == 1 || ADeltaX == -1) ADeltaX = 0;
    }
    return ADeltaX != 0;
}

// --- hit tests ------------------------------------------------------------------------------------------

TCustomCommand* TCustomSpurControl::FindCommandAtPos(TCommandList* List, const QPoint& Point, int /*DistancePixel*/) {
    if (!List) return nullptr;
    // The search is narrowed to the commands around a window of 10 pixels on each side of the
    // point. When no command is found, Last is -1 and the loop does not run.
    const int Last = std::min(List->IndexOfLastCommandInPosition(PixelToPosition(Point.x() + 10, true), -1),
                              List->CommandCount() - 1);
    const int First =
        std::max(List->IndexOfFirstCommandBehindPosition(PixelToPosition(Point.x() - 10, true), 0, -1), 0);
    // Goes backwards, so where commands overlap the one later in the list is hit.
    for (int I = Last; I >= First; --I)
        if (TCustomCommand* C = List->GetCommand(I); C && C->IsPosInCommand(this, Point, nullptr, true)) return C;
    return nullptr;
}

const QString TCustomSpurControl::EditingLockedHint = QStringLiteral(
    "Project locked (Playback only): commands cannot be edited. "
    "Choose \"Unlock: Editing and playback\" in the Project menu to edit.");

void TCustomSpurControl::ShowEditingLockedHint() {
    GlobalApplicationHintText(EditingLockedHint, false, QStringLiteral("ZEL Multitrack-Editor"));
}

TCustomCommand* TCustomSpurControl::CommandAtMausPos() {
    TCommandListmanager* M = CommandListManager();
    if (!M) return nullptr;
    const TCommandAccess Access(M, false, 0);
    // Refused access looks like an empty place to the caller.
    if (!Access.Granted()) return nullptr;
    TCustomCommand* Found = nullptr;
    // The lists are searched in order and the first hit ends the search, so a command in an
    // earlier list hides one of a later list at the same point.
    for (int I = 0; I < UsedCommandListCount() && !Found; ++I)
        Found = FindCommandAtPos(UsedCommandList(I, FAddress), MausPos, 10);
    return Found;
}

void TCustomSpurControl::Select_CommandsOfTypeInRect(TCommandList* List, const QRect& R) {
    if (!List) return;
    // A command must lie wholly between the two positions, while its height is left to CommandInY.
    // For 1000 to 2000 a command from 900 to 1500 is left out, and one from exactly 1000 to 2000
    // is selected.
    const int64_t P1 = PixelToPosition(R.left(), true);
    const int64_t P2 = PixelToPosition(R.right(), true);
    // The index range only shortens the loop, the test inside decides. The limits keep a result of
    // -1 and one behind the last command out of the list access.
    const int First = std::max(List->IndexOfLastCommandInPosition(P1, -1), 0);
    const int Last = std::min(List->IndexOfFirstCommandBehindPosition(P2, 0, -1), List->CommandCount() - 1);
    for (int I = First; I <= Last; ++I)
        if (TCustomCommand* C = List->GetCommand(I);
            C && C->PossibleStartZeit() >= P1 && C->EndZeit() <= P2 && C->CommandInY(this, R.top(), R.bottom()))
            C->SetSelected(true);
}

void TCustomSpurControl::Select_AllCommandsInRect(const QRect& R) {
    TCommandListmanager* M = CommandListManager();
    if (!M) return;
    const TCommandAccess Access(M, false, 0);
    if (!Access.Granted()) return;
    // MultiSelect is switched on for the whole loop and put back afterwards, so the value
    // mousePressEvent took from Ctrl is kept.
    const bool Multi = M->MultiSelect;
    M->MultiSelect = true;
    for (int I = 0; I < UsedCommandListCount(); ++I) Select_CommandsOfTypeInRect(UsedCommandList(I, FAddress), R);
    M->MultiSelect = Multi;
}

bool TCustomSpurControl::ContainsSelectedCommands(bool Update) {
    // Without Update the answer of the last search is returned, which may be older than the latest
    // selection. With it the lists are searched up to the first selected command.
    if (!Update) return FContainsSelectedCommands;
    FContainsSelectedCommands = false;
    for (int I = 0; I < UsedCommandListCount() && !FContainsSelectedCommands; ++I)
        if (TCommandList* L = UsedCommandList(I, FAddress))
            for (int J = 0; J < L->CommandCount() && !FContainsSelectedCommands; ++J)
                FContainsSelectedCommands = L->GetCommand(J) && L->GetCommand(J)->Selected();
    return FContainsSelectedCommands;
}

bool TCustomSpurControl::ContainsASCs(bool Update) {
    // Works as ContainsSelectedCommands does: the stored answer, or a new search that stops at the
    // first command with a progress object.
    if (!Update) return FContainsASCs;
    FContainsASCs = false;
    for (int I = 0; I < UsedCommandListCount() && !FContainsASCs; ++I)
        if (TCommandList* L = UsedCommandList(I, FAddress))
            for (int J = 0; J < L->CommandCount() && !FContainsASCs; ++J)
                FContainsASCs = L->GetCommand(J) && L->GetCommand(J)->CommandInProgressObject();
    return FContainsASCs;
}

void TCustomSpurControl::NeuZeichnen_Regionen(int64_t Pos1, int64_t Dauer1, int64_t Pos2, int64_t Dauer2) {
    // One range covers both regions. Start 100 with length 50 and start 300 with length 20 pass
    // 100 and 350, a little more than needed but with no gap.
    NeuZeichnen(std::min(Pos1, Pos2), std::max(Pos1, Pos2) + std::max(Dauer1, Dauer2));
}

// --- choosing the mode -------------------------------------------------------------------------------------

TMehrSpurmodus TCustomSpurControl::CalcActualCommandMehrSpurModus() {
    // Asks the actual command which edit the pointer would do on it, provided it belongs to this
    // track and lies under the pointer. If the pointer has left it, it stops being the actual
    // command, but not while a button is down, so a drag does not lose its command.
    TCommandListmanager* M = CommandListManager();
    if (!M || GetMehrSpurModusOnHold()) return msmIdle;
    TMehrSpurmodus Result = msmIdle;
    TCustomCommand* C = M->ActualCommand();
    if (C && C->Address() == FAddress && C->IsPosInCommand(this, MausPos, nullptr, true))
        Result = C->CalcCommandMehrSpurModus(this, ScanAllModi);
    else if (C && !(MausKeys & (KeyLeft | KeyRight)))
        M->SetActualCommand(nullptr);
    // A command edit starts: the state before it is kept for undo.
    if (IsCommandMode(GetMehrSpurModus()) && !FEditUndoTaken && FMSControl->MehrSpurProjektPtr()) {
        // The stored mode decides about the step, not Result, so an edit merely offered under the
        // pointer stores nothing. The flag keeps the step to one per edit until FinishCommandEdit
        // clears it.
        FEditUndoTaken = true;
        EditChangedCommandValues = false;
        // Taken before the edit changes anything; FinishCommandEdit compares against it.
        FEditFingerprint = CommandsFingerprint(M);
        // The control's memo counts the changes from this step on.
        FMSControl->SetMerkeUndoVersion(false, true);
        if (TUndo_Manager* Undo = FMSControl->MehrSpurProjektPtr()->UndoManager())
            Undo->Merken(ModeName(GetMehrSpurModus()), true, true, false);
    }
    return Result;
}

TMehrSpurmodus TCustomSpurControl::PasteClipboardAtMausPos() {
    TMehrSpurProjekt* P = FMSControl->MehrSpurProjektPtr();
    int64_t Pos = PixelToPosition(MausPos.x(), true);
    // With the grid on, the paste lands on the nearest grid line instead of exactly under the
    // pointer.
    if (GridOn()) Pos = GridPositionOf(FMSControl, Pos);
    const bool Pasted = GlobalMehrspurProjektDateiManager && P &&
                        GlobalMehrspurProjektDateiManager->PasteCommandsFromClipboard(P, Pos, FAddress, this);
    // One paste per use of the mode; Ctrl keeps it for the next one.
    if (!(MausKeys & KeyCtrl)) FMSControl->SetSpurBearbeitungsModus(SBM_Normal);
    // The edit mode has been reset already, so a paste that fails uses it up too unless Ctrl is
    // held.
    if (!Pasted) return msmIdle;
    // The pasted commands are selected and follow the pointer while the
    // button stays down; that move becomes an undo step of its own.
    TCommandListmanager* M = CommandListManager();
    // The fingerprint is taken after the paste, so a click without a following move finds no
    // difference at its end and adds no second step.
    FEditUndoTaken = true;
    FEditFingerprint = CommandsFingerprint(M);
    FMSControl->SetMerkeUndoVersion(false, true);
    if (TUndo_Manager* Undo = P->UndoManager()) Undo->Merken(ModeName(msmMoveCommand), true, true, false);
    SetMehrSpurModus(msmMoveCommand);
    SetDefaultCursor(CursorMoveCommand);
    return msmMoveCommand;
}

// Decides what a press does or, while hovering, what the pointer would do. The order of the tests
// is the priority: commands, paste, rubber band, area borders, a new area, the locator. Outside
// the command branch the mode is stored only with a button down; hovering just sets the cursor and
// returns the mode.
TMehrSpurmodus TCustomSpurControl::CalcMehrSpurModus() {
    TCommandListmanager* M = CommandListManager();
    if (!FMSControl || GetMehrSpurModusOnHold() || (M && !M->AllowCommandsAccess_Mode())) return msmIdle;
    const TSBMModus Edit = FMSControl->SpurBearbeitungsModus();
    const bool Pressed = (MausKeys & (KeyLeft | KeyRight)) != 0;
    const bool EditorOpen = CommandEditorOpen();
    TMehrSpurmodus Result = msmIdle;
    // In normal editing the commands of the track come first.
    if (M && Edit == SBM_Normal && !EditorOpen && UsedCommandListCount() > 0 && (MausKeys & KeyCtrl) == 0) {
        if (TCustomCommand* C = CommandAtMausPos()) {
            // CalcActualCommandMehrSpurModus looks at the manager's actual command only, so the
            // one under the pointer has to be made actual first.
            if (C != M->ActualCommand()) M->SetActualCommand(C);
            Result = CalcActualCommandMehrSpurModus();
            // A command that offers no edit at this point does not block the tests below, so a
            // press there can still move the locator.
            if (Result != msmIdle) return Result;
        } else if (Pressed && M->ActualCommand()) {
            // A press on an empty place drops the actual command; hovering over one leaves it
            // here.
            M->SetActualCommand(nullptr);
        }
    }
    // The old keys are compared so that only the change to pressed pastes, and not each further
    // call with the button down.
    if (Edit == SBM_PasteClipboard && !EditorOpen && (MausKeys & KeyLeft) && !(MausKeysOld & KeyLeft))
        return PasteClipboardAtMausPos();
    if (!EditorOpen &&
        ((Edit == SBM_Normal && MausKeys == (KeyLeft | KeyCtrl)) || (Edit == SBM_SelectRect && (MausKeys & KeyLeft)))) {
        SetDefaultCursor(SBMDescription(SBM_SelectRect).Cursor);
        SetMehrSpurModus(msmRectangleSelect);
        MausPosDown = MausPos;
        // The rubber band starts at the press, in the track container.
        const QPoint P = mapTo(FMSControl->MehrSpurPanel(), MausPos);
        FMSControl->SelectRect = QRect(P, P);
        // The band is kept in pixels and in track positions at once, and both start empty at the
        // press.
        FMSControl->SelectPositionLeft = PixelToPosition(MausPos.x(), true);
        FMSControl->SelectPositionRight = FMSControl->SelectPositionLeft;
        FMSControl->PaintSelectRect(1);
        return msmRectangleSelect;
    }
    if (Edit == SBM_Normal || Edit == SBM_MarkArea || Edit == SBM_StretchSelectedCommands) {
        const int64_t AreaStart = FMSControl->AreaStart();
        const int64_t AreaStop = FMSControl->AreaStop();
        const int X = MausPos.x();
        // An empty area has no borders to grip.
        if (AreaStop > AreaStart) {
            for (auto [Pos, Mode] : {std::pair{AreaStart, msmMoveAreaStart}, std::pair{AreaStop, msmMoveAreaStop}}) {
                const int Px = PositionToPixel(Pos, true);
                // The start is tested first, so it wins when both borders are within 2 pixels of
                // the pointer.
                if (std::abs(X - Px) < 3) {
                    SetDefaultCursor(crSizeWE);
                    if (Pressed) {
                        SetMehrSpurModus(Mode);
                        // Puts the pointer exactly on the border, so the drag begins without an
                        // offset of up to 2 pixels.
                        SetMausPos(QPoint(Px, MausPos.y()));
                    }
                    return Mode;
                }
            }
        }
        // In normal editing, left with Ctrl arrives here only while a command editor is open,
        // since the rubber band has taken it otherwise. Left with Shift begins an area in either
        // case.
        if (MausKeys == (KeyLeft | KeyCtrl) || MausKeys == (KeyLeft | KeyShift) ||
            (Edit == SBM_MarkArea && MausKeys == KeyLeft)) {
            // Marking an area is a one-shot mode: the press uses it up.
            if (Edit == SBM_MarkArea) FMSControl->SetSpurBearbeitungsModus(SBM_Normal);
            SetDefaultCursor(crSizeWE);
            SetMehrSpurModus(msmMoveAreaStop);
            const int64_t P = PixelToPosition(X, true);
            // The area starts empty at the press and its end follows the pointer. Dragging to the
            // left of the start is handled in MehrSpurModusVerarbeitung, where the two borders
            // change roles.
            FMSControl->SetAreaStart(P);
            FMSControl->SetAreaStop(P);
            return msmMoveAreaStop;
        }
    }
    if (Edit == SBM_Locked || Edit == SBM_Normal) {
        // A left press that nothing above has claimed takes the locator, however far away it is.
        // Without a press the pointer has to be within 2 pixels of it.
        if ((MausKeys & KeyLeft) && !(MausKeys & KeyRight)) SetMehrSpurModus(msmMoveLocator);
        if (GetMehrSpurModus() == msmMoveLocator ||
            std::abs(MausPos.x() - PositionToPixel(FMSControl->Locator(), true)) <= 2) {
            SetDefaultCursor(crSizeWE);
            return msmMoveLocator;
        }
    }
    // While an undo step is open an edit is running, and its commands in progress must stay.
    if (M && !(MausKeys & KeyLeft) && !FEditUndoTaken) M->ClearCommandsInProgress(nullptr, false);
    return Result;
}

// --- carrying out the mode ------------------------------------------------------------------------------------

bool TCustomSpurControl::MehrSpurModusVerarbeitung() {
    // Carries out the modes that belong to the track itself. False tells ProcessMehrSpurModus to
    // offer the mode to the actual command. The flag stops a nested call should one of the setters
    // below lead back here.
    if (!FMSControl || MehrSpurModusRekursion) return false;
    MehrSpurModusRekursion = true;
    bool Handled = true;
    TCommandListmanager* M = CommandListManager();
    const int X = MausPos.x();
    const bool XChanged = X != MausPosOld.x();
    switch (GetMehrSpurModus()) {
        case msmMoveLocator:
            // MausMoved is set by a real drag only, so a press alone leaves the locator where it
            // is.
            if (XChanged && MausMoved) {
                // The first move of a locator drag freezes the output when
                // that is enabled for mouse moves.
                if (FMSControl->MoveLocatorCheckForFreezeScreen) {
                    FMSControl->MoveLocatorCheckForFreezeScreen = false;
                    CallIfSet(VisualOutputServices().BeginGlobalFreezeScreenForMouseMoveIfEnabled);
                }
                const int64_t P = PixelToPosition(X, true);
                FMSControl->SetLocator(
                    M ? M->SnapPos(nullptr, P, FMSControl->Locator(), SamplesPerPixel(), false, false, 8) : P);
                if (M) M->SetActualCommand(nullptr);
            }
            break;
        case msmMoveAreaStart:
        case msmMoveAreaStop:
            if (XChanged) {
                const bool IsStart = GetMehrSpurModus() == msmMoveAreaStart;
                int64_t P = PixelToPosition(X, true);
                const int64_t Old = IsStart ? FMSControl->AreaStart() : FMSControl->AreaStop();
                if (M) P = M->SnapPos(nullptr, P, Old, SamplesPerPixel(), false, false, 8);
                // The grid is applied after snapping, so with both on the border ends on a grid
                // line.
                if (GridOn()) P = GridPositionOf(FMSControl, P);
                const int64_t Start = FMSControl->AreaStart();
                const int64_t Stop = FMSControl->AreaStop();
                const int64_t Length = Stop - Start;
                const bool WholeArea = (MausKeys & KeyShift) != 0;
                if (IsStart) {
                    // Keeps start at or below stop when a border is dragged past the other. With
                    // an area from 1000 to 2000 and its start dragged to 2300, the area becomes
                    // 2000 to 2300 and the mode changes, so the hand now holds the end.
                    if (P > Stop) {
                        FMSControl->SetAreaStart(Stop);
                        FMSControl->SetAreaStop(P);
                        FMSControl->FMehrSpurModus = msmMoveAreaStop;
                    } else {
                        FMSControl->SetAreaStart(P);
                        // Length was read before either border was set, so it is still the old
                        // one: for 1000 to 2000 and a start moved to 1300 the end goes to 2300.
                        if (WholeArea) FMSControl->SetAreaStop(P + Length);
                    }
                } else {
                    if (P < Start) {
                        FMSControl->SetAreaStop(Start);
                        FMSControl->SetAreaStart(P);
                        FMSControl->FMehrSpurModus = msmMoveAreaStart;
                    } else {
                        FMSControl->SetAreaStop(P);
                        if (WholeArea) FMSControl->SetAreaStart(P - Length);
                    }
                }
            }
            break;
        case msmRectangleSelect: {
            const QPoint P = mapTo(FMSControl->MehrSpurPanel(), MausPos);
            // Only the corner under the pointer moves. Dragging left or up gives a rectangle with
            // negative width or height, and SelectPositionRight may then be smaller than
            // SelectPositionLeft.
            FMSControl->SelectRect.setBottomRight(P);
            FMSControl->SelectPositionRight = PixelToPosition(X, true);
            FMSControl->PaintSelectRect(1);
            break;
        }
        default:
            Handled = false;
    }
    MehrSpurModusRekursion = false;
    return Handled;
}

bool TCustomSpurControl::ActualCommandMehrSpurModusVerarbeitung() {
    TCommandListmanager* M = CommandListManager();
    TCustomCommand* C = M ? M->ActualCommand() : nullptr;
    if (!C) return false;
    // The command may change its track while it is processed. A changed address shows this, and
    // the track under the mouse then takes over as the actual one; if none is found there, the
    // present one stays.
    const int OldAddress = C->Address();
    const bool Result = C->CommandMehrSpurModusVerarbeitung(this);
    if (C->Address() != OldAddress) {
        TCustomSpurControl* Track = nullptr;
        if (FMSControl->FindTrackAtMouse(Track) && Track) FMSControl->ActualSpurControl = Track;
    }
    return Result;
}

void TCustomSpurControl::ProcessMehrSpurModus() {
    // During a hold nothing is processed without a button, and a call made from within the
    // processing is ignored.
    if ((GetMehrSpurModusOnHold() && !(MausKeys & (KeyLeft | KeyRight))) || ProcessVerarbeitung_Rekursion) return;
    TCommandListmanager* M = CommandListManager();
    ProcessVerarbeitung_Rekursion = true;
    // An exception must not escape through Qt's event handling. Those derived from std::exception
    // are logged here, and the flag behind the block is then cleared as after a normal run.
    try {
        // The track has the first chance, and the actual command is asked only about modes the
        // track does not handle.
        bool Handled = MehrSpurModusVerarbeitung();
        if (!Handled) Handled = ActualCommandMehrSpurModusVerarbeitung();
        if (Handled) {
            if (M) M->IncCommandParametersLastChangedTag();
            NextPossibleModeResetTime = NowMS() + 100;
        }
    } catch (const std::exception& E) {
        GlobalApplicationHintText(
            QStringLiteral("TCustomSpurControl(Address[%1]).ProcessMehrSpurModus exception: ").arg(FAddress) +
                QString::fromUtf8(E.what()),
            true, MehrSpurLogSource);
    }
    ProcessVerarbeitung_Rekursion = false;
}

// --- ending an edit ----------------------------------------------------------------------------------------------

void TCustomSpurControl::FinishCommandEdit(bool Cancel) {
    if (!FMSControl) return;
    const TMehrSpurmodus Mode = GetMehrSpurModus();
    // Must come before the mode is set to idle below, as SetMehrSpurModus refuses any change
    // during a hold.
    if (GetMehrSpurModusOnHold()) QuickEditHold(FMSControl).SetActive(false);
    TMehrSpurProjekt* P = FMSControl->MehrSpurProjektPtr();
    TUndo_Manager* Undo = P ? P->UndoManager() : nullptr;
    if (FEditUndoTaken && Undo &&
        (EditChangedCommandValues || CommandsFingerprint(CommandListManager()) != FEditFingerprint)) {
        // Reached only when the fingerprint or EditChangedCommandValues shows a change, so a press
        // without effect stores no step after the edit and a cancel then has nothing to undo.
        FEditUndoTaken = false;
        // The state after the edit; a cancelled edit is undone at once.
        Undo->Merken(ModeName(Mode), false, true, false);
        if (Cancel) {
            // The actual command and the mode are let go before the undo runs, so neither refers
            // to the state being replaced.
            if (TCommandListmanager* M = CommandListManager()) M->SetActualCommand(nullptr);
            FMSControl->FMehrSpurModus = msmIdle;
            Undo->Undo(1);
        }
    }
    FEditUndoTaken = false;
    EditChangedCommandValues = false;
    FMSControl->SetMerkeUndoVersion(false, true);
    if (TCommandListmanager* M = CommandListManager()) M->ClearCommandsInProgress(nullptr, false);
    SetMehrSpurModus(msmIdle);
    MausMoved = false;
    update();
}

bool TCustomSpurControl::CancelMouseEdit() {
    // False when nothing is going on, which lets keyPressEvent pass Escape on.
    if (!FMSControl || (GetMehrSpurModus() == msmIdle && !GetMehrSpurModusOnHold())) return false;
    FinishCommandEdit(true);
    if (FMSControl->ActualSpurControl == this) FMSControl->ActualSpurControl = nullptr;
    return true;
}

void TCustomSpurControl::ReleaseStep(bool Finish) {
    const TMehrSpurmodus Mode = GetMehrSpurModus();
    // A press on a command held still for a while opens the Quick-Edit hold.
    if (!MausMoved && StartsHold(Mode) && NowMS() - TimeMouseButtonDown > HoldAfterMS) {
        // If the hold became active the edit stays open with its undo step, and the next release
        // ends it in mouseReleaseEvent. If not, the release continues as usual.
        QuickEditHold(FMSControl).SetActive(true);
        if (GetMehrSpurModusOnHold()) return;
    }
    // With Shift, Ctrl or the middle button still down the track remains the actual one.
    if (FMSControl->ActualSpurControl == this && !(MausKeys & ~(KeyLeft | KeyRight)))
        FMSControl->ActualSpurControl = nullptr;
    TCommandListmanager* M = CommandListManager();
    if (CanDeselectActualCommandByLeftClick && !(MausKeysOld & KeyRight) && !MausMoved && M && M->ActualCommand() &&
        M->ActualCommand()->Selected() && (Mode == msmIdle || Mode == msmMoveCommand) &&
        NowMS() - DontProcessMouseMoveMessagesUntilTimeMS > HoldAfterMS && NowMS() - TimeMouseButtonDown < HoldAfterMS)
        M->ActualCommand()->SetSelected(false);
    CanDeselectActualCommandByLeftClick = false;
    // The commands in the rubber band, over all tracks; Ctrl adds them to
    // the selection.
    if (Finish && Mode == msmRectangleSelect) FMSControl->SelectCommandsInSelectRect((MausKeys & KeyCtrl) != 0);
    if (Finish && Mode != msmIdle) FinishCommandEdit(false);
    // One-shot edit modes are used up by the click (Ctrl keeps them); a
    // click right after the mode was chosen does not count.
    const TSBMModus Edit = FMSControl->SpurBearbeitungsModus();
    if (!(MausKeys & KeyCtrl) && Edit != SBM_Locked && Edit != SBM_Normal && Edit != SBM_StretchSelectedCommands &&
        EditModeUsedUpByClick(Edit) && NowMS() - FMSControl->SpurBearbeitungsModus_LastChangedTime() > HoldAfterMS)
        FMSControl->SetSpurBearbeitungsModus(SBM_Normal);
}

// --- Qt events ------------------------------------------------------------------------------------------------------

void TCustomSpurControl::TakeMouseState(const QPoint& Pos, Qt::MouseButtons Buttons, Qt::KeyboardModifiers Mods) {
    // Call this once per event. A second call with the same event would make the old values equal
    // to the new ones, and the drag code would see no movement.
    MausPosOld = MausPos;
    MausKeysOld = MausKeys;
    MausPos = Pos;
    MausKeys = (Buttons & Qt::LeftButton ? KeyLeft : 0) | (Buttons & Qt::RightButton ? KeyRight : 0) |
               (Mods & Qt::ShiftModifier ? KeyShift : 0) | (Mods & Qt::ControlModifier ? KeyCtrl : 0) |
               (Buttons & Qt::MiddleButton ? KeyMiddle : 0);
}

void TCustomSpurControl::mousePressEvent(QMouseEvent* Event) {
    if (!FMSControl) return;
    setFocus(Qt::MouseFocusReason);
    if (GetMehrSpurModusOnHold()) return;  // the release ends the hold
    TCommandListmanager* M = CommandListManager();
    NextPossibleModeResetTime = NowMS() + 100;
    FMSControl->ActualSpurControl = this;
    const int OldKeys = MausKeys;
    TakeMouseState(Event->position().toPoint(), Event->buttons(), Event->modifiers());
    TheHint.clear();
    if (Event->button() == Qt::MiddleButton) MausMoved = false;
    // Only the first of the left and right buttons starts a new measurement; pressing the other
    // one during a drag leaves the base pixel alone.
    if (!(OldKeys & (KeyLeft | KeyRight)) && (MausKeys & (KeyLeft | KeyRight))) {
        DeltaX_Total = 0;
        CalcDeltaX_DoReset = true;
        CalcDeltaX_BasePixel = MausPos.x();
    }
    if (GetMehrSpurModus() == msmIdle && (MausKeys & (KeyLeft | KeyRight))) {
        TimeMouseButtonDown = NowMS();
        if (M) M->MultiSelect = (MausKeys & KeyCtrl) != 0;
        MausPosDown = MausPos;
        MausMoved = false;
        XAutoScrolling = true;
        DontProcessMouseMoveMessagesUntilTimeMS = NowMS();
        CanDeselectActualCommandByLeftClick =
            (MausKeys & KeyLeft) && M && M->ActualCommand() && M->ActualCommand()->Selected();
        CalcMehrSpurModus();
        // Set again because choosing the mode may take time, for an undo step or a paste; the
        // period in which moves are ignored starts after that.
        DontProcessMouseMoveMessagesUntilTimeMS = NowMS();
        // A press on a command of a locked project moves the locator only.
        const bool lockedPressOnCommand = (MausKeys & KeyLeft) && FMSControl->SpurBearbeitungsModus() == SBM_Locked &&
                                          UsedCommandListCount() > 0 && CommandAtMausPos();
        // CalcMehrSpurModus looks for commands only in normal editing, so in a locked project the
        // command under the pointer is searched separately, just for this hint.
        if (lockedPressOnCommand) ShowEditingLockedHint();
    }
    // The middle button pressed alone has neither bit set and comes here too, so an edit still
    // open is ended by it.
    if (!(MausKeys & (KeyLeft | KeyRight)))
        ReleaseStep(true);
    else
        ProcessMehrSpurModus();
    setToolTip(TheHint);
}

void TCustomSpurControl::mouseMoveEvent(QMouseEvent* Event) {
    if (!FMSControl) return;
    TakeMouseState(Event->position().toPoint(), Event->buttons(), Event->modifiers());
    TheHint.clear();
    const TMehrSpurmodus Mode = GetMehrSpurModus();
    if ((MausKeys & KeyMiddle) && MausPos != MausPosOld) {
        // The middle button carries the user marker, snapped to edges nearby.
        MausMoved = true;
        FMSControl->ActualSpurControl = this;
        TMouseIgnoringWindowDataset& Marker = FMSControl->UserMarkerWindowDataset();
        Marker.Window_Visible = true;
        const int64_t P = PixelToPosition(MausPos.x(), true);
        TCommandListmanager* M = CommandListManager();
        Marker.ShowPosition = M ? M->SnapPos(nullptr, P, Marker.ShowPosition, SamplesPerPixel(), false, false, 8) : P;
        FMSControl->NeedsUpdateNoInputsWindows();
    }
    if (Mode == msmIdle) {
        if (!(MausKeys & (KeyLeft | KeyRight | KeyMiddle))) {
            // The cursor of the edit mode is set first and CalcMehrSpurModus then replaces it
            // where something can be gripped. In the other order the gripping cursor would be
            // lost.
            SpurBearbeitungsModusChanged();
            CalcMehrSpurModus();
        }
    } else if (NowMS() - DontProcessMouseMoveMessagesUntilTimeMS > HoldAfterMS && MausPos != MausPosOld &&
               !GetMehrSpurModusOnHold()) {
        // Moves within 200 ms after the press do not get here, so a slight shake during a click
        // neither counts as a drag nor shifts a command.
        MausMoved = true;
        ProcessMehrSpurModus();
        // Scrolls the view after a command dragged beyond the left or right edge; holding Shift
        // suppresses this.
        if (XAutoScrolling && !(MausKeys & KeyShift) && IsCommandMode(GetMehrSpurModus()) &&
            (MausPos.x() < 0 || MausPos.x() >= width()))
            BehaltePositionImFenster(PixelToPosition(MausPos.x(), true), false, false);
    }
    // The hint: the edit under the pointer, or the pointer's time.
    TCommandListmanager* M = CommandListManager();
    // Read again because the processing above may have changed it, for example from the area's
    // start to its end.
    const TMehrSpurmodus Shown = GetMehrSpurModus();
    if (M && M->ActualCommand() && IsCommandMode(Shown)) {
        TCustomCommand* C = M->ActualCommand();
        TheHint = C->GetModeDescription(Shown, 7);
        // During playback the locator keeps moving, so the distance to it is left out. Otherwise
        // it is positive behind the locator: a start at 5000 with the locator at 3000 shows the
        // time of 2000.
        if (!CallOr(TransportServices().IsPlaying, false)) {
            if (Shown == msmMoveStartZeit || Shown == msmMoveCommand)
                TheHint += QStringLiteral("\r\nDist. to Locator: ") +
                           Services_PositionToTimeStr(C->PossibleStartZeit() - FMSControl->Locator(), false);
            else if (Shown == msmMoveDauer)
                TheHint +=
                    QStringLiteral("\r\nDist. to Locator: ") +
                    Services_PositionToTimeStr(C->PossibleStartZeit() + C->Dauer() - FMSControl->Locator(), false);
        }
    } else if (Shown == msmMoveLocator)
        TheHint = QStringLiteral("Locator: ") + Services_PositionToTimeStr(FMSControl->Locator(), false);
    else if (Shown == msmMoveAreaStart || Shown == msmMoveAreaStop)
        TheHint = (Shown == msmMoveAreaStart
                       ? QStringLiteral("Area-Start: ") + Services_PositionToTimeStr(FMSControl->AreaStart(), false)
                       : QStringLiteral("Area-Stop: ") + Services_PositionToTimeStr(FMSControl->AreaStop(), false)) +
                  QStringLiteral("\r\nLength: ") +
                  Services_PositionToTimeStr(FMSControl->AreaStop() - FMSControl->AreaStart(), false) +
                  QStringLiteral("\r\n(Hold down SHIFT to move the entire area)");
    else
        TheHint = QStringLiteral("Mouse: ") + Services_PositionToTimeStr(PixelToPosition(MausPos.x(), true), false);
    setToolTip(TheHint);
}

void TCustomSpurControl::mouseReleaseEvent(QMouseEvent* Event) {
    if (!FMSControl) return;
    if (GetMehrSpurModusOnHold()) {
        // The release after a hold ends it; the drag is stored as it stands.
        MausKeys = 0;
        // The return skips the marker and the context menu, so the click that ends a hold does
        // nothing else.
        FinishCommandEdit(false);
        return;
    }
    TakeMouseState(Event->position().toPoint(), Event->buttons(), Event->modifiers());
    // With both buttons down, releasing one keeps the edit running until the other is up as well.
    if (!(MausKeys & (KeyLeft | KeyRight))) ReleaseStep(true);
    if (Event->button() == Qt::MiddleButton && GetMehrSpurModus() == msmIdle) {
        // A click on the shown marker hides it; any other click or drag shows
        // it at the pointer.
        FMSControl->ActualSpurControl = this;
        TMouseIgnoringWindowDataset& Marker = FMSControl->UserMarkerWindowDataset();
        if (!MausMoved && Marker.Window_Visible &&
            std::abs(PositionToPixel(Marker.ShowPosition, true) - MausPos.x()) <= 1) {
            Marker.Window_Visible = false;
        } else {
            Marker.Window_Visible = true;
            const int64_t P = PixelToPosition(MausPos.x(), true);
            TCommandListmanager* M = CommandListManager();
            Marker.ShowPosition =
                M ? M->SnapPos(nullptr, P, Marker.ShowPosition, SamplesPerPixel(), false, false, 8) : P;
        }
        FMSControl->NeedsUpdateNoInputsWindows();
    }
    // A right click without a drag opens a context menu (not while locked,
    // nor right after an edit ended).
    const bool OpenMenu = Event->button() == Qt::RightButton && !(Event->buttons() & Qt::LeftButton) && !MausMoved &&
                          GetMehrSpurModus() == msmIdle && FMSControl->SpurBearbeitungsModus() != SBM_Locked &&
                          NowMS() - FMSControl->LastTimeChangedMehrSpurModus() > HoldAfterMS;
    // Cleared only after OpenMenu and the marker have used it; earlier, the end of a right drag
    // would look like a click and open a menu.
    if (GetMehrSpurModus() == msmIdle && !GetMehrSpurModusOnHold()) MausMoved = false;
    setToolTip(TheHint);
    if (OpenMenu) OpenContextMenu(Event->globalPosition().toPoint());
}

void TCustomSpurControl::OpenContextMenu(const QPoint& GlobalPos) {
    if (!FMSControl) return;
    // Remembers the track the menu belongs to. ConfigurateTracks_Execute also reads it and then
    // clears the chosen track kind.
    FMSControl->PopupSpur = this;
    TCommandListmanager* M = CommandListManager();
    TCustomCommand* C = M ? M->ActualCommand() : nullptr;
    // The command's own menu opens only when the command has one, its class belongs to this kind
    // of track, compared by address, and the pointer is on it. In all other cases the track's menu
    // follows below.
    if (C && C->PopupMenuKind != pmkNone && &C->ClassType().SpurControlClass() == &SpurClass() &&
        C->IsPosInCommand(this, MausPos, nullptr, true)) {
        // An unselected command is selected first, so the menu opens on a command that is part of
        // the selection.
        if (!C->Selected()) M->Select(C);
        CallOr(MainWindowServices().PopupMenu, false, C->PopupMenuKind, this, C, GlobalPos);
        return;
    }
    CallOr(MainWindowServices().PopupMenu, false, PopupMenuKind, this, static_cast<TCustomCommand*>(nullptr),
           GlobalPos);
}

// Accepting the event keeps Qt from passing it on to the parent widget, which might open a menu of
// its own.
void TCustomSpurControl::contextMenuEvent(QContextMenuEvent* Event) {
    // The release of the right button opens the track's menus.
    Event->accept();
}

void TCustomSpurControl::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (!FMSControl) return;
    // Another button's double click is one more press.
    if (Event->button() != Qt::LeftButton) {
        mousePressEvent(Event);
        return;
    }
    // The second click's press may have begun an edit: nothing moved, so it
    // ends without an undo step, and its release deselects nothing.
    if (GetMehrSpurModus() != msmIdle || GetMehrSpurModusOnHold()) FinishCommandEdit(true);
    CanDeselectActualCommandByLeftClick = false;
    Event->accept();
    TCommandListmanager* M = CommandListManager();
    if (!M) return;
    if (TCustomCommand* C = M->ActualCommand()) {
        if (!C->Selected()) M->Select(C);
        CallIfSet(MainWindowServices().EditActualCommand);
    } else if (FMSControl->SpurBearbeitungsModus() != SBM_Locked) {
        // A double click on an empty place clears the selection, except in a locked project.
        M->UnSelectAll(nullptr);
    }
    update();
}

void TCustomSpurControl::keyPressEvent(QKeyEvent* Event) {
    // Escape is used up only when it cancelled an edit. Otherwise the base class gets it, and Qt
    // can offer it to the parent widget.
    if (Event->key() == Qt::Key_Escape && CancelMouseEdit()) {
        Event->accept();
        return;
    }
    QWidget::keyPressEvent(Event);
}
