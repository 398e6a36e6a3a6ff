// The command-list manager's selection, actual command and groups.

#include "project/CommandList_Manager.h"

#include "CommandModelFixture.h"
#include "foundation/Global_StartupManager.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"

#include <QRect>

#include <set>

using namespace cmdtest;

namespace {

// The multitrack control with what selection asks of it.
class TSelectionTestControl : public TQuietMehrSpurControl, public TMehrSpurControlSelection {
public:
    // The control itself plays the selection interface, so a test steers the manager's selection
    // code by writing the fields below and reads back what the manager asked for.
    TMehrSpurControlSelection* SelectionControl() override { return this; }
    // SelectAllInArea treats a band that reaches this position as running to the end; the
    // user-marker case passes exactly 100 * Sec for that reason.
    int64_t MaxPos = 100 * Sec;
    // While true, DeleteAllSelected gives up before it shows its question.
    bool Locked = false;
    bool MarkerAtMouse = false;
    int64_t MarkerPos = 0;
    // Empty means that no track is selected, and then the manager does not limit a selection to
    // particular tracks.
    std::set<int> SelectedTrackAddresses;
    // Stays -1 until the manager makes a track the actual one.
    int ActualTrackAddress = -1;
    int HoldReleases = 0;

    int64_t MaxPosition() override { return MaxPos; }
    // Counts the calls that end the hold; a call that starts it adds 0.
    void SetMehrSpurModusOnHold(bool Value) override { HoldReleases += Value ? 0 : 1; }
    // The class is ignored and just the address kept, so a test can compare it with the address of
    // the command made actual.
    void SetActualSpurControlOfClassAndAddress(const TClassRef&, int Address) override { ActualTrackAddress = Address; }
    bool SpurBearbeitungsModusLocked() override { return Locked; }
    QString Actual_DragDropFileName() override { return {}; }
    // Position is overwritten even when the answer is false, so a caller has to go by the returned
    // flag and not by a changed position.
    bool UserMarkerAtMouse(int64_t& Position) override {
        Position = MarkerPos;
        return MarkerAtMouse;
    }
    // The class plays no part: selecting address 0 covers a test command and a raster command on
    // it alike.
    bool ExistsSelectedTrackOfClassAndAddress(const TClassRef&, int Address) override {
        return SelectedTrackAddresses.count(Address) > 0;
    }
    bool ExistsAnySelectedTrack() override { return !SelectedTrackAddresses.empty(); }

    // Every address counts as having a track, so commands can be made at any address without
    // building tracks first.
    bool ExistsTrackOfClassAndAddress(const TClassRef&, int) override { return true; }
};

using TSelectionTestProject = TProjectWithControl<TSelectionTestControl>;

// The smallest track that can be passed to Selected_MoveAddress. Its pixel conversions all give 0,
// so it suits tests that do not depend on pixels.
class TSelectionTrack : public TBaseCustomSpurControl {
public:
    const TClassRef& SpurClass() const override { return TCustomSpurControl_ClassRef; }
    int64_t PixelToPosition(int, bool) override { return 0; }
    int PositionToPixel(int64_t, bool) override { return 0; }
    int PositionToPixel(double, bool) override { return 0; }
    bool BehaltePositionImFenster(int64_t, bool, bool) override { return false; }
};

// One entry for each OnUndoMerken call, in call order, so a test can check the step before an
// action separately from the one after it.
struct TUndoStep {
    QString Infos;
    bool IsBeforeAction;
    bool SaveAsDeleted;
    // Not an argument of the callback: it is read from the global access counter at the moment the
    // step is recorded.
    bool HeldExclusively;
};

// Keys, single mode and the message answer are plain fields. The installed functions read them on
// each call through the captured fixture, so a test can change them between two manager calls.
class CommandListSelectionTest : public ManagerModelTest<TSelectionTestProject> {
protected:
    bool SingleMode = false;
    bool Ctrl = false;
    bool Alt = false;
    // With this starting answer DeleteAllSelected leaves the commands alone; a test sets
    // CommandListMessageBoxOK to let it go ahead.
    int MessageAnswer = 2;
    std::vector<QString> Questions;
    std::vector<TUndoStep> UndoSteps;
    QString Caption;
    QString Hint;
    // Starts at a value that none of the expected results uses, so an untouched index can be told
    // from a set one.
    int ImageIndex = -1;

