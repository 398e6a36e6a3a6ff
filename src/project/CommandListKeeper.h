#pragma once
// The command-list manager's secondary command orders and the two-level table
// command class -> address -> TCommandList.
//
// None of these lists owns the commands it references. They are used under the
// manager's command access: changes exclusively, look-ups shared. The GUID
// index alone also takes changes without that access and guards itself.

#include "project/CommandList.h"

#include <QString>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class TCommandListmanager;
class TKeeperOfCommandListKeeper;

// Commands ordered by object reference. Unsorted adds wait for the next read,
// which sorts the list and drops repeated entries.
class TSingleCommandList {
public:
    explicit TSingleCommandList(const QString& aNameDescription);

    void Clear();
    // KeepSorted: inserted at its place when absent, the place is answered.
    // Else appended (repeats allowed until the next sort) and -1 answered.
    int Add(TCustomCommand* aCommand, bool KeepSorted);
    void Remove(TCustomCommand* aCommand);
    void Delete(int Index);
    int IndexOf(TCustomCommand* aCommand);
    // Found: Index is its place; else the place where it belongs.
    bool Find(TCustomCommand* aCommand, int& Index);
    TCustomCommand* GetCommand(int Index);
    int GetCount();
    // No sort needed to answer this.
    bool IsEmpty() const { return FCommands.empty(); }
    // The list is waiting for its sort.
    bool NeedsToSort() const { return FNeedsToSort; }
    const QString& NameDescription() const { return FNameDescription; }

private:
    void SortIfNeeded();

    QString FNameDescription;
    std::vector<TCustomCommand*> FCommands;
    bool FNeedsToSort = false;
    int LastFindIndex = -1;
};

// All commands of a project keyed by GUID. A hash table rather than a sorted
// array: a project file lists its commands track by track, not in GUID order,
// so an array would move half of its entries for every command opened, and a
// tree would chase a pointer chain through the whole heap for each of them.
// The table keeps its entries in its slots (open addressing, linear probing),
// so filing a command allocates nothing; GUIDs that follow each other (a
// project's commands mostly do) fill neighbouring slots in runs of 256.
//
// Unlike the other lists, the index guards itself: a command changes its GUID
// without the manager's command access (a loader, a command being freed),
// while other threads look commands up by GUID under shared access. Every
// call holds the index's own lock for its whole work and calls nothing that
// locks, so the lock is always the innermost one and never waits on another.
// The one exception is a held lock (THeldLock): a project's reader holds it
// over a run of commands it creates while it holds the manager's exclusive
// access, so that filing each of them takes no lock.
class TGUIDbasedCommandList {
public:
    // The index's lock, held by the calling thread for as long as the scope
    // lasts: the thread's own calls of the index take no lock of their own
    // meanwhile; another thread's calls wait for the scope's end. Only for a
    // thread that holds its manager's exclusive access (nothing else looks
    // up or files commands of a project being read then): it may create
    // and free commands, but must not wait meanwhile for a thread that may
    // call the index (it lets the scope go before a question to the user).
    // A scope inside one of the same thread and index holds nothing more;
    // one of another index inside it holds nothing at all.
    class THeldLock {
    public:
        explicit THeldLock(TGUIDbasedCommandList& List);
        ~THeldLock();
        THeldLock(const THeldLock&) = delete;
        THeldLock& operator=(const THeldLock&) = delete;

    private:
        TGUIDbasedCommandList& FList;
        bool FTaken = false;
    };

    void Clear();
    // Files aCommand under its GUID; false for a null command or a GUID that is
    // taken (the entry stays as it was).
    bool Add(TCustomCommand* aCommand);
    // The command filed under the GUID; null when none is.
    TCustomCommand* Find(int aCommandGUID) const;
    // Takes aCommand's own entry out (not another command's of the same GUID).
    void Remove(TCustomCommand* aCommand);
    void Delete(int aCommandGUID);
    // Hands the entry of the GUID over to aCommand (nothing when absent or
    // aCommand is null).
    void Replace(int aCommandGUID, TCustomCommand* aCommand);
    // The highest GUID ever filed since the last Clear; 0 before any.
    int MaxGUID() const;
    int GetCount() const;
    // Room for Count more entries; an empty index takes the table made
    // ready by PrepareFor when it holds them.
    void Reserve(size_t Count);
    // Makes a table for about Count entries ready on the calling thread (a
    // project about to be read: its pages are provided while the open goes
    // on, not when its commands come in); the next Reserve takes it or
    // lets go of it, and so does ForgetPrepared.
    static void PrepareFor(size_t Count);
    static void ForgetPrepared();
    // The commands in ascending GUID order.
    std::vector<TCustomCommand*> Commands() const;

private:
    struct TSlot {
        TCustomCommand* Command;  // null: the slot is free
        int GUID;
    };
    // Called with the lock held: the slot of GUID, or the free slot where it
    // belongs (the table always has a free slot).
    size_t SlotOf(int GUID) const;
    // Called with the lock held: room for Count entries at most half full.
    void GrowFor(size_t Count);
    // The slots for Count entries at most half full, when there are more
    // than Current.
    static size_t SlotsFor(size_t Count, size_t Current);
    // Called with the lock held: frees the slot of an entry.
    void EraseSlot(size_t Free);

