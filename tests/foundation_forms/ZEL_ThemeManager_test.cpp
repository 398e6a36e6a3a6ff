/*
 * Runs the theme manager against a temporary data folder and checks what it lists, loads, saves
 * and remembers. A theme here is a set of global variables (colours, style name, shadow settings)
 * plus values reached through service callbacks, so the tests first put odd values into those
 * globals, call the manager, then read the globals, the settings and the written files back. The
 * fixture stands in for the main window and the media manager with small lambdas that store or
 * count what they are given. Since the globals outlive a test, set-up gives them known values and
 * tear-down restores the shadow settings and removes the callbacks.
 */
#include "foundation/forms/ZEL_ThemeManager.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/Form_ZELBaseClass.h"
#include "foundation/forms/Form_ZEL_Shadowed.h"
#include "foundation/forms/Global_Styles.h"
#include "services/MainWindowServices.h"
#include "services/ToolWindowsServices.h"
#include "services/TransportServices.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// The order matters: the listing test compares the whole list, with these five in front of the
// names found on disk.
const QStringList kBuiltInThemes{"> ZEL Amakrits", "> ZEL Carbon (default)", "> ZEL Charcoal Dark Slate", "> ZEL Glow",
                                 "> ZEL Jet"};

class Themes : public ::testing::Test {
protected:
    // The data root is a member, so it already exists when this runs. The folder is created after
    // InitGlobals and before a test can write a theme file into it.
    void SetUp() override {
        ApplicationIsShuttingDown = false;
        InitGlobals();
        QDir().mkpath(Path_Themes);
        TStyleManager::SetStyles(TStyleManager::BuiltInStyles());
        ApplicationStyleName = QStringLiteral("Carbon");
        ApplicationFormClosed = false;
        savedShadow = GlobalShadowSettings;
        ShowFormWindowShadows = true;
        // The media manager's two transparency values.
        TTransportServices transport;
        // Answers with the fixture's own two integers, so a test can set them before a save and
        // see them changed after a load. The lambdas capture this and must not outlive the
        // fixture.
        transport.ThemeTransparency = [this](int& Dialogs, int& HintWindow) {
            Dialogs = dialogs;
            HintWindow = hintWindow;
            return true;
        };
        transport.SetThemeTransparency = [this](int Dialogs, int HintWindow) {
            dialogs = Dialogs;
            hintWindow = HintWindow;
        };
        SetTransportServices(transport);
        TMainWindowServices window;
        window.Update_ApplicationThemeSubMenu = [this] { ++menuRebuilds; };
        window.ThemeLoaded = [this] { ++themesLoaded; };
        SetMainWindowServices(window);
        // Emptied before the recorder is attached, so a test sees only messages logged from here
        // on.
        zeltest::LogCapture::Clear();
        SetGlobalLogCallback(&zeltest::LogCapture::Record);
    }
    // The callbacks go first: they point into this fixture, which is destroyed right after this
    // method returns.
    void TearDown() override {
        SetGlobalLogCallback(nullptr);
        SetTransportServices({});
        SetMainWindowServices({});
        GlobalShadowSettings = savedShadow;
        TStyleManager::SetStyles(TStyleManager::BuiltInStyles());
        ApplicationFormClosed = true;
        SaveGlobalSettings(false);
    }
    // Writes the bytes unchanged, so damaged content reaches the disk as given. The parent folder
    // is made first, which lets "Old/Tour.ini" work. A failed ASSERT_TRUE leaves only this helper;
    // the calling test is marked as failed but runs on.
    void writeTheme(const QString& File, const QByteArray& Text) {
        QDir().mkpath(QFileInfo(Path_Themes + File).path());
        QFile f(Path_Themes + File);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Text);
    }
    // Collects the list through the public count and index calls, so it also shows that each index
    // from 0 to count - 1 can be asked for.
    static QStringList names(TZEL_ThemeManager& Manager) {
        QStringList list;
        for (int i = 0; i < Manager.ThemesCount(); ++i) list << Manager.GetTheme(i);
        return list;
    }

    // Declared first and therefore destroyed last of these members, after TearDown has finished.
    zeltest::ScopedDataRoot root;
    TZELFormShadowSettings savedShadow;
    // The start values differ from the 255 that a built-in theme sets, and the saving test expects
    // exactly 200 and 180 in its file.
    int dialogs = 200;
    int hintWindow = 180;
    int menuRebuilds = 0;
    int themesLoaded = 0;
};

