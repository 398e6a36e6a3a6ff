/*
 * Tests how styles are registered, chosen, loaded from user files and stored, together with the
 * theme colours and window shadows saved beside them. Choosing and switching are separate steps:
 * ActivateApplicationStyle records the name and a change flag, while TStyleManager::TrySetStyle
 * changes the palette. Styles, settings and form lists are process-wide globals, so the fixture
 * resets the ones it depends on and works in its own data root. Log texts are captured and
 * compared too, since they show which branch was taken.
 */
#include "foundation/forms/Global_Styles.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Form_ZELDialog.h"
#include "foundation/forms/Form_ZEL_Shadowed.h"
#include "services/TransportServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Counts calls of the ResetActiveThemeName hook, whose lambda has no captures.
int g_themeResets = 0;

bool logged(const QString& Text) { return zeltest::LogCapture::Contains(Text); }
bool loggedPart(const QString& Part) { return zeltest::LogCapture::CountContaining(Part) > 0; }

// Makes a style from a name and a window colour only, enough for tests that look at how a name is
// resolved.
TApplicationStyle plainStyle(const char* Name, QColor Window = Qt::gray) {
    QPalette palette;
    palette.setColor(QPalette::Window, Window);
    return {QString::fromLatin1(Name), palette, QString()};
}

class Styles : public ::testing::Test {
protected:
    void SetUp() override {
        ApplicationIsShuttingDown = false;
        InitGlobals();
        Path_Styles = root.filePath("Styles/");
        // The folder has to exist before writeStyle can create files in it.
        QDir().mkpath(Path_Styles);
        // Starts each test from the built-in styles, since a test may have registered others.
        TStyleManager::SetStyles(TStyleManager::BuiltInStyles());
        ApplicationStyleName.clear();
        ApplicationStyleChanged = false;
        ApplicationFormClosed = false;
        g_themeResets = 0;
        ThemeColor_clFont_InHeaderPanelSubtrackHighlighted = 0xB2B200;  // as at the program's start
        TWindowLayerServices hooks = WindowLayerServices();
        hooks.ResetActiveThemeName = [] { ++g_themeResets; };
        SetWindowLayerServices(hooks);
        // The shadow settings are global and some tests overwrite them, so TearDown puts this copy
        // back.
        savedShadow = GlobalShadowSettings;
        // Cleared before recording is switched on, so a test finds only messages of its own run.
        zeltest::LogCapture::Clear();
        SetGlobalLogCallback(&zeltest::LogCapture::Record);
    }
    void TearDown() override {
        SetGlobalLogCallback(nullptr);
        GlobalShadowSettings = savedShadow;
        TStyleManager::SetStyles(TStyleManager::BuiltInStyles());
        ApplicationFormClosed = true;
        SaveGlobalSettings(false);
    }
    void writeStyle(const QString& File, const QByteArray& Text) {
        QFile f(Path_Styles + File);
        // ASSERT returns from this helper alone; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
    }

    // As a member it is constructed before SetUp runs, so the style folder can be placed below it.
    zeltest::ScopedDataRoot root;
    TZELFormShadowSettings savedShadow;
};

}  // namespace

TEST_F(Styles, ChosenStyleFallsBackToTheCurrentChoiceThenGlowThenTheFirst) {
    // One lookup: the registered styles, the choice before, the requested name, the resulting name
    // and whether the adjustment is logged.
    struct Case {
        QList<TApplicationStyle> registered;
        const char* before;
        const char* requested;
        const char* expected;
        bool adjustLogged;
    };
    // The order is requested name, former choice, Glow, first registered style. "Carbon" with only
    // Windows and Amber registered falls through to Windows, the one case that logs an adjustment.
    // A match ignores case but keeps the requested spelling, so "carbon" stays "carbon".
    const Case cases[] = {
        {{plainStyle("Windows"), plainStyle("Carbon")}, "", "carbon", "carbon", false},
        {{plainStyle("Windows"), plainStyle("Carbon")}, "Carbon", "Nonexistent", "Carbon", false},
        {{plainStyle("Windows"), plainStyle("Glow")}, "", "Carbon", "Glow", false},
        {{plainStyle("Windows"), plainStyle("Amber")}, "", "Carbon", "Windows", true},
        {{plainStyle("Windows"), plainStyle("Amber")}, "", "Windows", "Windows", false},
    };
    for (const Case& c : cases) {
        TStyleManager::SetStyles(c.registered);
        ApplicationStyleName = QString::fromLatin1(c.before);
        zeltest::LogCapture::Clear();
        // True even when the requested style is missing, because a fallback was found.
        EXPECT_TRUE(ActivateApplicationStyle(QString::fromLatin1(c.requested)));
        EXPECT_EQ(ApplicationStyleName, QString::fromLatin1(c.expected)) << c.requested << " after " << c.before;
        EXPECT_EQ(loggedPart("not found -> adjusted"), c.adjustLogged) << c.requested << " after " << c.before;
        if (c.adjustLogged)
            EXPECT_TRUE(logged(
                QStringLiteral("Styles: Stylename [%1] not found -> adjusted to [%2]").arg(c.requested, c.expected)));
    }
}

