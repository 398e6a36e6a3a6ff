// The instance-link server's NET editing, freeze screen and capture inputs on
// loopback: raw clients that speak the link by hand, the program's own client
// for the freeze screen, and a capture client and datagrams for the capture
// server.
#include "network/Frame_ZELLANServer.h"

#include "ZELNetClientFixture.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "network/ZELNetLinkPassword.h"
#include "project/CommandModelFixture.h"
#include "project/MehrSpurProjekt.h"
#include "services/ControlTrackServices.h"
#include "services/InstanceLinkTypes.h"
#include "services/InteractivityServices.h"
#include "services/MultiheadServices.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"
#include "support/TestLog.h"

#include <QDir>
#include <QFile>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {

using nettest::cDeg;
using nettest::cEnd;

QByteArray peripheryUtf16(const QString& Text) {
    return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

// A link client that identifies by hand (the server has no password).
class TPeripheryLinkClient {
public:
    explicit TPeripheryLinkClient(quint16 Port, const QString& Host = QStringLiteral("127.0.0.1")) {
        QObject::connect(&Cmd, &QTcpSocket::readyRead, [this] {
            FPending += Cmd.readAll();
            const qsizetype Even = FPending.size() & ~qsizetype(1);
            Received += nettest::DecodeUtf16(FPending.left(Even));
            FPending.remove(0, Even);
            // The server asks again every 10 s while the client stays (a
            // long test on a busy machine meets it): answered as a client
            // does.
            if (!FAnswered.isEmpty() && Challenge() != FAnswered) Identify();
        });
        Cmd.connectToHost(Host, Port);
    }
    void Send(const QString& Text) { Cmd.write(peripheryUtf16(Text)); }
    QString Challenge() const {
        const qsizetype At = Received.lastIndexOf(QStringLiteral("^RequestIdentification="));
        if (At < 0) return {};
        const qsizetype Start = At + 23;
        return Received.mid(Start, Received.indexOf(cEnd, Start) - Start);
    }
    void Identify() {
        const QString ClientNonce = ZELNetLinkNewNonce();
        FAnswered = Challenge();
        Send(QStringLiteral("^Identification=602;") + ClientNonce + ";" +
             ZELNetLinkProof({}, QStringLiteral("client"), FAnswered, ClientNonce) + cEnd);
    }

    QTcpSocket Cmd;
    QString Received;

private:
    QByteArray FPending;
    // The last challenge answered (none before the first identification).
    QString FAnswered;
};

// A server on loopback beside the transport and project of the client
// fixture (the server's open project is the fixture's tab).
class NetServerPeriphery : public nettest::NetClient {
protected:
    void TearDown() override {
        LinkServer.reset();
        SetInteractivityServices({});
        SetRendererServices({});
        nettest::NetClient::TearDown();
    }
    // ListenAddress empty: every address (clients on loopback are then no
    // client on the server's own address).
    void StartLinkServer(const QString& ListenAddress) {
        ZELNetWriteLinkPassword(cZELLANServerSection, {});
        ZELNetWriteLinkPassword(cZELLANClientSection, {});
        GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("ListenAddress"), ListenAddress);
        GlobalIni_WriteBool(cZELLANServerSection, QStringLiteral("Enabled"), true);
        for (int Try = 0; Try < 20 && !(LinkServer && LinkServer->Listening()); ++Try) {
            GlobalIni_WriteString(cZELLANServerSection, QStringLiteral("Port"), QString::number(nettest::FreePort()));
            LinkServer = std::make_unique<TFrame_ZELLANServer>();
            LinkServer->Initialize();
        }
        ASSERT_TRUE(LinkServer->Listening());
    }
    bool Serve(const std::function<bool()>& Condition, int TimeoutMS = 8000) {
        return zeltest::WaitUntil(
            [&] {
                LinkServer->IdleAction(GlobalGetTickCount());
                return Condition();
            },
            TimeoutMS);
    }
    std::unique_ptr<TPeripheryLinkClient> IdentifiedLinkClient(const QString& Host = QStringLiteral("127.0.0.1")) {
        auto C = std::make_unique<TPeripheryLinkClient>(LinkServer->Port(), Host);
        EXPECT_TRUE(Serve([&] { return !C->Challenge().isEmpty(); }));
        C->Identify();
        EXPECT_TRUE(Serve([&] { return C->Received.contains(QStringLiteral("^Authentification:602;")); }));
        EXPECT_TRUE(Serve([&] { return LinkServer->ClientsConnected() > 0; }));
        return C;
    }
    TZELLANServerClientsListItem* EntryOf(const TPeripheryLinkClient& C) {
        for (int i = 0; TZELLANServerClientsListItem* E = LinkServer->Clients().Item(i); ++i)
            if (E->MainSocket() && E->MainSocket()->Port() == C.Cmd.localPort()) return E;
        return nullptr;
    }
    // The program's client and the server, both running.
    bool Both(const std::function<bool()>& Condition, int TimeoutMS) {
        return Run(
            [&] {
                LinkServer->IdleAction(GlobalGetTickCount());
                return Condition();
            },
            TimeoutMS);
    }
    std::unique_ptr<TFrame_ZELLANServer> LinkServer;
};

TEST_F(NetServerPeriphery, NetEditingReachesOnlyFollowingClientsAndAnswersTheBaseLevel) {
    StartLinkServer({});
    Tab.Project->SetProjektDateiName(Tmp.path() + QStringLiteral("/Show/stage.ZEL_Project_mirevo_zuzezuvo"));
    auto Follower = IdentifiedLinkClient();
    auto Other = IdentifiedLinkClient();
    ASSERT_TRUE(Serve([&] { return LinkServer->ClientsIdentified() == 2 && EntryOf(*Follower) && EntryOf(*Other); }));
    EntryOf(*Other)->ZELNetEditing = false;
    const QString Step = Tmp.path() + QStringLiteral("/stage.U7");

    // NET editing off: nothing is pushed or announced.
    LinkServer->NetEditingEnabled = false;
    LinkServer->Undo_Merken(Step, false, false);
    LinkServer->Undo_Execute(7, 12, 5, 0);
    nettest::Spin(300);
    EXPECT_FALSE(Follower->Received.contains(QStringLiteral("^ForceFileUpload=")));
    EXPECT_FALSE(Follower->Received.contains(QStringLiteral("^SendNETEditExecute=")));
    Follower->Send(QStringLiteral("^RequestNETEditRestoreBaseLevelIndex") + cDeg);
    EXPECT_TRUE(
        Serve([&] { return Follower->Received.contains(QStringLiteral("^SendNETEditBaseLevelIndex=") + cEnd); }));

    // On: the step file goes out at once, then the undo state in its order.
    LinkServer->NetEditingEnabled = true;
    LinkServer->Undo_Merken(Step, false, false);
    EXPECT_TRUE(Serve([&] { return Follower->Received.contains(QStringLiteral("^ForceFileUpload=") + Step + cEnd); }))
        << Follower->Received.toStdString();
    LinkServer->Undo_Execute(7, 12, 5, 0);
    const QString Execute = QStringLiteral("^SendNETEditExecute=stage.ZEL_Project_mirevo_zuzezuvo;") +
                            QString::number(Tab.Project->ProjectLastSaveDateTime()) + QStringLiteral(";7;12;5;0") +
                            cEnd;
    EXPECT_TRUE(Serve([&] { return Follower->Received.contains(Execute); }));
    Follower->Send(QStringLiteral("^RequestNETEditRestoreBaseLevelIndex") + cDeg);
    EXPECT_TRUE(Serve([&] {
        return Follower->Received.contains(
            QStringLiteral("^SendNETEditBaseLevelIndex=stage.ZEL_Project_mirevo_zuzezuvo;"));
    })) << Follower->Received.toStdString();

    // The client that does not follow the editing gets neither, but is frozen.
    LinkServer->BeginFreezeScreen(3000, 500);
    EXPECT_TRUE(Serve([&] {
        return Other->Received.contains(QStringLiteral("^SendFreezeScreenModeBegin=3000;500") + cEnd) &&
               Follower->Received.contains(QStringLiteral("^SendFreezeScreenModeBegin=3000;500") + cEnd);
    }));
    EXPECT_FALSE(Other->Received.contains(QStringLiteral("^ForceFileUpload=")));
    EXPECT_FALSE(Other->Received.contains(QStringLiteral("^SendNETEditExecute=")));

    // Without an open project nothing more is announced.
    GlobalMediaManager = nullptr;
    LinkServer->Undo_Execute(9, 13, 6, 0);
    GlobalMediaManager = Manager.get();
    nettest::Spin(200);
    EXPECT_FALSE(Follower->Received.contains(QStringLiteral(";9;13;6;0")));
}

