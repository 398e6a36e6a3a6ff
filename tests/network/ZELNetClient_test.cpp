// The instance-link client against the loopback test server: following the
// transport, receiving files and projects, refusing dangerous messages.

#include "ZELNetClientFixture.h"
#include "services/MultiheadServices.h"

using namespace nettest;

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
    // A starved client takes longer to settle: each measurement starts once
    // the median of a second is within the tolerance (after at most 20 s).
    auto Settle = [&] {
        QElapsedTimer T;
        T.start();
        while (Measure(1000).Median >= 20 && T.elapsed() < 20000) {
        }
    };
    Settle();
    const TError AfterStart = Measure(5000);

    // Jump.
    Server.Jump(60 * cSecond);
    ASSERT_TRUE(Run([&] { return std::fabs(PositionErrorMS()) < 50; }, 10000));
    Settle();
    const TError AfterJump = Measure(3000);

    // Rate change.
    Server.SetRate(1.5);
    ASSERT_TRUE(Run([&] { return std::fabs(Manager->PlaybackRate() - 1.5) < 0.1; }, 3000));
    // One complete status at the new rate to settle.
    const int RequestsBeforeRate = Server.CompleteStatusRequests;
    ASSERT_TRUE(Run([&] { return Server.CompleteStatusRequests > RequestsBeforeRate; }, 10000));
    Settle();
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
    EXPECT_TRUE(Server.Received.contains(QStringLiteral("^Request_LiveClockStreamTimes=")));

    // File send.
    const QString ServerFile = QStringLiteral("D:\\Media\\clip.txt");
    Server.Files[ServerFile] = QByteArray(100000, 'x');
    Server.Send(QStringLiteral("^ForceFileUpload=") + ServerFile + cEnd);
    const QString LocalFile = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(ServerFile, true, false);
    ASSERT_TRUE(Run([&] { return QFileInfo(LocalFile).size() == 100000 && !Client->DownloadInProgress(); }));
    EXPECT_TRUE(LocalFile.startsWith(Path_ClientProjects));
}

TEST_F(NetClient, DangerousMessagesAreRefusedByDefault) {
    IdentifyOnTheCommandConnection();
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
    EXPECT_TRUE(Logged(QStringLiteral("not allowed by the client settings (system clock left alone")));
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
    ASSERT_TRUE(Run([&] { return !Client->CommandSocket()->Connected(); }, 10000));
    const QString Line = QStringLiteral("Version mismatch [Self: 6.00  Server: 6.0] disconnecting...");
    EXPECT_TRUE(Client->StatusCaption().endsWith(Line)) << Client->StatusCaption().toStdString();
    EXPECT_FALSE(Client->Identified());
    // The server reads what the client sent before it went on a later pass.
    EXPECT_TRUE(Run([&] { return Server.Received.contains(Line); }, 10000)) << Server.Received.toStdString();
    EXPECT_TRUE(Server.Received.contains(QStringLiteral("^Information=")));
    // It tries again: the test server accepts the next connect.
    EXPECT_TRUE(Run([&] { return Client->Identified(); }, 10000));
}

TEST_F(NetClient, AllowedPowerOffRunsTheShutdownCommand) {
    IdentifyOnTheCommandConnection();
    Client->AllowSystemPowerOff = true;
    Client->AllowExitProgram = true;
    Server.Send(QStringLiteral("^SendExitProgram") + cDeg + QStringLiteral("^SendSystemPowerOFF") + cDeg);
    ASSERT_TRUE(Run([&] { return Commands.size() == 2; }, 3000));
    EXPECT_EQ(Commands, QStringList({QStringLiteral("close"), QStringLiteral(".FORCED_SHUTDOWN_SYSTEM")}));
}

TEST_F(NetClient, TextFileInPlaceIsConfirmedOnlyOnceWritten) {
    IdentifyOnTheCommandConnection();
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

    // A mask sent again after an edit is taken by the heads using it.
    QStringList Masks;
    const TMultiheadServices Saved = MultiheadServices();
    TMultiheadServices N = Saved;
    N.UpdateSoftedgeMaskIfUsed = [&](const QString& File) {
        Masks << File;
        return true;
    };
    SetMultiheadServices(N);
    const QByteArray Mask("[ZEL_MaskDescription_Global]");
    const QString MaskName = QStringLiteral("D:\\Masks\\edge.ZEL_Softedge_mask");
    Server.Send(QStringLiteral("^SendStringFileInPlace=") + QString::number(Mask.size()) + ";" + MaskName + ";" +
                QString(reinterpret_cast<const QChar*>(Mask.constData()), Mask.size() / 2) + cEnd);
    Run([&] { return !Masks.isEmpty(); }, 3000);
    SetMultiheadServices(Saved);
    EXPECT_EQ(Masks, QStringList{GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(MaskName, true, false)});
}

TEST_F(NetClient, ReceivingAFileGivesUpAtItsDeadline) {
    ConnectAndIdentify();
    // The server counts as ready 3 s after the connect.
    ASSERT_TRUE(Run([&] { return Client->IsConnectedAndInSlaveModeAndNotDisabledByServer(); }));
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

    // A media file the search paths look for is only queued for the file
    // check: no wait, the caller's answer stands, the check follows.
    T.restart();
    EXPECT_FALSE(Client->RequestMissingFile(Name, false));
    EXPECT_TRUE(Client->RequestMissingFile(Name, true));
    EXPECT_LT(T.elapsed(), 50);
    EXPECT_TRUE(Run([&] { return !Client->FileSyncIsIdle(); }, 1000));
}

TEST_F(NetClient, FilesAreCheckedUnderTheServersNames) {
    ConnectAndIdentify();
    ASSERT_TRUE(Run([&] { return Client->IsConnectedAndInSlaveModeAndNotDisabledByServer(); }));
    // The media search and the project's commands name the local copies.
    for (const QString Name : {"/srv/show/media/clip.mp4", "D:/Media/still.png"}) {
        const QString Local = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(Name, true, false);
        ASSERT_NE(Local, Name);
        Server.Received.clear();
        Client->RequestMissingFile(Local, false);
        EXPECT_TRUE(Run([&] { return Server.Received.contains(QStringLiteral("^RequestFileInfos=") + Name); }, 3000))
            << Server.Received.toStdString();
        EXPECT_FALSE(Server.Received.contains(QStringLiteral("^RequestFileInfos=") + Local));
    }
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
    TTransportServices S = TransportServices();
    S.ProcessLiveClockSlaveStatus = [&](QString& Message) {
        received.append(Message);
        return true;
    };
    SetTransportServices(S);
    IdentifyOnTheCommandConnection();
    Server.Send(QStringLiteral("^SendLiveClockSlaveStatus") + cDeg + QStringLiteral("1;obj;3;1.5;1000;-20") + cEnd);
    ASSERT_TRUE(Run([&] { return !received.isEmpty(); }, 3000));
    EXPECT_EQ(received.first(),
              QStringLiteral("^SendLiveClockSlaveStatus") + cDeg + QStringLiteral("1;obj;3;1.5;1000;-20") + cEnd);
}
