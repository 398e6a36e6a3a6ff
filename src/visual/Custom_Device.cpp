#include "visual/Custom_Device.h"

#include "foundation/Global_Log.h"
#include "foundation/Prefetch.h"
#include "project/Datei_SectionItem.h"

#include <algorithm>

const TClassRef TMirevo_GlobalDevice_ClassRef{"TMirevo_GlobalDevice", &TCustom_Device_ClassRef};
const TClassRef TMirevo_SceneDevice_ClassRef{"TMirevo_SceneDevice", &TCustom_Device_ClassRef};
const TClassRef TMirevo_ObjectDevice_ClassRef{"TMirevo_ObjectDevice", &TCustom_Device_ClassRef};
const TClassRef TMirevo_MaskCoordsDevice_ClassRef{"TMirevo_MaskCoordsDevice", &TCustom_Device_ClassRef};
const TClassRef TMirevo_ModifierDevice_ClassRef{"TMirevo_ModifierDevice", &TCustom_Device_ClassRef};
const TClassRef TMirevo_LightDevice_ClassRef{"TMirevo_LightDevice", &TCustom_Device_ClassRef};

namespace {
std::atomic<uint64_t> gDeviceUpdateRequests{0};
// The depth of this thread's request batches, and whether one of them
// asked for a count.
thread_local int tRequestBatchDepth = 0;
thread_local bool tRequestBatchCounted = false;
}  // namespace

uint64_t MirevoDeviceUpdateRequests() { return gDeviceUpdateRequests.load(); }

void MirevoNoteDeviceUpdateRequest() {
    if (tRequestBatchDepth > 0) {
        tRequestBatchCounted = true;
        return;
    }
    gDeviceUpdateRequests.fetch_add(1);
}

void TDeviceRequestBatch::Begin() { ++tRequestBatchDepth; }

void TDeviceRequestBatch::End() {
    if (tRequestBatchDepth <= 0) return;  // an end without its begin
    if (--tRequestBatchDepth > 0 || !tRequestBatchCounted) return;
    tRequestBatchCounted = false;
    gDeviceUpdateRequests.fetch_add(1);
}

TDeviceRequestBatch::TDeviceRequestBatch() { Begin(); }

TDeviceRequestBatch::~TDeviceRequestBatch() { End(); }

// --- TGlobalDevice_Manager ---------------------------------------------------------

TGlobalDevice_Manager& TGlobalDevice_Manager::Instance() {
    static TGlobalDevice_Manager Manager;
    return Manager;
}

void TGlobalDevice_Manager::AddDevice(TCustom_Device* Device) {
    std::lock_guard lock(FListCS);
    FDevices.push_back(Device);
}

void TGlobalDevice_Manager::RemoveDevice(TCustom_Device* Device) {
    {
        std::lock_guard lock(FListCS);
        FDevices.erase(std::remove(FDevices.begin(), FDevices.end(), Device), FDevices.end());
    }
    TCustom_Device* expected = Device;
    FActualSelectedDevice.compare_exchange_strong(expected, nullptr);
}

int TGlobalDevice_Manager::DeviceCount() const {
    std::lock_guard lock(FListCS);
    return int(FDevices.size());
}

TCustom_Device* TGlobalDevice_Manager::GetDevice(int Index) const {
    std::lock_guard lock(FListCS);
    return Index >= 0 && Index < int(FDevices.size()) ? FDevices[size_t(Index)] : nullptr;
}

void TGlobalDevice_Manager::SetActualSelectedDevice(TCustom_Device* Device, bool Selected) {
    std::lock_guard actuals(FActualsCS);
    if (Selected) {
        FActualSelectedDevice.store(Device);
        return;
    }
    TCustom_Device* expected = Device;
    FActualSelectedDevice.compare_exchange_strong(expected, nullptr);
}

TCustom_Device* TGlobalDevice_Manager::ActualSelectedDevice() const { return FActualSelectedDevice.load(); }

