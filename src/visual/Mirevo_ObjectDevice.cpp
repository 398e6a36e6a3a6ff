// The object device: what it evaluates of its address each frame, the scene
// object it draws with and the values it hands it, its web data, its world
// matrix and camera.

#include "visual/Mirevo_Devices.h"

#include "services/InteractivityServices.h"

#include "audio/WavePeakData.h"
#include "foundation/Global_Log.h"
#include "foundation/Prefetch.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "project/CommandList.h"
#include "project/CustomCommand.h"
#include "project/ProjectServices.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_shaders/QMX_D3D12_Shader_VarDescriptions.h"
#include "scene/QMX_D3D_ImageServer_ModifierImage.h"
#include "scene/QMX_Object_Drawer.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_ParameterCommands.h"
#include "visual/Mirevo_ShaderCommands.h"
#include "visual/QMX_MultithreadExecuter_Manager.h"

#include <QScopeGuard>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

// --- TMirevo_ObjectDevice --------------------------------------------------------------------

TMirevo_ObjectDevice::TMirevo_ObjectDevice(IMirevoDeviceContext* Context, int AAddress,
                                           TDevice_CustomSettings* Settings, std::atomic<int32_t>* /*ImagePrepared*/,
                                           std::atomic<int32_t>* DevicePrepared,
                                           TDeviceSelectionChangedEvent OnSelectedChange)
    : TMirevo_ValueDevice(
          TMirevo_ObjectDevice_ClassRef, Context, AAddress, Settings, DevicePrepared,
          {&TMirevoObjectFadeColorRGBCommand::Class(), &TMirevoObjectFadeColorACommand::Class(),
           &TMirevoObjectFadePositionCommand::Class(), &TMirevoObjectFadeRotationCommand::Class(),
           &TMirevoObjectFadeScaleCommand::Class(), &TMirevostreamingMEDIAVideoOffsetCommand::Class(),
           &TMirevoObjectRenderTargetClearColorRGBCommand::Class(),
           &TMirevoObjectRenderTargetClearColorACommand::Class(),
           &TMirevoObjectRenderTargetMotionBlurFactorCommand::Class(), &TMirevoObjectFadeParametersCommand::Class(),
           &TMirevoShaderFadeAllValuesCommand::Class(), &TMirevoObjectSetParametersCommand::Class(),
           &TMirevoObjectLoadObjectCommand::Class(), &TMirevoShaderFadeValueCommand::Class()},
          std::move(OnSelectedChange)) {
    // The one-variable shader fades are evaluated channel by channel
    // (UpdateShaderVariables), not as one slot: their slot only keeps the list.
    if (TDeviceValueSlot* channels = Slot(TMirevoShaderFadeValueCommand::Class())) {
        // With values and targets gone, the slot serves UpdateShaderVariables and the
        // nothing-found test of UpdateObject purely as the holder of the command list. The
        // defaults of the single channels are taken from the all-values slot instead.
        channels->Defaults = TDeviceValueSlot::NoDefaults();
        channels->Values.clear();
        channels->Targets.clear();
    }
    // This names the record the five devices of the address share.
    SetDevName(QStringLiteral("mirevo: Object-device ") + QString::number(AAddress));
    // Each player gets its set here, before anything can ask for one, so a null from
    // GetPeakDataSet means a player number out of range and not a set still to be made.
    for (auto& set : FPeakData) set = std::make_unique<TWavePeakDataSet>();
    NameWebDataID();
    // With the flag up, the first UpdateObject hands its values on even if the command it finds
    // equals the stored one.
    NeedsUpdate_Object.store(true);
    NeedsUpdate_Device.store(true);
    // The variables start at zero: that is their defaults when the class's
    // default values are all zero (as stored).
    FShaderVariablesAtDefaults = true;
    if (const TDeviceValueSlot* allSlot = Slot(TMirevoShaderFadeAllValuesCommand::Class())) {
        // Compared by bit pattern, not by value: -0.0f equals zero as a number but has a set sign
        // bit, so it counts as a default that differs from the zeroed variables. The count is
        // capped at the size of the variable array, as in ShaderVariablesFromAllValues, which
        // relies on this flag to skip its copy.
        const size_t allCount = std::min(allSlot->Defaults->size(), size_t(QMX_ShaderVarCount) * 4);
        for (size_t i = 0; i < allCount; ++i)
            if (std::bit_cast<uint32_t>((*allSlot->Defaults)[i]) != 0) FShaderVariablesAtDefaults = false;
    }
}

// The drawer holds plain pointers to the two status records, so the release goes through
// FreeObjectDrawer, which lets the drawer go before them, whatever order the members are declared
// in.
TMirevo_ObjectDevice::~TMirevo_ObjectDevice() { FreeObjectDrawer(); }

// The four devices of the same address are kept as plain pointers and are not freed by this class.
// Null is allowed: the frame steps test each pointer before use. RefreshedAtRest does not, which
// is why CanRefreshAtRest asks for all four.
void TMirevo_ObjectDevice::SetRelatedDevices(TMirevo_SceneDevice* Scene, TMirevo_MaskCoordsDevice* MaskCoords,
                                             TMirevo_ModifierDevice* Modifier, TMirevo_LightDevice* Light) {
    FScene = Scene;
    FMaskCoords = MaskCoords;
    FModifier = Modifier;
    FLight = Light;
}

// One call on the object device resolves the lists of the whole address. AddressSlotClasses walks
// the same devices, so the classes it reports are those of the devices resolved here; keep the two
// walks alike.
void TMirevo_ObjectDevice::ResolveLists(TCustomCommandListmanager* Commands) {
    TMirevo_ValueDevice::ResolveLists(Commands);
    for (TMirevo_ValueDevice* related :
         std::initializer_list<TMirevo_ValueDevice*>{FScene, FMaskCoords, FModifier, FLight})
        if (related) related->ResolveLists(Commands);
}

void TMirevo_ObjectDevice::AddressSlotClasses(std::vector<const TCustomCommandClass*>& Classes) const {
    AddSlotClasses(Classes);
    for (const TMirevo_ValueDevice* related :
         std::initializer_list<const TMirevo_ValueDevice*>{FScene, FMaskCoords, FModifier, FLight})
        if (related) related->AddSlotClasses(Classes);
}

// The conditions under which RefreshedAtRest may stand in for the normal frame steps. The first
// four are its precondition, since it uses the related devices without a test. A drawer or a kept
// modifier image still has something to unload, and a free camera has values of its own, so such
// an address takes the full path. The last test makes sure the context really uses this device at
// the address.
bool TMirevo_ObjectDevice::CanRefreshAtRest() const {
    return FScene && FMaskCoords && FModifier && FLight && !FObjectDrawer && !FModifier->KeepsModifierImage() &&
           !FScene->FreeCameraMode() && FContext && FContext->DeviceCommandListManager() &&
           FContext->ContextObjectDevice(Address()) == this;
}

// Writes directly the state that UpdateObject, Update_Device and Update_DeviceBasics would reach
// for an address with nothing in force, without looking up a command. Call it only when
// CanRefreshAtRest agrees. A step added to one of those methods usually needs its at-rest result
// here too.
void TMirevo_ObjectDevice::RefreshedAtRest(int64_t Position) {
    // Its object update: no command in force, every slot at its defaults.
    // The refresh owns the address's devices (the frames prepare nothing
    // until it ends, which publishes what it wrote): no fenced stores.
    constexpr auto owned = std::memory_order_release;
    // The counter stands at 1 as if the step had run: a later UpdateObject in the same frame
    // counts to 2 and returns the draw flag at once. Update_Basics_Prepared below does the same
    // for Update_DeviceBasics.
    Update_DeviceBasics_Prepared.store(1, owned);
    {
        std::lock_guard lock(FUpdate_Object_CS);
        // Recorded as UpdateLiveStreamBaseTime would do it, so that the next normal step compares
        // with this position and not with one from before the rest.
        FLiveStreamStepPosition = Position;
        LiveStreamBaseTime_Reset();
        NeedsUpdate_Object.store(false, owned);
        // The change marks are raised just when a command was in force until now. An address that
        // was at rest already reports no change and keeps its shader descriptions.
        if (FActual_LoadObjectCommand.load(std::memory_order_relaxed)) {
            FActual_LoadObjectCommand.store(nullptr, owned);
            FStatusChanged.store(true);
            FNeedsUpdate_Info_ShaderVarDescriptions.store(true);
        }
        ForgetLists();
        ShaderVariablesFromAllValues(true);
        FActual_SetParametersCommand.store(nullptr, owned);
        ConnectAsRecorded(MirevoDefaultSetParametersStatus());
        NeedsUpdate_CompleteStatus.store(false, owned);
        NeedsUpdate_SetParameters.store(false, owned);
        FDrawFlag.store(false, owned);
        UpdateWebData(nullptr, false);
        // The same record UpdateObject makes at its end when it found nothing. Reset_Status
        // withdraws it.
        FFoundNothingAt.store(Position, owned);
    }
    // Its device step (the scene's updates, the mask slots), then the
    // refresh's updates of the address's other devices and the device
    // basics; the second device step of the pass finds itself done.
    SetFrameCounterInWalk(1);
    FScene->RefreshedAtRest();
    UpdateMaskCoordsSlots();
    NeedsUpdate_Device.store(false, owned);
    FMaskCoords->RefreshedAtRest();
    FModifier->RefreshedAtRest();
    FLight->RefreshedAtRest();
    Update_Basics_Prepared.store(1, owned);
    (void)UpdateDeviceCalledForThisFrame();
}

// Whichever way the switch goes, the next UpdateObject has to hand the values on again, even
// though the command in force may be the same as before.
void TMirevo_ObjectDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    NeedsUpdate_Object.store(true);
    NeedsUpdate_SetParameters.store(true);
    NeedsUpdate_CompleteStatus.store(true);
}

void TMirevo_ObjectDevice::SetActual_DrawingIndex(int Value) {
    // The exchange stores and compares in one atomic step, so setting the same index again does
    // not ask for a new display of the device settings.
    if (FActual_DrawingIndex.exchange(Value) != Value) SetNeedsDisplayDevSettings(true);
}

