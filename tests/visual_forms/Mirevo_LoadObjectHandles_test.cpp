// The grab handles of a load-object command on its object track, driven with
// the mouse in the main window: the right key adjusts a fade area alone, the
// left key stretches the area with the commands in it (the colour fade pair
// follows); undo and redo give the commands back byte for byte. Snapping
// offers the command's fade-area bounds, preload start and audio fades, and
// the scaler moves the command with its preload and fade areas. An ASC
// change during a drag splits its undo steps; the bar names the state of its
// shader.
#include "app/App_EditModes.h"
#include "mainwindow/MainWindowTestFixture.h"
#include "services/SearchPathServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "support/TestWidgets.h"
#include "timeline_forms/TimelineFormsTestSupport.h"

#include "audio/AudioStreamReaderTestSupport.h"
#include "audio/WaveReference_Command.h"
#include "audio/WaveformCache.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "mainwindow/Form_MehrspurEditor_Modes.h"
#include "mainwindow/OutputToggleActions.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_Stream.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "renderer_shaders/QMX_D3D12_Shader_File.h"
#include "renderer_shaders/QMX_D3D12_Shader_Manager.h"
#include "scene/QMX_Bitmap_Class.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "services/VideoServices.h"
#include "timeline/CustomSubTrack_Command.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Custom_Device.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_Manager.h"
#include "visual/Mirevo_ParameterCommands.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"
#include "visual/forms/Mirevo_SpurControl.h"

#include "support/SpawnedProgram.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTest>
#include <functional>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <thread>
#include <vector>

namespace {

using mainwindowtest::MainWindowFixture;

constexpr int64_t cHandleMS = 10000;
constexpr int64_t cHandleSec = 1000 * cHandleMS;

class LoadObjectHandles : public MainWindowFixture {
protected:
    void SetUp() override {
        RegisterMirevoCommandClasses();
        RegisterCommandClasses();
        RegisterMirevoObjectTrack();
        RegisterMirevoGlobalTrack();
        MainWindowFixture::SetUp();
        // The main window's edit modes (snapping, single mode) as the program
        // has them; each test installs its own window's.
        InstallEditModeServices([this] { return Window.get(); });
        TSearchPathServices P = SearchPathServices();
        P.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(P);
        FPathTempBefore = Path_Temp;
        Path_Temp = DataRoot.filePath(QStringLiteral("undo/"));
        QDir().mkpath(Path_Temp);
        GlobalMediaManager->GlobalSettings.ACC_ImageFadeTime = 1000;
        GlobalMediaManager->GlobalSettings.ACC_ImageShowTime = 8000;
        // The main window's "ASC" state, as the program hands it over.
        FWaveEditBefore = MainWindowServices();
        TMainWindowServices W = FWaveEditBefore;
        W.ASCMode = [this] { return Window && Window->Modes() ? Window->Modes()->ASCMode() : 0; };
        SetMainWindowServices(W);
        if (Window && Window->Modes()) Window->Modes()->Action_Modes_ASC_Single->setChecked(true);
    }

    void TearDown() override {
        SetMainWindowServices(FWaveEditBefore);
        MainWindowFixture::TearDown();
        Path_Temp = FPathTempBefore;
    }

    // A project of one object track (address 0), 30 s across the view, in
    // the normal edit mode.
    TMirevoObjectSpurControl* OpenProject(int Count = 1) {
        const QString FileName = DataRoot.filePath(QStringLiteral("handles.ZEL_Project_mirevo_zuzezuvo"));
        TSectionItemDatei File;
        File.SetDateiName(FileName);
        EXPECT_TRUE(File.PrepareWriting());
        File.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        File.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QString::number(Count));
        for (int i = 0; i < Count; ++i) {
            const QString Section = QStringLiteral("TrackInfos_%1").arg(i);
            File.WriteString(Section, QStringLiteral("Type"), QStringLiteral("TMirevoObjectSpurControl"));
            File.WriteString(Section, QStringLiteral("Address"), QString::number(i));
        }
        EXPECT_TRUE(File.ResetMode());
        if (!Window->Sheet_Open(FileName, true)) return nullptr;
        Control = Window->ActiveMehrSpurControl();
        if (!Control) return nullptr;
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        Window->resize(1200, 900);
        Window->show();
        EXPECT_TRUE(zeltest::WaitUntil([this] { return Track() && Track()->width() > 400; }));
        Control->SetPositionBereich(0, 30 * cHandleSec);
        Control->UpdatePlayPositionGraphics();
        return Track();
    }

    TMirevoObjectSpurControl* Track(int Index = 0) {
        return dynamic_cast<TMirevoObjectSpurControl*>(Control->GetTrackCtrl(Index));
    }
    TCommandListmanager* Lists() { return Control->MehrSpurProjektPtr()->CommandListManager(); }
    TUndo_Manager* Undo() { return Control->MehrSpurProjektPtr()->UndoManager(); }

    std::vector<TCustomCommand*> Of(const TCustomCommandClass& Class) {
        std::vector<TCustomCommand*> Result;
        TCommandList* L = Lists()->GetCommandList(Class, 0, false);
        for (int i = 0; L && i < L->CommandCount(); ++i)
            if (TCustomCommand* C = L->GetCommand(i); C && !C->CommandDeleted()) Result.push_back(C);
        return Result;
    }

    // Every command of the object track's classes in the binary form.
    QByteArray Snapshot() {
        Lists()->UnSelectAll(nullptr);
        const QString Path = DataRoot.filePath(QStringLiteral("snapshot.bin"));
        {
            TQMXFileStream S(Path, fmCreate);
            for (const TCustomCommandClass* Class : MirevoObjectTrackCommandClasses())
                for (TCustomCommand* C : Of(*Class)) C->BinaryWriteData(S);
        }
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::ReadOnly));
        return F.readAll();
    }

    // A load-object command of 10 s at 10 s with its colour fade pair and
    // fade areas of 1 s, selected, actual and painted with its handles.
    TMirevoObjectLoadObjectCommand* MakeCommand() {
        TMirevoObjectSpurControl* T = Track();
        auto* L = static_cast<TMirevoObjectLoadObjectCommand*>(T->CreateSubtrackCommand(
            &TMirevoObjectLoadObjectCommand::Class(), 0, 10 * cHandleSec, -1, false, false, true, ivDefault, true));
        if (!L) return nullptr;
        L->SetASCTime_MoveStartZeit(cHandleSec);
        L->SetASCTime_MoveDauer(cHandleSec);
        Select(L);
        return L;
    }

    void Select(TMirevoObjectLoadObjectCommand* L) {
        Lists()->UnSelectAll(nullptr);
        L->SetSelected(true);
        Lists()->SetActualCommand(L);
        Lists()->UpdateLists(true, false);
        TMirevoObjectSpurControl* T = Track();
        const int Painted = T->PaintCount();
        T->update();
        EXPECT_TRUE(zeltest::WaitUntil([&] { return T->PaintCount() > Painted; }));
    }

    // A press on From, a drag by Pixels (negative: to the left) and the
    // release.
    void Drag(Qt::MouseButton Button, QPoint From, int Pixels, Qt::KeyboardModifiers Keys = {}) {
        TMirevoObjectSpurControl* T = Track();
        QTest::mousePress(T, Button, Keys, From);
        tlforms::PassProgramTime(tlforms::HoldMS);
        // One pixel to start the edit, then the rest in one move (a fade
        // area's bound moved pixel by pixel keeps snapping back to the fade
        // command that ends there).
        const int Step = Pixels < 0 ? -1 : 1;
        QTest::mouseMove(T, QPoint(From.x() + Step, From.y()));
        QTest::mouseMove(T, QPoint(From.x() + Pixels, From.y()));
        QTest::mouseRelease(T, Button, {}, T->MausPos);
    }

    TMehrSpurControl* Control = nullptr;
    QString FPathTempBefore;
    TMainWindowServices FWaveEditBefore;
};

