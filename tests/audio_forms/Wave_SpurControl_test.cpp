// The wave track: its subtracks and command lists, the header's mute button
// and volume slider, which work on the wave mixer's address settings shared
// by every row of an address, the insert modes, the automatic volume
// reduction, dropped files and the waveplayer selection dialog.

#include "audio/forms/Wave_SpurControl.h"
#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "audio/WaveformCache.h"
#include "audio/forms/AudioSamplePeakDataViewer.h"
#include "audio/forms/SelectWaveplayer_DLG.h"
#include "audio/forms/WaveViewControl.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/forms/Form_Explorer.h"
#include "foundation/forms/SchiebeRegler_Component.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "project/CommandClassRegistry.h"
#include "project/Undo_Manager.h"
#include "services/SearchPathServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/ProjektSettings.h"
#include "timeline/forms/SelectTrackName_DLG.h"
#include "timeline_forms/TimelineFixture.h"
#include "timeline_forms/TimelineFormsTestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileSystemModel>
#include <QImage>
#include <QItemSelectionModel>
#include <QMimeData>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "audio/AudioStreamReaderTestSupport.h"
#include "services/AudioServices.h"

namespace {

using tltest::TTimeline;

struct TWaveTrackFixture : ::testing::Test {
    TWaveTrackFixture() : Timeline(800, 400) {
        RegisterWaveCommandClasses();
        RegisterCommandClasses();
        RegisterSpurControlClass(&WaveSpurControlClass());
        // Undo steps read the stored commands back by their class IDs.
        TSearchPathServices P = SearchPathServices();
        P.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(P);
        // Undo steps go to a folder of this test alone.
        Path_Temp = Dir.path() + QLatin1Char('/');
        Timeline.Projekt->SetProjektDateiName(Dir.filePath(QStringLiteral("wave.ZEL_Project_mirevo_zuzezuvo")));
        Mixer = std::make_unique<TWaveMixer>(nullptr);
        for (int a = 0; a <= WaveCommand_MAXAddress; ++a) Mixer->SetMutedForAddress(a, false);
        Timeline.AddTracks(4, WaveSpurControlClass());
        for (int i = 0; i < 4; ++i) Tracks.push_back(static_cast<TWaveSpurControl*>(Timeline.Control->GetTrackCtrl(i)));
    }
    ~TWaveTrackFixture() override {
        TAudioServices audio = AudioServices();
        audio.OpenStreamingMediaFile = nullptr;
        SetAudioServices(audio);
        Mixer.reset();
    }

    TCommandListmanager* Lists() { return Timeline.Projekt->CommandListManager(); }
    TCommandList* References(int Address) { return Tracks[0]->UsedCommandList(0, Address); }
    TCommandList* VolumePoints(int Address) { return Tracks[0]->UsedCommandList(1, Address); }
    int Count(TCommandList* L) { return L ? L->CommandCount() : 0; }
    TSBMModus EditMode() { return Timeline.Control->SpurBearbeitungsModus(); }
    // The mode, and a pause: a click right after a mode change would not use
    // a one-shot mode up.
    void EnterMode(TSBMModus Mode) {
        Timeline.Control->SetSpurBearbeitungsModus(Mode);
        ASSERT_EQ(EditMode(), Mode);
        tlforms::PassProgramTime(tlforms::HoldMS);
    }
    // A point in the references' row of a track.
    QPoint InReferences(TWaveSpurControl* T, int X) { return {X, (T->SubTrackY(1) + T->SubTrackBottom(1)) / 2}; }
    // The dialog answers File.
    void DialogAnswers(const QString& File) {
        TAudioServices S = AudioServices();
        S.OpenStreamingMediaFile = [File] { return File; };
        SetAudioServices(S);
    }
    QString Wav(const QString& Name, double Seconds) {
        const QString Path = Dir.filePath(Name);
        EXPECT_TRUE(readertest::WriteStepWav(Path, 48000, Seconds, 0.0, {0.5, 0.5}));
        return Path;
    }

