// The timeline view of a multitrack control: positions and pixels, the view
// setters kept in step with the zoom bar, following the locator, keeping
// the mouse inside the tracks, vertical scrolling and the smooth horizontal
// scroll.
#include "services/MainWindowServices.h"
#include "timeline/forms/MehrSpur_Component.h"

#include "foundation/forms/Global_Styles.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

// Pixel-to-position results stay inside this (the largest 64-bit value
// divided by 1000).
constexpr double PositionLimit = 9223372036854776.0;

// Shared by all controls. It stops the zoom bar's callbacks from entering SetLocator again while
// it runs.
bool LocatorSetterRekursion = false;

// Raises the overlay-update suppression for the length of a scope.
class TSuppressOverlayUpdate {
public:
    // A counter rather than a flag, so nested scopes work: the suppression ends when the outermost
    // one is left. The destructor lowers it on an exception too.
    explicit TSuppressOverlayUpdate(std::atomic<int>& Counter) : FCounter(Counter) { ++FCounter; }
    ~TSuppressOverlayUpdate() { --FCounter; }

private:
    std::atomic<int>& FCounter;
};

bool TransportPlaying() { return GlobalMediaManager && GlobalMediaManager->Status() == msPlaying; }

}  // namespace

// --- zoom bar -------------------------------------------------------------------------------------

void TMehrSpurControl::SetScrollBar(TScrollZoomBereichBar* Value) {
    // Connects the bar's events to the handlers of this control and then takes over its values.
    // The handlers capture this, so the control has to outlive them. A null bar is accepted, and
    // the setters then keep the values on their own.
    FScrollBar = Value;
    if (!FScrollBar) return;
    FScrollBar->OnAreaStartChanged = [this](QObject* S, int64_t F, int64_t T) { SBC_Area(S, F, T); };
    FScrollBar->OnAreaStopChanged = [this](QObject* S, int64_t F, int64_t T) { SBC_Area(S, F, T); };
    FScrollBar->OnLocatorChanged = [this](QObject* S, int64_t F, int64_t T) { SBC_Locator(S, F, T); };
    FScrollBar->OnPositionChanged = [this](QObject* S, int64_t F, int64_t T) { SBC_Position(S, F, T); };
    FScrollBar->OnBereichChanged = [this](QObject* S, int64_t F, int64_t T) { SBC_BereichMinMax(S, F, T); };
    FScrollBar->OnMinChanged = [this](QObject* S, int64_t F, int64_t T) { SBC_BereichMinMax(S, F, T); };
    FScrollBar->OnMaxChanged = [this](QObject* S, int64_t F, int64_t T) { SBC_BereichMinMax(S, F, T); };
    FScrollBar->OnUpdateEvent = [](QObject*) {};
    FMaxPosition = FScrollBar->Max();
    FMinPosition = FScrollBar->Min();
    FBereich = FScrollBar->Bereich();
    FPosition = FScrollBar->Position();
    FAreaStop = FScrollBar->AreaStop();
    FAreaStart = FScrollBar->AreaStart();
    FLocator = std::max<int64_t>(FScrollBar->Locator(), 0);
    // The range may have changed, so the cached scale is out of date and is worked out again at
    // once.
    NeedsCalcSamplesPerPixel = true;
    CalcSamplesPerPixel();
}

void TMehrSpurControl::SetOnMausChangedLocator(std::function<void(QObject*)> Handler) {
    OnMausChangedLocator = Handler;
    if (FScrollBar) FScrollBar->OnMausChangedLocator = Handler;
}

// --- positions and pixels ----------------------------------------------------------------------------

