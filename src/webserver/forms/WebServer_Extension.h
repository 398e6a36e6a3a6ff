#pragma once
// The web server's part of the main window: the "ZEL-Web Server" window, made
// the first time its item in the Windows menu is chosen, for the server the
// program runs (FormZEL_HTTP_Server).

class TFormZEL_HTTP_Server;

// Registers the extension (before the main window is created).
void RegisterWebServerExtension();
// The window once it was shown; null before.
TFormZEL_HTTP_Server* WebServerWindow();
// Frees the window (the server's shutdown, before the server goes).
void FreeWebServerWindow();
