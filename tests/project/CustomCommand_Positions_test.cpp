// Where commands really sit among their neighbours: duration rules, move and
// stretch limits, snapping, the position limit and the per-command scaling.

#include "CommandModelFixture.h"
#include "foundation/Global_StartupManager.h"
#include "project/CommandList_Manager.h"

#include <QRect>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace cmdtest;

namespace {

// Neighbours may overlap.
class TCrossfadeCommandClass : public TTestCommandClass {
public:
    QString ClassName() const override { return "TCrossfadeCommand"; }
    // Only declared here, because the body creates a TClassedCommand, which is defined further
    // down.
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override { return *this; }
    // Lets a command run on into its successor up to one unit before that one's end, where a plain
    // command must stop one unit before its start.
    bool CanCrossfade() const override { return true; }
    int CommandClass_GUID() const override { return 504; }
};
// A single shared instance: every crossfading command is created with a reference to this object,
// and the case tables point to it. It has static lifetime, so it outlives the commands of each
// test.
const TCrossfadeCommandClass CrossfadeClass;

// Commands without a duration.
class TPositionsCommandClass : public TTestCommandClass {
public:
    QString ClassName() const override { return "TFixedCommand"; }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override { return *this; }
    // A fixed duration reads back as 0 whatever is requested; the duration table asks for 5 s and
    // expects 0 from both Dauer() and PossibleDauer().
    bool Dauer_IsFixed() const override { return true; }
    int CommandClass_GUID() const override { return 505; }
};
const TPositionsCommandClass FixedClass;

// One command type serves both test classes. What differs between them comes from the class object
// handed to the constructor, not from overrides here.
class TClassedCommand : public TTestCommand {
public:
    TClassedCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass)
        : TTestCommand(AOwner, AClass) {}
};
// Passes *this, so the new command answers with the rules of exactly the class that created it.
TCustomCommand* TCrossfadeCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TClassedCommand(AOwner, *this);
}
TCustomCommand* TPositionsCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TClassedCommand(AOwner, *this);
}

using TPositionsProject = TProjectWithControl<TQuietMehrSpurControl>;

// A manager that runs a scaling: the initial area [AreaStart_Init,
// AreaEnd_Init] is mapped linearly onto [AreaStart, AreaEnd]; the checks are
// recorded.
class TScalingManager : public TCommandListmanager {
public:
    using TCommandListmanager::TCommandListmanager;
    // The loop ends only because deleting an entry unlinks it and moves First on through
    // SetFirstCommandScalerDataObject. It has to run here: once the base destructor is reached,
    // First is gone and the override is no longer called.
    ~TScalingManager() override {
        while (First) delete First;
    }

    // One recorded call of Scaler_CheckPositionForCommand. The command and the last two arguments
    // are not kept, so tests tell the entries apart by their order.
    struct TCheck {
        int64_t CheckPosition, InitPosition, OffsetPosition;
        bool AdjustScale;
    };

    TScalerData Data;
    TScalerMode Mode = smMoveOutside;
    TScalerAction Action = saScale;
    bool StartOnly = false;
    // Head of the chain of scale data, linked through Next. The commands' data objects enter and
    // leave it through the two accessors below.
    TCommandScalerData* First = nullptr;
    // Grows with each check and is not cleared between scalings, so a count covers everything
    // since the manager was created.
    std::vector<TCheck> Checks;

    // Fills the lengths and the factor from the four borders so that they cannot disagree.
    // StartInit and EndInit must differ, since the factor divides by their distance. Mapping [10
    // s, 20 s] onto [10 s, 30 s] gives 20 / 10 = 2.
    void SetAreas(int64_t StartInit, int64_t EndInit, int64_t Start, int64_t End) {
        Data.Scaler_AreaStart_Init = StartInit;
        Data.Scaler_AreaEnd_Init = EndInit;
        Data.Scaler_LengthArea_Init = EndInit - StartInit;
        Data.Scaler_AreaStart = Start;
        Data.Scaler_AreaEnd = End;
        Data.Scaler_LengthArea = End - Start;
        Data.Scaler_Factor = double(End - Start) / double(EndInit - StartInit);
        Data.Scaler_FactorOK = true;
    }

