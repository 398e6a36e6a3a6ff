// The stand-in OpenVR client library (see FakeOpenVRRuntime.h).
#include "openvr_bridge/FakeOpenVRRuntime.h"

#include <cstring>

// Answers OpenVR client calls from a test-controlled setup and notes what the caller asked in a
// record. The exported functions at the end are the way in: initialisation switches the fake to
// running, after which the interface lookup hands out static system, compositor and chaperone
// objects. Those objects read the same two globals that FakeOpenVR_Setup and FakeOpenVR_Record
// expose, so a change the test makes through the pointers shows at the next call. Shutdown stops
// the lookup from handing out objects until another successful initialisation.
#define FAKE_VR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace zelvr;

TFakeOpenVRSetup g_fakeSetup;
TFakeOpenVRRecord g_fakeRecord;

// The overrides with empty bodies write neither to the record nor to any output, so calling one
// leaves no trace a test could check.
class TFakeSystem : public IVRSystem {
public:
    void GetRecommendedRenderTargetSize(uint32_t* Width, uint32_t* Height) override {
        *Width = g_fakeSetup.RecommendedWidth;
        *Height = g_fakeSetup.RecommendedHeight;
    }
    HmdMatrix44 GetProjectionMatrix(int32_t Eye, float NearZ, float FarZ) override {
        // The clip distances are only noted, never applied: the matrix returned is the one the
        // test set, whatever near and far are.
        g_fakeRecord.LastNear = NearZ;
        g_fakeRecord.LastFar = FarZ;
        return g_fakeSetup.Projection[Eye];
    }
    void GetProjectionRaw() override {}
    void ComputeDistortion() override {}
    HmdMatrix34 GetEyeToHeadTransform(int32_t Eye) override { return g_fakeSetup.EyeToHead[Eye]; }
    void GetTimeSinceLastVsync() override {}
    void GetD3D9AdapterIndex() override {}
    void GetDXGIOutputInfo() override {}
    void GetOutputDevice() override {}
    void IsDisplayOnDesktop() override {}
    void SetDisplayVisibility() override {}
    void GetDeviceToAbsoluteTrackingPose() override {}
    void GetSeatedZeroPoseToStandingAbsoluteTrackingPose() override {}
    void GetRawZeroPoseToStandingAbsoluteTrackingPose() override {}
    void GetSortedTrackedDeviceIndicesOfClass() override {}
    void GetTrackedDeviceActivityLevel() override {}
    void ApplyTransform() override {}
    void GetTrackedDeviceIndexForControllerRole() override {}
    void GetControllerRoleForTrackedDeviceIndex() override {}
    void GetTrackedDeviceClass() override {}
    void IsTrackedDeviceConnected() override {}
    void GetBoolTrackedDeviceProperty() override {}
    void GetFloatTrackedDeviceProperty() override {}
    void GetInt32TrackedDeviceProperty() override {}
    void GetUint64TrackedDeviceProperty() override {}
    void GetMatrix34TrackedDeviceProperty() override {}
    void GetArrayTrackedDeviceProperty() override {}
    void GetStringTrackedDeviceProperty() override {}
    void GetPropErrorNameFromEnum() override {}
    bool PollNextEvent(VREvent* Event, uint32_t EventSize) override {
        // Noted before the empty check, so a poll that finds no event still updates the size.
        g_fakeRecord.LastEventSize = EventSize;
        if (g_fakeSetup.Events.empty()) return false;
        // Clears the whole event first, so every field but the type reaches the caller as zero.
        std::memset(Event, 0, sizeof(VREvent));
        Event->eventType = g_fakeSetup.Events.front();
        // Polling consumes the test's own list from the front: {100, 700, 704} yields 100 and
        // leaves {700, 704}.
        g_fakeSetup.Events.erase(g_fakeSetup.Events.begin());
        return true;
    }
    void PollNextEventWithPose() override {}
    void GetEventTypeNameFromEnum() override {}
    void GetHiddenAreaMesh() override {}
    void GetControllerState() override {}
    void GetControllerStateWithPose() override {}
    void TriggerHapticPulse() override {}
    void GetButtonIdNameFromEnum() override {}
    void GetControllerAxisTypeNameFromEnum() override {}
    void IsInputAvailable() override {}
    void IsSteamVRDrawingControllers() override {}
    void ShouldApplicationPause() override {}
    void ShouldApplicationReduceRenderingWork() override {}
    void PerformFirmwareUpdate() override {}
    void AcknowledgeQuit_Exiting() override { ++g_fakeRecord.AcknowledgeQuitCalls; }
};

