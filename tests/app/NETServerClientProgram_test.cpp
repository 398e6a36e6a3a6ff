// Two programs on one machine, each with its own data root and virtual X
// server: one is the instance-link server (on every address, 127.0.0.1
// among them) with a two-head preset whose heads look left and right of the
// scene's middle, the second one warped, and a project showing the textured
// cube; the other is its client, defined on the server with the preset's
// second head. Each test starts both and checks one thing the link carries:
// the head, the warp file and the model with its material library and
// texture (the client's output shows the cube textured where the server's
// second head shows it; both output windows are saved to screenshots/), the
// freeze, a warp file edited on the server, the black screen, the closing
// of the project.
#include "app/VirtualScreenFixture.h"
#include "network/NetTestSupport.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <functional>
#include <memory>

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>

namespace {

using apptest::kProgramTimeoutMs;

// A second virtual X server for the client's windows.
class TSecondScreen {
public:
    ~TSecondScreen() {
        if (Server.state() != zeltest::SpawnedProcess::NotRunning) {
            Server.terminate();
            if (!Server.waitForFinished(kProgramTimeoutMs)) Server.kill();
        }
    }
    bool Start(const QString& FrameBuffers) {
        Folder = FrameBuffers;
        if (!QDir().mkpath(Folder)) return false;
        Server.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1280x900x24"), QStringLiteral("-fbdir"), Folder, QStringLiteral("-nolisten"),
                      QStringLiteral("tcp")});
        if (!Server.waitForStarted(kProgramTimeoutMs)) return false;
        QByteArray display;
        QDeadlineTimer deadline(kProgramTimeoutMs);
        while (!display.contains('\n') && !deadline.hasExpired() &&
               Server.state() == zeltest::SpawnedProcess::Running) {
            Server.waitForReadyRead(100);
            display += Server.readAllStandardOutput();
        }
        Display = QLatin1Char(':') + QString::fromLatin1(display.trimmed());
        return display.contains('\n');
    }
    QImage Screen() const {
        const QString file = Folder + QStringLiteral("/Xvfb_screen0");
        QImage last = apptest::ReadFrameBuffer(file);
        for (int attempt = 0; attempt < 20 && !last.isNull(); ++attempt) {
            QImage again = apptest::ReadFrameBuffer(file);
            if (again == last) return again;
            last = std::move(again);
        }
        return last;
    }
    zeltest::SpawnedProcess Server;
    QString Folder, Display;
};

bool netProgramWrite(const QString& File, const QByteArray& Text) {
    QDir().mkpath(QFileInfo(File).absolutePath());
    QFile f(File);
    return f.open(QIODevice::WriteOnly) && f.write(Text) == Text.size();
}

// The cube's four texels (red, green, blue, white) in the right half of the
// screen (where the output window stands).
bool netProgramShowsTexels(const QImage& Screen) {
    bool red = false, green = false, blue = false;
    for (int y = 0; y < Screen.height() && !(red && green && blue); y += 2)
        for (int x = Screen.width() / 2; x < Screen.width(); x += 2) {
            const QColor c = QColor::fromRgb(Screen.pixel(x, y));
            red = red || (c.red() > 150 && c.green() < 60 && c.blue() < 60);
            green = green || (c.green() > 150 && c.red() < 60 && c.blue() < 60);
            blue = blue || (c.blue() > 150 && c.red() < 60 && c.green() < 60);
        }
    return red && green && blue;
}

// The bounds of the cube's strongly coloured texels inside Area (empty
// without any).
QRect netProgramTexelBox(const QImage& Screen, const QRect& Area) {
    return apptest::PixelBox(Screen, Area, [](const QColor& c) {
        const int high = std::max({c.red(), c.green(), c.blue()});
        const int low = std::min({c.red(), c.green(), c.blue()});
        return high > 150 && low < 60 && high - (c.red() + c.green() + c.blue() - high - low) > 90;
    });
}

