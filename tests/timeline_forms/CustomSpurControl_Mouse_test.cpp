// Mouse editing on the real track widgets: moving, stretching, the grid,
// snapping to neighbours, the Quick-Edit hold and Escape, each checked for
// the resulting positions and for what undo gives back.
#include "TimelineFixture.h"

#include <gtest/gtest.h>

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "project/CommandList_Manager.h"
#include "project/Undo_Manager.h"
#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Types.h"
#include "timeline/forms/CustomSpurControl_Services.h"
#include "timeline/forms/QuickEdit_Hold.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include "timeline_forms/TimelineFormsTestSupport.h"

using namespace tlforms;

using namespace tltest;

namespace {

// The view shows 0..80 s on 800 pixels: 0.1 s per pixel.

QStringList HintLines;
void CaptureHint(const QString& Text, bool, const QString&, bool) { HintLines << Text; }

class TrackMouseEditing : public ::testing::Test {
protected:
    zeltest::ScopedDataRoot Root;
    TScopedTempFolder Temp{Root};
    std::unique_ptr<TTimeline> TL;
    TCustomSpurControl* Track = nullptr;
    bool Snap = false;
    bool Grid = false;

    // A new timeline with one track showing 0..80 s.
    void Fresh() {
        TL.reset();
        TL = std::make_unique<TTimeline>(HostWidth, 300);
        // A named project keeps its undo steps in this test's folder.
        TL->Projekt->SetProjektDateiName(Path_Temp + QStringLiteral("MouseEditing.prj"));
        TL->AddTracks(1);
        TL->Host.show();
        TL->SetView(80 * Sec, 0, 80 * Sec);
        Track = TL->Control->GetTrackCtrl(0);
    }

    void SetUp() override {
        Fresh();
        ASSERT_EQ(Track->width(), 800);
        TCommandListmanagerServices C;
        C.SnapModeActive = [this] { return Snap; };
        SetCommandListmanagerServices(C);
        TSpurControlServices S;
        S.GridActive = [this] { return Grid; };
        SetSpurControlServices(S);
        HintLines.clear();
        SetGlobalLogCallback(&CaptureHint);
    }
    void TearDown() override {
        SetCommandListmanagerServices({});
        SetSpurControlServices({});
    }

    TCommandListmanager* M() { return TL->Projekt->CommandListManager(); }
    std::vector<TSpan> Spans() {
        std::vector<TSpan> R;
        if (TCommandList* L = Track->UsedCommandList(0, 0))
            for (int I = 0; I < L->CommandCount(); ++I)
                R.push_back({L->GetCommand(I)->StartZeit(), L->GetCommand(I)->Dauer()});
        return R;
    }
    static int Px(int64_t Pos) { return int(Pos / PerPixel); }
    QPoint At(int X) const { return {X, Track->height() / 2}; }

