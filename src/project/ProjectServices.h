#pragma once
// What the command model asks of the subsystems above it and of the
// command-list manager that owns its commands.
//
// What the commands ask of the transport, the wave mixer, the command-class
// registry and the main window goes through their provider structs in
// src/services; the helpers below give their neutral answers. The command-list
// manager implements TCustomCommandListmanager.

#include "foundation/Global_SyncThreadAccessManager.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <utility>

class TCustomCommand;
class TCustomCommandClass;
class TCommandList;
class TCommandListmanager;
class TCommandScaler;

// A class of a higher subsystem that a command names (its track control class,
// its device class), identified by this object's address.
struct TClassRef {
    const char* ClassName;
    const TClassRef* ClassParent;

    bool InheritsFrom(const TClassRef& AClass) const;
};

// The base track control class and the base render device class.
extern const TClassRef TCustomSpurControl_ClassRef;
extern const TClassRef TCustom_Device_ClassRef;

// The transport's, and the registry's, answers with their neutral ones, so
// callers never test for unset.
bool Services_GetIsLoading();
bool Services_GetIsProjectLoading();
int64_t Services_PlayPosition();
QString Services_PositionToTimeStr(int64_t Position, bool Shorten);
const TCustomCommandClass* Services_CommandClassFromID(int ID, const TCustomCommandClass* Default);

// What the manager is asked to recalculate or note.
enum TCommandListmanagerNeeds {
    cmnGetParentCommandListsForAllCommands,
    cmnRecalcCommandsCount,
    cmnCommandsWereDeleted,
    cmnUpdateMaxPositionInProjekt,
    cmnRecalcGroupList,
    // Only when the manager's used-files list is not empty (the manager checks).
    cmnRecalcCommandsWithUsedFilesList,
    cmnRecalcSelectedList,
    cmnRecalcSelectedAreasList,
    cmnUpdate_HinweisText,
    cmnCommandsAddressesChanged,
    // The keeper of keepers must check its lists.
    cmnChecking_CommandLists
};

// The command-list manager of one project, as its commands and command lists
// use it. Access is the project's shared/exclusive command access; a refused
// access makes the caller's operation do nothing.
class TCustomCommandListmanager {
public:
    virtual ~TCustomCommandListmanager() = default;

    // Access. aTimeOut in ms, cInfiniteWaitingTime = no limit.
    virtual bool Enter_CS_CommandListManager(bool ExclusiveAccess, uint32_t aTimeOut) = 0;
    virtual void Leave_CS_CommandListManager(bool ExclusiveAccess) = 0;
    // No list rebuild runs and updates are not suspended.
    virtual bool AllowCommandsAccess_Mode() = 0;
    // Updates are not suspended.
    virtual bool UpdateCommands_Mode() = 0;
    // The keeper of keepers rebuilds all lists.
    virtual bool RecalcAllRekursion() = 0;
    virtual bool IsDestroying() = 0;
    // The manager's scale operation, when it runs scalings (null: its
    // commands never scale).
    virtual TCommandScaler* Scaler() { return nullptr; }
    // The project has a multitrack control that is not being destroyed.
    virtual bool HasMehrSpurControl() = 0;
    // The project's own command-list manager behind this interface (null for
    // other managers): a command's repaint asks for it, once per command of
    // a list rebuild, without a cast through the class hierarchy.
    virtual TCommandListmanager* ProjectCommandListmanager() { return nullptr; }

    // Identity.
    virtual int NewCommandGUID() = 0;
    // Raises the next free GUID to at least aCommandGUID (atomically).
    virtual void RaiseNextFreeCommandGUID(int aCommandGUID) = 0;
    // The GUID index: one entry per GUID. Find answers the command filed
    // under the GUID (null: none); Insert files a command under its GUID when
    // that is free (false: the GUID is taken, the entry stays); Delete drops
    // the GUID's entry; Replace hands the GUID's entry over to aCommand.
    virtual TCustomCommand* CommandGUIDList_Find(int aCommandGUID) = 0;
    virtual bool CommandGUIDList_Insert(TCustomCommand* aCommand) = 0;
    virtual void CommandGUIDList_Delete(int aCommandGUID) = 0;
    virtual void CommandGUIDList_Replace(int aCommandGUID, TCustomCommand* aCommand) = 0;

