// The network I/O adapter against an adapter simulator on loopback: the
// greeting, the keep-alive, lines that arrive in pieces, inputs presets
// turning lines into commands, MIDI and free timecode chasing the transport,
// timecode sending, and the manager's presets.
#include "control/QMX_LAN_Adapter_Manager.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/ZEL_MessageBox.h"
#include "network/SimpleTCPSockets.h"
#include "services/MainWindowRemoteServices.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "timeline/TransportTestDoubles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

namespace {

// Positions on the transport count 10000 units to the millisecond: .GOTO_TIME=00:00:05.000 lands
// on 5000 * kMS = 50,000,000.
constexpr int64_t kMS = 10000;

// The adapter's side of the line protocol: greets each connection, records
// every line the program sends and answers the keep-alive question when told.
class TAdapterSimulator {
public:
    // Port 0 lets the system pick a free port, so the number is known after listen() and tests
    // read it through Port(). The lambdas hold this, so the simulator has to stay at one address
    // while it is in use.
    TAdapterSimulator() {
        Server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&Server, &QTcpServer::newConnection, [this] {
            // One newConnection signal can stand for several waiting connections, so the loop
            // takes them until the server has no more.
            while (QTcpSocket* s = Server.nextPendingConnection()) {
                Client = s;
                ++Connections;
                if (Greet) s->write(Greeting);
                QObject::connect(s, &QTcpSocket::readyRead, [this, s] {
                    // TCP gives no guarantee that one read is one line. The bytes gather in
                    // Pending and leave it line by line, and a piece without its LF waits for the
                    // next read.
                    Pending += s->readAll();
                    qsizetype lf;
                    while ((lf = Pending.indexOf('\n')) >= 0) {
                        const QByteArray line = Pending.left(lf);
                        Pending.remove(0, lf + 1);
                        // The line is recorded without its LF, so Got() is asked for
                        // "ZEL_LAN_Adapter:OK?". The strings in the fixture's Unhandled list, in
                        // contrast, keep their "\n".
                        Received << QString::fromLatin1(line);
                        if (AnswerKeepAlive && line == "ZEL_LAN_Adapter:OK?") s->write("ZEL_LAN_Adapter:OK\n");
                    }
                });
                QObject::connect(s, &QTcpSocket::disconnected, [this, s] {
                    // After a reconnect the old socket may report its end late. The comparison
                    // keeps that from clearing the pointer to the newer connection.
                    if (Client == s) Client = nullptr;
                    ++Disconnects;
                });
            }
        });
    }
    quint16 Port() const { return Server.serverPort(); }
    // The assertion leaves just this helper when nobody is connected; the calling test runs on.
    // flush() hands what it can to the system at once, but the program still needs its event loop
    // to read it.
    void Write(const QByteArray& Bytes) {
        ASSERT_TRUE(Client);
        Client->write(Bytes);
        Client->flush();
    }
    bool Got(const QString& Line) const { return Received.contains(Line); }

    QTcpServer Server;
    QTcpSocket* Client = nullptr;
    QByteArray Pending;
    QStringList Received;
    // Sent at the moment of connecting, so a test that wants another greeting sets it before the
    // adapter becomes active.
    QByteArray Greeting = AdapterGreeting;
    bool Greet = true;
    // Looked at for each received question, so a test can switch it during a connection to play an
    // adapter that falls silent.
    bool AnswerKeepAlive = true;
    int Connections = 0;
    int Disconnects = 0;
};

