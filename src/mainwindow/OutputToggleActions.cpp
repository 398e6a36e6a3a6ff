/*
 * Makes the toggle actions for the output window and links tool buttons to actions. A triggered
 * toggle reads its flag from the service tables, sets the opposite and takes its check mark from a
 * second read. Buttons hold their action in a dynamic property, and a sync pass copies icon,
 * enabled state and check mark from action to button.
 */
#include "mainwindow/OutputToggleActions.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"

#include <QAbstractButton>
#include <QAction>
#include <QScopeGuard>
#include <QWidget>

namespace {

// Set while the play-from-position toggle runs.
bool PlayfromPositionToggleRunning = false;

constexpr const char* ActionProperty = "zelToolButtonAction";

// Inverts a flag through its setter; false when either entry is unset.
bool InvertFlag(const std::function<bool()>& Get, const std::function<void(bool)>& Set) {
    // Nothing is set unless both entries are there, since the new value comes from the old one.
    if (!Get || !Set) return false;
    Set(!Get());
    return true;
}

QAction* MakeAction(QObject* Parent, const QString& Name, const QString& Caption, bool Checkable) {
    auto* A = new QAction(Caption, Parent);
    A->setObjectName(Name);
    A->setCheckable(Checkable);
    return A;
}

}  // namespace

TOutputToggleActions::TOutputToggleActions(QObject* Parent) : QObject(Parent) {
    Action_mirevo_Informations = MakeAction(this, "Action_mirevo_Informations", "Info-text", false);
    Action_Screen_KeepAspectRatio = MakeAction(this, "Action_Screen_KeepAspectRatio", "Keep aspect ratio", true);
    Action_Screen_StayOnTop = MakeAction(this, "Action_Screen_StayOnTop", "Stay on top", true);
    Action_Screen_StretchToScreen = MakeAction(this, "Action_Screen_StretchToScreen", "Stretch to screen", true);
    Action_Screen_VR_Reset_Eyes = MakeAction(this, "Action_Screen_VR_Reset_Eyes", "VR: Reset eyes", false);
    Action_Modes_smPlayfromPosition_StayStationary =
        MakeAction(this, "Action_Modes_smPlayfromPosition_StayStationary",
                   "Load-object: Adjust streamingMEDIA Playfrom-position", true);

    // The checkable actions' own toggling is replaced by the value read back
    // from the setter, so the mark always shows the real state.
    connect(Action_mirevo_Informations, &QAction::triggered, this, [] {
        // With the entry unset the application counts as not closed.
        if (CallOr(MainWindowServices().ApplicationFormClosed, false)) return;
        InvertFlag(RendererServices().InfoMode, RendererServices().SetInfoMode);
    });
    connect(Action_Screen_KeepAspectRatio, &QAction::triggered, this, [this] {
        const TVisualOutputServices& V = VisualOutputServices();
        InvertFlag(V.KeepAspectRatio, V.SetKeepAspectRatio);
        // If the setter leaves the flag false, the mark that the click had turned on goes off
        // again. setChecked does not emit triggered, so this handler is not started anew.
        Action_Screen_KeepAspectRatio->setChecked(CallOr(V.KeepAspectRatio, false));
    });
    connect(Action_Screen_StayOnTop, &QAction::triggered, this, [this] {
        const TVisualOutputServices& V = VisualOutputServices();
        InvertFlag(V.StayOnTop, V.SetStayOnTop);
        Action_Screen_StayOnTop->setChecked(CallOr(V.StayOnTop, false));
    });
    connect(Action_Screen_StretchToScreen, &QAction::triggered, this, [this] {
        const TVisualOutputServices& V = VisualOutputServices();
        InvertFlag(V.StretchToScreen, V.SetStretchToScreen);
        Action_Screen_StretchToScreen->setChecked(CallOr(V.StretchToScreen, false));
    });
    connect(Action_Screen_VR_Reset_Eyes, &QAction::triggered, this, [] {
        const TRendererServices& R = RendererServices();
        // Resetting the eyes is passed on only while the bridge reports itself active; an unset
        // entry counts as inactive.
        if (CallOr(R.VRBridgeActive, false)) CallIfSet(R.VRResetEyes);
    });
    connect(Action_Modes_smPlayfromPosition_StayStationary, &QAction::triggered, this,
            [this] { TogglePlayfromPositionStayStationary(Action_Modes_smPlayfromPosition_StayStationary); });
}

