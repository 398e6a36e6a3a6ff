#pragma once
// Wires interactivity in: the nine default value sets (first instance), the
// transport's capture-input manager, what the value sets ask of the devices
// and the instance-link client (TInteractivityServices), and the client's
// evaluation of the interactivity texts its server sends.

// Runs once at start-up, before the transport is created; installs the
// services below.
void InstallInteractivity();
// Fills TInteractivityServices and sets it (the only place that does); each
// entry looks the client, the visual output manager or the transport's
// capture-input manager up when it is called.
void InstallInteractivityServices();
// Frees the default sets after the transport is gone.
void FreeInteractivity();

// Interactivity.
void RegisterInteractivity();
