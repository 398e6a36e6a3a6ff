/*
 * Gives the visual tracks their rules for new commands and for curve files dropped on commands,
 * and implements the global track. CreateOneSubtrackCommand lets the base class make a command,
 * then sets its length, fits it to the load-object command it refers to and may pass it to
 * AutoCreateAdditionalCommands, which adds fades, moves a lead-in value or closes a value at the
 * object's end. Both work with the fade-in and fade-out lengths stored in the load-object command:
 * creating an object's fades writes them, and fitting later commands reads them. The global track
 * exchanges its selection and enabled state with device 0 of the manager.
 */
#include "visual/forms/Mirevo_SpurControl.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "visual/Custom_Device.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_Manager.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <exception>

namespace {

// Positions per millisecond and the lead of a value set ahead of its object.
constexpr int64_t cMirevoTrackMS = 10000;
constexpr int64_t cMirevoLeadIn = 500 * cMirevoTrackMS;

// The setting is widened to 64 bits before multiplying, because positions outgrow 32 bits quickly:
// 300,000 ms are already 3,000,000,000 positions. Without a media manager the length is 0.
int64_t mirevoFadeTime() {
    return GlobalMediaManager ? int64_t(GlobalMediaManager->GlobalSettings.ACC_ImageFadeTime) * cMirevoTrackMS : 0;
}

// The length of an object that was given none: fade in, show, fade out. With 1,000 ms fades and
// 4,000 ms show time this is 6,000 ms, or 60,000,000 positions.
int64_t mirevoLoadObjectLength() {
    if (!GlobalMediaManager) return 0;
    const auto& S = GlobalMediaManager->GlobalSettings;
    return (2 * int64_t(S.ACC_ImageFadeTime) + int64_t(S.ACC_ImageShowTime)) * cMirevoTrackMS;
}

// The end of the fade-in area and the start of the fade-out area.
int64_t mirevoFadeInEnd(const TMirevoObjectLoadObjectCommand& L) {
    return L.PossibleStartZeit() + L.ASCTime_MoveStartZeit();
}
int64_t mirevoFadeOutStart(const TMirevoObjectLoadObjectCommand& L) {
    return L.GetMaxPosition() - L.ASCTime_MoveDauer();
}

// Finds the object load command that a value command belongs to. The answer is null when C is null
// or no value command, when no reference is found, or when the reference is of another class, so
// callers have to test it.
TMirevoObjectLoadObjectCommand* mirevoReferenceOf(TCustomCommand* C) {
    auto* V = dynamic_cast<TMirevoCustomFadeValuesCommand*>(C);
    if (!V) return nullptr;
    TCustomCommand* Found = nullptr;
    int AddressDiff = 0;
    int ConnectionDiff = 0;
    bool Direct = false;
    if (!V->FindReferenceLoadObjectCommand(Found, -1, false, false, AddressDiff, ConnectionDiff, Direct))
        return nullptr;
    return dynamic_cast<TMirevoObjectLoadObjectCommand*>(Found);
}

bool mirevoIsLoadObjectClass(const TCustomCommand* C) {
    return C && (C->ClassType().InheritsFrom(TMirevoObjectLoadObjectCommand::Class()) ||
                 C->ClassType().InheritsFrom(TMirevoModifierLoadObjectCommand::Class()));
}

QIcon mirevoEnableGlyph(bool Enabled) {
    QPixmap P(12, 12);
    P.fill(Qt::transparent);
    QPainter G(&P);
    G.setPen(QColor(40, 40, 40));
    G.setBrush(Enabled ? QColor(40, 200, 60) : QColor(130, 130, 130));
    G.drawEllipse(1, 1, 9, 9);
    return QIcon(P);
}

}  // namespace

// When set, this function's answer replaces the keyboard query in AutoCreateAdditionalCommands;
// while it is empty the real Shift key decides.
std::function<bool()> TMirevoCustomSpurControl::ShiftKeyHeld;

// --- construction ---------------------------------------------------------------------

