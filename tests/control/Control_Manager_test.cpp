// The control manager on the real transport: control commands act as the
// play position passes them, navigation finds them, and the interpreter's
// control-track searches go through the manager.

#include "control/Control_Manager.h"
#include "control/Control_Command.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "services/ControlTrackServices.h"
#include "timeline/TransportTestDoubles.h"

#include <memory>

namespace {

using transporttest::LogLines;
using transporttest::TransportFixture;

constexpr int64_t kSec = 10'000'000;

class ControlManagerTest : public TransportFixture {
protected:
    void BeforeCreate() override {
        TGlobalMediaEngineServices f = GlobalMediaEngineServices();
        f.ControlManager = &CreateControlManager;
        SetGlobalMediaEngineServices(f);
    }
    void SetUp() override {
        TransportFixture::SetUp();
        Ctl = GlobalControlManager();
        ASSERT_NE(Ctl, nullptr);
        Ctl->SetEnabled(true);
        Lists = Tab.Project->CommandListManager();
        ASSERT_NE(Lists, nullptr);
    }
    void TearDown() override {
        ZEL_RemoteCommands_Manager = nullptr;
        Interpreter.reset();
        SetControlTrackServices({});
        SetInstanceLinkServices({});
        TransportFixture::TearDown();
    }

    TControlCommand* Add(double Seconds, TControlEvent Forward, const QString& ID = QString(),
                         const QString& Target = QString(), TControlEvent Backward = SSE_Idle) {
        auto* C = new TControlCommand(Lists);
        C->SetAddress(0);
        C->SetChannelNr(0);
        C->SetStartZeit(int64_t(Seconds * kSec));
        C->SetID(ID);
        C->SetAction_Vorwards(Forward);
        C->SetGotoID_Vorwards(Target);
        C->SetAction_Backwards(Backward);
        C->SetGotoID_Backwards(Target);
        C->CheckRecalcCalulatedPositions(true, false);
        C->GetParentCommandList()->Sort(true);
        return C;
    }

    // What the main pass does while the transport plays: hand the previous
    // and the current position to the control manager.
    void PlayFor(int64_t MS) {
        for (int64_t i = 0; i < MS; ++i) {
            Clock->Advance(1);
            Idle();
            const int64_t now = Manager->PlayPosition();
            if (Manager->Status() == msPlaying && now != Previous) Ctl->ExecControlEventAtPos(Previous, now);
            Previous = Manager->PlayPosition();
        }
    }

    void StartInterpreter() {
        TControlTrackServices s;
        FillControlTrackRemoteCommandEntries(s);
        SetControlTrackServices(s);
        GlobalFinishedInitialization.store(true);
        Interpreter = std::make_unique<TQMX_RemoteCommands_Manager>();
        ZEL_RemoteCommands_Manager = Interpreter.get();
    }

    TControlManager* Ctl = nullptr;
    TCommandListmanager* Lists = nullptr;
    int64_t Previous = 0;
    std::unique_ptr<TQMX_RemoteCommands_Manager> Interpreter;
};

// A playing show pauses at a pause command and, started again, jumps back to
// the command with the wanted ID when it passes the goto command. (A jump
// holds the transport for a moment; its idle pass then restores the pause.)
TEST_F(ControlManagerTest, PausesAndJumpsAPlayingShow) {
    Add(0.5, SSE_Idle, QStringLiteral("intro"));
    Add(1.0, SSE_Pause);
    Add(1.5, SSE_GotoIDAndPause, QString(), QStringLiteral("INTRO"));
    Manager->SetStatus(msPlaying);
    PlayFor(1700);
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_EQ(Manager->PlayPosition(), 1 * kSec);

    Manager->SetStatus(msPlaying);
    PlayFor(1200);
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_EQ(Manager->PlayPosition(), kSec / 2);
    const QStringList log = LogLines();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const QString& L) {
        return L.contains(QStringLiteral("Exec control-command[")) && L.endsWith(QStringLiteral(" >> Pause"));
    }));
}

