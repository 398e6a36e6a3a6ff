// The secondary command orders and the table class -> address -> list.

#include "project/CommandListKeeper.h"

#include "CommandModelFixture.h"
#include "project/CommandList_Manager.h"
#include "support/SanitizerBuild.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <thread>

#include <sys/resource.h>

using namespace cmdtest;

namespace {

// A project without a multitrack control: no list rebuild runs on its own.
class TBareProject : public TCustomMehrSpurProjekt {
public:
    TBaseCustomMehrSpurControl* MehrSpurControl() const override { return nullptr; }
    QString ProjektDateiName() const override { return "bare"; }
};

// The repaint requests of the commands, by track address.
class TCountingMehrSpurControl : public TQuietMehrSpurControl {
public:
    void InvalidateArea_TracksOfClassAndAddress(int64_t, int64_t, const TClassRef*, int Address,
                                                const TCustomCommandClass*) override {
        ++Requests[Address];
    }
    void ForceInvalidateInIdleAction_TracksOfClassAndAddress(const TClassRef&, int Address) override {
        ++Requests[Address];
    }
    std::map<int, int> Requests;
};

class TCountingProject : public TBareProject {
public:
    TBaseCustomMehrSpurControl* MehrSpurControl() const override { return &Control; }
    mutable TCountingMehrSpurControl Control;
};

// Lists of type ID 200.
class THighIDCommandClass : public TTestCommandClass {
public:
    QString ClassName() const override { return "THighIDCommand"; }
    const TCustomCommandClass& CommandClass() const override { return *this; }
    int CommandClass_GUID() const override { return 200; }
};
const THighIDCommandClass HighIDClass;

// Free-standing commands that only carry a GUID, a group and an address.
struct TLooseCommands {
    std::vector<std::unique_ptr<TCustomCommand>> Owned;
    TCustomCommand* Make(int GUID, int GroupID = -1, int Address = 0) {
        Owned.push_back(std::make_unique<TTestCommand>(nullptr));
        TCustomCommand* C = Owned.back().get();
        TCommandFields::SetGUIDField(C, GUID);
        TCommandFields::SetAddressField(C, Address);
        if (GroupID >= 0) C->AddGroupID(GroupID);
        return C;
    }
};

class CommandListKeeperTest : public CommandModelTest {
protected:
    TBareProject Project;
    TLooseCommands Loose;
};

template <typename T>
T* FiledCommand(TCommandListmanager& Manager, int Address, int64_t Start) {
    auto* C = new T(&Manager);
    C->SetAddress(Address);
    C->SetStartZeit(Start);
    C->SetDauer(Sec);
    C->GetParentCommandList();
    return C;
}

std::vector<TCustomCommand*> ListContents(TCommandList* List) {
    std::vector<TCustomCommand*> Result;
    for (int I = 0; List && I < List->CommandCount(); ++I) Result.push_back(List->GetCommand(I));
    return Result;
}

}  // namespace

TEST_F(CommandListKeeperTest, SingleListSortsUnsortedAddsOnFirstRead) {
    TSingleCommandList List("TestList: ");
    TCustomCommand* A = Loose.Make(1);
    TCustomCommand* B = Loose.Make(2);
    TCustomCommand* C = Loose.Make(3);
    for (TCustomCommand* Command : {C, A, B, A}) EXPECT_EQ(List.Add(Command, false), -1);
    EXPECT_TRUE(List.NeedsToSort());
    EXPECT_EQ(List.GetCount(), 3);
    EXPECT_FALSE(List.NeedsToSort());
    EXPECT_EQ(CountLog("TestList: Sorting..."), 2);
    std::vector<TCustomCommand*> Expected = {A, B, C};
    std::sort(Expected.begin(), Expected.end(), std::less<TCustomCommand*>());
    for (int I = 0; I < 3; ++I) EXPECT_EQ(List.GetCommand(I), Expected[I]);

    // Kept sorted: an existing command is answered where it stands.
    EXPECT_EQ(List.Add(Expected[1], true), 1);
    EXPECT_EQ(List.GetCount(), 3);
    List.Delete(7);
    List.Delete(-1);
    EXPECT_EQ(List.GetCount(), 3);
    EXPECT_EQ(List.GetCommand(3), nullptr);
    List.Remove(Expected[0]);
    EXPECT_EQ(List.IndexOf(Expected[0]), -1);
    EXPECT_EQ(List.IndexOf(Expected[2]), 1);
}

