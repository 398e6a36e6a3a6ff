// The global settings dialog's "Screen" page on the program's screen wiring
// (InstallScreenSettingsServices), opened from the main window's screen menu:
// it names the machine's graphics adapters as the Vulkan driver does, with
// the screens as their outputs, and offers the renderer's fullscreen modes
// (borderless on the window's screen, its work area, each screen, the whole
// desktop, then the exclusive modes), while the screen is off and no
// renderer runs; the renderer's and screen manager's other values stay
// disabled. A picture of the page.

#include "mainwindow/MainWindowTestFixture.h"

#include "app/App_MainWindowEntries.h"
#include "app/App_ScreenSettings.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "mainwindow/GlobalSettings_ScreenPage.h"
#include "project/SearchPath_Manager.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Enumeration.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"
#include "services/ScreenSettingsServices.h"
#include "support/ServicesFill.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "video/QMX_GlobalVideoObjectsManager.h"
#include "visual/Mirevo_Manager.h"

#include "support/SpawnedProgram.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScreen>
#include <QSpinBox>
#include <QStandardPaths>
#include <QWindow>

#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "support/RendererTestPeer.h"

using namespace mainwindowtest;

namespace {

// The device names "vulkaninfo --summary" prints, in its order.
QStringList screenSettingsVulkanDevices() {
    // The wait is capped at 60 seconds. A tool that does not finish in that time gives an empty
    // list, the same result as output without a device, and the caller's assertion then stops the
    // test.
    zeltest::SpawnedProcess tool;
    tool.start(QStringLiteral("vulkaninfo"), {QStringLiteral("--summary")});
    if (!tool.waitForFinished(60000)) return {};
    QStringList names;
    // MultilineOption lets ^ and $ match at each line of the output, so one pass finds all
    // devices. For example, a line "  deviceName = Card A" captures "Card A"; trimming also drops
    // a trailing carriage return.
    const QRegularExpression line(QStringLiteral("^\\s*deviceName\\s*=\\s*(.+)$"), QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(QString::fromUtf8(tool.readAllStandardOutput())); match.hasNext();)
        names << match.next().captured(1).trimmed();
    return names;
}

// Fixture for the page tests. It puts the real screen services and window entries in place, then
// adds the search path manager and the settings dialog on top of the main window. No screen
// manager or renderer is created here, so a test that needs one builds its own.
class ScreenSettingsWiring : public MainWindowFixture {
protected:
    void BeforeCreate() override {
        InstallScreenSettingsServices();
        zeltest::ApplyFill(&FillMainWindowEntries, &MainWindowServices, &SetMainWindowServices);
    }

    // The order matters: the globals come before the base fixture, and the dialog comes last of
    // the objects created. The finished flag is raised only when all of them exist, so code that
    // reads it finds them in place.
    void SetUp() override {
        InitGlobals();
        MainWindowFixture::SetUp();
        CreateGlobalSearchPathManager();
        CreateGlobalSettingsDLG();
        GlobalFinishedInitialization.store(true);
    }

