/*
 * Checks the start-up code that lays out the data folder tree, fills the global path strings,
 * moves old settings over and reads switches and date formats. The DataFolders fixture gives its
 * tests a new root, clears the mark that InitGlobals has already run and then runs it, so the
 * global paths point into that root. Tests that need another start change the disk or the
 * environment first, then clear the mark and call InitGlobals again. Results are compared as whole
 * folder lists or file maps, so an unexpected extra entry fails as well as a missing one. The
 * switch and format tests at the end work without the fixture.
 */
#include "foundation/Global_DataFolders.h"

#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "platform/PlatformIpc.h"
#include "platform/PlatformRegistry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Every folder below Root, relative, sorted, one a line.
std::string foldersBelow(const QString& Root, const QStringList& Ignored = {}) {
    QStringList result;
    // Hidden folders count too, so a stray dot folder in the root makes the comparison fail.
    QDirIterator it(Root, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString folder = QDir(Root).relativeFilePath(it.next());
        // The match is on the exact relative path: an ignored folder is left out, but a folder
        // inside it would still be listed.
        if (!Ignored.contains(folder)) result << folder;
    }
    // QDirIterator promises no order, so both sides of a comparison are sorted the same way.
    result.sort();
    // One string with a line per folder lets a failed comparison print a readable line-by-line
    // difference.
    return result.join('\n').toStdString();
}

// Every file below Root with its content.
QMap<QString, QByteArray> filesBelow(const QString& Root) {
    QMap<QString, QByteArray> result;
    QDirIterator it(Root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        // A file that can't be opened is left out of the map and so shows up as a missing entry.
        if (f.open(QIODevice::ReadOnly)) result.insert(QDir(Root).relativeFilePath(path), f.readAll());
    }
    return result;
}

// Creates missing parent folders and replaces a file that is already there. The ASSERT_TRUE leaves
// this helper, not the calling test, which goes on with the failure recorded.
void writeFile(const QString& Path, const QByteArray& Content) {
    QDir().mkpath(QFileInfo(Path).absolutePath());
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Content);
}

// Runs the initialisation afresh on a new data root, with the roaming
// settings folder (where an old settings folder may lie) inside it too.
class DataFolders : public ::testing::Test {
protected:
    // The order matters: the environment variable has to point into the new root before
    // InitGlobals runs, and the mark has to be cleared or InitGlobals returns without setting the
    // paths for this root.
    void SetUp() override {
        qputenv("XDG_CONFIG_HOME", root.filePath("xdg-config").toUtf8());
        ClearInitGlobalsMark();
        InitGlobals();
    }
    void TearDown() override {
        // The mark is process-wide state, so it is cleared here as well and does not outlive the
        // root it was set for.
        ClearInitGlobalsMark();
        qunsetenv("XDG_CONFIG_HOME");
    }

    // As a member it exists before SetUp and is destroyed after TearDown, so the folders are there
    // for the whole test.
    zeltest::ScopedDataRoot root;
};

}  // namespace

