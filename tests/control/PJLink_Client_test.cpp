// The PJLink client against a class 1 projector simulator on loopback:
// greetings with and without MD5 authentication, refusal, the status cycle,
// the queue and its bound, the answer time-out, the "00" variant, the
// reading of answers, the remote-command texts and the sealed password.
#include "control/PJLink_Client.h"
#include "control/QMX_RemoteCommand_InputsPreset.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "network/SimpleTCPSockets.h"
#include "platform/PlatformSecretStore.h"
#include "services/PJLinkServices.h"
#include "support/PJLinkSimulator.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/TransportTestDoubles.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Connects Client to Sim; Run runs events and idle passes until Done.
void ConnectPJLink(TPJLinkClient& Client, zeltest::PJLinkSimulator& Sim) {
    // Host and port are set before the client is enabled, so that no attempt to connect can begin
    // with another address. Nothing has to be connected yet on return; the tests drive the rest
    // through RunPJLink.
    Client.Socket().SetHost(QStringLiteral("127.0.0.1"));
    Client.Socket().SetPort(Sim.Port());
    Client.SetEnabled(true);
}
// Each poll hands the client the current tick count and then asks Done, so the condition sees the
// state after that idle pass. False means that Done did not come true in TimeoutMs; one test below
// expects exactly that to show that nothing was sent.
bool RunPJLink(TPJLinkClient& Client, const std::function<bool()>& Done, int TimeoutMs = 5000) {
    return zeltest::WaitUntil(
        [&] {
            Client.IdleAction(GlobalGetTickCount());
            return Done();
        },
        TimeoutMs);
}
// Part of an entry is enough, so whatever the client puts before the text does not matter. Upper
// and lower case do count.
bool PJLinkLogHas(const TPJLinkClient& Client, const QString& Text) {
    for (const QString& line : Client.LogLines())
        if (line.contains(Text)) return true;
    return false;
}

class PJLinkClient : public ::testing::Test {
protected:
    // The flag is static and so shared by the clients of the whole process. Setting it back keeps
    // a value left by an earlier test out of this one.
    void SetUp() override { TPJLinkClient::ApplicationClosing() = false; }
    // The order matters, as the tests compare it with what the simulator received. After the last
    // query the client begins again with the first.
    static QStringList Queries() {
        return {"%1POWR ?", "%1AVMT ?", "%1INPT ?", "%1ERST ?", "%1LAMP ?", "%1INST ?",
                "%1NAME ?", "%1INF1 ?", "%1INF2 ?", "%1INFO ?", "%1CLSS ?"};
    }
};

TEST_F(PJLinkClient, GreetingWithoutAuthenticationRunsTheFullStatusCycle) {
    zeltest::PJLinkSimulator sim;
    TPJLinkClient client;
    ConnectPJLink(client, sim);
    // Twelve lines are one cycle of eleven queries and the first query of the next, which shows
    // that the cycle starts over.
    ASSERT_TRUE(RunPJLink(client, [&] { return sim.Received.size() >= 12; }));
    EXPECT_TRUE(PJLinkLogHas(client, QStringLiteral("(OK) [PJLINK 0] Connecting to projector without authentication")));
    // The eleven queries in their order, each after the answer to the one
    // before, then the power query again.
    EXPECT_EQ(sim.Received.mid(0, 11), Queries());
    EXPECT_EQ(sim.Received.at(11), QStringLiteral("%1POWR ?"));
    // The raw bytes show what the list of lines does not: a line ends with a carriage return
    // alone, without a line feed.
    EXPECT_TRUE(sim.RawReceived.startsWith("%1POWR ?\r%1AVMT ?\r"));
    // The twelfth line may still be without its answer here, so the status is read after that
    // answer has come in.
    ASSERT_TRUE(RunPJLink(client, [&] { return !client.WaitingForAnswer(); }));
    const QStringList status = client.StatusLines();
    // The status lines have fixed places, whatever order the answers come in: the name at 0, an
    // empty line at 5, power at 6, input at 7, mute at 8, errors at 9 and lamp at 10.
    ASSERT_EQ(status.size(), 12);
    EXPECT_EQ(status.at(0), QStringLiteral("Projector name query: Hall left"));
    EXPECT_EQ(status.at(4), QStringLiteral("Class information query: 1"));
    EXPECT_EQ(status.at(5), QString());
    EXPECT_EQ(status.at(6), QStringLiteral("Power status: Off (standby)"));
    EXPECT_EQ(status.at(7), QStringLiteral("Input: DIGITAL[1]"));
    EXPECT_EQ(status.at(8), QStringLiteral("Video and audio mute OFF"));
    // The answer has one digit for each part, in the order fan, lamp, temperature, cover, filter,
    // other. 0 reads as OK, 1 as Warning and 2 as ERROR, so 000120 gives this text.
    EXPECT_EQ(status.at(9), QStringLiteral("Error status query: Fan[OK] Lamp[OK] Temp[OK] Cover[Warning] "
                                           "Filter[ERROR] Other[OK]"));
    EXPECT_EQ(status.at(10), QStringLiteral("Lamp status query: 1200 1"));
    EXPECT_EQ(client.PJLinkName(), QStringLiteral("Hall left"));
    EXPECT_TRUE(client.PowerOffBold());
    EXPECT_FALSE(client.PowerOnBold());
    // After the cycle the slow polling waits 10 s.
    zeltest::RunEventsFor(300);
    client.IdleAction(GlobalGetTickCount());
    // The count must still be 12 after 300 ms and one more idle pass; a query sent too early would
    // make it 13.
    EXPECT_EQ(sim.Received.size(), 12);
}

