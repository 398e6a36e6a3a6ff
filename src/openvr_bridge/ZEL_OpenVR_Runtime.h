/*
 * Describes a binary contract that the compiler cannot check against the loaded library: record
 * layouts, virtual slot positions and function signatures must all match it. The start function
 * yields a token, and the generic getter turns a version string into an untyped pointer that the
 * bridge casts to the matching class. Poses and events are written by the runtime into the
 * caller's records, while a submitted texture leads through its handle to the Vulkan record. A
 * change of a version string, a slot or a field therefore has to be made together with its
 * counterparts.
 */
#pragma once
// The OpenVR runtime as the bridge calls it: the client library's six
// functions, the records they exchange and the three interfaces of fixed
// versions ("IVRSystem_022", "IVRCompositor_027", "IVRChaperone_004").
// The interfaces are C++ classes whose virtual methods sit in the runtime's
// slot order; a slot the bridge never calls is declared as a placeholder so
// that the ones it calls keep their places. Records follow the runtime's
// Linux layout (packed to 4 bytes).

#include <cstdint>

namespace zelvr {

#pragma pack(push, 4)

// OpenVR matrices are for column vectors: m[row][column].
struct HmdMatrix34 {
    // Column 3 is the translation; the fourth row (0, 0, 0, 1) is implied and is supplied on
    // conversion.
    float m[3][4];
};
struct HmdMatrix44 {
    float m[4][4];
};
struct HmdVector3 {
    float v[3];
};

// WaitGetPoses fills an array of these, so the size is also the stride. The fields take 48 + 12 +
// 12 + 4 + 1 + 1 = 78 bytes, rounded up to 80 by the 4-byte alignment.
struct TrackedDevicePose {
    HmdMatrix34 mDeviceToAbsoluteTracking;
    HmdVector3 vVelocity;
    HmdVector3 vAngularVelocity;
    int32_t eTrackingResult;
    // Tells whether the matrix may be used; the bridge ignores the matrix of a device without it.
    bool bPoseIsValid;
    bool bDeviceIsConnected;
};

// An event: its type, device and age, then data the bridge does not read.
struct VREvent {
    // Compared with the two quit numbers of the API header and handed to the caller by
    // ProcessMessage.
    uint32_t eventType;
    uint32_t trackedDeviceIndex;
    float eventAgeSeconds;
    // Reserves the room the runtime may write: 12 bytes of fields before it plus 48 make the 60
    // asserted below.
    uint8_t data[48];
};

// What a submitted texture's handle points at for a Vulkan texture.
struct VRVulkanTextureData {
    // A 64-bit integer because VkImage is a non-dispatchable Vulkan handle; the four handles below
    // are dispatchable ones and therefore pointers.
    uint64_t m_nImage;
    void* m_pDevice;
    void* m_pPhysicalDevice;
    void* m_pInstance;
    void* m_pQueue;
    // On a 64-bit build this starts at offset 40, and the five 32-bit fields end the record at 60
    // bytes; without the packing it would be padded to 64.
    uint32_t m_nQueueFamilyIndex;
    uint32_t m_nWidth;
    uint32_t m_nHeight;
    uint32_t m_nFormat;
    uint32_t m_nSampleCount;
};

// eType tells the runtime how to read what handle points at, so cTextureTypeVulkan must go with a
// VRVulkanTextureData.
struct VRTexture {
    void* handle;
    int32_t eType;
    int32_t eColorSpace;
};

// Needed for the signature of Submit; the bridge passes null in its place.
struct VRTextureBounds {
    float uMin, vMin;
    float uMax, vMax;
};

#pragma pack(pop)

// With a wrong size, each pose after the first would be read from the wrong place, so a mismatch
// stops the build.
static_assert(sizeof(TrackedDevicePose) == 80, "pose record of the runtime");
// The same size is passed to PollNextEvent, which uses it to know how much it may write.
static_assert(sizeof(VREvent) == 60, "event record of the runtime's Linux layout");

// Both the length of the state's pose arrays and the count given to WaitGetPoses; the two must
// agree, or the runtime would write past the array.
constexpr uint32_t cMaxTrackedDeviceCount = 64;
constexpr int32_t cApplicationScene = 1;
// Used for the compositor's tracking space and for the zero-pose reset alike. With different
// values the reset would act on another origin than the one the poses are given in.
constexpr int32_t cTrackingUniverseSeated = 0;
constexpr int32_t cEyeLeft = 0;
constexpr int32_t cEyeRight = 1;
constexpr int32_t cTextureTypeVulkan = 2;
// The compositor takes the pixel values as already gamma-encoded.
constexpr int32_t cColorSpaceGamma = 1;
constexpr int32_t cSubmitDefault = 0;

// Each string belongs to the slot order of its class below. Asking for another version without
// adapting the class would send calls to the wrong methods.
constexpr const char* cIVRSystemVersion = "IVRSystem_022";
constexpr const char* cIVRCompositorVersion = "IVRCompositor_027";
constexpr const char* cIVRChaperoneVersion = "IVRChaperone_004";

// Placeholder for a slot the bridge never calls.
#define ZELVR_UNUSED_SLOT(name) virtual void name() = 0

// Calls go by slot number, so no method may be added, removed or moved, and a virtual destructor
// would shift the slots after it. The placeholders have made-up signatures and only hold their
// places.
class IVRSystem {
public:
    virtual void GetRecommendedRenderTargetSize(uint32_t* Width, uint32_t* Height) = 0;  // 0
    // Matrices come back by value, so their record size is part of the calling convention.
    virtual HmdMatrix44 GetProjectionMatrix(int32_t Eye, float NearZ, float FarZ) = 0;   // 1
    ZELVR_UNUSED_SLOT(GetProjectionRaw);                                                 // 2
    ZELVR_UNUSED_SLOT(ComputeDistortion);                                                // 3
    virtual HmdMatrix34 GetEyeToHeadTransform(int32_t Eye) = 0;                          // 4
    ZELVR_UNUSED_SLOT(GetTimeSinceLastVsync);                                            // 5
    ZELVR_UNUSED_SLOT(GetD3D9AdapterIndex);                                              // 6
    ZELVR_UNUSED_SLOT(GetDXGIOutputInfo);                                                // 7
    ZELVR_UNUSED_SLOT(GetOutputDevice);                                                  // 8
    ZELVR_UNUSED_SLOT(IsDisplayOnDesktop);                                               // 9
    ZELVR_UNUSED_SLOT(SetDisplayVisibility);                                             // 10
    ZELVR_UNUSED_SLOT(GetDeviceToAbsoluteTrackingPose);                                  // 11
    ZELVR_UNUSED_SLOT(GetSeatedZeroPoseToStandingAbsoluteTrackingPose);                  // 12
    ZELVR_UNUSED_SLOT(GetRawZeroPoseToStandingAbsoluteTrackingPose);                     // 13
    ZELVR_UNUSED_SLOT(GetSortedTrackedDeviceIndicesOfClass);                             // 14
    ZELVR_UNUSED_SLOT(GetTrackedDeviceActivityLevel);                                    // 15
    ZELVR_UNUSED_SLOT(ApplyTransform);                                                   // 16
    ZELVR_UNUSED_SLOT(GetTrackedDeviceIndexForControllerRole);                           // 17
    ZELVR_UNUSED_SLOT(GetControllerRoleForTrackedDeviceIndex);                           // 18
    ZELVR_UNUSED_SLOT(GetTrackedDeviceClass);                                            // 19
    ZELVR_UNUSED_SLOT(IsTrackedDeviceConnected);                                         // 20
    ZELVR_UNUSED_SLOT(GetBoolTrackedDeviceProperty);                                     // 21
    ZELVR_UNUSED_SLOT(GetFloatTrackedDeviceProperty);                                    // 22
    ZELVR_UNUSED_SLOT(GetInt32TrackedDeviceProperty);                                    // 23
    ZELVR_UNUSED_SLOT(GetUint64TrackedDeviceProperty);                                   // 24
    ZELVR_UNUSED_SLOT(GetMatrix34TrackedDeviceProperty);                                 // 25
    ZELVR_UNUSED_SLOT(GetArrayTrackedDeviceProperty);                                    // 26
    ZELVR_UNUSED_SLOT(GetStringTrackedDeviceProperty);                                   // 27
    ZELVR_UNUSED_SLOT(GetPropErrorNameFromEnum);                                         // 28
    // Answers false when the queue is empty, which ends the loop in ProcessMessages.
    virtual bool PollNextEvent(VREvent* Event, uint32_t EventSize) = 0;                  // 29
    ZELVR_UNUSED_SLOT(PollNextEventWithPose);                                            // 30
    ZELVR_UNUSED_SLOT(GetEventTypeNameFromEnum);                                         // 31
    ZELVR_UNUSED_SLOT(GetHiddenAreaMesh);                                                // 32
    ZELVR_UNUSED_SLOT(GetControllerState);                                               // 33
    ZELVR_UNUSED_SLOT(GetControllerStateWithPose);                                       // 34
    ZELVR_UNUSED_SLOT(TriggerHapticPulse);                                               // 35
    ZELVR_UNUSED_SLOT(GetButtonIdNameFromEnum);                                          // 36
    ZELVR_UNUSED_SLOT(GetControllerAxisTypeNameFromEnum);                                // 37
    ZELVR_UNUSED_SLOT(IsInputAvailable);                                                 // 38
    ZELVR_UNUSED_SLOT(IsSteamVRDrawingControllers);                                      // 39
    ZELVR_UNUSED_SLOT(ShouldApplicationPause);                                           // 40
    ZELVR_UNUSED_SLOT(ShouldApplicationReduceRenderingWork);                             // 41
    ZELVR_UNUSED_SLOT(PerformFirmwareUpdate);                                            // 42
    // With 8-byte pointers slot 43 sits 344 bytes into the table, so one missing placeholder above
    // would make this call land on a different method.
    virtual void AcknowledgeQuit_Exiting() = 0;                                          // 43
};

// Init fetches this interface into a global, and contextCompositor fetches it again under the
// current init token.
class IVRCompositor {
public:
    virtual void SetTrackingSpace(int32_t Origin) = 0;  // 0
    ZELVR_UNUSED_SLOT(GetTrackingSpace);                // 1
    // The first array receives the poses for the frame about to be drawn. The second, for the
    // frame after it, is optional, and the bridge passes null and 0.
    virtual int32_t WaitGetPoses(TrackedDevicePose* RenderPoses, uint32_t RenderPoseCount, TrackedDevicePose* GamePoses,
                                 uint32_t GamePoseCount) = 0;  // 2
    ZELVR_UNUSED_SLOT(GetLastPoses);                           // 3
    ZELVR_UNUSED_SLOT(GetLastPoseForTrackedDeviceIndex);       // 4
    virtual int32_t Submit(int32_t Eye, const VRTexture* Texture, const VRTextureBounds* Bounds,
                           int32_t SubmitFlags) = 0;  // 5
    ZELVR_UNUSED_SLOT(ClearLastSubmittedFrame);       // 6
    // Belongs after the Submit of both eyes, as CompositorSubmitEyes calls it.
    virtual void PostPresentHandoff() = 0;            // 7
};

// Only the ninth slot is called, so the eight placeholders exist to put ResetZeroPose at index 8.
class IVRChaperone {
public:
    ZELVR_UNUSED_SLOT(GetCalibrationState);                  // 0
    ZELVR_UNUSED_SLOT(GetPlayAreaSize);                      // 1
    ZELVR_UNUSED_SLOT(GetPlayAreaRect);                      // 2
    ZELVR_UNUSED_SLOT(ReloadInfo);                           // 3
    ZELVR_UNUSED_SLOT(SetSceneColor);                        // 4
    ZELVR_UNUSED_SLOT(GetBoundsColor);                       // 5
    ZELVR_UNUSED_SLOT(AreBoundsVisible);                     // 6
    ZELVR_UNUSED_SLOT(ForceBoundsVisible);                   // 7
    virtual void ResetZeroPose(int32_t TrackingOrigin) = 0;  // 8
};

#undef ZELVR_UNUSED_SLOT

extern "C" {
using TVR_IsHmdPresent = bool (*)();
using TVR_InitInternal2 = uint32_t (*)(int32_t* Error, int32_t ApplicationType, const char* StartupInfo);
using TVR_ShutdownInternal = void (*)();
using TVR_GetInitToken = uint32_t (*)();
using TVR_IsInterfaceVersionValid = bool (*)(const char* InterfaceVersion);
using TVR_GetGenericInterface = void* (*)(const char* InterfaceVersion, int32_t* Error);
}

}  // namespace zelvr
