// Two program instances, each with a data root of its own, linked on
// loopback with a link password: the client fetches the server's project and
// the media file it uses, and follows the start, a jump and a rate change
// handed to the server. A wrong password gets nothing, a raw client asking
// for other files gets BREAK answers, a disabled server's port refuses.
#include "app/ProgramProcessFixture.h"
#include "network/NetTestSupport.h"
#include "support/TestEvents.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using apptest::kProgramTimeoutMs;

const QString cLinkEnd = QStringLiteral("\u00B0||\u00B0");
const QString cLinkDeg = QStringLiteral("\u00B0");
const QByteArray cLinkPassword("two instances, one show");

// The link's challenge answer, written out here as the protocol gives it.
QString linkProof(const QByteArray& Password, const QString& Role, const QString& A, const QString& B) {
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash((Role + ";" + A + ";" + B).toUtf8(), Password, QCryptographicHash::Sha256)
            .toHex());
}

QString linkNonce() {
    return QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, QLatin1Char('0')) +
           QString::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
}

QByteArray linkUtf16(const QString& Text) {
    return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

// A mono 16-bit WAV of Samples samples.
QByteArray generatedWave(int Samples) {
    QByteArray Data;
    for (int i = 0; i < Samples; ++i) {
        const qint16 V = qint16((i * 37) % 20000 - 10000);
        Data.append(char(V & 0xff)).append(char((V >> 8) & 0xff));
    }
    auto le32 = [](quint32 V) {
        return QByteArray() + char(V & 0xff) + char((V >> 8) & 0xff) + char((V >> 16) & 0xff) + char(V >> 24);
    };
    auto le16 = [](quint16 V) { return QByteArray() + char(V & 0xff) + char(V >> 8); };
    return "RIFF" + le32(quint32(36 + Data.size())) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(44100) +
           le32(88200) + le16(2) + le16(16) + "data" + le32(quint32(Data.size())) + Data;
}

// A client that speaks the link by hand.
class TLinkProbe {
public:
    explicit TLinkProbe(quint16 Port) {
        QObject::connect(&Cmd, &QTcpSocket::readyRead, [this] {
            FPending += Cmd.readAll();
            const qsizetype Even = FPending.size() & ~qsizetype(1);
            Received += QString(reinterpret_cast<const QChar*>(FPending.constData()), Even / 2);
            FPending.remove(0, Even);
        });
        Cmd.connectToHost(QStringLiteral("127.0.0.1"), Port);
    }
    QString Challenge() const {
        const qsizetype At = Received.lastIndexOf(QStringLiteral("^RequestIdentification="));
        return At < 0 ? QString() : Received.mid(At + 23, Received.indexOf(cLinkEnd, At) - At - 23);
    }
    void Identify(const QByteArray& Password) {
        const QString Nonce = linkNonce();
        Send(QStringLiteral("^Identification=602;") + Nonce + ";" +
             linkProof(Password, QStringLiteral("client"), Challenge(), Nonce) + cLinkEnd);
    }
    void Send(const QString& Text) { Cmd.write(linkUtf16(Text)); }
    QTcpSocket Cmd;
    QString Received;

private:
    QByteArray FPending;
};

class NETServerProgram : public apptest::ProgramProcessTest {
protected:
    // The second instance's folders and environment.
    void SetUp() override {
        apptest::ProgramProcessTest::SetUp();
        ASSERT_TRUE(FClientHome.isValid());
        for (const char* dir : {"root", "data", "config", "runtime"})
            QDir(FClientHome.path()).mkdir(QString::fromLatin1(dir));
        QFile::setPermissions(FClientHome.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FServerEnvironment = FEnvironment;
        FClientEnvironment = FEnvironment;
        FClientEnvironment.insert(QStringLiteral("MIREVO_DATA_ROOT"), FClientHome.filePath(QStringLiteral("root")));
        FClientEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), FClientHome.filePath(QStringLiteral("data")));
        FClientEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), FClientHome.filePath(QStringLiteral("config")));
        FClientEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), FClientHome.filePath(QStringLiteral("runtime")));
    }
    std::unique_ptr<zeltest::SpawnedProcess> StartIn(const QProcessEnvironment& Environment,
                                                     const QStringList& Arguments) {
        FEnvironment = Environment;
        return Start(Arguments);
    }
    // A command handed to the server through a second instance of its own.
    void HandToServer(const QString& Command, const std::function<void()>& Drain) {
        auto second = StartIn(FServerEnvironment, {Command});
        ASSERT_TRUE(zeltest::WaitUntil(
            [&] {
                Drain();
                return second->state() == zeltest::SpawnedProcess::NotRunning;
            },
            kProgramTimeoutMs));
    }
    static void WriteIni(const QString& Root, const QString& Text) {
        const QString Ini = Root + QStringLiteral("/mirevo standard/Configuration/mirevo_zuzezuvo.INI");
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Ini).absolutePath()));
        QFile F(Ini);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write(Text.toUtf8());
    }
    // Two consecutive free ports.
    // The accuracy reports the server logged since Offset, in ms.
    struct TReport {
        qsizetype At;
        int Ms, RoundTrip;
    };
    static std::vector<TReport> Reports(const QString& Log) {
        static const QRegularExpression Acc(QStringLiteral("status: .*Playing, Accuracy: (-?\\d+)ms \\+-(\\d+)"));
        std::vector<TReport> R;
        for (auto It = Acc.globalMatch(Log); It.hasNext();) {
            const auto M = It.next();
            R.push_back({M.capturedStart(), M.captured(1).toInt(), M.captured(2).toInt()});
        }
        return R;
    }
    // Waits until the last Count reports after the log position Since (past
    // three settling ones) have a median |error| below Bound ms, and answers
    // that median (of the last Count when the wait ends unsettled; 1e9
    // without Count reports). A client that follows gets there, however
    // late a loaded machine lets it start; one that does not stays seconds
    // off.
    double Settled(const std::function<void()>& Drain, QString& Log, qsizetype Since, int Count, int Bound = 500) {
        double Median = 1e9;
        zeltest::WaitUntil(
            [&] {
                Drain();
                std::vector<int> E;
                int Seen = 0;
                for (const TReport& R : Reports(Log)) {
                    if (R.At < Since || R.RoundTrip > 40) continue;
                    // The first reports may still describe the state before.
                    if (++Seen > 3) E.push_back(std::abs(R.Ms));
                }
                if (int(E.size()) < Count) return false;
                std::vector<int> Last(E.end() - Count, E.end());
                std::sort(Last.begin(), Last.end());
                Median = Last[Last.size() / 2];
                return Median < Bound;
            },
            60000);
        return Median;
    }

    // A WAV file of Bytes in the test's media folder; its name.
    QString WriteWave(const QString& Name, const QByteArray& Bytes) const {
        const QString Wave = FHome.filePath(QStringLiteral("media/") + Name + QStringLiteral(".wav"));
        QDir().mkpath(QFileInfo(Wave).absolutePath());
        QFile F(Wave);
        if (!F.open(QIODevice::WriteOnly) || F.write(Bytes) != Bytes.size()) return QString();
        return Wave;
    }
    // A project whose one wave track plays Wave from Start for Duration
    // (100-ns units).
    QString WriteWaveProject(const QString& Name, const QString& Wave, qint64 Start, qint64 Duration) const {
        return WriteProjectLines(
            Name,
            {QStringLiteral("[ZEL-FileSettings]"), QStringLiteral("Is-WideStringFile=1"),
             QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"), QStringLiteral("Version=6.00"),
             QStringLiteral("[Global_Settings]"), QStringLiteral("TrackCount=1"), QStringLiteral("[TrackInfos_0]"),
             QStringLiteral("Type=TWaveSpurControl"), QStringLiteral("Address=0"), QStringLiteral("[Project_Globals]"),
             QStringLiteral("CommandCount=1"), QStringLiteral("[Command_0]"), QStringLiteral("Type=2"),
             QStringLiteral("CommandGUID=1"), QStringLiteral("Address=0"), QStringLiteral("StartTime=%1").arg(Start),
             QStringLiteral("Duration=%1").arg(Duration), QStringLiteral("WaveFile=") + Wave});
    }

    QTemporaryDir FClientHome;
    QProcessEnvironment FServerEnvironment, FClientEnvironment;
};

