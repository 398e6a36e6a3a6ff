#pragma once
// The main window's transport actions: start, pause and stop, the area and
// scroll modes, the jumps, the position steps, the playback speed, the
// playback volume and the system master volume, with the texts that report
// them. The transport itself (status, clock, position, rate) belongs to the
// global media manager; these actions only call it.
//
// Main thread only, except the texts, which other threads read under their
// locks.

#include "services/ControlTrackServices.h"
#include "timeline/GlobalMedia_Types.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class QAction;
class QMenu;
class TFormMehrspurEditor;

// The transport actions of the main window and the state behind them.
class TMainWindowTransport : public QObject {
    Q_OBJECT

public:
    explicit TMainWindowTransport(TFormMehrspurEditor* Window);

    // The master clock in milliseconds; tests hand in their own.
    std::function<int64_t()> NowMS;
    // The modifier keys of the input being handled (those of the key press
    // that triggered a shortcut, not the keyboard's state by the time it is
    // handled) and whether a mouse button is down; tests hand in their own.
    std::function<Qt::KeyboardModifiers()> HeldModifiers;

    // ---- start, pause, stop (Sender may be null) ---------------------------
    void Global_StartPlaying(QObject* Sender);
    void Global_PausePlaying(QObject* Sender);
    void Global_StopPlaying(QObject* Sender);
    // Toggles thinned to one per 100 ms (the two share the time stamp).
    void StartPause(QObject* Sender);
    void StopPause(QObject* Sender);

    // ---- modes -------------------------------------------------------------
    TPlayMode PlayMode() const;
    void SetPlayMode(TPlayMode Value);
    TScrollMode ScrollMode() const;
    void SetScrollMode(TScrollMode Value);
    void SetContinue(bool On);
    void ToggleContinue();

    // ---- jumps and steps ---------------------------------------------------
    void Goto_0();
    void Goto_AreaStart();
    void Goto_AreaEnd();
    void Goto_NextControlCommand();
    void Goto_PrevControlCommand();
    void Goto_ID();
    // Appends one character to the typed ID.
    void ID_Add(QChar Character);
    // Steps thinned to one per 50 ms; the step follows the held modifiers.
    void GlobalPosition_Next(QObject* Sender);
    void GlobalPosition_Prev(QObject* Sender);

    // ---- speed -------------------------------------------------------------
    void Speed_Faster();
    void Speed_Slower();
    void Speed_ResetToOne();
    void Speed_Toggle();
    void Speed_DefaultBackwards();
    void Speed_DefaultSlowmotion();
    // The speed slider moved by the user to Value (rate x 1000).
    void SpeedSliderChanged(int Value);

    // ---- playback volume (0..100) ------------------------------------------
    void ChangePlaybackVolume(int Value);
    void Volume_Up();
    void Volume_Down();
    // A double-click on the volume label: 0 at full volume, else 100.
    void PlaybackVolumeLabelDoubleClick();

    // ---- system master volume (0..65535) -----------------------------------
    static constexpr int ApplicationVolumeMax = 65535;
    void ChangeApplicationVolume(int Value, bool SetInPercent);
    void MasterVolume_Up();
    void MasterVolume_Down();
    void ApplicationVolumeMute(bool On);
    void ApplicationVolumeMuteToggle();
    // Reads the system volume and mute and refreshes the texts when either
    // changed since the last refresh.
    void AudioMixer_SystemControlChange();
    int ApplicationVolumePercent() const;
    int ApplicationVolumeSliderValue() const { return FApplicationVolumeSlider; }

    // ---- texts read by other threads ---------------------------------------
    QString VolumeInfoStr() const;
    QString PlaybackVolumeString() const;
    QString ApplicationVolumeInfoStr() const;
    int64_t TimeUntilShowVolumeInfoStrOnScreen() const;
    int64_t TimeUntilShowSpeedInfoStrOnScreen() const;

