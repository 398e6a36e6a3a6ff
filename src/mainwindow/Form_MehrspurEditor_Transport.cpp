/*
 * Builds the playback actions of the main window and turns their triggers into calls on the global
 * media manager, the window's main pass and the audio, video, control-track and visual-output
 * services. The constructor creates the actions first and only then applies the starting modes and
 * reads the system volume, because those steps write to the actions. Most handlers read the
 * current state, work out a new value and hand it on, and some read it back for display. Info
 * texts, the volume percentage and the show-until times are written by the handlers and returned
 * by the getters under one mutex.
 */
#include "mainwindow/Form_MehrspurEditor_Transport.h"

#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "services/AudioServices.h"
#include "services/VideoServices.h"
#include "services/VisualOutputServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QActionGroup>
#include <QGuiApplication>
#include <QMenu>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace {

// Smallest gap between two accepted start/pause or stop/pause toggles. Both toggles measure it
// against the same FLastToggleTime.
constexpr int64_t cToggleThinningMS = 100;
// Smallest gap between the end of one position step and the start of the next, so a held key
// cannot queue steps faster than they are carried out.
constexpr int64_t cStepThinningMS = 50;
// Added to the current tick to give the moment until which a changed speed or volume stays on
// screen.
constexpr int64_t cShowOnScreenMS = 1000;
// Play positions count in units of 100 ns, so one millisecond is 10000 units and one second is
// 10000000. Step relies on this both for its step sizes and for cutting to whole milliseconds.
constexpr int64_t cUnitsPerMS = 10000;
const QString cNoSystemMixerText = QStringLiteral("Application volume: this machine has no system mixer");

// Rounds to the nearest integer, ties to even.
double RoundEven(double Value) { return std::nearbyint(Value); }

// The parent owns the new action, so nobody deletes it by hand. An empty hint leaves the tool tip
// unset, and Qt then derives one from the caption; the object name is what a lookup by name would
// find, so it has to stay unique under the parent.
QAction* MakeTransportAction(QObject* Parent, const char* Name, const QString& Caption, const QString& Hint = {},
                             const QKeySequence& Key = {}) {
    auto* action = new QAction(Caption, Parent);
    action->setObjectName(QString::fromLatin1(Name));
    if (!Hint.isEmpty()) {
        action->setToolTip(Hint);
        action->setStatusTip(Hint);
    }
    if (!Key.isEmpty()) action->setShortcut(Key);
    return action;
}

// Reads the global pointer afresh on each call and may return null, so callers test the result
// before using it.
TGlobalMediaManager* Transport() { return GlobalMediaManager; }

}  // namespace

// Window must not be null here: setting the play and scroll mode goes through its MainPass(),
// which therefore has to be usable before this object is built.
TMainWindowTransport::TMainWindowTransport(TFormMehrspurEditor* Window) : QObject(Window), FWindow(Window) {
    setObjectName(QStringLiteral("MainWindowTransport"));
    // Clock and modifier keys are reached through function members, so they can be replaced
    // without touching the handlers. They are set before anything else runs because the volume
    // refresh at the end of the constructor may already ask for the time.
    NowMS = [] { return GlobalGetTickCount(); };
    HeldModifiers = [] { return QGuiApplication::keyboardModifiers(); };
    CreateActions();
    // From here on the actions must exist, since both mode setters check one of them and the
    // volume refresh sets the mute action.
    SetPlayMode(pmNormal);
    SetScrollMode(smNone);
    AudioMixer_SystemControlChange();
}

