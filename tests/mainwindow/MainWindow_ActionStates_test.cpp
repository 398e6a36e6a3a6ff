// The action rules of the main window: enabled states and check marks in a
// table of program states, the group and edit-lock rules, the copies of the
// transport actions and hidden entries.

#include "mainwindow/MainWindow_ActionStates.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// These strings serve as object names and as map keys, so an entry has to match the name a rule
// looks for exactly. The table test below compares all of them in every state. A name added here
// must therefore also go into the lists of the cases where it is expected to be enabled or
// checked. The last three are in no list, so they are expected to be off throughout the table.
const std::vector<const char*> cNames = {"Action_Project_Open",
                                         "Action_Project_Save",
                                         "Action_Project_SaveAs",
                                         "Action_Project_Close",
                                         "Action_Playback_Start",
                                         "Action_Playback_Pause",
                                         "Action_Playback_Stop",
                                         "Action_Playback_Start_NoIcon",
                                         "Action_Goto_AreaStart",
                                         "Action_Edit_Commands_Insert",
                                         "Action_Edit_SaveAsMacro",
                                         "Action_Edit_Copy",
                                         "Action_Edit_Paste",
                                         "Action_EditMode_Lock",
                                         "Action_EditMode_UnLock",
                                         "Action_mirevo_Fullscreen",
                                         "Action_mirevo_EnableDisable",
                                         "Action_Main_Help",
                                         "Action_Project_ProjectHistory",
                                         "Action_Project_Clearclipboard",
                                         "Action_Modes_ActualEditMode",
                                         "Action_Edit_Group",
                                         "Action_Edit_GroupCommands",
                                         "Action_Edit_TotalUngroup"};

// The pass gets only a root object and finds its actions by object name, so a bare widget with
// named children stands in for the main window. GoogleTest builds a new fixture for each test, so
// actions added below Root in one test never reach another.
class ActionStates : public ::testing::Test {
protected:
    void SetUp() override {
        Root = std::make_unique<QWidget>();
        for (const char* name : cNames) {
            // The actions are not made checkable here. Only a checkable action can be checked in
            // Qt, so a check mark expected by a test also shows that the pass made the action
            // checkable.
            auto* action = new QAction(Root.get());
            action->setObjectName(QString::fromLatin1(name));
            Actions[name] = action;
        }
    }
    // Looks up names from cNames only: at() throws for a name that is not in the map. Actions that
    // a test adds itself are not entered here and have to be kept in a local pointer.
    QAction* A(const std::string& Name) { return Actions.at(Name); }

    std::unique_ptr<QWidget> Root;
    // Plain pointers to children of Root. Root deletes the actions, so the pointers must not be
    // used once it is gone.
    std::map<std::string, QAction*> Actions;
};

// The base state of most tests, returned by value: a caller changes its own copy and leaves the
// other cases alone. A test then sets just the fields whose effect it wants to see, as the modal
// case does with M.
TMainWindowStates Editable() {
    TMainWindowStates s;
    s.I = true;
    s.N = true;
    s.L = false;
    s.E = true;
    s.Mode = SBM_Normal;
    return s;
}

