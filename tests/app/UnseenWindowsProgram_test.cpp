// A playing picture show on a virtual X server whose output window is laid
// over the whole screen: while nothing of the other windows shows, the
// transport's clock thread wakes about ten times a second instead of once a
// refresh of the screen; laid back, the main window shows the moving
// position again at once and the clock follows the refresh again. The
// screen shown again is saved to screenshots/unseen_windows_seen_again.png.
#include "app/VirtualScreenFixture.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

namespace {

using apptest::kProgramTimeoutMs;

class UnseenWindowsProgram : public apptest::VirtualScreenTest {
protected:
    void HandOver(const QString& Command) {
        auto second = Start({Command});
        ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
    }
};

// The context switches so far of process Pid's thread named Name (-1: none).
qint64 ThreadSwitches(qint64 Pid, const QByteArray& Name) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(Pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != Name) continue;
        QFile status(tasks + QLatin1Char('/') + task + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        qint64 switches = 0;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.contains("ctxt_switches:")) switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        return switches;
    }
    return -1;
}

// Its wake-ups a second over the next MS milliseconds.
double ThreadWakeups(qint64 Pid, const QByteArray& Name, int MS) {
    const qint64 before = ThreadSwitches(Pid, Name);
    QThread::msleep(MS);
    const qint64 after = ThreadSwitches(Pid, Name);
    return before < 0 || after < 0 ? -1 : double(after - before) * 1000.0 / MS;
}

TEST_F(UnseenWindowsProgram, TheClockWaitsWhileTheWindowsAreCoveredAndTheMainWindowCatchesUpWhenSeen) {
    for (const char* tool : {"Xvfb", "xdotool"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) GTEST_SKIP() << "needs " << tool;
    // A screen of the output's aspect (4:3): the output window covers it whole.
    ASSERT_TRUE(StartScreen(QStringLiteral("1200x900x24"))) << "the X server gave no display number";
    QImage picture(64, 48, QImage::Format_ARGB32);
    picture.fill(QColor(40, 160, 220));
    const QString png = FHome.filePath(QStringLiteral("picture.png"));
    ASSERT_TRUE(picture.save(png, "PNG"));
    QStringList lines = ObjectTrackProjectHead(3);
    lines.insert(5, QStringLiteral("Length=6000000000"));
    lines << apptest::CommandSection(0, 13, 1, "0", "6000000000", {QStringLiteral("ImageFile=") + png});
    lines << apptest::CommandSection(1, 24, 1, "0", "1", {"X=0.5", "Y=0.5", "Z=1"});
    lines << apptest::CommandSection(2, 17, 1, "0", "1", {"Alpha=1"});
    const QString project = WriteProjectLines(QStringLiteral("unseen_windows"), lines);

    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    ASSERT_TRUE(WaitForProjectLayout(*program, log)) << log.toStdString();
    const qint64 pid = program->processId();
    const QByteArray clock("ZEL GlobalMedia");
    HandOver(QStringLiteral(".START"));

    // Seen, the passes follow the screen's refresh.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return ThreadWakeups(pid, clock, 1000) > 40; }, kProgramTimeoutMs))
        << "the clock follows the refresh while the main window shows";
    // Below the output window, the lower part of the screen is the other
    // windows'.
    const auto lower = [this] {
        const QImage screen = Screen();
        return screen.copy(0, screen.height() / 3, screen.width(), screen.height() * 2 / 3);
    };
    const QImage before = lower();
    ASSERT_FALSE(before.isNull());

    HandOver(QStringLiteral(".SCREEN_SETPOSITION=0,0"));
    HandOver(QStringLiteral(".SCREEN_SETSIZE=%1x%2").arg(before.width()).arg(before.height() * 3 / 2));
    // Over the tool windows too (no window manager raises it).
    QProcess raise;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), FDisplay);
    raise.setProcessEnvironment(environment);
    raise.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"),
                                            QStringLiteral("^Screen$"), QStringLiteral("windowraise")});
    ASSERT_TRUE(raise.waitForFinished(kProgramTimeoutMs));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return ThreadWakeups(pid, clock, 1000) < 25; }, kProgramTimeoutMs))
        << "covered whole, the clock wakes for ten passes a second";
    const QImage covered = lower();
    EXPECT_TRUE(Screen().save(zeltest::screenshotPath(QStringLiteral("unseen_windows_covered"))));

    // Laid back: the main window shows the position it moved on to, and
    // goes on following it.
    HandOver(QStringLiteral(".SCREEN_SETSIZE=320x240"));
    QImage seen;
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            seen = lower();
            return !seen.isNull() && seen != covered && seen != before;
        },
        kProgramTimeoutMs))
        << "the windows show again, with the position moved on";
    EXPECT_TRUE(seen.save(zeltest::screenshotPath(QStringLiteral("unseen_windows_seen_again"))));
    EXPECT_TRUE(zeltest::WaitUntil([&] { return ThreadWakeups(pid, clock, 1000) > 40; }, kProgramTimeoutMs))
        << "seen again, the clock follows the refresh";
    QThread::msleep(300);
    EXPECT_NE(lower(), seen) << "the position display follows the play";
    Terminate(*program);
}

}  // namespace
