// The renderer's VR output on the machine's Vulkan device (the validation
// layer on, any message fails) with the recording stand-in of the OpenVR
// bridge: a two-head preset asking for VR starts OpenVR, each head gets an
// eye image holding its picture, and every frame submits both eye images on
// the graphics queue; a submission the compositor refuses is logged.

#include "RendererGpuFixture.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include "multihead/QMX_MultiheadPreset.h"
#include "platform/gpu/ZelGpuNative.h"
#include "renderer_core/ZEL_OpenVR_Manager_Binding.h"

#include <QTemporaryDir>

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <string>
#include "support/RendererTestPeer.h"

namespace {

using rendertest::RendererGpuTest;

const QString cRendererVRFakeBridge = QStringLiteral(ZEL_OPENVR_FAKE_BRIDGE_DIR "/" ZEL_OPENVR_MANAGER_LIBRARY_NAME);

// The test's own handle on the stand-in, kept until the renderer (and with
// it the manager's handle) is gone.
class TRendererVRFakeBridge {
public:
    TRendererVRFakeBridge() {
        m_handle = dlopen(cRendererVRFakeBridge.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(m_handle, nullptr) << dlerror();
        if (m_handle) Fn<void (*)(bool, uint32_t)>("FakeBridge_Reset")(true, 0);
    }
    ~TRendererVRFakeBridge() {
        if (m_handle) dlclose(m_handle);
    }
    template <typename F>
    F Fn(const char* Name) const {
        return reinterpret_cast<F>(dlsym(m_handle, Name));
    }
    std::string Calls() const { return m_handle ? Fn<const char* (*)()>("FakeBridge_Calls")() : std::string(); }
    void SetSubmitResult(uint32_t R) const { Fn<void (*)(uint32_t)>("FakeBridge_SetSubmitResult")(R); }

private:
    void* m_handle = nullptr;
};

size_t countOf(const std::string& Text, const std::string& Part) {
    size_t n = 0;
    for (size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + 1)) ++n;
    return n;
}

class RendererOpenVRTest : public RendererGpuTest {
protected:
    void SetUp() override {
        RendererGpuTest::SetUp();
        FPresetsBefore = Path_Presets_Multihead;
        Path_Presets_Multihead = FPresets.path() + u'/';
    }
    void TearDown() override {
        if (Renderer) {
            Renderer->SetRenderer_TimerEnabled(false);
            Renderer->WaitForIdleEvent(2000, false);
        }
        RendererGpuTest::TearDown();
        Path_Presets_Multihead = FPresetsBefore;
    }

    // A renderer drawing 64 x 32 offscreen frames with a two-head preset that
    // asks for VR; the scene handler fills head 0 red and head 1 green. The
    // manager loads the stand-in.
    void MakeVRRenderer() {
        std::memset(static_cast<void*>(&FStatus), 0, sizeof FStatus);
        FStatus.S.Background_Color = TD3DCOLORVALUE{0.0f, 0.0f, 1.0f, 1.0f};
        TQMX_RendererEnvironment env = Environment(false);
        env.CreatePresetManagers = true;
        Renderer = std::make_unique<TQMX_D3D_Renderer>(&FStatus, env);
        RendererPeer::FD3D12_EnableValidation(*Renderer) = true;
        RendererPeer::FD3D12_DebugMessageHook(*Renderer) = [messages = FMessages](int, const std::string& Text) {
            std::lock_guard<std::mutex> guard(messages->Lock);
            messages->Texts.push_back(Text);
        };
        RendererPeer::FAutoCalcAspectRatio(*Renderer).store(true);
        RenderWindow.SetClientSize(QSize(64, 32));
        RendererPeer::EvRenderScene(*Renderer) = [this](void*) {
            TQMX_D3D_Renderer* R = Renderer.get();
            TQMX_D3D12_Renderer_CommandManager* graphics = R->D3D12_CommandManager_Graphics();
            auto* target =
                static_cast<TQMX_Renderer_Surface*>(graphics->Renderer_CommandList()->ActiveRenderTargets[0]);
            const D3DCOLORVALUE color =
                R->CurrentHead_Index() == 0 ? D3DCOLORVALUE{1, 0, 0, 1} : D3DCOLORVALUE{0, 1, 0, 1};
            if (target) R->ClearRendertargetAndDepthStencilBuffer(target, graphics, &color, nullptr, 1.0f, nullptr);
        };
        Renderer->UseOwnDeviceBackend();
        RendererPeer::FZEL_OpenVR_Manager(*Renderer) = std::make_unique<TZEL_OpenVR_Manager>(cRendererVRFakeBridge);
        TQMX_MultiAdapterPresentationConfiguration_Preset* preset =
            Renderer->AdapterConfigurator()->CurrentPreset_Rendered();
        ASSERT_NE(preset, nullptr);
        preset->SetAdaptersCount(2);
        preset->SetNumHeads_Y(1);
        preset->FVR_Enabled = true;
        preset->FVR_Type = vrtOpenVR;
        RendererPeer::FUseMultiheadMode(*Renderer).store(true);
        RendererPeer::FWindowedMultihead(*Renderer).store(true);
    }
    // The VkImage of a head's eye image (0 without one).
    uint64_t EyeImage(size_t Head) const {
        const TBackbuffer_RenderTargetData& e = *Renderer->Backbuffer_RenderTargetData()[Head];
        return e.VRTexture.Texture12 ? zelgpu::GpuNativeImage(e.VRTexture.Texture12->GPUResource.get()) : 0;
    }

