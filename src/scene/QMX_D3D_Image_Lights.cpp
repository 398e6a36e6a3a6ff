/*
 * Each prepared frame, PrepareLights copies an object's listed light devices into FLight slots,
 * works out their world-space position, direction and matrices, and writes those results back into
 * the shared device status under the devices' lock. It then settles which light's technique draws
 * the shadow maps. FillLightsBuffer reads only the slots PrepareLights filled, so it must run
 * after it. Shadow maps stay with the light's own object: ShareInto hands a slot the resources and
 * the addresses of the frame flags, and ResetShadowMaps drops both.
 */
#include "scene/QMX_D3D_Image_Lights.h"

#include "scene/QMX_D3D_Object.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// A x B for row vectors: transform by A, then by B.
TD3DXMATRIX lightMatrixProduct(const TD3DXMATRIX& A, const TD3DXMATRIX& B) { return D3D_MatrixMultiply(B, A); }

// A direction through the matrix (no translation).
TD3DXVECTOR3 lightTransformDirection(const TD3DXVECTOR3& V, const TD3DXMATRIX& M) {
    // Subtracting the transformed origin cancels the translation, leaving rotation and scale; the
    // result may therefore not have unit length.
    return D3D_Vec3Subtract(D3D_Vec3TransformAffine(V, M), D3D_Vec3TransformAffine(TD3DXVECTOR3{}, M));
}

// A zero vector comes back unchanged, which avoids dividing by a zero length.
TD3DXVECTOR3 lightNormalised(const TD3DXVECTOR3& V) { return D3D_Vec3Length(V) > 0 ? D3D_Vec3Normalize(V) : V; }

const TD3DXVECTOR3 cLightCubeFaceDirections[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
const TD3DXVECTOR3 cLightCubeFaceUps[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};

constexpr float cLightMaxRange = 1.8439088915e18f;
constexpr float cLightPi = float(std::numbers::pi);

// Exactly sizeof(T) bytes are written, so the type of the argument decides the width in the
// buffer. Copying bytes also avoids alignment and aliasing trouble in the byte array.
template <typename T>
void putLightValue(uint8_t* Entry, int Offset, const T& Value) {
    std::memcpy(Entry + Offset, &Value, sizeof(T));
}
// True is stored as 32 bits all set, false as zero.
void putLightBool(uint8_t* Entry, int Offset, bool Value) { putLightValue<int32_t>(Entry, Offset, Value ? -1 : 0); }

}  // namespace

