// The scaler tool on a real multitrack control: its areas follow the marked
// area, a factor sets the destination, and an execution maps the selected
// commands in one undo step.
#include "TimelineFixture.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "project/CommandList_Manager.h"
#include "project/Undo_Manager.h"
#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Types.h"
#include "timeline/forms/Scaler_Tool.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>

#include <algorithm>

#include "timeline_forms/TimelineFormsTestSupport.h"

using namespace tlforms;

using namespace tltest;

namespace {

// Each test gets its own project with one empty track and a view of 0 to 80 s. The scaler tool
// itself is global and outlives the fixture, so it has to be closed after each test.
class ScalerTool : public ::testing::Test {
protected:
    // The order of these members matters: Temp is built from Root, and the timeline, declared
    // last, is destroyed first.
    zeltest::ScopedDataRoot Root;
    TScopedTempFolder Temp{Root};
    TTimeline T{HostWidth, 300};

    void SetUp() override {
        T.Projekt->SetProjektDateiName(Path_Temp + QStringLiteral("Scaler.prj"));
        T.AddTracks(1);
        T.Host.show();
        T.SetView(200 * Sec, 0, 80 * Sec);
    }
    void TearDown() override {
        // The tool is closed and pending events are handled while the timeline still exists, since
        // the members are destroyed after TearDown.
        GlobalStretcher().Finished();
        QApplication::processEvents();
    }
    TCommandListmanager* M() { return T.Projekt->CommandListManager(); }
    TCommandList* List() { return T.Control->GetTrackCtrl(0)->UsedCommandList(0, 0); }
    std::vector<TSpan> Spans() { return CommandSpans(List()); }
    // MultiSelect lets each selection add to the earlier ones. A failed assertion here leaves only
    // this helper, not the calling test.
    void SelectAll() {
        M()->MultiSelect = true;
        for (int I = 0; I < List()->CommandCount(); ++I) List()->GetCommand(I)->SetSelected(true);
        M()->MultiSelect = false;
        ASSERT_EQ(M()->SelectedCommandsCount(), List()->CommandCount());
    }
};

TEST_F(ScalerTool, OpensOnlyWithASelection) {
    EXPECT_FALSE(GlobalStretcher().Initialize(nullptr));
    T.AddCommands({{0, 10 * Sec, 1 * Sec}});
    // The command exists but is not selected, so the tool refuses and creates no form.
    EXPECT_FALSE(GlobalStretcher().Initialize(T.Control));
    EXPECT_EQ(GlobalStretcher().Form(), nullptr);
}

TEST_F(ScalerTool, DraggingTheDestinationEdgeScalesTheSelection) {
    // Selected: 10..11 s, 15..16 s and 19..20 s; the areas start as 10..20 s.
    T.AddCommands({{0, 10 * Sec, 1 * Sec}, {0, 15 * Sec, 1 * Sec}, {0, 19 * Sec, 1 * Sec}});
    SelectAll();
    ASSERT_TRUE(GlobalStretcher().Initialize(T.Control));
    TForm_StretchmodeTools* F = GlobalStretcher().Form();
    ASSERT_NE(F, nullptr);
    EXPECT_EQ(F->SourceLeft(), 10 * Sec);
    EXPECT_EQ(F->SourceRight(), 20 * Sec);
    EXPECT_EQ(T.Control->AreaStart(), 10 * Sec);
    EXPECT_EQ(T.Control->AreaStop(), 20 * Sec);
    EXPECT_TRUE(M()->Scaler_Active());

    // The marked area edits the destination.
    T.Control->SetAreaStop(30 * Sec);
    EXPECT_EQ(F->DestRight(), 30 * Sec);
    EXPECT_DOUBLE_EQ(F->Factor(), 2.0);
    EXPECT_EQ(F->SourceRight(), 20 * Sec);

    const int Steps = T.Projekt->UndoManager()->UndoCount();
    F->ScaleIt();
    // A start maps to 10 + (start - 10) * 2 seconds, so 15 becomes 20 and 19 becomes 28, and each
    // length doubles.
    EXPECT_EQ(Spans(), (std::vector<TSpan>{{10 * Sec, 2 * Sec}, {20 * Sec, 2 * Sec}, {28 * Sec, 2 * Sec}}));
    // Fresh values for the next execution.
    EXPECT_EQ(F->SourceRight(), 30 * Sec);
    // The source has taken over the destination, 10 to 30 s, so the factor is back at 1.
    EXPECT_DOUBLE_EQ(F->Factor(), 1.0);

    // Three changed commands make one undo step, and undoing it restores both starts and lengths.
    EXPECT_EQ(T.Projekt->UndoManager()->UndoCount(), Steps + 1);
    ASSERT_TRUE(T.Projekt->UndoManager()->Undo(1));
    EXPECT_EQ(Spans(), (std::vector<TSpan>{{10 * Sec, 1 * Sec}, {15 * Sec, 1 * Sec}, {19 * Sec, 1 * Sec}}));
}

TEST_F(ScalerTool, TypedFactorAndTypedTimes) {
    T.AddCommands({{0, 10 * Sec, 1 * Sec}, {0, 19 * Sec, 1 * Sec}});
    SelectAll();
    ASSERT_TRUE(GlobalStretcher().Initialize(T.Control));
    TForm_StretchmodeTools* F = GlobalStretcher().Form();

    F->MouseUpDownEdit_Factor->setText(QStringLiteral("0.5"));
    // Setting the text alone is not enough; leaving the field applies it. Half of the 10 s source
    // gives 5 s, and the text is rewritten with three decimals.
    F->FactorExit();
    EXPECT_EQ(F->DestLength(), 5 * Sec);
    EXPECT_EQ(T.Control->AreaStop(), 15 * Sec);
    EXPECT_EQ(F->MouseUpDownEdit_Factor->text(), QStringLiteral("0.500"));

    // The source's left edge typed: the area shows the source now.
    F->MouseUpDownEdit_SourceLeft->setText(QStringLiteral("0:00:12"));
    F->EditExit(F->MouseUpDownEdit_SourceLeft);
    // Editing a source field ties the marked area to the source, so the area start follows to 12 s
    // while the destination stays at 10 s.
    EXPECT_FALSE(F->UpdateDestFields());
    EXPECT_EQ(F->SourceLeft(), 12 * Sec);
    EXPECT_EQ(T.Control->AreaStart(), 12 * Sec);
    EXPECT_EQ(F->DestLeft(), 10 * Sec);

    // Text that is no time changes nothing.
    F->MouseUpDownEdit_SourceRight->setText(QStringLiteral("later"));
    F->EditExit(F->MouseUpDownEdit_SourceRight);
    EXPECT_EQ(F->SourceRight(), 20 * Sec);

    // Left never passes right.
    F->SetSourceLeft(40 * Sec);
    // The left edge stops one unit before the right one, so the source keeps a length of at least
    // 1. The right edge is still 20 s because the text above was rejected.
    EXPECT_EQ(F->SourceLeft(), 20 * Sec - 1);
}

// Moving shifts a command behind the source by the growth of the right edge, 30 - 20 = 10 s, from
// 25 to 35 s. Ignoring leaves it at 25 s. In both modes its length stays 1 s.
TEST_F(ScalerTool, CommandsOutsideTheSourceFollowTheMode) {
    struct Case {
        const char* Name;
        int Mode;
        int64_t OutsideStartAfter;
    };
    // Source 10..20 s, destination 10..30 s; the third command lies at 25 s.
    const Case Cases[] = {{"move outside", smMoveOutside, 35 * Sec}, {"ignore outside", smIgnoreOutside, 25 * Sec}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        T.AddCommands({{0, 10 * Sec, 1 * Sec}, {0, 19 * Sec, 1 * Sec}, {0, 25 * Sec, 1 * Sec}});
        SelectAll();
        ASSERT_TRUE(GlobalStretcher().Initialize(T.Control));
        TForm_StretchmodeTools* F = GlobalStretcher().Form();
        // The mode's value is used directly as the list index, so the entries must keep the order
        // of the modes.
        F->ComboBox_ScalerMode->setCurrentIndex(C.Mode);
        // Source and destination 10..20 s first, then the destination to 30 s.
        F->Enter_SourceFields();
        T.Control->SetAreaStop(20 * Sec);
        F->Enter_DestFields();
        T.Control->SetAreaStop(30 * Sec);
        ASSERT_EQ(F->SourceLeft(), 10 * Sec);
        ASSERT_EQ(F->SourceRight(), 20 * Sec);
        F->ScaleIt();
        const std::vector<TSpan> After = Spans();
        ASSERT_EQ(After.size(), 3u);
        // The spans are searched by value, as their order depends on the mode: an ignored command
        // at 25 s comes before the one scaled to 28 s.
        EXPECT_NE(std::find(After.begin(), After.end(), TSpan{C.OutsideStartAfter, 1 * Sec}), After.end());
        // Inside the source: 19 s maps to 28 s and doubles its length.
        EXPECT_NE(std::find(After.begin(), After.end(), TSpan{28 * Sec, 2 * Sec}), After.end());

        // The next case expects exactly three commands and a newly opened tool, so the form is
        // closed before the commands are deleted.
        GlobalStretcher().Finished();
        QApplication::processEvents();
        M()->SetActualCommand(nullptr);
        M()->DeleteAllCommands(true);
    }
}

TEST_F(ScalerTool, ExitLeavesTheModeAndResetsTheScaler) {
    T.AddCommands({{0, 10 * Sec, 1 * Sec}});
    SelectAll();
    TMehrSpurControl* Left = nullptr;
    GlobalStretcher().OnExitStretchMode = [&](TMehrSpurControl* C) { Left = C; };
    ASSERT_TRUE(GlobalStretcher().Initialize(T.Control));
    GlobalStretcher().Form()->ExitStretcher();
    // The callback refers to a local variable and the tool is global, so it must not stay set
    // after this test.
    GlobalStretcher().OnExitStretchMode = nullptr;
    EXPECT_EQ(Left, T.Control);
    EXPECT_FALSE(M()->Scaler_Active());
    EXPECT_EQ(GlobalStretcher().Form(), nullptr);
    // The control's area callback is unhooked too, so later area changes no longer reach the
    // closed form.
    EXPECT_FALSE(T.Control->OnTempAreaStopChanged);
}

}  // namespace
