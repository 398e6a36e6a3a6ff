// Warp editor benchmark: drags the top-left corner of the default warp
// (50 x 50 grid) across the editor preview (800 x 800, offscreen), each move
// handled by the warp's mouse editing and painted at once (points and grid
// recalculated, drawn), and times a repaint without a change in the same run.
// Prints the time per move and per unchanged repaint and their ratio.

#include "BenchPrograms.h"

#include "multihead/QMX_WarpConfiguration.h"
#include "multihead/forms/QMX_Warp_Editor_Dialog.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace warp_editor_bench {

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

    const auto Send = [&Preview](QEvent::Type Type, QPointF At, Qt::MouseButton Button, Qt::MouseButtons Buttons) {
        QMouseEvent E(Type, At, Preview.mapToGlobal(At), Button, Buttons, Qt::NoModifier);
        QApplication::sendEvent(&Preview, &E);
    };
    float X = 0, Y = 0;
    Warp.EditorViewMapping(800, 800).ToPixel(Warp.GetTopLine()->DestPosition, X, Y);
    const QPointF Start(X, Y);
    Send(QEvent::MouseMove, Start, Qt::NoButton, Qt::NoButton);
    Send(QEvent::MouseButtonPress, Start, Qt::LeftButton, Qt::LeftButton);

    using Clock = std::chrono::steady_clock;
    const auto T0 = Clock::now();
    for (int i = 1; i <= Moves; ++i) {
        const double D = double(i % 100);
        Send(QEvent::MouseMove, Start + QPointF(D, D * 0.5), Qt::NoButton, Qt::LeftButton);
        Paint();
    }
    const double MoveUs = std::chrono::duration<double, std::micro>(Clock::now() - T0).count() / Moves;
    Send(QEvent::MouseButtonRelease, Start, Qt::LeftButton, Qt::NoButton);

    const auto T1 = Clock::now();
    for (int i = 0; i < Moves; ++i) Paint();
    const double RepaintUs = std::chrono::duration<double, std::micro>(Clock::now() - T1).count() / Moves;

    std::printf("warp editor drag (re-mesh, paint): %.1f us per move (%d moves)\n", MoveUs, Moves);
    std::printf("warp editor unchanged repaint:     %.1f us per paint\n", RepaintUs);
    std::printf("ratio move/repaint = %.2f\n", RepaintUs > 0 ? MoveUs / RepaintUs : 0.0);
    return Warp.IsDirty() ? 0 : 1;
}

}  // namespace warp_editor_bench

ZEL_BENCH_PROGRAM(warp_editor_bench);
