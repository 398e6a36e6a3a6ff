#pragma once
// The base of every render device: name, enabled and selected state, address
// and the needs-display flags kept in a settings record that the devices of
// one address share; the per-frame update counter; the project keys every
// device writes. TGlobalDevice_Manager lists the devices that own their
// record and resets them all at once.

#include "project/ProjectServices.h"
#include "timeline/GlobalMedia_Engines.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class TCustom_Device;
class TSectionItemDatei;

// The device classes, for the commands' DeviceControlClass and the searches
// by device type.
extern const TClassRef TMirevo_GlobalDevice_ClassRef;
extern const TClassRef TMirevo_SceneDevice_ClassRef;
extern const TClassRef TMirevo_ObjectDevice_ClassRef;
extern const TClassRef TMirevo_MaskCoordsDevice_ClassRef;
extern const TClassRef TMirevo_ModifierDevice_ClassRef;
extern const TClassRef TMirevo_LightDevice_ClassRef;

using TDeviceSelectionChangedEvent = std::function<void(TCustom_Device* NewSelectedDevice)>;

// Counts the requests for a device update of the whole process (a
// TDeviceUpdateFlag set): a frame that takes the devices' last evaluation
// again compares it with the count that evaluation began with.
uint64_t MirevoDeviceUpdateRequests();
// Counts one more (a device's values put back without a flag).
void MirevoNoteDeviceUpdateRequest();

// A walk over all devices on one thread (their reset, their refresh) counts
// the requests it makes once, when its outermost batch ends: no frame
// compares the count meanwhile (the frames hold the actuals' lock the reset
// holds, and prepare nothing while the device updates are suspended, as
// they are through the refresh), and the one count after the walk's flags
// still tells a reader that sees it that they were set. Other threads count
// as always.
class TDeviceRequestBatch {
public:
    TDeviceRequestBatch();
    ~TDeviceRequestBatch();
    TDeviceRequestBatch(const TDeviceRequestBatch&) = delete;
    TDeviceRequestBatch& operator=(const TDeviceRequestBatch&) = delete;
    // By hand, for a walk whose begin and end are two calls: each begin
    // has its end, on the same thread.
    static void Begin();
    static void End();
};

// A device's request for its next update: an atomic flag whose setting
// counts as a request (the count raised after the flag is set, so a reader
// that sees the new count sees the flag).
class TDeviceUpdateFlag {
public:
    bool load() const { return FValue.load(); }
    void store(bool Value) {
        FValue.store(Value);
        if (Value) NoteRequest();
    }
    // For a walk that owns the device (no other thread reads or writes it
    // until the walk ends, which publishes what it wrote): without the
    // full fence of the plain store.
    void store(bool Value, std::memory_order Order) {
        FValue.store(Value, Order);
        if (Value) NoteRequest();
    }
    // A reset's store (see DeviceResetStore).
    void StoreInReset(bool Value) { store(Value, TOwnedDeviceWalk::ResetStoreOrder()); }
    bool exchange(bool Value) {
        const bool before = FValue.exchange(Value);
        if (Value) NoteRequest();
        return before;
    }

private:
    static void NoteRequest() { MirevoNoteDeviceUpdateRequest(); }
    std::atomic<bool> FValue{false};
};

class TGlobalDevice_Manager {
public:
    // The process-wide list.
    static TGlobalDevice_Manager& Instance();

    void AddDevice(TCustom_Device* Device);
    void RemoveDevice(TCustom_Device* Device);
    int DeviceCount() const;
    // Null outside 0..DeviceCount - 1.
    TCustom_Device* GetDevice(int Index) const;
    // True makes Device the actual selected device; false clears it only
    // when it is that device.
    void SetActualSelectedDevice(TCustom_Device* Device, bool Selected);
    TCustom_Device* ActualSelectedDevice() const;
    // The first listed device of the class (or a subclass) that is selected.
    TCustom_Device* FindFirstSelectedDeviceOfType(const TClassRef& DeviceType) const;
    // Both resets run under the actuals' lock. The reset of the actuals
    // walks the list once under its lock and leaves out the devices a
    // device before them reset in the same walk already (an object device
    // resets the devices of its address with its own).
    void Reset_Actuals(bool OnlyCommandrelated);
    // The number of the current (or last) walk of Reset_Actuals: a device
    // reset while it runs notes it (NoteActualsReset).
    static uint32_t ActualsResetPass() { return FActualsResetPass.load(std::memory_order_relaxed); }
    void Reset_NeedsDisplayStates();

