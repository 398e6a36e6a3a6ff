// The media manager's program-wide settings and its drive lists.

#include "TransportTestDoubles.h"

#include "foundation/Global_IniFile.h"
#include "services/SearchPathServices.h"

using namespace transporttest;

namespace {

// Runs the media manager against a made-up set of drives and an ini file, and checks which drives
// it allows for waveform caches and which settings survive a save and load. The fixture swaps the
// drive lookups for fixed answers, so the results don't depend on the machine's own drives. Two
// tests pass drive flags and settings through the manager. The last writes raw values under this
// section name, so the loading code meets numbers that saving might not produce.
const QString cSection = "GlobalMediamanager_Settings";

class MediaSettings : public TransportFixture {
protected:
    // Drives: C, D fixed; E a CD-ROM; N on the network; Z fixed; the others
    // have no root.
    void BeforeCreate() override {
        // Starts from a copy of the current services, so just the two drive lookups change and the
        // rest keep working.
        TSearchPathServices services = SearchPathServices();
        services.GetDriveType = [](const QString& Letter) {
            if (Letter == "C" || Letter == "D" || Letter == "Z") return DRIVE_FIXED;
            if (Letter == "E") return DRIVE_CDROM;
            if (Letter == "N") return DRIVE_REMOTE;
            // The Q: case below relies on this answer: a drive without a root is neither allowed
            // nor counted as "not a CD".
            return 1;
        };
        services.GetDriveDescription = [](const QString& Letter, bool) { return Letter + ":\\ [test]"; };
        SetSearchPathServices(services);
    }
    void TearDown() override {
        // The version is a global that two tests overwrite; left changed, it would alter how later
        // tests load their settings.
        IniSoftwareVersion = FSavedVersion;
        TransportFixture::TearDown();
    }
    int32_t FSavedVersion = IniSoftwareVersion;
};

}  // namespace

TEST_F(MediaSettings, DrivesAllowedForWaveformCaches) {
    struct TCase {
        const char* Drive;
        bool Allowed;
        bool NotCD;
    };
    const TCase cases[] = {
        {"d", true, true},   // one letter
        {"D:", true, true},  // letter and colon
        {"D:\\Media\\intro.wav", true, true},
        {"/home/show/intro.wav", true, true},  // native path on the drive "C:" stands for
        {"E:\\track.wav", false, false},       // CD-ROM
        {"N:\\share\\a.wav", false, true},     // network drive, switched off above
        {"Q:\\x", false, false},               // no root
        {"Z:\\a.wav", false, true},            // no flag for Y and Z
        {"", false, true},
        {"?:\\x", false, true},  // unknown drive
    };
    Manager->AudioGraphicData_AllowedDriveSet("N", false);
    for (const TCase& c : cases) {
        EXPECT_EQ(Manager->AudioGraphicData_AllowedDrive(c.Drive), c.Allowed) << c.Drive;
        EXPECT_EQ(Manager->DriveType_Not_CD(c.Drive), c.NotCD) << c.Drive;
    }
    // The result tells whether the drive has a flag to set, not the flag's new state: Z gives
    // false, while clearing D below gives true. Numbers count from 0 for A, so 24 is Y and 3 is D.
    EXPECT_FALSE(Manager->AudioGraphicData_AllowedDriveSet("Z:", true));
    EXPECT_FALSE(Manager->AudioGraphicData_AllowedDrive("Z:"));
    EXPECT_FALSE(Manager->AudioGraphicData_AllowedDriveSet(24, true));
    EXPECT_TRUE(Manager->AudioGraphicData_AllowedDriveSet(3, false));
    EXPECT_FALSE(Manager->AudioGraphicData_AllowedDrive("D"));
}

TEST_F(MediaSettings, DefaultsAllowEveryUsableDrive) {
    Manager->AudioGraphicData_AllowedDrive_SetToDefault();
    EXPECT_TRUE(Manager->AudioGraphicData_AllowedDrive("C"));
    EXPECT_TRUE(Manager->AudioGraphicData_AllowedDrive("N"));
    EXPECT_FALSE(Manager->AudioGraphicData_AllowedDrive("E"));
    // One entry per letter, in order, so index 2 is C and 4 is E. The assertion stops the test
    // before a shorter list is indexed.
    ASSERT_EQ(Manager->DrivesList().size(), 26u);
    EXPECT_EQ(Manager->DrivesList()[2].Text, "C:\\");
    EXPECT_EQ(Manager->DrivesListWithInfos()[4].DriveType, DRIVE_CDROM);
}

