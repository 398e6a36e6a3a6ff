// Mouse editing of wave references on real wave tracks: which edit the
// pointer offers where (handles, volume edge, body), the drags of the body,
// the start, the end, the fades (with snapping to another reference's fade),
// the play-from position and the volume, and the automatic selection of the
// commands that move with a dragged reference; undo gives back each edit.

#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "audio/forms/Wave_SpurControl.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/ProgramCursors.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "services/SearchPathServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestSupport.h"
#include "timeline_forms/TimelineFixture.h"
#include "timeline_forms/TimelineFormsTestSupport.h"

#include <QCursor>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "audio/AudioStreamReaderTestSupport.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"

using namespace tlforms;

namespace {

QStringList WaveEditLogLines;
void CaptureWaveEditLog(const QString& Text, bool, const QString&, bool) { WaveEditLogLines << Text; }

struct TPlace {
    int64_t Start, Length;
    bool operator==(const TPlace&) const = default;
};
std::ostream& operator<<(std::ostream& O, const TPlace& P) { return O << "[" << P.Start << "+" << P.Length << "]"; }

class WaveReferenceEditing : public ::testing::Test {
protected:
    zeltest::ScopedDataRoot Root;
    TScopedTempFolder Temp{Root};
    std::unique_ptr<tltest::TTimeline> TL;
    std::unique_ptr<TWaveMixer> Mixer;
    TWaveSpurControl* Track = nullptr;
    TWaveSpurControl* Track1 = nullptr;
    QString WavFile;
    int ASCMode = 0;
    bool Snap = false;
    bool Single = false;
    bool Escape = false;

    void SetUp() override {
        RegisterWaveCommandClasses();
        RegisterSpurControlClass(&WaveSpurControlClass());
        RegisterCommandClasses();
        BuildFileTypeTables();
        if (!ProgramCursorsLoaded()) LoadProgramCursors();
        WavFile = Root.filePath(QStringLiteral("forty.wav"));
        ASSERT_TRUE(readertest::WriteStepWav(WavFile, 8000, 40.0, 0.0, {0.3}));

        TL = std::make_unique<tltest::TTimeline>(HostWidth, 500);
        TL->Projekt->SetProjektDateiName(Path_Temp + QStringLiteral("WaveEditing.prj"));
        // Undo steps read the wave commands back by their stored class IDs.
        TSearchPathServices Project = SearchPathServices();
        Project.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(Project);
        Mixer = std::make_unique<TWaveMixer>(nullptr);
        TL->AddTracks(2, WaveSpurControlClass());
        Track = static_cast<TWaveSpurControl*>(TL->Control->GetTrackCtrl(0));
        Track1 = static_cast<TWaveSpurControl*>(TL->Control->GetTrackCtrl(1));
        Track->SetAddress(0);
        Track1->SetAddress(1);
        TL->Host.show();
        TL->SetView(80 * Sec, 0, 80 * Sec);
        ASSERT_EQ(Track->width(), 800);

        TMainWindowServices W = MainWindowServices();
        TEditModeServices WEditMode = EditModeServices();
        WEditMode.SnapModeActive = [this] { return Snap; };
        WEditMode.SingleModeActive = [this] { return Single; };
        W.ASCMode = [this] { return ASCMode; };
        SetMainWindowServices(W);
        SetEditModeServices(WEditMode);
        TWindowLayerServices P = WindowLayerServices();
        P.EscapePressed = [this] { return Escape; };
        SetWindowLayerServices(P);
        WaveEditLogLines.clear();
        SetGlobalLogCallback(&CaptureWaveEditLog);
    }
    void TearDown() override {
        SetGlobalLogCallback(nullptr);
        TEditModeServices W = EditModeServices();
        W.SnapModeActive = nullptr;
        W.SingleModeActive = nullptr;
        SetEditModeServices(W);
        TWindowLayerServices P = WindowLayerServices();
        P.EscapePressed = nullptr;
        SetWindowLayerServices(P);
        TL.reset();
        Mixer.reset();
    }

    TCommandListmanager* M() { return TL->Projekt->CommandListManager(); }
    TUndo_Manager& Undo() { return *TL->Projekt->UndoManager(); }

