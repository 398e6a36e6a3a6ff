#pragma once
// The visual track's part of the main window: its object and global track
// classes, known to the timeline (projects load tracks by class name) and
// offered as "mirevo-Object track" and "mirevo-Global track" where the user
// adds tracks.

// Registers the two track classes with the timeline and the extension
// (before the main window is created and before any project is loaded).
void RegisterMirevoTrackExtension();
