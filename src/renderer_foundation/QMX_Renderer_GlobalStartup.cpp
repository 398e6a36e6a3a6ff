/*
 * Fills the process-wide tables and default records that the rest of the renderer reads, and ends
 * the process when a requirement is not met. Renderer_GlobalStartup drives the steps in a fixed
 * order: tools library check, anti-aliasing modes, modifier ID tables with their inverses, default
 * view matrix and last the default records. The results sit in plain globals without locking here,
 * so start-up has to finish before other code reads them. Renderer_GlobalShutdown unloads the
 * library and empties the mode table; the ID tables and default records keep their values.
 */
#include "renderer_foundation/QMX_Renderer_GlobalStartup.h"

#include "foundation/ConsoleOutput.h"
#include "foundation/ZEL_MessageBox.h"
#include "foundation/ZEL_Services.h"
#include "services/RendererServices.h"
#include "services/WindowLayerServices.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

std::vector<TQMX_Renderer_AntialiasingMode> GlobalAntialiasingModes;
// The ID tables map a table position to its stored number and the FromID tables map that number
// back, so FromID[ID[i]] == i once start-up has succeeded.
int32_t ModifierImageTargetID[ModifierImageTargetCount];
int32_t ModifierImageTargetFromID[ModifierImageTargetCount];
int32_t ModifierImageSourceID[ModifierImageSourceCount];
int32_t ModifierImageSourceFromID[ModifierImageSourceCount];

TMirevo_CompleteGlobalDeviceStatus DefaultGlobalDeviceStatus;
TMirevo_CompleteSceneDeviceStatus DefaultSceneDeviceStatus;
TMirevo_LightDeviceStatus DefaultLightDeviceStatus;
TMirevo_ObjectDeviceStatus DefaultObjectDeviceStatus;
TMirevo_ModifierDeviceStatus DefaultModifierDeviceStatus;
TMirevo_MaskCoordsDeviceStatus DefaultMaskCoordsDeviceStatus;
TQMX_ColormanagementShaderStatus DefaultColormanagementShaderStatus;

TD3DXVECTOR3 Vector3_Zero, Vector3_AxisX, Vector3_AxisY, Vector3_AxisZ, Vector3_AxisXNeg, Vector3_AxisYNeg,
    Vector3_AxisZNeg, DefaultCameraDirection;
TD3DXVECTOR3 CubeFaceDirections[6];

void TQMX_Renderer_DLSS_Settings::Create(TQMX_Renderer_DLSS_Type _PerfQualityValue, float _InputScaling,
                                         int32_t _ContentIsHDR, bool _DepthInverted, float _DepthScale,
                                         float _Sharpness, bool _EnableSharpening, bool _EnableAutoExposure,
                                         float _JitterFactorX, float _JitterFactorY) {
    PerfQualityValue = _PerfQualityValue;
    InputScaling = _InputScaling;
    ContentIsHDR = _ContentIsHDR;
    DepthInverted = _DepthInverted;
    DepthScale = _DepthScale;
    Sharpness = _Sharpness;
    EnableSharpening = _EnableSharpening;
    EnableAutoExposure = _EnableAutoExposure;
    JitterFactorX = _JitterFactorX;
    JitterFactorY = _JitterFactorY;
}

void TQMX_Renderer_AntialiasingMode::Create(const QString& _Name, const QString& _Description,
                                            TQMX_Renderer_AntialiasingSettingType __Type, bool _Available,
                                            bool _Visible, const TQMX_SampleDesc& _MSAA_SampleDesc,
                                            const TQMX_Renderer_DLSS_Settings& _DLSS_Settings) {
    Name = _Name;
    Description = _Description;
    _Type = __Type;
    Available = _Available;
    Visible = _Visible;
    MSAA_SampleDesc = _MSAA_SampleDesc;
    DLSS_Settings = _DLSS_Settings;
}

