#pragma once
// The output window ("Screen"): the one window into which the renderer
// presents the show. The window owns what surrounds the picture: its states
// (normal, maximised, minimised, full screen on a chosen screen), the
// "Screen disabled" panel while the visual output is off, the caption-button
// bar near its top edge, the right-click menu (a copy of the main window's
// Screen menu), the stay-on-top watchdog and the mouse-cursor hiding.
//
// What it shows comes from the renderer through TRendererServices:
// while the renderer's device is ready the window paints the presented
// picture and nothing of its own.
//
// Main thread only. Log lines use the source "ZEL Screen".

#include "foundation/ZEL_Services.h"
#include "foundation/forms/Form_ZEL.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QInputEvent;
class QMouseEvent;
class QScreen;

class QLabel;
class QMenu;
class QToolButton;

// The renderer's camera input controllers.
enum TOutputInputController : int {
    PositionX_Input = 0,
    PositionY_Input,
    PositionZ_Input,
    RotationX_Input,
    RotationY_Input,
    RotationZ_Input
};

// The edges a sizing drag moves (combined for the corners).
enum TOutputSizingEdge : int { oseNone = 0, oseLeft = 1, oseRight = 2, oseTop = 4, oseBottom = 8 };

// The user sizes the window at Edges to the outer rectangle Proposed: the
// rectangle that keeps the client area (outer size minus Border) at ratio R
// inside Area. Cursor decides which edge gives way when the area is too
// small, and which edge of the other direction follows.
QRect OutputAspectSizingRect(const QRect& Proposed, int Edges, const QPoint& Cursor, double R, const QSize& Border,
                             const QRect& Area);
// The edges of Bounds whose 10-pixel zone holds P.
int OutputSizingEdgesAt(const QRect& Bounds, const QPoint& P);
// Sizing a borderless window by mouse: the edges moved by Delta; with R
// above 0 the other direction follows the ratio (the edge on Cursor's side
// of the centre moves); the result is cut to Area.
QRect OutputEdgeSizingRect(const QRect& Bounds, int Edges, const QPoint& Delta, const QPoint& Cursor, double R,
                           const QRect& Area);
// Rect shifted, not sized, into Area: left, right, top and bottom edge in
// this order.
QRect OutputShiftInside(const QRect& Rect, const QRect& Area);

// The client sizes the program asked the window system for whose answers
// may still come, oldest first. The window system tells each size it gave
// as a resize of its own, late on a busy machine: after the program asked
// for the next size already. Such an answer is no sizing by the user.
class TOutputAskedSizes {
public:
    void Asked(const QSize& Size);
    // Whether the window system's resize to Size answers one of the sizes
    // asked for; that one and the ones asked for before it count as
    // answered then.
    bool Answers(const QSize& Size);

private:
    // A few of the last ones (one the window system never answered is
    // dropped in the end).
    static constexpr std::size_t kKept = 8;
    std::vector<QSize> FSizes;
};

class TFormMirevoOutput : public TFormZEL {
    Q_OBJECT

public:
    // Whether the window keeps the picture's ratio now (window mode, not
    // maximised or minimised, a ratio to keep), and the sizing to it that
    // the idle pass does, at once.
    bool KeepsAspectRatio() const;
    void KeepAspectRatioNow();
    explicit TFormMirevoOutput(QWidget* AOwner = nullptr);

    // The program's output window while one exists.
    static TFormMirevoOutput* Instance();

    // Sets the client size (the right edge stays); asks the renderer to
    // initialise again while the output is enabled.
    void SetClientWindowSize(int AWidth, int AHeight);
    bool GetStayOnTop() const;

