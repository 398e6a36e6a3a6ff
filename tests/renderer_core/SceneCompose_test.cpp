// The scene pass and the composition on the machine's Vulkan device (the
// validation layer on, any message fails): a render-scene handler draws a
// textured quad into each head's texture, the composition puts the heads
// into the read-back frame with their letterbox borders (one head, and a
// 2 x 1 preset with a top-aligned head and outlines), multisampled heads
// agree with plain ones, and the head grid and letterbox rules hold. The
// drawing tests run twice: with the built-in passes (no shader compiler),
// and with the base effect files' techniques once they draw; a composition
// technique that does not compile leaves the textured quad composing.

#include "RendererCoreFixture.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include "foundation/Global_DataFolders.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer_BaseShaders.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "renderer_shaders/QMX_D3D12_Shader_Technique.h"
#include "renderer_shaders/QMX_D3D12_Shader_UserObjects.h"
#include "timeline/GlobalMedia_Engines.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>
#include "support/RendererTestPeer.h"

namespace {

using rendertest::RendererTest;
using namespace zelgpu;

class SceneComposeTest : public RendererTest {
protected:
    // A renderer on the real device drawing offscreen frames of Size.
    void MakeSceneRenderer(QSize Size, int32_t Samples) {
        std::memset(static_cast<void*>(&FStatus), 0, sizeof FStatus);
        FStatus.S.Background_Color = TD3DCOLORVALUE{0.0f, 0.0f, 1.0f, 1.0f};
        TQMX_RendererEnvironment env = Environment(false);
        env.CreatePresetManagers = true;
        if (FWaitForBaseTechniques)
            Path_Shaders =
                FShaderFolder.isEmpty() ? zeltest::buildDir() + QStringLiteral("/src/ZEL Shaders") : FShaderFolder;
        Renderer = std::make_unique<TQMX_D3D_Renderer>(&FStatus, env);
        RendererPeer::FD3D12_EnableValidation(*Renderer) = true;
        RendererPeer::FD3D12_MSAA_SampleCount_Wanted(*Renderer) = Samples;
        // The heads fill the window unless a test asks for the screen's aspect.
        RendererPeer::FAutoCalcAspectRatio(*Renderer).store(true);
        RendererPeer::FD3D12_DebugMessageHook(*Renderer) = [messages = FMessages](int, const std::string& Text) {
            std::lock_guard<std::mutex> guard(messages->Lock);
            messages->Texts.push_back(Text);
        };
        RenderWindow.SetClientSize(Size);
        RendererPeer::EvRenderScene(*Renderer) = [this](void*) { DrawQuad(); };
        Renderer->UseOwnDeviceBackend();
    }
    // The preset manager reads and writes its files in a folder of the test.
    void SetUp() override {
        RendererTest::SetUp();
        FPresetsBefore = Path_Presets_Multihead;
        Path_Presets_Multihead = FPresets.path() + u'/';
        FShadersBefore = Path_Shaders;
    }
    // The renderer-tools library compiles the base effect files built
    // beside the program; the frames wait until the composition, the
    // textured quad and (with Outline) the outline draw with them.
    void UseBaseTechniques() {
        QString text;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
        FToolsLoaded = true;
        FWaitForBaseTechniques = true;
    }
    bool BaseTechniquesDraw() const {
        const TQMX_D3D_Renderer& R = *Renderer;
        return (!FCompositionDraws || (R.BaseTechnique_BackbufferRendertarget() &&
                                       R.BaseTechnique_BackbufferRendertarget()->EffectInUse())) &&
               R.BaseTechnique_Quad_Blur() && R.BaseTechnique_Quad_Blur()->EffectInUse() &&
               (!Outline || (R.BaseTechnique_2D() && R.BaseTechnique_2D()->EffectInUse()));
    }
    // Stops the frames, then frees the handler's texture and the renderer.
    void FreeRenderer() {
        if (Renderer) {
            Renderer->SetRenderer_TimerEnabled(false);
            Renderer->WaitForIdleEvent(2000, false);
        }
        FTexture.reset();
        FGreenTexture.reset();
        Renderer.reset();
    }
    void TearDown() override {
        FreeRenderer();
        RendererTest::TearDown();
        Path_Presets_Multihead = FPresetsBefore;
        Path_Shaders = FShadersBefore;
        if (FToolsLoaded) ZEL_Renderer_Tools_Dll_Unload();
        std::lock_guard<std::mutex> guard(FMessages->Lock);
        for (const std::string& m : FMessages->Texts) ADD_FAILURE() << "validation: " << m;
    }

