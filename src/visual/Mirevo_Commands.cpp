/*
 * Supplies the class objects behind the mirevo track commands: one constant object per command
 * kind that answers for its name, value ranges, track type and device type. Concrete kinds are
 * built from a table entry laid over a family base, and what the entry leaves open is mostly
 * answered by the family. Class() builds each object on its first call and hands out the same one
 * afterwards, so classes can be told apart by address. Building the two track lists also writes
 * the subtrack numbers into the class objects, and registration then walks both lists merged and
 * sorted by GUID. The command code itself finds the render device, converts values from older
 * projects and fits the volume command to the mixer.
 */
#include "visual/Mirevo_Commands.h"

#include "audio/WaveMixer.h"
#include "foundation/Global_Log.h"
#include "project/CommandClassRegistry.h"
#include "project/Datei_SectionItem.h"
#include "visual/Custom_Device.h"
#include "visual/Mirevo_Manager.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

// Device() recognises the track type by comparing addresses with these two objects, so a class has
// to return a reference to them; a copy with the same name would not match and would leave the
// command without a device.
const TClassRef TMirevoGlobalSpurControl_ClassRef{"TMirevoGlobalSpurControl", &TCustomSubTracksSpurControl_ClassRef};
const TClassRef TMirevoObjectSpurControl_ClassRef{"TMirevoObjectSpurControl", &TCustomSubTracksSpurControl_ClassRef};

void TrackHintText(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("mirevo track")); }

namespace {

// What a concrete class answers beyond its family base (empty or negative:
// the family's answer).
struct TMirevoClassInfo {
    // Name, GUID and CommandName are returned as they stand, with no fallback to the family. The
    // two strings are kept as bare pointers, so they must outlive the class object, as string
    // literals do.
    const char* Name = "";
    // A negative GUID marks a class that only serves as a base for others: Create() then returns
    // null.
    int GUID = -1;
    const char* CommandName = "";
    bool GlobalTrack = false;
    bool LightDevice = false;
    // Zero counts as a real answer here; a negative number hands the question to the family.
    int NumValues = -1;
    // Indexed by value number. It may be shorter than the number of values, since the family names
    // any index past the end.
    std::vector<QString> Names;
    // For the three lists below, a list with two or more entries is read by index, and an index
    // past its end gets the family's answer. A single entry is therefore a blanket value and
    // cannot be used to set value 0 alone.
    std::vector<float> Defaults;  // one entry: every value
    std::vector<float> Mins;      // one entry: every value
    std::vector<float> Maxs;      // one entry: every value
    int Anfasser = -1;            // 0 none, 1 up/down
    // The class whose selected commands take the same handle drag (null: itself).
    const TCustomCommandClass& (*Compatible)() = nullptr;
    // These three settings can only switch something on: zero or false leaves the family's answer
    // in force, so an entry cannot take away channels, handle lanes or full-height painting that
    // the family already has.
    int Channels = 0;               // channels of the subtrack (0: none)
    bool AnfasserPerValue = false;  // one handle lane per value
    bool FullTrackHeight = false;   // paints over the whole track height
};

// Chooses between the table and the family's answer. With the scene's maximums {180, 1000000,
// 1000000}, index 0 gives 180 and index 3 gives Fallback; with a one-entry list such as {100},
// each index gives 100, even one out of range.
float pickValue(const std::vector<float>& Values, int Index, float Fallback) {
    if (Values.empty()) return Fallback;
    if (Values.size() == 1) return Values[0];
    return Index >= 0 && Index < int(Values.size()) ? Values[size_t(Index)] : Fallback;
}

// Joins a table entry (FInfo) to a family base: each override looks in the entry first and calls
// Family:: explicitly where the entry is silent. Cmd is the command type to create, and its
// Class() holds the one instance of this template for that command.
template <class Cmd, class Family>
class TMirevoConcreteClass final : public Family {
public:
    // The parent comes in as a function, not as an object, so building this class object does not
    // build its parent too. The parent's object is made when ClassParent() is first asked.
    TMirevoConcreteClass(TMirevoClassInfo Info, const TCustomCommandClass& (*Parent)())
        : FInfo(std::move(Info)), FParent(Parent) {}