TEST_F(Styles, ActivationRecordsAChangeForTheMainPassAndResetsTheTheme) {
    // "Windows" is already the active style, so neither the change flag nor the theme reset is
    // triggered.
    EXPECT_TRUE(ActivateApplicationStyle("Windows"));
    EXPECT_FALSE(ApplicationStyleChanged);
    EXPECT_EQ(g_themeResets, 0);
    EXPECT_TRUE(logged("Styles: Activate [Windows]: OK (unchanged)"));

    EXPECT_TRUE(ActivateApplicationStyle("Glow"));
    EXPECT_TRUE(ApplicationStyleChanged);
    EXPECT_EQ(g_themeResets, 1);
    EXPECT_TRUE(logged("Styles: Activate [Glow]: OK"));
    EXPECT_EQ(TStyleManager::ActiveStyleName(), "Windows") << "the main pass switches the style";
}

TEST_F(Styles, SwitchingTheStyleChangesThePalette) {
    const QColor before = QApplication::palette().color(QPalette::Window);
    ASSERT_TRUE(TStyleManager::TrySetStyle("Carbon"));
    const QColor carbon = QApplication::palette().color(QPalette::Window);
    EXPECT_NE(carbon, before);
    // The lookup ignores case, while the active name keeps the registered spelling "Glow".
    ASSERT_TRUE(TStyleManager::TrySetStyle("glow"));
    EXPECT_EQ(TStyleManager::ActiveStyleName(), "Glow");
    EXPECT_NE(QApplication::palette().color(QPalette::Window), carbon);
    EXPECT_FALSE(TStyleManager::TrySetStyle("Nonexistent"));
    // A failed switch leaves the former style active.
    EXPECT_EQ(TStyleManager::ActiveStyleName(), "Glow");
}

TEST_F(Styles, UserStyleFilesAreLoadedAndTheConfiguredStyleIsSet) {
    // "NoRole" names no palette role; the file must still count as valid and its other colours
    // must apply.
    writeStyle("Amber.vsf", "[Style]\nName=Amber\n[Palette]\nWindow=#804000\nWindowText=#ffffff\nNoRole=#000000\n");
    // Without a name the file is invalid and is not registered.
    writeStyle("Broken.vsf", "[Palette]\nWindow=#000000\n");
    // Differs from the built-in "Carbon" only in case, so it is taken as already installed.
    writeStyle("Twice.vsf", "[Style]\nName=carbon\n");
    writeStyle("Other.txt", "[Style]\nName=Ignored\n");
    GlobalIni_WriteString("Global Settings", "Application_Style", "Amber");

    InitializeStyles();
    // User styles are appended after the built-in ones, and only Amber of the four files gets in.
    EXPECT_EQ(TStyleManager::StyleNames(),
              QStringList({"Windows", "Carbon", "Glow", "Jet", "Amakrits", "Charcoal Dark Slate", "Amber"}));
    EXPECT_EQ(ApplicationStyleName, "Amber");
    EXPECT_EQ(TStyleManager::ActiveStyleName(), "Amber");
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#804000"));

    // The three .vsf files are counted before they are checked, so the broken and the duplicate
    // one are included; Other.txt is not.
    EXPECT_TRUE(logged("Styles... found 3 user styles in: " + Path_Styles + "..."));
    EXPECT_TRUE(loggedPart(": (Amber)...VALID"));
    EXPECT_TRUE(logged("Styles... loading style(" + Path_Styles + "Amber.vsf)...DONE"));
    EXPECT_TRUE(loggedPart(": ()...INVALID -> ignoring"));
    EXPECT_TRUE(loggedPart(": (carbon)...VALID but already installed -> ignoring"));
    EXPECT_TRUE(logged("Styles... setting style: Amber...DONE"));
    EXPECT_TRUE(logged("Initializing Styles...DONE"));
}

TEST_F(Styles, WithoutASettingCarbonIsChosen) {
    InitializeStyles();
    EXPECT_EQ(ApplicationStyleName, "Carbon");
    EXPECT_EQ(TStyleManager::ActiveStyleName(), "Carbon");
}

TEST_F(Styles, MissingColourKeysGiveTheDefaults) {
    InitializeStyles();
    EXPECT_EQ(ThemeColor_CmdColor_UnSelected, 0x808000);
    EXPECT_EQ(ThemeColor_CmdColor_Selected_Normal, 0x0000FF);
    EXPECT_EQ(ThemeColor_clStreamingMedia_Duration, clHighlight);
    // clNone and clHighlight are stored as symbolic values rather than as resolved colours.
    EXPECT_EQ(ThemeColor_clFont_InHeaderPanelShadowSurround, clNone);
    EXPECT_EQ(ThemeColor_clFont_InHeaderPanelSubtrackHighlighted, 0xB2B200);
    EXPECT_EQ(ThemeColor_clLocator, 0x808000);
    ASSERT_TRUE(ThemePen_SelectedStrong);
    // The default 0x0000FF has red in the low byte, so the pen is red, with an alpha of 196.
    EXPECT_EQ(ThemePen_SelectedStrong->color(), QColor(255, 0, 0, 196)) << "red in the low byte";
    EXPECT_EQ(ThemePen_AudioMaster->color(), QColor(128, 128, 128, 128));
}

