/*
 * Holds the base behaviour of a timeline command: its life cycle, its position on the timeline and
 * its text and binary form. A command created with a manager joins that manager's chain, gets a
 * GUID that the manager indexes, and is later attached to the command list that fits its class and
 * address. The setters change the command only after a TCommandAccess was granted where they ask
 * for one, then tell the manager through need flags what has to be recomputed. While a
 * TCommandLoadRun is active on the thread, some of those flags are collected and passed on
 * together. The readers go through the same GUID and list steps, so a loaded command ends up filed
 * like a new one.
 */
#include "project/CustomCommand.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "project/CommandList.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "services/AudioServices.h"
#include "services/CommandEditorServices.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <utility>
#include <vector>

namespace {

// Files of this version and older store positions as sample counts.
constexpr double LastSampleBasedVersion = 4.53;

int64_t ClampPosition(int64_t Value) { return std::clamp<int64_t>(Value, 0, CommandPositionLimit); }

QString DescriptionOf(const TCustomCommand* Command, bool ShortForm) {
    return Command ? Command->CommandDescription(ShortForm) : QStringLiteral("nil");
}

// A value read for a 32-bit item: outside the 32-bit range it counts as no
// valid number.
int Int32OrDefault(int64_t Value, int Default) {
    // The test is done in 64 bits, before the cast: 3000000000 is above 2147483647 and gives
    // Default, where a plain cast would yield an unrelated number.
    if (Value < std::numeric_limits<int32_t>::min() || Value > std::numeric_limits<int32_t>::max()) return Default;
    return static_cast<int>(Value);
}

// A 32-bit item.
int ReadInt32(TSectionItemDatei& File, const QString& Section, const QString& Item, int Default) {
    return Int32OrDefault(File.ReadInteger(Section, Item, Default), Default);
}

int64_t SamplesToPosition(int64_t Samples) {
    // The converter is a service that may be unset. The exception then leaves LoadData, and
    // CreateLoadData answers it by deleting the half-loaded command and returning null.
    const auto& Convert = AudioServices().SampleToPosition;
    if (!Convert) {
        CommandListLog(
            QStringLiteral("Command.LoadData ERROR: no audio mixer to convert the sample counts of an older file"),
            true);
        throw ECommandReadError("no audio mixer to convert sample counts");
    }
    return Convert(Samples, 0);
}

// "GroupID_<i>": the item names of a command's group IDs, made once.
const QString& GroupIDItem(int I) {
    // Indexes 0 to 63 are served from a table built on the first call, so writing or loading many
    // commands does not format the same names again and again.
    static const std::vector<QString> Names = [] {
        std::vector<QString> N;
        for (int i = 0; i < 64; ++i) N.push_back(QStringLiteral("GroupID_%1").arg(i));
        return N;
    }();
    if (I < int(Names.size())) return Names[size_t(I)];
    // From index 64 on, the name lives in one buffer per thread. The returned reference holds only
    // until the next such call on that thread, so use it at once or copy it.
    thread_local QString Name;
    Name = QStringLiteral("GroupID_%1").arg(I);
    return Name;
}

// The load run of the calling thread (ReadCommands' loop), if any.
thread_local TCommandLoadRun* t_LoadRun = nullptr;

}  // namespace

// Redraw is forced on as soon as the application is shutting down, whatever the caller passed.
void CommandListLog(const QString& Text, bool AddToLog, bool Redraw) {
    GlobalApplicationHintText(Text, AddToLog, QStringLiteral("ZEL Commandlist manager"),
                              Redraw || ApplicationIsShuttingDown.load());
}

void CommandListLogException(const QString& Text, const std::exception& E) {
    CommandListLog(Text + QString::fromLocal8Bit(E.what()), true);
}

// ---------------------------------------------------------------------------
// Class objects
// ---------------------------------------------------------------------------

QString TCustomCommandClass::ClassName() const { return QStringLiteral("TCustomCommand"); }

const TCustomCommandClass* TCustomCommandClass::ClassParent() const { return nullptr; }

// Walks from this class object up through ClassParent and compares addresses, so a class counts as
// inheriting from itself. This works only because each class has exactly one class object, the
// static one in its Class() function.
bool TCustomCommandClass::InheritsFrom(const TCustomCommandClass& AClass) const {
    for (const TCustomCommandClass* C = this; C; C = C->ClassParent())
        if (C == &AClass) return true;
    return false;
}

// With a manager, the new command enters the manager's chain in its constructor. With a null
// AOwner nothing registers it, and the caller has to delete it.
TCustomCommand* TCustomCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TCustomCommand(AOwner);
}

// Decides which list a command belongs to: AttachToParentCommandList looks a list up by this class
// and the address. Classes that return the same object here share one list for each address.
const TCustomCommandClass& TCustomCommandClass::CommandClass() const { return TCustomCommand::Class(); }

const TCustomCommandClass& TCustomCommandClass::PaintAfterPaintCommandClass() const { return TCustomCommand::Class(); }

const TCustomCommandClass& TCustomCommand::Class() {
    // Built on the first call and never replaced. Its address is the identity of the class, which
    // InheritsFrom, BinaryReadCommand and the list lookup compare.
    static const TCustomCommandClass Instance;
    return Instance;
}

QString TCustomMoveDauerAndStartZeitWithOthersCommandClass::ClassName() const {
    return QStringLiteral("TCustomMoveDauerAndStartZeitWithOthersCommand");
}

const TCustomCommandClass* TCustomMoveDauerAndStartZeitWithOthersCommandClass::ClassParent() const {
    return &TCustomCommand::Class();
}

// A derived class object needs its own Create. With the inherited one, loading a command of this
// class would build a plain TCustomCommand.
TCustomCommand* TCustomMoveDauerAndStartZeitWithOthersCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TCustomMoveDauerAndStartZeitWithOthersCommand(AOwner);
}

const TCustomCommandClass& TCustomMoveDauerAndStartZeitWithOthersCommandClass::MoveDauerAndStartZeitCommandClass()
    const {
    return TCustomMoveDauerAndStartZeitWithOthersCommand::Class();
}

const TCustomCommandClass& TCustomMoveDauerAndStartZeitWithOthersCommand::Class() {
    static const TCustomMoveDauerAndStartZeitWithOthersCommandClass Instance;
    return Instance;
}

TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand(
    TCustomCommandListmanager* AOwner)
    : TCustomCommand(AOwner, Class()) {}

// For classes derived further: they pass their own class object up, because the base constructor
// already asks it about channels before the derived part of the command exists.
TCustomMoveDauerAndStartZeitWithOthersCommand::TCustomMoveDauerAndStartZeitWithOthersCommand(
    TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass)
    : TCustomCommand(AOwner, AClass) {}

// ---------------------------------------------------------------------------
// Load runs
// ---------------------------------------------------------------------------

