// The value devices and the global, scene, light, mask-coordinates and
// modifier devices (the object device: Mirevo_ObjectDevice.cpp, the values
// it hands its scene object: Mirevo_ObjectImageValues.cpp).

#include "visual/Mirevo_Devices.h"

#include "foundation/Prefetch.h"
#include "project/CommandList.h"
#include "project/CustomCommand.h"
#include "project/ProjectServices.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "scene/QMX_Bitmap_Class.h"
#include "scene/QMX_D3D_ImageServer_ModifierImage.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_ModifierLoadObjectCommand.h"
#include "visual/Mirevo_ParameterCommands.h"
#include "visual/QMX_MultithreadExecuter_Manager.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

// --- TDeviceValueSlotTemplates -------------------------------------------------------------

namespace {
// The innermost template scope alive on this thread, or null. Being thread-local, a scope opened
// on one thread does not speed up devices built on another; those build their slots afresh.
thread_local TDeviceValueSlotTemplates* tSlotTemplates = nullptr;

// Makes one slot per class, in the order of the list. That order is part of the contract: the
// global device reads its slots by index instead of looking them up by class.
std::vector<TDeviceValueSlot> buildSlots(const std::vector<const TCustomCommandClass*>& Classes) {
    std::vector<TDeviceValueSlot> made(Classes.size());
    for (size_t n = 0; n < Classes.size(); ++n) {
        const TCustomCommandClass* cls = Classes[n];
        const auto* values = dynamic_cast<const TCustomSubTrackFadeValuesCommandClass*>(cls);
        TDeviceValueSlot& slot = made[n];
        slot.Class = cls;
        // A class that is no fade-values class, or that reports no values, gets a slot with empty
        // arrays. EvaluateSlots passes over such a slot; it serves to find the command in force.
        // The upper limit keeps a slot within FadeValuesCapacity.
        const int count = values ? std::min(values->Num_Values(), FadeValuesCapacity) : 0;
        auto defaults = std::make_shared<std::vector<float>>();
        defaults->reserve(size_t(std::max(count, 0)));
        for (int i = 0; i < count; ++i) defaults->push_back(values->DefaultValue(i));
        slot.Values = *defaults;
        // The defaults sit behind a shared pointer, so copies of a slot made from one template
        // share them, while each copy has its own Values to change.
        slot.Defaults = std::move(defaults);
    }
    return made;
}
}  // namespace

// One empty list shared by all callers. The readers dereference a slot's Defaults without a null
// test, so this stands in where there are no defaults to point at.
const std::shared_ptr<const std::vector<float>>& TDeviceValueSlot::NoDefaults() {
    static const std::shared_ptr<const std::vector<float>> none = std::make_shared<const std::vector<float>>();
    return none;
}

// Scopes nest: the new one remembers the scope it hides and takes its place. They must therefore
// end in reverse order and on the thread that opened them.
TDeviceValueSlotTemplates::TDeviceValueSlotTemplates() : FOuter(tSlotTemplates) { tSlotTemplates = this; }

TDeviceValueSlotTemplates::~TDeviceValueSlotTemplates() { tSlotTemplates = FOuter; }

// Inside a scope the slots for a class list are built once and then copied. Lists are compared by
// content and order, so the same classes in another order make a second template. Without a scope
// every call builds its own slots.
std::vector<TDeviceValueSlot> TDeviceValueSlotTemplates::SlotsFor(
    const std::vector<const TCustomCommandClass*>& Classes) {
    TDeviceValueSlotTemplates* templates = tSlotTemplates;
    if (!templates) return buildSlots(Classes);
    for (const auto& [classes, built] : templates->FBuilt)
        if (classes == Classes) return built;
    templates->FBuilt.emplace_back(Classes, buildSlots(Classes));
    // Returned by value: the caller gets a copy it may change, and the template stays at the
    // defaults.
    return templates->FBuilt.back().second;
}

// --- TMirevo_ValueDevice ---------------------------------------------------------------

TMirevo_ValueDevice::TMirevo_ValueDevice(const TClassRef& DeviceClass, IMirevoDeviceContext* Context, int AAddress,
                                         TDevice_CustomSettings* Settings, std::atomic<int32_t>* Update_Device_Prepared,
                                         const std::vector<const TCustomCommandClass*>& Classes,
                                         TDeviceSelectionChangedEvent OnSelectedChange)
    : TCustom_Device(DeviceClass, AAddress, Settings, Update_Device_Prepared, std::move(OnSelectedChange)),
      FContext(Context),
      FSlots(TDeviceValueSlotTemplates::SlotsFor(Classes)) {}

// Classes are told apart by the address of their class object, so a derived class does not find
// its base's slot. Null means the device has no slot for the class, and callers have to test for
// it.
TDeviceValueSlot* TMirevo_ValueDevice::Slot(const TCustomCommandClass& Class) {
    for (TDeviceValueSlot& s : FSlots)
        if (s.Class == &Class) return &s;
    return nullptr;
}

const TDeviceValueSlot* TMirevo_ValueDevice::Slot(const TCustomCommandClass& Class) const {
    for (const TDeviceValueSlot& s : FSlots)
        if (s.Class == &Class) return &s;
    return nullptr;
}

// Returns a copy made under the lock, so the caller may keep it while the next evaluation
// overwrites the slot. An unknown class gives an empty list.
std::vector<float> TMirevo_ValueDevice::Values(const TCustomCommandClass& Class) const {
    std::lock_guard lock(FSlotValuesCS);
    const TDeviceValueSlot* s = Slot(Class);
    return s ? s->Values : std::vector<float>{};
}

// An unknown class and an index outside the slot's values both give 0, which the caller cannot
// tell from a stored 0.
float TMirevo_ValueDevice::Value(const TCustomCommandClass& Class, int Index) const {
    std::lock_guard lock(FSlotValuesCS);
    const TDeviceValueSlot* s = Slot(Class);
    return s && Index >= 0 && Index < int(s->Values.size()) ? s->Values[size_t(Index)] : 0.0f;
}

namespace {
// Fills exactly R.Count floats, whatever the slot holds. With Count 27 and Size 5, five values are
// copied and the other 22 become 0. From may be null when Size is 0, as nothing is copied then.
void readInto(const float* From, int Size, const TMirevo_ValueDevice::TValuesRead& R) {
    const int have = std::max(std::min(R.Count, Size), 0);
    if (have > 0) std::memcpy(R.To, From, size_t(have) * sizeof(float));
    if (R.Count > have) std::fill(R.To + have, R.To + R.Count, 0.0f);
}
}  // namespace

// All reads happen under one entry of the lock, so a position and a rotation read together come
// from the same evaluation. Separate calls of Value could straddle two frames.
void TMirevo_ValueDevice::ReadValuesInto(std::initializer_list<TValuesRead> Reads) const {
    std::lock_guard lock(FSlotValuesCS);
    for (const TValuesRead& r : Reads) {
        const TDeviceValueSlot* s = Slot(r.Class);
        readInto(s ? s->Values.data() : nullptr, s ? int(s->Values.size()) : 0, r);
    }
}

