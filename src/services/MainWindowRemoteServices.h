#pragma once
// What the main window answers to the remote-command interpreter: its
// readiness, the transport's steps, play mode and volumes, a curve file, the
// files' update, the program's activation and close, the system's power-off
// and the output window's state, visibility, position and size.

#include <QString>

#include <functional>

#include "foundation/ZEL_Services.h"

enum TPlayMode : int;

// The output window's show state, as a remote command sets it.
enum class TScreenWindowState { Normal, Minimized, Maximized };

// The system master volume's mute actions of a remote command.
enum class TMuteAction { On, Off, Toggle };

// Provider: 4 main window: remote commands
// Filled by: main window
struct TMainWindowRemoteServices {
    // (While one of these is unset, a command that needs it is not accepted
    // and logs that its target is not available.)
    // Before the main window finished its start-up, and again once a close
    // of the program was accepted (unset: false, the program is ready).
    std::function<bool()> ApplicationNotReady;
    // The main window's transport: one position step forwards / backwards
    // (1000 ms with the modifier keys' variants), the play mode, continue
    // playback over the next jump point on or off.
    std::function<void()> GlobalPosition_Next;
    std::function<void()> GlobalPosition_Prev;
    std::function<void(TPlayMode Mode)> SetPlayMode;
    std::function<void(bool On)> SetContinuePlayback;
    // Playback volume in percent, and one step up / down.
    std::function<void(int Volume)> ChangePlaybackVolume;
    std::function<void()> Volume_Up;
    std::function<void()> Volume_Down;
    // System master volume: percent, one step, mute.
    std::function<void(int Percent)> ChangeApplicationVolume;
    std::function<void()> MasterVolume_Up;
    std::function<void()> MasterVolume_Down;
    std::function<void(TMuteAction Action)> ApplicationVolumeMute;
    // Opens a curve file in an editor sheet; true when it is open afterwards
    // (unset: not opened).
    std::function<bool(const QString& FileName)> OpenCurveFile;
    // Asks the main pass to check and update the project's files.
    std::function<void()> RequestUpdateFiles;
    // Brings the program to the front.
    std::function<void()> ActivateApplication;
    // Asks the system to power off (the platform's request, logged when it
    // fails); true when the request was accepted.
    std::function<bool()> PowerOffSystem;
    // Ends the program the way the user's own close does: after the exit
    // question (whose default keeps it running) and the projects' questions.
    std::function<void()> RequestCloseAsking;
    // The output window: its show state, whether it is minimised (unset:
    // false), shown or hidden, its position and its size.
    std::function<void(TScreenWindowState State)> SetScreenWindowState;
    std::function<bool()> ScreenMinimized;
    std::function<void(bool Visible)> SetScreenVisible;
    std::function<void(int Left, int Top)> SetScreenPosition;
    std::function<void(int Width, int Height)> SetScreenSize;
};

inline void SetMainWindowRemoteServices(const TMainWindowRemoteServices& Services) {
    TServiceSlot<TMainWindowRemoteServices>::Set(Services);
}
inline const TMainWindowRemoteServices& MainWindowRemoteServices() {
    return TServiceSlot<TMainWindowRemoteServices>::Get();
}