// Each handle with each key: what the drag changes, what stays, and that one
// undo step gives the state before it back and redo the state after it.
TEST_F(LoadObjectHandles, DraggingTheFadeAreaHandles) {
    ASSERT_TRUE(OpenProject());
    struct TCase {
        const char* Name;
        int Handle;
        Qt::MouseButton Button;
        int Pixels;
        // Expected signs of the changes: fade-in area, fade-out area, start,
        // end; and whether the fade pair's colour command on that side is
        // stretched with the area.
        int FadeIn, FadeOut, Start, End;
        bool FadeCommandFollows;
    };
    const TCase Cases[] = {
        {"adjust the fade-in area (right key)", 1, Qt::RightButton, 20, +1, 0, 0, 0, false},
        {"adjust the fade-out area (right key)", 2, Qt::RightButton, -20, 0, +1, 0, 0, false},
        {"stretch the fade-in area's end", 1, Qt::LeftButton, 20, +1, 0, 0, 0, true},
        {"stretch the fade-out area's start", 2, Qt::LeftButton, -20, 0, +1, 0, 0, true},
        {"move the start, fade-in area end kept", 0, Qt::LeftButton, 10, -1, 0, +1, 0, true},
        {"move the end, fade-out area start kept", 3, Qt::LeftButton, 15, 0, +1, 0, +1, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TMirevoObjectLoadObjectCommand* L = MakeCommand();
        ASSERT_NE(L, nullptr);
        const std::vector<TCustomCommand*> Fades = Of(TMirevoObjectFadeColorRGBCommand::Class());
        ASSERT_EQ(Fades.size(), 2u);
        TCustomCommand* FadeCommand = C.Handle < 2 ? Fades[0] : Fades[1];
        const int64_t FadeCommandLength = FadeCommand->PossibleDauer();
        const int64_t FadeIn = L->ASCTime_MoveStartZeit(), FadeOut = L->ASCTime_MoveDauer();
        const int64_t Start = L->PossibleStartZeit(), End = L->EndZeit();
        const QRect H = L->HandleRects[C.Handle];
        ASSERT_FALSE(H.isEmpty());
        const QByteArray Before = Snapshot();
        L->SetSelected(true);
        Lists()->SetActualCommand(L);

        Drag(C.Button, H.center(), C.Pixels);
        EXPECT_EQ(Track()->GetMehrSpurModus(), msmIdle);
        const auto Sign = [](int64_t V) { return V > 0 ? 1 : V < 0 ? -1 : 0; };
        EXPECT_EQ(Sign(L->ASCTime_MoveStartZeit() - FadeIn), C.FadeIn);
        EXPECT_EQ(Sign(L->ASCTime_MoveDauer() - FadeOut), C.FadeOut);
        EXPECT_EQ(Sign(L->PossibleStartZeit() - Start), C.Start);
        EXPECT_EQ(Sign(L->EndZeit() - End), C.End);
        // The outer handles keep the area's inner bound where it was.
        if (C.Handle == 0 && C.Button == Qt::LeftButton) EXPECT_EQ(L->ASC_Position_MoveStartZeit(), Start + FadeIn);
        if (C.Handle == 3 && C.Button == Qt::LeftButton) EXPECT_EQ(L->ASC_Position_MoveDauer(), End - FadeOut);
        if (C.FadeCommandFollows)
            EXPECT_NE(FadeCommand->PossibleDauer(), FadeCommandLength);
        else
            EXPECT_EQ(FadeCommand->PossibleDauer(), FadeCommandLength);
        const QByteArray After = Snapshot();
        ASSERT_NE(After, Before);

        ASSERT_TRUE(Undo()->Undo(1));
        EXPECT_EQ(Snapshot(), Before);
        ASSERT_TRUE(Undo()->Redo(1));
        EXPECT_EQ(Snapshot(), After);

        // The next case starts on an empty track.
        Lists()->DeleteAllCommands(true);
    }
}

// Another command dragged near a load-object command snaps to its preload
// start, fade-area bounds and audio fades; the dragged load-object command
// never snaps to its own positions.
TEST_F(LoadObjectHandles, SnapTargetsOfALoadObjectCommand) {
    ASSERT_TRUE(OpenProject());
    Window->Modes()->Action_Modes_SwapSnapMode->setChecked(true);
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    L->SetPreloadTime(2 * cHandleSec);
    L->SetASCTime_MoveStartZeit(2 * cHandleSec);
    L->SetASCTime_MoveDauer(3 * cHandleSec);
    L->SetStreamAudio(true);
    L->SetAudio_FadeInTime(cHandleSec / 2);
    L->SetAudio_FadeOutTime(cHandleSec / 4);
    Lists()->UpdateLists(true, false);
    TCustomCommand* Other = Track()->CreateSubtrackCommand(
        &TMirevoObjectFadePositionCommand::Class(), 0, 2 * cHandleSec, cHandleSec, false, false, true, ivDefault, true);
    ASSERT_NE(Other, nullptr);
    Lists()->UnSelectAll(nullptr);
    const int64_t S = L->PossibleStartZeit(), E = L->EndZeit();
    const struct {
        const char* Name;
        int64_t Target;
    } Targets[] = {
        {"preload lower bound", S - TMirevoObjectLoadObjectCommand::MinPreloadTime},
        {"fade-in area end", S + 2 * cHandleSec},
        {"fade-out area start", E - 3 * cHandleSec},
        {"audio fade-in end", S + cHandleSec / 2},
        {"audio fade-out start", E - cHandleSec / 4},
    };
    TMirevoObjectSpurControl* T = Track();
    const int Y = T->SubTrackY(static_cast<TCustomSubTrackCommand*>(Other)->SubTrackClass().SubTrackNr()) + 3;
    ASSERT_TRUE(CallOr(EditModeServices().SnapModeActive, false));
    // While the other command is held on the track, the track's snap search
    // (as a drag asks it) finds each target from two pixels away.
    const int From = T->PositionToPixel(Other->PossibleStartZeit(), true) + 3;
    QTest::mousePress(T, Qt::LeftButton, {}, QPoint(From, Y));
    ASSERT_EQ(Control->ActualSpurControlIndex(), 0);
    for (const auto& Target : Targets) {
        SCOPED_TRACE(Target.Name);
        const int64_t TwoPixels = int64_t(2 * T->SamplesPerPixel());
        EXPECT_EQ(Lists()->SnapPos(Other, Target.Target + TwoPixels, Other->PossibleStartZeit(), T->SamplesPerPixel(),
                                   true, true, 8),
                  Target.Target);
    }
    QTest::mouseRelease(T, Qt::LeftButton, {}, QPoint(From, Y));
    // The load-object command itself finds none of its own positions.
    const int64_t Near = 3 * cHandleMS;
    int64_t Best = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(L->FindSnapPosition(S + 2 * cHandleSec + Near, -1, 0, 60 * cHandleSec, Best, L), -1);
    // Without a preload of the lower bound, its start no longer offers one.
    Best = std::numeric_limits<int64_t>::max();
    const int64_t Bound = S - TMirevoObjectLoadObjectCommand::MinPreloadTime;
    EXPECT_EQ(L->FindSnapPosition(Bound + Near, -1, Bound - Near, Bound + 2 * Near, Best, Other), Bound);
}

// The scaler of a marked area: the whole command stretched keeps its fade
// areas in proportion (an empty fade-in area scales as a small one), and
// scaling only the end keeps the start, the preload and the fade-in area.
TEST_F(LoadObjectHandles, TheScalerMovesPreloadAndFadeAreas) {
    ASSERT_TRUE(OpenProject());
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    L->SetASCTime_MoveStartZeit(0);
    L->SetASCTime_MoveDauer(2 * cHandleSec);
    TCommandListmanager* M = Lists();
    const int64_t S = L->PossibleStartZeit(), E = L->EndZeit();
    const auto Scale = [&](TCommandsInProgressAction Action, int64_t AreaStart, int64_t AreaEnd, int64_t NewEnd) {
        M->ClearCommandsInProgress(L, true);
        M->AddCommandInProgress(L, Action, false);
        M->Scaler_Init(smScaleAll, true, false);
        M->Scaler_SetData(AreaStart, AreaEnd, false, AreaStart, NewEnd);
        M->SetScaler_Action(saScale);
        L->CommandScaler_Scale(false);
        M->ClearCommandsInProgress(nullptr, true);
        M->UpdateLists(true, false);
    };
    // Twice as long from the start: the fade-in area becomes 2 × 100 ms, the
    // fade-out area 4 s.
    Scale(cipaMoveCommand, S, E, S + 2 * (E - S));
    EXPECT_EQ(L->PossibleStartZeit(), S);
    EXPECT_EQ(L->EndZeit(), S + 2 * (E - S));
    EXPECT_EQ(L->ASCTime_MoveStartZeit(), 2 * 100 * cHandleMS);
    EXPECT_EQ(L->ASCTime_MoveDauer(), 4 * cHandleSec);

    // Only the end (from the area's start at the command's middle): start,
    // preload and fade-in area stay.
    const int64_t Start = L->PossibleStartZeit(), Preload = L->PreloadTime(), FadeIn = L->ASCTime_MoveStartZeit();
    const int64_t Mid = Start + 10 * cHandleSec, End = L->EndZeit();
    Scale(cipaMoveDauer, Mid, End, End + 10 * cHandleSec);
    EXPECT_EQ(L->PossibleStartZeit(), Start);
    EXPECT_EQ(L->PreloadTime(), Preload);
    EXPECT_EQ(L->ASCTime_MoveStartZeit(), FadeIn);
    EXPECT_EQ(L->EndZeit(), End + 10 * cHandleSec);
    EXPECT_EQ(L->ASCTime_MoveDauer(), 8 * cHandleSec);
}

// With the main window's "Load-object: Adjust streamingMEDIA Playfrom-position"
// checked, a start move that keeps the end shifts the media's play-from
// position by the start's actual move times the playback rate, so the media
// stays put on the timeline; unchecked, or without a file source that
// streams, the play-from position stays. The scaler's start move does the
// same.
TEST_F(LoadObjectHandles, AStartMoveShiftsThePlayFromPosition) {
    ASSERT_TRUE(OpenProject());
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    TQMX_StreamingMediaDataObject* M = L->StreamingMediaDataObject();
    ASSERT_NE(M, nullptr);
    // The entry as the program fills it from the window's action.
    QAction* Adjust = Window->OutputToggleActions()->Action_Modes_smPlayfromPosition_StayStationary;
    ASSERT_NE(Adjust, nullptr);
    const TMainWindowServices Before = MainWindowServices();
    const auto Restore = qScopeGuard([&] { SetMainWindowServices(Before); });
    TMainWindowServices S = Before;
    S.AdjustStreamingMediaPlayfromPosition = [Adjust] { return Adjust->isChecked(); };
    SetMainWindowServices(S);

    const QString Clip = DataRoot.filePath(QStringLiteral("clip.mp4"));
    const int64_t Start = L->PossibleStartZeit(), Dauer = L->PossibleDauer();
    ASSERT_EQ(Start, 10 * cHandleSec);
    struct TCase {
        const char* Name;
        bool Checked;
        bool HasSource;
        bool Audio, Video;
        double Rate;
        int64_t Delta;
        int64_t PlayFromChange;
    };
    const TCase Cases[] = {
        {"audio, later at rate 1", true, true, true, false, 1.0, 2 * cHandleSec, 2 * cHandleSec},
        {"video, later at rate 0.5", true, true, false, true, 0.5, 2 * cHandleSec, cHandleSec},
        {"earlier at rate 2", true, true, true, false, 2.0, -3 * cHandleSec, -6 * cHandleSec},
        // The start stops at 0: only its actual move counts.
        {"beyond the timeline's start", true, true, true, false, 1.0, -15 * cHandleSec, -10 * cHandleSec},
        {"a third of a unit truncated", true, true, true, false, 1.0 / 3.0, 2, 0},
        {"action unchecked", false, true, true, false, 1.0, 2 * cHandleSec, 0},
        {"no source", true, false, true, false, 1.0, 2 * cHandleSec, 0},
        {"no stream chosen", true, true, false, false, 1.0, 2 * cHandleSec, 0},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        L->Setze_StartZeit(Start);
        L->Setze_Dauer(Dauer);
        M->SetSourceName(C.HasSource ? Clip : QString());
        M->SetStreamAudio(C.Audio);
        M->SetStreamVideo(C.Video);
        M->SetPlaybackRate(C.Rate);
        M->SetPlayFromPos(20 * cHandleSec);
        Adjust->setChecked(C.Checked);
        const int64_t End = L->EndZeit();
        L->MoveStartZeitAndFitDauer(C.Delta);
        EXPECT_EQ(L->EndZeit(), End);
        EXPECT_EQ(M->PlayFromPos() - 20 * cHandleSec, C.PlayFromChange);
    }

    // The scaler moving only the start by 2 s.
    L->Setze_StartZeit(Start);
    L->Setze_Dauer(Dauer);
    M->SetSourceName(Clip);
    M->SetStreamAudio(true);
    M->SetPlaybackRate(1.0);
    M->SetPlayFromPos(20 * cHandleSec);
    Adjust->setChecked(true);
    TCommandListmanager* Lm = Lists();
    const int64_t End = L->EndZeit();
    Lm->ClearCommandsInProgress(L, true);
    Lm->AddCommandInProgress(L, cipaMoveStartZeit, false);
    Lm->Scaler_Init(smScaleAll, true, false);
    Lm->Scaler_SetData(Start, End, true, Start + 2 * cHandleSec, End);
    Lm->SetScaler_Action(saScale);
    L->CommandScaler_Scale(false);
    Lm->ClearCommandsInProgress(nullptr, true);
    Lm->UpdateLists(true, false);
    EXPECT_EQ(L->PossibleStartZeit(), Start + 2 * cHandleSec);
    EXPECT_EQ(M->PlayFromPos(), 22 * cHandleSec);

    // Dragging the start handle with the mouse.
    Select(L);
    const int64_t DragFrom = L->PossibleStartZeit(), PlayFrom = M->PlayFromPos();
    Drag(Qt::LeftButton, L->HandleRects[0].center(), 15);
    ASSERT_GT(L->PossibleStartZeit(), DragFrom);
    EXPECT_EQ(L->EndZeit(), End);
    EXPECT_EQ(M->PlayFromPos() - PlayFrom, L->PossibleStartZeit() - DragFrom);
}

// The bar shows one thumbnail per image level, Z image and shader mask
// side by side with the labels as the info text, the comment colour above
// the bar and the outline; the picture goes to
// screenshots/load_object_info_items.png.
TEST_F(LoadObjectHandles, TheBarShowsEveryImageItem) {
    const TFileTypeDescrArray TypesBefore = ImageFileTypes;
    ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
    const auto RestoreTypes = qScopeGuard([&] { ImageFileTypes = TypesBefore; });
    ASSERT_TRUE(OpenProject());
    TMirevoObjectSpurControl* T = Track();
    const auto Solid = [&](const char* Name, QColor Colour) {
        const QString File = DataRoot.filePath(QString::fromLatin1(Name));
        QImage Image(48, 48, QImage::Format_RGB32);
        Image.fill(Colour);
        EXPECT_TRUE(Image.save(File));
        return File;
    };
    const QColor Red(220, 20, 20), Green(20, 200, 40), Blue(30, 40, 230), Yellow(230, 220, 30);
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    L->SetImageFile(0, Solid("image.png", Red));
    L->SetImageFile(1, Solid("mask.png", Green));
    L->SetZImageFile(Solid("depth.png", Blue));
    L->SetShaderMaskCount(1);
    L->GetShaderMasksPTR(0)->ImageInfos.RGBFileName = Solid("shadermask.png", Yellow);
    L->SetComment(QStringLiteral("Opening"));
    L->SetCommentColor(0x00FF00FF);  // magenta, stored as 0x00BBGGRR
    const std::vector<TMirevoInfoItem> Items = L->InfoItems();
    ASSERT_EQ(Items.size(), 4u);
    EXPECT_EQ(Items[0].Label, QStringLiteral("I: "));
    EXPECT_EQ(Items[1].Label, QStringLiteral("M[1]: "));
    EXPECT_EQ(Items[2].Label, QStringLiteral("Z: "));
    EXPECT_EQ(Items[3].Label, QStringLiteral("M[3]: "));
    Select(L);

    const QImage Picture = T->grab().toImage();
    const TSubTrackRowGeometry Row = T->CalcCommandYPosVars(1, -1);
    const int Start = T->PositionToPixel(L->PossibleStartZeit(), false);
    const int End = T->PositionToPixel(L->EndZeit(), false);
    // Four squares one after the other, each a quarter of the row at most.
    const int RowHeight = (Row.Bottom - 1) - (Row.Top + 3) - 1;
    const int Size = std::min((End - Start - 2) / 4, RowHeight);
    ASSERT_GT(Size, 8);
    const QColor Expected[] = {Red, Green, Blue, Yellow};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Picture.pixelColor(Start + 2 + k * (Size + 1) + Size / 2, Row.Top + 3 + Size / 2), Expected[k])
            << "item " << k;
    // The comment colour over the bar's width above it.
    EXPECT_EQ(Picture.pixelColor(End - 4, Row.Top - 2), QColor(255, 0, 255));
    EXPECT_TRUE(Window->grab().toImage().save(zeltest::screenshotPath(QStringLiteral("load_object_info_items"))));

    // A 3D model names its file instead.
    L->FLayoutType = mrvlt3DModel;
    L->SetThreeDeeModelFile(QStringLiteral("/models/stage.x"));
    EXPECT_EQ(L->InfoTypeLabel(), QStringLiteral("3D-Model: /models/stage.x"));

    // A technique of its own is named (as text: it takes no item place);
    // the renderer's default graphics effect, from wherever, is not.
    const auto Labels = [L] {
        QStringList Texts;
        for (const TMirevoInfoItem& I : L->InfoItems()) Texts << I.Label + (I.Counts ? QString() : QStringLiteral("*"));
        return Texts.join(QLatin1Char('|'));
    };
    L->SetShaderFile(QStringLiteral("/shaders/mirevo__Default.v01.zelfx"));
    L->FShaderTechniqueToUse = QStringLiteral("Default_Image");
    EXPECT_EQ(Labels(), QStringLiteral("I: |M[1]: |Z: |M[3]: "));
    L->FShaderTechniqueToUse = QStringLiteral("Ripples");
    EXPECT_EQ(Labels(), QStringLiteral("I: |M[1]: |Z: |FX: Ripples*|M[3]: "));
    L->SetShaderFile(QStringLiteral("/shaders/water.zelfx"));
    L->FShaderTechniqueToUse = QStringLiteral("Default_Image");
    EXPECT_EQ(Labels(), QStringLiteral("I: |M[1]: |Z: |FX: Default_Image*|M[3]: "));
}

