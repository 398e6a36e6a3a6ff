// The program on a virtual X server with a fresh data root and a project
// with a red picture from 2 s to 4 s and a control command with the ID "12"
// at 2.5 s. Keys sent to the main window by xdotool move the play position
// as the shortcut table says, which the output window shows: the digits and
// Enter go to the ID, Alt+Backspace to 0, PageDown to the next control
// command. The screens are saved to screenshots/shortcut_keys_*.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QColor>
#include <QImage>
#include <QStandardPaths>

namespace {

class ShortcutKeysProgram : public apptest::VirtualScreenTest {
protected:
    // The middle of the output window is the red picture (or not).
    bool OutputShowsRed(const QRect& Output, bool Red, const char* Name) const {
        QImage screen;
        const bool reached = zeltest::WaitUntil([&] {
            screen = Screen();
            if (screen.isNull()) return false;
            const QColor middle = QColor::fromRgb(screen.pixel(Output.center()));
            const bool red = middle.red() > 200 && middle.green() < 60 && middle.blue() < 60;
            return red == Red;
        });
        if (!screen.isNull())
            screen.save(zeltest::screenshotPath(QStringLiteral("shortcut_keys_") + QString::fromLatin1(Name)));
        return reached;
    }
};

TEST_F(ShortcutKeysProgram, KeysOfTheTableMoveThePlayPositionOfTheRunningProgram) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << "needs " << tool;
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    const QString png = FHome.filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    const QString project =
        WriteProjectLines(QStringLiteral("shortcut_keys"), {QStringLiteral("[ZEL-FileSettings]"),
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
                                                            QStringLiteral("CommandCount=2"),
                                                            QStringLiteral("[Command_0]"),
                                                            QStringLiteral("Type=13"),
                                                            QStringLiteral("CommandGUID=1"),
                                                            QStringLiteral("Address=1"),
                                                            QStringLiteral("StartTime=20000000"),
                                                            QStringLiteral("Duration=20000000"),
                                                            QStringLiteral("ImageFile=") + png,
                                                            QStringLiteral("[Command_1]"),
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
    QRect output;
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        output = WindowNamed(QStringLiteral("^Screen$"));
        return !output.isEmpty() && !WindowNamed(QStringLiteral("^mirevo standard"), &mainId).isEmpty();
    }));
    EXPECT_TRUE(OutputShowsRed(output, false, "start")) << "at 0 no picture";

    ASSERT_TRUE(Keys(mainId, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("Return")}));
    EXPECT_TRUE(OutputShowsRed(output, true, "goto_id")) << "1, 2, Enter: the control command with the ID 12";
    ASSERT_TRUE(Keys(mainId, {QStringLiteral("alt+BackSpace")}));
    EXPECT_TRUE(OutputShowsRed(output, false, "goto_0")) << "Alt+Backspace: position 0";
    ASSERT_TRUE(Keys(mainId, {QStringLiteral("Next")}));
    EXPECT_TRUE(OutputShowsRed(output, true, "next_control_command")) << "PageDown: the next control command";
    ASSERT_TRUE(Keys(mainId, {QStringLiteral("0")}));
    EXPECT_TRUE(OutputShowsRed(output, true, "digit_zero")) << "0 adds to the ID and no longer jumps";
    Terminate(*program);
}

}  // namespace
