#pragma once
// The render devices of the visual output: the global device, and per
// address 0..299 a scene (camera), object, mask-coordinates, modifier and
// light device. Each pulls its values from the command lists of its classes
// at its address: the command in force at the play position, faded from the
// previous command's values (the defaults before the first) over its
// duration, then held. Every update runs at most once per frame, whichever
// thread asks first.

#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_foundation/QMX_Renderer_ShaderVarDescr.h"
#include "scene/QMX_D3D_ImageValues.h"
#include "scene/QMX_D3D_Image_Lights.h"
#include "scene/QMX_D3D_Image_Modifiers.h"
#include "timeline/CustomSubTrack_FadeValues.h"
#include "visual/Custom_Device.h"

#include <QMatrix4x4>
#include <QString>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

class TCustomCommand;
class TCustomCommandClass;
class TQMX_D3D_Renderer;
class TQMX_Object_Drawer;
class TMirevoObjectLoadObjectCommand;
struct TQMX_D3D_ImageValues;
struct TMirevo_GlobalDeviceSettingsValues;
class TCustomCommandListmanager;
class TCommandList;

// What the devices ask of their manager.
class IMirevoDeviceContext {
public:
    virtual ~IMirevoDeviceContext() = default;
    // The command lists the devices evaluate (none: no project).
    virtual TCustomCommandListmanager* DeviceCommandListManager() = 0;
    // The object device of an address (null outside 0..299 or without banks).
    virtual class TMirevo_ObjectDevice* ContextObjectDevice(int /*Address*/) { return nullptr; }
    // The renderer the object devices' scene objects load and draw on (none:
    // no scene objects are made).
    virtual TQMX_D3D_Renderer* ContextRenderer() { return nullptr; }
    // The global device settings of the output (none: their defaults).
    virtual const class TMirevo_GlobalDeviceSettings* ContextGlobalDeviceSettings() { return nullptr; }
    // The scene whose camera the user steers in free mode (none: no scene
    // follows the input controllers).
    virtual class TMirevo_SceneDevice* ContextActiveSceneDevice() { return nullptr; }
    // Milliseconds from the previous frame's begin to this one's (0 on the
    // first frame): the step the free camera's controllers advance by.
    virtual int32_t ContextFrameIntervalMS() { return 0; }
    // The render-prepare helpers a frame's work is shared with (none: the
    // calling thread does it all).
    virtual class TQMX_RenderPrepareHelperThreadManager* ContextRenderPrepareHelpers() { return nullptr; }
    // The live interactivity input laid over the values of Class at Address
    // (none: the values stay as evaluated).
    virtual class TQMX_InteractivityValueClass* ContextInteractivityValueSet(const TCustomCommandClass& /*Class*/,
                                                                             int /*Address*/) {
        return nullptr;
    }
    // The input of the object's six interactivity values (colour, alpha,
    // position, rotation, scaling, shader variables) at Address ends at once.
    virtual void ContextInteractivityValue_Reset(int /*Address*/) {}
    // The base time of another used object than Address that plays the
    // live stream starting at StartZeit and lies in force at Position
    // (false: none, BaseTime unchanged).
    virtual bool ContextFindLiveStreamBaseTime(int /*Address*/, int64_t /*StartZeit*/, int64_t /*Position*/,
                                               int64_t& /*BaseTime*/) {
        return false;
    }
    // The position of live clock stream 0 (100 ns).
    virtual int64_t ContextLiveClockPosition() { return 0; }
};

// The stream part of an object's media type for the web server: "[Audio]",
// "[Video]", "[Live][Triggered]" for a live-clock stream the linked
// instances show, "[Length=" + the first stream's duration + "]" (empty
// without audio and video).
QString MirevoStreamMediaType(bool Audio, bool Video, class TQMX_StreamingMediaDataObject* Stream);
// The aspect ratios of image levels 0 to 2 and of the shader masks by their
// aspect-ratio types (level 0: original, of the world base, quadratic, user
// defined; the masks: original, of the image, of the world base, quadratic,
// user defined). 0 where nothing gives one, except a video level whose
// stream has none yet (its frame decides). Besides the command a render
// target follows the renderer's back buffer (BackbufferAspectRatio, 0: none
// yet) and the global device settings' default render-target size
// (GlobalSettings, null: the settings' defaults).
void MirevoLevelAspectRatios(const TMirevoObjectLoadObjectCommand& Command, double BackbufferAspectRatio,
                             const TMirevo_GlobalDeviceSettingsValues* GlobalSettings, float (&Levels)[3],
                             std::vector<float>& ShaderMasks);
// The values an object device hands its image object for a load-object
// command (nil values for none); a zero aspect ratio is handed on as 1.
void MirevoImageValuesOfCommand(const TMirevoObjectLoadObjectCommand* Command, TQMX_D3D_ImageValues& Values,
                                double BackbufferAspectRatio = 0.0,
                                const TMirevo_GlobalDeviceSettingsValues* GlobalSettings = nullptr);
