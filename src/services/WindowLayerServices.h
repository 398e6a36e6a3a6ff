#pragma once
// What the program's window layer answers to the layers below it.

#include <QPoint>
#include <QString>

#include <functional>
#include <vector>

#include "foundation/ZEL_Services.h"

class TSectionItemProgressWindow;

// One image decoder of the windowing layer's image library: its format and
// its extensions as patterns separated by ";" ("*.BMP;*.DIB").
struct TImageDecoderInfo {
    QString FormatDescription;
    QString FilenameExtension;
};
using TImageDecoderList = std::vector<TImageDecoderInfo>;

// Provider: 1 application foundation (windows)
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
    // The program-wide progress window (unset: none, no progress shown).
    TSectionItemProgressWindow* ProgressWindow = nullptr;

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
    // The splash window shows a start-up progress text of the file-type
    // tables (unset: the text is dropped).
    std::function<void(const QString& HintText)> StartupHintText;
};

inline void SetWindowLayerServices(const TWindowLayerServices& Services) {
    TServiceSlot<TWindowLayerServices>::Set(Services);
}
inline const TWindowLayerServices& WindowLayerServices() { return TServiceSlot<TWindowLayerServices>::Get(); }
