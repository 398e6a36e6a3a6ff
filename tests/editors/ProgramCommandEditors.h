#pragma once
// Every command editor of the program, added as the subsystems'
// registrations add them and made by the editor services' install (without
// handing them to the main window's extensions).

#include "app/App_ControlTrackEditors.h"
#include "app/App_Editors.h"
#include "app/App_VisualTrackEditors.h"
#include "app/App_WaveTrackEditors.h"

inline void InstallProgramCommandEditors() {
    AddControlTrackCommandEditors();
    AddWaveTrackCommandEditors();
    AddVisualTrackCommandEditors();
    InstallCommandEditorServices();
}