    void Press(int X, Qt::MouseButton B = Qt::LeftButton) {
        QTest::mousePress(Track, B, {}, At(X));
        QTest::qWait(220);  // moves count only after a short hold
    }
    // The hand moves Steps pixels, one at a time, from where the pointer is:
    // an edit that puts the pointer onto the moved edge is followed from
    // there. The first step only anchors the drag, so Steps pixels move
    // the command by Steps - 1 pixels.
    void DragBy(int Steps) {
        for (int I = 0; I < std::abs(Steps); ++I)
            QTest::mouseMove(Track, At(Track->MausPos.x() + (Steps > 0 ? 1 : -1)));
    }
    void Release(int X, Qt::MouseButton B = Qt::LeftButton) { QTest::mouseRelease(Track, B, {}, At(X)); }
};

TEST_F(TrackMouseEditing, DragsChangeCommandsAndUndoRestoresThem) {
    // How a case ends: release the button; press Escape while the button is
    // still down; or release after holding still, so the Quick-Edit hold
    // opens, type a time and accept it.
    enum TEnd { Release_, Escape_, QuickEdit_ };
    struct Case {
        const char* Name;
        bool SelectFirst, Snap, Grid;
        int PressX, Steps;
        TEnd End;
        const char* Typed;
        std::vector<TSpan> After;
    };
    const TSpan B{20 * Sec, 5 * Sec};
    // Command A 10..15 s (pixels 100..150), B 20..25 s (200..250).
    const Case Cases[] = {
        {"move the body", false, false, false, 120, 31, Release_, "", {{13 * Sec, 5 * Sec}, B}},
        {"stretch the end", true, false, false, 150, 21, Release_, "", {{10 * Sec, 7 * Sec}, B}},
        {"stretch the start", true, false, false, 100, -21, Release_, "", {{8 * Sec, 7 * Sec}, B}},
        // The leading end jumps from grid line to grid line (2 s) and the
        // pointer follows it; after twelve steps it lies on 18 s.
        {"grid", false, false, true, 120, 12, Release_, "", {{13 * Sec, 5 * Sec}, B}},
        // At 19.2 s the end snaps to B's start at 20 s and stays there while
        // the hand goes on within 8 pixels; without snapping it would end at
        // 19.7 s.
        {"snap to the neighbour", false, true, false, 120, 47, Release_, "", {{15 * Sec, 5 * Sec}, B}},
        {"no snap without the snap mode",
         false,
         false,
         false,
         120,
         48,
         Release_,
         "",
         {{int64_t(14.7 * Sec), 5 * Sec}, B}},
        {"Escape puts the dragged command back", false, false, false, 120, 31, Escape_, "", {{10 * Sec, 5 * Sec}, B}},
        {"Quick-Edit moves the body to the typed start",
         false,
         false,
         false,
         120,
         0,
         QuickEdit_,
         "00:00:31.500",
         {B, {int64_t(31.5 * Sec), 5 * Sec}}},
        {"Quick-Edit puts the end on the typed time",
         true,
         false,
         false,
         150,
         0,
         QuickEdit_,
         "0:00:17",
         {{10 * Sec, 7 * Sec}, B}},
    };
    const std::vector<TSpan> Before{{10 * Sec, 5 * Sec}, B};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TL->AddCommands({{0, 10 * Sec, 5 * Sec}, {0, 20 * Sec, 5 * Sec}});
        ASSERT_EQ(Spans(), Before);
        auto* S = dynamic_cast<TProjektSettingsClass*>(TL->Control->ProjektSettings());
        ASSERT_NE(S, nullptr);
        S->ProjectSettings.Grid_Length = double(2 * Sec);
        S->ProjectSettings.Grid_Offset = 0;
        Snap = C.Snap;
        Grid = C.Grid;
        if (C.SelectFirst) Track->UsedCommandList(0, 0)->GetCommand(0)->SetSelected(true);
        TUndo_Manager& Undo = *TL->Projekt->UndoManager();
        const int UndoSteps = Undo.UndoCount();
        TQuickEditHold& Hold = QuickEditHold(TL->Control);

        Press(C.PressX);
        EXPECT_NE(TL->Control->FMehrSpurModus, msmIdle);
        DragBy(C.Steps);
        if (C.End == Escape_) {
            EXPECT_NE(Spans(), Before);
            QTest::keyClick(Track, Qt::Key_Escape);
            EXPECT_EQ(TL->Control->FMehrSpurModus, msmIdle);
        }
        Release(Track->MausPos.x());
        if (C.End == QuickEdit_) {
            ASSERT_TRUE(Hold.Active());
            EXPECT_TRUE(Hold.ProcessEditing(QString::fromLatin1(C.Typed)));
            Hold.ExitOK();
            EXPECT_FALSE(Hold.Active());
        }
        EXPECT_EQ(TL->Control->FMehrSpurModus, msmIdle);
        EXPECT_EQ(Spans(), C.After);

        if (C.End == Escape_) {
            // Nothing to undo: the cancelled drag left no step behind.
            EXPECT_EQ(Undo.UndoCount(), UndoSteps);
        } else {
            // One undo step for the whole edit.
            EXPECT_EQ(Undo.UndoCount(), UndoSteps + 1);
            ASSERT_TRUE(Undo.Undo(1));
            EXPECT_EQ(Spans(), Before);
        }

        Fresh();
    }
}

TEST_F(TrackMouseEditing, QuickEditHoldOpensOnlyAfterAStillPressAndRejectsTextThatIsNoTime) {
    TL->AddCommands({{0, 10 * Sec, 5 * Sec}});
    TQuickEditHold& Hold = QuickEditHold(TL->Control);

    // A short click only selects.
    QTest::mouseClick(Track, Qt::LeftButton, {}, At(120));
    EXPECT_FALSE(Hold.Active());
    EXPECT_TRUE(Track->UsedCommandList(0, 0)->GetCommand(0)->Selected());
    EXPECT_EQ(TL->Control->FMehrSpurModus, msmIdle);

    // Held still: the hold opens on the command's start.
    Press(120);
    Release(120);
    ASSERT_TRUE(Hold.Active());
    EXPECT_EQ(Hold.BasePosition(), 10 * Sec);
    EXPECT_EQ(Hold.InitialPosition(), 10 * Sec);

    // Text that is no time: nothing moves and the hint line says why.
    HintLines.clear();
    for (const char* Text : {"soon", "", "12:xx"}) {
        SCOPED_TRACE(Text);
        EXPECT_FALSE(Hold.ProcessEditing(QString::fromLatin1(Text)));
        EXPECT_EQ(Spans(), (std::vector<TSpan>{{10 * Sec, 5 * Sec}}));
    }
    ASSERT_EQ(HintLines.size(), 3);
    EXPECT_TRUE(HintLines[0].contains(QStringLiteral("\"soon\" is no time")));
    // The shown time again: nothing to do.
    EXPECT_FALSE(Hold.ProcessEditing(QStringLiteral("0:00:10")));
    EXPECT_TRUE(Hold.Active());

    // The next release ends the hold; an unchanged command leaves no step.
    const int UndoSteps = TL->Projekt->UndoManager()->UndoCount();
    QTest::mousePress(Track, Qt::LeftButton, {}, At(120));
    Release(120);
    EXPECT_FALSE(Hold.Active());
    EXPECT_EQ(TL->Control->FMehrSpurModus, msmIdle);
    EXPECT_EQ(TL->Projekt->UndoManager()->UndoCount(), UndoSteps);
}