class TFakeCompositor : public IVRCompositor {
public:
    void SetTrackingSpace(int32_t Origin) override { g_fakeRecord.TrackingSpace = Origin; }
    void GetTrackingSpace() override {}
    int32_t WaitGetPoses(TrackedDevicePose* RenderPoses, uint32_t RenderPoseCount, TrackedDevicePose* GamePoses,
                         uint32_t GamePoseCount) override {
        ++g_fakeRecord.WaitGetPosesCalls;
        g_fakeRecord.WaitGetPosesCount = RenderPoseCount;
        // True only when the caller passes both a null game array and a count of zero.
        g_fakeRecord.WaitGetPosesGameNull = GamePoses == nullptr && GamePoseCount == 0;
        // Bounded by the caller's count and by the size of the setup's pose array, so a larger
        // request leaves the extra entries untouched.
        for (uint32_t i = 0; i < RenderPoseCount && i < cMaxTrackedDeviceCount; ++i)
            RenderPoses[i] = g_fakeSetup.Poses[i];
        return 0;
    }
    void GetLastPoses() override {}
    void GetLastPoseForTrackedDeviceIndex() override {}
    int32_t Submit(int32_t Eye, const VRTexture* Texture, const VRTextureBounds* Bounds, int32_t) override {
        // Eye indexes two-element arrays, so it must be 0 or 1. The count rises before the result
        // is chosen, so a submission answered with an error is counted too.
        ++g_fakeRecord.SubmitCalls[Eye];
        // Copies the data the handle points to, so the record stays readable after the caller's
        // structure is gone. The cast relies on the handle pointing to Vulkan texture data; eType
        // is recorded but not consulted.
        g_fakeRecord.Submitted[Eye] = *static_cast<const VRVulkanTextureData*>(Texture->handle);
        g_fakeRecord.SubmittedType[Eye] = Texture->eType;
        g_fakeRecord.SubmittedColorSpace[Eye] = Texture->eColorSpace;
        g_fakeRecord.SubmittedBoundsNull[Eye] = Bounds == nullptr;
        return g_fakeSetup.SubmitResult[Eye];
    }
    void ClearLastSubmittedFrame() override {}
    void PostPresentHandoff() override { ++g_fakeRecord.HandoffCalls; }
};

class TFakeChaperone : public IVRChaperone {
public:
    void GetCalibrationState() override {}
    void GetPlayAreaSize() override {}
    void GetPlayAreaRect() override {}
    void ReloadInfo() override {}
    void SetSceneColor() override {}
    void GetBoundsColor() override {}
    void AreBoundsVisible() override {}
    void ForceBoundsVisible() override {}
    void ResetZeroPose(int32_t TrackingOrigin) override {
        ++g_fakeRecord.ResetZeroPoseCalls;
        g_fakeRecord.ResetZeroPoseOrigin = TrackingOrigin;
    }
};

TFakeSystem g_fakeSystem;
TFakeCompositor g_fakeCompositor;
TFakeChaperone g_fakeChaperone;
// Kept apart from the setup and the record, so assigning fresh ones of those resets neither the
// running state nor the token.
bool g_fakeRunning = false;
uint32_t g_fakeToken = 0;

}  // namespace

FAKE_VR_EXPORT TFakeOpenVRSetup* FakeOpenVR_Setup() { return &g_fakeSetup; }
FAKE_VR_EXPORT TFakeOpenVRRecord* FakeOpenVR_Record() { return &g_fakeRecord; }

FAKE_VR_EXPORT bool VR_IsHmdPresent() { return g_fakeSetup.HmdPresent; }

FAKE_VR_EXPORT uint32_t VR_InitInternal2(int32_t* Error, int32_t ApplicationType, const char* StartupInfo) {
    ++g_fakeRecord.InitCalls;
    g_fakeRecord.InitApplicationType = ApplicationType;
    g_fakeRecord.InitStartupInfoNull = StartupInfo == nullptr;
    *Error = g_fakeSetup.InitError;
    // Only a zero InitError starts the fake. With 110, say, the caller gets 110 in Error and the
    // interface lookup refuses everything.
    g_fakeRunning = g_fakeSetup.InitError == 0;
    // The token advances on failed initialisations as well, so each call returns a value one
    // higher than the last.
    g_fakeRecord.InitToken = ++g_fakeToken;
    return g_fakeToken;
}

FAKE_VR_EXPORT void VR_ShutdownInternal() {
    ++g_fakeRecord.ShutdownCalls;
    g_fakeRunning = false;
}

FAKE_VR_EXPORT uint32_t VR_GetInitToken() { return g_fakeToken; }

FAKE_VR_EXPORT bool VR_IsInterfaceVersionValid(const char* InterfaceVersion) {
    // Only the system version can be made invalid through the setup; any other string is accepted.
    if (std::strcmp(InterfaceVersion, cIVRSystemVersion) == 0) return g_fakeSetup.SystemVersionValid;
    return true;
}

FAKE_VR_EXPORT void* VR_GetGenericInterface(const char* InterfaceVersion, int32_t* Error) {
    *Error = 0;
    // Until an initialisation succeeds, and again after shutdown, every request falls through to
    // error 105 and a null pointer. An unknown version string or an interface the setup withholds
    // ends the same way.
    if (g_fakeRunning) {
        if (std::strcmp(InterfaceVersion, cIVRSystemVersion) == 0) return &g_fakeSystem;
        if (std::strcmp(InterfaceVersion, cIVRCompositorVersion) == 0 && g_fakeSetup.OfferCompositor)
            return &g_fakeCompositor;
        if (std::strcmp(InterfaceVersion, cIVRChaperoneVersion) == 0 && g_fakeSetup.OfferChaperone)
            return &g_fakeChaperone;
    }
    *Error = 105;
    return nullptr;
}