TEST_F(PJLinkClient, AuthenticationWithTheRightPasswordAndTheRefusalOfAWrongOne) {
    // Password is what the simulator expects, Typed what the client is given. Accepted is true
    // where the two agree.
    struct Case {
        const char* Word;
        QByteArray Password;
        QByteArray Typed;
        bool Accepted;
    };
    const Case cases[] = {
        {"PJLINK", "JBMIAProJ", "JBMIAProJ", true},
        {"PJLINK", "JBMIAProJ", "wrong", false},
        // The "00" variant takes its random number after word, digit and blank.
        {"NTCONTROL", "panel", "panel", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.Word + QByteArray(" ") + c.Typed).toStdString());
        // Simulator and client are new for each case, so that the counts of connections and
        // refusals start from zero.
        zeltest::PJLinkSimulator sim(c.Word, c.Password);
        TPJLinkClient client;
        // The password has to be known before the greeting arrives, because the digest in front of
        // the first command is made from it.
        client.SetPJLinkPassword(c.Typed);
        ConnectPJLink(client, sim);
        ASSERT_TRUE(RunPJLink(client, [&] { return !sim.Received.isEmpty(); }));
        // The digest (32 lower-case hex digits) directly before the command,
        // then the line ending.
        const QByteArray first = sim.RawReceived.left(sim.RawReceived.indexOf('\r') + 1);
        // The digest has 32 characters; "%1INFO ?" has 8 and the carriage return is the ninth, 41
        // bytes together.
        EXPECT_EQ(first.size(), 32 + 9);
        // QByteArray::fromHex skips characters that are no hex digits. 16 bytes out of 32
        // characters therefore prove that all 32 were digits, and the comparison with toLower
        // rules out capitals.
        EXPECT_TRUE(QByteArray::fromHex(first.left(32)).size() == 16 && first.left(32).toLower() == first.left(32));
        // With a password the first line is the INFO query and not the power query that opens the
        // cycle without one. This holds for the NTCONTROL case too, where the line keeps its "%1".
        EXPECT_EQ(first.mid(32), QByteArray("%1INFO ?\r"));
        // Neither the log nor the sent list shows the digest or the password.
        for (const QString& line : client.LogLines() + client.SentLines()) {
            // The check is a plain search for the text, so a typed password in the table must not
            // be a word that the client's own messages use, or the test fails without a leak.
            EXPECT_FALSE(line.contains(QString::fromLatin1(first.left(32)))) << line.toStdString();
            EXPECT_FALSE(line.contains(QString::fromLatin1(c.Typed))) << line.toStdString();
        }
        if (c.Accepted) {
            ASSERT_TRUE(RunPJLink(client, [&] { return sim.Received.size() >= 3; }));
            EXPECT_EQ(sim.Refusals, 0);
            EXPECT_TRUE(client.PJLink_Connected());
        } else {
            // A refusal must end the connection itself: the wait is for the client to become
            // inactive, not merely for a log entry.
            ASSERT_TRUE(RunPJLink(client, [&] { return !client.Active(); }));
            EXPECT_TRUE(
                PJLinkLogHas(client, QStringLiteral("Connection denied, authentication failed, invalid password "
                                                    "(PJLINK ERRA)")));
            EXPECT_FALSE(client.PJLink_Connected());
            // The next attempt comes after the reconnection interval.
            zeltest::RunEventsFor(1000);
            client.IdleAction(GlobalGetTickCount());
            EXPECT_EQ(sim.Connections, 1);
            // The wait may take 8 s instead of the usual 5 s, as the reconnection interval has to
            // run out first.
            ASSERT_TRUE(RunPJLink(
                client, [&] { return sim.Connections == 2; }, 8000));
        }
    }
}