    TScalerMode Scaler_Mode() override { return Mode; }
    TScalerAction Scaler_Action() override { return Action; }
    bool Scaler_ScaleStartZeitOnly() override { return StartOnly; }
    const TScalerData& Scaler_Data() override { return Data; }
    // Linear mapping around the start of the area: with factor 2 and both areas starting at 10 s,
    // 12 s becomes (12 - 10) * 2 + 10 = 14 s. Rounding goes to the nearest unit. The position is
    // never reported as moved, and the out pointer may be null.
    int64_t Scaler_Scale(int64_t aPos, bool, bool* MovedMosition) override {
        if (MovedMosition) *MovedMosition = false;
        return std::llround(double(aPos - Data.Scaler_AreaStart_Init) * Data.Scaler_Factor) + Data.Scaler_AreaStart;
    }
    // Accepts each position, so the recorded values show what the command asked for without the
    // answer steering it.
    bool Scaler_CheckPositionForCommand(TCustomCommand*, int64_t CheckPosition, int64_t InitPosition,
                                        bool TrueAdjustScale_FalseAdjustMove, int64_t OffsetPosition, int64_t,
                                        int64_t) override {
        Checks.push_back({CheckPosition, InitPosition, OffsetPosition, TrueAdjustScale_FalseAdjustMove});
        return true;
    }
    TCommandScalerData* FirstCommandScalerDataObject() override { return First; }
    void SetFirstCommandScalerDataObject(TCommandScalerData* Value) override { First = Value; }
};

class CustomCommandPositionsTest : public CommandModelTest {
protected:
    TPositionsProject Project;
    std::unique_ptr<TScalingManager> Manager;
    // Holds the global flag's value from before the test, so that TearDown can put it back for
    // whatever runs next.
    bool WasFormClosed = true;

    void SetUp() override {
        CommandModelTest::SetUp();
        // The main window runs: every completed exclusive edit brings the lists
        // up to date.
        WasFormClosed = ApplicationFormClosed.exchange(false);
        Manager = std::make_unique<TScalingManager>(&Project);
    }
    // Undoes SetUp in reverse: the manager goes first, while the flag still has the value it
    // worked under, and the base fixture goes last.
    void TearDown() override {
        Manager.reset();
        ApplicationFormClosed = WasFormClosed;
        CommandModelTest::TearDown();
    }

    // A command filed into its list in one complete edit.
    TCustomCommand* Make(const TCustomCommandClass& Class, int64_t Start, int64_t Duration, bool Stretch = false,
                         int Channel = 0) {
        // Held for the whole function, so the edit completes on return and the caller sees
        // positions already brought up to date.
        TCommandAccess Access(Manager.get(), true);
        TCustomCommand* C = Class.Create(Manager.get());
        // The same address for each command, so that commands of one class and channel meet as
        // neighbours.
        C->SetAddress(1);
        C->SetChannelNr(Channel);
        C->SetStretchToNext(Stretch);
        C->SetStartZeit(Start);
        C->SetDauer(Duration);
        // Called for its effect, not its result: this files the command into its list. Without it
        // the command would have no neighbours to limit it.
        C->GetParentCommandList();
        return C;
    }
    TCustomCommand* Make(int64_t Start, int64_t Duration) { return Make(TTestCommand::Class(), Start, Duration); }
};

// An in-progress entry the test owns.
struct TEditing {
    // Held by pointer because the commands keep the raw addresses; a growing vector moves its
    // elements, but not the objects they point to.
    std::vector<std::unique_ptr<TCommandsInProgressObject>> Objects;
    // Mark a command once per TEditing. To change what is being done to it, set Action on its
    // existing object, as the neighbour test does.
    void Mark(TCustomCommand* C, TCommandsInProgressAction Action) {
        Objects.push_back(std::make_unique<TCommandsInProgressObject>(C));
        Objects.back()->Action = Action;
        C->SetCommandInProgressObject(Objects.back().get());
    }
    // Detaches the commands before the vector frees the objects they point to. The commands must
    // still exist at this point, so a TEditing has to go out of scope before its commands are
    // deleted.
    ~TEditing() {
        for (const auto& O : Objects) O->Command->SetCommandInProgressObject(nullptr);
    }
};

}  // namespace

