// The warp and soft-edge mask editor dialogs with their previews drawn by the
// renderer (validation layer on, any message fails): the preview entry draws
// through the renderer's extra windowed swap chain into a window of a virtual
// X server of the preview's size, and the window is read back. Handles lie
// at the points the preview's view projects, in their tints; hovering,
// grabbing and dragging through the dialog's preview keep the grab point
// under the pointer; the grid follows its slider. Pictures of both dialogs
// (the read-back laid into the preview's place) go to screenshots/.

#include "RendererGpuFixture.h"
#include "support/TestEvents.h"

#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "multihead/forms/QMX_SoftedgeMask_Editor_Dialog.h"
#include "multihead/forms/QMX_Warp_Editor_Dialog.h"
#include "platform_gpu/XcbTestWindow.h"
#include "renderer_core/QMX_ExtraWindowedSwapChain.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "services/MultiheadServices.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>

#include <functional>

namespace {

using rendertest::RendererGpuTest;

constexpr int cPreviewWidth = 300, cPreviewHeight = 220;

void sendPreviewMouse(QWidget* W, QEvent::Type Type, QPointF At, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    QMouseEvent E(Type, At, W->mapToGlobal(At), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(W, &E);
}

// The handle strokes times the tint ($FF00FF00 green, $FFFF8080 light red).
bool isGreen(QRgb P) { return qGreen(P) > 150 && qRed(P) * 4 < qGreen(P) && qBlue(P) * 4 < qGreen(P); }
bool isLightRed(QRgb P) {
    return qRed(P) > 150 && qGreen(P) * 10 > qRed(P) * 35 / 10 && qGreen(P) * 10 < qRed(P) * 65 / 10 &&
           std::abs(qGreen(P) - qBlue(P)) < 12;
}

// Pixels of Image within the handle's 16 x 16 square around At that pass Test.
int handlePixels(const QImage& Image, QPointF At, const std::function<bool(QRgb)>& Test) {
    int n = 0;
    for (int y = int(At.y()) - 8; y <= int(At.y()) + 8; ++y)
        for (int x = int(At.x()) - 8; x <= int(At.x()) + 8; ++x)
            if (Image.valid(x, y) && Test(Image.pixel(x, y))) ++n;
    return n;
}

class EditorPreviewDialogsTest : public RendererGpuTest {
protected:
    void SetUp() override {
        RendererGpuTest::SetUp();
        QString text;
        ASSERT_TRUE(ZEL_Renderer_Tools_Dll_LoadFrom(zeltest::buildDir() + QStringLiteral("/src"), text))
            << text.toStdString();
    }
    void TearDown() override {
        SetMultiheadServices({});
        RendererGpuTest::TearDown();
        ZEL_Renderer_Tools_Dll_Unload();
    }
    // A renderer and a window on a virtual X server; false (the test skips)
    // where there is none.
    bool MakeRendererAndWindow() {
        Window = std::make_unique<zeltest::XcbTestWindow>(cPreviewWidth, cPreviewHeight);
        if (!Window->Usable()) return false;
        MakeGpuRenderer();
        if (HasFatalFailure()) return false;
        if (!Renderer->D3D12_Device()->SupportsPresentation()) return false;
        ConnectRenderer();
        return true;
    }
    // The services src/app fills, on the test's renderer; the preview's
    // frames go into the test window.
    void ConnectRenderer() {
        TMultiheadServices S;
        S.RendererMeshObjects = [this](void* R, TMultiheadRendererObjects& Objects) {
            if (R != Renderer.get()) return;
            Objects.Foundation = Renderer.get();
            Objects.CPU_CBV_SRV_UAV_Master = Renderer->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master();
            Objects.GPU_CBV_SRV_UAV_Master = Renderer->D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master();
            Objects.TextureViews = Renderer->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV();
            Objects.NullSRV_Tex2D = Renderer->D3D12_NULL_SRVDescriptorHandle12_Tex2D();
        };
        S.BeginSoftedgeWarpPass = [this](void* R, TQMX_D3D12_Renderer_CommandManager* M,
                                         const TQMX_SoftedgeWarpPass& Pass) {
            return R == Renderer.get() ? Renderer->SoftedgeWarpPass_Begin(M, Pass) : int(swpNotReady);
        };
        S.EndSoftedgeWarpPass = [this](void* R, const TQMX_SoftedgeWarpPass& Pass) {
            if (R == Renderer.get()) Renderer->SoftedgeWarpPass_End(Pass);
        };
        S.PaintEditorPreview = [this](QWidget* W, std::shared_ptr<void>& State,
                                      const std::function<void(TQMX_D3D12_Renderer_CommandManager*)>& Draw) {
            ++Frames;
            return PaintExtraWindowedFrame(
                Renderer.get(),
                [this, W] {
                    TQMX_ExtraRenderWindow target;
                    target.XcbWindow = [this] { return zelgpu::TGpuXcbWindow{Window->Connection(), Window->Window()}; };
                    target.ClientSize = [W] { return W->size(); };
                    return target;
                },
                State, Draw);
        };
        SetMultiheadServices(S);
    }
    // The preview at the window's size.
    static void FitPreview(QWidget* Preview) {
        Preview->setMinimumSize(0, 0);
        Preview->setFixedSize(cPreviewWidth, cPreviewHeight);
    }
    // Paints the preview and waits until the window's read-back passes Test.
    bool Shows(TQMX_EditorPreviewWidget* Preview, const std::function<bool(const QImage&)>& Test) {
        return zeltest::WaitUntil(
            [&] {
                Preview->RequestPaint();
                QApplication::processEvents();
                Screen = Window->Screen();
                return !Screen.isNull() && Test(Screen);
            },
            20000);
    }
    // The dialog's picture with the renderer's preview laid into its place.
    QImage DialogPicture(QWidget* Form, QWidget* Preview) {
        QImage picture = Form->grab().toImage();
        QPainter p(&picture);
        p.drawImage(Preview->mapTo(Form, QPoint(0, 0)), Screen.copy(0, 0, cPreviewWidth, cPreviewHeight));
        return picture;
    }
    // The brightest grey along a vertical grid line near X at row Y.
    static int LineBrightness(const QImage& Image, int X, int Y) {
        int best = 0;
        for (int x = X - 3; x <= X + 3; ++x) best = std::max(best, qGray(Image.pixel(x, Y)));
        return best;
    }

    std::unique_ptr<zeltest::XcbTestWindow> Window;
    QImage Screen;
    int Frames = 0;
};

TEST_F(EditorPreviewDialogsTest, WarpEditorPreviewShowsHandlesWhereTheMouseGrabsThem) {
    if (!MakeRendererAndWindow()) {
        if (!HasFatalFailure()) GTEST_SKIP() << "no virtual X server or no window surfaces";
        return;
    }
    TQMX_WarpConfiguration_Manager warps(Renderer.get());
    TQMX_WarpConfiguration warp(&warps, QStringLiteral("PreviewDialog"), wtWarp);
    warp.SetGridResolutionX(4);
    warp.SetGridResolutionY(4);
    TForm_QMX_Warp_Editor form;
    TQMX_WarpEditor_Preview* preview = form.Frame->PaintBox_Warp;
    FitPreview(preview);
    form.Frame->SetAssignedWarpConfiguration(&warp);
    form.show();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return preview->width() == cPreviewWidth; }));
    const auto pixelOf = [&](const TD3DXVECTOR3& S) {
        float x = 0, y = 0;
        warp.EditorViewMapping(preview->width(), preview->height()).ToPixel(S, x, y);
        return QPointF(x, y);
    };

    // The grid follows its slider: a vertical grid line a quarter in (x =
    // 300 * (0.05 + 0.9 / 4)), below the middle row.
    const int lineX = 82, lineY = 135;
    struct TGridCase {
        int Slider;
        int MinGrey, MaxGrey;
    };
    for (const TGridCase& c : {TGridCase{100, 200, 255}, TGridCase{30, 50, 110}, TGridCase{0, 0, 10}}) {
        form.Frame->TrackBar_GridBrightness->setValue(c.Slider);
        EXPECT_TRUE(Shows(preview,
                          [&](const QImage& I) {
                              const int g = LineBrightness(I, lineX, lineY);
                              return g >= c.MinGrey && g <= c.MaxGrey;
                          }))
            << "slider " << c.Slider << ": grey " << LineBrightness(Screen, lineX, lineY);
    }
    EXPECT_TRUE(preview->RendererDrawn());
    form.Frame->TrackBar_GridBrightness->setValue(30);

    // Hover: the top-left corner's handle turns green at its projected point.
    // The pointer is on the renderer's native window, which hands its
    // events to the preview.
    QWidget* surface = preview->RenderSurface();
    ASSERT_NE(surface, nullptr);
    const QPointF corner = pixelOf(warp.GetTopLine()->DestPosition);
    const QPointF grab = corner + QPointF(2, 1);
    sendPreviewMouse(surface, QEvent::MouseMove, grab, Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(warp.GetTopLine()->MouseOver[wptPosition]);
    EXPECT_TRUE(Shows(preview, [&](const QImage& I) { return handlePixels(I, corner, isGreen) >= 6; }))
        << "no green handle at " << corner.x() << ", " << corner.y();
    // The other corners are white: plain.
    const QPointF bottomRight = pixelOf(warp.GetBottomLine()->DestPosition);
    EXPECT_EQ(handlePixels(Screen, bottomRight, isGreen), 0);
    EXPECT_GE(handlePixels(Screen, bottomRight, [](QRgb P) { return qGray(P) > 200; }), 6);

    // The picture of the dialog, checked at the hovered handle and the grid.
    const QImage picture = DialogPicture(&form, preview);
    picture.save(zeltest::screenshotPath(QStringLiteral("WarpEditorDialog_Renderer")));
    const QPoint at = preview->mapTo(&form, QPoint(0, 0));
    EXPECT_GE(handlePixels(picture, corner + at, isGreen), 6);
    EXPECT_GE(LineBrightness(picture, lineX + at.x(), lineY + at.y()), 50);

    // Grab and drag: the grab point stays under the pointer, and the handle
    // is drawn there.
    sendPreviewMouse(preview, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 5; ++step)
        sendPreviewMouse(preview, QEvent::MouseMove, grab + QPointF(6 * step, 5 * step), Qt::NoButton, Qt::LeftButton);
    const QPointF end = grab + QPointF(30, 25);
    sendPreviewMouse(preview, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    const QPointF moved = pixelOf(warp.GetTopLine()->DestPosition);
    EXPECT_NEAR(moved.x(), end.x() - 2, 0.05);
    EXPECT_NEAR(moved.y(), end.y() - 1, 0.05);
    EXPECT_TRUE(Shows(
        preview,
        [&](const QImage& I) { return handlePixels(I, moved, isGreen) >= 6 && handlePixels(I, corner, isGreen) == 0; }))
        << "the dragged handle is not drawn at " << moved.x() << ", " << moved.y();

    // Left: the corner stays selected with its position handle edited, so it
    // shows light red.
    sendPreviewMouse(surface, QEvent::MouseMove, QPointF(150, 110), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(warp.GetTopLine()->MouseOver[wptPosition]);
    EXPECT_TRUE(Shows(preview, [&](const QImage& I) { return handlePixels(I, moved, isLightRed) >= 6; }))
        << "the selected handle is not light red";
    Screen.save(zeltest::screenshotPath(QStringLiteral("WarpEditorPreview_Renderer_Selected")));
    form.close();
}

TEST_F(EditorPreviewDialogsTest, MaskEditorPreviewShowsHandlesWhereTheMouseGrabsThem) {
    if (!MakeRendererAndWindow()) {
        if (!HasFatalFailure()) GTEST_SKIP() << "no virtual X server or no window surfaces";
        return;
    }
    TQMX_SoftedgeMaskConfiguration_Manager masks(Renderer.get());
    TQMX_SoftedgeMaskConfiguration mask(&masks, QStringLiteral("PreviewDialogMask"));
    TForm_QMX_SoftedgeMask_Editor form;
    TQMX_SoftedgeMaskEditor_Preview* preview = form.Frame->PaintBox_SoftedgeMask;
    FitPreview(preview);
    form.Frame->SetAssignedSoftedgeMaskConfiguration(&mask);
    form.show();
    ASSERT_TRUE(zeltest::WaitUntil([&] { return preview->width() == cPreviewWidth; }));
    const auto pixelOf = [&](const TD3DXVECTOR3& S) {
        float x = 0, y = 0;
        mask.EditorViewMapping(preview->width(), preview->height()).ToPixel(S, x, y);
        return QPointF(x, y);
    };
    // The curve follows the line slider: its middle.
    const QPointF middle = pixelOf(mask.BezierLinePositionAt(0.5f, mask.StartPoint()));
    const auto curveGrey = [&](const QImage& I) {
        int best = 0;
        for (int dy = -3; dy <= 3; ++dy) best = std::max(best, qGray(I.pixel(int(middle.x()), int(middle.y()) + dy)));
        return best;
    };
    form.Frame->TrackBar_GridBrightness->setValue(100);
    EXPECT_TRUE(Shows(preview, [&](const QImage& I) { return curveGrey(I) >= 200; })) << curveGrey(Screen);
    form.Frame->TrackBar_GridBrightness->setValue(0);
    EXPECT_TRUE(Shows(preview, [&](const QImage& I) { return curveGrey(I) <= 10; })) << curveGrey(Screen);
    form.Frame->TrackBar_GridBrightness->setValue(80);
    EXPECT_TRUE(preview->RendererDrawn());

    // Hover the end point: green; grab and drag it down: only y follows, the
    // grab point stays under the pointer in y.
    const QPointF end = pixelOf(mask.EndPoint()->DestPosition);
    const QPointF grab = end + QPointF(-2, 1);
    sendPreviewMouse(preview, QEvent::MouseMove, grab, Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(mask.EndPoint()->MouseOver[mptPosition]);
    EXPECT_TRUE(Shows(preview, [&](const QImage& I) { return handlePixels(I, end, isGreen) >= 6; }))
        << "no green handle at " << end.x() << ", " << end.y();
    const QImage picture = DialogPicture(&form, preview);
    picture.save(zeltest::screenshotPath(QStringLiteral("SoftedgeMaskEditorDialog_Renderer")));
    const QPoint at = preview->mapTo(&form, QPoint(0, 0));
    EXPECT_GE(handlePixels(picture, end + at, isGreen), 6);

    sendPreviewMouse(preview, QEvent::MouseButtonPress, grab, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 4; ++step)
        sendPreviewMouse(preview, QEvent::MouseMove, grab + QPointF(-5 * step, 8 * step), Qt::NoButton, Qt::LeftButton);
    const QPointF release = grab + QPointF(-20, 32);
    sendPreviewMouse(preview, QEvent::MouseButtonRelease, release, Qt::LeftButton, Qt::NoButton);
    EXPECT_FLOAT_EQ(mask.EndPoint()->DestPosition.x, 0.5f);
    const QPointF moved = pixelOf(mask.EndPoint()->DestPosition);
    EXPECT_NEAR(moved.y(), release.y() - 1, 0.05);
    EXPECT_TRUE(Shows(preview,
                      [&](const QImage& I) {
                          return handlePixels(I, moved, isLightRed) >= 6 || handlePixels(I, moved, isGreen) >= 6;
                      }))
        << "the dragged end point's handle is not drawn at " << moved.x() << ", " << moved.y();
    form.close();
}

}  // namespace
