#pragma once
// The output window ("Screen"): the one window into which the renderer
// presents the show. The window owns what surrounds the picture: its states
// (normal, maximised, minimised, full screen on a chosen screen), the
// "Screen disabled" panel while the visual output is off, the caption-button
// bar near its top edge, the right-click menu (a copy of the main window's
// Screen menu), the stay-on-top watchdog and the mouse-cursor hiding.
//
// What it shows comes from the renderer through TMirevoOutputServices:
// while the renderer's device is ready the window paints the presented
// picture and nothing of its own.
//
// Main thread only. Log lines use the source "ZEL Screen".

#include "foundation/ZEL_Services.h"
#include "foundation/forms/Form_ZEL.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

class QLabel;
class QMenu;
class QToolButton;

// What the output window asks of the visual output manager and the
// renderer. Filled by src/app; every entry names its answer while unset.
struct TMirevoOutputServices {
    // The renderer's device is ready (unset: false: the window paints its
    // own background).
    std::function<bool()> DeviceReady;
    // The picture the renderer presented last (unset or null: nothing is
    // painted over the black background).
    std::function<QImage()> PresentedPicture;
    // Visual output manager: enabled, and its switch (unset: false, nothing).
    std::function<bool()> Enabled;
    std::function<void(bool Value)> SetEnabled;
    // Visual output manager: full screen, and its switch (unset: false,
    // nothing). The manager places the window (EnterFullscreen).
    std::function<bool()> FullScreen;
    std::function<void(bool Value)> SetFullScreen;
    // The description of the current full-screen mode (unset: empty).
    std::function<QString()> FullscreenModeDescription;
    // The stay-on-top setting and the border option when maximised (unset:
    // false).
    std::function<bool()> StayOnTop;
    std::function<bool()> NoBordersIfMaximized;
    // Renderer: the information overlay (unset: off, nothing).
    std::function<bool()> InfoMode;
    std::function<void(bool Value)> SetInfoMode;
    // Renderer: initialise again (unset: nothing).
    std::function<void(const QString& Reason)> ForceReInitialize;
    // Visual output manager: toggles the blend-out screen (unset: nothing).
    std::function<void()> ToggleBlendOutScreen;
    // Milliseconds of stillness before the cursor is hidden over the picture
    // (unset: 3000).
    std::function<int()> MouseHidingDelay;
    // Main window: fills Menu with the Screen menu's items (unset: nothing).
    std::function<void(QMenu* Menu)> FillScreenMenu;
    // Main window: a layout change may be recorded (sets WindowLayoutState 0
    // to 1; unset: WindowLayoutState is changed directly).
    std::function<void()> RequestLayoutSave;
    // Main window: files dropped on the window (unset: ignored).
    std::function<void(const QStringList& FileNames, const QPoint& DropPoint)> ProcessDroppedFiles;
};
void SetMirevoOutputServices(const TMirevoOutputServices& Services);
const TMirevoOutputServices& MirevoOutputServices();

class TFormMirevoOutput : public TFormZEL {
    Q_OBJECT

public:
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
    // Maximising by double click (also the mouse double click).
    void MaximizeByDoubleClick();

    void CheckCursorVisibility(bool ForceVisible);
    bool CursorHidden() const { return FCursorHidden; }

    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    void ProcessDroppedFiles(const QStringList& FileNames, const QPoint& DropPoint) override;

    QLabel* Panel_EnableScreen = nullptr;
    QWidget* Panel_ScreenButtons = nullptr;
    QToolButton* QMXSpeedButton_ToggleInfos = nullptr;
    QToolButton* QMXSpeedButton_Fullscreen = nullptr;
    QMenu* VTHeaderPopupMenu_Screen_FromMainForm = nullptr;

    // Bounds in the windowed state, given back after full screen.
    QRect FWindowed_BoundsRect;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void FormActivate(QObject* Sender) override;

private:
    void UpdateCaption();
    void UpdateScreenButtons(int64_t IdleTime);
    // Keeps the window top-most while the stay-on-top setting is on.
    void StayOnTopWatchdog(int64_t IdleTime);

    bool FFullscreen_Actually = false;
    bool FStayOnTop_Active = false;
    int64_t FNextIdleTime_StayOnTop = 0;
    Qt::WindowStates FWindowed_State = Qt::WindowNoState;
    bool FWindowed_Frameless = false;
    bool FIdleBusy = false;
    bool FCursorHidden = false;
    bool FRightMouseButtonDown = false;
    QPoint FCP;
    int64_t FNextMouseHidingtime = 0;
    int64_t FNextIdleTime = 0;
    int64_t FNext_CaptionButtonsHideTime = 0;
    int64_t FWindowActivationTime = 0;
};
