// The main window's transport actions driven through their QActions and
// checked on the transport: start, pause, stop and their thinned toggles, the
// modes, the jumps and steps, the speed, the playback volume and the system
// master volume with its texts.

#include "mainwindow/MainWindowTestFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include "timeline/TransportTestDoubles.h"
#include "timeline_forms/TimelineFixture.h"

#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "project/Datei_SectionItem.h"
#include "project/OpenProjects.h"
#include "services/AudioServices.h"
#include "services/VisualOutputServices.h"
#include "support/TestSupport.h"

#include <QAction>

#include <map>
#include <memory>

using namespace mainwindowtest;
using namespace transporttest;

namespace {

// Runs each test against a real main window whose clock, held modifier keys, system volume and
// control track are replaced by lambdas over the fixture's own fields. A test sets those fields,
// triggers an action, then reads the result from the manager, the transport object or the same
// fields. Time stands still until a test adds to Now, which makes the thinning of repeated
// triggers exact to the millisecond. The replaced services are held outside the fixture, so SetUp
// installs them after the window exists and TearDown clears them before the window's fixture is
// torn down.
constexpr int64_t cTransportUnitsPerMS = 10000;  // position units per millisecond

// Fixture state doubles as the outside world: the lambdas capture this and read the fields at call
// time, so a changed field takes effect on the next trigger without installing anything again.
class TransportActions : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        T = Window->Transport();
        // Must follow the base SetUp, which provides Window. From here on the transport sees Now
        // and Mods instead of the real clock and keyboard.
        T->NowMS = [this] { return Now; };
        T->HeldModifiers = [this] { return Mods; };
        SetControlTrackServices(Services());
        // Starts from the current services and replaces only the four system volume and mute
        // entries, so the other entries keep what they had.
        TAudioServices audio = AudioServices();
        audio.SystemVolume = [this] { return SysVolume; };
        audio.SetSystemVolume = [this](int V) { SysVolume = V; };
        audio.SystemMute = [this] { return SysMute; };
        audio.SetSystemMute = [this](bool V) { SysMute = V; };
        SetAudioServices(audio);
        TVisualOutputServices output = VisualOutputServices();
        output.DisplayPlayStatus = [] { return true; };
        SetVisualOutputServices(output);
    }

    void TearDown() override {
        // The installed lambdas point into this fixture object. They are dropped here so that no
        // later call can reach a fixture that has already been destroyed.
        SetAudioServices({});
        SetControlTrackServices({});
        SetVisualOutputServices({});
        MainWindowFixture::TearDown();
    }

    // The services as the program wires them, on this fixture's state.
    TControlTrackServices Services() {
        TControlTrackServices s;
        s.IgnoreActionNextRun = [this] { return Ignore; };
        s.ControlCommand_NextPosition = [this](int64_t Pos, uint32_t Channel) -> std::optional<int64_t> {
            EXPECT_EQ(Channel, 0u) << "the main window's jumps search channel 0";
            // upper_bound looks for a position strictly after Pos. With commands at 2000 and 7000
            // ms, a jump from exactly 2000 therefore moves on to 7000 instead of finding the same
            // command again.
            auto it = Commands.upper_bound(Pos);
            if (it == Commands.end()) return Pos;  // none further: the current position
            return it->first;
        };
        // Searches in position order, so of several commands with the same ID the earliest one
        // wins. An ID that is not in the map gives nullopt, which is different from a valid
        // position 0.
        s.ControlCommandPositionOfID = [this](const QString& ID) -> std::optional<int64_t> {
            for (const auto& [pos, id] : Commands)
                if (id == ID) return pos;
            return std::nullopt;
        };
        s.SetIgnoreActionNextRun = [this](bool V) { Ignore = V; };
        s.ParameterString = [this] { return ID; };
        s.SetParameterString = [this](const QString& V) { ID = V; };
        return s;
    }

    // Has to return void because the ASSERT macros leave the function with a plain return. Tests
    // call it before they use the play position or the multitrack control.
    void OpenProject() {
        const QString fileName =
            WriteTestProject(DataRoot.filePath(QStringLiteral("transport.ZEL_Project_mirevo_zuzezuvo")));
        ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
        ASSERT_NE(Manager->MehrSpurControl(), nullptr);
    }

    TMainWindowTransport* T = nullptr;
    // Milliseconds as the transport sees them; only the tests advance it.
    int64_t Now = 1000000;
    Qt::KeyboardModifiers Mods = Qt::NoModifier;
    // Control commands by position, in position units. The map's ordering is what the search for
    // the next command relies on.
    std::map<int64_t, QString> Commands;
    // Written by the continue actions through the services and read back by the tests as their
    // result.
    bool Ignore = false;
    QString ID;
    // Raw system volume, 0 to 65535, not a percentage.
    int SysVolume = 0;
    bool SysMute = false;
};

