#pragma once
// The DLSS manager and its instances: NGX initialised for the renderer's
// device through the renderer-tools library, one instance per upscaled
// output size (its quality modes' render sizes, its feature and the
// per-frame evaluation), every NGX call serialised by the manager's
// re-entrant lock, every result logged with its NGX name. Where NGX is not
// available every instance operation answers E_NOINTERFACE and no DLSS
// mode is offered.

#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"

#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <mutex>

enum TNVSDK_NGX_PerfQuality_Value : int32_t {
    NVSDK_NGX_PerfQuality_Value_MaxPerf = 0,
    NVSDK_NGX_PerfQuality_Value_Balanced = 1,
    NVSDK_NGX_PerfQuality_Value_MaxQuality = 2,
    NVSDK_NGX_PerfQuality_Value_UltraPerformance = 3,
    NVSDK_NGX_PerfQuality_Value_UltraQuality = 4
};
extern const char* const cNVSDK_NGX_PerfQuality_Names[5];

struct TZEL_Renderer_DLSS_PerfQualitySettings {
    uint32_t RenderOptimalWidth = 0, RenderOptimalHeight = 0;
    uint32_t RenderMaxWidth = 0, RenderMaxHeight = 0;
    uint32_t RenderMinWidth = 0, RenderMinHeight = 0;
    float Sharpness = 0;
    bool Allowed = false;
    bool Allowed_Dynamic = false;
};

class TZEL_Renderer_DLSS_Manager;

class TZEL_Renderer_DLSS_Instance {
public:
    explicit TZEL_Renderer_DLSS_Instance(TZEL_Renderer_DLSS_Manager* Manager);
    ~TZEL_Renderer_DLSS_Instance();
    TZEL_Renderer_DLSS_Instance(const TZEL_Renderer_DLSS_Instance&) = delete;
    TZEL_Renderer_DLSS_Instance& operator=(const TZEL_Renderer_DLSS_Instance&) = delete;

    void Reset(bool DoReleaseParams, bool DoReleaseFeature);
    // The render sizes of the five quality values for that output size;
    // releases a feature made before.
    HRESULT DLSS_QueryOptimalSettings(uint32_t OutputWidth, uint32_t OutputHeight);
    // Creates the feature for a quality value; a feature still alive is
    // released first.
    HRESULT DLSS_CreateFeature(void* CommandList, TNVSDK_NGX_PerfQuality_Value PerfQualityValue, float InputScaling,
                               int32_t ContentIsHDR, bool DepthInverted, float DepthScale, bool EnableSharpening,
                               bool EnableAutoExposure);
    HRESULT DLSS_EvaluateFeature(void* CommandList, void* OutputColorResource, void* InputColorResource,
                                 void* motionVectorsResource, void* depthResource, void* exposureResource,
                                 uint32_t inWidth, uint32_t inHeight, bool bResetAccumulation, float flSharpness,
                                 float jitterOffset_X, float jitterOffset_Y, float mVScale_X, float mVScale_Y);
    TZEL_Renderer_DLSS_PerfQualitySettings* GetPerfQualitySettings(TNVSDK_NGX_PerfQuality_Value Index) {
        return &FPerfQualitySettings[size_t(Index)];
    }
    TZEL_Renderer_DLSS_PerfQualitySettings* PerfQualitySettingsCurrent() {
        return GetPerfQualitySettings(FPerfQualityValue);
    }
    const QString& InstanceID() const { return FInstanceID; }
    const QString& InstanceName() const { return FInstanceName; }
    uint32_t InputWidth() const { return FInputWidth; }
    uint32_t InputHeight() const { return FInputHeight; }
    uint32_t OutputWidth() const { return FOutputWidth; }
    uint32_t OutputHeight() const { return FOutputHeight; }
    float InputScaling() const { return FInputScaling; }
    bool HasFeature() const { return FpNGX_Feature != nullptr; }

private:
    friend class TZEL_Renderer_DLSS_Manager;
    QString Prefix(const char* Operation) const;
    void Hint(const QString& Text);

    TZEL_Renderer_DLSS_Manager* FAssigned_DLSS_Manager;
    QString FInstanceID;
    QString FInstanceName;
    void* FpNGX_Params = nullptr;
    void* FpNGX_Feature = nullptr;
    std::array<TZEL_Renderer_DLSS_PerfQualitySettings, 5> FPerfQualitySettings{};
    uint32_t FInputWidth = 0, FInputHeight = 0;
    TNVSDK_NGX_PerfQuality_Value FPerfQualityValue = NVSDK_NGX_PerfQuality_Value_MaxPerf;
    float FInputScaling = 0;
    int32_t FContentIsHDR = 0;
    bool FDepthInverted = false;
    float FDepthScale = 0;
    bool FEnableSharpening = false;
    bool FEnableAutoExposure = false;
    uint32_t FOutputWidth = 0, FOutputHeight = 0;
};

class TZEL_Renderer_DLSS_Manager {
public:
    TZEL_Renderer_DLSS_Manager() = default;
    ~TZEL_Renderer_DLSS_Manager();

    // NGX for that device, with the program's folder as its data path.
    bool DLSS_Init(void* InDevice, const QString& InApplicationDataPath);
    // Shuts NGX down when it is available (no lock of its own).
    void DLSS_Release();
    void Enter() { FAccessCS.lock(); }
    void Leave() { FAccessCS.unlock(); }
    bool Instance_Create(TZEL_Renderer_DLSS_Instance*& DLSS_Instance, const QString& InstanceName);
    bool Instance_FreeAndNil(TZEL_Renderer_DLSS_Instance*& DLSS_Instance);
    bool GetInstanceByID(TZEL_Renderer_DLSS_Instance*& DLSS_Instance, const QString& InstanceID);
    bool GetInstanceByIndx(TZEL_Renderer_DLSS_Instance*& DLSS_Instance, int32_t Index);
    QString NVSDK_NGX_ErrorMessage(uint32_t NVSDK_NGX_Result);
    bool Nv_DLSS_Available() const { return FnvSDK_NGX_Available; }
    bool DLSS_Active() const { return FDLSS_Active; }
    const QString& LastHintStr() const { return FLastHintStr; }
    void Hint(const QString& Text);

private:
    // Guards the instances, the library state and the instances' features (Enter/Leave). Recursive:
    // Instance_FreeAndNil deletes an instance under it, whose Reset takes it again.
    std::recursive_mutex FAccessCS;
    QString FLastHintStr;
    bool FnvSDK_NGX_Available = false;
    void* FnvSDK_NGX_mDevice = nullptr;
    bool FDLSS_Active = false;
    int32_t FActualInstanceID = 0;
    // Sorted by ID text; the list owns its instances.
    std::map<QString, TZEL_Renderer_DLSS_Instance*> FInstances;
};
