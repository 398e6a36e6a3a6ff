// The command-list manager's commands in progress: the set, the drag step,
// the scaler and the tracks created for moved commands.

#include "MouseEditingFixture.h"

#include <map>

using namespace mousetest;

namespace {

// Works on the manager directly, without a track. The tests below rely on the gaps between the
// three commands: 15 s from A to B and 10 s from B to C.
class CommandsInProgressTest : public MouseEditingTest {
protected:
    // A [0, 5 s), B [20 s, 30 s), C [40 s, 50 s) on address 0.
    TCustomCommand* A = nullptr;
    TCustomCommand* B = nullptr;
    TCustomCommand* C = nullptr;

    void SetUp() override {
        MouseEditingTest::SetUp();
        Fresh();
    }
    // A new manager holding only A, B and C.
    void Fresh() {
        // Destroys the old manager before the new one is built on the same Project. Assigning
        // alone would construct the new one first, so both would exist for a moment.
        Manager.reset();
        Manager = std::make_unique<TCommandListmanager>(&Project);
        Control.Created.clear();
        // With a track for address 0 alone, a move to a higher address has to create its tracks,
        // which then show up in Control.Created.
        Control.TrackAddresses = {0};
        A = Add(0, 0, 5 * Sec);
        B = Add(0, 20 * Sec, 10 * Sec);
        C = Add(0, 40 * Sec, 10 * Sec);
    }
    // Starts an edit owned by the first command; each command gets its action
    // and its neighbours, as the track controls do.
    void Begin(const std::vector<std::pair<TCustomCommand*, TCommandsInProgressAction>>& Set) {
        // The owner must be set before the adds, because AddCommandInProgress refuses a command
        // while there is no owner. Set must not be empty, as front() on an empty vector is
        // undefined.
        Manager->ClearCommandsInProgress(Set.front().first, true);
        for (const auto& [Command, Action] : Set) Manager->AddCommandInProgress(Command, Action, false);
        // A second pass, so that the neighbour data is calculated when the whole set is known and
        // each command has its in-progress object.
        for (const auto& [Command, Action] : Set) {
            Command->CommandInProgressObject()->MoveAddressAllowed = true;
            Command->CalcCheckPositionData(Command->CommandInProgressObject()->CheckPositionData);
        }
    }
};

TEST_F(CommandsInProgressTest, AddingMergesActionsAndNeedsAnOwner) {
    // Fresh built a manager without an owner, so the add is refused and the set stays empty.
    EXPECT_FALSE(Manager->AddCommandInProgress(B, cipaMoveCommand, false));
    EXPECT_EQ(Manager->CommandsInProgressCount(), 0);

    // Start and duration together make a whole move, in either order. Results holds what each add
    // returns, which is not simply whether the action changed: in the last row the add returns
    // false although the action becomes cipaIsDropTarget.
    struct {
        std::vector<TCommandsInProgressAction> Adds;
        std::vector<bool> Results;
        TCommandsInProgressAction Final;
    } const Cases[] = {
        {{cipaMoveStartZeit, cipaMoveDauer}, {true, true}, cipaMoveCommand},
        {{cipaMoveDauer, cipaMoveStartZeit}, {true, true}, cipaMoveCommand},
        {{cipaMoveCommand, cipaMoveStartZeit}, {true, false}, cipaMoveCommand},
        {{cipaMoveStartZeit, cipaMoveStartZeit}, {true, false}, cipaMoveStartZeit},
        {{cipaMoveStartZeit, cipaIsDropTarget}, {true, true}, cipaIsDropTarget},
        {{cipaMoveCommand, cipaIsDropTarget}, {true, false}, cipaIsDropTarget},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Final);
        // Restarts the set with B as owner. Without this the action of the previous case would
        // still be there and merge with the first add.
        Manager->ClearCommandsInProgress(B, true);
        for (size_t I = 0; I < Case.Adds.size(); ++I)
            EXPECT_EQ(Manager->AddCommandInProgress(B, Case.Adds[I], true), Case.Results[I]) << I;
        // Two adds of the same command share one entry; the second changes its action instead of
        // appending.
        ASSERT_EQ(Manager->CommandsInProgressCount(), 1);
        EXPECT_EQ(Manager->GetCommandsInProgressAction(0), Case.Final);
        EXPECT_TRUE(Manager->IsCommandInProgress(B));
        // One area record per distinct action that was current.
        std::set<TCommandsInProgressAction> Areas;
        // insert().second is false for an action that is already in Areas, so a repeated record in
        // the chain fails here. The length of the chain is not checked.
        for (auto* Area = B->CommandInProgressObject()->SearchArea.get(); Area; Area = Area->NextSearchArea.get())
            EXPECT_TRUE(Areas.insert(Area->Action).second);
    }
    // The set holds one entry, so index 0 is the sole valid one. Indices outside it, negative ones
    // included, give cipaNull, nullptr or false instead of failing.
    EXPECT_EQ(Manager->GetCommandsInProgressAction(5), cipaNull);
    EXPECT_EQ(Manager->CommandInProgress(-1), nullptr);
    EXPECT_FALSE(Manager->GetCommandsInProgressMoveAddressAllowed(3));
}

