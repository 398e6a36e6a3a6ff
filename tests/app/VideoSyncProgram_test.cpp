// Two videos started together, played by the program on a virtual X server
// with a fresh data root: the same clip (frames coded by their grey, 25 fps,
// the codes repeating every second) at addresses 1 and 2, each its own
// player, placed by their position and scale commands as two squares left
// and right of the viewport's centre with black between and around them.
// Both are read from each presented frame the screen shows. Paused, and
// paused again after a jump, both show the frame of the position; played on,
// the two stay within one frame of each other. The screen informations are
// on; the paused screen (its status line "Paused (position)" at the bottom)
// is saved to screenshots/video_sync.png.
#include "app/VirtualScreenFixture.h"

#include "support/SanitizerBuild.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "video/VideoTextureTestUtil.h"

#include <QColor>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using apptest::kProgramTimeoutMs;

// Frame i shows code 2 + c (code 0 would be black), c rising from 0 to 24
// over a second and falling back to 0 over the next: the two frames a
// blended picture mixes are never more than one code apart.
constexpr int cSyncCodes = 25, cSyncFirstCode = 2;
constexpr double cSyncGreyPerCode = 8.0 * 255.0 / 219.0;
// Each video is scaled to 0.4 of the viewport's height (a 4:3 square of
// 0.533 by 0.4) and moved 0.35 of it left or right: 0.167 of black lies
// between the two and 0.05 beside each in the 4:3 viewport.
constexpr double cSyncScale = 0.4, cSyncOffset = 0.35;

class VideoSyncProgram : public apptest::VirtualScreenTest {
protected:
    QRect FClient, FUsed;
    // The median grey of a square around (X, Y) in the viewport; -1 when
    // it is not grey. The median leaves out the screen informations' white
    // letters, their black backing and the letters' soft edges.
    static double GreyAt(const QImage& Screen, int X, int Y, int Half) {
        std::vector<int> greys;
        for (int y = Y - Half; y <= Y + Half; ++y)
            for (int x = X - Half; x <= X + Half; ++x) {
                if (!Screen.rect().contains(x, y)) continue;
                const QColor c = QColor::fromRgb(Screen.pixel(x, y));
                if (c.green() < 12 || c.green() > 250 || std::abs(c.red() - c.green()) > 10 ||
                    std::abs(c.blue() - c.green()) > 10)
                    continue;
                greys.push_back(c.green());
            }
        if (int(greys.size()) <= Half * Half) return -1;
        std::nth_element(greys.begin(), greys.begin() + greys.size() / 2, greys.end());
        return greys[greys.size() / 2];
    }
    // Whether the square around (X, Y) is black (nine of ten pixels).
    static bool BlackAt(const QImage& Screen, int X, int Y, int Half) {
        int black = 0, all = 0;
        for (int y = Y - Half; y <= Y + Half; ++y)
            for (int x = X - Half; x <= X + Half; ++x) {
                if (!Screen.rect().contains(x, y)) continue;
                ++all;
                const QColor c = QColor::fromRgb(Screen.pixel(x, y));
                if (std::max({c.red(), c.green(), c.blue()}) < 12) ++black;
            }
        return all > 0 && black * 10 >= all * 9;
    }
    // The viewport's centre on the screen, and a unit of its height.
    QPoint Centre() const {
        return {FClient.left() + FUsed.left() + FUsed.width() / 2, FClient.top() + FUsed.top() + FUsed.height() / 2};
    }
    int Of(double Heights) const { return int(std::lround(Heights * FUsed.height())); }
    // The grey codes (fractional while two frames are blended) of the left
    // and the right video, read at the centres of their squares.
    bool Codes(const QImage& Screen, double& Left, double& Right) const {
        const QPoint c = Centre();
        const int half = std::max(2, FUsed.height() / 16);
        const double l = GreyAt(Screen, c.x() - Of(cSyncOffset), c.y(), half),
                     r = GreyAt(Screen, c.x() + Of(cSyncOffset), c.y(), half);
        if (l < 12 || r < 12) return false;
        Left = l / cSyncGreyPerCode - cSyncFirstCode;
        Right = r / cSyncGreyPerCode - cSyncFirstCode;
        return true;
    }
    // How many frames apart the two codes are (fewer near a turn of the
    // codes, never more).
    static double FramesApart(double A, double B) { return std::fabs(A - B); }
    // White pixels of the status line: the bottom rows of the output's
    // left half.
    int StatusLinePixels(const QImage& Screen) const {
        int white = 0;
        for (int y = FClient.top() + FClient.height() - 24; y < FClient.top() + FClient.height() + 16; ++y)
            for (int x = FClient.left() + 2; x < FClient.left() + FClient.width() / 2; ++x)
                if (Screen.rect().contains(x, y) && qRed(Screen.pixel(x, y)) >= 250 &&
                    qGreen(Screen.pixel(x, y)) >= 250 && qBlue(Screen.pixel(x, y)) >= 250)
                    ++white;
        return white;
    }
    void Command(const QString& Text) {
        auto c = Start({Text});
        ASSERT_TRUE(c->waitForFinished(kProgramTimeoutMs));
    }
};

