#pragma once
// The visual output manager's switches of the output in the program: its
// entries of the services structs (full screen, the output window's
// options, blend-out and brightness, the global freeze, screenshots, the
// submenus, the cameras).

struct TVisualOutputServices;

// The manager's output-control entries of TVisualOutputServices (called by
// InstallVisualOutputServices before it registers the struct), and its
// entries of the main window's, the output toggles' and the remote
// commands' structs.
void InstallVisualOutputControlServices(TVisualOutputServices& S);