    // Undoes SetUp from the top down: the dialog goes before the search path manager, and both
    // before the window. The screen services are emptied last, so they are still installed while
    // the dialog and the window are taken down.
    void TearDown() override {
        FreeGlobalSettingsDLG();
        FreeGlobalSearchPathManager();
        MainWindowFixture::TearDown();
        SetScreenSettingsServices({});
    }
};

TEST_F(ScreenSettingsWiring, TheScreenMenuShowsTheAdaptersAndScreensWithTheScreenOff) {
    // The expected adapter names come from this tool, so a machine without it skips the test. A
    // tool that is present but lists nothing is a failure instead.
    if (QStandardPaths::findExecutable(QStringLiteral("vulkaninfo")).isEmpty()) GTEST_SKIP() << "needs vulkaninfo";
    const QStringList devices = screenSettingsVulkanDevices();
    ASSERT_FALSE(devices.isEmpty()) << "vulkaninfo lists no device";

    ASSERT_TRUE(Window->Screen()->Action_mirevo_Settings->isEnabled());
    Window->Screen()->Action_mirevo_Settings->trigger();
    TForm_GlobalSettingsDLG* form = GlobalSettingsDLG->Form();
    // The lambda holds a copy of the form pointer. If the dialog had no form, the condition would
    // stay false until the wait gives up, and the assertion ends the test before the pointer is
    // used.
    ASSERT_TRUE(zeltest::WaitUntil([form] { return form && form->isVisible(); }));
    EXPECT_EQ(form->PageControl_GlobalSettings->currentWidget(), form->TabSheet_MirevoSettings);
    TGlobalSettingsScreenPage* page = form->ScreenPage;

    // Builds the text expected for each screen, in Qt's order. A screen DP-1 of 1920 by 1080 at
    // the origin gives "DP-1 Size: 1920x1080 Pos: 0, 0".
    QStringList outputs;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect r = screen->geometry();
        outputs << screen->name() + QStringLiteral(" Size: ") + QString::number(r.width()) + QLatin1Char('x') +
                       QString::number(r.height()) + QStringLiteral(" Pos: ") + QString::number(r.left()) +
                       QStringLiteral(", ") + QString::number(r.top());
    }
    ASSERT_FALSE(outputs.isEmpty());
    QComboBox* adapters = page->ComboBox_mirevo_DXGI_Adapter_Device;
    // A fatal check, because the loop below reads one row per device. Every adapter is expected to
    // carry the full list of screens, as the same joined text is appended to each device name.
    ASSERT_EQ(adapters->count(), devices.size());
    for (int i = 0; i < devices.size(); ++i)
        EXPECT_EQ(adapters->itemText(i),
                  devices[i] + QStringLiteral("  (") + outputs.join(QStringLiteral(", ")) + QLatin1Char(')'));
    EXPECT_EQ(adapters->currentIndex(), 0);
    // The tooltip repeats the whole text of the selected row, name and outputs together.
    EXPECT_EQ(adapters->toolTip(), adapters->itemText(0));

    // No screen manager and no renderer: the screen is off and their values
    // cannot be changed.
    EXPECT_FALSE(page->CheckBox_Mirevo_Enabled->isChecked());
    EXPECT_FALSE(page->CheckBox_Mirevo_Enabled->isEnabled());
    EXPECT_FALSE(page->CheckBox_Mirevo_DX_DebugMode->isEnabled());
    EXPECT_FALSE(page->ControlOf(QStringLiteral("VSync"))->isEnabled());
    EXPECT_FALSE(page->ComboBox_ColorManagement_Mode->isEnabled());

    // The fullscreen modes: the window's screen, its work area, each screen,
    // the full desktop, then the exclusive modes of the used output.
    QComboBox* modes = page->ComboBox_mirevo_Settings_Fullscreen;
    const QList<QScreen*> screens = QGuiApplication::screens();
    EXPECT_TRUE(modes->isEnabled());
    // Three rows exist besides the screens: the window's screen, its work area and the full
    // desktop. With one screen the list has at least 4 rows. The exclusive modes may be absent, so
    // this is a lower bound and not an exact count.
    ASSERT_GE(modes->count(), 3 + int(screens.size()));
    EXPECT_EQ(modes->itemText(0), QStringLiteral("0: Borderless: Screen Display (default)"));
    EXPECT_EQ(modes->itemText(1), QStringLiteral("1: Borderless: Screen Workarea"));
    for (int m = 0; m < int(screens.size()); ++m)
        EXPECT_EQ(modes->itemText(2 + m),
                  QString::number(2 + m) + QStringLiteral(": Borderless: ") + screens[m]->name());
    // The desktop row follows the screen rows. With two screens, rows 0 and 1 are fixed, rows 2
    // and 3 are the screens, and the desktop is row 4.
    const int desktop = 2 + int(screens.size());
    EXPECT_EQ(modes->itemText(desktop), QString::number(desktop) + QStringLiteral(": Borderless: Full desktop"));
    // The rows after the desktop are checked only for the part of their text that names output and
    // screen number prefixes. The loop does nothing when there is no exclusive mode.
    for (int i = desktop + 1; i < modes->count(); ++i)
        EXPECT_TRUE(modes->itemText(i).contains(QStringLiteral(" O1 S"))) << modes->itemText(i).toStdString();
    EXPECT_EQ(modes->currentIndex(), 0);

