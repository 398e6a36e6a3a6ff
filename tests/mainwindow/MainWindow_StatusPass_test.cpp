// The main window's status pass on a status line of its own: the change
// tags of the displays, the 200-ms gate on a driven clock, the undo
// availability, the edit-mode and edit-panel texts, the time-format hints
// and a picture of the line; the tray icon's start-up states, the visual
// output, camera and worker displays and the information-mode check marks.

#include "mainwindow/MainWindow_StatusPass.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "mainwindow/MainWindow_TreeWatch.h"
#include "services/RendererServices.h"
#include "services/VisualOutputServices.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QProgressBar>
#include <QScopeGuard>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// Each test edits Source and then takes one of two ways into the pass: FullRun(Source) rewrites
// the displays at once, without the time gate and without Gather, while Run(time) passes the gate
// first and fetches Source through Gather. Time moves only when a test assigns Now, so nothing
// here waits for real.
class StatusPass : public ::testing::Test {
protected:
    void SetUp() override {
        // The closed flag is process-wide and Run does nothing while it is set, so it is cleared
        // for the test and its former value kept for TearDown.
        WasClosed = ApplicationFormClosed.exchange(false);
        Host = std::make_unique<QWidget>();
        Host->setObjectName(QStringLiteral("Host"));
        TMainWindowStatusDisplays displays;
        CreateMainWindowStatusLine(Host.get(), displays);
        Pass = std::make_unique<TMainWindowStatusPass>(displays);
        // The lambda reads Now at each call, so a test steps the pass's time by assigning the
        // member, also between two calls.
        Pass->Clock = [this] { return Now; };
        // Positions are formatted as "t" and the raw number, so an expected text such as t40 names
        // the exact position that reached the display, whatever the global time format is.
        Pass->TimeText = [](int64_t Position) { return QStringLiteral("t%1").arg(Position); };
        Pass->Gather = [this] {
            ++Gathered;
            return Source;
        };
        // Actions and optional widgets are found by object name below this root. That is why the
        // tests create them as children of Host and name them; a wrong name would leave them
        // untouched.
        Pass->ActionRoot = Host.get();
        // The common starting point of the tests. Those that need another state change single
        // members, or assign a default TMainWindowStates to stand for no project.
        Source.States.N = true;
        Source.States.L = false;
        Source.States.E = true;
        Source.States.Mode = SBM_Normal;
    }
    void TearDown() override { ApplicationFormClosed.store(WasClosed); }

    // Returns the pass's own displays, not a copy, so a widget or action a test puts in here is
    // the one the next run writes to.
    TMainWindowStatusDisplays& D() { return Pass->Displays(); }

    bool WasClosed = true;
    int64_t Now = 0;
    // Counts the calls of Gather, and so the runs that got past the gate.
    int Gathered = 0;
    TMainWindowStatusSource Source;
    std::unique_ptr<QWidget> Host;
    // Declared after Host so that it is destroyed first: members go in reverse order, and the
    // pass's displays point to widgets that Host owns.
    std::unique_ptr<TMainWindowStatusPass> Pass;
};

// A display's stored tag is compared with the new value, not its text. So a marker text written by
// the test shows whether a run rewrote the display: "kept" survives a run that had nothing to do.
TEST_F(StatusPass, DisplaysAreRewrittenOnlyWhenTheirValueChangesOrTheTagIsReset) {
    Source.AreaStart = 10;
    Source.AreaStop = 40;
    Source.GridOffset = 5;
    Source.GridLength = 100;
    Pass->FullRun(Source);
    EXPECT_EQ(D().Edit_Anzeige_AreaStart->text(), QStringLiteral("t10"));
    EXPECT_EQ(D().Edit_Anzeige_AreaEnd->text(), QStringLiteral("t40"));
    // The length comes from both ends: 40 - 10 = 30. It stands in the hint of the start edit,
    // which therefore depends on AreaStop too.
    EXPECT_TRUE(D().Edit_Anzeige_AreaStart->toolTip().endsWith(QStringLiteral("\r\nArea-Length: t30")));
    EXPECT_EQ(D().MouseUpDownEdit_Grid_Offset->text(), QStringLiteral("t5"));
    EXPECT_EQ(D().MouseUpDownEdit_Grid_Length->text(), QStringLiteral("t100"));

    // Same values: the displays stay as they are (a marker text survives).
    D().Edit_Anzeige_AreaStart->setText("kept");
    D().MouseUpDownEdit_Grid_Length->setText("kept");
    Pass->FullRun(Source);
    EXPECT_EQ(D().Edit_Anzeige_AreaStart->text(), QStringLiteral("kept"));
    EXPECT_EQ(D().MouseUpDownEdit_Grid_Length->text(), QStringLiteral("kept"));

    // A changed value rewrites its display only.
    Source.AreaStop = 50;
    Pass->FullRun(Source);
    // AreaStart is still 10, yet its edit loses the marker: start and end are written together,
    // and the length in the start's hint has gone from 30 to 40. The grid length has no part in
    // this and keeps its marker.
    EXPECT_EQ(D().Edit_Anzeige_AreaStart->text(), QStringLiteral("t10"));
    EXPECT_EQ(D().MouseUpDownEdit_Grid_Length->text(), QStringLiteral("kept"));

    // A reset tag forces the next run to rewrite.
    Pass->InvalidateTags();
    Pass->FullRun(Source);
    EXPECT_EQ(D().MouseUpDownEdit_Grid_Length->text(), QStringLiteral("t100"));
}