    // The handler: a 2 x 2 texture (red, green / yellow, white, or all red;
    // all green from TurnGreen on) over the bound target's scene viewport;
    // with Outline the head's outline on top. The frame after the first
    // green one keeps the picture that green frame presented.
    void DrawQuad() {
        TQMX_D3D_Renderer* R = Renderer.get();
        TQMX_D3D12_Renderer_CommandManager* graphics = R->D3D12_CommandManager_Graphics();
        TQMX_D3D12_Renderer_CommandList* list = graphics->Renderer_CommandList();
        const bool green = TurnGreen;
        if (green && FGreenFrames++ == 1) {
            std::lock_guard<std::mutex> guard(FAfterOneGreenFrameLock);
            FAfterOneGreenFrame = R->PresentedPicture();
        }
        std::unique_ptr<TQMX_Renderer_Texture>& texture = green ? FGreenTexture : FTexture;
        if (!texture) {
            texture = std::make_unique<TQMX_Renderer_Texture>();
            texture->Prepare();
            const std::vector<uint8_t> pixels =
                green      ? std::vector<uint8_t>{0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255}
                : SolidRed ? std::vector<uint8_t>{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255}
                : SemiTransparent
                    ? std::vector<uint8_t>{200, 40, 0, 128, 0, 180, 60, 64, 90, 90, 10, 0, 250, 250, 250, 200}
                    : std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 255, 255, 0, 255, 255, 255, 255, 255};
            TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, 2, 2, 1, 1, 0);
            ASSERT_GE(R->D3D12_CreateOrUpdate_Texture_WaitFor(
                          QStringLiteral("Default_Image"), texture.get(), desc, TGpuShaderResourceViewDesc{},
                          TGpuHeapType::Default, R->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV(), nullptr,
                          GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, R->D3D12_CommandManager_Copy(), pixels.data(),
                          pixels.size(), 8),
                      0);
        }
        auto* target = static_cast<TQMX_Renderer_Surface*>(list->ActiveRenderTargets[0]);
        auto* depth = static_cast<TQMX_Renderer_DepthStencilSurface*>(list->ActiveDepthStencilSurface);
        TQMX_D3D12_ShaderTechnique_UserObject* t = R->D3D12_ShaderTechnique_Quad_Blur();
        ASSERT_NE(t, nullptr);
        if (!t->BeginUsage_IfValid(target, depth, nullptr, 0, true)) {
            ++FTechniqueRefused;
            return;
        }
        t->Activate_Pass(graphics, 0, 0);
        R->D3D12_ResourceBarrier(list, texture->Texture12.get(), 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        TQMX_Renderer_D3D12_DescriptorHeapSlave* range = R->D3D12_DescriptorHeap_GPU_CBV_SRV_UAV();
        const int32_t i = FoundationPeer::FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index(*R)++;
        range->CopyDescriptorHandle(uint32_t(i), &texture->SRVData.SRVDescriptorHandle12, false);
        TGpuDescriptorHeap* heap = range->Heap().get();
        list->CommandList->SetDescriptorHeaps(1, &heap);
        list->CommandList->SetGraphicsRootDescriptorTable(1, range->DescriptorHandleGPU(i));
        TQMX_Renderer_ConstantBuffer_Basics cb;
        for (float& c : cb.cColor) c = 1.0f;
        list->CommandList->SetGraphicsRoot32BitConstants(0, 14, &cb, 0);
        list->CommandList->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleStrip);
        list->CommandList->IASetVertexBuffers(0, 1, &R->D3D12_VertexData_Quad().VertexBufferView12);
        list->CommandList->DrawInstanced(4, 1, 0, 0);
        t->EndUsage();
        if (Outline) R->DrawViewPortRect(1, 1);
        // The text layer counts as drawn (it holds nothing: it is clear).
        if (EmptyTextLayer && R->MakeBackbufferTextLayer()) RendererPeer::FDraw_RenderTargetTextureLayer2(*R) = true;
    }

    // Initialises and waits until two frames of the current viewports were
    // presented; the last picture. With the base techniques the frames
    // start and end with the effect files drawing: an effect whose states
    // are not to hand at once (seen under a sanitizer's slowness) draws
    // with the built-in one for a moment and is tried again, and then the
    // frames are waited for again.
    QImage RunFrames() {
        if (!Renderer->RendererInitialized()) {
            EXPECT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
        }
        const auto framesPass = [&] {
            const uint64_t frame = Renderer->FrameNr();
            return zeltest::WaitUntil([&] { return Renderer->FrameNr() > frame + 3; });
        };
        if (!FWaitForBaseTechniques) {
            EXPECT_TRUE(framesPass());
            return Renderer->PresentedPicture();
        }
        EXPECT_TRUE(zeltest::WaitUntil(
            [&] {
                if (!BaseTechniquesDraw()) return false;
                EXPECT_TRUE(framesPass());
                return BaseTechniquesDraw();
            },
            60000));
        return Renderer->PresentedPicture();
    }

    // The scene draws (Draws counts them) while frames run, the last
    // picture presented in Picture.
    // The lists the graphics queue ran: each raised its allocator's fence.
    uint64_t GraphicsSubmissions() {
        TQMX_D3D12_Renderer_CommandManager* graphics = Renderer->D3D12_CommandManager_Graphics();
        uint64_t sum = 0;
        for (int32_t i = 0; graphics && i < graphics->NumAllocators(); ++i)
            sum += std::atomic_ref<uint64_t>(graphics->GetRenderer_CommandAllocator(i)->FenceValue).load();
        return sum;
    }

    int DrawsWhile(const char* Name, const std::atomic<int>& Draws, QImage& Picture) {
        SCOPED_TRACE(Name);
        const int before = Draws.load();
        Picture = RunFrames();
        return Draws.load() - before;
    }

    static bool Near(QRgb Pixel, int R, int G, int B, int Tolerance = 2) {
        return std::abs(qRed(Pixel) - R) <= Tolerance && std::abs(qGreen(Pixel) - G) <= Tolerance &&
               std::abs(qBlue(Pixel) - B) <= Tolerance;
    }
    static std::string Hex(QRgb Pixel) { return QString::number(Pixel, 16).toStdString(); }

    struct TMessages {
        std::mutex Lock;
        std::vector<std::string> Texts;
    };
    std::shared_ptr<TMessages> FMessages = std::make_shared<TMessages>();
    TMirevo_CompleteGlobalDeviceStatus FStatus;
    std::unique_ptr<TQMX_Renderer_Texture> FTexture, FGreenTexture;
    std::atomic<int> FTechniqueRefused{0};
    int FGreenFrames = 0;  // render thread
    std::mutex FAfterOneGreenFrameLock;
    QImage FAfterOneGreenFrame;
    QTemporaryDir FPresets;
    QString FPresetsBefore;
    QString FShadersBefore;
    bool FToolsLoaded = false;
    bool FWaitForBaseTechniques = false;
    // The base effect files from another folder; the composition technique
    // is among those that draw.
    QString FShaderFolder;
    bool FCompositionDraws = true;
    // Read by the handler on the render thread.
    std::atomic<bool> SolidRed{false};
    std::atomic<bool> SemiTransparent{false};
    std::atomic<bool> Outline{false};
    std::atomic<bool> EmptyTextLayer{false};
    std::atomic<bool> TurnGreen{false};
};

// Drawn with the built-in passes (false) or the base effect files (true).
class SceneComposeDrawTest : public SceneComposeTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        SceneComposeTest::SetUp();
        if (GetParam()) UseBaseTechniques();
    }
    QString Shot(const char* Name) const {
        return zeltest::screenshotPath(QString::fromLatin1(Name) +
                                       (GetParam() ? QStringLiteral("_base") : QStringLiteral("_builtin")));
    }
    // Two 4:3 heads side by side in a windowed multihead preset (null when
    // the renderer has no rendered preset).
    TQMX_MultiAdapterPresentationConfiguration_Preset* TwoHeadsSideBySide() {
        TQMX_MultiAdapterPresentationConfiguration_Preset* preset =
            Renderer->AdapterConfigurator()->CurrentPreset_Rendered();
        if (!preset) return nullptr;
        preset->SetAdaptersCount(2);
        preset->SetNumHeads_Y(1);
        preset->SetAspectratio_Head(4.0f / 3.0f);
        preset->SetAspectratio_Preset(8.0f / 3.0f);
        preset->SetAspectratio_CorrectionFactor(1.0f);
        RendererPeer::FUseMultiheadMode(*Renderer).store(true);
        RendererPeer::FWindowedMultihead(*Renderer).store(true);
        return preset;
    }
};

INSTANTIATE_TEST_SUITE_P(Techniques, SceneComposeDrawTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                             return Info.param ? std::string("BaseEffectFiles") : std::string("BuiltinPasses");
                         });

TEST_P(SceneComposeDrawTest, OneHeadShowsTheHandlersQuadInsideItsLetterboxBorders) {
    MakeSceneRenderer(QSize(80, 48), 1);
    // A 4:3 screen in an 80 x 48 back buffer: the head is 64 wide at x 8.
    RendererPeer::FAutoCalcAspectRatio(*Renderer).store(false);
    RendererPeer::FAspectRatio_Screen(*Renderer).store(4.0f / 3.0f);
    const QImage picture = RunFrames();
    ASSERT_EQ(picture.size(), QSize(80, 48));
    EXPECT_EQ(Renderer->Used_Viewports(), 1);
    EXPECT_TRUE(Renderer->RenderBorders());
    ASSERT_EQ(Renderer->Backbuffer_RenderTargetData().size(), 1u);
    EXPECT_EQ(Renderer->Backbuffer_RenderTargetData()[0]->DebugName, QStringLiteral("BRTD[0]"));
    EXPECT_TRUE(Renderer->Backbuffer_RenderTargetData()[0]->RenderTargetMultiSampleSurface.IsNil());
    EXPECT_TRUE(Renderer->Backbuffer_RenderTargetData()[0]->MotionVectorsTexture.IsNil());
    EXPECT_EQ(RendererPeer::FViewPort(*Renderer)[0].GetX(), 8);
    EXPECT_EQ(RendererPeer::FViewPort(*Renderer)[0].GetWidth(), 64);
    // Borders in the background colour, the texture's four corners inside.
    for (const QPoint p : {QPoint(0, 0), QPoint(7, 24), QPoint(72, 24), QPoint(79, 47)})
        EXPECT_TRUE(Near(picture.pixel(p), 0, 0, 255)) << p.x() << "," << p.y() << " " << Hex(picture.pixel(p));
    EXPECT_TRUE(Near(picture.pixel(9, 1), 255, 0, 0)) << Hex(picture.pixel(9, 1));
    EXPECT_TRUE(Near(picture.pixel(70, 1), 0, 255, 0)) << Hex(picture.pixel(70, 1));
    EXPECT_TRUE(Near(picture.pixel(9, 46), 255, 255, 0)) << Hex(picture.pixel(9, 46));
    EXPECT_TRUE(Near(picture.pixel(70, 46), 255, 255, 255)) << Hex(picture.pixel(70, 46));
    EXPECT_EQ(FTechniqueRefused.load(), 0);
    picture.save(Shot("scene_one_head"));
    // A second initialisation (device kept, base quads made again) composes
    // the same picture.
    ASSERT_TRUE(Renderer->Renderer_Initialize());
    const QImage again = RunFrames();
    EXPECT_TRUE(Near(again.pixel(70, 1), 0, 255, 0)) << Hex(again.pixel(70, 1));
    EXPECT_TRUE(Near(again.pixel(7, 24), 0, 0, 255)) << Hex(again.pixel(7, 24));
    // The letterboxed head is copied into its rectangle once the
    // composition technique would draw it unchanged.
    EXPECT_EQ(Renderer->Backbuffer_RenderTargetData()[0]->ComposedByCopy, GetParam());
    // Without a current project the head takes the back buffer's aspect.
    FTransport.ProjectOpen.store(false);
    Renderer->SetNeedsAdjustGlobalViewPort(true);
    const QImage noProject = RunFrames();
    EXPECT_FALSE(Renderer->RenderBorders());
    EXPECT_EQ(RendererPeer::FViewPort(*Renderer)[0].GetWidth(), 80);
    EXPECT_TRUE(Near(noProject.pixel(1, 1), 255, 0, 0)) << Hex(noProject.pixel(1, 1));
    // A head covering the whole back buffer is copied into it once the
    // composition technique would draw it unchanged.
    EXPECT_EQ(Renderer->Backbuffer_RenderTargetData()[0]->ComposedByCopy, GetParam());
}

