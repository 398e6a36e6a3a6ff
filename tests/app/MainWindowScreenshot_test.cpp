// The program started with a saved project on its command line shows the main
// window with the project's track. It runs on a virtual X server whose frame
// buffer the test reads; the picture goes to screenshots/main_window_project.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestSupport.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace {

using apptest::kProgramTimeoutMs;

// The part of the screen the window covers (the empty screen is black).
QImage CropToWindow(const QImage& Screen) {
    QRect box;
    for (int y = 0; y < Screen.height(); ++y)
        for (int x = 0; x < Screen.width(); ++x)
            if ((Screen.pixel(x, y) & 0xFFFFFF) != 0) box |= QRect(x, y, 1, 1);
    return box.isEmpty() ? QImage() : Screen.copy(box);
}

// Steps of brightness along a row across the middle of the time axis: the
// time grid of a track gives many, an empty area none.
int BrightnessSteps(const QImage& Image, int Y) {
    int steps = 0;
    int previous = -1;
    for (int x = Image.width() * 3 / 10; x < Image.width() * 9 / 10; ++x) {
        const int grey = qGray(Image.pixel(x, Y));
        if (previous >= 0 && std::abs(grey - previous) > 12) ++steps;
        previous = grey;
    }
    return steps;
}

struct TTrackBand {
    int Rows = 0;         // rows of the upper half that show the time grid
    int EmptyRows = 0;    // rows of the lower half without any step
    bool Enable = false;  // the control track's green switch in its header
};

TTrackBand Inspect(const QImage& Window) {
    TTrackBand band;
    for (int y = 0; y < Window.height(); ++y) {
        const int steps = BrightnessSteps(Window, y);
        // The status area's texts at the bottom also give many steps.
        if (y < Window.height() / 2 && steps >= 20) ++band.Rows;
        if (y > Window.height() / 2 && steps == 0) ++band.EmptyRows;
    }
    for (int y = 0; y < Window.height() / 3 && !band.Enable; ++y)
        for (int x = 0; x < std::min(Window.width(), 200); ++x) {
            const QRgb c = Window.pixel(x, y);
            if (qGreen(c) >= 150 && qRed(c) <= 100 && qBlue(c) <= 100) {
                band.Enable = true;
                break;
            }
        }
    return band;
}

// The program runs on a virtual X server of its own whose frame buffer the
// test reads (Screen()).
class MainWindowScreenshot : public apptest::VirtualScreenTest {
protected:
    // The main window as the screen shows it now. The standard arrangement
    // gives it the left 60 % of the screen; the output and tool windows share
    // the rest.
    QImage MainWindowOnScreen() const {
        const QImage screen = Screen();
        return CropToWindow(screen.copy(0, 0, screen.width() * 6 / 10, screen.height()));
    }
};

TEST_F(MainWindowScreenshot, SavedProjectOnTheCommandLineShowsItsTrack) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";

    const int trackHeight = 120;
    const QString project = WriteProjectFile(QStringLiteral("screenshot"), trackHeight);
    // The grid lines are shown (a first start hides them).
    const QString ini = FHome.filePath(QStringLiteral("root/mirevo standard/Configuration/mirevo_zuzezuvo.INI"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(ini).absolutePath()));
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[FormMehrspurEditor]\nAction_Modes_Grid_ShowOnly_Checked=1\n");
    }
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Activating project [") + project + QStringLiteral("]...OK")))
        << log.toStdString();

    // The window paints after the project opened: look until it shows the
    // track or the time is up.
    QImage window;
    TTrackBand band;
    QDeadlineTimer paintDeadline(zeltest::SlowWorkMs(60000));
    do {
        QThread::msleep(200);
        window = MainWindowOnScreen();
        if (!window.isNull()) band = Inspect(window);
    } while ((band.Rows < trackHeight * 3 / 4 || !band.Enable) && !paintDeadline.hasExpired());
    ASSERT_FALSE(window.isNull()) << "nothing on the screen";
    EXPECT_TRUE(window.save(zeltest::screenshotPath(QStringLiteral("main_window_project"))));

    // One track of the stored height shows the time grid; below it the
    // window is empty; the control track's header shows its switch.
    EXPECT_GE(band.Rows, trackHeight * 3 / 4);
    // (The menu bar and the tool panels' caption and button rows add some.)
    EXPECT_LE(band.Rows, trackHeight + 40);
    EXPECT_GT(band.EmptyRows, window.height() / 4);
    EXPECT_TRUE(band.Enable);
    Terminate(*program);
}