TCustom_Device* TGlobalDevice_Manager::FindFirstSelectedDeviceOfType(const TClassRef& DeviceType) const {
    std::lock_guard lock(FListCS);
    for (TCustom_Device* D : FDevices)
        if (D->DeviceClass().InheritsFrom(DeviceType) && D->Selected()) return D;
    return nullptr;
}

void TGlobalDevice_Manager::Reset_Actuals(bool OnlyCommandrelated) {
    std::lock_guard actuals(FActualsCS);
    std::lock_guard list(FListCS);
    const TDeviceRequestBatch requests;
    // A new number for this walk (0 is no walk's: a device never reset
    // holds it). A device the walk reset already, through another one (an
    // object device resets the devices of its address with its own), is at
    // its defaults: it is left out. The walk goes from the end, so that an
    // address's object comes before its scene, which is listed first.
    uint32_t pass = FActualsResetPass.load(std::memory_order_relaxed) + 1;
    if (pass == 0) pass = 1;
    FActualsResetPass.store(pass, std::memory_order_relaxed);
    // Most devices are not in the cache: the ones ahead are fetched while
    // the walk resets the others, in three steps (the first line, which
    // the device's own prefetch reads; the lines its reset writes; the
    // devices its reset resets with it). By index: a device that adds
    // devices from its reset (the lock is recursive) grows the list under
    // the walk; those come new, at their defaults.
    constexpr size_t firstLine = 12, ownLines = 8, related = 4;
    for (size_t i = FDevices.size(); i-- > 0;) {
        if (i >= FDevices.size()) continue;  // the list shrank under the walk
        if (i >= firstLine) PrefetchBytes(FDevices[i - firstLine], 64);
        if (i >= ownLines)
            if (const TCustom_Device* next = FDevices[i - ownLines]) next->PrefetchForReset(0);
        if (i >= related)
            if (const TCustom_Device* next = FDevices[i - related]) next->PrefetchForReset(1);
        if (TCustom_Device* D = FDevices[i]; D && !D->ActualsResetInPass(pass)) D->Reset_Actuals(OnlyCommandrelated);
    }
}

void TGlobalDevice_Manager::Reset_NeedsDisplayStates() {
    const int count = DeviceCount();
    for (int i = 0; i < count; ++i)
        if (TCustom_Device* D = GetDevice(i)) D->Reset_NeedsDisplayStates();
}

// A frame enters the actuals' lock at its begin and leaves it once it is
// rendered: the pair spans the frame's calls, so it is taken by hand here.
bool TGlobalDevice_Manager::Enter_CS_Actuals() {
    FActualsCS.lock();
    return true;
}

void TGlobalDevice_Manager::Leave_CS_Actuals() { FActualsCS.unlock(); }

// --- TCustom_Device ------------------------------------------------------------------

TCustom_Device::TCustom_Device(const TClassRef& DeviceClass, int AAddress, TDevice_CustomSettings* Settings,
                               std::atomic<int32_t>* Update_Device_Prepared,
                               TDeviceSelectionChangedEvent OnSelectedChange_)
    : OnSelectedChange(std::move(OnSelectedChange_)),
      FDeviceClass(DeviceClass),
      FGlobalDevice_Manager(TGlobalDevice_Manager::Instance()) {
    if (!Settings) {
        // A device without its record still works, on defaults of its own.
        GlobalApplicationHintText(QStringLiteral("Device ") + QLatin1String(DeviceClass.ClassName).mid(1) +
                                      QStringLiteral("_") + QString::number(AAddress) +
                                      QStringLiteral(" created without settings record: defaults used"),
                                  true, QStringLiteral("Global"));
        Settings = &FOwnSettings;
    }
    FIsCustomSettingsMaster = Settings->DevName.isEmpty();
    FCustomSettings = Settings;
    if (Settings->FAddress != AAddress) {
        Settings->FAddress = AAddress;
        Settings->FSelected = false;
    }
    FUpdate_Device_Prepared = Update_Device_Prepared;
    FSectionName = DefaultDevName();
    FSectionNameAddress = AAddress;
    SetNeedsDisplayDevState(true);
    SetNeedsDisplayDevSettings(true);
    if (FIsCustomSettingsMaster) FGlobalDevice_Manager.AddDevice(this);
}

