// A video at level 0 of the image object on the Vulkan device: the load
// makes one colour render target of the stream's size and starts the
// renderer's video player on it; the head shows the frame of the play
// position (forward and backward); new values and the unload stop the
// player, which a later load reuses.
#include "renderer_core/RendererGpuFixture.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include "media/QMX_StreamingMediaDataObject.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"
#include "services/RendererServices.h"
#include "services/TransportServices.h"
#include "video/QMX_DSVideoRenderer.h"
#include "video/QMX_GlobalVideoObjectsManager.h"
#include "video/QMX_VideoFrameDelivery.h"
#include "video/VideoTextureTestUtil.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstring>
#include <functional>
#include <optional>
#include <utility>
#include "support/RendererTestPeer.h"

namespace {

using namespace zelgpu;

constexpr int64_t cSceneVideoMs = 10000;

class SceneImageVideoGpuTest : public rendertest::RendererGpuTest {
protected:
    void SetUp() override {
        RendererGpuTest::SetUp();
        InitGlobals();
        ASSERT_TRUE(FDir.isValid());
        FClip = FDir.filePath(QStringLiteral("coded.webm"));
        ASSERT_TRUE(videotest::MakeColourCodedClip(FClip, 25));
        // The players' clock and device (the test main puts the services
        // back), set before the renderer's threads read the services.
        TTransportServices transport = TransportServices();
        transport.PlayPosition = [this] { return FPosition.load(); };
        SetTransportServices(transport);
        TRendererServices renderer = RendererServices();
        renderer.RendererGpuDevice = [this] { return FDevice.load(); };
        SetRendererServices(renderer);
        MakeGpuRenderer();
        FDevice = Renderer->D3D12_Device();
        GlobalRenderer.store(Renderer.get());
        FObjectStatus.Actual_WorldMatrix = D3D_MatrixIdentity();
        FSceneStatus.S.Camera.Camera.Pos = {0, 0, -2.0053904f};
        FSceneStatus.S.Camera.Camera_Matrix = D3D_MatrixIdentity();
        FSceneStatus.S.FadeParametersStatus = {28.0f, 0.1f, 100.0f};
        // Drawn in the picture's own colours.
        FObjectStatus.S.ObjectColor = {1, 1, 1, 1};
        FDrawer = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), 8, &FObjectStatus, &FSceneStatus);
        FVideos = std::make_unique<TGlobal_VideoObjectsManager>();
        FVideos->SetUseMultibufferVideoEngineByDefault(true);
        Renderer->SetVideoObjectsManager(FVideos.get());
        FMedia.SetSourceName(FClip);
        FMedia.SetStreamVideo(true);
        FMedia.MediaInformator()->CheckUpdateData();
    }
    void TearDown() override {
        FDrawer.reset();
        if (Renderer) Renderer->SetVideoObjectsManager(nullptr);
        FVideos.reset();
        GlobalRenderer.store(nullptr);
        rendertest::RendererGpuTest::TearDown();
    }
    TQMX_D3D_ImageValues VideoValues() {
        TQMX_D3D_ImageValues v = EmptyImageValues;
        v.VideoPlayback[0] = true;
        v.StreamingMediaDataObject_PTR = &FMedia;
        v.ImageTextureSize_Square[0] = 1;
        v.ImageWorldAspectRatio = 160.0f / 120.0f;
        v.NumSubQuadersPerTextureX = v.NumSubQuadersPerTextureY = 1;
        return v;
    }
    TQMX_D3D_Image* Image() const { return FDrawer->ScreenImage(); }
    // The render thread's frame walk until the player drew the frame of
    // the play position into its texture.
    bool RenderFrameAt(TQMX_VideoOnTexture_Player* P, int64_t FrameMs) {
        P->ForceResync(false);
        auto R = P->VideoRenderer();
        const bool due = zeltest::WaitUntil(
            [&] {
                uint32_t wait = 0;
                FVideos->RenderNewVideoFrames(wait, false);
                return R && R->LastDeliveredFrameTime() == FrameMs * cSceneVideoMs;
            },
            15000);
        uint32_t wait = 0;
        FVideos->RenderNewVideoFrames(wait, true);
        return due && P->Copier().Flush(5000);
    }
    // Draws the object into a cleared W x H head and reads it back; Begun
    // sees the kit bound to the head before the draw.
    std::vector<uint8_t> DrawObject(uint32_t W, uint32_t H, int& Drawn, TGpuFormat Format = GPU_FORMAT_R8G8B8A8_UNORM,
                                    const std::function<void(TQMX_ImageObjectDrawKit&)>& Begun = {}) {
        TQMX_D3D_Renderer& R = *Renderer;
        RendererPeer::FAspectRatio_Screen_Corrected(R) = float(W) / float(H);
        RendererPeer::FViewPortScalingFactor(R) = 1.0f;
        FDrawer->DrawObject.store(true);
        FDrawer->ObjectFirstDrawAtRenderFrameNr.store(-1);
        FDrawer->PrepareCameraAndView(mvBothEyes, &FSceneStatus, false, 1, 1);
        TQMX_Renderer_Texture& target = MakeTexture("Head", W, H, {}, true, Format);
        TQMX_Renderer_Surface& surface = SurfaceOf(target);
        TQMX_ImageObjectDrawKit kit;
        Drawn = 0;
        RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
            R.D3D12_ResourceBarrier(&L, target.Texture12.get(), 0, GPU_RESOURCE_STATE_RENDER_TARGET);
            const float black[4] = {0, 0, 0, 1};
            L.CommandList->ClearRenderTargetView(target.RTVDescriptorHandle12, black, 0, nullptr);
            const TGpuViewport viewport{0, 0, float(W), float(H), 0, 1};
            const TGpuRect scissor{0, 0, int32_t(W), int32_t(H)};
            L.SetViewport12(viewport);
            L.CommandList->RSSetScissorRects(1, &scissor);
            TQMX_Renderer_Surface* before = R.ActualBackbuffer();
            FoundationPeer::Actual_Backbuffer(R) = &surface;
            if (kit.BeginHead(R)) {
                if (Begun) Begun(kit);
                if (FDrawer->DrawInHead(kit, 0, 1.0f)) Drawn = kit.DrawCount;
            }
            FoundationPeer::Actual_Backbuffer(R) = before;
            R.D3D12_ResourceBarrier(&L, target.Texture12.get(), 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        });
        kit.Release(&R);
        return ReadBack(target);
    }

    QTemporaryDir FDir;
    QString FClip;
    std::atomic<int64_t> FPosition{0};
    std::atomic<zelgpu::TGpuDevicePtr> FDevice;
    std::unique_ptr<TGlobal_VideoObjectsManager> FVideos;
    TQMX_StreamingMediaDataObject FMedia;
    TMirevo_CompleteObjectDeviceStatus FObjectStatus{};
    TMirevo_CompleteSceneDeviceStatus FSceneStatus{};
    std::unique_ptr<TQMX_Object_Drawer> FDrawer;
};