// The time ruler's tick marks: teal strokes three pixels high along the foot
// of the time-line row, found in Area of the screen. The row with the most of
// them is the ruler's; Ticks are their x, Top the row of their upper end.
struct TRulerTicks {
    int Top = -1;
    std::vector<int> Ticks;
};

bool IsTeal(QRgb C) { return qRed(C) <= 24 && std::abs(qGreen(C) - 128) <= 24 && std::abs(qBlue(C) - 128) <= 24; }

TRulerTicks FindRulerTicks(const QImage& Screen, const QRect& Area) {
    std::map<int, std::vector<int>> byTop;
    const QRect area = Area.intersected(Screen.rect());
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top() + 1; y + 2 <= area.bottom(); ++y)
            if (!IsTeal(Screen.pixel(x, y - 1)) && IsTeal(Screen.pixel(x, y)) && IsTeal(Screen.pixel(x, y + 1)) &&
                IsTeal(Screen.pixel(x, y + 2)))
                byTop[y].push_back(x);
    TRulerTicks best;
    for (const auto& [top, ticks] : byTop)
        if (ticks.size() > best.Ticks.size()) best = {top, ticks};
    return best;
}

// Pixels of the label right of the tick at X that stand out from the row: a
// label begins three pixels right of its tick and ends above the tick's top.
int LabelPixels(const QImage& Screen, int X, int TickTop) {
    const QRect box(X + 3, TickTop - 9, 60, 10);
    std::map<int, int> greys;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) ++greys[qGray(Screen.pixel(x, y))];
    const int background =
        std::max_element(greys.begin(), greys.end(), [](auto A, auto B) { return A.second < B.second; })->first;
    int pixels = 0;
    for (const auto& [grey, count] : greys)
        if (std::abs(grey - background) >= 96) pixels += count;
    return pixels;
}

