/*
 * Runs the command model without the application: descriptor classes say what a command class
 * allows, the manager owns the commands and their lists, and the fixture supplies the log and
 * services they ask for. A test makes a command with its manager as owner, sets its values and
 * calls GetParentCommandList, which files it in the list for its class and address. Services and
 * log callback are process-wide, so SetUp installs them and TearDown takes them out again. Helpers
 * that open a TCommandAccess are for managers edited under exclusive access; MakeCommand opens
 * none.
 */
#pragma once
// A small in-memory command-list manager and three command classes for the
// tests of the command model.

#include "QuietMehrSpurControl.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/CustomCommand.h"
#include "project/ProjectServices.h"
#include "services/AudioServices.h"
#include "services/MainWindowServices.h"
#include "services/SearchPathServices.h"
#include "services/TransportServices.h"
#include "services/VisualTrackServices.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace cmdtest {

constexpr int64_t Sec = CommandPositionsPerSecond;

// --- command classes ---------------------------------------------------------

// No channels, addresses 0..7.
class TTestCommandClass : public TCustomCommandClass {
public:
    QString ClassName() const override { return "TTestCommand"; }
    // The parent links must follow the C++ inheritance: the channel and raster classes name
    // TTestCommand, which names TCustomCommand.
    const TCustomCommandClass* ClassParent() const override { return &TCustomCommand::Class(); }
    // Only declared here, as is CommandClass, because TTestCommand is still incomplete; the bodies
    // follow once it is defined.
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    int MAXAddress() const override { return 7; }
    QString CommandName() const override { return "TestCommand"; }
    // The number must match the case in TestClassFromID, or a lookup by ID ends in the caller's
    // default.
    int CommandClass_GUID() const override { return 501; }
};

class TTestCommand : public TCustomCommand {
public:
    explicit TTestCommand(TCustomCommandListmanager* AOwner) : TCustomCommand(AOwner, Class()) {}
    // One descriptor per class, made at the first call and the same object in every source file.
    // Its address is the class's identity: the manager keys its lists by it.
    static const TCustomCommandClass& Class() {
        static const TTestCommandClass Instance;
        return Instance;
    }

protected:
    // For derived commands, which hand their own descriptor through to TCustomCommand; the public
    // constructor would make them plain TTestCommands to the model.
    TTestCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass)
        : TCustomCommand(AOwner, AClass) {}
};

inline TCustomCommand* TTestCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TTestCommand(AOwner);
}
inline const TCustomCommandClass& TTestCommandClass::CommandClass() const { return TTestCommand::Class(); }

// Channels 0..100, addresses 0..3.
class TChannelCommandClass : public TTestCommandClass {
public:
    QString ClassName() const override { return "TChannelCommand"; }
    const TCustomCommandClass* ClassParent() const override { return &TTestCommand::Class(); }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    bool UsesChannels() const override { return true; }
    // The highest channel number, not a count: a command on channel 100 makes the list keep 101
    // channel sub-lists, 0 to 100.
    int Num_Channels_MAX() const override { return 100; }
    int MAXAddress() const override { return 3; }
    QString CommandName() const override { return "ChannelCommand"; }
    int CommandClass_GUID() const override { return 502; }
};

class TChannelCommand : public TTestCommand {
public:
    // Class() is this class's own static, which hides the inherited one. A derived class that
    // leaves its own out would silently pass TTestCommand's descriptor.
    explicit TChannelCommand(TCustomCommandListmanager* AOwner) : TTestCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        static const TChannelCommandClass Instance;
        return Instance;
    }
};

inline TCustomCommand* TChannelCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TChannelCommand(AOwner);
}
inline const TCustomCommandClass& TChannelCommandClass::CommandClass() const { return TChannelCommand::Class(); }

// Starts on a raster of 10 units.
class TRasterCommandClass : public TTestCommandClass {
public:
    QString ClassName() const override { return "TRasterCommand"; }
    const TCustomCommandClass* ClassParent() const override { return &TTestCommand::Class(); }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override;
    QString CommandName() const override { return "RasterCommand"; }
    int CommandClass_GUID() const override { return 503; }
};

class TRasterCommand : public TTestCommand {
public:
    explicit TRasterCommand(TCustomCommandListmanager* AOwner) : TTestCommand(AOwner, Class()) {}
    static const TCustomCommandClass& Class() {
        static const TRasterCommandClass Instance;
        return Instance;
    }
    // Overridden on the command, whereas the address and channel limits sit on the descriptor.
    int64_t RasterWert() const override { return 10; }
};

