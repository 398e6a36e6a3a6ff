#pragma once
// The main window's edit modes as the command lists, the tracks and the value
// commands ask for them: grid, magnetic, single mode, X- and Y-fine, change
// values, the keys held and the mouse pointer during an edit, the group
// action's texts and the Quick-Edit panel.

#include <functional>

class TFormMehrspurEditor;

// Fills TEditModeServices and ties its entries to the main window: Window
// answers it while it exists (null before and after: every entry gives its
// neutral answer); the scaler tool's end takes its tab back to the normal
// edit mode. Called once after InstallMainWindow.
void InstallEditModeServices(std::function<TFormMehrspurEditor*()> Window);
