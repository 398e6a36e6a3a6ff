// The multitrack control: construction, tracks, invalidation, idle pass.
#include "timeline/forms/MehrSpur_Component.h"

#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "project/Datei_SectionItem.h"
#include "project/ProjectServices.h"
#include "services/SoundDevicesServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/QuickEdit_Hold.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QResizeEvent>

#include <algorithm>
#include <climits>
#include <exception>
#include <utility>

namespace {
// LayoutInOwner gives the strip with the zoom bar this height at the top of the owner and places
// the tracks and the vertical bar below it.
constexpr int ScrollBarPanelHeight = 34;
constexpr int TrackBarWidth = 16;
}  // namespace

// --- construction ------------------------------------------------------------------------------

TMehrSpurControl::TMehrSpurControl(QWidget* AOwner) : QWidget(AOwner), FOwner(AOwner) {
    // resizeEvent and EvResize return at once while this is set, because the bars and panels they
    // work on are still being created.
    FIsWithinConstructor = true;
    if (!AOwner) Log(QStringLiteral("Internal Error: AOwner is no TWinControl"), true);
    FProjektSettings = std::make_unique<TProjektSettingsClass>();
    FProjektSettings->SetMehrSpurControl(this);
    MehrSpur_Component_Start();
    FEditMode = TEditModeState(this);

    FMehrSpurPanel = new TMehrSpurPanel(this);
    // The panel is a child of AOwner, not of this control, so Qt does not delete it together with
    // the control; the destructor does. The same holds for FVTrackBar.
    FScrollBarPanel = new QWidget(AOwner);
    FScrollBarPanel->setObjectName(QStringLiteral("ScrollBarPanel"));
    FScrollBarLeftBumper = new QWidget(FScrollBarPanel);
    FScrollBarLeftBumper->setAutoFillBackground(true);
    FMainVolumeRegler = new TVolumeRegler(FScrollBarLeftBumper);
    FMainVolumeRegler->SetMinValue(0);
    FMainVolumeRegler->SetMaxValue(200);
    FMainVolumeRegler->SetZuzezuvoValue(100);
    FMainVolumeRegler->UpdateValue(100);
    // Assigned after the range and the start value are set, so none of those calls can reach
    // MainVolumeReglerChanger_Notification and write a volume back to the mixer.
    FMainVolumeRegler->OnValueChanged = [this](QObject* S, bool ByMouse) {
        MainVolumeReglerChanger_Notification(S, ByMouse);
    };
    // May stay null, as null is the fallback passed for the meter; UpdateZoomBarGeometry therefore
    // tests the pointer before placing it.
    FMainWaveAussteuerung =
        CallOr(SoundDevicesServices().CreateBumperLevelMeter, static_cast<QWidget*>(nullptr), FScrollBarLeftBumper);
    auto* Bar = new TScrollZoomBereichBar(FScrollBarPanel);
    Bar->SetColorBereich(TColor(0x00FF00FF));
    Bar->OnOwnPositionToPixelFunction = [this](int64_t P) { return OwnPositionToPixelFunctionForScrollBar(P); };
    SetScrollBar(Bar);
    Bar->OnOwnPainting = [this](TScrollZoomBereichBar* Sender) { PaintZoomBarMarks(Sender); };
    Bar->OnOwnPaintingPixels = [this](TScrollZoomBereichBar* Sender, std::vector<int64_t>& Pixels) {
        return ZoomBarMarkPixels(Sender, Pixels);
    };
    FVTrackBar = new TVerticalWindowBar(AOwner);
    FVTrackBar->SetControlWindow(FMehrSpurPanel);
    FVTrackBar->SetAdjustControlWindowHeightIfResized(false);
    FVTrackBar->OnChangeTop = [this](int V) { FMehrSpurPanel->DoSetze_Top(V); };
    FVTrackBar->OnChangeHeight = [this](int V) { FMehrSpurPanel->Setze_Height(V); };
    FVTrackBar->OnOwnPainting = [this](TVerticalWindowBar* Sender) { PaintTrackBarMiniature(Sender); };
    FVTrackBar->OnGetHintText = [this](TVerticalWindowBar* Sender, int Y) {
        Sender->setToolTip(TrackBarHint(Sender, Y));
    };

    // The marker window of the locator (the other two come with the overlays'
    // placement rules).
    FLocatorWindow.ID = -1;
    FMouseWindow.ID = -2;
    FUserMarkerWindow.ID = -3;

    // The ruler strip is a child of the tab sheet, which is on the screen
    // already when a project opens: a child added to a shown widget stays
    // hidden until it is shown itself.
    FScrollBarPanel->show();

    // This control and its two bars are positioned by hand, without a Qt layout, so they follow
    // the owner's size through its resize and show events. The call below handles the size the
    // owner has already.
    if (FOwner) FOwner->installEventFilter(this);
    LayoutInOwner();
    FIsWithinConstructor = false;
}

TMehrSpurControl::~TMehrSpurControl() {
    // Removed first, so that a resize of the owner during the teardown cannot lay out widgets that
    // are being deleted.
    if (FOwner) FOwner->removeEventFilter(this);
    // Another control may have registered itself in the meantime, so the manager's pointer is
    // cleared only if it still names this one.
    if (GlobalMediaManager && GlobalMediaManager->MehrSpurControl() == this)
        GlobalMediaManager->AssignMehrSpurControl(nullptr);
    // Has to run before the project is reset below, since the comparison asks the project for its
    // command list manager.
    if (GlobalMediaManager && FMehrSpurProjekt &&
        GlobalMediaManager->CommandListManager() == FMehrSpurProjekt->CommandListManager())
        GlobalMediaManager->NilCommandListManager();
    // The project first: it detaches from the control while the tracks exist.
    FMehrSpurProjekt.reset();
    FLocatorWindow.Release();
    FMouseWindow.Release();
    FUserMarkerWindow.Release();
    // The panels are deleted here, while the members of this class still exist. Left to the
    // QWidget base destructor, they would go after those members.
    for (int i = TrackCount() - 1; i >= 0; --i) delete FSpurPanelsList[size_t(i)];
    FSpurPanelsList.clear();
    SelectedTrackList.clear();
    delete FScrollBarPanel;
    delete FVTrackBar;
    MehrSpur_Component_Stop();
}

