/*
 * Keeps the commands of one class and address in order of start, with a further list for each
 * channel, and finds the command at a position by halving. Add and Remove either renumber the
 * commands behind the changed place at once or mark the list; Sort later restores order, indexes
 * and channel lists in one pass. Until then the searches by position and channel give their
 * default answers. Each command carries its index in both lists, which lookups try first but check
 * against the list. Inside a TBulkAdds scope, adds of that thread are only appended, and the end
 * of the scope leaves the ordering to Sort.
 */
#include "project/CommandList.h"

#include "foundation/Global_SyncThreadAccessManager.h"
#include "services/MainWindowServices.h"

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>

namespace {

constexpr uint32_t NoTimeOut = cInfiniteWaitingTime;
// A re-sort of a list of this many commands and more counts its commands of
// each of the first channels.
constexpr size_t cCountedRefillCommands = 256;
// Bounds the table of counts, however high a channel number a command carries. Commands of higher
// channels are still listed, just without room reserved beforehand.
constexpr int cCountedChannels = 4096;

// The list order: effective start, channel, effective duration, the previous
// list index, then the class's own tie-break.
bool CommandOrderLess(const TCustomCommand* A, const TCustomCommand* B) {
    // Each rank counts only when those before it are equal: of two commands starting at 100, the
    // one on channel 1 goes before the one on channel 2, whatever their durations. The previous
    // index keeps equal commands in their old order from one sort to the next. A removed command
    // carries -1, so when it is added again it goes ahead of the held ones it equals.
    if (A->PossibleStartZeit() != B->PossibleStartZeit()) return A->PossibleStartZeit() < B->PossibleStartZeit();
    if (A->ChannelNr() != B->ChannelNr()) return A->ChannelNr() < B->ChannelNr();
    if (A->PossibleDauer() != B->PossibleDauer()) return A->PossibleDauer() < B->PossibleDauer();
    if (A->CommandList_Index() != B->CommandList_Index()) return A->CommandList_Index() < B->CommandList_Index();
    return A->SortCompareWith(B) < 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// TSingleStartTimeSortedCommandList
// ---------------------------------------------------------------------------

int TSingleStartTimeSortedCommandList::SearchStart(int64_t Start, int& Found) const {
    // Halving stops at the first hit, which need not be the first of several equal starts. With
    // starts 10, 20, 20, 20, 30 and a search for 20, the first middle is 2, and both Found and the
    // result are 2. Without a hit, Found stays -1 and the result is the place to insert at: 3 for
    // a search for 25 in 10, 20, 20, 30.
    int Lo = 0;
    int Hi = Count() - 1;
    Found = -1;
    while (Lo <= Hi) {
        const int Middle = (Lo + Hi) / 2;
        const int64_t MiddleStart = FCommands[Middle]->PossibleStartZeit();
        if (MiddleStart < Start) {
            Lo = Middle + 1;
        } else {
            Hi = Middle - 1;
            if (MiddleStart == Start) {
                Found = Middle;
                Lo = Middle;
            }
        }
    }
    return Lo;
}

int TSingleStartTimeSortedCommandList::IndexOf(const TCustomCommand* aCommand, bool ExactSearchOnly) const {
    int Found = -1;
    const int Lo = SearchStart(aCommand->PossibleStartZeit(), Found);
    if (Found >= 0) {
        // A hit by start may be another command, so the command's own place is preferred. If the
        // command is not held, the place of the one with the same start is returned, even with
        // ExactSearchOnly.
        const int Own = PlaceOf(aCommand);
        return Own >= 0 ? Own : Found;
    }
    return ExactSearchOnly ? -1 : Lo;
}

int TSingleStartTimeSortedCommandList::PlaceOf(const TCustomCommand* aCommand) const {
    const int64_t Start = aCommand->PossibleStartZeit();
    const auto First = std::lower_bound(FCommands.begin(), FCommands.end(), Start,
                                        [](const TCustomCommand* C, int64_t S) { return C->PossibleStartZeit() < S; });
    for (auto It = First; It != FCommands.end() && (*It)->PossibleStartZeit() == Start; ++It)
        if (*It == aCommand) return static_cast<int>(It - FCommands.begin());
    // The command's start changed since it was inserted.
    const auto It = std::find(FCommands.begin(), FCommands.end(), aCommand);
    return It == FCommands.end() ? -1 : static_cast<int>(It - FCommands.begin());
}

int TSingleStartTimeSortedCommandList::Add(TCustomCommand* aCommand) {
    // Looking for the command itself first keeps it from being listed twice, even when its start
    // has changed since it was inserted.
    const int Own = PlaceOf(aCommand);
    if (Own >= 0) return Own;
    const int Index = IndexOf(aCommand, false);
    FCommands.insert(FCommands.begin() + Index, aCommand);
    return Index;
}

int TSingleStartTimeSortedCommandList::AddNotHeld(TCustomCommand* aCommand) {
    // The caller must know that the command is not held yet, as nothing here looks for it; that
    // saves the walk through the whole list which PlaceOf makes for an unknown command. The
    // shortcut needs a strictly later start: adding 20 to 10, 20 goes through the search and puts
    // the new command at index 1, ahead of its equal.
    const int64_t Start = aCommand->PossibleStartZeit();
    // Commands mostly come in the order of their start.
    if (FCommands.empty() || FCommands.back()->PossibleStartZeit() < Start) {
        FCommands.push_back(aCommand);
        return Count() - 1;
    }
    int Found = -1;
    const int Lo = SearchStart(Start, Found);
    const int Index = Found >= 0 ? Found : Lo;
    FCommands.insert(FCommands.begin() + Index, aCommand);
    return Index;
}

int TSingleStartTimeSortedCommandList::Remove(const TCustomCommand* aCommand) {
    const int Index = PlaceOf(aCommand);
    if (Index >= 0) Delete(Index);
    return Index;
}

void TSingleStartTimeSortedCommandList::Delete(int Index) {
    if (Index >= 0 && Index < Count()) FCommands.erase(FCommands.begin() + Index);
}

TCustomCommand* TSingleStartTimeSortedCommandList::GetCommand(int Index) const {
    return Index >= 0 && Index < Count() ? FCommands[Index] : nullptr;
}

// ---------------------------------------------------------------------------
// TCommandListForOneChannel / TCommandListForAllChannels
// ---------------------------------------------------------------------------

TCommandListForOneChannel::TCommandListForOneChannel(TCommandList* /*ParentCommandList*/, int ChannelNr)
    : FChannelNr(ChannelNr) {}

void TCommandListForOneChannel::AddCommand(TCustomCommand* aCommand, bool Refilling) {
    // While refilling, every held command carries its index here.
    int First;
    if (!Refilling)
        First = FCommands.Add(aCommand);
    else if (FCommands.GetCommand(aCommand->FChannelbasedCommandList_Index) == aCommand)
        First = aCommand->FChannelbasedCommandList_Index;
    else
        First = FCommands.AddNotHeld(aCommand);
    // An insert shifts whatever stands behind it, so the channel indexes are rewritten from that
    // place to the end. For a command appended at the end this is a single step.
    for (int I = First; I < FCommands.Count(); ++I) FCommands.GetCommand(I)->FChannelbasedCommandList_Index = I;
}

void TCommandListForOneChannel::RemoveCommand(TCustomCommand* aCommand) { FCommands.Remove(aCommand); }

TCommandListForAllChannels::TCommandListForAllChannels(TCommandList* ParentCommandList)
    : FParentCommandList(ParentCommandList) {}

void TCommandListForAllChannels::AddCommand(TCustomCommand* aCommand, bool Refilling) {
    if (!aCommand) return;
    const TCustomCommandClass& Class = aCommand->ClassType();
    AddCommandOfClass(aCommand, Refilling, {&Class, Class.UsesChannels(), Class.Num_Channels_MAX()});
}

void TCommandListForAllChannels::RefillCommand(TCustomCommand* aCommand, TClassChannels& Known, const uint32_t* Counts,
                                               size_t CountsSize) {
    if (!aCommand) return;
    const TCustomCommandClass& Class = aCommand->ClassType();
    // The answers of the class are kept from one command to the next and asked for again only when
    // the class changes, which spares a refill the same questions for each command.
    if (Known.Class != &Class) Known = {&Class, Class.UsesChannels(), Class.Num_Channels_MAX()};
    AddCommandOfClass(aCommand, true, Known, Counts, CountsSize);
}

void TCommandListForAllChannels::AddCommandOfClass(TCustomCommand* aCommand, bool Refilling,
                                                   const TClassChannels& Class, const uint32_t* Counts,
                                                   size_t CountsSize) {
    const int Channel = aCommand->FChannelNr;
    // Without channels, or with a negative number, the command is set to channel -1 and stays in
    // the main list only. RemoveCommand then finds no channel list for it and does nothing.
    if (!Class.Uses || Channel < 0) {
        aCommand->FChannelNr = -1;
        aCommand->FChannelbasedCommandList_Index = -1;
        return;
    }
    const int Highest = Class.Highest;
    // A highest channel of 0 or less means no upper limit. A command above the limit keeps its
    // channel number, unlike the case before, but gets no place in a channel list.
    if (Highest > 0 && Channel > Highest) {
        aCommand->FChannelbasedCommandList_Index = -1;
        return;
    }
    try {
        // The position in the vector is the channel number, so the gaps are filled with empty
        // lists: with two lists present, a command on channel 5 creates the lists 2 to 5.
        while (CommandListChannelCount() <= Channel)
            FCommandListForChannels.push_back(
                std::make_unique<TCommandListForOneChannel>(FParentCommandList, CommandListChannelCount()));
        TCommandListForOneChannel& List = *FCommandListForChannels[Channel];
        // Room is reserved for the first command of a channel only. Without counts, CountsSize is
        // 0 and the list grows by itself.
        if (size_t(Channel) < CountsSize && List.CommandCount() == 0) List.Reserve(Counts[Channel]);
        List.AddCommand(aCommand, Refilling);
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("TCommandListForAllChannels.AddCommand exception: "), E);
    }
}

void TCommandListForAllChannels::RemoveCommand(TCustomCommand* aCommand) {
    if (TCommandListForOneChannel* Channel = GetCommandListForChannel(aCommand->FChannelNr))
        Channel->RemoveCommand(aCommand);
}

void TCommandListForAllChannels::Clear() {
    for (auto& Channel : FCommandListForChannels) Channel->Clear();
}

TCommandListForOneChannel* TCommandListForAllChannels::GetCommandListForChannel(int ChannelNr) const {
    return ChannelNr >= 0 && ChannelNr < CommandListChannelCount() ? FCommandListForChannels[ChannelNr].get() : nullptr;
}

int TCommandListForAllChannels::MaxUsedChannelNrWithCommands() const {
    // -1 means that no channel list was ever created. 0 is the answer both when channel 0 is the
    // highest in use and when all lists are empty, as the loop stops before 0.
    if (FCommandListForChannels.empty()) return -1;
    for (int Channel = CommandListChannelCount() - 1; Channel > 0; --Channel)
        if (FCommandListForChannels[Channel]->CommandCount() > 0) return Channel;
    return 0;
}

// ---------------------------------------------------------------------------
// TCommandList
// ---------------------------------------------------------------------------

namespace {
uint64_t NextListSerial() {
    // Lists may be created on several threads. The atomic add gives each its own number, and
    // relaxed order is enough because no other data depends on it.
    static std::atomic<uint64_t> Next{1};
    return Next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

TCommandList::TCommandList(TCustomCommandListmanager* AParentCommandListManager,
                           TCustomCommandListKeeper* AParentCommandListKeeper, int AAddress,
                           const TCustomCommandClass& ACommandClass)
    : FNameDescription(QStringLiteral("CommandList[%1[%2]]: ").arg(ACommandClass.CommandName()).arg(AAddress)),
      FParentCommandListManager(AParentCommandListManager),
      FParentCommandListKeeper(AParentCommandListKeeper),
      FCommandClass(&ACommandClass),
      FCommandAddress(AAddress),
      FUsesChannels(ACommandClass.UsesChannels()),
      FCommandListByChannels(this),
      FSerial(NextListSerial()) {
    FCommandList.reserve(500);
}

namespace {
// One scope at most is active on a thread. A scope opened inside another finds this set and stays
// inactive, so its adds count for the outer one, which alone does the closing work.
thread_local TCommandList::TBulkAdds* ActiveBulkAdds = nullptr;
}  // namespace

TCommandList::~TCommandList() {
    if (FBulkAdds) {
        // The end of an open scope walks its recorded lists, so a list that goes earlier has to
        // take its entry out or the scope would touch freed memory.
        auto& Lists = FBulkAdds->FLists;
        Lists.erase(
            std::remove_if(Lists.begin(), Lists.end(), [this](const auto& Entry) { return Entry.first == this; }),
            Lists.end());
    }
}

void TCommandList::RemoveFromKeeper() {
    if (FParentCommandListKeeper) FParentCommandListKeeper->RemoveCommandList(this);
    // Without a keeper, MarkNeedsSorting does nothing any more, and a second call of this method
    // has no effect.
    FParentCommandListKeeper = nullptr;
}

bool TCommandList::Find(TCustomCommand* aCommand, int& Index) {
    Index = -1;
    TCommandAccess Access(FParentCommandListManager, false);
    if (!Access.Granted() || !aCommand) return false;
    try {
        // Sort(false) compares commands only if the order itself is in doubt; otherwise it just
        // renumbers. On a false result of Locate, Index holds the place where the command would be
        // inserted, while refused access or a null command leaves it at -1.
        if (FNeedsSorting) Sort(false);
        return Locate(aCommand, Index);
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("TCommandList.Find exception: "), E);
        return false;
    }
}

bool TCommandList::Locate(const TCustomCommand* aCommand, int& Index) const {
    // The carried index is only a guess: it can be stale after an insert, a removal or a detach.
    // It counts when the list really holds this command there, and then no search is needed.
    const int Own = aCommand->FCommandList_Index;
    if (Own >= 0 && Own < CommandCount() && FCommandList[Own] == aCommand) {
        Index = Own;
        return true;
    }
    if (FNeedsRealSorting) {
        // The order is broken until the pending re-sort: no search by start.
        const auto It = std::find(FCommandList.begin(), FCommandList.end(), aCommand);
        Index = static_cast<int>(It - FCommandList.begin());
        return It != FCommandList.end();
    }
    const int64_t Start = aCommand->FPossibleStartZeit;
    // Commands mostly come in the order of their start (a file read, a
    // recording): for one starting after the last, the search by start ends
    // at the end of the list.
    if (FCommandList.empty() || FCommandList.back()->FPossibleStartZeit < Start) {
        Index = CommandCount();
        return false;
    }
    const auto First = std::lower_bound(FCommandList.begin(), FCommandList.end(), Start,
                                        [](const TCustomCommand* C, int64_t S) { return C->PossibleStartZeit() < S; });
    Index = static_cast<int>(First - FCommandList.begin());
    for (int I = Index - 1; I >= 0 && FCommandList[I]->FPossibleStartZeit == Start; --I)
        if (FCommandList[I] == aCommand) {
            Index = I;
            return true;
        }
    for (int I = Index; I < CommandCount() && FCommandList[I]->FPossibleStartZeit == Start; ++I)
        if (FCommandList[I] == aCommand) {
            Index = I;
            return true;
        }
    return false;
}

TCommandList::TBulkAdds::TBulkAdds() : FActive(!ActiveBulkAdds) {
    if (FActive) ActiveBulkAdds = this;
}

TCommandList::TBulkAdds::~TBulkAdds() {
    if (!FActive) return;
    ActiveBulkAdds = nullptr;
    for (auto& [List, Before] : FLists) {
        // A single add goes before the commands it equals, so the later of
        // two equal commands comes first: the added ones in reverse, ahead of
        // the ones there before, and the stable sort keeps that among equals.
        auto& Commands = List->FCommandList;
        const auto Tail = Commands.begin() + static_cast<std::ptrdiff_t>(std::min(Before, Commands.size()));
        // With A, B there before and C, D added, the list goes from A B C D to A B D C and then to
        // D C A B. The minimum above covers a list that shrank below its recorded size through
        // removals during the scope.
        std::reverse(Tail, Commands.end());
        std::rotate(Commands.begin(), Tail, Commands.end());
        // Sort returns at once while this is set, so it must be cleared before the marked list can
        // be sorted.
        List->FBulkAdds = nullptr;
        List->MarkNeedsSorting(true);
        // The change tags of the adds, raised once for all of them.
        List->IncLastChangedTag();
    }
}

size_t TCommandList::TBulkAdds::RoomFor(size_t Size) const {
    // The comparison keeps the unsigned difference from wrapping once more was added than
    // expected. With 1000 expected, 200 added in the whole scope and 300 commands in this list,
    // the answer is 1100.
    const size_t Left = FExpected > FAdded ? FExpected - FAdded : 0;
    // Beyond what is expected, the vector's own growth.
    return Left > 0 ? Size + Left : 0;
}

int TCommandList::Add(TCustomCommand* aCommand) {
    TCommandAccess Access(FParentCommandListManager, true);
    if (!Access.Granted() || !aCommand) return -1;
    int Index = -1;
    try {
        if (ActiveBulkAdds) {
            // Only the carried index is asked here, since a search for each add would undo the
            // gain. A command added twice within the scope is not noticed, as it gets its index
            // from the sort; the numbering in Sort drops a repeat standing next to its twin.
            const int Own = aCommand->FCommandList_Index;
            if (Own >= 0 && Own < CommandCount() && FCommandList[Own] == aCommand) return Own;
            if (!FBulkAdds) {
                // The size at the first add is recorded as the border between old and new
                // commands, which the end of the scope needs to turn round only the new ones.
                FBulkAdds = ActiveBulkAdds;
                ActiveBulkAdds->FLists.push_back({this, FCommandList.size()});
            }
            if (FCommandList.size() == FCommandList.capacity())
                if (const size_t Room = ActiveBulkAdds->RoomFor(FCommandList.size()); Room > 0)
                    FCommandList.reserve(Room);
            FCommandList.push_back(aCommand);
            ++ActiveBulkAdds->FAdded;
            // Searches by start no longer hold until the sort. Only the sort
            // clears the mark, and it waits for the scope, whose end marks the
            // list again: marking it once is enough.
            if (!FNeedsRealSorting) MarkNeedsSorting(true);
            FCommandListNeedsRecalcCalulatedPositions = true;
            // The change tags are raised when the scope ends: no reader sees
            // the list before (the adds hold the exclusive access), and a
            // locked add for each command would cost more than the add.
            return CommandCount() - 1;
        }
        // Renumbering waits for the next read; the order itself is kept.
        if (Locate(aCommand, Index)) return Index;
        // Among commands of the same start the full order decides the place.
        while (!FNeedsRealSorting && Index < CommandCount() && CommandOrderLess(FCommandList[Index], aCommand)) ++Index;
        // Index stands behind the commands that rank lower and before those that rank equal or
        // higher. With channels 1 and 3 at the same start, a new command on channel 2 moves from 0
        // to 1 and goes between them. While a real sort is pending, Locate gave the end of the
        // list and the command is simply appended.
        FCommandList.insert(FCommandList.begin() + Index, aCommand);
        // A pending sort renumbers the whole list anyway, so doing it here would be wasted work.
        // The false asks for numbering only; a real sort marked earlier stays marked.
        if (FNeedsSorting || FNeedsRealSorting || !FParentCommandListManager->AllowCommandsAccess_Mode())
            MarkNeedsSorting(false);
        else
            Renumber(Index);
        FCommandListNeedsRecalcCalulatedPositions = true;
        IncLastChangedTag();
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("TCommandList.Add exception: "), E);
    }
    return Index;
}

int TCommandList::Remove(TCustomCommand* aCommand) {
    TCommandAccess Access(FParentCommandListManager, true);
    if (!Access.Granted() || !aCommand) return -1;
    int Index = -1;
    try {
        if (!Locate(aCommand, Index)) return -1;
        FCommandList.erase(FCommandList.begin() + Index);
        // The channel list is cleared at once even if the renumbering is put off, so it does not
        // keep a pointer to a command that may be gone by then.
        FCommandListByChannels.RemoveCommand(aCommand);
        aCommand->FCommandList_Index = -1;
        aCommand->FChannelbasedCommandList_Index = -1;
        if (FNeedsSorting || FNeedsRealSorting || !FParentCommandListManager->AllowCommandsAccess_Mode())
            MarkNeedsSorting(false);
        else
            Renumber(Index);
        IncLastChangedTag();
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("TCommandList.Remove exception: "), E);
    }
    return Index;
}

