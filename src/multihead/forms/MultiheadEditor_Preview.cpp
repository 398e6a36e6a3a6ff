/*
 * Draws an editor preview through the renderer when it can, and with QPainter otherwise, and turns
 * Qt mouse events into edits of the configuration. A paint of the widget first tries RenderFrame,
 * which creates a native child window on demand and has the renderer present into it; that child's
 * own paint events call RenderFrame again. Once the renderer fails, the route stays off and
 * PaintOwnPreview takes over. Mouse events from native children are mapped back to the preview,
 * pass through Forward one at a time, and a reported change requests a repaint before OnChanged is
 * called.
 */
#include "multihead/forms/MultiheadEditor_Preview.h"

#include "multihead/forms/MultiheadEditor_Controls.h"
#include "services/MultiheadServices.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QTimer>

namespace {

// The native child window the renderer's swap chain presents into: Qt paints
// nothing of it. A native window takes the X server's mouse events itself
// (being transparent for the mouse does not pass them on), so the preview
// forwards them (ForwardMouseOf).
class TEditorPreviewRenderSurface : public QWidget {
public:
    TEditorPreviewRenderSurface(QWidget* Parent, const QString& Name) : QWidget(Parent) {
        setObjectName(Name);
        setAttribute(Qt::WA_NativeWindow);
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
    }
    // A null engine goes with WA_PaintOnScreen: Qt then opens no painter here, so it cannot draw
    // over the presented frame.
    QPaintEngine* paintEngine() const override { return nullptr; }
    std::function<void()> OnPaint;

protected:
    void paintEvent(QPaintEvent*) override {
        if (OnPaint) OnPaint();
    }
};

}  // namespace

TQMX_EditorPreviewWidget::TQMX_EditorPreviewWidget(QWidget* Parent, const QString& Name) : QWidget(Parent) {
    setObjectName(Name);
    setMouseTracking(true);
    setMinimumSize(400, 400);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// The swap chain goes before the window it presents into.
TQMX_EditorPreviewWidget::~TQMX_EditorPreviewWidget() { FRenderState.reset(); }

void TQMX_EditorPreviewWidget::RequestPaint() {
    update();
    if (FRenderSurface && FRenderSurface->isVisible()) FRenderSurface->update();
}

bool TQMX_EditorPreviewWidget::RenderFrame() {
    const auto& Paint = MultiheadServices().PaintEditorPreview;
    // Where the renderer cannot show frames (no X server) the entry fails and
    // the editor draws its own preview.
    if (!FRendererRoute || !HasConfiguration() || !Paint) return false;
    if (!FRenderSurface) {
        auto* Surface = new TEditorPreviewRenderSurface(this, objectName() + QStringLiteral("_Renderer"));
        // A failed frame hides this surface, so the update goes to the preview underneath, whose
        // paintEvent then draws its own picture.
        Surface->OnPaint = [this] {
            if (!RenderFrame()) update();
        };
        FRenderSurface = Surface;
        ForwardMouseOf(Surface);
    }
    FRenderSurface->setGeometry(rect());
    if (!FRenderSurface->isVisible()) {
        FRenderSurface->show();
        RenderSurfaceShown();
    }
    // Two results are kept apart: Shown says whether a frame could be shown and decides on the
    // fallback, while Drawn is the configuration's own result and stays E_FAIL if the callback is
    // not run. A failed Drawn alone does not end the renderer route.
    HRESULT Drawn = E_FAIL;
    const int32_t Shown = Paint(FRenderSurface, FRenderState, [this, &Drawn](TQMX_D3D12_Renderer_CommandManager* M) {
        Drawn = RenderConfiguration(M);
    });
    if (Failed(Shown)) {
        // No frame: this editor draws its own preview from now on.
        FRendererRoute = false;
        FRendererDrawn = false;
        FRenderSurface->hide();
        FRenderState.reset();
        MultiheadRendererHint(objectName() +
                              QStringLiteral(": the renderer's preview is not available, drawing its own"));
        return false;
    }
    // S_FALSE from the configuration asks for another frame after 20 ms. The surface is the
    // timer's context, so the call is dropped if the surface is destroyed first.
    FRendererDrawn = true;
    // A technique still compiling: paint again soon.
    if (Drawn == S_FALSE) QTimer::singleShot(20, FRenderSurface, [S = FRenderSurface] { S->update(); });
    return true;
}

void TQMX_EditorPreviewWidget::ForwardMouseOf(QWidget* Child) {
    if (Child) Child->installEventFilter(this);
}

bool TQMX_EditorPreviewWidget::eventFilter(QObject* Watched, QEvent* Event) {
    switch (Event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* Child = qobject_cast<QWidget*>(Watched);
            if (!Child || Child == this) break;
            const auto* M = static_cast<QMouseEvent*>(Event);
            // The position is converted to preview coordinates: (5, 5) on a child at (30, 10)
            // arrives as (35, 15). The global position stays as it is, and returning true keeps
            // the child from handling the event as well.
            QMouseEvent Copy(M->type(), Child->mapTo(this, M->position()), M->globalPosition(), M->button(),
                             M->buttons(), M->modifiers());
            QApplication::sendEvent(this, &Copy);
            return true;
        }
        default:
            break;
    }
    return QWidget::eventFilter(Watched, Event);
}