// The displays of the gathered values are left alone while nothing they are
// made from moved; any of their inputs, a reset tag or a field the operator
// typed into brings them back at the next run.
TEST_F(StatusPass, UnchangedGatheredValuesLeaveTheirDisplaysAlone) {
    Source.AreaStart = 10;
    Source.AreaStop = 40;
    Source.GridLength = 100;
    Source.PlayPosition = 7;
    Pass->FullRun(Source);
    // SourceDisplayRuns counts the runs that worked through the displays of the gathered values. A
    // run that finds all inputs unchanged leaves the count as it is.
    const int runs = Pass->SourceDisplayRuns();
    EXPECT_EQ(runs, 1);
    Pass->FullRun(Source);
    Pass->FullRun(Source);
    EXPECT_EQ(Pass->SourceDisplayRuns(), runs) << "nothing changed";

    // The changes are applied in order and add up, since none is taken back inside the loop. The
    // first three alter Source, the next two disturb a display from outside, and the last one
    // flips the process-wide time format.
    const std::vector<std::function<void()>> changes{
        [&] { Source.AreaStop = 50; },
        [&] { Source.PlayPosition = 8; },
        [&] { Source.States.Mode = SBM_MarkArea; },
        [&] { D().MouseUpDownEdit_Grid_Length->setProperty("Tag", QVariant()); },
        [&] { D().MouseUpDownEdit_ZeitAnzeige->setText(QStringLiteral("typed")); },
        [&] { GlobalZeitFormat = GlobalZeitFormat == ZeitFormatMS ? ZeitFormatSamples : ZeitFormatMS; },
    };
    // Saved before the loop because the last change alters the global format, which would
    // otherwise carry over into other tests.
    const TZeitFormat format = GlobalZeitFormat;
    for (size_t i = 0; i < changes.size(); ++i) {
        const int before = Pass->SourceDisplayRuns();
        changes[i]();
        Pass->FullRun(Source);
        // The first run after a change takes it up and the second finds nothing new. For the typed
        // text this means that the rewrite also brings the field back to the state the pass
        // expects.
        EXPECT_EQ(Pass->SourceDisplayRuns(), before + 1) << "change " << i;
        Pass->FullRun(Source);
        EXPECT_EQ(Pass->SourceDisplayRuns(), before + 1) << "change " << i << " taken once";
    }
    GlobalZeitFormat = format;
    EXPECT_EQ(D().MouseUpDownEdit_Grid_Length->text(), QStringLiteral("t100")) << "the reset tag was rewritten";
    // The locator edit shows t8, from the second change, and no longer the typed text: the
    // operator's entry is replaced although the play position did not move again.
    EXPECT_EQ(D().MouseUpDownEdit_ZeitAnzeige->text(), QStringLiteral("t8"));
    Pass->InvalidateTags();
    Pass->FullRun(Source);
    // Restoring the format and resetting the tags are two reasons for a rewrite, but one run
    // serves both: 1 first run + 6 changes + 1 = 8.
    EXPECT_EQ(Pass->SourceDisplayRuns(), runs + int(changes.size()) + 1);
}

TEST_F(StatusPass, FullRunsAreGatedTo200msAndCounted) {
    // The counter is process-wide and other tests raise it too, so only the difference is
    // compared.
    const int64_t runs = MainWindowIdleRunCount.load();
    Now = 1000;
    EXPECT_TRUE(Pass->Run(1000));
    EXPECT_EQ(Pass->NextIdleAction(), 1000);
    // The last run ended at 1000, so 1199 is 199 ms later and refused, while 1200 is exactly 200
    // ms later and accepted. The limit itself belongs to the allowed side.
    EXPECT_FALSE(Pass->Run(1199));
    EXPECT_EQ(Gathered, 1);
    EXPECT_TRUE(Pass->Run(1200));
    EXPECT_EQ(Gathered, 2);
    EXPECT_EQ(MainWindowIdleRunCount.load(), runs + 2);

    // The gate is measured from the clock at the end of the last run.
    Now = 1500;
    // The argument is 1600 but the clock stands at 1500, and the clock sets the new base. Hence
    // 1699 (199 ms) is refused and 1700 (200 ms) goes through; measured from the argument, both
    // would be refused.
    EXPECT_TRUE(Pass->Run(1400 + 200));
    EXPECT_FALSE(Pass->Run(1699));
    EXPECT_TRUE(Pass->Run(1700));

    // Nothing during the shutdown; no re-entry from inside a run.
    ApplicationFormClosed.store(true);
    // 5000 is long past the gate, so only the closed flag can be the cause of the refusal.
    EXPECT_FALSE(Pass->Run(5000));
    ApplicationFormClosed.store(false);
    // Starts as true so that the final check proves two things: Gather was called, and the nested
    // Run returned false.
    bool inner = true;
    Pass->Gather = [&] {
        // The nested call asks for a time far beyond the gate, so that the guard against re-entry
        // is what refuses it, not the interval. Without that guard, Gather and Run would call each
        // other without end.
        inner = Pass->Run(10000);
        return Source;
    };
    EXPECT_TRUE(Pass->Run(5000));
    EXPECT_FALSE(inner);
}

TEST_F(StatusPass, AFailingRunIsLoggedAndTheNextStartsAfresh) {
    zeltest::LogCapture log;
    const int64_t runs = MainWindowIdleRunCount.load();
    // The return type has to be written out: a lambda that only throws would be deduced to return
    // void and would not fit Gather.
    Pass->Gather = []() -> TMainWindowStatusSource { throw std::runtime_error("broken source"); };
    Now = 700;
    // Run returns true because a run was started, not because it succeeded. The exception stays
    // inside Run: it is logged, the run is not counted, and the gate is still set.
    EXPECT_TRUE(Pass->Run(1000));
    EXPECT_TRUE(log.Contains(QStringLiteral("TFormMehrspurEditor.IdleAction exception: broken source")));
    EXPECT_EQ(MainWindowIdleRunCount.load(), runs);
    // The base is the clock's 700, not the argument's 1000. A source that fails constantly is
    // therefore tried again at the normal interval and not on every idle call.
    EXPECT_EQ(Pass->NextIdleAction(), 700);
}