TCommandLoadRun::TCommandLoadRun(TCustomCommandListmanager& Manager)
    : FManager(Manager), FOuter(std::exchange(t_LoadRun, this)) {}

// The collected needs go out before the outer run is put back. Runs therefore have to end in the
// reverse order of their creation, on the thread that created them; scoped objects do this by
// themselves.
TCommandLoadRun::~TCommandLoadRun() {
    Flush();
    t_LoadRun = FOuter;
}

// Hands the collected needs to the manager, each one once however many commands noted it. FNeeds
// is emptied first, so needs noted during the calls below are kept for the next Flush, and a
// second Flush with nothing new does nothing.
void TCommandLoadRun::Flush() {
    const uint32_t Needs = std::exchange(FNeeds, 0);
    if (Needs == 0) return;
    // Bit n stands for the need with the value n. The loop ends at cmnChecking_CommandLists, so a
    // need passed to NoteNeeds must not have a higher value, or it would not be replayed here.
    for (uint32_t Need = 0; Need <= uint32_t(cmnChecking_CommandLists); ++Need)
        if (Needs & (uint32_t(1) << Need)) FManager.SetNeeds(TCommandListmanagerNeeds(Need));
    // This bit comes from NeedsRecalcCalulatedPositions, which leaves the question about
    // RecalcAllRekursion to the run. It is asked once here instead of once for each command.
    if ((Needs & kCheckingUnlessRecalcAllBit) && !FManager.RecalcAllRekursion())
        FManager.SetNeeds(cmnChecking_CommandLists);
    if (Needs & kASCsBit) FManager.ContainsASCsNeedsUpdate();
}

// Inside a load run for the same manager the need only sets a bit: a need with the value 3 sets 1
// << 3 = 8, and setting it again changes nothing. A run for another manager, or on another thread,
// is ignored and the manager is told directly.
void TCustomCommand::NoteNeeds(TCustomCommandListmanager* Manager, TCommandListmanagerNeeds Need) {
    if (TCommandLoadRun* Run = t_LoadRun; Run && &Run->FManager == Manager)
        Run->FNeeds |= uint32_t(1) << unsigned(Need);
    else
        Manager->SetNeeds(Need);
}

// Works like NoteNeeds, but with a bit of its own, because this notice is a separate manager call
// and not one of the numbered needs.
void TCustomCommand::NoteContainsASCsNeedsUpdate(TCustomCommandListmanager* Manager) {
    if (TCommandLoadRun* Run = t_LoadRun; Run && &Run->FManager == Manager)
        Run->FNeeds |= TCommandLoadRun::kASCsBit;
    else
        Manager->ContainsASCsNeedsUpdate();
}

// ---------------------------------------------------------------------------
// Creation, destruction, deletion
// ---------------------------------------------------------------------------

TCustomCommand::TCustomCommand(TCustomCommandListmanager* AOwner) : TCustomCommand(AOwner, Class()) {}

TCustomCommand::TCustomCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass)
    : FParentCommandListManager(AOwner), FClassType(&AClass) {
    // -1 marks a command without channels. SetChannelNr keeps to the same rule, and
    // CommandAtRelativePos falls back to the whole list for a negative channel.
    FChannelNr = AClass.UsesChannels() ? 0 : -1;
    // A command without a manager gets no GUID, no chain entry and no list. The other methods test
    // for this case before they use the manager.
    if (!AOwner) return;
    // The new command joins its manager whether or not the access is granted:
    // the manager frees what it holds, so a refused access never leaves the
    // caller with a command nobody owns.
    TCommandAccess Access(AOwner, true);
    if (!Access.Granted())
        CommandListLog(QStringLiteral("Command.Create: command access refused, registered without it"), true);
    // While loading, the loader sets the GUID.
    if (!Services_GetIsLoading()) SetCommandGUID(AOwner->NewCommandGUID(), false);
    // The constructor does not look for a list itself, as the address is usually set later. This
    // need asks the manager to have the lists resolved.
    NoteNeeds(AOwner, cmnGetParentCommandListsForAllCommands);
    NoteNeeds(AOwner, cmnRecalcCommandsCount);
    LinkIntoChain();
}

// The order matters: deletion, GUID index and chain all work through FParentCommandListManager, so
// that pointer is cleared last. Without a manager there is nothing to undo except the scaler data.
TCustomCommand::~TCustomCommand() {
    delete FCommandScalerData;
    if (!FParentCommandListManager) return;
    FParentCommandListManager->SetNeeds(cmnRecalcCommandsCount);
    // The qualified call runs just this class's part of the deletion, since the derived part of
    // the object is already gone. It is skipped for a command that was marked as deleted earlier.
    if (!FCommandDeleted) TCustomCommand::DeleteCommand();
    // DeleteCommand leaves the command in its list when the manager does not allow direct access
    // to the commands. It has to leave now, or the list would keep a pointer to a freed object.
    if (FParentCommandList) FParentCommandList->Remove(this);
    FParentCommandList = nullptr;
    RemoveFromGUIDList();
    UnlinkFromChain();
    FParentCommandListManager = nullptr;
}

// Inserts the command in front of the manager's entry and makes it the new entry. With B as the
// entry, adding C gives C-B with C as the entry, and adding D gives D-C-B. An empty chain just
// gets its first entry.
void TCustomCommand::LinkIntoChain() {
    TCustomCommand* Entry = FParentCommandListManager->BaseUniqueCommandPtr();
    if (Entry) {
        FNextUniqueCommandPtr = Entry;
        FPrevUniqueCommandPtr = Entry->FPrevUniqueCommandPtr;
        if (FPrevUniqueCommandPtr) FPrevUniqueCommandPtr->FNextUniqueCommandPtr = this;
        Entry->FPrevUniqueCommandPtr = this;
    }
    FParentCommandListManager->SetBaseUniqueCommandPtr(this);
    FParentCommandListManager->ChainLengthChanged(1);
}

void TCustomCommand::UnlinkFromChain() {
    // The entry has to move off this command before the links are cut, as the replacement is taken
    // from them. In D-C-B, removing the entry D makes C the entry; removing the last command
    // leaves null.
    if (FParentCommandListManager->BaseUniqueCommandPtr() == this)
        FParentCommandListManager->SetBaseUniqueCommandPtr(FPrevUniqueCommandPtr ? FPrevUniqueCommandPtr
                                                                                 : FNextUniqueCommandPtr);
    if (FPrevUniqueCommandPtr) FPrevUniqueCommandPtr->FNextUniqueCommandPtr = FNextUniqueCommandPtr;
    if (FNextUniqueCommandPtr) FNextUniqueCommandPtr->FPrevUniqueCommandPtr = FPrevUniqueCommandPtr;
    FPrevUniqueCommandPtr = nullptr;
    FNextUniqueCommandPtr = nullptr;
    FParentCommandListManager->ChainLengthChanged(-1);
}

