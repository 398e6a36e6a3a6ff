#include "visual/Mirevo_Devices.h"

#include "services/InteractivityServices.h"

#include "audio/WavePeakData.h"
#include "foundation/Global_Log.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "project/CommandList.h"
#include "project/CustomCommand.h"
#include "project/ProjectServices.h"
#include "renderer/core/QMX_D3D_Renderer.h"
#include "renderer/core/QMX_D3D_Renderer_Unit.h"
#include "renderer/shaders/QMX_D3D12_Shader_VarDescriptions.h"
#include "scene/QMX_Bitmap_Class.h"
#include "scene/QMX_D3D_ImageServer_ModifierImage.h"
#include "scene/QMX_Object_Drawer.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/Mirevo_GlobalDeviceSettings.h"
#include "visual/Mirevo_Commands.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_ModifierLoadObjectCommand.h"
#include "visual/Mirevo_ParameterCommands.h"
#include "visual/Mirevo_ShaderCommands.h"
#include "visual/QMX_MultithreadExecuter_Manager.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <utility>

// --- TMirevo_ValueDevice ---------------------------------------------------------------

TMirevo_ValueDevice::TMirevo_ValueDevice(const TClassRef& DeviceClass, IMirevoDeviceContext* Context, int AAddress,
                                         TDevice_CustomSettings* Settings, std::atomic<int32_t>* Update_Device_Prepared,
                                         const std::vector<const TCustomCommandClass*>& Classes,
                                         TDeviceSelectionChangedEvent OnSelectedChange)
    : TCustom_Device(DeviceClass, AAddress, Settings, Update_Device_Prepared, std::move(OnSelectedChange)),
      FContext(Context) {
    FSlots.reserve(Classes.size());
    for (const TCustomCommandClass* cls : Classes) {
        const auto* values = dynamic_cast<const TCustomSubTrackFadeValuesCommandClass*>(cls);
        TDeviceValueSlot slot;
        slot.Class = cls;
        const int count = values ? std::min(values->Num_Values(), FadeValuesCapacity) : 0;
        for (int i = 0; i < count; ++i) slot.Defaults.push_back(values->DefaultValue(i));
        slot.Values = slot.Defaults;
        slot.Targets = slot.Defaults;
        FSlots.push_back(std::move(slot));
    }
}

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

std::vector<float> TMirevo_ValueDevice::Values(const TCustomCommandClass& Class) const {
    const TDeviceValueSlot* s = Slot(Class);
    return s ? s->Values : std::vector<float>{};
}

float TMirevo_ValueDevice::Value(const TCustomCommandClass& Class, int Index) const {
    const TDeviceValueSlot* s = Slot(Class);
    return s && Index >= 0 && Index < int(s->Values.size()) ? s->Values[size_t(Index)] : 0.0f;
}

TCustomCommand* TMirevo_ValueDevice::CommandInForce(const TCustomCommandClass& Class) const {
    const TDeviceValueSlot* s = Slot(Class);
    return s ? s->Command : nullptr;
}

void TMirevo_ValueDevice::ResolveLists(TCustomCommandListmanager* Commands) {
    const int address = Address();
    for (TDeviceValueSlot& s : FSlots) s.List = Commands ? Commands->GetCommandList(*s.Class, address, false) : nullptr;
}

TCommandList* TMirevo_ValueDevice::SlotList(TDeviceValueSlot& S, TCustomCommandListmanager* Commands) {
    if (!TQMX_RenderPrepareHelperThreadManager::IsHelperThread())
        S.List = Commands ? Commands->GetCommandList(*S.Class, Address(), false) : nullptr;
    return S.List;
}

TCustomCommand* TMirevo_ValueDevice::LoadCommandInForce(const TCustomCommandClass& Class, int64_t Position) {
    TDeviceValueSlot* s = Slot(Class);
    TCustomCommandListmanager* commands = FContext ? FContext->DeviceCommandListManager() : nullptr;
    TCommandList* list = s && commands ? SlotList(*s, commands) : nullptr;
    if (!list || list->CommandCount() == 0) return nullptr;
    TCustomCommand* command = list->GetCommand(list->IndexOfLastCommandInPosition(Position, -1));
    if (!command || command->CommandDeleted()) return nullptr;
    return Position <= command->GetMaxPosition() ? command : nullptr;
}

TCustomCommand* TMirevo_ValueDevice::SetParametersCommandInForce(const TCustomCommandClass& Class, int64_t Position) {
    TDeviceValueSlot* s = Slot(Class);
    TCustomCommandListmanager* commands = FContext ? FContext->DeviceCommandListManager() : nullptr;
    TCommandList* list = s && commands ? SlotList(*s, commands) : nullptr;
    if (!list || list->CommandCount() == 0) return nullptr;
    TCustomCommand* command = list->GetCommand(list->IndexOfLastCommandInPosition(Position, -1));
    return command && !command->CommandDeleted() ? command : nullptr;
}

bool TMirevo_ValueDevice::EvaluateSlots(int64_t Position, bool (*Filter)(const TCustomCommandClass&)) {
    TCustomCommandListmanager* commands = FContext ? FContext->DeviceCommandListManager() : nullptr;
    if (!commands) return false;
    FEvaluations.fetch_add(1);
    bool changed = false;
    for (TDeviceValueSlot& s : FSlots) {
        if (s.Values.empty() || (Filter && !Filter(*s.Class))) continue;
        TCommandList* list = SlotList(s, commands);
        // Interactivity input (v66): the set of this class and address, when one exists.
        TQMX_InteractivityValueClass* interactivity =
            FContext ? FContext->ContextInteractivityValueSet(*s.Class, Address()) : nullptr;
        s.Command = CalcFadeValueFor_CustomSubTrackSetValueCommandList(
            list, Position, s.Values.data(), s.Defaults.data(), int(s.Values.size()), 0, &changed, s.Targets.data(),
            interactivity, -1, FirstCommandFadesFrom(s, list));
    }
    if (changed) FStatusChanged.store(true);
    return changed;
}

void TMirevo_ValueDevice::Update_Device(int64_t Position) {
    if (UpdateDeviceCalledForThisFrame()) return;
    EvaluateSlots(Position);
    NeedsUpdate_Device.store(false);
}

void TMirevo_ValueDevice::Reset_Actuals(bool /*OnlyCommandrelated*/) {
    for (TDeviceValueSlot& s : FSlots) {
        s.Values = s.Defaults;
        s.Targets = s.Defaults;
        s.Command = nullptr;
    }
    FStatusChanged.store(true);
}

void TMirevo_ValueDevice::Reset_Status(bool Full) {
    ResetFrameCounter();
    if (Full) Reset_Actuals(false);
    FStatusChanged.store(false);
}

// --- the device kinds -------------------------------------------------------------------

TMirevo_GlobalDevice::TMirevo_GlobalDevice(IMirevoDeviceContext* Context, int AAddress,
                                           TDevice_CustomSettings* Settings)
    : TMirevo_ValueDevice(
          TMirevo_GlobalDevice_ClassRef, Context, AAddress, Settings, nullptr,
          {&TMirevoGlobalFadeBackgroundColorCommand::Class(), &TMirevoGlobalFadeBackgroundAlphaCommand::Class(),
           &TMirevoGlobalFadeDrawBackbufferTextureToBackbufferMotionBlurFactorCommand::Class()}) {
    Status.S.VideoDeviceToShow = -1;
    StatusFromValues();
}

void TMirevo_GlobalDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    NeedsUpdate_Device.store(true);
}

void TMirevo_GlobalDevice::Update_Device(int64_t Position) {
    // A disabled device is brought to its defaults once (SetEnabled asks for
    // that pass), then left alone.
    if (!Enabled() && !NeedsUpdate_Device.load()) return;
    NeedsUpdate_Device.store(false);
    // Disabled, or without a project: the background and blur are the defaults.
    if (!Enabled() || !FContext || !FContext->DeviceCommandListManager()) {
        TMirevo_ValueDevice::Reset_Actuals(false);
        StatusFromValues();
        return;
    }
    if (EvaluateSlots(Position)) StatusFromValues();
}

void TMirevo_GlobalDevice::Reset_Actuals(bool OnlyCommandrelated) {
    TMirevo_ValueDevice::Reset_Actuals(OnlyCommandrelated);
    StatusFromValues();
}

void TMirevo_GlobalDevice::StatusFromValues() {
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

void TMirevo_SceneDevice::SetEnabled(bool Value) {
    if (Enabled() == Value) return;
    TCustom_Device::SetEnabled(Value);
    NeedsUpdate_Device.store(Value);
}

namespace {
bool isCameraClass(const TCustomCommandClass& Class) {
    return &Class == &TMirevoSceneCameraFadePositionCommand::Class() ||
           &Class == &TMirevoSceneCameraFadeRotationCommand::Class();
}
bool isNotCameraClass(const TCustomCommandClass& Class) { return !isCameraClass(Class); }
}  // namespace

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
    if (!freeCamera && !enabled)
        for (TDeviceValueSlot& s : FSlots) {
            if (!isCameraClass(*s.Class)) continue;
            s.Values = s.Defaults;
            s.Targets = s.Defaults;
            s.Command = nullptr;
        }
    if (freeCamera) {
        const bool switched = FWasSwitchingToFreeCameraMode.exchange(false);
        if (switched) FStatusChanged.store(true);
        if (FContext && FContext->ContextActiveSceneDevice() == this) SteerFreeCamera(switched);
    }
    NoteCameraStatus();
    NeedsUpdate_Device.store(false);
}

