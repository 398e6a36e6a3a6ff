// The command list: order, numbering, channel sub-lists and the position
// searches.

#include "CommandModelFixture.h"

#include <atomic>
#include <optional>
#include <thread>

using namespace cmdtest;

namespace {

class CommandListTest : public CommandModelTest {
protected:
    TTestCommandListmanager Manager;

    // Commands of TTestCommand at address 0 with the given starts, 5 s long.
    TCommandList* ListWithStarts(std::initializer_list<int64_t> Starts) {
        for (int64_t Start : Starts) MakeCommand<TTestCommand>(Manager, 0, Start, 5 * Sec);
        return Manager.List(TTestCommand::Class(), 0);
    }

    static void ExpectNumbered(TCommandList* List) {
        for (int I = 0; I < List->CommandCount(); ++I) EXPECT_EQ(List->GetCommand(I)->CommandList_Index(), I);
    }
};

}  // namespace

TEST_F(CommandListTest, LastCommandInPosition) {
    TCommandList* List = ListWithStarts({20 * Sec, 0, 10 * Sec});
    ASSERT_EQ(List->CommandCount(), 3);
    ExpectNumbered(List);
    struct Case {
        int64_t Position;
        int Expected;
    };
    // Single questions, then playback moving forward and jumping back.
    for (const Case& C : {Case{15 * Sec, 1},
                          {5 * Sec, 0},
                          {25 * Sec, 2},
                          {-1, -1},
                          {15 * Sec, 1},
                          {16 * Sec, 1},
                          {21 * Sec, 2},
                          {10 * Sec, 1},
                          {10 * Sec - 1, 0},
                          {0, 0},
                          {30 * Sec, 2}})
        EXPECT_EQ(List->IndexOfLastCommandInPosition(C.Position, -1), C.Expected) << C.Position;
    EXPECT_EQ(List->LastCommandInPosition(12 * Sec), List->GetCommand(1));
    EXPECT_EQ(List->LastCommandInPosition(-1), nullptr);

    // A remembered answer that names a removed or deleted command is not used.
    EXPECT_EQ(List->IndexOfLastCommandInPosition(25 * Sec, -1), 2);
    List->GetCommand(2)->DeleteCommand();
    EXPECT_EQ(List->CommandCount(), 2);
    EXPECT_EQ(List->IndexOfLastCommandInPosition(25 * Sec, -1), 1);
    EXPECT_EQ(List->IndexOfLastCommandInPosition(3 * Sec, -1), 0);
}

// Threads read the same lists at positions of their own (render, audio and
// main thread), and one thread reads many lists: every answer is the list's
// own, whatever was asked before.
TEST_F(CommandListTest, PositionSearchesOfSeveralListsAndThreadsAnswerForTheirOwnPosition) {
    constexpr int Lists = 3;
    for (int A = 0; A < Lists; ++A)
        for (int K = 0; K < 20; ++K) MakeCommand<TTestCommand>(Manager, A, (K * (A + 2) + A) * Sec, Sec);
    std::vector<TCommandList*> All;
    for (int A = 0; A < Lists; ++A) All.push_back(Manager.List(TTestCommand::Class(), A));
    const auto Expected = [](const TCommandList* List, int64_t Position) {
        int Last = -1;
        for (int I = 0; I < List->CommandCount(); ++I)
            if (List->GetCommand(I)->GetMinPosition() <= Position) Last = I;
        return Last;
    };
    // Each reader walks forward in steps and now and then jumps back.
    const auto Reader = [&](int64_t From, int64_t Step, std::atomic<int>& Wrong) {
        int64_t Position = From;
        for (int N = 0; N < 2000; ++N) {
            for (TCommandList* List : All)
                if (List->IndexOfLastCommandInPosition(Position, -1) != Expected(List, Position)) ++Wrong;
            Position = N % 97 == 96 ? From : Position + Step;
        }
    };
    std::atomic<int> Wrong{0};
    std::thread Other([&] { Reader(30 * Sec, Sec / 3, Wrong); });
    Reader(-Sec, Sec / 7, Wrong);
    Other.join();
    EXPECT_EQ(Wrong.load(), 0);
}