// Fixture that joins the transport of its base class, a command interpreter, the adapter manager
// and the simulator. Bytes written by Sim come back as transport changes, as entries in Unhandled
// or Hints, or as lines in Sim.Received. Outside effects such as message boxes go to closures that
// record them.
class LanAdapter : public transporttest::TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        GlobalFinishedInitialization.store(true);
        // One hour of project, so the positions used by the tests, the largest being 62.5 s, lie
        // inside it.
        Tab.Project->SetProjektLength(3600 * 1000 * kMS);
        Interpreter = std::make_unique<TQMX_RemoteCommands_Manager>();
        // The global is a plain pointer to the interpreter the fixture owns; TearDown clears it
        // before the object goes.
        ZEL_RemoteCommands_Manager = Interpreter.get();
        PreviousFolder = Path_Presets_LANAdapter;
        // Preset files go to a temporary folder of this test, so no test finds files of another
        // one. The former path is kept for TearDown.
        Path_Presets_LANAdapter = Folder.path() + QLatin1Char('/');
        TWindowLayerServices windows;
        windows.MessageBox = [this](const QString& Text, const QString&, int, int) {
            // Records the question and returns at once without a dialog. Answer is read at the
            // time of the call, so a test can change it between two questions.
            Questions << Text;
            return Answer;
        };
        SetWindowLayerServices(windows);
        TMainWindowRemoteServices commands;
        // Moves one second forward per call, which makes the number of .FAST_FORWARDS runs
        // readable from the position.
        commands.GlobalPosition_Next = [this] { Manager->SetPlayPosition(Manager->PlayPosition() + 1000 * kMS); };
        SetMainWindowRemoteServices(commands);
        // Each test starts from one inactive adapter on its defaults.
        GlobalIni_WriteInteger(QStringLiteral("ZEL_LAN_Adapter_Settings"), QStringLiteral("AdapterCount"), 1);
        // Covers sections 0 to 3 because a test may create more adapters than one; an adapter
        // stored as active would otherwise be active again in the next manager.
        for (int i = 0; i < 4; ++i)
            GlobalIni_WriteBool(TQMX_LAN_Adapter_Device::IniSection(i), QStringLiteral("Active"), false);
    }
    void TearDown() override {
        // The manager goes first, while the services, the folder path and the interpreter its
        // adapters work with are still in place.
        Adapters.reset();
        SetWindowLayerServices({});
        SetMainWindowServices({});
        Path_Presets_LANAdapter = PreviousFolder;
        ZEL_RemoteCommands_Manager = nullptr;
        Interpreter.reset();
        GlobalFinishedInitialization.store(false);
        TransportFixture::TearDown();
    }
    // A manager whose adapter 0 is connected to the simulator and greeted.
    TQMX_LAN_Adapter_Device* Connect() {
        if (!Adapters) Adapters = std::make_unique<TQMX_LAN_Adapter_Manager>();
        TQMX_LAN_Adapter_Device* a = Adapters->Adapter(0);
        // The callbacks are set before SetActive(true), so the greeting and the first hints are
        // not missed.
        a->OnAdapter_ClientRead = [this](TQMX_LAN_Adapter_Device*, const QString& Line) { Unhandled << Line; };
        a->OnAdapter_ClientHintOutput = [this](TQMX_LAN_Adapter_Device*, const QString& Hint) { Hints << Hint; };
        a->SetAdapterHostIP(QStringLiteral("127.0.0.1"));
        a->SetAdapterPort(QString::number(Sim.Port()));
        a->SetActive(true);
        // Both ends have to be ready: the simulator has accepted the socket, and the greeting has
        // come through the adapter as an unhandled line. A timeout is recorded but a is still
        // returned, so tests that depend on the connection check Connected() themselves.
        EXPECT_TRUE(
            zeltest::WaitUntil([&] { return Sim.Client && Unhandled.contains(QString::fromLatin1(AdapterGreeting)); }));
        return a;
    }
    // Writes bytes from the adapter and lets the program read them.
    void FromAdapter(const QByteArray& Bytes, const QString& Until) {
        // Emptied first, so the wait cannot be met by an equal line from an earlier call.
        // Afterwards the list holds just what arrived since this call.
        Unhandled.clear();
        Sim.Write(Bytes);
        // A line that is consumed or runs a command need not show up in Unhandled. For such lines
        // Until is empty and the events simply run for 50 ms.
        if (Until.isEmpty())
            zeltest::RunEventsFor(50);
        else
            EXPECT_TRUE(zeltest::WaitUntil([&] { return Unhandled.contains(Until); })) << Until.toStdString();
    }
    // Adds one more input to the preset the adapter uses now. Repeated calls add up, so a test can
    // build a preset of several inputs.
    TQMX_LAN_Adapter_InputsPreset* PresetWith(TQMX_LAN_Adapter_Device* A, const QString& Input, const QString& Cmd) {
        TQMX_LAN_Adapter_InputsPreset* p = A->Assigned_InputsPreset();
        TQMX_LAN_Adapter_Input* in = p->AddInput();
        in->SetInputString(Input);
        in->SetOutputCommand(Cmd);
        return p;
    }

    QTemporaryDir Folder;
    QString PreviousFolder;
    std::unique_ptr<TQMX_RemoteCommands_Manager> Interpreter;
    std::unique_ptr<TQMX_LAN_Adapter_Manager> Adapters;
    TAdapterSimulator Sim;
    QStringList Unhandled;
    QStringList Hints;
    QStringList Questions;
    int Answer = mrYes;
};

// IdleAction takes the time in milliseconds as its argument, so the test steps through timeouts
// without waiting for them. The question sent at 1000 has until 6000 for its answer.
TEST_F(LanAdapter, GreetingAndKeepAliveKeepTheConnectionSilenceDropsIt) {
    TQMX_LAN_Adapter_Device* a = Connect();
    ASSERT_TRUE(a->Connected());
    // The question goes out, the answer clears it: the connection stays.
    a->IdleAction(1000);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Sim.Got(QStringLiteral("ZEL_LAN_Adapter:OK?")); }));
    // 0 means that no answer is outstanding. The wait matters: the next step goes to 6500, past
    // the deadline of 6000, and would drop the connection if the answer were still unread.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return a->ConnectionCheckedTime() == 0; }));
    a->IdleAction(6500);
    EXPECT_TRUE(a->Connected());
    EXPECT_FALSE(a->DisconnectedCausedByTimeout());

    // No answer within 5 s drops it; the next attempt comes 10 s later.
    Sim.AnswerKeepAlive = false;
    a->IdleAction(11000);
    // The deadline is the time of the question plus 5000: 11000 + 5000 = 16000. Reaching it
    // exactly already counts as a timeout.
    EXPECT_EQ(a->ConnectionCheckedTime(), 16000);
    a->IdleAction(16000);
    EXPECT_FALSE(a->Connected());
    EXPECT_TRUE(a->DisconnectedCausedByTimeout());
    // The pause counts from the drop: 16000 + 10000 = 26000. The calls at 25999 and 26000 check
    // both sides of that limit.
    EXPECT_EQ(a->NextCheckConnectionTime(), 26000);
    EXPECT_TRUE(Hints.contains(
        QStringLiteral("Adapter[0]: Connection timeout -> Disconnecting (waiting for 10s before reconnecting)...")));
    a->IdleAction(25999);
    EXPECT_FALSE(a->Connected());
    a->IdleAction(26000);
    EXPECT_TRUE(Hints.contains(QStringLiteral("Adapter[0]: Connecting...")));
    // The first connection counted 1, so 2 proves that a new socket reached the server and not
    // just that the hint was written.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Sim.Connections == 2; }));
}

