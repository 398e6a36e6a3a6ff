// The command-list manager's selection: single commands, all, by area and by
// group; the actual and the focused selected command; moving and deleting the
// selection; building and dissolving groups; the main window's group action.

#include "foundation/ZEL_Services.h"
#include "project/CommandList_Manager.h"

#include "foundation/Global_StartupManager.h"
#include "services/EditModeServices.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "services/VisualTrackServices.h"
#include "services/WindowLayerServices.h"

#include <algorithm>
#include <climits>
#include <set>

namespace {}  // namespace

// ---------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------

TMehrSpurControlSelection* TCommandListmanager::SelectionControl() const {
    // Null when there is no multitrack control. Callers test for this and either return early or
    // skip the track work.
    return MehrSpurControl() ? MehrSpurControl()->SelectionControl() : nullptr;
}

void TCommandListmanager::MerkeUndoStep(const QString& Infos, bool IsBeforeAction, bool SaveAsDeleted) {
    if (OnUndoMerken) OnUndoMerken(Infos, IsBeforeAction, true, SaveAsDeleted);
}

// Null and deleted commands are ignored, so callers can pass FActualCommand or FSelectedCommand
// without testing them first.
void TCommandListmanager::RefreshCommand(TCustomCommand* aCommand) {
    if (aCommand && !aCommand->CommandDeleted())
        RePaintAreaInTracks(aCommand->MinPosition(), aCommand->MaxPosition(), &aCommand->ClassType(),
                            aCommand->Address());
}

// Low-level write of the flag: no access request, no null test, and no effect on other group
// members. The selected list is merely marked stale, not edited, so a loop over
// FSelectedCommandsList can call this without entries shifting under it.
void TCommandListmanager::SetSelectedFlag(TCustomCommand* aCommand, bool Value, bool Repaint) {
    FNeedsRecalcSelectedList = true;
    aCommand->FSelected = Value;
    if (TCommandList* List = aCommand->ParentCommandList()) List->IncLastChangedTag();
    // The pointer is cleared directly, not through SetSelectedCommand, so the actual command is
    // left alone and no other command takes over the focus.
    if (!Value && FSelectedCommand == aCommand) FSelectedCommand = nullptr;
    if (Repaint) RefreshCommand(aCommand);
}

// Pass true where the selected list has to be exact even while UpdateCommands_Mode() is off. With
// false, the fallback rebuild below is skipped in that state.
void TCommandListmanager::EnsureSelectedListCurrent(bool Ignore_UpdateCommands_Mode) {
    UpdateLists(false, Ignore_UpdateCommands_Mode);
    // UpdateLists does not run without a multitrack control or while a rebuild
    // runs; the selected list must still be right then.
    if (FNeedsRecalcSelectedList.load() && (Ignore_UpdateCommands_Mode || UpdateCommands_Mode())) RecalcSelectedLists();
}

bool TCommandListmanager::SingleModeActive() const { return CallOr(EditModeServices().SingleModeActive, false); }

// ---------------------------------------------------------------------------
// Actual and selected command
// ---------------------------------------------------------------------------

void TCommandListmanager::SetActualCommand(TCustomCommand* Value) {
    // A deleted command is treated as null, so passing one clears the actual command instead of
    // keeping a pointer to it.
    if (Value && Value->CommandDeleted()) Value = nullptr;
    if (Value == ActualCommand()) return;
    TCommandAccess Access(this, false);
    // The comparison is repeated once access is held, because the actual command may have changed
    // between the first test and the grant.
    if (!Access.Granted() || Value == ActualCommand()) return;
    TMehrSpurControlSelection* Control = SelectionControl();
    if (Control && !ApplicationIsShuttingDown.load()) Control->SetMehrSpurModusOnHold(false);
    // Requested while the field still points to the old command; after the assignment its area
    // could no longer be found from here.
    RefreshCommand(FActualCommand);
    FActualCommand = Value;
    // The handler runs after the field has changed but before the selected command and the current
    // track follow, so it can still meet the previous selected command.
    if (OnActualCommandChanged && UpdateCommands_Mode()) OnActualCommandChanged(this);
    // Clearing the actual command ends here: the selected command and the current track stay as
    // they are.
    if (!Value || !Control) return;
    // SetSelectedCommand and SetActualCommand call each other. The recursion ends because
    // FActualCommand is already set here, and SetSelectedCommand calls back just when there is no
    // actual command.
    if (Value->Selected()) SetSelectedCommand(Value);
    if (UpdateCommands_Mode()) {
        Control->SetActualSpurControlOfClassAndAddress(Value->ClassType().SpurControlClass(), Value->Address());
        RefreshCommand(Value);
    }
}