// The first command in time order acts, in both directions; every passed
// command hands over its options; a command at the old position does not
// fire, one at the new position does.
TEST_F(ControlManagerTest, OnlyTheFirstPassedCommandActsInEitherDirection) {
    TControlCommand* first = Add(2, SSE_Pause, QString(), QString(), SSE_Pause);
    TControlCommand* second = Add(4, SSE_Stop, QString(), QString(), SSE_Stop);
    second->SetOnGotoFrom_SyncToVideoEnd(true);
    second->SetOnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress(3);

    zeltest::LogCapture::Clear();
    EXPECT_TRUE(Ctl->ExecControlEventAtPos(0, 5 * kSec));
    Run(600);
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_EQ(Manager->PlayPosition(), 2 * kSec);
    EXPECT_TRUE(Manager->OnGotoFrom_SyncToVideoEnd.load());
    EXPECT_EQ(Manager->OnGotoFrom_SyncToVideoEnd_OfPlayerAtAddress.load(), 3);
    EXPECT_EQ(LogLines().filter(QStringLiteral("Exec control-command[")).size(), 2);

    Manager->SetPlaybackRate(-1.0);
    ASSERT_LT(Manager->PlaybackRate(), 0);
    EXPECT_TRUE(Ctl->ExecControlEventAtPos(5 * kSec, 1 * kSec));
    Run(600);
    EXPECT_EQ(Manager->Status(), msPaused);
    EXPECT_EQ(Manager->PlayPosition(), first->PossibleStartZeit());

    Manager->SetPlaybackRate(1.0);
    EXPECT_FALSE(Ctl->ExecControlEventAtPos(2 * kSec, 3 * kSec));  // at the old position
    EXPECT_TRUE(Ctl->ExecControlEventAtPos(3 * kSec, 4 * kSec));   // at the new position
    Run(600);
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_EQ(Manager->PlayPosition(), 4 * kSec);
}

TEST_F(ControlManagerTest, IgnoreNextRunSkipsOneCommandAndClears) {
    Add(1, SSE_Pause);
    Add(2, SSE_Stop);
    Ctl->IgnoreActionNextRun = true;
    Manager->SetStatus(msPlaying);
    EXPECT_TRUE(Ctl->ExecControlEventAtPos(0, 3 * kSec));
    EXPECT_FALSE(Ctl->IgnoreActionNextRun);
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_EQ(Manager->PlayPosition(), 2 * kSec);
}

TEST_F(ControlManagerTest, DisabledOrWithoutCommandsNothingActs) {
    EXPECT_FALSE(Ctl->ExecControlEventAtPos(0, 3 * kSec));
    Add(1, SSE_Pause);
    Ctl->SetEnabled(false);
    Manager->SetStatus(msPlaying);
    EXPECT_FALSE(Ctl->ExecControlEventAtPos(0, 3 * kSec));
    EXPECT_EQ(Manager->Status(), msPlaying);

    // A client driven by an instance-link server never acts on its own.
    Ctl->SetEnabled(true);
    TInstanceLinkServices link;
    link.NETClientIsIdentified = [] { return true; };
    SetInstanceLinkServices(link);
    EXPECT_FALSE(Ctl->ExecControlEventAtPos(0, 3 * kSec));
    EXPECT_EQ(Manager->Status(), msPlaying);
}

// Where the next commands wait on either side of a position: a command
// exactly there is on neither side (it fired already, or fires only once the
// position moves past it); none with the track disabled.
TEST_F(ControlManagerTest, CommandsAroundAPositionAreTheNearestOnEachSide) {
    constexpr auto none = TControlManager::cNoControlCommandsAround;
    EXPECT_EQ(Ctl->ControlCommandsAround(kSec), none) << "no commands";
    Add(2, SSE_Idle);
    Add(4, SSE_Pause);
    Add(6, SSE_Idle);
    const struct {
        double At, Next, Previous;
    } cases[] = {{0, 2, -1}, {2, 4, -1}, {3, 4, 2}, {4, 6, 2}, {5.5, 6, 4}, {6, -1, 4}, {9, -1, 6}};
    for (const auto& c : cases) {
        const auto [next, previous] = Ctl->ControlCommandsAround(int64_t(c.At * kSec));
        EXPECT_EQ(next, c.Next < 0 ? none.first : int64_t(c.Next * kSec)) << c.At;
        EXPECT_EQ(previous, c.Previous < 0 ? none.second : int64_t(c.Previous * kSec)) << c.At;
    }
    Ctl->SetEnabled(false);
    EXPECT_EQ(Ctl->ControlCommandsAround(3 * kSec), none);
}

// A found goto-ID target is searched nearest to the play position, ignoring
// case; on equal distance the earlier command wins.
TEST_F(ControlManagerTest, NavigationByIDAndPosition) {
    TControlCommand* a = Add(2, SSE_Idle, QStringLiteral("A"));
    Add(6, SSE_Idle, QStringLiteral("a"));
    Add(8, SSE_Idle, QStringLiteral("7"));
    Add(9, SSE_Idle, QStringLiteral("intro"));
    Add(10, SSE_Idle, QStringLiteral("8"));
    Manager->SetPlayPosition(4 * kSec);

    EXPECT_EQ(Ctl->PositionOfCommandWithID(QStringLiteral("a")), 2 * kSec);
    EXPECT_EQ(Ctl->LastCommandFound(), a);
    EXPECT_EQ(Ctl->PositionOfCommandWithID(QStringLiteral("none")), 4 * kSec);
    EXPECT_FALSE(Ctl->LastPositionFound());
    EXPECT_EQ(Ctl->PositionOfCommandWithID(QString()), 4 * kSec);
    EXPECT_FALSE(Ctl->LastPositionFound());

    EXPECT_EQ(Ctl->GetNextPositionByID(8 * kSec), 10 * kSec);
    EXPECT_EQ(Ctl->GetNextPositionByID(9 * kSec), 9 * kSec);  // "intro" has no number
    EXPECT_FALSE(Ctl->LastPositionFound());
    Add(1, SSE_Idle, QStringLiteral("6"));
    EXPECT_EQ(Ctl->GetPrevPositionByID(9 * kSec), 1 * kSec);  // walks back to "7", finds "6"

    EXPECT_EQ(Ctl->GetNextPosition(0, 0), 1 * kSec);
    EXPECT_EQ(Ctl->GetNextPosition(2 * kSec, 0), 6 * kSec);
    EXPECT_EQ(Ctl->GetPrevPosition(6 * kSec, 0), 2 * kSec);
    EXPECT_EQ(Ctl->GetPrevPosition(7 * kSec, 0), 6 * kSec);
    EXPECT_EQ(Ctl->PositionOfCommandNo(99), 10 * kSec);
}