TEST_F(PJLinkClient, NTControlPrefixReplacesThePercentOneOfEveryLine) {
    zeltest::PJLinkSimulator sim("NTCONTROL");
    TPJLinkClient client;
    ConnectPJLink(client, sim);
    ASSERT_TRUE(RunPJLink(client, [&] { return sim.Received.size() >= 11; }));
    // Callers write "%1" whatever the projector is. The client swaps the two characters on the way
    // out, so this line has to arrive as "00POWR 1".
    client.SendData(QStringLiteral("%1POWR 1"));
    ASSERT_TRUE(RunPJLink(client, [&] { return sim.Received.contains(QStringLiteral("00POWR 1")); }));
    EXPECT_EQ(sim.Received.first(), QStringLiteral("00POWR ?"));
    // The log keeps the line as it was handed in, before the prefix was replaced.
    EXPECT_TRUE(PJLinkLogHas(client, QStringLiteral("Out: %1POWR 1")));
}

TEST_F(PJLinkClient, LinesWaitForTheAnswerAndTheQueueIsBounded) {
    zeltest::PJLinkSimulator sim;
    TPJLinkClient client;
    ConnectPJLink(client, sim);
    // No events have run since the client was enabled, so the first query already finds the
    // simulator silent.
    sim.Silent = true;
    ASSERT_TRUE(RunPJLink(client, [&] { return sim.Received.size() >= 1; }));
    // "ON" while the first query waits for its answer: the command goes out
    // at once (well within the answer time-out), the query behind it waits
    // for the command's answer, and both go before the next status query.
    ASSERT_TRUE(client.WaitingForAnswer());
    client.SendData(QStringLiteral("%1POWR 1"));
    client.SendData(QStringLiteral("%1POWR ?"));
    ASSERT_TRUE(RunPJLink(
        client, [&] { return sim.Received.size() >= 2; }, 1000));
    EXPECT_EQ(sim.Received.at(1), QStringLiteral("%1POWR 1"));
    // The power command has left the queue and is now awaited, so just the query handed over after
    // it is still counted.
    EXPECT_EQ(client.QueuedLines(), 1);
    // The query's answer leaves the command awaited.
    sim.Send("%1POWR=0\r");
    // False is the wanted result: for 200 ms no third line may go out. "=0" is the value of a
    // power query, while a power command is answered with "=OK", so the two are told apart
    // although both name POWR.
    EXPECT_FALSE(RunPJLink(
        client, [&] { return sim.Received.size() > 2; }, 200));
    sim.Silent = false;
    // The power state is changed before the awaited answer is sent, so that the queued query,
    // which goes out on that answer, already reports the lamp as on.
    sim.Power = 1;
    sim.Send("%1POWR=OK\r");
    ASSERT_TRUE(RunPJLink(client, [&] { return sim.Received.size() >= 4; }));
    // The status cycle goes on with AVMT, where the command had broken in, and does not begin
    // again with the power query.
    EXPECT_EQ(sim.Received.mid(0, 4), (QStringList{"%1POWR ?", "%1POWR 1", "%1POWR ?", "%1AVMT ?"}));
    ASSERT_TRUE(RunPJLink(client, [&] { return client.PowerOnBold(); }));
    // Without this check a line released by the answer time-out could pass for one released by an
    // answer.
    EXPECT_FALSE(PJLinkLogHas(client, QStringLiteral("No answer within")));

    sim.Silent = true;
    ASSERT_TRUE(RunPJLink(client, [&] { return client.WaitingForAnswer(); }));
    // While a query is unanswered a further query cannot leave the queue. With a bound of 100, 105
    // lines are handed over: 100 stay and the other 5 are dropped with a log entry.
    for (int i = 0; i < cPJLinkMaxQueuedLines + 5; ++i) client.SendData(QStringLiteral("%1LAMP ?"));
    EXPECT_EQ(client.QueuedLines(), cPJLinkMaxQueuedLines);
    EXPECT_TRUE(PJLinkLogHas(client, QStringLiteral("Command queue full (100 lines), dropped: %1LAMP ?")));
}