TEST_F(ActionStates, EnabledAndCheckedByState) {
    // Both lists are complete, not samples. A name from cNames missing in Enabled must be
    // disabled, and one missing in Checked must be unchecked.
    struct Case {
        const char* Label;
        TMainWindowStates States;
        std::vector<const char*> Enabled;
        std::vector<const char*> Checked;
    };
    TMainWindowStates none;
    none.I = true;
    // Differs from the editable state in M alone. Compared with that row, the expected list loses
    // Open, SaveAs and Close, while Save and the playback actions stay enabled.
    TMainWindowStates modal = Editable();
    modal.M = true;
    // Only the playback status changes, so the enabled list equals that of the stopped state. What
    // moves is the check mark: from the stop action to the start action and its NoIcon copy.
    TMainWindowStates playing = Editable();
    playing.Status = msPlaying;
    // E, L and Mode change together to describe a locked project. The row expects the lock item to
    // be checked but disabled and the unlock item to be enabled but unchecked, so the check mark
    // shows the state and the enabled flag shows what can be done next.
    TMainWindowStates locked = Editable();
    locked.E = false;
    locked.L = true;
    locked.Mode = SBM_Locked;
    TMainWindowStates full = Editable();
    // Sets many flags at once, so this case shows their joint result and not which flag enables
    // which action. To pin down a single flag, add a case that sets it alone on an editable state.
    full.A = full.S = full.C = full.P = full.V = full.HistoryNotEmpty = full.ClipboardFileExists = true;
    full.Mode = SBM_MarkArea;
    // Copies the state without a project and then clears I, so the two rows differ in that one
    // field. The expected difference is that Action_Project_Open is disabled as well, while the
    // help and EnableDisable actions stay enabled.
    TMainWindowStates starting = none;
    starting.I = false;

    // Enabled and checked are judged separately: without a project the stop action is disabled and
    // still carries its check mark. The NoIcon entry in the first row's checked list has no
    // effect, because the loop below drops that expectation in any state that is not playing.
    const std::vector<Case> cases = {
        {"no project",
         none,
         {"Action_Project_Open", "Action_mirevo_EnableDisable", "Action_Main_Help"},
         // No lock item is ticked without a project.
         {"Action_Playback_Stop", "Action_Playback_Start_NoIcon" /* none */}},
        {"stopped, editable",
         Editable(),
         {"Action_Project_Open", "Action_Project_Save", "Action_Project_SaveAs", "Action_Project_Close",
          "Action_Playback_Start", "Action_Playback_Pause", "Action_Playback_Stop", "Action_Playback_Start_NoIcon",
          "Action_Edit_Commands_Insert", "Action_EditMode_Lock", "Action_mirevo_EnableDisable", "Action_Main_Help",
          "Action_Modes_ActualEditMode"},
         {"Action_Playback_Stop", "Action_EditMode_UnLock"}},
        {"modal dialog",
         modal,
         {"Action_Project_Save", "Action_Playback_Start", "Action_Playback_Pause", "Action_Playback_Stop",
          "Action_Playback_Start_NoIcon", "Action_Edit_Commands_Insert", "Action_EditMode_Lock",
          "Action_mirevo_EnableDisable", "Action_Main_Help", "Action_Modes_ActualEditMode"},
         {"Action_Playback_Stop", "Action_EditMode_UnLock"}},
        {"playing",
         playing,
         {"Action_Project_Open", "Action_Project_Save", "Action_Project_SaveAs", "Action_Project_Close",
          "Action_Playback_Start", "Action_Playback_Pause", "Action_Playback_Stop", "Action_Playback_Start_NoIcon",
          "Action_Edit_Commands_Insert", "Action_EditMode_Lock", "Action_mirevo_EnableDisable", "Action_Main_Help",
          "Action_Modes_ActualEditMode"},
         {"Action_Playback_Start", "Action_Playback_Start_NoIcon", "Action_EditMode_UnLock"}},
        {"locked",
         locked,
         {"Action_Project_Open", "Action_Project_Save", "Action_Project_SaveAs", "Action_Project_Close",
          "Action_Playback_Start", "Action_Playback_Pause", "Action_Playback_Stop", "Action_Playback_Start_NoIcon",
          "Action_EditMode_UnLock", "Action_mirevo_EnableDisable", "Action_Main_Help", "Action_Modes_ActualEditMode"},
         {"Action_Playback_Stop", "Action_EditMode_Lock", "Action_Modes_ActualEditMode"}},
        {"area, selection, clipboard, output",
         full,
         {"Action_Project_Open",
          "Action_Project_Save",
          "Action_Project_SaveAs",
          "Action_Project_Close",
          "Action_Playback_Start",
          "Action_Playback_Pause",
          "Action_Playback_Stop",
          "Action_Playback_Start_NoIcon",
          "Action_Goto_AreaStart",
          "Action_Edit_Commands_Insert",
          "Action_Edit_SaveAsMacro",
          "Action_Edit_Copy",
          "Action_Edit_Paste",
          "Action_EditMode_Lock",
          "Action_EditMode_UnLock",
          "Action_mirevo_Fullscreen",
          "Action_mirevo_EnableDisable",
          "Action_Main_Help",
          "Action_Project_ProjectHistory",
          "Action_Project_Clearclipboard",
          "Action_Modes_ActualEditMode"},
         {"Action_Playback_Stop", "Action_EditMode_UnLock", "Action_mirevo_EnableDisable",
          "Action_Modes_ActualEditMode"}},
        {"start-up not finished",
         starting,
         {"Action_mirevo_EnableDisable", "Action_Main_Help"},
         {"Action_Playback_Stop"}},
    };
    const std::vector<std::string> groupNames = {"Action_Edit_Group", "Action_Edit_GroupCommands",
                                                 "Action_Edit_TotalUngroup"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Label);
        // The cases share one set of actions, so each starts from the same point: all enabled,
        // none checked. A disabled action or a check mark found after the pass then comes from
        // this case and not from the one before it.
        for (auto& [name, action] : Actions) {
            action->setEnabled(true);
            action->setChecked(false);
        }
        ApplyMainWindowActionStates(Root.get(), c.States);
        for (auto& [name, action] : Actions) {
            bool enabled = false;
            // The name is a std::string, so this compares text and not pointers. The comparison
            // binds tighter than the |= and one match in the list is enough.
            for (const char* e : c.Enabled) enabled |= name == e;
            bool checked = false;
            for (const char* e : c.Checked) checked |= name == e;
            // The NoIcon copy follows the start action.
            if (name == "Action_Playback_Start_NoIcon" && c.States.Status != msPlaying) checked = false;
            EXPECT_EQ(action->isEnabled(), enabled) << name;
            EXPECT_EQ(action->isChecked(), checked) << name;
        }
    }
}

