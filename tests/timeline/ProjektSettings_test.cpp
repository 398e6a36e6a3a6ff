// Per-project transport settings: comparison, activation, load and save.

#include "TransportTestDoubles.h"

#include "project/Datei_SectionItem.h"
#include "services/MainWindowServices.h"

#include <future>
#include <thread>

using namespace transporttest;

namespace {

// Lengths here are multiples of this. Five minutes make 5 * 60 * 10000000 = 3000000000, more than
// a 32-bit int holds, hence int64_t.
constexpr int64_t cSettingsSecond = 10000000;

// Each test starts with the project's own settings equal to those in force in the manager.
// Activate therefore finds no difference until the test edits something, and whatever it does
// afterwards is due to that edit.
class ProjectSettings : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        Tab.Settings->CopyDataFrom(*Manager->ProjectSettings);
    }
    void TearDown() override {
        // The timeout is static and outlives the fixture. Restoring it here, not at the end of the
        // test that lowers it, also covers a test that ends early.
        TGlobalMediaManager::PlaybackSectionTimeOutMS.store(10000);
        TransportFixture::TearDown();
    }

    QString FilePath(const QString& Name) const { return DataRoot.filePath(Name); }

    // Writes one section "GlobalMediaManager" with the given items.
    void WriteProjectFile(const QString& Path, const QList<QPair<QString, QString>>& Items) {
        // Only the listed keys get into the file, so a test decides which values LoadValues has to
        // fill in for itself.
        TSectionItemDatei file;
        file.SetDateiName(Path);
        ASSERT_TRUE(file.SetMode(pdmWriting));
        for (const auto& [item, value] : Items) file.WriteString("GlobalMediaManager", item, value);
        ASSERT_TRUE(file.ResetMode());
    }

    // Loads a project file into a fresh settings object.
    std::unique_ptr<TProjektSettingsClass> Load(const QString& Path, double Version = 6.00) {
        // The object is separate from the manager's, so loading can be checked without activating
        // anything. A failed open is reported with EXPECT, because a function that returns a value
        // can't use ASSERT.
        auto settings = std::make_unique<TProjektSettingsClass>();
        TSectionItemDatei file;
        file.SetDateiName(Path);
        EXPECT_TRUE(file.SetMode(pdmReading));
        file.Version_Merker = Version;
        settings->LoadValues(file);
        file.ResetMode();
        return settings;
    }
};

}  // namespace

TEST_F(ProjectSettings, SameDataAsNoticesEveryEditedValue) {
    TProjektSettingsClass& base = *Tab.Settings;
    // Some edits add to or invert the present value and so differ from any start; the others set a
    // fixed value and rely on the fixture not holding it already.
    const std::pair<const char*, std::function<void(TProjektSettingsClass&)>> edits[] = {
        {"sync mode", [](auto& s) { s.ProjectSettings.SyncMode = SyncTo_SoundCard; }},
        {"grid", [](auto& s) { s.ProjectSettings.Grid_Length += 1; }},
        {"fade-down start", [](auto& s) { s.ProjectSettings.AFD_FDStart = -2000; }},
        {"project length", [](auto& s) { s.SetProjectLength(s.ProjectLength() + cSettingsSecond); }},
        {"sample format", [](auto& s) { s.WaveMixerSettings.BitsPerSampleFormat = abps32bitFloat; }},
        {"sample rate", [](auto& s) { s.WaveMixerSettings.SampleRate = 48000; }},
        {"track name", [](auto& s) { s.WaveMixerSettings.TrackData[7].TrackName = "Voice"; }},
        {"player B volume", [](auto& s) { s.WaveMixerSettings.VolumeFactorForWavePlayerNr[1] = 0.5; }},
        {"control track", [](auto& s) { s.ControlManagerSettings.Enabled = !s.ControlManagerSettings.Enabled; }},
        {"screen enabled",
         [](auto& s) {
             // The edit works on a local copy, so it reaches the settings only through the setter.
             TMirevoManagerSettings m = s.MirevoManagerSettings();
             m.Enabled = !m.Enabled;
             s.SetMirevoManagerSettings(m);
         }},
        {"device name",
         [](auto& s) {
             TMirevoManagerSettings m = s.MirevoManagerSettings();
             // A high index shows that the comparison goes well beyond the first devices.
             m.ObjectDeviceCustomSettings[299].DevName = "Back wall";
             s.SetMirevoManagerSettings(m);
         }},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        // A new copy for each edit keeps the edits from adding up; otherwise one noticed value
        // would hide a later one that is not compared.
        TProjektSettingsClass copy;
        copy.CopyDataFrom(base);
        // Equality before the edit proves that the difference found afterwards comes from the edit
        // alone.
        ASSERT_TRUE(copy.SameDataAs(&base));
        edit(copy);
        EXPECT_FALSE(copy.SameDataAs(&base));
        // Both directions are checked, since each object runs its own comparison.
        EXPECT_FALSE(base.SameDataAs(&copy));
    }
    // A null pointer is accepted and counts as different.
    EXPECT_FALSE(base.SameDataAs(nullptr));
}

