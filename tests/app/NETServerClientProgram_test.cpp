// Two programs on one machine, each with its own data root and virtual X
// server: one is the instance-link server (on every address, 127.0.0.1
// among them) with a two-head preset whose heads look left and right of the
// scene's middle, the second one warped, a frozen screen and a project
// showing the textured cube; the other is its client, defined on the server
// with the preset's second head. The client that connects gets that head,
// the warp file, the freeze, and the project with the model, its material
// library and texture; once the server lets the screen go, the client's
// output shows the cube textured where the server's second head shows it.
// Both output windows are saved to screenshots/. The warp file edited on
// the server then reaches the client again.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <algorithm>
#include <functional>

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
        if (Server.state() != QProcess::NotRunning) {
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
        while (!display.contains('\n') && !deadline.hasExpired() && Server.state() == QProcess::Running) {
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
    QProcess Server;
    QString Folder, Display;
};

quint16 netProgramFreePortPair() {
    for (quint16 p = 47600; p < 48200; p += 2) {
        QTcpServer a, b;
        if (a.listen(QHostAddress::Any, p) && b.listen(QHostAddress::Any, quint16(p + 1))) return p;
    }
    return 0;
}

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
};

TEST_F(NETServerClientProgram, AConnectingClientGetsHeadsWarpFreezeAndATexturedModel) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    TSecondScreen clientScreen;
    ASSERT_TRUE(clientScreen.Start(FHome.filePath(QStringLiteral("framebuffer_client"))));
    const quint16 port = netProgramFreePortPair();
    ASSERT_NE(port, 0);

    // The server: two heads side by side, each looking a quarter of its
    // width off the middle (the cube stands right in the first head, left in
    // the second), the second one warped by "wall"; its client 127.0.0.1 is
    // given the second head.
    const QString root = FHome.filePath(QStringLiteral("root/mirevo standard/"));
    ASSERT_TRUE(
        netProgramWrite(root + QStringLiteral("Configuration/mirevo_zuzezuvo.INI"),
                        QStringLiteral("[Global Settings]\nSoftware-Version=600\n[Mirevo_Manager]\n"
                                       "UseMultihead=1\nWindowedMultihead=1\nGlobalFreezeScreenTimeOutMS=600000\n"
                                       "[ZEL_LAN_SERVER_Settings]\n"
                                       "Enabled=1\nPort=%1\nListenAddress=\nClientsCount=1\n"
                                       "[ZEL_LAN_SERVER_Client_0]\nHost=127.0.0.1\nHeads=1\n")
                            .arg(port)
                            .toUtf8()));
    ASSERT_TRUE(netProgramWrite(root + QStringLiteral("Presets/Multihead/Current.ZEL_MultiHeadPreset"),
                                "[MAPCP_GlobalSettings]\nName=Two heads\nAdaptersCount=2\nNumHeads_Y=1\nMode=0\n"
                                "[AdapterSettings0]\nHeadDescription=Left\nOffset_ViewPlanePositionX=-0.25\n"
                                "[AdapterSettings1]\nHeadDescription=Right\nOffset_ViewPlanePositionX=0.25\n"
                                "WARP_Enabled=1\nWARP_Name=wall\n"));
    const QString warp = root + QStringLiteral("Presets/Warp/wall.ZEL_Warp");
    ASSERT_TRUE(netProgramWrite(warp, "[ZEL_WARP_Global]\r\nVersion=1\r\nGridResolutionX=8\r\nGridResolutionY=8\r\n"));
    // The model with its material library and texture, beside the project.
    const QString project = WriteCubeShow(QStringLiteral("linked_show"));
    ASSERT_FALSE(project.isEmpty());

    auto server = Start({project});
    QString serverLog;
    const auto stopServer = qScopeGuard([&] {
        if (server->state() != QProcess::NotRunning) Terminate(*server);
    });
    ASSERT_TRUE(WaitForLine(*server, serverLog, QStringLiteral("Opening project OK [") + project))
        << serverLog.right(4000).toStdString();
    ASSERT_TRUE(WaitForLine(*server, serverLog, QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[1]:")))
        << serverLog.right(4000).toStdString();
    {
        auto go = Start({QStringLiteral(".GOTO_TIME=00:00:15.000")});
        ASSERT_TRUE(go->waitForFinished(kProgramTimeoutMs));
    }
    // The model is drawn (the loading's own freeze is over), then frozen.
    ASSERT_TRUE(WaitForLine(*server, serverLog, QStringLiteral("3D-Model [textured_cube.obj]")))
        << serverLog.right(4000).toStdString();
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            serverLog += QString::fromUtf8(server->readAllStandardError());
            return netProgramShowsTexels(Screen());
        },
        kProgramTimeoutMs));
    for (int attempt = 0; attempt < 20 && !serverLog.contains(QStringLiteral("Freeze screen ON (mode 2")); ++attempt) {
        auto freeze = Start({QStringLiteral(".FREEZESCREEN_ON")});
        ASSERT_TRUE(freeze->waitForFinished(kProgramTimeoutMs));
        zeltest::WaitUntil(
            [&] {
                serverLog += QString::fromUtf8(server->readAllStandardError());
                return serverLog.contains(QStringLiteral("Freeze screen ON (mode 2"));
            },
            zeltest::SlowWorkMs(3000));
    }
    ASSERT_TRUE(serverLog.contains(QStringLiteral("Freeze screen ON (mode 2"))) << serverLog.right(4000).toStdString();

    // The client: its own data root and screen, the server's port.
    const QString clientHome = FHome.filePath(QStringLiteral("client/"));
    const QString clientRoot = clientHome + QStringLiteral("root/mirevo standard/");
    const QString downloads = clientHome + QStringLiteral("root/Downloads/");
    for (const char* dir : {"root", "data", "config", "runtime"}) QDir().mkpath(clientHome + QLatin1String(dir));
    QFile::setPermissions(clientHome + QStringLiteral("runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_TRUE(netProgramWrite(clientRoot + QStringLiteral("Configuration/mirevo_zuzezuvo.INI"),
                                QStringLiteral("[Global Settings]\nSoftware-Version=600\nPath_ClientProjects=%1\n"
                                               "[ZEL_LAN_CLIENT_Settings]\nHost=127.0.0.1\nPort=%2\nEnabled=1\n"
                                               "[ZEL_LAN_SERVER_Settings]\nEnabled=0\n")
                                    .arg(downloads)
                                    .arg(port)
                                    .toUtf8()));
    QProcessEnvironment clientEnvironment = FEnvironment;
    clientEnvironment.insert(QStringLiteral("DISPLAY"), clientScreen.Display);
    clientEnvironment.insert(QStringLiteral("MIREVO_DATA_ROOT"), clientHome + QStringLiteral("root"));
    clientEnvironment.insert(QStringLiteral("XDG_DATA_HOME"), clientHome + QStringLiteral("data"));
    clientEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), clientHome + QStringLiteral("config"));
    clientEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), clientHome + QStringLiteral("runtime"));
    clientEnvironment.insert(QStringLiteral("PULSE_SERVER"),
                             QStringLiteral("unix:") + clientHome + QStringLiteral("runtime/no-sound-server"));
    QProcess client;
    client.setProcessEnvironment(clientEnvironment);
    client.start(FProgram, {});
    ASSERT_TRUE(client.waitForStarted(kProgramTimeoutMs));
    const auto stopClient = qScopeGuard([&] {
        if (client.state() != QProcess::NotRunning) Terminate(client);
    });
    QString clientLog;
    const auto clientSays = [&](const QString& Line) {
        return zeltest::WaitUntil(
            [&] {
                clientLog += QString::fromUtf8(client.readAllStandardError());
                serverLog += QString::fromUtf8(server->readAllStandardError());
                return clientLog.contains(Line);
            },
            kProgramTimeoutMs);
    };
    // The heads, the warp file in place, the freeze.
    EXPECT_TRUE(clientSays(QStringLiteral("Q-Received file OK (") + QString::number(QFileInfo(warp).size()) +
                           QStringLiteral(" bytes): ") + warp))
        << clientLog.right(6000).toStdString() << "\n--- server:\n"
        << serverLog.right(3000).toStdString();
    QFile sent(warp), received(clientRoot + QStringLiteral("Presets/Warp/wall.ZEL_Warp"));
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    ASSERT_TRUE(received.open(QIODevice::ReadOnly)) << received.fileName().toStdString();
    EXPECT_EQ(received.readAll(), sent.readAll());
    EXPECT_TRUE(clientSays(QStringLiteral("Updating Multihead configuration OK")))
        << clientLog.right(6000).toStdString();
    const auto linesWith = [](const QString& Log, const QString& Part) {
        QStringList found;
        for (const QString& line : Log.split(QLatin1Char('\n')))
            if (line.contains(Part, Qt::CaseInsensitive)) found << line.left(300);
        return found.join(QLatin1Char('\n')).toStdString();
    };
    EXPECT_TRUE(clientSays(QStringLiteral("Freeze screen ON (mode 2")))
        << linesWith(clientLog, QStringLiteral("ZEL-NET Client")) << "\n--- server:\n"
        << linesWith(serverLog, QStringLiteral("freeze")) << linesWith(serverLog, QStringLiteral("ZEL-NET Server"));
    // The model's files came before the project opened.
    EXPECT_TRUE(clientSays(QStringLiteral("Opening project OK ["))) << clientLog.right(6000).toStdString();
    for (const char* file : {"textured_cube.obj", "textured_cube.mtl", "cube_texture.ppm"}) {
        const qsizetype at = clientLog.indexOf(QStringLiteral("Received OK ") + QString::number(0) +
                                               QStringLiteral(" KB, ") + QLatin1String(file));
        const qsizetype anyAt = at >= 0 ? at : clientLog.indexOf(QStringLiteral(" KB, ") + QLatin1String(file));
        EXPECT_GE(anyAt, 0) << file;
        EXPECT_LT(anyAt, clientLog.indexOf(QStringLiteral("Opening project OK ["))) << file;
    }

    // The server lets the screen go: the client shows the cube textured.
    {
        auto thaw = Start({QStringLiteral(".FREEZESCREEN_OFF")});
        ASSERT_TRUE(thaw->waitForFinished(kProgramTimeoutMs));
    }
    QImage clientShot;
    const bool textured = zeltest::WaitUntil(
        [&] {
            clientLog += QString::fromUtf8(client.readAllStandardError());
            serverLog += QString::fromUtf8(server->readAllStandardError());
            clientShot = clientScreen.Screen();
            return !clientShot.isNull() && netProgramShowsTexels(clientShot);
        },
        kProgramTimeoutMs);
    // The output windows, each saved on its own.
    const QRect clientOutput = WindowNamed(QStringLiteral("^Screen$"), nullptr, clientScreen.Display);
    const QRect serverOutput = WindowNamed(QStringLiteral("^Screen$"));
    const QImage serverShot = Screen();
    EXPECT_TRUE(clientShot.copy(clientOutput.isEmpty() ? clientShot.rect() : clientOutput)
                    .save(zeltest::screenshotPath(QStringLiteral("netlink_client_output"))));
    EXPECT_TRUE(serverShot.copy(serverOutput.isEmpty() ? serverShot.rect() : serverOutput)
                    .save(zeltest::screenshotPath(QStringLiteral("netlink_server_output"))));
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
    const QRect clientCube = netProgramTexelBox(clientShot, clientOutput);
    EXPECT_FALSE(clientCube.isEmpty());
    EXPECT_LT(clientCube.right(), clientOutput.center().x()) << clientCube.x() << "+" << clientCube.width();
    EXPECT_GT(clientCube.left(), clientOutput.left()) << clientCube.x() << "+" << clientCube.width();
    if (!textured) {
        // The whole client log beside the pictures, for reading the failure.
        QFile dump(zeltest::screenshotPath(QStringLiteral("netlink_client_log")) + QStringLiteral(".txt"));
        if (dump.open(QIODevice::WriteOnly)) dump.write(clientLog.toUtf8());
    }
    EXPECT_TRUE(textured) << clientLog.right(6000).toStdString();
    // Opened, the project finds every file of the model (before, the file
    // check's own search misses what it is about to fetch).
    const QString opened = clientLog.mid(clientLog.indexOf(QStringLiteral("Opening project [")));
    EXPECT_FALSE(opened.contains(QStringLiteral("Searching FAILED for [") + FHome.filePath(QStringLiteral("media/"))))
        << opened.left(6000).toStdString();

    // The warp edited on the server goes to the client again, which applies
    // its heads once more.
    const QByteArray edited =
        "[ZEL_WARP_Global]\r\nVersion=1\r\nGridResolutionX=8\r\nGridResolutionY=8\r\n; edited\r\n";
    const qsizetype appliedBefore = clientLog.count(QStringLiteral("Updating Multihead configuration OK"));
    ASSERT_TRUE(netProgramWrite(warp, edited));
    EXPECT_TRUE(clientSays(QStringLiteral("Q-Received file OK (") + QString::number(edited.size()) +
                           QStringLiteral(" bytes): ") + warp))
        << linesWith(serverLog, QStringLiteral("preset file")) << "\n"
        << clientLog.right(3000).toStdString();
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            clientLog += QString::fromUtf8(client.readAllStandardError());
            return clientLog.count(QStringLiteral("Updating Multihead configuration OK")) > appliedBefore;
        },
        kProgramTimeoutMs));
    QFile again(received.fileName());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), edited);

    // The server's black screen goes to the client, whose output fades to
    // black and back with it.
    const auto clientOutputShows = [&](const std::function<bool(const QImage&)>& Check) {
        return zeltest::WaitUntil(
            [&] {
                clientLog += QString::fromUtf8(client.readAllStandardError());
                serverLog += QString::fromUtf8(server->readAllStandardError());
                clientShot = clientScreen.Screen();
                return !clientShot.isNull() && Check(clientShot.copy(clientOutput));
            },
            kProgramTimeoutMs);
    };
    // The picture above the status line (which says "BS") is dark.
    const auto allDark = [](const QImage& Output) {
        for (int y = 0; y < Output.height() * 85 / 100; y += 3)
            for (int x = 0; x < Output.width(); x += 3)
                if (qGray(Output.pixel(x, y)) > 12) return false;
        return true;
    };
    {
        auto black = Start({QStringLiteral(".BLACKSCREEN_ON=300")});
        ASSERT_TRUE(black->waitForFinished(kProgramTimeoutMs));
    }
    const bool clientBlack = clientOutputShows(allDark);
    clientShot.copy(clientOutput).save(zeltest::screenshotPath(QStringLiteral("netlink_client_black")));
    EXPECT_TRUE(clientBlack) << linesWith(clientLog, QStringLiteral("black")) << "\n--- server:\n"
                             << linesWith(serverLog, QStringLiteral("black"));
    {
        auto back = Start({QStringLiteral(".BLACKSCREEN_OFF=300")});
        ASSERT_TRUE(back->waitForFinished(kProgramTimeoutMs));
    }
    EXPECT_TRUE(clientOutputShows([](const QImage& Output) {
        return !netProgramTexelBox(Output, Output.rect()).isEmpty();
    })) << clientLog.right(3000).toStdString();

    // The server closes its project: the client closes its copy.
    const qsizetype closedBefore = clientLog.count(QStringLiteral("Closing project OK [") + downloads);
    {
        auto close = Start({QStringLiteral(".CLOSEPROJECT_ACTIVE")});
        ASSERT_TRUE(close->waitForFinished(kProgramTimeoutMs));
    }
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            clientLog += QString::fromUtf8(client.readAllStandardError());
            serverLog += QString::fromUtf8(server->readAllStandardError());
            return clientLog.count(QStringLiteral("Closing project OK [") + downloads) > closedBefore;
        },
        kProgramTimeoutMs))
        << linesWith(clientLog, QStringLiteral("project")) << "\n--- server:\n"
        << linesWith(serverLog, QStringLiteral("Closing project"));
}

// The server alone, its local screen set to the preset's second head
// (windowed) and to preview mode: its output draws that head only, the cube
// left of its middle, and a black screen leaves the picture there.
TEST_F(NETServerClientProgram, TheLocalScreenDrawsItsOwnHeadAndIgnoresTheBlackScreenInPreviewMode) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    const quint16 port = netProgramFreePortPair();
    ASSERT_NE(port, 0);
    const QString root = FHome.filePath(QStringLiteral("root/mirevo standard/"));
    ASSERT_TRUE(netProgramWrite(root + QStringLiteral("Configuration/mirevo_zuzezuvo.INI"),
                                QStringLiteral("[Global Settings]\nSoftware-Version=600\n"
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
        if (server->state() != QProcess::NotRunning) Terminate(*server);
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
    EXPECT_NEAR(statusBlack.right(), statusLive.right(), 2) << "the status line is longer with the black screen on";
    shot.copy(output).save(zeltest::screenshotPath(QStringLiteral("netlink_server_preview_black")));
}

}  // namespace
