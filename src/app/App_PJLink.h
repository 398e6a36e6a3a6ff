#pragma once
// The "PJLink Client" window in the running program: made by the start-up
// among the tool windows (listed in the Windows menu and kept by the window
// layouts), run by the main pass's network and tools group whether shown or
// not, and the target of the PJLink remote commands.

class TFormZELPJLinkClient;

// Registers the window's factory and its main-pass entry; called once from
// main before the windows are created.
void InstallPJLinkClient();
// Fills TPJLinkServices: the remote commands' lines reach the window.
void InstallPJLinkServices();
// The window made by the start-up, or null.
TFormZELPJLinkClient* PJLinkClientWindow();
// Closes the window's clients (their settings saved) before the
// remote-command interpreter is freed; does nothing when the ordered close
// of the main window did it already.
void ClosePJLinkClient();

// The PJLink client.
void RegisterPJLinkClient();