// Heads chosen in the frame's format with the other byte order (BGRA8 for
// the offscreen RGBA8 target, as RGBA8 for a window's BGRA8 buffers) take
// the frame's: a head over the whole frame is copied (with the base effect
// files' composition), and the picture is the one of heads in the frame's
// own format, pixel for pixel.
TEST_P(SceneComposeDrawTest, HeadsChosenInTheFramesOtherByteOrderAreCopiedAsTheSamePicture) {
    MakeSceneRenderer(QSize(64, 48), 1);
    Renderer->SetD3D12_TextureFormat_BackbufferTexture(28);
    const QImage own = RunFrames();
    ASSERT_EQ(Renderer->Backbuffer_RenderTargetData().size(), 1u);
    EXPECT_EQ(Renderer->Backbuffer_RenderTargetData()[0]->ComposedByCopy, GetParam());
    Renderer->SetD3D12_TextureFormat_BackbufferTexture(87);
    ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    const QImage twin = RunFrames();
    EXPECT_EQ(Renderer->D3D12_TextureFormat_BackbufferTexture(), DXGI_FORMAT(87));
    EXPECT_EQ(Renderer->Backbuffer_RenderTargetTexture_Desc().Desc12.Format, GPU_FORMAT_R8G8B8A8_UNORM);
    ASSERT_EQ(Renderer->Backbuffer_RenderTargetData().size(), 1u);
    EXPECT_EQ(Renderer->Backbuffer_RenderTargetData()[0]->ComposedByCopy, GetParam());
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(twin, own);
    // A format of other channels stays the heads' own.
    for (const auto& [chosen, frame, heads] : {std::tuple{87u, GPU_FORMAT_R8G8B8A8_UNORM, GPU_FORMAT_R8G8B8A8_UNORM},
                                               std::tuple{28u, GPU_FORMAT_B8G8R8A8_UNORM, GPU_FORMAT_B8G8R8A8_UNORM},
                                               std::tuple{24u, GPU_FORMAT_B8G8R8A8_UNORM, TGpuFormat(24)},
                                               std::tuple{0u, GPU_FORMAT_B8G8R8A8_UNORM, GPU_FORMAT_B8G8R8A8_UNORM},
                                               std::tuple{28u, GPU_FORMAT_R8G8B8A8_UNORM, GPU_FORMAT_R8G8B8A8_UNORM}})
        EXPECT_EQ(QMX_HeadTextureFormat(chosen, frame), heads) << chosen << " in " << uint32_t(frame);
    twin.save(Shot("scene_twin_format_head"));
}

TEST_P(SceneComposeDrawTest, LetterboxBordersAfterCopiedFramesShowTheBackgroundNotTheEarlierPicture) {
    // A head over the whole back buffer is copied into it, and the frame's
    // clear is left out under the copy; the frames of a letterboxed head
    // that follow go into its rectangle: the borders are cleared again
    // (the offscreen target keeps what the last frame left in it).
    MakeSceneRenderer(QSize(80, 48), 1);
    const QImage full = RunFrames();
    ASSERT_EQ(Renderer->Backbuffer_RenderTargetData().size(), 1u);
    EXPECT_EQ(Renderer->Backbuffer_RenderTargetData()[0]->ComposedByCopy, GetParam());
    for (const QPoint p : {QPoint(1, 1), QPoint(78, 1)})
        EXPECT_FALSE(Near(full.pixel(p), 0, 0, 255)) << p.x() << "," << p.y() << " " << Hex(full.pixel(p));
    RendererPeer::FAutoCalcAspectRatio(*Renderer).store(false);
    RendererPeer::FAspectRatio_Screen(*Renderer).store(4.0f / 3.0f);
    Renderer->SetNeedsAdjustGlobalViewPort(true);
    const QImage boxed = RunFrames();
    EXPECT_EQ(Renderer->Backbuffer_RenderTargetData()[0]->ComposedByCopy, GetParam());
    EXPECT_EQ(RendererPeer::FViewPort(*Renderer)[0].GetX(), 8);
    for (const QPoint p : {QPoint(0, 0), QPoint(7, 24), QPoint(72, 24), QPoint(79, 47)})
        EXPECT_TRUE(Near(boxed.pixel(p), 0, 0, 255)) << p.x() << "," << p.y() << " " << Hex(boxed.pixel(p));
    EXPECT_TRUE(Near(boxed.pixel(9, 1), 255, 0, 0)) << Hex(boxed.pixel(9, 1));
}

