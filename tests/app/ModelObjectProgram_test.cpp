// The program with its main and output window on a virtual X server and a
// fresh data root: a 3D-model load-object command (the textured cube of the
// model fixtures, scaled to a quarter) shows the cube in the output window:
// its front face centred in the viewport with the 2 x 2 texture's four texels
// (red, green, blue, white) in its quarters, black around it. The screen is
// saved to screenshots/model_object.png. The skinned strip without texture
// shows its material's orange and moves with its animation on the live
// clock (screenshots/model_object_animated_*.png). A model file on which the
// importer aborts, in force from position 0 beside the good cube, is refused
// with the importer's reason while the program goes on showing the cube. A
// cube whose texture cannot be loaded (missing, outside its folder, a device,
// a header claiming a huge picture, a format without a reader) draws in its
// material colour, with one log line for the texture. SIGTERM while a damaged
// model is being checked ends the program within seconds.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <functional>

namespace {

using apptest::kProgramTimeoutMs;

struct TModelObjectFound {
    int Count = 0;
    int Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
};

TModelObjectFound modelObjectLit(const QImage& Screen, const QRect& Area) {
    TModelObjectFound f;
    for (int y = Area.top(); y <= Area.bottom(); ++y)
        for (int x = Area.left(); x <= Area.right(); ++x) {
            if ((Screen.pixel(x, y) & 0xFFFFFF) == 0) continue;
            ++f.Count;
            f.Left = std::min(f.Left, x);
            f.Right = std::max(f.Right, x);
            f.Top = std::min(f.Top, y);
            f.Bottom = std::max(f.Bottom, y);
        }
    return f;
}

class ModelObjectProgram : public apptest::VirtualScreenTest {
protected:
    // Waits for the head's viewport in the log, moves the transport to 15 s
    // and waits until the output window (the right-most black area of the
    // screen's first rows) shows more than MinLit lit pixels that Accept
    // takes; the screen is saved as Shot. False with Found at the time-out.
    bool ShowsModelAt15s(zeltest::SpawnedProcess& Program, QString& Log, int MinLit, const QString& Shot,
                         TModelObjectFound& Found,
                         const std::function<bool(const QImage&, const TModelObjectFound&)>& Accept = {}) {
        if (!WaitForProjectLayout(Program, Log)) return false;
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral(R"(Head\[0\]: Full\[0, 0, (\d+), (\d+)\])")).match(ProjectLayout(Log));
        if (!m.hasMatch()) return false;
        const int fullW = m.captured(1).toInt(), fullH = m.captured(2).toInt();
        auto go = Start({QStringLiteral(".GOTO_TIME=00:00:15.000")});
        if (!go->waitForFinished(kProgramTimeoutMs)) return false;
        QImage screen;
        const bool shown = zeltest::WaitUntil(
            [&] {
                screen = Screen();
                if (screen.isNull()) return false;
                int left = screen.width() - 1;
                while (left > 0 && (screen.pixel(left - 1, 2) & 0xFFFFFF) == 0) --left;
                Found = modelObjectLit(screen,
                                       QRect(left, 0, fullW, fullH).intersected(screen.rect()).adjusted(2, 2, -2, -2));
                return Found.Count > MinLit && (!Accept || Accept(screen, Found));
            },
            kProgramTimeoutMs);
        EXPECT_TRUE(screen.save(zeltest::screenshotPath(Shot)));
        return shown;
    }
};

// A project with one 3D-model object of the model fixture File, scaled by Scale.
QStringList modelProjectLines(const QString& File, const QString& Scale) {
    const QString model = zeltest::testDataDir() + QStringLiteral("/3dmodels/") + File;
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
            QStringLiteral("CommandCount=2"),
            QStringLiteral("[Command_0]"),
            QStringLiteral("Type=13"),
            QStringLiteral("CommandGUID=1"),
            QStringLiteral("Address=1"),
            QStringLiteral("StartTime=100000000"),
            QStringLiteral("Duration=100000000"),
            QStringLiteral("LayoutType=1"),
            QStringLiteral("ThreeDeeModelFile=") + model,
            QStringLiteral("[Command_1]"),
            QStringLiteral("Type=24"),
            QStringLiteral("X=") + Scale,
            QStringLiteral("Y=") + Scale,
            QStringLiteral("Z=") + Scale,
            QStringLiteral("CommandGUID=2"),
            QStringLiteral("Address=1"),
            QStringLiteral("StartTime=0"),
            QStringLiteral("Duration=1")};
}

