// The image object on the Vulkan device: the object-loader thread loads a
// prepared bitmap (tiles, mesh, GPU set) and unloads it when its values go;
// a load draws into a head at its place, scale and alpha, a tiled image
// shows no seam; outdated values abort a load with its report line, and a
// failed content step fails the load instead of leaving it half-built; a
// selected or picked object is framed by the selection highlight.
#include "SceneFakeHeadset.h"
#include "renderer_core/RendererGpuFixture.h"
#include "support/RaySceneEffect.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include "foundation/Global_DataFolders.h"
#include "renderer_core/QMX_D3D_Renderer_BaseShaders.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "renderer_foundation/QMX_Renderer_VertexLayouts.h"
#include "scene/QMX_Bitmap_Class.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_DXR.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>
#include <tuple>
#include "support/RendererTestPeer.h"

namespace {

using namespace zelgpu;

constexpr float cSceneImageCameraZ = -2.0053904f;

TQMX_SetParametersStatus sceneImageDefaultBlend();

class SceneImageGpuTest : public rendertest::RendererGpuTest {
protected:
    // Writes the effect Name.zelfx and its shaders Name.hlsl into the test's
    // folder, the objects' include beside them; the effect's path (empty
    // when a file could not be written).
    QString WriteEffectFiles(const QString& Name, const char* Effect, const char* Shaders) {
        const QString effect = FDir.filePath(Name + QStringLiteral(".zelfx"));
        for (const auto& [name, text] : {std::pair<QString, const char*>{effect, Effect},
                                         {FDir.filePath(Name + QStringLiteral(".hlsl")), Shaders}}) {
            QFile f(name);
            if (!f.open(QIODevice::WriteOnly) || f.write(text) < 0) return {};
        }
        const QString include = FDir.filePath(QStringLiteral("mirevo_Objects.hlsli"));
        if (!QFile::exists(include) &&
            !QFile::copy(QMX_BaseShaderFolder() + QStringLiteral("/mirevo_Objects.hlsli"), include))
            return {};
        return effect;
    }
    void SetUp() override {
        RendererGpuTest::SetUp();
        InitGlobals();
        CreateGlobalTextureCache();
    }
    void TearDown() override {
        FDrawer.reset();
        FBitmaps.clear();
        GlobalRenderer.store(nullptr);
        FreeGlobalTextureCache();
        if (FToolsLoaded) ZEL_Renderer_Tools_Dll_Unload();
        rendertest::RendererGpuTest::TearDown();
    }
    // The scene with the renderer tools loaded (for the effect files'
    // shaders; unloaded at the test's end) and the default blend.
    void MakeTechniqueScene() {
        QString tools;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
            << tools.toStdString();
        FToolsLoaded = true;
        MakeScene();
        FObjectStatus.S.SetParametersStatus = sceneImageDefaultBlend();
    }
    bool FToolsLoaded = false;
    void MakeScene(bool PresetManagers = false) {
        MakeGpuRenderer(QString(), PresetManagers);
        GlobalRenderer.store(Renderer.get());
        FObjectStatus.Actual_WorldMatrix = D3D_MatrixIdentity();
        FSceneStatus.S.Camera.Camera.Pos = {0, 0, cSceneImageCameraZ};
        FSceneStatus.S.Camera.Camera_Matrix = D3D_MatrixIdentity();
        FSceneStatus.S.FadeParametersStatus = {28.0f, 0.1f, 100.0f};
        // Drawn in the picture's own colours.
        FObjectStatus.S.ObjectColor = {1, 1, 1, 1};
        FDrawer = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), 8, &FObjectStatus, &FSceneStatus);
    }
    // A prepared bitmap of Picture.
    TQMX_Bitmap* Bitmap(const QImage& Picture, const QString& Name) {
        const QString path = FDir.filePath(Name + QStringLiteral(".png"));
        EXPECT_TRUE(Picture.save(path, "PNG"));
        TQMX_BitmapProperties p;
        p.RGBFileName = path;
        p.Format = 87;
        FBitmaps.push_back(std::make_unique<TQMX_Bitmap>());
        FBitmaps.back()->AssignImage(p);
        EXPECT_TRUE(FBitmaps.back()->Ready());
        return FBitmaps.back().get();
    }
    static TQMX_D3D_ImageValues ValuesOf(TQMX_Bitmap* B, int32_t TextureSize, float WorldAspect) {
        TQMX_D3D_ImageValues v = EmptyImageValues;
        v.Image[0] = B;
        v.ImageTextureSize_Square[0] = TextureSize;
        v.ImageAspectRatio[0] = float(B->Width()) / float(B->Height());
        v.ImageWorldAspectRatio = WorldAspect;
        v.NumSubQuadersPerTextureX = v.NumSubQuadersPerTextureY = 1;
        return v;
    }
    TQMX_D3D_Image* Image() const { return FDrawer->ScreenImage(); }
    // The values of a white 16x16 picture drawn through the effect Name
    // (written with its shaders) and its technique of the same name.
    TQMX_D3D_ImageValues WhiteThroughEffect(const QString& Name, const std::string& Effect,
                                            const std::string& Shaders) {
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(qRgb(255, 255, 255));
        TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("White")), 1, 1.0f);
        v.ShaderFile = WriteEffectFiles(Name, Effect.c_str(), Shaders.c_str());
        v.ShaderTechniqueToUse = Name;
        return v;
    }
    // Draws the object (as DrawObject does) until Image has drawn through its
    // technique, once its shaders are compiled; Picture is the last draw.
    bool DrawUntilTechniqueDrawn(const TQMX_D3D_Image& Image, uint32_t W, uint32_t H, int& Drawn,
                                 std::vector<uint8_t>& Picture) {
        return zeltest::WaitUntil(
            [&] {
                Picture = DrawObject(W, H, 1.0f, Drawn);
                return Image.FTechniqueDrawLogged.load();
            },
            60000);
    }
    // Draws the loaded object into a cleared W x H target as the scene pass
    // does and reads it back (R, G, B, A bytes).
    // Times draws of the object into the head with one kit (each after the
    // one before, as objects follow each other).
    std::vector<uint8_t> DrawObject(uint32_t W, uint32_t H, float Alpha, int& Drawn, float Clear = 0,
                                    bool NewFrame = true, int Times = 1, int Head = 0,
                                    TGpuFormat Format = GPU_FORMAT_R8G8B8A8_UNORM,
                                    const std::function<void(TQMX_ImageObjectDrawKit&)>& Begun = {}) {
        TQMX_D3D_Renderer& R = *Renderer;
        RendererPeer::FAspectRatio_Screen_Corrected(R) = float(W) / float(H);
        RendererPeer::FViewPortScalingFactor(R) = 1.0f;
        FDrawer->DrawObject.store(true);
        FDrawer->ObjectFirstDrawAtRenderFrameNr.store(-1);
        FDrawer->PrepareCameraAndView(mvBothEyes, &FSceneStatus, false, 1, 1);
        if (NewFrame) FDrawer->PreparePerFrameData();
        TQMX_Renderer_Texture& target = MakeTexture("Head", W, H, {}, true, Format);
        TQMX_Renderer_Surface& surface = SurfaceOf(target);
        TQMX_ImageObjectDrawKit kit;
        Drawn = 0;
        RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
            R.D3D12_ResourceBarrier(&L, target.Texture12.get(), 0, GPU_RESOURCE_STATE_RENDER_TARGET);
            const float clear[4] = {Clear, Clear, Clear, 1};
            L.CommandList->ClearRenderTargetView(target.RTVDescriptorHandle12, clear, 0, nullptr);
            const TGpuViewport viewport{0, 0, float(W), float(H), 0, 1};
            const TGpuRect scissor{0, 0, int32_t(W), int32_t(H)};
            L.SetViewport12(viewport);
            L.CommandList->RSSetScissorRects(1, &scissor);
            TQMX_Renderer_Surface* before = R.ActualBackbuffer();
            FoundationPeer::Actual_Backbuffer(R) = &surface;
            if (kit.BeginHead(R)) {
                if (Begun) Begun(kit);
                for (int i = 0; i < Times; ++i)
                    if (FDrawer->DrawInHead(kit, Head, Alpha)) Drawn = kit.DrawCount;
            }
            FoundationPeer::Actual_Backbuffer(R) = before;
            R.D3D12_ResourceBarrier(&L, target.Texture12.get(), 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        });
        kit.Release(&R);
        return ReadBack(target);
    }
    // Loads Picture (saved as Name) to draw through the default technique
    // and draws it into a head of its size in Format until it has.
    void LoadDrawnThroughTechnique(const QImage& Picture, const QString& Name, TGpuFormat Format) {
        TQMX_D3D_Image* image = Image();
        TQMX_D3D_ImageValues v = ValuesOf(Bitmap(Picture, Name), 1, float(Picture.width()) / Picture.height());
        v.ShaderFile = QStringLiteral("mirevo__Default.v01.zelfx");
        v.ShaderTechniqueToUse = QStringLiteral("Default_Image");
        image->SetNext_Values(v);
        image->LoadObject();
        ASSERT_TRUE(image->LoadObject() || image->FObjectLoaded.load()) << image->LastLoadReport().toStdString();
        image->FTechniqueDrawLogged.store(false);
        ASSERT_TRUE(zeltest::WaitUntil(
            [&] {
                int drawn = 0;
                DrawObject(uint32_t(Picture.width()), uint32_t(Picture.height()), 1.0f, drawn, 0.5f, true, 1, 0,
                           Format);
                return image->FTechniqueDrawLogged.load();
            },
            60000));
    }

    QTemporaryDir FDir;
    TMirevo_CompleteObjectDeviceStatus FObjectStatus{};
    TMirevo_CompleteSceneDeviceStatus FSceneStatus{};
    std::unique_ptr<TQMX_Object_Drawer> FDrawer;
    std::vector<std::unique_ptr<TQMX_Bitmap>> FBitmaps;
};

TEST_F(SceneImageGpuTest, TheLoaderLoadsTheBitmapsTilesAndMeshAndUnloadsThemWhenItsValuesGo) {
    MakeScene();
    zeltest::LogCapture log;
    // The loader's hold-off after the initialisation is over.
    RendererPeer::FDontLoadObjectsTime(*Renderer).store(0);
    QImage picture(40, 24, QImage::Format_ARGB32);
    picture.fill(QColor(200, 10, 10));
    TQMX_Bitmap* bitmap = Bitmap(picture, QStringLiteral("Red"));
    TQMX_D3D_Image* image = Image();
    // Tiles of 16 texels, 14 of them the image's: 3 x 2 tiles.
    image->SetNext_Values(ValuesOf(bitmap, 16, 40.0f / 24.0f));
    EXPECT_EQ(Renderer->Reference_Count(), 1);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return image->FObjectLoaded.load(); }))
        << log.Texts().join(u'\n').toStdString();

    // Values handed over while the loader runs (ThreadSanitizer watches the
    // hand-over against the loader's reads).
    for (int i = 0; i < 20; ++i) image->SetNext_Values(ValuesOf(bitmap, 16 << (i % 3), 40.0f / 24.0f));
    ASSERT_TRUE(zeltest::WaitUntil([&] { return image->FObjectLoaded.load() && !image->NeedsToLoadObject(); }))
        << log.Texts().join(u'\n').toStdString();
    EXPECT_EQ(image->Assigned_Values().ImageTextureSize_Square[0], 32);

    ASSERT_TRUE(image->Enter_ObjectAccessArea(-1));
    EXPECT_TRUE(image->D3D12_Ready());
    EXPECT_TRUE(image->PrepareDrawing());
    // Tiles of 32 with 30 used: 2 x 1.
    EXPECT_EQ(image->Image_NumTexturesX(), 2);
    EXPECT_EQ(image->Image_NumTexturesY(), 1);
    EXPECT_EQ(image->Image_TriangleListCount(), 4);
    EXPECT_TRUE(image->LastLoadReport().contains(QStringLiteral("  (Textures: 2  Triangles: 4)")))
        << image->LastLoadReport().toStdString();
    EXPECT_TRUE(image->LastLoadReport().endsWith(QStringLiteral("ms): OK")));
    EXPECT_TRUE(image->DescriptorHeap(TQMX_D3D_Image::dhsCPU_CBV_SRV_UAV)->NumDescriptors() > 0);
    // Samplers are the renderer's ranges every object shares; the render
    // targets' ranges are taken at their first use (so the heaps hold
    // 1,000 objects).
    EXPECT_EQ(image->DescriptorHeap(TQMX_D3D_Image::dhsGPU_SAMPLER),
              Renderer->D3D12_DescriptorHeap_GPU_SAMPLER_Objects());
    EXPECT_EQ(image->DescriptorHeap(TQMX_D3D_Image::dhsCPU_SAMPLER),
              Renderer->D3D12_DescriptorHeap_CPU_SAMPLER_Objects());
    EXPECT_TRUE(image->DescriptorHeap(TQMX_D3D_Image::dhsCPU_RTV_RTs)->IsNil());
    ASSERT_NE(image->D3D12_RangeAtFirstUse(TQMX_D3D_Image::dhsCPU_RTV_RTs), nullptr);
    EXPECT_EQ(image->DescriptorHeap(TQMX_D3D_Image::dhsCPU_RTV_RTs)->NumDescriptors(), 16u);
    EXPECT_EQ(image->D3D12_RangeAtFirstUse(TQMX_D3D_Image::dhsGPU_CBV_SRV_UAV_MipmapGenerator)->NumDescriptors(), 512u);
    EXPECT_EQ(image->D3D12_RangeAtFirstUse(TQMX_D3D_Image::dhsGPU_CBV_SRV_UAV), nullptr);
    // The mesh's buffers: 12 vertices of 76 bytes and their 32-bit indexes
    // 0 .. 11 in order.
    TQMX_Renderer_VertexIndexRenderData& buffers = image->TriangleListBuffers();
    EXPECT_EQ(buffers.VertexBuffer.VertexBufferView12.SizeInBytes, 12u * 76u);
    EXPECT_EQ(buffers.VertexBuffer.VertexBufferView12.StrideInBytes, 76u);
    ASSERT_EQ(buffers.IndexBuffer.IndexBufferView12.SizeInBytes, 12u * 4u);
    EXPECT_EQ(buffers.IndexBuffer.IndexBufferView12.Format, GPU_FORMAT_R32_UINT);
    // Both have their shader views in the object's range of 8.
    EXPECT_EQ(image->DescriptorHeap(TQMX_D3D_Image::dhsCPU_SRV_UAV_VertexIndex)->NumDescriptors(), 8u);
    EXPECT_TRUE(buffers.IndexBuffer.SRVData.IsSet);
    EXPECT_TRUE(buffers.VertexBuffer.SRVData.IsSet);
    EXPECT_EQ(buffers.VertexBuffer.SRVData.SRViewDesc12.StructureByteStride, 76u);
    void* mapped = nullptr;
    ASSERT_TRUE(Succeeded(buffers.IndexBuffer.Lock(0, 0, &mapped, 0)) && mapped);
    std::vector<uint32_t> indexes(12);
    std::memcpy(indexes.data(), mapped, 12 * 4);
    buffers.IndexBuffer.Unlock();
    for (uint32_t i = 0; i < 12; ++i) EXPECT_EQ(indexes[i], i);
    image->Leave_ObjectAccessArea();

    image->Assign_Nil();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !image->FObjectLoaded.load() && Renderer->Reference_Count() == 0; }));
    EXPECT_FALSE(image->D3D12_Ready());
    EXPECT_FALSE(image->PrepareDrawing());
    EXPECT_EQ(image->Mesh().Triangles.size(), 0u);
    EXPECT_TRUE(image->TriangleListBuffers().IndexBuffer.IsNil());
    EXPECT_TRUE(image->DescriptorHeap(TQMX_D3D_Image::dhsCPU_RTV_RTs)->IsNil());
    EXPECT_EQ(image->DescriptorHeap(TQMX_D3D_Image::dhsGPU_SAMPLER), nullptr);
    EXPECT_EQ(image->D3D12_RangeAtFirstUse(TQMX_D3D_Image::dhsCPU_DSV), nullptr);
    EXPECT_TRUE(image->DescriptorHeap(TQMX_D3D_Image::dhsCPU_CBV_SRV_UAV)->IsNil());
}

// Pixels of a R, G, B, A read-back.
struct TSceneImagePixel {
    int R, G, B;
};
TSceneImagePixel sceneImagePixel(const std::vector<uint8_t>& P, uint32_t W, uint32_t X, uint32_t Y) {
    const size_t i = (size_t(Y) * W + X) * 4;
    return {P[i], P[i + 1], P[i + 2]};
}
// The read-back as a PNG in the build folder's screenshots.
bool sceneImageWritePng(const std::vector<uint8_t>& P, uint32_t W, uint32_t H, const QString& Name) {
    QImage picture(int(W), int(H), QImage::Format_RGBA8888);
    for (uint32_t y = 0; y < H; ++y) std::memcpy(picture.scanLine(int(y)), P.data() + size_t(y) * W * 4, size_t(W) * 4);
    return picture.save(zeltest::screenshotPath(Name), "PNG");
}

// Values handed over while the renderer's complete lock is held (the
// request to the loader is refused then) still stamp their load request, so
// the load's complete time counts from the hand-over and the track's loading
// bar has its start (the stamp stayed 0 and the complete time came out as the
// clock's whole reading).
TEST_F(SceneImageGpuTest, ValuesHandedOverUnderTheCompleteLockStampTheirLoadRequest) {
    MakeScene();
    RendererPeer::FDontLoadObjectsTime(*Renderer).store(0);
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 10));
    TQMX_Bitmap* bitmap = Bitmap(picture, QStringLiteral("Green"));
    TQMX_D3D_Image* image = Image();
    const TQMX_CompleteLock complete(Renderer.get());
    image->SetNext_Values(ValuesOf(bitmap, 16, 1.0f));
    EXPECT_EQ(image->LoadTickCountStamp.load(), Renderer->Environment().Clock.NowMS());
}

// A picture that cannot be decoded fails the object's load; the loader takes
// the object up again only after a pause that doubles with each failure (it
// was tried again at once, logging each try, as long as its command was in
// force), and new values end the pause and load.
TEST_F(SceneImageGpuTest, AnObjectWhosePictureCannotBeDecodedIsTriedAgainAfterGrowingPauses) {
    MakeScene();
    // The test loads the object itself (the loader thread keeps off it while
    // the test clock moves past its pauses).
    RendererPeer::FDontLoadObjectsTime(*Renderer).store(-1);
    const QString text = FDir.filePath(QStringLiteral("text.png"));
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("this is no picture\n");
    }
    TQMX_BitmapProperties p;
    p.RGBFileName = text;
    p.Format = 87;
    FBitmaps.push_back(std::make_unique<TQMX_Bitmap>());
    FBitmaps.back()->AssignImage(p);
    TQMX_D3D_ImageValues v = EmptyImageValues;
    v.Image[0] = FBitmaps.back().get();
    v.ImageTextureSize_Square[0] = 16;
    v.ImageAspectRatio[0] = 1.0f;
    v.ImageWorldAspectRatio = 1.0f;
    v.NumSubQuadersPerTextureX = v.NumSubQuadersPerTextureY = 1;
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    int64_t pause = 1000;
    for (int failure = 0; failure < 8; ++failure) {
        SCOPED_TRACE(failure);
        ASSERT_TRUE(image->NeedsToLoadObject());
        EXPECT_FALSE(image->LoadObject());
        EXPECT_FALSE(image->NeedsToLoadObject());
        FClock.AdvanceMS(pause - 1);
        EXPECT_FALSE(image->NeedsToLoadObject());
        FClock.AdvanceMS(1);
        pause = std::min<int64_t>(pause * 2, 60000);
    }
    EXPECT_EQ(pause, 60000);
    // Other values (a good picture) end the pause and load.
    EXPECT_FALSE(image->LoadObject());
    EXPECT_FALSE(image->NeedsToLoadObject());
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 10));
    image->SetNext_Values(ValuesOf(Bitmap(picture, QStringLiteral("Green")), 16, 1.0f));
    EXPECT_TRUE(image->NeedsToLoadObject());
    EXPECT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
}

TEST_F(SceneImageGpuTest, ALoadedObjectIsDrawnAtItsPlaceScaleAndAlphaAndATiledImageShowsNoSeam) {
    MakeScene();
    // Left half red, right half blue, 32 x 16 (2:1) in a 2:1 world.
    QImage picture(32, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) picture.setPixel(x, y, x < 16 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    TQMX_Bitmap* halves = Bitmap(picture, QStringLiteral("Halves"));
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(ValuesOf(halves, 1, 2.0f));
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    // Half the size, moved right by a quarter of the world's width (0.5).
    FObjectStatus.Actual_WorldMatrix =
        D3D_MatrixMultiply(D3D_MatrixTranslation(0.5f, 0, 0), D3D_MatrixScaling(0.5f, 0.5f, 1));
    const uint32_t W = 64, H = 32;
    int drawn = 0;
    std::vector<uint8_t> p = DrawObject(W, H, 0.5f, drawn);
    EXPECT_EQ(drawn, 1);
    // The picture covers x 32..64 (the right half) and y 8..24, half alpha
    // over black: the red half left of the blue one, upright.
    const TSceneImagePixel red = sceneImagePixel(p, W, 40, 16), blue = sceneImagePixel(p, W, 56, 16);
    EXPECT_NEAR(red.R, 128, 12);
    EXPECT_LT(red.B, 12);
    EXPECT_NEAR(blue.B, 128, 12);
    EXPECT_LT(blue.R, 12);
    for (const auto& [x, y] : {std::pair{16u, 16u}, std::pair{40u, 4u}, std::pair{40u, 28u}}) {
        const TSceneImagePixel c = sceneImagePixel(p, W, x, y);
        EXPECT_EQ(c.R + c.G + c.B, 0) << x << "," << y;
    }
    EXPECT_TRUE(sceneImageWritePng(p, W, H, QStringLiteral("scene_object_gpu")));

    // A horizontal ramp drawn full size, once from one texture and once from
    // tiles of 16 (14 used): the same pixels, no seam at the tiles' edges.
    QImage ramp(56, 28, QImage::Format_ARGB32);
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 56; ++x) ramp.setPixel(x, y, qRgb(x * 4, 255 - y * 8, 128));
    TQMX_Bitmap* rampBitmap = Bitmap(ramp, QStringLiteral("Ramp"));
    FObjectStatus.Actual_WorldMatrix = D3D_MatrixIdentity();
    std::vector<uint8_t> single, tiled;
    for (int32_t size : {1, 16}) {
        image->SetNext_Values(ValuesOf(rampBitmap, size, 2.0f));
        EXPECT_FALSE(image->LoadObject());  // the loaded object unloads first
        ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
        EXPECT_EQ(image->Image_TexturesCount(), size == 1 ? 1 : 4 * 2);
        (size == 1 ? single : tiled) = DrawObject(112, 56, 1.0f, drawn);
    }
    // Inside the picture (its outermost pixels blend with the prepared
    // bitmap's border in tiles, not in the single texture).
    int worst = 0;
    for (uint32_t y = 2; y < 54; ++y)
        for (uint32_t x = 2; x < 110; ++x)
            for (uint32_t c = 0; c < 3; ++c) {
                const size_t i = (size_t(y) * 112 + x) * 4 + c;
                worst = std::max(worst, std::abs(int(single[i]) - int(tiled[i])));
            }
    EXPECT_LE(worst, 3);
    EXPECT_TRUE(sceneImageWritePng(tiled, 112, 56, QStringLiteral("scene_object_tiled")));
}

TEST_F(SceneImageGpuTest, AnObjectBesideTheHeadCountsAsDrawnThereAndOneAcrossItsEdgeShowsItsPart) {
    MakeScene();
    QImage picture(32, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(255, 0, 0));
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(ValuesOf(Bitmap(picture, QStringLiteral("Red")), 1, 2.0f));
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    const uint32_t W = 64, H = 32;
    // Half the size: x 1.0 .. 2.0 lies right of the head (its edge on the
    // head's), x 0.9 .. 1.9 reaches 3.2 pixels into it.
    for (const auto& [x, red] : {std::pair{1.5f, 0}, std::pair{1.4f, 3}, std::pair{-1.5f, 0}}) {
        SCOPED_TRACE(x);
        FObjectStatus.Actual_WorldMatrix =
            D3D_MatrixMultiply(D3D_MatrixTranslation(x, 0, 0), D3D_MatrixScaling(0.5f, 0.5f, 1));
        int drawn = 0;
        const std::vector<uint8_t> p = DrawObject(W, H, 1.0f, drawn);
        EXPECT_EQ(drawn, 1);
        int reds = 0, others = 0;
        for (uint32_t col = 0; col < W; ++col) {
            const TSceneImagePixel c = sceneImagePixel(p, W, col, 16);
            if (c.R > 200 && c.G + c.B == 0)
                ++reds;
            else if (c.R + c.G + c.B != 0)
                ++others;
        }
        EXPECT_EQ(reds, red);
        EXPECT_EQ(others, 0);
    }
}

