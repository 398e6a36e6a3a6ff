// The global settings dialog opened from the main window's menus: "Set"
// hands backups, time units and the play-position interval to the transport
// and the time displays, and the owners keep them for the next run; the
// appearance page's theme choice is cleared by every change made by hand;
// "Edit search path" of the missing-file question answers whether the path
// changed; pictures of the pages.

#include "mainwindow/MainWindowTestFixture.h"
#include "timeline/TransportTestDoubles.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Form_ZEL_Shadowed.h"
#include "foundation/forms/Frame_ZEL_ColorBox.h"
#include "foundation/forms/Global_Styles.h"
#include "foundation/forms/ZEL_ThemeManager.h"
#include "mainwindow/FileNotFound_DLG.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "mainwindow/MainWindow_StatusPass.h"
#include "project/SearchPath_Manager.h"
#include "services/MainWindowServices.h"
#include "services/SoundDevicesServices.h"
#include "services/ToolWindowsServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include "mainwindow/Form_HintText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>

using namespace mainwindowtest;

namespace {

// Runs the real dialog against the fixture's window and manager. The settings under test live in
// globals and in the manager, so whatever a test changes in a global outlives it unless TearDown
// or the test itself puts it back.
class GlobalSettingsDialog : public MainWindowFixture {
protected:
    void BeforeCreate() override {
        // As the program wires it: the menus open the dialog object.
        TMainWindowServices main;
        main.ShowGlobalSettings = [](const QString& Page) {
            // The pointer is read at each call, so the service can be installed before SetUp
            // creates the dialog object and turns harmless once TearDown has freed it.
            if (GlobalSettingsDLG) GlobalSettingsDLG->Execute(Page);
        };
        SetMainWindowServices(main);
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
        FreeGlobalSettingsDLG();
        FreeGlobalSearchPathManager();
        // The global pointer is cleared before its object is destroyed, so the window's teardown
        // below cannot reach a dead theme manager.
        GlobalThemeManager = nullptr;
        Themes.reset();
        MainWindowFixture::TearDown();
        SetMainWindowServices({});
        // The time format is a plain global; without this line a test that chose another one would
        // change the displays of the next test.
        GlobalZeitFormat = ZeitFormatHMSHS;
    }

    // Goes through the real menu action, so the service wiring is covered too. A missing action or
    // form is reported here, but the null result still has to be checked by the caller.
    TForm_GlobalSettingsDLG* OpenFromProjectMenu() {
        auto* action = Window->findChild<QAction*>(QStringLiteral("Action_Project_GlobalSettings"));
        EXPECT_NE(action, nullptr);
        if (!action) return nullptr;
        action->trigger();
        TForm_GlobalSettingsDLG* form = GlobalSettingsDLG->Form();
        EXPECT_TRUE(zeltest::WaitUntil([form] { return form && form->isVisible(); }));
        return form;
    }

    // The tool tip of the locator's time display names the current time format, which makes it a
    // visible sign that a new format has arrived. Without the display the result is empty.
    QString LocatorHint() const {
        QLineEdit* display = Window->StatusPass()->Displays().MouseUpDownEdit_ZeitAnzeige;
        return display ? display->toolTip() : QString();
    }

