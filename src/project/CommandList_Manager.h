#pragma once
// The command-list manager of one project: it owns every command of the
// project, keeps the command lists and the helper lists, and is the one entry
// through which timeline, devices, mixer, editors, project file and network
// code reach the commands.
//
// Access: every operation takes the project's command access itself, shared
// for reading and exclusive for changes, nested freely. The main thread waits
// without limit; other threads pass a short or zero time-out and skip their
// step when refused. Changes only mark lists stale; the outermost exclusive
// release (or the resume of suspended updates) rebuilds them once.

#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList.h"
#include "project/CommandListKeeper.h"
#include "project/CustomCommand.h"
#include "project/PositionAreas.h"
#include "project/ProjectServices.h"
#include "services/MediaSourcesServices.h"
#include "services/TransportServices.h"
#include "services/WindowLayerServices.h"

#include <QPoint>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TCommandListmanager;

// The stored type ID of the visual track's load-object command class.
constexpr int LoadObjectCommandTypeID = 13;

// An edit that changes more commands than this suspends updates while it runs.
extern int UpdateCommandsSuspendLimit;

// What the manager asks of the project that owns it; the project implements it.
class TCustomMehrSpurProjekt {
public:
    virtual ~TCustomMehrSpurProjekt() = default;
    // The attached multitrack control; null while none is attached and while it
    // is being destroyed.
    virtual TBaseCustomMehrSpurControl* MehrSpurControl() const = 0;
    virtual QString ProjektDateiName() const = 0;
};

// The modal result "OK" of the time-out message box.
constexpr int CommandListMessageBoxOK = 1;

// What selection asks of the project's multitrack control beyond
// TBaseCustomMehrSpurControl. The timeline's multitrack control implements it;
// the operations that need the control do nothing for a control without it.
class TMehrSpurControlSelection {
public:
    virtual ~TMehrSpurControlSelection() = default;
    // The largest position of the timeline.
    virtual int64_t MaxPosition() = 0;
    // Ends (false) the "Quick-Edit" hold of the mouse-edit mode.
    virtual void SetMehrSpurModusOnHold(bool Value) = 0;
    // The track of a track class and address becomes the current track.
    virtual void SetActualSpurControlOfClassAndAddress(const TClassRef& SpurClass, int Address) = 0;
    // The edit mode is the locked one (no editing).
    virtual bool SpurBearbeitungsModusLocked() = 0;
    // The file being dragged onto the timeline (empty: none).
    virtual QString Actual_DragDropFileName() = 0;
    // The mouse is over a track and the user marker lies less than 2 pixels
    // from it; Position is the marker's position then.
    virtual bool UserMarkerAtMouse(int64_t& Position) = 0;
};

// What snapping asks of the project's multitrack control beyond
// TBaseCustomMehrSpurControl. The timeline's multitrack control implements it;
// without it nothing snaps. Tracks are counted in the control's track order.
class TMehrSpurControlSnapping {
public:
    virtual ~TMehrSpurControlSnapping() = default;
    virtual int64_t Locator() = 0;
    virtual int64_t UserMarkerPosition() = 0;
    // The user marker is shown (a control without one: never).
    virtual bool UserMarkerVisible() { return false; }
    // The index of the current track; -1 without one.
    virtual int ActualSpurControlIndex() = 0;
    virtual int GetTrackCount() = 0;
    // The command lists the track at TrackIndex shows (its class's
    // UsedCommandList with the track's address); entries may be null.
    virtual int UsedCommandListCount(int TrackIndex) = 0;
    virtual TCommandList* UsedCommandList(int TrackIndex, int Index) = 0;
};

// What mouse editing asks of the project's multitrack control beyond
// TBaseCustomMehrSpurControl: its mode, the undo step of a drag, its current
// track, and its tracks for moved commands. The timeline's multitrack control
// implements it; without it the manager creates no tracks and never holds a mode.
class TMehrSpurControlInProgress {
public:
    virtual ~TMehrSpurControlInProgress() = default;
    // The current mouse-edit mode and its "Quick-Edit" hold.
    virtual TMehrSpurmodus MehrSpurModus() = 0;
    virtual bool MehrSpurModusOnHold() = 0;
    // The running mouse edit is stored as one undo step when it ends.
    virtual void SetMerkeUndoVersion(bool Value, bool IfMerkeThenSetSelectedCommandWasEdited) = 0;
    // The running edit changed the selected command since its last undo
    // step; the reset starts the memo anew and keeps the command remembered.
    virtual bool SelectedCommandWasEdited() { return false; }
    virtual void ResetSelectedCommandWasEdited() {}
    // The current track (null: none).
    virtual TBaseCustomSpurControl* ActualSpurControl() = 0;
    // The track of exactly that class and address; with CreateIfNotExist and
    // an address of the class's range it is added, addressed and enabled.
    virtual TBaseCustomSpurControl* TrackOfClassAndAddress(const TClassRef& SpurClass, int Address,
                                                           bool CreateIfNotExist) = 0;
    // Inserts a track of the class with the next free address (Nr -1:
    // append); answers its address, -1 when none can be added.
    virtual int AddTrack(int Nr, const TClassRef& SpurControlClass, bool ScrollIn, bool EnableTrack) = 0;
    virtual bool Visible() = 0;
    virtual void SetVisible(bool Value) = 0;
    // The track container lays the tracks out again.
    virtual void RelayoutTracks() = 0;
};

