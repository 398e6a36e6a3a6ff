/*
 * Turns menu, shortcut and mouse wheel input into changes of the visible time span, the scroll
 * position and the marked area of the track control, and takes edited grid and fine-step values
 * over into the global media manager. The constructor connects its actions to the methods here.
 * Control() looks the track control up anew for each command, and without one nothing happens.
 * Fixed spans and zoom steps pass through Zoom_To, which picks a point to hold still, while the
 * wheel arrives through an application-wide event filter. The edit fields join in once
 * AttachFineEdits has found them in the window.
 */
#include "mainwindow/Form_MehrspurEditor_View.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// One second is therefore 10,000,000 units, the same 1e7 that the fallback of the 1:3 zoom uses.
constexpr int64_t cViewUnitsPerMS = 10000;  // position units per millisecond

// True while Zoom_To runs; a nested call returns at once.
bool ZoomToRunning = false;

// Shared command access for the lifetime of the object.
class TSharedCommandAccess {
public:
    // A caller must test Entered() before it touches commands, because the constructor cannot
    // report a refused access otherwise.
    explicit TSharedCommandAccess(TCommandListmanager* Manager) : FManager(Manager) {
        // No manager counts as entered: there is no command list to protect, and Zoom_To still
        // works in that case.
        FEntered = !FManager || FManager->Enter_CS_CommandListManager(false, std::numeric_limits<uint32_t>::max());
    }
    // Leaves only what was really entered, so a refused or missing manager is not released by
    // mistake.
    ~TSharedCommandAccess() {
        if (FManager && FEntered) FManager->Leave_CS_CommandListManager(false);
    }
    bool Entered() const { return FEntered; }

private:
    TCommandListmanager* FManager;
    bool FEntered = false;
};

// Both edges belong to the view: with Left 100 and Span 50, the positions 100 and 150 are in view
// and 151 is not.
bool InView(int64_t Pos, int64_t Left, int64_t Span) { return Pos >= Left && Pos <= Left + Span; }

}  // namespace

