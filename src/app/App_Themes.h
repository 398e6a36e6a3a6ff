#pragma once
// The colour themes in the running program: the theme manager is created
// while the global settings load and freed with the globals; the main
// window's Theme menu lists its themes and activates them, and a style
// changed by hand makes it forget the active theme. Called once at start-up,
// before the global settings load.
void InstallThemeServices();
