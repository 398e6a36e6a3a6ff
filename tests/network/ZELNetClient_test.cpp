// The instance-link client against a test server on loopback that speaks
// the server's side of the link, with the real transport on the master clock.

#include "network/Frame_ZELLANClient.h"

#include "NetTestSupport.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_IniFile.h"
#include "network/ZEL_LANConnectionManager.h"
#include "timeline/TransportTestDoubles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace nettest;

namespace {

const QString cEnd = cZELNetEndTag;
const QString cDeg = QStringLiteral("\u00B0");

QString DecodeUtf16(const QByteArray& Bytes) {
    return QString(reinterpret_cast<const QChar*>(Bytes.constData()), Bytes.size() / 2);
}

// The server's side of the link: a command and a file-transfer listener on
// consecutive ports, and a transport of its own on a wall clock.
class TTestLinkServer {
public:
    TTestLinkServer() {
        for (int Try = 0; Try < 20 && !Cmd.Listen(); ++Try) {
            const quint16 P = FreePort();
            Cmd.SetPort(P);
            Stream.SetPort(quint16(P + 1));
            Cmd.SetListen(true);
            Stream.SetListen(true);
            if (!Cmd.Listen() || !Stream.Listen()) {
                Cmd.SetListen(false);
                Stream.SetListen(false);
            }
        }
        Port = BoundPort(Cmd.Socket());
        Cmd.OnClientConnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* C) {
            CmdConn = C;
            Send(QStringLiteral("^Authentification:602") + cEnd);
        };
        Cmd.OnClientDisconnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* C) {
            if (C == CmdConn) CmdConn = nullptr;
        };
        Cmd.OnClientRead = [this](TCustomSimpleSocket*, TSimpleTCPClient*, QIODevice& S) { OnCommand(S.readAll()); };
        Stream.OnClientConnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* C) { StreamConn = C; };
        Stream.OnClientDisconnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* C) {
            if (C == StreamConn) StreamConn = nullptr;
        };
        Stream.OnClientRead = [](TCustomSimpleSocket*, TSimpleTCPClient*, QIODevice& S) { S.readAll(); };
        Clock.start();
    }

    void Send(const QString& Text) {
        if (CmdConn) Cmd.Send(CmdConn, Text);
    }

    // The server's own transport.
    int64_t Position() const {
        if (!Playing) return BasePosition;
        return BasePosition + int64_t(double(Clock.nsecsElapsed() / 100 - BaseRef) * Rate);
    }
    void Rebase() {
        BasePosition = Position();
        BaseRef = Clock.nsecsElapsed() / 100;
    }
    void Start(int64_t From) {
        BasePosition = From;
        BaseRef = Clock.nsecsElapsed() / 100;
        Playing = true;
        Send(QStringLiteral("^SendPlayPosition=") + QString::number(From) + cEnd + QStringLiteral("^SendStatus=3;0") +
             cEnd);
    }
    void Jump(int64_t To) {
        BasePosition = To;
        BaseRef = Clock.nsecsElapsed() / 100;
        Send(QStringLiteral("^SendPlayPosition=") + QString::number(To) + cEnd);
    }
    void SetRate(double R) {
        Rebase();
        Rate = R;
        Send(QStringLiteral("^SendPlaybackRate=") + QString::number(R, 'f', 7) + cEnd);
    }

    // Files the server hands out, by the name the client asks for.
    QMap<QString, QByteArray> Files;
    QString Received;
    int CompleteStatusRequests = 0;

    TSimpleTCPServer Cmd, Stream;
    TSimpleTCPClient* CmdConn = nullptr;
    TSimpleTCPClient* StreamConn = nullptr;
    quint16 Port = 0;
    bool AnswerStatus = true;