// Takes no lock: evaluation and reset write a slot's Values, Targets and Command, but leave its
// Defaults as they were built.
void TMirevo_ValueDevice::ReadDefaultsInto(std::initializer_list<TValuesRead> Reads) const {
    for (const TValuesRead& r : Reads) {
        const TDeviceValueSlot* s = Slot(r.Class);
        readInto(s ? s->Defaults->data() : nullptr, s ? int(s->Defaults->size()) : 0, r);
    }
}

// Components the slot does not have are 0, so a class with a single value gives that value and two
// zeros.
TD3DXVECTOR3 TMirevo_ValueDevice::Value3(const TCustomCommandClass& Class) const {
    std::lock_guard lock(FSlotValuesCS);
    const TDeviceValueSlot* s = Slot(Class);
    const auto at = [s](size_t Index) { return s && Index < s->Values.size() ? s->Values[Index] : 0.0f; };
    return TD3DXVECTOR3{at(0), at(1), at(2)};
}

TCustomCommand* TMirevo_ValueDevice::CommandInForce(const TCustomCommandClass& Class) const {
    std::lock_guard lock(FSlotValuesCS);
    const TDeviceValueSlot* s = Slot(Class);
    return s ? s->Command : nullptr;
}

// Looks up every slot's list ahead of time. Helper threads take the stored pointer in SlotList
// instead of asking the list manager, so this or another lookup has to come before their work. A
// null manager clears the lists.
void TMirevo_ValueDevice::ResolveLists(TCustomCommandListmanager* Commands) {
    const int address = Address();
    for (TDeviceValueSlot& s : FSlots) {
        s.List = Commands ? Commands->GetCommandList(*s.Class, address, false) : nullptr;
        if (s.List) FMayHoldLists.store(true, std::memory_order_relaxed);
    }
}

// On a helper thread the answer is whatever the last lookup stored, which may be null. On other
// threads the list is looked up anew and stored, so a list that has been replaced is picked up
// here.
TCommandList* TMirevo_ValueDevice::SlotList(TDeviceValueSlot& S, TCustomCommandListmanager* Commands) {
    if (!TQMX_RenderPrepareHelperThreadManager::IsHelperThread()) {
        S.List = Commands ? Commands->GetCommandList(*S.Class, Address(), false) : nullptr;
        if (S.List) FMayHoldLists.store(true, std::memory_order_relaxed);
    }
    return S.List;
}

// Finds the last command that begins at or before Position and accepts it up to and including its
// last position. If that is 500, the command is returned at 500 and null at 501, even when no
// other command follows.
TCustomCommand* TMirevo_ValueDevice::LoadCommandInForce(const TCustomCommandClass& Class, int64_t Position) {
    TDeviceValueSlot* s = Slot(Class);
    TCustomCommandListmanager* commands = FContext ? FContext->DeviceCommandListManager() : nullptr;
    TCommandList* list = s && commands ? SlotList(*s, commands) : nullptr;
    if (!list || list->CommandCount() == 0) return nullptr;
    TCustomCommand* command = list->GetCommand(list->IndexOfLastCommandInPosition(Position, -1));
    if (!command || command->CommandDeleted()) return nullptr;
    return Position <= command->GetMaxPosition() ? command : nullptr;
}

// Differs from LoadCommandInForce in having no end test: a set-parameters command has no duration,
// so it stays in force until the next one begins.
TCustomCommand* TMirevo_ValueDevice::SetParametersCommandInForce(const TCustomCommandClass& Class, int64_t Position) {
    TDeviceValueSlot* s = Slot(Class);
    TCustomCommandListmanager* commands = FContext ? FContext->DeviceCommandListManager() : nullptr;
    TCommandList* list = s && commands ? SlotList(*s, commands) : nullptr;
    if (!list || list->CommandCount() == 0) return nullptr;
    TCustomCommand* command = list->GetCommand(list->IndexOfLastCommandInPosition(Position, -1));
    return command && !command->CommandDeleted() ? command : nullptr;
}

// Brings the slots the filter accepts to Position and tells whether a value changed. A null filter
// takes them all. A slot left out keeps its values and its command, which is how a scene protects
// its free camera. Without a list manager nothing is written.
bool TMirevo_ValueDevice::EvaluateSlots(int64_t Position, bool (*Filter)(const TCustomCommandClass&)) {
    TCustomCommandListmanager* commands = FContext ? FContext->DeviceCommandListManager() : nullptr;
    if (!commands) return false;
    FEvaluations.fetch_add(1);
    const auto evaluated = [Filter](const TDeviceValueSlot& S) {
        return !S.Values.empty() && (!Filter || Filter(*S.Class));
    };
    // The lists and the live input are looked up first, outside the values'
    // lock; the slots are then evaluated under one entry of it.
    bool anyInput = false;
    for (TDeviceValueSlot& s : FSlots) {
        if (!evaluated(s)) continue;
        TCommandList* list = SlotList(s, commands);
        // Interactivity input (v66): the set of this class and address, when one exists.
        s.Interactivity = FContext->ContextInteractivityValueSet(*s.Class, Address());
        if (s.Interactivity) FMayHoldLists.store(true, std::memory_order_relaxed);
        anyInput = anyInput || s.Interactivity || (list && list->CommandCount() > 0);
    }
    bool changed = false;
    std::lock_guard lock(FSlotValuesCS);
    // A device untouched since its reset, without commands and without live
    // input, holds its defaults in every slot: nothing to write.
    if (!anyInput && FActualsAtDefaults) return false;
    for (TDeviceValueSlot& s : FSlots) {
        if (!evaluated(s)) continue;
        // The list the first pass stored; looking it up again here would put the lookup under the
        // values' lock.
        TCommandList* list = s.List;
        TQMX_InteractivityValueClass* interactivity = s.Interactivity;
        // A slot without commands and without live input holds its defaults:
        // once they are in place (as after a reset, for most of the devices)
        // the evaluation would write them again and change nothing.
        if (!interactivity && (!list || list->CommandCount() == 0) &&
            (FActualsAtDefaults ||
             (!s.Command && s.Values == *s.Defaults && (s.Targets.empty() || s.Targets == *s.Defaults))))
            continue;
        // Most devices are never evaluated: a slot's targets are made at its
        // first evaluation.
        FActualsAtDefaults = false;
        if (s.Targets.empty()) s.Targets = *s.Defaults;
        TFadeValuesRequest request;
        request.Destination = s.Values.data();
        request.Defaults = s.Defaults->data();
        request.Count = int(s.Values.size());
        // The slots share one flag, so the result speaks for the device as a whole and not for a
        // single slot.
        request.Changed = &changed;
        request.Targets = s.Targets.data();
        request.Interactivity = interactivity;
        request.FadeFrom = FirstCommandFadesFrom(s, list);
        // Kept for CommandInForce and MixHeldInputs, which answer from the last evaluation without
        // searching the list again.
        s.Command = s.Evaluator.Evaluate(list, Position, request);
    }
    // The mark is raised here but not lowered when nothing changed, so a change seen in one
    // evaluation survives the next. Reset_Status lowers it.
    if (changed) FStatusChanged.store(true);
    return changed;
}

