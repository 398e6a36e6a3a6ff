// The lights of a scene object: slots from the light list (invalid
// addresses leave no gap), the device values' fix-ups, the shadow matrices
// and the lights constant buffer's entries; the object's shadow switches per
// listed light and the user world scaling of light and object; the choice
// of the shadow-map technique.
#include "scene/QMX_D3D_Image_Lights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <thread>
#include <vector>

namespace {

namespace B = QMXLightsBuffer;

// The fixture stands in for the object device that owns the lit object.
class ObjectLightsTest : public ::testing::Test, public IQMX_LightDevices {
protected:
    TMirevo_CompleteLightDeviceStatus& Light(int Address, TQMX_D3D_LightType Type) {
        TMirevo_CompleteLightDeviceStatus& L = FLights[Address];
        std::memset(static_cast<void*>(&L), 0, sizeof L);
        L.S.LightType = Type;
        L.S.Range = 10;
        L.S.Phi = 40;
        L.S.Theta = 30;
        L.S.Attenuation1 = 0.5f;
        L.S.ConnectedToObject_Nr = -1;
        L.S.Position = {1, 2, 3};
        L.S.DiffuseColor = {0.25f, 0.5f, 0.75f, 1};
        for (int i = 0; i < 20; ++i) L.S.ShaderlightVar[i] = float(Address * 100 + i);
        return L;
    }
    TMirevo_CompleteLightDeviceStatus* LightDeviceAt(int a) override {
        auto it = FLights.find(a);
        return it == FLights.end() ? nullptr : &it->second;
    }
    float UserWorldScalingAt(int a) override { return FScaling.count(a) ? FScaling[a] : 1.0f; }
    bool ObjectWorldMatrixAt(int a, TD3DXMATRIX& W) override {
        if (!FWorld.count(a)) return false;
        W = FWorld[a];
        return true;
    }
    bool LightEnabledAt(int a) override { return !FDisabled.count(a); }
    bool LightObjectAt(int a, TQMX_LightObject& O) override {
        if (FBusy.count(a)) return false;
        O = FObjects.count(a) ? FObjects[a] : TQMX_LightObject{};
        return true;
    }
    bool ShareLightObjectShadowMaps(int a, TQMX_D3D_Light& Slot) override {
        if (FBusy.count(a)) return false;
        auto it = FShadowMaps.find(a);
        if (it == FShadowMaps.end()) return IQMX_LightDevices::ShareLightObjectShadowMaps(a, Slot);
        it->second->ShareInto(Slot);
        return true;
    }
    std::mutex* LightDevicesLock() override { return &FLock; }
    std::atomic<int32_t>* FrameLightsCount() override { return &FTotal; }
    static TQMX_LightsArray List(std::initializer_list<int> Addresses) {
        TQMX_LightsArray list{};
        for (int a : Addresses) list.Lights[list.LightsCount++] = a;
        return list;
    }
    template <typename T>
    static T At(const TQMX_LightsBufferData& Buffer, int Entry, int Offset) {
        T value;
        std::memcpy(&value, Buffer.data() + Entry * cQMX_LightsBufferEntrySize + Offset, sizeof value);
        return value;
    }
    std::map<int, TMirevo_CompleteLightDeviceStatus> FLights;
    std::map<int, float> FScaling;
    std::map<int, TD3DXMATRIX> FWorld;
    std::set<int> FDisabled, FBusy;
    std::map<int, TQMX_LightObject> FObjects;
    std::map<int, std::unique_ptr<TQMX_ShaderLightShadowMaps>> FShadowMaps;
    std::mutex FLock;
    std::atomic<int32_t> FTotal{0};
};

TEST_F(ObjectLightsTest, ValidLightsFillTheFirstSlotsAndTheBufferHoldsExactlyThem) {
    Light(3, ltSpot);
    Light(5, ltDirectional);
    struct Case {
        std::vector<int> Addresses;
        std::vector<int> Expected;  // light addresses of the written entries
    } cases[] = {
        {{3, 5}, {3, 5}},
        // Invalid addresses and addresses without a device leave no gap.
        {{-1, 3, 300, 5}, {3, 5}},
        {{300, 300, 5}, {5}},
        {{-1}, {}},
        {{}, {}},
        // Entries beyond the eighth are ignored.
        {{3, 3, 3, 3, 3, 3, 3, 3, 5, 5}, {3, 3, 3, 3, 3, 3, 3, 3}},
        {{-1, 3, 3, 3, 3, 3, 3, 3, 5, 5}, {3, 3, 3, 3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        TQMX_LightsArray list{};
        for (int a : c.Addresses) list.Lights[list.LightsCount++] = a;
        TQMX_ObjectLights lights;
        lights.PrepareLights(list, 0, false, this);
        TQMX_LightsBufferData buffer{};
        const int32_t numLights = lights.FillLightsBuffer(buffer);
        ASSERT_EQ(numLights, int32_t(c.Expected.size())) << c.Addresses.size();
        EXPECT_EQ(lights.FLights_Count, numLights);
        for (int n = 0; n < cQMX_LightsBufferEntries; ++n) {
            const int expectedType = n < numLights ? (c.Expected[size_t(n)] == 3 ? 2 : 3) : 0;
            EXPECT_EQ(At<int32_t>(buffer, n, B::Type), expectedType) << n;
            EXPECT_EQ(At<float>(buffer, n, B::ShaderLightVariables + 16 * 19),
                      n < numLights ? float(c.Expected[size_t(n)] * 100 + 19) : 0.0f);
            if (n < cQMX_ObjectLightSlots) EXPECT_EQ(lights.FLight[n].LightDataD3D.Type, expectedType);
        }
        if (numLights > 0) {
            EXPECT_EQ(At<int32_t>(buffer, 0, B::ShadowMapTexLevel), -1);
            EXPECT_EQ(At<float>(buffer, 0, B::Diffuse + 4), 0.5f);
            EXPECT_EQ(At<float>(buffer, 0, B::Attenuation1), 0.5f);
        }
    }
    EXPECT_EQ(FTotal.load(), 2 + 2 + 1 + 8 + 7);
    // Reset only: nothing lit.
    TQMX_ObjectLights lights;
    lights.PrepareLights(List({3, 5}), 0, true, this);
    EXPECT_EQ(lights.FLights_Count, 0);
}

TEST_F(ObjectLightsTest, AnglesRangeAndAttenuationAreKeptInBounds) {
    TMirevo_CompleteLightDeviceStatus& spot = Light(1, ltSpot);
    spot.S.Theta = 60;
    spot.S.Phi = 40;
    spot.S.Attenuation1 = 0;
    TMirevo_CompleteLightDeviceStatus& wide = Light(2, ltSpot);
    wide.S.Phi = 200;
    wide.S.Theta = 250;
    wide.S.Range = 1e30f;
    FScaling[1] = 2.0f;
    TQMX_ObjectLights lights;
    lights.PrepareLights(List({1, 2}), 0, false, this);
    const float pi = float(std::numbers::pi);
    const TD3DLIGHT& a = lights.FLight[0].LightDataD3D;
    EXPECT_FLOAT_EQ(a.Phi, 40 * pi / 180);
    EXPECT_EQ(a.Theta, a.Phi);
    EXPECT_FLOAT_EQ(a.Range, 20.0f);
    // All attenuations 0: the least one, in the slot and in the device.
    EXPECT_EQ(a.Attenuation0, 0.00001f);
    EXPECT_EQ(spot.S.Attenuation0, 0.00001f);
    const TD3DLIGHT& b = lights.FLight[1].LightDataD3D;
    EXPECT_EQ(b.Phi, pi);
    EXPECT_EQ(b.Theta, pi);
    uint32_t rangeBits;
    std::memcpy(&rangeBits, &b.Range, 4);
    EXPECT_EQ(rangeBits, 0x5DCCB70Bu);
    TQMX_LightsBufferData buffer{};
    lights.FillLightsBuffer(buffer);
    EXPECT_FLOAT_EQ(At<float>(buffer, 0, B::CosHalfTheta), std::cos(20 * pi / 180));
    EXPECT_EQ(At<float>(buffer, 0, B::CosHalfTheta), At<float>(buffer, 0, B::CosHalfPhi));
}

TEST_F(ObjectLightsTest, PointLightCubeMatricesAndBoundLights) {
    TMirevo_CompleteLightDeviceStatus& point = Light(4, ltPoint);
    point.S.Position = {0, 0, 0};
    TMirevo_CompleteLightDeviceStatus& bound = Light(6, ltDirectional);
    bound.S.Position = {1, 0, 0};
    bound.S.Direction = {0, 90, 0};
    bound.S.ConnectedToObject_Nr = 7;
    FWorld[7] = D3D_MatrixTranslation(5, 0, 0);
    TQMX_ObjectLights lights;
    lights.PrepareLights(List({4, 6}), 0, false, this);

    // Face 0 looks along +x: a point on +x at distance 5 lies straight ahead,
    // at depth between the near plane 1 and the far plane 10.
    const TD3DXMATRIX& face0 = lights.FLight[0].LightWorldViewProjectionMatrix[0];
    const float x = 5, w = x * face0(0, 3) + face0(3, 3);
    EXPECT_NEAR((x * face0(0, 0) + face0(3, 0)) / w, 0, 1e-5);
    EXPECT_NEAR((x * face0(0, 1) + face0(3, 1)) / w, 0, 1e-5);
    const float depth = (x * face0(0, 2) + face0(3, 2)) / w;
    EXPECT_GT(depth, 0);
    EXPECT_LT(depth, 1);
    // 90 degrees, aspect 1: (5, 5, 0) sits on the face's edge.
    const float edge = (5 * face0(1, 0) + 5 * face0(0, 0) + face0(3, 0)) / w;
    const float edgeY = (5 * face0(1, 1) + 5 * face0(0, 1) + face0(3, 1)) / w;
    EXPECT_NEAR(std::max(std::fabs(edge), std::fabs(edgeY)), 1.0f, 1e-5);
    TQMX_LightsBufferData buffer{};
    lights.FillLightsBuffer(buffer);
    for (int f = 0; f < 6; ++f) {
        TD3DXMATRIX m;
        std::memcpy(&m, buffer.data() + B::CubeMatrixes + 64 * f, 64);
        EXPECT_EQ(std::memcmp(&m, &lights.FLight[0].LightWorldViewProjectionMatrix[f], 64), 0) << f;
    }

    // The bound light moves with its object; its direction keeps its turn.
    const TD3DLIGHT& d = lights.FLight[1].LightDataD3D;
    EXPECT_NEAR(d.Position.x, 6, 1e-5);
    EXPECT_NEAR(std::fabs(d.Direction.x), 1, 1e-5);
    EXPECT_NEAR(d.Direction.z, 0, 1e-5);
    EXPECT_NEAR(bound.Actual_LightPosition.x, 6, 1e-5);
    EXPECT_EQ(bound.Actual_LightWorlMatrix(3, 0), 5.0f);
    // Up vectors stay unit directions.
    for (const TD3DXVECTOR3& up : lights.FLight[1].LightWorldUpVector) EXPECT_NEAR(D3D_Vec3Length(up), 1, 1e-5);
    EXPECT_NEAR(lights.FLight[1].LightWorldUpVector[0].z, -1, 1e-5);
}

TEST_F(ObjectLightsTest, ShadowSwitchesFollowTheirListEntry) {
    Light(3, ltSpot).S.CastsShadows = true;
    Light(5, ltPoint);
    // The invalid entry leaves no slot: entry 2's switches go to slot 1.
    TQMX_LightsArray list = List({3, -1, 5});
    const bool casts[] = {false, true, true}, receives[] = {true, true, false};
    for (int k = 0; k < 3; ++k) {
        list.ObjectCastsShadows[k] = casts[k];
        list.ObjectReceivesShadows[k] = receives[k];
    }
    TQMX_ObjectLights lights;
    lights.PrepareLights(list, 0, false, this);
    TQMX_LightsBufferData buffer{};
    ASSERT_EQ(lights.FillLightsBuffer(buffer), 2);
    struct {
        bool LightCasts, ObjectCasts, ObjectReceives;
    } const expected[] = {{true, false, true}, {false, true, false}};
    for (int n = 0; n < 2; ++n) {
        const TQMX_D3D_Light& slot = lights.FLight[n];
        EXPECT_EQ(slot.LightCastsShadows, expected[n].LightCasts) << n;
        EXPECT_EQ(slot.ObjectCastsShadows, expected[n].ObjectCasts) << n;
        EXPECT_EQ(slot.ObjectReceivesShadows, expected[n].ObjectReceives) << n;
        // Booleans of the buffer: all bits set for true.
        EXPECT_EQ(At<int32_t>(buffer, n, B::CastsShadows), expected[n].LightCasts ? -1 : 0) << n;
        EXPECT_EQ(At<int32_t>(buffer, n, B::ReceivesShadows), expected[n].ObjectReceives ? -1 : 0) << n;
    }
}

TEST_F(ObjectLightsTest, UserWorldScalingScalesTheRangeAndTheUnboundPosition) {
    // The light's range by the scaling of the light's address, an unbound
    // light's position by the lit object's own; a bound light follows its
    // object's (already scaled) world matrix instead.
    struct Case {
        float LightScaling, OwnScaling;
        bool Bound;
        float Range;
        TD3DXVECTOR3 Position;
    } const cases[] = {
        {1.0f, 1.0f, false, 10.0f, {1, 2, 3}},
        {2.0f, 1.0f, false, 20.0f, {1, 2, 3}},
        {1.0f, 0.5f, false, 10.0f, {0.5f, 1, 1.5f}},
        {3.0f, 0.5f, true, 30.0f, {3, 6, 9}},
    };
    for (const Case& c : cases) {
        TMirevo_CompleteLightDeviceStatus& L = Light(4, ltPoint);
        FScaling = {{4, c.LightScaling}, {9, c.OwnScaling}};
        FWorld.clear();
        if (c.Bound) {
            L.S.ConnectedToObject_Nr = 8;
            FWorld[8] = D3D_MatrixScaling(3, 3, 3);
        }
        TQMX_ObjectLights lights;
        lights.PrepareLights(List({4}), 9, false, this);
        const TD3DLIGHT& d = lights.FLight[0].LightDataD3D;
        EXPECT_FLOAT_EQ(d.Range, c.Range) << c.LightScaling << " " << c.OwnScaling;
        EXPECT_FLOAT_EQ(d.Position.x, c.Position.x) << c.LightScaling << " " << c.OwnScaling;
        EXPECT_FLOAT_EQ(d.Position.y, c.Position.y);
        EXPECT_FLOAT_EQ(d.Position.z, c.Position.z);
        EXPECT_FLOAT_EQ(L.Actual_LightPosition.z, c.Position.z);
    }
}

TEST_F(ObjectLightsTest, TheShadowMapTechniqueIsTheFirstSwitchedOnLightsAndIsKept) {
    // Stand-ins for techniques and drawers: only their identity counts.
    static char tags[8];
    const auto technique = [](int i) {
        return reinterpret_cast<const TQMX_D3D12_ShaderTechnique_UserObject*>(&tags[i]);
    };
    const auto drawer = [](int i) { return reinterpret_cast<TQMX_Object_Drawer*>(&tags[i]); };
    for (int a : {3, 5, 6, 7}) Light(a, ltSpot);
    FDisabled = {3};
    FObjects[3] = {technique(0), drawer(0)};
    FObjects[5] = {nullptr, drawer(1)};
    FObjects[6] = {technique(2), drawer(2)};
    FObjects[7] = {technique(3), drawer(3)};
    // 300 is outside, 4 has no light device.
    const TQMX_LightsArray list = List({300, 4, 3, 5, 6, 7});
    TQMX_ObjectLights lights;
    struct Step {
        const char* What;
        std::function<void()> Change;
        bool ResetOnly;
        int Technique;  // tag of the chosen one (-1: none)
        int Drawer;
        bool Modified;
    } const steps[] = {
        {"first frame: 3 is off, 5 has none", [] {}, false, 2, 2, true},
        {"kept, not chosen again", [] {}, false, 2, 2, false},
        {"an earlier light switched on", [this] { FDisabled.clear(); }, false, 2, 2, false},
        {"its object busy: kept", [this] { FBusy = {6}; }, false, 2, 2, false},
        {"its object's technique released: chosen anew",
         [this, technique] {
             FBusy.clear();
             FObjects[6].Technique = technique(4);
         },
         false, 0, 0, true},
        {"reset only", [] {}, true, 0, 0, false},
        {"unloaded, then prepared", [&lights] { lights.ReleaseShadowMaps(); }, false, 0, 0, true},
    };
    for (const Step& step : steps) {
        step.Change();
        lights.PrepareLights(list, 9, step.ResetOnly, this);
        EXPECT_EQ(lights.FLights_ShadowMapShaderTechnique, step.Technique < 0 ? nullptr : technique(step.Technique))
            << step.What;
        EXPECT_EQ(lights.FLights_ShadowMap_ObjectDrawer, step.Drawer < 0 ? nullptr : drawer(step.Drawer)) << step.What;
        EXPECT_EQ(lights.FLights_Modified, step.Modified) << step.What;
    }
    // Each lit slot holds its object's technique, whether its light is on or not.
    const TQMX_D3D12_ShaderTechnique_UserObject* expected[] = {technique(0), nullptr, technique(4), technique(3)};
    ASSERT_EQ(lights.FLights_Count, 4);
    for (int n = 0; n < 4; ++n) EXPECT_EQ(lights.FLight[n].ShadowMap_ShaderTechnique, expected[n]) << n;
    lights.ReleaseShadowMaps();
    for (const TQMX_D3D_Light& slot : lights.FLight) {
        EXPECT_EQ(slot.ShadowMap_ShaderTechnique, nullptr);
        EXPECT_EQ(slot.ShadowMapTexLevel, 15);
    }
}

// A light's slot shares the shadow maps of the object at the light's address
// (the resources held by both), its flags by address; a busy object leaves
// the slot as it was; a slot no longer lit and the unload let go.
TEST_F(ObjectLightsTest, ALightSharesTheShadowMapsOfItsObjectAndLetsGoOfThem) {
    Light(3, ltPoint);
    Light(5, ltSpot);
    auto& maps = FShadowMaps[3] = std::make_unique<TQMX_ShaderLightShadowMaps>();
    const auto resource = [] { return std::make_shared<TQMX_Renderer_D3D12_Resource>(); };
    maps->FShaderLightShadowMap_Texture.Texture12 = resource();
    maps->FShaderLightShadowMap_CubeTexture.Texture12 = resource();
    for (TQMX_Renderer_Surface& face : maps->FShaderLightShadowMap_Surface)
        face.Surface12 = maps->FShaderLightShadowMap_CubeTexture.Texture12;
    maps->FShaderLightShadowMap_DepthSurface.DepthSurface.Surface12 = resource();
    maps->FShaderLightShadowMap_DepthSurface.DSVDescriptorHandle12.ptr = 77;
    const auto& texture = maps->FShaderLightShadowMap_Texture.Texture12;
    const auto& cube = maps->FShaderLightShadowMap_CubeTexture.Texture12;
    const auto& depth = maps->FShaderLightShadowMap_DepthSurface.DepthSurface.Surface12;

    TQMX_ObjectLights lights;
    lights.PrepareLights(List({5, 3}), 1, false, this);
    ASSERT_EQ(lights.FLights_Count, 2);
    const TQMX_D3D_Light& lit = lights.FLight[1];
    EXPECT_EQ(lit.ShadowMapTexture.Texture12, texture);
    EXPECT_EQ(lit.ShadowMapCubeTexture.Texture12, cube);
    for (const TQMX_Renderer_Surface& face : lit.ShadowMapSurface) EXPECT_EQ(face.Surface12, cube);
    EXPECT_EQ(lit.ShadowMapDepthSurface.DepthSurface.Surface12, depth);
    EXPECT_EQ(lit.ShadowMapDepthSurface.DSVDescriptorHandle12.ptr, 77u);
    EXPECT_EQ(lit.ShadowMap_TextureCleared, &maps->FShaderLightShadowMap_TextureCleared);
    EXPECT_EQ(lit.ShadowMap_TexturePostprocessed, &maps->FShaderLightShadowMap_TexturePostprocessed);
    EXPECT_TRUE(lit.HasShadowMap());
    EXPECT_EQ(texture.use_count(), 2);
    EXPECT_EQ(cube.use_count(), 14);
    // The light without an object with maps has none.
    EXPECT_FALSE(lights.FLight[0].HasShadowMap());
    EXPECT_EQ(lights.FLight[0].ShadowMap_TextureCleared, nullptr);

    // Its object busy: the slot keeps what it shared.
    FBusy = {3};
    lights.PrepareLights(List({5, 3}), 1, false, this);
    EXPECT_EQ(lights.FLight[1].ShadowMapTexture.Texture12, texture);
    FBusy.clear();
    // No longer lit: the slot lets go.
    lights.PrepareLights(List({5}), 1, false, this);
    EXPECT_FALSE(lights.FLight[1].HasShadowMap());
    EXPECT_EQ(lights.FLight[1].ShadowMap_TextureCleared, nullptr);
    EXPECT_EQ(texture.use_count(), 1);
    EXPECT_EQ(cube.use_count(), 7);
    EXPECT_EQ(depth.use_count(), 1);
    // Lit again after frames without it, then left again: let go again.
    lights.PrepareLights(List({}), 1, false, this);
    lights.PrepareLights(List({5, 3}), 1, false, this);
    EXPECT_EQ(texture.use_count(), 2);
    lights.PrepareLights(List({5}), 1, false, this);
    EXPECT_EQ(lights.FLight[1].LightDataD3D.Type, 0);
    EXPECT_EQ(lights.FLight[1].ShadowMap_ShaderTechnique, nullptr);
    EXPECT_EQ(texture.use_count(), 1);
    EXPECT_EQ(cube.use_count(), 7);
    // The unload lets go of every slot's.
    lights.PrepareLights(List({3}), 1, false, this);
    EXPECT_EQ(texture.use_count(), 2);
    lights.ReleaseShadowMaps();
    EXPECT_EQ(texture.use_count(), 1);
    EXPECT_EQ(depth.use_count(), 1);
    // The owner's depth texture is its own: the slot never deletes it.
    EXPECT_EQ(maps->FShaderLightShadowMap_DepthSurface.DSVDescriptorHandle12.ptr, 77u);
}

TEST_F(ObjectLightsTest, ObjectsOfOneFrameShareTheLightsOnSeveralThreads) {
    TMirevo_CompleteLightDeviceStatus& light = Light(2, ltPoint);
    light.S.Attenuation1 = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                TQMX_ObjectLights lights;
                lights.PrepareLights(List({2, 2}), t, false, this);
            }
        });
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(FTotal.load(), 4 * 200 * 2);
    EXPECT_EQ(light.S.Attenuation0, 0.00001f);
}

}  // namespace