private:
    void OnCommand(const QByteArray& Bytes) {
        FPending += Bytes;
        const qsizetype Even = FPending.size() & ~qsizetype(1);
        const QString Text = DecodeUtf16(FPending.left(Even));
        FPending.remove(0, Even);
        Received += Text;
        FInput += Text;
        QString P;
        while (!FInput.isEmpty()) {
            TZEL_LANConnectionManager::DeleteForeigenCharsFromInputStr(FInput);
            if (TZEL_LANConnectionManager::ExtractCommandString(QStringLiteral("^RequestCompleteStatus") + cDeg, FInput,
                                                                P, false)) {
                ++CompleteStatusRequests;
                if (AnswerStatus)
                    Send(QStringLiteral("^DeliverCompleteStatus:CS") + QString::number(Playing ? 3 : 1) + ";" +
                         QString::number(Position()) + ";0;" + QString::number(Rate, 'f', 7) + ";" +
                         QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + ";0;0;0;" +
                         cEnd);
            } else if (TZEL_LANConnectionManager::ExtractCommandString(QStringLiteral("^RequestFile="), FInput, P,
                                                                       true)) {
                if (Files.contains(P)) {
                    FFile = P;
                    Send(QStringLiteral("^SendFile=") + QString::number(Files[P].size()) + ";" + P + cEnd);
                } else {
                    Send(QStringLiteral("^SendFileBREAKProcessed") + cDeg);
                }
            } else if (TZEL_LANConnectionManager::ExtractCommandString(QStringLiteral("^SendFileSTART") + cDeg, FInput,
                                                                       P, false)) {
                if (StreamConn) Stream.Send(StreamConn, Files[FFile].constData(), int(Files[FFile].size()));
            } else {
                // Anything else is only recorded; skip one message.
                const qsizetype E = FInput.indexOf(cEnd);
                const qsizetype D = FInput.indexOf(cDeg);
                if (D < 0) break;
                FInput.remove(0, (E == D ? E + cEnd.size() : D + 1));
            }
        }
    }

    QByteArray FPending;
    QString FInput;
    QString FFile;
    QElapsedTimer Clock;
    bool Playing = false;
    double Rate = 1.0;
    int64_t BasePosition = 0;
    int64_t BaseRef = 0;
};

// A transport with test engines on the master clock, a download folder and
// the project services of a tiny program.
class NetClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Tmp.isValid());
        BuildFileTypeTables();
        SavedPath = Path_ClientProjects;
        Path_ClientProjects = Tmp.path() + QStringLiteral("/Client/");
        GlobalFinishedInitialization.store(true);
        ApplicationFormClosed.store(false);
        if (!GlobalSyncThreadAccessManager) CreateGlobalSyncThreadAccessManager();

        TGlobalMediaEngineServices f;
        f.AudioEngine = [this] { return std::make_unique<transporttest::TTestAudioEngine>(Journal); };
        f.WaveMixer = [this](IAudioEngine*) -> std::unique_ptr<IWaveMixer> {
            return std::make_unique<transporttest::TTestWaveMixer>(Journal);
        };
        f.ControlManager = [] { return std::make_unique<transporttest::TTestControlManager>(); };
        f.MirevoManager = [this] { return std::make_unique<transporttest::TTestMirevo>(Journal); };
        SetGlobalMediaEngineServices(f);
        SetGlobalMediaManagerServices({});
        Manager = std::make_unique<TGlobalMediaManager>(false);
        GlobalMediaManager = Manager.get();
        Tab.Settings = std::make_unique<TProjektSettingsClass>();
        Tab.Settings->SetMehrSpurControl(&Tab);
        Manager->AssignMehrSpurControl(&Tab);
        Manager->SetSyncMode(SyncTo_PCClock);
        Manager->IdleAction(nullptr, GlobalGetTickCount());

        TZELNetClientServices S;
        S.ActiveProjectFileName = [this] { return Active; };
        S.ActiveProjectSaveStamp = [] { return int64_t{0}; };
        S.ProjectIsOpen = [this](const QString& N) { return N.compare(Active, Qt::CaseInsensitive) == 0; };
        S.OpenProjectFile = [this](const QString& N) {
            Opened.append(N);
            Active = N;
            return true;
        };
        S.CloseProject = [this](const QString& N) {
            Closed.append(N);
            if (N.compare(Active, Qt::CaseInsensitive) == 0) Active.clear();
            return true;
        };
        S.ExecuteRemoteCommand = [this](const QString& C) { Commands.append(C); };
        S.RequestApplicationClose = [this] { Commands.append(QStringLiteral("close")); };
        S.SetSystemLocalTime = [this](const QDateTime&) {
            Commands.append(QStringLiteral("clock"));
            return true;
        };
        SetZELNetClientServices(S);

        GlobalIni_WriteString(QStringLiteral("Global Settings"), QStringLiteral("Path_ClientProjects"),
                              Path_ClientProjects);
        GlobalIni_WriteString(cZELLANClientSection, QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
        GlobalIni_WriteString(cZELLANClientSection, QStringLiteral("Port"), QString::number(Server.Port));
        GlobalIni_WriteBool(cZELLANClientSection, QStringLiteral("Enabled"), true);
        Client = std::make_unique<TFrame_ZELLANClient>(Manager.get());
        // The transport asks the client whether it follows a server.
        TGlobalMediaManagerServices M;
        M.NETClientIsEnabled = [this] { return Client && Client->Enabled(); };
        M.NETClientIsIdentified = [this] { return Client && Client->Identified(); };
        SetGlobalMediaManagerServices(M);
    }

    void TearDown() override {
        Manager.reset();
        SetGlobalMediaManagerServices({});
        Client.reset();
        GlobalMediaManager = nullptr;
        SetZELNetClientServices({});
        SetGlobalMediaEngineServices({});
        Path_ClientProjects = SavedPath;
        GlobalFinishedInitialization.store(false);
    }

    // Runs the event loop and the client's idle pass (every 5 ms).
    bool Run(const std::function<bool()>& Condition, int TimeoutMS = 10000) {
        return WaitFor(
            [&] {
                Client->IdleAction(GlobalGetTickCount());
                Manager->IdleAction(nullptr, GlobalGetTickCount());
                return Condition();
            },
            TimeoutMS);
    }
    void RunFor(int MS) {
        Run([] { return false; }, MS);
    }

    bool Logged(const QString& Part) const {
        for (const QString& L : zeltest::LogCapture::Texts())
            if (L.contains(Part)) return true;
        return false;
    }

    void ConnectAndIdentify() {
        ASSERT_TRUE(Run([&] { return Client->Identified() && Server.StreamConn; }));
    }

    // Local minus server position in ms, read as close together as possible.
    double PositionErrorMS() {
        Manager->UpdatePlayPosition(false);
        const int64_t Local = Manager->PlayPosition();
        return double(Local - Server.Position()) / 10000.0;
    }

    zeltest::ScopedDataRoot DataRoot;
    zeltest::LogCapture Capture;
    QTemporaryDir Tmp;
    QString SavedPath;
    transporttest::TEngineJournal Journal;
    transporttest::TTestControl Tab;
    std::unique_ptr<TGlobalMediaManager> Manager;
    TTestLinkServer Server;
    std::unique_ptr<TFrame_ZELLANClient> Client;
    QString Active;
    QStringList Opened, Closed, Commands;
};