// The inner fade-area handles stretch only the area: the audio fade-in
// that reaches past the fade-in area stays where it is (the scaler keeps the
// mode the handle began with, positions outside the area are left alone).
TEST_F(LoadObjectHandles, TheInnerFadeHandleLeavesWhatLiesOutsideTheArea) {
    ASSERT_TRUE(OpenProject());
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    L->SetAudio_FadeInTime(3 * cHandleSec);
    Select(L);
    const int64_t FadeIn = L->ASCTime_MoveStartZeit();
    Drag(Qt::LeftButton, L->HandleRects[1].center(), 20);
    EXPECT_GT(L->ASCTime_MoveStartZeit(), FadeIn);
    EXPECT_EQ(L->Audio_FadeInTime(), 3 * cHandleSec);
    EXPECT_EQ(L->EndZeit(), 20 * cHandleSec);
}

// What follows the end of a load-object command dragged by its handle, by
// the main window's ASC state: nothing (off), its own fade command (single),
// also a load-object command on another object track over the same time
// (on), unless Shift is held when the drag starts.
TEST_F(LoadObjectHandles, TheASCStateDecidesWhatFollowsTheEdit) {
    ASSERT_TRUE(OpenProject(2));
    TMainWindowModes* Modes = Window->Modes();
    struct TCase {
        const char* Name;
        QAction* TMainWindowModes::*Action;
        Qt::KeyboardModifiers Keys;
        bool OwnFadeFollows;
        bool OtherTrackFollows;
    };
    const TCase Cases[] = {
        {"off", &TMainWindowModes::Action_Modes_ASC_Off, {}, false, false},
        {"single", &TMainWindowModes::Action_Modes_ASC_Single, {}, true, false},
        {"on", &TMainWindowModes::Action_Modes_ASC_On, {}, true, true},
        {"on with Shift", &TMainWindowModes::Action_Modes_ASC_On, Qt::ShiftModifier, true, false},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        (Modes->*C.Action)->setChecked(true);
        auto* Other = static_cast<TMirevoObjectLoadObjectCommand*>(Track(1)->CreateSubtrackCommand(
            &TMirevoObjectLoadObjectCommand::Class(), 1, 10 * cHandleSec, -1, false, false, true, ivDefault, true));
        ASSERT_NE(Other, nullptr);
        Other->SetASCTime_MoveStartZeit(cHandleSec);
        Other->SetASCTime_MoveDauer(cHandleSec);
        TMirevoObjectLoadObjectCommand* L = MakeCommand();
        ASSERT_NE(L, nullptr);
        ASSERT_EQ(Other->EndZeit(), L->EndZeit());
        const std::vector<TCustomCommand*> Fades = Of(TMirevoObjectFadeColorRGBCommand::Class());
        ASSERT_EQ(Fades.size(), 2u);
        const int64_t FadeLength = Fades[1]->PossibleDauer();
        const int64_t End = L->EndZeit();
        Drag(Qt::LeftButton, L->HandleRects[3].center(), 15, C.Keys);
        ASSERT_GT(L->EndZeit(), End);
        EXPECT_EQ(L->LastASCState().On, C.OtherTrackFollows);
        EXPECT_EQ(Fades[1]->PossibleDauer() != FadeLength, C.OwnFadeFollows);
        EXPECT_EQ(Other->EndZeit() == L->EndZeit(), C.OtherTrackFollows) << Other->EndZeit() << " " << L->EndZeit();
        EXPECT_EQ(Other->EndZeit() == End, !C.OtherTrackFollows);
        Lists()->DeleteAllCommands(true);
    }
    // "On": moving the command moves the overlapping one of the other track
    // along, which keeps its own address.
    Modes->Action_Modes_ASC_On->setChecked(true);
    auto* Other = static_cast<TMirevoObjectLoadObjectCommand*>(Track(1)->CreateSubtrackCommand(
        &TMirevoObjectLoadObjectCommand::Class(), 1, 10 * cHandleSec, -1, false, false, true, ivDefault, true));
    ASSERT_NE(Other, nullptr);
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    const int64_t Start = L->PossibleStartZeit();
    const QRect Body = L->HandleRects[0].united(L->HandleRects[3]);
    Drag(Qt::LeftButton, QPoint((Body.left() + Body.right()) / 2, Body.top() - 6), 20);
    ASSERT_GT(L->PossibleStartZeit(), Start);
    EXPECT_EQ(Other->PossibleStartZeit(), L->PossibleStartZeit());
    EXPECT_EQ(Other->Address(), 1);
    EXPECT_EQ(L->Address(), 0);
    Modes->Action_Modes_ASC_Single->setChecked(true);
}

