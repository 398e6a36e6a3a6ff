// The main window's mode actions as mouse editing on its own timeline obeys
// them, through the program's edit-mode entries: grid, magnetic, X-fine and
// single mode decide where a dragged command lands and what moves with it;
// the group action shows the selection and the Quick-Edit panel follows the
// hold.

#include "mainwindow/MainWindowTestFixture.h"
#include "timeline_forms/TimelineFixture.h"
#include "timeline_forms/TimelineFormsTestSupport.h"

#include "app/App_EditModes.h"
#include "foundation/Global_Log.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "mainwindow/Form_MehrspurEditor_Modes.h"
#include "mainwindow/MainWindow_ToolPanels.h"
#include "project/CommandList_Manager.h"
#include "project/ProjectServices.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "services/RendererServices.h"
#include "services/VisualTrackServices.h"
#include "support/TestEvents.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "timeline/EditModes.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/ProjektSettings.h"
#include "timeline/forms/QuickEdit_Hold.h"
#include "timeline/forms/Scaler_Tool.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>

#include <QAction>
#include <QTest>

#include <vector>

using namespace mainwindowtest;
using namespace tlforms;
using namespace tltest;

namespace {

class MainWindowEditModes : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        InstallEditModeServices([this] { return Window.get(); });
        Modes = Window->Modes();
        const QString fileName =
            WriteTestProject(DataRoot.filePath(QStringLiteral("modes.ZEL_Project_mirevo_zuzezuvo")), 1);
        ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
        C = Window->ActiveMehrSpurControl();
        ASSERT_NE(C, nullptr);
        C->SetSpurBearbeitungsModus(SBM_Normal);
        Window->resize(1400, 900);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        Track = C->GetTrackCtrl(0);
        ASSERT_NE(Track, nullptr);
        // 0.1 s per pixel over the whole track.
        const int width = C->ScrollBar()->width();
        ASSERT_GT(width, 500);
        C->SetMaxPosition(3600 * Sec);
        C->SetPositionBereich(0, int64_t(width) * PerPixel);
        C->IdleAction(nullptr, 0);
        ASSERT_EQ(Track->PositionToPixel(10 * Sec, true), 100);
        auto* settings = dynamic_cast<TProjektSettingsClass*>(C->ProjektSettings());
        ASSERT_NE(settings, nullptr);
        settings->ProjectSettings.Grid_Length = double(2 * Sec);
        settings->ProjectSettings.Grid_Offset = 0;
        settings->ProjectSettings.XFine_Length = double(Sec);
    }

    void TearDown() override {
        Window.reset();
        SetRendererServices({});
        SetVisualTrackServices({});
        MainWindowFixture::TearDown();
    }

    TCommandListmanager* Commands() { return C->MehrSpurProjektPtr()->CommandListManager(); }

    // Commands at address 0, each (start, length).
    void AddCommands(const std::vector<TSpan>& Spans) {
        TCommandListmanager* M = Commands();
        TCommandAccess Access(M, true);
        M->SetUpdateCommands_Mode(false);
        for (const TSpan& S : Spans) {
            auto* command = new TBarCommand(M);
            command->SetAddress(0);
            command->SetStartZeit(S.Start);
            command->SetDauer(S.Length);
            command->GetParentCommandList();
        }
        M->SetUpdateCommands_Mode(true);
    }
    TCustomCommand* Command(int Index) { return Track->UsedCommandList(0, 0)->GetCommand(Index); }
    // Exactly these commands are selected.
    void Select(const std::vector<int>& Indices) {
        TCommandListmanager* M = Commands();
        M->UnSelectAll(nullptr);
        M->MultiSelect = true;
        for (int I : Indices) Command(I)->SetSelected(true);
        M->MultiSelect = false;
    }
    std::vector<TSpan> Spans() { return CommandSpans(Track->UsedCommandList(0, 0)); }

    QPoint At(int X) const { return {X, Track->height() / 2}; }
    // Press, hold, move the hand Steps pixels one at a time from where the
    // pointer is (an edit may put it onto the moved edge), release.
    void Drag(int PressX, int Steps) {
        QTest::mousePress(Track, Qt::LeftButton, {}, At(PressX));
        PassProgramTime(HoldMS);
        for (int I = 0; I < std::abs(Steps); ++I)
            QTest::mouseMove(Track, At(Track->MausPos.x() + (Steps > 0 ? 1 : -1)));
        QTest::mouseRelease(Track, Qt::LeftButton, {}, At(Track->MausPos.x()));
    }

    TScopedTempFolder Temp{DataRoot};
    TMainWindowModes* Modes = nullptr;
    TMehrSpurControl* C = nullptr;
    TCustomSpurControl* Track = nullptr;
};