TEST_F(ModelObjectProgram, TheOutputShowsTheTexturedCube) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(HidePlayStatus());
    const QString project = WriteProjectLines(
        QStringLiteral("model_object"), modelProjectLines(QStringLiteral("textured_cube.obj"), QStringLiteral("0.25")));

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForProjectLayout(*program, log)) << log.toStdString();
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
    QImage screen;
    TModelObjectFound found;
    QRect client;
    const bool shown = zeltest::WaitUntil(
        [&] {
            screen = Screen();
            if (screen.isNull()) return false;
            int left = screen.width() - 1;
            while (left > 0 && (screen.pixel(left - 1, 2) & 0xFFFFFF) == 0) --left;
            client = QRect(left, 0, fullW, fullH);
            found = modelObjectLit(screen, client.intersected(screen.rect()).adjusted(2, 2, -2, -2));
            // Until the output has faded in, the texels are darker.
            if (found.Count < 400) return false;
            // Faded in when every quadrant of the front face is at strength.
            const int side = found.Bottom - found.Top + 1;
            const auto at = [&](int FX, int FY) {
                return QColor::fromRgb(screen.pixel(found.Left + FX * side / 4, found.Top + FY * side / 4));
            };
            const QColor white = at(3, 3), red = at(1, 1), green = at(3, 1), blue = at(1, 3);
            return white.red() > 150 && white.green() > 150 && white.blue() > 150 && red.red() > 150 &&
                   green.green() > 150 && blue.blue() > 150;
        },
        kProgramTimeoutMs);
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("model_object"))));
    ASSERT_TRUE(shown) << found.Count << " lit pixels\n" << log.right(4000).toStdString();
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
    // Centred in the viewport; the front face (half a unit at 1.75 units
    // from the camera, whose unit height fills the viewport at 2) a square
    // of about 0.57 of the viewport's height.
    const double cx = (found.Left + found.Right + 1) / 2.0 - client.left() - used.left();
    const double cy = (found.Top + found.Bottom + 1) / 2.0 - client.top() - used.top();
    EXPECT_NEAR(cx, used.width() / 2.0, 3);
    EXPECT_NEAR(cy, used.height() / 2.0, 3);
    const int side = found.Bottom - found.Top + 1;
    EXPECT_NEAR(side, used.height() * 0.57, used.height() / 25.0);
    EXPECT_NEAR(found.Right - found.Left + 1, side, 3);
    // The model is drawn in its pose, whose root is mirrored into the
    // renderer's left-handed space: the face the file puts at z = +1 faces
    // the camera and shows the texture as stored: red, green / blue, white.
    const auto at = [&](double FX, double FY) {
        return QColor::fromRgb(screen.pixel(found.Left + int(FX * side), found.Top + int(FY * side)));
    };
    const QColor red = at(0.25, 0.25), green = at(0.75, 0.25), blue = at(0.25, 0.75), white = at(0.75, 0.75);
    EXPECT_TRUE(white.red() > 150 && white.green() > 150 && white.blue() > 150) << white.name().toStdString();
    EXPECT_TRUE(green.green() > 150 && green.red() < 60 && green.blue() < 60) << green.name().toStdString();
    EXPECT_TRUE(blue.blue() > 150 && blue.red() < 60 && blue.green() < 60) << blue.name().toStdString();
    EXPECT_TRUE(red.red() > 150 && red.green() < 60 && red.blue() < 60) << red.name().toStdString();
    // Near its edges too: the side faces and the far face lie behind the
    // front face in the head's depth buffer, whatever order they are drawn in.
    const QColor edgeRed = at(0.05, 0.25), edgeGreen = at(0.95, 0.25), edgeBlue = at(0.05, 0.75),
                 edgeWhite = at(0.95, 0.75), topRed = at(0.25, 0.04), bottomWhite = at(0.75, 0.96);
    for (const QColor& c : {edgeRed, topRed})
        EXPECT_TRUE(c.red() > 150 && c.green() < 60 && c.blue() < 60) << c.name().toStdString();
    EXPECT_TRUE(edgeGreen.green() > 150 && edgeGreen.red() < 60 && edgeGreen.blue() < 60)
        << edgeGreen.name().toStdString();
    EXPECT_TRUE(edgeBlue.blue() > 150 && edgeBlue.red() < 60 && edgeBlue.green() < 60) << edgeBlue.name().toStdString();
    for (const QColor& c : {edgeWhite, bottomWhite})
        EXPECT_TRUE(c.red() > 150 && c.green() > 150 && c.blue() > 150) << c.name().toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("DoRenderScene exception")));
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("3D-model objects: pipeline not made"))) << log.right(3000).toStdString();
}

