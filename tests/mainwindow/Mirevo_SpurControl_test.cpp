// The visual tracks of a project open in the main window: a load-object
// command clicked onto an object track gets its colour fade pair (Shift
// leaves it alone), undo and redo give the commands back byte for byte,
// value commands around a load-object command get their creation defaults,
// lead-in and closing commands, the global track makes none, and a curve
// file dropped on a value command becomes its curve.
#include "mainwindow/MainWindowTestFixture.h"
#include "services/SearchPathServices.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "timeline_forms/TimelineFormsTestSupport.h"

#include "audio/WaveReference_Command.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "mainwindow/Form_MehrspurEditor_Modes.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_Stream.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"
#include "project/Undo_Manager.h"
#include "services/MainWindowServices.h"
#include "timeline/Curve_Manager.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_Manager.h"
#include "visual/forms/Mirevo_ObjectSpurControl.h"
#include "visual/forms/Mirevo_SpurControl.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using mainwindowtest::MainWindowFixture;

constexpr int64_t cTrackMS = 10000;
constexpr int64_t cTrackSec = 1000 * cTrackMS;

class VisualTracks : public MainWindowFixture {
protected:
    void SetUp() override {
        RegisterMirevoCommandClasses();
        RegisterCommandClasses();
        RegisterMirevoObjectTrack();
        RegisterMirevoGlobalTrack();
        MainWindowFixture::SetUp();
        TSearchPathServices P = SearchPathServices();
        P.CommandClassFromID = &CommandClassFromID;
        SetSearchPathServices(P);
        FPathTempBefore = Path_Temp;
        Path_Temp = DataRoot.filePath(QStringLiteral("undo/"));
        QDir().mkpath(Path_Temp);
        GlobalMediaManager->GlobalSettings.ACC_ImageFadeTime = 1000;
        GlobalMediaManager->GlobalSettings.ACC_ImageShowTime = 3000;
        TMirevoCustomSpurControl::ShiftKeyHeld = [this] { return FShift; };
        // The main window's "ASC" state, as the program hands it over.
        FWaveEditBefore = MainWindowServices();
        TMainWindowServices W = FWaveEditBefore;
        W.ASCMode = [this] { return Window && Window->Modes() ? Window->Modes()->ASCMode() : 0; };
        SetMainWindowServices(W);
        if (Window && Window->Modes()) Window->Modes()->Action_Modes_ASC_Single->setChecked(true);
    }

    void TearDown() override {
        TMirevoCustomSpurControl::ShiftKeyHeld = nullptr;
        SetMainWindowServices(FWaveEditBefore);
        MainWindowFixture::TearDown();
        Path_Temp = FPathTempBefore;
    }