// The renderer's window covers the preview at any size.
void TQMX_EditorPreviewWidget::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    if (FRenderSurface) FRenderSurface->setGeometry(rect());
}

void TQMX_EditorPreviewWidget::paintEvent(QPaintEvent*) {
    if (RenderFrame()) return;
    QPainter P(this);
    PaintOwnPreview(P);
}

void TQMX_EditorPreviewWidget::Forward(QMouseEvent* Event, uint32_t Msg) {
    if (!HasConfiguration() || FBusy) return;
    // Only a move (512) to an unchanged position is dropped; a press or release at the same spot
    // still goes through.
    if (Msg == 512 && Event->position() == FLastPos) return;
    FLastPos = Event->position();
    FBusy = true;
    // The guard clears FBusy on each way out, so an exception from MouseEditing does not block
    // later mouse input.
    const auto Done = qScopeGuard([this] { FBusy = false; });
    TQMX_EditorMouse M;
    M.Msg = Msg;
    M.X = float(Event->position().x());
    M.Y = float(Event->position().y());
    M.ClientWidth = width();
    M.ClientHeight = height();
    M.Left = (Event->buttons() & Qt::LeftButton) != 0;
    M.Right = (Event->buttons() & Qt::RightButton) != 0;
    M.Shift = (Event->modifiers() & Qt::ShiftModifier) != 0;
    M.Control = (Event->modifiers() & Qt::ControlModifier) != 0;
    if (MouseEditing(M)) {
        RequestPaint();
        if (OnChanged) OnChanged();
    }
}

void TQMX_EditorPreviewWidget::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton)
        Forward(Event, 513);
    else if (Event->button() == Qt::RightButton)
        Forward(Event, 516);
}
void TQMX_EditorPreviewWidget::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton)
        Forward(Event, 514);
    else if (Event->button() == Qt::RightButton)
        Forward(Event, 517);
}
void TQMX_EditorPreviewWidget::mouseDoubleClickEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) Forward(Event, 515);
}
void TQMX_EditorPreviewWidget::mouseMoveEvent(QMouseEvent* Event) { Forward(Event, 512); }

const QString TMultiheadPreviewPainter::cRing = QStringLiteral("BM_ANFASSER_RUND");

QPointF TMultiheadPreviewPainter::Px(const TD3DXVECTOR3& S) const {
    float X = 0, Y = 0;
    FView.ToPixel(S, X, Y);
    return QPointF(X, Y);
}

QPolygonF TMultiheadPreviewPainter::UnitSquare() const {
    return QPolygonF{Px({-0.5f, 0.5f, 0}), Px({0.5f, 0.5f, 0}), Px({0.5f, -0.5f, 0}), Px({-0.5f, -0.5f, 0})};
}

QColor TMultiheadPreviewPainter::Color(uint32_t ARGB) {
    // ARGB holds alpha in the top byte, while QColor takes it last: 0xFF00FF00 becomes red 0,
    // green 255, blue 0, alpha 255.
    return QColor(int((ARGB >> 16) & 0xFF), int((ARGB >> 8) & 0xFF), int(ARGB & 0xFF), int(ARGB >> 24));
}

void TMultiheadPreviewPainter::Handle(const TD3DXVECTOR3& At, uint32_t ARGB, float Scale, const QString& Bitmap) const {
    const QImage Image = MultiheadEditorTintedHandle(Bitmap, ARGB);
    if (Image.isNull()) return;
    const QPointF C = Px(At);
    // At scale 0.75, Half is 6 and the handle covers 12 x 12 pixels around C.
    const double Half = 8 * Scale;
    P.drawImage(QRectF(C.x() - Half, C.y() - Half, 2 * Half, 2 * Half), Image);
}
