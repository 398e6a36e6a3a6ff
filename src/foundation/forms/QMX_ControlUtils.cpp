#include "foundation/forms/QMX_ControlUtils.h"

#include "foundation/forms/SendInputHelper.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>
#include <QWidget>

#include <algorithm>
#include <utility>

int16_t ComponentGetAsyncKeyState(int Key) {
    // Asked first in any case: the query keeps the key state ahead of the
    // filters that swallow keys, also while no window is active yet. The
    // program is in front while one of its windows is the active one.
    const int16_t state = PlatformGetAsyncKeyState(Key);
    return QApplication::activeWindow() ? state : 0;
}

void DrawBarThumb(QWidget* Bar, QPainter& Canvas, const QRect& Rect, TScrollZoomBarStatus State, QStyle::State Extra) {
    QStyleOptionButton option;
    option.initFrom(Bar);
    option.rect = Rect;
    option.state = QStyle::State_Raised | Extra;
    switch (State) {
        case szbsDisabled:
            option.palette.setCurrentColorGroup(QPalette::Disabled);
            break;
        case szbsNormal:
            option.state |= QStyle::State_Enabled;
            break;
        case szbsHot:
            option.state |= QStyle::State_Enabled | QStyle::State_MouseOver;
            break;
        case szbsPressed:
            option.state |= QStyle::State_Enabled | QStyle::State_Sunken;
            break;
    }
    Bar->style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &Canvas, Bar);
}

namespace {

// Top as 5 hexadecimal digits, "-", left as 5 hexadecimal digits: sorting
// the keys orders by rows, then columns.
QString PositionKey(const QWidget* Control) {
    const auto hex = [](int Value) { return QString::number(uint32_t(Value), 16).toUpper().rightJustified(5, '0'); };
    return hex(Control->y()) + QLatin1Char('-') + hex(Control->x());
}

// A part of a compound control (a spin box's edit) rather than a control of
// its own.
bool IsPartOf(const QWidget* Child, const QWidget* Parent) {
    return Parent->focusProxy() == Child || Child->focusProxy() == Parent;
}

void CollectByPosition(QWidget* Parent, QList<QWidget*>& Chain) {
    // Each child's key is made once, not at every comparison of the sort.
    QList<std::pair<QString, QWidget*>> children;
    for (QWidget* child : Parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && !IsPartOf(child, Parent)) children.emplaceBack(PositionKey(child), child);
    std::stable_sort(children.begin(), children.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    for (const auto& [key, child] : children) {
        if (child->focusPolicy() & Qt::TabFocus) Chain << child;
        CollectByPosition(child, Chain);
    }
}

}  // namespace

void SetTabOrderByPosition(QWidget* Component) {
    if (!Component) return;
    QList<QWidget*> chain;
    CollectByPosition(Component, chain);
    for (qsizetype i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}
