// The remote-command interpreter against a transport driven by the test and
// stand-ins for the windows, the visual output, the control track and the
// devices.
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "services/ControlTrackServices.h"
#include "services/LanAdapterServices.h"
#include "services/MainWindowRemoteServices.h"
#include "services/MainWindowServices.h"
#include "services/PJLinkServices.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"
#include "support/SanitizerBuild.h"
#include "timeline/TransportTestDoubles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <functional>
#include <map>
#include <thread>
#include <utility>

namespace {

using transporttest::LogLines;
using transporttest::TransportFixture;

// One second in the transport's position unit of 100 ns. The plain number 600000000 in a
// .GOTO_TIME is therefore 60 s.
constexpr int64_t kSecond = 10'000'000;

// Records every effect that goes through the services as one text line.
class RemoteCommands : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        GlobalFinishedInitialization.store(true);
        // The two main-window sets are members, so a test can change one function and hand the set
        // over again. The other sets are filled as locals and passed on at the end of the set-up.
        auto& s = RemoteServices;
        TVisualOutputServices visual;
        TRendererServices renderer;
        TControlTrackServices control;
        TLanAdapterServices lan;
        TPJLinkServices pjlink;
        // The functions below take their own copy of this helper. A reference to it would dangle
        // once SetUp returns, while the copy needs no more than the fixture itself.
        const auto note = [this](const QString& Text) { Effects << Text; };
        s.ApplicationNotReady = [this] { return NotReady; };
        s.GlobalPosition_Next = [note] { note(QStringLiteral("step next")); };
        s.GlobalPosition_Prev = [note] { note(QStringLiteral("step prev")); };
        s.SetPlayMode = [note](TPlayMode M) { note(QStringLiteral("play mode %1").arg(int(M))); };
        // A bool is written as 0 or 1 and an enumerator as its number, so the expected texts read
        // "continue 1" or "mute 2".
        s.SetContinuePlayback = [note](bool On) { note(QStringLiteral("continue %1").arg(On)); };
        s.ChangePlaybackVolume = [note](int V) { note(QStringLiteral("volume %1").arg(V)); };
        s.Volume_Up = [note] { note(QStringLiteral("volume up")); };
        s.Volume_Down = [note] { note(QStringLiteral("volume down")); };
        s.ChangeApplicationVolume = [note](int V) { note(QStringLiteral("master volume %1").arg(V)); };
        s.MasterVolume_Up = [note] { note(QStringLiteral("master up")); };
        s.MasterVolume_Down = [note] { note(QStringLiteral("master down")); };
        s.ApplicationVolumeMute = [note](TMuteAction A) { note(QStringLiteral("mute %1").arg(int(A))); };
        s.OpenCurveFile = [note](const QString& F) {
            note(QStringLiteral("open curve ") + F);
            return true;
        };
        s.RequestUpdateFiles = [note] { note(QStringLiteral("update files")); };
        s.ActivateApplication = [note] { note(QStringLiteral("activate")); };
        s.RequestCloseAsking = [note] { note(QStringLiteral("close program asking")); };
        s.PowerOffSystem = [note] {
            note(QStringLiteral("power off"));
            return true;
        };
        // Control commands at 10 s (ID "12", number 0) and 20 s (ID "13", number 1).
        control.ControlCommand_NextPosition = [note](int64_t P, uint32_t Channel) -> std::optional<int64_t> {
            // Of the control-track lookups this one alone leaves an effect. It lets a row check
            // the position and the channel that the interpreter passed; positions are cut to whole
            // seconds.
            note(QStringLiteral("next from %1 on %2").arg(P / kSecond).arg(Channel));
            if (P < 10 * kSecond) return 10 * kSecond;
            if (P < 20 * kSecond) return 20 * kSecond;
            return std::nullopt;
        };
        // The comparison is strict, so a search from exactly 20 s goes back to 10 s and does not
        // find the place it started from.
        control.ControlCommand_PrevPosition = [](int64_t P, uint32_t) -> std::optional<int64_t> {
            if (P > 20 * kSecond) return 20 * kSecond;
            if (P > 10 * kSecond) return 10 * kSecond;
            return std::nullopt;
        };
        control.ControlCommand_NextPositionByID = [](int64_t P) -> std::optional<int64_t> {
            if (P < 20 * kSecond) return 20 * kSecond;
            return std::nullopt;
        };
        // From 25 s the plain search backwards finds 20 s but this one 10 s, so a row that starts
        // there shows which of the two was asked.
        control.ControlCommand_PrevPositionByID = [](int64_t P) -> std::optional<int64_t> {
            if (P >= 20 * kSecond) return 10 * kSecond;
            return std::nullopt;
        };
        // Any number but 0 leads to 20 s. The row with 99999 thus shows that a large number is
        // passed on and not refused beforehand.
        control.ControlCommand_PositionOfCommandNo = [](int N) -> std::optional<int64_t> {
            return N == 0 ? 10 * kSecond : 20 * kSecond;
        };
        // Two IDs exist. For any other, such as the 99 in the rows, there is no position, and the
        // command has to fail without moving the transport.
        control.ControlCommandPositionOfID = [](const QString& ID) -> std::optional<int64_t> {
            if (ID == QStringLiteral("12")) return 10 * kSecond;
            if (ID == QStringLiteral("13")) return 20 * kSecond;
            return std::nullopt;
        };
        visual.VisualOutputEnabled = [this] { return OutputOn; };
        // The state is kept as well as noted, because the toggle commands ask for it before they
        // decide. The same goes for full screen and the screen infos.
        visual.SetVisualOutputEnabled = [this, note](bool On) {
            OutputOn = On;
            note(QStringLiteral("output %1").arg(On));
        };
        visual.FullScreen = [this] { return FullScreenOn; };
        visual.SetFullScreen = [this, note](bool On) {
            FullScreenOn = On;
            note(QStringLiteral("fullscreen %1").arg(On));
        };
        renderer.SetFullscreenModeFromDescription = [note](const QString& D) { note(QStringLiteral("mode ") + D); };
        renderer.SetBlendOutDurationActual = [note](int64_t MS) { note(QStringLiteral("black fade %1").arg(MS)); };
        renderer.SetBlendOutScreen = [note](bool On) { note(QStringLiteral("black %1").arg(On)); };
        renderer.Toggle_BlendOutScreen = [note] { note(QStringLiteral("black toggle")); };
        // Both questions read the same flag, so a freeze is either fully on or off in these tests.
        // Beginning or ending one leaves the flag alone; a test sets it by hand.
        renderer.FreezeScreenInProgress = [this] { return FreezeOn; };
        renderer.FreezeScreenIsOn = [this] { return FreezeOn; };
        renderer.FreezeScreenMode = [this] { return FreezeMode; };
        // This value comes back in the rows: "freeze 30000 1000 2" is this time-out, the fade used
        // when the command names none, and the number of the mode.
        visual.FreezeScreenTimeOutMS = [] { return 30000; };
        renderer.BeginFreezeScreen = [note](int TimeOut, int Fade, TQMX_RendererFreezeScreenMode M) {
            note(QStringLiteral("freeze %1 %2 %3").arg(TimeOut).arg(Fade).arg(int(M)));
        };
        renderer.EndFreezeScreen = [note](int Fade, TQMX_RendererFreezeScreenMode M) {
            note(QStringLiteral("unfreeze %1 %2").arg(Fade).arg(int(M)));
        };
        visual.BeginGlobalFreezeScreenIfEnabled = [note] { note(QStringLiteral("freeze before jump")); };
        renderer.InfoMode = [this] { return InfosOn; };
        renderer.SetInfoMode = [this, note](bool On) {
            InfosOn = On;
            note(QStringLiteral("infos %1").arg(On));
        };
        // The shown ID is kept apart from the effects, so typing digits does not add to the list
        // that the rows compare.
        visual.SetCommandParameterString = [this](const QString& T) { ShownID = T; };
        visual.SetNoBordersIfWindowed = [note](bool On) { note(QStringLiteral("borderless %1").arg(On)); };
        s.SetScreenWindowState = [note](TScreenWindowState S) { note(QStringLiteral("state %1").arg(int(S))); };
        s.ScreenMinimized = [] { return true; };
        s.SetScreenVisible = [note](bool V) { note(QStringLiteral("visible %1").arg(V)); };
        s.SetScreenPosition = [note](int L, int T) { note(QStringLiteral("move %1,%2").arg(L).arg(T)); };
        s.SetScreenSize = [note](int W, int H) { note(QStringLiteral("size %1x%2").arg(W).arg(H)); };
        visual.SetStayOnTop = [note](bool On) { note(QStringLiteral("on top %1").arg(On)); };
        pjlink.PJLink_SendData = [note](const QString& T) { note(QStringLiteral("pjlink ") + T); };
        lan.LanAdapterCount = [] { return 3; };
        // Adapters 0 and 2 are active and 1 is not, so a command for [0-2] must reach just the
        // first and the last.
        lan.LanAdapterActive = [](int I) { return I != 1; };
        // Percent encoding makes the line end visible in the text: the "=" in OUT1=1 becomes %3D
        // and the added line feed %0A.
        lan.LanAdapterSendStr = [note](int I, const QByteArray& L) {
            note(QStringLiteral("adapter %1 ").arg(I) + QString::fromLatin1(L.toPercentEncoding()));
        };
        SetControlTrackServices(control);
        SetLanAdapterServices(lan);
        SetPJLinkServices(pjlink);
        SetVisualOutputServices(visual);
        SetRendererServices(renderer);
        SetMainWindowRemoteServices(s);
        auto& window = Services;
        window.Close_ActiveSheet = [note] { note(QStringLiteral("close active")); };
        window.Close_AllSheets = [note] { note(QStringLiteral("close all")); };
        window.OpenProjectFile = [note](const QString& F) {
            note(QStringLiteral("open project ") + F);
            return true;
        };
        window.RequestClose = [note](bool Forced) { note(QStringLiteral("close program forced=%1").arg(Forced)); };
        window.SetScreenOnly = [note](double N) { note(QStringLiteral("screen only %1").arg(N)); };
        SetMainWindowServices(window);
        Interpreter = std::make_unique<TQMX_RemoteCommands_Manager>();
        Interpreter->Log_UnknownCommands = true;
        // Whatever the set-up logged is dropped, since a test may ask for an empty log.
        zeltest::LogCapture::Clear();
    }

    void TearDown() override {
        // The interpreter goes first, while the services it may call are still set. The services
        // are emptied next, because their functions point into this fixture. The base class comes
        // last.
        Interpreter.reset();
        SetControlTrackServices({});
        SetLanAdapterServices({});
        SetPJLinkServices({});
        SetVisualOutputServices({});
        SetRendererServices({});
        SetMainWindowServices({});
        SetMainWindowRemoteServices({});
        GlobalFinishedInitialization.store(false);
        // One test raises this flag; left on, it would stop the system shutdown in later tests.
        ApplicationIsShuttingDown.store(false);
        TransportFixture::TearDown();
    }

    using TransportFixture::Run;
    // This is an overload beside the fixture's own Run, which takes a number. The using line above
    // is needed because a function of the same name would otherwise hide the inherited one. Unless
    // told otherwise, a command counts as coming from the control track and cannot be blocked.
    bool Run(const QString& Command, TRemoteCommandSource Source = TRemoteCommandSource::ControlTrack,
             bool Blockable = false) {
        // With false as the third argument the string is cut into lines and commands. The tests
        // that pass true hand over one single command, blanks included.
        return Interpreter->ExecuteCommand(Command, nullptr, false, Blockable, Source);
    }
    static bool LoggedContaining(const QString& Part) {
        // The list is kept in a variable because begin and end have to belong to the same one.
        const QStringList lines = LogLines();
        return std::any_of(lines.begin(), lines.end(), [&](const QString& L) { return L.contains(Part); });
    }

    TMainWindowServices Services;
    TMainWindowRemoteServices RemoteServices;
    std::unique_ptr<TQMX_RemoteCommands_Manager> Interpreter;
    QStringList Effects;
    QString ShownID;
    bool NotReady = false;
    bool OutputOn = false;
    bool FullScreenOn = false;
    bool FreezeOn = false;
    bool InfosOn = false;
    TQMX_RendererFreezeScreenMode FreezeMode = frmFreezeUntilManualOFF;
};