// The interpreter's goto-ID goes through the control manager.
TEST_F(ControlManagerTest, InterpreterGotoIDUsesTheControlTrack) {
    Add(3, SSE_Idle, QStringLiteral("5"));
    StartInterpreter();
    EXPECT_TRUE(Interpreter->ExecuteCommand(QStringLiteral(".GOTO_CONTROLCOMMAND_ID=5"), nullptr, false, false,
                                            TRemoteCommandSource::ControlTrack));
    EXPECT_EQ(Manager->PlayPosition(), 3 * kSec);
    EXPECT_FALSE(Interpreter->ExecuteCommand(QStringLiteral(".GOTO_CONTROLCOMMAND_ID=99"), nullptr, false, false,
                                             TRemoteCommandSource::ControlTrack));
    EXPECT_EQ(Manager->PlayPosition(), 3 * kSec);
}

// Each remote-command control command passed runs with its own position as
// the base for the next execution; the base is reset afterwards.
TEST_F(ControlManagerTest, PassedRemoteCommandsRunFromTheirOwnPosition) {
    Add(1, SSE_Idle, QStringLiteral("1"));
    Add(2, SSE_ExecRemoteCommand, QString(), QStringLiteral(".GOTO_CONTROLCOMMAND_NEXT"));
    Add(3, SSE_Idle, QStringLiteral("3"));
    StartInterpreter();
    Manager->SetStatus(msPlaying);
    EXPECT_TRUE(Ctl->ExecControlEventAtPos(kSec, kSec * 5 / 2));
    EXPECT_EQ(Manager->PlayPosition(), 3 * kSec);  // next after the command at 2 s
    EXPECT_EQ(Interpreter->BasePlayPositionForNextExecute, -1);
}

TEST_F(ControlManagerTest, HtmlTableEscapesProjectTexts) {
    EXPECT_EQ(Ctl->GetControlCommandsStringList(), QStringLiteral("<ControlCommandsList></ControlCommandsList>"));
    TControlCommand* c = Add(1, SSE_GotoIDAndStop, QStringLiteral("<i>"), QStringLiteral("x'><script>"));
    c->SetComment(QStringLiteral("a & \"b\"\r\nc\\"));
    c->SetIDColor(0x00300201);
    const QString html = Ctl->GetControlCommandsStringList();
    EXPECT_TRUE(html.startsWith(QStringLiteral("<ControlCommandsList><tr class='ctccl0'>")));
    EXPECT_TRUE(html.contains(QStringLiteral("style='background-color:rgb(1,2,48);'")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td class='ctccomment'>a &amp; &#39;b&#39;<br>c</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td class='ctcid'>&lt;i&gt;</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("[Goto ID: x&#39;&gt;&lt;script&gt;  and STOP]")));
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</td></tr></ControlCommandsList>")));
}

TEST(ControlEventDescriptionTest, DescribesTargetsAndPlainActions) {
    TControlCommand c(nullptr);
    c.SetAction_Vorwards(SSE_GotoIDAndStart);
    c.SetGotoID_Vorwards(QStringLiteral("7"));
    c.SetAction_Backwards(SSE_ExecRemoteCommand);
    c.SetGotoID_Backwards(QStringLiteral(".STOP"));
    EXPECT_EQ(ControlEventDescription(&c, true, true), QStringLiteral("[Goto ID: 7  and START]"));
    EXPECT_EQ(ControlEventDescription(&c, true, false), QStringLiteral("[.STOP]"));
    c.SetAction_Vorwards(SSE_Pause);
    EXPECT_EQ(ControlEventDescription(&c, true, true), QString());
    EXPECT_EQ(ControlEventDescription(&c, false, true), QStringLiteral("PAUSE"));
    EXPECT_EQ(ControlEventDescription(nullptr, false, true), QString());
}

}  // namespace
