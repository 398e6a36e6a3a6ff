#pragma once
// Reading and converting the commands of project files and macros written by
// older versions of the program.
//
// Files older than 4.14 keep their commands in one list section per command
// class and address ("%sList_for_Address_%d" with "CommandCount") and one
// section per command ("%s%d_Nr_%d"). Two conversions rewrite visual commands
// after an older file was read: files older than 4.09 turned colour fades
// into preload times of the load-object commands, and files older than 5.1
// (macros older than 4.98) get the new default values of set-parameters
// commands that sit at the end of their load-object command.
//
// The visual command classes are found by their stored type IDs; what the
// conversions read and change of those commands comes through
// TVisualTrackServices, filled by the visual track at start-up. While a
// class or an entry is missing the conversion that needs it does nothing and
// says so in the log.

#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"

#include <QString>

#include <functional>

// Stored type IDs of the visual command classes the conversions touch.
constexpr int FadeColorRGBCommandTypeID = 14;
constexpr int FadeColorACommandTypeID = 17;
constexpr int SetParametersCommandTypeID = 27;
constexpr int ModifierLoadObjectCommandTypeID = 37;

// Reads the commands of a file older than 4.14 (the file is reading). False
// when Aborted answered true between two commands.
bool LoadOldCommandLayout(TCommandListmanager& Manager, TSectionItemDatei& File, const std::function<bool()>& Aborted);

// The conversions a project file of Version needs, on its loaded commands;
// a change sets the media manager's modified-while-loading flag.
void ConvertOlderProject(TCommandListmanager& Manager, double Version);

// The set-parameters conversion of a macro of Version on the selected
// commands (macros older than 4.98).
void ConvertOlderMacro(TCommandListmanager& Manager, double Version);
