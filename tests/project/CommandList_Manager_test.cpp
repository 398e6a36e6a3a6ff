// The command-list manager: locked access, look-ups and the list rebuild.

#include "project/CommandList_Manager.h"

#include "CommandModelFixture.h"
#include "foundation/Global_StartupManager.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"

#include <QRect>

#include <atomic>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <thread>

using namespace cmdtest;

namespace {

// The multitrack control as far as the manager talks to it.
class TRecordingMehrSpurControl : public TQuietMehrSpurControl {
public:
    // The counters are atomic because a rebuild runs on whichever thread leaves the access last.
    // The stress test below has two writer threads rebuilding against this one control.
    std::atomic<int> SelectedMarksStale{0};
    std::atomic<int> ASCMarksStale{0};
    std::atomic<int> TrackRepaints{0};

    // The three overrides count calls and do nothing else, so a test can tell that the manager
    // asked for an update without any drawing taking place.
    void Invalidate_TracksOfClassAndAddress(const TClassRef&, int) override { ++TrackRepaints; }
    void ContainsSelectedCommandsNeedsUpdate() override { ++SelectedMarksStale; }
    void ContainsASCsNeedsUpdate() override { ++ASCMarksStale; }
};

using TTestProject = TProjectWithControl<TRecordingMehrSpurControl>;

// A track of the base track class with addresses 0..7.
using TTestTrack = TAddressTrack;

// A class the registry knows as the load-object command (type ID 13).
class TLoadObjectTestClass : public TTestCommandClass {
public:
    QString ClassName() const override { return "TMirevoObjectLoadObjectCommand"; }
    // Defined further down, since the body creates a TLoadObjectTestCommand and that type is only
    // complete after this class and its instance exist.
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override { return *this; }
    int CommandClass_GUID() const override { return 13; }
};
// The one instance that stands for the class. The command's constructor passes it to its base, and
// the tests put its address into CustomLoadObjectCommandClass, so both refer to the same object.
const TLoadObjectTestClass LoadObjectClass;

class TLoadObjectTestCommand : public TTestCommand {
public:
    // Handing LoadObjectClass to the base makes the command carry type ID 13 while it otherwise
    // behaves like a plain test command. That alone makes the manager treat it as a load-object
    // command.
    explicit TLoadObjectTestCommand(TCustomCommandListmanager* AOwner) : TTestCommand(AOwner, LoadObjectClass) {}
};
TCustomCommand* TLoadObjectTestClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TLoadObjectTestCommand(AOwner);
}

// Counted with CountExact. Other log lines start with the same text, such as "CommandlistManager:
// Updatelists...OK (" and "CommandlistManager: Updatelists...Removing: ", and must not be taken
// for the start of another rebuild.
constexpr char RebuildLine[] = "CommandlistManager: Updatelists...";

// Compares the whole text of a captured line, so a line that merely begins with Text does not
// count. The result covers the lines captured since the log was last cleared.
int CountExact(const QString& Text) {
    const auto& Lines = CapturedLog();
    return static_cast<int>(
        std::count_if(Lines.begin(), Lines.end(), [&](const TLogLine& L) { return L.Text == Text; }));
}

class CommandListManagerTest : public ManagerModelTest<TTestProject> {
protected:
    // The flag has to be false before a test edits anything, because leaving exclusive access
    // rebuilds nothing while the main window counts as closed. The exchange keeps the former value
    // in WasFormClosed.
    void SetUp() override {
        CommandModelTest::SetUp();
        // The main window runs: every completed exclusive edit rebuilds.
        WasFormClosed = ApplicationFormClosed.exchange(false);
        Manager = std::make_unique<TCommandListmanager>(&Project);
    }
    // Follows the chain from the base command and counts what is linked, including commands that
    // are deleted but not yet freed by a rebuild. It takes no access itself, so no other thread
    // may be editing while it runs.
    int ChainLength() {
        int N = 0;
        for (TCustomCommand* C = Manager->BaseUniqueCommand(); C; C = C->NextUniqueCommandPtr()) ++N;
        return N;
    }
};

}  // namespace

// Asks an empty project for everything that could depend on a first command: look-ups give null,
// counts and the end position give 0. The second half checks the answers that change without a
// prior notice to the manager.
TEST_F(CommandListManagerTest, EmptyProjectAnswersNeutrally) {
    EXPECT_EQ(Manager->BaseUniqueCommand(), nullptr);
    EXPECT_EQ(Manager->CommandByGUID(2), nullptr);
    EXPECT_EQ(Manager->FindCommandInGUIDList(2), nullptr);
    EXPECT_EQ(Manager->CommandsCount(nullptr), 0);
    EXPECT_EQ(Manager->MaxPositionInProjekt(false), 0);
    TCommandsSearchStruct Search;
    EXPECT_EQ(Manager->FindFirstCommand(Search), nullptr);
    // The cached end is 0, so the next call looks again without being told.
    Make(0, 5 * Sec, 2 * Sec);
    // The end of the project is start plus duration: 5 s + 2 s = 7 s.
    EXPECT_EQ(Manager->MaxPositionInProjekt(false), 7 * Sec);
    // The answer depends on the asking thread. The test's own thread gets true here without having
    // entered, a fresh thread gets false. The launch policy matters: a deferred task would run
    // inside get() on this thread and answer true.
    EXPECT_TRUE(Manager->HasExclusiveCommandListAccess());
    EXPECT_FALSE(std::async(std::launch::async, [&] { return Manager->HasExclusiveCommandListAccess(); }).get());
}

// Three nested entries, exclusive, shared, exclusive, raise the global counter by one in total.
// The leaves go in reverse order, and the counter must stay raised until the third one.
TEST_F(CommandListManagerTest, NestedExclusiveAccessCountsOnceAndRebuildsAfterTheOuterLeave) {
    const int Before = ExclusiveCommandAccessCounter.load();
    ASSERT_TRUE(Manager->Enter_CS_CommandListManager(true, cInfiniteWaitingTime));
    ASSERT_TRUE(Manager->Enter_CS_CommandListManager(false, cInfiniteWaitingTime));
    ASSERT_TRUE(Manager->Enter_CS_CommandListManager(true, cInfiniteWaitingTime));
    EXPECT_EQ(ExclusiveCommandAccessCounter.load(), Before + 1);
    // Makes the lists stale, so that the outermost leave has something to rebuild. Without it the
    // check that the inner leaves rebuild nothing would prove nothing.
    new TTestCommand(Manager.get());
    Manager->Leave_CS_CommandListManager(true);
    Manager->Leave_CS_CommandListManager(false);
    EXPECT_EQ(ExclusiveCommandAccessCounter.load(), Before + 1);
    EXPECT_EQ(CountExact(RebuildLine), 0);
    Manager->Leave_CS_CommandListManager(true);
    EXPECT_EQ(ExclusiveCommandAccessCounter.load(), Before);
    EXPECT_EQ(CountExact(RebuildLine), 1);
    EXPECT_EQ(CountLog("CommandlistManager: Updatelists...OK ("), 1);

    // Nothing stale: the next exclusive edit leaves without a rebuild.
    { TCommandAccess Access(Manager.get(), true); }
    EXPECT_EQ(CountExact(RebuildLine), 1);
    // Without the main window, leaving rebuilds nothing.
    ApplicationFormClosed = true;
    {
        // The access ends with the block, before the count below. The new command leaves the lists
        // stale again, so the unchanged count of 1 comes from the closed main window and not from
        // a lack of work.
        TCommandAccess Access(Manager.get(), true);
        new TTestCommand(Manager.get());
    }
    EXPECT_EQ(CountExact(RebuildLine), 1);
}