TEST_F(TransportActions, StartPauseStopAreNoOpsWithoutAProject) {
    Manager->AssignMehrSpurControl(nullptr);
    const TMediaStatus before = Manager->Status();
    for (QAction* a : {T->Action_Playback_Start, T->Action_Playback_Pause, T->Action_Playback_Stop,
                       T->Action_Playback_StartPause, T->Action_Playback_StopPause}) {
        a->trigger();
        // 200 ms is longer than the toggles' 100 ms limit, so a toggle that does nothing here does
        // so for lack of a project and not because it was thinned.
        Now += 200;
        EXPECT_EQ(Manager->Status(), before) << a->objectName().toStdString();
    }
}

TEST_F(TransportActions, StartPauseStopAndThinnedToggles) {
    OpenProject();
    T->Action_Playback_Start->trigger();
    EXPECT_EQ(Manager->Status(), msPlaying);
    // Outside a suspend, the saved status follows every change. That is why it holds msStopped
    // further down, after the stop and before the suspend flag is set.
    EXPECT_EQ(Manager->WM_POWERBROADCAST_Suspended_mStatus.load(), msPlaying);
    // A start while playing still clears a pending delayed start.
    Window->MainPass().StartPlaying.store(true);
    T->Action_Playback_Start->trigger();
    EXPECT_FALSE(Window->MainPass().StartPlaying.load());
    EXPECT_EQ(Manager->Status(), msPlaying);
    T->Action_Playback_Pause->trigger();
    EXPECT_EQ(Manager->Status(), msPaused);
    T->Action_Playback_Stop->trigger();
    EXPECT_EQ(Manager->Status(), msStopped);
    // While the system is suspended, the status to restore is kept.
    Manager->WM_POWERBROADCAST_Suspended.store(true);
    T->Action_Playback_Pause->trigger();
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_EQ(Manager->WM_POWERBROADCAST_Suspended_mStatus.load(), msStopped);
    Manager->WM_POWERBROADCAST_Suspended.store(false);

    // Toggles: start/pause from paused starts; 60 ms later both toggles are
    // ignored; after 100 ms the next one counts.
    T->Action_Playback_StartPause->trigger();
    EXPECT_EQ(Manager->Status(), msPlaying);
    Now += 60;
    T->Action_Playback_StartPause->trigger();
    // StopPause has not been triggered before in this test and is still ignored, so both toggles
    // share one time limit.
    T->Action_Playback_StopPause->trigger();
    EXPECT_EQ(Manager->Status(), msPlaying);
    // Now 100 ms after the last accepted toggle. The two ignored triggers did not restart the
    // interval; otherwise only 40 ms would have passed and this one would be dropped too. Exactly
    // 100 ms is enough.
    Now += 40;
    T->Action_Playback_StartPause->trigger();
    EXPECT_EQ(Manager->Status(), msPaused);
    Now += 100;
    T->Action_Playback_StopPause->trigger();
    EXPECT_EQ(Manager->Status(), msStopped);
    Now += 100;
    // StopPause from the stopped state goes to paused, not to playing.
    T->Action_Playback_StopPause->trigger();
    EXPECT_EQ(Manager->Status(), msPaused);
}

