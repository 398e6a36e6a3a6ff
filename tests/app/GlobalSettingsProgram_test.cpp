// The running program on a virtual X server with a fresh data root: the
// Theme menu's "Edit..." opens the global settings window on its appearance
// page, and the window's first idle pass applies and stores its state. The
// picture goes to screenshots/global_settings_program.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>

namespace {

using apptest::kProgramTimeoutMs;

// The left edges of the menu titles in the main window's menu bar.
QList<QRect> globalSettingsMenuTitles(const QImage& Screen, const QRect& Bar) {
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

class GlobalSettingsProgram : public apptest::VirtualScreenTest {};

TEST_F(GlobalSettingsProgram, TheThemeMenusEditOpensTheWindowOnItsAppearancePage) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and xdotool";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
    const QString project = WriteProjectFile(QStringLiteral("settings"), 120);
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Starting global mediamanager... DONE")))
        << log.toStdString();
    QImage screen;
    QList<QRect> titles;
    // A loaded machine paints the main window a good while after the media
    // manager has started.
    QDeadlineTimer paintDeadline(kProgramTimeoutMs);
    do {
        Pause(*program, 300);
        screen = Screen();
        if (!screen.isNull()) titles = globalSettingsMenuTitles(screen, QRect(2, 4, screen.width() * 6 / 10 - 4, 14));
    } while (titles.size() < 3 && !paintDeadline.hasExpired());
    ASSERT_GE(titles.size(), 3) << "no menu bar found";
    // Theme is the title before Help: its five built-in themes, then "Edit...".
    const QPoint theme = titles[titles.size() - 2].center();
    QRect dialog;
    for (int attempt = 0; attempt < 3 && dialog.isEmpty(); ++attempt) {
        const QRect below(theme.x() - 10, theme.y() + 10, 120, 120);
        const QImage before = Screen().copy(below);
        ASSERT_TRUE(XDoTool({QStringLiteral("mousemove"), QString::number(theme.x()), QString::number(theme.y()),
                             QStringLiteral("click"), QStringLiteral("1")}));
        // The keys go to the menu once it shows: a slow program (a sanitizer
        // build on a loaded machine) takes its time to open it. A click that
        // opened nothing is tried again rather than followed by keys.
        QDeadlineTimer opened(kProgramTimeoutMs / 4);
        bool menuShown = false;
        do {
            Pause(*program, 200);
            menuShown = Screen().copy(below) != before;
        } while (!menuShown && !opened.hasExpired());
        if (!menuShown) {
            XDoTool({QStringLiteral("key"), QStringLiteral("Escape")});
            continue;
        }
        Pause(*program, 200);
        QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")};
        for (int i = 0; i < 6; ++i) keys << QStringLiteral("Down");
        keys << QStringLiteral("Return");
        ASSERT_TRUE(XDoTool(keys));
        // Building the window takes a loaded machine many seconds; pressing
        // Escape and clicking again meanwhile would pick another menu item.
        QDeadlineTimer shown(kProgramTimeoutMs);
        while (dialog.isEmpty() && !shown.hasExpired() && program->state() == zeltest::SpawnedProcess::Running) {
            Pause(*program, 200);
            dialog = WindowNamed(QStringLiteral("^Global settings$"));
        }
        if (dialog.isEmpty()) XDoTool({QStringLiteral("key"), QStringLiteral("Escape")});
    }
    ASSERT_FALSE(dialog.isEmpty()) << "the window did not open";
    EXPECT_GE(dialog.width(), 470);
    EXPECT_GE(dialog.height(), 400);
    // The window's area shows its pages: rows with ink across it (a slow
    // program paints them a while after the window maps).
    const auto inkRowsOf = [&dialog](const QImage& Screen) {
        const QRect area = dialog.intersected(Screen.rect());
        if (area.isEmpty()) return 0;
        const QRgb background = Screen.pixel(area.right() - 3, area.center().y());
        int rows = 0;
        for (int y = area.top(); y < area.bottom(); ++y) {
            bool ink = false;
            for (int x = area.left(); x < area.right() && !ink; ++x)
                ink = std::abs(qGray(Screen.pixel(x, y)) - qGray(background)) > 60;
            rows += ink;
        }
        return rows;
    };
    int inkRows = 0;
    QDeadlineTimer painted(kProgramTimeoutMs);
    do {
        Pause(*program, 400);
        screen = Screen();
        inkRows = inkRowsOf(screen);
    } while (inkRows <= dialog.height() / 4 && !painted.hasExpired());
    EXPECT_TRUE(screen.save(zeltest::screenshotPath(QStringLiteral("global_settings_program"))));
    ASSERT_FALSE(dialog.intersected(screen.rect()).isEmpty());
    EXPECT_GT(inkRows, dialog.intersected(screen.rect()).height() / 4);
    if (program->state() == zeltest::SpawnedProcess::NotRunning) {
        log += QString::fromUtf8(program->readAllStandardError());
        ADD_FAILURE() << log.right(6000).toStdString();
    }
    Terminate(*program);

    // The first idle pass applied the dialog and stored its state: the
    // appearance page is the tenth.
    const QString ini = FHome.filePath(QStringLiteral("root/mirevo standard/Configuration/mirevo_zuzezuvo.INI"));
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << ini.toStdString();
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype section = text.indexOf(QStringLiteral("[GlobalSettingsDialog]"));
    ASSERT_GE(section, 0) << text.toStdString();
    EXPECT_TRUE(text.mid(section).contains(QStringLiteral("ActivePage=9"))) << text.mid(section, 200).toStdString();
}

}  // namespace