    // A fixed size and the device tab in front make the combo box visible in the picture. The
    // short run of the event loop lets the layout and painting settle before the grab.
    form->resize(640, 900);
    page->PageControl_mirevo_Settings->setCurrentWidget(page->TabSheet_Device);
    zeltest::RunEventsFor(50);
    const QImage image = form->grab().toImage();
    EXPECT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("GlobalSettings_Screen_FullscreenModes"))));
    // The box is moved to form coordinates and cut to the image, so the pixel reads below stay
    // inside it. A box lying wholly outside gives an empty rectangle and fails here. The
    // coordinates are used as pixels without scaling, which fits a device pixel ratio of 1.
    const QRect box = QRect(modes->mapTo(form, QPoint(0, 0)), modes->size()).intersected(image.rect());
    ASSERT_FALSE(box.isEmpty());
    // The mode's text is drawn in the box.
    const QRgb background = image.pixel(box.right() - 30, box.top() + 2);
    // Counts the pixels whose grey value differs from the sampled background by more than 60. On a
    // background of 255, a grey of 190 counts (65 away) and 200 does not (55 away). The right 30
    // columns are left out, so what is drawn at that end cannot pass for text.
    int ink = 0;
    for (int y = box.top(); y < box.bottom(); ++y)
        for (int x = box.left(); x < box.right() - 30; ++x)
            ink += std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 60;
    EXPECT_GT(ink, 50);

    // "Set" hands the chosen mode to its owner, which keeps it.
    modes->setCurrentIndex(1);
    // The edit reaches the services only through this button. The value is read back through the
    // services and not from the combo box, which would show 1 in any case.
    form->Button_Set->click();
    EXPECT_EQ(ScreenSettingsServices().ScreenSetting(QStringLiteral("FullscreenMode_Index")).toInt(), 1);
    form->close();
}

// With a renderer the page offers the renderer's own fullscreen modes: a
// renderer without lists enumerates them (without a device) first, and the
// chosen mode goes to the renderer.
TEST_F(ScreenSettingsWiring, WithARendererThePageReadsAndSetsTheRenderersModes) {
    // Created before the renderer, so that the enumeration message checked further down is logged
    // while the capture is alive.
    zeltest::LogCapture log;
    TQMX_RendererEnvironment environment;
    // The renderer is built without its preset managers, which this test does not use.
    environment.CreatePresetManagers = false;
    TQMX_D3D_Renderer renderer(nullptr, environment);
    QWindow output;
    output.resize(320, 180);
    output.show();
    // The current services are copied and one entry is replaced, so the other entries stay as they
    // were when the copy is set back.
    TOutputWindowServices mainWindow = OutputWindowServices();
    mainWindow.OutputWindowHandle = [&output] { return &output; };
    SetOutputWindowServices(mainWindow);
    // The starting point of the test: the renderer has no modes yet. Any choices returned below
    // must therefore come from an enumeration that the request itself started.
    ASSERT_EQ(renderer.Enumeration()->GetFullscreenModesCount(), 0);

    const QString key = QStringLiteral("FullscreenMode_Index");
    const QStringList choices = ScreenSettingsServices().ScreenSettingChoices(key);
    ASSERT_FALSE(choices.isEmpty());
    // The renderer's list is read after the request, when it has been filled. Comparing it before
    // would compare against an empty list.
    EXPECT_EQ(choices, renderer.Enumeration()->FullscreenModeDescriptions());
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Enumerating D3D-device properties OK")));
    // Goes through the service directly, without the page. The index is then checked twice, in the
    // renderer's own field and through the service's getter, so both directions are covered.
    ScreenSettingsServices().SetScreenSetting(key, 1);
    EXPECT_EQ(renderer.Enumeration()->FFullscreenMode_Index, 1);
    EXPECT_EQ(ScreenSettingsServices().ScreenSetting(key).toInt(), 1);
}

// The anti-aliasing list holds the modes the renderer's device offers, in
// the renderer's order, and no other.
TEST_F(ScreenSettingsWiring, TheAntialiasingListHoldsTheModesTheDeviceOffers) {
    TQMX_RendererEnvironment environment;
    environment.CreatePresetManagers = false;
    TQMX_D3D_Renderer renderer(nullptr, environment);
    // The list is changed in place through the returned reference, so the test decides which modes
    // are on offer, whatever the renderer started with.
    renderer.AntialiasingModes().clear();
    // The mode that is not offered stands between two that are. A list that stopped at the first
    // gap would lose "MSAA 8x", and one without a filter would show "MSAA 4x".
    for (const auto& [description, offered] : {std::pair{"No antialiasing", true}, std::pair{"MSAA 2x", true},
                                               std::pair{"MSAA 4x", false}, std::pair{"MSAA 8x", true}}) {
        TQMX_Renderer_AntialiasingMode mode;
        mode.Description = QString::fromLatin1(description);
        // Both flags get the same value, so the test does not tell which of them the list goes by.
        mode.Available = mode.Visible = offered;
        renderer.AntialiasingModes().push_back(mode);
    }
    // A row in the page's list is not always the renderer's index: "MSAA 8x" is at position 2 here
    // but at position 3 in the renderer's list.
    EXPECT_EQ(ScreenSettingsServices().ScreenSettingChoices(QStringLiteral("AntialiasingMode_Wanted")),
              QStringList({QStringLiteral("No antialiasing"), QStringLiteral("MSAA 2x"), QStringLiteral("MSAA 8x")}));
}