TMirevoCustomSpurControl::TMirevoCustomSpurControl(TSpurPanel* Owner) : TCustomSubTracksSpurControl(Owner) {
    PopupMenuKind = pmkMirevoSpur;
    HeaderPopupMenuKind = pmkHeaderPanel_MirevoSpur;
    AddressField->setToolTip(QStringLiteral("Address of displayed mirevo device"));
}

void TMirevoCustomSpurControl::ShowEnabledGlyph() {
    if (!EnabledButton) return;
    const bool On = GetTrackEnabled();
    // The icon is painted only on the first call and when the state flips. FGlyphSet marks the
    // first call, since FGlyphEnabled alone could already equal the state without an icon having
    // been set.
    if (FGlyphSet && On == FGlyphEnabled) return;
    FGlyphSet = true;
    FGlyphEnabled = On;
    EnabledButton->setIcon(mirevoEnableGlyph(On));
}

void TMirevoCustomSpurControl::SpurBearbeitungsModusChanged() {
    if (FMSControl && FMSControl->SpurBearbeitungsModus() == SBM_InsertSubTrackCommands_Single)
        SetDefaultCursor(SBMDescription(SBM_InsertSubTrackCommands_Single).Cursor);
    else
        TCustomSubTracksSpurControl::SpurBearbeitungsModusChanged();
}

// --- creating commands ------------------------------------------------------------------

TCustomCommand* TMirevoCustomSpurControl::CreateOneSubtrackCommand(const TCustomCommandClass* Class, int AAddress,
                                                                   int64_t Start, bool Undo, bool FirstUndoStep,
                                                                   bool CreateAdditionalCommands, int64_t Duration,
                                                                   TInsertValuesMode InsertValuesMode,
                                                                   bool ChangeValues) {
    // A load-object command keeps a length its caller planned (a dropped
    // video's); every other command starts without one.
    const bool LoadObject = Class && (Class->InheritsFrom(TMirevoObjectLoadObjectCommand::Class()) ||
                                      Class->InheritsFrom(TMirevoModifierLoadObjectCommand::Class()));
    TCustomCommand* C = TCustomSubTracksSpurControl::CreateOneSubtrackCommand(
        Class, AAddress, Start, Undo, FirstUndoStep, CreateAdditionalCommands,
        LoadObject && Duration > 0 ? Duration : 0, InsertValuesMode, ChangeValues);
    TCommandListmanager* M = CommandListManager();
    if (!C) {
        // A failed creation also clears the manager's actual command, so an earlier command does
        // not remain the actual one.
        if (M) M->SetActualCommand(nullptr);
        return nullptr;
    }
    const TSBMModus Mode = FMSControl ? FMSControl->SpurBearbeitungsModus() : SBM_Normal;
    // Only these two modes adjust length and values; in other modes the command keeps what the
    // base class gave it. A track without a control is treated as being in normal mode.
    if (Mode == SBM_Normal || Mode == SBM_InsertSubTrackCommands_Single) {
        auto* Values = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(C);
        // A length that is already set, such as one planned for a dropped video, is kept. Only a
        // command without one is given a default and fitted below.
        if (C->PossibleDauer() < 1) {
            if (mirevoIsLoadObjectClass(C)) {
                C->SetDauer(mirevoLoadObjectLength());
            } else {
                // A negative Duration asks for the project's fade time, while 0 is a real request
                // for a command without length.
                C->SetDauer(Duration >= 0 ? Duration : mirevoFadeTime());
                if (TMirevoObjectLoadObjectCommand* L = mirevoReferenceOf(C)) {
                    const int64_t S = C->PossibleStartZeit();
                    // The start decides which part of the object the command is fitted to:
                    // fade-out, middle, fade-in or before the object. The tests run from the back
                    // to the front, so each branch can rely on the later areas being ruled out.
                    if (S >= mirevoFadeOutStart(*L)) {
                        // A command reaching the object's end is cut there and returns to the
                        // default values. With the end at 60,000,000, a start at 45,000,000 and a
                        // length of 10,000,000, it keeps 5,000,000. ChangeValues is cleared so
                        // that the colour rule further down does not overwrite these defaults.
                        if (C->PossibleDauer() >= L->GetMaxPosition() - S) {
                            C->SetDauer(L->GetMaxPosition() - S);
                            ChangeValues = false;
                            if (Values)
                                for (int i = 0; i < Values->ValuesClass().Num_Values(); ++i)
                                    Values->SetValue(i, Values->ValuesClass().DefaultValue(i));
                        }
                    } else if (S >= mirevoFadeInEnd(*L)) {
                        // In the middle part the length is only ever shortened, so that the
                        // command does not run into the fade-out area.
                        if (C->PossibleDauer() >= mirevoFadeOutStart(*L) - S) C->SetDauer(mirevoFadeOutStart(*L) - S);
                    } else if (S >= L->PossibleStartZeit()) {
                        // Inside the fade-in area the length is replaced, not just limited: the
                        // command is stretched or cut to finish exactly where the fade-in ends.
                        C->SetDauer(mirevoFadeInEnd(*L) - S);
                    } else {
                        // A command in front of the object becomes a value without length, 500 ms
                        // (5,000,000 positions) ahead of it, but not before position 0.
                        C->SetStartZeit(std::max<int64_t>(0, L->PossibleStartZeit() - cMirevoLeadIn));
                        C->SetDauer(0);
                    }
                }
            }
        }
        // A colour fade after a bright one fades down, else up.
        if (ChangeValues && InsertValuesMode == ivDefault && Values &&
            C->ClassType().InheritsFrom(TMirevoCustomFadeColorValueCommand::Class())) {
            TCustomCommand* Prev = C->CommandAtRelativePos(-1, false);
            // Without a previous command the new one stands in for it. FadeCommandNeedsFadeDown
            // answers false when both arguments are the same command, so the first colour fade
            // goes up to 1. After a previous fade with the values 1, 1, 1, the new one gets 0, 0,
            // 0.
            if (!Prev) Prev = C;
            const float V = FadeCommandNeedsFadeDown(Prev, C, TMirevoObjectLoadObjectCommand::Class()) ? 0.0f : 1.0f;
            for (int i = 0; i < Values->ValuesClass().Num_Values(); ++i) Values->SetValue(i, V);
        }
    }
    // Commands of the global track refer to no object and get no companions. Undo is passed as
    // false, so the companions record no undo step of their own.
    if (CreateAdditionalCommands && !C->ClassType().SpurControlClass().InheritsFrom(TMirevoGlobalSpurControl_ClassRef))
        AutoCreateAdditionalCommands(C, false, FirstUndoStep, nullptr, Duration);
    C->CheckRecalcCalulatedPositions(false, true);
    if (Undo && FMSControl && FMSControl->MehrSpurProjektPtr())
        FMSControl->MehrSpurProjektPtr()->CheckProjectLength(false);
    // The new command becomes the actual one only if it has the requested address and command
    // class, which the base class may have answered differently.
    if (M && C->Address() == AAddress && &C->ClassType().CommandClass() == &Class->CommandClass())
        M->SetActualCommand(C);
    return C;
}