TEST_F(NetServerPeriphery, FreezeWaitsForEveryIdentifiedClientsReportOrItsTimeOut) {
    StartLinkServer({});
    auto A = IdentifiedLinkClient();
    auto B = IdentifiedLinkClient();
    ASSERT_TRUE(Serve([&] { return LinkServer->ClientsIdentified() == 2 && EntryOf(*A) && EntryOf(*B); }));
    EXPECT_FALSE(LinkServer->AnyClientScreenBusy());

    LinkServer->BeginFreezeScreen(0, 1000);
    EXPECT_TRUE(LinkServer->AnyClientScreenBusy());
    EXPECT_TRUE(Serve([&] {
        return A->Received.contains(QStringLiteral("^SendFreezeScreenModeBegin=0;1000") + cEnd) &&
               B->Received.contains(QStringLiteral("^SendFreezeScreenModeBegin=0;1000") + cEnd);
    }));
    LinkServer->EndFreezeScreen(250);
    EXPECT_TRUE(Serve([&] { return A->Received.contains(QStringLiteral("^SendFreezeScreenModeEnd=250") + cEnd); }));
    // The end alone does not make a client ready: both must report.
    EXPECT_TRUE(LinkServer->AnyClientScreenBusy());
    A->Send(QStringLiteral("^SendScreenReady=-1") + cEnd);
    EXPECT_TRUE(Serve([&] { return EntryOf(*A)->ScreenReady(); }, 2000));
    EXPECT_TRUE(LinkServer->AnyClientScreenBusy());
    B->Send(QStringLiteral("^SendScreenReady=-1") + cEnd);
    EXPECT_TRUE(Serve([&] { return !LinkServer->AnyClientScreenBusy(); }, 2000));

    // A client without a report counts as ready 5 s after the freeze.
    LinkServer->BeginFreezeScreen(0, 1000);
    A->Send(QStringLiteral("^SendScreenReady=-1") + cEnd);
    EXPECT_TRUE(Serve([&] { return EntryOf(*A)->ScreenReady(); }, 2000));
    EXPECT_TRUE(LinkServer->AnyClientScreenBusy());
    EXPECT_TRUE(Serve([&] { return !LinkServer->AnyClientScreenBusy(); }, 9000));
}

TEST_F(NetServerPeriphery, AClientOnTheServersOwnListenAddressIsNeitherEditedFrozenNorMovedAndGetsAnEmptyStatus) {
    // The computer's own address (a server on a loopback address serves
    // this computer's instances as its clients).
    QString Own;
    for (const QHostAddress& A : QNetworkInterface::allAddresses())
        if (A.protocol() == QAbstractSocket::IPv4Protocol && !A.isLoopback()) Own = A.toString();
    if (Own.isEmpty()) GTEST_SKIP() << "this computer has no address but loopback";
    StartLinkServer(Own);
    Tab.Project->SetProjektDateiName(Tmp.path() + QStringLiteral("/own.ZEL_Project_mirevo_zuzezuvo"));
    auto Local = IdentifiedLinkClient(Own);
    LinkServer->NetEditingEnabled = true;
    LinkServer->Undo_Execute(1, 1, 1, 0);
    LinkServer->BeginFreezeScreen(0, 100);
    LinkServer->Send_Interactivity_InputData(QStringLiteral("^IA_InputData=0;1;") + cEnd);
    // Its complete status is the empty one, with none of the four settings
    // and no project name after it.
    Local->Send(QStringLiteral("^RequestCompleteStatus") + cDeg);
    EXPECT_TRUE(Serve([&] { return Local->Received.contains(QStringLiteral("^DeliverCompleteStatus:") + cEnd); }));
    nettest::Spin(300);
    EXPECT_FALSE(Local->Received.contains(QStringLiteral("^SendNETEditExecute=")));
    EXPECT_FALSE(Local->Received.contains(QStringLiteral("^SendFreezeScreenModeBegin=")));
    EXPECT_FALSE(Local->Received.contains(QStringLiteral("^IA_InputData=")));
    for (const char* Part : {"^DeliverCompleteStatus:CS", "^SendFullscreen=", "^SendInfoMode=", "^SendBlackScreenMode=",
                             "^SendFreezeScreenMode=", "^SendProjectName="})
        EXPECT_FALSE(Local->Received.contains(QLatin1String(Part))) << Part;
}

// The program's own client follows the freeze: its renderer freezes, it
// reports busy and then ready, and the server's answer follows.
TEST_F(NetServerPeriphery, TheProgramsClientFreezesAndItsReadyReportReachesTheServer) {
    bool Frozen = false, Busy = false;
    TRendererServices R;
    R.BeginFreezeScreen = [&](int, int, TQMX_RendererFreezeScreenMode) {
        Frozen = true;
        Busy = true;
    };
    R.EndFreezeScreen = [&](int, TQMX_RendererFreezeScreenMode) { Frozen = false; };
    R.RendererBusy = [&] { return Busy; };
    SetRendererServices(R);
    StartLinkServer({});
    Client->Initialize();
    Client->SetPortText(QString::number(LinkServer->Port()));
    Client->SetEnabled(true);
    ASSERT_TRUE(Both([&] { return Client->Identified() && LinkServer->ClientsIdentified() == 1; }, 15000));
    // The client's first ready report arrives before the freeze.
    ASSERT_TRUE(Both(
        [&] {
            std::lock_guard<std::recursive_mutex> Lock(LinkServer->Clients().Lock());
            TZELLANServerClientsListItem* Entry = LinkServer->Clients().Item(0);
            return Entry && Entry->ScreenReportArrived();
        },
        15000));
    LinkServer->BeginFreezeScreen(0, 500);
    EXPECT_TRUE(Both([&] { return Frozen; }, 5000));
    // Its busy report follows whatever ready report was still on its way.
    EXPECT_TRUE(Both([&] { return LinkServer->AnyClientScreenBusy(); }, 4000));
    Busy = false;
    EXPECT_TRUE(Both([&] { return !LinkServer->AnyClientScreenBusy(); }, 4000));
    LinkServer->EndFreezeScreen(500);
    EXPECT_TRUE(Both([&] { return !Frozen; }, 5000));
}

