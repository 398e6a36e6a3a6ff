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

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QPolygonF>
#include <QString>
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

// The preview of one configuration: the renderer draws it with the
// configuration's Render, the mouse goes to its ProccessMouseEditing.
template <class TConfig>
class TMultiheadConfigurationPreview : public TQMX_EditorPreviewWidget {
public:
    using TQMX_EditorPreviewWidget::TQMX_EditorPreviewWidget;

protected:
    bool HasConfiguration() const override { return FConfiguration != nullptr; }
    HRESULT RenderConfiguration(TQMX_D3D12_Renderer_CommandManager* CmdManager) override {
        return FConfiguration ? FConfiguration->Render(CmdManager, HeadID, true) : E_FAIL;
    }
    bool MouseEditing(const TQMX_EditorMouse& Mouse) override {
        return FConfiguration && FConfiguration->ProccessMouseEditing(Mouse);
    }

    TConfig* FConfiguration = nullptr;
};

// The editors' own drawing of a configuration's points through its view:
// screen positions as pixels, the handles' bitmaps in their tints, and the
// handles and tangent lines of a ring of line points and of the additional
// points.
class TMultiheadPreviewPainter {
public:
    static constexpr uint32_t cTintHover = 0xFF00FF00u, cTintSelected = 0xFFFF8080u;

    TMultiheadPreviewPainter(QPainter& Painter, const TQMX_EditorViewMapping& View) : P(Painter), FView(View) {}

    QPointF Px(const TD3DXVECTOR3& S) const;
    // The unit square (-0.5 .. 0.5) the source fills.
    QPolygonF UnitSquare() const;
    static QColor Color(uint32_t ARGB);
    // A handle: its bitmap, 16 x 16 pixels at scale 1, centred on At.
    void Handle(const TD3DXVECTOR3& At, uint32_t ARGB, float Scale, const QString& Bitmap) const;

    // A handle's tint: green under the pointer, light red the selected
    // point's edited handle, Plain otherwise.
    template <class TPoint, class THandle>
    static uint32_t Tint(const TPoint* Pt, THandle Type, const TPoint* Selected, THandle EditedType, uint32_t Plain) {
        if (Pt->MouseOver[size_t(Type)]) return cTintHover;
        if (Pt == Selected && EditedType == Type) return cTintSelected;
        return Plain;
    }

    // The line points from First round the ring: the lines to their
    // tangents in Line, the position handle (PositionBitmap of the point),
    // then the tangents' rings at 0.75.
    template <class TPoint, class FTint, class FBitmap>
    void Ring(TPoint* First, const QColor& Line, FTint TintOf, FBitmap PositionBitmap) const {
        using THandle = typename TQMX_EditorPointKinds<TPoint>::THandle;
        for (TPoint* B = First; B;) {
            P.setPen(QPen(Line, 1));
            P.drawLine(Px(B->MouseControlVectorPrev), Px(B->DestPosition));
            P.drawLine(Px(B->DestPosition), Px(B->MouseControlVectorNext));
            Handle(B->DestPosition, TintOf(B, THandle(ehPosition)), 1, PositionBitmap(B));
            Handle(B->MouseControlVectorPrev, TintOf(B, THandle(ehCVPrev)), 0.75f, cRing);
            Handle(B->MouseControlVectorNext, TintOf(B, THandle(ehCVNext)), 0.75f, cRing);
            B = B->NextPoint;
            if (B == First) break;
        }
    }

    // The additional points from First: the line from source to destination
    // in Line, both crosses, and the anchors of Selected.
    template <class TPoint, class FTint>
    void InnerPoints(TPoint* First, const QColor& Line, FTint TintOf, const TPoint* Selected) const {
        using THandle = typename TQMX_EditorPointKinds<TPoint>::THandle;
        for (TPoint* A = First; A; A = A->NextPoint) {
            P.setPen(QPen(Line, 1));
            P.drawLine(Px(A->MouseControlVectorSource), Px(A->MouseControlVectorDest));
            Handle(A->MouseControlVectorSource, TintOf(A, THandle(ehPosition)), 1,
                   QStringLiteral("BM_ANFASSER_KREUZ2"));
            Handle(A->MouseControlVectorDest, TintOf(A, THandle(ehDestPosition)), 1,
                   QStringLiteral("BM_ANFASSER_KREUZ1"));
            if (A != Selected) continue;
            Handle(A->MouseControlVectorLeftAncor, TintOf(A, THandle(ehLeftAncor)), 1,
                   QStringLiteral("BM_ANFASSER_ANCOR_LEFT"));
            Handle(A->MouseControlVectorRightAncor, TintOf(A, THandle(ehRightAncor)), 1,
                   QStringLiteral("BM_ANFASSER_ANCOR_RIGHT"));
            Handle(A->MouseControlVectorTopAncor, TintOf(A, THandle(ehTopAncor)), 1,
                   QStringLiteral("BM_ANFASSER_ANCOR_TOP"));
            Handle(A->MouseControlVectorBottomAncor, TintOf(A, THandle(ehBottomAncor)), 1,
                   QStringLiteral("BM_ANFASSER_ANCOR_BOTTOM"));
        }
    }

    static const QString cRing;

private:
    QPainter& P;
    const TQMX_EditorViewMapping& FView;
};