class TMirevoObjectSetParametersCommand;
class TQMX_MultiAdapterPresentationConfiguration_Preset;
// The set-parameters record an object at Address draws with: the command's
// (the defaults without one), its light list's addresses made absolute (-1
// outside the bank) with the command's shadow switches per listed light,
// and the modifier list's and mask slots' addresses made absolute.
// The absolute address of a mask-coordinates offset: MirevoNoConnection
// stays, else Address + Offset, -1 outside the bank.
int32_t MirevoMaskCoordsAddress(int32_t Offset, int Address);
// The 22 values of an object fade-parameters command into the status
// record (material colours, specular power, alpha reference, centre point,
// autoscroller); fewer values leave it as it is.
void MirevoFadeParametersFromValues(const std::vector<float>& Values, TMirevo_FadeParametersStatus& F);
// The 120 values of a fade-masks command into the ten mask configurations.
void MirevoMaskConfigsFromValues(const std::vector<float>& Values, TMirevo_FadeParametersStatus& F);
TQMX_SetParametersStatus MirevoResolvedSetParametersStatus(const TMirevoObjectSetParametersCommand* Command,
                                                           int Address);
// Where the object's origin lands through the row-vector WorldViewProj:
// x and y in -1..1 across the output, z the depth (far outside and
// farthest behind the camera).
TD3DXVECTOR3 MirevoProjectedCenter(const TD3DXMATRIX& WorldViewProj);
// The user world scaling of an object: the rendered preset's, when the
// output actually runs multi-head, the preset switches it on and the object
// draws into the output itself (no render target of another object); else 1.
float MirevoUserWorldScaling(bool ActuallyMultihead, const TQMX_MultiAdapterPresentationConfiguration_Preset* Preset,
                             int32_t Rendertarget_RelativeDevice);
// The turn of a scene's camera from its rotation values (degrees about X, Y
// and Z), as its objects view the scene: a row vector in camera space meets
// it to point the same way in the world.
TD3DXMATRIX MirevoCameraRotationMatrix(float RotationX, float RotationY, float RotationZ);
// The rotation values of such a turn (Previous: the values it came from,
// which pick among equal answers); false when it has none.
bool MirevoCameraRotationOfMatrix(const TD3DXMATRIX& M, const float (&Previous)[3], float (&Rotation)[3]);

// The values of one command class as a device holds them.
struct TDeviceValueSlot {
    const TCustomCommandClass* Class = nullptr;
    // The class's default values, never changed: one list that every device
    // made from the same slots shares (never null; empty for a class without
    // values).
    std::shared_ptr<const std::vector<float>> Defaults = NoDefaults();
    std::vector<float> Values;
    // The end values of the command in force (empty until the slot is first
    // evaluated, then as many as Values).
    std::vector<float> Targets;
    TCustomCommand* Command = nullptr;
    // The class's list at the device's address as last looked up.
    TCommandList* List = nullptr;
    // The live input of the class and address as last looked up (none: null).
    TQMX_InteractivityValueClass* Interactivity = nullptr;
    // Evaluates the slot's list for the thread that updates the device.
    TFadeListEvaluator Evaluator;

    // The empty list of defaults.
    static const std::shared_ptr<const std::vector<float>>& NoDefaults();
};

// While one of these lives on a thread, the value devices made on that
// thread build the slots of a class list once and copy them (the manager
// makes hundreds of devices of each kind, all with the same classes). The
// classes must outlive it.
class TDeviceValueSlotTemplates {
public:
    TDeviceValueSlotTemplates();
    ~TDeviceValueSlotTemplates();
    TDeviceValueSlotTemplates(const TDeviceValueSlotTemplates&) = delete;
    TDeviceValueSlotTemplates& operator=(const TDeviceValueSlotTemplates&) = delete;

    // The slots of a device with these classes, as it starts.
    static std::vector<TDeviceValueSlot> SlotsFor(const std::vector<const TCustomCommandClass*>& Classes);

private:
    std::vector<std::pair<std::vector<const TCustomCommandClass*>, std::vector<TDeviceValueSlot>>> FBuilt;
    TDeviceValueSlotTemplates* FOuter;
};

// The first position after Position at which the command of List in force
// there, or the values it gives, may change: the next command's start, the
// end of the one in force and, for a list whose values fade (ValuesFade),
// the end of its fade (INT64_MAX: never; none or an empty list). Position
// while that command fades or the list cannot tell (it awaits its sorting,
// its commands go by channel).
int64_t MirevoListHoldsUntil(TCommandList* List, int64_t Position, bool ValuesFade);

// A device made of value slots.
class TMirevo_ValueDevice : public TCustom_Device {
public:
    TMirevo_ValueDevice(const TClassRef& DeviceClass, IMirevoDeviceContext* Context, int AAddress,
                        TDevice_CustomSettings* Settings, std::atomic<int32_t>* Update_Device_Prepared,
                        const std::vector<const TCustomCommandClass*>& Classes,
                        TDeviceSelectionChangedEvent OnSelectedChange = {});