TEST_F(StatusPass, UndoAvailabilityIsRecomputedOnTagOrEditableChanges) {
    // Both actions belong to Host and are recognised by their object names alone; nothing else
    // connects them to the pass.
    auto* undo = new QAction(Host.get());
    undo->setObjectName(QStringLiteral("Action_Edit_Undo"));
    auto* redo = new QAction(Host.get());
    redo->setObjectName(QStringLiteral("Action_Edit_Redo"));
    Source.States.HasTransportProject = true;
    Source.UndoChangedTag = 3;
    Source.HasUndoStep = true;
    Source.States.UndoCount = 1;  // equals the pass's first change tag
    Pass->FullRun(Source);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo the last editing\r\n1 steps stored"));
    // The redo hint is written as well although no redo step exists, with a count of 0.
    EXPECT_EQ(redo->toolTip(), QStringLiteral("Redo the last editing\r\n0 steps stored"));

    // Locking makes the project uneditable: no undo although a step exists.
    Source.States.E = false;
    Source.States.L = true;
    Source.States.Mode = SBM_Locked;
    Pass->FullRun(Source);
    EXPECT_FALSE(undo->isEnabled());
    // UndoChangedTag stayed at 3 during the lock. The pass's own tag moved from 1 to 2 because the
    // editable state changed, and that alone is enough to recompute both actions.
    EXPECT_EQ(Pass->States().UndoManagerChangedTag, 2);

    // A new step while editable: both actions follow and the hint counts.
    Source.States.E = true;
    Source.States.L = false;
    // This time the source's tag moves as well, which makes the pass read the step flags and the
    // count anew.
    Source.UndoChangedTag = 4;
    Source.HasRedoStep = true;
    Source.States.UndoCount = 2;
    Pass->FullRun(Source);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
    EXPECT_EQ(undo->toolTip(), QStringLiteral("Undo the last editing\r\n2 steps stored"));

    // Without a project everything is cleared.
    Source.States = TMainWindowStates{};
    Pass->FullRun(Source);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    // The pass's own tag goes back to 0 and does not count on, so the next project starts from the
    // beginning.
    EXPECT_EQ(Pass->States().UndoManagerChangedTag, 0);
}

TEST_F(StatusPass, EditModeAndEditPanelTexts) {
    auto* mode = new QAction(Host.get());
    mode->setObjectName(QStringLiteral("Action_Modes_ActualEditMode"));
    mode->setShortcut(QKeySequence(Qt::Key_F4));
    // Handed over through the displays struct; the pass writes the caption, hint and check mark of
    // the edit mode to this action.
    D().Action_Modes_ActualEditMode = mode;

    Source.States.Mode = SBM_MarkArea;
    Pass->FullRun(Source);
    EXPECT_EQ(mode->text(), QString::fromLatin1(SBMDescription(SBM_MarkArea).Descr));
    // The hint is put together from the mode's description, the mode a click would switch to and
    // the action's shortcut in brackets.
    EXPECT_EQ(mode->toolTip(), QStringLiteral("Actual edit-mode:") + SBMDescription(SBM_MarkArea).Descr +
                                   QStringLiteral("\r\nClick to activate Unlocked/Normal mode [F4]"));
    // Back in the normal mode the hint offers the last other mode.
    Source.States.Mode = SBM_Normal;
    Pass->FullRun(Source);
    // The normal mode has to offer something to switch to, so the pass remembers the last other
    // mode it saw. This relies on the MarkArea run above; the order of the two runs matters.
    EXPECT_TRUE(mode->toolTip().endsWith(QStringLiteral("Click to activate ") + SBMDescription(SBM_MarkArea).Descr +
                                         QStringLiteral(" [F4]")));
    EXPECT_TRUE(mode->isEnabled());
    EXPECT_FALSE(mode->isChecked());

    Source.States.ClientEnabled = true;
    Source.States.Mode = SBM_Locked;
    Source.ClientPrivileges = QStringLiteral("Read");
    Pass->FullRun(Source);
    // For a client the caption names the privileges and replaces the mode's description. The label
    // in the status line repeats the action's text.
    EXPECT_EQ(mode->text(), QStringLiteral("ZEL-NET Client mode [Read privileges]"));
    EXPECT_EQ(D().Label_EditMode->text(), mode->text());
    EXPECT_TRUE(mode->isChecked());

    // The edit panel names the focused command while editable.
    EXPECT_EQ(D().scExPanel_Edit->text(), QStringLiteral("Edit"));
    Source.States.ClientEnabled = false;
    Source.States.Mode = SBM_Normal;
    Source.HasFocusedCommand = true;
    Source.CommandListChangedTag = 0;
    Source.CommandDescription = QStringLiteral("Fade");
    Source.CommandStart = 1000;
    Source.CommandDuration = 2500;
    Pass->FullRun(Source);
    EXPECT_EQ(D().scExPanel_Edit->text(), QStringLiteral("Edit    Fade  Pos: t1000  Dur: t2500"));
    // The panel's text depends on the list tag and on which command has the focus, not on the
    // command's values. The duration of 3000 therefore shows only once the tag goes from 0 to 1.
    Source.CommandDuration = 3000;  // unchanged list tag: not rewritten
    Pass->FullRun(Source);
    EXPECT_TRUE(D().scExPanel_Edit->text().endsWith(QStringLiteral("t2500")));
    Source.CommandListChangedTag = 1;
    Pass->FullRun(Source);
    EXPECT_TRUE(D().scExPanel_Edit->text().endsWith(QStringLiteral("t3000")));
    Source.HasFocusedCommand = false;
    // Losing the focus clears the text at once, with no change of the list tag.
    Pass->FullRun(Source);
    EXPECT_EQ(D().scExPanel_Edit->text(), QStringLiteral("Edit"));
}

TEST_F(StatusPass, WithoutAProjectThePlaceholderShowsAndTheProjectPanelsHide) {
    auto* placeholder = new QWidget(Host.get());
    D().TabSheet_NoProjectLoaded = placeholder;
    Pass->FullRun(Source);
    // Host is not shown here, so isVisible would be false for every child. isVisibleTo asks
    // whether the widget would show if Host did.
    EXPECT_FALSE(placeholder->isVisibleTo(Host.get()));
    EXPECT_TRUE(D().Panel_LocatorAndAreaInfo->isVisibleTo(Host.get()));
    EXPECT_TRUE(D().Panel_Unten_Grid->isVisibleTo(Host.get()));

    // Only the states are reset; the rest of Source keeps its values. The states alone decide
    // which panels hide.
    Source.States = TMainWindowStates{};
    Pass->FullRun(Source);
    EXPECT_TRUE(placeholder->isVisibleTo(Host.get()));
    EXPECT_FALSE(D().Panel_LocatorAndAreaInfo->isVisibleTo(Host.get()));
    EXPECT_FALSE(D().Panel_Unten_Grid->isVisibleTo(Host.get()));
    EXPECT_FALSE(D().MouseUpDownEdit_ZeitAnzeige->isEnabled());

    // Grid switched off hides the grid panel with a project too.
    Source.States.N = true;
    // With the project back, only this switch can be what keeps the grid panel hidden.
    Source.GridOff = true;
    Pass->FullRun(Source);
    EXPECT_FALSE(D().Panel_Unten_Grid->isVisibleTo(Host.get()));
}