// Changes which command has the focus within the selection. The command's own selected flag is not
// touched; Select sets that first.
void TCommandListmanager::SetSelectedCommand(TCustomCommand* Value) {
    if (Value && Value->CommandDeleted()) Value = nullptr;
    if (Value == SelectedCommand()) return;
    RefreshCommand(FSelectedCommand);
    FSelectedCommand = Value;
    RefreshCommand(Value);
    // An existing actual command is kept. If Value is null too, the call ends at the equality test
    // in SetActualCommand.
    if (!ActualCommand()) SetActualCommand(Value);
    IncLastChangedTag();
}

// ---------------------------------------------------------------------------
// Selecting
// ---------------------------------------------------------------------------

void TCommandListmanager::Select(TCustomCommand* aCommand) {
    // A command that is already selected is left alone, so a second call neither moves the focus
    // to it nor completes its group.
    if (!aCommand || aCommand->Selected()) return;
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return;
    // Must come before the flag is set, otherwise the new command would be cleared together with
    // the old selection.
    if (!MultiSelect) UnSelectAll(nullptr);
    SetSelectedFlag(aCommand, true, true);
    // A top group ID of -1 means the command is in no group. In single mode a member can be
    // selected without the rest of its group.
    if (!SingleModeActive() && aCommand->TopGroupID() != -1) {
        const bool Repaint = UpdateCommands_Mode();
        TSortedCommandListSearchStruct Search;
        // Members get their flag directly. Calling Select for them would run UnSelectAll again
        // when MultiSelect is off and drop the members selected so far.
        for (TCustomCommand* Member = FindFirstGroupedCommand(aCommand, Search, false); Member;
             Member = FindNextGroupedCommand(Search))
            if (!Member->Selected()) SetSelectedFlag(Member, true, Repaint);
    }
    // Comes last, so the focus lands on the command that was asked for and not on another group
    // member, and its selected flag is already set if it also becomes the actual command.
    SetSelectedCommand(aCommand);
    NeedsUpdate_HinweisText = true;
}

// Counterpart of Select: outside single mode the whole group loses its selection with the command.
// If the focused command is among them, SetSelectedFlag clears the focus and no successor is
// chosen.
void TCommandListmanager::UnSelect(TCustomCommand* aCommand) {
    if (!aCommand || !aCommand->Selected()) return;
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return;
    SetSelectedFlag(aCommand, false, true);
    if (!SingleModeActive() && aCommand->TopGroupID() != -1) {
        TSortedCommandListSearchStruct Search;
        for (TCustomCommand* Member = FindFirstGroupedCommand(aCommand, Search, false); Member;
             Member = FindNextGroupedCommand(Search))
            if (Member->Selected()) SetSelectedFlag(Member, false, true);
    }
    NeedsUpdate_HinweisText = true;
}

// The excluded class is compared by identity, so commands of a class derived from it are
// deselected. Null excludes nothing.
void TCommandListmanager::UnSelectAll(const TCustomCommandClass* CommandClassToExcludeFromDESELECT) {
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return;
    // The loop below reaches just the commands in the list. With a stale list, commands selected
    // since the last rebuild would keep their flag, so the refresh is forced even while updates
    // are suspended.
    EnsureSelectedListCurrent(true);
    if (!FSelectedCommandsList.IsEmpty()) {
        const bool Repaint = UpdateCommands_Mode();
        for (int I = FSelectedCommandsList.GetCount() - 1; I >= 0; --I) {
            TCustomCommand* Command = FSelectedCommandsList.GetCommand(I);
            if (Command->Selected() && &Command->ClassType() != CommandClassToExcludeFromDESELECT)
                SetSelectedFlag(Command, false, Repaint);
        }
        // SetSelectedFlag has marked the list stale for each command it cleared. With no excluded
        // class the emptied list is already exact, so the mark can be taken back and a rebuild is
        // saved.
        FSelectedCommandsList.Clear();
        FSelectedCommandsClassTypesList.clear();
        // The excluded commands stay selected and come back with the rebuild.
        FNeedsRecalcSelectedList = CommandClassToExcludeFromDESELECT != nullptr;
        FSelectedAreasList.Clear();
        ClearCommandsInProgress(nullptr, false);
        ContainsSelectedCommandsNeedsUpdate();
        NeedsUpdate_HinweisText = true;
    }
    // The focus is dropped even if excluded commands stay selected or the list was empty from the
    // start.
    SetSelectedCommand(nullptr);
}