    QString ClassName() const override { return QLatin1String(FInfo.Name); }
    const TCustomCommandClass* ClassParent() const override { return &FParent(); }
    // Returns null for a class that cannot be instantiated, so callers have to check the result.
    // The compile-time test keeps "new Cmd" out of the build for a command that is abstract or has
    // no constructor taking just the owner; the GUID test does the same at run time for classes
    // meant as bases.
    TCustomCommand* Create(TCustomCommandListmanager* AOwner) const override {
        if constexpr (std::is_constructible_v<Cmd, TCustomCommandListmanager*>)
            return FInfo.GUID >= 0 ? new Cmd(AOwner) : nullptr;
        return nullptr;
    }
    const TCustomCommandClass& CommandClass() const override { return Cmd::Class(); }
    // Null means the class itself and not the family's answer, unlike the other settings. That is
    // why the object set-parameters entry has to name customSetParametersClass, although its
    // family would answer the same: without it, its handle drags would be shared with its own kind
    // alone.
    const TCustomCommandClass* CompatibleParamsCommandClass() const override {
        return FInfo.Compatible ? &FInfo.Compatible() : &CommandClass();
    }
    int CommandClass_GUID() const override { return FInfo.GUID; }
    QString CommandName() const override { return QString::fromUtf8(FInfo.CommandName); }
    // Returns one of the two shared track objects by reference, which the address comparison in
    // Device() depends on.
    const TClassRef& SpurControlClass() const override {
        return FInfo.GlobalTrack ? TMirevoGlobalSpurControl_ClassRef : TMirevoObjectSpurControl_ClassRef;
    }
    // The global flag is tested first, so an entry with both flags set counts as a global device
    // and LightDevice has no effect.
    const TClassRef& DeviceControlClass() const override {
        if (FInfo.GlobalTrack) return TMirevo_GlobalDevice_ClassRef;
        return FInfo.LightDevice ? TMirevo_LightDevice_ClassRef : TMirevo_ObjectDevice_ClassRef;
    }
    // Global commands have the single address 0; object commands may use addresses up to
    // MirevoObject_MAXAddress.
    int MAXAddress() const override { return FInfo.GlobalTrack ? 0 : MirevoObject_MAXAddress; }
    QString CommandSpurTypInfo() const override {
        return FInfo.GlobalTrack ? QStringLiteral("mirevo-Global track") : QStringLiteral("mirevo-Object track");
    }
    // Hands out the address of the number so that the track lists can fill it in, although class
    // objects are constant everywhere else. It reads -1 until the list holding this class has been
    // built.
    int* pSubTrackNr() const override { return &FSubTrackNr; }
    bool UsesChannels() const override { return FInfo.Channels > 0 || Family::UsesChannels(); }
    int Num_Channels_MAX() const override { return FInfo.Channels > 0 ? FInfo.Channels : Family::Num_Channels_MAX(); }
    int Num_Values() const override { return FInfo.NumValues >= 0 ? FInfo.NumValues : Family::Num_Values(); }
    // Example: the mask position entry names "X" and "Y", so index 1 gives "Y", while index 2
    // falls through to the position family and gives "Z". Code that shows names should therefore
    // stop at Num_Values().
    QString Value_Names(int Index) const override {
        return Index >= 0 && Index < int(FInfo.Names.size()) ? FInfo.Names[size_t(Index)] : Family::Value_Names(Index);
    }
    float DefaultValue(int Index) const override {
        return pickValue(FInfo.Defaults, Index, Family::DefaultValue(Index));
    }
    float MinValue(int Index) const override { return pickValue(FInfo.Mins, Index, Family::MinValue(Index)); }
    float MaxValue(int Index) const override { return pickValue(FInfo.Maxs, Index, Family::MaxValue(Index)); }
    bool UseAnfasserPerValue() const override { return FInfo.AnfasserPerValue || Family::UseAnfasserPerValue(); }
    bool PaintsOnFullTrackHeight() const override { return FInfo.FullTrackHeight || Family::PaintsOnFullTrackHeight(); }
    // Negative asks the family, zero means no handle, and any positive number means the up/down
    // handle.
    TAnfasserMode AnfasserMode() const override {
        if (FInfo.Anfasser < 0) return Family::AnfasserMode();
        return FInfo.Anfasser ? amUpDown : amNone;
    }

private:
    TMirevoClassInfo FInfo;
    const TCustomCommandClass& (*FParent)();
    // Mutable because pSubTrackNr() is a const method that gives out a writable pointer. It is the
    // one part of a class object that changes after construction.
    mutable int FSubTrackNr = -1;
};

// Gives X, Y and Z for indices 0 to 2 and the base's name for the rest. The base call is qualified
// on purpose: a plain Base.Value_Names(Index) would dispatch back to the position or rotation
// override, which calls this function again, without end.
QString xyzName(int Index, const TCustomSubTrackFadeValuesCommandClass& Base) {
    static const char* const names[] = {"X", "Y", "Z"};
    return Index >= 0 && Index < 3 ? QLatin1String(names[Index])
                                   : Base.TCustomSubTrackFadeValuesCommandClass::Value_Names(Index);
}

// Numbers run from First to First + Count - 1. The prefix "SV[" with First 0, Count 200 and the
// suffix "]" gives "SV[0]" to "SV[199]"; a Count of zero or less gives an empty list.
std::vector<QString> indexedNames(const QString& Prefix, int First, int Count, const QString& Suffix = QString()) {
    std::vector<QString> result;
    for (int i = 0; i < Count; ++i) result.push_back(Prefix + QString::number(First + i) + Suffix);
    return result;
}

// Seven fixed names and twenty numbered ones make 27, which must stay equal to NumValues in the
// light fade-parameters entry. Order matters as well, because defaults and limits are matched by
// position: Theta is index 5 with default 45, Phi is index 6 with default 90, and
// fShaderlightVar[0] is index 7, where the lower limit changes from 0 to -cMaxSingle.
std::vector<QString> lightParameterNames() {
    std::vector<QString> names = {"Range", "Falloff", "Attenuation0", "Attenuation1", "Attenuation2", "Theta", "Phi"};
    for (int i = 0; i < 20; ++i) names.push_back(QStringLiteral("fShaderlightVar[%1]").arg(i));
    return names;
}

std::vector<QString> objectFadeParameterNames() {
    // Three colours of four components take indices 0 to 11 and the ten single names take 12 to
    // 21, 22 in all, as NumValues in the object fade-parameters entry says. The defaults there
    // follow this order: index 3 is DiffuseColor.a with 1, index 4 is EmissiveColor.r with 0,
    // index 7 is EmissiveColor.a with 1. A name inserted in the middle would shift each later
    // default onto the wrong value.
    std::vector<QString> names;
    for (const char* colour : {"DiffuseColor", "EmissiveColor", "SpecularColor"})
        for (const char* c : {"r", "g", "b", "a"}) names.push_back(QLatin1String(colour) + "." + QLatin1String(c));
    for (const char* n :
         {"SpecularPower", "AlphaRefValue", "Centerpoint.x", "Centerpoint.y", "Centerpoint.z", "Autoscroller_Speed",
          "Autoscroller_Offset", "Autoscroller_Repeats", "Autoscroller_Limit_Lo", "Autoscroller_Limit_Hi"})
        names.push_back(QLatin1String(n));
    return names;
}

// The square root of 3.4E36 as the nearest single.
constexpr float cLightParameterMax = 1.8439089E18f;

}  // namespace

// --- class objects of the bases ---------------------------------------------------------

const TCustomCommandClass* TMirevoCustomFadeValuesCommandClass::ClassParent() const {
    return &TCustomSubTrackFadeValuesCommand::Class();
}
const TCustomCommandClass& TMirevoCustomFadeValuesCommandClass::CommandClass() const {
    return TMirevoCustomFadeValuesCommand::Class();
}
const TCustomCommandClass& TMirevoCustomFadeValuesCommandClass::MoveDauerAndStartZeitCommandClass() const {
    return TMirevoCustomFadeValuesCommand::Class();
}
// The answer for classes that are not built from the table; a catalogue class replaces it with the
// device its flags select.
const TClassRef& TMirevoCustomFadeValuesCommandClass::DeviceControlClass() const {
    return TMirevo_ObjectDevice_ClassRef;
}

