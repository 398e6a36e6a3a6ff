#pragma once
// What the main window answers to the layers below it.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>

#include "foundation/ZEL_Services.h"

class QColorDialog;
class QImage;
class QPainter;
class QPixmap;
class QStyleOptionMenuItem;
class QWidget;
class QWindow;
class TQMX_Bitmap;
class TMehrSpurControl;
enum class TNewMPTrackKind;
namespace zelgpu {
struct TGpuXcbWindow;
}

// The hint window's own drop shadow: its switch and its alpha, corner
// rounding and width (each 0..255).
struct THintWindowShadow {
    bool Enabled = true;
    int Alpha = 100;
    int Rounding = 16;
    int Width = 8;
};

// Provider: 4 main window
struct TMainWindowServices {
    // The main window is shown (unset: false: no timeline updates, no gauge
    // painting, no questions asked on close).
    std::function<bool()> MainWindowVisible;
    // The program is the active application (unset: false; the renderer's
    // idle pass takes true), and it is minimised (unset: false).
    std::function<bool()> ApplicationIsActive;
    std::function<bool()> ApplicationIsMinimized;
    // Refreshes the system mixer display (unset: nothing).
    std::function<void()> AudioMixer_SystemControlChange;
    // Closes the about box shown as splash (unset: nothing).
    std::function<void()> CloseSplash;
    // Asks the main window to close the program; its idle handler closes it
    // once. Forced skips the dialogs and saving (unset: nothing; callers that
    // must close anyway close the window themselves).
    std::function<void(bool Forced)> RequestClose;
    // The global settings dialog on a page, an empty page being its default
    // one (unset: nothing).
    std::function<void(const QString& Page)> ShowGlobalSettings;
    // Rebuilds the theme sub menu from the theme manager's list and checks
    // the active theme (unset: nothing).
    std::function<void()> Update_ApplicationThemeSubMenu;
    // A theme was loaded: fonts of the timeline rebuilt and the timeline
    // repainted in the new colours (unset: nothing).
    std::function<void()> ThemeLoaded;
    // The hint window's own shadow; false while there is no hint window
    // (unset: false). Its change is drawn at once (unset: nothing).
    std::function<bool(THintWindowShadow& Shadow)> HintWindowShadow;
    std::function<void(const THintWindowShadow& Shadow)> SetHintWindowShadow;
    // Opens a project file in a tab (or selects the open one), or a curve
    // file in an editor sheet; true when it is open afterwards (unset: false).
    std::function<bool(const QString& FileName)> OpenProjectFile;
    // The window layout state of the main pass: 2 restores the layout, 4 the
    // standard layout is arranged or the program shuts down (unset: 0; the
    // setter nothing).
    std::function<int()> WindowManagerState;
    std::function<void(int Value)> SetWindowManagerState;
    // Saves / restores the current window layout after the main pass saw a
    // layout change (unset: nothing).
    std::function<void()> SaveWindowLayout;
    std::function<void()> RestoreWindowLayout;
    // The main window exists and is in service; safe from any thread (unset:
    // false).
    std::function<bool()> MainWindowExists;
    // "Screen only": whether it is on (unset: false), its action toggled as
    // from the menu (unset: nothing), and set from a remote command's number
    // (1 or more: the other windows hidden, the output window active; below
    // 1: shown again; unset: nothing).
    std::function<bool()> ScreenOnlyActive;
    std::function<void()> ToggleScreenOnly;
    std::function<void(double Number)> SetScreenOnly;
    // The missing-file dialog forgets its "cancel all" choice (unset:
    // nothing to forget).
    std::function<void()> ClearFileNotFoundCanceledAll;
    // The missing-file dialog asks the user for a file the program needs
    // (the renderer's base effect files); FileName may be replaced by the
    // file chosen. True when it names an existing file afterwards (unset:
    // false, the file stays missing).
    std::function<bool(QString& FileName)> LocateMissingFile;
    // Shows the wave editor window, making it the first time (unset: its
    // Windows-menu action is off).
    std::function<void()> ShowWaveEditor;
    // Queues a prepared bitmap whose cache file failed for the main pass,
    // which prepares it again (unset: not queued, the failure is logged).
    std::function<void(TQMX_Bitmap* Image)> AddImageToUpdateInMainThread;
    // The multitrack control of the active project tab (unset: none, so the
    // control-track commander neither jumps nor edits).
    std::function<TMehrSpurControl*()> AssignedMehrSpurControl;
    // Scrolls the active tab's view to the locator (unset: the view stays).
    std::function<void()> Scroll_Locator;
    // What the track headers write: 0 off, 1 data, 2 comments (unset: 0,
    // only the lines every mode shows).
    std::function<int()> InformationsMode_Headerpanel;
    // The output overlay's transport texts at a frame time (ms of the master
    // clock): the volume text while the main window shows a volume change
    // on screen, and whether a speed change is shown (unset: none).
    std::function<QString(int64_t NowMS)> OnScreenVolumeText;
    std::function<bool(int64_t NowMS)> OnScreenSpeedShown;
    // The main pass rate (updates a second) as its gauge shows it (unset:
    // empty, the information block has no "UPS:" item).
    std::function<QString()> MainPassRateText;
    // The action "Load-object: Adjust streamingMEDIA Playfrom-position" is
    // checked: a load-object command whose start moves shifts its media's
    // play-from position with it (unset: false, the play-from stays).
    std::function<bool()> AdjustStreamingMediaPlayfromPosition;
    // Shows a temporary hint in the main window's status area; any thread
    // (unset: nothing shown).
    std::function<void(const QString& Text)> SetTempHint;
    // Brings the explorer tool window forward, showing the file FileName
    // (unset: nothing shown).
    std::function<void(const QString& FileName)> ShowFileInExplorer;

