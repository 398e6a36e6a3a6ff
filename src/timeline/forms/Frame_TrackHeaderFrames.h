#pragma once
// The small pieces in the header of a visual object track: the
// track-controls frame (draw-order button, subtracks button and a strip
// that shows where the transport stands inside the command loaded on the
// object), the player-controls frame (play/stop, play position, playback
// rate, loop count, synchronisation state and a strip with the positions of
// up to two players) and the pop-up subtrack selector opened from the
// subtracks button. The track creates the frames and binds their events;
// the main pass hands them their values. The frames only lay out, remember
// the last values they were given and paint their strips.
//
// Main thread only.

#include "foundation/forms/Form_ZELDialog.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPoint>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class TMouseUpDownEdit;

// A colour as four components 0..1 (red, green, blue, alpha).
struct TTrackControlsColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
    bool operator==(const TTrackControlsColor&) const = default;
};
// Each component limited to 0..1, times 255, rounded.
QColor TrackControlsColorToQColor(const TTrackControlsColor& Color);

// The thin strips of the frames paint through this box.
class TFramePaintBox : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void(QPainter& Canvas)> OnPaint;
    int PaintCount() const { return FPaintCount; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    int FPaintCount = 0;
};

class TFrame_AVPlayerControls : public QFrame {
public:
    static constexpr int FrameWidth = 235;
    static constexpr int FrameHeight = 26;
    // The strip's colour of a playing player, and of a paused one.
    static constexpr QRgb PlayingColor = 0xFF20B2AAu;
    static constexpr QRgb PausedColor = 0xFF808080u;

    explicit TFrame_AVPlayerControls(QWidget* Owner);

    // Lays out the info panel after the values and texts were updated.
    void CheckSize();
    // The play button's glyph and the strip's colours follow the state.
    void UpdateIsPlaying(bool IsPlaying);
    // Stores the five values and repaints the strip when any changed.
    void UpdatePositions(int64_t Duration, int64_t Player0_Position, int64_t Player1_Position, float Player0_BF,
                         float Player1_BF);
    void PaintBox_PositionsPaint(QPainter& Canvas);

    bool IsPlaying() const { return FPositions_IsPlaying; }

    QFrame* scPanel_mirevo_PlayerControls = nullptr;
    QFrame* Panel_Positions = nullptr;
    TFramePaintBox* PaintBox_Positions = nullptr;
    QFrame* scGPPanel_AVPlayer_Controls = nullptr;
    QLabel* scLabel_LAV = nullptr;
    QToolButton* scGPThemedGlyphButton_Play = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_PlayPosition = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Playbackrate = nullptr;
    QLabel* scLabel_LoopInfos = nullptr;
    QFrame* scPanel_Infos = nullptr;
    QLabel* scColorButton_SynchronisationState = nullptr;
    QLabel* scLabel_Infos = nullptr;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void LayoutRow();
    int64_t FPositions_Duration = 0;
    std::array<int64_t, 2> FPositions_Position{-1, -1};
    std::array<float, 2> FPositions_BlendFactor{1.0f, 1.0f};
    bool FPositions_IsPlaying = false;
};

class TFrame_mirevo_TrackControls : public QFrame {
public:
    static constexpr int FrameWidth = 281;
    static constexpr int FrameHeight = 18;

    explicit TFrame_mirevo_TrackControls(QWidget* Owner);

    void CheckSize() {}
    // Stores the four values and repaints the strip when what it shows
    // changed (the locator's column, the colour).
    void UpdatePositions(int64_t Positions_Start, int64_t Positions_End, int64_t Positions_Locator,
                         const TTrackControlsColor& Positions_Color);
    void PaintBox_ObjectStateInfosPaint(QPainter& Canvas);

    QFrame* Panel_Main = nullptr;
    QPushButton* scButton_DrawOrder = nullptr;
    QToolButton* scGPThemedGlyphButton_Subtracks = nullptr;
    QFrame* Panel_ObjectStateInfos = nullptr;
    TFramePaintBox* PaintBox_ObjectStateInfos = nullptr;

    // Widgets the track moves in front of the draw-order button, left to
    // right (the track symbol, address button, enable button).
    void SetLeadingWidgets(const std::vector<QWidget*>& Widgets);

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    void LayoutMain();
    std::vector<QWidget*> FLeading;
    int64_t FPositions_Start = 0;
    int64_t FPositions_End = 0;
    int64_t FPositions_Locator = 0;
    TTrackControlsColor FPositions_Color;
};

// "Select subtracks...": a check list of the track's subtrack groups.
class TFormSubtrackSelector : public TFormZELDialog {
public:
    explicit TFormSubtrackSelector(QWidget* AOwner = nullptr);

    bool CloseOnMouseClickOutOfBoundsRect() const override { return true; }
    bool MoveDialogToCursor() const override { return false; }

    QListWidget* scCheckListBox_Subtracks = nullptr;
    QPushButton* scButton_OK = nullptr;
    // The list item under the last mouse press, -1 for none.
    int FItemIndexAtMouseClick = -1;
    // Raised after a click in the list, with the list as sender.
    std::function<void(QObject* Sender)> FListItemClickEvent;
    std::function<void(QObject* Sender)> OnShowHandler;

    // The list's mouse handlers (bound to the list).
    void scCheckListBox_SubtracksMouseDown();
    void scCheckListBox_SubtracksMouseUp(const QPoint& GlobalPos);

protected:
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    // The close box ends the selector like OK.
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
};

// Shows the selector modally with its top-left corner at ScreenPoint (the
// top kept inside the work area); OnShow fills the list, OnItemClick reads
// it. True when it ends with OK, which every way of closing it gives.
bool ShowSubtrackSelector(const QPoint& ScreenPoint, const std::function<void(QObject*)>& OnShow,
                          const std::function<void(QObject*)>& OnItemClick);
// The program-wide selector (null before the first showing).
TFormSubtrackSelector* SubtrackSelector();
// Frees the program-wide selector (at the end of the program and of tests).
void FreeSubtrackSelector();