// Does the object's work once per frame and answers whether the object is to be drawn. Later calls
// of the frame get the stored draw flag. The order inside matters: the load command first, then
// the values and shader variables that depend on it, then the set-parameters command with its
// connections, and last the handing on to the drawer.
bool TMirevo_ObjectDevice::UpdateObject(int64_t Position, bool CheckForAlreadyLoadedObjects) {
    // Once per frame; the second re-initialisation pass runs the steps again,
    // so that what the first pass loaded is handed on.
    if (CheckForAlreadyLoadedObjects)
        Update_DeviceBasics_Prepared.store(1);
    else if (Update_DeviceBasics_Prepared.fetch_add(1) + 1 > 1)
        return FDrawFlag.load();
    // RefreshedAtRest takes the same lock, so the two ways of updating an object cannot
    // interleave.
    std::lock_guard lock(FUpdate_Object_CS);
    // Withdrawn before the early return below, so a position recorded earlier cannot outlive a
    // step that ended without a search.
    FFoundNothingAt.store(cNothingFoundUnknown);
    if (!FContext || !FContext->DeviceCommandListManager()) {
        // The project's commands are gone with it.
        FActual_SetParametersCommand.store(nullptr);
        // The draw flag is left as it is; this caller is told not to draw by the return value.
        return false;
    }
    FObjectUpdates.fetch_add(1);
    TCustomCommand* load = LoadCommandInForce(TMirevoObjectLoadObjectCommand::Class(), Position);
    // Must come before the exchange two steps on, which clears the flag passed here: the flag
    // makes the live clock take a new base. It also runs before the test for visible heads, so a
    // stream whose command is not shown on this machine's heads still keeps its time base.
    UpdateLiveStreamBaseTime(load, Position, NeedsUpdate_Object.load());
    if (!LoadsOnAVisibleHead(load)) load = nullptr;
    // Taken and cleared in one step. A request that another thread raises after this point stays
    // set and is served by the next update.
    bool handValues = NeedsUpdate_Object.exchange(false);
    // Stored before the slots are evaluated, because FirstCommandFadesFrom compares the start of a
    // fade with the start of this command. The old pointer is just compared, not followed, so it
    // does no harm if its command is gone.
    if (FActual_LoadObjectCommand.exchange(load) != load) {
        handValues = true;
        FStatusChanged.store(true);
        FNeedsUpdate_Info_ShaderVarDescriptions.store(true);
    }
    EvaluateSlots(Position);
    UpdateShaderVariables(Position, load);
    FActual_SetParametersCommand.store(
        SetParametersCommandInForce(TMirevoObjectSetParametersCommand::Class(), Position));
    {
        // The object and scene this one is connected to, from the
        // set-parameters command in force (the defaults without one).
        auto* parameters = dynamic_cast<TMirevoObjectSetParametersCommand*>(FActual_SetParametersCommand.load());
        // A dynamic_cast of null gives null, so having no set-parameters command leads to the
        // default status and drops a connection made by an earlier command.
        ConnectAsRecorded(parameters ? parameters->SetParametersStatus : MirevoDefaultSetParametersStatus());
    }
    // The second condition repeats the attempt while a command waits without a drawer:
    // HandValuesToObject returns with nothing done as long as there is no renderer, and handValues
    // has been used up by then.
    if (handValues || (!FObjectDrawer && load)) HandValuesToObject(load);
    if (auto* command = dynamic_cast<TMirevoObjectLoadObjectCommand*>(load); command && FObjectDrawer) {
        // If the statistics cannot be entered now, Updated stays set and a later frame hands them
        // to the command.
        if (FObjectDrawer->Statistics_Enter()) {
            if (FStatistics.Updated) {
                command->SetStatistics(FStatistics);
                FStatistics.Updated = false;
                // The track shows the new load times.
                SetNeedsDisplayTrack(true);
            }
            FObjectDrawer->Statistics_Leave();
        }
    }
    NeedsUpdate_CompleteStatus.store(false);
    NeedsUpdate_SetParameters.store(false);
    // Loaded from the preload on, drawn from the command's start.
    const bool draw = load != nullptr && Position >= load->StartZeit();
    // For a command with StartZeit 1000 that is already in force at 900, load is set and draw is
    // false, so the object gets loaded unseen; at 1000 draw becomes true.
    FDrawFlag.store(draw);
    UpdateWebData(load, draw);
    // The remaining drawer counts as something found, even without a command: its image still has
    // to be emptied or kept prepared, so such an address is not reported as idle.
    if (!load && !FActual_SetParametersCommand.load() && !FObjectDrawer) {
        // No slot was evaluated (none had commands or live input) and the
        // shader channels have no commands either.
        const TDeviceValueSlot* channels = Slot(TMirevoShaderFadeValueCommand::Class());
        bool atDefaults;
        {
            std::lock_guard values(FSlotValuesCS);
            atDefaults = FActualsAtDefaults;
        }
        if (atDefaults && (!channels || !channels->List || channels->List->CommandCount() == 0))
            FFoundNothingAt.store(Position);
    }
    return draw;
}

// Turns the offsets recorded in the command into addresses. At address 5 an offset of -2 gives 3
// and an offset of -7 gives -1. The sum is made in 64 bits, so an extreme offset cannot overflow.
// The no-connection mark of the object passes through unchanged; a scene address of -1 makes
// Update_Scene fall back to the object's own scene.
void TMirevo_ObjectDevice::ConnectAsRecorded(const TQMX_SetParametersStatus& P) {
    const auto absolute = [this](int32_t Offset) {
        const int64_t a = int64_t(Address()) + Offset;
        return a >= 0 && a < MirevoDeviceAddressCount ? int(a) : -1;
    };
    SetConnections(P.ConnectedToObject == MirevoNoConnection ? MirevoNoConnection : absolute(P.ConnectedToObject),
                   absolute(P.ConnectedToScene));
}

// Keeps the live-clock position at which the stream of the command began to play. The base holds
// while playback stays inside the command; it is taken anew on entering the command, after a
// position outside it and when an update was asked for.
void TMirevo_ObjectDevice::UpdateLiveStreamBaseTime(TCustomCommand* Load, int64_t Position, bool NeedsUpdate) {
    // Exchanged before any return, so that the previous position is that of the last step even if
    // that step had no stream.
    const int64_t previous = std::exchange(FLiveStreamStepPosition, Position);
    auto* command = dynamic_cast<TMirevoObjectLoadObjectCommand*>(Load);
    TQMX_StreamingMediaDataObject* stream = command ? command->StreamingMediaDataObject() : nullptr;
    // Both ends belong to the span. Without a command the answer is false, which also sends the
    // null case into the reset below.
    const auto inSpan = [command](int64_t P) {
        return command && P >= command->StartZeit() && P <= command->GetMaxPosition();
    };
    // Only a stream on the live clock that starts with its command.
    if (!stream || !stream->FUseLiveClock || stream->FStart_TriggeredByCommand || !inSpan(Position)) {
        // Both marks go back to -1, so a stream that becomes live later takes a new base and does
        // not continue an old one.
        LiveStreamBaseTime_Reset();
        return;
    }
    // The same stream plays on: its clock keeps its base.
    if (!NeedsUpdate && FMerker_LiveStreamBaseTime.load() >= 0 && inSpan(previous)) return;
    // With a span of 100 to 500, going from 300 to 310 returned above and kept the base. Going
    // from 600 back to 200 arrives here, because the previous position lay outside. The context is
    // asked for a known base first; the present live clock is used when it has none, and 0 without
    // a context.
    const int64_t start = stream->StartPos();
    FMerker_LiveStreamStartZeit.store(start);
    int64_t base = -1;
    if (!FContext || !FContext->ContextFindLiveStreamBaseTime(Address(), start, Position, base))
        base = FContext ? FContext->ContextLiveClockPosition() : 0;
    SetMerker_LiveStreamBaseTime(base);
}

// Tells up to which position the picture of this address cannot change. The answer Position itself
// means that nothing can be promised beyond the present frame. Whatever depends on something this
// address does not control leads to that answer.
int64_t TMirevo_ObjectDevice::OutputHoldsUntil(int64_t Position) {
    // A command without a drawer means the object has still to be made, so the output is about to
    // change.
    TCustomCommand* load = FActual_LoadObjectCommand.load();
    if (load && !FObjectDrawer) return Position;
    // A stream (a video, a live input) shows new frames by itself.
    if (auto* command = dynamic_cast<TMirevoObjectLoadObjectCommand*>(load);
        command && (command->StreamVideo() || command->StreamAudio()))
        return Position;
    // The own address and numbers outside the range do not count, since the address's own devices
    // are asked further down.
    const auto elsewhere = [this](int Other) {
        return Other >= 0 && Other < MirevoDeviceAddressCount && Other != Address();
    };
    if (elsewhere(FConnectedToObject_Nr.load()) || elsewhere(FConnectedToScene_Nr.load()) ||
        elsewhere(FUsedSceneAddress.load()))
        return Position;
    // Modifiers, lights, a foreign render target or the mask coordinates of another address can
    // change the picture without a command here, so any of them ends the hold. The resolved status
    // is used because the mask comparison needs absolute addresses.
    if (const auto* parameters =
            dynamic_cast<const TMirevoObjectSetParametersCommand*>(FActual_SetParametersCommand.load())) {
        const TQMX_SetParametersStatus P = MirevoResolvedSetParametersStatus(parameters, Address());
        if (P.UsedModifiers.ModifiersCount > 0 || P.UsedLights.LightsCount > 0 || P.Rendertarget_RelativeDevice != 0)
            return Position;
        for (int i = 0; i < QMX_MaskSlots; ++i)
            if (elsewhere(P.UsedMaskCoords_Nr[i])) return Position;
    }
    // The earliest end among the five devices decides. If the object would hold until 900 and its
    // scene until 400, the answer is 400. The walk stops as soon as one of them holds no longer
    // than Position.
    int64_t until = TMirevo_ValueDevice::OutputHoldsUntil(Position);
    for (TMirevo_ValueDevice* related :
         std::initializer_list<TMirevo_ValueDevice*>{FScene, FMaskCoords, FModifier, FLight}) {
        if (until <= Position) break;
        if (related) until = std::min(until, related->OutputHoldsUntil(Position));
    }
    return until;
}

// Takes in the same five devices that OutputHoldsUntil asks, so an input held by one of the
// related devices has its part in the key as well.
void TMirevo_ObjectDevice::MixHeldInputs(uint64_t& Key) {
    TMirevo_ValueDevice::MixHeldInputs(Key);
    for (TMirevo_ValueDevice* related :
         std::initializer_list<TMirevo_ValueDevice*>{FScene, FMaskCoords, FModifier, FLight})
        if (related) related->MixHeldInputs(Key);
}

void TMirevo_ObjectDevice::LiveStreamBaseTime_Reset() {
    // -1 is the mark for no base; UpdateLiveStreamBaseTime accepts a base from 0 upwards.
    DeviceResetStore(FMerker_LiveStreamBaseTime, -1);
    DeviceResetStore(FMerker_LiveStreamStartZeit, -1);
}