TEST_F(ProjectSettings, ActivateAppliesOnlyWhatChanged) {
    Manager->SetStatus(msPlaying);
    // The count is taken after the transport has started, so the checks below measure only what
    // Activate adds.
    const int applied = Mirevo->SettingsApplied;
    EXPECT_FALSE(Tab.Settings->Activate(false));
    EXPECT_TRUE(
        Logged("Activating settings of project [show.ZEL_Project_mirevo_zuzezuvo]... unchanged: nothing done ;)"));
    EXPECT_EQ(Mirevo->SettingsApplied, applied);
    // Emptying the journal makes sure that a stop found below belongs to the next activation.
    Journal.Entries.clear();

    Tab.Settings->ProjectSettings.Grid_Length = 5 * cSettingsSecond;
    Tab.Settings->WaveMixerSettings.BitsPerSampleFormat = abps24bitInt;
    EXPECT_TRUE(Tab.Settings->Activate(false));
    EXPECT_EQ(Manager->Grid_Length(), 5.0 * cSettingsSecond);
    EXPECT_EQ(Mixer->Settings.BitsPerSampleFormat, abps24bitInt);
    // Two values changed, yet the settings are applied once per activation, not once per value.
    EXPECT_EQ(Mirevo->SettingsApplied, applied + 1);
    // The transport was stopped for it and plays on.
    EXPECT_TRUE(Journal.Entries.contains("audio Stopped"));
    EXPECT_EQ(Manager->Status(), msPlaying);

    // With true the settings are applied even though nothing differs any more, and the call
    // reports success.
    EXPECT_TRUE(Tab.Settings->Activate(true));
    EXPECT_EQ(Mirevo->SettingsApplied, applied + 2);
}

// A length edited alone reaches the project and the settings in force; the
// engines, which hold nothing of it, are neither stopped nor set again.
TEST_F(ProjectSettings, EditedProjectLengthReachesTheProjectAndLeavesTheEngines) {
    Manager->SetStatus(msPlaying);
    const int applied = Mirevo->SettingsApplied;
    Journal.Entries.clear();
    Tab.Settings->SetProjectLength(5 * 60 * cSettingsSecond);
    EXPECT_TRUE(Tab.Settings->Activate(false));
    // The length is written to the project and, below, to the settings in force, without going
    // through the engines.
    EXPECT_EQ(Tab.Project->ProjektLength(), 5 * 60 * cSettingsSecond);
    EXPECT_EQ(Manager->ProjectSettings->ProjectLength(), 5 * 60 * cSettingsSecond);
    EXPECT_TRUE(Logged("Activating settings of project [show.ZEL_Project_mirevo_zuzezuvo]... OK"));
    EXPECT_EQ(Mirevo->SettingsApplied, applied);
    EXPECT_FALSE(Journal.Entries.contains("audio Stopped"));
    EXPECT_EQ(Manager->Status(), msPlaying);
    EXPECT_FALSE(Tab.Settings->Activate(false)) << "the length is in force now";

    // With another value changed too the engines are set as before.
    Journal.Entries.clear();
    Tab.Settings->SetProjectLength(6 * 60 * cSettingsSecond);
    Tab.Settings->ProjectSettings.Grid_Length = 3 * cSettingsSecond;
    EXPECT_TRUE(Tab.Settings->Activate(false));
    EXPECT_EQ(Tab.Project->ProjektLength(), 6 * 60 * cSettingsSecond);
    // One more than at the start: the activation with only a new length added nothing to the
    // count.
    EXPECT_EQ(Mirevo->SettingsApplied, applied + 1);
    EXPECT_TRUE(Journal.Entries.contains("audio Stopped"));
    EXPECT_EQ(Manager->Status(), msPlaying);
}

