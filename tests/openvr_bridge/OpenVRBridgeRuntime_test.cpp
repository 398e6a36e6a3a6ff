// A copy of the bridge library with a stand-in OpenVR client library beside
// it: init, cameras, poses, submission, events, reset and unload through the
// twelve bound functions, and the matrices the bridge hands out against
// hand-computed ones.
#include "FakeOpenVRRuntime.h"
#include "OpenVRBridgeBinding.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

#include <array>
#include <memory>

namespace {

std::string fakeRuntimeFolder() {
    return (zeltest::buildDir() + QStringLiteral("/tests/openvr_fake_runtime/")).toStdString();
}

void expectBridgeMatrix(const ZEL_OpenVR_Matrix& Actual, const std::array<float, 16>& Expected, const char* What) {
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(Actual.m[i], Expected[i], 1e-6f) << What << ", element " << i;
}

class OpenVRBridgeRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        // The same file the bridge loads by its absolute path: one instance.
        m_runtime = dlopen((fakeRuntimeFolder() + ZEL_OPENVR_RUNTIME_LIBRARY_NAME).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_runtime, nullptr) << dlerror();
        auto setup = reinterpret_cast<TFakeOpenVR_Setup>(dlsym(m_runtime, "FakeOpenVR_Setup"));
        auto record = reinterpret_cast<TFakeOpenVR_Record>(dlsym(m_runtime, "FakeOpenVR_Record"));
        ASSERT_TRUE(setup && record);
        m_setup = setup();
        m_record = record();
        *m_setup = TFakeOpenVRSetup{};
        *m_record = TFakeOpenVRRecord{};
        m_setup->RecommendedWidth = 1852;
        m_setup->RecommendedHeight = 2056;
        // Eyes 32 mm to each side and 15 mm ahead of the head.
        m_setup->EyeToHead[0] = {{{1, 0, 0, -0.032f}, {0, 1, 0, 0}, {0, 0, 1, 0.015f}}};
        m_setup->EyeToHead[1] = {{{1, 0, 0, 0.032f}, {0, 1, 0, 0}, {0, 0, 1, 0.015f}}};
        m_setup->Projection[0] = {{{1, 0, 0.1f, 0}, {0, 1.2f, 0, 0}, {0, 0, -1.001f, -0.1001f}, {0, 0, -1, 0}}};
        m_setup->Projection[1] = {{{1, 0, -0.1f, 0}, {0, 1.2f, 0, 0}, {0, 0, -1.001f, -0.1001f}, {0, 0, -1, 0}}};
        // The head turned a quarter about y, at (0.1, 1.6, -0.2).
        m_setup->Poses[0].mDeviceToAbsoluteTracking = {{{0, 0, 1, 0.1f}, {0, 1, 0, 1.6f}, {-1, 0, 0, -0.2f}}};
        m_setup->Poses[0].bPoseIsValid = true;
        m_bridge = std::make_unique<TOpenVRBridgeBinding>(fakeRuntimeFolder() + ZEL_OPENVR_MANAGER_LIBRARY_NAME);
        ASSERT_TRUE(m_bridge->Missing.empty()) << m_bridge->Missing;
    }
    void TearDown() override {
        if (m_bridge && m_bridge->Unload) m_bridge->Unload();
        m_bridge.reset();
        if (m_runtime) dlclose(m_runtime);
    }

    bool init() { return m_bridge->Init(&m_errorWord, &m_width, &m_height); }

    void* m_runtime = nullptr;
    TFakeOpenVRSetup* m_setup = nullptr;
    TFakeOpenVRRecord* m_record = nullptr;
    std::unique_ptr<TOpenVRBridgeBinding> m_bridge;
    uint32_t* m_errorWord = nullptr;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
};

}  // namespace