TEST_F(PJLinkClient, ALostAnswerEndsTheWaitAfterALoggedTimeOut) {
    zeltest::PJLinkSimulator sim;
    sim.Silent = true;
    TPJLinkClient client;
    // The shorter time-out is set before connecting, so that it already holds for the first query.
    client.SetAnswerTimeOutMS(300);
    ConnectPJLink(client, sim);
    ASSERT_TRUE(RunPJLink(client, [&] { return sim.Received.size() == 1; }));
    ASSERT_TRUE(client.WaitingForAnswer());
    // The simulator stays silent throughout, so a second line can come only from the time-out.
    ASSERT_TRUE(RunPJLink(client, [&] { return sim.Received.size() == 2; }));
    EXPECT_TRUE(PJLinkLogHas(client, QStringLiteral("No answer within 300 ms to: %1POWR ?")));
    // A query that got no answer is not repeated; the cycle moves on to the next one.
    EXPECT_EQ(sim.Received.at(1), QStringLiteral("%1AVMT ?"));
}

TEST_F(PJLinkClient, AReplyNotInPJLinkFormAnswersTheAwaitedQueryAtOnce) {
    zeltest::PJLinkSimulator sim;
    // For this query the simulator sends a bare "ERR1" in place of a line that begins with
    // "%1AVMT=", so the reply does not say what it belongs to. The client has to go by the query
    // it is waiting for.
    sim.BareErrorFor = {"AVMT"};
    TPJLinkClient client;
    ConnectPJLink(client, sim);
    // The next query follows the bare reply well within the time-out.
    ASSERT_TRUE(RunPJLink(
        client, [&] { return sim.Received.size() >= 3; }, 1500));
    EXPECT_EQ(sim.Received.mid(0, 3), (QStringList{"%1POWR ?", "%1AVMT ?", "%1INPT ?"}));
    int entries = 0;
    for (const QString& line : client.LogLines())
        if (line.contains(QStringLiteral("ERR1"))) {
            ++entries;
            EXPECT_TRUE(
                line.endsWith(QStringLiteral("(unknown) [ERR1] Not a PJLink answer, taken as the answer to: %1AVMT ?")))
                << line.toStdString();
        }
    EXPECT_EQ(entries, 1);
    // The answers after it still land on their own lines (the error status
    // on line 9 follows the input's on line 7; the mute line stays empty).
    ASSERT_TRUE(RunPJLink(client, [&] { return client.StatusLines().size() > 9; }));
    EXPECT_EQ(client.StatusLines().at(7), QStringLiteral("Input: DIGITAL[1]"));
    EXPECT_EQ(client.StatusLines().at(8), QString());
    EXPECT_FALSE(PJLinkLogHas(client, QStringLiteral("No answer within")));
}