// The lock items show the edit lock with one check: "Lock: Playback only"
// while locked, "Unlock: Editing and playback" while editable; changing the
// password is a command and is never checked.
TEST_F(ActionStates, OneLockItemIsCheckedForTheEditLock) {
    // Left uncheckable on purpose for the assertions below: the pass has to set its enabled state
    // without making it checkable. Root owns it, and it is not part of the Actions map.
    auto* password = new QAction(Root.get());
    password->setObjectName(QStringLiteral("Action_EditMode_LockChangingPassword"));
    TMainWindowStates locked = Editable();
    locked.E = false;
    locked.L = true;
    locked.Mode = SBM_Locked;
    struct Case {
        const char* Label;
        TMainWindowStates States;
        bool Lock, Unlock, PasswordEnabled;
    };
    TMainWindowStates none;
    none.I = true;
    // The order matters because nothing is reset between the cases. After "locked" the pass has to
    // take the check mark off the lock item and put it on the unlock item, and "no project" then
    // has to clear that one too.
    for (const Case& c : {Case{"locked", locked, true, false, false}, Case{"editable", Editable(), false, true, true},
                          Case{"no project", none, false, false, false}}) {
        SCOPED_TRACE(c.Label);
        ApplyMainWindowActionStates(Root.get(), c.States);
        EXPECT_EQ(A("Action_EditMode_Lock")->isChecked(), c.Lock);
        EXPECT_EQ(A("Action_EditMode_UnLock")->isChecked(), c.Unlock);
        EXPECT_FALSE(password->isChecked());
        EXPECT_FALSE(password->isCheckable());
        EXPECT_EQ(password->isEnabled(), c.PasswordEnabled);
    }
}

TEST_F(ActionStates, GroupRuleChecksTheGroupActionForOneGroup) {
    TMainWindowStates s = Editable();
    s.G = true;  // several ungrouped commands
    ApplyMainWindowActionStates(Root.get(), s);
    EXPECT_TRUE(A("Action_Edit_Group")->isEnabled());
    EXPECT_FALSE(A("Action_Edit_Group")->isChecked());
    EXPECT_TRUE(A("Action_Edit_TotalUngroup")->isEnabled());
    // The steps build on each other without a reset. The group action goes from enabled and
    // unchecked to checked here, and the last step must take away both the check mark and the
    // enabled state left by this one.
    s.G = false;
    s.U = true;  // one group
    ApplyMainWindowActionStates(Root.get(), s);
    EXPECT_TRUE(A("Action_Edit_Group")->isChecked());
    EXPECT_TRUE(A("Action_Edit_GroupCommands")->isEnabled());
    s.U = false;
    ApplyMainWindowActionStates(Root.get(), s);
    EXPECT_FALSE(A("Action_Edit_Group")->isEnabled());
    EXPECT_FALSE(A("Action_Edit_Group")->isChecked());
}

