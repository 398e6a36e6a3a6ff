// Texture levels that are render targets: their size, the clear rule of the
// upkeep, the clears before the object's first draw of a frame, a technique
// drawing into the image's own target while its next pass shows it, and the
// mip chain built from what was drawn.
#include "renderer_core/RendererGpuFixture.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include "foundation/Global_DataFolders.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer_BaseShaders.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"

#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <atomic>

#include <algorithm>
#include <cstring>
#include <thread>
#include "support/RendererTestPeer.h"

namespace {

using namespace zelgpu;

struct TLevelTargetPixel {
    int R, G, B;
};
TLevelTargetPixel levelTargetPixel(const std::vector<uint8_t>& P, uint32_t W, uint32_t X, uint32_t Y) {
    const size_t i = (size_t(Y) * W + X) * 4;
    return {P[i], P[i + 1], P[i + 2]};
}

bool levelTargetWritePng(const std::vector<uint8_t>& P, uint32_t W, uint32_t H, const QString& Name) {
    QImage picture(int(W), int(H), QImage::Format_RGBA8888);
    for (uint32_t y = 0; y < H; ++y) std::memcpy(picture.scanLine(int(y)), P.data() + size_t(y) * W * 4, size_t(W) * 4);
    return picture.save(zeltest::screenshotPath(Name), "PNG");
}

class LevelTargetsGpuTest : public rendertest::RendererGpuTest {
protected:
    void SetUp() override {
        RendererGpuTest::SetUp();
        InitGlobals();
        CreateGlobalTextureCache();
        if (WithPresetManagers()) {
            FPresetsBefore = Path_Presets_Multihead;
            Path_Presets_Multihead = FDir.path() + u'/';
        }
        // The renderer's shader thread reads the tools' entry points: they
        // are loaded before it starts and unloaded after it ended.
        if (WithTools()) {
            QString tools;
            FToolsLoaded = ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools);
            ASSERT_TRUE(FToolsLoaded) << tools.toStdString();
        }
        MakeGpuRenderer(QString(), WithPresetManagers());
        GlobalRenderer.store(Renderer.get());
        FObjectStatus.Actual_WorldMatrix = D3D_MatrixIdentity();
        FSceneStatus.S.Camera.Camera.Pos = {0, 0, -2.0053904f};
        FSceneStatus.S.Camera.Camera_Matrix = D3D_MatrixIdentity();
        FSceneStatus.S.FadeParametersStatus = {28.0f, 0.1f, 100.0f};
        // Drawn in the picture's own colours.
        FObjectStatus.S.ObjectColor = {1, 1, 1, 1};
        FDrawer = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), 8, &FObjectStatus, &FSceneStatus);
    }
    void TearDown() override {
        FDrawer.reset();
        GlobalRenderer.store(nullptr);
        FreeGlobalTextureCache();
        rendertest::RendererGpuTest::TearDown();
        if (FToolsLoaded) ZEL_Renderer_Tools_Dll_Unload();
        if (WithPresetManagers()) Path_Presets_Multihead = FPresetsBefore;
    }
    virtual bool WithPresetManagers() const { return false; }
    // With the renderer tools (effect files compile).
    virtual bool WithTools() const { return false; }
    bool FToolsLoaded = false;
    QString FPresetsBefore;
    // A 16 x 16 render target at level 0 of an image of world aspect 1.
    static TQMX_D3D_ImageValues TargetValues() {
        TQMX_D3D_ImageValues v = EmptyImageValues;
        v.RenderTarget[0] = true;
        v.ImageRendertargetNonSquare_Width = v.ImageRendertargetNonSquare_Height = 16;
        v.ImageAspectRatio[0] = 1.0f;
        v.ImageWorldAspectRatio = 1.0f;
        v.NumSubQuadersPerTextureX = v.NumSubQuadersPerTextureY = 1;
        return v;
    }
    TQMX_D3D_Image* Image() const { return FDrawer->ScreenImage(); }
    // One frame: the object drawn into a cleared 16 x 16 head, read back.
    std::vector<uint8_t> DrawFrame(int& Drawn) {
        TQMX_D3D_Renderer& R = *Renderer;
        // The releaser thread reads the frame number while the test counts it.
        std::atomic_ref<uint64_t>(FoundationPeer::RenderFrameNr(R)).fetch_add(1);
        RendererPeer::FAspectRatio_Screen_Corrected(R) = 1.0f;
        RendererPeer::FViewPortScalingFactor(R) = 1.0f;
        FDrawer->DrawObject.store(true);
        FDrawer->ObjectFirstDrawAtRenderFrameNr.store(-1);
        FDrawer->PrepareCameraAndView(mvBothEyes, &FSceneStatus, false, 1, 1);
        FDrawer->PreparePerFrameData();
        TQMX_Renderer_Texture& target = MakeTexture("Head", 16, 16, {}, true);
        TQMX_Renderer_Surface& surface = SurfaceOf(target);
        TQMX_ImageObjectDrawKit kit;
        Drawn = 0;
        RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
            R.D3D12_ResourceBarrier(&L, target.Texture12.get(), 0, GPU_RESOURCE_STATE_RENDER_TARGET);
            const float clear[4] = {0, 0, 0, 1};
            L.CommandList->ClearRenderTargetView(target.RTVDescriptorHandle12, clear, 0, nullptr);
            L.SetViewport12(TGpuViewport{0, 0, 16, 16, 0, 1});
            const TGpuRect scissor{0, 0, 16, 16};
            L.CommandList->RSSetScissorRects(1, &scissor);
            TQMX_Renderer_Surface* before = R.ActualBackbuffer();
            FoundationPeer::Actual_Backbuffer(R) = &surface;
            if (kit.BeginHead(R) && FDrawer->DrawInHead(kit, 0, 1.0f)) Drawn = kit.DrawCount;
            FoundationPeer::Actual_Backbuffer(R) = before;
            R.D3D12_ResourceBarrier(&L, target.Texture12.get(), 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        });
        kit.Release(&R);
        return ReadBack(target);
    }
    // The RGBA bytes of one mip level of a texture.
    std::vector<uint8_t> ReadBackMip(TQMX_Renderer_Texture& T, uint32_t Mip) {
        TQMX_D3D_Renderer& R = *Renderer;
        TQMX_Renderer_D3D12_Resource& r = *T.Texture12;
        const TGpuResourceDesc desc = r.GPUResource->GetDesc();
        TGpuPlacedSubresourceFootprint fp;
        uint32_t rows = 0;
        uint64_t rowBytes = 0, total = 0;
        R.D3D12_Device()->GetCopyableFootprints(desc, Mip, 1, 0, &fp, &rows, &rowBytes, &total);
        TGpuResourcePtr buffer;
        TGpuHeapProperties heap;
        heap.Type = TGpuHeapType::Readback;
        EXPECT_EQ(R.D3D12_Device()->CreateCommittedResource(heap, 0, TGpuResourceDesc::Buffer(total),
                                                            GPU_RESOURCE_STATE_COPY_DEST, nullptr, buffer),
                  S_OK);
        RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
            R.D3D12_ResourceBarrier(&L, &r, 0, GPU_RESOURCE_STATE_COPY_SOURCE);
            TGpuTextureCopyLocation dst, src;
            dst.pResource = buffer.get();
            dst.Type = TGpuTextureCopyType::PlacedFootprint;
            dst.PlacedFootprint = fp;
            src.pResource = r.GPUResource.get();
            src.SubresourceIndex = Mip;
            L.CommandList->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
            R.D3D12_ResourceBarrier(&L, &r, 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        });
        std::vector<uint8_t> out;
        void* mapped = nullptr;
        EXPECT_EQ(buffer->Map(0, nullptr, &mapped), S_OK);
        for (uint32_t y = 0; y < rows; ++y) {
            const uint8_t* row = static_cast<const uint8_t*>(mapped) + fp.Offset + uint64_t(y) * fp.Footprint.RowPitch;
            out.insert(out.end(), row, row + rowBytes);
        }
        buffer->Unmap(0, nullptr);
        return out;
    }

    QTemporaryDir FDir;
    TMirevo_CompleteObjectDeviceStatus FObjectStatus{};
    TMirevo_CompleteSceneDeviceStatus FSceneStatus{};
    std::unique_ptr<TQMX_Object_Drawer> FDrawer;
};

