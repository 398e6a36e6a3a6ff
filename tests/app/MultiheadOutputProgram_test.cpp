// The program on a virtual X server with a fresh data root whose settings
// switch multi-head output on and whose current preset holds two heads side
// by side: the output window is split into the two heads' cells, each
// letterboxed to the heads' 4:3 and aligned as its head asks (head 1 to the
// top), and each head draws its own part of the scene: a red picture in the
// middle of the scene is cut at the seam, its left half at the right edge of
// head 0, its right half at the left edge of head 1
// (screenshots/multihead_side_by_side.png), in a window and full screen
// (multihead_side_by_side_fullscreen.png), and with the "Automatic: Left ->
// Right" arrangement's own offsets in place of the heads' (windowed,
// multihead_side_by_side_automatic.png). The picture's render states are
// not built anew for each head.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QWebSocket>

#include <cmath>

namespace {

using apptest::kProgramTimeoutMs;

struct TMultiheadLoggedHead {
    QRect Full, Used;
};

// The heads of the last viewport adjustment that logged Count heads.
bool multiheadLoggedHeads(const QString& Log, int Count, std::vector<TMultiheadLoggedHead>& Heads) {
    const QRegularExpression line(
        QStringLiteral(R"(Head\[(\d+)\]: Full\[(\d+), (\d+), (\d+), (\d+)\] Used\[(\d+), (\d+), (\d+), (\d+)\])"));
    std::vector<TMultiheadLoggedHead> found(static_cast<size_t>(Count));
    int seen = 0;
    for (auto it = line.globalMatch(Log); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int head = m.captured(1).toInt();
        if (head >= Count) return false;
        const auto rect = [&m](int First) {
            return QRect(m.captured(First).toInt(), m.captured(First + 1).toInt(), m.captured(First + 2).toInt(),
                         m.captured(First + 3).toInt());
        };
        found[size_t(head)] = {rect(2), rect(6)};
        if (head == Count - 1) {
            Heads = found;
            ++seen;
        }
    }
    return seen > 0;
}

// The used rectangle of a cell for 4:3, by hand: letterboxed, centred, then
// moved to the top when Top.
QRect multiheadUsedByHand(const QRect& Cell, bool Top) {
    QRect used = Cell;
    const double aspect = 4.0 / 3.0;
    if (aspect >= double(Cell.width()) / Cell.height()) {
        const int height = int(std::nearbyint(Cell.width() / aspect));
        if (Cell.height() - height > 1) {
            used.setTop(Cell.top() + (Cell.height() - height) / 2);
            used.setHeight(height);
        }
    } else {
        const int width = int(std::nearbyint(Cell.height() * aspect));
        if (Cell.width() - width > 1) {
            used.setLeft(Cell.left() + (Cell.width() - width) / 2);
            used.setWidth(width);
        }
    }
    if (Top) used.moveTop(Cell.top());
    return used;
}

QRect multiheadRedBox(const QImage& Screen, const QRect& Where) {
    return apptest::PixelBox(Screen, Where,
                             [](const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; });
}

class MultiheadOutputProgram : public apptest::VirtualScreenTest {
protected:
    std::unique_ptr<zeltest::SpawnedProcess> StartSideBySide(const QByteArray& Preset, QString& Log,
                                                             std::vector<TMultiheadLoggedHead>& Heads);
    // The two heads' cells are the back buffer's halves, their used areas
    // as computed by hand, and the red picture in the middle of the scene is
    // cut at the seam. The back buffer is the screen (FullScreen) or the
    // output window's client area at the screen's right edge.
    void CheckSplitAtTheSeam(const std::vector<TMultiheadLoggedHead>& Heads, bool FullScreen, const QString& Shot,
                             const QString& Log) {
        const QRect& cell0 = Heads[0].Full;
        const QRect& cell1 = Heads[1].Full;
        EXPECT_EQ(cell0.topLeft(), QPoint(0, 0));
        EXPECT_EQ(cell1.topLeft(), QPoint(cell0.width(), 0));
        EXPECT_EQ(cell1.size(), cell0.size());
        EXPECT_EQ(Heads[0].Used, multiheadUsedByHand(cell0, false));
        EXPECT_EQ(Heads[1].Used, multiheadUsedByHand(cell1, true));
        const QSize backBuffer(cell1.right() + 1, cell1.bottom() + 1);
        QImage screen;
        QRect area, red0, red1;
        const auto split = [&] {
            screen = Screen();
            if (screen.isNull()) return false;
            const QPoint origin = FullScreen ? QPoint(0, 0) : QPoint(screen.width() - backBuffer.width(), 0);
            area = QRect(origin, backBuffer).intersected(screen.rect());
            red0 = multiheadRedBox(screen, Heads[0].Used.translated(area.topLeft()));
            red1 = multiheadRedBox(screen, Heads[1].Used.translated(area.topLeft()));
            // Both halves, each as high as a quarter of its head.
            return red0.width() > 4 && red1.width() > 4 && std::abs(red0.height() - Heads[0].Used.height() / 4) <= 3 &&
                   std::abs(red1.height() - Heads[1].Used.height() / 4) <= 3;
        };
        const bool shown = zeltest::WaitUntil(split, kProgramTimeoutMs);
        EXPECT_TRUE(screen.save(zeltest::screenshotPath(Shot)));
        ASSERT_TRUE(shown) << "red in head 0: " << red0.width() << " x " << red0.height()
                           << ", head 1: " << red1.width() << " x " << red1.height() << "\n"
                           << Log.right(3000).toStdString();
        // Half its single-head height (a quarter of the head's), 4:3: in head
        // 0 its left half ends at the head's right edge, in head 1 its right
        // half starts at the head's left edge, each at its head's middle.
        for (int i = 0; i < 2; ++i) {
            const QRect used = Heads[size_t(i)].Used.translated(area.topLeft());
            const QRect& red = i == 0 ? red0 : red1;
            const double h = used.height() / 4.0, w = h * 4.0 / 3.0;
            const double cy = used.top() + used.height() / 2.0;
            SCOPED_TRACE(i);
            EXPECT_NEAR(red.top(), cy - h / 2, 3);
            EXPECT_NEAR(red.bottom() + 1, cy + h / 2, 3);
            EXPECT_NEAR(red.width(), w / 2, 3);
            if (i == 0)
                EXPECT_NEAR(red.right() + 1, used.right() + 1, 2);
            else
                EXPECT_NEAR(red.left(), used.left(), 2);
        }
        // Nothing red outside the two heads' used areas.
        int outside = 0;
        const QRect used0 = Heads[0].Used.translated(area.topLeft()), used1 = Heads[1].Used.translated(area.topLeft());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = QColor::fromRgb(screen.pixel(x, y));
                if (c.red() > 200 && c.green() < 60 && !used0.contains(x, y) && !used1.contains(x, y)) ++outside;
            }
        EXPECT_EQ(outside, 0);
    }
};