TEST_F(ModelObjectProgram, TheUntexturedSkinnedStripShowsItsColourAndMovesWithItsAnimation) {
    // The orange strip (x 0..2, y 0..1, an eighth of its size) is skinned to
    // two bones; its animation of 2 s lifts Bone0 (the left end) by 2 units
    // and turns Bone1 (the right end) by 90 degrees, posed every frame at the
    // live clock's time. Seen head-on: its left end stays on the viewport's
    // centre column while its lower edge rises there by up to a quarter of
    // the viewport's height, and every lit pixel is the material's orange.
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(HidePlayStatus());
    const QString project =
        WriteProjectLines(QStringLiteral("model_object_animated"),
                          modelProjectLines(QStringLiteral("orange_strip.gltf"), QStringLiteral("0.125")));
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForProjectLayout(*program, log)) << log.toStdString();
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
    // The client area of the output window: the right-most black area.
    const auto clientOf = [&](const QImage& Screen) {
        int left = Screen.width() - 1;
        while (left > 0 && (Screen.pixel(left - 1, 2) & 0xFFFFFF) == 0) --left;
        return QRect(left, 0, fullW, fullH);
    };
    const auto isOrange = [](QRgb P) {
        const QColor c = QColor::fromRgb(P);
        return c.red() > 200 && c.green() > 90 && c.green() < 165 && c.blue() < 60;
    };
    QImage screen;
    QRect client;
    TModelObjectFound first;
    const bool shown = zeltest::WaitUntil(
        [&] {
            screen = Screen();
            if (screen.isNull()) return false;
            client = clientOf(screen);
            first = modelObjectLit(screen, client.intersected(screen.rect()).adjusted(2, 2, -2, -2));
            if (first.Count < 200) return false;
            // Until the output has faded in, the colour is darker.
            int orange = 0;
            for (int y = first.Top; y <= first.Bottom; ++y)
                for (int x = first.Left; x <= first.Right; ++x)
                    if (isOrange(screen.pixel(x, y))) ++orange;
            return orange > first.Count / 2;
        },
        kProgramTimeoutMs);
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("model_object_animated_first"))));
    ASSERT_TRUE(shown) << "the orange strip never showed: " << first.Count << " lit pixels\n"
                       << log.right(4000).toStdString();

    // Samples over more than one animation cycle: the left end's column and
    // the lowest lit row near it.
    const int centreX = client.left() + used.left() + used.width() / 2;
    const int centreY = client.top() + used.top() + used.height() / 2;
    int lowestMin = 1 << 30, lowestMax = -1, samples = 0;
    QImage lowShot, highShot;
    for (int i = 0; i < 30; ++i) {
        QThread::msleep(90);
        const QImage shot = Screen();
        if (shot.isNull()) continue;
        const TModelObjectFound f = modelObjectLit(shot, client.intersected(shot.rect()).adjusted(2, 2, -2, -2));
        if (f.Count < 50) continue;
        ++samples;
        SCOPED_TRACE(i);
        // Bone0 moves the left end straight up: it stays on the centre column.
        EXPECT_NEAR(f.Left, centreX, 4);
        // Every lit pixel is the material's colour (a few edge pixels blend).
        int lit = 0, orange = 0;
        for (int y = f.Top; y <= f.Bottom; ++y)
            for (int x = f.Left; x <= f.Right; ++x)
                if ((shot.pixel(x, y) & 0xFFFFFF) != 0) {
                    ++lit;
                    if (isOrange(shot.pixel(x, y))) ++orange;
                }
        EXPECT_GT(orange, lit * 8 / 10);
        // The lowest lit row two pixels right of the left end.
        int lowest = -1;
        for (int y = f.Bottom; y >= f.Top && lowest < 0; --y)
            if ((shot.pixel(f.Left + 2, y) & 0xFFFFFF) != 0) lowest = y;
        if (lowest < 0) continue;
        // Never below the centre (the strip starts there and rises).
        EXPECT_LE(lowest, centreY + 3);
        if (lowest < lowestMin) {
            lowestMin = lowest;
            highShot = shot;
        }
        if (lowest > lowestMax) {
            lowestMax = lowest;
            lowShot = shot;
        }
    }
    if (!lowShot.isNull())
        EXPECT_TRUE(lowShot.save(zeltest::screenshotPath(QStringLiteral("model_object_animated_low"))));
    if (!highShot.isNull())
        EXPECT_TRUE(highShot.save(zeltest::screenshotPath(QStringLiteral("model_object_animated_high"))));
    ASSERT_GE(samples, 10);
    // The lift spans a quarter of the viewport's height in a cycle: the
    // samples see at least half of it.
    EXPECT_GT(lowestMax - lowestMin, used.height() / 8) << lowestMin << ".." << lowestMax;
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("3DModel animation FAILED"))) << log.right(3000).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("3D-model objects: pipeline not made"))) << log.right(3000).toStdString();
}

