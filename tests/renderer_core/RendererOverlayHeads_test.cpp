// The overlay's logo fade, stereo text, memory text and head labels. The
// fade and the stereo text are checked as tables; on the machine's Vulkan
// device (validation on, any message fails) a two-head windowed output
// shows each head's ID in its corner, information mode writes the block
// under each head's line, and a head asked to show its description blinks
// its outline on the test clock and shows the description in its middle.
// The texts are written by a stand-in font that fills each line's box, so
// their places show in the pixels.

#include "RendererCoreFixture.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include "foundation/Global_DataFolders.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "renderer_core/QMX_D3D_Renderer_Overlay.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"

#include <QImage>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <vector>
#include "support/RendererTestPeer.h"

namespace {

using rendertest::RendererTest;
using namespace zelgpu;

TEST(OverlayLogoFade, DarkForASecondBrightFromThreeToEightSecondsThenOff) {
    int64_t fadeIn = -1, fadeOut = 0;
    const int64_t T = 500000;
    const struct {
        int64_t At;
        float Factor;
    } steps[] = {{0, 0.0f},    {999, 0.0f},  {2000, 0.5f},    {3000, 1.0f},   {5000, 1.0f},
                 {8000, 1.0f}, {9000, 0.5f}, {9999, 0.0005f}, {10000, -1.0f}, {20000, -1.0f}};
    for (const auto& s : steps) EXPECT_NEAR(Overlay_LogoFade(fadeIn, fadeOut, T + s.At), s.Factor, 1e-4) << s.At;
    EXPECT_EQ(fadeOut, -1);
    // Setting it to 0 again starts another fade.
    fadeOut = 0;
    EXPECT_EQ(Overlay_LogoFade(fadeIn, fadeOut, 900000), 0.0f);
    EXPECT_EQ(fadeIn, 901000);
    EXPECT_EQ(fadeOut, 910000);
}

// The information block's sections: number forms, the items that show only
// with a value, and where the head line goes.
TEST(OverlayInformationBlock, WritesItsSectionsWithTheirNumberFormsAndOptionalItems) {
    TQMX_Overlay_InfoBlock b;
    b.PositionText = QStringLiteral("00:00:12.500");
    b.Rate = 1.25;
    b.FrameNr = 77;
    b.BaseInformations = QStringLiteral("GPU");
    b.ScreenText = QStringLiteral("Windowed: 640x360");
    b.AspectText = QStringLiteral("16:9");
    b.AverageFPS = 59.94f;
    b.MinFPS = 5;
    b.MaxFPS = 120;
    b.UPSText = QStringLiteral("10");
    b.Counts.Objects = 5;
    b.Counts.Triangles = 1234567;
    b.Counts.Lights = 2;
    b.Counts.LitTriangles = 300;
    b.SceneMicros = 12345;
    b.FrameMicros = 16700;
    const QString block = Overlay_InformationBlock(b);
    EXPECT_EQ(block,
              QStringLiteral("00:00:12.500  Speed: 1.25  #77\n"
                             "GPU\nWindowed: 640x360 AR: 16:9\nFPS: 059.94 (Min: 005.00  Max: 120.00)  UPS: 10 \n"
                             "Objects: 005  Triangles: 1.234.567  Textures: 000  Vertexbuffers: 000  "
                             "Stateblocks: 000  Cameras/Views: 000\n"
                             "Lights: 02 on 0.000.300 triangles  Masks: 000  Modifiers: 000  Normals: 000  "
                             "Sorted: 000 RT: 012.3ms  FT: 016.7ms\n\n"))
        << block.toStdString();

    const struct {
        const char* Name;
        void (*Change)(TQMX_Overlay_InfoBlock&);
        const char* Contains;
        const char* Lacks;
    } cases[] = {
        {"brightness 255 adds no line", [](TQMX_Overlay_InfoBlock&) {}, nullptr, "Brightness"},
        {"brightness 254", [](TQMX_Overlay_InfoBlock& B) { B.Brightness = 254; }, "\nBrightness: 254\n", nullptr},
        {"no draw order, no render-target lines", [](TQMX_Overlay_InfoBlock& B) { B.RendertargetsSet = "T1"; }, nullptr,
         "RT´s"},
        {"draw order with its set and empty targets",
         [](TQMX_Overlay_InfoBlock& B) {
             B.DrawOrderList = "1,2";
             B.RendertargetsSet = "T1";
             B.RendertargetsUnfilled = "T2";
         },
         "\nDraworder [1,2]\nRT´s [T1]  Empty-RT´s [T2] RT: ", "Uncleared"},
        {"head line above the frame line, warp after it",
         [](TQMX_Overlay_InfoBlock& B) {
             B.HeadLine = "Head[0] P [ID: 5]";
             B.WarpText = " @Warp: w1";
         },
         "Head[0] P [ID: 5] @Warp: w1\n00:00:12.500  Speed: 1.25  #77\nGPU", nullptr},
        {"warp after the frame line without a head line", [](TQMX_Overlay_InfoBlock& B) { B.WarpText = " @Warp: w1"; },
         "#77 @Warp: w1\nGPU", nullptr},
        {"soft-edge brightness only in multi-head", [](TQMX_Overlay_InfoBlock& B) { B.SoftedgeMaskBrightness = 0.25f; },
         nullptr, "Softedge"},
        {"soft-edge brightness texts",
         [](TQMX_Overlay_InfoBlock& B) {
             B.Multihead = true;
             B.SoftedgeMaskBrightness = 0.25f;
             B.SoftedgeCenterBrightness = 3;
         },
         "\nSoftedge mask-brightness: 0.25\nSoftedge center-brightness: 3\n", nullptr},
        {"loading section",
         [](TQMX_Overlay_InfoBlock& B) {
             B.LoadingTexture = "tex.png";
             B.ObjectsToLoad = 3;
             B.BlendOutAlpha = 0.5f;
             B.BlendOutMS = 2000;
             B.FreeCameras = "1";
         },
         "\ntex.png\nObjects to load: 3\nBLACK SCREEN mode (0.500  in 2000ms)\n\nFree cameras: 1\n", nullptr},
        {"raster sync",
         [](TQMX_Overlay_InfoBlock& B) {
             B.RasterSync = true;
             B.RasterOffset = 4;
             B.ScanLine = 7;
             B.InVerticalBlank = true;
         },
         "ms SVR[O:04  SL:007 @Blank]", nullptr},
    };
    for (const auto& c : cases) {
        TQMX_Overlay_InfoBlock v = b;
        c.Change(v);
        const QString text = Overlay_InformationBlock(v);
        if (c.Contains)
            EXPECT_NE(text.indexOf(QString::fromUtf8(c.Contains)), -1) << c.Name << ": " << text.toStdString();
        if (c.Lacks) EXPECT_EQ(text.indexOf(QString::fromUtf8(c.Lacks)), -1) << c.Name << ": " << text.toStdString();
    }
    EXPECT_EQ(Overlay_SpeedText(1.0), QStringLiteral("Speed: 1"));
    EXPECT_EQ(Overlay_SpeedText(-0.12345), QStringLiteral("Speed: -0.1235"));
}

TEST(OverlayStereoText, FollowsTheDriversModesEyeAndGroups) {
    TQMX_Overlay_StereoDriverState off;
    EXPECT_EQ(Overlay_StereoText(off), QString());

    TQMX_Overlay_StereoDriverState direct;
    direct.Initialized = direct.DirectMode = direct.StereoOn = true;
    direct.Eye = 'R';
    direct.ActiveConvergence = 1.5f;
    direct.ActiveSeparation = 20;
    direct.Convergence = 2.25f;
    direct.EyeSeparation = 0.065f;
    direct.SeparationPercentage = 10;
    direct.DriverConvergence = 3;
    TQMX_Overlay_StereoDriverState driverEyes = direct;
    driverEyes.UseDriverEyeSettings = true;
    driverEyes.Eye = 'M';
    TQMX_Overlay_StereoDriverState automatic = direct;
    automatic.DirectMode = false;
    TQMX_Overlay_StereoDriverState sli;
    sli.Initialized = sli.SLIQueried = true;
    sli.MaxGroups = 2;
    sli.UsedGroups = 1;
    sli.NextGroup = 1;
    sli.NewGroup = true;
    TQMX_Overlay_StereoDriverState oneGroup = sli;
    oneGroup.MaxGroups = 1;
    TQMX_Overlay_StereoDriverState directOnly;
    directOnly.Initialized = directOnly.DirectMode = true;

    const struct {
        const TQMX_Overlay_StereoDriverState& State;
        const char* Text;
    } cases[] = {
        {direct, "nvAPI.Direct.3D-Vision.R  (Conv[1.5] Sep[20]) (Conv[2.25] EyeSep[0.065] Sep%[10])"},
        {driverEyes, "nvAPI.Direct.3D-Vision.M  (Conv[1.5] Sep[20]) (nV: Conv[3] EyeSep[0] Sep%[0])"},
        {automatic, "nvAPI.Auto.3D-Vision (Conv[1.5] Sep[20]) (nV: Conv[3] EyeSep[0] Sep%[0])"},
        {sli, "nvAPISLI[GPU´s:2 Used:1 Current:0 Next:1 Prev:0 IsNew:True] "},
        {oneGroup, "nvAPI"},
        {directOnly, "nvAPI.Direct"},
    };
    for (const auto& c : cases) EXPECT_EQ(Overlay_StereoText(c.State), QString::fromUtf8(c.Text));
}

// A font that fills the box of each line of a text (6 pixels a letter, 8
// pixels high, lines 10 pixels apart) in white, inside the target's viewport.
class TOverlayBoxFont : public TQMX_Renderer_InfoFont {
public:
    HRESULT InitDeviceObjects(TQMX_D3D_Renderer&, const QString&) override {
        FReady = true;
        return S_OK;
    }
    HRESULT DeleteDeviceObjects() override {
        FReady = false;
        return S_OK;
    }
    bool Initialized() override { return FReady; }
    HRESULT DrawText(const TQMX_Renderer_TextTarget& Target, float sx, float sy, uint32_t, const QString& Text,
                     uint32_t Flags) override {
        const QStringList lines = Text.split(u'\n');
        const TGpuViewport& vp = Target.Viewport;
        int widest = 0;
        for (const QString& l : lines) widest = std::max(widest, int(l.trimmed().size()) * 6);
        const int height = int(lines.size()) * 10 - 2;
        if (Flags & 1) sx = vp.TopLeftX + (vp.Width - float(widest)) / 2;
        if (Flags & 2) sy = vp.TopLeftY + (vp.Height - float(height)) / 2;
        const QRect clip(int(vp.TopLeftX), int(vp.TopLeftY), int(vp.Width), int(vp.Height));
        const float white[4] = {1, 1, 1, 1};
        for (int i = 0; i < int(lines.size()); ++i) {
            const QRect box = QRect(int(sx), int(sy) + 10 * i, int(lines[i].trimmed().size()) * 6, 8).intersected(clip);
            if (box.isEmpty()) continue;
            const TGpuRect rect{box.left(), box.top(), box.right() + 1, box.bottom() + 1};
            Target.List->ClearRenderTargetView(Target.View, white, 1, &rect);
        }
        FLastWidth = float(widest);
        return S_OK;
    }
    float LastTextWidth() override { return FLastWidth; }
    float LastTextHeight() override { return 0; }
    float LineHeightPixels() override { return 10; }

private:
    bool FReady = false;
    float FLastWidth = 0;
};

class RendererOverlayHeadsTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        FPresetsBefore = Path_Presets_Multihead;
        Path_Presets_Multihead = FPresets.path() + u'/';
    }
    void TearDown() override {
        if (Renderer) {
            Renderer->SetRenderer_TimerEnabled(false);
            Renderer->WaitForIdleEvent(2000, false);
        }
        Renderer.reset();
        RendererTest::TearDown();
        Path_Presets_Multihead = FPresetsBefore;
        std::lock_guard<std::mutex> guard(FMessages->Lock);
        for (const std::string& m : FMessages->Texts) ADD_FAILURE() << "validation: " << m;
    }
    // A 160 x 80 output of two square heads side by side (IDs 5 and 7), in
    // windowed multi-head mode, blue background.
    void MakeTwoHeadRenderer() {
        std::memset(static_cast<void*>(&FStatus), 0, sizeof FStatus);
        FStatus.S.Background_Color = TD3DCOLORVALUE{0.0f, 0.0f, 1.0f, 1.0f};
        TQMX_RendererEnvironment env = Environment(false);
        env.CreatePresetManagers = true;
        Renderer = std::make_unique<TQMX_D3D_Renderer>(&FStatus, env);
        RendererPeer::FD3D12_EnableValidation(*Renderer) = true;
        RendererPeer::FAutoCalcAspectRatio(*Renderer).store(true);
        RendererPeer::FD3D12_DebugMessageHook(*Renderer) = [messages = FMessages](int, const std::string& Text) {
            std::lock_guard<std::mutex> guard(messages->Lock);
            messages->Texts.push_back(Text);
        };
        RenderWindow.SetClientSize(QSize(160, 80));
        Renderer->UseOwnDeviceBackend();
        Renderer->SetInfoFont(std::make_unique<TOverlayBoxFont>());
        Preset = Renderer->AdapterConfigurator()->CurrentPreset_Rendered();
        ASSERT_NE(Preset, nullptr);
        Preset->SetAdaptersCount(2);
        Preset->SetNumHeads_Y(1);
        Preset->SetAspectratio_Head(1.0f);
        Preset->SetAspectratio_Preset(2.0f);
        Preset->SetAspectratio_CorrectionFactor(1.0f);
        Preset->GetAdapterConfig(0)->HeadID = 5;
        Preset->GetAdapterConfig(1)->HeadID = 7;
        Preset->SetHeadDescription(1, QStringLiteral("Stage left"));
        RendererPeer::FUseMultiheadMode(*Renderer).store(true);
        RendererPeer::FWindowedMultihead(*Renderer).store(true);
    }
    // Frames begun after now (the renderer initialised first).
    QImage RunFrames() {
        if (!Renderer->RendererInitialized()) {
            EXPECT_TRUE(Renderer->Renderer_Initialize()) << zeltest::LogCapture::Texts().join(u'\n').toStdString();
        }
        const uint64_t frame = Renderer->FrameNr();
        EXPECT_TRUE(zeltest::WaitUntil([&] { return Renderer->FrameNr() > frame + 3; }, 20000));
        return Renderer->PresentedPicture();
    }
    // Changes of the preset and the settings are made while no frame runs.
    template <typename F>
    void WhilePaused(F Change) {
        Renderer->SetRenderer_TimerEnabled(false);
        Change();
        Renderer->SetRenderer_TimerEnabled(true);
    }
    QString Texts() { return Renderer->OverlayTexts().join(u'|'); }
    static bool IsColor(QRgb P, int R, int G, int B) {
        return std::abs(qRed(P) - R) <= 3 && std::abs(qGreen(P) - G) <= 3 && std::abs(qBlue(P) - B) <= 3;
    }
    static std::string Hex(QRgb P) { return QString::number(P, 16).toStdString(); }

    struct TMessages {
        std::mutex Lock;
        std::vector<std::string> Texts;
    };
    std::shared_ptr<TMessages> FMessages = std::make_shared<TMessages>();
    TMirevo_CompleteGlobalDeviceStatus FStatus;
    TQMX_MultiAdapterPresentationConfiguration_Preset* Preset = nullptr;
    QTemporaryDir FPresets;
    QString FPresetsBefore;
};

