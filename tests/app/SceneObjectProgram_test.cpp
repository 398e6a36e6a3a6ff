// The program with its main and output window on a virtual X server and a
// fresh data root: a load-object command shows a PNG through the scene
// object of its address, placed by the object's position, scale and alpha
// commands. The output window shows the picture half size, moved right by
// a quarter of the viewport's height, half transparent over the clear colour; the
// screen is saved to screenshots/scene_object.png. An effect whose HLSL file
// includes itself is refused with the cycle named, the other picture is
// drawn, and the ordered stop ends the program. A 7000 x 5000 picture (more
// pixels than the image readers take by default) is prepared and shown.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

using apptest::kProgramTimeoutMs;

class SceneObjectProgram : public apptest::VirtualScreenTest {};

// The half-transparent red of the picture over black, and its bounding box.
struct TSceneObjectFound {
    int Count = 0;
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
};
TSceneObjectFound findHalfRed(const QImage& Screen, const QRect& Area) {
    TSceneObjectFound f;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            const QColor c = QColor::fromRgb(Screen.pixel(x, y));
            if (c.red() < 100 || c.red() > 156 || c.green() > 30 || c.blue() > 30) continue;
            ++f.Count;
            f.Left = std::min(f.Left, x);
            f.Right = std::max(f.Right, x);
            f.Top = std::min(f.Top, y);
            f.Bottom = std::max(f.Bottom, y);
        }
    return f;
}

// The lines of a project with one control track and Commands commands,
// up to its first command.
QStringList sceneProjectHead(int Commands) {
    return {QStringLiteral("[ZEL-FileSettings]"),
            QStringLiteral("Is-WideStringFile=1"),
            QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
            QStringLiteral("Version=6.00"),
            QStringLiteral("[Global_Settings]"),
            QStringLiteral("TrackCount=1"),
            QStringLiteral("[TrackInfos_0]"),
            QStringLiteral("Type=TControlSpurControl"),
            QStringLiteral("Address=0"),
            QStringLiteral("[Project_Globals]"),
            QStringLiteral("CommandCount=%1").arg(Commands)};
}

