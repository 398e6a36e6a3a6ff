#pragma once
// What the main window's edit modes answer to the layers below it while the
// operator edits: the mode actions the track controls, the value commands and
// the command lists read, the modifier keys, the pointer and the scaler tool.

#include <QPoint>
#include <QString>
#include "foundation/ZEL_Services.h"

#include <functional>

// Provider: 4 main window: edit modes
// Filled by: main window
struct TEditModeServices {
    // --- the track controls and value commands ---
    // The grid action is checked, so drags land on the grid (unset: off).
    std::function<bool()> GridActive;
    // The grid lines are switched off (unset: shown).
    std::function<bool()> GridLinesOff;
    // The Quick-Edit panel shows the hold (Visible) or is rolled up with the
    // caption "Quick-Edit" (unset: nothing is shown).
    std::function<void(bool Visible, const QString& Caption, const QString& Description, const QString& Absolute,
                       const QString& Relative)>
        ShowQuickEditPanel;
    // The actions "Y fine mode" and "change values by multiplying" are
    // checked (unset: false).
    std::function<bool()> SwapYFineModeChecked;
    std::function<bool()> ChangeValuesMulChecked;

    // --- the scaler tool ---
    // It starts on the selection (unset: false, refused) / finishes (unset:
    // nothing).
    std::function<bool()> StretcherInitialize;
    std::function<void()> StretcherFinished;

    // --- the command-list manager and the commands' editing ---
    // Single mode is on (selection leaves the rest of a group alone; holding
    // Alt switches it on); Ctrl or Alt is held now. Unset: false.
    std::function<bool()> SingleModeActive;
    std::function<bool()> CtrlPressed;
    std::function<bool()> AltPressed;
    // Caption, hint and image index of the group action (unset: nothing).
    std::function<void(const QString& Caption, const QString& Hint, int ImageIndex)> SetGroupActionTexts;
    // Checks or unchecks the single-mode action (unset: nothing).
    std::function<void(bool Value)> SetSingleModeActive;
    // The X-fine mode is on (pointer jumps use the last paint values of the
    // track; unset: false).
    std::function<bool()> XFineModeActive;
    // Moves the mouse pointer, in screen pixels (unset: nothing).
    std::function<void(const QPoint& Pos)> SetCursorPos;
    // Snapping is switched on (unset: off).
    std::function<bool()> SnapModeActive;
};

inline void SetEditModeServices(const TEditModeServices& Services) { TServiceSlot<TEditModeServices>::Set(Services); }
inline const TEditModeServices& EditModeServices() { return TServiceSlot<TEditModeServices>::Get(); }
