#pragma once
// The program's log routine until the main window installs its own: every
// line, formatted as the main window formats it, goes to stderr.

#include <QString>

void StartupLogRoutine(const QString& Text, bool AddToLog, const QString& Source, bool Redraw);