TEST_F(CommandsInProgressTest, DragStepKeepsCommandsClearOfThoseThatStayPut) {
    // Set and After hold the addresses of the members A, B and C, not their values. Fresh assigns
    // new commands for each case, so pointers copied into the table would still refer to those of
    // a manager already destroyed.
    struct TCase {
        const char* Name;
        std::vector<std::pair<TCustomCommand**, TCommandsInProgressAction>> Set;
        TMehrSpurmodus Mode;
        int64_t DeltaX;
        // DeltaX is passed by reference: it goes in as the wish and comes back as the distance
        // allowed.
        int64_t AppliedDeltaX;
        // Expected effective start and end of the commands by name.
        std::map<TCustomCommand**, std::pair<int64_t, int64_t>> After;
    };
    // In the first case C would go from 40 s to 25 s, inside B, so it stops at 30 s + 1 and the
    // delta shrinks from -15 s to -10 s + 1. In the third, C's start stays at 40 s because its end
    // alone moves. B must therefore end at 40 s - 1, and C's end takes the same shortened delta:
    // 50 s + 10 s - 1.
    const std::vector<TCase> Cases = {
        {"left into a fixed neighbour stops one unit after its end",
         {{&C, cipaMoveCommand}},
         msmMoveCommand,
         -15 * Sec,
         -10 * Sec + 1,
         {{&C, {30 * Sec + 1, 40 * Sec + 1}}}},
        {"left past a neighbour into a free gap",
         {{&C, cipaMoveCommand}},
         msmMoveCommand,
         -32 * Sec,
         -32 * Sec,
         {{&C, {8 * Sec, 18 * Sec}}, {&B, {20 * Sec, 30 * Sec}}}},
        {"right into a next command whose end moves",
         {{&B, cipaMoveCommand}, {&C, cipaMoveDauer}},
         msmMoveCommand,
         15 * Sec,
         10 * Sec - 1,
         {{&B, {30 * Sec - 1, 40 * Sec - 1}}, {&C, {40 * Sec, 60 * Sec - 1}}}},
        {"two commands moved whole together",
         {{&B, cipaMoveCommand}, {&C, cipaMoveCommand}},
         msmMoveCommand,
         -12 * Sec,
         -12 * Sec,
         {{&B, {8 * Sec, 18 * Sec}}, {&C, {28 * Sec, 38 * Sec}}}},
        {"start moved left stops after the previous command",
         {{&C, cipaMoveStartZeit}},
         msmMoveStartZeit,
         -15 * Sec,
         -10 * Sec + 1,
         {{&C, {30 * Sec + 1, 50 * Sec}}}},
        {"end moved right stops before the next command",
         {{&B, cipaMoveDauer}},
         msmMoveDauer,
         15 * Sec,
         10 * Sec - 1,
         {{&B, {20 * Sec, 40 * Sec - 1}}}},
        {"a mode that moves nothing",
         {{&B, cipaMoveCommand}},
         msmMoveLocator,
         5 * Sec,
         5 * Sec,
         {{&B, {20 * Sec, 30 * Sec}}}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Must come before the pointers in Case.Set are dereferenced below, since it replaces the
        // commands they lead to.
        Fresh();
        std::vector<std::pair<TCustomCommand*, TCommandsInProgressAction>> Set;
        for (const auto& [Command, Action] : Case.Set) Set.emplace_back(*Command, Action);
        Begin(Set);
        int64_t DeltaX = Case.DeltaX;
        int DeltaY = 0;
        // Starts at a value other than 0 to show that the step adds the applied delta to the total
        // and does not overwrite it.
        int64_t Total = 100;
        const bool Handled = Manager->ProcessCommandsInProgress(Set.front().first, Case.Mode, DeltaX, DeltaY, Total);
        // msmMoveLocator is not an edit of the set: the step returns false and leaves delta, total
        // and command as they were.
        EXPECT_EQ(Handled, Case.Mode != msmMoveLocator);
        EXPECT_EQ(DeltaX, Case.AppliedDeltaX);
        EXPECT_EQ(Total, Handled ? 100 + Case.AppliedDeltaX : 100);
        Settle();
        for (const auto& [Command, Span] : Case.After) {
            EXPECT_EQ((*Command)->PossibleStartZeit(), Span.first);
            EXPECT_EQ((*Command)->EndZeit(), Span.second);
        }
    }
}

TEST_F(CommandsInProgressTest, PassingANeighbourRecomputesTheNeighbourData) {
    // Begin stores C's neighbours for its place behind B. The step then takes C to 8 s to 18 s,
    // between A and B.
    Begin({{C, cipaMoveCommand}});
    int64_t DeltaX = -32 * Sec;
    int DeltaY = 0;
    int64_t Total = 0;
    ASSERT_TRUE(Manager->ProcessCommandsInProgress(C, msmMoveCommand, DeltaX, DeltaY, Total));
    // Holding on to the old neighbours would limit the next step against the wrong commands, so
    // the step has to renew this data when it jumps over B.
    const TCommandCheckPositionData& Neighbours = C->CommandInProgressObject()->CheckPositionData;
    EXPECT_EQ(Neighbours.PrevCommand, A);
    EXPECT_EQ(Neighbours.NextCommand, B);
}

TEST_F(CommandsInProgressTest, CtrlKeepsTheTimeWhileTheAddressMovesAndTracksAreAdded) {
    Begin({{B, cipaMoveCommand}, {C, cipaMoveCommand}});
    // With Ctrl held the time part of the drag is dropped: the 5 s come back as 0, while the 2
    // addresses are kept and apply to both commands.
    Ctrl = true;
    int64_t DeltaX = 5 * Sec;
    int DeltaY = 2;
    int64_t Total = 0;
    ASSERT_TRUE(Manager->ProcessCommandsInProgress(B, msmMoveCommand, DeltaX, DeltaY, Total));
    EXPECT_EQ(DeltaX, 0);
    EXPECT_EQ(DeltaY, 2);
    EXPECT_EQ(B->Address(), 2);
    EXPECT_EQ(C->Address(), 2);
    EXPECT_EQ(B->PossibleStartZeit(), 20 * Sec);
    // Tracks up to the new address, and the one after it.
    EXPECT_EQ(Control.Created, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(Control.IsVisible);
    // At least one new layout is required; the exact number is left open.
    EXPECT_GE(Control.Relayouts, 1);

    // The address range of the class limits the move.
    DeltaY = 10;
    // The commands are at address 2 by now. A wish of 10 more comes back as 5, so they stop at
    // address 7.
    DeltaX = 0;
    ASSERT_TRUE(Manager->ProcessCommandsInProgress(B, msmMoveCommand, DeltaX, DeltaY, Total));
    EXPECT_EQ(DeltaY, 5);
    EXPECT_EQ(B->Address(), 7);
}

TEST_F(CommandsInProgressTest, ScaleDragMapsTheSetAndEndsWithTheEdit) {
    Begin({{B, cipaMoveCommand}, {C, cipaMoveCommand}});
    // The order is mode, area, drag distance, then the step that applies the scale to the set. A
    // is not in the set and keeps its place.
    Manager->Scaler_Init(smMoveOutside, false, false);
    // The last two arguments give the target area; -1 leaves that bound at its initial value. The
    // delta of 30 s then takes the end from 50 s to 80 s, so 30 s become 60 s and the factor is 2.
    Manager->Scaler_SetData(20 * Sec, 50 * Sec, false, -1, -1);
    Manager->Scaler_SetDeltaX(30 * Sec);
    EXPECT_DOUBLE_EQ(Manager->Scaler_Data().Scaler_Factor, 2.0);
    int64_t DeltaX = 30 * Sec;
    int DeltaY = 0;
    int64_t Total = 0;
    ASSERT_TRUE(Manager->ProcessCommandsInProgress(B, msmScaleCommand, DeltaX, DeltaY, Total));
    Settle();
    // Positions are scaled around the area start: B's end goes to 20 + (30 - 20) * 2 = 40 s, C's
    // start to 20 + (40 - 20) * 2 = 60 s.
    EXPECT_EQ(B->PossibleStartZeit(), 20 * Sec);
    EXPECT_EQ(B->EndZeit(), 40 * Sec);
    EXPECT_EQ(C->PossibleStartZeit(), 60 * Sec);
    EXPECT_EQ(C->EndZeit(), 80 * Sec);
    EXPECT_EQ(A->PossibleStartZeit(), 0);
    // One undo note for the step, although two commands changed.
    EXPECT_EQ(Control.UndoNotes, 1);
    ASSERT_NE(Manager->FirstCommandScalerDataObject(), nullptr);

    // Ending the edit frees the set, the scale data and the scaling.
    Manager->ClearCommandsInProgress(nullptr, true);
    EXPECT_EQ(Manager->CommandsInProgressCount(), 0);
    EXPECT_EQ(Manager->FirstCommandScalerDataObject(), nullptr);
    EXPECT_EQ(B->CommandScalerData(), nullptr);
    EXPECT_EQ(B->CommandInProgressObject(), nullptr);
    EXPECT_FALSE(Manager->Scaler_Active());
    EXPECT_EQ(Manager->CommandsInProgressOwner(), nullptr);
}

TEST_F(CommandsInProgressTest, HandingTheEditOnLeavesNoScaleDataBehindItsCommands) {
    Begin({{B, cipaMoveCommand}});
    Manager->Scaler_Init(smMoveOutside, false, false);
    Manager->Scaler_SetData(20 * Sec, 30 * Sec, false, -1, -1);
    // Creates B's scale data without a drag step, so there is an entry in the chain when the owner
    // changes.
    B->CommandScalerData_CheckInit(false);
    // A new owner, unlike nullptr, hands the edit on: the set is emptied but the scaling stays
    // active.
    Manager->ClearCommandsInProgress(C, true);
    // The scaling goes on for the new owner, but B's data left the chain with
    // it: deleting B cannot leave a dangling entry.
    EXPECT_TRUE(Manager->Scaler_Active());
    EXPECT_EQ(B->CommandScalerData(), nullptr);
    EXPECT_EQ(Manager->FirstCommandScalerDataObject(), nullptr);
    EXPECT_EQ(Manager->CommandsInProgressOwner(), C);
}

TEST_F(CommandsInProgressTest, AHeldModeKeepsTheSetUnlessForced) {
    Begin({{B, cipaMoveCommand}});
    Control.OnHold = true;
    // While the control is on hold, an unforced clear leaves the set alone. The forced one below
    // empties it although the hold still applies.
    Manager->ClearCommandsInProgress(nullptr, false);
    EXPECT_EQ(Manager->CommandsInProgressCount(), 1);
    Manager->ClearCommandsInProgress(nullptr, true);
    EXPECT_EQ(Manager->CommandsInProgressCount(), 0);
}

TEST_F(CommandsInProgressTest, ScalerMapsPositionsBetweenAreas) {
    // The area 100 to 200 is mapped to 100 to 300, factor 2. Position 150 becomes 100 + 50 * 2 =
    // 200. Position 250 lies outside: smMoveOutside shifts it by the 100 the end has gained,
    // smScaleAll gives 100 + 150 * 2 = 400. With Partial false, smMoveOutside scales it as well.
    // Position 50 keeps its value, yet counts as moved.
    struct {
        TScalerMode Mode;
        int64_t Pos;
        bool Partial;
        int64_t Expected;
        bool Moved;
    } const Cases[] = {
        {smMoveOutside, 150, true, 200, false},
        {smMoveOutside, 250, true, 350, true},
        {smMoveOutside, 50, true, 50, true},
        {smIgnoreOutside, 250, true, 250, true},
        {smScaleAll, 250, true, 400, false},
        {smMoveOutside, 250, false, 400, false},
        // Halves go to the even neighbour.
        {smScaleAll, 100, true, 100, false},
    };
    Manager->Scaler_SetData(100, 200, false, 100, 300);
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Pos);
        Manager->SetScaler_Mode(Case.Mode);
        // Preset to the opposite of the expected value, so a call that does not write the flag
        // fails.
        bool Moved = !Case.Moved;
        EXPECT_EQ(Manager->Scaler_Scale(Case.Pos, Case.Partial, &Moved), Case.Expected);
        EXPECT_EQ(Moved, Case.Moved);
    }
    // Factor 6 / 4 = 1.5, which produces exact halves. The flag argument may be null.
    Manager->Scaler_SetData(0, 4, false, 0, 6);
    EXPECT_EQ(Manager->Scaler_Scale(1, false, nullptr), 2);  // 1.5 -> 2
    EXPECT_EQ(Manager->Scaler_Scale(3, false, nullptr), 4);  // 4.5 -> 4
}