TEST_F(MainWindowEditModes, ModeActionsDecideWhereADraggedCommandLands) {
    struct TCase {
        const char* Name;
        QAction* TMainWindowModes::*Mode;  // the action checked for the drag (null: none)
        int Steps;
        TSpan A;
    };
    // A 10..15 s (pixels 100..150), B 20..25 s; the body of A is dragged
    // from 12 s to the right. The grid is 2 s, the fine step 1 s.
    const TCase cases[] = {
        // 48 pixels of hand move A by 4.7 s: nothing stops it on the way.
        {"no mode", nullptr, 48, {int64_t(14.7 * Sec), 5 * Sec}},
        // The end of A runs from grid line to grid line: after twelve
        // steps it lies on 18 s.
        {"grid on", &TMainWindowModes::Action_Modes_Grid_ON, 12, {13 * Sec, 5 * Sec}},
        // A grid that is only shown does not hold the command.
        {"grid shown only", &TMainWindowModes::Action_Modes_Grid_ShowOnly, 12, {int64_t(11.1 * Sec), 5 * Sec}},
        // The end of A reaches B's start at 19.2 s and sticks there while
        // the hand goes on within 8 pixels.
        {"magnetic", &TMainWindowModes::Action_Modes_SwapSnapMode, 48, {15 * Sec, 5 * Sec}},
        {"x-fine", &TMainWindowModes::Action_Modes_SwapXFineMode, 48, {14 * Sec, 5 * Sec}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        AddCommands({{10 * Sec, 5 * Sec}, {20 * Sec, 5 * Sec}});
        Modes->Action_Modes_Grid_Off->setChecked(true);
        for (QAction* toggle : {Modes->Action_Modes_SwapSnapMode, Modes->Action_Modes_SwapXFineMode})
            toggle->setChecked(false);
        if (c.Mode) (Modes->*c.Mode)->setChecked(true);

        Drag(120, c.Steps);
        EXPECT_EQ(C->FMehrSpurModus, msmIdle);
        EXPECT_EQ(Spans(), (std::vector<TSpan>{c.A, {20 * Sec, 5 * Sec}}));

        TCommandListmanager* M = Commands();
        M->SelectAll(nullptr);
        M->DeleteAllSelected(false, false);
        ASSERT_TRUE(Spans().empty());
    }
}

// The stretch mode opens the scaler tool on the selection; without one it is
// refused, and closing the tool brings the tab back to the normal mode.
TEST_F(MainWindowEditModes, StretchModeOpensTheScalerOnTheSelectionAndItsExitEndsIt) {
    AddCommands({{10 * Sec, 2 * Sec}, {20 * Sec, 2 * Sec}});
    C->SetSpurBearbeitungsModus(SBM_StretchSelectedCommands);
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Normal) << "nothing selected";
    EXPECT_EQ(GlobalStretcher().Form(), nullptr);

    Select({0, 1});
    C->SetSpurBearbeitungsModus(SBM_StretchSelectedCommands);
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_StretchSelectedCommands);
    TForm_StretchmodeTools* tool = GlobalStretcher().Form();
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->isVisible());

    tool->Button_Exit->click();
    EXPECT_EQ(C->SpurBearbeitungsModus(), SBM_Normal);
    EXPECT_EQ(GlobalStretcher().Form(), nullptr);
}