TEST_F(OpenVRBridgeRuntime, InitStartsASeatedSceneAndTheMatricesMatchHandComputedOnes) {
    ASSERT_TRUE(init());
    ASSERT_NE(m_errorWord, nullptr);
    EXPECT_EQ(*m_errorWord, 0u);
    EXPECT_EQ(m_width, 1852u);
    EXPECT_EQ(m_height, 2056u);
    EXPECT_EQ(m_record->InitCalls, 1);
    EXPECT_EQ(m_record->InitApplicationType, 1);
    EXPECT_TRUE(m_record->InitStartupInfoNull);
    EXPECT_EQ(m_record->TrackingSpace, 0);
    EXPECT_EQ(m_record->WaitGetPosesCalls, 1);
    EXPECT_EQ(m_record->WaitGetPosesCount, 64u);
    EXPECT_TRUE(m_record->WaitGetPosesGameNull);
    // The reset ran at state creation, before a chaperone existed.
    EXPECT_EQ(m_record->ResetZeroPoseCalls, 0);

    // A second Init while running answers at once.
    EXPECT_TRUE(init());
    EXPECT_EQ(m_record->InitCalls, 1);

    ZEL_OpenVR_Matrix left{}, right{};
    // Eye matrix: the inverse of the converted eye-to-head transform, moved
    // back by the eye offset; handed out with the third column negated.
    ASSERT_TRUE(m_bridge->GetEyeToHeadMatrixes(&left, &right));
    expectBridgeMatrix(left, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.032f, 0, 0.015f, 1}, "eye left");
    expectBridgeMatrix(right, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -0.032f, 0, 0.015f, 1}, "eye right");

    // Combined: (eye matrix) x (converted projection), third column negated.
    // Left eye matrix rows (1,0,0,0) (0,1,0,0) (0,0,-1,0) (0.032,0,-0.015,1);
    // converted projection rows (1,0,0,0) (0,1.2,0,0) (0.1,0,1.001,-1)
    // (0,0,0.1001,0).
    ASSERT_TRUE(m_bridge->GetEyeProjectionMatrixes(&left, &right, 0.25f, 50.0f));
    EXPECT_FLOAT_EQ(m_record->LastNear, 0.25f);
    EXPECT_FLOAT_EQ(m_record->LastFar, 50.0f);
    expectBridgeMatrix(left, {1, 0, 0, 0, 0, 1.2f, 0, 0, -0.1f, 0, 1.001f, 1, 0.0305f, 0, -0.085085f, 0.015f},
                       "combined left");
    expectBridgeMatrix(right, {1, 0, 0, 0, 0, 1.2f, 0, 0, 0.1f, 0, 1.001f, 1, -0.0305f, 0, -0.085085f, 0.015f},
                       "combined right");

    // View: the inverse of the head pose, the same in both outputs.
    ASSERT_TRUE(m_bridge->GetEyeViewMatrixes(&left, &right, 0.011f));
    EXPECT_EQ(m_record->WaitGetPosesCalls, 2);
    const std::array<float, 16> head{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, -0.2f, -1.6f, 0.1f, 1};
    expectBridgeMatrix(left, head, "view left");
    expectBridgeMatrix(right, head, "view right");

    // An invalid head pose keeps the last head matrix.
    m_setup->Poses[0].bPoseIsValid = false;
    m_setup->Poses[0].mDeviceToAbsoluteTracking = {{{1, 0, 0, 9}, {0, 1, 0, 9}, {0, 0, 1, 9}}};
    ASSERT_TRUE(m_bridge->GetEyeViewMatrixes(&left, &right, 0.0f));
    expectBridgeMatrix(left, head, "view left, pose invalid");

    // The wanted size follows the runtime.
    m_setup->RecommendedWidth = 1000;
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(m_bridge->UpdateWantedSize(&width, &height));
    EXPECT_EQ(width, 1000u);
    EXPECT_EQ(height, 2056u);

    // The reset recentres the seated zero pose.
    ASSERT_TRUE(m_bridge->ResetEyeMatrixes());
    EXPECT_EQ(m_record->ResetZeroPoseCalls, 1);
    EXPECT_EQ(m_record->ResetZeroPoseOrigin, 0);
}