TEST_F(RemoteCommands, CutsLinesIntoCommands) {
    // A blank ends a command, but a dot does not begin one: "1.5" stays whole, and "-x" becomes a
    // piece of its own. Text between "<" and ">" keeps its blanks and loses the brackets. Blanks
    // before, between and after commands leave no empty pieces.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {QStringLiteral(".STOP .GOTO_0 .START"), {".STOP", ".GOTO_0", ".START"}},
        {QStringLiteral(".SPEED_SET=1.5 .START"), {".SPEED_SET=1.5", ".START"}},
        {QStringLiteral(".SPEED_SET=1.5  "), {".SPEED_SET=1.5"}},
        {QStringLiteral(".SYS_EXECUTE=<C:\\Program Files\\app.exe>"), {".SYS_EXECUTE=C:\\Program Files\\app.exe"}},
        {QStringLiteral(".A=1  .B"), {".A=1", ".B"}},
        {QStringLiteral(".A=<x y> .B"), {".A=x y", ".B"}},
        {QStringLiteral("   .PAUSE"), {".PAUSE"}},
        {QStringLiteral("    "), {}},
        {QStringLiteral(".A=app.exe -x"), {".A=app.exe", "-x"}},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(Interpreter->CutLineIntoCommands(line), expected) << line.toStdString();
    EXPECT_FALSE(LoggedContaining(QStringLiteral("Wrong command format")));

    // Without its ">" the value runs to the end of the line and takes .B with it. The piece is
    // still returned; the mistake shows in the log.
    EXPECT_EQ(Interpreter->CutLineIntoCommands(QStringLiteral(".A=<x .B")), QStringList{QStringLiteral(".A=x .B")});
    EXPECT_TRUE(
        LoggedContaining(QStringLiteral("Wrong command format: Each \"<\" must be closed with \">\" "
                                        "(Number of \"<\": 1  \">\": 0)")));
}