int64_t TMehrSpurControl::PixelToPosition(int Pixel, bool UseLastPaintValues) {
    // Without a bar, or with one that has no width, there is no scale and the result is 0. With a
    // width of 1000, a range of 50000 and a start of 20000, pixel 100 gives 25000.
    const double W = FScrollBar ? FScrollBar->width() : 0;
    if (W <= 0) return 0;
    // The last painted view can lag behind FPosition until Paint_ScrollTrack catches up. True
    // converts by what is on screen, false by the current view.
    const double Start = double(UseLastPaintValues ? LastScroll_Position : FPosition);
    const double Range = double(UseLastPaintValues ? Scroll_LastCall_Bereich : FBereich);
    const double Result = Start + Pixel / W * Range;
    if (!std::isfinite(Result)) return 0;
    // Clamped before rounding, because llround has no defined result for values that do not fit.
    return int64_t(std::llround(std::clamp(Result, -PositionLimit, PositionLimit)));
}

int TMehrSpurControl::PositionToPixel(int64_t _Position, bool UseLastPaintValues, bool KeepLimits) {
    const int64_t Start = UseLastPaintValues ? LastScroll_Position : FPosition;
    const int64_t Range = UseLastPaintValues ? Scroll_LastCall_Bereich : FBereich;
    if (Range <= 0 || !FScrollBar) return 0;
    const double W = FScrollBar->width();
    // Limits far positions to a multiple of the width, so the product below fits an int.
    const double F = std::clamp((double(_Position) - double(Start)) / double(Range), -32767.0, 32767.0);
    // After a scroll by whole pixels the tracks stand a fraction to the right of their exact
    // place. The remainder is added so that new drawing meets what is already painted.
    int Result = int(std::lround(UseLastPaintValues ? ScrollPixelsExactError + W * F : W * F));
    if (KeepLimits) Result = std::clamp(Result, -10000, 10000);
    return Result;
}

void TMehrSpurControl::CalcSamplesPerPixel() {
    // Does nothing until the flag is raised, so the two getters below can call it each time.
    if (!NeedsCalcSamplesPerPixel) return;
    NeedsCalcSamplesPerPixel = false;
    const TCustomSpurControl* T0 = GetTrackCtrl(0);
    // The first track's width is preferred; the bar's width is used only when there is no track.
    const int W = T0 ? T0->width() : (FScrollBar ? FScrollBar->width() : 0);
    if (W <= 0) {
        FSamplesPerPixel = 0;
        FPixelsPerSample = 0;
        return;
    }
    FSamplesPerPixel = float(double(FBereich) / W);
    FPixelsPerSample = float(double(W) / double(std::max<int64_t>(FBereich, 1)));
}

float TMehrSpurControl::SamplesPerPixel() {
    CalcSamplesPerPixel();
    return FSamplesPerPixel;
}

float TMehrSpurControl::PixelsPerSample() {
    CalcSamplesPerPixel();
    return FPixelsPerSample;
}

// --- view setters --------------------------------------------------------------------------------

void TMehrSpurControl::SetPosition(int64_t Value) {
    TSuppressOverlayUpdate Suppress(FUpdateNoInputsWindow_Enabled);
    if (FScrollBar && FScrollBar->Position() != Value) FScrollBar->SetPosition(Value);
    FPosition = FScrollBar ? FScrollBar->Position() : Value;
    if (OnPositionChanged) OnPositionChanged(this);
}

void TMehrSpurControl::SetBereich(int64_t Value) {
    if (FScrollBar && FScrollBar->Bereich() != Value) FScrollBar->SetBereich(Value);
    FBereich = FScrollBar ? FScrollBar->Bereich() : Value;
    if (FScrollBar) FScrollBar->update();
    // Both scale values depend on the range, so the next getter has to calculate them again.
    NeedsCalcSamplesPerPixel = true;
    if (OnBereichChanged) OnBereichChanged(this);
}

void TMehrSpurControl::SetMinPosition(int64_t Value) {
    if (FScrollBar && FScrollBar->Min() != Value) FScrollBar->SetMin(Value);
    const int64_t Accepted = FScrollBar ? FScrollBar->Min() : Value;
    // Compares the value the bar accepted, so a request that leaves the limit where it was causes
    // no repaint.
    if (Accepted != FMinPosition) {
        FMinPosition = Accepted;
        Invalidate_Tracks(false, false, nullptr, false);
    }
}

