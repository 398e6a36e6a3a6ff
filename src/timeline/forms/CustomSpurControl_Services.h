#pragma once
// What the track controls ask of the main window while the operator edits
// with the mouse. Filled by the main window; every entry names its answer
// while unset.

#include <QString>

#include <functional>

struct TSpurControlServices {
    // Main window: the grid action is checked, so drags land on the grid
    // (unset: off).
    std::function<bool()> GridActive;
    // Main window: the grid lines are switched off (unset: shown).
    std::function<bool()> GridLinesOff;
    // Main window: the Quick-Edit panel shows the hold (Visible) or is rolled
    // up with the caption "Quick-Edit" (unset: nothing is shown).
    std::function<void(bool Visible, const QString& Caption, const QString& Description, const QString& Absolute,
                       const QString& Relative)>
        ShowQuickEditPanel;
};
void SetSpurControlServices(const TSpurControlServices& Services);
const TSpurControlServices& SpurControlServices();
