#pragma once
// The commands of one command class and one address of a project (what one
// track shows and one device evaluates), in timeline order, with per-channel
// sub-lists for classes whose commands sit on channels, and the two position
// searches that playback and painting ask many times a second.
//
// A list references its commands; it never owns or frees them. Readers use it
// under the manager's shared command access, changes take it exclusively.

#include "foundation/Prefetch.h"
#include "project/CustomCommand.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TCommandList;

// The keeper of the lists of one command class, as a list sees it.
class TCustomCommandListKeeper {
public:
    virtual ~TCustomCommandListKeeper() = default;
    // Empties the keeper's slot of a list that is freed on its own.
    virtual void RemoveCommandList(TCommandList* aList) = 0;
};

// Commands in ascending order of their effective start as it was when each was
// inserted; a command is held at most once.
class TSingleStartTimeSortedCommandList {
public:
    // The index of an entry with the command's start (the command itself when
    // it is there); without one -1 with ExactSearchOnly, else the insertion index.
    int IndexOf(const TCustomCommand* aCommand, bool ExactSearchOnly) const;
    // Answers the command's index (unchanged when it is already held).
    int Add(TCustomCommand* aCommand);
    // Add for a command this list is known not to hold: the same place,
    // without the search for the command itself.
    int AddNotHeld(TCustomCommand* aCommand);
    // Answers the former index, -1 when the command is not held.
    int Remove(const TCustomCommand* aCommand);
    void Delete(int Index);
    void Clear() { FCommands.clear(); }
    void Reserve(size_t Count) { FCommands.reserve(Count); }
    TCustomCommand* GetCommand(int Index) const;
    int Count() const { return static_cast<int>(FCommands.size()); }

private:
    // The place of the command itself among the entries with its start, or -1.
    int PlaceOf(const TCustomCommand* aCommand) const;
    // The insertion index for Start; Found is an entry with that start or -1.
    int SearchStart(int64_t Start, int& Found) const;

    std::vector<TCustomCommand*> FCommands;
};

// The commands of one channel of a list; each carries its index here in its
// per-channel index.
class TCommandListForOneChannel {
public:
    TCommandListForOneChannel(TCommandList* ParentCommandList, int ChannelNr);

    // Refilling means the list was cleared and is being filled again, so a
    // command whose per-channel index does not point at itself is not held.
    void AddCommand(TCustomCommand* aCommand, bool Refilling = false);
    void RemoveCommand(TCustomCommand* aCommand);
    void Clear() { FCommands.Clear(); }
    void Reserve(size_t Count) { FCommands.Reserve(Count); }
    TCustomCommand* GetCommand(int Index) const { return FCommands.GetCommand(Index); }
    int CommandCount() const { return FCommands.Count(); }
    int ChannelNr() const { return FChannelNr; }

private:
    int FChannelNr;
    TSingleStartTimeSortedCommandList FCommands;
};

// The per-channel split of a list, indexed by channel number. Only commands of
// classes that use channels are held; the array never reaches beyond the
// class's highest channel.
class TCommandListForAllChannels {
public:
    explicit TCommandListForAllChannels(TCommandList* ParentCommandList);

    // Refilling: see TCommandListForOneChannel::AddCommand.
    void AddCommand(TCustomCommand* aCommand, bool Refilling = false);
    // What the channel lists ask of a command's class, kept for the next
    // command of the same class (a refill of a list asks it for each).
    struct TClassChannels {
        const TCustomCommandClass* Class = nullptr;
        bool Uses = false;
        int Highest = 0;
    };
    // AddCommand while refilling, Known the answers of the previous command's
    // class. Counts (when not null) holds how many of the commands refilled
    // go to each of the first CountsSize channels: each of those channel
    // lists gets its room once, as its first command comes.
    void RefillCommand(TCustomCommand* aCommand, TClassChannels& Known, const uint32_t* Counts = nullptr,
                       size_t CountsSize = 0);
    void RemoveCommand(TCustomCommand* aCommand);
    // Empties every channel list; the lists stay.
    void Clear();
    TCommandListForOneChannel* GetCommandListForChannel(int ChannelNr) const;
    int CommandListChannelCount() const { return static_cast<int>(FCommandListForChannels.size()); }
    // The highest channel above 0 holding commands; 0 when none does, -1
    // without channel lists.
    int MaxUsedChannelNrWithCommands() const;

private:
    void AddCommandOfClass(TCustomCommand* aCommand, bool Refilling, const TClassChannels& Class,
                           const uint32_t* Counts = nullptr, size_t CountsSize = 0);

    TCommandList* FParentCommandList;
    std::vector<std::unique_ptr<TCommandListForOneChannel>> FCommandListForChannels;
};