TEST_F(CommandListKeeperTest, GUIDListKeepsOneEntryPerGUIDInAnyInsertOrder) {
    TGUIDbasedCommandList List;
    EXPECT_EQ(List.Find(3), nullptr);
    EXPECT_EQ(List.MaxGUID(), 0);
    for (int GUID : {7, 2, 4, 9, 1}) EXPECT_TRUE(List.Add(Loose.Make(GUID)));
    ASSERT_EQ(List.GetCount(), 5);
    std::vector<int> Order;
    for (TCustomCommand* C : List.Commands()) Order.push_back(C->CommandGUID());
    EXPECT_EQ(Order, std::vector<int>({1, 2, 4, 7, 9}));
    EXPECT_EQ(List.MaxGUID(), 9);

    TCustomCommand* Four = List.Find(4);
    ASSERT_NE(Four, nullptr);
    EXPECT_EQ(Four->CommandGUID(), 4);
    EXPECT_EQ(List.Find(5), nullptr);
    // A taken GUID keeps its entry; a null command is never filed.
    TCustomCommand* Twin = Loose.Make(4);
    EXPECT_FALSE(List.Add(Twin));
    EXPECT_EQ(List.Find(4), Four);
    EXPECT_FALSE(List.Add(nullptr));
    // Remove takes only the command's own entry; Replace hands it over.
    List.Remove(Twin);
    EXPECT_EQ(List.Find(4), Four);
    List.Replace(4, Twin);
    EXPECT_EQ(List.Find(4), Twin);
    List.Remove(Twin);
    EXPECT_EQ(List.Find(4), nullptr);
    List.Delete(99);
    List.Delete(9);
    EXPECT_EQ(List.GetCount(), 3);
    // New GUIDs never reuse one that was given out.
    EXPECT_EQ(List.MaxGUID(), 9);
    List.Clear();
    EXPECT_EQ(List.MaxGUID(), 0);
}