// Only the command's own entry leaves the index: a deleted command may have
// handed its GUID over to another command.
void TCustomCommand::RemoveFromGUIDList() {
    if (FCommandGUID != -1 && FParentCommandListManager->CommandGUIDList_Find(FCommandGUID) == this)
        FParentCommandListManager->CommandGUIDList_Delete(FCommandGUID);
}

// Marks the command as deleted and detaches it from selection, editor and lists, but does not free
// it. The object stays in the chain and in the GUID index, so BinaryReadCommand can still find it
// by its GUID and bring it back. If the access is refused nothing changes, and FCommandDeleted
// keeps its value.
void TCustomCommand::DeleteCommand() {
    TCustomCommandListmanager* Manager = FParentCommandListManager;
    if (!Manager) return;
    TCommandAccess Access(Manager, true);
    if (!Access.Granted()) return;
    FCommandDeleted = true;
    // Open editors are closed only when the deletion runs on the main thread; on other threads
    // this step is left out.
    if (IsMainThread()) CallIfSet(CommandEditorServices().CloseOpenCommandEditor);
    // The manager's own pointers to this command are cleared directly, so that neither of them
    // goes on naming a deleted command.
    if (Manager->SelectedCommand() == this) Manager->SetSelectedCommandDirect(nullptr);
    if (Manager->ActualCommand() == this) Manager->SetActualCommandDirect(nullptr);
    if (FSelected) {
        FSelected = false;
        Manager->SetNeeds(cmnRecalcSelectedList);
        Manager->SetNeeds(cmnUpdate_HinweisText);
    }
    Manager->SetNeeds(cmnCommandsWereDeleted);
    Manager->SetNeeds(cmnUpdateMaxPositionInProjekt);
    // During shutdown the group list and the list of used files are not rebuilt any more.
    if (!ApplicationIsShuttingDown.load()) {
        if (!FGroupIDs.empty()) Manager->SetNeeds(cmnRecalcGroupList);
        Manager->SetNeeds(cmnRecalcCommandsWithUsedFilesList);
    }
    if (FCommandInProgressObject) Manager->RemoveCommandInProgress(this);
    // The list is changed at once only if the manager allows it. Otherwise the command stays in
    // the list with FCommandDeleted set, and the list is just asked to redraw.
    if (Manager->AllowCommandsAccess_Mode()) {
        if (FParentCommandList) FParentCommandList->Remove(this);
        FParentCommandList = nullptr;
    } else if (FParentCommandList) {
        FParentCommandList->SetCommandListNeedsRedrawTrack(true);
    }
}

// ---------------------------------------------------------------------------
// Identity and membership
// ---------------------------------------------------------------------------

void TCustomCommand::SetCommandGUID(int aCommandGUID, bool Forced) {
    TCustomCommandListmanager* Manager = FParentCommandListManager;
    // Without a manager the call has no effect at all. Forced lets a command file itself again
    // under the GUID it already has, which otherwise counts as no change.
    if (!Manager || (!Forced && aCommandGUID == FCommandGUID)) return;
    // The old index entry goes first, while FCommandGUID still holds the old number. An entry that
    // belongs to another command is logged and left in place, since deleting it would make that
    // command impossible to find.
    if (FCommandGUID != -1) {
        if (const TCustomCommand* Other = Manager->CommandGUIDList_Find(FCommandGUID)) {
            const QString Head =
                QStringLiteral("Changing command[%1]´s GUID to [%2]").arg(CommandDescription(false)).arg(aCommandGUID);
            if (Other != this) {
                CommandListLog(
                    Head +
                        QStringLiteral(" ERROR: Entry found is another command[%1]").arg(DescriptionOf(Other, false)),
                    true);
            } else {
                Manager->CommandGUIDList_Delete(FCommandGUID);
                IncListChangedTag();
                CommandListLog(Head + QStringLiteral(": Deleted old entry from GUIDs"), true);
            }
        }
    }
    // Set before the insertion, because CommandGUIDList_Insert receives only the command and no
    // separate number.
    FCommandGUID = aCommandGUID;
    // A free GUID is filed in one step; only a taken one is looked up.
    if (FCommandGUID != -1 && !Manager->CommandGUIDList_Insert(this)) {
        // The GUID is taken. If a live command holds it, that command keeps it and this one gets a
        // new number, so callers must not assume that the requested GUID was used;
        // BinaryReadCommand compares afterwards. If a deleted command holds it, its entry is
        // handed to this one.
        TCustomCommand* Other = Manager->CommandGUIDList_Find(FCommandGUID);
        if (!Other) {
            Manager->CommandGUIDList_Insert(this);
        } else if (Other != this && !Other->FCommandDeleted) {
            const int Requested = FCommandGUID;
            FCommandGUID = Manager->NewCommandGUID();
            if (!Manager->CommandGUIDList_Find(FCommandGUID)) Manager->CommandGUIDList_Insert(this);
            CommandListLog(QStringLiteral("Setting command GUID[%1] for [%2] ERROR: Found existing command [%3]  ->  "
                                          "Assigning new GUID[%4]: OK")
                               .arg(Requested)
                               .arg(CommandDescription(false), Other->CommandDescription(false))
                               .arg(FCommandGUID),
                           true);
        } else if (Other != this) {
            // The description of the previous holder is taken before its index entry is replaced.
            const QString Previous = DescriptionOf(Other, false);
            Manager->CommandGUIDList_Replace(FCommandGUID, this);
            CommandListLog(
                QStringLiteral("Setting command GUID[%1] for [%2] WARNING: Found deleted command[%3] to use, OK")
                    .arg(FCommandGUID)
                    .arg(CommandDescription(false), Previous),
                true);
        }
    }
    CommandGUIDChanged();
}

// Reports the final GUID, requested or newly assigned, to the manager's record of the next free
// one.
void TCustomCommand::CommandGUIDChanged() {
    if (FParentCommandListManager) FParentCommandListManager->RaiseNextFreeCommandGUID(FCommandGUID);
}

TCommandList* TCustomCommand::GetParentCommandList() { return AttachToParentCommandList(nullptr); }

// For callers that resolve many commands in a row: Last carries the list of the previous command,
// which is tried before the manager is asked. A null result leaves Last as it was.
TCommandList* TCustomCommand::GetParentCommandList(TCommandList*& Last) {
    TCommandList* List = AttachToParentCommandList(Last);
    if (List) Last = List;
    return List;
}