const TCustomCommandClass* TMirevoCustomFadeColorValueCommandClass::ClassParent() const {
    return &TMirevoCustomFadeValuesCommand::Class();
}
// Indices 0 to 3 are the colour components and higher ones get the base's general name. One-value
// entries such as the alpha and motion-blur commands bring their own name, as index 0 would
// otherwise read "Red".
QString TMirevoCustomFadeColorValueCommandClass::Value_Names(int Index) const {
    static const char* const names[] = {"Red", "Green", "Blue", "Alpha"};
    return Index >= 0 && Index < 4 ? QLatin1String(names[Index])
                                   : TCustomSubTrackFadeValuesCommandClass::Value_Names(Index);
}
const TCustomCommandClass* TMirevoCustomFadePositionCommandClass::ClassParent() const {
    return &TMirevoCustomFadeValuesCommand::Class();
}
QString TMirevoCustomFadePositionCommandClass::Value_Names(int Index) const { return xyzName(Index, *this); }
// The parent is the position command, not the general fade command, so by its parent chain a scale
// command also counts as a position command. A check against the custom position class therefore
// takes in scale commands and the parameter commands built on the scale parent.
const TCustomCommandClass* TMirevoCustomFadeScaleCommandClass::ClassParent() const {
    return &TMirevoCustomFadePositionCommand::Class();
}
const TCustomCommandClass* TMirevoCustomFadeRotationCommandClass::ClassParent() const {
    return &TMirevoCustomFadeValuesCommand::Class();
}
QString TMirevoCustomFadeRotationCommandClass::Value_Names(int Index) const { return xyzName(Index, *this); }
const TCustomCommandClass* TMirevoCustomSetParametersCommandClass::ClassParent() const {
    return &TMirevoCustomFadeValuesCommand::Class();
}
// Answers for the set-parameters base itself. Catalogue classes override this method, so a
// concrete set-parameters command joins this group only when its entry names it.
const TCustomCommandClass* TMirevoCustomSetParametersCommandClass::CompatibleParamsCommandClass() const {
    return &TMirevoCustomSetParametersCommand::Class();
}
const TCustomCommandClass* TMirevoCustomLoadObjectCommandClass::ClassParent() const {
    return &TMirevoCustomFadeValuesCommand::Class();
}

// --- base commands -----------------------------------------------------------------------

const TCustomCommandClass& TMirevoCustomFadeValuesCommand::Class() {
    // A function-local static is built on the first call, once even when several threads call
    // together, and keeps its address for the rest of the run. The same pattern serves all the
    // base classes below, and it lets one class refer to another without depending on the start-up
    // order of source files.
    static const TMirevoCustomFadeValuesCommandClass Instance;
    return Instance;
}
const TCustomCommandClass& TMirevoCustomFadeColorValueCommand::Class() {
    static const TMirevoCustomFadeColorValueCommandClass Instance;
    return Instance;
}
const TCustomCommandClass& TMirevoCustomFadePositionCommand::Class() {
    static const TMirevoCustomFadePositionCommandClass Instance;
    return Instance;
}
const TCustomCommandClass& TMirevoCustomFadeScaleCommand::Class() {
    static const TMirevoCustomFadeScaleCommandClass Instance;
    return Instance;
}
const TCustomCommandClass& TMirevoCustomFadeRotationCommand::Class() {
    static const TMirevoCustomFadeRotationCommandClass Instance;
    return Instance;
}
const TCustomCommandClass& TMirevoCustomSetParametersCommand::Class() {
    static const TMirevoCustomSetParametersCommandClass Instance;
    return Instance;
}
const TCustomCommandClass& TMirevoCustomLoadObjectCommand::Class() {
    static const TMirevoCustomLoadObjectCommandClass Instance;
    return Instance;
}

TMirevoCustomFadeValuesCommand::TMirevoCustomFadeValuesCommand(TCustomCommandListmanager* AOwner,
                                                               const TCustomCommandClass& AClass)
    : TCustomSubTrackFadeValuesCommand(AOwner, AClass) {}

// Looks the device up afresh on each call and returns null when there is no manager or when the
// class belongs to neither mirevo track, so callers must be ready for null. Light commands run on
// the object track, so they too are looked up through GetMirevo_ObjectDevice.
IRenderDevice* TMirevoCustomFadeValuesCommand::Device() const {
    // The pointer is read once into a local, so the null test and the calls below work with the
    // same value even if the global changes in between.
    TMirevoManager* manager = GlobalMirevoManager.load();
    if (!manager) return nullptr;
    const TClassRef& track = ClassType().SpurControlClass();
    if (&track == &TMirevoGlobalSpurControl_ClassRef) return manager->GetMirevo_GlobalDevice(Address());
    if (&track == &TMirevoObjectSpurControl_ClassRef) return manager->GetMirevo_ObjectDevice(Address());
    return nullptr;
}

// The base loads first because the corrections rewrite the values it has just read, and the hint
// text uses the address.
void TMirevoCustomFadeValuesCommand::LoadData(TSectionItemDatei& ZielDatei, const QString& Section) {
    TCustomSubTrackFadeValuesCommand::LoadData(ZielDatei, Section);
    // Without this test a version of 0 would count as older than 4.01 and 4.97, and values that
    // may already be in today's form would be negated, inverted or shifted.
    if (ZielDatei.Version_Merker <= 0.0) {
        // An unreadable version says nothing about the values' meaning.
        TrackHintText(QStringLiteral("TMirevoCustomFadeValuesCommand(Address[") + QString::number(Address()) +
                      QStringLiteral("]).LoadData: project version unreadable, values taken as stored (") + Section +
                      QStringLiteral(")"));
        return;
    }
    ApplyVersionFixUps(ZielDatei.Version_Merker);
}