namespace {
constexpr float cSceneDegToRad = 0.017453292519943295f;
constexpr float cSceneRadToDeg = 57.29577951308232f;

TD3DXMATRIX sceneTransposed(const TD3DXMATRIX& M) {
    TD3DXMATRIX t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t.m[r][c] = M.m[c][r];
    return t;
}
}  // namespace

TD3DXMATRIX MirevoCameraRotationMatrix(float RotationX, float RotationY, float RotationZ) {
    const TD3DXMATRIX rx = D3D_MatrixRotationX(-RotationX * cSceneDegToRad);
    const TD3DXMATRIX ry = D3D_MatrixRotationY(-RotationY * cSceneDegToRad);
    const TD3DXMATRIX rz = D3D_MatrixRotationZ(RotationZ * cSceneDegToRad);
    return D3D_MatrixMultiply(rx, D3D_MatrixMultiply(ry, rz));
}

bool MirevoCameraRotationOfMatrix(const TD3DXMATRIX& M, const float (&Previous)[3], float (&Rotation)[3]) {
    // M is Rz(z) Ry(-y) Rx(-x) in ordinary terms; its transposed one is
    // Rx(x) Ry(y) Rz(-z), the order the angles are taken from.
    float x = Previous[0] * cSceneDegToRad, y = Previous[1] * cSceneDegToRad, z = -Previous[2] * cSceneDegToRad;
    if (!MatrixToEulerAngles(x, y, z, sceneTransposed(M))) return false;
    Rotation[0] = x * cSceneRadToDeg;
    Rotation[1] = y * cSceneRadToDeg;
    Rotation[2] = -z * cSceneRadToDeg;
    return true;
}

void TMirevo_SceneDevice::SteerFreeCamera(bool Restart) {
    TDeviceValueSlot* pos = Slot(TMirevoSceneCameraFadePositionCommand::Class());
    TDeviceValueSlot* rot = Slot(TMirevoSceneCameraFadeRotationCommand::Class());
    if (!pos || !rot || pos->Values.size() < 3 || rot->Values.size() < 3) return;
    std::vector<float>& P = pos->Values;
    std::vector<float>& R = rot->Values;
    // The camera the scene was last drawn with is where the user starts.
    if (FIsFirstTimeSwitchingToFreeCameraMode.exchange(false) || Restart) {
        FCamera_InputRotationMatrix = MirevoCameraRotationMatrix(R[0], R[1], R[2]);
        FStatusChanged.store(true);
    }
    TQMX_D3D_Renderer* renderer = FContext->ContextRenderer();
    if (!renderer) return;
    const int32_t step = FContext->ContextFrameIntervalMS();
    float move[3], turn[3];
    for (int i = 0; i < 3; ++i) {
        move[i] = renderer->Update_InputController(i, step);
        turn[i] = renderer->Update_InputController(3 + i, step) * cSceneDegToRad;
    }
    // Moving: along the camera's own axes (z is where it looks).
    if (move[0] != 0 || move[1] != 0 || move[2] != 0) {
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
        if (MirevoCameraRotationOfMatrix(FCamera_InputRotationMatrix, previous, angles))
            for (int i = 0; i < 3; ++i) R[size_t(i)] = angles[i];
    }
}

void TMirevo_SceneDevice::Reset_Actuals(bool OnlyCommandrelated) {
    if (!FreeCameraMode()) {
        TMirevo_ValueDevice::Reset_Actuals(OnlyCommandrelated);
        NoteCameraStatus();
        return;
    }
    for (TDeviceValueSlot& s : FSlots) {
        if (isCameraClass(*s.Class)) continue;
        s.Values = s.Defaults;
        s.Targets = s.Defaults;
        s.Command = nullptr;
    }
}

void TMirevo_SceneDevice::CameraToInitialPosition() {
    TGlobalDevice_Manager& devices = TGlobalDevice_Manager::Instance();
    devices.Enter_CS_Actuals();
    const auto leave = qScopeGuard([&devices] { devices.Leave_CS_Actuals(); });
    FFreeCameraMode.store(true);
    FIsFirstTimeSwitchingToFreeCameraMode.store(false);
    FWasSwitchingToFreeCameraMode.store(true);
    TMirevo_ValueDevice::Reset_Actuals(false);
    NoteCameraStatus();
}

void TMirevo_SceneDevice::NoteCameraStatus() {
    // Compared as stored: -0 is not 0, a camera faded back to the defaults is
    // at its initial position again.
    bool initial = true;
    for (const TDeviceValueSlot& s : FSlots)
        if (isCameraClass(*s.Class) &&
            (s.Values.size() != s.Defaults.size() ||
             std::memcmp(s.Values.data(), s.Defaults.data(), s.Values.size() * sizeof(float)) != 0))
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
    Status.S.ConnectedToObject = MirevoNoConnection;
    Status.S.ConnectedToObject_Nr = -1;
}

void TMirevo_LightDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    NeedsUpdate_Device.store(Value);
}

namespace {
// Guards what the objects' preparation writes into the light devices
// (objects of one frame prepare on several helpers).
std::mutex MirevoLightDevicesLock;
}  // namespace

void TMirevo_LightDevice::Update_Device(int64_t Position) {
    if (UpdateDeviceCalledForThisFrame()) return;
    const bool changed = EvaluateSlots(Position);
    TMirevo_LightDeviceStatus& S = Status.S;
    const auto& colour = TMirevoLightFadeColorCommand::Class();
    const auto& pos = TMirevoLightFadePositionCommand::Class();
    const auto& rot = TMirevoLightFadeRotationCommand::Class();
    const auto& par = TMirevoLightFadeParametersCommand::Class();
    {
        std::lock_guard lock(MirevoLightDevicesLock);
        S.StatusChanged_LightDevice = changed;
        S.DiffuseColor = TD3DCOLORVALUE{Value(colour, 0), Value(colour, 1), Value(colour, 2), 1.0f};
        S.Position = TD3DXVECTOR3{Value(pos, 0), Value(pos, 1), Value(pos, 2)};
        S.Direction = TD3DXVECTOR3{Value(rot, 0), Value(rot, 1), Value(rot, 2)};
        S.Range = Value(par, 0);
        S.Falloff = Value(par, 1);
        S.Attenuation0 = Value(par, 2);
        S.Attenuation1 = Value(par, 3);
        S.Attenuation2 = Value(par, 4);
        S.Theta = Value(par, 5);
        S.Phi = Value(par, 6);
        for (int i = 0; i < 20; ++i) S.ShaderlightVar[i] = Value(par, 7 + i);
        if (auto* mode = dynamic_cast<TMirevoLightSetParametersCommand*>(
                SetParametersCommandInForce(TMirevoLightSetParametersCommand::Class(), Position))) {
            S.LightType = mode->LightType;
            S.CastsShadows = mode->CastsShadows;
            S.ConnectedToObject = mode->ConnectedToObject;
        } else {
            S.LightType = ltDirectional;
            S.CastsShadows = false;
            S.ConnectedToObject = MirevoNoConnection;
        }
        const int bound = Address() + S.ConnectedToObject;
        S.ConnectedToObject_Nr =
            S.ConnectedToObject != MirevoNoConnection && bound >= 0 && bound < MirevoDeviceAddressCount ? bound : -1;
    }
    NeedsUpdate_Device.store(false);
}

namespace {
// Position 0, 0, scale 1, 1, rotation 0: a mask slot bound to no device.
const TMirevo_MaskCoordsDeviceStatus& mirevoDefaultMaskCoordsStatus() {
    static const TMirevo_MaskCoordsDeviceStatus S{false, {0.0f, 0.0f}, {1.0f, 1.0f}, 0.0f};
    return S;
}
}  // namespace

TMirevo_MaskCoordsDevice::TMirevo_MaskCoordsDevice(IMirevoDeviceContext* Context, int AAddress,
                                                   TDevice_CustomSettings* Settings,
                                                   std::atomic<int32_t>* ParamsPrepared,
                                                   std::atomic<bool>* StatusChangedMarker)
    : TMirevo_ValueDevice(TMirevo_MaskCoordsDevice_ClassRef, Context, AAddress, Settings, ParamsPrepared,
                          {&TMirevoMaskCoordsFadePositionCommand::Class(), &TMirevoMaskCoordsFadeScaleCommand::Class(),
                           &TMirevoMaskCoordsFadeRotationCommand::Class(), &TMirevoObjectFadeMasksCommand::Class()}),
      FStatusChangedMarker(StatusChangedMarker) {
    Status = mirevoDefaultMaskCoordsStatus();
}