TEST_F(CustomCommandPositionsTest, EffectiveDurationKeepsToTheNextCommand) {
    struct Case {
        const char* Name;
        const TCustomCommandClass* Class;
        bool Stretch;
        int64_t Start, Duration;
        // The next command (none when NextStart < 0) and its channel.
        int64_t NextStart, NextDuration;
        // The first command is always on channel 0, so 1 here puts the two on different channels.
        int NextChannel;
        int64_t Expected;
    };
    const TCustomCommandClass* Plain = &TTestCommand::Class();
    // A limit lies one unit before the position that causes it. With the next command at 10 s, a
    // plain one starting at 0 gets 10 s - 1; a crossfading one whose neighbour runs from 10 s to
    // 15 s gets 15 s - 1. The raster cases round the end to the nearest 10: 14 gives 10, 15 gives
    // 20.
    const Case Cases[] = {
        {"free end", Plain, false, 0, 5 * Sec, 10 * Sec, Sec, 0, 5 * Sec},
        {"cut before next", Plain, false, 0, 20 * Sec, 10 * Sec, Sec, 0, 10 * Sec - 1},
        {"last keeps request", Plain, false, 0, 20 * Sec, -1, 0, 0, 20 * Sec},
        {"crossfade up to next end", &CrossfadeClass, false, 0, 20 * Sec, 10 * Sec, 5 * Sec, 0, 15 * Sec - 1},
        {"crossfade shorter stays", &CrossfadeClass, false, 0, 12 * Sec, 10 * Sec, 5 * Sec, 0, 12 * Sec},
        {"stretch to next", Plain, true, 0, Sec, 10 * Sec, Sec, 0, 10 * Sec - 1},
        {"stretch, last of list", Plain, true, 0, Sec, -1, 0, 0, CommandPositionLimit},
        {"raster end rounds down", &TRasterCommand::Class(), false, 0, 14, -1, 0, 0, 10},
        {"raster end rounds up", &TRasterCommand::Class(), false, 0, 15, -1, 0, 0, 20},
        {"fixed duration", &FixedClass, false, 0, 5 * Sec, 10 * Sec, 0, 0, 0},
        {"other channel does not limit", &TChannelCommand::Class(), false, 0, 20 * Sec, 10 * Sec, Sec, 1, 20 * Sec},
        {"same channel limits", &TChannelCommand::Class(), false, 0, 20 * Sec, 10 * Sec, Sec, 0, 10 * Sec - 1},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // Empties the lists, so a command of the previous case cannot act as a neighbour in this
        // one.
        Manager->DeleteAllCommands(true);
        // The first command exists before its neighbour joins the list.
        TCustomCommand* A = Make(*C.Class, C.Start, C.Duration, C.Stretch);
        // A is not touched after this, so the expected limit must come from the neighbour joining
        // the list.
        if (C.NextStart >= 0) Make(*C.Class, C.NextStart, C.NextDuration, false, C.NextChannel);
        EXPECT_EQ(A->PossibleDauer(), C.Expected);
        EXPECT_EQ(A->EndZeit(), A->PossibleStartZeit() + C.Expected);
        // The requested duration survives being cut or stretched; only the effective one follows
        // the neighbours.
        EXPECT_EQ(A->Dauer(), C.Class->Dauer_IsFixed() ? 0 : C.Duration);
    }
}

