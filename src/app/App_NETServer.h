#pragma once
// The instance-link server of the program: made with the start-up's tool
// windows (its window "ZEL-NET Server" hidden, shown from the Windows menu),
// run by the main pass's network group, told the transport's status, jumps
// and rate, and shut down in the ordered close. It stays off unless
// "Enabled" is set (window or INI section "ZEL_LAN_SERVER_Settings").

class QString;
class TForm_ZEL_NETServer;

// The window's factory, its Windows-menu entry, the main pass's work and the
// transport's reports (before the main window is created).
void InstallNETServer();
// Sends a live-stream player's base times ("^SendLiveStreamBaseTime=...")
// to this instance's identified clients, on the main thread only; false for
// any other command or when none is connected.
bool SendLiveStreamBaseTimeToOwnClients(const QString& Command);
// Writes the settings and closes every connection; the window lets go.
void FreeNETServer();
// The window made at start-up; null before and after.
TForm_ZEL_NETServer* NETServerWindow();

// The instance-link server.
void RegisterInstanceLinkServer();
