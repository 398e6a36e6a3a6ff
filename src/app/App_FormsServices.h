#pragma once
// What the window layer asks of the windows and managers above it: the
// redraw of the program's windows and the orderly end of a failed renderer
// start-up. Every
// entry finds its provider when it is called, so the order of the managers'
// creation does not matter.

#include "services/MainWindowServices.h"

class QString;
struct TWindowLayerServices;

// The missing-file dialog's question for a curve file, the main window's
// AskForMissingCurve: creating allowed, asked on the main thread only.
TCurveFileAnswer AskForMissingCurveFile(QString& FileName);

// The redraw of the program's windows and the orderly end of a failed
// renderer start-up (InstallWindowLayerServices sets them).
void FillFormsServicesEntries(TWindowLayerServices& S);