// Creates each action once and connects it to its handler. The connections use this object as
// context, so Qt drops them when it is destroyed, and the lambdas cannot run on a dead object.
void TMainWindowTransport::CreateActions() {
    const QString startPauseHint = QStringLiteral(" playback (SPACE toggles start / pause)");
    Action_Playback_Start = MakeTransportAction(this, "Action_Playback_Start", QStringLiteral("Start"),
                                                QStringLiteral("Start") + startPauseHint);
    Action_Playback_Pause = MakeTransportAction(this, "Action_Playback_Pause", QStringLiteral("Pause"),
                                                QStringLiteral("Pause") + startPauseHint);
    Action_Playback_Stop =
        MakeTransportAction(this, "Action_Playback_Stop", QStringLiteral("Stop"), QStringLiteral("Stops playback"));
    Action_Playback_StartPause = MakeTransportAction(
        this, "Action_Playback_StartPause", QStringLiteral("Toggle Start / Pause"), QStringLiteral("Toggles playback"));
    Action_Playback_StopPause =
        MakeTransportAction(this, "Action_Playback_StopPause", QStringLiteral("Toggle Stop / Pause"),
                            QStringLiteral("Toggles playback (stopped - paused)"));
    connect(Action_Playback_Start, &QAction::triggered, this, [this] { Global_StartPlaying(FWindow); });
    connect(Action_Playback_Pause, &QAction::triggered, this, [this] { Global_PausePlaying(FWindow); });
    connect(Action_Playback_Stop, &QAction::triggered, this, [this] { Global_StopPlaying(FWindow); });
    connect(Action_Playback_StartPause, &QAction::triggered, this, [this] { StartPause(FWindow); });
    connect(Action_Playback_StopPause, &QAction::triggered, this, [this] { StopPause(FWindow); });

    // Area and scroll modes: the parent action shows the chosen mode's hint.
    Action_Playback_Playmode = MakeTransportAction(this, "Action_Playback_Playmode", QStringLiteral("Area mode"));
    // Marks that no mode has been applied yet. Without it the SetPlayMode(pmNormal) in the
    // constructor could take its early return when the main pass already holds pmNormal, and no
    // action would be checked.
    Action_Playback_Playmode->setData(-1);
    Action_Playback_Playmode_Normal =
        MakeTransportAction(this, "Action_Playback_Playmode_Normal", QStringLiteral("Normal"),
                            QStringLiteral("Ignore area, simply run through it"));
    Action_Playback_Playmode_Looparea = MakeTransportAction(
        this, "Action_Playback_Playmode_Looparea", QStringLiteral("Loop area"),
        QStringLiteral("If locator reaches the end of the area, playback is restarted from the beginning of it"));
    Action_Playback_Playmode_Excludearea = MakeTransportAction(
        this, "Action_Playback_Playmode_Excludearea", QStringLiteral("Exclude area"),
        QStringLiteral("If locator reaches the start of the area, playback is resumed at the end of it"));
    // An action group is exclusive by default, so checking one mode unchecks the other two.
    // SetPlayMode and SetScrollMode rely on this and only ever check the chosen action.
    auto* playModes = new QActionGroup(this);
    for (QAction* a :
         {Action_Playback_Playmode_Normal, Action_Playback_Playmode_Looparea, Action_Playback_Playmode_Excludearea}) {
        a->setCheckable(true);
        playModes->addAction(a);
    }
    // Connected to triggered and not to toggled: setChecked() inside SetPlayMode emits only
    // toggled, so applying a mode from code does not come back here.
    connect(Action_Playback_Playmode_Normal, &QAction::triggered, this, [this] { SetPlayMode(pmNormal); });
    connect(Action_Playback_Playmode_Looparea, &QAction::triggered, this, [this] { SetPlayMode(pmLoopBereich); });
    connect(Action_Playback_Playmode_Excludearea, &QAction::triggered, this, [this] { SetPlayMode(pmExcludeBereich); });

    Action_Playback_Scrollmode = MakeTransportAction(this, "Action_Playback_Scrollmode", QStringLiteral("Scroll mode"));
    Action_Playback_ScrollMode_Noscrolling =
        MakeTransportAction(this, "Action_Playback_ScrollMode_Noscrolling", QStringLiteral("No scrolling"),
                            QStringLiteral("Do nothing if locator runs out of the window"));
    Action_Playback_ScrollMode_Pagescrolling =
        MakeTransportAction(this, "Action_Playback_ScrollMode_Pagescrolling", QStringLiteral("Page scrolling"),
                            QStringLiteral("Always scroll the window below the locator"));
    Action_Playback_ScrollMode_Softscrolling =
        MakeTransportAction(this, "Action_Playback_ScrollMode_Softscrolling", QStringLiteral("Soft scrolling"),
                            QStringLiteral("Always scroll the window below the locator"));
    auto* scrollModes = new QActionGroup(this);
    for (QAction* a : {Action_Playback_ScrollMode_Noscrolling, Action_Playback_ScrollMode_Pagescrolling,
                       Action_Playback_ScrollMode_Softscrolling}) {
        a->setCheckable(true);
        scrollModes->addAction(a);
    }
    connect(Action_Playback_ScrollMode_Noscrolling, &QAction::triggered, this, [this] { SetScrollMode(smNone); });
    connect(Action_Playback_ScrollMode_Pagescrolling, &QAction::triggered, this, [this] { SetScrollMode(smPages); });
    connect(Action_Playback_ScrollMode_Softscrolling, &QAction::triggered, this, [this] { SetScrollMode(smSoft); });

    Action_Playback_Continue_ON = MakeTransportAction(
        this, "Action_Playback_Continue_ON", QStringLiteral("Continue playback ON"),
        QStringLiteral("Continue on: the next jump point (a goto action or the area) is ignored once"));
    Action_Playback_Continue_OFF =
        MakeTransportAction(this, "Action_Playback_Continue_OFF", QStringLiteral("Continue playback OFF"),
                            QStringLiteral("Continue off: Normal playback behaviour..."));
    Action_Playback_Continue_Toggle =
        MakeTransportAction(this, "Action_Playback_Continue_Toggle", QStringLiteral("Continue Toggle"),
                            QStringLiteral("Toggles continue state..."));
    // The continue actions are not checkable. The flag itself lives in the control-track services,
    // and only the toggle shows it, by its icon.
    connect(Action_Playback_Continue_ON, &QAction::triggered, this, [this] { SetContinue(true); });
    connect(Action_Playback_Continue_OFF, &QAction::triggered, this, [this] { SetContinue(false); });
    connect(Action_Playback_Continue_Toggle, &QAction::triggered, this, [this] { ToggleContinue(); });

    // Jumps.
    Action_Goto_0 = MakeTransportAction(this, "Action_Goto_0", QStringLiteral("Goto 0"),
                                        QStringLiteral("Set playposition to zero"));
    Action_Goto_AreaStart = MakeTransportAction(this, "Action_Goto_AreaStart", QStringLiteral("Goto area-start"));
    Action_Goto_AreaEnd = MakeTransportAction(this, "Action_Goto_AreaEnd", QStringLiteral("Goto area-end"));
    Action_Goto_NextControlCommand =
        MakeTransportAction(this, "Action_Goto_NextControlCommand", QStringLiteral("Goto next control-command"));
    Action_Goto_PrevControlCommand =
        MakeTransportAction(this, "Action_Goto_PrevControlCommand", QStringLiteral("Goto previous control-command"));
    Action_Goto_ID =
        MakeTransportAction(this, "Action_Goto_ID", QStringLiteral("Goto control-command with current ID"));
    connect(Action_Goto_0, &QAction::triggered, this, [this] { Goto_0(); });
    connect(Action_Goto_AreaStart, &QAction::triggered, this, [this] { Goto_AreaStart(); });
    connect(Action_Goto_AreaEnd, &QAction::triggered, this, [this] { Goto_AreaEnd(); });
    connect(Action_Goto_NextControlCommand, &QAction::triggered, this, [this] { Goto_NextControlCommand(); });
    connect(Action_Goto_PrevControlCommand, &QAction::triggered, this, [this] { Goto_PrevControlCommand(); });
    connect(Action_Goto_ID, &QAction::triggered, this, [this] { Goto_ID(); });

    // Names and characters belong together by index: entry 10 is the point and entry 11 the colon.
    // A change to one table needs the same change in the other, and the length 12 has to fit the
    // Action_ID_Add array.
    static const char* const idNames[12] = {"Action_ID_Add_0", "Action_ID_Add_1",     "Action_ID_Add_2",
                                            "Action_ID_Add_3", "Action_ID_Add_4",     "Action_ID_Add_5",
                                            "Action_ID_Add_6", "Action_ID_Add_7",     "Action_ID_Add_8",
                                            "Action_ID_Add_9", "Action_ID_Add_Point", "Action_ID_Add_DoublePoint"};
    static const char idChars[12] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', ':'};
    for (int i = 0; i < 12; ++i) {
        // Captured by value in the lambda below, so each action keeps its own character after the
        // loop has moved on.
        const QChar c = QLatin1Char(idChars[i]);
        Action_ID_Add[i] = MakeTransportAction(this, idNames[i], QStringLiteral("ID: add \"%1\"").arg(c));
        connect(Action_ID_Add[i], &QAction::triggered, this, [this, c] { ID_Add(c); });
    }

    Action_ShortCut_GlobalPosition_Next =
        MakeTransportAction(this, "Action_ShortCut_GlobalPosition_Next", QStringLiteral("Fast vorward"));
    Action_ShortCut_GlobalPosition_Prev =
        MakeTransportAction(this, "Action_ShortCut_GlobalPosition_Prev", QStringLiteral("Fast backward"));
    connect(Action_ShortCut_GlobalPosition_Next, &QAction::triggered, this, [this] { GlobalPosition_Next(FWindow); });
    connect(Action_ShortCut_GlobalPosition_Prev, &QAction::triggered, this, [this] { GlobalPosition_Prev(FWindow); });

    // Speed.
    Action_Speed_Faster = MakeTransportAction(this, "Action_Speed_Faster", QStringLiteral("Faster "));
    Action_Speed_Slower = MakeTransportAction(this, "Action_Speed_Slower", QStringLiteral("Slower"));
    Action_Speed_ResetToOne =
        MakeTransportAction(this, "Action_Speed_ResetToOne", QStringLiteral("Reset to normal-speed"));
    Action_Playback_Speed_Toggle =
        MakeTransportAction(this, "Action_Playback_Speed_Toggle", QStringLiteral("Toggle direction"));
    Action_Playback_Speed_Default_Vorwards =
        MakeTransportAction(this, "Action_Playback_Speed_Default_Vorwards", QStringLiteral("Default: forwards"));
    Action_Playback_Speed_Default_Backwards =
        MakeTransportAction(this, "Action_Playback_Speed_Default_Backwards", QStringLiteral("Default: backwards"));
    Action_Playback_Speed_Default_Slowmotion_Vorwards = MakeTransportAction(
        this, "Action_Playback_Speed_Default_Slowmotion_Vorwards", QStringLiteral("Default: slow motion forwards"));
    Action_SpeedINC_AV_LoopePlayer =
        MakeTransportAction(this, "Action_SpeedINC_AV_LoopePlayer", QStringLiteral("Loop players: faster"));
    Action_SpeedDEC_AV_LoopePlayer =
        MakeTransportAction(this, "Action_SpeedDEC_AV_LoopePlayer", QStringLiteral("Loop players: slower"));
    // Hidden from the menus, their keys still act: an action made invisible
    // would lose its shortcut, so they hang on the window itself.
    if (FWindow) FWindow->addActions({Action_SpeedINC_AV_LoopePlayer, Action_SpeedDEC_AV_LoopePlayer});
    connect(Action_Speed_Faster, &QAction::triggered, this, [this] { Speed_Faster(); });
    connect(Action_Speed_Slower, &QAction::triggered, this, [this] { Speed_Slower(); });
    connect(Action_Speed_ResetToOne, &QAction::triggered, this, [this] { Speed_ResetToOne(); });
    connect(Action_Playback_Speed_Toggle, &QAction::triggered, this, [this] { Speed_Toggle(); });
    // Default forwards is the same as the reset to normal speed: both set a rate of 1.0, show it
    // on screen and are held back while the free camera is dragged.
    connect(Action_Playback_Speed_Default_Vorwards, &QAction::triggered, this, [this] { Speed_ResetToOne(); });
    connect(Action_Playback_Speed_Default_Backwards, &QAction::triggered, this, [this] { Speed_DefaultBackwards(); });
    connect(Action_Playback_Speed_Default_Slowmotion_Vorwards, &QAction::triggered, this,
            [this] { Speed_DefaultSlowmotion(); });
    // These two change the loop players by a relative 0.1 through the video services. They leave
    // the playback rate of the media manager alone, and nothing happens when the service is not
    // set.
    connect(Action_SpeedINC_AV_LoopePlayer, &QAction::triggered, this,
            [] { CallIfSet(VideoServices().ChangeLoopPlayersSpeed, 0.1); });
    connect(Action_SpeedDEC_AV_LoopePlayer, &QAction::triggered, this,
            [] { CallIfSet(VideoServices().ChangeLoopPlayersSpeed, -0.1); });

    // Volumes.
    Action_PlaybackVolumeUP =
        MakeTransportAction(this, "Action_PlaybackVolumeUP", QStringLiteral("Playback-volume: UP"));
    Action_PlaybackVolumeDOWN =
        MakeTransportAction(this, "Action_PlaybackVolumeDOWN", QStringLiteral("Playback-volume: DOWN"));
    Action_ApplicationVolumeUp =
        MakeTransportAction(this, "Action_ApplicationVolumeUp", QStringLiteral("Application-volume: UP"));
    Action_ApplicationVolumeDown =
        MakeTransportAction(this, "Action_ApplicationVolumeDown", QStringLiteral("Application-volume: DOWN"));
    Action_ApplicationVolumeMuteON =
        MakeTransportAction(this, "Action_ApplicationVolumeMuteON", QStringLiteral("Mute application volume"));
    Action_ApplicationVolumeMuteOFF =
        MakeTransportAction(this, "Action_ApplicationVolumeMuteOFF", QStringLiteral("Un-mute application volume"),
                            QStringLiteral("UN-mute application volume"));
    Action_ApplicationVolumeMuteTOGGLE =
        MakeTransportAction(this, "Action_ApplicationVolumeMuteTOGGLE", QStringLiteral("M"),
                            QStringLiteral("Toggles muting application volume"));
    // A click on a checkable action flips its check mark before triggered is emitted, so the mark
    // can briefly differ from the real mute state until the refresh corrects it.
    Action_ApplicationVolumeMuteTOGGLE->setCheckable(true);
    connect(Action_PlaybackVolumeUP, &QAction::triggered, this, [this] { Volume_Up(); });
    connect(Action_PlaybackVolumeDOWN, &QAction::triggered, this, [this] { Volume_Down(); });
    connect(Action_ApplicationVolumeUp, &QAction::triggered, this, [this] { MasterVolume_Up(); });
    connect(Action_ApplicationVolumeDown, &QAction::triggered, this, [this] { MasterVolume_Down(); });
    connect(Action_ApplicationVolumeMuteON, &QAction::triggered, this, [this] { ApplicationVolumeMute(true); });
    connect(Action_ApplicationVolumeMuteOFF, &QAction::triggered, this, [this] { ApplicationVolumeMute(false); });
    // The checked state follows the system, not the click: the refresh sets it.
    connect(Action_ApplicationVolumeMuteTOGGLE, &QAction::triggered, this, [this] { ApplicationVolumeMuteToggle(); });
}