void TMirevo_ValueDevice::AddSlotClasses(std::vector<const TCustomCommandClass*>& Classes) const {
    for (const TDeviceValueSlot& s : FSlots) Classes.push_back(s.Class);
}

// Drops the stored lists and live input of the slots the filter accepts; null drops them all.
void TMirevo_ValueDevice::ForgetLists(bool (*Filter)(const TCustomCommandClass&)) {
    // Most devices never had either: their slots are left untouched.
    if (!FMayHoldLists.load(std::memory_order_relaxed)) return;
    bool kept = false;
    for (TDeviceValueSlot& s : FSlots)
        if (!Filter || Filter(*s.Class)) {
            s.List = nullptr;
            s.Interactivity = nullptr;
        } else {
            kept = kept || s.List || s.Interactivity;
        }
    // Stays set when a slot the filter left out still holds something, so that a later call
    // without a filter clears that one too.
    FMayHoldLists.store(kept, std::memory_order_relaxed);
}

// Works once per frame: further calls in the same frame return before anything is evaluated, and
// leave a pending request standing.
void TMirevo_ValueDevice::Update_Device(int64_t Position) {
    if (UpdateDeviceCalledForThisFrame()) return;
    EvaluateSlots(Position);
    NeedsUpdate_Device.store(false);
}

void TMirevo_ValueDevice::Reset_Actuals(bool /*OnlyCommandrelated*/) {
    std::lock_guard lock(FSlotValuesCS);
    // Most devices are never evaluated: their slots still hold the defaults
    // of their last reset (an open resets all of them more than once).
    if (!FActualsAtDefaults) {
        for (TDeviceValueSlot& s : FSlots) {
            s.Values = *s.Defaults;
            // Targets that were never made stay empty; the first evaluation fills them from the
            // defaults.
            if (!s.Targets.empty()) s.Targets = *s.Defaults;
            s.Command = nullptr;
        }
        FActualsAtDefaults = true;
    }
    // The change mark is raised even when the slots held their defaults already, so that readers
    // take over the status after every reset.
    DeviceResetStore(FStatusChanged, true);
    MirevoNoteDeviceUpdateRequest();
    NoteActualsReset();
}

// Touches the cache lines Reset_Actuals and its flags will need, and changes no state. A member
// added to the reset may be added here, but leaving it out costs speed and not correctness.
void TMirevo_ValueDevice::PrefetchForReset(int Step) const {
    if (Step != 0) return;
    PrefetchBytes(&FSlotValuesCS, 1);
    PrefetchBytes(&FActualsAtDefaults, 1);
    PrefetchBytes(&FStatusChanged, 1);
    PrefetchBytes(&NeedsUpdate_Device, 1);
    PrefetchBytes(&NeedsUpdate_Object, 1);
}

void TMirevo_ValueDevice::Reset_Status(bool Full) {
    ResetFrameCounterInReset();
    if (Full) Reset_Actuals(false);
    // Has to come last: Reset_Actuals raises this same mark, and in the other order a full reset
    // would end with the device marked as changed.
    DeviceResetStore(FStatusChanged, false);
}

// Gives the first position after Position at which this list may change the output. Position
// itself means that nothing is promised, the largest int64 that no change is in sight. Too early
// an answer costs an evaluation, too late a one would freeze a picture that should move.
int64_t MirevoListHoldsUntil(TCommandList* List, int64_t Position, bool ValuesFade) {
    constexpr int64_t never = std::numeric_limits<int64_t>::max();
    if (!List || List->CommandCount() == 0) return never;
    // The search below needs a sorted list of plain commands. Where that is not given, no hold is
    // promised.
    if (List->NeedsSorting() || List->CommandsByChannelInUse()) return Position;
    int64_t until = never;
    // Keeps the earliest candidate that lies after Position. Candidates at or before it have
    // already taken effect and are ignored.
    const auto bound = [&](int64_t At) {
        if (At > Position && At < until) until = At;
    };
    // The list is sorted by the commands' first positions: the one in force
    // is the last that begins at or before Position, and none after the next
    // one begins before it.
    const int index = List->IndexOfLastCommandInPosition(Position, -1);
    if (TCustomCommand* command = List->GetCommand(index)) {
        bound(command->StartZeit());
        bound(command->PossibleStartZeit());
        // The last position still belongs to the command, so the change comes one later. The test
        // against the largest value keeps the addition from overflowing.
        if (const int64_t last = command->GetMaxPosition(); last < never) bound(last + 1);
        if (const auto* fade = ValuesFade ? dynamic_cast<const TCustomSubTrackFadeValuesCommand*>(command) : nullptr) {
            // The values move from its start to one past the fade's end
            // (at the end itself the fade's factor gives them).
            const int64_t start = fade->PossibleStartZeit(), length = fade->StretchedPossibleDauer();
            if (length > 0) {
                // With a start of 1000 and a length of 200, positions 1000 to 1200 are inside the
                // fade and hold nothing. At 900 the bound is 1000 from the start, and from 1201 on
                // the values stand still until another bound.
                if (Position >= start && Position <= start + length) return Position;
                bound(start + length + 1);
            }
        }
    }
    if (TCustomCommand* next = List->GetCommand(index + 1)) {
        // The three starts of the next command need not be equal, so each is offered and the
        // earliest one after Position counts.
        bound(next->GetMinPosition());
        bound(next->StartZeit());
        bound(next->PossibleStartZeit());
    }
    return until;
}

// The device holds for as long as its shortest-holding slot. Without a project, or with live input
// on a slot with values, the answer is Position: evaluate again.
int64_t TMirevo_ValueDevice::OutputHoldsUntil(int64_t Position) {
    TCustomCommandListmanager* commands = FContext ? FContext->DeviceCommandListManager() : nullptr;
    if (!commands) return Position;
    int64_t until = std::numeric_limits<int64_t>::max();
    for (TDeviceValueSlot& s : FSlots) {
        // Asked of the context afresh, since the pointer in the slot may be from an earlier frame
        // or cleared by ForgetLists.
        if (!s.Values.empty() && FContext->ContextInteractivityValueSet(*s.Class, Address())) return Position;
        // A slot without values keeps the command in force (load-object,
        // set-parameters): what it holds does not fade.
        until = std::min(until, MirevoListHoldsUntil(SlotList(s, commands), Position, !s.Values.empty()));
        if (until <= Position) return Position;
    }
    return until;
}

