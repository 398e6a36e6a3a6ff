/*
 * Walks a project's chain of commands and keeps what is derived from it (the lists per class and
 * address, groups, selection, counts) up to date on demand. A change usually just leaves a mark
 * through SetNeeds, and UpdateListsCounting later works off the marks under exclusive access. That
 * rebuild is reached, among other ways, when an exclusive access is left, when the last of several
 * nested suspensions is lifted, and from InitCommandsAccess. Deletion takes the same path: a
 * command is first marked deleted and stays chained until a rebuild frees it. THeldAccess lets a
 * thread that already holds the exclusive access count further entries instead of going to the
 * lock.
 */
#include "project/CommandList_Manager.h"

#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_Services.h"
#include "services/MainWindowServices.h"
#include "services/VisualTrackServices.h"

#include <QScopeGuard>

#include <algorithm>
#include <climits>
#include <iterator>
#include <limits>
#include <optional>
#include <utility>

int UpdateCommandsSuspendLimit = 1;

namespace {

// Keep the group and the selection rebuilds from re-entering themselves.
std::atomic<bool> RecalcGroupListRunning{false};
// Both flags are shared by all managers in the process. A call that finds its flag set returns
// early and leaves its mark standing, so the work stays due for a later rebuild.
std::atomic<bool> RecalcSelectedListsRunning{false};

// Clears a running flag when the scope ends, also when an exception passes.
class TRunningFlag {
public:
    // exchange(true) answers the old value, so exactly one of several competing scopes sees false
    // and counts as entered. The others must ask Entered() and turn back.
    explicit TRunningFlag(std::atomic<bool>& Flag) : FFlag(Flag), FEntered(!Flag.exchange(true)) {}
    // A scope that did not enter leaves the flag alone. Otherwise a refused nested call would
    // clear it while the outer one is still at work.
    ~TRunningFlag() {
        if (FEntered) FFlag = false;
    }
    bool Entered() const { return FEntered; }

private:
    std::atomic<bool>& FFlag;
    bool FEntered;
};

// Raises the value without ever lowering it, also when several threads do so at once. A failed
// exchange reloads Current, so the loop ends as soon as another thread has stored enough: with 7
// stored, raiseTo(5) writes nothing, while raiseTo(9) stores 9.
void raiseTo(std::atomic<int>& Value, int AtLeast) {
    int Current = Value.load();
    while (Current < AtLeast && !Value.compare_exchange_weak(Current, AtLeast)) {
    }
}

// Accepts derived classes too. A null class matches no command.
bool isOfClass(const TCustomCommand* Command, const TCustomCommandClass* AClass) {
    return AClass && Command->ClassType().InheritsFrom(*AClass);
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation and destruction
// ---------------------------------------------------------------------------

TCommandListmanager::TCommandListmanager(TCustomMehrSpurProjekt* AOwner)
    : FParentMehrSpurProjekt(AOwner),
      FGroupedCommandList(QStringLiteral("GroupedCommandsList: ")),
      FSelectedCommandsList(QStringLiteral("SelectedCommandsList: ")),
      FCommandsWithUsedFilesList(QStringLiteral("CommandsWithUsedFilesList: ")),
      FKeeperOfCommandListKeeper(std::make_unique<TKeeperOfCommandListKeeper>(this)),
      MasterThreadID(GetCurrentThreadID()) {}

// The order matters here: the project pointer goes first, which makes MehrSpurControl() answer
// null and so stops rebuilds, then updates are suspended, and the exclusive access is entered
// before anything is freed.
TCommandListmanager::~TCommandListmanager() {
    // Built before the project pointer is cleared, so that the closing log line still carries the
    // project's file name.
    const QString Name = QStringLiteral("Releasing CommandListManager") + ProjectNameForLog();
    CommandListLog(Name + QStringLiteral("..."), true);
    // The project is being torn down around its manager: ask it nothing more.
    FParentMehrSpurProjekt = nullptr;
    // Suspended, so the exclusive leave below rebuilds nothing.
    SetUpdateCommands_Mode(false);
    const bool Granted = Enter_CS_CommandListManager(true, cInfiniteWaitingTime);
    // Set before the access is left, because ExclusiveAccessLeft looks at it and must not start a
    // rebuild on a manager that is half gone.
    FIsDestroying = true;
    ClearCommandsInProgress(nullptr, false);
    FCommandGUIDList.Clear();
    // The lists go with the manager: emptying them first spares every freed
    // command its removal from its list.
    TCommandListSearchStruct Search;
    for (TCommandList* List = FindFirstCommandList(Search); List; List = FindNextCommandList(Search))
        List->DetachAllCommands();
    while (TCustomCommand* Command = BaseUniqueCommand()) delete Command;
    // Comes after the commands are deleted, so the lists they may still refer to outlive them.
    FKeeperOfCommandListKeeper->FreeAllKeepers();
    FGroupedCommandList.Clear();
    FSelectedCommandsList.Clear();
    FSelectedCommandsClassTypesList.clear();
    FCommandsWithUsedFilesList.Clear();
    if (Granted) Leave_CS_CommandListManager(true);
    CommandListLog(Name + QStringLiteral("...OK"), true);
}

QString TCommandListmanager::ProjectNameForLog() const {
    return FParentMehrSpurProjekt
               ? QStringLiteral("[") + FParentMehrSpurProjekt->ProjektDateiName() + QStringLiteral("]")
               : QStringLiteral("[no project]");
}

// Null without a project. UpdateListsCounting takes that as its sign to rebuild nothing.
TBaseCustomMehrSpurControl* TCommandListmanager::MehrSpurControl() const {
    return FParentMehrSpurProjekt ? FParentMehrSpurProjekt->MehrSpurControl() : nullptr;
}

// ---------------------------------------------------------------------------
// Access
// ---------------------------------------------------------------------------

namespace {

// The innermost held access of the calling thread (THeldAccess).
thread_local TCommandListmanager::THeldAccess* t_HeldAccess = nullptr;

}  // namespace

// Precondition: the calling thread already has the exclusive access. The entry below is made
// before this scope is installed, so it is counted by the lock, or by an outer scope of the same
// manager, and not by this scope itself.
TCommandListmanager::THeldAccess::THeldAccess(TCommandListmanager& Manager) : FManager(Manager) {
    // The thread holds the access for writing: the entry is one more level
    // of it and never waits.
    FGranted = Manager.Enter_CS_CommandListManager(true, 0);
    // A refused entry installs nothing, and the destructor then has nothing to undo.
    if (!FGranted) return;
    // Scopes nest as a stack per thread: each one remembers the one it covers and puts it back at
    // its end. They must therefore end in the reverse order of their start.
    FOuter = std::exchange(t_HeldAccess, this);
    FOuterManager = std::exchange(t_HeldCommandAccessManager, static_cast<const TCustomCommandListmanager*>(&Manager));
}

TCommandListmanager::THeldAccess::~THeldAccess() {
    if (!FGranted) return;
    // The outer scope is put back before the entries below are made. They would otherwise be
    // counted by this ending scope again and be lost with it.
    t_HeldAccess = FOuter;
    t_HeldCommandAccessManager = FOuterManager;
    // Entries the scope answered and nobody left yet stay held, taken now
    // while the thread still holds the scope's own access.
    for (; FExclusiveEntries > 0; --FExclusiveEntries) FManager.Enter_CS_CommandListManager(true, 0);
    for (; FSharedEntries > 0; --FSharedEntries) FManager.Enter_CS_CommandListManager(false, 0);
    // Left last, so that the thread holds the access without a gap while the counted entries turn
    // into real ones. With two shared entries still open, the lock sees two shared entries and
    // then this leave.
    FManager.Leave_CS_CommandListManager(true);
}

// Inside a THeldAccess of this manager the entry is just counted and succeeds at once, whatever
// the timeout. Only the innermost scope is looked at: if that one belongs to another manager, the
// call goes to the lock.
bool TCommandListmanager::Enter_CS_CommandListManager(bool ExclusiveAccess, uint32_t aTimeOut) {
    if (THeldAccess* Held = t_HeldAccess; Held && &Held->FManager == this) {
        ++(ExclusiveAccess ? Held->FExclusiveEntries : Held->FSharedEntries);
        return true;
    }
    return EnterSharedOrExclusive(ExclusiveAccess, aTimeOut);
}

// Goes to the lock itself. False means that there is no lock manager or that the access was not
// granted within the timeout, and the caller must then not leave.
bool TCommandListmanager::EnterSharedOrExclusive(bool ExclusiveAccess, uint32_t aTimeOut) {
    if (!GlobalSyncThreadAccessManager ||
        !GlobalSyncThreadAccessManager->SyncAccess(true, nullptr, ExclusiveAccess, {}, aTimeOut))
        return false;
    // Counted only after the lock has granted the access, so a refused entry leaves the counter as
    // it was. The change is reported for the first level and not for nested ones: three nested
    // entries report once.
    if (ExclusiveAccess && ++FWithinExclusiveAccessAreaCounter == 1) ExclusiveCommandAccessCounter_Change(true);
    return true;
}

// ExclusiveAccess must be the same as in the matching entry, since the two kinds are counted
// apart.
void TCommandListmanager::Leave_CS_CommandListManager(bool ExclusiveAccess) {
    if (THeldAccess* Held = t_HeldAccess; Held && &Held->FManager == this) {
        int& Entries = ExclusiveAccess ? Held->FExclusiveEntries : Held->FSharedEntries;
        // No counted entry left means that this leave belongs to an access entered before the
        // scope began, so it goes on to the lock.
        if (Entries > 0) {
            --Entries;
            return;
        }
    }
    LeaveSharedOrExclusive(ExclusiveAccess);
}

void TCommandListmanager::LeaveSharedOrExclusive(bool ExclusiveAccess) {
    if (!GlobalSyncThreadAccessManager) return;
    if (!ExclusiveAccess) {
        GlobalSyncThreadAccessManager->SyncAccess(false, nullptr, false, {}, 0);
        return;
    }
    // An exclusive leave brings a callback along that leads to UpdateLists, so the marks set
    // during a write are worked off when it ends. A shared leave changes nothing and passes an
    // empty callback.
    GlobalSyncThreadAccessManager->SyncAccess(
        false, nullptr, true, [this](TSyncThreadAccessManagerNew*) { ExclusiveAccessLeft(); }, 0);
    if (--FWithinExclusiveAccessAreaCounter == 0) ExclusiveCommandAccessCounter_Change(false);
}

// Neither forces a rebuild nor overrides a suspension: while updates are suspended the marks stay
// set until the resume. Nothing is rebuilt once the application closes or the manager is being
// destroyed.
void TCommandListmanager::ExclusiveAccessLeft() {
    if (!ApplicationFormClosed.load() && !FIsDestroying.load()) UpdateLists(false, false);
}

// Prepares a search through the commands: enters the access, brings the lists up to date even
// while updates are suspended, and sets the search back to its start. A caller that got true ends
// with ReleaseCommandsAccess and the same ExclusiveAccess value.
bool TCommandListmanager::InitCommandsAccess(TCommandsSearchStruct& SearchStruct, bool ExclusiveAccess) {
    const bool Granted = Enter_CS_CommandListManager(ExclusiveAccess, cInfiniteWaitingTime);
    UpdateLists(false, true);
    SearchStruct.SearchedIndex = -1;
    SearchStruct.SearchedCommandList = nullptr;
    return Granted;
}

void TCommandListmanager::ReleaseCommandsAccess(TCommandsSearchStruct& /*SearchStruct*/, bool ExclusiveAccess) {
    Leave_CS_CommandListManager(ExclusiveAccess);
}

// Compares threads and does not ask the lock: the answer is true on the thread that constructed
// the manager.
bool TCommandListmanager::HasExclusiveCommandListAccess() const { return GetCurrentThreadID() == MasterThreadID; }

// Refuses while a rebuild is running, since the lists are in an intermediate state then, and while
// updates are suspended.
bool TCommandListmanager::AllowCommandsAccess_Mode() { return !FUpdateLists_Rekursion.load() && UpdateCommands_Mode(); }

// Counts suspensions, so they can be nested, and each false needs its own true. The calls false,
// false, true, true take the counter through 1, 2, 1, 0, and only the step to 0 rebuilds the lists
// and checks for missed reloads.
void TCommandListmanager::SetUpdateCommands_Mode(bool Value) {
    if (!Value) {
        ++FUpdateCommands_Mode;
        return;
    }
    if (--FUpdateCommands_Mode == 0) {
        const TVisualTrackServices& V = VisualTrackServices();
        // Lets the rebuild count the load-object commands while it walks the chain anyway, which
        // spares the reload check a walk of its own. Without the hook no class is set and nothing
        // is counted.
        TClassCount LoadObjects;
        if (V.CheckForReload_MissedInUpdateCommands_Mode_OFF) LoadObjects.Class = V.CustomLoadObjectCommandClass;
        UpdateListsCounting(false, false, LoadObjects.Class ? &LoadObjects : nullptr);
        CheckForReload_MissedInUpdateCommands_Mode_OFF(&LoadObjects);
    }
}

// ---------------------------------------------------------------------------
// Commands and lists
// ---------------------------------------------------------------------------

TCustomCommand* TCommandListmanager::BaseUniqueCommand() {
    // The stored pointer is just some entry into the chain, not necessarily its head, so the walk
    // goes back until no predecessor is left. An empty chain gives null.
    TCustomCommand* const Entry = FBaseUniqueCommandPtr.load();
    TCustomCommand* Command = Entry;
    while (Command && Command->PrevUniqueCommandPtr()) Command = Command->PrevUniqueCommandPtr();
    // Mostly the entry is the first command already: readers under shared
    // access then leave its line unwritten.
    if (Command != Entry) FBaseUniqueCommandPtr.store(Command, std::memory_order_release);
    return Command;
}

// Searches the chain itself, not the GUID index, and so takes time proportional to the number of
// commands. Commands that are marked deleted but not yet freed are found as well. Null means
// either no such command or no access.
TCustomCommand* TCommandListmanager::CommandByGUID(int Command_GUID) {
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return nullptr;
    for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr())
        if (Command->CommandGUID() == Command_GUID) return Command;
    return nullptr;
}

// Looks the GUID up in the index under shared access. It can answer differently from CommandByGUID
// when a command is chained but not entered in the index.
TCustomCommand* TCommandListmanager::FindCommandInGUIDList(int aCommandGUID) {
    TCommandAccess Access(this, false);
    return Access.Granted() ? FCommandGUIDList.Find(aCommandGUID) : nullptr;
}

// The counter holds the highest GUID known so far, not the next free one. It is first lifted to
// the index's maximum and then incremented: a counter of 10 with 14 in the index becomes 14 and
// gives out 15. The atomic increment gives two concurrent callers different numbers.
int TCommandListmanager::NewCommandGUID() {
    raiseTo(FNextFreeCommandGUID, FCommandGUIDList.MaxGUID());
    return ++FNextFreeCommandGUID;
}

// Keeps NewCommandGUID from giving out a GUID that is already taken: after a call with 20 the next
// new one is at least 21. A smaller value than the counter changes nothing.
void TCommandListmanager::RaiseNextFreeCommandGUID(int aCommandGUID) {
    // A thread holding the access for writing over a run (a project's
    // reader, raising it for each command it reads) is the only one to give
    // out or raise GUIDs meanwhile: a plain store does, without the locked
    // exchange.
    if (const THeldAccess* Held = t_HeldAccess; Held && &Held->FManager == this) {
        if (FNextFreeCommandGUID.load(std::memory_order_relaxed) < aCommandGUID)
            FNextFreeCommandGUID.store(aCommandGUID, std::memory_order_release);
        return;
    }
    raiseTo(FNextFreeCommandGUID, aCommandGUID);
}

// Enters no command access, unlike FindCommandInGUIDList. The same holds for the insert, delete
// and replace calls below.
TCustomCommand* TCommandListmanager::CommandGUIDList_Find(int aCommandGUID) {
    return FCommandGUIDList.Find(aCommandGUID);
}

bool TCommandListmanager::CommandGUIDList_Insert(TCustomCommand* aCommand) { return FCommandGUIDList.Add(aCommand); }

void TCommandListmanager::CommandGUIDList_Delete(int aCommandGUID) { FCommandGUIDList.Delete(aCommandGUID); }

void TCommandListmanager::CommandGUIDList_Replace(int aCommandGUID, TCustomCommand* aCommand) {
    FCommandGUIDList.Replace(aCommandGUID, aCommand);
}

// Index serves only to tell the start (0) from a continuation: any other value gives the successor
// of LastCommandFound, so the caller must step through in sequence. At the end LastCommandFound
// becomes null, and one more call would start again at the head. Commands marked deleted are
// included.
TCustomCommand* TCommandListmanager::Commands(int Index, TCustomCommand*& LastCommandFound) {
    LastCommandFound = Index == 0 || !LastCommandFound ? BaseUniqueCommand() : LastCommandFound->NextUniqueCommandPtr();
    return LastCommandFound;
}

// Steps through the commands list by list, while the overload above follows the chain, so the two
// can deliver different orders. Here too, Index only tells the first call from the later ones.
TCustomCommand* TCommandListmanager::Commands(int Index, TCommandsSearchStruct& SearchStruct) {
    return Index == 0 ? FindFirstCommand(SearchStruct) : FindNextCommand(SearchStruct);
}

// Places the search before the first command of the first list and leaves the first step to
// FindNextCommand, so both share one way of moving on.
TCustomCommand* TCommandListmanager::FindFirstCommand(TCommandsSearchStruct& SearchStruct) {
    SearchStruct.SearchedIndex = -1;
    SearchStruct.SearchedCommandList_CommandIndex = -1;
    SearchStruct.SearchedCommandList = FindFirstCommandList(SearchStruct.SearchedCLSS);
    return FindNextCommand(SearchStruct);
}

TCommandList* TCommandListmanager::FindFirstCommandList(TCommandListSearchStruct& SearchStruct) {
    return FKeeperOfCommandListKeeper->FindFirst(SearchStruct);
}

TCommandList* TCommandListmanager::FindNextCommandList(TCommandListSearchStruct& SearchStruct) {
    return FKeeperOfCommandListKeeper->FindNext(SearchStruct);
}

TCommandList* TCommandListmanager::GetCommandList(const TCustomCommandClass& ACommandClass, int AAddress,
                                                  bool CreateIt) {
    return FKeeperOfCommandListKeeper->CommandList(ACommandClass, AAddress, CreateIt);
}

// The list is chosen by the command's own class and address, so a changed address leads to another
// list. A null command gives null.
TCommandList* TCommandListmanager::GetCommandListForCommand(TCustomCommand* ACommand, bool CreateIt) {
    return ACommand ? GetCommandList(ACommand->ClassType().CommandClass(), ACommand->Address(), CreateIt) : nullptr;
}

// Skips commands marked deleted, because they stay in the chain until UpdateLists frees them.
int TCommandListmanager::RecountCommands() {
    int Count = 0;
    for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr())
        if (!Command->CommandDeleted()) ++Count;
    FCommandsCount = Count;
    return Count;
}