void TQMX_ObjectLights::PrepareLights(const TQMX_LightsArray& UsedLights, int32_t OwnAddress, bool ResetOnly,
                                      IQMX_LightDevices* Devices) {
    FLights_Count = 0;
    FLights_Modified = false;
    // A negative own address leaves the slots and FSlotsTouched as they were. The count is already
    // zero, so FillLightsBuffer writes nothing, and a later full call still resets the stale
    // slots.
    if (OwnAddress < 0) return;
    const auto scalingOf = [&](int Address) { return Devices ? Devices->UserWorldScalingAt(Address) : 1.0f; };
    std::mutex* lightDevicesLock = Devices ? Devices->LightDevicesLock() : nullptr;
    // Entries beyond the eighth are ignored.
    const int listed = std::min<int>(UsedLights.LightsCount, cQMX_ObjectLightSlots);
    for (int entry = 0; entry < listed && FLights_Count < cQMX_ObjectLightSlots && !ResetOnly; ++entry) {
        const int a = UsedLights.Lights[entry];
        // A skipped entry takes no slot, so slot and entry indexes can drift apart. With the list
        // 5, -1, 9 and devices at 5 and 9, entry 2 lands in slot 1; the per-object shadow flags
        // below must therefore be read by entry, not by slot.
        if (a < 0 || a >= cQMX_ObjectAddressCount || !Devices) continue;
        TMirevo_CompleteLightDeviceStatus* L = Devices->LightDeviceAt(a);
        if (!L) continue;
        TQMX_D3D_Light& slot = FLight[FLights_Count++];
        TQMX_LightObject object;
        slot.ShadowMap_ShaderTechnique = Devices->LightObjectAt(a, object) ? object.Technique : nullptr;
        Devices->ShareLightObjectShadowMaps(a, slot);
        TD3DLIGHT& d = slot.LightDataD3D;
        // Every type other than spot and directional is treated as a point light, so a filled slot
        // never has type 0.
        d.Type = L->S.LightType == ltSpot ? 2 : L->S.LightType == ltDirectional ? 3 : 1;
        d.Diffuse = L->S.DiffuseColor;
        d.Specular = L->S.SpecularColor;
        d.Ambient = L->S.AmbientColor;
        // The range grows with the scaling at the light's own address, whereas an unbound position
        // below uses the scaling of the lit object.
        d.Range = std::min(L->S.Range * scalingOf(a), cLightMaxRange);
        d.Falloff = L->S.Falloff;
        {
            // A light without any attenuation gets the least one, in the
            // device too.
            std::unique_lock<std::mutex> guard;
            // The guard ends with this block because the same mutex is locked again further down,
            // and std::mutex is not recursive. The reads stay inside it too, since another worker
            // may be writing the same attenuation.
            if (lightDevicesLock) guard = std::unique_lock<std::mutex>(*lightDevicesLock);
            if (L->S.Attenuation0 <= 0 && L->S.Attenuation1 <= 0 && L->S.Attenuation2 <= 0)
                L->S.Attenuation0 = 0.00001f;
            d.Attenuation0 = L->S.Attenuation0;
            d.Attenuation1 = L->S.Attenuation1;
            d.Attenuation2 = L->S.Attenuation2;
        }
        // Degrees become radians, and Phi must be settled first because it caps Theta. For
        // example, Phi 60 and Theta 90 both end as about 1.047, so the inner cone never exceeds
        // the outer one.
        d.Phi = std::min(L->S.Phi * cLightPi / 180.0f, cLightPi);
        d.Theta = std::min(L->S.Theta * cLightPi / 180.0f, d.Phi);
        slot.LightCastsShadows = L->S.CastsShadows;
        slot.ObjectCastsShadows = UsedLights.ObjectCastsShadows[entry];
        slot.ObjectReceivesShadows = UsedLights.ObjectReceivesShadows[entry];
        // The source's size sets the length copied, so that array must not grow beyond the slot's
        // 21 floats.
        std::memcpy(slot.ShaderLightVariable, L->S.ShaderlightVar, sizeof L->S.ShaderlightVar);
        slot.ShadowMapTexLevel = -1;

        TD3DXMATRIX lightWorld = D3D_MatrixIdentity();
        // The up vectors are refilled for each light because the bound matrix changes them in
        // place; without this, transforms would pile up from frame to frame.
        for (int f = 0; f < 6; ++f) slot.LightWorldUpVector[f] = cLightCubeFaceUps[f];
        d.Position = L->S.Position;
        d.Direction = TD3DXVECTOR3{0, 0, 1};
        // The device's Direction holds angles in degrees, not a vector. They are applied about X,
        // then Y, then Z to the +Z axis; three zero angles keep +Z itself.
        const TD3DXVECTOR3 angles = L->S.Direction;
        if (angles.x != 0 || angles.y != 0 || angles.z != 0) {
            const float k = cLightPi / 180.0f;
            const TD3DXMATRIX rotation = lightMatrixProduct(
                lightMatrixProduct(D3D_MatrixRotationX(-angles.x * k), D3D_MatrixRotationY(-angles.y * k)),
                D3D_MatrixRotationZ(angles.z * k));
            d.Direction = lightNormalised(D3D_Vec3TransformAffine(TD3DXVECTOR3{0, 0, 1}, rotation));
        }
        TD3DXMATRIX bound;
        const int boundTo = L->S.ConnectedToObject_Nr;
        if (boundTo >= 0 && boundTo < cQMX_ObjectAddressCount && Devices->ObjectWorldMatrixAt(boundTo, bound)) {
            // The tip of the direction is transformed as a point and must be computed before
            // Position is overwritten. Position (1,0,0) with direction (0,0,1), moved by (5,0,0),
            // gives tip (6,0,1), position (6,0,0) and again direction (0,0,1). A scaling matrix
            // changes the direction's length, which is not normalised afterwards.
            const TD3DXVECTOR3 target = D3D_Vec3TransformAffine(D3D_Vec3Add(d.Position, d.Direction), bound);
            d.Position = D3D_Vec3TransformAffine(d.Position, bound);
            d.Direction = D3D_Vec3Subtract(target, d.Position);
            lightWorld = bound;
            // Up vectors are directions: the translation does not move them.
            for (TD3DXVECTOR3& up : slot.LightWorldUpVector) up = lightTransformDirection(up, bound);
        } else {
            d.Position = D3D_Vec3Scale(d.Position, scalingOf(OwnAddress));
        }
        for (TD3DXVECTOR3& up : slot.LightWorldUpVector) up = lightNormalised(up);
        {
            // When several objects list the same light, the last one to prepare leaves its values
            // in the device.
            std::unique_lock<std::mutex> guard;
            if (lightDevicesLock) guard = std::unique_lock<std::mutex>(*lightDevicesLock);
            L->Actual_LightWorlMatrix = lightWorld;
            L->Actual_LightPosition = d.Position;
            L->Actual_LightDirection = d.Direction;
        }

        TD3DXMATRIX* m = slot.LightWorldViewProjectionMatrix;
        m[0] = lightWorld;
        const TD3DXVECTOR3 at = D3D_Vec3Add(d.Position, d.Direction);
        switch (d.Type) {
            case 2:
                // World, then view, then projection. The near plane is a tenth of the range, so
                // range 50 covers depths 5 to 50, and the full outer cone angle serves as the
                // field of view.
                m[0] = lightMatrixProduct(
                    lightMatrixProduct(m[0], D3D_MatrixLookAtLH(d.Position, at, slot.LightWorldUpVector[0], 0)),
                    D3D_MatrixPerspectiveFovLH(0.1f * d.Range, d.Range, d.Phi, 1.0f));
                break;
            case 3:
                // A directional light gets world and view only; no projection is multiplied in
                // here.
                m[0] = lightMatrixProduct(m[0], D3D_MatrixLookAtLH(d.Position, at, slot.LightWorldUpVector[0], 0));
                break;
            default:
                // Six square views of 90 degrees each, one matrix per cube face. Only point lights
                // write elements 1 to 5, so for other types those may hold values from an earlier
                // use of the slot.
                for (int f = 0; f < 6; ++f)
                    m[f] = lightMatrixProduct(
                        lightMatrixProduct(
                            lightWorld,
                            D3D_MatrixLookAtLH(d.Position, D3D_Vec3Add(d.Position, cLightCubeFaceDirections[f]),
                                               slot.LightWorldUpVector[f], 0)),
                        D3D_MatrixPerspectiveFovLH(0.1f * d.Range, d.Range, cLightPi / 2, 1.0f));
                break;
        }
    }
    // Slots from FSlotsTouched on were left unused by an earlier frame and
    // nothing wrote into them since.
    for (int n = FLights_Count; n < FSlotsTouched; ++n) {
        FLight[n].LightDataD3D.Type = 0;
        FLight[n].ShadowMap_ShaderTechnique = nullptr;
        FLight[n].ResetShadowMaps();
    }
    FSlotsTouched = FLights_Count;
    if (std::atomic<int32_t>* total = Devices ? Devices->FrameLightsCount() : nullptr) total->fetch_add(FLights_Count);
    if (!ResetOnly && Devices) chooseShadowMapTechnique(UsedLights, *Devices);
}

