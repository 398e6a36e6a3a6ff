// A stand-in for the OpenVR bridge library: the twelve functions the
// program binds, recording each call, with a headset whose answers the test
// sets through the FakeBridge_ functions. Built without the reset function
// (ZEL_FAKE_BRIDGE_WITHOUT_RESET) it checks the binding's missing-name path.

#include "openvr_bridge/ZEL_OpenVR_Manager_API.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <string>

namespace {

// Each ZEL_OpenVR_ function first appends its name, and in some cases its arguments, to one shared
// text, then answers from the same state object. The FakeBridge_ functions set those answers
// beforehand and read the text back, so a test can compare a whole sequence such as "Init;Unload;"
// in one go. The state belongs to the loaded library, not to a session: Init and Unload leave it
// as it is, and FakeBridge_Reset alone returns it to the defaults.
struct TFakeBridgeState {
    std::string Calls;
    uint32_t InitError = 0;
    bool InitResult = true;
    uint32_t Width = 1852, Height = 2056;
    std::deque<uint32_t> Events;
    uint32_t SubmitResult = 0;
    float LastPredicted = -1;
};

TFakeBridgeState& fakeState() {
    static TFakeBridgeState state;
    return state;
}

// The render thread calls in while the test reads the record.
std::mutex& fakeCallsLock() {
    // Not recursive: code that already holds it must not call fakeCall, which takes it again.
    static std::mutex lock;
    return lock;
}

void fakeCall(const std::string& Text) {
    std::lock_guard guard(fakeCallsLock());
    fakeState().Calls += Text;
    // The semicolon ends each entry, so calls stay separable and their order can be compared as
    // text.
    fakeState().Calls += ';';
}

// A matrix whose elements are Base + index.
void fakeMatrix(ZEL_OpenVR_Matrix* M, float Base) {
    // Callers pass bases 100 apart, so a value names both matrix and element: 215 is element 15 of
    // the right projection (200 + 15).
    for (int i = 0; i < 16; ++i) M->m[i] = Base + float(i);
}

}  // namespace