TEST_F(SceneImageGpuTest, NewValuesDuringTheTilesAbortTheLoadWithItsReportLine) {
    MakeScene();
    zeltest::LogCapture log;
    QImage picture(40, 24, QImage::Format_ARGB32);
    picture.fill(Qt::green);
    TQMX_Bitmap* bitmap = Bitmap(picture, QStringLiteral("Green"));
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(ValuesOf(bitmap, 16, 2.0f));
    int tiles = 0;
    image->FLoadStepHook = [&](const char* Step) {
        // New values arrive while the second tile is uploaded.
        if (std::string(Step) == "TileUpload" && ++tiles == 2) image->SetNext_Values(ValuesOf(bitmap, 32, 2.0f));
    };
    EXPECT_FALSE(image->LoadObject());
    EXPECT_EQ(tiles, 2);  // the tile loop stopped
    EXPECT_FALSE(image->FObjectLoaded.load());
    EXPECT_TRUE(image->LastLoadReport().contains(QStringLiteral("\nFAILED (aborted, outdated data)  (DONE in ")))
        << image->LastLoadReport().toStdString();
    EXPECT_TRUE(image->LastLoadReport().endsWith(QStringLiteral("ms): FAILED")));
    EXPECT_GT(log.CountContaining(QStringLiteral("\nFAILED (aborted, outdated data) ")), 0);
    // Outdated: the loader tries again, and the next call loads the new values.
    EXPECT_TRUE(image->NeedsToLoadObject());
    image->FLoadStepHook = nullptr;
    EXPECT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    EXPECT_EQ(image->Assigned_Values().ImageTextureSize_Square[0], 32);
}

// Tiles asked for above the device's largest side are made at that side:
// 64 with a limit of 32 gives tiles of 32 (30 of them the image's), 2 x 1
// for a 40 x 24 picture, and the values hold 32.
TEST_F(SceneImageGpuTest, TilesAboveTheDevicesLimitAreMadeAtIt) {
    MakeScene();
    const int32_t limit = RendererPeer::FMaxTextureSize(*Renderer);
    const auto restore = qScopeGuard([&] { RendererPeer::FMaxTextureSize(*Renderer) = limit; });
    RendererPeer::FMaxTextureSize(*Renderer) = 32;
    QImage picture(40, 24, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 10));
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(ValuesOf(Bitmap(picture, QStringLiteral("Capped")), 64, 40.0f / 24.0f));
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    EXPECT_EQ(image->Image_TextureSizeX(), 32);
    EXPECT_EQ(image->Image_NumTexturesX(), 2);
    EXPECT_EQ(image->Image_NumTexturesY(), 1);
    EXPECT_EQ(image->Assigned_Values().ImageTextureSize_Square[0], 32);
    image->UnloadObject(true);
}

TEST_F(SceneImageGpuTest, AFailedContentStepFailsTheLoadAndNothingIsDrawn) {
    MakeScene();
    QImage picture(40, 24, QImage::Format_ARGB32);
    picture.fill(Qt::yellow);
    TQMX_Bitmap* bitmap = Bitmap(picture, QStringLiteral("Yellow"));
    TQMX_D3D_Image* image = Image();
    struct Case {
        const char* Step;
        const char* Label;
    };
    for (const Case& c : {Case{"Content", "InnerSection-Kappa-DJ"}, Case{"TextureSizes", "InnerSection-Kappa-X"},
                          Case{"TileUpload", "InnerSection-Taurus-Extreme-Condischionööa"},
                          Case{"Buffers", "InnerSection-ImageVertex-A"}}) {
        zeltest::LogCapture log;
        image->SetNext_Values(ValuesOf(bitmap, c.Step == std::string("Content") ? 16 : 32, 2.0f));
        image->FLoadStepHook = [&c](const char* Step) {
            if (std::string(Step) == c.Step) throw std::runtime_error("step failed");
        };
        EXPECT_FALSE(image->LoadObject()) << c.Step;
        EXPECT_FALSE(image->FObjectLoaded.load()) << c.Step;
        EXPECT_FALSE(image->PrepareDrawing()) << c.Step;
        EXPECT_EQ(log.CountContaining(QStringLiteral("TQMX_D3D_Image.LoadObject(Address[8]).") +
                                      QString::fromUtf8(c.Label) + QStringLiteral(" exception: ")),
                  1)
            << c.Step;
        EXPECT_TRUE(image->LastLoadReport().endsWith(QStringLiteral("ms): FAILED"))) << c.Step;
        int drawn = -1;
        DrawObject(32, 16, 1.0f, drawn);
        EXPECT_EQ(drawn, 0) << c.Step;
        // The loader tries again; without the fault the load succeeds.
        image->FLoadStepHook = nullptr;
        EXPECT_TRUE(image->NeedsToLoadObject()) << c.Step;
        EXPECT_TRUE(image->LoadObject()) << c.Step << image->LastLoadReport().toStdString();
        image->UnloadObject(true);
    }
}

}  // namespace

namespace {

// The blend fields of a new set-parameters command.
TQMX_SetParametersStatus sceneImageDefaultBlend() {
    TQMX_SetParametersStatus P{};
    P.BS_RT_BlendEnable = true;
    P.BS_RT_WriteMask = 0;
    P.BS_RT_BlendSourceFunc_RGB = P.BS_RT_BlendSourceFunc_Alpha = 1;
    P.BS_RT_BlendDestFunc_RGB = P.BS_RT_BlendDestFunc_Alpha = 5;
    P.BS_RT_BlendOp_RGB = P.BS_RT_BlendOp_Alpha = 0;
    // Texture stages filtered linearly and clamped, as the mesh pass samples
    // (the program starts with anisotropic filtering, which the CPU driver
    // does not sample exactly as linear filtering).
    for (int i = 0; i < QMX_TextureSlots; ++i) {
        P.TexComparisonFunc[i] = 1;
        P.TexFilter[i] = 7;
        P.MaxAnisotropy[i] = 16;
        P.TexAddressU[i] = P.TexAddressV[i] = 2;
    }
    return P;
}

// The blend lists of the set-parameters record: the default (premultiplied
// over), additive, no blending, reverse subtraction and a red-only write mask.
TEST(SceneImageBlend, TheSetParametersIndexesMapToTheBlendState) {
    TQMX_SetParametersStatus P = sceneImageDefaultBlend();
    TGpuRenderTargetBlendDesc d = QMX_ImageObjectBlendDesc(P);
    EXPECT_TRUE(d.BlendEnable);
    EXPECT_EQ(d.SrcBlend, TGpuBlend::One);
    EXPECT_EQ(d.DestBlend, TGpuBlend::InvSrcAlpha);
    EXPECT_EQ(d.SrcBlendAlpha, TGpuBlend::One);
    EXPECT_EQ(d.DestBlendAlpha, TGpuBlend::InvDestAlpha);
    EXPECT_EQ(d.RenderTargetWriteMask, 15);
    struct TCase {
        int32_t Src, Dest, Op, SrcA, DestA, OpA, Mask;
        TGpuBlend ESrc, EDest;
        TGpuBlendOp EOp;
        TGpuBlend ESrcA, EDestA;
        uint8_t EMask;
    } cases[] = {
        {8, 9, 2, 6, 8, 4, 11, TGpuBlend::DestColor, TGpuBlend::InvDestColor, TGpuBlendOp::RevSubtract,
         TGpuBlend::SrcAlphaSat, TGpuBlend::InvBlendFactor, 1},
        {13, 16, 4, 9, 10, 0, 14, TGpuBlend::SrcColor, TGpuBlend::InvSrcAlpha, TGpuBlendOp::Max, TGpuBlend::SrcAlpha,
         TGpuBlend::InvSrcAlpha, 8},
        // Outside the lists: the record's defaults.
        {17, -1, 5, 11, -1, 9, 15, TGpuBlend::One, TGpuBlend::InvSrcAlpha, TGpuBlendOp::Add, TGpuBlend::One,
         TGpuBlend::InvDestAlpha, 15},
    };
    for (const TCase& c : cases) {
        P.BS_RT_BlendSourceFunc_RGB = c.Src;
        P.BS_RT_BlendDestFunc_RGB = c.Dest;
        P.BS_RT_BlendOp_RGB = c.Op;
        P.BS_RT_BlendSourceFunc_Alpha = c.SrcA;
        P.BS_RT_BlendDestFunc_Alpha = c.DestA;
        P.BS_RT_BlendOp_Alpha = c.OpA;
        P.BS_RT_WriteMask = c.Mask;
        d = QMX_ImageObjectBlendDesc(P);
        EXPECT_EQ(d.SrcBlend, c.ESrc) << c.Src;
        EXPECT_EQ(d.DestBlend, c.EDest) << c.Dest;
        EXPECT_EQ(d.BlendOp, c.EOp) << c.Op;
        EXPECT_EQ(d.SrcBlendAlpha, c.ESrcA) << c.SrcA;
        EXPECT_EQ(d.DestBlendAlpha, c.EDestA) << c.DestA;
        EXPECT_EQ(d.RenderTargetWriteMask, c.EMask) << c.Mask;
    }
}

TEST_F(SceneImageGpuTest, MaskLevelsCutThePictureAndTheBlendOfTheSetParametersRecordIsDrawn) {
    MakeScene();
    QImage picture(32, 16, QImage::Format_ARGB32);
    picture.fill(QColor(255, 0, 0));
    TQMX_Bitmap* red = Bitmap(picture, QStringLiteral("Red"));
    // Mask 1 keeps the left half, mask 2 the top half (transparent below).
    QImage left(16, 16, QImage::Format_ARGB32), top(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            left.setPixel(x, y, x < 8 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            top.setPixel(x, y, y < 8 ? qRgba(255, 255, 255, 255) : qRgba(255, 255, 255, 0));
        }
    TQMX_D3D_ImageValues v = ValuesOf(red, 1, 2.0f);
    v.Image[1] = Bitmap(left, QStringLiteral("Left"));
    v.Image[2] = Bitmap(top, QStringLiteral("Top"));
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    ASSERT_NE(image->MaskTexture(1), nullptr);
    ASSERT_NE(image->MaskTexture(2), nullptr);
    EXPECT_EQ(image->NumTextures(), 3);
    // The masks take the whole picture of their bitmaps.
    EXPECT_TRUE(image->LastLoadReport().contains(QStringLiteral("Stage[1]: Mask[16x16] Left.png")))
        << image->LastLoadReport().toStdString();
    FObjectStatus.S.SetParametersStatus = sceneImageDefaultBlend();
    const uint32_t W = 64, H = 32;
    int drawn = 0;
    std::vector<uint8_t> p = DrawObject(W, H, 1.0f, drawn);
    EXPECT_EQ(drawn, 1);
    EXPECT_TRUE(sceneImageWritePng(p, W, H, QStringLiteral("scene_object_masks")));
    // Only the top-left quarter of the picture is left.
    const TSceneImagePixel kept = sceneImagePixel(p, W, 12, 6);
    EXPECT_GT(kept.R, 240);

    for (const auto& [x, y] : {std::pair{52u, 6u}, std::pair{12u, 26u}, std::pair{52u, 26u}}) {
        const TSceneImagePixel c = sceneImagePixel(p, W, x, y);
        EXPECT_LT(c.R, 8) << x << "," << y;
    }

    // Without masks, over a grey head: the set-parameters blend decides.
    image->SetNext_Values(ValuesOf(red, 1, 2.0f));
    EXPECT_FALSE(image->LoadObject());
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    EXPECT_EQ(image->MaskTexture(1), nullptr);
    EXPECT_EQ(image->NumTextures(), 1);
    struct TBlendCase {
        const char* Name;
        bool Enable;
        int32_t Src, Dest, Op, Mask;
        float Alpha;
        int R, G;
    } cases[] = {
        {"default", true, 1, 5, 0, 0, 0.5f, 191, 64},    // 0.5 red + 0.5 x grey
        {"additive", true, 1, 1, 0, 0, 0.5f, 255, 128},  // 0.5 red + grey
        {"off", false, 1, 5, 0, 0, 0.5f, 128, 0},        // written as it comes (premultiplied)
        {"reverse subtract", true, 1, 1, 2, 0, 1.0f, 0, 128},
        {"green only", true, 1, 5, 0, 12, 1.0f, 128, 0},  // red not written, green cleared by the picture
    };
    for (const TBlendCase& c : cases) {
        TQMX_SetParametersStatus& P = FObjectStatus.S.SetParametersStatus;
        P = sceneImageDefaultBlend();
        P.BS_RT_BlendEnable = c.Enable;
        P.BS_RT_BlendSourceFunc_RGB = c.Src;
        P.BS_RT_BlendDestFunc_RGB = c.Dest;
        P.BS_RT_BlendOp_RGB = c.Op;
        P.BS_RT_WriteMask = c.Mask;
        p = DrawObject(W, H, c.Alpha, drawn, 0.5f);
        const TSceneImagePixel px = sceneImagePixel(p, W, 32, 16);
        EXPECT_NEAR(px.R, c.R, 6) << c.Name;
        EXPECT_NEAR(px.G, c.G, 6) << c.Name;
    }
}

TEST_F(SceneImageGpuTest, AShaderMaskBitmapThatCannotBeProvidedAbortsTheLoadWhateverFollows) {
    MakeScene();
    zeltest::LogCapture log;
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(QColor(0, 255, 0));
    TQMX_Bitmap* green = Bitmap(picture, QStringLiteral("Green"));
    // A bitmap whose file is gone cannot give its pixels.
    TQMX_BitmapProperties gone;
    gone.RGBFileName = FDir.filePath(QStringLiteral("gone.png"));
    gone.Format = 87;
    FBitmaps.push_back(std::make_unique<TQMX_Bitmap>());
    FBitmaps.back()->AssignImage(gone);
    TQMX_Bitmap* missing = FBitmaps.back().get();
    TQMX_D3D_Image* image = Image();
    struct TCase {
        std::vector<TQMX_Bitmap*> Masks;
        bool Loads;
    } cases[] = {{{green}, true}, {{missing, green}, false}, {{green, missing}, false}, {{green, green}, true}};
    for (const TCase& c : cases) {
        TQMX_D3D_ImageValues v = ValuesOf(green, 1, 1.0f);
        for (TQMX_Bitmap* b : c.Masks) {
            TQMX_ShaderMaskData m;
            m.Image = b;
            v.ShaderMasks.push_back(m);
        }
        image->SetNext_Values(v);
        if (image->FObjectLoaded.load()) image->LoadObject();  // unloads first
        EXPECT_EQ(image->LoadObject(), c.Loads) << log.Texts().join(u'\n').toStdString() << c.Masks.size()
                                                << " masks, first " << (c.Masks[0] == missing ? "missing" : "there");
        if (!c.Loads) continue;
        ASSERT_EQ(image->ShaderMaskTextures().size(), c.Masks.size());
        for (const auto& t : image->ShaderMaskTextures()) EXPECT_NE(t, nullptr);
        EXPECT_EQ(image->NumTextures(), int32_t(c.Masks.size()) + 3);
        EXPECT_FLOAT_EQ(image->Assigned_Values().ShaderMasks[0].ImageAspectRatio, 1.0f);
    }
}

TEST_F(SceneImageGpuTest, TheShaderVariablesAndTheStagesReachTheEnhancedConstants) {
    MakeScene();
    QImage picture(32, 16, QImage::Format_ARGB32);
    picture.fill(QColor(0, 0, 255));
    QImage mask(16, 16, QImage::Format_ARGB32);
    mask.fill(QColor(255, 255, 255));
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("Blue")), 1, 2.0f);
    v.Image[2] = Bitmap(mask, QStringLiteral("White"));
    // Square shader render targets.
    v.ShaderRendertargetData.SizeType = rttstManual;
    v.ShaderRendertargetData.SizeX = v.ShaderRendertargetData.SizeY = 16;
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    FObjectStatus.S.SetParametersStatus = sceneImageDefaultBlend();
    FObjectStatus.S.SetParametersStatus.TexAddressU[2] = 3;
    FObjectStatus.S.SetParametersStatus.TexCoordOp[1] = 4;
    FObjectStatus.S.FadeParametersStatus.SpecularPower = -2;
    for (TMirevo_MaskConfiguration& m : FObjectStatus.S.FadeParametersStatus.MaskConfig)
        m.Scaling[0] = m.Scaling[1] = 1;
    // Stage 1 follows a mask-coordinate device (moved by 0.1, scaled by 2);
    // the others none.
    for (int32_t& nr : FObjectStatus.S.SetParametersStatus.UsedMaskCoords_Nr) nr = -1;
    FObjectStatus.S.SetParametersStatus.UsedMaskCoords_Nr[1] = 3;
    FObjectStatus.Actual_MaskCoordsDeviceStatus[1].Pos = {0.1f, 0.0f};
    FObjectStatus.Actual_MaskCoordsDeviceStatus[1].Scale = {2.0f, 2.0f};
    for (int n = 0; n < 50; ++n)
        for (int c = 0; c < 4; ++c) FObjectStatus.S.ShaderFadeParameterStatus.ShaderVariable[n][c] = float(n * 4 + c);
    int drawn = 0;
    DrawObject(64, 32, 1.0f, drawn);
    ASSERT_EQ(drawn, 1);
    // Once a frame: a second head's draw in the same frame writes nothing.
    const int32_t entry = image->FD3D12Obj_ConstantBuffer_Enhanced_GPU.Index;
    FObjectStatus.S.ShaderFadeParameterStatus.ShaderVariable[0][0] = 99;
    DrawObject(64, 32, 1.0f, drawn, 0, false);
    ASSERT_EQ(drawn, 1);
    EXPECT_EQ(image->FD3D12Obj_ConstantBuffer_Enhanced_GPU.Index, entry);
    const TQMX_Renderer_ConstantBuffer_Object_Enhanced& E = image->FD3D12Obj_ConstantBuffer_Enhanced;
    EXPECT_EQ(E.SV[0][0], 0.0f);
    EXPECT_EQ(E.SV[7][2], 30.0f);
    EXPECT_EQ(E.SV[49][3], 199.0f);
    EXPECT_EQ(E.iObjectAddress, 8);
    EXPECT_EQ(E.iTexIndex_Mask1, -1);
    EXPECT_EQ(E.iTexIndex_Mask2, 2);
    EXPECT_EQ(E.iNumTextures, 3);
    EXPECT_EQ(E.sTexCfg[0].SRVIndex, 0);
    EXPECT_FLOAT_EQ(E.sTexCfg[0].AspectRatio, 2.0f);
    EXPECT_EQ(E.sTexCfg[1].SRVIndex, -1);
    EXPECT_EQ(E.sTexCfg[1].TexCoordGen, 3);
    EXPECT_EQ(E.sTexCfg[2].SRVIndex, 2);
    EXPECT_EQ(E.sTexCfg[2].AddressU, 3);
    EXPECT_EQ(E.sTexCfg[5].SRVIndex, -1);
    EXPECT_EQ(E.fSpecularPower, 0.0f);
    // The 2:1 image fills its stage; fitted to the square render targets'
    // aspect the stage keeps the middle half of v: v' = 2v - 0.5.
    const auto apply = [](const float(&M)[16], float U, float V) {
        return std::pair{U * M[0] + V * M[4] + M[12], U * M[1] + V * M[5] + M[13]};
    };
    for (const auto& [u, v] : {std::pair{0.0f, 0.25f}, std::pair{1.0f, 0.75f}, std::pair{0.3f, 0.5f}}) {
        const auto [u0, v0] = apply(E.sTexCfg[0].mTexCoords, u, v);
        EXPECT_NEAR(u0, u, 1e-5);
        EXPECT_NEAR(v0, v, 1e-5);
        const auto [u1, v1] = apply(E.sTexCfg[0].mTexCoordsSRT, u, v);
        EXPECT_NEAR(u1, u, 1e-5);
        EXPECT_NEAR(v1, 2 * v - 0.5f, 1e-5);
    }
    // The square stage 1 against the 2:1 image, scaled and moved by its device.
    for (const auto& [u, v, wu, wv] : {std::tuple{0.5f, 0.5f, 0.45f, 0.5f}, std::tuple{1.0f, 1.0f, 0.95f, 0.75f}}) {
        const auto [u1, v1] = apply(E.sTexCfg[1].mTexCoords, u, v);
        EXPECT_NEAR(u1, wu, 1e-5);
        EXPECT_NEAR(v1, wv, 1e-5);
    }
    // What the shaders read: the ring's current entry holds the same bytes.
    void* mapped = nullptr;
    ASSERT_GE(image->FD3D12Obj_ConstantBuffer_Enhanced_GPU.Map(&mapped), 0);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(std::memcmp(mapped, &E, sizeof(E)), 0);
    image->FD3D12Obj_ConstantBuffer_Enhanced_GPU.Unmap();
}

}  // namespace

TEST_F(SceneImageGpuTest, TheTechniquesPassesAreChosenForEveryHeadAndAPassTheObjectCannotServeIsLoggedOnce) {
    MakeScene();
    ASSERT_NE(Renderer->ShaderManager(), nullptr);
    // Pass A writes the image's own render target (which this object has
    // not), pass B the head's target.
    const QString effect = FDir.filePath(QStringLiteral("Passes.zelfx"));
    {
        QFile f(effect);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(
            "technique Bad\npass A\nZEL_Pass_SetRT: SRT_SlotIndex_ImageRT\npass B\n"
            "technique Good\npass A\nZEL_Pass_3D\n");
    }
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(0, 255, 0));
    TQMX_Bitmap* green = Bitmap(picture, QStringLiteral("Green"));
    TQMX_D3D_Image* image = Image();
    zeltest::LogCapture log;
    const QString failed =
        image->BasicObjectName() + QStringLiteral(
                                       ".Draw.Check_SetCurrentPass_RTs_UAVs(P:0, RT#0) error: RT-Tex-Index out of "
                                       "range (-3)");
    for (const char* technique : {"Bad", "Good"}) {
        SCOPED_TRACE(technique);
        TQMX_D3D_ImageValues v = ValuesOf(green, 1, 1.0f);
        v.ShaderFile = effect;
        v.ShaderTechniqueToUse = QString::fromLatin1(technique);
        image->SetNext_Values(v);
        if (image->FObjectLoaded.load()) image->LoadObject();  // unloads first
        ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
        int drawn = 0;
        // Two heads' draws: the mesh pass still draws the picture.
        for (int head = 0; head < 2; ++head) {
            const std::vector<uint8_t> p = DrawObject(16, 16, 1.0f, drawn);
            EXPECT_EQ(drawn, 1);
            EXPECT_GT(sceneImagePixel(p, 16, 8, 8).G, 200);
        }
        const TQMX_D3D_ShaderPasses_RTs_DB_Array& table = image->FShaderPasses_RTs;
        if (std::string(technique) == "Bad") {
            ASSERT_EQ(table.NumPasses, 2);
            EXPECT_EQ(table.NumErrors, 1);
            EXPECT_EQ(table.Passes[0].NumErrors, 1);
            EXPECT_EQ(table.Passes[1].NumErrors, 0);
            EXPECT_EQ(log.CountContaining(failed), 1);
        } else {
            ASSERT_EQ(table.NumPasses, 1);
            EXPECT_EQ(table.NumErrors, 0);
            // The single 3D pass writes the head's target in its format.
            EXPECT_NE(table.Passes[0].RendertargetSurface[0], nullptr);
            EXPECT_EQ(table.Passes[0].Formats.RendertargetFormat[0], 28);  // the test head is R8G8B8A8
        }
    }
    EXPECT_EQ(log.CountContaining(failed), 1);
    // Each load logs once that its technique gave way to the mesh pass.
    EXPECT_EQ(log.CountContaining(QStringLiteral("drawn with the built-in mesh pass")), 2);
}

namespace {

// A technique of two passes: the mesh draws the image into shader render
// target 0, then a quad pass writes the inverted colours of what the pass
// before drew into the head.
const char* const cTwoPassEffect =
    "#include \"TwoPass.hlsl\"\n"
    "technique TwoPass\n"
    "pass Mesh\n"
    "ZEL_Pass_3D\n"
    "ZEL_Pass_SetRT: 0\n"
    "VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
    "PixelShader = compile ps_5_1 PS_Image();\n"
    "pass Invert\n"
    "VertexShader = compile vs_5_1 VS_Quad();\n"
    "PixelShader = compile ps_5_1 PS_InvertPassBefore();\n";
const char* const cTwoPassShaders =
    "#include \"mirevo_Objects.hlsli\"\n"
    "float4 PS_Image(TObjectPixel In) : SV_Target { return ObjectTexture(Obj.iTexIndex_Image, In.Tex); }\n"
    "TObjectPixel VS_Quad(TObjectVertex In) {\n"
    "    TObjectPixel Out;\n"
    "    Out.Pos = float4(In.Pos.xy, 0.5, 1.0);\n"
    "    Out.Normal = In.Normal;\n"
    "    Out.Tex = In.Tex0;\n"
    "    Out.MaskTex = In.Tex1;\n"
    "    return Out;\n"
    "}\n"
    "float4 PS_InvertPassBefore(TObjectPixel In) : SV_Target {\n"
    "    const float4 c = ObjectTexture(Obj.iTexIndex_RenderTarget_PassBefore, In.Tex);\n"
    "    return float4(1.0 - c.rgb, 1.0);\n"
    "}\n";

}  // namespace

