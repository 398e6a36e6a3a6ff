/*
 * Turns selection, track-height and info-text commands into calls on the assigned multi-track
 * control and its project's command list manager. The constructor builds the actions and connects
 * each choice to a method here. The methods look up the control or manager anew when they run, so
 * they act on whichever control is assigned at that moment. Command selection ends in the manager,
 * track selection and heights in the control's tracks. The two info-text modes are held as data of
 * their main actions, and setting one asks the control to invalidate its tracks.
 */
#include "mainwindow/Form_MehrspurEditor_Selection.h"

#include "foundation/Global_SyncThreadAccessManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_View.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QAction>
#include <QMenu>

#include <cstdlib>
#include <typeinfo>

namespace {

// Updates are held back on the control while its track heights change.
class TNoUpdatesWhile {
public:
    // Remembers the earlier state instead of assuming updates were on, so a caller that has
    // already switched them off finds them still off afterwards. The widget must outlive this
    // object, because the destructor uses it without a check.
    explicit TNoUpdatesWhile(QWidget* W) : FWidget(W), FWas(W->updatesEnabled()) { W->setUpdatesEnabled(false); }
    ~TNoUpdatesWhile() { FWidget->setUpdatesEnabled(FWas); }

private:
    QWidget* FWidget;
    bool FWas;
};

}  // namespace

