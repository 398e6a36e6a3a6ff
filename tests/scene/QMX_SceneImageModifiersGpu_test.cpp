// An image object with a modifier on the Vulkan device (validation layer on,
// any message fails): the frame preparation runs the modifier over the mesh
// with the pixels its modifier-image server holds, writes the moved vertices
// and the draw shows the picture deformed as computed by hand; a modifier the
// object no longer lists gives the picture back, and the frame's lights
// reach the constants the draw writes.
#include "renderer_core/RendererGpuFixture.h"
#include "support/TestSupport.h"

#include "foundation/Global_DataFolders.h"
#include "scene/QMX_Bitmap_Class.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_ImageServer_ModifierImage.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"

#include <QImage>
#include <QTemporaryDir>

#include <cstring>
#include "support/RendererTestPeer.h"

namespace {

using namespace zelgpu;

// The camera distance at which a 2:1 picture fills a 2:1 target.
constexpr float cModifierDrawCameraZ = -2.0053904f;
constexpr uint32_t cModifierDrawW = 128, cModifierDrawH = 64;
constexpr int cModifierDrawAddress = 8, cModifierDeviceAddress = 3, cOtherModifierDeviceAddress = 4;

// The fixture stands in for the object device that owns the image: it
// answers the two modifier devices it keeps.
class SceneImageModifiersGpuTest : public rendertest::RendererGpuTest, public IQMX_ModifierDevices {
protected:
    const TMirevo_CompleteModifierDeviceStatus* ModifierDeviceAt(int A) override {
        return A == cModifierDeviceAddress ? &FModifier : A == cOtherModifierDeviceAddress ? &FOtherModifier : nullptr;
    }
    TQMX_D3D_ImageServer_ModifierImage* ModifierImageServerAt(int A) override {
        return A == cModifierDeviceAddress        ? FKeeper->ModifierImage()
               : A == cOtherModifierDeviceAddress ? FOtherKeeper->ModifierImage()
                                                  : nullptr;
    }