TEST_F(MultiheadOutputProgram, VSyncOffPresentsWithoutWaitingOnTheChosenAdapter) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(WriteOutputSettings("VSync=0\nDXGI_AdapterIndex_Device=0\n"));
    auto program = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral(" buffers, present mode "))) << log.right(4000).toStdString();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("\n"))) << log.right(4000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Renderer_Initialize: opened adapter #0: ")))
        << log.right(4000).toStdString();
    const QRegularExpression mode(QStringLiteral(R"(buffers, present mode (\w+))"));
    const QString used = mode.match(log).captured(1);
    // The software driver on the virtual server has modes that do not wait.
    EXPECT_TRUE(used == QStringLiteral("MAILBOX") || used == QStringLiteral("IMMEDIATE")) << used.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("no present mode without waiting")));
    Terminate(*program);
}

// Starts the program with multi-head output on, the current preset Preset
// (two 4:3 heads side by side) and a project with a red picture in the
// middle of the scene, and waits for the two heads' viewports it logs and
// for the picture's time.
std::unique_ptr<zeltest::SpawnedProcess> MultiheadOutputProgram::StartSideBySide(
    const QByteArray& Preset, QString& Log, std::vector<TMultiheadLoggedHead>& Heads) {
    const QString root = FHome.filePath(QStringLiteral("root/mirevo standard/"));
    if (!QDir().mkpath(root + QStringLiteral("Presets/Multihead"))) return nullptr;
    const auto write = [](const QString& File, const QByteArray& Text) {
        QFile f(File);
        return f.open(QIODevice::WriteOnly) && f.write(Text) == Text.size();
    };
    if (!WriteOutputSettings("UseMultihead=1\nWindowedMultihead=1\n") ||
        !write(root + QStringLiteral("Presets/Multihead/Current.ZEL_MultiHeadPreset"), Preset))
        return nullptr;
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    const QString png = FHome.filePath(QStringLiteral("red.png"));
    if (!picture.save(png, "PNG")) return nullptr;
    QStringList lines = ObjectTrackProjectHead(2);
    lines << QStringLiteral("[Command_0]") << QStringLiteral("Type=13") << QStringLiteral("CommandGUID=1")
          << QStringLiteral("Address=1") << QStringLiteral("StartTime=100000000")
          << QStringLiteral("Duration=100000000") << QStringLiteral("ImageFile=") + png;
    lines << QStringLiteral("[Command_1]") << QStringLiteral("Type=24") << QStringLiteral("CommandGUID=2")
          << QStringLiteral("Address=1") << QStringLiteral("StartTime=0") << QStringLiteral("Duration=1")
          << QStringLiteral("X=0.5") << QStringLiteral("Y=0.5") << QStringLiteral("Z=1");
    const QString project = WriteProjectLines(QStringLiteral("multihead_side_by_side"), lines);

    auto program = Start({project});
    if (!WaitForLine(*program, Log, QStringLiteral("Opening project OK [") + project)) return program;
    if (!zeltest::WaitUntil(
            [&] {
                Log += QString::fromUtf8(program->readAllStandardError());
                return multiheadLoggedHeads(Log, 2, Heads);
            },
            kProgramTimeoutMs))
        return program;
    auto go = Start({QStringLiteral(".GOTO_TIME=00:00:15.000")});
    go->waitForFinished(kProgramTimeoutMs);
    return program;
}