inline TCustomCommand* TRasterCommandClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TRasterCommand(AOwner);
}
inline const TCustomCommandClass& TRasterCommandClass::CommandClass() const { return TRasterCommand::Class(); }

// Installed by SetUp as the lookup from ID to class. An unknown ID, say 504, gives back Default
// unchanged, which may be null; a new command class needs its own case.
inline const TCustomCommandClass* TestClassFromID(int ID, const TCustomCommandClass* Default) {
    switch (ID) {
        case 501:
            return &TTestCommand::Class();
        case 502:
            return &TChannelCommand::Class();
        case 503:
            return &TRasterCommand::Class();
        default:
            return Default;
    }
}

// Reaches the fields the manager sets directly.
struct TCommandFields : TCustomCommand {
    // Naming the member through TCommandFields grants access to a protected field, yet the
    // resulting pointer belongs to TCustomCommand and so fits any command without a cast. No
    // TCommandFields object is ever made. The setters are bypassed: lists and manager are told
    // nothing of the change.
    static void SetSelectedField(TCustomCommand* C, bool Value) { C->*(&TCommandFields::FSelected) = Value; }
    // Writing -1 to a listed command, together with a changed start, makes the list's Add take it
    // for a new one and file it a second time.
    static void SetListIndex(TCustomCommand* C, int Value) { C->*(&TCommandFields::FCommandList_Index) = Value; }
    static void SetGUIDField(TCustomCommand* C, int Value) { C->*(&TCommandFields::FCommandGUID) = Value; }
    static void SetAddressField(TCustomCommand* C, int Value) { C->*(&TCommandFields::FAddress) = Value; }
    static void SetPossibleStartField(TCustomCommand* C, int64_t Value) {
        C->*(&TCommandFields::FPossibleStartZeit) = Value;
    }
};

// --- multitrack control -----------------------------------------------------

// A multitrack control that takes every request and answers with no tracks;
// tests override what they look at.
using TQuietMehrSpurControl = projtest::TQuietMehrSpurControlOf<TBaseCustomMehrSpurControl>;

// A track of the given class (by default the test commands' class), addresses 0..7.
class TAddressTrack : public TBaseCustomSpurControl {
public:
    explicit TAddressTrack(const TClassRef& Class = TCustomSpurControl_ClassRef) : FClass(Class) {}
    const TClassRef& SpurClass() const override { return FClass; }
    int MaxAddress() const override { return 7; }
    // There is no grid here: every conversion answers 0. Tests that need pixels use
    // TGridMouseTrack.
    int64_t PixelToPosition(int, bool) override { return 0; }
    int PositionToPixel(int64_t, bool) override { return 0; }
    int PositionToPixel(double, bool) override { return 0; }
    bool BehaltePositionImFenster(int64_t, bool, bool) override { return false; }

private:
    // Only a reference is kept, so the class ref given to the constructor must outlive the track.
    const TClassRef& FClass;
};

// One pixel of the mouse-editing track doubles is this many position units.
constexpr int64_t UnitsPerPixel = 1000;

// A mouse-editing track on a fixed grid of UnitsPerPixel units a pixel that
// keeps the mode and the cursor the editing code sets.
class TGridMouseTrack : public TMouseEditSpurControl {
public:
    // Starting from a cursor value the editing code does not set lets a test tell whether it was
    // changed.
    explicit TGridMouseTrack(int InitialCursor = 0) : Cursor(InitialCursor) {}

    TMehrSpurmodus Mode = msmIdle;
    int Cursor;

    int64_t PixelToPosition(int Pixel, bool) override { return Pixel * UnitsPerPixel; }
    // Division drops the fraction towards zero: 1999 units give pixel 1, and -1 gives pixel 0.
    // Pixel to position and back is exact, the other way only for multiples of UnitsPerPixel.
    int PositionToPixel(int64_t Position, bool) override { return static_cast<int>(Position / UnitsPerPixel); }
    int PositionToPixel(double Position, bool) override { return static_cast<int>(Position / UnitsPerPixel); }
    bool BehaltePositionImFenster(int64_t, bool, bool) override { return false; }
    TMehrSpurmodus GetMehrSpurModus() override { return Mode; }
    void SetMehrSpurModus(TMehrSpurmodus Value) override { Mode = Value; }
    bool GetMehrSpurModusOnHold() override { return false; }
    void SetDefaultCursor(int Value) override { Cursor = Value; }
};

// --- manager -------------------------------------------------------------------