TEST_F(SceneImageGpuTest, ATwoPassTechniqueDrawsIntoItsShaderRenderTargetAndTheSecondPassReadsIt) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    ASSERT_NE(Renderer->ShaderManager(), nullptr);
    const QString effect = WriteEffectFiles(QStringLiteral("TwoPass"), cTwoPassEffect, cTwoPassShaders);
    ASSERT_FALSE(effect.isEmpty());
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(0, 255, 0));
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("Green")), 1, 1.0f);
    v.ShaderFile = effect;
    v.ShaderTechniqueToUse = QStringLiteral("TwoPass");
    v.ShaderRendertargetData.SizeType = rttstManual;
    v.ShaderRendertargetData.SizeX = v.ShaderRendertargetData.SizeY = 16;
    TQMX_D3D_Image* image = Image();
    zeltest::LogCapture log;
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    // Slot 0 has the object's one render target, of the size asked for.
    ASSERT_EQ(image->FShaderRendertarget_Texture.size(), 1u);
    EXPECT_EQ(image->FShaderRendertarget_Index[0], 0);
    EXPECT_EQ(image->FShaderRendertarget_Index[1], -1);
    ASSERT_NE(image->FShaderRendertarget_Texture[0], nullptr);
    EXPECT_EQ(image->FShaderRendertarget_Texture[0]->Texture12->GPUResource_Desc.Width, 16u);

    // The mesh pass draws until the technique is compiled.
    std::vector<uint8_t> p;
    int drawn = 0;
    ASSERT_TRUE(DrawUntilTechniqueDrawn(*image, 16, 16, drawn, p));
    EXPECT_EQ(drawn, 1);
    // Green through the render target, inverted by the second pass.
    const TSceneImagePixel c = sceneImagePixel(p, 16, 8, 8);
    EXPECT_GT(c.R, 200);
    EXPECT_LT(c.G, 60);
    EXPECT_GT(c.B, 200);
    const TQMX_D3D_ShaderPasses_RTs_DB_Array& table = image->FShaderPasses_RTs;
    ASSERT_EQ(table.NumPasses, 2);
    EXPECT_EQ(table.NumErrors, 0);
    EXPECT_EQ(table.Passes[0].RendertargetTexture[0], image->FShaderRendertarget_Texture[0].get());
    EXPECT_EQ(table.Passes[0].Formats.RendertargetFormat[0], 87);  // the technique's default B8G8R8A8
    EXPECT_EQ(table.Passes[1].Formats.RendertargetFormat[0], 28);  // the head
    EXPECT_EQ(log.CountContaining(image->BasicObjectName() +
                                  QStringLiteral(".Draw: drawn through technique \"TwoPass\" (2 of 2 passes)")),
              1);
    image->UnloadObject(true);
}

namespace {

// One pass drawing the image; the technique's descriptions give shader
// variable 2 a base value (variable 5 is described without one).
const char* const cBasedEffect =
    "#include \"Based.hlsl\"\n"
    "technique Based\n"
    "#define SV[2] 0.25 0.5 0.75 1 Base|R|G|B|A\n"
    "#define SV[5] Described only\n"
    "pass Mesh\n"
    "ZEL_Pass_3D\n"
    "VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
    "PixelShader = compile ps_5_1 PS_Image();\n";
const char* const cBasedShaders =
    "#include \"mirevo_Objects.hlsli\"\n"
    "float4 PS_Image(TObjectPixel In) : SV_Target { return ObjectTexture(Obj.iTexIndex_Image, In.Tex); }\n";

}  // namespace

// The shader variables the draw hands the technique: the faded values with
// the technique's base values added, so a variable no command fades keeps
// its file default.
TEST_F(SceneImageGpuTest, TheTechniquesBaseValuesAreAddedToTheShaderVariables) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    ASSERT_NE(Renderer->ShaderManager(), nullptr);
    const QString effect = WriteEffectFiles(QStringLiteral("Based"), cBasedEffect, cBasedShaders);
    ASSERT_FALSE(effect.isEmpty());
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(0, 255, 0));
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("Green")), 1, 1.0f);
    v.ShaderFile = effect;
    v.ShaderTechniqueToUse = QStringLiteral("Based");
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    // Variable 2 faded to (1, 0, 0, 0), variable 5 to 3 in x.
    FObjectStatus.S.ShaderFadeParameterStatus.ShaderVariable[2][0] = 1.0f;
    FObjectStatus.S.ShaderFadeParameterStatus.ShaderVariable[5][0] = 3.0f;
    int drawn = 0;
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            DrawObject(16, 16, 1.0f, drawn);
            return image->FTechniqueDrawLogged.load();
        },
        60000));
    const TQMX_Renderer_ConstantBuffer_Object_Enhanced& E = image->FD3D12Obj_ConstantBuffer_Enhanced;
    EXPECT_FLOAT_EQ(E.SV[2][0], 1.25f);
    EXPECT_FLOAT_EQ(E.SV[2][1], 0.5f);
    EXPECT_FLOAT_EQ(E.SV[2][2], 0.75f);
    EXPECT_FLOAT_EQ(E.SV[2][3], 1.0f);
    EXPECT_FLOAT_EQ(E.SV[5][0], 3.0f);
    EXPECT_FLOAT_EQ(E.SV[7][0], 0.0f);
    image->UnloadObject(true);
}

namespace {

// A shadow-map pass (red) before the colour pass, which shows which pass
// number it runs as: green for 0, blue for any other.
const char* const cShadowPassEffect =
    "#include \"ShadowPass.hlsl\"\n"
    "technique ShadowThenColour\n"
    "pass Shadow\n"
    "ZEL_Pass_Shadowmap\n"
    "ZEL_Pass_3D\n"
    "VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
    "PixelShader = compile ps_5_1 PS_Red();\n"
    "pass Colour\n"
    "ZEL_Pass_3D\n"
    "VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
    "PixelShader = compile ps_5_1 PS_PassNumber();\n";
const char* const cShadowPassShaders =
    "#include \"mirevo_Objects.hlsli\"\n"
    "float4 PS_Red(TObjectPixel In) : SV_Target { return float4(1.0, 0.0, 0.0, 1.0); }\n"
    "float4 PS_PassNumber(TObjectPixel In) : SV_Target {\n"
    "    return Obj.iShaderPassNr == 0 ? float4(0.0, 1.0, 0.0, 1.0) : float4(0.0, 0.0, 1.0, 1.0);\n"
    "}\n";

}  // namespace

// No shadow map is drawn: a technique's shadow-map pass is left out and the
// colour pass runs as the first one.
TEST_F(SceneImageGpuTest, AShadowMapPassIsLeftOutAndTheColourPassRunsAsPassZero) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    ASSERT_NE(Renderer->ShaderManager(), nullptr);
    const QString effect = WriteEffectFiles(QStringLiteral("ShadowPass"), cShadowPassEffect, cShadowPassShaders);
    ASSERT_FALSE(effect.isEmpty());
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(255, 255, 255));
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("White")), 1, 1.0f);
    v.ShaderFile = effect;
    v.ShaderTechniqueToUse = QStringLiteral("ShadowThenColour");
    TQMX_D3D_Image* image = Image();
    zeltest::LogCapture log;
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    std::vector<uint8_t> p;
    int drawn = 0;
    ASSERT_TRUE(DrawUntilTechniqueDrawn(*image, 16, 16, drawn, p));
    EXPECT_EQ(drawn, 1);
    const TSceneImagePixel c = sceneImagePixel(p, 16, 8, 8);
    EXPECT_LT(c.R, 60);
    EXPECT_GT(c.G, 200);
    EXPECT_LT(c.B, 60);
    EXPECT_EQ(
        log.CountContaining(image->BasicObjectName() +
                            QStringLiteral(".Draw: drawn through technique \"ShadowThenColour\" (1 of 2 passes)")),
        1);
    image->UnloadObject(true);
}

// Values asking for shadow maps give the object a 2D map, a cube map with a
// surface per face and a depth surface of their size (a depth format's
// colour counterpart for the maps); a light shares them, the unload releases
// the object's own and the frame's flags start cleared.
TEST_F(SceneImageGpuTest, ShadowMapsAskedForAreMadeSharedWithALightAndReleased) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    TQMX_D3D_ImageValues v =
        WhiteThroughEffect(QStringLiteral("ShadowThenColour"), cShadowPassEffect, cShadowPassShaders);
    v.ShaderLightShadowMap_Load2DMap = true;
    v.ShaderLightShadowMap_LoadCubeMap = true;
    v.ShaderLightShadowMap_Data = {rttstManual, 64, 32, 0.0f, 40};
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    TQMX_ShaderLightShadowMaps& maps = image->FShaderLightShadowMaps;
    const auto descOf = [](const TQMX_Renderer_Texture& T) {
        EXPECT_TRUE(T.Texture12 && T.Texture12->GPUResource);
        return T.Texture12 && T.Texture12->GPUResource ? T.Texture12->GPUResource->GetDesc() : TGpuResourceDesc{};
    };
    const TGpuResourceDesc flat = descOf(maps.FShaderLightShadowMap_Texture);
    const TGpuResourceDesc cube = descOf(maps.FShaderLightShadowMap_CubeTexture);
    for (const TGpuResourceDesc& d : {flat, cube}) {
        EXPECT_EQ(d.Width, 64u);
        EXPECT_EQ(d.Height, 32u);
        EXPECT_EQ(d.Format, TGpuFormat(41));
    }
    EXPECT_EQ(flat.DepthOrArraySize, 1);
    EXPECT_EQ(cube.DepthOrArraySize, 6);
    for (int f = 0; f < 6; ++f) {
        const TQMX_Renderer_Surface& face = maps.FShaderLightShadowMap_Surface[f];
        EXPECT_EQ(face.Surface12, maps.FShaderLightShadowMap_CubeTexture.Texture12) << f;
        EXPECT_NE(face.RTVDescriptorHandle12.ptr, 0u) << f;
        EXPECT_EQ(face.RTViewDesc12.FirstArraySlice, uint32_t(f));
    }
    const TQMX_Renderer_DepthStencilSurface& depth = maps.FShaderLightShadowMap_DepthSurface;
    ASSERT_TRUE(depth.DepthSurface.Surface12 && depth.DepthSurface.Surface12->GPUResource);
    EXPECT_EQ(depth.DepthSurface.Surface12->GPUResource->GetDesc().Format, TGpuFormat(40));
    EXPECT_EQ(depth.DepthSurface.Surface12->GPUResource->GetDesc().Width, 64u);
    EXPECT_NE(depth.DSVDescriptorHandle12.ptr, 0u);

    TQMX_D3D_Light slot;
    maps.ShareInto(slot);
    EXPECT_EQ(slot.ShadowMapCubeTexture.Texture12, maps.FShaderLightShadowMap_CubeTexture.Texture12);
    maps.FShaderLightShadowMap_TextureCleared.store(3);
    maps.FShaderLightShadowMap_TexturePostprocessed.store(true);
    FDrawer->PreparePerFrameData();
    EXPECT_EQ(slot.ShadowMap_TextureCleared->load(), 0);
    EXPECT_FALSE(slot.ShadowMap_TexturePostprocessed->load());

    image->UnloadObject(true);
    EXPECT_FALSE(maps.FShaderLightShadowMap_Texture.Texture12);
    EXPECT_FALSE(maps.FShaderLightShadowMap_CubeTexture.Texture12);
    EXPECT_FALSE(maps.FShaderLightShadowMap_DepthSurface.DepthSurface.Surface12);
    // The light still holds its share until it lets go.
    EXPECT_TRUE(slot.HasShadowMap());
    slot.ResetShadowMaps();
    EXPECT_FALSE(slot.HasShadowMap());
}

namespace {

// The ray-tracing effect with its traced target of a fixed size (the
// fixture has no back buffer whose size the target could follow).
const std::string cRaySceneEffect64 = zeltest::RaySceneEffectWith("ZEL_SRT_Size_Default: 64 64");

}  // namespace

namespace {

// A ray-traced pass ahead of the colour pass (its stages GLSL beside the HLSL).
const char* const cRayPassEffect =
    "#include \"RayPass.hlsl\"\n"
    "technique RayThenColour\n"
    "pass Ray\n"
    "ZEL_Pass_DXR_MaxRecursionDepth: 1\n"
    "RayGenShader = compile rgen_6_3 RG();\n"
    "MissShader = compile rmiss_6_3 MS();\n"
    "pass Colour\n"
    "ZEL_Pass_3D\n"
    "VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
    "PixelShader = compile ps_5_1 PS_Green();\n";
const char* const cRayPassShaders =
    "#ifndef ZEL_RAYTRACING\n"
    "#include \"mirevo_Objects.hlsli\"\n"
    "float4 PS_Green(TObjectPixel In) : SV_Target { return float4(0.0, 1.0, 0.0, 1.0); }\n"
    "#elif defined(ZEL_RAYTRACING_RG)\n"
    "layout(location = 0) rayPayloadEXT vec4 Colour;\n"
    "void RG() { Colour = vec4(1.0); }\n"
    "#else\n"
    "layout(location = 0) rayPayloadInEXT vec4 Colour;\n"
    "void MS() { Colour = vec4(0.0, 0.0, 1.0, 1.0); }\n"
    "#endif\n";

}  // namespace

// On a device without ray tracing a technique's ray-traced pass is left
// out (logged once) and its colour pass draws.
TEST_F(SceneImageGpuTest, WithoutRayTracingTheRayTracedPassIsLeftOutAndTheColourPassDraws) {
    Raytracing = false;
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    ASSERT_FALSE(Renderer->DXR_Supported());
    ASSERT_NE(Renderer->ShaderManager(), nullptr);
    const QString effect = WriteEffectFiles(QStringLiteral("RayPass"), cRayPassEffect, cRayPassShaders);
    ASSERT_FALSE(effect.isEmpty());
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(255, 255, 255));
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("White")), 1, 1.0f);
    v.ShaderFile = effect;
    v.ShaderTechniqueToUse = QStringLiteral("RayThenColour");
    TQMX_D3D_Image* image = Image();
    zeltest::LogCapture log;
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    std::vector<uint8_t> p;
    int drawn = 0;
    for (int frame = 0; frame < 2; ++frame)
        ASSERT_TRUE(DrawUntilTechniqueDrawn(*image, 16, 16, drawn, p)) << log.Texts().join(u'\n').toStdString();
    const TSceneImagePixel c = sceneImagePixel(p, 16, 8, 8);
    EXPECT_LT(c.R, 60);
    EXPECT_GT(c.G, 200);
    EXPECT_LT(c.B, 60);
    EXPECT_EQ(log.CountContaining(image->BasicObjectName() +
                                  QStringLiteral(".Draw: drawn through technique \"RayThenColour\" (1 of 2 passes)")),
              1);
    EXPECT_EQ(log.CountContaining(QStringLiteral(".Draw: ray-traced pass[0] left out (the device has no ray tracing)")),
              1);
    image->UnloadObject(true);
}

// On the device's ray tracing the object's mesh is built into its
// acceleration structures and traced through the head's camera: every pixel
// the built-in pass covers with the object is the hit colour, every other
// the miss colour (pixels on the object's outline are not judged), frame
// after frame.
TEST_F(SceneImageGpuTest, ARayTracedPassTracesTheObjectsMeshAndTheNextPassShowsIt) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    ASSERT_TRUE(Renderer->DXR_Supported());
    ASSERT_NE(Renderer->ShaderManager(), nullptr);
    FObjectStatus.Actual_WorldMatrix = D3D_MatrixScaling(0.5f, 0.5f, 1.0f);
    constexpr uint32_t W = 32, H = 32;
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(255, 255, 255));
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("White")), 1, 1.0f);
    TQMX_D3D_Image* image = Image();
    zeltest::LogCapture log;
    // Where the object is: the built-in pass draws it white on black.
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    int drawn = 0;
    const std::vector<uint8_t> reference = DrawObject(W, H, 1.0f, drawn);
    ASSERT_EQ(drawn, 1);
    image->UnloadObject(true);
    std::vector<int> covered(W * H);
    int inside = 0;
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x) {
            covered[y * W + x] = sceneImagePixel(reference, W, x, y).G > 128;
            inside += covered[y * W + x];
        }
    ASSERT_GT(inside, 16);
    ASSERT_LT(inside, int(W * H) - 16);

    const QString effect =
        WriteEffectFiles(QStringLiteral("RayScene"), cRaySceneEffect64.c_str(), zeltest::cRaySceneShaders);
    ASSERT_FALSE(effect.isEmpty());
    v.ShaderFile = effect;
    v.ShaderTechniqueToUse = QStringLiteral("RayScene");
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    std::vector<uint8_t> p;
    ASSERT_TRUE(DrawUntilTechniqueDrawn(*image, W, H, drawn, p)) << log.Texts().join(u'\n').toStdString();
    EXPECT_EQ(log.CountContaining(image->BasicObjectName() +
                                  QStringLiteral(".Draw: drawn through technique \"RayScene\" (2 of 2 passes)")),
              1)
        << log.Texts().join(u'\n').toStdString();
    // The next frames trace again (the structures are rebuilt per frame)
    // with the states they have: the draw is described by its first
    // rasterised pass, not by the ray-traced one.
    const int rebuilt = log.CountContaining(QStringLiteral("RenderStates mismatch"));
    // Its bottom level stays (its mesh does not change); a frame builds the top level only.
    const uint32_t builds = image->FDXR_BottomLevelBuilds.load();
    EXPECT_GE(builds, 1u);
    for (int frame = 0; frame < 2; ++frame) {
        std::atomic_ref<uint64_t>(FoundationPeer::RenderFrameNr(*Renderer)).fetch_add(1);
        p = DrawObject(W, H, 1.0f, drawn);
        int hits = 0, misses = 0;
        for (uint32_t y = 1; y + 1 < H; ++y)
            for (uint32_t x = 1; x + 1 < W; ++x) {
                const int c = covered[y * W + x];
                if (covered[y * W + x - 1] != c || covered[y * W + x + 1] != c || covered[(y - 1) * W + x] != c ||
                    covered[(y + 1) * W + x] != c)
                    continue;
                const TSceneImagePixel px = sceneImagePixel(p, W, x, y);
                const bool hit = px.R > 200 && px.G < 60 && px.B < 60;
                const bool miss = px.R < 60 && px.G < 60 && px.B > 200;
                EXPECT_TRUE(c ? hit : miss) << "frame " << frame << ", pixel " << x << ", " << y << ": " << int(px.R)
                                            << " " << int(px.G) << " " << int(px.B);
                (c ? hits : misses)++;
            }
        EXPECT_GT(hits, 4);
        EXPECT_GT(misses, 4);
    }
    EXPECT_EQ(log.CountContaining(QStringLiteral("RenderStates mismatch")), rebuilt)
        << log.Texts().join(u'\n').toStdString();
    EXPECT_EQ(image->FDXR_BottomLevelBuilds.load(), builds);
    EXPECT_EQ(log.CountContaining(QStringLiteral("left out")), 0) << log.Texts().join(u'\n').toStdString();
    EXPECT_EQ(log.CountContaining(QStringLiteral("error")), 0) << log.Texts().join(u'\n').toStdString();
    image->UnloadObject(true);
}

namespace {

const char* const cGreenEffect =
    "#include \"Green.hlsl\"\n"
    "technique Green\n"
    "pass Mesh\n"
    "ZEL_Pass_3D\n"
    "VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
    "PixelShader = compile ps_5_1 PS_Green();\n";
const char* const cGreenShaders =
    "#include \"mirevo_Objects.hlsli\"\n"
    "float4 PS_Green(TObjectPixel In) : SV_Target { return float4(0.0, 1.0, 0.0, 1.0); }\n";

}  // namespace

// The pixels of Footprint that show the ray-scene effect's hit colour (red)
// or, with Hit false, its miss colour (blue).
int sceneTracedPixels(const std::vector<uint8_t>& P, uint32_t W, const std::vector<int>& Footprint, bool Hit) {
    int n = 0;
    for (size_t i = 0; i < Footprint.size(); ++i) {
        if (!Footprint[i]) continue;
        const TSceneImagePixel px = sceneImagePixel(P, W, uint32_t(i % W), uint32_t(i / W));
        n += Hit ? px.R > 200 && px.B < 60 : px.B > 200 && px.R < 60;
    }
    return n;
}