TEST_F(StatusPass, TimeFormatChangeRewritesHintsAndForcesTheDisplays) {
    // The format is global: it is kept here and put back right after the call under test, before
    // any check.
    const TZeitFormat previous = GlobalZeitFormat;
    Source.AreaStart = 1;
    Source.AreaStop = 4;
    Source.PlayPosition = 7;
    Pass->FullRun(Source);
    D().MouseUpDownEdit_Grid_Offset->setText("kept");
    GlobalZeitFormat = ZeitFormatMS;
    // The direct call rewrites the hints for the new unit and also writes the time texts, so the
    // locator edit shows t7 without a full run.
    Pass->Aktualisiere_ZeitAnzeigen(Source, true);
    GlobalZeitFormat = previous;
    EXPECT_TRUE(
        D().MouseUpDownEdit_ZeitAnzeige->toolTip().startsWith(QStringLiteral("Locatorposition in miliseconds")));
    EXPECT_TRUE(D().MouseUpDownEdit_Grid_Offset->toolTip().startsWith(
        QStringLiteral("GRID offset (base-position) in miliseconds")));
    EXPECT_TRUE(D().MouseUpDownEdit_Grid_Length->toolTip().startsWith(QStringLiteral("GRID distance in miliseconds")));
    EXPECT_TRUE(
        D().Edit_Anzeige_AreaStart->toolTip().startsWith(QStringLiteral("Start of marked area in miliseconds")));
    // The end's hint carries the area length too: 4 - 1 = 3, formatted as t3.
    EXPECT_TRUE(D().Edit_Anzeige_AreaEnd->toolTip().contains(
        QStringLiteral("(Hold down SHIFT to move the entire area)\r\nArea-Length: t3")));
    EXPECT_EQ(D().MouseUpDownEdit_ZeitAnzeige->text(), QStringLiteral("t7"));
    Pass->FullRun(Source);
    // GridOffset never changed from its default of 0, so a normal run would have kept the marker.
    // The change of format makes the run write t0 again.
    EXPECT_EQ(D().MouseUpDownEdit_Grid_Offset->text(), QStringLiteral("t0"));
}

TEST_F(StatusPass, GridHintFollowsLengthAndOffset) {
    auto* grid = new QAction(Host.get());
    grid->setObjectName(QStringLiteral("Action_Modes_Grid"));
    grid->setShortcut(QKeySequence(Qt::Key_G));
    Source.GridLength = 500;
    Source.GridOffset = 20;
    Pass->FullRun(Source);
    EXPECT_TRUE(grid->toolTip().startsWith(QStringLiteral("Grid  [G]\r\n = t500 (+ t20 offset)\r\nOFF: Hide grid")));
    // A marker hint: if the next run rebuilt the hint although length and offset are the same, the
    // marker would be gone.
    grid->setToolTip(QStringLiteral("kept"));
    Pass->FullRun(Source);
    EXPECT_EQ(grid->toolTip(), QStringLiteral("kept"));
    // The offset alone changes here, which shows that the hint is not tied to the length only.
    Source.GridOffset = 30;
    Pass->FullRun(Source);
    EXPECT_TRUE(grid->toolTip().contains(QStringLiteral("(+ t30 offset)")));
}

TEST_F(StatusPass, DraggingTheLocatorScrubsAtMostEvery50ms) {
    std::vector<int64_t> positions;
    // Collects the positions that are really set, so that the throttled ones can be told from
    // those taken.
    Pass->SetPlayPosition = [&](int64_t Position) { positions.push_back(Position); };
    Now = 1000;
    // The arguments are: project present, position, left button, right button. The result says
    // whether this call moved the play position.
    EXPECT_TRUE(Pass->MausChangedLocator(true, 10, true, false));
    Now = 1049;
    // 49 ms after the last step is too early. Position 20 never reaches the list, because the drag
    // is already at 30 when the next step is due, at exactly 50 ms.
    EXPECT_FALSE(Pass->MausChangedLocator(true, 20, true, false));
    Now = 1050;
    EXPECT_TRUE(Pass->MausChangedLocator(true, 30, true, false));
    // A place the drag reached within the step's time (its last before the
    // release) is taken once the step is due, and only once.
    Now = 1060;
    // Refused 10 ms after the last step, but 35 is remembered. Without this the locator would stop
    // at 30 if the mouse did not move again.
    EXPECT_FALSE(Pass->MausChangedLocator(true, 35, true, false));
    // Still at 1060 and so not due yet: the call must keep the position pending and must not drop
    // it.
    Pass->TakePendingLocatorStep();
    Now = 1100;
    // 1100 is 50 ms after the step at 1050, so 35 is set now. The second call finds nothing
    // pending, and 35 appears only once in the list.
    Pass->TakePendingLocatorStep();
    Pass->TakePendingLocatorStep();
    // Far beyond the 50 ms, so that the three refusals below come from the buttons or the absent
    // project and not from the throttle.
    Now = 2000;
    EXPECT_FALSE(Pass->MausChangedLocator(true, 40, true, true));    // both buttons
    EXPECT_FALSE(Pass->MausChangedLocator(true, 40, false, false));  // released
    EXPECT_FALSE(Pass->MausChangedLocator(false, 40, true, false));  // no project
    EXPECT_EQ(positions, (std::vector<int64_t>{10, 30, 35}));
    // The edit follows the positions taken; the refused 40 is not shown either.
    EXPECT_EQ(D().MouseUpDownEdit_ZeitAnzeige->text(), QStringLiteral("t35"));
}

