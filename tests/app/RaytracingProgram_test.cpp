// The program on a virtual X server with a fresh data root: the information
// line says whether the renderer's device has ray tracing, the ray-tracing
// root signatures are made only with it, and the program ends cleanly. A
// project whose object draws through an effect file's ray-traced pass shows
// the traced picture in the output window: the hit colour where the object
// is, the miss colour over the rest of the viewport
// (screenshots/raytraced_object.png); a 3D model's ray-traced pass shows its
// traced mesh the same way (screenshots/raytraced_model.png).
#include "app/VirtualScreenFixture.h"

#include "support/RaySceneEffect.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

#include <functional>
#include <vector>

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
    if (program->state() != zeltest::SpawnedProcess::NotRunning)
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

// What a project whose object draws through the ray-traced effect showed:
// the output window's client area, the head's viewport in it and the
// traced colours found there.
struct TRayShown {
    QImage Screen;
    QRect Client, Used;
    TRayFound Found;
};

class RaytracedOutput : public RaytracingProgram {
protected:
    // Writes the effect (its target traced at half the back buffer's size: a
    // quarter of the rays keeps the pass within the frame's budget on a busy
    // machine) beside the project's files; its path.
    QString WriteRayEffect() {
        const std::string effect = zeltest::RaySceneEffectWith("ZEL_SRT_Scale_Default: 0.5");
        for (const auto& [name, text] :
             {std::pair<QString, QByteArray>{QStringLiteral("RayScene.zelfx"), QByteArray::fromStdString(effect)},
              {QStringLiteral("RayScene.hlsl"), zeltest::cRaySceneShaders}}) {
            QFile f(FHome.filePath(name));
            if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size()) return {};
        }
        if (!QFile::copy(zeltest::buildDir() + QStringLiteral("/src/ZEL Shaders/mirevo_Objects.hlsli"),
                         FHome.filePath(QStringLiteral("mirevo_Objects.hlsli"))))
            return {};
        return FHome.filePath(QStringLiteral("RayScene.zelfx"));
    }

    // Plays a project of one object at SceneAddress (its value command's
    // ObjectLines, with the effect's technique) scaled by Scale, and the
    // objects of Others (each an address with its command sections, numbered
    // from Command_2 on), under the validation layer, until the output
    // window shows more than MinRed hit and MinBlue miss pixels and Shown
    // (when given) says yes (the screen is saved as Name.png either way);
    // Skipped is set on a device without ray tracing. The layer's messages
    // and left-out passes are judged after the program ends.
    struct TOtherObject {
        int Address = 0;
        QStringList Commands;
    };
    void ShowRayTraced(const QString& Name, const QStringList& ObjectLines, const QString& Scale, int MinRed,
                       int MinBlue, TRayShown& Shown, bool& Skipped, int SceneAddress = 1,
                       const std::vector<TOtherObject>& Others = {},
                       const std::function<bool(const TRayShown&)>& ShownEnough = {}) {
        Skipped = false;
        ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
        ASSERT_TRUE(HidePlayStatus());
        const QString effect = WriteRayEffect();
        ASSERT_FALSE(effect.isEmpty());
        const QString scene = QString::number(SceneAddress);
        int commands = 2;
        for (const TOtherObject& o : Others) commands += int(o.Commands.size());
        QStringList lines = {QStringLiteral("[ZEL-FileSettings]"),
                             QStringLiteral("Is-WideStringFile=1"),
                             QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                             QStringLiteral("Version=6.00"),
                             QStringLiteral("[Global_Settings]"),
                             QStringLiteral("TrackCount=") + QString::number(1 + Others.size()),
                             QStringLiteral("[TrackInfos_0]"),
                             QStringLiteral("Type=TMirevoObjectSpurControl"),
                             QStringLiteral("Address=") + scene};
        for (size_t i = 0; i < Others.size(); ++i)
            lines << QStringLiteral("[TrackInfos_%1]").arg(i + 1) << QStringLiteral("Type=TMirevoObjectSpurControl")
                  << QStringLiteral("Address=") + QString::number(Others[i].Address);
        lines << QStringLiteral("[Project_Globals]") << QStringLiteral("CommandCount=") + QString::number(commands)
              << QStringLiteral("[Command_0]") << QStringLiteral("Type=13") << QStringLiteral("CommandGUID=1")
              << QStringLiteral("Address=") + scene << QStringLiteral("StartTime=0")
              << QStringLiteral("Duration=1000000000");
        lines << ObjectLines;
        lines << QStringLiteral("ShaderFile=") + effect << QStringLiteral("ShaderTechniqueToUse=RayScene")
              << QStringLiteral("[Command_1]") << QStringLiteral("Type=24") << QStringLiteral("CommandGUID=2")
              << QStringLiteral("Address=") + scene << QStringLiteral("StartTime=0") << QStringLiteral("Duration=1")
              << QStringLiteral("X=") + Scale << QStringLiteral("Y=") + Scale << QStringLiteral("Z=1");
        for (const TOtherObject& o : Others) lines << o.Commands;
        const QString project = WriteProjectLines(Name, lines);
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
        Shown.Used = QRect(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        if (!log.contains(QStringLiteral("Raytracing: supported"))) {
            Terminate(*program);
            Skipped = true;
            return;
        }
        {
            auto go = Start({QStringLiteral(".GOTO_TIME=00:00:15.000")});
            ASSERT_TRUE(go->waitForFinished(apptest::kProgramTimeoutMs));
        }
        ASSERT_TRUE(
            WaitForLine(*program, log, QStringLiteral(".Draw: drawn through technique \"RayScene\" (2 of 2 passes)")))
            << log.right(4000).toStdString();
        const bool shown = zeltest::WaitUntil(
            [&] {
                Shown.Screen = Screen();
                if (Shown.Screen.isNull()) return false;
                // The output window's client area, top right: its first row
                // is the viewport's (misses, blue) and the black beside it.
                const QImage& s = Shown.Screen;
                int left = s.width() - 1;
                while (left > 0 &&
                       ((s.pixel(left - 1, 2) & 0xFFFFFF) == 0 || (s.pixel(left - 1, 2) & 0xFFFFFF) == 0x0000FF))
                    --left;
                Shown.Client = QRect(QPoint(left, 0), full).intersected(s.rect());
                Shown.Found = findTraced(s, Shown.Client);
                return Shown.Found.Red > MinRed && Shown.Found.Blue > MinBlue && (!ShownEnough || ShownEnough(Shown));
            },
            apptest::kProgramTimeoutMs);
        EXPECT_TRUE(Shown.Screen.save(zeltest::screenshotPath(Name)));
        Terminate(*program);
        log += QString::fromUtf8(program->readAllStandardError());
        // Every pass left out, with the reason the renderer gave.
        QStringList leftOut;
        for (const QString& line : log.split(u'\n'))
            if (line.contains(QStringLiteral(".Draw: ray-traced pass["))) leftOut << line;
        EXPECT_TRUE(leftOut.isEmpty()) << leftOut.join(u'\n').toStdString();
        // The renderer's own report of the layer's messages, and the layer's file.
        EXPECT_FALSE(log.contains(QStringLiteral("Validation Error"))) << log.right(4000).toStdString();
        // No lock left unbalanced on the way (the program reports it and goes on).
        const qsizetype assertion = log.indexOf(QStringLiteral("Assertion failed"));
        EXPECT_LT(assertion, 0) << log.mid(assertion, 400).toStdString();
        ExpectNoValidationMessages(validation);
        ASSERT_TRUE(shown) << Shown.Found.Red << " red, " << Shown.Found.Blue << " blue pixels\n"
                           << log.right(4000).toStdString();
    }
};