TEST_F(ModelObjectProgram, AModelFileThatAbortsTheImporterIsRefusedAndTheShowGoesOn) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    // An 8-vertex cube cut inside its vertex list: the importer's own
    // assertion calls abort() on it.
    const QString broken = FHome.filePath(QStringLiteral("cut_cube.ply"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
                           "property float z\nelement face 6\nproperty list uchar int vertex_indices\n"
                           "end_header\n0.000000 0.000000 0.000000\n1.000000 0.000000 0.000000\n"
                           "1.000000 1.000000 0.000000\n0.000000 1.000000 0.000000\n0.000000 0.000000 1.0000")
                    .left(260));
    }
    // Address 1: the broken model from position 0; address 2: the good cube
    // from 10 s.
    QStringList lines = modelProjectLines(QStringLiteral("textured_cube.obj"), QStringLiteral("0.25"));
    for (QString& line : lines) {
        if (line == QStringLiteral("CommandCount=2")) line = QStringLiteral("CommandCount=3");
        if (line == QStringLiteral("Address=1")) line = QStringLiteral("Address=2");
    }
    lines << QStringLiteral("[Command_2]") << QStringLiteral("Type=13") << QStringLiteral("CommandGUID=3")
          << QStringLiteral("Address=1") << QStringLiteral("StartTime=0") << QStringLiteral("Duration=1000000000")
          << QStringLiteral("LayoutType=1") << QStringLiteral("ThreeDeeModelFile=") + broken;
    const QString project = WriteProjectLines(QStringLiteral("model_object_broken"), lines);

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(
        WaitForLine(*program, log, QStringLiteral("Load error: the model importer stopped on this file (SIGABRT)")))
        << log.right(6000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("numOut != pMesh->mNumFaces"))) << log.right(3000).toStdString();
    // The program answers a remote command, and the good cube shows.
    TModelObjectFound found;
    const bool shown = ShowsModelAt15s(*program, log, 400, QStringLiteral("model_object_beside_broken"), found);
    EXPECT_TRUE(shown) << found.Count << " lit pixels\n" << log.right(4000).toStdString();
    ASSERT_EQ(program->state(), zeltest::SpawnedProcess::Running);
    Terminate(*program);
}