// The frame index a grey pixel codes (frame i: luma 16 + 8 i, so 8 i * 255 / 219 in RGB).
double sceneVideoFrameOf(const std::vector<uint8_t>& P, uint32_t W, uint32_t X, uint32_t Y) {
    return P[(size_t(Y) * W + X) * 4 + 1] / (8.0 * 255.0 / 219.0);
}

TEST_F(SceneImageVideoGpuTest, TheLoadStartsThePlayerOnItsTextureAndTheHeadShowsTheFrameOfThePosition) {
    zeltest::LogCapture log;
    TQMX_D3D_Image* image = Image();
    // A screen larger than the picture: the stream's own size.
    RendererPeer::FResultingScreen_Size(*Renderer) = QSize(640, 480);
    image->SetNext_Values(VideoValues());
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    // The stream's own size as one texture, no tiles.
    EXPECT_EQ(image->Image_TextureSizeX(), 160);
    EXPECT_EQ(image->Image_TextureSizeY(), 120);
    EXPECT_EQ(image->Image_TexturesCount(), 1);
    EXPECT_TRUE(image->LastLoadReport().contains(QStringLiteral("Stage[0]: Video[160x120] coded.webm")))
        << image->LastLoadReport().toStdString();
    TQMX_VideoOnTexture_Player* player = image->VideoOnTexture_Player();
    ASSERT_NE(player, nullptr) << log.Texts().join(u'\n').toStdString();
    EXPECT_EQ(FVideos->ActivePlayersCount(), 1);
    ASSERT_TRUE(player->WaitReadyAndLoaded(20000)) << log.Texts().join(u'\n').toStdString();

    // Forward, then backward: the head shows the frame of the position. Its
    // still key follows the frames written into the object's texture, which
    // are counted there, not among the writes of any video.
    const uint32_t W = 64, H = 48;
    const auto stillKey = [&]() -> std::optional<uint64_t> {
        uint64_t k = 0;
        bool draws = false;
        if (!FDrawer->StillDrawKey(0, 1.0f, k, draws)) return std::nullopt;
        return k;
    };
    std::optional<uint64_t> lastKey;
    for (const int frame : {5, 17, 3}) {
        FPosition = int64_t(frame) * 40 * cSceneVideoMs;
        const uint64_t writes = FVideos->DestinationWrites();
        ASSERT_TRUE(RenderFrameAt(player, frame * 40)) << "frame " << frame;
        EXPECT_EQ(FVideos->DestinationWrites(), writes) << "frame " << frame;
        int drawn = 0;
        const std::vector<uint8_t> p = DrawObject(W, H, drawn);
        EXPECT_EQ(drawn, 1);
        const std::optional<uint64_t> key = stillKey();
        ASSERT_TRUE(key.has_value());
        EXPECT_NE(key, lastKey) << "frame " << frame;
        lastKey = key;
        EXPECT_NEAR(sceneVideoFrameOf(p, W, W / 2, H / 2), frame, 0.5) << "frame " << frame;
        if (frame == 17) {
            QImage picture(int(W), int(H), QImage::Format_RGBA8888);
            for (uint32_t y = 0; y < H; ++y)
                std::memcpy(picture.scanLine(int(y)), p.data() + size_t(y) * W * 4, size_t(W) * 4);
            EXPECT_TRUE(picture.save(zeltest::screenshotPath(QStringLiteral("scene_object_video")), "PNG"));
        }
    }

    // A frame written into another texture leaves the object's key.
    TQMX_Renderer_Texture& other = MakeTexture("Other", 16, 16, {}, true);
    QMX_CountVideoDestinationWrites({other.Texture12->GPUResource});
    EXPECT_EQ(stillKey(), lastKey);

    // New values stop the player before its texture goes; the next load
    // takes the stopped player again.
    image->SetNext_Values(VideoValues());
    image->Force_UpdateObject(0, true, false);
    EXPECT_FALSE(image->LoadObject());  // the loaded object unloads first
    EXPECT_EQ(image->VideoOnTexture_Player(), nullptr);
    EXPECT_EQ(FVideos->ActivePlayersCount(), 0);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    EXPECT_EQ(image->VideoOnTexture_Player(), player);
    EXPECT_EQ(FVideos->PlayersCount(), 1);

    // The unload stops it.
    image->Assign_Nil();
    image->UnloadObject(true);
    EXPECT_EQ(image->VideoOnTexture_Player(), nullptr);
    EXPECT_EQ(FVideos->ActivePlayersCount(), 0);
    EXPECT_EQ(FVideos->UnusedPlayersCount(), 1);
}

