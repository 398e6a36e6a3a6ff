#pragma once
// The OpenVR bridge library's C interface, as the program sees it: the
// matrix record, the eye-image and queue records of a submission and the
// type of every export. The program never links the library; it loads it at
// run time by its absolute path and binds the exports by name into variables
// of these types. No Vulkan header is needed: handles travel as opaque
// values.

#include <cstdint>

// A matrix for row vectors: element (row r, column c) at index 4r + c, the
// translation in elements 12 to 14.
struct ZEL_OpenVR_Matrix {
    float m[16];
};

// One eye image of a frame: a Vulkan image (its VkImage handle), its size,
// its VkFormat number and its sample count.
struct ZEL_OpenVR_EyeImage {
    uint64_t Image;
    uint32_t Width;
    uint32_t Height;
    uint32_t Format;
    uint32_t SampleCount;
};

// The Vulkan queue the compositor reads the eye images on, with the instance,
// adapter and device it belongs to (VkInstance, VkPhysicalDevice, VkDevice,
// VkQueue handles).
struct ZEL_OpenVR_Queue {
    void* Instance;
    void* PhysicalDevice;
    void* Device;
    void* Queue;
    uint32_t QueueFamilyIndex;
};

// Init errors the bridge reports itself (otherwise the runtime's own number).
constexpr uint32_t ZEL_OpenVR_InitError_None = 0;
constexpr uint32_t ZEL_OpenVR_InitError_Unknown = 1;
constexpr uint32_t ZEL_OpenVR_InitError_InterfaceNotFound = 105;
constexpr uint32_t ZEL_OpenVR_InitError_HmdNotFound = 208;
// Submit result when there is no compositor.
constexpr uint32_t ZEL_OpenVR_SubmitError_NoCompositor = 0xFFFFFFFFu;
// Submit result for an eye image or queue record that is missing (the
// compositor's "invalid texture").
constexpr uint32_t ZEL_OpenVR_SubmitError_InvalidTexture = 102;
// OpenVR event types the bridge acknowledges: quit and driver-requested quit.
constexpr uint32_t ZEL_OpenVR_Event_Quit = 700;
constexpr uint32_t ZEL_OpenVR_Event_DriverRequestedQuit = 704;
// The file name of the library beside the program, and of the OpenVR client
// library it looks for beside itself.
#define ZEL_OPENVR_MANAGER_LIBRARY_NAME "libZEL_OpenVR_Manager.so"
#define ZEL_OPENVR_RUNTIME_LIBRARY_NAME "libopenvr_api.so"

extern "C" {
// Stores the address of the init-error word in *Error, starts OpenVR for a
// seated scene application and writes the recommended render-target size.
using TZEL_OpenVR_Init = bool (*)(uint32_t** Error, uint32_t* Width, uint32_t* Height);
// Frees the library state and shuts OpenVR down; answers true.
using TZEL_OpenVR_Unload = bool (*)();
// Submits both eyes and hands the frame off; 0 = success.
using TZEL_OpenVR_CompositorSubmitEyes = uint32_t (*)(const ZEL_OpenVR_EyeImage* Left, const ZEL_OpenVR_EyeImage* Right,
                                                      const ZEL_OpenVR_Queue* Queue);
// Submits one eye without the hand-off; 0 = success.
using TZEL_OpenVR_CompositorSubmitEye = uint32_t (*)(const ZEL_OpenVR_EyeImage* Eye, const ZEL_OpenVR_Queue* Queue);
// Takes every waiting event; true when there was at least one.
using TZEL_OpenVR_ProcessMessages = bool (*)();
// Takes at most one event and stores its type (0 when none).
using TZEL_OpenVR_ProcessMessage = bool (*)(uint32_t* EventType);
// Writes the recommended render-target size; false without OpenVR.
using TZEL_OpenVR_UpdateWantedSize = bool (*)(uint32_t* Width, uint32_t* Height);
// The combined eye matrices for the planes, third column negated.
using TZEL_OpenVR_GetEyeProjectionMatrixes = bool (*)(ZEL_OpenVR_Matrix* Left, ZEL_OpenVR_Matrix* Right,
                                                      float NearPlane, float FarPlane);
// The eye matrices of the last camera set-up, third column negated.
using TZEL_OpenVR_GetEyeToHeadMatrixes = bool (*)(ZEL_OpenVR_Matrix* Left, ZEL_OpenVR_Matrix* Right);
// Waits for the next poses and writes the head matrix into both outputs,
// third column negated. The third argument (predicted seconds to photons)
// is not used.
using TZEL_OpenVR_GetEyeViewMatrixes = bool (*)(ZEL_OpenVR_Matrix* Left, ZEL_OpenVR_Matrix* Right,
                                                float PredictedSecondsToPhotons);
// Makes the current head position the seated zero pose.
using TZEL_OpenVR_ResetEyeMatrixes = bool (*)();
// Answers 42; the program does not bind it.
using TfnZEL_OpenVR_Manager = int32_t (*)();
}

// The twelve names the program binds, in its binding order.
inline constexpr const char* cZEL_OpenVR_BoundExports[12] = {
    "ZEL_OpenVR_Init",
    "ZEL_OpenVR_Unload",
    "ZEL_OpenVR_CompositorSubmitEyes",
    "ZEL_OpenVR_CompositorSubmitEye_Left",
    "ZEL_OpenVR_CompositorSubmitEye_Right",
    "ZEL_OpenVR_ProcessMessages",
    "ZEL_OpenVR_ProcessMessage",
    "ZEL_OpenVR_UpdateWantedSize",
    "ZEL_OpenVR_GetEyeProjectionMatrixes",
    "ZEL_OpenVR_GetEyeToHeadMatrixes",
    "ZEL_OpenVR_GetEyeViewMatrixes",
    "ZEL_OpenVR_ResetEyeMatrixes",
};