void TCommandListmanager::SelectAll(const TCustomCommandClass* CommandType) {
    TBaseCustomMehrSpurControl* Control = MehrSpurControl();
    if (!SelectionControl()) return;
    TCommandAccess Access(this, true);
    if (!Access.Granted()) return;
    UpdateLists(false, true);
    // Switched on before the loops and left on afterwards. While it is off, Select clears the
    // earlier selection each time, which would leave just the last command or its group.
    MultiSelect = true;
    // If tracks are selected, they limit the choice: a command list counts when its track class
    // and its address together match a selected track.
    if (Control->ExistsAnySelectedTrack()) {
        TCommandListSearchStruct Search;
        for (TCommandList* List = FindFirstCommandList(Search); List; List = FindNextCommandList(Search)) {
            if (!Control->ExistsSelectedTrackOfClassAndAddress(List->CommandClass().SpurControlClass(),
                                                               List->CommandAddress()))
                continue;
            for (int I = 0; I < List->CommandCount(); ++I) {
                TCustomCommand* Command = List->GetCommand(I);
                if (!CommandType || &Command->ClassType() == CommandType) Command->SetSelected(true);
            }
        }
    } else {
        // The chain can still hold deleted commands, hence the test before selecting.
        for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr())
            if (!Command->CommandDeleted()) Command->SetSelected(true);
    }
    NeedsUpdate_HinweisText = true;
}

void TCommandListmanager::SelectAllInArea(int64_t APosLeft, int64_t APosRight) {
    TMehrSpurControlSelection* Control = SelectionControl();
    if (!Control) return;
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return;
    // Dragged to the end of the timeline: the area starts at the edited
    // load-object command or at the user marker under the mouse.
    const TCustomCommandClass* OnlyClass = nullptr;
    // This block has to run before UnSelectAll below, which clears the selected flag and the
    // commands in progress that are read here.
    if (APosRight == Control->MaxPosition()) {
        TCustomCommand* Actual = ActualCommand();
        if (Actual && Actual->Selected() && Actual->ClassType().CommandClass_GUID() == LoadObjectCommandTypeID) {
            OnlyClass = &Actual->ClassType().CommandClass();
            // A left edge outside the command snaps to the edge being edited. For a command from
            // 1000 to 5000, a left edge of 7000 becomes 1000 while the start is moved, otherwise
            // 5000; a left edge of 3000 stays.
            if (APosLeft < Actual->PossibleStartZeit() || APosLeft > Actual->EndZeit()) {
                const TCommandsInProgressObject* InProgress = Actual->CommandInProgressObject();
                APosLeft = InProgress && InProgress->Action == cipaMoveStartZeit ? Actual->PossibleStartZeit()
                                                                                 : Actual->EndZeit();
            }
        }
        int64_t MarkerPosition = 0;
        // Assigned after the command's edge, so a user marker under the mouse takes precedence
        // over it.
        if (Control->UserMarkerAtMouse(MarkerPosition)) APosLeft = MarkerPosition;
    }
    // Holding Ctrl adds the area to the existing selection instead of replacing it.
    if (!CallOr(EditModeServices().CtrlPressed, false)) UnSelectAll(nullptr);
    MultiSelect = true;
    TBaseCustomMehrSpurControl* Tracks = MehrSpurControl();
    const bool OnlySelectedTracks = Tracks->ExistsAnySelectedTrack();
    TCommandListSearchStruct Search;
    for (TCommandList* List = FindFirstCommandList(Search); List; List = FindNextCommandList(Search)) {
        if (OnlyClass && &List->CommandClass() != OnlyClass) continue;
        if (OnlySelectedTracks && !Tracks->ExistsSelectedTrackOfClassAndAddress(List->CommandClass().SpurControlClass(),
                                                                                List->CommandAddress()))
            continue;
        // A negative result from either index search leaves the loop below without a pass, so
        // lists with no command in the area need no special case.
        const int Last = List->IndexOfLastCommandInPosition(APosRight, -1);
        for (int I = List->IndexOfFirstCommandBehindPosition(APosLeft, 0, -1); I >= 0 && I <= Last; ++I) {
            TCustomCommand* Command = List->GetCommand(I);
            // A command that began earlier but reaches into the area is included, and so is one
            // that ends exactly on the left edge.
            if (Command && Command->EndZeit() >= APosLeft) Command->SetSelected(true);
        }
    }
    NeedsUpdate_HinweisText = true;
    // Read again, because SetSelectedCommand can supply an actual command where there was none
    // before.
    TCustomCommand* Actual = ActualCommand();
    if (Actual && Actual->ClassType().CommandClass_GUID() == LoadObjectCommandTypeID &&
        VisualTrackServices().SetCommandsInProgressListNeedsUpdate)
        VisualTrackServices().SetCommandsInProgressListNeedsUpdate();
}

// ---------------------------------------------------------------------------
// Queries of the selection
// ---------------------------------------------------------------------------