// Pass 0 fills the image's own target with the mesh stretched over it (left
// half red, right half blue); pass 1 draws the mesh into the head with the
// image's texture, that target.
const char* const cOwnTargetEffect =
    "#include \"OwnTarget.hlsl\"\n"
    "technique OwnTarget\n"
    "pass Fill\n"
    "ZEL_Pass_SetRT: SRT_SlotIndex_ImageRT\n"
    "VertexShader = compile vs_5_1 VS_Quad();\n"
    "PixelShader = compile ps_5_1 PS_Halves();\n"
    "pass Show\n"
    "ZEL_Pass_3D\n"
    "VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
    "PixelShader = compile ps_5_1 PS_Image();\n";
const char* const cOwnTargetShaders =
    "#include \"mirevo_Objects.hlsli\"\n"
    "TObjectPixel VS_Quad(TObjectVertex In) {\n"
    "    TObjectPixel Out;\n"
    "    Out.Pos = float4(In.Pos.xy * 2.0, 0.5, 1.0);\n"
    "    Out.Normal = In.Normal;\n"
    "    Out.Tex = In.Tex0;\n"
    "    Out.MaskTex = In.Tex1;\n"
    "    return Out;\n"
    "}\n"
    "float4 PS_Halves(TObjectPixel In) : SV_Target {\n"
    "    return In.Pos.x < 8.0 ? float4(1, 0, 0, 1) : float4(0, 0, 1, 1);\n"
    "}\n"
    "float4 PS_Image(TObjectPixel In) : SV_Target { return ObjectTexture(Obj.iTexIndex_Image, In.Tex); }\n";

}  // namespace

