#pragma once
// The web server of the program: created after the remote-command
// interpreter, started by its idle pass when its setting "Enabled" is on
// (off by default), freed in the ordered close before the interpreter.

// Its window joins the main window's Windows menu (before the main window is
// created).
void InstallWebServerExtension();
// What the web server answers below it (the adapters' live channels).
void InstallHTTPServerServices();
void CreateWebServer();
void FreeWebServer();