TEST_F(Themes, ListsTheBuiltInThemesFirstThenTheFilesOfTheFolderAndItsSubFolders) {
    writeTheme("Stage.ini", "[Global Settings]\n");
    writeTheme("Old/Tour.ini", "[Global Settings]\n");
    // Does not end in ".ini", so it must not show up in the list.
    writeTheme("stage.ini.bak", "[Global Settings]\n");
    TZEL_ThemeManager manager;
    EXPECT_EQ(names(manager), kBuiltInThemes + QStringList({"Stage", "Tour"}));
    // An index just outside either end gives an empty name instead of failing.
    EXPECT_EQ(manager.GetTheme(-1), "");
    EXPECT_EQ(manager.GetTheme(manager.ThemesCount()), "");
    EXPECT_GE(menuRebuilds, 1);

    // A theme in a sub folder is listed, but loading looks in the folder itself.
    ThemeColor_clLocator = 0x123456;
    EXPECT_FALSE(manager.ActivateTheme("Tour"));
    EXPECT_EQ(ThemeColor_clLocator, 0x123456);
    EXPECT_EQ(manager.ActiveThemeName(), "");
    EXPECT_FALSE(manager.ActivateTheme(""));
    EXPECT_FALSE(manager.ActivateTheme("Missing"));
}

TEST_F(Themes, BuiltInThemesResetEverySettingThenSetTheirCommandColour) {
    struct Case {
        const char* Name;
        const char* Style;
        TColor UnSelected;
    };
    // "> zel jet" is spelled in lower case on purpose: a built-in theme is found whatever the case
    // of its name. Only Charcoal Dark Slate has its own unselected colour; the other four share
    // one.
    for (const Case& c : {Case{"> ZEL Charcoal Dark Slate", "Charcoal Dark Slate", TColor(0xC0C0C0)},
                          Case{"> ZEL Glow", "Glow", TColor(0x808000)}, Case{"> zel jet", "Jet", TColor(0x808000)},
                          Case{"> ZEL Amakrits", "Amakrits", TColor(0x808000)},
                          Case{"> ZEL Carbon (default)", "Carbon", TColor(0x808000)}}) {
        SCOPED_TRACE(c.Name);
        // Values no built-in theme uses, set again in each round, so a setting that the theme
        // failed to reset would keep its marker and be noticed.
        ThemeColor_clLocator = 0x123456;
        ThemeColor_CmdColor_Selected_Normal = 0x1;
        ThemeColor_clFont_InHeaderPanelSubtrackHighlighted = 0x2;
        SetGlobalShadowAlpha(3);
        dialogs = 7;
        TZEL_ThemeManager manager;
        ASSERT_TRUE(manager.ActivateTheme(c.Name));
        EXPECT_EQ(ApplicationStyleName, c.Style);
        EXPECT_EQ(ThemeColor_CmdColor_UnSelected, c.UnSelected);
        EXPECT_EQ(ThemeColor_CmdColor_Selected_Normal, 0x0000FF);
        EXPECT_EQ(ThemeColor_CmdColor_Selected_DurationZero, 0xFF00FF);
        EXPECT_EQ(ThemeColor_clLocator, 0x808000);
        EXPECT_EQ(ThemeColor_clFont_InTrack, clWindowText);
        EXPECT_EQ(ThemeColor_clFont_InHeaderPanelSubtrackHighlighted, 0xB2B200);
        EXPECT_EQ(GetGlobalShadowAlpha(), 100);
        EXPECT_EQ(GetGlobalShadowRounding(), 16);
        EXPECT_EQ(GetGlobalShadowWidth(), 8);
        EXPECT_EQ(dialogs, 255);
        EXPECT_EQ(hintWindow, 255);
        // The name is kept as the list spells it, also in the settings.
        EXPECT_EQ(manager.ActiveThemeName().toLower(), QString::fromLatin1(c.Name).toLower());
        EXPECT_EQ(GlobalIni_ReadString("Global Settings", "Application_Theme", "").toLower(),
                  QString::fromLatin1(c.Name).toLower());
        // ASSERT rather than EXPECT, because the next line dereferences the pen. The pen has to
        // follow the colour variable, or drawing would go on with the previous theme's colour.
        ASSERT_TRUE(ThemePen_UnSelectedStrong);
        EXPECT_EQ(ThemePen_UnSelectedStrong->color().rgb(), ToQColor(c.UnSelected).rgb());
    }
}

