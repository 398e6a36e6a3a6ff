// The program's project-lifecycle wiring against the main window, a real wave
// mixer and the wave track: "Open / New project..." with a new name asks the
// track counts and shows the project settings on their screen page; a project
// file of a version that stored sample counts opens with every command at its
// converted times; the command-list, macro and undo entries follow the
// transport.

#include "app/App_ProjectLifecycle.h"
#include "app/App_Transport.h"
#include "app/App_Wave.h"
#include "services/AudioServices.h"
#include "services/SearchPathServices.h"
#include "services/TransportServices.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"

#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "audio/forms/Wave_SpurControl.h"
#include "foundation/Global_Formatting.h"
#include "foundation/forms/NewMPSettings_DLG.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/ProjektSettings_DLG.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/MacroFile.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "project/Undo_Manager.h"
#include "support/ServicesFill.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "support/TestWidgets.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "timeline_forms/TimelineFixture.h"

#include <QtCore/qscopeguard.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

#include "audio/AudioStreamReaderTestSupport.h"
#include "audio/DiskPlaybackRig.h"
#include "services/MainWindowServices.h"

namespace {

// Drives project opening through the main window and reads back the project, tracks, commands and
// dialogs that result. Project files are written under DataRoot and opened by Sheet_Open, while
// new names go through the menu action, whose modal dialogs are answered by a timer. The fixture
// fills process-wide service tables around a wave mixer and puts its copies back afterwards. Two
// tests swap in recording entries to check when repaint, freeze wait and unload happen. Project
// times count 10,000,000 units to the second, so one unit is 100 ns.
constexpr int64_t cLifecycleSec = 10000000;
const QString cLifecycleExt = QStringLiteral(".ZEL_Project_mirevo_zuzezuvo");

// Each saved table is copied before SetUp changes that table, but after the timeline environment
// is set up. TearDown therefore returns to the tables as the environment left them.
class ProjectLifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        tltest::SetUpTimelineEnvironment();
        RegisterWaveCommandClasses();
        RegisterCommandClasses();
        // The old project file below names its tracks' type by this class's name, so the class is
        // registered before a window can open a project.
        RegisterSpurControlClass(&WaveSpurControlClass());
        SavedProject = SearchPathServices();
        SavedTransport = TransportServices();
        TSearchPathServices project = SearchPathServices();
        // The table is copied, one entry replaced and the whole written back, which keeps the
        // entries the environment filled.
        project.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(project);
        SavedTracks = MainWindowServices();
        SavedAudio = AudioServices();
        // The wave mixer's sample conversion of older files, as the program
        // fills it; the rig's own entries follow.
        InstallAudioServices();
        // A fatal failure here skips the rest of SetUp and the test body, but gtest still calls
        // TearDown.
        ASSERT_TRUE(Rig.Start(&WaveCommands_UpdateMixerStreams));
        CreateGlobalMehrspurProjektDateiManager();
        CreateProjektSettingsDialog();
        NewMPSettingsDLG = new TNewMPSettingsDLG;
        InstallProjectLifecycle();
        zeltest::ApplyFill(&FillTransportEntries, &TransportServices, &SetTransportServices);
        Window = std::make_unique<TFormMehrspurEditor>();
        // The tabs as the main window's wiring opens them.
        TMainWindowServices tabs = MainWindowServices();
        // The entry captures the fixture and looks at Window when it is called, so it must not be
        // used after TearDown has released the window. The result of Sheet_Open is dropped.
        tabs.Sheet_Open = [this](const QString& FileName) { Window->Sheet_Open(FileName, true); };
        SetMainWindowServices(tabs);
    }

    void TearDown() override {
        // The window was made last and goes first: its tracks work with the mixer, and its actions
        // with the dialogs and the project manager freed below.
        Window.reset();
        FreeProjektSettingsDialog();
        delete NewMPSettingsDLG;
        // The pointer is global and outlives the test, so it must not keep the address of the
        // deleted dialog.
        NewMPSettingsDLG = nullptr;
        FreeGlobalMehrspurProjektDateiManager();
        Rig.Stop();
        // The tables go back after the rig has stopped, because the rig put entries of its own
        // into them.
        SetSearchPathServices(SavedProject);
        SetTransportServices(SavedTransport);
        SetMainWindowServices(SavedTracks);
        SetAudioServices(SavedAudio);
    }

    // Null when no control is active, so callers assert the result before using it.
    TMehrSpurProjekt* ActiveProject() {
        TMehrSpurControl* control = Window->ActiveMehrSpurControl();
        return control ? control->MehrSpurProjektPtr() : nullptr;
    }

    zeltest::ScopedDataRoot DataRoot;
    wavemixertest::TDiskPlaybackRig Rig;
    // A reference to the rig's pointer, not a copy: it is bound before Rig.Start runs and still
    // shows the mixer made there. Rig must stay declared above it, as members are initialised in
    // declaration order.
    TWaveMixer*& Mixer = Rig.Mixer;
    std::unique_ptr<TFormMehrspurEditor> Window;
    TSearchPathServices SavedProject;
    TTransportServices SavedTransport;
    TMainWindowServices SavedTracks;
    TAudioServices SavedAudio;
};

