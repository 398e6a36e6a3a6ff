#pragma once
// Helpers for widget tests (header only: only GUI tests include it).

#include <QApplication>
#include <QFileDialog>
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

// Takes FileName in an open file dialog and accepts it. The dialog keeps
// what is typed in its name field while the field has the focus (which it
// has once the dialog's window is active): the focus goes first, else the
// dialog would accept its folder, open itself there again and never end.
inline void ChooseFile(QFileDialog& Dialog, const QString& FileName) {
    if (QWidget* focused = Dialog.focusWidget()) focused->clearFocus();
    Dialog.selectFile(FileName);
    static_cast<QDialog&>(Dialog).accept();
}

// Records the areas a widget is asked to paint (install as event filter).
struct PaintRecorder : QObject {
    std::vector<QRect> Rects;
    bool eventFilter(QObject*, QEvent* Event) override {
        if (Event->type() == QEvent::Paint) Rects.push_back(static_cast<QPaintEvent*>(Event)->rect());
        return false;
    }
};

}  // namespace zeltest
