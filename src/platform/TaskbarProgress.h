#pragma once
// Progress on the program's entry in the desktop's launcher (dock, panel or
// task bar). Docks that show progress listen on the session bus for the
// launcher-entry "Update" signal; this unit sends it. Where there is no
// session bus nothing is sent, and where no dock listens the signal reaches
// nobody: in both cases nothing happens and nothing is reported.

#include <QString>

// What the launcher entry shows.
struct TLauncherEntryState {
    double Progress = 0.0;  // 0..1 (clamped)
    bool ProgressVisible = false;
    bool Urgent = false;  // the dock draws attention to the entry
};

// The launcher's name of a program: "application://" + its desktop-file id
// (".desktop" appended when missing).
QString LauncherEntryUri(const QString& DesktopFileId);

// The address of the user's session bus: DBUS_SESSION_BUS_ADDRESS, else the
// bus socket in XDG_RUNTIME_DIR when it exists; empty when there is none.
QString SessionBusAddress();

// Sends the state of the program's launcher entry; false (silently) when
// there is no session bus or the signal could not be sent.
bool LauncherEntryUpdate(const QString& DesktopFileId, const TLauncherEntryState& State);
