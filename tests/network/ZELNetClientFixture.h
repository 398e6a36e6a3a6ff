/*
 * Runs a real client and transport against an in-process server, so a test can steer the link from
 * both ends. The server parses the client's commands in its read handler, answers from tables the
 * test fills, and keeps the whole received text for assertions. The fixture installs the service
 * callbacks first, then builds the transport and the client; the callbacks record what the client
 * asks of the program instead of doing it. Nothing moves unless the event loop runs, so tests wait
 * through the fixture's Run helpers, which also drive the idle passes. Positions on both sides are
 * counted in 100 ns units.
 */
#pragma once
// The instance-link client against a test server on loopback that speaks
// the server's side of the link, with the real transport on the master clock.

#include "network/Frame_ZELLANClient.h"

#include "NetTestSupport.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_IniFile.h"
#include "network/ZEL_LANConnectionManager.h"
#include "services/ControlTrackServices.h"
#include "services/InstanceLinkServices.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "timeline/TransportTestDoubles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace nettest {

const QString cEnd = cZELNetEndTag;
// Ends a message that carries no value, such as ^SendFileSTART; the messages with a value here are
// closed by cEnd instead.
const QString cDeg = QStringLiteral("\u00B0");

// Reads two bytes per character in the machine's own byte order and copies them, so the result
// outlives Bytes. An odd last byte would be dropped by the division (7 bytes give 3 characters),
// which is why OnCommand passes an even count.
inline QString DecodeUtf16(const QByteArray& Bytes) {
    return QString(reinterpret_cast<const QChar*>(Bytes.constData()), Bytes.size() / 2);
}

// The server's side of the link: a command and a file-transfer listener on
// consecutive ports, and a transport of its own on a wall clock.
class TTestLinkServer {
public:
    TTestLinkServer() {
        // Testing Cmd alone is enough to stand for the pair: when either listener fails, both are
        // closed again below, so Cmd still listening means Stream listens too, one port higher
        // (50000 and 50001, say).
        for (int Try = 0; Try < 20 && !Cmd.Listen(); ++Try) {
            const quint16 P = FreePort();
            Cmd.SetPort(P);
            Stream.SetPort(quint16(P + 1));
            // Another program may take either port first; that try fails and
            // the next one picks other ports.
            try {
                Cmd.SetListen(true);
                Stream.SetListen(true);
            } catch (const ESimpleTCPClientException&) {
            }
            if (!Cmd.Listen() || !Stream.Listen()) {
                Cmd.SetListen(false);
                Stream.SetListen(false);
            }
        }
        Port = BoundPort(Cmd.Socket());
        Cmd.OnClientConnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* C) {
            // Must be set before the Send below, which drops its text while CmdConn is null. A
            // newer connection replaces an older one.
            CmdConn = C;
            if (IdentifyOnConnect) Send(QStringLiteral("^Authentification:602") + cEnd);
        };
        Cmd.OnClientDisconnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* C) {
            // The comparison keeps a late disconnect of a replaced connection from clearing the
            // pointer to the current one.
            if (C == CmdConn) CmdConn = nullptr;
        };
        Cmd.OnClientRead = [this](TCustomSimpleSocket*, TSimpleTCPClient*, QIODevice& S) { OnCommand(S.readAll()); };
        Stream.OnClientConnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* C) { StreamConn = C; };
        Stream.OnClientDisconnected = [this](TCustomSimpleSocket*, TSimpleTCPClient* C) {
            if (C == StreamConn) StreamConn = nullptr;
        };
        Stream.OnClientRead = [](TCustomSimpleSocket*, TSimpleTCPClient*, QIODevice& S) { S.readAll(); };
        // Has to run before the first ping or Position call, since an unstarted QElapsedTimer
        // gives no defined time.
        Clock.start();
        // Pings carry the server's clock; the replies let it measure the
        // client's clock as the server does.
        PingTimer.setInterval(50);
        // The timer ticks from the start, but pings go out only after a test sets
        // MeasureClientClock, so other tests see no ping traffic.
        QObject::connect(&PingTimer, &QTimer::timeout, [this] {
            if (MeasureClientClock) Send(QStringLiteral("^RequestPing=") + QString::number(Clock.elapsed()) + cEnd);
        });
        PingTimer.start();
    }

    // Without a command connection the text is dropped, not queued; a test must wait for the
    // connection before it sends.
    void Send(const QString& Text) {
        if (CmdConn) Cmd.Send(CmdConn, Text);
    }

    // The server's own transport.
    int64_t Position() const {
        if (!Playing) return BasePosition;
        // Elapsed nanoseconds divided by 100 give position units, which are then scaled by the
        // rate: 2 s at rate 0.5 is 20000000 * 0.5 = 10000000, one second of show.
        return BasePosition + int64_t(double(Clock.nsecsElapsed() / 100 - BaseRef) * Rate);
    }
    void Rebase() {
        // The position is read while BaseRef still holds the old reference; the other order would
        // lose the time played since then.
        BasePosition = Position();
        BaseRef = Clock.nsecsElapsed() / 100;
    }
    // Sets the local state first, then sends the position ahead of the status, so the client has
    // the starting point when it learns that the server plays. Status 3 is also what a complete
    // status reports while Playing is set.
    void Start(int64_t From) {
        BasePosition = From;
        BaseRef = Clock.nsecsElapsed() / 100;
        Playing = true;
        Send(QStringLiteral("^SendPlayPosition=") + QString::number(From) + cEnd + QStringLiteral("^SendStatus=3;0") +
             cEnd);
    }
    // Moves the position without touching Playing or Rate; a stopped server stays stopped at the
    // new place.
    void Jump(int64_t To) {
        BasePosition = To;
        BaseRef = Clock.nsecsElapsed() / 100;
        Send(QStringLiteral("^SendPlayPosition=") + QString::number(To) + cEnd);
    }
    void SetRate(double R) {
        // Banks the time already played at the old rate. After 2 s at 1.0 and 1 s at 0.5 the
        // position is 25000000; without this step the new rate would apply to all 3 s and give
        // 15000000.
        Rebase();
        Rate = R;
        Send(QStringLiteral("^SendPlaybackRate=") + QString::number(R, 'f', 7) + cEnd);
    }

    // Files the server hands out, by the name the client asks for.
    QMap<QString, QByteArray> Files;
    // File information (size, file time) by name; -1 and -1 are answered
    // once ("ask again"), a name not listed is refused.
    QMap<QString, QPair<int64_t, int64_t>> FileInfos;
    // Set by a test to start the pings that lead to ClientClockRate.
    bool MeasureClientClock = false;
    double ClientClockRate = 0;  // client duration / server duration, once measured
    // The full text from the client since construction, including commands that were answered; it
    // is not cleared here, so a test can count how often something was asked.
    QString Received;
    int CompleteStatusRequests = 0;

    TSimpleTCPServer Cmd, Stream;
    TSimpleTCPClient* CmdConn = nullptr;
    TSimpleTCPClient* StreamConn = nullptr;
    quint16 Port = 0;
    // When off, status requests are still counted but get no reply.
    bool AnswerStatus = true;

    // Off: the client is identified only when the test sends it.
    bool IdentifyOnConnect = true;