TEST_F(RemoteCommands, ExecutesStringsLineByLineAndAnswersTheLastResult) {
    // An empty string fails without a log entry, although the logging of unknown commands is on.
    EXPECT_FALSE(Run(QString()));
    EXPECT_TRUE(LogLines().isEmpty());
    EXPECT_FALSE(Run(QStringLiteral(".")));

    // The last command decides; every command of the string runs.
    EXPECT_FALSE(Run(QStringLiteral(".STOP .GOTO_0\r\n.NOSUCH")));
    EXPECT_TRUE(Logged(QStringLiteral("Unknown command [.NOSUCH]")));
    EXPECT_TRUE(Run(QStringLiteral(".NOSUCH\n.START")));
    // The unknown command in front did not stop the string: .START on the next line was still run,
    // and its success is the answer.
    EXPECT_EQ(Manager->Status(), msPlaying);

    // Exact entries ignore case; prefix entries keep it and need a separator.
    const std::vector<std::pair<QString, bool>> matches = {
        {QStringLiteral(".start"), true},         {QStringLiteral(".pause"), false},
        {QStringLiteral(".START "), false},       {QStringLiteral(".PAUSE "), true},
        {QStringLiteral(".PAUSED"), false},       {QStringLiteral(".PAUSE=1"), true},
        {QStringLiteral(".Continue_ON"), true},   {QStringLiteral(".CONTINUE_ON"), false},
        {QStringLiteral(".SILENT_START"), false}, {QStringLiteral(".PJLINK_MUTE_A[2]"), true},
    };
    // .START is an exact entry: ".start" passes, but a blank behind it does not. .PAUSE is a
    // prefix entry: a blank or "=" may follow, while ".PAUSED" and ".pause" fail.
    for (const auto& [command, accepted] : matches)
        EXPECT_EQ(Interpreter->ExecuteCommand(command, nullptr, true, false, TRemoteCommandSource::ControlTrack),
                  accepted)
            << command.toStdString();
    // This word is refused like an unknown one but leaves no such entry in the log.
    EXPECT_FALSE(Logged(QStringLiteral("Unknown command [.SILENT_START]")));

    // It starts as false, so the value checked below must have been set by the call.
    bool repeatable = false;
    EXPECT_TRUE(Interpreter->ExecuteCommand(QStringLiteral(".VOLUME_INC"), &repeatable, false, false,
                                            TRemoteCommandSource::LocalUser));
    EXPECT_TRUE(repeatable);
}

TEST_F(RemoteCommands, TableIsSortedByCaptionAndNumbered) {
    // The number has to be changed along with the table when a command is added or removed.
    ASSERT_EQ(Interpreter->CommandsCount(), 101);
    for (int i = 0; i < Interpreter->CommandsCount(); ++i) {
        // A command's number is its index in the sorted table, so a new entry moves the numbers of
        // those behind it.
        EXPECT_EQ(Interpreter->GetCommand(i)->CommandNr(), i);
        if (i > 0)
            EXPECT_LE(Interpreter->GetCommand(i - 1)->CommandName().compare(Interpreter->GetCommand(i)->CommandName(),
                                                                            Qt::CaseInsensitive),
                      0);
    }
    // The lookup ignores case, and the "=" belongs to the name that is looked up.
    EXPECT_EQ(Interpreter->CommandByCommandStr(QStringLiteral(".goto_time="))->CommandName(),
              QStringLiteral("Playback: Goto playback-position (H:M:S.MS)"));
    EXPECT_EQ(Interpreter->CommandByCommandStr(QString()), nullptr);
}

TEST_F(RemoteCommands, TypedIDString) {
    // Just the first digit after the dot counts, so .57 adds a 5. Together with the 1, the colon
    // and the point this makes "15:.".
    EXPECT_TRUE(Run(QStringLiteral(".1 .57 .DOUBLEPOINT .POINT")));
    EXPECT_EQ(Interpreter->GetParameterString(), QStringLiteral("15:."));
    EXPECT_EQ(ShownID, QStringLiteral("15:."));
    Run(QStringLiteral(".CLEAR_ALL"));
    // Removing the last character of an empty ID is accepted and changes nothing.
    EXPECT_TRUE(Run(QStringLiteral(".CLEAR_LAST")));
    EXPECT_EQ(Interpreter->GetParameterString(), QString());

    for (int i = 0; i < 45; ++i) Run(QStringLiteral(".%1").arg(i % 10));
    // The ID holds 40 characters, and further digits push out the oldest. Of the 45 typed, the
    // last five are those for 40 to 44, which are 0 1 2 3 4.
    EXPECT_EQ(Interpreter->GetParameterString().size(), 40);
    EXPECT_TRUE(Interpreter->GetParameterString().endsWith(QStringLiteral("01234")));

    // A command ending in "=" takes the typed ID and clears it.
    Interpreter->SetParameterString(QStringLiteral("12"));
    EXPECT_TRUE(Run(QStringLiteral(".GOTO_CONTROLCOMMAND_ID=")));
    EXPECT_EQ(Manager->PlayPosition(), 10 * kSecond);
    EXPECT_EQ(Interpreter->GetParameterString(), QString());
    Interpreter->SetParameterString(QStringLiteral("7"));
    // This text ends in "=" as well, but it has another "=" before that and is no known command.
    // The typed ID must survive it.
    Run(QStringLiteral(".A=B="));
    EXPECT_EQ(Interpreter->GetParameterString(), QStringLiteral("7"));

    // Cleared after its time-out, kept with a time-out of 0; hidden on request.
    const int64_t now = GlobalGetTickCount();
    // Time is passed in as a tick count, so nothing has to be waited for. The ID must outlast 5 s
    // and be gone after 10.1 s.
    Interpreter->IdleAction(nullptr, now + 5000);
    EXPECT_EQ(Interpreter->GetParameterString(), QStringLiteral("7"));
    Interpreter->IdleAction(nullptr, now + 10100);
    EXPECT_EQ(Interpreter->GetParameterString(), QString());
    Interpreter->ParameterString_DeleteTimeOut = 0;
    Interpreter->SetParameterString(QStringLiteral("9"));
    Interpreter->IdleAction(nullptr, now + 100000);
    EXPECT_EQ(Interpreter->GetParameterString(), QStringLiteral("9"));
    Interpreter->SetHideIDString(true);
    // Hiding empties the shown text at once, without waiting for the next change of the ID.
    EXPECT_EQ(ShownID, QString());
}