void TOutputToggleActions::TogglePlayfromPositionStayStationary(QObject* Sender) {
    // The running flag belongs to the whole file, not to one object, so a toggle under way in one
    // instance also holds off the others.
    if (Sender != Action_Modes_smPlayfromPosition_StayStationary || PlayfromPositionToggleRunning) return;
    PlayfromPositionToggleRunning = true;
    const auto Guard = qScopeGuard([] { PlayfromPositionToggleRunning = false; });
    // The action inverted its check mark when it was triggered.
    QAction* A = Action_Modes_smPlayfromPosition_StayStationary;
    if (QAbstractButton* B = scButton_Modes_MoveStartZeitAndFitDauer_Adjust_smPlayfromPos) {
        const QSignalBlocker Block(B);
        // setChecked has no effect on a button that is not checkable, so this must come first. The
        // blocker keeps the button's toggled signal from reaching its listeners.
        B->setCheckable(true);
        B->setChecked(A->isChecked());
    }
}

// Brings the marks in line with flags changed elsewhere, without running the toggles. The
// play-from-position action is left alone, as its own mark is the state that gets copied to the
// button.
void TOutputToggleActions::UpdateChecked() {
    Action_Screen_KeepAspectRatio->setChecked(CallOr(VisualOutputServices().KeepAspectRatio, false));
    Action_Screen_StayOnTop->setChecked(CallOr(VisualOutputServices().StayOnTop, false));
    Action_Screen_StretchToScreen->setChecked(CallOr(VisualOutputServices().StretchToScreen, false));
}

// The property holds a plain pointer and takes no ownership, so the action must live as long as
// the link is used. A null Action undoes the link.
void SetToolButtonAction(QAbstractButton* Button, QAction* Action) {
    if (Button) Button->setProperty(ActionProperty, QVariant::fromValue<QObject*>(Action));
}

QAction* ToolButtonAction(const QAbstractButton* Button) {
    return Button ? qobject_cast<QAction*>(Button->property(ActionProperty).value<QObject*>()) : nullptr;
}

// Walks the widgets below Root and returns how many buttons were changed. Root itself is not
// synced, buttons without a linked action are passed over, and the search does not go into a
// button's own children.
int SyncToolButtonsWithActions(QWidget* Root) {
    if (!Root) return 0;
    int Changed = 0;
    for (QObject* Child : Root->children()) {
        auto* W = qobject_cast<QWidget*>(Child);
        if (!W) continue;
        auto* B = qobject_cast<QAbstractButton*>(W);
        if (!B) {
            Changed += SyncToolButtonsWithActions(W);
            continue;
        }
        QAction* A = ToolButtonAction(B);
        if (!A) continue;
        // Copies of one icon share a cache key, so equal keys mean the same icon without comparing
        // pixels.
        const bool SameIcon = B->icon().cacheKey() == A->icon().cacheKey();
        // Buttons already in step are not touched or counted, so a second pass straight after
        // normally has nothing to set.
        if (SameIcon && B->isEnabled() == A->isEnabled() && B->isChecked() == A->isChecked()) continue;
        // Without the blocker, setChecked would emit toggled as if the user had switched the
        // button.
        const QSignalBlocker Block(B);
        if (!SameIcon) B->setIcon(A->icon());
        B->setEnabled(A->isEnabled());
        B->setCheckable(true);
        B->setChecked(A->isChecked());
        ++Changed;
    }
    return Changed;
}