TEST_P(SceneComposeDrawTest, ACopiedHeadReadsBackOpaqueAsTheDrawnCompositionDoes) {
    // A semi-transparent picture over the whole back buffer: the head's
    // texture holds alpha below 1, which the copy leaves in the back buffer
    // and the read-back drops. An empty text layer makes the composition
    // draw the same picture.
    SemiTransparent = true;
    MakeSceneRenderer(QSize(64, 48), 1);
    const QImage copied = RunFrames();
    ASSERT_EQ(Renderer->Backbuffer_RenderTargetData().size(), 1u);
    EXPECT_EQ(Renderer->Backbuffer_RenderTargetData()[0]->ComposedByCopy, GetParam());
    // No text was drawn: the text layer was not made.
    EXPECT_TRUE(Renderer->Backbuffer_RenderTargetTextureLayer2().IsNil());
    EmptyTextLayer = true;
    const QImage drawn = RunFrames();
    EXPECT_FALSE(Renderer->Backbuffer_RenderTargetData()[0]->ComposedByCopy);
    EXPECT_FALSE(Renderer->Backbuffer_RenderTargetTextureLayer2().IsNil());
    ASSERT_EQ(copied.size(), QSize(64, 48));
    ASSERT_EQ(drawn.size(), copied.size());
    int differing = 0, translucent = 0;
    for (int y = 0; y < copied.height(); ++y)
        for (int x = 0; x < copied.width(); ++x) {
            const QRgb a = copied.pixel(x, y), b = drawn.pixel(x, y);
            if (!Near(a, qRed(b), qGreen(b), qBlue(b), 1)) ++differing;
            if (qAlpha(a) != 255 || qAlpha(b) != 255) ++translucent;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(translucent, 0);
    // The texel in the top left corner, not weighted by its alpha.
    if (GetParam()) EXPECT_TRUE(Near(copied.pixel(0, 0), 200, 40, 0)) << Hex(copied.pixel(0, 0));
    copied.save(Shot("scene_copied_head"));
    // Information mode outlines the head over the copied picture.
    EmptyTextLayer = false;
    Renderer->SetRenderer_TimerEnabled(false);
    Renderer->SetInfoMode(true);
    Renderer->SetRenderer_TimerEnabled(true);
    const QImage outlined = RunFrames();
    EXPECT_EQ(Renderer->Backbuffer_RenderTargetData()[0]->ComposedByCopy, GetParam());
    EXPECT_EQ(Renderer->OverlayOutline(), QRect(0, 0, 64, 48));
    for (const QPoint p : {QPoint(0, 0), QPoint(63, 24), QPoint(32, 47)})
        EXPECT_TRUE(Near(outlined.pixel(p), 255, 255, 255)) << p.x() << "," << p.y() << " " << Hex(outlined.pixel(p));
    EXPECT_EQ(outlined.pixel(20, 20), copied.pixel(20, 20)) << Hex(outlined.pixel(20, 20));
}

TEST_P(SceneComposeDrawTest, ATwoHeadPresetDrawsEachHeadInItsCellAlignedWithItsOutline) {
    MakeSceneRenderer(QSize(160, 80), 1);
    SolidRed = true;
    Outline = true;
    // Two 4:3 heads side by side, the second aligned to the top of its cell.
    TQMX_MultiAdapterPresentationConfiguration_Preset* preset = TwoHeadsSideBySide();
    ASSERT_NE(preset, nullptr);
    preset->SetViewportAdjustment(1, vaCenteredTop);
    const QImage picture = RunFrames();
    ASSERT_EQ(picture.size(), QSize(160, 80));
    EXPECT_EQ(Renderer->Used_Viewports(), 2);
    EXPECT_EQ(Renderer->Used_HeadsX(), 2);
    EXPECT_EQ(Renderer->Used_HeadsY(), 1);
    ASSERT_EQ(Renderer->Backbuffer_RenderTargetData().size(), 2u);
    // Head 0: 80 x 60 at y 10 (centred); head 1: 80 x 60 at y 0.
    EXPECT_EQ(Renderer->ViewPortHeadToBackbuffer()[0].GetY(), 10);
    EXPECT_EQ(Renderer->ViewPortHeadToBackbuffer()[1].GetX(), 80);
    EXPECT_EQ(Renderer->ViewPortHeadToBackbuffer()[1].GetY(), 0);
    const struct {
        QPoint At;
        int R, G, B;
    } expected[] = {
        // head 0: borders above and below, outline, inside
        {{40, 5}, 0, 0, 255},
        {{40, 10}, 255, 255, 255},
        {{0, 40}, 255, 255, 255},
        {{79, 40}, 255, 255, 255},
        {{40, 69}, 255, 255, 255},
        {{40, 40}, 255, 0, 0},
        {{40, 75}, 0, 0, 255},
        // head 1: at the top, border below
        {{120, 0}, 255, 255, 255},
        {{120, 30}, 255, 0, 0},
        {{80, 30}, 255, 255, 255},
        {{120, 59}, 255, 255, 255},
        {{120, 65}, 0, 0, 255},
    };
    for (const auto& e : expected)
        EXPECT_TRUE(Near(picture.pixel(e.At), e.R, e.G, e.B))
            << e.At.x() << "," << e.At.y() << " " << Hex(picture.pixel(e.At));
    picture.save(Shot("scene_two_heads"));
}

TEST_P(SceneComposeDrawTest, HeadsBesideEachOtherAreCopiedIntoTheirRectanglesAsTheDrawnPicture) {
    // Two 4:3 heads filling a 160 x 60 frame, and the same heads letterboxed
    // in a 160 x 80 frame: with the composition technique each head is
    // copied into its rectangle, pixel for pixel the picture that drawing
    // it gives (an empty text layer makes the composition draw), borders in
    // the background colour.
    for (const QSize size : {QSize(160, 60), QSize(160, 80)}) {
        SCOPED_TRACE(size.height());
        FreeRenderer();
        MakeSceneRenderer(size, 1);
        TQMX_MultiAdapterPresentationConfiguration_Preset* preset = TwoHeadsSideBySide();
        ASSERT_NE(preset, nullptr);
        preset->SetBlackHead(1, false);
        EmptyTextLayer = false;
        const QImage copied = RunFrames();
        ASSERT_EQ(copied.size(), size);
        ASSERT_EQ(Renderer->Backbuffer_RenderTargetData().size(), 2u);
        EXPECT_EQ(Renderer->ViewPortHeadToBackbuffer()[1].GetX(), 80);
        for (int head = 0; head < 2; ++head)
            EXPECT_EQ(Renderer->Backbuffer_RenderTargetData()[size_t(head)]->ComposedByCopy, GetParam()) << head;
        EmptyTextLayer = true;
        const QImage drawn = RunFrames();
        EXPECT_FALSE(Renderer->Backbuffer_RenderTargetData()[1]->ComposedByCopy);
        ASSERT_EQ(drawn.size(), size);
        int differing = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if ((copied.pixel(x, y) & 0xFFFFFF) != (drawn.pixel(x, y) & 0xFFFFFF) && differing++ < 3)
                    ADD_FAILURE() << x << "," << y << " " << Hex(copied.pixel(x, y)) << " " << Hex(drawn.pixel(x, y));
        EXPECT_EQ(differing, 0);
        // The texture's corners in each head; the borders of the letterboxed
        // heads.
        for (const int x0 : {0, 80}) {
            const int y0 = (size.height() - 60) / 2;
            EXPECT_TRUE(Near(copied.pixel(x0 + 1, y0 + 1), 255, 0, 0)) << Hex(copied.pixel(x0 + 1, y0 + 1));
            EXPECT_TRUE(Near(copied.pixel(x0 + 78, y0 + 58), 255, 255, 255)) << Hex(copied.pixel(x0 + 78, y0 + 58));
            if (y0 > 0) {
                EXPECT_TRUE(Near(copied.pixel(x0 + 40, 2), 0, 0, 255)) << Hex(copied.pixel(x0 + 40, 2));
                EXPECT_TRUE(Near(copied.pixel(x0 + 40, 77), 0, 0, 255)) << Hex(copied.pixel(x0 + 40, 77));
            }
        }
        copied.save(Shot(size.height() == 60 ? "scene_two_heads_copied" : "scene_two_heads_copied_letterboxed"));
        // A black second head is drawn (black inside its outline) beside
        // the copied first one; the borders stay the background.
        EmptyTextLayer = false;
        preset->SetBlackHead(1, true);
        const QImage mixed = RunFrames();
        EXPECT_EQ(Renderer->Backbuffer_RenderTargetData()[0]->ComposedByCopy, GetParam());
        EXPECT_FALSE(Renderer->Backbuffer_RenderTargetData()[1]->ComposedByCopy);
        const int y0 = (size.height() - 60) / 2;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const bool inside = y >= y0 && y < y0 + 60;
                const bool outline = x == 80 || x == 159 || y == y0 || y == y0 + 59;
                if (inside && x >= 80 && outline) continue;
                const QRgb want = !inside ? qRgb(0, 0, 255) : x < 80 ? copied.pixel(x, y) : qRgb(0, 0, 0);
                if ((mixed.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF) && differing++ < 3)
                    ADD_FAILURE() << "mixed " << x << "," << y << " " << Hex(mixed.pixel(x, y));
            }
        EXPECT_EQ(differing, 0);
    }
}