    // The current values of a class the device reads (empty for others).
    std::vector<float> Values(const TCustomCommandClass& Class) const;
    float Value(const TCustomCommandClass& Class, int Index) const;
    // The first values of several classes under one entry of the values'
    // lock: Reads[i].Count values of Reads[i].Class into Reads[i].To (0 for
    // those the class lacks). A device's status takes dozens of values at
    // each update; a lock and a slot search for each of them made that most
    // of the update of a device without commands.
    struct TValuesRead {
        const TCustomCommandClass& Class;
        float* To;
        int Count;
    };
    void ReadValuesInto(std::initializer_list<TValuesRead> Reads) const;
    // The same from the classes' defaults (no lock: they never change).
    void ReadDefaultsInto(std::initializer_list<TValuesRead> Reads) const;
    // The N values Reads puts at Into: the current ones, or (AtDefaults)
    // the classes' defaults, read once into Defaults (one for each status
    // read so, shared by every device of the kind).
    template <size_t N>
    struct TDefaultValues {
        std::once_flag Once;
        std::array<float, N> Values{};
    };
    template <size_t N>
    void ReadValuesOrDefaults(float* Into, std::initializer_list<TValuesRead> Reads, bool AtDefaults,
                              TDefaultValues<N>& Defaults) const {
        if (!AtDefaults) {
            ReadValuesInto(Reads);
            return;
        }
        std::call_once(Defaults.Once, [&] {
            ReadDefaultsInto(Reads);
            std::copy_n(Into, N, Defaults.Values.begin());
        });
        std::copy(Defaults.Values.begin(), Defaults.Values.end(), Into);
    }
    // The first three values of a class at once (0 for those it lacks).
    TD3DXVECTOR3 Value3(const TCustomCommandClass& Class) const;
    // Hands the current values of a class (empty for others) to Read under
    // the values' lock, without copying them.
    template <class F>
    void ReadValues(const TCustomCommandClass& Class, F&& Read) const {
        static const std::vector<float> none;
        std::lock_guard lock(FSlotValuesCS);
        const TDeviceValueSlot* s = Slot(Class);
        Read(s ? s->Values : none);
    }
    // The command of that class in force at the last update (none: none).
    TCustomCommand* CommandInForce(const TCustomCommandClass& Class) const;
    // A value changed in this frame's update.
    bool StatusChanged() const { return FStatusChanged.load(); }
    // How many times the slots were evaluated (tests and the benchmark).
    int EvaluationCount() const { return FEvaluations.load(); }
    // The classes of its slots, added to Classes.
    void AddSlotClasses(std::vector<const TCustomCommandClass*>& Classes) const;

    // Looks the lists of the device's classes up again. The render-prepare
    // helpers never look lists up (that would take command access on their
    // own thread, behind a waiting editor, while the frame holds it): they
    // evaluate the lists the frame's thread looked up before it ran them.
    virtual void ResolveLists(TCustomCommandListmanager* Commands);

    // Once per frame: every slot at Position.
    void Update_Device(int64_t Position) override;
    void Reset_Actuals(bool OnlyCommandrelated) override;
    using TCustom_Device::Reset_Actuals;
    // The slots' lock and flags (Step 0).
    void PrefetchForReset(int Step) const override;
    // Ends the frame (the counter and the change flag); Full: the defaults too.
    void Reset_Status(bool Full) override;
    // Every slot's list; live input makes it every frame.
    int64_t OutputHoldsUntil(int64_t Position) override;
    // Each slot's list and layout, the command in force and its values.
    void MixHeldInputs(uint64_t& Key) override;

protected:
    // Evaluates every slot whose class passes Filter (null: all); true when
    // a value changed.
    bool EvaluateSlots(int64_t Position, bool (*Filter)(const TCustomCommandClass&) = nullptr);
    // What the lookups of an update leave in the slots whose class passes
    // Filter (null: all) at an address without lists and live input.
    void ForgetLists(bool (*Filter)(const TCustomCommandClass&) = nullptr);
    TDeviceValueSlot* Slot(const TCustomCommandClass& Class);
    const TDeviceValueSlot* Slot(const TCustomCommandClass& Class) const;
    // The list of a slot: looked up on other threads, as resolved on helpers.
    TCommandList* SlotList(TDeviceValueSlot& S, TCustomCommandListmanager* Commands);
    // The command of a load class (a slot without values) in force at Position.
    TCustomCommand* LoadCommandInForce(const TCustomCommandClass& Class, int64_t Position);
    // The last command of a set-parameters class (a slot without values)
    // started at or before Position: its record holds until the next one.
    TCustomCommand* SetParametersCommandInForce(const TCustomCommandClass& Class, int64_t Position);
    // The values in force before the first command of a slot's list, where
    // that command fades from (null: the class's defaults).
    virtual const float* FirstCommandFadesFrom(const TDeviceValueSlot& /*S*/, TCommandList* /*List*/) const {
        return nullptr;
    }

    IMirevoDeviceContext* FContext;
    std::vector<TDeviceValueSlot> FSlots;
    // Guards the slots' values, targets and commands in force: the thread
    // that updates the device writes them under it, and Values, Value and
    // CommandInForce read them under it (the track headers ask on the main
    // thread while the frame's thread updates and resets the device).
    // Recursive: an evaluation may read the device's own values.
    mutable std::recursive_mutex FSlotValuesCS;
    // Under FSlotValuesCS: no slot was written since the slots were made or
    // last reset to their defaults (cleared by whatever writes a value, a
    // target or the command in force).
    bool FActualsAtDefaults = true;
    // A slot's list or live input may be set (cleared by ForgetLists alone;
    // the lookups set it on the thread that updates the device).
    std::atomic<bool> FMayHoldLists{false};
    std::atomic<bool> FStatusChanged{false};
    std::atomic<int> FEvaluations{0};
};

class TMirevo_GlobalDevice : public TMirevo_ValueDevice {
public:
    TMirevo_GlobalDevice(IMirevoDeviceContext* Context, int AAddress, TDevice_CustomSettings* Settings);
    void SetEnabled(bool Value) override;
    // Evaluates the global classes into Status (every call: the global
    // device has no frame counter).
    void Update_Device(int64_t Position) override;
    void Reset_Actuals(bool OnlyCommandrelated) override;
    using TCustom_Device::Reset_Actuals;

