#pragma once
// The keyboard shortcuts of the main window's actions, assigned once the
// actions exist. The actions are found by object name below the window; the
// keys act wherever the focus is inside the window (the key dispatcher keeps
// them from a text field while it is edited).

class QWidget;

void AssignMainWindowShortcuts(QWidget* Window);