class NETServerClientProgram : public apptest::VirtualScreenTest {
protected:
    void TearDown() override {
        // The programs end before their X servers.
        if (FClient.state() != zeltest::SpawnedProcess::NotRunning) Terminate(FClient);
        if (FServerProgram && FServerProgram->state() != zeltest::SpawnedProcess::NotRunning)
            Terminate(*FServerProgram);
        FClientScreen.reset();
        apptest::VirtualScreenTest::TearDown();
    }

    // A project Name of two object tracks: from 10 s to 20 s the textured
    // cube (copied beside it with its material library and texture) at a
    // quarter of its size. Empty when a file could not be written.
    QString WriteCubeShow(const QString& Name) {
        const QString media = FHome.filePath(QStringLiteral("media/"));
        for (const char* file : {"textured_cube.obj", "textured_cube.mtl", "cube_texture.ppm"}) {
            QFile source(zeltest::testDataDir() + QStringLiteral("/3dmodels/") + QLatin1String(file));
            if (!source.open(QIODevice::ReadOnly) || !netProgramWrite(media + QLatin1String(file), source.readAll()))
                return {};
        }
        QStringList lines = ObjectTrackProjectHead(2);
        lines << QStringLiteral("[Command_0]") << QStringLiteral("Type=13") << QStringLiteral("CommandGUID=1")
              << QStringLiteral("Address=1") << QStringLiteral("StartTime=100000000")
              << QStringLiteral("Duration=100000000") << QStringLiteral("LayoutType=1")
              << QStringLiteral("ThreeDeeModelFile=") + media + QStringLiteral("textured_cube.obj");
        lines << QStringLiteral("[Command_1]") << QStringLiteral("Type=24") << QStringLiteral("CommandGUID=2")
              << QStringLiteral("Address=1") << QStringLiteral("StartTime=0") << QStringLiteral("Duration=1")
              << QStringLiteral("X=0.25") << QStringLiteral("Y=0.25") << QStringLiteral("Z=0.25");
        return WriteProjectLines(Name, lines);
    }

    // Reads both programs' logs.
    void ReadLogs() {
        if (FServerProgram) FServerLog += QString::fromUtf8(FServerProgram->readAllStandardError());
        if (FClientStarted) FClientLog += QString::fromUtf8(FClient.readAllStandardError());
    }

    // The server on this test's screen: two heads side by side, each looking
    // a quarter of its width off the middle (the cube stands right in the
    // first head, left in the second), the second one warped by "wall"; its
    // client 127.0.0.1 is given the second head. It shows the cube at 15 s.
    void StartServer() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "no virtual X server (Xvfb) installed";
        ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
        FPort = nettest::FreePortPair();
        ASSERT_NE(FPort, 0);
        const QString root = FHome.filePath(QStringLiteral("root/mirevo standard/"));
        ASSERT_TRUE(
            netProgramWrite(root + QStringLiteral("Configuration/mirevo_zuzezuvo.INI"),
                            QStringLiteral("[Global Settings]\nSoftware-Version=600\n[Mirevo_Manager]\n"
                                           "UseMultihead=1\nWindowedMultihead=1\nGlobalFreezeScreenTimeOutMS=600000\n"
                                           "DoDrawBackBufferRect_UntilTime=0\n"
                                           "[ZEL_LAN_SERVER_Settings]\n"
                                           "Enabled=1\nPort=%1\nListenAddress=\nClientsCount=1\n"
                                           "[ZEL_LAN_SERVER_Client_0]\nHost=127.0.0.1\nHeads=1\n")
                                .arg(FPort)
                                .toUtf8()));
        ASSERT_TRUE(netProgramWrite(root + QStringLiteral("Presets/Multihead/Current.ZEL_MultiHeadPreset"),
                                    "[MAPCP_GlobalSettings]\nName=Two heads\nAdaptersCount=2\nNumHeads_Y=1\nMode=0\n"
                                    "[AdapterSettings0]\nHeadDescription=Left\nOffset_ViewPlanePositionX=-0.25\n"
                                    "[AdapterSettings1]\nHeadDescription=Right\nOffset_ViewPlanePositionX=0.25\n"
                                    "WARP_Enabled=1\nWARP_Name=wall\n"));
        FWarp = root + QStringLiteral("Presets/Warp/wall.ZEL_Warp");
        ASSERT_TRUE(
            netProgramWrite(FWarp, "[ZEL_WARP_Global]\r\nVersion=1\r\nGridResolutionX=8\r\nGridResolutionY=8\r\n"));
        // The model with its material library and texture, beside the project.
        const QString project = WriteCubeShow(QStringLiteral("linked_show"));
        ASSERT_FALSE(project.isEmpty());

