// The OpenVR manager against a recording stand-in of the bridge library
// (start, matrices, per-frame views, submission, events, release, the
// binding's failures) and against the real bridge, which finds no headset
// on a machine without an OpenVR runtime.

#include "RendererCoreFixture.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include "renderer_core/ZEL_OpenVR_Manager_Binding.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include "support/RendererTestPeer.h"

namespace {

const QString cFakeBridge = QStringLiteral(ZEL_OPENVR_FAKE_BRIDGE_DIR "/" ZEL_OPENVR_MANAGER_LIBRARY_NAME);
const QString cFakeBridgeNoReset =
    QStringLiteral(ZEL_OPENVR_FAKE_BRIDGE_NORESET_DIR "/" ZEL_OPENVR_MANAGER_LIBRARY_NAME);
const QString cRealBridge = QStringLiteral(ZEL_OPENVR_REAL_BRIDGE_DIR "/" ZEL_OPENVR_MANAGER_LIBRARY_NAME);

// The test's own handle on the stand-in: it keeps the library (and what it
// recorded) mapped while the manager loads and unloads it.
class FakeBridgeControl {
public:
    explicit FakeBridgeControl(const QString& Path) {
        m_handle = dlopen(Path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_handle, nullptr) << dlerror();
    }
    ~FakeBridgeControl() {
        if (m_handle) dlclose(m_handle);
    }
    template <typename F>
    F Fn(const char* Name) const {
        return reinterpret_cast<F>(dlsym(m_handle, Name));
    }
    void Reset(bool InitResult, uint32_t InitError) const {
        Fn<void (*)(bool, uint32_t)>("FakeBridge_Reset")(InitResult, InitError);
    }
    std::string Calls() const { return Fn<const char* (*)()>("FakeBridge_Calls")(); }
    void QueueEvent(uint32_t Type) const { Fn<void (*)(uint32_t)>("FakeBridge_QueueEvent")(Type); }
    void SetSize(uint32_t W, uint32_t H) const { Fn<void (*)(uint32_t, uint32_t)>("FakeBridge_SetSize")(W, H); }
    void SetSubmitResult(uint32_t R) const { Fn<void (*)(uint32_t)>("FakeBridge_SetSubmitResult")(R); }

private:
    void* m_handle = nullptr;
};

TEST(OpenVRManager, StartsOnTheFakeHeadsetAndRunsFramesSubmissionEventsAndRelease) {
    zeltest::LogCapture log;
    FakeBridgeControl fake(cFakeBridge);
    fake.Reset(true, 0);
    {
        TZEL_OpenVR_Manager vr(cFakeBridge);
        EXPECT_EQ(vr.LastHintStr(), QStringLiteral("Created"));
        EXPECT_FALSE(vr.Active());
        EXPECT_EQ(vr.GetZEL_OpenVR_InitError(), 1u);

        ASSERT_TRUE(vr.Init_VR());
        EXPECT_TRUE(vr.Active());
        EXPECT_EQ(vr.GetZEL_OpenVR_InitError(), 0u);
        EXPECT_EQ(fake.Calls(), "Init;GetEyeToHeadMatrixes;GetEyeProjectionMatrixes 0.1 100;");
        EXPECT_EQ(vr.ZEL_OpenVR_WantedWidth, 1852u);
        EXPECT_EQ(vr.ZEL_OpenVR_WantedHeight, 2056u);
        EXPECT_EQ(vr.ZEL_OpenVR_ProjectionMatrix_LeftEye.m[5], 105.0f);
        EXPECT_EQ(vr.ZEL_OpenVR_ProjectionMatrix_RightEye.m[15], 215.0f);
        EXPECT_EQ(vr.ZEL_OpenVR_EyeToHeadMatrix_LeftEye.m[12], 312.0f);
        EXPECT_EQ(vr.ZEL_OpenVR_EyeToHeadMatrix_RightEye.m[0], 400.0f);
        // Until the first frame's pose the head's view is the identity.
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(vr.ZEL_OpenVR_ViewMatrix_LeftEye.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
            EXPECT_EQ(vr.ZEL_OpenVR_ViewMatrix_RightEye.m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
        }
        const QStringList lines = zeltest::LogCapture::SourceAndTexts();
        EXPECT_TRUE(lines.contains(QStringLiteral("ZEL OpenVR Manager|ZEL OpenVR Manager loaded.")));
        EXPECT_TRUE(lines.contains(QStringLiteral("ZEL OpenVR Manager|ZEL OpenVR Manager: Initialing OpenVR OK (0)")));

        // Already active: no second start.
        EXPECT_TRUE(vr.Init_VR());
        EXPECT_EQ(fake.Calls(), "Init;GetEyeToHeadMatrixes;GetEyeProjectionMatrixes 0.1 100;");

        // One frame: the reset call answers false, the first fetch asks the
        // bridge, the second of the same frame does not.
        fake.Reset(true, 0);
        const float predicted = 0.011f;
        EXPECT_FALSE(vr.UpdateEyeViewMatrixes(true, nullptr));
        EXPECT_TRUE(vr.UpdateEyeViewMatrixes(false, &predicted));
        EXPECT_TRUE(vr.UpdateEyeViewMatrixes(false, nullptr));
        EXPECT_EQ(fake.Calls(), "GetEyeViewMatrixes 11;");
        EXPECT_EQ(vr.ZEL_OpenVR_ViewMatrix_LeftEye.m[14], 514.0f);
        EXPECT_FALSE(vr.UpdateEyeViewMatrixes(true, nullptr));
        EXPECT_TRUE(vr.UpdateEyeViewMatrixes(false, nullptr));
        EXPECT_EQ(fake.Calls(), "GetEyeViewMatrixes 11;GetEyeViewMatrixes 0;");

        // Submission hands both eyes over and passes the compositor's code on.
        ZEL_OpenVR_EyeImage left{7, 16, 16, 37, 1}, right{8, 16, 16, 37, 1};
        ZEL_OpenVR_Queue queue{};
        EXPECT_EQ(vr.SubmitEyes(&left, &right, &queue), 0);
        fake.SetSubmitResult(102);
        EXPECT_EQ(vr.SubmitEyes(&left, &left, &queue), 102);
        EXPECT_TRUE(vr.ResetEyeViewMatrixes());
        EXPECT_EQ(fake.Calls(),
                  "GetEyeViewMatrixes 11;GetEyeViewMatrixes 0;SubmitEyes 7 8;SubmitEyes 7 7;ResetEyeMatrixes;");

        // Events one by one, then a pump whose quit event ends OpenVR.
        fake.QueueEvent(105);
        uint32_t type = 0;
        EXPECT_TRUE(vr.ProcessMessage(type));
        EXPECT_EQ(type, 105u);
        EXPECT_FALSE(vr.ProcessMessage(type));
        fake.QueueEvent(700);
        EXPECT_FALSE(vr.ProcessMessages());
        EXPECT_FALSE(vr.Active());
        EXPECT_EQ(vr.GetZEL_OpenVR_InitError(), 1u);
        EXPECT_FALSE(ZEL_OpenVR_Dll_IsLoaded());
        EXPECT_NE(fake.Calls().find("ProcessMessages;Unload;"), std::string::npos) << fake.Calls();
        // Not active: nothing reaches the bridge.
        fake.Reset(true, 0);
        EXPECT_FALSE(vr.UpdateEyeViewMatrixes(false, nullptr));
        EXPECT_FALSE(vr.ProcessMessage(type));
        EXPECT_FALSE(vr.UpdateWantedSize(1, 1));
        EXPECT_EQ(fake.Calls(), "");

        // Started again and released on request: the quit flag holds.
        EXPECT_TRUE(vr.Init_VR());
        EXPECT_TRUE(vr.Release_VR(true));
        EXPECT_TRUE(vr.OpenVRQuited());
        EXPECT_FALSE(vr.Active());
        vr.SetOpenVRQuited(false);
        EXPECT_FALSE(vr.OpenVRQuited());
        EXPECT_TRUE(vr.Init_VR());
        fake.Reset(true, 0);
    }
    // The manager's end unloads the library.
    EXPECT_EQ(fake.Calls(), "Unload;");
    EXPECT_FALSE(ZEL_OpenVR_Dll_IsLoaded());
}

TEST(OpenVRManager, WantedSizeReportsAChangeOfTheRuntimeOrOfTheCaller) {
    FakeBridgeControl fake(cFakeBridge);
    fake.Reset(true, 0);
    TZEL_OpenVR_Manager vr(cFakeBridge);
    ASSERT_TRUE(vr.Init_VR());
    struct Case {
        uint32_t RuntimeW, RuntimeH, CompareW, CompareH;
        bool Changed;
    } cases[] = {
        {1852, 2056, 1852, 2056, false},  // all equal
        {1852, 2056, 1920, 2056, true},   // the caller's size differs
        {2016, 2240, 1852, 2056, true},   // the runtime's size changed
        {2016, 2240, 2016, 2240, false},  // and now it is stored
    };
    for (const Case& c : cases) {
        fake.SetSize(c.RuntimeW, c.RuntimeH);
        EXPECT_EQ(vr.UpdateWantedSize(c.CompareW, c.CompareH), c.Changed) << c.RuntimeW << ' ' << c.CompareW;
        EXPECT_EQ(vr.ZEL_OpenVR_WantedWidth, c.RuntimeW);
        EXPECT_EQ(vr.ZEL_OpenVR_WantedHeight, c.RuntimeH);
    }
}

TEST(OpenVRManager, FailedStartsAndBindingsLeaveVROffAndSayWhy) {
    zeltest::LogCapture log;
    // The headset's start fails with its init error: logged, unloaded, quit.
    {
        FakeBridgeControl fake(cFakeBridge);
        fake.Reset(false, 208);
        TZEL_OpenVR_Manager vr(cFakeBridge);
        EXPECT_FALSE(vr.Init_VR());
        EXPECT_EQ(fake.Calls(), "Init;Unload;");
        EXPECT_TRUE(
            zeltest::LogCapture::Contains(QStringLiteral("ZEL OpenVR Manager: Initialing OpenVR FAILED (208)")));
        EXPECT_TRUE(vr.OpenVRQuited());
        EXPECT_FALSE(vr.Active());
        EXPECT_EQ(vr.GetZEL_OpenVR_InitError(), 1u);
    }
    // A library without one of the twelve names: the first missing name.
    {
        zeltest::LogCapture::Clear();
        TZEL_OpenVR_Manager vr(cFakeBridgeNoReset);
        EXPECT_FALSE(vr.Init_VR());
        EXPECT_EQ(vr.LastHintStr(), QStringLiteral("ZEL OpenVR Manager: Loading ZEL_OpenVR_DLL error: "
                                                   "GetProcAddress[ZEL_OpenVR_ResetEyeMatrixes] failed"));
        EXPECT_TRUE(
            zeltest::LogCapture::SourceAndTexts().contains(QStringLiteral("ZEL OpenVR Manager|") + vr.LastHintStr()));
        EXPECT_FALSE(vr.Active());
        EXPECT_FALSE(vr.OpenVRQuited());
        EXPECT_FALSE(ZEL_OpenVR_Dll_IsLoaded());
    }
    // A missing file, and a name that is not an absolute path (never looked
    // up through the loader's search order).
    {
        TZEL_OpenVR_Manager vr(QStringLiteral("/nonexistent/folder/" ZEL_OPENVR_MANAGER_LIBRARY_NAME));
        EXPECT_FALSE(vr.Init_VR());
        EXPECT_TRUE(vr.LastHintStr().startsWith(QStringLiteral(
            "ZEL OpenVR Manager: Loading ZEL_OpenVR_DLL error: LoadLibrary(" ZEL_OPENVR_MANAGER_LIBRARY_NAME
            ") failed: ")))
            << vr.LastHintStr().toStdString();
        EXPECT_TRUE(vr.LastHintStr().contains(QStringLiteral("No such file"))) << vr.LastHintStr().toStdString();
        EXPECT_FALSE(vr.OpenVRQuited());
        TZEL_OpenVR_Manager relative(QStringLiteral(ZEL_OPENVR_MANAGER_LIBRARY_NAME));
        EXPECT_FALSE(relative.Init_VR());
        EXPECT_TRUE(relative.LastHintStr().contains(QStringLiteral("not an absolute path")));
        EXPECT_FALSE(ZEL_OpenVR_Dll_IsLoaded());
    }
}

TEST(OpenVRManager, TheRealBridgeFindsNoHeadsetAndTheManagerStaysOff) {
    zeltest::LogCapture log;
    TZEL_OpenVR_Manager vr(cRealBridge);
    EXPECT_FALSE(vr.Init_VR());
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("ZEL OpenVR Manager loaded.")));
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("ZEL OpenVR Manager: Initialing OpenVR FAILED (208)")));
    EXPECT_TRUE(vr.OpenVRQuited());
    EXPECT_FALSE(vr.Active());
    EXPECT_FALSE(ZEL_OpenVR_Dll_IsLoaded());
    EXPECT_TRUE(vr.StateText().startsWith(QStringLiteral("OpenVR: off (quit), bridge ")))
        << vr.StateText().toStdString();
}

}  // namespace