// The undo-step text of each mouse-edit mode.
constexpr int MehrSpurModusCount = msmMirevoObjectLoadObject_Move_StreamingMedia_Volume + 1;
extern const char* const MehrSpurModusNames[MehrSpurModusCount];

// --- search records ------------------------------------------------------------

struct TCommandsSearchStruct {
    int SearchedIndex = -1;
    int SearchedCommandList_CommandIndex = -1;
    TCommandList* SearchedCommandList = nullptr;
    TCommandListSearchStruct SearchedCLSS;
    int ThreadIndex = 0;
};

struct TSelCommandSearchStruct {
    const TCustomCommandClass* SearchCommandClass = nullptr;
    int SearchIndex = 0;
};

// Repaints the positions Pos1..Pos2 of the tracks of a track class (null: any)
// and address (below 0: any) for the commands of a class (null: all).
using TRePaintAreaEvent = std::function<void(int64_t Pos1, int64_t Pos2, const TClassRef* SpurClass, int Address,
                                             const TCustomCommandClass* CommandClass)>;

// --- commands in progress ----------------------------------------------------

// What a drag does to one command.
enum TCommandsInProgressAction { cipaNull, cipaMoveCommand, cipaMoveStartZeit, cipaMoveDauer, cipaIsDropTarget };

struct TCommandsInProgressSearchArea {
    std::unique_ptr<TCommandsInProgressSearchArea> NextSearchArea;
    TCommandsInProgressAction Action = cipaNull;
};

// One command of the in-progress set.
class TCommandsInProgressObject {
public:
    explicit TCommandsInProgressObject(TCustomCommand* aCommand) : Command(aCommand) {}

    TCustomCommand* Command;
    TCustomCommand* ReferenceCommand = nullptr;
    TCommandsInProgressAction Action = cipaNull;
    std::unique_ptr<TCommandsInProgressSearchArea> SearchArea;
    bool MoveAddressAllowed = false;
    TCommandCheckPositionData CheckPositionData;
};

// --- the manager -----------------------------------------------------------------

class TCommandListmanager : public TCustomCommandListmanager, public TCommandScaler {
public:
    explicit TCommandListmanager(TCustomMehrSpurProjekt* AOwner);
    ~TCommandListmanager() override;
    TCommandListmanager(const TCommandListmanager&) = delete;
    TCommandListmanager& operator=(const TCommandListmanager&) = delete;

    TCustomMehrSpurProjekt* ParentMehrSpurProjekt() const { return FParentMehrSpurProjekt; }
    TCustomMehrSpurProjekt* MehrSpurProjekt() const { return FParentMehrSpurProjekt; }
    // The project's multitrack control, null without one.
    TBaseCustomMehrSpurControl* MehrSpurControl() const;
    // The multitrack control when it offers what selection needs.
    TMehrSpurControlSelection* SelectionControl() const;

    // --- access ------------------------------------------------------------------
    bool Enter_CS_CommandListManager(bool ExclusiveAccess, uint32_t aTimeOut) override;
    void Leave_CS_CommandListManager(bool ExclusiveAccess) override;
    // The exclusive access held by the calling thread over a loop of its own
    // (the read of a project's commands, the rebuild's walk), made by a
    // thread that holds it already. That thread's entries and leaves of this
    // manager's access inside the scope are answered without the lock: each
    // would only be one more level of the access the thread holds, which no
    // other thread sees. An entry still open when the scope ends is taken
    // from the lock then, and a leave of an access taken before the scope
    // goes to the lock. Scopes nest; nothing is held when the thread does
    // not get the access at once (Granted).
    class THeldAccess {
    public:
        explicit THeldAccess(TCommandListmanager& Manager);
        ~THeldAccess();
        THeldAccess(const THeldAccess&) = delete;
        THeldAccess& operator=(const THeldAccess&) = delete;
        bool Granted() const { return FGranted; }

