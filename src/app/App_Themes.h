#pragma once
// The colour themes in the main window's Theme menu: it lists the theme
// manager's themes and activates them (the manager itself is the window
// layer's, App_WindowServices). Called once at start-up, before the global
// settings load.
void InstallThemeServices();