        FServerProgram = Start({project});
        // A port taken by another program meanwhile ends the test here, not
        // with a client that found another server.
        ASSERT_TRUE(WaitForLine(*FServerProgram, FServerLog,
                                QStringLiteral("Server listening on all addresses, port %1 ").arg(FPort)))
            << FServerLog.right(4000).toStdString();
        ASSERT_TRUE(WaitForLine(*FServerProgram, FServerLog, QStringLiteral("Opening project OK [") + project))
            << FServerLog.right(4000).toStdString();
        ASSERT_TRUE(
            WaitForLine(*FServerProgram, FServerLog, QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[1]:")))
            << FServerLog.right(4000).toStdString();
        ASSERT_TRUE(Command(QStringLiteral(".GOTO_TIME=00:00:15.000")));
        ASSERT_TRUE(WaitForLine(*FServerProgram, FServerLog, QStringLiteral("3D-Model [textured_cube.obj]")))
            << FServerLog.right(4000).toStdString();
        ASSERT_TRUE(zeltest::WaitUntil(
            [&] {
                ReadLogs();
                return netProgramShowsTexels(Screen());
            },
            kProgramTimeoutMs));
    }

    // The server's screen frozen (the model's loading has its own freeze,
    // which ends once it is drawn).
    void FreezeServer() {
        const QString frozen = QStringLiteral("Freeze screen ON (mode 2");
        for (int attempt = 0; attempt < 20 && !FServerLog.contains(frozen); ++attempt) {
            ASSERT_TRUE(Command(QStringLiteral(".FREEZESCREEN_ON")));
            zeltest::WaitUntil(
                [&] {
                    ReadLogs();
                    return FServerLog.contains(frozen);
                },
                zeltest::SanitizerScaledMs(3000));
        }
        ASSERT_TRUE(FServerLog.contains(frozen)) << FServerLog.right(4000).toStdString();
    }

    // The client: its own data root and screen, the server's port.
    void StartClient() {
        FClientScreen = std::make_unique<TSecondScreen>();
        ASSERT_TRUE(FClientScreen->Start(FHome.filePath(QStringLiteral("framebuffer_client"))));
        const QString clientHome = FHome.filePath(QStringLiteral("client/"));
        FClientRoot = clientHome + QStringLiteral("root/mirevo standard/");
        FDownloads = clientHome + QStringLiteral("root/Downloads/");
        for (const char* dir : {"root", "data", "config", "runtime"}) QDir().mkpath(clientHome + QLatin1String(dir));
        QFile::setPermissions(clientHome + QStringLiteral("runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(netProgramWrite(FClientRoot + QStringLiteral("Configuration/mirevo_zuzezuvo.INI"),
                                    QStringLiteral("[Global Settings]\nSoftware-Version=600\nPath_ClientProjects=%1\n"
                                                   "[Mirevo_Manager]\nDoDrawBackBufferRect_UntilTime=0\n"
                                                   "[ZEL_LAN_CLIENT_Settings]\nHost=127.0.0.1\nPort=%2\nEnabled=1\n"
                                                   "[ZEL_LAN_SERVER_Settings]\nEnabled=0\n")
                                        .arg(FDownloads)
                                        .arg(FPort)
                                        .toUtf8()));
        QProcessEnvironment clientEnvironment = FEnvironment;
        clientEnvironment.insert(QStringLiteral("DISPLAY"), FClientScreen->Display);
        clientEnvironment.insert(QStringLiteral("MIREVO_DATA_ROOT"), clientHome + QStringLiteral("root"));
        clientEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), clientHome + QStringLiteral("data"));
        clientEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), clientHome + QStringLiteral("config"));
        clientEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), clientHome + QStringLiteral("runtime"));
        clientEnvironment.insert(QStringLiteral("PULSE_SERVER"),
                                 QStringLiteral("unix:") + clientHome + QStringLiteral("runtime/no-sound-server"));
        StartAs(FClient, clientEnvironment, {});
        ASSERT_TRUE(FClient.waitForStarted(kProgramTimeoutMs));
        FClientStarted = true;
    }

    // The server and its client, which has opened its copy of the project.
    void StartLinkedPair() {
        ASSERT_NO_FATAL_FAILURE(StartServer());
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(StartClient());
        ASSERT_TRUE(ClientSays(QStringLiteral("Opening project OK [") + FDownloads))
            << FClientLog.right(6000).toStdString() << "\n--- server:\n"
            << FServerLog.right(3000).toStdString();
    }

    // Starts the program with Command for the running one and waits until
    // it has handed it over.
    bool Command(const QString& Command) {
        auto sent = Start({Command});
        return sent->waitForFinished(kProgramTimeoutMs);
    }

    bool ClientSays(const QString& Line) {
        return zeltest::WaitUntil(
            [&] {
                ReadLogs();
                return FClientLog.contains(Line);
            },
            kProgramTimeoutMs);
    }
    // Waits until the client's whole screen passes Check; FClientShot holds
    // the screen seen last.
    bool ClientScreenShows(const std::function<bool(const QImage&)>& Check) {
        return zeltest::WaitUntil(
            [&] {
                ReadLogs();
                FClientShot = FClientScreen->Screen();
                return !FClientShot.isNull() && Check(FClientShot);
            },
            kProgramTimeoutMs);
    }
    // The client's output window.
    QRect ClientOutput() const { return WindowNamed(QStringLiteral("^Screen$"), nullptr, FClientScreen->Display); }

    // The lines of Log that hold Part.
    static std::string LinesWith(const QString& Log, const QString& Part) {
        QStringList found;
        for (const QString& line : Log.split(QLatin1Char('\n')))
            if (line.contains(Part, Qt::CaseInsensitive)) found << line.left(300);
        return found.join(QLatin1Char('\n')).toStdString();
    }

    quint16 FPort = 0;
    QString FWarp, FClientRoot, FDownloads;
    std::unique_ptr<zeltest::SpawnedProcess> FServerProgram;
    QString FServerLog;
    std::unique_ptr<TSecondScreen> FClientScreen;
    zeltest::SpawnedProcess FClient;
    bool FClientStarted = false;
    QString FClientLog;
    QImage FClientShot;
};