// Adds the existing actions, so their check marks, icons and enabled states are shared with other
// places that show them. The menu does not own these actions but does own the submenus it creates.
// Calling this twice for the same menu would add the submenus a second time.
void TMainWindowTransport::FillMenu(QMenu* Menu) {
    Menu->addAction(Action_Playback_Start);
    Menu->addAction(Action_Playback_Pause);
    Menu->addAction(Action_Playback_Stop);
    Menu->addAction(Action_Playback_StartPause);
    Menu->addAction(Action_Playback_StopPause);
    Menu->addSeparator();
    // The submenu is built from the single mode actions; Action_Playback_Playmode, which mirrors
    // the chosen mode, is not put in this menu. The same goes for the scroll mode below.
    QMenu* playMode = Menu->addMenu(QStringLiteral("Area mode"));
    playMode->setObjectName(QStringLiteral("MI_Playback_Playmode"));
    playMode->addActions(
        {Action_Playback_Playmode_Normal, Action_Playback_Playmode_Looparea, Action_Playback_Playmode_Excludearea});
    QMenu* scrollMode = Menu->addMenu(QStringLiteral("Scroll mode"));
    scrollMode->setObjectName(QStringLiteral("MI_Playback_Scrollmode"));
    scrollMode->addActions({Action_Playback_ScrollMode_Noscrolling, Action_Playback_ScrollMode_Pagescrolling,
                            Action_Playback_ScrollMode_Softscrolling});
    QMenu* continueMenu = Menu->addMenu(QStringLiteral("Continue playback"));
    continueMenu->setObjectName(QStringLiteral("MI_Playback_Continue"));
    continueMenu->addActions(
        {Action_Playback_Continue_ON, Action_Playback_Continue_OFF, Action_Playback_Continue_Toggle});
    Menu->addSeparator();
    QMenu* gotoMenu = Menu->addMenu(QStringLiteral("Goto"));
    gotoMenu->setObjectName(QStringLiteral("MI_Playback_Goto"));
    gotoMenu->addActions({Action_Goto_0, Action_Goto_AreaStart, Action_Goto_AreaEnd, Action_Goto_NextControlCommand,
                          Action_Goto_PrevControlCommand, Action_Goto_ID});
    gotoMenu->addSeparator();
    gotoMenu->addActions({Action_ShortCut_GlobalPosition_Next, Action_ShortCut_GlobalPosition_Prev});
    QMenu* idMenu = gotoMenu->addMenu(QStringLiteral("Control-command ID"));
    idMenu->setObjectName(QStringLiteral("MI_Playback_ID"));
    // Follows the array order, so the menu shows 0 to 9, then the point, then the colon.
    for (QAction* a : Action_ID_Add) idMenu->addAction(a);
    QMenu* speed = Menu->addMenu(QStringLiteral("Speed"));
    speed->setObjectName(QStringLiteral("MI_Playback_Speed"));
    speed->addActions({Action_Speed_Faster, Action_Speed_Slower, Action_Speed_ResetToOne, Action_Playback_Speed_Toggle,
                       Action_Playback_Speed_Default_Vorwards, Action_Playback_Speed_Default_Backwards,
                       Action_Playback_Speed_Default_Slowmotion_Vorwards});
    QMenu* volume = Menu->addMenu(QStringLiteral("Volume"));
    volume->setObjectName(QStringLiteral("MI_Playback_Volume"));
    volume->addActions({Action_PlaybackVolumeUP, Action_PlaybackVolumeDOWN});
    volume->addSeparator();
    volume->addActions({Action_ApplicationVolumeUp, Action_ApplicationVolumeDown, Action_ApplicationVolumeMuteON,
                        Action_ApplicationVolumeMuteOFF, Action_ApplicationVolumeMuteTOGGLE});
}

