// The track container, the track panels with their splitter and sizer, and
// the track headers.
#include "services/MainWindowServices.h"
#include "timeline/forms/MehrSpur_Component.h"

#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

// Unit-wide re-entry guards (shared by all multitrack controls).
bool EvResizeRekursion = false;
bool SetzeTopRekursion = false;
bool SetzeHeightRekursion = false;
bool ZoomRekursion = false;

bool IsProjectLoading() { return Services_GetIsProjectLoading(); }

// Hides a widget for the length of a scope and restores its visibility.
class THiddenWhile {
public:
    // A null or explicitly hidden widget is left alone, and FWasVisible remembers that for the
    // destructor. The widget itself stays shown; only its repainting is suspended, so geometry can
    // change several times within the scope without intermediate pictures.
    explicit THiddenWhile(QWidget* W) : FWidget(W), FWasVisible(W && !W->isHidden()) {
        if (FWasVisible) FWidget->setUpdatesEnabled(false);
    }
    ~THiddenWhile() {
        if (FWasVisible) FWidget->setUpdatesEnabled(true);
    }

private:
    QWidget* FWidget;
    bool FWasVisible;
};

}  // namespace

// --- container -----------------------------------------------------------------------------------

TMehrSpurPanel::TMehrSpurPanel(TMehrSpurControl* AOwner) : QWidget(AOwner), FMSControl(AOwner) {
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The container starts one pixel high; EvResize later gives it the summed height of its
    // tracks.
    if (AOwner) setGeometry(0, 0, AOwner->width(), 1);
}

TMehrSpurPanel::~TMehrSpurPanel() = default;

// Compares the container's height and top with the values remembered from the last pass. A changed
// height restacks the tracks, a changed top only notifies them. The guard is needed because the
// resize and setGeometry calls in here can lead back into this method.
void TMehrSpurPanel::EvResize() {
    if (EvResizeRekursion || !FMSControl) return;
    EvResizeRekursion = true;
    if (height() != Merker_Height) {
        int Sum = 0;
        for (int i = 0; i < FMSControl->TrackCount(); ++i) Sum += FMSControl->GetTrackPanel(i)->height();
        // One spare pixel is added below the last track, and MaxHeight caps the result. Tracks of
        // 60 and 80 pixels give a container of 141, with tops at 0 and 60.
        resize(FMSControl->width(), std::min(Sum + 1, MaxHeight));
        // Read back after the resize, so that the height set here does not count as a change on
        // the next call.
        Merker_Height = height();
        int Top = 0;
        for (int i = 0; i < FMSControl->TrackCount(); ++i) {
            TSpurPanel* Panel = FMSControl->GetTrackPanel(i);
            Panel->setGeometry(0, Top, width(), Panel->height());
            Top += Panel->height();
            if (TCustomSpurControl* T = Panel->SpurControl()) T->NeedsUpdateIsTrackVisible();
        }
    }
    if (y() != Merker_Top) {
        Merker_Top = y();
        for (int i = 0; i < FMSControl->TrackCount(); ++i)
            if (TCustomSpurControl* T = FMSControl->GetTrackCtrl(i)) T->NeedsUpdateIsTrackVisible();
    }
    EvResizeRekursion = false;
}

// Scrolls the tracks by moving the container inside the control; Wert is its new top, zero or
// negative. With OnlyIfNotVisible, a move of at most half the control's height is skipped: for a
// height of 400, 200 pixels are ignored and 201 are carried out.
void TMehrSpurPanel::Setze_Top(int Wert, bool OnlyIfNotVisible) {
    if (SetzeTopRekursion || !FMSControl) return;
    SetzeTopRekursion = true;
    const int ClientHeight = FMSControl->height();
    // With a control of 400 and a container of 1000 the top stays within -600..0. A container of
    // 300 gives a lower bound of 100, which the outer min turns into 0, so a short container sits
    // at the top.
    Wert = std::min(std::max(Wert, ClientHeight - height()), 0);
    const bool Skip = Wert == y() || (OnlyIfNotVisible && std::abs(Wert - y()) <= ClientHeight / 2);
    if (!Skip) {
        for (int i = 0; i < FMSControl->TrackCount(); ++i)
            if (TCustomSpurControl* T = FMSControl->GetTrackCtrl(i)) T->NeedsUpdateIsTrackVisible();
        // Moving the container moves the painted tracks; only the uncovered
        // strip is painted.
        move(0, Wert);
        // Remembered here so that the next EvResize finds the top unchanged and does not notify
        // the tracks again.
        Merker_Top = Wert;
        FMSControl->NeedsUpdateNoInputsWindows();
        FMSControl->FNeedsUpdateWindow = true;
    }
    SetzeTopRekursion = false;
}

