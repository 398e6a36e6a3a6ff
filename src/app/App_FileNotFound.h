#pragma once
// Hands the missing-file service (mainwindow/FileNotFound_DLG) to the units
// below the main window that ask for missing files or reset its memory of
// cancelled files. Called once after InstallWindowServices.
void InstallFileNotFoundServices();

struct TMainWindowServices;
// The main window's entries of the missing-file dialog: its "Edit search
// path", the cancelled files and the project file question
// (InstallMainWindowServices sets them).
void FillFileNotFoundEntries(TMainWindowServices& S);