TEST_F(CustomCommandPositionsTest, MovesAndStretchesRespectNeighbours) {
    // The first two limit a shift in place through CheckDeltaX. The third moves the start while
    // the end stays, and returns the allowed shift.
    enum TOp { StartMove, DauerMove, StartMoveKeepEnd };
    struct Case {
        const char* Name;
        const TCustomCommandClass* Class;
        // Neighbours before and after (none when below 0), each 1 s long.
        int64_t PrevStart, NextStart;
        int64_t Start, Duration;
        TOp Op;
        int64_t Delta, Expected;
    };
    const TCustomCommandClass* Plain = &TTestCommand::Class();
    // With the previous command at 0 to 1 s, a start at 3 s may go back to 1 s + 1, a shift of -2
    // s + 1; if crossfading, to one unit after the previous start, -3 s + 1. Keeping the end, the
    // limit is the previous start itself: from 3 s to 1 s is -2 s. Without a previous command,
    // CheckDeltaX does not stop a start at 0, while the variant that keeps the end does.
    const Case Cases[] = {
        {"start cannot pass the end", Plain, -1, -1, 3 * Sec, 5 * Sec, StartMove, 20 * Sec, 5 * Sec},
        {"start left without previous", Plain, -1, -1, 3 * Sec, 5 * Sec, StartMove, -20 * Sec, -20 * Sec},
        {"start left stops after previous", Plain, 0, -1, 3 * Sec, 5 * Sec, StartMove, -20 * Sec, -2 * Sec + 1},
        {"start left overlaps crossfading previous", &CrossfadeClass, 0, -1, 3 * Sec, 5 * Sec, StartMove, -20 * Sec,
         -3 * Sec + 1},
        {"duration not below 0", Plain, -1, -1, 0, 5 * Sec, DauerMove, -8 * Sec, -5 * Sec},
        {"duration stops before next", Plain, -1, 10 * Sec, 0, 5 * Sec, DauerMove, 20 * Sec, 5 * Sec - 1},
        {"duration free without next", Plain, -1, -1, 0, 5 * Sec, DauerMove, 20 * Sec, 20 * Sec},
        {"duration into crossfading next", &CrossfadeClass, -1, 10 * Sec, 0, 5 * Sec, DauerMove, 20 * Sec, 6 * Sec - 1},
        {"keep end: right up to the end", Plain, -1, -1, 0, 5 * Sec, StartMoveKeepEnd, 20 * Sec, 5 * Sec},
        {"keep end: left down to 0", Plain, -1, -1, 3 * Sec, 5 * Sec, StartMoveKeepEnd, -20 * Sec, -3 * Sec},
        {"keep end: left to previous start", Plain, Sec, -1, 3 * Sec, 5 * Sec, StartMoveKeepEnd, -20 * Sec, -2 * Sec},
        {"keep end: fixed up to next start", &FixedClass, -1, 10 * Sec, 3 * Sec, 0, StartMoveKeepEnd, 20 * Sec,
         7 * Sec},
        {"keep end: fixed without next", &FixedClass, -1, -1, 3 * Sec, 0, StartMoveKeepEnd, 20 * Sec, 20 * Sec},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Manager->DeleteAllCommands(true);
        if (C.PrevStart >= 0) Make(*C.Class, C.PrevStart, Sec);
        TCustomCommand* Command = Make(*C.Class, C.Start, C.Duration);
        if (C.NextStart >= 0) Make(*C.Class, C.NextStart, Sec);
        // A copy, because CheckDeltaX cuts the value in place and the table is const.
        int64_t Delta = C.Delta;
        switch (C.Op) {
            case StartMove:
                Command->CheckDeltaX(msmMoveStartZeit, Delta);
                break;
            case DauerMove:
                Command->CheckDeltaX(msmMoveDauer, Delta);
                break;
            case StartMoveKeepEnd:
                Delta = Command->CheckMoveStartZeitAndFitDauer(Delta);
                break;
        }
        EXPECT_EQ(Delta, C.Expected);
    }
}