TEST_F(StatusPass, FinePanelsFollowTheirModesAndTheEditableState) {
    auto* x = new QAction(Host.get());
    x->setObjectName(QStringLiteral("Action_Modes_SwapXFineMode"));
    // The pass reads the mode from the action's check mark, so the action has to be checkable for
    // the test to switch it.
    x->setCheckable(true);
    auto* y = new QAction(Host.get());
    y->setObjectName(QStringLiteral("Action_Modes_SwapYFineMode"));
    y->setCheckable(true);
    Source.XFineLength = 250;
    Source.YFineMultiplier = 2.5;
    Source.YFineStep = 0.01;

    Pass->FullRun(Source);
    EXPECT_FALSE(D().Panel_XFine->isVisibleTo(Host.get()));
    EXPECT_FALSE(D().Panel_YFine->isVisibleTo(Host.get()));

    x->setChecked(true);
    y->setChecked(true);
    Pass->FullRun(Source);
    EXPECT_TRUE(D().Panel_XFine->isVisibleTo(Host.get()));
    EXPECT_EQ(D().MouseUpDownEdit_XFine->text(), QStringLiteral("t250"));
    EXPECT_TRUE(D().Panel_YFine->isVisibleTo(Host.get()));
    // Multiplier times step: 2.5 * 0.01 = 0.025. The panel shows the resulting value, not the
    // multiplier.
    EXPECT_EQ(D().Label_YFineDefault->text(), QStringLiteral("= 0.025"));

    // A step of 1 (no value command) and a whole result: no decimals left.
    Source.YFineStep = 1;
    Source.YFineMultiplier = 2;
    Pass->FullRun(Source);
    EXPECT_EQ(D().Label_YFineDefault->text(), QStringLiteral("= 2"));

    // Not editable: both panels go, even with their modes on.
    Source.States.E = false;
    Source.States.L = true;
    Pass->FullRun(Source);
    EXPECT_FALSE(D().Panel_XFine->isVisibleTo(Host.get()));
    EXPECT_FALSE(D().Panel_YFine->isVisibleTo(Host.get()));
    // The panel is disabled as well as hidden, although the mode's action is still checked.
    EXPECT_FALSE(D().Panel_XFine->isEnabled());
}

TEST_F(StatusPass, WidthCheckAndFiveSecondGroupRunOnTheirOwnIntervals) {
    int rollUps = 0;
    std::vector<bool> gauge;
    int syncs = 0;
    Pass->RollUpModeOnHoldPanel = [&] { ++rollUps; };
    Pass->ShowFrameRateGauge = [&](bool V) { gauge.push_back(V); };
    Pass->SyncToolButtons = [&] { ++syncs; };
    QLineEdit* time = D().MouseUpDownEdit_ZeitAnzeige;

    Now = 5000;
    Source.PlayPosition = 1;
    Pass->FullRun(Source);
    // The width check ran in this first run, so this is the width fitted to the short text t1.
    const int narrow = time->width();
    EXPECT_EQ(rollUps, 0);  // editable: the panel stays
    EXPECT_EQ(gauge, std::vector<bool>{false});
    EXPECT_EQ(syncs, 1);

    // A longer text within the second keeps the width; after it the edit
    // grows to fit.
    Source.PlayPosition = 123456789;
    Now = 5500;
    // The states change at 5500 already. That nothing is rolled up then or at 6000 shows that the
    // group waits for its own interval.
    Source.States.E = false;
    Source.States.V = true;
    Pass->FullRun(Source);
    EXPECT_EQ(time->width(), narrow);
    EXPECT_EQ(rollUps, 0);
    Now = 6000;
    Pass->FullRun(Source);
    EXPECT_GT(time->width(), narrow);
    // The fitted width leaves room for the text with a space in front of it.
    EXPECT_GE(time->width(), QFontMetrics(time->font()).horizontalAdvance(QStringLiteral(" t123456789")));

    // Five seconds after the last group: rolled up, gauge shown.
    Now = 10000;
    Pass->FullRun(Source);
    EXPECT_EQ(rollUps, 1);
    EXPECT_EQ(gauge, (std::vector<bool>{false, true}));
    // The tool buttons are synchronised in each of the four runs (5000, 5500, 6000, 10000),
    // whereas the five-second group ran only at 5000 and 10000 and reported the gauge twice.
    EXPECT_EQ(syncs, 4);
}

TEST_F(StatusPass, StatusLinePicture) {
    Source.AreaStart = 10000000;
    Source.AreaStop = 40000000;
    Source.PlayPosition = 20000000;
    Pass->FullRun(Source);
    Host->resize(900, 28);
    Host->findChild<QWidget*>(QStringLiteral("Panel_StatusLine"))->resize(900, 28);
    QImage image(Host->size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Black gives every unpainted place a known colour that
    // the magenta test below cannot take for text.
    image.fill(Qt::black);
    Host->render(&image);
    ASSERT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("mainwindow_status_line"))));

    // The area texts are drawn in magenta.
    const QRect area = D().Edit_Anzeige_AreaStart->geometry().translated(D().Panel_LocatorAndAreaInfo->pos());
    int magenta = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits are wide because smoothed text blends into its background; only few
            // pixels have the full colour.
            if (c.red() > 150 && c.blue() > 150 && c.green() < 100) ++magenta;
        }
    EXPECT_GT(magenta, 5);
}

TEST_F(StatusPass, TrayIconGoesThroughItsStartStatesOnceAndIsSkippedWithoutATray) {
    // no tray on this desktop: nothing is made, the runs go on
    zeltest::LogCapture log;
    // Counts the matching lines in the captured log, so it can be compared after each run.
    const auto noTrayLines = [] {
        return zeltest::LogCapture::Texts().filter(QStringLiteral("No system tray on this desktop")).size();
    };
    int asked = 0;
    bool available = false;
    Pass->TrayAvailable = [&] {
        ++asked;
        return available;
    };
    Now = 200;
    EXPECT_TRUE(Pass->Run(200));
    EXPECT_EQ(Pass->TrayIcon1(), nullptr);
    // Said once, however often the desktop is asked again.
    EXPECT_EQ(noTrayLines(), 1);
    EXPECT_EQ(asked, 1);
    // 1100 ms after the first question the desktop is asked again, but the message is not
    // repeated.
    Now = 1300;
    ASSERT_TRUE(Pass->Run(Now));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(noTrayLines(), 1);

    QPixmap icon(16, 16);
    icon.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(icon));
    auto* menu = new QMenu(Host.get());
    menu->setObjectName(QStringLiteral("PopupMenu_TaskbarIcon"));
    available = true;
    // The desktop is asked again a second later, not on every run.
    Now = 2200;
    ASSERT_TRUE(Pass->Run(Now));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(Pass->TrayIcon1(), nullptr);
    // Pairs of the icon's Tag and its visibility for successive runs: shown, hidden, shown, and
    // then unchanged. The repeated last pair proves that the sequence ends.
    const std::vector<std::pair<int, bool>> expected = {{1, true}, {2, false}, {3, true}, {3, true}};
    for (size_t i = 0; i < expected.size(); ++i) {
        // Steps of exactly 200 ms let each Run through the gate. The first is at 2400, 1100 ms
        // after the last question, so the tray is found and the icon made.
        Now += 200;
        ASSERT_TRUE(Pass->Run(Now));
        QSystemTrayIcon* tray = Pass->TrayIcon1();
        ASSERT_NE(tray, nullptr);
        EXPECT_EQ(tray->property("Tag").toInt(), expected[i].first) << i;
        EXPECT_EQ(tray->isVisible(), expected[i].second) << i;
    }
    EXPECT_EQ(Pass->TrayIcon1()->toolTip(), QStringLiteral("mirevo standard"));
    EXPECT_EQ(Pass->TrayIcon1()->contextMenu(), menu);
    // One icon below Host after four runs: later runs use the existing icon. The desktop was asked
    // just once more, since an existing icon ends the question.
    EXPECT_EQ(Host->findChildren<QSystemTrayIcon*>().size(), 1);
    EXPECT_EQ(asked, 3);
}