// A program busy for longer than the answer may take comes to its check before
// reading the answer that has arrived meanwhile: the answer still counts.
TEST_F(LanAdapter, AnAnswerThatArrivedUnreadKeepsTheConnection) {
    TQMX_LAN_Adapter_Device* a = Connect();
    ASSERT_TRUE(a->Connected());
    // The simulator must not answer by itself here. The wait below runs the event loop, and an
    // automatic answer could be read there instead of staying unread.
    Sim.AnswerKeepAlive = false;
    a->IdleAction(1000);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Sim.Got(QStringLiteral("ZEL_LAN_Adapter:OK?")); }));
    // The answer is sent without running the event loop, so it waits unread.
    Sim.Client->write("ZEL_LAN_Adapter:OK\n");
    // Pushes the bytes out without running the event loop, so the adapter gets no read event
    // before the check.
    ASSERT_TRUE(Sim.Client->waitForBytesWritten(zeltest::SlowWorkMs(5000)));
    // Exactly the deadline, 1000 + 5000. The check has to look at the waiting bytes before it
    // decides on a timeout; then the question counts as answered and the checked time returns to
    // 0.
    a->IdleAction(6000);
    EXPECT_TRUE(a->Connected());
    EXPECT_FALSE(a->DisconnectedCausedByTimeout());
    EXPECT_EQ(a->ConnectionCheckedTime(), 0);
    EXPECT_EQ(Sim.Disconnects, 0);
}

TEST_F(LanAdapter, AWrongGreetingClosesTheConnection) {
    Sim.Greeting = "Some other server\n";
    // Connect() is of no use here, since it waits for the correct greeting. The adapter is set up
    // by hand with the same address and port.
    Adapters = std::make_unique<TQMX_LAN_Adapter_Manager>();
    TQMX_LAN_Adapter_Device* a = Adapters->Adapter(0);
    a->SetAdapterHostIP(QStringLiteral("127.0.0.1"));
    a->SetAdapterPort(QString::number(Sim.Port()));
    a->SetActive(true);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Sim.Disconnects == 1; }));
    EXPECT_FALSE(a->Connected());
}

TEST_F(LanAdapter, LinesSplitAcrossReadsAreJoinedBeforeMatching) {
    TQMX_LAN_Adapter_Device* a = Connect();
    PresetWith(a, QStringLiteral("IR_DevA:input=42"), QStringLiteral(".START"));
    // The input line in three pieces, and a keep-alive answer split at CR LF.
    Sim.Write("IR_Dev");
    zeltest::RunEventsFor(30);
    Sim.Write("A:input=");
    zeltest::RunEventsFor(30);
    // Two of three pieces are there, "IR_DevA:input=", and no line end, so nothing may have
    // matched yet.
    EXPECT_NE(Manager->Status(), msPlaying);
    // The CR alone ends the line: the command runs although the LF has not been sent.
    Sim.Write("42\r");
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Manager->Status() == msPlaying; }));
    // The LF that belongs to the CR arrives at the head of the next piece. It must not become part
    // of the next line, or the keep-alive answer would not be recognised.
    Sim.Write("\nZEL_LAN_Adapter:");
    // A made-up deadline serves as a marker. It must survive the half answer "ZEL_LAN_Adapter:"
    // and turn to 0 once "OK" and the line end complete it.
    a->SetConnectionCheckedTime(99999);
    zeltest::RunEventsFor(30);
    EXPECT_EQ(a->ConnectionCheckedTime(), 99999);
    Sim.Write("OK\r\n");
    EXPECT_TRUE(zeltest::WaitUntil([&] { return a->ConnectionCheckedTime() == 0; }));
}

TEST_F(LanAdapter, TextWithoutLineEndBeyond64KBIsDroppedAndLogged) {
    TQMX_LAN_Adapter_Device* a = Connect();
    // Ten bytes over the limit and no line end, so the adapter must give up the text instead of
    // storing more of it. The "xyz\n" sent later closes whatever remains of it, and the line after
    // that must arrive whole.
    Sim.Write(QByteArray(cLanAdapterMaxLineBytes + 10, 'x'));
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        return Hints.contains(QStringLiteral("Adapter[0]: Received text without a line end dropped (too long)"));
    }));
    EXPECT_FALSE(transporttest::LogLines().filter(QStringLiteral("without a line end, dropped")).isEmpty());
    // The connection goes on with the next whole line.
    FromAdapter("xyz\nHello adapter\n", QStringLiteral("Hello adapter\n"));
    EXPECT_TRUE(a->Connected());
}