TEST_F(CommandsInProgressTest, ScalerAreaAndFactorStayUsable) {
    // An area of 100 squeezed to 1 unit gives 0.01. In the third case the area still grows to 5000
    // while the factor stops at 1000, so the two no longer match there. In the last, 50 to 50
    // counts as 50 to 51, and a delta of 1 gives 52 and 2 / 1 = 2.
    struct {
        const char* Name;
        int64_t InitStart, InitEnd;
        bool MoveStart;
        int64_t DeltaX;
        int64_t Start, End;
        double Factor;
    } const Cases[] = {
        {"end dragged below the start keeps 1 unit", 100, 200, false, -150, 100, 101, 0.01},
        {"start dragged past the end keeps 1 unit", 100, 200, true, 150, 199, 200, 0.01},
        {"factor above 1000 is limited", 0, 1, false, 4999, 0, 5000, 1000.0},
        {"empty initial area counts as 1 long", 50, 50, false, 1, 50, 52, 2.0},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Manager->Scaler_SetData(Case.InitStart, Case.InitEnd, Case.MoveStart, -1, -1);
        Manager->Scaler_SetDeltaX(Case.DeltaX);
        const TScalerData& D = Manager->Scaler_Data();
        EXPECT_EQ(D.Scaler_AreaStart, Case.Start);
        EXPECT_EQ(D.Scaler_AreaEnd, Case.End);
        EXPECT_DOUBLE_EQ(D.Scaler_Factor, Case.Factor);
        EXPECT_TRUE(D.Scaler_FactorOK);
        EXPECT_TRUE(Manager->Scaler_Active());
    }
}