    // A project of the global track and Count object tracks (addresses 0..).
    TMehrSpurControl* OpenProject(int Count, const QString& Name = QStringLiteral("visual")) {
        const QString FileName = DataRoot.filePath(Name + QStringLiteral(".ZEL_Project_mirevo_zuzezuvo"));
        TSectionItemDatei File;
        File.SetDateiName(FileName);
        EXPECT_TRUE(File.PrepareWriting());
        File.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        File.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QString::number(Count + 1));
        File.WriteString(QStringLiteral("TrackInfos_0"), QStringLiteral("Type"),
                         QStringLiteral("TMirevoGlobalSpurControl"));
        for (int i = 0; i < Count; ++i) {
            File.WriteString(QStringLiteral("TrackInfos_%1").arg(i + 1), QStringLiteral("Type"),
                             QStringLiteral("TMirevoObjectSpurControl"));
            File.WriteString(QStringLiteral("TrackInfos_%1").arg(i + 1), QStringLiteral("Address"), QString::number(i));
        }
        EXPECT_TRUE(File.ResetMode());
        if (!Window->Sheet_Open(FileName, true)) return nullptr;
        Control = Window->ActiveMehrSpurControl();
        if (Control) {
            Control->SetSpurBearbeitungsModus(SBM_Normal);
            Window->resize(1200, 900);
            Window->show();
            EXPECT_TRUE(zeltest::WaitUntil([this] { return Object(0) && Object(0)->width() > 400; }));
            // One minute across the view.
            Control->SetPositionBereich(0, 60 * cTrackSec);
            // The pixel mapping of the last paint follows the view (the idle
            // pass's step).
            Control->UpdatePlayPositionGraphics();
        }
        return Control;
    }

    TMirevoGlobalSpurControl* Global() { return dynamic_cast<TMirevoGlobalSpurControl*>(Control->GetTrackCtrl(0)); }
    TMirevoObjectSpurControl* Object(int Index) {
        return dynamic_cast<TMirevoObjectSpurControl*>(Control->GetTrackCtrl(Index + 1));
    }
    TCommandListmanager* Lists() { return Control->MehrSpurProjektPtr()->CommandListManager(); }
    TUndo_Manager* Undo() { return Control->MehrSpurProjektPtr()->UndoManager(); }

    // The live commands of one class and address, in time order.
    std::vector<TCustomCommand*> Of(const TCustomCommandClass& Class, int Address) {
        std::vector<TCustomCommand*> Result;
        TCommandList* L = Lists()->GetCommandList(Class, Address, false);
        for (int i = 0; L && i < L->CommandCount(); ++i)
            if (TCustomCommand* C = L->GetCommand(i); C && !C->CommandDeleted()) Result.push_back(C);
        return Result;
    }

    // Every command of the object track classes at an address in the binary
    // form, class by class; the selection is not compared (the click selects
    // the new command alone after its undo step was taken).
    QByteArray Snapshot(int Address) {
        Lists()->UnSelectAll(nullptr);
        const QString Path = DataRoot.filePath(QStringLiteral("snapshot.bin"));
        {
            TQMXFileStream S(Path, fmCreate);
            for (const TCustomCommandClass* Class : MirevoObjectTrackCommandClasses())
                for (TCustomCommand* C : Of(*Class, Address)) C->BinaryWriteData(S);
        }
        QFile F(Path);
        EXPECT_TRUE(F.open(QIODevice::ReadOnly));
        return F.readAll();
    }

    // A click on an empty place of a subtrack in the insert mode.
    void ClickInsert(TMirevoObjectSpurControl* T, int SubTrack, int64_t Position) {
        const int Y = T->SubTrackY(SubTrack) + T->SubTrackHeight(SubTrack) / 2;
        QTest::mouseClick(T, Qt::LeftButton, {}, QPoint(T->PositionToPixel(Position, true), Y));
    }

    TCustomCommand* Create(TMirevoCustomSpurControl* T, const TCustomCommandClass& Class, int64_t Start,
                           int64_t Duration = -1) {
        return T->CreateSubtrackCommand(&Class, T->Address(), Start, Duration, false, false, true, ivDefault, true);
    }

    static float ValueOf(TCustomCommand* C, int Index) {
        return static_cast<TCustomSubTrackFadeValuesCommand*>(C)->GetValue(Index);
    }

    TMehrSpurControl* Control = nullptr;
    QString FPathTempBefore;
    TMainWindowServices FWaveEditBefore;
    bool FShift = false;
};

