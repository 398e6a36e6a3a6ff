// The real program as instance-link client of a test server on loopback that
// speaks the server's side of the link: start, jump, rate change, file and
// project send. The position error is the one the client reports to the
// server after each complete status ("Playing, Accuracy: <ms> +-<round trip>").
#include "app/ProgramProcessFixture.h"
#include "support/TestEvents.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const QString cNetEnd = QStringLiteral("\u00B0||\u00B0");
const QString cNetDeg = QStringLiteral("\u00B0");

QByteArray NetUtf16(const QString& Text) {
    return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

// The server's side: a command and a file-transfer listener on consecutive
// ports and a transport of its own on the wall clock.
class TProgramLinkServer {
public:
    TProgramLinkServer() {
        for (quint16 P = 47300; P < 47900 && !Port; P += 2) {
            if (!Cmd.listen(QHostAddress::LocalHost, P)) continue;
            if (Stream.listen(QHostAddress::LocalHost, quint16(P + 1))) {
                Port = P;
            } else {
                Cmd.close();
            }
        }
        QObject::connect(&Cmd, &QTcpServer::newConnection, [this] {
            CmdConn = Cmd.nextPendingConnection();
            FPending.clear();
            QObject::connect(CmdConn, &QTcpSocket::readyRead, [this, C = CmdConn] { OnCommand(C->readAll()); });
            Send(QStringLiteral("^Authentification:602") + cNetEnd);
        });
        QObject::connect(&Stream, &QTcpServer::newConnection, [this] {
            StreamConn = Stream.nextPendingConnection();
            QObject::connect(StreamConn, &QTcpSocket::readyRead, [C = StreamConn] { C->readAll(); });
        });
        Clock.start();
        // A server repeats its identification request; the client answers and
        // the server confirms again.
        Identify.setInterval(10000);
        QObject::connect(&Identify, &QTimer::timeout,
                         [this] { Send(QStringLiteral("^Authentification:602") + cNetEnd); });
        Identify.start();
    }

    void Send(const QString& Text) {
        if (CmdConn) CmdConn->write(NetUtf16(Text));
    }
    int64_t Position() const {
        if (!Playing) return BasePosition;
        return BasePosition + int64_t(double(Clock.nsecsElapsed() / 100 - BaseRef) * Rate);
    }
    void Start(int64_t From) {
        BasePosition = From;
        BaseRef = Clock.nsecsElapsed() / 100;
        Playing = true;
        Send(QStringLiteral("^SendPlayPosition=") + QString::number(From) + cNetEnd +
             QStringLiteral("^SendStatus=3;0") + cNetEnd);
    }
    void Jump(int64_t To) {
        BasePosition = To;
        BaseRef = Clock.nsecsElapsed() / 100;
        Send(QStringLiteral("^SendPlayPosition=") + QString::number(To) + cNetEnd);
    }
    void SetRate(double R) {
        BasePosition = Position();
        BaseRef = Clock.nsecsElapsed() / 100;
        Rate = R;
        Send(QStringLiteral("^SendPlaybackRate=") + QString::number(R, 'f', 7) + cNetEnd);
    }

    quint16 Port = 0;
    QTcpServer Cmd, Stream;
    QTcpSocket* CmdConn = nullptr;
    QTcpSocket* StreamConn = nullptr;
    QMap<QString, QByteArray> Files;
    QString ProjectName = QStringLiteral("0;0;0;");  // no project on the server
    bool ClientPlaysAudio = false;
    QString Received;
    // The accuracy the client reported, in ms, with the time it arrived and
    // the round trip of the status it was measured on.
    struct TReport {
        int64_t At;
        int Ms, RoundTrip;
    };
    std::vector<TReport> Accuracy;
    QElapsedTimer Clock;
    QTimer Identify;

private:
    void OnCommand(const QByteArray& Bytes) {
        FPending += Bytes;
        const qsizetype Even = FPending.size() & ~qsizetype(1);
        FInput += QString(reinterpret_cast<const QChar*>(FPending.constData()), Even / 2);
        FPending.remove(0, Even);
        while (true) {
            const qsizetype Start = FInput.indexOf(QLatin1Char('^'));
            const qsizetype Deg = Start < 0 ? -1 : FInput.indexOf(cNetDeg, Start);
            if (Deg < 0) return;
            const qsizetype End = FInput.mid(Deg, 4) == cNetEnd ? Deg + 4 : Deg + 1;
            const QString Message = FInput.mid(Start, End - Start);
            FInput.remove(0, End);
            Received += Message;
            Handle(Message);
        }
    }
    void Handle(const QString& M) {
        static const QRegularExpression Acc(QStringLiteral("Playing, Accuracy: (-?\\d+)ms \\+-(\\d+)"));
        if (M == QStringLiteral("^RequestCompleteStatus") + cNetDeg) {
            Send(QStringLiteral("^DeliverCompleteStatus:CS") + QString::number(Playing ? 3 : 1) + ";" +
                 QString::number(Position()) + ";0;" + QString::number(Rate, 'f', 7) + ";" +
                 QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                 // Not stretched, on the PC clock without audio (a server's
                 // default for its clients) unless the test lets the client
                 // play its sound, full sync.
                 ";0;" + (ClientPlaysAudio ? QStringLiteral("0") : QStringLiteral("-1")) + ";0;" + cNetEnd);
        } else if (M == QStringLiteral("^RequestProjectName") + cNetDeg) {
            Send(QStringLiteral("^SendProjectName=") + ProjectName + cNetEnd);
        } else if (M.startsWith(QStringLiteral("^RequestFile="))) {
            FFile = M.mid(13, M.size() - 13 - 4);
            if (Files.contains(FFile))
                Send(QStringLiteral("^SendFile=") + QString::number(Files[FFile].size()) + ";" + FFile + cNetEnd);
            else
                Send(QStringLiteral("^SendFileBREAKProcessed") + cNetDeg);
        } else if (M == QStringLiteral("^SendFileSTART") + cNetDeg) {
            if (StreamConn) StreamConn->write(Files.value(FFile));
        } else if (M.startsWith(QStringLiteral("^SendClientStatusInfos="))) {
            const auto Match = Acc.match(M);
            if (Match.hasMatch())
                Accuracy.push_back({Clock.elapsed(), Match.captured(1).toInt(), Match.captured(2).toInt()});
        }
    }
    QByteArray FPending;
    QString FInput;
    QString FFile;
    bool Playing = false;
    double Rate = 1.0;
    int64_t BasePosition = 0;
    int64_t BaseRef = 0;
};

class NETClientProgram : public apptest::ProgramProcessTest {
protected:
    // The client's settings file below Root: a client of 127.0.0.1:Port that
    // downloads into Downloads.
    static bool WriteClientSettings(const QString& Root, const QString& Downloads, quint16 Port) {
        const QString Ini = Root + QStringLiteral("/mirevo standard/Configuration/mirevo_zuzezuvo.INI");
        if (!QDir().mkpath(QFileInfo(Ini).absolutePath())) return false;
        QFile F(Ini);
        return F.open(QIODevice::WriteOnly) &&
               F.write(QStringLiteral("[Global Settings]\nPath_ClientProjects=%1\n[ZEL_LAN_CLIENT_Settings]\n"
                                      "Host=127.0.0.1\nPort=%2\nEnabled=1\n")
                           .arg(Downloads)
                           .arg(Port)
                           .toUtf8()) > 0;
    }
    // Runs the event loop (the test server) for MS milliseconds.
    static void Serve(int MS) { zeltest::RunEventsFor(MS); }
    static bool ServeUntil(const std::function<bool()>& Condition, int MS) { return zeltest::WaitUntil(Condition, MS); }
    // Median and largest |accuracy| of the Count reports that follow the
    // client's settling after a change made at Since (server clock): the first
    // three reports in a row within the sync tolerance, from a second after
    // the change on (earlier ones may still describe the state before it).
    // How long a starved client takes to settle is not measured; what it holds
    // afterwards is. A report whose status took longer than twice the
    // tolerance to go and come back measured the machine's scheduling rather
    // than the sync, and does not count.
    struct TSettled {
        double Median = 1e9, Max = 1e9;
        std::string Reports;  // every report since the change, for a failure message
    };
    static TSettled SettledErrors(TProgramLinkServer& S, int64_t Since, int Count) {
        constexpr int Tolerance = 20, InARow = 3;
        std::vector<int> E;
        ServeUntil(
            [&] {
                E.clear();
                int Row = 0;
                for (const TProgramLinkServer::TReport& R : S.Accuracy) {
                    if (R.At < Since + 1000 || R.RoundTrip > 2 * Tolerance) continue;
                    if (Row < InARow)
                        Row = std::abs(R.Ms) <= Tolerance ? Row + 1 : 0;
                    else
                        E.push_back(std::abs(R.Ms));
                }
                return int(E.size()) >= Count;
            },
            60000);
        TSettled Result;
        for (const TProgramLinkServer::TReport& R : S.Accuracy)
            if (R.At >= Since)
                Result.Reports += "+" + std::to_string(R.At - Since) + "ms: " + std::to_string(R.Ms) + " +-" +
                                  std::to_string(R.RoundTrip) + "\n";
        if (int(E.size()) < Count) return Result;
        E.resize(size_t(Count));
        std::sort(E.begin(), E.end());
        Result.Median = E[E.size() / 2];
        Result.Max = E.back();
        return Result;
    }
};

constexpr int64_t cSecond = 10000000;

TEST_F(NETClientProgram, FollowsTheServerAndReceivesFilesIntoTheDownloadFolder) {
    TProgramLinkServer Server;
    ASSERT_NE(Server.Port, 0);
    const QString Root = FHome.filePath(QStringLiteral("root"));
    const QString Downloads = Root + QStringLiteral("/Downloads/");
    ASSERT_TRUE(WriteClientSettings(Root, Downloads, Server.Port));
    auto Program = Start({});
    QString Log;
    const auto Stop = qScopeGuard([&] {
        if (Program->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*Program);
    });
    ASSERT_TRUE(ServeUntil([&] { return Server.CmdConn && Server.StreamConn; }, apptest::kProgramTimeoutMs))
        << QString::fromUtf8(Program->readAllStandardError()).toStdString();
    ASSERT_TRUE(ServeUntil([&] { return Server.Received.contains(QStringLiteral("^RequestCompleteStatus")); }, 10000));

    // Project send: the client fetches the server's project into its download
    // folder and opens it in a tab, which the transport then plays.
    const QString Saved = WriteProjectFile(QStringLiteral("show"), 80);
    QFile SavedFile(Saved);
    ASSERT_TRUE(SavedFile.open(QIODevice::ReadOnly));
    const QString Project = QStringLiteral("D:\\Shows\\show.ZEL_Project_mirevo_zuzezuvo");
    Server.Files[Project] = SavedFile.readAll();
    Server.ProjectName =
        QString::number(Server.Files[Project].size()) + QStringLiteral(";133000000000000000;7;") + Project;
    Server.Send(QStringLiteral("^SendProjectName=") + Server.ProjectName + cNetEnd);
    ASSERT_TRUE(ServeUntil(
        [&] {
            Log += QString::fromUtf8(Program->readAllStandardError());
            return Log.contains(QStringLiteral("show.ZEL_Project_mirevo_zuzezuvo]...OK"));
        },
        20000))
        << Log.right(3000).toStdString();
    QString LocalProject;
    {
        QDirIterator It(Downloads, {QStringLiteral("show.ZEL_Project_mirevo_zuzezuvo")}, QDir::Files,
                        QDirIterator::Subdirectories);
        ASSERT_TRUE(It.hasNext());
        LocalProject = It.next();
    }
    EXPECT_TRUE(Log.contains(QStringLiteral("Activating project [") + LocalProject + QStringLiteral("]...OK")))
        << LocalProject.toStdString();

    // Start: the client follows at once and corrects at each complete status.
    Server.Start(10 * cSecond);
    const auto StartErr = SettledErrors(Server, Server.Clock.elapsed(), 12);
    // Jump far ahead.
    Server.Jump(120 * cSecond);
    const auto JumpErr = SettledErrors(Server, Server.Clock.elapsed(), 10);
    // Rate change.
    Server.SetRate(1.5);
    const auto RateErr = SettledErrors(Server, Server.Clock.elapsed(), 12);
    std::printf(
        "program as client, reported position error |ms| (median / max): after start %.0f / %.0f, "
        "after jump %.0f / %.0f, at rate 1.5 %.0f / %.0f (%zu reports)\n",
        StartErr.Median, StartErr.Max, JumpErr.Median, JumpErr.Max, RateErr.Median, RateErr.Max,
        Server.Accuracy.size());
    // The client follows (a client that does not lags by seconds); how
    // closely is the figure printed above, not a bound of this test: a
    // loaded machine or a sanitizer build adds its own latency.
    EXPECT_LT(StartErr.Median, 100) << StartErr.Reports;
    EXPECT_LT(JumpErr.Median, 100) << JumpErr.Reports;
    EXPECT_LT(RateErr.Median, 100) << RateErr.Reports;
    EXPECT_FALSE(Server.Received.contains(QStringLiteral("^Request_Server_SessionData") + cNetDeg +
                                          QStringLiteral("^Request_Server_SessionData")));

    // File send: lands in the download folder.
    const QString Media = QStringLiteral("D:\\Media\\clip.bin");
    Server.Files[Media] = QByteArray(300000, 'm');
    Server.Send(QStringLiteral("^ForceFileUpload=") + Media + cNetEnd);
    EXPECT_TRUE(ServeUntil(
        [&] {
            QDirIterator It(Downloads, {QStringLiteral("clip.bin")}, QDir::Files, QDirIterator::Subdirectories);
            return It.hasNext() && QFileInfo(It.next()).size() == 300000;
        },
        20000));

    // What the client settings do not allow is refused, logged, and changes
    // nothing: the program keeps running and writes no file outside its folder.
    Server.Send(QStringLiteral("^SendExitProgram") + cNetDeg + QStringLiteral("^SendSystemPowerOFF") + cNetDeg +
                QStringLiteral("^SendFile=4;\\\\evil\\share\\x.txt") + cNetEnd);
    ASSERT_TRUE(ServeUntil([&] { return Server.Received.contains(QStringLiteral("^SendFileBREAK") + cNetDeg); }, 5000));
    Serve(1500);
    EXPECT_EQ(Program->state(), zeltest::SpawnedProcess::Running);
    Log += QString::fromUtf8(Program->readAllStandardError());
    for (const char* Line :
         {"Refused server message (client setting off): end the program",
          "Refused server message (client setting off): system power off", "Refused file outside the download folder"})
        EXPECT_TRUE(Log.contains(QLatin1String(Line))) << Line;
    EXPECT_FALSE(QFile::exists(Root + QStringLiteral("/ZEL_DownloadInProgress.tmp")));
}

// A soft-edge mask file the server sends goes to the heads of the rendered
// preset that use a mask of that name: the head names the downloaded file,
// and the preset written back at the program's end holds it.
TEST_F(NETClientProgram, AReceivedMaskFileIsTakenByTheHeadsUsingIt) {
    TProgramLinkServer Server;
    ASSERT_NE(Server.Port, 0);
    const QString Root = FHome.filePath(QStringLiteral("root"));
    const QString Downloads = Root + QStringLiteral("/Downloads/");
    const QString Presets = Root + QStringLiteral("/mirevo standard/Presets/Multihead/");
    ASSERT_TRUE(QDir().mkpath(Presets));
    ASSERT_TRUE(WriteClientSettings(Root, Downloads, Server.Port));
    // The rendered preset (unnamed, so its own file is the bare extension):
    // head 1 blends its right edge with the mask "Edge".
    const QString Rendered = Presets + QStringLiteral(".ZEL_MultiHeadPreset");
    {
        QFile F(Rendered);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(
            "[MAPCP_GlobalSettings]\nAdaptersCount=2\n[AdapterSettings0]\nSoftedgeMask_Name_Right=Other\n"
            "[AdapterSettings1]\nSoftedgeMask_Name_Right=Edge\n");
    }
    auto Program = Start({});
    QString Log;
    const auto Stop = qScopeGuard([&] {
        if (Program->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*Program);
    });
    ASSERT_TRUE(ServeUntil([&] { return Server.CmdConn && Server.StreamConn; }, apptest::kProgramTimeoutMs))
        << QString::fromUtf8(Program->readAllStandardError()).toStdString();
    ASSERT_TRUE(ServeUntil([&] { return Server.Received.contains(QStringLiteral("^RequestCompleteStatus")); }, 10000));

    const QString Mask = QStringLiteral("D:\\Masks\\Edge.ZEL_Softedge_mask");
    Server.Files[Mask] = QByteArray(
        "[ZEL_MaskDescription_Global]\nVersion=1.00999999046326\nMeshtype=1\nSoftedgeMask_EditorMode=0\n"
        "[Point_0]\nType=0\nPositionX=-0.5\nPositionY=-0.5\nCVNextX=1\n[Point_1]\nType=1\nPositionX=0.5\n"
        "PositionY=0.5\nCVPrevX=1\n");
    Server.Send(QStringLiteral("^ForceFileUpload=") + Mask + cNetEnd);
    QString Local;
    ASSERT_TRUE(ServeUntil(
        [&] {
            // Mask files go to the mask preset folder.
            QDirIterator It(Root, {QStringLiteral("Edge.ZEL_Softedge_mask")}, QDir::Files,
                            QDirIterator::Subdirectories);
            if (!It.hasNext()) return false;
            Local = It.next();
            return QFileInfo(Local).size() == Server.Files[Mask].size();
        },
        20000))
        << [&] {
               QString Files;
               QDirIterator It(Root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
               while (It.hasNext()) Files += It.next() + QLatin1Char('\n');
               return (Files + QString::fromUtf8(Program->readAllStandardError()).right(4000)).toStdString();
           }();
    Serve(1000);

    auto Second = Start({QStringLiteral(".SHUTDOWN_PROGRAM")});
    ASSERT_TRUE(Second->waitForFinished(apptest::kProgramTimeoutMs));
    ASSERT_TRUE(WaitForLine(*Program, Log, QStringLiteral("Execute remote command: .SHUTDOWN_PROGRAM")))
        << Log.right(3000).toStdString();
    if (Program->state() != zeltest::SpawnedProcess::NotRunning) {
        ASSERT_TRUE(Program->waitForFinished(apptest::kProgramTimeoutMs)) << Log.right(3000).toStdString();
    }
    Log += QString::fromUtf8(Program->readAllStandardError());
    EXPECT_TRUE(Log.contains(QStringLiteral("Saving multihead preset: ") + Rendered + QStringLiteral(" OK")))
        << Log.right(3000).toStdString();
    QFile F(Rendered);
    ASSERT_TRUE(F.open(QIODevice::ReadOnly));
    const QString Text = QString::fromUtf8(F.readAll()).remove(QLatin1Char('\r'));
    const QStringList Lines = Text.split(QLatin1Char('\n'));
    const qsizetype Head1 = Lines.indexOf(QStringLiteral("[AdapterSettings1]"));
    ASSERT_GE(Head1, 0) << Text.toStdString();
    EXPECT_TRUE(Lines.mid(Head1).contains(QStringLiteral("SoftedgeMask_Name_Right=") + Local))
        << Local.toStdString() << "\n"
        << Text.toStdString();
    EXPECT_TRUE(Lines.mid(0, Head1).contains(QStringLiteral("SoftedgeMask_Name_Right=Other"))) << Text.toStdString();
}

// Interactivity texts from the server reach the program's evaluators. This
// program has no visual output manager yet, so no object device answers: a
// well-formed input and correction log the exception line naming the missing
// device, a malformed one the field that is no number, and the program runs on.
TEST_F(NETClientProgram, InteractivityTextsReachTheEvaluators) {
    TProgramLinkServer Server;
    ASSERT_NE(Server.Port, 0);
    const QString Root = FHome.filePath(QStringLiteral("root"));
    const QString Ini = Root + QStringLiteral("/mirevo standard/Configuration/mirevo_zuzezuvo.INI");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Ini).absolutePath()));
    {
        QFile F(Ini);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QStringLiteral("[ZEL_LAN_CLIENT_Settings]\nHost=127.0.0.1\nPort=%1\nEnabled=1\n")
                    .arg(Server.Port)
                    .toUtf8());
    }
    auto Program = Start({});
    QString Log;
    const auto Stop = qScopeGuard([&] {
        if (Program->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*Program);
    });
    ASSERT_TRUE(ServeUntil([&] { return Server.CmdConn != nullptr; }, apptest::kProgramTimeoutMs))
        << QString::fromUtf8(Program->readAllStandardError()).toStdString();
    ASSERT_TRUE(ServeUntil([&] { return Server.Received.contains(QStringLiteral("^RequestCompleteStatus")); }, 10000));

    Server.Send(QStringLiteral("^IA_InputData=2;5;900;0;3;0.5;0.25;1;-1;-1;0;0;0;-1;-2;-1;0;") + cNetEnd +
                QStringLiteral("^IA_InputLiveCorrectionData=2;5;900;0;1;0.5;0;0;0.25;") + cNetEnd +
                QStringLiteral("^IA_InputData=2;5;9x0;0;1;1;-1;0;0;-1;-2;-1;0;") + cNetEnd);
    const QString NoDevice = QStringLiteral("no object device at address 5 (Object_Position)");
    const auto Has = [&](const QString& Line) { return Log.contains(Line); };
    EXPECT_TRUE(ServeUntil(
        [&] {
            Log += QString::fromUtf8(Program->readAllStandardError());
            return Has(
                QStringLiteral("Exception in Eval_InteractivityInputDataString: StartPos: '9x0' is not a "
                               "valid number"));
        },
        10000))
        << Log.right(3000).toStdString();
    // The object device at address 5 takes the two well-formed texts: its
    // value set logs the update and queues the correction.
    EXPECT_TRUE(ServeUntil(
        [&] {
            Log += QString::fromUtf8(Program->readAllStandardError());
            return Has(QStringLiteral("Update input[")) &&
                   Has(QStringLiteral("Added new Interactivity Live-Input-Correction @"));
        },
        10000))
        << Log.right(3000).toStdString();
    EXPECT_FALSE(Has(QStringLiteral("Exception in Eval_InteractivityInputDataString: ") + NoDevice));
    EXPECT_FALSE(Has(QStringLiteral("Exception in Eval_InteractivityInputLiveCorrectionDataString: ") + NoDevice));
    EXPECT_FALSE(Has(QStringLiteral("Not connected: TInteractivityServices.Eval_Interactivity")));
    EXPECT_EQ(Program->state(), zeltest::SpawnedProcess::Running);
}