// An object connected to the ray-tracing object's scene (its set-parameters
// connection names that object's address) joins the frame's top-level
// structure with its own mesh at its own place: its pixels are the hit
// colour while the drawers are found by their address and it is loaded,
// the miss colour before and after.
TEST_F(SceneImageGpuTest, AnObjectConnectedToTheScenesObjectIsTracedAtItsPlace) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    ASSERT_TRUE(Renderer->DXR_Supported());
    constexpr uint32_t W = 64, H = 64;
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(255, 255, 255));
    TQMX_Bitmap* white = Bitmap(picture, QStringLiteral("White"));
    zeltest::LogCapture log;
    // Address 9, small and right of the scene's object, connected to 8.
    TMirevo_CompleteObjectDeviceStatus connectedStatus = FObjectStatus;
    auto connected = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), 9, &connectedStatus, &FSceneStatus);
    const auto dropConnected = qScopeGuard([&] { connected.reset(); });
    // Scaled, then moved (D3D_MatrixMultiply(A, B) is B x A).
    connectedStatus.Actual_WorldMatrix =
        D3D_MatrixMultiply(D3D_MatrixTranslation(0.34f, 0.0f, 0.0f), D3D_MatrixScaling(0.2f, 0.2f, 1.0f));
    connectedStatus.S.SetParametersStatus.ConnectedToScene = -1;
    TQMX_D3D_ImageValues v = ValuesOf(white, 1, 1.0f);
    v.ShaderFile = WriteEffectFiles(QStringLiteral("Green"), cGreenEffect, cGreenShaders);
    v.ShaderTechniqueToUse = QStringLiteral("Green");
    ASSERT_FALSE(v.ShaderFile.isEmpty());
    TQMX_D3D_Image* other = connected->ScreenImage();
    other->SetNext_Values(v);
    ASSERT_TRUE(other->LoadObject()) << other->LastLoadReport().toStdString();
    // Where it is: its own draw (green) through its technique.
    std::vector<uint8_t> reference;
    int drawn = 0;
    std::swap(FDrawer, connected);
    ASSERT_TRUE(DrawUntilTechniqueDrawn(*other, W, H, drawn, reference)) << log.Texts().join(u'\n').toStdString();
    std::swap(FDrawer, connected);
    ASSERT_TRUE(connected->PrepareDrawing());
    std::vector<int> footprint(W * H);
    int inside = 0;
    for (uint32_t y = 1; y + 1 < H; ++y)
        for (uint32_t x = 1; x + 1 < W; ++x) {
            bool all = true;
            for (const auto& [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                all = all && sceneImagePixel(reference, W, x + dx, y + dy).G > 128;
            footprint[y * W + x] = all;
            inside += all;
        }
    ASSERT_GT(inside, 4);

    // Address 8 traces its scene (its own mesh at half size in the middle).
    FObjectStatus.Actual_WorldMatrix = D3D_MatrixScaling(0.4f, 0.4f, 1.0f);
    v.ShaderFile = WriteEffectFiles(QStringLiteral("RayScene"), cRaySceneEffect64.c_str(), zeltest::cRaySceneShaders);
    v.ShaderTechniqueToUse = QStringLiteral("RayScene");
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    std::vector<uint8_t> p;
    ASSERT_TRUE(DrawUntilTechniqueDrawn(*image, W, H, drawn, p)) << log.Texts().join(u'\n').toStdString();
    const auto tracedOver = [&](const std::vector<uint8_t>& P, bool Hit) {
        return sceneTracedPixels(P, W, footprint, Hit);
    };
    EXPECT_EQ(tracedOver(p, false), inside) << "no drawers found: the scene is its own object";
    {
        QMX_DXR_SetDrawerAt(
            [&](int32_t Address) -> TQMX_Object_Drawer* {
                return Address == 8 ? FDrawer.get() : Address == 9 ? connected.get() : nullptr;
            },
            this);
        const auto clear = qScopeGuard([this] { QMX_DXR_ClearDrawerAt(this); });
        // Every frame the connected object is prepared (its bottom level
        // once, then its place) and joins the scene before the scene draws.
        const uint32_t builds = other->FDXR_BottomLevelBuilds.load();
        for (int frame = 0; frame < 3; ++frame) {
            std::atomic_ref<uint64_t>(FoundationPeer::RenderFrameNr(*Renderer)).fetch_add(1);
            connected->PrepareDrawing();
            p = DrawObject(W, H, 1.0f, drawn);
            EXPECT_EQ(tracedOver(p, true), inside) << "frame " << frame;
        }
        EXPECT_EQ(other->FDXR_BottomLevelBuilds.load(), builds + 1) << "built in its first preparation only";
        // A later head of the frame (the connected object not drawn before
        // it) still traces it. (The test's rays write the first output view
        // only: the draw takes that one again.)
        image->FDXR_UAVFrame = uint64_t(-1);
        p = DrawObject(W, H, 1.0f, drawn, 0, false);
        EXPECT_EQ(tracedOver(p, true), inside) << "a later head";
        // The object's own mesh is still traced.
        const TSceneImagePixel centre = sceneImagePixel(p, W, W / 2, H / 2);
        EXPECT_TRUE(centre.R > 200 && centre.B < 60);
        // Unloaded, it is left out.
        other->UnloadObject(true);
        std::atomic_ref<uint64_t>(FoundationPeer::RenderFrameNr(*Renderer)).fetch_add(1);
        connected->PrepareDrawing();
        p = DrawObject(W, H, 1.0f, drawn);
        EXPECT_EQ(tracedOver(p, false), inside);
    }
    EXPECT_EQ(log.CountContaining(QStringLiteral("left out")), 0) << log.Texts().join(u'\n').toStdString();
    EXPECT_EQ(log.CountContaining(QStringLiteral("error")), 0) << log.Texts().join(u'\n').toStdString();
    image->UnloadObject(true);
}

namespace {

// Loads a text ("HI" in big letters) or the still model strip as the
// object of Drawer at World, connected to the scene at ConnectedToScene
// (an offset from its address, 0 for none), with Effect's technique when given.
TQMX_D3D_Image* loadLayoutObject(TQMX_Object_Drawer& Drawer, TMirevo_CompleteObjectDeviceStatus& Status,
                                 TMirevoObjectLayoutType Layout, const TD3DXMATRIX& World, int32_t ConnectedToScene,
                                 const QString& Effect) {
    Status.Actual_WorldMatrix = World;
    Status.S.ObjectColor = {1, 1, 1, 1};
    Status.S.SetParametersStatus.ConnectedToScene = ConnectedToScene;
    TQMX_D3D_ImageValues v = EmptyImageValues;
    v.LayoutType = Layout;
    if (Layout == mrvltText) {
        v.SurfaceFontName = QStringLiteral("Sans");
        v.SurfaceFontHeight = 40;
        v.SurfaceFont_Text = QStringLiteral("HI");
    } else {
        v.ThreeDeeModelFile = zeltest::testDataDir() + QStringLiteral("/3dmodels/still_strip.gltf");
    }
    if (!Effect.isEmpty()) {
        v.ShaderFile = Effect;
        v.ShaderTechniqueToUse = QStringLiteral("RayScene");
    }
    TQMX_D3D_Image* image = Drawer.ScreenImage();
    image->SetNext_Values(v);
    EXPECT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    return image;
}

// The pixels every object's own draw covers, without their outlines.
std::vector<int> sceneFootprint(const std::vector<uint8_t>& P, uint32_t W, uint32_t H, int& Inside) {
    std::vector<int> footprint(size_t(W) * H);
    Inside = 0;
    for (uint32_t y = 1; y + 1 < H; ++y)
        for (uint32_t x = 1; x + 1 < W; ++x) {
            bool all = true;
            for (const auto& [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                const TSceneImagePixel c = sceneImagePixel(P, W, x + dx, y + dy);
                all = all && c.R + c.G + c.B > 200;
            }
            footprint[y * W + x] = all;
            Inside += all;
        }
    return footprint;
}

// Error lines of a log, but the model reader's notes on material
// properties it ignores ("warning(error)").
int sceneErrorLines(const QStringList& Texts) {
    int n = 0;
    for (const QString& t : Texts)
        n += t.contains(QStringLiteral("error")) && !t.contains(QStringLiteral("warning(error)"));
    return n;
}

// A traced pixel of a read-back in Format (R, G, B, A or B, G, R, A):
// 1 the hit colour, 0 the miss colour, -1 neither.
int tracedAt(const std::vector<uint8_t>& P, TGpuFormat Format, uint32_t W, uint32_t X, uint32_t Y) {
    TSceneImagePixel c = sceneImagePixel(P, W, X, Y);
    if (Format == GPU_FORMAT_B8G8R8A8_UNORM) std::swap(c.R, c.B);
    if (c.R > 200 && c.G < 60 && c.B < 60) return 1;
    if (c.R < 60 && c.G < 60 && c.B > 200) return 0;
    return -1;
}

}  // namespace

// A text object and a 3D-model object with a ray-traced technique draw
// their letters and their mesh with their own passes and run the
// technique's ray-traced pass: its target holds the hit colour over the
// letters or the mesh (their bottom level: a geometry per placed letter,
// the model's vertices with its indexes) and the miss colour elsewhere,
// and the technique's next (screen) pass shows that target in the head.
TEST_F(SceneImageGpuTest, ATextsAndAModelsRayTracedPassTracesTheirLettersAndMesh) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    ASSERT_TRUE(Renderer->DXR_Supported());
    constexpr uint32_t W = 64, H = 64;
    const QString effect =
        WriteEffectFiles(QStringLiteral("RayScene"), cRaySceneEffect64.c_str(), zeltest::cRaySceneShaders);
    ASSERT_FALSE(effect.isEmpty());
    for (const auto& [layout, world] :
         {std::pair{mrvltText,
                    D3D_MatrixMultiply(D3D_MatrixTranslation(-0.45f, 0.2f, 0.0f), D3D_MatrixScaling(0.5f, 0.5f, 0.5f))},
          {mrvlt3DModel,
           D3D_MatrixMultiply(D3D_MatrixTranslation(-0.4f, -0.2f, 0.0f), D3D_MatrixScaling(0.4f, 0.4f, 0.4f))}}) {
        SCOPED_TRACE(layout == mrvltText ? "text" : "model");
        zeltest::LogCapture log;
        TQMX_D3D_Image* image = loadLayoutObject(*FDrawer, FObjectStatus, layout, world, 0, QString());
        int drawn = 0;
        const std::vector<uint8_t> own = DrawObject(W, H, 1.0f, drawn);
        ASSERT_EQ(drawn, 1) << log.Texts().join(u'\n').toStdString();
        int inside = 0;
        const std::vector<int> footprint = sceneFootprint(own, W, H, inside);
        ASSERT_GT(inside, 8);
        image->UnloadObject(true);

        image = loadLayoutObject(*FDrawer, FObjectStatus, layout, world, 0, effect);
        std::vector<uint8_t> shown;
        ASSERT_TRUE(zeltest::WaitUntil(
            [&] {
                std::atomic_ref<uint64_t>(FoundationPeer::RenderFrameNr(*Renderer)).fetch_add(1);
                shown = DrawObject(W, H, 1.0f, drawn);
                return image->FTechniqueDrawLogged.load();
            },
            60000))
            << log.Texts().join(u'\n').toStdString();
        EXPECT_EQ(drawn, 1);
        // Both passes ran: the rasterised one after the trace shows it.
        EXPECT_EQ(log.CountContaining(image->BasicObjectName() +
                                      QStringLiteral(".Draw: drawn through technique \"RayScene\" (2 of 2 passes)")),
                  1)
            << log.Texts().join(u'\n').toStdString();
        // Once more, now that the technique is known to be ready.
        std::atomic_ref<uint64_t>(FoundationPeer::RenderFrameNr(*Renderer)).fetch_add(1);
        shown = DrawObject(W, H, 1.0f, drawn);
        sceneImageWritePng(shown, W, H,
                           layout == mrvltText ? QStringLiteral("scene_traced_text_shown")
                                               : QStringLiteral("scene_traced_model_shown"));
        ASSERT_FALSE(image->FShaderRendertarget_Texture.empty());
        TQMX_Renderer_Texture& traced = *image->FShaderRendertarget_Texture[0];
        ASSERT_EQ(traced.Texture12->GPUResource_Desc.Width, W);
        const TGpuFormat format = traced.Texture12->GPUResource_Desc.Format;
        const std::vector<uint8_t> p = ReadBack(traced);
        std::vector<uint8_t> png = p;
        if (format == GPU_FORMAT_B8G8R8A8_UNORM)
            for (size_t i = 0; i + 3 < png.size(); i += 4) std::swap(png[i], png[i + 2]);
        sceneImageWritePng(
            png, W, H,
            layout == mrvltText ? QStringLiteral("scene_traced_text") : QStringLiteral("scene_traced_model"));
        // The traced target, and the head as the technique's screen pass
        // left it (R, G, B, A).
        for (const auto& [picture, pictureFormat, what] :
             {std::tuple{&p, format, "traced target"}, {&shown, GPU_FORMAT_R8G8B8A8_UNORM, "head"}}) {
            SCOPED_TRACE(what);
            int hits = 0, misses = 0, wrong = 0;
            for (uint32_t y = 1; y + 1 < H; ++y)
                for (uint32_t x = 1; x + 1 < W; ++x) {
                    // Pixels next to the footprint's outline are not judged.
                    bool near = false;
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const TSceneImagePixel c = sceneImagePixel(own, W, x + dx, y + dy);
                            near = near || c.R + c.G + c.B > 0;
                        }
                    const int t = tracedAt(*picture, pictureFormat, W, x, y);
                    if (footprint[y * W + x]) {
                        hits += t == 1;
                        wrong += t != 1;
                    } else if (!near) {
                        misses += t == 0;
                        wrong += t != 0;
                    }
                }
            EXPECT_EQ(hits, inside);
            EXPECT_GT(misses, int(W * H) / 2);
            EXPECT_EQ(wrong, 0);
        }
        EXPECT_EQ(log.CountContaining(QStringLiteral("left out")), 0) << log.Texts().join(u'\n').toStdString();
        EXPECT_EQ(sceneErrorLines(log.Texts()), 0) << log.Texts().join(u'\n').toStdString();
        image->UnloadObject(true);
    }
}

// A text object and a 3D-model object without a technique of their own,
// connected to the ray-tracing object's scene, join its top-level
// structure with their letters and mesh at their places; unloaded, they
// are left out.
TEST_F(SceneImageGpuTest, ATextAndAModelConnectedToTheScenesObjectAreTracedAtTheirPlaces) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    ASSERT_TRUE(Renderer->DXR_Supported());
    constexpr uint32_t W = 64, H = 64;
    zeltest::LogCapture log;
    // The text left of the middle at address 9, the model right of it at 10.
    TMirevo_CompleteObjectDeviceStatus textStatus = FObjectStatus, modelStatus = FObjectStatus;
    auto text = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), 9, &textStatus, &FSceneStatus);
    auto model = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), 10, &modelStatus, &FSceneStatus);
    const auto drop = qScopeGuard([&] {
        text.reset();
        model.reset();
    });
    TQMX_D3D_Image* textImage = loadLayoutObject(
        *text, textStatus, mrvltText,
        D3D_MatrixMultiply(D3D_MatrixTranslation(-0.45f, 0.0f, 0.0f), D3D_MatrixScaling(0.5f, 0.5f, 0.5f)), -1,
        QString());
    TQMX_D3D_Image* modelImage = loadLayoutObject(
        *model, modelStatus, mrvlt3DModel,
        D3D_MatrixMultiply(D3D_MatrixTranslation(0.2f, -0.1f, 0.0f), D3D_MatrixScaling(0.2f, 0.2f, 0.2f)), -2,
        QString());
    // Where they are: each drawn alone by its own passes.
    std::vector<int> footprint(size_t(W) * H);
    int inside = 0, drawn = 0;
    for (std::unique_ptr<TQMX_Object_Drawer>* other : {&text, &model}) {
        std::swap(FDrawer, *other);
        const std::vector<uint8_t> own = DrawObject(W, H, 1.0f, drawn);
        std::swap(FDrawer, *other);
        ASSERT_EQ(drawn, 1) << log.Texts().join(u'\n').toStdString();
        int n = 0;
        const std::vector<int> f = sceneFootprint(own, W, H, n);
        ASSERT_GT(n, 4);
        for (size_t i = 0; i < f.size(); ++i) footprint[i] |= f[i];
        inside += n;
    }

    // Address 8 traces its scene (its own mesh small in the middle).
    FObjectStatus.Actual_WorldMatrix = D3D_MatrixScaling(0.1f, 0.1f, 1.0f);
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(255, 255, 255));
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("White")), 1, 1.0f);
    v.ShaderFile = WriteEffectFiles(QStringLiteral("RayScene"), cRaySceneEffect64.c_str(), zeltest::cRaySceneShaders);
    v.ShaderTechniqueToUse = QStringLiteral("RayScene");
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    std::vector<uint8_t> p;
    ASSERT_TRUE(DrawUntilTechniqueDrawn(*image, W, H, drawn, p)) << log.Texts().join(u'\n').toStdString();
    const auto tracedOver = [&](const std::vector<uint8_t>& P, bool Hit) {
        return sceneTracedPixels(P, W, footprint, Hit);
    };
    EXPECT_EQ(tracedOver(p, false), inside) << "no drawers found: the scene is its own object";
    {
        QMX_DXR_SetDrawerAt(
            [&](int32_t Address) -> TQMX_Object_Drawer* {
                return Address == 8 ? FDrawer.get() : Address == 9 ? text.get() : Address == 10 ? model.get() : nullptr;
            },
            this);
        const auto clear = qScopeGuard([this] { QMX_DXR_ClearDrawerAt(this); });
        for (int frame = 0; frame < 2; ++frame) {
            std::atomic_ref<uint64_t>(FoundationPeer::RenderFrameNr(*Renderer)).fetch_add(1);
            text->PrepareDrawing();
            model->PrepareDrawing();
            p = DrawObject(W, H, 1.0f, drawn);
            EXPECT_EQ(tracedOver(p, true), inside) << "frame " << frame;
        }
        sceneImageWritePng(p, W, H, QStringLiteral("scene_traced_text_and_model"));
        // The records of objects without a technique of their own.
        EXPECT_FALSE(textImage->FDXR_OwnRecord.RAS_Generator_TLAS.IsEmpty());
        EXPECT_FALSE(modelImage->FDXR_OwnRecord.RAS_Generator_TLAS.IsEmpty());
        textImage->UnloadObject(true);
        modelImage->UnloadObject(true);
        EXPECT_TRUE(textImage->FDXR_OwnRecord.RAS_Generator_TLAS.IsEmpty());
        std::atomic_ref<uint64_t>(FoundationPeer::RenderFrameNr(*Renderer)).fetch_add(1);
        text->PrepareDrawing();
        model->PrepareDrawing();
        p = DrawObject(W, H, 1.0f, drawn);
        EXPECT_EQ(tracedOver(p, false), inside);
    }
    EXPECT_EQ(log.CountContaining(QStringLiteral("left out")), 0) << log.Texts().join(u'\n').toStdString();
    EXPECT_EQ(sceneErrorLines(log.Texts()), 0) << log.Texts().join(u'\n').toStdString();
    image->UnloadObject(true);
}

namespace {

// A technique whose first two 3D passes share the object's depth buffer:
// the mesh draws green into shader render target 0, then a red quad behind
// it (depth 0.99) over the whole target; the last pass shows the target.
const char* const cDepthEffect =
    "#include \"Depth.hlsl\"\n"
    "technique Depth\n"
    "pass Near\n"
    "ZEL_Pass_3D\n"
    "ZEL_Pass_SetRT: 0\n"
    "VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
    "PixelShader = compile ps_5_1 PS_Green();\n"
    "pass Far\n"
    "ZEL_Pass_3D\n"
    "ZEL_Pass_SetRT: 0\n"
    "VertexShader = compile vs_5_1 VS_Far();\n"
    "PixelShader = compile ps_5_1 PS_Red();\n"
    "pass Show\n"
    "VertexShader = compile vs_5_1 VS_Quad();\n"
    "PixelShader = compile ps_5_1 PS_PassBefore();\n";
const char* const cDepthShaders =
    "#include \"mirevo_Objects.hlsli\"\n"
    "float4 PS_Green(TObjectPixel In) : SV_Target { return float4(0.0, 1.0, 0.0, 1.0); }\n"
    "float4 PS_Red(TObjectPixel In) : SV_Target { return float4(1.0, 0.0, 0.0, 1.0); }\n"
    "TObjectPixel VS_Far(TObjectVertex In) {\n"
    "    TObjectPixel Out;\n"
    "    Out.Pos = float4(In.Pos.xy * 8.0, 0.99, 1.0);\n"
    "    Out.Normal = In.Normal;\n"
    "    Out.Tex = In.Tex0;\n"
    "    Out.MaskTex = In.Tex1;\n"
    "    return Out;\n"
    "}\n"
    "TObjectPixel VS_Quad(TObjectVertex In) {\n"
    "    TObjectPixel Out;\n"
    "    Out.Pos = float4(In.Pos.xy, 0.5, 1.0);\n"
    "    Out.Normal = In.Normal;\n"
    "    Out.Tex = In.Tex0;\n"
    "    Out.MaskTex = In.Tex1;\n"
    "    return Out;\n"
    "}\n"
    "float4 PS_PassBefore(TObjectPixel In) : SV_Target {\n"
    "    return ObjectTexture(Obj.iTexIndex_RenderTarget_PassBefore, In.Tex);\n"
    "}\n";

}  // namespace

// The 3D passes of a technique draw with the object's own depth buffer
// (one per 3D pass before the last, of the render targets' size), cleared
// at its first pass of each draw, and with the depth test of the
// set-parameters record: the quad behind the image is hidden where the
// image is only while the test compares.
TEST_F(SceneImageGpuTest, TheShaderRenderTargetsDepthBufferHidesWhatLiesBehindAsTheSetParametersAsk) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    ASSERT_NE(Renderer->ShaderManager(), nullptr);
    const QString effect = WriteEffectFiles(QStringLiteral("Depth"), cDepthEffect, cDepthShaders);
    ASSERT_FALSE(effect.isEmpty());
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(0, 0, 255));
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("Blue")), 1, 1.0f);
    v.ShaderFile = effect;
    v.ShaderTechniqueToUse = QStringLiteral("Depth");
    v.ShaderRendertargetData.SizeType = rttstManual;
    v.ShaderRendertargetData.SizeX = v.ShaderRendertargetData.SizeY = 32;
    // The image covers the middle half of the target.
    FObjectStatus.Actual_WorldMatrix = D3D_MatrixScaling(0.5f, 0.5f, 1.0f);
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    ASSERT_EQ(image->FShaderRendertarget_Depthbuffer.size(), 2u);
    for (const auto& d : image->FShaderRendertarget_Depthbuffer) {
        ASSERT_NE(d, nullptr);
        ASSERT_NE(d->DepthSurface.Surface12, nullptr);
        EXPECT_EQ(d->DepthSurface.Surface12->GPUResource_Desc.Width, 32u);
        EXPECT_EQ(d->DepthSurface.Surface12->GPUResource_Desc.Height, 32u);
    }

    struct TCase {
        const char* Name;
        bool DepthTest;
        bool ReadOnly;
        int32_t DepthFunc;
        bool ImageShows;
    };
    const TCase cases[] = {
        {"less or equal", true, false, 4, true},
        {"always", true, false, 1, false},
        {"no depth test", false, false, 4, false},
        // Nothing written: the quad behind passes the cleared buffer.
        {"read-only", true, true, 4, false},
        // A second draw clears the buffer again before its first pass.
        {"less or equal again", true, false, 4, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TQMX_SetParametersStatus& sp = FObjectStatus.S.SetParametersStatus;
        sp = sceneImageDefaultBlend();
        sp.DepthTestEnabled = c.DepthTest;
        sp.ZBufferReadOnly = c.ReadOnly;
        sp.DepthFunc = c.DepthFunc;
        // Red in the corner: the technique drew (the mesh pass that stands
        // in while a pipeline compiles has no red).
        std::vector<uint8_t> p;
        int drawn = 0;
        ASSERT_TRUE(zeltest::WaitUntil(
            [&] {
                p = DrawObject(32, 32, 1.0f, drawn);
                return sceneImagePixel(p, 32, 2, 2).R > 200;
            },
            60000));
        const TSceneImagePixel centre = sceneImagePixel(p, 32, 16, 16);
        if (c.ImageShows) {
            EXPECT_LT(centre.R, 60);
            EXPECT_GT(centre.G, 200);
        } else {
            EXPECT_GT(centre.R, 200);
            EXPECT_LT(centre.G, 60);
        }
        if (c.ImageShows) EXPECT_TRUE(sceneImageWritePng(p, 32, 32, QStringLiteral("scene_object_srt_depth")));
    }
    EXPECT_EQ(image->FShaderPasses_RTs.Passes[0].Formats.DepthbufferFormat, 40);  // D32_FLOAT
    EXPECT_EQ(image->FShaderPasses_RTs.Passes[0].Depthbuffer, image->FShaderRendertarget_Depthbuffer[0].get());
    EXPECT_EQ(image->FShaderPasses_RTs.Passes[1].Depthbuffer, image->FShaderRendertarget_Depthbuffer[0].get());
    EXPECT_EQ(image->FShaderPasses_RTs.Passes[2].Depthbuffer, nullptr);  // the head has none here
    image->UnloadObject(true);
    EXPECT_TRUE(image->FShaderRendertarget_Depthbuffer.empty());
}

namespace {

// A multisampled technique: its 3D pass draws the image in green into
// shader render target 0, the last pass shows that target.
const char* const cMsaaEffect =
    "#include \"Msaa.hlsl\"\n"
    "technique Msaa\n"
    "ZEL_ShaderAntiAliasing: MSAA\n"
    "pass Mesh\n"
    "ZEL_Pass_3D\n"
    "ZEL_Pass_SetRT: 0\n"
    "VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
    "PixelShader = compile ps_5_1 PS_Green();\n"
    "pass Show\n"
    "VertexShader = compile vs_5_1 VS_Quad();\n"
    "PixelShader = compile ps_5_1 PS_PassBefore();\n";
const char* const cMsaaShaders =
    "#include \"mirevo_Objects.hlsli\"\n"
    "float4 PS_Green(TObjectPixel In) : SV_Target { return float4(0.0, 1.0, 0.0, 1.0); }\n"
    "TObjectPixel VS_Quad(TObjectVertex In) {\n"
    "    TObjectPixel Out;\n"
    "    Out.Pos = float4(In.Pos.xy, 0.5, 1.0);\n"
    "    Out.Normal = In.Normal;\n"
    "    Out.Tex = In.Tex0;\n"
    "    Out.MaskTex = In.Tex1;\n"
    "    return Out;\n"
    "}\n"
    "float4 PS_PassBefore(TObjectPixel In) : SV_Target {\n"
    "    return ObjectTexture(Obj.iTexIndex_RenderTarget_PassBefore, In.Tex);\n"
    "}\n";

}  // namespace

// While the renderer multisamples, a technique asking for MSAA draws its 3D
// passes into multisampled twins of its shader render targets, and the next
// pass reads them resolved: the edges of the turned image get the mixed
// colours of their partly covered pixels, which the plain target has not.
TEST_F(SceneImageGpuTest, AMultisampledTechniqueDrawsIntoTwinsOfItsRenderTargetsAndTheNextPassReadsThemResolved) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    const QString effect = WriteEffectFiles(QStringLiteral("Msaa"), cMsaaEffect, cMsaaShaders);
    ASSERT_FALSE(effect.isEmpty());
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(0, 255, 0));
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("Green")), 1, 1.0f);
    v.ShaderFile = effect;
    v.ShaderTechniqueToUse = QStringLiteral("Msaa");
    v.ShaderRendertargetData.SizeType = rttstManual;
    v.ShaderRendertargetData.SizeX = v.ShaderRendertargetData.SizeY = 32;
    FObjectStatus.Actual_WorldMatrix =
        D3D_MatrixMultiply(D3D_MatrixRotationZ(0.5f), D3D_MatrixScaling(0.5f, 0.5f, 1.0f));
    FObjectStatus.S.SetParametersStatus = sceneImageDefaultBlend();
    TQMX_D3D_Image* image = Image();
    TQMX_D3D_Renderer& R = *Renderer;
    const TGpuSampleDesc plainSamples = RendererPeer::FDXGI_SampleDesc_MSAA(R);
    const int32_t plainCount = RendererPeer::FD3D12_MSAA_SampleCount_Used(R);
    int mixed[2] = {0, 0};
    for (int multisampled = 0; multisampled < 2; ++multisampled) {
        SCOPED_TRACE(multisampled ? "multisampled" : "plain");
        RendererPeer::FD3D12_MSAA_SampleCount_Used(R) = multisampled ? 4 : plainCount;
        RendererPeer::FDXGI_SampleDesc_MSAA(R) = multisampled ? TGpuSampleDesc{4, 0} : plainSamples;
        // Loaded anew: the render targets follow the renderer's setting of the load.
        if (multisampled) image->UnloadObject(true);
        image->SetNext_Values(v);
        ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
        ASSERT_EQ(image->FShaderRendertarget_SurfaceMultisampled.size(), 1u);
        const TQMX_Renderer_Surface* twin = image->FShaderRendertarget_SurfaceMultisampled[0].get();
        if (multisampled) {
            ASSERT_NE(twin, nullptr);
            EXPECT_EQ(twin->Surface12->GPUResource_Desc.SampleDesc.Count, 4u);
            EXPECT_EQ(twin->NoMSAASurfacePtr, image->FShaderRendertarget_Surface[0].get());
            EXPECT_EQ(image->FShaderRendertarget_Surface[0]->MSAASurfacePtr, twin);
        } else {
            EXPECT_EQ(twin, nullptr);
        }
        std::vector<uint8_t> p;
        int drawn = 0;
        ASSERT_TRUE(DrawUntilTechniqueDrawn(*image, 32, 32, drawn, p));
        // The table's first pass names the twin, without a texture of its own.
        EXPECT_EQ(image->FShaderPasses_RTs.Passes[0].RendertargetSurface[0],
                  multisampled ? twin : image->FShaderRendertarget_Surface[0].get());
        const TSceneImagePixel centre = sceneImagePixel(p, 32, 16, 16);
        EXPECT_GT(centre.G, 200);
        EXPECT_LT(centre.R, 60);
        for (uint32_t y = 0; y < 32; ++y)
            for (uint32_t x = 0; x < 32; ++x) {
                const int g = sceneImagePixel(p, 32, x, y).G;
                mixed[multisampled] += g > 30 && g < 225 ? 1 : 0;
            }
        if (multisampled) EXPECT_TRUE(sceneImageWritePng(p, 32, 32, QStringLiteral("scene_object_srt_msaa")));
    }
    EXPECT_EQ(mixed[0], 0);
    EXPECT_GT(mixed[1], 10);
    image->UnloadObject(true);
    EXPECT_TRUE(image->FShaderRendertarget_SurfaceMultisampled.empty());
    RendererPeer::FD3D12_MSAA_SampleCount_Used(R) = plainCount;
    RendererPeer::FDXGI_SampleDesc_MSAA(R) = plainSamples;
}