    private:
        friend class TCommandListmanager;
        TCommandListmanager& FManager;
        THeldAccess* FOuter = nullptr;
        const TCustomCommandListmanager* FOuterManager = nullptr;
        bool FGranted = false;
        // Entries answered inside the scope and not left yet.
        int FExclusiveEntries = 0;
        int FSharedEntries = 0;
    };
    // Enter without limit, bring the lists up to date, reset the record.
    bool InitCommandsAccess(TCommandsSearchStruct& SearchStruct, bool ExclusiveAccess);
    void ReleaseCommandsAccess(TCommandsSearchStruct& SearchStruct, bool ExclusiveAccess);
    // The calling thread created the manager.
    bool HasExclusiveCommandListAccess() const;
    bool AllowCommandsAccess_Mode() override;
    bool UpdateCommands_Mode() override { return FUpdateCommands_Mode.load() == 0; }
    // false suspends updates, true resumes them; the resume that ends the last
    // suspension rebuilds the lists and runs the reload check.
    void SetUpdateCommands_Mode(bool Value);
    bool UpdateLists_Rekursion() const { return FUpdateLists_Rekursion.load(); }
    bool RecalcAllRekursion() override { return FKeeperOfCommandListKeeper->RecalcAllRekursion(); }
    bool IsDestroying() override { return FIsDestroying.load(); }
    bool HasMehrSpurControl() override { return MehrSpurControl() != nullptr; }
    TCommandListmanager* ProjectCommandListmanager() override { return this; }

    // --- commands and lists ----------------------------------------------------
    TCustomCommand* BaseUniqueCommand();
    TCustomCommand* CommandByGUID(int Command_GUID);
    TCustomCommand* FindCommandInGUIDList(int aCommandGUID);
    int NewCommandGUID() override;
    // Index 0 or no LastCommandFound: the first command; else its successor.
    TCustomCommand* Commands(int Index, TCustomCommand*& LastCommandFound);
    // Index 0 restarts at the first list; every call answers the next command
    // of the lists, null after the last.
    TCustomCommand* Commands(int Index, TCommandsSearchStruct& SearchStruct);
    TCustomCommand* FindFirstCommand(TCommandsSearchStruct& SearchStruct);
    // Inline: a walk over every command (a save, a count) calls it once a
    // command, and leaves the list's code only at the end of each list.
    TCustomCommand* FindNextCommand(TCommandsSearchStruct& SearchStruct) {
        ++SearchStruct.SearchedIndex;
        ++SearchStruct.SearchedCommandList_CommandIndex;
        while (SearchStruct.SearchedCommandList) {
            if (TCustomCommand* Command =
                    SearchStruct.SearchedCommandList->GetCommand(SearchStruct.SearchedCommandList_CommandIndex))
                return Command;
            SearchStruct.SearchedCommandList = FindNextCommandList(SearchStruct.SearchedCLSS);
            SearchStruct.SearchedCommandList_CommandIndex = 0;
        }
        return nullptr;
    }
    TCommandList* FindFirstCommandList(TCommandListSearchStruct& SearchStruct);
    TCommandList* FindNextCommandList(TCommandListSearchStruct& SearchStruct);
    TCommandList* GetCommandList(const TCustomCommandClass& ACommandClass, int AAddress, bool CreateIt) override;
    TCommandList* GetCommandListForCommand(TCustomCommand* ACommand, bool CreateIt);
    // With a class: the commands of that class or derived from it; else the
    // cached count. 0 without access.
    int CommandsCount(const TCustomCommandClass* aCommandClass);
    // A walk over the commands may meet one marked deleted: one was deleted
    // since the lists' last rebuild, or a rebuild runs (it takes the mark
    // before it frees them).
    bool CommandsMayBeMarkedDeleted() const { return FCommandsWereDeleted.load() || FUpdateLists_Rekursion.load(); }
    int64_t MaxPositionInProjekt(bool UpdateAnyway);
    TCustomCommand* LastCommandOfClassAndAddressAtPosition(const TCustomCommandClass& aCommandClass, int aAddress,
                                                           int64_t aPosition);
    bool GetLastCommandBeforeAreaFor(const TCustomCommandClass& aCommandClass, int aAddess, int64_t SearchPosition,
                                     TCustomCommand*& ResultCommand);
    bool NoCommandsInAreaFor(const TCustomCommandClass& aCommandClass, int aAddess, int64_t MinPos, int64_t MaxPos,
                             bool IncludingDauer, TCustomCommand* CommandToIgnore);
    bool GetMinStartZeitAndAddressForTrackType(int64_t* Min_StartZeit, int& Min_Address,
                                               TBaseCustomSpurControl* BaseTrack, bool OnlySelected);
    bool CommandsAddressesChanged_Reset();
    void ContainsASCs_Reset();
    void InvalidateAllCalculatedPositions();
    // InvalidateAllCalculatedPositions by a scope whose suspension of the
    // updates ends right after (the last one): the rebuild of the lists at
    // that end, when it gives each command its list, marks each command as
    // it comes to it, not in a walk of its own before. Any rebuild that does
    // not walk the commands marks them all at its end.
    void InvalidateAllCalculatedPositionsBeforeResume();
    // The requested positions of every command become its effective ones;
    // always false.
    bool FitPositionsToPossiblePositions_All();
    // The same for the selected commands and the unselected command before
    // each of them; true when any command changed.
    bool FitPositionsToPossiblePositions_Selected();
    void RePaintAreaInTracks(int64_t Pos1, int64_t Pos2, const TCustomCommandClass* ACommandClass, int AAddress);
    void RePaintAreaInTracks(int64_t Pos1, int64_t Pos2, const TClassRef* ASpurClass, int AAddress,
                             const TCustomCommandClass* ACommandClass);
    TKeeperOfCommandListKeeper* KeeperOfCommandListKeeper() const { return FKeeperOfCommandListKeeper.get(); }