void AntialiasingModes_Add(const QString& Name, const QString& Description, TQMX_Renderer_AntialiasingSettingType Type,
                           bool Available, bool Visible, const TQMX_SampleDesc& SampleDesc,
                           const TQMX_Renderer_DLSS_Settings& DLSS_Settings, bool PopuMenuPlaceLineBelow) {
    TQMX_Renderer_AntialiasingMode mode;
    mode.Create(Name, Description, Type, Available, Visible, SampleDesc, DLSS_Settings);
    mode.PopuMenuPlaceLineBelow = PopuMenuPlaceLineBelow;
    GlobalAntialiasingModes.push_back(mode);
}

// Appends 28 modes without clearing first: 4 without DLSS, 6 with DLSS alone and 3 x 6
// combinations of the two. The caller empties the table beforehand.
void AntialiasingModes_Init() {
    auto dlss = [](TQMX_Renderer_DLSS_Type q) {
        TQMX_Renderer_DLSS_Settings s;
        s.Create(q, 1.0f, 1, false, 1.0f, 2.0f, true, false, 1.0f, 1.0f);
        return s;
    };
    auto add = [&](const char* name, const char* descr, TQMX_Renderer_AntialiasingSettingType type, uint32_t count,
                   TQMX_Renderer_DLSS_Type q, bool line) {
        AntialiasingModes_Add(QString::fromLatin1(name), QString::fromLatin1(descr), type, true, true, {count, 0},
                              dlss(q), line);
    };
    add("AA:OFF", "No antialiasing", ast_None, 1, DLSSt_MaxPerf, true);
    add("MSAA:2x", "2x Multisampled Anti Aliasing", ast_MSAA, 2, DLSSt_MaxPerf, false);
    add("MSAA:4x", "4x Multisampled Anti Aliasing", ast_MSAA, 4, DLSSt_MaxPerf, false);
    add("MSAA:8x", "8x Multisampled Anti Aliasing", ast_MSAA, 8, DLSSt_MaxPerf, true);
    // The rows run from Auto through rising quality, which is not the numeric order of the enum:
    // DLSSt_UltraPerformance is 4 but stands second. Take the type from the row, not from its
    // position.
    static const struct {
        const char* Short;
        const char* Long;
        TQMX_Renderer_DLSS_Type Type;
    } dlssRows[] = {{"A", "Auto", DLSSt_Auto},           {"UP", "Ultra Performance", DLSSt_UltraPerformance},
                    {"P", "Performance", DLSSt_MaxPerf}, {"B", "Balanced", DLSSt_Balanced},
                    {"Q", "Quality", DLSSt_MaxQuality},  {"UQ", "Ultra Quality", DLSSt_UltraQuality}};
    // The text behind qPrintable lives only until the end of this statement. That is long enough,
    // because add turns both strings into QStrings before it returns.
    for (const auto& r : dlssRows)
        add(qPrintable(QStringLiteral("DLSS:") + QLatin1String(r.Short)),
            qPrintable(QStringLiteral("DLSS ") + QLatin1String(r.Long)), ast_DLSS, 1, r.Type,
            r.Type == DLSSt_UltraQuality);
    for (uint32_t count : {2u, 4u, 8u})
        for (const auto& r : dlssRows) {
            const QString n = QString::number(count);
            const QString name = QStringLiteral("MSAA:") + n + QStringLiteral("x DLSS:") + QLatin1String(r.Short);
            const QString descr = n + QStringLiteral("x Multisampled Anti Aliasing + DLSS ") + QLatin1String(r.Long);
            AntialiasingModes_Add(name, descr, ast_MSAA_DLSS, true, true, {count, 0}, dlss(r.Type),
                                  r.Type == DLSSt_UltraQuality && count != 8);
        }
}

// Inverts the table by searching IDs for every number k from 0 to Count - 1. With IDs {2, 0, 1}
// the result is FromIDs {1, 2, 0}. Success means that IDs holds each number exactly once: there
// are only Count places, so a duplicate or an out-of-range entry leaves some number unfound. After
// a false return FromIDs may be partly written.
bool BuildModifierFromIDTable(const int32_t* IDs, int32_t* FromIDs, int Count) {
    for (int k = 0; k < Count; ++k) {
        int found = -1;
        for (int i = 0; i < Count; ++i) {
            if (IDs[i] < 0) return false;
            if (IDs[i] == k) {
                found = i;
                break;
            }
        }
        if (found < 0) return false;
        FromIDs[k] = found;
    }
    return true;
}