void TMehrSpurControl::SetMaxPosition(int64_t Value) {
    if (FScrollBar && FScrollBar->Max() != Value) FScrollBar->SetMax(Value);
    const int64_t Accepted = FScrollBar ? FScrollBar->Max() : Value;
    if (Accepted != FMaxPosition) {
        FMaxPosition = Accepted;
        Invalidate_Tracks(false, false, nullptr, false);
    }
}

void TMehrSpurControl::SetLocator(int64_t Value) {
    if (LocatorSetterRekursion) return;
    LocatorSetterRekursion = true;
    Value = std::max<int64_t>(Value, 0);
    if (Value != FLocator) {
        // Kept for the soft mode of FollowLocator, which moves the view by the difference. It is
        // set before the bar is told, because the bar's handler may lead there.
        FOldLocator = FLocator;
        FLocator = Value;
        if (FScrollBar && FScrollBar->Locator() != Value) FScrollBar->SetLocator(Value);
        if (FScrollBar) FLocator = std::max<int64_t>(FScrollBar->Locator(), 0);
        // The event is not raised here. UpdatePlayPositionGraphics does it later, so several
        // changes in between lead to one call.
        FNeedsOnLocatorChanged = true;
        NeedsUpdateNoInputsWindows();
    }
    LocatorSetterRekursion = false;
}

void TMehrSpurControl::SetAreaStart(int64_t Value) {
    Value = std::max<int64_t>(Value, 0);
    // Returning early on an equal value lets SBC_Area call both area setters, with only a changed
    // edge raising events.
    if (Value == FAreaStart) return;
    if (FScrollBar && FScrollBar->AreaStart() != Value) FScrollBar->SetAreaStart(Value);
    FAreaStart = FScrollBar ? FScrollBar->AreaStart() : Value;
    if (OnAreaStartChanged) OnAreaStartChanged(this);
    if (OnTempAreaStartChanged) OnTempAreaStartChanged(this);
}

void TMehrSpurControl::SetAreaStop(int64_t Value) {
    Value = std::max<int64_t>(Value, 0);
    if (Value == FAreaStop) return;
    if (FScrollBar && FScrollBar->AreaStop() != Value) FScrollBar->SetAreaStop(Value);
    FAreaStop = FScrollBar ? FScrollBar->AreaStop() : Value;
    if (OnAreaStopChanged) OnAreaStopChanged(this);
    if (OnTempAreaStopChanged) OnTempAreaStopChanged(this);
}

// The limit of 0.4 keeps 1 - 2 * factor at about 0.2 or more, so the division in
// ZoomToPositionBereich does not meet zero.
void TMehrSpurControl::SetScrollFaktor(float Value) { FScrollFaktor = std::clamp(Value, 0.0f, 0.4f); }

// With a bar the fields are not written here; they follow through the bar's handlers.
void TMehrSpurControl::SetPositionBereich(int64_t APosition, int64_t ABereich) {
    if (FScrollBar)
        FScrollBar->SetPositionBereich(APosition, ABereich);
    else {
        FBereich = ABereich;
        FPosition = APosition;
    }
}

// Widens the range so that the requested part fits between the scroll margins. With a factor of
// 0.1, position 10000 and range 8000, the view becomes 10000 wide and starts at 9000.
void TMehrSpurControl::ZoomToPositionBereich(int64_t APosition, int64_t ABereich) {
    try {
        SetBereich(int64_t(std::llround(double(ABereich) / (1.0 - 2.0 * FScrollFaktor))));
    } catch (const std::exception&) {
        SetBereich(1);
    }
    // Uses FBereich as the bar accepted it, so the range has to be set before the position.
    SetPosition(APosition - int64_t(std::llround(double(FBereich) * FScrollFaktor)));
    Invalidate_Tracks(false, false, nullptr, false);
}

// --- zoom-bar handlers ----------------------------------------------------------------------------------