// With a class, derived ones included, the chain is walked afresh on each call. Without one the
// stored count is used and renewed only when its mark is set. The result is 0 also when the access
// is refused.
int TCommandListmanager::CommandsCount(const TCustomCommandClass* aCommandClass) {
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return 0;
    if (aCommandClass) {
        int Count = 0;
        for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr())
            if (!Command->CommandDeleted() && isOfClass(Command, aCommandClass)) ++Count;
        return Count;
    }
    // The mark is taken before the recount, so a change marked during the count is not lost but
    // leads to another recount next time.
    if (FNeedsRecalcCommandsCount.exchange(false)) RecountCommands();
    return FCommandsCount.load();
}

// Answers the stored maximum unless it is marked stale, is 0 or the caller insists. A project
// whose maximum is 0, such as an empty one, is therefore looked at again on each call. If the
// access is refused, the old value is returned.
int64_t TCommandListmanager::MaxPositionInProjekt(bool UpdateAnyway) {
    if (UpdateAnyway || FNeedsUpdateMaxPositionInProjekt.load() || FMaxPositionInProjekt.load() == 0) {
        TCommandAccess Access(this, false);
        if (Access.Granted()) {
            FNeedsUpdateMaxPositionInProjekt = false;
            int64_t Max = 0;
            TCommandListSearchStruct Search;
            // Only the last command of each list is asked, not all of them, which relies on the
            // lists being in order of position. An empty list is asked for index -1, and the null
            // test covers that case.
            for (TCommandList* List = FindFirstCommandList(Search); List; List = FindNextCommandList(Search))
                if (const TCustomCommand* Last = List->GetCommand(List->CommandCount() - 1))
                    Max = std::max(Max, Last->MaxPosition());
            FMaxPositionInProjekt = Max;
        }
    }
    return FMaxPositionInProjekt.load();
}