// Whatever switches the server's own black screen, its clients follow with
// the fade in force, once per change; the program's client applies it.
TEST_F(NetServerPeriphery, TheServersBlackScreenReachesItsClientsWithItsFade) {
    const TVisualOutputServices Saved = VisualOutputServices();
    const auto Restore = qScopeGuard([&] { SetVisualOutputServices(Saved); });
    bool Black = false;
    int Fade = 700;
    QStringList Applied;
    TVisualOutputServices V = Saved;
    V.BlackScreenIsOn = [&] { return Black; };
    V.BlendOutDurationActual = [&] { return Fade; };
    V.SetBlackScreen = [&](int FadeMS, bool On) { Applied << QStringLiteral("%1 %2").arg(On).arg(FadeMS); };
    SetVisualOutputServices(V);
    StartLinkServer({});
    Client->Initialize();
    Client->SetPortText(QString::number(LinkServer->Port()));
    Client->SetEnabled(true);
    ASSERT_TRUE(Both([&] { return Client->Identified() && LinkServer->ClientsIdentified() == 1; }, 15000));
    RunFor(200);
    const qsizetype Before = Applied.size();
    Black = true;
    EXPECT_TRUE(Both([&] { return Applied.contains(QStringLiteral("1 700")); }, 5000))
        << Applied.join('|').toStdString();
    {
        std::lock_guard<std::recursive_mutex> Lock(LinkServer->Clients().Lock());
        ASSERT_NE(LinkServer->Clients().Item(0), nullptr);
        EXPECT_TRUE(LinkServer->Clients().Item(0)->BlackScreenMode());
    }
    Fade = 300;
    Black = false;
    EXPECT_TRUE(Both([&] { return Applied.contains(QStringLiteral("0 300")); }, 5000))
        << Applied.join('|').toStdString();
    // Only the two changes were sent (the row's own send may repeat one).
    for (qsizetype i = Before; i < Applied.size(); ++i)
        EXPECT_TRUE(Applied[i] == QStringLiteral("1 700") || Applied[i] == QStringLiteral("0 300"))
            << Applied[i].toStdString();
}

// A client that connects while the server's black screen is on is told so
// when it identifies, without waiting for a change or asking for the status:
// a hand-made client (which asks for nothing) and the program's client.
TEST_F(NetServerPeriphery, AClientConnectingAfterTheBlackScreenWentOnGetsItWhenItIdentifies) {
    const TVisualOutputServices Saved = VisualOutputServices();
    const auto Restore = qScopeGuard([&] { SetVisualOutputServices(Saved); });
    bool Black = false;
    QStringList Applied;
    TVisualOutputServices V = Saved;
    V.BlackScreenIsOn = [&] { return Black; };
    V.BlendOutDurationActual = [] { return 700; };
    V.SetBlackScreen = [&](int FadeMS, bool On) { Applied << QStringLiteral("%1 %2").arg(On).arg(FadeMS); };
    SetVisualOutputServices(V);
    StartLinkServer({});
    // The server's screen goes black while no client is there.
    Black = true;
    for (int i = 0; i < 3; ++i) LinkServer->IdleAction(GlobalGetTickCount());
    ASSERT_EQ(LinkServer->ClientsConnected(), 0);

    auto Raw = IdentifiedLinkClient();
    EXPECT_TRUE(Serve([&] { return Raw->Received.contains(QStringLiteral("^SendBlackScreenMode=-1;700") + cEnd); }))
        << Raw->Received.right(400).toStdString();
    EXPECT_FALSE(Raw->Received.contains(QStringLiteral("^SendBlackScreenMode=0;")))
        << Raw->Received.right(400).toStdString();

    Client->Initialize();
    Client->SetPortText(QString::number(LinkServer->Port()));
    Client->SetEnabled(true);
    ASSERT_TRUE(Both([&] { return Client->Identified() && LinkServer->ClientsIdentified() == 2; }, 15000));
    EXPECT_TRUE(Both([&] { return Applied.contains(QStringLiteral("1 700")); }, 5000))
        << Applied.join('|').toStdString();
    EXPECT_FALSE(Applied.contains(QStringLiteral("0 700"))) << Applied.join('|').toStdString();
}

// A project the server closes closes on its clients: the client's copy in
// its download folder, and nothing when it has no such project open.
TEST_F(NetServerPeriphery, AProjectTheServerClosesClosesOnItsClients) {
    StartLinkServer({});
    Client->Initialize();
    Client->SetPortText(QString::number(LinkServer->Port()));
    Client->SetEnabled(true);
    ASSERT_TRUE(Both([&] { return Client->Identified() && LinkServer->ClientsIdentified() == 1; }, 15000));
    const QString ServerFile = QStringLiteral("/srv/Show/stage.ZEL_Project_mirevo_zuzezuvo");
    const QString Copy = GetZEL_LANConnectionManager()->AdjustFileNameToZELNETPath(ServerFile, true, false);
    ASSERT_FALSE(Copy.isEmpty());
    Active = Copy;
    Closed.clear();
    LinkServer->Send_CloseProject(QStringLiteral("/srv/Show/other.ZEL_Project_mirevo_zuzezuvo"));
    LinkServer->Send_CloseProject(ServerFile);
    EXPECT_TRUE(Both([&] { return !Closed.isEmpty(); }, 5000));
    RunFor(100);
    EXPECT_EQ(Closed, QStringList{Copy});
    EXPECT_TRUE(Active.isEmpty());
}

// A changed file goes to the clients that sync media, as their request to
// fetch it; a client without media sync and a file that is gone get none.
TEST_F(NetServerPeriphery, AChangedFileIsPushedToMediaSyncClientsOnly) {
    StartLinkServer({});
    auto C = IdentifiedLinkClient();
    ASSERT_TRUE(Serve([&] { return EntryOf(*C) != nullptr && LinkServer->ClientsIdentified() == 1; }));
    const QString File = Tmp.path() + QStringLiteral("/clip.wav");
    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly) && F.write("RIFF") == 4);
    F.close();
    const QString Push = QStringLiteral("^ForceFileUpload=") + File + cEnd;
    EntryOf(*C)->MediaSync = false;
    LinkServer->ForceUpdateFileToClients(File);
    Serve([] { return false; }, 300);
    EXPECT_FALSE(C->Received.contains(Push));
    EntryOf(*C)->MediaSync = true;
    LinkServer->ForceUpdateFileToClients(Tmp.path() + QStringLiteral("/gone.wav"));
    LinkServer->ForceUpdateFileToClients(File);
    EXPECT_TRUE(Serve([&] { return C->Received.contains(Push); })) << C->Received.right(400).toStdString();
    EXPECT_FALSE(C->Received.contains(QStringLiteral("gone.wav")));
}

// A command that uses the files it is given.
class TPeripheryFileCommand : public cmdtest::TTestCommand {
public:
    explicit TPeripheryFileCommand(TCustomCommandListmanager* AOwner) : cmdtest::TTestCommand(AOwner) {}
    bool UsedFileNamesToStringList(QStringList& AStringList) override {
        AStringList << Files;
        return !Files.isEmpty();
    }
    QStringList Files;
};

// A client new to the link is asked to check the open project's files, a
// model's material library and its texture with it, before it learns the
// project's name; the side files are served like the model.
TEST_F(NetServerPeriphery, ANewClientChecksTheProjectsMediaBeforeItLearnsItsName) {
    const auto Write = [](const QString& Name, const QByteArray& Bytes) {
        QFile F(Name);
        return F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size();
    };
    const QString Show = Tmp.path() + QStringLiteral("/show.ZEL_Project_mirevo_zuzezuvo");
    const QString Obj = Tmp.path() + QStringLiteral("/models/cube.obj");
    const QString Mtl = Tmp.path() + QStringLiteral("/models/cube.mtl");
    const QString Png = Tmp.path() + QStringLiteral("/models/cube.png");
    ASSERT_TRUE(QDir().mkpath(Tmp.path() + QStringLiteral("/models")));
    ASSERT_TRUE(Write(Show, "[Project]\n"));
    ASSERT_TRUE(Write(Obj, "mtllib cube.mtl\nv 0 0 0\n"));
    ASSERT_TRUE(Write(Mtl, "newmtl A\nmap_Kd cube.png\nmap_Ks ../../outside.png\n"));
    ASSERT_TRUE(Write(Png, "\x89PNG"));
    // A shader and the file it includes.
    const QString Fx = Tmp.path() + QStringLiteral("/models/glow.zelfx");
    const QString Inc = Tmp.path() + QStringLiteral("/models/glow_common.hlsli");
    ASSERT_TRUE(Write(Fx, "#include \"glow_common.hlsli\"\n"));
    ASSERT_TRUE(Write(Inc, "float glow();\n"));
    Tab.Project->SetProjektDateiName(Show);
    auto* C = static_cast<TPeripheryFileCommand*>(
        cmdtest::AddLiveCommand<TPeripheryFileCommand>(*Tab.Project->CommandListManager(), 0, 0));
    C->Files = {Obj, Fx};
    StartLinkServer({});
    auto L = IdentifiedLinkClient();
    L->Send(QStringLiteral("^RequestProjectName") + cDeg);
    ASSERT_TRUE(Serve([&] { return L->Received.contains(QStringLiteral("^SendProjectName=")); }));
    const qsizetype Name = L->Received.indexOf(QStringLiteral("^SendProjectName="));
    for (const QString& F : {Obj, Mtl, Png, Fx, Inc}) {
        const qsizetype At = L->Received.indexOf(QStringLiteral("^AddFileToSyncList=") + F + cEnd);
        EXPECT_GE(At, 0) << F.toStdString();
        EXPECT_LT(At, Name) << F.toStdString();
    }
    EXPECT_FALSE(L->Received.contains(QStringLiteral("outside.png")));
    L->Send(QStringLiteral("^RequestFileInfos=") + Png + cEnd);
    EXPECT_TRUE(Serve([&] { return L->Received.contains(QStringLiteral("^DeliverFileInfos=4;")); }));
}