TEST_F(LanAdapter, AFloodingAdapterIsReadABudgetASecondAndStaysConnected) {
    TQMX_LAN_Adapter_Device* a = Connect();
    // 1 MB of lines of 64 bytes.
    const QByteArray line = "RS232_DevA:" + QByteArray(64 - 12, 'r') + "\n";
    // 11 bytes of prefix, 52 times 'r' and the LF make 64. The byte limit below relies on this
    // size, because it multiplies the number of lines by 64.
    ASSERT_EQ(line.size(), 64);
    QByteArray flood;
    for (int i = 0; i < 16384; ++i) flood += line;
    Unhandled.clear();
    Sim.Write(flood);
    // The clock starts when the first line has arrived, so the time to get the transfer going is
    // not measured.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !Unhandled.isEmpty(); }));
    QElapsedTimer clock;
    clock.start();
    zeltest::WaitUntil([&] {
        // The condition also does the work: each round gives the manager its idle call with the
        // real tick count, because the budget is per second of real time. It turns true after 2 s.
        Adapters->IdleAction(GlobalGetTickCount());
        return clock.elapsed() >= 2000;
    });
    // Each second its budget, the last read of it at most one read event's
    // worth; the adapter stays connected and the slowing down is logged once.
    const qsizetype seconds = clock.elapsed() / 1000 + 2;
    // The 2 added to the whole seconds allows for seconds begun at either end: 2000 ms give 2 + 2
    // = 4 budgets. Each gets one read event on top, since a read may start just below the budget
    // and pass it.
    EXPECT_LE(Unhandled.size() * 64, seconds * (cLanAdapterReadBytesPerSecond + cSimpleTCPMaxReadPerEvent));
    // Fewer lines than were sent shows that the flood really was held back, which the upper limit
    // alone would not prove.
    EXPECT_LT(Unhandled.size(), 16384);
    EXPECT_TRUE(a->Connected());
    EXPECT_EQ(transporttest::LogLines().filter(QStringLiteral("reading slowed down")).size(), 1);
    // Reading goes on.
    const qsizetype seen = Unhandled.size();
    // Lines beyond those seen so far prove that the adapter resumes by itself and was not stopped
    // for good.
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        Adapters->IdleAction(GlobalGetTickCount());
        return Unhandled.size() > seen;
    }));
}

TEST_F(LanAdapter, LinesRunCommandsOnlyThroughThePresetAndAnExitAsksFirst) {
    TQMX_LAN_Adapter_Device* a = Connect();
    QStringList closes;
    // Both sets of services start as copies of the present ones, so the fixture's
    // GlobalPosition_Next stays in place and just the close calls are replaced.
    TMainWindowServices window = MainWindowServices();
    TMainWindowRemoteServices remote = MainWindowRemoteServices();
    remote.RequestCloseAsking = [&] { closes << QStringLiteral("asking"); };
    // Records the forced way to close as well, so a wrong route shows up as "forced=1" or
    // "forced=0" in the list instead of going unnoticed.
    window.RequestClose = [&](bool Forced) { closes << QStringLiteral("forced=%1").arg(Forced); };
    SetMainWindowServices(window);
    SetMainWindowRemoteServices(remote);
    // A line that is no input of the preset runs nothing, however it reads:
    // shown as unhandled and logged once.
    for (const char* line : {".START", ".SHUTDOWN_PROGRAM", ".PAUSE .STOP"}) {
        FromAdapter(QByteArray(line) + "\n", QString::fromLatin1(line) + "\n");
        EXPECT_NE(Manager->Status(), msPlaying) << line;
        EXPECT_FALSE(transporttest::LogLines()
                         .filter(QStringLiteral("line is no input of the inputs preset, nothing run: ") +
                                 QString::fromLatin1(line))
                         .isEmpty())
            << line;
    }
    EXPECT_TRUE(closes.isEmpty());
    // An unmatched line of this kind leaves nothing behind, so it cannot combine with a later line
    // into an input.
    EXPECT_TRUE(a->CurrentInputString().isEmpty());

    // Through the preset commands run as network commands: programs are not
    // started, and the exit comes with the user's question.
    QTemporaryDir dir;
    // The script would create this file, so its absence shows that no program was started.
    const QString marker = dir.filePath(QStringLiteral("ran"));
    const QString script = dir.filePath(QStringLiteral("touch.sh"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8());
        // The script has to be executable; otherwise the marker would be absent even if the
        // command had tried to run it.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    PresetWith(a, QStringLiteral("Scheduler:TimeEvent=1"), QStringLiteral(".SYS_EXECUTE=") + script);
    PresetWith(a, QStringLiteral("Scheduler:TimeEvent=2"), QStringLiteral(".SHUTDOWN_PROGRAM"));
    PresetWith(a, QStringLiteral("Scheduler:TimeEvent=3"), QStringLiteral(".START"));
    FromAdapter("Scheduler:TimeEvent=1\n", QString());
    // Time for a script that was started after all to create the marker before its absence is
    // checked.
    zeltest::RunEventsFor(200);
    EXPECT_FALSE(QFile::exists(marker));
    EXPECT_FALSE(transporttest::LogLines().filter(QStringLiteral("Refused remote command .SYS_EXECUTE=")).isEmpty());
    FromAdapter("Scheduler:TimeEvent=2\n", QString());
    // Compares the whole list: exactly one request, and it came through the asking route.
    EXPECT_EQ(closes, QStringList{QStringLiteral("asking")});
    FromAdapter("Scheduler:TimeEvent=3\n", QString());
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Manager->Status() == msPlaying; }));
    SetMainWindowServices({});
}