// The client that connects gets its head, the warp file and the model's
// files before it opens the project, which then finds every file; its
// output shows the cube textured where the server's second head shows it.
TEST_F(NETServerClientProgram, AConnectingClientGetsItsHeadTheWarpAndTheModelAndShowsTheTexturedCube) {
    ASSERT_NO_FATAL_FAILURE(StartLinkedPair());
    if (IsSkipped()) return;
    EXPECT_TRUE(ClientSays(QStringLiteral("Q-Received file OK (") + QString::number(QFileInfo(FWarp).size()) +
                           QStringLiteral(" bytes): ") + FWarp))
        << FClientLog.right(6000).toStdString() << "\n--- server:\n"
        << FServerLog.right(3000).toStdString();
    QFile sent(FWarp), received(FClientRoot + QStringLiteral("Presets/Warp/wall.ZEL_Warp"));
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    ASSERT_TRUE(received.open(QIODevice::ReadOnly)) << received.fileName().toStdString();
    EXPECT_EQ(received.readAll(), sent.readAll());
    EXPECT_TRUE(ClientSays(QStringLiteral("Updating Multihead configuration OK")))
        << FClientLog.right(6000).toStdString();
    // The model's files came before the project opened.
    const qsizetype openedAt = FClientLog.indexOf(QStringLiteral("Opening project OK ["));
    for (const char* file : {"textured_cube.obj", "textured_cube.mtl", "cube_texture.ppm"}) {
        const qsizetype at = FClientLog.indexOf(QStringLiteral(" KB, ") + QLatin1String(file));
        EXPECT_GE(at, 0) << file;
        EXPECT_LT(at, openedAt) << file;
    }
    // Opened, the project finds every file of the model (before, the file
    // check's own search misses what it is about to fetch).
    const QString opened = FClientLog.mid(FClientLog.indexOf(QStringLiteral("Opening project [")));
    EXPECT_FALSE(opened.contains(QStringLiteral("Searching FAILED for [") + FHome.filePath(QStringLiteral("media/"))))
        << opened.left(6000).toStdString();

    const bool textured = ClientScreenShows(netProgramShowsTexels);
    // The output windows, each saved on its own.
    const QRect clientOutput = ClientOutput();
    const QRect serverOutput = WindowNamed(QStringLiteral("^Screen$"));
    const QImage serverShot = Screen();
    EXPECT_TRUE(FClientShot.copy(clientOutput.isEmpty() ? FClientShot.rect() : clientOutput)
                    .save(zeltest::screenshotPath(QStringLiteral("netlink_client_output"))));
    EXPECT_TRUE(serverShot.copy(serverOutput.isEmpty() ? serverShot.rect() : serverOutput)
                    .save(zeltest::screenshotPath(QStringLiteral("netlink_server_output"))));
    if (!textured) {
        // The whole client log beside the pictures, for reading the failure.
        QFile dump(zeltest::screenshotPath(QStringLiteral("netlink_client_log")) + QStringLiteral(".txt"));
        if (dump.open(QIODevice::WriteOnly)) dump.write(FClientLog.toUtf8());
    }
    EXPECT_TRUE(textured) << FClientLog.right(6000).toStdString();
    // The server's heads: the cube right of the first one's middle, left of
    // the second one's. The client draws the second head: the cube stands in
    // the left half of its output.
    ASSERT_FALSE(serverOutput.isEmpty());
    ASSERT_FALSE(clientOutput.isEmpty());
    const QRect firstHead(serverOutput.left(), serverOutput.top(), serverOutput.width() / 2, serverOutput.height());
    const QRect secondHead = firstHead.translated(serverOutput.width() / 2, 0);
    const QRect serverLeft = netProgramTexelBox(serverShot, firstHead);
    const QRect serverRight = netProgramTexelBox(serverShot, secondHead);
    EXPECT_GT(serverLeft.center().x(), firstHead.center().x()) << serverLeft.x() << "+" << serverLeft.width();
    EXPECT_LT(serverRight.center().x(), secondHead.center().x()) << serverRight.x() << "+" << serverRight.width();
    const QRect clientCube = netProgramTexelBox(FClientShot, clientOutput);
    EXPECT_FALSE(clientCube.isEmpty());
    EXPECT_LT(clientCube.right(), clientOutput.center().x()) << clientCube.x() << "+" << clientCube.width();
    EXPECT_GT(clientCube.left(), clientOutput.left()) << clientCube.x() << "+" << clientCube.width();
}