    // --- change tags -------------------------------------------------------------
    void IncLastChangedTag() override { ++FLastChangedTag; }
    void IncCommandParametersLastChangedTag() { ++FCommandParametersLastChangedTag; }
    int LastChangedTag() const { return FLastChangedTag.load(); }
    int CommandParametersLastChangedTag() const { return FCommandParametersLastChangedTag.load(); }
    int CommandInProgressLastChangedTag() const { return FCommandInProgressLastChangedTag.load(); }

    // --- list rebuild ------------------------------------------------------------
    // True when a rebuild ran.
    bool UpdateLists(bool Refresh, bool Ignore_UpdateCommands_Mode);
    void DeleteAllCommands(bool UpdateListsAfterwards);
    bool CheckWhichCommandListsContainsSelectedCommands(bool ForcedUpdate);
    void MoveSelectedCommands_KeepConnections_Prepare(bool /*Reset*/) {}
    bool CheckForReload_MissedInUpdateCommands_Mode_OFF_InProgress() const {
        return FCheckForReload_MissedInUpdateCommands_Mode_OFF_InProgress.load();
    }
    void SetNeeds(TCommandListmanagerNeeds Need) override;

    // --- selection, actual command, groups ---------------------------------------
    TCustomCommand* ActualCommand() override;
    void SetActualCommandDirect(TCustomCommand* aCommand) override { FActualCommand = aCommand; }
    TCustomCommand* SelectedCommand() override;
    void SetSelectedCommandDirect(TCustomCommand* aCommand) override { FSelectedCommand = aCommand; }
    // A deleted command counts as null; fires OnActualCommandChanged.
    void SetActualCommand(TCustomCommand* Value);
    void SetSelectedCommand(TCustomCommand* Value);
    // Select and UnSelect spread to the command's group unless single mode is on.
    void Select(TCustomCommand* aCommand) override;
    void UnSelect(TCustomCommand* aCommand) override;
    // Commands of exactly the excluded class (null: none) stay selected.
    void UnSelectAll(const TCustomCommandClass* CommandClassToExcludeFromDESELECT);
    // The commands on selected tracks (of the class when given), else all.
    void SelectAll(const TCustomCommandClass* CommandType);
    // Rubber-band selection of the commands between the two positions.
    void SelectAllInArea(int64_t APosLeft, int64_t APosRight);
    // Both bring a stale selected list up to date first.
    int SelectedCommandsCount();
    TCustomCommand* GetSelectedCommands(int Index);
    bool SelectedCommandsAvail() const { return !FSelectedCommandsList.IsEmpty(); }
    // The selected commands of a class or derived from it.
    TCustomCommand* FindFirstSelectedCommand(const TCustomCommandClass* CommandClass,
                                             TSelCommandSearchStruct& SearchStruct);
    TCustomCommand* FindNextSelectedCommand(TSelCommandSearchStruct& SearchStruct);
    int SelectedCommandsClassTypesCount() const { return static_cast<int>(FSelectedCommandsClassTypesList.size()); }
    // TCustomCommand for an index out of range.
    const TCustomCommandClass& SelectedCommandsClassTypes(int Index) const;
    int SelectedCommandsClassTypesNumberOfClassType(const TCustomCommandClass& CommandClassType) const;
    bool SelectedCommandsClassTypesOnlyContainsClassTypes(const std::vector<const TCustomCommandClass*>& Classes) const;
    int64_t SelectedCommands_MaxPosition(int64_t Default);
    int64_t SelectedCommands_MinPosition(int64_t Default);
    int64_t SelectedCommands_MinStartZeit(int64_t Default);
    void DeleteAllSelected(bool RequestDLG, bool UndoMerken);
    // AddressDiff comes back as the difference applied.
    void Selected_MoveAddress(int& AddressDiff, TBaseCustomSpurControl* BaseTrack, bool DoCheckConnections);
    // *StartZeitDiff comes back as the difference applied.
    void Selected_MoveStartZeit(int64_t* StartZeitDiff);
    bool CanGroup();
    bool IsSelectedAGroup();
    bool CanUnGroup() { return IsSelectedAGroup(); }
    void BuildGroup(bool Undo_Merken, const QString& Undo_Descr);
    void UnGroup();
    void TotalUnGroup();
    bool GetMinMaxGroupIDs(int& Min_GroupID, int& Max_GroupID, bool OnlySelected);
    TCustomCommand* FindFirstGroupedCommand(TCustomCommand* aCommand, TSortedCommandListSearchStruct& SearchStruct,
                                            bool FindUngroupedCommands);
    TCustomCommand* FindNextGroupedCommand(TSortedCommandListSearchStruct& SearchStruct);
    // Refreshes the texts of the main window's group action when due.
    void Ausgabe_Hinweistext();
    // Running indexes (along the chain of all commands) of the selected commands.
    void SaveSelectedState(std::vector<int>& List);
    void RestoreSelectedState(const std::vector<int>& List);
    bool DragDropProcessing() const { return FDragDropProcessing; }
    void SetDragDropProcessing(bool Value);
    bool DragDropDropping() const { return FDragDropDropping; }
    void SetDragDropDropping(bool Value) { FDragDropDropping = Value; }
    // Merged areas of the selected commands, and of the commands in progress
    // (filled by the multitrack control).
    TInt64AreasSortedList& SelectedAreasList() { return FSelectedAreasList; }
    TInt64AreasSortedList& CommandsInProgressAreasList() { return FCommandsInProgressAreasList; }
    // The selected list as the last rebuild left it (no rebuild here).
    TSingleCommandList& SelectedCommandsList() { return FSelectedCommandsList; }
    // Decimal class type ID -> number of selected commands of that class.
    const std::map<QString, int>& SelectedCommandsClassTypesList() const { return FSelectedCommandsClassTypesList; }
    TGroupedCommandList& GroupedCommandList() { return FGroupedCommandList; }

