/*
 * Fills a tool window with one row per track kind and turns its buttons into track changes on the
 * active multitrack control. The constructor gathers the rows, looks up the registered class of
 * each and keeps the result in FKinds. A click on a box runs Switch_Tracktype, which leaves the
 * chosen class in CurrentSpurControlClass, and Add_Track and Remove_Track read it from there. Both
 * fetch the control and its command list manager anew at each click and change nothing unless
 * access to the manager is granted. ConfigurateTracks_Execute makes the window on demand, and
 * closing it deletes it.
 */
#include "timeline/forms/ConfigurateTracks_DLG.h"

#include "foundation/Global_Log.h"
#include "foundation/forms/Global_MenuHelpers.h"
#include "foundation/forms/MainWindow_Extensions.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "timeline/forms/MehrSpur_PaintResources.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The window deletes itself on close, and QPointer turns null at that moment, so the next
// ConfigurateTracks_Execute makes a new window instead of using a dangling pointer.
QPointer<TForm_ConfigurateTracks> g_configurateTracksForm;

// Null when there is no media manager and also when its control is of another type, so callers
// need to test one pointer only.
TMehrSpurControl* configurateTracksControl() {
    return GlobalMediaManager ? dynamic_cast<TMehrSpurControl*>(GlobalMediaManager->MehrSpurControl()) : nullptr;
}

// Passes null through at each step, so the result of configurateTracksControl can be handed in
// unchecked.
TCommandListmanager* configurateTracksManager(TMehrSpurControl* Control) {
    TMehrSpurProjekt* project = Control ? Control->MehrSpurProjektPtr() : nullptr;
    return project ? project->CommandListManager() : nullptr;
}

}  // namespace