constexpr int64_t cSecond = 10000000;

}  // namespace

TEST(NetSyncStep, RateStepsFollowThePositionDifference) {
    struct TCase {
        int64_t Diff, Ping;
        double ServerRate;
        const char* State;
        double NewRate;  // 0: rate left alone; -1: reposition
    };
    const TCase Cases[] = {
        {-1000, 10, 1.0, "Catching up with 50%", 1.5},
        {-1001, 10, 1.0, "Catching up with 100%", 2.0},
        {3, 1, 1.0, "Slowing down with 0.25%", 1.0 / 1.0025},
        {3, 2, 1.0, "In sync. (Ping: 2ms)", 1.0},
        {-15, 10, 1.0, "In sync. (Ping: 10ms)", 1.0},
        {5000, 10, 1.0, "Slowing down with 100%", 0.5},
        {5001, 10, 1.0, "Out of sync (> +-5s): Repositioning", -1},
        {-300, 10, 0.5, "Catching up with 50%", 0.75},
        {-30, 20, 1.0, "High ping", 0},
    };
    for (const TCase& C : Cases) {
        const TNetSyncStep S = ComputeNetSyncStep(C.Diff, C.Ping, C.ServerRate);
        EXPECT_EQ(S.State, QString::fromLatin1(C.State)) << C.Diff << " ping " << C.Ping;
        if (C.NewRate < 0)
            EXPECT_TRUE(S.Reposition) << C.Diff;
        else if (C.NewRate == 0)
            EXPECT_TRUE(S.KeepRate) << C.Diff;
        else
            EXPECT_NEAR(C.ServerRate * S.Factor, C.NewRate, 1e-9) << C.Diff;
    }
}