TWavePeakDataSet* TMirevo_ObjectDevice::GetPeakDataSet(int WavePlayerNr) const {
    return WavePlayerNr >= 0 && WavePlayerNr < int(FPeakData.size()) ? FPeakData[size_t(WavePlayerNr)].get() : nullptr;
}

// The set itself exists from construction on, so its presence says nothing. A sample buffer size
// above zero is what shows that it has been set up.
bool TMirevo_ObjectDevice::PeakDataInitialized(int WavePlayerNr) const {
    TWavePeakDataSet* set = GetPeakDataSet(WavePlayerNr);
    return set && set->Data()->PEAK_BUFFERSIZE_Samples > 0;
}

// Decides whether this output has to load the command's object at all. A null command, another
// class of command and an empty head list all answer true, so the caller changes nothing in these
// cases.
bool TMirevo_ObjectDevice::LoadsOnAVisibleHead(TCustomCommand* Command) const {
    const auto* load = dynamic_cast<const TMirevoObjectLoadObjectCommand*>(Command);
    if (!load || load->LoadOnHeadsList().empty()) return true;
    // Without multi-head output head 0 is the one shown.
    TQMX_D3D_Renderer* renderer = FContext ? FContext->ContextRenderer() : nullptr;
    TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* presets =
        renderer ? renderer->AdapterConfigurator() : nullptr;
    if (!presets) return true;
    // Copied because the preset manager takes its head numbers in a wider integer type than the
    // command stores.
    const std::vector<intptr_t> heads(load->LoadOnHeadsList().begin(), load->LoadOnHeadsList().end());
    return presets->IsAVisibleHeadInList(&heads);
}

// Brings the command in force to the drawer's image, or empties the image when Command is null.
// The drawer is made on the first command that meets a renderer, so an address without commands
// costs no drawer. With no renderer nothing is done and UpdateObject tries again.
void TMirevo_ObjectDevice::HandValuesToObject(TCustomCommand* Command) {
    TQMX_D3D_Renderer* renderer = FContext ? FContext->ContextRenderer() : nullptr;
    if (!FObjectDrawer) {
        if (!renderer || !Command) return;
        // Both records must exist before the drawer, which is given their plain pointers and uses
        // them for its whole life.
        FObjectStatus = std::make_unique<TMirevo_CompleteObjectDeviceStatus>();
        FObjectStatus->Address = Address();
        FObjectStatus->Actual_WorldMatrix = D3D_MatrixIdentity();
        FSceneStatus = std::make_unique<TMirevo_CompleteSceneDeviceStatus>();
        // The record points to its own status, so readers that go through SPtr find the values
        // PrepareObjectDrawer writes into S.
        FSceneStatus->SPtr = &FSceneStatus->S;
        FObjectDrawer =
            std::make_unique<TQMX_Object_Drawer>(renderer, Address(), FObjectStatus.get(), FSceneStatus.get());
    }
    TQMX_D3D_Image* image = FObjectDrawer->ScreenImage();
    if (!image) return;
    // Its modifiers and lights ask this device for the devices of its
    // context.
    image->FModifierDevices = this;
    image->FLightDevices = this;
    auto* load = dynamic_cast<TMirevoObjectLoadObjectCommand*>(Command);
    // Stays 0 while the size of the back buffer is unknown, which also avoids a division by zero.
    // A buffer of 1920 by 1080 gives about 1.78.
    double backbufferAspect = 0.0;
    const QSize backbuffer = renderer ? renderer->Current_BackbufferSize() : QSize();
    if (backbuffer.width() > 0 && backbuffer.height() > 0)
        backbufferAspect = double(backbuffer.width()) / double(backbuffer.height());
    TQMX_D3D_ImageValues values;
    MirevoImageValuesOfCommand(load, values, backbufferAspect,
                               FContext ? FContext->ContextGlobalDeviceSettings() : nullptr);
    // The image gets a pointer to this device's own record. UpdateObject reads that record between
    // Statistics_Enter and Statistics_Leave, and any other access has to keep to the same rule.
    if (load) values.Statistics_Pointer = &FStatistics;
    {
        // The text set from outside replaces the command's text just as long as the command it was
        // set for is in force. After a change of command, or with an empty text, the command's own
        // text is shown. The lock is needed because SetSurfaceFontTextData writes both fields.
        std::lock_guard lock(FZEL_WEB_Server_CS);
        if (load && Command == FSurfaceFontTextData_Command && !FSurfaceFontTextData.isEmpty())
            values.SurfaceFont_Text = FSurfaceFontTextData;
    }
    if (load) {
        image->LoadTimeStamp.store(load->StartZeitMinusPreload());
        image->SetNext_Values(values);
    } else {
        // The image is emptied but the drawer stays, so the next command needs no new one.
        image->Assign_Nil();
    }
    // A forced reload prepares changed files again; a document prepared
    // again (also by the check of changed files) loads the object anew.
    bool reload = false;
    if (TakeForceReloadObject() && load) {
        load->ReloadChangedImages();
        reload = true;
    }
    // Asked even when no reload was forced. This is how an image prepared again elsewhere, for
    // example after Update_Changed_ImageFiles, reaches an object whose command has not changed.
    if (load && image->AnyImageReloaded(values, true)) reload = true;
    // The flag is set only where load is not null, so load may be used here. The start less its
    // preload can lie below zero: a start of 0 with a preload of 500 gives -500, which is raised
    // to 0, as the unsigned conversion would turn it into a huge number.
    if (reload) image->Force_UpdateObject(uint64_t(std::max<int64_t>(load->StartZeitMinusPreload(), 0)), true, false);
}

// Spreads the flat value list of the fade-parameters command over the named fields. The order of
// the 22 values is fixed by the command's channels, and Update_WorldMatrix reads the centre point
// at the same indices 14 to 16. A shorter list leaves F as it was and is not read in part.
void MirevoFadeParametersFromValues(const std::vector<float>& V, TMirevo_FadeParametersStatus& F) {
    if (V.size() < 22) return;
    const auto colour = [&V](size_t First) {
        return TD3DCOLORVALUE{V[First], V[First + 1], V[First + 2], V[First + 3]};
    };
    F.DiffuseColor = colour(0);
    F.EmissiveColor = colour(4);
    F.SpecularColor = colour(8);
    F.SpecularPower = V[12];
    F.AlphaRefValue = V[13];
    F.Centerpoint = TD3DXVECTOR3{V[14], V[15], V[16]};
    F.Autoscroller_Speed = V[17];
    F.Autoscroller_Offset = V[18];
    F.Autoscroller_Repeats = V[19];
    F.Autoscroller_Limit_Lo = V[20];
    F.Autoscroller_Limit_Hi = V[21];
}

void MirevoMaskConfigsFromValues(const std::vector<float>& V, TMirevo_FadeParametersStatus& F) {
    constexpr size_t n = size_t(TMirevo_MaskConfiguration::Numm_D3DValues());
    // Stops at the first mask whose values are not all there. If a mask took 12 values, a list of
    // 30 would fill masks 0 and 1 and leave the others unchanged, because the third would need 36.
    for (size_t k = 0; k < size_t(QMX_MaskSlots) && (k + 1) * n <= V.size(); ++k) {
        TMirevo_MaskConfiguration& M = F.MaskConfig[k];
        // The indices 0 to 11 are read from here, so the count per mask must not fall below 12.
        const float* v = V.data() + k * n;
        M.Position[0] = v[0];
        M.Position[1] = v[1];
        M.Scaling[0] = v[2];
        M.Scaling[1] = v[3];
        M.Rotation = v[4];
        M.MipLODBias = v[5];
        M.MinLOD = v[6];
        M.MaxLOD = v[7];
        for (int c = 0; c < 4; ++c) M.BorderColor[c] = v[8 + c];
    }
}

// Keeps two outcomes apart: the no-connection mark comes back as it is, while an offset that leads
// outside the addresses gives -1. At address 3 an offset of 2 gives 5 and an offset of -4 gives
// -1.
int32_t MirevoMaskCoordsAddress(int32_t Offset, int Address) {
    if (Offset == MirevoNoConnection) return MirevoNoConnection;
    const int64_t a = int64_t(Address) + Offset;
    return a >= 0 && a < MirevoDeviceAddressCount ? int32_t(a) : -1;
}

// Gives a copy of the command's status in which offsets have become absolute addresses. The
// command keeps its offsets, so the result stays right when the same command status is used at
// another address. Without a command the defaults are resolved in the same way.
TQMX_SetParametersStatus MirevoResolvedSetParametersStatus(const TMirevoObjectSetParametersCommand* Command,
                                                           int Address) {
    TQMX_SetParametersStatus P = Command ? Command->SetParametersStatus : MirevoDefaultSetParametersStatus();
    const auto absolute = [Address](int32_t Offset) {
        const int a = Address + Offset;
        return a >= 0 && a < MirevoDeviceAddressCount ? a : -1;
    };
    for (int i = 0; i < QMX_MaskSlots; ++i)
        P.UsedMaskCoords_Nr[i] = MirevoMaskCoordsAddress(P.UsedMaskCoords[i], Address);
    // Limited before the loop, so a stored count that is negative or too large cannot lead outside
    // the modifier array.
    P.UsedModifiers.ModifiersCount = std::clamp<int32_t>(P.UsedModifiers.ModifiersCount, 0, QMX_MaxModifiers);
    for (int i = 0; i < P.UsedModifiers.ModifiersCount; ++i) {
        auto& m = P.UsedModifiers.Modifiers[i];
        // Nr is worked out first, since the next step overwrites the offset with it. From then on
        // Device is absolute, and resolving the same copy a second time would add the address
        // twice.
        m.Nr = absolute(m.Device);
        // The image's modifier steps read the absolute address.
        m.Device = m.Nr;
    }
    // The object whose render target the object draws into.
    P.Rendertarget_RelativeDevice_Nr =
        P.Rendertarget_RelativeDevice != 0 ? absolute(P.Rendertarget_RelativeDevice) : -1;
    // Entries past the count keep their stored number, but their shadow switches are cleared in
    // the loop, so no switch of an unlisted light remains.
    P.UsedLights.LightsCount = std::clamp<int32_t>(P.UsedLights.LightsCount, 0, QMX_MaxLights);
    for (int k = 0; k < QMX_MaxLights; ++k) {
        const bool listed = k < P.UsedLights.LightsCount;
        if (listed) P.UsedLights.Lights[k] = absolute(P.UsedLights.Lights[k]);
        // The command keeps the object's shadow switches per listed light.
        const bool switches = Command && listed && k < QMX_MaxObjectLights;
        // The command has switches for fewer lights than may be listed. A light listed beyond
        // QMX_MaxObjectLights therefore neither gets nor throws a shadow for this object.
        P.UsedLights.ObjectCastsShadows[k] = switches && Command->LightCastsShadows[size_t(k)];
        P.UsedLights.ObjectReceivesShadows[k] = switches && Command->LightReceivesShadows[size_t(k)];
    }
    return P;
}