// ---------------------------------------------------------------------------
// Start, pause, stop
// ---------------------------------------------------------------------------

void TMainWindowTransport::ApplyStatus(TMediaStatus Status, QObject* /*Sender*/) {
    // The pointer is used unchecked: the three Global_ methods that call this have already tested
    // it.
    TGlobalMediaManager* transport = Transport();
    transport->NextStartPlaybackTime_Reset();
    transport->SetStatus(Status);
    // The status to restore after a system resume.
    if (!transport->WM_POWERBROADCAST_Suspended.load())
        transport->WM_POWERBROADCAST_Suspended_mStatus.store(transport->Status());
}

void TMainWindowTransport::Global_StartPlaying(QObject* Sender) {
    // The pending start request is cleared first, even when the lines below refuse to start, so a
    // refused request does not stay behind.
    FWindow->MainPass().StartPlaying.store(false);
    TGlobalMediaManager* transport = Transport();
    // Starting while already playing is ignored here, so the next start time is not reset in the
    // middle of playback. Pause and stop have no such test and apply their status again.
    if (!transport || !transport->MehrSpurControl() || transport->Status() == msPlaying) return;
    ApplyStatus(msPlaying, Sender);
}

void TMainWindowTransport::Global_PausePlaying(QObject* Sender) {
    TGlobalMediaManager* transport = Transport();
    if (!transport || !transport->MehrSpurControl()) return;
    ApplyStatus(msPaused, Sender);
}

void TMainWindowTransport::Global_StopPlaying(QObject* Sender) {
    TGlobalMediaManager* transport = Transport();
    if (!transport || !transport->MehrSpurControl()) return;
    ApplyStatus(msStopped, Sender);
}

// Playing becomes paused; paused or stopped becomes playing. A call within 100 ms of the last
// accepted toggle is dropped: after a toggle that ended at tick 5000, one at 5099 is ignored and
// one at 5100 is accepted.
void TMainWindowTransport::StartPause(QObject* /*Sender*/) {
    const int64_t now = NowMS();
    if (now - FLastToggleTime < cToggleThinningMS) return;
    TGlobalMediaManager* transport = Transport();
    if (transport && transport->MehrSpurControl()) {
        if (transport->Status() == msPlaying)
            Global_PausePlaying(FWindow);
        else
            Global_StartPlaying(FWindow);
    }
    // Taken anew after the status change, so the time the change itself needed does not count
    // towards the gap. A dropped call returns earlier and does not extend the wait.
    FLastToggleTime = NowMS();
}