    // --- commands in progress ------------------------------------------------------
    int CommandsInProgressCount() override;
    TCustomCommand* CommandInProgress(int Index) override;
    void RemoveCommandInProgress(TCustomCommand* aCommand) override;
    // Ends a mouse edit: empties the set (without a new owner the scaling ends
    // too); NewOwner becomes the owner. Not Forced, a held mode keeps the set.
    void ClearCommandsInProgress(TCustomCommand* NewOwner, bool Forced);
    TCustomCommand* CommandsInProgressOwner() const { return FCommandsInProgressOwner; }
    // cipaNull, false or nothing outside 0..count-1.
    TCommandsInProgressAction GetCommandsInProgressAction(int Index);
    bool GetCommandsInProgressMoveAddressAllowed(int Index);
    void SetCommandsInProgressMoveAddressAllowed(int Index, bool Value);
    bool IsCommandInProgress(TCustomCommand* aCommand) const;
    bool IsCommandsInProgressOwner(TCustomCommand* aCommand) const;
    // Only while an owner is set. True when the command joined the set or its
    // action changed (a command whose start and end both move is moved whole).
    bool AddCommandInProgress(TCustomCommand* aCommand, TCommandsInProgressAction aAction, bool AddAreaAction);
    void RefreshCommandsInProgress();
    // One mouse movement of a drag: limits the deltas so that no command runs
    // into one that stays put and applies them; false when BaseCommand is not
    // the owner, the set is empty or the mode moves nothing.
    bool ProcessCommandsInProgress(TCustomCommand* BaseCommand, TMehrSpurmodus aMehrSpurModus, int64_t& DeltaX,
                                   int& DeltaY, int64_t& DeltaX_Total);
    void SelectAllCommandsInProgress(bool UnselectIfExisting);
    // Adds the tracks the selected commands and/or the commands in progress need.
    void AutoCreateAndEnableTracks(bool CheckSelectedCommands, bool CheckCommandsInProgress);

