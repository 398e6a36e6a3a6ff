// The program on a virtual X server with a fresh data root draws its frames
// through the scene pass and the composition: the viewports of the one head
// are adjusted, the head's texture is cleared and composed into the output
// window's swap chain through the base effect file's composition technique,
// and the window shows the head's clear colour (the background, black); the
// screen is saved to screenshots/scene_pass.png. An opened project's aspect
// ratio is the one the head's viewport is fitted to.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>

namespace {

class ScenePassProgram : public apptest::VirtualScreenTest {};

TEST_F(ScenePassProgram, TheOutputWindowShowsTheHeadsClearColourThroughTheComposition) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    // The program's Vulkan instance runs with the validation layer.
    const QString validationLog = EnableVulkanValidation();
    ASSERT_FALSE(validationLog.isEmpty());
    auto program = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[0]:")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Renderer_Initialize: swap chain "))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("RendererScene exception")));
    EXPECT_FALSE(log.contains(QStringLiteral("Init_BackbufferTexture_Data() Exception")));
    EXPECT_FALSE(log.contains(QStringLiteral("RenderScene.GetActualBackbuffer failed")));
    // Once the base effect files are compiled the composition draws with
    // their technique.
    EXPECT_TRUE(WaitForLine(
        *program, log,
        QStringLiteral("Base shader technique Basic_BackbufferTexture: drawing with the effect file's technique")))
        << log.toStdString();
    // A few composed frames later the screen shows them.
    QImage screen;
    int cleared = 0, other = 0;
    const auto composed = [&] {
        screen = Screen();
        if (screen.isNull()) return false;
        cleared = other = 0;
        // The standard arrangement puts the output window at the top right.
        for (int y = screen.height() / 20; y < screen.height() * 3 / 10; y += 4)
            for (int x = screen.width() * 65 / 100; x < screen.width() * 95 / 100; x += 4)
                ++((screen.pixel(x, y) & 0xFFFFFF) == 0 ? cleared : other);
        return cleared > 0 && other == 0;
    };
    EXPECT_TRUE(zeltest::WaitUntil(composed)) << cleared << " cleared, " << other << " other";
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("scene_pass"))));
    Terminate(*program);
    ExpectNoValidationMessages(validationLog);
}

// A project of a 4:3 view in the 16:9 output window: once it is open the
// head's used viewport is 4:3 (pillar-boxed), not the renderer's own 16:9.
TEST_F(ScenePassProgram, AnOpenedProjectsAspectRatioShapesTheViewport) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    const QString project = WriteProjectLines(
        QStringLiteral("four_by_three"),
        {QStringLiteral("[ZEL-FileSettings]"), QStringLiteral("Is-WideStringFile=1"),
         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"), QStringLiteral("Version=6.00"),
         QStringLiteral("[Global_Settings]"), QStringLiteral("TrackCount=1"), QStringLiteral("[TrackInfos_0]"),
         QStringLiteral("Type=TControlSpurControl"), QStringLiteral("Address=0"),
         QStringLiteral("[Mirevo_GlobalDevice_0]"), QStringLiteral("AspectRatio_Screen=1.3333334"),
         QStringLiteral("AspectRatio_Project=1.3333334")});
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK"))) << log.right(4000).toStdString();
    // The viewport lines after the project's settings took effect.
    static const QRegularExpression used(QStringLiteral(
        R"(AdjustGlobalViewPort\.ViewportSize\(s\) Head\[0\]: Full\[[^\]]*\] Used\[(-?\d+), (-?\d+), (\d+), (\d+)\])"));
    double ratio = 0;
    qsizetype scanned = log.indexOf(QStringLiteral("Opening project OK"));
    const auto fitted = [&] {
        log += QString::fromUtf8(program->readAllStandardError());
        // Whole lines only, each read once.
        const qsizetype end = log.lastIndexOf(u'\n');
        if (end <= scanned) return false;
        auto it = used.globalMatch(log.mid(scanned, end - scanned));
        scanned = end;
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            ratio = m.captured(4).toDouble() > 0 ? m.captured(3).toDouble() / m.captured(4).toDouble() : 0;
        }
        return std::abs(ratio - 4.0 / 3.0) < 0.02;
    };
    // A few frames after the project opened.
    EXPECT_TRUE(zeltest::WaitUntil(fitted, 30000)) << ratio << "\n" << log.right(4000).toStdString();
    const QImage screen = Screen();
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("scene_pass_four_by_three"))));
    Terminate(*program);
}

}  // namespace