int TCommandListmanager::SelectedCommandsCount() {
    // Zero is also the answer when access is refused, so callers cannot tell that apart from an
    // empty selection.
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return 0;
    EnsureSelectedListCurrent(false);
    return FSelectedCommandsList.GetCount();
}

// The list may be rebuilt on each call, so an index stays meaningful just as long as the selection
// does not change between calls.
TCustomCommand* TCommandListmanager::GetSelectedCommands(int Index) {
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return nullptr;
    EnsureSelectedListCurrent(false);
    return FSelectedCommandsList.GetCommand(Index);
}

TCustomCommand* TCommandListmanager::FindFirstSelectedCommand(const TCustomCommandClass* CommandClass,
                                                              TSelCommandSearchStruct& SearchStruct) {
    SearchStruct.SearchCommandClass = CommandClass;
    SearchStruct.SearchIndex = 0;
    {
        // The list is brought up to date once, at the start of the search. The block gives this
        // access back before FindNextSelectedCommand takes its own.
        TCommandAccess Access(this, false);
        if (Access.Granted()) EnsureSelectedListCurrent(false);
    }
    return FindNextSelectedCommand(SearchStruct);
}

// Continues by index and does not refresh the list. Clearing flags between two steps is harmless
// to the position, but a call that rebuilds the list, such as SelectedCommandsCount, can shift
// entries and make the search skip some.
TCustomCommand* TCommandListmanager::FindNextSelectedCommand(TSelCommandSearchStruct& SearchStruct) {
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return nullptr;
    while (TCustomCommand* Command = FSelectedCommandsList.GetCommand(SearchStruct.SearchIndex)) {
        // Advanced before the class test, so the next call resumes behind the command returned
        // here. The loop ends when GetCommand yields null.
        ++SearchStruct.SearchIndex;
        // Derived classes match as well, unlike the exact comparison in UnSelectAll.
        if (!SearchStruct.SearchCommandClass || Command->ClassType().InheritsFrom(*SearchStruct.SearchCommandClass))
            return Command;
    }
    return nullptr;
}

// The map is keyed by the class ID as decimal text, which is turned back into a class here. A bad
// index and an unknown ID both yield the base command class, so the returned reference is usable
// in either case.
const TCustomCommandClass& TCommandListmanager::SelectedCommandsClassTypes(int Index) const {
    if (Index < 0 || Index >= SelectedCommandsClassTypesCount()) return TCustomCommand::Class();
    const int ID = std::next(FSelectedCommandsClassTypesList.begin(), Index)->first.toInt();
    const TCustomCommandClass* Class = Services_CommandClassFromID(ID, nullptr);
    return Class ? *Class : TCustomCommand::Class();
}

int TCommandListmanager::SelectedCommandsClassTypesNumberOfClassType(
    const TCustomCommandClass& CommandClassType) const {
    const auto It = FSelectedCommandsClassTypesList.find(QString::number(CommandClassType.CommandClass_GUID()));
    return It == FSelectedCommandsClassTypesList.end() ? 0 : It->second;
}

bool TCommandListmanager::SelectedCommandsClassTypesOnlyContainsClassTypes(
    const std::vector<const TCustomCommandClass*>& Classes) const {
    // Entries with a count of zero do not matter, and null pointers in Classes are skipped. With
    // nothing selected the answer is true.
    for (const auto& Entry : FSelectedCommandsClassTypesList) {
        const QString& ID = Entry.first;
        const bool Listed = std::any_of(Classes.begin(), Classes.end(), [&ID](const TCustomCommandClass* C) {
            return C && QString::number(C->CommandClass_GUID()) == ID;
        });
        if (Entry.second > 0 && !Listed) return false;
    }
    return true;
}

// Default is a lower bound as well as the fallback: with a largest position of 3000, a Default of
// 5000 returns 5000. Pass a small value to get the true maximum.
int64_t TCommandListmanager::SelectedCommands_MaxPosition(int64_t Default) {
    TCommandAccess Access(this, false);
    if (Access.Granted())
        for (int I = 0; I < FSelectedCommandsList.GetCount(); ++I)
            Default = std::max(Default, FSelectedCommandsList.GetCommand(I)->MaxPosition());
    return Default;
}

// Here Default is an upper bound. For commands beginning at 200 and 900, a Default of 500 gives
// 200, but a Default of 100 gives 100.
int64_t TCommandListmanager::SelectedCommands_MinPosition(int64_t Default) {
    TCommandAccess Access(this, false);
    if (Access.Granted())
        for (int I = 0; I < FSelectedCommandsList.GetCount(); ++I)
            Default = std::min(Default, FSelectedCommandsList.GetCommand(I)->MinPosition());
    return Default;
}

