// The program on a virtual X server with a window manager and a project with
// a control command at 2.5 s. Keys sent
// to the main window by xdotool reach the quick edit, the edit-parameters
// mode and the raster-status offset: Ctrl+A selects the commands, Q holds
// the selected command's move (the Quick-Edit panel unrolls) and Q again ends
// the hold; E steps the edited values; Shift+Ctrl+Alt+Up / Down step the
// offset, which the program keeps in its settings when it ends. The screens
// are saved to screenshots/quick_edit_*.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>

namespace {

class QuickEditProgram : public apptest::VirtualScreenTest {
protected:
    // A window manager without key bindings of its own, so that every key
    // reaches the program.
    bool StartWindowManager() { return StartKeylessWindowManager(FManager); }
    // The upper rows of the main window (its tool panels).
    QImage ToolArea(const QRect& Main, const char* Name) const {
        const QImage screen = Screen();
        screen.save(zeltest::screenshotPath(QStringLiteral("quick_edit_") + QString::fromLatin1(Name)));
        return screen.copy(QRect(Main.x(), Main.y(), Main.width(), std::min(160, Main.height())));
    }
    static int Differing(const QImage& A, const QImage& B) {
        if (A.size() != B.size()) return A.width() * A.height();
        int count = 0;
        for (int y = 0; y < A.height(); ++y)
            for (int x = 0; x < A.width(); ++x)
                if (A.pixel(x, y) != B.pixel(x, y)) ++count;
        return count;
    }
};

TEST_F(QuickEditProgram, QEAndTheRasterKeysReachTheRunningProgram) {
    for (const char* tool : {"Xvfb", "xdotool", "openbox"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << "needs " << tool;
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(StartWindowManager());
    const QString project =
        WriteProjectLines(QStringLiteral("quick_edit"), {QStringLiteral("[ZEL-FileSettings]"),
                                                         QStringLiteral("Is-WideStringFile=1"),
                                                         QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                                                         QStringLiteral("Version=6.00"),
                                                         QStringLiteral("[Global_Settings]"),
                                                         QStringLiteral("Length=100000000"),
                                                         QStringLiteral("TrackCount=1"),
                                                         QStringLiteral("[TrackInfos_0]"),
                                                         QStringLiteral("Type=TControlSpurControl"),
                                                         QStringLiteral("Address=0"),
                                                         QStringLiteral("[Project_Globals]"),
                                                         QStringLiteral("CommandCount=1"),
                                                         QStringLiteral("[Command_0]"),
                                                         QStringLiteral("Type=9"),
                                                         QStringLiteral("CommandGUID=2"),
                                                         QStringLiteral("Address=0"),
                                                         QStringLiteral("ChannelNr=0"),
                                                         QStringLiteral("StartTime=25000000"),
                                                         QStringLiteral("Duration=10000000"),
                                                         QStringLiteral("ID=12")});
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("AdjustGlobalViewPort.ViewportSize(s) Head[0]:")))
        << log.toStdString();
    QString mainId;
    QRect main;
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        main = WindowNamed(QStringLiteral("^mirevo standard"), &mainId);
        return !main.isEmpty();
    }));

    // Q holds the move of the selected command; its panel unrolls. Select
    // all is offered once the window's first status pass ran.
    const QString selected = QStringLiteral("for 1 selected commands...OK");
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        if (!Keys(mainId, {QStringLiteral("ctrl+a")})) return false;
        for (QDeadlineTimer wait(300); !wait.hasExpired() && !log.contains(selected);) {
            program->waitForReadyRead(50);
            log += QString::fromUtf8(program->readAllStandardError());
        }
        return log.contains(selected);
    })) << log.right(3000).toStdString();
    const QImage before = ToolArea(main, "before");
    ASSERT_TRUE(Keys(mainId, {QStringLiteral("q")}));
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Quick edit: Move command(s) at 0:00:02.500")))
        << log.right(3000).toStdString();
    QImage held;
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        held = ToolArea(main, "hold");
        return Differing(before, held) > 200;
    })) << "the Quick-Edit panel shows the hold";
    ASSERT_TRUE(Keys(mainId, {QStringLiteral("q")}));
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Quick edit ended"))) << log.right(3000).toStdString();

    // E steps through the values: all, then the first, the second.
    ASSERT_TRUE(Keys(mainId, {QStringLiteral("e")}));
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Edit-parameters mode: First (X / Red) only")))
        << log.right(3000).toStdString();
    ASSERT_TRUE(Keys(mainId, {QStringLiteral("e")}));
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Edit-parameters mode: Second (Y / Green) only")))
        << log.right(3000).toStdString();

    // The raster-status offset: up twice, down once.
    ASSERT_TRUE(Keys(mainId, {QStringLiteral("shift+ctrl+alt+Up"), QStringLiteral("shift+ctrl+alt+Up")}));
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Raster-status offset: 2 lines")))
        << log.right(3000).toStdString();
    // The first Up logged "1 lines" too: the Down's line comes after "2 lines".
    const qsizetype afterUps = log.indexOf(QStringLiteral("Raster-status offset: 2 lines"));
    ASSERT_TRUE(Keys(mainId, {QStringLiteral("shift+ctrl+alt+Down")}));
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            program->waitForReadyRead(50);
            log += QString::fromUtf8(program->readAllStandardError());
            return log.indexOf(QStringLiteral("Raster-status offset: 1 lines"), afterUps) >= 0;
        },
        apptest::kProgramTimeoutMs))
        << log.right(3000).toStdString();
    Terminate(*program);
    // The program keeps the offset in its settings.
    QSettings settings(FHome.filePath(QStringLiteral("root/mirevo standard/Configuration/mirevo_zuzezuvo.INI")),
                       QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("Mirevo_Manager/SyncToRasterStatusOffset")).toString(),
              QStringLiteral("1"));
}

}  // namespace
