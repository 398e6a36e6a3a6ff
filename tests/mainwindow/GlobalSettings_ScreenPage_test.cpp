// The "Screen" page of the global settings dialog, opened from the screen
// menu against a stand-in owner of the screen values: an absent owner's
// controls are disabled and never handed on, "Set" hands on only what the
// page shows (the frame-rate limit stays), colour management switched off
// and on again gets its former mode back; pictures of the sub-pages.

#include "mainwindow/MainWindowTestFixture.h"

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
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include <map>

using namespace mainwindowtest;

namespace {

// The screen manager and renderer as the page sees them: every value by its
// key, the ones in Absent without an owner.
struct TScreenOwnerStandIn {
    // SetScreenSetting changes these values too, so a later read by the page returns what it
    // wrote.
    std::map<QString, QVariant> Values;
    QStringList Absent;
    // Each write is added in order, repeats included, even when the value stays the same. This
    // shows writes that Values alone would hide.
    QList<QPair<QString, QVariant>> Written;
};

class GlobalSettingsScreenPage : public MainWindowFixture {
protected:
    void BeforeCreate() override {
        // Starts from the services already set and replaces one function, so the others keep
        // working.
        TMainWindowServices screen = MainWindowServices();
        screen.OpenGlobalSettingsPage = [](const QString& Page) {
            // The dialog is looked up when the menu item is triggered, because SetUp creates it
            // after the window.
            if (GlobalSettingsDLG) GlobalSettingsDLG->Execute(Page);
        };
        SetMainWindowServices(screen);
        Owner.Values = {{QStringLiteral("Enabled"), false},
                        {QStringLiteral("VSync"), true},
                        {QStringLiteral("StoppedModeFPS"), 7},
                        {QStringLiteral("RenderPriority"), 3},
                        {QStringLiteral("HideIDString"), true},
                        {QStringLiteral("FullscreenMode_Index"), 1},
                        {QStringLiteral("RenderFPS_LimitEnabled"), true},
                        {QStringLiteral("RenderFPS_Limit"), 50},
                        {QStringLiteral("ColormanagementShaderStatus_CalculationMode"), 3},
                        {QStringLiteral("ColormanagementShaderStatus_Brightness_Master"), 1.0}};
        Owner.Absent = {QStringLiteral("TripleBuffering"), QStringLiteral("DebugMode")};
        TScreenSettingsServices services;
        // The second adapter has no outputs, so that the text for an empty list is tested as well.
        services.GraphicsAdapters = [] {
            return std::vector<TScreenSettingsAdapter>{{QStringLiteral("Test adapter"), {QStringLiteral("Screen A")}},
                                                       {QStringLiteral("Second adapter"), {}}};
        };
        services.ScreenSettingAvailable = [this](const QString& Key) { return !Owner.Absent.contains(Key); };
        services.ScreenSetting = [this](const QString& Key) {
            // A key without a value reads as 0, so the page can fill every control although only
            // some values are listed above.
            auto value = Owner.Values.find(Key);
            return value == Owner.Values.end() ? QVariant(0) : value->second;
        };
        services.SetScreenSetting = [this](const QString& Key, const QVariant& Value) {
            // Noted before it is stored, so even writing back an unchanged value leaves a trace.
            Owner.Written.append({Key, Value});
            Owner.Values[Key] = Value;
        };
        // Only the fullscreen mode has choices. Its value 1 is an index into them, so the page
        // must show "1920 x 1080".
        services.ScreenSettingChoices = [](const QString& Key) {
            if (Key == QStringLiteral("FullscreenMode_Index"))
                return QStringList{QStringLiteral("Windowed"), QStringLiteral("1920 x 1080")};
            return QStringList{};
        };
        SetScreenSettingsServices(services);
    }

    void SetUp() override {
        InitGlobals();
        MainWindowFixture::SetUp();
        CreateGlobalSearchPathManager();
        CreateGlobalSettingsDLG();
        // Raised last, when the window, the search path manager and the dialog all exist.
        GlobalFinishedInitialization.store(true);
    }