// A client connecting to a frozen server freezes its screen too, and shows
// the picture once the server lets its screen go.
TEST_F(NETServerClientProgram, AClientConnectingToAFrozenServerFreezesUntilTheServerLetsGo) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    if (IsSkipped()) return;
    ASSERT_NO_FATAL_FAILURE(FreezeServer());
    ASSERT_NO_FATAL_FAILURE(StartClient());
    EXPECT_TRUE(ClientSays(QStringLiteral("Freeze screen ON (mode 2")))
        << LinesWith(FClientLog, QStringLiteral("ZEL-NET Client")) << "\n--- server:\n"
        << LinesWith(FServerLog, QStringLiteral("freeze")) << LinesWith(FServerLog, QStringLiteral("ZEL-NET Server"));
    ASSERT_TRUE(ClientSays(QStringLiteral("Opening project OK [") + FDownloads))
        << FClientLog.right(6000).toStdString();
    ASSERT_TRUE(Command(QStringLiteral(".FREEZESCREEN_OFF")));
    EXPECT_TRUE(ClientScreenShows(netProgramShowsTexels)) << LinesWith(FClientLog, QStringLiteral("freeze")) << "\n"
                                                          << FClientLog.right(3000).toStdString();
}

// The warp edited on the server goes to the client again, which applies its
// heads once more.
TEST_F(NETServerClientProgram, AWarpEditedOnTheServerReachesTheClientAgain) {
    ASSERT_NO_FATAL_FAILURE(StartLinkedPair());
    if (IsSkipped()) return;
    ASSERT_TRUE(ClientSays(QStringLiteral("Q-Received file OK (") + QString::number(QFileInfo(FWarp).size()) +
                           QStringLiteral(" bytes): ") + FWarp))
        << FClientLog.right(6000).toStdString();
    ASSERT_TRUE(ClientSays(QStringLiteral("Updating Multihead configuration OK")))
        << FClientLog.right(6000).toStdString();
    const QByteArray edited =
        "[ZEL_WARP_Global]\r\nVersion=1\r\nGridResolutionX=8\r\nGridResolutionY=8\r\n; edited\r\n";
    const qsizetype appliedBefore = FClientLog.count(QStringLiteral("Updating Multihead configuration OK"));
    ASSERT_TRUE(netProgramWrite(FWarp, edited));
    EXPECT_TRUE(ClientSays(QStringLiteral("Q-Received file OK (") + QString::number(edited.size()) +
                           QStringLiteral(" bytes): ") + FWarp))
        << LinesWith(FServerLog, QStringLiteral("preset file")) << "\n"
        << FClientLog.right(3000).toStdString();
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            ReadLogs();
            return FClientLog.count(QStringLiteral("Updating Multihead configuration OK")) > appliedBefore;
        },
        kProgramTimeoutMs));
    QFile again(FClientRoot + QStringLiteral("Presets/Warp/wall.ZEL_Warp"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), edited);
}

