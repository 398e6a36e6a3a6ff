// The instance-link client window opens from its item in the main window's
// Windows menu, once, for the client the program runs; without a client the
// item shows nothing.
#include "network/forms/NETClient_Extension.h"

#include "foundation/forms/MainWindow_Extensions.h"
#include "mainwindow/MainWindowTestFixture.h"
#include "network/Frame_ZELLANClient.h"
#include "network/forms/Form_ZEL_NETClient.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

class NETClientExtension : public mainwindowtest::MainWindowFixture {
protected:
    void SetUp() override {
        RegisterNETClientExtension();
        MainWindowFixture::SetUp();
    }
    void TearDown() override {
        FreeNETClientWindow();
        Form_ZEL_NETClient = nullptr;
        MainWindowFixture::TearDown();
        UnregisterMainWindowExtension(QStringLiteral("Instance-link client"));
    }
    QAction* Item() const {
        for (QAction* item : Window->MI_Main_Windows->actions())
            if (item->objectName() == QLatin1String("Action_Windows_ZELNETClient")) return item;
        return nullptr;
    }
};

TEST_F(NETClientExtension, WindowsMenuItemOpensTheClientsWindow) {
    QAction* item = Item();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), QStringLiteral("ZEL-NET Client"));
    item->trigger();
    EXPECT_EQ(NETClientWindow(), nullptr);

    TFrame_ZELLANClient client;
    Form_ZEL_NETClient = &client;
    item->trigger();
    TForm_ZEL_NETClient* window = NETClientWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ZEL-NET Client"));
    window->hide();
    item->trigger();
    EXPECT_EQ(NETClientWindow(), window);
    EXPECT_TRUE(window->isVisible());
    // The window goes before the client.
    FreeNETClientWindow();
    EXPECT_EQ(NETClientWindow(), nullptr);
}

}  // namespace