// The assignment destroys the previous project before the new one is connected. Passing null drops
// the project and leaves the scroll range as it was.
void TMehrSpurControl::SetMehrSpurProjekt(std::unique_ptr<TMehrSpurProjekt> Projekt) {
    FMehrSpurProjekt = std::move(Projekt);
    if (FMehrSpurProjekt) {
        FMehrSpurProjekt->ConnectToMehrSpurControl(this);
        AdjustScrollBar();
    }
}

void TMehrSpurControl::Log(const QString& Text, bool AddToLog) const {
    GlobalApplicationHintText(Text, AddToLog, MehrSpurLogSource);
}

bool TMehrSpurControl::eventFilter(QObject* Watched, QEvent* Event) {
    // The event is observed, not consumed: the base call below lets the owner go on handling it.
    if (Watched == FOwner && (Event->type() == QEvent::Resize || Event->type() == QEvent::Show)) LayoutInOwner();
    return QWidget::eventFilter(Watched, Event);
}

// For an owner of 1000 x 600 the strip takes 1000 x 34 at the top, the vertical bar is 16 wide at
// x 984, and this control gets 984 x 566 at y 34. The max calls keep sizes from turning negative
// in a very small owner.
void TMehrSpurControl::LayoutInOwner() {
    if (!FOwner) return;
    const int W = FOwner->width();
    const int H = FOwner->height();
    FScrollBarPanel->setGeometry(0, 0, W, ScrollBarPanelHeight);
    FVTrackBar->setGeometry(W - TrackBarWidth, ScrollBarPanelHeight, TrackBarWidth,
                            std::max(H - ScrollBarPanelHeight, 0));
    setGeometry(0, ScrollBarPanelHeight, std::max(W - TrackBarWidth, 0), std::max(H - ScrollBarPanelHeight, 0));
    UpdateZoomBarGeometry();
}

// With a TrackAreaLeft of 250 the bumper is 250 wide, the slider 248, and the meter starts at y 12
// with a height of 34 - 13 = 21. The lower bound of 1 keeps the widgets from getting an empty or
// negative size.
void TMehrSpurControl::UpdateZoomBarGeometry() {
    // The zoom bar spans exactly the tracks' time axis.
    FScrollBarLeftBumper->setGeometry(0, 0, TrackAreaLeft(), FScrollBarPanel->height());
    FMainVolumeRegler->setGeometry(1, 1, std::max(TrackAreaLeft() - 2, 1), 10);
    // The meters take the bumper's width below the slider and its spacer line.
    if (FMainWaveAussteuerung)
        FMainWaveAussteuerung->setGeometry(1, 12, std::max(TrackAreaLeft() - 2, 1),
                                           std::max(FScrollBarPanel->height() - 13, 1));
    // width() is the width of this control, not of the strip, so the bar ends where the tracks
    // end, left of the vertical bar. LayoutInOwner must have set the control's geometry before
    // this runs.
    FScrollBar->setGeometry(TrackAreaLeft(), 0, std::max(width() - TrackAreaLeft(), 1), FScrollBarPanel->height());
    // The ratio depends on the axis width that has just changed; it is marked stale here instead
    // of being computed.
    NeedsCalcSamplesPerPixel = true;
}

void TMehrSpurControl::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    if (FIsWithinConstructor) return;
    NeedsUpdateNoInputsWindows();
    EvResize();
}

void TMehrSpurControl::EvResize() {
    if (FIsWithinConstructor || !FMehrSpurPanel) return;
    // Starts at 1, so the container keeps a height without any track; three tracks of 80 give 241.
    int Sum = 1;
    for (TSpurPanel* P : FSpurPanelsList) Sum += P->height();
    UpdateZoomBarGeometry();
    FMehrSpurPanel->resize(width(), FMehrSpurPanel->height());
    // Tracks that already have the right width are left alone, which spares their child layout
    // when only the heights changed.
    for (TSpurPanel* P : FSpurPanelsList)
        if (P->width() != width()) {
            P->resize(width(), P->height());
            P->LayoutChildren();
        }
    FMehrSpurPanel->ClearMerker();
    FMehrSpurPanel->Setze_Height(Sum, false, false);
    FMehrSpurPanel->EvResize();
    FVTrackBar->update();
    NeedsCalcSamplesPerPixel = true;
}

// The common last step after tracks were added or removed: the container's height is summed anew
// from the panels in the list, so the list must be up to date before this is called.
void TMehrSpurControl::RelayoutTracks() {
    FMehrSpurPanel->ClearMerker();
    EvResize();
}

// --- tracks ---------------------------------------------------------------------------------

TCustomSpurControl* TMehrSpurControl::GetTrackCtrl(int Index) const {
    TSpurPanel* P = GetTrackPanel(Index);
    return P ? P->SpurControl() : nullptr;
}

// An index outside the list gives null instead of failing. Callers rely on this, for example
// AddTrack when it asks for the track above index 0.
TSpurPanel* TMehrSpurControl::GetTrackPanel(int Index) const {
    return Index >= 0 && Index < TrackCount() ? FSpurPanelsList[size_t(Index)] : nullptr;
}

int TMehrSpurControl::IndexOfTrack(const TSpurPanel* ATrack) const {
    auto It = std::find(FSpurPanelsList.begin(), FSpurPanelsList.end(), ATrack);
    return It == FSpurPanelsList.end() ? -1 : int(It - FSpurPanelsList.begin());
}

// The count moves by one with each call, so this must be called once per real change of a track's
// selection. ExistsSelectedTrackOfClassAndAddress trusts the count to skip its search. The list
// itself is only marked stale.
void TMehrSpurControl::TrackSelectionChanged(bool Selected) {
    FTracksSelectedCount += Selected ? 1 : -1;
    SelectedTrackListNeedsUpdate = true;
    if (FVTrackBar) FVTrackBar->update();
}