void TCommandList::Renumber(int Index) {
    // Commands before Index keep their numbers. After removing index 3 of ten, the former 4 to 9
    // become 3 to 8. Handing each to AddCommand brings its channel index in line as well: a
    // command already held there is found, not inserted again.
    for (int I = Index; I < CommandCount(); ++I) {
        TCustomCommand* Command = FCommandList[I];
        Command->FCommandList_Index = I;
        FCommandListByChannels.AddCommand(Command);
    }
    IncLayoutTag();
}

void TCommandList::Sort(bool ReallySort) {
    // On these early returns the marks stay set, so the position searches keep giving their
    // defaults until a later call gets through. During a bulk scope the new commands still stand
    // unsorted at the end.
    if (FBulkAdds || !FParentCommandListManager->HasMehrSpurControl() || !GlobalSyncThreadAccessManager) return;
    // Direct access: no counting of exclusive sections and no list update on leave.
    if (!GlobalSyncThreadAccessManager->SyncAccess(true, nullptr, true, {}, NoTimeOut)) return;
    try {
        std::vector<uint32_t> ChannelCounts;
        if (ReallySort || FNeedsRealSorting) {
            CommandListLog(FNameDescription + QStringLiteral("Sorting..."), false, true);
            // A list read from a file mostly comes in order already.
            // The order as an object, not a pointer: the compare is inlined.
            const auto Less = [](const TCustomCommand* A, const TCustomCommand* B) { return CommandOrderLess(A, B); };
            // The look at the order also counts the commands of each channel
            // of a large list, while each is at hand: the numbering below
            // gives each channel list its room at once, not step by step
            // (each step a copy into fresh memory).
            const size_t Count = FCommandList.size();
            // When counting, the loop has to see every command, so it goes on after the first
            // disorder; otherwise it stops there. Commands on channels 0, 2, 2 give the counts 1,
            // 0, 2.
            const bool Counting = FUsesChannels && Count >= cCountedRefillCommands;
            bool Sorted = true;
            for (size_t I = 0; I < Count; ++I) {
                const TCustomCommand* Command = FCommandList[I];
                if (Counting) {
                    const int Channel = Command->FChannelNr;
                    if (Channel >= 0 && Channel < cCountedChannels) {
                        if (size_t(Channel) >= ChannelCounts.size()) ChannelCounts.resize(size_t(Channel) + 1);
                        ++ChannelCounts[size_t(Channel)];
                    }
                } else if (!Sorted) {
                    break;
                }
                if (Sorted && I > 0 && Less(Command, FCommandList[I - 1])) Sorted = false;
            }
            // A stable sort is needed so that commands equal in every rank keep the order which
            // the end of a bulk scope gave them.
            if (!Sorted) std::stable_sort(FCommandList.begin(), FCommandList.end(), Less);
        }
        CommandListLog(FNameDescription + QStringLiteral("Sorting...numbering..."), false, true);
        // The channel lists are built anew from the main list, which also drops commands whose
        // channel changed from their old list.
        FCommandListByChannels.Clear();
        // NeedsRecalcCalulatedPositions of each renumbered command of this
        // list and manager, the list and the manager told once (also when
        // the numbering ends early).
        const bool Tell = !FParentCommandListManager->RecalcAllRekursion();
        bool Marked = false;
        const auto TellOnce = qScopeGuard([&] {
            if (!Marked) return;
            SetCommandListNeedsRecalcCalulatedPositions(true);
            FParentCommandListManager->SetNeeds(cmnChecking_CommandLists);
        });
        constexpr int Ahead = 8;
        TCommandListForAllChannels::TClassChannels Channels;
        for (int I = 0; I < CommandCount();) {
            if (I + Ahead < CommandCount()) PrefetchCommandForWalk(FCommandList[I + Ahead]);
            if (I > 0 && FCommandList[I] == FCommandList[I - 1]) {
                FCommandList.erase(FCommandList.begin() + I);
                continue;
            }
            TCustomCommand* Command = FCommandList[I];
            // Only a command whose index really changes has its positions worked out again; a list
            // already in order passes without marking anything.
            if (Command->FCommandList_Index != I) {
                Command->FCommandList_Index = I;
                if (Command->FParentCommandListManager == FParentCommandListManager &&
                    Command->FParentCommandList == this) {
                    Command->MarkRecalcCalulatedPositions();
                    Marked = Marked || Tell;
                } else {
                    Command->NeedsRecalcCalulatedPositions();
                }
            }
            FCommandListByChannels.RefillCommand(Command, Channels, ChannelCounts.data(), ChannelCounts.size());
            ++I;
        }
        // The marks are cleared only after the numbering has run to its end. An exception on the
        // way leaves them set, and the next Find tries again.
        FNeedsSorting = false;
        FNeedsRealSorting = false;
        CommandListLog(FNameDescription + QStringLiteral("Sorting...OK"), false, true);
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("TCommandList.Sort exception: "), E);
    }
    // This is reached after a caught exception too, so the access taken above is given back either
    // way. The guard in the try block has done its telling by then, still under that access.
    IncLayoutTag();
    GlobalSyncThreadAccessManager->SyncAccess(false, nullptr, true, {}, NoTimeOut);
}