    // --- the output window, for the visual output manager's switches ---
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

    // ---- Asked by the window layer and the wave references ------------------
    // Start-up has finished and the main window ran its first idle pass, so
    // an editor form's popup menu may be shown (unset: false).
    std::function<bool()> PopupMenusAllowed;
    // The program's menu painter: paints one menu item and answers true, or
    // answers false to leave it to the style (unset: false).
    std::function<bool(QPainter* Painter, const QStyleOptionMenuItem& Option, const QWidget* Menu)> MenuItemPainter;
    // The automatic selection of the commands that move with a dragged wave
    // reference: 0 off, 1 on, 2 single (unset: 0, off).
    std::function<int()> ASCMode;

    // ---- Asked by the control track's manager -------------------------------
    // The main window's pause and stop actions (unset: the transport is
    // paused or stopped directly).
    std::function<void()> GlobalPausePlaying;
    std::function<void()> GlobalStopPlaying;
    // Asks the main pass to start playback once the output is ready (true)
    // or withdraws that request (false) (unset: nothing).
    std::function<void(bool On)> SetStartPlaying;
    // Scrolls the multitrack control to the start (unset: nothing).
    std::function<void()> ZoomBarToZero;
    // The multitrack control's previous locator (unset: the old position).
    std::function<int64_t()> PreviousLocator;

    // ---- Asked by the window layer's dialogs --------------------------------
    // The program-wide colour dialog (unset or null: there is none, and a
    // colour box's click does nothing).
    std::function<QColorDialog*()> ProgramColorDialog;
    // A message box lets a really full-screen renderer show its mouse pointer
    // and gives the output window the default cursor (unset: nothing).
    std::function<void()> ShowRendererMousePointer;
    // The program's icon of a track kind in the new-project dialog (unset:
    // no icon).
    std::function<QPixmap(TNewMPTrackKind Kind)> TrackIcon;
    // Redraws the main window's status (filled by its log routine); the
    // window layer calls it first in every redraw (unset: nothing).
    std::function<void()> StatusRedraw;
};

inline void SetMainWindowServices(const TMainWindowServices& Services) {
    TServiceSlot<TMainWindowServices>::Set(Services);
}
inline const TMainWindowServices& MainWindowServices() { return TServiceSlot<TMainWindowServices>::Get(); }
