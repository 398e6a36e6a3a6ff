#pragma once
// The transport's, the project model's and the main window's questions that
// the program's built parts answer: drives and result texts, the live-clock
// streams, track repaints, the current project's files, the control track's
// stop and ignore mark, the typed ID string of the remote commands, the wave
// mixer's texts and the output window's remote handling.

class TFormMehrspurEditor;
struct TControlTrackServices;
struct TMainWindowServices;
struct TRendererServices;
struct TSearchPathServices;
struct TWindowLayerServices;

// Ties those entries to the main window and adds the main pass's and the
// engines' entries; the providers' installs take the rest through
// FillCoreServicesEntries below. Window answers the main window (null before
// it exists and after it is gone); it is asked on the main thread only.
// Called once by main before the forms are created.
void InstallCoreServices(TFormMehrspurEditor* (*Window)());

// What the program's built parts answer in the control track's struct (the
// key dispatcher's typed parameter of the remote-command interpreter) and in
// the renderer's (its result texts); each entry looks its object up when it
// is called. Filled by those providers' installs.
void FillCoreServicesEntries(TControlTrackServices& S);
void FillCoreServicesEntries(TRendererServices& S);

// The main window's entries of those: the system-information values, the
// transport's jump and cursor, the track repaints, the absolute connection
// mode, the open tabs' project files, the control manager's stop, zoom and
// locator, which window is the output window, its remote handling and the
// layout save. Each asks the window InstallCoreServices was given when it is
// called (none yet: its neutral answer); InstallMainWindowServices sets them.
void FillCoreServicesEntries(TMainWindowServices& S);

// The drives' types and descriptions for the transport's drive list
// (InstallSearchPathServices sets them).
void FillCoreServicesEntries(TSearchPathServices& S);
// The Escape key of the search paths and of the open project, read on the
// main thread only (InstallWindowLayerServices sets them).
void FillCoreServicesEntries(TWindowLayerServices& S);