    // Stays empty unless a test needs themes. GlobalThemeManager only borrows the object.
    std::unique_ptr<TZEL_ThemeManager> Themes;
};

TEST_F(GlobalSettingsDialog, SetHandsTheValuesToTransportAndTimeDisplaysAndTheyComeBackAfterARestart) {
    TForm_GlobalSettingsDLG* form = OpenFromProjectMenu();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Global settings"));
    EXPECT_TRUE(IsModalDialogShowing()) << "the open dialog counts as a modal one";
    // The first idle pass applies everything once; nothing changes by it.
    form->IdleAction(nullptr, 0);
    // The idle pass is called by hand above, so this does not depend on when the event loop
    // becomes idle. The untouched 2 shows that applying freshly filled controls writes back the
    // same value.
    EXPECT_FALSE(GlobalSettingsDLG->NeedsSetData());
    EXPECT_EQ(Manager->GlobalSettings.MaxVersions, 2);

    EXPECT_FALSE(form->SpinEdit_UndoSteps->isEnabled());
    // The spin box clamps what it is given, so the 5 set next gets through only because it lies
    // below this maximum.
    EXPECT_EQ(form->SpinEdit_BackupVersions->maximum(), 9);
    form->SpinEdit_BackupVersions->setValue(5);
    form->SetTimeformatItemIndex(ZeitFormatMS);
    form->SpinEdit_UpdatePlayback_FreqeqncyMS->setValue(20);
    // Checked before the click, so that the same text found afterwards can only come from Set.
    ASSERT_FALSE(LocatorHint().contains(QStringLiteral("miliseconds")));
    form->Button_Set->click();
    EXPECT_TRUE(form->isVisible()) << "Set leaves the dialog open";
    EXPECT_EQ(Manager->GlobalSettings.MaxVersions, 5);
    EXPECT_EQ(Manager->UpdatePlayback_FreqeqncyMS(), 20);
    // No events are run between the click and these checks: Set has to apply the values at once
    // and not leave them to the next idle pass.
    EXPECT_EQ(GlobalZeitFormat, ZeitFormatMS);
    EXPECT_TRUE(LocatorHint().contains(QStringLiteral("miliseconds"))) << LocatorHint().toStdString();

    // OK closes; the window is only hidden and the modal count drops.
    form->Button_OK->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(IsModalDialogShowing());
    // The form is kept for the next opening, so pointers to it stay valid after OK.
    EXPECT_EQ(GlobalSettingsDLG->Form(), form);

    // A restart of the owners: they store, forget and read again.
    Manager->SaveSettings();
    SaveGlobalSettings(true);
    SaveGlobalSettings(false);
    // Each value is moved away from what was saved: the format from MS to HMSHS, the versions from
    // 5 to 2 and the interval from 20 to 5. Otherwise the checks after loading would pass even if
    // nothing had been read.
    GlobalZeitFormat = ZeitFormatHMSHS;
    Manager->GlobalSettings.MaxVersions = 2;
    Manager->SetUpdatePlayback_FreqeqncyMS(5);
    InitGlobals();
    // Loading follows InitGlobals, so that the stored format is the one that remains. The manager
    // reads its own values separately.
    LoadGlobalSettings();
    Manager->LoadSettings();
    EXPECT_EQ(GlobalZeitFormat, ZeitFormatMS);
    EXPECT_EQ(Manager->GlobalSettings.MaxVersions, 5);
    EXPECT_EQ(Manager->UpdatePlayback_FreqeqncyMS(), 20);

    // Opened again, the dialog shows what the owners hold.
    Manager->GlobalSettings.MaxVersions = 3;
    form = OpenFromProjectMenu();
    ASSERT_NE(form, nullptr);
    // The hidden form was left with 5 in this box, so a 3 proves that opening refills the controls
    // from the owners.
    EXPECT_EQ(form->SpinEdit_BackupVersions->value(), 3);
    EXPECT_EQ(form->TimeformatItemIndex(), int(ZeitFormatMS));
    EXPECT_EQ(form->SpinEdit_UpdatePlayback_FreqeqncyMS->value(), 20);
    form->close();
}

TEST_F(GlobalSettingsDialog, APageNameBringsItsPageToTheFrontAndAnUnknownNameChangesNothing) {
    TForm_GlobalSettingsDLG* form = OpenFromProjectMenu();
    ASSERT_NE(form, nullptr);
    GlobalSettingsDLG->Execute(QStringLiteral("TabSheet_System"));
    EXPECT_EQ(form->PageControl_GlobalSettings->currentWidget(), form->TabSheet_System);
    // The System page was brought to the front first, so staying there can be told apart from
    // falling back to some default page.
    GlobalSettingsDLG->Execute(QStringLiteral("no such page"));
    EXPECT_EQ(form->PageControl_GlobalSettings->currentWidget(), form->TabSheet_System);
    // The theme menu's "Edit..." opens the appearance page.
    Window->Menus()->Update_ApplicationThemeSubMenu();
    // The entries are refreshed by hand because the submenu is never opened here. The pointer
    // stays null when no entry carries the text.
    QAction* edit = nullptr;
    for (QAction* item : Window->Menus()->MI_Main_ApplicationTheme->actions())
        if (item->text() == QStringLiteral("Edit...")) edit = item;
    ASSERT_NE(edit, nullptr);
    edit->trigger();
    EXPECT_EQ(form->PageControl_GlobalSettings->currentWidget(), form->TabSheet_EditorSettings_Appearance);
    // The hidden D-LOK page never shows its tab.
    form->IdleAction(nullptr, 0);
    // Looked up after the idle pass, so the check also covers what that pass does to the tabs.
    const int dlok = form->PageControl_GlobalSettings->indexOf(form->TabSheet_DLOKSettings);
    EXPECT_FALSE(form->PageControl_GlobalSettings->isTabVisible(dlok));
    form->close();
    // After the main window's ordered end the dialog stays shut.
    ApplicationFormClosed.store(true);
    // The form was closed before the flag was raised; if it is visible now, this call must have
    // opened it.
    GlobalSettingsDLG->Execute(QString());
    EXPECT_FALSE(form->isVisible());
    // The flag is global and has to be lowered again for teardown and the tests that follow.
    ApplicationFormClosed.store(false);
}

TEST_F(GlobalSettingsDialog, EveryChangeMadeByHandClearsTheThemeChoiceButFillingKeepsIt) {
    Themes = std::make_unique<TZEL_ThemeManager>();
    // The manager must be in place, with a theme active, before the dialog opens, because opening
    // fills the theme list and selects the active one.
    GlobalThemeManager = Themes.get();
    const QString theme = QString::fromLatin1(cTheme_Glow);
    ASSERT_TRUE(GlobalThemeManager->ActivateTheme(theme));
    TForm_GlobalSettingsDLG* form = OpenFromProjectMenu();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(GlobalThemeManager->ActiveThemeName(), theme) << "filling the page runs the bars' handlers";
    EXPECT_EQ(form->ComboBox_Themes->currentText(), theme);

    // One control and the change a user would make to it. The name labels failures and selects the
    // extra checks in the loop.
    struct TCase {
        const char* Name;
        std::function<void(TForm_GlobalSettingsDLG*)> Change;
    };
    // A slider signals only when its value really changes, so each number has to differ from what
    // the activated theme puts there. The check box is clicked, which always toggles it.
    const TCase cases[] = {
        {"shadow alpha", [](TForm_GlobalSettingsDLG* F) { F->TrackBar_Global_Shadow_Alpha->setValue(200); }},
        {"shadow rounding", [](TForm_GlobalSettingsDLG* F) { F->TrackBar_Global_Shadow_Rounding->setValue(40); }},
        {"shadow width", [](TForm_GlobalSettingsDLG* F) { F->TrackBar_Global_Shadow_Width->setValue(30); }},
        {"dialog transparency", [](TForm_GlobalSettingsDLG* F) { F->TrackBar_Transparency_Dialogs->setValue(100); }},
        {"hint-window transparency",
         [](TForm_GlobalSettingsDLG* F) { F->TrackBar_Transparency_HintWindow->setValue(90); }},
        {"window shadows", [](TForm_GlobalSettingsDLG* F) { F->CheckBox_WindowShadows->click(); }},
        {"locator colour",
         [](TForm_GlobalSettingsDLG* F) {
             // Entry 13 is the locator's colour. A combo box stays silent when its current index
             // is set again, so the target depends on the present one: from 2 it goes to 3, from
             // anything else to 2.
             QComboBox* box = F->ColorBox_Theme[13]->ColorBox_Color;
             box->setCurrentIndex(box->currentIndex() == 2 ? 3 : 2);
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The previous round cleared the theme, so each one activates it again and refills the
        // page. Only then does an empty choice afterwards belong to this round's change.
        ASSERT_TRUE(GlobalThemeManager->ActivateTheme(theme));
        form->AppearanceToDialog();
        ASSERT_EQ(form->ComboBox_Themes->currentText(), theme);
        c.Change(form);
        // These two cases also check that the value reached its owner and not just that the theme
        // was dropped.
        if (std::string(c.Name) == "shadow width") EXPECT_EQ(GetGlobalShadowWidth(), 30);
        if (std::string(c.Name) == "hint-window transparency")
            EXPECT_EQ(Manager->GlobalSettings.Transparency_HintWindow, 90);
        // Index -1 means that the combo box has no selection.
        EXPECT_EQ(form->ComboBox_Themes->currentIndex(), -1);
        EXPECT_TRUE(GlobalThemeManager->ActiveThemeName().isEmpty());
    }
    // The last change reached its owner.
    EXPECT_EQ(ThemeColor_clLocator, form->ColorBox_Theme[13]->SelectedColor());

    // A double-click on a label sets the default back; it keeps the choice.
    ASSERT_TRUE(GlobalThemeManager->ActivateTheme(theme));
    form->AppearanceToDialog();
    form->Label_CmdColor_DblClick(13);
    // TColor keeps red in the lowest byte, so 0x808000 is blue 0x80, green 0x80 and red 0, a teal.
    EXPECT_EQ(ThemeColor_clLocator, TColor(0x808000));
    form->Label_FormShadow_DblClick(1);
    // Label index 1 belongs to the rounding. The default has to arrive in the bar and in the
    // global value behind it.
    EXPECT_EQ(form->TrackBar_Global_Shadow_Rounding->value(), 16);
    EXPECT_EQ(GetGlobalShadowRounding(), 16);

    // "Save..." cancelled still refills the list; saved, the new theme is chosen.
    form->AskThemeFileName = [](const QString&) { return QString(); };
    // The replaced question returns an empty name, which stands for Cancel. With the active name
    // reset as well, the refilled list has nothing to select.
    GlobalThemeManager->ActiveThemeNameReset();
    form->Button_Theme_Save->click();
    EXPECT_EQ(form->ComboBox_Themes->count(), GlobalThemeManager->ThemesCount());
    EXPECT_EQ(form->ComboBox_Themes->currentIndex(), -1) << "no theme is active, none is chosen";
    // The name is appended directly to the folder passed in. The theme is then called after the
    // file without its extension: Stage.ini becomes Stage.
    form->AskThemeFileName = [](const QString& Folder) { return Folder + QStringLiteral("Stage.ini"); };
    form->Button_Theme_Save->click();
    EXPECT_EQ(GlobalThemeManager->ActiveThemeName(), QStringLiteral("Stage"));
    EXPECT_EQ(form->ComboBox_Themes->currentText(), QStringLiteral("Stage"));
    form->close();
}

TEST_F(GlobalSettingsDialog, EditSearchPathAnswersTrueOnlyWhenThePathChanged) {
    GlobalSearchPathManager->SetSearchPath(QStringLiteral("/media/show/"));
    // The user adds a folder after the window's first idle pass applied
    // everything, and closes the window.
    QTimer::singleShot(0, [] {
        // This runs inside EditSearchPathInGlobalSettings, which does not return until the window
        // is closed. The timer has to be started before that call, or nobody would close the
        // window.
        TForm_GlobalSettingsDLG* form = GlobalSettingsDLG->Form();
        ASSERT_NE(form, nullptr);
        // Getting the first apply out of the way means that only the text added below can count as
        // a change.
        form->IdleAction(nullptr, 0);
        ASSERT_FALSE(GlobalSettingsDLG->NeedsSetData());
        EXPECT_EQ(form->PageControl_GlobalSettings->currentWidget(), form->TabSheet_SearchPath);
        EXPECT_TRUE(form->isModal()) << "usable above the modal question";
        form->Memo_SearchPath->appendPlainText(QStringLiteral("/media/more/"));
        // Closed without Set or OK, so closing itself has to hand over the pending edit.
        form->close();
    });
    EXPECT_TRUE(EditSearchPathInGlobalSettings());
    // The memo's two lines are joined with a carriage return and line feed in the stored path.
    EXPECT_EQ(GlobalSearchPathManager->SearchPath(), QStringLiteral("/media/show/\r\n/media/more/"));
    EXPECT_FALSE(GlobalSettingsDLG->Form()->isModal()) << "a tool window again";

    // Closed without a change: no new search.
    QTimer::singleShot(0, [] { GlobalSettingsDLG->Form()->close(); });
    // The first call has already created the form, so the timer above can use it without a check.
    // Now the path equals the one stored before, and the answer is false.
    EXPECT_FALSE(EditSearchPathInGlobalSettings());
}

// At its first opening the dialog is as large as its controls ask: every
// tab of its pages shows without scrolling.
TEST_F(GlobalSettingsDialog, OpensAtASizeThatShowsItsTabs) {
    TForm_GlobalSettingsDLG* form = OpenFromProjectMenu();
    ASSERT_NE(form, nullptr);
    // Gives the layout time to settle before sizes are read.
    zeltest::RunEventsFor(50);
    const QSize available = form->screen()->availableGeometry().size();
    // The wanted size is capped by the work area: a hint of 900 on a screen 800 wide asks for only
    // 800.
    EXPECT_GE(form->width(), std::min(form->sizeHint().width(), available.width()));
    EXPECT_GE(form->height(), std::min(form->sizeHint().height(), available.height()));
    // Each tab bar fits, or the window takes the whole work area's width
    // (a small test screen).
    for (QTabWidget* tabs : form->findChildren<QTabWidget*>()) {
        // Tab widgets on pages that are not in front are skipped, as their position need not be
        // laid out yet.
        if (!tabs->isVisible()) continue;
        SCOPED_TRACE(tabs->objectName().toStdString());
        // The bar's left edge within the form plus its full width: a bar starting at 12 and asking
        // for 500 needs a form 512 wide.
        const int needed = tabs->mapTo(form, QPoint(0, 0)).x() + tabs->tabBar()->sizeHint().width();
        EXPECT_GE(form->width(), std::min(needed, available.width()));
    }
    const QImage image = form->grab().toImage();
    EXPECT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("GlobalSettings_FirstOpening"))));
    EXPECT_GT(form->width(), 470);
}