// Converts values stored by older projects to today's meaning, in place. It must run once per
// load, straight after the values are read: a second run would turn negated values back, invert
// scales again and shift the camera again.
void TMirevoCustomFadeValuesCommand::ApplyVersionFixUps(double Version) {
    const TCustomCommandClass& cls = ClassType();
    // Tests by inheritance, so a class derived from one of those named below would get the same
    // correction.
    const auto is = [&cls](const TCustomCommandClass& C) { return cls.InheritsFrom(C); };
    const auto negate = [this](int Index) { SetValue(Index, float(-double(GetValue(Index)))); };
    // The camera's Z is shifted by MirevoDefaultCameraZ + 2, so a stored -2 becomes exactly the
    // default position. This step stands before the 4.01 check because it also applies to projects
    // from 4.01 up to 4.97: one of version 4.5 gets this shift and nothing else.
    if (Version < 4.97 && is(TMirevoSceneCameraFadePositionCommand::Class()))
        SetValue(2, float(double(GetValue(2)) + (double(MirevoDefaultCameraZ) + 2.0)));
    // Projects from 4.01 on already store the values below in today's form. For older ones at most
    // one branch applies, and the order of the branches is free, since none of the tested classes
    // derives from another.
    if (Version >= 4.01) return;
    if (is(TMirevoLightFadeRotationCommand::Class())) {
        negate(0);
        negate(1);
    } else if (is(TMirevoMaskCoordsFadeRotationCommand::Class())) {
        negate(0);
    } else if (is(TMirevoModifierFadeRotationCommand::Class())) {
        negate(0);
    } else if (is(TMirevoObjectFadeRotationCommand::Class())) {
        // All three axes turn the other way here, while lights flip X and Y and leave Z as stored.
        // A stored rotation of 30, -45, 90 becomes -30, 45, -90.
        negate(0);
        negate(1);
        negate(2);
    } else if (is(TMirevoModifierFadeScaleCommand::Class())) {
        // Image scaling was stored as the reciprocal: 2 becomes 0.5 and 0.25 becomes 4. Zero has
        // no reciprocal, so it is replaced by the large factor 1000000 in place of dividing by
        // zero.
        for (int i = 0; i < 2; ++i) {
            const double v = GetValue(i);
            SetValue(i, v == 0.0 ? 1000000.0f : float(1.0 / v));
        }
    } else if (is(TMirevoModifierFadePositionCommand::Class())) {
        // Only the X value changes sign; Y stays as stored.
        negate(0);
    }
}

// A class with a fixed duration gets 0 whatever length is asked for, so dragging or loading cannot
// stretch it. Other set-parameters classes keep the given value.
void TMirevoCustomSetParametersCommand::SetDauer(int64_t Value) {
    TMirevoCustomFadeValuesCommand::SetDauer(ClassType().Dauer_IsFixed() ? 0 : Value);
}

// Reads the flag and clears it in one go, so a missed reload is reported to one caller. Calling it
// merely to look uses the report up, and the next call gives false until the flag is set again.
bool TMirevoCustomLoadObjectCommand::CheckForReload_MissedInUpdateCommands_Mode_OFF() {
    const bool result = FReload_CalledInUpdateCommands_Mode_OFF;
    FReload_CalledInUpdateCommands_Mode_OFF = false;
    return result;
}

// --- the catalogue -------------------------------------------------------------------------

#define ZEL_MIREVO_CLASS(Name, Family, Parent, ...)                                                             \
    const TCustomCommandClass& Name::Class() {                                                                  \
        static const TMirevoConcreteClass<Name, Family> Instance{TMirevoClassInfo __VA_ARGS__, &Parent::Class}; \
        return Instance;                                                                                        \
    }

using ColorFamily = TMirevoCustomFadeColorValueCommandClass;
using PositionFamily = TMirevoCustomFadePositionCommandClass;
using ScaleFamily = TMirevoCustomFadeScaleCommandClass;
using RotationFamily = TMirevoCustomFadeRotationCommandClass;
using SetParametersFamily = TMirevoCustomSetParametersCommandClass;
using LoadObjectFamily = TMirevoCustomLoadObjectCommandClass;
using ValuesFamily = TMirevoCustomFadeValuesCommandClass;

namespace {
// Entries copy these lists when their class object is first built. Class() of a command that uses
// them must therefore not be called for the first time before this file's globals have been
// initialised.
const std::vector<QString> cXY = {"X", "Y"};
const std::vector<QString> cX = {"X"};
// Just below the largest finite single (about 3.4028E38), so as a limit it leaves a value
// practically unbounded while still being an ordinary number that can be negated for the lower
// bound.
constexpr float cMaxSingle = 3.4E38f;
// This function and the next are stored in entries by address and run when
// CompatibleParamsCommandClass() is asked, so building the entry does not build the class it
// names.
const TCustomCommandClass& customSetParametersClass() { return TMirevoCustomSetParametersCommand::Class(); }
const TCustomCommandClass& customShaderFadeValueClass() { return TMirevoCustomShaderFadeValueCommand::Class(); }
// The fade-masks command's ten configurations: "Position.x.0" ... "BorderColor.a.9".
std::vector<QString> fadeMaskValueNames() {
    // Twelve parameters for each of ten masks, laid out mask by mask: i % 12 picks the parameter
    // and i / 12 the mask. Index 25 is parameter 1 of mask 2, and mask 3 begins at index 36.
    std::vector<QString> names;
    for (int i = 0; i < 120; ++i)
        names.push_back(TMirevoObjectFadeMasksCommand::MaskConfigValueName(i % 12) + u'.' + QString::number(i / 12));
    return names;
}
// Must split the index exactly as the names do, since name and default are matched by position.
// Each mask gets the same twelve defaults.
std::vector<float> fadeMaskDefaults() {
    std::vector<float> defaults;
    for (int i = 0; i < 120; ++i) defaults.push_back(TMirevoObjectFadeMasksCommand::MaskConfigDefault(i % 12));
    return defaults;
}
}  // namespace

