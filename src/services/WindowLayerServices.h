#pragma once
// What the program's window layer answers to the layers below it.

#include <QPoint>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "foundation/ZEL_Services.h"

class TSectionItemProgressWindow;

// A screen as the window system reports it.
struct TQMX_ScreenInfo {
    QString Name;
    uint32_t Width = 0;
    uint32_t Height = 0;
    double RefreshHz = 0;
};
// One image decoder of the windowing layer's image library: its format and
// its extensions as patterns separated by ";" ("*.BMP;*.DIB").
struct TImageDecoderInfo {
    QString FormatDescription;
    QString FilenameExtension;
};
using TImageDecoderList = std::vector<TImageDecoderInfo>;

// Provider: 1 application foundation (windows)
// Filled by: window layer
struct TWindowLayerServices {
    // The modal message box with a time-out: flags (MB_...) and answers as
    // the program's message box (ZEL_MessageBox.h); a time-out of 0 waits
    // (unset: no box; each caller names the answer it then takes).
    std::function<int(const QString& Text, const QString& Caption, int Flags, int TimeOutMS)> MessageBox;
    // Shows or hides the busy cursor; not counted (unset: nothing).
    std::function<void(bool Busy)> BusyCursor;
    // The mouse pointer in screen pixels (unset: 0, 0).
    std::function<QPoint()> CursorPos;
    // The primary mouse button is held down (unset: false).
    std::function<bool()> PrimaryMouseButtonDown;
    // Escape is held down (unset: false): a full-screen start of the
    // renderer falls back to the window.
    std::function<bool()> EscapeHeld;
    // The program-wide progress window (unset: none, no progress shown); it
    // shows nothing after the stop.
    TSectionItemProgressWindow* ProgressWindow = nullptr;

    // --- asked by the project model's storage and caches ---
    // The time-out message box with an OK button (unset: nothing is shown;
    // the failure it reports is logged anyway). Shows nothing after the stop.
    std::function<void(const QString& Text, const QString& Caption, int TimeOutMs)> MessageBoxOK;
    // The start-up splash's hint line, while the splash exists: the start-up
    // messages of the log routine, the file-type tables and the caches
    // (unset: the text is dropped); filled by the splash's unit.
    std::function<void(const QString& Text)> SplashHint;

    // --- asked by the media search paths ---
    // The Escape key is held, read on the main thread only (unset, or
    // another thread: false); filled by the window layer.
    std::function<bool()> EscapeKeyDown;

    // --- asked by the list of open projects ---
    // A program dialog is shown modally (unset: false).
    std::function<bool()> IsModalDialogShowing;

    // --- asked by macro files (filled by App_ProjectLifecycle) ---
    // Releases the mouse capture (unset: nothing); the global progress window
    // while a macro is written or read, and while an open project's commands
    // are written (unset: nothing).
    std::function<void()> ReleaseMouseCapture;
    std::function<void(int64_t Max, int64_t Position)> MacroProgress;

    // --- asked by the undo manager ---
    // Puts the cursor back and drops the pending mouse moves of the window
    // holding the mouse (unset: nothing).
    std::function<void(const QPoint& Pos)> RestoreCursorPos;

    // Theme manager, for the main window's theme menu: the names of its
    // themes, the active one (unset: none) and activating one (unset:
    // nothing).
    std::function<QStringList()> ThemeNames;
    std::function<QString()> ActiveThemeName;
    std::function<void(const QString& Name)> ActivateTheme;

    // --- the renderer's adapter check ---
    // The screens, for the adapters' outputs (unset: none).
    std::function<std::vector<TQMX_ScreenInfo>()> Screens;
    // --- the renderer's global start-up ---
    // Ends the process at once after a failed start-up (unset: std::_Exit(1)).
    std::function<void(int ExitCode)> EndProcess;
    // --- the edit modes ---
    // Asks for a password in a masked input box. Title / Prompt as given;
    // nullopt when cancelled (unset: nullopt, i.e. cancelled).
    std::function<std::optional<QString>(const QString& Title, const QString& Prompt)> AskPassword;
    // --- the web server ---
    // The program log window's whole log text (unset: empty).
    std::function<QString()> GetLog;
    // ---- Asked by the foundation's start-up and settings ------------------
    // Loads ProgramCursorResources into the screen's cursors (unset: the
    // standard cursors stay), and ButtonBitmapResources (unset: nothing is
    // loaded); both run in InitGlobals.
    std::function<void()> LoadCursors;
    std::function<void()> LoadButtonBitmaps;
    // The theme manager: creates it when it does not exist yet, as the last
    // step of LoadGlobalSettings (unset: nothing happens); frees it while the
    // globals are released (unset: nothing); forgets its active theme name
    // when a style is activated (unset: nothing).
    std::function<void()> CreateThemeManager;
    std::function<void()> FreeThemeManager;
    std::function<void()> ResetActiveThemeName;
    // Repaints the program's windows (all, or the main and the active one)
    // (unset: nothing is repainted).
    std::function<void(bool AllWindows)> RedrawWindows;
    // The image library's decoders, for the file-type tables (unset: none,
    // and the image list keeps its group row only, as when the library
    // fails).
    std::function<TImageDecoderList()> ImageDecoders;

    // ---- Asked by the value formatting's colour routines --------------------
    // The active style's RGB (red in the low byte) of a system colour index
    // while the start-up's style colours are installed; none before and after
    // them (then, and unset: the standard system colours). Main thread.
    std::function<std::optional<int32_t>(int Index)> SystemColor;
    // --- the transport ---
    // Every form redraws its shadow (unset: nothing); the windows due for a
    // redraw are redrawn (unset: nothing).
    std::function<void()> AllFormsNeedShadowUpdate;
    std::function<void()> RedrawWindowsIfDue;

    // --- the instance link ---
    // Lists the computer names that can be browsed (the program: its host
    // database and the computers announced on the LAN); unset: the machine's
    // own host name service.
    std::function<QStringList()> BrowseNetworkNeighbourhood;
    // ---- Asked by the open project, the drops and the wave references ------
    // Reads and clears the ESC key state: held, or pressed since the last
    // question; main thread only (the window layer; unset, or another
    // thread: false).
    std::function<bool()> EscapePressed;
};

inline void SetWindowLayerServices(const TWindowLayerServices& Services) {
    TServiceSlot<TWindowLayerServices>::Set(Services);
}
inline const TWindowLayerServices& WindowLayerServices() { return TServiceSlot<TWindowLayerServices>::Get(); }