namespace {

// One 3D pass into the head, back faces culled.
const char* const cRasterEffect =
    "#include \"Raster.hlsl\"\n"
    "technique Raster\n"
    "ZEL_ShaderCullMode: Back\n"
    "pass Mesh\n"
    "ZEL_Pass_3D\n"
    "VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
    "PixelShader = compile ps_5_1 PS_Green();\n";
const char* const cRasterShaders =
    "#include \"mirevo_Objects.hlsli\"\n"
    "float4 PS_Green(TObjectPixel In) : SV_Target { return float4(0.0, 1.0, 0.0, 1.0); }\n";

}  // namespace

// The set-parameters record's winding decides which side of the image faces
// the viewer (the back is culled), its fill mode whether the triangles are
// filled or only their edges drawn.
TEST_F(SceneImageGpuTest, TheSetParametersWindingAndFillModeReachTheTechniquesPasses) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    const QString effect = WriteEffectFiles(QStringLiteral("Raster"), cRasterEffect, cRasterShaders);
    ASSERT_FALSE(effect.isEmpty());
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(0, 0, 255));
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("Blue")), 1, 1.0f);
    v.ShaderFile = effect;
    v.ShaderTechniqueToUse = QStringLiteral("Raster");
    // The image covers x and y 8..24 of the 32 x 32 head.
    FObjectStatus.Actual_WorldMatrix = D3D_MatrixScaling(0.5f, 0.5f, 1.0f);
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    struct TCase {
        const char* Name;
        bool CounterClockwise;
        TDrawFillMode Fill;
        int MinGreen, MaxGreen;  // green pixels of the 256 the image covers
    };
    // The image's triangles face the viewer with the counter-clockwise
    // winding on this device layer; the other winding shows their backs,
    // which are culled.
    const TCase cases[] = {
        {"solid, counter-clockwise front", true, dfmSolid, 250, 256},
        {"solid, clockwise front: the back is seen and culled", false, dfmSolid, 0, 0},
        {"wireframe: the edges only", true, dfmWireframe, 20, 120},
        {"smooth wireframe draws as wireframe", true, dfmWireframeSmooth, 20, 120},
        {"points: the triangles' corners only", true, dfmPoint, 1, 8},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TQMX_SetParametersStatus& sp = FObjectStatus.S.SetParametersStatus;
        sp = sceneImageDefaultBlend();
        sp.FrontCounterClockwise = c.CounterClockwise;
        sp.DrawFillMode = c.Fill;
        // The technique's pass draws no blue (the mesh pass standing in
        // while a pipeline compiles does).
        std::vector<uint8_t> p;
        int drawn = 0, green = 0, blue = 0;
        ASSERT_TRUE(zeltest::WaitUntil(
            [&] {
                p = DrawObject(32, 32, 1.0f, drawn);
                green = blue = 0;
                for (uint32_t y = 8; y < 24; ++y)
                    for (uint32_t x = 8; x < 24; ++x) {
                        const TSceneImagePixel px = sceneImagePixel(p, 32, x, y);
                        green += px.G > 200 ? 1 : 0;
                        blue += px.B > 200 ? 1 : 0;
                    }
                return image->FTechniqueDrawLogged.load() && blue == 0;
            },
            60000));
        EXPECT_GE(green, c.MinGreen);
        EXPECT_LE(green, c.MaxGreen);
        if (c.Fill == dfmWireframe)
            EXPECT_TRUE(sceneImageWritePng(p, 32, 32, QStringLiteral("scene_object_wireframe")));
        if (c.Fill == dfmPoint) EXPECT_TRUE(sceneImageWritePng(p, 32, 32, QStringLiteral("scene_object_points")));
    }
    image->UnloadObject(true);
}

// The samplers of the texture stages from the set-parameters record and the
// stage's mask configuration.
TEST(SceneImageSamplers, TheStagesListsAndMaskConfigurationMakeTheSamplerDescription) {
    TQMX_SetParametersStatus P = sceneImageDefaultBlend();
    TMirevo_MaskConfiguration M{};
    struct TCase {
        const char* Name;
        int32_t Filter, AddressU, Compare, Anisotropy;
        float Bias, MinLod, MaxLod, Border;
        int32_t EFilter;
        TGpuTextureAddressMode EAddressU;
        TGpuComparisonFunc ECompare;
        uint32_t EAnisotropy;
        float EBias, EMinLod, EMaxLod, EBorder;
    };
    constexpr float big = 3.402823466e38f;
    const float nan = std::nanf("");
    const TCase cases[] = {
        {"point, wrap, never; no LOD limits", 0, 0, 0, 1, 0, 0, 0, 0.5f, 0x0, TGpuTextureAddressMode::Wrap,
         TGpuComparisonFunc::Never, 1, 0, 0, big, 0.5f},
        {"anisotropic, mirror once, always", 8, 4, 1, 16, 0, 0, 0, 0, 0x55, TGpuTextureAddressMode::MirrorOnce,
         TGpuComparisonFunc::Always, 16, 0, 0, big, 0},
        {"first minimum filter; maximum LOD below the minimum", 9, 3, 7, 4, 0, 5, 2, 0, 0x100,
         TGpuTextureAddressMode::Border, TGpuComparisonFunc::NotEqual, 4, 0, 5, 5, 0},
        {"maximum anisotropic; bias and border clamped", 26, 2, 4, 40, -20, 1, 3, 2, 0x1D5,
         TGpuTextureAddressMode::Clamp, TGpuComparisonFunc::LessEqual, 16, -16, 1, 3, 1},
        {"bias above the range, negative minimum", 7, 1, 2, 0, 20, -4, 2, -1, 0x15, TGpuTextureAddressMode::Mirror,
         TGpuComparisonFunc::Less, 0, 15.99f, 0, 2, 0},
        {"indexes outside the lists, values that are no numbers", 27, 5, 8, -3, nan, nan, nan, nan, 0x15,
         TGpuTextureAddressMode::Clamp, TGpuComparisonFunc::Never, 0, 0, 0, big, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        P.TexFilter[3] = c.Filter;
        P.TexAddressU[3] = c.AddressU;
        P.TexAddressV[3] = 1;
        P.TexComparisonFunc[3] = c.Compare;
        P.MaxAnisotropy[3] = c.Anisotropy;
        M.MipLODBias = c.Bias;
        M.MinLOD = c.MinLod;
        M.MaxLOD = c.MaxLod;
        for (float& b : M.BorderColor) b = c.Border;
        const TGpuSamplerDesc d = QMX_ImageObjectSamplerDesc(P, M, 3);
        EXPECT_EQ(int32_t(d.Filter), c.EFilter);
        EXPECT_EQ(d.AddressU, c.EAddressU);
        EXPECT_EQ(d.AddressV, TGpuTextureAddressMode::Mirror);
        EXPECT_EQ(d.AddressW, TGpuTextureAddressMode::Clamp);
        EXPECT_EQ(d.ComparisonFunc, c.ECompare);
        EXPECT_EQ(d.MaxAnisotropy, c.EAnisotropy);
        EXPECT_FLOAT_EQ(d.MipLODBias, c.EBias);
        EXPECT_FLOAT_EQ(d.MinLOD, c.EMinLod);
        EXPECT_FLOAT_EQ(d.MaxLOD, c.EMaxLod);
        for (float b : d.BorderColor) EXPECT_FLOAT_EQ(b, c.EBorder);
    }
}

// The two triangles of a quad with corners (in clip space, w 1 unless the
// matrix says otherwise) at Corners and tile coordinates (0, 0)..(1, 1), or
// mirrored in u.
std::vector<TQMX_3DMesh_Vertex_NTB> sceneImageQuad(const std::array<std::array<float, 2>, 4>& Corners,
                                                   bool MirroredU = false) {
    // Corners: top left, top right, bottom left, bottom right.
    const float u0 = MirroredU ? 1.0f : 0.0f, u1 = MirroredU ? 0.0f : 1.0f;
    const float uv[4][2] = {{u0, 0}, {u1, 0}, {u0, 1}, {u1, 1}};
    std::vector<TQMX_3DMesh_Vertex_NTB> v;
    for (int i : {0, 1, 2, 2, 1, 3}) {
        TQMX_3DMesh_Vertex_NTB x{};
        x.x = Corners[size_t(i)][0];
        x.y = Corners[size_t(i)][1];
        x.tu = uv[i][0];
        x.tv = uv[i][1];
        v.push_back(x);
    }
    return v;
}

// A quad over the pixels X0..X1, Y0..Y1 of a 64 x 64 head showing the texels
// from U0, V0 on (one a pixel) of a tile of Tw x Th; Order picks the two
// triangles' corners (top left, top right, bottom left, bottom right).
std::vector<TQMX_3DMesh_Vertex_NTB> sceneImagePixelQuad(float X0, float Y0, float X1, float Y1, float U0, float V0,
                                                        float Tw, float Th, float Z = 0,
                                                        std::array<int, 6> Order = {0, 1, 2, 2, 1, 3}) {
    const float px[4][2] = {{X0, Y0}, {X1, Y0}, {X0, Y1}, {X1, Y1}};
    std::vector<TQMX_3DMesh_Vertex_NTB> v;
    for (int i : Order) {
        TQMX_3DMesh_Vertex_NTB x{};
        x.x = px[i][0] / 32.0f - 1.0f;
        x.y = 1.0f - px[i][1] / 32.0f;
        x.z = Z;
        x.tu = (U0 + px[i][0] - X0) / Tw;
        x.tv = (V0 + px[i][1] - Y0) / Th;
        v.push_back(x);
    }
    return v;
}

// A pass whose tiles land texel for pixel on whole pixels is the same as
// copies of rectangles of texels: each tile's rectangle cut by the viewport
// and the clip. Half a pixel off, mirrored, magnified, a hole between the
// triangles, texels beyond the tile, a corner before the near plane or a
// viewport between pixels need the draw.
TEST(SceneImageSamplers, TilesLandingTexelForPixelOnWholePixelsAreCopiesOfTheirRectangles) {
    using C = TQMX_ImageTileCopy;
    struct TCase {
        const char* Name;
        std::vector<TQMX_3DMesh_Vertex_NTB> Mesh;
        std::vector<std::pair<uint32_t, uint32_t>> Tiles;
        TGpuViewport Viewport;
        TGpuRect Clip;
        bool Copies;
        std::vector<C> Expected;
    };
    const TGpuViewport head{0, 0, 64, 64, 0, 1};
    const TGpuRect all{0, 0, 64, 64};
    const auto join = [](std::vector<TQMX_3DMesh_Vertex_NTB> A, const std::vector<TQMX_3DMesh_Vertex_NTB>& B) {
        A.insert(A.end(), B.begin(), B.end());
        return A;
    };
    const TCase cases[] = {
        {"the whole head",
         sceneImagePixelQuad(0, 0, 64, 64, 0, 0, 64, 64),
         {{64, 64}},
         head,
         all,
         true,
         {C{0, {0, 0, 0, 64, 64, 1}, 0, 0}}},
        {"a smaller picture in the middle",
         sceneImagePixelQuad(16, 8, 48, 40, 0, 0, 32, 32),
         {{32, 32}},
         head,
         all,
         true,
         {C{0, {0, 0, 0, 32, 32, 1}, 16, 8}}},
        {"part of a larger tile",
         sceneImagePixelQuad(0, 0, 64, 64, 10, 20, 128, 128),
         {{128, 128}},
         head,
         all,
         true,
         {C{0, {10, 20, 0, 74, 84, 1}, 0, 0}}},
        {"across the head's left edge",
         sceneImagePixelQuad(-16, 0, 48, 64, 0, 0, 64, 64),
         {{64, 64}},
         head,
         all,
         true,
         {C{0, {16, 0, 0, 64, 64, 1}, 0, 0}}},
        {"cut by the clip",
         sceneImagePixelQuad(0, 0, 64, 64, 0, 0, 64, 64),
         {{64, 64}},
         head,
         {8, 0, 32, 60},
         true,
         {C{0, {8, 0, 0, 32, 60, 1}, 8, 0}}},
        {"beside the head", sceneImagePixelQuad(64, 0, 96, 32, 0, 0, 32, 32), {{32, 32}}, head, all, true, {}},
        {"two tiles side by side",
         join(sceneImagePixelQuad(0, 0, 32, 64, 0, 0, 32, 64), sceneImagePixelQuad(32, 0, 64, 64, 0, 0, 32, 64)),
         {{32, 64}, {32, 64}},
         head,
         all,
         true,
         {C{0, {0, 0, 0, 32, 64, 1}, 0, 0}, C{1, {0, 0, 0, 32, 64, 1}, 32, 0}}},
        {"the other diagonal",
         sceneImagePixelQuad(0, 0, 64, 64, 0, 0, 64, 64, 0, {0, 1, 3, 0, 3, 2}),
         {{64, 64}},
         head,
         all,
         true,
         {C{0, {0, 0, 0, 64, 64, 1}, 0, 0}}},
        {"half a pixel off", sceneImagePixelQuad(0.5f, 0, 32.5f, 32, 0, 0, 32, 32), {{32, 32}}, head, all, false, {}},
        {"mirrored", sceneImageQuad({{{-1, 1}, {1, 1}, {-1, -1}, {1, -1}}}, true), {{64, 64}}, head, all, false, {}},
        {"magnified twice", sceneImagePixelQuad(0, 0, 64, 64, 0, 0, 64, 64), {{32, 32}}, head, all, false, {}},
        {"two triangles over one half",
         sceneImagePixelQuad(0, 0, 64, 64, 0, 0, 64, 64, 0, {0, 1, 2, 0, 1, 3}),
         {{64, 64}},
         head,
         all,
         false,
         {}},
        {"texels beyond the tile", sceneImagePixelQuad(0, 0, 64, 64, 16, 0, 64, 64), {{64, 64}}, head, all, false, {}},
        {"before the near plane",
         sceneImagePixelQuad(0, 0, 64, 64, 0, 0, 64, 64, -0.5f),
         {{64, 64}},
         head,
         all,
         false,
         {}},
        {"a viewport between pixels",
         sceneImagePixelQuad(0, 0, 64, 64, 0, 0, 64, 64),
         {{64, 64}},
         {0.5f, 0, 64, 64, 0, 1},
         all,
         false,
         {}},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        std::vector<C> got{C{}};
        const size_t triangles = t.Mesh.size() / 3;
        EXPECT_EQ(
            QMX_ImageTileCopies(t.Mesh.data(), triangles, 2, t.Tiles, D3D_MatrixIdentity(), t.Viewport, t.Clip, got),
            t.Copies);
        ASSERT_EQ(got.size(), t.Expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            const C& a = got[i];
            const C& e = t.Expected[i];
            EXPECT_EQ(a.Tile, e.Tile);
            EXPECT_EQ(std::tie(a.Source.left, a.Source.top, a.Source.right, a.Source.bottom, a.DestX, a.DestY),
                      std::tie(e.Source.left, e.Source.top, e.Source.right, e.Source.bottom, e.DestX, e.DestY));
            EXPECT_EQ(std::tie(a.Source.front, a.Source.back), std::tie(e.Source.front, e.Source.back));
        }
    }
}

// The tiles' footprint in the head decides whether stage 0's filter may be
// a cheaper one that reads the same: one texel a pixel on texel centres
// reads as the point filter, a picture scaled the same along x and y
// (shrunk or not) reads the anisotropic filter as the trilinear one;
// stretched unevenly or seen at an angle, the filter stays.
TEST(SceneImageSamplers, TheTilesFootprintInTheHeadChoosesTheFilterThatReadsTheSame) {
    using F = TQMX_ImageTileFootprint;
    const TGpuViewport head{0, 0, 64, 64, 0, 1};
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    // A 1:1 quad of 64 x 64 pixels turned by 30 degrees about the head's centre.
    std::array<std::array<float, 2>, 4> turned;
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i)
        turned[size_t(i)] = {(corners[i][0] * c - corners[i][1] * s), (corners[i][0] * s + corners[i][1] * c)};
    const std::array<std::array<float, 2>, 4> whole{{{-1, 1}, {1, 1}, {-1, -1}, {1, -1}}};
    const float half = 1.0f / 64.0f;  // half a pixel in clip space
    const std::array<std::array<float, 2>, 4> shifted{{{-1 + half, 1}, {1 + half, 1}, {-1 + half, -1}, {1 + half, -1}}};
    TD3DXMATRIX tilted = D3D_MatrixIdentity();
    tilted.m[0][3] = 0.25f;  // w grows along x: a perspective view at an angle
    TD3DXMATRIX behind = D3D_MatrixIdentity();
    behind.m[3][3] = -1.0f;
    struct TCase {
        const char* Name;
        std::vector<TQMX_3DMesh_Vertex_NTB> Mesh;
        std::vector<std::pair<uint32_t, uint32_t>> Tiles;
        TD3DXMATRIX Matrix;
        F Expected;
    };
    const TCase cases[] = {
        {"one texel a pixel", sceneImageQuad(whole), {{64, 64}}, D3D_MatrixIdentity(), F::TexelForPixel},
        {"one texel a pixel, mirrored",
         sceneImageQuad(whole, true),
         {{64, 64}},
         D3D_MatrixIdentity(),
         F::TexelForPixel},
        {"one texel a pixel, half a pixel off",
         sceneImageQuad(shifted),
         {{64, 64}},
         D3D_MatrixIdentity(),
         F::Unminified},
        {"magnified twice", sceneImageQuad(whole), {{32, 32}}, D3D_MatrixIdentity(), F::Unminified},
        {"one texel a pixel, turned", sceneImageQuad(turned), {{64, 64}}, D3D_MatrixIdentity(), F::Unminified},
        {"shrunk to half", sceneImageQuad(whole), {{128, 128}}, D3D_MatrixIdentity(), F::Isotropic},
        {"shrunk by a quarter, turned", sceneImageQuad(turned), {{85, 85}}, D3D_MatrixIdentity(), F::Isotropic},
        {"shrunk along x only", sceneImageQuad(whole), {{96, 64}}, D3D_MatrixIdentity(), F::Any},
        {"halved along x only", sceneImageQuad(whole), {{128, 64}}, D3D_MatrixIdentity(), F::Any},
        {"halved along y only", sceneImageQuad(whole), {{64, 128}}, D3D_MatrixIdentity(), F::HalvedVertically},
        {"halved along y, mirrored",
         sceneImageQuad(whole, true),
         {{64, 128}},
         D3D_MatrixIdentity(),
         F::HalvedVertically},
        {"halved along y, half a pixel off", sceneImageQuad(shifted), {{64, 128}}, D3D_MatrixIdentity(), F::Any},
        {"halved along x, magnified along y", sceneImageQuad(whole), {{128, 32}}, D3D_MatrixIdentity(), F::Any},
        {"halved along y, turned", sceneImageQuad(turned), {{64, 128}}, D3D_MatrixIdentity(), F::Any},
        {"halved along y, seen at an angle", sceneImageQuad(whole), {{64, 128}}, tilted, F::Any},
        {"shrunk, more along x", sceneImageQuad(whole), {{192, 128}}, D3D_MatrixIdentity(), F::Any},
        {"shrunk, seen at an angle", sceneImageQuad(whole), {{128, 128}}, tilted, F::Any},
        {"magnified unevenly", sceneImageQuad(whole), {{48, 64}}, D3D_MatrixIdentity(), F::Any},
        {"seen at an angle", sceneImageQuad(whole), {{32, 32}}, tilted, F::Any},
        {"behind the camera", sceneImageQuad(whole), {{64, 64}}, behind, F::Any},
        {"a second tile shrunk",
         [&] {
             auto m = sceneImageQuad(whole);
             auto second = sceneImageQuad(whole);
             m.insert(m.end(), second.begin(), second.end());
             return m;
         }(),
         {{64, 64}, {128, 128}},
         D3D_MatrixIdentity(),
         F::Isotropic},
        {"a second tile stretched",
         [&] {
             auto m = sceneImageQuad(whole);
             auto second = sceneImageQuad(whole);
             m.insert(m.end(), second.begin(), second.end());
             return m;
         }(),
         {{64, 64}, {128, 64}},
         D3D_MatrixIdentity(),
         F::Any},
        {"no size for the tile", sceneImageQuad(whole), {}, D3D_MatrixIdentity(), F::Any},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        const size_t triangles = t.Mesh.size() / 3;
        EXPECT_EQ(QMX_ImageTileFootprint(t.Mesh.data(), triangles, 2, t.Tiles, t.Matrix, head), t.Expected);
    }

    // What each footprint makes of stage 0's filter (the editor's list:
    // 7 linear, 8 anisotropic, 17 anisotropic with comparison).
    TQMX_SetParametersStatus P = sceneImageDefaultBlend();
    P.MaxAnisotropy[0] = 16;
    struct TFilterCase {
        const char* Name;
        int32_t Filter;
        float Bias, MinLod;
        F Footprint;
        int32_t EFilter;
    };
    const TFilterCase filters[] = {
        {"anisotropic, anywhere", 8, 0, 0, F::Any, 0x55},
        {"anisotropic, unminified: linear", 8, 0, 0, F::Unminified, 0x15},
        {"anisotropic, shrunk evenly: trilinear", 8, 0, 0, F::Isotropic, 0x15},
        {"linear, shrunk evenly: trilinear", 7, 0, 0, F::Isotropic, 0x15},
        {"point, shrunk evenly: point", 0, 0, 0, F::Isotropic, 0x0},
        {"anisotropic, texel for pixel: point", 8, 0, 0, F::TexelForPixel, 0x0},
        {"anisotropic, halved along an axis: linear at level 0", 8, 0, 0, F::HalvedVertically, 0x14},
        {"linear, halved along an axis stays", 7, 0, 0, F::HalvedVertically, 0x15},
        {"a LOD bias keeps the filter, halved", 8, 0.5f, 0, F::HalvedVertically, 0x55},
        {"linear, unminified: linear", 7, 0, 0, F::Unminified, 0x15},
        {"linear, texel for pixel: point", 7, 0, 0, F::TexelForPixel, 0x0},
        {"anisotropic with comparison stays", 17, 0, 0, F::TexelForPixel, 0x155},
        {"a LOD bias keeps the filter", 8, -0.25f, 0, F::Unminified, 0x55},
        {"a LOD bias keeps the filter, shrunk", 8, 0.5f, 0, F::Isotropic, 0x55},
        {"a minimum LOD keeps the filter", 8, 0, 1, F::TexelForPixel, 0x55},
    };
    for (const TFilterCase& f : filters) {
        SCOPED_TRACE(f.Name);
        P.TexFilter[0] = f.Filter;
        TMirevo_MaskConfiguration M{};
        M.MipLODBias = f.Bias;
        M.MinLOD = f.MinLod;
        M.MaxLOD = f.MinLod > 0 ? 4.0f : 0.0f;
        EXPECT_EQ(int32_t(QMX_ImageObjectSamplerDesc(P, M, 0, f.Footprint).Filter), f.EFilter);
    }
}

namespace {

// One 3D pass sampling the image at twice its width (u 0..2): the right half
// shows what the stage's addressing makes of coordinates beyond the picture.
const char* const cSamplerEffect =
    "#include \"Sampler.hlsl\"\n"
    "technique Sampler\n"
    "pass Mesh\n"
    "ZEL_Pass_3D\n"
    "VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
    "PixelShader = compile ps_5_1 PS_Twice();\n";
const char* const cSamplerShaders =
    "#include \"mirevo_Objects.hlsli\"\n"
    "float4 PS_Twice(TObjectPixel In) : SV_Target {\n"
    "    return float4(ObjectTexture(Obj.iTexIndex_Image, In.Tex * float2(2.0, 1.0)).rgb, 1.0);\n"
    "}\n";

// Two quad passes: the first writes red into shader render target 1 as an
// unordered-access view (its own target 0 gets nothing), the second shows
// render target 1 (texture table place 11: after the ten stages and target 0).
const char* const cUAVEffect =
    "#include \"UAV.hlsl\"\n"
    "technique UAV\n"
    "pass Write\n"
    "ZEL_Pass_SetRT: 0\n"
    "ZEL_Pass_SetUAV: 1\n"
    "VertexShader = compile vs_5_1 VS_Quad();\n"
    "PixelShader = compile ps_5_1 PS_WriteUAV();\n"
    "pass Show\n"
    "VertexShader = compile vs_5_1 VS_Quad();\n"
    "PixelShader = compile ps_5_1 PS_ShowTarget1();\n";
const char* const cUAVShaders =
    "#include \"mirevo_Objects.hlsli\"\n"
    "RWTexture2D<float4> PassUAVs[2] : register(u0);\n"
    "TObjectPixel VS_Quad(TObjectVertex In) {\n"
    "    TObjectPixel Out;\n"
    "    Out.Pos = float4(In.Pos.xy, 0.5, 1.0);\n"
    "    Out.Normal = In.Normal;\n"
    "    Out.Tex = In.Tex0;\n"
    "    Out.MaskTex = In.Tex1;\n"
    "    return Out;\n"
    "}\n"
    "float4 PS_WriteUAV(TObjectPixel In) : SV_Target {\n"
    "    PassUAVs[1][uint2(In.Pos.xy)] = float4(1.0, 0.0, 0.0, 1.0);\n"
    "    return float4(0.0, 0.0, 0.0, 0.0);\n"
    "}\n"
    "float4 PS_ShowTarget1(TObjectPixel In) : SV_Target { return ObjectTexture(11, In.Tex); }\n";

}  // namespace

