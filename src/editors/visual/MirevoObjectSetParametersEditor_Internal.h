/*
 * Small builders and setters that the set-parameters form is put together from. The builders
 * create named widgets with a parent; the setters write a control only when its value differs and
 * hold back its signals, so a refresh does not look like an edit. The last helpers turn device
 * offsets into list texts and back, and couple the absolute and relative boxes.
 */
#pragma once
// The set-parameters editor's own helpers, shared by its source files (not
// for other units).

#include "editors/CommandEditor_Controls.h"
#include "editors/visual/MirevoObjectSetParametersEditor_DLG.h"

#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "project/CustomCommand.h"
#include "visual/Mirevo_Devices.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_Manager.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <cmath>

// One less than the count below: among 300 addresses from 0 to 299 the widest distance is 299 in
// either direction. Change both together.
inline constexpr int cSetParametersAddressRange = 299;
inline constexpr int cSetParametersDeviceCount = 300;

// Keeps the table's order, so the position of a text is also its row in the table.
inline QStringList setParametersRowTexts(TMirevoParameterTable Table) {
    QStringList texts;
    for (const TMirevoParameterRow& row : MirevoParameterRows(Table)) texts << QLatin1String(row.Text);
    return texts;
}

inline QCheckBox* setParametersSelectedBox(const QString& Name, QWidget* Parent,
                                           const QString& Caption = QStringLiteral(" "),
                                           const QString& Hint = cCommandEditorSelectedHint) {
    auto* box = new QCheckBox(Caption, Parent);
    box->setObjectName(Name);
    box->setToolTip(Hint);
    return box;
}

inline QGroupBox* setParametersGroup(const QString& Name, const QString& Caption, QWidget* Parent) {
    auto* box = new QGroupBox(Caption, Parent);
    box->setObjectName(Name);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(4, 14, 4, 4);
    grid->setSpacing(3);
    return box;
}

// The cast is unchecked. It relies on setParametersGroup having installed a QGridLayout, so pass
// no box with another layout.
inline QGridLayout* setParametersGrid(QGroupBox* Box) { return static_cast<QGridLayout*>(Box->layout()); }

inline QPushButton* setParametersButton(const QString& Name, const QString& Caption, QWidget* Parent,
                                        const QString& Hint = QString()) {
    auto* button = CommandEditorNamed(new QPushButton(Caption, Parent), Name);
    if (!Hint.isEmpty()) button->setToolTip(Hint);
    return button;
}

inline QSpinBox* setParametersSpin(const QString& Name, QWidget* Parent, int Min, int Max) {
    auto* spin = CommandEditorNamed(new QSpinBox(Parent), Name);
    // A new QSpinBox covers only 0 to 99 and clamps what it is given, so without this call an
    // offset of -5 would become 0.
    spin->setRange(Min, Max);
    return spin;
}

// The blocker stops currentIndexChanged from reaching handlers that would take the refresh for a
// choice of the user.
inline void setParametersSetIndex(QComboBox* Box, int Index) {
    if (Box->currentIndex() == Index) return;
    const QSignalBlocker block(Box);
    Box->setCurrentIndex(Index);
}

inline void setParametersSetChecked(QCheckBox* Box, bool Value) {
    if (Box->isChecked() == Value) return;
    const QSignalBlocker block(Box);
    Box->setChecked(Value);
}

// Spin edits are written only while they are not being typed into.
inline void setParametersSetSpin(QSpinBox* Spin, int Value) {
    if (Spin->hasFocus() || Spin->value() == Value) return;
    const QSignalBlocker block(Spin);
    Spin->setValue(Value);
}

inline void setParametersSelectRow(QListWidget* List, int Row) {
    if (List->currentRow() == Row) return;
    const QSignalBlocker block(List);
    List->setCurrentRow(Row);
}

// The first run of number characters of an item text ("-5 = device[3]" -> -5).
inline bool setParametersLeadingNumber(const QString& Text, int& Value) {
    // Matches anywhere in the text, not just at its start. A run of digits too long for an int
    // makes toInt fail; then the result is false and Value stays as it was.
    static const QRegularExpression number(QStringLiteral("-?\\d+"));
    const QRegularExpressionMatch match = number.match(Text);
    if (!match.hasMatch()) return false;
    bool ok = false;
    const int read = match.captured(0).toInt(&ok);
    if (ok) Value = read;
    return ok;
}

// With OwnAddress 8 and Relative -5 the text is "-5 = device[3]". The offset has to stay in front,
// because setParametersLeadingNumber takes the first number it finds.
inline QString setParametersDeviceItem(int OwnAddress, int Relative) {
    return QString::number(Relative) + QStringLiteral(" = device[") + QString::number(OwnAddress + Relative) +
           QStringLiteral("]");
}

// Ticking one box of an absolute / relative pair clears the other.
inline void setParametersExclusive(QCheckBox* A, QCheckBox* B) {
    // Reacts to clicks only, and the partner is cleared with its signals blocked, so the two boxes
    // cannot trigger each other. Unticking one leaves both clear. The partner is also the
    // connection's context object, so the captured pointer is not used after that box is gone.
    QObject::connect(A, &QCheckBox::clicked, B, [B](bool On) {
        if (On) setParametersSetChecked(B, false);
    });
    QObject::connect(B, &QCheckBox::clicked, A, [A](bool On) {
        if (On) setParametersSetChecked(A, false);
    });
}