TEST(FrameClearRects, WhatTheCopiedHeadsLeaveOfTheTargetIsClearedInRows) {
    using R = TGpuRect;
    const R whole{0, 0, 160, 80};
    const struct {
        const char* Name;
        std::vector<R> Covered, Rest;
    } cases[] = {
        {"nothing copied", {}, {whole}},
        {"two heads filling it", {{0, 0, 80, 80}, {80, 0, 160, 80}}, {}},
        {"two letterboxed heads", {{0, 10, 80, 70}, {80, 10, 160, 70}}, {{0, 0, 160, 10}, {0, 70, 160, 80}}},
        {"one head in the middle",
         {{40, 20, 120, 60}},
         {{0, 0, 160, 20}, {0, 20, 40, 60}, {120, 20, 160, 60}, {0, 60, 160, 80}}},
        {"heads at other heights, overlapping",
         {{0, 0, 100, 40}, {60, 20, 160, 80}},
         {{100, 0, 160, 20}, {0, 40, 60, 80}}},
        {"a head partly outside, one wholly outside", {{-20, -10, 80, 80}, {200, 0, 260, 80}}, {{80, 0, 160, 80}}},
    };
    for (const auto& c : cases) {
        const std::vector<R> rest = QMX_RectsOutside(whole, c.Covered);
        ASSERT_EQ(rest.size(), c.Rest.size()) << c.Name;
        for (size_t i = 0; i < rest.size(); ++i)
            EXPECT_TRUE(rest[i].left == c.Rest[i].left && rest[i].top == c.Rest[i].top &&
                        rest[i].right == c.Rest[i].right && rest[i].bottom == c.Rest[i].bottom)
                << c.Name << " " << i << ": " << rest[i].left << "," << rest[i].top << "," << rest[i].right << ","
                << rest[i].bottom;
    }
}

TEST_P(SceneComposeDrawTest, AHeadsMotionBlurAccumulatesItsHistoryInOneTargetAFrame) {
    SolidRed = true;
    MakeSceneRenderer(QSize(64, 48), 1);
    const QImage plain = RunFrames();
    ASSERT_EQ(Renderer->Backbuffer_RenderTargetData().size(), 1u);
    TBackbuffer_RenderTargetData& head = *Renderer->Backbuffer_RenderTargetData()[0];
    EXPECT_TRUE(head.MotionBlurTexture.IsNil());
    // Blurred frames of one still red picture: each frame blends the new
    // picture (weight one half) into the history, which then holds the
    // picture's colour.
    const TQMX_GlobalDeviceValues blurred{FStatus.S.Background_Color, 0.5f};
    QMX_PublishGlobalDeviceValues(FStatus, blurred);
    const uint64_t frame = Renderer->FrameNr();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Renderer->FrameNr() > frame + 12; }));
    const QImage blur = Renderer->PresentedPicture();
    ASSERT_TRUE(head.MotionBlurTexture.IsNotNil());
    EXPECT_FALSE(head.MotionBlurTargetFailed);
    // The resources' own descriptions: the render thread refreshes the
    // records' copies of them while it draws.
    ASSERT_TRUE(head.MotionBlurTexture.Texture12->GPUResource && head.RenderTargetTexture.Texture12->GPUResource);
    const TGpuResourceDesc history = head.MotionBlurTexture.Texture12->GPUResource->GetDesc();
    const TGpuResourceDesc colour = head.RenderTargetTexture.Texture12->GPUResource->GetDesc();
    EXPECT_EQ(history.Width, colour.Width);
    EXPECT_EQ(history.Height, colour.Height);
    EXPECT_EQ(history.Format, colour.Format);
    ASSERT_EQ(blur.size(), plain.size());
    ASSERT_EQ(plain.size(), QSize(64, 48));
    int wrong = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            if (!Near(plain.pixel(x, y), 255, 0, 0) && wrong++ < 3)
                ADD_FAILURE() << "plain " << x << "," << y << " " << Hex(plain.pixel(x, y));
            if (!Near(blur.pixel(x, y), 255, 0, 0) && wrong++ < 3)
                ADD_FAILURE() << "blurred " << x << "," << y << " " << Hex(blur.pixel(x, y));
        }
    EXPECT_EQ(wrong, 0);
    blur.save(Shot("scene_motion_blur"));
    // The picture turns green: the first green frame shows the mix of one
    // half green over the red history.
    TurnGreen = true;
    QImage mixed;
    ASSERT_TRUE(zeltest::WaitUntil([&] {
        std::lock_guard<std::mutex> guard(FAfterOneGreenFrameLock);
        mixed = FAfterOneGreenFrame;
        return !mixed.isNull();
    }));
    ASSERT_EQ(mixed.size(), plain.size());
    for (int y = 0; y < mixed.height(); ++y)
        for (int x = 0; x < mixed.width(); ++x)
            if (!Near(mixed.pixel(x, y), 128, 128, 0, 3) && wrong++ < 3)
                ADD_FAILURE() << "mixed " << x << "," << y << " " << Hex(mixed.pixel(x, y));
    EXPECT_EQ(wrong, 0);
    mixed.save(Shot("scene_motion_blur_mix"));
    // New targets (the viewports laid out again) come without a history
    // until a frame blurs again.
    QMX_PublishGlobalDeviceValues(FStatus, TQMX_GlobalDeviceValues{FStatus.S.Background_Color, 0.0f});
    Renderer->SetNeedsAdjustGlobalViewPort(true);
    const QImage again = RunFrames();
    EXPECT_TRUE(Near(again.pixel(32, 24), 0, 255, 0)) << Hex(again.pixel(32, 24));
    ASSERT_EQ(Renderer->Backbuffer_RenderTargetData().size(), 1u);
    EXPECT_TRUE(Renderer->Backbuffer_RenderTargetData()[0]->MotionBlurTexture.IsNil());
}

TEST_P(SceneComposeDrawTest, MultisampledHeadsAgreeWithPlainOnes) {
    // The resolve takes a target drawn in this frame: the records read the
    // frame number through the renderer's services, as in the program. The
    // shader manager's thread logs through them too, also while this test
    // frees its renderer: the renderer is found as the program finds it.
    const TRendererServices before = RendererServices();
    TRendererServices services = before;
    services.RendererState = [] {
        TRendererLogState state;
        TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
        state.RenderFrameNr = renderer ? renderer->FrameNr() : 0;
        return state;
    };
    SetRendererServices(services);
    const auto restore = qScopeGuard([&] {
        FreeRenderer();
        SetRendererServices(before);
    });
    MakeSceneRenderer(QSize(64, 48), 1);
    const QImage plain = RunFrames();
    FreeRenderer();
    MakeSceneRenderer(QSize(64, 48), 4);
    const QImage multisampled = RunFrames();
    ASSERT_EQ(RendererPeer::FD3D12_MSAA_SampleCount_Used(*Renderer), 4);
    ASSERT_EQ(Renderer->Backbuffer_RenderTargetData().size(), 1u);
    EXPECT_TRUE(Renderer->Backbuffer_RenderTargetData()[0]->RenderTargetMultiSampleSurface.IsNotNil());
    ASSERT_EQ(plain.size(), multisampled.size());
    int differing = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            if (!Near(plain.pixel(x, y), qRed(multisampled.pixel(x, y)), qGreen(multisampled.pixel(x, y)),
                      qBlue(multisampled.pixel(x, y)), 3))
                ++differing;
    EXPECT_EQ(differing, 0);
    EXPECT_TRUE(Near(multisampled.pixel(1, 1), 255, 0, 0)) << Hex(multisampled.pixel(1, 1));
}

