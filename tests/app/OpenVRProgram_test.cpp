// The program on a virtual X server with a fresh data root whose rendered
// multi-head preset has VR output switched on. As instance-link client of a
// test server that hands it a head configuration (also with VR on), the
// program renders in windowed multi-head mode: the renderer loads the OpenVR
// bridge beside the program, which finds no headset (init error 208), logs
// it, and the renderer keeps drawing into the output window (checked on the
// screen after a resize that re-initialises it;
// screenshots/openvr_no_headset.png).
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

const QString cVRNetEnd = QStringLiteral("\u00B0||\u00B0");
const QString cVRNetDeg = QStringLiteral("\u00B0");

QByteArray vrNetUtf16(const QString& Text) {
    return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

// Fields of the link's text forms, each followed by ";".
QString vrNetFields(const QStringList& Fields) { return Fields.join(QLatin1Char(';')) + QLatin1Char(';'); }

// The head configuration a server sends its client: one 16:9 head, VR output
// on (OpenVR), no soft edges, masks or warps.
QString vrHeadConfigMessage() {
    const QString wide = QStringLiteral("1.77777779102325");
    const QStringList main = {QStringLiteral("0"),  // Mode
                              QStringLiteral("0"),
                              QStringLiteral("0"),
                              QStringLiteral("0"),  // masks, automatic, fit
                              QStringLiteral("0"),
                              QStringLiteral("0"),  // aspect ratios from the project
                              wide,
                              wide,
                              wide,
                              QStringLiteral("1"),
                              QStringLiteral("1"),  // aspect ratios, correction, zoom
                              QStringLiteral("0"),
                              QStringLiteral("0"),
                              QStringLiteral("0"),
                              QStringLiteral("0"),  // overlaps, offsets
                              QStringLiteral("0"),  // centre brightness
                              QStringLiteral("0"),
                              QStringLiteral("0"),  // expand view
                              QStringLiteral("0"),
                              QStringLiteral("1"),
                              QStringLiteral("1"),  // viewport zoom
                              QStringLiteral("0"),
                              QStringLiteral("0"),
                              QStringLiteral("0"),  // position offset
                              QStringLiteral("0"),
                              QStringLiteral("1"),
                              QStringLiteral("1"),  // per-head zoom
                              QStringLiteral("0"),
                              QStringLiteral("0"),  // viewing angle
                              QStringLiteral("0"),
                              QStringLiteral("1"),
                              QStringLiteral("1"),  // world scaling, merker
                              QStringLiteral("0"),
                              QStringLiteral("0"),
                              QStringLiteral("0"),
                              QStringLiteral("0"),
                              QStringLiteral("0"),
                              QStringLiteral("0"),
                              QStringLiteral("0"),
                              QStringLiteral("0"),
                              QStringLiteral("0"),   // stereo
                              QStringLiteral("-1"),  // VR_Enabled
                              QStringLiteral("0"),   // eye projection
                              QStringLiteral("0"),   // VR_Type: OpenVR
                              QStringLiteral("1")};  // NumHeads_Y
    QStringList head = {QStringLiteral("0"), QStringLiteral("VR head"), QStringLiteral("clBlack"), QStringLiteral("0"),
                        QStringLiteral("0"), QStringLiteral("0"),       QStringLiteral("0"),       QStringLiteral("0"),
                        QStringLiteral("0"), QStringLiteral("1"),       QStringLiteral("1")};  // id .. view zoom
    for (int i = 0; i < 7; ++i) head << QStringLiteral("0");   // camera direction, position, angle
    for (int i = 0; i < 15; ++i) head << QStringLiteral("0");  // soft-edge areas, corrections, offsets
    head << QStringLiteral("0") << QString();                  // warp
    for (int i = 0; i < 5; ++i) head << QString();             // mask names
    for (int i = 0; i < 4; ++i) head << QStringLiteral("0");   // mask warps on
    for (int i = 0; i < 4; ++i) head << QString();             // mask warp names
    head << QStringLiteral("0");                               // colour management off
    for (int i = 0; i < 23; ++i) head << QStringLiteral("1");
    return QStringLiteral("^SendHeadConfig=[#Name:(Head 1) of VR#NumHeads:1#<ZEL_NET_PresetConfig_1.007>") +
           vrNetFields(main) + QStringLiteral("<ZEL_LAN_HeadConfig_6.00>") + vrNetFields(head) + u']' + cVRNetEnd;
}

// The server's side of the link, as far as a client needs it to take a head
// configuration: the identification, the complete status (stopped, no
// project) and the head configuration once the client asked for the status.
class TVRLinkServer {
public:
    TVRLinkServer() {
        for (quint16 p = 47900; p < 48500 && !Port; p += 2) {
            if (!Cmd.listen(QHostAddress::LocalHost, p)) continue;
            if (Stream.listen(QHostAddress::LocalHost, quint16(p + 1)))
                Port = p;
            else
                Cmd.close();
        }
        QObject::connect(&Cmd, &QTcpServer::newConnection, [this] {
            CmdConn = Cmd.nextPendingConnection();
            QObject::connect(CmdConn, &QTcpSocket::readyRead, [this] { OnCommand(CmdConn->readAll()); });
            Send(QStringLiteral("^Authentification:602") + cVRNetEnd);
        });
        QObject::connect(&Stream, &QTcpServer::newConnection, [this] {
            QTcpSocket* s = Stream.nextPendingConnection();
            QObject::connect(s, &QTcpSocket::readyRead, [s] { s->readAll(); });
        });
        // A server repeats its identification request, which keeps the
        // client's connection alive.
        Identify.setInterval(10000);
        QObject::connect(&Identify, &QTimer::timeout,
                         [this] { Send(QStringLiteral("^Authentification:602") + cVRNetEnd); });
        Identify.start();
    }
    void Send(const QString& Text) {
        if (CmdConn) CmdConn->write(vrNetUtf16(Text));
    }

    quint16 Port = 0;
    QTcpServer Cmd, Stream;
    QTcpSocket* CmdConn = nullptr;
    bool HeadConfigSent = false;
    QTimer Identify;

private:
    void OnCommand(const QByteArray& Bytes) {
        FPending += Bytes;
        const qsizetype even = FPending.size() & ~qsizetype(1);
        FInput += QString(reinterpret_cast<const QChar*>(FPending.constData()), even / 2);
        FPending.remove(0, even);
        while (true) {
            const qsizetype start = FInput.indexOf(QLatin1Char('^'));
            const qsizetype deg = start < 0 ? -1 : FInput.indexOf(cVRNetDeg, start);
            if (deg < 0) return;
            const qsizetype end = FInput.mid(deg, 4) == cVRNetEnd ? deg + 4 : deg + 1;
            const QString message = FInput.mid(start, end - start);
            FInput.remove(0, end);
            if (message == QStringLiteral("^RequestCompleteStatus") + cVRNetDeg) {
                Send(QStringLiteral("^DeliverCompleteStatus:CS1;0;0;1.0000000;") +
                     QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) +
                     QStringLiteral(";0;-1;0;") + cVRNetEnd);
                if (!HeadConfigSent) {
                    HeadConfigSent = true;
                    Send(vrHeadConfigMessage());
                }
            } else if (message == QStringLiteral("^RequestProjectName") + cVRNetDeg) {
                Send(QStringLiteral("^SendProjectName=0;0;0;") + cVRNetEnd);
            }
        }
    }
    QByteArray FPending;
    QString FInput;
};