// Pixels of exactly that colour in Image.
int PixelsOf(const QImage& Image, QRgb Colour) {
    int n = 0;
    // Both colours are cut to their lower 24 bits, so alpha does not count: qRgb(0x40, 0xA0, 0x40)
    // is 0xFF40A040 and is compared as 0x40A040.
    for (int y = 0; y < Image.height(); ++y)
        for (int x = 0; x < Image.width(); ++x)
            if ((Image.pixel(x, y) & 0xFFFFFFu) == (Colour & 0xFFFFFFu)) ++n;
    return n;
}

TEST_F(ProjectLifecycle, NewProjectAsksTheTracksThenShowsTheScreenSettings) {
    ASSERT_NE(Mixer, nullptr);
    // With every address muted beforehand, an address found open later must have been opened by
    // the new tracks.
    for (int a = 0; a < TWaveMixer::AddressCount; ++a) Mixer->SetMutedForAddress(a, true);
    const QString name = DataRoot.filePath(QStringLiteral("fresh") + cLifecycleExt);
    Window->show();

    // The file dialog takes a name that does not exist yet; the track
    // dialog that follows is photographed and confirmed with three wave
    // tracks and nothing else.
    QImage tracksPicture;
    bool fileDialogSeen = false;
    bool tracksSeen = false;
    // The menu action does not return while its modal dialogs are open. The timer belongs to this
    // thread and fires inside the dialogs' own event loops, which lets the test answer them.
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        // Null between two dialogs; qobject_cast then gives null as well and the tick does
        // nothing.
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            fileDialogSeen = true;
            zeltest::ChooseFile(*files, name);
        } else if (auto* tracks = qobject_cast<TForm_NewMPSettingsDLG*>(modal)) {
            tracksSeen = true;
            // The picture is taken before the numbers are changed, so it shows the dialog as it
            // opened.
            tracksPicture = tracks->grab().toImage();
            tracks->SpinEdit_NAudioTracks->setValue(3);
            tracks->SpinEdit_NControlTrack->setValue(0);
            tracks->SpinEdit_NMirevoObjectTracks->setValue(0);
            // Clicked last, since the confirmed dialog is read for the three numbers set above.
            tracks->Button_OK->click();
        }
    });
    driver.start();
    Window->Action_Project_Open->trigger();
    driver.stop();

    // These checks are fatal because the picture and the tracks tested below come from the two
    // dialogs.
    ASSERT_TRUE(fileDialogSeen);
    ASSERT_TRUE(tracksSeen);
    ASSERT_FALSE(tracksPicture.isNull());
    EXPECT_TRUE(tracksPicture.save(zeltest::screenshotPath(QStringLiteral("new_project_tracks"))));
    // The dialog shows the program's wave track icon (green) and the plain
    // track icon (grey) beside its numbers.
    EXPECT_GT(PixelsOf(tracksPicture, qRgb(0x40, 0xA0, 0x40)), 50);
    EXPECT_GT(PixelsOf(tracksPicture, qRgb(0xC0, 0xC0, 0xC0)), 50);

    TMehrSpurProjekt* project = ActiveProject();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->ProjektDateiName(), name);
    // A new project counts as changed from the start. Its default length is 60 s, or 600,000,000
    // units.
    EXPECT_TRUE(project->FileDirty());
    EXPECT_EQ(project->ProjektLength(), 60 * cLifecycleSec);
    TMehrSpurControl* control = Window->ActiveMehrSpurControl();
    // Three wave tracks plus zero of the other two kinds give exactly three.
    ASSERT_EQ(control->TrackCount(), 3);
    for (int i = 0; i < 3; ++i) {
        TCustomSpurControl* track = control->GetTrackCtrl(i);
        ASSERT_NE(track, nullptr);
        // Track classes are compared by the address of their class object, so an equal-looking
        // copy would not pass.
        EXPECT_EQ(&track->SpurControlClass(), &WaveSpurControlClass()) << i;
        // Track addresses count from 0 while the mixer is asked for i + 1: tracks 0, 1 and 2 must
        // have opened mixer addresses 1, 2 and 3.
        EXPECT_EQ(track->Address(), i);
        // Each new wave track has its address heard by the mixer.
        EXPECT_FALSE(Mixer->MutedForAddress(i + 1)) << i;
    }

    // The project settings follow on their screen page.
    ASSERT_NE(ProjektSettingsDialog, nullptr);
    // The global wrapper exists from SetUp on, but its form is a separate pointer that can be
    // null, hence the second check.
    TForm_ProjektSettingsDialog* settings = ProjektSettingsDialog->Form_ProjektSettingsDialog;
    ASSERT_NE(settings, nullptr);
    // The menu action has already returned and the driver is stopped, so the settings window does
    // not hold up the caller as the two dialogs did.
    EXPECT_TRUE(settings->isVisible());
    QTabWidget* pages = settings->PageControl_ProjectSettings;
    EXPECT_TRUE(pages->tabText(pages->currentIndex()).contains(QStringLiteral("Screen")))
        << pages->tabText(pages->currentIndex()).toStdString();
    settings->close();
}

