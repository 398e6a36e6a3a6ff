// The image object's enhanced constant buffer, filled from the object
// device's status with every draw and written into the object's buffer ring:
// the shader variables the shader fade commands set, the material, the
// texture stages, the camera, the live clock and the object's address.
#include "scene/QMX_D3D_Image_Constants.h"

#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_shaders/QMX_D3D12_Shader_Technique.h"
#include "renderer_shaders/QMX_D3D12_Shader_UserObjects.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_Object_Drawer.h"
#include "timeline/LiveClock_Streams.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

void identity(float (&M)[16]) {
    std::fill(std::begin(M), std::end(M), 0.0f);
    M[0] = M[5] = M[10] = M[15] = 1.0f;
}

void colour(float (&C)[4], const TD3DCOLORVALUE& V) {
    C[0] = V.r;
    C[1] = V.g;
    C[2] = V.b;
    C[3] = V.a;
}

// The texture-coordinate generation of a stage: the set-parameters index
// (pass-through twice, camera-space normal, position, reflection vector,
// sphere map) as the shaders number it.
int32_t texCoordGen(int32_t TexCoordOp) { return TexCoordOp >= 2 && TexCoordOp <= 4 ? TexCoordOp - 1 : 0; }

// Row-vector 4x4 products: A first, then B.
using TTexMatrix = std::array<float, 16>;
TTexMatrix texMatrixProduct(const TTexMatrix& A, const TTexMatrix& B) {
    TTexMatrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[size_t(i * 4 + j)] += A[size_t(i * 4 + k)] * B[size_t(k * 4 + j)];
    return r;
}
TTexMatrix texMatrixTranslation(float X, float Y) { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, X, Y, 0, 1}; }
TTexMatrix texMatrixScaling(float X, float Y) { return {X, 0, 0, 0, 0, Y, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
TTexMatrix texMatrixRotationZ(float A) {
    const float c = std::cos(A), s = std::sin(A);
    return {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The aspect limits of a ratio: (ratio, 1) when wide, else (1, 1 / ratio).
void aspectLimits(float Ratio, float& X, float& Y) {
    if (!(Ratio > 0)) Ratio = 1;
    X = Ratio > 1 ? Ratio : 1;
    Y = Ratio > 1 ? 1 : 1 / Ratio;
}

}  // namespace

void QMX_FitAspectFactors(float& X, float& Y, float LimitX, float LimitY, float AspectRatio) {
    aspectLimits(AspectRatio, X, Y);
    if (X > LimitX) {
        Y = Y * LimitX / X;
        X = LimitX;
    } else if (Y > LimitY) {
        X = X * LimitY / Y;
        Y = LimitY;
    }
}

bool QMX_TextureTransformMatrix(float (&M)[16], float Rotation, float OffsetX, float OffsetY, float InvScaleX,
                                float InvScaleY, float ScaleX, float ScaleY) {
    identity(M);
    if (InvScaleX == 0 || InvScaleY == 0) return false;
    TTexMatrix m = texMatrixTranslation(-0.5f, -0.5f);
    m = texMatrixProduct(m, texMatrixScaling(ScaleX, ScaleY));
    m = texMatrixProduct(m, texMatrixTranslation(-OffsetX, OffsetY));
    m = texMatrixProduct(m, texMatrixRotationZ(Rotation));
    m = texMatrixProduct(m, texMatrixScaling(1 / InvScaleX, 1 / InvScaleY));
    m = texMatrixProduct(m, texMatrixTranslation(0.5f, 0.5f));
    std::copy(m.begin(), m.end(), std::begin(M));
    return true;
}

void TQMX_D3D_Image::FillEnhancedConstantBuffer(const TMirevo_CompleteObjectDeviceStatus& Status) {
    TQMX_Renderer_ConstantBuffer_Object_Enhanced& E = FD3D12Obj_ConstantBuffer_Enhanced;
    std::memset(&E, 0, sizeof(E));
    const TMirevo_ObjectDeviceStatus& S = Status.S;
    const TQMX_SetParametersStatus& P = S.SetParametersStatus;
    const TMirevo_FadeParametersStatus& F = S.FadeParametersStatus;
    identity(E.mDXRViewIT);
    identity(E.mDXRProjectionIT);
    identity(E.mVREyeToHead);
    identity(E.mVREyeToHeadI);
    identity(E.mMotionVectorWorldViewProjPrev);
    identity(E.mMotionVectorWorldViewProj);
    // The camera of the drawer's scene.
    if (const TMirevo_CompleteSceneDeviceStatus* scene =
            FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Used_Scene_Status : nullptr) {
        for (TQMX_Renderer_ConstantBuffer_Object_CameraData* c : {&E.sCameraData, &E.sCameraData_Additional}) {
            const TD3DXVECTOR3& pos = scene->S.Camera.Camera.Pos;
            const TD3DXVECTOR3& dir = scene->S.Camera.Camera_DirectionVector;
            c->vWorldCameraPosition[0] = pos.x;
            c->vWorldCameraPosition[1] = pos.y;
            c->vWorldCameraPosition[2] = pos.z;
            c->vWorldCameraPosition[3] = 1.0f;
            c->vWorldCameraViewDirection[0] = dir.x;
            c->vWorldCameraViewDirection[1] = dir.y;
            c->vWorldCameraViewDirection[2] = dir.z;
            c->f2WorldCameraPlanes[0] = scene->S.FadeParametersStatus.NearPlane;
            c->f2WorldCameraPlanes[1] = scene->S.FadeParametersStatus.FarPlane;
        }
    }
    // 1 draws curved, any other set value straight; 0 leaves it to the
    // global settings, which draw straight.
    E.bCurvilinearProjection = FAssigned_Values.CurvilinearProjection == 1 ? 1 : 0;
    // Material.
    colour(E.cAmbientColor, S.ObjectColor);
    colour(E.cDiffuseColor, F.DiffuseColor);
    colour(E.cSpecularColor, F.SpecularColor);
    E.fSpecularPower = std::max(F.SpecularPower, 0.0f);
    E.bSpecular = E.fSpecularPower != 0 || F.SpecularColor.r != 0 || F.SpecularColor.g != 0 || F.SpecularColor.b != 0 ||
                          F.SpecularColor.a != 0
                      ? 1
                      : 0;
    // The level-0 texture's use.
    E.v2Tex0UsagePixels[0] = float(FImage_Width);
    E.v2Tex0UsagePixels[1] = float(FImage_Height);
    E.v2Tex0UsageFactor[0] = E.v2Tex0UsageFactor[1] = 1.0f;
    E.v2Tex0ScalingFactor[0] = E.v2Tex0ScalingFactor[1] = 1.0f;
    if (FImage_TextureSizeX > 0 && FImage_TextureSizeY > 0) {
        E.v2Tex0UsagePerPixelFactor[0] = 1.0f / float(FImage_TextureSizeX);
        E.v2Tex0UsagePerPixelFactor[1] = 1.0f / float(FImage_TextureSizeY);
    }
    E.fShaderRendertarget_AspectRatio = FShaderRendertarget_AspectRatio;
    E.fShaderRendertarget_Width = float(FShaderRendertarget_Width);
    E.fShaderRendertarget_Height = float(FShaderRendertarget_Height);
    // The live clock of the frame (stream 0).
    TLiveClockStreamManager* streams = GlobalLiveClockStreamManager;
    if (TLiveClockStream* stream0 = streams ? streams->LiveClockStream(0) : nullptr) {
        const double seconds = double(stream0->Position()) / 1.0e7;
        E.fLiveClockPositionS = float(seconds);
        E.fLiveClockPositionS_ZeroToOne = float(seconds - std::floor(seconds));
        E.fLiveClockPositionS_Sin = float(std::sin(seconds));
        E.fLiveClockPositionS_Cos = float(std::cos(seconds));
    }
    // Textures: their places in the object's texture table.
    E.iTexIndex_Mask1 = FTextureTable_Mask[0];
    E.iTexIndex_Mask2 = FTextureTable_Mask[1];
    E.iTexIndex_Depth_Image = E.iTexIndex_Depth_Mask1 = E.iTexIndex_Depth_Mask2 = -1;
    E.iNumTextures = FNumTextures;
    const int32_t shaderMasks = int32_t(FShaderMask_Texture.size());
    // The stages' matrices fit their textures to the image's aspect (the
    // masks' 1:1 factors) and to the shader render targets' aspect.
    float mask1To1X = 1, mask1To1Y = 1, imageX = 1, imageY = 1, srtX = 1, srtY = 1;
    aspectLimits(FUsed_AspectRatio[0], mask1To1X, mask1To1Y);
    aspectLimits(FUsed_AspectRatio[0], imageX, imageY);
    aspectLimits(FShaderRendertarget_AspectRatio, srtX, srtY);
    bool matrixFailed = false;
    for (int s = 0; s < 10; ++s) {
        TQMX_Renderer_ConstantBuffer_Object_TexCfg& T = E.sTexCfg[s];
        identity(T.mTexCoords);
        identity(T.mTexCoordsSRT);
        const TMirevo_MaskConfiguration& M = F.MaskConfig[s];
        T.Position[0] = M.Position[0];
        T.Position[1] = M.Position[1];
        T.Scale[0] = M.Scaling[0];
        T.Scale[1] = M.Scaling[1];
        T.Rotation = M.Rotation;
        T.TexCoordGen = texCoordGen(P.TexCoordOp[s]);
        T.ColorOp = P.TexColorOp[s];
        T.AddressU = P.TexAddressU[s];
        T.AddressV = P.TexAddressV[s];
        const TQMX_Renderer_Texture* texture = nullptr;
        int32_t index = -1;
        if (s == 0) {
            texture = FImage_Textures.empty() ? nullptr : FImage_Textures[0].get();
            index = TextureTableIndexOfTile(0);
        } else if (s <= 2) {
            texture = MaskTexture(s);
            index = FTextureTable_Mask[s - 1];
        } else if (s - 3 < shaderMasks) {
            texture = FShaderMask_Texture[size_t(s - 3)].get();
            index = size_t(s - 3) < FTextureTable_ShaderMasks.size() ? FTextureTable_ShaderMasks[size_t(s - 3)] : -1;
        }
        T.SRVIndex = texture ? index : -1;
        T.AspectRatio = s <= 2                ? FUsed_AspectRatio[s]
                        : s - 3 < shaderMasks ? FAssigned_Values.ShaderMasks[size_t(s - 3)].ImageAspectRatio
                                              : 1.0f;
        const uint32_t format =
            texture && texture->Texture12 ? uint32_t(texture->Texture12->GPUResource_Desc.Format) : 0u;
        // R8 typeless, unorm, uint, snorm, sint.
        T.OneChannel = format >= 60 && format <= 64 ? 1 : 0;
        // Stages past the object's shader masks keep the identity.
        if (s > 2 && s - 3 >= shaderMasks) continue;
        float x1, y1, x2, y2;
        QMX_FitAspectFactors(x1, y1, mask1To1X, mask1To1Y, T.AspectRatio);
        QMX_FitAspectFactors(x2, y2, srtX, srtY, T.AspectRatio);
        float offsetX = M.Position[0], offsetY = M.Position[1], degrees = M.Rotation;
        float scaleX = M.Scaling[0], scaleY = M.Scaling[1];
        // A mask-coordinate device moves, scales and turns the stage too.
        if (P.UsedMaskCoords_Nr[s] >= 0) {
            const TMirevo_MaskCoordsDeviceStatus& D = Status.Actual_MaskCoordsDeviceStatus[s];
            offsetX += D.Pos.u;
            offsetY += D.Pos.v;
            degrees += D.Rotation;
            scaleX *= D.Scale.u;
            scaleY *= D.Scale.v;
        }
        const float angle = float(-double(degrees) * 0.017453292519943295);
        const bool made =
            QMX_TextureTransformMatrix(T.mTexCoords, angle, offsetX, offsetY, x1 * scaleX, y1 * scaleY, imageX,
                                       imageY) &&
            QMX_TextureTransformMatrix(T.mTexCoordsSRT, angle, offsetX, offsetY, x2 * scaleX, y2 * scaleY, srtX, srtY);
        matrixFailed = matrixFailed || !made;
    }
    // A stage scaled to nothing keeps the identity; said once per load.
    if (matrixFailed && !FTexMatrixFailureLogged.exchange(true))
        RendererLogOrHintText(
            FBasicObjectName + QStringLiteral(".FillEnhancedConstantBuffer: a texture stage is scaled by 0, its "
                                              "texture-coordinate matrices stay the identity"),
            true, false);
    // The shader variables of the shader fade commands on top of the base
    // values the technique's descriptions give them (their file defaults).
    // The draw does not wait for a technique that is being compiled: it
    // keeps the base values it read last.
    std::memcpy(E.SV, S.ShaderFadeParameterStatus.ShaderVariable, sizeof(E.SV));
    if (TQMX_D3D12_ShaderTechnique_UserObject_Impl* user = FD3D12Obj_ShaderTechnique_Graphics.get())
        if (const IQMX_D3D12_Shader_Technique technique = user->ShaderTechnique())
            technique->GetSVBaseValues(FShaderVarBaseValues, 0);
    for (int v = 0; v < QMX_ShaderVarCount; ++v)
        for (int c = 0; c < 4; ++c) E.SV[v][c] += FShaderVarBaseValues[v][c];
    E.iObjectAddress = FAssigned_ObjectDrawer ? FAssigned_ObjectDrawer->Address() : -1;
    E.iObjectState = 0;
    E.iNumLights = FObjectLights.FLights_Count;
    // The shader render targets by slot: their place in the texture table
    // and, where they can be written so, in the unordered-access views.
    std::fill(std::begin(E.iTexIndex_SRT), std::end(E.iTexIndex_SRT), -1);
    std::fill(std::begin(E.iUAVIndex_SRT), std::end(E.iUAVIndex_SRT), -1);
    for (int slot = 0; slot < 36; ++slot) {
        const int32_t j = FShaderRendertarget_Index[size_t(slot)];
        if (j < 0 || size_t(j) >= FShaderRendertarget_Texture.size() || !FShaderRendertarget_Texture[size_t(j)])
            continue;
        const TQMX_Renderer_Texture& t = *FShaderRendertarget_Texture[size_t(j)];
        E.iTexIndex_SRT[slot] = t.SRVData.SRVTexIndexCB;
        if (t.Texture12 && (t.Texture12->GPUResource_Desc.Flags & zelgpu::GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS))
            E.iUAVIndex_SRT[slot] = j;
    }
}

HRESULT TQMX_D3D_Image::UploadEnhancedConstantBuffer() {
    // The next entry of the ring (the GPU may still read the others).
    return FD3D12Obj_ConstantBuffer_Enhanced_GPU.UpdateData(&FD3D12Obj_ConstantBuffer_Enhanced,
                                                            sizeof(FD3D12Obj_ConstantBuffer_Enhanced), true, true);
}
