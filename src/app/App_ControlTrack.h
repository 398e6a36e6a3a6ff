#pragma once
// Wires the control track in: its command classes, the transport's control
// manager, the main pass's passing evaluation and the remote-command
// interpreter's control-track searches. Runs once at start-up, before the
// command classes are registered and the transport is created.

void InstallControlTrack();