// Returns the list that fits the command's class and address, and moves the command there if it is
// in another one. SetAddress and BinaryReadData only change the address field; this is where the
// command really changes lists. Known is a hint and is used only if its address, class and manager
// all match.
TCommandList* TCustomCommand::AttachToParentCommandList(TCommandList* Known) {
    const TCustomCommandClass& ListClass = ClassType().CommandClass();
    // The usual case: the current list still fits, so nothing is looked up or flagged.
    if (FParentCommandList && FParentCommandList->CommandAddress() == FAddress &&
        &FParentCommandList->CommandClass() == &ListClass)
        return FParentCommandList;
    if (!FParentCommandListManager) return FParentCommandList;
    try {
        // The manager keeps one list for each class and address.
        TCommandList* List = Known && Known->CommandAddress() == FAddress && &Known->CommandClass() == &ListClass &&
                                     Known->ParentCommandListManager() == FParentCommandListManager
                                 ? Known
                                 : FParentCommandListManager->GetCommandList(ListClass, FAddress, true);
        if (List != FParentCommandList) {
            // Neighbours that lose or gain this command have new limits.
            if (FParentCommandList) {
                // The old neighbours are flagged before the removal, as they are found through the
                // command's place in the old list. The new ones can be flagged only after Add.
                FlagNeighboursForRecalc();
                FParentCommandList->Remove(this);
            }
            FParentCommandList = List;
            if (List) {
                List->Add(this);
                NeedsRecalcCalulatedPositions();
                FlagNeighboursForRecalc();
            }
        }
    } catch (const std::exception& E) {
        // An exception is logged and goes no further. The caller then gets whatever
        // FParentCommandList holds at that point, which may be null.
        CommandListLogException(
            QStringLiteral("TCustomCommand(Address[%1]).GetParentCommandList exception: ").arg(FAddress), E);
    }
    return FParentCommandList;
}

// Uses the stored index and does not sort first, so the answer is as current as the last sort. A
// command without a place has the index -1 and is not the first.
bool TCustomCommand::IsFirstCommandOfAddressAndChannel() const {
    if (!FParentCommandList) return false;
    return (ClassType().UsesChannels() ? FChannelbasedCommandList_Index : FCommandList_Index) == 0;
}

bool TCustomCommand::IsLastCommandOfAddressAndChannel() const {
    if (!FParentCommandList) return false;
    if (ClassType().UsesChannels())
        return FChannelbasedCommandList_Index >= 0 &&
               FChannelbasedCommandList_Index ==
                   FParentCommandList->GetCommandsByChannelCountForChannel(FChannelNr) - 1;
    return FCommandList_Index >= 0 && FCommandList_Index == FParentCommandList->CommandCount() - 1;
}

// Finds a neighbour by offset: -1 is the previous command, 1 the next. It counts within the
// command's channel, or within the whole list if IgnoreChannelsMode is set or the class has no
// channels. Callers have to expect null.
TCustomCommand* TCustomCommand::CommandAtRelativePos(int Pos, bool IgnoreChannelsMode) {
    TCommandList* List = FParentCommandList;
    if (!List || FCommandList_Index < 0) return nullptr;
    // A pending sort is done first, as the indexes below would otherwise describe the old order.
    // The call can therefore change the indexes of the commands in this list.
    if (List->NeedsSorting() && FParentCommandListManager && FParentCommandListManager->AllowCommandsAccess_Mode())
        List->Sort(false);
    if (IgnoreChannelsMode || !ClassType().UsesChannels() || FChannelNr < 0)
        return List->GetCommand(FCommandList_Index + Pos);
    return List->GetCommandsByChannel(FChannelNr, FChannelbasedCommandList_Index + Pos);
}

void TCustomCommand::IncListChangedTag() {
    if (FParentCommandList) FParentCommandList->IncLastChangedTag();
}

void TCustomCommand::IncListLayoutTag() {
    if (FParentCommandList) FParentCommandList->IncLayoutTag();
}

// Needs a manager and does not test for one; SetStartZeit and SetDauer return earlier if there is
// none.
void TCustomCommand::NotifyMultitrackControl() {
    if (FSelected) FParentCommandListManager->ContainsSelectedCommandsNeedsUpdate();
    if (FCommandInProgressObject) FParentCommandListManager->ContainsASCsNeedsUpdate();
}

// ---------------------------------------------------------------------------
// Group IDs, comment, selection
// ---------------------------------------------------------------------------

void TCustomCommand::AddGroupID(int ID) {
    // Each ID is stored once and in the order of adding, because TopGroupID takes the last entry
    // as the top group. With {3, 7}, adding 3 again leaves the list as it is.
    if (std::find(FGroupIDs.begin(), FGroupIDs.end(), ID) == FGroupIDs.end()) FGroupIDs.push_back(ID);
    if (FParentCommandListManager) FParentCommandListManager->SetNeeds(cmnRecalcGroupList);
}

void TCustomCommand::RemoveGroupID(int ID) {
    FGroupIDs.erase(std::remove(FGroupIDs.begin(), FGroupIDs.end(), ID), FGroupIDs.end());
    if (FParentCommandListManager) FParentCommandListManager->SetNeeds(cmnRecalcGroupList);
}

// The result tells whether there was anything to remove; an empty list does not trigger a rebuild
// of the group list.
bool TCustomCommand::RemoveAllGroupIDs() {
    if (FGroupIDs.empty()) return false;
    FGroupIDs.clear();
    if (FParentCommandListManager) FParentCommandListManager->SetNeeds(cmnRecalcGroupList);
    return true;
}

// The group added last, so {3, 7} gives 7. -1 means that the command is in no group, which is why
// LoadData and BinaryReadData do not accept negative IDs.
int TCustomCommand::TopGroupID() const { return FGroupIDs.empty() ? -1 : FGroupIDs.back(); }

int TCustomCommand::GetGroupID(int Index) const { return Index >= 0 && Index < GroupIDCount() ? FGroupIDs[Index] : -1; }

void TCustomCommand::SetGroupID(int Index, int Wert) {
    if (FCommandDeleted || Index < 0 || Index >= GroupIDCount() || FGroupIDs[Index] == Wert) return;
    FGroupIDs[Index] = Wert;
    IncListChangedTag();
}

void TCustomCommand::SetComment(QString Value) {
    FComment = std::move(Value);
    IncListChangedTag();
}

// The field FSelected is not written here; the change is left to the manager's Select and
// UnSelect.
void TCustomCommand::SetSelected(bool Value) {
    if (!FParentCommandListManager) return;
    if (Value)
        FParentCommandListManager->Select(this);
    else
        FParentCommandListManager->UnSelect(this);
}

// ---------------------------------------------------------------------------
// Positions, address, channel
// ---------------------------------------------------------------------------

