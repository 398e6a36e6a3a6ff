// The running program's hint window greets with "Hello ;-)" 50 pixels right
// of and below the mouse, and every click goes through it: the X server
// finds the log window under it, and a right click there opens the log's
// menu. The log is a page of the tools window, also after a restart with the
// saved layout. The program runs on a virtual X server; the pictures go to
// screenshots/hint_window_program*.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>

namespace {

using apptest::kProgramTimeoutMs;

class HintWindowProgram : public apptest::VirtualScreenTest {
protected:
    // Runs an X tool on the test's display; false when it failed. Its
    // output goes to Output and its error output to Errors when given.
    bool XRun(const QString& Tool, const QStringList& Arguments, QString* Output = nullptr,
              QString* Errors = nullptr) const {
        zeltest::SpawnedProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), FDisplay);
        tool.setProcessEnvironment(environment);
        tool.start(Tool, Arguments);
        if (!tool.waitForFinished(kProgramTimeoutMs)) return false;
        if (Errors) *Errors = QString::fromLocal8Bit(tool.readAllStandardError());
        if (tool.exitCode() != 0) return false;
        if (Output) *Output = QString::fromLocal8Bit(tool.readAllStandardOutput());
        return true;
    }
    QString XTool(const QString& Tool, const QStringList& Arguments) const {
        QString output;
        XRun(Tool, Arguments, &output);
        return output;
    }
    bool XDoTool(const QStringList& Arguments) const { return XRun(QStringLiteral("xdotool"), Arguments); }

    // The window the X server finds under the mouse (what a click reaches).
    QString WindowUnderMouse() const {
        const QString shell =
            XTool(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
        const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("WINDOW=(\\d+)")).match(shell);
        return match.hasMatch() ? match.captured(1) : QString();
    }

    // The shown top-level window whose top-left corner is At: its id
    // (decimal) and rectangle.
    bool FindShownWindowAt(const QPoint& At, QString& Id, QRect& Rect) const {
        const QString tree = XTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        static const QRegularExpression line(
            QStringLiteral("^\\s*(0x[0-9a-f]+) .*\\s(\\d+)x(\\d+)\\+(-?\\d+)\\+(-?\\d+)\\s"),
            QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(tree); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QRect rect(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(2).toInt(),
                             m.captured(3).toInt());
            if (rect.topLeft() != At) continue;
            if (!XTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), m.captured(1)})
                     .contains(QStringLiteral("IsViewable")))
                continue;
            bool ok = false;
            Id = QString::number(m.captured(1).toULongLong(&ok, 16));
            Rect = rect;
            return ok;
        }
        return false;
    }

    // Whether a top-level window of that title is shown. The search ends
    // with an X error (and finds nothing) when a window goes while it looks
    // through the tree, as the starting program's windows do: it looks
    // again then.
    bool TopLevelShown(const QString& Title) const {
        for (int attempt = 0; attempt < 20; ++attempt) {
            QString ids, errors;
            const bool found = XRun(QStringLiteral("xdotool"),
                                    {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--name"), QLatin1Char('^') + Title + QLatin1Char('$')},
                                    &ids, &errors);
            if (!errors.contains(QStringLiteral("X Error"))) return found && !ids.trimmed().isEmpty();
        }
        return false;
    }
    // Waits (as long as the machine's load asks) until the window of that
    // title is shown.
    bool WaitUntilShown(zeltest::SpawnedProcess& Program, const QString& Title) const {
        QDeadlineTimer deadline(zeltest::SlowWorkMs(15000));
        while (!TopLevelShown(Title)) {
            if (deadline.hasExpired()) return false;
            Pause(Program, 200);
        }
        return true;
    }
};

