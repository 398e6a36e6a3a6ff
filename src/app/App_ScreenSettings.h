#pragma once
// The global settings dialog's "Screen" page: the graphics adapters with the
// screens as their outputs and the fullscreen mode list, from one renderer
// enumeration until the renderer owns it (TScreenSettingsServices; the other
// values of the screen manager and the renderer stay unset while neither
// exists).
// Beside it the renderer unit's start-up check of the graphics version.

void InstallScreenSettingsServices();

// Loads the Vulkan driver on a thread of its own and asks the graphics
// version there, so that the start-up work before the check runs beside the
// driver's loading; called by the first instance's main block right after
// the media library's thread starts. After its answer the thread opens the
// audio engine's libraries (PreloadAudioLibraries), once the media library's
// thread has opened its own (WaitForMediaLibraryPlugins).
void StartLoadingVulkanDriver();
// Waits until that thread has ended (main, before the program exits: a
// driver still loading while the exit handlers run could hang the exit).
void WaitForVulkanDriverLoading();
// Ends the program (EndProgramWithFailure) when this machine's Vulkan is
// older than the renderer needs; runs once per process. Waits for the
// driver loading begun by StartLoadingVulkanDriver.
void RendererUnitStartupOrEnd();
// Lets the check run again (the renderer unit's stop).
void RendererUnitShutdown();