// Answers the neutral factor 1 unless the output is multi-head, its preset switches the scaling on
// and the object draws to the output directly. An object that draws into another object's render
// target is left unscaled.
float MirevoUserWorldScaling(bool ActuallyMultihead, const TQMX_MultiAdapterPresentationConfiguration_Preset* Preset,
                             int32_t Rendertarget_RelativeDevice) {
    return ActuallyMultihead && Preset && Preset->FEnable_UserWorldScaling && Rendertarget_RelativeDevice == 0
               ? Preset->FUserWorldScaling
               : 1.0f;
}

// Gives the values from which a first colour or alpha command fades; null leaves the defaults in
// place. With a load command starting at 1000, a first colour command at 1500 fades from ones, and
// one at 1000 gets null.
const float* TMirevo_ObjectDevice::FirstCommandFadesFrom(const TDeviceValueSlot& S, TCommandList* List) const {
    if (S.Class != &TMirevoObjectFadeColorRGBCommand::Class() && S.Class != &TMirevoObjectFadeColorACommand::Class())
        return nullptr;
    // A first colour or alpha command that begins while the object shows
    // fades from what it shows, its own colours, opaque: a fade begun in a
    // picture's middle does not drop it to black first. One that begins
    // with the object (or before it, or without one) fades it in from black
    // and transparent, the defaults.
    static const std::vector<float> full(FadeValuesCapacity, 1.0f);
    TCustomCommand* load = FActual_LoadObjectCommand.load();
    TCustomCommand* first = nullptr;
    // Deleted commands can still stand in the list, so the search goes on to the first one that is
    // not deleted.
    for (int i = 0; List && i < List->CommandCount() && !first; ++i)
        if (TCustomCommand* c = List->GetCommand(i); c && !c->CommandDeleted()) first = c;
    return load && first && first->StartZeit() > load->StartZeit() ? full.data() : nullptr;
}

// The colour the object is drawn with. While no colour or alpha command is in force it stays white
// and opaque, because the slots' defaults are black and transparent and would hide the object.
// Faded values are limited to 0 to 1: red at 1.5 is drawn as 1.
TD3DCOLORVALUE TMirevo_ObjectDevice::DrawColor() const {
    const auto& rgb = TMirevoObjectFadeColorRGBCommand::Class();
    const auto& alpha = TMirevoObjectFadeColorACommand::Class();
    TD3DCOLORVALUE c{1.0f, 1.0f, 1.0f, 1.0f};
    if (CommandInForce(rgb)) {
        c.r = std::clamp(Value(rgb, 0), 0.0f, 1.0f);
        c.g = std::clamp(Value(rgb, 1), 0.0f, 1.0f);
        c.b = std::clamp(Value(rgb, 2), 0.0f, 1.0f);
    }
    if (CommandInForce(alpha)) c.a = std::clamp(Value(alpha, 0), 0.0f, 1.0f);
    return c;
}

// Copies the evaluated slots into the status record the drawer reads. It evaluates nothing itself,
// so the slots must have been updated for the frame before.
void TMirevo_ObjectDevice::FillDrawValues(TMirevo_ObjectDeviceStatus& S) const {
    // The colour and the alpha the commands fade (the alpha command's own
    // value as the status's alpha).
    S.ObjectColor = DrawColor();
    const TDeviceValueSlot* a = Slot(TMirevoObjectFadeColorACommand::Class());
    // Without an alpha command in force the status takes the alpha of the draw colour, which is
    // then 1.
    S.Alpha = a && a->Command && !a->Targets.empty() ? a->Targets[0] : S.ObjectColor.a;
    // Position, rotation and scale as evaluated (the normals follow the sign
    // of the z scale).
    S.Pos = Value3(TMirevoObjectFadePositionCommand::Class());
    S.Rotation = Value3(TMirevoObjectFadeRotationCommand::Class());
    S.Scale = Value3(TMirevoObjectFadeScaleCommand::Class());
    // A render target's clear colour and motion-blur factor, when one of
    // the levels draws into one (the defaults otherwise).
    bool renderTarget = false;
    // One level that is a render target is enough. The flag is gathered over all levels of the
    // command, and without a load-object command it stays false.
    if (auto* load = dynamic_cast<TMirevoObjectLoadObjectCommand*>(FActual_LoadObjectCommand.load()))
        for (const TMirevoObjectLoadObject_ImageLevelData& level : load->ImageData())
            renderTarget = renderTarget || level.RenderTarget;
    const auto& clearRGB = TMirevoObjectRenderTargetClearColorRGBCommand::Class();
    const auto& clearA = TMirevoObjectRenderTargetClearColorACommand::Class();
    const auto& blur = TMirevoObjectRenderTargetMotionBlurFactorCommand::Class();
    S.DrawRenderTarget_Color =
        renderTarget ? TD3DCOLORVALUE{Value(clearRGB, 0), Value(clearRGB, 1), Value(clearRGB, 2), Value(clearA, 0)}
                     : TD3DCOLORVALUE{0, 0, 0, 0};
    S.DrawRenderTarget_BlurFactor = renderTarget ? Value(blur, 0) : 0.0f;
    // The fade parameters (material colours, alpha reference, centre point,
    // autoscroller) and the ten mask configurations the fade-masks commands
    // of the address fade (the mask-coordinates device evaluates them).
    ReadValues(TMirevoObjectFadeParametersCommand::Class(),
               [&S](const std::vector<float>& V) { MirevoFadeParametersFromValues(V, S.FadeParametersStatus); });
    // These are the fades of the address's own mask-coordinates device. The masks borrowed from
    // other addresses travel separately, through FMaskCoordsSlots.
    if (FMaskCoords)
        FMaskCoords->ReadValues(TMirevoObjectFadeMasksCommand::Class(), [&S](const std::vector<float>& V) {
            MirevoMaskConfigsFromValues(V, S.FadeParametersStatus);
        });
}

TD3DXVECTOR3 MirevoProjectedCenter(const TD3DXMATRIX& WorldViewProj) {
    // The object's origin (0, 0, 0, 1) through the row-vector matrix.
    const TD3DXMATRIX& m = WorldViewProj;
    // For the origin only the fourth matrix row is left, so no full multiplication is needed. A
    // row of 2, 1, 8, 4 gives the centre 0.5, 0.25, 2. The test below is written as a negation so
    // that a w that is not a number also counts as behind the camera.
    const float w = m.m[3][3];
    // Behind the camera: far outside the output, farthest away.
    if (!(w > 1e-6f)) return TD3DXVECTOR3{1e30f, 1e30f, -1e30f};
    return TD3DXVECTOR3{m.m[3][0] / w, m.m[3][1] / w, m.m[3][2] / w};
}

// Finds the images whose textures this object shows on its three levels. An entry stays null when
// the offset is 0, when the address or the level is out of range, or when the other object has no
// drawer yet. The images belong to the other devices' drawers, so the pointers are fetched anew
// for each frame.
std::array<TQMX_D3D_Image*, 3> TMirevo_ObjectDevice::BorrowedTextureSources(const std::array<int32_t, 3>& Offset,
                                                                            const std::array<int32_t, 3>& Level) const {
    std::array<TQMX_D3D_Image*, 3> sources{};
    for (size_t l = 0; l < 3; ++l) {
        const int64_t a = int64_t(Address()) + Offset[l];
        if (Offset[l] == 0 || a < 0 || a >= MirevoDeviceAddressCount || !FContext || Level[l] < 0 || Level[l] > 2)
            continue;
        if (TMirevo_ObjectDevice* other = FContext->ContextObjectDevice(int(a)))
            if (TQMX_Object_Drawer* drawer = other->ObjectDrawer()) sources[l] = drawer->ScreenImage();
    }
    return sources;
}

// The object whose texture level this one draws into, or null when it draws to the output. An
// offset of 0 means no target, and the object cannot be its own target.
TMirevo_ObjectDevice* TMirevo_ObjectDevice::RenderTargetObject() const {
    const auto* parameters = dynamic_cast<TMirevoObjectSetParametersCommand*>(FActual_SetParametersCommand.load());
    if (!parameters || !FContext) return nullptr;
    const TQMX_SetParametersStatus& P = parameters->SetParametersStatus;
    if (P.Rendertarget_RelativeDevice == 0 || P.Rendertarget_TextureLevel < 0 || P.Rendertarget_TextureLevel > 2)
        return nullptr;
    const int64_t a = int64_t(Address()) + P.Rendertarget_RelativeDevice;
    if (a < 0 || a >= MirevoDeviceAddressCount || a == Address()) return nullptr;
    return FContext->ContextObjectDevice(int(a));
}

