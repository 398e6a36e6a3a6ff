#pragma once
// The explorer tool window in the running program: the start-up creates it
// with the other windows, the main pass finishes its initialisation and runs
// its idle work, and the main window ("Show project in explorer") and the log
// window ("Show log file in explorer") show files in it
// (TExplorerServices). Called once at start-up, before the windows are
// created.
class TFormExplorer;

void InstallExplorerServices();
// The explorer made by the start-up, or null.
TFormExplorer* ExplorerWindow();
