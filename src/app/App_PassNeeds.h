#pragma once
// What the main pass's steps of the windows need of the passes: the full
// rate while their window shows on the screen, less while it does not.

#include "mainwindow/MainWindow_SeenWindows.h"

// A window seen again: a pass at once at the full rate, before the window
// paints, so its first picture is up to date.
void PassForWindowSeenAgain();
// The needs of the main window's steps; the pass for a window seen again.
void InstallWindowStepNeeds();
