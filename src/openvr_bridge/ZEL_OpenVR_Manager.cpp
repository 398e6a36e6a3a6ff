// The OpenVR bridge library: starts OpenVR for a seated scene application,
// keeps the tracked-device poses and eye matrices in the program's matrix
// form, submits the two eye images of a frame and pumps OpenVR's events.
//
// The OpenVR client library is not linked: the bridge looks for
// libopenvr_api.so in its own folder by absolute path and binds its six
// functions. Without it no head-mounted display is present. The bridge takes
// no lock; the program serialises every call.
#include "openvr_bridge/ZEL_OpenVR_Manager_API.h"
#include "openvr_bridge/ZEL_OpenVR_Matrix.h"
#include "openvr_bridge/ZEL_OpenVR_Runtime.h"

#include <dlfcn.h>
#include <limits.h>

#include <cstring>
#include <new>

// Exports a C interface by name over OpenVR. Init loads the client library, fetches the three
// interfaces into globals and fills a heap-allocated state with projection and eye matrices. In a
// frame, fetching the view matrices waits for new poses, and the submit calls then pass the two
// images to the compositor. The matrix getters depend on the state and the submit and event calls
// on the interface pointers, so each export checks what it needs first and answers false or an
// error code when it is absent. Unload drops both, after which Init can start again.
#define ZEL_VR_EXPORT extern "C" __attribute__((visibility("default")))

// The three data words of the library.
ZEL_VR_EXPORT uint32_t VRSystem_Error_Initialization = ZEL_OpenVR_InitError_Unknown;
ZEL_VR_EXPORT int32_t VRSystem_D3D9AdapterIndex = -1;
ZEL_VR_EXPORT int32_t nZEL_OpenVR_Manager = 0;