// The file name is accepted and the second dialog refused, so the open is broken off between its
// two questions.
TEST_F(ProjectLifecycle, CancelledTracksDialogOpensNoNewProject) {
    const QString name = DataRoot.filePath(QStringLiteral("cancelled") + cLifecycleExt);
    Window->show();
    QTimer driver;
    driver.setInterval(10);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            zeltest::ChooseFile(*files, name);
        } else if (auto* tracks = qobject_cast<TForm_NewMPSettingsDLG*>(modal)) {
            tracks->Button_Cancel->click();
        }
    });
    driver.start();
    Window->Action_Project_Open->trigger();
    driver.stop();

    // Nothing was asked of the settings and no track was made.
    TForm_ProjektSettingsDialog* settings = ProjektSettingsDialog->Form_ProjektSettingsDialog;
    // A settings form that was never made passes too, as does one that exists but is hidden.
    EXPECT_TRUE(!settings || !settings->isVisible());
    TMehrSpurControl* control = Window->ActiveMehrSpurControl();
    // Either no tab at all or a tab without tracks is accepted.
    EXPECT_TRUE(!control || control->TrackCount() == 0);
}

// One wave reference as a version of 4.53 stored it: times in samples.
struct TOldWaveReference {
    int Address;
    // The same seconds feed both sides of the test: samples() turns them into the file's counts,
    // position() into the times expected after loading.
    double Start, Duration, FadeIn, FadeOut, PlayFrom;  // seconds
};

