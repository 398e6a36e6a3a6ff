#pragma once
// What the main pass's steps of the windows need of the passes: the full
// rate while their window shows on the screen, less while it does not.

#include "mainwindow/MainPass_Entries.h"

class QWidget;

// The full rate while any of Window shows (not hidden, minimised or covered
// whole), otherwise the waiting rate; no window: the waiting rate.
TMainPassNeed WindowStepNeed(QWidget* Window);
// Sets the need of Id to WindowStepNeed of the window Window() answers.
template <typename TWindowOf>
void SetWindowStepNeed(TMainPassStepId Id, TWindowOf Window) {
    SetMainPassNeed(Id, [Window](const TMainPassArgs&) { return WindowStepNeed(Window()); });
}
// A window seen again: a pass at once at the full rate, before the window
// paints, so its first picture is up to date.
void PassForWindowSeenAgain();
// The needs of the main window's steps; the pass for a window seen again.
void InstallWindowStepNeeds();