// An idle scene (one still picture) of a playing project without v-sync is
// drawn faster than the display's rate (the virtual server's 60 Hz): the
// web server's "fps" channel reports the renderer's average frame rate.
TEST_F(MultiheadOutputProgram, WithoutVSyncAnIdleSceneIsDrawnFasterThanTheDisplay) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    ASSERT_TRUE(WriteOutputSettings(QStringLiteral("VSync=0\nRenderFPS_LimitEnabled=0\n[HTTP Server]\nEnabled=1\n"
                                                   "Interface=127.0.0.1\nPort=%1\n")
                                        .arg(port)
                                        .toUtf8()));
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    const QString png = FHome.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    QStringList lines = ObjectTrackProjectHead(1);
    lines << QStringLiteral("[Command_0]") << QStringLiteral("Type=13") << QStringLiteral("CommandGUID=1")
          << QStringLiteral("Address=1") << QStringLiteral("StartTime=0") << QStringLiteral("Duration=6000000000")
          << QStringLiteral("ImageFile=") + png;
    const QString project = WriteProjectLines(QStringLiteral("vsync_off_idle"), lines);
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    auto start = Start({QStringLiteral(".START")});
    ASSERT_TRUE(start->waitForFinished(kProgramTimeoutMs));

    QWebSocket socket;
    double fps = 0, best = 0;
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& Text) {
        const QJsonObject params = QJsonDocument::fromJson(Text.toUtf8()).object().value("params").toObject();
        if (params.value("channel").toString() == QLatin1String("fps")) {
            fps = params.value("message").toString().toDouble();
            best = std::max(best, fps);
        }
    });
    QElapsedTimer attempt, subscribed;
    // The average settles over a few seconds of frames.
    const bool faster = zeltest::WaitUntil(
        [&] {
            QCoreApplication::processEvents();
            log += QString::fromUtf8(program->readAllStandardError());
            if (socket.state() == QAbstractSocket::UnconnectedState &&
                (!attempt.isValid() || attempt.elapsed() > 250)) {
                attempt.start();
                socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
            }
            if (socket.state() == QAbstractSocket::ConnectedState &&
                (!subscribed.isValid() || subscribed.elapsed() > 1000)) {
                subscribed.start();
                const QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                                          {QStringLiteral("method"), QStringLiteral("sgc@subscribe")},
                                          {QStringLiteral("params"), QJsonObject{{"channel", "fps"}}}};
                socket.sendTextMessage(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
            }
            return fps > 75;
        },
        kProgramTimeoutMs * 2);
    // The log without the web server's lines of the subscriptions asked again.
    QStringList shown;
    for (const QString& line : log.split(QLatin1Char('\n')))
        if (!line.contains(QLatin1String("Subscription"))) shown << line;
    EXPECT_TRUE(faster) << "average frame rate " << fps << " (best " << best << ")\n"
                        << shown.join(QLatin1Char('\n')).right(6000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("present mode MAILBOX")) ||
                log.contains(QStringLiteral("present mode IMMEDIATE")))
        << log.right(3000).toStdString();
    Terminate(*program);
}