// Does not create a missing list, so asking leaves no empty list behind. No access is entered
// here.
TCustomCommand* TCommandListmanager::LastCommandOfClassAndAddressAtPosition(const TCustomCommandClass& aCommandClass,
                                                                            int aAddress, int64_t aPosition) {
    TCommandList* List = GetCommandList(aCommandClass, aAddress, false);
    return List ? List->LastCommandInPosition(aPosition) : nullptr;
}

// ResultCommand is written only on success. On false the caller's old value stays as it was.
bool TCommandListmanager::GetLastCommandBeforeAreaFor(const TCustomCommandClass& aCommandClass, int aAddess,
                                                      int64_t SearchPosition, TCustomCommand*& ResultCommand) {
    TCommandAccess Access(this, false);
    TCommandList* List = Access.Granted() ? GetCommandList(aCommandClass, aAddess, false) : nullptr;
    TCustomCommand* Found = List ? List->GetCommand(List->IndexOfLastCommandInPosition(SearchPosition, -1)) : nullptr;
    if (!Found) return false;
    ResultCommand = Found;
    return true;
}

// Tests the two commands found at the edges of the area instead of all in between. The borders
// themselves are free: for an area of 100 to 200, an edge at 100 or 200 still gives true, one at
// 150 gives false. True is also the answer when the class and address have no list or the access
// is refused.
bool TCommandListmanager::NoCommandsInAreaFor(const TCustomCommandClass& aCommandClass, int aAddess, int64_t MinPos,
                                              int64_t MaxPos, bool IncludingDauer, TCustomCommand* CommandToIgnore) {
    TCommandAccess Access(this, false);
    TCommandList* List = Access.Granted() ? GetCommandList(aCommandClass, aAddess, false) : nullptr;
    if (!List) return true;
    int First = List->IndexOfFirstCommandBehindPosition(MinPos, -1, -1);
    int Last = List->IndexOfLastCommandInPosition(MaxPos, -1);
    // The index of the command to ignore has a meaning only in its own list, so class and address
    // must both match before it is compared.
    if (CommandToIgnore && &CommandToIgnore->ClassType().CommandClass() == &List->CommandClass() &&
        CommandToIgnore->Address() == List->CommandAddress()) {
        const int Own = CommandToIgnore->CommandList_Index();
        // The neighbour on the outer side replaces an ignored command: the one before it for
        // First, the one after it for Last. In a list of 5, an ignored Last of 4 has no successor
        // and becomes -1, just as an ignored First of 0 does.
        if (First == Own) --First;
        if (Last == Own) Last = Last + 1 < List->CommandCount() ? Last + 1 : -1;
    }
    const TCustomCommand* FirstCommand = List->GetCommand(First);
    const TCustomCommand* LastCommand = List->GetCommand(Last);
    // With IncludingDauer the end of the first command counts instead of its start: a start of 80
    // and a duration of 50 give 130, which lies inside 100 to 200. A missing command gets a limit
    // (0, or the largest 64-bit value) that does not fall into an area with a MinPos of 0 or more.
    const int64_t A =
        FirstCommand ? FirstCommand->PossibleStartZeit() + (IncludingDauer ? FirstCommand->PossibleDauer() : 0) : 0;
    const int64_t B = LastCommand ? LastCommand->PossibleStartZeit() : std::numeric_limits<int64_t>::max();
    return !((MinPos < A && A < MaxPos) || (MinPos < B && B < MaxPos));
}

