#pragma once
// The keyboard shortcuts of the main window's actions, assigned once the
// actions exist. The actions are found by object name below the window; the
// keys act wherever the focus is inside the window (the key dispatcher keeps
// them from a text field while it is edited).

#include <QList>

class QAction;
class QWidget;

// Answers the actions given a key of the numeric pad, Shift+"," or Shift+".".
// The shortcut map of the X keyboard leaves the keypad out when it matches a
// key, and finds Shift+"," (where it types "<") and ":" ambiguous, so those
// keys reach their actions through the key dispatcher (TKeyDispatcher).
QList<QAction*> AssignMainWindowShortcuts(QWidget* Window);