    // What the renderer reads each frame (on the render thread, which also
    // runs the update).
    TMirevo_CompleteGlobalDeviceStatus Status{};

private:
    void StatusFromValues();
};

class TMirevo_SceneDevice : public TMirevo_ValueDevice {
public:
    TMirevo_SceneDevice(IMirevoDeviceContext* Context, int AAddress, TDevice_CustomSettings* Settings,
                        std::atomic<int32_t>* ParamsPrepared);
    void SetEnabled(bool Value) override;
    // The camera follows the mouse instead of its commands.
    bool FreeCameraMode() const { return FFreeCameraMode.load(); }
    // Switching it on takes over the camera the scene was last drawn with on
    // the next update of the active scene.
    void SetFreeCameraMode(bool Value) {
        if (FFreeCameraMode.exchange(Value) != Value && Value) FIsFirstTimeSwitchingToFreeCameraMode.store(true);
    }
    // The scene's defaults, the camera in free mode from there on (main
    // thread; the manager counts the free camera). Takes the actuals' lock.
    void CameraToInitialPosition();
    // The camera's position and direction are the defaults, bit for bit (as
    // of the last update or reset; any thread).
    bool CameraHasInitialStatus() const { return FCameraHasInitialStatus.load(); }
    // A free camera follows the input controllers: every frame.
    int64_t OutputHoldsUntil(int64_t Position) override;
    void Reset_Actuals(bool OnlyCommandrelated) override;
    using TCustom_Device::Reset_Actuals;
    // Its camera switch and flag with the slots' (Step 0).
    void PrefetchForReset(int Step) const override;
    void Update_Device(int64_t Position) override;
    // The refresh at rest (see TMirevo_ObjectDevice::RefreshedAtRest): what
    // the refresh's two updates leave after the reset.
    void RefreshedAtRest();

private:
    // Called by whoever wrote the camera's values.
    void NoteCameraStatus();
    // The active scene in free mode: moves and turns the camera by this
    // frame's steps of the renderer's input controllers. Restart: the turn
    // is taken from the camera's rotation again.
    void SteerFreeCamera(bool Restart);

    std::atomic<bool> FFreeCameraMode{false};
    std::atomic<bool> FIsFirstTimeSwitchingToFreeCameraMode{false};
    // The free camera's turn as the controllers built it (row vectors, in
    // the form of MirevoCameraRotationMatrix); the rotation values follow it.
    TD3DXMATRIX FCamera_InputRotationMatrix = D3D_MatrixIdentity();
    // Set by the move to the initial position: the next update reports the
    // camera changed (the frame's end may have cleared the flag meanwhile).
    std::atomic<bool> FWasSwitchingToFreeCameraMode{false};
    std::atomic<bool> FCameraHasInitialStatus{true};
    // The switch as the last update saw it.
    std::atomic<bool> FEnabledSeen{false};
};

class TMirevo_LightDevice : public TMirevo_ValueDevice {
public:
    TMirevo_LightDevice(IMirevoDeviceContext* Context, int AAddress, TDevice_CustomSettings* Settings,
                        std::atomic<int32_t>* ParamsPrepared);
    void SetEnabled(bool Value) override;
    // Evaluates the light's classes into Status.
    void Update_Device(int64_t Position) override;
    // The refresh at rest: its update from the defaults.
    void RefreshedAtRest();
    // The light as the objects lighted by it read it (their preparation
    // writes its actual position, direction and matrix under the lights'
    // lock).
    TMirevo_CompleteLightDeviceStatus Status{};

private:
    // Status from the values (AtDefaults: those the slots hold after a
    // reset) and the light's set-parameters command in force (Mode, none:
    // the defaults).
    void StatusFromValues(bool Changed, TCustomCommand* Mode, bool AtDefaults);
};

// Position 0, 0, scale 1, 1, rotation 0: a mask slot bound to no device.
const TMirevo_MaskCoordsDeviceStatus& MirevoDefaultMaskCoordsStatus();
// Guards what the objects' preparation writes into the light devices
// (objects of one frame prepare on several helpers).
extern std::mutex MirevoLightDevicesLock;

class TMirevo_MaskCoordsDevice : public TMirevo_ValueDevice {
public:
    TMirevo_MaskCoordsDevice(IMirevoDeviceContext* Context, int AAddress, TDevice_CustomSettings* Settings,
                             std::atomic<int32_t>* ParamsPrepared, std::atomic<bool>* StatusChangedMarker);
    void SetEnabled(bool Value) override;
    // Evaluates the mask classes; Status takes position, scale and rotation
    // and is marked changed when a value changed in this update.
    void Update_Device(int64_t Position) override;
    void Reset_Actuals(bool OnlyCommandrelated) override;
    using TCustom_Device::Reset_Actuals;
    // Its status with the slots' lock and flags (Step 0).
    void PrefetchForReset(int Step) const override;
    void Reset_Status(bool Full) override;
    // The refresh at rest: its update from the defaults.
    void RefreshedAtRest();
    // The mask coordinates as the objects using the device read them (their
    // device step, after the device updates of the frame).
    TMirevo_MaskCoordsDeviceStatus Status{};

private:
    // Status from the values (AtDefaults: those they hold after a reset).
    void StatusFromValues(bool AtDefaults);
    std::atomic<bool>* FStatusChangedMarker;
};

