// Test entry point: a Qt application object exists for every test, so timers,
// queued calls and file watchers work as in the program.
#include "support/TestIsolation.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <cerrno>

#ifdef ZEL_TEST_GUI
#include <QApplication>
#include <QCursor>
#include <QTest>
#include <QWidget>
using TestApp = QApplication;

namespace {

// A double click sent by QTest (Qt 6.4) is a press without its release: the
// button would stay down for the next test, whose code then takes every move
// for a drag. Whatever a test left pressed is let go after it, also in
// QTest's own record of the buttons (its presses on a widget go to the
// widget alone).
const bool gMouseButtons = zeltest::RegisterGlobalStateGuard(
    {{}, {}, [] {
         QTestPrivate::qtestMouseButtons = Qt::NoButton;
         const Qt::MouseButtons down = QGuiApplication::mouseButtons();
         if (down == Qt::NoButton) return;
         QWidget receiver;
         for (const Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
             if (down.testFlag(b)) QTest::mouseRelease(&receiver, b);
     }});

// The pointer where the test program found it: a test that moved it would
// leave the next test's first move to that place without an event (the
// platform sends none for a pointer that stays where it is).
const bool gPointer = [] {
    auto atStart = std::make_shared<QPoint>();
    const auto putBack = [atStart] {
        if (QCursor::pos() == *atStart) return;
        QCursor::setPos(*atStart);
        QCoreApplication::processEvents();
    };
    return zeltest::RegisterGlobalStateGuard({[atStart] { *atStart = QCursor::pos(); }, {}, putBack, putBack});
}();

// Windows a test let go with deleteLater go now (first: guards run in the
// reverse order after a test): left over, they lie above the next test's
// windows and take its mouse events.
const bool gDeferredDeletes = zeltest::RegisterGlobalStateGuard(
    {{}, {}, [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }});

}  // namespace
#else
#include <QCoreApplication>
using TestApp = QCoreApplication;
#endif

namespace {

// Every program a test starts (a virtual X server, a window manager, the
// program itself and whatever it starts) ends with the test process, also
// when the test aborts or is killed: the test process leads a process group
// of its own, and a small watcher outside that group waits on a pipe whose
// only writer is the test process, then kills what is left of the group.
// A test process that already leads its group (started from a shell with job
// control) keeps it, so that the terminal's keys still reach it.
void EndWhatTheTestsStartWithTheTest() {
    if (getpgrp() != getpid() && setpgid(0, 0) != 0) return;
    const pid_t group = getpgrp();
    int lifeline[2];
    if (pipe2(lifeline, O_CLOEXEC) != 0) return;
    const pid_t watcher = fork();
    if (watcher < 0) {
        close(lifeline[0]);
        close(lifeline[1]);
        return;
    }
    if (watcher == 0) {
        setpgid(0, 0);
        // Holding none of the test's descriptors, it keeps no pipe of the
        // test runner's open after the test has ended.
        for (int fd = 0, end = static_cast<int>(sysconf(_SC_OPEN_MAX)); fd < end && fd < 65536; ++fd)
            if (fd != lifeline[0]) close(fd);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        char byte;
        for (;;) {
            const ssize_t got = read(lifeline[0], &byte, 1);
            if (got > 0 || (got < 0 && errno == EINTR)) continue;
            break;
        }
        kill(-group, SIGKILL);
        _exit(0);
    }
    close(lifeline[0]);
    // The write end stays open in the test process only: children it starts
    // (close on exec) do not keep the watcher waiting.
}

}  // namespace

int main(int argc, char** argv) {
    EndWhatTheTestsStartWithTheTest();
    // Test discovery runs the executables at build time, outside ctest's
    // environment: never depend on a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Nothing a test plays may sound; tests that check the output pick the
    // disk driver themselves.
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER")) qputenv("SDL_AUDIODRIVER", "dummy");
    // Without a session bus address the D-Bus client library (SDL and the
    // desktop integration use it) forks to start a bus of its own; a fork of
    // a process with many threads can stop in the child on a lock another
    // thread held (seen under AddressSanitizer: the program's start-up hung).
    // An address that leads nowhere fails at once; a test that wants a bus
    // sets its own.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zel-tests-have-no-session-bus");
    // Whatever a test keeps per user (settings, registry, caches, logs) goes
    // to a folder of this process, never into the real user's data folder,
    // so parallel test processes cannot see or delete each other's files.
    // Each test gets a folder of its own, as it does when ctest runs it in a
    // process of its own; a root given from outside holds those folders (a
    // root shared by the tests would hand one test's settings to the next).
    const QString outsideRoot = qEnvironmentVariable("MIREVO_DATA_ROOT");
    std::optional<zeltest::ScopedDataRoot> dataRoot;
    dataRoot.emplace(outsideRoot);
    zeltest::RegisterGlobalStateGuard({{},
                                       [&dataRoot, &outsideRoot] {
                                           dataRoot.reset();
                                           dataRoot.emplace(outsideRoot);
                                       },
                                       {},
                                       {}});
    TestApp app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    zeltest::InstallGlobalStateGuards();
    return RUN_ALL_TESTS();
}