// While a project is loading, the tracks keep their own heights; otherwise they are fitted to the
// new container height.
void TMehrSpurPanel::Setze_Height(int Wert) { Setze_Height(Wert, !IsProjectLoading(), false); }

// Sets the container height within 1..MaxHeight. If both flags are set, fitting the tracks wins
// and the container is not fitted to them. An unchanged height without either flag only notifies
// the tracks.
void TMehrSpurPanel::Setze_Height(int Wert, bool FitAllTracksHeightToPanel, bool FitPanelHeightToAllTracksHeight) {
    if (SetzeHeightRekursion || !FMSControl) return;
    SetzeHeightRekursion = true;
    Wert = std::clamp(Wert, 1, MaxHeight);
    if (Wert == height() && !FitAllTracksHeightToPanel && !FitPanelHeightToAllTracksHeight) {
        for (int i = 0; i < FMSControl->TrackCount(); ++i) FMSControl->GetTrackCtrl(i)->NeedsUpdateIsTrackVisible();
    } else {
        THiddenWhile Hidden(this);
        const int ClientHeight = FMSControl->height();
        // Keeps the container's lower edge from ending above the control's. With a control of 400,
        // a top of -600 and a new height of 700, the edge would lie at 100, so the top becomes
        // -300. A container shorter than the control gets a positive top here, which the last step
        // sets back to 0.
        if (Wert + y() < ClientHeight) move(0, ClientHeight - Wert);
        resize(width(), Wert);
        if (FMSControl->TrackCount() > 0) {
            for (int i = 0; i < FMSControl->TrackCount(); ++i) FMSControl->GetTrackCtrl(i)->NeedsUpdateIsTrackVisible();
            if (FitAllTracksHeightToPanel) {
                FMSControl->FitTracksToHeight();
            } else if (FitPanelHeightToAllTracksHeight) {
                TSpurPanel* Last = FMSControl->GetTrackPanel(FMSControl->TrackCount() - 1);
                // QRect::bottom() is top + height - 1, so the first 1 gives the real lower edge
                // and the second is the spare pixel EvResize also adds. A last track at 60 with
                // height 80 gives 139 + 2 = 141.
                resize(width(), std::min(Last->geometry().bottom() + 1 + 1, MaxHeight));
            }
        }
        if (y() > 0) move(0, 0);
    }
    SetzeHeightRekursion = false;
}

// Scales the container height by Faktor. Heights below 2 are refused, which also rules out a
// division by zero below.
void TMehrSpurPanel::Zoom(double Faktor) {
    if (ZoomRekursion || Faktor == 1.0 || height() < 2) return;
    ZoomRekursion = true;
    {
        // The part of the tracks at the top edge stays there.
        THiddenWhile Hidden(this);
        // The scroll position is taken as a fraction before the height changes. A top of -300 at
        // height 1000 is 0.3; doubled to 2000, the top becomes -600.
        const double Relative = -double(y()) / height();
        Setze_Height(int(std::lround(height() * Faktor)));
        // Uses the height actually reached, since Setze_Height may have clamped the requested one.
        Setze_Top(-int(std::lround(Relative * height())), false);
    }
    ZoomRekursion = false;
}

// --- track panel ------------------------------------------------------------------------------

TSpurPanel::TSpurPanel(TMehrSpurPanel* AOwner) : QWidget(AOwner), FMSControl(AOwner ? AOwner->MSControl() : nullptr) {
    // A new panel is placed at the container's lower end, thus below the tracks already stacked
    // there.
    setGeometry(0, AOwner ? AOwner->height() : 0, AOwner ? AOwner->width() : 100, 60);
    HeaderPanelHeightSplitter = new THeightSizer(this);
    HeaderPanelHeightSplitter->SetBaseControl(AOwner);
    // The sizer passes itself on as Sender, by which EvResize recognises a drag by the user and
    // spreads the height to the other selected tracks.
    HeaderPanelHeightSplitter->OnSized = [this](QObject* Sender) {
        EvResize(Sender);
        if (FMSControl) FMSControl->RelayoutTracks();
    };
}

TSpurPanel::~TSpurPanel() {
    // Deleted here, while the panel's own members still exist, rather than later with the
    // remaining child widgets. A deleted QObject leaves its parent's child list, so it is not
    // freed twice.
    delete FSpurControl;
    FSpurControl = nullptr;
}