    // Free slots are all zero bytes: a table comes zeroed from the system.
    // A large one (a project's index) has its pages made present ahead
    // (PlatformMapPresentRegion), instead of a fault for each page as the
    // table is first written.
    class TSlots {
    public:
        TSlots() = default;
        explicit TSlots(size_t Count);
        ~TSlots();
        TSlots(const TSlots&) = delete;
        TSlots& operator=(const TSlots&) = delete;
        TSlots(TSlots&& Other) noexcept { swap(Other); }
        TSlots& operator=(TSlots&& Other) noexcept {
            TSlots(std::move(Other)).swap(*this);
            return *this;
        }
        void swap(TSlots& Other) noexcept {
            std::swap(FData, Other.FData);
            std::swap(FSize, Other.FSize);
            std::swap(FMapped, Other.FMapped);
        }
        size_t size() const { return FSize; }
        bool empty() const { return FSize == 0; }
        TSlot& operator[](size_t Index) { return FData[Index]; }
        const TSlot& operator[](size_t Index) const { return FData[Index]; }
        const TSlot* begin() const { return FData; }
        const TSlot* end() const { return FData + FSize; }

    private:
        TSlot* FData = nullptr;
        size_t FSize = 0;
        bool FMapped = false;
    };

    // The table PrepareFor made ready (guarded by PreparedLock), taken out.
    static TSlots TakePrepared();
    static std::mutex& PreparedLock();
    static TSlots& PreparedSlots();

    // The lock of a call: none when the calling thread holds the index's
    // lock (THeldLock).
    class TCallLock;

    // Guards the slots, the count and the highest GUID below: every public
    // call holds it for its whole work (see the class comment).
    mutable std::mutex FLock;
    // A power of two of slots, or none before the first entry.
    TSlots FSlots;
    size_t FCount = 0;
    int FMaxGUID = 0;
};

struct TSortedCommandListSearchStruct {
    TCustomCommand* FoundCommand = nullptr;
    QString SearchString;
    int ActualIndex = -1;
    int ActualSubIndex = -1;
};

// Commands grouped under a text key (case-insensitive), each key with its own
// reference-ordered sub-list. The base files each command under its own key.
class TCustomSortedCommandList {
public:
    explicit TCustomSortedCommandList(const QString& aNameDescription);
    virtual ~TCustomSortedCommandList();
    TCustomSortedCommandList(const TCustomSortedCommandList&) = delete;
    TCustomSortedCommandList& operator=(const TCustomSortedCommandList&) = delete;

    virtual QString CriteriaOfCommand(const TCustomCommand* aCommand) const;

    void Clear();
    bool Add(TCustomCommand* aCommand);
    bool AddCriteria(const QString& aCriteria);
    bool InList(TCustomCommand* aCommand);
    bool InCriteria(const TCustomCommand* aCommand) const;
    bool FindFirst(TCustomCommand* aCommand, TSortedCommandListSearchStruct& SearchStruct);
    bool FindNext(TSortedCommandListSearchStruct& SearchStruct);
    TSingleCommandList* GetCriteriaCommandList(int Index) const;
    int GetCriteriaCommandListCount() const { return static_cast<int>(List.size()); }
    int GetCount() const { return GetCriteriaCommandListCount(); }
    const QString& GetCriteria(int Index) const { return List.at(Index).first; }
    bool Delete(int Index);

private:
    // Found: Index is the key's place; else the place where it belongs.
    bool FindCriteria(const QString& aCriteria, int& Index) const;

