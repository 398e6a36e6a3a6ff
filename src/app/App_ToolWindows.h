#pragma once
// The hint window and the tools container in the running program: their
// factories and start-up steps, the hints of the application events and the
// main pass, and the window manager's container entries. Further tool
// windows (TFormZELToolsWindow) need nothing here: the window layouts and the
// Windows menu dock them into the container.

class TFormHintText;

// Registers the hint window's factory, its lock steps and the entries that
// feed it; called once from main before the windows are created.
void InstallHintWindow();
// The hint window made by the start-up, or null.
TFormHintText* HintWindow();

class TFormZELToolsContainer;

// Registers the tools container's factory, its idle pass in the main pass's
// tool group and the window manager's container entries; called once from
// main before the windows are created.
void InstallToolsContainer();
// The tools container made by the start-up, or null.
TFormZELToolsContainer* ToolsContainer();