TEST_F(RendererOverlayHeadsTest, WindowedHeadsShowTheirIDsTheBlockUnderTheirHeadLineAndBorders) {
    MakeTwoHeadRenderer();
    QImage picture = RunFrames();
    ASSERT_EQ(picture.size(), QSize(160, 80));
    // Each head's ID in its top left corner ("[5]" and "[7]": 18 x 8
    // pixels from x 2), the heads' borders, the background elsewhere.
    EXPECT_EQ(Texts(), QStringLiteral("[5]|[7]"));
    const struct {
        QPoint At;
        bool White;
    } labels[] = {{{3, 3}, true},    {{19, 7}, true},   {{21, 4}, false}, {{3, 9}, false},   {{83, 3}, true},
                  {{99, 7}, true},   {{101, 4}, false}, {{0, 40}, true},  {{79, 40}, true},  {{80, 40}, true},
                  {{159, 40}, true}, {{40, 79}, true},  {{120, 0}, true}, {{40, 40}, false}, {{120, 40}, false}};
    for (const auto& l : labels)
        EXPECT_TRUE(l.White ? IsColor(picture.pixel(l.At), 255, 255, 255) : IsColor(picture.pixel(l.At), 0, 0, 255))
            << l.At.x() << ',' << l.At.y() << ' ' << Hex(picture.pixel(l.At));
    EXPECT_EQ(Renderer->OverlayOutline(), QRect(0, 0, 160, 80));
    picture.save(zeltest::screenshotPath(QStringLiteral("overlay_head_labels")));

    // Information mode: each head shows its head line over the block, the
    // device reports no memory figures and there is no stereo text.
    WhilePaused([&] { Renderer->SetInfoMode(true); });
    picture = RunFrames();
    const QStringList texts = Renderer->OverlayTexts();
    ASSERT_EQ(texts.size(), 2) << Texts().toStdString();
    const QString name = Preset->GetName();
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Head[0] ") + name + QStringLiteral(" [ID: 5]")))
        << texts[0].toStdString();
    EXPECT_TRUE(texts[1].startsWith(QStringLiteral("Head[1] ") + name + QStringLiteral(" [ID: 7][Stage left]\n")))
        << texts[1].toStdString();
    // Head 1's own line stands above a block that has none.
    EXPECT_EQ(texts[1].count(QStringLiteral("Head[")), 1) << texts[1].toStdString();
    for (const QString& t : texts) {
        EXPECT_NE(t.indexOf(QStringLiteral("\nWindowed: 160x80 (Head: 80x80) AR: ")), -1) << t.toStdString();
        EXPECT_NE(t.indexOf(QStringLiteral("\nObjects: 000  Triangles: 0.000.000")), -1) << t.toStdString();
        EXPECT_EQ(t.indexOf(QStringLiteral("nvAPI")), -1);
    }
    // The render thread writes these with each frame: read between frames.
    WhilePaused([&] {
        EXPECT_TRUE(RendererPeer::NvAPI_InfoString(*Renderer).isEmpty());
        EXPECT_FALSE(Renderer->UpdateTexMemInfos());
        EXPECT_TRUE(RendererPeer::TexMemInfoDescr(*Renderer).isEmpty());
    });
    // The block's first line from (2, 0) of each head: head 1's starts at
    // x 82, and nothing of head 0's block reaches into head 1.
    EXPECT_TRUE(IsColor(picture.pixel(84, 3), 255, 255, 255)) << Hex(picture.pixel(84, 3));
    EXPECT_TRUE(IsColor(picture.pixel(4, 3), 255, 255, 255)) << Hex(picture.pixel(4, 3));
    EXPECT_TRUE(IsColor(picture.pixel(81, 3), 0, 0, 255)) << Hex(picture.pixel(81, 3));
    picture.save(zeltest::screenshotPath(QStringLiteral("overlay_head_blocks")));
}

