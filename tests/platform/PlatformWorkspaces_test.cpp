// The window manager's workspaces on a virtual X server with a window manager
// that keeps several of them.
#include "platform/VirtualXServer.h"

namespace {

using platformtest::WaitFor;
using Workspaces = platformtest::VirtualXServer;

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