TEST_F(MainWindowEditModes, SingleModeMovesTheDraggedCommandAloneOutOfTheSelection) {
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "single mode" : "selection");
        AddCommands({{10 * Sec, 5 * Sec}, {20 * Sec, 5 * Sec}});
        Modes->Action_Modes_SingleMode->setChecked(single);
        Select({0, 1});

        Drag(120, 31);
        const TSpan b = single ? TSpan{20 * Sec, 5 * Sec} : TSpan{23 * Sec, 5 * Sec};
        EXPECT_EQ(Spans(), (std::vector<TSpan>{{13 * Sec, 5 * Sec}, b}));
        // Both stay selected either way.
        EXPECT_TRUE(Command(0)->Selected());
        EXPECT_TRUE(Command(1)->Selected());

        TCommandListmanager* M = Commands();
        M->SelectAll(nullptr);
        M->DeleteAllSelected(false, false);
    }
}

TEST_F(MainWindowEditModes, EntriesFollowTheirActions) {
    struct TCase {
        const char* Name;
        QAction* Action;
        bool (*Entry)();
    };
    const TCase cases[] = {
        {"snap", Modes->Action_Modes_SwapSnapMode, [] { return CallOr(EditModeServices().SnapModeActive, false); }},
        {"x-fine", Modes->Action_Modes_SwapXFineMode, [] { return CallOr(EditModeServices().XFineModeActive, false); }},
        {"single", Modes->Action_Modes_SingleMode, [] { return CallOr(EditModeServices().SingleModeActive, false); }},
        {"grid on", Modes->Action_Modes_Grid_ON, [] { return CallOr(EditModeServices().GridActive, false); }},
        {"grid off", Modes->Action_Modes_Grid_Off, [] { return CallOr(EditModeServices().GridLinesOff, false); }},
        {"y-fine", Modes->Action_Modes_SwapYFineMode,
         [] { return CallOr(EditModeServices().SwapYFineModeChecked, false); }},
        {"change values mul", Modes->Action_Modes_ChangeValues_MUL,
         [] { return CallOr(EditModeServices().ChangeValuesMulChecked, false); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The grid and change-values groups are left by checking a sibling.
        const auto uncheck = [&] {
            if (c.Action == Modes->Action_Modes_Grid_ON || c.Action == Modes->Action_Modes_Grid_Off)
                Modes->Action_Modes_Grid_ShowOnly->setChecked(true);
            else if (c.Action == Modes->Action_Modes_ChangeValues_MUL)
                Modes->Action_Modes_ChangeValues_ADD->setChecked(true);
            else
                c.Action->setChecked(false);
        };
        uncheck();
        EXPECT_FALSE(c.Entry());
        c.Action->setChecked(true);
        EXPECT_TRUE(c.Entry());
        uncheck();
        EXPECT_FALSE(c.Entry());
    }
    // Editing code switches single mode for a step and restores it.
    const auto& commands = EditModeServices();
    ASSERT_TRUE(commands.SetSingleModeActive);
    commands.SetSingleModeActive(true);
    EXPECT_TRUE(Modes->Action_Modes_SingleMode->isChecked());
    commands.SetSingleModeActive(false);
    EXPECT_FALSE(Modes->Action_Modes_SingleMode->isChecked());
    // Without a main window every entry gives its neutral answer.
    Window.reset();
    EXPECT_FALSE(CallOr(EditModeServices().SnapModeActive, true));
    EXPECT_FALSE(CallOr(EditModeServices().GridActive, true));
    CallIfSet(EditModeServices().SetGroupActionTexts, QStringLiteral("x"), QStringLiteral("y"), 1);
}

TEST_F(MainWindowEditModes, GroupActionShowsTheSelectionAfterTheStatusPass) {
    AddCommands({{10 * Sec, 5 * Sec}, {20 * Sec, 5 * Sec}, {30 * Sec, 5 * Sec}});
    QAction* group = Window->EditActions()->Action_Edit_Group;
    struct TCase {
        const char* Name;
        std::vector<int> Selected;
        QString Text;
        QString HintEnd;
        int Image;
    };
    const TCase cases[] = {
        {"nothing", {}, " nothing selected...", "build a group...", 261},
        {"one", {0}, "1 commands selected", "build a group...", 262},
        {"two", {0, 2}, "2 commands selected", " Click to build a group of selected commands [G]", 263},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Select(c.Selected);
        // The window's idle pass runs the status pass, which refreshes the
        // group action.
        ASSERT_TRUE(zeltest::WaitUntil([&] {
            Window->IdleAction(nullptr, GlobalGetTickCount() + 100000);
            return group->text() == c.Text;
        })) << group->text().toStdString();
        EXPECT_TRUE(group->toolTip().startsWith(c.Text)) << group->toolTip().toStdString();
        EXPECT_TRUE(group->toolTip().endsWith(c.HintEnd)) << group->toolTip().toStdString();
        EXPECT_EQ(group->property("ImageIndex").toInt(), c.Image);
    }
}

TEST_F(MainWindowEditModes, QuickEditPanelUnrollsForTheHoldAndRollsUpAfterIt) {
    AddCommands({{10 * Sec, 5 * Sec}});
    TRollUpPanel* panel = Window->ToolPanels()->scExPanel_MehrSpurModusOnHold;
    TQuickEditHold& hold = QuickEditHold(C);
    // Held still on the command: the hold opens and the panel shows it.
    Drag(120, 0);
    ASSERT_TRUE(hold.Active());
    EXPECT_FALSE(panel->RollUpState());
    EXPECT_EQ(panel->Caption(), Command(0)->CommandDescription(true));
    hold.ExitOK();
    EXPECT_FALSE(hold.Active());
    EXPECT_TRUE(panel->RollUpState());
    EXPECT_EQ(panel->Caption(), QStringLiteral("Quick-Edit"));

    // A locked project rolls an open panel up at the status pass's next
    // five-second step.
    panel->SetRollUpState(false);
    C->SetSpurBearbeitungsModus_Locked();
    ASSERT_EQ(C->SpurBearbeitungsModus(), SBM_Locked);
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        PassProgramTime(1000);
        Window->IdleAction(nullptr, GlobalGetTickCount() + 100000);
        return panel->RollUpState();
    }));
}

