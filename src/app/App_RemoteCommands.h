#pragma once
// The remote-command interpreter of the program: created once the settings
// and the transport exist, freed in the ordered close before the transport.

void CreateRemoteCommandsManager();
void FreeRemoteCommandsManager();