void TMehrSpurControl::UpdateSelectedTracksToDevices() {
    // The unselected tracks first: a device shown by a selected and an
    // unselected track of this project ends selected.
    const int LastSelected = LastSelectedSpurIndex;
    for (const bool Selected : {false, true})
        for (int i = 0; i < TrackCount(); ++i)
            if (TCustomSpurControl* T = GetTrackCtrl(i); T && T->StoredTrackSelected() == Selected)
                T->ReapplyTrackSelection();
    // Puts back the index held before the loop, so that reapplying the selection has no lasting
    // effect on which track counts as selected last.
    LastSelectedSpurIndex = LastSelected;
    // Comes after the loop, so the remembered object device is what the manager is told last,
    // whatever the tracks reported to it while reapplying.
    if (IMirevoManager* M = GlobalMediaManager ? GlobalMediaManager->MirevoManager() : nullptr)
        M->SetSelectedObjectDevice(Merker_Actually_Selected_ObjectDevice);
}

// Rebuilds the list in track order if it was marked stale, and otherwise returns the size of the
// kept one. The list holds plain pointers that do not keep a track alive.
int TMehrSpurControl::SelectedTrackCount() {
    if (SelectedTrackListNeedsUpdate) {
        SelectedTrackListNeedsUpdate = false;
        SelectedTrackList.clear();
        for (int i = 0; i < TrackCount(); ++i)
            if (TCustomSpurControl* T = GetTrackCtrl(i); T && T->TrackSelected()) SelectedTrackList.push_back(T);
    }
    return int(SelectedTrackList.size());
}

TCustomSpurControl* TMehrSpurControl::GetSelectedTrack(int Index) {
    // Asking for the count also refreshes a stale list, so the index below is checked against
    // current content.
    const int Count = SelectedTrackCount();
    return Index >= 0 && Index < Count ? SelectedTrackList[size_t(Index)] : nullptr;
}

// With ReSort the vertical position of the panels decides the order, and the list follows it;
// panels at the same height keep their order. In both cases each track is then told its new index.
void TMehrSpurControl::CheckTrackList(bool ReSort) {
    if (ReSort)
        std::stable_sort(FSpurPanelsList.begin(), FSpurPanelsList.end(),
                         [](const TSpurPanel* A, const TSpurPanel* B) { return A->y() < B->y(); });
    for (int i = 0; i < TrackCount(); ++i)
        if (TCustomSpurControl* T = GetTrackCtrl(i)) T->SetTrackIndex(i);
}

// Creates the panel and its track, finds its place and address, and lays the tracks out again. A
// negative Nr places the track behind the last one of its class, or at the end if there is none;
// otherwise it goes behind track Nr. The result is null without a class or when the next address
// would exceed the class's maximum.
TCustomSpurControl* TMehrSpurControl::AddTrack(int Nr, const TCustomSpurControlClass* SpurControlClass, bool ScrollIn,
                                               bool EnableTrack) {
    if (!SpurControlClass) return nullptr;
    // The earlier state is remembered and put back on both ways out below, so a caller that has
    // already switched updates off does not find them on again.
    const bool WasUpdating = updatesEnabled();
    setUpdatesEnabled(false);
    auto* Panel = new TSpurPanel(FMehrSpurPanel);
    TCustomSpurControl* Track = Panel->CreateSpur(SpurControlClass);
    Track->SetSpurHeight(Track->PredefinedTrackHeight(pth_Zuzezuvo));
    int HighestAddress = 0;
    // Walks from the end, so the first hit is the last track of the class. The loop runs on after
    // that hit because the highest address may belong to a track further up.
    if (Nr < 0)
        for (int i = TrackCount() - 1; i >= 0; --i) {
            TCustomSpurControl* T = GetTrackCtrl(i);
            if (T && T->SpurControlClass().Is(*SpurControlClass)) {
                if (Nr < 0) Nr = i;
                HighestAddress = std::max(HighestAddress, T->Address());
            }
        }
    if (Nr < 0 || TrackCount() == 0) {
        // The container's height plus the track count lies below the tracks present, so the panel
        // also comes last in a later sort by position.
        Panel->move(0, FMehrSpurPanel->height() + TrackCount());
        FSpurPanelsList.push_back(Panel);
        CheckTrackList(false);
    } else {
        Nr = std::min(Nr, TrackCount() - 1);
        TSpurPanel* Before = GetTrackPanel(Nr);
        // One pixel below the top of its predecessor is enough for the sort: with tracks at 0, 80
        // and 160, a panel added behind the first gets y 1 and becomes the second.
        Panel->move(0, Before->y() + 1);
        FSpurPanelsList.push_back(Panel);
        CheckTrackList(true);
    }
    const int Index = IndexOfTrack(Panel);
    int Address = 0;
    // Numbering continues only behind a track of the same class; otherwise the address is 0. With
    // a negative Nr and addresses 0, 4 and 1 in the class, the new one is 1 + max(1, 4) = 5. With
    // a given Nr no highest address was collected, so the track above alone decides.
    if (TCustomSpurControl* Above = GetTrackCtrl(Index - 1); Above && Above->SpurControlClass().Is(*SpurControlClass)) {
        Address = 1 + std::max(Above->Address(), HighestAddress);
        if (Address > SpurControlClass->MaxAddress()) {
            // Undoes the insertion: the panel leaves the list before it is deleted, so that the
            // renumbering and the layout below do not touch a dead pointer.
            FSpurPanelsList.erase(FSpurPanelsList.begin() + Index);
            delete Panel;
            CheckTrackList(false);
            RelayoutTracks();
            setUpdatesEnabled(WasUpdating);
            return nullptr;
        }
    }
    Track->SetAddress(Address);
    Track->DisplaySettings();
    Log(QStringLiteral("Adding track[%1] of class %2 @%3 ...")
            .arg(Index)
            .arg(SpurControlClass->ClassName())
            .arg(Address),
        true);
    RelayoutTracks();
    Panel->show();
    setUpdatesEnabled(WasUpdating);
    if (ScrollIn) {
        // The panel's lower edge in the coordinates of this control. If it lies at 700 in a view
        // 566 high, the container moves up by 134 and the new track ends at the bottom of the
        // view.
        const int Bottom = Panel->mapTo(this, QPoint(0, Panel->height())).y();
        if (Bottom > height()) FMehrSpurPanel->Setze_Top(FMehrSpurPanel->y() - (Bottom - height()), false);
    }
    if (EnableTrack) Track->Enable_Track(true);
    if (FMehrSpurProjekt) FMehrSpurProjekt->SetFileDirty(true);
    return Track;
}

