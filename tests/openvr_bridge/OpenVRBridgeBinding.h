/*
 * Opens the library in the constructor, resolves each export into a typed function pointer and
 * closes the library in the destructor. Callers check Missing before using the pointers, because a
 * failed load or lookup is reported there and not thrown.
 */
#pragma once
// Loads a built OpenVR bridge library by its absolute path and binds its
// twelve functions by name in the program's binding order, as the program's
// OpenVR manager does.

#include "openvr_bridge/ZEL_OpenVR_Manager_API.h"

#include <dlfcn.h>

#include <string>

struct TOpenVRBridgeBinding {
    void* Handle = nullptr;
    // The first name that could not be bound, empty when all twelve were.
    std::string Missing;
    TZEL_OpenVR_Init Init = nullptr;
    TZEL_OpenVR_Unload Unload = nullptr;
    TZEL_OpenVR_CompositorSubmitEyes SubmitEyes = nullptr;
    TZEL_OpenVR_CompositorSubmitEye SubmitLeft = nullptr;
    TZEL_OpenVR_CompositorSubmitEye SubmitRight = nullptr;
    TZEL_OpenVR_ProcessMessages ProcessMessages = nullptr;
    TZEL_OpenVR_ProcessMessage ProcessMessage = nullptr;
    TZEL_OpenVR_UpdateWantedSize UpdateWantedSize = nullptr;
    TZEL_OpenVR_GetEyeProjectionMatrixes GetEyeProjectionMatrixes = nullptr;
    TZEL_OpenVR_GetEyeToHeadMatrixes GetEyeToHeadMatrixes = nullptr;
    TZEL_OpenVR_GetEyeViewMatrixes GetEyeViewMatrixes = nullptr;
    TZEL_OpenVR_ResetEyeMatrixes ResetEyeMatrixes = nullptr;

    explicit TOpenVRBridgeBinding(const std::string& Path) {
        // RTLD_NOW resolves the library's undefined functions at load, so an unresolved one fails
        // here and not at a later call.
        Handle = dlopen(Path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!Handle) {
            Missing = std::string("dlopen: ") + dlerror();
            return;
        }
        // The order must match cZEL_OpenVR_BoundExports entry for entry: the casts drop the
        // function types, so two swapped lines would compile and bind the wrong functions.
        void** targets[12] = {
            reinterpret_cast<void**>(&Init),
            reinterpret_cast<void**>(&Unload),
            reinterpret_cast<void**>(&SubmitEyes),
            reinterpret_cast<void**>(&SubmitLeft),
            reinterpret_cast<void**>(&SubmitRight),
            reinterpret_cast<void**>(&ProcessMessages),
            reinterpret_cast<void**>(&ProcessMessage),
            reinterpret_cast<void**>(&UpdateWantedSize),
            reinterpret_cast<void**>(&GetEyeProjectionMatrixes),
            reinterpret_cast<void**>(&GetEyeToHeadMatrixes),
            reinterpret_cast<void**>(&GetEyeViewMatrixes),
            reinterpret_cast<void**>(&ResetEyeMatrixes),
        };
        for (int i = 0; i < 12; ++i) {
            *targets[i] = dlsym(Handle, cZEL_OpenVR_BoundExports[i]);
            if (!*targets[i]) {
                Missing = cZEL_OpenVR_BoundExports[i];
                // Stops at the first failure: if index 3 is missing, Init, Unload and SubmitEyes
                // stay bound and the rest remain null.
                return;
            }
        }
    }
    ~TOpenVRBridgeBinding() {
        if (Handle) dlclose(Handle);
    }
    // A copy would share Handle and close it a second time.
    TOpenVRBridgeBinding(const TOpenVRBridgeBinding&) = delete;
    TOpenVRBridgeBinding& operator=(const TOpenVRBridgeBinding&) = delete;

    // T is not checked against the export, so the caller must name its real type; an unknown name
    // gives null.
    template <typename T>
    T* Data(const char* Name) const {
        return static_cast<T*>(dlsym(Handle, Name));
    }
};
