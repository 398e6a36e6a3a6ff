// A technique whose pixel shader loops very long beside a good picture, in
// the renderer's own frame loop on the machine's Vulkan device (validation
// layer on, any message fails): the slow pass is timed, reported once with
// object, technique and effect file, and left out (the object is drawn with
// the built-in mesh pass); the frames then come at the rate of the good
// picture again, which is shown throughout. After the pause the technique is
// tried once more and left out again without a second line. The picture is
// saved to screenshots/scene_pass_budget.png.
#include "renderer_core/RendererCoreFixture.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include "foundation/Global_DataFolders.h"
#include "renderer_core/QMX_D3D_Renderer_BaseShaders.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"
#include "scene/QMX_Bitmap_Class.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "support/RendererTestPeer.h"

namespace {

using namespace zelgpu;

// Many steps for every pixel: a frame of the slow technique takes the
// software driver far longer than the frame budget (the software driver
// ends a shader's loops after 65535 rounds: each round does eight steps).
const char* const cSlowEffect =
    "#include \"Slow.hlsl\"\n"
    "technique Slow\n"
    "pass Loop\n"
    "ZEL_Pass_3D\n"
    "VertexShader = compile vs_5_1 VS_ObjectMesh();\n"
    "PixelShader = compile ps_5_1 PS_Slow();\n";
const char* const cSlowShaders =
    "#include \"mirevo_Objects.hlsli\"\n"
    "float4 PS_Slow(TObjectPixel In) : SV_Target {\n"
    "    float v = In.Tex.x;\n"
    "    uint steps = 60000u + (Obj.iRenderFrameNr & 1u);\n"
    "    [loop] for (uint i = 0; i < steps; ++i)\n"
    "        [unroll] for (uint k = 0; k < 8u; ++k) v = frac(v * 1.618034 + 0.1);\n"
    "    return float4(0, 1, v * 0.001, 1);\n"
    "}\n";

constexpr float cPassBudgetCameraZ = -2.0053904f;

class ScenePassBudgetGpuTest : public rendertest::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        InitGlobals();
        CreateGlobalTextureCache();
        FShadersBefore = Path_Shaders;
        Path_Shaders = zeltest::buildDir() + QStringLiteral("/src/ZEL Shaders");
        QString tools;
        FToolsLoaded = ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), tools);
        ASSERT_TRUE(FToolsLoaded) << tools.toStdString();
    }
    void TearDown() override {
        if (Renderer) {
            Renderer->SetRenderer_TimerEnabled(false);
            Renderer->WaitForIdleEvent(2000, false);
            FKit.Release(Renderer.get());
        }
        FDrawers.clear();
        FBitmaps.clear();
        GlobalRenderer.store(nullptr);
        Renderer.reset();
        FreeGlobalTextureCache();
        RendererTest::TearDown();
        if (FToolsLoaded) ZEL_Renderer_Tools_Dll_Unload();
        Path_Shaders = FShadersBefore;
        std::lock_guard<std::mutex> guard(FMessages->Lock);
        for (const std::string& m : FMessages->Texts) ADD_FAILURE() << "validation: " << m;
    }

    // An offscreen renderer of W x H whose scene pass draws the test's objects.
    void MakeRenderer(QSize Size) {
        std::memset(static_cast<void*>(&FStatus), 0, sizeof FStatus);
        FStatus.S.Background_Color = TD3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
        Renderer = std::make_unique<TQMX_D3D_Renderer>(&FStatus, Environment(false));
        RendererPeer::FD3D12_EnableValidation(*Renderer) = true;
        RendererPeer::FAutoCalcAspectRatio(*Renderer).store(true);
        RendererPeer::FD3D12_DebugMessageHook(*Renderer) = [messages = FMessages](int, const std::string& Text) {
            std::lock_guard<std::mutex> guard(messages->Lock);
            messages->Texts.push_back(Text);
        };
        RenderWindow.SetClientSize(Size);
        RendererPeer::EvRenderScene(*Renderer) = [this](void*) { DrawObjects(); };
        Renderer->UseOwnDeviceBackend();
        ASSERT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
        GlobalRenderer.store(Renderer.get());
        FSceneStatus.S.Camera.Camera.Pos = {0, 0, cPassBudgetCameraZ};
        FSceneStatus.S.Camera.Camera_Matrix = D3D_MatrixIdentity();
        FSceneStatus.S.FadeParametersStatus = {28.0f, 0.1f, 100.0f};
    }
    // A drawer at Address showing a 16 x 16 picture of Colour, moved by X
    // world units, through Technique of Effect (none: the mesh pass).
    TQMX_D3D_Image* AddObject(int Address, QColor Colour, float X, const QString& Effect = QString(),
                              const QString& Technique = QString()) {
        QImage picture(16, 16, QImage::Format_ARGB32);
        picture.fill(Colour);
        const QString path = FDir.filePath(QStringLiteral("picture%1.png").arg(Address));
        EXPECT_TRUE(picture.save(path, "PNG"));
        TQMX_BitmapProperties p;
        p.RGBFileName = path;
        p.Format = 87;
        FBitmaps.push_back(std::make_unique<TQMX_Bitmap>());
        FBitmaps.back()->AssignImage(p);
        EXPECT_TRUE(FBitmaps.back()->Ready());
        auto status = std::make_unique<TMirevo_CompleteObjectDeviceStatus>();
        auto drawer = std::make_unique<TQMX_Object_Drawer>(Renderer.get(), Address, status.get(), &FSceneStatus);
        status->Actual_WorldMatrix = D3D_MatrixTranslation(X, 0, 0);
        status->S.ObjectColor = {1, 1, 1, 1};
        TQMX_D3D_ImageValues v = EmptyImageValues;
        v.Image[0] = FBitmaps.back().get();
        v.ImageTextureSize_Square[0] = 16;
        v.ImageAspectRatio[0] = 1.0f;
        v.ImageWorldAspectRatio = 1.0f;
        v.NumSubQuadersPerTextureX = v.NumSubQuadersPerTextureY = 1;
        v.ShaderFile = Effect;
        v.ShaderTechniqueToUse = Technique;
        TQMX_D3D_Image* image = drawer->ScreenImage();
        image->SetNext_Values(v);
        EXPECT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
        FStatuses.push_back(std::move(status));
        FDrawers.push_back(std::move(drawer));
        return image;
    }
    // The scene pass's handler (render thread): every object into the bound head.
    void DrawObjects() {
        if (!FDrawing.load()) return;
        TQMX_D3D_Renderer& R = *Renderer;
        if (!FKit.BeginHead(R)) return;
        for (auto& drawer : FDrawers) {
            drawer->DrawObject.store(true);
            drawer->ObjectFirstDrawAtRenderFrameNr.store(-1);
            drawer->PrepareCameraAndView(mvBothEyes, &FSceneStatus, false, 1, 1);
            drawer->PreparePerFrameData();
            drawer->DrawInHead(FKit, 0, 1.0f);
        }
    }
    // Waits for Frames more frames of the render thread.
    bool WaitFrames(uint64_t Frames, int TimeoutMs = 20000) {
        const uint64_t start = Renderer->FrameNr();
        return zeltest::WaitUntil([&] { return Renderer->FrameNr() >= start + Frames; }, TimeoutMs);
    }
    static QString LoggedLine(const QString& Part) {
        for (const QString& t : zeltest::LogCapture::Texts())
            if (t.contains(Part)) return t;
        return QString();
    }

    struct TMessages {
        std::mutex Lock;
        std::vector<std::string> Texts;
    };
    std::shared_ptr<TMessages> FMessages = std::make_shared<TMessages>();
    zeltest::LogCapture FLog;
    TMirevo_CompleteGlobalDeviceStatus FStatus;
    TMirevo_CompleteSceneDeviceStatus FSceneStatus{};
    std::vector<std::unique_ptr<TMirevo_CompleteObjectDeviceStatus>> FStatuses;
    std::vector<std::unique_ptr<TQMX_Object_Drawer>> FDrawers;
    std::vector<std::unique_ptr<TQMX_Bitmap>> FBitmaps;
    TQMX_ImageObjectDrawKit FKit;
    std::atomic<bool> FDrawing{false};
    QTemporaryDir FDir;
    QString FShadersBefore;
    bool FToolsLoaded = false;
};

