#pragma once
// The wave track's command editor: the wave reference editor, under "Wave
// track command editors".

// Adds it to the command editors (made with the others when the editor
// services are installed).
void AddWaveTrackCommandEditors();
// Adds it and hands it to the main window under the extension.
void RegisterWaveTrackCommandEditors();
