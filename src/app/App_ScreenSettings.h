#pragma once
// The global settings dialog's "Screen" page: the graphics adapters with the
// screens as their outputs (TScreenSettingsServices; the values of the
// screen manager and the renderer stay unset while neither exists), and the
// screen menus' way to that page (TMainWindowScreenServices).

void InstallScreenSettingsServices();