TForm_ConfigurateTracks::TForm_ConfigurateTracks(QWidget* AOwner) : QWidget(AOwner, Qt::Tool) {
    setObjectName(QStringLiteral("Form_ConfigurateTracks"));
    setWindowTitle(QStringLiteral("Configure tracks"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setAttribute(Qt::WA_DeleteOnClose);
    setToolTip(
        QStringLiteral("Adds or Removes the (selected!) track of the given type with the highest possible "
                       "track-number."));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The timeline's own locator track, then the kinds the subsystems
    // installed with the main window, in the order of their installation. A
    // kind whose class is not registered with the timeline is shown but
    // disabled (a fault of that subsystem, so it is logged).
    struct TKindRow {
        QString Caption;
        QIcon Icon;
        QString ClassName;
        // The names of the check box and of the group box with its image.
        QString Name;
        QString Box;
    };
    // The locator row is there whatever the subsystems installed, so the list is never empty. A
    // null IconTrackCustom gives an empty icon, and the row then gets no pixmap.
    std::vector<TKindRow> rows{{QStringLiteral("Locator track"), IconTrackCustom ? *IconTrackCustom : QIcon(),
                                CustomSpurControlClass().ClassName(), QStringLiteral("Locator"),
                                QStringLiteral("LocatorTrack")}};
    for (const TMainWindowExtensionTrackClass& kind : MainWindowExtensionTrackClasses()) {
        // A class offered twice keeps its first row (and the first image).
        auto known = std::find_if(rows.begin(), rows.end(),
                                  [&kind](const TKindRow& row) { return row.ClassName == kind.ClassName; });
        if (known != rows.end()) {
            // A later offer of the same class can supply an image the first one lacked, but it
            // never replaces an image, caption or name.
            if (known->Icon.isNull() && kind.Icon) known->Icon = kind.Icon();
            continue;
        }
        const QString name = kind.ObjectName.isEmpty() ? kind.ClassName : kind.ObjectName;
        // An ObjectName "A_B" yields CheckBox_Tracktype_A_B but GroupBox_ABTrack and
        // Image_ABTrack. Without an ObjectName the plain class name serves for all three.
        const QString box = kind.ObjectName.isEmpty() ? kind.ClassName
                                                      : QString(kind.ObjectName).remove(u'_') + QStringLiteral("Track");
        rows.push_back({kind.Caption, kind.Icon ? kind.Icon() : QIcon(), kind.ClassName, name, box});
    }
    for (const TKindRow& row : rows) {
        const TCustomSpurControlClass* trackClass = SpurControlClassByName(row.ClassName);
        if (!trackClass)
            GlobalApplicationHintText(QStringLiteral("Configure tracks: no track class \"") + row.ClassName +
                                          QStringLiteral("\" for \"") + row.Caption + QStringLiteral("\""),
                                      true);
        auto* box = new QGroupBox(this);
        box->setObjectName(QStringLiteral("GroupBox_") + row.Box);
        box->setFixedHeight(41);
        // Disabling the group box disables the check box inside it, so the user cannot choose a
        // kind whose class is null.
        box->setEnabled(trackClass != nullptr);
        auto* boxLayout = new QHBoxLayout(box);
        boxLayout->setContentsMargins(4, 2, 4, 2);
        auto* image = new QLabel(box);
        image->setObjectName(QStringLiteral("Image_") + row.Box);
        image->setFixedSize(47, 24);
        if (!row.Icon.isNull()) image->setPixmap(row.Icon.pixmap(47, 24));
        auto* check = new QCheckBox(row.Caption, box);
        check->setObjectName(QStringLiteral("CheckBox_Tracktype_") + row.Name);
        check->setToolTip(QStringLiteral("Add / remove tracks of this type if checked"));
        // The clicked signal comes from the user's action and not from setChecked, so the changes
        // Switch_Tracktype makes to the other boxes do not call it again through this connection.
        connect(check, &QCheckBox::clicked, this, [this, check] { Switch_Tracktype(check); });
        boxLayout->addWidget(image);
        boxLayout->addWidget(check, 1);
        layout->addWidget(box);
        // Kinds without a class are stored too, so CheckBoxOf finds their disabled boxes as well.
        FKinds.push_back({check, trackClass, row.ClassName});
    }

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel_OK"));
    auto* buttons = new QHBoxLayout(panel);
    Button_Add = new QPushButton(QStringLiteral("Add"), panel);
    Button_Add->setObjectName(QStringLiteral("Button_Add"));
    Button_Add->setToolTip(QStringLiteral("Add track of given type (below lowest selected track)"));
    Button_Remove = new QPushButton(QStringLiteral("Remove"), panel);
    Button_Remove->setObjectName(QStringLiteral("Button_Remove"));
    Button_Remove->setToolTip(QStringLiteral("Remove lowest / all selected track(s) (of given track type)"));
    Button_OK = new QPushButton(QStringLiteral("OK"), panel);
    Button_OK->setObjectName(QStringLiteral("Button_OK"));
    buttons->addWidget(Button_Add);
    buttons->addWidget(Button_Remove);
    buttons->addStretch(1);
    buttons->addWidget(Button_OK);
    layout->addWidget(panel);
    connect(Button_Add, &QPushButton::clicked, this, [this] { Add_Track(); });
    connect(Button_Remove, &QPushButton::clicked, this, [this] { Remove_Track(); });
    connect(Button_OK, &QPushButton::clicked, this, [this] { close(); });
    Button_Add->setEnabled(false);
    setMinimumWidth(212);
    // Exactly the kinds and the button row.
    setFixedHeight(std::min(layout->sizeHint().height(), 347));
}

// The name must match exactly, including case; an unknown name gives null.
QCheckBox* TForm_ConfigurateTracks::CheckBoxOf(const QString& SpurClassName) const {
    for (const TKind& kind : FKinds)
        if (kind.ClassName == SpurClassName) return kind.CheckBox;
    return nullptr;
}

void TForm_ConfigurateTracks::Switch_Tracktype(QCheckBox* Sender) {
    if (FSwitchActive) return;
    FSwitchActive = true;
    // Choice and button are reset before the loop, so unchecking the only checked box ends with no
    // kind chosen and "Add" disabled.
    CurrentSpurControlClass = nullptr;
    Button_Add->setEnabled(false);
    for (const TKind& kind : FKinds) {
        // Qt has already toggled the sender when clicked arrives, so it keeps its new state here
        // while the others are cleared. With the first box checked and the second clicked, only
        // the second stays checked.
        kind.CheckBox->setChecked(kind.CheckBox == Sender && Sender->isChecked());
        if (kind.CheckBox->isChecked()) {
            Button_Add->setEnabled(true);
            CurrentSpurControlClass = kind.Class;
        }
    }
    FSwitchActive = false;
}

void TForm_ConfigurateTracks::Add_Track() {
    TMehrSpurControl* control = configurateTracksControl();
    TCommandListmanager* manager = configurateTracksManager(control);
    if (!control || !manager || !CurrentSpurControlClass) return;
    // The access object lives until the method returns, so it also covers the deselecting loop at
    // the end.
    TCommandAccess access(manager, true);
    if (!access.Granted()) return;
    int index = -1;
    // Without a selection the last match wins: for kinds L, W, L, W and W chosen, index ends at 3.
    // With no such track it stays -1.
    if (control->SelectedTrackCount() == 0) {
        for (int i = 0; i < control->TrackCount(); ++i)
            if (TCustomSpurControl* track = control->GetTrackCtrl(i);
                track && track->SpurControlClass().Is(*CurrentSpurControlClass))
                index = i;
    } else if (TCustomSpurControl* lowest = control->GetSelectedTrack(control->SelectedTrackCount() - 1)) {
        index = lowest->TrackIndex();
    }
    // Catches both ways of finding no place, no track of the kind or no selected track returned,
    // and falls back to the track count.
    if (index < 0) index = control->TrackCount();
    TCustomSpurControl* added = control->AddTrack(index, CurrentSpurControlClass, true, true);
    if (!added) return;
    control->CheckTrackList(true);
    // The other tracks lose their selection; the new one is left as AddTrack set it.
    for (int i = 0; i < control->TrackCount(); ++i)
        if (TCustomSpurControl* track = control->GetTrackCtrl(i); track && track != added)
            track->SetTrackSelected(false);
    Button_Remove->setEnabled(true);
}

void TForm_ConfigurateTracks::Remove_Track() {
    TMehrSpurControl* control = configurateTracksControl();
    TCommandListmanager* manager = configurateTracksManager(control);
    if (!control || !manager) return;
    TCommandAccess access(manager, true);
    if (!access.Granted()) return;
    // Counted once before the loop. If tracks are selected but none is of the chosen kind, nothing
    // is removed, because the second branch needs a count of zero from the start.
    const int selected = control->SelectedTrackCount();
    const TCustomSpurControlClass* chosen = CurrentSpurControlClass;
    if (selected == 0 && !chosen) {
        control->RemoveTrack(-1);
        Button_Remove->setEnabled(control->TrackCount() > 0);
        return;
    }
    // Runs downwards so that a removal does not shift indices still to be visited: removing track
    // 3 moves track 4 to 3, which has been handled already.
    for (int i = control->TrackCount() - 1; i >= 0; --i) {
        TCustomSpurControl* track = control->GetTrackCtrl(i);
        if (!track) continue;
        const bool ofChosen = chosen && track->SpurControlClass().Is(*chosen);
        if (track->TrackSelected() && (!chosen || ofChosen)) {
            control->RemoveTrack(i);
        } else if (selected == 0 && ofChosen) {
            control->RemoveTrack(i);
            // Without a selection one click removes one track, the lowest of the chosen kind.
            break;
        }
    }
    Button_Remove->setEnabled(control->TrackCount() > 0);
}

void ConfigurateTracks_Execute() {
    TMehrSpurControl* control = configurateTracksControl();
    if (control && control->SpurBearbeitungsModus() == SBM_Locked) return;
    if (!g_configurateTracksForm) g_configurateTracksForm = new TForm_ConfigurateTracks();
    TForm_ConfigurateTracks* form = g_configurateTracksForm;
    form->adjustSize();
    FitFormIntoMonitorWorkArea(form, true);
    // 255 stands for fully opaque, so without a media manager the window gets no alpha blending.
    const int transparency = GlobalMediaManager ? GlobalMediaManager->GlobalSettings.Transparency_Dialogs : 255;
    if (transparency < 255) SetFormAlphaBlendValue(form, transparency, nullptr);
    form->Button_Add->setEnabled(false);
    // A track's pop-up menu opened last: no kind stays chosen.
    if (control && control->PopupSpur) {
        // Unchecking the boxes by setChecked emits no clicked signal, so Switch_Tracktype does not
        // run and the choice has to be cleared by hand.
        form->CurrentSpurControlClass = nullptr;
        for (const TForm_ConfigurateTracks::TKind& kind : form->Kinds()) kind.CheckBox->setChecked(false);
    }
    form->show();
    form->raise();
}

TForm_ConfigurateTracks* ConfigurateTracksForm() { return g_configurateTracksForm.data(); }
