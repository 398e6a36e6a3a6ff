// The instance-link client's file check over the project's commands, the
// server's visual-output messages and the master clock that follows the
// server, against the loopback test server of the client tests.

#include "ZELNetClientFixture.h"
#include "project/CommandModelFixture.h"
#include "services/InstanceLinkTypes.h"
#include "services/MultiheadServices.h"
#include "services/OutputWindowServices.h"
#include "services/RendererServices.h"
#include "services/SearchPathServices.h"
#include "services/VideoServices.h"
#include "services/VisualOutputServices.h"

#include <QFileInfo>
#include <QScopeGuard>

using namespace nettest;

namespace {

// A command that uses the files it is given.
class TNetFileCommand : public cmdtest::TTestCommand {
public:
    explicit TNetFileCommand(TCustomCommandListmanager* AOwner) : cmdtest::TTestCommand(AOwner) {}
    bool UsedFileNamesToStringList(QStringList& AStringList) override {
        AStringList << Files;
        return !Files.isEmpty();
    }
    QStringList Files;
};

TNetFileCommand* AddFileCommand(TMehrSpurProjekt& Project, int64_t Start, const QStringList& Files) {
    TCommandListmanager& M = *Project.CommandListManager();
    auto* C = static_cast<TNetFileCommand*>(cmdtest::AddLiveCommand<TNetFileCommand>(M, 0, Start));
    C->Files = Files;
    return C;
}

int Count(const QString& Text, const QString& Part) { return int(Text.count(Part)); }

}  // namespace

TEST_F(NetClient, FileCheckWalksTheCommandsAndFetchesWhatIsMissingOrOlder) {
    TMehrSpurProjekt& Project = *Tab.Project;
    // 1500 commands without files, then files: the walk looks at 1001
    // commands per pass and still reaches them all.
    for (int i = 0; i < 1500; ++i) AddFileCommand(Project, int64_t(i) * cmdtest::Sec, {});
    const QString Media = QStringLiteral("D:\\Media\\a.mp4");
    const QString Current = QStringLiteral("D:\\Media\\current.wav");
    const QString Again = QStringLiteral("D:\\Media\\again.png");
    AddFileCommand(Project, 2000 * cmdtest::Sec, {Media, Current});
    AddFileCommand(Project, 2001 * cmdtest::Sec, {Again});
    auto* Deleted = AddFileCommand(Project, 2002 * cmdtest::Sec, {QStringLiteral("D:\\Media\\deleted.mp4")});
    Deleted->DeleteCommand();
    Active = Tmp.path() + QStringLiteral("/show.ZEL_Project_mirevo_zuzezuvo");

    // The local copy of current.wav is up to date; a.mp4 is missing.
    const QString LocalCurrent = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Current, true, true);
    {
        QFile F(LocalCurrent);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("RIFF");
    }
    const int64_t Newer = QFileInfo(LocalCurrent).lastModified().toMSecsSinceEpoch() * 10000 + 116444736000000000LL;
    Server.FileInfos[Media] = {5, Newer};
    Server.FileInfos[Current] = {4, Newer - 10000000};  // older than ours
    Server.FileInfos[Again] = {-1, -1};                 // answered once with "ask again"
    Server.Files[Media] = QByteArray("12345");

    ConnectAndIdentify();
    Server.Send(QStringLiteral("^ForceClientFilesUpdate") + cDeg);
    const QString LocalMedia = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Media, true, false);
    ASSERT_TRUE(Run([&] { return Client->FileSyncIsIdle() && QFileInfo(LocalMedia).size() == 5; }, 30000))
        << Server.Received.toStdString();
    RunFor(200);

    const QString R = Server.Received;
    EXPECT_EQ(Count(R, QStringLiteral("^RequestFileInfos=") + Media + cEnd), 1);
    EXPECT_EQ(Count(R, QStringLiteral("^RequestFileInfos=") + Current + cEnd), 1);
    EXPECT_EQ(Count(R, QStringLiteral("^RequestFileInfos=") + Again + cEnd), 2);   // re-requested
    EXPECT_EQ(Count(R, QStringLiteral("^RequestFileInfos=") + Active + cEnd), 1);  // the project last
    EXPECT_FALSE(R.contains(QStringLiteral("deleted.mp4")));
    EXPECT_EQ(Count(R, QStringLiteral("^RequestFile=") + Media + cEnd), 1);
    EXPECT_FALSE(R.contains(QStringLiteral("^RequestFile=") + Current));  // not older: kept
    QFile F(LocalCurrent);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), QByteArray("RIFF"));
}

