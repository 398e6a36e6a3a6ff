#pragma once
// The main editor window of the program: its factory for the start-up, the
// services through which the other subsystems reach its project tabs, and its
// part of the ordered close.

class TFormMehrspurEditor;
struct TTransportServices;

// Registers the window's factory and the services that lead to it. Called by
// main before the forms are created.
void InstallMainWindow();
// The main window once the start-up created it; null before and after.
TFormMehrspurEditor* MainWindow();
// Shows the main window (end of the start-up).
void ShowMainWindow();
// Writes the window's settings and closes every tab (ordered close, before
// the list of open projects and the transport go).
void CloseMainWindow();
// Close requests of the remote commands (and termination signals) go to the
// main window's close query once it is in service: Forced answers every
// question with its default. False when there is no main window in service
// (the caller ends the event loop itself).
bool RequestMainWindowClose(bool Forced);
// Fills what the main window answers to the layers below it (shown, close
// requests, window layouts, opening project files), together with the
// entries the other units of its registration answer (their
// Fill...Entries), and sets it: the only place that does. Called by
// RegisterMainWindow before the forms are created; each entry looks its
// window or object up when it is called.
void InstallMainWindowServices();
// The same for what the output window answers (TOutputWindowServices: the
// visual output manager's switches, what the renderer presents into, the
// screen actions, the link client's minimised window).
void InstallOutputWindowServices();

// The main window and what it does for the project tabs: the missing-file
// dialog, the track configuration, its services, status, explorer and tool
// windows, the edit modes, its entries, the sub-tracks, the core services
// and the project lifecycle.
void RegisterMainWindow();

// The transport's release in the main window's ordered shutdown, between the
// units that read it (InstallTransportServices sets it).
void FillMainWindowEntries(TTransportServices& S);
