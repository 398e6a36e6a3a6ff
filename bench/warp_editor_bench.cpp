// Warp editor benchmark: drags the top-left corner of the default warp
// (50 x 50 grid) across the editor preview (800 x 800), each move handled by
// the warp's mouse editing and painted at once, and times a repaint without
// a change in the same run; twice:
// - the editor's own painting (QPainter into an image: points and grid
//   recalculated, drawn);
// - the renderer's preview (on an X display only, QT_QPA_PLATFORM=xcb, e.g.
//   under xvfb-run): a renderer on its own device draws each frame into an
//   extra windowed swap chain on the preview's native window (re-mesh,
//   render, present), as the program does.
// Prints the times per move and per unchanged repaint and their ratios.

#include "BenchPrograms.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "multihead/forms/QMX_Warp_Editor_Dialog.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_ExtraWindowedSwapChain.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"
#include "services/MainWindowServices.h"
#include "services/MultiheadServices.h"
#include "services/OutputWindowServices.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace warp_editor_bench {

namespace {

struct TTimes {
    double MoveUs = 0, RepaintUs = 0;
};

void SendMouse(QWidget& W, QEvent::Type Type, QPointF At, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
    QMouseEvent E(Type, At, W.mapToGlobal(At), Button, Buttons, Qt::NoModifier);
    QApplication::sendEvent(&W, &E);
}

// Drags the warp's top-left corner on the preview Moves times, Paint after
// each move, then Paint Moves times without a change.
TTimes DragAndRepaint(TQMX_WarpConfiguration& Warp, QWidget& Preview, int Moves, const std::function<void()>& Paint) {
    using Clock = std::chrono::steady_clock;
    float X = 0, Y = 0;
    Warp.EditorViewMapping(Preview.width(), Preview.height()).ToPixel(Warp.GetTopLine()->DestPosition, X, Y);
    const QPointF Start(X, Y);
    SendMouse(Preview, QEvent::MouseMove, Start, Qt::NoButton, Qt::NoButton);
    SendMouse(Preview, QEvent::MouseButtonPress, Start, Qt::LeftButton, Qt::LeftButton);
    TTimes T;
    const auto T0 = Clock::now();
    for (int i = 1; i <= Moves; ++i) {
        const double D = double(i % 100);
        SendMouse(Preview, QEvent::MouseMove, Start + QPointF(D, D * 0.5), Qt::NoButton, Qt::LeftButton);
        Paint();
    }
    T.MoveUs = std::chrono::duration<double, std::micro>(Clock::now() - T0).count() / Moves;
    SendMouse(Preview, QEvent::MouseButtonRelease, Start, Qt::LeftButton, Qt::NoButton);
    const auto T1 = Clock::now();
    for (int i = 0; i < Moves; ++i) Paint();
    T.RepaintUs = std::chrono::duration<double, std::micro>(Clock::now() - T1).count() / Moves;
    return T;
}

// The renderer's preview: false (not measured) without an X display, a
// device or the renderer tools.
bool RendererPreview(int Moves, TTimes& Times) {
    auto* X11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!X11) return false;
    const QString Built = QCoreApplication::applicationDirPath() + QStringLiteral("/../src");
    QString ToolsText;
    if (!ZEL_Renderer_Tools_Dll_LoadFrom(Built, ToolsText)) {
        std::printf("renderer preview: no renderer tools (%s)\n", qPrintable(ToolsText));
        return false;
    }
    InitGlobals();
    Path_Shaders = Built + QStringLiteral("/ZEL Shaders");
    ApplicationFormClosed.store(false);
    TMirevo_CompleteGlobalDeviceStatus Status;
    std::memset(static_cast<void*>(&Status), 0, sizeof Status);
    Status.S.Background_Color = TD3DCOLORVALUE{0, 0, 0, 1};
    TQMX_RendererEnvironment Environment;
    Environment.CreatePresetManagers = false;
    auto Renderer = std::make_unique<TQMX_D3D_Renderer>(&Status, std::move(Environment));
    TQMX_D3D_Renderer* R = Renderer.get();
    TOutputWindowServices window = OutputWindowServices();
    window.OutputWindowClientSize = [] { return QSize(64, 64); };
    SetOutputWindowServices(window);
    R->UseOwnDeviceBackend();
    bool Measured = false;
    if (R->Renderer_Initialize()) {
        R->SetRenderer_TimerEnabled(false);
        bool NotReady = false;
        TMultiheadServices S;
        S.RendererMeshObjects = [R](void* Renderer, TMultiheadRendererObjects& Objects) {
            if (Renderer != R) return;
            Objects.Foundation = R;
            Objects.CPU_CBV_SRV_UAV_Master = R->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master();
            Objects.GPU_CBV_SRV_UAV_Master = R->D3D12_DescriptorHeap_GPU_CBV_SRV_UAV_Master();
            Objects.TextureViews = R->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV();
            Objects.NullSRV_Tex2D = R->D3D12_NULL_SRVDescriptorHandle12_Tex2D();
        };
        S.BeginSoftedgeWarpPass = [R, &NotReady](void* Renderer, TQMX_D3D12_Renderer_CommandManager* M,
                                                 const TQMX_SoftedgeWarpPass& Pass) {
            const int Begun = Renderer == R ? R->SoftedgeWarpPass_Begin(M, Pass) : int(swpNotReady);
            if (Begun == swpNotReady) NotReady = true;
            return Begun;
        };
        S.EndSoftedgeWarpPass = [R](void* Renderer, const TQMX_SoftedgeWarpPass& Pass) {
            if (Renderer == R) R->SoftedgeWarpPass_End(Pass);
        };
        S.PaintEditorPreview = [R, X11](QWidget* W, std::shared_ptr<void>& State,
                                        const std::function<void(TQMX_D3D12_Renderer_CommandManager*)>& Draw) {
            return PaintExtraWindowedFrame(
                R,
                [W, X11] {
                    TQMX_ExtraRenderWindow Target;
                    Target.XcbWindow = [W, X11] {
                        return zelgpu::TGpuXcbWindow{X11->connection(), uint32_t(W->winId())};
                    };
                    Target.ClientSize = [W] { return W->size(); };
                    return Target;
                },
                State, Draw);
        };
        SetMultiheadServices(S);
        {
            TQMX_WarpConfiguration_Manager Warps(R);
            TQMX_WarpConfiguration Warp(&Warps, QStringLiteral("Bench"), wtWarp);
            Warp.Editor_GridMaterial = {0.6f, 0.6f, 0.6f, 0};
            TQMX_WarpEditor_Preview Preview;
            Preview.SetWarp(&Warp);
            Preview.resize(800, 800);
            Preview.show();
            // Until a frame is shown with every technique ready.
            for (int i = 0; i < 1000; ++i) {
                NotReady = false;
                Preview.repaint();
                if (QWidget* Surface = Preview.RenderSurface()) Surface->repaint();
                QApplication::processEvents();
                if (Preview.RendererDrawn() && !NotReady) break;
                QThread::msleep(20);
            }
            if (Preview.RendererDrawn() && !NotReady && Preview.RenderSurface()) {
                QWidget* Surface = Preview.RenderSurface();
                Times = DragAndRepaint(Warp, Preview, Moves, [Surface] { Surface->repaint(); });
                Measured = Preview.RendererDrawn() && Warp.IsDirty();
            }
        }
        SetMultiheadServices({});
    }
    Renderer.reset();
    ApplicationFormClosed.store(true);
    return Measured;
}

}  // namespace