// The program's search, in the link's mode, hands each name it searched to
// the client to be checked against the server; for the name the file check
// itself searches that is the check under way, which ends once answered.
TEST_F(NetClient, FileCheckEndsThoughItsSearchHandsTheNameBackToTheClient) {
    TSearchPathServices Search = SearchPathServices();
    const auto Restore = qScopeGuard([Saved = SearchPathServices()] { SetSearchPathServices(Saved); });
    int Searches = 0;
    Search.SearchFile = [&](QString& Name) {
        ++Searches;
        Client->RequestMissingFile(Name, true);
        return false;
    };
    SetSearchPathServices(Search);
    const QString Media = QStringLiteral("D:\\Media\\b.wav");
    AddFileCommand(*Tab.Project, 0, {Media});
    Active = Tmp.path() + QStringLiteral("/show.ZEL_Project_mirevo_zuzezuvo");
    // Not served: the server answers both with a break.
    ConnectAndIdentify();
    Server.Send(QStringLiteral("^ForceClientFilesUpdate") + cDeg);
    ASSERT_TRUE(Run([&] { return Searches >= 2 && Client->FileSyncIsIdle(); }, 30000)) << Searches << " searches\n"
                                                                                       << Server.Received.toStdString();
    RunFor(2500);
    EXPECT_TRUE(Client->FileSyncIsIdle());
    EXPECT_EQ(Count(Server.Received, QStringLiteral("^RequestFileInfos=") + Media + cEnd), 1);
    EXPECT_EQ(Count(Server.Received, QStringLiteral("^RequestFileInfos=") + Active + cEnd), 1);
    // A name another search hands over is still checked.
    Client->RequestMissingFile(QStringLiteral("D:\\Media\\c.wav"), true);
    EXPECT_TRUE(
        Run([&] { return Server.Received.contains(QStringLiteral("^RequestFileInfos=D:\\Media\\c.wav")); }, 10000));
}

TEST_F(NetClient, MissingUndoStepFileIsFetchedWithoutAskingForItsInformation) {
    ConnectAndIdentify();
    const QString Undo = QStringLiteral("D:\\Shows\\Undo\\show.u00012");
    Server.Files[Undo] = QByteArray("step");
    Server.Send(QStringLiteral("^AddFileToSyncList=") + Undo + cEnd);
    const QString Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Undo, true, false);
    ASSERT_TRUE(Run([&] { return QFileInfo(Local).size() == 4; }, 10000)) << Server.Received.toStdString();
    EXPECT_TRUE(Server.Received.contains(QStringLiteral("^RequestFile=") + Undo));
    EXPECT_FALSE(Server.Received.contains(QStringLiteral("^RequestFileInfos=")));
}