TEST_F(DataFolders, FreshRootBecomesTheFolderTree) {
    // Parents stand beside their children because foldersBelow reports each level as an entry of
    // its own. "Images" is absent on purpose: its path is set below, but the folder is not
    // created.
    QStringList expected = {
        "Shaders",
        "Cache",
        "Projects",
        "Macros",
        "Macros/Clipboard",
        "Screenshots",
        "Export",
        "Logs",
        "Themes",
        "Styles",
        "Presets",
        "Presets/AudioVideoExportPresets",
        "mirevo standard",
        "mirevo standard/Temp",
        "mirevo standard/Configuration",
        "mirevo standard/Presets",
        "mirevo standard/Presets/Warp",
        "mirevo standard/Presets/SoftedgeMask",
        "mirevo standard/Presets/Multihead",
        "mirevo standard/Presets/Reserved Resources",
        "mirevo standard/Presets/ZEL-NET Adapter",
        "mirevo standard/Presets/InputPresets",
    };
    expected.sort();
    // The registry and the named locks keep their own folders there too.
    const QStringList platformFolders = {QDir(root.path()).relativeFilePath(PlatformRegistryFolder()),
                                         QDir(root.path()).relativeFilePath(PlatformIpcFolder())};
    EXPECT_EQ(foldersBelow(root.path(), platformFolders), expected.join('\n').toStdString());

    // The expected strings fix which paths end in "/". Path_Cache, Path_Images and
    // Path_MacrosExtra do not, while Path_Themes, Path_Configuration and the preset path do, so
    // code that appends a file name has to know which kind it holds.
    const QString base = QDir(root.path()).absolutePath() + "/";
    EXPECT_EQ(Path_ProductRoot, base);
    EXPECT_EQ(Path_Cache, base + "Cache");
    EXPECT_EQ(Path_Images, base + "Images");
    EXPECT_EQ(Path_MacrosExtra, base + "Macros");
    EXPECT_EQ(ClipboardFileName, base + "Macros/Clipboard/Clipboard.ZEL_Macro");
    EXPECT_EQ(Path_Themes, base + "Themes/");
    EXPECT_EQ(Path_Configuration, base + "mirevo standard/Configuration/");
    EXPECT_EQ(Path_Presets_AudioVideoExport, base + "Presets/AudioVideoExportPresets/");
    EXPECT_TRUE(ExePath.endsWith("/"));
    // This is the name of the test program itself, so renaming the test target breaks this line.
    EXPECT_EQ(ExeNameNoExt, "test_foundation");
    EXPECT_EQ(Path_Styles, Path_ProductRoot + "Styles/");
    EXPECT_TRUE(QFileInfo(Path_Styles).isDir());
}

TEST_F(DataFolders, SecondCallDoesNothing) {
    const QDateTime started = ProgramStartTime;
    // The deleted folder is the probe: if the second call did its work again, the folder would
    // come back.
    ASSERT_TRUE(QDir(Path_Cache).removeRecursively());
    InitGlobals();
    EXPECT_FALSE(QFileInfo::exists(Path_Cache));
    EXPECT_EQ(ProgramStartTime, started);

    // The same call with the mark cleared does create the folder, which shows that the mark alone
    // held it back.
    ClearInitGlobalsMark();
    InitGlobals();
    EXPECT_TRUE(QFileInfo(Path_Cache).isDir());
}

TEST_F(DataFolders, MainThreadTimerAndFileTypesAreReady) {
    // Only the fixed part of the name is compared, because the thread ID differs from run to run.
    EXPECT_TRUE(GetThreadNameByID(GetCurrentThreadID()).contains("MainThread[ID:"));
    EXPECT_TRUE(IsMainThread());
    EXPECT_NE(GlobalHighPerformanceTimer(), nullptr);
    // Answers true only once the file type tables are filled, so it shows that InitGlobals built
    // them.
    EXPECT_TRUE(IsProjectFile("a.ZEL_Project_mirevo_zuzezuvo", false));
    EXPECT_TRUE(ProcessPrivilegeOK);
    EXPECT_TRUE(IsWindows7OrLater);
}

