#pragma once
// The program's log routine until the main window installs its own: every
// line, formatted as the main window formats it, goes to stderr, and lines
// marked for the log go to the log file and the log window.

#include <QString>

void StartupLogRoutine(const QString& Text, bool AddToLog, const QString& Source, bool Redraw);
