#include "app/App_Export.h"

#include "app/App_Wave.h"
#include "export/CopyProject_DLG.h"
#include "export/Export_LegacyAudioVideo_DLG.h"
#include "export/Export_toAudioVideoFile_DLG.h"
#include "export/TrackbounceToWave_DLG.h"
#include "services/ExportServices.h"
#include "timeline/forms/MehrSpur_Component.h"

void InstallExportServices() {
    TExportServices exports = ExportServices();
    // One dialog object per run: its settings go through the global INI.
    exports.ExportWave = [](TMehrSpurControl* Control) {
        TTrackbounceToWaveDialog dialog;
        dialog.WaveEditor = &WaveEditor;
        dialog.Execute(Control);
    };
    // One copy-project dialog for the program's run; its form belongs to
    // the main window.
    exports.CopyProject = [](TMehrSpurControl* Control) {
        static TExport_CopyProjectDialog dialog;
        dialog.Execute(Control);
    };
    // One audio/video export dialog object for the program's run; it opens
    // at most one window at a time, a child of the main window.
    exports.ExportAudioVideo = [](TMehrSpurControl* Control) {
        static TExport_toAudioVideoFile_Dialog dialog;
        dialog.Execute(Control, Control ? Control->window() : nullptr);
    };
    // The legacy export: one dialog object for the program's run, which
    // keeps the element lists; at most one window at a time.
    exports.ExportLegacyAudioVideo = [](TMehrSpurControl* Control) {
        static TTrackbounceToAVIDialog dialog;
        dialog.Execute(Control, Control ? Control->window() : nullptr);
    };
    SetExportServices(exports);
}

void RegisterExport() { InstallExportServices(); }