// ---- Capture inputs ----------------------------------------------------------

class NetServerCapture : public NetServerPeriphery {
protected:
    void StartCapture() {
        StartLinkServer(QStringLiteral("127.0.0.1"));
        for (int Try = 0; Try < 20 && !LinkServer->CaptureServerListening(); ++Try) {
            ASSERT_TRUE(LinkServer->SetCaptureServerPortText(QString::number(nettest::FreePort())));
            ASSERT_TRUE(LinkServer->SetMotionCapturePortText(QString::number(nettest::FreePort())));
            LinkServer->SetCaptureServerEnabled(true);
        }
        ASSERT_TRUE(LinkServer->CaptureServerListening());
        ASSERT_TRUE(LinkServer->CaptureServerConnected());
        TInteractivityServices S;
        S.ProcessCaptureMotionData_Begin = [this] { ++Frames; };
        S.ProcessCaptureMotionData = [this](const QString& P, int32_t FrameNr) {
            Messages.append(P);
            FrameNrs.append(FrameNr);
        };
        S.ProcessCaptureMotionData_End = [] {};
        SetInteractivityServices(S);
    }
    void SendDatagram(const QByteArray& Bytes) {
        Sender.writeDatagram(Bytes, QHostAddress::LocalHost, LinkServer->MotionCapturePort());
    }
    QUdpSocket Sender;
    int Frames = 0;
    QStringList Messages;
    QList<int32_t> FrameNrs;
};

