/*
 * Turns stored type IDs back into command classes by way of two containers. A class first has to
 * match the fixed table in name and ID to enter the announced map; RegisterCommandClasses then
 * walks the table and copies what was announced into the lookup list, and CommandClassFromID reads
 * that list alone. A class announced later therefore stays unknown to lookups until the list is
 * built again. Both containers hold plain pointers and take no lock, so the class objects must
 * outlive their entries and changes must not overlap with lookups.
 */
#include "project/CommandClassRegistry.h"

#include "project/CustomCommand.h"

#include <QLatin1String>

#include <map>
#include <vector>

// A new storable class needs a row here and StorableCommandClassCount raised with it. A row too
// many does not compile, but a row too few is filled up with a null name and ID 0.
const TStorableCommandClassEntry StorableCommandClasses[StorableCommandClassCount] = {
    {"TWaveReferenceCommand", 2},
    {"TWaveVolumeCommand", 3},
    {"TControlCommand", 9},
    {"TZELWebControlStateCommand", 95},
    {"TMirevoSceneCameraFadePositionCommand", 45},
    {"TMirevoSceneCameraFadeRotationCommand", 48},
    {"TMirevoSceneFadeParametersCommand", 86},
    {"TMirevoGlobalFadeBackgroundColorCommand", 73},
    {"TMirevoGlobalFadeBackgroundAlphaCommand", 91},
    {"TMirevoGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand", 92},
    {"TMirevoGlobalSetCaptureCommandsCommand", 93},
    {"TMirevoObjectSetParametersCommand", 27},
    {"TMirevoObjectLoadObjectCommand", 13},
    {"TMirevoObjectFadeColorRGBCommand", 14},
    {"TMirevoObjectFadeColorACommand", 17},
    {"TMirevoObjectFadeParametersCommand", 72},
    {"TMirevoObjectFadePositionCommand", 18},
    {"TMirevoObjectFadeRotationCommand", 21},
    {"TMirevoObjectFadeScaleCommand", 24},
    {"TMirevoObjectFadeMasksCommand", 78},
    {"TMirevoMaskCoordsFadePositionCommand", 31},
    {"TMirevoMaskCoordsFadeScaleCommand", 33},
    {"TMirevoMaskCoordsFadeRotationCommand", 35},
    {"TMirevoModifierLoadObjectCommand", 37},
    {"TMirevoModifierFadePositionCommand", 38},
    {"TMirevoModifierFadeEffectOffsetCommand", 40},
    {"TMirevoModifierFadeScaleCommand", 41},
    {"TMirevoModifierFadeEffectFactorCommand", 43},
    {"TMirevoModifierFadeRotationCommand", 44},
    {"TMirevoLightSetParametersCommand", 55},
    {"TMirevoLightFadeColorCommand", 56},
    {"TMirevoLightFadePositionCommand", 59},
    {"TMirevoLightFadeRotationCommand", 62},
    {"TMirevoLightFadeParametersCommand", 65},
    {"TMirevostreamingMEDIAVideoOffsetCommand", 100},
    {"TMirevoShaderFadeAllValuesCommand", 121},
    {"TMirevoShaderFadeValueCommand", 130},
    {"TMirevoObjectRenderTargetClearColorRGBCommand", 180},
    {"TMirevoObjectRenderTargetClearColorACommand", 181},
    {"TMirevoObjectRenderTargetMotionBlurFactorCommand", 182},
    {"TMirevoInteractivitySettingsCommand", 190},
    {"TMirevoObjectAudioVolumeCommand", 200},
};

namespace {

// Announced classes by class name, and the lookup list built from them.
std::map<QString, const TCustomCommandClass*>& announcedClasses() {
    // A static inside the function is built at the first call, so announcing a class during
    // start-up does not depend on the order in which source files are initialised.
    static std::map<QString, const TCustomCommandClass*> Classes;
    return Classes;
}

std::vector<const TCustomCommandClass*>& registeredClasses() {
    static std::vector<const TCustomCommandClass*> Classes;
    return Classes;
}

const TStorableCommandClassEntry* storableEntry(const QString& ClassName) {
    for (const TStorableCommandClassEntry& Entry : StorableCommandClasses)
        if (ClassName == QLatin1String(Entry.ClassName)) return &Entry;
    return nullptr;
}

}  // namespace

bool RegisterCommandClass(const TCustomCommandClass& AClass) {
    const QString Name = AClass.ClassName();
    const TStorableCommandClassEntry* Entry = storableEntry(Name);
    if (!Entry) {
        CommandListLog(
            QStringLiteral("RegisterCommandClass: ") + Name + QStringLiteral(" is no storable command class"), true);
        return false;
    }
    // For example, TControlCommand has to answer 9. With another ID, a stored 9 would no longer
    // lead back to this class.
    if (AClass.CommandClass_GUID() != Entry->TypeID) {
        CommandListLog(QStringLiteral("RegisterCommandClass: ") + Name + QStringLiteral(" answers type ID ") +
                           QString::number(AClass.CommandClass_GUID()) + QStringLiteral(" instead of ") +
                           QString::number(Entry->TypeID),
                       true);
        return false;
    }
    // Announcing the same name again replaces the earlier pointer, so a class cannot get into the
    // lookup list twice.
    announcedClasses()[Name] = &AClass;
    return true;
}

void RegisterCommandClasses() {
    std::vector<const TCustomCommandClass*>& Classes = registeredClasses();
    Classes.clear();
    const auto& Announced = announcedClasses();
    for (const TStorableCommandClassEntry& Entry : StorableCommandClasses) {
        // A storable class that nobody announced is passed over; looking up its ID then gives the
        // caller's default.
        const auto It = Announced.find(QLatin1String(Entry.ClassName));
        if (It != Announced.end()) Classes.push_back(It->second);
    }
}

void FreeCommandClasses() {
    // Both go together: with the map left filled, the next RegisterCommandClasses would bring the
    // old pointers back.
    registeredClasses().clear();
    announcedClasses().clear();
}

// The state holds copies of both containers, so later announcements do not alter it; the classes
// themselves are not copied.
TCommandClassRegistryState CommandClassRegistryState() { return {announcedClasses(), registeredClasses()}; }

void RestoreCommandClassRegistry(const TCommandClassRegistryState& State) {
    announcedClasses() = State.Announced;
    registeredClasses() = State.Registered;
}

const TCustomCommandClass* CommandClassFromID(int ID, const TCustomCommandClass* Default) {
    for (const TCustomCommandClass* Class : registeredClasses())
        if (Class->CommandClass_GUID() == ID) return Class;
    return Default;
}

QString SpurControlClassShortName(const TClassRef& SpurClass) {
    const QLatin1String Name(SpurClass.ClassName);
    if (Name == QLatin1String("TMirevoObjectSpurControl")) return QStringLiteral("Screen");
    if (Name == QLatin1String("TWaveSpurControl")) return QStringLiteral("Wave");
    return QStringLiteral("?");
}
