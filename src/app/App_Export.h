#pragma once
// Wires the export in: what the export answers to the layers below it. The
// WAV bounce and "Copy project..." are built; the other export entries stay
// unset, so their actions stay off.

// Fills the export's services struct; each entry makes its dialog object
// when it is called. Runs once at start-up.
void InstallExportServices();