TEST_F(SceneObjectProgram, TheOutputShowsThePictureAtItsPlaceScaleAndAlpha) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    const QString png = FHome.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    QStringList lines = {QStringLiteral("[ZEL-FileSettings]"),
                         QStringLiteral("Is-WideStringFile=1"),
                         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                         QStringLiteral("Version=6.00"),
                         QStringLiteral("[Global_Settings]"),
                         QStringLiteral("TrackCount=1"),
                         QStringLiteral("[TrackInfos_0]"),
                         QStringLiteral("Type=TControlSpurControl"),
                         QStringLiteral("Address=0"),
                         QStringLiteral("[Project_Globals]"),
                         QStringLiteral("CommandCount=4"),
                         QStringLiteral("[Command_0]"),
                         QStringLiteral("Type=13"),
                         QStringLiteral("CommandGUID=1"),
                         QStringLiteral("Address=1"),
                         QStringLiteral("StartTime=100000000"),
                         QStringLiteral("Duration=100000000"),
                         QStringLiteral("ImageFile=") + png};
    // Alpha, position and scale of address 1, in force from the start.
    const QStringList values[] = {
        {QStringLiteral("Type=17"), QStringLiteral("Alpha=0.5")},
        {QStringLiteral("Type=18"), QStringLiteral("X=0.25"), QStringLiteral("Y=0"), QStringLiteral("Z=0")},
        {QStringLiteral("Type=24"), QStringLiteral("X=0.5"), QStringLiteral("Y=0.5"), QStringLiteral("Z=1")}};
    int k = 1;
    for (const QStringList& v : values) {
        lines << QStringLiteral("[Command_%1]").arg(k) << v << QStringLiteral("CommandGUID=%1").arg(k + 1)
              << QStringLiteral("Address=1") << QStringLiteral("StartTime=0") << QStringLiteral("Duration=1");
        ++k;
    }
    const QString project = WriteProjectLines(QStringLiteral("scene_object"), lines);

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForProjectLayout(*program, log)) << log.toStdString();
    // The head's viewport inside the output window's client area.
    const QRegularExpression sizes(
        QStringLiteral(R"(Head\[0\]: Full\[0, 0, (\d+), (\d+)\] Used\[(\d+), (\d+), (\d+), (\d+)\])"));
    const QRegularExpressionMatch m = sizes.match(ProjectLayout(log));
    ASSERT_TRUE(m.hasMatch()) << log.toStdString();
    const int fullW = m.captured(1).toInt(), fullH = m.captured(2).toInt();
    const QRect used(m.captured(3).toInt(), m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    {
        auto go = Start({QStringLiteral(".GOTO_TIME=00:00:15.000")});
        ASSERT_TRUE(go->waitForFinished(kProgramTimeoutMs));
    }
    // The image is drawn through the passes of its command's default
    // technique (the built-in mesh pass only until that is compiled).
    ASSERT_TRUE(
        WaitForLine(*program, log, QStringLiteral(".Draw: drawn through technique \"Default_Image\" (1 of 1 passes)")))
        << log.right(3000).toStdString();

    QImage screen;
    TSceneObjectFound found, before;
    QRect client;
    // A busy machine may show a frame still on its way to the screen (part
    // of the picture, or the window not yet in place): the picture counts
    // once it fills its box and two looks in a row find it in the same place.
    const bool shown = zeltest::WaitUntil([&] {
        screen = Screen();
        if (screen.isNull()) return false;
        // The output window's client area: the standard arrangement puts it
        // at the top right; its first row (above the viewport) is black.
        int left = screen.width() - 1;
        while (left > 0 && (screen.pixel(left - 1, 2) & 0xFFFFFF) == 0) --left;
        client = QRect(left, 0, fullW, fullH);
        before = found;
        found = findHalfRed(screen, client.intersected(screen.rect()));
        // Nothing found leaves the box at its start values, whose product
        // overflows: a look that found too little is not whole.
        if (found.Count <= 100) return false;
        const long long box = (long long)(found.Right - found.Left + 1) * (found.Bottom - found.Top + 1);
        const bool whole = found.Count >= box - box / 50;
        return whole && found.Count == before.Count && found.Left == before.Left && found.Top == before.Top &&
               found.Right == before.Right && found.Bottom == before.Bottom;
    });
    ASSERT_TRUE(shown) << found.Count << " half-red pixels in " << found.Left << "," << found.Top << ".." << found.Right
                       << "," << found.Bottom;
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("scene_object"))));
    // Half the viewport's height (the picture fills it at scale 1) and 4:3.
    const int height = found.Bottom - found.Top + 1, width = found.Right - found.Left + 1;
    SCOPED_TRACE(QStringLiteral("client %1,%2 %3x%4, used %5,%6 %7x%8, found %9,%10..%11,%12")
                     .arg(client.left())
                     .arg(client.top())
                     .arg(fullW)
                     .arg(fullH)
                     .arg(used.left())
                     .arg(used.top())
                     .arg(used.width())
                     .arg(used.height())
                     .arg(found.Left)
                     .arg(found.Top)
                     .arg(found.Right)
                     .arg(found.Bottom)
                     .toStdString());
    EXPECT_NEAR(height, used.height() / 2, 3);
    EXPECT_NEAR(width, used.height() * 2 / 3, 3);
    // Centred vertically; moved right by a quarter of a world unit (a
    // quarter of the viewport's height) from the viewport's centre.
    const double cx = (found.Left + found.Right + 1) / 2.0 - client.left() - used.left();
    const double cy = (found.Top + found.Bottom + 1) / 2.0 - client.top() - used.top();
    EXPECT_NEAR(cx, used.width() / 2.0 + used.height() / 4.0, 3);
    EXPECT_NEAR(cy, used.height() / 2.0, 3);
    // The rest of the viewport keeps the clear colour.
    EXPECT_EQ(screen.pixel(client.left() + used.left() + 4, client.top() + used.top() + used.height() / 2) & 0xFFFFFF,
              0u);
    EXPECT_FALSE(log.contains(QStringLiteral("DoRenderScene exception")));
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("Image objects: pipeline not made"))) << log.right(3000).toStdString();
}