// Mixes into Key what the held output depends on, so that equal keys mean equal inputs. Slots
// without a stored list add nothing, which makes the key depend on the last lookup: call it after
// an evaluation and before ForgetLists.
void TMirevo_ValueDevice::MixHeldInputs(uint64_t& Key) {
    std::lock_guard lock(FSlotValuesCS);
    for (const TDeviceValueSlot& s : FSlots) {
        if (!s.List) continue;
        Key = QMX_MixPictureKey(Key, uint64_t(reinterpret_cast<uintptr_t>(s.List)));
        // The shift binds tighter than the exclusive or: the layout tag goes to the upper 32 bits
        // and the serial is laid over the lower ones. Tag 2 and serial 5 give 0x200000005.
        Key = QMX_MixPictureKey(Key, uint64_t(s.List->LayoutTag()) << 32 ^ s.List->Serial());
        Key = QMX_MixPictureKey(Key, uint64_t(reinterpret_cast<uintptr_t>(s.Command)));
        // An edit of the values of the command in force changes no tag.
        if (const auto* values = dynamic_cast<const TCustomSubTrackFadeValuesCommand*>(s.Command))
            Key = QMX_MixPictureKeyBytes(Key, values->StoredValues(), size_t(values->ValueCount()) * sizeof(float));
    }
}

// --- the device kinds -------------------------------------------------------------------

TMirevo_GlobalDevice::TMirevo_GlobalDevice(IMirevoDeviceContext* Context, int AAddress,
                                           TDevice_CustomSettings* Settings)
    : TMirevo_ValueDevice(
          TMirevo_GlobalDevice_ClassRef, Context, AAddress, Settings, nullptr,
          {&TMirevoGlobalFadeBackgroundColorCommand::Class(), &TMirevoGlobalFadeBackgroundAlphaCommand::Class(),
           &TMirevoGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand::Class()}) {
    Status.S.VideoDeviceToShow = -1;
    // Fills the published status from the defaults, so it can be read before the first update.
    StatusFromValues();
}

// Asks for an update in both directions, as switching off needs one more pass to bring the
// background to its defaults. The scene and light devices ask only when switched on.
void TMirevo_GlobalDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    NeedsUpdate_Device.store(true);
}

void TMirevo_GlobalDevice::Update_Device(int64_t Position) {
    // A disabled device is brought to its defaults once (SetEnabled asks for
    // that pass), then left alone.
    if (!Enabled() && !NeedsUpdate_Device.load()) return;
    // Cleared before the work and not after it, so a request that arrives during the pass stays
    // set for the next one.
    NeedsUpdate_Device.store(false);
    // Disabled, or without a project: the background and blur are the defaults.
    if (!Enabled() || !FContext || !FContext->DeviceCommandListManager()) {
        TMirevo_ValueDevice::Reset_Actuals(false);
        StatusFromValues();
        return;
    }
    // Without a changed value the status is not published again; it still holds the last values.
    if (EvaluateSlots(Position)) StatusFromValues();
}

// The base reset changes the slots alone, so the status has to be published after it.
void TMirevo_GlobalDevice::Reset_Actuals(bool OnlyCommandrelated) {
    TMirevo_ValueDevice::Reset_Actuals(OnlyCommandrelated);
    StatusFromValues();
}

void TMirevo_GlobalDevice::StatusFromValues() {
    // Slots are taken by their place in the constructor's class list: 0 the colour with three
    // values, 1 the alpha, 2 the motion blur factor. A change of that order has to be followed
    // here.
    const std::vector<float>& rgb = FSlots[0].Values;
    // The render thread reads these at its frame's begin, also while the
    // devices are reset on the main thread.
    QMX_PublishGlobalDeviceValues(Status, {{rgb[0], rgb[1], rgb[2], FSlots[1].Values[0]}, FSlots[2].Values[0]});
}

TMirevo_SceneDevice::TMirevo_SceneDevice(IMirevoDeviceContext* Context, int AAddress, TDevice_CustomSettings* Settings,
                                         std::atomic<int32_t>* ParamsPrepared)
    : TMirevo_ValueDevice(
          TMirevo_SceneDevice_ClassRef, Context, AAddress, Settings, ParamsPrepared,
          {&TMirevoSceneCameraFadePositionCommand::Class(), &TMirevoSceneCameraFadeRotationCommand::Class(),
           &TMirevoSceneFadeParametersCommand::Class()}) {}

// Setting the same state again does nothing. Switching off also withdraws a pending request; the
// one pass that a switched-off scene still needs is found by Update_Device through FEnabledSeen.
void TMirevo_SceneDevice::SetEnabled(bool Value) {
    if (Enabled() == Value) return;
    TCustom_Device::SetEnabled(Value);
    NeedsUpdate_Device.store(Value);
}

namespace {
// Tells the two camera slots from the scene parameters. EvaluateSlots takes a plain function
// pointer as its filter, which is why the opposite below is a function of its own.
bool isCameraClass(const TCustomCommandClass& Class) {
    return &Class == &TMirevoSceneCameraFadePositionCommand::Class() ||
           &Class == &TMirevoSceneCameraFadeRotationCommand::Class();
}
bool isNotCameraClass(const TCustomCommandClass& Class) { return !isCameraClass(Class); }
}  // namespace

// A free camera can be moved by input in any frame, so no position is promised to hold.
int64_t TMirevo_SceneDevice::OutputHoldsUntil(int64_t Position) {
    if (FreeCameraMode()) return Position;
    return TMirevo_ValueDevice::OutputHoldsUntil(Position);
}

// Evaluates the scene parameters, and the camera too when the scene is enabled and not in free
// mode. Otherwise the camera slots are filled here: with the defaults for a disabled scene, by the
// input controllers for a free camera.
void TMirevo_SceneDevice::Update_Device(int64_t Position) {
    if (UpdateDeviceCalledForThisFrame()) return;
    const bool enabled = Enabled();
    // A disabled scene updates only when asked to, by itself or by its
    // object's complete-status pass, and once after it was switched off
    // (through any device of its address, which share the switch).
    const bool switchedOff = FEnabledSeen.exchange(enabled) && !enabled;
    if (!enabled && !switchedOff && !NeedsUpdate_Device.load()) {
        TMirevo_ObjectDevice* object = FContext ? FContext->ContextObjectDevice(Address()) : nullptr;
        if (!object || !object->NeedsUpdate_CompleteStatus.load()) return;
    }
    // A camera in free mode keeps the position the mouse gave it; a disabled
    // scene's camera is the default one.
    const bool freeCamera = FreeCameraMode();
    EvaluateSlots(Position, freeCamera || !enabled ? &isNotCameraClass : nullptr);
    // Held to the end of the method, through SteerFreeCamera, which writes the slots without
    // locking, and NoteCameraStatus, which enters the same lock again. The lock must therefore
    // stay one that its owner can re-enter.
    std::lock_guard lock(FSlotValuesCS);
    if (!freeCamera && !enabled)
        for (TDeviceValueSlot& s : FSlots) {
            if (!isCameraClass(*s.Class)) continue;
            // Reset slot by slot, because Reset_Actuals would take the scene parameters evaluated
            // just above back to their defaults as well.
            s.Values = *s.Defaults;
            if (!s.Targets.empty()) s.Targets = *s.Defaults;
            s.Command = nullptr;
        }
    if (freeCamera) {
        // Read and cleared in one step, so the camera is restarted once per switch. The change
        // mark is raised even if this is not the active scene, whereas input is taken by the
        // active one alone.
        const bool switched = FWasSwitchingToFreeCameraMode.exchange(false);
        if (switched) FStatusChanged.store(true);
        if (FContext && FContext->ContextActiveSceneDevice() == this) SteerFreeCamera(switched);
    }
    NoteCameraStatus();
    NeedsUpdate_Device.store(false);
}