TEST_F(ProjectLifecycle, OldProjectOpensWithEveryCommandAtItsConvertedTimes) {
    ASSERT_NE(Mixer, nullptr);
    // The stored sample counts are counted at the wave mixer's rate while the
    // file is read: the rate of a new tab's settings.
    const int rate = 44100;
    // The cast drops fractions, so each time in the table is a whole number of samples at this
    // rate: 1.25 s is 55,125 samples and must load as 12,500,000 units. A time between two samples
    // would not come back exactly.
    const auto samples = [](double Seconds) { return QString::number(int64_t(Seconds * rate)); };
    const TOldWaveReference stored[] = {
        {0, 1.0, 0.5, 0.1, 0.2, 2.0},
        {1, 3.0, 1.25, 0.0, 0.05, 0.0},
        {0, 10.0, 2.0, 0.25, 0.0, 0.5},
    };

    // The references play a file long enough for every play-from position.
    const QString wave = DataRoot.filePath(QStringLiteral("silence.wav"));
    // The file lasts 3 s. The furthest any reference reads is 2.5 s: 2.0 + 0.5 for the first and
    // 0.5 + 2.0 for the third.
    ASSERT_TRUE(readertest::WriteWav(wave, rate, 1, 3 * rate, [](int64_t, int) { return 0.0; }));
    const QString name = DataRoot.filePath(QStringLiteral("old") + cLifecycleExt);
    {
        TSectionItemDatei file;
        file.SetDateiName(name);
        ASSERT_TRUE(file.PrepareWriting());
        // The version marks the times that follow as sample counts; the files of the later tests
        // carry 6.00 instead.
        file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("4.53"));
        // 90 s are 3,969,000 samples here and must be read back as 900,000,000 units.
        file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("Length"), samples(90.0));
        // Must agree with the number of TrackInfos sections written below; addresses 0 and 1 are
        // the ones the stored references use.
        file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("2"));
        for (int i = 0; i < 2; ++i) {
            const QString section = QStringLiteral("TrackInfos_%1").arg(i);
            file.WriteString(section, QStringLiteral("Type"),
                             QString::fromLatin1(WaveSpurControlClass().ClassRef().ClassName));
            file.WriteInteger(section, QStringLiteral("Address"), i);
        }
        file.WriteInteger(QStringLiteral("Project_Globals"), QStringLiteral("CommandCount"),
                          int64_t(std::size(stored)));
        for (size_t k = 0; k < std::size(stored); ++k) {
            const TOldWaveReference& c = stored[k];
            const QString section = QStringLiteral("Command_%1").arg(k);
            file.WriteInteger(section, QStringLiteral("Type"), TWaveReferenceCommand::Class().CommandClass_GUID());
            // Numbered from 1 in table order, so a loaded command can be matched to its row
            // whatever order the command lists give.
            file.WriteInteger(section, QStringLiteral("CommandGUID"), int64_t(k + 1));
            file.WriteInteger(section, QStringLiteral("Address"), c.Address);
            file.WriteString(section, QStringLiteral("StartTime"), samples(c.Start));
            file.WriteString(section, QStringLiteral("Duration"), samples(c.Duration));
            file.WriteString(section, QStringLiteral("FadeIn"), samples(c.FadeIn));
            file.WriteString(section, QStringLiteral("FadeOut"), samples(c.FadeOut));
            file.WriteString(section, QStringLiteral("PlayFromPosition"), samples(c.PlayFrom));
            file.WriteString(section, QStringLiteral("WaveFile"), wave);
        }
        // Checked so that a file that could not be finished fails here and not as a puzzling
        // result of the open.
        ASSERT_TRUE(file.ResetMode());
    }

    // Set up before the open so that its messages can be printed if references are missing.
    zeltest::LogCapture log;
    ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
    TMehrSpurProjekt* project = ActiveProject();
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->ProjektLength(), 90 * cLifecycleSec);

    std::map<int, TWaveReferenceCommand*> loaded;
    TCommandListmanager& lists = *project->CommandListManager();
    TCustomCommand* last = nullptr;
    // Passing 0 starts the walk and 1 continues it from last; null ends it. Commands of other
    // classes are passed over by the cast.
    for (TCustomCommand* c = lists.Commands(0, last); c; c = lists.Commands(1, last))
        if (auto* reference = dynamic_cast<TWaveReferenceCommand*>(c)) loaded[reference->CommandGUID()] = reference;
    // The map is keyed by GUID, so two commands with the same number would also make the count too
    // small. 0x0A puts each log text on its own line.
    ASSERT_EQ(loaded.size(), std::size(stored)) << log.Texts().join(QLatin1Char(0x0A)).toStdString();
    const auto position = [](double Seconds) { return int64_t(Seconds * cLifecycleSec); };
    for (size_t k = 0; k < std::size(stored); ++k) {
        SCOPED_TRACE(k);
        const TOldWaveReference& c = stored[k];
        // Checked before the lookup, because operator[] would insert a null pointer for a missing
        // key and the next line would use it.
        ASSERT_TRUE(loaded.count(int(k + 1)));
        const TWaveReferenceCommand* reference = loaded[int(k + 1)];
        EXPECT_EQ(reference->Address(), c.Address);
        EXPECT_EQ(reference->StartZeit(), position(c.Start));
        EXPECT_EQ(reference->Dauer(), position(c.Duration));
        EXPECT_EQ(reference->FadeIn(), position(c.FadeIn));
        EXPECT_EQ(reference->FadeOut(), position(c.FadeOut));
        EXPECT_EQ(reference->PlayFromPosition(), position(c.PlayFrom));
    }
}