class TMirevo_ModifierDevice : public TMirevo_ValueDevice {
public:
    TMirevo_ModifierDevice(IMirevoDeviceContext* Context, int AAddress, TDevice_CustomSettings* Settings,
                           std::atomic<int32_t>* ParamsPrepared, std::atomic<bool>* StatusChangedMarker);
    void SetEnabled(bool Value) override;
    void Update_Device(int64_t Position) override;
    // The load-image command in force (re-checked when NeedsUpdate_Object).
    void Update_ModifierImageFile(int64_t Position, bool Forced) override;
    TCustomCommand* ActualLoadCommand() const { return FActualLoadCommand.load(); }
    void Reset_Actuals(bool OnlyCommandrelated) override;
    using TCustom_Device::Reset_Actuals;
    // Its load command and status with the slots' lock and flags (Step 0).
    void PrefetchForReset(int Step) const override;
    ~TMirevo_ModifierDevice() override;
    // The modifier as the objects using it read it (evaluated by Update_Device).
    TMirevo_CompleteModifierDeviceStatus Status{};
    // The scene object serving the modifier image (made with the first
    // modifier command once the context has a renderer; null before).
    class TQMX_D3D_ImageServer_ModifierImage* ScreenModifierImage() const;
    // Frees the server (before the renderer goes).
    void FreeModifierImageKeeper();
    // The modifier's values or command changed in this frame.
    bool ModifierStatusChanged() const { return FStatusChangedMarker && FStatusChangedMarker->load(); }
    // Its image server follows the command in force by itself: every frame
    // while the address has modifier commands.
    int64_t OutputHoldsUntil(int64_t Position) override;
    // It serves a modifier image (a command was in force since it was made).
    bool KeepsModifierImage() const { return FModifierImage_Keeper != nullptr; }
    // The refresh at rest: its update from the defaults, without a command.
    void RefreshedAtRest();

private:
    // The effect's values of Status from the slots' values (AtDefaults:
    // those they hold after a reset).
    void StatusFromValues(bool AtDefaults);
    std::atomic<bool>* FStatusChangedMarker;
    std::atomic<TCustomCommand*> FActualLoadCommand{nullptr};
    std::unique_ptr<class TQMX_ModifierImage_Keeper> FModifierImage_Keeper;
};

class TWavePeakDataSet;

// One channel of the "Shader: Fade value" subtrack applied to the shader
// variable its assignment names (an id in 0..49): mode add adds the
// channel's four values, mode multiply multiplies by them, component by
// component in double precision; another mode or id leaves the variables.
void MirevoApplyShaderFadeChannel(float (&Variables)[QMX_ShaderVarCount][4],
                                  const TQMX_ShaderTrackToShaderVar_Assigner& Assigner, const float (&Channel)[4]);

class TMirevo_ObjectDevice : public TMirevo_ValueDevice, public IQMX_ModifierDevices, public IQMX_LightDevices {
public:
    TMirevo_ObjectDevice(IMirevoDeviceContext* Context, int AAddress, TDevice_CustomSettings* Settings,
                         std::atomic<int32_t>* ImagePrepared, std::atomic<int32_t>* DevicePrepared,
                         TDeviceSelectionChangedEvent OnSelectedChange);
    ~TMirevo_ObjectDevice() override;
    // The other four devices of the address (set once by the manager).
    void SetRelatedDevices(TMirevo_SceneDevice* Scene, TMirevo_MaskCoordsDevice* MaskCoords,
                           TMirevo_ModifierDevice* Modifier, TMirevo_LightDevice* Light);

    void SetEnabled(bool Value) override;
    void SetNeedsUpdate_SetParameters(bool Value) override { NeedsUpdate_SetParameters.store(Value); }
    void SetNeedsUpdate_CompleteStatus(bool Value) override { NeedsUpdate_CompleteStatus.store(Value); }
    // The object update: the load-object command in force and the object's
    // values; answers whether the object is drawn in this frame. Runs once
    // per frame; CheckForAlreadyLoadedObjects (the transport's second
    // re-initialisation pass) runs it again.
    bool UpdateObject(int64_t Position, bool CheckForAlreadyLoadedObjects);
    void Update_Object(int64_t Position, bool Forced) override { UpdateObject(Position, Forced); }
    bool ObjectUpdateFoundNothingAt(int64_t Position) const override {
        return FFoundNothingAt.load() == Position && Position != cNothingFoundUnknown;
    }
    // The mask-coordinates, light and modifier devices of the address.
    void Update_DeviceBasics(int64_t Position) override;
    // The camera of the object (its scene device).
    void Update_Device(int64_t Position) override;
    void Reset_Status(bool Full) override;
    void Reset_Actuals(bool OnlyCommandrelated) override;
    using TCustom_Device::Reset_Actuals;
    // Its own lines (Step 0), then those of the four devices of its
    // address that its reset resets (Step 1).
    void PrefetchForReset(int Step) const override;
    // Its own lists and those of the four devices of the address.
    void ResolveLists(TCustomCommandListmanager* Commands) override;
    // The classes of its own slots and those of the four devices.
    void AddressSlotClasses(std::vector<const TCustomCommandClass*>& Classes) const;
    // The first pass of the refresh of all devices at an address that has
    // no lists and no live input (the manager knows), after the pass's reset
    // of the address (Reset_ObjectDeviceForRefresh): what the updates of its
    // five devices at Position would leave in them, without their
    // evaluations and lookups. Only while CanRefreshAtRest: the address
    // holds nothing those updates would let go of (a scene object, a
    // modifier image, a free camera).
    bool CanRefreshAtRest() const;
    void RefreshedAtRest(int64_t Position);
    // Its own slots and those of the four devices of the address; every
    // frame for a live stream, a connection to another address and an
    // object that uses the devices of others (masks, modifiers, lights,
    // another object's render target), or a command in force whose object
    // is not made yet.
    int64_t OutputHoldsUntil(int64_t Position) override;
    void MixHeldInputs(uint64_t& Key) override;