// The actions are created first and connected afterwards. The connecting lambdas copy the action
// pointers, so an action connected before its MakeAction call would be captured with whatever its
// member held until then.
TMainWindowSelection::TMainWindowSelection(TFormMehrspurEditor* Window) : QObject(Window), FWindow(Window) {
    setObjectName(QStringLiteral("MainWindowSelection"));
    Action_Commands_Select_None = TMainWindowView::MakeAction(
        this, "Action_Commands_Select_None", QStringLiteral("Unselect all"), QKeySequence(Qt::ALT | Qt::Key_A));
    Action_Commands_Select_All = TMainWindowView::MakeAction(
        this, "Action_Commands_Select_All", QStringLiteral("Select all"), QKeySequence(Qt::CTRL | Qt::Key_A));
    Action_Commands_Select_WithinMouseRectangle = TMainWindowView::MakeAction(
        this, "Action_Commands_Select_WithinMouseRectangle", QStringLiteral("Mouse-rectangle"));
    Action_Commands_Select_RightOfLocator = TMainWindowView::MakeAction(
        this, "Action_Commands_Select_RightOfLocator", QStringLiteral("Right of locator"), QKeySequence(Qt::Key_R));
    Action_Commands_Select_AllWithinMarkedArea = TMainWindowView::MakeAction(
        this, "Action_Commands_Select_AllWithinMarkedArea", QStringLiteral("All within marked area"),
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    Action_Edit_Select_All_AutoSelectedCommands = TMainWindowView::MakeAction(
        this, "Action_Edit_Select_All_AutoSelectedCommands", QStringLiteral("Select all Auto-Selected-Commands"),
        QKeySequence(Qt::SHIFT | Qt::Key_A));
    Action_Tracks_Select_All = TMainWindowView::MakeAction(this, "Action_Tracks_Select_All", QStringLiteral("All"));
    Action_Tracks_Select_None = TMainWindowView::MakeAction(this, "Action_Tracks_Select_None", QStringLiteral("None"));
    Action_Tracks_Size_Small = TMainWindowView::MakeAction(this, "Action_Tracks_Size_Small", QStringLiteral("Small"));
    Action_Tracks_Size_Normal =
        TMainWindowView::MakeAction(this, "Action_Tracks_Size_Normal", QStringLiteral("Normal"));
    Action_Tracks_Size_Big = TMainWindowView::MakeAction(this, "Action_Tracks_Size_Big", QStringLiteral("Big"));
    Action_InformationsMode_Headerpanel_Main = TMainWindowView::MakeAction(
        this, "Action_InformationsMode_Headerpanel_Main", QStringLiteral("Info-text in headerpanel"));
    Action_InformationsMode_Track_Main = TMainWindowView::MakeAction(this, "Action_InformationsMode_Track_Main",
                                                                     QStringLiteral("Info-text in LoadObject-command"));
    // The main actions' data is the storage for the modes: 0 is off, 1 data and, for the header
    // panel only, 2 comments. Both start switched off.
    Action_InformationsMode_Headerpanel_Main->setData(0);
    Action_InformationsMode_Track_Main->setData(0);
    Action_InformationsMode_Headerpanel_OFF =
        TMainWindowView::MakeAction(this, "Action_InformationsMode_Headerpanel_OFF", QStringLiteral("Off"));
    Action_InformationsMode_Headerpanel_Data =
        TMainWindowView::MakeAction(this, "Action_InformationsMode_Headerpanel_Data", QStringLiteral("Data"));
    Action_InformationsMode_Headerpanel_Comments =
        TMainWindowView::MakeAction(this, "Action_InformationsMode_Headerpanel_Comments", QStringLiteral("Comments"));
    Action_InformationsMode_Track_OFF =
        TMainWindowView::MakeAction(this, "Action_InformationsMode_Track_OFF", QStringLiteral("Off"));
    Action_InformationsMode_Track_Data =
        TMainWindowView::MakeAction(this, "Action_InformationsMode_Track_Data", QStringLiteral("Data"));
    Action_InformationsMode_Headerpanel_Toggler =
        TMainWindowView::MakeAction(this, "Action_InformationsMode_Headerpanel_Toggler",
                                    QStringLiteral("Toggle info-text in headerpanel"), QKeySequence(Qt::Key_I));
    Action_InformationsMode_Tracks_Toggler =
        TMainWindowView::MakeAction(this, "Action_InformationsMode_Tracks_Toggler",
                                    QStringLiteral("Toggle info-text in tracks"), QKeySequence(Qt::SHIFT | Qt::Key_I));
    Action_Edit_Commands_Select_DoLastSelect =
        TMainWindowView::MakeAction(this, "Action_Edit_Commands_Select_DoLastSelect", QStringLiteral("Select"));
    Action_Tracks_Select_DoLastSelect =
        TMainWindowView::MakeAction(this, "Action_Tracks_Select_DoLastSelect", QStringLiteral("Select tracks"));
    Action_Tracks_Size_DoLastSize =
        TMainWindowView::MakeAction(this, "Action_Tracks_Size_DoLastSize", QStringLiteral("Track size"));
    TMainWindowView::ForwardToLastUsed(this, {Action_Edit_Commands_Select_DoLastSelect,
                                              Action_Tracks_Select_DoLastSelect, Action_Tracks_Size_DoLastSize});

    // Connects Action to Handler, skipping both the handler and the button when no control is
    // assigned. Button then gets Shown as its last used action, or Action itself when Shown is
    // left out. Everything is captured by value because the inner lambda runs long after this
    // constructor and its locals are gone.
    const auto bind = [this](QAction* Action, QAction* Button, auto Handler, QAction* Shown = nullptr) {
        connect(Action, &QAction::triggered, this, [this, Action, Button, Handler, Shown] {
            if (!Control()) return;
            Handler();
            if (Button) TMainWindowView::SetLastUsedAction(Button, Shown ? Shown : Action);
        });
    };
    QAction* sel = Action_Edit_Commands_Select_DoLastSelect;
    bind(Action_Commands_Select_None, sel, [this] { Select_None(); });
    bind(Action_Commands_Select_All, sel, [this] { Select_All(); });
    bind(Action_Commands_Select_WithinMouseRectangle, sel, [this] { Select_RectangleWithMouse(); });
    bind(Action_Commands_Select_RightOfLocator, sel, [this] { Select_RightOfLocator(); });
    bind(Action_Commands_Select_AllWithinMarkedArea, sel, [this] { Select_CommandsInArea(); });
    // No button is passed, so choosing this entry leaves the last used selection on the Select
    // button as it was.
    bind(Action_Edit_Select_All_AutoSelectedCommands, nullptr, [this] { Select_AutoSelectedCommands(); });
    // Track selection offers the opposite command afterwards.
    bind(
        Action_Tracks_Select_All, Action_Tracks_Select_DoLastSelect, [this] { TracksSelect_All(); },
        Action_Tracks_Select_None);
    bind(
        Action_Tracks_Select_None, Action_Tracks_Select_DoLastSelect, [this] { Tracks_Select_None(); },
        Action_Tracks_Select_All);
    // The button takes over the size only when heights were really applied. Without a control or
    // tracks, or during exclusive command access, the method returns false and the previous size
    // stays.
    const auto size = [this](QAction* Action, TPredefinedTrackHeight Kind) {
        connect(Action, &QAction::triggered, this, [this, Action, Kind] {
            if (ChangeSelectedOrAllTracksHeight(Kind))
                TMainWindowView::SetLastUsedAction(Action_Tracks_Size_DoLastSize, Action);
        });
    };
    size(Action_Tracks_Size_Small, pth_Minimum);
    size(Action_Tracks_Size_Normal, pth_Zuzezuvo);
    size(Action_Tracks_Size_Big, pth_Big);
    const auto header = [this](QAction* Action, int Mode) {
        connect(Action, &QAction::triggered, this, [this, Mode] { SetInformationsMode_Headerpanel(Mode); });
    };
    header(Action_InformationsMode_Headerpanel_OFF, 0);
    header(Action_InformationsMode_Headerpanel_Data, 1);
    header(Action_InformationsMode_Headerpanel_Comments, 2);
    connect(Action_InformationsMode_Track_OFF, &QAction::triggered, this, [this] { SetInformationsMode_Track(0); });
    connect(Action_InformationsMode_Track_Data, &QAction::triggered, this, [this] { SetInformationsMode_Track(1); });
    // Cycling also marks the main action as checked while a text is shown.
    connect(Action_InformationsMode_Headerpanel_Toggler, &QAction::triggered, this, [this] {
        // The modulo closes the cycle: 0 to 1, 1 to 2, and 2 becomes 3 % 3 = 0, which is off
        // again. A further mode needs a larger divisor here as well as its own action.
        SetInformationsMode_Headerpanel((InformationsMode_Headerpanel() + 1) % 3);
        // A check mark needs a checkable action, so this has to come before setChecked.
        Action_InformationsMode_Headerpanel_Main->setCheckable(true);
        Action_InformationsMode_Headerpanel_Main->setChecked(InformationsMode_Headerpanel() != 0);
    });
    connect(Action_InformationsMode_Tracks_Toggler, &QAction::triggered, this, [this] {
        // With two modes this is a plain switch: 0 becomes 1, and 1 becomes 2 % 2 = 0.
        SetInformationsMode_Track((InformationsMode_Track() + 1) % 2);
        Action_InformationsMode_Track_Main->setCheckable(true);
        Action_InformationsMode_Track_Main->setChecked(InformationsMode_Track() != 0);
    });
}

// The out parameter counts only when the window reports success; otherwise callers get null,
// whatever was written to it.
TMehrSpurControl* TMainWindowSelection::Control() {
    TMehrSpurControl* control = nullptr;
    return FWindow->AssignedMehrSpurControl(control) ? control : nullptr;
}

// Null when either the control or its project is absent. A non-null manager therefore also proves
// that a control is assigned, which Select_CommandsInArea relies on.
TCommandListmanager* TMainWindowSelection::Manager() {
    TMehrSpurControl* c = Control();
    return c ? (c->MehrSpurProjektPtr() ? c->MehrSpurProjektPtr()->CommandListManager() : nullptr) : nullptr;
}

// Covers a project load as well as a macro load. Without a global media manager nothing counts as
// loading.
bool TMainWindowSelection::Loading() const {
    return GlobalMediaManager && (GlobalMediaManager->IsProjectLoading() || GlobalMediaManager->IsMacroLoading.load());
}

// A missing control counts as locked. Callers that return on Locked() may therefore use Control()
// afterwards without testing it for null; changing this result would break them.
bool TMainWindowSelection::Locked() {
    TMehrSpurControl* c = Control();
    return !c || c->SpurBearbeitungsModus() == SBM_Locked;
}

// Does not ask for Locked(), so a selection can still be cleared while the control is in its
// locked mode.
void TMainWindowSelection::Select_None() {
    if (ExclusiveCommandAccessCounter_IsActive() || Loading()) return;
    if (TCommandListmanager* m = Manager()) m->UnSelectAll(nullptr);
}

void TMainWindowSelection::Select_All() {
    if (ExclusiveCommandAccessCounter_IsActive() || Loading() || Locked()) return;
    if (TCommandListmanager* m = Manager()) m->SelectAll(nullptr);
}

// Selects nothing by itself: it only puts the control into rectangle mode, and the selecting is
// left to the control.
void TMainWindowSelection::Select_RectangleWithMouse() {
    if (ExclusiveCommandAccessCounter_IsActive() || Loading() || Locked()) return;
    Control()->SetSpurBearbeitungsModus(SBM_SelectRect);
}

void TMainWindowSelection::Select_RightOfLocator() {
    if (ExclusiveCommandAccessCounter_IsActive() || Loading() || Locked()) return;
    TMehrSpurControl* c = Control();
    TCommandListmanager* m = Manager();
    if (!m) return;
    // A visible user marker window takes precedence over the locator. With the marker at 5000 and
    // the locator at 2000, selection starts at 5000; once the marker window is hidden, it starts
    // at 2000. The range runs up to the control's maximum position.
    const int64_t from =
        c->UserMarkerWindowDataset().Window_Visible ? c->UserMarkerWindowDataset().ShowPosition : c->Locator();
    m->SelectAllInArea(from, c->MaxPosition());
}

void TMainWindowSelection::Select_CommandsInArea() {
    if (ExclusiveCommandAccessCounter_IsActive()) return;
    TMehrSpurControl* c = Control();
    // The area bounds are read only inside the branch with a manager, where the control cannot be
    // null.
    if (TCommandListmanager* m = Manager()) m->SelectAllInArea(c->AreaStart(), c->AreaStop());
}

void TMainWindowSelection::Select_AutoSelectedCommands() {
    if (Locked()) return;
    if (TCommandListmanager* m = Manager()) m->SelectAllCommandsInProgress(true);
}

void TMainWindowSelection::TracksSelect_All() {
    if (ExclusiveCommandAccessCounter_IsActive()) return;
    TMehrSpurControl* c = Control();
    // The null test on the control sits in the loop condition, so without a control the loop body
    // never runs.
    for (int i = 0; c && i < c->TrackCount(); ++i)
        if (TCustomSpurControl* t = c->GetTrackCtrl(i)) t->SetTrackSelected(true);
}

void TMainWindowSelection::Tracks_Select_None() {
    if (ExclusiveCommandAccessCounter_IsActive()) return;
    TMehrSpurControl* c = Control();
    for (int i = 0; c && i < c->TrackCount(); ++i)
        if (TCustomSpurControl* t = c->GetTrackCtrl(i)) t->SetTrackSelected(false);
}

// Applies the height to the selected tracks, or to all of them when none is selected, then scrolls
// a reference track into view so the user does not lose the place. Returns whether heights were
// applied.
bool TMainWindowSelection::ChangeSelectedOrAllTracksHeight(TPredefinedTrackHeight Kind) {
    TMehrSpurControl* c = Control();
    if (!c || c->TrackCount() == 0 || ExclusiveCommandAccessCounter_IsActive()) return false;
    TMehrSpurPanel* container = c->MehrSpurPanel();
    const int H = c->height();
    // The container's offset within the control; it turns panel positions, which are relative to
    // the container, into positions in the visible area.
    const int T = container ? container->y() : 0;
    int reference = -1;
    {
        TNoUpdatesWhile quiet(c);
        int best = 0;
        bool anySelected = false;
        for (int i = 0; i < c->TrackCount(); ++i) {
            TCustomSpurControl* t = c->GetTrackCtrl(i);
            TSpurPanel* p = c->GetTrackPanel(i);
            if (!t || !p || !t->TrackSelected()) continue;
            // Distance from the panel's middle to the middle of the control. With height 100, y
            // 400, T -200 and H 600 this is |50 + 400 - 200 - 300| = 50. The selected track with
            // the smallest distance becomes the reference; on a tie the lower index stays.
            const int distance = std::abs(p->height() / 2 + p->y() + T - H / 2);
            if (!anySelected || distance < best) {
                best = distance;
                reference = i;
            }
            anySelected = true;
        }
        // With no selection, the track at the vertical middle serves as reference. It must be
        // determined before the loop below changes the heights and moves the tracks.
        if (!anySelected) reference = c->NumberOfTrackAtYPos(H / 2);
        for (int i = 0; i < c->TrackCount(); ++i) {
            TCustomSpurControl* t = c->GetTrackCtrl(i);
            // Each track is asked for its own height of this kind, so the same kind need not mean
            // the same number for different tracks.
            if (t && (!anySelected || t->TrackSelected())) t->SetSpurHeight(t->PredefinedTrackHeight(Kind));
        }
        if (container) container->Setze_Height(container->height(), false, true);
        c->RelayoutTracks();
    }
    // Runs after the block has restored updates and the tracks have been laid out again, so
    // scrolling works with the new positions. A negative reference means no track was found, and
    // the view stays put.
    if (reference >= 0) c->ScrollInViewTrackNr(reference);
    c->update();
    return true;
}

// Changes just the given track, whether or not it is selected, and does not scroll.
void TMainWindowSelection::TrackToPredefinedHeight(TCustomSpurControl* Track, TPredefinedTrackHeight Kind) {
    TMehrSpurControl* c = Control();
    if (!c || !Track) return;
    Track->SetSpurHeight(Track->PredefinedTrackHeight(Kind));
    c->RelayoutTracks();
}

// Makes the given track fill the control's height. If it is selected, all selected tracks share
// that height equally instead. The container is then moved so that the given track comes to the
// top as far as the limits allow.
void TMainWindowSelection::TracksToFitPanelsWindow(TCustomSpurControl* Track) {
    TMehrSpurControl* c = Control();
    if (!c || !Track || !Track->SpurPanel()) return;
    TMehrSpurPanel* container = c->MehrSpurPanel();
    {
        TNoUpdatesWhile quiet(c);
        if (Track->TrackSelected()) {
            const int n = c->SelectedTrackCount();
            for (int i = 0; n > 0 && i < c->TrackCount(); ++i) {
                TCustomSpurControl* t = c->GetTrackCtrl(i);
                // Integer division: three selected tracks in a height of 1000 get 333 each,
                // leaving one pixel over.
                if (t && t->TrackSelected()) t->SpurPanel()->SetPanelHeight(c->height() / n);
            }
        } else {
            Track->SpurPanel()->SetPanelHeight(c->height());
        }
        c->RelayoutTracks();
        if (container) {
            // Must follow RelayoutTracks, since it needs the panel's new position. The first limit
            // avoids a gap below the last track: track at 700, container 1000, control 600 gives
            // -700, corrected to -400. The second keeps the container from starting below the top
            // edge: a container of 500 would give 100, which becomes 0.
            int top = -Track->SpurPanel()->y();
            if (top + container->height() < c->height()) top = c->height() - container->height();
            if (top > 0) top = 0;
            container->Setze_Top(top, false);
        }
    }
    c->update();
}

void TMainWindowSelection::SelectTrack(TCustomSpurControl* Track) {
    if (Track) Track->Swap_TrackSelect();
}

void TMainWindowSelection::SelectAllTracks(TCustomSpurControl* Track) {
    TMehrSpurControl* c = Control();
    if (!c || !Track) return;
    // Read once before the loop, because the loop also changes Track itself; reading it again for
    // each track would flip the value halfway. An unselected Track selects all tracks, a selected
    // one unselects them all.
    const bool value = !Track->TrackSelected();
    for (int i = 0; i < c->TrackCount(); ++i)
        if (TCustomSpurControl* t = c->GetTrackCtrl(i)) t->SetTrackSelected(value);
}

void TMainWindowSelection::SelectAllTracksOfSelfClass(TCustomSpurControl* Track) {
    TMehrSpurControl* c = Control();
    if (!c || !Track) return;
    const bool value = !Track->TrackSelected();
    for (int i = 0; i < c->TrackCount(); ++i) {
        TCustomSpurControl* t = c->GetTrackCtrl(i);
        // Compares exact types, so a track of a class derived from Track's class is not matched.
        // Tracks of other types keep their selection.
        if (t && typeid(*t) == typeid(*Track)) t->SetTrackSelected(value);
    }
}

int TMainWindowSelection::InformationsMode_Headerpanel() const {
    return Action_InformationsMode_Headerpanel_Main->data().toInt();
}

int TMainWindowSelection::InformationsMode_Track() const { return Action_InformationsMode_Track_Main->data().toInt(); }

// The mode is stored before the tracks are invalidated, so a repaint already finds the new value.
// Without a control the mode is still kept.
void TMainWindowSelection::SetInformationsMode_Headerpanel(int Mode) {
    Action_InformationsMode_Headerpanel_Main->setData(Mode);
    if (TMehrSpurControl* c = Control()) c->Invalidate_Tracks(false, true, nullptr, false);
}

void TMainWindowSelection::SetInformationsMode_Track(int Mode) {
    Action_InformationsMode_Track_Main->setData(Mode);
    if (TMehrSpurControl* c = Control()) c->Invalidate_Tracks(false, true, nullptr, false);
}

// The menu shows the same action objects that carry the shortcuts, so a click and a key press take
// the same path. Adding an action to a menu does not hand over its ownership.
void TMainWindowSelection::FillEditMenu(QMenu* Menu) {
    QMenu* select = Menu->addMenu(QStringLiteral("Select"));
    select->setObjectName(QStringLiteral("MI_Edit_Commands_Select"));
    for (QAction* a : {Action_Commands_Select_None, Action_Commands_Select_All,
                       Action_Commands_Select_WithinMouseRectangle, Action_Commands_Select_RightOfLocator,
                       Action_Commands_Select_AllWithinMarkedArea, Action_Edit_Select_All_AutoSelectedCommands})
        select->addAction(a);
}

void TMainWindowSelection::FillTracksMenu(QMenu* Menu) {
    QMenu* select = Menu->addMenu(QStringLiteral("Select"));
    select->setObjectName(QStringLiteral("MI_Tracks_Select"));
    select->addAction(Action_Tracks_Select_All);
    select->addAction(Action_Tracks_Select_None);
    QMenu* size = Menu->addMenu(QStringLiteral("Size"));
    size->setObjectName(QStringLiteral("MI_Tracks_Size"));
    for (QAction* a : {Action_Tracks_Size_Small, Action_Tracks_Size_Normal, Action_Tracks_Size_Big}) size->addAction(a);
    // The submenu takes its title from the main action's text at this moment; changing that text
    // later does not rename the submenu.
    QMenu* header = Menu->addMenu(Action_InformationsMode_Headerpanel_Main->text());
    header->setObjectName(QStringLiteral("MI_Tracks_Informations_Headerpanel"));
    for (QAction* a : {Action_InformationsMode_Headerpanel_OFF, Action_InformationsMode_Headerpanel_Data,
                       Action_InformationsMode_Headerpanel_Comments})
        header->addAction(a);
    QMenu* track = Menu->addMenu(Action_InformationsMode_Track_Main->text());
    track->setObjectName(QStringLiteral("MI_Tracks_Informations_Track"));
    track->addAction(Action_InformationsMode_Track_OFF);
    track->addAction(Action_InformationsMode_Track_Data);
}