TMainWindowView::TMainWindowView(TFormMehrspurEditor* Window) : QObject(Window), FWindow(Window) {
    setObjectName(QStringLiteral("MainWindowView"));
    const auto alt3 = Qt::CTRL | Qt::SHIFT | Qt::ALT;
    Action_View_Zoom_Area =
        MakeAction(this, "Action_View_Zoom_Area", QStringLiteral("Show area"), QKeySequence(alt3 | Qt::Key_A));
    Action_View_Zoom_Selected = MakeAction(this, "Action_View_Zoom_Selected", QStringLiteral("Show selected commands"),
                                           QKeySequence(alt3 | Qt::Key_S));
    Action_View_Zoom_All = MakeAction(this, "Action_View_Zoom_All", QStringLiteral("Show entire project"));
    Action_View_Zoom_10min = MakeAction(this, "Action_View_Zoom_10min", QStringLiteral("10min"));
    Action_View_Zoom_1min = MakeAction(this, "Action_View_Zoom_1min", QStringLiteral("1min"));
    Action_View_Zoom_10s = MakeAction(this, "Action_View_Zoom_10s", QStringLiteral("10s"));
    Action_View_Zoom_1s = MakeAction(this, "Action_View_Zoom_1s", QStringLiteral("1s"));
    Action_View_Zoom_01s = MakeAction(this, "Action_View_Zoom_01s", QStringLiteral("0,1s"));
    Action_View_Zoom_1to3 = MakeAction(this, "Action_View_Zoom_1to3", QStringLiteral("1 sample = 3 pixels"));
    Action_View_Zoom_In = MakeAction(this, "Action_View_Zoom_In", QStringLiteral("Zoom in"));
    Action_View_Zoom_Out = MakeAction(this, "Action_View_Zoom_Out", QStringLiteral("Zoom out"));
    Action_View_Scroll_Locator = MakeAction(this, "Action_View_Scroll_Locator", QStringLiteral("Scroll to locator"));
    Action_View_Scroll_ScrollToAreaStart =
        MakeAction(this, "Action_View_Scroll_ScrollToAreaStart", QStringLiteral("Scroll to area-start"));
    Action_View_Scroll_ScrolltoAreaEnd =
        MakeAction(this, "Action_View_Scroll_ScrolltoAreaEnd", QStringLiteral("Scroll to area-end"));
    Action_View_Scroll_ScrollTo0 =
        MakeAction(this, "Action_View_Scroll_ScrollTo0", QStringLiteral("Scroll to 0 (Start of project)"));
    Action_View_Scroll_ScrollToEndOfProject =
        MakeAction(this, "Action_View_Scroll_ScrollToEndOfProject", QStringLiteral("Scroll to end of project"));
    Action_Area_OverSelectedCommands =
        MakeAction(this, "Action_Area_OverSelectedCommands", QStringLiteral("Over selected commands"));
    Action_Area_EntireProject = MakeAction(this, "Action_Area_EntireProject", QStringLiteral("Entire project"));
    Action_Area_StartTo0 = MakeAction(this, "Action_Area_StartTo0", QStringLiteral("Start to 0"));
    Action_Area_EndToEndOfProject =
        MakeAction(this, "Action_Area_EndToEndOfProject", QStringLiteral("End to end-of-project"));
    Action_Area_StartToLocator = MakeAction(this, "Action_Area_StartToLocator", QStringLiteral("Start to locator"));
    Action_Area_EndToLocator = MakeAction(this, "Action_Area_EndToLocator", QStringLiteral("End to locator"));
    Action_Area_Remove = MakeAction(this, "Action_Area_Remove", QStringLiteral("Remove"));
    // These three have no command of their own. Until SetLastUsedAction has stored a source in one
    // of them, triggering it does nothing.
    Action_Tracks_Zoom_DoLastZoom = MakeAction(this, "Action_Tracks_Zoom_DoLastZoom", QStringLiteral("Zoom"));
    Action_Tracks_Scroll_DoLastScroll = MakeAction(this, "Action_Tracks_Scroll_DoLastScroll", QStringLiteral("Scroll"));
    Action_Tracks_Area_DoLastArea = MakeAction(this, "Action_Tracks_Area_DoLastArea", QStringLiteral("Area"));
    // The window sees every wheel event over it before its controls do.
    qApp->installEventFilter(this);
    ForwardToLastUsed(
        this, {Action_Tracks_Zoom_DoLastZoom, Action_Tracks_Scroll_DoLastScroll, Action_Tracks_Area_DoLastArea});

    // Each command and the last-used button it updates (null: none).
    const auto bind = [this](QAction* Action, QAction* Button, auto Handler) {
        // Everything is captured by value, since bind's parameters are gone by the time the action
        // fires. The button is updated after the handler, even if the handler found nothing to do,
        // as Zoom_Bereich does without an area.
        connect(Action, &QAction::triggered, this, [this, Action, Button, Handler] {
            if (!Control()) return;
            Handler();
            if (Button) SetLastUsedAction(Button, Action);
        });
    };
    QAction* zoom = Action_Tracks_Zoom_DoLastZoom;
    QAction* scroll = Action_Tracks_Scroll_DoLastScroll;
    QAction* area = Action_Tracks_Area_DoLastArea;
    bind(Action_View_Zoom_Area, zoom, [this] { Zoom_Bereich(); });
    // No button is passed because Zoom_Selected sets the Zoom button itself, and does so only when
    // it gets as far as its end.
    bind(Action_View_Zoom_Selected, nullptr, [this] { Zoom_Selected(false); });
    bind(Action_View_Zoom_All, zoom, [this] { Zoom_All(); });
    // The false in these fixed zooms keeps the mouse pointer out of the choice of anchor, so the
    // locator, selection or area decides.
    bind(Action_View_Zoom_10min, zoom, [this] { Zoom_ToMS(600000, false); });
    bind(Action_View_Zoom_1min, zoom, [this] { Zoom_ToMS(60000, false); });
    bind(Action_View_Zoom_10s, zoom, [this] { Zoom_ToMS(10000, false); });
    bind(Action_View_Zoom_1s, zoom, [this] { Zoom_ToMS(1000, false); });
    bind(Action_View_Zoom_01s, zoom, [this] { Zoom_ToMS(100, false); });
    // Without a SampleToPosition converter three samples are reckoned at 48 kHz: 3 x 10,000,000 /
    // 48,000 = 625 units.
    bind(Action_View_Zoom_1to3, zoom,
         [this] { Zoom_To(SampleToPosition ? SampleToPosition(3) : std::llround(3.0 * 1e7 / 48000.0), false); });
    // A shortcut counts as not from the menu, which lets the zoom hold the point under the mouse.
    // Picked from a menu, the pointer is ignored.
    bind(Action_View_Zoom_In, nullptr, [this] { Zoom_In(!ExecutingbyShortCut); });
    bind(Action_View_Zoom_Out, nullptr, [this] { Zoom_Out(!ExecutingbyShortCut); });
    bind(Action_View_Scroll_Locator, scroll, [this] { Scroll_Locator(); });
    bind(Action_View_Scroll_ScrollToAreaStart, scroll, [this] { Scroll_AreaStart(); });
    bind(Action_View_Scroll_ScrolltoAreaEnd, scroll, [this] { Scroll_AreaStop(); });
    bind(Action_View_Scroll_ScrollTo0, scroll, [this] { Scroll_Anfang(); });
    bind(Action_View_Scroll_ScrollToEndOfProject, scroll, [this] { Scroll_Ende(); });
    bind(Action_Area_OverSelectedCommands, area, [this] { Area_OverSelectedCommands(); });
    bind(Action_Area_EntireProject, area, [this] { Area_MarkAll(); });
    bind(Action_Area_StartTo0, area, [this] { Area_StartToZero(); });
    bind(Action_Area_EndToEndOfProject, area, [this] { Area_StopToEnd(); });
    bind(Action_Area_StartToLocator, area, [this] { Area_StartToLocator(); });
    // The last-used button repeats the command that was used, also the end
    // command.
    bind(Action_Area_EndToLocator, area, [this] { Area_EndToLocator(); });
    // Not made with bind, because the Area button must not repeat the removal: it gets the
    // window's create-with-the-mouse action instead, if there is one.
    connect(Action_Area_Remove, &QAction::triggered, this, [this] {
        if (!Control()) return;
        Area_UnMark();
        if (auto* create = FWindow->findChild<QAction*>(QStringLiteral("Action_Area_CreateWithTheMouse")))
            SetLastUsedAction(Action_Tracks_Area_DoLastArea, create);
    });
}

