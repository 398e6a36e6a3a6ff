#pragma once
// What the main window's status displays, its title, its log routine, the
// log window's switches and the media sources ask of the running program:
// the waveform worker, the wave mixer (its output format, and its players
// around tab changes), the remote-command interpreter, the instance-link
// client, the transport's project, the missing-file dialog and the output
// window.

class TFormMehrspurEditor;
struct TMediaSourcesServices;

// Registers the entries. Called by main after InstallMainWindow (it extends
// the main window's factory) and before the forms are created.
void InstallMainWindowStatus();

// Ties a new main window to the program: the log routine sees it from any
// thread until it is destroyed, and its waveform worker's pause button
// pauses the worker. The factory registered by InstallMainWindow runs it.
void AttachMainWindowStatus(TFormMehrspurEditor* Window);
// Whether a main window is tied in and not yet destroyed; safe from any
// thread.
bool MainWindowStatusAttached();

// The log window's "Log data in- / output" box shows the interpreter's
// switches once the interpreter has read its settings (the log window is
// made before it). Called by main after the remote-command manager exists.
void SyncLogWindowSwitches();

struct TControlTrackServices;
// The log window's switches of the remote-command interpreter in the control
// track's struct; they look the interpreter up when called. Filled by the
// control track's install.
void FillMainWindowStatusEntries(TControlTrackServices& S);

struct TMainWindowServices;
// The main window's entries of those: the log routine's status bar, the
// media layer's missing-file question and the output window's cursor while
// it is asked (InstallMainWindowServices sets them).
void FillMainWindowStatusEntries(TMainWindowServices& S);

// The codec check of a load-object command, which holds the media probe
// (InstallMediaSourcesServices sets it).
void FillMainWindowStatusEntries(TMediaSourcesServices& S);
