#pragma once
// Controls and number texts the multi-head editor frames share: a combo box
// that reports its drop-down and the loss of the focus, the colour button of
// a head, and the fixed-point texts of the frames ("00" in front, "." as the
// decimal separator).
//
// Main thread only.

#include "foundation/QMX_ValueFormatting.h"

#include <QComboBox>
#include <QImage>
#include <QString>
#include <QToolButton>

#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QVBoxLayout;
class TMouseUpDownEdit;
class TQMXOpenDialog;
class TQMXSaveDialog;

// The multi-head presets file ending and the folder-less name of a preset
// file ("Wall" for ".../Wall.ZEL_MultiHeadPreset").
QString MultiheadPresetNameOfFile(const QString& FileName);

// The edit text of a value: fixed point with Decimals decimals, "00" in front
// ("-0" for a negative value), nothing trimmed.
QString MultiheadEditorNumber(double Value, int Decimals);
// Reads an edit's text as a number ("." as the decimal separator). A text
// that is no finite number answers false and marks the edit (red text)
// until it holds a number again; the caller then keeps its value.
bool MultiheadEditorParse(QLineEdit* Edit, double& Value);

class TMultiheadComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    // Before the list opens (the owner refills it).
    std::function<void()> OnDropDown;
    // The focus left the box (not for its own list).
    std::function<void()> OnExit;
    void showPopup() override;

protected:
    void focusOutEvent(QFocusEvent* Event) override;
};

// The colour of a head: a button that shows the colour as a swatch and offers
// a palette, "None" and "More colors..." in its menu. The colour keeps the
// stored form (red in the low byte); "None" is cNoColor.
class TMultiheadColorButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr TColor cNoColor = 0x1FFFFFFF;
    explicit TMultiheadColorButton(QWidget* Parent = nullptr);

    TColor ColorValue() const { return FColor; }
    // Shows the colour; fires nothing.
    void SetColorValue(TColor Value);
    // A colour the user chose (the menu's entries call it): shows it and
    // fires OnChangeColor.
    void ChooseColor(TColor Value);
    // Fired after the user chose a colour.
    std::function<void(QObject* Sender)> OnChangeColor;
    // "More colors...": the colour the user picked (unset: the program's
    // colour dialog); an invalid colour is a cancel.
    std::function<QColor(const QColor& Current)> PickMoreColor;

    QMenu* ColorMenu() const { return FMenu; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TColor FColor = cNoColor;
    QMenu* FMenu = nullptr;
};

// A line of the renderer's log (the program log while the renderer has
// none).
void MultiheadEditorLog(const QString& Text);

// The editors' handle bitmap Name (program resource
// ":/multihead/handles/<Name>.png", light strokes on black) in the ARGB
// tint: a pixel's lightness is how much of the tint it shows, as drawn
// additively. Kept per bitmap and tint. A bitmap that does not load answers
// an empty image (its handle shows nothing); it is logged once and tried
// again at the next call.
QImage MultiheadEditorTintedHandle(const QString& Name, uint32_t ARGB);

// The side column of the warp and soft-edge mask editors: groups of rows in
// a column of fixed width beside the editor's paint box, which scrolls when
// they do not fit the dialog's height; "Exit" stays below it, always in view.
class TMultiheadEditorColumn {
public:
    // Adds the column to Layout, right of what Layout holds.
    TMultiheadEditorColumn(QWidget* Owner, QHBoxLayout* Layout);

    // A group captioned Caption at the column's end, with its form.
    std::pair<QGroupBox*, QFormLayout*> Group(const QString& Caption) const;
    // A button that is never the dialog's default; Hint is its tool tip.
    static QPushButton* Button(QWidget* Parent, const QString& Caption, const QString& Name,
                               const QString& Hint = QString());
    // A value field named Name (10 steps a pixel).
    static TMouseUpDownEdit* Field(QWidget* Parent, const QString& Name);
    // A value field named Name in the row Label of Form.
    static TMouseUpDownEdit* FieldRow(QWidget* Parent, QFormLayout* Form, const QString& Name, const QString& Label);
    // A brightness slider named Name, 0 to 100 in steps of 10.
    static QSlider* Slider(QWidget* Parent, const QString& Name);

    // The file row: "Save", "Load from...", "Reset" and "Save as...", and the
    // open and save dialogs OpenDialog_<What> and SaveDialog_<What>.
    void FileRow(QGroupBox* Group, QFormLayout* Form, const QString& What, QPushButton*& Save, QPushButton*& LoadFrom,
                 QPushButton*& Reset, QPushButton*& SaveAs, TQMXOpenDialog*& OpenDialog,
                 TQMXSaveDialog*& SaveDialog) const;
    // The editor view's zoom, panning X and Y and preview rows.
    static void ViewRows(QGroupBox* Group, QFormLayout* Form, TMouseUpDownEdit*& Zoom, TMouseUpDownEdit*& PanX,
                         TMouseUpDownEdit*& PanY, QCheckBox*& Preview);
    // The "Prev", "Next" and "Delete" row of the selected point.
    static void StepRow(QGroupBox* Group, QFormLayout* Form, QPushButton*& Prev, QPushButton*& Next,
                        QPushButton*& Delete);
    // A line point's position X, Y, Z and line factor rows.
    static void LinePointRows(QGroupBox* Group, QFormLayout* Form, TMouseUpDownEdit*& X, TMouseUpDownEdit*& Y,
                              TMouseUpDownEdit*& Z, TMouseUpDownEdit*& LineFactor);
    // An inner point's source and destination X and Y and its left, upper,
    // right and lower border rows, in this order.
    static void InnerPointRows(QGroupBox* Group, QFormLayout* Form, const std::array<TMouseUpDownEdit**, 8>& Edits);
    // Ends the column and puts "Exit" below it.
    QPushButton* Finish() const;

private:
    QWidget* FOwner;
    QWidget* FColumn;
    QVBoxLayout* FColumnLayout;
    QVBoxLayout* FSide;
};