int64_t TCommandListmanager::SelectedCommands_MinStartZeit(int64_t Default) {
    TCommandAccess Access(this, false);
    if (Access.Granted())
        for (int I = 0; I < FSelectedCommandsList.GetCount(); ++I)
            Default = std::min(Default, FSelectedCommandsList.GetCommand(I)->PossibleStartZeit());
    return Default;
}

// Stores positions in the unique-command chain, not pointers. Deleted commands are not stored but
// still count: in a chain A, deleted B, selected C, the saved index is 2. Results are appended to
// List without clearing it.
void TCommandListmanager::SaveSelectedState(std::vector<int>& List) {
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return;
    int Index = 0;
    for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr(), ++Index)
        if (Command->Selected() && !Command->CommandDeleted()) List.push_back(Index);
}

// The indexes fit only if the chain has the same order as when they were saved. Commands already
// selected are not deselected first.
void TCommandListmanager::RestoreSelectedState(const std::vector<int>& List) {
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return;
    // The chain can be walked only from its start, so it is copied into a vector to allow access
    // by index.
    std::vector<TCustomCommand*> Chain;
    for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr())
        Chain.push_back(Command);
    for (const int Index : List) {
        // Indexes beyond the present chain and commands deleted since saving are passed over.
        if (Index < 0 || Index >= static_cast<int>(Chain.size()) || Chain[Index]->CommandDeleted()) continue;
        try {
            Chain[Index]->SetSelected(true);
        } catch (const std::exception&) {
            // A command that cannot be selected stays as it is.
        }
    }
}

// ---------------------------------------------------------------------------
// Deleting and moving the selection
// ---------------------------------------------------------------------------

void TCommandListmanager::DeleteAllSelected(bool RequestDLG, bool UndoMerken) {
    TMehrSpurControlSelection* Control = SelectionControl();
    if (!Control || Control->SpurBearbeitungsModusLocked() || SelectedCommandsCount() == 0) return;
    // The question is asked before updates are suspended and exclusive access is taken, so neither
    // is held while the user decides. Without a message box service nothing is deleted.
    if (RequestDLG) {
        const auto& MessageBox = WindowLayerServices().MessageBox;
        if (!MessageBox || MessageBox(QStringLiteral("All selected commands will be removed!"),
                                      QStringLiteral("Are you sure?"), 49, 20000) != CommandListMessageBoxOK)
            return;
    }
    // Declared before the access object and therefore destroyed after it: exclusive access is
    // released first, then updates resume.
    TSuspendCommandUpdates Suspension(*this, true);
    TCommandAccess Access(this, true);
    if (!Access.Granted()) return;
    ClearCommandsInProgress(nullptr, false);
    UpdateLists(false, true);
    const QString Infos = QStringLiteral("Delete all selected commands");
    // Both steps are recorded before the deletion. The second passes SaveAsDeleted, since the
    // commands are still present and selected at that moment.
    if (UndoMerken) {
        MerkeUndoStep(Infos, true, false);
        MerkeUndoStep(Infos, false, true);
    }
    // The pointers are copied first, so the loop does not depend on what DeleteCommand does to the
    // selected list.
    std::vector<TCustomCommand*> Doomed;
    for (int I = 0; I < FSelectedCommandsList.GetCount(); ++I) Doomed.push_back(FSelectedCommandsList.GetCommand(I));
    for (TCustomCommand* Command : Doomed) Command->DeleteCommand();
    // These lists are emptied at once, so that they keep no entries for the deleted commands until
    // the next rebuild.
    FSelectedCommandsList.Clear();
    FSelectedCommandsClassTypesList.clear();
    FSelectedAreasList.Clear();
    FCommandsInProgressAreasList.Clear();
    NeedsUpdate_HinweisText = true;
}