TEST_F(TransportActions, AreaScrollAndContinueModes) {
    T->Action_Playback_Playmode_Looparea->trigger();
    EXPECT_EQ(Window->MainPass().Playmode, pmLoopBereich);
    // The main play mode action takes over the tooltip of the chosen mode, so the button shows
    // what is active.
    EXPECT_EQ(T->Action_Playback_Playmode->toolTip(), T->Action_Playback_Playmode_Looparea->toolTip());
    T->Action_Playback_Playmode_Excludearea->trigger();
    EXPECT_EQ(T->PlayMode(), pmExcludeBereich);
    EXPECT_TRUE(T->Action_Playback_Playmode_Excludearea->isChecked());
    // Setting the mode from code has to move the check mark as well, just as triggering the action
    // does.
    T->SetPlayMode(pmNormal);
    EXPECT_TRUE(T->Action_Playback_Playmode_Normal->isChecked());

    T->Action_Playback_ScrollMode_Softscrolling->trigger();
    EXPECT_EQ(Window->MainPass().ScrollMode, smSoft);
    T->Action_Playback_ScrollMode_Noscrolling->trigger();
    EXPECT_EQ(T->ScrollMode(), smNone);
    EXPECT_EQ(T->Action_Playback_Scrollmode->toolTip(), QStringLiteral("Do nothing if locator runs out of the window"));

    T->Action_Playback_Continue_ON->trigger();
    EXPECT_TRUE(Ignore);
    // The toggle inverts the flag it reads through the services, so it also works from the state
    // that ON left behind.
    T->Action_Playback_Continue_Toggle->trigger();
    EXPECT_FALSE(Ignore);
    T->Action_Playback_Continue_Toggle->trigger();
    EXPECT_TRUE(Ignore);
    T->Action_Playback_Continue_OFF->trigger();
    EXPECT_FALSE(Ignore);
}

TEST_F(TransportActions, PositionStepsFollowTheModifiersAndAreThinned) {
    OpenProject();
    struct Case {
        Qt::KeyboardModifiers Mods;
        int64_t StepMS;
    };
    for (const Case& c : {Case{Qt::NoModifier, 1000}, Case{Qt::ControlModifier, 100}, Case{Qt::ShiftModifier, 1},
                          Case{Qt::ControlModifier | Qt::ShiftModifier, 60000}}) {
        Manager->SetPlayPosition(120000 * cTransportUnitsPerMS);
        Mods = c.Mods;
        // Exactly 50 ms since the previous step is accepted; the limit drops only shorter gaps.
        Now += 50;
        T->Action_ShortCut_GlobalPosition_Next->trigger();
        EXPECT_EQ(Manager->PlayPosition(), (120000 + c.StepMS) * cTransportUnitsPerMS) << c.StepMS;
        Now += 50;
        T->Action_ShortCut_GlobalPosition_Prev->trigger();
        EXPECT_EQ(Manager->PlayPosition(), 120000 * cTransportUnitsPerMS) << c.StepMS;
    }
    // Auto-repeat faster than 50 ms is thinned.
    Mods = Qt::NoModifier;
    // The last accepted step was a Prev and this is a Next, so both directions share the same
    // limit.
    Now += 49;
    T->Action_ShortCut_GlobalPosition_Next->trigger();
    EXPECT_EQ(Manager->PlayPosition(), 120000 * cTransportUnitsPerMS);
    // A step back from half a second ends at the start.
    Manager->SetPlayPosition(500 * cTransportUnitsPerMS);
    Now += 50;
    // 500 ms minus the 1000 ms step would be -500 ms; the position is held at 0.
    T->Action_ShortCut_GlobalPosition_Prev->trigger();
    EXPECT_EQ(Manager->PlayPosition(), 0);
}