    // The entry into the chain of all commands.
    virtual TCustomCommand* BaseUniqueCommandPtr() = 0;
    virtual void SetBaseUniqueCommandPtr(TCustomCommand* aCommand) = 0;
    // A command joined (+1) or left (-1) the chain.
    virtual void ChainLengthChanged(int /*Delta*/) {}

    // The list of a command class and address, created on request (null for
    // classes that never get lists).
    virtual TCommandList* GetCommandList(const TCustomCommandClass& ACommandClass, int AAddress, bool CreateIt) = 0;

    virtual void SetNeeds(TCommandListmanagerNeeds Need) = 0;
    // The manager's command-list change tag (raised atomically).
    virtual void IncLastChangedTag() = 0;

    // The actual and the selected command; the Direct setters assign without
    // notification.
    virtual TCustomCommand* ActualCommand() = 0;
    virtual void SetActualCommandDirect(TCustomCommand* aCommand) = 0;
    virtual TCustomCommand* SelectedCommand() = 0;
    virtual void SetSelectedCommandDirect(TCustomCommand* aCommand) = 0;
    virtual void Select(TCustomCommand* aCommand) = 0;
    virtual void UnSelect(TCustomCommand* aCommand) = 0;

    // The commands being edited.
    virtual int CommandsInProgressCount() = 0;
    virtual TCustomCommand* CommandInProgress(int Index) = 0;
    // Takes the command out of the set: frees its entry and clears the
    // command's in-progress reference.
    virtual void RemoveCommandInProgress(TCustomCommand* aCommand) = 0;

    // The project's multitrack control: the marks of the tracks holding
    // selected commands, or commands being edited, are stale.
    virtual void ContainsSelectedCommandsNeedsUpdate() = 0;
    virtual void ContainsASCsNeedsUpdate() = 0;
};

// The manager whose command access the calling thread holds for writing
// over a loop of its own (TCommandListmanager::THeldAccess, the innermost
// one), null while it holds none.
inline thread_local const TCustomCommandListmanager* t_HeldCommandAccessManager = nullptr;

// The manager's command access for one scope (waiting at most TimeOutMS,
// by default without limit). It leaves when it goes out of scope, on every
// way out, or earlier with Unlock; a refused access leaves nothing. Inside
// the calling thread's held access of the same manager the scope's entry and
// leave would only be one more level of what the thread holds: it takes and
// leaves nothing then, without the two calls into the manager: the scope
// lies within the held one, as a scope on the stack does (an access kept
// beyond it, such as a window's member, is not made inside a held one).
class TCommandAccess {
public:
    TCommandAccess(TCustomCommandListmanager* Manager, bool Exclusive, uint32_t TimeOutMS = cInfiniteWaitingTime)
        : FManager(Manager),
          FExclusive(Exclusive),
          FWithinHeld(Manager == t_HeldCommandAccessManager),
          FGranted(FWithinHeld || Manager->Enter_CS_CommandListManager(Exclusive, TimeOutMS)) {}
    ~TCommandAccess() { Unlock(); }
    TCommandAccess(const TCommandAccess&) = delete;
    TCommandAccess& operator=(const TCommandAccess&) = delete;
    bool Granted() const { return FGranted; }
    void Unlock() {
        if (std::exchange(FGranted, false) && !FWithinHeld) FManager->Leave_CS_CommandListManager(FExclusive);
    }

private:
    TCustomCommandListmanager* FManager;
    bool FExclusive;
    bool FWithinHeld;
    bool FGranted;
};