// Fills the drawer's records for the frame and then has it prepare the draw. It uses what the
// earlier steps left behind: the slots and shader variables of UpdateObject, the mask slots of
// Update_Device, the matrix of Update_WorldMatrix and the scene address of Update_Scene. All of
// these have to run first.
void TMirevo_ObjectDevice::PrepareObjectDrawer() {
    TQMX_Object_Drawer* drawer = FObjectDrawer.get();
    if (!drawer || !FObjectStatus || !FSceneStatus) return;
    FillDrawValues(FObjectStatus->S);
    FDrawAlpha.store(FObjectStatus->S.ObjectColor.a);
    // The world matrix (Qt's column vectors to the row vectors of the scene).
    const QMatrix4x4 world = WorldMatrix();
    // Indices are swapped on purpose. Qt keeps the translation in the last column; after the swap
    // it stands in the last row, m[3][0] to m[3][2], where row-vector code such as
    // MirevoProjectedCenter expects it.
    TD3DXMATRIX& W = FObjectStatus->Actual_WorldMatrix;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) W.m[r][c] = world(c, r);
    FObjectStatus->Actual_UserWorldScaling = UserWorldScaling();
    // The camera of the used scene, into this object's own scene record.
    TMirevo_SceneDevice* scene = FScene;
    // The address chosen by Update_Scene. If it names no other device, the object's own scene
    // stays in use.
    const int used = UsedSceneAddress();
    if (used >= 0 && used != Address() && FContext)
        if (TMirevo_ObjectDevice* other = FContext->ContextObjectDevice(used)) scene = other->Scene();
    if (scene) {
        const auto& pos = TMirevoSceneCameraFadePositionCommand::Class();
        const auto& rot = TMirevoSceneCameraFadeRotationCommand::Class();
        const auto& par = TMirevoSceneFadeParametersCommand::Class();
        TMirevo_SceneDeviceStatus& S = FSceneStatus->S;
        S.Camera.Camera.Pos = scene->Value3(pos);
        // The rotation matrix is made anew only for other angles (compared
        // bit for bit).
        const TD3DXVECTOR3 angles = scene->Value3(rot);
        const float now[3] = {angles.x, angles.y, angles.z};
        // A bitwise comparison also settles an angle that is not a number: it equals itself here,
        // whereas a comparison by value would rebuild the matrix each frame.
        if (std::memcmp(now, FCameraRotationAngles, sizeof now) != 0) {
            FCameraRotation = MirevoCameraRotationMatrix(now[0], now[1], now[2]);
            std::memcpy(FCameraRotationAngles, now, sizeof now);
        }
        S.Camera.Camera_Matrix = FCameraRotation;
        // The three leading values of the scene's fade parameters are the viewing angle, the near
        // plane and the far plane, carried in a vector for convenience.
        const TD3DXVECTOR3 planes = scene->Value3(par);
        S.FadeParametersStatus.ViewingAngle = planes.x;
        S.FadeParametersStatus.NearPlane = planes.y;
        S.FadeParametersStatus.FarPlane = planes.z;
    }
    drawer->DrawObject.store(FDrawFlag.load());
    // Into another object's render target: the camera for it takes that
    // target's aspect.
    const TMirevo_ObjectDevice* target = RenderTargetObject();
    bool intoTarget = false;
    if (target && target->ObjectDrawer() && target->ObjectDrawer()->ScreenImage()) {
        const auto* parameters = dynamic_cast<TMirevoObjectSetParametersCommand*>(FActual_SetParametersCommand.load());
        const QSize size = target->ObjectDrawer()->ScreenImage()->LevelRendertargetSize(
            parameters ? parameters->SetParametersStatus.Rendertarget_TextureLevel : 0);
        intoTarget = true;
        // A target that has no size yet leaves the drawer's ratio unchanged and so avoids a
        // division by zero.
        if (size.width() > 0 && size.height() > 0)
            drawer->mIsRenderingContentViewportRatio = float(size.width()) / float(size.height());
    }
    // A headset shows the active scene only.
    drawer->Used_Scene_IsActive.store(scene && FContext && FContext->ContextActiveSceneDevice() == scene);
    drawer->PrepareCameraAndView(mvBothEyes, FSceneStatus.get(), intoTarget, 1.0f, 1.0f);
    // The projected centre (head 0's camera) the draw order and the picking read.
    if (TQMX_ObjectDrawer_PerHeadDrawData* head = drawer->GetPerHeadData(0)) {
        // Slot 0 holds the matrices for the output and slot 1 those for a render target, so the
        // centre is projected with the camera the object is really drawn with. The nesting applies
        // world first, then view, then projection.
        const int slot = intoTarget ? 1 : 0;
        const TD3DXMATRIX wvp = D3D_MatrixMultiply(head->Actual_Camera_Projection_Matrix[slot],
                                                   D3D_MatrixMultiply(head->Actual_Camera_View_Matrix[slot], W));
        FObjectStatus->S.Center = MirevoProjectedCenter(wvp);
    }
    drawer->PreparePerFrameData();
    // The modifiers and lights the object's set-parameters command lists,
    // with the addresses resolved, then the image's modifier and light steps.
    {
        auto* parameters = dynamic_cast<TMirevoObjectSetParametersCommand*>(FActual_SetParametersCommand.load());
        TQMX_SetParametersStatus& P = FObjectStatus->S.SetParametersStatus;
        P = MirevoResolvedSetParametersStatus(parameters, Address());
        // Hands over the mask slots with their change flags as UpdateMaskCoordsSlots left them for
        // this frame.
        std::copy(std::begin(FMaskCoordsSlots), std::end(FMaskCoordsSlots),
                  std::begin(FObjectStatus->Actual_MaskCoordsDeviceStatus));
        for (int i = 0; i < P.UsedModifiers.ModifiersCount; ++i) {
            const int a = P.UsedModifiers.Modifiers[i].Nr;
            TMirevo_ObjectDevice* other = a >= 0 && FContext ? FContext->ContextObjectDevice(a) : nullptr;
            // Flags are only raised here, not lowered; Reset_Status clears them. A change thus
            // stays visible for the rest of the frame.
            if (other && other->Modifier() && other->Modifier()->ModifierStatusChanged())
                FObjectStatus->Actual_ModifiersStatusChanged[i] = true;
        }
    }
    // The 50 shader variables, as the scene object's draw reads them.
    for (int v = 0; v < QMX_ShaderVarCount; ++v)
        for (int c = 0; c < 4; ++c)
            FObjectStatus->S.ShaderFadeParameterStatus.ShaderVariable[v][c] = FShaderVariables[v][c];
    if (TQMX_D3D_Image* image = drawer->ScreenImage()) {
        // What its text layout shows (nothing once it unloaded), for the
        // link server's clients.
        {
            // The text is fetched before the lock is taken, so the web data are not blocked while
            // the image works. The lock covers just the comparison and the move.
            QString shown = image->GetSurfaceFont_TextData();
            std::lock_guard lock(FZEL_WEB_Server_CS);
            if (shown != FShownSurfaceFontTextData) FShownSurfaceFontTextData = std::move(shown);
        }
        // A load or another load-object command in force starts the
        // object's interactivity input anew; a slave instance-link client
        // keeps what its server sends.
        if (image->FObjectLoaded.load() && FContext &&
            !CallOr(InteractivityServices().ClientIsConnectedAndInSlaveMode, false) &&
            image->TakeInteractivityReset(FActual_LoadObjectCommand.load()))
            FContext->ContextInteractivityValue_Reset(Address());
        // Needs the resolved modifiers and lights, their change flags and the shader variables
        // filled in above, so it may not move further up.
        image->PrepareFrameModifiersAndLights();
        std::array<int32_t, 3> offset{}, level{};
        image->BorrowedTextures(offset, level);
        image->SetBorrowedTextureSources(BorrowedTextureSources(offset, level), level);
    }
    // Comes last, because it works on the records and image sources that the steps above have set.
    drawer->PrepareDrawing();
}

// Applies one channel to the variable it is assigned to. With 0.5 in the variable and 0.25 in the
// channel, adding gives 0.75 and multiplying 0.125. A calculation type other than these two leaves
// the variable as it is. The sum or product is made in double and rounded once.
void MirevoApplyShaderFadeChannel(float (&Variables)[QMX_ShaderVarCount][4],
                                  const TQMX_ShaderTrackToShaderVar_Assigner& Assigner, const float (&Channel)[4]) {
    const int v = int(Assigner.DestVarID);
    if (v < 0 || v >= QMX_ShaderVarCount) return;
    for (int c = 0; c < 4; ++c) {
        if (Assigner.DestVarCalcType == svctAdd)
            Variables[v][c] = float(double(Variables[v][c]) + double(Channel[c]));
        else if (Assigner.DestVarCalcType == svctMultiplicate)
            Variables[v][c] = float(double(Variables[v][c]) * double(Channel[c]));
    }
}

void TMirevo_ObjectDevice::ShaderVariablesFromAllValues(bool AtDefaults) {
    // Every address at rest is set to the defaults again when devices
    // resume: variables that still hold them are not written over (800
    // bytes of each object).
    if (AtDefaults && FShaderVariablesAtDefaults) return;
    // Recorded for the next call. After a call with false the variables count as changed, so the
    // channels may alter them and the next return to the defaults really copies.
    FShaderVariablesAtDefaults = AtDefaults;
    // The slot is found once: a lookup per value made this the largest part
    // of an object's update (all devices are updated when devices resume).
    const TDeviceValueSlot* allSlot = Slot(TMirevoShaderFadeAllValuesCommand::Class());
    // At the defaults: the class's list, which every object shares.
    const std::vector<float>* from = !allSlot ? nullptr : AtDefaults ? allSlot->Defaults.get() : &allSlot->Values;
    constexpr size_t total = size_t(QMX_ShaderVarCount) * 4;
    // Without a slot nothing is copied and all variables become zero. A list shorter than the
    // array fills the front, and the fill at the end zeroes the rest so that no value of an
    // earlier frame remains.
    const size_t allCount = from ? std::min(from->size(), total) : 0;
    float* to = &FShaderVariables[0][0];
    if (allCount > 0) std::memcpy(to, from->data(), allCount * sizeof(float));
    std::fill(to + allCount, to + total, 0.0f);
}

// Builds the frame's variables in two layers: first the values of the all-values command, then the
// one-variable channels on top. The base is written anew each time; otherwise a channel that adds
// 0.1 would grow by 0.1 with each frame.
void TMirevo_ObjectDevice::UpdateShaderVariables(int64_t Position, TCustomCommand* LoadObjectCommand) {
    ShaderVariablesFromAllValues(false);
    const TDeviceValueSlot* allSlot = Slot(TMirevoShaderFadeAllValuesCommand::Class());
    TCustomCommandListmanager* commands = FContext ? FContext->DeviceCommandListManager() : nullptr;
    TDeviceValueSlot* slot = Slot(TMirevoShaderFadeValueCommand::Class());
    TCommandList* list = commands && slot ? SlotList(*slot, commands) : nullptr;
    if (!list || list->CommandCount() == 0 || !list->CommandsByChannelInUse()) return;
    // The channels' variables as the load-object command in force assigns
    // them (without one: channel i drives variable i, added).
    auto* load = dynamic_cast<TMirevoObjectLoadObjectCommand*>(LoadObjectCommand);
    // Limited to the number of assignments a load-object command holds, since i indexes that
    // array.
    const int channels = std::min(list->CommandsByChannelChannelCount(), QMX_ShaderTrackValues);
    for (int i = 0; i < channels; ++i) {
        const TQMX_ShaderTrackToShaderVar_Assigner assigner =
            load ? load->ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i]
                 : TQMX_ShaderTrackToShaderVar_Assigner{TQMX_ShaderVarID(i), svctAdd};
        if (int(assigner.DestVarID) < 0 || int(assigner.DestVarID) >= QMX_ShaderVarCount) continue;
        float defaults[4] = {0, 0, 0, 0};
        // Channel i starts from the defaults of variable i, even when it is assigned to another
        // one: channel 2 takes the values 8 to 11. If the list is too short, the channel's
        // defaults are zero.
        if (allSlot && allSlot->Defaults->size() >= size_t(i * 4 + 4))
            for (int c = 0; c < 4; ++c) defaults[c] = (*allSlot->Defaults)[size_t(i * 4 + c)];
        float values[4] = {defaults[0], defaults[1], defaults[2], defaults[3]};
        bool changed = false;
        CalcFadeValueFor_CustomSubTrackSetValueCommandList(list, Position, values, defaults, 4, 0, &changed, nullptr,
                                                           nullptr, i);
        // Several channels may drive one variable, and they act in channel order. On a variable at
        // 1, adding 2 and then multiplying by 3 gives 9, while the reverse order gives 5.
        MirevoApplyShaderFadeChannel(FShaderVariables, assigner, values);
    }
}