TEST_F(ProjectLifecycle, CommandListAndMacroEntriesFollowTheTransport) {
    const TTransportServices& transport = TransportServices();
    // All five entries are checked first, as the calls below go straight through them.
    ASSERT_TRUE(transport.IsMacroLoading && transport.IsSaving && transport.SetIsModifiedWhileLoading &&
                transport.IsPlaying && transport.SetIsMacroLoading);

    // A macro load is seen by the transport's answer.
    transport.SetIsMacroLoading(true);
    EXPECT_TRUE(GlobalMediaManager->IsMacroLoading.load());
    EXPECT_TRUE(transport.IsMacroLoading());
    transport.SetIsMacroLoading(false);
    EXPECT_FALSE(transport.IsMacroLoading());

    // Set on the manager directly, so this checks the reading entry alone. Each flag is cleared
    // again at once, since the window is still to be torn down with this manager.
    GlobalMediaManager->IsProjectSaving = true;
    EXPECT_TRUE(transport.IsSaving());
    GlobalMediaManager->IsProjectSaving = false;
    EXPECT_FALSE(transport.IsSaving());

    transport.SetIsModifiedWhileLoading(true);
    EXPECT_TRUE(GlobalMediaManager->IsModifiedWhileLoading.load());
    transport.SetIsModifiedWhileLoading(false);
    EXPECT_FALSE(GlobalMediaManager->IsModifiedWhileLoading.load());

    // Nothing in this test starts playback.
    EXPECT_FALSE(transport.IsPlaying());
}

// The windows' periodic repaint is left to the event loop at the end of an
// open (it would draw every track of the new project once more before the
// open is over), while an audio reinit elsewhere still repaints when due.
TEST_F(ProjectLifecycle, OpenEndsWithoutTheAudioReinitsRepaint) {
    ASSERT_NE(GlobalMediaManager, nullptr);
    const QString name = DataRoot.filePath(QStringLiteral("repaint") + cLifecycleExt);
    {
        TSectionItemDatei file;
        file.SetDateiName(name);
        ASSERT_TRUE(file.PrepareWriting());
        file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("1"));
        file.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"),
                         QString::fromLatin1(WaveSpurControlClass().ClassRef().ClassName));
        // No commands and a single track keep the file small; the open still goes through the
        // audio reinit that is examined here.
        file.WriteInteger(QStringLiteral("Project_Globals"), QStringLiteral("CommandCount"), 0);
        ASSERT_TRUE(file.ResetMode());
    }

    // The master clock jumps a second ahead when a reinit begins, so its
    // repaint is due whatever repainted before.
    static std::atomic<int64_t> offset{0};
    // The clock and the recorders below are lambdas without captures and can reach these variables
    // only because they are static. For the same reason the values outlast a run and are reset
    // before use.
    static QElapsedTimer elapsed;
    static std::vector<QString> repaintsAfter;
    offset = 0;
    elapsed.start();
    repaintsAfter.clear();
    // The clock reads real milliseconds plus the offset, so adding 1000 moves it one second on
    // without waiting.
    SetGlobalHighPerformanceTimer(new THighPerformanceTimer(
        true, [] { return elapsed.elapsed() + offset.load(); }, 1000));
    const TGlobalLogCallback previous = GetGlobalLogCallback();
    SetGlobalLogCallback([](const QString& Text, bool AddToLog, const QString& Source, bool Redraw) {
        // The jump depends on this exact text, which is logged as a reinit begins. The message is
        // still passed on, so LogCapture can be searched afterwards.
        if (Text == QStringLiteral("GlobalMediaManager.AudioEngineGlobalReInit...")) offset += 1000;
        zeltest::LogCapture::Record(Text, AddToLog, Source, Redraw);
    });
    zeltest::LogCapture::Clear();
    const TWindowLayerServices savedWindows = WindowLayerServices();
    TWindowLayerServices windows = savedWindows;
    // The decision whether a repaint is due stays with the program's own function; only the
    // repaint itself is replaced by a recorder.
    windows.RedrawWindowsIfDue = [] { GlobalRedrawWindowsIfDue(); };
    // Stores the latest log text at the moment of each repaint. A repaint made right after a
    // reinit is therefore recorded with the reinit's closing message, which tells it from repaints
    // made at other points of the open.
    windows.RedrawWindows = [](bool) {
        const QStringList texts = zeltest::LogCapture::Texts();
        repaintsAfter.push_back(texts.isEmpty() ? QString() : texts.last());
    };
    SetWindowLayerServices(windows);
    // Also runs when a failed assertion leaves the test early, so the recorders do not stay
    // installed for later tests.
    const auto restore = qScopeGuard([&] {
        SetWindowLayerServices(savedWindows);
        SetGlobalLogCallback(previous);
        SetGlobalHighPerformanceTimer(nullptr);
    });
    const QString reinitDone = QStringLiteral("GlobalMediaManager.AudioEngineGlobalReInit OK");

    ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
    // Shows that a reinit did take place during the open; without it the count of zero below would
    // prove nothing.
    EXPECT_TRUE(zeltest::LogCapture::Contains(reinitDone));
    EXPECT_EQ(std::count(repaintsAfter.begin(), repaintsAfter.end(), reinitDone), 0);

    // The counter-check: a reinit outside an open, seen by the same recorder and clock, must
    // repaint exactly once. This rules out that the zero above came from a repaint that was not
    // due or not recorded.
    repaintsAfter.clear();
    EXPECT_TRUE(GlobalMediaManager->AudioEngineGlobalReInit(msStopped));
    EXPECT_EQ(std::count(repaintsAfter.begin(), repaintsAfter.end(), reinitDone), 1);
}