// Parent owns the new action. The object name makes it findable with findChild, and an empty key
// leaves it without a shortcut.
QAction* TMainWindowView::MakeAction(QObject* Parent, const char* Name, const QString& Caption,
                                     const QKeySequence& Key) {
    auto* action = new QAction(Caption, Parent);
    action->setObjectName(QString::fromLatin1(Name));
    if (!Key.isEmpty()) action->setShortcut(Key);
    return action;
}

// The source is read from the button's data at the moment of the click, so a later
// SetLastUsedAction takes effect without a new connection. The connections end with Context.
void TMainWindowView::ForwardToLastUsed(QObject* Context, std::initializer_list<QAction*> Buttons) {
    for (QAction* button : Buttons) {
        QObject::connect(button, &QAction::triggered, Context, [button] {
            if (auto* source = qobject_cast<QAction*>(button->data().value<QObject*>())) source->trigger();
        });
    }
}

// Makes Source the action that Button repeats, and gives Button its icon and hint. A null on
// either side changes nothing.
void TMainWindowView::SetLastUsedAction(QAction* Button, QAction* Source) {
    if (!Button || !Source) return;
    // Stored as QObject*, the type ForwardToLastUsed reads back before casting to QAction.
    Button->setData(QVariant::fromValue<QObject*>(Source));
    Button->setIcon(Source->icon());
    // The hint has two lines: the button's own text with its shortcut, then the source. For the 10
    // s zoom that is "Zoom" and below it "10s".
    QString hint = Button->text() + QStringLiteral("   ") + Button->shortcut().toString(QKeySequence::NativeText);
    hint += QStringLiteral("\r\n") + (Source->toolTip().isEmpty() ? Source->text() : Source->toolTip());
    Button->setToolTip(hint);
    Button->setStatusTip(hint);
}

// Null while the window has no track control assigned, so callers test the result or rely on a
// check made just before.
TMehrSpurControl* TMainWindowView::Control() {
    TMehrSpurControl* control = nullptr;
    return FWindow->AssignedMehrSpurControl(control) ? control : nullptr;
}

// The view starts half a span before Pos: to centre 10 s in a span of 4 s, the left edge goes to 8
// s. The span must already have its final value.
void TMainWindowView::CenterOn(int64_t Pos) {
    if (TMehrSpurControl* c = Control()) c->SetPosition(Pos - c->Bereich() / 2);
}

// Changes the visible span to ABereich and keeps one point, the anchor, at the same relative place
// in the window. Candidates in order are the mouse position (if asked for), the locator, start and
// end of the selected command, then start and end of the area. If none is in view, the centre
// holds still.
void TMainWindowView::Zoom_To(int64_t ABereich, bool TestMausPosInTrack) {
    if (ZoomToRunning) return;
    ZoomToRunning = true;
    // Clears the flag on every way out below. It is declared after the nested-call test, so a
    // nested call that returns there leaves the outer call's flag set.
    struct TClear {
        ~TClear() { ZoomToRunning = false; }
    } clear;
    TMehrSpurControl* c = Control();
    // An unchanged span ends here, and a current span of zero or less must, because the ratio
    // below divides by it.
    if (!c || ABereich == c->Bereich() || c->Bereich() <= 0 || ABereich <= 0) return;
    TCommandListmanager* manager = (c->MehrSpurProjektPtr() ? c->MehrSpurProjektPtr()->CommandListManager() : nullptr);
    // Held to the end of the method, as the selected command is read further down.
    TSharedCommandAccess access(manager);
    if (!access.Entered()) return;

    const int64_t left = c->Position();
    const int64_t span = c->Bereich();
    bool anchored = false;
    int64_t anchor = 0;
    TCustomSpurControl* track = nullptr;
    if (TestMausPosInTrack && c->FindTrackAtMouse(track) && track) {
        int x = track->mapFromGlobal(QCursor::pos()).x();
        // No column under the pointer: the track's last mouse position.
        if (x == -1) x = track->MausPos.x();
        anchor = track->PixelToPosition(x, true);
        anchored = true;
    } else {
        // The first candidate in view wins; once anchored, later calls have no effect, so the
        // order of the calls is the priority.
        const auto tryAnchor = [&](int64_t Pos) {
            if (!anchored && InView(Pos, left, span)) {
                anchor = Pos;
                anchored = true;
            }
        };
        tryAnchor(c->Locator());
        if (TCustomCommand* selected = manager ? manager->SelectedCommand() : nullptr) {
            tryAnchor(selected->PossibleStartZeit());
            tryAnchor(selected->GetMaxPosition());
        }
        // Equal start and stop mean that no area is marked, here and in the area commands below.
        if (c->AreaStart() != c->AreaStop()) {
            tryAnchor(c->AreaStart());
            tryAnchor(c->AreaStop());
        }
    }
    int64_t newPosition;
    if (anchored) {
        // The ratio is the anchor's share of the old span. With left 0, span 100, anchor 25 and a
        // new span of 40 it is 0.25, and the new left edge is 25 - 40 x 0.25 = 15, which leaves
        // the anchor a quarter of the way in.
        const double ratio = double(anchor - left) / double(span);
        newPosition = std::llround(double(anchor) - double(ABereich) * ratio);
    } else {
        // Keeps the centre: left 100 and span 80 become left 120 for a span of 40, with 140 in the
        // middle both times.
        newPosition = left + span / 2 - ABereich / 2;
    }
    c->SetPositionBereich(newPosition, ABereich);
}

