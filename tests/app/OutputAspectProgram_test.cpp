// The program on a virtual X server with a fresh data root and the output
// window's "Keep aspect ratio" on: a project with the 4:3 screen of its
// global device makes the output window take that ratio, and a picture
// filling the head covers the whole client area (no letterbox borders) as
// laid out for the window's new size. Sized by hand, the window comes back
// to the ratio and the heads follow its new size
// (screenshots/output_aspect_*.png).
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

using apptest::kProgramTimeoutMs;

class OutputAspectProgram : public apptest::VirtualScreenTest {
protected:
    // The client size of the last head layout the log holds.
    static QSize LastLayout(const QString& Log) {
        const QRegularExpression full(
            QStringLiteral(R"(Head\[0\]: Full\[0, 0, (\d+), (\d+)\] Used\[0, 0, (\d+), (\d+)\])"));
        QSize size;
        for (auto it = full.globalMatch(apptest::ProgramProcessTest::ProjectLayout(Log)); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // A letterboxed head is not the window's ratio: it counts as none.
            size = m.captured(1) == m.captured(3) && m.captured(2) == m.captured(4)
                       ? QSize(m.captured(1).toInt(), m.captured(2).toInt())
                       : QSize();
        }
        return size;
    }
    // Whether Size is 4:3 (to a pixel's rounding).
    static bool FourToThree(const QSize& Size) {
        return Size.height() > 0 && std::abs(Size.width() * 3 - Size.height() * 4) <= 4;
    }
    // The share of Area's pixels (on a grid) that show the grey picture.
    static double GreyShare(const QImage& Screen, const QRect& Area) {
        int grey = 0, all = 0;
        for (int y = Area.top() + 2; y < Area.bottom() - 1; y += 4)
            for (int x = Area.left() + 2; x < Area.right() - 1; x += 4) {
                const QColor c = QColor::fromRgb(Screen.pixel(x, y));
                ++all;
                if (std::abs(c.green() - 128) < 16 && std::abs(c.red() - c.green()) < 8) ++grey;
            }
        return all ? double(grey) / all : 0;
    }
    // Waits until the output window is 4:3, the heads are laid out for its
    // size and the picture covers its client area; saves Shot. Bounds takes
    // the window's bounds.
    bool ShowsWholePicture(zeltest::SpawnedProcess& Program, QString& Log, const QString& Shot, QRect& Bounds) {
        QImage screen;
        const bool shown = zeltest::WaitUntil(
            [&] {
                Log += QString::fromUtf8(Program.readAllStandardError());
                QString id;
                Bounds = WindowNamed(QStringLiteral("^Screen$"), &id);
                if (!FourToThree(Bounds.size()) || LastLayout(Log) != Bounds.size()) return false;
                // Grown downwards, the window may lie under the tool
                // windows of the arrangement.
                XDoTool({QStringLiteral("windowraise"), id});
                screen = Screen();
                return !screen.isNull() && GreyShare(screen, Bounds.intersected(screen.rect())) > 0.97;
            },
            zeltest::SanitizerScaledMs(20000));
        if (!screen.isNull()) screen.save(zeltest::screenshotPath(Shot));
        return shown;
    }
};

TEST_F(OutputAspectProgram, TheWindowTakesTheProjectsRatioAndTheHeadsFollowItsSize) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << "needs " << tool;
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(WriteOutputSettings("Display_PlayStatus=0\n", true));
    // A 4:3 picture at scale 1 fills a 4:3 head.
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(128, 128, 128));
    const QString png = FHome.filePath(QStringLiteral("grey.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    QStringList lines = ObjectTrackProjectHead(1);
    lines << QStringLiteral("[Command_0]") << QStringLiteral("Type=13") << QStringLiteral("CommandGUID=1")
          << QStringLiteral("Address=1") << QStringLiteral("StartTime=0") << QStringLiteral("Duration=100000000")
          << QStringLiteral("ImageFile=") + png << QStringLiteral("[Mirevo_GlobalDevice_0]")
          << QStringLiteral("AutoCalcAspectRatio=0") << QStringLiteral("AspectRatio_Screen=1.3333333")
          << QStringLiteral("AspectRatio_Project=1.3333333");
    const QString project = WriteProjectLines(QStringLiteral("output_aspect"), lines);
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    QRect bounds;
    EXPECT_TRUE(ShowsWholePicture(*program, log, QStringLiteral("output_aspect_opened"), bounds))
        << "window " << bounds.width() << "x" << bounds.height() << ", layout " << LastLayout(log).width() << "x"
        << LastLayout(log).height() << "\n"
        << log.right(3000).toStdString();
    // The heads were laid out for the project in the window's final size
    // at once, not first for the size it had before.
    const QRegularExpression layouts(
        QStringLiteral(R"(AdjustGlobalViewPort\.ViewportSize\(s\) Head\[0\]: Full\[0, 0, (\d+), (\d+)\])"));
    const QRegularExpressionMatch first = layouts.match(ProjectLayout(log));
    ASSERT_TRUE(first.hasMatch());
    EXPECT_EQ(QSize(first.captured(1).toInt(), first.captured(2).toInt()), bounds.size());

    // Sized by hand to another ratio: the window comes back to 4:3 and the
    // heads follow its new size.
    QString id;
    WindowNamed(QStringLiteral("^Screen$"), &id);
    ASSERT_FALSE(id.isEmpty());
    const QSize before = bounds.size();
    ASSERT_TRUE(XDoTool({QStringLiteral("windowsize"), id, QStringLiteral("400"), QStringLiteral("200")}));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return WindowNamed(QStringLiteral("^Screen$")).size() != before; }));
    EXPECT_TRUE(ShowsWholePicture(*program, log, QStringLiteral("output_aspect_resized"), bounds))
        << "window " << bounds.width() << "x" << bounds.height() << ", layout " << LastLayout(log).width() << "x"
        << LastLayout(log).height() << "\n"
        << log.right(3000).toStdString();
    EXPECT_EQ(bounds.width(), 400);
    Terminate(*program);
}

}  // namespace