// A video drawn texel for pixel in its own colours with the default
// technique into a head of its texture's format is copied there once its
// player's frame covers the texture with alpha 1: the same bytes as the draw
// into a head of the other byte order (which draws). Before the first frame
// the texture's alpha is unknown, and the object is drawn. The copy covers
// the head again at the player's next frames (what lies beneath is not
// seen), not once a write left the texture's alpha unknown.
TEST_F(SceneImageVideoGpuTest, AnOpaqueVideoFrameTexelForPixelIsCopiedWithTheBytesTheDrawWrites) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    TQMX_D3D_Image* image = Image();
    RendererPeer::FResultingScreen_Size(*Renderer) = QSize(640, 480);
    TQMX_D3D_ImageValues v = VideoValues();
    v.ShaderFile = QStringLiteral("mirevo__Default.v01.zelfx");
    v.ShaderTechniqueToUse = QStringLiteral("Default_Image");
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    TQMX_VideoOnTexture_Player* player = image->VideoOnTexture_Player();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->WaitReadyAndLoaded(20000));
    ASSERT_NE(image->LevelTexture(0), nullptr);
    const TGpuResource* texture = image->LevelTexture(0)->Texture12->GPUResource.get();
    const uint32_t W = 160, H = 120;
    // Drawn through the technique (once it has compiled) into a head of the
    // texture's format; how many of its passes were copies.
    const auto drawOwn = [&](std::vector<uint8_t>& Own) {
        image->FTechniqueDrawLogged.store(false);
        const uint32_t before = image->FTechniquePassesCopied.load();
        EXPECT_TRUE(zeltest::WaitUntil(
            [&] {
                int drawn = 0;
                FDrawer->PreparePerFrameData();
                Own = DrawObject(W, H, drawn, GPU_FORMAT_B8G8R8A8_UNORM);
                return image->FTechniqueDrawLogged.load();
            },
            60000));
        return image->FTechniquePassesCopied.load() - before;
    };
    std::vector<uint8_t> own, other;
    EXPECT_FALSE(FVideos->DestinationOpaque(texture));
    EXPECT_EQ(drawOwn(own), 0u);

    FPosition = 7 * 40 * cSceneVideoMs;
    ASSERT_TRUE(RenderFrameAt(player, 7 * 40));
    EXPECT_TRUE(FVideos->DestinationOpaque(texture));
    EXPECT_GT(drawOwn(own), 0u);
    int drawn = 0;
    other = DrawObject(W, H, drawn);
    ASSERT_EQ(own.size(), size_t(W) * H * 4);
    ASSERT_EQ(other.size(), own.size());
    EXPECT_EQ(rendertest::PixelsDifferingAcrossByteOrder(own, other), 0);
    EXPECT_NEAR(sceneVideoFrameOf(other, W, W / 2, H / 2), 7, 0.5);

    const auto coversAfter = [&](int Frame) {
        FPosition = int64_t(Frame) * 40 * cSceneVideoMs;
        EXPECT_TRUE(RenderFrameAt(player, Frame * 40)) << "frame " << Frame;
        bool covers = false;
        DrawObject(W, H, drawn, GPU_FORMAT_B8G8R8A8_UNORM,
                   [&](TQMX_ImageObjectDrawKit& Kit) { covers = FDrawer->CoversHeadAsBefore(Kit, 0, 1.0f); });
        return covers;
    };
    EXPECT_GT(drawOwn(own), 0u);
    EXPECT_TRUE(coversAfter(12));
    EXPECT_TRUE(coversAfter(13));
    QMX_MarkVideoDestinations({image->LevelTexture(0)->Texture12->GPUResource}, false);
    bool covers = true;
    DrawObject(W, H, drawn, GPU_FORMAT_B8G8R8A8_UNORM,
               [&](TQMX_ImageObjectDrawKit& Kit) { covers = FDrawer->CoversHeadAsBefore(Kit, 0, 1.0f); });
    EXPECT_FALSE(covers);
    image->Assign_Nil();
    image->UnloadObject(true);
}

