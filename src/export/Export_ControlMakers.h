/*
 * Builds the child controls of the export dialogs in one expression each, with object name,
 * optional tooltip and parent set together. The makers pass their new control through ExportNamed,
 * and the parent handed in owns the control by Qt's rules, so callers keep plain pointers.
 */
#pragma once
// The makers of the export dialogs' controls: each names the control it
// makes.

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>

// Hands back the same pointer with its concrete type, so a control can be created, named and
// assigned in one expression. The name is converted into a QString here, so a temporary buffer may
// be passed.
template <class TWidget>
TWidget* ExportNamed(TWidget* W, const char* Name) {
    W->setObjectName(QLatin1String(Name));
    return W;
}

inline QCheckBox* ExportCheck(const QString& Caption, const char* Name, QWidget* Parent,
                              const QString& Hint = QString()) {
    auto* c = ExportNamed(new QCheckBox(Caption, Parent), Name);
    if (!Hint.isEmpty()) c->setToolTip(Hint);
    return c;
}

// The third state is switched on after creation; the box still starts unchecked.
inline QCheckBox* ExportTriCheck(const QString& Caption, const char* Name, QWidget* Parent) {
    QCheckBox* c = ExportCheck(Caption, Name, Parent);
    c->setTristate(true);
    return c;
}

// An editable box owns a line edit; for a fixed list lineEdit() is null.
inline QComboBox* ExportCombo(const char* Name, QWidget* Parent, const QString& Hint = QString(),
                              bool Editable = false) {
    auto* c = ExportNamed(new QComboBox(Parent), Name);
    c->setEditable(Editable);
    if (!Hint.isEmpty()) c->setToolTip(Hint);
    return c;
}

inline QLineEdit* ExportEdit(const char* Name, QWidget* Parent, const QString& Text = QString()) {
    return ExportNamed(new QLineEdit(Text, Parent), Name);
}

// A button that is never the dialog's default.
inline QPushButton* ExportButton(const QString& Caption, const char* Name, QWidget* Parent,
                                 const QString& Hint = QString()) {
    auto* b = ExportNamed(new QPushButton(Caption, Parent), Name);
    b->setAutoDefault(false);
    if (!Hint.isEmpty()) b->setToolTip(Hint);
    return b;
}

// A panel with a grid without margins, reached through ExportGrid.
inline QWidget* ExportPanel(const char* Name, QWidget* Parent) {
    auto* p = ExportNamed(new QWidget(Parent), Name);
    // Constructing the layout with the panel installs it there, which is what ExportGrid later
    // finds.
    auto* l = new QGridLayout(p);
    l->setContentsMargins(0, 0, 0, 0);
    return p;
}

// The cast is unchecked: W must have a QGridLayout as its layout, as the widgets from ExportPanel
// do.
inline QGridLayout* ExportGrid(QWidget* W) { return static_cast<QGridLayout*>(W->layout()); }

// The output choices of a video export: preview, stretch, back buffer and
// content only.
inline void ExportVideoOutputChecks(QWidget* Group, QCheckBox*& Preview, QCheckBox*& Stretch, QCheckBox*& Backbuffer,
                                    QCheckBox*& ContentOnly) {
    // The four pointers are references to the caller's members and are overwritten; placing the
    // boxes in a layout is left to the caller.
    Preview = ExportCheck(QStringLiteral("Preview"), "CheckBox_Preview", Group);
    Stretch = ExportCheck(QStringLiteral("Stretch"), "CheckBox_StretchToExtents", Group,
                          QStringLiteral("Stretch screen content to video size"));
    Backbuffer = ExportCheck(QStringLiteral("Backbuffer"), "CheckBox_PreferBackbuffer", Group,
                             QStringLiteral("Export Backbuffer content (instead of rendertarget)"));
    ContentOnly = ExportCheck(QStringLiteral("Content"), "CheckBox_ContentOnly", Group,
                              QStringLiteral("Content only / complete screen"));
}