void TQMX_ObjectLights::chooseShadowMapTechnique(const TQMX_LightsArray& UsedLights, IQMX_LightDevices& Devices) {
    // A kept technique whose object released it (unloaded or reloaded) is
    // given up: the pointer would outlive it.
    if (FLights_ShadowMapShaderTechnique) {
        TQMX_LightObject object;
        // A failed lookup keeps the current technique unchecked until a later frame. Only a
        // successful lookup that shows a different technique drops it, and the search below then
        // picks a replacement in the same call.
        if (!Devices.LightObjectAt(FLights_ShadowMap_Address, object) ||
            object.Technique == FLights_ShadowMapShaderTechnique)
            return;
        FLights_ShadowMapShaderTechnique = nullptr;
        FLights_ShadowMap_ObjectDrawer = nullptr;
        FLights_ShadowMap_Address = -1;
    }
    const int listed = std::min<int>(UsedLights.LightsCount, cQMX_ObjectLightSlots);
    for (int entry = 0; entry < listed; ++entry) {
        const int a = UsedLights.Lights[entry];
        if (a < 0 || a >= cQMX_ObjectAddressCount || !Devices.LightDeviceAt(a)) continue;
        // A light that is switched off still fills a slot in PrepareLights; it is only passed over
        // as the source of the technique.
        if (!Devices.LightEnabledAt(a)) continue;
        TQMX_LightObject object;
        if (!Devices.LightObjectAt(a, object) || !object.Technique) continue;
        FLights_ShadowMapShaderTechnique = object.Technique;
        FLights_ShadowMap_ObjectDrawer = object.Drawer;
        FLights_ShadowMap_Address = a;
        FLights_Modified = true;
        return;
    }
}