// A second thread holds the playback section, so Activate gives up and leaves the old settings in
// force. Once the section is free, idle processing applies the edit without another call to
// Activate.
TEST_F(ProjectSettings, ActivationThatCannotReachTheEnginesIsRetried) {
    // Activate now gives up after 20 ms; with the usual 10000 the test would wait ten seconds.
    TGlobalMediaManager::PlaybackSectionTimeOutMS.store(20);
    // The first promise tells the test that the section is really held before it calls Activate;
    // the second keeps it held until the checks on the failed attempt are done.
    std::promise<void> entered, release;
    std::thread reader([&] {
        ASSERT_TRUE(TGlobalMediaManager::EnterCriticalSection_Playback(false, -1));
        entered.set_value();
        release.get_future().wait();
        TGlobalMediaManager::LeaveCriticalSection_Playback(false);
    });
    entered.get_future().wait();

    const double gridInForce = Manager->Grid_Length();
    Tab.Settings->ProjectSettings.Grid_Length = 7 * cSettingsSecond;
    // False has two meanings: nothing to do, as in the tests above, or, as here, the engines could
    // not be reached.
    EXPECT_FALSE(Tab.Settings->Activate(false));
    EXPECT_EQ(Manager->Grid_Length(), gridInForce);
    // The settings in force must still differ from the edited ones. Had they been copied before
    // the section was entered, a retry would find nothing to do.
    EXPECT_FALSE(Manager->ProjectSettings->SameDataAs(Tab.Settings.get()));

    release.set_value();
    // Joining first guarantees that the section has been left before the retry runs.
    reader.join();
    // The test clock is moved on by hand, so the retry needs no real waiting.
    Clock->Advance(1000);
    Idle();
    EXPECT_EQ(Manager->Grid_Length(), 7.0 * cSettingsSecond);
    EXPECT_TRUE(Manager->ProjectSettings->SameDataAs(Tab.Settings.get()));
}

TEST_F(ProjectSettings, CopyFromTransportMarksTheProjectDirtyOnlyOnChange) {
    // Matching the lengths first keeps a differing length from counting as a change in the copy
    // that follows.
    Tab.Settings->SetProjectLength(Tab.Project->ProjektLength());
    Tab.Settings->CopyFromGMM(true);
    EXPECT_FALSE(Tab.Project->FileDirty());

    // The rate is changed in the mixer, not in the project's settings, so the copy has to fetch it
    // from there.
    Mixer->Settings.SampleRate = 96000;
    Tab.Settings->CopyFromGMM(true);
    EXPECT_EQ(Tab.Settings->WaveMixerSettings.SampleRate, 96000);
    EXPECT_TRUE(Tab.Project->FileDirty());
}

TEST_F(ProjectSettings, SaveAndLoadRoundTrip) {
    TProjectSettings& s = Tab.Settings->ProjectSettings;
    s.SyncMode = SyncTo_PCClock;
    // The limits differ from those a file without these keys gives (0 and 2), so a value that was
    // not written would show up in the comparison.
    s.Playbackrate_Min = -0.75;
    s.Playbackrate_Max = 4.0;
    s.Playbackrate_Backwards_Default = -0.25;
    s.Playbackrate_Vorwards_Slowmotion_Default = 0.125;
    s.Grid_Length = 2500000.0;
    s.Grid_Offset = 1234;
    s.XFine_Length = 20000.0;
    s.YFine_Multiplikator = 0.05;
    s.AFD_Volume = 300;
    s.AFD_FDStart = -1500;
    s.ACC_ImageFadeTime = 1500;
    s.ACC_FitCommandLengthToVideo = false;
    s.ACC_FitCommandLengthToVideo_MaxLength = 60000;

    const QString path = FilePath("roundtrip.ZEL_Project_mirevo_zuzezuvo");
    {
        // The inner block ends the writing object's life before Load opens the same path.
        TSectionItemDatei file;
        file.SetDateiName(path);
        ASSERT_TRUE(file.SetMode(pdmWriting));
        Tab.Settings->SaveValues(file);
        ASSERT_TRUE(file.ResetMode());
    }
    // The pointer is kept to show that LoadValues does not exchange the manager's settings object
    // either.
    TProjektSettingsClass* inForce = Manager->ProjectSettings;
    const auto loaded = Load(path);
    EXPECT_EQ(loaded->ProjectSettings, s);
    // Loading leaves the settings in force alone.
    EXPECT_EQ(Manager->ProjectSettings, inForce);
    EXPECT_NE(Manager->Grid_Length(), 2500000.0);
}