// One value above 0 is enough to be bright. With Recursive the following commands are checked too,
// and the answer is true only if the whole chain to its end is bright; the first dark command
// makes it false.
bool TMirevoCustomSpurControl::FadeCommandIsBright(TCustomCommand* Command, bool Recursive) {
    auto* V = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(Command);
    if (!V) return false;
    bool Bright = false;
    for (int i = 0; i < V->ValuesClass().Num_Values() && !Bright; ++i) Bright = V->GetValue(i) > 0.0f;
    if (Bright && Recursive)
        if (TCustomCommand* Next = Command->CommandAtRelativePos(1, false)) return FadeCommandIsBright(Next, true);
    return Bright;
}

bool TMirevoCustomSpurControl::FadeCommandNeedsFadeDown(TCustomCommand* FadeCommand, TCustomCommand* IgnoreCommand,
                                                        const TCustomCommandClass& LoadObjectReferenceCommandClass) {
    if (!FadeCommand || FadeCommand == IgnoreCommand || !FadeCommandIsBright(FadeCommand, false)) return false;
    TCustomCommand* Next = FadeCommand->CommandAtRelativePos(1, false);
    auto* M = dynamic_cast<TCommandListmanager*>(FadeCommand->ParentCommandListManager());
    // If no object starts a new section between this command and the next, the later commands
    // decide: a dark one among them already does the fading down, so the answer is false. With an
    // object in between, or with no next command apart from the ignored one, a bright command
    // still needs its fade down.
    if (Next && Next != IgnoreCommand && M &&
        M->NoCommandsInAreaFor(LoadObjectReferenceCommandClass, FadeCommand->Address(),
                               FadeCommand->PossibleStartZeit(), Next->PossibleStartZeit(), false, nullptr))
        return FadeCommandIsBright(Next, true);
    return true;
}