float TMirevo_ObjectDevice::ShaderVariable(int Variable, int Component) const {
    return Variable >= 0 && Variable < QMX_ShaderVarCount && Component >= 0 && Component < 4
               ? FShaderVariables[Variable][Component]
               : 0.0f;
}

// The lookup behind the methods that answer for another address. It tests the range before asking
// the context, so the callers can pass an unresolved -1 and get null.
TMirevo_ObjectDevice* TMirevo_ObjectDevice::contextDeviceAt(int Address) const {
    return FContext && Address >= 0 && Address < MirevoDeviceAddressCount ? FContext->ContextObjectDevice(Address)
                                                                          : nullptr;
}

// The status stays the property of the other address's modifier device; the pointer gives a view
// of it and not a copy.
const TMirevo_CompleteModifierDeviceStatus* TMirevo_ObjectDevice::ModifierDeviceAt(int Address) {
    TMirevo_ObjectDevice* d = contextDeviceAt(Address);
    return d && d->Modifier() ? &d->Modifier()->Status : nullptr;
}

TQMX_D3D_ImageServer_ModifierImage* TMirevo_ObjectDevice::ModifierImageServerAt(int Address) {
    TMirevo_ObjectDevice* d = contextDeviceAt(Address);
    return d && d->Modifier() ? d->Modifier()->ScreenModifierImage() : nullptr;
}

TMirevo_CompleteLightDeviceStatus* TMirevo_ObjectDevice::LightDeviceAt(int Address) {
    TMirevo_ObjectDevice* d = contextDeviceAt(Address);
    return d && d->Light() ? &d->Light()->Status : nullptr;
}

float TMirevo_ObjectDevice::UserWorldScalingAt(int Address) {
    TMirevo_ObjectDevice* d = contextDeviceAt(Address);
    return d ? d->UserWorldScaling() : 1.0f;
}

// On false, World is left untouched. The indices are swapped as in PrepareObjectDrawer, so both
// matrices follow the row-vector convention.
bool TMirevo_ObjectDevice::ObjectWorldMatrixAt(int Address, TD3DXMATRIX& World) {
    TMirevo_ObjectDevice* d = contextDeviceAt(Address);
    if (!d) return false;
    const QMatrix4x4 w = d->WorldMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) World.m[r][c] = w(c, r);
    return true;
}

bool TMirevo_ObjectDevice::LightEnabledAt(int Address) {
    TMirevo_ObjectDevice* d = contextDeviceAt(Address);
    return d && d->Light() && d->Light()->Enabled();
}

// The lit object is inside its own access area already; another one is
// looked at only when it can be entered at once.
bool TMirevo_ObjectDevice::LightObjectAt(int Address, TQMX_LightObject& Object) {
    TMirevo_ObjectDevice* d = contextDeviceAt(Address);
    TQMX_Object_Drawer* drawer = d ? d->ObjectDrawer() : nullptr;
    TQMX_D3D_Image* image = drawer ? drawer->ScreenImage() : nullptr;
    // Set before the first return, so the technique is null unless it was really read. True with a
    // null technique means the object has no image; false means its access area was busy and the
    // caller knows nothing about it yet.
    Object = TQMX_LightObject{nullptr, drawer};
    if (!image) return true;
    if (Address == this->Address()) {
        Object.Technique = image->GraphicsTechnique();
        return true;
    }
    // Entered with 0 as the wait: two objects that light each other could otherwise wait for one
    // another. Each successful entry is matched by the leave below.
    if (!image->Enter_ObjectAccessArea(0)) return false;
    Object.Technique = image->GraphicsTechnique();
    image->Leave_ObjectAccessArea();
    return true;
}

// Follows the same pattern as LightObjectAt, with false for a busy object. In that case Slot is
// left as it was.
bool TMirevo_ObjectDevice::ShareLightObjectShadowMaps(int Address, TQMX_D3D_Light& Slot) {
    TMirevo_ObjectDevice* d = contextDeviceAt(Address);
    TQMX_Object_Drawer* drawer = d ? d->ObjectDrawer() : nullptr;
    TQMX_D3D_Image* image = drawer ? drawer->ScreenImage() : nullptr;
    if (!image) {
        // An object without an image has no shadow maps to share, so maps still held from an
        // earlier one are dropped.
        Slot.ResetShadowMaps();
        return true;
    }
    if (Address == this->Address()) {
        image->FShaderLightShadowMaps.ShareInto(Slot);
        return true;
    }
    if (!image->Enter_ObjectAccessArea(0)) return false;
    image->FShaderLightShadowMaps.ShareInto(Slot);
    image->Leave_ObjectAccessArea();
    return true;
}

// One lock for the light devices of all addresses, not one per object.
std::mutex* TMirevo_ObjectDevice::LightDevicesLock() { return &MirevoLightDevicesLock; }

// The frame's light total of the renderer's information block.
std::atomic<int32_t>* TMirevo_ObjectDevice::FrameLightsCount() {
    TQMX_D3D_Renderer* renderer = FContext ? FContext->ContextRenderer() : nullptr;
    return renderer ? &renderer->FrameCounts().Lights : nullptr;
}

// The frame's modification total of the renderer's information block.
std::atomic<int32_t>* TMirevo_ObjectDevice::FrameModificationsCount() {
    TQMX_D3D_Renderer* renderer = FContext ? FContext->ContextRenderer() : nullptr;
    return renderer ? &renderer->FrameCounts().Modifications : nullptr;
}

// A slot's pass is shared with the render-prepare helpers when the mesh has
// more triangles than helpers are used.
void TMirevo_ObjectDevice::RunModifierPass(const std::function<void()>& Work, int32_t Triangles) {
    // Without a helper manager the whole pass runs on the calling thread, so the caller can rely
    // on the work being done in either case.
    TQMX_RenderPrepareHelperThreadManager* helpers = FContext ? FContext->ContextRenderPrepareHelpers() : nullptr;
    if (!helpers) {
        Work();
        return;
    }
    // With 8 helpers in use, a mesh of 8 triangles is not shared and one of 9 is.
    helpers->Execute_Multithreaded(
        Work, [] {}, Triangles > helpers->RenderPrepareHelperThreadCount_Used());
}

// Lets go of the command and empties the image but keeps the drawer and its records, unlike
// FreeObjectDrawer. Clearing the pointer also makes the next UpdateObject see its command as new
// and hand the values on again.
void TMirevo_ObjectDevice::ReleaseObjectValues() {
    FActual_LoadObjectCommand.store(nullptr);
    if (!FObjectDrawer) return;
    if (TQMX_D3D_Image* image = FObjectDrawer->ScreenImage()) image->Assign_Nil();
}

void TMirevo_ObjectDevice::FreeObjectDrawer() {
    // The drawer goes first, because it still refers to the two records released after it.
    FObjectDrawer.reset();
    FObjectStatus.reset();
    FSceneStatus.reset();
}

void TMirevo_ObjectDevice::ForceReloadObject() {
    // Set before NeedsUpdate_Object. HandValuesToObject takes the reload request, and it runs only
    // when an update is due; in the reverse order an update could pass in between and leave the
    // request waiting.
    FForceReloadObject.store(true);
    NeedsUpdate_Object.store(true);
}

// The reload itself happens in the next UpdateObject. This merely checks the files of the command
// in force and asks for that update when one of them has changed.
bool TMirevo_ObjectDevice::Update_Changed_ImageFiles() {
    auto* command = dynamic_cast<TMirevoObjectLoadObjectCommand*>(FActual_LoadObjectCommand.load());
    if (!command || !command->Update_Changed_ImageFiles()) return false;
    NeedsUpdate_Object.store(true);
    return true;
}

// Builds the media part of the web entry. A stream of 125000000 duration units with sound and
// picture gives [Audio][Video][Length=12.500] when no media manager formats the time. The length
// is taken from the first media stream; without sound and picture the text is empty.
QString MirevoStreamMediaType(bool Audio, bool Video, TQMX_StreamingMediaDataObject* Stream) {
    if (!Audio && !Video) return QString();
    QString type;
    if (Audio) type += QStringLiteral("[Audio]");
    if (Video) type += QStringLiteral("[Video]");
    if (!Stream) return type;
    // A live stream that the linked instances show too can be started from
    // the web page.
    if (Stream->FUseLiveClock && Stream->FLiveStreamShowInZELNET) type += QStringLiteral("[Live][Triggered]");
    TQMX_MediaInformator* informator = Stream->MediaInformator();
    if (TQMX_MediaStreamInfos* first =
            informator && informator->MediaStreamCount() > 0 ? informator->GetMediaStreamInfos(0) : nullptr)
        type += QStringLiteral("[Length=") +
                (GlobalMediaManager ? GlobalMediaManager->PositionToTimeStr(first->FDuration, true)
                                    : QString::number(double(first->FDuration) / 1.0e7, 'f', 3)) +
                u']';
    return type;
}

// Until the first update readers get a shared empty set, so the reference can be used without a
// test.
const TQMX_ShaderVarDescriptions& TMirevo_ObjectDevice::Info_ShaderVarDescriptions() const {
    static const TQMX_ShaderVarDescriptions none;
    return FInfo_ShaderVarDescriptions ? *FInfo_ShaderVarDescriptions : none;
}

