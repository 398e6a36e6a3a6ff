#pragma once
// The instance-link client of the program: created after the remote-command
// interpreter, run by the main pass's network group, shut down in the ordered
// close. It stays idle unless "Enabled" is set in its INI section.

// Its window joins the main window's Windows menu (before the main window is
// created).
void InstallNETClientExtension();
// Fills what the instance link answers to the layers below it (the client is
// on, identified, its download-folder mapping), with the server's entries
// (FillNETServerEntries), and sets the struct (the only place that does).
// Each entry looks the client or the server up when it is called: unset
// client, neutral answer.
void InstallInstanceLinkServices();
struct TMultiheadServices;
// The client's entries of the multi-head projection (the server's preset view
// and its change tag, the received presets, leaving them, the downloaded
// soft-edge masks), filled by InstallMultiheadServices; each looks the preset
// manager and the renderer up when it is called (App_NETClient_Multihead.cpp).
void FillNETClientEntries(TMultiheadServices& S);
void CreateNETClient();
void FreeNETClient();

// The instance-link client: its window, what the link answers below it and
// the link's entries of the network services.
void RegisterInstanceLinkClient();
