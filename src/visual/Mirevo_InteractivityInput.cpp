// The interactivity input of the visual output manager's object and
// mask-coordinates devices: one value set per kind and address, made by
// interactivity's factory when input for it first arrives, and laid over
// the values the devices evaluate each frame.

#include "project/CommandList.h"
#include "services/HTTPServerServices.h"
#include "services/InteractivityServices.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_Manager.h"

namespace {

// The interactivity kinds (the order of interactivity's value-set types).
enum : int {
    cIaObjectRGB = 0,
    cIaObjectA = 1,
    cIaObjectPosition = 2,
    cIaObjectRotation = 3,
    cIaObjectScaling = 4,
    cIaMaskPosition = 5,
    cIaMaskRotation = 6,
    cIaMaskScaling = 7,
    cIaShader = 8
};

}  // namespace

int TMirevoManager::InteractivityTypeOfClass(const TCustomCommandClass& Class) {
    const TCustomCommandClass* c = &Class;
    if (c == &TMirevoObjectFadeColorRGBCommand::Class()) return cIaObjectRGB;
    if (c == &TMirevoObjectFadeColorACommand::Class()) return cIaObjectA;
    if (c == &TMirevoObjectFadePositionCommand::Class()) return cIaObjectPosition;
    if (c == &TMirevoObjectFadeRotationCommand::Class()) return cIaObjectRotation;
    if (c == &TMirevoObjectFadeScaleCommand::Class()) return cIaObjectScaling;
    if (c == &TMirevoMaskCoordsFadePositionCommand::Class()) return cIaMaskPosition;
    if (c == &TMirevoMaskCoordsFadeRotationCommand::Class()) return cIaMaskRotation;
    if (c == &TMirevoMaskCoordsFadeScaleCommand::Class()) return cIaMaskScaling;
    if (c == &TMirevoShaderFadeAllValuesCommand::Class()) return cIaShader;
    return -1;
}

TQMX_InteractivityValueClass* TMirevoManager::InteractivityValueSet(int Type, int Address) {
    if (Type < 0 || Type >= cInteractivityKinds || Address < 0 || Address >= MirevoDeviceAddressCount) return nullptr;
    std::atomic<TQMX_InteractivityValueClass*>& slot =
        FInteractivitySets[size_t(Type) * MirevoDeviceAddressCount + size_t(Address)];
    if (TQMX_InteractivityValueClass* set = slot.load()) return set;
    std::lock_guard lock(FInteractivitySetsLock);
    if (TQMX_InteractivityValueClass* set = slot.load()) return set;
    std::unique_ptr<TQMX_InteractivityValueClass> made = CallOr(
        InteractivityServices().CreateDeviceValueSet, std::unique_ptr<TQMX_InteractivityValueClass>(), Type, Address);
    if (!made) return nullptr;
    TQMX_InteractivityValueClass* set = made.get();
    FInteractivitySetsOwned.push_back(std::move(made));
    slot.store(set);
    return set;
}

TQMX_InteractivityValueClass* TMirevoManager::ContextInteractivityValueSet(const TCustomCommandClass& Class,
                                                                           int Address) {
    // The frames never make a set: only input that arrived has one.
    const int type = InteractivityTypeOfClass(Class);
    if (type < 0 || Address < 0 || Address >= MirevoDeviceAddressCount) return nullptr;
    return FInteractivitySets[size_t(type) * MirevoDeviceAddressCount + size_t(Address)].load();
}

void TMirevoManager::RepublishInteractivityLimits() {
    for (TInteractivityPublished& last : FInteractivityPublished) last.Published = false;
}

void TMirevoManager::PublishInteractivityLimits() {
    if (!Enabled() || !HTTPServerServices().AddOrUpdateWebCommandsForObject) return;
    TCustomCommandListmanager* commands = DeviceCommandListManager();
    if (!commands) return;
    const int64_t position = PlayPosition();
    for (const int address : UsedAddresses()) {
        TCommandList* list = commands->GetCommandList(TMirevoInteractivitySettingsCommand::Class(), address, false);
        if (!list) continue;
        TCustomCommand* found =
            list->CommandCount() > 0 ? list->GetCommand(list->IndexOfLastCommandInPosition(position, -1)) : nullptr;
        auto* command =
            found && !found->CommandDeleted() ? dynamic_cast<TMirevoInteractivitySettingsCommand*>(found) : nullptr;
        const bool within = command && position >= command->GetMinPosition();
        TCustomCommand* load = ObjectDevice(address)->Actual_LoadObjectCommand();
        TInteractivityPublished& last = FInteractivityPublished[size_t(address)];
        if (last.Published && last.LoadObjectCommand == load && last.Command == command && last.Within == within)
            continue;
        last = {true, load, command, within};
        const QString description = command ? command->WebDescription() : QString();
        const QString comment =
            command ? TMirevoInteractivitySettingsCommand::EscapedWebText(command->GetComment()) : QString();
        HTTPServerServices().AddOrUpdateWebCommandsForObject(QStringLiteral("D[%1]").arg(address), description,
                                                             comment);
    }
}