TEST_F(RendererOverlayHeadsTest, AHeadShowingItsDescriptionBlinksItsOutlineOnTheClock) {
    MakeTwoHeadRenderer();
    Renderer->SetMultiheadBordersInWindowedMode(false);
    Preset->GetAdapterConfig(1)->ShowHeadDescription = true;
    QImage picture = RunFrames();
    EXPECT_EQ(Texts(), QStringLiteral("[ID: 7]\r\nStage left"));
    // Moves the clock to the next frame time t with t / 400 = Phase (mod
    // 2 pi) and returns the picture there.
    const auto at = [&](double Phase) {
        WhilePaused([&] {
            const double period = 800.0 * std::numbers::pi;
            const double now = double(FClock.Micros.load()) / 1000.0 + 50.0;
            const double k = std::ceil((now / 400.0 - Phase) / (2 * std::numbers::pi));
            const int64_t target = int64_t(std::llround(400.0 * Phase + k * period));
            FClock.Micros.store(target * 1000);
        });
        return RunFrames();
    };
    // Full white at the sine's top, black at its bottom; head 0 has no
    // outline, head 1's description stands in its middle.
    picture = at(std::numbers::pi / 2);
    for (const QPoint p : {QPoint(80, 40), QPoint(159, 40), QPoint(120, 0), QPoint(120, 79)})
        EXPECT_TRUE(IsColor(picture.pixel(p), 255, 255, 255)) << p.x() << ',' << p.y() << ' ' << Hex(picture.pixel(p));
    EXPECT_TRUE(IsColor(picture.pixel(0, 40), 0, 0, 255)) << Hex(picture.pixel(0, 40));
    EXPECT_TRUE(IsColor(picture.pixel(40, 40), 0, 0, 255)) << Hex(picture.pixel(40, 40));
    // "[ID: 7]" (42 pixels) over "Stage left" (60), centred in 80 x 80 at
    // x 80: lines from y 31 and 41.
    EXPECT_TRUE(IsColor(picture.pixel(120, 34), 255, 255, 255)) << Hex(picture.pixel(120, 34));
    EXPECT_TRUE(IsColor(picture.pixel(95, 44), 255, 255, 255)) << Hex(picture.pixel(95, 44));
    EXPECT_TRUE(IsColor(picture.pixel(88, 34), 0, 0, 255)) << Hex(picture.pixel(88, 34));
    picture.save(zeltest::screenshotPath(QStringLiteral("overlay_head_description_bright")));
    picture = at(3 * std::numbers::pi / 2);
    for (const QPoint p : {QPoint(80, 40), QPoint(159, 40), QPoint(120, 0), QPoint(120, 79)})
        EXPECT_TRUE(IsColor(picture.pixel(p), 0, 0, 0)) << p.x() << ',' << p.y() << ' ' << Hex(picture.pixel(p));
    // Halfway the outline is half grey at half strength over the blue.
    picture = at(std::numbers::pi / 6);
    const QRgb half = picture.pixel(120, 0);
    EXPECT_NEAR(qRed(half), 96, 12) << Hex(half);
    EXPECT_NEAR(qBlue(half), 223, 12) << Hex(half);
}

TEST_F(RendererOverlayHeadsTest, TheLogoFadeRunsOnceTheHeadsAreDrawnStraightIntoTheFrame) {
    MakeTwoHeadRenderer();
    RunFrames();
    // Heads drawn into their textures: no fade yet.
    EXPECT_EQ(Renderer->LogoFadeFactor(), -1.0f);
    const auto after = [&](int64_t MS) {
        WhilePaused([&] { FClock.AdvanceMS(MS); });
        RunFrames();
        return Renderer->LogoFadeFactor();
    };
    // Straight into the frame: the fade starts with the next frame, dark
    // for its first second.
    WhilePaused([&] { RendererPeer::FBackbuffer_RenderTargetTexture_Enabled(*Renderer) = false; });
    EXPECT_EQ(after(0), 0.0f);
    EXPECT_NEAR(after(2000), 0.5f, 0.05f);
    EXPECT_NEAR(after(1500), 1.0f, 1e-6);
    EXPECT_NEAR(after(5000), 0.75f, 0.05f);
    EXPECT_EQ(after(2000), -1.0f);
    EXPECT_EQ(after(20000), -1.0f);
}

}  // namespace