TEST(LevelTargets, TheClearRuleClearsWhatIsStaleOrOfAnotherColourOnly) {
    const D3DCOLORVALUE green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    struct TCase {
        const char* Name;
        uint64_t Cleared, SetAsRT;
        D3DCOLORVALUE ClearedWith;
        bool Enabled;
        D3DCOLORVALUE Colour;
        bool Needs;
    };
    // The current frame is 10.
    const TCase cases[] = {
        {"never cleared", 0, 0, green, false, green, true},
        {"drawn in an earlier frame, clearing on", 5, 7, green, true, green, true},
        {"drawn in an earlier frame, clearing off: content kept", 5, 7, green, false, green, false},
        {"drawn in this frame", 5, 10, green, true, green, false},
        {"cleared after its last drawing", 8, 7, green, true, green, false},
        {"the clear colour changed, clearing off: cleared once", 8, 7, green, false, blue, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TQMX_Renderer_D3D12_Resource r;
        r.RenderFrameNr_Cleared = c.Cleared;
        r.RenderFrameNr_SetAsRT = c.SetAsRT;
        r.ColorValue_Cleared = c.ClearedWith;
        EXPECT_EQ(TQMX_D3D_Image::LevelTargetNeedsClear(r, c.Enabled, c.Colour, 10), c.Needs);
    }
}

TEST(LevelTargets, TheLevel0SizeFollowsTheValuesAndTheBackBuffer) {
    struct TCase {
        const char* Name;
        bool Default, Backbuffer, DefaultOfBackbuffer;
        float WorldAspect;
        int32_t W, H;
    };
    const TCase cases[] = {
        // 1920 x 960 for the world's 2:1, raised to the back buffer's height.
        {"default of the back buffer, wide", true, false, true, 2.0f, 2160, 1080},
        {"default of the back buffer, tall", true, false, true, 0.5f, 2160, 1080},
        {"default size of the settings", true, false, false, 2.0f, 1280, 720},
        {"the back buffer's size", false, true, false, 2.0f, 1920, 1080},
        {"a manual size", false, false, false, 2.0f, 300, 200},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TQMX_D3D_ImageValues v = EmptyImageValues;
        v.RenderTarget[0] = true;
        v.ImageRenderTarget_DefaultSize = c.Default;
        v.ImageRenderTarget_BackbufferSize = c.Backbuffer;
        v.ImageRendertargetNonSquare_Width = 300;
        v.ImageRendertargetNonSquare_Height = 200;
        v.ImageWorldAspectRatio = c.WorldAspect;
        int32_t w = 0, h = 0;
        TQMX_D3D_Image::RendertargetLevel0Size(v, 1920, 1080, c.DefaultOfBackbuffer, 1280, 720, w, h);
        EXPECT_EQ(w, c.W);
        EXPECT_EQ(h, c.H);
    }
}

// Without a technique the mesh pass shows the target as the upkeep left it:
// cleared with the draw's colour even while clearing is off, and cleared
// again when that colour changes. A target of the back buffer's size asks
// for a reload when the screen's size changes; a render-target mask takes
// the image's size when asked for; the unload releases the targets.
class LevelTargetsTechniqueGpuTest : public LevelTargetsGpuTest {
protected:
    bool WithTools() const override { return true; }
};

TEST_F(LevelTargetsGpuTest, TheTargetIsClearedWithTheDrawsColourBeforeTheObjectsFirstDrawOfTheFrame) {
    TQMX_D3D_ImageValues v = TargetValues();
    v.TextureFormat[0] = 28;
    v.RenderTarget_DepthBufferFormat[0] = 40;
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    EXPECT_TRUE(image->LastLoadReport().contains(QStringLiteral("Stage[0]: Rendertarget[16x16]")));
    ASSERT_NE(image->FImageOrMaskTextureRTSurface[0], nullptr);
    EXPECT_NE(image->FImageOrMaskTextureRTDepthBuffer[0], nullptr);
    EXPECT_EQ(image->FImageOrMaskTextureRTSurfaceMultiSampled[0], nullptr) << "the renderer does not multisample";
    EXPECT_EQ(image->FImageOrMaskTextureRTSurface[1], nullptr);

    FObjectStatus.S.SetParametersStatus.ClearRendertargetEnabled = false;
    FObjectStatus.S.DrawRenderTarget_Color = TD3DCOLORVALUE{0, 1, 0, 1};
    int drawn = 0;
    std::vector<uint8_t> p = DrawFrame(drawn);
    EXPECT_EQ(drawn, 1);
    TLevelTargetPixel c = levelTargetPixel(p, 16, 8, 8);
    EXPECT_LT(c.R, 40);
    EXPECT_GT(c.G, 200);
    const uint64_t cleared = image->FImageOrMaskTextureRTSurface[0]->RenderFrameNr_Cleared();
    EXPECT_EQ(cleared, Renderer->FrameNr());
    // Nothing changed: not cleared again.
    DrawFrame(drawn);
    EXPECT_EQ(image->FImageOrMaskTextureRTSurface[0]->RenderFrameNr_Cleared(), cleared);
    FObjectStatus.S.DrawRenderTarget_Color = TD3DCOLORVALUE{0, 0, 1, 1};
    p = DrawFrame(drawn);
    c = levelTargetPixel(p, 16, 8, 8);
    EXPECT_LT(c.G, 40);
    EXPECT_GT(c.B, 200);

    // A screen of another size: a manual size stays, the back buffer's is made anew.
    const QSize screen = RendererPeer::FResultingScreen_Size(*Renderer);
    RendererPeer::FResultingScreen_Size(*Renderer) = screen + QSize(8, 8);
    EXPECT_FALSE(image->Check_NeedsToReCreateRTsOfBackbufferSize());
    TQMX_D3D_ImageValues ofBackbuffer = v;
    ofBackbuffer.ImageRenderTarget_BackbufferSize = true;
    image->SetAssigned_Values(ofBackbuffer);
    EXPECT_TRUE(image->Check_NeedsToReCreateRTsOfBackbufferSize());
    RendererPeer::FResultingScreen_Size(*Renderer) = screen;
    EXPECT_FALSE(image->Check_NeedsToReCreateRTsOfBackbufferSize());
    // The render thread adjusts the viewports while the loader compares.
    {
        std::atomic<int> compared{0};
        std::thread render([&] {
            for (int i = 0; compared.load() < 100; ++i)
                RendererPeer::FResultingScreen_Size(*Renderer) = screen + QSize(i % 2 * 8, 0);
            RendererPeer::FResultingScreen_Size(*Renderer) = screen;
        });
        for (; compared.load() < 100; ++compared) image->Check_NeedsToReCreateRTsOfBackbufferSize();
        render.join();
    }
    EXPECT_FALSE(image->Check_NeedsToReCreateRTsOfBackbufferSize());

    v.RenderTarget[1] = true;
    v.MaskRenderTargetHasImageTexSize[0] = true;
    v.ImageTextureSize_Square[1] = 64;
    image->SetNext_Values(v);
    image->LoadObject();  // unloads first
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    ASSERT_NE(image->MaskTexture(1), nullptr);
    EXPECT_EQ(image->MaskTexture(1)->Texture12->GPUResource_Desc.Width, 16u);
    EXPECT_NE(image->FImageOrMaskTextureRTSurface[1], nullptr);
    image->UnloadObject(true);
    for (const auto& s : image->FImageOrMaskTextureRTSurface) EXPECT_EQ(s, nullptr);
    EXPECT_EQ(image->FImageOrMaskTextureRTDepthBuffer[0], nullptr);
}

// While the renderer multisamples, a level asking for MSAA gets a twin; a
// twin drawn into in the frame is resolved into the level before the object
// draws, one not drawn into is cleared with it. A change of the renderer's
// multisampling asks for the object's reload and ends its draw, whether the
// level has a twin or should have one.
TEST_F(LevelTargetsGpuTest, AMultisampledLevelIsResolvedWhenDrawnAndReloadsWhenTheMultisamplingChanges) {
    TQMX_D3D_Renderer& R = *Renderer;
    const auto multisample = [&R](uint32_t Count) {
        RendererPeer::FD3D12_MSAA_SampleCount_Used(R) = int32_t(Count);
        RendererPeer::FDXGI_SampleDesc_MSAA(R) = TGpuSampleDesc{Count, 0};
    };
    multisample(4);
    TQMX_D3D_ImageValues v = TargetValues();
    v.TextureFormat[0] = 28;
    v.RenderTarget_AntiAliasingType[0] = amt_MSAA;
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    TQMX_Renderer_Surface* twin = image->FImageOrMaskTextureRTSurfaceMultiSampled[0].get();
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(twin->Surface12->GPUResource_Desc.SampleDesc.Count, 4u);
    EXPECT_EQ(twin->NoMSAASurfacePtr, image->FImageOrMaskTextureRTSurface[0].get());

    // Another drawer fills the twin with red in the coming frame.
    RecordGraphics([&](TQMX_D3D12_Renderer_CommandList&) {
        R.D3D12_ClearRendertargetRect(twin, D3DCOLORVALUE{1, 0, 0, 1}, nullptr, R.D3D12_CommandManager_Graphics(),
                                      true);
    });
    twin->Surface12->RenderFrameNr_SetAsRT = R.FrameNr() + 1;
    FObjectStatus.S.DrawRenderTarget_Color = TD3DCOLORVALUE{0, 1, 0, 1};
    int drawn = 0;
    std::vector<uint8_t> p = DrawFrame(drawn);
    EXPECT_EQ(drawn, 1);
    TLevelTargetPixel c = levelTargetPixel(p, 16, 8, 8);
    EXPECT_GT(c.R, 250);
    EXPECT_LT(c.G, 5);
    // Not drawn into: cleared, twin and level, with the draw's colour.
    p = DrawFrame(drawn);
    c = levelTargetPixel(p, 16, 8, 8);
    EXPECT_LT(c.R, 5);
    EXPECT_GT(c.G, 250);

    zeltest::LogCapture log;
    for (const uint32_t count : {1u, 4u}) {
        SCOPED_TRACE(count);
        // With the twin made: a renderer that no longer multisamples; then
        // the other way round: a level without twin while the renderer
        // multisamples again.
        multisample(count);
        log.Clear();
        DrawFrame(drawn);
        EXPECT_EQ(drawn, 0);
        EXPECT_EQ(log.CountContaining(image->BasicObjectName() +
                                      QStringLiteral(".Draw: Force reloading(RT[0] antialiasing <> global setting)")),
                  1);
        EXPECT_TRUE(image->Can_UpdateObject(false));
        image->LoadObject();  // unloads first
        ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
        EXPECT_EQ(image->FImageOrMaskTextureRTSurfaceMultiSampled[0] != nullptr, count > 1);
        DrawFrame(drawn);
        EXPECT_EQ(drawn, 1) << "made for the renderer's setting";
        multisample(4);
    }
    multisample(1);
    image->UnloadObject(true);
}

// With a motion-blur format the image shows its accumulation: a frame's
// target weighted by one minus the blur factor over what it held (cleared
// with the target's first colour).
TEST_F(LevelTargetsGpuTest, AMotionBlurTargetShowsTheBlendOfEachFrameIntoItsAccumulation) {
    TQMX_D3D_ImageValues v = TargetValues();
    v.TextureFormat[0] = 28;
    v.RenderTarget_MotionBlurTextureFormat[0] = 28;
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    ASSERT_NE(image->FImageOrMaskTextureRTMotionBlurTexture[0], nullptr);
    EXPECT_EQ(image->UsedLevelTexture(0), image->FImageOrMaskTextureRTMotionBlurTexture[0].get());
    FObjectStatus.S.SetParametersStatus.ClearRendertargetEnabled = true;
    FObjectStatus.S.DrawRenderTarget_BlurFactor = 0.75f;
    FObjectStatus.S.DrawRenderTarget_Color = TD3DCOLORVALUE{0, 1, 0, 1};
    int drawn = 0;
    std::vector<uint8_t> p = DrawFrame(drawn);
    EXPECT_EQ(drawn, 1);
    TLevelTargetPixel c = levelTargetPixel(p, 16, 8, 8);
    EXPECT_GT(c.G, 250);
    // The target turns blue: a quarter of it over three quarters of green.
    FObjectStatus.S.DrawRenderTarget_Color = TD3DCOLORVALUE{0, 0, 1, 1};
    p = DrawFrame(drawn);
    c = levelTargetPixel(p, 16, 8, 8);
    EXPECT_NEAR(c.G, 191, 3);
    EXPECT_NEAR(c.B, 64, 3);
    p = DrawFrame(drawn);
    EXPECT_TRUE(levelTargetWritePng(p, 16, 16, QStringLiteral("scene_object_level_target_motion_blur")));
    c = levelTargetPixel(p, 16, 8, 8);
    EXPECT_NEAR(c.G, 143, 3);
    EXPECT_NEAR(c.B, 112, 3);
    EXPECT_TRUE(RendererPeer::STR_Rendertargets_Blurred(*Renderer).contains(QStringLiteral("8.0")));
    image->UnloadObject(true);
    EXPECT_EQ(image->FImageOrMaskTextureRTMotionBlurTexture[0], nullptr);
}

TEST_F(LevelTargetsTechniqueGpuTest, ATechniqueDrawsIntoTheImagesOwnTargetTheNextPassShowsItAndItsMipChainFollows) {
    ASSERT_NE(Renderer->ShaderManager(), nullptr);
    const QString effect = FDir.filePath(QStringLiteral("OwnTarget.zelfx"));
    for (const auto& [name, text] : {std::pair<QString, const char*>{effect, cOwnTargetEffect},
                                     {FDir.filePath(QStringLiteral("OwnTarget.hlsl")), cOwnTargetShaders}}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    ASSERT_TRUE(QFile::copy(QMX_BaseShaderFolder() + QStringLiteral("/mirevo_Objects.hlsli"),
                            FDir.filePath(QStringLiteral("mirevo_Objects.hlsli"))));
    TQMX_D3D_ImageValues v = TargetValues();
    v.TextureFormat[0] = 28;
    v.ImageMipmapCount[0] = 0;                 // the whole chain
    v.RenderTarget_DepthBufferFormat[0] = 40;  // the 3D pass into the target takes the level's depth buffer
    v.ShaderFile = effect;
    v.ShaderTechniqueToUse = QStringLiteral("OwnTarget");
    v.ShaderRendertargetData.SizeType = rttstManual;
    v.ShaderRendertargetData.SizeX = v.ShaderRendertargetData.SizeY = 16;
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    TQMX_Renderer_Texture* level0 = image->LevelTexture(0);
    ASSERT_NE(level0, nullptr);
    ASSERT_EQ(level0->Texture12->GPUResource_Desc.MipLevels, 5);
    FObjectStatus.S.SetParametersStatus.ClearRendertargetEnabled = true;

    std::vector<uint8_t> p;
    int drawn = 0;
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            p = DrawFrame(drawn);
            return image->FTechniqueDrawLogged.load();
        },
        60000));
    // A frame after the first through the technique: the upkeep cleared the
    // target drawn last frame, the passes drew it again.
    p = DrawFrame(drawn);
    EXPECT_EQ(drawn, 1);
    EXPECT_TRUE(levelTargetWritePng(p, 16, 16, QStringLiteral("scene_object_level_target")));
    EXPECT_EQ(image->FShaderPasses_RTs.NumErrors, 0);
    EXPECT_EQ(image->FShaderPasses_RTs.Passes[0].RendertargetSurface[0], image->FImageOrMaskTextureRTSurface[0].get());
    EXPECT_EQ(image->FShaderPasses_RTs.Passes[0].Depthbuffer, image->FImageOrMaskTextureRTDepthBuffer[0].get());
    EXPECT_EQ(image->FShaderPasses_RTs.Passes[0].Formats.DepthbufferFormat, 40);
    // The image fills the head.
    const TLevelTargetPixel left = levelTargetPixel(p, 16, 3, 8), right = levelTargetPixel(p, 16, 12, 8);
    EXPECT_GT(left.R, 200);
    EXPECT_LT(left.B, 40);
    EXPECT_LT(right.R, 40);
    EXPECT_GT(right.B, 200);
    EXPECT_EQ(image->FImageOrMaskTextureRTSurface[0]->RenderFrameNr_SetAsRT(), Renderer->FrameNr());

    // Mip 2 (4 x 4) keeps the halves; the last level (1 x 1) is their mean.
    const std::vector<uint8_t> mip2 = ReadBackMip(*level0, 2);
    ASSERT_EQ(mip2.size(), 4u * 4u * 4u);
    EXPECT_GT(levelTargetPixel(mip2, 4, 0, 1).R, 200);
    EXPECT_GT(levelTargetPixel(mip2, 4, 3, 2).B, 200);
    EXPECT_LT(levelTargetPixel(mip2, 4, 3, 2).R, 40);
    const std::vector<uint8_t> mip4 = ReadBackMip(*level0, 4);
    ASSERT_EQ(mip4.size(), 4u);
    EXPECT_NEAR(mip4[0], 128, 3);
    EXPECT_NEAR(mip4[2], 128, 3);
    image->UnloadObject(true);
}