TEST_F(CustomCommandPositionsTest, NeighboursBeingEditedMoveTheLimits) {
    TCustomCommand* Prev = Make(0, Sec);
    TCustomCommand* Command = Make(3 * Sec, 5 * Sec);
    TCustomCommand* Next = Make(10 * Sec, 2 * Sec);
    // Declared after the commands and gone at the end of the test body, before TearDown destroys
    // the manager and its commands.
    TEditing Editing;
    // Not being edited itself: the next command limits whatever it does.
    Editing.Mark(Next, cipaMoveCommand);
    // From the start at 3 s to the next one at 10 s, less one unit. The mark on Next alone changes
    // nothing.
    EXPECT_EQ(Command->CalcMaxPossibleDauer(nullptr), 7 * Sec - 1);
    // Only now, with both commands being edited, does the action of the neighbour count.
    Editing.Mark(Command, cipaMoveDauer);
    // Moved along: no limit.
    EXPECT_EQ(Command->CalcMaxPossibleDauer(nullptr), CommandPositionLimit);
    // Next ends at 12 s, which is 9 s after the start of Command, less one unit.
    Next->CommandInProgressObject()->Action = cipaMoveStartZeit;
    // Its start moves: up to its end.
    EXPECT_EQ(Command->CalcMaxPossibleDauer(nullptr), 9 * Sec - 1);

    // The previous command ends at 1 s, and the earliest start is one unit later.
    EXPECT_EQ(Command->CalcMinPossibleStartZeit(nullptr), Sec + 1);
    Editing.Mark(Prev, cipaMoveStartZeit);
    // While the start of Prev is moving, its end no longer counts: the limit is one unit after its
    // start at 0.
    EXPECT_EQ(Command->CalcMinPossibleStartZeit(nullptr), 1);
    Prev->CommandInProgressObject()->Action = cipaMoveCommand;
    int64_t Delta = -20 * Sec;
    EXPECT_EQ(Command->CalcMinPossibleStartZeit(&Delta), 0);
    // A previous command that moves along sets no limit, so the requested shift comes back uncut.
    EXPECT_EQ(Delta, -20 * Sec);
}

TEST_F(CustomCommandPositionsTest, MovingAStartReshapesTheNeighbours) {
    TCustomCommand* A = Make(0, 5 * Sec);
    TCustomCommand* B = Make(10 * Sec, 2 * Sec);
    TCustomCommand* C = Make(20 * Sec, Sec);

    // Into A's duration: A ends one unit before B.
    EXPECT_TRUE(B->Setze_StartZeit(3 * Sec));
    EXPECT_EQ(A->PossibleDauer(), 3 * Sec - 1);
    // The request is untouched by the cut, which is what lets A grow back once B moves away.
    EXPECT_EQ(A->Dauer(), 5 * Sec);
    // Away again: A gets its requested duration back.
    EXPECT_TRUE(B->MoveStartZeit(5 * Sec, false));
    EXPECT_EQ(A->PossibleDauer(), 5 * Sec);
    // MoveStartZeit takes a shift, Setze_StartZeit a position: 3 s + 5 s = 8 s.
    EXPECT_EQ(B->PossibleStartZeit(), 8 * Sec);

    // Past its neighbour: the list is re-sorted and the new neighbours follow.
    EXPECT_TRUE(C->Setze_StartZeit(Sec));
    // C now starts at 1 s, between A at 0 and B at 8 s, so A is limited by C instead of B.
    EXPECT_EQ(C->CommandList_Index(), 1);
    EXPECT_EQ(A->PossibleDauer(), Sec - 1);
    EXPECT_EQ(C->PossibleDauer(), Sec);
    // False means that the start did not change.
    EXPECT_FALSE(C->Setze_StartZeit(Sec));

    // The same start: kept one unit after the previous command.
    EXPECT_TRUE(C->Setze_StartZeit(0));
    EXPECT_EQ(C->PossibleStartZeit(), 1);
    // C starts at 1, so A, starting at 0, has 1 - 0 - 1 = 0 units left.
    EXPECT_EQ(A->PossibleDauer(), 0);

    // A start move that keeps the end.
    B->MoveStartZeitAndFitDauer(-2 * Sec);
    EXPECT_EQ(B->PossibleStartZeit(), 6 * Sec);
    // The 2 s taken from the start go into the requested duration: 8 s to 10 s becomes 6 s to 10
    // s.
    EXPECT_EQ(B->Dauer(), 4 * Sec);
    EXPECT_EQ(B->EndZeit(), 10 * Sec);

    // Starts land on the class's raster; a start on the same raster point is
    // no change.
    TCustomCommand* R = Make(TRasterCommand::Class(), 0, 10);
    EXPECT_TRUE(R->Setze_StartZeit(14));
    // The request keeps its exact value; only the effective start is rounded. Asking for 12
    // afterwards also lands on 10 and so changes nothing.
    EXPECT_EQ(R->StartZeit(), 14);
    EXPECT_EQ(R->PossibleStartZeit(), 10);
    EXPECT_FALSE(R->Setze_StartZeit(12));
}