    QString FNameDescription;
    std::vector<std::pair<QString, std::unique_ptr<TSingleCommandList>>> List;
};

// Keyed by the command's top group ID ("-1" for ungrouped commands).
class TGroupedCommandList : public TCustomSortedCommandList {
public:
    using TCustomSortedCommandList::TCustomSortedCommandList;
    QString CriteriaOfCommand(const TCustomCommand* aCommand) const override;
};

// Keyed by the command's track control class and address.
class TSpurClassAddressCommandList : public TCustomSortedCommandList {
public:
    using TCustomSortedCommandList::TCustomSortedCommandList;
    QString CriteriaOfCommand(const TCustomCommand* aCommand) const override;
};

// The lists of one command class, indexed by address.
class TCommandListKeeper : public TCustomCommandListKeeper {
public:
    TCommandListKeeper(const TCustomCommandClass& ACommandClass, TCustomCommandListmanager* AParentCommandListManager,
                       TKeeperOfCommandListKeeper* AParentKeeperOfCommandListKeeper);
    ~TCommandListKeeper() override;

    bool Find(int Address, int& Index) const;
    TCommandList* CommandListOfAddress(int Address, bool CreateIfNotExisting);
    TCommandList* CommandListAtSlot(int Index) const;
    int AddressSlotCount() const { return static_cast<int>(FCommandListList.size()); }
    void FreeAllCommandLists();
    void RemoveCommandList(TCommandList* aList) override;
    const TCustomCommandClass& CommandClass() const { return *FCommandClass; }

private:
    TKeeperOfCommandListKeeper* FParentKeeperOfCommandListKeeper;
    TCustomCommandListmanager* FParentCommandListManager;
    std::vector<std::unique_ptr<TCommandList>> FCommandListList;
    const TCustomCommandClass* FCommandClass;
};

struct TCommandListSearchStruct {
    int CommandListKeeper_Index = 0;
    int CommandList_Index = 0;
    int ThreadIndex = 0;
};

// The keepers of one project, indexed by class type ID.
class TKeeperOfCommandListKeeper {
public:
    explicit TKeeperOfCommandListKeeper(TCommandListmanager* AParentCommandListManager);
    ~TKeeperOfCommandListKeeper();
    TKeeperOfCommandListKeeper(const TKeeperOfCommandListKeeper&) = delete;
    TKeeperOfCommandListKeeper& operator=(const TKeeperOfCommandListKeeper&) = delete;

    // The list of a command class and address; null for classes of type ID -1
    // and for a missing list without CreateIfNotExisting.
    TCommandList* CommandList(const TCustomCommandClass& CommandClass, int Address, bool CreateIfNotExisting);
    // Every existing list, class by class in type-ID order, address by address.
    TCommandList* FindFirst(TCommandListSearchStruct& SearchStruct);
    TCommandList* FindNext(TCommandListSearchStruct& SearchStruct);

    // The manager's list update: the full rebuild when flagged, then the sort,
    // recalculation and repaint of flagged lists. True when either was due.
    bool Update();
    void RecalcAll();
    void Internal_SortCommandlists();

    bool KeeperIndexOfClass(const TCustomCommandClass& CommandClass, int& Index) const;
    void FreeAllKeepers();
    int KeeperSlotCount() const { return static_cast<int>(FCommandListKeeperList.size()); }
    TCommandListKeeper* KeeperAtSlot(int Index) const;

    // The flags are set from any thread that holds command access.
    bool NeedsChecking_CommandLists() const { return FNeedsChecking_CommandLists.load(); }
    // A release store, as the manager's marks (TCommandListmanager::SetNeeds).
    void SetNeedsChecking_CommandLists() { FNeedsChecking_CommandLists.store(true, std::memory_order_release); }
    bool NeedsRecalcAll() const { return FNeedsRecalcAll.load(); }
    void SetNeedsRecalcAll() { FNeedsRecalcAll = true; }
    bool RecalcAllRekursion() const { return FRecalcAllRekursion.load(); }

private:
    TCommandListmanager* FParentCommandListManager;
    std::vector<std::unique_ptr<TCommandListKeeper>> FCommandListKeeperList;
    std::atomic<bool> FNeedsChecking_CommandLists{false};
    std::atomic<bool> FNeedsRecalcAll{false};
    std::atomic<bool> FRecalcAllRekursion{false};
};