TEST_F(ActionStates, FineStepsFollowTheirModeAndEditability) {
    // Adds an action below Root under the given name, next to those of the fixture. The name must
    // be set before the pass runs, since the pass has no other way to recognise the action.
    const auto make = [&](const char* Name) {
        auto* action = new QAction(Root.get());
        action->setObjectName(QString::fromLatin1(Name));
        return action;
    };
    QAction* yMode = make("Action_Modes_SwapYFineMode");
    QAction* yStep = make("Action_Modes_YFine_Increment");
    QAction* xStep = make("Action_Modes_XFine_Reset");
    // Checkable has to come first, as only a checkable action can be checked. The check mark is
    // the input of this rule: the fine step is expected to be enabled only while its mode action
    // is checked and the state is editable.
    yMode->setCheckable(true);
    yMode->setChecked(true);
    ApplyMainWindowActionStates(Root.get(), Editable());
    EXPECT_TRUE(yStep->isEnabled());
    EXPECT_FALSE(xStep->isEnabled());  // no X-fine mode action: off
    TMainWindowStates locked = Editable();
    // Clears E only and leaves L and Mode as they are for an editable project, so the step is
    // disabled by E alone while its mode is still checked. The last part turns this round:
    // editable again, but with the mode unchecked.
    locked.E = false;
    ApplyMainWindowActionStates(Root.get(), locked);
    EXPECT_FALSE(yStep->isEnabled());
    yMode->setChecked(false);
    ApplyMainWindowActionStates(Root.get(), Editable());
    EXPECT_FALSE(yStep->isEnabled());
}

// Kept for a root the pass applies the states to again and again: the tree
// is walked again only after objects came below the root (at any depth) or
// left it, and an object that left is no longer touched.
TEST_F(ActionStates, KeptStatesWalkTheTreeAgainOnlyAfterItChanged) {
    TMainWindowActionStates states;
    TMainWindowStates s = Editable();
    states.Apply(Root.get(), s);
    states.Apply(Root.get(), s);
    EXPECT_EQ(states.Walks(), 1);

    // Three objects arrive between two passes, one of them two widgets deep. They cost a single
    // further walk, so the count goes from 1 to 2.
    auto* panel = new QWidget(Root.get());
    auto* inner = new QWidget(panel);
    auto* removeArea = new QAction(inner);
    removeArea->setObjectName(QStringLiteral("Action_Area_Remove"));
    states.Apply(Root.get(), s);
    EXPECT_EQ(states.Walks(), 2);
    EXPECT_FALSE(removeArea->isEnabled());
    // A changed state is applied to the actions already known. The new action becomes enabled
    // while the count stays at 2, because the tree itself is the same.
    s.A = true;
    states.Apply(Root.get(), s);
    EXPECT_TRUE(removeArea->isEnabled());
    EXPECT_EQ(states.Walks(), 2);

    QWidget elsewhere;
    // Moving the inner widget takes its action along, out of the tree below the root. Clearing A
    // would disable that action if it were still held. It stays enabled, while
    // Action_Goto_AreaStart goes off and so proves that the pass did apply the new state.
    inner->setParent(&elsewhere);
    s.A = false;
    states.Apply(Root.get(), s);
    EXPECT_EQ(states.Walks(), 3);
    EXPECT_TRUE(removeArea->isEnabled());  // no longer below the root
    EXPECT_FALSE(A("Action_Goto_AreaStart")->isEnabled());
}