// A held access answers its thread's entries and leaves without the lock, yet
// to every other thread the access looks as it did: held for writing until the
// outer leave, which alone rebuilds. An entry left open at the end of the
// scope stays held, a leave of an entry made before the scope releases it,
// and a thread that holds nothing holds nothing through the scope.
TEST_F(CommandListManagerTest, HeldAccessAnswersItsThreadAndKeepsTheOthersOutUntilTheOuterLeave) {
    // Tries to enter from a fresh thread and gives back at once what it was granted, so the probe
    // leaves the lock as it found it. The time-out of 0 turns a held lock into false instead of a
    // wait, which would never end here because this thread waits for the result.
    const auto OtherThreadGetsIn = [&](bool Exclusive) {
        return std::async(std::launch::async,
                          [=, this] {
                              const bool Granted = Manager->Enter_CS_CommandListManager(Exclusive, 0);
                              if (Granted) Manager->Leave_CS_CommandListManager(Exclusive);
                              return Granted;
                          })
            .get();
    };
    const int Before = ExclusiveCommandAccessCounter.load();
    ASSERT_TRUE(Manager->Enter_CS_CommandListManager(true, cInfiniteWaitingTime));
    // Taken before the scope, left inside it.
    ASSERT_TRUE(Manager->Enter_CS_CommandListManager(false, cInfiniteWaitingTime));
    {
        // At this point the thread has two entries open, one exclusive and one shared. The scope
        // is granted because the thread already holds the access exclusively.
        TCommandListmanager::THeldAccess Held(*Manager);
        ASSERT_TRUE(Held.Granted());
        // Gives back the shared entry made before the scope, so one exclusive entry remains. If
        // the scope lost track of that, the final leave further down would not be the outermost
        // one and the rebuild would not come.
        Manager->Leave_CS_CommandListManager(false);
        for (int I = 0; I < 3; ++I) {
            auto* C = new TTestCommand(Manager.get());
            C->SetStartZeit(I * Sec);
            C->SetDauer(Sec);
            // Called for its effect: it files the command in the list of its class and address.
            // The returned list is not needed.
            C->GetParentCommandList();
            EXPECT_TRUE(ExclusiveCommandAccessCounter_IsActive());
            // Even shared access is refused, as the lock is still held for writing although this
            // thread's calls no longer go to it.
            EXPECT_FALSE(OtherThreadGetsIn(false));
        }
        // Left open: the thread holds it after the scope.
        ASSERT_TRUE(Manager->Enter_CS_CommandListManager(true, 0));
    }
    EXPECT_EQ(CountExact(RebuildLine), 0);
    // Closes the entry that was left open inside the scope. The first exclusive entry still
    // stands, so nothing is rebuilt and other threads stay out.
    Manager->Leave_CS_CommandListManager(true);
    EXPECT_EQ(CountExact(RebuildLine), 0);
    EXPECT_FALSE(OtherThreadGetsIn(false));
    // The outermost leave: one rebuild takes in all three commands, the counter is back at its old
    // value and another thread can enter exclusively.
    Manager->Leave_CS_CommandListManager(true);
    EXPECT_EQ(CountExact(RebuildLine), 1);
    EXPECT_EQ(ExclusiveCommandAccessCounter.load(), Before);
    EXPECT_TRUE(OtherThreadGetsIn(true));
    EXPECT_EQ(Manager->CommandsCount(nullptr), 3);

    // Another thread holds the access: the scope holds nothing and every
    // entry of this thread goes to the lock.
    std::promise<void> OtherIn;
    // The two promises fix the order of events. OtherIn tells that the other thread holds the
    // access, OtherMayLeave keeps it there until the scope has been checked.
    std::promise<void> OtherMayLeave;
    std::thread Other([&] {
        ASSERT_TRUE(Manager->Enter_CS_CommandListManager(true, cInfiniteWaitingTime));
        OtherIn.set_value();
        OtherMayLeave.get_future().wait();
        Manager->Leave_CS_CommandListManager(true);
    });
    OtherIn.get_future().wait();
    {
        // Constructed while the other thread holds the access, so it is not granted. The entry
        // below uses time-out 0, since an unlimited wait would never end: the other thread leaves
        // only after this block.
        TCommandListmanager::THeldAccess Held(*Manager);
        EXPECT_FALSE(Held.Granted());
        EXPECT_FALSE(Manager->Enter_CS_CommandListManager(false, 0));
    }
    // Must come before join(), because the other thread waits for it before it leaves and ends.
    OtherMayLeave.set_value();
    Other.join();
}

TEST_F(CommandListManagerTest, AccessFromOtherThreadsHonoursTimeOutsAndUpgrades) {
    // Returns the future without waiting for it, so Exclusive and TimeOut are captured by value:
    // the parameters are gone once the outer call returns, while the thread may still be reading
    // them.
    auto EnterOnOtherThread = [&](bool Exclusive, uint32_t TimeOut) {
        return std::async(std::launch::async, [=, this] {
            const bool Granted = Manager->Enter_CS_CommandListManager(Exclusive, TimeOut);
            if (Granted) Manager->Leave_CS_CommandListManager(Exclusive);
            return Granted;
        });
    };
    ASSERT_TRUE(Manager->Enter_CS_CommandListManager(true, cInfiniteWaitingTime));
    // 0 asks without waiting, 1 and 20 wait a short while. The holder does not leave in between,
    // so all of them have to end in a refusal, for reading as well as for writing.
    for (uint32_t TimeOut : {0u, 1u, 20u}) {
        SCOPED_TRACE(TimeOut);
        EXPECT_FALSE(EnterOnOtherThread(false, TimeOut).get());
        EXPECT_FALSE(EnterOnOtherThread(true, TimeOut).get());
    }
    // The exclusive holder may read.
    ASSERT_TRUE(Manager->Enter_CS_CommandListManager(false, 0));
    Manager->Leave_CS_CommandListManager(false);
    Manager->Leave_CS_CommandListManager(true);
    // Shows that the nested shared entry and the exclusive one were both given back. Had one of
    // them stayed open, an immediate entry from another thread could not be relied on to succeed.
    EXPECT_TRUE(EnterOnOtherThread(false, 0).get());

    // A reader that asks for exclusive access gets it once the other reader left.
    std::promise<void> ReaderIn;
    std::promise<void> ReaderMayLeave;
    std::atomic<bool> ReaderLeft{false};
    std::thread Reader([&] {
        ASSERT_TRUE(Manager->Enter_CS_CommandListManager(false, cInfiniteWaitingTime));
        ReaderIn.set_value();
        ReaderMayLeave.get_future().wait();
        // Set before the leave on purpose. The upgrade on the main thread can be granted the
        // moment the reader is out, and a flag set afterwards might still read false there.
        ReaderLeft = true;
        Manager->Leave_CS_CommandListManager(false);
    });
    ReaderIn.get_future().wait();
    ASSERT_TRUE(Manager->Enter_CS_CommandListManager(false, cInfiniteWaitingTime));
    // The upgrade fails while the other reader is in, but this thread keeps its own shared entry.
    // The later leave with false belongs to that entry.
    EXPECT_FALSE(Manager->Enter_CS_CommandListManager(true, 0));
    // Has to come before the unlimited upgrade below, which waits for this reader to go.
    ReaderMayLeave.set_value();
    EXPECT_TRUE(Manager->Enter_CS_CommandListManager(true, cInfiniteWaitingTime));
    EXPECT_TRUE(ReaderLeft);
    // Undoes the upgrade first and the original shared entry second, in the reverse order of
    // entering.
    Manager->Leave_CS_CommandListManager(true);
    Manager->Leave_CS_CommandListManager(false);
    Reader.join();
}

