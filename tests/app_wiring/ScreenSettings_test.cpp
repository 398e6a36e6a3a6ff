// The global settings dialog's "Screen" page on the program's screen wiring
// (InstallScreenSettingsServices), opened from the main window's screen menu:
// it names the machine's graphics adapters as the Vulkan driver does, with
// the screens as their outputs, while the screen is off and no renderer
// runs; the renderer's and screen manager's own values stay disabled.

#include "mainwindow/MainWindowTestFixture.h"

#include "app/App_ScreenSettings.h"
#include "foundation/Global_DataFolders.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "mainwindow/GlobalSettings_ScreenPage.h"
#include "project/SearchPath_Manager.h"
#include "services/ScreenSettingsServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>

using namespace mainwindowtest;

namespace {

// The device names "vulkaninfo --summary" prints, in its order.
QStringList screenSettingsVulkanDevices() {
    QProcess tool;
    tool.start(QStringLiteral("vulkaninfo"), {QStringLiteral("--summary")});
    if (!tool.waitForFinished(60000)) return {};
    QStringList names;
    const QRegularExpression line(QStringLiteral("^\\s*deviceName\\s*=\\s*(.+)$"), QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(QString::fromUtf8(tool.readAllStandardOutput())); match.hasNext();)
        names << match.next().captured(1).trimmed();
    return names;
}

class ScreenSettingsWiring : public MainWindowFixture {
protected:
    void BeforeCreate() override {
        SetMainWindowScreenServices({});
        InstallScreenSettingsServices();
    }

    void SetUp() override {
        InitGlobals();
        MainWindowFixture::SetUp();
        CreateGlobalSearchPathManager();
        CreateGlobalSettingsDLG();
        GlobalFinishedInitialization.store(true);
    }

    void TearDown() override {
        FreeGlobalSettingsDLG();
        FreeGlobalSearchPathManager();
        MainWindowFixture::TearDown();
        SetMainWindowScreenServices({});
        SetScreenSettingsServices({});
    }
};

TEST_F(ScreenSettingsWiring, TheScreenMenuShowsTheAdaptersAndScreensWithTheScreenOff) {
    if (QStandardPaths::findExecutable(QStringLiteral("vulkaninfo")).isEmpty()) GTEST_SKIP() << "needs vulkaninfo";
    const QStringList devices = screenSettingsVulkanDevices();
    ASSERT_FALSE(devices.isEmpty()) << "vulkaninfo lists no device";

    ASSERT_TRUE(Window->Screen()->Action_mirevo_Settings->isEnabled());
    Window->Screen()->Action_mirevo_Settings->trigger();
    TForm_GlobalSettingsDLG* form = GlobalSettingsDLG->Form();
    ASSERT_TRUE(zeltest::WaitUntil([form] { return form && form->isVisible(); }));
    EXPECT_EQ(form->PageControl_GlobalSettings->currentWidget(), form->TabSheet_MirevoSettings);
    TGlobalSettingsScreenPage* page = form->ScreenPage;

    QStringList outputs;
    for (const QScreen* screen : QGuiApplication::screens())
        outputs << screen->name() + QLatin1Char(' ') + QString::number(screen->size().width()) + QLatin1Char('x') +
                       QString::number(screen->size().height());
    ASSERT_FALSE(outputs.isEmpty());
    QComboBox* adapters = page->ComboBox_mirevo_DXGI_Adapter_Device;
    ASSERT_EQ(adapters->count(), devices.size());
    for (int i = 0; i < devices.size(); ++i)
        EXPECT_EQ(adapters->itemText(i),
                  devices[i] + QStringLiteral("  (") + outputs.join(QStringLiteral(", ")) + QLatin1Char(')'));
    EXPECT_EQ(adapters->currentIndex(), 0);
    EXPECT_EQ(adapters->toolTip(), adapters->itemText(0));

    // No screen manager and no renderer: the screen is off and their values
    // cannot be changed.
    EXPECT_FALSE(page->CheckBox_Mirevo_Enabled->isChecked());
    EXPECT_FALSE(page->CheckBox_Mirevo_Enabled->isEnabled());
    EXPECT_FALSE(page->CheckBox_Mirevo_DX_DebugMode->isEnabled());
    EXPECT_FALSE(page->ControlOf(QStringLiteral("VSync"))->isEnabled());
    EXPECT_FALSE(page->ComboBox_ColorManagement_Mode->isEnabled());
    form->Button_Set->click();
    form->close();
}

}  // namespace