// Completes a new command with what usually goes with it. A load-object command gets its two
// colour fades; a value command is placed as a lead-in, gets a closing command, or both. The
// result is true once one of these cases applied, and false without changes if access to the
// commands is refused or Shift is held.
bool TMirevoCustomSpurControl::AutoCreateAdditionalCommands(TCustomCommand* ReferenceCommand, bool Undo,
                                                            bool FirstUndoStep, std::vector<TCustomCommand*>* Created,
                                                            int64_t Duration) {
    TCommandListmanager* M = CommandListManager();
    if (!ReferenceCommand || !M) return false;
    TCommandAccess Access(M, true);
    if (!Access.Granted()) return false;
    bool Result = false;
    // Runs before the first change of a case, so Result is true even if a creation afterwards
    // yields no command. Later calls do nothing.
    auto mark = [&] {
        if (Result) return;
        Result = true;
        M->MultiSelect = true;
        ReferenceCommand->SetSelected(true);
    };
    auto remember = [&](TCustomCommand* C) {
        if (Created && std::find(Created->begin(), Created->end(), C) == Created->end()) Created->push_back(C);
    };
    auto create = [&](const TCustomCommandClass& Class, int64_t At, int64_t D) {
        return CreateSubtrackCommand(&Class, ReferenceCommand->Address(), At, D, false, FirstUndoStep, false, ivDefault,
                                     false);
    };
    const bool Shift =
        ShiftKeyHeld ? ShiftKeyHeld() : bool(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
    if (!Shift) {
        if (auto* Load = dynamic_cast<TMirevoObjectLoadObjectCommand*>(ReferenceCommand)) {
            // A new load-object command fades in from black and out to black.
            const int64_t D = Duration >= 0 ? Duration : mirevoFadeTime();
            const TCustomCommandClass& RGB = TMirevoObjectFadeColorRGBCommand::Class();
            // Fades are added only if no RGB command lies within the object, so colours that are
            // already set there stay as they are. With a fade of 10,000,000 and an object from 0
            // to 60,000,000, they cover 0 to 10,000,000 and 50,000,000 to 60,000,000.
            if (M->NoCommandsInAreaFor(RGB, Load->Address(), Load->PossibleStartZeit(), Load->GetMaxPosition(), false,
                                       nullptr)) {
                mark();
                if (TCustomCommand* In = create(RGB, Load->PossibleStartZeit(), D)) {
                    remember(In);
                    In->SetDauer(D);
                    if (auto* V = dynamic_cast<TCustomSubTrackFadeValuesCommand*>(In); V && V->AllValuesAreDefault())
                        for (int i = 0; i < 3; ++i) V->SetValue(i, 1.0f);
                    // The object's fade-in area gets the same length as the fade, so that both end
                    // at one position and later value commands are fitted to the visible fade. The
                    // fade-out below does the same with its own area.
                    Load->SetASCTime_MoveStartZeit(D);
                    In->Refresh();
                }
                if (TCustomCommand* Out = create(RGB, Load->GetMaxPosition() - D, D)) {
                    remember(Out);
                    Out->SetDauer(D);
                    Load->SetASCTime_MoveDauer(D);
                    Out->Refresh();
                }
            }
        } else if (dynamic_cast<TMirevoCustomFadeValuesCommand*>(ReferenceCommand) &&
                   !dynamic_cast<TMirevoCustomLoadObjectCommand*>(ReferenceCommand)) {
            if (TMirevoObjectLoadObjectCommand* L = mirevoReferenceOf(ReferenceCommand)) {
                const TCustomCommandClass& Class = ReferenceCommand->ClassType().CommandClass();
                // Lead-in: the value is set ahead of the object while it preloads.
                if (ReferenceCommand->PossibleStartZeit() <= L->PossibleStartZeit() &&
                    M->NoCommandsInAreaFor(Class, Address(), L->StartZeitMinusPreload(), L->PossibleStartZeit(), true,
                                           ReferenceCommand)) {
                    const int64_t T = L->PossibleStartZeit() - cMirevoLeadIn;
                    TCustomCommand* Prev = ReferenceCommand->CommandAtRelativePos(-1, false);
                    // A previous command that reaches into the preload time already supplies a
                    // value there, so the reference command is then left where it is.
                    if (!(Prev && Prev->GetMaxPosition() >= L->StartZeitMinusPreload())) {
                        mark();
                        // T is 500 ms before the object. For an object at 100,000,000, T is
                        // 95,000,000: a command at 97,000,000 is too late for the lead-in and
                        // moves to the object's start, while one at 90,000,000 moves to T and
                        // loses its length.
                        if (ReferenceCommand->PossibleStartZeit() > T) {
                            ReferenceCommand->Setze_StartZeit(L->PossibleStartZeit());
                        } else {
                            ReferenceCommand->Setze_StartZeit(std::max<int64_t>(0, T));
                            ReferenceCommand->Setze_Dauer(0);
                            // The mouse position follows the moved command.
                            SetMausPosXToBasePos(std::max<int64_t>(0, T), false);
                        }
                    }
                }
                // Closing command: the value returns where the object ends.
                TCustomCommand* Next = ReferenceCommand->CommandAtRelativePos(1, false);
                // A closing command is needed only if the value command ends within the object and
                // the next one of its kind starts after the object's end; a next command inside
                // the object already takes over.
                if (ReferenceCommand->GetMaxPosition() <= L->GetMaxPosition() &&
                    (!Next || Next->GetMinPosition() > L->GetMaxPosition())) {
                    mark();
                    int64_t P = L->GetMaxPosition();
                    int64_t D = 0;
                    if (dynamic_cast<TMirevoObjectFadeColorRGBCommand*>(ReferenceCommand) ||
                        dynamic_cast<TMirevoObjectFadeColorACommand*>(ReferenceCommand)) {
                        // Colour and alpha close along the fade-out instead of at the very end,
                        // but not before the reference command is finished. With a fade-out from
                        // 50,000,000 to 60,000,000 and a reference ending at 54,000,000, the
                        // closing command starts at 54,000,000 and is cut from 10,000,000 to
                        // 6,000,000.
                        P = std::max(mirevoFadeOutStart(*L), ReferenceCommand->GetMaxPosition());
                        D = L->ASCTime_MoveDauer();
                        if (P + D > L->GetMaxPosition()) D = L->GetMaxPosition() - P;
                    }
                    if (TCustomCommand* Closing = create(Class, P, D)) {
                        remember(Closing);
                        Closing->SetDauer(D);
                        Closing->SetSelected(true);
                        Closing->Refresh();
                    }
                }
            }
        }
    }
    if (Result && Undo && FMSControl && FMSControl->MehrSpurProjektPtr())
        if (TUndo_Manager* U = FMSControl->MehrSpurProjektPtr()->UndoManager()) {
            U->Merken(QStringLiteral("mirevo-track: Autocreate additional commands"), true, true, true);
            U->Merken(QStringLiteral("mirevo-track: Autocreate additional commands"), false, true, false);
        }
    return Result;
}

// --- curves dropped on value commands ------------------------------------------------------

namespace {

// The first name ending in .crv wins, in upper or lower case; further curves in the same drop are
// ignored. An empty result means that the drop holds no curve.
QString mirevoFirstCurveFile(const QStringList& Files) {
    for (const QString& F : Files)
        if (F.endsWith(QStringLiteral(".crv"), Qt::CaseInsensitive)) return F;
    return {};
}

}  // namespace

// Only answers whether a drop here would be accepted and changes nothing. CurveDragDrop repeats
// the same tests on the drop, so the two have to stay in step.
bool TMirevoCustomSpurControl::CurveDragOver(const QPoint& Pos, TTrackDragState State) {
    if (!FMSControl || FMSControl->SpurBearbeitungsModus() == SBM_Locked || State == tdsDragLeave) return false;
    if (mirevoFirstCurveFile(FDropFiles).isEmpty()) return false;
    return dynamic_cast<TMirevoCustomFadeValuesCommand*>(FindAnyCommandAtPos(Pos)) != nullptr;
}

bool TMirevoCustomSpurControl::CurveDragDrop(const QPoint& Pos) {
    if (!FMSControl || FMSControl->SpurBearbeitungsModus() == SBM_Locked) return false;
    const QString Curve = mirevoFirstCurveFile(FDropFiles);
    if (Curve.isEmpty()) return false;
    auto* C = dynamic_cast<TMirevoCustomFadeValuesCommand*>(FindAnyCommandAtPos(Pos));
    if (!C) return false;
    AssignCurveToSelectedCommands(C, Curve);
    return true;
}

bool TMirevoCustomSpurControl::DragOverEvent(const QPoint& Pos, TTrackDragState State) {
    try {
        if (TCustomSubTracksSpurControl::DragOverEvent(Pos, State)) return true;
        return CurveDragOver(Pos, State);
    } catch (...) {
        // Exceptions end here and appear as hint text, so none passes on into the code that
        // delivers the drag event; the drag then counts as not accepted.
        TrackHintText(QStringLiteral("TMirevoCustomSpurControl(Address[") + QString::number(Address()) +
                      QStringLiteral("]).DragOverEvent exception: ") + ExceptionText(std::current_exception()));
        return false;
    }
}

void TMirevoCustomSpurControl::DragDropEvent(const QPoint& Pos) {
    try {
        TCustomSubTracksSpurControl::DragDropEvent(Pos);
        // The base class reports no result for a drop, so the curve is tried after it in every
        // case. CurveDragDrop does nothing unless a curve file meets a value command.
        CurveDragDrop(Pos);
    } catch (...) {
        TrackHintText(QStringLiteral("TMirevoCustomSpurControl(Address[") + QString::number(Address()) +
                      QStringLiteral("]).DragDropEvent exception: ") + ExceptionText(std::current_exception()));
    }
}

void TMirevoCustomSpurControl::AssignCurveToSelectedCommands(TCustomCommand* Command, const QString& CurveName) {
    auto* V = dynamic_cast<TMirevoCustomFadeValuesCommand*>(Command);
    TCommandListmanager* M = CommandListManager();
    if (!V || !M) return;
    TUndo_Manager* U =
        FMSControl && FMSControl->MehrSpurProjektPtr() ? FMSControl->MehrSpurProjektPtr()->UndoManager() : nullptr;
    const QString Text = QStringLiteral("mirevo-track: Assign curve to selected commands");
    // This call and the one with the same text at the end enclose the whole change, so all the
    // selected commands belong to one undo entry.
    if (U) U->Merken(Text, true, true, false);
    // A curve dropped on a selected command goes to all selected value commands. On an unselected
    // one, or in single mode, it changes that command alone and the selection plays no part.
    if (V->Selected() && !CallOr(EditModeServices().SingleModeActive, false)) {
        std::vector<TMirevoCustomFadeValuesCommand*> Targets;
        for (int i = 0; i < M->SelectedCommandsCount(); ++i)
            if (auto* S = dynamic_cast<TMirevoCustomFadeValuesCommand*>(M->GetSelectedCommands(i)))
                Targets.push_back(S);
        // The targets were collected beforehand, so the selection is no longer being walked while
        // the commands are changed and refreshed.
        for (TMirevoCustomFadeValuesCommand* S : Targets) {
            S->SetCurveName(CurveName);
            S->Refresh();
        }
    } else {
        V->SetCurveName(CurveName);
        V->Refresh();
    }
    if (U) U->Merken(Text, false, true, false);
    if (QWidget* W = window()) W->activateWindow();
}

// --- the global track ---------------------------------------------------------------------

const TClassRef& TMirevoGlobalSpurControlClass::ClassRef() const { return TMirevoGlobalSpurControl_ClassRef; }

TCustomSpurControl* TMirevoGlobalSpurControlClass::Create(TSpurPanel* Owner) const {
    return new TMirevoGlobalSpurControl(Owner);
}

const TMirevoGlobalSpurControlClass& MirevoGlobalSpurControlClass() {
    // One instance is built on first use and lives until the program ends, which the registration
    // needs because it hands over the address.
    static const TMirevoGlobalSpurControlClass Instance;
    return Instance;
}

void RegisterMirevoGlobalTrack() { RegisterSpurControlClass(&MirevoGlobalSpurControlClass()); }

TMirevoGlobalSpurControl::TMirevoGlobalSpurControl(TSpurPanel* Owner) : TMirevoCustomSpurControl(Owner) {
    // There is one global device: the address stays 0.
    AddressField->setEnabled(false);
    AddressField->setToolTip(QStringLiteral("There´s only one global device"));
    if (EnabledButton) EnabledButton->move(AddressField->x() + AddressField->width() + 1, 0);
    TSubTrackSettings* S = SubTrackSettings();
    S->BeginUpdate();
    S->Initialize_Groups();
    S->EndUpdate(false);
    // The header: symbol, background and the global device's values.
    CreateTrackSymbol(QStringLiteral("IC_TRACK_MIREVO_GLOBAL"));
    HeaderPanel->OnPaintHeaderPanelBackground = [this](THeaderPanel*, QPainter& G) { PaintHeaderPanelBackground(G); };
    OnHeaderPanel_SubtrackArea_GetHint = [this](QString& Hint, const TCustomCommandClass* C, int A, int Nr, int X,
                                                int Y, Qt::KeyboardModifiers Shift) {
        HeaderPanel_SubtrackArea_GetHint(Hint, C, A, Nr, X, Y, Shift);
    };
    // A virtual call in a constructor reaches this class's own version, so the hint, glyph and
    // redraw request are those of the global track.
    DisplaySettings();
}

std::vector<const TCustomCommandClass*> TMirevoGlobalSpurControl::SubTrackOrderList() {
    return MirevoGlobalTrackCommandClasses();
}

TCustom_Device* TMirevoGlobalSpurControl::TrackDevice() const {
    TMirevoManager* M = GlobalMirevoManager.load();
    return M ? M->GetMirevo_GlobalDevice(0) : nullptr;
}

void TMirevoGlobalSpurControl::SetTrackSelected(bool Value) {
    TCustom_Device* D = TrackDevice();
    TMirevoCustomSpurControl::SetTrackSelected(Value);
    // The device is written only on a difference. DisplayStatus calls this method with the
    // device's own value, which then does not set the device again.
    if (D && D->Selected() != Value) D->SetSelected(Value);
}

void TMirevoGlobalSpurControl::Enable_Track(bool Value) {
    if (TCustom_Device* D = TrackDevice()) D->SetEnabled(Value);
    DisplaySettings();
}

bool TMirevoGlobalSpurControl::GetTrackEnabled() {
    TCustom_Device* D = TrackDevice();
    return !D || D->Enabled();
}

void TMirevoGlobalSpurControl::DisplaySettings() {
    if (!GlobalMediaManager) return;
    TMirevoCustomSpurControl::DisplaySettings();
    HeaderPanelHintText = QStringLiteral("mirevo Global-track");
    ShowEnabledGlyph();
    RedrawHeaderPanel = true;
}

void TMirevoGlobalSpurControl::DisplayStatus() {
    if (!GlobalMediaManager) return;
    if (ExclusiveCommandAccessCounter_IsActive()) return;
    if (TCustom_Device* D = TrackDevice()) {
        if (D->TakeNeedsDisplayDevState()) RedrawHeaderPanel = true;
        // The selection can also be changed at the device, for instance by other code; the track
        // then takes it over here.
        if (D->Selected() != FTrackSelected) {
            SetTrackSelected(D->Selected());
            RedrawHeaderPanel = true;
        }
        if (D->TakeNeedsDisplayDevSettings()) DisplaySettings();
    }
    // The base pass comes last, after the device's requests and selection have been turned into
    // redraw flags.
    TMirevoCustomSpurControl::DisplayStatus();
}