// A pass whose objects test no depth leaves the head's depth buffer as it
// is (not cleared: its memory stays untouched); one written before is made
// anew after a while, of the same format, so it stays bound and the picture
// is the same. A pass that tests after all clears it when its scene asks.
TEST_F(SceneComposeTest, AHeadDepthNoObjectTestsIsNotWrittenAndIsMadeAnewOnce) {
    MakeSceneRenderer(QSize(64, 48), 1);
    std::atomic<bool> tests{true}, clearAnyway{false};
    std::atomic<int> unbound{0};
    std::mutex lock;
    std::vector<const void*> buffers;  // the head's depth resources, in the order seen
    RendererPeer::EvSceneMayTestDepth(*Renderer) = [&](void*) { return tests.load(); };
    RendererPeer::EvRenderScene(*Renderer) = [&](void*) {
        TQMX_D3D12_Renderer_CommandList* list = Renderer->D3D12_CommandManager_Graphics()->Renderer_CommandList();
        const auto* depth = static_cast<TQMX_Renderer_DepthStencilSurface*>(list->ActiveDepthStencilSurface);
        if (!depth || !depth->IsNotNil()) {
            ++unbound;
        } else {
            const void* resource = depth->DepthSurface.Surface12->GPUResource.get();
            std::lock_guard<std::mutex> guard(lock);
            if (buffers.empty() || buffers.back() != resource) buffers.push_back(resource);
        }
        if (clearAnyway.load()) Renderer->ClearHeadDepthIfPending();
        DrawQuad();
    };
    const auto seen = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return buffers.size();
    };
    const QImage tested = RunFrames();
    ASSERT_EQ(seen(), 1u);
    tests = false;
    ASSERT_TRUE(zeltest::WaitUntil([&] { return seen() == 2; }, 20000));
    // Made anew once: the new one is not written while nothing tests.
    for (int i = 0; i < 10; ++i) RunFrames();
    EXPECT_EQ(seen(), 2u);
    const QImage untested = RunFrames();
    EXPECT_TRUE(untested.save(zeltest::screenshotPath(QStringLiteral("scene_depth_untested")), "PNG"));
    EXPECT_EQ(untested, tested);
    // The scene's own clear counts as a write: the buffer is made anew again.
    clearAnyway = true;
    RunFrames();
    clearAnyway = false;
    EXPECT_TRUE(zeltest::WaitUntil([&] { return seen() == 3; }, 20000));
    EXPECT_EQ(unbound.load(), 0);
    FreeRenderer();
}

// While the show plays, a head whose scene inputs the visual output knows
// and that did not change since its texture was drawn is composed from the
// texture without drawing its scene again; a new key, unknown inputs or a
// standing transport draw it.
TEST_F(SceneComposeTest, APlayingHeadWhoseSceneInputsStayIsComposedFromItsTextureAsItIs) {
    MakeSceneRenderer(QSize(64, 48), 1);
    std::atomic<int> draws{0};
    std::atomic<uint64_t> key{1};
    std::atomic<bool> known{true};
    RendererPeer::EvRenderScene(*Renderer) = [this, &draws](void*) {
        ++draws;
        DrawQuad();
    };
    RendererPeer::EvSceneStillKey(*Renderer) = [&](void*, uint64_t& Key, int32_t& Objects) {
        Key = key.load();
        Objects = 0;
        return known.load();
    };
    const auto drawsWhile = [&](const char* Name, QImage& Picture) { return DrawsWhile(Name, draws, Picture); };
    QImage picture;
    drawsWhile("first frames", picture);
    EXPECT_EQ(drawsWhile("same inputs", picture), 0);
    EXPECT_TRUE(Near(picture.pixel(60, 2), 0, 255, 0)) << Hex(picture.pixel(60, 2));
    TurnGreen = true;
    key = 2;
    EXPECT_EQ(drawsWhile("new key", picture), 1);
    EXPECT_TRUE(Near(picture.pixel(2, 2), 0, 255, 0)) << Hex(picture.pixel(2, 2));
    EXPECT_TRUE(Near(picture.pixel(2, 46), 0, 255, 0)) << Hex(picture.pixel(2, 46));
    known = false;
    EXPECT_GT(drawsWhile("inputs not known", picture), 2);
    known = true;
    FTransport.Status = msStopped;
    EXPECT_GT(drawsWhile("transport stopped", picture), 2);
    EXPECT_TRUE(Near(picture.pixel(2, 46), 0, 255, 0)) << Hex(picture.pixel(2, 46));
    FreeRenderer();
}

// A playing frame whose heads all keep their pictures and whose composition
// is the presented one's is neither composed nor presented: the presented
// picture stays the one read back before (no new read-back), and composing
// it again, as when the shown picture may be gone, gives the same pixels. A
// change of the composition's inputs (the blend-out) is composed at once,
// and so is its end, back to the first picture.
TEST_F(SceneComposeTest, APlayingFrameThatChangesNothingIsNeitherComposedNorPresented) {
    MakeSceneRenderer(QSize(64, 48), 1);
    std::atomic<int> draws{0};
    RendererPeer::EvRenderScene(*Renderer) = [this, &draws](void*) {
        ++draws;
        DrawQuad();
    };
    RendererPeer::EvSceneStillKey(*Renderer) = [](void*, uint64_t& Key, int32_t& Objects) {
        Key = 7;
        Objects = 0;
        return true;
    };
    QImage first;
    DrawsWhile("first frames", draws, first);
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(Near(first.pixel(2, 2), 255, 0, 0)) << Hex(first.pixel(2, 2));
    const uint64_t unchanged = RendererPeer::FScene_FramesUnchanged(*Renderer).load();
    QImage picture;
    EXPECT_EQ(DrawsWhile("nothing changes", draws, picture), 0);
    EXPECT_GE(RendererPeer::FScene_FramesUnchanged(*Renderer).load(), unchanged + 3);
    EXPECT_EQ(picture.cacheKey(), first.cacheKey()) << "a frame that changed nothing was presented";
    // Once the pass timer's slots of the drawn frames are given up, such a
    // frame gives the GPU nothing: its list is dropped unrun.
    const uint64_t submitted = GraphicsSubmissions();
    EXPECT_EQ(DrawsWhile("nothing changes still", draws, picture), 0);
    EXPECT_EQ(GraphicsSubmissions(), submitted) << "a frame that changed nothing ran a list on the GPU";
    EXPECT_EQ(picture.cacheKey(), first.cacheKey());
    const auto composedAgain = [&](const char* Name) {
        SCOPED_TRACE(Name);
        const qint64 before = Renderer->PresentedPicture().cacheKey();
        EXPECT_TRUE(zeltest::WaitUntil([&] { return Renderer->PresentedPicture().cacheKey() != before; }));
        return Renderer->PresentedPicture();
    };
    RendererPeer::FScene_PresentedPictureLost(*Renderer).store(true);
    EXPECT_EQ(composedAgain("picture lost"), first);
    TQMX_D3D_RendererTestPeer::FBlendOutAlpha(*Renderer).store(0.5f);
    picture = composedAgain("blend-out");
    EXPECT_LT(qRed(picture.pixel(2, 2)), 200) << Hex(picture.pixel(2, 2));
    EXPECT_EQ(DrawsWhile("blended out", draws, picture), 0);
    const QImage blended = Renderer->PresentedPicture();
    EXPECT_EQ(RunFrames().cacheKey(), blended.cacheKey()) << "an unchanged blend-out was presented again";
    TQMX_D3D_RendererTestPeer::FBlendOutAlpha(*Renderer).store(0.0f);
    EXPECT_EQ(composedAgain("blend-out ended"), first);
    FreeRenderer();
}

