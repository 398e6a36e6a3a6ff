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

#include "CommandClassRegistry.h"
#include "CommandList.h"
#include "CommandListKeeper.h"
#include "CustomCommand.h"
#include "ProjectServices.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class TCommandListmanager;

// Waiting time of Enter_CS_CommandListManager that never runs out.
constexpr uint32_t CommandAccessNoTimeOut = 0xFFFFFFFFu;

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

// What the manager asks of the subsystems above the project model. They fill
// these entries at start-up; an unset entry does nothing.
struct TCommandListmanagerServices {
    // Media manager: every device forgets its current command (OnlyCommandrelated:
    // only the command-related state).
    std::function<void(bool OnlyCommandrelated)> Reset_Actuals;
    // Media sources: frees the streaming-media objects their commands released.
    std::function<void(bool FreeAll)> FreeReleasedStreamingMediaObjects;
    // Visual commands: the base class of the load-object commands, and their
    // reload of what they missed while updates were suspended (true: reloaded).
    const TCustomCommandClass* CustomLoadObjectCommandClass = nullptr;
    std::function<bool(TCustomCommand* LoadObjectCommand)> CheckForReload_MissedInUpdateCommands_Mode_OFF;
    // Main window: the busy panel, its two progress bars (maximum, position)
    // and its label.
    std::function<void(bool Visible)> ProgramBUSY_Show;
    std::function<void(int Max)> ProgramBUSY_SetMax;
    std::function<void(int Position, const QString& Label)> ProgramBUSY_SetProgress;
};

void SetCommandListmanagerServices(const TCommandListmanagerServices& Services);
const TCommandListmanagerServices& CommandListmanagerServices();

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

// The neighbours of a command in progress.
struct TCommandCheckPositionData {
    int64_t PrevCommandMaxPos = 0;
    int64_t NextCommandMinPos = 0;
    TCustomCommand* PrevCommand = nullptr;
    TCustomCommand* NextCommand = nullptr;
};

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

class TCommandListmanager : public TCustomCommandListmanager {
public:
    explicit TCommandListmanager(TCustomMehrSpurProjekt* AOwner);
    ~TCommandListmanager() override;
    TCommandListmanager(const TCommandListmanager&) = delete;
    TCommandListmanager& operator=(const TCommandListmanager&) = delete;

    TCustomMehrSpurProjekt* ParentMehrSpurProjekt() const { return FParentMehrSpurProjekt; }
    TCustomMehrSpurProjekt* MehrSpurProjekt() const { return FParentMehrSpurProjekt; }
    // The project's multitrack control, null without one.
    TBaseCustomMehrSpurControl* MehrSpurControl() const;

    // --- access ------------------------------------------------------------------
    bool Enter_CS_CommandListManager(bool ExclusiveAccess, uint32_t aTimeOut) override;
    void Leave_CS_CommandListManager(bool ExclusiveAccess) override;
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
    TCustomCommand* FindNextCommand(TCommandsSearchStruct& SearchStruct);
    TCommandList* FindFirstCommandList(TCommandListSearchStruct& SearchStruct);
    TCommandList* FindNextCommandList(TCommandListSearchStruct& SearchStruct);
    TCommandList* GetCommandList(const TCustomCommandClass& ACommandClass, int AAddress, bool CreateIt) override;
    TCommandList* GetCommandListForCommand(TCustomCommand* ACommand, bool CreateIt);
    // With a class: the commands of that class or derived from it; else the
    // cached count. 0 without access.
    int CommandsCount(const TCustomCommandClass* aCommandClass);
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
    void Select(TCustomCommand* aCommand) override;
    void UnSelect(TCustomCommand* aCommand) override;
    // The selected list as the last rebuild left it (no rebuild here).
    TSingleCommandList& SelectedCommandsList() { return FSelectedCommandsList; }
    // Decimal class type ID -> number of selected commands of that class.
    const std::map<QString, int>& SelectedCommandsClassTypesList() const { return FSelectedCommandsClassTypesList; }
    TGroupedCommandList& GroupedCommandList() { return FGroupedCommandList; }

    // --- commands in progress ------------------------------------------------------
    int CommandsInProgressCount() override;
    TCustomCommand* CommandInProgress(int Index) override;
    void RemoveCommandInProgress(TCustomCommand* aCommand) override;
    // Empties the set; NewOwner becomes the owner.
    void ClearCommandsInProgress(TCustomCommand* NewOwner, bool Forced);
    TCustomCommand* CommandsInProgressOwner() const { return FCommandsInProgressOwner; }

    // --- multitrack control --------------------------------------------------------
    void ContainsSelectedCommandsNeedsUpdate() override;
    void ContainsASCsNeedsUpdate() override;

    // Set by the multitrack control.
    TRePaintAreaEvent OnRePaintAreaInTracks;
    // Selection adds to the existing selection.
    bool MultiSelect = false;
    // The selection hint and the project title must be refreshed.
    std::atomic<bool> NeedsUpdate_HinweisText{false};
    std::atomic<bool> NeedsDisplayTitel{false};

    // --- GUID index (what the commands keep up to date) ----------------------------
    void RaiseNextFreeCommandGUID(int aCommandGUID) override;
    bool CommandGUIDList_Find(int aCommandGUID, int& Index) override;
    TCustomCommand* CommandGUIDList_GetCommand(int Index) override;
    void CommandGUIDList_Insert(int Index, TCustomCommand* aCommand) override;
    void CommandGUIDList_Delete(int Index) override;
    void CommandGUIDList_Replace(int Index, TCustomCommand* aCommand) override;
    TCustomCommand* BaseUniqueCommandPtr() override { return FBaseUniqueCommandPtr.load(); }
    void SetBaseUniqueCommandPtr(TCustomCommand* aCommand) override { FBaseUniqueCommandPtr = aCommand; }

private:
    void ExclusiveAccessLeft();
    // The rebuild test of UpdateLists.
    bool ListsNeedRebuild(bool Refresh);
    void RecalcGroupList();
    void RecalcSelectedLists();
    void CheckForReload_MissedInUpdateCommands_Mode_OFF();
    // Counts the chain into FCommandsCount.
    int RecountCommands();
    QString ProjectNameForLog() const;

    TCustomMehrSpurProjekt* FParentMehrSpurProjekt;
    // Readers under shared access move it to the first command as well.
    std::atomic<TCustomCommand*> FBaseUniqueCommandPtr{nullptr};
    std::atomic<int> FLastChangedTag{0};
    std::atomic<int> FCommandParametersLastChangedTag{0};
    std::atomic<bool> FUpdateLists_Rekursion{false};
    std::atomic<bool> FNeedsRecalcCommandsCount{false};
    std::atomic<int> FCommandsCount{0};
    std::atomic<bool> FNeedsGetParentCommandListsForAllCommands{false};
    std::atomic<bool> FCommandsWereDeleted{false};
    std::atomic<bool> FNeedsRecalcGroupList{false};
    TGroupedCommandList FGroupedCommandList;
    std::atomic<bool> FNeedsRecalcSelectedList{false};
    std::atomic<bool> FNeedsRecalcSelectedAreasList{false};
    TSingleCommandList FSelectedCommandsList;
    std::map<QString, int> FSelectedCommandsClassTypesList;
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
};