// One row: what runs before, the command, its answer, the effects seen and
// the transport afterwards.
struct TRow {
    const char* Command;
    bool Accepted;
    // The list is compared as a whole, so order counts and an effect too many fails the row as
    // well.
    QStringList Effects;
    // Check and Before may be left out. The loop asks whether they are set, as calling an empty
    // std::function throws.
    std::function<void(TGlobalMediaManager&)> Check = {};
    std::function<void(TGlobalMediaManager&, TQMX_RemoteCommands_Manager&)> Before = {};
};

TEST_F(RemoteCommands, EveryCommandActsOnItsTarget) {
    // These helpers return functions that run long after the helper has ended, so the expected
    // value is captured as a copy.
    const auto status = [](TMediaStatus S) { return [S](TGlobalMediaManager& T) { EXPECT_EQ(T.Status(), S); }; };
    const auto at = [](int64_t Pos) { return [Pos](TGlobalMediaManager& T) { EXPECT_EQ(T.PlayPosition(), Pos); }; };
    const auto rate = [](double R) { return [R](TGlobalMediaManager& T) { EXPECT_DOUBLE_EQ(T.PlaybackRate(), R); }; };
    // Pos is where the transport stands, Base the position of the control command that runs the
    // text, with -1 for none. Where Base is given it counts: .PAUSE at 12 s with a base of 10 s
    // ends at 10 s, and the search for the next command starts from 12 s although the transport is
    // at 3 s.
    const auto from = [](int64_t Pos, int64_t Base = -1, uint32_t Channel = 0) {
        return [=](TGlobalMediaManager& T, TQMX_RemoteCommands_Manager& I) {
            T.SetPlayPosition(Pos);
            I.BasePlayPositionForNextExecute = Base;
            I.BaseChannelNr = Channel;
        };
    };
    // Accepted and the effects are separate matters. A search for the next control command behind
    // the last one is accepted and stays where it is, while the same search by ID is refused. A
    // window position with a negative number is accepted without any effect. The three ways to
    // write a time, 00:01:00.000, 60000ms and 600000000, all lead to 60 s.
    const std::vector<TRow> rows = {
        // Files and projects.
        {"/shows/a.ZEL_Project_mirevo_zuzezuvo", true, {"open project /shows/a.ZEL_Project_mirevo_zuzezuvo"}},
        {"/shows/song.wav", true, {}},
        {"/shows/fade.crv", true, {"open curve /shows/fade.crv"}},
        {"/shows/notes.xyz", false, {}},
        {".CLOSEPROJECT_ACTIVE", true, {"close active"}},
        {".CLOSEPROJECT_ALL", true, {"close all"}},
        {".UPDATE_FILES", true, {"update files"}},
        {".UPDATE_FILE=", true, {}},
        // Transport.
        {".START", true, {}, status(msPlaying)},
        {".START_0", true, {"freeze before jump"}, at(0), from(5 * kSecond)},
        {".PAUSE", true, {}, at(10 * kSecond), from(12 * kSecond, 10 * kSecond)},
        {".STOP", true, {}, status(msStopped)},
        {".TOGGLE_START_PAUSE", true, {}, status(msPlaying)},
        {".FAST_FORWARDS", true, {"step next"}},
        {".FAST_BACKWARDS", true, {"step prev"}},
        {".GOTO_0", true, {"freeze before jump"}, at(0), from(5 * kSecond)},
        {".GOTO_TIME=00:01:00.000", true, {"freeze before jump"}, at(60 * kSecond)},
        {".GOTO_TIME=60000ms", true, {"freeze before jump"}, at(60 * kSecond)},
        {".GOTO_TIME=600000000", true, {"freeze before jump"}, at(60 * kSecond)},
        // Control commands.
        {".GOTO_CONTROLCOMMAND_NEXT",
         true,
         {"next from 12 on 2", "freeze before jump"},
         at(20 * kSecond),
         from(3 * kSecond, 12 * kSecond, 2)},
        {".GOTO_CONTROLCOMMAND_NEXT", true, {"next from 25 on 0"}, at(25 * kSecond), from(25 * kSecond)},
        {".GOTO_CONTROLCOMMAND_PREV", true, {"freeze before jump"}, at(10 * kSecond), from(15 * kSecond)},
        {".GOTO_CONTROLCOMMAND_NEXT_ID", true, {"freeze before jump"}, at(20 * kSecond), from(15 * kSecond)},
        {".GOTO_CONTROLCOMMAND_NEXT_ID", false, {}, at(25 * kSecond), from(25 * kSecond)},
        {".GOTO_CONTROLCOMMAND_PREV_ID", true, {"freeze before jump"}, at(10 * kSecond), from(25 * kSecond)},
        {".GOTO_CONTROLCOMMAND=0", true, {"freeze before jump"}, at(10 * kSecond)},
        {".GOTO_CONTROLCOMMAND=99999", true, {"freeze before jump"}, at(20 * kSecond)},
        {".GOTO_CONTROLCOMMAND=abc", false, {}},
        {".GOTO_CONTROLCOMMAND=-1", false, {}},
        {".GOTO_CONTROLCOMMAND_ID=13", true, {"freeze before jump"}, at(20 * kSecond)},
        {".GOTO_CONTROLCOMMAND_ID=99", false, {}, at(5 * kSecond), from(5 * kSecond)},
        {".GOTO_CONTROLCOMMAND_PAUSE_ID=12",
         true,
         {"freeze before jump"},
         [](TGlobalMediaManager& T) { EXPECT_EQ(T.PlayPosition(), 10 * kSecond); }},
        {".GOTO_CONTROLCOMMAND_PLAY_ID=13",
         true,
         {"freeze before jump"},
         [](TGlobalMediaManager& T) {
             EXPECT_EQ(T.PlayPosition(), 20 * kSecond);
             // This sets the command apart from the plain jump by ID: it also has to start the
             // playback.
             EXPECT_EQ(T.Status(), msPlaying);
         }},
        {".GOTO_CONTROLCOMMAND_PLAY_ID=99", false, {}, status(msStopped)},
        {".GOTO_CONTROLCOMMAND_INPUT_ID", false, {}},
        {".LOOPMODE_ON", true, {"play mode 1"}},
        {".LOOPMODE_OFF", true, {"play mode 0"}},
        {".Continue_ON", true, {"continue 1"}},
        {".Continue_OFF", true, {"continue 0"}},
        // Rate.
        {".SPEED_SET=1.5", true, {}, rate(1.5)},
        {".SPEED_SET=x", false, {}, rate(1.0)},
        {".SPEED_ADD=0.25", true, {}, rate(1.25)},
        {".SPEED_ADD=0", false, {}},
        {".SPEED_MUL=", false, {}},
        {".SPEED_FADE=;250", false, {}},
        {".SPEED_FADE=0.5;250",
         true,
         {},
         [](TGlobalMediaManager& T) {
             // The rate to reach stands before the semicolon and the duration in milliseconds
             // behind it. Without a duration, as in the next row, the fade takes 1000 ms.
             EXPECT_DOUBLE_EQ(T.PlaybackRate_FadeDest(), 0.5);
             EXPECT_EQ(T.PlaybackRate_FadeDurationMS(), 250);
         }},
        {".SPEED_FADE=2", true, {}, [](TGlobalMediaManager& T) { EXPECT_EQ(T.PlaybackRate_FadeDurationMS(), 1000); }},
        {".SPEED_RESET", true, {}, rate(1.0)},
        // Volumes.
        {".VOLUME_SET=50", true, {"volume 50"}},
        {".VOLUME_INC", true, {"volume up"}},
        {".VOLUME_DEC", true, {"volume down"}},
        {".VOLUME_APP_SET=150", true, {"master volume 150"}},
        {".VOLUME_APP_INC", true, {"master up"}},
        {".VOLUME_APP_DEC", true, {"master down"}},
        {".VOLUME_APP_MUTE_ON", true, {"mute 0"}},
        {".VOLUME_APP_MUTE_OFF", true, {"mute 1"}},
        {".VOLUME_APP_MUTE_TOGGLE", true, {"mute 2"}},
        {".ACTIVATE", true, {"activate"}},
        {".SHUTDOWN_PROGRAM", true, {"close program forced=0"}},
        {".FORCED_SHUTDOWN_PROGRAM", true, {"close program forced=1"}},
        {".SHUTDOWN_SYSTEM", true, {"power off"}},
        {".FORCED_SHUTDOWN_SYSTEM", true, {"close program forced=1", "power off"}},
        // Output screen.
        {".FULLSCREEN_ON", true, {"output 1", "fullscreen 1"}},
        {".FULLSCREEN_OFF", true, {}},
        {".FULLSCREEN_TOGGLE", true, {"output 1", "fullscreen 1"}},
        {".FULLSCREEN_MODE=1920x1080", true, {"mode 1920x1080"}},
        {".BLACKSCREEN_ON=2000", true, {"black fade 2000", "black 1"}},
        {".BLACKSCREEN_ON", true, {"black 1"}},
        {".BLACKSCREEN_OFF=500", true, {"black fade 500", "black 0"}},
        {".BLACKSCREEN_TOGGLE", true, {"black toggle"}},
        {".FREEZESCREEN_ON", true, {"freeze 30000 1000 2"}},
        {".FREEZESCREEN_OFF=500", true, {}},
        {".FREEZESCREEN_TOGGLE=250", true, {"freeze 30000 250 2"}},
        {".SCREENINFOS_ON", true, {"infos 1"}},
        {".SCREENINFOS_OFF", true, {"infos 0"}},
        {".SCREENINFOS_TOGGLE", true, {"infos 1"}},
        {".SCREEN_MAXIMIZE", true, {"state 2", "visible 1"}},
        {".SCREEN_MINIMIZE", true, {"state 1"}},
        {".SCREEN_RESTORE", true, {"state 0", "visible 1"}},
        {".SCREEN_SETPOSITION=100,50", true, {"move 100,50"}},
        {".SCREEN_SETPOSITION=-1920,0", true, {}},
        {".SCREEN_SETPOSITION=100", true, {}},
        {".SCREEN_SETSIZE=1280x720", true, {"size 1280x720"}},
        {".SCREEN_SETSIZE=1280X720", true, {}},
        {".SCREEN_HIDEBORDERS=1", true, {"borderless 1"}},
        {".SCREEN_HIDEBORDERS=0", true, {"borderless 0"}},
        {".SCREEN_STAYONTOP=1", true, {"on top 1"}},
        {".SCREEN_STAYONTOP=0", true, {"on top 0"}},
        {".SCREEN_ONLY", true, {"screen only 1"}},
        {".SCREEN_ONLY=0.5", true, {"screen only 0.5"}},
        {".SCREEN_HIDE=", true, {"visible 0"}},
        {".SCREEN_HIDE=0", true, {"visible 1"}},
        // Devices.
        {".PJLINK_SEND=[2]POWR ?", true, {"pjlink [2]POWR ?"}},
        {".PJLINK_POWER_ON[1,3]", true, {"pjlink .PJLINK_POWER_ON[1,3]"}},
        {".PJLINK_INPUT_RGB=2", true, {"pjlink .PJLINK_INPUT_RGB=2"}},
        {".PJLINK_MUTE_AV", true, {"pjlink .PJLINK_MUTE_AV"}},
        {".PJLINK_INPUT_VIDEO[1,3]=2", true, {"pjlink .PJLINK_INPUT_VIDEO[1,3]=2"}},
        // An input word without its number sends nothing.
        {".PJLINK_INPUT_VIDEO", false, {}},
        {".PJLINK_INPUT_VIDEO[2]", false, {}},
        {".PJLINK_INPUT_VIDEO=", false, {}},
        {".PJLINK_INPUT_NETWORK=x", false, {}},
        {".PJLINK_INPUT_VIDEOX", false, {}},
        {".LAN_ADAPTER_COMMAND:[0,2]OUT1=1", true, {"adapter 0 OUT1%3D1%0A", "adapter 2 OUT1%3D1%0A"}},
        {".LAN_ADAPTER_COMMAND:OUT1=1", true, {"adapter 0 OUT1%3D1%0A"}},
        {".LAN_ADAPTER_COMMAND:[0-2]X", true, {"adapter 0 X%0A", "adapter 2 X%0A"}},  // 1 is not active
        {".LAN_ADAPTER_COMMAND:[X", true, {"adapter 0 X%0A"}},
    };
    for (const TRow& row : rows) {
        const QString command = QString::fromUtf8(row.Command);
        SCOPED_TRACE(command.toStdString());
        // The rows share one transport and one interpreter. Everything a row may have changed is
        // put back, so the order of the rows does not matter.
        Manager->SetStatus(msStopped);
        Manager->SetPlaybackRate(1.0);
        Manager->SetPlayPosition(0);
        Interpreter->BasePlayPositionForNextExecute = -1;
        Interpreter->BaseChannelNr = 0;
        OutputOn = FullScreenOn = FreezeOn = InfosOn = false;
        if (row.Before) row.Before(*Manager, *Interpreter);
        // The effects are emptied after Before has run, so that the preparation is not counted as
        // part of the command.
        Effects.clear();
        EXPECT_EQ(Interpreter->ExecuteCommand(command, nullptr, true, false, TRemoteCommandSource::ControlTrack),
                  row.Accepted);
        // The order is part of the rule: the forced system shutdown closes the program before it
        // turns off the power, and full screen switches the output on first.
        EXPECT_EQ(Effects, row.Effects);
        if (row.Check) row.Check(*Manager);
    }
}

