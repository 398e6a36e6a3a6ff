#pragma once
// What the remote-command interpreter asks of the windows, the visual output,
// the control track and the devices above it. src/app fills the struct once
// at start-up; each entry says who fills it and what happens while it is
// unset. A command whose effect needs an unset entry is not accepted and
// logs that its target is not available.

#include "foundation/ZEL_Services.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "timeline/GlobalMedia_Types.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// The output window's show state.
enum class TScreenWindowState { Normal, Minimized, Maximized };

// The system master volume's mute actions.
enum class TMuteAction { On, Off, Toggle };

struct TRemoteCommandServices {
    // ---- Main window ------------------------------------------------------
    // Before the main window finished its start-up, and again once a close
    // of the program was accepted (unset: false, the program is ready).
    std::function<bool()> ApplicationNotReady;
    // One position step forwards / backwards (1000 ms with the modifier keys'
    // variants).
    std::function<void()> GlobalPosition_Next;
    std::function<void()> GlobalPosition_Prev;
    std::function<void(TPlayMode Mode)> SetPlayMode;
    // Continue playback over the next jump point on or off.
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
    // Project tabs: close the active one or all, with the usual questions.
    std::function<void()> Close_ActiveSheet;
    std::function<void()> Close_AllSheets;
    // Opens a curve file in an editor sheet; true when it is open afterwards.
    std::function<bool(const QString& FileName)> OpenCurveFile;
    // Asks the main pass to check and update the project's files.
    std::function<void()> RequestUpdateFiles;
    // Brings the program to the front.
    std::function<void()> ActivateApplication;

    // ---- Operating system (filled by the platform layer) -------------------
    // Asks the system to power off; true when the request was accepted.
    std::function<bool()> PowerOffSystem;
    // Ends the program the way the user's own close does: after the exit
    // question (whose default keeps it running) and the projects' questions.
    std::function<void()> RequestCloseAsking;

    // ---- Control track (filled by the control manager) ---------------------
    // Each search answers the position of the control command it found and
    // remembers that command for the on-jump-here step; none when it found
    // none (unset: none).
    std::function<std::optional<int64_t>(int64_t Position, uint32_t Channel)> ControlCommand_NextPosition;
    std::function<std::optional<int64_t>(int64_t Position, uint32_t Channel)> ControlCommand_PrevPosition;
    std::function<std::optional<int64_t>(int64_t Position)> ControlCommand_NextPositionByID;
    std::function<std::optional<int64_t>(int64_t Position)> ControlCommand_PrevPositionByID;
    std::function<std::optional<int64_t>(int Number)> ControlCommand_PositionOfCommandNo;
    std::function<std::optional<int64_t>(const QString& ID)> ControlCommand_PositionOfCommandWithID;

    // ---- Visual output manager, renderer and instance-link server ----------
    // (Output on and off, full screen, the freeze screen's begin and end and
    // the global freeze come from the visual output manager's and the
    // renderer's own services, the linked clients' freeze from the instance
    // link's.)

    // ---- Output window (filled by the window layer) ------------------------
    std::function<void(TScreenWindowState State)> SetScreenWindowState;
    std::function<bool()> ScreenMinimized;
    std::function<void(bool Visible)> SetScreenVisible;
    std::function<void(int Left, int Top)> SetScreenPosition;
    std::function<void(int Width, int Height)> SetScreenSize;
    // The output window stays above other windows.
    std::function<void(bool OnTop)> SetScreenStayOnTop;

    // ---- Devices -----------------------------------------------------------
    // PJLink client window: sends a command line, or a power, input or mute
    // command, to the listed or all connected clients.
    std::function<void(const QString& Text)> PJLink_SendData;
    // Network I/O adapters: count, active, send one line (8-bit text).
    std::function<int()> LanAdapterCount;
    std::function<bool(int Index)> LanAdapterActive;
    std::function<void(int Index, const QByteArray& Line)> LanAdapterSendStr;
};

void SetRemoteCommandServices(const TRemoteCommandServices& Services);
const TRemoteCommandServices& RemoteCommandServices();
