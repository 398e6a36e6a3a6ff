// The status pass inside the main window: the window's status line and its
// project and playback actions without a project, and the idle count.

#include "mainwindow/MainWindowTestFixture.h"
#include "timeline/TransportTestDoubles.h"
#include "timeline_forms/TimelineFixture.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/MainWindow_StatusPass.h"
#include "project/OpenProjects.h"

#include <QAction>
#include <QLabel>

#include <memory>

using namespace transporttest;

namespace {

class StatusWindow : public mainwindowtest::MainWindowFixture {
protected:
    void TearDown() override {
        MainWindowFixture::TearDown();
        GlobalFinishedInitialization.store(false);
    }
    // One full run (the gate is measured on the master clock).
    void RunPass() { Window->IdleAction(nullptr, GlobalGetTickCount() + 1000); }
};

TEST_F(StatusWindow, WithoutAProjectTheProjectActionsAreDisabled) {
    const int64_t runs = MainWindowIdleRunCount.load();
    RunPass();
    EXPECT_EQ(MainWindowIdleRunCount.load(), runs + 1);
    for (QAction* action :
         {Window->Action_Project_Save, Window->Action_Project_SaveAs, Window->Action_Project_Close,
          Window->Action_Project_CloseAll, Window->Action_Playback_Start, Window->Action_Playback_StartPause})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    // Start-up has finished and no dialog shows: opening is offered.
    GlobalFinishedInitialization.store(true);
    RunPass();
    EXPECT_TRUE(Window->Action_Project_Open->isEnabled());

    auto* edit = Window->findChild<QLabel*>(QStringLiteral("scExPanel_Edit"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("Edit"));
    EXPECT_FALSE(Window->findChild<QWidget*>(QStringLiteral("Panel_LocatorAndAreaInfo"))->isVisibleTo(Window.get()));
    EXPECT_TRUE(Window->TabSheet_NoProjectLoaded->isVisibleTo(Window.get()));
}

}  // namespace