namespace {

using namespace zelvr;

// The OpenVR client library's functions, bound once per process.
struct TOpenVRClientLibrary {
    // Set at the first load attempt, whatever its outcome, so a failure is remembered for the life
    // of the process.
    bool Tried = false;
    // Set only after all six functions are bound, so a non-null handle means each pointer below
    // can be called.
    void* Handle = nullptr;
    TVR_IsHmdPresent IsHmdPresent = nullptr;
    TVR_InitInternal2 InitInternal2 = nullptr;
    TVR_ShutdownInternal ShutdownInternal = nullptr;
    TVR_GetInitToken GetInitToken = nullptr;
    TVR_IsInterfaceVersionValid IsInterfaceVersionValid = nullptr;
    TVR_GetGenericInterface GetGenericInterface = nullptr;
};
TOpenVRClientLibrary g_openVRClient;

// The path of the client library beside this one, in Path (PATH_MAX bytes);
// false when this library's own path is not known as an absolute path.
bool openVRClientPath(char* Path) {
    // dladdr on a function of this library answers the path the library was loaded under. With
    // /opt/app/libZEL_OpenVR_Manager.so the last slash is at index 8, folderLength is 9, and the
    // 16-character client name follows, giving 25 characters and the terminator.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&openVRClientPath), &info) == 0 || !info.dli_fname) return false;
    const char* self = info.dli_fname;
    const char* slash = std::strrchr(self, '/');
    if (self[0] != '/' || !slash) return false;
    const size_t folderLength = size_t(slash - self) + 1;
    const size_t nameLength = std::strlen(ZEL_OPENVR_RUNTIME_LIBRARY_NAME);
    // Equality is refused too, because the terminator needs one more byte than the two lengths
    // together.
    if (folderLength + nameLength >= PATH_MAX) return false;
    std::memcpy(Path, self, folderLength);
    std::memcpy(Path + folderLength, ZEL_OPENVR_RUNTIME_LIBRARY_NAME, nameLength + 1);
    return true;
}

// T is deduced from the field being bound, so the cast takes the field's function type. dlsym
// checks the name only, so the alias in the runtime header must match the real signature.
template <typename T>
bool bindOpenVRClientFunction(void* Handle, const char* Name, T& Target) {
    Target = reinterpret_cast<T>(dlsym(Handle, Name));
    return Target != nullptr;
}

// Loads the client library beside the bridge by its absolute path (never
// through the search order); false when it or one of its functions is
// missing.
bool openVRClientLoaded() {
    TOpenVRClientLibrary& lib = g_openVRClient;
    if (lib.Tried) return lib.Handle != nullptr;
    lib.Tried = true;
    char path[PATH_MAX];
    if (!openVRClientPath(path)) return false;
    // RTLD_NOW makes an unresolved symbol fail here instead of at a later call; RTLD_LOCAL keeps
    // the client's symbols out of the lookups of libraries loaded afterwards.
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    if (!bindOpenVRClientFunction(handle, "VR_IsHmdPresent", lib.IsHmdPresent) ||
        !bindOpenVRClientFunction(handle, "VR_InitInternal2", lib.InitInternal2) ||
        !bindOpenVRClientFunction(handle, "VR_ShutdownInternal", lib.ShutdownInternal) ||
        !bindOpenVRClientFunction(handle, "VR_GetInitToken", lib.GetInitToken) ||
        !bindOpenVRClientFunction(handle, "VR_IsInterfaceVersionValid", lib.IsInterfaceVersionValid) ||
        !bindOpenVRClientFunction(handle, "VR_GetGenericInterface", lib.GetGenericInterface)) {
        dlclose(handle);
        // Pointers bound before the failure would dangle after dlclose, so the whole record is
        // reset. That clears Tried as well, which is why it is set again.
        lib = TOpenVRClientLibrary{};
        lib.Tried = true;
        return false;
    }
    lib.Handle = handle;
    return true;
}

// Process-wide interface pointers (null when absent).
IVRSystem* g_vrSystem = nullptr;
IVRCompositor* g_vrCompositor = nullptr;
IVRChaperone* g_vrChaperone = nullptr;

// The runtime context: interface pointers cached for the runtime's current
// init token; a new token clears them before use.
struct TOpenVRContext {
    uint32_t InitToken = 0;
    IVRCompositor* Compositor = nullptr;
};
TOpenVRContext g_openVRContext;

// Init calls this with the token of a fresh start, contextCompositor when it sees that the token
// has changed. Storing the token along with the cleared pointer lets the next comparison match.
void clearOpenVRContext(uint32_t InitToken) {
    g_openVRContext = TOpenVRContext{};
    g_openVRContext.InitToken = InitToken;
}

// Fetches the compositor on demand and reuses it while the init token stays the same. A failed
// fetch is stored as null, so the next call tries again.
IVRCompositor* contextCompositor() {
    if (!g_openVRClient.Handle) return nullptr;
    const uint32_t token = g_openVRClient.GetInitToken();
    if (token != g_openVRContext.InitToken) clearOpenVRContext(token);
    if (!g_openVRContext.Compositor) {
        int32_t error = 0;
        g_openVRContext.Compositor =
            static_cast<IVRCompositor*>(g_openVRClient.GetGenericInterface(cIVRCompositorVersion, &error));
        if (error != 0) g_openVRContext.Compositor = nullptr;
    }
    return g_openVRContext.Compositor;
}

// The library state, allocated by Init and freed by Unload.
struct TOpenVRBridgeState {
    // Zeroed at the start, so no pose counts as valid until the compositor has written one.
    TrackedDevicePose Poses[cMaxTrackedDeviceCount]{};
    // Holds the last valid pose of each device in the program's form. The record has no default
    // values of its own, so the constructor fills in the identity.
    ZEL_OpenVR_Matrix PoseMatrices[cMaxTrackedDeviceCount];
    ZEL_OpenVR_Matrix Head = MatrixIdentity();
    ZEL_OpenVR_Matrix EyeLeft = MatrixIdentity();
    ZEL_OpenVR_Matrix EyeRight = MatrixIdentity();
    ZEL_OpenVR_Matrix ProjectionLeft = MatrixIdentity();
    ZEL_OpenVR_Matrix ProjectionRight = MatrixIdentity();
    ZEL_OpenVR_Matrix CombinedLeft = MatrixIdentity();
    ZEL_OpenVR_Matrix CombinedRight = MatrixIdentity();
    ZEL_OpenVR_Matrix Reset = MatrixIdentity();
    // These planes serve the camera set-up in Init; GetEyeProjectionMatrixes replaces them with
    // the caller's.
    float NearPlane = 0.01f;
    float FarPlane = 100.0f;

