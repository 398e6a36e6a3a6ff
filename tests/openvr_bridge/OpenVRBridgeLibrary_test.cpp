// The bridge library beside the program, where no OpenVR client library
// lies: its twelve functions bind in the program's order, its data words
// and its answers are those of a machine without a headset.
#include "OpenVRBridgeBinding.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

std::string programFolderBridge() {
    return (zeltest::buildDir() + QStringLiteral("/src/") + QStringLiteral(ZEL_OPENVR_MANAGER_LIBRARY_NAME))
        .toStdString();
}

// The identity with its third column negated, as every matrix export hands
// out the identity.
const float cFlippedIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};

void expectFlippedIdentity(const ZEL_OpenVR_Matrix& M, const char* What) {
    for (int i = 0; i < 16; ++i) EXPECT_EQ(M.m[i], cFlippedIdentity[i]) << What << ", element " << i;
}

}  // namespace

TEST(OpenVRBridgeLibrary, BindsAndAnswersWithoutARuntime) {
    TOpenVRBridgeBinding bridge(programFolderBridge());
    ASSERT_TRUE(bridge.Missing.empty()) << bridge.Missing;

    // The fourth export and the three data words with their first values.
    auto fn = reinterpret_cast<TfnZEL_OpenVR_Manager>(dlsym(bridge.Handle, "fnZEL_OpenVR_Manager"));
    ASSERT_NE(fn, nullptr);
    EXPECT_EQ(fn(), 42);
    uint32_t* initError = bridge.Data<uint32_t>("VRSystem_Error_Initialization");
    int32_t* adapterIndex = bridge.Data<int32_t>("VRSystem_D3D9AdapterIndex");
    int32_t* managerWord = bridge.Data<int32_t>("nZEL_OpenVR_Manager");
    ASSERT_TRUE(initError && adapterIndex && managerWord);
    EXPECT_EQ(*initError, 1u);
    EXPECT_EQ(*adapterIndex, -1);
    EXPECT_EQ(*managerWord, 0);
    // Nothing of the code inside is visible.
    EXPECT_EQ(dlsym(bridge.Handle, "_ZN5zelvr14MatrixIdentityEv"), nullptr);

    // Before Init: no state, no system, no compositor.
    ZEL_OpenVR_Matrix left{}, right{};
    EXPECT_FALSE(bridge.GetEyeProjectionMatrixes(&left, &right, 0.1f, 100.0f));
    EXPECT_FALSE(bridge.GetEyeToHeadMatrixes(&left, &right));
    EXPECT_FALSE(bridge.GetEyeViewMatrixes(&left, &right, 0.0f));
    EXPECT_FALSE(bridge.ResetEyeMatrixes());
    EXPECT_FALSE(bridge.ProcessMessages());
    uint32_t eventType = 77;
    EXPECT_FALSE(bridge.ProcessMessage(&eventType));
    EXPECT_EQ(eventType, 0u);
    uint32_t width = 5, height = 6;
    EXPECT_FALSE(bridge.UpdateWantedSize(&width, &height));
    ZEL_OpenVR_EyeImage eye{1, 64, 64, 37, 1};
    ZEL_OpenVR_Queue queue{};
    EXPECT_EQ(bridge.SubmitEyes(&eye, &eye, &queue), 0xFFFFFFFFu);
    EXPECT_EQ(bridge.SubmitLeft(&eye, &queue), 0xFFFFFFFFu);
    EXPECT_EQ(bridge.SubmitRight(&eye, &queue), 0xFFFFFFFFu);

    // No client library beside the bridge: no headset is present.
    uint32_t* errorWord = nullptr;
    EXPECT_FALSE(bridge.Init(&errorWord, &width, &height));
    EXPECT_EQ(errorWord, initError);
    EXPECT_EQ(*initError, 208u);
    EXPECT_EQ(width, 5u);
    EXPECT_EQ(height, 6u);

    // The state exists now; without a system every conversion gives the
    // identity, handed out with its third column negated.
    ASSERT_TRUE(bridge.GetEyeProjectionMatrixes(&left, &right, 0.1f, 100.0f));
    expectFlippedIdentity(left, "combined left");
    expectFlippedIdentity(right, "combined right");
    ASSERT_TRUE(bridge.GetEyeToHeadMatrixes(&left, &right));
    expectFlippedIdentity(left, "eye left");
    expectFlippedIdentity(right, "eye right");
    ASSERT_TRUE(bridge.GetEyeViewMatrixes(&left, &right, 0.0f));
    expectFlippedIdentity(left, "view left");
    expectFlippedIdentity(right, "view right");
    EXPECT_TRUE(bridge.ResetEyeMatrixes());
    EXPECT_FALSE(bridge.UpdateWantedSize(&width, &height));
    EXPECT_FALSE(bridge.ProcessMessages());

    // A second Init without a system asks again and fails the same way.
    EXPECT_FALSE(bridge.Init(&errorWord, &width, &height));
    EXPECT_EQ(*initError, 208u);

    // Unload frees the state; with no system the init error stays.
    EXPECT_TRUE(bridge.Unload());
    EXPECT_EQ(*initError, 208u);
    EXPECT_FALSE(bridge.GetEyeProjectionMatrixes(&left, &right, 0.1f, 100.0f));
    EXPECT_FALSE(bridge.ResetEyeMatrixes());
}
