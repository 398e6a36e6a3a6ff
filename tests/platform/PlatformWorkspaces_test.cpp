// The window manager's workspaces on a virtual X server with a window manager
// that keeps several of them.
#include "platform/VirtualXServer.h"

#include <QElapsedTimer>

namespace {

using platformtest::WaitFor;
using Workspaces = platformtest::VirtualXServer;

TEST_F(Workspaces, AWindowMovesToTheWorkspaceAskedForAndOnlyToOneThatExists) {
    EXPECT_EQ(FWorkspaces->CurrentWorkspace(), 0u);
    const xcb_window_t window = NewWindow(true);
    // A window mapped while the window manager is still taking the screen
    // over is never managed: it is mapped again each second until it is.
    QElapsedTimer sinceMapped;
    sinceMapped.start();
    ASSERT_TRUE(WaitFor([&] {
        if (FWorkspaces->WindowWorkspace(window).has_value()) return true;
        if (sinceMapped.elapsed() > 1000) {
            xcb_unmap_window(FConnection, window);
            xcb_map_window(FConnection, window);
            xcb_flush(FConnection);
            sinceMapped.restart();
        }
        return false;
    })) << "the window manager placed the window on no workspace";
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