TCustom_Device::~TCustom_Device() { FGlobalDevice_Manager.RemoveDevice(this); }

void TCustom_Device::SetEnabled(bool Value) {
    std::atomic_ref<bool>(FCustomSettings->Enabled).store(Value);
    SetNeedsDisplayDevSettings(true);
    SetNeedsDisplayDevState(true);
}

void TCustom_Device::SetSelected(bool Value) {
    if (Selected() == Value) return;
    std::atomic_ref<bool>(FCustomSettings->FSelected).store(Value);
    SetNeedsDisplayDevSettings(true);
    SetNeedsDisplayDevState(true);
    FGlobalDevice_Manager.SetActualSelectedDevice(this, Value);
    if (OnSelectedChange) OnSelectedChange(this);
}

QString TCustom_Device::DefaultDevName() const {
    return QLatin1String(FDeviceClass.ClassName).mid(1) + QStringLiteral("_") + QString::number(Address());
}

void TCustom_Device::Reset_Actuals(bool /*OnlyCommandrelated*/) {}

QString TCustom_Device::DevName() const {
    std::lock_guard lock(FNameCS);
    return FCustomSettings->DevName;
}

void TCustom_Device::SetDevName(const QString& Value) {
    {
        std::lock_guard lock(FNameCS);
        FCustomSettings->DevName = Value;
    }
    SetNeedsDisplayDevSettings(true);
}

TDevice_CustomSettings TCustom_Device::CustomSettings() const {
    std::lock_guard lock(FNameCS);
    return *FCustomSettings;
}

void TCustom_Device::SetCustomSettings(const TDevice_CustomSettings& Value) {
    {
        std::lock_guard lock(FNameCS);
        *FCustomSettings = Value;
    }
    SetNeedsDisplayDevState(true);
    SetNeedsDisplayDevSettings(true);
}

void TCustom_Device::Reset_NeedsDisplayStates() {
    SetNeedsDisplayDevState(false);
    SetNeedsDisplayDevSettings(false);
    SetNeedsDisplayTrack(false);
}

bool TCustom_Device::UpdateDeviceCalledForThisFrame() {
    if (!FUpdate_Device_Prepared) return false;
    return FUpdate_Device_Prepared->fetch_add(1) + 1 > 1;
}

bool TCustom_Device::ResetFrameCounter() {
    if (!FUpdate_Device_Prepared) return false;
    return FUpdate_Device_Prepared->exchange(0) == 0;
}

void TCustom_Device::SaveValues(TSectionItemDatei& ProjektDatei) {
    if (!FIsCustomSettingsMaster) return;
    const QString section = SectionName();
    ProjektDatei.WriteString(section, QStringLiteral("Name"), DevName());
    ProjektDatei.WriteBoolean(section, QStringLiteral("Enabled"), Enabled());
}

void TCustom_Device::PrefetchForLoadValues() const {
    PrefetchBytes(FCustomSettings, 64);
    PrefetchBytes(FSectionName.constData(), 64);
}

void TCustom_Device::LoadValues(TSectionItemDatei& ProjektDatei) {
    if (!FIsCustomSettingsMaster) return;
    const QString section = SectionName();
    // Most devices of a project have no section (the file is searched for
    // it once): their name and switch stay.
    if (ProjektDatei.FindSection(section)) {
        SetDevName(ProjektDatei.ReadString(section, QStringLiteral("Name"), DevName()));
        SetEnabled(ProjektDatei.ReadBoolean(section, QStringLiteral("Enabled"), Enabled()));
    } else {
        SetNeedsDisplayDevState(true);
    }
    SetNeedsDisplayDevSettings(true);
}