TEST_F(OpenVRBridgeRuntime, SubmissionHandsBothVulkanImagesToTheCompositor) {
    ASSERT_TRUE(init());
    int queueObject = 0, deviceObject = 0, adapterObject = 0, instanceObject = 0;
    const ZEL_OpenVR_Queue queue{&instanceObject, &adapterObject, &deviceObject, &queueObject, 3};
    const ZEL_OpenVR_EyeImage leftEye{0x1111, 1852, 2056, 37, 1};
    const ZEL_OpenVR_EyeImage rightEye{0x2222, 1852, 2056, 37, 1};
    EXPECT_EQ(m_bridge->SubmitEyes(&leftEye, &rightEye, &queue), 0u);
    EXPECT_EQ(m_record->HandoffCalls, 1);
    for (int eye = 0; eye < 2; ++eye) {
        SCOPED_TRACE(eye);
        EXPECT_EQ(m_record->SubmitCalls[eye], 1);
        EXPECT_EQ(m_record->SubmittedType[eye], 2);        // Vulkan
        EXPECT_EQ(m_record->SubmittedColorSpace[eye], 1);  // gamma
        EXPECT_TRUE(m_record->SubmittedBoundsNull[eye]);
        // The record keeps the runtime's 4-byte packing: read it into an
        // aligned copy before comparing its 64-bit fields.
        zelvr::VRVulkanTextureData data;
        std::memcpy(&data, &m_record->Submitted[eye], sizeof data);
        EXPECT_EQ(data.m_nImage, eye == 0 ? 0x1111u : 0x2222u);
        EXPECT_EQ(data.m_pInstance, &instanceObject);
        EXPECT_EQ(data.m_pPhysicalDevice, &adapterObject);
        EXPECT_EQ(data.m_pDevice, &deviceObject);
        EXPECT_EQ(data.m_pQueue, &queueObject);
        EXPECT_EQ(data.m_nQueueFamilyIndex, 3u);
        EXPECT_EQ(data.m_nWidth, 1852u);
        EXPECT_EQ(data.m_nHeight, 2056u);
        EXPECT_EQ(data.m_nFormat, 37u);
        EXPECT_EQ(data.m_nSampleCount, 1u);
    }

    // A failing left eye stops before the right one and the hand-off.
    m_setup->SubmitResult[0] = 108;
    EXPECT_EQ(m_bridge->SubmitEyes(&leftEye, &rightEye, &queue), 108u);
    EXPECT_EQ(m_record->SubmitCalls[1], 1);
    EXPECT_EQ(m_record->HandoffCalls, 1);
    // Single eyes do not hand off.
    m_setup->SubmitResult[0] = 0;
    EXPECT_EQ(m_bridge->SubmitLeft(&leftEye, &queue), 0u);
    EXPECT_EQ(m_bridge->SubmitRight(&rightEye, &queue), 0u);
    EXPECT_EQ(m_record->SubmitCalls[0], 3);
    EXPECT_EQ(m_record->SubmitCalls[1], 2);
    EXPECT_EQ(m_record->HandoffCalls, 1);
    // A missing record is refused before the compositor sees it.
    EXPECT_EQ(m_bridge->SubmitEyes(nullptr, &rightEye, &queue), ZEL_OpenVR_SubmitError_InvalidTexture);
    EXPECT_EQ(m_bridge->SubmitRight(&rightEye, nullptr), ZEL_OpenVR_SubmitError_InvalidTexture);
    EXPECT_EQ(m_record->SubmitCalls[0], 3);
    EXPECT_EQ(m_record->SubmitCalls[1], 2);
}

TEST_F(OpenVRBridgeRuntime, EventsAreTakenAndQuitRequestsAcknowledged) {
    ASSERT_TRUE(init());
    m_setup->Events = {100, 700, 704};
    uint32_t type = 0;
    ASSERT_TRUE(m_bridge->ProcessMessage(&type));
    EXPECT_EQ(type, 100u);
    EXPECT_EQ(m_record->AcknowledgeQuitCalls, 0);
    EXPECT_EQ(m_record->LastEventSize, sizeof(zelvr::VREvent));
    ASSERT_TRUE(m_bridge->ProcessMessage(&type));
    EXPECT_EQ(type, 700u);
    EXPECT_EQ(m_record->AcknowledgeQuitCalls, 1);
    // The rest at once.
    EXPECT_TRUE(m_bridge->ProcessMessages());
    EXPECT_EQ(m_record->AcknowledgeQuitCalls, 2);
    EXPECT_FALSE(m_bridge->ProcessMessages());
    EXPECT_FALSE(m_bridge->ProcessMessage(&type));
    EXPECT_EQ(type, 0u);
}

TEST_F(OpenVRBridgeRuntime, UnloadShutsDownAndFailuresReportTheirErrors) {
    ASSERT_TRUE(init());
    EXPECT_TRUE(m_bridge->Unload());
    EXPECT_EQ(m_record->ShutdownCalls, 1);
    EXPECT_EQ(*m_errorWord, 1u);
    ZEL_OpenVR_Matrix left{}, right{};
    EXPECT_FALSE(m_bridge->GetEyeToHeadMatrixes(&left, &right));
    EXPECT_FALSE(m_bridge->ProcessMessages());

    struct TFailure {
        const char* Name;
        void (*Arrange)(TFakeOpenVRSetup&);
        uint32_t Error;
        int Shutdowns;
    };
    const TFailure failures[] = {
        {"no headset", [](TFakeOpenVRSetup& S) { S.HmdPresent = false; }, 208, 0},
        {"runtime's own error", [](TFakeOpenVRSetup& S) { S.InitError = 110; }, 110, 0},
        {"system version missing", [](TFakeOpenVRSetup& S) { S.SystemVersionValid = false; }, 105, 1},
        // A compositor that is not offered: the bridge unloads, which shuts
        // OpenVR down and leaves init error 1.
        {"no compositor", [](TFakeOpenVRSetup& S) { S.OfferCompositor = false; }, 1, 1},
    };
    for (const TFailure& f : failures) {
        SCOPED_TRACE(f.Name);
        *m_setup = TFakeOpenVRSetup{};
        f.Arrange(*m_setup);
        const int shutdowns = m_record->ShutdownCalls;
        EXPECT_FALSE(init());
        EXPECT_EQ(*m_errorWord, f.Error);
        EXPECT_EQ(m_record->ShutdownCalls - shutdowns, f.Shutdowns);
        EXPECT_EQ(m_bridge->SubmitLeft(nullptr, nullptr), 0xFFFFFFFFu);
        m_bridge->Unload();
    }
}