void TMainWindowView::Zoom_ToMS(int64_t MS, bool TestMausPosInTrack) {
    Zoom_To(MS * cViewUnitsPerMS, TestMausPosInTrack);
}

// Takes a fifth off the span. At very small spans it stops by itself: 2 units give 1.6, which
// rounds back to 2, and Zoom_To ignores an unchanged span.
void TMainWindowView::Zoom_In(bool FromMenu) {
    if (TMehrSpurControl* c = Control()) Zoom_To(std::llround(double(c->Bereich()) * 0.8), !FromMenu);
}

// Adds a fifth to the span, so one step in and one step out end at 0.8 x 1.2 = 96 percent of the
// starting span.
void TMainWindowView::Zoom_Out(bool FromMenu) {
    TMehrSpurControl* c = Control();
    if (!c) return;
    // Reckoned in double, because 1.2 times a span near the int64_t limit would overflow as an
    // integer.
    const double span = std::min(double(c->Bereich()) * 1.2, 9.223372036854776e18);
    // The largest span the bar takes; a double at the limit does not fit.
    const int64_t rounded = span >= 9.2233720368547e18 ? cMaxPosition : std::llround(span);
    Zoom_To(rounded, !FromMenu);
}

// Fits the selected commands into the view and brings a track into sight. FromProgram makes it
// reluctant: it uses wider margins, moves only if needed and leaves out the repaint request.
void TMainWindowView::Zoom_Selected(bool FromProgram) {
    TMehrSpurControl* c = Control();
    if (!c || !FWindow->isVisible()) return;
    TCommandListmanager* manager = (c->MehrSpurProjektPtr() ? c->MehrSpurProjektPtr()->CommandListManager() : nullptr);
    if (!manager) return;
    TSharedCommandAccess access(manager);
    if (!access.Entered()) return;
    const int64_t left = c->Position();
    const int64_t span = c->Bereich();
    TCustomCommand* actual = manager->ActualCommand();
    // From program code a visible actual command leaves the view alone.
    bool keepView = false;
    if (FromProgram && actual) {
        const int64_t s = actual->PossibleStartZeit();
        const int64_t e = actual->GetMaxPosition();
        // Visible means one of three cases: the command reaches past both edges, its start is in
        // view, or its end is.
        keepView = (s < left && e > left + span) || InView(s, left, span) || InView(e, left, span);
    }
    // Start values for the minimum and maximum search: the first selected command replaces the
    // start, and any end after 0 replaces the end.
    int64_t c0 = cScrollEnd;
    int64_t b = 0;
    TCustomCommand* firstSelected = nullptr;
    TSelCommandSearchStruct search;
    // With keepView the search is skipped, firstSelected stays null and the zoom block below is
    // passed over. The track is still scrolled into view.
    for (TCustomCommand* cmd = keepView ? nullptr : manager->FindFirstSelectedCommand(nullptr, search); cmd;
         cmd = manager->FindNextSelectedCommand(search)) {
        if (!firstSelected) firstSelected = cmd;
        c0 = std::min(c0, cmd->PossibleStartZeit());
        b = std::max(b, cmd->EndZeit());
    }
    if (firstSelected) {
        // Share of the window left free on each side, as a multiple of ScrollFaktor: once for the
        // user, three times for program calls. The product factor x e must stay below 0.5, or the
        // divisor below reaches zero.
        const double e = FromProgram ? 3.0 : 1.0;
        const double factor = c->ScrollFaktor();
        const int64_t d = b - c0;
        int64_t newSpan;
        // Selections over 100 ms are fitted, but treated as at least 1 s long. With a factor of
        // 0.05, a user's 9 s selection gives 9 / 0.9 = 10 s. Shorter selections keep the current
        // span, raised to 1 s if it is smaller, so a 50 ms command does not force an extreme zoom.
        if (d > 100 * cViewUnitsPerMS)
            newSpan = std::llround(double(std::max<int64_t>(d, 1000 * cViewUnitsPerMS)) / (1.0 - 2.0 * factor * e));
        else
            newSpan = std::max<int64_t>(span, 1000 * cViewUnitsPerMS);
        // The left margin is taken off the earliest start: in the 10 s example, 0.5 s. A start
        // still at cScrollEnd keeps the present left edge.
        const int64_t newPosition = c0 > cScrollEnd - 1 ? left : c0 - std::llround(double(newSpan) * factor * e);
        // A program call moves the view only when the selection sticks out on either side; a
        // user's call always does.
        if (!FromProgram || c0 < left || b > left + span) {
            c->SetBereich(newSpan);
            c->SetPosition(newPosition);
        }
    }
    // The track of the actual command (or of the selection) comes into view.
    TCustomCommand* shown = manager->SelectedCommandsCount() == 0 ? actual : manager->SelectedCommand();
    // Last resort when the manager names neither an actual nor a selected command but the search
    // found one.
    if (!shown) shown = firstSelected;
    if (shown) c->ScrollInViewTrackOfClassAndAddress(shown->ClassType().SpurControlClass(), shown->Address());
    if (!FromProgram) c->Invalidate_Tracks(false, false, nullptr, false);
    // Runs for program calls too, so these also make this zoom the one that the Zoom button
    // repeats.
    SetLastUsedAction(Action_Tracks_Zoom_DoLastZoom, Action_View_Zoom_Selected);
}

