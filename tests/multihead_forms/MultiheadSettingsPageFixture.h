#pragma once
// The main window with the global settings dialog made by the program's
// start-up step, and a preset manager as the renderer's (preset "Foyer" with
// two heads, presets in a temporary folder): the setting for the tests that
// reach the "Screen" > "Multihead" page from "Global settings...". A test
// finishes the preset in SetUp (after this fixture's SetUp), saves it and
// installs its multi-head services.

#include "mainwindow/MainWindowTestFixture.h"

#include "app/App_FileNotFound.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/FileNotFound_DLG.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "mainwindow/GlobalSettings_ScreenPage.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "multihead/forms/QMX_Multihead_Editor_Frame.h"
#include "project/SearchPath_Manager.h"
#include "services/MainWindowServices.h"
#include "services/MultiheadServices.h"
#include "support/TestEvents.h"

#include <QAction>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace multiheadformstest {

class MultiheadSettingsPageFixture : public mainwindowtest::MainWindowFixture {
protected:
    using TPresetManager = TQMX_MultiAdapterPresentationConfiguration_Preset_Manager;

    void BeforeCreate() override {
        TMainWindowServices services = MainWindowServices();
        services.ShowGlobalSettings = [](const QString& Page) {
            if (GlobalSettingsDLG) GlobalSettingsDLG->Execute(Page);
        };
        SetMainWindowServices(services);
    }

    void SetUp() override {
        InitGlobals();
        Path_Presets_Multihead = Presets.path() + QLatin1Char('/');
        MainWindowFixture::SetUp();
        CreateGlobalSearchPathManager();
        // The program's start-up step makes the dialog object with the page.
        InstallFileNotFoundServices();
        StartupServices().CreateGlobalSettingsDLG();
        GlobalFinishedInitialization.store(true);
        Manager = std::make_unique<TPresetManager>(&RendererStandIn, true, QString());
        Manager->CurrentPreset()->SetName(QStringLiteral("Foyer"));
        Manager->CurrentPreset()->SetAdaptersCount(2);
    }

    void TearDown() override {
        FreeGlobalSettingsDLG();
        FreeGlobalSearchPathManager();
        MainWindowFixture::TearDown();
        SetMultiheadServices({});
        Warps.reset();
        Manager.reset();
        SetMainWindowServices({});
        SetStartupServices({});
    }

    // "Global settings..." of the main window, then "Screen" > "Multihead".
    TFrame_MultiheadEditor* OpenPage() {
        Window->Action_Project_GlobalSettings->trigger();
        Form = GlobalSettingsDLG ? GlobalSettingsDLG->Form() : nullptr;
        EXPECT_TRUE(zeltest::WaitUntil([this] { return Form && Form->isVisible(); }));
        if (!Form) return nullptr;
        Form->PageControl_GlobalSettings->setCurrentWidget(Form->TabSheet_MirevoSettings);
        QTabWidget* Sub = Form->ScreenPage->PageControl_mirevo_Settings;
        QWidget* Page = Sub->findChild<QWidget*>(QStringLiteral("TabSheet_mirevo_Multihead"));
        EXPECT_NE(Page, nullptr);
        if (!Page) return nullptr;
        EXPECT_EQ(Sub->tabText(Sub->indexOf(Page)), QStringLiteral("Multihead"));
        Sub->setCurrentWidget(Page);
        Form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Form));
        return Page->findChild<TFrame_MultiheadEditor*>();
    }

    QTemporaryDir Presets;
    int RendererStandIn = 0;
    std::unique_ptr<TPresetManager> Manager;
    // The warp manager as the renderer's, where a test makes one.
    std::unique_ptr<TQMX_WarpConfiguration_Manager> Warps;
    TForm_GlobalSettingsDLG* Form = nullptr;
};

}  // namespace multiheadformstest