    TOpenVRBridgeState() {
        for (ZEL_OpenVR_Matrix& m : PoseMatrices) m = MatrixIdentity();
    }
};
// Separate from g_vrSystem: an Init that finds no headset leaves the state allocated, and the
// matrix getters then answer true with matrices built from the identity.
TOpenVRBridgeState* g_openVRState = nullptr;

// Conversions of what the system answers; the identity without a system.
ZEL_OpenVR_Matrix projectionOf(int32_t Eye, float NearPlane, float FarPlane) {
    if (!g_vrSystem) return MatrixIdentity();
    return MatrixFromOpenVR44(g_vrSystem->GetProjectionMatrix(Eye, NearPlane, FarPlane));
}

ZEL_OpenVR_Matrix eyeToHeadOf(int32_t Eye) {
    if (!g_vrSystem) return MatrixIdentity();
    return MatrixFromOpenVR34(g_vrSystem->GetEyeToHeadTransform(Eye));
}

// Reads projections and eye offsets afresh and rebuilds six matrices. Each combined matrix applies
// the eye matrix first and the projection second, taking head space straight to clip space, so the
// eye offset is already inside it. An eye at x = -0.03 gives an eye matrix that shifts x by +0.03.
void setUpOpenVRCameras(TOpenVRBridgeState& S) {
    S.ProjectionLeft = projectionOf(cEyeLeft, S.NearPlane, S.FarPlane);
    S.ProjectionRight = projectionOf(cEyeRight, S.NearPlane, S.FarPlane);
    S.EyeLeft = MatrixAffineInverse(eyeToHeadOf(cEyeLeft));
    S.EyeRight = MatrixAffineInverse(eyeToHeadOf(cEyeRight));
    S.CombinedLeft = MatrixProduct(S.ProjectionLeft, S.EyeLeft);
    S.CombinedRight = MatrixProduct(S.ProjectionRight, S.EyeRight);
}

// WaitGetPoses blocks until the compositor releases the next frame, which paces the caller. A
// device whose pose is invalid keeps its previous matrix, so a short loss of tracking freezes the
// view instead of making it jump to the origin.
void updateOpenVRPoses(TOpenVRBridgeState& S) {
    if (!g_vrSystem || !g_vrCompositor) return;
    g_vrCompositor->WaitGetPoses(S.Poses, cMaxTrackedDeviceCount, nullptr, 0);
    for (uint32_t i = 0; i < cMaxTrackedDeviceCount; ++i)
        if (S.Poses[i].bPoseIsValid) S.PoseMatrices[i] = MatrixFromOpenVR34(S.Poses[i].mDeviceToAbsoluteTracking);
    // Device 0 is the headset. Its pose leads from head to tracking space, so the view needs the
    // inverse. A head at OpenVR (1, 2, 3) is stored as translation (1, 2, -3); after inversion and
    // the negated third column, the written translation is (-1, -2, 3), which brings the point (1,
    // 2, -3) to the origin.
    if (S.Poses[0].bPoseIsValid) {
        const ZEL_OpenVR_Matrix& pose = S.PoseMatrices[0];
        S.Head = MatrixIsAffine(pose) ? MatrixAffineInverse(pose) : MatrixGeneralInverse(pose);
    }
}

void resetOpenVRZeroPose(TOpenVRBridgeState& S) {
    S.Reset = MatrixAffineInverse(MatrixNegateThirdColumn(MatrixIdentity()));
    if (g_vrChaperone) g_vrChaperone->ResetZeroPose(cTrackingUniverseSeated);
}

// Copies the caller's two records into the layout the runtime reads. Both local records live only
// for the duration of the Submit call. The null bounds select the whole image, and the
// compositor's error number is passed back unchanged, 0 meaning success.
uint32_t submitOpenVREye(IVRCompositor* Compositor, int32_t Eye, const ZEL_OpenVR_EyeImage* Image,
                         const ZEL_OpenVR_Queue* Queue) {
    if (!Image || !Queue) return ZEL_OpenVR_SubmitError_InvalidTexture;
    VRVulkanTextureData data{};
    data.m_nImage = Image->Image;
    data.m_pDevice = Queue->Device;
    data.m_pPhysicalDevice = Queue->PhysicalDevice;
    data.m_pInstance = Queue->Instance;
    data.m_pQueue = Queue->Queue;
    data.m_nQueueFamilyIndex = Queue->QueueFamilyIndex;
    data.m_nWidth = Image->Width;
    data.m_nHeight = Image->Height;
    data.m_nFormat = Image->Format;
    data.m_nSampleCount = Image->SampleCount;
    const VRTexture texture{&data, cTextureTypeVulkan, cColorSpaceGamma};
    return uint32_t(Compositor->Submit(Eye, &texture, nullptr, cSubmitDefault));
}

// A null target is skipped, so a caller may ask for one eye only. The stored matrix keeps its
// sign; the negation applies to the copy.
void writeNegated(ZEL_OpenVR_Matrix* Target, const ZEL_OpenVR_Matrix& M) {
    if (Target) *Target = MatrixNegateThirdColumn(M);
}

// Needs a non-null g_vrSystem, which both callers have checked. The acknowledgement tells the
// runtime that the application is exiting; ending the program remains the caller's task.
bool acknowledgeOpenVRQuit(uint32_t EventType) {
    if (EventType != ZEL_OpenVR_Event_Quit && EventType != ZEL_OpenVR_Event_DriverRequestedQuit) return false;
    g_vrSystem->AcknowledgeQuit_Exiting();
    return true;
}

}  // namespace