// Long device names, descriptions and speaker texts do not make the Sound
// page wider than the dialog that opened with short ones.
TEST_F(GlobalSettingsDialog, LongSoundDeviceTextsDoNotWidenTheSoundPage) {
    TForm_GlobalSettingsDLG* form = OpenFromProjectMenu();
    ASSERT_NE(form, nullptr);
    const TSoundDevicesServices before = SoundDevicesServices();
    // The sound services are global, so they are put back however the test ends, including an
    // early return from an ASSERT.
    const auto restore = qScopeGuard([before] { SetSoundDevicesServices(before); });
    // Gives every device text the same length, refreshes the page and returns the smallest width
    // it accepts. The services keep their own copy of the text because they stay installed after
    // this lambda returns.
    const auto pageWidthWith = [form](int Length) {
        const QString text = QStringLiteral("Device ") + QString(Length, QLatin1Char('x'));
        TSoundDevicesServices sound;
        sound.DevNAMEForWavePlayerNr = [text](int) { return text; };
        sound.ActualDevDescrForWavePlayerNr = [text](int) { return text; };
        sound.SpeakerConfigInfoForWavePlayerNr = [text](int) { return text + QStringLiteral(" speakers"); };
        SetSoundDevicesServices(sound);
        for (QComboBox* box : form->ComboBox_WaveDevices) {
            box->clear();
            box->addItem(QStringLiteral(" 0: ") + text, 0);
        }
        // Called after the services and the boxes have the new texts, since it is the step that
        // brings them to the page.
        form->UpdateAudioDevicesList(false);
        return form->PageControl_Sound->minimumSizeHint().width();
    };
    // Only the side effect counts here: the page gets short texts, and the dialog's width is then
    // measured with those in place.
    pageWidthWith(8);
    zeltest::RunEventsFor(20);
    const int dialog = form->width();
    EXPECT_LE(pageWidthWith(300), dialog);
    // However the page shortens the text, the tool tip has to carry all 300 characters.
    EXPECT_EQ(form->GroupBox_WavePlayer[0]->toolTip(),
              QStringLiteral("Waveplayer[A] (Main) => Device ") + QString(300, QLatin1Char('x')));
}