// Evaluates no slot and writes no value: it brings the frame counter, the flags, the stored lists
// and the camera status to where an update would have left them. The slots must already hold what
// that update would have given.
void TMirevo_SceneDevice::RefreshedAtRest() {
    // The object's update and the refresh's own both evaluate the scene:
    // its frame counter was reset before the second. The refresh owns the
    // device (the frames prepare nothing until it ends): no fenced stores.
    SetFrameCounterInWalk(1);
    const bool enabled = Enabled();
    FEnabledSeen.store(enabled, std::memory_order_release);
    // A disabled scene looks up its parameters' list only (its camera's
    // slots hold the defaults).
    ForgetLists(enabled ? nullptr : &isNotCameraClass);
    NoteCameraStatus();
    NeedsUpdate_Device.store(false, std::memory_order_release);
}

namespace {
constexpr float cSceneDegToRad = 0.017453292519943295f;
constexpr float cSceneRadToDeg = 57.29577951308232f;

// For a pure rotation the transposed matrix is also the inverse one, which turns the order of the
// three rotations round.
TD3DXMATRIX sceneTransposed(const TD3DXMATRIX& M) {
    TD3DXMATRIX t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t.m[r][c] = M.m[c][r];
    return t;
}
}  // namespace

// Takes degrees. X and Y enter with their sign turned and Z as it is; MirevoCameraRotationOfMatrix
// undoes exactly these signs, so the two have to be changed together.
TD3DXMATRIX MirevoCameraRotationMatrix(float RotationX, float RotationY, float RotationZ) {
    const TD3DXMATRIX rx = D3D_MatrixRotationX(-RotationX * cSceneDegToRad);
    const TD3DXMATRIX ry = D3D_MatrixRotationY(-RotationY * cSceneDegToRad);
    const TD3DXMATRIX rz = D3D_MatrixRotationZ(RotationZ * cSceneDegToRad);
    return D3D_MatrixMultiply(rx, D3D_MatrixMultiply(ry, rz));
}

// The way back from the matrix to degrees. On failure it returns false and leaves Rotation as it
// was.
bool MirevoCameraRotationOfMatrix(const TD3DXMATRIX& M, const float (&Previous)[3], float (&Rotation)[3]) {
    // M is Rz(z) Ry(-y) Rx(-x) in ordinary terms; its transposed one is
    // Rx(x) Ry(y) Rz(-z), the order the angles are taken from.
    float x = Previous[0] * cSceneDegToRad, y = Previous[1] * cSceneDegToRad, z = -Previous[2] * cSceneDegToRad;
    // The three angles carry the previous turn in and the new one out, in radians. A previous Z of
    // 30 degrees goes in as about -0.5236; if it comes out unchanged, the sign and factor below
    // make it 30 again.
    if (!MatrixToEulerAngles(x, y, z, sceneTransposed(M))) return false;
    Rotation[0] = x * cSceneRadToDeg;
    Rotation[1] = y * cSceneRadToDeg;
    Rotation[2] = -z * cSceneRadToDeg;
    return true;
}

// Moves the camera by writing the position and rotation slots directly. The caller must hold the
// values' lock and have a context, as neither is tested here. The turn is also kept as a matrix,
// from which the three angles are taken anew after each input.
void TMirevo_SceneDevice::SteerFreeCamera(bool Restart) {
    TDeviceValueSlot* pos = Slot(TMirevoSceneCameraFadePositionCommand::Class());
    TDeviceValueSlot* rot = Slot(TMirevoSceneCameraFadeRotationCommand::Class());
    if (!pos || !rot || pos->Values.size() < 3 || rot->Values.size() < 3) return;
    std::vector<float>& P = pos->Values;
    std::vector<float>& R = rot->Values;
    // The slots may now differ from the defaults. With the flag still set, the next reset would
    // skip them and NoteCameraStatus would report a moved camera as initial.
    FActualsAtDefaults = false;
    // The camera the scene was last drawn with is where the user starts.
    if (FIsFirstTimeSwitchingToFreeCameraMode.exchange(false) || Restart) {
        // Rebuilt from the angles in the slot, as the matrix does not follow them while commands
        // drive the camera. Without this the first turn would jump to the end of the previous free
        // flight.
        FCamera_InputRotationMatrix = MirevoCameraRotationMatrix(R[0], R[1], R[2]);
        FStatusChanged.store(true);
    }
    TQMX_D3D_Renderer* renderer = FContext->ContextRenderer();
    if (!renderer) return;
    const int32_t step = FContext->ContextFrameIntervalMS();
    float move[3], turn[3];
    for (int i = 0; i < 3; ++i) {
        // Inputs 0 to 2 move the camera and 3 to 5 turn it; the turning ones are converted from
        // degrees to radians.
        move[i] = renderer->Update_InputController(i, step);
        turn[i] = renderer->Update_InputController(3 + i, step) * cSceneDegToRad;
    }
    // Moving: along the camera's own axes (z is where it looks).
    if (move[0] != 0 || move[1] != 0 || move[2] != 0) {
        // The matrix holds a rotation alone, so it turns the input into the scene's axes without
        // shifting it, and the result can be added to the position.
        const TD3DXVECTOR3 d =
            D3D_Vec3TransformAffine(D3D_Vector3(move[0], move[1], move[2]), FCamera_InputRotationMatrix);
        P[0] += d.x;
        P[1] += d.y;
        P[2] += d.z;
        FStatusChanged.store(true);
    }
    // Turning: yaw by the x input, pitch by the y input, roll by the z
    // input, about the camera's own axes, before its previous turn.
    if (turn[0] != 0 || turn[1] != 0 || turn[2] != 0) {
        FStatusChanged.store(true);
        const TD3DXMATRIX yawPitchRoll =
            D3D_MatrixMultiply(D3D_MatrixRotationY(-turn[0]),
                               D3D_MatrixMultiply(D3D_MatrixRotationX(-turn[1]), D3D_MatrixRotationZ(turn[2])));
        FCamera_InputRotationMatrix = D3D_MatrixMultiply(FCamera_InputRotationMatrix, yawPitchRoll);
        const float previous[3] = {R[0], R[1], R[2]};
        float angles[3];
        // When no angles can be taken, the slot keeps the old ones. The matrix already contains
        // the turn, so the next turn that succeeds brings the angles up to date.
        if (MirevoCameraRotationOfMatrix(FCamera_InputRotationMatrix, previous, angles))
            for (int i = 0; i < 3; ++i) R[size_t(i)] = angles[i];
    }
}