// A playing frame that changes nothing opens no recording on the graphics
// list at all; a change made meanwhile is drawn, composed and presented by
// the next frame, as after a frame that was drawn.
TEST_F(SceneComposeTest, AFrameThatChangesNothingRecordsNothingAndAChangeShowsInTheNextFrame) {
    MakeSceneRenderer(QSize(64, 48), 1);
    std::atomic<int> draws{0};
    std::atomic<uint64_t> key{1}, drawFrame{0};
    RendererPeer::EvRenderScene(*Renderer) = [&](void*) {
        ++draws;
        drawFrame = Renderer->FrameNr();
        DrawQuad();
    };
    RendererPeer::EvSceneStillKey(*Renderer) = [&](void*, uint64_t& Key, int32_t& Objects) {
        Key = key.load();
        Objects = 0;
        return true;
    };
    QImage picture;
    DrawsWhile("first frames", draws, picture);
    EXPECT_EQ(DrawsWhile("nothing changes", draws, picture), 0);
    const uint64_t recorded = RendererPeer::FFramesRecorded(*Renderer).load();
    EXPECT_EQ(DrawsWhile("nothing changes still", draws, picture), 0);
    EXPECT_EQ(RendererPeer::FFramesRecorded(*Renderer).load(), recorded) << "a frame that changed nothing recorded";
    EXPECT_TRUE(Near(picture.pixel(2, 2), 255, 0, 0)) << Hex(picture.pixel(2, 2));
    // The frame under way may have passed its check: the one after it draws.
    const int before = draws.load();
    const uint64_t changedIn = Renderer->FrameNr();
    TurnGreen = true;
    key = 2;
    ASSERT_TRUE(zeltest::WaitUntil([&] { return draws.load() > before; }));
    EXPECT_LE(drawFrame.load(), changedIn + 1) << "the change was drawn frames after it was made";
    picture = RunFrames();
    EXPECT_TRUE(picture.save(zeltest::screenshotPath(QStringLiteral("scene_change_after_still_frames")), "PNG"));
    EXPECT_TRUE(Near(picture.pixel(2, 2), 0, 255, 0)) << Hex(picture.pixel(2, 2));
    EXPECT_TRUE(Near(picture.pixel(60, 46), 0, 255, 0)) << Hex(picture.pixel(60, 46));
    FreeRenderer();
}

// A video player's frame written into its destination is an input of every
// playing head: the head is drawn again in the frame of the write (the video
// step runs before the scene), and a frame without a write leaves it as its
// texture holds it. A manager that does not count its writes has every head
// drawn every frame.
class TStillVideos : public IVideoObjectsManager {
public:
    void IdleAction(QObject*, int64_t) override {}
    int64_t CalcTimeUntilNextLoopVideoEndsMS(int, bool, int64_t*) override { return 0; }
    void UpdatePlayersStreamingMediaData() override {}
    bool RenderNewVideoFrames(uint32_t&, bool) override {
        if (!WritePending.exchange(false)) return false;
        if (OnWrite) OnWrite();
        Writes.fetch_add(1);
        return true;
    }
    uint64_t DestinationWrites() override { return Counts ? Writes.load() : IVideoObjectsManager::DestinationWrites(); }
    std::atomic<bool> WritePending{false};
    std::atomic<uint64_t> Writes{0};
    std::atomic<bool> Counts{true};
    std::function<void()> OnWrite;  // render thread
};

TEST_F(SceneComposeTest, AVideoFrameWrittenIntoItsDestinationDrawsThePlayingHeadAgainInTheSameFrame) {
    MakeSceneRenderer(QSize(64, 48), 1);
    TStillVideos videos;
    std::atomic<uint64_t> writeFrame{0}, drawFrame{0}, thirdDrawFrame{0};
    std::atomic<int> draws{0}, countFrom{-1};
    videos.OnWrite = [&] {
        TurnGreen = true;
        writeFrame = Renderer->FrameNr();
    };
    Renderer->SetVideoObjectsManager(&videos);
    const auto detach = qScopeGuard([&] {
        FreeRenderer();
        videos.OnWrite = nullptr;
    });
    RendererPeer::EvRenderScene(*Renderer) = [&](void*) {
        const int n = ++draws;
        drawFrame = Renderer->FrameNr();
        if (countFrom.load() >= 0 && n == countFrom.load() + 3) thirdDrawFrame = drawFrame.load();
        DrawQuad();
    };
    RendererPeer::EvSceneStillKey(*Renderer) = [](void*, uint64_t& Key, int32_t& Objects) {
        Key = 5;
        Objects = 0;
        return true;
    };
    const auto drawsWhile = [&](const char* Name, QImage& Picture) { return DrawsWhile(Name, draws, Picture); };
    QImage picture;
    drawsWhile("first frames", picture);
    EXPECT_EQ(drawsWhile("video step without a write", picture), 0);
    EXPECT_TRUE(Near(picture.pixel(2, 2), 255, 0, 0)) << Hex(picture.pixel(2, 2));
    videos.WritePending = true;
    EXPECT_EQ(drawsWhile("one frame written", picture), 1);
    EXPECT_FALSE(videos.WritePending.load());
    EXPECT_EQ(drawFrame.load(), writeFrame.load()) << "the head was drawn a frame after the write";
    EXPECT_TRUE(Near(picture.pixel(2, 2), 0, 255, 0)) << Hex(picture.pixel(2, 2));
    EXPECT_TRUE(Near(picture.pixel(60, 46), 0, 255, 0)) << Hex(picture.pixel(60, 46));
    EXPECT_EQ(drawsWhile("nothing written since", picture), 0);
    // Writes not counted: drawn in every frame (the third draw from here
    // on within four frames: the frame under way may have passed its
    // check).
    const uint64_t frame = Renderer->FrameNr();
    countFrom = draws.load();
    videos.Counts = false;
    EXPECT_TRUE(zeltest::WaitUntil([&] { return thirdDrawFrame.load() != 0; }));
    EXPECT_LE(thirdDrawFrame.load() - frame, 4u);
    picture = RunFrames();
    EXPECT_TRUE(Near(picture.pixel(2, 2), 0, 255, 0)) << Hex(picture.pixel(2, 2));
}

TEST_F(SceneComposeTest, TheOutlinesUntilTimeHoldsPastFortyNineDaysOfClock) {
    MakeSceneRenderer(QSize(32, 24), 1);
    RunFrames();
    // A master clock beyond 2^32 ms: an until-time 3 s ahead is kept until
    // the clock reaches it (a 32-bit time would read as long past).
    FClock.Micros.store(int64_t(5000000000) * 1000);
    const int64_t until = int64_t(5000000000) + 3000;
    // Read and set under the rendering lock: the render thread keeps it.
    const auto untilTime = [&] {
        const TQMX_RenderingLock rendering(Renderer.get());
        return RendererPeer::FDrawBackBufferRect_UntilTime(*Renderer);
    };
    {
        const TQMX_RenderingLock rendering(Renderer.get());
        RendererPeer::FDrawBackBufferRect_UntilTime(*Renderer) = until;
    }
    RunFrames();
    EXPECT_EQ(untilTime(), until);
    FClock.AdvanceMS(3001);
    RunFrames();
    EXPECT_EQ(untilTime(), 0);
}

