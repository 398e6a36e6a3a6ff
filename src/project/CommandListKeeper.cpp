/*
 * Keeps several secondary orders over commands owned elsewhere, plus the table that leads from a
 * command class and address to its list. The reference, GUID and text-key orders are separate
 * containers; the text-key order builds each of its groups from a reference-ordered list and
 * re-derives a command's key at each look-up. Only the GUID index has a lock of its own; the class
 * and address table is changed under the manager's exclusive access. That table has two levels,
 * both addressed directly by number, so a slot may be null and callers test for it. Update drives
 * the upkeep: a flagged rebuild detaches and walks all commands first, then one pass over the
 * lists sorts, recalculates and repaints, in that order.
 */
#include "project/CommandListKeeper.h"

#include "platform/PlatformMemory.h"
#include "project/CommandList_Manager.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <new>

namespace {

// Orders pointers through std::less because the built-in < is unspecified for pointers to
// unrelated objects, while std::less guarantees a total order. Sorting and searching must both use
// it, or a binary search could miss an entry.
const std::less<const TCustomCommand*> ReferenceLess;

// Hexadecimal text of at least Digits digits (negative values as their 32-bit
// two's complement, as addresses are stored).
QString hexText(quint64 Value, int Digits) {
    // Digits is a minimum, so longer values keep all their digits: 10 with three digits gives
    // "00A", while a pointer above 32 bits gives more than eight.
    return QStringLiteral("%1").arg(Value, Digits, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

// ---------------------------------------------------------------------------
// TSingleCommandList
// ---------------------------------------------------------------------------

TSingleCommandList::TSingleCommandList(const QString& aNameDescription) : FNameDescription(aNameDescription) {}

void TSingleCommandList::Clear() {
    FCommands.clear();
    FNeedsToSort = false;
    LastFindIndex = -1;
}

// Every method that reads by place calls this first, since places mean nothing while unsorted adds
// are waiting. The sort puts equal pointers side by side, which is what std::unique needs to drop
// them: A, C, A becomes A, C.
void TSingleCommandList::SortIfNeeded() {
    if (!FNeedsToSort) return;
    FNeedsToSort = false;
    if (FCommands.empty()) return;
    CommandListLog(FNameDescription + QStringLiteral("Sorting..."), true);
    std::sort(FCommands.begin(), FCommands.end(), ReferenceLess);
    FCommands.erase(std::unique(FCommands.begin(), FCommands.end()), FCommands.end());
    // Sorting moves entries, so the remembered place no longer says anything about its neighbours.
    LastFindIndex = -1;
    CommandListLog(FNameDescription + QStringLiteral("Sorting...OK"), true);
}

// A remembered place can be out of date after an insert or erase; that does no harm, because each
// probe is range-checked and compared before it is used. On a miss the binary search gives the
// insertion place, which may equal the count, so Index must not be read as an entry unless the
// answer is true.
bool TSingleCommandList::Find(TCustomCommand* aCommand, int& Index) {
    SortIfNeeded();
    const int Count = static_cast<int>(FCommands.size());
    // The previous answer and its neighbours first: callers often walk the list.
    for (const int Probe : {LastFindIndex, LastFindIndex + 1, LastFindIndex - 1})
        if (Probe >= 0 && Probe < Count && FCommands[Probe] == aCommand) {
            Index = LastFindIndex = Probe;
            return true;
        }
    const auto It = std::lower_bound(FCommands.begin(), FCommands.end(), aCommand, ReferenceLess);
    Index = LastFindIndex = static_cast<int>(It - FCommands.begin());
    return It != FCommands.end() && *It == aCommand;
}

// The sorted way relies on Find to sort waiting adds first and to give the place. With A and C in
// the list, adding B gets place 1 and yields A, B, C; adding B again inserts nothing and answers 1
// once more. The unsorted way suits long runs of adds: one sort at the next read replaces an
// insertion for each.
int TSingleCommandList::Add(TCustomCommand* aCommand, bool KeepSorted) {
    if (!KeepSorted) {
        FCommands.push_back(aCommand);
        FNeedsToSort = true;
        return -1;
    }
    int Index = -1;
    if (!Find(aCommand, Index)) FCommands.insert(FCommands.begin() + Index, aCommand);
    return Index;
}

void TSingleCommandList::Remove(TCustomCommand* aCommand) {
    int Index = -1;
    if (Find(aCommand, Index)) FCommands.erase(FCommands.begin() + Index);
}

// Index counts in sorted order without repeats, so waiting adds are sorted in before it is
// applied. An index out of range changes nothing.
void TSingleCommandList::Delete(int Index) {
    SortIfNeeded();
    if (Index >= 0 && Index < static_cast<int>(FCommands.size())) FCommands.erase(FCommands.begin() + Index);
}

int TSingleCommandList::IndexOf(TCustomCommand* aCommand) {
    int Index = -1;
    return Find(aCommand, Index) ? Index : -1;
}

TCustomCommand* TSingleCommandList::GetCommand(int Index) {
    SortIfNeeded();
    return Index >= 0 && Index < static_cast<int>(FCommands.size()) ? FCommands[Index] : nullptr;
}

// Waiting repeats would be counted twice, hence the sort before the answer: after unsorted adds of
// A, B, A the count is 2.
int TSingleCommandList::GetCount() {
    SortIfNeeded();
    return static_cast<int>(FCommands.size());
}

// ---------------------------------------------------------------------------
// TGUIDbasedCommandList
// ---------------------------------------------------------------------------

namespace {

// The slot a GUID hashes to: its low eight bits keep their order inside a
// run of 256 slots; the rest picks the run, mixed so that GUIDs in strides
// spread over the whole table.
size_t HomeSlot(int GUID, size_t Mask) {
    // The cast to unsigned makes the shift and the multiplication well defined for negative GUIDs
    // too; the product simply wraps. In a table of 64 slots the mask cuts off the run number and
    // two bits of the GUID, so GUIDs 5 and 69 both have home slot 5.
    const uint32_t key = uint32_t(GUID);
    const uint64_t run = (uint64_t(key >> 8) * 0x9E3779B97F4A7C15ull) >> 32;
    return size_t((run << 8) | (key & 0xffu)) & Mask;
}

}  // namespace

// Tables of at least this many bytes (the index of a project of 2,000
// commands and more) are regions of their own with their pages present: a
// table from calloc came in a fault or two per page as it was first written
// (a 10,000-command project's half-megabyte table, 1-2 ms of its open).
constexpr size_t kMappedSlotsBytes = size_t(64) << 10;

namespace {

// The index whose lock the calling thread holds (THeldLock), or null.
thread_local const TGUIDbasedCommandList* t_HeldIndex = nullptr;

}  // namespace

// Takes the index's lock for one call, unless the calling thread already holds it through
// THeldLock. std::mutex is not recursive, so locking it again on the same thread would be
// undefined. A null FLock records that there is nothing to unlock.
class TGUIDbasedCommandList::TCallLock {
public:
    explicit TCallLock(const TGUIDbasedCommandList& List) : FLock(t_HeldIndex == &List ? nullptr : &List.FLock) {
        if (FLock) FLock->lock();
    }
    ~TCallLock() {
        if (FLock) FLock->unlock();
    }
    TCallLock(const TCallLock&) = delete;
    TCallLock& operator=(const TCallLock&) = delete;

private:
    std::mutex* FLock;
};

// The thread-local mark is set only once the lock is taken, as it tells this thread's calls to
// skip locking. Both mark and mutex belong to the thread, so the scope must end on the thread that
// opened it.
TGUIDbasedCommandList::THeldLock::THeldLock(TGUIDbasedCommandList& List) : FList(List) {
    // One index at a time: a scope inside one of another index holds
    // nothing (its calls lock as any other).
    if (t_HeldIndex) return;
    List.FLock.lock();
    t_HeldIndex = &List;
    FTaken = true;
}

TGUIDbasedCommandList::THeldLock::~THeldLock() {
    // A nested scope took nothing, so it must leave mark and lock to the outer scope.
    if (!FTaken) return;
    t_HeldIndex = nullptr;
    FList.FLock.unlock();
}

// When no region can be mapped, the table falls back to calloc, so a null from the platform call
// is not yet a failure. FMapped remembers the source, because the destructor has to return the
// memory the same way it came.
TGUIDbasedCommandList::TSlots::TSlots(size_t Count) : FSize(Count) {
    const size_t bytes = Count * sizeof(TSlot);
    if (bytes >= kMappedSlotsBytes) {
        FData = static_cast<TSlot*>(PlatformMapPresentRegion(bytes));
        FMapped = FData != nullptr;
    }
    if (!FData) FData = static_cast<TSlot*>(std::calloc(Count, sizeof(TSlot)));
    if (!FData) throw std::bad_alloc();
}

TGUIDbasedCommandList::TSlots::~TSlots() {
    if (FMapped)
        PlatformReleaseRegion(FData, FSize * sizeof(TSlot));
    else
        std::free(FData);
}

// Linear probing: starts at the home slot and steps on, wrapping at the end, until it meets the
// GUID or a free slot. The mask works only for a size that is a power of two, so callers must rule
// out an empty table first. The loop ends because GrowFor keeps the table at most half full.
size_t TGUIDbasedCommandList::SlotOf(int GUID) const {
    const size_t mask = FSlots.size() - 1;
    for (size_t slot = HomeSlot(GUID, mask);; slot = (slot + 1) & mask)
        if (!FSlots[slot].Command || FSlots[slot].GUID == GUID) return slot;
}

// Doubling from 64 keeps the size a power of two. For 32 entries 64 slots are enough; for 33 the
// test 64 < 66 holds and the answer is 128. A table is never made smaller than Current.
size_t TGUIDbasedCommandList::SlotsFor(size_t Count, size_t Current) {
    size_t size = Current == 0 ? 64 : Current;
    while (size < Count * 2) size *= 2;
    return size;
}

void TGUIDbasedCommandList::GrowFor(size_t Count) {
    const size_t size = SlotsFor(Count, FSlots.size());
    if (size == FSlots.size()) return;
    // The new table is allocated before anything is changed, so when memory runs out the index
    // keeps its old table and entries. After the swap, old holds the previous slots, and its
    // destructor frees them.
    TSlots old(size);
    old.swap(FSlots);
    // Homes depend on the mask, so each entry is placed anew. No GUID occurs twice, so SlotOf
    // answers a free slot for each one.
    for (const TSlot& entry : old)
        if (entry.Command) FSlots[SlotOf(entry.GUID)] = entry;
}

void TGUIDbasedCommandList::Clear() {
    const TCallLock Lock(*this);
    // Gives the table's memory back as well; the next Add starts again from the smallest size.
    FSlots = {};
    FCount = 0;
    FMaxGUID = 0;
}

bool TGUIDbasedCommandList::Add(TCustomCommand* aCommand) {
    if (!aCommand) return false;
    // The GUID is read before the lock is taken, which keeps calls into the command outside it.
    const int GUID = aCommand->CommandGUID();
    const TCallLock Lock(*this);
    // Growing comes before the slot is looked up: it replaces the table, and a reference taken
    // earlier would point into freed memory.
    GrowFor(FCount + 1);
    TSlot& slot = FSlots[SlotOf(GUID)];
    if (slot.Command) return false;
    slot = {aCommand, GUID};
    ++FCount;
    FMaxGUID = std::max(FMaxGUID, GUID);
    return true;
}

TCustomCommand* TGUIDbasedCommandList::Find(int aCommandGUID) const {
    const TCallLock Lock(*this);
    // An empty table has no valid mask, so it is answered before SlotOf. For an unknown GUID
    // SlotOf gives a free slot, whose null Command is the answer.
    return FSlots.empty() ? nullptr : FSlots[SlotOf(aCommandGUID)].Command;
}

// Simply clearing a slot would break the probe chain, as SlotOf stops at the first free slot. With
// 64 slots, GUID 5 sits in slot 5 and GUID 69, with the same home, in slot 6. Erasing 5 looks at
// slot 6: home 5 gives 1 < 1, which is false, so 69 moves to slot 5. An entry of home 6 in slot 6
// would give 0 < 1 and stay. The walk ends at the next free slot.
void TGUIDbasedCommandList::EraseSlot(size_t Free) {
    // The entries behind the freed slot that could not take their home slot
    // move up into it, so that every entry stays reachable from its home.
    const size_t mask = FSlots.size() - 1;
    FSlots[Free].Command = nullptr;
    --FCount;
    for (size_t next = (Free + 1) & mask; FSlots[next].Command; next = (next + 1) & mask) {
        const size_t home = HomeSlot(FSlots[next].GUID, mask);
        // Stays when its home lies cyclically in (Free, next].
        if (((next - home) & mask) < ((next - Free) & mask)) continue;
        FSlots[Free] = FSlots[next];
        FSlots[next].Command = nullptr;
        Free = next;
    }
}

// Looks under the GUID the command has now. When its GUID is about to change, the entry has to go
// out before the change, or afterwards by Delete with the old GUID.
void TGUIDbasedCommandList::Remove(TCustomCommand* aCommand) {
    if (!aCommand) return;
    const int GUID = aCommand->CommandGUID();
    const TCallLock Lock(*this);
    if (FSlots.empty()) return;
    const size_t slot = SlotOf(GUID);
    if (FSlots[slot].Command == aCommand) EraseSlot(slot);
}

void TGUIDbasedCommandList::Delete(int aCommandGUID) {
    const TCallLock Lock(*this);
    if (FSlots.empty()) return;
    const size_t slot = SlotOf(aCommandGUID);
    if (FSlots[slot].Command) EraseSlot(slot);
}

// The slot keeps the GUID it was filed under, and aCommand's own GUID is not compared. The two
// should agree, since a later Remove(aCommand) searches by the command's GUID.
void TGUIDbasedCommandList::Replace(int aCommandGUID, TCustomCommand* aCommand) {
    const TCallLock Lock(*this);
    if (FSlots.empty()) return;
    TSlot& slot = FSlots[SlotOf(aCommandGUID)];
    if (slot.Command && aCommand) slot.Command = aCommand;
}

// Removing entries does not lower this: after filing 3 and 9 and removing 9 it still answers 9.
// Negative GUIDs leave it at 0.
int TGUIDbasedCommandList::MaxGUID() const {
    const TCallLock Lock(*this);
    return FMaxGUID;
}

int TGUIDbasedCommandList::GetCount() const {
    const TCallLock Lock(*this);
    return static_cast<int>(FCount);
}

void TGUIDbasedCommandList::Reserve(size_t Count) {
    // Beyond a million commands the table grows as they come in, so that
    // the count a damaged file announces never fills a table of its size
    // up front.
    constexpr size_t kReservedAtMost = size_t(1) << 20;
    const size_t count = std::min(Count, kReservedAtMost);
    // Taken out before the index's lock, so the two locks are never held together here. As
    // prepared is declared before Lock, it is destroyed after the unlock: the table left over, be
    // it the unused one or the one swapped out, is freed without holding up other threads.
    TSlots prepared = TakePrepared();
    const TCallLock Lock(*this);
    // An empty index holds no entry to move over.
    if (FCount == 0 && prepared.size() > FSlots.size() && prepared.size() >= SlotsFor(count, FSlots.size())) {
        FSlots.swap(prepared);
        return;
    }
    GrowFor(FCount + count);
}

// The table is built before PreparedLock is taken, and an earlier prepared table, swapped into the
// local one, is freed after the unlock. The lock therefore covers nothing but the swap.
void TGUIDbasedCommandList::PrepareFor(size_t Count) {
    try {
        constexpr size_t kPreparedAtMost = size_t(1) << 20;
        TSlots table(SlotsFor(std::min(Count, kPreparedAtMost), 0));
        const std::scoped_lock Lock(PreparedLock());
        PreparedSlots().swap(table);
    } catch (const std::bad_alloc&) {
        // Reserve makes the table itself.
    }
}

void TGUIDbasedCommandList::ForgetPrepared() { TSlots table = TakePrepared(); }

// The swap leaves an empty table behind, so a prepared table is handed out once; later calls get
// an empty one until PrepareFor runs again.
TGUIDbasedCommandList::TSlots TGUIDbasedCommandList::TakePrepared() {
    TSlots table;
    const std::scoped_lock Lock(PreparedLock());
    table.swap(PreparedSlots());
    return table;
}

std::mutex& TGUIDbasedCommandList::PreparedLock() {
    static std::mutex lock;
    return lock;
}

TGUIDbasedCommandList::TSlots& TGUIDbasedCommandList::PreparedSlots() {
    // Never destroyed: a table made ready late is let go of at the end.
    static TSlots* const table = new TSlots;
    return *table;
}

// Slots lie in hash order, so the entries are copied out and sorted by GUID. The lock covers just
// the copy; the sort works on a snapshot that later changes of the index do not touch.
std::vector<TCustomCommand*> TGUIDbasedCommandList::Commands() const {
    std::vector<std::pair<int, TCustomCommand*>> Entries;
    {
        const TCallLock Lock(*this);
        Entries.reserve(FCount);
        for (const TSlot& entry : FSlots)
            if (entry.Command) Entries.emplace_back(entry.GUID, entry.Command);
    }
    std::sort(Entries.begin(), Entries.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    std::vector<TCustomCommand*> Result;
    Result.reserve(Entries.size());
    for (const auto& Entry : Entries) Result.push_back(Entry.second);
    return Result;
}

// ---------------------------------------------------------------------------
// TCustomSortedCommandList and its keys
// ---------------------------------------------------------------------------

TCustomSortedCommandList::TCustomSortedCommandList(const QString& aNameDescription)
    : FNameDescription(aNameDescription) {}

TCustomSortedCommandList::~TCustomSortedCommandList() = default;

// The object's address as key gives each command a group of its own.
QString TCustomSortedCommandList::CriteriaOfCommand(const TCustomCommand* aCommand) const {
    return hexText(reinterpret_cast<quintptr>(aCommand), 8);
}

QString TGroupedCommandList::CriteriaOfCommand(const TCustomCommand* aCommand) const {
    return QString::number(aCommand->TopGroupID());
}

QString TSpurClassAddressCommandList::CriteriaOfCommand(const TCustomCommand* aCommand) const {
    return hexText(reinterpret_cast<quintptr>(&aCommand->ClassType().SpurControlClass()), 8) +
           hexText(static_cast<uint32_t>(aCommand->Address()), 3);
}

// The search must compare as the entries are ordered, ignoring case; new keys go in at the Index
// it answers, which keeps that order. The order is that of text, not of numbers: group "10" comes
// before "9".
bool TCustomSortedCommandList::FindCriteria(const QString& aCriteria, int& Index) const {
    const auto It = std::lower_bound(List.begin(), List.end(), aCriteria, [](const auto& Entry, const QString& Key) {
        return Entry.first.compare(Key, Qt::CaseInsensitive) < 0;
    });
    Index = static_cast<int>(It - List.begin());
    return It != List.end() && It->first.compare(aCriteria, Qt::CaseInsensitive) == 0;
}

void TCustomSortedCommandList::Clear() { List.clear(); }

// A new key gets its sub-list first, named after the command that opened it. Adding a command that
// is already there leaves one entry and still answers true.
bool TCustomSortedCommandList::Add(TCustomCommand* aCommand) {
    if (!aCommand) return false;
    const QString Key = CriteriaOfCommand(aCommand);
    int Index = -1;
    if (!FindCriteria(Key, Index))
        List.emplace(List.begin() + Index, Key,
                     std::make_unique<TSingleCommandList>(FNameDescription + QStringLiteral("@Add(") +
                                                          aCommand->CommandDescription(true) + QStringLiteral("): ")));
    List[Index].second->Add(aCommand, true);
    return true;
}

bool TCustomSortedCommandList::AddCriteria(const QString& aCriteria) {
    int Index = -1;
    if (FindCriteria(aCriteria, Index)) return false;
    List.emplace(List.begin() + Index, aCriteria,
                 std::make_unique<TSingleCommandList>(QStringLiteral("CustomSortedCommandList[") + aCriteria +
                                                      QStringLiteral("]: ")));
    return true;
}

// The key is worked out from the command's present state, so a command whose group or address has
// changed since it was filed is looked for under the new key.
bool TCustomSortedCommandList::InList(TCustomCommand* aCommand) {
    int Index = -1;
    return aCommand && FindCriteria(CriteriaOfCommand(aCommand), Index) && List[Index].second->IndexOf(aCommand) >= 0;
}

bool TCustomSortedCommandList::InCriteria(const TCustomCommand* aCommand) const {
    int Index = -1;
    return aCommand && FindCriteria(CriteriaOfCommand(aCommand), Index);
}

// FoundCommand is cleared at the start so that FindNext after a failed search stops at once. A key
// made by AddCriteria without commands also ends in false, since its sub-list has no entry 0.
bool TCustomSortedCommandList::FindFirst(TCustomCommand* aCommand, TSortedCommandListSearchStruct& SearchStruct) {
    SearchStruct.FoundCommand = nullptr;
    if (!aCommand) return false;
    SearchStruct.SearchString = CriteriaOfCommand(aCommand);
    int Index = -1;
    if (!FindCriteria(SearchStruct.SearchString, Index)) return false;
    SearchStruct.ActualIndex = Index;
    SearchStruct.ActualSubIndex = 0;
    SearchStruct.FoundCommand = List[Index].second->GetCommand(0);
    return SearchStruct.FoundCommand != nullptr;
}

// The key at the remembered place is compared again, so the search ends rather than running on
// into another group when keys were added or deleted in between.
bool TCustomSortedCommandList::FindNext(TSortedCommandListSearchStruct& SearchStruct) {
    const int Index = SearchStruct.ActualIndex;
    if (!SearchStruct.FoundCommand || Index < 0 || Index >= GetCount() ||
        List[Index].first.compare(SearchStruct.SearchString, Qt::CaseInsensitive) != 0)
        return false;
    ++SearchStruct.ActualSubIndex;
    SearchStruct.FoundCommand = List[Index].second->GetCommand(SearchStruct.ActualSubIndex);
    return SearchStruct.FoundCommand != nullptr;
}

// The sub-list stays at its address while keys are added, as the vector holds only pointers to it;
// it is gone once its key is deleted or the whole list is cleared.
TSingleCommandList* TCustomSortedCommandList::GetCriteriaCommandList(int Index) const {
    return Index >= 0 && Index < GetCount() ? List[Index].second.get() : nullptr;
}

bool TCustomSortedCommandList::Delete(int Index) {
    if (Index < 0 || Index >= GetCount()) return false;
    List.erase(List.begin() + Index);
    return true;
}

// ---------------------------------------------------------------------------
// TCommandListKeeper
// ---------------------------------------------------------------------------

TCommandListKeeper::TCommandListKeeper(const TCustomCommandClass& ACommandClass,
                                       TCustomCommandListmanager* AParentCommandListManager,
                                       TKeeperOfCommandListKeeper* AParentKeeperOfCommandListKeeper)
    : FParentKeeperOfCommandListKeeper(AParentKeeperOfCommandListKeeper),
      FParentCommandListManager(AParentCommandListManager),
      FCommandClass(&ACommandClass) {}

TCommandListKeeper::~TCommandListKeeper() = default;

// Index receives the address even when no list exists there, because address and slot are the same
// number.
bool TCommandListKeeper::Find(int Address, int& Index) const {
    Index = Address;
    return CommandListAtSlot(Address) != nullptr;
}

TCommandList* TCommandListKeeper::CommandListAtSlot(int Index) const {
    return Index >= 0 && Index < AddressSlotCount() ? FCommandListList[Index].get() : nullptr;
}

TCommandList* TCommandListKeeper::CommandListOfAddress(int Address, bool CreateIfNotExisting) {
    TCommandAccess Access(FParentCommandListManager, false);
    if (!Access.Granted()) return nullptr;
    if (TCommandList* List = CommandListAtSlot(Address)) return List;
    // Only addresses the class can use get a list: the table grows to the
    // highest address, so an address out of range must never reach it.
    if (!CreateIfNotExisting || Address < 0 || Address < FCommandClass->MINAddress() ||
        Address > FCommandClass->MAXAddress()) {
        if (CreateIfNotExisting)
            CommandListLog(QStringLiteral("CommandListKeeper[%1]: no list for address %2 (outside %3..%4)")
                               .arg(FCommandClass->ClassName())
                               .arg(Address)
                               .arg(FCommandClass->MINAddress())
                               .arg(FCommandClass->MAXAddress()),
                           true);
        return nullptr;
    }
    // The slots skipped by growing stay null. Growing moves only the owning pointers, so
    // TCommandList addresses handed out before remain valid.
    if (Address >= AddressSlotCount()) FCommandListList.resize(Address + 1);
    FCommandListList[Address] =
        std::make_unique<TCommandList>(FParentCommandListManager, this, Address, *FCommandClass);
    return FCommandListList[Address].get();
}

void TCommandListKeeper::FreeAllCommandLists() {
    TCommandAccess Access(FParentCommandListManager, true);
    while (!FCommandListList.empty()) FCommandListList.pop_back();
}

// The slot is emptied but not erased, since erasing would shift each higher address to a wrong
// slot. Letting go with release() avoids a second delete of a list already being freed. The
// flagged rebuild then runs at the next Update.
void TCommandListKeeper::RemoveCommandList(TCommandList* aList) {
    for (auto& Slot : FCommandListList)
        if (Slot.get() == aList) {
            // The list is being freed by its owner.
            (void)Slot.release();
            if (FParentKeeperOfCommandListKeeper) FParentKeeperOfCommandListKeeper->SetNeedsRecalcAll();
        }
}

// ---------------------------------------------------------------------------
// TKeeperOfCommandListKeeper
// ---------------------------------------------------------------------------

TKeeperOfCommandListKeeper::TKeeperOfCommandListKeeper(TCommandListmanager* AParentCommandListManager)
    : FParentCommandListManager(AParentCommandListManager) {}

TKeeperOfCommandListKeeper::~TKeeperOfCommandListKeeper() = default;

TCommandListKeeper* TKeeperOfCommandListKeeper::KeeperAtSlot(int Index) const {
    return Index >= 0 && Index < KeeperSlotCount() ? FCommandListKeeperList[Index].get() : nullptr;
}

bool TKeeperOfCommandListKeeper::KeeperIndexOfClass(const TCustomCommandClass& CommandClass, int& Index) const {
    Index = CommandClass.CommandClass_GUID();
    return KeeperAtSlot(Index) != nullptr;
}

// An existing list is answered without asking for exclusive access. Only when something has to be
// created does the call ask for it and test the keeper again, as another thread may have made it
// meanwhile; CommandListOfAddress does the same for the list. Exceptions are logged and answered
// with null.
TCommandList* TKeeperOfCommandListKeeper::CommandList(const TCustomCommandClass& CommandClass, int Address,
                                                      bool CreateIfNotExisting) {
    int ID = -1;
    try {
        if (KeeperIndexOfClass(CommandClass, ID)) {
            TCommandList* List = KeeperAtSlot(ID)->CommandListOfAddress(Address, false);
            if (List || !CreateIfNotExisting) return List;
        } else if (!CreateIfNotExisting || ID < 0) {
            return nullptr;
        }
        // A new keeper or list changes the table: readers on other threads
        // must not see it half made.
        TCommandAccess Access(FParentCommandListManager, true);
        if (!Access.Granted()) return nullptr;
        if (!KeeperAtSlot(ID)) {
            if (ID >= KeeperSlotCount()) FCommandListKeeperList.resize(ID + 1);
            FCommandListKeeperList[ID] =
                std::make_unique<TCommandListKeeper>(CommandClass, FParentCommandListManager, this);
        }
        return KeeperAtSlot(ID)->CommandListOfAddress(Address, true);
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("TKeeperOfCommandListKeeper(%1, Address[%2]). exception: ")
                                    .arg(CommandClass.ClassName())
                                    .arg(Address),
                                E);
        return nullptr;
    }
}

TCommandList* TKeeperOfCommandListKeeper::FindFirst(TCommandListSearchStruct& SearchStruct) {
    SearchStruct.CommandListKeeper_Index = 0;
    // FindNext starts one behind this index, so -1 makes it begin at address 0. A search struct
    // with its default of 0 would skip that address, so a walk has to begin with FindFirst.
    SearchStruct.CommandList_Index = -1;
    return FindNext(SearchStruct);
}

// Resumes after the last hit: from keeper 2, address 5, it tries address 6 onwards, then keeper 3
// from address 0. The struct holds just the two indexes, so the tables may grow during a walk; a
// list added behind the current place is not visited.
TCommandList* TKeeperOfCommandListKeeper::FindNext(TCommandListSearchStruct& SearchStruct) {
    for (int K = std::max(SearchStruct.CommandListKeeper_Index, 0); K < KeeperSlotCount(); ++K) {
        const TCommandListKeeper* Keeper = KeeperAtSlot(K);
        if (!Keeper) continue;
        const int First = K == SearchStruct.CommandListKeeper_Index ? SearchStruct.CommandList_Index + 1 : 0;
        for (int A = std::max(First, 0); A < Keeper->AddressSlotCount(); ++A)
            if (TCommandList* List = Keeper->CommandListAtSlot(A)) {
                SearchStruct.CommandListKeeper_Index = K;
                SearchStruct.CommandList_Index = A;
                return List;
            }
    }
    SearchStruct.CommandListKeeper_Index = KeeperSlotCount();
    SearchStruct.CommandList_Index = 0;
    return nullptr;
}

bool TKeeperOfCommandListKeeper::Update() {
    try {
        // Only read here, since RecalcAll tests the flag itself and clears it when done. The check
        // flag is taken after the rebuild, so marks set up to then are served by this pass, while
        // one set during the sort waits for the next Update.
        const bool RecalcDue = FNeedsRecalcAll.load();
        if (RecalcDue) RecalcAll();
        const bool CheckDue = FNeedsChecking_CommandLists.exchange(false);
        if (RecalcDue || CheckDue) Internal_SortCommandlists();
        return RecalcDue || CheckDue;
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("TKeeperOfCommandListKeeper.Update exception: "), E);
        return false;
    }
}

namespace {

// Backwards: each command finds its next neighbour already up to date.
void RecalcCalulatedPositionsOfList(TCommandList* List) {
    // Cleared before the walk, so that a request made while the commands are recalculated is kept
    // for a later pass.
    List->SetCommandListNeedsRecalcCalulatedPositions(false);
    const QString Name =
        QStringLiteral("TKeeperOfCommandListKeeper.Internal_SortCommandlists...RecalcCalulatedPositions(") +
        List->NameDescription() + QStringLiteral(")...");
    CommandListLog(Name, false, true);
    bool Changed = false;
    bool RefreshAsked = false;
    {
        // The commands' repaint requests, one for each command, become one
        // for the list's tracks.
        List->HoldRefreshes();
        // The guard releases the held repaints even when a command throws; otherwise the list
        // would stay on hold.
        const auto release = qScopeGuard([&] { RefreshAsked = List->ReleaseRefreshes(); });
        constexpr int Ahead = 8;
        for (int I = List->CommandCount() - 1; I >= 0; --I) {
            // Fetches the command due eight steps later: at I = 20 that is 12. The last eight have
            // nothing left to fetch.
            if (I >= Ahead) PrefetchCommandForWalk(List->GetCommand(I - Ahead));
            // The call stands left of || so that it runs for each command; the other way round,
            // the first change would skip all the rest.
            if (TCustomCommand* Command = List->GetCommand(I))
                Changed = Command->CheckRecalcCalulatedPositions(false, true) || Changed;
        }
    }
    if (RefreshAsked)
        if (TCustomCommand* Command = List->GetCommand(0)) Command->RefreshTrack();
    if (Changed) List->SetCommandListNeedsRedrawTrack(true);
    CommandListLog(Name + QStringLiteral("OK"), false, true);
}

}  // namespace

void TKeeperOfCommandListKeeper::Internal_SortCommandlists() {
    const QString Name = QStringLiteral("TKeeperOfCommandListKeeper.Internal_SortCommandlists...");
    try {
        CommandListLog(Name, true);
        TBaseCustomMehrSpurControl* Control = FParentCommandListManager->MehrSpurControl();
        TCommandListSearchStruct Search;
        for (TCommandList* List = FindFirst(Search); List; List = FindNext(Search)) {
            // The order matters: recalculation walks the list by place and so needs it sorted, and
            // it may itself ask for the redraw that is tested last.
            if (List->NeedsSorting()) List->Sort(false);
            if (List->CommandListNeedsRecalcCalulatedPositions()) RecalcCalulatedPositionsOfList(List);
            if (List->CommandListNeedsRedrawTrack()) {
                // Cleared even without a control, as there are then no tracks to repaint.
                List->SetCommandListNeedsRedrawTrack(false);
                if (Control)
                    Control->Invalidate_TracksOfClassAndAddress(List->CommandClass().SpurControlClass(),
                                                                List->CommandAddress());
            }
        }
        CommandListLog(Name + QStringLiteral("OK"), true);
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("TKeeperOfCommandListKeeper.Internal_SortCommandlists exception: "), E);
    }
}

// The running mark turns away a nested call made from within the rebuild. All lists are emptied
// first, then the manager's chain of unique commands is walked, because it still reaches the
// commands once the lists have let go of them.
void TKeeperOfCommandListKeeper::RecalcAll() {
    if (!FNeedsRecalcAll.load() || FRecalcAllRekursion.load()) return;
    TCommandAccess Access(FParentCommandListManager, true);
    if (!Access.Granted()) return;
    FRecalcAllRekursion = true;
    const QString Name = QStringLiteral("CommandlistManager: Recalculating all...");
    CommandListLog(Name, true);
    TSuspendCommandUpdates Suspension(*FParentCommandListManager);
    try {
        TCommandListSearchStruct Search;
        for (TCommandList* List = FindFirst(Search); List; List = FindNext(Search)) List->DetachAllCommands();
        TCommandList::TBulkAdds BulkAdds;
        TCustomCommand* Next = nullptr;
        for (TCustomCommand* Command = FParentCommandListManager->BaseUniqueCommand(); Command; Command = Next) {
            // Read before the command is touched, as a deleted command is freed below and its link
            // goes with it.
            Next = Command->NextUniqueCommandPtr();
            try {
                CommandListLog(Name + Command->CommandDescription(true), false, true);
                if (Command->CommandDeleted()) {
                    delete Command;
                    continue;
                }
                TCommandList* List = Command->GetParentCommandList();
                Command->NeedsRecalcCalulatedPositions();
                if (List) List->SetCommandListNeedsRedrawTrack(true);
            } catch (const std::exception& E) {
                // One failing command is logged and the walk goes on with the next.
                CommandListLogException(QStringLiteral("TKeeperOfCommandListKeeper.RecalcAll.Inner exception: "), E);
            }
        }
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("TKeeperOfCommandListKeeper.RecalcAll exception: "), E);
    }
    // Reached after a logged exception as well, so updates resume and both flags fall in either
    // case. BulkAdds has already ended with the try block. A request made during the rebuild is
    // cleared together with the one that started it.
    Suspension.Resume();
    CommandListLog(Name + QStringLiteral("OK"), true);
    FNeedsRecalcAll = false;
    FRecalcAllRekursion = false;
}

// Each keeper owns its lists, so they are destroyed along with it, from the highest class ID down.
void TKeeperOfCommandListKeeper::FreeAllKeepers() {
    TCommandAccess Access(FParentCommandListManager, true);
    while (!FCommandListKeeperList.empty()) FCommandListKeeperList.pop_back();
}