// AddressDiff is input and output: on return it holds the shift really applied, or 0 if nothing
// moved.
void TCommandListmanager::Selected_MoveAddress(int& AddressDiff, TBaseCustomSpurControl* BaseTrack,
                                               bool DoCheckConnections) {
    TCustomCommand* Actual = ActualCommand();
    if (AddressDiff == 0 || SelectedCommandsCount() == 0 || !BaseTrack || !Actual) {
        AddressDiff = 0;
        return;
    }
    TCommandAccess Access(this, true);
    if (!Access.Granted()) {
        AddressDiff = 0;
        return;
    }
    UpdateLists(false, true);
    // Commands move only if they share the actual command's track class; other selected commands
    // keep their address.
    const TClassRef& SpurClass = Actual->ClassType().SpurControlClass();
    std::vector<TCustomCommand*> Moving;
    for (int I = 0; I < FSelectedCommandsList.GetCount(); ++I)
        if (TCustomCommand* Command = FSelectedCommandsList.GetCommand(I);
            &Command->ClassType().SpurControlClass() == &SpurClass)
            Moving.push_back(Command);
    // The first pass changes no address; it narrows the shift until it fits all moving commands.
    // With a shift of 5, addresses 3 and 8 and a highest address of 10, the first command keeps 5
    // and the second cuts it to 2, so they end at 5 and 10. Moving within this loop would give
    // commands different shifts.
    for (TCustomCommand* Command : Moving) {
        // Connections are refreshed while the commands still have their old addresses;
        // CheckConnections later gets the shift.
        if (DoCheckConnections && !Services_GetIsLoading()) Command->UpdateConnections();
        const int NewAddress = std::clamp(Command->Address() + AddressDiff, Command->ClassType().MINAddress(),
                                          Command->ClassType().MAXAddress());
        AddressDiff = NewAddress - Command->Address();
    }
    if (AddressDiff == 0) return;
    TSuspendCommandUpdates Suspension(*this, static_cast<int>(Moving.size()) > UpdateCommandsSuspendLimit);
    for (TCustomCommand* Command : Moving) Command->SetAddress(Command->Address() + AddressDiff);
    if (DoCheckConnections) {
        // The lists must reflect the new addresses before connections are checked against them.
        UpdateLists(false, true);
        const int ConnectionDiff = Services_GetIsLoading() ? 0 : AddressDiff;
        for (TCustomCommand* Command : Moving) Command->CheckConnections(ConnectionDiff);
    }
}

// StartZeitDiff is adjusted in place, so the caller can see how far the commands were allowed to
// move.
void TCommandListmanager::Selected_MoveStartZeit(int64_t* StartZeitDiff) {
    if (!StartZeitDiff) return;
    const TEditModeServices& S = EditModeServices();
    const bool AltHeld = CallOr(S.AltPressed, false);
    // Ctrl without Alt cancels the move and reports 0. While a macro is loading, the keys the user
    // happens to hold must not have this effect.
    if (!CallOr(TransportServices().IsMacroLoading, false) && CallOr(S.CtrlPressed, false) && !AltHeld) {
        *StartZeitDiff = 0;
        return;
    }
    std::vector<TCustomCommand*> Moving;
    {
        // This access ends with the block, before exclusive access is requested below. The
        // commands are kept in Moving for the steps after it.
        TCommandAccess Access(this, false);
        if (!Access.Granted()) return;
        const int Count = SelectedCommandsCount();
        for (int I = 0; I < Count; ++I) Moving.push_back(FSelectedCommandsList.GetCommand(I));
    }
    if (Moving.empty()) return;
    // Without Alt the shift is limited so that the earliest command stops at 0. For possible
    // starts of 300 and 1000, a shift of -500 becomes -300 for all, which keeps their distances.
    if (!AltHeld)
        for (const TCustomCommand* Command : Moving)
            *StartZeitDiff = std::max(*StartZeitDiff, -Command->PossibleStartZeit());
    if (*StartZeitDiff == 0) return;
    TCommandAccess Access(this, true);
    if (!Access.Granted()) return;
    TSuspendCommandUpdates Suspension(*this, static_cast<int>(Moving.size()) > UpdateCommandsSuspendLimit);
    for (TCustomCommand* Command : Moving) Command->SetStartZeit(Command->StartZeit() + *StartZeitDiff);
}

// ---------------------------------------------------------------------------
// Groups
// ---------------------------------------------------------------------------

bool TCommandListmanager::CanGroup() {
    TCommandAccess Access(this, false);
    if (!Access.Granted() || SelectedCommandsCount() < 2) return false;
    // Grouping makes sense unless all selected commands already share one top group. Top IDs 4 and
    // 4 give false, 4 and 7 give true, and so does a first command with no group.
    const int FirstID = FSelectedCommandsList.GetCommand(0)->TopGroupID();
    if (FirstID == -1) return true;
    for (int I = 1; I < FSelectedCommandsList.GetCount(); ++I)
        if (FSelectedCommandsList.GetCommand(I)->TopGroupID() != FirstID) return true;
    return false;
}

// CanGroup also returns false for fewer than two commands, so the count has to be tested
// separately.
bool TCommandListmanager::IsSelectedAGroup() { return SelectedCommandsCount() >= 2 && !CanGroup(); }

