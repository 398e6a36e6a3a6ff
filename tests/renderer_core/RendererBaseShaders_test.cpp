// The base effect files on the renderer's own device (validation layer on):
// every technique of the three files compiles through the renderer-tools
// library, a user object of the textured quad technique draws into an
// offscreen target,
// the fixed passes switch from the built-in stand-ins to the effect files'
// techniques once those are usable, and a technique that does not compile
// leaves the others drawing while its pass keeps the stand-in; the effect
// file's mip generator builds the chains of the level targets' formats.

#include "RendererGpuFixture.h"

#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "renderer_foundation/QMX_Renderer_VertexLayouts.h"
#include "renderer_shaders/QMX_D3D12_Shader_Technique.h"
#include "services/FileNotFoundServices.h"
#include "services/MainWindowServices.h"
#include "support/TestEvents.h"

#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cstring>
#include <utility>

#include <gtest/gtest.h>
#include "support/RendererTestPeer.h"

using namespace zelgpu;

namespace {

using rendertest::RendererGpuTest;

class RendererBaseShadersTest : public RendererGpuTest {
protected:
    void SetUp() override {
        RendererGpuTest::SetUp();
        QString text;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
    }
    void TearDown() override {
        if (Renderer && FDefaultImage) {
            if (Renderer->D3D12_Device()) Renderer->D3D12_Device()->WaitIdle();
            FoundationPeer::FD3D12_ShaderTechnique_Quad_Blur(*Renderer) = Renderer->BaseTechnique_Quad_Blur();
        }
        FDefaultImage.reset();
        RendererGpuTest::TearDown();
        ZEL_Renderer_Tools_Dll_Unload();
    }
    // The 13 technique user objects of the renderer.
    std::vector<TQMX_D3D12_ShaderTechnique_UserObject_Impl*> BaseUsers() {
        TQMX_D3D_Renderer& R = *Renderer;
        return {R.D3D12_ShaderTechnique_Quad_UnTextured_Effect(),
                R.D3D12_ShaderTechnique_Quad_Blur_Effect(),
                R.D3D12_ShaderTechnique_Object_Quad_Blur(),
                R.D3D12_ShaderTechnique_Compute_MSAAResolve_Effect(),
                R.D3D12_ShaderTechnique_Compute_RGB_to_YUV_Effect(),
                R.D3D12_ShaderTechnique_Compute_MipmapGenerator_Effect(),
                R.D3D12_ShaderTechnique_2D(),
                R.D3D12_ShaderTechnique_SoftedgeWarp_WarpVertex(),
                R.D3D12_ShaderTechnique_SoftedgeWarp_SimpleVertex(),
                R.D3D12_ShaderTechnique_BTColorManagement(),
                R.D3D12_ShaderTechnique_VideoSourceRenderer(),
                R.D3D12_ShaderTechnique_ObjectDraw_Default(),
                R.D3D12_ShaderTechnique_ObjectDraw_MotionVectors()};
    }
    static HRESULT CompileResult(TQMX_D3D12_ShaderTechnique_UserObject_Impl* User) {
        const IQMX_D3D12_Shader_Technique t = User ? User->ShaderTechnique() : nullptr;
        return t ? t->Technique_CompilationResult() : E_NOINTERFACE;
    }
    // A 2 x 2 source of four colours: red, green / blue, white.
    TQMX_Renderer_Texture& FourColours() {
        return MakeTexture("Source", 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}, false);
    }
    // Draws Source over Target through the renderer's textured quad pass.
    HRESULT DrawTextured(TQMX_Renderer_Texture& Target, TQMX_Renderer_Texture& Source) {
        HRESULT hr = E_FAIL;
        TQMX_Renderer_Surface& surface = SurfaceOf(Target);
        RecordGraphics([&](TQMX_D3D12_Renderer_CommandList&) {
            FoundationPeer::FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Index(*Renderer) = 0;
            hr = Renderer->D3D12_DrawTexturedQuadOnSurface(surface, 1.0f, Source, true, QString(), 0, false, false);
        });
        return hr;
    }
    // The target's quadrants show the source's four colours.
    void ExpectFourColours(TQMX_Renderer_Texture& Target) {
        const std::vector<uint8_t> p = ReadBack(Target);
        EXPECT_EQ(PixelAt(p, 8, 1, 1), 0xFF0000FFu);
        EXPECT_EQ(PixelAt(p, 8, 6, 1), 0xFF00FF00u);
        EXPECT_EQ(PixelAt(p, 8, 1, 6), 0xFFFF0000u);
        EXPECT_EQ(PixelAt(p, 8, 6, 6), 0xFFFFFFFFu);
    }