ZEL_VR_EXPORT bool ZEL_OpenVR_Unload();

// Creates the state, starts the runtime, then fetches the system, compositor and chaperone
// interfaces. It answers true only with all three present or when OpenVR is already running.
ZEL_VR_EXPORT bool ZEL_OpenVR_Init(uint32_t** Error, uint32_t* Width, uint32_t* Height) {
    // Set before anything can fail, so the caller can read the reason after a false result. It
    // points at a library global, which the caller must not free.
    if (Error) *Error = &VRSystem_Error_Initialization;
    if (!g_openVRState) {
        // The nothrow form turns lack of memory into a false result, so no exception crosses the C
        // interface.
        g_openVRState = new (std::nothrow) TOpenVRBridgeState;
        if (!g_openVRState) return false;
        resetOpenVRZeroPose(*g_openVRState);
    }
    // A repeated call while OpenVR runs ends here without a second start. Width and Height are not
    // written on this path; UpdateWantedSize answers the current size.
    if (g_vrSystem && VRSystem_Error_Initialization == ZEL_OpenVR_InitError_None) {
        VRSystem_Error_Initialization = ZEL_OpenVR_InitError_None;
        return true;
    }
    // No client library beside the bridge: no headset can be present.
    if (!openVRClientLoaded() || !g_openVRClient.IsHmdPresent()) {
        VRSystem_Error_Initialization = ZEL_OpenVR_InitError_HmdNotFound;
        return false;
    }
    int32_t error = 0;
    const uint32_t token = g_openVRClient.InitInternal2(&error, cApplicationScene, nullptr);
    clearOpenVRContext(token);
    IVRSystem* system = nullptr;
    if (error == 0) {
        if (!g_openVRClient.IsInterfaceVersionValid(cIVRSystemVersion)) {
            // The runtime has already started at this point, so it is shut down before the failure
            // is reported.
            g_openVRClient.ShutdownInternal();
            VRSystem_Error_Initialization = ZEL_OpenVR_InitError_InterfaceNotFound;
            g_vrSystem = nullptr;
            return false;
        }
        system = static_cast<IVRSystem*>(g_openVRClient.GetGenericInterface(cIVRSystemVersion, &error));
    }
    VRSystem_Error_Initialization = uint32_t(error);
    g_vrSystem = system;
    if (!g_vrSystem) return false;
    if (error == 0) {
        // Kept apart from the init error: compositor and chaperone are judged by their pointers.
        // If one is missing, Unload below leaves the error word at Unknown.
        int32_t interfaceError = 0;
        g_vrCompositor =
            static_cast<IVRCompositor*>(g_openVRClient.GetGenericInterface(cIVRCompositorVersion, &interfaceError));
        if (g_vrSystem)
            g_vrChaperone =
                static_cast<IVRChaperone*>(g_openVRClient.GetGenericInterface(cIVRChaperoneVersion, &interfaceError));
        if (g_vrSystem && g_vrCompositor && g_vrChaperone) {
            uint32_t width = 0, height = 0;
            g_vrSystem->GetRecommendedRenderTargetSize(&width, &height);
            if (Width) *Width = width;
            if (Height) *Height = height;
            g_vrCompositor->SetTrackingSpace(cTrackingUniverseSeated);
            // Fills the raw poses only. The head matrix stays the identity until
            // GetEyeViewMatrixes converts a pose.
            g_vrCompositor->WaitGetPoses(g_openVRState->Poses, cMaxTrackedDeviceCount, nullptr, 0);
            setUpOpenVRCameras(*g_openVRState);
            return true;
        }
    }
    ZEL_OpenVR_Unload();
    return false;
}