// The server's black screen goes to the client, whose output fades to black
// and back with it.
TEST_F(NETServerClientProgram, TheServersBlackScreenFadesTheClientsOutputAndBack) {
    ASSERT_NO_FATAL_FAILURE(StartLinkedPair());
    if (IsSkipped()) return;
    QRect output;
    ASSERT_TRUE(ClientScreenShows([&](const QImage& Shot) {
        output = ClientOutput();
        return !output.isEmpty() && !netProgramTexelBox(Shot, output).isEmpty();
    })) << FClientLog.right(3000).toStdString();
    // The picture above the status line (which says "BS") is dark.
    const auto allDark = [&](const QImage& Shot) {
        const QImage picture = Shot.copy(output);
        for (int y = 0; y < picture.height() * 85 / 100; y += 3)
            for (int x = 0; x < picture.width(); x += 3)
                if (qGray(picture.pixel(x, y)) > 12) return false;
        return true;
    };
    ASSERT_TRUE(Command(QStringLiteral(".BLACKSCREEN_ON=300")));
    const bool black = ClientScreenShows(allDark);
    FClientShot.copy(output).save(zeltest::screenshotPath(QStringLiteral("netlink_client_black")));
    EXPECT_TRUE(black) << LinesWith(FClientLog, QStringLiteral("black")) << "\n--- server:\n"
                       << LinesWith(FServerLog, QStringLiteral("black"));
    ASSERT_TRUE(Command(QStringLiteral(".BLACKSCREEN_OFF=300")));
    EXPECT_TRUE(ClientScreenShows([&](const QImage& Shot) { return !netProgramTexelBox(Shot, output).isEmpty(); }))
        << FClientLog.right(3000).toStdString();
}