// Fits the marked area with a margin of ScrollFaktor on both sides. With a factor of 0.1, an area
// of 8 s gives a span of 8 / 0.8 = 10 s that begins 1 s before the area.
void TMainWindowView::Zoom_Bereich() {
    TMehrSpurControl* c = Control();
    if (!c || c->AreaStart() == c->AreaStop()) return;
    const double factor = c->ScrollFaktor();
    c->SetBereich(std::llround(double(c->AreaStop() - c->AreaStart()) / (1.0 - 2.0 * factor)));
    // The span is read back from the control, so the margin follows the span it really took.
    // SetBereich therefore has to come first.
    c->SetPosition(c->AreaStart() - std::llround(double(c->Bereich()) * factor));
    c->Invalidate_Tracks(false, false, nullptr, false);
}

// The span is the fixed cMaxPosition, not measured from the commands in the project.
void TMainWindowView::Zoom_All() {
    if (TMehrSpurControl* c = Control()) {
        c->SetPositionBereich(0, cMaxPosition);
        c->Invalidate_Tracks(false, false, nullptr, false);
    }
}

// Uses the media manager's play position, whereas Zoom_To and the area commands ask the control
// for its Locator().
void TMainWindowView::Scroll_Locator() {
    if (GlobalMediaManager) CenterOn(GlobalMediaManager->PlayPosition());
}

void TMainWindowView::Scroll_AreaStart() {
    TMehrSpurControl* c = Control();
    if (c && c->AreaStart() != c->AreaStop()) CenterOn(c->AreaStart());
}

void TMainWindowView::Scroll_AreaStop() {
    TMehrSpurControl* c = Control();
    if (c && c->AreaStart() != c->AreaStop()) CenterOn(c->AreaStop());
}

void TMainWindowView::Scroll_Anfang() {
    if (TMehrSpurControl* c = Control()) c->SetPosition(0);
}

void TMainWindowView::Scroll_Ende() {
    if (TMehrSpurControl* c = Control()) c->SetPosition(cScrollEnd);
}

// True also promises that there is a control, which is why the area commands below use Control()
// without testing it again.
bool TMainWindowView::AreaCommandAllowed() { return Control() && !ExclusiveCommandAccessCounter_IsActive(); }

void TMainWindowView::Area_OverSelectedCommands() {
    if (!AreaCommandAllowed()) return;
    TMehrSpurControl* c = Control();
    TCommandListmanager* manager = (c->MehrSpurProjektPtr() ? c->MehrSpurProjektPtr()->CommandListManager() : nullptr);
    if (!manager || manager->SelectedCommandsCount() == 0) return;
    // The start goes to 0 first, so the new stop is not set against the start of an older area.
    // The real start follows last, searched from the stop that the control now holds.
    c->SetAreaStart(0);
    c->SetAreaStop(manager->SelectedCommands_MaxPosition(0));
    c->SetAreaStart(manager->SelectedCommands_MinStartZeit(c->AreaStop()));
}

void TMainWindowView::Area_MarkAll() {
    if (!AreaCommandAllowed()) return;
    Control()->SetAreaStart(0);
    Control()->SetAreaStop(cMaxPosition);
}

void TMainWindowView::Area_StartToZero() {
    if (AreaCommandAllowed()) Control()->SetAreaStart(0);
}

void TMainWindowView::Area_StopToEnd() {
    if (AreaCommandAllowed()) Control()->SetAreaStop(cMaxPosition);
}

void TMainWindowView::Area_StartToLocator() {
    if (!AreaCommandAllowed()) return;
    TMehrSpurControl* c = Control();
    // Without an area, the stop goes to the maximum first, which gives an area from the locator
    // onwards. An existing area keeps its stop and only its start moves.
    if (c->AreaStart() == c->AreaStop()) c->SetAreaStop(cMaxPosition);
    c->SetAreaStart(c->Locator());
}