// The page's values kept by other owners than the screen manager: the video
// loader's two pauses (the video objects manager) and the on-screen ID input
// (the remote commands' manager, shown inverted) are enabled with their
// owner, show its values, and "Set" hands the edited ones back; without the
// owners they stay disabled.
TEST_F(ScreenSettingsWiring, TheVideoLoaderPausesAndTheIDInputGoToTheirOwners) {
    // The dialog is first opened without the two owners, to see the controls disabled.
    Window->Screen()->Action_mirevo_Settings->trigger();
    TForm_GlobalSettingsDLG* form = GlobalSettingsDLG->Form();
    ASSERT_TRUE(zeltest::WaitUntil([form] { return form && form->isVisible(); }));
    TGlobalSettingsScreenPage* page = form->ScreenPage;
    const QString perFrame = QStringLiteral("SleepTime_forVideoThread_PerFrame_InPreloadArea");
    const QString serializer = QStringLiteral("SleepTime_VideoLoaderSerializer");
    const QString hideID = QStringLiteral("HideIDString");
    for (const QString& key : {perFrame, serializer, hideID})
        EXPECT_FALSE(page->ControlOf(key)->isEnabled()) << key.toStdString();
    // The dialog is closed and opened again so that the page takes up the owners created below.
    // The form and page pointers are used again afterwards, so closing must only hide the form and
    // not delete it.
    form->close();

    // No line here registers this manager, so creating it is enough for the page to find it. The
    // remote commands' manager below needs its global pointer set by hand. The two pauses get
    // different values, so mixed-up fields would show.
    TGlobal_VideoObjectsManager videos;
    videos.SetSleepTime_forVideoThread_PerFrame_InPreloadArea(40);
    videos.SetSleepTime_VideoLoaderSerializer(60);
    TQMX_RemoteCommands_Manager remote;
    ZEL_RemoteCommands_Manager = &remote;
    // Declared after the manager, so it runs before the manager is destroyed. The global pointer
    // is cleared on every exit, including a failed assertion, and never points to a dead object.
    const auto noRemote = qScopeGuard([] { ZEL_RemoteCommands_Manager = nullptr; });
    remote.SetHideIDString(true);
    Window->Screen()->Action_mirevo_Settings->trigger();
    ASSERT_TRUE(zeltest::WaitUntil([form] { return form->isVisible(); }));
    auto* perFrameEdit = qobject_cast<QSpinBox*>(page->ControlOf(perFrame));
    auto* serializerEdit = qobject_cast<QSpinBox*>(page->ControlOf(serializer));
    auto* showID = qobject_cast<QCheckBox*>(page->ControlOf(hideID));
    // Each cast gives null when the control is missing or of another type, and this check stops
    // the test before the pointers are used.
    ASSERT_TRUE(perFrameEdit && serializerEdit && showID);
    for (QWidget* control :
         {static_cast<QWidget*>(perFrameEdit), static_cast<QWidget*>(serializerEdit), static_cast<QWidget*>(showID)})
        EXPECT_TRUE(control->isEnabled());
    EXPECT_EQ(perFrameEdit->value(), 40);
    EXPECT_EQ(serializerEdit->value(), 60);
    // The box shows the opposite of the stored value: HideIDString is true, so the box is
    // unchecked.
    EXPECT_FALSE(showID->isChecked());
    // QSpinBox clamps what it is given to its range. With the default range of 0 to 99, -1 would
    // become 0 and 250 would become 99. The checks after "Set" thus also show that the page's
    // ranges admit both values.
    perFrameEdit->setValue(-1);
    serializerEdit->setValue(250);
    // The click checks the box, which has to arrive at the owner as HideIDString false.
    showID->click();
    form->Button_Set->click();
    EXPECT_EQ(videos.SleepTime_forVideoThread_PerFrame_InPreloadArea(), -1);
    EXPECT_EQ(videos.SleepTime_VideoLoaderSerializer(), 250);
    EXPECT_FALSE(remote.HideIDString());
    form->close();
}