// The kept states read the provider markers once and again only after one
// changed: a provider that goes between two runs disables its action on the
// next, one that comes back lets the rule decide again.
TEST_F(ActionStates, KeptStatesFollowAProviderThatGoesAndComes) {
    TMainWindowActionStates states;
    const TMainWindowStates s = Editable();
    QAction* insert = A("Action_Edit_Commands_Insert");
    states.Apply(Root.get(), s);
    ASSERT_TRUE(insert->isEnabled());
    SetActionAvailable(insert, false);
    insert->setEnabled(true);  // something else enables it: the next run corrects it
    states.Apply(Root.get(), s);
    EXPECT_FALSE(insert->isEnabled());
    // A second run with nothing changed in between: the action must stay disabled and not fall
    // back to what the rule alone would give.
    states.Apply(Root.get(), s);
    EXPECT_FALSE(insert->isEnabled());
    SetActionAvailable(insert, true);
    states.Apply(Root.get(), s);
    EXPECT_TRUE(insert->isEnabled());
    // Availability is only one of two conditions. The provider is back, but the state no longer
    // allows the action, so it is disabled all the same.
    states.Apply(Root.get(), TMainWindowStates{});  // no project: the rule disables it
    EXPECT_FALSE(insert->isEnabled());
    // Changing a marker does not count as a change of the tree: all five passes of this test share
    // the first walk.
    EXPECT_EQ(states.Walks(), 1);
}

// The kept states run the action rules again only when the states differ or
// an action changed in between: unchanged states on unchanged actions leave
// them alone, and an action someone else set, or clicked, is set back.
TEST_F(ActionStates, KeptStatesRunTheRulesOnlyAfterAChange) {
    TMainWindowActionStates states;
    TMainWindowStates s = Editable();
    QAction* copy = A("Action_Edit_Copy");
    QAction* stop = A("Action_Playback_Stop");
    states.Apply(Root.get(), s);
    states.Apply(Root.get(), s);
    states.Apply(Root.get(), s);
    EXPECT_EQ(states.RulePasses(), 1);
    // Starting point of the next steps: copy is off and stop is checked. Each is then changed from
    // outside to the opposite, so a value that is right afterwards must have been set back by the
    // pass.
    ASSERT_FALSE(copy->isEnabled());
    ASSERT_TRUE(stop->isChecked());

    copy->setEnabled(true);
    states.Apply(Root.get(), s);
    EXPECT_FALSE(copy->isEnabled());
    // Triggering a checkable action toggles it, so a click on the checked stop action unchecks it
    // although playback is still stopped. The next pass has to restore the mark.
    stop->trigger();  // a click takes the check mark away
    ASSERT_FALSE(stop->isChecked());
    states.Apply(Root.get(), s);
    EXPECT_TRUE(stop->isChecked());
    EXPECT_TRUE(A("Action_Playback_Start_NoIcon")->isEnabled());
    // Takes the current count instead of a fixed number, since the corrections above may have cost
    // any number of rule runs. From here the test is exact: no run for unchanged input, and one
    // run after C is set.
    const int passes = states.RulePasses();
    states.Apply(Root.get(), s);
    EXPECT_EQ(states.RulePasses(), passes);

    s.C = true;
    states.Apply(Root.get(), s);
    EXPECT_TRUE(copy->isEnabled());
    EXPECT_EQ(states.RulePasses(), passes + 1);

    // A "Tag" marker set to an impossible value asks for the hint again.
    auto* insert = new QAction(Root.get());
    insert->setObjectName(QStringLiteral("Action_Modes_InsertValuesMode"));
    auto* variant = new QAction(Root.get());
    variant->setObjectName(QStringLiteral("Action_Modes_InsertValuesMode_Default"));
    variant->setToolTip(QStringLiteral("first"));
    states.Apply(Root.get(), s);
    EXPECT_TRUE(insert->toolTip().endsWith(QStringLiteral("first")));
    // The variant's new hint alone does not reach the mode action, which keeps showing "first"
    // after the next pass. Code that changes such a hint has to change the mode action's "Tag" as
    // well, as done below.
    variant->setToolTip(QStringLiteral("second"));
    states.Apply(Root.get(), s);
    EXPECT_TRUE(insert->toolTip().endsWith(QStringLiteral("first")));
    insert->setProperty("Tag", -1);
    states.Apply(Root.get(), s);
    EXPECT_TRUE(insert->toolTip().endsWith(QStringLiteral("second")));
}