// A question the rebuilt lists answer (the main window's status pass asks
// for the selection count) does not wait for a reader on another thread
// (the render thread's frame); a due rebuild still waits for it.
TEST_F(CommandListManagerTest, ListsThatNeedNoRebuildAnswerWhileAnotherThreadReads) {
    TCustomCommand* C = Make(0, 0);
    // The first call clears whatever Make left stale. The second one must then return false, which
    // is the precondition of the test: no rebuild is due when the reader comes in.
    Manager->UpdateLists(false, false);
    ASSERT_FALSE(Manager->UpdateLists(false, false));
    std::promise<void> ReaderIn;
    std::promise<void> ReaderMayLeave;
    std::thread Reader([&] {
        ASSERT_TRUE(Manager->Enter_CS_CommandListManager(false, cInfiniteWaitingTime));
        ReaderIn.set_value();
        ReaderMayLeave.get_future().wait();
        Manager->Leave_CS_CommandListManager(false);
    });
    ReaderIn.get_future().wait();
    // Starts the question on its own thread, so that a question that blocks shows up as a time-out
    // and does not stop the test.
    const auto Ask = [&](auto Question) { return std::async(std::launch::async, Question); };
    auto Count = Ask([&] { return Manager->SelectedCommandsCount(); });
    auto Rebuild = Ask([&] { return Manager->UpdateLists(false, false); });
    // The results are kept in variables and checked after the reader has gone. A future from
    // std::async waits for its task when it is destroyed, so leaving the test before the release
    // would wait for tasks that in turn wait for the reader.
    const bool Answered = Count.wait_for(std::chrono::seconds(2)) == std::future_status::ready &&
                          Rebuild.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    // With true as the first argument the rebuild is due although nothing is stale. It needs the
    // lists to itself, so it must still be waiting after 50 ms and may finish only when the reader
    // has left.
    auto Refresh = Ask([&] { return Manager->UpdateLists(true, false); });
    const bool RefreshWaited = Refresh.wait_for(std::chrono::milliseconds(50)) == std::future_status::timeout;
    ReaderMayLeave.set_value();
    Reader.join();
    EXPECT_TRUE(Answered);
    EXPECT_EQ(Count.get(), 0);
    EXPECT_FALSE(Rebuild.get());
    EXPECT_TRUE(RefreshWaited);
    EXPECT_TRUE(Refresh.get());
    EXPECT_NE(Manager->GetCommandList(C->ClassType(), 0, false), nullptr);
}

TEST_F(CommandListManagerTest, SuspensionsNestAndTheLastResumeRebuildsAndChecksReloads) {
    std::vector<TCustomCommand*> Checked;
    TVisualTrackServices V;
    V.CustomLoadObjectCommandClass = &LoadObjectClass;
    // Returns true for the first command and false for the second. That is where the expected "1
    // of 2 commands reloaded" comes from.
    V.CheckForReload_MissedInUpdateCommands_Mode_OFF = [&](TCustomCommand* C) {
        Checked.push_back(C);
        return Checked.size() == 1;
    };
    SetVisualTrackServices(V);
    // Starts from a copy of the current services and replaces one callback, so the others stay as
    // they were set.
    TMainWindowServices S = MainWindowServices();
    std::vector<bool> BusyShown;
    S.ProgramBUSY_Show = [&](bool Visible) { BusyShown.push_back(Visible); };
    SetMainWindowServices(S);
    // Two load-object commands and one plain command. The reload check must visit the first two
    // and skip the third, hence 2 entries in Checked.
    Make<TLoadObjectTestCommand>(0, 0);
    Make<TLoadObjectTestCommand>(1, 0);
    Make(0, 0);
    zeltest::LogCapture::Clear();

    // Suspends twice, so two resumes are needed. After the first one the depth is 1 and updates
    // are still off: no rebuild and no reload check.
    Manager->SetUpdateCommands_Mode(false);
    Manager->SetUpdateCommands_Mode(false);
    EXPECT_FALSE(Manager->AllowCommandsAccess_Mode());
    // Makes the lists stale during the suspension. The false returned below therefore means that
    // the rebuild was held back, not that there was nothing to do.
    Make(2, 0);
    EXPECT_FALSE(Manager->UpdateLists(false, false));
    Manager->SetUpdateCommands_Mode(true);
    EXPECT_FALSE(Manager->UpdateCommands_Mode());
    EXPECT_EQ(CountExact(RebuildLine), 0);
    EXPECT_TRUE(Checked.empty());

    // Brings the depth to 0 and does everything that waited: one rebuild, then the reload check,
    // with the busy display shown once around both commands and not once for each.
    Manager->SetUpdateCommands_Mode(true);
    EXPECT_TRUE(Manager->AllowCommandsAccess_Mode());
    EXPECT_EQ(CountExact(RebuildLine), 1);
    EXPECT_EQ(Checked.size(), 2u);
    EXPECT_EQ(CountLog("CommandListManager.CheckForReload (1 / 2): "), 1);
    EXPECT_EQ(CountLog("CommandListManager.CheckForReload: 1 of 2 commands reloaded"), 1);
    EXPECT_EQ(BusyShown, std::vector<bool>({true, false}));
    // The command made while suspended was filed by the rebuild.
    EXPECT_NE(Manager->GetCommandList(TTestCommand::Class(), 2, false), nullptr);
}

// Without load-object commands (or with deleted ones only) the last resume
// has nothing to check: the busy display is not shown at all.
TEST_F(CommandListManagerTest, TheLastResumeWithoutLoadObjectCommandsShowsNoBusyDisplay) {
    std::vector<TCustomCommand*> Checked;
    TVisualTrackServices V;
    V.CustomLoadObjectCommandClass = &LoadObjectClass;
    V.CheckForReload_MissedInUpdateCommands_Mode_OFF = [&](TCustomCommand* C) {
        Checked.push_back(C);
        return true;
    };
    SetVisualTrackServices(V);
    TMainWindowServices S = MainWindowServices();
    std::vector<bool> BusyShown;
    S.ProgramBUSY_Show = [&](bool Visible) { BusyShown.push_back(Visible); };
    SetMainWindowServices(S);
    Make(0, 0);
    Make(1, Sec);
    // The first pass has no load-object command at all, the second has one that is already
    // deleted. Neither may bring up the display or reach the reload callback.
    for (const bool WithDeleted : {false, true}) {
        if (WithDeleted) Make<TLoadObjectTestCommand>(0, 0)->DeleteCommand();
        Manager->SetUpdateCommands_Mode(false);
        Manager->SetUpdateCommands_Mode(true);
        EXPECT_TRUE(BusyShown.empty()) << WithDeleted;
        EXPECT_TRUE(Checked.empty()) << WithDeleted;
    }
    // One load-object command has it shown around the check.
    Make<TLoadObjectTestCommand>(1, 0);
    Manager->SetUpdateCommands_Mode(false);
    Manager->SetUpdateCommands_Mode(true);
    EXPECT_EQ(BusyShown, std::vector<bool>({true, false}));
    EXPECT_EQ(Checked.size(), 1u);
}