// The panel owns its track control: setting another one deletes the old, and null leaves the panel
// empty. The early return keeps the current control from being deleted when it is passed in again.
void TSpurPanel::SetSpurControl(TCustomSpurControl* Value) {
    if (Value == FSpurControl) return;
    delete FSpurControl;
    FSpurControl = Value;
    if (FSpurControl) FSpurControl->setParent(this);
    LayoutChildren();
}

// Replaces the track control with a new one of the given type. A null type returns null and leaves
// the present control in place. The width splitter is created once and kept for later controls.
TCustomSpurControl* TSpurPanel::CreateSpur(const TCustomSpurControlClass* SpurTyp) {
    if (!SpurTyp) return nullptr;
    SetSpurControl(SpurTyp->Create(this));
    if (!HeaderPanelWidthSplitter) HeaderPanelWidthSplitter = new THeaderWidthSplitter(this);
    LayoutChildren();
    // Qt keeps a child hidden when it is added to a parent that is already visible, so it has to
    // be shown explicitly.
    FSpurControl->show();
    FSpurControl->HeaderPanelResized();
    // The null sender keeps this height from being spread to the selected tracks.
    EvResize(nullptr);
    return FSpurControl;
}

// Places the children from left to right above the height sizer. With a header width of 150 and a
// panel of 1000, the header covers 0..149, the splitter 151..152, and the track starts at 153 with
// 847 pixels. The max calls avoid negative sizes in a very small panel.
void TSpurPanel::LayoutChildren() {
    const int H = FMSControl ? FMSControl->HeaderPanelWidth() : 150;
    const int Body = std::max(height() - SizerHeight, 0);
    if (FSpurControl) {
        if (FSpurControl->HeaderPanel) FSpurControl->HeaderPanel->setGeometry(0, 0, H, Body);
        FSpurControl->setGeometry(H + 3, 0, std::max(width() - H - 3, 0), Body);
    }
    if (HeaderPanelWidthSplitter) HeaderPanelWidthSplitter->setGeometry(H + 1, 0, 2, Body);
    if (HeaderPanelHeightSplitter) HeaderPanelHeightSplitter->setGeometry(0, Body, width(), SizerHeight);
}

// EvResize runs even when the height stays the same, so the children are laid out again in either
// case.
void TSpurPanel::SetPanelHeight(int Value, QObject* Sender) {
    Value = std::max(Value, MinHeight);
    if (Value != height()) resize(width(), Value);
    EvResize(Sender);
}

// Enforces the minimum height first, because the value is then copied to other tracks and used for
// the layout. The control is informed last, and not while it is still being constructed.
void TSpurPanel::EvResize(QObject* Sender) {
    if (height() < MinHeight) resize(width(), MinHeight);
    if (Sender && Sender == HeaderPanelHeightSplitter) SetHeightOfSelectedTracks(height());
    LayoutChildren();
    if (FSpurControl) {
        FSpurControl->NeedsUpdateIsTrackVisible();
        FSpurControl->ReleaseCachedBackgrounds();
    }
    if (FMSControl && !FMSControl->IsWithinConstructor()) FMSControl->EvResize();
}

// If this track is selected, the selected tracks take the height; otherwise this one alone does.
// The panels are resized and laid out directly instead of through their EvResize, which would
// notify the control once per track.
void TSpurPanel::SetHeightOfSelectedTracks(int Wert) {
    Wert = std::max(Wert, MinHeight);
    if (FSpurControl && FSpurControl->TrackSelected() && FMSControl) {
        THiddenWhile Hidden(FMSControl);
        for (int i = 0; i < FMSControl->TrackCount(); ++i) {
            TSpurPanel* P = FMSControl->GetTrackPanel(i);
            if (P->SpurControl() && P->SpurControl()->TrackSelected() && P->height() != Wert) {
                P->resize(P->width(), Wert);
                P->LayoutChildren();
            }
        }
    } else if (height() != Wert) {
        resize(width(), Wert);
        LayoutChildren();
    }
}

void TSpurPanel::SetPredefinedTrackHeight(TPredefinedTrackHeight Wert, bool AllSelected) {
    if (AllSelected && FSpurControl && FSpurControl->TrackSelected() && FMSControl) {
        THiddenWhile Hidden(FMSControl);
        for (int i = 0; i < FMSControl->TrackCount(); ++i) {
            TCustomSpurControl* T = FMSControl->GetTrackCtrl(i);
            // Each track translates the predefined size itself, so the resulting pixel heights may
            // differ between tracks.
            if (T && T->TrackSelected()) T->SetSpurHeight(T->PredefinedTrackHeight(Wert));
        }
    } else if (FSpurControl) {
        FSpurControl->SetSpurHeight(FSpurControl->PredefinedTrackHeight(Wert));
    }
    if (FMSControl) FMSControl->RelayoutTracks();
}

