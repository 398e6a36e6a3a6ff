#pragma once
// Helpers for widget tests (header only: only GUI tests include it).

#include <QApplication>
#include <QMouseEvent>
#include <QObject>
#include <QPaintEvent>
#include <QWidget>

#include <vector>

namespace zeltest {

// Sends mouse events straight to a widget, at client coordinates.
struct MouseDriver {
    QWidget& Target;
    void Send(QEvent::Type Type, QPoint Pos, Qt::MouseButton Button, Qt::MouseButtons Buttons,
              Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        const QPointF local(Pos);
        QMouseEvent event(Type, local, Target.mapToGlobal(local), Button, Buttons, Modifiers);
        QApplication::sendEvent(&Target, &event);
    }
    void Press(QPoint Pos, Qt::MouseButton Button = Qt::LeftButton, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        Send(QEvent::MouseButtonPress, Pos, Button, Button, Modifiers);
    }
    void Drag(QPoint Pos, Qt::MouseButtons Buttons = Qt::LeftButton, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
        Send(QEvent::MouseMove, Pos, Qt::NoButton, Buttons, Modifiers);
    }
    void Hover(QPoint Pos) { Send(QEvent::MouseMove, Pos, Qt::NoButton, Qt::NoButton); }
    void Release(QPoint Pos, Qt::MouseButton Button = Qt::LeftButton) {
        Send(QEvent::MouseButtonRelease, Pos, Button, Qt::NoButton);
    }
    void DoubleClick(QPoint Pos) { Send(QEvent::MouseButtonDblClick, Pos, Qt::LeftButton, Qt::LeftButton); }
};

// Records the areas a widget is asked to paint (install as event filter).
struct PaintRecorder : QObject {
    std::vector<QRect> Rects;
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) Rects.push_back(static_cast<QPaintEvent*>(Event)->rect());
        return false;
    }
};

}  // namespace zeltest