TCustomSpurControl* TMehrSpurControl::AddTrack(int Nr, const QString& SpurControlClassName, bool ScrollIn,
                                               bool EnableTrack) {
    const TCustomSpurControlClass* Class = SpurControlClassByName(SpurControlClassName);
    return Class ? AddTrack(Nr, Class, ScrollIn, EnableTrack) : nullptr;
}

TCustomSpurControl* TMehrSpurControl::CreateAndAddTrack(int Nr, const QString& SpurControlClassName,
                                                        const QString& SectionStr, TSectionItemDatei& ZielDatei,
                                                        bool ScrollIn, bool EnableTrack) {
    const TCustomSpurControlClass* Class = SpurControlClassByName(SpurControlClassName);
    if (!Class) return nullptr;
    // The stored address, 0 if the key is absent, is checked against the class's range here; the
    // track that is returned carries the address AddTrack has chosen.
    const int64_t Address = ZielDatei.ReadInteger(SectionStr, "Address", 0);
    if (Address < Class->MinAddress() || Address > Class->MaxAddress()) return nullptr;
    return AddTrack(Nr, Class, ScrollIn, EnableTrack);
}

IProjektSpurControl* TMehrSpurControl::CreateAndAddTrack(const QString& SpurClassName) {
    return AddTrack(-1, SpurClassName, false, false);
}

void TMehrSpurControl::AddTrack(const QString& SpurClassName, int Address) {
    // The track is added disabled and enabled after SetAddress, so it is never enabled under the
    // provisional address AddTrack gave it.
    if (TCustomSpurControl* T = AddTrack(-1, SpurClassName, false, false)) {
        T->SetAddress(Address);
        T->Enable_Track(true);
    }
}

// An index outside the list means the last track. The result is true on each path, also when there
// is no track to remove.
bool TMehrSpurControl::RemoveTrack(int Nr) {
    if (TrackCount() == 0) return true;
    if (Nr < 0 || Nr >= TrackCount()) Nr = TrackCount() - 1;
    const bool WasUpdating = updatesEnabled();
    setUpdatesEnabled(false);
    TSpurPanel* Panel = GetTrackPanel(Nr);
    if (TCustomSpurControl* T = Panel->SpurControl()) {
        // Deselected while it still exists, so that the track can take its selection back before
        // the panel is deleted.
        T->SetTrackSelected(false);
        // The track is disabled only if none of its command lists holds a command; a missing list
        // counts as empty. With commands left, its enabled state stays as it is.
        bool Empty = true;
        for (int i = 0; i < T->UsedCommandListCount() && Empty; ++i)
            if (TCommandList* L = T->UsedCommandList(i, T->Address()); L && L->CommandCount() > 0) Empty = false;
        if (Empty) T->Enable_Track(false);
    }
    // Taken out of the list before the deletion, because RelayoutTracks goes through the list and
    // reads each panel's height.
    FSpurPanelsList.erase(FSpurPanelsList.begin() + Nr);
    delete Panel;
    RelayoutTracks();
    // Keep the container inside the view.
    FMehrSpurPanel->Setze_Top(FMehrSpurPanel->y(), false);
    // Closes a gap below the tracks. In a view 566 high, a container of 800 at y -300 ends at 500
    // and moves to -234; one of 500 at y -100 moves to 0, since min keeps its top from going below
    // the view's.
    if (FMehrSpurPanel->y() + FMehrSpurPanel->height() < height())
        FMehrSpurPanel->move(0, std::min(height() - FMehrSpurPanel->height(), 0));
    if (FMehrSpurProjekt) FMehrSpurProjekt->SetFileDirty(true);
    setUpdatesEnabled(WasUpdating);
    // Comes after the layout, as the sort reads the panels' positions; it also gives the remaining
    // tracks their new indexes.
    CheckTrackList(true);
    return true;
}

// Looks for the exact class, not a derived one. If none is found and creation is wanted, a track
// is added only for an address within the class's range; otherwise the result is null.
TCustomSpurControl* TMehrSpurControl::TrackOfClassAndAddress(const TCustomSpurControlClass* SpurClass, int Address,
                                                             bool CreateIfNotExist) {
    if (!SpurClass) return nullptr;
    for (int i = 0; i < TrackCount(); ++i)
        if (TCustomSpurControl* T = GetTrackCtrl(i);
            T && T->SpurControlClass().Is(*SpurClass) && T->Address() == Address)
            return T;
    if (CreateIfNotExist && Address >= SpurClass->MinAddress() && Address <= SpurClass->MaxAddress()) {
        // Added disabled, as the address AddTrack picks is replaced by the wanted one before the
        // track is enabled.
        if (TCustomSpurControl* T = AddTrack(-1, SpurClass, false, false)) {
            T->SetAddress(Address);
            T->Enable_Track(true);
            T->DisplaySettings();
            return T;
        }
    }
    return nullptr;
}

TSpurPanel* TMehrSpurControl::TrackPanelOfClassAndAddress(const TCustomSpurControlClass* SpurClass, int Address) {
    TCustomSpurControl* T = TrackOfClassAndAddress(SpurClass, Address, false);
    return T ? T->SpurPanel() : nullptr;
}

