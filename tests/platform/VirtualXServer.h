/*
 * Runs each test against its own Xvfb display with openbox managing it. The display number that
 * the server prints becomes FDisplay, and that name then leads openbox, FWorkspaces and the raw
 * xcb connection to the same server, so the start order in SetUp matters. Tests act on windows
 * through FConnection and compare what FWorkspaces reports. The window manager answers in its own
 * time, so results are polled with WaitFor.
 */
#pragma once
// A virtual X server with a window manager that keeps several workspaces
// (skipped without them); both end with the test.

#include "platform/PlatformWorkspaces.h"
#include "platform/PlatformXcb.h"
#include "support/SpawnedProgram.h"

#include "support/SanitizerBuild.h"

#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace platformtest {

// Condition is tried before the deadline is looked at, so one that already holds returns without
// sleeping. It runs again about every 20 ms and may do work of its own, such as reading output.
inline bool WaitFor(const std::function<bool()>& Condition) {
    QDeadlineTimer deadline(zeltest::SlowWorkMs(10000));
    while (!Condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

class VirtualXServer : public ::testing::Test {
protected:
    void SetUp() override {
        const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString manager = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (server.isEmpty() || manager.isEmpty()) GTEST_SKIP() << "needs Xvfb and openbox";
        // With -displayfd 1 the server picks a free display number and writes it to its standard
        // output, so servers running side by side do not collide.
        FServer.start(
            server, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                     QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(FServer.waitForStarted());
        QByteArray number;
        // The number may arrive in pieces, so only the newline marks it as complete. A server that
        // exits early ends the wait at once.
        ASSERT_TRUE(WaitFor([&] {
            FServer.waitForReadyRead(50);
            number += FServer.readAllStandardOutput();
            return number.contains('\n') || FServer.state() != zeltest::SpawnedProcess::Running;
        }));
        ASSERT_TRUE(number.contains('\n')) << "the X server gave no display number";
        // Output of "12\n" becomes ":12".
        FDisplay = ':' + number.trimmed();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(FDisplay));
        FManager.setProcessEnvironment(environment);
        FManager.start(manager, {});
        ASSERT_TRUE(FManager.waitForStarted());
        FWorkspaces = std::make_unique<TPlatformWorkspaces>(FDisplay);
        ASSERT_TRUE(FWorkspaces->Connected());
        // A started openbox may not have set up its workspaces yet. Two are needed so that a
        // window can be moved from workspace 0 to 1.
        ASSERT_TRUE(WaitFor([&] { return FWorkspaces->WorkspaceCount() >= 2 && FWorkspaces->CurrentWorkspace(); }))
            << "the window manager announced no workspaces";
        FConnection = xcb_connect(FDisplay.constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(FConnection));
    }
    // Also runs after SetUp skipped or failed halfway, hence the checks for a null connection and
    // for processes that never started. Clients go before the window manager, and the server goes
    // last.
    void TearDown() override {
        if (FConnection) xcb_disconnect(FConnection);
        FWorkspaces.reset();
        for (zeltest::SpawnedProcess* process : {&FManager, &FServer}) {
            if (process->state() == zeltest::SpawnedProcess::NotRunning) continue;
            process->terminate();
            if (!process->waitForFinished()) process->kill();
        }
    }

    // With Map false the window manager is not asked to show the window yet, so a test can set
    // properties first. The flush sends the requests but does not wait for their effect.
    xcb_window_t NewWindow(bool Map) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
        const xcb_window_t window = xcb_generate_id(FConnection);
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, window, screen->root, 10, 10, 100, 80, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        if (Map) xcb_map_window(FConnection, window);
        xcb_flush(FConnection);
        return window;
    }

    xcb_atom_t Atom(const char* Name) { return PlatformXcbAtom(FConnection, Name); }
    // The 32-bit values of a property of any type.
    std::vector<uint32_t> Values(uint32_t Window, const char* Name) {
        return PlatformXcbValues(FConnection, Window, Atom(Name), XCB_GET_PROPERTY_TYPE_ANY);
    }
    xcb_window_t Root() { return xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root; }
    uint32_t ActiveWindow() {
        const std::vector<uint32_t> active = Values(Root(), "_NET_ACTIVE_WINDOW");
        return active.empty() ? 0u : active.front();
    }
    // Asks the window manager to give Window the focus, as a pager does.
    void Activate(xcb_window_t Window) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = Window;
        event.type = Atom("_NET_ACTIVE_WINDOW");
        event.data.data32[0] = 2;
        // Sent to the root window with these masks, the message reaches the window manager, which
        // listens there for substructure events.
        xcb_send_event(FConnection, 0, Root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(FConnection);
    }

    zeltest::SpawnedProcess FServer, FManager;
    QByteArray FDisplay;
    std::unique_ptr<TPlatformWorkspaces> FWorkspaces;
    xcb_connection_t* FConnection = nullptr;
};

}  // namespace platformtest