// A picture larger than the screen gets a texture of what the screen shows
// of it (filling the screen either way, its aspect kept); a screen that
// grows past it loads the object again, one that shrinks does not.
TEST_F(SceneImageVideoGpuTest, AVideoLargerThanTheScreenGetsATextureOfTheScreensSize) {
    TQMX_D3D_Image* image = Image();
    RendererPeer::FResultingScreen_Size(*Renderer) = QSize(80, 40);
    image->SetNext_Values(VideoValues());
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    EXPECT_EQ(image->Image_TextureSizeX(), 80);
    EXPECT_EQ(image->Image_TextureSizeY(), 60);
    EXPECT_TRUE(image->LastLoadReport().contains(QStringLiteral("Stage[0]: Video[80x60] coded.webm")))
        << image->LastLoadReport().toStdString();
    EXPECT_FALSE(image->NeedsToLoadObject());
    RendererPeer::FResultingScreen_Size(*Renderer) = QSize(60, 30);
    EXPECT_FALSE(image->NeedsToLoadObject());
    RendererPeer::FResultingScreen_Size(*Renderer) = QSize(120, 90);
    EXPECT_TRUE(image->NeedsToLoadObject());
    image->Assign_Nil();
    image->UnloadObject(true);
}

// The texture holds what the screen shows of the picture: filling the
// screen either way with its aspect kept, and no side longer than the
// screen's longer side (a wide picture on a narrower head is made smaller
// as a whole, as the head shows it whole).
TEST(VideoTextureSizeForScreen, NoLargerThanTheScreenShowsOfThePicture) {
    const struct {
        QSize Picture, Screen, Texture;
    } cases[] = {
        {{1920, 1080}, {1920, 1080}, {1920, 1080}},  // the screen's size
        {{1920, 1080}, {1440, 1080}, {1440, 810}},   // a 4:3 head of a 16:9 picture
        {{1920, 1080}, {768, 432}, {768, 432}},     {{3840, 2160}, {1920, 1080}, {1920, 1080}},
        {{3840, 2160}, {1440, 1080}, {1440, 810}},  {{640, 360}, {1920, 1080}, {640, 360}},  // smaller: its own size
        {{1080, 1920}, {1920, 1080}, {1080, 1920}},  // turned: either side may span the longer one
        {{4000, 100}, {800, 600}, {800, 20}},       {{1920, 1080}, {0, 0}, {1920, 1080}},  // no screen yet
    };
    for (const auto& c : cases)
        EXPECT_EQ(QMX_VideoTextureSizeForScreen(c.Picture, c.Screen), c.Texture)
            << c.Picture.width() << 'x' << c.Picture.height() << " on " << c.Screen.width() << 'x' << c.Screen.height();
}