// Sets up a project with groups, a selection and a deleted command, then adds commands under a
// suspension. The single rebuild at its end has to file the new commands, regroup, reselect and
// count the load-object commands.
TEST_F(CommandListManagerTest, TheWalkThatFilesNewCommandsGivesTheGroupsTheSelectionAndTheReloadCount) {
    TVisualTrackServices V;
    V.CustomLoadObjectCommandClass = &LoadObjectClass;
    // Reports nothing as reloaded. What matters in this test is the number given to
    // ProgramBUSY_SetMax.
    V.CheckForReload_MissedInUpdateCommands_Mode_OFF = [](TCustomCommand*) { return false; };
    SetVisualTrackServices(V);
    TMainWindowServices S = MainWindowServices();
    std::vector<int> BusyMax;
    S.ProgramBUSY_SetMax = [&](int Max) { BusyMax.push_back(Max); };
    SetMainWindowServices(S);
    Manager->MultiSelect = true;
    TCustomCommand* A = Make(0, 0);
    TCustomCommand* B = Make(0, Sec);
    TCustomCommand* Lone = Make(1, 0);
    Make<TLoadObjectTestCommand>(0, 0);
    {
        TCommandAccess Access(Manager.get(), true);
        for (TCustomCommand* C : {A, B}) C->AddGroupID(3);
        // Group 8 has a single member. The rebuild at the end of this block already removes it, so
        // the later rebuild logs 5 and not 8 as its highest ID.
        Lone->AddGroupID(8);
        A->SetSelected(true);
    }
    TCustomCommand* Gone = Make<TLoadObjectTestCommand>(3, 0);
    {
        TCommandAccess Access(Manager.get(), true);
        Gone->DeleteCommand();
    }
    // Drops what the set-up brought in, so that the vector and the log describe the one rebuild
    // under test.
    BusyMax.clear();
    zeltest::LogCapture::Clear();
    {
        // As a load does: new commands (one of them grouped) while updates are suspended.
        TSuspendCommandUpdates Suspension(*Manager);
        Make<TLoadObjectTestCommand>(1, 0);
        Make<TLoadObjectTestCommand>(2, 0);
        TCustomCommand* C = Make(4, 0);
        // Declared after the suspension and so destroyed before it: the access is left while
        // updates are still off, and the resume that follows does the rebuild. With the opposite
        // order the resume would run with the access still held.
        TCommandAccess Access(Manager.get(), true);
        C->AddGroupID(5);
        TCustomCommand* D = Make(4, Sec);
        D->AddGroupID(5);
    }
    EXPECT_EQ(CountExact(RebuildLine), 1);
    // The deleted load-object command is not counted.
    EXPECT_EQ(BusyMax, std::vector<int>({3}));
    // Four from the set-up (A, B, Lone and one load-object command) and four from the suspended
    // block make 8. Three of them are load-object commands, which matches the busy maximum of 3.
    EXPECT_EQ(Manager->CommandsCount(nullptr), 8);
    // Group 3 with A and B, group 5 with C and D. The four commands without a group do not add an
    // entry of their own.
    EXPECT_EQ(Manager->GroupedCommandList().GetCount(), 2);
    EXPECT_EQ(Lone->GroupIDCount(), 0);
    EXPECT_EQ(CountLog("Recalculating GroupLists...OK (Min-ID: 3  Max-ID: 5)"), 1);
    // Only A was selected by the test. B comes along because it is in the same group.
    EXPECT_EQ(Manager->SelectedCommandsList().GetCount(), 2);
    EXPECT_EQ(CountLog("Recalculating SelectedLists(+areas) for 2 selected commands...OK"), 1);
    for (TCustomCommand* C = Manager->BaseUniqueCommand(); C; C = C->NextUniqueCommandPtr())
        EXPECT_NE(C->ParentCommandList(), nullptr);
}

TEST_F(CommandListManagerTest, InvalidatedPositionsMarkEveryCommandAndItsListUntilTheRebuildRecalculatesThem) {
    TCustomCommand* A = Make(0, Sec);
    TCustomCommand* B = Make(0, 2 * Sec);
    TCustomCommand* C = Make(1, 0);
    // True if the command's two marks and the mark of its list are all set. False means that at
    // least one of the three is clear.
    const auto Marked = [](TCustomCommand* X) {
        return X->NeedsCheckDauer() && X->NeedsRecalcCalulatedPositionsFlag() &&
               X->ParentCommandList()->CommandListNeedsRecalcCalulatedPositions();
    };
    for (TCustomCommand* X : {A, B, C}) ASSERT_FALSE(Marked(X));
    zeltest::LogCapture::Clear();
    {
        // Without the suspension the marks could be cleared by a rebuild before they are looked
        // at. Its end, after the access has been left, starts the rebuild that clears them.
        TSuspendCommandUpdates Suspension(*Manager);
        Manager->InvalidateAllCalculatedPositions();
        for (TCustomCommand* X : {A, B, C}) {
            EXPECT_TRUE(Marked(X));
            EXPECT_TRUE(X->ParentCommandList()->NeedsSorting());
        }
        // A command placed before A: the sort renumbers A and B.
        TCommandAccess Access(Manager.get(), true);
        // Starts at 0 s and goes in front of A at 1 s and B at 2 s on the same address. A moves
        // from index 0 to 1 and B from 1 to 2, while C stays at 0, alone on address 1.
        Make(0, 0);
    }
    EXPECT_EQ(CountExact(RebuildLine), 1);
    for (TCustomCommand* X : {A, B, C}) EXPECT_FALSE(Marked(X));
    EXPECT_EQ(A->CommandList_Index(), 1);
    EXPECT_EQ(B->CommandList_Index(), 2);
    EXPECT_EQ(C->CommandList_Index(), 0);
}

// An invalidation at the end of the last suspension, with the walk that
// gives each command its list due, is left to that walk: every command is
// marked there (the list of an untouched address is recalculated too). Under
// an outer suspension it marks at once.
TEST_F(CommandListManagerTest, AnInvalidationBeforeTheResumeIsDoneByTheRebuildOrAtOnce) {
    TCustomCommand* A = Make(0, Sec);
    TCustomCommand* C = Make(1, 0);
    const auto Marked = [](TCustomCommand* X) {
        return X->NeedsCheckDauer() && X->NeedsRecalcCalulatedPositionsFlag() &&
               X->ParentCommandList()->CommandListNeedsRecalcCalulatedPositions();
    };
    TCommandList* Untouched = C->ParentCommandList();
    ASSERT_FALSE(Marked(A));
    ASSERT_FALSE(Marked(C));
    // Kept to compare with the tag after the resume. Address 1 gets no new command, so a changed
    // tag shows that its list was recalculated because of the invalidation.
    const uint32_t Before = Untouched->LayoutTag();
    zeltest::LogCapture::Clear();
    {
        TSuspendCommandUpdates Suspension(*Manager);
        {
            TCommandAccess Access(Manager.get(), true);
            // The new command makes the walk that files commands due. The invalidation that
            // follows can then be left to that walk.
            Make(0, 0);
        }
        Manager->InvalidateAllCalculatedPositionsBeforeResume();
        // With a single suspension open, the next resume is the last one, so nothing is marked
        // yet. The marks are set and cleared again within the rebuild, which the changed layout
        // tag shows.
        EXPECT_FALSE(Marked(C));
    }
    EXPECT_EQ(CountExact(RebuildLine), 1);
    EXPECT_FALSE(Marked(A));
    EXPECT_FALSE(Marked(C));
    EXPECT_NE(Untouched->LayoutTag(), Before);
    EXPECT_EQ(A->CommandList_Index(), 1);

    // With Outer open, the end of the inner suspension does not rebuild. The invalidation cannot
    // be put off to that resume, so the marks must be there at once.
    TSuspendCommandUpdates Outer(*Manager);
    {
        TSuspendCommandUpdates Suspension(*Manager);
        {
            TCommandAccess Access(Manager.get(), true);
            Make(0, 3 * Sec);
        }
        Manager->InvalidateAllCalculatedPositionsBeforeResume();
        EXPECT_TRUE(Marked(A));
        EXPECT_TRUE(Marked(C));
    }
}

