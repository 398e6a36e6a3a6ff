#pragma once

#include <QPoint>
#include <QString>

class QMenu;
class TQMX_RemoteCommands_Manager;
class TQMX_RemoteCommand_CustomCommand;

// The command selector of the remote-command interpreter: a popup menu of the
// command table from which editors pick a command string.

// Fills Menu: "- CANCEL / EXIT -" first, then every entry of the table in its
// order, grouped by its caption up to and including the first ":" (entries
// without one stand at the top level), each shown as its number, ". ", its
// caption, " (", its command string and ")", with its description as hint.
// An entry's action carries its index in the table as data; the cancel item
// carries -1.
void BuildRemoteCommandSelectorMenu(QMenu& Menu, const TQMX_RemoteCommands_Manager& Manager);

// Shows the selector at GlobalPos and answers the chosen entry, nullptr when
// the user cancels or clicks outside the menu.
TQMX_RemoteCommand_CustomCommand* ShowRemoteCommandSelector(TQMX_RemoteCommands_Manager* Manager,
                                                            const QPoint& GlobalPos);

// Puts a chosen entry into an input's command and description: a command that
// is still "unassigned" is emptied first; an empty command becomes the entry's
// command string and the description its caption; otherwise a blank and the
// command string are appended and the caption is taken only into an empty
// description.
void ApplyChosenRemoteCommand(const TQMX_RemoteCommand_CustomCommand& Chosen, QString& Command, QString& Description);
