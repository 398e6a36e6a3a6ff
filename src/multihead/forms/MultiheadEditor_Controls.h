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

#include <cstdint>
#include <functional>

class QLineEdit;
class QMenu;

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
