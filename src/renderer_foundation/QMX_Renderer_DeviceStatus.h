/*
 * Holds the plain data of the render devices and one lock-free exchange between threads. A status
 * record sits as member S inside a complete record, which adds working values such as matrices and
 * change flags. Records name other devices by integers and keep lists in fixed-size arrays, so an
 * object's settings can be copied in one step. The background colour and blur factor of the global
 * device go through a version counter: the writer makes it odd, stores, and makes it even again,
 * and the reader repeats until it sees the same even number before and after.
 */
#pragma once
// Status records of the numbered render devices of the visual output
// (global, scene, light, modifier, mask coordinates, object) and the complete
// records the devices keep beside them. Plain values copied bytewise; in
// integer fields -999999 means not set or not connected, fields ending in _Nr
// use -1 for none.

#include "renderer_foundation/QMX_Renderer_Math.h"
#include "renderer_foundation/QMX_Renderer_ShaderVarDescr.h"

#include <atomic>
#include <cstdint>
#include <type_traits>

// Far outside the slot ranges below, so it cannot be mistaken for an index. The _Nr fields have
// their own marker and need a separate test.
constexpr int32_t QMX_NotSet = -999999;
constexpr int QMX_MaskSlots = 10;
constexpr int QMX_TextureSlots = 10;
constexpr int QMX_MaxModifiers = 10;
constexpr int QMX_MaxLights = 10;
constexpr int QMX_ShaderTrackValues = 20;

// The member initialisers zero a default-created value and still leave the type trivially
// copyable, which the assertions at the end of the header depend on.
struct TQMX_TexCoord {
    float u = 0, v = 0;
};
// A default-created value is all zeros, which is not the identity rotation; that one has w = 1.
struct TQMX_Quaternion {
    float x = 0, y = 0, z = 0, w = 0;
};

// VideoDeviceToShow takes no part in the versioned exchange, so ValuesVersion says nothing about
// it.
struct TMirevo_GlobalDeviceStatus {
    bool StatusChanged_GlobalDevice;
    TD3DCOLORVALUE Background_Color;
    float DrawBackBufferTextureToBackBuffer_BlurFactor;
    int32_t VideoDeviceToShow;
};
// ValuesVersion has no initialiser, so a record must be created zeroed, or at least with an even
// number. With an odd start value the writer and the reader would both loop forever.
struct TMirevo_CompleteGlobalDeviceStatus {
    TMirevo_GlobalDeviceStatus S;
    // The background colour and the blur factor are written by the device
    // (on the frame's thread, or on the main thread when the devices are
    // reset) while the render thread may read them outside the frame's
    // preparation: both sides go through QMX_PublishGlobalDeviceValues and
    // QMX_GlobalDeviceValues. Odd while a writer is at work.
    uint32_t ValuesVersion;
};

// What a frame takes of the global device.
struct TQMX_GlobalDeviceValues {
    TD3DCOLORVALUE Background_Color;
    float DrawBackBufferTextureToBackBuffer_BlurFactor;
};

// Writes the values as one: a reader never sees a colour of two writes. The
// few accesses are sequentially consistent, so the version brackets them.
inline void QMX_PublishGlobalDeviceValues(TMirevo_CompleteGlobalDeviceStatus& Status,
                                          const TQMX_GlobalDeviceValues& Values) {
    // atomic_ref gives atomic access to a plain field, so the record needs no std::atomic member,
    // which would take away its copy operations. While such references are in use, other accesses
    // to the same fields must be atomic as well.
    std::atomic_ref<uint32_t> version(Status.ValuesVersion);
    uint32_t v = version.load();
    // One writer at a time; a second one waits the few stores of the first.
    for (;;) {
        // An odd number belongs to another writer, so it is only loaded again. A failed
        // compare_exchange_weak has already put the current number into v, which is why that
        // branch needs no load.
        if (v & 1u)
            v = version.load();
        else if (version.compare_exchange_weak(v, v + 1))
            break;
    }
    TMirevo_GlobalDeviceStatus& S = Status.S;
    // The components are stored one by one, so a reader can meet a half-written colour. It notices
    // because the version is odd or has moved on.
    std::atomic_ref<float>(S.Background_Color.r).store(Values.Background_Color.r);
    std::atomic_ref<float>(S.Background_Color.g).store(Values.Background_Color.g);
    std::atomic_ref<float>(S.Background_Color.b).store(Values.Background_Color.b);
    std::atomic_ref<float>(S.Background_Color.a).store(Values.Background_Color.a);
    std::atomic_ref<float>(S.DrawBackBufferTextureToBackBuffer_BlurFactor)
        .store(Values.DrawBackBufferTextureToBackBuffer_BlurFactor);
    // Set on every publish, even when the values equal the old ones.
    std::atomic_ref<bool>(S.StatusChanged_GlobalDevice).store(true);
    // v is still the even number from before the claim: 4 became 5 when claimed and becomes 6
    // here. Past the largest uint32_t the sum wraps to 0, which is even too.
    version.store(v + 2);
}