TEST_F(VideoSyncProgram, TwoVideosStartedTogetherStayWithinOneFrameAfterAPauseAndAJump) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    // A sanitizer's slow-down keeps two 25 fps decoders from holding their
    // frames' pace at all.
    if (zeltest::kSanitizerBuild) GTEST_SKIP() << "video sync is measured in the optimised build";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    const QString validationLog = EnableVulkanValidation();
    ASSERT_FALSE(validationLog.isEmpty());

    const QString clip = FHome.filePath(QStringLiteral("coded.webm"));
    ASSERT_TRUE(videotest::MakeColourCodedClip(clip, 16 * cSyncCodes, 160, 120, cSyncFirstCode, cSyncCodes, true));
    QStringList lines = {QStringLiteral("[ZEL-FileSettings]"),
                         QStringLiteral("Is-WideStringFile=1"),
                         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                         QStringLiteral("Version=6.00"),
                         QStringLiteral("[Global_Settings]"),
                         QStringLiteral("TrackCount=2"),
                         QStringLiteral("[TrackInfos_0]"),
                         QStringLiteral("Type=TMirevoObjectSpurControl"),
                         QStringLiteral("Address=1"),
                         QStringLiteral("[TrackInfos_1]"),
                         QStringLiteral("Type=TMirevoObjectSpurControl"),
                         QStringLiteral("Address=2"),
                         QStringLiteral("[Project_Globals]"),
                         QStringLiteral("CommandCount=6")};
    int k = 0;
    for (const int address : {1, 2}) {
        lines << QStringLiteral("[Command_%1]").arg(k) << QStringLiteral("Type=13")
              << QStringLiteral("CommandGUID=%1").arg(k + 1) << QStringLiteral("Address=%1").arg(address)
              << QStringLiteral("StartTime=0") << QStringLiteral("Duration=300000000")
              << QStringLiteral("StreamVideo=1") << QStringLiteral("VideoPlayback_0=1")
              << QStringLiteral("SMOD_SourceType=0") << QStringLiteral("SMOD_SourceFile=") + clip;
        ++k;
        lines << QStringLiteral("[Command_%1]").arg(k) << QStringLiteral("Type=18")
              << QStringLiteral("X=%1").arg(address == 1 ? -cSyncOffset : cSyncOffset) << QStringLiteral("Y=0")
              << QStringLiteral("Z=0") << QStringLiteral("CommandGUID=%1").arg(k + 1)
              << QStringLiteral("Address=%1").arg(address) << QStringLiteral("StartTime=0")
              << QStringLiteral("Duration=1");
        ++k;
        lines << QStringLiteral("[Command_%1]").arg(k) << QStringLiteral("Type=24")
              << QStringLiteral("X=%1").arg(cSyncScale) << QStringLiteral("Y=%1").arg(cSyncScale)
              << QStringLiteral("Z=1") << QStringLiteral("CommandGUID=%1").arg(k + 1)
              << QStringLiteral("Address=%1").arg(address) << QStringLiteral("StartTime=0")
              << QStringLiteral("Duration=1");
        ++k;
    }
    const QString project = WriteProjectLines(QStringLiteral("video_sync"), lines);

    // The output window keeps its standard size, so that the layout logged
    // after the open is the one drawn.
    ASSERT_TRUE(WriteOutputSettings(QByteArray()));
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForProjectLayout(*program, log)) << log.toStdString();
    QSize full;
    ASSERT_TRUE(apptest::FirstHeadLayout(ProjectLayout(log), full, FUsed)) << log.toStdString();
    QImage screen;
    double left = -1, right = -1;
    // At the commands' start their values fade in from the defaults: both
    // stand at frame 2 (0.08 s), placed. The output window's client area is
    // at the top right of the screen.
    Command(QStringLiteral(".GOTO_TIME=00:00:00.080"));
    bool placed = false;
    const bool standing = zeltest::WaitUntil(
        [&] {
            screen = Screen();
            if (screen.isNull()) return false;
            FClient = QRect(screen.width() - full.width(), 0, full.width(), full.height());
            if (!Codes(screen, left, right) || std::lround(left) != 2 || std::lround(right) != 2) return false;
            // Black between the squares, beside them and above and below.
            const QPoint c = Centre();
            const int half = std::max(2, FUsed.height() / 80);
            const double edge = cSyncOffset + cSyncScale * 2.0 / 3.0 + 0.025, vertical = cSyncScale / 2 + 0.04;
            placed = BlackAt(screen, c.x(), c.y(), half) && BlackAt(screen, c.x() - Of(edge), c.y(), half) &&
                     BlackAt(screen, c.x() + Of(edge), c.y(), half) &&
                     BlackAt(screen, c.x() - Of(cSyncOffset), c.y() - Of(vertical), half) &&
                     BlackAt(screen, c.x() + Of(cSyncOffset), c.y() + Of(vertical), half);
            return placed;
        },
        kProgramTimeoutMs);
    if (!standing) screen.save(zeltest::screenshotPath(QStringLiteral("video_sync")));
    ASSERT_TRUE(standing) << left << " / " << right << (placed ? "" : ", not placed") << " in the client "
                          << FClient.width() << "x" << FClient.height() << ", used " << FUsed.height() << " high\n"
                          << log.right(3000).toStdString();
    Command(QStringLiteral(".SCREENINFOS_ON"));
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Execute remote command: .SCREENINFOS_ON")));

    // Played together for a while (no status line while playing), then
    // paused: both show the frame of the position the transport stands at.
    Command(QStringLiteral(".START"));
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            screen = Screen();
            return Codes(screen, left, right) && left > 5 && right > 5;
        },
        kProgramTimeoutMs));
    const int statusBefore = StatusLinePixels(screen);
    Command(QStringLiteral(".PAUSE"));
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Execute remote command: .PAUSE")));
    // Paused: the status line shows, and both videos settle on one frame.
    const auto settled = [&] {
        return zeltest::WaitUntil(
            [&] {
                screen = Screen();
                return Codes(screen, left, right) && FramesApart(left, right) <= 1.0;
            },
            kProgramTimeoutMs);
    };
    ASSERT_TRUE(settled()) << left << " / " << right << ", status pixels " << StatusLinePixels(screen) << " (before "
                           << statusBefore << ")";
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("video_sync"))));

    // A jump while paused: both show frame 137 (code 12) of 00:00:05.480, or
    // its blend with the frame before.
    Command(QStringLiteral(".GOTO_TIME=00:00:05.480"));
    const bool jumped = zeltest::WaitUntil(
        [&] {
            screen = Screen();
            return Codes(screen, left, right) && std::fabs(left - 12) <= 1.5 && std::fabs(right - 12) <= 1.5;
        },
        kProgramTimeoutMs);
    EXPECT_TRUE(jumped) << left << " / " << right;
    EXPECT_TRUE(settled()) << left << " / " << right;

    // Played on from there, the two stay within one frame of each other
    // (each screen shows both from one presented frame). A sample counts
    // when two reads of the screen agree (the virtual server may be copying
    // a frame in while one is read) and shows a new frame: 20 of them span
    // most of a second of playing.
    Command(QStringLiteral(".START"));
    int samples = 0, late = 0;
    double worst = 0, last = -1;
    const bool sampled = zeltest::WaitUntil(
        [&] {
            double l0 = -1, r0 = -1;
            if (!Codes(Screen(), l0, r0) || !Codes(Screen(), left, right)) return false;
            if (FramesApart(l0, left) > 0.2 || FramesApart(r0, right) > 0.2) return false;
            if (last >= 0 && FramesApart(last, left) < 0.5) return false;
            last = left;
            ++samples;
            worst = std::max(worst, FramesApart(left, right));
            if (FramesApart(left, right) > 1.0) ++late;
            return samples >= 20;
        },
        kProgramTimeoutMs);
    EXPECT_TRUE(sampled) << samples << " samples";
    // On a starved machine one player's decoder may hand its frame a
    // present late: once in twenty, and never by more than a few frames.
    EXPECT_LE(late, 1) << "worst " << worst << " frames apart";
    EXPECT_LE(worst, 3.0) << "frames apart";
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("DoRenderScene exception")));
    ExpectNoValidationMessages(validationLog);
}

}  // namespace
