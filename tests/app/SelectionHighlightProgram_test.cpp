// The program with its main and output window on a virtual X server and a
// fresh data root: an object track whose load-object command (a red PNG) is
// in force. Clicking the track's header selects it; while editing is
// unlocked the output window then frames the picture in grey, which it did
// not before. The screen is saved to screenshots/selection_highlight.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <functional>

namespace {

using apptest::kProgramTimeoutMs;

bool selectionSymbolOrange(QRgb C) { return qRed(C) == 240 && qGreen(C) == 120 && qBlue(C) == 0; }

// The track symbol's top-left in the main window (the left 60 % of the screen).
QPoint selectionTrackSymbol(const QImage& Screen) {
    const int right = Screen.width() * 6 / 10;
    for (int y = 0; y + 6 < Screen.height(); ++y)
        for (int x = 0; x < right && x + 10 < Screen.width(); ++x)
            if (selectionSymbolOrange(Screen.pixel(x, y)) && selectionSymbolOrange(Screen.pixel(x + 10, y + 6)))
                return {x, y};
    return {-1, -1};
}

// Grey pixels (the frame) next to red ones (the picture) in the output
// window (the right 40 % of the screen).
int selectionFramePixels(const QImage& Screen) {
    const auto red = [](QRgb C) { return qRed(C) > 200 && qGreen(C) < 60 && qBlue(C) < 60; };
    const auto grey = [](QRgb C) {
        return qRed(C) >= 110 && std::abs(qRed(C) - qGreen(C)) <= 3 && std::abs(qRed(C) - qBlue(C)) <= 3;
    };
    int n = 0;
    for (int y = 3; y + 3 < Screen.height(); ++y)
        for (int x = Screen.width() * 6 / 10; x + 3 < Screen.width(); ++x)
            if (grey(Screen.pixel(x, y)) && (red(Screen.pixel(x + 3, y)) || red(Screen.pixel(x - 3, y)) ||
                                             red(Screen.pixel(x, y + 3)) || red(Screen.pixel(x, y - 3))))
                ++n;
    return n;
}

class SelectionHighlightProgram : public apptest::VirtualScreenTest {
protected:
    // Waits (the program's time-out, events running) until the screen shows
    // what Condition looks for, or the program has ended. The screen is read
    // at most every 100 ms: a loaded machine's renderer needs the CPU more
    // than this loop does.
    bool WaitForScreen(QImage& Screenshot, const zeltest::SpawnedProcess& Program,
                       const std::function<bool(const QImage&)>& Condition) const {
        QElapsedTimer sinceRead;
        bool read = false;
        bool ended = false;
        return zeltest::WaitUntil(
                   [&] {
                       if (Program.state() == zeltest::SpawnedProcess::NotRunning) return ended = true;
                       if (read && sinceRead.elapsed() < 100) return false;
                       read = true;
                       sinceRead.restart();
                       Screenshot = Screen();
                       return !Screenshot.isNull() && Condition(Screenshot);
                   },
                   kProgramTimeoutMs) &&
               !ended;
    }
};

TEST_F(SelectionHighlightProgram, SelectingTheObjectTrackFramesItsPictureInTheOutput) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << "needs " << tool;
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    const QString png = FHome.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    const QString project = WriteProjectLines(
        QStringLiteral("selection_highlight"),
        {QStringLiteral("[ZEL-FileSettings]"), QStringLiteral("Is-WideStringFile=1"),
         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"), QStringLiteral("Version=6.00"),
         QStringLiteral("[Global_Settings]"), QStringLiteral("TrackCount=1"), QStringLiteral("[TrackInfos_0]"),
         QStringLiteral("Type=TMirevoObjectSpurControl"), QStringLiteral("Address=1"), QStringLiteral("Height=220"),
         QStringLiteral("[Project_Globals]"), QStringLiteral("CommandCount=2"), QStringLiteral("[Command_0]"),
         QStringLiteral("Type=13"), QStringLiteral("CommandGUID=1"), QStringLiteral("Address=1"),
         QStringLiteral("StartTime=0"), QStringLiteral("Duration=600000000"), QStringLiteral("ImageFile=") + png,
         // Half size, so that the frame lies inside the viewport.
         QStringLiteral("[Command_1]"), QStringLiteral("Type=24"), QStringLiteral("X=0.5"), QStringLiteral("Y=0.5"),
         QStringLiteral("Z=1"), QStringLiteral("CommandGUID=2"), QStringLiteral("Address=1"),
         QStringLiteral("StartTime=0"), QStringLiteral("Duration=1")});

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    {
        auto go = Start({QStringLiteral(".GOTO_TIME=00:00:01.000")});
        ASSERT_TRUE(go->waitForFinished(kProgramTimeoutMs));
    }
    // The picture shows at half size, unframed, and the track's header with
    // it. Before the jump has reached the output, the picture at the start
    // fills the window up to its top edge (and the status line next to it).
    QImage screen;
    QPoint symbol;
    ASSERT_TRUE(WaitForScreen(screen, *program,
                              [&](const QImage& Now) {
                                  symbol = selectionTrackSymbol(Now);
                                  int redPixels = 0, redAtTop = 0;
                                  for (int y = 0; y < Now.height(); y += 2)
                                      for (int x = Now.width() * 6 / 10; x < Now.width(); x += 2) {
                                          const bool red = qRed(Now.pixel(x, y)) > 200 && qGreen(Now.pixel(x, y)) < 60;
                                          redPixels += red ? 1 : 0;
                                          redAtTop += red && y < 40 ? 1 : 0;
                                      }
                                  return symbol.x() >= 0 && redPixels > 50 && redAtTop == 0;
                              }))
        << "symbol at " << symbol.x() << "," << symbol.y() << "\n"
        << program->readAllStandardError().right(20000).toStdString();
    EXPECT_LT(selectionFramePixels(screen), 10);

    // A click on the header (below its thumbnail) selects the track; the
    // output shows the frame once the renderer has drawn a frame since.
    ASSERT_TRUE(XDoTool({QStringLiteral("mousemove"), QString::number(symbol.x() + 60),
                         QString::number(symbol.y() + 180), QStringLiteral("click"), QStringLiteral("1")}));
    // The click may bring the main window over the output window (no
    // window manager here): the output is raised again while waiting.
    int frame = 0;
    const bool framed = WaitForScreen(screen, *program, [&](const QImage& Now) {
        frame = selectionFramePixels(Now);
        if (frame > 40) return true;
        XDoTool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Screen$"),
                 QStringLiteral("windowraise")});
        return false;
    });
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("selection_highlight"))));
    EXPECT_TRUE(framed) << frame << " frame pixels\n" << program->readAllStandardError().right(20000).toStdString();
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_FALSE(log.contains(QStringLiteral("DoRenderScene exception"))) << log.right(3000).toStdString();
}

}  // namespace