TEST_F(NetClient, VisualOutputMessagesWithoutAnOutputAreLoggedOnceAndChangeNothing) {
    IdentifyOnTheCommandConnection();
    const QString Messages =
        QStringLiteral("^SendFullscreen=-1") + cEnd + QStringLiteral("^SendInfoMode=-1") + cEnd +
        QStringLiteral("^SendBlackScreenMode=-1;500") + cEnd + QStringLiteral("^SetFullscreenResolutionIndex=2") +
        cEnd + QStringLiteral("^ReloadObjects") + cDeg + QStringLiteral("^SendFreezeScreenMode=-1;300") + cEnd +
        QStringLiteral("^Deliver_SurfaceFont_TextData=5;Hello") + cEnd +
        QStringLiteral("^SendGlobalColorManagementStatus") + cDeg + QStringLiteral("1;2;") + cEnd +
        QStringLiteral("^SendHeadConfig=[#Name:Wall#NumHeads:1#]") + cEnd +
        QStringLiteral("^SendLiveStreamTriggerStart=3;0;100;7;2") + cEnd +
        QStringLiteral("^SendLiveStreamTriggerStop=3;0;100") + cEnd + QStringLiteral("^IA_InputData=1;2;3") + cEnd;
    Server.Send(Messages + Messages);
    ASSERT_TRUE(
        Run([&] { return Logged(QStringLiteral("(surface-font text)")) && Logged(QStringLiteral("(trigger stop)")); },
            3000));
    RunFor(100);
    // One line per kind, not per message.
    QStringList NotApplied;
    for (const QString& L : zeltest::LogCapture::Texts())
        if (L.startsWith(QStringLiteral("Server message not applied ("))) NotApplied << L;
    for (const char* Kind : {"fullscreen", "info mode", "black screen", "fullscreen resolution", "reload objects",
                             "freeze screen", "surface-font text", "colour management", "head configuration",
                             "trigger start", "trigger stop", "interactivity input"})
        EXPECT_EQ(NotApplied.count(QStringLiteral("Server message not applied (") + QLatin1String(Kind) +
                                   QStringLiteral("): not available in this program")),
                  1)
            << Kind;
    NotApplied.removeDuplicates();
    EXPECT_EQ(NotApplied.size(),
              zeltest::LogCapture::Texts().filter(QStringLiteral("Server message not applied (")).size());
    // A client without an output never reports a ready screen.
    EXPECT_TRUE(Server.Received.contains(QStringLiteral("^SendScreenReady=0") + cEnd));
    EXPECT_FALSE(Server.Received.contains(QStringLiteral("^SendScreenReady=-1")));

    // With a visual output the messages reach it, in the order of the batch's
    // effects; a surface-font address of 300 and an unreadable field are dropped.
    QStringList Calls;
    bool Full = false;
    TVisualOutputServices O;
    O.FullScreen = [&] { return Full; };
    O.SetFullScreen = [&](bool On) {
        Full = On;
        Calls << QStringLiteral("fullscreen %1").arg(On);
    };
    O.SetBlackScreen = [&](int Fade, bool On) { Calls << QStringLiteral("black %1 %2").arg(Fade).arg(On); };
    O.SetSurfaceFontTextData = [&](int A, const QString& T) { Calls << QStringLiteral("font %1 ").arg(A) + T; };
    SetVisualOutputServices(O);
    const auto ResetOutput = qScopeGuard([] { SetVisualOutputServices({}); });
    TVideoServices V = VideoServices();
    V.TriggerStartForPlayerAtAddress = [&](int A, int64_t, int, bool, bool& Exists, bool& Triggered, int, int) {
        Exists = true;
        Triggered = A == 3;
        return Triggered;
    };
    SetVideoServices(V);
    const auto ResetVideo = qScopeGuard([] { SetVideoServices({}); });
    TRendererServices R;
    R.SetInfoMode = [&](bool On) { Calls << QStringLiteral("info %1").arg(On); };
    R.SetFullscreenModeFromIndex = [&](int I) {
        Calls << QStringLiteral("mode %1").arg(I);
        return true;
    };
    R.RendererBusy = [] { return false; };
    R.BeginFreezeScreen = [&](int T, int F, TQMX_RendererFreezeScreenMode M) {
        Calls << QStringLiteral("freeze %1 %2 %3").arg(T).arg(F).arg(int(M));
    };
    SetRendererServices(R);
    const auto ResetRenderer = qScopeGuard([] { SetRendererServices({}); });
    Server.Send(QStringLiteral("^SendFullscreen=-1") + cEnd + QStringLiteral("^SendInfoMode=true") + cEnd +
                QStringLiteral("^SendBlackScreenMode=-1;500") + cEnd +
                QStringLiteral("^SetFullscreenResolutionIndex=x") + cEnd +
                QStringLiteral("^Deliver_SurfaceFont_TextData=300;Hello") + cEnd +
                QStringLiteral("^Deliver_SurfaceFont_TextData=299;Hi") + cEnd +
                QStringLiteral("^SendFreezeScreenModeBegin=1000;200") + cEnd +
                QStringLiteral("^SendLiveStreamTriggerStart=3;0;100;7;2") + cEnd +
                QStringLiteral("^SendLiveStreamTriggerStart=4;0;100;7;2") + cEnd);
    ASSERT_TRUE(Run([&] { return Calls.size() >= 5; }, 3000));
    RunFor(100);
    EXPECT_EQ(Calls, QStringList({QStringLiteral("info 1"), QStringLiteral("font 299 Hi"),
                                  QStringLiteral("freeze 1000 200 %1").arg(int(frmFreezeUntilManualOFF)),
                                  QStringLiteral("black 500 1"), QStringLiteral("fullscreen 1")}));
    EXPECT_TRUE(Logged(QStringLiteral("Received fullscreen resolution index with a field that is no number: dropped")));
    EXPECT_TRUE(Server.Received.contains(QStringLiteral("^SendScreenReady=-1") + cEnd));
    // A started trigger of a list is reported; a player that did not start is logged.
    EXPECT_EQ(Server.Received.count(QStringLiteral("^ClientTriggered_Begin=7;2") + cEnd), 1);
    EXPECT_TRUE(Logged(
        QStringLiteral("Interactivity client: Received Trigger-command but Start FAILED for player@address[4]")));
}