void TCustomCommand::SetStartZeit(int64_t Value) {
    // Clamped before the comparison, so that a value beyond the limit is recognised as unchanged
    // when the command already sits at the limit.
    Value = ClampPosition(Value);
    TCustomCommandListmanager* Manager = FParentCommandListManager;
    if (FCommandDeleted || !Manager || Value == FStartZeit || Value == FPossibleStartZeit) return;
    TCommandAccess Access(Manager, false);
    if (!Access.Granted()) return;
    // FStartZeit keeps the requested position, FPossibleStartZeit the one in use. With a raster of
    // 10, a request for 14 stores 14 and 10. The later steps adjust only the second value.
    FStartZeit = Value;
    FPossibleStartZeit = RasterPosition(Value);
    if (FSelected) Manager->SetNeeds(cmnRecalcSelectedAreasList);
    NeedsRecalcCalulatedPositions();
    TCommandList* List = FParentCommandList;
    if (List && FCommandList_Index >= 0) {
        // Neighbours are taken from the whole list, across channels, since the list is ordered by
        // start. This call may carry out a pending sort.
        TCustomCommand* Prev = CommandAtRelativePos(-1, true);
        TCustomCommand* Next = CommandAtRelativePos(1, true);
        FlagNeighboursForRecalc();
        // Worked out before the start is shifted by one below, so two commands with equal starts
        // count as out of order and lead to a sort.
        const bool OrderBroken = (Prev && Prev->FPossibleStartZeit >= FPossibleStartZeit) ||
                                 (Next && Next->FPossibleStartZeit <= FPossibleStartZeit);
        // Neighbours on one channel never share a start.
        if (Prev && Prev->FPossibleStartZeit == FPossibleStartZeit &&
            Prev->FChannelbasedCommandList_Index == FChannelbasedCommandList_Index)
            FPossibleStartZeit = ClampPosition(FPossibleStartZeit + 1);
        if (Next && Next->FPossibleStartZeit == FPossibleStartZeit &&
            Next->FChannelbasedCommandList_Index == FChannelbasedCommandList_Index)
            FPossibleStartZeit = ClampPosition(FPossibleStartZeit - 1);
        // If the list may not be changed now, or needs a real sort anyway, it is only marked and
        // drawn again later.
        if (!Manager->AllowCommandsAccess_Mode() || List->NeedsRealSorting()) {
            NeedsRecalcCalulatedPositions();
            List->MarkNeedsSorting(true);
            List->SetCommandListNeedsRedrawTrack(true);
        } else if (OrderBroken) {
            // After sorting, the command can have other neighbours than those flagged above, so
            // they are flagged a second time.
            List->Sort(true);
            FlagNeighboursForRecalc();
        }
    }
    // The end follows from the position in use, after all shifts: start 100 and duration 50 give
    // 150.
    FEndZeit = FPossibleStartZeit + FPossibleDauer;
    FMaxPosition = FEndZeit;
    NotifyMultitrackControl();
    IncListChangedTag();
}

// Sets the requested and the possible duration to the same value and moves the end with them. A
// refused access leaves the old duration in place.
void TCustomCommand::SetDauer(int64_t Value) {
    TCustomCommandListmanager* Manager = FParentCommandListManager;
    if (FCommandDeleted || !Manager || Value == FDauer) return;
    // Negative values and classes with a fixed duration end up with a duration of 0.
    if (Value < 0 || ClassType().Dauer_IsFixed()) Value = 0;
    Value = std::min(Value, CommandPositionLimit);
    TCommandAccess Access(Manager, false);
    if (!Access.Granted()) return;
    FDauer = Value;
    FPossibleDauer = Value;
    FEndZeit = FPossibleStartZeit + Value;
    FMaxPosition = FEndZeit;
    NeedsRecalcCalulatedPositions();
    NoteNeeds(Manager, cmnRecalcSelectedAreasList);
    // In update mode the positions are recalculated at once. Otherwise the flags set above keep
    // the recalculation pending, and the list is only asked to redraw.
    if (Manager->UpdateCommands_Mode())
        CheckRecalcCalulatedPositions(false, true);
    else if (FParentCommandList)
        FParentCommandList->SetCommandListNeedsRedrawTrack(true);
    NotifyMultitrackControl();
    IncListChangedTag();
}

// Wraps an address into the range 0 to MAXAddress instead of refusing it. The list does not change
// here: FParentCommandList stays the old one until AttachToParentCommandList runs.
void TCustomCommand::SetAddress(int Value) {
    if (FCommandDeleted) return;
    // Calculated in 64 bits, as adding 1 to the largest int would overflow.
    const int64_t Range = int64_t(ClassType().MAXAddress()) + 1;
    // An address in range (every one a file holds) needs no division.
    if (Range <= 0)
        Value = 0;
    else if (Value < 0 || Value >= Range)
        Value = static_cast<int>(((Value % Range) + Range) % Range);
    if (Value == FAddress) return;
    TCustomCommandListmanager* Manager = FParentCommandListManager;
    if (!Manager) {
        FAddress = Value;
        return;
    }
    NoteNeeds(Manager, cmnCommandsAddressesChanged);
    TCommandAccess Access(Manager, true);
    if (!Access.Granted()) return;
    NoteNeeds(Manager, cmnRecalcSelectedAreasList);
    NeedsRecalcCalulatedPositions();
    FAddress = Value;
    // The command moves to the list of its new address at the next resolution.
    NoteNeeds(Manager, cmnGetParentCommandListsForAllCommands);
    NoteContainsASCsNeedsUpdate(Manager);
}

// Limits the channel instead of refusing it: with a maximum of 4, 7 becomes 4 and -2 becomes 0.
// The maximum itself is a valid channel, and a maximum of 0 means no upper limit. BinaryReadData
// tests against the same bounds.
void TCustomCommand::SetChannelNr(int Value) {
    const TCustomCommandClass& Cls = ClassType();
    if (!Cls.UsesChannels()) {
        Value = -1;
    } else {
        Value = std::max(Value, 0);
        if (Cls.Num_Channels_MAX() > 0) Value = std::min(Value, Cls.Num_Channels_MAX());
    }
    TCustomCommandListmanager* Manager = FParentCommandListManager;
    if (!Manager) {
        FChannelNr = Value;
        return;
    }
    if (Value == FChannelNr) return;
    TCommandAccess Access(Manager, true);
    if (!Access.Granted()) return;
    FChannelNr = Value;
    if (FParentCommandList) {
        // The indexes within a channel depend on the channel number, so the list has to be sorted
        // again, now or later.
        if (Manager->UpdateCommands_Mode())
            FParentCommandList->Sort(false);
        else
            FParentCommandList->MarkNeedsSorting(false);
        FParentCommandList->IncLastChangedTag();
    }
}

int64_t TCustomCommand::RasterPosition(int64_t APosition) const {
    const int64_t R = RasterWert();
    // With a raster of 1 the value is returned untouched, which also avoids double, where whole
    // numbers above 2^53 are no longer all exact.
    if (R == 1) return APosition;
    // Rounds to the nearest multiple of the raster, with halves going up. With R = 10, 14 gives
    // trunc(1.9) * 10 = 10, and 15 gives trunc(2.0) * 10 = 20.
    return static_cast<int64_t>(std::trunc((double(APosition) + double(R) / 2.0) / double(R))) * R;
}