TEST_F(TrackMouseEditing, DragsOnEmptySpaceMoveLocatorAreaAndSelect) {
    // Commands 10..15 s and 20..25 s; all presses at least 3 s away from them.
    TL->AddCommands({{0, 10 * Sec, 5 * Sec}, {0, 20 * Sec, 5 * Sec}});

    // Left on empty space carries the locator.
    Press(400);
    EXPECT_EQ(TL->Control->FMehrSpurModus, msmMoveLocator);
    DragBy(20);
    EXPECT_EQ(TL->Control->Locator(), 42 * Sec);
    EXPECT_TRUE(Track->toolTip().startsWith(QStringLiteral("Locator: ")));
    Release(420);
    EXPECT_EQ(TL->Control->FMehrSpurModus, msmIdle);

    // Shift+left marks an area from the press to the pointer.
    QTest::mousePress(Track, Qt::LeftButton, Qt::ShiftModifier, At(500));
    QTest::qWait(220);
    EXPECT_EQ(TL->Control->FMehrSpurModus, msmMoveAreaStop);
    for (int X = 501; X <= 600; ++X) QTest::mouseMove(Track, At(X));
    QTest::mouseRelease(Track, Qt::LeftButton, Qt::ShiftModifier, At(600));
    EXPECT_EQ(TL->Control->AreaStart(), 50 * Sec);
    EXPECT_EQ(TL->Control->AreaStop(), 60 * Sec);

    // The start border grabbed and dragged past the stop: the roles swap and
    // the area stays the right way round.
    Press(501);
    EXPECT_EQ(TL->Control->FMehrSpurModus, msmMoveAreaStart);
    for (int X = 501; X <= 650; ++X) QTest::mouseMove(Track, At(X));
    EXPECT_EQ(TL->Control->FMehrSpurModus, msmMoveAreaStop);
    Release(650);
    EXPECT_EQ(TL->Control->AreaStart(), 60 * Sec);
    EXPECT_EQ(TL->Control->AreaStop(), 65 * Sec);

    // Ctrl+left drags a rectangle; the commands wholly inside are selected.
    QTest::mousePress(Track, Qt::LeftButton, Qt::ControlModifier, At(90));
    QTest::qWait(220);
    EXPECT_EQ(TL->Control->FMehrSpurModus, msmRectangleSelect);
    for (int X = 91; X <= 160; ++X) QTest::mouseMove(Track, QPoint(X, Track->height() - 2));
    QTest::mouseRelease(Track, Qt::LeftButton, Qt::ControlModifier, QPoint(160, Track->height() - 2));
    TCommandList* L = Track->UsedCommandList(0, 0);
    EXPECT_TRUE(L->GetCommand(0)->Selected());
    EXPECT_FALSE(L->GetCommand(1)->Selected());
    EXPECT_TRUE(Track->ContainsSelectedCommands(true));
}

TEST_F(TrackMouseEditing, MiddleClickShowsAndHidesTheUserMarker) {
    TL->AddCommands({{0, 10 * Sec, 5 * Sec}});
    TMouseIgnoringWindowDataset& Marker = TL->Control->UserMarkerWindowDataset();
    Snap = true;
    // Near a command edge (within 8 pixels) the marker snaps onto it.
    QTest::mouseClick(Track, Qt::MiddleButton, {}, At(155));
    EXPECT_TRUE(Marker.Window_Visible);
    EXPECT_EQ(Marker.ShowPosition, 15 * Sec);
    // A click on it hides it; a click elsewhere shows it there.
    QTest::mouseClick(Track, Qt::MiddleButton, {}, At(151));
    EXPECT_FALSE(Marker.Window_Visible);
    QTest::mouseClick(Track, Qt::MiddleButton, {}, At(400));
    EXPECT_TRUE(Marker.Window_Visible);
    EXPECT_EQ(Marker.ShowPosition, 40 * Sec);
}

TEST_F(TrackMouseEditing, EditedPositionIsKeptInViewWithTheScrollMargin) {
    TL->Control->SetMaxPosition(200 * Sec);
    TL->Control->SetScrollFaktor(0.1f);  // 8 s of the 80 s shown
    EXPECT_FALSE(Track->BehaltePositionImFenster(40 * Sec, false, false));
    EXPECT_EQ(TL->Control->Position(), 0);

    EXPECT_TRUE(Track->BehaltePositionImFenster(79 * Sec, false, true));
    // The zoom bar keeps the position to its own raster.
    EXPECT_NEAR(double(TL->Control->Position()), double(7 * Sec), double(PerPixel));
    EXPECT_GE(TL->Control->ProjektSettings()->ProjectLength(), 87 * Sec);

    EXPECT_TRUE(Track->BehaltePositionImFenster(10 * Sec, false, false));
    EXPECT_NEAR(double(TL->Control->Position()), double(2 * Sec), double(PerPixel));
}

}  // namespace