    void TearDown() override {
        // Taken down in the reverse order of SetUp. The services are cleared last, because their
        // functions point to Owner and the dialog and the window may use them until they are gone.
        FreeGlobalSettingsDLG();
        FreeGlobalSearchPathManager();
        MainWindowFixture::TearDown();
        SetScreenSettingsServices({});
    }

    // Goes the way of a user, through the menu action. The result can be null, since a helper that
    // returns a value cannot ASSERT; the callers check it.
    TForm_GlobalSettingsDLG* OpenFromScreenMenu() {
        Window->Screen()->Action_mirevo_Settings->trigger();
        TForm_GlobalSettingsDLG* form = GlobalSettingsDLG ? GlobalSettingsDLG->Form() : nullptr;
        EXPECT_TRUE(zeltest::WaitUntil([form] { return form && form->isVisible(); }));
        return form;
    }

    QStringList WrittenKeys() const {
        QStringList keys;
        for (const auto& [key, value] : Owner.Written) keys << key;
        return keys;
    }

    TScreenOwnerStandIn Owner;
};

TEST_F(GlobalSettingsScreenPage, SetHandsOnOnlyWhatThePageShowsFromPresentOwners) {
    TForm_GlobalSettingsDLG* form = OpenFromScreenMenu();
    ASSERT_NE(form, nullptr);
    TGlobalSettingsScreenPage* page = form->ScreenPage;
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(form->PageControl_GlobalSettings->currentWidget(), form->TabSheet_MirevoSettings);
    // Opening hands nothing on.
    EXPECT_TRUE(Owner.Written.isEmpty()) << WrittenKeys().join(QLatin1Char(' ')).toStdString();

    // The adapters with their outputs, the screen off, the owners' values.
    QComboBox* adapters = page->ComboBox_mirevo_DXGI_Adapter_Device;
    // Each entry is the adapter's name, two blanks and its outputs in brackets, which stay when
    // there are none.
    ASSERT_EQ(adapters->count(), 2);
    EXPECT_EQ(adapters->itemText(0), QStringLiteral("Test adapter  (Screen A)"));
    EXPECT_EQ(adapters->itemText(1), QStringLiteral("Second adapter  ()"));
    EXPECT_FALSE(page->CheckBox_Mirevo_Enabled->isChecked());
    EXPECT_EQ(static_cast<QSpinBox*>(page->ControlOf(QStringLiteral("StoppedModeFPS")))->value(), 7);
    // The stored value 3 appears as the entry "Normal".
    EXPECT_EQ(static_cast<QComboBox*>(page->ControlOf(QStringLiteral("RenderPriority")))->currentText(),
              QStringLiteral("Normal"));
    EXPECT_EQ(page->ComboBox_mirevo_Settings_Fullscreen->currentText(), QStringLiteral("1920 x 1080"));
    // This box shows the opposite of its key: the owner holds true and the box is unchecked. "Set"
    // has to turn it round again, which is why the value must still be true afterwards.
    EXPECT_FALSE(static_cast<QCheckBox*>(page->ControlOf(QStringLiteral("HideIDString")))->isChecked());
    // Absent owners: disabled controls.
    EXPECT_FALSE(page->ControlOf(QStringLiteral("TripleBuffering"))->isEnabled());
    EXPECT_FALSE(page->CheckBox_Mirevo_DX_DebugMode->isEnabled());
    EXPECT_TRUE(page->ControlOf(QStringLiteral("VSync"))->isEnabled());
    // No upscaler: the group says so.
    auto* dlss = page->GroupBox_DLSS->findChild<QLabel*>(QStringLiteral("Label_DLSS_State"));
    ASSERT_NE(dlss, nullptr);
    EXPECT_EQ(dlss->text(), QStringLiteral("not available"));

    // The only edit made before "Set", so every other value must come through unchanged.
    static_cast<QSpinBox*>(page->ControlOf(QStringLiteral("StoppedModeFPS")))->setValue(12);
    form->Button_Set->click();
    EXPECT_EQ(Owner.Values[QStringLiteral("StoppedModeFPS")].toInt(), 12);
    EXPECT_EQ(Owner.Values[QStringLiteral("HideIDString")].toBool(), true);
    const QStringList written = WrittenKeys();
    // None of these may be written: the two limit keys have no control on the page, the next two
    // have no owner, and the colour mode is handed on only when it is chosen.
    for (const char* untouched : {"RenderFPS_LimitEnabled", "RenderFPS_Limit", "TripleBuffering", "DebugMode",
                                  "ColormanagementShaderStatus_CalculationMode"})
        EXPECT_FALSE(written.contains(QString::fromLatin1(untouched))) << untouched;
    // Every key that was written must belong to a control of the page, and none may have Refresh,
    // Scaling or Scanline in its name.
    for (const QString& key : written) {
        EXPECT_FALSE(key.contains(QStringLiteral("Refresh")) || key.contains(QStringLiteral("Scaling")) ||
                     key.contains(QStringLiteral("Scanline")))
            << key.toStdString();
        EXPECT_NE(page->ControlOf(key), nullptr) << key.toStdString();
    }
    EXPECT_EQ(Owner.Values[QStringLiteral("RenderFPS_Limit")].toInt(), 50);
    EXPECT_TRUE(Owner.Values[QStringLiteral("RenderFPS_LimitEnabled")].toBool());
    form->close();
}

TEST_F(GlobalSettingsScreenPage, ColourManagementOffThenOnKeepsItsMode) {
    const QString key = QStringLiteral("ColormanagementShaderStatus_CalculationMode");
    // The screen menu's colour-management item opens its sub-page.
    Window->Screen()->Action_Screen_Colormanagement_Global->trigger();
    TForm_GlobalSettingsDLG* form = GlobalSettingsDLG->Form();
    ASSERT_TRUE(zeltest::WaitUntil([form] { return form && form->isVisible(); }));
    TGlobalSettingsScreenPage* page = form->ScreenPage;
    EXPECT_EQ(page->PageControl_mirevo_Settings->currentWidget(), page->TabSheet_mirevo_GlobalColorManagement);
    QComboBox* mode = page->ComboBox_ColorManagement_Mode;
    // Selecting an entry in code does not count as a user's choice for Qt, so the signal is sent
    // along with it.
    const auto choose = [mode](int Index) {
        mode->setCurrentIndex(Index);
        emit mode->activated(Index);
    };
    // Before is the owner's mode and Shown the index in the combo box, which knows only off (0)
    // and on (1). For mode 3 it shows 1, choosing off writes 0, and choosing on must write 3
    // again, not 1.
    const struct {
        int Before;
        int Shown;
    } cases[] = {{3, 1}, {2, 1}, {1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Before);
        Owner.Values[key] = c.Before;
        // Calling Execute on the dialog that is already open makes the page read the owner's value
        // again.
        GlobalSettingsDLG->Execute(QString());
        EXPECT_EQ(mode->currentIndex(), c.Shown);
        choose(0);
        EXPECT_EQ(Owner.Values[key].toInt(), 0);
        choose(1);
        EXPECT_EQ(Owner.Values[key].toInt(), c.Before);
    }
    // Off from the start: "ON" is the global mode.
    Owner.Values[key] = 0;
    form->close();
    // The dialog is built anew so that no mode remembered in the loop is left. This ends the life
    // of the old form, page and combo box, so form and mode are fetched again. The helper choose
    // still holds the old combo box and cannot be used from here on.
    FreeGlobalSettingsDLG();
    CreateGlobalSettingsDLG();
    GlobalSettingsDLG->Execute(QStringLiteral("TabSheet_mirevo_GlobalColorManagement"));
    form = GlobalSettingsDLG->Form();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ScreenPage->ComboBox_ColorManagement_Mode->currentIndex(), 0);
    mode = form->ScreenPage->ComboBox_ColorManagement_Mode;
    mode->setCurrentIndex(1);
    emit mode->activated(1);
    // The mode was off when this dialog was opened, so there is no former mode to bring back and 1
    // is written.
    EXPECT_EQ(Owner.Values[key].toInt(), 1);