// Traces the limits with numbers: alpha 999 becomes 255, rounding -5 becomes 0, width 12 is in
// range and stays, and the transparencies 300 and -1 become 255 and 0. The negative font colour
// must be read as a signed number to equal clWindowText.
TEST_F(Themes, AThemeFileSetsItsValuesDefaultsWhatItLacksAndClampsWhatIsOutOfRange) {
    writeTheme("Stage.ini",
               "[Global Settings]\nApplication_Style=Jet\nCmdColor_UnSelected=255\nclFont_InTrack=-16777208\n"
               "Global_Shadow_Enabled=0\nGlobal_Shadow_Alpha=999\nGlobal_Shadow_Rounding=-5\nGlobal_Shadow_Width=12\n"
               "Transparency_Dialogs=300\nTransparency_HintWindow=-1\n");
    ThemeColor_clLocator = 0x123456;
    // Zeroed before the manager is constructed, so the single notification expected below covers
    // construction and loading together.
    themesLoaded = 0;
    TZEL_ThemeManager manager;
    // Asked for in lower case, yet the active name below is "Stage", as the file is spelled.
    ASSERT_TRUE(manager.ActivateTheme("stage"));
    EXPECT_EQ(ApplicationStyleName, "Jet");
    EXPECT_EQ(ThemeColor_CmdColor_UnSelected, 255);
    EXPECT_EQ(ThemeColor_clFont_InTrack, clWindowText);
    // Missing keys take the theme defaults, not the current colours.
    EXPECT_EQ(ThemeColor_clLocator, 0x808000);
    EXPECT_EQ(ThemeColor_CmdColor_Selected_Normal, 0x0000FF);
    EXPECT_FALSE(ShowFormWindowShadows);
    EXPECT_EQ(GetGlobalShadowAlpha(), 255);
    EXPECT_EQ(GetGlobalShadowRounding(), 0);
    EXPECT_EQ(GetGlobalShadowWidth(), 12);
    EXPECT_EQ(dialogs, 255);
    EXPECT_EQ(hintWindow, 0);
    EXPECT_EQ(manager.ActiveThemeName(), "Stage");
    EXPECT_EQ(themesLoaded, 1);

    // The remembered name comes back with the next manager.
    TZEL_ThemeManager next;
    EXPECT_EQ(next.ActiveThemeName(), "Stage");
    // A style changed by hand forgets it.
    next.ActiveThemeNameReset();
    // The fallback "x" tells a stored empty name from a missing key, which would return "x".
    EXPECT_EQ(GlobalIni_ReadString("Global Settings", "Application_Theme", "x"), "");
}