// In free mode the camera slots survive a reset, so the user's view is not lost; the scene
// parameters go back to their defaults. FActualsAtDefaults is left alone there, because it speaks
// for all slots and the camera's may differ.
void TMirevo_SceneDevice::Reset_Actuals(bool OnlyCommandrelated) {
    if (!FreeCameraMode()) {
        TMirevo_ValueDevice::Reset_Actuals(OnlyCommandrelated);
        // Every value is its default now: the camera is where it starts.
        DeviceResetStore(FCameraHasInitialStatus, true);
        return;
    }
    std::lock_guard lock(FSlotValuesCS);
    for (TDeviceValueSlot& s : FSlots) {
        if (isCameraClass(*s.Class)) continue;
        s.Values = *s.Defaults;
        if (!s.Targets.empty()) s.Targets = *s.Defaults;
        s.Command = nullptr;
    }
}

void TMirevo_SceneDevice::PrefetchForReset(int Step) const {
    TMirevo_ValueDevice::PrefetchForReset(Step);
    if (Step != 0) return;
    PrefetchBytes(&FFreeCameraMode, 1);
    PrefetchBytes(&FCameraHasInitialStatus, 1);
}

// Puts the camera to its default place and leaves it in free mode, to be steered from there.
void TMirevo_SceneDevice::CameraToInitialPosition() {
    TGlobalDevice_Manager& devices = TGlobalDevice_Manager::Instance();
    devices.Enter_CS_Actuals();
    // Leaves the manager's lock on every way out of the method.
    const auto leave = qScopeGuard([&devices] { devices.Leave_CS_Actuals(); });
    FFreeCameraMode.store(true);
    FIsFirstTimeSwitchingToFreeCameraMode.store(false);
    // Makes the next update restart the steering, which rebuilds the rotation matrix from the
    // angles reset below. The first-time mark is cleared above because this one does its work.
    FWasSwitchingToFreeCameraMode.store(true);
    // The base reset is called by name: free mode is on by now, and the scene's own Reset_Actuals
    // would spare the very camera slots meant here.
    TMirevo_ValueDevice::Reset_Actuals(false);
    NoteCameraStatus();
}

// Works out whether the camera stands at its defaults. The scene parameters are not looked at, so
// fading them does not change the answer.
void TMirevo_SceneDevice::NoteCameraStatus() {
    // Slots untouched since their reset hold their defaults as stored.
    {
        std::lock_guard lock(FSlotValuesCS);
        if (FActualsAtDefaults) {
            FCameraHasInitialStatus.store(true);
            return;
        }
    }
    // Compared as stored: -0 is not 0, a camera faded back to the defaults is
    // at its initial position again.
    bool initial = true;
    for (const TDeviceValueSlot& s : FSlots)
        if (isCameraClass(*s.Class) &&
            (s.Values.size() != s.Defaults->size() ||
             std::memcmp(s.Values.data(), s.Defaults->data(), s.Values.size() * sizeof(float)) != 0))
            initial = false;
    FCameraHasInitialStatus.store(initial);
}

TMirevo_LightDevice::TMirevo_LightDevice(IMirevoDeviceContext* Context, int AAddress, TDevice_CustomSettings* Settings,
                                         std::atomic<int32_t>* ParamsPrepared)
    : TMirevo_ValueDevice(TMirevo_LightDevice_ClassRef, Context, AAddress, Settings, ParamsPrepared,
                          {&TMirevoLightFadeColorCommand::Class(), &TMirevoLightFadePositionCommand::Class(),
                           &TMirevoLightFadeRotationCommand::Class(), &TMirevoLightFadeParametersCommand::Class(),
                           &TMirevoLightSetParametersCommand::Class()}) {
    Status.Actual_LightWorlMatrix = D3D_MatrixIdentity();
    Status.S.LightType = ltDirectional;
    // Until a set-parameters command is in force the light is directional and bound to no object;
    // StatusFromValues falls back to the same state.
    Status.S.ConnectedToObject = MirevoNoConnection;
    Status.S.ConnectedToObject_Nr = -1;
}

// Switching off withdraws the request. Update_Device does not look at the switch itself, so a
// disabled light is still evaluated when it is called.
void TMirevo_LightDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    NeedsUpdate_Device.store(Value);
}

// One lock for the status of all light devices, so a reader that holds it sees no light half
// written.
std::mutex MirevoLightDevicesLock;

void TMirevo_LightDevice::Update_Device(int64_t Position) {
    if (UpdateDeviceCalledForThisFrame()) return;
    const bool changed = EvaluateSlots(Position);
    // The mode command stays in force until the next one, however long ago it began. The change
    // mark takes the result of this evaluation alone, so a frame without a change clears it.
    StatusFromValues(changed, SetParametersCommandInForce(TMirevoLightSetParametersCommand::Class(), Position), false);
    NeedsUpdate_Device.store(false);
}

void TMirevo_LightDevice::RefreshedAtRest() {
    // Updated by the refresh, then again by its object's device basics.
    SetFrameCounterInWalk(2);
    ForgetLists();
    StatusFromValues(false, nullptr, true);
    NeedsUpdate_Device.store(false, std::memory_order_release);
}

// Rebuilds the whole light status from the slots and the mode command. AtDefaults reads the
// classes' defaults instead of the current values, for a light that nothing drives.
void TMirevo_LightDevice::StatusFromValues(bool Changed, TCustomCommand* Mode, bool AtDefaults) {
    TMirevo_LightDeviceStatus& S = Status.S;
    const auto& colour = TMirevoLightFadeColorCommand::Class();
    const auto& pos = TMirevoLightFadePositionCommand::Class();
    const auto& rot = TMirevoLightFadeRotationCommand::Class();
    const auto& par = TMirevoLightFadeParametersCommand::Class();
    {
        std::lock_guard lock(MirevoLightDevicesLock);
        S.StatusChanged_LightDevice = Changed;
        // Laid out as colour 0 to 2, position 3 to 5, rotation 6 to 8 and parameters 9 to 35. A
        // changed count has to be followed in the reads, the pointers and both array sizes.
        std::array<float, 36> v;
        const std::initializer_list<TValuesRead> reads{
            {colour, v.data(), 3}, {pos, v.data() + 3, 3}, {rot, v.data() + 6, 3}, {par, v.data() + 9, 27}};
        // Shared by all light devices, which is possible because the defaults come from the
        // command classes and not from the single device.
        static TDefaultValues<36> defaults;
        ReadValuesOrDefaults(v.data(), reads, AtDefaults, defaults);
        const float *c = v.data(), *p = c + 3, *r = c + 6, *q = c + 9;
        S.DiffuseColor = TD3DCOLORVALUE{c[0], c[1], c[2], 1.0f};
        S.Position = TD3DXVECTOR3{p[0], p[1], p[2]};
        S.Direction = TD3DXVECTOR3{r[0], r[1], r[2]};
        S.Range = q[0];
        S.Falloff = q[1];
        S.Attenuation0 = q[2];
        S.Attenuation1 = q[3];
        S.Attenuation2 = q[4];
        S.Theta = q[5];
        S.Phi = q[6];
        // The 27 parameters are the seven above and these 20; the last one read is q[26], the end
        // of the array.
        for (int i = 0; i < 20; ++i) S.ShaderlightVar[i] = q[7 + i];
        if (auto* mode = dynamic_cast<TMirevoLightSetParametersCommand*>(Mode)) {
            S.LightType = mode->LightType;
            S.CastsShadows = mode->CastsShadows;
            S.ConnectedToObject = mode->ConnectedToObject;
        } else {
            S.LightType = ltDirectional;
            S.CastsShadows = false;
            S.ConnectedToObject = MirevoNoConnection;
        }
        // The connection is relative to the light's own address. At address 12 a value of -2 binds
        // it to object 10; at address 1 it would give -1, which is out of range and counts as no
        // connection.
        const int bound = Address() + S.ConnectedToObject;
        S.ConnectedToObject_Nr =
            S.ConnectedToObject != MirevoNoConnection && bound >= 0 && bound < MirevoDeviceAddressCount ? bound : -1;
    }
}