TEST_F(CustomCommandPositionsTest, PositionsStayWithinThePositionLimit) {
    // Added to a start or duration of 1 s this would overflow int64_t, so the moves below only
    // pass if the limit is kept without forming that sum.
    const int64_t Max = std::numeric_limits<int64_t>::max();
    TCustomCommand* C = Make(Sec, Sec);
    C->MoveDauer(Max);
    EXPECT_EQ(C->Dauer(), CommandPositionLimit);
    // The limit applies to the duration by itself: the start at 1 s is not subtracted from it.
    EXPECT_EQ(C->PossibleDauer(), CommandPositionLimit);
    C->MoveDauer(-Max);
    EXPECT_EQ(C->Dauer(), 0);
    C->MoveStartZeit(Max, false);
    EXPECT_EQ(C->StartZeit(), CommandPositionLimit);
    EXPECT_EQ(C->PossibleStartZeit(), CommandPositionLimit);
    C->MoveStartZeit(-Max, false);
    EXPECT_EQ(C->StartZeit(), 0);
    EXPECT_EQ(C->CalcMaxPossibleDauer(nullptr), CommandPositionLimit);
}

TEST_F(CustomCommandPositionsTest, SnapOffersStartAndEndWithinTheWindow) {
    TCustomCommand* C = Make(10 * Sec, 5 * Sec);
    TCustomCommand* Point = Make(TTestCommand::Class(), 30 * Sec, 0);
    struct Case {
        const char* Name;
        TCustomCommand* Command;
        // BestDistance goes in as the distance of the best target found so far. A new target must
        // be strictly nearer to replace it.
        int64_t Source, MinPos, MaxPos, BestDistance;
        // An expected position of -1 means that nothing was offered; the distance must then come
        // back unchanged.
        int64_t Expected, ExpectedDistance;
    };
    const int64_t Far = std::numeric_limits<int64_t>::max();
    // The command spans 10 s to 15 s. A source of 12.5 s is 2.5 s from both, and the start wins
    // because the end is not strictly nearer. With the window opening at 12 s, the start drops out
    // and the end is offered at a distance of 4 s.
    const Case Cases[] = {
        {"start nearest", C, 11 * Sec, 0, 100 * Sec, Far, 10 * Sec, Sec},
        {"end nearest", C, 14 * Sec, 0, 100 * Sec, Far, 15 * Sec, Sec},
        {"equal distance keeps the first", C, 12 * Sec + Sec / 2, 0, 100 * Sec, Far, 10 * Sec, 2 * Sec + Sec / 2},
        {"start outside the window", C, 11 * Sec, 12 * Sec, 100 * Sec, Far, 15 * Sec, 4 * Sec},
        {"nothing inside the window", C, 11 * Sec, 16 * Sec, 100 * Sec, Far, -1, Far},
        {"an earlier better target stays", C, 11 * Sec, 0, 100 * Sec, Sec / 2, -1, Sec / 2},
        {"an equally good earlier target stays", C, 11 * Sec, 0, 100 * Sec, Sec, -1, Sec},
        {"no end without a duration", Point, 29 * Sec, 0, 100 * Sec, Far, 30 * Sec, Sec},
    };
    for (const Case& K : Cases) {
        SCOPED_TRACE(K.Name);
        int64_t Best = K.BestDistance;
        EXPECT_EQ(K.Command->FindSnapPosition(K.Source, -1, K.MinPos, K.MaxPos, Best, nullptr), K.Expected);
        EXPECT_EQ(Best, K.ExpectedDistance);
    }
    EXPECT_FALSE(TCustomCommand::Class().CanSnapToItself());
}