    // --- scaling ---------------------------------------------------------------------
    void Scaler_Init(TScalerMode NewScaler_Mode, bool DontShowScaleAreas,
                     bool BuildCommandsInProgressListAnUndoMerkenIfActualCommanIsLoadObjectCommand);
    void Scaler_Reset();
    // A negative AreaStart or AreaEnd stands for the initial value.
    void Scaler_SetData(int64_t AreaStart_Init, int64_t AreaEnd_Init, bool MoveAreaStart, int64_t AreaStart,
                        int64_t AreaEnd);
    void Scaler_SetDeltaX(int64_t DeltaX);
    bool Scaler_SetScaling(int64_t DestStart, int64_t DestEnd, bool InvalidateTracks);
    bool Scaler_CheckScaleFactor();
    bool Scaler_MoveAreaStart() const { return FScalerData.Scaler_MoveAreaStart; }
    void SetScaler_Mode(TScalerMode Value) { FScalerMode = Value; }
    void SetScaler_Action(TScalerAction Value) { FScalerAction = Value; }
    void SetScaler_ScaleStartZeitOnly(bool Value) { FScalerScaleStartZeitOnly = Value; }
    bool Scaler_DontShowScaleAreas() const { return FScaler_DontShowScaleAreas; }
    void SetScaler_DontShowScaleAreas(bool Value) { FScaler_DontShowScaleAreas = Value; }
    bool Scaler_SingleMode() const { return FScaler_SingleMode; }
    bool Scaler_Active() const { return FScalerActive; }
    // TCommandScaler
    TScalerMode Scaler_Mode() override { return FScalerMode; }
    TScalerAction Scaler_Action() override { return FScalerAction; }
    bool Scaler_ScaleStartZeitOnly() override { return FScalerScaleStartZeitOnly; }
    const TScalerData& Scaler_Data() override { return FScalerData; }
    int64_t Scaler_Scale(int64_t aPos, bool DoPartialScale, bool* MovedMosition) override;
    bool Scaler_CheckPositionForCommand(TCustomCommand* CheckCommand, int64_t CheckPosition, int64_t InitPosition,
                                        bool TrueAdjustScale_FalseAdjustMove, int64_t OffsetPosition,
                                        int64_t MinPosPossible, int64_t MaxPosPossible) override;
    TCommandScalerData* FirstCommandScalerDataObject() override { return FFirstCommandScalerDataObject; }
    void SetFirstCommandScalerDataObject(TCommandScalerData* Data) override { FFirstCommandScalerDataObject = Data; }

    // --- multitrack control --------------------------------------------------------
    void ContainsSelectedCommandsNeedsUpdate() override;
    void ContainsASCsNeedsUpdate() override;

    // Set by the multitrack control.
    TRePaintAreaEvent OnRePaintAreaInTracks;
    // Called with the manager when the actual command changes (not while
    // updates are suspended).
    std::function<void(TCommandListmanager* Sender)> OnActualCommandChanged;
    // Filled by the undo manager: stores one undo step (unset: none).
    std::function<void(const QString& Infos, bool IsBeforeAction, bool SetDirty, bool SaveAsDeleted)> OnUndoMerken;
    // Selection adds to the existing selection.
    bool MultiSelect = false;
    // The selection hint and the project title must be refreshed.
    std::atomic<bool> NeedsUpdate_HinweisText{false};
    std::atomic<bool> NeedsDisplayTitel{false};

    // --- snapping, used files and the idle pass -----------------------------------
    // NewPosition moved onto the locator, the user marker, a scale edge or a
    // command edge within SnapRangePixels (at least 1); OldPosition is unused.
    int64_t SnapPos(TCustomCommand* ACommand, int64_t NewPosition, int64_t OldPosition, float SamplesPerPixel,
                    bool ExcludeSelected, bool ExcludeCommandsInProgress, int SnapRangePixels);
    void ForceRecalcCommandsWithUsedFilesList();
    // The commands that use files, and every full file name they use (sorted,
    // without case); null, 0 and empty without access.
    TCustomCommand* GetCommandsWithUsedFiles(int Index);
    int CommandsWithUsedFilesCount();
    QStringList UsedFilesList();
    // Replaces a missing file's name by an existing used file of that name.
    bool SearchFileNameInUsedFiles(QString& aCompleteFileName);
    void ForceScanAndUpdateAllFilesInCommandsWithUsedFilesList(int64_t NextTimeToCheck);
    bool ScanForChangedFilesInProgress();
    // The periodic work; IdleTime is the master clock in ms.
    void IdleAction(int64_t IdleTime);