// Fade 1 s, show 3 s: a load-object command of 5 s with a fade-in of 1 s at
// its start (white) and a fade-out of 1 s ending at its end (black); undo
// takes all three away, redo gives them back byte for byte. With Shift held
// the command comes alone; a colour command already inside its span keeps
// the pair from being made.
TEST_F(VisualTracks, ANewLoadObjectCommandGetsItsFadePair) {
    ASSERT_TRUE(OpenProject(2));
    TMirevoObjectSpurControl* T = Object(0);
    ASSERT_NE(T, nullptr);
    ASSERT_NE(Global(), nullptr);
    EXPECT_EQ(T->SubTrackCount(), 35);
    EXPECT_EQ(Global()->SubTrackCount(), 4);
    Control->SetSpurBearbeitungsModus(SBM_InsertSubTrackCommands_Single);
    const QByteArray Before = Snapshot(0);
    const int64_t At = 10 * cTrackSec;
    ClickInsert(T, 1, At);
    const std::vector<TCustomCommand*> Loads = Of(TMirevoObjectLoadObjectCommand::Class(), 0);
    ASSERT_EQ(Loads.size(), 1u);
    auto* L = static_cast<TMirevoObjectLoadObjectCommand*>(Loads[0]);
    EXPECT_EQ(L->PossibleStartZeit(), T->PixelToPosition(T->PositionToPixel(At, true), true));
    EXPECT_EQ(L->PossibleDauer(), 5 * cTrackSec);
    EXPECT_EQ(L->ASCTime_MoveStartZeit(), cTrackSec);
    EXPECT_EQ(L->ASCTime_MoveDauer(), cTrackSec);
    const std::vector<TCustomCommand*> Fades = Of(TMirevoObjectFadeColorRGBCommand::Class(), 0);
    ASSERT_EQ(Fades.size(), 2u);
    EXPECT_EQ(Fades[0]->PossibleStartZeit(), L->PossibleStartZeit());
    EXPECT_EQ(Fades[0]->PossibleDauer(), cTrackSec);
    EXPECT_EQ(Fades[1]->PossibleStartZeit() + Fades[1]->PossibleDauer(), L->GetMaxPosition());
    EXPECT_EQ(Fades[1]->PossibleDauer(), cTrackSec);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ValueOf(Fades[0], i), 1.0f) << i;
        EXPECT_EQ(ValueOf(Fades[1], i), 0.0f) << i;
    }
    const QByteArray After = Snapshot(0);
    EXPECT_NE(After, Before);

    ASSERT_TRUE(Undo()->Undo(1));
    EXPECT_TRUE(Of(TMirevoObjectLoadObjectCommand::Class(), 0).empty());
    EXPECT_EQ(Snapshot(0), Before);
    ASSERT_TRUE(Undo()->Redo(1));
    {
        const QByteArray Again = Snapshot(0);
        int First = 0;
        while (First < std::min(Again.size(), After.size()) && Again[First] == After[First]) ++First;
        EXPECT_EQ(Again, After) << Again.size() << " " << After.size() << " first " << First << " "
                                << Again.mid(First - 40, 60).toHex().toStdString() << " vs "
                                << After.mid(First - 40, 60).toHex().toStdString();
    }

    // Shift held: the load-object command alone.
    FShift = true;
    ClickInsert(Object(1), 1, At);
    FShift = false;
    EXPECT_EQ(Of(TMirevoObjectLoadObjectCommand::Class(), 1).size(), 1u);
    EXPECT_TRUE(Of(TMirevoObjectFadeColorRGBCommand::Class(), 1).empty());
    // A colour command inside the span: no pair.
    Control->SetSpurBearbeitungsModus(SBM_Normal);
    ASSERT_NE(Create(Object(1), TMirevoObjectFadeColorRGBCommand::Class(), 33 * cTrackSec, cTrackSec), nullptr);
    ASSERT_NE(Create(Object(1), TMirevoObjectLoadObjectCommand::Class(), 31 * cTrackSec), nullptr);
    EXPECT_EQ(Of(TMirevoObjectLoadObjectCommand::Class(), 1).size(), 2u);
    EXPECT_EQ(Of(TMirevoObjectFadeColorRGBCommand::Class(), 1).size(), 1u);
}