int TSpurPanel::TrackNr() const { return FMSControl ? FMSControl->IndexOfTrack(this) : -1; }

// Expresses the new place as a vertical position, before the list is checked and the tracks are
// laid out again. With 60-pixel tracks at 0, 60 and 120, moving track 0 to place 1 puts it at 119,
// between the tops 60 and 120; moving track 2 to place 1 puts it at 59, between 0 and 60.
void TSpurPanel::SetTrackNr(int Value) {
    if (!FMSControl || FMSControl->TrackCount() == 0) return;
    Value = std::clamp(Value, 0, FMSControl->TrackCount() - 1);
    const int Current = TrackNr();
    if (Value == Current) return;
    TSpurPanel* Target = FMSControl->GetTrackPanel(Value);
    if (Value > Current)
        move(x(), Target->y() + Target->height() - 1);
    else
        move(x(), Target->y() - 1);
    FMSControl->CheckTrackList(true);
    FMSControl->RelayoutTracks();
}

// --- sizer and splitter ---------------------------------------------------------------------------

THeaderWidthSplitter::THeaderWidthSplitter(TSpurPanel* Owner) : QWidget(Owner), FPanel(Owner) {
    setCursor(Qt::SplitHCursor);
    setAutoFillBackground(true);
}

// The empty handler accepts the press, whereas QWidget's own would ignore it and pass it to the
// parent. The splitter therefore receives the moves of the drag.
void THeaderWidthSplitter::mousePressEvent(QMouseEvent*) {}

void THeaderWidthSplitter::mouseMoveEvent(QMouseEvent* Event) {
    if (!(Event->buttons() & Qt::LeftButton) || !FPanel->MSControl()) return;
    // Measured in the panel, because the splitter itself shifts during the drag. LayoutChildren
    // puts it one pixel right of the header width, hence the -1: a mouse at 201 gives a width of
    // 200.
    const int NewWidth = int(mapTo(FPanel, Event->position().toPoint()).x()) - 1;
    FPanel->MSControl()->SetHeaderPanelWidth(NewWidth);
}

// --- header ------------------------------------------------------------------------------------------

THeaderPanel::THeaderPanel(QObject* AOwner, QWidget* Parent) : QWidget(Parent) {
    // With an owner of another type the pointer stays null; the other methods check for that, and
    // paintEvent then only fills the button colour.
    FSpurControl = dynamic_cast<TCustomSpurControl*>(AOwner);
    if (!FSpurControl)
        GlobalApplicationHintText(
            QStringLiteral("internal error: Parent of Headerpanel must be of TCustomSpurControlClass"), true,
            MehrSpurLogSource);
    // Qt does not erase the area beforehand, so paintEvent has to cover it completely.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

THeaderPanel::~THeaderPanel() = default;

THeaderPanel* THeaderPanel::GetHeaderPanelOfControl(QObject* AObject) {
    for (QObject* O = AObject; O; O = O->parent())
        if (auto* H = dynamic_cast<THeaderPanel*>(O)) return H;
    return nullptr;
}

// The action is kept in the multitrack control, so the header where a drag began and the header
// under the mouse see the same value.
THeaderPanelAktion THeaderPanel::HeaderPanelAktion() const {
    return FSpurControl && FSpurControl->MSControl() ? FSpurControl->MSControl()->HeaderPanelAktion : HPA_Idle;
}

void THeaderPanel::SetHeaderPanelAktion(THeaderPanelAktion Value) {
    if (FSpurControl && FSpurControl->MSControl()) FSpurControl->MSControl()->HeaderPanelAktion = Value;
}

int THeaderPanel::GetDragCursor(THeaderPanelAktion Aktion) {
    switch (Aktion) {
        case HPA_MoveTracks:
            return 104;
        case HPA_SelectTracks:
            return 103;
        default:
            return -1;
    }
}

// With Ctrl the drag moves tracks. Without it the press toggles this track's selection at once,
// and DragOverEvent then copies the resulting state to the tracks passed over.
void THeaderPanel::StartDragEvent(Qt::KeyboardModifiers Modifiers) {
    if (Modifiers & Qt::ControlModifier) {
        SetHeaderPanelAktion(HPA_MoveTracks);
    } else {
        SetHeaderPanelAktion(HPA_SelectTracks);
        if (FSpurControl) {
            FSpurControl->Swap_TrackSelect();
            FSpurControl->DisplaySettings();
        }
    }
}

// Runs on the header under the mouse; Source is the one where the drag began. Over its own header
// no track is changed, yet the result is still true.
bool THeaderPanel::DragOverEvent(THeaderPanel* Source, const QPoint& Pos) {
    if (!FSpurControl || !FSpurControl->SpurPanel()) return false;
    if (Pos.x() < 0 || Pos.x() > width() || Pos.y() < 0 || Pos.y() > height()) return false;
    if (!Source) return false;
    TMehrSpurControl* Control = FSpurControl->MSControl();
    if (Source != this && Source->SpurControl() && Control) {
        TCustomSpurControl* SourceTrack = Source->SpurControl();
        switch (Control->HeaderPanelAktion) {
            case HPA_MoveTracks:
                // The dragged track takes the number of the track under the mouse, so the order
                // changes during the drag and not on release.
                SourceTrack->SetTrackNr(FSpurControl->TrackNr());
                Control->UpdateTracks();
                break;
            case HPA_SelectTracks: {
                const int From = SourceTrack->TrackIndex();
                const int To = FSpurControl->TrackIndex();
                const int Step = To > From ? 1 : -1;
                const bool State = SourceTrack->TrackSelected();
                // The index advances before use, which leaves out the source and includes the
                // target: from 2 to 5 it sets 3, 4 and 5, from 5 to 2 it sets 4, 3 and 2.
                for (int i = From; i != To;) {
                    i += Step;
                    if (TCustomSpurControl* T = Control->GetTrackCtrl(i)) T->SetTrackSelected(State);
                }
                break;
            }
            default:
                break;
        }
    }
    if (Control) Control->BehalteMausYImFenster(0, false);
    return true;
}

void THeaderPanel::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton) return;
    FDragging = true;
    StartDragEvent(Event->modifiers());
}