TEST_F(ActionStates, MenusWidgetsAndHiddenEntriesFollowTheirNames) {
    auto* menu = new QMenu(Root.get());
    menu->setObjectName(QStringLiteral("MI_Main_Project"));
    // Disabled by hand so that the enabled state expected below can only come from the pass. It is
    // expected even for a default state, so this menu opens without a project. The rule finds the
    // menu by its own object name but acts on its menu action.
    menu->menuAction()->setEnabled(false);
    auto* button = new QPushButton(Root.get());
    button->setObjectName(QStringLiteral("scButton_Playmode"));
    auto* multihead = new QAction(Root.get());
    multihead->setObjectName(QStringLiteral("Action_Multihead_HeadsToShow"));
    auto* unknown = new QAction(Root.get());
    unknown->setObjectName(QStringLiteral("Action_NotARuleOfThePass"));
    // Starts disabled to show that the pass leaves names without a rule alone: code that simply
    // enabled whatever it met would be caught here.
    unknown->setEnabled(false);
    ApplyMainWindowActionStates(Root.get(), TMainWindowStates{});
    EXPECT_TRUE(menu->menuAction()->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(multihead->isVisible());
    EXPECT_FALSE(unknown->isEnabled());  // untouched
    ApplyMainWindowActionStates(Root.get(), Editable());
    EXPECT_TRUE(button->isEnabled());
}

}  // namespace

