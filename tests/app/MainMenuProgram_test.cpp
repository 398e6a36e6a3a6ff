// The main window's Project menu opened with the mouse and with the Alt key
// closes again at Escape, and the main window under it shows what it showed
// before. The program runs on a virtual X server with a window manager that
// keeps no keys of its own; the test reads the server's frame buffer. The
// pictures go to screenshots/main_menu_*.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cstdlib>
#include <functional>

namespace {

using apptest::kProgramTimeoutMs;

// The pixels of Where that differ between two screens.
int DifferingPixels(const QImage& A, const QImage& B, const QRect& Where) {
    if (A.size() != B.size()) return Where.width() * Where.height();
    int count = 0;
    const QRect area = Where.intersected(A.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((A.pixel(x, y) & 0xFFFFFF) != (B.pixel(x, y) & 0xFFFFFF)) ++count;
    return count;
}

// The left and right ends of the first title in the menu bar's rows: the
// first run of columns with text, ended by a gap wider than a letter's.
QRect FirstMenuTitle(const QImage& Screen, const QRect& Bar) {
    // The bar's left end lies before its first title (its right end may cut
    // through a title of a narrow window).
    const QRgb background = Screen.pixel(Bar.left(), Bar.center().y());
    QRect title;
    int gap = 0;
    for (int x = Bar.left(); x <= Bar.right(); ++x) {
        bool ink = false;
        for (int y = Bar.top(); y <= Bar.bottom() && !ink; ++y)
            ink = std::abs(qGray(Screen.pixel(x, y)) - qGray(background)) > 60;
        if (ink) {
            title |= QRect(x, Bar.top(), 1, Bar.height());
            gap = 0;
        } else if (!title.isEmpty() && ++gap > 8) {
            break;
        }
    }
    return title;
}

class MainMenuProgram : public apptest::VirtualScreenTest {
protected:
    // Waits until Condition holds for the screen; the last screen is kept
    // in Shown.
    bool WaitForScreen(zeltest::SpawnedProcess& Program, const std::function<bool(const QImage&)>& Condition,
                       QImage& Shown) const {
        QDeadlineTimer deadline(zeltest::SlowWorkMs(10000));
        do {
            Pause(Program, 150);
            Shown = Screen();
            if (!Shown.isNull() && Condition(Shown)) return true;
        } while (!deadline.hasExpired());
        return false;
    }
    // Where the window Id's client area is on the screen (xdotool counts a
    // frame's offset twice).
    QRect ClientArea(const QString& Id) const {
        zeltest::SpawnedProcess info;
        info.setProcessEnvironment(FEnvironment);
        info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), Id});
        if (!info.waitForFinished(kProgramTimeoutMs) || info.exitCode() != 0) return {};
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        const auto value = [&text](const char* Key) {
            const auto match =
                QRegularExpression(QString::fromLatin1(Key) + QStringLiteral(":\\s+(-?\\d+)")).match(text);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
    }
};