// Finds the smallest start and address, for all commands or for the selected ones. As a side
// effect FActualCommand is cleared at once, and in the selected case it is set to the command
// chosen. On an early false Min_StartZeit is not written.
bool TCommandListmanager::GetMinStartZeitAndAddressForTrackType(int64_t* Min_StartZeit, int& Min_Address,
                                                                TBaseCustomSpurControl* BaseTrack, bool OnlySelected) {
    FActualCommand = nullptr;
    if (!BaseTrack) return false;
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return false;
    int64_t MinStart = CommandPositionLimit;
    // Both searches begin at upper limits. If no command of the track's class is found among all
    // commands, Min_Address stays at the track's MaxAddress.
    Min_Address = BaseTrack->MaxAddress();
    const TClassRef& TrackClass = BaseTrack->SpurClass();
    auto OfTrack = [&TrackClass](const TCustomCommand* C) { return &C->ClassType().SpurControlClass() == &TrackClass; };

    if (!OnlySelected) {
        TCommandListSearchStruct Search;
        for (TCommandList* List = FindFirstCommandList(Search); List; List = FindNextCommandList(Search))
            for (int I = 0; I < List->CommandCount(); ++I) {
                const TCustomCommand* Command = List->GetCommand(I);
                // The two minimums are independent here: the start is taken over the commands of
                // all tracks, the address only over those of BaseTrack's class. They need not come
                // from the same command.
                MinStart = std::min(MinStart, Command->PossibleStartZeit());
                if (OfTrack(Command)) Min_Address = std::min(Min_Address, Command->Address());
            }
    } else {
        if (FNeedsRecalcSelectedList.load()) UpdateLists(false, false);
        if (FSelectedCommandsList.GetCount() == 0) return false;
        const TCustomCommandClass* LoadObjectClass = CommandClassFromID(LoadObjectCommandTypeID, nullptr);
        auto Scan = [&](bool OnlyOfTrack) {
            bool LoadObjectSeen = false;
            for (int I = 0; I < FSelectedCommandsList.GetCount(); ++I) {
                TCustomCommand* Command = FSelectedCommandsList.GetCommand(I);
                if (OnlyOfTrack && !OfTrack(Command)) continue;
                // The address decides first and the start only breaks a tie: address 2 at 900
                // comes before address 3 at 500.
                const bool Earlier = Command->Address() < Min_Address ||
                                     (Command->Address() == Min_Address && Command->PossibleStartZeit() < MinStart);
                bool Take = false;
                if (isOfClass(Command, LoadObjectClass)) {
                    // Load-object commands win over all others.
                    Take = !LoadObjectSeen || Earlier;
                    LoadObjectSeen = true;
                } else {
                    Take = !LoadObjectSeen && Earlier;
                }
                if (Take) {
                    FActualCommand = Command;
                    MinStart = Command->PossibleStartZeit();
                    Min_Address = Command->Address();
                }
            }
        };
        // Commands of the track's own class are preferred. The whole selection is scanned only
        // when none of them was taken, which a null FActualCommand shows.
        Scan(true);
        if (!FActualCommand) Scan(false);
    }
    if (Min_StartZeit) *Min_StartZeit = MinStart;
    return true;
}

// Reads and clears the mark in one step, so each change is reported to one caller only.
bool TCommandListmanager::CommandsAddressesChanged_Reset() { return FCommandsAddressesChanged.exchange(false); }

void TCommandListmanager::ContainsASCs_Reset() {
    TCommandListSearchStruct Search;
    for (TCommandList* List = FindFirstCommandList(Search); List; List = FindNextCommandList(Search))
        List->SetContainsASCs(-1);
}

// Marks one command for a loop over many. Its list is told directly, but telling the manager is
// left to the caller through Marked, which is set here and not reset, so one SetNeeds after the
// loop is enough. A command that belongs to another manager goes through its own
// NeedsRecalcCalulatedPositions instead.
void TCommandListmanager::InvalidateCalculatedPositionsOf(TCustomCommand* Command, bool Tell, bool& Marked) {
    TCommandList* List = Command->ParentCommandList();
    if (List) List->MarkNeedsSorting(false);
    if (Command->FParentCommandListManager != this) {
        Command->NeedsRecalcCalulatedPositions();
        return;
    }
    Command->MarkRecalcCalulatedPositions();
    // While everything is being recalculated anyway, the mark on the command is enough and its
    // list needs no notice.
    if (!Tell) return;
    if (List) List->SetCommandListNeedsRecalcCalulatedPositions(true);
    Marked = true;
}

void TCommandListmanager::InvalidateAllCalculatedPositions() {
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return;
    // NeedsRecalcCalulatedPositions of each command, the manager told once.
    const bool Tell = !RecalcAllRekursion();
    bool Marked = false;
    for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr())
        InvalidateCalculatedPositionsOf(Command, Tell, Marked);
    if (Marked) SetNeeds(cmnChecking_CommandLists);
}

void TCommandListmanager::InvalidateAllCalculatedPositionsBeforeResume() {
    // Left to the rebuild only when it comes next and walks the commands.
    if (FUpdateCommands_Mode.load() == 1 && FNeedsGetParentCommandListsForAllCommands.load() && MehrSpurControl() &&
        GlobalSyncThreadAccessManager) {
        // With one suspension left, the next resume reaches 0 and rebuilds, and its walk can do
        // the marking on the way. With two left that resume would only go down to 1, so the work
        // is done at once instead. UpdateListsCounting takes this flag.
        FInvalidateAllAtRebuild.store(true);
        return;
    }
    InvalidateAllCalculatedPositions();
}