// May be called repeatedly or without a successful Init. The client library stays loaded, so a
// later Init reuses its bound functions. When no system was running, the error word keeps the
// reason of the last failed Init.
ZEL_VR_EXPORT bool ZEL_OpenVR_Unload() {
    delete g_openVRState;
    g_openVRState = nullptr;
    if (g_vrSystem) {
        // Shutting the runtime down ends the life of its interfaces, so the three pointers are
        // cleared with it.
        g_openVRClient.ShutdownInternal();
        g_vrSystem = nullptr;
        g_vrCompositor = nullptr;
        g_vrChaperone = nullptr;
        VRSystem_Error_Initialization = ZEL_OpenVR_InitError_Unknown;
    }
    return true;
}

// Submits left, then right, and stops at the first error. The hand-off, which lets the compositor
// start its work at once, follows only when both eyes were accepted.
ZEL_VR_EXPORT uint32_t ZEL_OpenVR_CompositorSubmitEyes(const ZEL_OpenVR_EyeImage* Left,
                                                       const ZEL_OpenVR_EyeImage* Right,
                                                       const ZEL_OpenVR_Queue* Queue) {
    IVRCompositor* compositor = contextCompositor();
    if (!compositor) return ZEL_OpenVR_SubmitError_NoCompositor;
    uint32_t result = submitOpenVREye(compositor, cEyeLeft, Left, Queue);
    if (result != 0) return result;
    result = submitOpenVREye(compositor, cEyeRight, Right, Queue);
    if (result != 0) return result;
    compositor->PostPresentHandoff();
    return 0;
}

// Uses the compositor pointer fetched by Init, not the token-checked one of CompositorSubmitEyes.
ZEL_VR_EXPORT uint32_t ZEL_OpenVR_CompositorSubmitEye_Left(const ZEL_OpenVR_EyeImage* Eye,
                                                           const ZEL_OpenVR_Queue* Queue) {
    if (!g_vrCompositor) return ZEL_OpenVR_SubmitError_NoCompositor;
    return submitOpenVREye(g_vrCompositor, cEyeLeft, Eye, Queue);
}