// The last values written as one, from any thread.
inline TQMX_GlobalDeviceValues QMX_GlobalDeviceValues(const TMirevo_CompleteGlobalDeviceStatus& Status) {
    // atomic_ref is built on a non-const object here, hence the casts; only loads go through them,
    // nothing is written.
    auto& S = const_cast<TMirevo_GlobalDeviceStatus&>(Status.S);
    std::atomic_ref<uint32_t> version(const_cast<uint32_t&>(Status.ValuesVersion));
    TQMX_GlobalDeviceValues values;
    for (;;) {
        // Has to be loaded before the values, as the check at the end of the loop has to come
        // after them; only the two together bracket the reads.
        const uint32_t before = version.load();
        // Tries again at once without sleeping, as a writer needs only a few stores.
        if (before & 1u) continue;
        values.Background_Color.r = std::atomic_ref<float>(S.Background_Color.r).load();
        values.Background_Color.g = std::atomic_ref<float>(S.Background_Color.g).load();
        values.Background_Color.b = std::atomic_ref<float>(S.Background_Color.b).load();
        values.Background_Color.a = std::atomic_ref<float>(S.Background_Color.a).load();
        values.DrawBackBufferTextureToBackBuffer_BlurFactor =
            std::atomic_ref<float>(S.DrawBackBufferTextureToBackBuffer_BlurFactor).load();
        // If before is 4 and a writer finishes meanwhile, the version is 6; the values may then be
        // mixed and are read anew.
        if (version.load() == before) return values;
    }
}

struct TCameraStatus {
    TD3DXVECTOR3 Pos;
    TD3DXVECTOR3 Rotation;  // degrees about X, Y, Z
};

// Nothing links the members: a change to Camera leaves the matrices and vectors beside it as they
// were until they are computed again.
struct TCameraCompleteStatus {
    bool StatusChanged_CameraStatus;
    TCameraStatus Camera;
    TD3DXMATRIX Camera_InputRotationMatrix;
    TD3DXMATRIX Camera_Matrix;
    TD3DXVECTOR3 Camera_UpVector;
    TD3DXVECTOR3 Camera_TargetVector;
    TD3DXVECTOR3 Camera_PositionVector;
    TD3DXVECTOR3 Camera_DirectionVector;
    float Camera_crX, Camera_crY, Camera_crZ;
    TQMX_Quaternion Camera_QrX, Camera_QrY, Camera_QrZ;
};

struct TMirevo_SceneFadeParameters {
    float ViewingAngle;  // degrees
    float NearPlane;
    float FarPlane;
};

struct TMirevo_SceneDeviceStatus {
    // A bytewise copy takes the address, not the integer, so both records then refer to the same
    // one.
    int32_t* ParamsPrepared;
    bool StatusChanged_SceneDevice;
    TCameraCompleteStatus Camera;
    TD3DCOLORVALUE SceneAmbientLight;
    TMirevo_SceneFadeParameters FadeParametersStatus;
};
struct TMirevo_CompleteSceneDeviceStatus {
    bool StatusChanged_CompleteSceneDevice;
    TMirevo_SceneDeviceStatus S;
    // After a bytewise copy this still leads to S of the source record. It must be set to the
    // copy's own S, or the copy reads the other record and dangles once that one is gone.
    TMirevo_SceneDeviceStatus* SPtr;  // points at S of the same record
};

// Counts from 0, while the light types of Direct3D 9 start at 1 for a point light, so the values
// cannot be passed on unchanged.
enum TQMX_D3D_LightType : int32_t { ltPoint, ltSpot, ltDirectional };

struct TMirevo_LightDeviceStatus {
    bool StatusChanged_LightDevice;
    int32_t ConnectedToObject;
    TQMX_D3D_LightType LightType;
    bool CastsShadows;
    TD3DCOLORVALUE DiffuseColor, SpecularColor, AmbientColor;
    TD3DXVECTOR3 Position, Direction;
    float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
    float ShaderlightVar[20];
    int32_t ConnectedToObject_Nr;
};
struct TMirevo_CompleteLightDeviceStatus {
    int32_t* ParamsPrepared;
    TD3DXVECTOR3 Actual_LightPosition;
    TD3DXVECTOR3 Actual_LightDirection;
    TD3DXMATRIX Actual_LightWorlMatrix;
    TMirevo_LightDeviceStatus S;
};