// The set of commands that follow an edit is rebuilt when asked for a mode
// (the scaler's start asks so) and cleared in the idle pass once "ASC: Off"
// is chosen during the edit.
TEST_F(LoadObjectHandles, TheSetFollowsAChangeOfTheASCState) {
    ASSERT_TRUE(OpenProject());
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    TCommandListmanager* M = Lists();
    EXPECT_TRUE(L->UpdateCommandsInProgressList(L, msmMoveCommand, true, true));
    EXPECT_EQ(M->CommandsInProgressOwner(), L);
    EXPECT_EQ(M->CommandsInProgressCount(), 3);  // the command and its fade pair
    // Nothing changed: no rebuild.
    EXPECT_FALSE(L->UpdateCommandsInProgressList(L, msmMoveCommand, true, false));
    L->IdleAction(0);
    EXPECT_EQ(M->CommandsInProgressCount(), 3);
    Window->Modes()->Action_Modes_ASC_Off->setChecked(true);
    L->IdleAction(0);
    EXPECT_EQ(M->CommandsInProgressCount(), 0);
    EXPECT_FALSE(L->UpdateCommandsInProgressList(L, msmMoveCommand, true, true));
    Window->Modes()->Action_Modes_ASC_Single->setChecked(true);
}

// Dragging the start of a load-object command with the user marker shown
// inside it, the marker is the fade-in boundary: a value command between
// the fade-in area and the marker moves with the start, and the lit part of
// the track reaches the marker. A hidden marker or one outside the command
// counts for nothing.
TEST_F(LoadObjectHandles, TheUserMarkerBoundsAStartDrag) {
    ASSERT_TRUE(OpenProject());
    TMirevoObjectSpurControl* T = Track();
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    TCustomCommand* V = T->CreateSubtrackCommand(&TMirevoObjectFadePositionCommand::Class(), 0, 12 * cHandleSec,
                                                 cHandleSec, false, false, false, ivDefault, true);
    ASSERT_NE(V, nullptr);
    struct TCase {
        const char* Name;
        bool Visible;
        int64_t Marker;
        bool Follows;
    };
    const TCase Cases[] = {
        {"hidden", false, 14 * cHandleSec, false},
        {"inside", true, 14 * cHandleSec, true},
        {"outside", true, 25 * cHandleSec, false},
    };
    TMouseIgnoringWindowDataset& Marker = Control->UserMarkerWindowDataset();
    const TSubTrackRowGeometry Row = T->CalcCommandYPosVars(1, -1);
    const auto Painted = [&] {
        const int Count = T->PaintCount();
        T->update();
        EXPECT_TRUE(zeltest::WaitUntil([&] { return T->PaintCount() > Count; }));
        return T->grab().toImage();
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Marker.Window_Visible = C.Visible;
        Marker.ShowPosition = C.Marker;
        Lists()->ClearCommandsInProgress(nullptr, true);
        Select(L);
        const QImage Before = Painted();
        ASSERT_TRUE(L->UpdateCommandsInProgressList(L, msmMoveStartZeit, true, true));
        EXPECT_EQ(Lists()->IsCommandInProgress(V), C.Follows);
        const QImage After = Painted();
        const int X = T->PositionToPixel(14 * cHandleSec, false);
        const QPoint Lit(X - 4, Row.Bottom + 6), Unlit(X + 4, Row.Bottom + 6);
        EXPECT_EQ(After.pixel(Lit) != Before.pixel(Lit), C.Follows);
        EXPECT_EQ(After.pixel(Unlit), Before.pixel(Unlit));
    }
    Marker.Window_Visible = false;
    Lists()->ClearCommandsInProgress(nullptr, true);
}

// Other selected commands join a start drag by their place to its boundary
// and only from the master's track or tracks selected like it.
TEST_F(LoadObjectHandles, OtherSelectedCommandsJoinByPlaceAndTrack) {
    ASSERT_TRUE(OpenProject(2));
    struct TCase {
        const char* Name;
        bool OtherTrackSelected;
        int Address;
        int64_t Start, Length;  // s
        bool LoadObject;
        TCommandsInProgressAction Action;  // cipaNull: it does not join
    };
    const TCase Cases[] = {
        {"before, same track", false, 0, 0, 5, true, cipaMoveCommand},
        {"after, same track", false, 0, 25, 5, true, cipaNull},
        {"over the boundary", false, 1, 5, 7, true, cipaMoveStartZeit},
        {"track selected unlike the master's", true, 1, 0, 5, true, cipaNull},
        {"a value command before the boundary", false, 1, 3, 1, false, cipaMoveCommand},
        {"a value command on a track selected unlike", true, 1, 3, 1, false, cipaNull},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Track(1)->SetTrackSelected(C.OtherTrackSelected);
        TMirevoObjectLoadObjectCommand* L = MakeCommand();
        ASSERT_NE(L, nullptr);
        TCustomCommand* Other = Track(C.Address)->CreateSubtrackCommand(
            C.LoadObject ? &TMirevoObjectLoadObjectCommand::Class() : &TMirevoObjectFadePositionCommand::Class(),
            C.Address, C.Start * cHandleSec, C.Length * cHandleSec, false, false, false, ivDefault, true);
        ASSERT_NE(Other, nullptr);
        if (auto* O = dynamic_cast<TMirevoObjectLoadObjectCommand*>(Other)) {
            O->SetASCTime_MoveStartZeit(cHandleSec);
            O->SetASCTime_MoveDauer(cHandleSec);
        }
        Other->SetSelected(true);
        Lists()->UpdateLists(true, false);
        L->BuildCommandsInProgressList(L, msmMoveStartZeit, false);
        ASSERT_EQ(Lists()->CommandsInProgressOwner(), L);
        ASSERT_TRUE(Lists()->IsCommandInProgress(L));
        const TCommandsInProgressObject* P = Other->CommandInProgressObject();
        EXPECT_EQ(P ? P->Action : cipaNull, C.Action);
        Lists()->ClearCommandsInProgress(nullptr, true);
        Lists()->DeleteAllCommands(true);
    }
    Track(1)->SetTrackSelected(false);
}

// Moving the fade-in area's bound with the right key rebuilds the set of
// commands that follow the edit: a value command the bound passes joins it,
// and the drag stays one undo step.
TEST_F(LoadObjectHandles, MovingAFadeAreaBoundRebuildsTheFollowingCommands) {
    ASSERT_TRUE(OpenProject());
    TMirevoObjectSpurControl* T = Track();
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    TCustomCommand* V =
        T->CreateSubtrackCommand(&TMirevoObjectFadePositionCommand::Class(), 0, 11 * cHandleSec + cHandleSec / 2,
                                 cHandleSec / 2, false, false, false, ivDefault, true);
    ASSERT_NE(V, nullptr);
    Select(L);
    const int64_t FadeIn = L->ASCTime_MoveStartZeit();
    const QPoint From = L->HandleRects[1].center();
    QTest::mousePress(T, Qt::RightButton, {}, From);
    tlforms::PassProgramTime(tlforms::HoldMS);
    QTest::mouseMove(T, QPoint(From.x() + 1, From.y()));
    EXPECT_FALSE(Lists()->IsCommandInProgress(V));
    const int To = T->PositionToPixel(13 * cHandleSec, false);
    QTest::mouseMove(T, QPoint(To, From.y()));
    EXPECT_GT(L->ASC_Position_MoveStartZeit(), V->GetMaxPosition());
    // The set is built again at the next step of the drag.
    QTest::mouseMove(T, QPoint(To + 1, From.y()));
    EXPECT_TRUE(Lists()->IsCommandInProgress(V));
    QTest::mouseRelease(T, Qt::RightButton, {}, T->MausPos);
    // The rebuilds during the drag keep its step before: one undo gives the
    // fade-in area of before the drag back.
    ASSERT_GT(L->ASCTime_MoveStartZeit(), FadeIn);
    ASSERT_TRUE(Undo()->Undo(1));
    EXPECT_EQ(L->ASCTime_MoveStartZeit(), FadeIn);
}