    // Full screen on screen ScreenIndex (the first screen when there is no
    // such screen): frameless over the whole screen. LeaveFullscreen gives
    // back the windowed bounds, state and border. Called by the visual output
    // manager when it switches.
    void EnterFullscreen(int ScreenIndex);
    // Borderless full screen over Bounds of the desktop (a work area, several
    // screens): frameless at those bounds in the normal state; bounds that
    // are exactly screen ScreenIndex's take EnterFullscreen.
    void EnterFullscreenRect(const QRect& Bounds, int ScreenIndex);
    void LeaveFullscreen();
    bool IsFullscreen() const { return FFullscreen_Actually; }
    // Moves the windowed window onto screen ScreenIndex, keeping its offset
    // from the screen's work area and its size (pulled into the work area).
    void PlaceOnScreen(int ScreenIndex);
    // Index of the screen the window is on.
    int ScreenIndex() const;

    // Screen menu operations.
    void MI_MaximizedClick();
    void MI_BlendoutClick();
    void MI_SwapFullscreenClick();
    void MI_EnablemirevoClick();
    void MI_InformationsClick(QObject* Sender);
    // Soft-edge corrections: the edges (default, brighter, darker) and the
    // area without overlap.
    void MI_SoftedgeMasks_DefaultBrightnessClick();
    void MI_SoftedgeMasks_BrighterClick();
    void MI_SoftedgeMasks_DarkerClick();
    void MI_Softedge_NonoverlappedareatodefaultbrightnessClick();
    void MI_Softedge_NonoverlappedareabrighterClick();
    void MI_Softedge_NonoverlappedareadarkerClick();
    // Called by the Screen menu: multi-head output on or off; the presets
    // are managed on the global settings' multi-head page, so the second
    // does nothing.
    void Toggle_MultiheadMode();
    void OpenMultiheadPresetsManagerDialog() {}
    // The renderer's full-desktop setting; also the window's UseDesktopRect.
    bool GetAllowFullDesktop();
    // Outer size minus client size.
    QSize BorderSize() const;
    // Maximising by double click (also the mouse double click).
    void MaximizeByDoubleClick();

    void CheckCursorVisibility(bool ForceVisible);
    // The default cursor now, hidden again only after the hiding delay (a
    // message box that needs the pointer).
    void ShowDefaultCursor();
    bool CursorHidden() const { return FCursorHidden; }

    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    void ProcessDroppedFiles(const QStringList& FileNames, const QPoint& DropPoint) override;

    QLabel* Panel_EnableScreen = nullptr;
    QWidget* Panel_ScreenButtons = nullptr;
    QToolButton* QMXSpeedButton_ToggleInfos = nullptr;
    QToolButton* QMXSpeedButton_Fullscreen = nullptr;
    QToolButton* QMXSpeedButton_ScreenOnly = nullptr;
    QToolButton* QMXSpeedButton_MoveWindow = nullptr;
    QToolButton* QMXSpeedButton_SelectFullscreenResolution = nullptr;
    QToolButton* QMXSpeedButton_AntiAliasing_Enabled = nullptr;
    QToolButton* QMXSpeedButton_ScreenSettingsDialog = nullptr;
    // Hidden: it keeps the full-screen refresh rate as its caption.
    QToolButton* QMXSpeedButton_RefreshRate = nullptr;
    QMenu* PopupMenu_FullscreenResolutions = nullptr;
    QMenu* PopupMenu_mirevo_AntiAliasingModes = nullptr;
    QMenu* PopupMenu_FullscreenRefreshrates = nullptr;
    // The cursor is in a sizing zone of the window.
    bool SizingWindow() const { return FSizingWindow; }
    QMenu* VTHeaderPopupMenu_Screen_FromMainForm = nullptr;