    // --- GUID index (what the commands keep up to date) ----------------------------
    void RaiseNextFreeCommandGUID(int aCommandGUID) override;
    TCommandScaler* Scaler() override { return this; }
    TCustomCommand* CommandGUIDList_Find(int aCommandGUID) override;
    bool CommandGUIDList_Insert(TCustomCommand* aCommand) override;
    // Room for Count more commands in the GUID index (a project about to load them).
    void CommandGUIDList_Reserve(size_t Count) { FCommandGUIDList.Reserve(Count); }
    // The index for a held lock over a run of commands read
    // (TGUIDbasedCommandList::THeldLock).
    TGUIDbasedCommandList& CommandGUIDList() { return FCommandGUIDList; }
    void CommandGUIDList_Delete(int aCommandGUID) override;
    void CommandGUIDList_Replace(int aCommandGUID, TCustomCommand* aCommand) override;
    TCustomCommand* BaseUniqueCommandPtr() override { return FBaseUniqueCommandPtr.load(); }
    // The chain is changed under the exclusive access only (its links are
    // plain pointers): its entry and length need no locked exchange, which
    // would wait for every store of the command just made before it (the
    // read of a project links one command after the other).
    void SetBaseUniqueCommandPtr(TCustomCommand* aCommand) override {
        FBaseUniqueCommandPtr.store(aCommand, std::memory_order_release);
    }
    void ChainLengthChanged(int Delta) override {
        FChainLength.store(FChainLength.load(std::memory_order_relaxed) + Delta, std::memory_order_release);
    }

private:
    void ExclusiveAccessLeft();
    // The entry and the leave through the thread access manager, for a
    // thread not holding a THeldAccess of this manager (kept out of line:
    // the held path then saves no registers).
    [[gnu::noinline]] bool EnterSharedOrExclusive(bool ExclusiveAccess, uint32_t aTimeOut);
    [[gnu::noinline]] void LeaveSharedOrExclusive(bool ExclusiveAccess);
    // The rebuild test of UpdateLists.
    bool ListsNeedRebuild(bool Refresh);
    // One walk of the chain for both the group and the selection rebuild,
    // when both are due: the live commands that have group IDs, those that
    // are selected (in chain order), and how many live commands there are.
    struct TChainScan {
        std::vector<TCustomCommand*> Grouped;
        std::vector<TCustomCommand*> Selected;
        int Count = 0;
        // Live commands of this class (none: not counted), for the reload
        // check that follows the rebuild.
        const TCustomCommandClass* CountedClass = nullptr;
        int CountOfClass = 0;
        // The class of the command taken last and whether it is of the
        // counted class: the commands of a run mostly share their class, and
        // the test walks the class's parents.
        const TCustomCommandClass* LastClass = nullptr;
        bool LastClassCounted = false;
        // What ScanChain takes of one live command.
        void Take(TCustomCommand* Command);
    };
    void ScanChain(TChainScan& Scan);
    // InvalidateAllCalculatedPositions' marks of one command; Marked is set
    // when the manager is to be told.
    void InvalidateCalculatedPositionsOf(TCustomCommand* Command, bool Tell, bool& Marked);
    // UpdateLists; when its walk that gives each command its list runs, the
    // walk also counts the live commands of *ClassCount's class into it and
    // says so, which spares the reload check a walk of its own.
    struct TClassCount {
        const TCustomCommandClass* Class = nullptr;
        int Count = 0;
        bool Counted = false;
    };
    bool UpdateListsCounting(bool Refresh, bool Ignore_UpdateCommands_Mode, TClassCount* ClassCount);
    // Without a scan each walks the chain itself.
    void RecalcGroupList(const TChainScan* Scan = nullptr);
    void RecalcSelectedLists(const TChainScan* Scan = nullptr);
    // LoadObjects: the count of load-object commands when the rebuild just
    // took it, else it is counted here.
    void CheckForReload_MissedInUpdateCommands_Mode_OFF(const TClassCount* LoadObjects = nullptr);
    // Counts the chain into FCommandsCount.
    int RecountCommands();
    QString ProjectNameForLog() const;
    void MerkeUndoStep(const QString& Infos, bool IsBeforeAction, bool SaveAsDeleted);
    // Repaints the command's area on its tracks.
    void RefreshCommand(TCustomCommand* aCommand);
    // Sets or clears one command's flag, without its group.
    void SetSelectedFlag(TCustomCommand* aCommand, bool Value, bool Repaint);
    // Brings a stale selected list up to date: UpdateLists, or the selected
    // lists alone where UpdateLists cannot run.
    void EnsureSelectedListCurrent(bool Ignore_UpdateCommands_Mode);
    bool SingleModeActive() const;
    // The multitrack control when it offers what mouse editing needs.
    TMehrSpurControlInProgress* InProgressControl() const;
    // The move limits of one drag step; true when a command may pass a neighbour.
    bool LimitMoveDeltaX(int64_t& DeltaX);
    // Adjusts the scaling so that a checked position lands on Limit.
    bool AdjustScalerToLimit(int64_t Limit, int64_t CheckPosition, int64_t InitPosition,
                             bool TrueAdjustScale_FalseAdjustMove, int64_t OffsetPosition);

