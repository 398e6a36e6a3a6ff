#pragma once
// A colour choice shared by the theme colours and the editors: a colour
// combo box and a panel that shows the colour. A click on the panel opens
// the program's colour dialog; every colour the user points at there is
// applied (and reported) at once, and a cancelled dialog brings the former
// colour back.

#include "foundation/QMX_ValueFormatting.h"

#include <QWidget>

#include <functional>

class QColorDialog;
class QComboBox;
class QFrame;

class TFrame_ZEL_ColorBox : public QWidget {
    Q_OBJECT

public:
    explicit TFrame_ZEL_ColorBox(QWidget* Parent = nullptr);

    // The combo box selection. Setting it selects the colour (a colour not in
    // the list becomes the custom entry) and shows it; no event is fired.
    TColor SelectedColor() const;
    void SetSelectedColor(TColor Value);

    // Fired (Sender: the frame) when the user changed the colour, in the
    // combo box or live in the colour dialog.
    std::function<void(QObject* Sender)> OnColorChangeWithinDialogEvent;

    // Runs the program's colour dialog for the colour.
    void Panel_ColorClick();

    QComboBox* ColorBox_Color = nullptr;
    QFrame* Panel_Color = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ColorBox_ColorChange();
    void ShowPanelColor(TColor Value);
    void AddColor(TColor Value, const QString& Name);

    TColor FColorMerker = 0;
    TColor FPanelColor = 0;
};
