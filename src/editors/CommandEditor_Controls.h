#pragma once
// Control makers the command editors' forms share.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QString>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

// The hint of the boxes that apply a change to every selected command.
inline const QString cCommandEditorSelectedHint = QStringLiteral("Change this parameter for all selected commands");

template <class T>
T* CommandEditorNamed(T* Widget, const QString& Name) {
    Widget->setObjectName(Name);
    return Widget;
}

// The display pass's text of an edit: Unfocused leaves an edit the user
// types in alone; a text already shown fires no change signal.
inline void CommandEditorSetText(QLineEdit* Edit, const QString& Text, bool Unfocused = true) {
    if (!Edit || (Unfocused && Edit->hasFocus()) || Edit->text() == Text) return;
    const QSignalBlocker block(Edit);
    Edit->setText(Text);
}

// A page of a tab: its controls in one column.
inline QWidget* CommandEditorPage(const QString& Name) {
    auto* page = new QWidget;
    page->setObjectName(Name);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(2, 2, 2, 2);
    column->setSpacing(2);
    return page;
}

// The items of a combo box, without firing its handlers.
inline void CommandEditorFillCombo(QComboBox* Box, const QStringList& Items) {
    const QSignalBlocker block(Box);
    Box->clear();
    Box->addItems(Items);
}

// A group whose controls stand in one row; with Selected, its "selected"
// box (named SelectedName) is made for the caller to put last in the row.
inline QGroupBox* CommandEditorGroup(const QString& Name, const QString& Caption, QWidget* Parent,
                                     QCheckBox** Selected = nullptr, const QString& SelectedName = QString()) {
    auto* box = new QGroupBox(Caption, Parent);
    box->setObjectName(Name);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(4, 14, 4, 4);
    row->setSpacing(3);
    if (Selected) {
        *Selected = new QCheckBox(QStringLiteral(" "), box);
        (*Selected)->setObjectName(SelectedName);
        (*Selected)->setToolTip(cCommandEditorSelectedHint);
    }
    return box;
}