// The values run from 0 without gaps and can index a table. A target inserted in the middle
// renumbers those after it.
enum TModifierImageTarget : int32_t {
    mitPosX,
    mitPosY,
    mitPosZ,
    mitPosXY,
    mitPosXZ,
    mitPosYZ,
    mitPosXYZ,
    mitTex0U,
    mitTex0V,
    mitTex0UV,
    mitTex1U,
    mitTex1V,
    mitTex1UV,
    mitTex2U,
    mitTex2V,
    mitTex2UV
};
// Kept by hand: mitTex2UV is 15, so there are 16 targets. Raise it together with the enum.
constexpr int ModifierImageTargetCount = 16;

enum TModifierImageSource : int32_t {
    misVertexPos,
    misTriangleCenterPos,
    misQuaderCenterPos,
    misXYZImageXYZ,
    misXYZImageYZ,
    misXYZImageZ,
    misXZBallXZ,
    misXZBallZ,
    misXYZBallXYZ,
    misXYZBallYZ,
    misXYZBallZ,
    misXYZHalfBallXYZ,
    misXYZHalfBallYZ,
    misXYZHalfBallZ,
    misXZPipeXZ,
    misXZPipeZ,
    misXYZQuaderXYZ,
    misXYZQuaderYZ,
    misXYZQuaderZ,
    misXZQuadPipeXZ,
    misXZQuadPipeZ,
    misXYZExplodeVertexes,
    misXYZExplodeTriangles,
    misXYZExplodeQuaders
};
// Also kept by hand: misXYZExplodeQuaders is 23.
constexpr int ModifierImageSourceCount = 24;

// Not the numbering of the Direct3D address modes, where wrap is 1, mirror 2 and clamp 3; clamp
// needs translating.
enum TQMX_ImageAddressing : int32_t { iaClamp, iaWrap, iaMirror };
using TQMX_ModifierImageAddressing = TQMX_ImageAddressing[3];

struct TMirevo_ModifierDeviceStatus {
    float EffectFactor, EffectOffset;
    TQMX_TexCoord Pos, Scale;
    float Rotation;
    TModifierImageTarget Target;
    TModifierImageSource Source;
    // An array type: it is copied along with the struct, but as a function parameter it would
    // decay to a pointer.
    TQMX_ModifierImageAddressing ImageAddressing;
};
struct TMirevo_CompleteModifierDeviceStatus {
    int32_t* ParamsPrepared;
    bool* StatusChanged_ModifierDevice;
    int32_t CanResetStatus;
    TMirevo_ModifierDeviceStatus S;
};

struct TMirevo_MaskCoordsDeviceStatus {
    bool StatusChanged_MaskCoordsDevice;
    TQMX_TexCoord Pos, Scale;
    float Rotation;
};

// Twelve floats in a row, in the order listed below. A new member also changes the result of
// Numm_D3DValues.
struct TMirevo_MaskConfiguration {
    float Position[2];
    float Scaling[2];
    float Rotation, MipLODBias, MinLOD, MaxLOD;
    float BorderColor[4];
    // Position x, y, scaling x, y, rotation, mip LOD bias, min and max LOD, border r, g, b, a.
    static constexpr int Numm_D3DValues() { return 12; }
};

struct TMirevo_FadeParametersStatus {
    TD3DCOLORVALUE DiffuseColor, EmissiveColor, SpecularColor;
    float SpecularPower, AlphaRefValue;
    TD3DXVECTOR3 Centerpoint;
    float Autoscroller_Speed, Autoscroller_Offset, Autoscroller_Repeats, Autoscroller_Limit_Lo, Autoscroller_Limit_Hi;
    TMirevo_MaskConfiguration MaskConfig[QMX_MaskSlots];
};

enum TDrawMethod : int32_t { dmQuick, dmSorted };
enum TDrawFillMode : int32_t { dfmSolid, dfmWireframeSmooth, dfmWireframe, dfmPoint };
enum TRotationOrder : int32_t { roZYX, roZXY, roYXZ, roYZX, roXZY, roXYZ };

// Nothing here holds ModifiersCount to QMX_MaxModifiers, so code that appends an entry has to test
// for a full array first.
struct TQMX_ModifiersArray {
    int32_t ModifiersCount;
    struct {
        int32_t Device;
        int32_t Nr;
    } Modifiers[QMX_MaxModifiers];
};

// Lights and the two shadow arrays run in parallel: index i means the same light in each, so
// removing or moving an entry has to be done in all three.
struct TQMX_LightsArray {
    bool FlatLights;
    bool InvertNormalVectors;
    int32_t LightsCount;
    int32_t Lights[QMX_MaxLights];  // light device addresses
    // Per entry: the object casts and receives the light's shadows.
    bool ObjectCastsShadows[QMX_MaxLights];
    bool ObjectReceivesShadows[QMX_MaxLights];
};

