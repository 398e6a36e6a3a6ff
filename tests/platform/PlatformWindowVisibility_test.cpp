// Whether the X server shows a window, heard over the watcher's own
// connection while another client covers, uncovers, unmaps and destroys it.
#include "platform/PlatformWindowVisibility.h"
#include "platform_gpu/XcbTestWindow.h"
#include "support/SanitizerBuild.h"

#include <QDeadlineTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Reads the watcher's news until Window is seen as Seen.
bool WaitForSeen(TPlatformWindowVisibility& Visibility, uint32_t Window, bool Seen) {
    QDeadlineTimer deadline(zeltest::SlowWorkMs(5000));
    for (;;) {
        Visibility.ReadEvents();
        if (Visibility.Seen(Window) == Seen) return true;
        if (deadline.hasExpired()) return false;
        QThread::msleep(10);
    }
}

// A window of another client (not managed) over X..X+Width of the test
// window's 240 rows.
xcb_window_t MakeCover(xcb_connection_t* C, int16_t X, uint16_t Width) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(C)).data;
    const xcb_window_t id = xcb_generate_id(C);
    const uint32_t values[] = {screen->white_pixel, 1};
    xcb_create_window(C, XCB_COPY_FROM_PARENT, id, screen->root, X, 0, Width, 240, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    return id;
}

TEST(PlatformWindowVisibility, FollowsCoveringUnmappingAndDestroyingAWindow) {
    zeltest::XcbTestWindow server(320, 240);
    if (!server.Usable()) GTEST_SKIP() << "needs Xvfb";
    xcb_connection_t* c = server.Connection();
    const uint32_t window = server.Window();
    TPlatformWindowVisibility visibility(server.Display());
    ASSERT_TRUE(visibility.Connected());
    std::vector<std::pair<uint32_t, bool>> told;
    visibility.OnChange = [&told](uint32_t Window, bool Seen) { told.emplace_back(Window, Seen); };
    ASSERT_TRUE(visibility.Watch(window));
    EXPECT_TRUE(visibility.Seen(window)) << "a window counts as seen until the server says otherwise";

    // A window of another client over all of it, one over half of it.
    const xcb_window_t whole = MakeCover(c, 0, 320), half = MakeCover(c, 160, 160);
    const auto run = [c](auto Request, xcb_window_t Id) {
        Request(c, Id);
        xcb_flush(c);
    };

    run(xcb_map_window, whole);
    ASSERT_TRUE(WaitForSeen(visibility, window, false)) << "covered whole";
    run(xcb_map_window, half);
    run(xcb_unmap_window, whole);
    ASSERT_TRUE(WaitForSeen(visibility, window, true)) << "half of it shows";
    run(xcb_unmap_window, half);
    run(xcb_unmap_window, window);
    ASSERT_TRUE(WaitForSeen(visibility, window, false)) << "unmapped";
    run(xcb_map_window, window);
    ASSERT_TRUE(WaitForSeen(visibility, window, true)) << "mapped again, nothing over it";
    run(xcb_map_window, whole);
    ASSERT_TRUE(WaitForSeen(visibility, window, false));
    // Destroyed while covered: told seen once, and no longer watched.
    run(xcb_destroy_window, window);
    ASSERT_TRUE(WaitForSeen(visibility, window, true));
    const std::vector<std::pair<uint32_t, bool>> expected = {{window, false}, {window, true},  {window, false},
                                                             {window, true},  {window, false}, {window, true}};
    EXPECT_EQ(told, expected);
    EXPECT_FALSE(visibility.Watch(window)) << "a window that is gone cannot be watched";
    xcb_destroy_window(c, whole);
    xcb_destroy_window(c, half);
    xcb_flush(c);
}

// The server tells a visibility only when it changes: a window that lies
// under another already when it is first watched counts as unseen at once.
TEST(PlatformWindowVisibility, AWindowCoveredBeforeItIsWatchedIsUnseenAtOnce) {
    zeltest::XcbTestWindow server(320, 240);
    if (!server.Usable()) GTEST_SKIP() << "needs Xvfb";
    xcb_connection_t* c = server.Connection();
    const uint32_t window = server.Window();
    // A round trip: the server did all asked before.
    const auto sync = [c] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
    for (const bool whole : {false, true}) {
        SCOPED_TRACE(whole ? "covered whole" : "half covered");
        const xcb_window_t over = whole ? MakeCover(c, 0, 320) : MakeCover(c, 160, 160);
        xcb_map_window(c, over);
        sync();
        TPlatformWindowVisibility visibility(server.Display());
        ASSERT_TRUE(visibility.Watch(window));
        EXPECT_EQ(visibility.Seen(window), !whole);
        xcb_unmap_window(c, over);
        xcb_flush(c);
        EXPECT_TRUE(WaitForSeen(visibility, window, true)) << "the cover went";
        xcb_destroy_window(c, over);
        sync();
    }
}

TEST(PlatformWindowVisibility, WithoutAServerEveryWindowCountsAsSeen) {
    TPlatformWindowVisibility none(QByteArrayLiteral(":no-such-display"));
    EXPECT_FALSE(none.Connected());
    EXPECT_FALSE(none.Watch(42));
    EXPECT_TRUE(none.Seen(42));
    none.ReadEvents();
}

}  // namespace
