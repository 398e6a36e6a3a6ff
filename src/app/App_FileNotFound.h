#pragma once
// Hands the missing-file service (mainwindow/FileNotFound_DLG) to the units
// below the main window that ask for missing files or reset its memory of
// cancelled files (TFileNotFoundServices: its "Edit search path", the
// cancelled files, the project file question and the program's own files).
// Called once after InstallWindowServices.
void InstallFileNotFoundServices();
