#pragma once
// The instance-link client of the program: created after the remote-command
// interpreter, run by the main pass's network group, shut down in the ordered
// close. It stays idle unless "Enabled" is set in its INI section.

// Its window joins the main window's Windows menu (before the main window is
// created).
void InstallNETClientExtension();
// Fills what the instance link answers to the layers below it (the client is
// on, identified, its download-folder mapping). Each entry looks the client up
// when it is called: unset client, neutral answer.
void InstallInstanceLinkServices();
void CreateNETClient();
void FreeNETClient();

// The instance-link client: its window, what the link answers below it and
// the link's entries of the network services.
void RegisterInstanceLinkClient();