TEST_F(NetClient, FollowsTheServersTransportAndReceivesTheProject) {
    ConnectAndIdentify();

    // Project send: the client does not have it, fetches it and opens it.
    const QString ServerProject = QStringLiteral("D:\\Shows\\show.ZEL_Project_mirevo_zuzezuvo");
    Server.Files[ServerProject] = QByteArray("[Project]\nName=show\n");
    Server.Send(QStringLiteral("^SendProjectName=") + QString::number(Server.Files[ServerProject].size()) +
                QStringLiteral(";133000000000000000;42;") + ServerProject + cEnd);
    ASSERT_TRUE(Run([&] { return !Opened.isEmpty(); }));
    const QString LocalProject = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(ServerProject, true, false);
    EXPECT_EQ(Opened.first(), LocalProject);
    QFile P(LocalProject);
    ASSERT_TRUE(P.open(QIODevice::ReadOnly));
    EXPECT_EQ(P.readAll(), Server.Files[ServerProject]);
    EXPECT_FALSE(QFile::exists(Path_ClientProjects + QStringLiteral("ZEL_DownloadInProgress.tmp")));

    // Start.
    Server.Start(10 * cSecond);
    ASSERT_TRUE(Run([&] { return Manager->Status() == msPlaying; }, 3000))
        << zeltest::LogCapture::Texts().join('\n').toStdString();

    // Measure while the client follows through several complete statuses:
    // the median and the largest |local - server| in ms.
    struct TError {
        double Median = 0, Max = 0;
    };
    auto Measure = [&](int MS) {
        std::vector<double> Samples;
        QElapsedTimer T;
        T.start();
        Run(
            [&] {
                Samples.push_back(std::fabs(PositionErrorMS()));
                return T.elapsed() > MS;
            },
            MS + 1000);
        std::sort(Samples.begin(), Samples.end());
        return TError{Samples[Samples.size() / 2], Samples.back()};
    };
    const TError AfterStart = Measure(5000);

    // Jump.
    Server.Jump(60 * cSecond);
    ASSERT_TRUE(Run([&] { return std::fabs(PositionErrorMS()) < 50; }, 3000));
    const TError AfterJump = Measure(3000);

    // Rate change.
    Server.SetRate(1.5);
    ASSERT_TRUE(Run([&] { return std::fabs(Manager->PlaybackRate() - 1.5) < 0.1; }, 3000));
    RunFor(2500);  // one complete status to settle
    const TError AtRate = Measure(4500);

    std::printf(
        "position error |ms| (median / max): after start %.1f / %.1f, after jump %.1f / %.1f, "
        "at rate 1.5 %.1f / %.1f\n",
        AfterStart.Median, AfterStart.Max, AfterJump.Median, AfterJump.Max, AtRate.Median, AtRate.Max);
    // In step means within 20 ms; single samples may be further off when the
    // machine is busy (the two positions are read one after the other).
    EXPECT_LT(AfterStart.Median, 20);
    EXPECT_LT(AfterJump.Median, 20);
    EXPECT_LT(AtRate.Median, 20);
    EXPECT_GE(Server.CompleteStatusRequests, 3);
    EXPECT_TRUE(Server.Received.contains(QStringLiteral("^SendClientStatusInfos=")));

    // File send.
    const QString ServerFile = QStringLiteral("D:\\Media\\clip.txt");
    Server.Files[ServerFile] = QByteArray(100000, 'x');
    Server.Send(QStringLiteral("^ForceFileUpload=") + ServerFile + cEnd);
    const QString LocalFile = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(ServerFile, true, false);
    ASSERT_TRUE(Run([&] { return QFileInfo(LocalFile).size() == 100000 && !Client->DownloadInProgress(); }));
    EXPECT_TRUE(LocalFile.startsWith(Path_ClientProjects));
}