TEST_F(GlobalSettingsDialog, ThePagesShowTheirControls) {
    TForm_GlobalSettingsDLG* form = OpenFromProjectMenu();
    ASSERT_NE(form, nullptr);
    // A fixed size keeps the pictures independent of the size chosen at the first opening.
    form->resize(560, 760);
    const struct {
        QWidget* Page;
        const char* Name;
    } pages[] = {
        {form->TabSheet_SearchPath, "GlobalSettings_SearchPath"},
        {form->TabSheet_EditorSettings_UndoBackup, "GlobalSettings_EditorTools"},
        {form->TabSheet_Sound, "GlobalSettings_Sound"},
        {form->TabSheet_System, "GlobalSettings_System"},
        {form->TabSheet_EditorSettings_Appearance, "GlobalSettings_Appearance"},
        {form->TabSheet_EditorSettings_Presenter, "GlobalSettings_Presenter"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.Name);
        form->PageControl_GlobalSettings->setCurrentWidget(p.Page);
        zeltest::RunEventsFor(50);
        const QImage image = form->grab().toImage();
        EXPECT_TRUE(image.save(zeltest::screenshotPath(QString::fromLatin1(p.Name))));
        // The page's own area holds more than its background: rows with ink.
        const QRect area = QRect(p.Page->mapTo(form, QPoint(0, 0)), p.Page->size()).intersected(image.rect());
        // Sampled just inside the lower right corner of the page, so the count relies on that
        // corner being free of controls.
        const QRgb background = image.pixel(area.right() - 2, area.bottom() - 2);
        int inkRows = 0;
        for (int y = area.top(); y < area.bottom(); ++y) {
            bool ink = false;
            // A pixel is ink when its grey differs from the background by more than 60: on 240, a
            // text pixel of 170 counts and a pale line of 200 does not. The first one ends the
            // row, so a row adds at most 1.
            for (int x = area.left(); x < area.right() && !ink; ++x)
                ink = std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 60;
            inkRows += ink;
        }
        EXPECT_GT(inkRows, 8);
    }
    // The appearance page shows the locator colour in its last colour box.
    form->PageControl_GlobalSettings->setCurrentWidget(form->TabSheet_EditorSettings_Appearance);
    // With red in the lowest byte, 0x0080FF is red 0xFF, green 0x80 and blue 0. The picture stores
    // red highest, so the loop below looks for 0xFF8000, with the alpha byte masked off.
    ThemeColor_clLocator = TColor(0x0080FF);
    form->AppearanceToDialog();
    zeltest::RunEventsFor(50);
    const QImage appearance = form->grab().toImage();
    int orange = 0;
    for (int y = 0; y < appearance.height(); ++y)
        for (int x = 0; x < appearance.width(); ++x) orange += (appearance.pixel(x, y) & 0xFFFFFF) == 0xFF8000;
    EXPECT_GT(orange, 20);
    // Puts the default back, because the colour is a global that later tests would see.
    ThemeColor_clLocator = TColor(0x808000);
    form->close();
}

