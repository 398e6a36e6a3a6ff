// The program on a virtual X server with a fresh data root and a project
// whose load-object command shows a red image: a second instance's
// .FULLSCREEN_ON makes the output window cover its screen, .FULLSCREEN_OFF
// gives the window its place back, .BLACKSCREEN_ON fades the output to black;
// the Screen menu's screenshot (F12) writes a PNG and saving the project its
// JPEG thumbnail, both showing what the X server shows in the output window.
// The screens are saved to screenshots/output_fullscreen.png and
// output_windowed_again.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QDirIterator>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {

using apptest::kProgramTimeoutMs;

class VisualOutputControlProgram : public apptest::VirtualScreenTest {
protected:
    void HandOver(const QStringList& Arguments) {
        auto second = Start(Arguments);
        ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
        EXPECT_EQ(second->exitCode(), 0);
    }
    static bool IsRed(QRgb P) { return qRed(P) > 200 && qGreen(P) < 60 && qBlue(P) < 60; }
    // Black, or the dark red of the image's smoothed edge.
    static bool IsBlack(QRgb P) { return qGreen(P) < 60 && qBlue(P) < 60; }
    // Red, black (or dark) and other pixels of Area (every fourth).
    static void Count(const QImage& Screen, const QRect& Area, int& Red, int& Black, int& Other) {
        Red = Black = Other = 0;
        for (int y = Area.top(); y <= Area.bottom(); y += 4)
            for (int x = Area.left(); x <= Area.right(); x += 4) {
                const QRgb p = Screen.pixel(x, y);
                ++(IsRed(p) ? Red : IsBlack(p) ? Black : Other);
            }
    }
    // The first file below the data root whose name matches Filter.
    QString FindFile(const QString& Filter) const {
        QDirIterator it(FHome.path(), {Filter}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    // The picture in File matches what the screen shows in Area: same size,
    // and sampled pixels within Tolerance; at most EdgeShare of them may
    // differ (the thumbnail is resampled, which moves the image's soft edge
    // by a pixel).
    static void ExpectMatches(const QString& File, const QImage& Screen, const QRect& Area, int Tolerance,
                              double EdgeShare = 0) {
        const QImage shot(File);
        ASSERT_FALSE(shot.isNull()) << File.toStdString();
        ASSERT_EQ(shot.size(), Area.size()) << File.toStdString();
        int differing = 0, red = 0;
        int samples = 0;
        for (int y = 2; y < shot.height() - 2; y += 7)
            for (int x = 2; x < shot.width() - 2; x += 7) {
                ++samples;
                const QColor a = shot.pixelColor(x, y),
                             b = QColor::fromRgb(Screen.pixel(Area.left() + x, Area.top() + y));
                if (std::abs(a.red() - b.red()) > Tolerance || std::abs(a.green() - b.green()) > Tolerance ||
                    std::abs(a.blue() - b.blue()) > Tolerance) {
                    if (differing == 0 && EdgeShare == 0)
                        ADD_FAILURE() << x << "," << y << " shot " << a.name().toStdString() << " screen "
                                      << b.name().toStdString() << " " << Area.x() << "," << Area.y() << " "
                                      << Area.width() << "x" << Area.height();
                    ++differing;
                }
                red += IsRed(b.rgb()) ? 1 : 0;
            }
        EXPECT_LE(differing, int(samples * EdgeShare)) << File.toStdString();
        EXPECT_GT(red, 10) << "the output showed the image";
    }
};

TEST_F(VisualOutputControlProgram, FullScreenBlackScreenAndScreenshotsThroughTheRunningProgram) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << "needs " << tool;
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(HidePlayStatus());
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    const QString png = FHome.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    const QString project = WriteProjectLines(
        QStringLiteral("output_control"),
        {QStringLiteral("[ZEL-FileSettings]"), QStringLiteral("Is-WideStringFile=1"),
         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"), QStringLiteral("Version=6.00"),
         QStringLiteral("[Global_Settings]"), QStringLiteral("TrackCount=1"), QStringLiteral("[TrackInfos_0]"),
         QStringLiteral("Type=TControlSpurControl"), QStringLiteral("Address=0"), QStringLiteral("[Project_Globals]"),
         QStringLiteral("CommandCount=1"), QStringLiteral("[Command_0]"), QStringLiteral("Type=13"),
         QStringLiteral("CommandGUID=1"), QStringLiteral("Address=1"), QStringLiteral("StartTime=100000000"),
         QStringLiteral("Duration=100000000"), QStringLiteral("ImageFile=") + png});
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[0]:")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Initializing Screen OK"))) << log.toStdString();
    HandOver({QStringLiteral(".GOTO_TIME=00:00:15.000")});

    // Windowed: the output window at the top right shows the image, and
    // goes on showing the same.
    QRect windowed;
    QImage screen, before;
    int red = 0, black = 0, other = 0;
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        windowed = WindowNamed(QStringLiteral("^Screen$"));
        before = screen;
        screen = Screen();
        if (windowed.isEmpty() || screen.isNull() || before.isNull()) return false;
        Count(screen, windowed.adjusted(4, 4, -4, -4), red, black, other);
        // The image at full strength in the middle (not a frame on its way
        // in), the same in two screens one after the other.
        const QColor middle = QColor::fromRgb(screen.pixel(windowed.center()));
        return red > 20 && middle.red() > 247 && middle.green() < 8 && middle.blue() < 8 &&
               screen.copy(windowed) == before.copy(windowed);
    })) << red
        << " red";

    // Screenshot by the Screen menu's key (F12 in the main window): a PNG in
    // the screenshot folder showing what the window shows.
    QString mainId;
    ASSERT_FALSE(WindowNamed(QStringLiteral("^mirevo standard"), &mainId).isEmpty());
    const QImage shown = Screen();
    ASSERT_TRUE(XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainId, QStringLiteral("key"),
                         QStringLiteral("F12")}));
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Screenshot written: "))) << log.right(3000).toStdString();
    const QString shotPng = FindFile(QStringLiteral("Screenshot*.png"));
    ASSERT_FALSE(shotPng.isEmpty());
    ExpectMatches(shotPng, shown, windowed, 8);
    // Saving the project writes its thumbnail as JPEG.
    ASSERT_TRUE(XDoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), mainId, QStringLiteral("key"),
                         QStringLiteral("ctrl+s")}));
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("ZEL thumbnails/"))) << log.right(3000).toStdString();
    const QString thumb = FindFile(QStringLiteral("*.jpg"));
    ASSERT_FALSE(thumb.isEmpty());
    ExpectMatches(thumb, shown, windowed, 40, 0.03);

    // Full screen: the output covers the whole screen (the image on black).
    HandOver({QStringLiteral(".FULLSCREEN_ON")});
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        screen = Screen();
        if (screen.isNull()) return false;
        Count(screen, screen.rect(), red, black, other);
        return red > 20 && other == 0;
    })) << red
        << " red, " << black << " black, " << other << " other";
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("output_fullscreen"))));
    // Back: the window has its former bounds and the main window shows again.
    HandOver({QStringLiteral(".FULLSCREEN_OFF")});
    QRect again;
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        again = WindowNamed(QStringLiteral("^Screen$"));
        screen = Screen();
        if (again != windowed || screen.isNull()) return false;
        Count(screen, screen.rect(), red, black, other);
        return other > 100;
    })) << again.x()
        << "," << again.y() << " " << again.width() << "x" << again.height();
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("output_windowed_again"))));

    // Black screen: the image fades out.
    HandOver({QStringLiteral(".BLACKSCREEN_ON=200")});
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        screen = Screen();
        if (screen.isNull()) return false;
        Count(screen, windowed.adjusted(4, 4, -4, -4), red, black, other);
        return red == 0 && black > 20;
    })) << red
        << " red, " << black << " black";
    Terminate(*program);
}

}  // namespace