void TCommandListmanager::BuildGroup(bool Undo_Merken, const QString& Undo_Descr) {
    if (CanGroup()) {
        TCommandAccess Access(this, true);
        if (!Access.Granted()) return;
        UpdateLists(false, true);
        const QString Infos = Undo_Descr.isEmpty() ? QStringLiteral("Grouped selected commands") : Undo_Descr;
        if (Undo_Merken) MerkeUndoStep(Infos, true, false);
        // IDs of all levels are gathered from the whole chain, not just the selection, so the new
        // group cannot merge with an existing one.
        std::set<int> Used;
        for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr())
            for (int I = 0; I < Command->GroupIDCount(); ++I) Used.insert(Command->GetGroupID(I));
        // Takes the lowest free ID: with 0, 1 and 3 in use, the new group gets 2.
        int NewID = 0;
        while (Used.count(NewID)) ++NewID;
        // The ID is added to those a command already has, so earlier groups survive as subgroups.
        for (int I = 0; I < FSelectedCommandsList.GetCount(); ++I)
            FSelectedCommandsList.GetCommand(I)->AddGroupID(NewID);
        if (Undo_Merken) {
            UpdateLists(false, true);
            MerkeUndoStep(Infos, false, false);
        }
    }
    NeedsUpdate_HinweisText = true;
}

void TCommandListmanager::UnGroup() {
    // Removing group IDs changes commands: exclusive access.
    TCommandsSearchStruct Search;
    // This access is released by hand at the end, with the same Search and the same exclusive
    // setting. A return added in between would leave it held.
    const bool Granted = InitCommandsAccess(Search, true);
    if (Granted && CanUnGroup()) {
        const QString Infos = QStringLiteral("Ungrouped selected commands");
        MerkeUndoStep(Infos, true, false);
        // Read before the loop, since the first command loses this ID in the first pass. Just this
        // one level is dissolved: commands with IDs 2 and 5 whose top ID is 5 keep 2.
        const int ID = FSelectedCommandsList.GetCommand(0)->TopGroupID();
        for (int I = 0; I < FSelectedCommandsList.GetCount(); ++I)
            FSelectedCommandsList.GetCommand(I)->RemoveGroupID(ID);
        MerkeUndoStep(Infos, false, false);
    }
    NeedsUpdate_HinweisText = true;
    if (Granted) ReleaseCommandsAccess(Search, true);
}

void TCommandListmanager::TotalUnGroup() {
    TCommandsSearchStruct Search;
    // Returning here needs no release, because access was not granted.
    if (!InitCommandsAccess(Search, true)) return;
    const QString Infos = QStringLiteral("Total-ungrouped selected commands (with subgroups)");
    MerkeUndoStep(Infos, true, false);
    for (int I = 0; I < FSelectedCommandsList.GetCount(); ++I) FSelectedCommandsList.GetCommand(I)->RemoveAllGroupIDs();
    // Marks the group list as stale before the closing undo step is recorded.
    FNeedsRecalcGroupList = true;
    MerkeUndoStep(Infos, false, false);
    NeedsUpdate_HinweisText = true;
    ReleaseCommandsAccess(Search, true);
}

// If a scan meets no group ID at all, the result is INT_MAX and 0 with a return value of true.
// Callers can recognise this by the minimum being larger than the maximum.
bool TCommandListmanager::GetMinMaxGroupIDs(int& Min_GroupID, int& Max_GroupID, bool OnlySelected) {
    const auto Scan = [&Min_GroupID, &Max_GroupID](const TCustomCommand* Command) {
        for (int I = 0; I < Command->GroupIDCount(); ++I) {
            Min_GroupID = std::min(Min_GroupID, Command->GetGroupID(I));
            Max_GroupID = std::max(Max_GroupID, Command->GetGroupID(I));
        }
    };
    const auto Range = [&Min_GroupID, &Max_GroupID] {
        return QStringLiteral("%1 .. %2").arg(Min_GroupID).arg(Max_GroupID);
    };
    // While updates are suspended, OnlySelected has no effect and the whole chain is scanned.
    if (OnlySelected && UpdateCommands_Mode()) {
        CommandListLog(QStringLiteral("GetMinMaxGroupIDs(Selected)..."), true);
        TCommandAccess Access(this, false);
        // Both parameters keep the caller's values in this case; false tells the caller that they
        // were not determined.
        if (!Access.Granted() || FSelectedCommandsList.IsEmpty()) {
            CommandListLog(QStringLiteral("GetMinMaxGroupIDs(Selected): ") + Range() +
                               QStringLiteral(" OK (no selected commands)"),
                           true);
            return false;
        }
        Min_GroupID = INT_MAX;
        Max_GroupID = 0;
        for (int I = 0; I < FSelectedCommandsList.GetCount(); ++I) Scan(FSelectedCommandsList.GetCommand(I));
        CommandListLog(QStringLiteral("GetMinMaxGroupIDs(Selected): ") + Range() + QStringLiteral(" OK"), true);
        return true;
    }
    CommandListLog(QStringLiteral("GetMinMaxGroupIDs(All)..."), true);
    Min_GroupID = INT_MAX;
    Max_GroupID = 0;
    {
        TCommandAccess Access(this, false);
        if (Access.Granted())
            for (TCustomCommand* Command = BaseUniqueCommand(); Command; Command = Command->NextUniqueCommandPtr())
                Scan(Command);
    }
    CommandListLog(QStringLiteral("GetMinMaxGroupIDs(All): ") + Range(), true);
    return true;
}