TEST_F(PJLinkClient, LineEndingsOfTheAppendBox) {
    struct Case {
        int Index;
        QByteArray Sent;
    };
    // The indexes stand for CR LF, CR, LF and again CR LF.
    const Case cases[] = {{0, "%1POWR 1\r\n"}, {1, "%1POWR 1\r"}, {2, "%1POWR 1\n"}, {3, "%1POWR 1\r\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Index);
        zeltest::PJLinkSimulator sim;
        sim.Silent = true;
        TPJLinkClient client;
        client.SetLineEndingIndex(c.Index);
        ConnectPJLink(client, sim);
        ASSERT_TRUE(RunPJLink(client, [&] { return client.Active(); }));
        // Sent directly, before the greeting's queries.
        client.SendData(QStringLiteral("%1POWR 1\r\n"));
        // The text handed in already ends with CR LF, and that ending is replaced, not added to:
        // with index 2 a line feed must follow directly after "%1POWR 1".
        ASSERT_TRUE(RunPJLink(client, [&] { return sim.RawReceived.size() >= c.Sent.size(); }));
        // Just the first bytes are compared, as the client's own queries may already follow them.
        EXPECT_EQ(sim.RawReceived.left(c.Sent.size()), c.Sent);
    }
}

TEST_F(PJLinkClient, DeviceTextOverTheBoundWithoutALineEndIsDroppedAndLogged) {
    zeltest::PJLinkSimulator sim;
    TPJLinkClient client;
    ConnectPJLink(client, sim);
    // The test waits for a finished cycle, so that no regular answer mixes with the bytes sent by
    // hand below.
    ASSERT_TRUE(RunPJLink(client, [&] { return sim.Received.size() >= 11 && !client.WaitingForAnswer(); }));
    sim.Silent = true;
    const int reads = client.SocketReadNr();
    // 70 KB without a carriage return is more than the 64 KB that the client keeps while it looks
    // for the end of a line.
    sim.Send(QByteArray(70 * 1024, 'x'));
    ASSERT_TRUE(RunPJLink(
        client, [&] { return PJLinkLogHas(client, QStringLiteral("over 64 KB without a line end dropped")); }));
    // The rest of the long line up to its end is dropped as well; the next
    // answer is read again.
    sim.Send("tail\r");
    sim.Send("%1AVMT=31\r");
    // 31 means that video and audio are both muted. The mark shows that reading picked up again
    // right after the end of the overlong line.
    ASSERT_TRUE(RunPJLink(client, [&] { return client.MuteAllBold(); }));
    EXPECT_GT(client.SocketReadNr(), reads);
    // "tail" belongs to the dropped line, so it must not turn up even as an unknown answer.
    EXPECT_FALSE(PJLinkLogHas(client, QStringLiteral("tail")));
}

TEST_F(PJLinkClient, AFloodingProjectorIsReadLoggedAndShownInBoundedPieces) {
    zeltest::PJLinkSimulator sim;
    TPJLinkClient client;
    ConnectPJLink(client, sim);
    ASSERT_TRUE(RunPJLink(client, [&] { return sim.Received.size() >= 11 && !client.WaitingForAnswer(); }));
    sim.Silent = true;
    int changes = 0, passes = 0;
    client.OnChanged = [&] { ++changes; };
    // This captures the program log, which is bounded apart from the client's own LogLines().
    zeltest::LogCapture log;
    // About 2 MB of answers and garbage lines, in writes of 256 KB.
    QByteArray block;
    // One round adds 3528 bytes, so the loop ends after 75 rounds with 264600 bytes, and eight
    // blocks make a little over 2.1 million.
    while (block.size() < 256 * 1024)
        block += "%1POWR=1\r%1AVMT=31\r" + QByteArray(3000, 'g') + "\r%1NAME=" + QByteArray(500, 'n') + "\r";
    const int before = client.SocketReadNr();
    const qint64 bytesBefore = client.BytesRead();
    for (int i = 0; i < 8; ++i) sim.Send(block);
    // Read a second's budget at a time: within about three seconds some of
    // it, never all of it at once.
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        client.IdleAction(GlobalGetTickCount());
        return client.SocketReadNr() > before;
    }));
    QElapsedTimer clock;
    clock.start();
    // The result is of no interest: the passes simply run until the clock shows 3 s.
    zeltest::WaitUntil([&] {
        client.IdleAction(GlobalGetTickCount());
        ++passes;
        return clock.elapsed() >= 3000;
    });
    // The division drops the part of a second that has begun, and some reading was done before the
    // clock started; the two added seconds cover both. 3000 ms gives 3 + 2 = 5 budgets.
    const int seconds = int(clock.elapsed() / 1000) + 2;
    // Each second: reads up to the budget, the last of them at most one read
    // event's worth.
    EXPECT_LE(client.BytesRead() - bytesBefore, seconds * (cPJLinkReadBytesPerSecond + cSimpleTCPMaxReadPerEvent));
    // Part of the flood must still be unread, otherwise nothing would show that reading was held
    // back.
    EXPECT_LT(client.BytesRead() - bytesBefore, 8 * block.size());
    // Slowing down must not cost the connection, and it is logged once, not once for each second
    // it lasts.
    EXPECT_TRUE(client.Socket().Connected());
    EXPECT_TRUE(client.LogLines().filter(QStringLiteral("reading slowed down")).size() == 1);
    // The frame heard of the changes at most once a pass.
    EXPECT_GT(changes, 0);
    EXPECT_LE(changes, passes);
    // Entries quote a bounded part of what came; the program log took a few
    // lines a second and counted the rest.
    for (const QString& line : client.LogLines()) EXPECT_LT(line.size(), 600) << line.left(100).toStdString();
    qsizetype logged = 0;
    for (const QString& line : zeltest::LogCapture::Texts()) logged += line.size();
    EXPECT_LT(logged, 64 * 1024);
}