// With a screen manager whose renderer has probed its device: the
// "Backbuffer:" list holds the renderer's swap-chain formats, the
// "Depth-Stencil:" and "Backbuffer-Texture:" lists the formats the device
// offers, each showing the one the renderer uses; the back-buffer outline
// and the mouse-move freeze switches are enabled. "Set" without a change
// leaves the formats; chosen ones go to the renderer. A picture of the page.
TEST_F(ScreenSettingsWiring, TheFormatListsHoldWhatTheDeviceOffersAndSetHandsTheChoicesToTheRenderer) {
    // The flag is global, so its old value is kept and put back by the guard below.
    const bool formClosedBefore = ApplicationFormClosed.load();
    ApplicationFormClosed = false;
    // Shared between the test and the renderer's message hook. The hook holds its own reference,
    // so the vector lives as long as either of them needs it.
    auto messages = std::make_shared<std::vector<std::string>>();
    auto manager = std::make_unique<TMirevoManager>(0);
    // Runs on every exit. The manager, and with it the adopted renderer, is destroyed first, so
    // messages raised during destruction are already in the vector when the loop reports each one
    // as a failure.
    const auto restore = qScopeGuard([&] {
        manager.reset();
        ApplicationFormClosed = formClosedBefore;
        for (const std::string& m : *messages) ADD_FAILURE() << "validation: " << m;
    });
    TQMX_RendererEnvironment environment;
    environment.CreatePresetManagers = false;
    // The renderer gets a pointer into the manager's first global device, so the manager has to
    // exist before it and must outlive it.
    auto owned = std::make_unique<TQMX_D3D_Renderer>(&manager->GetMirevo_GlobalDevice(0)->Status, environment);
    // The plain pointer is taken now because the unique pointer is empty once the manager has
    // adopted the renderer.
    TQMX_D3D_Renderer* renderer = owned.get();
    // Validation and the hook are set before the device is created, so messages from creating and
    // probing it are collected as well.
    RendererPeer::FD3D12_EnableValidation(*renderer) = true;
    RendererPeer::FD3D12_DebugMessageHook(*renderer) = [messages](int, const std::string& Text) {
        messages->push_back(Text);
    };
    // A negative result means failure, as with an HRESULT. The probe comes before the dialog is
    // opened, because the format lists on the page are filled from what it finds.
    ASSERT_GE(renderer->D3D12_CreateDeviceAndProbe(), 0);
    manager->AdoptRenderer(std::move(owned));

    Window->Screen()->Action_mirevo_Settings->trigger();
    TForm_GlobalSettingsDLG* form = GlobalSettingsDLG->Form();
    ASSERT_TRUE(zeltest::WaitUntil([form] { return form && form->isVisible(); }));
    TGlobalSettingsScreenPage* page = form->ScreenPage;
    // Uses a non-fatal check because googletest's ASSERT macros need a function that returns void.
    // The combined assertion below stops the test if a box is null.
    const auto listOf = [page](const char* Key) {
        auto* box = qobject_cast<QComboBox*>(page->ControlOf(QString::fromLatin1(Key)));
        EXPECT_NE(box, nullptr) << Key;
        return box;
    };
    QComboBox* backbuffer = listOf("SwapChainFormat_Index");
    QComboBox* depth = listOf("D3D12_TextureFormat_DepthBuffer");
    QComboBox* texture = listOf("D3D12_TextureFormat_BackbufferTexture");
    ASSERT_TRUE(backbuffer && depth && texture);
    const auto names = [](const QComboBox* Box) {
        QStringList items;
        for (int i = 0; i < Box->count(); ++i) items << Box->itemText(i);
        return items;
    };
    EXPECT_EQ(names(backbuffer),
              QStringList({QStringLiteral("R8G8B8A8_UNORM"), QStringLiteral("B8G8R8A8_UNORM"),
                           QStringLiteral("R10G10B10A2_UNORM"), QStringLiteral("R16G16B16A16_FLOAT")}));
    // Guards the read of the first row below, and rules out that two empty lists compare as equal.
    ASSERT_FALSE(depth->count() == 0);
    EXPECT_EQ(depth->count(), int(renderer->D3D12_DXGI_Formats_Supported_DepthBuffers().size()));
    EXPECT_EQ(depth->itemText(0), QStringLiteral("D32_FLOAT"));
    EXPECT_EQ(texture->count(), int(renderer->D3D12_DXGI_Formats_Supported_RenderTargets().size()));
    EXPECT_EQ(texture->itemText(0), QStringLiteral("R8G8B8A8_UNORM"));
    for (QWidget* control :
         {static_cast<QWidget*>(backbuffer), static_cast<QWidget*>(depth), static_cast<QWidget*>(texture),
          page->ControlOf(QStringLiteral("DoDrawBackBufferRect_UntilTime")),
          page->ControlOf(QStringLiteral("GlobalFreezeScreenEnabledForMouseMove"))})
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    // The depth and texture lists keep the format number as item data, so they are checked by data
    // and not by row. The back buffer list is checked by its row.
    EXPECT_EQ(depth->currentData().toInt(), 40);
    EXPECT_EQ(texture->currentData().toInt(), 28);
    EXPECT_EQ(backbuffer->currentIndex(), 0);

    form->resize(640, 900);
    page->PageControl_mirevo_Settings->setCurrentWidget(page->TabSheet_Device);
    zeltest::RunEventsFor(50);
    const QImage image = form->grab().toImage();
    EXPECT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("GlobalSettings_Screen_DeviceFormats"))));
    // The same ink count as in the first test, for all three lists, with a lower limit of 30
    // pixels.
    for (QComboBox* box : {backbuffer, depth, texture}) {
        const QRect area = QRect(box->mapTo(form, QPoint(0, 0)), box->size()).intersected(image.rect());
        ASSERT_FALSE(area.isEmpty());
        const QRgb background = image.pixel(area.right() - 30, area.top() + 2);
        int ink = 0;
        for (int y = area.top(); y < area.bottom(); ++y)
            for (int x = area.left(); x < area.right() - 30; ++x)
                ink += std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 60;
        EXPECT_GT(ink, 30) << box->objectName().toStdString();
    }

    // Pressed without an edit. The wanted formats, the swap-chain index and the outline flag must
    // come out as the page showed them, so "Set" does not alter values nobody touched.
    form->Button_Set->click();
    EXPECT_EQ(renderer->D3D12_TextureFormat_DepthBuffer_Wanted(), DXGI_FORMAT(40));
    EXPECT_EQ(renderer->D3D12_TextureFormat_BackbufferTexture_Wanted(), DXGI_FORMAT(28));
    EXPECT_EQ(renderer->Enumeration()->FDXGI_SwapchainFormatUsed_Index, 0);
    EXPECT_TRUE(RendererPeer::FDoDrawBackBufferRect_UntilTime(*renderer).load());

    // findData returns -1 when no row holds the number, and the combo box would then have no
    // selection. The check that follows turns that into a failure before "Set" is pressed.
    texture->setCurrentIndex(texture->findData(87));
    ASSERT_GE(texture->currentIndex(), 0);
    backbuffer->setCurrentIndex(3);
    qobject_cast<QCheckBox*>(page->ControlOf(QStringLiteral("DoDrawBackBufferRect_UntilTime")))->setChecked(false);
    qobject_cast<QCheckBox*>(page->ControlOf(QStringLiteral("GlobalFreezeScreenEnabledForMouseMove")))
        ->setChecked(true);
    form->Button_Set->click();
    EXPECT_EQ(renderer->D3D12_TextureFormat_BackbufferTexture_Wanted(), DXGI_FORMAT(87));
    // Row 3 of the back buffer list is R16G16B16A16_FLOAT, as checked above, and the renderer
    // reports it as DXGI_FORMAT(10). The row index is translated through the renderer's own table.
    EXPECT_EQ(renderer->Enumeration()->GetDXGI_SwapchainFormatUsed(), DXGI_FORMAT(10));
    EXPECT_FALSE(RendererPeer::FDoDrawBackBufferRect_UntilTime(*renderer).load());
    // This switch is kept in the manager's settings, while the outline flag above is kept in the
    // renderer.
    EXPECT_TRUE(manager->IniSettings().GlobalFreezeScreenEnabledForMouseMove);
    form->close();
}

}  // namespace