TEST_F(NETServerProgram, ClientFetchesProjectAndMediaAndFollowsTheServer) {
    const quint16 Port = nettest::FreePortPair();
    ASSERT_NE(Port, 0);
    // The server's show: a project whose wave track plays a generated file.
    const QByteArray WaveBytes = generatedWave(44100);
    const QString Wave = WriteWave(QStringLiteral("tone"), WaveBytes);
    ASSERT_FALSE(Wave.isEmpty());
    const QString Project = WriteWaveProject(QStringLiteral("linked"), Wave, 10000000, 10000000);
    const QString Password = QString::fromUtf8(cLinkPassword);
    const quint16 ClientOwnServerPort = quint16(Port + 10);
    WriteIni(FHome.filePath(QStringLiteral("root")),
             QStringLiteral("[ZEL_LAN_SERVER_Settings]\nEnabled=1\nListenAddress=127.0.0.1\nPort=%1\nLinkPassword=%2\n")
                 .arg(Port)
                 .arg(Password));
    const QString Downloads = FClientHome.filePath(QStringLiteral("root/Downloads/"));
    WriteIni(FClientHome.filePath(QStringLiteral("root")),
             QStringLiteral("[Global Settings]\nPath_ClientProjects=%1\n[ZEL_LAN_CLIENT_Settings]\nHost=127.0.0.1\n"
                            "Port=%2\nEnabled=1\nLinkPassword=%3\n[ZEL_LAN_SERVER_Settings]\nEnabled=0\nPort=%4\n")
                 .arg(Downloads)
                 .arg(Port)
                 .arg(Password)
                 .arg(ClientOwnServerPort));

    auto Server = StartIn(FServerEnvironment, {Project});
    QString ServerLog;
    const auto StopServer = qScopeGuard([&] {
        if (Server->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*Server);
    });
    ASSERT_TRUE(WaitForLine(*Server, ServerLog, QStringLiteral("Server listening on 127.0.0.1")))
        << ServerLog.toStdString();
    EXPECT_TRUE(ServerLog.contains(QStringLiteral("(link password set)")));

    auto Client = StartIn(FClientEnvironment, {});
    QString ClientLog;
    const auto StopClient = qScopeGuard([&] {
        if (Client->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*Client);
    });
    // Both programs' output is read all along: a program whose log pipe is
    // full stops.
    auto Drain = [&] {
        ServerLog += QString::fromUtf8(Server->readAllStandardError());
        ClientLog += QString::fromUtf8(Client->readAllStandardError());
    };
    auto ServerLogged = [&](const QString& Line) {
        return zeltest::WaitUntil(
            [&] {
                Drain();
                return ServerLog.contains(Line);
            },
            kProgramTimeoutMs);
    };
    ASSERT_TRUE(ServerLogged(QStringLiteral("identified (link password)")))
        << ServerLog.toStdString() << "\n--- client:\n"
        << ClientLog.toStdString();

    // The project and its media arrive in the client's download folder.
    auto downloaded = [&](const QString& Name) {
        QDirIterator It(Downloads, {Name}, QDir::Files, QDirIterator::Subdirectories);
        return It.hasNext() ? It.next() : QString();
    };
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            Drain();
            // The media first, the project after them.
            const QString F = downloaded(QStringLiteral("tone.wav"));
            return !F.isEmpty() && QFileInfo(F).size() == WaveBytes.size() &&
                   !downloaded(QStringLiteral("linked.ZEL_Project_mirevo_zuzezuvo")).isEmpty();
        },
        60000))
        << ClientLog.toStdString() << "\n--- server:\n"
        << ServerLog.right(6000).toStdString();
    {
        QFile F(downloaded(QStringLiteral("tone.wav")));
        ASSERT_TRUE(F.open(QIODevice::ReadOnly));
        EXPECT_EQ(F.readAll(), WaveBytes);
        QFile P(downloaded(QStringLiteral("linked.ZEL_Project_mirevo_zuzezuvo")));
        QFile Original(Project);
        ASSERT_TRUE(P.open(QIODevice::ReadOnly) && Original.open(QIODevice::ReadOnly));
        EXPECT_EQ(P.readAll(), Original.readAll());
    }

    // Start, jump and rate handed to the server are followed.
    Drain();
    qsizetype Since = ServerLog.size();
    HandToServer(QStringLiteral(".START_0"), Drain);
    const double StartErr = Settled(Drain, ServerLog, Since, 6);
    Since = ServerLog.size();
    HandToServer(QStringLiteral(".SPEED_SET=1.5"), Drain);
    const double RateErr = Settled(Drain, ServerLog, Since, 6);
    // A jump inside the show: the server plays on from the new position and
    // the client follows it there.
    Since = ServerLog.size();
    HandToServer(QStringLiteral(".GOTO_TIME=00:00:30.000"), Drain);
    const double JumpErr = Settled(Drain, ServerLog, Since, 6);
    std::printf(
        "linked instances, client position error |ms| once settled (median of 6): after start %.0f, at rate 1.5 %.0f, "
        "after a jump "
        "%.0f\n",
        StartErr, RateErr, JumpErr);
    // The client follows (one that does not is seconds off, one that lost
    // the rate drifts by half a second a second); how closely is the figure
    // printed above: two programs on a loaded machine add their own latency.
    EXPECT_LT(StartErr, 500) << ServerLog.right(3000).toStdString();
    EXPECT_LT(RateErr, 500) << ServerLog.right(3000).toStdString();
    EXPECT_LT(JumpErr, 500) << ServerLog.right(3000).toStdString();

    // A wrong password gets nothing and is dropped.
    {
        TLinkProbe Wrong(Port);
        ASSERT_TRUE(zeltest::WaitUntil([&] { return Drain(), !Wrong.Challenge().isEmpty(); }, 10000));
        Wrong.Identify("not the password");
        Wrong.Send(QStringLiteral("^RequestProjectName") + cLinkDeg);
        EXPECT_TRUE(zeltest::WaitUntil([&] { return Wrong.Cmd.state() != QAbstractSocket::ConnectedState; }, 10000));
        EXPECT_FALSE(Wrong.Received.contains(QStringLiteral("^Authentification:")));
        EXPECT_FALSE(Wrong.Received.contains(QStringLiteral("^SendProjectName")));
    }
    // An identified raw client asking for other files gets BREAK answers.
    {
        TLinkProbe Raw(Port);
        ASSERT_TRUE(zeltest::WaitUntil([&] { return Drain(), !Raw.Challenge().isEmpty(); }, 10000));
        Raw.Identify(cLinkPassword);
        ASSERT_TRUE(
            zeltest::WaitUntil([&] { return Raw.Received.contains(QStringLiteral("^Authentification:602;")); }, 10000));
        const QString Ini = FHome.filePath(QStringLiteral("root/mirevo standard/Configuration/mirevo_zuzezuvo.INI"));
        for (const QString& Name : {QStringLiteral("/etc/passwd"), Ini,
                                    QFileInfo(Wave).absolutePath() + QStringLiteral("/../media/tone.wav")}) {
            const qsizetype Before = Raw.Received.count(QStringLiteral("^SendFileBREAK") + cLinkDeg);
            Raw.Send(QStringLiteral("^RequestFile=") + Name + cLinkEnd);
            EXPECT_TRUE(zeltest::WaitUntil(
                [&] { return Raw.Received.count(QStringLiteral("^SendFileBREAK") + cLinkDeg) > Before; }, 10000))
                << Name.toStdString();
        }
        EXPECT_FALSE(Raw.Received.contains(QStringLiteral("^SendFile=")));
        ASSERT_TRUE(ServerLogged(QStringLiteral("file refused (\"..\" in the name)")));
    }
    EXPECT_TRUE(ServerLog.contains(QStringLiteral("refused: wrong or missing link password")));
    // The client instance's own server is disabled: its port refuses.
    QTcpSocket Probe;
    Probe.connectToHost(QStringLiteral("127.0.0.1"), ClientOwnServerPort);
    EXPECT_FALSE(Probe.waitForConnected(2000));
    // The password given in plain text was sealed when read.
    Terminate(*Server);
    QFile ServerIni(FHome.filePath(QStringLiteral("root/mirevo standard/Configuration/mirevo_zuzezuvo.INI")));
    ASSERT_TRUE(ServerIni.open(QIODevice::ReadOnly));
    const QString IniText = QString::fromUtf8(ServerIni.readAll());
    EXPECT_FALSE(IniText.contains(Password));
    EXPECT_TRUE(IniText.contains(QStringLiteral("LinkPassword=ZELSB1:"))) << IniText.toStdString();
}