// Value commands placed around a load-object command (start 20 s, 5 s long,
// preload 3 s, fades of 1 s): the creation defaults, the lead-in and the
// closing command.
TEST_F(VisualTracks, ValueCommandsAroundALoadObjectCommand) {
    ASSERT_TRUE(OpenProject(1));
    TMirevoObjectSpurControl* T = Object(0);
    const int64_t S = 20 * cTrackSec;
    FShift = true;
    auto* L = static_cast<TMirevoObjectLoadObjectCommand*>(Create(T, TMirevoObjectLoadObjectCommand::Class(), S));
    FShift = false;
    ASSERT_NE(L, nullptr);
    L->SetPreloadTime(3 * cTrackSec);
    L->SetASCTime_MoveStartZeit(cTrackSec);
    L->SetASCTime_MoveDauer(cTrackSec);
    Lists()->UpdateLists(false, false);
    ASSERT_EQ(L->GetMaxPosition(), S + 5 * cTrackSec);
    ASSERT_EQ(L->StartZeitMinusPreload(), S - 3 * cTrackSec);

    // 2 s before the object: set 0.5 s ahead of it with no length; a
    // closing command of no length where the object ends.
    TCustomCommand* Early = Create(T, TMirevoObjectFadePositionCommand::Class(), S - 2 * cTrackSec);
    ASSERT_NE(Early, nullptr);
    EXPECT_EQ(Early->PossibleStartZeit(), S - cTrackSec / 2);
    EXPECT_EQ(Early->PossibleDauer(), 0);
    std::vector<TCustomCommand*> Positions = Of(TMirevoObjectFadePositionCommand::Class(), 0);
    ASSERT_EQ(Positions.size(), 2u);
    EXPECT_EQ(Positions[1]->PossibleStartZeit(), L->GetMaxPosition());
    EXPECT_EQ(Positions[1]->PossibleDauer(), 0);

    // Inside the object (between its fades): up to the fade-out at most,
    // and a closing command of its class at the object's end.
    TCustomCommand* Inside = Create(T, TMirevoObjectFadeScaleCommand::Class(), S + 2 * cTrackSec);
    ASSERT_NE(Inside, nullptr);
    EXPECT_EQ(Inside->PossibleDauer(), cTrackSec);
    std::vector<TCustomCommand*> Scales = Of(TMirevoObjectFadeScaleCommand::Class(), 0);
    ASSERT_EQ(Scales.size(), 2u);
    EXPECT_EQ(Scales[1]->PossibleStartZeit(), L->GetMaxPosition());
    EXPECT_EQ(Scales[1]->PossibleDauer(), 0);

    // A colour alpha inside the object, ending before the fade-out area:
    // its closing fade covers the fade-out area and ends with the object.
    TCustomCommand* Alpha = Create(T, TMirevoObjectFadeColorACommand::Class(), S + 1500 * cTrackMS, cTrackSec);
    ASSERT_NE(Alpha, nullptr);
    EXPECT_EQ(Alpha->PossibleDauer(), cTrackSec);
    std::vector<TCustomCommand*> Alphas = Of(TMirevoObjectFadeColorACommand::Class(), 0);
    ASSERT_EQ(Alphas.size(), 2u);
    EXPECT_EQ(Alphas[1]->PossibleStartZeit(), L->GetMaxPosition() - cTrackSec);
    EXPECT_EQ(Alphas[1]->PossibleStartZeit() + Alphas[1]->PossibleDauer(), L->GetMaxPosition());

    // In the fade-out area, reaching the end: cut to the end, the defaults.
    TCustomCommand* Late = Create(T, TMirevoObjectFadeRotationCommand::Class(), L->GetMaxPosition() - cTrackSec / 2);
    ASSERT_NE(Late, nullptr);
    EXPECT_EQ(Late->PossibleStartZeit() + Late->PossibleDauer(), L->GetMaxPosition());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ValueOf(Late, i), 0.0f) << i;

    // A colour fade after a bright one fades down; the first one up.
    FShift = true;
    TCustomCommand* Up = Create(T, TMirevoObjectFadeColorRGBCommand::Class(), 40 * cTrackSec);
    TCustomCommand* Down = Create(T, TMirevoObjectFadeColorRGBCommand::Class(), 45 * cTrackSec);
    FShift = false;
    ASSERT_NE(Up, nullptr);
    ASSERT_NE(Down, nullptr);
    EXPECT_EQ(ValueOf(Up, 0), 1.0f);
    EXPECT_EQ(ValueOf(Down, 0), 0.0f);

    // The global track makes no additional commands.
    TCustomCommand* Background = Create(Global(), TMirevoGlobalFadeBackgroundColorCommand::Class(), S);
    ASSERT_NE(Background, nullptr);
    EXPECT_EQ(Of(TMirevoGlobalFadeBackgroundColorCommand::Class(), 0).size(), 1u);
    EXPECT_EQ(Background->PossibleDauer(), cTrackSec);
}