void TMainWindowView::Area_EndToLocator() {
    if (!AreaCommandAllowed()) return;
    TMehrSpurControl* c = Control();
    // The mirror case: without an area, it begins at 0 and runs up to the locator.
    if (c->AreaStart() == c->AreaStop()) c->SetAreaStart(0);
    c->SetAreaStop(c->Locator());
}

// Pulls the stop onto the start, which the rest of the code reads as no area. The start position
// itself stays.
void TMainWindowView::Area_UnMark() {
    if (AreaCommandAllowed()) Control()->SetAreaStop(Control()->AreaStart());
}

// Null if the control, its project or the command list is absent. A result other than null thus
// proves that there is a control.
TCustomCommand* TMainWindowView::ActualCommand() {
    TMehrSpurControl* c = Control();
    TCommandListmanager* manager =
        c && c->MehrSpurProjektPtr() ? c->MehrSpurProjektPtr()->CommandListManager() : nullptr;
    return manager ? manager->ActualCommand() : nullptr;
}

void TMainWindowView::ZoomCommandToWindow() {
    TCustomCommand* cmd = ActualCommand();
    if (!cmd) return;
    // Needs no test, since ActualCommand() found a command through this same control.
    TMehrSpurControl* c = Control();
    // The control adds the margins to both.
    c->ZoomToPositionBereich(cmd->PossibleStartZeit(), cmd->PossibleDauer());
}

// Shows 10 seconds with the command's start in the middle, 5 s on either side. The zoom comes
// first because CenterOn works with the current span, and it overrides whatever anchor the zoom
// chose.
void TMainWindowView::ZoomCommandToFirstSecond() {
    TCustomCommand* cmd = ActualCommand();
    if (!cmd) return;
    Zoom_ToMS(10000, true);
    CenterOn(cmd->PossibleStartZeit());
}

void TMainWindowView::ZoomCommandToLastSecond() {
    TCustomCommand* cmd = ActualCommand();
    if (!cmd) return;
    Zoom_ToMS(10000, true);
    // The end is reckoned here as start plus PossibleDauer(), while ScrollToCommandEnd takes
    // EndZeit().
    CenterOn(cmd->PossibleStartZeit() + cmd->PossibleDauer());
}

void TMainWindowView::ScrollToCommandStart() {
    if (TCustomCommand* cmd = ActualCommand()) CenterOn(cmd->PossibleStartZeit());
}

void TMainWindowView::ScrollToCommandEnd() {
    if (TCustomCommand* cmd = ActualCommand()) CenterOn(cmd->EndZeit());
}

// Adds the same action objects that the constructor connected, so a menu pick also updates the
// last-used buttons. Those buttons themselves are not listed.
void TMainWindowView::FillMenu(QMenu* Menu) {
    QMenu* zoom = Menu->addMenu(QStringLiteral("Zoom"));
    zoom->setObjectName(QStringLiteral("MI_Tracks_Zoom"));
    for (QAction* a : {Action_View_Zoom_Area, Action_View_Zoom_Selected, Action_View_Zoom_All, Action_View_Zoom_10min,
                       Action_View_Zoom_1min, Action_View_Zoom_10s, Action_View_Zoom_1s, Action_View_Zoom_01s,
                       Action_View_Zoom_1to3, Action_View_Zoom_In, Action_View_Zoom_Out})
        zoom->addAction(a);
    QMenu* scroll = Menu->addMenu(QStringLiteral("Scroll"));
    scroll->setObjectName(QStringLiteral("MI_Tracks_Scroll"));
    for (QAction* a :
         {Action_View_Scroll_Locator, Action_View_Scroll_ScrollToAreaStart, Action_View_Scroll_ScrolltoAreaEnd,
          Action_View_Scroll_ScrollTo0, Action_View_Scroll_ScrollToEndOfProject})
        scroll->addAction(a);
    QMenu* area = Menu->addMenu(QStringLiteral("Area"));
    area->setObjectName(QStringLiteral("MI_Tracks_Area"));
    // This action belongs to the window and is looked up by name, so it must exist before the menu
    // is filled; otherwise the entry is left out.
    if (auto* create = FWindow->findChild<QAction*>(QStringLiteral("Action_Area_CreateWithTheMouse")))
        area->addAction(create);
    for (QAction* a :
         {Action_Area_OverSelectedCommands, Action_Area_EntireProject, Action_Area_StartTo0,
          Action_Area_EndToEndOfProject, Action_Area_StartToLocator, Action_Area_EndToLocator, Action_Area_Remove})
        area->addAction(a);
}

// ---------------------------------------------------------------------------
// Mouse wheel
// ---------------------------------------------------------------------------