    // The lock of the devices' actual values: the frame preparation holds it
    // from its start to the end of the frame, resets and the change of the
    // selected device take it. Recursive; answers true once taken.
    bool Enter_CS_Actuals();
    void Leave_CS_Actuals();

private:
    // Guards FDevices. Kept recursive: a holder calls into the devices, and a device adding or
    // looking up devices from there is not ruled out.
    mutable std::recursive_mutex FListCS;
    std::vector<TCustom_Device*> FDevices;
    std::atomic<TCustom_Device*> FActualSelectedDevice{nullptr};
    static inline std::atomic<uint32_t> FActualsResetPass{0};
    // Guards the devices' actual values. Recursive: the frame holds it from its preparation to
    // its end (Enter_CS_Actuals), and the frame's code calls Reset_Actuals, which takes it again.
    std::recursive_mutex FActualsCS;
};

class TCustom_Device : public IRenderDevice {
    // The walk of the list's reset that reset this device last (first, so
    // that it shares its cache line with what a call of the device reads).
    std::atomic<uint32_t> FActualsResetInPass{0};

public:
    // Settings: the shared record (not owned). A device made without one logs
    // it and works on a default record of its own. Update_Device_Prepared:
    // the per-frame counter in the manager's flat arrays, or none.
    TCustom_Device(const TClassRef& DeviceClass, int AAddress, TDevice_CustomSettings* Settings,
                   std::atomic<int32_t>* Update_Device_Prepared, TDeviceSelectionChangedEvent OnSelectedChange);
    ~TCustom_Device() override;
    TCustom_Device(const TCustom_Device&) = delete;
    TCustom_Device& operator=(const TCustom_Device&) = delete;

    const TClassRef& DeviceClass() const { return FDeviceClass; }
    bool IsCustomSettingsMaster() const { return FIsCustomSettingsMaster; }

    virtual void SetEnabled(bool Value);
    virtual void SetSelected(bool Value);
    // The class name without its first letter, "_" and the address
    // ("Mirevo_ObjectDevice_7"); the device's section in the project file.
    QString DefaultDevName() const;
    virtual void Reset_Actuals(bool OnlyCommandrelated);
    // Asks the cache ahead for what Reset_Actuals writes, for the list's
    // walk, in two steps some devices apart: Step 0 the device's own lines
    // (its first line is fetched before), Step 1 what those lines lead to
    // (an object device: the devices of its address it resets with its own).
    virtual void PrefetchForReset(int /*Step*/) const {}
    virtual void SaveValues(TSectionItemDatei& ProjektDatei);
    virtual void LoadValues(TSectionItemDatei& ProjektDatei);
    // Asks the cache ahead for what LoadValues reads past the device's own
    // first lines (its settings record, its section's name): a walk over
    // hundreds of devices calls it for one a few places ahead.
    void PrefetchForLoadValues() const;

    // The record's flags and address are read and written whole (the
    // render-prepare threads read them while the main thread edits).
    bool Enabled() const { return std::atomic_ref<bool>(FCustomSettings->Enabled).load(); }
    bool Selected() const { return std::atomic_ref<bool>(FCustomSettings->FSelected).load(); }
    int Address() const { return std::atomic_ref<int>(FCustomSettings->FAddress).load(); }
    // Read and written under the name's own lock (the render-prepare
    // threads read it while the main thread renames).
    QString DevName() const;
    void SetDevName(const QString& Value);
    // A copy of the record, and the record replaced whole.
    TDevice_CustomSettings CustomSettings() const;
    void SetCustomSettings(const TDevice_CustomSettings& Value);

    bool NeedsDisplayDevState() const { return FNeedsDisplayDevState.load(); }
    bool NeedsDisplayDevSettings() const { return FNeedsDisplayDevSettings.load(); }
    bool NeedsDisplayTrack() const { return FNeedsDisplayTrack.load(); }
    void SetNeedsDisplayDevState(bool Value) { FNeedsDisplayDevState.store(Value); }
    void SetNeedsDisplayDevSettings(bool Value) { FNeedsDisplayDevSettings.store(Value); }
    void SetNeedsDisplayTrack(bool Value) { FNeedsDisplayTrack.store(Value); }
    // The track that shows the device takes these requests: the next one is
    // a new change.
    bool TakeNeedsDisplayTrack() { return FNeedsDisplayTrack.exchange(false); }
    bool TakeNeedsDisplayDevState() { return FNeedsDisplayDevState.exchange(false); }
    bool TakeNeedsDisplayDevSettings() { return FNeedsDisplayDevSettings.exchange(false); }
    void Reset_NeedsDisplayStates();
    // A reset whose result a second reset right after would not change
    // notes it: the list's walk then leaves the device out.
    void NoteActualsReset() {
        FActualsResetInPass.store(TGlobalDevice_Manager::ActualsResetPass(), std::memory_order_relaxed);
    }
    bool ActualsResetInPass(uint32_t Pass) const { return FActualsResetInPass.load(std::memory_order_relaxed) == Pass; }