TEST_F(LanAdapter, ReceivedLinesDispatchByTheirPrefix) {
    TQMX_LAN_Adapter_Device* a = Connect();
    // System lines are consumed; "Tarvix:OK?" is answered.
    FromAdapter("Data_IO_Socket\nTarvix:OK?\nUnknown line\n", QStringLiteral("Unknown line\n"));
    // "Unknown line" was sent last and has already arrived, so the two lines before it have been
    // handled and their absence means something.
    EXPECT_FALSE(Unhandled.contains(QStringLiteral("Data_IO_Socket\n")));
    EXPECT_FALSE(Unhandled.contains(QStringLiteral("Tarvix:OK?\n")));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Sim.Got(QStringLiteral("Tarvix:OK")); }));

    // Digital-input lines collect until an input matches; a zero value clears.
    PresetWith(a, QStringLiteral("Digital_Input_Port=1Digital_Input_Port=1"), QStringLiteral(".START"));
    // The input string is two lines joined without their line ends, so one "=1" is not enough and
    // is kept. The "=0" empties the collection, and two new "=1" lines are needed for the match.
    FromAdapter("Digital_Input_Port=1\n", QStringLiteral("Digital_Input_Port=1\n"));
    EXPECT_EQ(a->CurrentInputString(), QStringLiteral("Digital_Input_Port=1\n"));
    FromAdapter("Digital_Input_Port=0\n", QStringLiteral("Digital_Input_Port=0\n"));
    EXPECT_TRUE(a->CurrentInputString().isEmpty());
    FromAdapter("Digital_Input_Port=1\nDigital_Input_Port=1\n", QString());
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Manager->Status() == msPlaying; }));

    // A one-character input string never matches.
    Manager->SetStatus(msStopped);
    PresetWith(a, QStringLiteral("M"), QStringLiteral(".START"));
    // Handing the line over directly needs no socket and no waiting, so the missing start can be
    // checked at once.
    a->ProcessReceivedLine(QStringLiteral("M\n"));
    EXPECT_NE(Manager->Status(), msPlaying);
}

TEST_F(LanAdapter, ARepeatedInputRunsOnceUntilHalfASecondOfSilence) {
    TQMX_LAN_Adapter_Device* a = Connect();
    PresetWith(a, QStringLiteral("IR_DevA:input=7"), QStringLiteral(".GOTO_TIME=00:00:05.000"));
    PresetWith(a, QStringLiteral("IR_DevA:input=8"), QStringLiteral(".FAST_FORWARDS"));
    struct TCase {
        const char* Line;
        int64_t Time;
        int64_t Position;
    };
    // .GOTO_TIME is not repeatable: the second line within 500 ms is
    // ignored; after 500 ms without a line it runs again.
    const TCase cases[] = {{"IR_DevA:input=7\n", 1000, 5000},
                           {"IR_DevA:input=7\n", 1200, -1},
                           {"IR_DevA:input=7\n", 1400, -1},
                           {"IR_DevA:input=7\n", 2000, 5000}};
    for (const TCase& c : cases) {
        a->IdleAction(c.Time);
        // Back to 0 before each line; otherwise a repeated jump to 5 s could not be told from one
        // that was ignored.
        Manager->SetPlayPosition(0);
        a->ProcessReceivedLine(QString::fromLatin1(c.Line));
        EXPECT_EQ(Manager->PlayPosition(), c.Position < 0 ? 0 : c.Position * kMS) << c.Time;
        // An idle call shortly after each line, at 1010 for the first, must not release the input
        // early: the line at 1200 is still a repeat. The one at 2000 comes 600 ms after the last
        // and runs.
        a->IdleAction(c.Time + 10);
    }
    // A repeatable command runs every time.
    Manager->SetPlayPosition(0);
    // Three lines at 3000, 3200 and 3400, all closer than 500 ms. With one second per run the
    // position ends at 3 s; if repeats were ignored it would be 1 s.
    for (int64_t t = 3000; t < 3600; t += 200) {
        a->IdleAction(t);
        a->ProcessReceivedLine(QStringLiteral("IR_DevA:input=8\n"));
    }
    EXPECT_EQ(Manager->PlayPosition(), 3 * 1000 * kMS);
}

