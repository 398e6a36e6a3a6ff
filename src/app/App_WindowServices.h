#pragma once

// Hands the program's windows (time-out message box, progress window, small
// dialogs) to the units below them that call them through hooks. Called once
// the application object exists; FreeWindowServices at the stop.
void InstallWindowServices();
void FreeWindowServices();