    std::unique_ptr<TQMX_D3D12_ShaderTechnique_UserObject_Impl> FDefaultImage;
    // An empty shader folder.
    QTemporaryDir FShaderDir;
};

TEST_F(RendererBaseShadersTest, EveryBaseTechniqueCompilesAndAUserOfTheQuadTechniqueDrawsATexturedQuad) {
    zeltest::LogCapture log;
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    // No "ZEL Shaders" beside the test program: the per-user Shaders folder.
    EXPECT_EQ(log.CountContaining(QStringLiteral("Init_BaseShaderTechniques: loading the base effect files from ") +
                                  BuiltShaderFolder()),
              1);
    EXPECT_EQ(log.CountContaining("base effect file missing"), 0);
    EXPECT_EQ(R.D3D12_BaseShaderTechniques_FileName_Graphics(),
              BuiltShaderFolder() + QStringLiteral("/mirevo__Default.v01.zelfx"));
    EXPECT_TRUE(R.IsDefaultShaderRendering_Graphics(R.D3D12_BaseShaderTechniques_FileName_Graphics(),
                                                    QStringLiteral("Default_Image")));
    EXPECT_FALSE(R.IsDefaultShaderRendering_Graphics(R.D3D12_BaseShaderTechniques_FileName_Graphics(),
                                                     QStringLiteral("Basic_Object")));
    EXPECT_FALSE(R.IsDefaultShaderRendering_Graphics(R.D3D12_BaseShaderTechniques_FileName_Compute(),
                                                     QStringLiteral("Default_Image")));
    // Every technique was queued by the initialisation and compiles.
    for (TQMX_D3D12_ShaderTechnique_UserObject_Impl* user : BaseUsers()) {
        ASSERT_NE(user, nullptr);
        EXPECT_TRUE(zeltest::WaitUntil([&] { return CompileResult(user) != E_PENDING; }, 30000))
            << user->UserObjectName().toStdString();
        EXPECT_EQ(CompileResult(user), S_OK) << user->UserObjectName().toStdString();
    }

    // A user object of the internal file's textured quad on the quad root
    // signature draws the source's texels (point sampling) into the
    // offscreen target ("Default_Image" of the default file is drawn by the
    // scene objects on their own root signature).
    FDefaultImage =
        std::make_unique<TQMX_D3D12_ShaderTechnique_UserObject_Impl>(R.ShaderManager(), QStringLiteral("DefaultImage"));
    FDefaultImage->BeginUsage();
    TGpuGraphicsPipelineStateDesc& g = FDefaultImage->BaseData().StateDesc.Graphics;
    g.InputLayout = InputLayout_PosColorTex3.Desc();
    g.NumRenderTargets = 1;
    FDefaultImage->EndUsage();
    FDefaultImage->SetBaseRootSignature_Graphics(&RendererPeer::FBaseRootSignatures(R)->Quad);
    ASSERT_TRUE(FDefaultImage->Init(R.D3D12_BaseShaderTechniques_FileName_Graphics_Internal(),
                                    QStringLiteral("Basic_2D_Quad_Blur"), nullptr, cInfiniteWaitingTime));
    TQMX_Renderer_Texture& source = FourColours();
    TQMX_Renderer_Texture& target = MakeTexture("Target", 8, 8, {}, true);
    {
        TQMX_Renderer_Surface& surface = SurfaceOf(target);
        ASSERT_TRUE(FDefaultImage->BeginUsage_IfValid(&surface, nullptr, nullptr, 20000, true));
        FDefaultImage->EndUsage();
    }
    FoundationPeer::FD3D12_ShaderTechnique_Quad_Blur(R) = FDefaultImage.get();
    ASSERT_EQ(DrawTextured(target, source), S_OK);
    ExpectFourColours(target);
}