int Main(int argc, char** argv) {
    const int Moves = argc > 1 ? std::max(10, std::atoi(argv[1])) : 400;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QApplication> App;
    if (!QApplication::instance()) {
        static int Argc = 1;
        static char Name[] = "warp_editor_bench";
        static char* Argv[] = {Name, nullptr};
        App = std::make_unique<QApplication>(Argc, Argv);
    }
    TQMX_WarpConfiguration Warp(nullptr, QString(), wtWarp);
    Warp.Editor_GridMaterial = {0.6f, 0.6f, 0.6f, 0};
    TQMX_WarpEditor_Preview Preview;
    Preview.SetWarp(&Warp);
    Preview.resize(800, 800);
    Preview.show();
    // Painted into an image: the same paint handler, independent of whether
    // the offscreen window was exposed.
    QImage Target(800, 800, QImage::Format_ARGB32_Premultiplied);
    const auto Paint = [&Preview, &Target] { Preview.render(&Target); };
    Paint();

    const TTimes Own = DragAndRepaint(Warp, Preview, Moves, Paint);
    const double MoveUs = Own.MoveUs, RepaintUs = Own.RepaintUs;

    std::printf("warp editor drag (re-mesh, paint): %.1f us per move (%d moves)\n", MoveUs, Moves);
    std::printf("warp editor unchanged repaint:     %.1f us per paint\n", RepaintUs);
    std::printf("ratio move/repaint = %.2f\n", RepaintUs > 0 ? MoveUs / RepaintUs : 0.0);
    const bool Dirty = Warp.IsDirty();

    TTimes Rendered;
    if (RendererPreview(std::min(Moves, 200), Rendered)) {
        std::printf("warp editor drag, renderer preview (re-mesh, render, present): %.1f us per move\n",
                    Rendered.MoveUs);
        std::printf("warp editor unchanged repaint, renderer preview:               %.1f us per frame\n",
                    Rendered.RepaintUs);
        std::printf("ratio renderer move/repaint = %.2f\n",
                    Rendered.RepaintUs > 0 ? Rendered.MoveUs / Rendered.RepaintUs : 0.0);
    } else {
        std::printf("renderer preview: not measured (needs an X display: QT_QPA_PLATFORM=xcb under xvfb-run)\n");
    }
    return Dirty ? 0 : 1;
}

}  // namespace warp_editor_bench

ZEL_BENCH_PROGRAM(warp_editor_bench);