// A ".CRV" file dropped on a value command becomes its curve, in one undo
// pair; a curve given to a selected command reaches every selected visual
// value command (single mode off); an image file is not taken by this drop.
// A video offset lies in the bottom band of its row; the global track's
// address stays 0.
TEST_F(VisualTracks, CurveFileDroppedOnAValueCommand) {
    ASSERT_TRUE(OpenProject(1));
    auto Curves = std::make_unique<TGlobalCurveManager>();
    GlobalCurveManager = Curves.get();
    const auto NoCurves = qScopeGuard([] { GlobalCurveManager = nullptr; });
    const QString CurveFile = DataRoot.filePath(QStringLiteral("Shape.CRV"));
    new TCurve(Curves.get(), CurveFile);
    TMirevoObjectSpurControl* T = Object(0);
    FShift = true;
    TCustomCommand* A = Create(T, TMirevoObjectFadePositionCommand::Class(), 10 * cTrackSec, 2 * cTrackSec);
    TCustomCommand* B = Create(T, TMirevoObjectFadeScaleCommand::Class(), 20 * cTrackSec, 2 * cTrackSec);
    FShift = false;
    ASSERT_NE(A, nullptr);
    ASSERT_NE(B, nullptr);
    Lists()->MultiSelect = true;
    Lists()->UpdateLists(true, false);
    // The hit test reads the positions of the last paint.
    const int Painted = T->PaintCount();
    T->update();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return T->PaintCount() > Painted; }));
    const TSubTrackRowGeometry G = T->CalcCommandYPosVars(TMirevoObjectFadePositionCommand::Class().SubTrackNr(), -1);
    const QPoint On(T->PositionToPixel(11 * cTrackSec, true), (G.Top + G.Bottom) / 2);

    const QString Image = DataRoot.filePath(QStringLiteral("image.png"));
    ASSERT_TRUE(QImage(4, 4, QImage::Format_RGB32).save(Image));
    EXPECT_EQ(T->FindAnyCommandAtPos(On), A);
    T->FDropFiles = {CurveFile};
    EXPECT_TRUE(T->CurveDragOver(On, TCustomSpurControl::tdsDragEnter));
    T->FDropFiles = {Image};
    EXPECT_FALSE(T->CurveDragOver(On, TCustomSpurControl::tdsDragEnter));
    const int Steps = Undo()->UndoCount();
    T->FDropFiles = {CurveFile};
    // A drag that enters the track clears the selection: the command under
    // the pointer alone.
    EXPECT_TRUE(T->GuardedDragOver(On, TCustomSpurControl::tdsDragEnter));
    T->GuardedDragDrop(On);
    EXPECT_EQ(static_cast<TCustomSubTrackFadeValuesCommand*>(A)->CurveName(), CurveFile);
    EXPECT_TRUE(static_cast<TCustomSubTrackFadeValuesCommand*>(B)->CurveName().isEmpty());
    EXPECT_EQ(Undo()->UndoCount(), Steps + 1);
    // Selected and single mode off: every selected visual value command.
    const QString Other = DataRoot.filePath(QStringLiteral("other.crv"));
    new TCurve(Curves.get(), Other);
    A->SetSelected(true);
    B->SetSelected(true);
    T->AssignCurveToSelectedCommands(A, Other);
    EXPECT_EQ(static_cast<TCustomSubTrackFadeValuesCommand*>(A)->CurveName(), Other);
    EXPECT_EQ(static_cast<TCustomSubTrackFadeValuesCommand*>(B)->CurveName(), Other);
    EXPECT_EQ(Undo()->UndoCount(), Steps + 2);

    // A video offset occupies the bottom band of its row only.
    T->SetSubTrackVisible(3, true);
    TCustomCommand* Offset = Create(T, TMirevostreamingMEDIAVideoOffsetCommand::Class(), 30 * cTrackSec, cTrackSec);
    ASSERT_NE(Offset, nullptr);
    const TSubTrackRowGeometry Video = T->CalcCommandYPosVars(3, -1);
    ASSERT_GT(Video.Bottom - Video.Top, 20);
    EXPECT_FALSE(Offset->CommandInY(T, Video.Top, Video.Top + 3));
    EXPECT_TRUE(Offset->CommandInY(T, Video.Bottom - 3, Video.Bottom));

    Global()->SetAddress(5);
    EXPECT_EQ(Global()->Address(), 0);
    T->SetAddress(299);
    EXPECT_EQ(T->Address(), 299);
}