struct TQMX_SetParametersStatus {
    bool SetParametersStatusChanged;
    TDrawMethod DrawMethod;
    TDrawFillMode DrawFillMode;
    bool FrontCounterClockwise, DepthTestEnabled, ClearRendertargetEnabled, ZBufferReadOnly, ZBufferClearbefore;
    float ZBufferClearValue;
    int32_t DepthFunc, DrawOrder, ConnectedShaderUsesScene, ConnectedShaderUsesScene_Nr, ConnectedToScene,
        ConnectedToScene_Nr, ConnectedToObject, ConnectedToObject_Nr;
    TRotationOrder RotationOrder;
    bool BS_AlphaToCoverage, BS_IndependantBlend, BS_RT_BlendEnable, BS_RT_LogicOpEnable;
    int32_t BS_RT_WriteMask, BS_RT_BlendSourceFunc_RGB, BS_RT_BlendDestFunc_RGB, BS_RT_BlendOp_RGB,
        BS_RT_BlendSourceFunc_Alpha, BS_RT_BlendDestFunc_Alpha, BS_RT_BlendOp_Alpha;
    int32_t TexComparisonFunc[QMX_TextureSlots], TexFilter[QMX_TextureSlots], MaxAnisotropy[QMX_TextureSlots],
        TexAddressU[QMX_TextureSlots], TexAddressV[QMX_TextureSlots], TexCoordOp[QMX_TextureSlots],
        TexColorOp[QMX_TextureSlots];
    // Slot i of both arrays belongs together, but their empty markers differ: QMX_NotSet in the
    // first, -1 in the second.
    int32_t UsedMaskCoords[QMX_MaskSlots], UsedMaskCoords_Nr[QMX_MaskSlots];
    TQMX_ModifiersArray UsedModifiers;
    TQMX_LightsArray UsedLights;
    int32_t Rendertarget_RelativeDevice, Rendertarget_RelativeDevice_Nr, Rendertarget_TextureLevel;
};

// ShaderVarIndexFromName yields 255 for a name it cannot resolve, so test DestVarID against
// QMX_ShaderVarCount before it indexes ShaderVariable.
struct TQMX_ShaderTrackToShaderVar_Assigner {
    TQMX_ShaderVarID DestVarID;
    TQMX_ShaderVarCalcType DestVarCalcType;
};
struct TQMX_ShaderSetParametersStatus {
    TQMX_ShaderTrackToShaderVar_Assigner ShaderTrackAssignedToShaderVar[QMX_ShaderTrackValues];
};
struct TQMX_ShaderFadeParametersStatus {
    float ShaderVariable[QMX_ShaderVarCount][4];
};

// The bools beside wider members leave padding bytes, so memcmp can report a difference between
// two records whose values are all equal.
struct TMirevo_ObjectDeviceStatus {
    bool StatusChanged_ObjectDevice;
    TD3DCOLORVALUE ObjectColor;
    TMirevo_FadeParametersStatus FadeParametersStatus;
    TQMX_SetParametersStatus SetParametersStatus;
    TQMX_ShaderFadeParametersStatus ShaderFadeParameterStatus;
    TQMX_ShaderSetParametersStatus ShaderSetParameterStatus;
    TD3DCOLORVALUE DrawRenderTarget_Color;
    float DrawRenderTarget_BlurFactor;
    TD3DXVECTOR3 Pos, Scale, Rotation;
    int32_t ZBias;
    TD3DXVECTOR3 Center;
    double Alpha;
    float streamingMEDIA_VideoOffset;
};

struct TMirevo_CompleteObjectDeviceStatus {
    int32_t Address;
    bool Actual_WorldMatrix_Changed, NeedsRecalcNormalVectors, NeedsRecalcVertexData;
    // Sized like the mask slots in S.SetParametersStatus, so one index serves both.
    TMirevo_MaskCoordsDeviceStatus Actual_MaskCoordsDeviceStatus[QMX_MaskSlots];
    bool Actual_ModifiersStatusChanged[QMX_MaxModifiers];
    bool Actual_LightStatusChanged;
    float Actual_UserWorldScaling;
    TD3DXMATRIX Actual_BaseWorldMatrix, Actual_BaseCenterpointTranslationWorldMatrix,
        Actual_BaseTranslationRotationWorldMatrix, Actual_WorldMatrix_Basic, Actual_WorldMatrix,
        Actual_ProjectionMatrix, Actual_ViewMatrix;
    TMirevo_ObjectDeviceStatus S;
};

// Covers the nested records too: a QString or a std::vector added to any of them stops the build
// here instead of breaking a bytewise copy at run time.
static_assert(std::is_trivially_copyable_v<TMirevo_CompleteObjectDeviceStatus>);
static_assert(std::is_trivially_copyable_v<TMirevo_CompleteSceneDeviceStatus>);
