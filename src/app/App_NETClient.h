#pragma once
// The instance-link client of the program: created after the remote-command
// interpreter, run by the main pass's network group, shut down in the ordered
// close. It stays idle unless "Enabled" is set in its INI section.

// Its window joins the main window's Windows menu (before the main window is
// created).
void InstallNETClientExtension();
void CreateNETClient();
void FreeNETClient();
