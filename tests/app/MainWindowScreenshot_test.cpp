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