// The neutral placement: no shift, scale 1, no rotation. The constructor and the reset both start
// from it.
const TMirevo_MaskCoordsDeviceStatus& MirevoDefaultMaskCoordsStatus() {
    static const TMirevo_MaskCoordsDeviceStatus S{false, {0.0f, 0.0f}, {1.0f, 1.0f}, 0.0f};
    return S;
}

TMirevo_MaskCoordsDevice::TMirevo_MaskCoordsDevice(IMirevoDeviceContext* Context, int AAddress,
                                                   TDevice_CustomSettings* Settings,
                                                   std::atomic<int32_t>* ParamsPrepared,
                                                   std::atomic<bool>* StatusChangedMarker)
    : TMirevo_ValueDevice(TMirevo_MaskCoordsDevice_ClassRef, Context, AAddress, Settings, ParamsPrepared,
                          {&TMirevoMaskCoordsFadePositionCommand::Class(), &TMirevoMaskCoordsFadeScaleCommand::Class(),
                           &TMirevoMaskCoordsFadeRotationCommand::Class(), &TMirevoObjectFadeMasksCommand::Class()}),
      FStatusChangedMarker(StatusChangedMarker) {
    Status = MirevoDefaultMaskCoordsStatus();
}

// Works like the light's switch: on asks for an update, off withdraws the request.
void TMirevo_MaskCoordsDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    NeedsUpdate_Device.store(Value);
}

// Uses two components of position and scale and the first of the rotation; the classes' further
// components have no effect on a mask. The change mark is left to the callers.
void TMirevo_MaskCoordsDevice::StatusFromValues(bool AtDefaults) {
    float v[5];
    const std::initializer_list<TValuesRead> reads{{TMirevoMaskCoordsFadePositionCommand::Class(), v, 2},
                                                   {TMirevoMaskCoordsFadeScaleCommand::Class(), v + 2, 2},
                                                   {TMirevoMaskCoordsFadeRotationCommand::Class(), v + 4, 1}};
    static TDefaultValues<5> defaults;
    ReadValuesOrDefaults(v, reads, AtDefaults, defaults);
    Status.Pos = {v[0], v[1]};
    Status.Scale = {v[2], v[3]};
    Status.Rotation = v[4];
}

void TMirevo_MaskCoordsDevice::Update_Device(int64_t Position) {
    if (UpdateDeviceCalledForThisFrame()) return;
    const bool changed = EvaluateSlots(Position);
    // The marker belongs to the creator of the device and may be null. It is raised here and not
    // lowered.
    if (changed && FStatusChangedMarker) FStatusChangedMarker->store(true);
    StatusFromValues(false);
    // Set on a change but not cleared without one, unlike the light's mark, so the change lasts
    // until Reset_Status takes it away.
    if (changed) Status.StatusChanged_MaskCoordsDevice = true;
    NeedsUpdate_Device.store(false);
}

void TMirevo_MaskCoordsDevice::RefreshedAtRest() {
    // Updated by the refresh, then again by its object's device basics; no
    // value changes.
    SetFrameCounterInWalk(2);
    ForgetLists();
    StatusFromValues(true);
    NeedsUpdate_Device.store(false, std::memory_order_release);
}

void TMirevo_MaskCoordsDevice::Reset_Actuals(bool OnlyCommandrelated) {
    TMirevo_ValueDevice::Reset_Actuals(OnlyCommandrelated);
    // The default status has its change mark cleared, so the mark is carried over the assignment.
    // Otherwise a reset would swallow a change nobody has read yet.
    const bool changed = Status.StatusChanged_MaskCoordsDevice;
    Status = MirevoDefaultMaskCoordsStatus();
    Status.StatusChanged_MaskCoordsDevice = changed;
}

void TMirevo_MaskCoordsDevice::PrefetchForReset(int Step) const {
    TMirevo_ValueDevice::PrefetchForReset(Step);
    if (Step == 0) PrefetchBytes(&Status, sizeof(Status));
}

void TMirevo_MaskCoordsDevice::Reset_Status(bool Full) {
    TMirevo_ValueDevice::Reset_Status(Full);
    // Comes after the base call, since a reset of the values keeps this mark.
    Status.StatusChanged_MaskCoordsDevice = false;
}

namespace {
TMirevo_ModifierDeviceStatus mirevoDefaultModifierStatus() {
    // Starts from all zeros, so just the fields whose neutral value is not zero are set below.
    TMirevo_ModifierDeviceStatus S{};
    S.Scale = {1.0f, 1.0f};
    S.Target = mitPosZ;
    S.Source = misVertexPos;
    for (TQMX_ImageAddressing& a : S.ImageAddressing) a = iaWrap;
    return S;
}
}  // namespace

TMirevo_ModifierDevice::TMirevo_ModifierDevice(IMirevoDeviceContext* Context, int AAddress,
                                               TDevice_CustomSettings* Settings, std::atomic<int32_t>* ParamsPrepared,
                                               std::atomic<bool>* StatusChangedMarker)
    : TMirevo_ValueDevice(
          TMirevo_ModifierDevice_ClassRef, Context, AAddress, Settings, ParamsPrepared,
          {&TMirevoModifierFadePositionCommand::Class(), &TMirevoModifierFadeEffectOffsetCommand::Class(),
           &TMirevoModifierFadeScaleCommand::Class(), &TMirevoModifierFadeEffectFactorCommand::Class(),
           &TMirevoModifierFadeRotationCommand::Class(), &TMirevoModifierLoadObjectCommand::Class()}),
      FStatusChangedMarker(StatusChangedMarker) {
    Status.S = mirevoDefaultModifierStatus();
}

// Both directions ask for the values and the image to be updated and raise the marker, as the
// switch affects the picture either way.
void TMirevo_ModifierDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    if (FStatusChangedMarker) FStatusChangedMarker->store(true);
    NeedsUpdate_Device.store(true);
    NeedsUpdate_Object.store(true);
}

TMirevo_ModifierDevice::~TMirevo_ModifierDevice() = default;