// Both indexes may come in either order and are clamped to the list. For 2 and 5 the tracks 2, 3,
// 4 and 5 are tested, ends included; for 2 and 3 the answer is true at once, as nothing lies
// between them.
bool TMehrSpurControl::NoOtherTrackTypeBetween(int TrackIndex1, int TrackIndex2,
                                               const TCustomSpurControlClass* SpurClass,
                                               bool TrueExact_FalseInherited) {
    if (TrackCount() == 0 || !SpurClass) return true;
    int Lo = std::clamp(std::min(TrackIndex1, TrackIndex2), 0, TrackCount() - 1);
    int Hi = std::clamp(std::max(TrackIndex1, TrackIndex2), 0, TrackCount() - 1);
    if (Hi - Lo <= 1) return true;
    for (int i = Lo; i <= Hi; ++i) {
        const TCustomSpurControlClass& C = GetTrackCtrl(i)->SpurControlClass();
        if (TrueExact_FalseInherited ? !C.Is(*SpurClass) : !C.InheritsFrom(*SpurClass)) return false;
    }
    return true;
}

void TMehrSpurControl::SetHeaderPanelWidth(int Value) {
    Value = std::clamp(Value, 180, 400);
    // Ends here when the clamped value changes nothing, which spares laying out all tracks and
    // repainting them.
    if (Value == FHeaderPanelWidth) return;
    FHeaderPanelWidth = Value;
    for (TSpurPanel* P : FSpurPanelsList) {
        P->LayoutChildren();
        if (TCustomSpurControl* T = P->SpurControl()) T->HeaderPanelResized();
    }
    UpdateZoomBarGeometry();
    NeedsUpdateNoInputsWindows();
    // Visibility is recalculated as well, so the tracks are not skipped on the strength of an
    // older result.
    Invalidate_Tracks(true, false, nullptr, false);
}

// Spreads the difference between the container's height and the sum of the track heights over the
// tracks, going round them in turn. The new heights are worked out in a copy first, and only the
// panels that really change are resized afterwards.
void TMehrSpurControl::FitTracksToHeight() {
    if (CallOr(MainWindowServices().WindowManagerState, 0) == 4) return;
    const int ContainerHeight = FMehrSpurPanel->height();
    if (ContainerHeight <= 0 || TrackCount() == 0) return;
    int Sum = 0;
    for (TSpurPanel* P : FSpurPanelsList) Sum += P->height();
    if (Sum == ContainerHeight) return;
    Log(QStringLiteral("Adjusting track-heights to fit in [%1]...").arg(ContainerHeight), true);
    const int Count = TrackCount();
    std::vector<int> Heights;
    for (TSpurPanel* P : FSpurPanelsList) Heights.push_back(P->height());
    const std::vector<int> Old = Heights;
    const int Diff = ContainerHeight - Sum;
    // With three tracks summing to 300 in a container of 310, Diff is 10 and Step 3. One round
    // hands out 9, and the remaining pixel goes to the next track. A difference smaller than the
    // track count would give a step of 0, so it becomes one pixel in the right direction.
    int Step = Diff / Count;
    if (Step == 0) Step = Diff > 0 ? 1 : -1;
    int Rest = std::abs(Diff);
    int Countdown = Count;
    int Unchanged = Count;
    while (Rest > 0) {
        // After one full round with the large step the rest is spread pixel by pixel. The
        // countdown is then set so high that this switch does not come round again.
        if (--Countdown < 0) {
            Step = Step > 0 ? 1 : -1;
            Countdown = INT_MAX;
        }
        // The position is a member and survives the call, so the leftover pixels of repeated
        // resizes do not all land on the same track.
        FitTracksToHeight_NextTrackNr = (FitTracksToHeight_NextTrackNr + 1) % Count;
        int& H = Heights[size_t(FitTracksToHeight_NextTrackNr)];
        const int OldH = H;
        // MinHeight bounds the shrinking. Rest is reduced by the change actually made, so what one
        // track cannot give up is taken from the others.
        const int NewH = std::max(OldH + Step, TSpurPanel::MinHeight);
        if (NewH == OldH) {
            --Unchanged;
        } else {
            Unchanged = Count;
        }
        // Reached when more tracks in a row than there are could not change, which means that all
        // stand at their minimum. Without this exit the loop would run forever, since Rest no
        // longer falls.
        if (Unchanged < 0) break;
        H = NewH;
        Rest -= std::abs(OldH - NewH);
    }
    for (int i = 0; i < Count; ++i)
        if (Heights[size_t(i)] != Old[size_t(i)]) {
            Log(QStringLiteral("Adjusting track[%1] height from %2 to %3 ...")
                    .arg(i)
                    .arg(Old[size_t(i)])
                    .arg(Heights[size_t(i)]),
                false);
            FSpurPanelsList[size_t(i)]->resize(width(), Heights[size_t(i)]);
            FSpurPanelsList[size_t(i)]->LayoutChildren();
        }
    FMehrSpurPanel->ClearMerker();
    FMehrSpurPanel->EvResize();
    Log(QStringLiteral("Adjusting track-heights to fit in [%1]...OK").arg(ContainerHeight), true);
}

// --- invalidation --------------------------------------------------------------------------------

bool TMehrSpurControl::CommandListsAccessible() const {
    // Without a project or manager there is nothing to wait for, so the lists count as accessible.
    // While this is false, the invalidating methods leave a mark on the track, and IdleAction
    // repaints it later.
    TCommandListmanager* M = FMehrSpurProjekt ? FMehrSpurProjekt->CommandListManager() : nullptr;
    return !M || M->AllowCommandsAccess_Mode();
}