class TTestCommandListmanager : public TCustomCommandListmanager, public TCustomCommandListKeeper {
public:
    // Off, it denies access and updates alike; lists then only flag themselves for sorting, and do
    // the work once it is on again and they are asked.
    bool UpdatesOn = true;
    // Denies access but leaves UpdateCommands_Mode as it is, unlike UpdatesOn.
    bool Rebuilding = false;
    bool MultitrackControl = true;
    // Collects each need once, however often it is raised; nothing here clears it.
    std::set<TCommandListmanagerNeeds> Needs;

    // The order matters. Destroying is set first so that commands asking IsDestroying get true
    // while they go. The loop relies on each command unlinking itself and moving Base when
    // deleted, since it asks for the chain's start anew each round. The lists go last, so they
    // still exist while the commands are destroyed.
    ~TTestCommandListmanager() override {
        Destroying = true;
        GUIDList.clear();
        while (TCustomCommand* Command = BaseUniqueCommand()) delete Command;
        Lists.clear();
    }

    // Base may point into the middle of the chain; this walks back to its first command and
    // remembers that. Null when the chain is empty.
    TCustomCommand* BaseUniqueCommand() {
        TCustomCommand* C = Base;
        while (C && C->PrevUniqueCommandPtr()) C = C->PrevUniqueCommandPtr();
        return Base = C;
    }
    // A copy of the chain's order, so that ResolveLists does not depend on the links while it
    // files commands.
    std::vector<TCustomCommand*> Chain() {
        std::vector<TCustomCommand*> Result;
        for (TCustomCommand* C = BaseUniqueCommand(); C; C = C->NextUniqueCommandPtr()) Result.push_back(C);
        return Result;
    }
    TCustomCommand* FindCommandInGUIDList(int GUID) { return CommandGUIDList_Find(GUID); }
    // The part of the manager's list update that files every live command.
    void ResolveLists() {
        for (TCustomCommand* C : Chain())
            if (!C->CommandDeleted()) C->GetParentCommandList();
    }
    // Never creates a list: null until a command of that class and address has been filed.
    TCommandList* List(const TCustomCommandClass& Cls, int Address) { return GetCommandList(Cls, Address, false); }

    // Grants entry at once without taking a lock, so nothing here keeps two threads apart.
    bool Enter_CS_CommandListManager(bool, uint32_t) override { return true; }
    void Leave_CS_CommandListManager(bool) override {}
    bool AllowCommandsAccess_Mode() override { return UpdatesOn && !Rebuilding; }
    bool UpdateCommands_Mode() override { return UpdatesOn; }
    bool RecalcAllRekursion() override { return Rebuilding; }
    bool IsDestroying() override { return Destroying; }
    bool HasMehrSpurControl() override { return MultitrackControl; }

    // Goes past both the highest number handed out and the highest registered: with NextFreeGUID
    // at 3 and 7 in the list, the answer is 8. The first number of a fresh manager is 2.
    int NewCommandGUID() override {
        if (!GUIDList.empty()) NextFreeGUID = std::max(NextFreeGUID, GUIDList.rbegin()->first);
        return ++NextFreeGUID;
    }
    void RaiseNextFreeCommandGUID(int aCommandGUID) override { NextFreeGUID = std::max(NextFreeGUID, aCommandGUID); }
    TCustomCommand* CommandGUIDList_Find(int aCommandGUID) override {
        const auto It = GUIDList.find(aCommandGUID);
        return It == GUIDList.end() ? nullptr : It->second;
    }
    // False when the number is taken; the command registered first then keeps it.
    bool CommandGUIDList_Insert(TCustomCommand* aCommand) override {
        return GUIDList.emplace(aCommand->CommandGUID(), aCommand).second;
    }
    void CommandGUIDList_Delete(int aCommandGUID) override { GUIDList.erase(aCommandGUID); }
    void CommandGUIDList_Replace(int aCommandGUID, TCustomCommand* aCommand) override {
        // at() throws if the number is not registered: replacing never adds an entry.
        GUIDList.at(aCommandGUID) = aCommand;
    }

    TCustomCommand* BaseUniqueCommandPtr() override { return Base; }
    void SetBaseUniqueCommandPtr(TCustomCommand* aCommand) override { Base = aCommand; }