// Another ASC state chosen while the fade-in area's start is scaled: what the
// drag did so far becomes an undo step of its own and the rest of it the next
// one (both named after the edit), and the drag scales on from where it
// stands. With "ASC: Off" the command goes on alone and its colour fade stays
// where the first part took it; with "ASC: On" the fade goes on with it.
// Undo and redo go through both states.
TEST_F(LoadObjectHandles, AnASCChangeDuringAScaleDragSplitsItsUndoSteps) {
    ASSERT_TRUE(OpenProject());
    TMirevoObjectSpurControl* T = Track();
    struct TCase {
        const char* Name;
        QAction* TMainWindowModes::*Action;
        bool FadeFollows;
    };
    const TCase Cases[] = {
        {"off", &TMainWindowModes::Action_Modes_ASC_Off, false},
        {"on", &TMainWindowModes::Action_Modes_ASC_On, true},
    };
    const auto Restore = qScopeGuard([this] { Window->Modes()->Action_Modes_ASC_Single->setChecked(true); });
    const QString Edit = QString::fromLatin1(MehrSpurModusNames[msmMirevoObjectLoadObject_Scale_FadeInArea_Start]);
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        Window->Modes()->Action_Modes_ASC_Single->setChecked(true);
        TMirevoObjectLoadObjectCommand* L = MakeCommand();
        ASSERT_NE(L, nullptr);
        const std::vector<TCustomCommand*> Fades = Of(TMirevoObjectFadeColorRGBCommand::Class());
        ASSERT_EQ(Fades.size(), 2u);
        TCustomCommand* FadeIn = Fades[0];
        const QByteArray Before = Snapshot();
        Select(L);
        // The places of the command, its fade areas and its fade pair.
        const auto Places = [&] {
            return std::vector<int64_t>{L->PossibleStartZeit(),        L->EndZeit(),
                                        L->ASCTime_MoveStartZeit(),    L->ASCTime_MoveDauer(),
                                        FadeIn->PossibleStartZeit(),   FadeIn->PossibleDauer(),
                                        Fades[1]->PossibleStartZeit(), Fades[1]->PossibleDauer()};
        };
        const std::vector<int64_t> Start = Places();
        const int Steps = Undo()->UndoCount();

        const QPoint From = L->HandleRects[0].center();
        QTest::mousePress(T, Qt::LeftButton, {}, From);
        tlforms::PassProgramTime(tlforms::HoldMS);
        ASSERT_EQ(T->GetMehrSpurModus(), msmMirevoObjectLoadObject_Scale_FadeInArea_Start);
        ASSERT_TRUE(Lists()->IsCommandInProgress(FadeIn));
        QTest::mouseMove(T, QPoint(From.x() - 1, From.y()));
        QTest::mouseMove(T, QPoint(From.x() - 20, From.y()));
        const std::vector<int64_t> Middle = Places();
        ASSERT_LT(L->PossibleStartZeit(), Start[0]);
        ASSERT_LT(FadeIn->PossibleStartZeit(), Start[4]);

        // The main pass sees the new state.
        (Window->Modes()->*C.Action)->setChecked(true);
        Lists()->IdleAction(GlobalGetTickCount());
        EXPECT_EQ(Lists()->IsCommandInProgress(FadeIn), C.FadeFollows);
        EXPECT_EQ(Undo()->UndoCount(), Steps + 1);
        EXPECT_EQ(Places(), Middle);

        const int MiddleX = T->PositionToPixel(L->PossibleStartZeit(), false);
        QTest::mouseMove(T, QPoint(T->MausPos.x() - 10, From.y()));
        EXPECT_NEAR(MiddleX - T->PositionToPixel(L->PossibleStartZeit(), false), 10, 1);
        EXPECT_EQ(L->ASC_Position_MoveStartZeit(), Start[0] + Start[2]);
        if (C.FadeFollows) {
            EXPECT_EQ(FadeIn->PossibleStartZeit(), L->PossibleStartZeit());
        } else {
            EXPECT_EQ(FadeIn->PossibleStartZeit(), Middle[4]);
            EXPECT_EQ(FadeIn->PossibleDauer(), Middle[5]);
        }
        QTest::mouseRelease(T, Qt::LeftButton, {}, T->MausPos);
        EXPECT_EQ(T->GetMehrSpurModus(), msmIdle);
        const std::vector<int64_t> End = Places();
        const QByteArray After = Snapshot();

        EXPECT_EQ(Undo()->UndoCount(), Steps + 2);
        const std::vector<TUndoMenuItem> Items = Undo()->PopupMenu_Undo_Items();
        ASSERT_GE(Items.size(), 2u);
        EXPECT_TRUE(Items[0].Caption.contains(Edit)) << Items[0].Caption.toStdString();
        EXPECT_TRUE(Items[1].Caption.contains(Edit)) << Items[1].Caption.toStdString();
        ASSERT_TRUE(Undo()->Undo(1));
        EXPECT_EQ(Places(), Middle);
        ASSERT_TRUE(Undo()->Undo(1));
        EXPECT_EQ(Snapshot(), Before);
        ASSERT_TRUE(Undo()->Redo(1));
        EXPECT_EQ(Places(), Middle);
        ASSERT_TRUE(Undo()->Redo(1));
        EXPECT_EQ(Places(), End);
        EXPECT_EQ(Snapshot(), After);
        Lists()->DeleteAllCommands(true);
    }
}

// The right key on the start edge scales the command over the selection:
// its colour fade pair is scaled with it, and undo and redo go through both
// states.
TEST_F(LoadObjectHandles, ScalingFromTheStartEdgeTakesTheFadePairAlong) {
    ASSERT_TRUE(OpenProject());
    TMirevoObjectSpurControl* T = Track();
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    const std::vector<TCustomCommand*> Fades = Of(TMirevoObjectFadeColorRGBCommand::Class());
    ASSERT_EQ(Fades.size(), 2u);
    const QByteArray Before = Snapshot();
    Select(L);
    const int64_t Start = L->PossibleStartZeit(), End = L->EndZeit();
    const int64_t FadeInLength = Fades[0]->PossibleDauer();
    const QRect Body = L->HandleRects[0].united(L->HandleRects[3]);
    const QPoint From(T->PositionToPixel(Start, false) + 1, (Body.top() + Body.bottom()) / 2 - 20);
    QTest::mousePress(T, Qt::RightButton, {}, From);
    tlforms::PassProgramTime(tlforms::HoldMS);
    ASSERT_EQ(T->GetMehrSpurModus(), msmScaleCommand);
    QTest::mouseMove(T, QPoint(T->MausPos.x() - 1, From.y()));
    QTest::mouseMove(T, QPoint(T->MausPos.x() - 40, From.y()));
    QTest::mouseRelease(T, Qt::RightButton, {}, T->MausPos);
    EXPECT_LT(L->PossibleStartZeit(), Start);
    EXPECT_EQ(L->EndZeit(), End);
    EXPECT_EQ(Fades[0]->PossibleStartZeit(), L->PossibleStartZeit());
    EXPECT_GT(Fades[0]->PossibleDauer(), FadeInLength);
    EXPECT_EQ(Fades[1]->PossibleStartZeit() + Fades[1]->PossibleDauer(), End);
    const QByteArray After = Snapshot();
    ASSERT_TRUE(Undo()->Undo(1));
    EXPECT_EQ(Snapshot(), Before);
    ASSERT_TRUE(Undo()->Redo(1));
    EXPECT_EQ(Snapshot(), After);
}

// Commands on addresses without a track get their tracks, and one more
// below the last, without hiding the timeline on the way.
TEST_F(LoadObjectHandles, CommandsOnAddressesWithoutATrackGetTheirTracks) {
    ASSERT_TRUE(OpenProject());
    TCustomCommand* C = Track()->CreateSubtrackCommand(&TMirevoObjectFadePositionCommand::Class(), 0, 12 * cHandleSec,
                                                       cHandleSec, false, false, false, ivDefault, true);
    ASSERT_NE(C, nullptr);
    {
        TCommandAccess Access(Lists(), true);
        C->Setze_Address(3);
    }
    Lists()->UnSelectAll(nullptr);
    C->SetSelected(true);
    Lists()->UpdateLists(true, false);
    ASSERT_FALSE(Control->ExistsTrackOfClassAndAddress(TMirevoObjectSpurControl_ClassRef, 3));
    Lists()->AutoCreateAndEnableTracks(true, false);
    for (int Address = 0; Address <= 4; ++Address)
        EXPECT_TRUE(Control->ExistsTrackOfClassAndAddress(TMirevoObjectSpurControl_ClassRef, Address)) << Address;
    EXPECT_FALSE(Control->ExistsTrackOfClassAndAddress(TMirevoObjectSpurControl_ClassRef, 5));
    EXPECT_TRUE(Control->isVisible());
    EXPECT_TRUE(Control->updatesEnabled());
}

