#pragma once
// The global settings dialog's "Screen" page: the graphics adapters with the
// screens as their outputs and the fullscreen mode list, from one renderer
// enumeration until the renderer owns it (TScreenSettingsServices; the other
// values of the screen manager and the renderer stay unset while neither
// exists).
// Beside it the renderer unit's start-up check of the graphics version.

#include <functional>

void InstallScreenSettingsServices();

// Loads the Vulkan driver on a thread of its own and asks the graphics
// version there, so that the start-up work before the check runs beside the
// driver's loading; called by the first instance's main block right after
// the media library's thread starts. After its answer the thread opens the
// audio engine's libraries (PreloadAudioLibraries), once the media library's
// thread has opened its own (WaitForMediaLibraryPlugins).
void StartLoadingVulkanDriver();
// Waits until that thread has answered (any thread; at once when none was
// started).
void WaitForVulkanDriverAnswer();
// Waits until that thread has ended (main, before the program exits: a
// driver still loading while the exit handlers run could hang the exit).
void WaitForVulkanDriverLoading();
// The start-up steps that need the driver's answer (the renderer unit's
// check, the system check) wait for it at the last moment: a step asked for
// before the answer has come runs when the renderer is made, which needs
// the driver itself, after those asked for before it; the start-up steps
// between, which need neither (the units after the renderer's, the
// streaming-media manager, the transport), run beside the driver's
// loading. Step runs at once when the answer is in (or nothing was loaded
// beside the start-up) and no step waits before it.
void RunWhenVulkanDriverAnswered(std::function<void()> Step);
// Runs the steps that wait for the answer, in their order (the renderer's
// making, before it makes its device); waits for the answer if it is not
// in yet. A step that ends the program ends it here, before the others.
void RunStepsWaitingForVulkanDriver();
// Ends the program (EndProgramWithFailure) when this machine's Vulkan is
// older than the renderer needs; runs once per process. Waits for the
// driver loading begun by StartLoadingVulkanDriver, through
// RunWhenVulkanDriverAnswered.
void RendererUnitStartupOrEnd();
// Lets the check run again (the renderer unit's stop).
void RendererUnitShutdown();