// Where the hit colour was found, against the client area and viewport.
std::string rayTrace(const TRayShown& S) {
    return QStringLiteral("client %1,%2, used %3,%4 %5x%6, red %7,%8..%9,%10")
        .arg(S.Client.left())
        .arg(S.Client.top())
        .arg(S.Used.left())
        .arg(S.Used.top())
        .arg(S.Used.width())
        .arg(S.Used.height())
        .arg(S.Found.Left)
        .arg(S.Found.Top)
        .arg(S.Found.Right)
        .arg(S.Found.Bottom)
        .toStdString();
}

// A white square picture at half size through the ray-traced effect: a red
// square of half the viewport's height in the viewport's centre, blue
// around it; the draws run under the validation layer.
TEST_F(RaytracedOutput, AnObjectsRayTracedPassShowsTheTracedPictureInTheOutput) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    const QString png = WriteWhitePicture({64, 64});
    ASSERT_FALSE(png.isEmpty());
    TRayShown shown;
    bool skipped = false;
    ShowRayTraced(QStringLiteral("raytraced_object"), {QStringLiteral("ImageFile=") + png}, QStringLiteral("0.5"), 100,
                  1000, shown, skipped);
    if (HasFatalFailure()) return;
    if (skipped) GTEST_SKIP() << "the device has no ray tracing";
    const TRayFound& found = shown.Found;
    const QRect& used = shown.Used;
    const int height = found.Bottom - found.Top + 1, width = found.Right - found.Left + 1;
    SCOPED_TRACE(rayTrace(shown));
    // Within two texels of the half-size target.
    EXPECT_NEAR(height, used.height() / 2, 4);
    EXPECT_NEAR(width, used.height() / 2, 4);
    EXPECT_NEAR((found.Left + found.Right + 1) / 2.0 - shown.Client.left() - used.left(), used.width() / 2.0, 4);
    EXPECT_NEAR((found.Top + found.Bottom + 1) / 2.0 - shown.Client.top() - used.top(), used.height() / 2.0, 4);
    // The misses fill the rest of the viewport.
    EXPECT_GT(found.Blue, used.width() * used.height() * 2 / 3);
}

