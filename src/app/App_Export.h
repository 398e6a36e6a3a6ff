#pragma once
// Wires the export in: what the export answers to the layers below it. The
// WAV bounce, the audio/video export and "Copy project..." are built; the
// legacy export stays unset, so its action stays off.

// Fills the export's services struct; each entry makes its dialog object
// when it is called. Runs once at start-up.
void InstallExportServices();

// The export.
void RegisterExport();