void TCommandList::MarkNeedsSorting(bool Real) {
    // A list that has left its keeper, or whose manager is being destroyed, is not marked. The
    // real mark is set only together with the plain one, which lets the searches by position test
    // FNeedsSorting alone.
    if (!FParentCommandListKeeper || FParentCommandListManager->IsDestroying()) return;
    FNeedsSorting = true;
    if (Real) FNeedsRealSorting = true;
    IncLayoutTag();
    FParentCommandListManager->SetNeeds(cmnChecking_CommandLists);
}

void TCommandList::DetachAllCommands() {
    TCommandAccess Access(FParentCommandListManager, true);
    if (!Access.Granted()) return;
    // The commands live on without a list; clearing the vector does not delete them. They keep
    // their old indexes, which does no harm to Locate because it compares the command at that
    // index.
    for (TCustomCommand* Command : FCommandList) Command->FParentCommandList = nullptr;
    FCommandList.clear();
    FCommandListByChannels.Clear();
    MarkNeedsSorting(false);
    IncLayoutTag();
}

TCustomCommand* TCommandList::GetCommandsByChannel(int Channel, int Index) const {
    // While a sort is pending, the channel lists may lag behind the main list, so the answer is
    // null rather than a command from the wrong place.
    if (FNeedsSorting || !CommandsByChannelInUse()) return nullptr;
    const TCommandListForOneChannel* List = FCommandListByChannels.GetCommandListForChannel(Channel);
    return List ? List->GetCommand(Index) : nullptr;
}