void TMirevo_MaskCoordsDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    NeedsUpdate_Device.store(Value);
}

void TMirevo_MaskCoordsDevice::StatusFromValues() {
    Status.Pos = {Value(TMirevoMaskCoordsFadePositionCommand::Class(), 0),
                  Value(TMirevoMaskCoordsFadePositionCommand::Class(), 1)};
    Status.Scale = {Value(TMirevoMaskCoordsFadeScaleCommand::Class(), 0),
                    Value(TMirevoMaskCoordsFadeScaleCommand::Class(), 1)};
    Status.Rotation = Value(TMirevoMaskCoordsFadeRotationCommand::Class(), 0);
}

void TMirevo_MaskCoordsDevice::Update_Device(int64_t Position) {
    if (UpdateDeviceCalledForThisFrame()) return;
    const bool changed = EvaluateSlots(Position);
    if (changed && FStatusChangedMarker) FStatusChangedMarker->store(true);
    StatusFromValues();
    if (changed) Status.StatusChanged_MaskCoordsDevice = true;
    NeedsUpdate_Device.store(false);
}

void TMirevo_MaskCoordsDevice::Reset_Actuals(bool OnlyCommandrelated) {
    TMirevo_ValueDevice::Reset_Actuals(OnlyCommandrelated);
    const bool changed = Status.StatusChanged_MaskCoordsDevice;
    Status = mirevoDefaultMaskCoordsStatus();
    Status.StatusChanged_MaskCoordsDevice = changed;
}

void TMirevo_MaskCoordsDevice::Reset_Status(bool Full) {
    TMirevo_ValueDevice::Reset_Status(Full);
    Status.StatusChanged_MaskCoordsDevice = false;
}

namespace {
TMirevo_ModifierDeviceStatus mirevoDefaultModifierStatus() {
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

void TMirevo_ModifierDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    if (FStatusChangedMarker) FStatusChangedMarker->store(true);
    NeedsUpdate_Device.store(true);
    NeedsUpdate_Object.store(true);
}

TMirevo_ModifierDevice::~TMirevo_ModifierDevice() = default;

TQMX_D3D_ImageServer_ModifierImage* TMirevo_ModifierDevice::ScreenModifierImage() const {
    return FModifierImage_Keeper ? FModifierImage_Keeper->ModifierImage() : nullptr;
}

void TMirevo_ModifierDevice::FreeModifierImageKeeper() { FModifierImage_Keeper.reset(); }

void TMirevo_ModifierDevice::Update_Device(int64_t Position) {
    if (UpdateDeviceCalledForThisFrame()) return;
    // The command in force is checked every frame; a refused hand-over of
    // its image keeps NeedsUpdate_Object for the next one.
    Update_ModifierImageFile(Position, false);
    const bool changed = EvaluateSlots(Position);
    if (changed && FStatusChangedMarker) FStatusChangedMarker->store(true);
    TMirevo_ModifierDeviceStatus& S = Status.S;
    S.EffectFactor = Value(TMirevoModifierFadeEffectFactorCommand::Class(), 0);
    S.EffectOffset = Value(TMirevoModifierFadeEffectOffsetCommand::Class(), 0);
    S.Pos = {Value(TMirevoModifierFadePositionCommand::Class(), 0),
             Value(TMirevoModifierFadePositionCommand::Class(), 1)};
    S.Scale = {Value(TMirevoModifierFadeScaleCommand::Class(), 0), Value(TMirevoModifierFadeScaleCommand::Class(), 1)};
    S.Rotation = Value(TMirevoModifierFadeRotationCommand::Class(), 0);
    NeedsUpdate_Device.store(false);
}

void TMirevo_ModifierDevice::Update_ModifierImageFile(int64_t Position, bool Forced) {
    TCustomCommand* now = LoadCommandInForce(TMirevoModifierLoadObjectCommand::Class(), Position);
    const bool commandChanged = FActualLoadCommand.exchange(now) != now;
    if (!commandChanged && !NeedsUpdate_Object.load()) return;
    if (commandChanged && FStatusChangedMarker) FStatusChangedMarker->store(true);
    auto* command = dynamic_cast<TMirevoModifierLoadObjectCommand*>(now);
    TMirevo_ModifierDeviceStatus& S = Status.S;
    TQMX_Bitmap* bitmap = nullptr;
    if (command) {
        S.Target = command->ModifierTarget();
        S.Source = command->ModifierSource();
        S.ImageAddressing[0] = command->GetImageAddressing(0);
        S.ImageAddressing[1] = command->GetImageAddressing(1);
        // Like the object device's image, the modifier image does not wait
        // for the device's enabled switch (no track sets it before a draw).
        if (command->ModifierImage()) bitmap = command->ModifierImage()->Image();
    } else {
        const TMirevo_ModifierDeviceStatus d = mirevoDefaultModifierStatus();
        S.Target = d.Target;
        S.Source = d.Source;
        for (int i = 0; i < 3; ++i) S.ImageAddressing[i] = d.ImageAddressing[i];
    }
    bool handedOver = true;
    TQMX_D3D_Renderer* renderer = FContext ? FContext->ContextRenderer() : nullptr;
    if (!FModifierImage_Keeper && renderer && command)
        FModifierImage_Keeper = std::make_unique<TQMX_ModifierImage_Keeper>(renderer, Address(), &Status);
    if (TQMX_D3D_ImageServer_ModifierImage* server = ScreenModifierImage()) {
        const uint64_t stamp =
            command ? (uint64_t(std::max<int64_t>(command->StartZeit(), 0)) << 32) | uint64_t(Address()) : 0;
        handedOver = server->Assign_ModifierImage(stamp, bitmap, Forced);
    }
    NeedsUpdate_Object.store(!handedOver);
}

void TMirevo_ModifierDevice::Reset_Actuals(bool OnlyCommandrelated) {
    TMirevo_ValueDevice::Reset_Actuals(OnlyCommandrelated);
    FActualLoadCommand.store(nullptr);
    Status.S = mirevoDefaultModifierStatus();
    NeedsUpdate_Object.store(true);
}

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
        channels->Defaults.clear();
        channels->Values.clear();
        channels->Targets.clear();
    }
    // This names the record the five devices of the address share.
    SetDevName(QStringLiteral("mirevo: Object-device ") + QString::number(AAddress));
    for (auto& set : FPeakData) set = std::make_unique<TWavePeakDataSet>();
    NeedsUpdate_Object.store(true);
    NeedsUpdate_Device.store(true);
}

TMirevo_ObjectDevice::~TMirevo_ObjectDevice() { FreeObjectDrawer(); }

void TMirevo_ObjectDevice::SetRelatedDevices(TMirevo_SceneDevice* Scene, TMirevo_MaskCoordsDevice* MaskCoords,
                                             TMirevo_ModifierDevice* Modifier, TMirevo_LightDevice* Light) {
    FScene = Scene;
    FMaskCoords = MaskCoords;
    FModifier = Modifier;
    FLight = Light;
}

void TMirevo_ObjectDevice::ResolveLists(TCustomCommandListmanager* Commands) {
    TMirevo_ValueDevice::ResolveLists(Commands);
    for (TMirevo_ValueDevice* related :
         std::initializer_list<TMirevo_ValueDevice*>{FScene, FMaskCoords, FModifier, FLight})
        if (related) related->ResolveLists(Commands);
}

void TMirevo_ObjectDevice::SetEnabled(bool Value) {
    TCustom_Device::SetEnabled(Value);
    NeedsUpdate_Object.store(true);
    NeedsUpdate_SetParameters.store(true);
    NeedsUpdate_CompleteStatus.store(true);
}

void TMirevo_ObjectDevice::SetActual_DrawingIndex(int Value) {
    if (FActual_DrawingIndex.exchange(Value) != Value) SetNeedsDisplayDevSettings(true);
}

bool TMirevo_ObjectDevice::UpdateObject(int64_t Position, bool CheckForAlreadyLoadedObjects) {
    // Once per frame; the second re-initialisation pass runs the steps again,
    // so that what the first pass loaded is handed on.
    if (CheckForAlreadyLoadedObjects)
        Update_DeviceBasics_Prepared.store(1);
    else if (Update_DeviceBasics_Prepared.fetch_add(1) + 1 > 1)
        return FDrawFlag.load();
    std::lock_guard lock(FUpdate_Object_CS);
    if (!FContext || !FContext->DeviceCommandListManager()) {
        // The project's commands are gone with it.
        FActual_SetParametersCommand.store(nullptr);
        return false;
    }
    FObjectUpdates.fetch_add(1);
    TCustomCommand* load = LoadCommandInForce(TMirevoObjectLoadObjectCommand::Class(), Position);
    UpdateLiveStreamBaseTime(load, Position, NeedsUpdate_Object.load());
    if (!LoadsOnAVisibleHead(load)) load = nullptr;
    bool handValues = NeedsUpdate_Object.exchange(false);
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
        const TQMX_SetParametersStatus& P =
            parameters ? parameters->SetParametersStatus : MirevoDefaultSetParametersStatus();
        const auto absolute = [this](int32_t Offset) {
            const int64_t a = int64_t(Address()) + Offset;
            return a >= 0 && a < MirevoDeviceAddressCount ? int(a) : -1;
        };
        SetConnections(P.ConnectedToObject == MirevoNoConnection ? MirevoNoConnection : absolute(P.ConnectedToObject),
                       absolute(P.ConnectedToScene));
    }
    if (handValues || (!FObjectDrawer && load)) HandValuesToObject(load);
    if (auto* command = dynamic_cast<TMirevoObjectLoadObjectCommand*>(load); command && FObjectDrawer) {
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
    FDrawFlag.store(draw);
    UpdateWebData(load, draw);
    return draw;
}