namespace {

using rendertest::RendererTest;

// The renderer's own use of the manager: its start-up line, starting VR for
// a preset that wants it, the head's view fetched once a frame, and a quit
// event from the runtime releasing VR and stopping playback.
TEST_F(RendererTest, OpenVRRunsThroughTheRenderersStartFramesAndIdleEvents) {
    zeltest::LogCapture log;
    MakeRunningRenderer();
    ASSERT_TRUE(RendererPeer::FZEL_OpenVR_Manager(*Renderer));
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("Renderer_Initialize: OpenVR: off, bridge ")), 1)
        << zeltest::LogCapture::Texts().join(u'\n').toStdString();

    FakeBridgeControl fake(cFakeBridge);
    fake.Reset(true, 0);
    Renderer->SetRenderer_TimerEnabled(false);
    RendererPeer::FZEL_OpenVR_Manager(*Renderer) = std::make_unique<TZEL_OpenVR_Manager>(cFakeBridge);
    Renderer->OpenVR_StartForPreset(false);
    EXPECT_EQ(fake.Calls(), "");
    Renderer->OpenVR_StartForPreset(true);
    EXPECT_TRUE(RendererPeer::FZEL_OpenVR_Manager(*Renderer)->Active());
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("AdjustGlobalViewPort: ZEL OpenVR Manager loaded.")));
    fake.Reset(true, 0);
    const size_t scenes = Scenes();
    Renderer->SetRenderer_TimerEnabled(true);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Scenes() >= scenes + 3; }, 10000));
    Renderer->SetRenderer_TimerEnabled(false);
    EXPECT_EQ(fake.Calls().rfind("GetEyeViewMatrixes 0;", 0), 0u) << fake.Calls();

    fake.Reset(true, 0);
    fake.QueueEvent(1306);
    fake.QueueEvent(4242);
    fake.QueueEvent(704);
    Renderer->ProcessOpenVREvents();
    const QStringList texts = zeltest::LogCapture::Texts();
    for (const char* line : {"ZEL OpenVR event: VREvent_ProcessConnected", "ZEL OpenVR event: VREvent[4242]",
                             "ZEL OpenVR event: VREvent_DriverRequestedQuit", "ZEL OpenVR: Releasing VR...",
                             "ZEL OpenVR: Releasing VR -> Playback STOP...", "ZEL OpenVR: Releasing VR...OK"})
        EXPECT_TRUE(texts.contains(QString::fromLatin1(line))) << line;
    EXPECT_FALSE(RendererPeer::FZEL_OpenVR_Manager(*Renderer)->Active());
    EXPECT_TRUE(RendererPeer::FZEL_OpenVR_Manager(*Renderer)->OpenVRQuited());
    EXPECT_EQ(FTransport.Status.load(), msStopped);
    // Quit: the next viewport adjustment does not start it again.
    fake.Reset(true, 0);
    Renderer->OpenVR_StartForPreset(true);
    EXPECT_EQ(fake.Calls(), "");
}

}  // namespace
