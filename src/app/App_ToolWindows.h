#pragma once
// The hint window and the tools container in the running program: their
// factories and start-up steps, the hints of the application events and the
// main pass, and the window manager's container entries.

class TFormHintText;

// Registers the hint window's factory, its lock steps and the entries that
// feed it; called once from main before the windows are created.
void InstallHintWindow();
// The hint window made by the start-up, or null.
TFormHintText* HintWindow();