bool TCommandListmanager::FitPositionsToPossiblePositions_All() {
    TCommandAccess Access(this, true);
    if (!Access.Granted()) return false;
    for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr())
        Command->FitPositionsToPossiblePositions();
    return false;
}

bool TCommandListmanager::FitPositionsToPossiblePositions_Selected() {
    TCommandAccess Access(this, true);
    if (!Access.Granted()) return false;
    bool Changed = false;
    for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr()) {
        if (Command->CommandDeleted() || !Command->Selected()) continue;
        // The call stands before the || on purpose: with Changed first, a true value would
        // short-circuit and the remaining commands would not be fitted.
        Changed = Command->FitPositionsToPossiblePositions() || Changed;
        // The previous command's duration may have been shortened by this one.
        TCustomCommand* Prev = Command->CommandAtRelativePos(-1, false);
        // A selected predecessor is left out because the loop fits it in its own turn.
        if (Prev && !Prev->Selected()) Changed = Prev->FitPositionsToPossiblePositions() || Changed;
    }
    return Changed;
}

// Derives the track class from the command class. Without one, TCustomSpurControl_ClassRef takes
// its place and the null command class is handed on.
void TCommandListmanager::RePaintAreaInTracks(int64_t Pos1, int64_t Pos2, const TCustomCommandClass* ACommandClass,
                                              int AAddress) {
    RePaintAreaInTracks(Pos1, Pos2, ACommandClass ? &ACommandClass->SpurControlClass() : &TCustomSpurControl_ClassRef,
                        AAddress, ACommandClass);
}

void TCommandListmanager::RePaintAreaInTracks(int64_t Pos1, int64_t Pos2, const TClassRef* ASpurClass, int AAddress,
                                              const TCustomCommandClass* ACommandClass) {
    if (OnRePaintAreaInTracks) OnRePaintAreaInTracks(Pos1, Pos2, ASpurClass, AAddress, ACommandClass);
}

// A mark is set after the change it stands for and read, or taken, before
// the work it asks for: a release store is all its readers need, since one
// that sees the mark set sees that change (each reads it with an acquire or
// stronger operation). Nothing is ordered after the store on the setting
// thread: a mark that is seen late is still set, and the next look takes it.
// Setters and the rebuild that takes the marks also pass through the command
// access, whose hand-over orders them too; a sequentially consistent store
// (a locked exchange on x86) would only add an order to later loads of
// other variables, which no reader relies on.
void TCommandListmanager::SetNeeds(TCommandListmanagerNeeds Need) {
    switch (Need) {
        case cmnGetParentCommandListsForAllCommands:
            FNeedsGetParentCommandListsForAllCommands.store(true, std::memory_order_release);
            break;
        case cmnRecalcCommandsCount:
            FNeedsRecalcCommandsCount.store(true, std::memory_order_release);
            break;
        case cmnCommandsWereDeleted:
            FCommandsWereDeleted.store(true, std::memory_order_release);
            break;
        case cmnUpdateMaxPositionInProjekt:
            FNeedsUpdateMaxPositionInProjekt.store(true, std::memory_order_release);
            break;
        case cmnRecalcGroupList:
            FNeedsRecalcGroupList.store(true, std::memory_order_release);
            break;
        case cmnRecalcCommandsWithUsedFilesList:
            if (!FCommandsWithUsedFilesList.IsEmpty())
                FNeedsRecalcCommandsWithUsedFilesList.store(true, std::memory_order_release);
            break;
        case cmnRecalcSelectedList:
            FNeedsRecalcSelectedList.store(true, std::memory_order_release);
            break;
        case cmnRecalcSelectedAreasList:
            FNeedsRecalcSelectedAreasList.store(true, std::memory_order_release);
            break;
        case cmnUpdate_HinweisText:
            NeedsUpdate_HinweisText.store(true, std::memory_order_release);
            break;
        case cmnCommandsAddressesChanged:
            FCommandsAddressesChanged.store(true, std::memory_order_release);
            break;
        case cmnChecking_CommandLists:
            // This mark is kept by the keeper of the lists, not by the manager, and
            // ListsNeedRebuild asks for it there.
            FKeeperOfCommandListKeeper->SetNeedsChecking_CommandLists();
            break;
    }
}

// ---------------------------------------------------------------------------
// List rebuild
// ---------------------------------------------------------------------------

bool TCommandListmanager::ListsNeedRebuild(bool Refresh) {
    // The marks for selected areas and used files count only while updates are on. The used-files
    // mark also stops counting once FNeedsUpdateCommandsWithUsedFilesLists is set: the rebuild
    // sets that flag but does not clear the mark, so without this test each further call would
    // rebuild again.
    const bool Updating = UpdateCommands_Mode();
    return Refresh || FKeeperOfCommandListKeeper->NeedsRecalcAll() ||
           FKeeperOfCommandListKeeper->NeedsChecking_CommandLists() || FNeedsGetParentCommandListsForAllCommands ||
           FCommandsWereDeleted || FNeedsRecalcCommandsCount || FNeedsRecalcGroupList || FNeedsRecalcSelectedList ||
           (FNeedsRecalcSelectedAreasList && Updating) ||
           (FNeedsRecalcCommandsWithUsedFilesList && !FNeedsUpdateCommandsWithUsedFilesLists && Updating);
}

bool TCommandListmanager::UpdateLists(bool Refresh, bool Ignore_UpdateCommands_Mode) {
    return UpdateListsCounting(Refresh, Ignore_UpdateCommands_Mode, nullptr);
}