// The client follows its server through restarts in a row: one here, as
// many as ZEL_LINK_RESTARTS asks for when set (bench/ratios/link_restarts.sh
// runs ten and prints what each took).
TEST_F(NETServerProgram, TheClientFollowsItsServerThroughRestarts) {
    const int Restarts = std::max(1, qEnvironmentVariableIntValue("ZEL_LINK_RESTARTS"));
    const quint16 Port = nettest::FreePortPair();
    ASSERT_NE(Port, 0);
    const QString Password = QString::fromUtf8(cLinkPassword);
    WriteIni(FHome.filePath(QStringLiteral("root")),
             QStringLiteral("[ZEL_LAN_SERVER_Settings]\nEnabled=1\nListenAddress=127.0.0.1\nPort=%1\nLinkPassword=%2\n")
                 .arg(Port)
                 .arg(Password));
    WriteIni(FClientHome.filePath(QStringLiteral("root")),
             QStringLiteral("[Global Settings]\nPath_ClientProjects=%1\n[ZEL_LAN_CLIENT_Settings]\nHost=127.0.0.1\n"
                            "Port=%2\nEnabled=1\nLinkPassword=%3\n[ZEL_LAN_SERVER_Settings]\nEnabled=0\nPort=%4\n")
                 .arg(FClientHome.filePath(QStringLiteral("root/Downloads/")))
                 .arg(Port)
                 .arg(Password)
                 .arg(Port + 10));
    // The server's show, which the client fetches and opens each session: its
    // sound plays when the server ends.
    const QString Wave = WriteWave(QStringLiteral("restarted"), generatedWave(4 * 44100));
    ASSERT_FALSE(Wave.isEmpty());
    const QString Project = WriteWaveProject(QStringLiteral("restarted"), Wave, 0, 600000000);

    std::unique_ptr<zeltest::SpawnedProcess> Server, Client;
    QString ServerLog, ClientLog;
    const auto Stop = qScopeGuard([&] {
        if (Server && Server->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*Server);
        if (Client && Client->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*Client);
    });
    auto Drain = [&] {
        if (Server) ServerLog += QString::fromUtf8(Server->readAllStandardError());
        if (Client) ClientLog += QString::fromUtf8(Client->readAllStandardError());
    };
    auto Until = [&](const std::function<bool()>& Condition) {
        return zeltest::WaitUntil(
            [&] {
                Drain();
                return Condition() || (Client && Client->state() == zeltest::SpawnedProcess::NotRunning) ||
                       Server->state() == zeltest::SpawnedProcess::NotRunning;
            },
            kProgramTimeoutMs);
    };
    const QString Restarted = QStringLiteral("Server was restarted: new session, closing the project tabs");
    QElapsedTimer Took;
    for (int Session = 0; Session <= Restarts; ++Session) {
        Took.start();
        ServerLog.clear();
        Server = StartIn(FServerEnvironment, {Project});
        // The two programs start side by side.
        if (!Client) Client = StartIn(FClientEnvironment, {});
        ASSERT_TRUE(Until([&] { return ServerLog.contains(QStringLiteral("identified (link password)")); }))
            << "session " << Session << "\n"
            << ServerLog.right(3000).toStdString() << "\n--- client:\n"
            << ClientLog.right(3000).toStdString();
        // From the second session on the client notices the new session.
        ASSERT_TRUE(Until([&] { return ClientLog.count(Restarted) == Session; }))
            << "session " << Session << "\n"
            << ClientLog.right(3000).toStdString();
        ASSERT_TRUE(Until([&] { return ClientLog.count(QStringLiteral("Opening project OK [")) > Session; }))
            << "session " << Session << "\n"
            << ClientLog.right(3000).toStdString();
        ASSERT_EQ(Client->state(), zeltest::SpawnedProcess::Running) << ClientLog.right(6000).toStdString();
        std::printf("session %d: the client followed after %lld ms\n", Session, (long long)Took.elapsed());
        std::fflush(stdout);
        if (Session == Restarts) break;
        // The show plays when its server ends.
        HandToServer(QStringLiteral(".START_0"), Drain);
        ASSERT_TRUE(Until([&] { return ServerLog.contains(QStringLiteral("Playing, Accuracy:")); }))
            << ServerLog.right(3000).toStdString();
        HandToServer(QStringLiteral(".SHUTDOWN_PROGRAM"), Drain);
        ASSERT_TRUE(zeltest::WaitUntil(
            [&] {
                Drain();
                return Server->state() == zeltest::SpawnedProcess::NotRunning;
            },
            kProgramTimeoutMs));
    }
    // The client still follows its server.
    const qsizetype Since = ServerLog.size();
    HandToServer(QStringLiteral(".START_0"), Drain);
    EXPECT_LT(Settled(Drain, ServerLog, Since, 6), 500) << ServerLog.right(3000).toStdString();
    EXPECT_FALSE(ClientLog.contains(QStringLiteral("Assertion"))) << ClientLog.right(3000).toStdString();
}

}  // namespace
