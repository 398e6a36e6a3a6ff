#pragma once
// A stand-in OpenVR client library for the bridge tests: built as
// libopenvr_api.so beside a copy of the bridge. The test sets what the
// "runtime" answers and reads what the bridge asked of it, through two
// exported functions.

#include "openvr_bridge/ZEL_OpenVR_Runtime.h"

#include <cstdint>
#include <vector>

struct TFakeOpenVRSetup {
    bool HmdPresent = true;
    int32_t InitError = 0;
    bool SystemVersionValid = true;
    bool OfferCompositor = true;
    bool OfferChaperone = true;
    uint32_t RecommendedWidth = 0;
    uint32_t RecommendedHeight = 0;
    zelvr::HmdMatrix34 EyeToHead[2]{};
    zelvr::HmdMatrix44 Projection[2]{};
    // Poses handed out by each WaitGetPoses; device 0 is the head.
    zelvr::TrackedDevicePose Poses[zelvr::cMaxTrackedDeviceCount]{};
    // Event types waiting to be polled.
    std::vector<uint32_t> Events;
    // Result of Submit per eye.
    int32_t SubmitResult[2]{0, 0};
};

struct TFakeOpenVRRecord {
    int InitCalls = 0;
    int ShutdownCalls = 0;
    int32_t InitApplicationType = -1;
    bool InitStartupInfoNull = false;
    uint32_t InitToken = 0;
    int WaitGetPosesCalls = 0;
    uint32_t WaitGetPosesCount = 0;
    bool WaitGetPosesGameNull = false;
    int32_t TrackingSpace = -1;
    float LastNear = 0.0f;
    float LastFar = 0.0f;
    int SubmitCalls[2]{0, 0};
    zelvr::VRVulkanTextureData Submitted[2]{};
    int32_t SubmittedType[2]{0, 0};
    int32_t SubmittedColorSpace[2]{0, 0};
    bool SubmittedBoundsNull[2]{false, false};
    int HandoffCalls = 0;
    int AcknowledgeQuitCalls = 0;
    int ResetZeroPoseCalls = 0;
    int32_t ResetZeroPoseOrigin = -1;
    uint32_t LastEventSize = 0;
};

extern "C" {
// The fake's set-up (read at every call) and what it recorded.
using TFakeOpenVR_Setup = TFakeOpenVRSetup* (*)();
using TFakeOpenVR_Record = TFakeOpenVRRecord* (*)();
}