namespace {

// Actions made below Root with a hint each ("hint of <name>").
std::map<std::string, QAction*> MakeActions(QObject* Root, std::initializer_list<const char*> Names) {
    std::map<std::string, QAction*> made;
    for (const char* name : Names) {
        // The text is the name as well, so a tool tip that begins with the action's own text can
        // be told from one that starts with a hint. Each hint names its action, which shows from
        // which variant a tool tip was copied.
        auto* action = new QAction(QString::fromLatin1(name), Root);
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(QStringLiteral("hint of ") + QString::fromLatin1(name));
        action->setCheckable(true);
        made[name] = action;
    }
    return made;
}

TEST(ActionStateVariants, ModeActionsStandForTheVariantInForce) {
    QWidget root;
    // The map is read with [] below, which would insert a null pointer for an unknown name. A name
    // used in this test must therefore be in this list.
    auto a = MakeActions(
        &root, {"Action_Modes_ASC", "Action_Modes_ASC_Off", "Action_Modes_ASC_Single", "Action_Modes_ASC_On",
                "Action_Modes_ChangeValues", "Action_Modes_ChangeValues_ADD", "Action_Modes_ChangeValues_MUL",
                "Action_Modes_InsertValuesMode", "Action_Modes_InsertValuesMode_Default",
                "Action_Modes_InsertValuesMode_Actual", "Action_Modes_InsertValuesMode_PrevCommand",
                "Action_Modes_InsertValuesInterpolationMode", "Action_Modes_InsertValuesInterpolationMode_PrevCommand",
                "Action_Modes_InsertValuesInterpolationMode_Linear",
                "Action_Modes_InsertValuesInterpolationMode_Hermite_Manual", "Action_Modes_EditparametersMode",
                "Action_EditParametersMode_XYZRedGreenBlue", "Action_EditParametersMode_YGreen",
                "Action_ShortCut_Modes_Toggle_EditparametersMode"});
    // Set before the first pass because the shortcut becomes part of the tool tip: the variant's
    // hint is followed by two spaces and "[F2]".
    a["Action_Modes_ASC"]->setShortcut(QKeySequence(Qt::Key_F2));
    a["Action_Modes_ASC_Single"]->setChecked(true);
    a["Action_Modes_ChangeValues_ADD"]->setChecked(true);
    // Both variants can be checked at once because MakeActions puts them into no exclusive group.
    // The pass has to settle the conflict itself.
    a["Action_Modes_ChangeValues_MUL"]->setChecked(true);
    TMainWindowStates s;
    // The numbers choose the variant to be checked: 2 gives PrevCommand here, and 5 gives
    // Hermite_Manual for the interpolation. The pass is expected to check the mode action too and
    // to uncheck the other variants.
    s.InsertValuesMode = 2;
    s.InsertValuesInterpolationMode = 5;
    s.EditParametersMode = epmValue_1;
    ApplyMainWindowActionStates(&root, s);

    EXPECT_TRUE(a["Action_Modes_ASC"]->isChecked());
    EXPECT_EQ(a["Action_Modes_ASC"]->toolTip(), QStringLiteral("hint of Action_Modes_ASC_Single  [F2]"));
    // ADD wins over MUL, which is unchecked; the mode is unchecked with ADD.
    EXPECT_FALSE(a["Action_Modes_ChangeValues_MUL"]->isChecked());
    EXPECT_FALSE(a["Action_Modes_ChangeValues"]->isChecked());
    EXPECT_TRUE(a["Action_Modes_ChangeValues"]->toolTip().startsWith("hint of Action_Modes_ChangeValues_ADD"));

    EXPECT_TRUE(a["Action_Modes_InsertValuesMode"]->isChecked());
    EXPECT_TRUE(a["Action_Modes_InsertValuesMode_PrevCommand"]->isChecked());
    EXPECT_FALSE(a["Action_Modes_InsertValuesMode_Default"]->isChecked());
    EXPECT_EQ(a["Action_Modes_InsertValuesMode"]->toolTip(),
              QStringLiteral("Action_Modes_InsertValuesMode   \r\nhint of Action_Modes_InsertValuesMode_PrevCommand"));

    EXPECT_TRUE(a["Action_Modes_InsertValuesInterpolationMode"]->isChecked());
    EXPECT_TRUE(a["Action_Modes_InsertValuesInterpolationMode_Hermite_Manual"]->isChecked());
    EXPECT_FALSE(a["Action_Modes_InsertValuesInterpolationMode_Linear"]->isChecked());

    EXPECT_TRUE(a["Action_EditParametersMode_YGreen"]->isChecked());
    EXPECT_FALSE(a["Action_EditParametersMode_XYZRedGreenBlue"]->isChecked());
    EXPECT_EQ(a["Action_Modes_EditparametersMode"]->toolTip(),
              QStringLiteral("hint of Action_ShortCut_Modes_Toggle_EditparametersMode\r\nhint of "
                             "Action_EditParametersMode_YGreen"));

    // The ASC action is rewritten only when a handler resets its marker;
    // out-of-range modes fall back to the defaults.
    a["Action_Modes_ASC_Single"]->setChecked(false);
    // The variant in force is now Off, yet the next pass still leaves the ASC action checked from
    // before. Only after "Tag" is set to 1 does the pass read the variants again, uncheck the
    // action and take over the hint of Off.
    a["Action_Modes_ASC_Off"]->setChecked(true);
    s.InsertValuesMode = 7;
    // With 1 the interpolation mode action is expected to lose the check mark that it got with 5
    // in the first pass.
    s.InsertValuesInterpolationMode = 1;
    ApplyMainWindowActionStates(&root, s);
    EXPECT_TRUE(a["Action_Modes_ASC"]->isChecked());
    a["Action_Modes_ASC"]->setProperty("Tag", 1);
    ApplyMainWindowActionStates(&root, s);
    EXPECT_FALSE(a["Action_Modes_ASC"]->isChecked());
    EXPECT_TRUE(a["Action_Modes_ASC"]->toolTip().startsWith("hint of Action_Modes_ASC_Off"));
    EXPECT_FALSE(a["Action_Modes_InsertValuesMode"]->isChecked());
    EXPECT_TRUE(a["Action_Modes_InsertValuesMode_Default"]->isChecked());
    EXPECT_FALSE(a["Action_Modes_InsertValuesInterpolationMode"]->isChecked());
}

TEST(ActionStateVariants, ContinueToggleShowsTheStateInForce) {
    QWidget root;
    auto a = MakeActions(
        &root, {"Action_Playback_Continue_Toggle", "Action_Playback_Continue_ON", "Action_Playback_Continue_OFF"});
    TMainWindowStates s;
    ApplyMainWindowActionStates(&root, s);
    EXPECT_FALSE(a["Action_Playback_Continue_Toggle"]->isChecked());
    EXPECT_EQ(a["Action_Playback_Continue_Toggle"]->toolTip(), QStringLiteral("hint of Action_Playback_Continue_OFF"));
    s.ContinueIgnoreNext = true;
    ApplyMainWindowActionStates(&root, s);
    EXPECT_TRUE(a["Action_Playback_Continue_Toggle"]->isChecked());
    EXPECT_EQ(a["Action_Playback_Continue_Toggle"]->toolTip(), QStringLiteral("hint of Action_Playback_Continue_ON"));
    // A negative marker rewrites the hint without a change of the flag.
    a["Action_Playback_Continue_Toggle"]->setToolTip(QString());
    a["Action_Playback_Continue_Toggle"]->setProperty("Tag", -1);
    // The flag is still true from the pass before and the hint was emptied above, so the ON hint
    // can only be back if this pass wrote it again.
    ApplyMainWindowActionStates(&root, s);
    EXPECT_EQ(a["Action_Playback_Continue_Toggle"]->toolTip(), QStringLiteral("hint of Action_Playback_Continue_ON"));
}

TEST(ActionStateVariants, WindowsMenuEntriesFollowTheirWindows) {
    QWidget root;
    auto* menu = new QMenu(&root);
    menu->setObjectName(QStringLiteral("MI_Main_Windows"));
    QWidget tool;  // a top-level window
    tool.setWindowTitle(QStringLiteral("Tool"));
    QAction* entry = menu->addAction(QStringLiteral("Tool"));
    // The entry refers to its window through "Tag", which holds a plain QObject pointer. The
    // variant does not notice when the window is deleted, so the window has to live as long as
    // passes run over the menu.
    entry->setProperty("Tag", QVariant::fromValue<QObject*>(&tool));
    auto* sub = new QMenu(menu);
    entry->setMenu(sub);
    std::map<std::string, QAction*> cmd;
    for (const char* text :
         {"Activate / Show [Tool]", "Hide [Tool]", "Dock [Tool] to Tools", "Un-Dock [Tool] from Tools"}) {
        cmd[text] = sub->addAction(QString::fromLatin1(text));
        // All four commands carry the same window and no object name, so only their text tells
        // them apart. The wording is therefore part of what the rules depend on.
        cmd[text]->setProperty("Tag", QVariant::fromValue<QObject*>(&tool));
    }
    // Has no "Tag" at first, so the pass must not even make it checkable. Further down it is given
    // a window and has to follow that one.
    QAction* plain = menu->addAction(QStringLiteral("No window"));

    // Kept states: the checks follow the windows while the states stay.
    TMainWindowActionStates states;
    states.Apply(&root, TMainWindowStates{});
    EXPECT_FALSE(entry->isChecked());
    EXPECT_FALSE(cmd["Activate / Show [Tool]"]->isChecked());
    EXPECT_TRUE(cmd["Hide [Tool]"]->isChecked());
    EXPECT_TRUE(cmd["Un-Dock [Tool] from Tools"]->isChecked());
    EXPECT_FALSE(cmd["Dock [Tool] to Tools"]->isChecked());
    EXPECT_FALSE(plain->isCheckable());

    // The states passed in stay the same throughout this test. The changed check marks show that
    // the windows are looked at again even when the states give no reason to run the rules.
    tool.show();
    states.Apply(&root, TMainWindowStates{});
    EXPECT_TRUE(entry->isChecked());
    EXPECT_TRUE(cmd["Activate / Show [Tool]"]->isChecked());
    EXPECT_FALSE(cmd["Hide [Tool]"]->isChecked());
    // A minimized window counts as hidden: the entry loses its mark and "Hide" is checked, just as
    // before the window was first shown.
    tool.showMinimized();
    states.Apply(&root, TMainWindowStates{});
    EXPECT_FALSE(entry->isChecked());
    EXPECT_TRUE(cmd["Hide [Tool]"]->isChecked());

    // An entry added later, and one that is given its window later.
    QWidget other;
    QAction* late = menu->addAction(QStringLiteral("Other"));
    late->setProperty("Tag", QVariant::fromValue<QObject*>(&other));
    other.show();
    states.Apply(&root, TMainWindowStates{});
    EXPECT_TRUE(late->isChecked());
    // The window is already visible when the entry gets it, so nothing about the window changes
    // between the two passes. The new "Tag" alone has to make the entry checkable and checked.
    plain->setProperty("Tag", QVariant::fromValue<QObject*>(&other));
    states.Apply(&root, TMainWindowStates{});
    EXPECT_TRUE(plain->isChecked());
}

}  // namespace
