#pragma once
// The OpenVR manager: the program's side of the OpenVR bridge library. It
// loads the library by its absolute path when VR output is started, binds
// its twelve functions by name, starts OpenVR, keeps the eye matrices the
// renderer draws with, submits the two eye images of a frame, pumps OpenVR
// events for the renderer's idle action and unloads the library again.
// Every call into the library runs under the manager's re-entrant lock, so
// the render thread and the main thread can both use it.

#include "openvr_bridge/ZEL_OpenVR_Manager_API.h"

#include <QString>

#include <cstdint>
#include <mutex>

// The library file the program loads from its own folder.
QString ZEL_OpenVR_Dll_DefaultPath();

// Unit-level binding (one per process): true when the library is loaded and
// its init function bound.
bool ZEL_OpenVR_Dll_IsLoaded();
// Loads the library from that absolute path and binds the twelve names in
// their binding order. ErrorText is "OK" on success, otherwise the reason
// (the load failure with the system's text, or the first missing name).
bool ZEL_OpenVR_Dll_Load(QString& ErrorText, const QString& LibraryPath);
// Calls the library's unload function, forgets the bindings and unmaps it.
void ZEL_OpenVR_Dll_Unload();

class TZEL_OpenVR_Manager {
public:
    // LibraryPath: the bridge's absolute file name (empty: beside the program).
    explicit TZEL_OpenVR_Manager(const QString& LibraryPath = QString());
    ~TZEL_OpenVR_Manager();
    TZEL_OpenVR_Manager(const TZEL_OpenVR_Manager&) = delete;
    TZEL_OpenVR_Manager& operator=(const TZEL_OpenVR_Manager&) = delete;

    bool Active();
    uint32_t GetZEL_OpenVR_InitError();
    bool Init_VR();
    bool Release_VR(bool SetQuited);
    bool ProcessMessage(uint32_t& EventType);
    bool ProcessMessages();
    bool UpdateWantedSize(uint32_t CompareToWidth, uint32_t CompareToHeight);
    bool UpdateEyeProjectionMatrixes(float NearPlane, float FarPlane);
    bool UpdateEyeViewMatrixes(bool Reset_UpdateEyeViewMatrixes_CalledForThisFrame,
                               const float* fPredictedSecondsToPhotonsFromNow);
    // A copy of both eyes' projections and views as the last updates left
    // them, taken under the manager's lock (the render thread may update
    // them meanwhile); false, and nothing copied, while VR is not active.
    bool EyeMatrixes(ZEL_OpenVR_Matrix (&Projection)[2], ZEL_OpenVR_Matrix (&View)[2]);
    // Callers check Active first.
    bool ResetEyeViewMatrixes();
    // 0 = success; callers check Active first.
    int32_t SubmitEyes(const ZEL_OpenVR_EyeImage* Left, const ZEL_OpenVR_EyeImage* Right,
                       const ZEL_OpenVR_Queue* Queue);
    bool OpenVRQuited();
    void SetOpenVRQuited(bool Value);
    QString LastHintStr();
    const QString& LibraryPath() const { return FLibraryPath; }
    // One line on the manager's state for the renderer's start-up log.
    QString StateText();

    uint32_t ZEL_OpenVR_WantedWidth = 0, ZEL_OpenVR_WantedHeight = 0;
    int32_t ZEL_OpenVR_Windowed_Top = 0, ZEL_OpenVR_Windowed_Left = 0;
    uint32_t ZEL_OpenVR_Windowed_Width = 0, ZEL_OpenVR_Windowed_Height = 0;
    ZEL_OpenVR_Matrix ZEL_OpenVR_EyeToHeadMatrix_LeftEye{}, ZEL_OpenVR_EyeToHeadMatrix_RightEye{};
    ZEL_OpenVR_Matrix ZEL_OpenVR_ProjectionMatrix_LeftEye{}, ZEL_OpenVR_ProjectionMatrix_RightEye{};
    ZEL_OpenVR_Matrix ZEL_OpenVR_ViewMatrix_LeftEye{}, ZEL_OpenVR_ViewMatrix_RightEye{};
    float FSeconds_FromUpdateEyeMatrixes_ToSubmit = 0;

private:
    void Hint(const QString& Text);

    // Guards the library binding, the session and the eye matrices. Recursive: Init_VR calls
    // Active and UpdateEyeProjectionMatrixes, Release_VR calls SetOpenVRQuited, under it.
    std::recursive_mutex FAccessCS;
    QString FLibraryPath;
    uint32_t* FZEL_OpenVR_InitError = nullptr;
    bool FOpenVRQuited = false;
    QString FLastHintStr;
    bool FUpdateEyeViewMatrixes_CalledForThisFrame = false;
    int64_t FMikroSeconds_UpdateEyeMatrixes_Reset = 0;
    int64_t FMikroSeconds_UpdateEyeMatrixes = 0;
    int64_t FMikroSeconds_Submit = 0;
};