TEST_F(PJLinkClient, AnswersAreReadByTheirTable) {
    // Line is the place in the status lines, -1 for an answer that has none. Marks names the power
    // or mute state that the answer sets.
    struct Case {
        const char* Working;
        const char* Text;
        int Line;
        TPJLinkMarks Marks;
    };
    // INPT has the kind of input first and its number second, so 32 is DIGITAL[2] and 59 is
    // NETWORK[9]. An answer of the wrong length (ERST=01) or with a value outside the table
    // (AVMT=10) is unknown and leaves the status alone. Cooling counts as off. Where two answers
    // are stuck together without a line end, the first is read and the second ignored.
    const Case cases[] = {
        {"%1ERST=000120", "Error status query: Fan[OK] Lamp[OK] Temp[OK] Cover[Warning] Filter[ERROR] Other[OK]", 9,
         TPJLinkMarks::None},
        {"%1ERST=01", "Unknown command (%1ERST=01)", -1, TPJLinkMarks::None},
        {"%1AVMT=31", "Video and audio mute ON", 8, TPJLinkMarks::MuteAll},
        {"%1AVMT=30", "Video and audio mute OFF", 8, TPJLinkMarks::MuteNone},
        {"%1AVMT=10", "Unknown command (%1AVMT=10)", -1, TPJLinkMarks::None},
        {"%1POWR=ERR3", "Power on/off/query command execution error: Unavailable time", 6, TPJLinkMarks::None},
        {"%1POWR=2", "Power status: Cooling...", 6, TPJLinkMarks::PowerOff},
        {"%1INPT=32", "Input: DIGITAL[2]", 7, TPJLinkMarks::None},
        {"00INPT=59", "Input: NETWORK[9]", 7, TPJLinkMarks::None},
        {"%1LAMP=ERR3", "Lamp status query: Unavailable time for any reason", 10, TPJLinkMarks::None},
        {"%1NAME=Hall left", "Projector name query: Hall left", 0, TPJLinkMarks::None},
        {"%1INF2=ERR4", "Product name information query: Projector failure with no error status returned", 2,
         TPJLinkMarks::None},
        {"%1POWR=1%1AVMT=30", "Power status: On (lamp-on)", 6, TPJLinkMarks::PowerOn},
        {"%1SNUM=ERR1", "Unknown command (%1SNUM=ERR1)", -1, TPJLinkMarks::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Working);
        const TPJLinkAnswer a = PJLinkInterpretAnswer(QString::fromLatin1(c.Working));
        EXPECT_EQ(a.Text, QString::fromLatin1(c.Text));
        EXPECT_EQ(a.StatusLine, c.Line);
        EXPECT_EQ(a.Marks, c.Marks);
    }
}