TEST_F(NetServerCapture, DatagramsReachTheCaptureManagerSplitOrTwoInOne) {
    StartCapture();
    const QByteArray Head("^CaptureMotionData=");
    const QByteArray End = cEnd.toLatin1();  // 8-bit text
    // One message over two datagrams.
    SendDatagram(Head + "1;0.25;0.5");
    SendDatagram(";blob" + End);
    ASSERT_TRUE(Serve([&] { return Messages.size() == 1; }));
    EXPECT_EQ(Messages[0], QStringLiteral("1;0.25;0.5;blob"));
    // Two in one datagram: both, in order, with the same frame number.
    SendDatagram(Head + "2" + End + Head + "3" + End);
    ASSERT_TRUE(Serve([&] { return Messages.size() == 3; }));
    EXPECT_EQ(Messages.mid(1), (QStringList{QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(FrameNrs[1], FrameNrs[2]);
    // 120 characters without a message are logged cut and dropped.
    SendDatagram(QByteArray(120, 'x'));
    EXPECT_TRUE(Serve([&] {
        return Logged(QStringLiteral("Received unknown motion capture command(s): [") + QString(99, QLatin1Char('x')) +
                      QStringLiteral("...]"));
    }));
    SendDatagram(Head + "4" + End);
    ASSERT_TRUE(Serve([&] { return Messages.size() == 4; }));
    EXPECT_EQ(Messages[3], QStringLiteral("4"));
}

TEST_F(NetServerCapture, AGarbageFloodIsReadInBoundedPassesAndFoldedIntoCountedLines) {
    StartCapture();
    // More than a pass reads, each one line's worth.
    constexpr int cSent = cZELNetCaptureMaxDatagramsPerPass + 40;
    for (int i = 0; i < cSent; ++i) SendDatagram(QByteArray(120, 'g'));
    nettest::Spin(50);
    const QString Line = QStringLiteral("Received unknown motion capture command(s): [");
    zeltest::LogCapture::Clear();
    // One pass reads a bounded number of datagrams; of their lines the
    // sender's share is written, the rest counted.
    LinkServer->ReceiveAndProcessDataFromMotionCaptureSocket(1);
    const int Written = zeltest::LogCapture::CountContaining(Line);
    const int LeftOut = LinkServer->PeerLogLimit().LeftOut(QStringLiteral("127.0.0.1 (MOTION CAPTURE)"));
    EXPECT_EQ(Written, TZELNetPeerLogLimit::cLinesPerPeer);
    EXPECT_EQ(Written + LeftOut, cZELNetCaptureMaxDatagramsPerPass);
    // Large ones: a pass reads its bytes' worth.
    Serve([] { return false; }, 200);
    // Each exactly half the bytes of a pass.
    const QByteArray Large =
        "^CaptureMotionData=" + QByteArray(cZELNetCaptureMaxBytesPerPass / 2 - 23, 'G') + cEnd.toLatin1();
    for (int i = 0; i < 4; ++i) SendDatagram(Large);
    nettest::Spin(50);
    Messages.clear();
    LinkServer->ReceiveAndProcessDataFromMotionCaptureSocket(2);
    EXPECT_EQ(Messages.size(), 2);
    // Later passes read the rest; a line after the sender's second tells
    // how many were left out.
    Serve([] { return false; }, 1100);
    SendDatagram(QByteArray(300, 'h'));
    EXPECT_TRUE(Serve([&] { return Logged(QStringLiteral("more lines of 127.0.0.1 (MOTION CAPTURE) left out")); }));
    EXPECT_LE(zeltest::LogCapture::CountContaining(Line), 4 * TZELNetPeerLogLimit::cLinesPerPeer);
}

TEST_F(NetServerCapture, TheCaptureServerCapsConnectionsPerPeer) {
    StartCapture();
    std::vector<std::unique_ptr<QTcpSocket>> Held;
    for (int i = 0; i < cZELNetServerMaxConnectionsPerPeer + 4; ++i) {
        Held.push_back(std::make_unique<QTcpSocket>());
        Held.back()->connectToHost(QStringLiteral("127.0.0.1"), LinkServer->CaptureServerPort());
    }
    EXPECT_TRUE(Serve([&] { return Logged(QStringLiteral("Interactivity client refused [127.0.0.1:")); }));
    Serve([] { return false; }, 300);
    EXPECT_EQ(LinkServer->CaptureServer()->Connections().size(), cZELNetServerMaxConnectionsPerPeer);
    // Another address still gets in.
    QTcpSocket Other;
    Other.bind(QHostAddress(QStringLiteral("127.0.0.2")));
    Other.connectToHost(QStringLiteral("127.0.0.1"), LinkServer->CaptureServerPort());
    EXPECT_TRUE(Serve(
        [&] { return LinkServer->CaptureServer()->Connections().size() == cZELNetServerMaxConnectionsPerPeer + 1; }));
}

TEST_F(NetServerCapture, CaptureClientRequestsAreAnsweredOnItsConnection) {
    StartCapture();
    LinkServer->NeedsUpdateGlobalColorManagementStatus = false;
    QTcpSocket C;
    QString Received;
    QObject::connect(&C, &QTcpSocket::readyRead, [&] { Received += nettest::DecodeUtf16(C.readAll()); });
    C.connectToHost(QStringLiteral("127.0.0.1"), LinkServer->CaptureServerPort());
    ASSERT_TRUE(Serve([&] { return C.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(Serve([&] { return Logged(QStringLiteral("Interactivity Client: connected [")); }));
    // The link's clients get the colour management again (none here: the
    // request waits for them).
    EXPECT_TRUE(LinkServer->NeedsUpdateGlobalColorManagementStatus);

    C.write(peripheryUtf16(QStringLiteral("^RequestPING") + cDeg + QStringLiteral("hello there")));
    EXPECT_TRUE(Serve([&] { return Received.contains(QStringLiteral("^SendPING=1") + cEnd); }));
    EXPECT_TRUE(
        Serve([&] { return Logged(QStringLiteral("Interactivity client: Received unknown command: [hello there]")); }));

    C.write(peripheryUtf16(QStringLiteral("^RequestMotionCaptureServerConnectionData") + cDeg));
    const QString Address = QStringLiteral("^DeliverMotionCaptureServerConnectionData=127.0.0.1;") +
                            QString::number(LinkServer->MotionCapturePort()) + cEnd;
    EXPECT_TRUE(Serve([&] { return Received.contains(Address); }));
    C.write(peripheryUtf16(QStringLiteral("^RequestInteractivityServerConnectionData") + cDeg));
    EXPECT_TRUE(
        Serve([&] { return Received.contains(QStringLiteral("^DeliverInteractivityServerConnectionData=;") + cEnd); }));
}

TEST_F(NetServerCapture, CaptureSocketsFollowTheSwitchAndPortTextsMustBeNumbers) {
    StartCapture();
    const quint16 Port = LinkServer->CaptureServerPort();
    EXPECT_FALSE(LinkServer->SetCaptureServerPortText(QStringLiteral("61a")));
    EXPECT_EQ(LinkServer->CaptureServerPort(), Port);
    EXPECT_TRUE(Logged(QStringLiteral("Capture server port \"61a\" is no port number")));
    EXPECT_FALSE(LinkServer->SetMotionCapturePortText(QStringLiteral("")));

    // Switched off: nothing listens, and an unbound socket hands out no address.
    LinkServer->SetCaptureServerEnabled(false);
    EXPECT_FALSE(LinkServer->CaptureServerListening());
    EXPECT_FALSE(LinkServer->CaptureServerConnected());
    QTcpSocket Probe;
    Probe.connectToHost(QStringLiteral("127.0.0.1"), Port);
    EXPECT_FALSE(Probe.waitForConnected(1000));
    // Back on, then the server itself off: the capture sockets close with it.
    LinkServer->SetCaptureServerEnabled(true);
    EXPECT_TRUE(LinkServer->CaptureServerListening());
    LinkServer->SetEnabled(false);
    EXPECT_FALSE(LinkServer->CaptureServerListening());
    EXPECT_FALSE(LinkServer->CaptureServerConnected());
    LinkServer->IdleAction(GlobalGetTickCount());
    EXPECT_FALSE(LinkServer->CaptureServerListening());
}

TEST_F(NetServerCapture, TheInputTimeOutCommandRunsOncePerSilence) {
    StartCapture();
    QStringList Ran;
    TControlTrackServices Saved = ControlTrackServices();
    TControlTrackServices C = Saved;
    C.ExecuteLocalRemoteCommand = [&](const QString& Command) { Ran.append(Command); };
    SetControlTrackServices(C);
    const auto Restore = qScopeGuard([&] { SetControlTrackServices(Saved); });
    LinkServer->SetCaptureInputTimeOutMS(200);
    LinkServer->ExecuteOnInputTimeOut = QStringLiteral(".BLACKSCREEN_ON");
    LinkServer->CaptureInputTimeOut_Enabled = true;
    // Before any input nothing is armed.
    Serve([] { return false; }, 400);
    EXPECT_TRUE(Ran.isEmpty());
    const QByteArray Message = "^CaptureMotionData=1" + cEnd.toLatin1();
    SendDatagram(Message);
    ASSERT_TRUE(Serve([&] { return Messages.size() == 1; }));
    EXPECT_TRUE(Serve([&] { return Ran.size() == 1; }, 4000));
    Serve([] { return false; }, 400);
    EXPECT_EQ(Ran, QStringList{QStringLiteral(".BLACKSCREEN_ON")});
    EXPECT_TRUE(Logged(QStringLiteral("Capture input timeout (")));
    // New input re-arms it; switched off it stays silent.
    SendDatagram(Message);
    ASSERT_TRUE(Serve([&] { return Messages.size() == 2; }));
    EXPECT_TRUE(Serve([&] { return Ran.size() == 2; }, 4000));
    LinkServer->CaptureInputTimeOut_Enabled = false;
    SendDatagram(Message);
    ASSERT_TRUE(Serve([&] { return Messages.size() == 3; }));
    Serve([] { return false; }, 600);
    EXPECT_EQ(Ran.size(), 2);
}

// ---- Heads, files in place, complete status ---------------------------------

// A preset whose text form is "M|" for the main part and "H<warp>,<mask1>|"
// per head: enough for both ends of the link to read and write it.
class TTextPreset final : public IMultiheadPreset {
public:
    QString FName = QStringLiteral("Two heads");
    std::vector<TMultiheadHeadFiles> Heads;
    QString Name() const override { return FName; }
    void SetName(const QString& Name) override { FName = Name; }
    void AddDescription(const QString&) override {}
    void SetClientSideMark(bool) override {}
    void SetServerSideMark(bool) override {}
    int AdaptersCount() const override { return int(Heads.size()); }
    void SetAdaptersCount(int Count) override { Heads.resize(size_t(std::max(0, Count))); }
    bool StringToPresetMainConfig(QString& Text) override {
        if (!Text.startsWith(QStringLiteral("M|"))) return false;
        Text.remove(0, 2);
        return true;
    }
    bool StringToAdapterConfig(int Index, QString& Text) override {
        if (Index < 0 || Index >= AdaptersCount() || !Text.startsWith(QLatin1Char('H'))) return false;
        const qsizetype Bar = Text.indexOf(QLatin1Char('|'));
        const QStringList F = Text.mid(1, Bar - 1).split(QLatin1Char(','));
        Text.remove(0, Bar + 1);
        TMultiheadHeadFiles& H = Heads[size_t(Index)];
        H.WARP_Name = F.value(0);
        H.WARP_Enabled = !H.WARP_Name.isEmpty();
        H.SoftedgeMask_Name[1] = F.value(1);
        H.SoftedgeMask_Used[1] = !H.SoftedgeMask_Name[1].isEmpty();
        return true;
    }
    QString PresetMainConfigToString() const override { return QStringLiteral("M|"); }
    QString AdapterConfigToString(int Index) const override {
        if (Index < 0 || Index >= AdaptersCount()) return QStringLiteral("H,|");
        const TMultiheadHeadFiles& H = Heads[size_t(Index)];
        return QStringLiteral("H") + H.WARP_Name + QStringLiteral(",") + H.SoftedgeMask_Name[1] + QStringLiteral("|");
    }
    bool GetHeadFiles(int Index, TMultiheadHeadFiles& Files) const override {
        if (Index < 0 || Index >= AdaptersCount()) return false;
        Files = Heads[size_t(Index)];
        return true;
    }
    void SetHeadFiles(int Index, const TMultiheadHeadFiles& Files) override {
        if (Index >= 0 && Index < AdaptersCount()) Heads[size_t(Index)] = Files;
    }
};

class NetServerHeads : public NetServerPeriphery {
protected:
    void SetUp() override {
        WithCaptureInputManager = true;
        NetServerPeriphery::SetUp();
        SavedMultihead = MultiheadServices();
        SavedWarp = Path_Presets_Warp;
        SavedMask = Path_Presets_SoftedgeMask;
        Path_Presets_Warp = Tmp.path() + QStringLiteral("/Warp/");
        Path_Presets_SoftedgeMask = Tmp.path() + QStringLiteral("/Mask/");
        QDir().mkpath(Path_Presets_Warp);
        QDir().mkpath(Path_Presets_SoftedgeMask);
        // Two heads: head 0 warped by "wall", head 1 with the mask "edge".
        Preset.Heads.resize(2);
        Preset.Heads[0].WARP_Enabled = true;
        Preset.Heads[0].WARP_Name = QStringLiteral("wall");
        Preset.Heads[1].SoftedgeMask_Used[1] = true;
        Preset.Heads[1].SoftedgeMask_Name[1] = QStringLiteral("edge");
        TMultiheadServices M = SavedMultihead;
        M.ServerMultiheadPreset = [this] { return std::make_unique<TTextPreset>(Preset); };
        M.ServerMultiheadPresetChangeTag = [this] { return Tag; };
        SetMultiheadServices(M);
        TRendererServices R = RendererServices();
        R.ColormanagementStatusString = [this] { return ColourStatus; };
        SetRendererServices(R);
        TVisualOutputServices V = VisualOutputServices();
        V.SurfaceFontTextData = [](int Address) { return Address == 5 ? QStringLiteral("Hello") : QString(); };
        V.BlendOutDurationActual = [] { return 2500; };
        V.FreezeScreenFadeDurationMS = [] { return 750; };
        SetVisualOutputServices(V);
    }
    void TearDown() override {
        SetMultiheadServices(SavedMultihead);
        Path_Presets_Warp = SavedWarp;
        Path_Presets_SoftedgeMask = SavedMask;
        NetServerPeriphery::TearDown();
    }
    static bool WriteFile(const QString& Name, const QByteArray& Bytes) {
        QFile F(Name);
        return F.open(QIODevice::WriteOnly) && F.write(Bytes) == Bytes.size();
    }
    // The raw bytes that followed the in-place header of Path (as the
    // client's text holds them) up to the end tag.
    static QByteArray InPlaceBytes(const QString& Received, const QString& Path, int64_t Size) {
        const QString Head = QStringLiteral("^SendStringFileInPlace=") + QString::number(Size) + ";" + Path + ";";
        const qsizetype At = Received.indexOf(Head);
        if (At < 0) return {};
        const qsizetype Start = At + Head.size();
        const qsizetype End = Received.indexOf(cEnd, Start);
        if (End < 0) return {};
        return peripheryUtf16(Received.mid(Start, End - Start));
    }
    // The in-place files Received holds for Path, in order of arrival.
    static QList<QByteArray> AllInPlaceBytes(const QString& Received, const QString& Path) {
        QList<QByteArray> Found;
        const QString Head = QStringLiteral("^SendStringFileInPlace=");
        for (qsizetype At = Received.indexOf(Head); At >= 0; At = Received.indexOf(Head, At + 1)) {
            QString Rest = Received.mid(At + Head.size(), 400);
            const qsizetype Semi = Rest.indexOf(QLatin1Char(';'));
            const int64_t Size = Rest.left(Semi).toLongLong();
            if (!Rest.mid(Semi + 1).startsWith(Path + QLatin1Char(';'))) continue;
            Found << InPlaceBytes(Received.mid(At), Path, Size);
        }
        return Found;
    }
    TTextPreset Preset;
    int Tag = 1;
    QString ColourStatus = QStringLiteral("1;0.5;0.25");
    TMultiheadServices SavedMultihead;
    QString SavedWarp, SavedMask;
};

TEST_F(NetServerHeads, AClientGetsItsHeadsTheirFilesInPlaceAndTheColourManagement) {
    const QString Warp = Path_Presets_Warp + QStringLiteral("wall.ZEL_Warp");
    const QString Mask = Path_Presets_SoftedgeMask + QStringLiteral("edge.ZEL_Softedge_mask");
    const QByteArray WarpBytes = "[ZEL_WARP_Global]\r\nVersion=12\r\n";  // odd size
    const QByteArray MaskBytes = "[ZEL_MaskDescription_Global]\r\n";     // even size
    ASSERT_EQ(WarpBytes.size() % 2, 1);
    ASSERT_EQ(MaskBytes.size() % 2, 0);
    ASSERT_TRUE(WriteFile(Warp, WarpBytes));
    ASSERT_TRUE(WriteFile(Mask, MaskBytes));
    StartLinkServer({});
    auto C = IdentifiedLinkClient();
    ASSERT_TRUE(Serve([&] { return EntryOf(*C) != nullptr; }));
    TZELLANServerClientsListItem& E = *EntryOf(*C);
    // The colour management follows the identification.
    EXPECT_TRUE(Serve([&] {
        return C->Received.contains(QStringLiteral("^SendGlobalColorManagementStatus") + cDeg +
                                    QStringLiteral("1;0.5;0.25") + cEnd);
    }));
    // At once: the default view, and every warp and mask file of the preset,
    // the odd one padded with one ";".
    EXPECT_TRUE(Serve([&] {
        return C->Received.contains(QStringLiteral("^SendHeadConfig=[#Name:(def.) of Two heads#NumHeads:0#M|]") + cEnd);
    }));
    EXPECT_TRUE(Serve([&] { return InPlaceBytes(C->Received, Mask, MaskBytes.size()) == MaskBytes; }));
    EXPECT_EQ(InPlaceBytes(C->Received, Warp, WarpBytes.size()), WarpBytes + ";");
    EXPECT_TRUE(Logged(QStringLiteral("Q-sended file OK (") + QString::number(WarpBytes.size()) +
                       QStringLiteral(" bytes): ") + Warp));
    EXPECT_TRUE(E.StringFileReceiptAwaited(GlobalGetTickCount()));
    C->Send(QStringLiteral("^ReceivedStringFileInPlaceOK") + cDeg);
    EXPECT_TRUE(Serve([&] { return !E.StringFileReceiptAwaited(GlobalGetTickCount()); }));

    // The head dialog's heads: client head 0 shows local head 1.
    E.SetHeadsCount(1);
    E.SetHeadsNr(0, 1);
    E.ForceSendMultiheadConfiguration(false);
    const QString OneHead =
        QStringLiteral("^SendHeadConfig=[#Name:(1) of Two heads#NumHeads:1#M|Hwall,|") + QStringLiteral("]");
    EXPECT_TRUE(Serve([&] {
        return C->Received.contains(QStringLiteral("^SendHeadConfig=[#Name:(1) of Two heads#NumHeads:1#M|H,edge|]") +
                                    cEnd);
    }));
    EXPECT_FALSE(C->Received.contains(OneHead));
    // A changed file goes only to clients whose heads use it.
    const qsizetype MasksBefore = C->Received.count(QStringLiteral("^SendStringFileInPlace="));
    LinkServer->ForceUpdateWarpFileToClientsUsingIt(QStringLiteral("WALL"));
    Serve([] { return false; }, 200);
    EXPECT_EQ(C->Received.count(QStringLiteral("^SendStringFileInPlace=")), MasksBefore);
    LinkServer->ForceUpdateSoftedgeMaskFileToClientsUsingIt(Mask);
    EXPECT_TRUE(Serve([&] { return C->Received.count(QStringLiteral("^SendStringFileInPlace=")) == MasksBefore + 1; }));
    // A changed preset sends the configuration again.
    const qsizetype ConfigsBefore = C->Received.count(QStringLiteral("^SendHeadConfig="));
    ++Tag;
    EXPECT_TRUE(Serve([&] { return C->Received.count(QStringLiteral("^SendHeadConfig=")) > ConfigsBefore; }));
    // Only warp and mask presets travel in place.
    EXPECT_FALSE(E.UploadStringFileOnPrimarySocket(Tmp.path() + QStringLiteral("/../etc.ZEL_Warp")));
    EXPECT_FALSE(E.UploadStringFileOnPrimarySocket(QStringLiteral("/etc/passwd")));
}

TEST_F(NetServerHeads, ClientReportsAreAnswered) {
    bool Frozen = true;
    TRendererServices R;
    R.FreezeScreenIsOn = [&] { return Frozen; };
    SetRendererServices(R);
    StartLinkServer({});
    auto C = IdentifiedLinkClient();
    ASSERT_TRUE(Serve([&] { return EntryOf(*C) != nullptr; }));
    TZELLANServerClientsListItem& E = *EntryOf(*C);
    E.SetBlackScreenMode(true);
    // The complete status: five messages, the black screen's fade and the
    // freeze in force.
    C->Send(QStringLiteral("^RequestCompleteStatus") + cDeg);
    EXPECT_TRUE(Serve([&] {
        return C->Received.contains(QStringLiteral("^SendBlackScreenMode=-1;2500") + cEnd +
                                    QStringLiteral("^SendFreezeScreenMode=-1;750") + cEnd);
    }));
    for (const char* Part : {"^DeliverCompleteStatus:CS", "^SendFullscreen=0", "^SendInfoMode=0"})
        EXPECT_TRUE(C->Received.contains(QLatin1String(Part))) << Part;
    // The client's modes reach its row; the text data of a text object.
    C->Send(QStringLiteral("^DeliverFullscreenResolutions=1;640 x 480;1280 x 720;") + cEnd);
    EXPECT_TRUE(Serve([&] { return E.FullscreenResolutions().size() == 2; }));
    EXPECT_EQ(E.FullscreenResolutionIndex(), 1);
    C->Send(QStringLiteral("^Request_SurfaceFont_TextData=300") + cEnd +
            QStringLiteral("^Request_SurfaceFont_TextData=x") + cEnd +
            QStringLiteral("^Request_SurfaceFont_TextData=5") + cEnd);
    EXPECT_TRUE(
        Serve([&] { return C->Received.contains(QStringLiteral("^Deliver_SurfaceFont_TextData=5;Hello") + cEnd); }));
    EXPECT_EQ(C->Received.count(QStringLiteral("^Deliver_SurfaceFont_TextData=")), 1);
    // Trigger reports whose fields are no numbers are dropped with a line.
    C->Send(QStringLiteral("^ClientTriggered_Begin=a;1") + cEnd);
    EXPECT_TRUE(Serve([&] { return Logged(QStringLiteral("client trigger report with fields that are no numbers")); }));
    // Valid ones reach the capture-input processing, in order.
    C->Send(QStringLiteral("^ClientTriggered_Begin=7;2") + cEnd + QStringLiteral("^ClientTriggered_End=7;2") + cEnd);
    EXPECT_TRUE(Serve([&] { return CaptureNotes.size() == 2; }));
    EXPECT_EQ(CaptureNotes, (QStringList{QStringLiteral("begin 7;2"), QStringLiteral("end 7;2")}));
    C->Send(QStringLiteral("^RequestInteractivityServerConnectionData") + cDeg);
    EXPECT_TRUE(Serve(
        [&] { return C->Received.contains(QStringLiteral("^DeliverInteractivityServerConnectionData=;") + cEnd); }));
    // The black screen sent on change carries the renderer's fade too.
    E.SetBlackScreenMode(false);
    EXPECT_TRUE(Serve([&] { return C->Received.contains(QStringLiteral("^SendBlackScreenMode=0;2500") + cEnd); }));
    // A client that drops keeps no trigger it reported alive.
    EXPECT_FALSE(CaptureNotes.contains(QStringLiteral("reset")));
    C->Cmd.disconnectFromHost();
    EXPECT_TRUE(Serve([&] { return CaptureNotes.contains(QStringLiteral("reset")); }));
}

// The program's own client applies the heads and takes the files in place.
TEST_F(NetServerHeads, TheProgramsClientTakesTheHeadsAndTheWarpFile) {
    const QString Warp = Path_Presets_Warp + QStringLiteral("wall.ZEL_Warp");
    const QByteArray WarpBytes = "[ZEL_WARP_Global]\r\nVersion=1\r\n";
    ASSERT_TRUE(WriteFile(Warp, WarpBytes));
    TRendererServices R;
    R.RendererExists = [] { return true; };
    SetRendererServices(R);
    QStringList Applied;
    TMultiheadServices N = MultiheadServices();
    N.CreateMultiheadPreset = [] { return std::make_unique<TTextPreset>(); };
    N.ApplyClientMultiheadPreset = [&](IMultiheadPreset& P, bool) {
        TMultiheadHeadFiles F;
        P.GetHeadFiles(0, F);
        Applied.append(F.WARP_Name);
    };
    SetMultiheadServices(N);
    StartLinkServer({});
    Client->Initialize();
    Client->SetPortText(QString::number(LinkServer->Port()));
    Client->SetEnabled(true);
    ASSERT_TRUE(Both([&] { return Client->Identified() && LinkServer->ClientsIdentified() == 1; }, 15000));
    {
        std::lock_guard<std::recursive_mutex> Lock(LinkServer->Clients().Lock());
        TZELLANServerClientsListItem* E = LinkServer->Clients().Item(0);
        ASSERT_NE(E, nullptr);
        E->SetHeadsCount(1);
        E->SetHeadsNr(0, 0);
        E->ForceSendMultiheadConfiguration(true);
    }
    EXPECT_TRUE(Both(
        [&] {
            return Logged(QStringLiteral("Q-Received file OK (") + QString::number(WarpBytes.size()) +
                          QStringLiteral(" bytes): ") + Warp);
        },
        10000));
    // The head shows its warp, mapped to the client's own preset folder.
    EXPECT_TRUE(
        Both([&] { return !Applied.isEmpty() && Applied.last().endsWith(QStringLiteral("/wall.ZEL_Warp")); }, 10000))
        << Applied.join(QLatin1Char(' ')).toStdString();
    QFile Received(Warp);
    ASSERT_TRUE(Received.open(QIODevice::ReadOnly));
    EXPECT_EQ(Received.readAll(), WarpBytes);
}

// The server's pushes: a live-stream player's base times (the last six
// values as -1), a text object's text.
TEST_F(NetServerHeads, LiveStreamBaseTimesAndTextObjectTextReachTheClients) {
    StartLinkServer({});
    auto C = IdentifiedLinkClient();
    ASSERT_TRUE(Serve([&] { return EntryOf(*C) != nullptr && LinkServer->ClientsIdentified() == 1; }));
    TLiveStreamPlayerBaseTimes T;
    T.Address = 5;
    T.LiveClockPosition = 123456789012;
    T.StreamBaseTime = 9876543210;
    T.MasterPlayfromPosition = 30;
    T.MasterPlayPosition = 40;
    T.VideoPlayPosition_false = 50;
    T.VideoPlayPosition_true = 60;
    T.VideoBlendfactor_false = 0.25f;
    T.VideoBlendfactor_true = 0.75f;
    T.Playbackrate = 1.125;
    T.Loop_NumLoopsDone = 3;
    T.ActivePlayerIndex = 1;
    T.TriggeredPauseMode = 0;
    T.PauseMode = 1;
    T.IsPlaying = 1;
    T.Time_Start = 100;
    T.Time_Resume = 200;
    T.Time_Pause = 300;
    T.Time_Stop = 400;
    T.TriggerReadyToTrigger = 1;
    LinkServer->Send_LiveStreamBaseTime(T);
    EXPECT_FALSE(LinkServer->Send_SurfaceFont_TextData(12, QStringLiteral("Line one")));
    const QString Times = QStringLiteral(
                              "^SendLiveStreamBaseTime=5;123456789012;9876543210;30;40;50;60;0.25;0.75;1.125;3;1;0;1;"
                              "-1;-1;-1;-1;-1;-1;") +
                          cEnd;
    EXPECT_TRUE(Serve([&] {
        return C->Received.contains(Times) &&
               C->Received.contains(QStringLiteral("^Deliver_SurfaceFont_TextData=12;Line one") + cEnd);
    })) << C->Received.right(600).toStdString();
    // What the client reads back is what was sent.
    QString Fields = QStringLiteral("5;123456789012;9876543210;30;40;50;60;0.25;0.75;1.125;3;1;0;1;-1;-1;-1;-1;-1;-1;");
    TLiveStreamPlayerBaseTimes Back;
    ASSERT_TRUE(TZEL_LANConnectionManager::ParseLiveStreamBaseTime(Fields, Back));
    EXPECT_EQ(Back.StreamBaseTime, T.StreamBaseTime);
    EXPECT_EQ(Back.Time_Stop, -1);
}

// An edited mask file goes to the client whose head uses it, an edited warp
// file of a head it does not show does not; a head that names a new file
// gets it once the file is there; a changed colour management reaches the
// client without a new connection.
TEST_F(NetServerHeads, EditedOrNewPresetFilesAndAChangedColourManagementFollow) {
    const QString Warp = Path_Presets_Warp + QStringLiteral("wall.ZEL_Warp");
    const QString Mask = Path_Presets_SoftedgeMask + QStringLiteral("edge.ZEL_Softedge_mask");
    ASSERT_TRUE(WriteFile(Warp, "[ZEL_WARP_Global]\r\nVersion=1\r\n"));
    ASSERT_TRUE(WriteFile(Mask, "[ZEL_MaskDescription_Global]\r\n"));
    StartLinkServer({});
    auto C = IdentifiedLinkClient();
    ASSERT_TRUE(Serve([&] { return EntryOf(*C) != nullptr; }));
    TZELLANServerClientsListItem& E = *EntryOf(*C);
    const auto Confirm = [&] { C->Send(QStringLiteral("^ReceivedStringFileInPlaceOK") + cDeg); };
    ASSERT_TRUE(Serve([&] { return AllInPlaceBytes(C->Received, Mask).size() == 1; }));
    ASSERT_TRUE(Serve([&] { return AllInPlaceBytes(C->Received, Warp).size() == 1; }));
    Confirm();
    // The client shows head 1 (the masked one).
    E.SetHeadsCount(1);
    E.SetHeadsNr(0, 1);
    E.ForceSendMultiheadConfiguration(false);
    ASSERT_TRUE(Serve([&] { return C->Received.contains(QStringLiteral("#NumHeads:1#")); }));
    Serve([] { return false; }, 1200);  // the server has looked at the files once

    const QByteArray NewMask = "[ZEL_MaskDescription_Global]\r\nEdited=1\r\n";
    ASSERT_TRUE(WriteFile(Mask, NewMask));
    ASSERT_TRUE(WriteFile(Warp, "[ZEL_WARP_Global]\r\nVersion=2\r\n"));
    EXPECT_TRUE(Serve([&] { return AllInPlaceBytes(C->Received, Mask).size() == 2; }, 6000));
    EXPECT_EQ(AllInPlaceBytes(C->Received, Mask).value(1), NewMask);
    EXPECT_TRUE(Logged(QStringLiteral("Preset file changed, sending it to the clients using it: ") + Mask));
    Confirm();
    Serve([] { return false; }, 1500);
    EXPECT_EQ(AllInPlaceBytes(C->Received, Warp).size(), 1) << "head 0's warp is not shown by this client";

    // Head 1 now names a warp file that is not there yet; once written, it
    // goes to the client.
    Preset.Heads[1].WARP_Enabled = true;
    Preset.Heads[1].WARP_Name = QStringLiteral("corner");
    ++Tag;
    Serve([] { return false; }, 1200);
    const QString Corner = Path_Presets_Warp + QStringLiteral("corner.ZEL_Warp");
    const QByteArray CornerBytes = "[ZEL_WARP_Global]\r\nVersion=3\r\n";
    ASSERT_TRUE(WriteFile(Corner, CornerBytes));
    EXPECT_TRUE(Serve([&] { return AllInPlaceBytes(C->Received, Corner).size() == 1; }, 6000));
    EXPECT_EQ(AllInPlaceBytes(C->Received, Corner).value(0), CornerBytes + (CornerBytes.size() % 2 ? ";" : ""));

    // The colour management changed on the server.
    ColourStatus = QStringLiteral("2;0.75;0.5");
    EXPECT_TRUE(Serve(
        [&] {
            return C->Received.contains(QStringLiteral("^SendGlobalColorManagementStatus") + cDeg +
                                        QStringLiteral("2;0.75;0.5") + cEnd);
        },
        4000));
    EXPECT_EQ(C->Received.count(QStringLiteral("^SendGlobalColorManagementStatus") + cDeg +
                                QStringLiteral("1;0.5;0.25") + cEnd),
              1);
}

// The local screen: "Multihead:" switches the output's multi-head (all heads
// with "ALL heads", else its own heads, else the default view), and
// "Simulate" its heads windowed while that is on.
TEST_F(NetServerHeads, TheLocalScreenSwitchesTakeTheOutput) {
    std::vector<bool> Modes;
    std::vector<std::pair<bool, bool>> Windowed;
    std::vector<std::vector<int>> Heads;
    TRendererServices R = RendererServices();
    R.SetMultiheadMode = [&](bool On) { Modes.push_back(On); };
    SetRendererServices(R);
    const TMultiheadServices SavedNet = MultiheadServices();
    const auto Restore = qScopeGuard([&] { SetMultiheadServices(SavedNet); });
    TMultiheadServices N = SavedNet;
    N.SetLocalScreenWindowedMultihead = [&](bool Taken, bool W) { Windowed.emplace_back(Taken, W); };
    N.SetLocalScreenHeads = [&](const std::vector<int>& H) { Heads.push_back(H); };
    SetMultiheadServices(N);
    StartLinkServer({});
    const auto Pass = [&] {
        LinkServer->NeedsUpdateLocalMultiheadConfiguration = true;
        LinkServer->IdleAction(GlobalGetTickCount());
    };
    LinkServer->MultiheadPreview = true;
    LinkServer->MultiheadPreviewALLHeads = true;
    LinkServer->SimulateMultiheadInWindowedMode = true;
    Pass();
    LinkServer->SimulateMultiheadInWindowedMode = false;
    LinkServer->NeedsUpdateLocalMultiheadConfiguration = false;
    LinkServer->ForceUpdateMultiheadPreset();
    LinkServer->IdleAction(GlobalGetTickCount());
    // Its own heads: the preset's heads 2 and 0, in that order.
    LinkServer->MultiheadPreviewALLHeads = false;
    LinkServer->PrivateClient().SetHeadsCount(2);
    LinkServer->PrivateClient().SetHeadsNr(0, 2);
    LinkServer->PrivateClient().SetHeadsNr(1, 0);
    Pass();
    // "ALL heads" wins over its own heads.
    LinkServer->MultiheadPreviewALLHeads = true;
    Pass();
    // Neither: the default view.
    LinkServer->MultiheadPreviewALLHeads = false;
    LinkServer->PrivateClient().SetHeadsCount(0);
    Pass();
    LinkServer->SimulateMultiheadInWindowedMode = true;
    LinkServer->MultiheadPreview = false;
    LinkServer->MultiheadPreviewALLHeads = true;
    Pass();
    EXPECT_EQ(Modes, (std::vector<bool>{true, true, true, true, false, false}));
    EXPECT_EQ(Windowed,
              (std::vector<std::pair<bool, bool>>{
                  {true, true}, {true, false}, {true, false}, {true, false}, {false, false}, {false, false}}));
    EXPECT_EQ(Heads, (std::vector<std::vector<int>>{{}, {}, {2, 0}, {}, {}, {}}));
}

}  // namespace