TEST_F(CommandListManagerTest, DeletedCommandStaysInTheChainUntilTheRebuildFreesIt) {
    int ActualsReset = 0;
    TTransportServices S = TransportServices();
    // The weights keep the two kinds of call apart. A total of 1 stands for exactly one
    // command-related reset and no other; a call with false would add 100.
    S.Reset_Actuals = [&](bool OnlyCommandrelated) { ActualsReset += OnlyCommandrelated ? 1 : 100; };
    SetTransportServices(S);
    TCustomCommand* Keep = Make(0, 0);
    TCustomCommand* Gone = Make(0, 2 * Sec);
    // Read beforehand, because the rebuild at the end of the block frees the command and Gone must
    // not be used after that.
    const int GUID = Gone->CommandGUID();
    {
        TCommandAccess Access(Manager.get(), true);
        Gone->DeleteCommand();
        // Inside the access the deleted command is still complete: found by its GUID and linked in
        // the chain. Freeing it here would break code that still holds the pointer during the
        // edit.
        EXPECT_EQ(Manager->CommandByGUID(GUID), Gone);
        EXPECT_EQ(ChainLength(), 2);
        EXPECT_EQ(ActualsReset, 0);
    }
    EXPECT_EQ(Manager->CommandByGUID(GUID), nullptr);
    EXPECT_EQ(Manager->FindCommandInGUIDList(GUID), nullptr);
    EXPECT_EQ(Manager->BaseUniqueCommand(), Keep);
    EXPECT_EQ(ChainLength(), 1);
    EXPECT_EQ(Manager->CommandsCount(nullptr), 1);
    EXPECT_EQ(ActualsReset, 1);
    EXPECT_EQ(CountLog("CommandlistManager: Updatelists...Removing: "), 1);
    // A rebuild with nothing deleted since counts what the chain holds now.
    Make(0, 4 * Sec);
    Make(0, 6 * Sec);
    // Marks the count alone as stale. The rebuild has to arrive at 3, the kept command and the two
    // new ones, and must not reset the actuals again, as no command was removed.
    Manager->SetNeeds(cmnRecalcCommandsCount);
    EXPECT_TRUE(Manager->UpdateLists(false, true));
    EXPECT_EQ(Manager->CommandsCount(nullptr), 3);
    EXPECT_EQ(ActualsReset, 1);
}

TEST_F(CommandListManagerTest, NewCommandGUIDFollowsTheHighestGUIDInUse) {
    // The first command of an empty project gets GUID 2. After one is set to 57 the next free
    // number is 58, and asking for it uses it up: the command made afterwards gets 59.
    EXPECT_EQ(Make(0, 0)->CommandGUID(), 2);
    TCustomCommand* Loaded = Make(0, Sec);
    Loaded->SetCommandGUID(57, true);
    EXPECT_EQ(Manager->NewCommandGUID(), 58);
    EXPECT_EQ(Make(0, 2 * Sec)->CommandGUID(), 59);
}

// A loader gives commands their GUIDs without command access while another
// thread looks commands up by GUID under shared access: every answer is one
// of the commands or none, and the index ends up with each command under its
// last GUID. Under ThreadSanitizer this also shows the index unraced.
TEST_F(CommandListManagerTest, GUIDsChangeWhileOtherThreadsLookThemUp) {
    // The rounds use the GUIDs 1000 to 2199 (1000 + 150 * 8 - 1), far above the ones Make hands
    // out to eight commands, so a hit in that range comes from the writer's changes.
    constexpr int Count = 8;
    constexpr int Rounds = 150;
    constexpr int FirstGUID = 1000;
    std::set<const TCustomCommand*> Known;
    std::vector<TCustomCommand*> Commands;
    // Known is filled before the reader starts and only read from then on, so it needs no lock.
    // The reader compares pointers and never looks into a command, whose fields the writer may be
    // changing.
    for (int I = 0; I < Count; ++I) Known.insert(Commands.emplace_back(Make(I % 4, I * Sec)));

    std::atomic<bool> ReaderRuns{false};
    std::atomic<bool> WriterDone{false};
    std::atomic<int> Strangers{0};
    std::atomic<int> Lookups{0};
    std::thread Reader([&] {
        ReaderRuns = true;
        // One more pass after the writer finished, so every lookup overlaps it.
        for (bool Last = false; !Last;) {
            Last = WriterDone.load();
            for (int GUID = FirstGUID; GUID < FirstGUID + Rounds * Count; ++GUID) {
                const TCustomCommand* Found = Manager->FindCommandInGUIDList(GUID);
                if (Found && !Known.count(Found)) ++Strangers;
                ++Lookups;
            }
            // The next free GUID follows the index's highest GUID.
            Manager->NewCommandGUID();
        }
    });
    while (!ReaderRuns.load()) std::this_thread::yield();
    // Each round moves every command to a fresh GUID: its old entry goes, a
    // new one comes, and the table grows and rehashes under the reader.
    for (int Round = 0; Round < Rounds; ++Round)
        for (int I = 0; I < Count; ++I) Commands[I]->SetCommandGUID(FirstGUID + Round * Count + I, false);
    // Lets the reader finish. It must be set before join(), since the reader loops until it sees
    // it.
    WriterDone = true;
    Reader.join();

    EXPECT_EQ(Strangers.load(), 0);
    EXPECT_GT(Lookups.load(), 0);
    // The highest GUID in the index is 2199. The reader's last pass starts after the writer is
    // done and ends by asking for a new GUID, which uses up at least 2200, so the answer here has
    // to be above 2200.
    EXPECT_GT(Manager->NewCommandGUID(), FirstGUID + Rounds * Count);
    for (int I = 0; I < Count; ++I) {
        // The GUID from the last round: 1000 + 149 * 8 + I, that is 2192 to 2199. The entries of
        // the round before, 2184 to 2191, must be gone, or a command could be found under a number
        // it no longer has.
        const int Last = FirstGUID + (Rounds - 1) * Count + I;
        EXPECT_EQ(Commands[I]->CommandGUID(), Last);
        EXPECT_EQ(Manager->FindCommandInGUIDList(Last), Commands[I]);
        EXPECT_EQ(Manager->FindCommandInGUIDList(Last - Count), nullptr);
    }
}

