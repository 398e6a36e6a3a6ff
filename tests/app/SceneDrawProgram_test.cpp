// The program with its main and output window on a virtual X server and a
// fresh data root, drawing scene objects as their commands ask:
// - a white picture whose mask level keeps its left half, under a
//   set-parameters command that writes only the green channel: the output
//   shows the left half green and nothing of the right half
//   (screenshots/scene_mask_blend.png);
// - a text object whose text comes from an XML file's tag list, scrolled by
//   its fade parameters' autoscroller: the letters stand at two heights a
//   moment apart (screenshots/scene_text_scroll_a.png, _b.png).
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace {

using apptest::kProgramTimeoutMs;

class SceneDrawProgram : public apptest::VirtualScreenTest {
protected:
    // Opens the project, reads the head's sizes and moves to 15 s.
    bool OpenAndGo(const QString& Project, std::unique_ptr<zeltest::SpawnedProcess>& Program, QString& Log, QSize& Full,
                   QRect& Used) {
        Program = Start({Project});
        if (!WaitForLine(*Program, Log, QStringLiteral("Opening project OK [") + Project)) return false;
        if (!WaitForProjectLayout(*Program, Log)) return false;
        const QRegularExpression sizes(
            QStringLiteral(R"(Head\[0\]: Full\[0, 0, (\d+), (\d+)\] Used\[(\d+), (\d+), (\d+), (\d+)\])"));
        const QRegularExpressionMatch m = sizes.match(ProjectLayout(Log));
        if (!m.hasMatch()) return false;
        Full = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        Used = QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        auto go = Start({QStringLiteral(".GOTO_TIME=00:00:15.000")});
        return go->waitForFinished(kProgramTimeoutMs);
    }
    // The output window's client area on the screen (it sits at the right
    // edge; left of it the main window's lighter pixels).
    static QRect OutputArea(const QImage& Screen, const QSize& Full) {
        int left = Screen.width() - 1;
        while (left > 0 && (Screen.pixel(left - 1, 2) & 0xFFFFFF) == 0) --left;
        return QRect(QPoint(left, 0), Full).intersected(Screen.rect());
    }
};

// The bounding box of the pixels that Match inside Area.
struct TSceneDrawFound {
    int Count = 0, Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
};
template <typename F>
TSceneDrawFound sceneDrawFind(const QImage& Screen, const QRect& Area, F Match) {
    TSceneDrawFound f;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x)
            if (Match(QColor::fromRgb(Screen.pixel(x, y)))) {
                ++f.Count;
                f.Left = std::min(f.Left, x);
                f.Right = std::max(f.Right, x);
                f.Top = std::min(f.Top, y);
                f.Bottom = std::max(f.Bottom, y);
            }
    return f;
}

// Runs of columns of Box holding a white pixel: the letters side by side.
int sceneDrawLetterRuns(const QImage& Screen, const TSceneDrawFound& Box) {
    int runs = 0;
    bool before = false;
    for (int x = Box.Left; x <= Box.Right; ++x) {
        bool lit = false;
        for (int y = Box.Top; y <= Box.Bottom && !lit; ++y) {
            const QColor c = QColor::fromRgb(Screen.pixel(x, y));
            lit = c.red() > 200 && c.green() > 200 && c.blue() > 200;
        }
        if (lit && !before) ++runs;
        before = lit;
    }
    return runs;
}

TEST_F(SceneDrawProgram, TheMaskLevelCutsThePictureAndTheSetParametersWriteMaskKeepsOnlyGreen) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(HidePlayStatus());
    const QString png = WriteWhitePicture();
    ASSERT_FALSE(png.isEmpty());
    // Fine enough that the mask's filtering blurs its edge by under a pixel on the screen.
    QImage halves(256, 256, QImage::Format_ARGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) halves.setPixel(x, y, x < 128 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    const QString mask = FHome.filePath(QStringLiteral("left.png"));
    ASSERT_TRUE(halves.save(mask, "PNG"));
    QStringList lines = ObjectTrackProjectHead(3);
    lines << QStringLiteral("[Command_0]") << QStringLiteral("Type=13") << QStringLiteral("CommandGUID=1")
          << QStringLiteral("Address=1") << QStringLiteral("StartTime=100000000")
          << QStringLiteral("Duration=100000000") << QStringLiteral("ImageFile=") + png
          << QStringLiteral("MaskImageFile=") + mask;
    lines << QStringLiteral("[Command_1]") << QStringLiteral("Type=24") << QStringLiteral("CommandGUID=2")
          << QStringLiteral("Address=1") << QStringLiteral("StartTime=0") << QStringLiteral("Duration=1")
          << QStringLiteral("X=0.5") << QStringLiteral("Y=0.5") << QStringLiteral("Z=1");
    // Write mask 12: the green channel only.
    lines << QStringLiteral("[Command_2]") << QStringLiteral("Type=27") << QStringLiteral("CommandGUID=3")
          << QStringLiteral("Address=1") << QStringLiteral("StartTime=0") << QStringLiteral("Duration=1")
          << QStringLiteral("BS_WriteMask_0_0=12");
    const QString project = WriteProjectLines(QStringLiteral("scene_mask_blend"), lines);

    std::unique_ptr<zeltest::SpawnedProcess> program;
    QString log;
    QSize full;
    QRect used;
    ASSERT_TRUE(OpenAndGo(project, program, log, full, used)) << log.toStdString();
    const auto green = [](const QColor& c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; };
    const auto lit = [](const QColor& c) { return c.red() > 60 || c.blue() > 60; };
    QImage screen;
    QRect area;
    TSceneDrawFound found;
    const bool shown = zeltest::WaitUntil(
        [&] {
            screen = Screen();
            if (screen.isNull()) return false;
            area = OutputArea(screen, full);
            found = sceneDrawFind(screen, area, green);
            return found.Count > 100;
        },
        kProgramTimeoutMs);
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("scene_mask_blend"))));
    ASSERT_TRUE(shown) << found.Count << " green pixels\n" << log.right(3000).toStdString();
    // The picture: half the viewport's height, 4:3, centred; its left half green.
    const double cx = area.left() + used.left() + used.width() / 2.0;
    const double cy = area.top() + used.top() + used.height() / 2.0;
    const double h = used.height() / 2.0, w = h * 4.0 / 3.0;
    EXPECT_NEAR(found.Left, cx - w / 2, 4);
    EXPECT_NEAR(found.Right + 1, cx, 4);
    EXPECT_NEAR(found.Top, cy - h / 2, 4);
    EXPECT_NEAR(found.Bottom + 1, cy + h / 2, 4);
    // Neither red nor blue was written anywhere; right of the cut nothing shows.
    EXPECT_EQ(sceneDrawFind(screen, area, lit).Count, 0);
    EXPECT_EQ(sceneDrawFind(screen, QRect(QPoint(int(cx) + 4, area.top()), area.bottomRight()), green).Count, 0);
    EXPECT_FALSE(log.contains(QStringLiteral("DoRenderScene exception")));
    Terminate(*program);
}