    // ---- actions -----------------------------------------------------------
    QAction* Action_Playback_Start = nullptr;
    QAction* Action_Playback_Pause = nullptr;
    QAction* Action_Playback_Stop = nullptr;
    QAction* Action_Playback_StartPause = nullptr;
    QAction* Action_Playback_StopPause = nullptr;
    QAction* Action_Playback_Playmode = nullptr;
    QAction* Action_Playback_Playmode_Normal = nullptr;
    QAction* Action_Playback_Playmode_Looparea = nullptr;
    QAction* Action_Playback_Playmode_Excludearea = nullptr;
    QAction* Action_Playback_Scrollmode = nullptr;
    QAction* Action_Playback_ScrollMode_Noscrolling = nullptr;
    QAction* Action_Playback_ScrollMode_Pagescrolling = nullptr;
    QAction* Action_Playback_ScrollMode_Softscrolling = nullptr;
    QAction* Action_Playback_Continue_ON = nullptr;
    QAction* Action_Playback_Continue_OFF = nullptr;
    QAction* Action_Playback_Continue_Toggle = nullptr;
    QAction* Action_Goto_0 = nullptr;
    QAction* Action_Goto_AreaStart = nullptr;
    QAction* Action_Goto_AreaEnd = nullptr;
    QAction* Action_Goto_NextControlCommand = nullptr;
    QAction* Action_Goto_PrevControlCommand = nullptr;
    QAction* Action_Goto_ID = nullptr;
    QAction* Action_ID_Add[12] = {};  // "0".."9", ".", ":"
    QAction* Action_ShortCut_GlobalPosition_Next = nullptr;
    QAction* Action_ShortCut_GlobalPosition_Prev = nullptr;
    QAction* Action_Speed_Faster = nullptr;
    QAction* Action_Speed_Slower = nullptr;
    QAction* Action_Speed_ResetToOne = nullptr;
    QAction* Action_Playback_Speed_Toggle = nullptr;
    QAction* Action_Playback_Speed_Default_Vorwards = nullptr;
    QAction* Action_Playback_Speed_Default_Backwards = nullptr;
    QAction* Action_Playback_Speed_Default_Slowmotion_Vorwards = nullptr;
    QAction* Action_SpeedINC_AV_LoopePlayer = nullptr;
    QAction* Action_SpeedDEC_AV_LoopePlayer = nullptr;
    QAction* Action_PlaybackVolumeUP = nullptr;
    QAction* Action_PlaybackVolumeDOWN = nullptr;
    QAction* Action_ApplicationVolumeUp = nullptr;
    QAction* Action_ApplicationVolumeDown = nullptr;
    QAction* Action_ApplicationVolumeMuteON = nullptr;
    QAction* Action_ApplicationVolumeMuteOFF = nullptr;
    QAction* Action_ApplicationVolumeMuteTOGGLE = nullptr;

    // Fills the playback menu.
    void FillMenu(QMenu* Menu);

private:
    void CreateActions();
    void Step(bool Next);
    void JumpTo(int64_t Position);
    bool FreeCameraBlocksKeys() const;
    void SetRateFromKeys(double Rate);
    void ShowSpeedOnScreen();
    void ApplyStatus(TMediaStatus Status, QObject* Sender);

    TFormMehrspurEditor* FWindow;
    int64_t FLastToggleTime = -1000000;
    bool GlobalPositionPrevNext_Rekursion = false;
    int64_t NextGlobalPositionPrevNext = -1000000;
    int SysVol = 0;
    bool SysMute = false;
    bool AudioMixer_SystemControlChangeRekursion = false;
    int FApplicationVolumeSlider = 0;

    // Guards the volume information below.
    mutable std::mutex FCurrentInformationsStr_CS;
    int FCurrentApplicationVolumePercent = 0;
    QString FCurrentApplicationVolumeInfoStr;
    QString FCurrentPlaybackVolumeString;
    int64_t FTimeUntilShowVolumeInfoStrOnScreen = 0;
    int64_t FTimeUntilShowSpeedInfoStrOnScreen = 0;
};
