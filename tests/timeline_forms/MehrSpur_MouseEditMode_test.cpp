// The mouse-edit mode of a multitrack control and the undo steps an edit of
// the selected command takes.

#include "TimelineFixture.h"

#include "project/CommandList_Manager.h"
#include "project/Undo_Manager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include "timeline_forms/TimelineFormsTestSupport.h"

using namespace tlforms;

using namespace tltest;

namespace {

TEST(MouseEditMode, MovingTheSelectedCommandTakesOneNamedStepAndTheLocatorNone) {
    zeltest::ScopedDataRoot Root;
    TTimeline T(800, 300);
    T.Projekt->SetProjektDateiName(Root.filePath("edit.ZEL_Project_mirevo_zuzezuvo"));
    T.AddTracks(1);
    T.AddCommands({{0, 1 * Sec, Sec}});
    TCommandListmanager* M = T.Projekt->CommandListManager();
    TCustomCommand* C = nullptr;
    {
        TCommandAccess Access(M, false);
        C = M->GetCommandList(TBarCommand::Class(), 0, false)->GetCommand(0);
    }
    C->SetSelected(true);
    ASSERT_EQ(M->SelectedCommand(), C);

    TUndo_Manager* U = T.Projekt->UndoManager();
    ASSERT_NE(U, nullptr);
    QStringList Steps;
    const auto Save = U->OnSaveIt;
    U->OnSaveIt = [&Steps, Save](TUndo_Manager* S, TQMXFileStream& D, bool Dirty, bool Deleted, const QString& Info) {
        Steps << Info;
        if (Save) Save(S, D, Dirty, Deleted, Info);
    };

    // A locator drag: no step.
    T.Control->SetMehrSpurModus(msmMoveLocator);
    T.Control->SetMehrSpurModus(msmIdle);
    EXPECT_TRUE(Steps.isEmpty());

    // Moving the command: one step when the edit ends, named after it.
    T.Control->SetMehrSpurModus(msmMoveCommand);
    EXPECT_TRUE(T.Control->MerkeUndoVersion());
    {
        TCommandAccess Access(M, true);
        C->SetStartZeit(3 * Sec);
    }
    T.Control->SetUndoMerkerSelectedCommand_WasEdited(false);
    T.Control->SetMehrSpurModus(msmIdle);
    // The state after the change ("Redo[n]: ...").
    ASSERT_EQ(Steps.size(), 1);
    EXPECT_TRUE(Steps[0].startsWith("Redo[")) << Steps[0].toStdString();
    EXPECT_TRUE(Steps[0].contains("Move command(s)")) << Steps[0].toStdString();
    EXPECT_FALSE(T.Control->MerkeUndoVersion());
    EXPECT_EQ(T.Control->LastMehrSpurModus(), msmMoveCommand);

    // Held by the Quick-Edit hold: no change at all.
    T.Control->FMehrSpurModusOnHold = true;
    T.Control->SetMehrSpurModus(msmMoveCommand);
    EXPECT_EQ(T.Control->MehrSpurModus(), msmIdle);
    T.Control->SetSpurBearbeitungsModus(SBM_MarkArea);
    EXPECT_EQ(T.Control->SpurBearbeitungsModus(), SBM_Normal);
}

}  // namespace