int TCommandList::GetCommandsByChannelCountForChannel(int Channel) const {
    if (FNeedsSorting || !CommandsByChannelInUse()) return 0;
    const TCommandListForOneChannel* List = FCommandListByChannels.GetCommandListForChannel(Channel);
    return List ? List->CommandCount() : 0;
}

// Halving relies on ends that do not fall along the list. With ends 10, 20, 30 and position 25 the
// probe at 1 ends too early and the result is 2. The last index is never tested: position 99 gives
// 2 as well, so callers have to check the end themselves. Count must be above 0, or the result 0
// points at nothing.
template <typename TAt>
int TCommandList::FirstEndingAtOrAfter(int64_t Position, int Count, TAt At) {
    int Lo = 0;
    int Hi = Count - 1;
    while (Lo < Hi) {
        const int Probe = Lo + (Hi - Lo) / 2;
        if (At(Probe)->EndZeit() < Position)
            Lo = Probe + 1;
        else
            Hi = Probe;
    }
    return Lo;
}

// Of several commands starting at or before Position, the last in the list wins. With starts 0,
// 10, 20, 30 and position 25, Lo moves to 1 and then to 2 while Hi stays at 3; the start at 3 is
// too late, so the result is 2. The test in front covers an empty list and a position before the
// first start, both -1.
template <typename TAt>
int TCommandList::LastAtOrBefore(int64_t Position, int Count, TAt At) {
    if (Count == 0 || At(0)->GetMinPosition() > Position) return -1;
    int Lo = 0;
    int Hi = Count - 1;
    int Probe = (Hi - Lo) / 2;
    do {
        if (At(Probe)->GetMinPosition() > Position)
            Hi = Probe;
        else
            Lo = Probe;
        Probe = Hi - (Hi - Lo) / 2;
    } while (Hi - Lo > 1);
    if (At(Hi)->GetMinPosition() <= Position) return Hi;
    return At(Lo)->GetMinPosition() <= Position ? Lo : -1;
}

