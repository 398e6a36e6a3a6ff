// Mouse editing on the real track widgets: inserting by paste, moving,
// stretching, the grid, snapping to neighbours, the Quick-Edit hold and
// Escape, each checked for the resulting positions and for what undo gives
// back; the edit modes decide what a click does and which cursor is shown.
#include "TimelineFixture.h"
#include "services/WindowLayerServices.h"

#include <gtest/gtest.h>

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "foundation/forms/ProgramCursors.h"
#include "project/CommandList_Manager.h"
#include "project/OpenProjects.h"
#include "project/Undo_Manager.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "services/VisualOutputServices.h"
#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Types.h"
#include "timeline/forms/QuickEdit_Hold.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QScopeGuard>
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
    QString SavedClipboardFileName = ClipboardFileName;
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
        TEditModeServices S;
        S.SnapModeActive = [this] { return Snap; };
        S.GridActive = [this] { return Grid; };
        SetEditModeServices(S);
        HintLines.clear();
        SetGlobalLogCallback(&CaptureHint);
        // The command clipboard of the paste mode lives in this test's folder.
        ClipboardFileName = Path_Temp + QStringLiteral("Clipboard.ZEL_Macro");
        CreateGlobalMehrspurProjektDateiManager();
        TMainWindowServices E = MainWindowServices();
        E.CanPaste = [](TMehrSpurProjekt* P) { return GlobalMehrspurProjektDateiManager->CanPaste(P); };
        SetMainWindowServices(E);
        if (!ProgramCursorsLoaded()) LoadProgramCursors();
    }
    void TearDown() override {
        SetMainWindowServices({});
        SetWindowLayerServices({});
        FreeGlobalMehrspurProjektDateiManager();
        ClipboardFileName = SavedClipboardFileName;
    }

    // The first command (10..15 s) goes to the clipboard and the track waits
    // for the paste.
    void CopyFirstAndEnterPasteMode() {
        TCommandListmanager* L = M();
        L->UnSelectAll(nullptr);
        Track->UsedCommandList(0, 0)->GetCommand(0)->SetSelected(true);
        ASSERT_TRUE(GlobalMehrspurProjektDateiManager->CopySelectedCommandsToClipboard(TL->Projekt));
        L->UnSelectAll(nullptr);
        TL->Control->SetSpurBearbeitungsModus(SBM_PasteClipboard);
        ASSERT_EQ(TL->Control->SpurBearbeitungsModus(), SBM_PasteClipboard);
    }
    TSBMModus EditMode() const { return TL->Control->SpurBearbeitungsModus(); }
    int PositionToPixelOfLocator() const { return Track->PositionToPixel(TL->Control->Locator(), true); }

    TCommandListmanager* M() { return TL->Projekt->CommandListManager(); }
    std::vector<TSpan> Spans() { return CommandSpans(Track->UsedCommandList(0, 0)); }
    static int Px(int64_t Pos) { return int(Pos / PerPixel); }
    QPoint At(int X) const { return {X, Track->height() / 2}; }

    void Press(int X, Qt::MouseButton B = Qt::LeftButton) {
        QTest::mousePress(Track, B, {}, At(X));
        PassProgramTime(HoldMS);  // moves count only after a short hold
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
    // opens, type a time and accept it. Click_ is a quick press and release.
    enum TEnd { Release_, Escape_, QuickEdit_, Click_ };
    struct Case {
        const char* Name;
        bool SelectFirst, Snap, Grid;
        int PressX, Steps;
        TEnd End;
        const char* Typed;
        std::vector<TSpan> After;
        // The press pastes a copy of the first command (paste mode).
        bool Paste = false;
        int UndoSteps = 1;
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
        // The copy of A lands with its start at the click.
        {"paste inserts at the click",
         false,
         false,
         false,
         400,
         0,
         Click_,
         "",
         {{10 * Sec, 5 * Sec}, B, {40 * Sec, 5 * Sec}},
         true},
        // On the grid the copy starts on the grid line next to the click.
        {"paste on the grid",
         false,
         false,
         true,
         409,
         0,
         Click_,
         "",
         {{10 * Sec, 5 * Sec}, B, {40 * Sec, 5 * Sec}},
         true},
        // The button stays down: the copy follows the pointer, and that
        // move is an undo step of its own after the paste.
        {"paste and drag the copy",
         false,
         false,
         false,
         400,
         31,
         Release_,
         "",
         {{10 * Sec, 5 * Sec}, B, {43 * Sec, 5 * Sec}},
         true,
         2},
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
        if (C.Paste) CopyFirstAndEnterPasteMode();
        TUndo_Manager& Undo = *TL->Projekt->UndoManager();
        const int UndoSteps = Undo.UndoCount();
        TQuickEditHold& Hold = QuickEditHold(TL->Control);

        if (C.End == Click_) {
            QTest::mousePress(Track, Qt::LeftButton, {}, At(C.PressX));
        } else {
            Press(C.PressX);
        }
        EXPECT_NE(TL->Control->FMehrSpurModus, msmIdle);
        // A paste is used up by its press.
        if (C.Paste) {
            EXPECT_EQ(EditMode(), SBM_Normal);
        }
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
            EXPECT_EQ(Undo.UndoCount(), UndoSteps + C.UndoSteps);
            ASSERT_TRUE(Undo.Undo(C.UndoSteps));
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

// A double click on a command selects it and opens its editor, and leaves no
// undo step; on empty space it deselects all (not while the edit mode locks
// the commands).
TEST_F(TrackMouseEditing, ADoubleClickOpensTheCommandsEditorOrDeselects) {
    TL->AddCommands({{0, 10 * Sec, 5 * Sec}, {0, 40 * Sec, 5 * Sec}});
    int Opened = 0;
    TCustomCommand* OpenedFor = nullptr;
    TMainWindowServices S = MainWindowServices();
    S.EditActualCommand = [&] {
        ++Opened;
        OpenedFor = M()->ActualCommand();
    };
    SetMainWindowServices(S);
    TCustomCommand* First = Track->UsedCommandList(0, 0)->GetCommand(0);
    TCustomCommand* Second = Track->UsedCommandList(0, 0)->GetCommand(1);
    const int UndoSteps = TL->Projekt->UndoManager()->UndoCount();
    // What the window system sends for a double click: a click, then a press,
    // the double click and a release (QTest sends the double click alone).
    const auto doubleClick = [&](int X) {
        QTest::mouseClick(Track, Qt::LeftButton, {}, At(X));
        QTest::mousePress(Track, Qt::LeftButton, {}, At(X));
        QTest::mouseDClick(Track, Qt::LeftButton, {}, At(X));
        QTest::mouseRelease(Track, Qt::LeftButton, {}, At(X));
    };

    doubleClick(120);
    EXPECT_EQ(Opened, 1);
    EXPECT_EQ(OpenedFor, First);
    EXPECT_TRUE(First->Selected());
    EXPECT_EQ(TL->Control->FMehrSpurModus, msmIdle);
    EXPECT_EQ(TL->Projekt->UndoManager()->UndoCount(), UndoSteps);
    EXPECT_EQ(Spans(), (std::vector<TSpan>{{10 * Sec, 5 * Sec}, {40 * Sec, 5 * Sec}}));

    // On empty space: no editor, nothing stays selected.
    Second->SetSelected(true);
    doubleClick(700);
    EXPECT_EQ(Opened, 1);
    EXPECT_FALSE(First->Selected());
    EXPECT_FALSE(Second->Selected());

    // Locked: the double click leaves the selection as it is.
    TWindowLayerServices E = WindowLayerServices();
    E.AskPassword = [](const QString&, const QString&) { return std::optional<QString>(QString()); };
    SetWindowLayerServices(E);
    TL->Control->SetSpurBearbeitungsModus(SBM_Locked);
    ASSERT_EQ(EditMode(), SBM_Locked);
    First->SetSelected(true);
    M()->SetActualCommand(nullptr);
    QTest::mouseDClick(Track, Qt::LeftButton, {}, At(700));
    QTest::mouseRelease(Track, Qt::LeftButton, {}, At(700));
    EXPECT_TRUE(First->Selected());
    EXPECT_EQ(TL->Projekt->UndoManager()->UndoCount(), UndoSteps);
}

TEST_F(TrackMouseEditing, DragsOnEmptySpaceMoveLocatorAreaAndSelect) {
    // Commands 10..15 s and 20..25 s; all presses at least 3 s away from them.
    TL->AddCommands({{0, 10 * Sec, 5 * Sec}, {0, 20 * Sec, 5 * Sec}});

    // Left on empty space carries the locator; its first move asks the
    // output to freeze (when that is enabled for mouse moves), once a drag.
    int FreezeAsks = 0;
    TVisualOutputServices Output = VisualOutputServices();
    Output.BeginGlobalFreezeScreenForMouseMoveIfEnabled = [&FreezeAsks] { ++FreezeAsks; };
    SetVisualOutputServices(Output);
    const auto RestoreOutput = qScopeGuard([] {
        TVisualOutputServices O = VisualOutputServices();
        O.BeginGlobalFreezeScreenForMouseMoveIfEnabled = nullptr;
        SetVisualOutputServices(O);
    });
    Press(400);
    EXPECT_EQ(TL->Control->FMehrSpurModus, msmMoveLocator);
    EXPECT_EQ(FreezeAsks, 0);
    DragBy(20);
    EXPECT_EQ(FreezeAsks, 1);
    EXPECT_EQ(TL->Control->Locator(), 42 * Sec);
    EXPECT_TRUE(Track->toolTip().startsWith(QStringLiteral("Locator: ")));
    Release(420);
    EXPECT_EQ(TL->Control->FMehrSpurModus, msmIdle);

    // Shift+left marks an area from the press to the pointer.
    QTest::mousePress(Track, Qt::LeftButton, Qt::ShiftModifier, At(500));
    PassProgramTime(HoldMS);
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
    PassProgramTime(HoldMS);
    EXPECT_EQ(TL->Control->FMehrSpurModus, msmRectangleSelect);
    for (int X = 91; X <= 160; ++X) QTest::mouseMove(Track, QPoint(X, Track->height() - 2));
    QTest::mouseRelease(Track, Qt::LeftButton, Qt::ControlModifier, QPoint(160, Track->height() - 2));
    TCommandList* L = Track->UsedCommandList(0, 0);
    EXPECT_TRUE(L->GetCommand(0)->Selected());
    EXPECT_FALSE(L->GetCommand(1)->Selected());
    EXPECT_TRUE(Track->ContainsSelectedCommands(true));
}

TEST_F(TrackMouseEditing, EditModeSetsTheTrackCursor) {
    TWindowLayerServices E = WindowLayerServices();
    E.AskPassword = [](const QString&, const QString&) { return std::optional<QString>(QString()); };
    SetWindowLayerServices(E);
    struct Case {
        TSBMModus Mode;
        int Cursor;
    };
    // The modes up to paste show their own cursor; an insert mode the base
    // track does not serve shows the not-allowed cursor.
    for (const Case& C : {Case{SBM_MarkArea, 111}, Case{SBM_SelectRect, 110}, Case{SBM_InsertDMXCommands_Single, crNo},
                          Case{SBM_Locked, 107}, Case{SBM_Normal, 0}}) {
        SCOPED_TRACE(C.Mode);
        TL->Control->SetSpurBearbeitungsModus(C.Mode);
        ASSERT_EQ(EditMode(), C.Mode);
        EXPECT_EQ(Track->DefaultCursor(), C.Cursor);
        if (C.Cursor > 100) {
            EXPECT_TRUE(IsProgramCursor(Track->cursor(), C.Cursor));
        } else {
            EXPECT_EQ(Track->cursor().shape(), C.Cursor == crNo ? Qt::ForbiddenCursor : Qt::ArrowCursor);
        }
    }
    // Hovering over the locator or a command shows what a press would do.
    TL->AddCommands({{0, 10 * Sec, 5 * Sec}});
    // (Moves without a button, sent with no key held.)
    auto Hover = [this](int X) {
        QMouseEvent Move(QEvent::MouseMove, At(X), Track->mapToGlobal(At(X)), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(Track, &Move);
    };
    Hover(300);
    EXPECT_EQ(Track->DefaultCursor(), 0);
    Hover(PositionToPixelOfLocator() + 1);
    EXPECT_EQ(Track->DefaultCursor(), crSizeWE);
    Hover(125);
    EXPECT_EQ(Track->DefaultCursor(), CursorMoveCommand);
    EXPECT_TRUE(IsProgramCursor(Track->cursor(), CursorMoveCommand));
}

TEST_F(TrackMouseEditing, OneShotModesFallBackAfterOneUse) {
    // Command A 10..15 s (pixels 100..150), B 20..25 s (200..250).
    TL->AddCommands({{0, 10 * Sec, 5 * Sec}, {0, 20 * Sec, 5 * Sec}});
    TCommandList* L = Track->UsedCommandList(0, 0);
    const std::vector<TSpan> Before{{10 * Sec, 5 * Sec}, {20 * Sec, 5 * Sec}};
    auto Drag = [&](int From, int To, Qt::KeyboardModifiers Mods) {
        QTest::mousePress(Track, Qt::LeftButton, Mods, At(From));
        PassProgramTime(HoldMS);
        for (int X = From + 1; X <= To; ++X) QTest::mouseMove(Track, At(X));
        QTest::mouseRelease(Track, Qt::LeftButton, Mods, At(To));
    };

    {
        SCOPED_TRACE("mark area: a plain drag over a command marks, and the mode is used up by the press");
        TL->Control->SetSpurBearbeitungsModus(SBM_MarkArea);
        QTest::mousePress(Track, Qt::LeftButton, {}, At(120));
        EXPECT_EQ(EditMode(), SBM_Normal);
        PassProgramTime(HoldMS);
        for (int X = 121; X <= 180; ++X) QTest::mouseMove(Track, At(X));
        Release(180);
        EXPECT_EQ(TL->Control->AreaStart(), 12 * Sec);
        EXPECT_EQ(TL->Control->AreaStop(), 18 * Sec);
        EXPECT_EQ(Spans(), Before);
    }
    {
        SCOPED_TRACE("select rectangle: a plain drag selects what it covers, then normal editing");
        TL->Control->SetSpurBearbeitungsModus(SBM_SelectRect);
        Drag(90, 160, {});
        EXPECT_TRUE(L->GetCommand(0)->Selected());
        EXPECT_FALSE(L->GetCommand(1)->Selected());
        EXPECT_EQ(Spans(), Before);
        EXPECT_EQ(EditMode(), SBM_Normal);
        EXPECT_EQ(TL->Control->SelectRectWindow(), nullptr);
    }
    {
        SCOPED_TRACE("select rectangle with Ctrl: adds to the selection and keeps the mode");
        TL->Control->SetSpurBearbeitungsModus(SBM_SelectRect);
        Drag(190, 260, Qt::ControlModifier);
        EXPECT_TRUE(L->GetCommand(0)->Selected());
        EXPECT_TRUE(L->GetCommand(1)->Selected());
        EXPECT_EQ(EditMode(), SBM_SelectRect);
        TL->Control->SetSpurBearbeitungsModus(SBM_Normal);
    }
    {
        SCOPED_TRACE("insert mode the track does not serve: the click does nothing and uses the mode up");
        const int64_t Locator = TL->Control->Locator();
        TL->Control->SetSpurBearbeitungsModus(SBM_InsertDMXCommands_Single);
        // A click right after choosing the mode does not count.
        QTest::mouseClick(Track, Qt::LeftButton, {}, At(400));
        EXPECT_EQ(EditMode(), SBM_InsertDMXCommands_Single);
        PassProgramTime(HoldMS);
        QTest::mouseClick(Track, Qt::LeftButton, {}, At(400));
        EXPECT_EQ(EditMode(), SBM_Normal);
        EXPECT_EQ(TL->Control->Locator(), Locator);
        EXPECT_EQ(Spans(), Before);
    }
    {
        SCOPED_TRACE("locked and stretch modes stay; a drag over a command while locked carries the locator");
        TWindowLayerServices E = WindowLayerServices();
        E.AskPassword = [](const QString&, const QString&) { return std::optional<QString>(QString()); };
        SetWindowLayerServices(E);
        TEditModeServices M = EditModeServices();
        M.StretcherInitialize = [] { return true; };
        SetEditModeServices(M);
        TL->Control->SetSpurBearbeitungsModus(SBM_Locked);
        PassProgramTime(HoldMS);
        HintLines.clear();
        Drag(120, 140, {});
        EXPECT_EQ(EditMode(), SBM_Locked);
        EXPECT_EQ(TL->Control->Locator(), 14 * Sec);
        EXPECT_EQ(Spans(), Before);
        // The hint line says why the command stayed, once for the press;
        // a press beside the commands only moves the locator.
        EXPECT_EQ(HintLines.count(TCustomSpurControl::EditingLockedHint), 1) << HintLines.join('\n').toStdString();
        HintLines.clear();
        QTest::mouseClick(Track, Qt::LeftButton, {}, At(700));
        EXPECT_EQ(HintLines.count(TCustomSpurControl::EditingLockedHint), 0);
        TL->Control->SetSpurBearbeitungsModus(SBM_Normal);
        TL->Control->SetSpurBearbeitungsModus(SBM_StretchSelectedCommands);
        PassProgramTime(HoldMS);
        QTest::mouseClick(Track, Qt::LeftButton, {}, At(400));
        EXPECT_EQ(EditMode(), SBM_StretchSelectedCommands);
        TL->Control->SetSpurBearbeitungsModus(SBM_Normal);
    }
    {
        SCOPED_TRACE("paste with Ctrl keeps the mode for the next paste");
        CopyFirstAndEnterPasteMode();
        QTest::mouseClick(Track, Qt::LeftButton, Qt::ControlModifier, At(400));
        EXPECT_EQ(EditMode(), SBM_PasteClipboard);
        QTest::mouseClick(Track, Qt::LeftButton, {}, At(600));
        EXPECT_EQ(EditMode(), SBM_Normal);
        EXPECT_EQ(Spans(), (std::vector<TSpan>{Before[0], Before[1], {40 * Sec, 5 * Sec}, {60 * Sec, 5 * Sec}}));
        // The cleared clipboard makes the mode refuse.
        GlobalMehrspurProjektDateiManager->ClearClipboard();
        TL->Control->SetSpurBearbeitungsModus(SBM_PasteClipboard);
        EXPECT_EQ(EditMode(), SBM_Normal);
    }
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