// Marks the command, then its list, then the manager as due for recalculation. The command's own
// flags are set in every case, even without a manager, so the request is not lost if a later step
// is skipped.
void TCustomCommand::NeedsRecalcCalulatedPositions() {
    FNeedsCheckDauer = true;
    FNeedsRecalcCalulatedPositions = true;
    if (!FParentCommandListManager) return;
    // A command of a load run that is in no list yet leaves the list check
    // to the run: the recalculation of all lists does not begin or end
    // within the run, whose thread holds the command access.
    if (TCommandLoadRun* Run = t_LoadRun; !FParentCommandList && Run && &Run->FManager == FParentCommandListManager) {
        Run->FNeeds |= TCommandLoadRun::kCheckingUnlessRecalcAllBit;
        return;
    }
    // While RecalcAllRekursion reports true, neither the list nor the manager is told; the
    // command's own flags have to do.
    if (FParentCommandListManager->RecalcAllRekursion()) return;
    if (FParentCommandList) FParentCommandList->SetCommandListNeedsRecalcCalulatedPositions(true);
    NoteNeeds(FParentCommandListManager, cmnChecking_CommandLists);
}

// Both bounds are valid addresses. Unlike SetAddress this does not wrap, so a reader can refuse a
// bad address instead of moving the command.
bool TCustomCommand::CanUseAddress(int AAddress) const {
    return AAddress >= ClassType().MINAddress() && AAddress <= ClassType().MAXAddress();
}

// 0 means that this class has no preference in the order of two commands.
int TCustomCommand::SortCompareWith(const TCustomCommand*) const { return 0; }

// Used mainly for log texts. The number after # is the index in the list, so it changes with
// sorting and is -1 after BinaryReadData until the list has placed the command.
QString TCustomCommand::CommandDescription(bool ShortForm) const {
    QString Text =
        QStringLiteral("%1 #%2 @address[%3]").arg(ClassType().CommandName()).arg(FCommandList_Index).arg(FAddress);
    if (!ShortForm) Text += QStringLiteral(" GUID[%1]").arg(FCommandGUID);
    return Text;
}

// ---------------------------------------------------------------------------
// Hooks of the other subsystems
// ---------------------------------------------------------------------------

void TCustomCommand::IdleAction(int64_t) {}

void TCustomCommand::LoadActualDataFromLocatorPos() {
    // Picks the command of the same list that applies at the play position, or null without a
    // list. With false as the second argument, the base version of LoadReferenceDataFromCommand
    // changes nothing.
    TCustomCommand* InForce =
        FParentCommandList ? FParentCommandList->LastCommandInPosition(Services_PlayPosition()) : nullptr;
    LoadReferenceDataFromCommand(InForce, false);
}

void TCustomCommand::LoadReferenceDataFromCommand(TCustomCommand* ACommand, bool Also_Dauer) {
    // Without a reference command the duration becomes one second, expressed in position units.
    if (Also_Dauer) SetDauer(ACommand ? ACommand->FPossibleDauer : CommandPositionsPerSecond);
}

// The base version finds nothing. It sets only BaseCommand and leaves the other output parameters
// untouched, so callers have to initialise them, as ReferenceLoadObjectCommand does.
bool TCustomCommand::FindReferenceLoadObjectCommand(TCustomCommand*& BaseCommand, int, bool, bool, int&, int&, bool&) {
    BaseCommand = nullptr;
    return false;
}

TCustomCommand* TCustomCommand::ReferenceLoadObjectCommand() {
    TCustomCommand* Found = nullptr;
    int AddressDiff = 0;
    int ConnectionDiff = 0;
    bool FoundDirect = false;
    FindReferenceLoadObjectCommand(Found, -1, false, false, AddressDiff, ConnectionDiff, FoundDirect);
    return Found;
}

bool TCustomCommand::UsedFileNamesToStringList(QStringList&) { return false; }

void TCustomCommand::UsedFilesWereUpdated() {}

bool TCustomCommand::IsFileUsed(QString&) { return false; }

bool TCustomCommand::StreamingMediaData_Force_CheckForUpdate() { return false; }

void TCustomCommand::UpdateConnections() {}

void TCustomCommand::CheckConnections(int) {}

void TCustomCommand::CheckForAdjustments_After_StartZeitAndFitDauer(int64_t) {}

// ---------------------------------------------------------------------------
// Text form
// ---------------------------------------------------------------------------

void TCustomCommand::WriteData(TSectionItemDatei& ZielDatei, const QString& Section) {
    // LoadData and CreateLoadData read these items back by name, so a renamed item is no longer
    // found in existing files. The start and duration in use are written, not the requested ones:
    // a request for 14 placed at 10 is stored as 10. Only the binary form keeps both.
    TSectionItemDatei::TItemRun Items(ZielDatei, Section);
    Items.Integer(u"Type", ClassType().CommandClass_GUID());
    Items.Integer(u"CommandGUID", FCommandGUID);
    // An empty comment is left out, as LoadData takes a missing item as empty text.
    if (!FComment.isEmpty()) Items.Text(u"Comment", FComment);
    Items.Integer(u"Address", FAddress);
    Items.Integer(u"StartTime", FPossibleStartZeit);
    Items.Integer(u"Duration", FPossibleDauer);
    // Numbered from 0 without gaps and written without a count. LoadData stops at the first
    // missing number, so a gap would cut off the IDs behind it.
    for (int I = 0; I < GroupIDCount(); ++I) Items.Integer(GroupIDItem(I), FGroupIDs[I]);
    if (ClassType().UsesChannels()) Items.Integer(u"ChannelNr", FChannelNr);
}

void TCustomCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    // The integers of a command's section, read in one call (with the first
    // group ID, which most sections do not hold).
    static const TSectionItemDatei::TItemNames Items{u"CommandGUID", u"Address",   u"StartTime",
                                                     u"Duration",    u"ChannelNr", u"GroupID_0"};
    // Starts with the defaults, in the same order as Items. The indexes used below and the bit
    // test for the channel depend on that order, so both lists have to change together.
    int64_t Values[] = {FCommandGUID, 0, 0, 0, 0, -1};
    const uint32_t Read = ZielDatei.ReadIntegers(Section, Items, Values);
    // Pasted and imported commands never keep a stored GUID.
    int GUID = FCommandGUID;
    // The stored GUID is used only while a project is loading. In other cases a new one from the
    // manager avoids a clash with the command the data was copied from.
    if (Services_GetIsProjectLoading())
        GUID = Int32OrDefault(Values[0], FCommandGUID);
    else if (FParentCommandListManager)
        GUID = FParentCommandListManager->NewCommandGUID();
    SetCommandGUID(GUID, false);
    SetComment(ZielDatei.ReadText(Section, QStringLiteral("Comment"), QString()));
    SetAddress(Int32OrDefault(Values[1], 0));
    int64_t Start = Values[2];
    int64_t Duration = Values[3];
    // If the conversion fails, the exception leaves the command with its new GUID, comment and
    // address but its old positions. The caller has to discard it, as CreateLoadData does.
    if (ZielDatei.Version_Merker <= LastSampleBasedVersion) {
        Start = SamplesToPosition(Start);
        Duration = SamplesToPosition(Duration);
        NeedsRecalcCalulatedPositions();
    }
    // The start goes first: SetDauer may recalculate positions at once, and that should already
    // see the new start.
    SetStartZeit(Start);
    SetDauer(Duration);
    RemoveAllGroupIDs();
    for (int I = 0;; ++I) {
        // The first ID came with the block read above, the others are read singly. With GroupID_0
        // = 4, GroupID_1 = 9 and no GroupID_2, the default -1 ends the loop and the command has
        // the groups 4 and 9.
        const int ID = I == 0 ? Int32OrDefault(Values[5], -1) : ReadInt32(ZielDatei, Section, GroupIDItem(I), -1);
        if (ID < 0) break;
        AddGroupID(ID);
    }
    // 16 is bit 4 and stands for the fifth item, ChannelNr. If the section does not hold it, the
    // command keeps its present channel.
    if (ClassType().UsesChannels()) SetChannelNr((Read & 16) != 0 ? Int32OrDefault(Values[4], FChannelNr) : FChannelNr);
}

// Creates a command from a section, or returns null for an unknown type, an address out of range
// or a failed read. Callers have to expect null for single sections of an otherwise good file.
TCustomCommand* TCustomCommand::CreateLoadData(TCustomCommandListmanager* AOwner, TSectionItemDatei& ZielDatei,
                                               const QString& Section) {
    static const TSectionItemDatei::TItemNames Items{u"Type", u"Address"};
    int64_t Values[] = {-1, 0};
    ZielDatei.ReadIntegers(Section, Items, Values);
    const int Type = Int32OrDefault(Values[0], -1);
    const TCustomCommandClass* Cls = Services_CommandClassFromID(Type, nullptr);
    if (!Cls) {
        CommandListLog(
            QStringLiteral("Command.CreateLoadData.CommandClassFromID(%1) FAILED: Unknown command-GUID: %2 (= nil)")
                .arg(Section)
                .arg(Type),
            true);
        return nullptr;
    }
    // Compared in 64 bits and before anything is created. SetAddress would wrap a bad address onto
    // another one: with MAXAddress 9, a stored 12 is refused here instead of landing at address 2.
    const int64_t Address = Values[1];
    if (Address < Cls->MINAddress() || Address > Cls->MAXAddress()) return nullptr;
    TCustomCommand* Command = Cls->Create(AOwner);
    try {
        Command->LoadData(ZielDatei, Section);
    } catch (const std::exception&) {
        // The destructor also takes the command out of the chain, the GUID index and its list,
        // which it may have joined before the read failed.
        delete Command;
        return nullptr;
    }
    return Command;
}

// ---------------------------------------------------------------------------
// Binary form
// ---------------------------------------------------------------------------

void TCustomCommand::BinaryWriteCommand(TQMXFileStream& Datei) {
    // Writes the header that BinaryReadCommand expects: deleted flag, class, GUID. For a deleted
    // command the record ends there, so the reader must not look for a body.
    Datei.WriteBoolean(FCommandDeleted);
    Datei.WriteInteger(ClassType().CommandClass_GUID());
    Datei.WriteInteger(FCommandGUID);
    if (!FCommandDeleted) BinaryWriteData(Datei);
}

void TCustomCommand::BinaryWriteData(TQMXFileStream& Datei) {
    // The fields have no names, so BinaryReadData has to read the same types in the same order.
    // The channel exists only for classes that use channels; a class that changes this can no
    // longer read its older records.
    Datei.WriteInteger(FAddress);
    if (ClassType().UsesChannels()) Datei.WriteInteger(FChannelNr);
    Datei.WriteInt64(FPossibleStartZeit);
    Datei.WriteInt64(FStartZeit);
    Datei.WriteInt64(FPossibleDauer);
    Datei.WriteInt64(FDauer);
    Datei.WriteString(FComment);
    Datei.WriteInteger(GroupIDCount());
    for (const int ID : FGroupIDs) Datei.WriteInteger(ID);
    Datei.WriteBoolean(FSelected);
    // Records whether this is the manager's actual command, so that the reader can restore it.
    Datei.WriteBoolean(FParentCommandListManager && FParentCommandListManager->ActualCommand() == this);
}