bool TMainWindowView::eventFilter(QObject* Watched, QEvent* Event) {
    // The filter sits on the application and sees the events of all its objects, so anything but a
    // wheel event on a widget is passed on at once. The widget test also makes the cast below
    // valid.
    if (Event->type() != QEvent::Wheel || !Watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(Watched);
    // Dialogs and popups are windows of their own and keep their wheel events.
    if (target->window() != FWindow) return false;
    auto* wheel = static_cast<QWheelEvent*>(Event);
    int delta = wheel->angleDelta().y();
    bool horizontal = false;
    // The horizontal axis counts only if the vertical one is zero; a diagonal movement is handled
    // as vertical.
    if (delta == 0) {
        delta = wheel->angleDelta().x();
        horizontal = delta != 0;
    }
    if (delta == 0) return false;
    return FormMouseWheel(target, wheel->globalPosition().toPoint(), delta, wheel->modifiers(), wheel->buttons(),
                          horizontal);
}

// Returns true when the event is used up and false to let it go on to the widget. Over the track
// area it is used up even if the combination of keys and buttons does nothing.
bool TMainWindowView::FormMouseWheel(QWidget* Target, const QPoint& GlobalPos, int Delta,
                                     Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons, bool Horizontal) {
    Q_UNUSED(Target);
    // Limits one event to a step of at most 333 in either direction.
    Delta = std::clamp(Delta, -1000, 1000);
    if (IsMouseOverActiveScrollControl()) return false;
    // The upper tool area scrolls itself.
    if (auto* upper = FWindow->findChild<QWidget*>(QStringLiteral("ScrollBox_Oben"));
        upper && upper->isVisible() && upper->rect().contains(upper->mapFromGlobal(GlobalPos)))
        return false;
    TMehrSpurControl* c = Control();
    if (!c) return false;
    // The parent, if there is one, sets the area in which the wheel works, so space around the
    // control inside it counts too.
    QWidget* area = c->parentWidget() ? c->parentWidget() : c;
    if (!area->rect().contains(area->mapFromGlobal(GlobalPos))) return false;

    const bool shift = Modifiers & Qt::ShiftModifier;
    const bool ctrl = Modifiers & Qt::ControlModifier;
    const bool other = Modifiers & (Qt::AltModifier | Qt::MetaModifier);
    // Only the left button may be held.
    const bool buttonsOk = (Buttons & ~Qt::MouseButtons(Qt::LeftButton)) == Qt::NoButton;
    // An ordinary wheel notch reports 120, which gives a step of 40; -100 gives -33.
    const int step = Delta / 3;  // truncated toward zero
    if (other || !buttonsOk) {
        // Any other combination does nothing.
    } else if (Horizontal || (shift && !ctrl)) {
        // A positive step moves the view towards the start: at 1000 units per pixel, one notch
        // shifts the left edge 40,000 units back. A horizontal wheel with Ctrl lands here too and
        // does nothing, so it never zooms.
        if (!ctrl) c->SetPosition(std::llround(double(c->Position()) - double(c->SamplesPerPixel()) * double(step)));
    } else if (!shift && !ctrl) {
        c->ScrollVertical(step);
    } else if (ctrl && !shift) {
        // Turning the wheel down zooms in, up zooms out. The false says that the call is not from
        // a menu, so the point under the mouse is the preferred anchor.
        if (Delta < 0)
            Zoom_In(false);
        else
            Zoom_Out(false);
    } else if (ctrl && shift) {
        // The factors are reciprocal, 1.2 x 0.8333 = 1, so a notch down and a notch up cancel each
        // other, unlike the time zoom.
        if (TMehrSpurPanel* panel = c->MehrSpurPanel()) panel->Zoom(Delta < 0 ? 1.2 : 0.8333333333333334);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Grid and fine-step fields
// ---------------------------------------------------------------------------

namespace {

// The field shows its stored value again on the next status run.
void RefuseFineText(QLineEdit* Edit) {
    Edit->setProperty("Tag", QVariant());
    // Left set, this flag would make FineEditChanged take up the refused text again when editing
    // next finishes.
    Edit->setModified(false);
}

// True only if there is a new text to take over. It also vouches for Edit and GlobalMediaManager,
// which the methods below then use untested. A stepping field has a second flag, and either one is
// enough.
bool FineEditChanged(QLineEdit* Edit) {
    if (!Edit || !GlobalMediaManager) return false;
    if (auto* stepping = qobject_cast<TMouseUpDownEdit*>(Edit)) return Edit->isModified() || stepping->ContentsChanged;
    return Edit->isModified();
}

// Clears both flags that FineEditChanged looks at, so the same text is not applied twice.
void FineEditTaken(QLineEdit* Edit) {
    Edit->setModified(false);
    if (auto* stepping = qobject_cast<TMouseUpDownEdit*>(Edit)) stepping->ContentsChanged = false;
}

}  // namespace

// The pattern of all four fields: ignore an unchanged text, refuse one that cannot be used,
// otherwise clear the flags and store the value. True means that a value was stored.
bool TMainWindowView::Grid_LengthEdited(QLineEdit* Edit) {
    if (!FineEditChanged(Edit)) return false;
    double length = 0;
    // Written as !(length > 0) so that a NaN is refused as well, because every comparison with NaN
    // is false.
    if (!GlobalTimeStrToPositionD(length, PositionUnitsPerSecond, Edit->text().trimmed()) || !(length > 0)) {
        RefuseFineText(Edit);
        return false;
    }
    FineEditTaken(Edit);
    GlobalMediaManager->SetGrid_Length(length);
    if (TMehrSpurControl* c = Control()) c->Invalidate_Tracks(false, false, nullptr, false);
    return true;
}

bool TMainWindowView::Grid_OffsetEdited(QLineEdit* Edit) {
    if (!FineEditChanged(Edit)) return false;
    int64_t offset = 0;
    // Zero is allowed, unlike for the length. The upper limit is there because the offset is
    // stored as an int: 2,147,483,647 units, about 214 seconds at 10,000 units per millisecond.
    if (!GlobalTimeStrToPosition(offset, PositionUnitsPerSecond, Edit->text().trimmed()) || offset < 0 ||
        offset > std::numeric_limits<int>::max()) {
        RefuseFineText(Edit);
        return false;
    }
    FineEditTaken(Edit);
    GlobalMediaManager->SetGrid_Offset(int(offset));
    if (TMehrSpurControl* c = Control()) c->Invalidate_Tracks(false, false, nullptr, false);
    return true;
}

// Parsed as a whole number of units, so a step below one unit is refused. Unlike the grid fields,
// it asks for no repaint of the tracks.
bool TMainWindowView::XFineEdited(QLineEdit* Edit) {
    if (!FineEditChanged(Edit)) return false;
    int64_t length = 0;
    if (!GlobalTimeStrToPosition(length, PositionUnitsPerSecond, Edit->text().trimmed()) || length <= 0) {
        RefuseFineText(Edit);
        return false;
    }
    FineEditTaken(Edit);
    GlobalMediaManager->SetXFine_Length(double(length));
    return true;
}

bool TMainWindowView::YFineEdited(QLineEdit* Edit, bool LeftButtonHeld) {
    // While the left button is held, the field may be stepping with the mouse, and
    // YFineMouseUpDown sets the factor then. Returning before the flags are cleared keeps the text
    // pending for a later call.
    if (LeftButtonHeld || !FineEditChanged(Edit)) return false;
    double factor = 0;
    // Only unreadable or non-finite text is refused; zero and negative factors are accepted.
    if (!StoredTextToFloat(QStringView(Edit->text()).trimmed(), factor) || !std::isfinite(factor)) {
        RefuseFineText(Edit);
        return false;
    }
    FineEditTaken(Edit);
    GlobalMediaManager->SetYFine_Multiplikator(factor);
    return true;
}

// Each mouse step moves the factor by a power of ten and applies it at once: 0.5 becomes 5 upwards
// and 0.05 downwards.
void TMainWindowView::YFineMouseUpDown(QLineEdit* Edit, bool MovedUp) {
    if (!GlobalMediaManager) return;
    const double factor = GlobalMediaManager->YFine_Multiplikator();
    GlobalMediaManager->SetYFine_Multiplikator(MovedUp ? factor * 10.0 : factor / 10.0);
    if (Edit) {
        // Shows the factor read back from the manager, not the one just reckoned, so the text
        // agrees with what is stored.
        Edit->setText(FloatToStrShort(float(GlobalMediaManager->YFine_Multiplikator()), 3));
        // Infinity can equal no factor that YFineEdited lets through, as that refuses non-finite
        // values.
        Edit->setProperty("Tag", std::numeric_limits<double>::infinity());
    }
}

// Can be called repeatedly, for instance when fields appear later: each field found is connected
// once and a missing one is skipped.
void TMainWindowView::AttachFineEdits() {
    const auto bind = [this](const char* Name, auto Handler) {
        auto* edit = FWindow->findChild<QLineEdit*>(QString::fromLatin1(Name));
        // An already attached field is still returned, so its stepping handler below can be set
        // again. A second connection would run the handler twice for each edit.
        if (!edit || edit->property("FineEditAttached").toBool()) return edit;
        edit->setProperty("FineEditAttached", true);
        edit->setReadOnly(false);
        // Qt sends editingFinished on Enter and when the focus leaves, even if nothing was typed;
        // FineEditChanged filters out those cases.
        connect(edit, &QLineEdit::editingFinished, this, [edit, Handler] { Handler(edit); });
        return edit;
    };
    bind("MouseUpDownEdit_Grid_Length", [this](QLineEdit* e) { Grid_LengthEdited(e); });
    bind("MouseUpDownEdit_Grid_Offset", [this](QLineEdit* e) { Grid_OffsetEdited(e); });
    bind("MouseUpDownEdit_XFine", [this](QLineEdit* e) { XFineEdited(e); });
    // The button state is read when the signal arrives, not when the field is attached.
    QLineEdit* yFine = bind("MouseUpDownEdit_YFine",
                            [this](QLineEdit* e) { YFineEdited(e, QApplication::mouseButtons() & Qt::LeftButton); });
    // A missing field or a plain line edit gives null here and gets no stepping; a plain one can
    // still be edited by typing.
    if (auto* stepping = qobject_cast<TMouseUpDownEdit*>(yFine))
        stepping->OnMouseUpDown = [this, yFine](QObject*, bool MovedUp) { YFineMouseUpDown(yFine, MovedUp); };
}