bool near(QRgb Pixel, int R, int G, int B) {
    return std::abs(qRed(Pixel) - R) <= 8 && std::abs(qGreen(Pixel) - G) <= 8 && std::abs(qBlue(Pixel) - B) <= 8;
}

TEST_F(ScenePassBudgetGpuTest, ASlowTechniqueIsReportedAndLeftOutWhileTheGoodPictureGoesOn) {
    const QSize size(96, 48);
    MakeRenderer(size);
    Renderer->SetRenderer_TimerEnabled(false);
    Renderer->WaitForIdleEvent(2000, false);
    const QString effect = FDir.filePath(QStringLiteral("Slow.zelfx"));
    for (const auto& [name, text] : {std::pair<QString, const char*>{effect, cSlowEffect},
                                     {FDir.filePath(QStringLiteral("Slow.hlsl")), cSlowShaders}}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    ASSERT_TRUE(QFile::copy(QMX_BaseShaderFolder() + QStringLiteral("/mirevo_Objects.hlsli"),
                            FDir.filePath(QStringLiteral("mirevo_Objects.hlsli"))));
    // The slow one left of the good one: each fills its half of the 2:1 head.
    TQMX_D3D_Image* slow = AddObject(3, QColor(255, 0, 0), -0.5f, effect, QStringLiteral("Slow"));
    AddObject(4, QColor(0, 0, 255), 0.5f);
    FDrawing.store(true);
    Renderer->SetRenderer_TimerEnabled(true);

    // Drawn through the technique, then timed and left out.
    const QString subject = QStringLiteral("Obj[3].Draw: technique \"Slow\" of \"") + effect + QStringLiteral("\"");
    ASSERT_TRUE(zeltest::WaitUntil([&] { return slow->FTechniqueDrawLogged.load(); }, 60000))
        << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    // While it draws, its green is shown beside the good picture. Timed in
    // the frame that drew it, the pass may be left out from the next one on,
    // which comes at the good picture's rate: a test starved of its core on
    // a busy machine for that short while never sees the one green frame.
    QImage drawing;
    bool green = false;
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            const bool leftOut = !LoggedLine(subject + QStringLiteral(": pass 0 took ")).isEmpty();
            drawing = Renderer->PresentedPicture();
            green = drawing.size() == size && near(drawing.pixel(24, 24), 0, 255, 0);
            return green || leftOut;
        },
        60000));
    if (green)
        EXPECT_TRUE(near(drawing.pixel(72, 24), 0, 0, 255)) << QString::number(drawing.pixel(72, 24), 16).toStdString();
    ASSERT_TRUE(
        zeltest::WaitUntil([&] { return !LoggedLine(subject + QStringLiteral(": pass 0 took ")).isEmpty(); }, 60000))
        << zeltest::LogCapture::Texts().join(u'\n').toStdString();
    const QString line = LoggedLine(subject + QStringLiteral(": pass 0 took "));
    const QRegularExpressionMatch took = QRegularExpression(QStringLiteral(R"(took ([0-9.]+) ms)")).match(line);
    ASSERT_TRUE(took.hasMatch()) << line.toStdString();
    const double slowMS = took.captured(1).toDouble();
    EXPECT_GT(slowMS, cPassBudgetFloorMS) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("left out"))) << line.toStdString();

    // Without it the frames come at the good picture's rate: ten of them in
    // less time than three frames of the slow pass took.
    ASSERT_TRUE(WaitFrames(2));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitFrames(10));
    const double tenFramesMS =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(tenFramesMS, 3 * slowMS);
    // The slow object is drawn with the mesh pass (its red picture), the good
    // one beside it.
    const QImage picture = Renderer->PresentedPicture();
    ASSERT_EQ(picture.size(), size);
    EXPECT_TRUE(picture.save(zeltest::screenshotPath(QStringLiteral("scene_pass_budget")), "PNG"));
    EXPECT_TRUE(near(picture.pixel(24, 24), 255, 0, 0)) << QString::number(picture.pixel(24, 24), 16).toStdString();
    EXPECT_TRUE(near(picture.pixel(72, 24), 0, 0, 255)) << QString::number(picture.pixel(72, 24), 16).toStdString();

    // After the pause it is tried once more: left out again after one frame,
    // without another line, for twice the pause.
    const uint64_t timedBefore = Renderer->PassTimer().TimedPasses();
    FClock.AdvanceMS(cPassRetryFirstMS);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Renderer->PassTimer().TimedPasses() > timedBefore; }, 60000));
    ASSERT_TRUE(WaitFrames(3, 60000));
    const uint64_t timedAfterTrial = Renderer->PassTimer().TimedPasses();
    ASSERT_TRUE(WaitFrames(5));
    EXPECT_EQ(Renderer->PassTimer().TimedPasses(), timedAfterTrial);
    EXPECT_EQ(zeltest::LogCapture::CountContaining(subject), 1);
}

}  // namespace