TEST_F(MultiheadOutputProgram, TwoHeadsSideBySideEachDrawTheirPartOfTheSceneInTheirOwnViewport) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    // Two 4:3 heads making 8:3; the expanded view fits the scene into the
    // heads at half its single-head size; head 0 sees the scene moved right
    // by one head, head 1 moved left by one.
    QString log;
    std::vector<TMultiheadLoggedHead> heads;
    auto program = StartSideBySide(
        "[MAPCP_GlobalSettings]\nName=Side by side\nAdaptersCount=2\nNumHeads_Y=1\nMode=0\n"
        "Aspectratio_Screen=2.66666674613953\nAspectratio_Head=1.33333337306976\n"
        "Aspectratio_CorrectionFactor=1\nExpandView=1\nExpandView_From_Project=0\n"
        "[AdapterSettings0]\nHeadDescription=Left\nOffset_ViewPlanePositionX=-0.5\n"
        "[AdapterSettings1]\nHeadDescription=Right\nOffset_ViewPlanePositionX=0.5\n"
        "ViewportAdjustment=2\n",
        log, heads);
    ASSERT_TRUE(program);
    ASSERT_EQ(heads.size(), 2u) << log.right(4000).toStdString();

    // Windowed: the output window's client area at the screen's right edge
    // (the heads' outlines cross it).
    CheckSplitAtTheSeam(heads, false, QStringLiteral("multihead_side_by_side"), log);
    if (HasFatalFailure()) return;
    // The heads' targets are other textures of the same formats: the
    // picture's render states, once built, serve both heads in every frame.
    log += QString::fromUtf8(program->readAllStandardError());
    const qsizetype headsAt = log.indexOf(QStringLiteral("Head[1]: Full["));
    EXPECT_LE(log.mid(headsAt).count(QStringLiteral("]: BaseData changed")), 4) << log.right(3000).toStdString();

    // Full screen: the screen's halves are the heads' cells.
    log.clear();
    auto full = Start({QStringLiteral(".FULLSCREEN_ON")});
    ASSERT_TRUE(full->waitForFinished(kProgramTimeoutMs));
    const QSize screenSize = Screen().size();
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            log += QString::fromUtf8(program->readAllStandardError());
            return log.contains(QStringLiteral("Head[1]: Full[%1, 0, %1, %2]")
                                    .arg(screenSize.width() / 2)
                                    .arg(screenSize.height())) &&
                   multiheadLoggedHeads(log, 2, heads);
        },
        kProgramTimeoutMs))
        << log.right(4000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Renderer_Initialize: Fullscreen-multihead... ")));
    CheckSplitAtTheSeam(heads, true, QStringLiteral("multihead_side_by_side_fullscreen"), log);

    Terminate(*program);
}

// The same two heads arranged by "Automatic: Left -> Right": no head holds
// an offset of its own, the arrangement's view-plane step (one head, its
// default) places head 0 left of the middle and head 1 right of it, so the
// picture is cut at the seam as with the manual offsets
// (screenshots/multihead_side_by_side_automatic.png).
TEST_F(MultiheadOutputProgram, AnAutomaticLeftToRightPresetOffsetsEachHeadByItsColumn) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    QString log;
    std::vector<TMultiheadLoggedHead> heads;
    auto program = StartSideBySide(
        "[MAPCP_GlobalSettings]\nName=Automatic\nAdaptersCount=2\nNumHeads_Y=1\nMode=1\n"
        "Aspectratio_Screen=2.66666674613953\nAspectratio_Head=1.33333337306976\n"
        "Aspectratio_CorrectionFactor=1\nExpandView=1\nExpandView_From_Project=0\n"
        "[AdapterSettings0]\nHeadDescription=Left\n"
        "[AdapterSettings1]\nHeadDescription=Right\nViewportAdjustment=2\n",
        log, heads);
    ASSERT_TRUE(program);
    ASSERT_EQ(heads.size(), 2u) << log.right(4000).toStdString();
    CheckSplitAtTheSeam(heads, false, QStringLiteral("multihead_side_by_side_automatic"), log);
    Terminate(*program);
}

}  // namespace