TEST_F(ModelObjectProgram, ACubeWhoseTextureCannotBeLoadedDrawsUntextured) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    const auto write = [&](const QString& Name, const QByteArray& Bytes) {
        QFile f(FHome.filePath(Name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Bytes);
    };
    QFile obj(zeltest::testDataDir() + QStringLiteral("/3dmodels/textured_cube.obj"));
    ASSERT_TRUE(obj.open(QIODevice::ReadOnly));
    const QByteArray cube = obj.readAll();
    // A PNG header claiming 100000 x 100000 pixels, and a DDS file.
    QByteArray huge("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR\x00\x01\x86\xa0\x00\x01\x86\xa0\x08\x06\x00\x00\x00", 29);
    huge += QByteArray(4, '\0');
    write(QStringLiteral("huge.png"), huge);
    write(QStringLiteral("texture.dds"), QByteArray("DDS ") + QByteArray(124, '\0'));
    const QString textures[] = {QStringLiteral("missing.png"), QStringLiteral("../../../../etc/passwd"),
                                QStringLiteral("/dev/zero"), QStringLiteral("huge.png"), QStringLiteral("texture.dds")};
    for (const QString& texture : textures) {
        SCOPED_TRACE(texture.toStdString());
        QByteArray model = cube;
        model.replace("mtllib textured_cube.mtl", "mtllib broken_texture.mtl");
        write(QStringLiteral("broken_texture.obj"), model);
        write(QStringLiteral("broken_texture.mtl"), "newmtl Checker\nKd 1 0.5 0\nmap_Kd " + texture.toUtf8() + "\n");
        QStringList lines = modelProjectLines(QStringLiteral("textured_cube.obj"), QStringLiteral("0.25"));
        for (QString& line : lines)
            if (line.startsWith(QStringLiteral("ThreeDeeModelFile=")))
                line = QStringLiteral("ThreeDeeModelFile=") + FHome.filePath(QStringLiteral("broken_texture.obj"));
        const QString project = WriteProjectLines(QStringLiteral("model_broken_texture"), lines);
        auto program = Start({project});
        QString log;
        ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
        // The material's orange, lit on the front face.
        TModelObjectFound found;
        const bool shown = ShowsModelAt15s(
            *program, log, 400, QStringLiteral("model_object_broken_texture"), found,
            [](const QImage& Screen, const TModelObjectFound& F) {
                const QColor c = QColor::fromRgb(Screen.pixel((F.Left + F.Right) / 2, (F.Top + F.Bottom) / 2));
                return c.red() > 150 && c.green() > 50 && c.green() < c.red() && c.blue() < 60;
            });
        EXPECT_TRUE(WaitForLine(*program, log, QStringLiteral("drawn without its texture")))
            << log.right(4000).toStdString();
        EXPECT_TRUE(shown) << found.Count << " lit pixels\n" << log.right(4000).toStdString();
        Terminate(*program);
        log += QString::fromUtf8(program->readAllStandardError());
        EXPECT_EQ(log.count(QStringLiteral("drawn without its texture")), 1);
    }
}

}  // namespace

TEST_F(ModelObjectProgram, SigtermDuringTheCheckOfADamagedModelEndsTheProgramAtOnce) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    // A PLY header cut short, under a name that is not ".ply": the importer
    // loops on it until the check's minute is up.
    const QString broken = FHome.filePath(QStringLiteral("header_cut.dat"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
                           "property float z\nelement face 6\nproperty list uchar int vertex_indices\nend_header\n")
                    .left(150));
    }
    QStringList lines = modelProjectLines(QStringLiteral("textured_cube.obj"), QStringLiteral("0.25"));
    for (QString& line : lines)
        if (line.startsWith(QStringLiteral("ThreeDeeModelFile="))) line = QStringLiteral("ThreeDeeModelFile=") + broken;
    auto program = Start({WriteProjectLines(QStringLiteral("model_object_looping"), lines)});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK ["))) << log.toStdString();
    auto go = Start({QStringLiteral(".GOTO_TIME=00:00:15.000")});
    ASSERT_TRUE(go->waitForFinished(kProgramTimeoutMs));
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("header_cut.dat) -> .Loading")))
        << log.right(6000).toStdString();
    QThread::msleep(1000);
    QElapsedTimer ending;
    ending.start();
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_LT(ending.elapsed(), apptest::kProgramEndMs) << log.right(6000).toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(".Load error: the model check was stopped: the program is ending")))
        << log.right(6000).toStdString();
}
