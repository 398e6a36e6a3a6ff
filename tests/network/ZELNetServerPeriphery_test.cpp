// The instance-link server's NET editing, freeze screen and capture inputs on
// loopback: raw clients that speak the link by hand, the program's own client
// for the freeze screen, and a capture client and datagrams for the capture
// server.
#include "network/Frame_ZELLANServer.h"

#include "ZELNetClientFixture.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_StartupManager.h"
#include "network/ZELNetLinkPassword.h"
#include "project/MehrSpurProjekt.h"
#include "services/InteractivityServices.h"
#include "services/RendererServices.h"
#include "support/TestLog.h"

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
    explicit TPeripheryLinkClient(quint16 Port) {
        QObject::connect(&Cmd, &QTcpSocket::readyRead, [this] {
            FPending += Cmd.readAll();
            const qsizetype Even = FPending.size() & ~qsizetype(1);
            Received += nettest::DecodeUtf16(FPending.left(Even));
            FPending.remove(0, Even);
        });
        Cmd.connectToHost(QStringLiteral("127.0.0.1"), Port);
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
        Send(QStringLiteral("^Identification=602;") + ClientNonce + ";" +
             ZELNetLinkProof({}, QStringLiteral("client"), Challenge(), ClientNonce) + cEnd);
    }

    QTcpSocket Cmd;
    QString Received;

private:
    QByteArray FPending;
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
    std::unique_ptr<TPeripheryLinkClient> IdentifiedLinkClient() {
        auto C = std::make_unique<TPeripheryLinkClient>(LinkServer->Port());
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

TEST_F(NetServerPeriphery, AClientOnTheServersOwnListenAddressIsNeitherEditedNorFrozen) {
    StartLinkServer(QStringLiteral("127.0.0.1"));
    Tab.Project->SetProjektDateiName(Tmp.path() + QStringLiteral("/own.ZEL_Project_mirevo_zuzezuvo"));
    auto Local = IdentifiedLinkClient();
    LinkServer->NetEditingEnabled = true;
    LinkServer->Undo_Execute(1, 1, 1, 0);
    LinkServer->BeginFreezeScreen(0, 100);
    nettest::Spin(300);
    EXPECT_FALSE(Local->Received.contains(QStringLiteral("^SendNETEditExecute=")));
    EXPECT_FALSE(Local->Received.contains(QStringLiteral("^SendFreezeScreenModeBegin=")));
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
    const auto Both = [&](const std::function<bool()>& Condition, int TimeoutMS) {
        return Run(
            [&] {
                LinkServer->IdleAction(GlobalGetTickCount());
                return Condition();
            },
            TimeoutMS);
    };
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

TEST_F(NetServerCapture, CaptureClientRequestsAreAnsweredOnItsConnection) {
    StartCapture();
    QTcpSocket C;
    QString Received;
    QObject::connect(&C, &QTcpSocket::readyRead, [&] { Received += nettest::DecodeUtf16(C.readAll()); });
    C.connectToHost(QStringLiteral("127.0.0.1"), LinkServer->CaptureServerPort());
    ASSERT_TRUE(Serve([&] { return C.state() == QAbstractSocket::ConnectedState; }));
    EXPECT_TRUE(Serve([&] { return Logged(QStringLiteral("Interactivity Client: connected [")); }));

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

}  // namespace