    TCustomCommand* Actual_LoadObjectCommand() const { return FActual_LoadObjectCommand.load(); }
    // The set-parameters command in force at the last object update (none:
    // the default record applies).
    TCustomCommand* Actual_SetParametersCommand() const { return FActual_SetParametersCommand.load(); }
    bool DrawFlag() const { return FDrawFlag.load(); }
    int Actual_DrawingIndex() const { return FActual_DrawingIndex.load(); }
    void SetActual_DrawingIndex(int Value);
    // How many times the object update ran its steps.
    int ObjectUpdateCount() const { return FObjectUpdates.load(); }
    // The live stream the object plays on the live clock: the base time of
    // its clock and the position the stream starts at (-1: none). Another
    // object that plays the same live stream takes its base time, so both
    // show the same picture.
    int64_t Merker_LiveStreamBaseTime() const { return FMerker_LiveStreamBaseTime.load(); }
    void SetMerker_LiveStreamBaseTime(int64_t Value) { FMerker_LiveStreamBaseTime.exchange(Value); }
    int64_t Merker_LiveStreamStartZeit() const { return FMerker_LiveStreamStartZeit.load(); }
    // Forgets both (the stream's player was started, paused, stopped or
    // triggered).
    void LiveStreamBaseTime_Reset();

    TDeviceUpdateFlag NeedsUpdate_SetParameters;
    TDeviceUpdateFlag NeedsUpdate_CompleteStatus;

    // --- what the object shows --------------------------------------------------------
    // The object is loaded anew at its next draw.
    void ForceReloadObject();
    bool TakeForceReloadObject() { return FForceReloadObject.exchange(false); }
    // The image documents of the load-object command in force are prepared
    // again when their files changed; true when one was.
    bool Update_Changed_ImageFiles();
    // What the web server lists of the object (written under its lock by the
    // object update, read under it by the web server's poll).
    struct TWebData {
        bool CommandInList = false;
        // "D[" + address + "]": the object's entry in the web server's list.
        QString Command_ID;
        QString Command_MediaType;
        QString Command_Comment;
        // The open interactivity limits the interactivity command in force
        // gives the object.
        QString Command_Commands;
    };
    TWebData ZEL_WEB_Server_GetData() const;
    void SetZEL_WEB_Server_Command_Commands(const QString& Value);
    // --- world matrix and camera --------------------------------------------------------
    // The absolute addresses the object is connected to (outside 0..299:
    // none); the set-parameters step sets them.
    void SetConnections(int ConnectedToObject_Nr, int ConnectedToScene_Nr);
    // The level of the object's audio as waveplayer A to D plays it (0..3;
    // null outside): the wave mixer configures and fills it, the object's
    // level meter reads it.
    TWavePeakDataSet* GetPeakDataSet(int WavePlayerNr) const;
    // That set holds data (false outside 0..3).
    bool PeakDataInitialized(int WavePlayerNr) const;
    // A load-object command with a load-on-heads list is in force only when
    // a head of it is shown by the rendered multi-head preset (head 0
    // without multi-head output); true for any other command.
    bool LoadsOnAVisibleHead(TCustomCommand* Command) const;
    // The object's matrix on top of the chain of objects it is connected to
    // (translation, rotation X, Y, Z, then its scale); once per frame, and a
    // cycle of connections ends at the device already inside the step.
    // Answers whether it changed in this frame.
    bool Update_WorldMatrix(int64_t Position);
    // The scene (camera) the object is seen through: the own scene device,
    // or that of the connected scene address, reached through its object
    // device when SearchRekursive. A cycle of connected scenes ends at the
    // device already inside the step, also when forced.
    void Update_Scene(int64_t Position, bool SearchRekursive, bool ForcedEnter);
    // The world matrix, the user world scaling applied after it.
    QMatrix4x4 WorldMatrix() const;
    bool WorldMatrixChanged() const { return FWorldMatrixChanged.load(); }
    // The user world scaling of this frame's world matrix (1 when none).
    float UserWorldScaling() const { return FUserWorldScaling.load(); }
    int UsedSceneAddress() const { return FUsedSceneAddress.load(); }
    int SceneUpdateCount() const { return FSceneUpdates.load(); }

    // The shader variable descriptions of the technique the object draws
    // with (the load-object command's effect and technique, else the
    // renderer's base technique), read again after the command in force
    // changed: true when they were read now; false (and read again at the
    // next call) when the effect could not be read. Main thread.
    bool Info_ShaderVarDescriptions_Update();
    // Entry i + 1 describes shader variable i (empty without a description).
    const TQMX_ShaderVarDescriptions& Info_ShaderVarDescriptions() const;