TEST_F(RemoteCommands, FreezeOffEndsOnlyAManualFreeze) {
    FreezeOn = true;
    FreezeMode = rfmImmediate;  // started by a jump
    // The command is accepted, yet a freeze that was not begun by hand goes on.
    EXPECT_TRUE(Run(QStringLiteral(".FREEZESCREEN_OFF=500")));
    EXPECT_TRUE(Effects.isEmpty());
    FreezeMode = frmFreezeUntilManualOFF;
    EXPECT_TRUE(Run(QStringLiteral(".FREEZESCREEN_OFF=500")));
    // The 500 is the fade named in the command, the 1 the number of the mode in which the freeze
    // is ended.
    EXPECT_EQ(Effects, QStringList{QStringLiteral("unfreeze 500 1")});
}

// The linked clients freeze and are released with the screen.
TEST_F(RemoteCommands, FreezeCommandsAlsoReachTheLinkServer) {
    QStringList Link;
    TInstanceLinkServices S = InstanceLinkServices();
    // The set-up and tear-down above do not touch these services, so the test keeps the former
    // ones and puts them back itself. The functions set here refer to the local list and must not
    // stay behind.
    const TInstanceLinkServices Saved = S;
    S.LinkedClientsBeginFreezeScreen = [&](int TimeOut, int Fade) {
        Link << QStringLiteral("begin %1 %2").arg(TimeOut).arg(Fade);
    };
    S.LinkedClientsEndFreezeScreen = [&](int Fade) { Link << QStringLiteral("end %1").arg(Fade); };
    SetInstanceLinkServices(S);
    EXPECT_TRUE(Run(QStringLiteral(".FREEZESCREEN_ON")));
    FreezeOn = true;
    FreezeMode = frmFreezeUntilManualOFF;
    EXPECT_TRUE(Run(QStringLiteral(".FREEZESCREEN_OFF=500")));
    SetInstanceLinkServices(Saved);
    EXPECT_EQ(Link, (QStringList{QStringLiteral("begin 30000 1000"), QStringLiteral("end 500")}));
}