namespace {

// Pass 0 draws into shader render target 0 and writes the image's own
// target as unordered-access view (left half green, right half red); pass 1
// shows the image's texture, that target. The view is the level's place in
// the objects' range of views (filled in by the test).
const char* const cLevelUAVEffect =
    "#include \"LevelUAV.hlsl\"\n"
    "technique LevelUAV\n"
    "pass Write\n"
    "ZEL_Pass_SetRT: 0\n"
    "ZEL_Pass_2D\n"
    "ZEL_Pass_SetAdditionalUAV: SRT_SlotIndex_ImageRT\n"
    "VertexShader = compile vs_5_1 VS_Quad();\n"
    "PixelShader = compile ps_5_1 PS_WriteLevel();\n"
    "pass Show\n"
    "ZEL_Pass_3D\n"
    "VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
    "PixelShader = compile ps_5_1 PS_Image();\n";
const char* const cLevelUAVShaders =
    "#include \"mirevo_Objects.hlsli\"\n"
    "RWTexture2D<float4> PassUAVs[%2] : register(u0);\n"
    "TObjectPixel VS_Quad(TObjectVertex In) {\n"
    "    TObjectPixel Out;\n"
    "    Out.Pos = float4(In.Pos.xy * 2.0, 0.5, 1.0);\n"
    "    Out.Normal = In.Normal;\n"
    "    Out.Tex = In.Tex0;\n"
    "    Out.MaskTex = In.Tex1;\n"
    "    return Out;\n"
    "}\n"
    "float4 PS_WriteLevel(TObjectPixel In) : SV_Target {\n"
    "    PassUAVs[%1][uint2(In.Pos.xy)] = In.Pos.x < 8.0 ? float4(0, 1, 0, 1) : float4(1, 0, 0, 1);\n"
    "    return float4(0, 0, 0, 0);\n"
    "}\n"
    "float4 PS_Image(TObjectPixel In) : SV_Target { return ObjectTexture(Obj.iTexIndex_Image, In.Tex); }\n";

}  // namespace

