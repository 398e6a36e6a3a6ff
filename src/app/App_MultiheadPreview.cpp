/*
 * Presents an editor widget to the renderer's extra windowed swap chain as an X11 window, through
 * callbacks that look up its handle and size when asked.
 */
#include "app/App_MultiheadPreview.h"

#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_ExtraWindowedSwapChain.h"

#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

int32_t PaintMultiheadEditorPreview(QWidget* Window, std::shared_ptr<void>& State,
                                    const std::function<void(TQMX_D3D12_Renderer_CommandManager*)>& Draw) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!Window || !x11) return E_FAIL;
    // The callbacks hold a guarded pointer: a widget destroyed meanwhile yields an empty window
    // and size, not a dangling access.
    QPointer<QWidget> window(Window);
    return PaintExtraWindowedFrame(
        GlobalRenderer.load(),
        [window, x11] {
            TQMX_ExtraRenderWindow target;
            target.XcbWindow = [window, x11] {
                if (!window || !window->isVisible()) return zelgpu::TGpuXcbWindow{};
                return zelgpu::TGpuXcbWindow{x11->connection(), uint32_t(window->winId())};
            };
            // The size is in device pixels: a 400 by 300 widget at ratio 1.5 gives 600 by 450.
            target.ClientSize = [window] {
                return window ? (QSizeF(window->size()) * window->devicePixelRatioF()).toSize() : QSize();
            };
            return target;
        },
        State, Draw);
}