// Stopped becomes paused; playing or paused becomes stopped. It shares its time stamp with
// StartPause, so either toggle also blocks the other for 100 ms.
void TMainWindowTransport::StopPause(QObject* /*Sender*/) {
    const int64_t now = NowMS();
    if (now - FLastToggleTime < cToggleThinningMS) return;
    TGlobalMediaManager* transport = Transport();
    if (transport && transport->MehrSpurControl()) {
        if (transport->Status() == msStopped)
            Global_PausePlaying(FWindow);
        else
            Global_StopPlaying(FWindow);
    }
    FLastToggleTime = NowMS();
}

// ---------------------------------------------------------------------------
// Modes
// ---------------------------------------------------------------------------

TPlayMode TMainWindowTransport::PlayMode() const { return FWindow->MainPass().Playmode; }

// The main pass holds the mode that counts; the data of the parent action records which mode the
// actions show. The method returns early only when both already agree with Value, so a mode
// changed directly in the main pass still gets its actions updated on the next call.
void TMainWindowTransport::SetPlayMode(TPlayMode Value) {
    TPlayMode& mode = FWindow->MainPass().Playmode;
    if (Value == mode && Action_Playback_Playmode->data().toInt() == int(Value)) return;
    mode = Value;
    Action_Playback_Playmode->setData(int(Value));
    // Any value other than pmNormal and pmLoopBereich ends up at the exclude action, so a new mode
    // would need its own branch here.
    QAction* chosen = Value == pmNormal        ? Action_Playback_Playmode_Normal
                      : Value == pmLoopBereich ? Action_Playback_Playmode_Looparea
                                               : Action_Playback_Playmode_Excludearea;
    chosen->setChecked(true);
    // Icon and hints are copies taken at this moment. Changing them on a mode action later does
    // not reach the parent until a mode is applied again.
    Action_Playback_Playmode->setIcon(chosen->icon());
    Action_Playback_Playmode->setToolTip(chosen->toolTip());
    Action_Playback_Playmode->setStatusTip(chosen->statusTip());
}

TScrollMode TMainWindowTransport::ScrollMode() const { return FWindow->MainPass().ScrollMode; }

// Has no early return, unlike SetPlayMode, so setting the same mode again refreshes the copied
// icon and hints. Step reads the mode from the main pass to decide whether the view follows the
// position.
void TMainWindowTransport::SetScrollMode(TScrollMode Value) {
    FWindow->MainPass().ScrollMode = Value;
    QAction* chosen = Value == smNone    ? Action_Playback_ScrollMode_Noscrolling
                      : Value == smPages ? Action_Playback_ScrollMode_Pagescrolling
                                         : Action_Playback_ScrollMode_Softscrolling;
    chosen->setChecked(true);
    Action_Playback_Scrollmode->setIcon(chosen->icon());
    Action_Playback_Scrollmode->setToolTip(chosen->toolTip());
    Action_Playback_Scrollmode->setStatusTip(chosen->statusTip());
}

// Passes the flag on and leaves the icon of the toggle action as it is; only ToggleContinue
// updates that.
void TMainWindowTransport::SetContinue(bool On) { CallIfSet(ControlTrackServices().SetIgnoreActionNextRun, On); }

void TMainWindowTransport::ToggleContinue() {
    const TControlTrackServices& S = ControlTrackServices();
    // A missing service counts as off, so the toggle then asks for on, which has no effect either.
    const bool on = !CallOr(ControlTrackServices().IgnoreActionNextRun, false);
    CallIfSet(S.SetIgnoreActionNextRun, on);
    // Asked again after setting, so the icon shows what the service really holds. Without a
    // service this stays false and the off icon is shown.
    const bool now = CallOr(ControlTrackServices().IgnoreActionNextRun, false);
    Action_Playback_Continue_Toggle->setIcon(now ? Action_Playback_Continue_ON->icon()
                                                 : Action_Playback_Continue_OFF->icon());
}

// ---------------------------------------------------------------------------
// Jumps and steps
// ---------------------------------------------------------------------------

bool TMainWindowTransport::FreeCameraBlocksKeys() const {
    // Without a visual-output service nothing is being dragged and the keys stay active. Single
    // steps, the jumps to the next and previous command, and faster, slower and reset ask this
    // before they act.
    return CallOr(VisualOutputServices().FreeCameraDragging, false);
}

// Common path of the jumps: the freeze call comes before the position is changed, and that order
// has to stay. Step does not come through here and sets the position directly, without a freeze.
void TMainWindowTransport::JumpTo(int64_t Position) {
    TGlobalMediaManager* transport = Transport();
    if (!transport) return;
    if (IMirevoManager* mirevo = transport->MirevoManager()) mirevo->BeginGlobalFreezeScreenIfEnabled();
    transport->SetPlayPosition(Position);
}

void TMainWindowTransport::Goto_0() {
    if (!Transport()) return;
    JumpTo(0);
    // Takes the position back from the manager instead of assuming 0, so the locator matches what
    // was really set. Of the jumps, only this one moves the locator itself.
    if (TMehrSpurControl* control = FWindow->ActiveMehrSpurControl()) control->SetLocator(Transport()->PlayPosition());
}

void TMainWindowTransport::Goto_AreaStart() {
    TMehrSpurControl* control = FWindow->ActiveMehrSpurControl();
    // An area whose start is not before its end counts as no area, so with both at the same
    // position nothing happens.
    if (!control || control->AreaStart() >= control->AreaStop()) return;
    JumpTo(control->AreaStart());
}

void TMainWindowTransport::Goto_AreaEnd() {
    TMehrSpurControl* control = FWindow->ActiveMehrSpurControl();
    if (!control || control->AreaStart() >= control->AreaStop()) return;
    JumpTo(control->AreaStop());
}

