/*
 * Holds the types and shared tables of the renderer's process-wide set-up. A
 * TQMX_Renderer_AntialiasingMode joins a name and a type with the sample count and DLSS settings
 * that go with it; AntialiasingModes_Add builds one and appends it to GlobalAntialiasingModes. The
 * globals carry their intended values only after Renderer_GlobalStartup has succeeded, and
 * Renderer_GlobalShutdown empties the mode table again. Calling AntialiasingModes_Init on its own
 * appends a further set of modes to whatever is there.
 */
#pragma once
// The renderer's global start-up and shutdown: the renderer-tools library
// check, the anti-aliasing mode table, the modifier ID tables and the
// process-wide defaults that devices, commands and editors copy.

#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "services/WindowLayerServices.h"

#include <QString>

#include <functional>
#include <vector>

enum TQMX_Renderer_AntialiasingSettingType : int32_t { ast_None, ast_MSAA, ast_DLSS, ast_MSAA_DLSS };
// The anti-aliasing the heads of a frame draw with.
enum TQMX_RenderingBackbufferAATecToUse : int32_t { baattuNative, baattuMSAA, baattuDLSS };
// The numbers do not rise with quality: DLSSt_MaxQuality is 3 and DLSSt_UltraPerformance is 4, so
// compare by name and not with < or >.
enum TQMX_Renderer_DLSS_Type : int32_t {
    DLSSt_Auto,
    DLSSt_MaxPerf,
    DLSSt_Balanced,
    DLSSt_MaxQuality,
    DLSSt_UltraPerformance,
    DLSSt_UltraQuality
};

// The defaults of 1 and 0 describe plain rendering without multisampling.
struct TQMX_SampleDesc {
    uint32_t Count = 1;
    uint32_t Quality = 0;
};

struct TQMX_Renderer_DLSS_Settings {
    TQMX_Renderer_DLSS_Type PerfQualityValue = DLSSt_Auto;
    float InputScaling = 0;
    int32_t ContentIsHDR = 0;
    bool DepthInverted = false;
    float DepthScale = 0;
    float Sharpness = 0;
    bool EnableSharpening = false;
    bool EnableAutoExposure = false;
    float JitterFactorX = 0;
    float JitterFactorY = 0;

    void Create(TQMX_Renderer_DLSS_Type _PerfQualityValue, float _InputScaling, int32_t _ContentIsHDR,
                bool _DepthInverted, float _DepthScale, float _Sharpness, bool _EnableSharpening,
                bool _EnableAutoExposure, float _JitterFactorX, float _JitterFactorY);
};

struct TQMX_Renderer_AntialiasingMode {
    QString Name;
    QString Description;
    TQMX_Renderer_AntialiasingSettingType _Type = ast_None;
    bool Available = false;
    bool Visible = false;
    TQMX_SampleDesc MSAA_SampleDesc;
    TQMX_Renderer_DLSS_Settings DLSS_Settings;
    // AntialiasingModes_Add sets this flag after Create and before the mode is copied into the
    // table.
    bool PopuMenuPlaceLineBelow = false;

    // Fills everything but PopuMenuPlaceLineBelow.
    void Create(const QString& _Name, const QString& _Description, TQMX_Renderer_AntialiasingSettingType __Type,
                bool _Available, bool _Visible, const TQMX_SampleDesc& _MSAA_SampleDesc,
                const TQMX_Renderer_DLSS_Settings& _DLSS_Settings);
    // ast_MSAA_DLSS answers true here and in TypeIsDLSS. The two tests do not exclude each other,
    // so an else between them would miss half of the combined mode.
    bool TypeIsMSAA() const { return _Type == ast_MSAA || _Type == ast_MSAA_DLSS; }
    bool TypeIsDLSS() const { return _Type == ast_DLSS || _Type == ast_MSAA_DLSS; }
};

// How colour management is calculated; the numbers are the ones stored in
// files and sent to instance-link peers.
enum TQMX_ColormanagementCalculationMode : int32_t {
    cmssOFF = 0,
    cmssGlobalOnly = 1,
    cmssLocalOnly = 2,
    cmssMixed = 3
};

// The members have no initial values, so a plain local variable holds garbage; start from a copy
// of DefaultColormanagementShaderStatus instead.
struct TQMX_ColormanagementShaderStatus {
    TQMX_ColormanagementCalculationMode CalculationMode;
    float Brightness_Master, Brightness_R, Brightness_G, Brightness_B;
    float Contrast_Master, Contrast_R, Contrast_G, Contrast_B;
    float ContrastKnee_Master, ContrastKnee_R, ContrastKnee_G, ContrastKnee_B;
    float Inversion_Master, Inversion_R, Inversion_G, Inversion_B;
    float GammaCorrectionFactor_Master, GammaCorrectionFactor_R, GammaCorrectionFactor_G, GammaCorrectionFactor_B;
    float SoftEdgeColorCorrection_EffectFactor[3];
};

extern std::vector<TQMX_Renderer_AntialiasingMode> GlobalAntialiasingModes;
// Indexed by position and holding the stored number; the FromID array that follows is indexed by
// that number and holds the position.
extern int32_t ModifierImageTargetID[ModifierImageTargetCount];
extern int32_t ModifierImageTargetFromID[ModifierImageTargetCount];
extern int32_t ModifierImageSourceID[ModifierImageSourceCount];
extern int32_t ModifierImageSourceFromID[ModifierImageSourceCount];

extern TMirevo_CompleteGlobalDeviceStatus DefaultGlobalDeviceStatus;
extern TMirevo_CompleteSceneDeviceStatus DefaultSceneDeviceStatus;
extern TMirevo_LightDeviceStatus DefaultLightDeviceStatus;
extern TMirevo_ObjectDeviceStatus DefaultObjectDeviceStatus;
extern TMirevo_ModifierDeviceStatus DefaultModifierDeviceStatus;
extern TMirevo_MaskCoordsDeviceStatus DefaultMaskCoordsDeviceStatus;
extern TQMX_ColormanagementShaderStatus DefaultColormanagementShaderStatus;

extern TD3DXVECTOR3 Vector3_Zero, Vector3_AxisX, Vector3_AxisY, Vector3_AxisZ, Vector3_AxisXNeg, Vector3_AxisYNeg,
    Vector3_AxisZNeg, DefaultCameraDirection;
// Faces in Direct3D's cube map order: +X, -X, +Y, -Y, +Z, -Z.
extern TD3DXVECTOR3 CubeFaceDirections[6];

// Gives the caller no result to test: a failed step shows a message where a message box is
// registered and then ends the process.
void Renderer_GlobalStartup();
void Renderer_GlobalShutdown();
void AntialiasingModes_Init();
void AntialiasingModes_Add(const QString& Name, const QString& Description, TQMX_Renderer_AntialiasingSettingType Type,
                           bool Available, bool Visible, const TQMX_SampleDesc& SampleDesc,
                           const TQMX_Renderer_DLSS_Settings& DLSS_Settings, bool PopuMenuPlaceLineBelow);
// Builds a FromID table from an ID table; false when a stored number is missing.
bool BuildModifierFromIDTable(const int32_t* IDs, int32_t* FromIDs, int Count);
