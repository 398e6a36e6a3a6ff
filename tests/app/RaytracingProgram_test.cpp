// The program on a virtual X server with a fresh data root: the information
// line says whether the renderer's device has ray tracing, the ray-tracing
// root signatures are made only with it, and the program ends cleanly. A
// project whose object draws through an effect file's ray-traced pass shows
// the traced picture in the output window: the hit colour where the object
// is, the miss colour over the rest of the viewport
// (screenshots/raytraced_object.png).
#include "app/VirtualScreenFixture.h"

#include "support/RaySceneEffect.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

class RaytracingProgram : public apptest::VirtualScreenTest {};

// The device's ray-tracing tier decides the information line and how many
// root signatures are made (the five of ray tracing only with it).
TEST_F(RaytracingProgram, TheInformationLineSaysWhetherRayTracingIsSupported) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    auto program = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Renderer_Initialize done: OK"))) << log.toStdString();
    const bool none = log.contains(
        QStringLiteral("Renderer_Initialize: D3D12-Device raytracing tier: D3D12_RAYTRACING_TIER_NOT_SUPPORTED"));
    EXPECT_TRUE(none || log.contains(QStringLiteral(
                            "Renderer_Initialize: D3D12-Device raytracing tier: D3D12_RAYTRACING_TIER_1_0")))
        << log.toStdString();
    EXPECT_TRUE(
        log.contains(QStringLiteral("Renderer_Initialize: root signatures made: ") + QString::number(none ? 11 : 16)));
    // The information line: adapter, formats, vertical sync, then ray tracing.
    const QString said = none ? QStringLiteral(" Raytracing: not supported") : QStringLiteral(" Raytracing: supported");
    const qsizetype at = log.indexOf(said);
    ASSERT_GE(at, 0) << log.toStdString();
    const QString line = log.mid(log.lastIndexOf(u'\n', at) + 1, at - log.lastIndexOf(u'\n', at) - 1);
    EXPECT_TRUE(line.contains(QStringLiteral(" BB:")) && line.contains(QStringLiteral(" DB:")) &&
                line.contains(QStringLiteral(" VS:")))
        << line.toStdString();
    EXPECT_EQ(log.contains(QStringLiteral("Raytracing: supported")), !none);

    auto second = Start({QStringLiteral(".SHUTDOWN_PROGRAM")});
    ASSERT_TRUE(second->waitForFinished(apptest::kProgramTimeoutMs));
    if (program->state() != QProcess::NotRunning)
        ASSERT_TRUE(program->waitForFinished(apptest::kProgramTimeoutMs)) << log.toStdString();
    EXPECT_EQ(program->exitCode(), 0);
}

struct TRayFound {
    int Red = 0, Blue = 0;
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
};
TRayFound findTraced(const QImage& Screen, const QRect& Area) {
    TRayFound f;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            const QColor c = QColor::fromRgb(Screen.pixel(x, y));
            if (c.red() < 60 && c.green() < 60 && c.blue() > 200) ++f.Blue;
            if (c.red() < 200 || c.green() > 60 || c.blue() > 60) continue;
            ++f.Red;
            f.Left = std::min(f.Left, x);
            f.Right = std::max(f.Right, x);
            f.Top = std::min(f.Top, y);
            f.Bottom = std::max(f.Bottom, y);
        }
    return f;
}