namespace {

// Ends the process through the registered hook or, without one, by _Exit. A hook may come back, so
// callers return right after this call and do not carry on with start-up.
void EndProcess(int Code) {
    if (WindowLayerServices().EndProcess) {
        WindowLayerServices().EndProcess(Code);
        return;
    }
    // The process ends without its exit steps: the console gets its last
    // lines first.
    ConsoleFlush(1000);
    std::_Exit(Code);
}

// A host that registers no loader passes the check. Otherwise the load call has to succeed and the
// library has to report itself as loaded as well; one of the two is not enough.
bool CheckRendererTools() {
    const TRendererServices& s = RendererServices();
    if (!s.RendererToolsLoad) return true;
    QString text;
    const bool loaded = s.RendererToolsLoad(text) && CallOr(s.RendererToolsIsLoaded, false);
    if (loaded) return true;
    const QString file = CallOr(s.RendererToolsFileName, QStringLiteral("ZEL_Renderer_Tools"));
    CallIfSet(WindowLayerServices().MessageBox,
              QStringLiteral("Loading ") + file + QStringLiteral(" FAILED: ") + text +
                  QStringLiteral("\r\nPlease reinstall mirevo"),
              QStringLiteral("Error: Missing or wrong file: ") + file, MB_OK | MB_ICONHAND, 20000);
    return false;
}

// Targets use their own position as the stored number. Sources do not: position 3 is stored as 18
// and position 6 as 3, so the inverse later gives FromID[18] = 3 and FromID[3] = 6.
void FillModifierTables() {
    for (int32_t& id : ModifierImageTargetID) id = -1;
    for (int i = 0; i < ModifierImageTargetCount; ++i) ModifierImageTargetID[i] = i;
    // The list must stay a permutation of 0 to ModifierImageSourceCount - 1. If the count grows
    // and the list does not, C++ fills the missing places with 0; other numbers are then not found
    // and Renderer_GlobalStartup ends the process.
    static const int32_t sourceIDs[ModifierImageSourceCount] = {0,  1,  2, 18, 19, 20, 3,  4,  7,  8,  9,  10,
                                                                11, 12, 5, 6,  13, 14, 15, 16, 17, 21, 22, 23};
    for (int32_t& id : ModifierImageSourceID) id = -1;
    for (int i = 0; i < ModifierImageSourceCount; ++i) ModifierImageSourceID[i] = sourceIDs[i];
}

// Each record is zeroed and then given its non-zero defaults, so a new default has to stand after
// the memset of its record or it is wiped. Because of the memset, these types must not gain
// members that own memory, such as a QString. The axis vectors come first because the camera and
// cube-face values copy them.
void FillDefaults() {
    Vector3_Zero = {0, 0, 0};
    Vector3_AxisX = {1, 0, 0};
    Vector3_AxisY = {0, 1, 0};
    Vector3_AxisZ = {0, 0, 1};
    Vector3_AxisXNeg = {-1, 0, 0};
    Vector3_AxisYNeg = {0, -1, 0};
    Vector3_AxisZNeg = {0, 0, -1};
    // Not a unit vector: it is the way from the eye at z = -2 to the origin, the two points
    // Renderer_GlobalStartup uses for the default view matrix.
    DefaultCameraDirection = {0, 0, 2};
    const TD3DXVECTOR3 faces[6] = {Vector3_AxisX,    Vector3_AxisXNeg, Vector3_AxisY,
                                   Vector3_AxisYNeg, Vector3_AxisZ,    Vector3_AxisZNeg};
    std::memcpy(CubeFaceDirections, faces, sizeof faces);

    std::memset(static_cast<void*>(&DefaultGlobalDeviceStatus), 0, sizeof DefaultGlobalDeviceStatus);
    DefaultGlobalDeviceStatus.S.VideoDeviceToShow = QMX_NotSet;

    TMirevo_CompleteSceneDeviceStatus& scene = DefaultSceneDeviceStatus;
    std::memset(static_cast<void*>(&scene), 0, sizeof scene);
    // The pointer leads into this same record. A byte-wise copy still points at the default's S,
    // so a copy needs its own SPtr.
    scene.SPtr = &scene.S;
    scene.S.FadeParametersStatus = {28.0f, 0.1f, 100.0f};
    const double angle = scene.S.FadeParametersStatus.ViewingAngle;
    // Moves the camera back until one unit at the origin just fills the viewing angle: half a unit
    // over the tangent of half the angle. For 28 degrees that is 0.5 / 0.2493, so z is about
    // -2.005.
    scene.S.Camera.Camera.Pos = {0, 0, float(-(0.5 / std::tan(angle * 3.14159265358979323846 / 180.0 / 2.0)))};
    scene.S.Camera.Camera.Rotation = Vector3_Zero;
    scene.S.Camera.Camera_InputRotationMatrix = D3D_MatrixIdentity();
    scene.S.Camera.Camera_Matrix = D3D_MatrixIdentity();
    scene.S.Camera.Camera_UpVector = Vector3_AxisY;
    scene.S.Camera.Camera_TargetVector = Vector3_Zero;
    scene.S.Camera.Camera_PositionVector = Vector3_Zero;
    scene.S.Camera.Camera_DirectionVector = DefaultCameraDirection;
    scene.S.Camera.Camera_QrX = {1, 0, 0, 0};
    scene.S.Camera.Camera_QrY = {0, 1, 0, 0};
    scene.S.Camera.Camera_QrZ = {0, 0, 1, 0};
    scene.S.SceneAmbientLight = {1, 1, 1, 1};

    TMirevo_LightDeviceStatus& light = DefaultLightDeviceStatus;
    std::memset(static_cast<void*>(&light), 0, sizeof light);
    light.ConnectedToObject = QMX_NotSet;
    light.LightType = ltDirectional;
    light.Range = 1000000.0f;
    light.Falloff = 1.0f;
    light.Attenuation1 = 1.0f;
    light.Theta = 45.0f;
    light.Phi = 90.0f;

    TMirevo_ObjectDeviceStatus& o = DefaultObjectDeviceStatus;
    std::memset(static_cast<void*>(&o), 0, sizeof o);
    o.FadeParametersStatus.DiffuseColor = {1, 1, 1, 1};
    o.FadeParametersStatus.EmissiveColor = {0, 0, 0, 1};
    o.FadeParametersStatus.SpecularColor = {0, 0, 0, 1};
    for (TMirevo_MaskConfiguration& m : o.FadeParametersStatus.MaskConfig) m.Scaling[0] = m.Scaling[1] = 1;
    TQMX_SetParametersStatus& sp = o.SetParametersStatus;
    sp.SetParametersStatusChanged = true;
    sp.DrawMethod = dmQuick;
    sp.DrawFillMode = dfmSolid;
    sp.DepthTestEnabled = true;
    sp.ClearRendertargetEnabled = true;
    sp.ZBufferClearValue = 1.0f;
    sp.DepthFunc = 1;
    sp.ConnectedShaderUsesScene_Nr = -1;
    sp.ConnectedToScene_Nr = -1;
    sp.ConnectedToObject = QMX_NotSet;
    sp.ConnectedToObject_Nr = -1;
    sp.RotationOrder = roZYX;
    sp.BS_RT_BlendEnable = true;
    sp.BS_RT_BlendSourceFunc_RGB = 1;
    sp.BS_RT_BlendDestFunc_RGB = 5;
    sp.BS_RT_BlendSourceFunc_Alpha = 1;
    sp.BS_RT_BlendDestFunc_Alpha = 5;
    for (int i = 0; i < QMX_TextureSlots; ++i) {
        sp.TexComparisonFunc[i] = 1;
        sp.TexFilter[i] = 8;
        sp.MaxAnisotropy[i] = 16;
        sp.TexAddressU[i] = 2;
        sp.TexAddressV[i] = 2;
    }
    for (int i = 0; i < QMX_MaskSlots; ++i) {
        sp.UsedMaskCoords[i] = i == 1 ? 0 : QMX_NotSet;
        sp.UsedMaskCoords_Nr[i] = QMX_NotSet;
    }
    for (auto& m : sp.UsedModifiers.Modifiers) m = {0, -1};
    sp.Rendertarget_RelativeDevice_Nr = -1;
    for (int i = 0; i < QMX_ShaderTrackValues; ++i)
        o.ShaderSetParameterStatus.ShaderTrackAssignedToShaderVar[i] = {TQMX_ShaderVarID(i), svctAdd};
    o.Scale = {1, 1, 1};

    TMirevo_ModifierDeviceStatus& mod = DefaultModifierDeviceStatus;
    std::memset(static_cast<void*>(&mod), 0, sizeof mod);
    mod.Scale = {1, 1};
    mod.Target = mitPosZ;
    mod.Source = misVertexPos;
    for (TQMX_ImageAddressing& a : mod.ImageAddressing) a = iaWrap;

    std::memset(static_cast<void*>(&DefaultMaskCoordsDeviceStatus), 0, sizeof DefaultMaskCoordsDeviceStatus);
    DefaultMaskCoordsDeviceStatus.Scale = {1, 1};

    TQMX_ColormanagementShaderStatus& cm = DefaultColormanagementShaderStatus;
    std::memset(static_cast<void*>(&cm), 0, sizeof cm);
    // The memset leaves 0, which is cmssOFF, so the mode has to be set. The inversion and
    // soft-edge values and the R, G and B contrast knees stay at 0; only the master knee gets 0.5.
    cm.CalculationMode = cmssMixed;
    cm.Brightness_Master = cm.Brightness_R = cm.Brightness_G = cm.Brightness_B = 1.0f;
    cm.Contrast_Master = cm.Contrast_R = cm.Contrast_G = cm.Contrast_B = 1.0f;
    cm.ContrastKnee_Master = 0.5f;
    cm.GammaCorrectionFactor_Master = cm.GammaCorrectionFactor_R = cm.GammaCorrectionFactor_G =
        cm.GammaCorrectionFactor_B = 1.0f;

    // The first letter lands in the lowest byte: 'N', 'U', 'L', 'L' gives 0x4C4C554E. These are
    // variables filled at run time, so code that compares formats with them has to run after
    // start-up.
    FOURCC_NULL = MakeFourCC('N', 'U', 'L', 'L');
    FOURCC_RESZ = MakeFourCC('R', 'E', 'S', 'Z');
    FOURCC_INTZ = MakeFourCC('I', 'N', 'T', 'Z');
    FOURCC_RAWZ = MakeFourCC('R', 'A', 'W', 'Z');
    FOURCC_DF16 = MakeFourCC('D', 'F', '1', '6');
    FOURCC_DF24 = MakeFourCC('D', 'F', '2', '4');
}

}  // namespace

