// The interactivity input of the visual output manager's object and
// mask-coordinates devices: one value set per kind and address, made by
// interactivity's factory when input for it first arrives, and laid over
// the values the devices evaluate each frame.

#include "control/QMX_InteractivityManagementClasses.h"
#include "project/CommandList.h"
#include "services/HTTPServerServices.h"
#include "services/InteractivityServices.h"
#include "timeline/Curve_Manager.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_Manager.h"

#include <algorithm>
#include <vector>

namespace {

// The interactivity kinds (the order of interactivity's value-set types).
enum : int {
    // These numbers select the block of a kind in FInteractivitySets and are also passed to
    // DataSetOfType, so they must agree with the datasets' processing destinations.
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

// Compares the addresses of the class objects, so a class matches only by its own Class() object;
// one derived from a listed class with its own object gives -1.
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

// Returns the set for a kind and address, making it on first use. Once a set exists, the lookup is
// a single atomic load without the lock. The pointer stays owned by the manager.
TQMX_InteractivityValueClass* TMirevoManager::InteractivityValueSet(int Type, int Address) {
    if (Type < 0 || Type >= cInteractivityKinds || Address < 0 || Address >= MirevoDeviceAddressCount) return nullptr;
    // One block of addresses per kind: kind 2 at address 5 is slot 2 * MirevoDeviceAddressCount +
    // 5.
    std::atomic<TQMX_InteractivityValueClass*>& slot =
        FInteractivitySets[size_t(Type) * MirevoDeviceAddressCount + size_t(Address)];
    if (TQMX_InteractivityValueClass* set = slot.load()) return set;
    std::lock_guard lock(FInteractivitySetsLock);
    // Looked up again under the lock, as another thread may have made the set while this one
    // waited; otherwise both would make one and input could go to a replaced set.
    if (TQMX_InteractivityValueClass* set = slot.load()) return set;
    std::unique_ptr<TQMX_InteractivityValueClass> made = CallOr(
        InteractivityServices().CreateDeviceValueSet, std::unique_ptr<TQMX_InteractivityValueClass>(), Type, Address);
    // Nothing is stored on failure, so the next input for this slot asks the factory again.
    if (!made) return nullptr;
    TQMX_InteractivityValueClass* set = made.get();
    // Ownership is stored before the pointer is published, so no reader gets a set that has no
    // owner yet.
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

// Leaves the three mask kinds alone. An empty slot is skipped, since the cast of a null pointer
// gives null.
void TMirevoManager::ContextInteractivityValue_Reset(int Address) {
    if (Address < 0 || Address >= MirevoDeviceAddressCount) return;
    for (const int type : {cIaObjectRGB, cIaObjectA, cIaObjectPosition, cIaObjectRotation, cIaObjectScaling, cIaShader})
        if (auto* set = dynamic_cast<TQMX_InteractivityValueClass_Impl*>(
                FInteractivitySets[size_t(type) * MirevoDeviceAddressCount + size_t(Address)].load()))
            set->ResetInput(0);
}

// Writes into each existing set the values that the settings command at Position gives, or the
// defaults when there is none. Addresses without a command list or without any set are skipped
// before a command is looked up.
void TMirevoManager::EvaluateInteractivityLimits(int64_t Position) {
    TCustomCommandListmanager* commands = DeviceCommandListManager();
    if (!commands) return;
    for (const int address : UsedDevicesList) {
        TCommandList* list = commands->GetCommandList(TMirevoInteractivitySettingsCommand::Class(), address, false);
        if (!list) continue;
        std::array<TQMX_InteractivityValueClass_Impl*, cInteractivityKinds> sets{};
        bool any = false;
        for (int type = 0; type < cInteractivityKinds; ++type) {
            sets[size_t(type)] = dynamic_cast<TQMX_InteractivityValueClass_Impl*>(
                FInteractivitySets[size_t(type) * MirevoDeviceAddressCount + size_t(address)].load());
            any = any || sets[size_t(type)];
        }
        if (!any) continue;
        TCustomCommand* found =
            list->CommandCount() > 0 ? list->GetCommand(list->IndexOfLastCommandInPosition(Position, -1)) : nullptr;
        auto* command =
            found && !found->CommandDeleted() ? dynamic_cast<TMirevoInteractivitySettingsCommand*>(found) : nullptr;
        // The mask kinds keep their own calculation type.
        if (command)
            for (const int type :
                 {cIaObjectRGB, cIaObjectA, cIaObjectPosition, cIaObjectRotation, cIaObjectScaling, cIaShader})
                if (TQMX_InteractivityValueClass_Impl* set = sets[size_t(type)])
                    if (const TQMX_InteractivityCommandSettingsDataset* data = command->DataSetOfType(type))
                        set->SetCalculationType(data->CalculationType());
        // Inside the command's duration the values fade from the previous
        // command's (the defaults before the first) along its curve.
        TMirevoInteractivitySettingsCommand* previous = nullptr;
        // 1 means the target values unmixed. It stays so without a command, after the command's
        // duration and for a length of 0, which also keeps the division below from being reached
        // with 0.
        float fade = 1.0f;
        if (command) {
            const int64_t start = command->PossibleStartZeit();
            const int64_t length = command->StretchedPossibleDauer();
            if (length > 0 && Position < start + length) {
                // With start 1000, length 400 and Position 1100 the factor is 0.25; without a
                // curve, a value going from 10 to 20 is then 12.5.
                fade = std::clamp(float(double(Position - start) / double(length)), 0.0f, 1.0f);
                if (TCurve* curve = command->Curve()) fade = float(curve->GetSplineFaktorAtFaktorPos(fade));
                const int index = list->IndexOfLastCommandInPosition(Position, -1);
                // Goes back past deleted commands to the nearest one still valid. If there is
                // none, previous stays null and the fade begins at the defaults.
                for (int i = index - 1; i >= 0 && !previous; --i) {
                    TCustomCommand* c = list->GetCommand(i);
                    if (c && !c->CommandDeleted()) previous = dynamic_cast<TMirevoInteractivitySettingsCommand*>(c);
                }
            }
        }
        for (int type = 0; type < cInteractivityKinds; ++type) {
            TQMX_InteractivityValueClass_Impl* set = sets[size_t(type)];
            if (!set) continue;
            const TQMX_InteractivityValueClass_Impl* defaults = DefaultInteractivityValues(type);
            const TQMX_InteractivityCommandSettingsDataset* target = command ? command->DataSetOfType(type) : nullptr;
            const TQMX_InteractivityCommandSettingsDataset* from = previous ? previous->DataSetOfType(type) : nullptr;
            float* values = set->AValue0();
            for (int i = 0; i < set->Num_AValues(); ++i) {
                // The default stands in for whichever side is missing: without a command both ends
                // are the default, and without a previous command only the beginning is.
                const float base = defaults ? defaults->AValue(i) : 0.0f;
                const float end = target ? target->Value(i) : base;
                const float begin = from ? from->Value(i) : base;
                // From 1 upwards the end value is taken as it is, so the finished fade gives it
                // exactly and a curve rising above 1 does not overshoot.
                values[i] = fade >= 1.0f ? end : float(begin + (double(end) - begin) * fade);
            }
        }
    }
}

// Only forgets what was sent; the texts go out with the next PublishInteractivityLimits. This is
// needed after a change inside a command, because the comparison there sees the same command
// pointer and would skip the address.
void TMirevoManager::RepublishInteractivityLimits() {
    for (TInteractivityPublished& last : FInteractivityPublished) last.Published = false;
}

// Sends the open limits of each used address to the web side, but only when something differs from
// the last sending, so that frequent calls stay cheap.
void TMirevoManager::PublishInteractivityLimits() {
    if (!Enabled()) return;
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
        // Part of the comparison, so crossing the command's start publishes again even when the
        // command stays the same: with a minimum position of 1000 it is false at 900 and true from
        // 1000 on.
        const bool within = command && position >= command->GetMinPosition();
        TCustomCommand* load = ObjectDevice(address)->Actual_LoadObjectCommand();
        TInteractivityPublished& last = FInteractivityPublished[size_t(address)];
        // The load command is compared too, so a newly loaded object gets its limits sent although
        // the settings command has not changed.
        if (last.Published && last.LoadObjectCommand == load && last.Command == command && last.Within == within)
            continue;
        last = {true, load, command, within};
        // Without a command both texts are empty and are still sent, which replaces the limits
        // published before.
        const QString description = command ? command->WebDescription() : QString();
        const QString comment =
            command ? TMirevoInteractivitySettingsCommand::EscapedWebText(command->GetComment()) : QString();
        ObjectDevice(address)->SetZEL_WEB_Server_Command_Commands(description);
        // The web server's entry is optional: the device gets its description in either case, and
        // the server is told under a name such as "D[5]" only when the function is set.
        if (HTTPServerServices().AddOrUpdateWebCommandsForObject)
            HTTPServerServices().AddOrUpdateWebCommandsForObject(QStringLiteral("D[%1]").arg(address), description,
                                                                 comment);
    }
}