void TCustomCommand::BinaryReadData(TQMXFileStream& Datei) {
    // The whole body is read before anything is stored: a damaged record
    // leaves a command that is updated in place as it was.
    const int Address = Datei.ReadInteger();
    // Without channels the record has no such field. Reading one anyway would shift every value
    // that follows.
    const int ChannelNr = ClassType().UsesChannels() ? Datei.ReadInteger() : FChannelNr;
    const int64_t PossibleStartZeit = Datei.ReadInt64();
    const int64_t StartZeit = Datei.ReadInt64();
    const int64_t PossibleDauer = Datei.ReadInt64();
    const int64_t Dauer = Datei.ReadInt64();
    const QString Comment = Datei.ReadString();
    const int32_t GroupCount = Datei.ReadInteger();
    // Each ID takes 4 bytes, so the count is checked against the rest of the stream before memory
    // is reserved. A count of 1000 with 40 bytes left would need 4000 and is refused. The product
    // is formed in 64 bits so that it cannot overflow.
    if (GroupCount < 0 || int64_t(GroupCount) * 4 > Datei.Size() - Datei.Position())
        throw ECommandReadError("group count " + std::to_string(GroupCount) + " does not fit into the record");
    std::vector<int> GroupIDs(static_cast<size_t>(GroupCount));
    for (int& ID : GroupIDs) ID = Datei.ReadInteger();
    const bool WasSelected = Datei.ReadBoolean();
    const bool WasActual = Datei.ReadBoolean();

    // Every value is checked against its range before anything uses it, as
    // the text reader does: an address picks (and sizes) a command list.
    const TCustomCommandClass& Cls = ClassType();
    // Does not return: it throws, and since no field has been written yet, the command keeps its
    // previous values.
    auto Refuse = [](const char* What, int64_t Value) {
        throw ECommandReadError(std::string(What) + " " + std::to_string(Value) + " is out of range");
    };
    if (!CanUseAddress(Address)) Refuse("address", Address);
    if (Cls.UsesChannels() && (ChannelNr < 0 || (Cls.Num_Channels_MAX() > 0 && ChannelNr > Cls.Num_Channels_MAX())))
        Refuse("channel", ChannelNr);
    for (const int64_t Position : {PossibleStartZeit, StartZeit})
        if (Position < 0 || Position > CommandPositionLimit) Refuse("position", Position);
    for (const int64_t Duration : {PossibleDauer, Dauer})
        if (Duration < 0 || Duration > CommandPositionLimit) Refuse("duration", Duration);
    // Start and duration can each be within the limit while their sum is not: a start at the limit
    // with a duration of 1 would end behind it.
    if (PossibleStartZeit + PossibleDauer > CommandPositionLimit) Refuse("end", PossibleStartZeit + PossibleDauer);
    for (const int ID : GroupIDs)
        if (ID < 0) Refuse("group ID", ID);

    // The fields are written directly and not through the setters, which would round the start
    // again and shift it against neighbours. This way the requested and the used values both come
    // back as stored.
    FAddress = Address;
    FChannelNr = ChannelNr;
    // The old place no longer counts. Until the list assigns a new one, CommandAtRelativePos
    // returns null.
    FCommandList_Index = -1;
    FPossibleStartZeit = PossibleStartZeit;
    FStartZeit = StartZeit;
    FPossibleDauer = PossibleDauer;
    FDauer = Dauer;
    FEndZeit = FPossibleStartZeit + FPossibleDauer;
    FMaxPosition = FEndZeit;
    IncListLayoutTag();

    CommandListLog(QStringLiteral("Command.BinaryReadData[%1 Pos: %2 Dur: %3  Filepos: %4]")
                       .arg(CommandDescription(false), Services_PositionToTimeStr(FPossibleStartZeit, false),
                            Services_PositionToTimeStr(FPossibleDauer, false))
                       .arg(Datei.Position()),
                   true);
    if (TCustomCommandListmanager* Manager = FParentCommandListManager) {
        Manager->SetNeeds(cmnCommandsAddressesChanged);
        Manager->SetNeeds(cmnChecking_CommandLists);
        Manager->SetNeeds(cmnRecalcSelectedList);
        // Marks the list the command is in so far. The next line can move the command to another
        // list, since FAddress is already the new one, and then marks that list as well.
        if (FParentCommandList) FParentCommandList->MarkNeedsSorting(true);
        if (TCommandList* List = GetParentCommandList()) List->MarkNeedsSorting(true);
        NeedsRecalcCalulatedPositions();
    }
    FComment = Comment;
    FGroupIDs = std::move(GroupIDs);
    FSelected = WasSelected;
    // Only a set flag has an effect; a record with false does not take the role away from a
    // command that has it.
    if (WasActual && FParentCommandListManager) FParentCommandListManager->SetActualCommandDirect(this);
}

// Reads one record and updates the command with that GUID in place, or creates it if there is
// none. A null result is not always an error: a record of a deleted command that no longer exists
// also gives null. Refused tells the two apart, so it starts as true and is cleared only on the
// paths that succeed.
TCustomCommand* TCustomCommand::BinaryReadCommand(TCustomCommandListmanager* AOwner, TQMXFileStream& Datei,
                                                  bool* Refused) {
    if (Refused) *Refused = true;
    bool Deleted = false;
    int ClassID = -1;
    int GUID = -1;
    try {
        Deleted = Datei.ReadBoolean();
        ClassID = Datei.ReadInteger();
        GUID = Datei.ReadInteger();
    } catch (const std::exception& E) {
        CommandListLogException(QStringLiteral("Binary read command ERROR: "), E);
        return nullptr;
    }
    const TCustomCommandClass* Cls = Services_CommandClassFromID(ClassID, &TCustomCommand::Class());
    // The base class is passed as the fallback for unknown IDs, so getting it back means that the
    // ID was not recognised. A plain TCustomCommand is therefore never read from a record.
    if (!Cls || Cls == &TCustomCommand::Class()) {
        CommandListLog(QStringLiteral("Binary read command[GUID: %1] FATAL ERROR: Commandclass WRONG").arg(GUID), true);
        return nullptr;
    }
    if (GUID < 0) {
        CommandListLog(QStringLiteral("Binary read command ERROR: GUID %1 is out of range").arg(GUID), true);
        return nullptr;
    }
    TCustomCommand* Command = AOwner ? AOwner->CommandGUIDList_Find(GUID) : nullptr;

    if (Deleted) {
        if (Refused) *Refused = false;
        if (!Command) {
            CommandListLog(QStringLiteral("Binary read command[GUID: %1] as deleted: OK, already released").arg(GUID),
                           true);
            return nullptr;
        }
        // The command is only marked as deleted, so it can still be described in the log and
        // returned to the caller.
        Command->DeleteCommand();
        CommandListLog(QStringLiteral("Binary read command[%1] as deleted: OK").arg(Command->CommandDescription(false)),
                       true);
        return Command;
    }

    // A command cannot change its class, so the old one is deleted and a new one is created below.
    // SetCommandGUID then finds a deleted holder of the GUID and hands its index entry to the new
    // command.
    if (Command && &Command->ClassType() != Cls) {
        Command->DeleteCommand();
        CommandListLog(
            QStringLiteral(
                "Binary read command[%1] FATAL ERROR:  Found another commandclass at GUID[%2] -> deleting [%3]")
                .arg(Command->CommandDescription(false))
                .arg(GUID)
                .arg(Command->CommandDescription(true)),
            true);
        Command = nullptr;
    }
    const bool Created = !Command;
    if (Created) {
        Command = Cls->Create(AOwner);
        // The constructor may already have assigned another GUID; this replaces it with the stored
        // one. If a live command holds that number, SetCommandGUID picks a new one, which the
        // comparison below reports.
        Command->SetCommandGUID(GUID, true);
        if (Command->FCommandGUID != GUID)
            CommandListLog(QStringLiteral("Binary read command[%1] FATAL ERROR: GUID mismatch (Is: %2 should be: %3)")
                               .arg(Command->CommandDescription(false))
                               .arg(Command->FCommandGUID)
                               .arg(GUID),
                           true);
    }
    // Brings back a command that was deleted earlier but still exists, for example when an older
    // state with this command alive is read again.
    Command->FCommandDeleted = false;
    try {
        Command->BinaryReadData(Datei);
    } catch (const std::exception& E) {
        CommandListLogException(
            QStringLiteral("Binary read command[%1] ERROR: ").arg(Command->CommandDescription(false)), E);
        // Only a command created here is taken back; one that existed before stays with its
        // manager. With a manager the new command is marked as deleted and remains in its chain,
        // without one nobody else could free it.
        if (Created) {
            if (AOwner)
                Command->DeleteCommand();
            else
                delete Command;
        }
        return nullptr;
    }
    if (Refused) *Refused = false;
    return Command;
}