TEST_F(LanAdapter, MidiTimecodeChasesTheTransport) {
    TQMX_LAN_Adapter_Device* a = Connect();
    // Reading off: ignored, the collection cleared.
    a->ProcessReceivedLine(QStringLiteral("MIDI:mtc=0:00:10:000\n"));
    EXPECT_EQ(a->TimeCodeInfoStr(), QStringLiteral("timecode ignored..."));
    EXPECT_TRUE(a->CurrentInputString().isEmpty());
    EXPECT_NE(Manager->Status(), msPlaying);

    a->SetEnableTimeCodeReading(true);
    FromAdapter("MIDI:mtc=0:00:10:000\n", QString());
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Manager->Status() == msPlaying; }));
    // The part after the last colon is milliseconds: 0:00:10:000 is 10 s, or 10000 * kMS.
    EXPECT_EQ(Manager->PlayPosition(), 10 * 1000 * kMS);
    EXPECT_EQ(a->TimeCodeInfoStr(), QStringLiteral("Starting..."));
    // The locate form pauses at its position.
    Clock->Advance(100);
    a->ProcessReceivedLine(QStringLiteral("MIDI:mtc-mmc=0:01:02:500\n"));
    EXPECT_EQ(Manager->Status(), msPaused);
    // 0:01:02:500 is 60 s + 2 s + 500 ms = 62500 ms.
    EXPECT_EQ(Manager->PlayPosition(), 62500 * kMS);
}

TEST_F(LanAdapter, FreeTimecodeReadsTheHexDigitsTheFormatMarks) {
    TQMX_LAN_Adapter_Device* a = Connect();
    a->SetEnableFreeTimeCodeReading(true);
    a->SetFreeTimeCodeBaseString(QStringLiteral("TC="));
    a->SetFreeTimeCodeFormatString(QStringLiteral("xxHHHH"));
    a->SetFreeTimeCodeMultiplicator(1.0f);
    Clock->Advance(100);
    // The digits are counted from behind "TC=". The two x skip "ab" and the four H take "12F0",
    // which is 0x12F0 = 4848; the multiplier of 1 leaves it unchanged.
    a->ProcessReceivedLine(QStringLiteral("RS232_Dev1:TC=ab12F0\n"));
    EXPECT_EQ(a->FreeTimeCodeIncomingTimePosition(), 0x12F0);
    EXPECT_EQ(Manager->Status(), msPlaying);
}

TEST_F(LanAdapter, TimecodeSendingAsksFirstThenSendsThePosition) {
    TQMX_LAN_Adapter_Device* a = Connect();
    a->SetEnableTimeCodeSending(true);
    a->SetTimeCodeSendOffsetTime(-5000);
    Manager->SetPlayPosition(2000 * kMS);
    a->IdleAction(100);  // keep-alive question
    // The idle calls are separate steps: the first sends the keep-alive question, and a later one
    // switches timecode on at the adapter.
    a->IdleAction(101);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Sim.Got(QStringLiteral("MIDI:mtc_enable")); }));
    a->IdleAction(102);
    a->IdleAction(200);
    // Position 2000 ms and offset -5000 ms give -3000, which is sent as 0:00:00.000 because the
    // locate form has no negative time.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Sim.Got(QStringLiteral("MIDI:mtc-mmc=0:00:00.000")); }));
    const auto mmcCount = [&] { return Sim.Received.filter(QStringLiteral("MIDI:mtc-mmc=")).size(); };
    zeltest::RunEventsFor(30);
    // The stopped transport has not moved, so its position goes out once and is not repeated.
    EXPECT_EQ(mmcCount(), 1);
    // Playing at 2 s with -5 s: nothing is sent.
    Manager->SetStatus(msPlaying);
    a->IdleAction(300);
    zeltest::RunEventsFor(30);
    // The "=" in the filter matters: "MIDI:mtc=" matches the running timecode but neither
    // "MIDI:mtc-mmc=" nor "MIDI:mtc_enable".
    EXPECT_TRUE(Sim.Received.filter(QStringLiteral("MIDI:mtc=")).isEmpty());
    // Both off: the adapter is told to stop.
    a->SetEnableTimeCodeSending(false);
    a->IdleAction(500);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Sim.Got(QStringLiteral("MIDI:mtc_disable")); }));
}