    TCommandList* GetCommandList(const TCustomCommandClass& ACommandClass, int AAddress, bool CreateIt) override {
        if (ACommandClass.CommandClass_GUID() < 0 || AAddress < 0) return nullptr;
        // The lookup leaves an empty slot behind even when CreateIt is false, so Lists can hold
        // null entries.
        auto& Slot = Lists[{&ACommandClass, AAddress}];
        if (!Slot && CreateIt) Slot = std::make_unique<TCommandList>(this, this, AAddress, ACommandClass);
        return Slot.get();
    }
    // Lets go of the list without deleting it, so a list can be taken out while it is being
    // destroyed without a second delete. A list that is not held here, such as one on a test's
    // stack, changes nothing.
    void RemoveCommandList(TCommandList* aList) override {
        for (auto& [Key, Slot] : Lists)
            if (Slot.get() == aList) (void)Slot.release();
    }

    void SetNeeds(TCommandListmanagerNeeds Need) override { Needs.insert(Need); }
    void IncLastChangedTag() override { ++LastChangedTag; }

    TCustomCommand* ActualCommand() override { return Actual; }
    void SetActualCommandDirect(TCustomCommand* aCommand) override { Actual = aCommand; }
    TCustomCommand* SelectedCommand() override { return SelectedOne; }
    void SetSelectedCommandDirect(TCustomCommand* aCommand) override { SelectedOne = aCommand; }
    // Several commands can carry the flag, but SelectedOne names just the latest.
    void Select(TCustomCommand* aCommand) override {
        TCommandFields::SetSelectedField(aCommand, true);
        SelectedOne = aCommand;
    }
    void UnSelect(TCustomCommand* aCommand) override {
        TCommandFields::SetSelectedField(aCommand, false);
        // No other command that still carries the flag moves up; SelectedCommand answers null.
        if (SelectedOne == aCommand) SelectedOne = nullptr;
    }

    int CommandsInProgressCount() override { return static_cast<int>(InProgress.size()); }
    // Throws for an index outside the list, negative ones included.
    TCustomCommand* CommandInProgress(int Index) override { return InProgress.at(Index); }
    void RemoveCommandInProgress(TCustomCommand* aCommand) override {
        InProgress.erase(std::remove(InProgress.begin(), InProgress.end(), aCommand), InProgress.end());
        aCommand->SetCommandInProgressObject(nullptr);
    }

    void ContainsSelectedCommandsNeedsUpdate() override {}
    // Does nothing, so a list's remembered answer stays until the test calls SetContainsASCs(-1)
    // itself.
    void ContainsASCsNeedsUpdate() override {}

    std::vector<TCustomCommand*> InProgress;
    // Only ever counts up; tests compare it before and after a change.
    int LastChangedTag = 0;

private:
    bool Destroying = false;
    // Holds the last number given or raised to, not the next one: NewCommandGUID adds one before
    // it answers.
    int NextFreeGUID = 1;
    TCustomCommand* Base = nullptr;
    TCustomCommand* Actual = nullptr;
    TCustomCommand* SelectedOne = nullptr;
    std::map<int, TCustomCommand*> GUIDList;
    std::map<std::pair<const TCustomCommandClass*, int>, std::unique_ptr<TCommandList>> Lists;
};

// A registered command with its values set, filed into its list.
template <typename T>
T* MakeCommand(TTestCommandListmanager& Manager, int Address, int64_t Start, int64_t Duration) {
    // The manager owns the command and deletes it in its destructor, so tests must not. Address
    // and times are set before filing, because the address decides the list and the start its
    // place there.
    auto* Command = new T(&Manager);
    Command->SetAddress(Address);
    Command->SetStartZeit(Start);
    Command->SetDauer(Duration);
    Command->GetParentCommandList();
    return Command;
}

// --- fixture -------------------------------------------------------------------

using TLogLine = zeltest::LoggedLine;

// The lines logged since the fixture started or the log was last cleared.
inline std::vector<TLogLine> CapturedLog() { return zeltest::LogCapture::Lines(); }

class CommandModelTest : public ::testing::Test {
protected:
    // Read anew at each question through the lambdas set in SetUp, so a test can switch it at any
    // moment.
    bool Loading = false;
    bool ProjectLoading = false;

    // The loading state, class lookup and sample conversion the commands ask
    // of the transport, the registry and the wave mixer.
    static void SetEntries(std::function<bool()> IsLoading, std::function<bool()> IsProjectLoading,
                           std::function<const TCustomCommandClass*(int, const TCustomCommandClass*)> ClassFromID,
                           std::function<int64_t(int64_t, int)> SampleToPosition) {
        // Each service set is copied, changed in these entries and set again, which keeps its
        // other entries as they were.
        TTransportServices T = TransportServices();
        T.ProjectIsLoading = std::move(IsLoading);
        T.IsProjectLoading = std::move(IsProjectLoading);
        SetTransportServices(T);
        TSearchPathServices P = SearchPathServices();
        P.CommandClassFromID = std::move(ClassFromID);
        SetSearchPathServices(P);
        TAudioServices A = AudioServices();
        A.SampleToPosition = std::move(SampleToPosition);
        SetAudioServices(A);
    }