// A new tab and its multitrack control are made before the quiet bracket:
// the open's freeze is waited for with them in place and before the scene's
// objects are unloaded. A tab of the file open already is selected, after
// the same wait, inside the bracket.
TEST_F(ProjectLifecycle, TheNewTabIsMadeWhileTheFreezeIsCaptured) {
    const QString name = DataRoot.filePath(QStringLiteral("tabfirst") + cLifecycleExt);
    {
        TSectionItemDatei file;
        file.SetDateiName(name);
        ASSERT_TRUE(file.PrepareWriting());
        file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        file.WriteInteger(QStringLiteral("Project_Globals"), QStringLiteral("CommandCount"), 0);
        ASSERT_TRUE(file.ResetMode());
    }
    // Both replaced entries append here, so the list keeps the order in which the open calls them.
    QStringList events;
    const TVisualOutputServices saved = VisualOutputServices();
    const auto restore = qScopeGuard([&] { SetVisualOutputServices(saved); });
    TVisualOutputServices visual = saved;
    // Replaces the real wait and notes how far the open has come when it is reached. The tab
    // widget is found by its object name, and -1 stands for not found.
    visual.WaitForGlobalFreezeScreen = [&] {
        QTabWidget* tabs = Window->findChild<QTabWidget*>(QStringLiteral("PageControl_Dateien"));
        events << QStringLiteral("wait: %1 tab(s), control %2")
                      .arg(tabs ? tabs->count() : -1)
                      .arg(Window->ActiveMehrSpurControl() ? QStringLiteral("made") : QStringLiteral("none"));
    };
    visual.UnloadSceneObjects = [&] { events << QStringLiteral("unload"); };
    SetVisualOutputServices(visual);

    ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
    // Later waits or unloads are allowed; just the first two events are compared.
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events.mid(0, 2),
              QStringList({QStringLiteral("wait: 1 tab(s), control made"), QStringLiteral("unload")}));
    ASSERT_NE(ActiveProject(), nullptr);
    EXPECT_EQ(ActiveProject()->ProjektDateiName(), name);

    events.clear();
    // Null here means that no new tab was made, not that the open failed. The wait and the unload
    // still come in the same order.
    EXPECT_EQ(Window->Sheet_Open(name, true), nullptr);
    ASSERT_GE(events.size(), 2);
    EXPECT_EQ(events.mid(0, 2),
              QStringList({QStringLiteral("wait: 1 tab(s), control made"), QStringLiteral("unload")}));
    // The tab count confirms that the existing tab was used again.
    EXPECT_EQ(Window->findChild<QTabWidget*>(QStringLiteral("PageControl_Dateien"))->count(), 1);
}

}  // namespace
