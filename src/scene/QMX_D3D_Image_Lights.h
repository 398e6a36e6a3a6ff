#pragma once
// The lights of a scene object: up to eight light devices turned into light
// slots each prepared frame, with the matrices a shadow map is drawn with
// (one for spot and directional lights, six cube faces for point lights),
// and the lights constant buffer the object's shaders read.

#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_foundation/QMX_Renderer_ImageRecords.h"
#include "renderer_foundation/QMX_Renderer_Math.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

// The light record as the shaders' light model describes it. Type: 0 unused,
// 1 point, 2 spot, 3 directional.
struct TD3DLIGHT {
    int32_t Type = 0;
    TD3DCOLORVALUE Diffuse, Specular, Ambient;
    TD3DXVECTOR3 Position, Direction;
    float Range = 0, Falloff = 0, Attenuation0 = 0, Attenuation1 = 0, Attenuation2 = 0, Theta = 0, Phi = 0;
};

class TQMX_D3D12_ShaderTechnique_UserObject;
class TQMX_Object_Drawer;

struct TQMX_D3D_Light {
    TD3DLIGHT LightDataD3D;
    TD3DXMATRIX LightWorldViewProjectionMatrix[6];
    TD3DXVECTOR3 LightWorldUpVector[6];
    bool LightCastsShadows = false, ObjectCastsShadows = false, ObjectReceivesShadows = false;
    float ShaderLightVariable[21] = {};
    int32_t ShadowMapTexLevel = -1;
    // The graphics technique of the light's object (the object at the
    // light's address), which draws the light's shadow map.
    const TQMX_D3D12_ShaderTechnique_UserObject* ShadowMap_ShaderTechnique = nullptr;
    // The shadow maps of the light's object, shared with it (the GPU
    // resources are held by both): its 2D map, its cube map, the surfaces
    // drawn into (the 2D map's, or the cube's six faces), its depth surface,
    // and its flags of the frame's clearing and post-processing.
    TQMX_Renderer_Texture ShadowMapTexture;
    TQMX_Renderer_Texture ShadowMapCubeTexture;
    TQMX_Renderer_Surface ShadowMapSurface[6];
    TQMX_Renderer_DepthStencilSurface ShadowMapDepthSurface;
    std::atomic<int32_t>* ShadowMap_TextureCleared = nullptr;
    std::atomic<bool>* ShadowMap_TexturePostprocessed = nullptr;

    // A 2D map with a resource, or a cube map.
    bool HasShadowMap() const {
        return (ShadowMapTexture.Texture12 && ShadowMapTexture.Texture12->GPUResource) ||
               ShadowMapCubeTexture.Texture12;
    }
    // Lets go of the shared shadow maps.
    void ResetShadowMaps();
};

// The shadow maps an object holds for the light at its address (made when
// its values ask for a 2D or a cube map), with their per-frame flags.
struct TQMX_ShaderLightShadowMaps {
    TQMX_Renderer_Texture FShaderLightShadowMap_Texture;
    TQMX_Renderer_Texture FShaderLightShadowMap_CubeTexture;
    TQMX_Renderer_Surface FShaderLightShadowMap_Surface[6];
    TQMX_Renderer_DepthStencilSurface FShaderLightShadowMap_DepthSurface;
    std::atomic<int32_t> FShaderLightShadowMap_TextureCleared{0}, FShaderLightShadowMap_CubeTextureCleared{0};
    std::atomic<bool> FShaderLightShadowMap_TexturePostprocessed{false},
        FShaderLightShadowMap_CubeTexturePostprocessed{false};

    // Into a light slot: the resources shared, the flags by address.
    void ShareInto(TQMX_D3D_Light& Slot);
    // A new frame: nothing cleared or post-processed yet.
    void ClearFrameFlags();
};

// The object at a light's address, as the lights of another object see it.
struct TQMX_LightObject {
    const TQMX_D3D12_ShaderTechnique_UserObject* Technique = nullptr;
    TQMX_Object_Drawer* Drawer = nullptr;
};

constexpr int cQMX_ObjectLightSlots = 8;
// The lights constant buffer: twelve entries of 992 bytes (0..7 written).
constexpr int cQMX_LightsBufferEntries = 12;
constexpr int cQMX_LightsBufferEntrySize = 992;
constexpr int cQMX_LightsBufferSize = cQMX_LightsBufferEntries * cQMX_LightsBufferEntrySize;
using TQMX_LightsBufferData = std::array<uint8_t, cQMX_LightsBufferSize>;

