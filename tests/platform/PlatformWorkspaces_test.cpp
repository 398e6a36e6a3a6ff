// The window manager's workspaces on a virtual X server with a window manager
// that keeps several of them.
#include "platform/PlatformWorkspaces.h"

#include "support/SanitizerBuild.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <functional>

namespace {

bool WaitFor(const std::function<bool()>& Condition) {
    QDeadlineTimer deadline(zeltest::SlowWorkMs(10000));
    while (!Condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

class Workspaces : public ::testing::Test {
protected:
    void SetUp() override {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString manager = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (server.isEmpty() || manager.isEmpty()) GTEST_SKIP() << "needs Xvfb and openbox";
        FServer.start(
            server, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(FServer.waitForStarted());
        QByteArray number;
        ASSERT_TRUE(WaitFor([&] {
            FServer.waitForReadyRead(50);
            number += FServer.readAllStandardOutput();
            return number.contains('\n') || FServer.state() != QProcess::Running;
        }));
        ASSERT_TRUE(number.contains('\n')) << "the X server gave no display number";
        FDisplay = ':' + number.trimmed();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(FDisplay));
        FManager.setProcessEnvironment(environment);
        FManager.start(manager, {});
        ASSERT_TRUE(FManager.waitForStarted());
        FWorkspaces = std::make_unique<TPlatformWorkspaces>(FDisplay);
        ASSERT_TRUE(FWorkspaces->Connected());
        ASSERT_TRUE(WaitFor([&] { return FWorkspaces->WorkspaceCount() >= 2 && FWorkspaces->CurrentWorkspace(); }))
            << "the window manager announced no workspaces";
        FConnection = xcb_connect(FDisplay.constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(FConnection));
    }
    void TearDown() override {
        if (FConnection) xcb_disconnect(FConnection);
        FWorkspaces.reset();
        for (QProcess* process : {&FManager, &FServer}) {
            if (process->state() == QProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished()) process->kill();
        }
    }

    xcb_window_t NewWindow(bool Map) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
        const xcb_window_t window = xcb_generate_id(FConnection);
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 100, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        if (Map) xcb_map_window(FConnection, window);
        xcb_flush(FConnection);
        return window;
    }

    QProcess FServer, FManager;
    QByteArray FDisplay;
    std::unique_ptr<TPlatformWorkspaces> FWorkspaces;
    xcb_connection_t* FConnection = nullptr;
};

TEST_F(Workspaces, AWindowMovesToTheWorkspaceAskedForAndOnlyToOneThatExists) {
    EXPECT_EQ(FWorkspaces->CurrentWorkspace(), 0u);
    const xcb_window_t window = NewWindow(true);
    ASSERT_TRUE(WaitFor([&] { return FWorkspaces->WindowWorkspace(window).has_value(); }))
        << "the window manager placed the window on no workspace";
    EXPECT_EQ(FWorkspaces->WindowWorkspace(window), 0u);

    ASSERT_TRUE(FWorkspaces->MoveWindowToWorkspace(window, 1));
    EXPECT_TRUE(WaitFor([&] { return FWorkspaces->WindowWorkspace(window) == 1u; }));
    EXPECT_EQ(FWorkspaces->CurrentWorkspace(), 0u) << "the shown workspace stays";

    EXPECT_FALSE(FWorkspaces->MoveWindowToWorkspace(window, FWorkspaces->WorkspaceCount()));
    EXPECT_FALSE(FWorkspaces->MoveWindowToWorkspace(0, 0));
    EXPECT_EQ(FWorkspaces->WindowWorkspace(0), std::nullopt);
}

TEST_F(Workspaces, AWindowNotShownYetIsShownOnTheWorkspaceItWasGiven) {
    const xcb_window_t window = NewWindow(false);
    EXPECT_EQ(FWorkspaces->WindowWorkspace(window), std::nullopt);
    ASSERT_TRUE(FWorkspaces->MoveWindowToWorkspace(window, 1));
    xcb_map_window(FConnection, window);
    xcb_flush(FConnection);
    // The window manager keeps the hint when it takes the window over.
    EXPECT_TRUE(WaitFor([&] { return FWorkspaces->WindowWorkspace(window) == 1u; }));
}

TEST(WorkspacesWithoutServer, EveryAnswerIsEmpty) {
    TPlatformWorkspaces none(QByteArrayLiteral(":no-such-display"));
    EXPECT_FALSE(none.Connected());
    EXPECT_EQ(none.WorkspaceCount(), 0u);
    EXPECT_EQ(none.CurrentWorkspace(), std::nullopt);
    EXPECT_FALSE(none.MoveWindowToWorkspace(1, 0));
}

}  // namespace
