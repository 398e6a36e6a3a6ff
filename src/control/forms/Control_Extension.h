#pragma once
// The control track's part of the main window: its track class, known to
// the timeline and offered as "Control track" where the user adds tracks.

// Registers the track class with the timeline and the extension (before the
// main window is created and before any project is loaded).
void RegisterControlTrackExtension();