int TCommandList::IndexOfFirstCommandBehindPosition(int64_t Position, int DefaultResult, int Channel) {
    // No access is taken here; FirstCommandInPosition takes it around the call. A negative channel
    // searches the whole list.
    if (FNeedsSorting) return DefaultResult;
    try {
        if (CommandsByChannelInUse() && Channel >= 0) {
            const TCommandListForOneChannel* List = FCommandListByChannels.GetCommandListForChannel(Channel);
            if (!List || List->CommandCount() == 0) return DefaultResult;
            return FirstEndingAtOrAfter(Position, List->CommandCount(), [List](int I) { return List->GetCommand(I); });
        }
        if (FCommandList.empty()) return DefaultResult;
        return FirstEndingAtOrAfter(Position, CommandCount(), [this](int I) { return FCommandList[I]; });
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("TCommandList.IndexOfFirstCommandBehindPosition exception: "), E);
        return DefaultResult;
    }
}

namespace {

// The calling thread's slot among a list's position hints.
int PositionHintSlot(int Slots) {
    // Threads are numbered in the order of their first call, and more threads than slots share:
    // with 4 slots, the first and the fifth use the same one, which costs speed but not
    // correctness. The slot is worked out once for a thread, so every call has to pass the same
    // number of slots.
    static std::atomic<unsigned> NextSlot{0};
    thread_local const int Slot = int(NextSlot.fetch_add(1, std::memory_order_relaxed) % unsigned(Slots));
    return Slot;
}

}  // namespace