void TMehrSpurControl::SBC_BereichMinMax(QObject*, int64_t, int64_t) {
    TSuppressOverlayUpdate Suppress(FUpdateNoInputsWindow_Enabled);
    // The bar already holds these values, so the setters write nothing back to it and only bring
    // the fields and events of the control up to date.
    SetMinPosition(FScrollBar->Min());
    SetMaxPosition(FScrollBar->Max());
    SetBereich(FScrollBar->Bereich());
    SetPosition(FScrollBar->Position());
    FNeedsPaintScrolltrack = true;
    CalcSamplesPerPixel();
}

void TMehrSpurControl::SBC_Position(QObject*, int64_t FromVal, int64_t ToVal) {
    if (FromVal == ToVal) return;
    FPosition = FScrollBar->Position();
    FSBC_Position_PixelPos = PositionToPixel(FPosition, true, true);
    // Only marks the work. UpdatePlayPositionGraphics runs the scroll later, so several moves of
    // the bar can share one.
    FNeedsPaintScrolltrack = true;
}

void TMehrSpurControl::SBC_Area(QObject*, int64_t FromVal, int64_t ToVal) {
    SetAreaStart(FScrollBar->AreaStart());
    SetAreaStop(FScrollBar->AreaStop());
    // Only the strip the edge has passed over needs a repaint.
    if (FromVal != ToVal) InvalidateArea_TracksOfClassAndAddress(FromVal, ToVal, nullptr, -1, nullptr);
}

void TMehrSpurControl::SBC_Locator(QObject*, int64_t FromVal, int64_t ToVal) {
    if (FromVal == ToVal) return;
    {
        TSuppressOverlayUpdate Suppress(FUpdateNoInputsWindow_Enabled);
        FSBC_Locator_PixelPos = PositionToPixel(FLocator, true, true);
        FLocator = std::max<int64_t>(FScrollBar->Locator(), 0);
        FNeedsPaintScrolltrack = true;
        NeedsUpdateNoInputsWindows();
    }
    const bool ButtonsHeld = QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton);
    // Outside the idle mode the view follows only during playback with neither button held, so it
    // does not move under a drag.
    if (FMehrSpurModus == msmIdle || (TransportPlaying() && !ButtonsHeld)) FollowLocator();
}

void TMehrSpurControl::FollowLocator() {
    const TScrollMode Mode = CallOr(MainWindowServices().ScrollMode, smNone);
    const int64_t C = int64_t(std::llround(double(FBereich) * FScrollFaktor));
    switch (Mode) {
        // Turns a page once the locator enters the margin. With a view of 5000 to 6000 and a
        // margin of 100, a locator at 5950 moves the start to 5850, which puts the locator 100
        // from the left edge.
        case smPages:
            if (FLocator > FPosition + FBereich - C)
                SetPosition(FLocator - C);
            else if (FLocator < FPosition + C)
                SetPosition(FLocator + C - FBereich);
            break;
        case smSoft:
            // This close to the beginning the view stays where it is.
            if (FLocator <= C) break;
            if (FLocator > FPosition + FBereich - C)
                SetPosition(FLocator + C - FBereich);
            else if (FLocator < FPosition + C)
                SetPosition(FLocator - C);
            else
                SetPosition(FPosition + (FLocator - FOldLocator));
            break;
        case smNone:
            break;
    }
}

// --- keeping the mouse in the window ------------------------------------------------------------------

bool TMehrSpurControl::BehalteMausImFenster(bool ChangeCursorPos, TBaseCustomSpurControl* SpurControl) {
    bool Result = false;
    TCustomSpurControl* Track = dynamic_cast<TCustomSpurControl*>(SpurControl);
    // The cast gives null for no track as well as for another kind of control; the first track
    // then stands in.
    if (!Track) Track = GetTrackCtrl(0);
    if (Track) {
        const int X = Track->mapFromGlobal(QCursor::pos()).x();
        // Only the outer 60 pixels on either side cause a horizontal scroll.
        if (X < 60 || X > Track->width() - 60)
            Result = Track->BehaltePositionImFenster(PixelToPosition(X, false), ChangeCursorPos, false);
    }
    // The vertical check stands on the left so that it runs even when the horizontal one has
    // already scrolled.
    return BehalteMausYImFenster(0, ChangeCursorPos) || Result;
}