TEST_F(RemoteCommands, PauseFromAControlCommandStopsAtItsPosition) {
    Manager->SetStatus(msPlaying);
    Run(20);
    // The transport is set 20 ms past the control command at 10 s, as happens when a command is
    // run a little after its position.
    Manager->SetPlayPosition(10 * kSecond + kSecond / 50);
    Run(600);  // the transport resumes after a jump
    ASSERT_EQ(Manager->Status(), msPlaying);
    Interpreter->BasePlayPositionForNextExecute = 10 * kSecond;
    EXPECT_TRUE(Run(QStringLiteral(".PAUSE")));
    Run(600);
    EXPECT_EQ(Manager->Status(), msPaused);
    // The pause must land on 10 s exactly, not on the later place that playback had reached when
    // the command ran.
    EXPECT_EQ(Manager->PlayPosition(), 10 * kSecond);

    // Reversing from the control command keeps the status it had.
    Manager->SetPlaybackrate_Min(-4.0);
    Manager->SetStatus(msPlaying);
    Run(600);
    ASSERT_EQ(Manager->Status(), msPlaying);
    // The rate goes from 1.0 to -1.0, which the lower limit of -4.0 set above allows. The base
    // position from before is still in force.
    EXPECT_TRUE(Run(QStringLiteral(".SPEED_MUL=-1")));
    EXPECT_DOUBLE_EQ(Manager->PlaybackRate(), -1.0);
    Run(600);
    EXPECT_EQ(Manager->Status(), msPlaying);
    // Being before 10 s shows that playback really runs backwards from the control command, and
    // not merely that the rate was stored.
    EXPECT_LT(Manager->PlayPosition(), 10 * kSecond);
}

TEST_F(RemoteCommands, GuardRefusesTransportCommandsWhileNotReady) {
    NotReady = true;
    // While the program is not ready, .PAUSE and the window command are refused. Typed digits,
    // .STOP and the volume still get through.
    EXPECT_FALSE(Run(QStringLiteral(".PAUSE")));
    EXPECT_TRUE(Run(QStringLiteral(".5")));
    EXPECT_TRUE(Run(QStringLiteral(".STOP")));
    EXPECT_TRUE(Run(QStringLiteral(".VOLUME_INC")));
    EXPECT_FALSE(Run(QStringLiteral(".SCREEN_STAYONTOP=1")));
}

TEST_F(RemoteCommands, UnsetTargetsReportFailureAndLogIt) {
    SetControlTrackServices({});
    SetLanAdapterServices({});
    SetPJLinkServices({});
    SetVisualOutputServices({});
    SetRendererServices({});
    SetMainWindowServices({});
    SetMainWindowRemoteServices({});
    EXPECT_FALSE(Run(QStringLiteral(".SCREEN_STAYONTOP=1")));
    // The entry names the command by its table text, without the value, and then the target that
    // was absent.
    EXPECT_TRUE(Logged(QStringLiteral("Command .SCREEN_STAYONTOP= not executed: output window not available")));
    EXPECT_FALSE(Run(QStringLiteral(".LAN_ADAPTER_COMMAND:X")));
    EXPECT_FALSE(Run(QStringLiteral(".FULLSCREEN_ON")));
    EXPECT_FALSE(Run(QStringLiteral(".SHUTDOWN_SYSTEM")));
    EXPECT_TRUE(Logged(QStringLiteral("System shutdown: power-off not available...")));
    EXPECT_FALSE(Run(QStringLiteral(".GOTO_CONTROLCOMMAND_NEXT")));
    // The transport needs nothing of them.
    EXPECT_TRUE(Run(QStringLiteral(".START")));
    EXPECT_EQ(Manager->Status(), msPlaying);
}