// A client that allows its server's exit order ends only as a user's
// closing does: the exit question comes first, and nobody answering it keeps
// the program running.
TEST_F(NETClientProgram, AnAllowedExitOrderAsksFirst) {
    TProgramLinkServer Server;
    ASSERT_NE(Server.Port, 0);
    const QString Root = FHome.filePath(QStringLiteral("root"));
    const QString Ini = Root + QStringLiteral("/mirevo standard/Configuration/mirevo_zuzezuvo.INI");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(Ini).absolutePath()));
    {
        QFile F(Ini);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(QStringLiteral("[ZEL_LAN_CLIENT_Settings]\nHost=127.0.0.1\nPort=%1\nEnabled=1\n"
                               "AllowServerExitProgram=1\n")
                    .arg(Server.Port)
                    .toUtf8());
    }
    auto Program = Start({});
    QString Log;
    const auto Stop = qScopeGuard([&] {
        if (Program->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*Program);
    });
    ASSERT_TRUE(ServeUntil([&] { return Server.CmdConn != nullptr; }, apptest::kProgramTimeoutMs))
        << QString::fromUtf8(Program->readAllStandardError()).toStdString();
    ASSERT_TRUE(ServeUntil([&] { return Server.Received.contains(QStringLiteral("^RequestCompleteStatus")); }, 10000));
    Server.Send(QStringLiteral("^SendExitProgram") + cNetDeg);
    EXPECT_TRUE(ServeUntil(
        [&] {
            Log += QString::fromUtf8(Program->readAllStandardError());
            return Log.contains(QStringLiteral("Received EXIT PROGRAM command -> closing..."));
        },
        10000))
        << Log.right(3000).toStdString();
    // Unanswered, the question cancels after its time-out (10 s).
    Program->waitForFinished(15000);
    Log += QString::fromUtf8(Program->readAllStandardError());
    EXPECT_EQ(Program->state(), zeltest::SpawnedProcess::Running) << Log.right(3000).toStdString();
}