    void SetUp() override {
        RendererGpuTest::SetUp();
        InitGlobals();
        CreateGlobalTextureCache();
        MakeGpuRenderer();
        GlobalRenderer.store(Renderer.get());
        FSceneStatus.S.Camera.Camera.Pos = {0, 0, cModifierDrawCameraZ};
        FSceneStatus.S.Camera.Camera_Matrix = D3D_MatrixIdentity();
        FSceneStatus.S.FadeParametersStatus = {28.0f, 0.1f, 100.0f};
        // Drawn in the picture's own colours.
        FObjectStatus.S.ObjectColor = {1, 1, 1, 1};
        FDrawer =
            std::make_unique<TQMX_Object_Drawer>(Renderer.get(), cModifierDrawAddress, &FObjectStatus, &FSceneStatus);
        std::memset(static_cast<void*>(&FModifier), 0, sizeof FModifier);
        std::memset(static_cast<void*>(&FOtherModifier), 0, sizeof FOtherModifier);
        FModifier.S.Scale = FOtherModifier.S.Scale = {1, 1};
        FKeeper = std::make_unique<TQMX_ModifierImage_Keeper>(Renderer.get(), cModifierDeviceAddress, &FModifier);
        FOtherKeeper =
            std::make_unique<TQMX_ModifierImage_Keeper>(Renderer.get(), cOtherModifierDeviceAddress, &FOtherModifier);
        TQMX_D3D_Image* image = FDrawer->ScreenImage();
        image->FModifierDevices = this;
    }
    void TearDown() override {
        FKeeper.reset();
        FOtherKeeper.reset();
        FDrawer.reset();
        FBitmaps.clear();
        GlobalRenderer.store(nullptr);
        if (Renderer && Renderer->D3D12_Device()) Renderer->D3D12_Device()->WaitIdle();
        FreeGlobalTextureCache();
        rendertest::RendererGpuTest::TearDown();
    }
    TQMX_Bitmap* Bitmap(const QImage& Picture, const QString& Name) {
        const QString path = FDir.filePath(Name + QStringLiteral(".png"));
        EXPECT_TRUE(Picture.save(path, "PNG"));
        TQMX_BitmapProperties p;
        p.RGBFileName = path;
        p.Format = 87;
        FBitmaps.push_back(std::make_shared<TQMX_Bitmap>());
        FBitmaps.back()->AssignImage(p);
        EXPECT_TRUE(FBitmaps.back()->Ready());
        return FBitmaps.back().get();
    }
    // The server takes the modifier image as a modifier command hands it over.
    void Serve(TQMX_Bitmap* ModifierImage, TQMX_ModifierImage_Keeper* Keeper = nullptr) {
        TQMX_D3D_ImageServer_ModifierImage* server = (Keeper ? Keeper : FKeeper.get())->ModifierImage();
        ASSERT_TRUE(server->Assign_ModifierImage(1, ModifierImage ? ModifierImage->shared_from_this() : nullptr, true));
        ASSERT_TRUE(server->LoadObject());
        ASSERT_EQ(server->Assigned_ModifierImage().get(), ModifierImage);
    }
    // One frame: the preparation (modifiers and lights), then the draw into
    // a cleared target, read back as R, G, B, A bytes.
    std::vector<uint8_t> Frame() {
        TQMX_D3D_Renderer& R = *Renderer;
        RendererPeer::FAspectRatio_Screen_Corrected(R) = float(cModifierDrawW) / float(cModifierDrawH);
        RendererPeer::FViewPortScalingFactor(R) = 1.0f;
        FObjectStatus.Actual_WorldMatrix = D3D_MatrixScaling(0.5f, 0.5f, 1);
        FDrawer->DrawObject.store(true);
        FDrawer->ObjectFirstDrawAtRenderFrameNr.store(-1);
        FDrawer->PrepareCameraAndView(mvBothEyes, &FSceneStatus, false, 1, 1);
        FDrawer->PreparePerFrameData();
        FDrawer->ScreenImage()->PrepareFrameModifiersAndLights();
        TQMX_Renderer_Texture& target = MakeTexture("Head", cModifierDrawW, cModifierDrawH, {}, true);
        TQMX_Renderer_Surface& surface = SurfaceOf(target);
        TQMX_ImageObjectDrawKit kit;
        int drawn = 0;
        RecordGraphics([&](TQMX_D3D12_Renderer_CommandList& L) {
            R.D3D12_ResourceBarrier(&L, target.Texture12.get(), 0, GPU_RESOURCE_STATE_RENDER_TARGET);
            const float black[4] = {0, 0, 0, 1};
            L.CommandList->ClearRenderTargetView(target.RTVDescriptorHandle12, black, 0, nullptr);
            const TGpuViewport viewport{0, 0, float(cModifierDrawW), float(cModifierDrawH), 0, 1};
            const TGpuRect scissor{0, 0, int32_t(cModifierDrawW), int32_t(cModifierDrawH)};
            L.CommandList->RSSetViewports(1, &viewport);
            L.CommandList->RSSetScissorRects(1, &scissor);
            TQMX_Renderer_Surface* before = R.ActualBackbuffer();
            FoundationPeer::Actual_Backbuffer(R) = &surface;
            if (kit.BeginHead(R) && FDrawer->DrawInHead(kit, 0, 1.0f)) drawn = kit.DrawCount;
            FoundationPeer::Actual_Backbuffer(R) = before;
            R.D3D12_ResourceBarrier(&L, target.Texture12.get(), 0, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
        });
        kit.Release(&R);
        EXPECT_EQ(drawn, 1);
        return ReadBack(target);
    }

    QTemporaryDir FDir;
    TMirevo_CompleteObjectDeviceStatus FObjectStatus{};
    TMirevo_CompleteSceneDeviceStatus FSceneStatus{};
    TMirevo_CompleteModifierDeviceStatus FModifier, FOtherModifier;
    std::unique_ptr<TQMX_Object_Drawer> FDrawer;
    std::unique_ptr<TQMX_ModifierImage_Keeper> FKeeper, FOtherKeeper;
    std::vector<std::shared_ptr<TQMX_Bitmap>> FBitmaps;
};

bool modifierDrawIsRed(const std::vector<uint8_t>& P, int X, int Y) {
    const size_t i = (size_t(Y) * cModifierDrawW + size_t(X)) * 4;
    return P[i] > 128 && P[i + 1] < 64 && P[i + 2] < 64;
}
// The first and last red row of a column (-1: none).
std::pair<int, int> modifierDrawRedRows(const std::vector<uint8_t>& P, int X) {
    int top = -1, bottom = -1;
    for (int y = 0; y < int(cModifierDrawH); ++y)
        if (modifierDrawIsRed(P, X, y)) {
            if (top < 0) top = y;
            bottom = y;
        }
    return {top, bottom};
}
// The first and last red column of a row (-1: none).
std::pair<int, int> modifierDrawRedColumns(const std::vector<uint8_t>& P, int Y) {
    int left = -1, right = -1;
    for (int x = 0; x < int(cModifierDrawW); ++x)
        if (modifierDrawIsRed(P, x, Y)) {
            if (left < 0) left = x;
            right = x;
        }
    return {left, right};
}
bool modifierDrawWritePng(const std::vector<uint8_t>& P, const QString& Name) {
    QImage picture(int(cModifierDrawW), int(cModifierDrawH), QImage::Format_RGBA8888);
    for (uint32_t y = 0; y < cModifierDrawH; ++y)
        std::memcpy(picture.scanLine(int(y)), P.data() + size_t(y) * cModifierDrawW * 4, size_t(cModifierDrawW) * 4);
    return picture.save(zeltest::screenshotPath(Name), "PNG");
}

// The lights' options and the object's z scale reach the mesh's normals at
// the frame's preparation: inverted normals point away from the camera, a
// mirrored object (negative z scale) flips them back, flat lights keep the
// face's normal, and without a change nothing is computed again.
TEST_F(SceneImageModifiersGpuTest, TheLightsOptionsAndTheZScaleReachTheNormals) {
    QImage picture(32, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(255, 0, 0));
    TQMX_D3D_ImageValues v = EmptyImageValues;
    v.Image[0] = Bitmap(picture, QStringLiteral("Red"));
    v.ImageTextureSize_Square[0] = 1;
    v.ImageAspectRatio[0] = 2.0f;
    v.ImageWorldAspectRatio = 2.0f;
    v.NumSubQuadersPerTextureX = v.NumSubQuadersPerTextureY = 2;
    TQMX_D3D_Image* image = FDrawer->ScreenImage();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();
    FObjectStatus.S.Scale = {1, 1, 1};
    const auto normalZ = [&] { return image->Mesh().Triangles.front().front().nz; };
    Frame();
    const float front = normalZ();
    ASSERT_NEAR(std::fabs(front), 1.0f, 1e-5f);
    TQMX_LightsArray& lights = FObjectStatus.S.SetParametersStatus.UsedLights;
    lights.InvertNormalVectors = true;
    EXPECT_TRUE(image->PrepareFrameModifiersAndLights());
    EXPECT_FLOAT_EQ(normalZ(), -front);
    FObjectStatus.S.Scale.z = -1;
    EXPECT_TRUE(image->PrepareFrameModifiersAndLights());
    EXPECT_FLOAT_EQ(normalZ(), front);
    EXPECT_FALSE(image->PrepareFrameModifiersAndLights());
    lights.FlatLights = true;
    EXPECT_TRUE(image->PrepareFrameModifiersAndLights());
    EXPECT_FLOAT_EQ(normalZ(), image->Mesh().Infos.front().FaceNormalVector.z);
    // The drawn picture is still there.
    const std::vector<uint8_t> p = Frame();
    EXPECT_TRUE(modifierDrawIsRed(p, int(cModifierDrawW) / 2, int(cModifierDrawH) / 2));
    image->UnloadObject(true);
}

TEST_F(SceneImageModifiersGpuTest, TheModifiedMeshIsDrawnAsComputedAndGivenBackWithoutTheModifier) {
    // A red 2:1 picture at half size: columns 32..95, rows 16..47 (64 pixels
    // a unit of the object's 2 x 1).
    QImage picture(32, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(255, 0, 0));
    TQMX_D3D_ImageValues v = EmptyImageValues;
    TQMX_Bitmap* red = Bitmap(picture, QStringLiteral("Red"));
    v.Image[0] = red;
    v.ImageTextureSize_Square[0] = 1;
    v.ImageAspectRatio[0] = 2.0f;
    v.ImageWorldAspectRatio = 2.0f;
    v.NumSubQuadersPerTextureX = v.NumSubQuadersPerTextureY = 1;
    TQMX_D3D_Image* image = FDrawer->ScreenImage();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();

    // Modifier pictures: white on the left half and black on the right, and
    // white all over.
    QImage halves(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) halves.setPixel(x, y, x < 8 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    QImage white(16, 16, QImage::Format_ARGB32);
    white.fill(qRgb(255, 255, 255));
    TQMX_Bitmap* halvesBitmap = Bitmap(halves, QStringLiteral("Halves"));
    TQMX_Bitmap* whiteBitmap = Bitmap(white, QStringLiteral("White"));

    TQMX_ModifiersArray& used = FObjectStatus.S.SetParametersStatus.UsedModifiers;
    used.ModifiersCount = 1;
    used.Modifiers[0].Device = used.Modifiers[0].Nr = cModifierDeviceAddress;

    // Per case the vertices move by (brightness - offset) x factor object
    // units, a half pixel-unit (32 pixels) on screen: the left corners sample
    // the white side, the right ones the black side (clamped).
    struct TCase {
        const char* Name;
        TQMX_Bitmap* ModifierImage;
        TModifierImageTarget Target;
        float Factor, Offset;
        int LeftRise, RightRise;  // pixels up at the picture's left and right edge
        int Shift;                // pixels right of the whole picture
    };
    const TCase cases[] = {
        {"y lifted on the white side", halvesBitmap, mitPosY, 0.25f, 0, 8, 0, 0},
        {"y around the offset", halvesBitmap, mitPosY, 0.25f, 0.5f, 4, -4, 0},
        {"x moved by the white picture", whiteBitmap, mitPosX, 0.25f, 0, 0, 0, 8},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Serve(c.ModifierImage);
        FModifier.S.Target = c.Target;
        FModifier.S.Source = misVertexPos;
        FModifier.S.EffectFactor = c.Factor;
        FModifier.S.EffectOffset = c.Offset;
        for (TQMX_ImageAddressing& a : FModifier.S.ImageAddressing) a = iaClamp;
        FObjectStatus.Actual_ModifiersStatusChanged[0] = true;
        const std::vector<uint8_t> p = Frame();
        EXPECT_TRUE(modifierDrawWritePng(p, QStringLiteral("scene_modifier_") + QString::number(&c - cases)));
        // Columns near both edges and in the middle: the rise falls
        // linearly from the left edge to the right one.
        for (const int column : {34, 64, 93}) {
            const int x = column + c.Shift;
            const double centre = column + 0.5;
            const double rise = c.LeftRise + (c.RightRise - c.LeftRise) * (centre - 32) / 64.0;
            const auto [top, bottom] = modifierDrawRedRows(p, x);
            EXPECT_NEAR(top, 16 - rise, 1.0) << "column " << x;
            EXPECT_NEAR(bottom + 1, 48 - rise, 1.0) << "column " << x;
        }
        const auto [left, right] = modifierDrawRedColumns(p, 32);
        EXPECT_NEAR(left, 32 + c.Shift, 1) << "left edge";
        EXPECT_NEAR(right + 1, 96 + c.Shift, 1) << "right edge";
        EXPECT_FALSE(image->FObjectModifiers.FDoCalcModifiers_DataSet.empty());
    }

    // The object's list names another modifier device in the slot (no
    // status change reported): the slot is computed for that device, whose
    // white picture lifts the whole picture by 8 pixels.
    Serve(whiteBitmap, FOtherKeeper.get());
    FOtherModifier.S.Target = mitPosY;
    FOtherModifier.S.Source = misVertexPos;
    FOtherModifier.S.EffectFactor = 0.25f;
    for (TQMX_ImageAddressing& a : FOtherModifier.S.ImageAddressing) a = iaClamp;
    Frame();  // a frame with nothing changed before the list changes
    used.Modifiers[0].Device = used.Modifiers[0].Nr = cOtherModifierDeviceAddress;
    const std::vector<uint8_t> other = Frame();
    for (const int x : {34, 64, 93}) {
        const auto [top, bottom] = modifierDrawRedRows(other, x);
        EXPECT_EQ(top, 8) << "column " << x;
        EXPECT_EQ(bottom, 39) << "column " << x;
    }

    // The object lists the modifier no longer: its vertices are put back.
    used.ModifiersCount = 0;
    const std::vector<uint8_t> plain = Frame();
    for (const int x : {34, 64, 93}) {
        const auto [top, bottom] = modifierDrawRedRows(plain, x);
        EXPECT_EQ(top, 16) << "column " << x;
        EXPECT_EQ(bottom, 47) << "column " << x;
    }
    const auto [left, right] = modifierDrawRedColumns(plain, 32);
    EXPECT_EQ(left, 32);
    EXPECT_EQ(right, 95);
}

TEST_F(SceneImageModifiersGpuTest, TheFramesLightsReachTheDrawsConstants) {
    QImage picture(32, 16, QImage::Format_ARGB32);
    picture.fill(qRgb(255, 0, 0));
    TQMX_D3D_ImageValues v = EmptyImageValues;
    v.Image[0] = Bitmap(picture, QStringLiteral("Lit"));
    v.ImageTextureSize_Square[0] = 1;
    v.ImageAspectRatio[0] = v.ImageWorldAspectRatio = 2.0f;
    v.NumSubQuadersPerTextureX = v.NumSubQuadersPerTextureY = 1;
    TQMX_D3D_Image* image = FDrawer->ScreenImage();
    image->SetNext_Values(v);
    ASSERT_TRUE(image->LoadObject()) << image->LastLoadReport().toStdString();

    TMirevo_CompleteLightDeviceStatus lights[2];
    std::memset(static_cast<void*>(lights), 0, sizeof lights);
    for (TMirevo_CompleteLightDeviceStatus& l : lights) {
        l.S.LightType = ltDirectional;
        l.S.ConnectedToObject_Nr = -1;
    }
    // Stands in for the object device: the lights at 4 and 6.
    struct TwoLights : IQMX_LightDevices {
        TMirevo_CompleteLightDeviceStatus* Lights;
        explicit TwoLights(TMirevo_CompleteLightDeviceStatus* L) : Lights(L) {}
        TMirevo_CompleteLightDeviceStatus* LightDeviceAt(int A) override {
            return A == 4 ? &Lights[0] : A == 6 ? &Lights[1] : nullptr;
        }
    } devices(lights);
    image->FLightDevices = &devices;
    TQMX_LightsArray& used = FObjectStatus.S.SetParametersStatus.UsedLights;
    used.LightsCount = 3;
    used.Lights[0] = 4;
    used.Lights[1] = 77;  // no light device there
    used.Lights[2] = 6;
    Frame();
    EXPECT_EQ(image->FD3D12Obj_ConstantBuffer_Enhanced.iNumLights, 2);
    used.LightsCount = 0;
    Frame();
    EXPECT_EQ(image->FD3D12Obj_ConstantBuffer_Enhanced.iNumLights, 0);
}

}  // namespace