TEST_F(RemoteCommands, APJLinkInputWithoutItsNumberIsRefusedWithAMessage) {
    EXPECT_FALSE(Run(QStringLiteral(".PJLINK_INPUT_VIDEO")));
    // The message quotes the command as it came and then the form that is expected, with its "=".
    EXPECT_TRUE(Logged(QStringLiteral(
        "Command [.PJLINK_INPUT_VIDEO] not executed: no input number 1..9 after \".PJLINK_INPUT_VIDEO=\"")));
    EXPECT_FALSE(Run(QStringLiteral(".PJLINK_INPUT_RGB=")));
    EXPECT_TRUE(Logged(QStringLiteral(
        "Command [.PJLINK_INPUT_RGB=] not executed: no input number 1..9 after \".PJLINK_INPUT_RGB=\"")));
    // A refused command must not reach the projector in part either.
    EXPECT_TRUE(Effects.isEmpty());
}

TEST_F(RemoteCommands, BlockingWhilePlayingRefusesTheWholeStringOfBlockableSources) {
    Interpreter->SetBlockRemoteCommandsIfPlaying(true);
    Manager->SetStatus(msPlaying);
    // The whole string is refused before its first command: playback goes on although it starts
    // with .STOP, and there is one log entry for the string and not one for each command.
    EXPECT_FALSE(Run(QStringLiteral(".STOP .GOTO_0"), TRemoteCommandSource::Network, true));
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_EQ(LogLines().filter(QStringLiteral("Blocked remote command while playing [.STOP .GOTO_0]...")).size(), 1);
    // The same string runs while playing when its source is marked as not blockable.
    EXPECT_TRUE(Run(QStringLiteral(".STOP .GOTO_0"), TRemoteCommandSource::ControlTrack, false));
    EXPECT_EQ(Manager->Status(), msStopped);
}

TEST_F(RemoteCommands, SystemCommandsRunOnlyFromTrustedSources) {
    const std::vector<QString> system = {QStringLiteral(".SYS_EXECUTE=/bin/true"), QStringLiteral(".SHUTDOWN_SYSTEM"),
                                         QStringLiteral(".FORCED_SHUTDOWN_SYSTEM"),
                                         QStringLiteral(".FORCED_SHUTDOWN_PROGRAM")};
    for (const QString& command : system) {
        EXPECT_FALSE(Run(command, TRemoteCommandSource::Network)) << command.toStdString();
        // The table knows the command with its "=" but without a value. ".SYS_EXECUTE=/bin/true"
        // is therefore cut at the "=" and gets the sign back before the lookup.
        EXPECT_TRUE(Logged(QStringLiteral("Refused remote command ") +
                           Interpreter
                               ->CommandByCommandStr(command.section(QLatin1Char('='), 0, 0) +
                                                     (command.contains(QLatin1Char('=')) ? "=" : ""))
                               ->CommandBaseString() +
                           QStringLiteral(" from the network (allow it in the remote-command settings)")));
    }
    EXPECT_TRUE(Effects.isEmpty());
    // The network may ask for a normal close: it comes with the exit question
    // a user closing the program gets.
    EXPECT_TRUE(Run(QStringLiteral(".SHUTDOWN_PROGRAM"), TRemoteCommandSource::Network));
    EXPECT_EQ(Effects, QStringList{QStringLiteral("close program asking")});
    Effects.clear();
    EXPECT_TRUE(Run(QStringLiteral(".SHUTDOWN_PROGRAM"), TRemoteCommandSource::SecondInstance));
    EXPECT_EQ(Effects, QStringList{QStringLiteral("close program forced=0")});

    // With this setting on, the network is treated like the other sources: the program closes
    // without the question, and the system shutdown is carried out.
    Interpreter->AllowSystemCommandsFromNetwork = true;
    Effects.clear();
    EXPECT_TRUE(Run(QStringLiteral(".SHUTDOWN_PROGRAM"), TRemoteCommandSource::Network));
    EXPECT_EQ(Effects, QStringList{QStringLiteral("close program forced=0")});
    Effects.clear();
    EXPECT_TRUE(Run(QStringLiteral(".SHUTDOWN_SYSTEM"), TRemoteCommandSource::Network));
    EXPECT_EQ(Effects, QStringList{QStringLiteral("power off")});

    // Once the program's own shutdown has begun the system is left alone.
    Effects.clear();
    ApplicationIsShuttingDown.store(true);
    // The command still answers true, although nothing is done.
    EXPECT_TRUE(Run(QStringLiteral(".SHUTDOWN_SYSTEM"), TRemoteCommandSource::SecondInstance));
    EXPECT_TRUE(Effects.isEmpty());
    // Settings outlive the interpreter in the ini, as the last test shows, so the permission is
    // taken back before the interpreter goes.
    Interpreter->AllowSystemCommandsFromNetwork = false;
}

TEST_F(RemoteCommands, StartsProgramsDirectlyWithTheirArguments) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The argument reaches the program as it stands: no shell splits it at
    // ";" and runs what follows.
    const QString made = dir.filePath(QStringLiteral("a;b"));
    // The angle brackets hold the whole value together in spite of its blanks. Inside, the first
    // pair of quotes holds the program and the second its argument.
    EXPECT_TRUE(Run(QStringLiteral(".SYS_EXECUTE=<\"/usr/bin/touch\"  \"") + made + QStringLiteral("\">"),
                    TRemoteCommandSource::SecondInstance));
    // The program runs on its own after the command has returned, so its file may appear later.
    // The deadline keeps a failed start from hanging the test.
    QDeadlineTimer deadline(zeltest::SlowWorkMs(10000));
    while (!QFile::exists(made) && !deadline.hasExpired()) QThread::msleep(10);
    EXPECT_TRUE(QFile::exists(made));
    // A file named just "a" would be the sign that the argument was split at the semicolon.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("a"))));
    EXPECT_TRUE(
        LoggedContaining(QStringLiteral("Executed: .SYS_EXECUTE= (System: Execute program [normal "
                                        "noactivate]): ShellExecute(/usr/bin/touch\"")));

    zeltest::LogCapture::Clear();
    // An opening quote without its partner leaves the end of the program name unknown, so nothing
    // is started.
    EXPECT_FALSE(Run(QStringLiteral(".SYS_EXECUTE=\"/usr/bin/touch"), TRemoteCommandSource::ControlTrack));
    EXPECT_TRUE(LoggedContaining(QStringLiteral(": ShellExecute format error: second <\"> missing...")));
    zeltest::LogCapture::Clear();
    // The log was cleared once more because the first start left an "Executed" entry, which the
    // check below must not find.
    EXPECT_FALSE(Run(QStringLiteral(".SYS_EXECUTE=/no/such/program"), TRemoteCommandSource::ControlTrack));
    EXPECT_FALSE(LoggedContaining(QStringLiteral("Executed")));
}