// A video mask level and a video shader mask join level 0's player: each
// its own texture (the stream's frame, the mask's own size) showing the
// frame of the position.
TEST_F(SceneImageVideoGpuTest, VideoMasksJoinTheObjectsPlayerAndShowTheFrameOfThePosition) {
    zeltest::LogCapture log;
    TQMX_D3D_Image* image = Image();
    TQMX_D3D_ImageValues v = VideoValues();
    v.VideoPlayback[1] = true;
    v.ImageTextureSize_Square[1] = 1;
    TQMX_ShaderMaskData mask;
    mask.VideoPlayback = true;
    mask.ImageTextureSizeX = 64;
    mask.ImageTextureSizeY = 32;
    v.ShaderMasks.push_back(mask);
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    TQMX_Renderer_Texture* level1 = image->MaskTexture(1);
    ASSERT_NE(level1, nullptr);
    ASSERT_EQ(image->ShaderMaskTextures().size(), 1u);
    TQMX_Renderer_Texture* shaderMask = image->ShaderMaskTextures()[0].get();
    ASSERT_NE(shaderMask, nullptr);
    EXPECT_EQ(level1->Texture12->GPUResource_Desc.Width, 160u);
    EXPECT_EQ(level1->Texture12->GPUResource_Desc.Height, 120u);
    EXPECT_EQ(shaderMask->Texture12->GPUResource_Desc.Width, 64u);
    EXPECT_EQ(shaderMask->Texture12->GPUResource_Desc.Height, 32u);
    EXPECT_EQ(image->NumTextures(), 4);
    TQMX_VideoOnTexture_Player* player = image->VideoOnTexture_Player();
    ASSERT_NE(player, nullptr) << log.Texts().join(u'\n').toStdString();
    EXPECT_EQ(FVideos->ActivePlayersCount(), 1);
    EXPECT_EQ(player->DestTextureCount(), 3);
    ASSERT_TRUE(player->WaitReadyAndLoaded(20000)) << log.Texts().join(u'\n').toStdString();
    FPosition = int64_t(9) * 40 * cSceneVideoMs;
    ASSERT_TRUE(RenderFrameAt(player, 9 * 40));
    const std::vector<uint8_t> m = ReadBack(*level1), s = ReadBack(*shaderMask);
    EXPECT_NEAR(sceneVideoFrameOf(m, 160, 80, 60), 9, 0.5);
    EXPECT_NEAR(sceneVideoFrameOf(s, 64, 32, 16), 9, 0.5);
    // The unload stops the player before the textures go.
    image->Assign_Nil();
    image->UnloadObject(true);
    EXPECT_EQ(FVideos->ActivePlayersCount(), 0);
}