// From here on each entry defines Class() for one command: the command, its family base, its
// parent command and the settings. The settings may contain commas because the macro takes them as
// variable arguments. Designated initialisers have to follow the order of the fields in
// TMirevoClassInfo, so a field moved there means reordering the entries. The parent given here
// decides inheritance tests, while the family decides the fallback answers, so the two should fit
// together.
ZEL_MIREVO_CLASS(
    TMirevoObjectLoadObjectCommand, LoadObjectFamily, TMirevoCustomLoadObjectCommand,
    {.Name = "TMirevoObjectLoadObjectCommand", .GUID = 13, .CommandName = "Object: Load-object", .Anfasser = 0})
ZEL_MIREVO_CLASS(TMirevoObjectFadeColorRGBCommand, ColorFamily, TMirevoCustomFadeColorValueCommand,
                 {.Name = "TMirevoObjectFadeColorRGBCommand", .GUID = 14, .CommandName = "Object: Color"})
ZEL_MIREVO_CLASS(TMirevoObjectFadeColorACommand, ColorFamily, TMirevoObjectFadeColorRGBCommand,
                 {.Name = "TMirevoObjectFadeColorACommand",
                  .GUID = 17,
                  .CommandName = "Object: Alpha",
                  .NumValues = 1,
                  .Names = {"Alpha"}})
ZEL_MIREVO_CLASS(TMirevoObjectFadePositionCommand, PositionFamily, TMirevoCustomFadePositionCommand,
                 {.Name = "TMirevoObjectFadePositionCommand", .GUID = 18, .CommandName = "Object: Position"})
ZEL_MIREVO_CLASS(TMirevoObjectFadeRotationCommand, RotationFamily, TMirevoCustomFadeRotationCommand,
                 {.Name = "TMirevoObjectFadeRotationCommand", .GUID = 21, .CommandName = "Object: Rotation"})
ZEL_MIREVO_CLASS(TMirevoObjectFadeScaleCommand, ScaleFamily, TMirevoCustomFadeScaleCommand,
                 {.Name = "TMirevoObjectFadeScaleCommand", .GUID = 24, .CommandName = "Object: Scaling"})
ZEL_MIREVO_CLASS(TMirevoObjectSetParametersCommand, SetParametersFamily, TMirevoCustomSetParametersCommand,
                 {.Name = "TMirevoObjectSetParametersCommand",
                  .GUID = 27,
                  .CommandName = "Object: Set-parameters",
                  .Anfasser = 0,
                  .Compatible = &customSetParametersClass})
ZEL_MIREVO_CLASS(TMirevoMaskCoordsFadePositionCommand, PositionFamily, TMirevoCustomFadePositionCommand,
                 {.Name = "TMirevoMaskCoordsFadePositionCommand",
                  .GUID = 31,
                  .CommandName = "Mask: Position",
                  .NumValues = 2,
                  .Names = cXY})
ZEL_MIREVO_CLASS(TMirevoMaskCoordsFadeScaleCommand, ScaleFamily, TMirevoCustomFadeScaleCommand,
                 {.Name = "TMirevoMaskCoordsFadeScaleCommand",
                  .GUID = 33,
                  .CommandName = "Mask: Scaling",
                  .NumValues = 2,
                  .Names = cXY})
ZEL_MIREVO_CLASS(TMirevoMaskCoordsFadeRotationCommand, RotationFamily, TMirevoCustomFadeRotationCommand,
                 {.Name = "TMirevoMaskCoordsFadeRotationCommand",
                  .GUID = 35,
                  .CommandName = "Mask: Rotation",
                  .NumValues = 1,
                  .Names = cX})
ZEL_MIREVO_CLASS(TMirevoModifierLoadObjectCommand, LoadObjectFamily, TMirevoCustomLoadObjectCommand,
                 {.Name = "TMirevoModifierLoadObjectCommand",
                  .GUID = 37,
                  .CommandName = "Modifier: Load-modifier-image",
                  .Anfasser = 0})
ZEL_MIREVO_CLASS(TMirevoModifierFadePositionCommand, PositionFamily, TMirevoCustomFadePositionCommand,
                 {.Name = "TMirevoModifierFadePositionCommand",
                  .GUID = 38,
                  .CommandName = "Modifier: Image-Position",
                  .NumValues = 2,
                  .Names = cXY})
ZEL_MIREVO_CLASS(TMirevoModifierFadeEffectOffsetCommand, PositionFamily, TMirevoCustomFadePositionCommand,
                 {.Name = "TMirevoModifierFadeEffectOffsetCommand",
                  .GUID = 40,
                  .CommandName = "Modifier: Effect-offset",
                  .NumValues = 1,
                  .Names = {"EffectOffset"}})
ZEL_MIREVO_CLASS(TMirevoModifierFadeScaleCommand, ScaleFamily, TMirevoCustomFadeScaleCommand,
                 {.Name = "TMirevoModifierFadeScaleCommand",
                  .GUID = 41,
                  .CommandName = "Modifier: Image-scaling",
                  .NumValues = 2,
                  .Names = cXY})
ZEL_MIREVO_CLASS(TMirevoModifierFadeEffectFactorCommand, ScaleFamily, TMirevoCustomFadeScaleCommand,
                 {.Name = "TMirevoModifierFadeEffectFactorCommand",
                  .GUID = 43,
                  .CommandName = "Modifier: Effect-factor",
                  .NumValues = 1,
                  .Names = {"EffectFactor"},
                  .Defaults = {0.0f}})
ZEL_MIREVO_CLASS(TMirevoModifierFadeRotationCommand, RotationFamily, TMirevoCustomFadeRotationCommand,
                 {.Name = "TMirevoModifierFadeRotationCommand",
                  .GUID = 44,
                  .CommandName = "Modifier: Image-rotation",
                  .NumValues = 1,
                  .Names = cX})
ZEL_MIREVO_CLASS(TMirevoSceneCameraFadePositionCommand, PositionFamily, TMirevoCustomFadePositionCommand,
                 {.Name = "TMirevoSceneCameraFadePositionCommand",
                  .GUID = 45,
                  .CommandName = "Scene: Cam. Position",
                  .Defaults = {0.0f, 0.0f, MirevoDefaultCameraZ}})
