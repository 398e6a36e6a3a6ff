// The web server window opens from its item in the main window's Windows
// menu, once, for the server the program runs; without a server the item
// shows nothing.
#include "webserver/forms/WebServer_Extension.h"

#include "foundation/forms/MainWindow_Extensions.h"
#include "mainwindow/MainWindowTestFixture.h"
#include "webserver/ZEL_HTTP_Server.h"
#include "webserver/forms/Form_ZEL_HTTP_Server.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

class WebServerExtension : public mainwindowtest::MainWindowFixture {
protected:
    void SetUp() override {
        // The extension is registered before the base SetUp runs, so it is already known while the
        // base fixture does its setup.
        RegisterWebServerExtension();
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        FreeWebServerWindow();
        // The test points this global at a local server that is gone by now; clearing it keeps the
        // stale address from reaching a later test.
        FormZEL_HTTP_Server = nullptr;
        MainWindowFixture::TearDown();
        UnregisterMainWindowExtension(QStringLiteral("Web server"));
    }
    QAction* Item() const {
        // Matches on object name, not caption, and looks only at the menu's direct actions, not
        // inside submenus.
        for (QAction* item : Window->MI_Main_Windows->actions())
            if (item->objectName() == QLatin1String("Action_Windows_ZELWebServer")) return item;
        return nullptr;
    }
};

TEST_F(WebServerExtension, WindowsMenuItemOpensTheServersWindow) {
    QAction* item = Item();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("ZEL-Web Server"));
    item->trigger();
    EXPECT_EQ(WebServerWindow(), nullptr);

    TZEL_HTTP_Server server;
    FormZEL_HTTP_Server = &server;
    item->trigger();
    TFormZEL_HTTP_Server* window = WebServerWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ZEL-Web Server"));
    // Hiding keeps the window object, so the next trigger must show the same pointer again, not
    // build a second window.
    window->hide();
    item->trigger();
    EXPECT_EQ(WebServerWindow(), window);
    EXPECT_TRUE(window->isVisible());
    // Freed while the local server still exists, since TearDown runs after it is destroyed.
    FreeWebServerWindow();
    EXPECT_EQ(WebServerWindow(), nullptr);
}

}  // namespace