void TQMX_D3D_Light::ResetShadowMaps() {
    ShadowMapTexture.SetToNil(true);
    ShadowMapCubeTexture.SetToNil(true);
    for (TQMX_Renderer_Surface& surface : ShadowMapSurface) surface.SetToNil();
    // Only the shared part: a slot owns no depth texture of its own.
    ShadowMapDepthSurface.DepthTexture = nullptr;
    ShadowMapDepthSurface.SetToNil();
    // These point at flags inside the light object's own record, so they are dropped, not written
    // to.
    ShadowMap_TextureCleared = nullptr;
    ShadowMap_TexturePostprocessed = nullptr;
}

void TQMX_ShaderLightShadowMaps::ShareInto(TQMX_D3D_Light& Slot) {
    Slot.ShadowMapTexture = FShaderLightShadowMap_Texture;
    Slot.ShadowMapCubeTexture = FShaderLightShadowMap_CubeTexture;
    for (int f = 0; f < 6; ++f) Slot.ShadowMapSurface[f] = FShaderLightShadowMap_Surface[f];
    const TQMX_Renderer_DepthStencilSurface& from = FShaderLightShadowMap_DepthSurface;
    TQMX_Renderer_DepthStencilSurface& to = Slot.ShadowMapDepthSurface;
    // The slot's old depth data is cleared first, then the view fields are copied one by one.
    // DepthTexture stays null, which ResetShadowMaps relies on.
    to.DepthTexture = nullptr;
    to.SetToNil();
    to.DepthSurface = from.DepthSurface;
    to.DSViewDesc12 = from.DSViewDesc12;
    to.DSVDescriptorHandle12 = from.DSVDescriptorHandle12;
    to.DSVDescriptorHeapIndex = from.DSVDescriptorHeapIndex;
    to.DSVDescriptorHeapUniqueID = from.DSVDescriptorHeapUniqueID;
    to.SRVData = from.SRVData;
    // The slot stores addresses, so the record must outlive them or the slot must be reset first.
    Slot.ShadowMap_TextureCleared = &FShaderLightShadowMap_TextureCleared;
    Slot.ShadowMap_TexturePostprocessed = &FShaderLightShadowMap_TexturePostprocessed;
}