TCustomCommand* TCommandListmanager::FindFirstGroupedCommand(TCustomCommand* aCommand,
                                                             TSortedCommandListSearchStruct& SearchStruct,
                                                             bool FindUngroupedCommands) {
    // Reset first, so an early return cannot leave the result of a previous search behind.
    SearchStruct.FoundCommand = nullptr;
    if (!aCommand) return nullptr;
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return nullptr;
    // The group list is brought up to date here and not in FindNextGroupedCommand, which continues
    // in the list as this call left it.
    RecalcGroupList();
    if (!FindUngroupedCommands && aCommand->TopGroupID() == -1) return nullptr;
    return FGroupedCommandList.FindFirst(aCommand, SearchStruct) ? SearchStruct.FoundCommand : nullptr;
}

TCustomCommand* TCommandListmanager::FindNextGroupedCommand(TSortedCommandListSearchStruct& SearchStruct) {
    TCommandAccess Access(this, false);
    if (!Access.Granted()) return nullptr;
    return FGroupedCommandList.FindNext(SearchStruct) ? SearchStruct.FoundCommand : nullptr;
}

// ---------------------------------------------------------------------------
// The main window's group action
// ---------------------------------------------------------------------------

void TCommandListmanager::Ausgabe_Hinweistext() {
    // While updates are suspended the flag stays raised, so a later call still delivers the text.
    if (!UpdateCommands_Mode() || !NeedsUpdate_HinweisText.load()) return;
    // Bringing the selected list up to date raises the flag again.
    const int Count = SelectedCommandsCount();
    NeedsUpdate_HinweisText = false;
    bool AnyGroupID = false;
    bool AnySubGroups = false;
    {
        TCommandAccess Access(this, false);
        if (Access.Granted())
            for (int I = 0; I < FSelectedCommandsList.GetCount(); ++I) {
                // More than one ID on a command means nested groups, one ID a plain group.
                const int IDs = FSelectedCommandsList.GetCommand(I)->GroupIDCount();
                AnyGroupID = AnyGroupID || IDs > 0;
                AnySubGroups = AnySubGroups || IDs > 1;
            }
    }
    const QString NotEnough = QStringLiteral(" Not enough commands selected to build a group...");
    QString MainText;
    QString SecondLine;
    int ImageIndex = 261;
    if (Count == 0) {
        MainText = QStringLiteral(" nothing selected...");
        SecondLine = NotEnough;
    } else if (IsSelectedAGroup()) {
        MainText = QStringLiteral("Group of %1 commands selected").arg(Count);
        if (AnySubGroups) MainText += QStringLiteral("\r\n (Sub-Groups inside)");
        SecondLine = QStringLiteral(" Click to ungroup selected group [G]");
        // A group has at least two commands, so the index runs 295, 296, 297 for two to four and
        // stays at 298 from five on.
        ImageIndex = Count <= 4 ? 293 + Count : 298;
    } else {
        MainText = QStringLiteral("%1 commands selected").arg(Count);
        if (AnyGroupID) MainText += QStringLiteral("\r\n (Groups inside)");
        SecondLine = Count > 1 ? QStringLiteral(" Click to build a group of selected commands [G]") : NotEnough;
        // One to four commands give 262 to 265, and more give 266. An empty selection keeps the
        // initial 261.
        ImageIndex = Count <= 4 ? 261 + Count : 266;
    }
    // The first text is a single line. The replacement works on a copy, because replace changes
    // the string in place and the second text still needs the line breaks.
    if (const auto& SetTexts = EditModeServices().SetGroupActionTexts)
        SetTexts(QString(MainText).replace(QStringLiteral("\r\n"), QStringLiteral(" ")),
                 MainText + QStringLiteral("\r\n") + SecondLine, ImageIndex);
}

// ---------------------------------------------------------------------------
// Drag and drop
// ---------------------------------------------------------------------------

void TCommandListmanager::SetDragDropProcessing(bool Value) {
    FDragDropProcessing = Value;
    TMehrSpurControlSelection* Control = SelectionControl();
    // Applies whether Value is true or false: without a dragged file name, commands in progress
    // and the actual command are dropped. With a name set, both are kept.
    if (Control && Control->Actual_DragDropFileName().isEmpty()) {
        ClearCommandsInProgress(nullptr, false);
        SetActualCommand(nullptr);
    }
}