// A damaged theme file changes nothing and says which file it is; one cut
// behind its settings keeps what it holds.
TEST_F(Themes, ADamagedThemeFileIsNotLoadedAndTheLogNamesIt) {
    QByteArray garbage(3000, '\0');
    // A repeatable pattern instead of random bytes. As 37 is odd, each run of 256 bytes holds
    // every byte value once, including zero and line breaks.
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 37 + 11) % 256);
    writeTheme("Garbage.ini", garbage);
    writeTheme("Empty.ini", "");
    // Ends in the middle of a key with no "=" behind it; the two complete settings before it must
    // still count.
    writeTheme("Cut.ini", "[Global Settings]\nApplication_Style=Jet\nCmdColor_UnSelected=255\nclLoc");
    TZEL_ThemeManager manager;
    for (const char* name : {"Garbage", "Empty"}) {
        ThemeColor_CmdColor_UnSelected = 0x111111;
        // Cleared for each name, so the message found below was logged by this load and not by the
        // previous one.
        zeltest::LogCapture::Clear();
        EXPECT_FALSE(manager.ActivateTheme(QString::fromLatin1(name))) << name;
        EXPECT_EQ(ThemeColor_CmdColor_UnSelected, 0x111111) << name;
        EXPECT_TRUE(zeltest::LogCapture::Texts().contains(QStringLiteral("Theme file [") + Path_Themes +
                                                          QString::fromLatin1(name) +
                                                          QStringLiteral(".ini] holds no theme settings (damaged?): "
                                                                         "not loaded")))
            << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    }
    EXPECT_TRUE(manager.ActivateTheme("Cut"));
    EXPECT_EQ(ThemeColor_CmdColor_UnSelected, 255);
    EXPECT_EQ(ApplicationStyleName, "Jet");
}

TEST_F(Themes, SavingWritesOnlyIntoTheThemesFolderByBareName) {
    ThemeColor_clLocator = 0x0000FF;
    SetGlobalShadowWidth(9);
    ApplicationStyleName = QStringLiteral("Glow");
    TZEL_ThemeManager manager;

    // The extension is accepted but is not part of the name: the file is "Show A.ini" and the
    // active theme "Show A".
    ASSERT_TRUE(manager.SaveTheme("Show A.ini"));
    ASSERT_TRUE(QFile::exists(Path_Themes + "Show A.ini"));
    EXPECT_EQ(manager.ActiveThemeName(), "Show A");
    EXPECT_TRUE(names(manager).contains("Show A"));
    {
        TQMXIniFile file(Path_Themes + "Show A.ini");
        EXPECT_EQ(file.ReadString("Global Settings", "Application_Style", ""), "Glow");
        EXPECT_EQ(file.ReadInteger("Global Settings", "clLocator", 0), 0x0000FF);
        EXPECT_EQ(file.ReadInteger("Global Settings", "Global_Shadow_Width", 0), 9);
        EXPECT_EQ(file.ReadInteger("Global Settings", "Transparency_Dialogs", 0), 200);
        EXPECT_EQ(file.ReadInteger("Global Settings", "Transparency_HintWindow", 0), 180);
    }

    // Folders in the name are dropped: the file lands in the Themes folder.
    const QString outside = QFileInfo(root.filePath("Escaped.ini")).absoluteFilePath();
    ASSERT_TRUE(manager.SaveTheme("../../Escaped.ini"));
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(Path_Themes + "Escaped.ini"));
    // Both kinds of slash separate folders, whatever the platform, so only "Backslash" remains.
    ASSERT_TRUE(manager.SaveTheme("/tmp/sub\\Backslash"));
    EXPECT_TRUE(QFile::exists(Path_Themes + "Backslash.ini"));
    EXPECT_EQ(manager.ActiveThemeName(), "Backslash");

    // Names that cannot be a file's bare name write nothing.
    const QStringList before = QDir(Path_Themes).entryList(QDir::Files);
    // "dir/" has nothing left after its last slash; the others are a parent folder, a name
    // starting with a dot and one with a line break.
    for (const char* bad : {"", "..", "dir/", ".hidden", "a\nb"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(manager.SaveTheme(QString::fromLatin1(bad)));
    }
    EXPECT_EQ(QDir(Path_Themes).entryList(QDir::Files), before);

    // The name of a built-in theme writes no file and only makes it active.
    ASSERT_TRUE(manager.SaveTheme("> ZEL Glow"));
    EXPECT_EQ(QDir(Path_Themes).entryList(QDir::Files), before);
    EXPECT_EQ(manager.ActiveThemeName(), "> ZEL Glow");

    // A saved theme loads back.
    ThemeColor_clLocator = 0x00FF00;
    ASSERT_TRUE(manager.ActivateTheme("Show A"));
    EXPECT_EQ(ThemeColor_clLocator, 0x0000FF);
}