TEST_F(RendererBaseShadersTest, TheFixedPassesSwitchToTheEffectFilesAndABrokenTechniqueKeepsItsStandIn) {
    // The internal file's untextured quad names a pixel shader that does not
    // exist. The folder goes before the renderer, as files that vanish while
    // the program runs.
    QTemporaryDir dir;
    for (const QString& name : QDir(BuiltShaderFolder()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(QDir(BuiltShaderFolder()).filePath(name), dir.filePath(name)));
    {
        QFile file(dir.filePath(QStringLiteral("mirevo_BaseShaders.zelfx")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        ASSERT_TRUE(text.contains(QStringLiteral("PS_Quad_UnTextured()")));
        text.replace(QStringLiteral("PS_Quad_UnTextured()"), QStringLiteral("PS_Quad_Missing()"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }
    zeltest::LogCapture log;
    MakeGpuRenderer(dir.path());
    TQMX_D3D_Renderer& R = *Renderer;
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* broken = R.D3D12_ShaderTechnique_Quad_UnTextured_Effect();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return CompileResult(broken) != E_PENDING; }, 30000));
    EXPECT_TRUE(Failed(CompileResult(broken)));

    // The textured quad: drawn with the effect file's technique once usable.
    TQMX_Renderer_Texture& source = FourColours();
    TQMX_Renderer_Texture& target = MakeTexture("Target", 8, 8, {}, true);
    EXPECT_TRUE(zeltest::WaitUntil(
        [&] {
            EXPECT_EQ(DrawTextured(target, source), S_OK);
            return R.BaseTechnique_Quad_Blur()->EffectInUse();
        },
        30000));
    EXPECT_EQ(log.CountContaining("Base shader technique Basic_2D_Quad_Blur: drawing with the effect file's technique"),
              1);
    ExpectFourColours(target);

    // The untextured quad keeps drawing, with the stand-in.
    TQMX_Renderer_Surface& surface = SurfaceOf(target);
    for (int i = 0; i < 3; ++i) {
        RecordGraphics([&](TQMX_D3D12_Renderer_CommandList&) {
            EXPECT_EQ(R.D3D12_DrawQuadOnSurface(surface, 1.0f, false, false, QString()), S_OK);
        });
    }
    EXPECT_FALSE(R.BaseTechnique_Quad_UnTextured()->EffectInUse());
    const std::vector<uint8_t> p = ReadBack(target);
    for (uint32_t y = 0; y < 8; y += 7)
        for (uint32_t x = 0; x < 8; x += 7) EXPECT_EQ(PixelAt(p, 8, x, y), 0xFFFFFFFFu) << x << "," << y;
    // The other techniques of the same file compile.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return CompileResult(R.D3D12_ShaderTechnique_2D()) != E_PENDING; }, 30000));
    EXPECT_EQ(CompileResult(R.D3D12_ShaderTechnique_2D()), S_OK);
}

// The compute file's mip generator, once in use, builds the chains of the
// formats the image levels' own targets use (checked by the validation layer
// as well): red and black cells of 2 x 2 texels give the one-texel board at
// level 1 and dark red after it.
TEST_F(RendererBaseShadersTest, TheEffectFilesMipGeneratorAveragesTheLevelsOfEveryTargetFormat) {
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* effect = R.D3D12_ShaderTechnique_Compute_MipmapGenerator_Effect();
    ASSERT_NE(effect, nullptr);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return CompileResult(effect) != E_PENDING; }, 30000));
    ASSERT_EQ(CompileResult(effect), S_OK);
    struct TCase {
        TGpuFormat Format;
        uint32_t Bytes;
    };
    for (const TCase& c : {TCase{GPU_FORMAT_R8G8B8A8_UNORM, 4}, TCase{GPU_FORMAT_B8G8R8A8_UNORM, 4},
                           TCase{GPU_FORMAT_R32G32B32A32_FLOAT, 16}}) {
        SCOPED_TRACE("format " + std::to_string(int(c.Format)));
        const bool bgra = c.Format == GPU_FORMAT_B8G8R8A8_UNORM;
        std::vector<uint8_t> pixels;
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 8; ++x) {
                const float red = ((x / 2 + y / 2) % 2) ? 1.0f : 0.0f;
                const float rgba[4] = {red, 0.0f, 0.0f, 1.0f};
                for (int i = 0; i < 4; ++i) {
                    const float f = rgba[bgra && i != 1 && i != 3 ? 2 - i : i];
                    if (c.Bytes == 4) pixels.push_back(uint8_t(f * 255.0f));
                    if (c.Bytes == 16) {
                        uint8_t b[4];
                        std::memcpy(b, &f, 4);
                        pixels.insert(pixels.end(), b, b + 4);
                    }
                }
            }
        Textures.push_back(std::make_unique<TQMX_Renderer_Texture>());
        TQMX_Renderer_Texture& t = *Textures.back();
        t.Prepare();
        TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(c.Format, 8, 8, 1, 0, GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS);
        ASSERT_GE(R.D3D12_CreateOrUpdate_Texture_WaitFor(
                      QStringLiteral("Board"), &t, desc, TGpuShaderResourceViewDesc{}, TGpuHeapType::Default,
                      R.D3D12_DescriptorHeap_CPU_CBV_SRV_UAV(), nullptr, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE,
                      R.D3D12_CommandManager_Copy(), pixels.data(), pixels.size(), uint64_t(8) * c.Bytes),
                  0);
        ASSERT_EQ(t.Texture12->GPUResource_Desc.MipLevels, 4);
        // The fixed pass switches to the effect's technique once it is usable.
        ASSERT_TRUE(zeltest::WaitUntil(
            [&] {
                RecordGraphics([&](TQMX_D3D12_Renderer_CommandList&) {
                    EXPECT_EQ(R.D3D12_Mipmaps_Generate(t, nullptr, nullptr, true, QString(), 0xFFFFFFFFu), S_OK);
                });
                return R.BaseTechnique_Compute_MipmapGenerator()->EffectInUse();
            },
            30000));
        for (uint32_t level = 1; level < 4; ++level) {
            const std::vector<uint8_t> bytes = ReadBack(t, level);
            const uint32_t side = 8u >> level;
            ASSERT_EQ(bytes.size(), size_t(side) * side * c.Bytes) << "level " << level;
            for (uint32_t y = 0; y < side; ++y)
                for (uint32_t x = 0; x < side; ++x) {
                    const uint8_t* p = bytes.data() + (size_t(y) * side + x) * c.Bytes;
                    std::array<float, 4> v{};
                    for (size_t i = 0; i < 4; ++i) {
                        if (c.Bytes == 4) v[i] = float(p[i]) / 255.0f;
                        if (c.Bytes == 16) std::memcpy(&v[i], p + 4 * i, 4);
                    }
                    if (bgra) std::swap(v[0], v[2]);
                    const float red = level == 1 ? ((x + y) % 2 ? 1.0f : 0.0f) : 0.5f;
                    const std::array<float, 4> expected = {red, 0.0f, 0.0f, 1.0f};
                    for (size_t i = 0; i < 4; ++i)
                        EXPECT_NEAR(v[i], expected[i], 1.5f / 255.0f)
                            << "level " << level << " at " << x << "," << y << " channel " << i;
                }
        }
    }
}

