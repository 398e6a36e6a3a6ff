#pragma once
// Wires the control track in: its command classes, the transport's control
// manager, the main pass's passing evaluation and the remote-command
// interpreter's control-track searches. Runs once at start-up, before the
// command classes are registered and the transport is created.

void InstallControlTrack();
// The control-track commander window, once the start-up has made it.
class TFormComments;
TFormComments* ControlTrackCommander();
// Fills what the control track's manager and the remote-command interpreter
// answer to the layers below them, with the entries the core services, the
// main window's status and the link server answer, and sets the struct (the
// only place that does). The entries look the transport's manager and the
// interpreter up when they are called.
void InstallControlTrackServices();

// The control track and the remote-command interpreter (its track, engine
// and window are start-up steps: InstallControlTrack), and the track's
// command editors.
void RegisterControlTrack();
