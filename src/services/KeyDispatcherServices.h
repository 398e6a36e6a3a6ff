#pragma once
// What the main window answers to its key dispatcher: the transport actions
// of the media and presenter keys, which window is which, the timeline's
// Escape and the log line.

#include <QString>

#include <functional>

#include "foundation/ZEL_Services.h"

class QWidget;

// Provider: 4 main window: key dispatcher
// Filled by: main window
struct TKeyDispatcherServices {
    // The main window's transport actions, for the media keys and the
    // presenter keys (unset: nothing).
    std::function<void()> StartPlaying;
    std::function<void()> PausePlaying;
    std::function<void()> StopPlaying;
    std::function<void()> StartPause;
    std::function<void()> GotoNextControlCommand;
    std::function<void()> GotoPrevControlCommand;
    // Full screen on or off, also while the output is disabled (unset:
    // Alt+Enter goes on to the shortcuts).
    std::function<void()> ToggleFullscreen;
    // Which window is the output window / the main window (unset: none).
    std::function<bool(const QWidget* Window)> IsOutputWindow;
    std::function<bool(const QWidget* Window)> IsMainWindow;
    // Escape in the active multitrack control: leaves the on-hold editing
    // with OK or goes back to the normal edit mode (unset: nothing); the
    // main window brought forward (unset: nothing).
    std::function<void()> TimelineEscape;
    std::function<void()> ActivateMainWindow;
    // The overlay lines of the active multitrack control need an update
    // (unset: nothing).
    std::function<void()> NeedsUpdateOverlays;
    // The about dialog is shown as splash after start-up (unset: not
    // showing).
    std::function<bool()> SplashShowing;
    // The main window's log routine (unset: nothing).
    std::function<void(const QString& Text)> LogLine;
};

inline void SetKeyDispatcherServices(const TKeyDispatcherServices& Services) {
    TServiceSlot<TKeyDispatcherServices>::Set(Services);
}
inline const TKeyDispatcherServices& KeyDispatcherServices() { return TServiceSlot<TKeyDispatcherServices>::Get(); }