    void SetUp() override {
        CommandModelTest::SetUp();
        // Clears the flag and keeps its former value in one step, so that the value can be put
        // back later.
        WasFormClosed = ApplicationFormClosed.exchange(false);
        // Works on a copy of the current table and replaces one function, so the other services
        // stay as they were set up before.
        TWindowLayerServices W = WindowLayerServices();
        // Answers at once instead of opening a dialog, and keeps the text so a test can check both
        // the wording and how often it was asked.
        W.MessageBox = [this](const QString& Text, const QString&, int, int) {
            Questions.push_back(Text);
            return MessageAnswer;
        };
        SetWindowLayerServices(W);
        TEditModeServices S = EditModeServices();
        S.SingleModeActive = [this] { return SingleMode; };
        S.CtrlPressed = [this] { return Ctrl; };
        S.AltPressed = [this] { return Alt; };
        // Each call overwrites the three fields, so they show the latest texts and not a history.
        S.SetGroupActionTexts = [this](const QString& C, const QString& H, int I) {
            Caption = C;
            Hint = H;
            ImageIndex = I;
        };
        SetEditModeServices(S);
        // The manager comes after both service tables are installed, so anything it asks, even
        // while it is being built, reaches the functions above.
        Manager = std::make_unique<TCommandListmanager>(&Project);
        Manager->OnUndoMerken = [this](const QString& Infos, bool Before, bool, bool Deleted) {
            // The third argument of the callback is left out of the record. The counter has to be
            // read here, because by the time the manager call returns the exclusive access may
            // already be released.
            UndoSteps.push_back({Infos, Before, Deleted, ExclusiveCommandAccessCounter.load() > 0});
        };
    }
    // Puts the commands into a new group (outermost for them).
    void Group(std::initializer_list<TCustomCommand*> Commands, int ID) {
        // The access lasts until the function returns, so all members get the ID under one access
        // and not one by one.
        TCommandAccess Access(Manager.get(), true);
        for (TCustomCommand* C : Commands) C->AddGroupID(ID);
    }
    // Grouped commands bring their whole group along unless SingleMode is set, so the result can
    // be larger than the list passed in. MultiSelect stays on afterwards.
    void SelectOnly(std::initializer_list<TCustomCommand*> Commands) {
        Manager->UnSelectAll(nullptr);
        // Must come before the loop: without multi-select each SetSelected would replace the one
        // before, and the last command alone would remain.
        Manager->MultiSelect = true;
        for (TCustomCommand* C : Commands) C->SetSelected(true);
    }
    // Returns a set, so the comparisons do not depend on the order of selection. A command listed
    // twice would be folded into one; where the number matters, tests ask SelectedCommandsCount.
    std::set<TCustomCommand*> Selection() {
        std::set<TCustomCommand*> Result;
        for (int I = 0; I < Manager->SelectedCommandsCount(); ++I) Result.insert(Manager->GetSelectedCommands(I));
        return Result;
    }
};

}  // namespace