TEST_F(LanAdapter, SettersClampAndAPortTextThatIsNoNumberIsRefused) {
    Adapters = std::make_unique<TQMX_LAN_Adapter_Manager>();
    TQMX_LAN_Adapter_Device* a = Adapters->Adapter(0);
    a->OnAdapter_ClientHintOutput = [this](TQMX_LAN_Adapter_Device*, const QString& Hint) { Hints << Hint; };
    // Pairs a setter with its getter, so one loop checks the limits: tolerance 100 to 5000,
    // preroll 0 to 500, offsets -5000 to 5000. The tolerance and preroll rows test both ends.
    struct TClamp {
        void (TQMX_LAN_Adapter_Device::*Set)(int);
        int (TQMX_LAN_Adapter_Device::*Get)() const;
        int Value;
        int Stored;
    };
    const TClamp clamps[] = {
        {&TQMX_LAN_Adapter_Device::SetTimeCodeTolerancyTime, &TQMX_LAN_Adapter_Device::TimeCodeTolerancyTime, 50, 100},
        {&TQMX_LAN_Adapter_Device::SetTimeCodeTolerancyTime, &TQMX_LAN_Adapter_Device::TimeCodeTolerancyTime, 9000,
         5000},
        {&TQMX_LAN_Adapter_Device::SetTimeCodePrerollTime, &TQMX_LAN_Adapter_Device::TimeCodePrerollTime, 800, 500},
        {&TQMX_LAN_Adapter_Device::SetTimeCodePrerollTime, &TQMX_LAN_Adapter_Device::TimeCodePrerollTime, -3, 0},
        {&TQMX_LAN_Adapter_Device::SetTimeCodeOffsetTime, &TQMX_LAN_Adapter_Device::TimeCodeOffsetTime, -6000, -5000},
        {&TQMX_LAN_Adapter_Device::SetTimeCodeSendOffsetTime, &TQMX_LAN_Adapter_Device::TimeCodeSendOffsetTime, 7000,
         5000},
    };
    for (const TClamp& c : clamps) {
        (a->*c.Set)(c.Value);
        EXPECT_EQ((a->*c.Get)(), c.Stored) << c.Value;
    }
    a->SetEnableTimeCodeReading(true);
    a->SetEnableTimeCodeSending(true);
    // Reading and sending exclude each other, and the one switched on last wins.
    EXPECT_FALSE(a->EnableTimeCodeReading());

    ASSERT_TRUE(a->SetAdapterPort(QStringLiteral("5000")));
    // Covers letters, empty text, a number above 65535, zero, and digits followed by a letter.
    // Each refusal must leave the stored port at 5000.
    for (const char* text : {"abc", "", "70000", "0", "12x"}) {
        EXPECT_FALSE(a->SetAdapterPort(QString::fromLatin1(text))) << text;
        EXPECT_EQ(a->AdapterPort(), QStringLiteral("5000"));
    }
    EXPECT_TRUE(Hints.contains(QStringLiteral("Adapter[0]: Port \"abc\" is no port number (1-65535), port 5000 kept")));
    // Spaces around the number are accepted and are not stored.
    EXPECT_TRUE(a->SetAdapterPort(QStringLiteral(" 5001 ")));
    EXPECT_EQ(a->AdapterPort(), QStringLiteral("5001"));
}

TEST_F(LanAdapter, SettingsKeepFreeTimecodeOffsetsAs64BitValues) {
    Adapters = std::make_unique<TQMX_LAN_Adapter_Manager>();
    TQMX_LAN_Adapter_Device* a = Adapters->Adapter(0);
    // 2^40 is beyond 32 bits. Cut to 32 bits it would become 0, and big + 5 would become 5, so a
    // narrower value on the way to the settings or back would show.
    const int64_t big = int64_t(1) << 40;
    a->SetFreeTimeCodeOffset(-big);
    a->SetFreeTimeCodePreOffset(big + 5);
    a->SetTimeCodeTolerancyTime(700);
    // The manager is destroyed before the settings are read, so both the check of the text and the
    // second manager see what was stored.
    Adapters.reset();
    EXPECT_EQ(GlobalIni_ReadString(QStringLiteral("ZEL_LAN_Adapter_Settings0"), QStringLiteral("FreeTimeCodeOffset"),
                                   QString()),
              QString::number(-big));
    Adapters = std::make_unique<TQMX_LAN_Adapter_Manager>();
    a = Adapters->Adapter(0);
    EXPECT_EQ(a->FreeTimeCodeOffset(), -big);
    EXPECT_EQ(a->FreeTimeCodePreOffset(), big + 5);
    EXPECT_EQ(a->TimeCodeTolerancyTime(), 700);
}