// A window that sizes itself to a new screen ratio holds the heads' layout
// back until the main thread's size check has seen the window again: the
// heads are not laid out for the size the window is leaving.
TEST_F(SceneComposeTest, ANewRatioIsLaidOutOnlyOnceTheWindowsSizeWasChecked) {
    MakeSceneRenderer(QSize(80, 48), 1);
    RendererPeer::FAutoCalcAspectRatio(*Renderer).store(false);
    RendererPeer::FAspectRatio_Screen(*Renderer).store(80.0f / 48.0f);
    RunFrames();
    ASSERT_EQ(RendererPeer::FViewPort(*Renderer)[0].GetWidth(), 80);
    RenderWindow.SetKeepsAspectRatio(true);
    // 4:3: the head would be 64 wide at x 8.
    Renderer->SetAspectRatio_Screen(4.0f / 3.0f);
    EXPECT_TRUE(Renderer->RenderWindowSizeCheckPending());
    RunFrames();
    EXPECT_EQ(RendererPeer::FViewPort(*Renderer)[0].GetWidth(), 80);
    EXPECT_TRUE(Renderer->NeedsAdjustGlobalViewPort());
    // The window kept its size: the layout goes ahead.
    EXPECT_FALSE(Renderer->CheckRenderWindowSize());
    EXPECT_FALSE(Renderer->RenderWindowSizeCheckPending());
    RunFrames();
    EXPECT_EQ(RendererPeer::FViewPort(*Renderer)[0].GetWidth(), 64);
    EXPECT_EQ(RendererPeer::FViewPort(*Renderer)[0].GetX(), 8);
    // A window that does not follow the ratio holds nothing back.
    RenderWindow.SetKeepsAspectRatio(false);
    Renderer->SetAspectRatio_Screen(2.0f);
    EXPECT_FALSE(Renderer->RenderWindowSizeCheckPending());
    RunFrames();
    EXPECT_EQ(RendererPeer::FViewPort(*Renderer)[0].GetHeight(), 40);
}

TEST_F(SceneComposeTest, TheRenderedPresetTakesTheCurrentPresetOnUpdate) {
    TQMX_RendererEnvironment env = Environment(false);
    env.CreatePresetManagers = true;
    Renderer = std::make_unique<TQMX_D3D_Renderer>(nullptr, env);
    TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* manager = Renderer->AdapterConfigurator();
    ASSERT_NE(manager, nullptr);
    manager->CurrentPreset()->SetAdaptersCount(3);
    manager->CurrentPreset()->SetViewportAdjustment(2, vaRightBottom);
    RendererPeer::FNeedsAdjustGlobalViewPort(*Renderer).store(false);
    Renderer->UpdateCurrentMultiheadPreset();
    EXPECT_EQ(manager->CurrentPreset_Rendered()->GetAdaptersCount(), 3);
    EXPECT_EQ(manager->CurrentPreset_Rendered()->GetViewportAdjustment(2), vaRightBottom);
    EXPECT_TRUE(Renderer->NeedsAdjustGlobalViewPort());
}

TEST_F(SceneComposeTest, ACompositionTechniqueThatDoesNotCompileLeavesTheTexturedQuadComposingAndTheOthersDrawing) {
    // The internal file's composition technique names a pixel shader that
    // does not exist.
    QTemporaryDir dir;
    const QDir built(zeltest::buildDir() + QStringLiteral("/src/ZEL Shaders"));
    for (const QString& name : built.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(built.filePath(name), dir.filePath(name)));
    {
        QFile file(dir.filePath(QStringLiteral("mirevo_BaseShaders.zelfx")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        ASSERT_TRUE(text.contains(QStringLiteral("PS_BackbufferTexture()")));
        text.replace(QStringLiteral("PS_BackbufferTexture()"), QStringLiteral("PS_BackbufferMissing()"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    UseBaseTechniques();
    FShaderFolder = dir.path();
    FCompositionDraws = false;
    SolidRed = true;
    Outline = true;
    MakeSceneRenderer(QSize(64, 48), 1);
    const QImage picture = RunFrames();
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* broken =
        Renderer->D3D12_ShaderTechnique_BackbufferRendertarget_Effect();
    ASSERT_NE(broken, nullptr);
    const IQMX_D3D12_Shader_Technique technique = broken->ShaderTechnique();
    ASSERT_NE(technique, nullptr);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return technique->Technique_CompilationResult() != E_PENDING; }, 30000));
    EXPECT_TRUE(Failed(technique->Technique_CompilationResult()));
    EXPECT_FALSE(Renderer->BaseTechnique_BackbufferRendertarget()->EffectInUse());
    // The handler's quad and the outline drew with the effect files, and
    // the textured quad composed them.
    ASSERT_EQ(picture.size(), QSize(64, 48));
    EXPECT_TRUE(Near(picture.pixel(32, 24), 255, 0, 0)) << Hex(picture.pixel(32, 24));
    for (const QPoint p : {QPoint(32, 0), QPoint(0, 24), QPoint(63, 24), QPoint(32, 47)})
        EXPECT_TRUE(Near(picture.pixel(p), 255, 255, 255)) << p.x() << "," << p.y() << " " << Hex(picture.pixel(p));
}

TEST(SceneHeadViewports, TheHeadGridFollowsRowsWindowAndAspect) {
    // 3 heads in 2 rows in a window: 2 x 2; 4 heads in 1 row: 4 x 1.
    EXPECT_EQ(QMX_HeadGridFor(3, 2, true, 16.0f / 9, 4.0f / 3), (TQMX_HeadGrid{2, 2}));
    EXPECT_EQ(QMX_HeadGridFor(4, 1, true, 16.0f / 9, 4.0f / 3), (TQMX_HeadGrid{4, 1}));
    // 2 heads in 2 rows fullscreen: along the back buffer's longer side.
    EXPECT_EQ(QMX_HeadGridFor(2, 2, false, 2.0f, 4.0f / 3), (TQMX_HeadGrid{2, 1}));
    EXPECT_EQ(QMX_HeadGridFor(2, 2, false, 1.0f, 4.0f / 3), (TQMX_HeadGrid{1, 2}));
}

TEST(SceneHeadViewports, LetterboxingCentresAlignsAndIgnoresOnePixel) {
    bool borders = false;
    // 16:9 into 1920 x 1080: no borders.
    EXPECT_EQ(QMX_LetterboxedHeadRect({0, 0, 1920, 1080}, 16.0f / 9, false, false, 0, borders),
              (TQMX_HeadRect{0, 0, 1920, 1080}));
    EXPECT_FALSE(borders);
    // 4:3: 1440 wide at 240; stretched it stays.
    EXPECT_EQ(QMX_LetterboxedHeadRect({0, 0, 1920, 1080}, 4.0f / 3, false, false, 0, borders),
              (TQMX_HeadRect{240, 0, 1440, 1080}));
    EXPECT_TRUE(borders);
    borders = false;
    EXPECT_EQ(QMX_LetterboxedHeadRect({0, 0, 1920, 1080}, 4.0f / 3, true, false, 0, borders),
              (TQMX_HeadRect{0, 0, 1920, 1080}));
    EXPECT_FALSE(borders);
    // A difference of one pixel is kept.
    EXPECT_EQ(QMX_LetterboxedHeadRect({0, 0, 101, 100}, 1.0f, false, false, 0, borders),
              (TQMX_HeadRect{0, 0, 101, 100}));
    EXPECT_FALSE(borders);
    // Alignment moves only the axes its name gives.
    const TQMX_HeadRect cell{100, 0, 100, 100};
    EXPECT_EQ(QMX_LetterboxedHeadRect(cell, 2.0f, false, true, vaCenteredTop, borders),
              (TQMX_HeadRect{100, 0, 100, 50}));
    EXPECT_EQ(QMX_LetterboxedHeadRect(cell, 2.0f, false, true, vaRightBottom, borders),
              (TQMX_HeadRect{100, 50, 100, 50}));
    EXPECT_EQ(QMX_LetterboxedHeadRect(cell, 0.5f, false, true, vaLeftCentered, borders),
              (TQMX_HeadRect{100, 0, 50, 100}));
    EXPECT_EQ(QMX_LetterboxedHeadRect(cell, 0.5f, false, true, vaRightTop, borders), (TQMX_HeadRect{150, 0, 50, 100}));
}

}  // namespace
