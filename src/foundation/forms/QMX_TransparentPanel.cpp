/*
 * Stores the border and background flags of three Qt containers and repaints what depends on them.
 * The splitter supplies its own handles through createHandle. Each handle reads the border flag
 * and OnPaint from its splitter at paint time, so a change needs a repaint but no new handles.
 */
#include "foundation/forms/QMX_TransparentPanel.h"

#include "foundation/forms/Global_Styles.h"

#include <QPainter>
#include <QSplitterHandle>

namespace {

// A splitter handle painted as usual, then framed when the splitter has a
// border, then handed to the splitter's OnPaint.
class TBorderedSplitterHandle : public QSplitterHandle {
public:
    TBorderedSplitterHandle(Qt::Orientation Orientation, TQMX_TransparentSplitter* Parent)
        : QSplitterHandle(Orientation, Parent), FSplitter(Parent) {}

protected:
    void paintEvent(QPaintEvent* Event) override {
        QSplitterHandle::paintEvent(Event);
        QPainter painter(this);
        if (FSplitter->Border()) {
            painter.setPen(ToQColor(clBtnShadow));
            // A one-pixel pen covers one column and row more than the rectangle's size, so a
            // handle 5 wide passes 4 and marks columns 0 to 4.
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
        }
        // The painter is still open on the handle, so the callback draws over the frame.
        if (FSplitter->OnPaint) FSplitter->OnPaint(FSplitter, painter);
    }

private:
    TQMX_TransparentSplitter* FSplitter;
};

}  // namespace

TQMX_TransparentPanel::TQMX_TransparentPanel(QWidget* Parent) : QFrame(Parent) { setAutoFillBackground(true); }

void TQMX_TransparentPanel::SetIgnore_WM_ERASEBKGND(bool Value) {
    FIgnore_WM_ERASEBKGND = Value;
    setAutoFillBackground(!Value);
}

void TQMX_TransparentPanel::SetBorder(bool Value) {
    Fborder = Value;
    if (isVisible()) update();
}

TQMX_TransparentScrollBox::TQMX_TransparentScrollBox(QWidget* Parent) : QScrollArea(Parent) {}

TQMX_TransparentSplitter::TQMX_TransparentSplitter(Qt::Orientation Orientation, QWidget* Parent)
    : QSplitter(Orientation, Parent) {}

void TQMX_TransparentSplitter::SetBorder(bool Value) {
    Fborder = Value;
    for (int i = 0; i < count(); ++i) handle(i)->update();
}

QSplitterHandle* TQMX_TransparentSplitter::createHandle() { return new TBorderedSplitterHandle(orientation(), this); }

#include "moc_QMX_TransparentPanel.cpp"