ZEL_MIREVO_CLASS(TMirevoSceneCameraFadeRotationCommand, RotationFamily, TMirevoCustomFadeRotationCommand,
                 {.Name = "TMirevoSceneCameraFadeRotationCommand", .GUID = 48, .CommandName = "Scene: Cam. Direction"})
ZEL_MIREVO_CLASS(TMirevoLightSetParametersCommand, SetParametersFamily, TMirevoCustomSetParametersCommand,
                 {.Name = "TMirevoLightSetParametersCommand",
                  .GUID = 55,
                  .CommandName = "Light: Mode",
                  .LightDevice = true,
                  .Anfasser = 0,
                  .Compatible = &TMirevoLightSetParametersCommand::Class})
ZEL_MIREVO_CLASS(TMirevoLightFadeColorCommand, ColorFamily, TMirevoCustomFadeColorValueCommand,
                 {.Name = "TMirevoLightFadeColorCommand",
                  .GUID = 56,
                  .CommandName = "Light: Color",
                  .LightDevice = true,
                  .Mins = {-100.0f},
                  .Maxs = {100.0f}})
ZEL_MIREVO_CLASS(
    TMirevoLightFadePositionCommand, PositionFamily, TMirevoCustomFadePositionCommand,
    {.Name = "TMirevoLightFadePositionCommand", .GUID = 59, .CommandName = "Light: Position", .LightDevice = true})
ZEL_MIREVO_CLASS(
    TMirevoLightFadeRotationCommand, RotationFamily, TMirevoCustomFadeRotationCommand,
    {.Name = "TMirevoLightFadeRotationCommand", .GUID = 62, .CommandName = "Light: Direction", .LightDevice = true})
ZEL_MIREVO_CLASS(TMirevoLightFadeParametersCommand, ScaleFamily, TMirevoCustomFadeScaleCommand,
                 {.Name = "TMirevoLightFadeParametersCommand",
                  .GUID = 65,
                  .CommandName = "Light: Fade-parameters",
                  .LightDevice = true,
                  .NumValues = 27,
                  .Names = lightParameterNames(),
                  .Defaults = {1000000.0f, 1.0f, 0.0f, 1.0f, 0.0f, 45.0f, 90.0f, 0, 0, 0, 0, 0, 0, 0,
                               0,          0,    0,    0,    0,    0,     0,     0, 0, 0, 0, 0, 0},
                  .Mins = {0,           0,           0,           0,           0,           0,           0,
                           -cMaxSingle, -cMaxSingle, -cMaxSingle, -cMaxSingle, -cMaxSingle, -cMaxSingle, -cMaxSingle,
                           -cMaxSingle, -cMaxSingle, -cMaxSingle, -cMaxSingle, -cMaxSingle, -cMaxSingle, -cMaxSingle,
                           -cMaxSingle, -cMaxSingle, -cMaxSingle, -cMaxSingle, -cMaxSingle, -cMaxSingle},
                  .Maxs = {cLightParameterMax, cLightParameterMax, cLightParameterMax, cLightParameterMax,
                           cLightParameterMax, cLightParameterMax, cLightParameterMax, cMaxSingle,
                           cMaxSingle,         cMaxSingle,         cMaxSingle,         cMaxSingle,
                           cMaxSingle,         cMaxSingle,         cMaxSingle,         cMaxSingle,
                           cMaxSingle,         cMaxSingle,         cMaxSingle,         cMaxSingle,
                           cMaxSingle,         cMaxSingle,         cMaxSingle,         cMaxSingle,
                           cMaxSingle,         cMaxSingle,         cMaxSingle},
                  .Anfasser = 0})
ZEL_MIREVO_CLASS(TMirevoObjectFadeParametersCommand, ScaleFamily, TMirevoCustomFadeScaleCommand,
                 {.Name = "TMirevoObjectFadeParametersCommand",
                  .GUID = 72,
                  .CommandName = "Object: Fade-parameters",
                  .NumValues = 22,
                  .Names = objectFadeParameterNames(),
                  .Defaults = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                  .Anfasser = 0})
ZEL_MIREVO_CLASS(TMirevoGlobalFadeBackgroundColorCommand, ColorFamily, TMirevoCustomFadeColorValueCommand,
                 {.Name = "TMirevoGlobalFadeBackgroundColorCommand",
                  .GUID = 73,
                  .CommandName = "Global: Clear-color RGB",
                  .GlobalTrack = true})
ZEL_MIREVO_CLASS(TMirevoObjectFadeMasksCommand, ScaleFamily, TMirevoCustomFadeScaleCommand,
                 {.Name = "TMirevoObjectFadeMasksCommand",
                  .GUID = 78,
                  .CommandName = "Mask: Fade-parameters",
                  .NumValues = 120,
                  .Names = fadeMaskValueNames(),
                  .Defaults = fadeMaskDefaults(),
                  .Mins = {-cMaxSingle},
                  .Maxs = {cMaxSingle},
                  .Anfasser = 0})
ZEL_MIREVO_CLASS(TMirevoSceneFadeParametersCommand, ValuesFamily, TMirevoCustomFadeValuesCommand,
                 {.Name = "TMirevoSceneFadeParametersCommand",
                  .GUID = 86,
                  .CommandName = "Scene: Fade-parameters",
                  .NumValues = 3,
                  .Names = {"ViewingAngle", "NearPlane", "FarPlane"},
                  .Defaults = {28.0f, 0.1f, 100.0f},
                  .Mins = {0.0f},
                  .Maxs = {180.0f, 1000000.0f, 1000000.0f},
                  .Anfasser = 0})
ZEL_MIREVO_CLASS(TMirevoGlobalFadeBackgroundAlphaCommand, ColorFamily, TMirevoCustomFadeColorValueCommand,
                 {.Name = "TMirevoGlobalFadeBackgroundAlphaCommand",
                  .GUID = 91,
                  .CommandName = "Global: Clear-color Alpha",
                  .GlobalTrack = true,
                  .NumValues = 1,
                  .Names = {"Clear-color Alpha"}})
ZEL_MIREVO_CLASS(TMirevoGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand, ColorFamily,
                 TMirevoCustomFadeColorValueCommand,
                 {.Name = "TMirevoGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand",
                  .GUID = 92,
                  .CommandName = "BT: Motion-blur factor",
                  .GlobalTrack = true,
                  .NumValues = 1,
                  .Names = {"Motion-blur factor"}})