ZEL_VR_EXPORT uint32_t ZEL_OpenVR_CompositorSubmitEye_Right(const ZEL_OpenVR_EyeImage* Eye,
                                                            const ZEL_OpenVR_Queue* Queue) {
    if (!g_vrCompositor) return ZEL_OpenVR_SubmitError_NoCompositor;
    return submitOpenVREye(g_vrCompositor, cEyeRight, Eye, Queue);
}

// Drains the queue and discards the event types after the quit check. A caller that must see the
// quit event itself uses ProcessMessage.
ZEL_VR_EXPORT bool ZEL_OpenVR_ProcessMessages() {
    if (!g_vrSystem) return false;
    bool any = false;
    VREvent event{};
    while (g_vrSystem->PollNextEvent(&event, sizeof(event))) {
        any = true;
        acknowledgeOpenVRQuit(event.eventType);
    }
    return any;
}

ZEL_VR_EXPORT bool ZEL_OpenVR_ProcessMessage(uint32_t* EventType) {
    // Cleared first, so both false results below leave 0 in the output.
    if (EventType) *EventType = 0;
    if (!g_vrSystem) return false;
    VREvent event{};
    if (!g_vrSystem->PollNextEvent(&event, sizeof(event))) return false;
    if (EventType) *EventType = event.eventType;
    acknowledgeOpenVRQuit(event.eventType);
    return true;
}

// Asks the runtime on each call, so a changed recommendation is seen. On false the outputs keep
// their old contents.
ZEL_VR_EXPORT bool ZEL_OpenVR_UpdateWantedSize(uint32_t* Width, uint32_t* Height) {
    if (!g_vrSystem) return false;
    uint32_t width = 0, height = 0;
    g_vrSystem->GetRecommendedRenderTargetSize(&width, &height);
    if (Width) *Width = width;
    if (Height) *Height = height;
    return true;
}

// Blocks in the pose wait, so each call costs up to a frame. Both outputs receive the same head
// matrix, because the offset between the eyes sits in the combined projection matrices.
ZEL_VR_EXPORT bool ZEL_OpenVR_GetEyeViewMatrixes(ZEL_OpenVR_Matrix* Left, ZEL_OpenVR_Matrix* Right,
                                                 float /*PredictedSecondsToPhotons*/) {
    if (!g_openVRState) return false;
    updateOpenVRPoses(*g_openVRState);
    writeNegated(Left, g_openVRState->Head);
    writeNegated(Right, g_openVRState->Head);
    return true;
}

// Stores the planes and rebuilds the cameras on each call, which also refreshes what
// GetEyeToHeadMatrixes answers. The negation on writing undoes the one made when the projection
// was converted, so clip-space z has OpenVR's sign again.
ZEL_VR_EXPORT bool ZEL_OpenVR_GetEyeProjectionMatrixes(ZEL_OpenVR_Matrix* Left, ZEL_OpenVR_Matrix* Right,
                                                       float NearPlane, float FarPlane) {
    if (!g_openVRState) return false;
    g_openVRState->NearPlane = NearPlane;
    g_openVRState->FarPlane = FarPlane;
    setUpOpenVRCameras(*g_openVRState);
    writeNegated(Left, g_openVRState->CombinedLeft);
    writeNegated(Right, g_openVRState->CombinedRight);
    return true;
}

ZEL_VR_EXPORT bool ZEL_OpenVR_GetEyeToHeadMatrixes(ZEL_OpenVR_Matrix* Left, ZEL_OpenVR_Matrix* Right) {
    if (!g_openVRState) return false;
    writeNegated(Left, g_openVRState->EyeLeft);
    writeNegated(Right, g_openVRState->EyeRight);
    return true;
}

// Matrices already stored do not move; the new zero pose shows in the poses of the next
// GetEyeViewMatrixes call.
ZEL_VR_EXPORT bool ZEL_OpenVR_ResetEyeMatrixes() {
    if (!g_openVRState) return false;
    resetOpenVRZeroPose(*g_openVRState);
    return true;
}

ZEL_VR_EXPORT int32_t fnZEL_OpenVR_Manager() { return 42; }
