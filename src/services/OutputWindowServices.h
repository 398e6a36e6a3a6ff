#pragma once
// What the output window answers to the layers below it: the visual output
// manager's full-screen switches, what the renderer presents into, the main
// window's screen actions, and the instance-link client's minimised window.

#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

#include "foundation/ZEL_Services.h"

class QImage;
class QWidget;
class QWindow;
namespace zelgpu {
struct TGpuXcbWindow;
}

// The six soft-edge brightness items of the Screen menu.
enum class TSoftedgeAdjustment {
    MasksDefault,
    MasksBrighter,
    MasksDarker,
    CenterDefault,
    CenterBrighter,
    CenterDarker
};

// Provider: 4 main window: output window
// Filled by: main window
struct TOutputWindowServices {
    // --- the visual output manager's switches ---
    // Frameless over the whole screen of that index; back to the window's
    // former border, state and bounds (unset: nothing).
    std::function<void(int ScreenIndex)> OutputWindowEnterFullscreen;
    // Frameless over Bounds of the desktop (a screen's work area, several
    // screens), on screen ScreenIndex (unset: as OutputWindowEnterFullscreen
    // on that screen).
    std::function<void(const QRect& Bounds, int ScreenIndex)> OutputWindowEnterFullscreenRect;
    std::function<void()> OutputWindowLeaveFullscreen;
    // Runs the output window's idle pass once so that its bounds are settled
    // (unset: nothing).
    std::function<void()> OutputWindowSettleBounds;
    // The cursor shown again over the output window (leaving full screen;
    // unset: nothing).
    std::function<void()> OutputWindowShowCursor;
    // The picture the output window shows now, read from the window (unset
    // or null: none). Used when the renderer presents into the window itself.
    std::function<QImage()> OutputWindowPicture;
    // The index of the screen that holds a point of the desktop, the output
    // window's own screen for a null point (unset, or no output window: 0).
    std::function<int(const QPoint& P)> OutputWindowScreenIndexAt;
    // The window the renderer presents into: the output window's own window
    // (unset or null: none, so the renderer follows no window size and
    // renders no monitor).
    std::function<QWindow*()> OutputWindowHandle;
    // The output window as the renderer presents into it, asked on the main
    // thread: its client size (unset: the renderer's 640 x 360 offscreen
    // frames), its X window (unset, none or hidden: the picture stays
    // offscreen), and whether it sizes itself to the screen's ratio now
    // (unset: it does not).
    std::function<QSize()> OutputWindowClientSize;
    std::function<zelgpu::TGpuXcbWindow()> OutputWindowXcb;
    std::function<bool()> OutputWindowKeepsAspectRatio;

    // --- the main window's screen actions (an action whose entry is unset is
    // disabled) ---
    // Toggles the black screen, maximises or restores the window (unset:
    // nothing); the window itself (unset: none); its multi-head mode, the
    // presets manager dialog, the soft-edge brightness (unset: nothing).
    std::function<void()> ToggleBlackScreen;
    std::function<void()> ToggleOutputMaximized;
    std::function<QWidget*()> OutputWindow;
    std::function<void()> ToggleMultiheadMode;
    std::function<void()> OpenMultiheadPresetsManager;
    std::function<void(TSoftedgeAdjustment Adjustment)> AdjustSoftedge;

    // --- the instance link's client ---
    // The output window is minimised (unset: false); brings the program to
    // the front and the output window back to normal size (unset: nothing).
    std::function<bool()> OutputWindowMinimized;
    std::function<void()> RestoreOutputWindow;
};

inline void SetOutputWindowServices(const TOutputWindowServices& Services) {
    TServiceSlot<TOutputWindowServices>::Set(Services);
}
inline const TOutputWindowServices& OutputWindowServices() { return TServiceSlot<TOutputWindowServices>::Get(); }