TEST_F(CommandsInProgressTest, ScaleCheckShrinksTheAreaAtAFixedNeighbour) {
    // B alone is scaled: its end would pass C, which stays put.
    Manager->MultiSelect = true;
    B->SetSelected(true);
    Manager->Scaler_Init(smMoveOutside, false, false);
    Manager->Scaler_SetData(20 * Sec, 30 * Sec, false, -1, 50 * Sec);
    B->CommandScalerData_CheckInit(false);
    // The check pass comes first and corrects the area; the saScale pass then applies it. The
    // wished area of 20 s to 50 s would put B's end at 50 s, so the check pulls the area end back
    // to C's start at 40 s.
    Manager->SetScaler_Action(saCheckSelected);
    B->CommandScaler_Scale(false);
    EXPECT_EQ(Manager->Scaler_Data().Scaler_AreaEnd, 40 * Sec);
    EXPECT_TRUE(Manager->Scaler_Data().Scaler_FactorOK);
    Manager->SetScaler_Action(saScale);
    B->CommandScaler_Scale(false);
    Settle();
    // The area may end on C's start, but the command itself stops one unit before it.
    EXPECT_EQ(B->EndZeit(), 40 * Sec - 1);
    Manager->Scaler_Reset();
    EXPECT_FALSE(Manager->Scaler_Active());
    EXPECT_EQ(B->CommandScalerData(), nullptr);
}