    TCustomMehrSpurProjekt* FParentMehrSpurProjekt;
    // Readers under shared access move it to the first command as well.
    std::atomic<TCustomCommand*> FBaseUniqueCommandPtr{nullptr};
    // The commands in the chain, deleted ones included.
    std::atomic<int> FChainLength{0};
    std::atomic<int> FLastChangedTag{0};
    std::atomic<int> FCommandParametersLastChangedTag{0};
    std::atomic<bool> FUpdateLists_Rekursion{false};
    std::atomic<bool> FNeedsRecalcCommandsCount{false};
    std::atomic<int> FCommandsCount{0};
    std::atomic<bool> FNeedsGetParentCommandListsForAllCommands{false};
    // InvalidateAllCalculatedPositions is left to the next rebuild.
    std::atomic<bool> FInvalidateAllAtRebuild{false};
    std::atomic<bool> FCommandsWereDeleted{false};
    std::atomic<bool> FNeedsRecalcGroupList{false};
    TGroupedCommandList FGroupedCommandList;
    std::atomic<bool> FNeedsRecalcSelectedList{false};
    std::atomic<bool> FNeedsRecalcSelectedAreasList{false};
    TSingleCommandList FSelectedCommandsList;
    std::map<QString, int> FSelectedCommandsClassTypesList;
    TInt64AreasSortedList FSelectedAreasList;
    TInt64AreasSortedList FCommandsInProgressAreasList;
    bool FDragDropProcessing = false;
    bool FDragDropDropping = false;
    std::atomic<bool> FNeedsRecalcCommandsWithUsedFilesList{false};
    TSingleCommandList FCommandsWithUsedFilesList;
    std::unique_ptr<TKeeperOfCommandListKeeper> FKeeperOfCommandListKeeper;
    std::atomic<int> FUpdateCommands_Mode{0};
    std::atomic<bool> FCommandsAddressesChanged{false};
    std::atomic<int64_t> FMaxPositionInProjekt{0};
    std::atomic<bool> FNeedsUpdateMaxPositionInProjekt{false};
    // The in-progress set: the decimal text of the command's address -> its object.
    std::map<QString, std::unique_ptr<TCommandsInProgressObject>> FCommandsInProgress;
    TCustomCommand* FCommandsInProgressOwner = nullptr;
    std::atomic<int> FCommandInProgressLastChangedTag{0};
    TScalerMode FScalerMode = smScaleAll;
    TScalerAction FScalerAction = saCheckSelected;
    bool FScalerScaleStartZeitOnly = false;
    bool FScalerActive = false;
    bool FScaler_DontShowScaleAreas = false;
    bool FScaler_SingleMode = false;
    TCommandScalerData* FFirstCommandScalerDataObject = nullptr;
    TScalerData FScalerData;
    // One thread at a time decides whether the lists need a rebuild.
    std::mutex CS_CheckRekursion;
    uint32_t MasterThreadID;
    TCustomCommand* FActualCommand = nullptr;
    TCustomCommand* FSelectedCommand = nullptr;
    std::atomic<int> FNextFreeCommandGUID{1};
    TGUIDbasedCommandList FCommandGUIDList;
    std::atomic<int> FWithinExclusiveAccessAreaCounter{0};
    std::atomic<bool> FIsDestroying{false};
    std::atomic<bool> FCheckForReload_MissedInUpdateCommands_Mode_OFF_InProgress{false};
    std::atomic<bool> FNeedsUpdateCommandsWithUsedFilesLists{false};

    // The used-file lists, their folder watch and the changed-file scan
    // (CommandList_Manager_Snapping.cpp).
    struct TUsedFilesState;
    struct TUsedFilesStateDeleter {
        void operator()(TUsedFilesState* State) const;
    };
    static TUsedFilesState* NewUsedFilesState();
    std::unique_ptr<TUsedFilesState, TUsedFilesStateDeleter> FUsedFiles{NewUsedFilesState()};
    TMehrSpurControlSnapping* SnappingControl() const;
    void SearchCommandsOfTrack(TMehrSpurControlSnapping& Control, int TrackIndex, TCustomCommand* ACommand,
                               int64_t NewPosition, int64_t Lo, int64_t Hi, bool ExcludeSelected,
                               bool ExcludeCommandsInProgress, int64_t& Result, int64_t& BestDistance);
    void UpdateCommandsWithUsedFilesList();
    void ClearFolderWatchList();
    bool WatchFolder(const QString& Folder);
    void ScanForUsedFoldersChanged();
    void CheckCommandForChangedFiles(TCustomCommand* aCommand);
    void ScanForChangedFiles(int64_t IdleTime);
};

// Suspends the manager's command updates for a scope (when Suspend is true)
// and resumes them on every way out; the resume that ends the last suspension
// runs the pending list update. The one way code of the project model
// suspends updates.
class TSuspendCommandUpdates {
public:
    explicit TSuspendCommandUpdates(TCommandListmanager& Manager, bool Suspend = true)
        : FManager(&Manager), FSuspended(Suspend) {
        if (FSuspended) FManager->SetUpdateCommands_Mode(false);
    }
    ~TSuspendCommandUpdates() { Resume(); }
    TSuspendCommandUpdates(const TSuspendCommandUpdates&) = delete;
    TSuspendCommandUpdates& operator=(const TSuspendCommandUpdates&) = delete;
    // Resumes before the scope ends; the destructor then does nothing.
    void Resume() {
        if (!FSuspended) return;
        FSuspended = false;
        FManager->SetUpdateCommands_Mode(true);
    }

private:
    TCommandListmanager* FManager;
    bool FSuspended;
};