    // Bounds in the windowed state, given back after full screen.
    QRect FWindowed_BoundsRect;

protected:
    QPaintEngine* paintEngine() const override;
    void paintEvent(QPaintEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void UpdateCaption();
    // Paints on screen (no backing store) while only the renderer's
    // picture shows; called when that may have changed.
    void UpdatePaintOnScreen();
    // Back to painting through the backing store (before the bar or the
    // panel shows).
    void LeavePaintOnScreen();
    void UpdateScreenButtons(int64_t IdleTime);
    // Keeps the window top-most while the stay-on-top setting is on.
    void StayOnTopWatchdog(int64_t IdleTime);
    // Aspect ratio to keep, 0 when none (CheckMaximized: not while
    // maximised either).
    double KeptAspectRatio(bool CheckMaximized) const;
    // Keeps the client area at the ratio (idle pass, normal state).
    void KeepAspectRatioInIdle();
    // The usable area for Rect: its monitor, or the desktop.
    QRect MonitorAreaOf(const QRect& Rect);
    void SetBounds(const QRect& Outer);
    // Ends a camera drag: the default cursor, the mouse let go.
    void ReleaseCameraDrag();
    // The camera drag of a mouse move; true when it steered the camera.
    bool CameraDragMouseMove(const QPoint& GlobalPos, Qt::MouseButtons Buttons);
    // Border style of the normal and the maximised window (idle pass).
    void ApplyBorderStyle();
    // Edge sizing of the window by mouse.
    void EdgeSizingMouseMove(const QPoint& GlobalPos, Qt::MouseButtons Buttons);

    bool FFullscreen_Actually = false;
    // Full screen covering a whole screen follows that screen's geometry
    // as the window system reports it (a new display mode is told after
    // the switch). After leaving full screen the windowed bounds are held
    // a while against a window manager that places the window anew or a
    // screen whose old size is told late (HoldReturnBounds).
    QScreen* FFullscreenScreen = nullptr;
    QMetaObject::Connection FFullscreenScreenWatch;
    QRect FReturnBounds;
    QElapsedTimer FReturnSince;
    int FReturnCorrections = 0;
    void WatchScreenGeometry(QScreen* Screen);
    void HoldReturnBounds();
    bool FStayOnTop_Active = false;
    int64_t FNextIdleTime_StayOnTop = 0;
    Qt::WindowStates FWindowed_State = Qt::WindowNoState;
    bool FWindowed_Frameless = false;
    // Keeps the windowed state, bounds and border before full screen.
    void RememberWindowed();
    bool FIdleBusy = false;
    bool FCursorHidden = false;
    bool FRightMouseButtonDown = false;
    QPoint FCP;
    int64_t FNextMouseHidingtime = 0;
    int64_t FNextIdleTime = 0;
    int64_t FNext_CaptionButtonsHideTime = 0;
    // The window-system time of the click that activated the window; none
    // until one is taken, cleared when the window is deactivated. Clicks are timed by when they were made, not by
    // when they are handled (a busy main thread handles the activation and
    // a later click together).
    std::optional<quint64> FActivatingClickTime;
    // The program time the activation was handled, until the next timed
    // press; none when a press on the inactive window activated it.
    std::optional<int64_t> FActivationHandledTime;
    // Event was made within 200 ms after the activating click.
    bool WithinActivatingClick(const QInputEvent* Event) const;
    // A press on the inactive window, or the first press handled within
    // 200 ms after the activation, is the click that activated it (the window
    // system may deliver it before or after the activation); true also for
    // one within 200 ms after it. A press without a time is never one.
    bool TakeActivatingClick(const QMouseEvent* Event);
    // Edge sizing: in a zone, the edges of the zone, cursor positions.
    bool FSizingWindow = false;
    int FSizingEdges = oseNone;
    QPoint FOldmp, Fmp;
    // Outer bounds seen last (the edges a user's resize moved).
    QRect FLastBounds;
    bool FApplyingAspect = false;
    // The sizes the window was given by the program (a late answer of the
    // window system to one of them is not the user's sizing).
    TOutputAskedSizes FAskedSizes;
    // The full-screen mode the button names (-1: none yet).
    int FFullscreenButtonMode = -1;
    // The refresh rate's bit pattern the refresh-rate button shows (-1: none
    // yet), the anti-aliasing state its button shows (-1: none yet), and
    // the Screen-only button took the action's hint.
    int64_t FRefreshRateButtonTag = -1;
    int64_t FAntiAliasingButtonKey = -1;
    bool FScreenOnlyHintTaken = false;
    // The move button is dragged from FOldMausPos.
    bool FMoveButtonDown = false;
    QPoint FOldMausPos;
    // A left-button camera drag may run.
    bool FLeftMouseButtonDown = false;
};
