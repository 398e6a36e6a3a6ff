// The program with its main and output window on a virtual X server and a
// fresh data root, drawing three objects in the colours their colour
// commands fade them to, at the play position handed over by ".GOTO_TIME=":
// - left, a white picture that a colour command begun in its middle fades
//   to (1, 0.3, 0.3);
// - in the middle, the textured cube, faded in from black to (1, 0.5, 0):
//   its white quarter orange, its red quarter red, its blue quarter black;
// - right, a text whose colour command makes it yellow.
// Then the audio/video export of the project's area, started from the main
// window's menu, writes frames of the same colours. The screen is saved to
// screenshots/object_colours.png, the export's last frame to
// screenshots/object_colours_export_frame.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cmath>
#include <functional>
#include <iostream>

namespace {

using apptest::kProgramTimeoutMs;

class ObjectColourProgram : public apptest::VirtualScreenTest {};

struct TColourBox {
    int Count = 0, Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
    double CenterX() const { return (Left + Right + 1) / 2.0; }
    double CenterY() const { return (Top + Bottom + 1) / 2.0; }
};

TColourBox colourBox(const QImage& Screen, const QRect& Area, const std::function<bool(const QColor&)>& Match) {
    TColourBox b;
    const QRect a = Area.intersected(Screen.rect());
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            if (Match(QColor::fromRgb(Screen.pixel(x, y)))) {
                ++b.Count;
                b.Left = std::min(b.Left, x);
                b.Right = std::max(b.Right, x);
                b.Top = std::min(b.Top, y);
                b.Bottom = std::max(b.Bottom, y);
            }
    return b;
}

bool near(const QColor& C, int R, int G, int B, int Tolerance) {
    return std::abs(C.red() - R) <= Tolerance && std::abs(C.green() - G) <= Tolerance &&
           std::abs(C.blue() - B) <= Tolerance;
}

QString colourName(const QColor& C) { return QStringLiteral("(%1, %2, %3)").arg(C.red()).arg(C.green()).arg(C.blue()); }

// A value command of class Type at Address from StartTime (100 ns units).
TEST_F(ObjectColourProgram, PictureTextAndModelShowTheColoursTheirCommandsFadeThemTo) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(HidePlayStatus());
    const QString png = WriteWhitePicture();
    ASSERT_FALSE(png.isEmpty());
    const QString model = zeltest::testDataDir() + QStringLiteral("/3dmodels/textured_cube.obj");
    // Objects from 10 s to 20 s; the play position 15 s.
    const QString from = QStringLiteral("100000000"), length = QStringLiteral("100000000");
    QStringList lines = {QStringLiteral("[ZEL-FileSettings]"), QStringLiteral("Is-WideStringFile=1"),
                         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"), QStringLiteral("Version=6.00"),
                         QStringLiteral("[Global_Settings]"), QStringLiteral("TrackCount=1"),
                         // The area the export writes.
                         QStringLiteral("Area_Start=145000000"), QStringLiteral("Area_Stop=150000000"),
                         QStringLiteral("[TrackInfos_0]"), QStringLiteral("Type=TControlSpurControl"),
                         QStringLiteral("Address=0"), QStringLiteral("[Project_Globals]"),
                         QStringLiteral("CommandCount=13")};
    int k = 0;
    // Address 1: the picture, 0.3 units high, 0.4 units left of the centre;
    // its colour command begins at 11 s and ends at 13 s.
    lines << apptest::CommandSection(k++, 13, 1, from, length, {QStringLiteral("ImageFile=") + png});
    lines << apptest::CommandSection(k++, 24, 1, "0", "1", {"X=0.3", "Y=0.3", "Z=1"});
    lines << apptest::CommandSection(k++, 18, 1, "0", "1", {"X=-0.4", "Y=0", "Z=0"});
    lines << apptest::CommandSection(k++, 14, 1, "110000000", "20000000", {"Red=1", "Green=0.3", "Blue=0.3"});
    // Address 2: the text "H", 0.4 units right of the centre, yellow from
    // the start.
    lines << apptest::CommandSection(
        k++, 13, 2, from, length,
        {"LayoutType=2", "SurfaceFontType=1", "SurfaceFontName=Arial", "SurfaceFontScalingType=3",
         "SurfaceFontTextAlignment_X=1", "SurfaceFontTextAlignment_Y=1", "SurfaceFont_Text=H"});
    lines << apptest::CommandSection(k++, 14, 2, "0", "1", {"Red=1", "Green=1", "Blue=0"});
    lines << apptest::CommandSection(k++, 24, 2, "0", "1", {"X=0.6", "Y=0.6", "Z=1"});
    lines << apptest::CommandSection(k++, 18, 2, "0", "1", {"X=0.4", "Y=0", "Z=0"});
    // Address 3: the cube in the centre, faded in with the object over 2 s
    // to (1, 0.5, 0).
    lines << apptest::CommandSection(k++, 13, 3, from, length,
                                     {"LayoutType=1", QStringLiteral("ThreeDeeModelFile=") + model});
    lines << apptest::CommandSection(k++, 24, 3, "0", "1", {"X=0.1", "Y=0.1", "Z=0.1"});
    lines << apptest::CommandSection(k++, 14, 3, from, "20000000", {"Red=1", "Green=0.5", "Blue=0"});
    // The picture and the text opaque (an alpha command in force).
    lines << apptest::CommandSection(k++, 17, 1, "0", "1", {"Alpha=1"});
    lines << apptest::CommandSection(k++, 17, 2, "0", "1", {"Alpha=1"});
    ASSERT_EQ(k, 13);
    const QString project = WriteProjectLines(QStringLiteral("object_colours"), lines);

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForProjectLayout(*program, log)) << log.toStdString();
    QSize full;
    QRect used;
    ASSERT_TRUE(apptest::FirstHeadLayout(ProjectLayout(log), full, used)) << log.toStdString();
    {
        auto go = Start({QStringLiteral(".GOTO_TIME=00:00:15.000")});
        ASSERT_TRUE(go->waitForFinished(kProgramTimeoutMs));
    }
    const auto reddish = [](const QColor& c) { return c.red() > 200 && c.green() > 40 && c.green() < 120; };
    const auto yellow = [](const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() < 60; };
    const auto orange = [](const QColor& c) {
        return c.red() > 200 && c.green() > 90 && c.green() < 170 && c.blue() < 40;
    };
    QImage screen, before;
    QRect area, leftThird, middleThird, rightThird;
    TColourBox picture, text, cube;
    double cx = 0, cy = 0, h = 0;
    const bool shown = zeltest::WaitUntil(
        [&] {
            before = screen;
            screen = Screen();
            if (screen.isNull()) return false;
            int left = screen.width() - 1;
            while (left > 0 && (screen.pixel(left - 1, 2) & 0xFFFFFF) == 0) --left;
            area = QRect(QPoint(left, 0), full).intersected(screen.rect());
            const QRect head(area.topLeft() + used.topLeft(), used.size());
            cx = head.left() + head.width() / 2.0;
            cy = head.top() + head.height() / 2.0;
            h = head.height();
            leftThird = QRect(QPoint(head.left(), head.top()), QPoint(int(cx - 0.2 * h), head.bottom()));
            middleThird = QRect(QPoint(int(cx - 0.2 * h), head.top()), QPoint(int(cx + 0.2 * h), head.bottom()));
            rightThird = QRect(QPoint(int(cx + 0.2 * h), head.top()), head.bottomRight());
            picture = colourBox(screen, leftThird, reddish);
            cube = colourBox(screen, middleThird, orange);
            text = colourBox(screen, rightThird, yellow);
            // Until the output has faded in, everything is darker: the
            // brightest red of the screen at full strength.
            if (picture.Count <= 400 || text.Count <= 100 || cube.Count <= 200) return false;
            const TColourBox fullRed = colourBox(
                screen, middleThird, [](const QColor& c) { return c.red() == 255 && c.green() < 8 && c.blue() < 8; });
            // Judged once two screens in a row show the same output (a frame
            // drawn while the window's buffers are made anew on a busy
            // machine is not the show's picture).
            return fullRed.Count > 20 &&
                   near(QColor::fromRgb(screen.pixel(int(picture.CenterX()), int(picture.CenterY()))), 255, 77, 77,
                        3) &&
                   !before.isNull() && before.copy(area) == screen.copy(area);
        },
        kProgramTimeoutMs);
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("object_colours"))));
    ASSERT_TRUE(shown) << picture.Count << " reddish, " << text.Count << " yellow, " << cube.Count << " orange pixels\n"
                       << log.right(4000).toStdString();

    // The picture: 0.3 units (of the viewport's height) high, 4:3, its
    // centre 0.4 units left of the viewport's; (1, 0.3, 0.3) is (255, 77, 77).
    EXPECT_NEAR(picture.CenterX(), cx - 0.4 * h, 3);
    EXPECT_NEAR(picture.CenterY(), cy, 3);
    EXPECT_NEAR(picture.Bottom - picture.Top + 1, 0.3 * h, 3);
    EXPECT_NEAR(picture.Right - picture.Left + 1, 0.4 * h, 3);
    const QColor p = QColor::fromRgb(screen.pixel(int(picture.CenterX()), int(picture.CenterY())));
    EXPECT_TRUE(near(p, 255, 77, 77, 3)) << colourName(p).toStdString();
    // No white is left of it anywhere.
    EXPECT_EQ(
        colourBox(screen, leftThird, [](const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; })
            .Count,
        0);

    // The text: a yellow letter 0.4 units right of the centre, no white one.
    EXPECT_NEAR(text.CenterX(), cx + 0.4 * h, h / 20.0);
    EXPECT_NEAR(text.CenterY(), cy, h / 20.0);
    EXPECT_EQ(colourBox(screen, rightThird,
                        [](const QColor& c) { return c.red() > 200 && c.green() > 200 && c.blue() > 100; })
                  .Count,
              0);

    // The cube: its front face (0.2 units at 1.905 units from the camera,
    // whose unit fills the viewport's height at 2.00539) a square of 0.2105
    // of the viewport's height in its centre. Its texture: red, green /
    // blue, white quarters; times (1, 0.5, 0): red stays (255, 0, 0), green
    // becomes (0, 128, 0), blue black, white (255, 128, 0).
    const double side = 0.2 * 2.00539 / 1.905;
    const TColourBox face = colourBox(screen, middleThird, [](const QColor& c) { return (c.rgb() & 0xFFFFFF) != 0; });
    EXPECT_NEAR(face.CenterX(), cx, 4);
    EXPECT_NEAR(face.CenterY(), cy, 4);
    EXPECT_NEAR(face.Bottom - face.Top + 1, side * h, 4);
    const auto at = [&](double FX, double FY) {
        return QColor::fromRgb(screen.pixel(face.Left + int(FX * (face.Right - face.Left + 1)),
                                            face.Top + int(FY * (face.Bottom - face.Top + 1))));
    };
    const QColor red = at(0.25, 0.25), green = at(0.75, 0.25), blue = at(0.25, 0.75), orangeQuarter = at(0.75, 0.75);
    EXPECT_TRUE(near(red, 255, 0, 0, 8)) << colourName(red).toStdString();
    EXPECT_TRUE(near(green, 0, 128, 0, 8)) << colourName(green).toStdString();
    EXPECT_TRUE(near(blue, 0, 0, 0, 8)) << colourName(blue).toStdString();
    EXPECT_TRUE(near(orangeQuarter, 255, 128, 0, 8)) << colourName(orangeQuarter).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("DoRenderScene exception")));

    // The audio/video export of the project's area (14.5 s to 15 s), from
    // the menu "Project > Export > Export to audio-/video file...": its
    // frames show the same colours.
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty()) {
        std::cout << "export skipped: needs xdotool and gst-launch-1.0\n";
        Terminate(*program);
        return;
    }
    // The menu bar's "Project" title at the main window's top left; a key
    // pressed before a menu has opened would go elsewhere, so each step
    // waits for the menu to show (its pixels change), and a run that
    // opened no export window is tried again.
    const auto key = [&](std::initializer_list<const char*> Keys) {
        QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("150")};
        for (const char* k : Keys) arguments << QString::fromLatin1(k);
        return XDoTool(arguments);
    };
    const auto changesAt = [&](const QPoint& At, QRgb Before) {
        return zeltest::WaitUntil(
            [&] {
                Pause(*program, 50);
                const QImage now = Screen();
                return !now.isNull() && now.pixel(At) != Before;
            },
            zeltest::SanitizerScaledMs(5000));
    };
    // The pixels of Area that differ between two pictures, as one box.
    const auto changedIn = [](const QImage& Before, const QImage& After, const QRect& Area) {
        QRect box;
        if (Before.isNull() || After.isNull() || Before.size() != After.size()) return box;
        const QRect within = Area.intersected(Before.rect());
        for (int y = within.top(); y <= within.bottom(); ++y)
            for (int x = within.left(); x <= within.right(); ++x)
                if (Before.pixel(x, y) != After.pixel(x, y)) box |= QRect(x, y, 1, 1);
        return box;
    };
    QString dialog;
    for (int attempt = 0; attempt < 3 && dialog.isEmpty(); ++attempt) {
        // A menu left open by a run before is closed first.
        if (attempt > 0) key({"Escape", "Escape", "Escape"});
        Pause(*program, 300);
        const QImage closed = Screen();
        ASSERT_FALSE(closed.isNull());
        const QPoint title(12, 3);
        ASSERT_TRUE(XDoTool({QStringLiteral("mousemove"), QStringLiteral("30"), QStringLiteral("8"),
                             QStringLiteral("click"), QStringLiteral("1")}));
        if (!changesAt(title, closed.pixel(title))) continue;
        // Where the menu opened depends on the desktop's font: the box that
        // changed below its title. Its submenu opens to the right of it.
        Pause(*program, 300);
        const QImage open = Screen();
        const QRect menu = changedIn(closed, open, QRect(0, 0, closed.width() / 2, closed.height()));
        if (menu.isEmpty()) continue;
        // From the menu's end up to "Export", into it, its third entry.
        key({"Up", "Up", "Up", "Up", "Right"});
        const QRect right(menu.right() + 1, menu.top(), closed.width() / 2, closed.height() - menu.top());
        if (!zeltest::WaitUntil(
                [&] {
                    Pause(*program, 50);
                    return !changedIn(open, Screen(), right).isEmpty();
                },
                zeltest::SanitizerScaledMs(5000)))
            continue;
        key({"Down", "Down", "Return"});
        zeltest::WaitUntil(
            [&] {
                Pause(*program, 100);
                QString out;
                XDoTool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Audio / Video export")},
                        &out);
                dialog = out.split(u'\n', Qt::SkipEmptyParts).value(0);
                return !dialog.isEmpty();
            },
            zeltest::SanitizerScaledMs(5000));
    }
    ASSERT_FALSE(dialog.isEmpty()) << "the export window did not open";
    QString geometry;
    const auto field = [&geometry](const char* Name) {
        const QRegularExpressionMatch f =
            QRegularExpression(QLatin1String(Name) + QStringLiteral(R"(=(-?\d+))")).match(geometry);
        return f.hasMatch() ? f.captured(1).toInt() : -1;
    };
    // A window just mapped may not have its laid-out size yet.
    zeltest::WaitUntil(
        [&] {
            geometry.clear();
            return XDoTool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), dialog}, &geometry) &&
                   field("WIDTH") > 200;
        },
        zeltest::SanitizerScaledMs(5000));
    const int dx = field("X"), dy = field("Y"), dw = field("WIDTH"), dh = field("HEIGHT");
    ASSERT_GT(dw, 200) << geometry.toStdString();
    // The file name field has the focus; "GO..." sits at the bottom right.
    const QString file = FHome.filePath(QStringLiteral("colours.mp4"));
    // The dialog has the keyboard before the field's text is replaced: on a
    // busy machine a Ctrl+A sent at once may reach the main window instead.
    ASSERT_TRUE(XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), dialog, QStringLiteral("key"),
                         QStringLiteral("ctrl+a")}));
    ASSERT_TRUE(XDoTool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), file}));
    Pause(*program, 300);
    ASSERT_TRUE(XDoTool({QStringLiteral("mousemove"), QString::number(dx + dw - 138), QString::number(dy + dh - 22),
                         QStringLiteral("click"), QStringLiteral("1")}));
    const bool finished = WaitForLine(*program, log, QStringLiteral("FINISHED OK"));
    EXPECT_TRUE(Screen().save(zeltest::screenshotPath(QStringLiteral("object_colours_export"))));
    ASSERT_TRUE(finished) << log.right(4000).toStdString();
    const QString frames = FHome.filePath(QStringLiteral("frames"));
    ASSERT_TRUE(QDir().mkpath(frames));
    {
        zeltest::SpawnedProcess decode;
        decode.setProcessChannelMode(zeltest::SpawnedProcess::MergedChannels);
        decode.start(QStringLiteral("gst-launch-1.0"), {"-q",
                                                        "filesrc",
                                                        "location=" + file,
                                                        "!",
                                                        "qtdemux",
                                                        "name=d",
                                                        "d.video_0",
                                                        "!",
                                                        "queue",
                                                        "!",
                                                        "decodebin",
                                                        "!",
                                                        "videoconvert",
                                                        "!",
                                                        "video/x-raw,format=RGB",
                                                        "!",
                                                        "pngenc",
                                                        "!",
                                                        "multifilesink",
                                                        "location=" + frames + "/f%03d.png"});
        ASSERT_TRUE(decode.waitForFinished(kProgramTimeoutMs));
    }
    const QStringList pngs = QDir(frames).entryList({QStringLiteral("f*.png")}, QDir::Files, QDir::Name);
    ASSERT_FALSE(pngs.isEmpty()) << "no frames decoded from " << file.toStdString();
    const QImage frame = QImage(frames + u'/' + pngs.last()).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(frame.save(zeltest::screenshotPath(QStringLiteral("object_colours_export_frame"))));
    // The same layout in the frame: picture left, cube in the centre, text
    // right; the colours within the encoding's tolerance.
    const double fx = frame.width() / 2.0;
    const int band = frame.height() / 6;
    const QRect fLeft(QPoint(0, 0), QPoint(int(fx) - band, frame.height() - 1));
    const QRect fMiddle(QPoint(int(fx) - band, 0), QPoint(int(fx) + band, frame.height() - 1));
    const QRect fRight(QPoint(int(fx) + band, 0), QPoint(frame.width() - 1, frame.height() - 1));
    const TColourBox ePicture = colourBox(frame, fLeft, reddish);
    ASSERT_GT(ePicture.Count, 100);
    const QColor ep = QColor::fromRgb(frame.pixel(int(ePicture.CenterX()), int(ePicture.CenterY())));
    EXPECT_TRUE(near(ep, 255, 77, 77, 16)) << colourName(ep).toStdString();
    EXPECT_GT(colourBox(frame, fRight, yellow).Count, 30);
    const TColourBox eFace = colourBox(frame, fMiddle, [](const QColor& c) { return c.red() + c.green() > 120; });
    ASSERT_GT(eFace.Count, 50);
    const auto eAt = [&](double FX, double FY) {
        return QColor::fromRgb(frame.pixel(eFace.Left + int(FX * (eFace.Right - eFace.Left + 1)),
                                           eFace.Top + int(FY * (eFace.Bottom - eFace.Top + 1))));
    };
    const QColor eRed = eAt(0.25, 0.25), eOrange = eAt(0.75, 0.75);
    EXPECT_TRUE(near(eRed, 255, 0, 0, 24)) << colourName(eRed).toStdString();
    EXPECT_TRUE(near(eOrange, 255, 128, 0, 24)) << colourName(eOrange).toStdString();
    Terminate(*program);
}

}  // namespace