class OpenVRProgram : public apptest::VirtualScreenTest {};

TEST_F(OpenVRProgram, WithoutAHeadsetTheRendererLogsInitError208AndGoesOnDrawing) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    TVRLinkServer server;
    ASSERT_NE(server.Port, 0);
    const QString root = FHome.filePath(QStringLiteral("root"));
    const QString ini = root + QStringLiteral("/mirevo standard/Configuration/mirevo_zuzezuvo.INI");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).absolutePath()));
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[Global Settings]\nPath_ClientProjects=%1\n[ZEL_LAN_CLIENT_Settings]\n"
                                  "Host=127.0.0.1\nPort=%2\nEnabled=1\n")
                       .arg(root + QStringLiteral("/Downloads/"))
                       .arg(server.Port)
                       .toUtf8());
    }
    // VR output switched on in the preset the renderer draws with (unnamed,
    // so its own file is the bare extension).
    const QString presets = root + QStringLiteral("/mirevo standard/Presets/Multihead/");
    ASSERT_TRUE(QDir().mkpath(presets));
    {
        QFile file(presets + QStringLiteral(".ZEL_MultiHeadPreset"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[MAPCP_GlobalSettings]\nAdaptersCount=1\nVR_Enabled=1\nVR_Type=0\n");
    }
    auto program = Start({});
    const auto stop = qScopeGuard([&] {
        if (program->state() != zeltest::SpawnedProcess::NotRunning) Terminate(*program);
    });
    QString log;
    const auto logged = [&](const QString& Line) {
        log += QString::fromUtf8(program->readAllStandardError());
        return log.contains(Line);
    };
    // The link hands the head configuration over; the next viewport
    // adjustment starts VR output, which finds no headset.
    const QString noHeadset = QStringLiteral("ZEL OpenVR Manager: Initialing OpenVR FAILED (208)");
    ASSERT_TRUE(zeltest::WaitUntil([&] { return logged(noHeadset); }, apptest::kProgramTimeoutMs))
        << "head configuration sent: " << server.HeadConfigSent << "\n"
        << [&] {
               // The link's and the renderer's lines, without the sound lines.
               QStringList lines = log.split(u'\n');
               lines.removeIf([](const QString& L) {
                   return L.contains(QStringLiteral("WaveMixer")) || L.contains(QStringLiteral("streamingMEDIA"));
               });
               return lines.join(u'\n').right(8000).toStdString();
           }();
    EXPECT_TRUE(log.contains(QStringLiteral("ZEL OpenVR Manager loaded."))) << log.right(4000).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Loading ZEL_OpenVR_DLL error")));

    // The renderer goes on: a resized output window re-initialises it (VR is
    // tried again and again finds no headset), and the window shows the
    // composed frames (the background, black) at its new size.
    auto resize = Start({QStringLiteral(".SCREEN_SETSIZE=480x320")});
    ASSERT_TRUE(resize->waitForFinished(apptest::kProgramTimeoutMs));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return logged(QStringLiteral("Renderer_Initialize: swap chain 480 x 320")); },
                                   apptest::kProgramTimeoutMs))
        << log.right(4000).toStdString();
    // The output window (top right in the standard arrangement) shows the
    // composed frames; the server's own background is a pattern.
    QImage screen;
    int black = 0, other = 0;
    const auto composed = [&] {
        screen = Screen();
        if (screen.isNull()) return false;
        black = other = 0;
        for (int y = screen.height() / 20; y < screen.height() * 3 / 10; y += 4)
            for (int x = screen.width() * 65 / 100; x < screen.width() * 95 / 100; x += 4)
                ++((screen.pixel(x, y) & 0xFFFFFF) == 0 ? black : other);
        return black > 0 && other == 0;
    };
    EXPECT_TRUE(zeltest::WaitUntil(composed, apptest::kProgramTimeoutMs)) << black << " black, " << other << " other";
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("openvr_no_headset"))));
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("Init_BackbufferTexture_Data() Exception")));
    EXPECT_FALSE(log.contains(QStringLiteral("Internal_Present exception")));
}

}  // namespace