// The bar names the state of its effect as the shader manager knows it: a
// technique that does not parse or a missing file in red, a file the
// manager is busy with in yellow (the paint asks without waiting, goes on
// and has the track repainted at the next idle pass), a good technique, or a
// file the manager has not loaded, not at all.
// The picture goes to screenshots/load_object_shader_state.png.
TEST_F(LoadObjectHandles, TheBarNamesTheStateOfItsShader) {
    ASSERT_TRUE(OpenProject());
    TMirevoObjectSpurControl* T = Track();
    const QString Effect = DataRoot.filePath(QStringLiteral("state.zelfx"));
    const QString Unloaded = DataRoot.filePath(QStringLiteral("unloaded.zelfx"));
    for (const QString& Name : {Effect, Unloaded}) {
        QFile F(Name);
        ASSERT_TRUE(F.open(QIODevice::WriteOnly));
        // "Bad" has no pass, which the parser reports as an error.
        F.write("technique Good\npass P\ntechnique Bad\nZEL_ShaderCullMode: Back\n");
    }
    TQMX_D3D12_Shader_Manager Shaders;
    ASSERT_EQ(GlobalShaderManager, &Shaders);
    const std::shared_ptr<TQMX_D3D12_Shader_File> File = Shaders.GetShaderFile(Effect, false);
    ASSERT_TRUE(File);
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    // Red and yellow pixels in the bar's first 120 pixels, above its handles.
    const auto Colours = [&](int& Red, int& Yellow) {
        Select(L);
        const QImage Picture = T->grab().toImage();
        const TSubTrackRowGeometry Row = T->CalcCommandYPosVars(1, -1);
        const int X0 = T->PositionToPixel(L->PossibleStartZeit(), false);
        Red = Yellow = 0;
        for (int Y = Row.Top; Y < Row.Top + 16; ++Y)
            for (int X = X0; X < X0 + 120; ++X) {
                const QColor C = QColor::fromRgb(Picture.pixel(X, Y));
                Red += C.red() > 200 && C.green() < 60 && C.blue() < 60 ? 1 : 0;
                Yellow += C.red() > 200 && C.green() > 200 && C.blue() < 80 ? 1 : 0;
            }
        return Picture;
    };
    struct TCase {
        const char* Name;
        QString File;
        QString Technique;
        bool Busy;
        bool Red, Yellow;
    };
    const TCase Cases[] = {
        {"a good technique", Effect, QStringLiteral("Good"), false, false, false},
        {"a technique that does not parse", Effect, QStringLiteral("Bad"), false, true, false},
        {"a missing file", DataRoot.filePath(QStringLiteral("missing.zelfx")), QStringLiteral("Good"), false, true,
         false},
        {"a file not loaded yet", Unloaded, QStringLiteral("Bad"), false, false, false},
        {"the file is busy", Effect, QStringLiteral("Bad"), true, false, true},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        L->SetShaderFile(C.File);
        L->FShaderTechniqueToUse = C.Technique;
        // Another thread holds the file while the track paints.
        std::atomic<bool> Held{false}, Done{false};
        std::thread Holder;
        if (C.Busy) {
            Holder = std::thread([&] {
                File->Enter_Write(cInfiniteWaitingTime);
                Held = true;
                while (!Done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                File->Leave_Write();
            });
            while (!Held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        int Red = 0, Yellow = 0;
        const QImage Picture = Colours(Red, Yellow);
        Done = true;
        if (Holder.joinable()) Holder.join();
        EXPECT_EQ(Red > 10, C.Red) << Red;
        EXPECT_EQ(Yellow > 10, C.Yellow) << Yellow;
        // A busy file is asked again when the idle pass repaints the track.
        if (C.Busy) EXPECT_TRUE(T->NeedsInvalidateTrack());
        if (C.Red) EXPECT_TRUE(Picture.save(zeltest::screenshotPath(QStringLiteral("load_object_shader_state"))));
    }
    // The file's state is not loaded by the paint.
    EXPECT_EQ(Shaders.GetShaderFilesCount(), 1);
}

// A command loaded on some heads only shows their numbers above its
// preload; without a head list that part stays empty.
TEST_F(LoadObjectHandles, TheHeadsOfACommandShowAboveItsPreload) {
    ASSERT_TRUE(OpenProject());
    TMirevoObjectSpurControl* T = Track();
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    L->SetPreloadTime(3 * cHandleSec);
    const TSubTrackRowGeometry Row = T->CalcCommandYPosVars(1, -1);
    const auto Picture = [&] {
        Select(L);
        return T->grab().toImage();
    };
    const QImage Without = Picture();
    L->SetLoadOnHeadsString(QStringLiteral("1,2"));
    const QImage With = Picture();
    const int From = T->PositionToPixel(L->PossibleStartZeit() - 3 * cHandleSec, false) + 1;
    const int To = T->PositionToPixel(L->PossibleStartZeit(), false);
    ASSERT_GT(Row.Top, 12);
    int Changed = 0, ChangedRight = 0;
    for (int Y = 5; Y < Row.Top; ++Y) {
        for (int X = From; X < To; ++X) Changed += With.pixel(X, Y) != Without.pixel(X, Y) ? 1 : 0;
        for (int X = To + 20; X < To + 60; ++X) ChangedRight += With.pixel(X, Y) != Without.pixel(X, Y) ? 1 : 0;
    }
    EXPECT_GT(Changed, 5);
    EXPECT_EQ(ChangedRight, 0);
}

// A command with streaming media: its media handles are drawn on the actual
// command, the play-from handle moves the media's start point, the rate
// handle its rate (upwards: faster), and the edit hints name each value.
TEST_F(LoadObjectHandles, TheMediaHandles) {
    ASSERT_TRUE(OpenProject());
    TMirevoObjectSpurControl* T = Track();
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    L->SetStreamVideo(true);
    L->SetStreamAudio(true);
    L->SetAudio_FadeInTime(2 * cHandleSec);
    L->SetAudio_FadeOutTime(cHandleSec);
    TQMX_StreamingMediaDataObject* M = L->StreamingMediaDataObject();
    ASSERT_NE(M, nullptr);
    M->SetSourceName(DataRoot.filePath(QStringLiteral("clip.mp4")));
    Select(L);
    const QImage Picture = T->grab().toImage();
    for (size_t i : {size_t(4), size_t(6), size_t(7), size_t(8)}) {
        SCOPED_TRACE(i);
        const QRect H = L->HandleRects[i];
        ASSERT_FALSE(H.isEmpty());
        EXPECT_EQ(Picture.pixelColor(H.center()), QColor(60, 200, 230));
    }
    EXPECT_TRUE(L->HandleRects[5].isEmpty());
    // The audio fade-in handle stands where the fade ends.
    EXPECT_EQ(L->HandleRects[7].right() + 1, T->PositionToPixel(L->PossibleStartZeit() + 2 * cHandleSec, false));

    const int64_t From = M->PlayFromPos();
    Drag(Qt::LeftButton, L->HandleRects[4].center(), 30);
    EXPECT_GT(M->PlayFromPos(), From);
    const double Rate = M->PlaybackRate();
    Select(L);
    const QPoint RateHandle = L->HandleRects[6].center();
    QTest::mousePress(T, Qt::LeftButton, {}, RateHandle);
    tlforms::PassProgramTime(tlforms::HoldMS);
    QTest::mouseMove(T, RateHandle - QPoint(0, 1));
    QTest::mouseMove(T, RateHandle - QPoint(0, 25));
    EXPECT_EQ(T->GetMehrSpurModus(), msmMirevoObjectLoadObject_Move_StreamingMedia_Playbackrate);
    QTest::mouseRelease(T, Qt::LeftButton, {}, T->MausPos);
    EXPECT_NEAR(M->PlaybackRate(), Rate + 0.02, 1e-9);

    L->SetVideoPlayback(0, true);
    const QString Short = L->GetModeDescription(msmMirevoObjectLoadObject_Move_StreamingMedia_Playbackrate,
                                                ModeDescriptionLevel(gmdlFirst));
    EXPECT_TRUE(Short.contains(QStringLiteral("streamingMEDIA - Playback rate: 1.02\r\n"))) << Short.toStdString();
    EXPECT_FALSE(Short.contains(QStringLiteral("Preload-time: ")));
    const QString Details =
        L->GetModeDescription(msmMirevoObjectLoadObject_Move_StreamingMedia_Volume, ModeDescriptionLevel(gmdlMiddle));
    for (const char* Line :
         {"\r\nPreload-time: ", "\r\nFade-in area: ", "\r\nstreamingMEDIA - Play from postion: ",
          "\r\nstreamingMEDIA - Volume: 1.0", "\r\nstreamingMEDIA - Audio Fade-out: ", "\r\nType: Image",
          "\r\n Tex[0]/Image: ", "\r\n  Show video: ", "\r\n  Texture-field size:  Source",
          "\r\n  Aspect ratio: 1 (unchanged)"})
        EXPECT_TRUE(Details.contains(QString::fromLatin1(Line))) << Line << "\n" << Details.toStdString();
    EXPECT_TRUE(L->GetModeDescription(msmIdle, ModeDescriptionLevel(gmdlMiddle)).isEmpty());
}

// Below the bar: the loading-time bar over the preload (green while the
// loading ends before the start, red when it ends after it; none from 60 s
// on), the hatched lines from the fade-area bounds down the track; the
// picture goes to screenshots/load_object_bar.png.
TEST_F(LoadObjectHandles, TheLoadingTimeBarAndTheHatchedLines) {
    ASSERT_TRUE(OpenProject());
    TMirevoObjectSpurControl* T = Track();
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    L->SetPreloadTime(3 * cHandleSec);
    L->SetASCTime_MoveStartZeit(3 * cHandleSec);
    struct TCase {
        uint32_t Complete;
        QColor Bar;  // invalid: no bar
    };
    const TCase Cases[] = {{2000, QColor(0, 255, 0)}, {4000, QColor(255, 0, 0)}, {60000, QColor()}};
    const TSubTrackRowGeometry Row = T->CalcCommandYPosVars(1, -1);
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Complete);
        TLoadObjectStatistics Times;
        Times.Time_LastLoading_Complete = C.Complete;
        Times.Updated = true;
        L->SetStatistics(Times);
        Select(L);
        const QImage Picture = T->grab().toImage();
        const int X = T->PositionToPixel(L->GetMinPosition() + 500 * cHandleMS, false);
        const QColor Pixel = Picture.pixelColor(X, Row.Top + 2);
        if (C.Bar.isValid()) {
            // Half covering: the bar's colour dominates the pixel.
            const int Own = C.Bar == QColor(0, 255, 0) ? Pixel.green() : Pixel.red();
            EXPECT_GT(Own, 120) << Pixel.name().toStdString();
            EXPECT_LT(C.Bar == QColor(0, 255, 0) ? Pixel.red() : Pixel.green(), 120);
        }
        if (C.Complete == 2000)
            EXPECT_TRUE(Window->grab().toImage().save(zeltest::screenshotPath(QStringLiteral("load_object_bar"))));
    }
    // The hatched line at the fade-in area's end runs below the subtrack:
    // every other pixel in its colour, the pixels beside it not.
    const QImage Picture = T->grab().toImage();
    const int X = T->PositionToPixel(L->ASC_Position_MoveStartZeit(), false);
    const QColor Line = T->CommandColor(stcUnSelected);
    int Hits = 0, Beside = 0;
    for (int Y = Row.Bottom + 4; Y < std::min(T->height(), Row.Bottom + 24); ++Y) {
        Hits += Picture.pixelColor(X, Y) == Line ? 1 : 0;
        Beside += Picture.pixelColor(X + 3, Y) == Line ? 1 : 0;
    }
    EXPECT_GE(Hits, 5);
    EXPECT_EQ(Beside, 0);
}

}  // namespace