TEST_F(MainMenuProgram, TheProjectMenuClosesAtEscapeAndLeavesNothingOnTheMainWindow) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        GTEST_SKIP() << "needs Xvfb, xdotool and openbox";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    ASSERT_TRUE(StartKeylessWindowManager(FManager));

    auto program = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Starting global mediamanager... DONE")))
        << log.toStdString();
    QString id;
    QRect window;
    QRect title;
    QImage before;
    // The menu bar is the first row of the main window's client area.
    const bool shown = WaitForScreen(
        *program,
        [&](const QImage& Screen) {
            if (id.isEmpty()) WindowNamed(QStringLiteral("^mirevo standard$"), &id);
            window = id.isEmpty() ? QRect() : ClientArea(id);
            if (window.width() < 400) return false;
            title = FirstMenuTitle(Screen, QRect(window.left() + 2, window.top() + 3, window.width() / 2, 14));
            return title.width() > 20;
        },
        before);
    ASSERT_TRUE(shown) << "no menu bar found in " << window.width() << "x" << window.height();
    // Where the menu drops down, in the timeline's empty rows below the
    // tool panels. The window is laid out anew at its first status text (on
    // a screen narrower than its panels it then takes their width and the
    // panels lose a row); these rows stay as they were.
    const auto under = [&] { return QRect(window.left(), window.top() + 130, 260, 200); };
    const auto menuShown = [&](const QImage& Screen) {
        return DifferingPixels(before, Screen, under()) > under().width() * under().height() / 10;
    };
    const auto menuGone = [&](const QImage& Screen) { return DifferingPixels(before, Screen, under()) < 20; };
    QImage screen;
    // The picture to come back to: one that stayed the same for a second.
    QImage last = before;
    int same = 0;
    QDeadlineTimer settled(zeltest::SlowWorkMs(30000));
    while (same < 4 && !settled.hasExpired()) {
        Pause(*program, 250);
        before = Screen();
        window = ClientArea(id);
        same = DifferingPixels(before, last, QRect(window.topLeft(), QSize(400, 400))) == 0 ? same + 1 : 0;
        last = before;
    }
    title = FirstMenuTitle(before, QRect(window.left() + 2, window.top() + 3, window.width() / 2, 14));
    ASSERT_GT(title.width(), 20);
    EXPECT_TRUE(before.save(zeltest::screenshotPath(QStringLiteral("main_menu_before"))));

    // Opened with the mouse.
    ASSERT_TRUE(XDoTool({QStringLiteral("mousemove"), QString::number(title.center().x()),
                         QString::number(title.center().y()), QStringLiteral("click"), QStringLiteral("1")}));
    const bool dropped = WaitForScreen(*program, menuShown, screen);
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("main_menu_open"))));
    ASSERT_TRUE(dropped) << DifferingPixels(before, screen, under());
    ASSERT_TRUE(XDoTool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(WaitForScreen(*program, menuGone, screen)) << DifferingPixels(before, screen, under());
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("main_menu_closed"))));

    // Opened with the keys: Alt takes the menu bar, Down opens its first
    // menu; the first Escape closes the menu, the second leaves the bar.
    // (Closed at Escape, the menu opened with the mouse left the bar taking
    // keys too: a second Escape ends that first.)
    ASSERT_TRUE(XDoTool({QStringLiteral("mousemove"), QString::number(window.left() + 400),
                         QString::number(window.top() + 250), QStringLiteral("key"), QStringLiteral("Escape")}));
    Pause(*program, 300);
    ASSERT_TRUE(XDoTool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), id}));
    const QRect bar(window.left(), window.top(), window.width() / 2, 20);
    ASSERT_TRUE(WaitForScreen(
        *program, [&](const QImage& Screen) { return DifferingPixels(before, Screen, bar) < 20; }, screen))
        << "the bar still taken: " << DifferingPixels(before, screen, bar);
    // Alt takes the bar and Down opens its first menu; keys the busy window
    // system handed over before the window was active are pressed again
    // (after Escape leaves whatever they started), as a user would.
    bool opened = false;
    for (int press = 0; press < 3 && !opened; ++press) {
        if (press > 0)
            ASSERT_TRUE(XDoTool({QStringLiteral("key"), QStringLiteral("Escape"), QStringLiteral("Escape")}));
        ASSERT_TRUE(XDoTool({QStringLiteral("key"), QStringLiteral("alt")}));
        ASSERT_TRUE(XDoTool({QStringLiteral("key"), QStringLiteral("Down")}));
        opened = WaitForScreen(*program, menuShown, screen);
    }
    ASSERT_TRUE(dropped) << DifferingPixels(before, screen, under());
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("main_menu_keys_open"))));
    ASSERT_TRUE(XDoTool({QStringLiteral("key"), QStringLiteral("Escape")}));
    EXPECT_TRUE(WaitForScreen(*program, menuGone, screen)) << DifferingPixels(before, screen, under());
    ASSERT_TRUE(XDoTool({QStringLiteral("key"), QStringLiteral("Escape")}));
    // The bar shows its titles as before, none of them highlighted, and
    // nothing of the menu is left.
    EXPECT_TRUE(WaitForScreen(
        *program,
        [&](const QImage& Screen) {
            return DifferingPixels(before, Screen, under()) < 20 && DifferingPixels(before, Screen, bar) < 20;
        },
        screen))
        << DifferingPixels(before, screen, under()) << " pixels under the bar, " << DifferingPixels(before, screen, bar)
        << " in the bar";
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("main_menu_keys_closed"))));

    ASSERT_EQ(program->state(), zeltest::SpawnedProcess::Running) << log.right(4000).toStdString();
    Terminate(*program);
}

}  // namespace