TEST_F(NetClient, DangerousMessagesAreRefusedByDefault) {
    ConnectAndIdentify();
    const double RateBefore = GetMasterClockSpeedRate();
    const QString Outside = Tmp.path() + QStringLiteral("/outside.txt");
    Server.Send(QStringLiteral("^SendSystemPowerOFF") + cDeg + QStringLiteral("^SendExitProgram") + cDeg +
                QStringLiteral("^SendFile=4;\\\\evil\\share\\x.txt") + cEnd);
    ASSERT_TRUE(Run([&] { return Server.Received.contains(QStringLiteral("^SendFileBREAK") + cDeg); }, 3000));
    RunFor(100);
    EXPECT_TRUE(Commands.isEmpty()) << Commands.join(',').toStdString();
    EXPECT_TRUE(Logged(QStringLiteral("Refused server message (client setting off): system power off")));
    EXPECT_TRUE(Logged(QStringLiteral("Refused server message (client setting off): end the program")));
    EXPECT_TRUE(Logged(QStringLiteral("Refused file outside the download folder")));
    EXPECT_FALSE(Client->DownloadInProgress());

    // A server clock an hour off is not adopted without the setting.
    Server.AnswerStatus = false;
    Client->EvaluateCompleteStatus(
        QStringLiteral("CS1;0;0;1.0000000;") +
            QDateTime::currentDateTime().addSecs(3600).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
            QStringLiteral(";0;0;0;"),
        GlobalGetTickCount());
    EXPECT_TRUE(Logged(QStringLiteral("not allowed by the client settings (system clock left alone)")));
    EXPECT_FALSE(Commands.contains(QStringLiteral("clock")));

    // The master-clock rate is kept within the server setter's range.
    Server.Send(QStringLiteral("^SendClientPCClockSpeedrate=5.0") + cEnd);
    ASSERT_TRUE(Run([&] { return std::fabs(GetMasterClockSpeedRate() - RateBefore) > 1e-6; }, 3000));
    EXPECT_NEAR(GetMasterClockSpeedRate(), cClientPCClockSpeedMax, 1e-6);
    SetMasterClockSpeedRate(RateBefore);
    EXPECT_FALSE(QFile::exists(Outside));
}

TEST_F(NetClient, VersionMismatchTellsTheServerAndDisconnects) {
    ConnectAndIdentify();
    Server.Send(QStringLiteral("^Authentification:600") + cEnd);
    ASSERT_TRUE(Run([&] { return !Client->CommandSocket()->Connected(); }, 3000));
    const QString Line = QStringLiteral("Version mismatch [Self: 6.00  Server: 6.0] disconnecting...");
    EXPECT_TRUE(Client->StatusCaption().endsWith(Line)) << Client->StatusCaption().toStdString();
    EXPECT_TRUE(Server.Received.contains(QStringLiteral("^Information=")));
    EXPECT_TRUE(Server.Received.contains(Line));
    EXPECT_FALSE(Client->Identified());
    // It tries again: the test server accepts the next connect.
    EXPECT_TRUE(Run([&] { return Client->Identified(); }, 10000));
}

TEST_F(NetClient, AllowedPowerOffRunsTheShutdownCommand) {
    ConnectAndIdentify();
    Client->AllowSystemPowerOff = true;
    Client->AllowExitProgram = true;
    Server.Send(QStringLiteral("^SendExitProgram") + cDeg + QStringLiteral("^SendSystemPowerOFF") + cDeg);
    ASSERT_TRUE(Run([&] { return Commands.size() == 2; }, 3000));
    EXPECT_EQ(Commands, QStringList({QStringLiteral("close"), QStringLiteral(".FORCED_SHUTDOWN_SYSTEM")}));
}

TEST_F(NetClient, TextFileInPlaceIsConfirmedOnlyOnceWritten) {
    ConnectAndIdentify();
    // An odd-sized file arrives padded with ";"; the padding is not written.
    const QByteArray Content("[Warp]\nA=1");
    QByteArray Padded = Content + ';';
    const QString Name = QStringLiteral("D:\\Heads\\left.cfg");
    Server.Send(QStringLiteral("^SendStringFileInPlace=") + QString::number(Content.size()) + ";" + Name + ";" +
                QString(reinterpret_cast<const QChar*>(Padded.constData()), Padded.size() / 2) + cEnd);
    const QString Ok = QStringLiteral("^ReceivedStringFileInPlaceOK") + cDeg;
    ASSERT_TRUE(Run([&] { return Server.Received.contains(Ok); }, 3000));
    const QString Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Name, true, false);
    QFile F(Local);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    EXPECT_EQ(F.readAll(), Content);

    // Data that does not begin with "[" is not written and not confirmed.
    Server.Received.clear();
    const QByteArray Bad("xxxxABCD");
    Server.Send(QStringLiteral("^SendStringFileInPlace=8;D:\\Heads\\bad.cfg;") +
                QString(reinterpret_cast<const QChar*>(Bad.constData()), Bad.size() / 2) + cEnd);
    ASSERT_TRUE(Run([&] { return Logged(QStringLiteral("Q-Received file FAILED (No data received)")); }, 3000));
    RunFor(100);
    EXPECT_FALSE(Server.Received.contains(Ok));
    EXPECT_FALSE(QFile::exists(
        GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(QStringLiteral("D:\\Heads\\bad.cfg"), true, false)));
}

