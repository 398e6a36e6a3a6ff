// The explorer as the program wires it: the start-up creates it with the
// windows, the main pass finishes its initialisation before anything else and
// runs its idle work, and the main window's "Show project in explorer" brings
// it forward with the project file selected.

#include "mainwindow/MainWindowTestFixture.h"

#include "app/App_Explorer.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/Form_Explorer.h"
#include "foundation/forms/Form_Info.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/MainPass_Entries.h"
#include "mainwindow/MainPass_Services.h"
#include "support/ServicesFill.h"
#include "support/TestEvents.h"

#include <QAction>
#include <QDir>

#include <gtest/gtest.h>

using namespace mainwindowtest;

namespace {

class ExplorerWiring : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Startup = StartupServices();
        Pass = MainPassServices();
        ExplorerNeedsInitialization = true;
        InstallExplorerServices();
        CreateForms();
        if (!GlobalFormList) GlobalFormList = std::make_unique<TFormList>();
    }
    void TearDown() override {
        GlobalFormList.reset();
        FreeForms();
        SetStartupServices(Startup);
        SetMainPassServices(Pass);
        ExplorerNeedsInitialization = true;
        MainWindowFixture::TearDown();
    }
    static void RunWindowsIdle() { RunMainPassEntry(TMainPassStep::ExplorerWindow, {nullptr, GlobalGetTickCount()}); }

    TStartupServices Startup;
    TMainPassServices Pass;
};

TEST_F(ExplorerWiring, ShowProjectInExplorerSelectsTheProjectFile) {
    TFormExplorer* explorer = ExplorerWindow();
    ASSERT_NE(explorer, nullptr);
    EXPECT_EQ(explorer->windowTitle(), QStringLiteral("ZEL-Explorer"));
    GlobalFormList->append(explorer);
    // The main pass waits for the explorer and then finishes it.
    const TMainPassServices& pass = MainPassServices();
    ASSERT_TRUE(pass.ExplorerInitialized && pass.ExplorerFinishInitialization &&
                MainPassEntryFilled(MainPassStepId(TMainPassStep::ExplorerWindow)));
    EXPECT_FALSE(pass.ExplorerInitialized());
    pass.ExplorerFinishInitialization();
    EXPECT_TRUE(pass.ExplorerInitialized());

    const QString project = WriteTestProject(DataRoot.filePath(QStringLiteral("show.ZEL_Project_mirevo_zuzezuvo")));
    QDir().mkpath(DataRoot.filePath(QStringLiteral("other")));
    ASSERT_NE(Window->Sheet_Open(project, true), nullptr);
    Window->show();
    Window->UpdateApplicationActionStates();
    ASSERT_TRUE(Window->Action_Project_ShowProjectInExplorer->isEnabled());
    Window->Action_Project_ShowProjectInExplorer->trigger();
    EXPECT_TRUE(explorer->isVisible());
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        RunWindowsIdle();
        return explorer->SelectedFiles() == QStringList{project};
    })) << explorer->SelectedFiles().join(' ').toStdString();
    EXPECT_EQ(explorer->CurrentFolder(), QDir::cleanPath(DataRoot.path()));
}

}  // namespace