TEST_F(CustomCommandPositionsTest, FittingMakesRequestedPositionsEffective) {
    TCustomCommand* A = Make(0, 20 * Sec);
    TCustomCommand* B = Make(10 * Sec, Sec);
    TCustomCommand* C = Make(30 * Sec, 20 * Sec);
    TCustomCommand* D = Make(40 * Sec, Sec);
    // Makes sure there is a difference to fit: A asks for 20 s but is cut by B at 10 s.
    ASSERT_EQ(A->PossibleDauer(), 10 * Sec - 1);
    TCommandFields::SetSelectedField(B, true);
    // The unselected command before a selected one is fitted with it.
    EXPECT_TRUE(Manager->FitPositionsToPossiblePositions_Selected());
    EXPECT_EQ(A->Dauer(), 10 * Sec - 1);
    // Neither C nor its successor D is selected, so C keeps its request although D cuts it.
    EXPECT_EQ(C->Dauer(), 20 * Sec);
    EXPECT_FALSE(Manager->FitPositionsToPossiblePositions_Selected());
    EXPECT_FALSE(Manager->FitPositionsToPossiblePositions_All());
    // Fitting all reaches C too: it starts at 30 s and D at 40 s, which leaves 10 s - 1.
    EXPECT_EQ(C->Dauer(), 10 * Sec - 1);
    EXPECT_EQ(D->Dauer(), Sec);
}

TEST_F(CustomCommandPositionsTest, ScalingMovesOutsideAndScalesInside) {
    // Area [10 s, 20 s] is stretched to [10 s, 30 s].
    Manager->SetAreas(10 * Sec, 20 * Sec, 10 * Sec, 30 * Sec);
    struct Case {
        const char* Name;
        int64_t Start, Duration;
        // Decides which ends follow the scaling. With cipaNull the command is not marked as being
        // edited at all.
        TCommandsInProgressAction Action;
        int64_t ExpectedStart, ExpectedDuration;
    };
    // The factor is 2. Inside, 12 s to 16 s maps to 14 s to 22 s, so the duration is 8 s; scaling
    // only the start leaves 14 s to 16 s, only the end 12 s to 22 s. Beyond the area, positions
    // shift with its end by 10 s: a start at 25 s goes to 35 s, and an end at 27 s to 37 s, making
    // the duration 12 s.
    const Case Cases[] = {
        {"after the area moves with its end", 25 * Sec, 2 * Sec, cipaNull, 35 * Sec, 2 * Sec},
        {"before the area stays with its start", 2 * Sec, 2 * Sec, cipaNull, 2 * Sec, 2 * Sec},
        {"inside is scaled", 12 * Sec, 4 * Sec, cipaMoveCommand, 14 * Sec, 8 * Sec},
        {"start scaled, end kept", 12 * Sec, 4 * Sec, cipaMoveStartZeit, 14 * Sec, 2 * Sec},
        {"end scaled, start kept", 12 * Sec, 4 * Sec, cipaMoveDauer, 12 * Sec, 10 * Sec},
        {"end moved after the area", 25 * Sec, 2 * Sec, cipaMoveDauer, 25 * Sec, 12 * Sec},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Manager->DeleteAllCommands(true);
        TCustomCommand* Command = Make(C.Start, C.Duration);
        // Lives for one pass of the loop, so the command is unmarked before the next pass deletes
        // it.
        TEditing Editing;
        if (C.Action != cipaNull) Editing.Mark(Command, C.Action);
        Command->CommandScaler_Scale(false);
        EXPECT_EQ(Command->PossibleStartZeit(), C.ExpectedStart);
        EXPECT_EQ(Command->PossibleDauer(), C.ExpectedDuration);
    }

    // The check passes only ask the manager, with the initial positions.
    Manager->DeleteAllCommands(true);
    TCustomCommand* Outside = Make(25 * Sec, 2 * Sec);
    TCustomCommand* Inside = Make(12 * Sec, 4 * Sec);
    Manager->Action = saCheckCommandsInProgress;
    Outside->CommandScaler_Scale(false);
    Inside->CommandScaler_Scale(false);
    // Two checks for each command, start then end, and none from the saScale runs above. Asserted,
    // because the lines below index into the vector.
    ASSERT_EQ(Manager->Checks.size(), 4u);
    EXPECT_EQ(Manager->Checks[0].CheckPosition, 35 * Sec);
    // The end of Outside is checked with its distance from the start, 27 s - 25 s.
    EXPECT_EQ(Manager->Checks[1].OffsetPosition, 2 * Sec);
    EXPECT_EQ(Manager->Checks[2].CheckPosition, 14 * Sec);
    // The end of Inside before scaling: 12 s + 4 s.
    EXPECT_EQ(Manager->Checks[3].InitPosition, 16 * Sec);
    EXPECT_EQ(Outside->PossibleStartZeit(), 25 * Sec);
    EXPECT_EQ(Inside->PossibleDauer(), 4 * Sec);

    // An invalid factor leaves the command alone; smIgnoreOutside keeps
    // commands outside the area.
    Manager->Action = saScale;
    Manager->Data.Scaler_FactorOK = false;
    Inside->CommandScaler_Scale(false);
    EXPECT_EQ(Inside->PossibleStartZeit(), 12 * Sec);
    Manager->Data.Scaler_FactorOK = true;
    Manager->Mode = smIgnoreOutside;
    Outside->CommandScaler_Scale(false);
    // With smMoveOutside the same call would have moved it to 35 s.
    EXPECT_EQ(Outside->PossibleStartZeit(), 25 * Sec);
}