TEST_F(NetClient, ReceivingAFileGivesUpAtItsDeadline) {
    ConnectAndIdentify();
    RunFor(3100);  // the server counts as ready 3 s after the connect
    // The server never answers this request with data.
    Server.Files.clear();
    Server.AnswerStatus = false;
    QString Name = QStringLiteral("D:\\Media\\missing.mp4");
    QElapsedTimer T;
    T.start();
    // Break by the server: ends the wait at once.
    EXPECT_FALSE(Client->ReceiveFileFromServer(Name, 2000, true, false));
    EXPECT_LT(T.elapsed(), 1500);
    EXPECT_TRUE(Logged(QStringLiteral("Receive file form server FAILED (File not found) for: ") + Name));

    // No answer at all: gives up at the deadline with a message.
    Server.Cmd.OnClientRead = [](TCustomSimpleSocket*, TSimpleTCPClient*, QIODevice& S) { S.readAll(); };
    zeltest::LogCapture::Clear();
    T.restart();
    EXPECT_TRUE(Client->ReceiveFileFromServer(Name, 800, true, true));  // the default result
    EXPECT_GE(T.elapsed(), 750);
    EXPECT_LT(T.elapsed(), 3000);
    EXPECT_TRUE(Logged(QStringLiteral("Receiving file from server gave up after 800 ms")));

    // A missing media file only goes on the download list: no wait.
    T.restart();
    EXPECT_FALSE(Client->RequestMissingFile(Name));
    EXPECT_LT(T.elapsed(), 50);
}

TEST_F(NetClient, ProjectIsDeletedOnlyWhenItIsTheServersCopy) {
    ConnectAndIdentify();
    // An active project of the same name outside the download folder.
    const QString Own = Tmp.path() + QStringLiteral("/Mine/show.ZEL_Project_mirevo_zuzezuvo");
    QDir().mkpath(QFileInfo(Own).absolutePath());
    QFile(Own).open(QIODevice::WriteOnly);
    Active = Own;
    Server.Send(QStringLiteral("^SendNETEditBaseLevelIndex=D:\\Shows\\show.ZEL_Project_mirevo_zuzezuvo;77;0;0;0;0;0") +
                cEnd);
    ASSERT_TRUE(Run([&] { return Logged(QStringLiteral("not deleted")); }, 3000));
    EXPECT_TRUE(QFile::exists(Own));
    EXPECT_TRUE(Closed.isEmpty());

    // The client's own copy of the server's project is replaced.
    const QString Copy = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(
        QStringLiteral("D:\\Shows\\show.ZEL_Project_mirevo_zuzezuvo"), true, true);
    QFile(Copy).open(QIODevice::WriteOnly);
    Active = Copy;
    Server.Send(QStringLiteral("^SendNETEditBaseLevelIndex=D:\\Shows\\show.ZEL_Project_mirevo_zuzezuvo;77;0;0;0;0;0") +
                cEnd);
    ASSERT_TRUE(Run([&] { return Logged(QStringLiteral(" -> Deleting Project OK")); }, 3000));
    EXPECT_FALSE(QFile::exists(Copy));
    EXPECT_EQ(Closed, QStringList({Copy}));
}

TEST_F(NetClient, LiveClockSlaveStatusIsHandedToTheStreams) {
    QStringList received;
    TZELNetClientServices S = ZELNetClientServices();
    S.ProcessLiveClockSlaveStatus = [&](QString& Message) {
        received.append(Message);
        return true;
    };
    SetZELNetClientServices(S);
    ConnectAndIdentify();
    Server.Send(QStringLiteral("^SendLiveClockSlaveStatus") + cDeg + QStringLiteral("1;obj;3;1.5;1000;-20") + cEnd);
    ASSERT_TRUE(Run([&] { return !received.isEmpty(); }, 3000));
    EXPECT_EQ(received.first(),
              QStringLiteral("^SendLiveClockSlaveStatus") + cDeg + QStringLiteral("1;obj;3;1.5;1000;-20") + cEnd);
}