void TMehrSpurControl::Invalidate_Tracks(bool RecalcVisibility, bool ForceRebuildBackground, const QRect* UpdateRect,
                                         bool DirectUpdate) {
    for (int i = TrackCount() - 1; i >= 0; --i) {
        TCustomSpurControl* T = GetTrackCtrl(i);
        if (!T) continue;
        // Hidden tracks are passed over early only for a plain repaint. A visibility or background
        // request must reach them too, or they would come into view with stale state.
        if (!RecalcVisibility && !ForceRebuildBackground && !T->IsTrackVisible()) continue;
        if (RecalcVisibility) T->NeedsUpdateIsTrackVisible();
        if (ForceRebuildBackground) {
            T->NeedsRebuildHeaderPanelBackground = true;
            T->NeedsRebuildTrackBackground = true;
            T->ReleaseCachedBackgrounds();
        }
        if (!T->IsTrackVisible()) continue;
        if (!CommandListsAccessible()) {
            T->ForceInvalidateInIdleAction();
            continue;
        }
        // A partial rectangle refers to the track's own area, so the header is repainted only with
        // the whole track.
        if (!UpdateRect && T->HeaderPanel) T->HeaderPanel->update();
        if (UpdateRect)
            T->update(*UpdateRect);
        else
            T->update();
        // update() merely queues a paint event, while repaint() draws before it returns, for
        // callers that need the result at once.
        if (DirectUpdate) T->repaint();
    }
}

// Matches the class itself by the identity of its reference; tracks of derived classes are not
// touched, unlike in InvalidateArea_TracksOfClassAndAddress.
void TMehrSpurControl::Invalidate_TracksOfClass(const TClassRef& SpurClass) {
    for (int i = 0; i < TrackCount(); ++i)
        if (TCustomSpurControl* T = GetTrackCtrl(i); T && &T->SpurClass() == &SpurClass && T->IsTrackVisible()) {
            if (CommandListsAccessible())
                T->update();
            else
                T->ForceInvalidateInIdleAction();
        }
}

void TMehrSpurControl::Invalidate_TracksOfClassAndAddress(const TClassRef& SpurClass, int Address) {
    for (int i = 0; i < TrackCount(); ++i)
        if (TCustomSpurControl* T = GetTrackCtrl(i);
            T && &T->SpurClass() == &SpurClass && T->Address() == Address && T->IsTrackVisible()) {
            if (CommandListsAccessible())
                T->update();
            else
                T->ForceInvalidateInIdleAction();
        }
}

// Only leaves a mark on the track; the header is not painted by this call.
void TMehrSpurControl::Invalidate_HeaderPanelsOfClassAndAddress(const TClassRef& SpurClass, int Address) {
    for (int i = 0; i < TrackCount(); ++i)
        if (TCustomSpurControl* T = GetTrackCtrl(i);
            T && &T->SpurClass() == &SpurClass && T->Address() == Address && T->IsTrackVisible())
            T->RedrawHeaderPanel = true;
}

void TMehrSpurControl::InvalidateArea_TracksOfClassAndAddress(int64_t X1, int64_t X2, const TClassRef* SpurClass,
                                                              int Address, const TCustomCommandClass*) {
    // No class means the base class of the tracks, so that derived ones match too, and a negative
    // address matches any. The two positions may come in either order: 500 and 200 redraw 200 to
    // 500.
    const TClassRef& Class = SpurClass ? *SpurClass : TCustomSpurControl_ClassRef;
    for (int i = 0; i < TrackCount(); ++i)
        if (TCustomSpurControl* T = GetTrackCtrl(i);
            T && T->IsTrackVisible() && T->SpurClass().InheritsFrom(Class) && (Address < 0 || T->Address() == Address))
            T->NeuZeichnen(std::min(X1, X2), std::max(X1, X2));
}

void TMehrSpurControl::ForceInvalidateInIdleAction_TracksOfClassAndAddress(const TClassRef& SpurClass, int Address) {
    // Workers (a finished waveform build) ask from their own thread: the
    // request is queued for the main thread, where the tracks live; it is
    // dropped when the control is gone by then.
    if (!IsMainThread()) {
        // The queued call runs after this one has returned, so it carries a pointer to the class
        // reference. That object must therefore live on until the main thread gets to the call.
        const TClassRef* Class = &SpurClass;
        QMetaObject::invokeMethod(
            this, [this, Class, Address] { ForceInvalidateInIdleAction_TracksOfClassAndAddress(*Class, Address); },
            Qt::QueuedConnection);
        return;
    }
    // The header shows what the workers deliver as well (a video's
    // thumbnail at the play position): it is drawn anew at the next status
    // pass.
    for (int i = TrackCount() - 1; i >= 0; --i)
        if (TCustomSpurControl* T = GetTrackCtrl(i);
            T && T->SpurClass().InheritsFrom(SpurClass) && (Address < 0 || T->Address() == Address)) {
            // Marks hidden tracks as well, without painting here; IdleAction does the repainting
            // once the command lists are accessible.
            T->ForceInvalidateInIdleAction();
            T->RedrawHeaderPanel = true;
        }
}

void TMehrSpurControl::UpdateTracks() {
    for (int i = 0; i < TrackCount(); ++i)
        if (TCustomSpurControl* T = GetTrackCtrl(i); T && T->IsTrackVisible()) T->repaint();
}

// --- queries --------------------------------------------------------------------------------------

int TMehrSpurControl::AddressOfTrackAtMausPos(const TClassRef& ASpurClass, int Default) {
    TCustomSpurControl* T = nullptr;
    // The class may be a base class of the track's. Default is returned when the mouse is over no
    // track or over one of another kind.
    if (FindTrackAtMouse(T) && T && T->SpurClass().InheritsFrom(ASpurClass)) return T->Address();
    return Default;
}

bool TMehrSpurControl::ExistsTrackOfClassAndAddress(const TClassRef& ASpurClass, int AAddress) {
    for (int i = 0; i < TrackCount(); ++i)
        if (TCustomSpurControl* T = GetTrackCtrl(i); T && &T->SpurClass() == &ASpurClass && T->Address() == AAddress)
            return true;
    return false;
}

void TMehrSpurControl::SetMehrSpurModusOnHold(bool Value) { QuickEditHold(this).SetActive(Value); }

// If no track matches, ActualSpurControl keeps its previous value.
void TMehrSpurControl::SetActualSpurControlOfClassAndAddress(const TClassRef& SpurClass, int Address) {
    for (int i = 0; i < TrackCount(); ++i)
        if (TCustomSpurControl* T = GetTrackCtrl(i); T && &T->SpurClass() == &SpurClass && T->Address() == Address) {
            ActualSpurControl = T;
            return;
        }
}

