#pragma once
// The instance-link server of the program: made with the start-up's tool
// windows (its window "ZEL-NET Server" hidden, shown from the Windows menu),
// run by the main pass's network group, told the transport's status, jumps
// and rate, and shut down in the ordered close. It stays off unless
// "Enabled" is set (window or INI section "ZEL_LAN_SERVER_Settings").

class QString;
class TForm_ZEL_NETServer;

// The window's factory, its Windows-menu entry and the main pass's work
// (before the main window is created).
void InstallNETServer();
struct TControlTrackServices;
struct TInstanceLinkServices;
struct TMultiheadServices;
// The server's entries of its providers' structs: the transport's reports,
// the NET editing steps, the clients' screens, freeze and messages (the
// instance link's, filled by InstallInstanceLinkServices); the local user's
// remote command (the control track's); the local screen's heads and
// simulation (the multi-head projection's). Each looks the server or the
// renderer up when it is called.
void FillNETServerEntries(TInstanceLinkServices& S);
void FillNETServerEntries(TControlTrackServices& S);
void FillNETServerEntries(TMultiheadServices& S);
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
