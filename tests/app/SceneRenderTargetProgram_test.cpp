// The program with its main and output window on a virtual X server and a
// fresh data root: object 1 (a red picture) draws into the render target of
// object 2, which the output shows half size, moved right by a quarter of
// the viewport's height. The red picture shows inside object 2 and nowhere
// else (screenshots/scene_render_target.png). Object 3, a green picture
// moved left, samples object 2's texture instead of its own: it shows the
// red picture too and nothing green. Clicks on object 2 in the output
// window pick it, then the next objects around the point by distance
// (object 1, whose centre lies in its target, then object 3), then object 2
// again.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

using apptest::kProgramTimeoutMs;

class SceneRenderTargetProgram : public apptest::VirtualScreenTest {};

struct TRenderTargetFound {
    int Count = 0, Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
};

TRenderTargetFound findRed(const QImage& Screen, const QRect& Area) {
    TRenderTargetFound f;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            const QColor c = QColor::fromRgb(Screen.pixel(x, y));
            if (c.red() < 200 || c.green() > 60 || c.blue() > 60) continue;
            ++f.Count;
            f.Left = std::min(f.Left, x);
            f.Right = std::max(f.Right, x);
            f.Top = std::min(f.Top, y);
            f.Bottom = std::max(f.Bottom, y);
        }
    return f;
}