ZEL_MIREVO_CLASS(TMirevoGlobalSetCaptureCommandsCommand, SetParametersFamily, TMirevoCustomSetParametersCommand,
                 {.Name = "TMirevoGlobalSetCaptureCommandsCommand",
                  .GUID = 93,
                  .CommandName = "Global: Capture-input commands",
                  .GlobalTrack = true,
                  .Maxs = {0.0f},
                  .Anfasser = 0,
                  .Compatible = &TMirevoGlobalSetCaptureCommandsCommand::Class})
ZEL_MIREVO_CLASS(TMirevostreamingMEDIAVideoOffsetCommand, ValuesFamily, TMirevoCustomFadeValuesCommand,
                 {.Name = "TMirevostreamingMEDIAVideoOffsetCommand",
                  .GUID = 100,
                  .CommandName = "Video: offset",
                  .NumValues = 1,
                  .Names = {"Video-offset time"},
                  .Mins = {-36000000.0f},
                  .Maxs = {36000000.0f},
                  .Anfasser = 1})
ZEL_MIREVO_CLASS(TMirevoShaderFadeAllValuesCommand, ScaleFamily, TMirevoCustomFadeScaleCommand,
                 {.Name = "TMirevoShaderFadeAllValuesCommand",
                  .GUID = 121,
                  .CommandName = "Shader: Fade parameters",
                  .NumValues = 200,
                  .Names = indexedNames(QStringLiteral("SV["), 0, 200, QStringLiteral("]")),
                  .Defaults = {0.0f},
                  .Mins = {-cMaxSingle},
                  .Maxs = {cMaxSingle},
                  .Anfasser = 0})
ZEL_MIREVO_CLASS(TMirevoCustomShaderFadeValueCommand, PositionFamily, TMirevoCustomFadePositionCommand,
                 {.Name = "TMirevoCustomShaderFadeValueCommand",
                  .GUID = -1,
                  .NumValues = 4,
                  .Names = indexedNames(QStringLiteral("Parameter["), 0, 4, QStringLiteral("]")),
                  .Mins = {-cMaxSingle},
                  .Maxs = {cMaxSingle},
                  .Channels = 20})
ZEL_MIREVO_CLASS(TMirevoShaderFadeValueCommand, PositionFamily, TMirevoCustomShaderFadeValueCommand,
                 {.Name = "TMirevoShaderFadeValueCommand",
                  .GUID = 130,
                  .CommandName = "Shader: Fade value",
                  .NumValues = 4,
                  .Names = indexedNames(QStringLiteral("Parameter["), 0, 4, QStringLiteral("]")),
                  .Mins = {-cMaxSingle},
                  .Maxs = {cMaxSingle},
                  .Compatible = &customShaderFadeValueClass,
                  .Channels = 20})
ZEL_MIREVO_CLASS(TMirevoObjectRenderTargetClearColorRGBCommand, ColorFamily, TMirevoCustomFadeColorValueCommand,
                 {.Name = "TMirevoObjectRenderTargetClearColorRGBCommand",
                  .GUID = 180,
                  .CommandName = "Rendertarget: Clear-color RGB",
                  .Defaults = {0.0f}})
ZEL_MIREVO_CLASS(TMirevoObjectRenderTargetClearColorACommand, ColorFamily, TMirevoCustomFadeColorValueCommand,
                 {.Name = "TMirevoObjectRenderTargetClearColorACommand",
                  .GUID = 181,
                  .CommandName = "Rendertarget: Clear-color Alpha",
                  .NumValues = 1,
                  .Names = {"Clear-color Alpha"},
                  .Defaults = {0.0f}})
ZEL_MIREVO_CLASS(TMirevoObjectRenderTargetMotionBlurFactorCommand, ColorFamily, TMirevoCustomFadeColorValueCommand,
                 {.Name = "TMirevoObjectRenderTargetMotionBlurFactorCommand",
                  .GUID = 182,
                  .CommandName = "Rendertarget: Motion-blur factor",
                  .NumValues = 1,
                  .Names = {"Motion-blur factor"},
                  .Defaults = {0.0f}})
ZEL_MIREVO_CLASS(TMirevoInteractivitySettingsCommand, ValuesFamily, TMirevoCustomFadeValuesCommand,
                 {.Name = "TMirevoInteractivitySettingsCommand",
                  .GUID = 190,
                  .CommandName = "Interactivity: settings",
                  .Anfasser = 0})
ZEL_MIREVO_CLASS(TMirevoObjectAudioVolumeCommand, ValuesFamily, TMirevoCustomFadeValuesCommand,
                 {.Name = "TMirevoObjectAudioVolumeCommand",
                  .GUID = 200,
                  .CommandName = "Audio: volume",
                  .NumValues = 20,
                  .Defaults = {1.0f},
                  .Mins = {0.0f},
                  .Maxs = {100.0f},
                  .Anfasser = 1,
                  .AnfasserPerValue = true,
                  .FullTrackHeight = true})

#undef ZEL_MIREVO_CLASS

namespace {

// Gives each class the number First plus its place in the list. A class that has no subtrack
// number is skipped but still uses up its place, so the numbers after it do not close up.
void assignSubTrackNumbers(const std::vector<const TCustomCommandClass*>& Classes, int First) {
    for (size_t i = 0; i < Classes.size(); ++i)
        if (const auto* sub = dynamic_cast<const TCustomSubTrackCommandClass*>(Classes[i]))
            if (int* cell = sub->pSubTrackNr()) *cell = First + int(i);
}

}  // namespace

// The list is built and numbered on the first call; later calls return the same list. Numbers
// start at 0, from the background colour at 0 to the capture-input commands at 3, and before the
// first call these classes still report -1.
const std::vector<const TCustomCommandClass*>& MirevoGlobalTrackCommandClasses() {
    static const std::vector<const TCustomCommandClass*> Classes = [] {
        std::vector<const TCustomCommandClass*> list = {
            &TMirevoGlobalFadeBackgroundColorCommand::Class(), &TMirevoGlobalFadeBackgroundAlphaCommand::Class(),
            &TMirevoGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand::Class(),
            &TMirevoGlobalSetCaptureCommandsCommand::Class()};
        assignSubTrackNumbers(list, 0);
        return list;
    }();
    return Classes;
}