TEST_F(CustomCommandPositionsTest, ScaleDataJoinsAndLeavesTheManagersChain) {
    TCustomCommand* A = Make(0, Sec);
    TCustomCommand* B = Make(5 * Sec, Sec);
    A->CommandScalerData_CheckInit(false);
    B->CommandScalerData_CheckInit(false);
    ASSERT_NE(A->CommandScalerData(), nullptr);
    // New data goes to the front of the chain, so the order is B, then A.
    EXPECT_EQ(Manager->First, B->CommandScalerData());
    EXPECT_EQ(B->CommandScalerData()->Next, A->CommandScalerData());
    EXPECT_EQ(A->CommandScalerData()->Init_EndPos, Sec);
    EXPECT_EQ(A->CommandScalerData()->CheckPositionData.NextCommand, B);
    // The neighbour's borders are stored as they are, without the one-unit gap: B's start at 5 s
    // here, A's end at 1 s below.
    EXPECT_EQ(A->CommandScalerData()->CheckPositionData.NextCommandMinPos, 5 * Sec);
    EXPECT_EQ(B->CommandScalerData()->CheckPositionData.PrevCommandMaxPos, Sec);

    // Positions change; only an asked-for update takes them.
    B->Setze_StartZeit(6 * Sec);
    // False creates missing data but leaves existing data alone, so the initial start stays at 5 s
    // although B is now at 6 s.
    B->CommandScalerData_CheckInit(false);
    EXPECT_EQ(B->CommandScalerData()->Init_StartPos, 5 * Sec);
    B->CommandScalerData_CheckInit(true);
    EXPECT_EQ(B->CommandScalerData()->Init_StartPos, 6 * Sec);

    // Freed by its command, or by the manager's reset: either way the chain
    // and the command forget it.
    A->CommandScalerData_Release();
    EXPECT_EQ(A->CommandScalerData(), nullptr);
    // A was the last entry, so its release must also clear the link that B held to it.
    EXPECT_EQ(B->CommandScalerData()->Next, nullptr);
    while (TCommandScalerData* Data = Manager->First) delete Data;
    // Deleting the data directly clears the command's pointer as well, so no command is left
    // pointing to freed memory.
    EXPECT_EQ(B->CommandScalerData(), nullptr);
    // After a reset the command can be given fresh data, which becomes the head of the empty
    // chain. The manager's destructor frees it.
    B->CommandScalerData_CheckInit(false);
    EXPECT_EQ(Manager->First, B->CommandScalerData());
}