    // The first caller after a reset answers false and does the update;
    // later callers in the same frame (any thread) answer true. Without a
    // counter: false.
    bool UpdateDeviceCalledForThisFrame();
    // The counter back to 0; true when no update ran since the last reset.
    // Without a counter: false.
    bool ResetFrameCounter();
    // The counter back to 0 for a reset of the status, which does not ask
    // whether an update ran (a release store inside an owned walk).
    void ResetFrameCounterInReset() {
        if (FUpdate_Device_Prepared) DeviceResetStore(*FUpdate_Device_Prepared, 0);
    }
    // The counter as a reset and Updates updates after it leave it, for a
    // walk that owns the device (see TDeviceUpdateFlag's store with an
    // order). Without a counter: nothing.
    void SetFrameCounterInWalk(int32_t Updates) {
        if (FUpdate_Device_Prepared) FUpdate_Device_Prepared->store(Updates, std::memory_order_release);
    }
    std::atomic<int32_t>* Update_Device_Prepared() const { return FUpdate_Device_Prepared; }

    TDeviceSelectionChangedEvent OnSelectedChange;
    TDeviceUpdateFlag NeedsUpdate_Device;
    TDeviceUpdateFlag NeedsUpdate_Object;

    // The output of the device's last update holds for the play positions
    // in [Position, the answer) (Position: that update's) while nothing is
    // edited: the first position at which it may change. A device that
    // cannot tell answers Position: it is evaluated every frame.
    virtual int64_t OutputHoldsUntil(int64_t Position) { return Position; }
    // Mixes into Key what feeds the device's output besides the positions
    // and the tags of the project's lists (the values of the commands in
    // force, their lists' layouts): a held output is taken again only while
    // the key stays.
    virtual void MixHeldInputs(uint64_t& /*Key*/) {}

    // --- IRenderDevice --------------------------------------------------------
    void Reset_Status(bool /*Full*/) override { ResetFrameCounter(); }
    void Reset_Actuals() override { Reset_Actuals(false); }
    void Reset_StatusCalledForThisFrame() override { ResetFrameCounter(); }
    void SetNeedsUpdate_Object(bool Value) override { NeedsUpdate_Object.store(Value); }
    void SetNeedsUpdate_Device(bool Value) override { NeedsUpdate_Device.store(Value); }
    void SetNeedsUpdate_SetParameters(bool /*Value*/) override {}
    void SetNeedsUpdate_CompleteStatus(bool /*Value*/) override {}
    void Update_Object(int64_t /*Position*/, bool /*Forced*/) override {}
    void Update_Device(int64_t /*Position*/) override {}
    void Update_DeviceBasics(int64_t /*Position*/) override {}
    void Update_ModifierImageFile(int64_t /*Position*/, bool /*Forced*/) override {}
    IFileUsingCommand* CurrentFileUsingCommand() override { return nullptr; }

private:
    const TClassRef& FDeviceClass;
    TGlobalDevice_Manager& FGlobalDevice_Manager;
    TDevice_CustomSettings FOwnSettings;
    TDevice_CustomSettings* FCustomSettings = nullptr;
    bool FIsCustomSettingsMaster = false;
    std::atomic<int32_t>* FUpdate_Device_Prepared = nullptr;
    // DefaultDevName as built for the address the device was made with (a
    // project's read and save look up hundreds of devices' sections).
    QString FSectionName;
    int FSectionNameAddress = -1;
    // The device's section name without building it again while the address stays.
    QString SectionName() const { return Address() == FSectionNameAddress ? FSectionName : DefaultDevName(); }
    // Guards the device's name.
    mutable std::mutex FNameCS;
    std::atomic<bool> FNeedsDisplayDevState{false};
    std::atomic<bool> FNeedsDisplayDevSettings{false};
    std::atomic<bool> FNeedsDisplayTrack{false};
};