void TMirevo_ObjectDevice::UpdateLiveStreamBaseTime(TCustomCommand* Load, int64_t Position, bool NeedsUpdate) {
    const int64_t previous = std::exchange(FLiveStreamStepPosition, Position);
    auto* command = dynamic_cast<TMirevoObjectLoadObjectCommand*>(Load);
    TQMX_StreamingMediaDataObject* stream = command ? command->StreamingMediaDataObject() : nullptr;
    const auto inSpan = [command](int64_t P) {
        return command && P >= command->StartZeit() && P <= command->GetMaxPosition();
    };
    // Only a stream on the live clock that starts with its command.
    if (!stream || !stream->FUseLiveClock || stream->FStart_TriggeredByCommand || !inSpan(Position)) {
        LiveStreamBaseTime_Reset();
        return;
    }
    // The same stream plays on: its clock keeps its base.
    if (!NeedsUpdate && FMerker_LiveStreamBaseTime.load() >= 0 && inSpan(previous)) return;
    const int64_t start = stream->StartPos();
    FMerker_LiveStreamStartZeit.store(start);
    int64_t base = -1;
    if (!FContext || !FContext->ContextFindLiveStreamBaseTime(Address(), start, Position, base))
        base = FContext ? FContext->ContextLiveClockPosition() : 0;
    SetMerker_LiveStreamBaseTime(base);
}

void TMirevo_ObjectDevice::LiveStreamBaseTime_Reset() {
    FMerker_LiveStreamBaseTime.store(-1);
    FMerker_LiveStreamStartZeit.store(-1);
}

TWavePeakDataSet* TMirevo_ObjectDevice::GetPeakDataSet(int WavePlayerNr) const {
    return WavePlayerNr >= 0 && WavePlayerNr < int(FPeakData.size()) ? FPeakData[size_t(WavePlayerNr)].get() : nullptr;
}

bool TMirevo_ObjectDevice::PeakDataInitialized(int WavePlayerNr) const {
    TWavePeakDataSet* set = GetPeakDataSet(WavePlayerNr);
    return set && set->Data()->PEAK_BUFFERSIZE_Samples > 0;
}

bool TMirevo_ObjectDevice::LoadsOnAVisibleHead(TCustomCommand* Command) const {
    const auto* load = dynamic_cast<const TMirevoObjectLoadObjectCommand*>(Command);
    if (!load || load->LoadOnHeadsList().empty()) return true;
    // Without multi-head output head 0 is the one shown.
    TQMX_D3D_Renderer* renderer = FContext ? FContext->ContextRenderer() : nullptr;
    TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* presets =
        renderer ? renderer->AdapterConfigurator() : nullptr;
    if (!presets) return true;
    const std::vector<intptr_t> heads(load->LoadOnHeadsList().begin(), load->LoadOnHeadsList().end());
    return presets->IsAVisibleHeadInList(&heads);
}

// --- the scene object -------------------------------------------------------------------

namespace {
// The prepared bitmap's aspect ratio (its size while its stream data has none).
double mirevoBitmapAspect(const TQMX_Bitmap* Bitmap, bool Original) {
    if (!Bitmap) return 0.0;
    const double stored = Original ? Bitmap->OriginalAspectRatio() : Bitmap->AspectRatio();
    if (stored > 0) return stored;
    return Bitmap->Height() > 0 ? double(Bitmap->Width()) / double(Bitmap->Height()) : 0.0;
}
}  // namespace

void MirevoLevelAspectRatios(const TMirevoObjectLoadObjectCommand& Command, double BackbufferAspectRatio,
                             const TMirevo_GlobalDeviceSettingsValues* GlobalSettings, float (&Levels)[3],
                             std::vector<float>& ShaderMasks) {
    static const TMirevo_GlobalDeviceSettingsValues defaults;
    const TMirevo_GlobalDeviceSettingsValues& settings = GlobalSettings ? *GlobalSettings : defaults;
    enum { iartOriginal, iartOfWorldBase, iartQuadratic, iartUserDefined };
    enum { martOriginal, martOfImage, martOfWorldBase, martQuadratic, martUserDefined };
    const auto& levels = Command.ImageData();
    const double world = Command.ImageWorldAspectRatio();
    const TQMX_StreamingMediaDataObject* stream = Command.StreamingMediaDataObject();
    const double videoAspect = stream ? stream->VideoAspectRatio() : 0.0;
    const auto bitmapOf = [&Command](int Level) -> const TQMX_Bitmap* {
        const TImageDatei* image = Command.GetImage(Level);
        return image ? image->Image() : nullptr;
    };
    // Level 0.
    const TMirevoObjectLoadObject_ImageLevelData& l0 = levels[0];
    double a = 0.0;
    switch (l0.ImageAspectRatioType) {
        case iartOfWorldBase:
            a = world;
            break;
        case iartQuadratic:
            a = 1.0;
            break;
        case iartUserDefined:
            a = l0.ImageAspectRatio;
            break;
        default:
            if (Command.GetVideoPlayback(0)) {
                a = videoAspect;
            } else if (l0.RenderTarget && l0.RenderTarget_DefaultSize && BackbufferAspectRatio > 0) {
                a = settings.FDEF_RendertargetSize_OfBackbuffer || settings.FDEF_RendertargetSize_Width < 1 ||
                            settings.FDEF_RendertargetSize_Height < 1
                        ? BackbufferAspectRatio
                        : double(settings.FDEF_RendertargetSize_Width) / double(settings.FDEF_RendertargetSize_Height);
            } else if (l0.RenderTarget && l0.RenderTarget_BackbufferSize && BackbufferAspectRatio > 0) {
                a = BackbufferAspectRatio;
            } else if (l0.RenderTarget) {
                a = Command.FMaxImageHeight >= 1 ? double(Command.FMaxImageWidth) / double(Command.FMaxImageHeight)
                                                 : 0.0;
            } else if (const TQMX_Bitmap* bitmap = bitmapOf(0)) {
                a = mirevoBitmapAspect(bitmap, false);
            } else if (l0.ImageDirect && !l0.ImageInfos.RGBFileName.isEmpty()) {
                a = l0.ImageInfos.MaxHeight != 0 ? double(l0.ImageInfos.MaxWidth) / double(l0.ImageInfos.MaxHeight)
                                                 : l0.ImageAspectRatio;
            } else {
                a = l0.ImageAspectRatio;
            }
    }
    Levels[0] = float(a);
    // The masks of levels 1 and 2.
    const auto maskAspect = [&](int32_t Type, double Original, double UserDefined) {
        switch (Type) {
            case martOfImage:
                return double(Levels[0]);
            case martOfWorldBase:
                return world;
            case martQuadratic:
                return 1.0;
            case martUserDefined:
                return UserDefined;
            default:
                return Original;
        }
    };
    for (int l = 1; l <= 2; ++l) {
        const TMirevoObjectLoadObject_ImageLevelData& d = levels[size_t(l)];
        double original = d.ImageAspectRatio;
        if (Command.GetVideoPlayback(l) && videoAspect > 0)
            original = videoAspect;
        else if (const TQMX_Bitmap* bitmap = bitmapOf(l))
            original = mirevoBitmapAspect(bitmap, true);
        Levels[l] = float(maskAspect(d.ImageAspectRatioType, original, d.ImageAspectRatio));
    }
    // The shader masks (masks 0 to 2 play the video of their image level).
    ShaderMasks.clear();
    const auto& masks = Command.ShaderMasks();
    for (size_t m = 0; m < masks.size(); ++m) {
        const TMirevoObjectLoadObject_ShaderMask_ImageData& d = masks[m];
        double original = 1.0;
        if (m <= 2 && Command.GetVideoPlayback(int(m)) && videoAspect > 0)
            original = videoAspect;
        else if (const TQMX_Bitmap* bitmap = d.Image ? d.Image->Image() : nullptr)
            original = mirevoBitmapAspect(bitmap, false);
        else if (d.ImageDirect && !d.ImageInfos.RGBFileName.isEmpty())
            original = d.ImageAspectRatio;
        ShaderMasks.push_back(float(maskAspect(d.ImageAspectRatioType, original, d.ImageAspectRatio)));
    }
}