// What the lights of an object ask of the visual output's devices by
// address. The object device that owns the image's drawer implements it
// (tests a stand-in); an image without one has no lights.
class IQMX_LightDevices {
public:
    virtual ~IQMX_LightDevices() = default;
    // The light device's complete status at an address 0..299 (null: none).
    virtual TMirevo_CompleteLightDeviceStatus* LightDeviceAt(int Address) = 0;
    // The user world scaling of the object device at an address (none: 1).
    virtual float UserWorldScalingAt(int /*Address*/) { return 1.0f; }
    // The world matrix of the object device at an address (false: none).
    virtual bool ObjectWorldMatrixAt(int /*Address*/, TD3DXMATRIX& /*World*/) { return false; }
    // Whether the light device at an address is switched on (none: on).
    virtual bool LightEnabledAt(int /*Address*/) { return true; }
    // The object at an address with its graphics technique and drawer;
    // false when it could not be looked at now (busy), which changes nothing.
    virtual bool LightObjectAt(int /*Address*/, TQMX_LightObject& /*Object*/) { return false; }
    // Shares the shadow maps of the object at an address into a light slot
    // (none: the slot lets go of its own); false when the object could not
    // be looked at now (busy), which leaves the slot as it was.
    virtual bool ShareLightObjectShadowMaps(int /*Address*/, TQMX_D3D_Light& Slot) {
        Slot.ResetShadowMaps();
        return true;
    }
    // Guards what the objects write into the light devices (the attenuation
    // fix-up and the actual position, direction and matrix): objects of one
    // frame prepare on several render-prepare workers at once (null: none).
    virtual std::mutex* LightDevicesLock() { return nullptr; }
    // The renderer's per-frame light total of the information block, added
    // atomically (null: not counted).
    virtual std::atomic<int32_t>* FrameLightsCount() { return nullptr; }
};

class TQMX_ObjectLights {
public:
    // Turns the object's light list into slots. Lights at valid addresses
    // fill the slots from 0 on, so FLights_Count slots are lit and the
    // buffer holds exactly those; entries beyond the eighth are ignored.
    // ResetOnly: every slot unused. Devices null: no light device.
    void PrepareLights(const TQMX_LightsArray& UsedLights, int32_t OwnAddress, bool ResetOnly,
                       IQMX_LightDevices* Devices);
    // Writes the lit slots into the buffer's entries 0.. and answers the
    // light count the enhanced constants carry (iNumLights).
    int32_t FillLightsBuffer(TQMX_LightsBufferData& Buffer) const;
    // The object is unloaded: no light keeps a shadow-map technique.
    void ReleaseShadowMaps();

    TQMX_D3D_Light FLight[cQMX_ObjectLightSlots];
    int32_t FLights_Count = 0;
    // The shadow-map technique: that of the first listed light that is on
    // and whose object has one, chosen once and kept until the unload (or
    // until that object no longer has it: its technique was released).
    const TQMX_D3D12_ShaderTechnique_UserObject* FLights_ShadowMapShaderTechnique = nullptr;
    TQMX_Object_Drawer* FLights_ShadowMap_ObjectDrawer = nullptr;
    int32_t FLights_ShadowMap_Address = -1;
    // True in the frame the shadow-map technique was chosen.
    bool FLights_Modified = false;

private:
    // Slots at and beyond it are unused (type 0, no technique, no shadow
    // maps): PrepareLights resets only the slots below it that it leaves
    // unused. Every slot counts as touched until the first PrepareLights.
    int32_t FSlotsTouched = cQMX_ObjectLightSlots;
    void chooseShadowMapTechnique(const TQMX_LightsArray& UsedLights, IQMX_LightDevices& Devices);
};

// Byte offsets inside one lights-buffer entry.
namespace QMXLightsBuffer {
constexpr int Type = 0, CastsShadows = 16, ReceivesShadows = 32, Position = 48, Direction = 64, Ambient = 80,
              Diffuse = 96, Specular = 112, Range = 128, Attenuation0 = 144, Attenuation1 = 148, Attenuation2 = 152,
              CosHalfTheta = 160, CosHalfPhi = 164, Falloff = 168, ShadowMapTexLevel = 176, Matrix0 = 224,
              CubeMatrixes = 288, ShaderLightVariables = 672;
}