// The stage's filter and addressing reach the technique's sampler: point
// filtering shows only the picture's two colours, linear filtering blends
// them at their edge; beyond the picture wrapping repeats it, clamping
// stretches its last column and the border shows the mask configuration's
// border colour.
TEST_F(SceneImageGpuTest, TheStagesFilterAndAddressingReachTheTechniquesSampler) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    const QString effect = WriteEffectFiles(QStringLiteral("Sampler"), cSamplerEffect, cSamplerShaders);
    ASSERT_FALSE(effect.isEmpty());
    // Left half black, right half white.
    QImage picture(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) picture.setPixel(x, y, x < 8 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("Halves")), 1, 1.0f);
    v.ShaderFile = effect;
    v.ShaderTechniqueToUse = QStringLiteral("Sampler");
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    struct TCase {
        const char* Name;
        int32_t Filter, Address;
        bool Blended;              // grey pixels where the halves meet
        int RightBlack, RightRed;  // of the right half's 2048 pixels
    };
    // A 64 x 64 head: two pixels per texel across, four down.
    const uint32_t W = 64;
    const TCase cases[] = {
        {"point, clamp: the white column stretched", 0, 2, false, 0, 0},
        {"linear, clamp: grey where the halves meet", 7, 2, true, 0, 0},
        {"point, wrap: the picture again", 0, 0, false, 1024, 0},
        {"point, border: the border colour", 0, 3, false, 0, 2048},
    };
    FObjectStatus.S.FadeParametersStatus.MaskConfig[0].BorderColor[0] = 1.0f;
    FObjectStatus.S.FadeParametersStatus.MaskConfig[0].BorderColor[3] = 1.0f;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TQMX_SetParametersStatus& sp = FObjectStatus.S.SetParametersStatus;
        sp = sceneImageDefaultBlend();
        sp.TexFilter[0] = c.Filter;
        sp.TexAddressU[0] = sp.TexAddressV[0] = c.Address;
        std::vector<uint8_t> p;
        int drawn = 0;
        ASSERT_TRUE(DrawUntilTechniqueDrawn(*image, W, W, drawn, p));
        int grey = 0, rightBlack = 0, rightRed = 0;
        for (uint32_t y = 0; y < W; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                const TSceneImagePixel px = sceneImagePixel(p, W, x, y);
                grey += px.G > 40 && px.G < 215 ? 1 : 0;
                if (x >= W / 2) {
                    rightBlack += px.R < 40 && px.G < 40 ? 1 : 0;
                    rightRed += px.R > 215 && px.G < 40 ? 1 : 0;
                }
            }
        if (c.Blended)
            EXPECT_GE(grey, 64);
        else
            EXPECT_EQ(grey, 0);
        EXPECT_NEAR(rightBlack, c.RightBlack, 128);
        EXPECT_NEAR(rightRed, c.RightRed, 128);
        if (c.Address == 3) EXPECT_TRUE(sceneImageWritePng(p, W, W, QStringLiteral("scene_object_sampler_border")));
    }
    image->UnloadObject(true);
}

// A pass writes a shader render target as an unordered-access view; the
// next pass reads what it wrote.
TEST_F(SceneImageGpuTest, APassWritesAShaderRenderTargetAsUnorderedAccessViewAndTheNextPassReadsIt) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    const QString effect = WriteEffectFiles(QStringLiteral("UAV"), cUAVEffect, cUAVShaders);
    ASSERT_FALSE(effect.isEmpty());
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(0, 0, 255));
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("Blue")), 1, 1.0f);
    v.ShaderFile = effect;
    v.ShaderTechniqueToUse = QStringLiteral("UAV");
    v.ShaderRendertargetData.SizeType = rttstManual;
    v.ShaderRendertargetData.SizeX = v.ShaderRendertargetData.SizeY = 16;
    FObjectStatus.S.SetParametersStatus = sceneImageDefaultBlend();
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    ASSERT_EQ(image->FShaderRendertarget_Texture.size(), 2u);
    ASSERT_NE(image->FShaderRendertarget_Texture[1], nullptr);
    EXPECT_TRUE(image->FShaderRendertarget_Texture[1]->Texture12->GPUResource_Desc.Flags &
                GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    std::vector<uint8_t> p;
    int drawn = 0;
    ASSERT_TRUE(DrawUntilTechniqueDrawn(*image, 16, 16, drawn, p));
    EXPECT_TRUE(sceneImageWritePng(p, 16, 16, QStringLiteral("scene_object_uav")));
    // The object's quad covers the middle of the head: red there (what the
    // first pass wrote), the head's black around it.
    int red = 0, black = 0;
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const TSceneImagePixel px = sceneImagePixel(p, 16, x, y);
            const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;
            red += inside && px.R > 215 && px.G < 40 && px.B < 40 ? 1 : 0;
            black += !inside && px.R < 40 && px.G < 40 && px.B < 40 ? 1 : 0;
        }
    EXPECT_EQ(red, 64);
    EXPECT_EQ(black, 256 - 64);
    // The target's place of unordered-access views holds a view of nothing
    // again after the pass.
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = image->DescriptorHeap(TQMX_D3D_Image::dhsGPU_CBV_SRV_UAV);
    const auto* slot = reinterpret_cast<const TGpuDescriptorSlot*>(
        range->DescriptorHandle(Renderer->D3D12_RootSignature_Objects_Graphics_Offset_UAV_ShaderRendertargets() + 1)
            .ptr);
    EXPECT_EQ(slot->Resource, nullptr);
    image->UnloadObject(true);
}

namespace {

// The mesh pass keeps its depth buffer at depth slot 0; the quad pass after
// it shows that depth pixel for pixel over the whole head (red: as the pass
// before's, green: through slot 0).
const char* const cDepthReadEffect =
    "#include \"DepthRead.hlsl\"\n"
    "technique DepthRead\n"
    "pass Mesh\n"
    "ZEL_Pass_3D\n"
    "ZEL_Pass_SetRT: 0\n"
    "ZEL_Pass_KeepDepthBufferAtSlot: 0\n"
    "VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
    "PixelShader = compile ps_5_1 PS_Green();\n"
    "pass Show\n"
    "VertexShader = compile vs_5_1 VS_Whole();\n"
    "PixelShader = compile ps_5_1 PS_Depth();\n";
const char* const cDepthReadShaders =
    "#include \"mirevo_Objects.hlsli\"\n"
    "float4 PS_Green(TObjectPixel In) : SV_Target { return float4(0.0, 1.0, 0.0, 1.0); }\n"
    "TObjectPixel VS_Whole(TObjectVertex In) {\n"
    "    TObjectPixel Out;\n"
    "    Out.Pos = float4(In.Pos.xy * 8.0, 0.5, 1.0);\n"
    "    Out.Normal = In.Normal;\n"
    "    Out.Tex = In.Tex0;\n"
    "    Out.MaskTex = In.Tex1;\n"
    "    return Out;\n"
    "}\n"
    "float4 PS_Depth(TObjectPixel In) : SV_Target {\n"
    "    const float2 tex = In.Pos.xy / Obj.sViewportRect.zw;\n"
    "    const float before = ObjectTexture(Obj.iTexIndex_RenderTargetDepth_PassBefore, tex).r;\n"
    "    const float slot = ObjectTexture(Obj.iTexIndex_RenderTargetDepth_Slot.x, tex).r;\n"
    "    return float4(before, slot, 0.0, 1.0);\n"
    "}\n";

}  // namespace

// A pass reads the depth buffer the pass before drew into, as the pass
// before's depth and through the depth slot it was kept at: the image's
// depth where it lies, the cleared depth (1) around it.
TEST_F(SceneImageGpuTest, APassReadsTheDepthBufferThePassBeforeDrewIntoAsTexture) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    const QString effect = WriteEffectFiles(QStringLiteral("DepthRead"), cDepthReadEffect, cDepthReadShaders);
    ASSERT_FALSE(effect.isEmpty());
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(0, 0, 255));
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("Blue")), 1, 1.0f);
    v.ShaderFile = effect;
    v.ShaderTechniqueToUse = QStringLiteral("DepthRead");
    v.ShaderRendertargetData.SizeType = rttstManual;
    v.ShaderRendertargetData.SizeX = v.ShaderRendertargetData.SizeY = 32;
    // The image covers the middle half of the target.
    FObjectStatus.Actual_WorldMatrix = D3D_MatrixScaling(0.5f, 0.5f, 1.0f);
    TQMX_SetParametersStatus& sp = FObjectStatus.S.SetParametersStatus;
    sp = sceneImageDefaultBlend();
    sp.DepthTestEnabled = true;
    sp.DepthFunc = 4;
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    ASSERT_FALSE(image->FShaderRendertarget_Depthbuffer.empty());
    ASSERT_NE(image->FShaderRendertarget_Depthbuffer[0], nullptr);
    // The shaders read a float copy of the depth buffer.
    ASSERT_NE(image->FShaderRendertarget_Depthbuffer[0]->DepthTexture, nullptr);
    EXPECT_GE(image->FShaderRendertarget_Depthbuffer[0]->SRVTexIndexCB(), 0);
    std::vector<uint8_t> p;
    int drawn = 0;
    ASSERT_TRUE(DrawUntilTechniqueDrawn(*image, 32, 32, drawn, p));
    EXPECT_TRUE(sceneImageWritePng(p, 32, 32, QStringLiteral("scene_object_depth_read")));
    // The image plane lies at about 0.95 of the depth range.
    const TSceneImagePixel centre = sceneImagePixel(p, 32, 16, 16), corner = sceneImagePixel(p, 32, 2, 2);
    EXPECT_GT(centre.R, 150);
    EXPECT_LT(centre.R, 252);
    EXPECT_EQ(centre.G, centre.R);
    EXPECT_EQ(corner.R, 255);
    EXPECT_EQ(corner.G, 255);

    // Depth buffers with a stencil keep no copy: said at the load, and the
    // passes read no depth.
    zeltest::LogCapture log;
    const DXGI_FORMAT depthFormat = RendererPeer::FD3D12_TextureFormat_DepthBuffer(*Renderer);
    RendererPeer::FD3D12_TextureFormat_DepthBuffer(*Renderer) = 45;
    v.ShaderRendertargetData.SizeX = 24;
    image->SetNext_Values(v);
    EXPECT_FALSE(image->LoadObject());
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    RendererPeer::FD3D12_TextureFormat_DepthBuffer(*Renderer) = depthFormat;
    ASSERT_NE(image->FShaderRendertarget_Depthbuffer[0], nullptr);
    EXPECT_EQ(image->FShaderRendertarget_Depthbuffer[0]->DepthTexture, nullptr);
    EXPECT_LT(image->FShaderRendertarget_Depthbuffer[0]->SRVTexIndexCB(), 0);
    EXPECT_GE(log.CountContaining(QStringLiteral("SRT_Depthbuffer[0] has no texture for the shaders (depth format")), 1)
        << log.Texts().join(u'\n').toStdString();
    image->UnloadObject(true);
}

TEST_F(SceneImageGpuTest, TheDefaultTechniqueDrawsWhatTheMeshPassDrawsWithMasksAndAlpha) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    QImage picture(32, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) picture.setPixel(x, y, qRgb(255, x * 8, y * 16));
    // Mask 1 keeps the left half, mask 2 the top half (transparent below).
    QImage left(16, 16, QImage::Format_ARGB32), top(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            left.setPixel(x, y, x < 8 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
            top.setPixel(x, y, y < 8 ? qRgba(255, 255, 255, 255) : qRgba(255, 255, 255, 0));
        }
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("Ramp")), 1, 2.0f);
    v.Image[1] = Bitmap(left, QStringLiteral("Left"));
    v.Image[2] = Bitmap(top, QStringLiteral("Top"));
    FObjectStatus.S.SetParametersStatus = sceneImageDefaultBlend();
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    const uint32_t W = 64, H = 32;
    int drawn = 0;
    const std::vector<uint8_t> mesh = DrawObject(W, H, 0.75f, drawn, 0.25f);
    ASSERT_EQ(drawn, 1);
    ASSERT_FALSE(image->FTechniqueDrawLogged.load());

    v.ShaderFile = QStringLiteral("mirevo__Default.v01.zelfx");
    v.ShaderTechniqueToUse = QStringLiteral("Default_Image");
    image->SetNext_Values(v);
    EXPECT_FALSE(image->LoadObject());
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    std::vector<uint8_t> technique;
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            technique = DrawObject(W, H, 0.75f, drawn, 0.25f);
            return image->FTechniqueDrawLogged.load();
        },
        60000));
    EXPECT_TRUE(sceneImageWritePng(technique, W, H, QStringLiteral("scene_object_default_technique")));
    // Place, colours, alpha and both masks as the mesh pass drew them.
    ASSERT_EQ(technique.size(), mesh.size());
    int differing = 0;
    for (size_t i = 0; i < mesh.size(); ++i) differing += std::abs(int(mesh[i]) - int(technique[i])) > 3 ? 1 : 0;
    EXPECT_EQ(differing, 0);
    EXPECT_GT(sceneImagePixel(technique, W, 12, 6).R, 150);
    EXPECT_LT(sceneImagePixel(technique, W, 52, 26).R, 80);

    // A tiled picture (eight tiles of 16): each tile from its own place of
    // the texture table, as the mesh pass draws it.
    QImage ramp(56, 28, QImage::Format_ARGB32);
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 56; ++x) ramp.setPixel(x, y, qRgb(x * 4, 255 - y * 8, 128));
    TQMX_D3D_ImageValues t = ValuesOf(Bitmap(ramp, QStringLiteral("TiledRamp")), 16, 2.0f);
    std::vector<uint8_t> tiled[2];
    for (int through = 0; through < 2; ++through) {
        if (through) {
            t.ShaderFile = v.ShaderFile;
            t.ShaderTechniqueToUse = v.ShaderTechniqueToUse;
        }
        image->SetNext_Values(t);
        EXPECT_FALSE(image->LoadObject());
        ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
        ASSERT_EQ(image->Image_TexturesCount(), 8);
        ASSERT_TRUE(zeltest::WaitUntil(
            [&] {
                tiled[through] = DrawObject(112, 56, 1.0f, drawn);
                return image->FTechniqueDrawLogged.load() == (through == 1);
            },
            60000));
    }
    int worst = 0;
    for (size_t i = 0; i < tiled[0].size(); ++i) worst = std::max(worst, std::abs(int(tiled[0][i]) - int(tiled[1][i])));
    EXPECT_LE(worst, 3);
}

// What an earlier object wrote into the head's depth counts for a later one
// only when the later one's draw may test it: a picture drawn through the
// default technique whose depth test is off or always passes does not; the
// same picture with a test that compares does, and so does one before its
// first draw through the technique (the built-in pass tests nearer or
// equal).
TEST_F(SceneImageGpuTest, OnlyADepthTestThatComparesMakesAnObjectReadTheDepthBeforeIt) {
    MakeTechniqueScene();
    ASSERT_FALSE(HasFatalFailure());
    TQMX_D3D_Image* image = Image();
    QImage picture(64, 32, QImage::Format_ARGB32);
    picture.fill(qRgb(40, 90, 200));
    TQMX_SetParametersStatus& P = FObjectStatus.S.SetParametersStatus;
    P.DepthTestEnabled = true;
    P.DepthFunc = 1;  // always
    EXPECT_TRUE(image->DrawMayTestDepth(FObjectStatus)) << "not loaded, nor drawn through the technique";
    LoadDrawnThroughTechnique(picture, QStringLiteral("Depth"), GPU_FORMAT_R8G8B8A8_UNORM);
    struct TCase {
        bool Enabled;
        int32_t Func;
        bool Tests;
    } const cases[] = {{false, 4, false}, {true, 1, false}, {true, 4, true}, {true, 2, true}};
    for (const TCase& c : cases) {
        P.DepthTestEnabled = c.Enabled;
        P.DepthFunc = c.Func;
        EXPECT_EQ(image->DrawMayTestDepth(FObjectStatus), c.Tests) << c.Enabled << " " << c.Func;
    }
    image->UnloadObject(true);
}

// While the loader holds a picture to load it, the render thread's look at
// whether its draw may test the depth reads nothing the load writes (its
// layout, say) and answers as for a picture not drawn yet: it may.
TEST_F(SceneImageGpuTest, WhetherALoadingPictureMayTestTheDepthIsAnsweredWithoutItsLoadersState) {
    MakeScene();
    QImage picture(40, 24, QImage::Format_ARGB32);
    picture.fill(qRgb(200, 40, 40));
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(ValuesOf(Bitmap(picture, QStringLiteral("Looked")), 16, 2.0f));
    // Relaxed on purpose: nothing here may order the two threads for the
    // race detector, only the picture's own locks.
    std::atomic<bool> loading{false}, stop{false};
    std::atomic<int> looks{0}, refused{0};
    std::thread render([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            const bool during = loading.load(std::memory_order_relaxed);
            const bool mayTest = image->DrawMayTestDepth(FObjectStatus);
            if (!during) continue;
            looks.fetch_add(1, std::memory_order_relaxed);
            if (!mayTest) refused.fetch_add(1, std::memory_order_relaxed);
        }
    });
    image->FLoadStepHook = [&](const char* Step) {
        if (std::string(Step) != "Content") return;
        loading.store(true, std::memory_order_relaxed);
        const QDeadlineTimer deadline(zeltest::SlowWorkMs(10000));
        while (looks.load(std::memory_order_relaxed) < 3 && !deadline.hasExpired()) std::this_thread::yield();
        loading.store(false, std::memory_order_relaxed);
    };
    const bool loaded = image->LoadObject();
    image->FLoadStepHook = nullptr;
    stop.store(true, std::memory_order_relaxed);
    render.join();
    ASSERT_TRUE(loaded) << image->LastLoadReport().toStdString();
    EXPECT_GE(looks.load(), 3);
    EXPECT_EQ(refused.load(), 0);
    image->UnloadObject(true);
}

namespace {
// A 64x32 picture whose texels all differ from each neighbour: a filter
// reaching past the texels a pixel covers shows.
QImage DetailPicture() {
    QImage picture(64, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            picture.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, ((x + y) % 2) * 255, (x * 5 + y * 53) % 256));
    return picture;
}
}  // namespace

// The default technique with the program's anisotropic filter: a picture
// drawn one texel a pixel shows its texels as they are (the point filter
// reads them), one drawn magnified reads as the linear filter reads it, and
// both read a smooth ramp as the anisotropic filter does (kept by a LOD
// bias).
TEST_F(SceneImageGpuTest, TheDefaultTechniqueReadsUnshrunkTilesWithTheCheaperFilterThatReadsTheSame) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    const QImage detail = DetailPicture();  // any blur shows
    QImage ramp(64, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) ramp.setPixel(x, y, qRgb(x * 4, 255 - y * 8, 128));
    TQMX_SetParametersStatus& sp = FObjectStatus.S.SetParametersStatus;
    sp = sceneImageDefaultBlend();
    sp.TexFilter[0] = 8;
    sp.MaxAnisotropy[0] = 16;
    TQMX_D3D_Image* image = Image();
    const auto load = [&](const QImage& Picture, const QString& Name) {
        TQMX_D3D_ImageValues v = ValuesOf(Bitmap(Picture, Name), 1, 2.0f);
        v.ShaderFile = QStringLiteral("mirevo__Default.v01.zelfx");
        v.ShaderTechniqueToUse = QStringLiteral("Default_Image");
        image->SetNext_Values(v);
        image->LoadObject();
        return image->LoadObject() || image->FObjectLoaded.load();
    };
    const auto draw = [&](uint32_t W, uint32_t H, float Bias) {
        FObjectStatus.S.FadeParametersStatus.MaskConfig[0].MipLODBias = Bias;
        image->FTechniqueDrawLogged.store(false);
        std::vector<uint8_t> p;
        int drawn = 0;
        EXPECT_TRUE(DrawUntilTechniqueDrawn(*image, W, H, drawn, p));
        return p;
    };
    const auto worst = [](const std::vector<uint8_t>& A, const std::vector<uint8_t>& B, uint32_t W, uint32_t H,
                          uint32_t Inset) {
        int most = 0;
        for (uint32_t y = Inset; y + Inset < H; ++y)
            for (uint32_t x = Inset; x + Inset < W; ++x)
                for (int c = 0; c < 3; ++c) {
                    const size_t i = (size_t(y) * W + x) * 4 + size_t(c);
                    most = std::max(most, std::abs(int(A[i]) - int(B[i])));
                }
        return most;
    };

    ASSERT_TRUE(load(detail, QStringLiteral("Detail"))) << image->LastLoadReport().toStdString();
    const std::vector<uint8_t> one = draw(64, 32, 0.0f);
    ASSERT_EQ(one.size(), size_t(64 * 32 * 4));
    EXPECT_TRUE(sceneImageWritePng(one, 64, 32, QStringLiteral("scene_object_texel_for_pixel")));
    std::vector<uint8_t> texels(one.size());
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb q = detail.pixel(x, y);
            const size_t i = (size_t(y) * 64 + size_t(x)) * 4;
            texels[i] = uint8_t(qRed(q));
            texels[i + 1] = uint8_t(qGreen(q));
            texels[i + 2] = uint8_t(qBlue(q));
        }
    EXPECT_LE(worst(one, texels, 64, 32, 0), 1);

    // Magnified three times, against the mesh pass (linear, no anisotropy):
    // the same within rounding, also where the texels differ most.
    const std::vector<uint8_t> magnified = draw(192, 96, 0.0f);
    EXPECT_TRUE(sceneImageWritePng(magnified, 192, 96, QStringLiteral("scene_object_magnified_linear")));
    TQMX_D3D_ImageValues plain = ValuesOf(Bitmap(detail, QStringLiteral("DetailMesh")), 1, 2.0f);
    image->SetNext_Values(plain);
    image->LoadObject();
    ASSERT_TRUE(image->LoadObject() || image->FObjectLoaded.load()) << image->LastLoadReport().toStdString();
    int drawn = 0;
    const std::vector<uint8_t> mesh = DrawObject(192, 96, 1.0f, drawn);
    ASSERT_EQ(drawn, 1);
    EXPECT_LE(worst(magnified, mesh, 192, 96, 0), 2);

    // A smooth ramp, one texel a pixel and magnified: the cheaper filter
    // reads what the anisotropic one reads (inside the edges, where the
    // anisotropic one reaches past the picture).
    ASSERT_TRUE(load(ramp, QStringLiteral("Ramp"))) << image->LastLoadReport().toStdString();
    for (const auto& [W, H] : {std::pair<uint32_t, uint32_t>{64, 32}, {128, 64}}) {
        SCOPED_TRACE(W);
        const std::vector<uint8_t> cheap = draw(W, H, 0.0f), anisotropic = draw(W, H, -1.0f / 256.0f);
        EXPECT_LE(worst(cheap, anisotropic, W, H, 3), 2);
    }
    image->UnloadObject(true);
}

// A picture drawn texel for pixel by the default technique is written
// without blending only when every pixel of it is opaque: an opaque one
// shows its texels bit for bit, and one translucent texel of another still
// lets the target's grey through, blended as before.
TEST_F(SceneImageGpuTest, OnlyAnOpaquePictureIsWrittenWithoutBlending) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    FObjectStatus.S.SetParametersStatus = sceneImageDefaultBlend();
    TQMX_D3D_Image* image = Image();
    for (const bool translucent : {false, true}) {
        SCOPED_TRACE(translucent ? "one translucent texel" : "opaque");
        QImage picture(64, 32, QImage::Format_ARGB32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) picture.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, 200, (x * 5) % 256));
        if (translucent) picture.setPixel(5, 7, qRgba(255, 0, 0, 128));
        TQMX_D3D_ImageValues v =
            ValuesOf(Bitmap(picture, translucent ? QStringLiteral("Translucent") : QStringLiteral("Opaque")), 1, 2.0f);
        v.ShaderFile = QStringLiteral("mirevo__Default.v01.zelfx");
        v.ShaderTechniqueToUse = QStringLiteral("Default_Image");
        image->SetNext_Values(v);
        image->LoadObject();
        ASSERT_TRUE(image->LoadObject() || image->FObjectLoaded.load()) << image->LastLoadReport().toStdString();
        EXPECT_EQ(image->TilesKnownOpaque(), !translucent);
        image->FTechniqueDrawLogged.store(false);
        std::vector<uint8_t> p;
        ASSERT_TRUE(zeltest::WaitUntil(
            [&] {
                int drawn = 0;
                p = DrawObject(64, 32, 1.0f, drawn, 0.5f);
                return image->FTechniqueDrawLogged.load();
            },
            60000));
        ASSERT_EQ(p.size(), size_t(64 * 32 * 4));
        int wrong = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                if (translucent && x == 5 && y == 7) continue;
                const QRgb q = picture.pixel(x, y);
                const TSceneImagePixel got = sceneImagePixel(p, 64, uint32_t(x), uint32_t(y));
                if (got.R != qRed(q) || got.G != qGreen(q) || got.B != qBlue(q)) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        if (translucent) {
            // Red at half weight over the grey (premultiplied): 255 * a + 128 * (1 - a).
            const TSceneImagePixel blended = sceneImagePixel(p, 64, 5, 7);
            EXPECT_NEAR(blended.R, 192, 2);
            EXPECT_NEAR(blended.G, 64, 2);
        }
    }
    image->UnloadObject(true);
}

namespace {
// A 64x32 opaque picture of varied colours, every texel another than its
// neighbours.
QImage OpaquePatternPicture() {
    QImage picture(64, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) picture.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, ((x + y) % 2) * 255, y * 8));
    return picture;
}
}  // namespace