TEST_F(ProjectSettings, LoadingOlderOrIncompleteFiles) {
    const QString incomplete = FilePath("incomplete.ZEL_Project_mirevo_zuzezuvo");
    // Both values lie below their lower limits: 0.5 is raised to 1 and 5000 to 10000. The playback
    // rates are left out on purpose.
    WriteProjectFile(incomplete, {{"Grid_Length", "0.5"}, {"XFine_Length", "5000"}});
    auto settings = Load(incomplete);
    EXPECT_EQ(settings->ProjectSettings.Playbackrate_Min, 0.0);  // no backward play
    EXPECT_EQ(settings->ProjectSettings.Playbackrate_Max, 2.0);
    EXPECT_EQ(settings->ProjectSettings.Grid_Length, 1.0);
    EXPECT_EQ(settings->ProjectSettings.XFine_Length, 10000.0);

    const QString older = FilePath("older.ZEL_Project_mirevo_zuzezuvo");
    WriteProjectFile(older, {{"Grid_Length", "5000000"}, {"Playbackrate_Min", "-1"}});
    settings = Load(older, 4.90);
    // Read as version 4.90, a grid of 5000000 comes back as 10000000, while the rate of -1 is
    // taken as written.
    EXPECT_EQ(settings->ProjectSettings.Grid_Length, 10000000.0);
    EXPECT_EQ(settings->ProjectSettings.Playbackrate_Min, -1.0);
    // A new object may play backwards.
    EXPECT_EQ(TProjektSettingsClass().ProjectSettings.Playbackrate_Min, -1.0);
}

// SaveValues also keeps these defaults outside the project file. The second file has no such key,
// yet loading it gives the value saved with the first, so the save has to come before that load.
TEST_F(ProjectSettings, NewCommandDefaultsAreSharedByAllProjects) {
    Tab.Settings->ProjectSettings.ACC_ImageShowTime = 4321;
    const QString first = FilePath("first.ZEL_Project_mirevo_zuzezuvo");
    {
        TSectionItemDatei file;
        file.SetDateiName(first);
        ASSERT_TRUE(file.SetMode(pdmWriting));
        Tab.Settings->SaveValues(file);
        ASSERT_TRUE(file.ResetMode());
    }
    const QString second = FilePath("second.ZEL_Project_mirevo_zuzezuvo");
    WriteProjectFile(second, {{"Grid_Length", "10000000"}});
    EXPECT_EQ(Load(second)->ProjectSettings.ACC_ImageShowTime, 4321);
}

// Values below a limit are raised to it, not refused, and the project becomes dirty only if the
// resulting value differs from the old one.
TEST_F(ProjectSettings, GridAndFineStepLimits) {
    Manager->SetGrid_Length(0.5);
    EXPECT_EQ(Manager->Grid_Length(), 1.0);
    EXPECT_TRUE(Tab.Project->FileDirty());
    // The flag is cleared so that the next check sees only the effect of the second call.
    Tab.Project->SetFileDirty(false);
    Manager->SetGrid_Length(0.25);  // stays 1: no change
    EXPECT_FALSE(Tab.Project->FileDirty());
    Manager->SetGrid_Offset(-5);
    EXPECT_EQ(Manager->Grid_Offset(), 0);
    Manager->SetXFine_Length(5000);
    EXPECT_EQ(Manager->XFine_Length(), 10000.0);
}

TEST_F(ProjectSettings, EditParametersModeCycles) {
    QList<int> cursors;
    // The services are read, changed in one callback and set again, so the other callbacks stay as
    // they were.
    TMainWindowServices services = MainWindowServices();
    services.SetCursorOfTrackUnderMouse = [&](int Cursor) { cursors.append(Cursor); };
    SetMainWindowServices(services);
    QList<TEditParametersMode> modes;
    for (int i = 0; i < 4; ++i) {
        // With three values the cycle has four steps: each value alone, then all together. The
        // first call already gives value 0.
        Manager->SwitchToNext_EditParametersMode(3);
        modes.append(Manager->EditParametersMode());
    }
    EXPECT_EQ(modes, QList<TEditParametersMode>({epmValue_0, epmValue_1, epmValue_2, epmValues_ALL}));
    // The cursor numbers do not rise with the mode, so they can't be worked out by adding the mode
    // to a base.
    EXPECT_EQ(cursors, QList<int>({162, 161, 163, 160}));
    // The mode is not project data; switching it must not ask for a save.
    EXPECT_FALSE(Tab.Project->FileDirty());
}