private:
    void OnCommand(const QByteArray& Bytes) {
        FPending += Bytes;
        // A read may end in the middle of a character. Clearing the lowest bit rounds the size
        // down to even: of 7 bytes 6 are decoded and the last waits in FPending for the next read.
        const qsizetype Even = FPending.size() & ~qsizetype(1);
        const QString Text = DecodeUtf16(FPending.left(Even));
        FPending.remove(0, Even);
        Received += Text;
        FInput += Text;
        QString P;
        // One read may hold several messages or part of one, so each round takes one from the
        // front of FInput and an unfinished rest stays there for the next read.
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
                // Names are matched exactly, including case and slash direction, so a test must
                // list a file the way the client will ask for it.
                if (Files.contains(P)) {
                    // Remembered because the contents follow only after the client answers with
                    // ^SendFileSTART, which names no file. One transfer can be pending at a time.
                    FFile = P;
                    Send(QStringLiteral("^SendFile=") + QString::number(Files[P].size()) + ";" + P + cEnd);
                } else {
                    Send(QStringLiteral("^SendFileBREAKProcessed") + cDeg);
                }
            } else if (TZEL_LANConnectionManager::ExtractCommandString(QStringLiteral("^RequestFileInfos="), FInput, P,
                                                                       true)) {
                if (FileInfos.contains(P)) {
                    // A copy, so the values are still there for the reply after the entry is
                    // removed. Once a -1 entry is gone, a further request for that name gets the
                    // BREAK answer.
                    const auto I = FileInfos[P];
                    if (I.first == -1) FileInfos.remove(P);
                    Send(QStringLiteral("^DeliverFileInfos=") + QString::number(I.first) + ";" +
                         QString::number(I.second) + ";" + P + cEnd);
                } else {
                    Send(QStringLiteral("^DeliverFileInfosBREAK:") + P + cEnd);
                }
            } else if (TZEL_LANConnectionManager::ExtractCommandString(QStringLiteral("^SendPing="), FInput, P, true)) {
                const int64_t Now = Clock.elapsed();
                // Takes the client's tick off the front of P; what remains is the server time the
                // ping carried, so this must come before Sent is read.
                const int64_t ClientTick = TZEL_LANConnectionManager::ExtractToNextSpacer(P).toLongLong();
                const int64_t Sent = P.toLongLong();
                // Slow round trips are ignored. With at most 5 ms between sending and reply, the
                // midpoint is off by about 2.5 ms at worst, so over the 1000 ms span below the two
                // ends add up to roughly 0.5 percent.
                if (Now - Sent <= 5) {
                    // Sample at the middle of the round trip.
                    const double ServerAt = double(Sent + Now) / 2.0;
                    // The negative start value means no sample yet; the first quick reply becomes
                    // the base that the later one is measured against.
                    if (FClockBaseServer < 0) {
                        FClockBaseServer = ServerAt;
                        FClockBaseClient = double(ClientTick);
                    } else if (ServerAt - FClockBaseServer >= 1000 && ClientClockRate == 0) {
                        // Computed once, from samples at least a second apart. If the client
                        // counted 1050 ms in 1000 ms of server time, the rate is 1.05 and the
                        // correction sent is 1 / 1.05 = 0.9523810.
                        ClientClockRate = (double(ClientTick) - FClockBaseClient) / (ServerAt - FClockBaseServer);
                        Send(QStringLiteral("^SendClientPCClockSpeedrate=") +
                             QString::number(CurrentClientRate / ClientClockRate, 'f', 7) + cEnd);
                    }
                }
            } else if (TZEL_LANConnectionManager::ExtractCommandString(QStringLiteral("^SendFileSTART") + cDeg, FInput,
                                                                       P, false)) {
                // Raw bytes without a header, since size and name went ahead on the command
                // connection. Without a stream connection nothing is sent.
                if (StreamConn) Stream.Send(StreamConn, Files[FFile].constData(), int(Files[FFile].size()));
            } else {
                // Anything else is only recorded; skip one message.
                const qsizetype E = FInput.indexOf(cEnd);
                const qsizetype D = FInput.indexOf(cDeg);
                // No terminator yet means the message is incomplete: it stays in FInput, and
                // leaving the loop avoids spinning on it.
                if (D < 0) break;
                // When the first degree sign is also where cEnd begins, the whole tag is removed;
                // otherwise the message ended with the single sign and just that is skipped.
                FInput.remove(0, (E == D ? E + cEnd.size() : D + 1));
            }
        }
    }

    QByteArray FPending;
    QString FInput;
    QString FFile;
    QElapsedTimer Clock;
    QTimer PingTimer;
    double FClockBaseServer = -1, FClockBaseClient = 0;
    double CurrentClientRate = 1.0;
    bool Playing = false;
    double Rate = 1.0;
    int64_t BasePosition = 0;
    int64_t BaseRef = 0;
};