TEST_F(TransportActions, SpeedStepsRoundAndEndAtTheProjectBounds) {
    OpenProject();
    struct Case {
        QAction* Action;
        Qt::KeyboardModifiers Mods;
        double From, To;
    };
    // The bounds are read from the manager, so the two end cases hold for whatever limits it
    // reports.
    const double max = Manager->Playbackrate_Max();
    const double min = Manager->Playbackrate_Min();
    for (const Case& c : {Case{T->Action_Speed_Faster, Qt::NoModifier, 1.0, 1.01},
                          Case{T->Action_Speed_Faster, Qt::ControlModifier, 1.0, 1.001},
                          Case{T->Action_Speed_Slower, Qt::NoModifier, 1.0, 0.99},
                          Case{T->Action_Speed_Slower, Qt::ControlModifier, 1.0, 0.999},
                          Case{T->Action_Speed_Faster, Qt::NoModifier, max, max},
                          Case{T->Action_Speed_Slower, Qt::NoModifier, min, min},
                          Case{T->Action_Speed_ResetToOne, Qt::NoModifier, 0.5, 1.0},
                          Case{T->Action_Playback_Speed_Default_Vorwards, Qt::NoModifier, 0.5, 1.0}}) {
        Manager->SetPlaybackRate(c.From);
        Mods = c.Mods;
        // Now does not move between the cases, yet each trigger takes effect: unlike the position
        // steps, the speed actions are not thinned.
        c.Action->trigger();
        // The tolerance is far below the smallest step of 0.001, so a Ctrl step cannot be mistaken
        // for no step or for a normal one.
        EXPECT_NEAR(Manager->PlaybackRate(), c.To, 1e-6) << c.Action->objectName().toStdString() << " " << c.From;
    }
    // The output window shows the speed for a second.
    EXPECT_EQ(T->TimeUntilShowSpeedInfoStrOnScreen(), Now + 1000);
}

TEST_F(TransportActions, PlaybackVolumeIsClampedAndReported) {
    T->ChangePlaybackVolume(100);
    T->Action_PlaybackVolumeUP->trigger();
    EXPECT_EQ(Manager->Volume(), 100);
    EXPECT_EQ(T->PlaybackVolumeString(), QStringLiteral("Volume: 100%"));
    // The double-click switches between the ends: from 100 it goes to 0, and from 0 back to 100.
    T->PlaybackVolumeLabelDoubleClick();
    EXPECT_EQ(Manager->Volume(), 0);
    T->Action_PlaybackVolumeDOWN->trigger();
    EXPECT_EQ(Manager->Volume(), 0);
    T->PlaybackVolumeLabelDoubleClick();
    EXPECT_EQ(Manager->Volume(), 100);
    T->Action_PlaybackVolumeDOWN->trigger();
    EXPECT_EQ(Manager->Volume(), 99);
    EXPECT_EQ(T->PlaybackVolumeString(), QStringLiteral("Volume: 99%"));
    EXPECT_EQ(T->TimeUntilShowVolumeInfoStrOnScreen(), Now + 1000);
}

TEST_F(TransportActions, SystemVolumeAndMuteWithTheirTexts) {
    T->AudioMixer_SystemControlChange();
    EXPECT_EQ(T->ApplicationVolumeInfoStr(), QStringLiteral("App-Vol: 0%"));

    T->ChangeApplicationVolume(50, true);
    EXPECT_EQ(SysVolume, 32768);  // round(32767.5), ties to even
    EXPECT_EQ(T->ApplicationVolumeSliderValue(), 32768);
    EXPECT_EQ(T->ApplicationVolumeInfoStr(), QStringLiteral("App-Vol: 50%"));
    // Percentages above 100 are cut off at the full raw value of 65535.
    T->ChangeApplicationVolume(250, true);
    EXPECT_EQ(SysVolume, 65535);
    T->Action_ApplicationVolumeUp->trigger();
    EXPECT_EQ(SysVolume, 65535);

    // Written behind the transport's back, without a refresh. The step down still ends at 0, so it
    // starts from a fresh reading: 300 minus a step of 655 is clamped, while the earlier 65535
    // would have given 64880.
    SysVolume = 300;
    T->Action_ApplicationVolumeDown->trigger();
    EXPECT_EQ(SysVolume, 0);
    T->Action_ApplicationVolumeUp->trigger();
    // One step is one percent of the range: 65535 / 100 = 655.35, stored as 655. Converted back
    // that is 99.95 % of one percent, and it must still be shown as 1 and not cut down to 0.
    EXPECT_EQ(SysVolume, 655);
    EXPECT_EQ(T->ApplicationVolumePercent(), 1);

    T->Action_ApplicationVolumeMuteTOGGLE->trigger();
    EXPECT_TRUE(SysMute);
    EXPECT_TRUE(T->Action_ApplicationVolumeMuteTOGGLE->isChecked());
    EXPECT_EQ(T->ApplicationVolumeInfoStr(), QStringLiteral("App-Vol: Mute"));
    // ON while already muted stays muted; only the toggle inverts.
    T->Action_ApplicationVolumeMuteON->trigger();
    EXPECT_TRUE(SysMute);
    T->Action_ApplicationVolumeMuteTOGGLE->trigger();
    EXPECT_FALSE(SysMute);
    EXPECT_FALSE(T->Action_ApplicationVolumeMuteTOGGLE->isChecked());
    // Muting leaves the volume value alone, so the text returns to the 1% from before.
    EXPECT_EQ(T->ApplicationVolumeInfoStr(), QStringLiteral("App-Vol: 1%"));

    // A change made outside the program reaches the texts on the refresh.
    SysVolume = 65535;
    T->AudioMixer_SystemControlChange();
    T->ChangePlaybackVolume(80);
    EXPECT_EQ(T->VolumeInfoStr(), QStringLiteral("Volume: 80%\r\nApp-Vol: 100%"));
}

