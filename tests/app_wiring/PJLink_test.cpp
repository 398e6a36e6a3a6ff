// The "PJLink Client" window in the program's wiring: made by the start-up's
// form list, listed in the main window's Windows menu, run by the main pass
// and reached by the PJLink remote commands.
#include "mainwindow/MainWindowTestFixture.h"

#include "app/App_MainPassRows.h"
#include "app/App_PJLink.h"
#include "control/PJLink_Client.h"
#include "control/forms/PJLink_Frame.h"
#include "control/forms/PJLink_Window.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainPass_Services.h"
#include "network/SimpleTCPSockets.h"
#include "services/PJLinkServices.h"
#include "support/PJLinkSimulator.h"
#include "support/TestEvents.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

using namespace mainwindowtest;

namespace {

// Runs the PJLink client window through the program's own service entries against a simulated
// projector on this machine. SetUp installs the client and its services and then creates the
// forms; the test adds the window to the global form list, shows it through its menu entry and
// drives the client by running the main pass entry again and again. The start-up and main-pass
// tables and the closing flags are process-wide, so the tables are copied before anything is
// installed and put back after the forms are freed.
class PJLinkWiring : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Startup = StartupServices();
        Pass = MainPassServices();
        TPJLinkClient::ApplicationClosing() = false;
        ApplicationFormClosed.store(false);
        InstallPJLinkClient();
        InstallPJLinkServices();
        CreateForms();
        if (!GlobalFormList) GlobalFormList = std::make_unique<TFormList>();
    }
    void TearDown() override {
        ApplicationFormClosed.store(true);
        GlobalFormList.reset();
        FreeForms();
        SetStartupServices(Startup);
        SetMainPassServices(Pass);
        MainWindowFixture::TearDown();
    }
    TStartupServices Startup;
    TMainPassServices Pass;
};

TEST_F(PJLinkWiring, TheWindowIsListedRunAndReachedByTheRemoteCommands) {
    TFormZELPJLinkClient* window = PJLinkClientWindow();
    ASSERT_NE(window, nullptr);
    GlobalFormList->append(window);

    // The Windows menu lists it and shows it.
    emit Window->MI_Main_Windows->aboutToShow();
    // Stays null unless a submenu titled after the window holds the entry, so the assertion below
    // covers both the listing and the text.
    QAction* show = nullptr;
    for (QAction* item : Window->MI_Main_Windows->actions())
        if (QMenu* sub = item->menu(); sub && sub->title() == QStringLiteral("PJLink Client"))
            for (QAction* entry : sub->actions())
                if (entry->text() == QStringLiteral("Activate / Show [PJLink Client]")) show = entry;
    ASSERT_NE(show, nullptr);
    show->trigger();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return window->isVisible(); }));

    // The main pass's network group runs it; a remote command reaches the
    // connected projector.
    zeltest::PJLinkSimulator projector;
    // The entry is looked up by name, so the test does not depend on its place in the pass.
    const auto runPass = [] {
        RunMainPassEntry(MainPassStepIdByName(QLatin1String(cMainPassPJLinkWindow.Name)),
                         {nullptr, GlobalGetTickCount()});
    };
    ASSERT_TRUE(MainPassEntryFilled(MainPassStepIdByName(QLatin1String(cMainPassPJLinkWindow.Name))));
    runPass();
    TPJLinkClient& client = window->Adapter(0)->Client();
    client.Socket().SetHost(QStringLiteral("127.0.0.1"));
    client.Socket().SetPort(projector.Port());
    client.SetEnabled(true);
    // The pass must run inside the wait, since it is what moves the client on. Waiting also for no
    // outstanding answer keeps the mute command apart from the exchange that follows connecting.
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        runPass();
        return projector.Received.size() >= 11 && !client.WaitingForAnswer();
    }));
    ASSERT_TRUE(PJLinkServices().PJLink_SendData);
    PJLinkServices().PJLink_SendData(QStringLiteral(".PJLINK_MUTE_AV"));
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        runPass();
        return projector.Received.contains(QStringLiteral("%1AVMT 31"));
    }));
    // The window is closed while the simulator still exists, as projector lives until the test
    // body ends.
    window->FormWillBeClosed();
}

}  // namespace