TEST_F(LevelTargetsTechniqueGpuTest, APassWritesTheImagesOwnTargetAsUnorderedAccessViewAndTheNextPassShowsIt) {
    ASSERT_NE(Renderer->ShaderManager(), nullptr);
    TQMX_D3D_Renderer& R = *Renderer;
    const int32_t uavBase = R.D3D12_RootSignature_Objects_Graphics_Offset_UAV_ShaderRendertargets();
    const uint32_t room = uint32_t(std::min<int64_t>(
        R.D3D12_MaxUAVs(), int64_t(R.D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures()) - uavBase));
    const int32_t place = TQMX_D3D_Image::LevelTargetUAVPlace(room, 0);
    ASSERT_GT(place, 0);
    const QString effect = FDir.filePath(QStringLiteral("LevelUAV.zelfx"));
    for (const auto& [name, text] : {std::pair<QString, QString>{effect, QString::fromUtf8(cLevelUAVEffect)},
                                     {FDir.filePath(QStringLiteral("LevelUAV.hlsl")),
                                      QString::fromUtf8(cLevelUAVShaders).arg(place).arg(place + 1)}}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    ASSERT_TRUE(QFile::copy(QMX_BaseShaderFolder() + QStringLiteral("/mirevo_Objects.hlsli"),
                            FDir.filePath(QStringLiteral("mirevo_Objects.hlsli"))));
    TQMX_D3D_ImageValues v = TargetValues();
    v.TextureFormat[0] = 28;
    v.ImageMipmapCount[0] = 1;
    v.ShaderFile = effect;
    v.ShaderTechniqueToUse = QStringLiteral("LevelUAV");
    v.ShaderRendertargetData.SizeType = rttstManual;
    v.ShaderRendertargetData.SizeX = v.ShaderRendertargetData.SizeY = 16;
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    TQMX_Renderer_Texture* level0 = image->LevelTexture(0);
    ASSERT_NE(level0, nullptr);
    // One mip level, still writable as unordered-access view.
    EXPECT_TRUE(level0->Texture12->GPUResource_Desc.Flags & GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);

    std::vector<uint8_t> p;
    int drawn = 0;
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            p = DrawFrame(drawn);
            return image->FTechniqueDrawLogged.load();
        },
        60000));
    p = DrawFrame(drawn);
    EXPECT_EQ(drawn, 1);
    EXPECT_TRUE(levelTargetWritePng(p, 16, 16, QStringLiteral("scene_object_level_target_uav")));
    const TLevelTargetPixel left = levelTargetPixel(p, 16, 3, 8), right = levelTargetPixel(p, 16, 12, 8);
    EXPECT_GT(left.G, 200);
    EXPECT_LT(left.R, 40);
    EXPECT_GT(right.R, 200);
    EXPECT_LT(right.G, 40);
    // The target itself holds what the pass wrote, and counts as drawn in the frame.
    const std::vector<uint8_t> written = ReadBackMip(*level0, 0);
    ASSERT_EQ(written.size(), 16u * 16u * 4u);
    EXPECT_GT(levelTargetPixel(written, 16, 0, 0).G, 200);
    EXPECT_GT(levelTargetPixel(written, 16, 15, 15).R, 200);
    EXPECT_EQ(image->FImageOrMaskTextureRTSurface[0]->RenderFrameNr_SetAsRT(), Renderer->FrameNr());
    // The shaders find shader render target 0's view at its array index.
    ASSERT_EQ(image->FShaderRendertarget_Texture.size(), 1u);
    EXPECT_TRUE(image->FShaderRendertarget_Texture[0]->Texture12->GPUResource_Desc.Flags &
                GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    EXPECT_EQ(image->FD3D12Obj_ConstantBuffer_Enhanced.iUAVIndex_SRT[0], 0);
    EXPECT_EQ(image->FD3D12Obj_ConstantBuffer_Enhanced.iUAVIndex_SRT[1], -1);
    // A view of nothing at the level's place again after the pass.
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = image->DescriptorHeap(TQMX_D3D_Image::dhsGPU_CBV_SRV_UAV);
    const auto* slot = reinterpret_cast<const TGpuDescriptorSlot*>(range->DescriptorHandle(uavBase + place).ptr);
    EXPECT_EQ(slot->Resource, nullptr);
    image->UnloadObject(true);
}

