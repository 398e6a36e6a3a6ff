#include "network/ZEL_LANConnectionManager.h"

#include "NetTestSupport.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace nettest;
using M = TZEL_LANConnectionManager;

namespace {

const QString Deg = QStringLiteral("\u00B0");
const QString End = cZELNetEndTag;

// A reader that knows a few heads and records what it took.
struct RecordingReader {
    QStringList Taken;
    QStringList Log;
    TZELNetMessageReader Reader{
        {
            {QStringLiteral("^RequestClientName") + Deg, false,
             [this](QString&) { Taken << QStringLiteral("RequestClientName"); }},
            {QStringLiteral("^SendFile="), true, [this](QString& P) { Taken << QStringLiteral("SendFile:") + P; }},
            {QStringLiteral("^SendStatus="), true, [this](QString& P) { Taken << QStringLiteral("SendStatus:") + P; }},
        },
        [this](const QString& Line) { Log << Line; }};
};

QByteArray Wire(const QString& Text) {
    return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

TEST(ZELNetFraming, ExtractCommandString) {
    struct Case {
        QString Head, Input;
        bool HasEndTag;
        bool Ok;
        QString Param, Rest;
    } Cases[] = {
        {"^SendStatus=", "^SendStatus=3;" + End + "^X", true, true, "3;", "^X"},
        {"^SendStatus=", "^SendStatus=" + End, true, true, "", ""},
        {"^SendStatus=", "^SendStatus=3;4;", true, false, "", "^SendStatus=3;4;"},          // not complete yet
        {"^SendStatus=", "x^SendStatus=3" + End, true, false, "", "x^SendStatus=3" + End},  // not at the front
        {"^SendFile=", "^SendFileFrom=a;" + End, true, false, "", "^SendFileFrom=a;" + End},
        {"^RequestClientName" + Deg, "^RequestClientName" + Deg + "junk^Next", false, true, "", "^Next"},
        {"^SendStatus=", "^SendStatus=1" + End + End, true, true, "1", End},
    };
    for (const Case& C : Cases) {
        QString Input = C.Input, Param;
        EXPECT_EQ(M::ExtractCommandString(C.Head, Input, Param, C.HasEndTag), C.Ok) << C.Input.toStdString();
        if (C.HasEndTag || !C.Ok) {
            EXPECT_EQ(Param, C.Param) << C.Input.toStdString();
        }
        EXPECT_EQ(Input, C.Rest) << C.Input.toStdString();
    }
}

TEST(ZELNetFraming, FieldsAreCutAtSeparators) {
    QString F = QStringLiteral("1;;3");
    EXPECT_EQ(M::ExtractToNextSpacer(F), "1");
    EXPECT_EQ(M::ExtractToNextSpacer(F), "");  // two separators in a row: an empty field
    EXPECT_EQ(M::ExtractToNextSpacer(F), "3");
    EXPECT_EQ(F, "3");  // the last unterminated field stays and comes again
    EXPECT_EQ(M::ExtractToNextSpacer(F), "3");
    EXPECT_EQ(M::ExtractToNextSpacer_A(F, true), "3");
    EXPECT_EQ(F, "");
    QString G = QStringLiteral("a||b");
    EXPECT_EQ(M::ExtractToNextSpacer_Ext(G, "||", false), "a");
    EXPECT_EQ(G, "b");
}

TEST(ZELNetFraming, ReaderTakesMessagesAndRecovers) {
    {  // a message without fields and one with fields in one block, in order
        RecordingReader R;
        R.Reader.AppendText("^RequestClientName" + Deg + "^SendStatus=2;" + End);
        EXPECT_EQ(R.Taken, QStringList({"RequestClientName", "SendStatus:2;"}));
        EXPECT_TRUE(R.Reader.InputStr().isEmpty());
    }
    {  // incomplete: nothing taken, buffer kept; the rest completes it
        RecordingReader R;
        R.Reader.AppendText("^SendStatus=1;2;");
        EXPECT_TRUE(R.Taken.isEmpty());
        EXPECT_EQ(R.Reader.InputStr(), "^SendStatus=1;2;");
        R.Reader.AppendText("3;" + End);
        ASSERT_EQ(R.Taken, QStringList({"SendStatus:1;2;3;"}));
        QString P = R.Taken[0].mid(11);
        for (int i = 0; i < 3; ++i) M::ExtractToNextSpacer(P);
        EXPECT_EQ(M::ExtractToNextSpacer(P), "");
        EXPECT_TRUE(R.Log.isEmpty());
    }
    {  // leading characters that are no start tag go without a log line
        RecordingReader R;
        R.Reader.AppendText("xx^SendStatus=1;" + End);
        EXPECT_EQ(R.Taken, QStringList({"SendStatus:1;"}));
        EXPECT_TRUE(R.Log.isEmpty());
    }
    {  // an unknown message before a known one
        RecordingReader R;
        R.Reader.AppendText("^Unknown=1;" + End + "^SendStatus=1;" + End);
        EXPECT_EQ(R.Taken, QStringList({"SendStatus:1;"}));
        ASSERT_EQ(R.Log.size(), 1);
        EXPECT_TRUE(
            R.Log[0].startsWith("Input-data ERROR: Deleting unknown command(s) until second START-tag at Pos["));
    }
    {  // an unknown message alone
        RecordingReader R;
        R.Reader.AppendText("^Unknown=1;" + End);
        ASSERT_EQ(R.Log.size(), 1);
        EXPECT_TRUE(R.Log[0].startsWith("Input-data ERROR: Deleting unknown command(s) until first END-tag at Pos["));
        EXPECT_TRUE(R.Reader.InputStr().isEmpty());
    }
    {  // a longer name that starts like a known head is not taken by it
        RecordingReader R;
        R.Reader.AppendText("^SendFileFrom=a;" + End);
        EXPECT_TRUE(R.Taken.isEmpty());
    }
}

TEST(ZELNetFraming, BytesSplitAnywhereAreJoined) {
    const QString Stream = "^SendStatus=\u00E4\u20AC;" + End + "^RequestClientName" + Deg + "^SendFile=x;" + End;
    const QByteArray Bytes = Wire(Stream);
    // One byte a read: every character arrives split over two reads.
    RecordingReader R;
    for (char B : Bytes) R.Reader.AppendData(QByteArray(1, B));
    EXPECT_EQ(R.Taken, QStringList({"SendStatus:\u00E4\u20AC;", "RequestClientName", "SendFile:x;"}));
    EXPECT_TRUE(R.Log.isEmpty());
}

// A flood of file names like a server's sync list, cut into two and into
// three reads at every byte: inside a head, inside an end tag, right behind
// one, inside a character. Every message comes out once and in order.
TEST(ZELNetFraming, EveryMessageOnceWhereverTheReadsEnd) {
    const QString Add = QStringLiteral("^AddFileToSyncList=");
    const QStringList Names = {"D:\\Media\\clip_00001.mp4", "D:\\MEDIA\\CLIP_00001.MP4", "D:\\Media\\clip_17919.mp4",
                               "x", ""};
    QString Stream;
    QStringList Expected;
    QList<qsizetype> Ends;  // where each message ends on the wire
    for (const QString& N : Names) {
        Stream += Add + N + End;
        Expected << "Add:" + N;
        Ends << Stream.size() * 2;
    }
    Stream += "^RequestClientName" + Deg;
    Expected << "RequestClientName";
    Ends << Stream.size() * 2;
    const QByteArray Bytes = Wire(Stream);

    struct Reader {
        QStringList Taken, Log;
        TZELNetMessageReader R{
            {{QStringLiteral("^AddFileToSyncList="), true, [this](QString& P) { Taken << "Add:" + P; }},
             {QStringLiteral("^RequestClientName") + Deg, false,
              [this](QString&) { Taken << QStringLiteral("RequestClientName"); }}},
            [this](const QString& Line) { Log << Line; }};
    };
    const auto Feed = [&](std::initializer_list<qsizetype> Cuts) {
        Reader X;
        qsizetype From = 0;
        const QString Where = QString::number(*Cuts.begin()) + "/" + QString::number(*(Cuts.end() - 1));
        for (qsizetype Cut : Cuts) {
            X.R.AppendData(Bytes.mid(From, Cut - From));
            From = Cut;
            // What is complete is taken at once, not with a later read.
            const auto Complete = std::count_if(Ends.begin(), Ends.end(), [&](qsizetype E) { return E <= Cut; });
            EXPECT_EQ(X.Taken, Expected.mid(0, Complete)) << Where.toStdString();
        }
        X.R.AppendData(Bytes.mid(From));
        EXPECT_EQ(X.Taken, Expected) << Where.toStdString();
        EXPECT_TRUE(X.Log.isEmpty()) << Where.toStdString();
        EXPECT_TRUE(X.R.InputStr().isEmpty()) << Where.toStdString();
        return !::testing::Test::HasFailure();
    };
    for (qsizetype A = 0; A <= Bytes.size(); ++A) {
        ASSERT_TRUE(Feed({A}));
        for (qsizetype B = A; B <= Bytes.size(); ++B) ASSERT_TRUE(Feed({A, B}));
    }
}

// Everything of one read in one go: messages, unknown ones and foreign text
// between them, and a message that waits for the next read.
TEST(ZELNetFraming, OneReadWithEverythingInIt) {
    RecordingReader R;
    QString Read = "junk^RequestClientName" + Deg + "trail^Unknown=1;" + End + "^SendStatus=1;" + End + "zz" + End +
                   "^SendFile=a;" + End;
    for (int i = 0; i < 1000; ++i) Read += "^SendStatus=" + QString::number(i) + End;
    Read += "^SendStatus=2";
    R.Reader.AppendText(Read);
    ASSERT_EQ(R.Taken.size(), 1003);
    EXPECT_EQ(R.Taken.mid(0, 3), QStringList({"RequestClientName", "SendStatus:1;", "SendFile:a;"}));
    EXPECT_EQ(R.Taken.last(), "SendStatus:999");
    ASSERT_EQ(R.Log.size(), 1);
    EXPECT_TRUE(R.Log[0].startsWith("Input-data ERROR: Deleting unknown command(s) until second START-tag at Pos[15]"))
        << R.Log[0].toStdString();
    EXPECT_EQ(R.Reader.InputStr(), "^SendStatus=2");
    R.Reader.AppendText(End);
    EXPECT_EQ(R.Taken.last(), "SendStatus:2");
    EXPECT_TRUE(R.Reader.InputStr().isEmpty());
}

// A message that never ends: the waiting text stays within its limit, the
// excess is dropped with a short log line, and the next message is read.
TEST(ZELNetFraming, AStrayByteIsCaughtUpAtTheNextStartTag) {
    // One byte too many (or one lost) puts every later character out of
    // step; the reader finds its way back at the next message, wherever the
    // reads end, and the messages before the fault are read as well.
    const QByteArray Before = Wire(QStringLiteral("^SendStatus=1") + End);
    const QByteArray After = Wire(QStringLiteral("^SendStatus=2") + End + QStringLiteral("^RequestClientName") + Deg +
                                  QStringLiteral("^SendFile=a.wav") + End);
    const QStringList Expected = {QStringLiteral("SendStatus:1"), QStringLiteral("SendStatus:2"),
                                  QStringLiteral("RequestClientName"), QStringLiteral("SendFile:a.wav")};
    for (const QByteArray& Stray : {QByteArray("x"), QByteArray("\x00"), QByteArray("abc")}) {
        const QByteArray Stream = Before + Stray + After;
        for (qsizetype Cut = 1; Cut <= 9; Cut += 2) {
            RecordingReader R;
            for (qsizetype At = 0; At < Stream.size(); At += Cut) R.Reader.AppendData(Stream.mid(At, Cut));
            EXPECT_EQ(R.Taken, Expected) << "stray " << Stray.size() << " byte(s), reads of " << Cut;
            EXPECT_TRUE(R.Reader.InputStr().isEmpty());
        }
    }
    // Text that merely holds the shifted start tag's character is left alone.
    RecordingReader R;
    R.Reader.AppendData(Wire(QStringLiteral("^SendFile=\u5E00x.wav") + End));
    EXPECT_EQ(R.Taken, QStringList{QStringLiteral("SendFile:\u5E00x.wav")});
}

TEST(ZELNetFraming, EndlessMessageIsCappedAndTheNextOneStillRead) {
    RecordingReader R;
    const QString Chunk(128 * 1024, QLatin1Char('x'));  // 256 KB on the wire
    R.Reader.AppendText(QStringLiteral("^SendStatus="));
    qsizetype Longest = 0;
    for (qsizetype Sent = 0; Sent <= cZELNetMaxInputBytes + 4 * Chunk.size() * 2; Sent += Chunk.size() * 2) {
        R.Reader.AppendText(Chunk);
        Longest = std::max(Longest, R.Reader.InputStr().size());
    }
    EXPECT_LE(Longest * 2, cZELNetMaxInputBytes);
    ASSERT_EQ(R.Log.size(), 1);
    EXPECT_TRUE(R.Log[0].startsWith(QStringLiteral("Input-data ERROR: Dropping "))) << R.Log[0].toStdString();
    R.Reader.AppendText("^SendStatus=7;" + End);
    EXPECT_EQ(R.Taken, QStringList({"SendStatus:7;"}));
    EXPECT_TRUE(R.Reader.InputStr().isEmpty());

    // Long unreadable text ahead of an end tag or a start tag is quoted in
    // short in the log.
    R.Log.clear();
    R.Reader.AppendText(QString(100000, QLatin1Char('y')) + End);
    R.Reader.AppendText("^Unknown=" + QString(100000, QLatin1Char('z')) + "^SendStatus=8;" + End);
    EXPECT_EQ(R.Taken.last(), "SendStatus:8;");
    ASSERT_EQ(R.Log.size(), 2);
    for (const QString& Line : R.Log) EXPECT_LT(Line.size(), 400) << Line.left(120).toStdString();
}

TEST(ZELNetFraming, TextsThatWouldBreakAMessageAreRefused) {
    zeltest::LogCapture Log;
    EXPECT_TRUE(M::CheckFieldTextForSending("Show 1 (main)", "preset name"));
    for (const QString& Bad : {QStringLiteral("a;b"), QStringLiteral("^x"), "a" + End}) {
        EXPECT_FALSE(M::CheckFieldTextForSending(Bad, "preset name")) << Bad.toStdString();
    }
    EXPECT_EQ(Log.CountContaining("Not sent: preset name ["), 3);
}

// Server and client over loopback: messages arrive in pieces and in batches,
// and a client that goes away mid-message leaves the server intact.
TEST(ZELNetFraming, MessagesOverLoopback) {
    TSimpleTCPServer Server;
    RecordingReader R;
    int Gone = 0;
    Server.OnClientRead = [&](TCustomSimpleSocket*, TSimpleTCPClient*, QIODevice& S) {
        R.Reader.AppendData(S.readAll());
    };
    Server.OnClientDisconnected = [&](TCustomSimpleSocket*, TSimpleTCPClient*) { ++Gone; };
    const quint16 Port = StartServer(Server);
    auto* C = new TSimpleTCPClient;
    C->SetHost("127.0.0.1");
    C->SetPort(Port);
    C->SetConnected(true);
    ASSERT_TRUE(WaitFor([&] { return Server.Connections().size() == 1; }));

    // Split: three bytes at a time, with the event loop running between.
    const QByteArray First = Wire("^SendStatus=1;2;" + End);
    for (int i = 0; i < First.size(); i += 3) {
        C->Send(First.constData() + i, int(std::min<qsizetype>(3, First.size() - i)));
        Spin(2);
    }
    ASSERT_TRUE(WaitFor([&] { return R.Taken.size() == 1; }));
    EXPECT_EQ(R.Taken[0], "SendStatus:1;2;");

    // Merged: two messages in one send.
    C->Send("^RequestClientName" + Deg + "^SendFile=a.wav;" + End);
    ASSERT_TRUE(WaitFor([&] { return R.Taken.size() == 3; }));
    EXPECT_EQ(R.Taken[1], "RequestClientName");
    EXPECT_EQ(R.Taken[2], "SendFile:a.wav;");

    // Abrupt close in the middle of a message.
    C->Send(QStringLiteral("^SendStatus=9"));
    Spin(10);
    delete C;
    ASSERT_TRUE(WaitFor([&] { return Gone == 1; }));
    EXPECT_EQ(R.Taken.size(), 3);
    EXPECT_EQ(R.Reader.InputStr(), "^SendStatus=9");
    EXPECT_TRUE(Server.Listen());
}

}  // namespace
