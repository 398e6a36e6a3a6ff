#pragma once

struct TWindowLayerServices;

// The start-up splash in the running program: the first start-up step shows
// it (not with ".SILENT_START"); the file-type table, the caches and the log
// routine of the main window show their start-up messages in it; the key
// dispatcher asks whether it shows; the transport closes it when the start-up
// has finished. Called once at start-up, before the first step.
void InstallSplashServices();
// Frees the splash at the program's end.
void FreeSplash();
// The splash's hint line, where the log routine, the file-type tables and
// the caches show their start-up messages while the splash exists
// (InstallWindowLayerServices sets it).
void FillSplashEntries(TWindowLayerServices& S);
