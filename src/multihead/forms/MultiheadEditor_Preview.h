#pragma once
// What the warp and the soft-edge mask editors' previews share: the
// rendering lock around point changes, the renderer's frame on a native
// child window (an extra windowed swap chain of the renderer, through
// TMultiheadServices::PaintEditorPreview) with the editor's own QPainter
// drawing when the renderer cannot show one, and the mouse events handed to
// the configuration's mouse editing as its message numbers.
//
// Main thread only.

#include "foundation/ZEL_Services.h"
#include "multihead/QMX_RenderMeshData.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "services/RendererServices.h"

#include <QPointF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QPainter;

// The rendering lock of a configuration's renderer for the editor's point
// changes (held when granted within TimeOutMS; without a renderer nothing
// is locked).
template <class TConfiguration>
class TMultiheadEditorRenderingLock {
public:
    TMultiheadEditorRenderingLock(TConfiguration* Configuration, uint32_t TimeOutMS) {
        FRenderer = Configuration && Configuration->Assigned_Manager()
                        ? Configuration->Assigned_Manager()->Assigned_Renderer()
                        : nullptr;
        if (!FRenderer || !RendererServices().EnterRenderingLock) {
            FRenderer = nullptr;
            return;
        }
        FGranted = RendererServices().EnterRenderingLock(FRenderer, TimeOutMS);
        if (!FGranted) FRenderer = nullptr;
    }
    ~TMultiheadEditorRenderingLock() {
        if (FRenderer) CallIfSet(RendererServices().LeaveRenderingLock, FRenderer);
    }
    TMultiheadEditorRenderingLock(const TMultiheadEditorRenderingLock&) = delete;
    TMultiheadEditorRenderingLock& operator=(const TMultiheadEditorRenderingLock&) = delete;
    // False only when a renderer refused the lock.
    bool Granted() const { return FGranted; }

private:
    void* FRenderer = nullptr;
    bool FGranted = true;
};

class TQMX_EditorPreviewWidget : public QWidget {
public:
    TQMX_EditorPreviewWidget(QWidget* Parent, const QString& Name);
    ~TQMX_EditorPreviewWidget() override;

    // The head the preview draws for.
    int HeadID = 0;
    // Paints again: the renderer's frame where it draws the preview, else
    // the widget's own.
    void RequestPaint();
    // Whether the last frame came from the renderer; else QPainter draws.
    bool RendererDrawn() const { return FRendererDrawn; }
    // The native window the renderer draws into (nil until the first frame).
    QWidget* RenderSurface() const { return FRenderSurface; }
    // Called after the configuration reported a change (points, selection,
    // hover or view).
    std::function<void()> OnChanged;
    // Mouse events that arrive while an earlier one is still being handled
    // (a question is open) are dropped.
    bool Busy() const { return FBusy; }

protected:
    // Whether a configuration is assigned.
    virtual bool HasConfiguration() const = 0;
    // The configuration's Render on the swap chain's command manager.
    virtual HRESULT RenderConfiguration(TQMX_D3D12_Renderer_CommandManager* CmdManager) = 0;
    // The editor's own drawing (no renderer frame).
    virtual void PaintOwnPreview(QPainter& Painter) = 0;
    // The configuration's ProccessMouseEditing: true when it changed
    // anything.
    virtual bool MouseEditing(const TQMX_EditorMouse& Mouse) = 0;
    // The renderer's window was just shown over the preview (children that
    // must stay visible go above it here).
    virtual void RenderSurfaceShown() {}
    // Mouse events on Child (a native child window, which takes them from
    // the X server itself) go to the preview as if they were its own.
    void ForwardMouseOf(QWidget* Child);
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;

private:
    void Forward(QMouseEvent* Event, uint32_t Msg);
    // One frame through the renderer; false when none could be shown.
    bool RenderFrame();

    QWidget* FRenderSurface = nullptr;
    std::shared_ptr<void> FRenderState;
    // Whether the renderer's frame is still tried.
    bool FRendererRoute = true;
    bool FRendererDrawn = false;
    bool FBusy = false;
    QPointF FLastPos{-1, -1};
};
