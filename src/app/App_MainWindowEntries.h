#pragma once
// What the main window does for the layers below it:
//   - its colours: re-applied after a style switch and, while the platform's
//     standard style is on, when the desktop's colours change; around the
//     switch the output and tools windows are hidden and the shadows off;
//   - the busy panel of the command lists' long checks;
//   - the timeline's redraw request;
//   - what the key dispatcher asks (TKeyDispatcherServices): the transport
//     actions, the windows, the timeline's Escape (leave the Quick-Edit
//     hold, or go back to the normal edit mode) and the log line;
//   - the transport's presentation mode while the timeline is locked;
//   - the explorer's file cache written at the ordered shutdown;
//   - what the remote commands ask (TMainWindowRemoteServices): the
//     transport's steps and volumes, a curve file, the files' update, the
//     activation, the close that asks, the power-off and the output window.

#include <functional>

class TFormMehrspurEditor;

// Registers the main pass's entries of those and ties every entry to the
// main window: Window answers it while it exists (null before and after:
// every entry does nothing). Called once after InstallMainWindow.
void InstallMainWindowEntries(std::function<TFormMehrspurEditor*()> Window);
// Fill TKeyDispatcherServices and TMainWindowRemoteServices (what the
// remote-command interpreter asks); InstallMainWindowEntries calls them.
void InstallKeyDispatcherServices();
void InstallMainWindowRemoteServices();

struct TMainWindowServices;
// The main window's entries of those; each asks the window
// InstallMainWindowEntries was given when it is called
// (InstallMainWindowServices sets them).
void FillMainWindowEntries(TMainWindowServices& S);