TEST_F(GlobalSettingsDialog, TheHintWindowsShadowControlsReachTheHintWindow) {
    Themes = std::make_unique<TZEL_ThemeManager>();
    GlobalThemeManager = Themes.get();
    auto hint = std::make_unique<TFormHintText>();
    // These values differ from those set later, so each check shows a real change; the width of 8
    // must reappear in its bar when the dialog opens.
    hint->SetOwnShadow({true, 100, 16, 8});
    // Lets the test act as if the hint window were gone without destroying it.
    bool hintWindowExists = true;
    TToolWindowsServices main = ToolWindowsServices();
    // False tells the caller that there is no hint window; Shadow is then left as it was.
    main.HintWindowShadow = [&](THintWindowShadow& Shadow) {
        if (hintWindowExists) Shadow = hint->OwnShadow();
        return hintWindowExists;
    };
    main.SetHintWindowShadow = [&](const THintWindowShadow& Shadow) { hint->SetOwnShadow(Shadow); };
    SetToolWindowsServices(main);
    const QString theme = QString::fromLatin1(cTheme_Glow);
    ASSERT_TRUE(GlobalThemeManager->ActivateTheme(theme));
    TForm_GlobalSettingsDLG* form = OpenFromProjectMenu();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->CheckBox_HintShadow->text(), QStringLiteral("Shadowed hint-window"));
    EXPECT_TRUE(form->CheckBox_HintShadow->isChecked());
    EXPECT_EQ(form->TrackBar_HintShadow_Width->value(), 8);
    EXPECT_EQ(GlobalThemeManager->ActiveThemeName(), theme) << "filling the page keeps the theme";

    // Clicked off and on again, so both directions are checked and the shadow is on for the steps
    // below.
    form->CheckBox_HintShadow->click();
    EXPECT_FALSE(hint->ShowWindowShadow());
    form->CheckBox_HintShadow->click();
    EXPECT_TRUE(hint->ShowWindowShadow());

    // A bar moved by hand sets the hint window's value and clears the theme.
    form->TrackBar_HintShadow_Alpha->setValue(176);
    EXPECT_EQ(hint->OwnShadow().Alpha, 176);
    // Setting a bar from code sends the same signal as moving it by hand, so the theme choice is
    // dropped as in the table of the theme test.
    EXPECT_EQ(form->ComboBox_Themes->currentIndex(), -1);
    EXPECT_TRUE(GlobalThemeManager->ActiveThemeName().isEmpty());
    form->TrackBar_HintShadow_Rounding->setValue(48);
    EXPECT_EQ(hint->OwnShadow().Rounding, 48);
    EXPECT_EQ(form->TrackBar_HintShadow_Rounding->toolTip(), QStringLiteral("Hint-window Shadow rounding: 16"));
    // A double-click on its label gives the default back.
    form->Label_FormShadowHintShadow_DblClick(1);
    // The rounding goes from 48 back to 16 in the hint window itself, not just in the bar.
    EXPECT_EQ(hint->OwnShadow().Rounding, 16);
    EXPECT_EQ(GetGlobalShadowRounding(), 16) << "the windows' own shadow is left alone";

    // Without a hint window the controls are off.
    hintWindowExists = false;
    // Refilling asks the service again, now gets false and has to switch the controls off.
    form->AppearanceToDialog();
    EXPECT_FALSE(form->CheckBox_HintShadow->isEnabled());
    EXPECT_FALSE(form->TrackBar_HintShadow_Alpha->isEnabled());
    form->close();
}

}  // namespace