bool TMehrSpurControl::BehaltePositionImFenster(int64_t CheckPosition, bool ChangeCursorPos,
                                                TBaseCustomSpurControl* SpurControl) {
    TBaseCustomSpurControl* Track = SpurControl ? SpurControl : GetTrackCtrl(0);
    return Track ? Track->BehaltePositionImFenster(CheckPosition, ChangeCursorPos, false) : false;
}

bool TMehrSpurControl::BehalteMausYImFenster(int NewXPos, bool ChangeCursorPos) {
    const QPoint Mouse = mapFromGlobal(QCursor::pos());
    const int Top = FMehrSpurPanel->y();
    int NewY = -1;
    if (Mouse.y() < 20 && Top < 0) {
        // Moves the tracks by as much as the cursor is moved, so it stays over the same spot. With
        // the mouse at 5 and Top at -100, the new top is -85 and the cursor goes to 20.
        FMehrSpurPanel->Setze_Top(Top - Mouse.y() + 20, false);
        NewY = 20;
    } else if (Mouse.y() > height() - 20 && Top + FMehrSpurPanel->height() > height()) {
        FMehrSpurPanel->Setze_Top(Top + height() - Mouse.y() - 20, false);
        NewY = height() - 20;
    }
    if (NewY < 0) return false;
    // A NewXPos of 0 keeps the mouse's own x.
    if (ChangeCursorPos) QCursor::setPos(mapToGlobal(QPoint(NewXPos > 0 ? NewXPos : Mouse.x(), NewY)));
    return true;
}

// --- vertical scrolling -------------------------------------------------------------------------------

void TMehrSpurControl::ScrollVertical(int Delta) {
    FMehrSpurPanel->Setze_Top(FMehrSpurPanel->y() + Delta, false);
    FVTrackBar->update();
}

void TMehrSpurControl::ScrollInViewTrackNr(int Nr) {
    TSpurPanel* Panel = GetTrackPanel(Nr);
    if (!Panel) return;
    int Target = height() / 2 - Panel->height() / 2 - Panel->y();
    // Limits the centred position to the ends of the container. The outer minimum has the last
    // word, so a container shorter than the control stays at 0.
    Target = std::min(std::max(Target, height() - FMehrSpurPanel->height()), 0);
    FMehrSpurPanel->Setze_Top(Target, false);
    FVTrackBar->update();
}

void TMehrSpurControl::ScrollInViewTrackOfClassAndAddress(const TClassRef& SpurClass, int Address) {
    if (!SpurClass.InheritsFrom(TCustomSpurControl_ClassRef)) return;
    TSpurPanel* Panel = nullptr;
    for (int i = 0; i < TrackCount() && !Panel; ++i)
        if (TCustomSpurControl* T = GetTrackCtrl(i); T && &T->SpurClass() == &SpurClass && T->Address() == Address)
            Panel = T->SpurPanel();
    if (!Panel) return;
    const int Target = -Panel->y();
    const int Top = FMehrSpurPanel->y();
    // Leaves the view alone when the track's top is already within it. With Top at -100 and a
    // height of 400, a track at y 300 gives -300, inside -500 to -100.
    if (Target < Top - height() || Target > Top) FMehrSpurPanel->Setze_Top(Target, false);
    FVTrackBar->update();
}

// Takes the first track whose lower edge is below YPos, so the tracks have to be in order from top
// to bottom. A point above them gives 0, one below them -1.
int TMehrSpurControl::NumberOfTrackAtYPos(int YPos) {
    const int Y = YPos - FMehrSpurPanel->y();
    for (int i = 0; i < TrackCount(); ++i) {
        TSpurPanel* P = GetTrackPanel(i);
        if (Y < P->y() + P->height()) return i;
    }
    return -1;
}

// --- smooth horizontal scroll ------------------------------------------------------------------------------