TEST_F(SceneDrawProgram, AnXMLTextScrollsWithItsAutoscroller) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(HidePlayStatus());
    const QString xml = FHome.filePath(QStringLiteral("feed.xml"));
    {
        QFile file(xml);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\"?>\n<rss><channel><item><title>H-H</title></item></channel></rss>\n");
    }
    QStringList lines = ObjectTrackProjectHead(2);
    lines << QStringLiteral("[Command_0]") << QStringLiteral("Type=13") << QStringLiteral("CommandGUID=1")
          << QStringLiteral("Address=1") << QStringLiteral("StartTime=100000000")
          << QStringLiteral("Duration=100000000") << QStringLiteral("LayoutType=2")
          << QStringLiteral("SurfaceFontType=1") << QStringLiteral("SurfaceFontName=Arial")
          << QStringLiteral("SurfaceFontScalingType=3") << QStringLiteral("SurfaceFontTextAlignment_X=1")
          << QStringLiteral("SurfaceFontTextAlignment_Y=1") << QStringLiteral("SurfaceFont_Text=none")
          << QStringLiteral("SurfaceFont_TextSourceFileNameURL=") + xml
          << QStringLiteral("SurfaceFont_XMLParserEnabled=1") << QStringLiteral("SurfaceFont_ParserEnabled=1")
          << QStringLiteral("SurfaceFont_XMLTagList=item.title");
    // A line height every 4 seconds upwards, the text twice (one repeat).
    lines << QStringLiteral("[Command_1]") << QStringLiteral("Type=72") << QStringLiteral("CommandGUID=2")
          << QStringLiteral("Address=1") << QStringLiteral("StartTime=0") << QStringLiteral("Duration=300000000")
          << QStringLiteral("Autoscroller_Speed=0.25") << QStringLiteral("Autoscroller_Repeats=1");
    const QString project = WriteProjectLines(QStringLiteral("scene_text_scroll"), lines);

    std::unique_ptr<zeltest::SpawnedProcess> program;
    QString log;
    QSize full;
    QRect used;
    ASSERT_TRUE(OpenAndGo(project, program, log, full, used)) << log.toStdString();
    const auto white = [](const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
    QImage screen;
    QRect area;
    TSceneDrawFound first;
    const bool shown = zeltest::WaitUntil(
        [&] {
            screen = Screen();
            if (screen.isNull()) return false;
            area = OutputArea(screen, full);
            first = sceneDrawFind(screen, area, white);
            return first.Count > 100 && sceneDrawLetterRuns(screen, first) == 3;
        },
        kProgramTimeoutMs);
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("scene_text_scroll_a"))));
    // The XML's "H-H" (three letters side by side), not the literal "none".
    ASSERT_TRUE(shown) << first.Count << " white pixels in " << sceneDrawLetterRuns(screen, first)
                       << " runs of columns\n"
                       << log.right(3000).toStdString();
    // A moment later the letters stand elsewhere.
    TSceneDrawFound second;
    const bool moved = zeltest::WaitUntil(
        [&] {
            QThread::msleep(300);
            screen = Screen();
            if (screen.isNull()) return false;
            second = sceneDrawFind(screen, area, white);
            return second.Count > 100 &&
                   (std::abs(second.Top - first.Top) > 4 || std::abs(second.Bottom - first.Bottom) > 4);
        },
        kProgramTimeoutMs);
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("scene_text_scroll_b"))));
    EXPECT_TRUE(moved) << "letters at rows " << first.Top << ".." << first.Bottom << ", then " << second.Top << ".."
                       << second.Bottom << "\n"
                       << log.right(3000).toStdString();
    // The letters keep their columns: only the height changes.
    EXPECT_NEAR(second.Left, first.Left, 3);
    EXPECT_NEAR(second.Right, first.Right, 3);
    EXPECT_FALSE(log.contains(QStringLiteral("DoRenderScene exception")));
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("the text was not drawn"))) << log.right(3000).toStdString();
}

}  // namespace