// Types Text into Edit as the operator does: the field has the focus and is
// left.
void TypeInto(QLineEdit* Edit, const QString& Text) {
    Edit->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(zeltest::WaitUntil([Edit] { return Edit->hasFocus(); }));
    Edit->setText(Text);
    emit Edit->editingFinished();
}

TEST_F(MainWindowEditModes, QuickEditKeyHoldsTheSelectedCommandAndTypedTimesMoveIt) {
    AddCommands({{10 * Sec, 5 * Sec}});
    Select({0});
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    TQuickEditHold& hold = QuickEditHold(C);
    TRollUpPanel* panel = Window->ToolPanels()->scExPanel_MehrSpurModusOnHold;
    QAction* q = Modes->Action_Modes_MehrSpurModusOnHold;
    EXPECT_EQ(q->shortcut(), QKeySequence(Qt::Key_Q));

    // Without a mouse edit in force the hold moves the command.
    q->trigger();
    ASSERT_TRUE(hold.Active());
    EXPECT_EQ(C->FMehrSpurModus, msmMoveCommand);
    EXPECT_TRUE(C->FMehrSpurModusOnHold);
    EXPECT_FALSE(panel->RollUpState());
    EXPECT_EQ(Modes->MouseUpDownEdit_MehrSpurModusOnHold_Absolute->text(), Services_PositionToTimeStr(10 * Sec, false));

    // An absolute time moves the command's start there; a relative one is
    // counted from where the hold began.
    TypeInto(Modes->MouseUpDownEdit_MehrSpurModusOnHold_Absolute, Services_PositionToTimeStr(12 * Sec, false));
    EXPECT_EQ(Spans(), (std::vector<TSpan>{{12 * Sec, 5 * Sec}}));
    TypeInto(Modes->MouseUpDownEdit_MehrSpurModusOnHold_Relative, Services_PositionToTimeStr(3 * Sec, false));
    EXPECT_EQ(Spans(), (std::vector<TSpan>{{13 * Sec, 5 * Sec}}));
    EXPECT_EQ(Modes->MouseUpDownEdit_MehrSpurModusOnHold_Absolute->text(), Services_PositionToTimeStr(13 * Sec, false));
    // A text that is no time changes nothing.
    TypeInto(Modes->MouseUpDownEdit_MehrSpurModusOnHold_Absolute, QStringLiteral("soon"));
    EXPECT_EQ(Spans(), (std::vector<TSpan>{{13 * Sec, 5 * Sec}}));

    // Q again ends the hold; the edit stays.
    q->trigger();
    EXPECT_FALSE(hold.Active());
    EXPECT_FALSE(C->FMehrSpurModusOnHold);
    EXPECT_TRUE(panel->RollUpState());
    EXPECT_EQ(Spans(), (std::vector<TSpan>{{13 * Sec, 5 * Sec}}));

    // "OK" accepts a running hold.
    q->trigger();
    ASSERT_TRUE(hold.Active());
    Modes->scButton_MehrSpurModusOnHold_OK->click();
    EXPECT_FALSE(hold.Active());

    // Nothing is selected: no hold begins, and no edit is left behind.
    Select({});
    q->trigger();
    EXPECT_FALSE(hold.Active());
    EXPECT_EQ(C->FMehrSpurModus, msmIdle);
}