void TMainWindowTransport::Goto_NextControlCommand() {
    TGlobalMediaManager* transport = Transport();
    if (!transport || FreeCameraBlocksKeys()) return;
    const int64_t current = transport->PlayPosition();
    // An empty result means there is no further command, or no service to ask.
    const std::optional<int64_t> found =
        CallOr(ControlTrackServices().ControlCommand_NextPosition, std::optional<int64_t>{}, current, 0u);
    // The order of the tests matters: the check with the manager runs last, so it only sees a real
    // target that differs from the current position. When it returns true, the jump is dropped
    // here.
    if (!found || *found == current || transport->CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(*found)) return;
    JumpTo(*found);
    // Runs after the jump, so the command is executed with the play position already at its place.
    // The command meant is the last one found by the search, so no other search may come between
    // the two.
    if (IControlManager* control = transport->ControlManager())
        control->LastCommandFound_Execute_OnJumpHereExecuteCommand();
}

// Mirror of Goto_NextControlCommand, searching backwards from the current position; the same
// refusals and the same order apply.
void TMainWindowTransport::Goto_PrevControlCommand() {
    TGlobalMediaManager* transport = Transport();
    if (!transport || FreeCameraBlocksKeys()) return;
    const int64_t current = transport->PlayPosition();
    const std::optional<int64_t> found =
        CallOr(ControlTrackServices().ControlCommand_PrevPosition, std::optional<int64_t>{}, current, 0u);
    if (!found || *found == current || transport->CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(*found)) return;
    JumpTo(*found);
    if (IControlManager* control = transport->ControlManager())
        control->LastCommandFound_Execute_OnJumpHereExecuteCommand();
}

// Jumps to the command whose ID was collected character by character by ID_Add. Unlike the next
// and previous jumps, it does not exclude a target equal to the current position, so the command
// there can be executed again.
void TMainWindowTransport::Goto_ID() {
    const TControlTrackServices& S = ControlTrackServices();
    const QString id = CallOr(S.ParameterString, QString());
    std::optional<int64_t> found;
    if (!id.isEmpty()) found = CallOr(S.ControlCommandPositionOfID, std::optional<int64_t>{}, id);
    // Emptied whether or not the ID was found, and even without a media manager, so the next
    // characters start a new ID. The text was copied into id above, before it is lost here.
    CallIfSet(S.SetParameterString, QString());
    TGlobalMediaManager* transport = Transport();
    if (!transport || !found || transport->CheckCalcAndReset_OnGotoFrom_SyncToVideoEnd(*found)) return;
    JumpTo(*found);
    if (IControlManager* control = transport->ControlManager())
        control->LastCommandFound_Execute_OnJumpHereExecuteCommand();
}

// Appends to the text held by the control-track services: pressing 1, 2 and the point builds
// "12.", which stays there until Goto_ID consumes it. The characters are not checked for forming a
// valid ID.
void TMainWindowTransport::ID_Add(QChar Character) {
    const TControlTrackServices& S = ControlTrackServices();
    CallIfSet(S.SetParameterString, CallOr(S.ParameterString, QString()) + Character);
}

void TMainWindowTransport::GlobalPosition_Next(QObject* /*Sender*/) { Step(true); }
void TMainWindowTransport::GlobalPosition_Prev(QObject* /*Sender*/) { Step(false); }

void TMainWindowTransport::Step(bool Next) {
    // Despite its name, NextGlobalPositionPrevNext holds the time at which the last step ended. A
    // step is dropped if another is still running or ended less than 50 ms ago.
    if (GlobalPositionPrevNext_Rekursion || NowMS() - NextGlobalPositionPrevNext < cStepThinningMS) return;
    if (FreeCameraBlocksKeys()) return;
    // Set only after the refusals above, so a refused call neither clears the flag of a running
    // step nor restarts the waiting time.
    GlobalPositionPrevNext_Rekursion = true;
    // Clears the flag and stamps the time on every way out, including the early returns below.
    // Without it a return for a missing control would block all later steps.
    const auto done = qScopeGuard([this] {
        GlobalPositionPrevNext_Rekursion = false;
        NextGlobalPositionPrevNext = NowMS();
    });
    TMehrSpurControl* control = FWindow->ActiveMehrSpurControl();
    TGlobalMediaManager* transport = Transport();
    if (!control || !transport) return;
    const Qt::KeyboardModifiers mods = HeldModifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    // The modifiers choose the step: Ctrl and Shift together one minute, Ctrl alone 100 ms, Shift
    // alone 1 ms, none one second. The combination has to be tested first, or Ctrl alone would
    // catch it.
    const int64_t stepMS = ctrl && shift ? 60000 : ctrl ? 100 : shift ? 1 : 1000;
    const int64_t step = stepMS * cUnitsPerMS;
    // Example: from 12345678 one second forward gives 22345678, which the line below cuts to
    // 22340000. One second back from 5000000 gives -5000000 and ends at 0.
    const int64_t target = transport->PlayPosition() + (Next ? step : -step);
    // Whole milliseconds, and never before the start.
    transport->SetPlayPosition(std::max<int64_t>(0, target / cUnitsPerMS * cUnitsPerMS));

    // The position has been changed by now; only the view is left. With no scrolling or a hidden
    // window, locator and visible range are left as they are.
    if (!FWindow->isVisible() || ScrollMode() == smNone) return;
    // Read back from the manager, so the view follows the position really taken.
    const int64_t pos = transport->PlayPosition();
    const int64_t width = control->Bereich();
    const int64_t left = control->Position();
    // Width of the strip at each edge in which the locator should not stand. With a visible width
    // of 1000, a factor of 0.1 and a left edge at 0, the margin is 100.
    const auto margin = int64_t(RoundEven(double(width) * control->ScrollFaktor()));
    // Strictly inside the margins only the locator moves, in the example from 101 to 899. On a
    // margin or beyond it, the visible range is moved so that the position stands in the middle:
    // 950 gives a new left edge of 450. A factor of 0.5 or more leaves no inner part, so the view
    // is centred on each step.
    if (pos > left + margin && pos < left + width - margin)
        control->SetLocator(pos);
    else
        control->SetPosition(pos - width / 2);
}

// ---------------------------------------------------------------------------
// Speed
// ---------------------------------------------------------------------------

void TMainWindowTransport::ShowSpeedOnScreen() {
    // Asked before the lock is taken, so the service does not run while the mutex is held. With
    // the display switched off, the time keeps its old value.
    if (!CallOr(VisualOutputServices().DisplayPlayStatus, false)) return;
    std::lock_guard<std::mutex> lock(FCurrentInformationsStr_CS);
    FTimeUntilShowSpeedInfoStrOnScreen = NowMS() + cShowOnScreenMS;
}