    // Link client: the text the server's object shows (read there from the
    // text file or page of the load-object command in force); the object
    // shows it in place of the command's own text while that command stays
    // in force. Link server: the text the object's text layout shows (empty
    // before it loaded or for other objects).
    void SetSurfaceFontTextData(const QString& Text);
    QString SurfaceFontTextData() const;

    // --- the scene object ---------------------------------------------------------------
    // The drawer and image object of the address, made with the first values
    // once the context has a renderer (null before).
    TQMX_Object_Drawer* ObjectDrawer() const { return FObjectDrawer.get(); }
    // Frame preparation of a drawn object: world matrix, camera of the used
    // scene, per-head projection and view, its colour, fade parameters,
    // mask configurations and render-target values. Any thread of the frame.
    void PrepareObjectDrawer();
    // The object whose render target this one draws into (its set-parameters
    // record names another address in 0..299 and a texture level 0..2), or
    // null.
    TMirevo_ObjectDevice* RenderTargetObject() const;
    // The skipped draw into a target that was not ready is logged once
    // until a draw into it succeeds (render thread).
    bool RenderTargetNotReadyLogged() const { return FRenderTargetNotReadyLogged; }
    void SetRenderTargetNotReadyLogged(bool Value) { FRenderTargetNotReadyLogged = Value; }
    // The colour the object is drawn with in this frame: the colour and
    // alpha commands in force; white and opaque where none is.
    TD3DCOLORVALUE DrawColor() const;
    // This frame's evaluated values as the scene object draws them: colour
    // and alpha, position, rotation and scale, the render-target clear
    // colour and motion-blur factor (when a level is a render target), the
    // fade parameters and the mask configurations.
    void FillDrawValues(TMirevo_ObjectDeviceStatus& S) const;
    // The frame's shader variables: the all-values command's with the
    // one-variable channels applied in channel order (the object update).
    float ShaderVariable(int Variable, int Component) const;
    // The object's opacity for this frame's draw (the alpha of DrawColor as
    // the last preparation handed it over).
    float DrawAlpha() const { return FDrawAlpha.load(); }
    // The status record the scene object draws from (null before the
    // first values were handed over).
    const TMirevo_CompleteObjectDeviceStatus* DrawStatus() const { return FObjectStatus.get(); }
    // Frees drawer and image (before the renderer goes).
    void FreeObjectDrawer();
    TMirevo_SceneDevice* Scene() const { return FScene; }
    TMirevo_MaskCoordsDevice* MaskCoords() const { return FMaskCoords; }
    // Mask slot i of this frame (the device step): the coordinates of the
    // mask-coordinates device the set-parameters record names for it (the
    // defaults without one), marked changed when the device or the values
    // changed, the slot was bound to another one, or the own address's
    // device changed and level i (0, 1) computes its coordinates itself.
    const TMirevo_MaskCoordsDeviceStatus& MaskCoordsSlot(int Slot) const;
    TMirevo_ModifierDevice* Modifier() const { return FModifier; }
    TMirevo_LightDevice* Light() const { return FLight; }
    // The object shows nothing and holds nothing of a command any more (its
    // address left the used devices, the project may be closing): the loader
    // unloads it and has nothing to load again.
    void ReleaseObjectValues();