TEST(RemoteCommandExecute, EachVariantHasItsShowMode) {
    const std::pair<const char*, TPlatformShowMode> modes[] = {
        {".SYS_EXECUTE=", TPlatformShowMode::NormalNoActivate},
        {".SYS_EXECUTE_MAXIMIZED=", TPlatformShowMode::Maximized},
        {".SYS_EXECUTE_HIDE=", TPlatformShowMode::Hidden},
        {".SYS_EXECUTE_MINIMIZED=", TPlatformShowMode::MinimizedNoActivate},
    };
    // The choice depends on the command's table text alone, so the test does without the fixture.
    for (const auto& [base, mode] : modes) EXPECT_EQ(ExecuteProgramShowMode(QString::fromLatin1(base)), mode) << base;
}

TEST_F(RemoteCommands, ADocumentOpensAsTheDesktopOpensIt) {
    QTemporaryDir dir;
    const QString opened = dir.filePath(QStringLiteral("opened"));
    const QString opener = dir.filePath(QStringLiteral("xdg-open"));
    {
        // The inner block closes the file before the script is used. Linux refuses to run a file
        // that is still open for writing.
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(("#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n").toUtf8());
    }
    QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The blank in the name shows whether the path arrives as one argument; a split one would end
    // at "running".
    const QString document = dir.filePath(QStringLiteral("running order.pdf"));
    QFile(document).open(QIODevice::WriteOnly);
    const QByteArray oldPath = qgetenv("PATH");
    // The folder is put in front, so that this script is found before an installed xdg-open. PATH
    // belongs to the whole process and is set back right after the command.
    qputenv("PATH", dir.path().toUtf8() + ':' + oldPath);
    EXPECT_TRUE(Run(QStringLiteral(".SYS_EXECUTE_MINIMIZED=") + document, TRemoteCommandSource::ControlTrack));
    qputenv("PATH", oldPath);
    // The wait is for content and not for the file alone: the shell creates the file empty before
    // printf writes to it.
    QDeadlineTimer deadline(zeltest::SlowWorkMs(10000));
    while (QFile(opened).size() == 0 && !deadline.hasExpired()) QThread::msleep(10);
    QFile result(opened);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(result.readAll()), document);
    EXPECT_TRUE(LoggedContaining(QStringLiteral("ShellExecute(") + document + QStringLiteral(") result: OK")));
    // From the network a document is a system command like any program.
    EXPECT_FALSE(Run(QStringLiteral(".SYS_EXECUTE=") + document, TRemoteCommandSource::Network));
}

TEST_F(RemoteCommands, CallsFromOtherThreadsAndFromHandlersWaitForTheMainThread) {
    // Untrusted: kept with its source in our own queue until the next idle pass.
    bool result = false;
    // The thread is joined before the result is read, so there is no race on it. The answer true
    // means that the string was accepted, not that it was run.
    std::thread([&] { result = Run(QStringLiteral(".START"), TRemoteCommandSource::Network); }).join();
    EXPECT_TRUE(result);
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_TRUE(LoggedContaining(QStringLiteral("Qeue remote command from non-mainthread(ID:")));
    // The idle pass runs on the main thread and carries out what was queued.
    Interpreter->IdleAction(nullptr, GlobalGetTickCount());
    EXPECT_EQ(Manager->Status(), msPlaying);

    // A network string queued this way still may not shut the system down.
    std::thread([&] { Run(QStringLiteral(".SHUTDOWN_SYSTEM"), TRemoteCommandSource::Network); }).join();
    // The source is kept with the text, so the refusal comes here, when the string is run, and not
    // when it was handed over.
    Interpreter->IdleAction(nullptr, GlobalGetTickCount());
    EXPECT_FALSE(Effects.contains(QStringLiteral("power off")));

    // Trusted: through the registry queue that the main pass empties; so is
    // a call made while a string executes.
    RemoteServices.ActivateApplication = [this] {
        // This call is made while .ACTIVATE is still being executed. It is accepted but has to
        // wait, so that one string does not run inside another.
        EXPECT_TRUE(Run(QStringLiteral(".GOTO_TIME=5000ms"), TRemoteCommandSource::ControlTrack));
    };
    SetMainWindowRemoteServices(RemoteServices);
    EXPECT_TRUE(Run(QStringLiteral(".ACTIVATE")));
    // The jump to 5 s has not taken place; the command is merely queued.
    EXPECT_EQ(Manager->PlayPosition() / kSecond, 0);
    CreateGlobalRegistryManager();
    QString queued;
    // The command was queued before this manager was created, so the queue does not depend on the
    // manager being there.
    ASSERT_TRUE(GlobalRegistryManager->GetNextCommandToExecute(queued));
    EXPECT_EQ(queued, QStringLiteral(".GOTO_TIME=5000ms"));
    FreeGlobalRegistryManager();
}

TEST_F(RemoteCommands, SettingsComeBackFromTheIni) {
    Interpreter->SetBlockRemoteCommandsIfPlaying(true);
    Interpreter->Log_CommandExecution = true;
    Interpreter->ParameterString_DeleteTimeOut = 2500;
    // The old interpreter has to be gone before the new one is made, because its settings are
    // written when it goes. Assigning the new one directly would build it first, and it would read
    // the ini too early.
    Interpreter.reset();
    Interpreter = std::make_unique<TQMX_RemoteCommands_Manager>();
    EXPECT_TRUE(Interpreter->BlockRemoteCommandsIfPlaying());
    EXPECT_TRUE(Interpreter->Log_CommandExecution);
    EXPECT_FALSE(Interpreter->AllowSystemCommandsFromNetwork);
    EXPECT_EQ(Interpreter->ParameterString_DeleteTimeOut, 2500);
    EXPECT_TRUE(Run(QStringLiteral(".START_0")));
    // With the logging of executions on, a command leaves one entry before it runs and one with
    // its result and caption.
    EXPECT_TRUE(Logged(QStringLiteral("Executing command [.START_0]")));
    EXPECT_TRUE(Logged(QStringLiteral("Executed OK: .START_0 (Playback: Start form zero)  ")));
}

}  // namespace
