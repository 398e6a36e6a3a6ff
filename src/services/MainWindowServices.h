#pragma once
// What the main window answers to the layers below it.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/ZEL_Services.h"
// The hint window's shadow type, which the main window's parts share.
#include "services/ToolWindowsServices.h"

class QColorDialog;
class QImage;
class QMenu;
class QPainter;
class QPixmap;
class QStyleOptionMenuItem;
class QWidget;
class TBaseCustomSpurControl;
class QWindow;
class TQMX_Bitmap;
class TMehrSpurControl;
class TMehrSpurProjekt;
class TCustomSpurControl;
class TCustomCommand;
struct TClassRef;
struct TNewProjectTracks;
class IProjektSettingsObject;
enum TScrollMode : int;
enum TPlayMode : int;
enum TPopupMenuKind : int;
enum class TNewMPTrackKind;
namespace zelgpu {
struct TGpuXcbWindow;
}

// Where the values of a new command come from: the class's defaults, the
// values in force at the play position, the previous command, or the main
// window's choice.
enum TInsertValuesMode { ivDefault, ivActual, ivPrevCommand, ivEditor };
// The interpolation of a new value command: the previous command's, or one
// of the five modes.
enum TInsertValuesInterpolationMode {
    iviPrevCommand,
    iviLinear,
    iviHermitePrevNext,
    iviHermitePrev,
    iviHermiteNext,
    iviHermiteManual,
    iviMAXVAL
};

// What the user answered for a missing curve file.
enum TCurveFileAnswer {
    // Cancelled, no answer (time-out), or no question was shown.
    cfaCancelled,
    // The (possibly changed) name names an existing file.
    cfaFound,
    // The user pressed the button that creates the file under the name.
    cfaCreate,
};