TEST_F(Themes, TheHintWindowsShadowTravelsWithAThemeWhileTheHintWindowExists) {
    // The hint window's own shadow as the main window answers it.
    bool hintWindowExists = true;
    THintWindowShadow hint{false, 40, 20, 10};
    int hintChanges = 0;
    // Starts from the services already set and replaces just two callbacks, leaving the others as
    // they were.
    TToolWindowsServices window = ToolWindowsServices();
    // Returning false means there is no hint window; Shadow is then left untouched.
    window.HintWindowShadow = [&](THintWindowShadow& Shadow) {
        if (hintWindowExists) Shadow = hint;
        return hintWindowExists;
    };
    window.SetHintWindowShadow = [&](const THintWindowShadow& Shadow) {
        hint = Shadow;
        ++hintChanges;
    };
    SetToolWindowsServices(window);
    // Has no rounding key, so the 20 from the current shadow must survive the load, while alpha
    // 300 is cut to 255.
    writeTheme("Stage.ini",
               "[Global Settings]\nHintWindow_Shadow_Enabled=1\nHintWindow_Shadow_Alpha=300\n"
               "HintWindow_Shadow_Width=3\n");
    TZEL_ThemeManager manager;
    ASSERT_TRUE(manager.SaveTheme("Hints"));
    {
        TQMXIniFile file(Path_Themes + "Hints.ini");
        EXPECT_FALSE(file.ReadBool("Global Settings", "HintWindow_Shadow_Enabled", true));
        EXPECT_EQ(file.ReadInteger("Global Settings", "HintWindow_Shadow_Alpha", 0), 40);
        EXPECT_EQ(file.ReadInteger("Global Settings", "HintWindow_Shadow_Rounding", 0), 20);
        EXPECT_EQ(file.ReadInteger("Global Settings", "HintWindow_Shadow_Width", 0), 10);
    }

    // Loading sets the four values; a missing key keeps the current one,
    // and values out of range are clamped.
    ASSERT_TRUE(manager.ActivateTheme("Stage"));
    EXPECT_TRUE(hint.Enabled);
    EXPECT_EQ(hint.Alpha, 255);
    EXPECT_EQ(hint.Rounding, 20);
    EXPECT_EQ(hint.Width, 3);
    ASSERT_TRUE(manager.ActivateTheme("Hints"));
    EXPECT_EQ(hint.Alpha, 40);
    EXPECT_FALSE(hint.Enabled);

    // A built-in theme gives it the defaults.
    ASSERT_TRUE(manager.ActivateTheme("> ZEL Glow"));
    EXPECT_TRUE(hint.Enabled);
    EXPECT_EQ(hint.Alpha, 100);
    EXPECT_EQ(hint.Rounding, 16);
    EXPECT_EQ(hint.Width, 8);

    // Without a hint window its keys are neither written nor read.
    hintWindowExists = false;
    // Reset here because the loads above were counted too. It must stay 0 through both a file
    // theme and a built-in one.
    hintChanges = 0;
    ASSERT_TRUE(manager.SaveTheme("NoHints"));
    {
        TQMXIniFile file(Path_Themes + "NoHints.ini");
        // The fallback -1 is not a value the shadow could have here, so getting it back proves
        // that the key was not written.
        EXPECT_EQ(file.ReadInteger("Global Settings", "HintWindow_Shadow_Alpha", -1), -1);
    }
    ASSERT_TRUE(manager.ActivateTheme("Stage"));
    ASSERT_TRUE(manager.ActivateTheme("> ZEL Jet"));
    EXPECT_EQ(hintChanges, 0);
}

}  // namespace