TEST_F(HintWindowProgram, GreetsNextToTheMouseAndLetsClicksThrough) {
    for (const char* tool : {"Xvfb", "xdotool", "xwininfo"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << "needs Xvfb, xdotool and xwininfo";
    ASSERT_TRUE(StartScreen()) << "the X server gave no display number";

    // The mouse rests over the place of the log window (the lower right of
    // the standard arrangement) while the program starts.
    const QPoint mouse(900, 440);
    // The server puts the mouse back in the middle when its last client
    // goes, so the tool that moves it stays until the program is there (it
    // is ended below; a busy machine may take long to start the program).
    zeltest::SpawnedProcess holder;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), FDisplay);
    holder.setProcessEnvironment(environment);
    holder.start(QStringLiteral("xdotool"),
                 {QStringLiteral("mousemove"), QString::number(mouse.x()), QString::number(mouse.y()),
                  QStringLiteral("sleep"), QString::number(2 * kProgramTimeoutMs / 1000)});
    ASSERT_TRUE(holder.waitForStarted(kProgramTimeoutMs));
    const auto stopHolder = qScopeGuard([&holder] {
        holder.kill();
        holder.waitForFinished(kProgramTimeoutMs);
    });
    auto program = Start({});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Starting global mediamanager... DONE")))
        << log.toStdString();

    QString hintId;
    QRect hint;
    QDeadlineTimer deadline(zeltest::SlowWorkMs(15000));
    while (!FindShownWindowAt(mouse + QPoint(50, 50), hintId, hint) && !deadline.hasExpired()) Pause(*program, 200);
    if (hintId.isEmpty()) Screen().save(zeltest::screenshotPath(QStringLiteral("hint_window_program_missing")));
    ASSERT_FALSE(hintId.isEmpty())
        << "no hint window right of and below the mouse\n"
        << XTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")}).toStdString();
    // "Hello ;-)" in one line: light text on the hint's background, once the
    // busy server has drawn it.
    const auto textPixels = [&hint](const QImage& Shown) {
        if (Shown.isNull()) return 0;
        const QRgb background = Shown.pixel(hint.right() - 1, hint.bottom() - 1);
        int text = 0;
        for (int y = hint.top(); y <= hint.bottom(); ++y)
            for (int x = hint.left(); x <= hint.right(); ++x)
                if (std::abs(qGray(Shown.pixel(x, y)) - qGray(background)) > 80) ++text;
        return text;
    };
    QImage greeting;
    deadline.setRemainingTime(zeltest::SlowWorkMs(15000));
    do {
        Pause(*program, 200);
        greeting = Screen();
    } while (textPixels(greeting) <= 30 && !deadline.hasExpired());
    EXPECT_TRUE(greeting.save(zeltest::screenshotPath(QStringLiteral("hint_window_program"))));
    EXPECT_GT(textPixels(greeting), 30);
    EXPECT_LT(hint.height(), 40);

    // The X server routes the mouse past the hint window to the log below.
    const QPoint inside = hint.center();
    ASSERT_TRUE(XDoTool({QStringLiteral("mousemove"), QString::number(inside.x()), QString::number(inside.y())}));
    Pause(*program, 200);
    const QString below = WindowUnderMouse();
    EXPECT_FALSE(below.isEmpty());
    EXPECT_NE(below, hintId);
    // A right click there opens the log's menu under the mouse.
    ASSERT_TRUE(XDoTool({QStringLiteral("click"), QStringLiteral("3")}));
    QString menu;
    deadline.setRemainingTime(apptest::kProgramTimeoutMs);
    do {
        Pause(*program, 200);
        menu = WindowUnderMouse();
    } while ((menu == below || menu.isEmpty()) && !deadline.hasExpired());
    EXPECT_NE(menu, below) << "the click did not reach the window below the hint";
    EXPECT_NE(menu, hintId);
    EXPECT_TRUE(Screen().save(zeltest::screenshotPath(QStringLiteral("hint_window_program_click"))));
    XDoTool({QStringLiteral("key"), QStringLiteral("Escape")});

    if (program->state() == zeltest::SpawnedProcess::NotRunning) ADD_FAILURE() << "the program ended";
    // The log is a page of the tools window, no window of its own. The hint
    // greets early in the start-up; the tools window may come later.
    EXPECT_TRUE(WaitUntilShown(*program, QStringLiteral("Tools")));
    EXPECT_FALSE(TopLevelShown(QStringLiteral("Log")));
    Terminate(*program);

    // Restarted with the saved layout, the log is still docked.
    program = Start({});
    log.clear();
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Starting global mediamanager... DONE")))
        << log.toStdString();
    EXPECT_TRUE(WaitUntilShown(*program, QStringLiteral("Tools")));
    EXPECT_FALSE(TopLevelShown(QStringLiteral("Log")));
    EXPECT_TRUE(log.contains(QStringLiteral("Restoring window positions(-1) OK"))) << log.right(3000).toStdString();
    Terminate(*program);
}

}  // namespace
