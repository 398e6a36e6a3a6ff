#pragma once
// The hint window and the tools container in the running program: their
// factories, start-up steps and main-pass work, and the main pass's first
// hint. Further tool windows (TFormZELToolsWindow) need
// nothing here: the window layouts and the Windows menu dock them into the
// container.

class TFormHintText;

// Registers the hint window's factory, its lock steps and the entries that
// feed it; called once from main before the windows are created.
void InstallHintWindow();
// The hint window made by the start-up, or null.
TFormHintText* HintWindow();

class TFormZELToolsContainer;

// Registers the tools container's factory and its idle pass in the main
// pass's tool group; called once from main before the windows are created.
void InstallToolsContainer();
// The tools container made by the start-up, or null.
TFormZELToolsContainer* ToolsContainer();

// Fills what the main window's parts ask of the tool windows
// (TToolWindowsServices: the hint window's text and shadow, the tools
// container's docking and page, "Configure tracks").
void InstallToolWindowsServices();