void MirevoImageValuesOfCommand(const TMirevoObjectLoadObjectCommand* Command, TQMX_D3D_ImageValues& V,
                                double BackbufferAspectRatio,
                                const TMirevo_GlobalDeviceSettingsValues* GlobalSettings) {
    V = EmptyImageValues;
    if (!Command) return;
    V.LayoutType = TMirevoObjectLayoutType(Command->FLayoutType);
    float ratios[3] = {0, 0, 0};
    std::vector<float> maskRatios;
    MirevoLevelAspectRatios(*Command, BackbufferAspectRatio, GlobalSettings, ratios, maskRatios);
    for (int l = 0; l < 3; ++l) {
        TImageDatei* image = Command->GetImage(l);
        V.Image[size_t(l)] = image ? image->Image() : nullptr;
        const int index = std::clamp(Command->GetImageTextureSize_Index(l), 0, cTextureSizeTableCount - 1);
        V.ImageTextureSize_Square[size_t(l)] = TextureSizeTable()[size_t(index)].Size;
        // A video level whose stream tells no aspect yet takes its frame's.
        const bool videoWithoutAspect = l == 0 && ratios[0] == 0 && Command->GetVideoPlayback(0);
        V.ImageAspectRatio[size_t(l)] = ratios[l] > 0 || videoWithoutAspect ? ratios[l] : 1.0f;
    }
    V.ImageWorldAspectRatio = Command->ImageWorldAspectRatio();
    // The technique the object draws with, and its shader render targets.
    V.ShaderFile = Command->ShaderFile();
    V.ShaderTechniqueToUse = Command->FShaderTechniqueToUse;
    V.ShaderRendertargetData = Command->FShaderRendertargetData;
    V.NumSubQuadersPerTextureX = std::max(Command->NumSubQuadratsPerTextureX(), 1);
    V.NumSubQuadersPerTextureY = std::max(Command->NumSubQuadratsPerTextureY(), 1);
    V.Appearance = TModifierImageSource(std::clamp(Command->ImageForm(), 0, int(ModifierImageSourceCount) - 1));
    // A video level plays the command's media (its player starts with the load).
    for (int l = 0; l < 3; ++l) V.VideoPlayback[size_t(l)] = Command->GetVideoPlayback(l);
    // The shader masks: a bitmap, a render target or a video of the mask's size.
    bool videoMask = false;
    for (const TMirevoObjectLoadObject_ShaderMask_ImageData& m : Command->ShaderMasks()) {
        TQMX_ShaderMaskData d;
        d.Image = m.Image ? m.Image->Image() : nullptr;
        const int index = std::clamp(m.ImageTextureSize_Index, 0, cTextureSizeTableCount - 1);
        d.ImageTextureSize_Square = TextureSizeTable()[size_t(index)].Size;
        d.ImageTextureSizeX = m.ImageTextureSizeX;
        d.ImageTextureSizeY = m.ImageTextureSizeY;
        d.ImageMipmapCount = m.ImageMipmapCount;
        d.ImageAspectRatio = V.ShaderMasks.size() < maskRatios.size() && maskRatios[V.ShaderMasks.size()] > 0
                                 ? maskRatios[V.ShaderMasks.size()]
                                 : 1.0f;
        d.VideoPlayback = m.VideoPlayback;
        d.RenderTarget = m.RenderTarget && !m.VideoPlayback;
        d.Cubemap = m.Cubemap;
        videoMask = videoMask || d.VideoPlayback;
        V.ShaderMasks.push_back(d);
    }
    if (Command->StreamVideo() && (V.VideoPlayback[0] || V.VideoPlayback[1] || V.VideoPlayback[2] || videoMask))
        V.StreamingMediaDataObject_PTR = Command->StreamingMediaDataObject();
    // Render-target levels (not while the level plays video): their format
    // (0: B8G8R8A8), sizes, mip levels, anti-aliasing type, motion-blur and
    // depth formats; level 0's manual size is its texture width and height.
    const auto& levels = Command->ImageData();
    for (size_t l = 0; l < 3; ++l) {
        const TMirevoObjectLoadObject_ImageLevelData& d = levels[l];
        // The level may sample a texture of another object (relative address).
        V.TextureFromAnotherObject_Address[l] = d.TextureFromAnotherObject_Address;
        V.TextureFromAnotherObject_TextureLevel[l] = d.TextureFromAnotherObject_TextureLevel;
        V.RenderTarget[l] = d.RenderTarget && !V.VideoPlayback[l];
        if (!V.RenderTarget[l]) continue;
        V.TextureFormat[l] = d.RenderTarget_TextureFormat != 0 ? DXGI_FORMAT(d.RenderTarget_TextureFormat) : 87;
        V.ImageTextureSizeX[l] = d.ImageTextureSizeX;
        V.ImageTextureSizeY[l] = d.ImageTextureSizeY;
        V.ImageMipmapCount[l] = d.ImageMipmapCount;
        V.RenderTarget_AntiAliasingType[l] = std::clamp(d.RenderTarget_AntialiasingType, 0, 2);
        V.RenderTarget_MotionBlurTextureFormat[l] = DXGI_FORMAT(d.RenderTarget_MotionBlurTextureFormat);
        V.RenderTarget_DepthBufferFormat[l] = DXGI_FORMAT(d.RenderTarget_DepthBufferFormat);
    }
    V.ImageRendertargetNonSquare_Width = levels[0].ImageTextureSizeX;
    V.ImageRendertargetNonSquare_Height = levels[0].ImageTextureSizeY;
    V.ImageRenderTarget_DefaultSize = levels[0].RenderTarget_DefaultSize;
    V.ImageRenderTarget_BackbufferSize = levels[0].RenderTarget_BackbufferSize;
    for (int l = 1; l <= 2; ++l)
        V.MaskRenderTargetHasImageTexSize[size_t(l - 1)] = Command->GetMaskRenderTargetHasImageTexSize(l);
    // A text object's font, text and layout; a model object's file and options.
    V.SurfaceFontType = TQMX_SurfaceFontType(std::clamp(Command->FSurfaceFontType, 0, 1));
    V.SurfaceFontScalingType = Command->FSurfaceFontScalingType;
    V.SurfaceFontTextAlignment_X = TQMX_SurfaceFontAlignment_X(std::clamp(Command->FSurfaceFontTextAlignment_X, 0, 2));
    V.SurfaceFontTextAlignment_Y = TQMX_SurfaceFontAlignment_Y(std::clamp(Command->FSurfaceFontTextAlignment_Y, 0, 4));
    V.SurfaceFontDeviation = Command->FSurfaceFontDeviation;
    V.SurfaceFont3DDepth = Command->FSurfaceFont3DDepth;
    V.SurfaceFontCharactersOnly = Command->FSurfaceFontCharactersOnly;
    V.SurfaceFontName = Command->FSurfaceFontName;
    V.SurfaceFontHeight = Command->FSurfaceFontHeight;
    V.SurfaceFontPitch = TFontPitch(Command->FSurfaceFontPitch);
    V.SurfaceFontStyle = TFontStyles(Command->FSurfaceFontStyle & 15u);
    V.SurfaceFont_Text = Command->FSurfaceFont_Text;
    V.SurfaceFont_TextSourceFileNameURL = Command->FSurfaceFont_TextSourceFileNameURL;
    V.SurfaceFont_ParserEnabled = Command->FSurfaceFont_ParserEnabled;
    V.SurfaceFont_XMLParserEnabled = Command->FSurfaceFont_XMLParserEnabled;
    V.SurfaceFont_XMLTagList = Command->FSurfaceFont_XMLTagList;
    V.SurfaceFont_MaxLineWidth = Command->FSurfaceFont_MaxLineWidth;
    V.SurfaceFont_LineSpacing = Command->FSurfaceFont_LineSpacing;
    V.SurfaceFont_CharacterSpacing = Command->FSurfaceFont_CharacterSpacing;
    V.SurfaceFont_BlankSpacing = Command->FSurfaceFont_BlankSpacing;
    V.ThreeDeeModelFile = Command->ThreeDeeModelFile();
    V.ThreeDeeModelLoadOwnTextures = Command->FThreeDeeModelLoadOwnTextures;
    V.ThreeDeeModelAutoScale = Command->FThreeDeeModelAutoScale;
    for (int l = 0; l < 3; ++l) {
        V.ThreeDeeModelTexCalcOp[size_t(l)] =
            TQMXTexCalcOp(std::clamp(Command->FThreeDeeModelTexCalcOp[size_t(l)], 0, 3));
        V.ThreeDeeModelAutoCorrectTexCoords[size_t(l)] = Command->FThreeDeeModelAutoCorrectTexCoords[size_t(l)];
    }
}