TEST_F(TransportActions, JumpsToZeroAreaAndControlCommands) {
    OpenProject();
    TMehrSpurControl* control = Window->ActiveMehrSpurControl();
    Manager->SetPlayPosition(5000 * cTransportUnitsPerMS);
    T->Action_Goto_0->trigger();
    EXPECT_EQ(Manager->PlayPosition(), 0);

    // An empty area (start = stop) is no jump target.
    control->SetAreaStop(3000 * cTransportUnitsPerMS);
    control->SetAreaStart(3000 * cTransportUnitsPerMS);
    // Both ends lie at 3000 ms while the position is 0, so an accepted jump would show up.
    T->Action_Goto_AreaStart->trigger();
    T->Action_Goto_AreaEnd->trigger();
    EXPECT_EQ(Manager->PlayPosition(), 0);
    control->SetAreaStart(1000 * cTransportUnitsPerMS);
    T->Action_Goto_AreaEnd->trigger();
    EXPECT_EQ(Manager->PlayPosition(), 3000 * cTransportUnitsPerMS);
    T->Action_Goto_AreaStart->trigger();
    EXPECT_EQ(Manager->PlayPosition(), 1000 * cTransportUnitsPerMS);

    // The search begins at 1000 ms, where the last area jump ended, so the jumps go to 2000, then
    // 7000, then stay.
    Commands = {{2000 * cTransportUnitsPerMS, QStringLiteral("1.2")},
                {7000 * cTransportUnitsPerMS, QStringLiteral("5")}};
    T->Action_Goto_NextControlCommand->trigger();
    EXPECT_EQ(Manager->PlayPosition(), 2000 * cTransportUnitsPerMS);
    T->Action_Goto_NextControlCommand->trigger();
    EXPECT_EQ(Manager->PlayPosition(), 7000 * cTransportUnitsPerMS);
    T->Action_Goto_NextControlCommand->trigger();  // none further
    EXPECT_EQ(Manager->PlayPosition(), 7000 * cTransportUnitsPerMS);

    // ID entry: typed characters, then the jump; unknown or empty IDs stay
    // put and clear the string.
    T->Action_ID_Add[1]->trigger();
    T->Action_ID_Add[10]->trigger();
    T->Action_ID_Add[2]->trigger();
    EXPECT_EQ(ID, QStringLiteral("1.2"));
    T->Action_Goto_ID->trigger();
    EXPECT_EQ(Manager->PlayPosition(), 2000 * cTransportUnitsPerMS);
    EXPECT_TRUE(ID.isEmpty());
    T->Action_ID_Add[9]->trigger();
    T->Action_ID_Add[11]->trigger();
    EXPECT_EQ(ID, QStringLiteral("9:"));
    T->Action_Goto_ID->trigger();
    EXPECT_EQ(Manager->PlayPosition(), 2000 * cTransportUnitsPerMS);
    EXPECT_TRUE(ID.isEmpty());
    T->Action_Goto_ID->trigger();
    EXPECT_EQ(Manager->PlayPosition(), 2000 * cTransportUnitsPerMS);
}

}  // namespace

