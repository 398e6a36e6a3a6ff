#pragma once
// The instance-link client's part of the main window: the "ZEL-NET Client"
// window, made the first time its item in the Windows menu is chosen, for the
// client the program runs (Form_ZEL_NETClient).

class TForm_ZEL_NETClient;

// Registers the extension (before the main window is created).
void RegisterNETClientExtension();
// The window once it was shown; null before.
TForm_ZEL_NETClient* NETClientWindow();
// Frees the window (the client's shutdown, before the client goes).
void FreeNETClientWindow();