TEST_F(CommandListManagerTest, LooksUpCommandsByGUIDClassAddressAndPosition) {
    TCustomCommand* A0 = Make(0, 0, Sec);
    TCustomCommand* B0 = Make(0, 4 * Sec, Sec);
    TCustomCommand* A1 = Make(1, 2 * Sec, Sec);
    TCustomCommand* Ch = Make<TChannelCommand>(1, 3 * Sec, Sec);
    TCustomCommand* Ra = Make<TRasterCommand>(3, 10 * Sec, 2 * Sec);

    for (TCustomCommand* C : {A0, B0, A1, Ch, Ra}) {
        SCOPED_TRACE(C->CommandGUID());
        EXPECT_EQ(Manager->CommandByGUID(C->CommandGUID()), C);
        EXPECT_EQ(Manager->FindCommandInGUIDList(C->CommandGUID()), C);
        EXPECT_EQ(Manager->GetCommandListForCommand(C, false), C->ParentCommandList());
    }
    EXPECT_EQ(Manager->GetCommandListForCommand(nullptr, true), nullptr);
    EXPECT_EQ(Manager->CommandByGUID(999), nullptr);

    // A command counts from its start on, the start included, and keeps counting after its end. A0
    // lasts from 0 to 1 s and is still the answer at 3 s; B0 takes over exactly at 4 s. Before the
    // first start, and on address 5 without commands, the answer is null.
    const struct {
        const TCustomCommandClass* Class;
        int Address;
        int64_t Position;
        TCustomCommand* LastAtPosition;
    } AtPosition[] = {
        {&TTestCommand::Class(), 0, Sec / 2, A0},    {&TTestCommand::Class(), 0, 3 * Sec, A0},
        {&TTestCommand::Class(), 0, 4 * Sec, B0},    {&TTestCommand::Class(), 1, Sec, nullptr},
        {&TChannelCommand::Class(), 1, 5 * Sec, Ch}, {&TTestCommand::Class(), 5, 5 * Sec, nullptr},
    };
    for (const auto& Case : AtPosition) {
        SCOPED_TRACE(Case.Position);
        EXPECT_EQ(Manager->LastCommandOfClassAndAddressAtPosition(*Case.Class, Case.Address, Case.Position),
                  Case.LastAtPosition);
        // Set to null for each case, so that a leftover from the case before cannot pass for an
        // answer. The return value and Found have to agree.
        TCustomCommand* Found = nullptr;
        EXPECT_EQ(Manager->GetLastCommandBeforeAreaFor(*Case.Class, Case.Address, Case.Position, Found),
                  Case.LastAtPosition != nullptr);
        EXPECT_EQ(Found, Case.LastAtPosition);
    }

    // Asking for a class includes the classes derived from it: the 5 for the test command class
    // takes in the channel and the raster command. A null class counts everything, and a class
    // without commands gives 0.
    const struct {
        const TCustomCommandClass* Class;
        int Count;
    } Counts[] = {{nullptr, 5},
                  {&TTestCommand::Class(), 5},
                  {&TChannelCommand::Class(), 1},
                  {&TRasterCommand::Class(), 1},
                  {&LoadObjectClass, 0}};
    for (const auto& Case : Counts) EXPECT_EQ(Manager->CommandsCount(Case.Class), Case.Count);
    // The raster command ends last: 10 s + 2 s = 12 s.
    EXPECT_EQ(Manager->MaxPositionInProjekt(true), 12 * Sec);
}

TEST_F(CommandListManagerTest, EnumerationsVisitEveryCommandOnce) {
    std::set<TCustomCommand*> Made;
    // Even numbers make channel commands, odd ones test commands, on address I % 3. The six
    // commands fall on six different pairs of class and address, which is why six lists are
    // expected at the end.
    for (int I = 0; I < 6; ++I) Made.insert(I % 2 ? Make(I % 3, I * Sec) : Make<TChannelCommand>(I % 3, I * Sec));
    TCommandsSearchStruct Search;
    // Opens the access that the indexed enumeration needs. ReleaseCommandsAccess closes it with
    // the same search structure and the same flag.
    ASSERT_TRUE(Manager->InitCommandsAccess(Search, false));
    std::set<TCustomCommand*> ByList;
    int Index = 0;
    for (TCustomCommand* C = Manager->Commands(0, Search); C; C = Manager->Commands(++Index, Search)) ByList.insert(C);
    // The set would hide a command visited twice. The index of 6, reached by the call that found
    // nothing more, shows that the walk made exactly six steps.
    EXPECT_EQ(Search.SearchedIndex, 6);
    Manager->ReleaseCommandsAccess(Search, false);
    EXPECT_EQ(ByList, Made);

    std::set<TCustomCommand*> ByChain;
    TCustomCommand* Last = nullptr;
    // In this overload the first argument is no position: 0 starts the walk at the beginning, 1
    // goes on from the command in Last.
    for (TCustomCommand* C = Manager->Commands(0, Last); C; C = Manager->Commands(1, Last)) ByChain.insert(C);
    EXPECT_EQ(ByChain, Made);

    TCommandListSearchStruct Lists;
    int ListCount = 0;
    for (TCommandList* L = Manager->FindFirstCommandList(Lists); L; L = Manager->FindNextCommandList(Lists))
        ++ListCount;
    EXPECT_EQ(ListCount, 6);
}

TEST_F(CommandListManagerTest, NoCommandsInAreaForTellsFreeAreasOfATrack) {
    // Commands at 10..12 s and 20..25 s on address 0.
    TCustomCommand* First = Make(0, 10 * Sec, 2 * Sec);
    Make(0, 20 * Sec, 5 * Sec);
    const auto& Cls = TTestCommand::Class();
    const struct {
        int64_t Min, Max;
        bool IncludingDauer;
        TCustomCommand* Ignore;
        bool Free;
    } Cases[] = {
        {13 * Sec, 19 * Sec, false, nullptr, true},
        {9 * Sec, 11 * Sec, false, nullptr, false},   // the first start lies inside
        {15 * Sec, 21 * Sec, false, nullptr, false},  // the second start lies inside
        {11 * Sec, 19 * Sec, false, nullptr, true},   // only the first one's end lies inside
        {11 * Sec, 19 * Sec, true, nullptr, false},   // ... and counts with its duration
        {9 * Sec, 11 * Sec, false, First, true},      // the command itself is ignored
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Min);
        EXPECT_EQ(Manager->NoCommandsInAreaFor(Cls, 0, Case.Min, Case.Max, Case.IncludingDauer, Case.Ignore),
                  Case.Free);
    }
    // Nothing was ever filed on address 6. A missing list counts as free, however wide the area
    // is.
    EXPECT_TRUE(Manager->NoCommandsInAreaFor(Cls, 6, 0, 100 * Sec, true, nullptr));
}

TEST_F(CommandListManagerTest, GroupRebuildDropsGroupsOfOneUntilNoneIsLeft) {
    TCustomCommand* A = Make(0, 0);
    TCustomCommand* B = Make(0, Sec);
    TCustomCommand* Lone = Make(1, 0);
    {
        TCommandAccess Access(Manager.get(), true);
        // A and B form group 4 inside group 3; Lone is alone in group 8 and,
        // once that is gone, alone in group 3.
        for (TCustomCommand* C : {A, B, Lone}) C->AddGroupID(3);
        A->AddGroupID(4);
        B->AddGroupID(4);
        Lone->AddGroupID(8);
    }
    EXPECT_EQ(Lone->GroupIDCount(), 0);
    EXPECT_EQ(A->TopGroupID(), 4);
    EXPECT_EQ(B->GroupIDCount(), 2);
    // Commands are filed under their top group, so A and B stand under 4 and group 3 has Lone as
    // its only entry. Lone loses 3 for that reason, while A and B keep both IDs and the lowest ID
    // stays 3.
    EXPECT_EQ(Manager->GroupedCommandList().GetCount(), 1);
    EXPECT_EQ(CountLog("Recalculating GroupLists...Removed unused Group-ID[8]"), 1);
    EXPECT_EQ(CountLog("Recalculating GroupLists...Removed unused Group-ID[3]"), 1);
    EXPECT_EQ(CountLog("Recalculating GroupLists...Removing unused Group-ID(s) and forcing another run..."), 1);
    EXPECT_EQ(CountLog("Recalculating GroupLists...OK (Min-ID: 3  Max-ID: 4)"), 1);
    EXPECT_TRUE(Manager->NeedsUpdate_HinweisText);
}