    // An edit goes to the owner at once; "Set" never hands on the mode.
    auto* brightness = static_cast<QDoubleSpinBox*>(
        form->ScreenPage->ControlOf(QStringLiteral("ColormanagementShaderStatus_Brightness_Master")));
    ASSERT_NE(brightness, nullptr);
    // No "Set" is pressed here; the changed value alone must reach the owner.
    brightness->setValue(0.75);
    EXPECT_DOUBLE_EQ(Owner.Values[QStringLiteral("ColormanagementShaderStatus_Brightness_Master")].toDouble(), 0.75);
    // A double-click brings that one value back to its default.
    auto* text = brightness->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    QTest::mouseDClick(text, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(Owner.Values[QStringLiteral("ColormanagementShaderStatus_Brightness_Master")].toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(brightness->value(), 1.0);
    // The mode was written by the choices above. Emptying the record leaves only what "Set" hands
    // on.
    Owner.Written.clear();
    form->Button_Set->click();
    EXPECT_FALSE(WrittenKeys().contains(key));
    form->close();
}

TEST_F(GlobalSettingsScreenPage, TheSubPagesShowTheirControls) {
    TForm_GlobalSettingsDLG* form = OpenFromScreenMenu();
    ASSERT_NE(form, nullptr);
    form->resize(640, 900);
    TGlobalSettingsScreenPage* page = form->ScreenPage;
    const struct {
        QWidget* Page;
        const char* Name;
    } pages[] = {{page->TabSheet_Device, "GlobalSettings_Screen_Device"},
                 {page->TabSheet_Performance, "GlobalSettings_Screen_Performance"},
                 {page->TabSheet_View, "GlobalSettings_Screen_View"},
                 {page->TabSheet_mirevo_GlobalColorManagement, "GlobalSettings_Screen_ColorManagement"}};
    for (const auto& p : pages) {
        SCOPED_TRACE(p.Name);
        page->PageControl_mirevo_Settings->setCurrentWidget(p.Page);
        // The newly chosen sub-page needs some event handling for its layout and painting before
        // the picture is taken.
        zeltest::RunEventsFor(50);
        const QImage image = form->grab().toImage();
        EXPECT_TRUE(image.save(zeltest::screenshotPath(QString::fromLatin1(p.Name))));
        // The sub-page's place is turned into the form's coordinates, since the picture shows the
        // whole form. Clipping it to the picture keeps every pixel read within bounds.
        const QRect area = QRect(p.Page->mapTo(form, QPoint(0, 0)), p.Page->size()).intersected(image.rect());
        ASSERT_FALSE(area.isEmpty());
        // The background is taken near the bottom right corner of the sub-page, so that corner has
        // to stay free of controls.
        const QRgb background = image.pixel(area.right() - 2, area.bottom() - 2);
        int inkRows = 0;
        for (int y = area.top(); y < area.bottom(); ++y) {
            // A row has ink once one pixel's grey differs by more than 60 from the background: on
            // a background of 240, grey 179 counts and 180 does not. The search of a row stops at
            // the first such pixel, and the bool adds 1 or 0 to the count.
            bool ink = false;
            for (int x = area.left(); x < area.right() && !ink; ++x)
                ink = std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 60;
            inkRows += ink;
        }
        // At least 41 rows must hold ink, so a single frame line does not pass for a page with
        // controls.
        EXPECT_GT(inkRows, 40);
    }
    form->close();
}

}  // namespace