void TMirevo_ObjectDevice::HandValuesToObject(TCustomCommand* Command) {
    TQMX_D3D_Renderer* renderer = FContext ? FContext->ContextRenderer() : nullptr;
    if (!FObjectDrawer) {
        if (!renderer || !Command) return;
        FObjectStatus = std::make_unique<TMirevo_CompleteObjectDeviceStatus>();
        FObjectStatus->Address = Address();
        FObjectStatus->Actual_WorldMatrix = D3D_MatrixIdentity();
        FSceneStatus = std::make_unique<TMirevo_CompleteSceneDeviceStatus>();
        FSceneStatus->SPtr = &FSceneStatus->S;
        FObjectDrawer =
            std::make_unique<TQMX_Object_Drawer>(renderer, Address(), FObjectStatus.get(), FSceneStatus.get());
    }
    TQMX_D3D_Image* image = FObjectDrawer->ScreenImage();
    if (!image) return;
    if (!image->FModifiersEnvironment.ModifierDevice) BindModifiersAndLights(*image);
    auto* load = dynamic_cast<TMirevoObjectLoadObjectCommand*>(Command);
    double backbufferAspect = 0.0;
    const QSize backbuffer = renderer ? renderer->Current_BackbufferSize() : QSize();
    if (backbuffer.width() > 0 && backbuffer.height() > 0)
        backbufferAspect = double(backbuffer.width()) / double(backbuffer.height());
    TQMX_D3D_ImageValues values;
    MirevoImageValuesOfCommand(load, values, backbufferAspect,
                               FContext ? FContext->ContextGlobalDeviceSettings() : nullptr);
    if (load) values.Statistics_Pointer = &FStatistics;
    {
        std::lock_guard lock(FZEL_WEB_Server_CS);
        if (load && Command == FSurfaceFontTextData_Command && !FSurfaceFontTextData.isEmpty())
            values.SurfaceFont_Text = FSurfaceFontTextData;
    }
    if (load) {
        image->LoadTimeStamp.store(load->StartZeitMinusPreload());
        image->SetNext_Values(values);
    } else {
        image->Assign_Nil();
    }
    // A forced reload prepares changed files again; a document prepared
    // again (also by the check of changed files) loads the object anew.
    bool reload = false;
    if (TakeForceReloadObject() && load) {
        for (int l = 0; l < 3; ++l)
            if (TImageDatei* document = load->GetImage(l)) document->ReloadIfChanged();
        reload = true;
    }
    if (load && image->AnyImageReloaded(values, true)) reload = true;
    if (reload) image->Force_UpdateObject(uint64_t(std::max<int64_t>(load->StartZeitMinusPreload(), 0)), true, false);
}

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
    for (size_t k = 0; k < size_t(QMX_MaskSlots) && (k + 1) * n <= V.size(); ++k) {
        TMirevo_MaskConfiguration& M = F.MaskConfig[k];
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

int32_t MirevoMaskCoordsAddress(int32_t Offset, int Address) {
    if (Offset == MirevoNoConnection) return MirevoNoConnection;
    const int64_t a = int64_t(Address) + Offset;
    return a >= 0 && a < MirevoDeviceAddressCount ? int32_t(a) : -1;
}

TQMX_SetParametersStatus MirevoResolvedSetParametersStatus(const TMirevoObjectSetParametersCommand* Command,
                                                           int Address) {
    TQMX_SetParametersStatus P = Command ? Command->SetParametersStatus : MirevoDefaultSetParametersStatus();
    const auto absolute = [Address](int32_t Offset) {
        const int a = Address + Offset;
        return a >= 0 && a < MirevoDeviceAddressCount ? a : -1;
    };
    for (int i = 0; i < QMX_MaskSlots; ++i)
        P.UsedMaskCoords_Nr[i] = MirevoMaskCoordsAddress(P.UsedMaskCoords[i], Address);
    P.UsedModifiers.ModifiersCount = std::clamp<int32_t>(P.UsedModifiers.ModifiersCount, 0, QMX_MaxModifiers);
    for (int i = 0; i < P.UsedModifiers.ModifiersCount; ++i) {
        auto& m = P.UsedModifiers.Modifiers[i];
        m.Nr = absolute(m.Device);
        // The image's modifier steps read the absolute address.
        m.Device = m.Nr;
    }
    // The object whose render target the object draws into.
    P.Rendertarget_RelativeDevice_Nr =
        P.Rendertarget_RelativeDevice != 0 ? absolute(P.Rendertarget_RelativeDevice) : -1;
    P.UsedLights.LightsCount = std::clamp<int32_t>(P.UsedLights.LightsCount, 0, QMX_MaxLights);
    for (int k = 0; k < QMX_MaxLights; ++k) {
        const bool listed = k < P.UsedLights.LightsCount;
        if (listed) P.UsedLights.Lights[k] = absolute(P.UsedLights.Lights[k]);
        // The command keeps the object's shadow switches per listed light.
        const bool switches = Command && listed && k < QMX_MaxObjectLights;
        P.UsedLights.ObjectCastsShadows[k] = switches && Command->LightCastsShadows[size_t(k)];
        P.UsedLights.ObjectReceivesShadows[k] = switches && Command->LightReceivesShadows[size_t(k)];
    }
    return P;
}

float MirevoUserWorldScaling(bool ActuallyMultihead, const TQMX_MultiAdapterPresentationConfiguration_Preset* Preset,
                             int32_t Rendertarget_RelativeDevice) {
    return ActuallyMultihead && Preset && Preset->FEnable_UserWorldScaling && Rendertarget_RelativeDevice == 0
               ? Preset->FUserWorldScaling
               : 1.0f;
}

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
    for (int i = 0; List && i < List->CommandCount() && !first; ++i)
        if (TCustomCommand* c = List->GetCommand(i); c && !c->CommandDeleted()) first = c;
    return load && first && first->StartZeit() > load->StartZeit() ? full.data() : nullptr;
}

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

void TMirevo_ObjectDevice::FillDrawValues(TMirevo_ObjectDeviceStatus& S) const {
    // The colour and the alpha the commands fade (the alpha command's own
    // value as the status's alpha).
    S.ObjectColor = DrawColor();
    const TDeviceValueSlot* a = Slot(TMirevoObjectFadeColorACommand::Class());
    S.Alpha = a && a->Command && !a->Targets.empty() ? a->Targets[0] : S.ObjectColor.a;
    // Position, rotation and scale as evaluated (the normals follow the sign
    // of the z scale).
    const auto vec = [this](const TCustomCommandClass& C) {
        return TD3DXVECTOR3{Value(C, 0), Value(C, 1), Value(C, 2)};
    };
    S.Pos = vec(TMirevoObjectFadePositionCommand::Class());
    S.Rotation = vec(TMirevoObjectFadeRotationCommand::Class());
    S.Scale = vec(TMirevoObjectFadeScaleCommand::Class());
    // A render target's clear colour and motion-blur factor, when one of
    // the levels draws into one (the defaults otherwise).
    bool renderTarget = false;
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
    MirevoFadeParametersFromValues(Values(TMirevoObjectFadeParametersCommand::Class()), S.FadeParametersStatus);
    if (FMaskCoords)
        MirevoMaskConfigsFromValues(FMaskCoords->Values(TMirevoObjectFadeMasksCommand::Class()),
                                    S.FadeParametersStatus);
}

TD3DXVECTOR3 MirevoProjectedCenter(const TD3DXMATRIX& WorldViewProj) {
    // The object's origin (0, 0, 0, 1) through the row-vector matrix.
    const TD3DXMATRIX& m = WorldViewProj;
    const float w = m.m[3][3];
    // Behind the camera: far outside the output, farthest away.
    if (!(w > 1e-6f)) return TD3DXVECTOR3{1e30f, 1e30f, -1e30f};
    return TD3DXVECTOR3{m.m[3][0] / w, m.m[3][1] / w, m.m[3][2] / w};
}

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