TEST_F(MainWindowEditModes, ChangeModeActionsSwitchTheHeldEdit) {
    AddCommands({{10 * Sec, 5 * Sec}});
    Select({0});
    TQuickEditHold& hold = QuickEditHold(C);
    Modes->Action_Modes_MehrSpurModusOnHold->trigger();
    ASSERT_TRUE(hold.Active());
    TCommandListmanager* M = Commands();
    QLineEdit* absolute = Modes->MouseUpDownEdit_MehrSpurModusOnHold_Absolute;
    struct TCase {
        const char* Name;
        QAction* Action;
        TMehrSpurmodus Mode;
        int64_t Shown;  // the edited position the panel shows
        bool MoveAreaStart;
    };
    const TCase cases[] = {
        {"move end", Modes->Action_MehrSpurModusOnHold_Mode_Move_EndPosition, msmMoveDauer, 15 * Sec, false},
        {"move start", Modes->Action_MehrSpurModusOnHold_Mode_Move_StartPosition, msmMoveStartZeit, 10 * Sec, false},
        {"scale start", Modes->Action_MehrSpurModusOnHold_Mode_Scale_StartPosition, msmScaleCommand, 10 * Sec, true},
        {"scale end", Modes->Action_MehrSpurModusOnHold_Mode_Scale_EndPosition, msmScaleCommand, 15 * Sec, false},
        // The fade edits are the load-object command's: a bar keeps its edit.
        {"fade of no load-object command", Modes->Action_MehrSpurModusOnHold_Mode_mrvLO_Move_FadeIn, msmScaleCommand,
         15 * Sec, false},
        {"move command", Modes->Action_MehrSpurModusOnHold_Mode_Move_Command, msmMoveCommand, 10 * Sec, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Action->trigger();
        EXPECT_TRUE(hold.Active());
        EXPECT_EQ(C->FMehrSpurModus, c.Mode);
        EXPECT_EQ(absolute->text(), Services_PositionToTimeStr(c.Shown, false));
        if (c.Mode == msmScaleCommand) EXPECT_EQ(M->Scaler_MoveAreaStart(), c.MoveAreaStart);
    }
    // The popup offers the fade edits for a load-object command only.
    QMenu* popup = Modes->PopupMenu_MehrSpurModusOnHold_Modes;
    emit popup->aboutToShow();
    EXPECT_FALSE(Modes->Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeIn_End->isEnabled());
    EXPECT_TRUE(Modes->Action_MehrSpurModusOnHold_Mode_Move_EndPosition->isEnabled());
    TVisualTrackServices visual;
    visual.LoadObjectFadeEdges = [](TCustomCommand*, int64_t& In, int64_t& Out) {
        In = 11 * Sec;
        Out = 14 * Sec;
        return true;
    };
    SetVisualTrackServices(visual);
    emit popup->aboutToShow();
    EXPECT_TRUE(Modes->Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeIn_End->isEnabled());
    // The end of the fade-in is edited over the fade-in area.
    Modes->Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeIn_End->trigger();
    EXPECT_TRUE(hold.Active());
    EXPECT_EQ(C->FMehrSpurModus, msmMirevoObjectLoadObject_Scale_FadeInArea_End);
    EXPECT_EQ(absolute->text(), Services_PositionToTimeStr(11 * Sec, false));
    EXPECT_FALSE(M->Scaler_MoveAreaStart());
    Modes->Action_MehrSpurModusOnHold_Mode_mrvLO_Scale_FadeOut_Start->trigger();
    EXPECT_EQ(absolute->text(), Services_PositionToTimeStr(14 * Sec, false));
    EXPECT_TRUE(M->Scaler_MoveAreaStart());
    hold.ExitOK();
    // Without a hold the sub-actions do nothing.
    Modes->Action_MehrSpurModusOnHold_Mode_Move_EndPosition->trigger();
    EXPECT_FALSE(hold.Active());
}

TEST_F(MainWindowEditModes, EditParametersModeStepsAndSubActionsSetIt) {
    ASSERT_NE(GlobalMediaManager, nullptr);
    GlobalMediaManager->SetEditParametersMode(epmValues_ALL);
    QAction* toggle = Modes->Action_ShortCut_Modes_Toggle_EditparametersMode;
    EXPECT_EQ(toggle->shortcut(), QKeySequence(Qt::Key_E));
    // No value command selected: all, then the first three values, then all.
    for (const int expected : {1, 2, 3, 0, 1}) {
        toggle->trigger();
        EXPECT_EQ(int(GlobalMediaManager->EditParametersMode()), expected);
    }
    Modes->Action_Modes_EditparametersMode->trigger();
    EXPECT_EQ(int(GlobalMediaManager->EditParametersMode()), 2);
    const std::pair<QAction*, int> variants[] = {{Modes->Action_EditParametersMode_WAlpha, 4},
                                                 {Modes->Action_EditParametersMode_XRed, 1},
                                                 {Modes->Action_EditParametersMode_ZBlue, 3},
                                                 {Modes->Action_EditParametersMode_XYZRedGreenBlue, 0}};
    for (const auto& [action, mode] : variants) {
        action->trigger();
        EXPECT_EQ(int(GlobalMediaManager->EditParametersMode()), mode) << action->text().toStdString();
    }
    // The menu carries the five variants.
    auto* menu = Window->findChild<QMenu*>(QStringLiteral("MI_Modes_EditparametersMode"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 5);
}

TEST_F(MainWindowEditModes, RasterKeysStepTheRenderersOffset) {
    QAction* up = Modes->Action_INC_RasterEventAtRelativePositionFactor;
    QAction* down = Modes->Action_DEC_RasterEventAtRelativePositionFactor;
    EXPECT_EQ(up->shortcut(),
              QKeySequence(QKeyCombination(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, Qt::Key_Up)));
    // Without a renderer the keys do nothing.
    up->trigger();
    int offset = 0;
    TRendererServices renderer;
    renderer.SyncToRasterStatusOffset = [&offset] { return offset; };
    renderer.AddSyncToRasterStatusOffset = [&offset](int Delta) { offset += Delta; };
    SetRendererServices(renderer);
    up->trigger();
    up->trigger();
    down->trigger();
    EXPECT_EQ(offset, 1);
    // No bounds.
    for (int i = 0; i < 5; ++i) down->trigger();
    EXPECT_EQ(offset, -4);
}

}  // namespace