// Does the rebuild in a fixed order: free deleted commands, give each command its list, let the
// keeper update the lists, then renew groups and selection. True means that it ran; false means
// that nothing was due, updates are suspended, a rebuild is already running or the lock was not
// granted. ClassCount may be null.
bool TCommandListmanager::UpdateListsCounting(bool Refresh, bool Ignore_UpdateCommands_Mode, TClassCount* ClassCount) {
    // An invalidation left to this rebuild that its walk did not do is done
    // on the way out.
    const auto Invalidation = qScopeGuard([this] {
        // Runs on each way out, the early returns included. Being declared first, the guard runs
        // last, when the running flag is cleared and the direct access is given back. The exchange
        // makes sure that an invalidation already done by the walk is not repeated.
        if (FInvalidateAllAtRebuild.exchange(false)) InvalidateAllCalculatedPositions();
    });
    if (!MehrSpurControl() || !GlobalSyncThreadAccessManager) return false;
    // Lists that need nothing are left alone without the exclusive access:
    // waiting for it would wait for every reader (the render thread's frame)
    // to ask what is known already.
    {
        // The mutex is held just for the look at the marks and is released before the wait for the
        // lock, so that other threads can still do their own check meanwhile.
        std::lock_guard<std::mutex> Lock(CS_CheckRekursion);
        if (!(UpdateCommands_Mode() || Refresh || Ignore_UpdateCommands_Mode) || !ListsNeedRebuild(Refresh))
            return false;
    }
    const int64_t StartTime = GlobalGetTickCount();
    // Taken directly: no leave event, no exclusive-access count.
    if (!GlobalSyncThreadAccessManager->SyncAccess(true, nullptr, true, {}, cInfiniteWaitingTime)) return false;
    // Gives the lock back on every way out. Leaving through Leave_CS_CommandListManager would
    // bring the callback along that calls UpdateLists again.
    struct TDirectAccess {
        ~TDirectAccess() { GlobalSyncThreadAccessManager->SyncAccess(false, nullptr, true, {}, 0); }
    } DirectAccess;
    // Declared after DirectAccess and therefore cleared before the lock is released. A thread that
    // was waiting for the lock does not find the flag still set and give up its rebuild.
    TRunningFlag Running(FUpdateLists_Rekursion);
    if (!Running.Entered() || !(UpdateCommands_Mode() || Refresh || Ignore_UpdateCommands_Mode)) return false;
    {
        // The marks are looked at again, because another thread may have done the whole rebuild
        // while this one was waiting for the lock.
        std::lock_guard<std::mutex> Lock(CS_CheckRekursion);
        if (!ListsNeedRebuild(Refresh)) return false;
    }
    CommandListLog(QStringLiteral("CommandlistManager: Updatelists..."), true);
    // When the commands get their lists anew or a refresh is asked for, everything derived from
    // the chain is treated as stale too.
    if (Refresh || FNeedsGetParentCommandListsForAllCommands) {
        FNeedsRecalcCommandsCount = true;
        FNeedsRecalcGroupList = true;
        FNeedsRecalcSelectedList = true;
    }
    if (FCommandsWereDeleted || FNeedsRecalcCommandsCount) {
        // Taken before the walk, so that a deletion marked while it runs is kept for the next
        // rebuild.
        const bool WereDeleted = FCommandsWereDeleted.exchange(false);
        // Called before any command is freed below, while the commands it may refer to still
        // exist.
        if (WereDeleted) CallIfSet(TransportServices().Reset_Actuals, true);
        // Every deletion raises the flag, and this walk frees every command
        // marked deleted: without the flag the chain holds live commands only.
        int Count = WereDeleted ? 0 : FChainLength.load();
        TCustomCommand* Next = nullptr;
        for (TCustomCommand* Command = WereDeleted ? BaseUniqueCommand() : nullptr; Command; Command = Next) {
            // The successor is fetched first, since Command may be deleted in this round and
            // cannot be asked afterwards.
            Next = Command->NextUniqueCommandPtr();
            if (Command->CommandDeleted()) {
                CommandListLog(
                    QStringLiteral("CommandlistManager: Updatelists...Removing: ") + Command->CommandDescription(true),
                    false, true);
                // A list that loses a command has to be checked again; the keeper's Update further
                // down finds this mark.
                FKeeperOfCommandListKeeper->SetNeedsChecking_CommandLists();
                delete Command;
            } else {
                ++Count;
            }
        }
        FCommandsCount = Count;
        FNeedsRecalcCommandsCount = false;
    }
    // Neither rebuild of the group and the selection changes what the other
    // one looks at (deleted, group IDs, selected), nor does the lists' sort
    // and recalculation between them and the walk that gives each command
    // its list: when both are due that walk takes what they need, while each
    // command is at hand, instead of a walk of its own.
    std::optional<TChainScan> Scan;
    // A refresh without this mark leaves the commands in their lists. The groups and the selection
    // are then served by ScanChain below.
    if (FNeedsGetParentCommandListsForAllCommands.exchange(false)) {
        TCommandList::TBulkAdds BulkAdds;
        // The lower bound of 0 matters for the conversion: a negative length would turn into a
        // huge size_t.
        BulkAdds.Expect(size_t(std::max(FChainLength.load(), 0)));
        // Each command's list asks for a read and each add for the exclusive
        // access, which this walk holds already: held over the walk, neither
        // goes to the lock.
        THeldAccess Held(*this);
        // Collecting pays off when both rebuilds are due. If only one is, it walks the chain
        // itself.
        if (FNeedsRecalcGroupList.load() && FNeedsRecalcSelectedList.load()) {
            Scan.emplace();
            if (ClassCount) Scan->CountedClass = ClassCount->Class;
        }
        // An invalidation left to this rebuild marks each command before it
        // gets its list, as its own walk before the rebuild would have.
        const bool Invalidate = FInvalidateAllAtRebuild.exchange(false);
        const bool Tell = Invalidate && !RecalcAllRekursion();
        bool Marked = false;
        // Runs when this block ends, also when an exception passes. On the normal way that is
        // before the keeper's Update, which thus already finds the mark.
        const auto TellOnce = qScopeGuard([&] {
            if (Marked) SetNeeds(cmnChecking_CommandLists);
        });
        TCommandList* Last = nullptr;
        for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr()) {
            // Stands before the test for deleted commands, so the same commands are marked as in
            // InvalidateAllCalculatedPositions, which does not skip them either.
            if (Invalidate) InvalidateCalculatedPositionsOf(Command, Tell, Marked);
            if (Command->CommandDeleted()) continue;
            Command->GetParentCommandList(Last);
            if (Scan) Scan->Take(Command);
        }
        // Counted tells a true count of 0 from one that was not taken. Without it the reload check
        // counts for itself.
        if (Scan && ClassCount) {
            ClassCount->Count = Scan->CountOfClass;
            ClassCount->Counted = true;
        }
    }
    // Has to come before the selection is rebuilt, because the selected areas are made from the
    // commands' positions, which are brought up to date here.
    FKeeperOfCommandListKeeper->Update();
    // Both are due but the walk above did not take place: one shared walk still replaces two.
    if (!Scan && FNeedsRecalcGroupList.load() && FNeedsRecalcSelectedList.load()) ScanChain(Scan.emplace());
    RecalcGroupList(Scan ? &*Scan : nullptr);
    RecalcSelectedLists(Scan ? &*Scan : nullptr);
    if (UpdateCommands_Mode()) {
        CommandsCount(nullptr);
        // The used files are not collected here. The flag passes the work on, and the mark itself
        // stays set.
        if (FNeedsRecalcCommandsWithUsedFilesList) FNeedsUpdateCommandsWithUsedFilesLists = true;
        CallIfSet(MediaSourcesServices().FreeReleasedStreamingMediaObjects, false);
    }
    CommandListLog(QStringLiteral("CommandlistManager: Updatelists...OK (%1ms)").arg(GlobalGetTickCount() - StartTime),
                   true);
    return true;
}

// Expects a command that is not marked deleted; the callers sort those out. The lists keep the
// order of the chain, so a rebuild fed from them adds commands in the same order as its own walk.
void TCommandListmanager::TChainScan::Take(TCustomCommand* Command) {
    ++Count;
    if (Command->GroupIDCount() != 0) Grouped.push_back(Command);
    if (Command->Selected()) Selected.push_back(Command);
    if (!CountedClass) return;
    // The answer for the last class is remembered, and the inheritance is looked up only when the
    // class changes: a run of 1000 commands of one class needs one lookup.
    if (const TCustomCommandClass* Class = &Command->ClassType(); Class != LastClass) {
        LastClass = Class;
        LastClassCounted = isOfClass(Command, CountedClass);
    }
    if (LastClassCounted) ++CountOfClass;
}

void TCommandListmanager::ScanChain(TChainScan& Scan) {
    for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr())
        if (!Command->CommandDeleted()) Scan.Take(Command);
}

