// A theme file put into the Themes folder of a fresh data root is offered by
// the running program's Theme menu; choosing it with the mouse and keys gives
// the locator the file's colour, and after a restart the theme is still the
// chosen one and the locator keeps its colour. The program runs on a virtual
// X server whose frame buffer the test reads; the pictures go to
// screenshots/theme_locator*.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <algorithm>

namespace {

using apptest::kProgramTimeoutMs;

// The locator colour of the theme file: TColor $0080FF is orange
// (red 255, green 128, blue 0).
constexpr QRgb kThemeLocatorRgb = 0xFF8000;

int themeLocatorPixels(const QImage& Screen) {
    int pixels = 0;
    for (int y = 0; y < Screen.height(); ++y)
        for (int x = 0; x < Screen.width(); ++x)
            if ((Screen.pixel(x, y) & 0xFFFFFF) == kThemeLocatorRgb) ++pixels;
    return pixels;
}

// The left edges of the menu titles in the main window's menu bar: runs of
// columns with text in the bar's rows, apart by more than a letter gap.
QList<QRect> themeMenuTitles(const QImage& Screen, const QRect& Bar) {
    QList<QRect> titles;
    const QRgb background = Screen.pixel(Bar.right() - 2, Bar.center().y());
    int gap = 1000;
    for (int x = Bar.left(); x <= Bar.right(); ++x) {
        bool ink = false;
        for (int y = Bar.top(); y <= Bar.bottom() && !ink; ++y)
            ink = std::abs(qGray(Screen.pixel(x, y)) - qGray(background)) > 60;
        if (ink) {
            if (gap > 8 || titles.isEmpty())
                titles.append(QRect(x, Bar.top(), 1, Bar.height()));
            else
                titles.last().setRight(x);
            gap = 0;
        } else {
            ++gap;
        }
    }
    return titles;
}

class ThemeMenu : public apptest::VirtualScreenTest {
protected:
    // Waits until the screen shows at least Pixels of the theme's locator
    // colour; the last screen is kept in Shown.
    bool WaitForLocatorColour(zeltest::SpawnedProcess& Program, int Pixels, QImage& Shown,
                              int TimeoutMs = zeltest::SlowWorkMs(5000)) const {
        QDeadlineTimer deadline(TimeoutMs);
        do {
            Pause(Program, 200);
            Shown = Screen();
            if (!Shown.isNull() && themeLocatorPixels(Shown) >= Pixels) return true;
        } while (!deadline.hasExpired());
        return false;
    }
};

TEST_F(ThemeMenu, AThemeFileOfTheThemesFolderIsOfferedChosenAndKeptAfterARestart) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";

    const QString product = FHome.filePath(QStringLiteral("root/"));
    ASSERT_TRUE(QDir().mkpath(product + QStringLiteral("Themes")));
    {
        QFile theme(product + QStringLiteral("Themes/Stage.ini"));
        ASSERT_TRUE(theme.open(QIODevice::WriteOnly));
        theme.write("[Global Settings]\r\nApplication_Style=Jet\r\nclLocator=33023\r\n");
    }
    const QString project = WriteProjectFile(QStringLiteral("theme"), 120);

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Activating project [") + project + QStringLiteral("]...OK")))
        << log.toStdString();
    // The splash goes when the start-up has finished; then the main window
    // shows at the screen's top left, its menu bar the first row of titles.
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Starting global mediamanager... DONE")))
        << log.toStdString();
    QImage screen;
    QList<QRect> titles;
    QDeadlineTimer paintDeadline(zeltest::SlowWorkMs(15000));
    do {
        Pause(*program, 300);
        screen = Screen();
        if (!screen.isNull()) titles = themeMenuTitles(screen, QRect(2, 4, screen.width() * 6 / 10 - 4, 14));
    } while (titles.size() < 3 && !paintDeadline.hasExpired());
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("theme_before"))));
    EXPECT_EQ(themeLocatorPixels(screen), 0);
    // Theme is the title before Help.
    ASSERT_GE(titles.size(), 3) << "no menu bar found";
    const QPoint theme = titles[titles.size() - 2].center();
    ASSERT_TRUE(XDoTool({QStringLiteral("mousemove"), QString::number(theme.x()), QString::number(theme.y()),
                         QStringLiteral("click"), QStringLiteral("1")}));
    Pause(*program, 500);
    EXPECT_TRUE(Screen().save(zeltest::screenshotPath(QStringLiteral("theme_menu"))));
    // The five built-in themes, then Stage.
    QStringList keys;
    for (int i = 0; i < 6; ++i) keys << QStringLiteral("Down");
    keys << QStringLiteral("Return");
    ASSERT_TRUE(XDoTool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} + keys));

    // The locator's dashed line in the file's colour. A key the busy server
    // lost while the menu opened is pressed again, as long as the menu is
    // still open (its title still highlighted).
    const QRgb closedTitle = screen.pixel(titles[titles.size() - 2].left() - 3, 2);
    bool coloured = false;
    for (int attempt = 0; attempt < 3 && !coloured; ++attempt) {
        coloured = WaitForLocatorColour(*program, 40, screen);
        if (!coloured && screen.pixel(titles[titles.size() - 2].left() - 3, 2) != closedTitle)
            XDoTool({QStringLiteral("key"), QStringLiteral("Return")});
    }
    EXPECT_TRUE(coloured) << themeLocatorPixels(screen);
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("theme_locator"))));
    if (program->state() == zeltest::SpawnedProcess::NotRunning) {
        log += QString::fromUtf8(program->readAllStandardError());
        ADD_FAILURE() << log.right(6000).toStdString();
    }
    Terminate(*program);

    const QString ini = product + QStringLiteral("mirevo standard/Configuration/mirevo_zuzezuvo.INI");
    {
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << ini.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("Application_Theme=Stage"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("clLocator=33023")));
    }

    // Restarted, the theme is still the chosen one and the locator keeps the
    // file's colour.
    program = Start({project});
    log.clear();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Activating project [") + project + QStringLiteral("]...OK")))
        << log.toStdString();
    EXPECT_TRUE(WaitForLocatorColour(*program, 40, screen, zeltest::SlowWorkMs(15000))) << themeLocatorPixels(screen);
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("theme_locator_restarted"))));
    Terminate(*program);
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("Application_Theme=Stage")));
}

}  // namespace