TEST_F(SceneObjectProgram, AnEffectWhoseFileIncludesItselfIsRefusedAndTheOrderedStopEndsTheProgram) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    const QString png = FHome.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    const auto write = [&](const QString& Name, const QByteArray& Text) {
        QFile f(FHome.filePath(Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
    };
    write(QStringLiteral("Cycle.zelfx"),
          "#include \"Cycle.hlsl\"\n\ntechnique Cycle_Image\npass P0\n"
          "VertexShader = compile vs_5_1 VS_ObjectMesh();\nPixelShader = compile ps_5_1 PS_Cycle();\n");
    write(QStringLiteral("Cycle.hlsl"),
          "#include \"Cycle.hlsl\"\nfloat4 PS_Cycle() : SV_Target { return float4(0, 1, 0, 1); }\n");
    QStringList lines = sceneProjectHead(2);
    for (int k = 0; k < 2; ++k) {
        lines << QStringLiteral("[Command_%1]").arg(k) << QStringLiteral("Type=13")
              << QStringLiteral("CommandGUID=%1").arg(k + 1) << QStringLiteral("Address=%1").arg(k + 1)
              << QStringLiteral("StartTime=0") << QStringLiteral("Duration=1000000000")
              << QStringLiteral("ImageFile=") + png;
        if (k == 0)
            lines << QStringLiteral("ShaderFile=") + FHome.filePath(QStringLiteral("Cycle.zelfx"))
                  << QStringLiteral("ShaderTechniqueToUse=Cycle_Image");
    }
    const QString project = WriteProjectLines(QStringLiteral("effect_cycle"), lines);

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    const QString cycle = FHome.filePath(QStringLiteral("Cycle.hlsl"));
    ASSERT_TRUE(
        WaitForLine(*program, log, QStringLiteral("an include cycle: ") + cycle + QStringLiteral(" -> ") + cycle))
        << log.right(6000).toStdString();
    ASSERT_TRUE(
        WaitForLine(*program, log, QStringLiteral(".Draw: drawn through technique \"Default_Image\" (1 of 1 passes)")))
        << log.right(3000).toStdString();
    Terminate(*program);
}

TEST_F(SceneObjectProgram, ALargePictureIsPreparedAndShown) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    QImage picture(7000, 5000, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 0));
    const QString png = FHome.filePath(QStringLiteral("large_red.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    picture = QImage();
    const QStringList lines = sceneProjectHead(2) + QStringList{QStringLiteral("[Command_0]"),
                                                                QStringLiteral("Type=13"),
                                                                QStringLiteral("CommandGUID=1"),
                                                                QStringLiteral("Address=1"),
                                                                QStringLiteral("StartTime=100000000"),
                                                                QStringLiteral("Duration=1000000000"),
                                                                QStringLiteral("ImageFile=") + png,
                                                                QStringLiteral("[Command_1]"),
                                                                QStringLiteral("Type=17"),
                                                                QStringLiteral("Alpha=0.5"),
                                                                QStringLiteral("CommandGUID=2"),
                                                                QStringLiteral("Address=1"),
                                                                QStringLiteral("StartTime=0"),
                                                                QStringLiteral("Duration=1")};
    const QString project = WriteProjectLines(QStringLiteral("large_picture"), lines);
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Prepared image OK"))) << log.right(3000).toStdString();
    ASSERT_TRUE(WaitForProjectLayout(*program, log)) << log.toStdString();
    const QRegularExpression sizes(QStringLiteral(R"(Head\[0\]: Full\[0, 0, (\d+), (\d+)\])"));
    const QRegularExpressionMatch m = sizes.match(ProjectLayout(log));
    ASSERT_TRUE(m.hasMatch()) << log.toStdString();
    const int fullW = m.captured(1).toInt(), fullH = m.captured(2).toInt();
    {
        auto go = Start({QStringLiteral(".GOTO_TIME=00:00:15.000")});
        ASSERT_TRUE(go->waitForFinished(kProgramTimeoutMs));
    }
    QImage screen;
    TSceneObjectFound found;
    const bool shown = zeltest::WaitUntil(
        [&] {
            screen = Screen();
            if (screen.isNull()) return false;
            int left = screen.width() - 1;
            while (left > 0 && (screen.pixel(left - 1, 2) & 0xFFFFFF) == 0) --left;
            found = findHalfRed(screen, QRect(left, 0, fullW, fullH).intersected(screen.rect()));
            return found.Count > 1000;
        },
        kProgramTimeoutMs);
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("scene_object_large_picture"))));
    EXPECT_TRUE(shown) << found.Count << " half-red pixels\n" << log.right(3000).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Image could not be decoded")));
    Terminate(*program);
}

}  // namespace

TEST_F(SceneObjectProgram, AHugeImageFileNameIsLoggedCutWithItsLength) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    // 400,000 characters in the project's own folder: no such file can exist.
    const QString huge = FHome.filePath(QString(400000, u'n'));
    const QStringList lines =
        sceneProjectHead(1) + QStringList{QStringLiteral("[Command_0]"),      QStringLiteral("Type=13"),
                                          QStringLiteral("CommandGUID=1"),    QStringLiteral("Address=1"),
                                          QStringLiteral("StartTime=0"),      QStringLiteral("Duration=1000000000"),
                                          QStringLiteral("ImageFile=") + huge};
    const QString project = WriteProjectLines(QStringLiteral("huge_name"), lines);
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project))
        << log.right(3000).toStdString();
    // The load of the object looks for the file along the search paths and
    // gives up on it; each line that names it shows it cut, with its length.
    const QString cut = QStringLiteral(" (%1 characters)").arg(huge.size());
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("SKIPPED (no answer in time): ")))
        << log.right(3000).toStdString();
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_TRUE(log.contains(cut)) << log.right(3000).toStdString();
    EXPECT_FALSE(log.contains(QString(1000, u'n')));
}