    TWaveReferenceCommand* AddWave(int Address, int64_t Start, int64_t Length, int64_t FadeIn = 0,
                                   int64_t FadeOut = 0) {
        TWaveReferenceCommand* W = nullptr;
        {
            TCommandAccess Access(M(), true);
            W = new TWaveReferenceCommand(M());
            W->SetAddress(Address);
            W->SetStartZeit(Start);
            W->SetDauer(Length);
            W->GetParentCommandList();
            W->CheckRecalcCalulatedPositions(true, false);
            W->SetWaveDateiName(WavFile);
            W->SetFadeIn(FadeIn);
            W->SetFadeOut(FadeOut);
        }
        M()->UpdateLists(true, true);
        return W;
    }
    TWaveVolumeCommand* AddPoint(int Address, int64_t Start, int64_t Length) {
        TWaveVolumeCommand* V = nullptr;
        {
            TCommandAccess Access(M(), true);
            V = new TWaveVolumeCommand(M());
            V->SetAddress(Address);
            V->SetStartZeit(Start);
            V->SetDauer(Length);
            V->GetParentCommandList();
            V->CheckRecalcCalulatedPositions(true, false);
        }
        M()->UpdateLists(true, true);
        return V;
    }
    void SelectOnly(std::initializer_list<TCustomCommand*> Commands) {
        M()->UnSelectAll(nullptr);
        M()->MultiSelect = true;
        for (TCustomCommand* C : Commands) C->SetSelected(true);
        M()->MultiSelect = false;
    }
    static TPlace PlaceOf(const TCustomCommand* C) { return {C->StartZeit(), C->Dauer()}; }

    // The middle of the wave references' row; the handles as drawn.
    int BodyY() const { return (Track->SubTrackY(1) + Track->SubTrackBottom(1)) / 2; }
    QPoint HandleAt(TWaveReferenceCommand* W, TWaveReferenceHandle H) { return W->HandleRects(Track)[H].center(); }

    void Press(QPoint P, Qt::MouseButton B = Qt::LeftButton) {
        QTest::mousePress(Track, B, {}, P);
        PassProgramTime(HoldMS);  // moves count only after a short hold
    }
    // Steps pixels sideways from where the pointer is, one at a time (the
    // first step only anchors the drag).
    void DragBy(int Steps) {
        for (int I = 0; I < std::abs(Steps); ++I)
            QTest::mouseMove(Track, QPoint(Track->MausPos.x() + (Steps > 0 ? 1 : -1), Track->MausPos.y()));
    }
    void Release() { QTest::mouseRelease(Track, Qt::LeftButton, {}, Track->MausPos); }