// Sets the rate and renews its time on screen. Rates set directly on the manager, as by
// Speed_Toggle and the two default speeds, do not renew it.
void TMainWindowTransport::SetRateFromKeys(double Rate) {
    TGlobalMediaManager* transport = Transport();
    if (!transport) return;
    transport->SetPlaybackRate(Rate);
    ShowSpeedOnScreen();
}

// Raises the rate by 0.01, or by 0.001 with Ctrl held, and snaps it to that grid: 1.234 becomes
// 1.24, and with Ctrl 1.235. The snapping keeps rounding errors from adding up over many key
// presses.
void TMainWindowTransport::Speed_Faster() {
    TGlobalMediaManager* transport = Transport();
    if (!transport || FreeCameraBlocksKeys()) return;
    const double rate = transport->PlaybackRate();
    const bool fine = HeldModifiers() & Qt::ControlModifier;
    const float next =
        fine ? float(RoundEven((rate + 0.001) * 1000) / 1000) : float(RoundEven((rate + 0.01) * 100) / 100);
    // Upper limit of the key steps; at 100 another press sets 100 again but still renews the
    // display.
    SetRateFromKeys(std::min(double(next), 100.0));
}

// Counterpart of Speed_Faster: 1.234 becomes 1.22, since 1.224 is rounded to the grid. It does not
// stop at zero, so after 0.01 come 0 and then -0.01, that is, backwards.
void TMainWindowTransport::Speed_Slower() {
    TGlobalMediaManager* transport = Transport();
    if (!transport || FreeCameraBlocksKeys()) return;
    const double rate = transport->PlaybackRate();
    const bool fine = HeldModifiers() & Qt::ControlModifier;
    const float next =
        fine ? float(RoundEven((rate - 0.001) * 1000) / 1000) : float(RoundEven((rate - 0.01) * 100) / 100);
    SetRateFromKeys(std::max(double(next), -100.0));
}

void TMainWindowTransport::Speed_ResetToOne() {
    if (FreeCameraBlocksKeys()) return;
    SetRateFromKeys(1.0);
}

// Turns the direction round and keeps the speed: 1.5 becomes -1.5, and a second call restores 1.5.
void TMainWindowTransport::Speed_Toggle() {
    if (TGlobalMediaManager* transport = Transport()) transport->SetPlaybackRate(-transport->PlaybackRate());
}

// The rate comes from the manager's own default, so it follows that setting rather than a constant
// here.
void TMainWindowTransport::Speed_DefaultBackwards() {
    if (TGlobalMediaManager* transport = Transport())
        transport->SetPlaybackRate(transport->Playbackrate_Backwards_Default());
}

void TMainWindowTransport::Speed_DefaultSlowmotion() {
    if (TGlobalMediaManager* transport = Transport())
        transport->SetPlaybackRate(transport->Playbackrate_Vorwards_Slowmotion_Default());
}

// The slider counts in thousandths: 1500 gives a rate of 1.5 and -500 gives -0.5. No limit is
// applied here, so the slider's range sets it.
void TMainWindowTransport::SpeedSliderChanged(int Value) { SetRateFromKeys(Value / 1000.0); }

// ---------------------------------------------------------------------------
// Playback volume
// ---------------------------------------------------------------------------

void TMainWindowTransport::ChangePlaybackVolume(int Value) {
    TGlobalMediaManager* transport = Transport();
    if (!transport) return;
    // The wave mixer takes 0..100 only.
    transport->SetVolume(std::clamp(Value, 0, 100));
    // Asked before the lock, as for the speed display.
    const bool show = CallOr(VisualOutputServices().DisplayPlayStatus, false);
    std::lock_guard<std::mutex> lock(FCurrentInformationsStr_CS);
    // Uses the volume read back from the manager, so the text shows the value it kept and not the
    // one asked for. The text is updated even when the on-screen display is off.
    FCurrentPlaybackVolumeString = QStringLiteral("Volume: %1%").arg(transport->Volume());
    if (show) FTimeUntilShowVolumeInfoStrOnScreen = NowMS() + cShowOnScreenMS;
}

// At 100 this asks for 101, which is limited to 100 again; the display time is renewed all the
// same.
void TMainWindowTransport::Volume_Up() {
    if (Transport()) ChangePlaybackVolume(Transport()->Volume() + 1);
}

void TMainWindowTransport::Volume_Down() {
    if (Transport()) ChangePlaybackVolume(Transport()->Volume() - 1);
}

// Switches between the two ends: full volume goes to 0, and anything below it, such as 40, goes to
// 100.
void TMainWindowTransport::PlaybackVolumeLabelDoubleClick() {
    if (Transport()) ChangePlaybackVolume(Transport()->Volume() >= 100 ? 0 : 100);
}

// ---------------------------------------------------------------------------
// System master volume
// ---------------------------------------------------------------------------

void TMainWindowTransport::ChangeApplicationVolume(int Value, bool SetInPercent) {
    const TAudioServices& S = AudioServices();
    // In percent mode 50 asks for half of ApplicationVolumeMax. Otherwise Value is a signed change
    // in mixer units, added to the current system volume, or to the maximum when none can be read.
    // The sum is formed as a double, so it cannot overflow an int before it is limited.
    const double wanted = SetInPercent ? RoundEven(double(Value) / 100.0 * ApplicationVolumeMax)
                                       : double(CallOr(S.SystemVolume, int(ApplicationVolumeMax))) + Value;
    const int volume = int(std::clamp(wanted, 0.0, double(ApplicationVolumeMax)));
    // Without a mixer the user gets a hint, the set call below does nothing, and the refresh still
    // runs so that the texts match.
    if (!S.SetSystemVolume) GlobalApplicationHintText(cNoSystemMixerText, true);
    CallIfSet(S.SetSystemVolume, volume);
    // The outcome is read from the system again instead of being stored here, so SysVol keeps
    // showing the mixer's value.
    AudioMixer_SystemControlChange();
}

// One key press is one hundredth of the full range, given in mixer units because the second
// argument is false. The integer division drops any remainder.
void TMainWindowTransport::MasterVolume_Up() { ChangeApplicationVolume(ApplicationVolumeMax / 100, false); }
void TMainWindowTransport::MasterVolume_Down() { ChangeApplicationVolume(-(ApplicationVolumeMax / 100), false); }