TEST_F(StatusPass, VisualOutputAndCameraDisplaysFollowTheirServices) {
    // The services are process-wide and hold lambdas that refer to this test's locals. They must
    // be cleared however the test ends, or a later run would call into variables that no longer
    // exist.
    const auto restore = qScopeGuard([] {
        SetAudioServices({});
        SetRendererServices({});
        SetVisualOutputServices({});
    });
    // Gives the widget to Host, which owns it from then on, and sets the name by which the pass
    // finds it.
    const auto make = [this](auto* Widget, const char* Name) {
        Widget->setParent(Host.get());
        Widget->setObjectName(QString::fromLatin1(Name));
        return Widget;
    };
    auto* blackEdit = make(new QLineEdit(QStringLiteral("x")), "MouseUpDownEdit_BlackScreen_FadeTime");
    auto* blackBar = make(new QProgressBar, "ProgressBar_BlackScreen");
    auto* freezeEdit = make(new QLineEdit, "MouseUpDownEdit_FreezeScreen_FadeTime");
    auto* freezeBar = make(new QProgressBar, "ProgressBar_FreezeScreen");
    auto* cameraButton = make(new QToolButton, "scButton_Screen_UserControlledCamera");
    cameraButton->setCheckable(true);
    auto* cameraEdit = make(new QLineEdit, "MouseUpDownEdit_Screen_ActualCamera");
    auto* cameraInfo = make(new QLabel, "scLabel_Screen_UserControlledCamera_Info");
    auto* toggle = new QAction(QStringLiteral("Free camera"), Host.get());
    toggle->setObjectName(QStringLiteral("Action_mirevo_FreeCameraMode_Toggle"));
    toggle->setShortcut(QKeySequence(Qt::Key_F9));
    auto* defaults = new QAction(QStringLiteral("All cameras default"), Host.get());
    defaults->setObjectName(QStringLiteral("Action_mirevo_AllCamerasDefault"));
    auto* synced = new QAction(QStringLiteral("Synced"), Host.get());
    synced->setObjectName(QStringLiteral("Action_mirevo_ActualCamera_EnabledSyncronizedToProject"));
    synced->setToolTip(QStringLiteral("Sync camera"));
    auto* actual = new QAction(Host.get());
    actual->setObjectName(QStringLiteral("Action_mirevo_ActualCamera"));
    auto* resolutions = new QMenu(Host.get());
    resolutions->setObjectName(QStringLiteral("PopupMenu_mirevo_FullscreenResolutions"));
    auto* antialiasing = new QMenu(Host.get());
    antialiasing->setObjectName(QStringLiteral("MI_Screen_AntiAliasing"));

    // unset: every display stays as it is
    Pass->FullRun(Source);
    EXPECT_EQ(blackEdit->text(), QStringLiteral("x"));
    EXPECT_TRUE(cameraInfo->text().isEmpty());
    EXPECT_TRUE(actual->text().isEmpty());

    // The lambdas below capture these by reference, so a plain assignment changes what the
    // services report at the next run.
    bool user = false, freeMode = false;
    int freeCameras = 0, modeTag = 0, initializations = 1, antialiasingMode = 0;
    int resolutionBuilds = 0, antialiasingBuilds = 0;
    TVisualOutputServices visual;
    visual.BlendOutDurationDefault = [] { return 1500; };
    visual.ActiveSceneDevice = [] { return 7; };
    visual.FreeCameraMode = [&] { return freeMode; };
    visual.CamerasInFreeMode = [&] { return freeCameras; };
    visual.CameraModeChangedTag = [&] { return modeTag; };
    visual.BrightnessFullscreen = [] { return QStringLiteral("80%"); };
    visual.Build_FullscreenResolutionSubMenu = [&](QMenu* Menu, QAction*) {
        EXPECT_EQ(Menu, resolutions);
        ++resolutionBuilds;
    };
    visual.FreezeScreenFadeDurationMS = [] { return 800; };
    visual.UserCameraControlActive = [&] { return user; };
    visual.Build_AntiAliasingModesSubMenu = [&](QMenu* Menu) {
        EXPECT_EQ(Menu, antialiasing);
        ++antialiasingBuilds;
    };
    SetVisualOutputServices(visual);
    TRendererServices renderer;
    renderer.AntialiasingModeWanted = [&] { return antialiasingMode; };
    renderer.BlendOutAlpha = [] { return 0.456f; };
    renderer.FreezeScreenFactor = [] { return 1.5f; };
    renderer.GlobalInitializationsCount = [&] { return initializations; };
    SetRendererServices(renderer);

    Source.States.V = false;
    Pass->FullRun(Source);
    EXPECT_EQ(blackEdit->text(), QStringLiteral("1500"));
    // 0.456 becomes 45.6 percent and is cut to 45, not rounded to 46.
    EXPECT_EQ(blackBar->value(), 45);
    EXPECT_EQ(freezeEdit->text(), QStringLiteral("800"));
    // A factor of 1.5 would be 150 percent. It has to be limited before it reaches the bar, since
    // QProgressBar ignores values outside its range and would not show 100.
    EXPECT_EQ(freezeBar->value(), 100);
    EXPECT_FALSE(blackEdit->isEnabled());
    EXPECT_FALSE(freezeBar->isEnabled());
    Source.States.V = true;
    Pass->FullRun(Source);
    EXPECT_TRUE(blackEdit->isEnabled());

    // The second action has no shortcut, which leaves the empty brackets at the end.
    EXPECT_EQ(cameraButton->toolTip(),
              QStringLiteral("Toggle User-Controlled-Camera mode   [F9]\r\nRight-click: All cameras default   []"));
    EXPECT_EQ(cameraEdit->text(), QStringLiteral("7"));
    EXPECT_EQ(actual->text(), QStringLiteral("Actual camera [7]"));
    auto* brightness = new QAction(Host.get());
    brightness->setObjectName(QStringLiteral("Action_mirevo_BrightnessFullscreen"));
    Pass->FullRun(Source);
    EXPECT_EQ(brightness->text(), QStringLiteral("Fullscreen Brightness (80%)"));

    struct TCameraCase {
        bool User, Free;
        int FreeCameras;
        const char* Caption;
        const char* HintEnd;
    };
    // The first case has both flags set and still reads "User": user control goes before the free
    // mode. The last two differ only in the number of free cameras, where 0 gives "ALL Synced" and
    // 2 gives "Synced (2)".
    const TCameraCase cases[] = {
        {true, true, 0, "User", "\r\n User-Controlled-Camera"},
        {false, true, 2, "Free", "\r\n Camera free"},
        {true, false, 0, "ALL Synced", "\r\n Camera synced to project\r\n ALL cameras synchronized to project"},
        {false, false, 2, "Synced (2)", "\r\n Camera synced to project\r\n (2 free cameras)"},
    };
    for (const TCameraCase& c : cases) {
        user = c.User;
        freeMode = c.Free;
        freeCameras = c.FreeCameras;
        // The info label is rewritten only when this tag moves, so each case has to raise it.
        ++modeTag;
        Pass->FullRun(Source);
        EXPECT_EQ(cameraInfo->text(), QString::fromLatin1(c.Caption));
        // The hint starts with the tool tip of the synced action, set to "Sync camera" above, and
        // ends with the part of the case.
        EXPECT_EQ(cameraInfo->toolTip(),
                  QStringLiteral("Click: Sync camera\r\n Camera info:") + QString::fromLatin1(c.HintEnd));
        EXPECT_EQ(cameraButton->isChecked(), c.User);
    }
    // the label waits for the next change of the tag
    freeCameras = 5;
    Pass->FullRun(Source);
    EXPECT_EQ(cameraInfo->text(), QStringLiteral("Synced (2)"));

    // the submenus are rebuilt after a renderer initialisation, the
    // anti-aliasing one also when the wanted mode changes
    EXPECT_EQ(resolutionBuilds, 1);
    EXPECT_EQ(antialiasingBuilds, 1);
    antialiasingMode = 2;
    Pass->FullRun(Source);
    EXPECT_EQ(resolutionBuilds, 1);
    EXPECT_EQ(antialiasingBuilds, 2);
    ++initializations;
    Pass->FullRun(Source);
    EXPECT_EQ(resolutionBuilds, 2);
    EXPECT_EQ(antialiasingBuilds, 3);

    // a hidden screen panel leaves its displays alone
    auto* panel = make(new QWidget, "scExPanel_Screen");
    panel->hide();
    blackEdit->setText(QStringLiteral("kept"));
    // The cleared tag would force a rewrite to 1500, so the surviving marker can only be due to
    // the hidden panel.
    blackEdit->setProperty("Tag", QVariant());
    Pass->FullRun(Source);
    EXPECT_EQ(blackEdit->text(), QStringLiteral("kept"));
}

