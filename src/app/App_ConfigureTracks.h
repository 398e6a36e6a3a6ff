#pragma once
// The timeline's "Configure tracks" window behind the main window's
// "Add / Remove..." actions.

void InstallConfigureTracks();