// A client its server lets play its sound (the client row's "Sync client to
// it´s PC-clock AND disable client´s audio output" box off) plays the
// project's sound like the server: the 48 kHz file on a 44.1 kHz mixer, for
// as long as the server plays.
TEST_F(NETClientProgram, AClientAllowedToPlayItsSoundPlaysIt) {
    TProgramLinkServer Server;
    ASSERT_NE(Server.Port, 0);
    Server.ClientPlaysAudio = true;
    const QString Root = FHome.filePath(QStringLiteral("root"));
    const QString Downloads = Root + QStringLiteral("/Downloads/");
    ASSERT_TRUE(WriteClientSettings(Root, Downloads, Server.Port));
    // The server's media: 20 s of a 1 kHz tone at 48 kHz.
    QByteArray Tone;
    {
        QByteArray Data;
        for (int i = 0; i < 20 * 48000; ++i) {
            const qint16 V = qint16(std::lround(12000 * std::sin(2 * M_PI * 1000.0 * i / 48000)));
            Data.append(char(V & 0xff)).append(char((V >> 8) & 0xff));
        }
        auto le32 = [](quint32 V) {
            return QByteArray() + char(V & 0xff) + char((V >> 8) & 0xff) + char((V >> 16) & 0xff) + char(V >> 24);
        };
        auto le16 = [](quint16 V) { return QByteArray() + char(V & 0xff) + char(V >> 8); };
        Tone = "RIFF" + le32(quint32(36 + Data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(48000) +
               le32(96000) + le16(2) + le16(16) + "data" + le32(quint32(Data.size())) + Data;
    }
    const QString ServerMedia = QStringLiteral("/srv/show/media/tone48k.wav");
    Server.Files[ServerMedia] = Tone;
    const QString Saved =
        WriteProjectLines(QStringLiteral("sound"), {QStringLiteral("[ZEL-FileSettings]"),
                                                    QStringLiteral("Is-WideStringFile=1"),
                                                    QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                                                    QStringLiteral("Version=6.00"),
                                                    QStringLiteral("[WaveMixer]"),
                                                    QStringLiteral("SampleRate=44100"),
                                                    QStringLiteral("Channels=2"),
                                                    QStringLiteral("[Global_Settings]"),
                                                    QStringLiteral("TrackCount=1"),
                                                    QStringLiteral("[TrackInfos_0]"),
                                                    QStringLiteral("Type=TWaveSpurControl"),
                                                    QStringLiteral("Address=0"),
                                                    QStringLiteral("[Project_Globals]"),
                                                    QStringLiteral("CommandCount=1"),
                                                    QStringLiteral("[Command_0]"),
                                                    QStringLiteral("Type=2"),
                                                    QStringLiteral("CommandGUID=1"),
                                                    QStringLiteral("Address=0"),
                                                    QStringLiteral("StartTime=10000000"),
                                                    QStringLiteral("Duration=200000000"),
                                                    QStringLiteral("WaveFile=") + ServerMedia});
    const QString Output = FHome.filePath(QStringLiteral("client.raw"));
    FEnvironment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("disk"));
    FEnvironment.insert(QStringLiteral("SDL_DISKAUDIOFILE"), Output);
    auto Program = Start({});
    QString Log;
    const auto Stop = qScopeGuard([&] {
        if (Program->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*Program);
    });
    const auto Drain = [&] { Log += QString::fromUtf8(Program->readAllStandardError()); };
    ASSERT_TRUE(ServeUntil([&] { return Drain(), Server.CmdConn && Server.StreamConn; }, apptest::kProgramTimeoutMs))
        << Log.toStdString();
    // The server hands its media over first (as it does with media sync on),
    // then its project.
    Server.Send(QStringLiteral("^ForceFileUpload=") + ServerMedia + cNetEnd);
    ASSERT_TRUE(ServeUntil(
        [&] {
            Drain();
            QDirIterator It(Downloads, {QStringLiteral("tone48k.wav")}, QDir::Files, QDirIterator::Subdirectories);
            return It.hasNext() && QFileInfo(It.next()).size() == Tone.size();
        },
        20000))
        << Log.right(3000).toStdString();
    QFile SavedFile(Saved);
    ASSERT_TRUE(SavedFile.open(QIODevice::ReadOnly));
    const QString Project = QStringLiteral("/srv/show/sound.ZEL_Project_mirevo_zuzezuvo");
    Server.Files[Project] = SavedFile.readAll();
    Server.ProjectName =
        QString::number(Server.Files[Project].size()) + QStringLiteral(";133000000000000000;7;") + Project;
    Server.Send(QStringLiteral("^SendProjectName=") + Server.ProjectName + cNetEnd);
    ASSERT_TRUE(ServeUntil(
        [&] {
            Drain();
            return Log.contains(QStringLiteral("sound.ZEL_Project_mirevo_zuzezuvo]...OK"));
        },
        20000))
        << Log.right(3000).toStdString();
    Serve(2000);
    const qint64 Before = QFileInfo(Output).size();
    Server.Start(0);
    // A busy machine may let the client start late: it plays on from where
    // the server is then, until its sound card was given more than four
    // seconds of the tone (or the load-scaled time is up).
    ServeUntil(
        [&] {
            Drain();
            return Log.contains(QStringLiteral("Set playback status[Playing]...done"));
        },
        30000);
    // The first and last frame of the tone in what the client's sound card
    // was given since Before (float stereo frames at 48 kHz).
    int First = -1, Last = -1;
    qint64 Given = 0;
    const auto ReadTone = [&] {
        QFile F(Output);
        if (!F.open(QIODevice::ReadOnly)) return;
        const QByteArray Bytes = F.readAll();
        Given = Bytes.size();
        First = Last = -1;
        int Frame = 0;
        for (qsizetype i = 0; i + 8 <= Bytes.size(); i += 8, ++Frame) {
            float V;
            std::memcpy(&V, Bytes.constData() + i, 4);
            if (std::abs(V) > 0.05f) {
                if (First < 0) First = Frame;
                Last = Frame;
            }
        }
    };
    ServeUntil(
        [&] {
            Drain();
            // Read again after each quarter second of sound.
            if (QFileInfo(Output).size() < Given + 48000 * 8 / 4) return false;
            ReadTone();
            return First >= 0 && Last - First > 9 * 48000 / 2;
        },
        20000);
    Terminate(*Program);
    Drain();
    ReadTone();
    ASSERT_GT(Given, Before) << Log.right(3000).toStdString();
    const auto sayWhy = [&] {
        QStringList Lines = Log.split(QLatin1Char('\n'));
        return Lines
            .filter(QRegularExpression(QStringLiteral("playback status|WaveMixer\\.|HoldToTransport|PC-clock|Status")))
            .join('\n')
            .right(6000)
            .toStdString();
    };
    ASSERT_GE(First, 0) << "the client played no sound\n" << sayWhy();
    // At least four seconds of the tone.
    EXPECT_GT(Last - First, 4 * 48000) << sayWhy();
    // Its pitch: a client's own following of its server moves its rate by
    // up to a few percent on a busy machine, so the pitch of each format is
    // checked where the mixer plays it (WaveRatePlayback).
}

}  // namespace