// Provider: 4 main window
// Filled by: main window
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
    // Shows the wave editor window, making it the first time (unset: its
    // Windows-menu action is off).
    std::function<void()> ShowWaveEditor;
    // Queues a prepared bitmap whose cache file failed for the main pass,
    // which prepares it again (unset: not queued, the failure is logged).
    // Held weakly: a bitmap freed before the pass gets to it is skipped.
    std::function<void(std::weak_ptr<TQMX_Bitmap> Image)> AddImageToUpdateInMainThread;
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

    // --- what the main window's own parts ask of it (the output toggles,
    // the key dispatcher, the output window, the window manager, the log,
    // the missing-file dialog) ---
    // The main window has closed (unset: false).
    std::function<bool()> ApplicationFormClosed;
    // Output window: its cursor becomes the default one while the
    // missing-file question is open (unset: nothing).
    std::function<void()> ResetOutputCursor;
    // Refreshes the "Screen only" state after a window was shown or hidden
    // (unset: nothing).
    std::function<void()> RefreshScreenOnly;
    // The program's hook for changed system settings (unset: nothing).
    std::function<void()> GlobalSettingsChanged;
    // Re-applies the main window's colours while the system style is active
    // (unset: nothing).
    std::function<void()> ReapplySystemStyleColours;
    // The output window's menus: Menu filled with the Screen menu's items
    // (unset: nothing).
    std::function<void(QMenu* Menu)> FillScreenMenu;
    // A layout change may be recorded (sets WindowLayoutState 0 to 1; unset:
    // the output window changes WindowLayoutState directly).
    std::function<void()> RequestLayoutSave;
    // Files dropped on the output window (unset: ignored).
    std::function<void(const QStringList& FileNames, const QPoint& DropPoint)> ProcessDroppedFiles;
    // The global settings dialog on its screen page (unset: the output
    // window's settings button is disabled).
    std::function<void()> OpenScreenSettingsDialog;
    // The "Screen only" action's hint (unset: the output window's button
    // keeps its own).
    std::function<QString()> ScreenOnlyHint;
    // The log routine: the status bar shows a text with the hint (unset:
    // nothing) and is repainted at once (unset: nothing).
    std::function<void(const QString& Text, const QString& Hint)> ShowStatusBarHint;
    std::function<void()> RepaintStatusBar;
    // Every formatted log line also goes to the console; any thread (unset:
    // not).
    std::function<void(const QString& Line)> ConsoleLine;

    // --- asked by the media search paths ---
    // Replaces a project file name by the full name of an open tab's
    // project of that name and answers true (unset: false); filled by
    // App_MainWindowEntries.
    std::function<bool(QString& AFileName)> GetFullProjectFileNameIfOpened;

    // --- asked by the list of open projects ---
    // Selects the tab of FileName and answers true when there is one (unset:
    // false); opens FileName in a new tab, loading the file (unset: nothing).
    std::function<bool(const QString& FileName)> SelectDatei;
    std::function<void(const QString& FileName)> Sheet_Open;
    // The absolute-connection mode is checked (unset: false); filled by
    // App_MainWindowEntries.
    std::function<bool()> AbsoluteConnectionMode;

    // The active tab's timeline: repaints the wave tracks of an address after
    // a split (unset: nothing).
    std::function<void(int Address)> RepaintWaveTracks;

    // Explorer's file cache: saved in the main window's ordered shutdown
    // (unset: the step is logged and skipped).
    std::function<void()> SaveExplorerCache;

    // For the main window's screen actions (an action whose entries are
    // unset is disabled; the output window's are TOutputWindowServices'). The
    // active tab's timeline: repaint after a camera change (unset: nothing).
    // The global settings dialog opened on a page (unset: nothing).
    std::function<void()> RedrawTracks;
    std::function<void(const QString& Page)> OpenGlobalSettingsPage;

    // --- the multi-head editor frames ---
    // Repaints the multitrack control after a head's colour changed (unset:
    // nothing is repainted).
    std::function<void()> InvalidateEditor;

    // --- the curve manager ---
    // The missing-file dialog asks for a missing curve file, creating
    // allowed; FileName comes back changed when the user typed or picked
    // another name. cfaCreate only for the user's own press of the create
    // button, never for a time-out or a dialog that was not shown (unset:
    // cancelled).
    std::function<TCurveFileAnswer(QString& FileName)> AskForMissingCurve;

    // --- the multitrack control and its sub-track tracks ---
    // How the view follows the locator (unset: smNone, the view stays).
    std::function<TScrollMode()> ScrollMode;
    // Redraws the program's windows at once (unset: nothing).
    std::function<void()> UpdateWindows;
    // Opens the context menu Kind at the screen point GlobalPos for Track and,
    // in a command's menu, Command; true when a menu was shown (unset: false,
    // no menu).
    std::function<bool(TPopupMenuKind Kind, TCustomSpurControl* Track, TCustomCommand* Command,
                       const QPoint& GlobalPos)>
        PopupMenu;
    // Opens the editor of the active project's current command (unset:
    // nothing opens).
    std::function<void()> EditActualCommand;
    // The insert values mode (unset: ivDefault, the class's defaults).
    std::function<TInsertValuesMode()> InsertValuesMode;
    // The insert interpolation mode (unset: iviPrevCommand).
    std::function<TInsertValuesInterpolationMode()> InsertValuesInterpolationMode;

    // --- the edit modes ---
    // The clipboard holds data that can be pasted into Projekt (unset:
    // false).
    std::function<bool(TMehrSpurProjekt* Projekt)> CanPaste;

    // --- the web server's live channels ---
    // The main pass's idle-frequency text (unset: empty).
    std::function<QString()> IdleFreqText;
    // The application volume slider as a percentage of its range, and the
    // mute button (unset: no value, the channels stay empty).
    std::function<std::optional<int>()> AppVolumePercent;
    std::function<std::optional<bool>()> AppMuted;

    // --- the media layer ---
    // The missing-file dialog asks for a media file: true when a file was
    // found (FileName changed to it), Canceled set when the user cancelled
    // (unset: false with Canceled true, nothing asked).
    std::function<bool(QString& FileName, bool& Canceled)> FileNotFoundExecute;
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
    // Redraws the main window's status (filled by its log routine); the
    // window layer calls it first in every redraw (unset: nothing).
    std::function<void()> StatusRedraw;

    // Project tabs: close the active one or all, with the usual questions.
    std::function<void()> Close_ActiveSheet;
    std::function<void()> Close_AllSheets;
    // --- the instance link's client ---
    // Whether a project of that file name is open in a tab (unset: false);
    // closes the open project of that file name (unset: false); closes every
    // project tab, the server having started a new session (unset: nothing).
    std::function<bool(const QString& FileName)> ProjectIsOpen;
    std::function<bool(const QString& FileName)> CloseProject;
    std::function<void()> CloseAllProjects;
    // Ends the program at the next idle, as the server asked (unset:
    // nothing).
    std::function<void()> RequestApplicationClose;

    // --- the transport ---
    // The main pass the transport's clock thread queues into the main thread
    // (filled by the program's start-up; unset: nothing).
    std::function<void(bool Forced)> DoIdleActionSynchronized;
    // The transport jumped: the main pass takes the new position over
    // (unset: nothing).
    std::function<void()> UpdateInternalPlaybackPositionsFromGlobalMediaManager;
    // The output window's idle work once, after project settings were
    // applied (unset: nothing).
    std::function<void()> OutputWindowIdleAction;
    // The main window's system-information values: total CPU load (unset:
    // 0), the CPU and disk usage texts (unset: empty).
    std::function<int()> CPU_Total_Current;
    std::function<QString()> InfoStr_CPUUsage;
    std::function<QString()> InfoStr_HDUsage;
    // The track control under the mouse takes this default cursor number
    // (unset: nothing).
    std::function<void(int Cursor)> SetCursorOfTrackUnderMouse;
    // Closes the about box when it shows, once the transport has started
    // (filled by the splash; unset: nothing).
    std::function<void()> CloseAboutDialogIfShowing;
    // Once the start-up has finished: the main window becomes the active
    // window, with its focus on a control that leaves the keys to the key
    // dispatcher, not in a text field the focus fell into while the window
    // was built (filled by the main window; unset: nothing).
    std::function<void()> ActivateMainWindowAfterStartup;
    // ---- Asked by the project model's command lists (App_MainWindowEntries) -----
    // The active tab's multitrack control: repaint the tracks, or their
    // header panels, of a track class and address (unset: nothing).
    std::function<void(const TClassRef& SpurClass, int Address)> Invalidate_TracksOfClassAndAddress;
    std::function<void(const TClassRef& SpurClass, int Address)> Invalidate_HeaderPanelsOfClassAndAddress;

    // ---- Asked by the command-list manager and the commands' editing -------
    // The busy panel, its two progress bars (maximum, position) and its label
    // (App_MainWindowEntries; unset: nothing is shown).
    std::function<void(bool Visible)> ProgramBUSY_Show;
    std::function<void(int Max)> ProgramBUSY_SetMax;
    std::function<void(int Position, const QString& Label)> ProgramBUSY_SetProgress;

    // ---- Asked by the open project -----------------------------------------
    // The main window's close is in progress; it closes without questions
    // (App_MainWindow; unset: false).
    std::function<bool()> MainWindowClosing;
    std::function<bool()> ForcedClose;
    // Closes any tab that has FileName open; renames the project's tab
    // (App_MainWindow; unset: nothing, and the rename counts as done).
    std::function<void(const QString& FileName)> Sheet_Close;
    std::function<bool(TMehrSpurProjekt* Projekt, const QString& NewFileName)> Rename_Sheet;
    // A project changed by undo or redo (App_MainWindowEntries; unset:
    // nothing).
    std::function<void(TMehrSpurProjekt* Projekt)> ProjektChanged_Action;
};

inline void SetMainWindowServices(const TMainWindowServices& Services) {
    TServiceSlot<TMainWindowServices>::Set(Services);
}
inline const TMainWindowServices& MainWindowServices() { return TServiceSlot<TMainWindowServices>::Get(); }