// The client row's default keeps the client's sound off: both logs say so.
TEST_F(NETServerClientProgram, BothLogsSayThatTheServerTurnedTheClientsSoundOff) {
    ASSERT_NO_FATAL_FAILURE(StartLinkedPair());
    if (IsSkipped()) return;
    EXPECT_TRUE(ClientSays(QStringLiteral("Sound output turned off by the server (synced to the PC-clock)")))
        << LinesWith(FClientLog, QStringLiteral("ZEL-NET Client"));
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            ReadLogs();
            return FServerLog.contains(QStringLiteral("] sound output turned off (synced to its PC-clock)"));
        },
        kProgramTimeoutMs))
        << LinesWith(FServerLog, QStringLiteral("ZEL-NET Server"));
}

// The server closes its project: the client closes its copy.
TEST_F(NETServerClientProgram, ClosingTheServersProjectClosesTheClientsCopy) {
    ASSERT_NO_FATAL_FAILURE(StartLinkedPair());
    if (IsSkipped()) return;
    const QString closed = QStringLiteral("Closing project OK [") + FDownloads;
    const qsizetype closedBefore = FClientLog.count(closed);
    ASSERT_TRUE(Command(QStringLiteral(".CLOSEPROJECT_ACTIVE")));
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            ReadLogs();
            return FClientLog.count(closed) > closedBefore;
        },
        kProgramTimeoutMs))
        << LinesWith(FClientLog, QStringLiteral("project")) << "\n--- server:\n"
        << LinesWith(FServerLog, QStringLiteral("Closing project"));
}

