#pragma once
// A project with a multitrack control held in memory, for the fuzz targets
// of the project files: two command classes (type IDs 501 and 502, the
// second with channels), the services a headless run has, and a message box
// that answers Yes, so that every question of a damaged file leads on into
// the code behind it.

#include "FuzzInputFile.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/MehrSpurProjekt.h"
#include "project/ProjectServices.h"

#include "../tests/project/MehrSpurProjektFixture.h"
#include "services/SearchPathServices.h"
#include "services/TransportServices.h"

#include <cstdlib>

namespace fuzzproj {

class TPlainClass : public TCustomCommandClass {
public:
    QString ClassName() const override { return "TFuzzCommand"; }
    const TCustomCommandClass* ClassParent() const override { return &TCustomCommand::Class(); }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override { return *this; }
    int MAXAddress() const override { return 31; }
    int CommandClass_GUID() const override { return 501; }
};

class TChannelClass : public TPlainClass {
public:
    QString ClassName() const override { return "TFuzzChannelCommand"; }
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override;
    const TCustomCommandClass& CommandClass() const override { return *this; }
    bool UsesChannels() const override { return true; }
    int Num_Channels_MAX() const override { return 64; }
    int CommandClass_GUID() const override { return 502; }
};

inline const TPlainClass PlainClass;
inline const TChannelClass ChannelClass;

class TFuzzCommand : public TCustomCommand {
public:
    TFuzzCommand(TCustomCommandListmanager* AOwner, const TCustomCommandClass& AClass)
        : TCustomCommand(AOwner, AClass) {}
};

inline TCustomCommand* TPlainClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TFuzzCommand(AOwner, PlainClass);
}
inline TCustomCommand* TChannelClass::Create(TCustomCommandListmanager* AOwner) const {
    return new TFuzzCommand(AOwner, ChannelClass);
}

inline bool ProjectLoading = false;

// Registers the services once per process.
inline void Setup() {
    static const bool Done = [] {
        BuildFileTypeTables();
        CreateGlobalSyncThreadAccessManager();
        TTransportServices T = TransportServices();
        T.ProjectIsLoading = [] { return ProjectLoading; };
        T.IsProjectLoading = [] { return ProjectLoading; };
        SetTransportServices(T);
        TSearchPathServices P = SearchPathServices();
        P.CommandClassFromID = [](int ID, const TCustomCommandClass* Default) -> const TCustomCommandClass* {
            if (ID == 501) return &PlainClass;
            if (ID == 502) return &ChannelClass;
            return Default;
        };
        SetSearchPathServices(P);
        TTransportServices L = TransportServices();
        L.SetIsProjectLoading = [](bool Value) { ProjectLoading = Value; };
        SetTransportServices(L);
        TWindowLayerServices W;
        W.MessageBox = [](const QString&, const QString&, int, int) { return int(pmaYes); };
        SetWindowLayerServices(W);
        return true;
    }();
    (void)Done;
}

// A project named FileName attached to its own control.
struct TTab {
    projtest::TMemoryMehrSpurControl Control;
    TMehrSpurProjekt Projekt{nullptr};
    explicit TTab(const QString& FileName) {
        Projekt.SetProjektDateiName(FileName);
        Projekt.ConnectToMehrSpurControl(&Control);
    }
    bool Open() { return Projekt.OpenProjekt(&Control); }
    // A few commands on both classes, as a project being edited holds them.
    void AddCommands() {
        TCommandListmanager& M = *Projekt.CommandListManager();
        TCommandAccess Access(&M, true);
        for (int i = 0; i < 6; ++i) {
            TCustomCommand* C = (i % 2 ? ChannelClass : PlainClass).Create(&M);
            C->SetAddress(i);
            C->SetStartZeit(int64_t(i) * CommandPositionsPerSecond);
            C->SetDauer(CommandPositionsPerSecond);
            C->GetParentCommandList();
        }
    }
    // Every live command's values lie in their ranges, and no command-list
    // table grew beyond its class's addresses.
    void CheckCommands() {
        TCommandListmanager& M = *Projekt.CommandListManager();
        TCustomCommand* Last = nullptr;
        for (TCustomCommand* C = M.Commands(0, Last); C; C = M.Commands(1, Last)) {
            if (C->CommandDeleted()) continue;
            if (!C->CanUseAddress(C->Address()) || C->PossibleStartZeit() < 0 ||
                C->PossibleStartZeit() > CommandPositionLimit || C->Dauer() < 0)
                std::abort();
        }
        TKeeperOfCommandListKeeper* Keeper = M.KeeperOfCommandListKeeper();
        for (const TCustomCommandClass* Cls : {static_cast<const TCustomCommandClass*>(&PlainClass),
                                               static_cast<const TCustomCommandClass*>(&ChannelClass)})
            if (TCommandListKeeper* K = Keeper->KeeperAtSlot(Cls->CommandClass_GUID()))
                if (K->AddressSlotCount() > Cls->MAXAddress() + 1) std::abort();
    }
    int CommandCount() {
        int Count = 0;
        TCustomCommand* Last = nullptr;
        TCommandListmanager& M = *Projekt.CommandListManager();
        for (TCustomCommand* C = M.Commands(0, Last); C; C = M.Commands(1, Last))
            if (!C->CommandDeleted()) ++Count;
        return Count;
    }
};

}  // namespace fuzzproj