// Reads the names and ranges of the shader variables for the technique in use. True means the
// information was renewed, possibly to nothing when no command is in force; false means that
// nothing was due or that the read failed.
bool TMirevo_ObjectDevice::Info_ShaderVarDescriptions_Update() {
    if (!FNeedsUpdate_Info_ShaderVarDescriptions.exchange(false)) return false;
    if (!FInfo_ShaderVarDescriptions) FInfo_ShaderVarDescriptions = std::make_unique<TQMX_ShaderVarDescriptions>();
    TQMX_ShaderVarDescriptions& info = *FInfo_ShaderVarDescriptions;
    info.Reset();
    auto* load = dynamic_cast<TMirevoObjectLoadObjectCommand*>(FActual_LoadObjectCommand.load());
    if (!load) return true;
    QString file = load->ShaderFile(), technique = load->FShaderTechniqueToUse;
    // A command without a shader file draws with the renderer's base technique, so the
    // descriptions come from there.
    if (file.isEmpty()) {
        TQMX_D3D_Renderer* renderer = FContext ? FContext->ContextRenderer() : nullptr;
        file = renderer ? renderer->D3D12_BaseShaderTechniques_FileName_Graphics() : QString();
        technique = renderer ? renderer->D3D12_BaseShaderTechniques_TecName_Graphics() : QString();
    }
    TQMX_ShaderVarDescriptionsOfTechnique read;
    if (file.isEmpty() || !GetShaderVarDescriptionsOfTechnique(file, technique, read, true)) {
        // Raised again so that a later call repeats the read, for example once a renderer exists.
        // Until then the information stays empty and does not show the previous technique.
        FNeedsUpdate_Info_ShaderVarDescriptions.store(true);
        return false;
    }
    info.ShaderFile = read.ShaderFile;
    info.ShaderFileName = read.ShaderFileName;
    info.ShaderTechnique = read.ShaderTechnique;
    // The variables are looked up by the names SV[0], SV[1] and so on. One that the technique does
    // not describe keeps the state Reset gave it.
    for (int v = 0; v < QMX_ShaderVarCount; ++v) {
        TQMX_ShaderVarDescr found;
        if (ShaderVarDescriptions_FindByName(QStringLiteral("SV[%1]").arg(v), read, found))
            info.Var(TQMX_ShaderVarID(v)) = found;
    }
    return true;
}

void TMirevo_ObjectDevice::NameWebDataID() {
    const int address = Address();
    if (FWebDataIDAddress == address) return;
    char text[16] = {'D', '['};
    // The end passed here leaves one character free for the closing bracket. Thirteen characters
    // remain for the number, more than a 32-bit integer needs with its sign. Address 12 gives
    // D[12].
    char* end = std::to_chars(text + 2, text + sizeof text - 1, address).ptr;
    *end++ = ']';
    FWebDataID = QString::fromLatin1(text, end - text);
    FWebDataIDAddress = address;
}

void TMirevo_ObjectDevice::UpdateWebData(TCustomCommand* Command, bool Visible) {
    // Every frame updates every device in use: the id text is made once for
    // the address (and again only when the device's address changes).
    NameWebDataID();
    if (!Command || !Visible) {
        // No command listed (most addresses): the entry is its id alone.
        std::lock_guard lock(FZEL_WEB_Server_CS);
        // Compared first, so that an idle address does not write or touch its strings in each
        // frame. Command_Commands is not cleared here, as it is set from outside.
        if (FWebData.CommandInList || FWebData.Command_ID != FWebDataID || !FWebData.Command_MediaType.isNull() ||
            !FWebData.Command_Comment.isNull()) {
            FWebData.CommandInList = false;
            FWebData.Command_ID = FWebDataID;
            FWebData.Command_MediaType.clear();
            FWebData.Command_Comment.clear();
        }
        return;
    }
    // Put together outside the lock, so a reader waits just for the final assignment.
    TWebData data;
    data.Command_ID = FWebDataID;
    {
        data.CommandInList = true;
        data.Command_Comment = Command->GetComment();
        // A layout of its own kind names the entry; otherwise any of the three images makes it an
        // image. The stream's parts are appended, so an image command with a video can read
        // [Image][Video].
        if (auto* load = dynamic_cast<TMirevoObjectLoadObjectCommand*>(Command)) {
            if (load->FLayoutType == mrvlt3DModel)
                data.Command_MediaType = QStringLiteral("[3DModel]");
            else if (load->FLayoutType == mrvltText)
                data.Command_MediaType = QStringLiteral("[Text]");
            else if (load->GetImage(0) || load->GetImage(1) || load->GetImage(2))
                data.Command_MediaType = QStringLiteral("[Image]");
            data.Command_MediaType +=
                MirevoStreamMediaType(load->StreamAudio(), load->StreamVideo(), load->StreamingMediaDataObject());
        }
    }
    // The web server's poll reads the same fields on its own thread.
    std::lock_guard lock(FZEL_WEB_Server_CS);
    // Carried over from the present entry, since SetZEL_WEB_Server_Command_Commands may have
    // changed it on another thread. The assignment below would otherwise wipe it.
    data.Command_Commands = FWebData.Command_Commands;
    FWebData = data;
}

void TMirevo_ObjectDevice::SetZEL_WEB_Server_Command_Commands(const QString& Value) {
    std::lock_guard lock(FZEL_WEB_Server_CS);
    FWebData.Command_Commands = Value;
}

TMirevo_ObjectDevice::TWebData TMirevo_ObjectDevice::ZEL_WEB_Server_GetData() const {
    // The answer is a copy made under the lock, so the caller can read it while the next frame
    // writes.
    std::lock_guard lock(FZEL_WEB_Server_CS);
    return FWebData;
}

void TMirevo_ObjectDevice::Update_DeviceBasics(int64_t Position) {
    // The first call of a frame does the work and later ones return. Reset_Status sets the counter
    // back to 0; without that the mask, light and modifier devices would stay at the old frame.
    if (Update_Basics_Prepared.fetch_add(1) + 1 > 1) return;
    if (FMaskCoords) FMaskCoords->Update_Device(Position);
    if (FLight) FLight->Update_Device(Position);
    if (FModifier) FModifier->Update_Device(Position);
}

void TMirevo_ObjectDevice::Update_Device(int64_t Position) {
    if (UpdateDeviceCalledForThisFrame()) return;
    if (FScene) FScene->Update_Device(Position);
    UpdateMaskCoordsSlots();
    NeedsUpdate_Device.store(false);
}

const TMirevo_MaskCoordsDeviceStatus& TMirevo_ObjectDevice::MaskCoordsSlot(int Slot) const {
    return Slot >= 0 && Slot < QMX_MaskSlots ? FMaskCoordsSlots[Slot] : MirevoDefaultMaskCoordsStatus();
}

void TMirevo_ObjectDevice::UpdateMaskCoordsSlots() {
    // The devices of the frame have been updated (the device basics of every
    // used address run before this step), so their flags are this frame's.
    // Without a project the slots keep their values.
    if (!FContext || !FContext->DeviceCommandListManager()) return;
    auto* parameters = dynamic_cast<TMirevoObjectSetParametersCommand*>(FActual_SetParametersCommand.load());
    const TQMX_SetParametersStatus& P =
        parameters ? parameters->SetParametersStatus : MirevoDefaultSetParametersStatus();
    // Read from the device of this address even when the slots use others, for the rule on
    // computed texture coordinates at the end of the loop.
    const bool ownChanged = FMaskCoords && FMaskCoords->Status.StatusChanged_MaskCoordsDevice;
    for (int i = 0; i < QMX_MaskSlots; ++i) {
        const int a = MirevoMaskCoordsAddress(P.UsedMaskCoords[i], Address());
        TMirevo_ObjectDevice* other = a >= 0 && FContext ? FContext->ContextObjectDevice(a) : nullptr;
        // An address out of range, no connection or an object without a mask device all lead to
        // the shared default status, so each slot has a source.
        const TMirevo_MaskCoordsDeviceStatus* source =
            other && other->MaskCoords() ? &other->MaskCoords()->Status : &MirevoDefaultMaskCoordsStatus();
        TMirevo_MaskCoordsDeviceStatus& slot = FMaskCoordsSlots[i];
        // The values are compared as well as the flag, so a slot follows its source even when the
        // flag was raised and cleared before this step looked.
        const bool differs = slot.Pos.u != source->Pos.u || slot.Pos.v != source->Pos.v ||
                             slot.Scale.u != source->Scale.u || slot.Scale.v != source->Scale.v ||
                             slot.Rotation != source->Rotation;
        // Any one of four signs renews the slot: its source changed, the slot is already marked,
        // it now reads from another device, or the values differ. Comparing source pointers
        // catches a switch to another address whose flag is down.
        if (source->StatusChanged_MaskCoordsDevice || slot.StatusChanged_MaskCoordsDevice ||
            FMaskCoordsSlotSource[i] != source || differs) {
            FMaskCoordsSlotSource[i] = source;
            slot = *source;
            // Set after the copy, which may have brought a lowered flag along with the source's
            // values.
            slot.StatusChanged_MaskCoordsDevice = true;
        }
        // Levels whose texture coordinates the program computes itself
        // follow the own address's masks too.
        if (ownChanged && i < 2 && P.TexCoordOp[i] == 0) slot.StatusChanged_MaskCoordsDevice = true;
    }
}

void TMirevo_ObjectDevice::Reset_Status(bool Full) {
    // A reset that comes back to this device while it is still running ends here. The flag is
    // released at the very end.
    if (Reset_Status_Rekursion.exchange(true)) return;
    // A scene in free-camera mode gets the partial reset, so a full reset of the address does not
    // take the camera away from the operator.
    if (FScene) FScene->Reset_Status(Full && !FScene->FreeCameraMode());
    if (FModifier) FModifier->Reset_Status(Full);
    if (FLight) FLight->Reset_Status(Full);
    if (FMaskCoords) FMaskCoords->Reset_Status(Full);
    // The change flags of the device step hold for one frame.
    for (TMirevo_MaskCoordsDeviceStatus& slot : FMaskCoordsSlots) slot.StatusChanged_MaskCoordsDevice = false;
    if (FObjectStatus) {
        for (bool& changed : FObjectStatus->Actual_ModifiersStatusChanged) changed = false;
        for (TMirevo_MaskCoordsDeviceStatus& slot : FObjectStatus->Actual_MaskCoordsDeviceStatus)
            slot.StatusChanged_MaskCoordsDevice = false;
    }
    ResetFrameCounterInReset();
    // With the counters and prepared marks back at zero, the once-per-frame steps do their work
    // again in the next frame. The world-matrix change flag is cleared with them, so it holds for
    // one frame.
    DeviceResetStore(Update_DeviceBasics_Prepared, 0);
    DeviceResetStore(FFoundNothingAt, cNothingFoundUnknown);
    DeviceResetStore(Update_Basics_Prepared, 0);
    Update_WorldMatrix_Prepared = false;
    Update_Scene_Prepared = false;
    DeviceResetStore(FWorldMatrixChanged, false);
    NeedsUpdate_CompleteStatus.StoreInReset(false);
    if (Full) Reset_Actuals(false);
    DeviceResetStore(FStatusChanged, false);
    Reset_Status_Rekursion.store(false);
}