void TMirevo_ObjectDevice::PrepareObjectDrawer() {
    TQMX_Object_Drawer* drawer = FObjectDrawer.get();
    if (!drawer || !FObjectStatus || !FSceneStatus) return;
    FillDrawValues(FObjectStatus->S);
    FDrawAlpha.store(FObjectStatus->S.ObjectColor.a);
    // The world matrix (Qt's column vectors to the row vectors of the scene).
    const QMatrix4x4 world = WorldMatrix();
    TD3DXMATRIX& W = FObjectStatus->Actual_WorldMatrix;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) W.m[r][c] = world(c, r);
    FObjectStatus->Actual_UserWorldScaling = UserWorldScaling();
    // The camera of the used scene, into this object's own scene record.
    TMirevo_SceneDevice* scene = FScene;
    const int used = UsedSceneAddress();
    if (used >= 0 && used != Address() && FContext)
        if (TMirevo_ObjectDevice* other = FContext->ContextObjectDevice(used)) scene = other->Scene();
    if (scene) {
        const auto& pos = TMirevoSceneCameraFadePositionCommand::Class();
        const auto& rot = TMirevoSceneCameraFadeRotationCommand::Class();
        const auto& par = TMirevoSceneFadeParametersCommand::Class();
        TMirevo_SceneDeviceStatus& S = FSceneStatus->S;
        S.Camera.Camera.Pos = TD3DXVECTOR3{scene->Value(pos, 0), scene->Value(pos, 1), scene->Value(pos, 2)};
        S.Camera.Camera_Matrix =
            MirevoCameraRotationMatrix(scene->Value(rot, 0), scene->Value(rot, 1), scene->Value(rot, 2));
        S.FadeParametersStatus.ViewingAngle = scene->Value(par, 0);
        S.FadeParametersStatus.NearPlane = scene->Value(par, 1);
        S.FadeParametersStatus.FarPlane = scene->Value(par, 2);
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
        if (size.width() > 0 && size.height() > 0)
            drawer->mIsRenderingContentViewportRatio = float(size.width()) / float(size.height());
    }
    // A headset shows the active scene only.
    drawer->Used_Scene_IsActive.store(scene && FContext && FContext->ContextActiveSceneDevice() == scene);
    drawer->PrepareCameraAndView(mvBothEyes, FSceneStatus.get(), intoTarget, 1.0f, 1.0f);
    // The projected centre (head 0's camera) the draw order and the picking read.
    if (TQMX_ObjectDrawer_PerHeadDrawData* head = drawer->GetPerHeadData(0)) {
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
        std::copy(std::begin(FMaskCoordsSlots), std::end(FMaskCoordsSlots),
                  std::begin(FObjectStatus->Actual_MaskCoordsDeviceStatus));
        for (int i = 0; i < P.UsedModifiers.ModifiersCount; ++i) {
            const int a = P.UsedModifiers.Modifiers[i].Nr;
            TMirevo_ObjectDevice* other = a >= 0 && FContext ? FContext->ContextObjectDevice(a) : nullptr;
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
        image->PrepareFrameModifiersAndLights();
        std::array<int32_t, 3> offset{}, level{};
        image->BorrowedTextures(offset, level);
        image->SetBorrowedTextureSources(BorrowedTextureSources(offset, level), level);
    }
    drawer->PrepareDrawing();
}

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

void TMirevo_ObjectDevice::UpdateShaderVariables(int64_t Position, TCustomCommand* LoadObjectCommand) {
    const auto& all = TMirevoShaderFadeAllValuesCommand::Class();
    for (int v = 0; v < QMX_ShaderVarCount; ++v)
        for (int c = 0; c < 4; ++c) FShaderVariables[v][c] = Value(all, v * 4 + c);
    TCustomCommandListmanager* commands = FContext ? FContext->DeviceCommandListManager() : nullptr;
    TDeviceValueSlot* slot = Slot(TMirevoShaderFadeValueCommand::Class());
    TCommandList* list = commands && slot ? SlotList(*slot, commands) : nullptr;
    if (!list || list->CommandCount() == 0 || !list->CommandsByChannelInUse()) return;
    // The channels' variables as the load-object command in force assigns
    // them (without one: channel i drives variable i, added).
    auto* load = dynamic_cast<TMirevoObjectLoadObjectCommand*>(LoadObjectCommand);
    const TDeviceValueSlot* allSlot = Slot(all);
    const int channels = std::min(list->CommandsByChannelChannelCount(), QMX_ShaderTrackValues);
    for (int i = 0; i < channels; ++i) {
        const TQMX_ShaderTrackToShaderVar_Assigner assigner =
            load ? load->ShaderSetParametersStatus.ShaderTrackAssignedToShaderVar[i]
                 : TQMX_ShaderTrackToShaderVar_Assigner{TQMX_ShaderVarID(i), svctAdd};
        if (int(assigner.DestVarID) < 0 || int(assigner.DestVarID) >= QMX_ShaderVarCount) continue;
        float defaults[4] = {0, 0, 0, 0};
        if (allSlot && allSlot->Defaults.size() >= size_t(i * 4 + 4))
            for (int c = 0; c < 4; ++c) defaults[c] = allSlot->Defaults[size_t(i * 4 + c)];
        float values[4] = {defaults[0], defaults[1], defaults[2], defaults[3]};
        bool changed = false;
        CalcFadeValueFor_CustomSubTrackSetValueCommandList(list, Position, values, defaults, 4, 0, &changed, nullptr,
                                                           nullptr, i);
        MirevoApplyShaderFadeChannel(FShaderVariables, assigner, values);
    }
}

float TMirevo_ObjectDevice::ShaderVariable(int Variable, int Component) const {
    return Variable >= 0 && Variable < QMX_ShaderVarCount && Component >= 0 && Component < 4
               ? FShaderVariables[Variable][Component]
               : 0.0f;
}

void TMirevo_ObjectDevice::BindModifiersAndLights(TQMX_D3D_Image& Image) {
    IMirevoDeviceContext* context = FContext;
    const auto deviceAt = [context](int Address) -> TMirevo_ObjectDevice* {
        return context && Address >= 0 && Address < MirevoDeviceAddressCount ? context->ContextObjectDevice(Address)
                                                                             : nullptr;
    };
    TQMX_ModifiersEnvironment& M = Image.FModifiersEnvironment;
    M.ModifierDevice = [deviceAt](int Address) -> const TMirevo_CompleteModifierDeviceStatus* {
        TMirevo_ObjectDevice* d = deviceAt(Address);
        return d && d->Modifier() ? &d->Modifier()->Status : nullptr;
    };
    M.ModifierImageServer = [deviceAt](int Address) -> TQMX_D3D_ImageServer_ModifierImage* {
        TMirevo_ObjectDevice* d = deviceAt(Address);
        return d && d->Modifier() ? d->Modifier()->ScreenModifierImage() : nullptr;
    };
    TQMX_LightsEnvironment& L = Image.FLightsEnvironment;
    L.LightDevice = [deviceAt](int Address) -> TMirevo_CompleteLightDeviceStatus* {
        TMirevo_ObjectDevice* d = deviceAt(Address);
        return d && d->Light() ? &d->Light()->Status : nullptr;
    };
    L.ObjectWorldMatrix = [deviceAt](int Address, TD3DXMATRIX& World) {
        TMirevo_ObjectDevice* d = deviceAt(Address);
        if (!d) return false;
        const QMatrix4x4 w = d->WorldMatrix();
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) World.m[r][c] = w(c, r);
        return true;
    };
    L.LightEnabled = [deviceAt](int Address) {
        TMirevo_ObjectDevice* d = deviceAt(Address);
        return d && d->Light() && d->Light()->Enabled();
    };
    // The lit object is inside its own access area already; another one is
    // looked at only when it can be entered at once.
    L.LightObject = [deviceAt, own = Address()](int Address, TQMX_LightObject& Object) {
        TMirevo_ObjectDevice* d = deviceAt(Address);
        TQMX_Object_Drawer* drawer = d ? d->ObjectDrawer() : nullptr;
        TQMX_D3D_Image* image = drawer ? drawer->ScreenImage() : nullptr;
        Object = TQMX_LightObject{nullptr, drawer};
        if (!image) return true;
        if (Address == own) {
            Object.Technique = image->GraphicsTechnique();
            return true;
        }
        if (!image->Enter_ObjectAccessArea(0)) return false;
        Object.Technique = image->GraphicsTechnique();
        image->Leave_ObjectAccessArea();
        return true;
    };
    L.UserWorldScaling = [deviceAt](int Address) {
        TMirevo_ObjectDevice* d = deviceAt(Address);
        return d ? d->UserWorldScaling() : 1.0f;
    };
    L.LightDevicesLock = &MirevoLightDevicesLock;
    // A slot's pass is shared with the render-prepare helpers when the
    // mesh has more triangles than helpers are used.
    if (TQMX_RenderPrepareHelperThreadManager* helpers = context ? context->ContextRenderPrepareHelpers() : nullptr)
        M.Execute = [helpers](const std::function<void()>& Work, int32_t Triangles) {
            helpers->Execute_Multithreaded(
                Work, [] {}, Triangles > helpers->RenderPrepareHelperThreadCount_Used());
        };
    // The frame's totals of the renderer's information block.
    if (TQMX_D3D_Renderer* renderer = context ? context->ContextRenderer() : nullptr) {
        L.TotalLights = &renderer->FFrameCounts.Lights;
        M.TotalModificationsCount = &renderer->FFrameCounts.Modifications;
    }
}

void TMirevo_ObjectDevice::ReleaseObjectValues() {
    FActual_LoadObjectCommand.store(nullptr);
    if (!FObjectDrawer) return;
    if (TQMX_D3D_Image* image = FObjectDrawer->ScreenImage()) image->Assign_Nil();
}

void TMirevo_ObjectDevice::FreeObjectDrawer() {
    FObjectDrawer.reset();
    FObjectStatus.reset();
    FSceneStatus.reset();
}

void TMirevo_ObjectDevice::ForceReloadObject() {
    FForceReloadObject.store(true);
    NeedsUpdate_Object.store(true);
}