int TCommandList::IndexOfLastCommandInPosition(int64_t Position, int Channel) {
    if (FNeedsSorting) return -1;
    try {
        if (CommandsByChannelInUse() && Channel >= 0) {
            const TCommandListForOneChannel* List = FCommandListByChannels.GetCommandListForChannel(Channel);
            if (!List) return -1;
            return LastAtOrBefore(Position, List->CommandCount(), [List](int I) { return List->GetCommand(I); });
        }
        const int Count = CommandCount();
        if (Count == 0 || FCommandList[0]->GetMinPosition() > Position) return -1;
        // Playback moves forward in small steps: the previous answer or one of
        // the two commands after it is usually right. The render, audio and
        // main threads read the same lists at positions of their own, so each
        // thread starts from the last answer in its own slot of the list; a
        // slot is written only when its answer changes (a guess shared by all
        // and written on every call would bounce its cache line between the
        // cores). A guess is checked before use.
        std::atomic<int>& Hint = FPositionHints[PositionHintSlot(cPositionHintSlots)];
        const int Cached = Hint.load(std::memory_order_relaxed);
        int Result = -1;
        // The guess may come from a longer list, hence the test against Count. With starts 0, 10,
        // 20, 30 and a cached 1, position 12 confirms 1 and position 25 gives 2. Position 35 is
        // past both tries and goes to the full search, which finds 3, as does any step backwards
        // before the cached start.
        if (Cached >= 0 && Cached < Count && !FCommandList[Cached]->CommandDeleted() &&
            FCommandList[Cached]->GetMinPosition() <= Position) {
            if (Cached + 1 >= Count || FCommandList[Cached + 1]->GetMinPosition() > Position)
                Result = Cached;
            else if (Cached + 2 >= Count || FCommandList[Cached + 2]->GetMinPosition() > Position)
                Result = Cached + 1;
        }
        if (Result < 0) Result = LastAtOrBefore(Position, Count, [this](int I) { return FCommandList[I]; });
        if (Result != Cached) Hint.store(Result, std::memory_order_relaxed);
        return Result;
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("TCommandList.IndexOfLastCommandInPosition exception: "), E);
        return -1;
    }
}

