#pragma once
// Wires the wave track in: its command classes and the wave mixer's update
// pass over the wave references (with the stream-reader manager when nothing
// else gives one). Runs once at start-up, before the command classes are
// registered and the transport is created. Also gives the wave track its
// file dialog and feeds its level meters from the main pass.

void InstallWaveTrack();

// The waveform-cache worker lives with the transport: made right after it,
// freed right after it (the wave references release their caches first).
void CreateWaveformCacheWorker();
void FreeWaveformCacheWorker();

// The wave documents' list (and the wave clipboard path) of the first
// instance: made at start-up before the windows, freed with its documents
// after the main window closed.
void CreateWaveDateiManager();
void FreeWaveDateiManager();