// A project with the global track, an object track and an image command:
// the command's bar, its image's thumbnail and (actual and selected) its
// grab handles are on the screen; the picture goes to
// screenshots/visual_tracks.png.
TEST_F(VisualTracks, TheTracksShowTheCommandsBarThumbnailAndHandles) {
    const TFileTypeDescrArray TypesBefore = ImageFileTypes;
    ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
    const auto RestoreTypes = qScopeGuard([&] { ImageFileTypes = TypesBefore; });
    ASSERT_TRUE(OpenProject(1));
    Control->SetPositionBereich(0, 20 * cTrackSec);
    Control->UpdatePlayPositionGraphics();
    TMirevoObjectSpurControl* T = Object(0);
    const QString File = DataRoot.filePath(QStringLiteral("slide.png"));
    QImage Red(64, 64, QImage::Format_RGB32);
    Red.fill(QColor(220, 20, 20));
    ASSERT_TRUE(Red.save(File));
    auto* L =
        static_cast<TMirevoObjectLoadObjectCommand*>(Create(T, TMirevoObjectLoadObjectCommand::Class(), 4 * cTrackSec));
    ASSERT_NE(L, nullptr);
    L->SetImageFile(0, File);
    ASSERT_EQ(L->GetImageFile(0), File);
    Lists()->UnSelectAll(nullptr);
    L->SetSelected(true);
    Lists()->SetActualCommand(L);
    Lists()->UpdateLists(true, false);

    const QImage Track = T->grab().toImage();
    const TSubTrackRowGeometry Row = T->CalcCommandYPosVars(1, -1);
    const int Start = T->PositionToPixel(L->PossibleStartZeit(), false);
    const int FadeInEnd = T->PositionToPixel(L->PossibleStartZeit() + L->ASCTime_MoveStartZeit(), false);
    const int FadeOutStart = T->PositionToPixel(L->GetMaxPosition() - L->ASCTime_MoveDauer(), false);
    ASSERT_GT(FadeOutStart - FadeInEnd, 100);
    // The thumbnail at the bar's left.
    EXPECT_EQ(Track.pixelColor(Start + 6, Row.Top + 6), QColor(220, 20, 20));
    // The bar between the fades, below the thumbnail's reach.
    const QColor Bar = Track.pixelColor(FadeOutStart - 10, Row.Bottom - 4);
    EXPECT_EQ(Bar, QColor(96, 130, 186));
    // The four grab handles of the fade areas (a command without media has
    // no others).
    for (size_t i = 0; i < L->HandleRects.size(); ++i) {
        const QRect& H = L->HandleRects[i];
        if (i >= 4) {
            EXPECT_TRUE(H.isEmpty()) << i;
            continue;
        }
        ASSERT_FALSE(H.isEmpty());
        EXPECT_EQ(Track.pixelColor(H.center()), QColor(250, 210, 40)) << H.x() << "," << H.y();
    }
    const QImage Screen = Window->grab().toImage();
    EXPECT_TRUE(Screen.save(zeltest::screenshotPath(QStringLiteral("visual_tracks"))));
}