bool TMehrSpurControl::UserMarkerAtMouse(int64_t& Position) {
    if (!FUserMarkerWindow.Window_Visible) return false;
    TCustomSpurControl* Track = nullptr;
    if (!FindTrackAtMouse(Track) || !Track) return false;
    const int x = Track->mapFromGlobal(QCursor::pos()).x();
    // The marker is hit within one pixel to either side: drawn at 300, it answers to mouse x 299
    // to 301. Position is written only on a hit.
    if (std::abs(PositionToPixel(FUserMarkerWindow.ShowPosition, true, true) - x) >= 2) return false;
    Position = FUserMarkerWindow.ShowPosition;
    return true;
}

bool TMehrSpurControl::ExistsSelectedTrackOfClassAndAddress(const TClassRef& ASpurClass, int AAddress) {
    // The running count makes the common case of no selection cheap, as no track has to be
    // visited.
    if (FTracksSelectedCount <= 0) return false;
    for (int i = 0; i < TrackCount(); ++i)
        if (TCustomSpurControl* T = GetTrackCtrl(i);
            T && &T->SpurClass() == &ASpurClass && T->Address() == AAddress && T->TrackSelected())
            return true;
    return false;
}

// GetTrackCtrl answers an index outside the list with null, so such an index yields 0 here and
// null in UsedCommandList.
int TMehrSpurControl::UsedCommandListCount(int TrackIndex) {
    TCustomSpurControl* T = GetTrackCtrl(TrackIndex);
    return T ? T->UsedCommandListCount() : 0;
}

TCommandList* TMehrSpurControl::UsedCommandList(int TrackIndex, int Index) {
    TCustomSpurControl* T = GetTrackCtrl(TrackIndex);
    return T ? T->UsedCommandList(Index, T->Address()) : nullptr;
}

void TMehrSpurControl::TracksDisplaySettings(QObject*) {
    for (int i = 0; i < TrackCount(); ++i)
        if (TCustomSpurControl* T = GetTrackCtrl(i); T && T->IsTrackVisible()) T->DisplaySettings();
}

void TMehrSpurControl::Invalidate_TracksWhole() {
    Invalidate_Tracks(false, false, nullptr, false);
    // Held commands have the tracks invalidated in an idle pass: the requests
    // stay for it.
    if (!CommandListsAccessible()) return;
    // The tracks have just been invalidated as a whole, which covers these two pending requests;
    // left set, they would cause a second repaint in the next update.
    FContainsSelectedCommandsTracksNeedUpdate = false;
    FContainsASCsTracksNeedUpdate = false;
    TakeScrollViewAsPainted();
    if (FScrollBar) FScrollBar->update();
    NeedsUpdateNoInputsWindows();
}

// Qt repaints a widget when it is shown or when its updates are switched on again, so a request
// made before that needs no repaint of its own.
bool TMehrSpurControl::Drawn() const { return isVisible() && updatesEnabled(); }

void TMehrSpurControl::ContainsSelectedCommandsUpdate() {
    if (!FContainsSelectedCommandsNeedsUpdate) return;
    // Cleared before the check, so that a request arriving while it runs stays set for the next
    // call.
    FContainsSelectedCommandsNeedsUpdate = false;
    if (FMehrSpurProjekt) FMehrSpurProjekt->CommandListManager()->CheckWhichCommandListsContainsSelectedCommands(false);
    // The tracks are invalidated only if a request came while the control was drawn; exchange
    // takes that mark and clears it in one step.
    if (std::exchange(FContainsSelectedCommandsTracksNeedUpdate, false))
        Invalidate_Tracks(false, false, nullptr, false);
}

// Records the request and asks the bars to paint; the search through the command lists waits for
// ContainsSelectedCommandsUpdate. Many changes in a row thus cost one search.
void TMehrSpurControl::ContainsSelectedCommandsNeedsUpdate() {
    FContainsSelectedCommandsNeedsUpdate = true;
    if (Drawn()) FContainsSelectedCommandsTracksNeedUpdate = true;
    if (FScrollBar) FScrollBar->update();
    if (FVTrackBar) FVTrackBar->update();
}

void TMehrSpurControl::ContainsASCsUpdate() {
    if (!FContainsASCsNeedsUpdate) return;
    FContainsASCsNeedsUpdate = false;
    if (std::exchange(FContainsASCsTracksNeedUpdate, false)) Invalidate_Tracks(false, false, nullptr, false);
}

void TMehrSpurControl::ContainsASCsNeedsUpdate() {
    // Only the bars' paints clear the flag: while it is set, the bars have
    // not painted the marks since they were asked to. The commands of a
    // loading project report one after another; the one request covers them.
    if (Drawn()) FContainsASCsTracksNeedUpdate = true;
    // The mark for the tracks is set before this return, so skipping the repeated bar updates
    // loses no track repaint.
    if (FContainsASCsNeedsUpdate && Services_GetIsLoading()) return;
    FContainsASCsNeedsUpdate = true;
    if (FScrollBar) FScrollBar->update();
    if (FVTrackBar) FVTrackBar->update();
}

// --- project ---------------------------------------------------------------------------------------

void TMehrSpurControl::ResetScrollRange(int64_t Length) {
    SetMinPosition(0);
    // A length of 0 becomes 1, so the range from 0 to its end is never empty.
    SetMaxPosition(std::max<int64_t>(Length, 1));
    SetPositionBereich(0, std::max<int64_t>(Length, 1));
    SetLocator(0);
}

void TMehrSpurControl::AdjustScrollBar() {
    // Follows the project's length, at least 1; without a project the old maximum stays.
    if (FMehrSpurProjekt) SetMaxPosition(std::max<int64_t>(FMehrSpurProjekt->ProjektLength(), 1));
    // The transport counts positions in 100-ns units.
    FScrollBar->SampleRate = int(CommandPositionsPerSecond);
}