// The freeze state of the server's complete status: "off" ends the freeze
// "on" began and the client's own freeze (it leaves that one to the server),
// in its own mode; a timed freeze the server sent stays.
TEST_F(NetClient, TheServersFreezeStateOffEndsTheClientsOwnFreezeButNotATimedOne) {
    IdentifyOnTheCommandConnection();
    QStringList Calls;
    TFreezeScreenState State = TFreezeScreenState::Automatic;
    TQMX_RendererFreezeScreenMode Mode = rfmWaitUntilLoaded;
    TRendererServices R;
    R.RendererBusy = [] { return false; };
    R.FreezeScreenState = [&] { return State; };
    R.FreezeScreenIsOn = [&] { return State != TFreezeScreenState::None; };
    R.FreezeScreenInProgress = [&] { return State != TFreezeScreenState::None; };
    R.FreezeScreenMode = [&] { return Mode; };
    R.BeginFreezeScreen = [&](int T, int F, TQMX_RendererFreezeScreenMode M) {
        Calls << QStringLiteral("freeze %1 %2 %3").arg(T).arg(F).arg(int(M));
    };
    R.EndFreezeScreen = [&](int F, TQMX_RendererFreezeScreenMode M) {
        Calls << QStringLiteral("end %1 %2").arg(F).arg(int(M));
    };
    SetRendererServices(R);
    const auto ResetRenderer = qScopeGuard([] { SetRendererServices({}); });
    const auto status = [&](const QString& Message, int Expected) {
        Server.Send(Message + cEnd);
        return Run([&] { return Calls.size() >= Expected; }, 3000);
    };
    // The client's own freeze of a project it opened.
    ASSERT_TRUE(status(QStringLiteral("^SendFreezeScreenMode=0;300"), 1));
    EXPECT_EQ(Calls, QStringList{QStringLiteral("end 300 %1").arg(int(rfmWaitUntilLoaded))});
    // A timed freeze of the server's stays until the server ends it.
    Calls.clear();
    State = TFreezeScreenState::UntilManualOff;
    Mode = frmFreezeUntilManualOFF;
    Server.Send(QStringLiteral("^SendFreezeScreenMode=0;300") + cEnd);
    RunFor(300);
    EXPECT_TRUE(Calls.isEmpty()) << Calls.join(QLatin1Char(',')).toStdString();
    // "On" with nothing frozen freezes; "off" ends that freeze at once.
    State = TFreezeScreenState::None;
    ASSERT_TRUE(status(QStringLiteral("^SendFreezeScreenMode=-1;200"), 1));
    State = TFreezeScreenState::UntilManualOff;
    ASSERT_TRUE(status(QStringLiteral("^SendFreezeScreenMode=0;250"), 2));
    EXPECT_EQ(Calls, (QStringList{QStringLiteral("freeze 0 200 %1").arg(int(frmFreezeUntilManualOFF)),
                                  QStringLiteral("end 250 %1").arg(int(rfmImmediate))}));
}