    void SetUp() override {
        // Made once for the whole process and left in place for later tests.
        if (!GlobalSyncThreadAccessManager) CreateGlobalSyncThreadAccessManager();
        zeltest::LogCapture::Clear();
        SetGlobalLogCallback(&zeltest::LogCapture::Record);
        // The lambdas hold this fixture's address, so TearDown must replace them before the
        // fixture goes; a derived TearDown has to call this class's.
        SetEntries([this] { return Loading; }, [this] { return ProjectLoading; }, &TestClassFromID,
                   // A mixer running at 48 kHz.
                   [](int64_t Samples, int) { return Samples * 10000000 / 48000; });
    }
    void TearDown() override {
        SetEntries(nullptr, nullptr, nullptr, nullptr);
        SetGlobalLogCallback(nullptr);
    }

    static int CountLog(const QString& Part) {
        // Counts lines that contain Part, not how often it occurs in them.
        const auto& Lines = CapturedLog();
        return static_cast<int>(
            std::count_if(Lines.begin(), Lines.end(), [&](const TLogLine& L) { return L.Text.contains(Part); }));
    }
};

// A project whose multitrack control is its member Control (of a test's own
// class); ProjektDateiName is the name the manager logs.
template <typename TControl>
class TProjectWithControl : public TCustomMehrSpurProjekt {
public:
    TControl Control;
    // The const_cast lets a const method hand out a control that can be changed; the pointer is
    // valid as long as the project.
    TBaseCustomMehrSpurControl* MehrSpurControl() const override { return const_cast<TControl*>(&Control); }
    QString ProjektDateiName() const override { return "show.ZEL_Project_mirevo_zuzezuvo"; }
};

// A command filed into its list under an exclusive edit of Manager that is
// complete when this returns.
template <typename T = TTestCommand>
T* MakeFiledCommand(TCustomCommandListmanager* Manager, int Address, int64_t Start, int64_t Duration = Sec) {
    // Held until return, so creating, setting and filing the command form one edit.
    TCommandAccess Access(Manager, true);
    auto* C = new T(Manager);
    C->SetAddress(Address);
    C->SetStartZeit(Start);
    C->SetDauer(Duration);
    C->GetParentCommandList();
    return C;
}

// A command of type T added to a project's live manager at Address from Start,
// one second long, in the given groups.
template <typename T = TTestCommand>
TCustomCommand* AddLiveCommand(TCommandListmanager& M, int Address, int64_t Start,
                               const std::vector<int>& Groups = {}) {
    TCommandAccess Access(&M, true);
    auto* C = new T(&M);
    C->SetAddress(Address);
    C->SetStartZeit(Start);
    C->SetDauer(Sec);
    for (int G : Groups) C->AddGroupID(G);
    C->GetParentCommandList();
    return C;
}

// Selects exactly these commands (on top of what is selected already).
inline void SelectLiveCommands(TCommandListmanager& M, const std::vector<TCustomCommand*>& Commands) {
    TCommandAccess Access(&M, true);
    // MultiSelect is on while the commands are selected one by one, so that each adds to the
    // selection; afterwards it is off, whatever it was before.
    M.MultiSelect = true;
    for (TCustomCommand* C : Commands) C->SetSelected(true);
    M.MultiSelect = false;
}

// A fixture around a real manager on a project of type TProject. Derived
// fixtures set their services and make Manager in SetUp.
template <class TProject>
class ManagerModelTest : public CommandModelTest {
protected:
    // Declared before Manager so that it outlives it.
    TProject Project;
    std::unique_ptr<TCommandListmanager> Manager;
    // Derived fixtures store ApplicationFormClosed here before changing it; otherwise TearDown
    // sets that flag to true.
    bool WasFormClosed = true;

    void TearDown() override {
        // The manager and its commands go first, while the project and the services are still in
        // place.
        Manager.reset();
        ApplicationFormClosed = WasFormClosed;
        SetMainWindowServices({});
        SetVisualTrackServices({});
        CommandModelTest::TearDown();
    }

    template <typename T = TTestCommand>
    T* Make(int Address, int64_t Start, int64_t Duration = Sec) {
        // Needs Manager to be made already, which happens in the derived SetUp.
        return MakeFiledCommand<T>(Manager.get(), Address, Start, Duration);
    }
};

}  // namespace cmdtest