// Collects the grouped commands and dissolves groups that have a single member left. Since
// removing an ID can uncover another one, it repeats until a run uncovers none. It ends because
// each further run follows the removal of at least one ID. If it cannot start, the mark stays set.
void TCommandListmanager::RecalcGroupList(const TChainScan* Scan) {
    if (!FNeedsRecalcGroupList.load()) return;
    TRunningFlag Running(RecalcGroupListRunning);
    if (!Running.Entered()) return;
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return;
    const QString Name = QStringLiteral("Recalculating GroupLists...");
    CommandListLog(Name, true);
    int LowestID = INT_MAX;
    int HighestID = -1;
    bool AnotherRun = true;
    while (AnotherRun) {
        AnotherRun = false;
        FGroupedCommandList.Clear();
        LowestID = INT_MAX;
        HighestID = -1;
        const auto Add = [&](TCustomCommand* Command) {
            CommandListLog(
                Name + QStringLiteral("Add command[") + Command->CommandDescription(true) + QStringLiteral("]"), false,
                true);
            FGroupedCommandList.Add(Command);
            for (int I = 0; I < Command->GroupIDCount(); ++I) {
                LowestID = std::min(LowestID, Command->GetGroupID(I));
                HighestID = std::max(HighestID, Command->GetGroupID(I));
            }
        };
        int Count = 0;
        if (Scan) {
            // A later run finds fewer: a removed ID may have been a command's last.
            Count = Scan->Count;
            for (TCustomCommand* Command : Scan->Grouped)
                if (Command->GroupIDCount() != 0) Add(Command);
        } else {
            for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr()) {
                if (Command->CommandDeleted()) continue;
                ++Count;
                if (Command->GroupIDCount() != 0) Add(Command);
            }
        }
        // The walk has seen every live command anyway, so the stored count is renewed along the
        // way.
        FCommandsCount = Count;
        CommandListLog(Name + QStringLiteral("Number of Group-IDs in use: %1 (Min: %2, Max: %3)")
                                  .arg(FGroupedCommandList.GetCount())
                                  .arg(LowestID)
                                  .arg(HighestID),
                       true);
        // Goes from the highest key down, so that deleting a group does not shift the keys still
        // to be visited.
        for (int Key = FGroupedCommandList.GetCount() - 1; Key >= 0; --Key) {
            TSingleCommandList* Group = FGroupedCommandList.GetCriteriaCommandList(Key);
            // A group of one command groups nothing, so its ID is taken from the command and the
            // group is dropped.
            if (Group->GetCount() != 1) continue;
            TCustomCommand* Alone = Group->GetCommand(0);
            const int ID = Alone->TopGroupID();
            Alone->RemoveGroupID(ID);
            FGroupedCommandList.Delete(Key);
            CommandListLog(Name + QStringLiteral("Removed unused Group-ID[%1] @Index[%2]...").arg(ID).arg(Key), false,
                           true);
            // The command may show an outer group now: with 9 on top of 4, removing 9 leaves 4 as
            // its top ID, and the lists have to be collected again. With -1 no ID is left and this
            // command needs no further run.
            if (Alone->TopGroupID() != -1) AnotherRun = true;
        }
        if (AnotherRun)
            CommandListLog(Name + QStringLiteral("Removing unused Group-ID(s) and forcing another run..."), true);
    }
    CommandListLog(Name + QStringLiteral("OK (Min-ID: %1  Max-ID: %2)").arg(LowestID).arg(HighestID), true);
    FNeedsRecalcGroupList = false;
    NeedsUpdate_HinweisText = true;
}

// Knows two cases. If the selection itself is stale, the selected commands, their classes and
// their areas are all built anew. If just the areas are stale, they are made again from the
// existing selection without walking the chain.
void TCommandListmanager::RecalcSelectedLists(const TChainScan* Scan) {
    if (!FNeedsRecalcSelectedList.load() && !FNeedsRecalcSelectedAreasList.load()) return;
    TRunningFlag Running(RecalcSelectedListsRunning);
    if (!Running.Entered()) return;
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return;
    TBaseCustomMehrSpurControl* Control = MehrSpurControl();
    if (FNeedsRecalcSelectedList.load()) {
        // Clears the marks at the end of the scope, also when an exception passes. The areas' mark
        // goes as well, because this case rebuilds the areas too.
        struct TDone {
            TCommandListmanager* M;
            ~TDone() {
                M->FNeedsRecalcSelectedList = false;
                M->FNeedsRecalcSelectedAreasList = false;
                M->NeedsUpdate_HinweisText = true;
            }
        } Done{this};
        const QString Name = QStringLiteral("Recalculating SelectedLists(+areas)...");
        CommandListLog(Name, true);
        FSelectedCommandsList.Clear();
        FSelectedCommandsClassTypesList.clear();
        FSelectedAreasList.Clear();
        const auto Add = [&](TCustomCommand* Command) {
            CommandListLog(
                Name + QStringLiteral("Add command[") + Command->CommandDescription(true) + QStringLiteral("]"), false,
                true);
            FSelectedCommandsList.Add(Command, false);
            FSelectedAreasList.AddArea(Command->MinPosition(), Command->MaxPosition());
            // Counts the selected commands per class, keyed by the class GUID as text. A class met
            // for the first time starts at 0, so three commands of one class leave the entry at 3.
            ++FSelectedCommandsClassTypesList[QString::number(Command->ClassType().CommandClass_GUID())];
        };
        int Count = 0;
        if (Scan) {
            Count = Scan->Count;
            for (TCustomCommand* Command : Scan->Selected) Add(Command);
        } else {
            for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr()) {
                if (Command->CommandDeleted()) continue;
                ++Count;
                if (Command->Selected()) Add(Command);
            }
        }
        FCommandsCount = Count;
        const int Selected = FSelectedCommandsList.GetCount();
        if (Control) Control->ContainsSelectedCommandsNeedsUpdate();
        CommandListLog(
            QStringLiteral("Recalculating SelectedLists(+areas) for %1 selected commands...OK").arg(Selected), true);
        return;
    }
    const QString Name = QStringLiteral("Recalculating Selected-areas");
    CommandListLog(Name + QStringLiteral(" for %1 selected commands...").arg(FSelectedCommandsList.GetCount()), true);
    FSelectedAreasList.Clear();
    for (int I = 0; I < FSelectedCommandsList.GetCount(); ++I) {
        TCustomCommand* Command = FSelectedCommandsList.GetCommand(I);
        CommandListLog(
            Name + QStringLiteral("...Add command[") + Command->CommandDescription(true) + QStringLiteral("]"), false,
            true);
        FSelectedAreasList.AddArea(Command->MinPosition(), Command->MaxPosition());
    }
    if (Control) Control->ContainsSelectedCommandsNeedsUpdate();
    CommandListLog(Name + QStringLiteral("...OK"), true);
    FNeedsRecalcSelectedAreasList = false;
}