TEST_F(StatusPass, InformationModeCheckMarksFollowTheMainActionsTags) {
    QList<QAction*> actions;
    // The order matters: the check string below has one character per name in this order, and
    // indexes 0 and 4 are the two main actions that carry the mode.
    for (const char* name : {"Action_InformationsMode_Headerpanel_Main", "Action_InformationsMode_Headerpanel_OFF",
                             "Action_InformationsMode_Headerpanel_Data", "Action_InformationsMode_Headerpanel_Comments",
                             "Action_InformationsMode_Track_Main", "Action_InformationsMode_Track_OFF",
                             "Action_InformationsMode_Track_Data"}) {
        auto* action = new QAction(Host.get());
        action->setObjectName(QString::fromLatin1(name));
        actions << action;
    }
    const auto checked = [&] {
        QString marks;
        for (QAction* a : actions) marks += a->isChecked() ? QLatin1Char('x') : QLatin1Char('-');
        return marks;
    };
    actions[0]->setData(2);
    actions[4]->setData(0);
    Pass->FullRun(Source);
    // The main action's data selects the entry: 2 checks Comments, 0 checks OFF. Main is checked
    // as well unless the entry is OFF, which gives x--x for the header panel and -x- for the
    // track.
    EXPECT_EQ(checked(), QStringLiteral("x--x-x-"));
    actions[0]->setData(0);
    actions[4]->setData(1);
    Pass->FullRun(Source);
    // The header panel now has 0 (OFF only) and the track 1 (Main and Data); the marks of the
    // former entries must be gone.
    EXPECT_EQ(checked(), QStringLiteral("-x--x-x"));
}