// The same pass with the target declared alone at its register: where the
// objects' layout gives the register a binding of its own the pass writes
// the target; where the device has no room for one the pass is refused with
// a line naming the shader's resource, and nothing is drawn with it.
TEST_F(LevelTargetsTechniqueGpuTest, APassDeclaringItsTargetAloneAtItsRegisterDrawsOrIsRefusedWithTheReason) {
    ASSERT_NE(Renderer->ShaderManager(), nullptr);
    TQMX_D3D_Renderer& R = *Renderer;
    const int32_t uavBase = R.D3D12_RootSignature_Objects_Graphics_Offset_UAV_ShaderRendertargets();
    const uint32_t room = uint32_t(std::min<int64_t>(
        R.D3D12_MaxUAVs(), int64_t(R.D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures()) - uavBase));
    const int32_t place = TQMX_D3D_Image::LevelTargetUAVPlace(room, 0);
    ASSERT_GT(place, 0);
    QString shaders = QString::fromUtf8(cLevelUAVShaders).arg(place).arg(place + 1);
    shaders.replace(QStringLiteral("RWTexture2D<float4> PassUAVs[%1] : register(u0);").arg(place + 1),
                    QStringLiteral("RWTexture2D<float4> LevelUAV : register(u%1);").arg(place));
    shaders.replace(QStringLiteral("PassUAVs[%1]").arg(place), QStringLiteral("LevelUAV"));
    ASSERT_TRUE(shaders.contains(QStringLiteral("LevelUAV[uint2")));
    const QString effect = FDir.filePath(QStringLiteral("LevelUAV.zelfx"));
    for (const auto& [name, text] : {std::pair<QString, QString>{effect, QString::fromUtf8(cLevelUAVEffect)},
                                     {FDir.filePath(QStringLiteral("LevelUAV.hlsl")), shaders}}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    ASSERT_TRUE(QFile::copy(QMX_BaseShaderFolder() + QStringLiteral("/mirevo_Objects.hlsli"),
                            FDir.filePath(QStringLiteral("mirevo_Objects.hlsli"))));
    zeltest::LogCapture log;
    TQMX_D3D_ImageValues v = TargetValues();
    v.TextureFormat[0] = 28;
    v.ImageMipmapCount[0] = 1;
    v.ShaderFile = effect;
    v.ShaderTechniqueToUse = QStringLiteral("LevelUAV");
    v.ShaderRendertargetData.SizeType = rttstManual;
    v.ShaderRendertargetData.SizeX = v.ShaderRendertargetData.SizeY = 16;
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    std::vector<uint8_t> p;
    int drawn = 0;
    const QString refusal = QStringLiteral("\"LevelUAV\" (set 0, binding %1) is not in the root signature")
                                .arg(zelgpu::GPU_BINDING_SHIFT_UAV + uint32_t(place));
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            p = DrawFrame(drawn);
            return image->FTechniqueDrawLogged.load() || zeltest::LogCapture::CountContaining(refusal) > 0;
        },
        60000))
        << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    if (zeltest::LogCapture::CountContaining(refusal) == 0) {
        p = DrawFrame(drawn);
        EXPECT_GT(levelTargetPixel(p, 16, 3, 8).G, 200);
        EXPECT_GT(levelTargetPixel(p, 16, 12, 8).R, 200);
    }
    image->UnloadObject(true);
}

// Shader masks that are render targets: textures of their own size (or,
// without one, level 0's), cleared to transparent black before the object's
// first draw, seen by the shaders after the three levels.
TEST_F(LevelTargetsGpuTest, RenderTargetShaderMasksTakeTheirSizeAndAreClearedBeforeTheFirstDraw) {
    TQMX_D3D_ImageValues v = TargetValues();
    TQMX_ShaderMaskData own;
    own.RenderTarget = true;
    own.ImageTextureSizeX = 8;
    own.ImageTextureSizeY = 4;
    own.Format = 28;
    TQMX_ShaderMaskData ofLevel0;
    ofLevel0.RenderTarget = true;
    TQMX_ShaderMaskData square;
    square.RenderTarget = true;
    square.ImageTextureSize_Square = 100;  // rounded down to 64
    square.ImageTextureSizeX = 8;          // its own size wins over the square
    square.ImageTextureSizeY = 2;
    v.ShaderMasks = {own, ofLevel0, square};
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    ASSERT_EQ(image->ShaderMaskTextures().size(), 3u);
    EXPECT_EQ(image->NumTextures(), 6);
    const std::pair<uint32_t, uint32_t> sizes[] = {{8, 4}, {16, 16}, {8, 2}};
    for (size_t k = 0; k < 3; ++k) {
        TQMX_Renderer_Texture* t = image->ShaderMaskTextures()[k].get();
        ASSERT_NE(t, nullptr) << k;
        EXPECT_EQ(t->Texture12->GPUResource_Desc.Width, sizes[k].first) << k;
        EXPECT_EQ(t->Texture12->GPUResource_Desc.Height, sizes[k].second) << k;
        EXPECT_TRUE(t->Texture12->GPUResource_Desc.Flags & GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET) << k;
        EXPECT_NE(t->RTVDescriptorHandle12.ptr, 0u) << k;
        EXPECT_EQ(t->RenderFrameNr_Cleared(), 0u) << k;
    }
    EXPECT_EQ(image->ShaderMaskTextures()[0]->Texture12->GPUResource_Desc.Format, 28);
    int drawn = 0;
    DrawFrame(drawn);
    EXPECT_EQ(drawn, 1);
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(image->ShaderMaskTextures()[k]->RenderFrameNr_Cleared(), Renderer->FrameNr()) << k;
    const std::vector<uint8_t> texels = ReadBackMip(*image->ShaderMaskTextures()[0], 0);
    ASSERT_EQ(texels.size(), 8u * 4u * 4u);
    EXPECT_TRUE(std::all_of(texels.begin(), texels.end(), [](uint8_t B) { return B == 0; }));
    // Cleared once: a later frame leaves them.
    const uint64_t cleared = Renderer->FrameNr();
    DrawFrame(drawn);
    EXPECT_EQ(image->ShaderMaskTextures()[1]->RenderFrameNr_Cleared(), cleared);
    image->UnloadObject(true);
}