// The video is drawn where its world matrix puts it: half its height and a
// quarter of the view's height right of the centre, black around it.
TEST_F(SceneImageVideoGpuTest, TheVideoTakesItsPlaceAndSizeFromTheWorldMatrix) {
    TQMX_D3D_Image* image = Image();
    RendererPeer::FResultingScreen_Size(*Renderer) = QSize(640, 480);
    image->SetNext_Values(VideoValues());
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    TQMX_VideoOnTexture_Player* player = image->VideoOnTexture_Player();
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->WaitReadyAndLoaded(20000));
    FPosition = int64_t(7) * 40 * cSceneVideoMs;
    ASSERT_TRUE(RenderFrameAt(player, 7 * 40));
    // Scaled by 0.5, then moved by 0.25: x from -0.083 to 0.583 and y from
    // -0.25 to 0.25 of the view's height, which is 48 pixels here.
    FObjectStatus.Actual_WorldMatrix =
        D3D_MatrixMultiply(D3D_MatrixTranslation(0.25f, 0, 0), D3D_MatrixScaling(0.5f, 0.5f, 1));
    const uint32_t W = 64, H = 48;
    int drawn = 0;
    const std::vector<uint8_t> p = DrawObject(W, H, drawn);
    EXPECT_EQ(drawn, 1);
    const auto grey = [&](uint32_t X, uint32_t Y) { return p[(size_t(Y) * W + X) * 4 + 1]; };
    EXPECT_NEAR(sceneVideoFrameOf(p, W, 44, 24), 7, 0.5);
    EXPECT_NEAR(sceneVideoFrameOf(p, W, 31, 14), 7, 0.5);
    EXPECT_NEAR(sceneVideoFrameOf(p, W, 58, 34), 7, 0.5);
    for (const auto& [x, y] : {std::pair{10u, 24u}, {26u, 24u}, {62u, 24u}, {44u, 8u}, {44u, 40u}})
        EXPECT_EQ(grey(x, y), 0) << x << ", " << y;
    image->Assign_Nil();
    image->UnloadObject(true);
}

TEST_F(SceneImageVideoGpuTest, WithoutAVideoObjectsManagerTheVideoLoadsWithoutAPlayer) {
    zeltest::LogCapture log;
    Renderer->SetVideoObjectsManager(nullptr);
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(VideoValues());
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    EXPECT_EQ(image->VideoOnTexture_Player(), nullptr);
    EXPECT_TRUE(log.Texts().join(u'\n').contains(QStringLiteral("]).StartAVPlayer[0]: no video player started")));
    image->UnloadObject(true);
    EXPECT_EQ(FVideos->PlayersCount(), 0);
}

}  // namespace
