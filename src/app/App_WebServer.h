#pragma once
// The web server of the program: created after the remote-command
// interpreter, started by its idle pass when its setting "Enabled" is on
// (off by default), freed in the ordered close before the interpreter.

void CreateWebServer();
void FreeWebServer();
