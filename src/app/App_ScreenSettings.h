#pragma once
// The global settings dialog's "Screen" page: the graphics adapters with the
// screens as their outputs and the fullscreen mode list, from one renderer
// enumeration until the renderer owns it (TScreenSettingsServices; the other
// values of the screen manager and the renderer stay unset while neither
// exists), and the screen menus' way to that page (TMainWindowScreenServices).
// Beside it the renderer unit's start-up check of the graphics version.

void InstallScreenSettingsServices();

// Ends the program (EndProgramWithFailure) when this machine's Vulkan is
// older than the renderer needs; runs once per process.
void RendererUnitStartupOrEnd();
// Lets the check run again (the renderer unit's stop).
void RendererUnitShutdown();
