#pragma once
// The transport's, the project model's and the main window's questions that
// the program's built parts answer: drives and result texts, the live-clock
// streams, track repaints, the current project's files, the control track's
// stop and ignore mark, the typed ID string of the remote commands, the wave
// mixer's texts and the output window's remote handling.

class TFormMehrspurEditor;
struct TSearchPathServices;
struct TWindowLayerServices;

// Fills those entries. Window answers the main window (null before it exists
// and after it is gone); it is asked on the main thread only. Called once by
// main before the forms are created.
void InstallCoreServices(TFormMehrspurEditor* (*Window)());

// The drives' types and descriptions for the transport's drive list
// (InstallSearchPathServices sets them).
void FillCoreServicesEntries(TSearchPathServices& S);
// The Escape key of the search paths and of the open project, read on the
// main thread only (InstallWindowLayerServices sets them).
void FillCoreServicesEntries(TWindowLayerServices& S);
