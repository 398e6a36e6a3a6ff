#pragma once
// The instance-link client of the program: created after the remote-command
// interpreter, run by the main pass's network group, shut down in the ordered
// close. It stays idle unless "Enabled" is set in its INI section.

class TForm_ZEL_NETClient;

void CreateNETClient();
void FreeNETClient();
// The client's window (hidden until shown); null while no client exists.
TForm_ZEL_NETClient* NETClientWindow();