    TRendererVRFakeBridge FFake;
    QTemporaryDir FPresets;
    QString FPresetsBefore;
};

TEST_F(RendererOpenVRTest, EachFrameSubmitsBothHeadsEyeImagesHoldingTheirPictures) {
    MakeVRRenderer();
    ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return countOf(FFake.Calls(), "SubmitEyes ") >= 4; })) << FFake.Calls();
    ASSERT_TRUE(RendererPeer::FZEL_OpenVR_Manager(*Renderer)->Active());
    Renderer->SetRenderer_TimerEnabled(false);
    ASSERT_TRUE(Renderer->WaitForIdleEvent(2000, false));
    // Read once the render thread stands.
    {
        const TQMX_RenderingLock rendering(Renderer.get());
        EXPECT_EQ(Renderer->PresentResult(), S_OK);
    }

    // Two heads, each with an eye image of its texture's size in the frame's
    // format; the stand-in saw those two images, left then right.
    ASSERT_EQ(Renderer->Backbuffer_RenderTargetData().size(), 2u);
    const uint64_t left = EyeImage(0), right = EyeImage(1);
    ASSERT_NE(left, 0u);
    ASSERT_NE(right, 0u);
    EXPECT_NE(left, right);
    const std::string calls = FFake.Calls();
    EXPECT_NE(calls.find("SubmitEyes " + std::to_string(left) + " " + std::to_string(right) + ";"), std::string::npos)
        << calls;
    // The view is fetched once per frame, before the frame's submission.
    EXPECT_NE(calls.find("GetEyeViewMatrixes 0;SubmitEyes "), std::string::npos) << calls;
    for (size_t head = 0; head < 2; ++head) {
        TBackbuffer_RenderTargetData& e = *Renderer->Backbuffer_RenderTargetData()[head];
        const zelgpu::TGpuResourceDesc eye = e.VRTexture.Texture12->GPUResource->GetDesc();
        const zelgpu::TGpuResourceDesc picture = e.RenderTargetTexture.Texture12->GPUResource->GetDesc();
        EXPECT_EQ(eye.Width, picture.Width);
        EXPECT_EQ(eye.Height, picture.Height);
        EXPECT_EQ(e.UsedRenderTargetTexturePtr, &e.VRTexture);
        // The eye image holds the head's picture: red on the left, green on
        // the right, corner to corner.
        const std::vector<uint8_t> pixels = ReadBack(e.VRTexture);
        const uint32_t w = uint32_t(eye.Width), h = eye.Height;
        const uint32_t expected = head == 0 ? 0xFF0000FFu : 0xFF00FF00u;
        for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{w / 2, h / 2}, std::pair{w - 1, h - 1}})
            EXPECT_EQ(PixelAt(pixels, w, x, y), expected) << "head " << head << " at " << x << "," << y;
    }
}

TEST_F(RendererOpenVRTest, ASubmissionTheCompositorRefusesIsLoggedAndTheFrameGoesOn) {
    zeltest::LogCapture log;
    MakeVRRenderer();
    FFake.SetSubmitResult(102);
    ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    EXPECT_TRUE(zeltest::WaitUntil([&] {
        return zeltest::LogCapture::Texts().contains(
            QStringLiteral("ZEL_OpenVR_Manager.SubmitEyes: VRCompositor Error InvalidTexture"));
    }));
    const uint64_t frame = Renderer->FrameNr();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return Renderer->FrameNr() > frame + 2; }));
    EXPECT_EQ(Renderer->PresentResult(), S_FALSE);
}

}  // namespace

// OpenVR that quit stays off until the transport leaves the stopped state:
// then the next viewport adjustment starts it again; a preset that no longer
// asks for VR leaves it off.
TEST_F(RendererOpenVRTest, OpenVRThatQuitStartsAgainOnlyWhenThePresetStillAsksForIt) {
    MakeVRRenderer();
    ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    TZEL_OpenVR_Manager* vr = RendererPeer::FZEL_OpenVR_Manager(*Renderer).get();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return vr->Active(); }));
    const auto quit = [&] {
        {
            const TQMX_RenderingLock rendering(Renderer.get());
            vr->Release_VR(true);
            Renderer->SetNeedsAdjustGlobalViewPort(true);
        }
        ASSERT_TRUE(zeltest::WaitUntil([&] { return !Renderer->NeedsAdjustGlobalViewPort(); }));
        EXPECT_FALSE(vr->Active());
        EXPECT_TRUE(vr->OpenVRQuited());
    };
    quit();
    Renderer->VR_CheckForReInit();
    EXPECT_FALSE(vr->OpenVRQuited());
    EXPECT_TRUE(zeltest::WaitUntil([&] { return vr->Active(); }));

    quit();
    {
        const TQMX_RenderingLock rendering(Renderer.get());
        Renderer->AdapterConfigurator()->CurrentPreset_Rendered()->FVR_Enabled = false;
    }
    Renderer->VR_CheckForReInit();
    EXPECT_TRUE(vr->OpenVRQuited());
    EXPECT_FALSE(vr->Active());
}