// A capture-input manager that notes the client trigger reports.
class TTestCaptureInputManager final : public ICaptureInputCommandsManager {
public:
    // Keeps a reference, so the list must outlive the manager; the fixture passes its own
    // CaptureNotes.
    explicit TTestCaptureInputManager(QStringList& Notes) : FNotes(Notes) {}
    void ProcessCaptureMotionData_Begin() override {}
    void ProcessCaptureMotionData(const QString&) override {}
    void ProcessCaptureMotionData_End() override {}
    bool Process_ClientTriggered_Begin(int ListID, int ListIndex) override {
        FNotes << QStringLiteral("begin %1;%2").arg(ListID).arg(ListIndex);
        return true;
    }
    bool Process_ClientTriggered_End(int ListID, int ListIndex) override {
        FNotes << QStringLiteral("end %1;%2").arg(ListID).arg(ListIndex);
        return true;
    }
    void Reset_ClientData() override { FNotes << QStringLiteral("reset"); }

private:
    QStringList& FNotes;
};

// A transport with test engines on the master clock, a download folder and
// the project services of a tiny program.
class NetClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Tmp.isValid());
        BuildFileTypeTables();
        // Kept so that TearDown can put the global path back for later tests.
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
        if (WithCaptureInputManager)
            f.CaptureInputCommandsManager = [this] { return std::make_unique<TTestCaptureInputManager>(CaptureNotes); };
        SetGlobalMediaEngineServices(f);
        // What the client asks of the program, set before the transport's
        // clock thread reads the main window's entries.
        TTransportServices T = TransportServices();
        T.ActiveProjectFileName = [this] { return Active; };
        T.ActiveProjectSaveStamp = [] { return int64_t{0}; };
        SetTransportServices(T);
        TControlTrackServices C = ControlTrackServices();
        C.ExecuteLocalRemoteCommand = [this](const QString& Command) { Commands.append(Command); };
        SetControlTrackServices(C);
        TMainWindowServices W;
        // A project counts as open when its name equals Active, ignoring case. Opening and closing
        // below just change that string and note the name; no project is loaded.
        W.ProjectIsOpen = [this](const QString& N) { return N.compare(Active, Qt::CaseInsensitive) == 0; };
        W.CloseProject = [this](const QString& N) {
            Closed.append(N);
            if (N.compare(Active, Qt::CaseInsensitive) == 0) Active.clear();
            return true;
        };
        W.RequestApplicationClose = [this] { Commands.append(QStringLiteral("close")); };
        W.OpenProjectFile = [this](const QString& N) {
            Opened.append(N);
            Active = N;
            return true;
        };
        SetMainWindowServices(W);
        Manager = std::make_unique<TGlobalMediaManager>(false);
        GlobalMediaManager = Manager.get();
        Tab.Settings = std::make_unique<TProjektSettingsClass>();
        Tab.Settings->SetMehrSpurControl(&Tab);
        Manager->AssignMehrSpurControl(&Tab);
        Manager->SetSyncMode(SyncTo_PCClock);
        Manager->IdleAction(nullptr, GlobalGetTickCount());

        GlobalIni_WriteString(QStringLiteral("Global Settings"), QStringLiteral("Path_ClientProjects"),
                              Path_ClientProjects);
        GlobalIni_WriteString(cZELLANClientSection, QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
        // The server is a fixture member, so it was constructed and has its port before SetUp
        // runs. The settings are stored before the client is created.
        GlobalIni_WriteString(cZELLANClientSection, QStringLiteral("Port"), QString::number(Server.Port));
        GlobalIni_WriteBool(cZELLANClientSection, QStringLiteral("Enabled"), true);
        Client = std::make_unique<TFrame_ZELLANClient>(Manager.get());
        // The transport asks the client whether it follows a server.
        TInstanceLinkServices L;
        // The pointer test makes the answer false while there is no client.
        L.NETClientIsEnabled = [this] { return Client && Client->Enabled(); };
        L.NETClientIsIdentified = [this] { return Client && Client->Identified(); };
        // Notes the request and reports success, so a test does not change the machine's clock.
        L.SetSystemLocalTime = [this](const QDateTime&, QString&) {
            Commands.append(QStringLiteral("clock"));
            return true;
        };
        SetInstanceLinkServices(L);
    }

    void TearDown() override {
        // The transport goes first because its clock thread may still call the service entries
        // cleared below.
        Manager.reset();
        SetInstanceLinkServices({});
        SetMainWindowServices({});
        Client.reset();
        GlobalMediaManager = nullptr;
        SetTransportServices({});
        SetControlTrackServices({});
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
        // The condition is never met, so the full time passes; use it to show that something does
        // not happen.
        Run([] { return false; }, MS);
    }

    bool Logged(const QString& Part) const {
        for (const QString& L : zeltest::LogCapture::Texts())
            if (L.contains(Part)) return true;
        return false;
    }

    // Waits for both connections, as a test that transfers files needs. A failed assertion leaves
    // this helper, not the calling test.
    void ConnectAndIdentify() {
        ASSERT_TRUE(Run([&] { return Client->Identified() && Server.StreamConn; }));
    }
    // The identified command connection alone. The client opens its
    // file-transfer connection about 2 s later (a step of its reconnect
    // machine); a test that moves no file over it need not wait for that.
    void IdentifyOnTheCommandConnection() {
        ASSERT_TRUE(Run([&] { return Client->Identified(); }));
    }

    // Local minus server position in ms, read as close together as possible.
    double PositionErrorMS() {
        // The local position is brought up to date and read before the server's. A positive result
        // means the client is ahead: 15000000 against 14950000 is 50000 units, or 5 ms.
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
    // Declared before Client, so that it exists first and, should the members be destroyed without
    // TearDown, goes last.
    TTestLinkServer Server;
    std::unique_ptr<TFrame_ZELLANClient> Client;
    QString Active;
    QStringList Opened, Closed, Commands;
    // Set before SetUp: the transport gets a capture-input manager noting
    // into CaptureNotes.
    bool WithCaptureInputManager = false;
    QStringList CaptureNotes;
};

// One second in the 100 ns units used for positions.
constexpr int64_t cSecond = 10000000;

}  // namespace nettest