void TMehrSpurControl::CopyFromGMM() {
    if (FProjektSettings) FProjektSettings->CopyFromGMM(false);
    TracksDisplaySettings(this);
}

// --- idle pass ---------------------------------------------------------------------------------------

void TMehrSpurControl::IdleAction(QObject*, int64_t IdleTime) {
    // An exception is logged and ends this pass, skipping the steps after it; it must not travel
    // on into Qt's event loop. The next pass starts afresh.
    try {
        UpdatePlayPositionGraphics();
        if (FForceInvalidateInIdleAction && CommandListsAccessible()) {
            // Cleared before the repaints, so a request raised by one of them is kept for the next
            // pass.
            FForceInvalidateInIdleAction = false;
            for (int i = 0; i < TrackCount(); ++i) {
                TCustomSpurControl* T = GetTrackCtrl(i);
                if (!T || !T->IsTrackVisible() || (!T->FNeedsInvalidateTrack && T->FUpdateRect.isEmpty())) continue;
                // A request for the whole track wins over a collected rectangle; the rectangle
                // alone limits the repaint to the part that changed.
                if (T->FNeedsInvalidateTrack || T->FUpdateRect.isEmpty())
                    T->repaint();
                else
                    T->repaint(T->FUpdateRect);
                T->FNeedsInvalidateTrack = false;
                T->FUpdateRect = QRect();
            }
        }
        SpeedScrollStep();
        ScrollStepInIdleAction();
        // The bars and the track status are refreshed at intervals of at least 100: after a pass
        // at 1000, one at 1040 skips this block and one at 1100 takes it. The steps outside the
        // block run in each pass.
        if (IdleTime >= NextIdleTime) {
            NextIdleTime = IdleTime + 100;
            if (isVisible() && CommandListsAccessible()) {
                FScrollBar->IdleAction();
                FVTrackBar->IdleAction();
                DisplayTracksStatus();
            }
        }
        UpdateNoInputsWindows(0);
        UpdateMarkerLines();
    } catch (const std::exception& E) {
        Log("TMehrSpurControl.IdleAction exception: " + QString::fromUtf8(E.what()), true);
    }
}

void TMehrSpurControl::DisplayTracksStatus() {
    for (int i = 0; i < TrackCount(); ++i)
        if (TCustomSpurControl* T = GetTrackCtrl(i); T && T->IsTrackVisible()) T->DisplayStatus();
}

// --- main volume ------------------------------------------------------------------------------------

void TMehrSpurControl::MainVolumeChanged_Notification() {
    IWaveMixer* Mixer = GlobalMediaManager ? GlobalMediaManager->GlobalWaveMixer() : nullptr;
    if (!Mixer) return;
    const int Volume = Mixer->GetSettings().MainVolume;
    FMainVolumeRegler->UpdateValue(VolumeToPercent(Volume));
    if (FProjektSettings) FProjektSettings->WaveMixerSettings.MainVolume = Volume;
}

void TMehrSpurControl::MainVolumeReglerChanger_Notification(QObject*, bool) {
    const int Volume = PercentToVolume(FMainVolumeRegler->Value());
    if (IWaveMixer* Mixer = GlobalMediaManager ? GlobalMediaManager->GlobalWaveMixer() : nullptr) {
        // The settings are fetched, changed in one field and set as a whole, so the mixer's other
        // values are kept.
        TWaveMixerSettings Settings = Mixer->GetSettings();
        Settings.MainVolume = Volume;
        Mixer->SetSettings(Settings);
    }
    const bool Loading = Services_GetIsProjectLoading();
    // Moving the slider marks the project as changed, but not while a project is loading, when the
    // value comes from the file, nor while the media manager holds back device updates.
    if (FMehrSpurProjekt && !Loading && (!GlobalMediaManager || GlobalMediaManager->UpdateDevices()))
        FMehrSpurProjekt->SetFileDirty(true);
    // Stored even without a mixer, so the project settings keep the chosen volume.
    if (FProjektSettings) FProjektSettings->WaveMixerSettings.MainVolume = Volume;
}

// --- edit modes ------------------------------------------------------------------------------------

TMehrSpurProjekt* TMehrSpurControl::EditModeProjekt() { return FMehrSpurProjekt.get(); }

bool TMehrSpurControl::EditModeQuickEditHoldActive() { return FMehrSpurModusOnHold; }

void TMehrSpurControl::EditModeUnSelectAll() {
    if (TCommandListmanager* M = FMehrSpurProjekt ? FMehrSpurProjekt->CommandListManager() : nullptr)
        M->UnSelectAll(nullptr);
}

void TMehrSpurControl::EditModeClearActualCommand() {
    if (TCommandListmanager* M = FMehrSpurProjekt ? FMehrSpurProjekt->CommandListManager() : nullptr)
        M->SetActualCommand(nullptr);
}

// The automatic volume reduction works around the selected wave reference,
// which becomes the current command.
bool TMehrSpurControl::EditModeTakeSelectedWaveReferenceAsActual() {
    TCommandListmanager* M = FMehrSpurProjekt ? FMehrSpurProjekt->CommandListManager() : nullptr;
    TCustomCommand* C = M ? M->SelectedCommand() : nullptr;
    // The class is compared by its exact name, so a derived command class is not accepted. On
    // false the current command stays as it was.
    if (!C || !C->Selected() || C->ClassType().ClassName() != QLatin1String("TWaveReferenceCommand")) return false;
    M->SetActualCommand(C);
    return true;
}

void TMehrSpurControl::EditModeTellTracks() {
    for (int I = 0; I < TrackCount(); ++I)
        if (TCustomSpurControl* T = GetTrackCtrl(I)) T->SpurBearbeitungsModusChanged();
}

void TMehrSpurControl::EditModeInvalidateTrackBar() {
    if (FVTrackBar) FVTrackBar->update();
}

void TMehrSpurControl::EditModeChanged() { CallIfSet(OnSpurBearbeitungsModusChanged, this); }