extern "C" {

// A copy of the record, valid on the calling thread until its next call.
__attribute__((visibility("default"))) const char* FakeBridge_Calls() {
    // The pointer must outlast the guard. One into Calls itself could dangle as soon as another
    // thread appends and the string reallocates.
    static thread_local std::string copy;
    std::lock_guard guard(fakeCallsLock());
    copy = fakeState().Calls;
    return copy.c_str();
}
__attribute__((visibility("default"))) void FakeBridge_Reset(bool InitResult, uint32_t InitError) {
    std::lock_guard guard(fakeCallsLock());
    // Assigning in place drops the record, queued events, size and submit result but keeps the
    // object's address, so the error pointer handed out by Init stays valid and sees the new
    // value.
    fakeState() = TFakeBridgeState();
    fakeState().InitResult = InitResult;
    fakeState().InitError = InitError;
}
__attribute__((visibility("default"))) void FakeBridge_SetSize(uint32_t Width, uint32_t Height) {
    fakeState().Width = Width;
    fakeState().Height = Height;
}
__attribute__((visibility("default"))) void FakeBridge_QueueEvent(uint32_t Type) { fakeState().Events.push_back(Type); }
__attribute__((visibility("default"))) void FakeBridge_SetSubmitResult(uint32_t Result) {
    fakeState().SubmitResult = Result;
}

// The error is returned as a pointer into the state, so a caller that keeps it sees later changes,
// such as a quit event, without another call. All outputs are written even when the result is
// false, which lets a failed start report its code.
__attribute__((visibility("default"))) bool ZEL_OpenVR_Init(uint32_t** Error, uint32_t* Width, uint32_t* Height) {
    fakeCall("Init");
    *Error = &fakeState().InitError;
    *Width = fakeState().Width;
    *Height = fakeState().Height;
    return fakeState().InitResult;
}
__attribute__((visibility("default"))) bool ZEL_OpenVR_Unload() {
    // Only recorded: the text survives, so "Unload;" can still be read while the library stays
    // mapped.
    fakeCall("Unload");
    return true;
}
__attribute__((visibility("default"))) uint32_t ZEL_OpenVR_CompositorSubmitEyes(const ZEL_OpenVR_EyeImage* Left,
                                                                                const ZEL_OpenVR_EyeImage* Right,
                                                                                const ZEL_OpenVR_Queue*) {
    // A null eye is recorded as image 0; images 7 and 8 give "SubmitEyes 7 8;".
    fakeCall("SubmitEyes " + std::to_string(Left ? Left->Image : 0) + " " + std::to_string(Right ? Right->Image : 0));
    return fakeState().SubmitResult;
}
__attribute__((visibility("default"))) uint32_t ZEL_OpenVR_CompositorSubmitEye_Left(const ZEL_OpenVR_EyeImage*,
                                                                                    const ZEL_OpenVR_Queue*) {
    fakeCall("SubmitEye_Left");
    return 0;
}
__attribute__((visibility("default"))) uint32_t ZEL_OpenVR_CompositorSubmitEye_Right(const ZEL_OpenVR_EyeImage*,
                                                                                     const ZEL_OpenVR_Queue*) {
    fakeCall("SubmitEye_Right");
    return 0;
}
// A quit event turns the init error to "unknown", as the bridge does.
__attribute__((visibility("default"))) bool ZEL_OpenVR_ProcessMessages() {
    fakeCall("ProcessMessages");
    // Taken before the queue is emptied below, otherwise the answer would always be false.
    const bool any = !fakeState().Events.empty();
    for (uint32_t type : fakeState().Events)
        if (type == ZEL_OpenVR_Event_Quit || type == ZEL_OpenVR_Event_DriverRequestedQuit)
            fakeState().InitError = ZEL_OpenVR_InitError_Unknown;
    fakeState().Events.clear();
    return any;
}
__attribute__((visibility("default"))) bool ZEL_OpenVR_ProcessMessage(uint32_t* EventType) {
    // Hands out one event per call, oldest first, and unlike ProcessMessages leaves the init error
    // alone even for a quit event. With 105 queued, the first call gives 105 and true, the next 0
    // and false.
    fakeCall("ProcessMessage");
    if (fakeState().Events.empty()) {
        *EventType = 0;
        return false;
    }
    *EventType = fakeState().Events.front();
    fakeState().Events.pop_front();
    return true;
}
__attribute__((visibility("default"))) bool ZEL_OpenVR_UpdateWantedSize(uint32_t* Width, uint32_t* Height) {
    fakeCall("UpdateWantedSize");
    *Width = fakeState().Width;
    *Height = fakeState().Height;
    return true;
}
__attribute__((visibility("default"))) bool ZEL_OpenVR_GetEyeProjectionMatrixes(ZEL_OpenVR_Matrix* Left,
                                                                                ZEL_OpenVR_Matrix* Right,
                                                                                float NearPlane, float FarPlane) {
    // The near plane is cut to three characters and the far plane to a whole number: 0.1 and 100
    // are recorded as "0.1 100".
    fakeCall("GetEyeProjectionMatrixes " + std::to_string(NearPlane).substr(0, 3) + " " +
             std::to_string(int(FarPlane)));
    fakeMatrix(Left, 100);
    fakeMatrix(Right, 200);
    return true;
}
__attribute__((visibility("default"))) bool ZEL_OpenVR_GetEyeToHeadMatrixes(ZEL_OpenVR_Matrix* Left,
                                                                            ZEL_OpenVR_Matrix* Right) {
    fakeCall("GetEyeToHeadMatrixes");
    fakeMatrix(Left, 300);
    fakeMatrix(Right, 400);
    return true;
}
__attribute__((visibility("default"))) bool ZEL_OpenVR_GetEyeViewMatrixes(ZEL_OpenVR_Matrix* Left,
                                                                          ZEL_OpenVR_Matrix* Right, float Predicted) {
    // Seconds are recorded as whole milliseconds, so 0.011 appears as 11 and no float formatting
    // enters the comparison.
    fakeCall("GetEyeViewMatrixes " + std::to_string(int(Predicted * 1000)));
    fakeMatrix(Left, 500);
    // Same base as the left eye: both get one head view, while the eyes differ in the eye-to-head
    // matrices.
    fakeMatrix(Right, 500);
    return true;
}
#ifndef ZEL_FAKE_BRIDGE_WITHOUT_RESET
__attribute__((visibility("default"))) bool ZEL_OpenVR_ResetEyeMatrixes() {
    fakeCall("ResetEyeMatrixes");
    return true;
}
#endif
}
