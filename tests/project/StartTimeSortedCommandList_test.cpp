// Commands kept in start-time order.

#include "CommandModelFixture.h"

using namespace cmdtest;

namespace {

class StartTimeSortedCommandListTest : public CommandModelTest {
protected:
    TTestCommandListmanager Manager;
    TSingleStartTimeSortedCommandList List;
};

}  // namespace

TEST_F(StartTimeSortedCommandListTest, EqualStartsAreKeptAndFoundOneByOne) {
    TCustomCommand* Early = MakeCommand<TTestCommand>(Manager, 0, Sec, Sec);
    TCustomCommand* TwinA = MakeCommand<TTestCommand>(Manager, 1, 3 * Sec, Sec);
    TCustomCommand* TwinB = MakeCommand<TTestCommand>(Manager, 2, 3 * Sec, Sec);
    TCustomCommand* Late = MakeCommand<TTestCommand>(Manager, 3, 9 * Sec, Sec);
    // The commands go in out of order (9 s, 3 s, 0 s, 3 s), so the positions checked below come
    // from the list's own sorting.
    for (TCustomCommand* C : {Late, TwinA, Early, TwinB}) List.Add(C);
    // Adding a held command again gives back its present index, and the count below stays 4.
    EXPECT_EQ(List.Add(TwinA), List.IndexOf(TwinA, true));
    ASSERT_EQ(List.Count(), 4);
    EXPECT_EQ(List.GetCommand(0), Early);
    EXPECT_EQ(List.GetCommand(3), Late);

    // A command that is not held: its start's place, or -1 when asked exactly.
    TCustomCommand* Later = MakeCommand<TTestCommand>(Manager, 4, 20 * Sec, Sec);
    EXPECT_EQ(List.IndexOf(Later, false), List.Count());
    EXPECT_EQ(List.IndexOf(Later, true), -1);
    EXPECT_EQ(List.Remove(Later), -1);

    // Read before the removal, because Remove returns the index the command had until then.
    const int TwinAIndex = List.IndexOf(TwinA, true);
    EXPECT_EQ(List.Remove(TwinA), TwinAIndex);
    EXPECT_EQ(List.Count(), 3);
    // The twin with the same 3 s start must still be found as itself after its partner has gone.
    EXPECT_EQ(List.GetCommand(List.IndexOf(TwinB, true)), TwinB);
    EXPECT_EQ(List.GetCommand(3), nullptr);
    EXPECT_EQ(List.GetCommand(-1), nullptr);
}