TEST_F(DataFolders, MachineWideFoldersReplaceTheDefaultsOnlyWhenTheyExist) {
    QTemporaryDir shared;
    QDir(shared.path()).mkpath("Macros");
    // Read from the system configuration, never from the user's folder.
    QTemporaryDir system;
    // The list is separated by ":" and its first folder doesn't exist, so the search has to go on
    // to the second one.
    qputenv("XDG_CONFIG_DIRS", (system.path() + "/none:" + system.path() + "/xdg").toUtf8());
    // Stored with "\" and a ".." that must be resolved.
    QString macros = shared.path() + "/Other/../Macros";
    macros.replace('/', '\\');
    // The macros folder named here exists and the images folder does not, which gives one value to
    // accept and one to refuse in the same start.
    writeFile(system.path() + "/xdg/mirevo/machine.ini",
              "; machine-wide folders\n[\\SOFTWARE\\ZEL Team Drommel\\mirevo standard]\nZEL Macros=" + macros.toUtf8() +
                  "\nZEL Images=" + shared.path().toUtf8() + "/NoSuchFolder\n");
    {
        // The user's own key gets an existing images folder. If InitGlobals took it into account,
        // Path_Images would become that folder and the last check would fail. The block closes
        // both registry objects before the new start.
        TPlatformRegistry user(TRegistryRootKey::HKEY_CURRENT_USER);
        ASSERT_TRUE(user.OpenKey("\\SOFTWARE\\ZEL Team Drommel\\mirevo standard", true));
        ASSERT_TRUE(user.WriteString("ZEL Images", shared.path()));
        TPlatformRegistry machine(TRegistryRootKey::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(machine.OpenKey("\\SOFTWARE\\ZEL Team Drommel\\mirevo standard", false));
        EXPECT_FALSE(machine.WriteString("ZEL Images", shared.path())) << "read-only here";
    }
    ClearInitGlobalsMark();
    InitGlobals();
    qunsetenv("XDG_CONFIG_DIRS");
    // The stored "\Other\..\Macros" must arrive as "/Macros" below the shared folder, with forward
    // slashes and without the "..".
    EXPECT_EQ(Path_MacrosExtra, QDir::cleanPath(shared.path() + "/Macros"));
    // The configured folder is missing, so the default below the product root stays.
    EXPECT_EQ(Path_Images, Path_ProductRoot + "Images");
}

TEST_F(DataFolders, OldPresetExtensionsAreRenamed) {
    // The extra dot and the subfolder check that the search goes into subfolders and that only the
    // last extension changes: "Hall.Main.ZEL Warp" becomes "Hall.Main.ZEL_Warp".
    const QString oldWarp = Path_Presets_Warp + "Hall/Hall.Main.ZEL Warp";
    const QString oldAdapter = Path_Presets_LANAdapter + "Desk.ZEL LANAdapterInputPreset";
    // The new name is already taken here. Both files must stay with their own content, since a
    // rename would lose one of them.
    const QString clashing = Path_Presets_Multihead + "Two.ZEL MultiHeadPreset";
    writeFile(oldWarp, "warp");
    writeFile(oldAdapter, "adapter");
    writeFile(clashing, "old");
    writeFile(Path_Presets_Multihead + "Two.ZEL_MultiHeadPreset", "new");

    RenameOldPresetFiles();

    EXPECT_EQ(filesBelow(Path_SettingsPresets), (QMap<QString, QByteArray>{
                                                    {"Warp/Hall/Hall.Main.ZEL_Warp", "warp"},
                                                    {"ZEL-NET Adapter/Desk.ZEL_LANAdapterInputPreset", "adapter"},
                                                    {"Multihead/Two.ZEL MultiHeadPreset", "old"},
                                                    {"Multihead/Two.ZEL_MultiHeadPreset", "new"},
                                                }));
}

// Settings come from an old folder if it holds some, otherwise from the files shipped with the
// program; a file the user already has is kept in both cases.
TEST_F(DataFolders, FirstStartInstallsOldOrShippedSettingsWithoutOverwriting) {
    QTemporaryDir program;
    writeFile(program.filePath("Configuration/mirevo_zuzezuvo.INI"), "shipped ini");
    writeFile(program.filePath("Presets/Warp/Default.ZEL_Warp"), "shipped warp");
    writeFile(program.filePath("Presets/Multihead/Kept.ZEL_MultiHeadPreset"), "shipped multihead");

    struct Case {
        const char* Name;
        bool WithOldFolder;
        QMap<QString, QByteArray> Expected;  // below Path_SettingsRoot
    };
    const std::vector<Case> cases = {
        {"old folder",
         true,
         {{"Configuration/mirevo_zuzezuvo.INI", "old ini"},
          {"Presets/Warp/Default.ZEL_Warp", "old warp"},
          {"Presets/Multihead/Kept.ZEL_MultiHeadPreset", "user multihead"}}},
        {"no old folder",
         false,
         {{"Configuration/mirevo_zuzezuvo.INI", "shipped ini"},
          {"Presets/Warp/Default.ZEL_Warp", "shipped warp"},
          {"Presets/Multihead/Kept.ZEL_MultiHeadPreset", "user multihead"}}},
    };
    for (const Case& c : cases) {
        // The settings root is emptied first, so files installed by the previous case can't hide a
        // missing copy in this one.
        QDir(Path_SettingsRoot).removeRecursively();
        writeFile(Path_Presets_Multihead + "Kept.ZEL_MultiHeadPreset", "user multihead");
        // The folder exists in both cases; "no old folder" is played by one that stays empty.
        QTemporaryDir old;
        if (c.WithOldFolder) {
            writeFile(old.filePath("Configuration/mirevo_zuzezuvo.INI"), "old ini");
            writeFile(old.filePath("Presets/Warp/Default.ZEL_Warp"), "old warp");
        }
        InstallFirstStartSettings(old.path(), program.path());
        EXPECT_EQ(filesBelow(Path_SettingsRoot), c.Expected) << c.Name;
    }
}

TEST(StartupSwitches, AreReadWithoutCase) {
    struct Case {
        QStringList Arguments;
        bool Silent;
        bool CpuInfos;
    };
    // The leading dot makes a switch: ".screen_only" starts silently, while "SCREEN_ONLY" without
    // the dot changes nothing, and neither does a macro file name.
    const std::vector<Case> cases = {
        {{"prog", ".screen_only"}, true, true},
        {{"prog", ".Silent_Start", ".NO_CPU_INFOS"}, true, false},
        {{"prog", "show.ZEL_Macro", "SCREEN_ONLY"}, false, true},
    };
    for (const Case& c : cases) {
        // Both globals start from the same values in each case, so a switch from the previous case
        // can't carry over.
        SilentStart = false;
        ShowCPUInfos = true;
        ReadStartupSwitches(c.Arguments);
        EXPECT_EQ(SilentStart, c.Silent) << c.Arguments.join(' ').toStdString();
        EXPECT_EQ(ShowCPUInfos, c.CpuInfos) << c.Arguments.join(' ').toStdString();
    }
    SilentStart = false;
    ShowCPUInfos = true;
}

TEST(FormatSettings, GermanTextsWithTheirDecimalSeparators) {
    // Works on a copy with "." as the decimal separator; the later check for ',' shows that
    // GermanFormats itself is unaffected.
    const TFormatSettings ini = [] {
        TFormatSettings f = GermanFormats();
        f.DecimalSeparator = '.';
        return f;
    }();
    const QDateTime evening(QDate(2023, 12, 24), QTime(13, 5, 9));
    EXPECT_EQ(ini.DateTimeToStr(evening), "24.12.2023 13:05:09");
    // Midnight drops the time part, so 0:00 on 5 January gives the date alone.
    EXPECT_EQ(ini.DateTimeToStr(QDateTime(QDate(2024, 1, 5), QTime(0, 0))), "05.01.2024");
    EXPECT_EQ(ini.TimeToStr(QTime(8, 5, 9)), "08:05:09");
    EXPECT_EQ(ini.NameLocale.toString(evening.date(), ini.LongDateFormat), "Sonntag, 24. Dezember 2023");
    EXPECT_EQ(GermanFormats().DecimalSeparator, ',');

    QDateTime read;
    EXPECT_TRUE(ini.TryStrToDateTime("24.12.2023 13:05:09", read));
    EXPECT_EQ(read, evening);
    // Day and month may have one digit and the day comes first: "1.2.2024" is 1 February. Without
    // a time the result is midnight.
    EXPECT_TRUE(ini.TryStrToDateTime("1.2.2024", read));
    EXPECT_EQ(read, QDateTime(QDate(2024, 2, 1), QTime(0, 0)));
    QTime t;
    EXPECT_TRUE(ini.TryStrToTime("7:30", t));
    EXPECT_EQ(t, QTime(7, 30));
    // Right shape is not enough: 31 February and hour 25 are refused, as are empty text and plain
    // words.
    for (const char* bad : {"", "yesterday", "31.02.2024", "24.12.2023 25:00:00"})
        EXPECT_FALSE(ini.TryStrToDateTime(bad, read)) << bad;
}