// The server alone, its local screen set to the preset's second head
// (windowed) and to preview mode: its output draws that head only, the cube
// left of its middle, and a black screen leaves the picture there.
TEST_F(NETServerClientProgram, TheLocalScreenDrawsItsOwnHeadAndIgnoresTheBlackScreenInPreviewMode) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    const quint16 port = nettest::FreePortPair();
    ASSERT_NE(port, 0);
    const QString root = FHome.filePath(QStringLiteral("root/mirevo standard/"));
    ASSERT_TRUE(netProgramWrite(root + QStringLiteral("Configuration/mirevo_zuzezuvo.INI"),
                                QStringLiteral("[Global Settings]\nSoftware-Version=600\n"
                                               "[Mirevo_Manager]\nDoDrawBackBufferRect_UntilTime=0\n"
                                               "[ZEL_LAN_SERVER_Settings]\n"
                                               "Enabled=1\nPort=%1\nListenAddress=127.0.0.1\nClientsCount=0\n"
                                               "LocalScreen_Multihead=1\nLocalScreen_AllHeads=0\n"
                                               "LocalScreen_Simulate=1\nLocalScreen_PreviewMode=1\n"
                                               "LocalScreenHeads=1\n")
                                    .arg(port)
                                    .toUtf8()));
    ASSERT_TRUE(netProgramWrite(root + QStringLiteral("Presets/Multihead/Current.ZEL_MultiHeadPreset"),
                                "[MAPCP_GlobalSettings]\nName=Two heads\nAdaptersCount=2\nNumHeads_Y=1\nMode=0\n"
                                "[AdapterSettings0]\nHeadDescription=Left\nOffset_ViewPlanePositionX=-0.25\n"
                                "[AdapterSettings1]\nHeadDescription=Right\nOffset_ViewPlanePositionX=0.25\n"));
    const QString project = WriteCubeShow(QStringLiteral("local_screen_show"));
    ASSERT_FALSE(project.isEmpty());

    auto server = Start({project});
    QString serverLog;
    const auto stopServer = qScopeGuard([&] {
        if (server->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*server);
    });
    ASSERT_TRUE(WaitForLine(*server, serverLog, QStringLiteral("Opening project OK [") + project))
        << serverLog.right(4000).toStdString();
    const auto command = [&](const QString& Command) {
        auto sent = Start({Command});
        return sent->waitForFinished(kProgramTimeoutMs);
    };
    ASSERT_TRUE(command(QStringLiteral(".GOTO_TIME=00:00:15.000")));
    ASSERT_TRUE(WaitForLine(*server, serverLog, QStringLiteral("3D-Model [textured_cube.obj]")))
        << serverLog.right(4000).toStdString();
    // One head fills the output window: the cube left of its middle, nothing
    // of it in the right half (where a second head would show it).
    QImage shot;
    QRect output, left, right;
    const bool oneHead = zeltest::WaitUntil(
        [&] {
            serverLog += QString::fromUtf8(server->readAllStandardError());
            output = WindowNamed(QStringLiteral("^Screen$"));
            if (output.isEmpty()) return false;
            shot = Screen();
            const QRect leftHalf(output.left(), output.top(), output.width() / 2, output.height());
            left = netProgramTexelBox(shot, leftHalf);
            right = netProgramTexelBox(shot, leftHalf.translated(output.width() / 2, 0));
            return !left.isEmpty() && right.isEmpty();
        },
        kProgramTimeoutMs);
    if (!output.isEmpty()) shot.copy(output).save(zeltest::screenshotPath(QStringLiteral("netlink_server_local_head")));
    ASSERT_TRUE(oneHead) << "left " << left.x() << "+" << left.width() << ", right " << right.x() << "+"
                         << right.width() << "\n"
                         << serverLog.right(4000).toStdString();
    EXPECT_TRUE(serverLog.contains(QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[0]:")));
    EXPECT_FALSE(serverLog.contains(QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[1]:")));

    // Preview mode: before the cube starts the output is empty; the black
    // screen goes on; the cube that then starts is drawn all the same.
    ASSERT_TRUE(command(QStringLiteral(".GOTO_TIME=00:00:05.000")));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !netProgramShowsTexels(Screen()); }, kProgramTimeoutMs));
    ASSERT_TRUE(command(QStringLiteral(".BLACKSCREEN_ON=1")));
    ASSERT_TRUE(command(QStringLiteral(".GOTO_TIME=00:00:15.000")));
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            serverLog += QString::fromUtf8(server->readAllStandardError());
            shot = Screen();
            return !netProgramTexelBox(shot, output).isEmpty();
        },
        kProgramTimeoutMs))
        << serverLog.right(4000).toStdString();
    // Nor does its status line ("Stopped (0:00:15.000)", white, bottom left)
    // claim the black screen: it is as long with the black screen on as
    // with it off, each read once it stayed the same for a second (the
    // loading's " Busy..." gone).
    const auto settledStatus = [&] {
        QRect last, now;
        int same = 0;
        QDeadlineTimer deadline(kProgramTimeoutMs);
        while (same < 4 && !deadline.hasExpired()) {
            QThread::msleep(250);
            serverLog += QString::fromUtf8(server->readAllStandardError());
            now = apptest::PixelBox(Screen(), QRect(output.left(), output.bottom() - 22, output.width() / 2, 23),
                                    [](const QColor& C) { return C.red() > 200 && C.green() > 200 && C.blue() > 200; });
            same = now == last && now.width() > 40 ? same + 1 : 0;
            last = now;
        }
        return now;
    };
    const QRect statusBlack = settledStatus();
    shot = Screen();
    ASSERT_TRUE(command(QStringLiteral(".BLACKSCREEN_OFF=1")));
    const QRect statusLive = settledStatus();
    EXPECT_GT(statusLive.width(), 40);
    // " BS" would add about 20 pixels; the time's digits, drawn at a busy
    // machine's last position, may differ by a few.
    EXPECT_NEAR(statusBlack.right(), statusLive.right(), 10) << "the status line is longer with the black screen on";
    shot.copy(output).save(zeltest::screenshotPath(QStringLiteral("netlink_server_preview_black")));
}

}  // namespace