// An opaque picture drawn texel for pixel in its own colours into a head of
// its texels' format is copied there: the same bytes as the draw into a head
// of another format (which draws), and it covers that head again while its
// inputs stay. A colour or alpha below 1, a place off the pixel grid or a
// translucent texel still draw, into both heads alike, and cover nothing.
TEST_F(SceneImageGpuTest, AnOpaquePictureTexelForPixelIsCopiedWithTheBytesTheDrawWrites) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    FObjectStatus.S.SetParametersStatus = sceneImageDefaultBlend();
    TQMX_D3D_Image* image = Image();
    const QImage opaque = OpaquePatternPicture();
    QImage translucent = opaque;
    translucent.setPixel(9, 4, qRgba(255, 0, 0, 128));
    struct TCase {
        const char* Name;
        const QImage* Picture;
        TD3DCOLORVALUE Color;
        float Alpha, ShiftX;
        bool Copied;
    };
    const TCase cases[] = {
        {"opaque, its own colours", &opaque, {1, 1, 1, 1}, 1.0f, 0.0f, true},
        {"tinted", &opaque, {1, 0.5f, 1, 1}, 1.0f, 0.0f, false},
        {"alpha below 1", &opaque, {1, 1, 1, 1}, 0.75f, 0.0f, false},
        {"off the pixel grid", &opaque, {1, 1, 1, 1}, 1.0f, 0.013f, false},
        {"a translucent texel", &translucent, {1, 1, 1, 1}, 1.0f, 0.0f, false},
    };
    const QImage* loaded = nullptr;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (loaded != c.Picture) {
            TQMX_D3D_ImageValues v = ValuesOf(
                Bitmap(*c.Picture, c.Picture == &opaque ? QStringLiteral("Opaque") : QStringLiteral("Translucent")), 1,
                2.0f);
            v.ShaderFile = QStringLiteral("mirevo__Default.v01.zelfx");
            v.ShaderTechniqueToUse = QStringLiteral("Default_Image");
            image->SetNext_Values(v);
            image->LoadObject();
            ASSERT_TRUE(image->LoadObject() || image->FObjectLoaded.load()) << image->LastLoadReport().toStdString();
            loaded = c.Picture;
        }
        FObjectStatus.S.ObjectColor = c.Color;
        FObjectStatus.Actual_WorldMatrix = D3D_MatrixIdentity();
        FObjectStatus.Actual_WorldMatrix.m[3][0] = c.ShiftX;
        // The head of the tiles' format, then one of the other order.
        std::vector<uint8_t> own, other;
        image->FTechniqueDrawLogged.store(false);
        const uint32_t before = image->FTechniquePassesCopied.load();
        ASSERT_TRUE(zeltest::WaitUntil(
            [&] {
                int drawn = 0;
                own = DrawObject(64, 32, c.Alpha, drawn, 0.5f, true, 1, 0, GPU_FORMAT_B8G8R8A8_UNORM);
                return image->FTechniqueDrawLogged.load();
            },
            60000));
        const uint32_t copied = image->FTechniquePassesCopied.load() - before;
        // A copy over the whole head covers it again with the same inputs
        // (what lies beneath is not seen), not a head of another size.
        int drawn = 0;
        for (const uint32_t W : {64u, 96u}) {
            bool covers = false;
            DrawObject(W, 32, c.Alpha, drawn, 0.5f, true, 0, 0, GPU_FORMAT_B8G8R8A8_UNORM,
                       [&](TQMX_ImageObjectDrawKit& Kit) { covers = FDrawer->CoversHeadAsBefore(Kit, 0, c.Alpha); });
            EXPECT_EQ(covers, c.Copied && W == 64) << W;
        }
        other = DrawObject(64, 32, c.Alpha, drawn, 0.5f);
        EXPECT_EQ(image->FTechniquePassesCopied.load() - before, copied);
        EXPECT_EQ(copied > 0, c.Copied);
        ASSERT_EQ(own.size(), size_t(64 * 32 * 4));
        ASSERT_EQ(other.size(), own.size());
        EXPECT_EQ(rendertest::PixelsDifferingAcrossByteOrder(own, other), 0);
        if (c.Copied) {
            for (size_t i = 0; i < own.size(); i += 4) std::swap(own[i], own[i + 2]);
            EXPECT_TRUE(sceneImageWritePng(own, 64, 32, QStringLiteral("scene_object_copied_texel_for_pixel")));
        }
    }
    image->UnloadObject(true);
}

// The default technique with the program's anisotropic filter: a picture
// shrunk the same along x and y reads as the trilinear filter reads it
// (what a GPU's anisotropic filter gives for a footprint as long as it is
// wide): shrunk to half, each pixel shows the mean of the 2 x 2 texels it
// covers, and no texel beyond them.
TEST_F(SceneImageGpuTest, TheDefaultTechniqueReadsEvenlyShrunkTilesAsTheTrilinearFilterDoes) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    const QImage detail = DetailPicture();
    TQMX_SetParametersStatus& sp = FObjectStatus.S.SetParametersStatus;
    sp = sceneImageDefaultBlend();
    sp.TexFilter[0] = 8;
    sp.MaxAnisotropy[0] = 16;
    TQMX_D3D_Image* image = Image();
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(detail, QStringLiteral("DetailShrunk")), 1, 2.0f);
    v.ShaderFile = QStringLiteral("mirevo__Default.v01.zelfx");
    v.ShaderTechniqueToUse = QStringLiteral("Default_Image");
    image->SetNext_Values(v);
    image->LoadObject();
    ASSERT_TRUE(image->LoadObject() || image->FObjectLoaded.load()) << image->LastLoadReport().toStdString();
    ASSERT_EQ(image->Image_TexturesCount(), 1);
    for (const int shrink : {2}) {
        const uint32_t W = 64 / uint32_t(shrink), H = 32 / uint32_t(shrink);
        image->FTechniqueDrawLogged.store(false);
        std::vector<uint8_t> p;
        int drawn = 0;
        ASSERT_TRUE(DrawUntilTechniqueDrawn(*image, W, H, drawn, p));
        ASSERT_EQ(p.size(), size_t(W) * H * 4);
        EXPECT_TRUE(sceneImageWritePng(p, W, H, QStringLiteral("scene_object_shrunk_trilinear")));
        int worst = 0;
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                int sum[3] = {0, 0, 0};
                for (int dy = 0; dy < shrink; ++dy)
                    for (int dx = 0; dx < shrink; ++dx) {
                        const QRgb q = detail.pixel(int(x) * shrink + dx, int(y) * shrink + dy);
                        sum[0] += qRed(q);
                        sum[1] += qGreen(q);
                        sum[2] += qBlue(q);
                    }
                for (int c = 0; c < 3; ++c) {
                    const double mean = double(sum[c]) / (shrink * shrink);
                    worst = std::max(worst, int(std::lround(std::abs(p[(size_t(y) * W + x) * 4 + size_t(c)] - mean))));
                }
            }
        EXPECT_LE(worst, 2);
    }
    image->UnloadObject(true);
}

// An opaque picture shown larger through a linear filter (each pixel a mean
// of texels), by the default technique or the built-in pass, is drawn
// without blending: over a black and over a white head it shows the same
// pixels. An alpha below 1, a translucent texel or a transparent border the
// technique's filter reaches at the edges keep the blend, and the head shows
// through (the built-in pass clamps, whatever the stages say).
TEST_F(SceneImageGpuTest, AnOpaquePictureShownFilteredIsDrawnWithoutBlending) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    TQMX_D3D_Image* image = Image();
    const QImage opaque = OpaquePatternPicture();
    QImage translucent = opaque;
    translucent.setPixel(9, 4, qRgba(255, 0, 0, 128));
    struct TCase {
        const char* Name;
        const QImage* Picture;
        float Alpha;
        int32_t Address;  // the stages' address list: 2 clamp, 3 border
        float BorderAlpha;
        bool Opaque, OpaqueBuiltIn;
    };
    const TCase cases[] = {
        {"opaque, clamped", &opaque, 1.0f, 2, 0.0f, true, true},
        {"opaque, an opaque black border", &opaque, 1.0f, 3, 1.0f, true, true},
        {"opaque, a transparent border", &opaque, 1.0f, 3, 0.0f, false, true},
        {"alpha below 1", &opaque, 0.75f, 2, 0.0f, false, false},
        {"a translucent texel", &translucent, 1.0f, 2, 0.0f, false, false},
    };
    for (const bool technique : {true, false}) {
        const QImage* loaded = nullptr;
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(technique ? "technique, " : "built-in pass, ") + c.Name);
            TQMX_SetParametersStatus& sp = FObjectStatus.S.SetParametersStatus;
            sp = sceneImageDefaultBlend();
            sp.TexAddressU[0] = sp.TexAddressV[0] = c.Address;
            float(&border)[4] = FObjectStatus.S.FadeParametersStatus.MaskConfig[0].BorderColor;
            border[0] = border[1] = border[2] = 0.0f;
            border[3] = c.BorderAlpha;
            if (loaded != c.Picture) {
                TQMX_D3D_ImageValues v = ValuesOf(
                    Bitmap(*c.Picture, c.Picture == &opaque ? QStringLiteral("Opaque") : QStringLiteral("Translucent")),
                    1, 2.0f);
                if (technique) {
                    v.ShaderFile = QStringLiteral("mirevo__Default.v01.zelfx");
                    v.ShaderTechniqueToUse = QStringLiteral("Default_Image");
                }
                image->SetNext_Values(v);
                image->LoadObject();
                ASSERT_TRUE(image->LoadObject() || image->FObjectLoaded.load())
                    << image->LastLoadReport().toStdString();
                loaded = c.Picture;
            }
            // Grown by 100 / 64 along both axes: no texel for pixel, no copy;
            // the edge pixels' samples reach half a texel beyond the picture.
            const uint32_t W = 100, H = 50;
            std::vector<uint8_t> overBlack, overWhite;
            image->FTechniqueDrawLogged.store(false);
            int drawn = 0;
            ASSERT_TRUE(zeltest::WaitUntil(
                [&] {
                    overBlack = DrawObject(W, H, c.Alpha, drawn, 0.0f);
                    return !technique || image->FTechniqueDrawLogged.load();
                },
                60000));
            const uint32_t before = image->FPassesDrawnOpaque.load();
            const uint32_t copied = image->FTechniquePassesCopied.load();
            overBlack = DrawObject(W, H, c.Alpha, drawn, 0.0f);
            overWhite = DrawObject(W, H, c.Alpha, drawn, 1.0f);
            const bool expected = technique ? c.Opaque : c.OpaqueBuiltIn;
            EXPECT_EQ(image->FPassesDrawnOpaque.load() - before, expected ? 2u : 0u);
            EXPECT_EQ(image->FTechniquePassesCopied.load(), copied);
            ASSERT_EQ(overBlack.size(), size_t(W) * H * 4);
            EXPECT_EQ(overBlack == overWhite, expected);
            if (technique && c.Opaque && c.Address == 2)
                EXPECT_TRUE(sceneImageWritePng(overWhite, W, H, QStringLiteral("scene_object_opaque_filtered")));
        }
    }
    image->UnloadObject(true);
}

// A picture and a mask level get the mip levels their counts ask for (0 the
// whole chain, never more than it has), the lower ones built from the first:
// shown at a quarter of its size the picture shows the mean of each 4 x 4
// texels (one level's bilinear read would show 2 x 2 of them).
TEST_F(SceneImageGpuTest, APictureAndAMaskGetTheMipLevelsTheirCountsAskForAndAShrunkPictureShowsThem) {
    MakeScene();
    const QImage detail = DetailPicture();
    TQMX_Bitmap* bitmap = Bitmap(detail, QStringLiteral("DetailMips"));
    FObjectStatus.S.SetParametersStatus = sceneImageDefaultBlend();
    QImage white(16, 16, QImage::Format_ARGB32);
    white.fill(qRgb(255, 255, 255));
    TQMX_Bitmap* mask = Bitmap(white, QStringLiteral("MaskMips"));
    TQMX_D3D_Image* image = Image();
    const auto load = [&](int32_t Asked, TQMX_Bitmap* Mask) {
        TQMX_D3D_ImageValues v = ValuesOf(bitmap, 1, 2.0f);
        v.ImageMipmapCount[0] = Asked;
        if (Mask) {
            v.Image[1] = Mask;
            v.ImageTextureSize_Square[1] = 1;
            v.ImageAspectRatio[1] = 1;
            v.ImageMipmapCount[1] = Asked;
        }
        image->SetNext_Values(v);
        image->LoadObject();
        return image->LoadObject() || image->FObjectLoaded.load();
    };
    // The views the mip generator writes through go back with their
    // textures: reloads keep the renderer's heap as full as one load.
    TQMX_HeapSlavesList& ranges = Renderer->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master()->FHeapSlavesList_InUse;
    int rangesOfOneLoad = -1;
    for (const auto& [asked, levels, maskLevels] :
         {std::tuple{1, 1, 1}, std::tuple{3, 3, 3}, std::tuple{20, 7, 5}, std::tuple{0, 7, 5}, std::tuple{0, 7, 5}}) {
        ASSERT_TRUE(load(asked, mask)) << image->LastLoadReport().toStdString();
        ASSERT_EQ(image->Image_TexturesCount(), 1);
        ASSERT_TRUE(image->LevelTexture(0) && image->MaskTexture(1));
        EXPECT_EQ(image->LevelTexture(0)->Texture12->GPUResource_Desc.MipLevels, levels) << asked;
        EXPECT_EQ(image->MaskTexture(1)->Texture12->GPUResource_Desc.MipLevels, maskLevels) << asked;
        if (asked != 1 && rangesOfOneLoad < 0) rangesOfOneLoad = ranges.Count();
        if (asked != 1) EXPECT_EQ(ranges.Count(), rangesOfOneLoad) << asked;
    }
    // More reloads than a fixed range of the renderer's would hold views for.
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(load(i % 2 == 0 ? 0 : 20, mask)) << i;
    EXPECT_EQ(ranges.Count(), rangesOfOneLoad);
    EXPECT_EQ(image->LevelTexture(0)->Texture12->GPUResource_Desc.MipLevels, 7);
    ASSERT_TRUE(load(0, nullptr)) << image->LastLoadReport().toStdString();
    for (const int shrink : {4, 8}) {
        const uint32_t W = 64 / uint32_t(shrink), H = 32 / uint32_t(shrink);
        int drawn = 0;
        const std::vector<uint8_t> p = DrawObject(W, H, 1.0f, drawn);
        ASSERT_EQ(drawn, 1);
        EXPECT_TRUE(sceneImageWritePng(p, W, H, QStringLiteral("scene_object_mipmapped_%1").arg(shrink)));
        int worst = 0;
        for (uint32_t y = 0; y < H; ++y)
            for (uint32_t x = 0; x < W; ++x) {
                int sum[3] = {0, 0, 0};
                for (int dy = 0; dy < shrink; ++dy)
                    for (int dx = 0; dx < shrink; ++dx) {
                        const QRgb q = detail.pixel(int(x) * shrink + dx, int(y) * shrink + dy);
                        sum[0] += qRed(q);
                        sum[1] += qGreen(q);
                        sum[2] += qBlue(q);
                    }
                for (int c = 0; c < 3; ++c) {
                    const double mean = double(sum[c]) / (shrink * shrink);
                    worst = std::max(worst, int(std::lround(std::abs(p[(size_t(y) * W + x) * 4 + size_t(c)] - mean))));
                }
            }
        EXPECT_LE(worst, 3) << shrink;
    }
    image->UnloadObject(true);
}

// The selection highlight: a frame two pixels wide inside the pixels the
// image covers, in the pulse's intensity, over the object's own draw; only
// while the object status display is on and the object's device is selected
// or picked.
TEST_F(SceneImageGpuTest, TheSelectionHighlightFramesASelectedOrPickedObjectOnlyWhileTheStatusDisplayIsOn) {
    MakeScene();
    QImage picture(32, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(0, 0, 255));
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(ValuesOf(Bitmap(picture, QStringLiteral("Blue")), 1, 2.0f));
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    // Half size in the middle of a 64 x 32 head: x 16..48, y 8..24.
    FObjectStatus.Actual_WorldMatrix = D3D_MatrixScaling(0.5f, 0.5f, 1);
    TQMX_D3D_Renderer& R = *Renderer;
    int32_t selection = 0;
    RendererPeer::EvObjectSelection(R) = [&selection](int32_t Address) { return Address == 8 ? selection : 0; };
    struct Case {
        const char* Name;
        bool Show;
        int32_t Selection;
        int32_t Picked;
        int64_t FrameBeginMS;
        int Frame;  // the frame's grey level, -1: no frame
    } cases[] = {
        {"status display off", false, 2, 8, 0, -1},
        {"not selected", true, 0, -1, 0, -1},
        {"another object picked", true, 0, 9, 0, -1},
        {"selected device, pulse at its middle", true, 2, -1, 0, 191},
        {"selected device, pulse at its top", true, 2, -1, 785, 255},
        {"track selected", true, 1, -1, 0, 128},
        {"picked", true, 0, 8, 0, 128},
    };
    const uint32_t W = 64, H = 32;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        R.SetObjectStatusShown(c.Show);
        selection = c.Selection;
        R.SetPickActualAddress(c.Picked);
        RendererPeer::FStatistics(R).RenderTime_FrameBegin.store(c.FrameBeginMS * 1000);
        int drawn = 0;
        const std::vector<uint8_t> p = DrawObject(W, H, 1.0f, drawn);
        EXPECT_EQ(drawn, 1);
        // Each edge at its outer and inner pixel.
        for (const auto& [x, y] : {std::pair{16u, 16u}, std::pair{17u, 16u}, std::pair{47u, 16u}, std::pair{46u, 16u},
                                   std::pair{32u, 8u}, std::pair{32u, 9u}, std::pair{32u, 23u}, std::pair{32u, 22u}}) {
            const TSceneImagePixel e = sceneImagePixel(p, W, x, y);
            if (c.Frame < 0) {
                EXPECT_EQ(e.R, 0) << x << "," << y;
                EXPECT_GT(e.B, 240) << x << "," << y;
            } else {
                EXPECT_NEAR(e.R, c.Frame, 2) << x << "," << y;
                EXPECT_NEAR(e.G, c.Frame, 2) << x << "," << y;
                EXPECT_NEAR(e.B, c.Frame, 2) << x << "," << y;
            }
        }
        // Inside and outside the frame the picture and the clear colour stay.
        const TSceneImagePixel inside = sceneImagePixel(p, W, 20, 12), outside = sceneImagePixel(p, W, 14, 16);
        EXPECT_EQ(inside.R, 0);
        EXPECT_GT(inside.B, 240);
        EXPECT_EQ(outside.R + outside.G + outside.B, 0);
        if (c.Show && c.Selection == 2 && c.FrameBeginMS == 0)
            EXPECT_TRUE(sceneImageWritePng(p, W, H, QStringLiteral("scene_object_selected")));
    }
    // A framed object and the one after it in the same head: the next draws
    // with its own pass again over the frame (the picture covers the frame
    // of the first; the second frames it anew).
    R.SetObjectStatusShown(true);
    selection = 1;
    R.SetPickActualAddress(-1);
    int drawn = 0;
    const std::vector<uint8_t> twice = DrawObject(W, H, 1.0f, drawn, 0, true, 2);
    EXPECT_EQ(drawn, 2);
    EXPECT_NEAR(sceneImagePixel(twice, W, 16, 16).R, 128, 2);
    EXPECT_GT(sceneImagePixel(twice, W, 20, 12).B, 240);
    R.SetObjectStatusShown(false);
    RendererPeer::EvObjectSelection(R) = nullptr;
}

// The key of what an image's draw reads: the same while nothing it draws by
// changes, another after each change, and none while its draw may come out
// otherwise by itself (a highlight, a technique not yet drawn through).
TEST_F(SceneImageGpuTest, TheStillKeyOfAnImageFollowsWhatItsDrawReads) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    QImage picture(32, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(0, 0, 255));
    TQMX_D3D_Image* image = Image();
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("Blue")), 1, 2.0f);
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    int drawn = 0;
    DrawObject(64, 32, 1.0f, drawn);
    ASSERT_EQ(drawn, 1);
    bool draws = false;
    const auto key = [&](float Alpha = 1.0f) -> std::optional<uint64_t> {
        uint64_t k = 0;
        if (!FDrawer->StillDrawKey(0, Alpha, k, draws)) return std::nullopt;
        return k;
    };
    const std::optional<uint64_t> first = key();
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(draws);
    EXPECT_EQ(key(), first) << "nothing changed";

    struct Change {
        const char* Name;
        std::function<void()> Apply, Undo;
    } changes[] = {
        {"place", [&] { FObjectStatus.Actual_WorldMatrix = D3D_MatrixScaling(0.5f, 0.5f, 1); },
         [&] { FObjectStatus.Actual_WorldMatrix = D3D_MatrixIdentity(); }},
        {"colour", [&] { FObjectStatus.S.ObjectColor.g = 0.5f; }, [&] { FObjectStatus.S.ObjectColor.g = 1; }},
        {"blend", [&] { FObjectStatus.S.SetParametersStatus.BS_RT_BlendDestFunc_RGB = 1; },
         [&] { FObjectStatus.S.SetParametersStatus.BS_RT_BlendDestFunc_RGB = 0; }},
        {"not drawn", [&] { FDrawer->DrawObject.store(false); }, [&] { FDrawer->DrawObject.store(true); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.Name);
        c.Apply();
        const std::optional<uint64_t> changed = key();
        ASSERT_TRUE(changed.has_value());
        EXPECT_NE(changed, first);
        c.Undo();
        EXPECT_EQ(key(), first);
    }
    FObjectStatus.S.SetParametersStatus.SetParametersStatusChanged =
        !FObjectStatus.S.SetParametersStatus.SetParametersStatusChanged;
    EXPECT_EQ(key(), first) << "a change flag alone changes nothing drawn";
    EXPECT_NE(key(0.5f), first) << "alpha";

    // Selected or picked while the status display is on: its frame pulses.
    TQMX_D3D_Renderer& R = *Renderer;
    RendererPeer::EvObjectSelection(R) = [](int32_t Address) { return Address == 8 ? 1 : 0; };
    R.SetObjectStatusShown(true);
    EXPECT_FALSE(key().has_value());
    R.SetObjectStatusShown(false);
    EXPECT_EQ(key(), first);
    RendererPeer::EvObjectSelection(R) = nullptr;

    // Another picture: other tiles.
    QImage red(32, 16, QImage::Format_ARGB32);
    red.fill(qRgb(255, 0, 0));
    image->SetNext_Values(ValuesOf(Bitmap(red, QStringLiteral("Red")), 1, 2.0f));
    EXPECT_FALSE(image->LoadObject());
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    DrawObject(64, 32, 1.0f, drawn);
    const std::optional<uint64_t> reloaded = key();
    ASSERT_TRUE(reloaded.has_value());
    EXPECT_NE(reloaded, first);

    // The default technique: none until a draw went through it, then known.
    v.ShaderFile = QStringLiteral("mirevo__Default.v01.zelfx");
    v.ShaderTechniqueToUse = QStringLiteral("Default_Image");
    image->SetNext_Values(v);
    EXPECT_FALSE(image->LoadObject());
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    std::vector<uint8_t> through;
    ASSERT_TRUE(DrawUntilTechniqueDrawn(*image, 64, 32, drawn, through));
    EXPECT_TRUE(key().has_value());
    // A draw that fell back to the built-in pass (technique compiling, or
    // left out for a while) is followed by a draw, not by the still picture.
    image->FLastDrawThroughTechnique.store(false);
    EXPECT_FALSE(key().has_value());
    DrawObject(64, 32, 1.0f, drawn);
    EXPECT_TRUE(key().has_value());
}

// The frame follows an object drawn through its technique's passes as it
// follows the built-in pass.
TEST_F(SceneImageGpuTest, TheSelectionHighlightFramesAnObjectDrawnThroughItsTechnique) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    QImage picture(32, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(0, 0, 255));
    TQMX_D3D_ImageValues v = ValuesOf(Bitmap(picture, QStringLiteral("Blue")), 1, 2.0f);
    v.ShaderFile = QStringLiteral("mirevo__Default.v01.zelfx");
    v.ShaderTechniqueToUse = QStringLiteral("Default_Image");
    FObjectStatus.S.SetParametersStatus = sceneImageDefaultBlend();
    FObjectStatus.Actual_WorldMatrix = D3D_MatrixScaling(0.5f, 0.5f, 1);
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    TQMX_D3D_Renderer& R = *Renderer;
    R.SetObjectStatusShown(true);
    RendererPeer::EvObjectSelection(R) = [](int32_t Address) { return Address == 8 ? 1 : 0; };
    const uint32_t W = 64, H = 32;
    int drawn = 0;
    std::vector<uint8_t> p;
    ASSERT_TRUE(DrawUntilTechniqueDrawn(*image, W, H, drawn, p));
    RendererPeer::EvObjectSelection(R) = nullptr;
    EXPECT_EQ(drawn, 1);
    EXPECT_NEAR(sceneImagePixel(p, W, 16, 16).R, 128, 2);
    EXPECT_NEAR(sceneImagePixel(p, W, 32, 23).G, 128, 2);
    EXPECT_EQ(sceneImagePixel(p, W, 20, 12).R, 0);
    EXPECT_GT(sceneImagePixel(p, W, 20, 12).B, 240);
}