// The order of this list is the order of the subtrack numbers, which start at 1 here: load-object
// is 1, audio volume 2, interactivity settings 34. Inserting a class in the middle renumbers all
// that follow. The numbers 1 to 3 also occur on the global track, so a number identifies a class
// only together with its track. TMirevoCustomShaderFadeValueCommand is left out as a mere base and
// keeps -1.
const std::vector<const TCustomCommandClass*>& MirevoObjectTrackCommandClasses() {
    static const std::vector<const TCustomCommandClass*> Classes = [] {
        std::vector<const TCustomCommandClass*> list = {
            &TMirevoObjectLoadObjectCommand::Class(),
            &TMirevoObjectAudioVolumeCommand::Class(),
            &TMirevostreamingMEDIAVideoOffsetCommand::Class(),
            &TMirevoObjectFadeColorRGBCommand::Class(),
            &TMirevoObjectFadeColorACommand::Class(),
            &TMirevoObjectSetParametersCommand::Class(),
            &TMirevoObjectFadeParametersCommand::Class(),
            &TMirevoObjectFadePositionCommand::Class(),
            &TMirevoObjectFadeScaleCommand::Class(),
            &TMirevoObjectFadeRotationCommand::Class(),
            &TMirevoObjectFadeMasksCommand::Class(),
            &TMirevoMaskCoordsFadePositionCommand::Class(),
            &TMirevoMaskCoordsFadeScaleCommand::Class(),
            &TMirevoMaskCoordsFadeRotationCommand::Class(),
            &TMirevoLightFadeColorCommand::Class(),
            &TMirevoLightSetParametersCommand::Class(),
            &TMirevoLightFadeParametersCommand::Class(),
            &TMirevoLightFadePositionCommand::Class(),
            &TMirevoLightFadeRotationCommand::Class(),
            &TMirevoSceneFadeParametersCommand::Class(),
            &TMirevoSceneCameraFadePositionCommand::Class(),
            &TMirevoSceneCameraFadeRotationCommand::Class(),
            &TMirevoObjectRenderTargetClearColorRGBCommand::Class(),
            &TMirevoObjectRenderTargetClearColorACommand::Class(),
            &TMirevoObjectRenderTargetMotionBlurFactorCommand::Class(),
            &TMirevoShaderFadeAllValuesCommand::Class(),
            &TMirevoShaderFadeValueCommand::Class(),
            &TMirevoModifierLoadObjectCommand::Class(),
            &TMirevoModifierFadeEffectFactorCommand::Class(),
            &TMirevoModifierFadeEffectOffsetCommand::Class(),
            &TMirevoModifierFadePositionCommand::Class(),
            &TMirevoModifierFadeScaleCommand::Class(),
            &TMirevoModifierFadeRotationCommand::Class(),
            &TMirevoInteractivitySettingsCommand::Class(),
        };
        assignSubTrackNumbers(list, 1);
        return list;
    }();
    return Classes;
}

// Merges both tracks' classes, ordered by GUID from load-object (13) to audio volume (200). Asking
// for the two lists also makes sure that the subtrack numbers have been given out.
const std::vector<const TCustomCommandClass*>& MirevoCommandClasses() {
    static const std::vector<const TCustomCommandClass*> Classes = [] {
        // Works on a copy, so the sort leaves the global track's own list in its order. The
        // subtrack numbers are kept in the class objects and are not touched by the sorting.
        std::vector<const TCustomCommandClass*> list = MirevoGlobalTrackCommandClasses();
        const auto& objects = MirevoObjectTrackCommandClasses();
        list.insert(list.end(), objects.begin(), objects.end());
        // std::sort does not keep the order of equal elements, so the result is well defined
        // because the GUIDs in the catalogue are all different. A new entry needs a GUID of its
        // own.
        std::sort(list.begin(), list.end(), [](const TCustomCommandClass* A, const TCustomCommandClass* B) {
            return A->CommandClass_GUID() < B->CommandClass_GUID();
        });
        return list;
    }();
    return Classes;
}

// Returns how many classes RegisterCommandClass accepted, which can be fewer than the list holds.
// A refused class does not stop the loop.
int RegisterMirevoCommandClasses() {
    int announced = 0;
    for (const TCustomCommandClass* cls : MirevoCommandClasses())
        if (RegisterCommandClass(*cls)) ++announced;
    // CommandClass() leads back to the same object that Class() returns, so this passes on the
    // very object the loop has already offered for registration. It is not included in the
    // returned count.
    RegisterSubTrackCommandClass(&TMirevoObjectLoadObjectCommand::Class().CommandClass());
    return announced;
}

// --- audio volume ----------------------------------------------------------------------

namespace {
// Without a mixer two channels are assumed, so the volume command still offers two values.
int mirevoMixerChannels() {
    TWaveMixer* mixer = TWaveMixer::GlobalWaveMixer.load();
    return mixer ? mixer->Channels() : 2;
}
}  // namespace

// Shows one volume per mixer channel, limited to the number of values the class has, 20 in the
// catalogue. A mixer with 8 channels gives 8, one with 32 gives 20, and no mixer gives 2.
int TMirevoObjectAudioVolumeCommand::Used_Num_Values() const {
    return std::clamp(mirevoMixerChannels(), 0, ValuesClass().Num_Values());
}

// Takes the channel's description from the mixer when the index is one of its channels. With no
// mixer or an index outside its range the general value name is used, so the two values offered
// without a mixer still have names.
QString TMirevoObjectAudioVolumeCommand::Used_Value_Names(int Index) const {
    TWaveMixer* mixer = TWaveMixer::GlobalWaveMixer.load();
    if (mixer && Index >= 0 && Index < mixer->Channels()) return mixer->ChannelDescription(Index, true);
    return TMirevoCustomFadeValuesCommand::Used_Value_Names(Index);
}