void TMirevo_ObjectDevice::Reset_Actuals(bool OnlyCommandrelated) {
    TMirevo_ValueDevice::Reset_Actuals(OnlyCommandrelated);
    // A reset that is not limited to commands leaves the load command in place; the raised
    // NeedsUpdate_Object makes the next update hand its values on in any case.
    if (OnlyCommandrelated) DeviceResetStore(FActual_LoadObjectCommand, nullptr);
    // The next object update finds the set-parameters command again (it may
    // belong to a project that is being closed).
    DeviceResetStore(FActual_SetParametersCommand, nullptr);
    DeviceResetStore(FActual_DrawingIndex, -1);
    DeviceResetStore(FDrawFlag, false);
    LiveStreamBaseTime_Reset();
    if (FMaskCoords) FMaskCoords->Reset_Actuals(OnlyCommandrelated);
    if (FModifier) FModifier->Reset_Actuals(OnlyCommandrelated);
    if (FScene) FScene->Reset_Actuals(OnlyCommandrelated);
    if (FLight) FLight->Reset_Actuals(OnlyCommandrelated);
    // Both marks force the next frame to build up again what was cleared here.
    NeedsUpdate_Device.StoreInReset(true);
    NeedsUpdate_Object.StoreInReset(true);
}

namespace {
// A device of an object's address fetched ahead for its reset, without a
// virtual call: its first lines are not in the cache yet either.
template <class TDevice>
void PrefetchSubDeviceForReset(const TDevice* Device) {
    if (!Device) return;
    PrefetchBytes(Device, 64);
    // The qualified name fixes the function at compile time, so the object's virtual table need
    // not be read before its memory has arrived.
    Device->TDevice::PrefetchForReset(0);
}
}  // namespace

// Works in two steps. Step 0 fetches the device's own fields, among them the pointers to the
// related devices; a later step follows those pointers. Calling the second step too early would
// wait for the very memory that is being fetched.
void TMirevo_ObjectDevice::PrefetchForReset(int Step) const {
    if (Step == 0) {
        TMirevo_ValueDevice::PrefetchForReset(0);
        PrefetchBytes(&FActual_LoadObjectCommand, 1);
        PrefetchBytes(&FActual_SetParametersCommand, 1);
        PrefetchBytes(&FActual_DrawingIndex, 1);
        PrefetchBytes(&FDrawFlag, 1);
        PrefetchBytes(&FMerker_LiveStreamBaseTime, 1);
        PrefetchBytes(&FMerker_LiveStreamStartZeit, 1);
        PrefetchBytes(&FScene, 1);
        PrefetchBytes(&FLight, 1);
        return;
    }
    PrefetchSubDeviceForReset(FMaskCoords);
    PrefetchSubDeviceForReset(FModifier);
    PrefetchSubDeviceForReset(FScene);
    PrefetchSubDeviceForReset(FLight);
}

// Ties the text to the command now in force, so HandValuesToObject can drop it when another
// command takes over. Setting the same text for the same command again causes no update.
void TMirevo_ObjectDevice::SetSurfaceFontTextData(const QString& Text) {
    TCustomCommand* command = FActual_LoadObjectCommand.load();
    {
        std::lock_guard lock(FZEL_WEB_Server_CS);
        if (FSurfaceFontTextData == Text && FSurfaceFontTextData_Command == command) return;
        FSurfaceFontTextData = Text;
        FSurfaceFontTextData_Command = command;
    }
    NeedsUpdate_Object.store(true);
}

QString TMirevo_ObjectDevice::SurfaceFontTextData() const {
    std::lock_guard lock(FZEL_WEB_Server_CS);
    // This is the text the image showed at the last preparation, not the one last set, which may
    // still be waiting for an update.
    return FShownSurfaceFontTextData;
}

// --- world matrix and camera -----------------------------------------------------------------

void TMirevo_ObjectDevice::SetConnections(int ConnectedToObject_Nr, int ConnectedToScene_Nr) {
    FConnectedToObject_Nr.store(ConnectedToObject_Nr);
    FConnectedToScene_Nr.store(ConnectedToScene_Nr);
}

QMatrix4x4 TMirevo_ObjectDevice::WorldMatrix() const {
    std::lock_guard lock(FWorldMatrix_CS);
    return FWorldMatrix;
}

// Computes the matrix once per frame and answers whether it changed, either by its own values or
// through the object it is connected to. Two matrices are kept: the basic one, on which connected
// objects build, and the full one with scale, which is drawn.
bool TMirevo_ObjectDevice::Update_WorldMatrix(int64_t Position) {
    // The second mark breaks a ring of connections. If A follows B and B follows A, the inner call
    // on A returns at once and B builds on the basic matrix A has so far.
    if (Update_WorldMatrix_Prepared || Update_WorldMatrix_Rekursion) return FWorldMatrixChanged.load();
    Update_WorldMatrix_Prepared = true;
    Update_WorldMatrix_Rekursion = true;
    bool changed = false;
    try {
        QMatrix4x4 basic;
        const int connected = FConnectedToObject_Nr.load();
        TMirevo_ObjectDevice* other =
            connected != Address() && FContext ? FContext->ContextObjectDevice(connected) : nullptr;
        if (other) {
            // The other object is updated first, so its basic matrix belongs to this frame. Its
            // lock is released at the end of this block, before the own lock is taken, so the two
            // are not held together.
            if (other->Update_WorldMatrix(Position) || other->WorldMatrixChanged()) changed = true;
            std::lock_guard lock(other->FWorldMatrix_CS);
            basic = other->FWorldMatrix_Basic;
        }
        const auto value = [this](const TCustomCommandClass& C, int I) { return Value(C, I); };
        // The object turns about its fade parameters' centre point.
        const auto& fade = TMirevoObjectFadeParametersCommand::Class();
        const QVector3D centre(value(fade, 14), value(fade, 15), value(fade, 16));
        // Shifts by position plus centre, turns, then shifts back by the centre. With the centre
        // at (1, 0, 0), no position and half a turn about z, the centre stays where it is and the
        // origin moves to (2, 0, 0).
        basic.translate(QVector3D(value(TMirevoObjectFadePositionCommand::Class(), 0),
                                  value(TMirevoObjectFadePositionCommand::Class(), 1),
                                  value(TMirevoObjectFadePositionCommand::Class(), 2)) +
                        centre);
        // Qt multiplies each step from the right, so a vertex is turned about z first, then y,
        // then x. Another order gives another pose as soon as two angles differ from zero.
        basic.rotate(value(TMirevoObjectFadeRotationCommand::Class(), 0), 1, 0, 0);
        basic.rotate(value(TMirevoObjectFadeRotationCommand::Class(), 1), 0, 1, 0);
        basic.rotate(value(TMirevoObjectFadeRotationCommand::Class(), 2), 0, 0, 1);
        if (!centre.isNull()) basic.translate(-centre);
        // Scaled in a copy, so the scale affects this object alone and connected objects follow
        // just its position and rotation. It acts on a vertex before the shift to the centre,
        // hence about the object's origin.
        QMatrix4x4 world = basic;
        world.scale(value(TMirevoObjectFadeScaleCommand::Class(), 0), value(TMirevoObjectFadeScaleCommand::Class(), 1),
                    value(TMirevoObjectFadeScaleCommand::Class(), 2));
        // The operator's world scaling of a multi-head output, after the
        // object's own matrix (objects connected to this one build on the
        // unscaled one).
        TQMX_D3D_Renderer* renderer = FContext ? FContext->ContextRenderer() : nullptr;
        const auto* parameters = dynamic_cast<TMirevoObjectSetParametersCommand*>(FActual_SetParametersCommand.load());
        const float scaling =
            renderer ? MirevoUserWorldScaling(
                           renderer->ActuallyUsingMultiheadMode(),
                           renderer->AdapterConfigurator() ? renderer->AdapterConfigurator()->CurrentPreset_Rendered()
                                                           : nullptr,
                           parameters ? parameters->SetParametersStatus.Rendertarget_RelativeDevice : 0)
                     : 1.0f;
        if (scaling != 1.0f) {
            QMatrix4x4 user;
            user.scale(scaling);
            // Multiplied from the left, so it scales the finished placement and not just the size:
            // an object at x 3 with a factor of 2 stands at x 6.
            world = user * world;
        }
        FUserWorldScaling.store(scaling);
        std::lock_guard lock(FWorldMatrix_CS);
        // Compared with the matrix of the last computation before it is replaced, under the lock
        // that WorldMatrix also takes. Both matrices are written together, so a reader cannot find
        // one new and the other old.
        if (world != FWorldMatrix) changed = true;
        FWorldMatrix_Basic = basic;
        FWorldMatrix = world;
    } catch (const std::exception& e) {
        GlobalApplicationHintText(QStringLiteral("TMirevo_ObjectDevice.Update_WorldMatrix(Address[") +
                                      QString::number(Address()) + QStringLiteral("]) exception: ") +
                                      QString::fromUtf8(e.what()),
                                  true, QStringLiteral("Global"));
    }
    // The flag is only raised here and stays until Reset_Status, so objects connected to this one
    // see the change later in the same frame.
    if (changed) FWorldMatrixChanged.store(true);
    // Reached after a caught exception too; otherwise the device would look busy from then on and
    // its matrix would stay fixed.
    Update_WorldMatrix_Rekursion = false;
    return FWorldMatrixChanged.load();
}

// Updates the object's own scene device and determines whose scene the object uses. ForcedEnter
// repeats the step in a frame in which it has already run, which is used for a connected scene
// with a free camera.
void TMirevo_ObjectDevice::Update_Scene(int64_t Position, bool SearchRekursive, bool ForcedEnter) {
    // A device already inside the step (a cycle of connected scenes) ends
    // the chain, even when forced.
    if (Update_Scene_Rekursion || (!ForcedEnter && Update_Scene_Prepared)) return;
    Update_Scene_Prepared = true;
    Update_Scene_Rekursion = true;
    FSceneUpdates.fetch_add(1);
    try {
        if (FScene) FScene->Update_Device(Position);
        const int connected = FConnectedToScene_Nr.load();
        if (connected < 0 || connected >= MirevoDeviceAddressCount) {
            // No valid connection, for example the -1 from ConnectAsRecorded, means the object
            // uses its own scene.
            FUsedSceneAddress.store(Address());
        } else {
            // The directly connected address is used, even if that object is itself connected
            // further on. Following the chain only brings the scenes along it up to date.
            FUsedSceneAddress.store(connected);
            TMirevo_ObjectDevice* other =
                connected != Address() && FContext ? FContext->ContextObjectDevice(connected) : nullptr;
            if (other) {
                if (SearchRekursive)
                    other->Update_Scene(Position, true, other->FScene && other->FScene->FreeCameraMode());
                else if (other->FScene)
                    other->FScene->Update_Device(Position);
            }
        }
    } catch (const std::exception& e) {
        GlobalApplicationHintText(QStringLiteral("TMirevo_ObjectDevice.Update_Scene(Address[") +
                                      QString::number(Address()) + QStringLiteral("]) exception: ") +
                                      QString::fromUtf8(e.what()),
                                  true, QStringLiteral("Global"));
    }
    Update_Scene_Rekursion = false;
}