// The ruler of the tab's timeline in the band above its first track: evenly
// spaced ticks, each with a readable label, at the zoom of a newly opened
// project and again after the thumb's left edge is dragged to zoom in; a drag
// along its time-line row moves the locator.
TEST_F(MainWindowScreenshot, TimeRulerShowsTicksAndLabelsAtEveryZoom) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    const QString project = WriteProjectFile(QStringLiteral("ruler"), 120);
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Activating project [") + project + QStringLiteral("]...OK")))
        << log.toStdString();

    QImage screen;
    QRect mainWindow;
    TRulerTicks ruler;
    // The time-line row with its labels.
    const auto labelRow = [&] {
        return ruler.Ticks.empty()
                   ? QImage()
                   : screen.copy(ruler.Ticks[0], ruler.Top - 9, mainWindow.right() - ruler.Ticks[0], 12);
    };
    const auto look = [&](const QImage& Unlike) {
        QDeadlineTimer deadline(zeltest::SlowWorkMs(30000));
        do {
            Pause(*program, 200);
            screen = Screen();
            // The main window's part of the screen, above its status rows.
            mainWindow = QRect(0, 0, screen.width() * 6 / 10, screen.height() / 2);
            ruler = FindRulerTicks(screen, mainWindow);
        } while ((ruler.Ticks.size() < 3 || labelRow() == Unlike) && !deadline.hasExpired());
    };
    const auto check = [&](const char* Name) {
        SCOPED_TRACE(Name);
        EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("time_ruler_") + QString::fromLatin1(Name))));
        ASSERT_GE(ruler.Ticks.size(), 3u) << "no time ruler";
        const int spacing = ruler.Ticks[1] - ruler.Ticks[0];
        // Labels about 150 pixels apart, the step rounded down to its first
        // digit: never closer than half of that.
        EXPECT_GE(spacing, 70);
        EXPECT_LE(spacing, 160);
        for (size_t i = 1; i < ruler.Ticks.size(); ++i)
            EXPECT_NEAR(ruler.Ticks[i] - ruler.Ticks[i - 1], spacing, 1) << "tick " << i;
        for (const int x : ruler.Ticks)
            if (x + 70 < mainWindow.right()) EXPECT_GE(LabelPixels(screen, x, ruler.Top), 25) << "label at x " << x;
    };

    look(QImage());
    check("opened");
    ASSERT_GE(ruler.Ticks.size(), 3u);

    // A drag along the time-line row takes the locator, whose line runs down
    // through the tracks, to the pointer.
    const auto locatorLineAt = [&](int X) {
        const QImage now = Screen();
        for (int x = X - 2; x <= X + 2; ++x) {
            int teal = 0;
            for (int y = ruler.Top + 8; y < ruler.Top + 48; ++y) teal += IsTeal(now.pixel(x, y));
            // (a dash-dot line)
            if (teal >= 16) return true;
        }
        return false;
    };
    const int target = (ruler.Ticks[1] + ruler.Ticks[2]) / 2;
    const int timeLineY = ruler.Top - 4;
    // Each step of the drag waits until the program shows it: the press
    // takes the locator to the pointer, the move takes it along.
    const auto locatorShownAt = [&](int X) {
        QDeadlineTimer shown(zeltest::SlowWorkMs(10000));
        while (!locatorLineAt(X) && !shown.hasExpired()) Pause(*program, 100);
        return locatorLineAt(X);
    };
    EXPECT_FALSE(locatorLineAt(target));
    ASSERT_TRUE(XDoTool({QStringLiteral("mousemove"), QString::number(target - 20), QString::number(timeLineY),
                         QStringLiteral("mousedown"), QStringLiteral("1")}));
    EXPECT_TRUE(locatorShownAt(target - 20)) << "the press did not take the locator";
    // The drag moves in steps as a hand does, faster than the play position
    // follows it: where it ends is where the locator stays.
    for (const int x : {target - 15, target - 10, target - 5, target})
        ASSERT_TRUE(XDoTool({QStringLiteral("mousemove"), QString::number(x), QString::number(timeLineY)}));
    EXPECT_TRUE(locatorShownAt(target)) << "the locator did not follow the drag";
    ASSERT_TRUE(XDoTool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    Pause(*program, 100);
    EXPECT_TRUE(locatorLineAt(target)) << "the locator left the place of the release";

    // The thumb fills its row over the whole visible part; its left edge
    // lies two pixels left of the first tick (the start of the project).
    // The row of the thumb is the upper half of the ruler.
    const int barLeft = ruler.Ticks[0] - 2;
    const int thumbY = ruler.Top - 31 + 8;
    const QImage before = labelRow();
    ASSERT_TRUE(XDoTool({QStringLiteral("mousemove"), QString::number(barLeft + 3), QString::number(thumbY)}));
    Pause(*program, 200);
    ASSERT_TRUE(XDoTool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int step = 1; step <= 8; ++step) {
        Pause(*program, 50);
        ASSERT_TRUE(
            XDoTool({QStringLiteral("mousemove"), QString::number(barLeft + 3 + step * 40), QString::number(thumbY)}));
    }
    ASSERT_TRUE(XDoTool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    look(before);
    EXPECT_NE(labelRow(), before) << "the zoom did not change the labels";
    check("zoomed_in");
    Terminate(*program);
}

// Pixels of the waveform's colour (the red of the wave track's references).
int WaveformPixels(const QImage& Window) {
    int pixels = 0;
    for (int y = 0; y < Window.height(); ++y)
        for (int x = 0; x < Window.width(); ++x) {
            const QRgb c = Window.pixel(x, y);
            if (qRed(c) >= 120 && qGreen(c) <= 70 && qBlue(c) <= 70) ++pixels;
        }
    return pixels;
}

// A 16-bit stereo WAV file of a loud tone.
bool WriteToneWav(const QString& FileName, int Rate, double Seconds) {
    const quint32 frames = quint32(Rate * Seconds);
    QByteArray data(int(frames) * 4, 0);
    for (quint32 f = 0; f < frames; ++f) {
        const auto v = qint16(24000.0 * std::sin(2.0 * M_PI * 440.0 * f / Rate));
        qToLittleEndian<qint16>(v, data.data() + 4 * f);
        qToLittleEndian<qint16>(v, data.data() + 4 * f + 2);
    }
    QByteArray header(44, 0);
    char* h = header.data();
    std::memcpy(h, "RIFF", 4);
    qToLittleEndian<quint32>(quint32(36 + data.size()), h + 4);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, h + 16);
    qToLittleEndian<quint16>(1, h + 20);
    qToLittleEndian<quint16>(2, h + 22);
    qToLittleEndian<quint32>(quint32(Rate), h + 24);
    qToLittleEndian<quint32>(quint32(Rate * 4), h + 28);
    qToLittleEndian<quint16>(4, h + 32);
    qToLittleEndian<quint16>(16, h + 34);
    std::memcpy(h + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(data.size()), h + 40);
    QFile file(FileName);
    return file.open(QIODevice::WriteOnly) && file.write(header + data) == header.size() + data.size();
}