void THeaderPanel::mouseMoveEvent(QMouseEvent* Event) {
    if (!FDragging || !FSpurControl || !FSpurControl->MSControl()) return;
    TCustomSpurControl* Target = nullptr;
    // Qt sends the moves to the header that was pressed, even over other tracks, so the target has
    // to be looked up by its screen position.
    const QPoint Global = mapToGlobal(Event->position().toPoint());
    if (FSpurControl->MSControl()->FindTrackAtPoint(Target, Global) && Target && Target->HeaderPanel)
        Target->HeaderPanel->DragOverEvent(this, Target->SpurPanel()->mapFromGlobal(Global));
}

void THeaderPanel::mouseReleaseEvent(QMouseEvent*) { FDragging = false; }

void THeaderPanel::contextMenuEvent(QContextMenuEvent* Event) {
    Event->accept();
    if (!FSpurControl || !FSpurControl->MSControl()) return;
    // Set before the menu is requested, so that the track is already known while the menu is open.
    FSpurControl->MSControl()->PopupSpur = FSpurControl;
    CallOr(MainWindowServices().PopupMenu, false, FSpurControl->HeaderPopupMenuKind, FSpurControl,
           static_cast<TCustomCommand*>(nullptr), Event->globalPos());
}

void THeaderPanel::paintEvent(QPaintEvent*) {
    QPainter P(this);
    if (!FSpurControl) {
        P.fillRect(rect(), palette().color(QPalette::Button));
        return;
    }
    // The shared images are built lazily and must exist before a background is drawn with them.
    EnsureTrackImages();
    const TBackgroundType Type = FSpurControl->CalcHeaderPanelBackgroundType();
    if (FCachedBackground.isNull() || FCachedBackroundWidth != width() || FCachedBackroundHeight != height() ||
        FCachedBackgroundType != Type || FSpurControl->NeedsRebuildHeaderPanelBackground) {
        // Cleared before drawing, so that a request raised while the background is painted
        // survives until the next paint.
        FSpurControl->NeedsRebuildHeaderPanelBackground = false;
        FCachedBackroundWidth = width();
        FCachedBackroundHeight = height();
        FCachedBackgroundType = Type;
        FCachedBackground = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined contents, and the background is blended over them.
        FCachedBackground.fill(Qt::transparent);
        QPainter G(&FCachedBackground);
        if (OnPaintHeaderPanelBackground)
            OnPaintHeaderPanelBackground(this, G);
        else
            FSpurControl->PaintTrackBackground(G, 0, width(), Type, Type);
        ++FBackgroundBuilds;
    }
    P.drawImage(0, 0, FCachedBackground);
    // The caption part is drawn afresh on each paint and is not cached. During loading it is left
    // out for tracks that have a command list manager.
    if (OnPaintHeaderPanel && !(FSpurControl->CommandListManager() && Services_GetIsLoading()))
        OnPaintHeaderPanel(this, P);
}