TEST_F(RendererBaseShadersTest, AMissingBaseFileIsLocatedByTheUserAndTheChoiceReplacesItsName) {
    // An empty shader folder: the user points the missing-file question at
    // the built default file (and cancels the other two).
    QStringList asked;
    const TFileNotFoundServices saved = FileNotFoundServices();
    TFileNotFoundServices services = saved;
    const QString chosen = BuiltShaderFolder() + QStringLiteral("/mirevo__Default.v01.zelfx");
    services.LocateMissingFile = [&](QString& FileName) {
        asked << QFileInfo(FileName).fileName();
        if (!FileName.endsWith(QStringLiteral("mirevo__Default.v01.zelfx"))) return false;
        FileName = chosen;
        return true;
    };
    SetFileNotFoundServices(services);
    const auto restore = qScopeGuard([&] { SetFileNotFoundServices(saved); });
    zeltest::LogCapture log;
    MakeGpuRenderer(FShaderDir.path());
    EXPECT_EQ(asked, QStringList({QStringLiteral("mirevo_BaseShaders.zelfx"),
                                  QStringLiteral("mirevo_BaseComputeShaders.zelfx"),
                                  QStringLiteral("mirevo__Default.v01.zelfx")}));
    EXPECT_EQ(log.CountContaining("Init_BaseShaderTechniques: base effect file missing: "), 3);
    TQMX_D3D_Renderer& R = *Renderer;
    EXPECT_EQ(R.D3D12_BaseShaderTechniques_FileName_Graphics(), chosen);
    EXPECT_EQ(R.D3D12_BaseShaderTechniques_FileName_Compute(),
              QDir(FShaderDir.path()).filePath(QStringLiteral("mirevo_BaseComputeShaders.zelfx")));
    EXPECT_TRUE(R.IsDefaultShaderRendering_Graphics(chosen, QStringLiteral("Default_Image")));
    // The object technique of the chosen file compiles; the internal ones
    // have no file, and their passes keep the stand-ins.
    TQMX_D3D12_ShaderTechnique_UserObject_Impl* object = R.D3D12_ShaderTechnique_ObjectDraw_Default();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return CompileResult(object) != E_PENDING; }, 30000));
    EXPECT_EQ(CompileResult(object), S_OK);
    EXPECT_EQ(CompileResult(R.D3D12_ShaderTechnique_Quad_Blur_Effect()), E_NOINTERFACE);
    TQMX_Renderer_Texture& source = FourColours();
    TQMX_Renderer_Texture& target = MakeTexture("Target", 8, 8, {}, true);
    ASSERT_EQ(DrawTextured(target, source), S_OK);
    EXPECT_FALSE(R.BaseTechnique_Quad_Blur()->EffectInUse());
    ExpectFourColours(target);
}

}  // namespace