// A load-object command moved and its end dragged with the mouse: its fade
// pair and the value command inside it go along (the fade-in with the start,
// the fade-out with the end), and undo and redo give the commands back byte
// for byte.
TEST_F(VisualTracks, MovingAndStretchingALoadObjectCommandTakesItsCommandsAlong) {
    ASSERT_TRUE(OpenProject(2));
    Control->SetPositionBereich(0, 30 * cTrackSec);
    Control->UpdatePlayPositionGraphics();
    // The timeline edits commands with the mouse in the normal mode only.
    const TSBMModus Modes[] = {SBM_Normal};
    for (int i = 0; i < 1; ++i) {
        SCOPED_TRACE(Modes[i]);
        TMirevoObjectSpurControl* T = Object(i);
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        auto* L = static_cast<TMirevoObjectLoadObjectCommand*>(
            Create(T, TMirevoObjectLoadObjectCommand::Class(), 10 * cTrackSec));
        ASSERT_NE(L, nullptr);
        FShift = true;
        TCustomCommand* Inside = Create(T, TMirevoObjectFadePositionCommand::Class(), 12 * cTrackSec, cTrackSec);
        FShift = false;
        ASSERT_NE(Inside, nullptr);
        std::vector<TCustomCommand*> Fades = Of(TMirevoObjectFadeColorRGBCommand::Class(), i);
        ASSERT_EQ(Fades.size(), 2u);
        // The mode first: the insert mode starts without an actual command.
        Control->SetSpurBearbeitungsModus(Modes[i]);
        Lists()->UnSelectAll(nullptr);
        L->SetSelected(true);
        Lists()->SetActualCommand(L);
        Lists()->UpdateLists(true, false);
        const int Painted = T->PaintCount();
        T->update();
        ASSERT_TRUE(zeltest::WaitUntil([&] { return T->PaintCount() > Painted; }));
        const QByteArray Before = Snapshot(i);
        const int Y = T->SubTrackY(1) + T->SubTrackHeight(1) / 2;
        const auto drag = [&](int FromX, int Pixels) {
            QTest::mousePress(T, Qt::LeftButton, {}, QPoint(FromX, Y));
            PassProgramTime(HoldMS);
            for (int p = 0; p < Pixels; ++p) QTest::mouseMove(T, QPoint(T->MausPos.x() + 1, Y));
            QTest::mouseRelease(T, Qt::LeftButton, {}, T->MausPos);
        };

        // The body: everything moves by the same distance.
        const bool Normal = Modes[i] == SBM_Normal;
        if (Normal) {
            const int64_t Start = L->PossibleStartZeit();
            const int64_t InsideStart = Inside->PossibleStartZeit();
            drag(T->PositionToPixel(Start + 2 * cTrackSec, true), 31);
            const int64_t Moved = L->PossibleStartZeit() - Start;
            EXPECT_GT(Moved, 0);
            EXPECT_EQ(Fades[0]->PossibleStartZeit(), L->PossibleStartZeit());
            EXPECT_EQ(Fades[1]->PossibleStartZeit() + Fades[1]->PossibleDauer(), L->GetMaxPosition());
            EXPECT_EQ(Inside->PossibleStartZeit(), InsideStart + Moved);
            L->SetSelected(true);
            Lists()->SetActualCommand(L);
        }
        const QByteArray AfterMove = Snapshot(i);

        // The end: the fade-out follows it, the fade-in and the command
        // inside stay.
        L->SetSelected(true);
        Lists()->SetActualCommand(L);
        const int64_t End = L->GetMaxPosition();
        const int64_t FadeInStart = Fades[0]->PossibleStartZeit();
        const int64_t InsideNow = Inside->PossibleStartZeit();
        drag(T->PositionToPixel(L->EndZeit(), true) - 2, 21);
        EXPECT_GT(L->GetMaxPosition(), End);
        EXPECT_EQ(Fades[1]->PossibleStartZeit() + Fades[1]->PossibleDauer(), L->GetMaxPosition());
        EXPECT_EQ(Fades[0]->PossibleStartZeit(), FadeInStart);
        EXPECT_EQ(Inside->PossibleStartZeit(), InsideNow);
        const QByteArray AfterStretch = Snapshot(i);

        ASSERT_TRUE(Undo()->Undo(1));
        EXPECT_EQ(Snapshot(i), AfterMove);
        if (Normal) {
            ASSERT_TRUE(Undo()->Undo(1));
            EXPECT_EQ(Snapshot(i), Before);
            ASSERT_TRUE(Undo()->Redo(1));
            EXPECT_EQ(Snapshot(i), AfterMove);
        }
        ASSERT_TRUE(Undo()->Redo(1));
        EXPECT_EQ(Snapshot(i), AfterStretch);
    }
}