TEST_F(CommandListManagerTest, SelectedListsFollowTheSelectionAfterTheRebuild) {
    TCustomCommand* A = Make(0, 0);
    TCustomCommand* Ch = Make<TChannelCommand>(1, 0);
    TCustomCommand* B = Make(2, 0);
    // Noted after the three commands were made, since making them may already have called the
    // control.
    const int MarksBefore = Project.Control.SelectedMarksStale;
    Manager->MultiSelect = true;
    {
        TCommandAccess Access(Manager.get(), true);
        A->SetSelected(true);
        Ch->SetSelected(true);
        // Selected and deselected within one access. The rebuild at its end sees only the final
        // state, so B must not show up in the lists.
        B->SetSelected(true);
        B->SetSelected(false);
    }
    EXPECT_EQ(Manager->SelectedCommandsList().GetCount(), 2);
    EXPECT_GE(Manager->SelectedCommandsList().IndexOf(A), 0);
    EXPECT_EQ(Manager->SelectedCommandsList().IndexOf(B), -1);
    // One entry for each class with a selected command, with their number: A is the only test
    // command and Ch the only channel command.
    EXPECT_EQ(Manager->SelectedCommandsClassTypesList(), (std::map<QString, int>{{"501", 1}, {"502", 1}}));
    EXPECT_GT(Project.Control.SelectedMarksStale, MarksBefore);
    EXPECT_EQ(CountLog("Recalculating SelectedLists(+areas) for 2 selected commands...OK"), 1);

    EXPECT_TRUE(Manager->CheckWhichCommandListsContainsSelectedCommands(false));
    EXPECT_TRUE(A->ParentCommandList()->ContainsSelectedCommands());
    EXPECT_FALSE(B->ParentCommandList()->ContainsSelectedCommands());
    // Suspended: only noted for later.
    Manager->SetUpdateCommands_Mode(false);
    EXPECT_FALSE(Manager->CheckWhichCommandListsContainsSelectedCommands(false));
    EXPECT_TRUE(Manager->CheckWhichCommandListsContainsSelectedCommands(true));
    Manager->SetUpdateCommands_Mode(true);
}

// Both rebuilds due at once share one walk of the chain: a command that loses
// its last group ID in the first run is not grouped again in the second, and
// the selection is that of the same walk.
TEST_F(CommandListManagerTest, GroupAndSelectionRebuiltTogether) {
    TCustomCommand* A = Make(0, 0);
    TCustomCommand* B = Make(0, Sec);
    TCustomCommand* Lone = Make(1, 0);
    TCustomCommand* Other = Make(2, 0);
    Manager->MultiSelect = true;
    {
        TCommandAccess Access(Manager.get(), true);
        for (TCustomCommand* C : {A, B}) C->AddGroupID(3);
        Lone->AddGroupID(8);
        // A is in group 3 with B, Lone is alone in group 8. Lone loses its group in this rebuild
        // but must keep its selection, which gives A, B and Lone, 3 selected commands.
        for (TCustomCommand* C : {A, Lone}) C->SetSelected(true);
    }
    EXPECT_EQ(Manager->CommandsCount(nullptr), 4);
    EXPECT_EQ(Lone->GroupIDCount(), 0);
    EXPECT_EQ(Other->GroupIDCount(), 0);
    EXPECT_EQ(Manager->GroupedCommandList().GetCount(), 1);
    EXPECT_EQ(CountLog("Recalculating GroupLists...Removed unused Group-ID[8]"), 1);
    // The logged range still takes in Lone's 8, although that group is removed in the same
    // rebuild.
    EXPECT_EQ(CountLog("Recalculating GroupLists...OK (Min-ID: 3  Max-ID: 8)"), 1);
    // Selecting A selects its group.
    EXPECT_EQ(Manager->SelectedCommandsList().GetCount(), 3);
    EXPECT_EQ(Manager->SelectedCommandsList().IndexOf(Other), -1);
    EXPECT_EQ(CountLog("Recalculating SelectedLists(+areas) for 3 selected commands...OK"), 1);
}

TEST_F(CommandListManagerTest, FindsTheStartAndAddressToAnchorPastedCommands) {
    // Empties the class registry before filling it with the load-object class and the usual ones.
    // It is emptied again at the end, so that the extra class does not carry over into later
    // tests.
    FreeCommandClasses();
    RegisterCommandClass(LoadObjectClass);
    RegisterCommandClasses();
    TTestTrack Track;
    TCustomCommand* Early = Make(3, 2 * Sec);
    TCustomCommand* LowAddress = Make(1, 6 * Sec);
    TCustomCommand* LoadLate = Make<TLoadObjectTestCommand>(4, 9 * Sec);
    TCustomCommand* LoadEarly = Make<TLoadObjectTestCommand>(5, 8 * Sec);
    (void)Early;
    Manager->MultiSelect = true;

    // Without a selection, start and address are separate minimums: 2 s comes from Early and
    // address 1 from LowAddress. With a selection both come from one command, the one with the
    // lowest address, so 6 s goes with address 1. LoadLate wins over LoadEarly by address 4
    // against 5, although it starts later.
    const struct {
        std::vector<TCustomCommand*> Selected;
        bool OnlySelected;
        bool Result;
        int64_t Start;
        int Address;
        TCustomCommand* Actual;
    } Cases[] = {
        {{}, false, true, 2 * Sec, 1, nullptr},
        {{}, true, false, 0, 0, nullptr},
        {{Early, LowAddress}, true, true, 6 * Sec, 1, LowAddress},
        // Load-object commands win; among them the lower address.
        {{LowAddress, LoadLate, LoadEarly}, true, true, 9 * Sec, 4, LoadLate},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Selected.size());
        {
            // Sets all four commands to the state the case asks for, the unselected ones too, so
            // no case builds on the one before. The access ends here, which brings the selected
            // lists up to date before the question.
            TCommandAccess Access(Manager.get(), true);
            for (TCustomCommand* C : {Early, LowAddress, LoadLate, LoadEarly})
                C->SetSelected(std::find(Case.Selected.begin(), Case.Selected.end(), C) != Case.Selected.end());
        }
        int64_t Start = 0;
        int Address = 0;
        EXPECT_EQ(Manager->GetMinStartZeitAndAddressForTrackType(&Start, Address, &Track, Case.OnlySelected),
                  Case.Result);
        if (Case.Result) {
            EXPECT_EQ(Start, Case.Start);
            EXPECT_EQ(Address, Case.Address);
        }
        // Follows the anchor where one was picked from the selection, and stays null in the two
        // cases where nothing is selected.
        EXPECT_EQ(Manager->ActualCommand(), Case.Actual);
    }
    FreeCommandClasses();
}

TEST_F(CommandListManagerTest, DeleteAllCommandsFreesEveryCommand) {
    for (int I = 0; I < 20; ++I) Make(I % 4, I * Sec)->SetSelected(true);
    // Points the actual command at one that is about to be freed, and all 20 are selected. Both
    // references have to be cleared together with the commands, or they would point to freed
    // memory.
    Manager->SetActualCommandDirect(Manager->BaseUniqueCommand());
    Manager->DeleteAllCommands(true);
    EXPECT_EQ(Manager->BaseUniqueCommand(), nullptr);
    EXPECT_EQ(Manager->CommandsCount(nullptr), 0);
    EXPECT_EQ(Manager->ActualCommand(), nullptr);
    EXPECT_EQ(Manager->SelectedCommandsList().GetCount(), 0);
    // The lists outlive their commands. The look-up does not create one, so the list used here is
    // the one from before, now empty.
    EXPECT_EQ(Manager->GetCommandList(TTestCommand::Class(), 1, false)->CommandCount(), 0);
    EXPECT_EQ(CountLog("DeleteAllCommands...OK"), 1);
    // The project goes on with new commands.
    TCustomCommand* Next = Make(0, 0);
    EXPECT_EQ(Manager->CommandByGUID(Next->CommandGUID()), Next);
}

TEST_F(CommandListManagerTest, ReleaseLogsAndFreesTheCommands) {
    for (int I = 0; I < 3; ++I) Make(I, 0);
    // Destroys the manager while it still holds three commands. The log line marks the end of its
    // release.
    Manager.reset();
    EXPECT_EQ(CountLog("Releasing CommandListManager[show.ZEL_Project_mirevo_zuzezuvo]...OK"), 1);
}