void TQMX_ShaderLightShadowMaps::ClearFrameFlags() {
    // Slots holding these addresses see the cleared values at once, without being shared again.
    FShaderLightShadowMap_TextureCleared.store(0);
    FShaderLightShadowMap_CubeTextureCleared.store(0);
    FShaderLightShadowMap_TexturePostprocessed.store(false);
    FShaderLightShadowMap_CubeTexturePostprocessed.store(false);
}

void TQMX_ObjectLights::ReleaseShadowMaps() {
    // Every slot is visited, whatever FSlotsTouched says. The light data and FLights_Count stay as
    // they are.
    for (TQMX_D3D_Light& slot : FLight) {
        slot.ShadowMap_ShaderTechnique = nullptr;
        slot.ResetShadowMaps();
        // No texture level holds a shadow map.
        slot.ShadowMapTexLevel = 15;
    }
    FLights_ShadowMapShaderTechnique = nullptr;
    FLights_ShadowMap_ObjectDrawer = nullptr;
    FLights_ShadowMap_Address = -1;
    FLights_Modified = false;
}

int32_t TQMX_ObjectLights::FillLightsBuffer(TQMX_LightsBufferData& Buffer) const {
    namespace B = QMXLightsBuffer;
    for (int n = 0; n < FLights_Count; ++n) {
        const TQMX_D3D_Light& slot = FLight[n];
        const TD3DLIGHT& d = slot.LightDataD3D;
        // Entry 2 starts at byte 1984. Entries from FLights_Count on keep their old bytes, so
        // readers must go by the returned count.
        uint8_t* e = Buffer.data() + n * cQMX_LightsBufferEntrySize;
        putLightValue<int32_t>(e, B::Type, d.Type);
        if (d.Type == 0) continue;
        putLightValue<int32_t>(e, B::ShadowMapTexLevel, -1);
        putLightValue(e, B::Matrix0, slot.LightWorldViewProjectionMatrix[0]);
        // Face 5 starts at 288 + 320 = 608 and ends at 672, exactly where the shader variables
        // begin.
        if (d.Type == 1)
            for (int f = 0; f < 6; ++f)
                putLightValue(e, B::CubeMatrixes + 64 * f, slot.LightWorldViewProjectionMatrix[f]);
        // Each float takes its own 16-byte step. Variable 19 sits at 672 + 304 = 976; a
        // twenty-first would start at 992, in the next entry, so the slot's last float is left
        // out.
        for (int v = 0; v < 20; ++v) putLightValue(e, B::ShaderLightVariables + 16 * v, slot.ShaderLightVariable[v]);
        putLightBool(e, B::CastsShadows, slot.LightCastsShadows);
        putLightBool(e, B::ReceivesShadows, slot.ObjectReceivesShadows);
        putLightValue(e, B::Position, d.Position);
        putLightValue(e, B::Direction, d.Direction);
        putLightValue(e, B::Ambient, d.Ambient);
        putLightValue(e, B::Diffuse, d.Diffuse);
        putLightValue(e, B::Specular, d.Specular);
        putLightValue(e, B::Range, d.Range);
        putLightValue(e, B::Attenuation0, d.Attenuation0);
        putLightValue(e, B::Attenuation1, d.Attenuation1);
        putLightValue(e, B::Attenuation2, d.Attenuation2);
        // Theta and Phi are full cone angles, hence the halving: 30 and 60 degrees give about
        // 0.966 and 0.866, the narrower cone having the larger cosine.
        putLightValue(e, B::CosHalfTheta, std::cos(d.Theta / 2));
        putLightValue(e, B::CosHalfPhi, std::cos(d.Phi / 2));
        putLightValue(e, B::Falloff, d.Falloff);
    }
    return FLights_Count;
}