// Both rounds select and unselect B, the middle member. Normally that covers A, B and C; in single
// mode it covers B alone, although the group itself still exists.
TEST_F(CommandListSelectionTest, SelectingOneMemberSelectsItsGroupUnlessSingleMode) {
    TCustomCommand* A = Make(0, 0);
    TCustomCommand* B = Make(1, 0);
    TCustomCommand* C = Make(2, 0);
    TCustomCommand* Other = Make(3, 0);
    Group({A, B, C}, 4);
    struct {
        bool SingleMode;
        std::set<TCustomCommand*> AfterSelect;
        std::set<TCustomCommand*> AfterUnSelect;
    } const Cases[] = {
        {false, {A, B, C}, {}},
        {true, {B}, {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.SingleMode);
        SingleMode = Case.SingleMode;
        Manager->UnSelectAll(nullptr);
        // Set again in each round so that the group members can be selected side by side.
        Manager->MultiSelect = true;
        B->SetSelected(true);
        EXPECT_EQ(Selection(), Case.AfterSelect);
        // The selected command is the one SetSelected was called on, not a member that came along
        // with the group. Unselecting it leaves null.
        EXPECT_EQ(Manager->SelectedCommand(), B);
        B->SetSelected(false);
        EXPECT_EQ(Selection(), Case.AfterUnSelect);
        EXPECT_EQ(Manager->SelectedCommand(), nullptr);
    }
    // Unselecting any member unselects the whole group.
    SingleMode = false;
    // A brings B and C with it, so four commands are selected here. Unselecting C, which was not
    // selected directly, takes all three members out and leaves Other.
    SelectOnly({A, Other});
    C->SetSelected(false);
    EXPECT_EQ(Selection(), (std::set<TCustomCommand*>{Other}));
    // Without multi-select a new selection replaces the old one.
    Manager->MultiSelect = false;
    // Selecting A still selects its whole group; Other then replaces all three members, not just
    // A.
    A->SetSelected(true);
    Other->SetSelected(true);
    EXPECT_EQ(Selection(), (std::set<TCustomCommand*>{Other}));
}

// Also covers the statistics by class: the selection holds one command of each of two classes, so
// the valid class indexes are 0 and 1.
TEST_F(CommandListSelectionTest, UnSelectAllKeepsTheExcludedClass) {
    TCustomCommand* A = Make(0, 0);
    TCustomCommand* Ch = Make<TChannelCommand>(1, 2 * Sec);
    SelectOnly({A, Ch});
    EXPECT_EQ(Manager->SelectedCommandsCount(), 2);
    EXPECT_EQ(Manager->SelectedCommandsClassTypesCount(), 2);
    EXPECT_EQ(Manager->SelectedCommandsClassTypesNumberOfClassType(TChannelCommand::Class()), 1);
    // False because the channel command's class is not in the list; the check goes by the exact
    // class, and the next one passes once both classes are named.
    EXPECT_FALSE(Manager->SelectedCommandsClassTypesOnlyContainsClassTypes({&TTestCommand::Class()}));
    EXPECT_TRUE(
        Manager->SelectedCommandsClassTypesOnlyContainsClassTypes({&TTestCommand::Class(), &TChannelCommand::Class()}));
    EXPECT_EQ(&Manager->SelectedCommandsClassTypes(1), &TChannelCommand::Class());
    // An index outside 0 .. 1 falls back to the base command class instead of failing. The classes
    // are compared by address, since a class is identified by its one class object.
    EXPECT_EQ(&Manager->SelectedCommandsClassTypes(-1), &TCustomCommand::Class());
    EXPECT_EQ(&Manager->SelectedCommandsClassTypes(2), &TCustomCommand::Class());

    // The argument names the class that stays selected; null, as used elsewhere, clears
    // everything.
    Manager->UnSelectAll(&TChannelCommand::Class());
    EXPECT_FALSE(A->Selected());
    EXPECT_TRUE(Ch->Selected());
    EXPECT_EQ(Manager->SelectedCommandsCount(), 1);
    EXPECT_EQ(Manager->GetSelectedCommands(0), Ch);
    // An index past the end gives null, so a caller can test the result instead of the count.
    EXPECT_EQ(Manager->GetSelectedCommands(1), nullptr);
    TSelCommandSearchStruct Search;
    // The search for the test command class returns the channel command, so it is wider than the
    // exact class match of the statistics above. The raster class finds nothing.
    EXPECT_EQ(Manager->FindFirstSelectedCommand(&TTestCommand::Class(), Search), Ch);
    // Search carries the position from the first call to the next, so the same struct must be
    // passed on.
    EXPECT_EQ(Manager->FindNextSelectedCommand(Search), nullptr);
    EXPECT_EQ(Manager->FindFirstSelectedCommand(&TRasterCommand::Class(), Search), nullptr);
}

// A covers 0 .. 2 s and B 1 .. 3 s, so they overlap and merge into 0 .. 3 s. C at 10 .. 11 s stays
// apart, which makes two areas for three commands.
TEST_F(CommandListSelectionTest, SelectedAreasFollowTheSelection) {
    TCustomCommand* A = Make(0, 0, 2 * Sec);
    TCustomCommand* B = Make(1, Sec, 2 * Sec);
    TCustomCommand* C = Make(2, 10 * Sec, Sec);
    SelectOnly({A, B, C});
    EXPECT_EQ(Manager->SelectedCommandsCount(), 3);
    // Held as a reference on purpose: the later checks read the same list again and see it change
    // with the commands and the selection.
    TInt64AreasSortedList& Areas = Manager->SelectedAreasList();
    ASSERT_EQ(Areas.AreaCount(), 2);
    EXPECT_EQ(Areas.GetArea(0).MaxPos, 3 * Sec);
    EXPECT_EQ(Areas.GetArea(1).MinPos, 10 * Sec);
    // The end of C, 10 s + 1 s, is the latest among the selected commands.
    EXPECT_EQ(Manager->SelectedCommands_MaxPosition(0), 11 * Sec);
    // A starts at 0, which is earlier than the 5 s passed in, so 0 is the result.
    EXPECT_EQ(Manager->SelectedCommands_MinStartZeit(5 * Sec), 0);
    // A moved command moves its area with the next rebuild.
    {
        // The inner block releases the access before the areas are read again; the rebuild depends
        // on that.
        TCommandAccess Access(Manager.get(), true);
        C->SetStartZeit(20 * Sec);
    }
    EXPECT_EQ(Areas.GetArea(1).MinPos, 20 * Sec);
    Manager->UnSelectAll(nullptr);
    EXPECT_EQ(Areas.AreaCount(), 0);
}

// A command is taken when any part of it lies in the band; it need not fit inside. For the band
// 1.5 .. 2.6 s, B (2 .. 3 s) and D (2.5 .. 4 s) are touched, while A ended at 1 s.
TEST_F(CommandListSelectionTest, SelectAllInAreaTakesWhatTheRubberBandTouches) {
    TCustomCommand* A = Make(0, 0);                             // 0 .. 1 s
    TCustomCommand* B = Make(0, 2 * Sec);                       // 2 .. 3 s
    TCustomCommand* C = Make(1, 5 * Sec);                       // 5 .. 6 s
    TCustomCommand* D = Make(1, 25 * Sec / 10, 15 * Sec / 10);  // 2.5 .. 4 s
    using TSet = std::set<TCustomCommand*>;
    // In the last case the band reaches the control's MaxPos while the marker is at the mouse, so
    // the selection starts at the marker: of the commands, C (5 .. 6 s) alone lies beyond 4.5 s,
    // and D has ended at 4 s.
    struct {
        const char* Name;
        int64_t Left, Right;
        std::set<int> SelectedTracks;
        bool MarkerAtMouse;
        TSet Expected;
    } const Cases[] = {
        {"middle", 15 * Sec / 10, 26 * Sec / 10, {}, false, {B, D}},
        {"end inside the band", Sec / 2, 15 * Sec / 10, {}, false, {A}},
        {"long command reaching in", 35 * Sec / 10, 45 * Sec / 10, {}, false, {D}},
        {"empty stretch", 7 * Sec, 9 * Sec, {}, false, {}},
        {"only selected tracks", 0, 10 * Sec, {1}, false, {C, D}},
        {"to the end from the user marker", 0, 100 * Sec, {}, true, {C}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Project.Control.SelectedTrackAddresses = Case.SelectedTracks;
        Project.Control.MarkerAtMouse = Case.MarkerAtMouse;
        Project.Control.MarkerPos = 45 * Sec / 10;
        // Turned off before each case so that the check below shows SelectAllInArea turning it on
        // itself.
        Manager->MultiSelect = false;
        Manager->SelectAllInArea(Case.Left, Case.Right);
        EXPECT_EQ(Selection(), Case.Expected);
        EXPECT_TRUE(Manager->MultiSelect);
    }
    // Ctrl adds to the selection.
    Project.Control.SelectedTrackAddresses.clear();
    Project.Control.MarkerAtMouse = false;
    Ctrl = true;
    // The last case left C selected. The band 0 .. 0.5 s touches A, and with Ctrl held C is kept
    // as well.
    Manager->SelectAllInArea(0, Sec / 2);
    EXPECT_EQ(Selection(), (TSet{A, C}));
}

// Address 0 holds A and R, address 1 holds B, so the track limit and the class limit can be told
// apart.
TEST_F(CommandListSelectionTest, SelectAllHonoursSelectedTracksAndClass) {
    TCustomCommand* A = Make(0, 0);
    TCustomCommand* R = Make<TRasterCommand>(0, 2 * Sec);
    TCustomCommand* B = Make(1, 0);
    using TSet = std::set<TCustomCommand*>;
    // Null stands for all classes, and with no track selected every address takes part.
    Manager->SelectAll(nullptr);
    EXPECT_EQ(Selection(), (TSet{A, R, B}));
    Manager->UnSelectAll(nullptr);
    Project.Control.SelectedTrackAddresses = {0};
    // Both limits apply together: A is on the selected track but of another class, and B is on
    // another track.
    Manager->SelectAll(&TRasterCommand::Class());
    EXPECT_EQ(Selection(), (TSet{R}));
    Manager->SelectAll(nullptr);
    EXPECT_EQ(Selection(), (TSet{A, R}));
}

// Addresses 3 and 5 differ, so the address noted by the control shows which command's track was
// made actual.
TEST_F(CommandListSelectionTest, ActualCommandFollowsTheSelectedCommand) {
    TCustomCommand* A = Make(3, 0);
    TCustomCommand* B = Make(5, Sec);
    std::vector<TCommandListmanager*> Changes;
    Manager->OnActualCommandChanged = [&](TCommandListmanager* Sender) { Changes.push_back(Sender); };

    // A new selected command becomes the actual one when there is none.
    Manager->MultiSelect = true;
    A->SetSelected(true);
    EXPECT_EQ(Manager->ActualCommand(), A);
    EXPECT_EQ(Changes, std::vector<TCommandListmanager*>{Manager.get()});
    EXPECT_EQ(Project.Control.ActualTrackAddress, 3);
    // Checks for at least one release, leaving open how often the manager ends the hold.
    EXPECT_GE(Project.Control.HoldReleases, 1);

    // A selected actual command becomes the selected command.
    B->SetSelected(true);
    // Selecting B does not take over, because A already is the actual command; it needs the
    // explicit call below.
    EXPECT_EQ(Manager->ActualCommand(), A);
    Manager->SetActualCommand(B);
    EXPECT_EQ(Project.Control.ActualTrackAddress, 5);
    EXPECT_EQ(Changes.size(), 2u);
    // Setting the command that already is the actual one sends no second notification.
    Manager->SetActualCommand(B);
    EXPECT_EQ(Changes.size(), 2u);

    // No notification while updates are suspended.
    Manager->SetUpdateCommands_Mode(false);
    // The change itself takes effect while updates are off; only the notification is dropped.
    // Switching updates back on does not send it later, so the count stays 2.
    Manager->SetActualCommand(nullptr);
    Manager->SetUpdateCommands_Mode(true);
    EXPECT_EQ(Changes.size(), 2u);
    EXPECT_EQ(Manager->ActualCommand(), nullptr);

    // A deleted actual command reads as null, and cannot be made actual.
    Manager->SetActualCommand(A);
    {
        // The access is kept open across the checks so that no rebuild can free A while it is
        // still passed to the manager.
        TCommandAccess Access(Manager.get(), true);
        A->DeleteCommand();
        EXPECT_EQ(Manager->ActualCommand(), nullptr);
        // Still in its list until the rebuild frees it, but no longer eligible.
        Manager->SetActualCommand(A);
        EXPECT_EQ(Manager->ActualCommand(), nullptr);
    }
    // With the access closed A may be gone, so the manager is asked and the pointer is no longer
    // used.
    EXPECT_EQ(Manager->ActualCommand(), nullptr);
    // The handler refers to the local Changes, which ends with this test while the manager lives
    // on until the fixture is torn down.
    Manager->OnActualCommandChanged = nullptr;
}

// Grouping needs at least two selected commands that do not already form one group. B alone brings
// C along, which makes two commands, but they are one group and can just be ungrouped.
TEST_F(CommandListSelectionTest, GroupQueriesFollowTheSelection) {
    TCustomCommand* A = Make(0, 0);
    TCustomCommand* B = Make(1, 0);
    TCustomCommand* C = Make(2, 0);
    TCustomCommand* Loose = Make(3, 0);
    Group({B, C}, 0);
    // CanUnGroup is checked against IsGroup too: a group together with a loose command can be
    // grouped further but not ungrouped.
    struct {
        const char* Name;
        std::initializer_list<TCustomCommand*> Selected;
        bool CanGroup;
        bool IsGroup;
    } const Cases[] = {
        {"nothing", {}, false, false},
        {"one command", {Loose}, false, false},
        {"two loose commands", {A, Loose}, true, false},
        {"a group", {B}, false, true},
        {"group and a loose command", {Loose, B}, true, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        SelectOnly(Case.Selected);
        EXPECT_EQ(Manager->CanGroup(), Case.CanGroup);
        EXPECT_EQ(Manager->IsSelectedAGroup(), Case.IsGroup);
        EXPECT_EQ(Manager->CanUnGroup(), Case.IsGroup);
    }
    TSortedCommandListSearchStruct Search;
    std::set<TCustomCommand*> Members;
    // The search returns the command it started from as well, so starting at C gives both B and C.
    for (TCustomCommand* M = Manager->FindFirstGroupedCommand(C, Search, false); M;
         M = Manager->FindNextGroupedCommand(Search))
        Members.insert(M);
    EXPECT_EQ(Members, (std::set<TCustomCommand*>{B, C}));
    // A command without a group has no grouped commands, whichever value the last argument has.
    EXPECT_EQ(Manager->FindFirstGroupedCommand(Loose, Search, false), nullptr);
    EXPECT_EQ(Manager->FindFirstGroupedCommand(Loose, Search, true), nullptr);
}

// The IDs 0, 1 and 3 are in use, so the new group gets 2, filling the gap instead of taking 4.
TEST_F(CommandListSelectionTest, BuildGroupTakesTheLowestFreeIDAndUnGroupDissolvesIt) {
    TCustomCommand* A = Make(0, 0);
    TCustomCommand* B = Make(1, 0);
    TCustomCommand* C = Make(2, 0);
    TCustomCommand* D = Make(3, 0);
    TCustomCommand* E = Make(4, 0);
    TCustomCommand* F = Make(5, 0);
    Group({A, B}, 0);
    // A second ID on the same commands makes a group around the first one. TopGroupID gives the
    // outermost, here 1.
    Group({A, B}, 1);
    Group({C, D}, 3);
    // B brings A with it through their group, so BuildGroup works on four commands and not three.
    SelectOnly({B, E, F});
    Manager->BuildGroup(true, "");
    for (TCustomCommand* X : {A, B, E, F}) EXPECT_EQ(X->TopGroupID(), 2);
    EXPECT_EQ(C->TopGroupID(), 3);
    // One step is recorded before the change and one after it.
    ASSERT_EQ(UndoSteps.size(), 2u);
    EXPECT_EQ(UndoSteps[0].Infos, "Grouped selected commands");
    EXPECT_TRUE(UndoSteps[0].IsBeforeAction);
    EXPECT_FALSE(UndoSteps[1].IsBeforeAction);
    // Starting values that are no possible result, so the checks show that the call wrote both
    // numbers.
    int Min = -5, Max = -5;
    // With true the selected commands alone count: A and B carry 0, 1 and 2, E and F carry 2. With
    // false the ID 3 of C and D is included.
    EXPECT_TRUE(Manager->GetMinMaxGroupIDs(Min, Max, true));
    EXPECT_EQ(std::make_pair(Min, Max), std::make_pair(0, 2));
    EXPECT_TRUE(Manager->GetMinMaxGroupIDs(Min, Max, false));
    EXPECT_EQ(std::make_pair(Min, Max), std::make_pair(0, 3));
    EXPECT_EQ(CountLog("GetMinMaxGroupIDs(All): 0 .. 3"), 1);

    // Ungrouping removes the outer group only, under exclusive access.
    UndoSteps.clear();
    Manager->UnGroup();
    // A falls back to the group it had before, while E had no other group and reads -1.
    EXPECT_EQ(A->TopGroupID(), 1);
    EXPECT_EQ(E->TopGroupID(), -1);
    ASSERT_EQ(UndoSteps.size(), 2u);
    EXPECT_EQ(UndoSteps[0].Infos, "Ungrouped selected commands");
    EXPECT_TRUE(UndoSteps[0].HeldExclusively);
    // Selecting B selected A with it; the group of both is dissolved totally.
    UndoSteps.clear();
    SelectOnly({A});
    Manager->TotalUnGroup();
    // UnGroup takes one level per call; TotalUnGroup removes both remaining levels, 0 and 1, at
    // once.
    EXPECT_EQ(A->GroupIDCount(), 0);
    EXPECT_EQ(B->GroupIDCount(), 0);
    EXPECT_EQ(UndoSteps.front().Infos, "Total-ungrouped selected commands (with subgroups)");
    // Not a group: nothing to ungroup, no undo step.
    UndoSteps.clear();
    // E and F are loose again since the ungrouping above, so two commands are selected but they
    // form no group.
    SelectOnly({E, F});
    Manager->UnGroup();
    EXPECT_TRUE(UndoSteps.empty());
    Manager->UnSelectAll(nullptr);
    // An empty selection returns false and is logged as a normal outcome, not as an error.
    EXPECT_FALSE(Manager->GetMinMaxGroupIDs(Min, Max, true));
    EXPECT_EQ(CountLog("OK (no selected commands)"), 1);
}

// Commands 0 and 1 form a nested group, 2 to 4 a simple one, and 5 and 6 stay loose. The captions
// count the members that come along: selecting 5 and 2 gives 1 + 3 = 4, and selecting 0, 2, 5 and
// 6 gives 2 + 3 + 1 + 1 = 7.
TEST_F(CommandListSelectionTest, GroupActionDescribesTheSelection) {
    std::vector<TCustomCommand*> C;
    for (int I = 0; I < 7; ++I) C.push_back(Make(I, 0));
    Group({C[0], C[1]}, 0);
    Group({C[0], C[1]}, 1);
    Group({C[2], C[3], C[4]}, 2);
    struct {
        const char* Name;
        std::vector<TCustomCommand*> Selected;
        QString Caption;
        QString SecondLine;
        int ImageIndex;
    } const Cases[] = {
        {"none", {}, " nothing selected...", " Not enough commands selected to build a group...", 261},
        {"one", {C[5]}, "1 commands selected", " Not enough commands selected to build a group...", 262},
        {"group with subgroups",
         {C[0]},
         "Group of 2 commands selected  (Sub-Groups inside)",
         " Click to ungroup selected group [G]",
         295},
        {"loose and grouped",
         {C[5], C[2]},
         "4 commands selected  (Groups inside)",
         " Click to build a group of selected commands [G]",
         265},
        {"many",
         {C[0], C[2], C[5], C[6]},
         "7 commands selected  (Groups inside)",
         " Click to build a group of selected commands [G]",
         266},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Manager->UnSelectAll(nullptr);
        Manager->MultiSelect = true;
        for (TCustomCommand* X : Case.Selected) X->SetSelected(true);
        // Without this flag Ausgabe_Hinweistext leaves the texts alone, as the end of the test
        // shows.
        Manager->NeedsUpdate_HinweisText = true;
        Manager->Ausgabe_Hinweistext();
        EXPECT_EQ(Caption, Case.Caption);
        // Just the last line of the hint is compared; what stands before the line break is left
        // open.
        EXPECT_TRUE(Hint.endsWith("\r\n" + Case.SecondLine));
        EXPECT_EQ(ImageIndex, Case.ImageIndex);
    }
    // Nothing to refresh: the action stays as it is.
    ImageIndex = -1;
    Manager->Ausgabe_Hinweistext();
    // The index is still -1, so SetGroupActionTexts was not called: the previous output had
    // cleared the flag.
    EXPECT_EQ(ImageIndex, -1);
}

// The two commands have different addresses and starts, so the checks show that one limited
// distance is applied to the whole selection.
TEST_F(CommandListSelectionTest, MovingTheSelectionStaysInRange) {
    TCustomCommand* A = Make(5, 4 * Sec);
    TCustomCommand* B = Make(1, 12 * Sec);
    SelectOnly({A, B});
    // Addresses: the command 2 below the class's highest limits the move.
    TSelectionTrack Track;
    int AddressDiff = 5;
    // AddressDiff goes in as the wanted distance and comes back as the one applied. Both commands
    // move by 2, from 5 to 7 and from 1 to 3, and keep their spacing.
    Manager->Selected_MoveAddress(AddressDiff, &Track, false);
    EXPECT_EQ(AddressDiff, 2);
    EXPECT_EQ(A->Address(), 7);
    EXPECT_EQ(B->Address(), 3);

    struct {
        const char* Name;
        bool Ctrl, Alt;
        // Diff is the wanted distance; Applied is what the manager must leave in the variable
        // passed by pointer.
        int64_t Diff, Applied;
    } const Cases[] = {
        {"limited at 0", false, false, -10 * Sec, -4 * Sec},
        {"Alt moves the full way", false, true, -10 * Sec, -10 * Sec},
        {"Ctrl alone moves nothing", true, false, -10 * Sec, 0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        {
            // Each case moves the commands, so both starts are put back first, and the access is
            // released before the manager moves them.
            TCommandAccess Access(Manager.get(), true);
            A->SetStartZeit(4 * Sec);
            B->SetStartZeit(12 * Sec);
        }
        Ctrl = Case.Ctrl;
        Alt = Case.Alt;
        int64_t Diff = Case.Diff;
        Manager->Selected_MoveStartZeit(&Diff);
        EXPECT_EQ(Diff, Case.Applied);
        EXPECT_EQ(B->StartZeit(), 12 * Sec + Case.Applied);
        // With Alt the full -10 s is applied: B goes from 12 s to 2 s, but A would land at -6 s
        // and stops at 0, so the distance between them shrinks. Without Alt the move ends at -4 s
        // and the 8 s between them remain.
        EXPECT_EQ(A->StartZeit(), std::max<int64_t>(0, 4 * Sec + Case.Applied));
    }
}

// Goes through the three outcomes in turn: cancelled, locked and confirmed.
TEST_F(CommandListSelectionTest, DeleteAllSelectedAsksAndRecordsUndo) {
    TCustomCommand* A = Make(0, 0);
    TCustomCommand* B = Make(1, 0);
    TCustomCommand* Kept = Make(2, 0);
    SelectOnly({A, B});
    ASSERT_EQ(Manager->SelectedCommandsCount(), 2);
    // Gives the in-progress list an area, so the check at the end can show that deleting clears
    // it.
    Manager->CommandsInProgressAreasList().AddArea(0, Sec);

    // Cancelled, or editing locked: nothing goes.
    Manager->DeleteAllSelected(true, true);
    EXPECT_EQ(Questions, std::vector<QString>{"All selected commands will be removed!"});
    Project.Control.Locked = true;
    // The answer is already OK here, so it is the lock alone that stops the deletion. The number
    // of questions staying at 1 shows that the lock is checked first.
    MessageAnswer = CommandListMessageBoxOK;
    Manager->DeleteAllSelected(true, true);
    EXPECT_EQ(Questions.size(), 1u);
    EXPECT_EQ(Manager->CommandsCount(nullptr), 3);
    EXPECT_TRUE(UndoSteps.empty());

    Project.Control.Locked = false;
    Manager->DeleteAllSelected(true, true);
    EXPECT_EQ(Manager->CommandsCount(nullptr), 1);
    EXPECT_EQ(Manager->BaseUniqueCommand(), Kept);
    EXPECT_EQ(Manager->SelectedCommandsCount(), 0);
    EXPECT_EQ(Manager->CommandsInProgressAreasList().AreaCount(), 0);
    // The cancelled and the locked attempt recorded nothing, so both steps belong to this
    // deletion. Just the one after it is marked as deleted.
    ASSERT_EQ(UndoSteps.size(), 2u);
    EXPECT_EQ(UndoSteps[0].Infos, "Delete all selected commands");
    EXPECT_FALSE(UndoSteps[0].SaveAsDeleted);
    EXPECT_TRUE(UndoSteps[1].SaveAsDeleted);
}

// The state is saved as numbers and not as pointers, so it fits as long as the commands keep their
// order.
TEST_F(CommandListSelectionTest, SelectedStateSurvivesByRunningIndex) {
    TCustomCommand* A = Make(0, 0);
    TCustomCommand* B = Make(1, 0);
    TCustomCommand* C = Make(2, 0);
    SelectOnly({A, C});
    std::vector<int> Saved;
    Manager->SaveSelectedState(Saved);
    EXPECT_EQ(Saved.size(), 2u);
    Manager->UnSelectAll(nullptr);
    // Neither -1 nor 99 belongs to one of the three commands; restoring passes over them and still
    // selects the valid ones.
    Saved.push_back(-1);
    Saved.push_back(99);
    Manager->RestoreSelectedState(Saved);
    EXPECT_EQ(Selection(), (std::set<TCustomCommand*>{A, C}));
    EXPECT_FALSE(B->Selected());
}