// May be run again, since it rebuilds its tables and defaults from scratch. Each failure ends the
// process with code 1; when the hook returns instead, the remaining steps are skipped and the
// records they would fill stay as they were.
void Renderer_GlobalStartup() {
    if (!CheckRendererTools()) {
        EndProcess(1);
        return;
    }
    GlobalAntialiasingModes.clear();  // a second start-up must not double the table
    AntialiasingModes_Init();
    FillModifierTables();
    if (!BuildModifierFromIDTable(ModifierImageTargetID, ModifierImageTargetFromID, ModifierImageTargetCount) ||
        !BuildModifierFromIDTable(ModifierImageSourceID, ModifierImageSourceFromID, ModifierImageSourceCount)) {
        CallIfSet(WindowLayerServices().MessageBox, QStringLiteral("Set-ModifierImageTargetID error!"),
                  QStringLiteral("Fatal error"), MB_OK | MB_ICONHAND, 0);
        EndProcess(1);
        return;
    }
    DefaultViewMatrix = D3D_MatrixIdentity();  // the look-at below falls back to it only without a direction
    DefaultViewMatrix = D3D_MatrixLookAtLH({0, 0, -2}, {0, 0, 0}, {0, 1, 0}, 0);
    FillDefaults();
}

// Unloads the library only when it reports itself as loaded, so this may also follow a start-up
// that stopped early.
void Renderer_GlobalShutdown() {
    const TRendererServices& s = RendererServices();
    if (CallOr(s.RendererToolsIsLoaded, false)) CallIfSet(s.RendererToolsUnload);
    GlobalAntialiasingModes.clear();
    GlobalAntialiasingModes.shrink_to_fit();
}