// Readers with time-outs and writers with nested access at once: readers
// never see a half-made or freed command, refused readers skip their step,
// and each outermost exclusive edit rebuilds the lists exactly once.
TEST_F(CommandListManagerTest, ReadersAndWritersStressTheAccess) {
    constexpr int Writers = 2;
    constexpr int Readers = 3;
    constexpr int WriterSteps = 400;
    const int ExclusiveBefore = ExclusiveCommandAccessCounter.load();
    zeltest::LogCapture::Clear();
    std::atomic<int> WritersDone{0};
    std::atomic<int> Inconsistencies{0};
    std::atomic<int> UnlimitedRefusals{0};

    // Mine belongs to one writer, and a writer deletes only commands it made itself. No writer can
    // therefore hold a pointer to a command the other one has freed.
    auto Writer = [&](int Seed) {
        std::mt19937 Random(Seed);
        std::vector<TCustomCommand*> Mine;
        for (int Step = 0; Step < WriterSteps; ++Step) {
            // Half the steps upgrade from shared access.
            const bool Upgrade = Step % 2;
            // Both writers can be in with shared access while they ask for exclusive access. Their
            // waits have no limit, so the manager has to let both through in turn, or the test
            // would not end.
            if (Upgrade) ASSERT_TRUE(Manager->Enter_CS_CommandListManager(false, cInfiniteWaitingTime));
            ASSERT_TRUE(Manager->Enter_CS_CommandListManager(true, cInfiniteWaitingTime));
            if (!ExclusiveCommandAccessCounter_IsActive()) ++Inconsistencies;
            auto* C = Step % 3 ? static_cast<TCustomCommand*>(new TTestCommand(Manager.get()))
                               : new TChannelCommand(Manager.get());
            // Address, start, duration and list are all set before the access is left. A reader
            // that comes in afterwards must find the command complete and in the list of its own
            // address.
            C->SetAddress(static_cast<int>(Random() % 4));
            C->SetStartZeit(static_cast<int64_t>(Random() % 1000) * Sec);
            C->SetDauer(Sec);
            C->GetParentCommandList();
            Mine.push_back(C);
            {
                // Deletes from inside a nested entry, whose leave must not rebuild. It happens at
                // steps 3, 7, 11 and so on, which are all odd and so always run upgraded from
                // shared access.
                TCommandAccess Nested(Manager.get(), true);
                if (Step % 4 == 3) {
                    TCustomCommand*& Victim = Mine[Random() % Mine.size()];
                    if (Victim) {
                        Victim->DeleteCommand();
                        // The rebuild frees the command, so the entry is cleared. A later step
                        // that draws the same index finds null and deletes nothing.
                        Victim = nullptr;
                    }
                }
            }
            Manager->Leave_CS_CommandListManager(true);
            if (Upgrade) Manager->Leave_CS_CommandListManager(false);
        }
        ++WritersDone;
    };

    auto Reader = [&](int Seed) {
        std::mt19937 Random(Seed);
        const uint32_t TimeOuts[] = {0, 1, cInfiniteWaitingTime};
        while (WritersDone.load() < Writers) {
            const uint32_t TimeOut = TimeOuts[Random() % 3];
            // A refused entry holds nothing, so the step ends without a leave. With an unlimited
            // wait a refusal must not happen and is counted.
            if (!Manager->Enter_CS_CommandListManager(false, TimeOut)) {
                if (TimeOut == cInfiniteWaitingTime) ++UnlimitedRefusals;
                continue;
            }
            // Destroyed at the end of the pass, after the explicit leave below. The leaves need
            // not match their entries one by one; the access is held until the last of the two.
            TCommandAccess Nested(Manager.get(), false);
            TCommandListSearchStruct Search;
            for (TCommandList* L = Manager->FindFirstCommandList(Search); L; L = Manager->FindNextCommandList(Search))
                for (int I = 0; I < L->CommandCount(); ++I) {
                    TCustomCommand* C = L->GetCommand(I);
                    // Each part checks one promise to a reader: no empty slot, no command that is
                    // deleted but still listed, and the list and its command agree about where it
                    // belongs.
                    if (!C || C->CommandDeleted() || C->ParentCommandList() != L || C->Address() != L->CommandAddress())
                        ++Inconsistencies;
                }
            for (TCustomCommand* C = Manager->BaseUniqueCommand(); C; C = C->NextUniqueCommandPtr())
                if (C->CommandGUID() <= 0) ++Inconsistencies;
            Manager->Leave_CS_CommandListManager(false);
        }
    };

    std::vector<std::thread> Threads;
    // Fixed seeds give each thread its own sequence of draws, the same in every run. The
    // interleaving of the threads still differs.
    for (int I = 0; I < Writers; ++I) Threads.emplace_back(Writer, 100 + I);
    for (int I = 0; I < Readers; ++I) Threads.emplace_back(Reader, 200 + I);
    for (std::thread& T : Threads) T.join();

    EXPECT_EQ(Inconsistencies.load(), 0);
    EXPECT_EQ(UnlimitedRefusals.load(), 0);
    EXPECT_EQ(ExclusiveCommandAccessCounter.load(), ExclusiveBefore);
    // Nested leaves never rebuild: at most one rebuild per outermost edit (one
    // rebuild may take in the edit of the other writer that came between).
    const int Rebuilds = CountExact(RebuildLine);
    EXPECT_GT(Rebuilds, 0);
    EXPECT_LE(Rebuilds, Writers * WriterSteps);

    // What is left agrees everywhere.
    int InLists = 0;
    TCommandListSearchStruct Search;
    for (TCommandList* L = Manager->FindFirstCommandList(Search); L; L = Manager->FindNextCommandList(Search)) {
        InLists += L->CommandCount();
        for (int I = 1; I < L->CommandCount(); ++I)
            EXPECT_LE(L->GetCommand(I - 1)->MinPosition(), L->GetCommand(I)->MinPosition());
    }
    // The chain, the kept count, the lists and the GUID index are updated by separate steps of the
    // rebuild. After all edits they have to describe the same commands.
    EXPECT_EQ(ChainLength(), Manager->CommandsCount(nullptr));
    EXPECT_EQ(InLists, ChainLength());
    for (TCustomCommand* C = Manager->BaseUniqueCommand(); C; C = C->NextUniqueCommandPtr())
        EXPECT_EQ(Manager->FindCommandInGUIDList(C->CommandGUID()), C);
}

// A new command joins its manager even when the command access is refused,
// so that the manager frees it and nothing is left without an owner.
TEST_F(CommandListManagerTest, ANewCommandJoinsItsManagerWhenTheAccessIsRefused) {
    const bool HadAccessManager = GlobalSyncThreadAccessManager != nullptr;
    // Without the access manager every entry is refused, even one with an unlimited wait. That
    // makes it a simple way to have the command's constructor run into a refusal.
    if (HadAccessManager) FreeGlobalSyncThreadAccessManager();
    ASSERT_FALSE(Manager->Enter_CS_CommandListManager(true, cInfiniteWaitingTime));
    // The test does not delete C. It belongs to the manager once it is in the chain, which the
    // next check shows.
    auto* C = new TTestCommand(Manager.get());
    EXPECT_EQ(Manager->BaseUniqueCommand(), C);
    EXPECT_EQ(CountExact("Command.Create: command access refused, registered without it"), 1);
    // Put back before the manager is released, and so that later tests find the access manager
    // they started with.
    if (HadAccessManager) CreateGlobalSyncThreadAccessManager();
    // The manager frees what it holds.
    Manager.reset();
}
