#pragma once
// The visual track's command editors (load-object, modifier, light, scene,
// fade-masks, shader, object parameter, interactivity-limits and
// capture-commands editors), under "Visual track command editors".

// Adds them to the command editors (made with the others when the editor
// services are installed).
void AddVisualTrackCommandEditors();
// Adds them and hands them to the main window under the extension.
void RegisterVisualTrackCommandEditors();
