/*
 * Sets the main window's ConfigureTracks entry; reading the current services first keeps their
 * other entries.
 */
#include "app/App_ConfigureTracks.h"

#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "timeline/forms/ConfigurateTracks_DLG.h"

void InstallConfigureTracks() {
    TMainWindowEditServices edit = MainWindowEditServices();
    edit.ConfigureTracks = &ConfigurateTracks_Execute;
    SetMainWindowEditServices(edit);
}