// Null until an update has met a command together with a renderer, and again after
// FreeModifierImageKeeper.
TQMX_D3D_ImageServer_ModifierImage* TMirevo_ModifierDevice::ScreenModifierImage() const {
    return FModifierImage_Keeper ? FModifierImage_Keeper->ModifierImage() : nullptr;
}

// Frees the image but does not ask for a new one. Update_ModifierImageFile returns early while the
// command is the same, so NeedsUpdate_Object has to be set to get the image back.
void TMirevo_ModifierDevice::FreeModifierImageKeeper() { FModifierImage_Keeper.reset(); }

void TMirevo_ModifierDevice::Update_Device(int64_t Position) {
    if (UpdateDeviceCalledForThisFrame()) return;
    // The command in force is checked every frame; a refused hand-over of
    // its image keeps NeedsUpdate_Object for the next one.
    Update_ModifierImageFile(Position, false);
    const bool changed = EvaluateSlots(Position);
    if (changed && FStatusChangedMarker) FStatusChangedMarker->store(true);
    StatusFromValues(false);
    NeedsUpdate_Device.store(false);
}

void TMirevo_ModifierDevice::RefreshedAtRest() {
    // Updated by the refresh, then again by its object's device basics: the
    // image step without a command has nothing to hand over.
    SetFrameCounterInWalk(2);
    // Forgets the noted command, so the next load-object command counts as a change and hands its
    // image over.
    FActualLoadCommand.store(nullptr, std::memory_order_release);
    NeedsUpdate_Object.store(false, std::memory_order_release);
    ForgetLists();
    StatusFromValues(true);
    NeedsUpdate_Device.store(false, std::memory_order_release);
}

// Factor, offset and rotation use one component of their slots, position and scale two, which
// makes seven floats. Target, source and addressing come from the load-object command and are not
// touched here.
void TMirevo_ModifierDevice::StatusFromValues(bool AtDefaults) {
    TMirevo_ModifierDeviceStatus& S = Status.S;
    float v[7];
    const std::initializer_list<TValuesRead> reads{{TMirevoModifierFadeEffectFactorCommand::Class(), v, 1},
                                                   {TMirevoModifierFadeEffectOffsetCommand::Class(), v + 1, 1},
                                                   {TMirevoModifierFadePositionCommand::Class(), v + 2, 2},
                                                   {TMirevoModifierFadeScaleCommand::Class(), v + 4, 2},
                                                   {TMirevoModifierFadeRotationCommand::Class(), v + 6, 1}};
    static TDefaultValues<7> defaults;
    ReadValuesOrDefaults(v, reads, AtDefaults, defaults);
    S.EffectFactor = v[0];
    S.EffectOffset = v[1];
    S.Pos = {v[2], v[3]};
    S.Scale = {v[4], v[5]};
    S.Rotation = v[6];
}

// Takes the settings and the bitmap from the load-object command in force and hands the bitmap to
// the image server. It works when the command has changed or when NeedsUpdate_Object asks for it.
void TMirevo_ModifierDevice::Update_ModifierImageFile(int64_t Position, bool Forced) {
    TCustomCommand* now = LoadCommandInForce(TMirevoModifierLoadObjectCommand::Class(), Position);
    // Compares pointers: an edit inside the same command does not count as a change and needs
    // NeedsUpdate_Object to be seen.
    const bool commandChanged = FActualLoadCommand.exchange(now) != now;
    if (!commandChanged && !NeedsUpdate_Object.load()) return;
    if (commandChanged && FStatusChangedMarker) FStatusChangedMarker->store(true);
    auto* command = dynamic_cast<TMirevoModifierLoadObjectCommand*>(now);
    TMirevo_ModifierDeviceStatus& S = Status.S;
    // Stays null without a command; handing over null takes the place of the previous image.
    std::shared_ptr<TQMX_Bitmap> bitmap;
    if (command) {
        S.Target = command->ModifierTarget();
        S.Source = command->ModifierSource();
        S.ImageAddressing[0] = command->GetImageAddressing(0);
        S.ImageAddressing[1] = command->GetImageAddressing(1);
        // Like the object device's image, the modifier image does not wait
        // for the device's enabled switch (no track sets it before a draw).
        bitmap = command->ModifierBitmap();
    } else {
        const TMirevo_ModifierDeviceStatus d = mirevoDefaultModifierStatus();
        S.Target = d.Target;
        S.Source = d.Source;
        for (int i = 0; i < 3; ++i) S.ImageAddressing[i] = d.ImageAddressing[i];
    }
    bool handedOver = true;
    TQMX_D3D_Renderer* renderer = FContext ? FContext->ContextRenderer() : nullptr;
    // Made at the first command, so a modifier that is never used costs no image. The keeper gets
    // a pointer to Status, so the device must stay where it is while the keeper lives.
    if (!FModifierImage_Keeper && renderer && command)
        FModifierImage_Keeper = std::make_unique<TQMX_ModifierImage_Keeper>(renderer, Address(), &Status);
    if (TQMX_D3D_ImageServer_ModifierImage* server = ScreenModifierImage()) {
        // The start goes to the upper 32 bits and the address to the lower ones: start 1000 at
        // address 7 gives 4294967296007. A negative start counts as 0, and no command gives 0.
        const uint64_t stamp =
            command ? (uint64_t(std::max<int64_t>(command->StartZeit(), 0)) << 32) | uint64_t(Address()) : 0;
        handedOver = server->Assign_ModifierImage(stamp, std::move(bitmap), Forced);
    }
    // A refused bitmap keeps the request, so the next frame tries again although the command is
    // the same. Without an image server there is nothing to hand over and the request counts as
    // done.
    NeedsUpdate_Object.store(!handedOver);
}

int64_t TMirevo_ModifierDevice::OutputHoldsUntil(int64_t Position) {
    // Called first because it also refreshes the slots' lists, which the loop below reads.
    const int64_t until = TMirevo_ValueDevice::OutputHoldsUntil(Position);
    // A single command in any list is enough to promise nothing, as the image step has to run
    // every frame to catch its start, its end and a refused hand-over.
    for (const TDeviceValueSlot& s : FSlots)
        if (s.List && s.List->CommandCount() > 0) return Position;
    return until;
}

// Covers the noted command and the status block, which the modifier's reset writes in addition to
// the base's members.
void TMirevo_ModifierDevice::PrefetchForReset(int Step) const {
    TMirevo_ValueDevice::PrefetchForReset(Step);
    if (Step != 0) return;
    PrefetchBytes(&FActualLoadCommand, 1);
    PrefetchBytes(&Status.S, sizeof(Status.S));
}

void TMirevo_ModifierDevice::Reset_Actuals(bool OnlyCommandrelated) {
    TMirevo_ValueDevice::Reset_Actuals(OnlyCommandrelated);
    // With no command noted, one that is still in force is treated as new by the next update.
    DeviceResetStore(FActualLoadCommand, nullptr);
    Status.S = mirevoDefaultModifierStatus();
    // Needed for the case without a command: null compared with null is no change, so without the
    // request the old image would stay. With it the next update goes on and hands over an empty
    // bitmap.
    NeedsUpdate_Object.StoreInReset(true);
}