    // The in-progress action of a command, cipaNull when it is not in the set.
    static TCommandsInProgressAction ActionOf(const TCustomCommand* C) {
        return C->CommandInProgressObject() ? C->CommandInProgressObject()->Action : cipaNull;
    }
    static bool MayChangeAddress(const TCustomCommand* C) {
        return C->CommandInProgressObject() && C->CommandInProgressObject()->MoveAddressAllowed;
    }
};

// Where the pointer rests on a wave reference of 20..40 s (pixels 200..400)
// with 5 s fades, and what edit and cursor it is offered.
TEST_F(WaveReferenceEditing, PointerOffersTheEditOfTheHandleOrAreaUnderIt) {
    TWaveReferenceCommand* W = AddWave(0, 20 * Sec, 20 * Sec, 5 * Sec, 5 * Sec);
    // A reference of 1.5 s: 15 pixels, too narrow for handles unless Shift is held.
    TWaveReferenceCommand* Narrow = AddWave(0, 60 * Sec, int64_t(1.5 * Sec));
    enum TWhere { Body, VolumeEdge, BelowVolumeEdge, HStart, HEnd, HPlayFrom, HFadeIn, HFadeOut, Outside };
    struct TRow {
        const char* Name;
        TWaveReferenceCommand* Command;
        bool Select;
        TWhere Where;
        int Keys;
        TScanCommandMode Scan;
        TMehrSpurmodus Want;
        int Cursor;
    };
    const TRow Rows[] = {
        {"body of an unselected reference", W, false, Body, 0, ScanAllModi, msmMoveCommand, 130},
        {"no handles while unselected", W, false, HStart, 0, ScanAllModi, msmMoveCommand, 130},
        {"no volume edge while unselected", W, false, VolumeEdge, 0, ScanAllModi, msmMoveCommand, 130},
        {"start handle", W, true, HStart, 0, ScanAllModi, msmMoveStartZeit, 123},
        {"end handle", W, true, HEnd, 0, ScanAllModi, msmMoveDauer, 124},
        {"play-from handle", W, true, HPlayFrom, 0, ScanAllModi, msmWRMovePlayFromPosition, 134},
        {"fade-in handle", W, true, HFadeIn, 0, ScanAllModi, msmWRMoveFadeIn, 135},
        {"fade-out handle", W, true, HFadeOut, 0, ScanAllModi, msmWRMoveFadeOut, 136},
        {"volume edge (top rows)", W, true, VolumeEdge, 0, ScanAllModi,
         msmMirevoObjectLoadObject_Move_StreamingMedia_Volume, 122},
        {"just below the volume edge", W, true, BelowVolumeEdge, 0, ScanAllModi, msmMoveCommand, 130},
        {"handles only scanned for the extended modes", W, true, HStart, 0, ScanBaseModi, msmMoveCommand, 130},
        {"the body is no extended mode", W, true, Body, 0, ScanExtendedmodi, msmIdle, -1},
        {"outside the command", W, true, Outside, 0, ScanAllModi, msmIdle, -1},
        {"15 pixels: no handles", Narrow, true, HStart, 0, ScanAllModi, msmMoveCommand, 130},
        {"15 pixels with Shift: handles", Narrow, true, HStart, 4, ScanAllModi, msmMoveStartZeit, 123},
    };
    for (const TRow& R : Rows) {
        SCOPED_TRACE(R.Name);
        SelectOnly({});
        if (R.Select) SelectOnly({R.Command});
        M()->SetActualCommand(R.Command);
        const QRect Handles[] = {R.Command->HandleRects(Track)[wrhStart], R.Command->HandleRects(Track)[wrhEnd],
                                 R.Command->HandleRects(Track)[wrhPlayFrom], R.Command->HandleRects(Track)[wrhFadeIn],
                                 R.Command->HandleRects(Track)[wrhFadeOut]};
        const int Mid = (Track->PositionToPixel(R.Command->StartZeit(), false) +
                         Track->PositionToPixel(R.Command->EndZeit(), false)) /
                        2;
        QPoint P;
        switch (R.Where) {
            case Body:
                P = {Mid, BodyY()};
                break;
            case VolumeEdge:
                P = {Mid, Track->SubTrackY(1) + 4};
                break;
            case BelowVolumeEdge:
                P = {Mid, Track->SubTrackY(1) + 5};
                break;
            case HStart:
                P = {Handles[0].left() + 1, Handles[0].center().y()};
                break;
            case HEnd:
                P = Handles[1].center();
                break;
            case HPlayFrom:
                P = Handles[2].center();
                break;
            case HFadeIn:
                P = Handles[3].center();
                break;
            case HFadeOut:
                P = Handles[4].center();
                break;
            case Outside:
                P = {500, BodyY()};
                break;
        }
        Track->MausPos = P;
        Track->MausKeys = R.Keys;
        Track->SetDefaultCursor(-1);
        EXPECT_EQ(R.Command->CalcCommandMehrSpurModus(Track, R.Scan), R.Want);
        EXPECT_EQ(Track->DefaultCursor(), R.Cursor);
        // Without a button nothing starts.
        EXPECT_EQ(TL->Control->FMehrSpurModus, msmIdle);
    }
    Track->MausKeys = 0;
}

// The drawn handles of the command being edited: the screenshot shows them at
// the rectangles the pointer is tested against.
TEST_F(WaveReferenceEditing, SelectedCurrentReferenceDrawsItsHandles) {
    TWaveReferenceCommand* W = AddWave(0, 20 * Sec, 20 * Sec, 5 * Sec, 5 * Sec);
    SelectOnly({W});
    M()->SetActualCommand(nullptr);
    Track->Invalidate();
    const QImage Without = Track->grab().toImage();
    M()->SetActualCommand(W);
    Track->Invalidate();
    const QImage With = Track->grab().toImage();
    ASSERT_TRUE(With.save(zeltest::screenshotPath(QStringLiteral("wave_reference_handles"))));
    for (const QRect& R : W->HandleRects(Track)) {
        int Differing = 0;
        for (int y = R.top(); y <= R.bottom(); ++y)
            for (int x = R.left(); x <= R.right(); ++x) Differing += With.pixel(x, y) != Without.pixel(x, y);
        EXPECT_GT(Differing, R.width() * R.height() / 3) << R.x() << "," << R.y();
    }
}

TEST_F(WaveReferenceEditing, DragsChangeTheReferenceAndUndoGivesItBack) {
    struct TCase {
        const char* Name;
        TWaveReferenceHandle Handle;
        bool Body;  // the press goes on the body instead of the handle
        int Steps;
        TPlace Place;
        int64_t FadeIn, FadeOut, PlayFrom;
    };
    // The reference lies at 20..40 s with fades of 5 s; 0.1 s per pixel.
    const TCase Cases[] = {
        {"move the body", wrhStart, true, 31, {23 * Sec, 20 * Sec}, 5 * Sec, 5 * Sec, 0},
        {"trim the start", wrhStart, false, -21, {18 * Sec, 22 * Sec}, 5 * Sec, 5 * Sec, 0},
        {"trim the end", wrhEnd, false, 21, {20 * Sec, 22 * Sec}, 5 * Sec, 5 * Sec, 0},
        {"lengthen the fade-in", wrhFadeIn, false, 21, {20 * Sec, 20 * Sec}, 7 * Sec, 5 * Sec, 0},
        {"lengthen the fade-out", wrhFadeOut, false, -11, {20 * Sec, 20 * Sec}, 5 * Sec, 6 * Sec, 0},
        // The pointer goes back to the press point after each step: the
        // audio slides by one pixel per step.
        {"slide the audio", wrhPlayFrom, false, 11, {20 * Sec, 20 * Sec}, 5 * Sec, 5 * Sec, 1 * Sec},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        TWaveReferenceCommand* W = AddWave(0, 20 * Sec, 20 * Sec, 5 * Sec, 5 * Sec);
        if (!C.Body) {
            SelectOnly({W});
            M()->SetActualCommand(W);
        }
        const int Steps = Undo().UndoCount();
        const QPoint At = C.Body ? QPoint(300, BodyY()) : HandleAt(W, C.Handle);
        Press(At);
        EXPECT_NE(TL->Control->FMehrSpurModus, msmIdle);
        DragBy(C.Steps);
        if (C.Handle == wrhPlayFrom && !C.Body) EXPECT_EQ(Track->MausPos, At);
        if (C.Handle == wrhFadeIn && !C.Body) EXPECT_TRUE(Track->toolTip().contains(QStringLiteral("Fade-in: ")));
        Release();
        EXPECT_EQ(TL->Control->FMehrSpurModus, msmIdle);
        EXPECT_EQ(PlaceOf(W), C.Place);
        EXPECT_EQ(W->FadeIn(), C.FadeIn);
        EXPECT_EQ(W->FadeOut(), C.FadeOut);
        EXPECT_EQ(W->PlayFromPosition(), C.PlayFrom);
        EXPECT_EQ(Undo().UndoCount(), Steps + 1);
        ASSERT_TRUE(Undo().Undo(1));
        EXPECT_EQ(PlaceOf(W), (TPlace{20 * Sec, 20 * Sec}));
        EXPECT_EQ(W->FadeIn(), 5 * Sec);
        EXPECT_EQ(W->FadeOut(), 5 * Sec);
        EXPECT_EQ(W->PlayFromPosition(), 0);
        {
            TCommandAccess Access(M(), true);
            W->DeleteCommand();
        }
        M()->UpdateLists(true, true);
    }
}

// A press with no current command: the track finds the command itself, the
// handles of every reference before any reference's body, and the drag is
// one undo step like any other. The end handle of A (20..30 s, selected) lies
// on the body of B (28..40 s), which is further right; a volume point is
// found on its own row.
TEST_F(WaveReferenceEditing, PressFindsHandlesBeforeBodiesAndTheDragIsOneUndoStep) {
    TWaveReferenceCommand* A = AddWave(0, 20 * Sec, 10 * Sec);
    TWaveReferenceCommand* B = AddWave(0, 28 * Sec, 12 * Sec);
    TWaveVolumeCommand* Point = AddPoint(0, 50 * Sec, 5 * Sec);
    Track->SubTrackSettings()->SetSubTrackVisible(2, true);
    struct TCase {
        const char* Name;
        TCustomCommand* Grabbed;
        QPoint At;
        TMehrSpurmodus Mode;
        TPlace Place;
    };
    const TCase Cases[] = {
        {"the end handle of A, not the body of B", A, HandleAt(A, wrhEnd), msmMoveDauer, {20 * Sec, 9 * Sec}},
        {"a volume point",
         Point,
         {525, (Track->SubTrackY(2) + Track->SubTrackBottom(2)) / 2},
         msmMoveCommand,
         {49 * Sec, 5 * Sec}},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        if (C.Grabbed == A)
            SelectOnly({A});
        else
            SelectOnly({});
        M()->SetActualCommand(nullptr);
        const int Steps = Undo().UndoCount();
        Press(C.At);
        ASSERT_EQ(TL->Control->FMehrSpurModus, C.Mode);
        EXPECT_EQ(M()->ActualCommand(), C.Grabbed);
        DragBy(-11);
        Release();
        EXPECT_EQ(PlaceOf(C.Grabbed), C.Place);
        EXPECT_EQ(PlaceOf(B), (TPlace{28 * Sec, 12 * Sec}));
        EXPECT_EQ(Undo().UndoCount(), Steps + 1);
        ASSERT_TRUE(Undo().Undo(1));
        EXPECT_EQ(PlaceOf(A), (TPlace{20 * Sec, 10 * Sec}));
        EXPECT_EQ(PlaceOf(Point), (TPlace{50 * Sec, 5 * Sec}));
    }
}

// The right button on the end handle scales the selection from its start:
// what lies after the dragged end moves along.
TEST_F(WaveReferenceEditing, RightButtonOnTheEndHandleScalesTheSelection) {
    TWaveReferenceCommand* A = AddWave(0, 20 * Sec, 10 * Sec, 2 * Sec, 0);
    TWaveReferenceCommand* B = AddWave(0, 35 * Sec, 5 * Sec);
    SelectOnly({B, A});
    M()->SetActualCommand(A);
    QTest::mousePress(Track, Qt::RightButton, {}, HandleAt(A, wrhEnd));
    PassProgramTime(HoldMS);
    ASSERT_EQ(TL->Control->FMehrSpurModus, msmScaleCommand);
    EXPECT_EQ(Track->MausPos.x(), 300);
    for (int I = 1; I <= 10; ++I) QTest::mouseMove(Track, QPoint(300 + I, Track->MausPos.y()));
    QTest::mouseRelease(Track, Qt::RightButton, {}, Track->MausPos);
    EXPECT_EQ(TL->Control->FMehrSpurModus, msmIdle);
    EXPECT_EQ(PlaceOf(A), (TPlace{20 * Sec, 11 * Sec}));
    EXPECT_EQ(PlaceOf(B), (TPlace{36 * Sec, 5 * Sec}));
    ASSERT_TRUE(Undo().Undo(1));
    EXPECT_EQ(PlaceOf(A), (TPlace{20 * Sec, 10 * Sec}));
    EXPECT_EQ(PlaceOf(B), (TPlace{35 * Sec, 5 * Sec}));
}

// The fade-in's end is dragged towards the fade-in end of a reference on the
// next track (28 s): it snaps there within 8 pixels and stays while the hand
// goes on within that range; without snapping it follows the hand.
// A fade drag moves no command; cancelling it still gives the fade back and
// leaves no undo step behind.
TEST_F(WaveReferenceEditing, CancelledFadeDragRestoresTheFade) {
    TWaveReferenceCommand* W = AddWave(0, 20 * Sec, 20 * Sec, 5 * Sec, 5 * Sec);
    SelectOnly({W});
    M()->SetActualCommand(W);
    const int Steps = Undo().UndoCount();
    Press(HandleAt(W, wrhFadeIn));
    ASSERT_EQ(TL->Control->FMehrSpurModus, msmWRMoveFadeIn);
    DragBy(21);
    ASSERT_EQ(W->FadeIn(), 7 * Sec);
    EXPECT_TRUE(Track->CancelMouseEdit());
    Release();
    EXPECT_EQ(W->FadeIn(), 5 * Sec);
    EXPECT_EQ(Undo().UndoCount(), Steps);
}

TEST_F(WaveReferenceEditing, FadeHandleSnapsToTheFadeOfAnotherReference) {
    TWaveReferenceCommand* Other = AddWave(1, 20 * Sec, 20 * Sec, 8 * Sec, 0);
    ASSERT_NE(Other, nullptr);
    for (const bool SnapOn : {true, false}) {
        SCOPED_TRACE(SnapOn ? "snap" : "no snap");
        Snap = SnapOn;
        TWaveReferenceCommand* W = AddWave(0, 20 * Sec, 20 * Sec, 5 * Sec, 0);
        SelectOnly({W});
        M()->SetActualCommand(W);
        Press(HandleAt(W, wrhFadeIn));
        ASSERT_EQ(TL->Control->FMehrSpurModus, msmWRMoveFadeIn);
        EXPECT_EQ(Track->MausPos.x(), 250);
        DragBy(26);
        Release();
        if (SnapOn)
            EXPECT_EQ(W->FadeIn(), 8 * Sec);
        else
            EXPECT_EQ(W->FadeIn(), int64_t(7.5 * Sec));
        ASSERT_TRUE(Undo().Undo(1));
        EXPECT_EQ(W->FadeIn(), 5 * Sec);
        TCommandAccess Access(M(), true);
        W->DeleteCommand();
    }
}

TEST_F(WaveReferenceEditing, VolumeEdgeStepsTheMasterVolumeByTenPixels) {
    TWaveReferenceCommand* W = AddWave(0, 20 * Sec, 20 * Sec);
    TWaveReferenceCommand* Other = AddWave(0, 50 * Sec, 10 * Sec);
    SelectOnly({Other, W});
    M()->SetActualCommand(W);
    const int Steps = Undo().UndoCount();
    const QPoint At(300, Track->SubTrackY(1) + 2);
    Press(At);
    ASSERT_EQ(TL->Control->FMehrSpurModus, msmMirevoObjectLoadObject_Move_StreamingMedia_Volume);
    // 9 pixels up: nothing yet.
    QTest::mouseMove(Track, At - QPoint(0, 9));
    EXPECT_DOUBLE_EQ(W->StreamingMediaDataObject()->AudioMasterVolumeFactor(), 1.0);
    // 30 pixels up in one move: three steps, for every selected reference.
    QTest::mouseMove(Track, At - QPoint(0, 30));
    EXPECT_NEAR(W->StreamingMediaDataObject()->AudioMasterVolumeFactor(), 1.03, 1e-9);
    EXPECT_NEAR(Other->StreamingMediaDataObject()->AudioMasterVolumeFactor(), 1.03, 1e-9);
    EXPECT_EQ(Track->MausPos, At);
    EXPECT_TRUE(Track->toolTip().contains(QStringLiteral("Volume: 1.03")));
    // In single mode only the grabbed one; moving down lowers it.
    Single = true;
    QTest::mouseMove(Track, At + QPoint(0, 20));
    EXPECT_NEAR(W->StreamingMediaDataObject()->AudioMasterVolumeFactor(), 1.01, 1e-9);
    EXPECT_NEAR(Other->StreamingMediaDataObject()->AudioMasterVolumeFactor(), 1.03, 1e-9);
    Single = false;
    Release();
    EXPECT_EQ(Undo().UndoCount(), Steps + 1);
    ASSERT_TRUE(Undo().Undo(1));
    EXPECT_DOUBLE_EQ(W->StreamingMediaDataObject()->AudioMasterVolumeFactor(), 1.0);
    EXPECT_DOUBLE_EQ(Other->StreamingMediaDataObject()->AudioMasterVolumeFactor(), 1.0);
}

// A move of the master at 20..30 s with its volume point, a selected
// reference at 40..50 s with its own point, an unselected reference at
// 55..60 s, by the three settings of the automatic selection.
TEST_F(WaveReferenceEditing, AutomaticSelectionDecidesWhatMovesWithTheDraggedReference) {
    struct TCase {
        const char* Name;
        int ASC;
        bool OtherMoves, MasterPointMoves, OtherPointMoves;
        Qt::KeyboardModifiers Keys = {};
    };
    const TCase Cases[] = {
        // Off: no automatic selection; the selection moves as it is.
        {"off", 0, true, false, false},
        {"single: the master and its points", 2, false, true, false},
        {"on: the selected references and their points", 1, true, true, true},
        {"on, Shift held: the master and its points", 1, false, true, false, Qt::ShiftModifier},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        ASCMode = C.ASC;
        TWaveReferenceCommand* Master = AddWave(0, 20 * Sec, 10 * Sec);
        TWaveVolumeCommand* MasterPoint = AddPoint(0, 24 * Sec, 2 * Sec);
        TWaveReferenceCommand* Other = AddWave(0, 40 * Sec, 10 * Sec);
        TWaveVolumeCommand* OtherPoint = AddPoint(0, 44 * Sec, 2 * Sec);
        TWaveReferenceCommand* Unselected = AddWave(0, 55 * Sec, 5 * Sec);
        SelectOnly({Other, Master});
        const int Steps = Undo().UndoCount();
        QTest::mousePress(Track, Qt::LeftButton, C.Keys, {250, BodyY()});
        PassProgramTime(HoldMS);
        ASSERT_EQ(TL->Control->FMehrSpurModus, msmMoveCommand);
        if (C.ASC != 0) {
            EXPECT_EQ(ActionOf(Master), cipaMoveCommand);
            EXPECT_TRUE(WaveEditLogLines.contains(QStringLiteral("Auto selecting commands (ESC to cancel)...")));
        } else {
            EXPECT_EQ(M()->CommandsInProgressCount(), 0);
        }
        DragBy(16);
        // The manager's idle pass during the drag keeps the set and the
        // state before the drag.
        M()->IdleAction(GlobalGetTickCount());
        if (C.ASC != 0) EXPECT_EQ(ActionOf(Master), cipaMoveCommand);
        DragBy(15);
        Release();
        const int64_t D = 3 * Sec;
        EXPECT_EQ(Master->StartZeit(), 20 * Sec + D);
        EXPECT_EQ(MasterPoint->StartZeit(), 24 * Sec + (C.MasterPointMoves ? D : 0));
        EXPECT_EQ(Other->StartZeit(), 40 * Sec + (C.OtherMoves ? D : 0));
        EXPECT_EQ(OtherPoint->StartZeit(), 44 * Sec + (C.OtherPointMoves ? D : 0));
        EXPECT_EQ(Unselected->StartZeit(), 55 * Sec);
        EXPECT_EQ(M()->CommandsInProgressCount(), 0);
        // One step gives every command back.
        EXPECT_EQ(Undo().UndoCount(), Steps + 1);
        ASSERT_TRUE(Undo().Undo(1));
        EXPECT_EQ(Master->StartZeit(), 20 * Sec);
        EXPECT_EQ(MasterPoint->StartZeit(), 24 * Sec);
        EXPECT_EQ(Other->StartZeit(), 40 * Sec);
        EXPECT_EQ(OtherPoint->StartZeit(), 44 * Sec);
        {
            TCommandAccess Access(M(), true);
            for (TCustomCommand* X :
                 std::initializer_list<TCustomCommand*>{Master, MasterPoint, Other, OtherPoint, Unselected})
                X->DeleteCommand();
        }
        M()->UpdateLists(true, true);
    }
}

// Selected references on other tracks follow only from tracks whose selection
// state is that of the track under the pointer.
TEST_F(WaveReferenceEditing, AutomaticSelectionFollowsTracksOfTheSameSelectionState) {
    ASCMode = 1;
    for (const bool OtherTrackSelected : {false, true}) {
        SCOPED_TRACE(OtherTrackSelected ? "other track selected" : "no track selected");
        TWaveReferenceCommand* Master = AddWave(0, 20 * Sec, 10 * Sec);
        TWaveReferenceCommand* Other = AddWave(1, 40 * Sec, 10 * Sec);
        Track1->SetTrackSelected(OtherTrackSelected);
        SelectOnly({Other, Master});
        const QPoint At(250, BodyY());
        QCursor::setPos(Track->mapToGlobal(At));
        Press(At);
        ASSERT_EQ(ActionOf(Master), cipaMoveCommand);
        EXPECT_EQ(ActionOf(Other), OtherTrackSelected ? cipaNull : cipaMoveCommand);
        DragBy(11);
        Release();
        EXPECT_EQ(Master->StartZeit(), 21 * Sec);
        EXPECT_EQ(Other->StartZeit(), OtherTrackSelected ? 40 * Sec : 41 * Sec);
        Track1->SetTrackSelected(false);
        TCommandAccess Access(M(), true);
        Master->DeleteCommand();
        Other->DeleteCommand();
    }
}

// A start drag takes along the selected references that end before the
// master's start; one that overlaps the master stays.
TEST_F(WaveReferenceEditing, StartDragTakesAlongTheSelectedReferencesBeforeIt) {
    ASCMode = 1;
    TWaveReferenceCommand* Before = AddWave(0, 5 * Sec, 10 * Sec);
    TWaveReferenceCommand* Master = AddWave(0, 20 * Sec, 10 * Sec);
    TWaveReferenceCommand* After = AddWave(0, 35 * Sec, 10 * Sec);
    SelectOnly({Before, After, Master});
    M()->SetActualCommand(Master);
    Press(HandleAt(Master, wrhStart));
    ASSERT_EQ(TL->Control->FMehrSpurModus, msmMoveStartZeit);
    EXPECT_EQ(ActionOf(Master), cipaMoveStartZeit);
    EXPECT_EQ(ActionOf(Before), cipaMoveCommand);
    EXPECT_EQ(ActionOf(After), cipaNull);
    DragBy(-21);
    Release();
    EXPECT_EQ(PlaceOf(Master), (TPlace{18 * Sec, 12 * Sec}));
    EXPECT_EQ(PlaceOf(Before), (TPlace{3 * Sec, 10 * Sec}));
    EXPECT_EQ(PlaceOf(After), (TPlace{35 * Sec, 10 * Sec}));
    ASSERT_TRUE(Undo().Undo(1));
    EXPECT_EQ(PlaceOf(Master), (TPlace{20 * Sec, 10 * Sec}));
    EXPECT_EQ(PlaceOf(Before), (TPlace{5 * Sec, 10 * Sec}));
}

// Points under a moved reference follow it whole and may change their track
// with it; a point reaching over into the next reference has no reference,
// so it is not moved whole.
TEST_F(WaveReferenceEditing, PointsUnderAMovedReferenceAndAPointSpanningTwo) {
    ASCMode = 2;
    TWaveReferenceCommand* Master = AddWave(0, 20 * Sec, 10 * Sec);
    AddWave(0, 32 * Sec, 10 * Sec);
    TWaveVolumeCommand* Inside = AddPoint(0, 22 * Sec, 2 * Sec);
    TWaveVolumeCommand* Spanning = AddPoint(0, 28 * Sec, 6 * Sec);
    SelectOnly({Master});
    Press({250, BodyY()});
    ASSERT_EQ(TL->Control->FMehrSpurModus, msmMoveCommand);
    EXPECT_EQ(ActionOf(Master), cipaMoveCommand);
    EXPECT_TRUE(MayChangeAddress(Master));
    EXPECT_EQ(ActionOf(Inside), cipaMoveCommand);
    EXPECT_TRUE(MayChangeAddress(Inside));
    EXPECT_EQ(ActionOf(Spanning), cipaMoveStartZeit);
    DragBy(11);
    Release();
    EXPECT_EQ(Master->StartZeit(), 21 * Sec);
    EXPECT_EQ(Inside->StartZeit(), 23 * Sec);
    // Its start went with the master, its end stayed.
    EXPECT_EQ(Spanning->StartZeit() + Spanning->Dauer(), 34 * Sec);
}

TEST_F(WaveReferenceEditing, EscapeCancelsTheAutomaticSelection) {
    ASCMode = 1;
    Escape = true;
    TWaveReferenceCommand* Master = AddWave(0, 20 * Sec, 10 * Sec);
    SelectOnly({Master});
    Press({250, BodyY()});
    EXPECT_EQ(ActionOf(Master), cipaNull);
    const auto Canceled = std::find_if(WaveEditLogLines.begin(), WaveEditLogLines.end(), [](const QString& L) {
        return L.startsWith(QStringLiteral("ASC canceled...  (")) && L.endsWith(QStringLiteral("ms)"));
    });
    EXPECT_NE(Canceled, WaveEditLogLines.end()) << WaveEditLogLines.join('\n').toStdString();
    Release();
}

}  // namespace