TEST_F(StatusPass, BackgroundWorkerPanelsShowProgressWhileActive) {
    const auto restore = qScopeGuard([] { SetAudioServices({}); });
    // The status line has the waveform worker's panel, hidden at first.
    auto* panel = Host->findChild<QWidget*>(QStringLiteral("Panel_AudioGraphicData_Infos"));
    auto* label = Host->findChild<QLabel*>(QStringLiteral("Label_AGD_Infos"));
    auto* bar = Host->findChild<QProgressBar*>(QStringLiteral("ProgressBar_AGD_Progress"));
    auto* pause = Host->findChild<QToolButton*>(QStringLiteral("SpeedButton_AGD_Pause"));
    ASSERT_TRUE(panel && label && bar && pause);
    ASSERT_TRUE(pause->isCheckable());
    // Unlike the other tests this one uses isVisible, which is true only if all parents are shown
    // too.
    Host->show();
    EXPECT_FALSE(panel->isVisible());

    // An empty optional stands for no worker at all. The service captures it by reference, so
    // assigning to it changes the next run's answer.
    std::optional<TMainWindowWorkerStatus> worker;
    // Starts from the services already set and replaces one function, so the others stay as they
    // were.
    TAudioServices services = AudioServices();
    services.AudioGraphicDataWorker = [&] { return worker; };
    SetAudioServices(services);
    label->setText(QStringLiteral("kept"));
    Pass->FullRun(Source);  // no worker: left alone
    EXPECT_EQ(label->text(), QStringLiteral("kept"));

    worker = TMainWindowWorkerStatus{true, true, true, 3, 60000, 15000, QStringLiteral("reading a.wav")};
    Pass->FullRun(Source);
    EXPECT_EQ(label->text(), QStringLiteral("A:3"));
    EXPECT_EQ(bar->maximum(), 60000);
    EXPECT_EQ(bar->value(), 15000);
    EXPECT_TRUE(pause->isChecked());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->toolTip(), QStringLiteral("reading a.wav"));

    // A worker with default values differs from no worker: the panel is hidden and its displays
    // are cleared, while without a worker they are left as they are.
    worker = TMainWindowWorkerStatus{};
    Pass->FullRun(Source);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(label->text().isEmpty());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(pause->isChecked());

    // Idle as before: the displays are left alone until the pause state, the
    // button or the tree changes.
    const int runs = Pass->WorkerDisplayRuns();
    Pass->FullRun(Source);
    Pass->FullRun(Source);
    EXPECT_EQ(Pass->WorkerDisplayRuns(), runs);
    // Stands for a click on the button. The worker is not paused, so the next run has to notice
    // the difference and take the check mark back.
    pause->setChecked(true);
    Pass->FullRun(Source);
    EXPECT_FALSE(pause->isChecked()) << "the button follows the worker again";
    worker->Paused = true;
    Pass->FullRun(Source);
    EXPECT_TRUE(pause->isChecked());
    // One run for the button that was out of step and one for the worker's changed pause state.
    EXPECT_EQ(Pass->WorkerDisplayRuns(), runs + 2);
    // The worker reports nothing new here. The new object alone makes the displays run again,
    // since it could be one of them.
    auto* later = new QLabel(Host.get());
    later->setObjectName(QStringLiteral("ProgressBar_AGD_Marquee_Label"));
    Pass->FullRun(Source);
    EXPECT_EQ(Pass->WorkerDisplayRuns(), runs + 3) << "objects came below the root";
}

// A display that is not there (the worker's marquee bar) is searched for
// once, not on every run; a display made later is found on the next run,
// and the action states walk the tree again only after it changed.
TEST_F(StatusPass, LookupsAreKeptUntilObjectsComeOrGoBelowTheRoot) {
    const auto restore = qScopeGuard([] { SetAudioServices({}); });
    TAudioServices services = AudioServices();
    services.AudioGraphicDataWorker = [] {
        return std::optional<TMainWindowWorkerStatus>(TMainWindowWorkerStatus{false, true, false, 1, 1000, 500, {}});
    };
    SetAudioServices(services);
    Pass->FullRun(Source);
    // The first run includes a search for the marquee bar, which does not exist yet. That it was
    // not found has to be remembered too, or the count would rise with each run.
    const int searches = Pass->NamedSearches();
    EXPECT_GT(searches, 0);
    EXPECT_EQ(Pass->ActionStateWalks(), 1);
    Pass->FullRun(Source);
    Pass->FullRun(Source);
    EXPECT_EQ(Pass->NamedSearches(), searches);
    EXPECT_EQ(Pass->ActionStateWalks(), 1);

    // Created inside the panel and not directly below the root, so changes deeper in the tree have
    // to be noticed as well.
    auto* marquee = new QProgressBar(Host->findChild<QWidget*>(QStringLiteral("Panel_AudioGraphicData_Infos")));
    marquee->setObjectName(QStringLiteral("ProgressBar_AGD_Marquee"));
    auto* undo = new QAction(Host.get());
    undo->setObjectName(QStringLiteral("Action_Edit_Cut"));
    Pass->FullRun(Source);
    // One walk of the changed tree answers every name of the run.
    EXPECT_EQ(Pass->NamedSearches(), searches + 1);
    // The late bar shows the worker's range and value (1000 and 500) in the first run after it was
    // made.
    EXPECT_EQ(marquee->maximum(), 1000);
    EXPECT_EQ(marquee->value(), 500);
    EXPECT_FALSE(undo->isEnabled());  // its rule (can copy) holds not
    EXPECT_EQ(Pass->ActionStateWalks(), 2);

    // A display that goes is not used after it went.
    delete marquee;
    Source.States.C = true;
    Pass->FullRun(Source);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_EQ(Pass->ActionStateWalks(), 3);
}

// The names' index of a tree answers each name as findChild does: a
// parent's children before their own, an earlier child's tree before a
// later one's, the first of equal names.
TEST(FirstObjectsByName, AnswersEachNameAsFindChildDoes) {
    QObject root;
    const auto child = [](QObject* Parent, const char* Name) {
        auto* made = new QObject(Parent);
        made->setObjectName(QString::fromLatin1(Name));
        return made;
    };
    QObject* a = child(&root, "A");
    // This B lies two levels below A, so the B directly below the root is the answer, although A's
    // tree comes first among the children.
    QObject* deepB = child(child(a, "inner"), "B");
    child(a, "C");
    QObject* laterB = child(&root, "B");
    QObject* d = child(&root, "D");
    child(d, "C");
    // E hangs below the B that is not the answer for its own name. The index has to descend into
    // such objects too, or E would be missing.
    child(deepB, "E");
    // An object without a name must not enter the index; the check for the empty key below relies
    // on it.
    child(&root, "");
    const QHash<QString, QPointer<QObject>> index = FirstObjectsByName(&root);
    for (const char* name : {"A", "B", "C", "D", "E", "inner", "none"}) {
        const QString text = QString::fromLatin1(name);
        // For "none" both sides are null: value() returns an empty QPointer for an absent key, and
        // findChild finds nothing.
        EXPECT_EQ(index.value(text).data(), root.findChild<QObject*>(text)) << name;
    }
    EXPECT_EQ(index.value(QStringLiteral("B")).data(), laterB);
    EXPECT_FALSE(index.contains(QString()));
    EXPECT_TRUE(FirstObjectsByName(nullptr).isEmpty());
}

}  // namespace