void TMehrSpurControl::Paint_ScrollTrack() {
    if (Paint_ScrollTrack_Rekursion) return;
    Paint_ScrollTrack_Rekursion = true;
    const int W = FScrollBar->width();
    auto FullRepaint = [&] {
        TakeScrollViewAsPainted();
        Invalidate_Tracks(false, false, nullptr, false);
        FScrollBar->update();
        NeedsUpdateNoInputsWindows();
    };
    if (!isVisible()) {
        TakeScrollViewAsPainted();
    } else if (FBereich != Scroll_LastCall_Bereich) {
        FullRepaint();
    } else if (FPosition != Scroll_LastCall_Position) {
        // Starts from the remainder of the last shift, so the fractions do not add up to a drift.
        ScrollPixelsExact = ScrollPixelsExactError + double(FPosition - LastScroll_Position) / double(FBereich) * W;
        const int Shift = int(std::trunc(ScrollPixelsExact));
        // A move of less than a pixel is left pending. At 100 samples per pixel, 60 samples give
        // 0.6 and no shift; at 120 in total, 1.2 shifts by 1 and leaves 0.2.
        if (Shift != 0) {
            if (std::abs(Shift) < W) {
                // Move what is painted and paint only the uncovered strip.
                for (int i = 0; i < TrackCount(); ++i)
                    if (TCustomSpurControl* T = GetTrackCtrl(i); T && T->IsTrackVisible()) {
                        // The uncovered strip needs the command lists to be painted. While they
                        // are barred the track is left to the idle pass.
                        if (CommandListsAccessible())
                            T->scroll(-Shift, 0);
                        else
                            T->ForceInvalidateInIdleAction();
                    }
                FScrollBar->UpdateWithinRefresh();
                ScrollPixelsExactError = ScrollPixelsExact - Shift;
                Scroll_PositionExactError = double(FPosition) + ScrollPixelsExactError * double(FBereich) / W;
                LastScroll_Position = FPosition;
                FNeedsUpdateWindow = true;
                NeedsUpdateNoInputsWindows();
            } else {
                FullRepaint();
            }
            Scroll_LastCall_Position = FPosition;
        }
    }
    Paint_ScrollTrack_Rekursion = false;
}

// Declares the current view to be the painted one. The remainders drop to 0 because a full repaint
// starts from the exact position.
void TMehrSpurControl::TakeScrollViewAsPainted() {
    ScrollPixelsExact = 0;
    ScrollPixelsExactError = 0;
    Scroll_PositionExactError = 0;
    LastScroll_Position = FPosition;
    Scroll_LastCall_Bereich = FBereich;
    Scroll_LastCall_Position = FPosition;
}

void TMehrSpurControl::UpdatePlayPositionGraphics() {
    const bool Loading = GlobalMediaManager && GlobalMediaManager->IsLoading();
    // While media is loading, the flags stay set and the work is done on a later call.
    if (!Loading) {
        if (FNeedsOnLocatorChanged) {
            // Cleared before the call, so a locator change made inside the handler is kept for the
            // next round.
            FNeedsOnLocatorChanged = false;
            if (OnLocatorChanged) OnLocatorChanged(this);
        }
        if (FNeedsPaintScrolltrack) {
            FNeedsPaintScrolltrack = false;
            Paint_ScrollTrack();
        }
    }
    // Comes after the scroll, which can raise this flag, so the windows are updated in the same
    // pass.
    if (FNeedsUpdateWindow) {
        FNeedsUpdateWindow = false;
        CallIfSet(MainWindowServices().UpdateWindows);
    }
}

// --- speed and one-off scrolling ---------------------------------------------------------------------