// The keys of the shortcut table, pressed on the window with the focus on the
// timeline and then on a text field.
TEST_F(TransportActions, TheShortcutTableActsWhereverTheFocusIsExceptInATextField) {
    OpenProject();
    Window->show();
    // Window shortcuts are matched only in the active window, so it has to be shown and activated
    // before a key is sent.
    QApplication::setActiveWindow(Window.get());
    Commands = {{2000 * cTransportUnitsPerMS, QStringLiteral("12")}, {6000 * cTransportUnitsPerMS, QString()}};
    QWidget* timeline = Window->ActiveMehrSpurControl();
    timeline->setFocus();
    // Sends a real key press and release, so the test covers the way from key to action and not
    // just the action.
    const auto press = [&](QWidget* W, Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        Now += 1000;  // no thinning of repeated steps
        QTest::keyClick(W, Key, Modifiers);
    };

    Manager->SetPlayPosition(5000 * cTransportUnitsPerMS);
    press(timeline, Qt::Key_Backspace, Qt::AltModifier);
    EXPECT_EQ(Manager->PlayPosition(), 0) << "Alt+Backspace: Goto 0";
    press(timeline, Qt::Key_PageDown);
    EXPECT_EQ(Manager->PlayPosition(), 2000 * cTransportUnitsPerMS) << "PageDown: next control command";
    // Mods is empty, so the steps are 1000 ms: 2000 to 3000 and back to 2000.
    press(timeline, Qt::Key_Right);
    EXPECT_GT(Manager->PlayPosition(), 2000 * cTransportUnitsPerMS) << "Right: step forward";
    const int64_t stepped = Manager->PlayPosition();
    press(timeline, Qt::Key_Left);
    EXPECT_LT(Manager->PlayPosition(), stepped) << "Left: step back";

    ID.clear();
    press(timeline, Qt::Key_1);
    press(timeline, Qt::Key_2, Qt::KeypadModifier);
    EXPECT_EQ(ID, QStringLiteral("12")) << "digits and keypad digits build the ID";
    press(timeline, Qt::Key_Period);
    EXPECT_EQ(ID, QStringLiteral("12."));
    ID = QStringLiteral("12");
    // The position was back at 2000 ms, which is also the target of ID 12. Without this reset the
    // jump could not be told from no jump.
    Manager->SetPlayPosition(0);
    press(timeline, Qt::Key_Return);
    EXPECT_EQ(Manager->PlayPosition(), 2000 * cTransportUnitsPerMS) << "Enter: goto the ID";

    // Backspace has three meanings by modifier: alone it sets the flag, with Shift it clears it,
    // and with Alt it jumps to 0.
    press(timeline, Qt::Key_Backspace);
    EXPECT_TRUE(Ignore) << "Backspace: continue on";
    press(timeline, Qt::Key_Backspace, Qt::ShiftModifier);
    EXPECT_FALSE(Ignore) << "Shift+Backspace: continue off";

    // Starts in the middle of the range so that neither step meets a clamp.
    T->ChangePlaybackVolume(50);
    press(timeline, Qt::Key_Plus, Qt::KeypadModifier);
    EXPECT_EQ(Manager->Volume(), 51) << "keypad plus: volume up";
    press(timeline, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(Manager->Volume(), 50) << "keypad minus: volume down";

    // In a text field the keys type.
    auto* field = new QLineEdit(Window.get());
    field->show();
    field->setFocus();
    ID.clear();
    const int64_t before = Manager->PlayPosition();
    press(field, Qt::Key_1);
    // Right moves the text cursor here; on the timeline the same key would step the play position.
    press(field, Qt::Key_Right);
    EXPECT_EQ(field->text(), QStringLiteral("1"));
    EXPECT_EQ(ID, QString());
    EXPECT_EQ(Manager->PlayPosition(), before);
    // Deleting a child removes it from its parent, so the window will not delete it a second time.
    delete field;
}