// The hint over a fade-area handle names the edit and, in its details, how
// the image and the masks are prepared: size, aspect, borders and alpha.
TEST_F(LoadObjectHandles, TheHintDescribesImageAndMasks) {
    const TFileTypeDescrArray TypesBefore = ImageFileTypes;
    ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
    const auto RestoreTypes = qScopeGuard([&] { ImageFileTypes = TypesBefore; });
    ASSERT_TRUE(OpenProject());
    // The shared image documents, as the program makes them at start-up.
    const bool OwnImages = GlobalImageDateiManager.load() == nullptr;
    if (OwnImages) {
        CreateGlobalTextureCache();
        CreateGlobalImageFileManager();
    }
    TMirevoObjectLoadObjectCommand* L = nullptr;
    const auto FreeImages = qScopeGuard([&] {
        if (!OwnImages) return;
        // The command lets go of its documents before they go.
        if (L) {
            for (int i = 0; i < 3; ++i) L->SetImageFile(i, QString());
            L->Reload(false, false, false);
        }
        FreeGlobalImageFileManager();
        FreeGlobalTextureCache();
    });
    const auto Solid = [&](const char* Name) {
        const QString File = DataRoot.filePath(QString::fromLatin1(Name));
        QImage Image(40, 20, QImage::Format_RGB32);
        Image.fill(Qt::gray);
        EXPECT_TRUE(Image.save(File));
        return File;
    };
    L = MakeCommand();
    ASSERT_NE(L, nullptr);
    L->SetImageFile(0, Solid("picture.png"));
    L->SetImageAlphaFile(0, Solid("picture_alpha.png"));
    L->SetImageAlphaCalcMethod(0, 6);
    L->SetImageFile(1, Solid("mask.png"));
    L->SetNumSubQuadratsPerTextureX(4);
    L->Level(0)->ImageInfos.MirrorBordersAlpha = true;
    L->Level(0)->ImageInfos.ModulateAlphaImageWithRGB = true;
    L->Level(0)->ImageAspectRatioType = 3;
    L->Level(0)->ImageAspectRatio = 1.5f;
    L->Level(1)->ImageAspectRatioType = 3;
    L->Level(1)->ImageInfos.ImageAlphaZeroIfNeighborPixelZero = true;
    L->Level(2)->ImageAspectRatioType = 2;  // no mask on level 2: no lines for it
    L->Reload(false, false, false);
    Select(L);

    // Take the fade-in area's handle with the right key: the track's tooltip
    // shows the edit's hint.
    TMirevoObjectSpurControl* T = Track();
    const QRect Handle = L->HandleRects[1];
    ASSERT_FALSE(Handle.isEmpty());
    QTest::mousePress(T, Qt::RightButton, {}, Handle.center());
    tlforms::PassProgramTime(tlforms::HoldMS);
    QTest::mouseMove(T, Handle.center() + QPoint(1, 0));
    const QString Hint = T->toolTip();
    QTest::mouseRelease(T, Qt::RightButton, {}, T->MausPos);
    const QStringList Lines = Hint.split(QStringLiteral("\r\n"));
    EXPECT_TRUE(Hint.startsWith(QStringLiteral("Fade-in area: ")) ||
                Hint.contains(QStringLiteral("\r\nFade-in area: ")))
        << Hint.toStdString();
    const bool Data = L->ImageData()[0].Image != nullptr;
    const bool MaskData = L->ImageData()[1].Image != nullptr;
    ASSERT_TRUE(Data && MaskData) << "the images were not bound";
    for (const char* Line :
         {" Tex[0]/Image: picture.png", "  X-sub-quaders: 4", "  Aspect ratio: 1.5 (used defined)",
          "  Mirror-borders-Alpha: ON", "  Image is modulated with alpha-image", "  Color-map: A = mean average(RGB)",
          " Tex[1]/Mask[1]: mask.png", "  Aspect ratio: 1 (quadratic)",
          "  Mask alpha is zero if any neighboring pixel is zero", " Tex[2]/Mask[2]: "})
        EXPECT_TRUE(Lines.contains(QString::fromLatin1(Line))) << Line << "\n" << Hint.toStdString();
    EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(), [](const QString& S) {
        return S.startsWith(QStringLiteral("  Alpha-image: picture_alpha.png"));
    })) << Hint.toStdString();
    EXPECT_FALSE(Hint.contains(QStringLiteral("(of project)"))) << "a level without a mask shows no aspect";
    EXPECT_FALSE(Lines.contains(QStringLiteral("  Y-sub-quaders: 1")));
}

// A streamed video shows its frames along the command, from the thumbnail
// worker: in the command's own subtrack, or in the video-offset subtrack
// when that is shown; without frames the bar stays as it is.
TEST_F(LoadObjectHandles, TheBarShowsTheVideoFrames) {
    ASSERT_TRUE(OpenProject());
    TMirevoObjectSpurControl* T = Track();
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    L->SetStreamVideo(true);
    L->StreamingMediaDataObject()->SetSourceName(DataRoot.filePath(QStringLiteral("clip.mp4")));
    L->SetVideoPlayback(0, true);
    // Narrow frames (1:4) so that several fit; red in the first half of the
    // command, blue after.
    const QColor Red(230, 30, 30), Blue(30, 30, 230);
    const int64_t Half = L->PossibleStartZeit() + L->Dauer() / 2;
    std::vector<int64_t> Asked;
    bool Frames = true;
    const TVideoServices Before = VideoServices();
    const auto Restore = qScopeGuard([&] { SetVideoServices(Before); });
    TVideoServices Video = Before;
    Video.VideoThumbnail = [&](TCustomCommand* C, int64_t Position) {
        EXPECT_EQ(C, L);
        Asked.push_back(Position);
        QImage Frame(20, 80, QImage::Format_RGB32);
        Frame.fill(Position < Half ? Red : Blue);
        return Frames ? Frame : QImage();
    };
    SetVideoServices(Video);

    const int Start = T->PositionToPixel(L->PossibleStartZeit(), false);
    const int End = T->PositionToPixel(L->EndZeit(), false);
    const auto Picture = [&] {
        Select(L);
        return T->grab().toImage();
    };
    const int OffsetRow = TMirevostreamingMEDIAVideoOffsetCommand::Class().SubTrackNr();
    ASSERT_GE(OffsetRow, 0);
    T->SetSubTrackVisible(OffsetRow, false);
    QImage P = Picture();
    const TSubTrackRowGeometry Own = T->CalcCommandYPosVars(1, -1);
    const int Y = (Own.Top + Own.Bottom) / 2 + 4;
    EXPECT_EQ(P.pixelColor(Start + 8, Y), Red);
    EXPECT_EQ(P.pixelColor(End - 8, Y), Blue);
    ASSERT_FALSE(Asked.empty());
    for (int64_t Position : Asked) {
        EXPECT_GE(Position, L->PossibleStartZeit());
        EXPECT_LT(Position, L->EndZeit());
    }
    EXPECT_TRUE(Window->grab().toImage().save(zeltest::screenshotPath(QStringLiteral("load_object_video_strip"))));

    // In the video-offset subtrack, the command's own row keeps its bar.
    T->SetSubTrackVisible(OffsetRow, true);
    P = Picture();
    const TSubTrackRowGeometry Offset = T->CalcCommandYPosVars(OffsetRow, -1);
    const TSubTrackRowGeometry Row = T->CalcCommandYPosVars(1, -1);
    ASSERT_GT(Offset.Bottom - 16 - (Offset.Top + 1), 3);
    EXPECT_EQ(P.pixelColor(Start + 8, Offset.Top + 3), Red);
    EXPECT_NE(P.pixelColor(Start + 8, (Row.Top + Row.Bottom) / 2 + 4), Red);

    // No frames cached yet: nothing is drawn.
    Frames = false;
    T->SetSubTrackVisible(OffsetRow, false);
    P = Picture();
    const TSubTrackRowGeometry Again = T->CalcCommandYPosVars(1, -1);
    EXPECT_NE(P.pixelColor(Start + 8, (Again.Top + Again.Bottom) / 2 + 4), Red);
}

// Zoomed in so far that one thumbnail covers less than a frame of the video
// (25 frames a second), each frame is drawn where it begins, with the bar
// showing between; zoomed out the thumbnails follow each other.
TEST_F(LoadObjectHandles, TheVideoStripShowsEachFrameWhereItBegins) {
    // A 25 fps clip for the frame time.
    const QString Clip = DataRoot.filePath(QStringLiteral("frames.webm"));
    {
        zeltest::SpawnedProcess Encoder;
        Encoder.start(QStringLiteral("gst-launch-1.0"),
                      {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=25"),
                       QStringLiteral("!"), QStringLiteral("video/x-raw,width=160,height=120,framerate=25/1"),
                       QStringLiteral("!"), QStringLiteral("vp8enc"), QStringLiteral("!"), QStringLiteral("webmmux"),
                       QStringLiteral("!"), QStringLiteral("filesink"), QStringLiteral("location=") + Clip});
        ASSERT_TRUE(Encoder.waitForFinished(60000));
        ASSERT_TRUE(QFile::exists(Clip));
    }
    ASSERT_TRUE(OpenProject());
    TMirevoObjectSpurControl* T = Track();
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    TQMX_StreamingMediaDataObject* D = L->StreamingMediaDataObject();
    D->SetSourceType(smstFileNameURL);
    D->SetSourceName(Clip);
    D->CheckForUpdate();
    L->SetStreamVideo(true);
    L->SetVideoPlayback(0, true);
    ASSERT_NEAR(D->VideoSourceStreamInfos()->FFrameRate, 25.0, 0.01)
        << "the clip was not probed: " << (D->MediaInformator() ? D->MediaInformator()->VideoStreamCount() : -1);
    const int OffsetRow = TMirevostreamingMEDIAVideoOffsetCommand::Class().SubTrackNr();
    T->SetSubTrackVisible(OffsetRow, false);
    // Frames of 1:4 in red and blue by turns.
    const int64_t FrameTime = 400 * cHandleMS / 10;
    const QColor Red(230, 30, 30), Blue(30, 30, 230);
    const TVideoServices Before = VideoServices();
    const auto Restore = qScopeGuard([&] { SetVideoServices(Before); });
    TVideoServices Video = Before;
    Video.VideoThumbnail = [&](TCustomCommand*, int64_t Position) {
        QImage Frame(20, 80, QImage::Format_RGB32);
        Frame.fill((Position - L->PossibleStartZeit()) / FrameTime % 2 == 0 ? Red : Blue);
        return Frame;
    };
    SetVideoServices(Video);
    const TSubTrackRowGeometry Own = T->CalcCommandYPosVars(1, -1);
    const int Y = (Own.Top + Own.Bottom) / 2 + 4;
    const auto IsFrame = [](QColor C) { return C == QColor(230, 30, 30) || C == QColor(30, 30, 230); };

    // Half a second across the view: a frame is about 90 pixels wide.
    Control->SetPositionBereich(L->PossibleStartZeit() + 2 * cHandleSec, 5000 * cHandleMS / 10);
    Select(L);
    QImage P = T->grab().toImage();
    int Begins = 0;
    for (int k = 1; k < 12; ++k) {
        const int64_t At = L->PossibleStartZeit() + 2 * cHandleSec + k * FrameTime;
        const int X = T->PositionToPixel(At, false);
        if (X < 10 || X + 10 >= T->width()) continue;
        ++Begins;
        // The frame from its first pixel, the bar before it.
        EXPECT_EQ(P.pixelColor(X + 2, Y), k % 2 == 0 ? Red : Blue) << k;
        EXPECT_FALSE(IsFrame(P.pixelColor(X - 3, Y))) << k;
    }
    EXPECT_GE(Begins, 4);

    // Ten seconds across: one thumbnail after the other.
    Control->SetPositionBereich(0, 30 * cHandleSec);
    Select(L);
    P = T->grab().toImage();
    const int Start = T->PositionToPixel(L->PossibleStartZeit(), false);
    int Covered = 0;
    for (int X = Start + 2; X < Start + 200; ++X) Covered += IsFrame(P.pixelColor(X, Y)) ? 1 : 0;
    EXPECT_GT(Covered, 150);
}