    // What its scene object's modifiers ask of the devices of its context:
    // the modifier devices by address, the renderer's frame count and the
    // render-prepare helpers.
    const TMirevo_CompleteModifierDeviceStatus* ModifierDeviceAt(int Address) override;
    TQMX_D3D_ImageServer_ModifierImage* ModifierImageServerAt(int Address) override;
    std::atomic<int32_t>* FrameModificationsCount() override;
    void RunModifierPass(const std::function<void()>& Work, int32_t Triangles) override;
    // What its scene object's lights ask of them: the light devices by
    // address, the object devices' scaling, world matrices and objects, the
    // lock of the light devices and the renderer's frame count.
    TMirevo_CompleteLightDeviceStatus* LightDeviceAt(int Address) override;
    float UserWorldScalingAt(int Address) override;
    bool ObjectWorldMatrixAt(int Address, TD3DXMATRIX& World) override;
    bool LightEnabledAt(int Address) override;
    bool LightObjectAt(int Address, TQMX_LightObject& Object) override;
    bool ShareLightObjectShadowMaps(int Address, TQMX_D3D_Light& Slot) override;
    std::mutex* LightDevicesLock() override;
    std::atomic<int32_t>* FrameLightsCount() override;

protected:
    const float* FirstCommandFadesFrom(const TDeviceValueSlot& S, TCommandList* List) const override;

private:
    void HandValuesToObject(TCustomCommand* Command);
    // The object device of its context at an address (null: none).
    TMirevo_ObjectDevice* contextDeviceAt(int Address) const;
    // The object set-parameters command of the frame (the object update).
    std::atomic<TCustomCommand*> FActual_SetParametersCommand{nullptr};
    void UpdateShaderVariables(int64_t Position, TCustomCommand* LoadObjectCommand);
    // The shader variables of the all-values slot (0 beyond its values;
    // AtDefaults: those it holds after a reset).
    void ShaderVariablesFromAllValues(bool AtDefaults);
    // The connections a set-parameters record gives the object.
    void ConnectAsRecorded(const TQMX_SetParametersStatus& P);
    void UpdateMaskCoordsSlots();
    // The mask slots and the status each was copied from (the device step
    // writes them, PrepareObjectDrawer hands them to the scene object).
    TMirevo_MaskCoordsDeviceStatus FMaskCoordsSlots[QMX_MaskSlots]{};
    const TMirevo_MaskCoordsDeviceStatus* FMaskCoordsSlotSource[QMX_MaskSlots]{};
    float FShaderVariables[QMX_ShaderVarCount][4]{};
    std::unique_ptr<TQMX_Object_Drawer> FObjectDrawer;
    std::unique_ptr<TMirevo_CompleteObjectDeviceStatus> FObjectStatus;
    std::unique_ptr<TMirevo_CompleteSceneDeviceStatus> FSceneStatus;
    std::atomic<float> FDrawAlpha{1.0f};
    // The camera rotation matrix of the last prepared angles.
    float FCameraRotationAngles[3] = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
    TD3DXMATRIX FCameraRotation{};
    bool FRenderTargetNotReadyLogged = false;
    // The images the levels sample instead of their own textures (another
    // object's, by the levels' relative addresses Offset; none for 0, outside
    // the bank or for a Level outside 0..2).
    std::array<class TQMX_D3D_Image*, 3> BorrowedTextureSources(const std::array<int32_t, 3>& Offset,
                                                                const std::array<int32_t, 3>& Level) const;
    void UpdateWebData(TCustomCommand* Command, bool Visible);
    // Makes the web data's id text for the device's address when it was made
    // for another (or none).
    void NameWebDataID();
    std::atomic<bool> FForceReloadObject{false};
    std::atomic<bool> FNeedsUpdate_Info_ShaderVarDescriptions{true};
    // Made by the first update (a manager holds hundreds of object devices,
    // most of which never show a shader's variables); none reads as empty.
    std::unique_ptr<TQMX_ShaderVarDescriptions> FInfo_ShaderVarDescriptions;
    // Guards FWebData and FSurfaceFontTextData.
    mutable std::mutex FZEL_WEB_Server_CS;
    TWebData FWebData;
    // The web data's id text and the address it was made for (the object
    // update's own, read by no other thread; made with the device, so that
    // the first refresh after the start makes none).
    QString FWebDataID;
    int FWebDataIDAddress = -1;
    QString FSurfaceFontTextData;
    TCustomCommand* FSurfaceFontTextData_Command = nullptr;
    QString FShownSurfaceFontTextData;
    std::array<std::unique_ptr<TWavePeakDataSet>, 4> FPeakData;
    // World matrix and scene (render thread; cleared by Reset_Status).
    std::atomic<int> FConnectedToObject_Nr{-1};
    std::atomic<int> FConnectedToScene_Nr{-1};
    bool Update_WorldMatrix_Prepared = false;
    bool Update_WorldMatrix_Rekursion = false;
    bool Update_Scene_Prepared = false;
    bool Update_Scene_Rekursion = false;
    // Guards the world matrices below.
    mutable std::mutex FWorldMatrix_CS;
    QMatrix4x4 FWorldMatrix_Basic;
    QMatrix4x4 FWorldMatrix;
    std::atomic<bool> FWorldMatrixChanged{false};
    std::atomic<float> FUserWorldScaling{1.0f};
    std::atomic<int> FUsedSceneAddress{-1};
    std::atomic<int> FSceneUpdates{0};

    TMirevo_SceneDevice* FScene = nullptr;
    TMirevo_MaskCoordsDevice* FMaskCoords = nullptr;
    TMirevo_ModifierDevice* FModifier = nullptr;
    TMirevo_LightDevice* FLight = nullptr;
    // Serialises UpdateObject. Kept recursive: an update under it updates the linked devices
    // (mask, modifier, light), and their calling back into this object is not ruled out.
    std::recursive_mutex FUpdate_Object_CS;
    std::atomic<int32_t> Update_DeviceBasics_Prepared{0};
    std::atomic<int32_t> Update_Basics_Prepared{0};
    std::atomic<bool> FDrawFlag{false};
    std::atomic<TCustomCommand*> FActual_LoadObjectCommand{nullptr};
    // The scene object's loader writes its load times here (under the
    // drawer's statistics lock); the object update hands them to the
    // load-object command in force.
    TLoadObjectStatistics FStatistics{};
    std::atomic<int> FActual_DrawingIndex{-1};
    std::atomic<int> FObjectUpdates{0};
    // The position of the last object update when it found nothing at the
    // address (see ObjectUpdateFoundNothingAt); cleared by every update that
    // starts and by a status reset.
    static constexpr int64_t cNothingFoundUnknown = std::numeric_limits<int64_t>::min();
    std::atomic<int64_t> FFoundNothingAt{cNothingFoundUnknown};
    std::atomic<bool> Reset_Status_Rekursion{false};
    // The live-stream step of the object update: the base time kept while
    // the same stream plays on, else taken anew.
    void UpdateLiveStreamBaseTime(TCustomCommand* Load, int64_t Position, bool NeedsUpdate);
    std::atomic<int64_t> FMerker_LiveStreamBaseTime{-1};
    std::atomic<int64_t> FMerker_LiveStreamStartZeit{-1};
    // The position of the previous live-stream step (none yet: the lowest).
    int64_t FLiveStreamStepPosition = INT64_MIN;
    // The shader variables hold the defaults (their lists never change),
    // written by nothing since (under FUpdate_Object_CS, as the variables).
    bool FShaderVariablesAtDefaults = false;
};