// A target larger than the device takes is made at the device's largest
// side instead of refused: a square size rounded down to a power of two,
// then capped; an own size capped side by side.
TEST_F(LevelTargetsGpuTest, ATargetAboveTheDevicesLimitIsCappedAtIt) {
    const int32_t limit = RendererPeer::FMaxTextureSize(*Renderer);
    const auto restore = qScopeGuard([&] { RendererPeer::FMaxTextureSize(*Renderer) = limit; });
    RendererPeer::FMaxTextureSize(*Renderer) = 32;
    TQMX_D3D_ImageValues v = TargetValues();
    TQMX_ShaderMaskData own;
    own.RenderTarget = true;
    own.ImageTextureSizeX = 64;
    own.ImageTextureSizeY = 16;
    TQMX_ShaderMaskData square;
    square.RenderTarget = true;
    square.ImageTextureSize_Square = 100;
    v.ShaderMasks = {own, square};
    TQMX_D3D_Image* image = Image();
    zeltest::LogCapture log;
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    ASSERT_EQ(image->ShaderMaskTextures().size(), 2u);
    const std::pair<uint32_t, uint32_t> sizes[] = {{32, 16}, {32, 32}};
    for (size_t k = 0; k < 2; ++k) {
        TQMX_Renderer_Texture* t = image->ShaderMaskTextures()[k].get();
        ASSERT_NE(t, nullptr) << k;
        EXPECT_EQ(t->Texture12->GPUResource_Desc.Width, sizes[k].first) << k;
        EXPECT_EQ(t->Texture12->GPUResource_Desc.Height, sizes[k].second) << k;
    }
    EXPECT_EQ(log.CountContaining(QStringLiteral("render-target size 64x16 capped at the device's limit 32")), 1);
    // The square side as made goes back into the values.
    EXPECT_EQ(image->Assigned_Values().ShaderMasks.at(1).ImageTextureSize_Square, 32);
    image->UnloadObject(true);
}

TEST(ObjectTextureSide, PowerOfTwoBelowTheSizeCappedAtTheDevicesLimit) {
    struct {
        int32_t Size, Limit, Side;
    } cases[] = {{1000, 16384, 512}, {0, 16384, 1}, {5000, 4096, 4096}, {300, 0, 64}, {64, 16384, 64}, {1, 8, 1}};
    for (const auto& c : cases) EXPECT_EQ(QMX_ObjectTextureSide(c.Size, c.Limit), c.Side) << c.Size << " " << c.Limit;
}