// A held lock: the holding thread's calls go on without the lock (a call
// that took it again would never return), a scope inside of the same index
// holds nothing more and one of another index nothing at all; another
// thread's call waits for the outer scope's end.
TEST_F(CommandListKeeperTest, GUIDListHeldLockServesItsThreadAndHoldsOffOthers) {
    TGUIDbasedCommandList List;
    TGUIDbasedCommandList Other;
    std::atomic<bool> OtherDone{false};
    std::atomic<bool> Done{false};
    TCustomCommand* Seen = nullptr;
    std::thread Waiting;
    {
        const TGUIDbasedCommandList::THeldLock Held(List);
        for (int GUID : {5, 3, 8}) EXPECT_TRUE(List.Add(Loose.Make(GUID)));
        EXPECT_FALSE(List.Add(Loose.Make(3)));
        List.Reserve(100);
        TCustomCommand* Twin = Loose.Make(8);
        List.Replace(8, Twin);
        EXPECT_EQ(List.Find(8), Twin);
        List.Delete(3);
        EXPECT_EQ(List.GetCount(), 2);
        EXPECT_EQ(List.MaxGUID(), 8);
        EXPECT_EQ(List.Commands().size(), 2u);
        {
            const TGUIDbasedCommandList::THeldLock Inner(List);
            const TGUIDbasedCommandList::THeldLock OfOther(Other);
            EXPECT_TRUE(Other.Add(Loose.Make(1)));
            EXPECT_NE(List.Find(5), nullptr);
            // The other index is not held: another thread's call goes through.
            std::thread([&] { OtherDone = Other.Find(1) != nullptr; }).join();
            EXPECT_TRUE(OtherDone);
        }
        Waiting = std::thread([&] {
            Seen = List.Find(5);
            Done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Still held after the scopes inside ended.
        EXPECT_FALSE(Done);
    }
    Waiting.join();
    EXPECT_TRUE(Done);
    ASSERT_NE(Seen, nullptr);
    EXPECT_EQ(Seen->CommandGUID(), 5);
    // Let go: the calls lock again.
    std::thread([&] { EXPECT_TRUE(List.Add(Loose.Make(9))); }).join();
    EXPECT_EQ(List.GetCount(), 3);
}

// GUIDs in runs, in strides that share their low bits, negative and at the
// ends of the range, filed and taken out in turns: every lookup answers as a
// plain map of the same entries does.
TEST_F(CommandListKeeperTest, GUIDListFindsEveryEntryThroughGrowthAndRemovals) {
    std::vector<int> GUIDs;
    for (int I = 0; I < 600; ++I) GUIDs.push_back(I + 1);
    for (int I = 0; I < 300; ++I) GUIDs.push_back(100000 + I * 256);
    for (int I = 0; I < 300; ++I) GUIDs.push_back(70007 + I * 65536);
    for (int I = 1; I <= 50; ++I) GUIDs.push_back(-I);
    GUIDs.push_back(std::numeric_limits<int>::max());
    GUIDs.push_back(std::numeric_limits<int>::min());
    TGUIDbasedCommandList List;
    List.Reserve(100);
    std::map<int, TCustomCommand*> Model;
    const auto ExpectAsModel = [&] {
        ASSERT_EQ(List.GetCount(), int(Model.size()));
        for (int GUID : GUIDs) {
            const auto It = Model.find(GUID);
            ASSERT_EQ(List.Find(GUID), It == Model.end() ? nullptr : It->second) << GUID;
        }
    };
    for (int GUID : GUIDs) {
        TCustomCommand* C = Loose.Make(GUID);
        ASSERT_TRUE(List.Add(C));
        Model[GUID] = C;
    }
    ExpectAsModel();
    // Every third entry goes, by command or by GUID, and half of them come back.
    for (size_t I = 0; I < GUIDs.size(); I += 3) {
        if (I % 2)
            List.Remove(Model[GUIDs[I]]);
        else
            List.Delete(GUIDs[I]);
        Model.erase(GUIDs[I]);
    }
    ExpectAsModel();
    for (size_t I = 0; I < GUIDs.size(); I += 6) {
        TCustomCommand* C = Loose.Make(GUIDs[I]);
        ASSERT_TRUE(List.Add(C));
        Model[GUIDs[I]] = C;
    }
    ExpectAsModel();
    std::vector<TCustomCommand*> InOrder;
    for (const auto& Entry : Model) InOrder.push_back(Entry.second);
    EXPECT_EQ(List.Commands(), InOrder);
    EXPECT_EQ(List.MaxGUID(), std::numeric_limits<int>::max());
}

// A project's index is large enough to be a region of its own: reserved,
// grown into a larger region, emptied and filled again, it answers as a map.
TEST_F(CommandListKeeperTest, GUIDListOfAProjectsSizeThroughGrowthAndClear) {
    constexpr int kCount = 70000;
    TGUIDbasedCommandList List;
    List.Reserve(40000);
    std::vector<TCustomCommand*> Commands;
    for (int I = 0; I < kCount; ++I) Commands.push_back(Loose.Make(I * 3 + 1));
    for (int Round = 0; Round < 2; ++Round) {
        for (TCustomCommand* C : Commands) ASSERT_TRUE(List.Add(C));
        for (int I = 0; I < kCount; I += 2) List.Delete(I * 3 + 1);
        ASSERT_EQ(List.GetCount(), kCount / 2);
        for (int I = 0; I < kCount; ++I) {
            ASSERT_EQ(List.Find(I * 3 + 1), I % 2 ? Commands[size_t(I)] : nullptr) << I;
            ASSERT_EQ(List.Find(I * 3 + 2), nullptr) << I;
        }
        List.Clear();
        EXPECT_EQ(List.Find(4), nullptr);
    }
}

// The index reserved for a 10,000-command project is filled without a page
// fault for each of its pages.
TEST_F(CommandListKeeperTest, GUIDListReservedForAProjectFillsWithoutPageFaults) {
    // A sanitizer's shadow of the table comes in a fault per page of its own.
    if (zeltest::kSanitizerBuild) GTEST_SKIP() << "the sanitizer's shadow memory faults on first touch";
    constexpr int kCount = 10000;
    std::vector<TCustomCommand*> Commands;
    for (int I = 0; I < kCount; ++I) Commands.push_back(Loose.Make(I + 1));
    TGUIDbasedCommandList List;
    List.Reserve(kCount);
    const auto Faults = [] {
        rusage Usage{};
        getrusage(RUSAGE_THREAD, &Usage);
        return Usage.ru_minflt;
    };
    const long Before = Faults();
    for (TCustomCommand* C : Commands) ASSERT_TRUE(List.Add(C));
    // The table is half a megabyte: 128 pages.
    EXPECT_LT(Faults() - Before, 16);
    EXPECT_EQ(List.Find(kCount), Commands.back());
}

// The index of a project about to be read is made ready on another thread:
// the reading thread's Reserve takes it and neither asks the system for its
// pages nor faults them in. A table made ready too small is left, and an
// index holding entries grows as before, keeping them.
TEST_F(CommandListKeeperTest, GUIDListMadeReadyAheadIsTakenByTheProjectsReserve) {
    constexpr int kCount = 10000;
    std::vector<TCustomCommand*> Commands;
    for (int I = 0; I < kCount; ++I) Commands.push_back(Loose.Make(I + 1));
    const auto Faults = [] {
        rusage Usage{};
        getrusage(RUSAGE_THREAD, &Usage);
        return Usage.ru_minflt;
    };
    std::thread([] { TGUIDbasedCommandList::PrepareFor(kCount); }).join();
    TGUIDbasedCommandList List;
    const long Before = Faults();
    List.Reserve(kCount);
    for (TCustomCommand* C : Commands) ASSERT_TRUE(List.Add(C));
    if (!zeltest::kSanitizerBuild) EXPECT_LT(Faults() - Before, 16);
    EXPECT_EQ(List.Find(kCount), Commands.back());

    TGUIDbasedCommandList::PrepareFor(10);
    TGUIDbasedCommandList Small;
    Small.Reserve(kCount);
    TGUIDbasedCommandList::PrepareFor(kCount);
    ASSERT_TRUE(Small.Add(Commands[0]));
    Small.Reserve(kCount);
    for (TCustomCommand* C : Commands) EXPECT_EQ(Small.Add(C), C != Commands[0]);
    EXPECT_EQ(Small.GetCount(), kCount);
    EXPECT_EQ(Small.Find(1), Commands[0]);
    TGUIDbasedCommandList::ForgetPrepared();
}

TEST_F(CommandListKeeperTest, GroupedListFilesCommandsUnderTheirTopGroup) {
    TGroupedCommandList Groups("Groups: ");
    TCustomCommand* G5a = Loose.Make(1, 5);
    TCustomCommand* G5b = Loose.Make(2, 5);
    TCustomCommand* Single = Loose.Make(3, 7);
    TCustomCommand* Free1 = Loose.Make(4);
    TCustomCommand* Free2 = Loose.Make(5);
    for (TCustomCommand* C : {G5a, Single, Free1, G5b, Free2}) EXPECT_TRUE(Groups.Add(C));
    EXPECT_FALSE(Groups.Add(nullptr));
    // "-1" (all ungrouped commands), "5" and "7".
    EXPECT_EQ(Groups.GetCount(), 3);
    EXPECT_EQ(Groups.CriteriaOfCommand(Free1), "-1");

    for (TCustomCommand* Start : {G5a, Free2}) {
        TSortedCommandListSearchStruct Search;
        std::vector<TCustomCommand*> Found;
        for (bool More = Groups.FindFirst(Start, Search); More; More = Groups.FindNext(Search))
            Found.push_back(Search.FoundCommand);
        EXPECT_EQ(Found.size(), 2u);
        EXPECT_EQ(Search.FoundCommand, nullptr);
        EXPECT_FALSE(Groups.FindNext(Search));
    }
    TCustomCommand* Stranger = Loose.Make(6, 9);
    EXPECT_FALSE(Groups.InCriteria(Stranger));
    EXPECT_FALSE(Groups.InList(Stranger));
    EXPECT_TRUE(Groups.InList(Single));
    TSortedCommandListSearchStruct Search;
    EXPECT_FALSE(Groups.FindFirst(Stranger, Search));

    EXPECT_TRUE(Groups.AddCriteria("9"));
    EXPECT_FALSE(Groups.AddCriteria("9"));
    EXPECT_TRUE(Groups.InCriteria(Stranger));
    EXPECT_FALSE(Groups.Delete(Groups.GetCount()));
    EXPECT_TRUE(Groups.Delete(0));
    EXPECT_EQ(Groups.GetCount(), 3);
}

TEST_F(CommandListKeeperTest, TrackListKeysTellTrackClassAndAddressApart) {
    TSpurClassAddressCommandList Tracks("CiP_AllowedTracks");
    Tracks.Add(Loose.Make(1, -1, 2));
    EXPECT_TRUE(Tracks.InCriteria(Loose.Make(2, -1, 2)));
    EXPECT_FALSE(Tracks.InCriteria(Loose.Make(3, -1, 3)));
    // A key per command in the base list.
    TCustomSortedCommandList Each("Each: ");
    Each.Add(Loose.Make(4));
    EXPECT_FALSE(Each.InCriteria(Loose.Make(4)));
}

TEST_F(CommandListKeeperTest, TableGrowsToTheTypeIDAndAddressWithEmptySlots) {
    TCommandListmanager Manager(&Project);
    TKeeperOfCommandListKeeper* Keeper = Manager.KeeperOfCommandListKeeper();

    EXPECT_EQ(Manager.GetCommandList(HighIDClass, 3, false), nullptr);
    EXPECT_EQ(Keeper->KeeperSlotCount(), 0);
    TCommandList* List = Manager.GetCommandList(HighIDClass, 3, true);
    ASSERT_NE(List, nullptr);
    EXPECT_EQ(Manager.GetCommandList(HighIDClass, 3, true), List);
    EXPECT_EQ(Keeper->KeeperSlotCount(), 201);
    ASSERT_NE(Keeper->KeeperAtSlot(200), nullptr);
    EXPECT_EQ(Keeper->KeeperAtSlot(200)->AddressSlotCount(), 4);
    EXPECT_EQ(Keeper->KeeperAtSlot(199), nullptr);
    // An address the class cannot use never gets a list: the table would
    // grow to it.
    for (const int Address : {-1, HighIDClass.MAXAddress() + 1, 2000000000})
        EXPECT_EQ(Manager.GetCommandList(HighIDClass, Address, true), nullptr) << Address;
    EXPECT_EQ(Keeper->KeeperAtSlot(200)->AddressSlotCount(), 4);

    TCommandListSearchStruct Search;
    EXPECT_EQ(Keeper->FindFirst(Search), List);
    EXPECT_EQ(Keeper->FindNext(Search), nullptr);

    // No list without Create, none for classes of type ID -1 or negative addresses.
    EXPECT_EQ(Manager.GetCommandList(TTestCommand::Class(), 0, false), nullptr);
    EXPECT_EQ(Manager.GetCommandList(HighIDClass, 2, false), nullptr);
    EXPECT_EQ(Manager.GetCommandList(TCustomCommand::Class(), 0, true), nullptr);
    EXPECT_EQ(Manager.GetCommandList(HighIDClass, -1, true), nullptr);
    EXPECT_EQ(Keeper->KeeperSlotCount(), 201);
    EXPECT_EQ(Keeper->KeeperAtSlot(200)->AddressSlotCount(), 4);

    // A list freed on its own empties its slot and asks for a full rebuild.
    std::unique_ptr<TCommandList> Freed(Manager.GetCommandList(HighIDClass, 1, true));
    Freed->RemoveFromKeeper();
    Freed.reset();
    EXPECT_EQ(Manager.GetCommandList(HighIDClass, 1, false), nullptr);
    EXPECT_TRUE(Keeper->NeedsRecalcAll());
}

TEST_F(CommandListKeeperTest, FullRebuildFilesLiveCommandsAgainAndFreesDeletedOnes) {
    TCommandListmanager Manager(&Project);
    TCustomCommand* A = FiledCommand<TTestCommand>(Manager, 1, 0);
    TCustomCommand* B = FiledCommand<TTestCommand>(Manager, 1, 2 * Sec);
    TCustomCommand* C = FiledCommand<TChannelCommand>(Manager, 2, Sec);
    TCommandList* List1 = Manager.GetCommandList(TTestCommand::Class(), 1, false);
    ASSERT_EQ(ListContents(List1), std::vector<TCustomCommand*>({A, B}));

    // Deleted while updates are suspended: it stays in its list.
    const int GUIDOfB = B->CommandGUID();
    Manager.SetUpdateCommands_Mode(false);
    B->DeleteCommand();
    Manager.SetUpdateCommands_Mode(true);
    ASSERT_EQ(ListContents(List1).size(), 2u);

    TKeeperOfCommandListKeeper* Keeper = Manager.KeeperOfCommandListKeeper();
    Keeper->SetNeedsRecalcAll();
    zeltest::LogCapture::Clear();
    {
        TCommandAccess Access(&Manager, true);
        EXPECT_TRUE(Keeper->Update());
    }
    EXPECT_FALSE(Keeper->NeedsRecalcAll());
    EXPECT_FALSE(Keeper->RecalcAllRekursion());
    EXPECT_EQ(ListContents(List1), std::vector<TCustomCommand*>({A}));
    EXPECT_EQ(ListContents(Manager.GetCommandList(TChannelCommand::Class(), 2, false)),
              std::vector<TCustomCommand*>({C}));
    EXPECT_EQ(Manager.CommandByGUID(GUIDOfB), nullptr);
    EXPECT_EQ(Manager.CommandsCount(nullptr), 2);
    EXPECT_EQ(CountLog("CommandlistManager: Recalculating all...OK"), 1);
    EXPECT_EQ(CountLog("TKeeperOfCommandListKeeper.Internal_SortCommandlists...OK"), 1);
    EXPECT_TRUE(Manager.UpdateCommands_Mode());

    // Nothing flagged: nothing to do.
    TCommandAccess Access(&Manager, true);
    EXPECT_FALSE(Keeper->Update());
}

// The walk over a list's commands after a rebuild asks one repaint of the
// list's tracks, not one for each command; a command's own refresh outside
// the walk still asks for its area.
TEST_F(CommandListKeeperTest, PositionWalkAsksOneRepaintForEachTrack) {
    TCountingProject Counting;
    TCommandListmanager Manager(&Counting);
    for (int I = 0; I < 5; ++I) FiledCommand<TTestCommand>(Manager, 1, I * 2 * Sec);
    TCustomCommand* Last = nullptr;
    for (int I = 0; I < 3; ++I) Last = FiledCommand<TTestCommand>(Manager, 2, I * 2 * Sec);
    TKeeperOfCommandListKeeper* Keeper = Manager.KeeperOfCommandListKeeper();
    Keeper->SetNeedsRecalcAll();
    Counting.Control.Requests.clear();
    {
        TCommandAccess Access(&Manager, true);
        EXPECT_TRUE(Keeper->Update());
    }
    EXPECT_EQ(Counting.Control.Requests, (std::map<int, int>{{1, 1}, {2, 1}}));

    Counting.Control.Requests.clear();
    Last->Refresh();
    EXPECT_EQ(Counting.Control.Requests, (std::map<int, int>{{2, 1}}));
}

// Readers that ask for missing lists at the same time under shared access get
// one list per address between them.
TEST_F(CommandListKeeperTest, ListsAskedForByConcurrentReadersAreMadeOnce) {
    if (!GlobalSyncThreadAccessManager) CreateGlobalSyncThreadAccessManager();
    TCommandListmanager Manager(&Project);
    constexpr int Threads = 4;
    constexpr int Addresses = 8;  // the classes' whole address range
    std::vector<std::vector<TCommandList*>> Seen(Threads, std::vector<TCommandList*>(Addresses));
    std::vector<std::thread> Workers;
    for (int T = 0; T < Threads; ++T)
        Workers.emplace_back([&, T] {
            TCommandAccess Shared(&Manager, false);
            for (int A = 0; A < Addresses; ++A) {
                // Each thread walks the addresses from another end.
                const int Address = T % 2 ? Addresses - 1 - A : A;
                Seen[T][Address] = Manager.GetCommandList(T < 2 ? HighIDClass : TTestCommand::Class(), Address, true);
            }
        });
    for (std::thread& W : Workers) W.join();
    for (int A = 0; A < Addresses; ++A) {
        SCOPED_TRACE(A);
        EXPECT_NE(Seen[0][A], nullptr);
        EXPECT_EQ(Seen[0][A], Seen[1][A]);
        EXPECT_EQ(Seen[2][A], Seen[3][A]);
        EXPECT_EQ(Manager.GetCommandList(HighIDClass, A, false), Seen[0][A]);
        EXPECT_EQ(Manager.GetCommandList(TTestCommand::Class(), A, false), Seen[2][A]);
    }
}