// Asks the hook for each load-object command whether it has to be reloaded after updates were
// suspended. LoadObjects can bring a count from the rebuild; null is allowed. Does nothing unless
// both the class and the hook are set.
void TCommandListmanager::CheckForReload_MissedInUpdateCommands_Mode_OFF(const TClassCount* LoadObjects) {
    const TMainWindowServices& S = MainWindowServices();
    const TVisualTrackServices& V = VisualTrackServices();
    if (!V.CustomLoadObjectCommandClass || !V.CheckForReload_MissedInUpdateCommands_Mode_OFF) return;
    // Resuming updates leads to this method. A hook that suspends and resumes updates itself would
    // come back here, and the flag turns that call away.
    TRunningFlag Running(FCheckForReload_MissedInUpdateCommands_Mode_OFF_InProgress);
    if (!Running.Entered()) return;
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return;
    bool BusyShown = false;
    try {
        // The count is used only if it was really taken and for this same class. Otherwise
        // CommandsCount walks the chain.
        const bool Counted =
            LoadObjects && LoadObjects->Counted && LoadObjects->Class == V.CustomLoadObjectCommandClass;
        const int Total = Counted ? LoadObjects->Count : CommandsCount(V.CustomLoadObjectCommandClass);
        // Without load-object commands there is nothing to check: the busy
        // display is not shown and hidden again (which laid the main window
        // out twice in every open of such a project).
        if (Total <= 0) return;
        if (S.ProgramBUSY_Show) {
            S.ProgramBUSY_Show(true);
            BusyShown = true;
        }
        if (S.ProgramBUSY_SetMax) S.ProgramBUSY_SetMax(Total);
        int Count = 0;
        int Reloads = 0;
        TCommandListSearchStruct Search;
        for (TCommandList* List = FindFirstCommandList(Search); List; List = FindNextCommandList(Search)) {
            // The class is tested once per list, which spares the test for each of its commands.
            if (!List->CommandClass().InheritsFrom(*V.CustomLoadObjectCommandClass)) continue;
            for (int I = 0; I < List->CommandCount(); ++I) {
                TCustomCommand* Command = List->GetCommand(I);
                ++Count;
                if (Command->CommandDeleted() || !V.CheckForReload_MissedInUpdateCommands_Mode_OFF(Command)) continue;
                ++Reloads;
                CommandListLog(QStringLiteral("CommandListManager.CheckForReload (%1 / %2): ").arg(Count).arg(Total) +
                                   Command->CommandDescription(true),
                               true);
                // Progress is shown only for commands that were reloaded, so skipped ones cost no
                // redraw. The text is the number still to go: the third of 10 shows 7.
                if (S.ProgramBUSY_SetProgress) S.ProgramBUSY_SetProgress(Count, QString::number(Total - Count));
                GlobalRedrawWindowsIfDue();
            }
        }
        if (Reloads > 0)
            CommandListLog(
                QStringLiteral("CommandListManager.CheckForReload: %1 of %2 commands reloaded").arg(Reloads).arg(Count),
                true);
    } catch (const std::exception& E) {
        CommandListLogException(
            QStringLiteral("TCommandListManager.CheckForReload_MissedInUpdateCommands_Mode_OFF() exception: "), E);
    }
    // Hidden only if it was shown here, which also means that the hook is set.
    if (BusyShown) S.ProgramBUSY_Show(false);
}

// Marks all commands as deleted and leaves the freeing to UpdateLists. Remembered commands,
// selection, groups and commands in progress are cleared first, so that none of them refers to a
// command that is about to go.
void TCommandListmanager::DeleteAllCommands(bool UpdateListsAfterwards) {
    TCommandAccess Access(this, true);
    if (!Access.Granted()) return;
    CommandListLog(QStringLiteral("DeleteAllCommands..."), true);
    FActualCommand = nullptr;
    FSelectedCommand = nullptr;
    CallIfSet(TransportServices().Reset_Actuals, true);
    FSelectedCommandsList.Clear();
    FSelectedAreasList.Clear();
    FGroupedCommandList.Clear();
    ClearCommandsInProgress(nullptr, false);
    // Every command goes: emptying the lists at once spares each command its
    // own removal from its list.
    TCommandListSearchStruct Search;
    for (TCommandList* List = FindFirstCommandList(Search); List; List = FindNextCommandList(Search))
        List->DetachAllCommands();
    // The loop asks for the successor after DeleteCommand, which therefore must leave the command
    // allocated and chained.
    for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr())
        Command->DeleteCommand();
    // Rebuilds even while updates are suspended, which frees the commands at once. With false they
    // stay chained until the next rebuild.
    if (UpdateListsAfterwards) UpdateLists(true, true);
    CommandListLog(QStringLiteral("DeleteAllCommands...OK"), true);
}

// Tells each list whether it holds selected commands. While updates are suspended and nothing is
// forced, it sets a mark and answers false. It reads the selection as it stands, without renewing
// it.
bool TCommandListmanager::CheckWhichCommandListsContainsSelectedCommands(bool ForcedUpdate) {
    if (!ForcedUpdate && !UpdateCommands_Mode()) {
        FNeedsRecalcSelectedAreasList = true;
        return false;
    }
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return false;
    CommandListLog(QStringLiteral("Checking selected commands list..."), false);
    // All lists are cleared before any is set, so a list whose last selected command was
    // deselected does not keep its old value.
    TCommandListSearchStruct Search;
    for (TCommandList* List = FindFirstCommandList(Search); List; List = FindNextCommandList(Search))
        List->SetContainsSelectedCommands(false);
    for (int I = 0; I < FSelectedCommandsList.GetCount(); ++I)
        if (TCommandList* List = FSelectedCommandsList.GetCommand(I)->ParentCommandList())
            List->SetContainsSelectedCommands(true);
    CommandListLog(QStringLiteral("Checking selected commands list...OK"), false);
    return true;
}

// ---------------------------------------------------------------------------
// Selection and actual command
// ---------------------------------------------------------------------------

TCustomCommand* TCommandListmanager::ActualCommand() {
    // A command marked deleted is forgotten at the first request, so callers do not get one that
    // waits to be freed. SelectedCommand works the same way.
    if (FActualCommand && FActualCommand->CommandDeleted()) FActualCommand = nullptr;
    return FActualCommand;
}

TCustomCommand* TCommandListmanager::SelectedCommand() {
    if (FSelectedCommand && FSelectedCommand->CommandDeleted()) FSelectedCommand = nullptr;
    return FSelectedCommand;
}

// ---------------------------------------------------------------------------
// Commands in progress
// ---------------------------------------------------------------------------

int TCommandListmanager::CommandsInProgressCount() { return static_cast<int>(FCommandsInProgress.size()); }

// The index is a position in the map, not the order in which commands were added, and holds only
// until the map changes. An index outside 0 to count - 1 gives null.
TCustomCommand* TCommandListmanager::CommandInProgress(int Index) {
    if (Index < 0 || Index >= CommandsInProgressCount()) return nullptr;
    return std::next(FCommandsInProgress.begin(), Index)->second->Command;
}

void TCommandListmanager::RemoveCommandInProgress(TCustomCommand* aCommand) {
    if (!aCommand) return;
    // The key is the command's address as decimal text and must be formed in the same way wherever
    // entries are added or sought. A missing key is no error: the reference in the command is
    // still cleared.
    FCommandsInProgress.erase(QString::number(reinterpret_cast<quintptr>(aCommand)));
    aCommand->SetCommandInProgressObject(nullptr);
    // Moves on with each removal, so that a reader who kept the old value can tell that the set
    // has changed.
    ++FCommandInProgressLastChangedTag;
}

// ---------------------------------------------------------------------------
// Multitrack control
// ---------------------------------------------------------------------------

void TCommandListmanager::ContainsSelectedCommandsNeedsUpdate() {
    // Without a project, as during destruction, there is no control to tell and the call ends
    // here.
    if (TBaseCustomMehrSpurControl* Control = MehrSpurControl()) Control->ContainsSelectedCommandsNeedsUpdate();
}

void TCommandListmanager::ContainsASCsNeedsUpdate() {
    if (TBaseCustomMehrSpurControl* Control = MehrSpurControl()) Control->ContainsASCsNeedsUpdate();
}