TEST_F(LanAdapter, ManagerMakesAdaptersAndPresetsByName) {
    struct TCount {
        int Stored;
        int Adapters;
    };
    // A stored count of 0 still gives one adapter. The second round leaves 3 in the settings,
    // which the manager m below relies on for its Adapter(1).
    for (const TCount c : {TCount{0, 1}, TCount{3, 3}}) {
        GlobalIni_WriteInteger(QStringLiteral("ZEL_LAN_Adapter_Settings"), QStringLiteral("AdapterCount"), c.Stored);
        TQMX_LAN_Adapter_Manager m;
        EXPECT_EQ(m.AdaptersCount(), c.Adapters);
        for (int i = 0; i < m.AdaptersCount(); ++i) EXPECT_EQ(m.Adapter(i)->Address(), uint32_t(i));
    }
    EXPECT_EQ(TQMX_LAN_Adapter_Device::IniSection(2), QStringLiteral("ZEL_LAN_Adapter_Settings2"));

    TQMX_LAN_Adapter_Manager m;
    // Empty name: "unnamed preset"; InputsCount 3 on it.
    TQMX_LAN_Adapter_InputsPreset* unnamed = m.FindOrAddInputPreset(QString(), nullptr);
    EXPECT_EQ(unnamed->PresetName(), QStringLiteral("unnamed preset"));
    unnamed->SetInputsCount(3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(unnamed->Inputs(i)->InputString(), QStringLiteral("unassigned (%1)").arg(i + 1));

    // A new name takes the inputs of the adapter's previous preset.
    TQMX_LAN_Adapter_Device* a0 = m.Adapter(0);
    TQMX_LAN_Adapter_Device* a1 = m.Adapter(1);
    a0->SetInputPresetName(QStringLiteral("Stage"));
    // The 3 inputs come from "unnamed preset", which a0 used before the change of name.
    EXPECT_EQ(a0->Assigned_InputsPreset()->InputsCount(), 3);
    // Renaming renames it in both users.
    a1->SetInputPresetName(QStringLiteral("Stage"));
    // Both adapters use the same preset object by now, so the rename is made once on the object
    // and shows in both names.
    a0->Assigned_InputsPreset()->SetPresetName(QStringLiteral("Hall"));
    EXPECT_EQ(a0->InputPresetName(), QStringLiteral("Hall"));
    EXPECT_EQ(a1->InputPresetName(), QStringLiteral("Hall"));

    // Two users: nothing is deleted.
    ASSERT_TRUE(a0->Assigned_InputsPreset()->SaveToFile());
    const QString file = TQMX_LAN_Adapter_InputsPreset::PresetFileName(QStringLiteral("Hall"));
    // Refused while a0 and a1 both use the preset. Once a1 has moved to "Other", a0 is its single
    // user and the question decides.
    EXPECT_FALSE(m.DeleteInputPreset(QStringLiteral("Hall")));
    EXPECT_TRUE(QFile::exists(file));
    // "No" deletes nothing.
    a1->SetInputPresetName(QStringLiteral("Other"));
    Answer = mrNo;
    EXPECT_FALSE(m.DeleteInputPreset(QStringLiteral("Hall")));
    EXPECT_TRUE(QFile::exists(file));
    // One user: the file goes and the adapter falls back to "unnamed preset",
    // never reading the freed preset.
    Answer = mrYes;
    EXPECT_TRUE(m.DeleteInputPreset(QStringLiteral("Hall")));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(a0->InputPresetName(), QStringLiteral("unnamed preset"));
    // The same object as at the start, with no second preset made under that name.
    EXPECT_EQ(a0->Assigned_InputsPreset(), unnamed);
    EXPECT_EQ(Questions.last(), QStringLiteral("Really delete Input-Preset [Hall]?"));

    // The deleted preset was the only one: the "unnamed preset" made for its
    // adapter starts empty instead of copying the freed preset.
    {
        GlobalIni_WriteInteger(QStringLiteral("ZEL_LAN_Adapter_Settings"), QStringLiteral("AdapterCount"), 1);
        GlobalIni_WriteString(TQMX_LAN_Adapter_Device::IniSection(0), QStringLiteral("InputPresetName"),
                              QStringLiteral("Solo"));
        // With this file in place the fallback could load stored inputs, and the count of 0 at the
        // end would prove nothing.
        QFile::remove(TQMX_LAN_Adapter_InputsPreset::PresetFileName(QStringLiteral("unnamed preset")));
        TQMX_LAN_Adapter_Manager solo;
        // Looking up a name that is not loaded reads the preset files of the folder. These are
        // removed so that the deletion below finds none of them to bring back.
        for (const QString& name : {QStringLiteral("unnamed preset"), QStringLiteral("Stage"), QStringLiteral("Other")})
            QFile::remove(TQMX_LAN_Adapter_InputsPreset::PresetFileName(name));
        TQMX_LAN_Adapter_Device* only = solo.Adapter(0);
        ASSERT_EQ(only->InputPresetName(), QStringLiteral("Solo"));
        only->Assigned_InputsPreset()->SetInputsCount(4);
        ASSERT_EQ(solo.InputPresetsCount(), 1);
        EXPECT_TRUE(solo.DeleteInputPreset(QStringLiteral("Solo")));
        EXPECT_EQ(only->InputPresetName(), QStringLiteral("unnamed preset"));
        // Solo had 4 inputs, so a fallback that copied from the deleted preset would show 4 here.
        EXPECT_EQ(only->Assigned_InputsPreset()->InputsCount(), 0);
    }

    // A preset not loaded yet loads every preset file of the folder.
    {
        // Built without a manager, so m knows neither of them. After the block their files are
        // what is left to find.
        TQMX_LAN_Adapter_InputsPreset p(nullptr, QStringLiteral("Disk1"));
        p.SetInputsCount(2);
        TQMX_LAN_Adapter_InputsPreset q(nullptr, QStringLiteral("Disk2"));
    }
    const int before = m.InputPresetsCount();
    // Asked for in lower case and found as "Disk1": the 2 inputs show that the stored preset was
    // used instead of a new empty one.
    EXPECT_EQ(m.FindOrAddInputPreset(QStringLiteral("disk1"), nullptr)->InputsCount(), 2);
    // Disk1 and Disk2 make the 2. Asking for one name loaded both files and created no extra
    // preset for "disk1".
    EXPECT_EQ(m.InputPresetsCount(), before + 2);
}

}  // namespace