TEST(SelectionHighlight, TheCoveredRectangleIsClippedToTheHeadAndNeedsAVertexInFrontOfTheCamera) {
    // Orthographic: clip x and y as given, w 1 (or the vertex's z when a
    // perspective divide is asked for).
    TD3DXMATRIX ortho = D3D_MatrixIdentity();
    TD3DXMATRIX divide = D3D_MatrixIdentity();
    divide.m[2][3] = 1;
    divide.m[3][3] = 0;
    const TGpuViewport head{10, 0, 100, 50, 0, 1};
    const auto vertex = [](float X, float Y, float Z) {
        TQMX_3DMesh_Vertex_NTB v{};
        v.x = X;
        v.y = Y;
        v.z = Z;
        return v;
    };
    struct Case {
        const char* Name;
        std::vector<TQMX_3DMesh_Vertex_NTB> Vertices;
        const TD3DXMATRIX* M;
        bool Covered;
        float Rect[4];
    } cases[] = {
        {"inside", {vertex(-0.5f, 0.5f, 1), vertex(0.5f, -0.5f, 1)}, &ortho, true, {35, 13, 85, 38}},
        {"beyond the head's right and top", {vertex(0, 0, 1), vertex(3, 3, 1)}, &ortho, true, {60, 0, 110, 25}},
        {"entirely beside the head", {vertex(2, 0, 1), vertex(3, 0.5f, 1)}, &ortho, false, {}},
        {"behind the camera", {vertex(0, 0, -1), vertex(0.5f, 0.5f, -2)}, &divide, false, {}},
        {"one corner behind the camera is left out",
         {vertex(0.5f, 0.5f, 2), vertex(-0.5f, -0.5f, 1), vertex(9, 9, -1)},
         &divide,
         true,
         {35, 19, 73, 38}},
        {"no vertices", {}, &ortho, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        float rect[4] = {-1, -1, -1, -1};
        ASSERT_EQ(QMX_ProjectedPixelRect(c.Vertices.data(), c.Vertices.size(), *c.M, head, rect), c.Covered);
        if (c.Covered)
            for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rect[i], c.Rect[i]) << i;
    }
}

namespace {

TEST_F(SceneImageGpuTest, EachEyeOfTheHeadsetDrawsTheObjectThroughItsOwnProjectionAndTheHeadsPose) {
    QTemporaryDir presets;
    const QString presetsBefore = Path_Presets_Multihead;
    Path_Presets_Multihead = presets.path() + u'/';
    const auto restore = qScopeGuard([&] { Path_Presets_Multihead = presetsBefore; });
    // Eyes at the head's centre, each with half the scene camera's zoom and
    // its picture moved a quarter of the width off centre (left eye to the
    // left); the head half a unit to the right.
    TSceneFakeHeadset headset;
    ASSERT_TRUE(headset.Ready());
    TFakeOpenVRSetup& S = headset.Setup();
    S.EyeToHead[0] = S.EyeToHead[1] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    S.Projection[0] = {{{1, 0, 0.25f, 0}, {0, 2, 0, 0}, {0, 0, -1.001f, -0.1001f}, {0, 0, -1, 0}}};
    S.Projection[1] = {{{1, 0, -0.25f, 0}, {0, 2, 0, 0}, {0, 0, -1.001f, -0.1001f}, {0, 0, -1, 0}}};
    S.Poses[0].mDeviceToAbsoluteTracking = {{{1, 0, 0, 0.5f}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

    MakeScene(true);
    QImage picture(32, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) picture.setPixel(x, y, x < 16 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(ValuesOf(Bitmap(picture, QStringLiteral("Halves")), 1, 2.0f));
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    TQMX_MultiAdapterPresentationConfiguration_Preset* preset =
        Renderer->AdapterConfigurator()->CurrentPreset_Rendered();
    ASSERT_NE(preset, nullptr);
    preset->SetAdaptersCount(2);
    preset->SetNumHeads_Y(1);
    for (int head = 0; head < 2; ++head) {
        preset->SetOffset_ViewZoom(head, {1, 1});
        preset->SetOffset_ViewPlanePosition(head, {0, 0});
        preset->SetOffset_CamPosition(head, {0, 0, 0});
        preset->SetOffset_CamDirection(head, {0, 0, 0});
        preset->SetOffset_CamViewingAngle(head, 0);
    }
    TSceneFakeHeadset::MakeEyePreset(*preset);
    RendererPeer::FUseMultiheadMode(*Renderer).store(true);
    RendererPeer::FWindowedMultihead(*Renderer).store(true);
    ASSERT_TRUE(TSceneFakeHeadset::Start(*Renderer));
    FDrawer->Used_Scene_IsActive.store(true);

    // The picture spans x -1..1, y -0.5..0.5 at distance 2.0054 from the
    // camera. The head's pose moves it by -0.5; each eye's projection then
    // gives x / 2.0054 -+ 0.25 and y x 2 / 2.0054: rows 8..24, the left eye
    // red over x 0..16 and blue over 16..32, the right eye red over 16..32
    // and blue over 32..48 of 64.
    const uint32_t W = 64, H = 32;
    const char* expected[2] = {"RB--", "-RB-"};
    for (int head = 0; head < 2; ++head) {
        int drawn = 0;
        const std::vector<uint8_t> p = DrawObject(W, H, 1.0f, drawn, 0, true, 1, head);
        EXPECT_EQ(drawn, 1) << head;
        for (uint32_t column = 0; column < 4; ++column) {
            const TSceneImagePixel c = sceneImagePixel(p, W, 8 + 16 * column, 16);
            const char want = expected[head][column];
            EXPECT_NEAR(c.R, want == 'R' ? 255 : 0, 12) << "eye " << head << " column " << column;
            EXPECT_NEAR(c.B, want == 'B' ? 255 : 0, 12) << "eye " << head << " column " << column;
        }
        for (const uint32_t y : {4u, 28u}) {
            const TSceneImagePixel c = sceneImagePixel(p, W, head == 0 ? 8 : 24, y);
            EXPECT_EQ(c.R + c.G + c.B, 0) << "eye " << head << " row " << y;
        }
        EXPECT_TRUE(sceneImageWritePng(
            p, W, H,
            head == 0 ? QStringLiteral("scene_object_headset_left") : QStringLiteral("scene_object_headset_right")));
    }
    // The bridge goes before its runtime.
    RendererPeer::FZEL_OpenVR_Manager(*Renderer).reset();
}

}  // namespace

namespace {

// A technique of ray-traced passes only.
const char* const cRayOnlyEffect =
    "#include \"RayOnly.hlsl\"\n"
    "technique RayOnly\n"
    "pass Ray\n"
    "ZEL_Pass_DXR_MaxRecursionDepth: 1\n"
    "RayGenShader = compile rgen_6_3 RG();\n"
    "MissShader = compile rmiss_6_3 MS();\n"
    "ClosestHitShader = compile rchit_6_3 CH();\n";

}  // namespace

// An object connected to the scene of an object whose technique is
// ray-traced only draws nothing itself, but is prepared for the scene's
// rays; connected to a scene whose technique also rasterises, or once the
// scene's object is gone, it draws itself again.
TEST_F(SceneImageGpuTest, AnObjectOfARayTracedOnlySceneIsSeenOnlyThroughItsRays) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    ASSERT_TRUE(Renderer->DXR_Supported());
    constexpr uint32_t W = 32, H = 32;
    zeltest::LogCapture log;
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(255, 255, 255));
    TQMX_Bitmap* white = Bitmap(picture, QStringLiteral("White"));
    // Address 9, green through its technique, connected to 8.
    TMirevo_CompleteObjectDeviceStatus connectedStatus = FObjectStatus;
    connectedStatus.S.SetParametersStatus.ConnectedToScene = -1;
    auto connected = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), 9, &connectedStatus, &FSceneStatus);
    const auto dropConnected = qScopeGuard([&] { connected.reset(); });
    TQMX_D3D_ImageValues v = ValuesOf(white, 1, 1.0f);
    v.ShaderFile = WriteEffectFiles(QStringLiteral("Green"), cGreenEffect, cGreenShaders);
    v.ShaderTechniqueToUse = QStringLiteral("Green");
    TQMX_D3D_Image* other = connected->ScreenImage();
    other->SetNext_Values(v);
    ASSERT_TRUE(other->LoadObject()) << other->LastLoadReport().toStdString();
    const auto greenPixels = [&](int& Drawn) {
        std::swap(FDrawer, connected);
        const std::vector<uint8_t> p = DrawObject(W, H, 1.0f, Drawn);
        std::swap(FDrawer, connected);
        int n = 0;
        for (uint32_t i = 0; i < W * H; ++i) n += sceneImagePixel(p, W, i % W, i / W).G > 200;
        return n;
    };
    int drawn = 0;
    ASSERT_TRUE(
        zeltest::WaitUntil([&] { return greenPixels(drawn) > 16 && other->FTechniqueDrawLogged.load(); }, 60000))
        << log.Texts().join(u'\n').toStdString();

    TQMX_Object_Drawer* scene = FDrawer.get();
    TQMX_Object_Drawer* member = connected.get();
    QMX_DXR_SetDrawerAt(
        [=](int32_t Address) -> TQMX_Object_Drawer* { return Address == 8   ? scene
                                                             : Address == 9 ? member
                                                                            : nullptr; },
        this);
    const auto clear = qScopeGuard([this] { QMX_DXR_ClearDrawerAt(this); });
    struct Case {
        const char* Scene;
        const char* Effect;
        bool SeenThroughRays;
    };
    for (const Case& c : {Case{"RayOnly", cRayOnlyEffect, true}, Case{"RayScene", cRaySceneEffect64.c_str(), false}}) {
        SCOPED_TRACE(c.Scene);
        TQMX_D3D_ImageValues s = ValuesOf(white, 1, 1.0f);
        s.ShaderFile = WriteEffectFiles(QString::fromLatin1(c.Scene), c.Effect, zeltest::cRaySceneShaders);
        s.ShaderTechniqueToUse = QString::fromLatin1(c.Scene);
        Image()->SetNext_Values(s);
        ASSERT_TRUE(Image()->LoadObject())
            << Image()->LastLoadReport().toStdString() << log.Texts().join(u'\n').toStdString();
        ASSERT_TRUE(zeltest::WaitUntil([&] { return Image()->ShaderUsesRayTracing(); }, 60000));
        EXPECT_EQ(Image()->ShaderIsRayTracedExclusive(), c.SeenThroughRays);
        other->FPreparedForDrawing.store(false);
        const int green = greenPixels(drawn);
        EXPECT_EQ(drawn, c.SeenThroughRays ? 0 : 1);
        EXPECT_EQ(green == 0, c.SeenThroughRays) << green;
        // Prepared all the same: the scene's rays find it.
        EXPECT_TRUE(other->FPreparedForDrawing.load());
        Image()->UnloadObject(true);
    }
    // The scene's object unloaded: it draws itself.
    EXPECT_GT(greenPixels(drawn), 16);
    EXPECT_EQ(drawn, 1);
    other->UnloadObject(true);
}

namespace {

// The ray-traced effect's shaders whose rays also write View (declared as
// Declaration after the output view) with the store Store after the output's.
std::string rayShadersAlsoWriting(std::string Shaders, const char* Declaration, const char* Store) {
    const std::string output = "layout(set = 1, binding = 64, rgba8) writeonly uniform image2D Output;\n";
    Shaders.insert(Shaders.find(output) + output.size(), Declaration);
    const std::string store = "    imageStore(Output, ivec2(gl_LaunchIDEXT.xy), Colour);\n";
    Shaders.insert(Shaders.find(store) + store.size(), Store);
    return Shaders;
}

// A scene on a device that traces rays, with the renderer's tools loaded.
class SceneRayViewGpuTest : public SceneImageGpuTest {
protected:
    void SetUp() override {
        SceneImageGpuTest::SetUp();
        QString tools;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
            << tools.toStdString();
        FToolsLoaded = true;
        MakeScene();
        ASSERT_TRUE(Renderer->DXR_Supported());
    }
    void TearDown() override {
        SceneImageGpuTest::TearDown();
        if (FToolsLoaded) ZEL_Renderer_Tools_Dll_Unload();
    }
    bool FToolsLoaded = false;
};

// The ray-traced effect whose rays also write the draw's motion-vector view
// (the third of the draw's views) green.
std::string rayMotionShaders() {
    return rayShadersAlsoWriting(zeltest::cRaySceneShaders,
                                 "layout(set = 1, binding = 66, rgba8) writeonly uniform image2D Motion;\n",
                                 "    imageStore(Motion, ivec2(gl_LaunchIDEXT.xy), vec4(0.0, 1.0, 0.0, 1.0));\n");
}

}  // namespace

// A ray-traced pass gets the draw's motion-vector buffer as its third view
// when that buffer allows unordered access and has the head's size; the
// buffer is back in its state afterwards. One that does not allow it is
// left alone (a null view).
TEST_F(SceneRayViewGpuTest, ARayTracedPassWritesTheDrawsMotionVectorBufferWhereItCan) {
    constexpr uint32_t W = 64, H = 64;
    zeltest::LogCapture log;
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(WhiteThroughEffect(QStringLiteral("RayScene"), cRaySceneEffect64, rayMotionShaders()));
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    TQMX_D3D_Renderer& R = *Renderer;
    const auto motionBuffer = [&](const char* Name, bool UAV) -> TQMX_Renderer_Texture& {
        Textures.push_back(std::make_unique<TQMX_Renderer_Texture>());
        TQMX_Renderer_Texture& t = *Textures.back();
        t.Prepare();
        TGpuResourceDesc desc =
            TGpuResourceDesc::Tex2D(GPU_FORMAT_R8G8B8A8_UNORM, W, H, 1, 1,
                                    GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET |
                                        (UAV ? GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS : GPU_RESOURCE_FLAG_NONE));
        const std::vector<uint8_t> zeros(size_t(W) * H * 4, 0);
        EXPECT_GE(R.D3D12_CreateOrUpdate_Texture_WaitFor(
                      QString::fromLatin1(Name), &t, desc, TGpuShaderResourceViewDesc{}, TGpuHeapType::Default,
                      R.D3D12_DescriptorHeap_CPU_CBV_SRV_UAV(), R.D3D12_DescriptorHeap_CPU_RTV_RTs(),
                      GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, R.D3D12_CommandManager_Copy(), zeros.data(),
                      zeros.size(), uint64_t(W) * 4),
                  0);
        return t;
    };
    for (const bool uav : {true, false}) {
        SCOPED_TRACE(uav ? "unordered access" : "no unordered access");
        TQMX_Renderer_Texture& motion = motionBuffer(uav ? "MotionUAV" : "Motion", uav);
        RendererPeer::Actual_MVBuffer(R) = &SurfaceOf(motion);
        const auto reset = qScopeGuard([&] { RendererPeer::Actual_MVBuffer(R) = nullptr; });
        const TGpuResourceStates before = motion.Texture12->GPUResource_State;
        int drawn = 0;
        std::vector<uint8_t> p;
        ASSERT_TRUE(zeltest::WaitUntil(
            [&] {
                std::atomic_ref<uint64_t>(FoundationPeer::RenderFrameNr(R)).fetch_add(1);
                p = DrawObject(W, H, 1.0f, drawn);
                return image->FTechniqueDrawLogged.load();
            },
            60000))
            << log.Texts().join(u'\n').toStdString();
        EXPECT_EQ(motion.Texture12->GPUResource_State, before);
        const std::vector<uint8_t> m = ReadBack(motion);
        int green = 0, untouched = 0;
        for (uint32_t i = 0; i < W * H; ++i) {
            const TSceneImagePixel c = sceneImagePixel(m, W, i % W, i / W);
            green += c.R == 0 && c.G == 255 && c.B == 0;
            untouched += c.R + c.G + c.B == 0;
        }
        EXPECT_EQ(green, uav ? int(W * H) : 0);
        EXPECT_EQ(untouched, uav ? 0 : int(W * H));
        // The traced picture still shows.
        EXPECT_GT(sceneImagePixel(p, W, W / 2, H / 2).R, 200);
    }
    EXPECT_EQ(log.CountContaining(QStringLiteral("left out")), 0) << log.Texts().join(u'\n').toStdString();
    image->UnloadObject(true);
}

namespace {

// A ray-traced pass that keeps its depth buffer at slot 0 and writes its
// depth from the rays (0.25 where they hit, 1 where they miss) into the
// draw's depth view (the second of the draw's views), then a pass that
// shows that depth in green.
const std::string cRayDepthEffect = std::string(
    "#include \"RayDepth.hlsl\"\n"
    "technique RayDepth\n"
    "ZEL_SRT_Size_Default: 64 64\n"
    "pass Ray\n"
    "ZEL_Pass_3D\n"
    "ZEL_Pass_KeepDepthBufferAtSlot: 0\n"
    "ZEL_Pass_DXR_MaxRecursionDepth: 1\n"
    "RayGenShader = compile rgen_6_3 RG();\n"
    "MissShader = compile rmiss_6_3 MS();\n"
    "ClosestHitShader = compile rchit_6_3 CH();\n"
    "pass Show\n"
    "VertexShader = compile vs_5_1 VS_Quad();\n"
    "PixelShader = compile ps_5_1 PS_Depth();\n");
std::string rayDepthShaders() {
    std::string s = zeltest::cRaySceneShaders;
    const std::string pixel = "#elif defined(ZEL_RAYTRACING_RG)\n";
    s.insert(s.find(pixel),
             "float4 PS_Depth(TObjectPixel In) : SV_Target {\n"
             "    return float4(0.0, ObjectTexture(Obj.iTexIndex_RenderTargetDepth_Slot.x, In.Tex).r, "
             "0.0, 1.0);\n"
             "}\n");
    return rayShadersAlsoWriting(
        s, "layout(set = 1, binding = 65, r32f) writeonly uniform image2D Depth;\n",
        "    imageStore(Depth, ivec2(gl_LaunchIDEXT.xy), vec4(Colour.r > 0.5 ? 0.25 : 1.0));\n");
}

}  // namespace

// A ray-traced pass writes the depth of its rays into the depth texture of
// the object's depth buffer it draws with, and the next pass reads it:
// where the rays hit the object (its traced target red) the shown depth is
// 0.25, where they missed 1, frame after frame; the depth texture is back
// in its state after the rays.
TEST_F(SceneRayViewGpuTest, ARayTracedPassWritesItsDepthForTheNextPass) {
    constexpr uint32_t W = 64, H = 64;
    zeltest::LogCapture log;
    FObjectStatus.Actual_WorldMatrix = D3D_MatrixScaling(0.5f, 0.5f, 1.0f);
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(WhiteThroughEffect(QStringLiteral("RayDepth"), cRayDepthEffect, rayDepthShaders()));
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    // The pass's depth buffer: the one kept at slot 0, readable and writable by the rays.
    ASSERT_EQ(image->FShaderRendertarget_SourceIndexSlot_DB[0], 1);
    ASSERT_EQ(image->FShaderRendertarget_Depthbuffer.size(), 2u);
    TQMX_Renderer_DepthStencilSurface* depth = image->FShaderRendertarget_Depthbuffer[1].get();
    ASSERT_TRUE(depth && depth->DepthTexture && depth->DepthTexture->Texture12);
    EXPECT_TRUE(depth->DepthTexture->Texture12->GPUResource_Desc.Flags & GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    int drawn = 0;
    std::vector<uint8_t> p;
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            std::atomic_ref<uint64_t>(FoundationPeer::RenderFrameNr(*Renderer)).fetch_add(1);
            p = DrawObject(W, H, 1.0f, drawn);
            return image->FTechniqueDrawLogged.load();
        },
        60000))
        << log.Texts().join(u'\n').toStdString();
    EXPECT_EQ(log.CountContaining(image->BasicObjectName() +
                                  QStringLiteral(".Draw: drawn through technique \"RayDepth\" (2 of 2 passes)")),
              1)
        << log.Texts().join(u'\n').toStdString();
    const TGpuResourceStates before = depth->DepthTexture->Texture12->GPUResource_State;
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        std::atomic_ref<uint64_t>(FoundationPeer::RenderFrameNr(*Renderer)).fetch_add(1);
        p = DrawObject(W, H, 1.0f, drawn);
        EXPECT_EQ(depth->DepthTexture->Texture12->GPUResource_State, before);
        ASSERT_FALSE(image->FShaderRendertarget_Texture.empty());
        TQMX_Renderer_Texture& traced = *image->FShaderRendertarget_Texture[0];
        const TGpuFormat format = traced.Texture12->GPUResource_Desc.Format;
        const std::vector<uint8_t> t = ReadBack(traced);
        int nearHit = 0, farMiss = 0, wrong = 0;
        for (uint32_t y = 1; y + 1 < H; ++y)
            for (uint32_t x = 1; x + 1 < W; ++x) {
                const int hit = tracedAt(t, format, W, x, y);
                bool inner = hit >= 0;
                for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}})
                    inner = inner && tracedAt(t, format, W, x + dx, y + dy) == hit;
                if (!inner) continue;
                const int g = sceneImagePixel(p, W, x, y).G;
                if (hit == 1 && std::abs(g - 64) <= 3)
                    ++nearHit;
                else if (hit == 0 && g >= 252)
                    ++farMiss;
                else
                    ++wrong;
            }
        EXPECT_GT(nearHit, 100);
        EXPECT_GT(farMiss, int(W * H) / 2);
        EXPECT_EQ(wrong, 0);
    }
    sceneImageWritePng(p, W, H, QStringLiteral("scene_traced_depth_shown"));
    EXPECT_EQ(log.CountContaining(QStringLiteral("left out")), 0) << log.Texts().join(u'\n').toStdString();
    EXPECT_EQ(sceneErrorLines(log.Texts()), 0) << log.Texts().join(u'\n').toStdString();
    image->UnloadObject(true);
}

// A picture shown at half its size along one axis and at its size along the
// other (a video in a quarter of a head of its own shape): the linear filter
// at level 0, taken for the anisotropic one, shows the mean of each pixel's
// two texels, as the anisotropic filter does.
TEST_F(SceneImageGpuTest, ThePictureHalvedVerticallyShowsWhatTheAnisotropicFilterShows) {
    QString tools;
    ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools))
        << tools.toStdString();
    const auto unloadTools = qScopeGuard([] { ZEL_Renderer_Tools_Dll_Unload(); });
    MakeScene();
    const QImage detail = DetailPicture();
    TQMX_SetParametersStatus& sp = FObjectStatus.S.SetParametersStatus;
    sp = sceneImageDefaultBlend();
    sp.TexFilter[0] = 8;
    sp.MaxAnisotropy[0] = 16;
    TQMX_D3D_Image* image = Image();
    struct TShape {
        const char* Name;
        uint32_t W, H;
        int Sx, Sy;
    };
    for (const TShape& shape : {TShape{"halved along y", 64, 16, 1, 2}}) {
        SCOPED_TRACE(shape.Name);
        const float aspect = float(shape.W) / float(shape.H);
        TQMX_D3D_ImageValues v = ValuesOf(Bitmap(detail, QString::fromLatin1(shape.Name)), 1, aspect);
        v.ImageAspectRatio[0] = aspect;
        v.ShaderFile = QStringLiteral("mirevo__Default.v01.zelfx");
        v.ShaderTechniqueToUse = QStringLiteral("Default_Image");
        image->SetNext_Values(v);
        image->LoadObject();
        ASSERT_TRUE(image->LoadObject() || image->FObjectLoaded.load()) << image->LastLoadReport().toStdString();
        ASSERT_EQ(image->Image_TexturesCount(), 1);
        // A LOD bias too small to move a level keeps the anisotropic filter.
        const auto draw = [&](float Bias) {
            FObjectStatus.S.FadeParametersStatus.MaskConfig[0].MipLODBias = Bias;
            image->FTechniqueDrawLogged.store(false);
            std::vector<uint8_t> p;
            int drawn = 0;
            EXPECT_TRUE(DrawUntilTechniqueDrawn(*image, shape.W, shape.H, drawn, p));
            return p;
        };
        const std::vector<uint8_t> cheap = draw(0.0f), anisotropic = draw(-1.0f / 256.0f);
        ASSERT_EQ(cheap.size(), size_t(shape.W) * shape.H * 4);
        ASSERT_EQ(anisotropic.size(), cheap.size());
        EXPECT_TRUE(sceneImageWritePng(
            cheap, shape.W, shape.H,
            QStringLiteral("scene_object_halved_") + QString::number(shape.Sx) + QString::number(shape.Sy)));
        int fromMean = 0, fromAnisotropic = 0;
        for (uint32_t y = 0; y < shape.H; ++y)
            for (uint32_t x = 0; x < shape.W; ++x) {
                const QRgb a = detail.pixel(int(x) * shape.Sx, int(y) * shape.Sy);
                const QRgb b = detail.pixel(int(x) * shape.Sx + shape.Sx - 1, int(y) * shape.Sy + shape.Sy - 1);
                const int mean[3] = {qRed(a) + qRed(b), qGreen(a) + qGreen(b), qBlue(a) + qBlue(b)};
                for (int c = 0; c < 3; ++c) {
                    const size_t i = (size_t(y) * shape.W + x) * 4 + size_t(c);
                    fromMean = std::max(fromMean, int(std::lround(std::abs(cheap[i] - mean[c] / 2.0))));
                    fromAnisotropic = std::max(fromAnisotropic, std::abs(int(cheap[i]) - int(anisotropic[i])));
                }
            }
        EXPECT_LE(fromMean, 1);
        EXPECT_LE(fromAnisotropic, 1);
    }
    FObjectStatus.S.FadeParametersStatus.MaskConfig[0].MipLODBias = 0.0f;
    image->UnloadObject(true);
}