bool TMirevo_ObjectDevice::Update_Changed_ImageFiles() {
    auto* command = dynamic_cast<TMirevoObjectLoadObjectCommand*>(FActual_LoadObjectCommand.load());
    if (!command || !command->Update_Changed_ImageFiles()) return false;
    NeedsUpdate_Object.store(true);
    return true;
}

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

bool TMirevo_ObjectDevice::Info_ShaderVarDescriptions_Update() {
    if (!FNeedsUpdate_Info_ShaderVarDescriptions.exchange(false)) return false;
    FInfo_ShaderVarDescriptions.Reset();
    auto* load = dynamic_cast<TMirevoObjectLoadObjectCommand*>(FActual_LoadObjectCommand.load());
    if (!load) return true;
    QString file = load->ShaderFile(), technique = load->FShaderTechniqueToUse;
    if (file.isEmpty()) {
        TQMX_D3D_Renderer* renderer = FContext ? FContext->ContextRenderer() : nullptr;
        file = renderer ? renderer->FD3D12_BaseShaderTechniques_FileName_Graphics : QString();
        technique = renderer ? renderer->FD3D12_BaseShaderTechniques_TecName_Graphics : QString();
    }
    TQMX_ShaderVarDescriptionsOfTechnique read;
    if (file.isEmpty() || !GetShaderVarDescriptionsOfTechnique(file, technique, read, true)) {
        FNeedsUpdate_Info_ShaderVarDescriptions.store(true);
        return false;
    }
    FInfo_ShaderVarDescriptions.ShaderFile = read.ShaderFile;
    FInfo_ShaderVarDescriptions.ShaderFileName = read.ShaderFileName;
    FInfo_ShaderVarDescriptions.ShaderTechnique = read.ShaderTechnique;
    for (int v = 0; v < QMX_ShaderVarCount; ++v) {
        TQMX_ShaderVarDescr found;
        if (ShaderVarDescriptions_FindByName(QStringLiteral("SV[%1]").arg(v), read, found))
            FInfo_ShaderVarDescriptions.Var(TQMX_ShaderVarID(v)) = found;
    }
    return true;
}

void TMirevo_ObjectDevice::UpdateWebData(TCustomCommand* Command, bool Visible) {
    TWebData data;
    data.Command_ID = QStringLiteral("D[%1]").arg(Address());
    if (Command && Visible) {
        data.CommandInList = true;
        data.Command_Comment = Command->GetComment();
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
    data.Command_Commands = FWebData.Command_Commands;
    FWebData = data;
}

void TMirevo_ObjectDevice::SetZEL_WEB_Server_Command_Commands(const QString& Value) {
    std::lock_guard lock(FZEL_WEB_Server_CS);
    FWebData.Command_Commands = Value;
}

TMirevo_ObjectDevice::TWebData TMirevo_ObjectDevice::ZEL_WEB_Server_GetData() const {
    std::lock_guard lock(FZEL_WEB_Server_CS);
    return FWebData;
}

void TMirevo_ObjectDevice::Update_DeviceBasics(int64_t Position) {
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
    return Slot >= 0 && Slot < QMX_MaskSlots ? FMaskCoordsSlots[Slot] : mirevoDefaultMaskCoordsStatus();
}

void TMirevo_ObjectDevice::UpdateMaskCoordsSlots() {
    // The devices of the frame have been updated (the device basics of every
    // used address run before this step), so their flags are this frame's.
    // Without a project the slots keep their values.
    if (!FContext || !FContext->DeviceCommandListManager()) return;
    auto* parameters = dynamic_cast<TMirevoObjectSetParametersCommand*>(FActual_SetParametersCommand.load());
    const TQMX_SetParametersStatus& P =
        parameters ? parameters->SetParametersStatus : MirevoDefaultSetParametersStatus();
    const bool ownChanged = FMaskCoords && FMaskCoords->Status.StatusChanged_MaskCoordsDevice;
    for (int i = 0; i < QMX_MaskSlots; ++i) {
        const int a = MirevoMaskCoordsAddress(P.UsedMaskCoords[i], Address());
        TMirevo_ObjectDevice* other = a >= 0 && FContext ? FContext->ContextObjectDevice(a) : nullptr;
        const TMirevo_MaskCoordsDeviceStatus* source =
            other && other->MaskCoords() ? &other->MaskCoords()->Status : &mirevoDefaultMaskCoordsStatus();
        TMirevo_MaskCoordsDeviceStatus& slot = FMaskCoordsSlots[i];
        const bool differs = slot.Pos.u != source->Pos.u || slot.Pos.v != source->Pos.v ||
                             slot.Scale.u != source->Scale.u || slot.Scale.v != source->Scale.v ||
                             slot.Rotation != source->Rotation;
        if (source->StatusChanged_MaskCoordsDevice || slot.StatusChanged_MaskCoordsDevice ||
            FMaskCoordsSlotSource[i] != source || differs) {
            FMaskCoordsSlotSource[i] = source;
            slot = *source;
            slot.StatusChanged_MaskCoordsDevice = true;
        }
        // Levels whose texture coordinates the program computes itself
        // follow the own address's masks too.
        if (ownChanged && i < 2 && P.TexCoordOp[i] == 0) slot.StatusChanged_MaskCoordsDevice = true;
    }
}

void TMirevo_ObjectDevice::Reset_Status(bool Full) {
    if (Reset_Status_Rekursion.exchange(true)) return;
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
    ResetFrameCounter();
    Update_DeviceBasics_Prepared.store(0);
    Update_Basics_Prepared.store(0);
    Update_WorldMatrix_Prepared = false;
    Update_Scene_Prepared = false;
    FWorldMatrixChanged.store(false);
    NeedsUpdate_CompleteStatus.store(false);
    if (Full) Reset_Actuals(false);
    FStatusChanged.store(false);
    Reset_Status_Rekursion.store(false);
}

void TMirevo_ObjectDevice::Reset_Actuals(bool OnlyCommandrelated) {
    TMirevo_ValueDevice::Reset_Actuals(OnlyCommandrelated);
    if (OnlyCommandrelated) FActual_LoadObjectCommand.store(nullptr);
    // The next object update finds the set-parameters command again (it may
    // belong to a project that is being closed).
    FActual_SetParametersCommand.store(nullptr);
    FActual_DrawingIndex.store(-1);
    FDrawFlag.store(false);
    LiveStreamBaseTime_Reset();
    if (FMaskCoords) FMaskCoords->Reset_Actuals(OnlyCommandrelated);
    if (FModifier) FModifier->Reset_Actuals(OnlyCommandrelated);
    if (FScene) FScene->Reset_Actuals(OnlyCommandrelated);
    if (FLight) FLight->Reset_Actuals(OnlyCommandrelated);
    NeedsUpdate_Device.store(true);
    NeedsUpdate_Object.store(true);
}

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

bool TMirevo_ObjectDevice::Update_WorldMatrix(int64_t Position) {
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
            if (other->Update_WorldMatrix(Position) || other->WorldMatrixChanged()) changed = true;
            std::lock_guard lock(other->FWorldMatrix_CS);
            basic = other->FWorldMatrix_Basic;
        }
        const auto value = [this](const TCustomCommandClass& C, int I) { return Value(C, I); };
        // The object turns about its fade parameters' centre point.
        const auto& fade = TMirevoObjectFadeParametersCommand::Class();
        const QVector3D centre(value(fade, 14), value(fade, 15), value(fade, 16));
        basic.translate(QVector3D(value(TMirevoObjectFadePositionCommand::Class(), 0),
                                  value(TMirevoObjectFadePositionCommand::Class(), 1),
                                  value(TMirevoObjectFadePositionCommand::Class(), 2)) +
                        centre);
        basic.rotate(value(TMirevoObjectFadeRotationCommand::Class(), 0), 1, 0, 0);
        basic.rotate(value(TMirevoObjectFadeRotationCommand::Class(), 1), 0, 1, 0);
        basic.rotate(value(TMirevoObjectFadeRotationCommand::Class(), 2), 0, 0, 1);
        if (!centre.isNull()) basic.translate(-centre);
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
            world = user * world;
        }
        FUserWorldScaling.store(scaling);
        std::lock_guard lock(FWorldMatrix_CS);
        if (world != FWorldMatrix) changed = true;
        FWorldMatrix_Basic = basic;
        FWorldMatrix = world;
    } catch (const std::exception& e) {
        GlobalApplicationHintText(QStringLiteral("TMirevo_ObjectDevice.Update_WorldMatrix(Address[") +
                                      QString::number(Address()) + QStringLiteral("]) exception: ") +
                                      QString::fromUtf8(e.what()),
                                  true, QStringLiteral("Global"));
    }
    if (changed) FWorldMatrixChanged.store(true);
    Update_WorldMatrix_Rekursion = false;
    return FWorldMatrixChanged.load();
}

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
            FUsedSceneAddress.store(Address());
        } else {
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