TEST_F(NetClient, MasterClockFollowsTheServersClock) {
    // This instance's clock runs 5 % fast; the server measures it from the
    // ping replies and sends the correcting rate.
    QElapsedTimer Wall;
    Wall.start();
    SetGlobalHighPerformanceTimer(new THighPerformanceTimer(
        true, [&Wall] { return int64_t(double(Wall.nsecsElapsed()) * 1.05); }, 1000000000));
    const auto Restore = qScopeGuard([this] {
        // The transport's clock thread reads the timer: it ends first.
        Manager.reset();
        SetGlobalHighPerformanceTimer(nullptr);
        CreateGlobalHighPerformanceTimer();
    });
    IdentifyOnTheCommandConnection();
    Server.MeasureClientClock = true;
    ASSERT_TRUE(Run([&] { return Server.ClientClockRate > 0; }, 10000));
    ASSERT_TRUE(Run([&] { return std::fabs(GetMasterClockSpeedRate() * 1.05 - 1.0) < 0.01; }, 10000))
        << GetMasterClockSpeedRate();
    // From now on the master clock advances with the server's.
    const int64_t Tick0 = GlobalGetTickCount();
    QElapsedTimer T;
    T.start();
    RunFor(1000);
    const double Ratio = double(GlobalGetTickCount() - Tick0) / double(T.elapsed());
    EXPECT_NEAR(Ratio, 1.0, 0.01);
    EXPECT_TRUE(Logged(QStringLiteral("Master PC-Clock speedrate changed to ")));
}

TEST_F(NetClient, TheSessionIsAskedForOnlyOnceTheServerIdentifiedTheClient) {
    // A server reads nothing else before that: a request sent earlier would
    // be lost, and a restart of the server go unnoticed.
    Server.IdentifyOnConnect = false;
    ASSERT_TRUE(Run([&] { return Server.CmdConn != nullptr && Client->CommandSocket()->Connected(); }));
    RunFor(300);
    EXPECT_FALSE(Server.Received.contains(QStringLiteral("^Request_Server_SessionData")));
    Server.Send(QStringLiteral("^Authentification:602") + cEnd);
    EXPECT_TRUE(Run([&] { return Server.Received.contains(QStringLiteral("^Request_Server_SessionData")); }, 3000));
}

TEST_F(NetClient, NewServerSessionStopsTheShowAndThenClosesTheProjectTabs) {
    int ClosedAll = 0;
    TMediaStatus StatusAtClose = msPlaying;
    bool ClosedInsideARead = false;
    TMainWindowServices S = MainWindowServices();
    S.CloseAllProjects = [&] {
        ++ClosedAll;
        StatusAtClose = Manager->Status();
        ClosedInsideARead = Client->CommandSocket()->WithinUMTPCPSelect();
    };
    SetMainWindowServices(S);
    IdentifyOnTheCommandConnection();
    const QString First = QStringLiteral("^Deliver_Server_SessionData=17.12.2026 04:00:00") + cEnd;
    Server.Send(First + First);
    ASSERT_TRUE(Run([&] { return Server.Received.contains(QStringLiteral("^Request_Server_SessionData")); }, 3000));
    RunFor(100);
    EXPECT_EQ(ClosedAll, 0);  // the first session, and the same one again
    Manager->SetStatus(msPlaying);
    Server.Send(QStringLiteral("^Deliver_Server_SessionData=17.12.2026 04:30:00") + cEnd);
    ASSERT_TRUE(Run([&] { return Manager->Status() == msStopped; }, 3000));
    EXPECT_EQ(ClosedAll, 0);  // the players get a while to let go
    ASSERT_TRUE(Run([&] { return ClosedAll == 1; }, 3000));
    EXPECT_EQ(StatusAtClose, msStopped);
    EXPECT_FALSE(ClosedInsideARead);
}