// Streamed audio shows its waveform in the bar from the waveform cache: the
// silent lead-in and the time after the source's end stay empty.
TEST_F(LoadObjectHandles, TheBarShowsTheAudioWaveform) {
    ASSERT_TRUE(OpenProject());
    TMirevoObjectSpurControl* T = Track();
    std::unique_ptr<TQMX_AudioGraphicDataStreamReaderManager> Own;
    if (!GlobalAudioGraphicDataStreamReaderManager.load())
        Own = std::make_unique<TQMX_AudioGraphicDataStreamReaderManager>();
    TQMX_AudioGraphicDataStreamReaderManager* Worker = GlobalAudioGraphicDataStreamReaderManager.load();
    ASSERT_NE(Worker, nullptr);
    // 4 s: 1 s silent, then 0.25 left and 0.5 right.
    const QString Source = DataRoot.filePath(QStringLiteral("steps.wav"));
    ASSERT_TRUE(readertest::WriteStepWav(Source, 48000, 4.0, 1.0, {0.25, 0.5}));
    TMirevoObjectLoadObjectCommand* L = MakeCommand();
    ASSERT_NE(L, nullptr);
    L->SetStreamAudio(true);
    TQMX_StreamingMediaDataObject* M = L->StreamingMediaDataObject();
    M->SetSourceType(smstFileNameURL);
    M->SetSourceName(Source);
    M->CheckForUpdate();
    const auto Release = qScopeGuard([&] {
        // The command lets go of its reader before the worker goes.
        L->SetStreamAudio(false);
        Select(L);
    });
    Select(L);  // the paint takes the reader
    TQMX_AudioGraphicDataStreamReader* Reader = nullptr;
    ASSERT_TRUE(Worker->AddOrUpdateAudioGraphicDataStream(Reader, Source, nullptr, 0));
    ASSERT_NE(Reader, nullptr);
    EXPECT_EQ(Reader->UsingCommandsCount(), 2) << "the command holds the reader";
    Reader->ForceCreateAudioGraphicData(false);
    ASSERT_TRUE(Worker->WaitIdle(60000));
    ASSERT_TRUE(Reader->DataReady());
    Worker->ReleaseAudioGraphicDataStream(Reader, nullptr);

    const QImage P = [&] {
        Select(L);
        return T->grab().toImage();
    }();
    EXPECT_TRUE(Window->grab().toImage().save(zeltest::screenshotPath(QStringLiteral("load_object_waveform"))));
    const TSubTrackRowGeometry Row = T->CalcCommandYPosVars(1, -1);
    const int Top = Row.Top + 1, Bottom = Row.Bottom - 1;
    const auto X = [&](double Seconds) {
        return T->PositionToPixel(L->PossibleStartZeit() + int64_t(Seconds * cHandleSec), false);
    };
    const int Low = Bottom - (Bottom - Top) * 3 / 10;   // under the 0.5 peak
    const int High = Bottom - (Bottom - Top) * 7 / 10;  // above it
    const QColor Ground = P.pixelColor(X(2.5), High);
    EXPECT_NE(P.pixelColor(X(2.5), Low), Ground) << "the waveform at 2.5 s";
    EXPECT_EQ(P.pixelColor(X(6), Low), P.pixelColor(X(6), High)) << "nothing after the source's end";
    EXPECT_EQ(P.pixelColor(X(2.5), Low), P.pixelColor(X(3.5), Low));
}

// "ASC: On": every edited load-object command (the one under the mouse and
// the other selected ones) brings the unselected ones of other object tracks
// that overlap it; Escape during the search cancels it and says so, and a
// search that runs too long gives up.
TEST_F(LoadObjectHandles, ConnectedCommandsOfEachEditedCommandEscapeAndTimeout) {
    ASSERT_TRUE(OpenProject(2));
    Window->Modes()->Action_Modes_ASC_On->setChecked(true);
    const auto Restore = qScopeGuard([this] { Window->Modes()->Action_Modes_ASC_Single->setChecked(true); });
    const auto Create = [&](int Address, int64_t Seconds) {
        return static_cast<TMirevoObjectLoadObjectCommand*>(
            Track(Address)->CreateSubtrackCommand(&TMirevoObjectLoadObjectCommand::Class(), Address,
                                                  Seconds * cHandleSec, -1, false, false, true, ivDefault, true));
    };
    // B lies far from A on A's track; X on the other track overlaps B only.
    TMirevoObjectLoadObjectCommand* B = Create(0, 40);
    TMirevoObjectLoadObjectCommand* X = Create(1, 40);
    ASSERT_TRUE(B && X);
    TMirevoObjectLoadObjectCommand* A = MakeCommand();
    ASSERT_NE(A, nullptr);
    ASSERT_LT(A->EndZeit(), X->PossibleStartZeit());
    B->SetSelected(true);
    Lists()->UpdateLists(true, false);

    zeltest::LogCapture Log;
    A->BuildCommandsInProgressList(A, msmMoveCommand, false);
    EXPECT_TRUE(Lists()->IsCommandInProgress(B));
    EXPECT_TRUE(Lists()->IsCommandInProgress(X)) << "the command connected to the other selected one";
    EXPECT_EQ(Log.CountContaining(QStringLiteral("ASC finished OK...  (")), 1) << Log.Texts().join('\n').toStdString();
    Lists()->ClearCommandsInProgress(nullptr, true);

    // Escape pressed while the search runs.
    const TWindowLayerServices Before = WindowLayerServices();
    const auto RestoreServices = qScopeGuard([&] { SetWindowLayerServices(Before); });
    TWindowLayerServices P = Before;
    P.EscapePressed = [] { return true; };
    SetWindowLayerServices(P);
    Log.Clear();
    A->BuildCommandsInProgressList(A, msmMoveCommand, false);
    EXPECT_TRUE(Lists()->IsCommandInProgress(A)) << "the edit itself goes on";
    EXPECT_FALSE(Lists()->IsCommandInProgress(X));
    EXPECT_EQ(Log.CountContaining(QStringLiteral("ASC canceled...  (")), 1) << Log.Texts().join('\n').toStdString();
    Lists()->ClearCommandsInProgress(nullptr, true);

    // A search that runs past 10 s gives up with a log line; what it found
    // until then stays.
    bool Passed = false;
    P.EscapePressed = [&Passed] {
        if (!std::exchange(Passed, true)) tlforms::PassProgramTime(11000);
        return false;
    };
    SetWindowLayerServices(P);
    Log.Clear();
    A->BuildCommandsInProgressList(A, msmMoveCommand, false);
    EXPECT_TRUE(Lists()->IsCommandInProgress(A));
    EXPECT_TRUE(Lists()->IsCommandInProgress(B));
    EXPECT_FALSE(Lists()->IsCommandInProgress(X));
    EXPECT_EQ(
        Log.CountContaining(QStringLiteral(
            "TMirevoObjectLoadObjectCommand.BuildCommandsInProgress failed: Timeout! (Endless recursive call?!)")),
        1)
        << Log.Texts().join('\n').toStdString();
    Lists()->ClearCommandsInProgress(nullptr, true);
}

// The device asks its track once to show a change (new load times, new
// settings such as the draw order), and the header shows the object at the
// play position: the track or its header repaints once, and the status
// passes after it (ten a second while a show plays) leave what is unchanged
// alone, a still picture that stays in force included.
TEST_F(LoadObjectHandles, ADeviceChangeOrAnotherObjectRepaintsOnce) {
    ASSERT_TRUE(OpenProject());
    TMirevoObjectSpurControl* T = Track();
    // The visual output manager that holds the track's device.
    TMirevoManager Manager(0);
    TMirevoManager* Saved = GlobalMirevoManager.exchange(&Manager);
    const auto restore = qScopeGuard([Saved] { GlobalMirevoManager.store(Saved); });
    TCustom_Device* D = T->TrackDevice();
    ASSERT_TRUE(D);
    ASSERT_TRUE(T->HeaderPanel);
    ASSERT_TRUE(MakeCommand());
    zeltest::PaintRecorder HeaderPaints;
    T->HeaderPanel->installEventFilter(&HeaderPaints);
    const auto Headers = [&] { return int(HeaderPaints.Rects.size()); };
    const auto Move = [](int64_t Position) { return [Position] { GlobalMediaManager->SetPlayPosition(Position); }; };
    struct TCase {
        const char* Name;
        std::function<void()> Change;
        std::function<int()> Paints;
    };
    const TCase Cases[] = {
        {"the track", [D] { D->SetNeedsDisplayTrack(true); }, [T] { return T->PaintCount(); }},
        {"the settings", [D] { D->SetNeedsDisplayDevSettings(true); }, Headers},
        {"onto the command", Move(15 * cHandleSec), Headers},
        {"past its end", Move(25 * cHandleSec), Headers},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        T->DisplayStatus();
        zeltest::RunEventsFor(50);
        const int Before = C.Paints();
        C.Change();
        T->DisplayStatus();
        EXPECT_TRUE(zeltest::WaitUntil([&] { return C.Paints() > Before; }));
        zeltest::RunEventsFor(50);
        const int Shown = C.Paints();
        for (int i = 0; i < 5; ++i) {
            T->DisplayStatus();
            zeltest::RunEventsFor(20);
        }
        EXPECT_EQ(C.Paints(), Shown);
    }
    // The picture stays in force while the position moves: nothing to draw.
    GlobalMediaManager->SetPlayPosition(12 * cHandleSec);
    T->DisplayStatus();
    zeltest::RunEventsFor(50);
    const int Shown = Headers();
    for (int i = 1; i <= 5; ++i) {
        GlobalMediaManager->SetPlayPosition(12 * cHandleSec + i * cHandleSec / 10);
        T->DisplayStatus();
        zeltest::RunEventsFor(20);
    }
    EXPECT_EQ(Headers(), Shown);
}