    QTemporaryDir Dir;
    TTimeline Timeline;
    std::unique_ptr<TWaveMixer> Mixer;
    std::vector<TWaveSpurControl*> Tracks;
};

TEST_F(TWaveTrackFixture, ClassAndCommandLists) {
    ASSERT_EQ(TWaveMixer::GlobalWaveMixer.load(), Mixer.get());
    TWaveSpurControl* T = Tracks[0];
    EXPECT_EQ(T->SpurTypeDescription(), QStringLiteral("Sound"));
    EXPECT_EQ(WaveSpurControlClass().MaxAddress(), 7);
    T->SetAddress(3);
    EXPECT_EQ(T->UsedCommandListCount(), 2);
    EXPECT_EQ(T->UsedCommandList(2, 3), nullptr);
    ASSERT_NE(T->UsedCommandList(0, 3), nullptr);
    EXPECT_EQ(&T->UsedCommandList(0, 3)->CommandClass(), &TWaveReferenceCommand::Class());
    EXPECT_EQ(&T->UsedCommandList(1, 3)->CommandClass(), &TWaveVolumeCommand::Class());
    int Count = 0;
    EXPECT_TRUE(T->Used_Num_Values_For_SubTrackCommandClass(Count, &TWaveVolumeCommand::Class()));
    EXPECT_EQ(Count, Mixer->Channels());
    EXPECT_EQ(T->Used_Value_Name_For_SubTrackCommandClass(0, &TWaveVolumeCommand::Class()),
              Mixer->ChannelDescription(0, true));
    EXPECT_FALSE(T->Used_Num_Values_For_SubTrackCommandClass(Count, &TWaveReferenceCommand::Class()));
}

TEST_F(TWaveTrackFixture, RowsOfOneAddressShareMuteAndVolume) {
    Tracks[0]->SetAddress(3);
    Tracks[1]->SetAddress(3);
    Tracks[0]->MuteButtonClick(1000);
    EXPECT_TRUE(Mixer->MutedForAddress(3));
    EXPECT_FALSE(Tracks[1]->GetTrackEnabled());
    // The slider of one row moves the other's without firing its event.
    bool OtherFired = false;
    Tracks[1]->VolumeRegler->OnValueChanged = [&](QObject*, bool) { OtherFired = true; };
    Tracks[0]->VolumeRegler->SetValue(50);
    EXPECT_EQ(Mixer->VolumeForAddress(3), 512);
    EXPECT_EQ(Tracks[1]->VolumeRegler->Value(), 50);
    EXPECT_FALSE(OtherFired);
}

TEST_F(TWaveTrackFixture, MuteClicksOnSelectedRowsAndDoubleClicks) {
    Tracks[0]->SetAddress(1);
    Tracks[1]->SetAddress(2);
    Tracks[2]->SetAddress(4);
    Tracks[0]->SetTrackSelected(true);
    Tracks[1]->SetTrackSelected(true);
    Mixer->SetMutedForAddress(2, true);
    // Both selected addresses take the negation of address 1's state.
    Tracks[0]->MuteButtonClick(1000);
    EXPECT_TRUE(Mixer->MutedForAddress(1));
    EXPECT_TRUE(Mixer->MutedForAddress(2));
    EXPECT_FALSE(Mixer->MutedForAddress(4));
    Tracks[0]->SetTrackSelected(false);
    Tracks[1]->SetTrackSelected(false);

    // All muted: a double click on address 4 leaves it the only one playing.
    for (int a = 0; a <= 7; ++a) Mixer->SetMutedForAddress(a, true);
    Tracks[2]->MuteButtonClick(5000);
    EXPECT_FALSE(Mixer->MutedForAddress(4));
    Tracks[2]->MuteButtonClick(5100);
    for (int a = 0; a <= 7; ++a) EXPECT_EQ(Mixer->MutedForAddress(a), a != 4) << a;
    // A third click 200 ms later is another double click.
    Tracks[2]->MuteButtonClick(5300);
    for (int a = 0; a <= 7; ++a) EXPECT_EQ(Mixer->MutedForAddress(a), a != 4) << a;
    // Much later a single click toggles again.
    Tracks[2]->MuteButtonClick(9000);
    EXPECT_TRUE(Mixer->MutedForAddress(4));
}

TEST_F(TWaveTrackFixture, HeaderShowsMuteStateAndVolume) {
    Tracks[0]->SetAddress(0);
    Mixer->SetVolumeForAddress(0, 1536);
    Mixer->SetMutedForAddress(0, false);
    Tracks[0]->DisplaySettings();
    EXPECT_EQ(Tracks[0]->VolumeRegler->Value(), 150);
    QImage Unmuted = Tracks[0]->MuteButton->grab().toImage();
    Mixer->SetMutedForAddress(0, true);
    Tracks[0]->DisplaySettings();
    QImage Muted = Tracks[0]->MuteButton->grab().toImage();
    EXPECT_NE(Unmuted, Muted);
    // The muted glyph is drawn in red.
    bool Red = false;
    for (int y = 0; y < Muted.height() && !Red; ++y)
        for (int x = 0; x < Muted.width() && !Red; ++x) {
            const QColor C = Muted.pixelColor(x, y);
            Red = C.red() > 150 && C.green() < 100 && C.blue() < 100;
        }
    EXPECT_TRUE(Red);
    const QImage Shot = Timeline.Control->grab().toImage();
    EXPECT_TRUE(Shot.save(zeltest::screenshotPath(QStringLiteral("wave_track"))));
}

TEST_F(TWaveTrackFixture, WaveReferenceDrawsItsAreaAndFadeOutline) {
    TWaveSpurControl* T = Tracks[0];
    T->SetAddress(0);
    TCommandListmanager* M = Timeline.Projekt->CommandListManager();
    TWaveReferenceCommand* W = nullptr;
    {
        TCommandAccess Access(M, true);
        W = new TWaveReferenceCommand(M);
        W->SetAddress(0);
        W->SetStartZeit(10000000);
        W->SetDauer(20000000);
        W->GetParentCommandList();
        W->CheckRecalcCalulatedPositions(true, false);
        W->SetFadeIn(10000000);
    }
    M->UpdateLists(true, true);
    Timeline.SetView(600000000, 0, 40000000);
    T->Invalidate();
    const QImage Shot = T->grab().toImage();
    ASSERT_TRUE(Shot.save(zeltest::screenshotPath(QStringLiteral("wave_reference"))));
    const int X1 = T->PositionToPixel(int64_t(10000000), false);
    const int X2 = T->PositionToPixel(int64_t(30000000), false);
    const int XIn = T->PositionToPixel(int64_t(20000000), false);
    ASSERT_GT(X2 - X1, 40);
    const int Top = T->SubTrackY(1) + 1;
    const int Bottom = T->SubTrackBottom(1) - 1;
    // Inside the command the background differs from the empty track.
    const int Mid = (Top + Bottom) / 2;
    EXPECT_NE(Shot.pixelColor((X1 + X2) / 2, Mid), Shot.pixelColor(X2 + 20, Mid));
    // The fade outline climbs from the start's bottom to the fade-in's top:
    // half way along it lies near half the height.
    auto Drawn = [&](int X, int Y) {
        for (int dy = -2; dy <= 2; ++dy)
            if (Shot.pixelColor(X, Y + dy) != Shot.pixelColor(X, Top + (Bottom - Top) / 4 * 3 + 3)) return true;
        return false;
    };
    EXPECT_TRUE(Drawn((X1 + XIn) / 2, (Top + Bottom) / 2));
}

// A wave reference of a built waveform cache draws its peaks: the louder
// channel's level up from the references' row bottom, and each channel's
// level in its own lane of the volume row; at a zoom of a few samples over
// the whole track as well as at a zoom of seconds.
TEST_F(TWaveTrackFixture, WaveReferenceDrawsItsPeaksInEveryChannelAtEveryZoom) {
    zeltest::ScopedDataRoot DataRoot;
    BuildFileTypeTables();
    Path_Cache = Dir.filePath(QStringLiteral("Cache"));
    QDir().mkpath(Path_Cache);
    const bool FinishedBefore = GlobalFinishedInitialization.load();
    GlobalFinishedInitialization.store(true);
    const auto Restore = qScopeGuard([FinishedBefore] { GlobalFinishedInitialization.store(FinishedBefore); });
    if (!GlobalSyncThreadAccessManager) CreateGlobalSyncThreadAccessManager();
    auto Media = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
    Global_streamingMEDIAObjectsManager = Media.get();
    const auto DropMedia = qScopeGuard([] { Global_streamingMEDIAObjectsManager = nullptr; });
    auto Cache = std::make_unique<TQMX_AudioGraphicDataStreamReaderManager>();
    // Left at 0.8 of full scale, right at 0.3, for 2 s.
    const QString File = Dir.filePath(QStringLiteral("levels.wav"));
    ASSERT_TRUE(readertest::WriteStepWav(File, 48000, 2.0, 0.0, {0.8, 0.3}));

    TWaveSpurControl* T = Tracks[0];
    T->SetAddress(0);
    ASSERT_TRUE(T->SubTrackVisible(2));
    TCommandListmanager* M = Lists();
    TWaveReferenceCommand* W = nullptr;
    {
        TCommandAccess Access(M, true);
        W = new TWaveReferenceCommand(M);
        W->SetAddress(0);
        W->SetStartZeit(10000000);
        W->SetWaveDateiName(File);
        W->SetDauer(20000000);
        W->GetParentCommandList();
        W->CheckRecalcCalulatedPositions(true, false);
    }
    M->UpdateLists(true, true);
    Cache->AddOrRefreshAudioGraphicDataStream(File, W, 0);
    ASSERT_TRUE(Cache->WaitIdle(zeltest::SlowWorkMs(60000)));

    // The highest row of a column's level line that covers From.
    auto LineTop = [](const QImage& Shot, int X, int From) {
        const QColor Line = Shot.pixelColor(X, From);
        int y = From;
        while (y > 0 && Shot.pixelColor(X, y - 1) == Line) --y;
        return y;
    };
    // The background of the references' row without a line.
    const auto Background = [&](const QImage& Shot, int X) { return Shot.pixelColor(X, T->SubTrackY(1) + 4); };
    struct TZoom {
        const char* Name;
        int64_t Position, Bereich;
    } Zooms[] = {{"seconds", 0, 40000000}, {"a few samples", 20000000, 625}};
    for (const TZoom& Z : Zooms) {
        SCOPED_TRACE(Z.Name);
        Timeline.SetView(600000000, Z.Position, Z.Bereich);
        // A column inside the reference, away from its fade outline.
        const int X = std::clamp(
            (T->PositionToPixel(int64_t(10000000), false) + T->PositionToPixel(int64_t(30000000), false)) / 2, 10,
            T->width() - 10);
        const int Top = T->SubTrackY(1) + 1, Bottom = T->SubTrackBottom(1) - 1;
        // The reference takes its reader's peaks once the reader is ready,
        // which may come a moment after the cache fell idle (the command asks
        // for them again when its own stream check ends).
        QImage Shot;
        const bool Drawn = zeltest::WaitUntil([&] {
            T->Invalidate();
            Shot = T->grab().toImage();
            return Shot.pixelColor(X, Bottom - 1) != Background(Shot, X);
        });
        ASSERT_TRUE(Shot.save(zeltest::screenshotPath(QStringLiteral("wave_reference_peaks_") +
                                                      QString::fromLatin1(Z.Name).replace(u' ', u'_'))));
        EXPECT_TRUE(Drawn) << "no level line";
        EXPECT_NEAR(double(Bottom - LineTop(Shot, X, Bottom - 1)) / (Bottom - Top), 0.8, 0.1);
        // One lane per output channel in the volume row.
        const TSubTrackRowGeometry Row = T->CalcCommandYPosVars(2, -1);
        const int Lane = Row.Height / 2;
        for (const auto& [Channel, Level] : {std::pair{0, 0.8}, std::pair{1, 0.3}}) {
            SCOPED_TRACE(Channel);
            const int Base = Row.Top + Channel * Row.Height / 2 + Lane;
            // The track's frame covers the last lane's lowest rows.
            const int Inside = Base - 3;
            EXPECT_NE(Shot.pixelColor(X, Inside), Shot.pixelColor(X, Base - Lane)) << "no level line";
            EXPECT_NEAR(double(Base - LineTop(Shot, X, Inside)) / Lane, Level, 0.1);
        }
    }
    {
        TCommandAccess Access(M, true);
        delete W;
    }
}

TEST_F(TWaveTrackFixture, VolumePointModeInsertsOnEveryClickAndStays) {
    TWaveSpurControl* T = Tracks[0];
    T->SetAddress(0);
    Timeline.SetView(600000000, 0, 40000000);
    EnterMode(SBM_InsertWaveVolumePoints);
    EXPECT_EQ(T->DefaultCursor(), SBMDescription(SBM_InsertWaveVolumePoints).Cursor);
    // Moving without a button creates nothing.
    QTest::mouseMove(T, InReferences(T, 100));
    QTest::mouseMove(T, InReferences(T, 120));
    EXPECT_EQ(Count(VolumePoints(0)), 0);

    QTest::mouseClick(T, Qt::LeftButton, {}, InReferences(T, 100));
    ASSERT_EQ(Count(VolumePoints(0)), 1);
    TCustomCommand* First = VolumePoints(0)->GetCommand(0);
    EXPECT_EQ(First->StartZeit(), T->PixelToPosition(100, true));
    EXPECT_TRUE(First->Selected());
    EXPECT_EQ(Lists()->ActualCommand(), First);
    EXPECT_EQ(EditMode(), SBM_InsertWaveVolumePoints);

    QTest::mouseClick(T, Qt::LeftButton, {}, InReferences(T, 400));
    ASSERT_EQ(Count(VolumePoints(0)), 2);
    EXPECT_FALSE(First->Selected());
    EXPECT_EQ(EditMode(), SBM_InsertWaveVolumePoints);
    // Each insertion is one undo step.
    ASSERT_TRUE(Timeline.Projekt->UndoManager()->Undo(1));
    EXPECT_EQ(Count(VolumePoints(0)), 1);
}

TEST_F(TWaveTrackFixture, SampleModeInsertsTheChosenFile) {
    TWaveSpurControl* T = Tracks[0];
    T->SetAddress(2);
    // 40 s over the track: about 16 pixels a second.
    Timeline.SetView(600000000, 0, 400000000);
    const QString File = Wav(QStringLiteral("two.wav"), 2.0);
    // A file that cannot be read has no length.
    const QString Broken = Dir.filePath(QStringLiteral("broken.wav"));
    {
        QFile F(Broken);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        F.write("not a wave file");
    }
    struct TCase {
        const char* Name;
        int X;
        QString Answer;
        Qt::KeyboardModifiers Keys;
        int Inserted;
        TSBMModus ModeAfter;
        double Seconds;
    } Cases[] = {
        // A cancelled dialog inserts nothing and keeps the mode.
        {"cancelled", 20, QString(), {}, 0, SBM_InsertWaveSample, 0},
        // Ctrl keeps the mode for the next file; without a length: 5 s.
        {"no length, with Ctrl", 40, Broken, Qt::ControlModifier, 1, SBM_InsertWaveSample, 5.0},
        {"chosen", 200, File, {}, 2, SBM_Normal, 2.0},
        {"chosen with Ctrl", 300, File, Qt::ControlModifier, 3, SBM_InsertWaveSample, 2.0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        DialogAnswers(C.Answer);
        if (EditMode() != SBM_InsertWaveSample) EnterMode(SBM_InsertWaveSample);
        EXPECT_EQ(T->DefaultCursor(), SBMDescription(SBM_InsertWaveSample).Cursor);
        QTest::mouseClick(T, Qt::LeftButton, C.Keys, InReferences(T, C.X));
        ASSERT_EQ(Count(References(2)), C.Inserted);
        EXPECT_EQ(EditMode(), C.ModeAfter);
        if (C.Inserted > 0) {
            auto* W = static_cast<TWaveReferenceCommand*>(References(2)->GetCommand(C.Inserted - 1));
            EXPECT_EQ(W->WaveDateiName(), C.Answer);
            EXPECT_EQ(W->StartZeit(), T->PixelToPosition(C.X, true));
            EXPECT_NEAR(double(W->Dauer()), C.Seconds * 1.0e7, 1.0e5);
            EXPECT_EQ(W->PlayFromPosition(), 0);
        }
    }
}

TEST_F(TWaveTrackFixture, NameDialogNamesTheAddressOnEveryRow) {
    Tracks[0]->SetAddress(5);
    Tracks[1]->SetAddress(5);
    SelectTrackNameDLG().OnShowForm = [](TForm_SelectTrackNameDLG* Form) {
        Form->Edit_TrackName->setText(QStringLiteral("Atmo"));
        QTimer::singleShot(0, Form, [Form] { Form->accept(); });
    };
    Tracks[0]->InputNewTrackName();
    SelectTrackNameDLG().OnShowForm = nullptr;
    EXPECT_EQ(Mixer->NameForAddress(5), QStringLiteral("Atmo"));
    Tracks[1]->DisplaySettings();
    EXPECT_EQ(Tracks[1]->TrackNameField->text(), QStringLiteral("Atmo"));
    EXPECT_EQ(Tracks[1]->HeaderPanel->toolTip(), QStringLiteral("Atmo 5"));
}

TEST_F(TWaveTrackFixture, ClickOnAnEmptyRowInsertsItsClass) {
    // In the single-insert mode of the subtrack tracks a click on the
    // references' row opens the file dialog at once.
    TWaveSpurControl* T = Tracks[0];
    T->SetAddress(1);
    Timeline.SetView(600000000, 0, 40000000);
    DialogAnswers(Wav(QStringLiteral("one.wav"), 1.0));
    EnterMode(SBM_InsertSubTrackCommands_Single);
    QTest::mouseClick(T, Qt::LeftButton, {}, InReferences(T, 200));
    ASSERT_EQ(Count(References(1)), 1);
    EXPECT_EQ(References(1)->GetCommand(0)->StartZeit(), T->PixelToPosition(200, true));
    EXPECT_EQ(EditMode(), SBM_Normal);
}

TEST_F(TWaveTrackFixture, AutoVolumeReductionAroundTheSelectedCommand) {
    // A reference from 10 s to 20 s on address 1 is selected; in the mode of
    // the automatic volume reduction a click on the track of address 0 puts
    // two volume points there.
    Tracks[0]->SetAddress(0);
    Tracks[1]->SetAddress(1);
    Timeline.SetView(600000000, 0, 300000000);
    // The project's settings as a new project gets them.
    static_cast<TProjektSettingsClass*>(Timeline.Control->ProjektSettings())->ProjectSettings =
        DefaultProjectSettings(0.0, 0.0);
    auto* W = new TWaveReferenceCommand(Lists());
    {
        TCommandAccess Access(Lists(), true);
        W->SetAddress(1);
        W->SetStartZeit(100000000);
        W->SetDauer(100000000);
        W->GetParentCommandList();
        W->CheckRecalcCalulatedPositions(true, false);
    }
    Lists()->UpdateLists(true, true);
    W->SetSelected(true);
    ASSERT_EQ(Lists()->SelectedCommand(), W);
    EXPECT_FALSE(Tracks[0]->AutoFadeDown(nullptr));
    EnterMode(SBM_AutoFadeDown);
    EXPECT_EQ(Tracks[0]->DefaultCursor(), SBMDescription(SBM_AutoFadeDown).Cursor);
    QTest::mouseClick(Tracks[0], Qt::LeftButton, {}, InReferences(Tracks[0], 500));

    EXPECT_EQ(EditMode(), SBM_Normal);
    ASSERT_EQ(Count(VolumePoints(0)), 2);
    auto* Down = static_cast<TWaveVolumeCommand*>(VolumePoints(0)->GetCommand(0));
    auto* Up = static_cast<TWaveVolumeCommand*>(VolumePoints(0)->GetCommand(1));
    EXPECT_EQ(Down->StartZeit(), 90000000);
    EXPECT_EQ(Down->Dauer(), 10000000);
    EXPECT_EQ(Down->VolumeL(), 257);
    EXPECT_EQ(Down->VolumeR(), 257);
    EXPECT_EQ(Up->StartZeit(), 200000000);
    EXPECT_EQ(Up->Dauer(), 10000000);
    EXPECT_EQ(Up->VolumeL(), 1024);
    // The three are selected and make one group.
    for (TCustomCommand* C :
         {static_cast<TCustomCommand*>(W), static_cast<TCustomCommand*>(Down), static_cast<TCustomCommand*>(Up)}) {
        EXPECT_TRUE(C->Selected());
        EXPECT_EQ(C->GroupIDCount(), 1);
        EXPECT_EQ(C->TopGroupID(), W->TopGroupID());
    }
    EXPECT_EQ(Count(References(0)), 0);
}

TEST_F(TWaveTrackFixture, DroppedFilesInsertOrReplace) {
    TWaveSpurControl* T = Tracks[0];
    T->SetAddress(3);
    Timeline.SetView(600000000, 0, 40000000);
    ApplicationFormClosed.store(false);
    const auto Closed = qScopeGuard([] { ApplicationFormClosed.store(true); });
    // Only the third file is a streaming-media file: it is inserted whole at
    // the drop point.
    const QString Three = Wav(QStringLiteral("three.wav"), 3.0);
    const QPoint At = InReferences(T, 200);
    T->FDropFiles = {Dir.filePath(QStringLiteral("notes.txt")), Dir.filePath(QStringLiteral("data.bin")), Three};
    ASSERT_TRUE(T->GuardedDragOver(At, TCustomSpurControl::tdsDragEnter));
    EXPECT_TRUE(T->TheHint.startsWith(QStringLiteral("Insert: @"))) << T->TheHint.toStdString();
    EXPECT_TRUE(T->TheHint.endsWith(QStringLiteral(": ") + Three));
    T->GuardedDragDrop(At);
    ASSERT_EQ(Count(References(3)), 1);
    auto* W = static_cast<TWaveReferenceCommand*>(References(3)->GetCommand(0));
    const int64_t Start = T->PixelToPosition(200, true);
    EXPECT_EQ(W->StartZeit(), Start);
    EXPECT_NEAR(double(W->Dauer()), 3.0e7, 1.0e5);
    EXPECT_TRUE(W->Selected());

    // Within 10 pixels of the reference the file is replaced; the place stays.
    const QString One = Wav(QStringLiteral("one.wav"), 1.0);
    const QPoint Near(T->PositionToPixel(Start, true) - 6, At.y());
    T->FDropFiles = {One};
    ASSERT_TRUE(T->GuardedDragOver(Near, TCustomSpurControl::tdsDragEnter));
    EXPECT_TRUE(T->TheHint.startsWith(QStringLiteral("Replace @"))) << T->TheHint.toStdString();
    T->GuardedDragDrop(Near);
    ASSERT_EQ(Count(References(3)), 1);
    EXPECT_EQ(W->WaveDateiName(), One);
    EXPECT_EQ(W->StartZeit(), Start);
    // A drop with no streaming-media file creates nothing.
    T->FDropFiles = {Dir.filePath(QStringLiteral("notes.txt"))};
    EXPECT_FALSE(T->GuardedDragOver(InReferences(T, 500), TCustomSpurControl::tdsDragEnter));
    T->GuardedDragDrop(InReferences(T, 500));
    EXPECT_EQ(Count(References(3)), 1);
    EXPECT_FALSE(W->Selected());
    // Undo takes the replacement back.
    ASSERT_TRUE(Timeline.Projekt->UndoManager()->Undo(1));
    ASSERT_EQ(Count(References(3)), 1);
    EXPECT_EQ(static_cast<TWaveReferenceCommand*>(References(3)->GetCommand(0))->WaveDateiName().toStdString(),
              Three.toStdString());
}

// A drag out of a wave edit control, delivered as Qt drag events: away
// from any reference the whole file is inserted; over one its file is
// replaced and the marked area becomes its play-from point and length.
TEST_F(TWaveTrackFixture, WaveEditControlDragInsertsOrReplacesWithTheMarkedArea) {
    TWaveSpurControl* T = Tracks[0];
    T->SetAddress(2);
    Timeline.SetView(600000000, 0, 40000000);
    ApplicationFormClosed.store(false);
    const auto Closed = qScopeGuard([] { ApplicationFormClosed.store(true); });
    Mixer->SetSampleRate(48000);
    const auto DropOn = [T](TWaveEditControl& Source, const QPoint& At) {
        std::unique_ptr<QMimeData> Data(Source.CreateDragData());
        ASSERT_TRUE(Data);
        QDragEnterEvent Enter(At, Qt::LinkAction | Qt::CopyAction, Data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(T, &Enter);
        ASSERT_TRUE(Enter.isAccepted()) << T->TheHint.toStdString();
        QDropEvent Drop(QPointF(At), Qt::LinkAction | Qt::CopyAction, Data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(T, &Drop);
    };

    TWaveEditControl Three;
    Three.SetDateiName(Wav(QStringLiteral("three.wav"), 3.0));
    Three.SetMarkedSampleStop(96000);
    Three.SetMarkedSampleStart(48000);
    const QPoint At = InReferences(T, 200);
    DropOn(Three, At);
    ASSERT_EQ(Count(References(2)), 1);
    auto* W = static_cast<TWaveReferenceCommand*>(References(2)->GetCommand(0));
    const int64_t Start = T->PixelToPosition(200, true);
    EXPECT_EQ(W->StartZeit(), Start);
    EXPECT_EQ(W->WaveDateiName(), Three.DateiName());
    EXPECT_NEAR(double(W->Dauer()), 3.0e7, 1.0e5);
    EXPECT_EQ(W->PlayFromPosition(), 0);

    // Samples 24000 to 72000 at 48 kHz: from 0.5 s for 1 s.
    TWaveEditControl Two;
    Two.SetDateiName(Wav(QStringLiteral("two.wav"), 2.0));
    Two.SetMarkedSampleStop(72000);
    Two.SetMarkedSampleStart(24000);
    DropOn(Two, QPoint(T->PositionToPixel(Start, true) + 20, At.y()));
    ASSERT_EQ(Count(References(2)), 1);
    EXPECT_EQ(W->WaveDateiName(), Two.DateiName());
    EXPECT_EQ(W->StartZeit(), Start);
    EXPECT_EQ(W->PlayFromPosition(), 5000000);
    EXPECT_EQ(W->Dauer(), 10000000);
    EXPECT_TRUE(W->Selected());
    // An empty area replaces the file and keeps play-from and length.
    Three.SetMarkedSampleStart(0);
    Three.SetMarkedSampleStop(0);
    DropOn(Three, QPoint(T->PositionToPixel(Start, true) + 20, At.y()));
    ASSERT_EQ(Count(References(2)), 1);
    EXPECT_EQ(W->WaveDateiName(), Three.DateiName());
    EXPECT_EQ(W->PlayFromPosition(), 5000000);
    EXPECT_EQ(W->Dauer(), 10000000);
}

// A WAV file dragged out of the explorer (a URI list, offered as a copy)
// and dropped on a wave track becomes a wave reference at the drop point.
TEST_F(TWaveTrackFixture, FileDraggedFromTheExplorerMakesAWaveReference) {
    TWaveSpurControl* T = Tracks[0];
    T->SetAddress(1);
    Timeline.SetView(600000000, 0, 40000000);
    ApplicationFormClosed.store(false);
    const auto Closed = qScopeGuard([] { ApplicationFormClosed.store(true); });
    Mixer->SetSampleRate(48000);
    const QString File = Wav(QStringLiteral("dragged.wav"), 2.0);

    ExplorerNeedsInitialization = true;
    const auto Again = qScopeGuard([] { ExplorerNeedsInitialization = true; });
    TFormExplorer Explorer;
    Explorer.resize(800, 400);
    Explorer.show();
    Explorer.FinishInitialization();
    Explorer.OpenLocation(File);
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        Explorer.IdleAction(nullptr, GlobalGetTickCount());
        return Explorer.SelectedFiles() == QStringList{File};
    }));
    // What the view's drag carries: the selected rows' file as a URL, to be
    // copied or linked, never moved.
    QFileSystemModel* Model = Explorer.ShellModel();
    EXPECT_FALSE(Model->supportedDragActions() & Qt::MoveAction);
    std::unique_ptr<QMimeData> Data(Model->mimeData(Explorer.ActiveView()->selectionModel()->selectedIndexes()));
    ASSERT_TRUE(Data && Data->hasUrls());
    ASSERT_EQ(Data->urls().size(), 1);
    EXPECT_EQ(Data->urls().first().toLocalFile(), File);

    const QPoint At = InReferences(T, 200);
    QDragEnterEvent Enter(At, Model->supportedDragActions(), Data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(T, &Enter);
    ASSERT_TRUE(Enter.isAccepted()) << T->TheHint.toStdString();
    QDropEvent Drop(QPointF(At), Model->supportedDragActions(), Data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(T, &Drop);
    ASSERT_EQ(Count(References(1)), 1);
    auto* W = static_cast<TWaveReferenceCommand*>(References(1)->GetCommand(0));
    EXPECT_EQ(W->WaveDateiName(), File);
    EXPECT_EQ(W->StartZeit(), T->PixelToPosition(200, true));
    EXPECT_NEAR(double(W->Dauer()), 2.0e7, 1.0e5);
    EXPECT_TRUE(QFile::exists(File));
}

TEST_F(TWaveTrackFixture, DoActionForDeviceFollowsTheMixerSelection) {
    TWaveSpurControl* T = Tracks[0];
    T->SetAddress(2);
    EXPECT_TRUE(T->DoActionForDevice(2));
    EXPECT_FALSE(T->DoActionForDevice(5));
    Mixer->SetSelected(2, true);
    Mixer->SetSelected(5, true);
    EXPECT_TRUE(T->DoActionForDevice(5));
    EXPECT_FALSE(T->DoActionForDevice(6));
    EXPECT_FALSE(T->DoActionForDevice(99));
}

TEST_F(TWaveTrackFixture, WaveplayerDialogListsThePlayersAndAnswersTheChoice) {
    TSelectWaveplayerDLG& Dialog = SelectWaveplayerDLG();
    QStringList Shown;
    int Selected = -2;
    // A click on player C closes the dialog with C.
    Dialog.OnShowForm = [&](TForm_SelectWaveplayerDLG* Form) {
        QListWidget* List = Form->ListBox_AvailableWavePlayers;
        for (int i = 0; i < List->count(); ++i) Shown << List->item(i)->text();
        Selected = List->currentRow();
        QTimer::singleShot(0, Form, [List] {
            const QRect R = List->visualItemRect(List->item(3));
            QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, R.center());
        });
    };
    EXPECT_EQ(Dialog.Execute(1), 2);
    ASSERT_EQ(Shown.size(), 5);
    EXPECT_EQ(Shown[0], QStringLiteral("ALL waveplayers (A...D)"));
    EXPECT_TRUE(Shown[1].startsWith(QStringLiteral("Waveplayer A: ")));
    EXPECT_TRUE(Shown[4].startsWith(QStringLiteral("Waveplayer D: ")));
    EXPECT_EQ(Selected, 2);
    // Cancelled: the player given.
    Dialog.OnShowForm = [](TForm_SelectWaveplayerDLG* Form) {
        QTimer::singleShot(0, Form, [Form] { Form->reject(); });
    };
    EXPECT_EQ(Dialog.Execute(-1), -1);
    EXPECT_EQ(Dialog.Execute(3), 3);
    Dialog.OnShowForm = nullptr;
}

TEST_F(TWaveTrackFixture, LevelMetersShowThePlayersOfTheAddressInUse) {
    TWaveSpurControl* T = Tracks[0];
    T->SetAddress(4);
    T->SpurPanel()->SetPanelHeight(90);
    TFrame_MultiAudioSamplePeakDataViewer* Meters = T->MultiAudioSamplePeakDataViewer();
    ASSERT_NE(Meters, nullptr);
    EXPECT_TRUE(Meters->isHidden());
    // The meters lie under the slider, across the header.
    EXPECT_EQ(Meters->y(), T->VolumeRegler->y() + T->VolumeRegler->height() + 1);
    EXPECT_EQ(Meters->width(), T->HeaderPanel->width() - 2);
    // Waveplayer B plays address 4.
    Mixer->PeakDataUpdateConfiguration(Mixer->PeakDataPTRForAddress(4, 1), true, 40);
    UpdateWaveTrackLevelMeters(Timeline.Control, 0);
    EXPECT_FALSE(Meters->isHidden());
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Meters->GetViewer(p)->isHidden(), p != 1) << p;
    Mixer->PeakDataUpdateConfiguration(Mixer->PeakDataPTRForAddress(4, 1), false, 40);
    UpdateWaveTrackLevelMeters(Timeline.Control, 0);
    EXPECT_TRUE(Meters->isHidden());
}

// While the mixer stands the meters are updated until every one has fallen
// to rest; then not again until the control, its tracks or the players in use
// change.
TEST_F(TWaveTrackFixture, LevelMetersAreLeftAloneOnceAtRestWhileNoAudioRuns) {
    TWaveSpurControl* T = Tracks[0];
    T->SetAddress(4);
    T->SpurPanel()->SetPanelHeight(90);
    Mixer->PeakDataUpdateConfiguration(Mixer->PeakDataPTRForAddress(4, 1), true, 40);
    TFrame_AudioSamplePeakDataViewer* Viewer = T->MultiAudioSamplePeakDataViewer()->GetViewer(1);
    TSample64 Peak{};
    Peak.F[0] = Peak.F[1] = 0.5;
    Viewer->Ausschlag(Peak, 2, 0);
    ASSERT_FALSE(Viewer->AtRest());

    TLevelMetersIdleGate Gate;
    const auto Pass = [&] {
        if (!Gate.Due(Timeline.Control)) return false;
        const bool TracksAtRest = UpdateWaveTrackLevelMeters(Timeline.Control, 0);
        Gate.Updated(UpdateMasterLevelMeters(Timeline.Control, 0) && TracksAtRest);
        return true;
    };
    EXPECT_TRUE(Pass());
    EXPECT_TRUE(Pass()) << "the peak-hold mark has not fallen yet";
    Viewer->Reset();
    EXPECT_TRUE(Pass());
    EXPECT_TRUE(Viewer->AtRest());
    EXPECT_FALSE(Pass());
    EXPECT_FALSE(Pass());
    EXPECT_EQ(Gate.Skipped(), 2);
    EXPECT_FALSE(T->MultiAudioSamplePeakDataViewer()->isHidden()) << "what the meters show stays";

    // A new track is updated at the next pass.
    Timeline.AddTracks(1, WaveSpurControlClass());
    EXPECT_TRUE(Pass());
    EXPECT_FALSE(Pass());
}

}  // namespace