TEST_F(CommandListTest, FirstCommandBehindPosition) {
    TCommandList* List = ListWithStarts({0, 10 * Sec, 20 * Sec});
    EXPECT_EQ(List->IndexOfFirstCommandBehindPosition(7 * Sec, -1, -1), 1);
    EXPECT_EQ(List->IndexOfFirstCommandBehindPosition(5 * Sec, -1, -1), 0);
    EXPECT_EQ(List->FirstCommandInPosition(7 * Sec), List->GetCommand(1));
    // After every end: the last index, and no command in force.
    EXPECT_EQ(List->IndexOfFirstCommandBehindPosition(30 * Sec, -1, -1), 2);
    EXPECT_EQ(List->FirstCommandInPosition(30 * Sec), nullptr);

    TCommandList Empty(&Manager, &Manager, 1, TTestCommand::Class());
    EXPECT_EQ(Empty.IndexOfFirstCommandBehindPosition(0, 42, -1), 42);
    EXPECT_EQ(Empty.IndexOfLastCommandInPosition(0, -1), -1);
    EXPECT_EQ(Empty.FirstCommandInPosition(0), nullptr);
}

TEST_F(CommandListTest, EqualStartsAreOrderedByChannelThenDuration) {
    struct Case {
        const char* Name;
        std::vector<std::pair<int, int64_t>> ChannelAndDuration;  // in the order of adding
    };
    const Case Cases[] = {
        {"channel 1 first", {{1, Sec}, {0, Sec}}},
        {"channel 0 first", {{0, Sec}, {1, Sec}}},
        {"longer first", {{0, 2 * Sec}, {0, Sec}, {1, Sec}}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTestCommandListmanager Local;
        for (const auto& [Channel, Duration] : C.ChannelAndDuration) {
            auto* Command = new TChannelCommand(&Local);
            Command->SetAddress(0);
            Command->SetDauer(Duration);
            Command->SetChannelNr(Channel);
            Command->SetStartZeit(Sec);
            Command->GetParentCommandList();
        }
        TCommandList* List = Local.List(TChannelCommand::Class(), 0);
        auto ExpectOrdered = [&] {
            for (int I = 1; I < List->CommandCount(); ++I) {
                const TCustomCommand* A = List->GetCommand(I - 1);
                const TCustomCommand* B = List->GetCommand(I);
                EXPECT_TRUE(A->ChannelNr() < B->ChannelNr() ||
                            (A->ChannelNr() == B->ChannelNr() && A->PossibleDauer() <= B->PossibleDauer()));
            }
            ExpectNumbered(List);
        };
        ExpectOrdered();
        List->Sort(true);
        ExpectOrdered();
    }
}

TEST_F(CommandListTest, AddingAndRemovingChangeOnlyWhatIsThere) {
    TCommandList* List = ListWithStarts({0, 10 * Sec});
    TCustomCommand* Listed = List->GetCommand(1);
    const int Tag = List->LastChangedTag();
    EXPECT_EQ(List->Add(Listed), 1);
    EXPECT_EQ(List->CommandCount(), 2);
    EXPECT_EQ(List->LastChangedTag(), Tag);

    TTestCommand Stranger(nullptr);
    EXPECT_EQ(List->Remove(&Stranger), -1);
    EXPECT_EQ(List->CommandCount(), 2);
    EXPECT_EQ(List->LastChangedTag(), Tag);

    EXPECT_EQ(List->Remove(List->GetCommand(0)), 0);
    EXPECT_EQ(List->CommandCount(), 1);
    ExpectNumbered(List);
}

// A walk hands each command the list the one before got: it is taken only
// for a command of the same list class and address of the same manager,
// every other command is filed where its own lookup puts it.
TEST_F(CommandListTest, AWalksListHintIsTakenOnlyWhereItIsTheCommandsOwnList) {
    TTestCommandListmanager Other;
    struct Spec {
        TTestCommandListmanager* Owner;
        bool Channels;
        int Address;
    };
    const Spec Specs[] = {{&Manager, false, 0}, {&Manager, false, 0}, {&Manager, false, 1}, {&Manager, true, 1},
                          {&Manager, true, 1},  {&Other, true, 1},    {&Manager, true, 1},  {&Manager, false, 0}};
    std::vector<TCustomCommand*> Made;
    for (const Spec& S : Specs) {
        TCustomCommand* Command =
            S.Channels ? static_cast<TCustomCommand*>(new TChannelCommand(S.Owner)) : new TTestCommand(S.Owner);
        Command->SetAddress(S.Address);
        Made.push_back(Command);
    }
    TCommandList* Last = nullptr;
    for (size_t I = 0; I < Made.size(); ++I) {
        SCOPED_TRACE(I);
        const Spec& S = Specs[I];
        TCommandList* Got = Made[I]->GetParentCommandList(Last);
        ASSERT_NE(Got, nullptr);
        EXPECT_EQ(Got, S.Owner->List(S.Channels ? TChannelCommand::Class() : TTestCommand::Class(), S.Address));
        EXPECT_EQ(Got->CommandAddress(), S.Address);
        EXPECT_EQ(Got->ParentCommandListManager(), S.Owner);
        EXPECT_EQ(Made[I]->ParentCommandList(), Got);
        EXPECT_EQ(Last, Got);
    }
    EXPECT_EQ(Manager.List(TTestCommand::Class(), 0)->CommandCount(), 3);
    EXPECT_EQ(Manager.List(TChannelCommand::Class(), 1)->CommandCount(), 3);
    EXPECT_EQ(Other.List(TChannelCommand::Class(), 1)->CommandCount(), 1);
}

// A walk that holds the list's refreshes notes them and the layout's changes,
// and its end tells each once: readers that keep positions see the layout
// tag move only once the walk is done.
TEST_F(CommandListTest, HeldRefreshesAndLayoutChangesAreToldWhenReleased) {
    TCommandList* List = ListWithStarts({0, 10 * Sec});
    struct Case {
        const char* Name;
        int LayoutChanges;
        int Refreshes;
    };
    for (const Case& C : {Case{"nothing", 0, 0}, {"layout only", 3, 0}, {"refreshes only", 0, 2}, {"both", 2, 3}}) {
        SCOPED_TRACE(C.Name);
        const uint32_t Before = List->LayoutTag();
        List->HoldRefreshes();
        for (int I = 0; I < C.LayoutChanges; ++I) List->IncLayoutTag();
        for (int I = 0; I < C.Refreshes; ++I) EXPECT_TRUE(List->NoteHeldRefresh());
        EXPECT_EQ(List->LayoutTag(), Before);
        EXPECT_EQ(List->ReleaseRefreshes(), C.Refreshes > 0);
        EXPECT_EQ(List->LayoutTag(), Before + (C.LayoutChanges > 0 ? 1u : 0u));
        // Released, the list answers changes at once again.
        EXPECT_FALSE(List->NoteHeldRefresh());
        List->IncLayoutTag();
        EXPECT_EQ(List->LayoutTag(), Before + (C.LayoutChanges > 0 ? 2u : 1u));
    }
}

TEST_F(CommandListTest, SortDropsACommandListedTwice) {
    TCommandList* List = ListWithStarts({0, 10 * Sec, 20 * Sec});
    TCustomCommand* Twice = List->GetCommand(2);
    // A failure elsewhere: the command's start and index changed behind the
    // list's back, so adding it again files a second entry.
    TCommandFields::SetPossibleStartField(Twice, 5 * Sec);
    TCommandFields::SetListIndex(Twice, -1);
    List->Add(Twice);
    ASSERT_EQ(List->CommandCount(), 4);

    List->Sort(true);
    EXPECT_EQ(List->CommandCount(), 3);
    EXPECT_EQ(List->GetCommand(1), Twice);
    ExpectNumbered(List);
}

TEST_F(CommandListTest, ABulkRebuildFilesCommandsAsSingleAddsWould) {
    struct Spec {
        int64_t Start;
        int Channel;
        int64_t Duration;
    };
    // Equal entries show the order among equals; the first two are filed
    // before the rebuild, the rest come in the chain's order (newest first).
    const Spec Specs[] = {{10, 0, 1}, {0, 1, 1}, {10, 0, 1}, {0, 0, 2}, {10, 0, 1},
                          {5, 3, 1},  {0, 0, 2}, {0, 1, 1},  {10, 0, 1}};
    auto Filed = [&](bool Bulk) {
        TTestCommandListmanager Local;
        std::vector<TCustomCommand*> Made;
        for (const Spec& S : Specs) {
            auto* Command = new TChannelCommand(&Local);
            Command->SetAddress(0);
            Command->SetDauer(S.Duration * Sec);
            Command->SetChannelNr(S.Channel);
            Command->SetStartZeit(S.Start * Sec);
            Made.push_back(Command);
        }
        Made[0]->GetParentCommandList();
        Made[1]->GetParentCommandList();
        TCommandList* List = Local.List(TChannelCommand::Class(), 0);
        const int ListTag = List->LastChangedTag();
        const int ManagerTag = Local.LastChangedTag;
        {
            std::optional<TCommandList::TBulkAdds> Scope;
            if (Bulk) Scope.emplace();
            Local.ResolveLists();
            if (Bulk) {
                // Inside the scope the list only collects.
                EXPECT_TRUE(List->NeedsRealSorting());
                List->Sort(true);
                EXPECT_TRUE(List->NeedsSorting());
            }
        }
        // The adds are told as changes of the list and of the manager once
        // they are filed.
        EXPECT_GT(List->LastChangedTag(), ListTag);
        EXPECT_GT(Local.LastChangedTag, ManagerTag);
        List->Sort(false);
        EXPECT_FALSE(List->NeedsSorting());
        ExpectNumbered(List);
        std::vector<int> Order;
        for (int I = 0; I < List->CommandCount(); ++I)
            Order.push_back(int(std::find(Made.begin(), Made.end(), List->GetCommand(I)) - Made.begin()));
        return Order;
    };
    const std::vector<int> Single = Filed(false);
    ASSERT_EQ(Single.size(), std::size(Specs));
    EXPECT_EQ(Filed(true), Single);
}

// Single adds in ascending order take the short way to the end of the list;
// mixed with adds before and among the last ones they file every command once,
// in the order a full sort gives.
TEST_F(CommandListTest, SingleAddsInAnyOrderKeepTheListSorted) {
    struct Case {
        const char* Name;
        std::vector<std::pair<int64_t, int>> StartAndChannel;  // in the order of adding
    };
    const Case Cases[] = {
        {"ascending", {{0, 0}, {1, 0}, {2, 1}, {3, 0}, {4, 2}}},
        {"descending", {{4, 0}, {3, 0}, {2, 1}, {1, 0}, {0, 2}}},
        {"ascending with equal starts, channels falling", {{0, 1}, {0, 0}, {1, 2}, {1, 1}, {1, 0}, {2, 0}}},
        {"mixed", {{3, 0}, {5, 1}, {1, 0}, {5, 0}, {6, 0}, {4, 2}, {6, 0}, {0, 1}}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TTestCommandListmanager Local;
        std::vector<TCustomCommand*> Made;
        for (const auto& [Start, Channel] : C.StartAndChannel) {
            auto* Command = new TChannelCommand(&Local);
            Command->SetAddress(0);
            Command->SetDauer(Sec);
            Command->SetChannelNr(Channel);
            Command->SetStartZeit(Start * Sec);
            Command->GetParentCommandList();
            Made.push_back(Command);
        }
        TCommandList* List = Local.List(TChannelCommand::Class(), 0);
        ASSERT_EQ(List->CommandCount(), int(Made.size()));
        ExpectNumbered(List);
        std::vector<TCustomCommand*> Filed;
        for (int I = 0; I < List->CommandCount(); ++I) Filed.push_back(List->GetCommand(I));
        for (TCustomCommand* Command : Made) EXPECT_EQ(std::count(Filed.begin(), Filed.end(), Command), 1);
        List->Sort(true);
        for (int I = 0; I < List->CommandCount(); ++I) EXPECT_EQ(List->GetCommand(I), Filed[size_t(I)]) << I;
    }
}

TEST_F(CommandListTest, SuspendedUpdatesPostponeRenumbering) {
    Manager.UpdatesOn = false;
    for (int I = 9; I >= 0; --I) MakeCommand<TTestCommand>(Manager, 0, I * 10 * Sec, Sec);
    TCommandList* List = Manager.List(TTestCommand::Class(), 0);
    ASSERT_EQ(List->CommandCount(), 10);
    EXPECT_TRUE(List->NeedsSorting());
    EXPECT_EQ(CountLog("Sorting...numbering..."), 0);
    // Readers get no answer from a list that waits for renumbering.
    EXPECT_EQ(List->IndexOfLastCommandInPosition(50 * Sec, -1), -1);

    Manager.UpdatesOn = true;
    int Index = -1;
    EXPECT_TRUE(List->Find(List->GetCommand(4), Index));
    EXPECT_EQ(Index, 4);
    EXPECT_TRUE(List->Find(List->GetCommand(7), Index));
    EXPECT_EQ(CountLog("CommandList[TestCommand[0]]: Sorting...numbering..."), 1);
    EXPECT_FALSE(List->NeedsSorting());
    ExpectNumbered(List);
    for (int I = 0; I < 10; ++I) EXPECT_EQ(List->GetCommand(I)->StartZeit(), I * 10 * Sec);
}

TEST_F(CommandListTest, ChannelSubLists) {
    // Channel queries on a class without channels.
    TCommandList* Plain = ListWithStarts({0});
    EXPECT_EQ(Plain->GetCommandsByChannel(0, 0), nullptr);
    EXPECT_EQ(Plain->GetCommandsByChannelCountForChannel(0), 0);
    EXPECT_EQ(Plain->MaxUsedChannelNrWithCommands(), -1);
    EXPECT_EQ(Plain->GetCommand(0)->ChannelbasedCommandList_Index(), -1);

    struct Entry {
        int Channel;
        int64_t Start;
    };
    std::vector<TCustomCommand*> Made;
    for (const Entry& E : {Entry{2, 10 * Sec}, {0, 0}, {2, 0}, {7, 5 * Sec}}) {
        auto* C = new TChannelCommand(&Manager);
        C->SetAddress(1);
        C->SetChannelNr(E.Channel);
        C->SetStartZeit(E.Start);
        C->SetDauer(Sec);
        C->GetParentCommandList();
        Made.push_back(C);
    }
    TCommandList* List = Manager.List(TChannelCommand::Class(), 1);
    EXPECT_EQ(List->CommandsByChannelChannelCount(), 8);
    EXPECT_EQ(List->MaxUsedChannelNrWithCommands(), 7);
    EXPECT_EQ(List->GetCommandsByChannelCountForChannel(2), 2);
    EXPECT_EQ(List->GetCommandsByChannel(2, 0), Made[2]);
    EXPECT_EQ(List->GetCommandsByChannel(2, 1), Made[0]);
    EXPECT_EQ(Made[0]->ChannelbasedCommandList_Index(), 1);
    EXPECT_EQ(List->GetCommandsByChannelCountForChannel(-1), 0);
    EXPECT_EQ(List->GetCommandsByChannel(9, 0), nullptr);
    EXPECT_TRUE(Made[0]->IsLastCommandOfAddressAndChannel());
    EXPECT_TRUE(Made[2]->IsFirstCommandOfAddressAndChannel());
    EXPECT_FALSE(Made[2]->IsLastCommandOfAddressAndChannel());

    // Searches on one channel answer places within that channel.
    EXPECT_EQ(List->IndexOfLastCommandInPosition(12 * Sec, 2), 1);
    EXPECT_EQ(List->IndexOfLastCommandInPosition(12 * Sec, 0), 0);
    EXPECT_EQ(List->IndexOfLastCommandInPosition(12 * Sec, 5), -1);
    EXPECT_EQ(List->IndexOfFirstCommandBehindPosition(2 * Sec, -1, 2), 1);
    EXPECT_EQ(List->IndexOfLastCommandInPosition(12 * Sec, -1), 3);

    // The highest channel of the class has a list of its own.
    Made[3]->SetChannelNr(100);
    EXPECT_EQ(List->CommandsByChannelChannelCount(), 101);
    EXPECT_EQ(List->GetCommandsByChannel(100, 0), Made[3]);
    EXPECT_EQ(List->GetCommandsByChannelCountForChannel(7), 0);

    // Removing renumbers the rest of the channel.
    List->Remove(Made[2]);
    EXPECT_EQ(List->GetCommandsByChannel(2, 0), Made[0]);
    EXPECT_EQ(Made[0]->ChannelbasedCommandList_Index(), 0);
}

TEST_F(CommandListTest, MovingAStartKeepsTheOrder) {
    TCommandList* List = ListWithStarts({0, 10 * Sec, 20 * Sec});
    TCustomCommand* First = List->GetCommand(0);
    First->SetStartZeit(25 * Sec);
    EXPECT_EQ(List->GetCommand(2), First);
    ExpectNumbered(List);

    // Two commands of a class without channels never share a start.
    TCustomCommand* Middle = List->GetCommand(0);
    Middle->SetStartZeit(20 * Sec);
    EXPECT_EQ(std::abs(List->GetCommand(0)->PossibleStartZeit() - List->GetCommand(1)->PossibleStartZeit()), 1);
    ExpectNumbered(List);
    for (int I = 1; I < List->CommandCount(); ++I)
        EXPECT_LT(List->GetCommand(I - 1)->PossibleStartZeit(), List->GetCommand(I)->PossibleStartZeit());

    // While updates are suspended the list is only flagged for re-ordering.
    Manager.UpdatesOn = false;
    List->GetCommand(0)->SetStartZeit(40 * Sec);
    EXPECT_TRUE(List->NeedsRealSorting());
    Manager.UpdatesOn = true;
    List->Sort(false);
    for (int I = 1; I < List->CommandCount(); ++I)
        EXPECT_LT(List->GetCommand(I - 1)->PossibleStartZeit(), List->GetCommand(I)->PossibleStartZeit());
}

TEST_F(CommandListTest, ContainsCommandsInProgress) {
    TCommandList* List = ListWithStarts({0});
    auto* Elsewhere = MakeCommand<TTestCommand>(Manager, 3, 0, Sec);
    Manager.InProgress = {Elsewhere};
    EXPECT_FALSE(List->GetContainsASCs());
    // The answer is kept until the manager resets it.
    Manager.InProgress = {List->GetCommand(0)};
    EXPECT_FALSE(List->GetContainsASCs());
    List->SetContainsASCs(-1);
    EXPECT_TRUE(List->GetContainsASCs());
}
