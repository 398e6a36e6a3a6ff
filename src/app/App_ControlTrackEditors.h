#pragma once
// The control track's command editors: the control command's editor and the
// control-state commands' editor, under "Control track command editors".

// Adds them to the command editors (made with the others when the editor
// services are installed).
void AddControlTrackCommandEditors();
// Adds them and hands them to the main window under the extension.
void RegisterControlTrackCommandEditors();
