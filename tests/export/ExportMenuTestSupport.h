#pragma once
// The main window's "Export" menu and the dialog it opens, for the tests
// that run an export as the operator does.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QString>
#include <QWidget>

namespace exporttest {

// The item Text of the main window's "Export" menu, or null.
inline QAction* ExportMenuAction(QWidget* Window, const QString& Text) {
    auto* menu = Window->findChild<QMenu*>(QStringLiteral("MI_Project_Export"));
    if (!menu) return nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == Text) return a;
    return nullptr;
}

// The visible top-level window of type Form, or null.
template <class Form>
Form* OpenExportForm() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = dynamic_cast<Form*>(w); f && f->isVisible()) return f;
    return nullptr;
}

}  // namespace exporttest
