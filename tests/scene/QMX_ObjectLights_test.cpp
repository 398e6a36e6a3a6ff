// The lights of a scene object: slots from the light list (invalid
// addresses leave no gap), the device values' fix-ups, the shadow matrices
// and the lights constant buffer's entries.
#include "scene/QMX_D3D_Image_Lights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <thread>
#include <vector>

namespace {

namespace B = QMXLightsBuffer;

class ObjectLightsTest : public ::testing::Test {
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
    TQMX_LightsEnvironment Env() {
        TQMX_LightsEnvironment env;
        env.LightDevice = [this](int a) -> TMirevo_CompleteLightDeviceStatus* {
            auto it = FLights.find(a);
            return it == FLights.end() ? nullptr : &it->second;
        };
        env.UserWorldScaling = [this](int a) { return FScaling.count(a) ? FScaling[a] : 1.0f; };
        env.ObjectWorldMatrix = [this](int a, TD3DXMATRIX& W) {
            if (!FWorld.count(a)) return false;
            W = FWorld[a];
            return true;
        };
        env.LightDevicesLock = &FLock;
        env.TotalLights = &FTotal;
        return env;
    }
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
        lights.PrepareLights(list, 0, false, Env());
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
    lights.PrepareLights(List({3, 5}), 0, true, Env());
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
    lights.PrepareLights(List({1, 2}), 0, false, Env());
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
    lights.PrepareLights(List({4, 6}), 0, false, Env());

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

TEST_F(ObjectLightsTest, ObjectsOfOneFrameShareTheLightsOnSeveralThreads) {
    TMirevo_CompleteLightDeviceStatus& light = Light(2, ltPoint);
    light.S.Attenuation1 = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i) {
                TQMX_ObjectLights lights;
                lights.PrepareLights(List({2, 2}), t, false, Env());
            }
        });
    for (std::thread& w : workers) w.join();
    EXPECT_EQ(FTotal.load(), 4 * 200 * 2);
    EXPECT_EQ(light.S.Attenuation0, 0.00001f);
}

}  // namespace
