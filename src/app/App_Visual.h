#pragma once
// The visual output in the program: its command classes announced to the
// command-class registry, and the visual output manager made by the
// transport, which owns the renderer.

struct TStartupServices;

// Before the registry's list is built and before the transport is made.
void InstallVisualOutput();
// After the renderer's own start-up step: the manager owns the renderer
// from its making on and frees it before itself; the output window is bound
// to it in the start-up step SetOutputForm.
void InstallVisualOutputSteps(TStartupServices& Steps);
// The transport's creation, after the renderer's making: the visual output
// manager (made by the transport) takes the renderer over.
void AdoptProgramRenderer();
// What the visual output manager answers (TVisualOutputServices), with the
// renderer's and the scene objects' entries, and sets the struct (the only
// place that does); each entry looks the manager up when it is called.
void InstallVisualOutputServices();
// The visual track's entries its load-object command answers.
void InstallVisualTrackServices();

// The visual output manager, the visual track and its command editors.
void RegisterVisualOutput();

// The start-up makes the manager's device banks on a thread of its own
// while the main thread goes on towards the transport (which then completes
// that manager instead of making one); without a thread to spare the
// transport makes it all as before. The renderer's start-up step starts it
// (InstallVisualOutputSteps); the ordered close discards a manager the
// transport never took, after its thread ended.
void StartMakingVisualOutputDevices();
void DiscardVisualOutputDevicesMadeAhead();