TCustomCommand* TCommandList::FirstCommandInPosition(int64_t Position) {
    TCommandAccess Access(FParentCommandListManager, false);
    if (!Access.Granted()) return nullptr;
    // The search may hand back the last command although it ended earlier, so its end is tested
    // here. Its start is not tested: a command that begins only after Position can be the answer.
    TCustomCommand* Command = GetCommand(IndexOfFirstCommandBehindPosition(Position, -1, -1));
    return Command && Command->GetMaxPosition() >= Position ? Command : nullptr;
}

TCustomCommand* TCommandList::LastCommandInPosition(int64_t Position) {
    TCommandAccess Access(FParentCommandListManager, false);
    if (!Access.Granted()) return nullptr;
    // This tests the start alone, so the command returned may have ended before Position; a caller
    // that needs a running command has to look at its end.
    TCustomCommand* Command = GetCommand(IndexOfLastCommandInPosition(Position, -1));
    return Command && Command->GetMinPosition() <= Position ? Command : nullptr;
}

bool TCommandList::GetContainsASCs() {
    // A negative value means not known yet. The commands in progress are then searched for one
    // with this list's address and class, and the answer 0 or 1 is kept for later calls.
    int Known = FContainsASCs.load();
    if (Known < 0) {
        Known = 0;
        for (int I = 0; I < FParentCommandListManager->CommandsInProgressCount(); ++I) {
            const TCustomCommand* Command = FParentCommandListManager->CommandInProgress(I);
            if (Command && Command->Address() == FCommandAddress &&
                &Command->ClassType().CommandClass() == FCommandClass) {
                Known = 1;
                break;
            }
        }
        FContainsASCs.store(Known);
    }
    return Known > 0;
}

void TCommandList::IncLastChangedTag() {
    // A change of content raises the layout tag too, but not the other way round: Renumber and
    // Sort raise the layout tag alone.
    IncLayoutTag();
    FLastChangedTag.fetch_add(1);
    FParentCommandListManager->IncLastChangedTag();
}

void TCommandList::UpdateSpurControls(int aAddress) {
    // -1 stands for the list's own address. With no hook set, nothing is redrawn and the call has
    // no effect.
    if (const auto& Hook = MainWindowServices().Invalidate_TracksOfClassAndAddress)
        Hook(FCommandClass->SpurControlClass(), aAddress == -1 ? FCommandAddress : aAddress);
}

void TCommandList::UpdateHeaderPanels(int aAddress) {
    if (const auto& Hook = MainWindowServices().Invalidate_HeaderPanelsOfClassAndAddress)
        Hook(FCommandClass->SpurControlClass(), aAddress == -1 ? FCommandAddress : aAddress);
}