// The description of a square object texture: the corrected side, a 2D
// texture of the format on the default heap, writable as unordered-access
// view (and a render target when asked), not multisampled; a change of the
// side, the format, the render-target flag or of one mip count is reported,
// the same record again is not.
TEST(ObjectTextureSide, TheSurfaceDescriptionOfASquareTextureAndItsChanges) {
    const TGpuSampleDesc noMSAA{1, 0};
    TQMX_Renderer_SurfaceDesc desc;
    int32_t side = 1000;
    EXPECT_TRUE(QMX_PrepareTextureSurfaceDesc(desc, side, 1, 1, 28, true, 4096, noMSAA));
    EXPECT_EQ(side, 512);
    EXPECT_EQ(desc.GetWidth(), 512u);
    EXPECT_EQ(desc.GetHeight(), 512u);
    EXPECT_EQ(desc.GetFormat12(), 28);
    EXPECT_EQ(desc.Desc12.Dimension, TGpuResourceDimension::Texture2D);
    EXPECT_EQ(desc.Desc12.Flags, GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET | GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
    EXPECT_EQ(desc.Desc12.SampleDesc.Count, 1u);
    EXPECT_EQ(desc.HeapType12, TGpuHeapType::Default);
    struct {
        const char* Name;
        int32_t Size, Requested, Used;
        DXGI_FORMAT Format;
        bool RenderTarget;
        int32_t Limit;
        bool Changed;
        int32_t Side;
    } cases[] = {
        {"the same record", 512, 1, 1, 28, true, 4096, false, 512},
        {"a size rounding to the same side", 1000, 3, 3, 28, true, 4096, false, 512},
        {"a new side", 5000, 1, 1, 28, true, 4096, true, 4096},
        {"the side of an unknown limit", 300, 1, 1, 28, true, 0, true, 64},
        {"only the render-target flag", 64, 1, 1, 28, false, 0, true, 64},
        {"only the format", 64, 1, 1, 87, false, 0, true, 64},
        {"only the requested mip count", 64, 0, 1, 87, false, 0, true, 64},
        {"only the used mip count", 64, 1, 2, 87, false, 0, true, 64},
        {"nothing asked for", 0, 1, 1, 87, false, 0, true, 1},
    };
    for (const auto& c : cases) {
        int32_t s = c.Size;
        EXPECT_EQ(
            QMX_PrepareTextureSurfaceDesc(desc, s, c.Requested, c.Used, c.Format, c.RenderTarget, c.Limit, noMSAA),
            c.Changed)
            << c.Name;
        EXPECT_EQ(s, c.Side) << c.Name;
        EXPECT_EQ(desc.GetHeight(), uint32_t(c.Side)) << c.Name;
        EXPECT_EQ(desc.Desc12.Flags & GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET,
                  c.RenderTarget ? GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET : 0u)
            << c.Name;
    }
}

// While the stereo output is active a render-target level gets a texture
// and target set for the right eye too; a right-eye head's passes draw into
// that eye's target, which the left eye's keeps apart from.
class StereoLevelTargetsGpuTest : public LevelTargetsGpuTest {
protected:
    bool WithPresetManagers() const override { return true; }
    bool WithTools() const override { return true; }
};

TEST_F(StereoLevelTargetsGpuTest, TheRightEyesHeadDrawsIntoTheLevelsRightEyeTarget) {
    ASSERT_NE(Renderer->ShaderManager(), nullptr);
    ASSERT_NE(Renderer->AdapterConfigurator(), nullptr);
    TQMX_MultiAdapterPresentationConfiguration_Preset* preset =
        Renderer->AdapterConfigurator()->CurrentPreset_Rendered();
    ASSERT_NE(preset, nullptr);
    preset->SetAdaptersCount(2);
    preset->SetEyeType(0, etStereo3DLeftEye);
    preset->SetEyeType(1, etStereo3DRightEye);
    preset->SetStereo3D_Enable(true);
    RendererPeer::FUseMultiheadMode(*Renderer).store(true);
    RendererPeer::FWindowedMultihead(*Renderer).store(true);
    const auto mono = qScopeGuard([this] {
        RendererPeer::FStereo3D_EyeBoolIndex(*Renderer) = false;
        RendererPeer::FUseMultiheadMode(*Renderer).store(false);
        RendererPeer::FWindowedMultihead(*Renderer).store(false);
    });
    const QString effect = FDir.filePath(QStringLiteral("OwnTarget.zelfx"));
    for (const auto& [name, text] : {std::pair<QString, const char*>{effect, cOwnTargetEffect},
                                     {FDir.filePath(QStringLiteral("OwnTarget.hlsl")), cOwnTargetShaders}}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    ASSERT_TRUE(QFile::copy(QMX_BaseShaderFolder() + QStringLiteral("/mirevo_Objects.hlsli"),
                            FDir.filePath(QStringLiteral("mirevo_Objects.hlsli"))));
    TQMX_D3D_ImageValues v = TargetValues();
    v.TextureFormat[0] = 28;
    v.ImageMipmapCount[0] = 1;
    v.RenderTarget[1] = true;  // a mask level of its own size
    v.ImageTextureSizeX[1] = v.ImageTextureSizeY[1] = 8;
    v.ShaderFile = effect;
    v.ShaderTechniqueToUse = QStringLiteral("OwnTarget");
    v.ShaderRendertargetData.SizeType = rttstManual;
    v.ShaderRendertargetData.SizeX = v.ShaderRendertargetData.SizeY = 16;
    TQMX_D3D_Image* image = Image();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    // Both eyes of both render-target levels, named by their eye.
    for (int l = 0; l < 2; ++l) {
        ASSERT_NE(image->FLevelTextureEye1[size_t(l)], nullptr) << l;
        ASSERT_NE(image->FImageOrMaskTextureRTSurface[size_t(l)], nullptr) << l;
        ASSERT_NE(image->FImageOrMaskTextureRTSurface[size_t(l) + 3], nullptr) << l;
        EXPECT_TRUE(image->FImageOrMaskTextureRTSurface[size_t(l) + 3]->DebugName.endsWith(
            QStringLiteral(".RTSurface[-1,%1]").arg(l)))
            << image->FImageOrMaskTextureRTSurface[size_t(l) + 3]->DebugName.toStdString();
        EXPECT_EQ(image->FLevelTextureEye1[size_t(l)]->Texture12->GPUResource_Desc.Width,
                  image->LevelTexture(l)->Texture12->GPUResource_Desc.Width);
    }
    EXPECT_EQ(image->FImageOrMaskTextureRTSurface[5], nullptr);

    int drawn = 0;
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            DrawFrame(drawn);
            return image->FTechniqueDrawLogged.load();
        },
        60000));
    const uint64_t leftFrame = Renderer->FrameNr();
    EXPECT_EQ(image->FImageOrMaskTextureRTSurface[0]->RenderFrameNr_SetAsRT(), leftFrame);
    // The left eye's target turns green; the right eye's head shows its own.
    TQMX_Renderer_Surface& left = *image->FImageOrMaskTextureRTSurface[0];
    RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
        TQMX_Renderer_D3D12_Resource* r = left.Surface12.get();
        Renderer->D3D12_ResourceBarrier(&L, r, r->GPUResource_State, GPU_RESOURCE_STATE_RENDER_TARGET);
        const float green[4] = {0, 1, 0, 1};
        L.CommandList->ClearRenderTargetView(left.RTVDescriptorHandle12, green, 0, nullptr);
        Renderer->D3D12_ResourceBarrier(&L, r, r->GPUResource_State, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
    });
    RendererPeer::FStereo3D_EyeBoolIndex(*Renderer) = true;
    const std::vector<uint8_t> head = DrawFrame(drawn);
    EXPECT_EQ(drawn, 1);
    // The head shows the right eye's target (its place in the texture table).
    EXPECT_GT(levelTargetPixel(head, 16, 3, 8).R, 200);
    EXPECT_GT(levelTargetPixel(head, 16, 12, 8).B, 200);
    EXPECT_LT(levelTargetPixel(head, 16, 3, 8).G, 40);
    EXPECT_TRUE(levelTargetWritePng(head, 16, 16, QStringLiteral("scene_object_level_target_right_eye")));
    EXPECT_EQ(image->FShaderPasses_RTs.Passes[0].RendertargetSurface[0], image->FImageOrMaskTextureRTSurface[3].get());
    EXPECT_EQ(image->FImageOrMaskTextureRTSurface[3]->RenderFrameNr_SetAsRT(), Renderer->FrameNr());
    EXPECT_EQ(image->FImageOrMaskTextureRTSurface[0]->RenderFrameNr_SetAsRT(), leftFrame);
    const std::vector<uint8_t> right = ReadBackMip(*image->FLevelTextureEye1[0], 0);
    ASSERT_EQ(right.size(), 16u * 16u * 4u);
    EXPECT_GT(levelTargetPixel(right, 16, 3, 8).R, 200);
    EXPECT_GT(levelTargetPixel(right, 16, 12, 8).B, 200);
    image->UnloadObject(true);
    EXPECT_EQ(image->FLevelTextureEye1[0], nullptr);
    EXPECT_EQ(image->FImageOrMaskTextureRTSurface[3], nullptr);
}
