#pragma once

// Hands the program's windows (time-out message box, progress window, small
// dialogs) to the units below them that call them through hooks. Called once
// the application object exists; FreeWindowServices at the stop.
void InstallWindowServices();
// Fills what the window layer answers to the layers below it: the time-out
// message box, the busy cursor, the mouse pointer and the progress window,
// with the entries the units above it answer (their fills). Sets the struct
// once; FreeWindowServices turns the progress window and the OK box off.
void InstallWindowLayerServices();
void FreeWindowServices();

// The window layer: the program's windows for the units below them, what
// the window layer answers, the forms' providers, the themes and the splash.
void RegisterWindowLayer();