// The still model strip (x 0..2, y 0..1, posed a unit up by its bone) at a
// fifth of its size through the ray-traced effect: its traced mesh shows red
// from the viewport's centre column rightwards, 0.4 and 0.2 of the
// viewport's height in size, between 0.2 and 0.4 of it above the centre,
// blue around it; under the validation layer.
TEST_F(RaytracedOutput, AModelsRayTracedPassShowsTheTracedMeshInTheOutput) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    TRayShown shown;
    bool skipped = false;
    ShowRayTraced(QStringLiteral("raytraced_model"),
                  {QStringLiteral("LayoutType=1"), QStringLiteral("ThreeDeeModelFile=") + zeltest::testDataDir() +
                                                       QStringLiteral("/3dmodels/still_strip.gltf")},
                  QStringLiteral("0.2"), 100, 1000, shown, skipped);
    if (HasFatalFailure()) return;
    if (skipped) GTEST_SKIP() << "the device has no ray tracing";
    const TRayFound& found = shown.Found;
    const QRect& used = shown.Used;
    SCOPED_TRACE(rayTrace(shown));
    const double centreX = shown.Client.left() + used.left() + used.width() / 2.0;
    const double centreY = shown.Client.top() + used.top() + used.height() / 2.0;
    const double h = used.height();
    EXPECT_NEAR(found.Left, centreX, 4);
    EXPECT_NEAR(found.Right + 1, centreX + 0.4 * h, 4);
    EXPECT_NEAR(found.Bottom + 1, centreY - 0.2 * h, 4);
    EXPECT_NEAR(found.Top, centreY - 0.4 * h, 4);
    EXPECT_GT(found.Blue, used.width() * used.height() / 2);
}

// Two objects: the one at address 2 traces its scene through the
// ray-traced effect (a white square picture at 0.3 of the viewport's height
// in the centre); the one at address 1, a smaller white square moved right,
// belongs to that scene (its set-parameters connection names address 2).
// Its triangles are traced at its place: a red square of 0.2 of the
// viewport's height half a height right of the centre, beside the scene
// object's own (screenshots/raytraced_joined_scene.png).
TEST_F(RaytracedOutput, AnObjectJoinedToAnotherObjectsSceneIsTracedAtItsPlace) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    const QString png = WriteWhitePicture({64, 64});
    ASSERT_FALSE(png.isEmpty());
    const auto value = [](int Number, int Type, const QStringList& Values) {
        return QStringList{QStringLiteral("[Command_%1]").arg(Number),
                           QStringLiteral("Type=%1").arg(Type),
                           QStringLiteral("CommandGUID=%1").arg(Number + 1),
                           QStringLiteral("Address=1"),
                           QStringLiteral("StartTime=0"),
                           QStringLiteral("Duration=%1").arg(Type == 13 ? 1000000000 : 1)} +
               Values;
    };
    TOtherObject joined{1, value(2, 13, {QStringLiteral("ImageFile=") + png}) +
                               value(3, 24, {QStringLiteral("X=0.2"), QStringLiteral("Y=0.2"), QStringLiteral("Z=1")}) +
                               value(4, 18, {QStringLiteral("X=0.5"), QStringLiteral("Y=0"), QStringLiteral("Z=0")}) +
                               value(5, 27, {QStringLiteral("ConnectedToScene=1")})};
    // The red found right of the scene object's own square.
    const auto rightOfCentre = [](const TRayShown& S) {
        const int from = S.Client.left() + S.Used.left() + S.Used.width() / 2 + S.Used.height() / 4;
        return findTraced(S.Screen, QRect(QPoint(from, S.Client.top()), S.Client.bottomRight()));
    };
    TRayShown shown;
    bool skipped = false;
    ShowRayTraced(QStringLiteral("raytraced_joined_scene"), {QStringLiteral("ImageFile=") + png}, QStringLiteral("0.3"),
                  100, 1000, shown, skipped, 2, {joined},
                  [&](const TRayShown& S) { return rightOfCentre(S).Red > 50; });
    if (HasFatalFailure()) return;
    if (skipped) GTEST_SKIP() << "the device has no ray tracing";
    SCOPED_TRACE(rayTrace(shown));
    const QRect& used = shown.Used;
    const double h = used.height();
    const double centreX = shown.Client.left() + used.left() + used.width() / 2.0;
    const double centreY = shown.Client.top() + used.top() + used.height() / 2.0;
    // The scene object's own square, in the centre.
    const TRayFound own = findTraced(shown.Screen, QRect(QPoint(int(centreX - h / 4), shown.Client.top()),
                                                         QPoint(int(centreX + h / 4), shown.Client.bottom())));
    EXPECT_NEAR(own.Right - own.Left + 1, 0.3 * h, 4);
    EXPECT_NEAR((own.Left + own.Right + 1) / 2.0, centreX, 4);
    EXPECT_NEAR((own.Top + own.Bottom + 1) / 2.0, centreY, 4);
    // The joined object's, half a height right of it.
    const TRayFound other = rightOfCentre(shown);
    EXPECT_NEAR(other.Right - other.Left + 1, 0.2 * h, 4);
    EXPECT_NEAR(other.Bottom - other.Top + 1, 0.2 * h, 4);
    EXPECT_NEAR((other.Left + other.Right + 1) / 2.0, centreX + 0.5 * h, 4);
    EXPECT_NEAR((other.Top + other.Bottom + 1) / 2.0, centreY, 4);
}

}  // namespace