void TMehrSpurControl::SpeedScrollStep() {
    QPoint S = FSpeedScrollPixelsInIdleAction;
    if (S.isNull()) return;
    // Drops a small sideways part of a clear movement: an offset of 30 by 5 scrolls only
    // horizontally.
    if (std::abs(S.x()) >= 21 && std::abs(S.y()) <= 9)
        S.setY(0);
    else if (std::abs(S.y()) > 20 && std::abs(S.x()) < 10)
        S.setX(0);
    try {
        if (S.x() != 0)
            SetPosition(FPosition +
                        int64_t(std::trunc(double(PixelToPosition(S.x(), true) - LastScroll_Position) * 0.02)));
        if (S.y() != 0) {
            // Fractions are collected until they exceed a pixel. An offset of 30 adds 0.6 per
            // step, so the second step reaches 1.2 and scrolls by 1.
            FSpeedScrollPixelsInIdleActionF.ry() += S.y() * 0.02;
            if (std::abs(FSpeedScrollPixelsInIdleActionF.y()) > 1) {
                ScrollVertical(-int(std::trunc(FSpeedScrollPixelsInIdleActionF.y())));
                FSpeedScrollPixelsInIdleActionF.setY(0);
            }
        }
    } catch (const std::exception&) {
    }
    const Qt::MouseButtons B = QGuiApplication::mouseButtons();
    // Checked after the step. Once Shift or the button is released, the offsets are cleared and
    // the next call returns at once.
    const bool Held =
        (QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier) && (B & (Qt::RightButton | Qt::MiddleButton));
    if (!Held) {
        FSpeedScrollPixelsActive = false;
        FSpeedScrollPixelsInIdleAction = QPoint();
        FSpeedScrollPixelsInIdleActionF = QPointF();
    }
}

void TMehrSpurControl::ScrollStepInIdleAction() {
    const QPoint S = FScrollPixelsInIdleAction;
    if (S.isNull()) return;
    // Cleared before scrolling, so one request is carried out once.
    FScrollPixelsInIdleAction = QPoint();
    // Moves the tracks along with the offset: 10 pixels to the right at 100 samples each lower the
    // position by 1000.
    if (S.x() != 0) SetPosition(FPosition + LastScroll_Position - PixelToPosition(S.x(), true));
    if (S.y() != 0) ScrollVertical(S.y());
}

// --- marker windows ------------------------------------------------------------------------------------

void TMehrSpurControl::UpdateNoInputsWindows(int) {
    // While updates are not enabled the flag stays set, so the request is carried out later.
    if (!FNeedsUpdateNoInputsWindows || !UpdateNoInputsWindowEnabled()) return;
    FNeedsUpdateNoInputsWindows = false;
    TMouseIgnoringWindowDataset& D = FLocatorWindow;
    D.ShowPosition = FLocator;
    // Converted by the last painted view, so the line matches the tracks as they stand on screen.
    const int X = PositionToPixel(FLocator, true, true);
    const int TrackWidth = std::max(width() - TrackAreaLeft(), 0);
    // The line ends at the lower edge of the tracks, or of the control if they reach beyond it.
    const int Bottom = std::min(height(), FMehrSpurPanel->y() + FMehrSpurPanel->height());
    D.Window_Visible = isVisible() && X >= 0 && X < TrackWidth && Bottom > 0;
    // The line is one pixel from the window's left edge.
    D.Window_BoundsRect = QRect(TrackAreaLeft() + X - 1, 0, 3, std::max(Bottom, 1));
    if (D.Window_Visible) {
        if (!D.NoInputsWindow) {
            D.NoInputsWindow = new TMouseIgnoringWindow(this, 0);
            D.NoInputsWindow->FAssignedDataset = &D;
        }
        D.NoInputsWindow->PenColor = ToQColor(ThemeColor_clLocator).rgba();
        D.NoInputsWindow->UpdateWindowImage();
        D.NoInputsWindow->raise();
        // Window_Visible_Actual remembers what was last done to the window, so show and hide are
        // called only on a change.
        if (!D.Window_Visible_Actual) D.NoInputsWindow->show();
        D.Window_Visible_Actual = true;
    } else if (D.NoInputsWindow && D.Window_Visible_Actual) {
        D.NoInputsWindow->hide();
        D.Window_Visible_Actual = false;
    }
}