// The transport's visual output manager is the program's: the object
// devices are shared by the open projects.
class VisualTracksOnTheOutput : public VisualTracks {
protected:
    void BeforeCreate() override {
        TGlobalMediaEngineServices Engines = GlobalMediaEngineServices();
        Engines.MirevoManager = [] { return std::make_unique<TMirevoManager>(0); };
        SetGlobalMediaEngineServices(Engines);
    }
};

// Switching back to a project's tab gives its tracks' selection back to the
// shared devices and selects the object again that was selected in the
// output when the tab was left. A device shown by a selected and an
// unselected track of the tab ends selected.
TEST_F(VisualTracksOnTheOutput, SwitchingBackToATabGivesBackItsSelectedTracksAndObject) {
    TMirevoManager* M = GlobalMirevoManager.load();
    ASSERT_NE(M, nullptr);
    ASSERT_EQ(GlobalMediaManager->MirevoManager(), M);
    TMirevo_ObjectDevice* Dev0 = M->ObjectDevice(0);
    TMirevo_ObjectDevice* Dev1 = M->ObjectDevice(1);

    TMehrSpurControl* First = OpenProject(2, QStringLiteral("first"));
    ASSERT_NE(First, nullptr);
    const int FirstTab = Window->PageControl_Dateien->currentIndex();
    Object(1)->SetTrackSelected(true);
    ASSERT_EQ(M->Actually_Selected_ObjectDevice(), Dev1);
    const int FirstAnchor = First->LastSelectedSpurIndex;

    TMehrSpurControl* Second = OpenProject(2, QStringLiteral("second"));
    ASSERT_NE(Second, nullptr);
    ASSERT_NE(Second, First);
    const int SecondTab = Window->PageControl_Dateien->currentIndex();
    Object(1)->SetAddress(0);
    Object(0)->SetTrackSelected(true);
    ASSERT_EQ(M->Actually_Selected_ObjectDevice(), Dev0);

    ASSERT_TRUE(Window->SwitchToSheet(FirstTab));
    ASSERT_EQ(GlobalMediaManager->MehrSpurControl(), First);
    EXPECT_EQ(M->Actually_Selected_ObjectDevice(), Dev1);
    EXPECT_TRUE(Dev1->Selected());
    EXPECT_FALSE(Dev0->Selected());
    EXPECT_EQ(First->SelectedTrackCount(), 1);
    EXPECT_EQ(First->LastSelectedSpurIndex, FirstAnchor);

    ASSERT_TRUE(Window->SwitchToSheet(SecondTab));
    ASSERT_EQ(GlobalMediaManager->MehrSpurControl(), Second);
    EXPECT_EQ(M->Actually_Selected_ObjectDevice(), Dev0);
    EXPECT_TRUE(Dev0->Selected());
    EXPECT_EQ(Second->SelectedTrackCount(), 1);
}

}  // namespace