// A walk over a whole list (the renumbering and the recalculation after an
// open, the painting of a track) reaches each command once, and its fields
// are mostly not in the cache: the walk asks for the first lines of a command
// a few places ahead while it works on the current one, so the wait for
// memory overlaps the work. A hint only: any address (null too) is fine.
inline void PrefetchCommandForWalk(const TCustomCommand* Command) { PrefetchBytes(Command, 256); }

class TCommandList {
public:
    TCommandList(TCustomCommandListmanager* AParentCommandListManager,
                 TCustomCommandListKeeper* AParentCommandListKeeper, int AAddress,
                 const TCustomCommandClass& ACommandClass);
    ~TCommandList();
    TCommandList(const TCommandList&) = delete;
    TCommandList& operator=(const TCommandList&) = delete;

    // A list freed on its own (not by its keeper) tells its keeper first.
    void RemoveFromKeeper();

    // Both answer the command's position, -1 when the access was refused (Add)
    // or the command is not listed (Remove).
    int Add(TCustomCommand* aCommand);
    int Remove(TCustomCommand* aCommand);

    // While one lives on this thread, lists take each added command at their
    // end and put it in its place when the scope ends (as a string of single
    // adds would have, equal commands included): a rebuild of the lists from
    // every command costs one sort per list, not a move of the list per
    // command. The next update of the lists sorts them. The lists' change
    // tags are raised once, when the scope ends.
    class TBulkAdds {
    public:
        TBulkAdds();
        ~TBulkAdds();
        TBulkAdds(const TBulkAdds&) = delete;
        TBulkAdds& operator=(const TBulkAdds&) = delete;
        // At most Adds commands are added in the scope (a walk over the
        // manager's commands): a list that runs out of room grows once to
        // take all that may still come, not step by step (each step a copy
        // into fresh memory).
        void Expect(size_t Adds) { FExpected = Adds; }

    private:
        friend class TCommandList;
        // The room a list of Size commands grows to for the adds still to come.
        size_t RoomFor(size_t Size) const;
        // A scope inside another leaves the work to the outer one.
        bool FActive;
        size_t FExpected = 0;
        size_t FAdded = 0;
        // Each list with commands added in the scope and its length before.
        std::vector<std::pair<TCommandList*, size_t>> FLists;
    };
    // Renumbers a flagged list first. Found: Index is the command's position;
    // else where it belongs.
    bool Find(TCustomCommand* aCommand, int& Index);

    // Renumbers (and with ReallySort, or when flagged, re-orders) the list.
    void Sort(bool ReallySort);
    void MarkNeedsSorting(bool Real);
    void DetachAllCommands();

    TCustomCommand* GetCommand(int Index) const {
        return Index >= 0 && Index < CommandCount() ? FCommandList[size_t(Index)] : nullptr;
    }
    int CommandCount() const { return static_cast<int>(FCommandList.size()); }

    TCustomCommand* GetCommandsByChannel(int Channel, int Index) const;
    int GetCommandsByChannelCountForChannel(int Channel) const;
    int MaxUsedChannelNrWithCommands() const { return FCommandListByChannels.MaxUsedChannelNrWithCommands(); }

    // The first command whose effective end is not before Position (the last
    // command when all end before it); DefaultResult for an empty list.
    int IndexOfFirstCommandBehindPosition(int64_t Position, int DefaultResult, int Channel);
    // The last command whose MinPosition is not after Position, or -1.
    int IndexOfLastCommandInPosition(int64_t Position, int Channel);
    // The first command still in force at or after Position, or null.
    TCustomCommand* FirstCommandInPosition(int64_t Position);
    // The command most recently started at Position, or null.
    TCustomCommand* LastCommandInPosition(int64_t Position);

    // The manager's in-progress set holds a command of this class and address.
    bool GetContainsASCs();
    int ContainsASCs() const { return FContainsASCs; }
    // -1: not known (the manager resets it when the in-progress set changes).
    void SetContainsASCs(int Value) { FContainsASCs = Value; }
    bool ContainsSelectedCommands() const { return FContainsSelectedCommands; }
    void SetContainsSelectedCommands(bool Value) { FContainsSelectedCommands = Value; }

    void IncLastChangedTag();
    int LastChangedTag() const { return FLastChangedTag.load(); }

    // Raised after every change of the list's members or order and of a
    // member's times (start, duration, stretch, derived positions; a value
    // command also raises it for its interpolation and curve) and when the
    // list is marked for its sorting, on the list alone: readers that keep their own copy of positions rebuild it
    // when the tag moves. Raised after the change, so that a copy taken while
    // a change was under way is never kept with the new tag.
    // While refreshes are held the raise waits for their release (one raise
    // for a walk over the whole list instead of a locked add per command).
    void IncLayoutTag() {
        if (FRefreshesHeld.load(std::memory_order_relaxed)) {
            if (!FLayoutRaiseHeld.load(std::memory_order_relaxed))
                FLayoutRaiseHeld.store(true, std::memory_order_relaxed);
            return;
        }
        FLayoutTag.fetch_add(1, std::memory_order_release);
    }
    uint32_t LayoutTag() const { return FLayoutTag.load(std::memory_order_acquire); }
    // Unique for the run: a list made where a freed one was is another list.
    uint64_t Serial() const { return FSerial; }