// A project opened with a wave reference whose waveform was never built: the
// program builds it in the background with its default settings and draws it
// when it is ready, without being asked to refresh.
TEST_F(MainWindowScreenshot, WaveformOfAnOpenedReferenceIsDrawnOnceBuilt) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "no virtual X server (Xvfb) installed";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    const QString wave = FHome.filePath(QStringLiteral("tone.wav"));
    ASSERT_TRUE(WriteToneWav(wave, 48000, 4.0));
    // The reference lies from 1 s to 5 s on the wave track.
    const QString project = WriteProjectLines(
        QStringLiteral("waveform"),
        {QStringLiteral("[ZEL-FileSettings]"), QStringLiteral("Is-WideStringFile=1"),
         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"), QStringLiteral("Version=6.00"),
         QStringLiteral("[Global_Settings]"), QStringLiteral("TrackCount=1"), QStringLiteral("[TrackInfos_0]"),
         QStringLiteral("Type=TWaveSpurControl"), QStringLiteral("Address=0"), QStringLiteral("[Project_Globals]"),
         QStringLiteral("CommandCount=1"), QStringLiteral("[Command_0]"), QStringLiteral("Type=2"),
         QStringLiteral("CommandGUID=1"), QStringLiteral("Address=0"), QStringLiteral("StartTime=10000000"),
         QStringLiteral("Duration=40000000"), QStringLiteral("WaveFile=") + wave});
    FEnvironment.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("] FINISHED(True)"))) << log.toStdString();

    QImage window;
    int pixels = 0;
    QDeadlineTimer paintDeadline(zeltest::SlowWorkMs(60000));
    do {
        QThread::msleep(200);
        window = MainWindowOnScreen();
        pixels = window.isNull() ? 0 : WaveformPixels(window);
    } while (pixels < 1000 && !paintDeadline.hasExpired());
    ASSERT_FALSE(window.isNull()) << "nothing on the screen";
    EXPECT_TRUE(window.save(zeltest::screenshotPath(QStringLiteral("main_window_waveform"))));
    // The loud tone fills the reference's row over its length.
    EXPECT_GE(pixels, 1000);
    Terminate(*program);
}

}  // namespace