TEST_F(NetClient, MinimisedFullscreenOutputIsRestoredAtMostEvery20Seconds) {
    TVisualOutputServices Output;
    Output.GlobalDeviceEnabled = [] { return true; };
    Output.FullScreen = [] { return true; };
    SetVisualOutputServices(Output);
    const auto Reset = qScopeGuard([] { SetVisualOutputServices({}); });
    bool Minimized = true;
    int Restores = 0;
    auto S = OutputWindowServices();
    S.OutputWindowMinimized = [&] { return Minimized; };
    S.RestoreOutputWindow = [&] {
        ++Restores;
        Minimized = false;
    };
    SetOutputWindowServices(S);
    // Each 2-second status pass looks at the output window, then asks for
    // the head configurator's change tag.
    int StatusPasses = 0;
    auto Heads = MultiheadServices();
    Heads.MultiheadConfiguratorChangeTag = [&] {
        ++StatusPasses;
        return 0;
    };
    SetMultiheadServices(Heads);

    IdentifyOnTheCommandConnection();
    ASSERT_TRUE(Run([&] { return Restores == 1; }));
    // Minimised again at once: the next two status passes leave it alone.
    Minimized = true;
    const int PassesBefore = StatusPasses;
    ASSERT_TRUE(Run([&] { return StatusPasses >= PassesBefore + 2; }));
    EXPECT_EQ(Restores, 1);
}

// A model's material library and the textures it names come with it; names
// that lead out of the model's folder are not asked for.
TEST_F(NetClient, AModelsMaterialsAndTexturesComeWithIt) {
    const QString Obj = QStringLiteral("D:\\Models\\cube.obj");
    const QString Mtl = QStringLiteral("D:/Models/cube.mtl");
    const QString Png = QStringLiteral("D:/Models/tex/cube.png");
    AddFileCommand(*Tab.Project, 0, {Obj});
    Active = Tmp.path() + QStringLiteral("/show.ZEL_Project_mirevo_zuzezuvo");
    const int64_t Time = 133000000000000000LL;
    Server.Files[Obj] = QByteArray("# cube\nmtllib cube.mtl\nv 0 0 0\n");
    Server.Files[Mtl] =
        QByteArray("newmtl Checker\nmap_Kd -s 1 1 1 tex/cube.png\nmap_Ks ../../secret.png\nmap_Ka /etc/passwd\n");
    Server.Files[Png] = QByteArray("\x89PNG");
    for (const QString& N : {Obj, Mtl, Png}) Server.FileInfos[N] = {Server.Files[N].size(), Time};
    ConnectAndIdentify();
    Server.Send(QStringLiteral("^ForceClientFilesUpdate") + cDeg);
    const QString LocalPng = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Png, true, false);
    ASSERT_TRUE(Run([&] { return Client->FileSyncIsIdle() && QFileInfo(LocalPng).size() == 4; }, 30000))
        << Server.Received.toStdString();
    EXPECT_EQ(Count(Server.Received, QStringLiteral("^RequestFile=") + Mtl + cEnd), 1);
    EXPECT_FALSE(Server.Received.contains(QStringLiteral("secret.png")));
    EXPECT_FALSE(Server.Received.contains(QStringLiteral("passwd")));
    // The model folder's layout is kept, so the references resolve.
    EXPECT_EQ(QFileInfo(LocalPng).absolutePath(),
              QFileInfo(GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Mtl, true, false)).absolutePath() +
                  QStringLiteral("/tex"));
}