// A white square picture at half size through the ray-traced effect: a red
// square of half the viewport's height in the viewport's centre, blue
// around it; the draws run under the validation layer.
TEST_F(RaytracingProgram, AnObjectsRayTracedPassShowsTheTracedPictureInTheOutput) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(HidePlayStatus());
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(QColor(255, 255, 255));
    const QString png = FHome.filePath(QStringLiteral("white.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    // The target is traced at half the back buffer's size: a quarter of
    // the rays keeps the pass within the frame's budget on a busy machine.
    const std::string effect = zeltest::RaySceneEffectWith("ZEL_SRT_Scale_Default: 0.5");
    for (const auto& [name, text] :
         {std::pair<QString, QByteArray>{QStringLiteral("RayScene.zelfx"), QByteArray::fromStdString(effect)},
          {QStringLiteral("RayScene.hlsl"), zeltest::cRaySceneShaders}}) {
        QFile f(FHome.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    ASSERT_TRUE(QFile::copy(zeltest::buildDir() + QStringLiteral("/src/ZEL Shaders/mirevo_Objects.hlsli"),
                            FHome.filePath(QStringLiteral("mirevo_Objects.hlsli"))));
    QStringList lines = {QStringLiteral("[ZEL-FileSettings]"),
                         QStringLiteral("Is-WideStringFile=1"),
                         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                         QStringLiteral("Version=6.00"),
                         QStringLiteral("[Global_Settings]"),
                         QStringLiteral("TrackCount=1"),
                         QStringLiteral("[TrackInfos_0]"),
                         QStringLiteral("Type=TMirevoObjectSpurControl"),
                         QStringLiteral("Address=1"),
                         QStringLiteral("[Project_Globals]"),
                         QStringLiteral("CommandCount=2"),
                         QStringLiteral("[Command_0]"),
                         QStringLiteral("Type=13"),
                         QStringLiteral("CommandGUID=1"),
                         QStringLiteral("Address=1"),
                         QStringLiteral("StartTime=0"),
                         QStringLiteral("Duration=1000000000"),
                         QStringLiteral("ImageFile=") + png,
                         QStringLiteral("ShaderFile=") + FHome.filePath(QStringLiteral("RayScene.zelfx")),
                         QStringLiteral("ShaderTechniqueToUse=RayScene"),
                         QStringLiteral("[Command_1]"),
                         QStringLiteral("Type=24"),
                         QStringLiteral("CommandGUID=2"),
                         QStringLiteral("Address=1"),
                         QStringLiteral("StartTime=0"),
                         QStringLiteral("Duration=1"),
                         QStringLiteral("X=0.5"),
                         QStringLiteral("Y=0.5"),
                         QStringLiteral("Z=1")};
    const QString project = WriteProjectLines(QStringLiteral("raytraced_object"), lines);
    const QString validation = EnableVulkanValidation();
    ASSERT_FALSE(validation.isEmpty());
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[0]:")))
        << log.toStdString();
    const QRegularExpression sizes(
        QStringLiteral(R"(Head\[0\]: Full\[0, 0, (\d+), (\d+)\] Used\[(\d+), (\d+), (\d+), (\d+)\])"));
    const QRegularExpressionMatch m = sizes.match(log);
    ASSERT_TRUE(m.hasMatch()) << log.toStdString();
    const QSize full(m.captured(1).toInt(), m.captured(2).toInt());
    const QRect used(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!log.contains(QStringLiteral("Raytracing: supported"))) {
        Terminate(*program);
        GTEST_SKIP() << "the device has no ray tracing";
    }
    {
        auto go = Start({QStringLiteral(".GOTO_TIME=00:00:15.000")});
        ASSERT_TRUE(go->waitForFinished(apptest::kProgramTimeoutMs));
    }
    ASSERT_TRUE(
        WaitForLine(*program, log, QStringLiteral(".Draw: drawn through technique \"RayScene\" (2 of 2 passes)")))
        << log.right(4000).toStdString();

    QImage screen;
    QRect client;
    TRayFound found;
    const bool shown = zeltest::WaitUntil(
        [&] {
            screen = Screen();
            if (screen.isNull()) return false;
            // The output window's client area, top right: its first row
            // is the viewport's (misses, blue) and the black beside it.
            int left = screen.width() - 1;
            while (left > 0 &&
                   ((screen.pixel(left - 1, 2) & 0xFFFFFF) == 0 || (screen.pixel(left - 1, 2) & 0xFFFFFF) == 0x0000FF))
                --left;
            client = QRect(QPoint(left, 0), full).intersected(screen.rect());
            found = findTraced(screen, client);
            return found.Red > 100 && found.Blue > 1000;
        },
        apptest::kProgramTimeoutMs);
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("raytraced_object"))));
    ASSERT_TRUE(shown) << found.Red << " red, " << found.Blue << " blue pixels\n" << log.right(4000).toStdString();
    const int height = found.Bottom - found.Top + 1, width = found.Right - found.Left + 1;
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
    // Within two texels of the half-size target.
    EXPECT_NEAR(height, used.height() / 2, 4);
    EXPECT_NEAR(width, used.height() / 2, 4);
    EXPECT_NEAR((found.Left + found.Right + 1) / 2.0 - client.left() - used.left(), used.width() / 2.0, 4);
    EXPECT_NEAR((found.Top + found.Bottom + 1) / 2.0 - client.top() - used.top(), used.height() / 2.0, 4);
    // The misses fill the rest of the viewport.
    EXPECT_GT(found.Blue, used.width() * used.height() * 2 / 3);
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral(".Draw: ray-traced pass["))) << log.right(4000).toStdString();
    // The renderer's own report of the layer's messages, and the layer's file.
    EXPECT_FALSE(log.contains(QStringLiteral("Validation Error"))) << log.right(4000).toStdString();
    ExpectNoValidationMessages(validation);
}

}  // namespace