    // Repaint the tracks, or their header panels, of the class's track control
    // class and aAddress (the list's own address for -1).
    void UpdateSpurControls(int aAddress);
    void UpdateHeaderPanels(int aAddress);

    bool NeedsSorting() const { return FNeedsSorting; }
    bool NeedsRealSorting() const { return FNeedsRealSorting; }
    bool CommandListNeedsRedrawTrack() const { return FCommandListNeedsRedrawTrack; }
    void SetCommandListNeedsRedrawTrack(bool Value) { FCommandListNeedsRedrawTrack = Value; }
    // While held (a walk over every command of the list), a command's
    // Refresh is only noted: the walk then repaints the list's tracks once.
    // The layout tag's raises wait for the release as well, and it raises
    // the tag once for them.
    void HoldRefreshes() {
        FRefreshAsked.store(false);
        FLayoutRaiseHeld.store(false);
        FRefreshesHeld.store(true);
    }
    // Ends the hold; true when a refresh was asked meanwhile.
    bool ReleaseRefreshes() {
        FRefreshesHeld.store(false);
        if (FLayoutRaiseHeld.exchange(false)) FLayoutTag.fetch_add(1, std::memory_order_release);
        return FRefreshAsked.exchange(false);
    }
    // True (and noted) while refreshes are held; a note already taken is not
    // written again (no locked store for each command of the walk).
    bool NoteHeldRefresh() {
        if (!FRefreshesHeld.load(std::memory_order_relaxed)) return false;
        if (!FRefreshAsked.load(std::memory_order_relaxed)) FRefreshAsked.store(true);
        return true;
    }
    bool CommandListNeedsRecalcCalulatedPositions() const { return FCommandListNeedsRecalcCalulatedPositions; }
    void SetCommandListNeedsRecalcCalulatedPositions(bool Value) { FCommandListNeedsRecalcCalulatedPositions = Value; }

    bool CommandsByChannelInUse() const { return FUsesChannels; }
    int CommandsByChannelChannelCount() const { return FCommandListByChannels.CommandListChannelCount(); }
    const TCustomCommandClass& CommandClass() const { return *FCommandClass; }
    int CommandAddress() const { return FCommandAddress; }
    TCustomCommandListmanager* ParentCommandListManager() const { return FParentCommandListManager; }
    const QString& NameDescription() const { return FNameDescription; }

private:
    // Find without renumbering: the order of a list that only waits for
    // renumbering is right, so the search by start still works.
    bool Locate(const TCustomCommand* aCommand, int& Index) const;
    // Positions from Index on get their list index (and channel entry).
    void Renumber(int Index);
    // Binary search in the whole list or in a channel's commands.
    template <typename TAt>
    static int LastAtOrBefore(int64_t Position, int Count, TAt At);
    template <typename TAt>
    static int FirstEndingAtOrAfter(int64_t Position, int Count, TAt At);

    QString FNameDescription;
    TCustomCommandListmanager* FParentCommandListManager;
    TCustomCommandListKeeper* FParentCommandListKeeper;
    std::vector<TCustomCommand*> FCommandList;
    bool FCommandListNeedsRedrawTrack = false;
    std::atomic<bool> FRefreshesHeld{false};
    std::atomic<bool> FRefreshAsked{false};
    std::atomic<bool> FLayoutRaiseHeld{false};
    bool FCommandListNeedsRecalcCalulatedPositions = false;
    bool FNeedsSorting = false;
    bool FNeedsRealSorting = false;
    // Takes commands at its end until the bulk scope ends; sorting waits.
    TBulkAdds* FBulkAdds = nullptr;
    const TCustomCommandClass* FCommandClass;
    int FCommandAddress;
    // The class's answer, asked once: the position searches read it per call.
    bool FUsesChannels;
    TCommandListForAllChannels FCommandListByChannels;
    std::atomic<int> FContainsASCs{-1};
    bool FContainsSelectedCommands = false;
    std::atomic<int> FLastChangedTag{0};
    std::atomic<uint32_t> FLayoutTag{0};
    const uint64_t FSerial;
    // The last answer of IndexOfLastCommandInPosition per thread slot (the
    // render, audio and main threads get slots of their own), written only
    // when it changes, so that the cores share the line without bouncing it.
    static constexpr int cPositionHintSlots = 4;
    mutable std::atomic<int> FPositionHints[cPositionHintSlots] = {-1, -1, -1, -1};
};