void TMainWindowTransport::ApplicationVolumeMute(bool On) {
    const TAudioServices& S = AudioServices();
    if (!S.SetSystemMute) GlobalApplicationHintText(cNoSystemMixerText, true);
    // Sends the state only when it differs from the current one. An unreadable state counts as not
    // muted.
    if (CallOr(S.SystemMute, false) != On) CallIfSet(S.SetSystemMute, On);
    AudioMixer_SystemControlChange();
}

void TMainWindowTransport::ApplicationVolumeMuteToggle() {
    const TAudioServices& S = AudioServices();
    if (!S.SetSystemMute) GlobalApplicationHintText(cNoSystemMixerText, true);
    // Negates the state reported by the system, not the check mark, which the click has already
    // flipped.
    CallIfSet(S.SetSystemMute, !CallOr(S.SystemMute, false));
    AudioMixer_SystemControlChange();
}

// Reads volume and mute state from the system and brings the stored values, the mute action and
// the texts into line with them. The handlers call it after each change. It can be called freely,
// since it returns early when nothing differs.
void TMainWindowTransport::AudioMixer_SystemControlChange() {
    const TAudioServices& audio = AudioServices();
    // Without a system mixer nothing lowers the program's output: it plays at
    // full volume.
    const int volume = std::clamp(CallOr(audio.SystemVolume, int(ApplicationVolumeMax)), 0, ApplicationVolumeMax);
    const bool mute = CallOr(audio.SystemMute, false);
    // A nested call must leave before the lock below: the mutex is not recursive, and taking it
    // twice on one thread would hang.
    if (AudioMixer_SystemControlChangeRekursion) return;
    // An empty text means the first run, which has to go through even if the values happen to
    // match.
    const bool filled = !FCurrentApplicationVolumeInfoStr.isEmpty();
    // The slider and the check mark are compared too, not only the stored system values. After a
    // drag the slider may still differ from the volume, and a click without a mixer leaves the
    // action checked while mute is false; in both cases the refresh has to go on to correct them.
    if (filled && volume == SysVol && mute == SysMute && volume == FApplicationVolumeSlider &&
        mute == Action_ApplicationVolumeMuteTOGGLE->isChecked())
        return;
    AudioMixer_SystemControlChangeRekursion = true;
    // Declared before the lock guard, so on leaving the mutex is released first and the flag
    // cleared after it.
    const auto done = qScopeGuard([this] { AudioMixer_SystemControlChangeRekursion = false; });
    const bool show = CallOr(VisualOutputServices().DisplayPlayStatus, false);
    std::lock_guard<std::mutex> lock(FCurrentInformationsStr_CS);
    SysVol = volume;
    SysMute = mute;
    // Converts mixer units to whole percent: the maximum gives 100 and half of it 50.
    FCurrentApplicationVolumePercent = int(RoundEven(volume / (ApplicationVolumeMax / 100.0)));
    // Without a system mixer the texts say so instead of a volume.
    const bool mixer = bool(audio.SystemVolume);
    // The missing mixer is tested before mute, so its text wins.
    const QString value = !mixer ? QStringLiteral("no system mixer")
                          : mute ? QStringLiteral("Mute")
                                 : QStringLiteral("%1%").arg(FCurrentApplicationVolumePercent);
    // The user dragging the slider keeps it where the mouse puts it.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) FApplicationVolumeSlider = volume;
    // Emits toggled but not triggered, so it does not start ApplicationVolumeMuteToggle again.
    Action_ApplicationVolumeMuteTOGGLE->setChecked(mute);
    FCurrentApplicationVolumeInfoStr = QStringLiteral("App-Vol: ") + value;
    // The shortcuts are looked up on each rebuild, so a key assigned later appears in the tip only
    // after the next refresh that changes something.
    Action_ApplicationVolumeMuteTOGGLE->setToolTip(
        QStringLiteral("Application master Volume: ") + value + QStringLiteral("\r\nUse [") +
        Action_ApplicationVolumeUp->shortcut().toString(QKeySequence::NativeText) + QStringLiteral("] and [") +
        Action_ApplicationVolumeDown->shortcut().toString(QKeySequence::NativeText) +
        QStringLiteral("] keys to change"));
    if (show) FTimeUntilShowVolumeInfoStrOnScreen = NowMS() + cShowOnScreenMS;
}

// Like the other getters, takes the mutex so that it cannot read a value while a handler is
// writing it.
int TMainWindowTransport::ApplicationVolumePercent() const {
    std::lock_guard<std::mutex> lock(FCurrentInformationsStr_CS);
    return FCurrentApplicationVolumePercent;
}

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

QString TMainWindowTransport::VolumeInfoStr() const {
    // Both parts are read under one lock, so they belong to the same moment. The two single
    // getters must not be used here, because they take the same mutex again.
    std::lock_guard<std::mutex> lock(FCurrentInformationsStr_CS);
    return FCurrentPlaybackVolumeString + QStringLiteral("\r\n") + FCurrentApplicationVolumeInfoStr;
}

QString TMainWindowTransport::PlaybackVolumeString() const {
    // Returns a copy made under the lock, so the caller can keep it while the text changes.
    std::lock_guard<std::mutex> lock(FCurrentInformationsStr_CS);
    return FCurrentPlaybackVolumeString;
}

QString TMainWindowTransport::ApplicationVolumeInfoStr() const {
    std::lock_guard<std::mutex> lock(FCurrentInformationsStr_CS);
    return FCurrentApplicationVolumeInfoStr;
}

// A point in time on the NowMS clock, not a remaining duration: a change at tick 5000 gives 6000.
// Playback volume and application volume share it, so the later change decides.
int64_t TMainWindowTransport::TimeUntilShowVolumeInfoStrOnScreen() const {
    std::lock_guard<std::mutex> lock(FCurrentInformationsStr_CS);
    return FTimeUntilShowVolumeInfoStrOnScreen;
}

// The same kind of time for the speed display, kept apart so that a speed change does not bring up
// the volume text.
int64_t TMainWindowTransport::TimeUntilShowSpeedInfoStrOnScreen() const {
    std::lock_guard<std::mutex> lock(FCurrentInformationsStr_CS);
    return FTimeUntilShowSpeedInfoStrOnScreen;
}

#include "moc_Form_MehrspurEditor_Transport.cpp"