// A shader comes with the files it includes (not those in comments, not
// those outside its folder), and those with theirs.
TEST_F(NetClient, AShadersIncludeFilesComeWithIt) {
    const QString Fx = QStringLiteral("D:\\Shaders\\glow.zelfx");
    const QString Noise = QStringLiteral("D:/Shaders/common/noise.hlsli");
    const QString Math = QStringLiteral("D:/Shaders/common/math.hlsli");
    AddFileCommand(*Tab.Project, 0, {Fx});
    Active = Tmp.path() + QStringLiteral("/show.ZEL_Project_mirevo_zuzezuvo");
    const int64_t Time = 133000000000000000LL;
    Server.Files[Fx] = QByteArray(
        "// #include \"old.hlsli\"\n/* #include \"gone.hlsli\"\n*/\n  #include \"common/noise.hlsli\"\nfloat4 "
        "main();\n");
    Server.Files[Noise] = QByteArray("#include \"math.hlsli\"\n#include \"../../secret.hlsli\"\n");
    Server.Files[Math] = QByteArray("float pi();\n");
    for (const QString& N : {Fx, Noise, Math}) Server.FileInfos[N] = {Server.Files[N].size(), Time};
    ConnectAndIdentify();
    Server.Send(QStringLiteral("^ForceClientFilesUpdate") + cDeg);
    const QString LocalMath = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Math, true, false);
    ASSERT_TRUE(Run(
        [&] { return Client->FileSyncIsIdle() && QFileInfo(LocalMath).size() == Server.Files[Math].size(); }, 30000))
        << Server.Received.toStdString();
    EXPECT_EQ(Count(Server.Received, QStringLiteral("^RequestFile=") + Noise + cEnd), 1);
    for (const char* Never : {"old.hlsli", "gone.hlsli", "secret.hlsli"})
        EXPECT_FALSE(Server.Received.contains(QLatin1String(Never))) << Never;
}

// A project that arrives while its media are still being checked opens only
// once they are there, with a line saying what it waits for.
TEST_F(NetClient, AnArrivedProjectWaitsForItsMedia) {
    ConnectAndIdentify();
    const QString ServerProject = QStringLiteral("D:\\Shows\\show.ZEL_Project_mirevo_zuzezuvo");
    const QString Media = QStringLiteral("D:\\Media\\clip.mp4");
    Server.Files[ServerProject] = QByteArray("[Project]\nName=show\n");
    Server.Files[Media] = QByteArray(300000, 'm');
    Server.FileInfos[Media] = {Server.Files[Media].size(), 133000000000000000LL};
    // The media to check first, then the project's name (as the server does
    // for a client new to the link).
    Server.Send(QStringLiteral("^AddFileToSyncList=") + Media + cEnd + QStringLiteral("^SendProjectName=") +
                QString::number(Server.Files[ServerProject].size()) + QStringLiteral(";133000000000000000;42;") +
                ServerProject + cEnd);
    const QString LocalMedia = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Media, true, false);
    bool Waited = false;
    int64_t MediaAtOpen = -1;
    ASSERT_TRUE(Run(
        [&] {
            Waited = Waited || !Client->ProjectWaitingForMedia().isEmpty();
            if (Opened.isEmpty()) return false;
            MediaAtOpen = QFileInfo(LocalMedia).size();
            return true;
        },
        30000))
        << Server.Received.toStdString();
    EXPECT_TRUE(Waited);
    EXPECT_EQ(MediaAtOpen, 300000) << Server.Received.toStdString();
    EXPECT_EQ(QFileInfo(LocalMedia).size(), 300000);
    EXPECT_TRUE(Logged(QStringLiteral("Media of show.ZEL_Project_mirevo_zuzezuvo are there: opening it")));
    EXPECT_TRUE(Client->ProjectWaitingForMedia().isEmpty());
}