TEST_F(MediaSettings, CheckListRoundTrip) {
    Manager->AudioGraphicData_AllowedDrive_SetToDefault();
    TDriveCheckList list;
    Manager->AudioGraphicData_DrivesListToCheckListBox(&list);
    ASSERT_EQ(list.Items.size(), 26);
    EXPECT_EQ(list.Items[3], "D:\\ [test]");
    EXPECT_TRUE(list.Checked[3]);
    // Z is a fixed drive but has no flag, so its row stays unchecked even after the defaults.
    EXPECT_FALSE(list.Checked[25]);
    list.Checked[3] = false;
    Manager->AudioGraphicData_CheckListBoxToDrivesList(&list);
    EXPECT_FALSE(Manager->AudioGraphicData_AllowedDrive("D:\\x.wav"));
    Manager->AudioGraphicData_DrivesListToCheckListBox(nullptr);  // nothing to fill
}

TEST_F(MediaSettings, SaveAndLoad) {
    // With an older version in the ini the stored undo depth would give way to the default, as the
    // next test shows.
    IniSoftwareVersion = SoftwareVersion;
    TGlobalMediaManagerSettings& s = Manager->GlobalSettings;
    s.MaxUndo = 50;
    s.MaxVersions = 7;
    s.Transparency_Dialogs = 200;
    s.AFD_FUEnd = 1500;
    s.ACC_FitCommandLengthToVideo_MaxLength = 90000;
    Manager->SetUpdatePlayback_FreqeqncyMS(10);
    Manager->AudioGraphicData_AllowedDriveSet(2, false);
    Manager->SaveSettings();

    // Everything saved is now set to something else, so a match after loading can only come from
    // the ini. The reference still names the manager's own settings, so this assignment resets
    // them in place.
    s = TGlobalMediaManagerSettings{};
    Manager->SetUpdatePlayback_FreqeqncyMS(5);
    Manager->AudioGraphicData_AllowedDriveSet(2, true);
    Manager->LoadSettings();
    EXPECT_EQ(s.MaxUndo, 50);  // the user's undo depth is kept
    EXPECT_EQ(s.MaxVersions, 7);
    EXPECT_EQ(s.Transparency_Dialogs, 200);
    EXPECT_EQ(s.AFD_FUEnd, 1500);
    EXPECT_EQ(s.ACC_FitCommandLengthToVideo_MaxLength, 90000);
    EXPECT_EQ(Manager->UpdatePlayback_FreqeqncyMS(), 10);
    EXPECT_FALSE(Manager->AudioGraphicData_AllowedDrive("C"));
}

TEST_F(MediaSettings, OlderOrOutOfRangeSettings) {
    GlobalIni_WriteInteger(cSection, "Undo_MaxUndo", 50);
    GlobalIni_WriteInteger(cSection, "ACC_FitCommandLengthToVideo_MaxLength", 1000);
    GlobalIni_WriteInteger(cSection, "UpdatePlayback_FreqMS", 800);
    GlobalIni_WriteInteger(cSection, "TransparencyByte_Dialogs", 999);
    // Version 479 makes the load drop the stored undo depth of 50 for the default. The period of
    // 800 is cut to 500 and the transparency of 999 to 255.
    IniSoftwareVersion = 479;
    Manager->LoadSettings();
    EXPECT_EQ(Manager->GlobalSettings.MaxUndo, cDefaultMaxUndo);
    EXPECT_EQ(Manager->GlobalSettings.ACC_FitCommandLengthToVideo_MaxLength, 36000000);
    EXPECT_EQ(Manager->UpdatePlayback_FreqeqncyMS(), 500);
    EXPECT_EQ(Manager->GlobalSettings.Transparency_Dialogs, 255);

    // With the current version the stored depth is used but limited from below: -3 becomes 0, not
    // the default.
    GlobalIni_WriteInteger(cSection, "Undo_MaxUndo", -3);
    IniSoftwareVersion = SoftwareVersion;
    Manager->LoadSettings();
    EXPECT_EQ(Manager->GlobalSettings.MaxUndo, 0);
}