TEST_F(PJLinkClient, RemoteCommandTextsBecomeLinesAndClientLists) {
    // Clients holds the numbers from the square brackets; -1 alone stands for a text that names no
    // client.
    struct Case {
        const char* Text;
        const char* Line;
        QList<int> Clients;
    };
    // One digit after "=" is used, so 2 and 27 both give input 32. A word that is not known in
    // full, such as .PJLINK_MUTE_AVX, is passed on as it stands instead of being taken for the
    // shorter one. The brackets may stand before or after the command. A carriage return is added
    // unless there is one already, and an empty text stays empty.
    const Case cases[] = {
        {".PJLINK_POWER_ON[1,3]", "%1POWR 1\r", {1, 3}},
        {".PJLINK_POWER_OFF", "%1POWR 0\r", {-1}},
        {".PJLINK_INPUT_DIGITAL=2", "%1INPT 32\r", {-1}},
        {".PJLINK_INPUT_DIGITAL=27", "%1INPT 32\r", {-1}},
        {".PJLINK_INPUT_RGB=", ".PJLINK_INPUT_RGB=\r", {-1}},
        {"%1LAMP ?[2]", "%1LAMP ?\r", {2}},
        {".PJLINK_MUTE_V[]", "%1AVMT 11\r", {-1}},
        {"[5].PJLINK_MUTE_V", "%1AVMT 11\r", {5}},
        {".PJLINK_MUTE_AVX", ".PJLINK_MUTE_AVX\r", {-1}},
        {".PJLINK_UNMUTE_A", "%1AVMT 20\r", {-1}},
        {".PJLINK_MUTE_AV", "%1AVMT 31\r", {-1}},
        {"%1POWR ?\r", "%1POWR ?\r", {-1}},
        {"", "", {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        QList<int> clients;
        EXPECT_EQ(PJLinkCommandLineOf(QString::fromLatin1(c.Text), clients), QString::fromLatin1(c.Line));
        EXPECT_EQ(clients, c.Clients);
    }
}

TEST_F(PJLinkClient, APortTextThatIsNoNumberIsRefused) {
    TPJLinkClient client;
    client.SetPort(4352);
    // The whole text has to be a number from 1 to 65535, so "43a2" is not read as 43. A refused
    // text leaves the port as it was.
    for (const char* text : {"43a2", "", "70000", "0", "-1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(client.SetPortText(QString::fromLatin1(text)));
        EXPECT_EQ(client.Port(), 4352);
    }
    EXPECT_TRUE(PJLinkLogHas(client, QStringLiteral("Port refused: \"43a2\" is no port number")));
    // Blanks around the number are allowed.
    EXPECT_TRUE(client.SetPortText(QStringLiteral(" 4353 ")));
    EXPECT_EQ(client.Port(), 4353);
}

// The received text is run by a real command interpreter here, so the test needs the transport
// fixture beneath it.
class PJLinkClientPreset : public transporttest::TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        TPJLinkClient::ApplicationClosing() = false;
    }
};

TEST_F(PJLinkClientPreset, ReceivedTextMatchingThePresetRunsItsCommandAsNetworkInput) {
    // This flag, the preset folder, the interpreter pointer and the PJLink services belong to the
    // whole process. The test puts them back at its end, as later tests share them.
    GlobalFinishedInitialization.store(true);
    QTemporaryDir folder;
    const QString previousFolder = Path_Presets_Input;
    Path_Presets_Input = folder.path() + QLatin1Char('/');
    auto interpreter = std::make_unique<TQMX_RemoteCommands_Manager>();
    ZEL_RemoteCommands_Manager = interpreter.get();
    QStringList handed;
    TPJLinkServices pjlink = PJLinkServices();
    // The function refers to the local list, so the services have to be replaced before the test
    // returns.
    pjlink.PJLink_SendData = [&](const QString& Text) { handed << Text; };
    SetPJLinkServices(pjlink);
    {
        // Simulator and client live in this inner block, so they are gone before the services and
        // the interpreter are taken away.
        zeltest::PJLinkSimulator sim;
        TPJLinkClient client;
        client.SetInputPresetName(QStringLiteral("Hall"));
        ASSERT_NE(client.AssignedInputsPreset(), nullptr);
        TQMX_RemoteCommand_Input* input = client.AssignedInputsPreset()->AddInput();
        input->SetInputString(QStringLiteral("BUTTON 1"));
        input->SetOutputCommand(QStringLiteral(".PJLINK_POWER_ON[0]"));
        ConnectPJLink(client, sim);
        // With a query still open, "BUTTON 1" would be taken as its answer, just like the bare
        // ERR1 above. So the cycle has to be over before the text is sent.
        ASSERT_TRUE(RunPJLink(client, [&] { return sim.Received.size() >= 11 && !client.WaitingForAnswer(); }));
        sim.Send("BUTTON 1\r");
        ASSERT_TRUE(RunPJLink(client, [&] { return !handed.isEmpty(); }));
        // The command arrives with its brackets; picking the clients is left to whoever receives
        // the text.
        EXPECT_EQ(handed.first(), QStringLiteral(".PJLINK_POWER_ON[0]"));
        EXPECT_TRUE(PJLinkLogHas(client, QStringLiteral("(OK) [BUTTON 1]")));
    }
    SetPJLinkServices({});
    // The global pointer does not own the interpreter. It is cleared first, so that it never
    // points to a deleted object.
    ZEL_RemoteCommands_Manager = nullptr;
    interpreter.reset();
    Path_Presets_Input = previousFolder;
    GlobalFinishedInitialization.store(false);
}

TEST_F(PJLinkClient, ThePasswordIsStoredSealedAndOlderPlainValuesAreTaken) {
    zeltest::ScopedDataRoot root;
    InitGlobals();
    // The section name is the client's name with "_Settings" added, so it must match the SetName
    // calls below.
    const QString section = QStringLiteral("Frame_ZEL_PJLinkClient1_Settings");
    {
        TPJLinkClient client;
        client.SetName(QStringLiteral("Frame_ZEL_PJLinkClient1"));
        client.SetPJLinkPassword("s3cret pass");
        client.SaveSettings();
    }
    const QString stored = GlobalIni_ReadString(section, QStringLiteral("PJlink_Password"), QString());
    EXPECT_TRUE(stored.startsWith(QStringLiteral("ZELSB1:"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("s3cret")));
    const QFileInfo key(PlatformSecretKeyFileName());
    ASSERT_TRUE(key.exists());
    // The owner's rights are masked out. What counts is that neither the group nor others have a
    // read or write bit on the key file.
    EXPECT_EQ(key.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    {
        // A new client has nothing in memory, so the password it shows can only have come from the
        // settings.
        TPJLinkClient client;
        client.SetName(QStringLiteral("Frame_ZEL_PJLinkClient1"));
        client.LoadSettings();
        EXPECT_EQ(client.PJLinkPassword(), QByteArray("s3cret pass"));
    }
    // An older plain value (or one that does not open) is used as it is and
    // sealed at the next save.
    for (const QString& old : {QStringLiteral("plainpw"), QStringLiteral("ZELSB1:AAAA")}) {
        // The first value lacks the mark of a sealed one. The second has the mark but cannot be
        // opened, so the whole text, mark included, becomes the password.
        GlobalIni_WriteString(section, QStringLiteral("PJlink_Password"), old);
        TPJLinkClient client;
        client.SetName(QStringLiteral("Frame_ZEL_PJLinkClient1"));
        client.LoadSettings();
        EXPECT_EQ(client.PJLinkPassword(), old.toLatin1());
        client.SaveSettings();
        const QString resealed = GlobalIni_ReadString(section, QStringLiteral("PJlink_Password"), QString());
        EXPECT_TRUE(resealed.startsWith(QStringLiteral("ZELSB1:")));
        QByteArray opened;
        // The mark alone would prove nothing for the second value, which had it from the start.
        // Opening the stored text shows that it was really sealed anew.
        EXPECT_TRUE(PlatformOpenSecret(resealed, opened));
        EXPECT_EQ(opened, old.toLatin1());
    }
    // Without a usable key the password is not written at all, never in
    // clear; the stored value stays.
    const QString before = GlobalIni_ReadString(section, QStringLiteral("PJlink_Password"), QString());
    // One read bit for others is enough for the key to be refused.
    ASSERT_TRUE(QFile::setPermissions(PlatformSecretKeyFileName(),
                                      QFile::permissions(PlatformSecretKeyFileName()) | QFile::ReadOther));
    {
        TPJLinkClient client;
        client.SetName(QStringLiteral("Frame_ZEL_PJLinkClient1"));
        client.SetPJLinkPassword("new clear");
        client.SaveSettings();
    }
    EXPECT_EQ(GlobalIni_ReadString(section, QStringLiteral("PJlink_Password"), QString()), before);
    SaveGlobalSettings(false);
}

}  // namespace