TEST_F(SceneRenderTargetProgram, AnObjectDrawnIntoAnothersRenderTargetShowsOnItAndAClickPicksTheObjects) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    // Red and green are counted over the whole output.
    ASSERT_TRUE(HidePlayStatus());
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    const QString png = FHome.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    picture.fill(QColor(0, 255, 0));
    const QString greenPng = FHome.filePath(QStringLiteral("green.png"));
    ASSERT_TRUE(picture.save(greenPng, "PNG"));
    QStringList lines = {QStringLiteral("[ZEL-FileSettings]"),
                         QStringLiteral("Is-WideStringFile=1"),
                         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                         QStringLiteral("Version=6.00"),
                         QStringLiteral("[Global_Settings]"),
                         QStringLiteral("TrackCount=3"),
                         QStringLiteral("[TrackInfos_0]"),
                         QStringLiteral("Type=TMirevoObjectSpurControl"),
                         QStringLiteral("Address=1"),
                         QStringLiteral("[TrackInfos_1]"),
                         QStringLiteral("Type=TMirevoObjectSpurControl"),
                         QStringLiteral("Address=2"),
                         QStringLiteral("[TrackInfos_2]"),
                         QStringLiteral("Type=TMirevoObjectSpurControl"),
                         QStringLiteral("Address=3"),
                         QStringLiteral("[Project_Globals]"),
                         QStringLiteral("CommandCount=9")};
    const QStringList commands[] = {
        // Object 1: the picture, half size, into the target of address 1 + 1.
        {QStringLiteral("Type=13"), QStringLiteral("Address=1"), QStringLiteral("Duration=1000000000"),
         QStringLiteral("ImageFile=") + png},
        {QStringLiteral("Type=27"), QStringLiteral("Address=1"), QStringLiteral("Duration=1"),
         QStringLiteral("Rendertarget_RelativeDevice=1")},
        {QStringLiteral("Type=24"), QStringLiteral("Address=1"), QStringLiteral("Duration=1"), QStringLiteral("X=0.5"),
         QStringLiteral("Y=0.5"), QStringLiteral("Z=1")},
        // Object 2: a square 256 x 256 render target, half size, moved right.
        {QStringLiteral("Type=13"), QStringLiteral("Address=2"), QStringLiteral("Duration=1000000000"),
         QStringLiteral("Rendertarget_0=1"), QStringLiteral("ImageTextureSizeX_0=256"),
         QStringLiteral("ImageTextureSizeY_0=256")},
        {QStringLiteral("Type=18"), QStringLiteral("Address=2"), QStringLiteral("Duration=1"), QStringLiteral("X=0.25"),
         QStringLiteral("Y=0"), QStringLiteral("Z=0")},
        {QStringLiteral("Type=24"), QStringLiteral("Address=2"), QStringLiteral("Duration=1"), QStringLiteral("X=0.5"),
         QStringLiteral("Y=0.5"), QStringLiteral("Z=1")},
        // Object 3: its own green picture, sampling level 0 of address 3 - 1.
        {QStringLiteral("Type=13"), QStringLiteral("Address=3"), QStringLiteral("Duration=1000000000"),
         QStringLiteral("ImageFile=") + greenPng, QStringLiteral("TextureFromAnotherObject_Address_0=-1"),
         QStringLiteral("TextureFromAnotherObject_TextureLevel_0=0")},
        {QStringLiteral("Type=18"), QStringLiteral("Address=3"), QStringLiteral("Duration=1"),
         QStringLiteral("X=-0.25"), QStringLiteral("Y=0"), QStringLiteral("Z=0")},
        {QStringLiteral("Type=24"), QStringLiteral("Address=3"), QStringLiteral("Duration=1"), QStringLiteral("X=0.5"),
         QStringLiteral("Y=0.5"), QStringLiteral("Z=1")},
    };
    int k = 0;
    for (const QStringList& c : commands) {
        lines << QStringLiteral("[Command_%1]").arg(k) << c << QStringLiteral("CommandGUID=%1").arg(k + 1)
              << QStringLiteral("StartTime=0");
        ++k;
    }
    const QString project = WriteProjectLines(QStringLiteral("scene_render_target"), lines);

    // The draws into the target and the target's own run under the validation layer.
    const QString validation = EnableVulkanValidation();
    ASSERT_FALSE(validation.isEmpty());
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForProjectLayout(*program, log)) << log.toStdString();
    const QRegularExpression sizes(
        QStringLiteral(R"(Head\[0\]: Full\[0, 0, (\d+), (\d+)\] Used\[(\d+), (\d+), (\d+), (\d+)\])"));
    const QRegularExpressionMatch m = sizes.match(ProjectLayout(log));
    ASSERT_TRUE(m.hasMatch()) << log.toStdString();
    const QSize full(m.captured(1).toInt(), m.captured(2).toInt());
    const QRect used(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    {
        auto go = Start({QStringLiteral(".GOTO_TIME=00:00:15.000")});
        ASSERT_TRUE(go->waitForFinished(kProgramTimeoutMs));
    }

    QImage screen;
    QRect client;
    TRenderTargetFound found, borrowed;
    const bool shown = zeltest::WaitUntil(
        [&] {
            screen = Screen();
            if (screen.isNull()) return false;
            int left = screen.width() - 1;
            while (left > 0 && (screen.pixel(left - 1, 2) & 0xFFFFFF) == 0) --left;
            client = QRect(QPoint(left, 0), full).intersected(screen.rect());
            // Object 2 right of the viewport's centre, object 3 left of it.
            const int middle = client.left() + used.left() + used.width() / 2 + 10;
            found = findRed(screen, QRect(QPoint(middle, client.top()), client.bottomRight()));
            borrowed = findRed(screen, QRect(client.topLeft(), QPoint(middle - 1, client.bottom())));
            return found.Count > 100 && borrowed.Count > 100;
        },
        kProgramTimeoutMs);
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("scene_render_target"))));
    ASSERT_TRUE(shown) << found.Count << " and " << borrowed.Count << " red pixels\n" << log.right(4000).toStdString();
    SCOPED_TRACE(QStringLiteral("client %1,%2, used %3,%4 %5x%6, red %7,%8..%9,%10")
                     .arg(client.left())
                     .arg(client.top())
                     .arg(used.left())
                     .arg(used.top())
                     .arg(used.width())
                     .arg(used.height())
                     .arg(found.Left)
                     .arg(found.Top)
                     .arg(found.Right)
                     .arg(found.Bottom)
                     .toStdString());
    // Object 2: a square of half the viewport's height centred a quarter of
    // that height right of the viewport's centre. The picture fills half
    // the target's height at 4:3: a quarter of the viewport's height high,
    // a third of it wide, in object 2's middle.
    const double h = used.height();
    const double cx = client.left() + used.left() + used.width() / 2.0 + h / 4.0;
    const double cy = client.top() + used.top() + used.height() / 2.0;
    EXPECT_NEAR((found.Left + found.Right + 1) / 2.0, cx, 3);
    EXPECT_NEAR((found.Top + found.Bottom + 1) / 2.0, cy, 3);
    EXPECT_NEAR(found.Bottom - found.Top + 1, h / 4.0, 3);
    EXPECT_NEAR(found.Right - found.Left + 1, h / 3.0, 3);
    // Object 3 (4:3, half the viewport's height, a quarter of it left of the
    // centre) shows the target stretched over it: the red covers two thirds
    // of its width and half its height.
    const double lx = client.left() + used.left() + used.width() / 2.0 - h / 4.0;
    EXPECT_NEAR((borrowed.Left + borrowed.Right + 1) / 2.0, lx, 3);
    EXPECT_NEAR((borrowed.Top + borrowed.Bottom + 1) / 2.0, cy, 3);
    EXPECT_NEAR(borrowed.Bottom - borrowed.Top + 1, h / 4.0, 3);
    EXPECT_NEAR(borrowed.Right - borrowed.Left + 1, h * 4.0 / 9.0, 3);
    // Object 1 is not drawn on the screen itself and object 3's own green
    // picture does not show: nothing red outside the two pictures, no green.
    const QRect pictures[2] = {
        QRect(QPoint(found.Left - 2, found.Top - 2), QPoint(found.Right + 2, found.Bottom + 2)),
        QRect(QPoint(borrowed.Left - 2, borrowed.Top - 2), QPoint(borrowed.Right + 2, borrowed.Bottom + 2))};
    int outside = 0, green = 0;
    for (int y = client.top(); y <= client.bottom(); ++y)
        for (int x = client.left(); x <= client.right(); ++x) {
            const QColor c = QColor::fromRgb(screen.pixel(x, y));
            if (c.red() > 100 && !pictures[0].contains(x, y) && !pictures[1].contains(x, y)) ++outside;
            if (c.green() > 100 && c.red() < 60 && c.blue() < 60) ++green;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(green, 0);

    // Clicks at object 2's centre (client coordinates of the output window).
    const QPoint at{int(cx), int(cy)};
    const auto picks = [&log] { return log.count(QStringLiteral("Picked object@Address[")); };
    const auto click = [&] {
        return XDoTool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                        QStringLiteral("click"), QStringLiteral("1")});
    };
    const auto keepReading = [&](int Ms) {
        QDeadlineTimer deadline(Ms);
        while (!deadline.hasExpired()) {
            program->waitForReadyRead(50);
            log += QString::fromUtf8(program->readAllStandardError());
        }
    };
    const auto waitForPicks = [&](int Count, int Ms) {
        QDeadlineTimer deadline(Ms);
        while (picks() < Count && !deadline.hasExpired()) {
            program->waitForReadyRead(100);
            log += QString::fromUtf8(program->readAllStandardError());
        }
        return picks() >= Count;
    };
    // Each click the window takes picks the next object. The click that
    // activates the window may be taken for that alone: a click that got no
    // answer within the wait is made again, and one answered late still
    // picks the next object, so the four picks are waited for, however long
    // the program takes. Two clicks closer together than the double-click
    // time maximise the window instead: the next click comes later (the gap
    // is a user's, not a wait for the program), the mouse elsewhere
    // meanwhile so that no tooltip comes up under it. It comes back to the
    // same point: a mouse move in the window would drop the picked object.
    for (int clicks = 0; picks() < 4 && clicks < 12; ++clicks) {
        if (clicks > 0) {
            ASSERT_TRUE(
                XDoTool({QStringLiteral("mousemove"), QStringLiteral("5"), QString::number(screen.height() - 5)}));
            keepReading(1000);
        }
        ASSERT_TRUE(click());
        // The first click may come before the window is active.
        waitForPicks(picks() + 1, zeltest::SlowWorkMs(clicks == 0 ? 2000 : 5000));
    }
    ASSERT_TRUE(waitForPicks(4, zeltest::SlowWorkMs(5000))) << log.right(3000).toStdString();
    QStringList picked;
    const QRegularExpression line(QStringLiteral(R"(Picked object@Address\[(\d+)\])"));
    for (auto it = line.globalMatch(log); it.hasNext();) picked << it.next().captured(1);
    EXPECT_EQ(picked.mid(0, 4),
              (QStringList{QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("2")}));
    EXPECT_FALSE(log.contains(QStringLiteral("Picked no object")));
    EXPECT_FALSE(log.contains(QStringLiteral("DoRenderScene exception")));
    Terminate(*program);
    ExpectNoValidationMessages(validation);
}

}  // namespace