TEST_F(CommandsInProgressTest, SelectAllCommandsInProgressSelectsOrReleasesTheSet) {
    TCustomCommand* D = Add<TRasterCommand>(1, 0, Sec);
    Begin({{B, cipaMoveCommand}, {D, cipaMoveCommand}});
    Manager->SetActualCommand(B);
    // The same call works as a toggle: it selects the whole set, or releases it if it is selected
    // already. That is why it is repeated below with the same argument.
    Manager->SelectAllCommandsInProgress(true);
    EXPECT_TRUE(B->Selected());
    EXPECT_TRUE(D->Selected());
    EXPECT_FALSE(SingleMode);
    EXPECT_FALSE(Manager->MultiSelect);

    // Selected already: only the actual command (and its class) stays selected.
    Manager->SelectAllCommandsInProgress(true);
    EXPECT_TRUE(B->Selected());
    EXPECT_FALSE(D->Selected());
    EXPECT_EQ(Manager->ActualCommand(), B);
    EXPECT_EQ(Manager->CommandsInProgressOwner(), B);
}

// The table is indexed by the mode's value, so its texts must stay in the order of the enum. A
// text left out or inserted in the wrong place would shift those after it.
TEST(MehrSpurModusNamesTest, TextsOfTheModes) {
    EXPECT_STREQ(MehrSpurModusNames[msmIdle], "Idle");
    EXPECT_STREQ(MehrSpurModusNames[msmScaleCommand], "Scale command(s)");
    EXPECT_STREQ(MehrSpurModusNames[msmMirevoObjectLoadObject_Move_StreamingMedia_Volume],
                 "LoadObject command: Adjust streamingMEDIA Volume");
}

}  // namespace