TEST_F(Styles, SettingsRoundTripEveryColourSeparately) {
    InitializeStyles();
    // Distinct values for the two audio colours would expose a key that is shared or swapped
    // between them.
    ThemeColor_clAudioGraphicData_Master = 0x112233;
    ThemeColor_clAudioGraphicData_Channels = 0x445566;
    ThemeColor_clFont_InHeaderPanelSubtrackHighlighted = 0x010203;
    GlobalShadowSettings = TZELFormShadowSettings{77, 5, 9, 0, 0};
    ApplicationStyleName = "Glow";
    SaveStyleSettings();

    // Overwritten so that the values checked below can only come from the stored settings.
    ThemeColor_clAudioGraphicData_Master = 0;
    ThemeColor_clAudioGraphicData_Channels = 0;
    ThemeColor_clFont_InHeaderPanelSubtrackHighlighted = 0;
    GlobalShadowSettings = TZELFormShadowSettings{1, 1, 1, 0, 0};
    InitializeStyles();
    EXPECT_EQ(ThemeColor_clAudioGraphicData_Master, 0x112233);
    EXPECT_EQ(ThemeColor_clAudioGraphicData_Channels, 0x445566);
    EXPECT_EQ(ThemeColor_clFont_InHeaderPanelSubtrackHighlighted, 0x010203);
    EXPECT_EQ(GlobalShadowSettings.Alpha, 77);
    EXPECT_EQ(GlobalShadowSettings.Width, 5);
    EXPECT_EQ(GlobalShadowSettings.Rounding, 9);
    EXPECT_EQ(ApplicationStyleName, "Glow");
}

TEST_F(Styles, OutOfRangeShadowSettingsAreClamped) {
    // Both ends are covered: 999 is cut to 255 and -4 is raised to 0.
    GlobalIni_WriteInteger("Global Settings", "Global_Shadow_Alpha", 999);
    GlobalIni_WriteInteger("Global Settings", "Global_Shadow_Width", -4);
    InitializeStyles();
    EXPECT_EQ(GlobalShadowSettings.Alpha, 255);
    EXPECT_EQ(GlobalShadowSettings.Width, 0);
}

TEST_F(Styles, ShadowSwitchIsStoredAndReachesEveryListedWindow) {
    GlobalFormList = std::make_unique<TFormList>();
    GlobalDialogList = std::make_unique<TFormList>();
    ShowFormWindowShadows = true;
    TFormZELBaseClass tool, dialog;
    // An ordinary widget in the list has no shadow switch, so the pass over the list has to cope
    // with other window types.
    QWidget plain;
    GlobalFormList->append(&tool);
    GlobalFormList->append(&plain);
    GlobalDialogList->append(&dialog);

    SetShowFormWindowShadows(false);
    // The default passed here is true, so false can only come from a stored key.
    EXPECT_FALSE(GlobalIni_ReadBool("Global Settings", "ShowZELFormWindowShadows", true));
    EXPECT_FALSE(tool.ShowWindowShadow());
    EXPECT_FALSE(dialog.ShowWindowShadow());
    // The window is also marked for a later update of its shadow form.
    EXPECT_TRUE(tool.NeedsAdaptShadowForm());

    SetShowFormWindowShadows(true);
    EXPECT_TRUE(tool.ShowWindowShadow());
    // The lists hold pointers to the local windows, so they are dropped before those are
    // destroyed.
    GlobalFormList.reset();
    GlobalDialogList.reset();
}

TEST_F(Styles, DialogTransparencyReachesTheShowingDialogs) {
    GlobalDialogList = std::make_unique<TFormList>();
    TFormZELBaseClass showing, hidden;
    GlobalDialogList->append(&showing);
    GlobalDialogList->append(&hidden);
    showing.show();
    ApplyDialogTransparencyToAllForms();
    EXPECT_DOUBLE_EQ(showing.windowOpacity(), 1.0) << "nothing without the media manager's setting";

    const TTransportServices before = TransportServices();
    TTransportServices hooks = before;
    // 102 of 255 is an opacity of 0.4. The second value differs, so using it for dialogs would
    // show up as 1.0.
    hooks.ThemeTransparency = [](int& Value, int& HintWindow) {
        Value = 102;
        HintWindow = 255;
        return true;
    };
    SetTransportServices(hooks);
    ApplyDialogTransparencyToAllForms();
    // Restored before the checks, so a failing expectation cannot leave the hook in place.
    SetTransportServices(before);
    EXPECT_NEAR(showing.windowOpacity(), 0.4, 0.01);
    // The hidden dialog is in the same list and keeps its opacity, so only visible ones are
    // changed.
    EXPECT_DOUBLE_EQ(hidden.windowOpacity(), 1.0);
    GlobalDialogList.reset();
}
