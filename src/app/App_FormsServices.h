#pragma once
// Hands the window layer what it asks of the windows and managers above it:
// the main window's colour dialog, the output window's cursor, the
// missing-file question for curves, the redraw of the program's windows and
// the orderly end of a failed renderer start-up. Called once at
// start-up, before any window exists; every entry finds its provider when it
// is called, so the order of the managers' creation does not matter.
void InstallFormsServices();
