#include "app/App_Export.h"

#include "app/App_Wave.h"
#include "export/TrackbounceToWave_DLG.h"
#include "services/ExportServices.h"

void InstallExportServices() {
    TExportServices exports = ExportServices();
    // One dialog object per run: its settings go through the global INI.
    exports.ExportWave = [](TMehrSpurControl* Control) {
        TTrackbounceToWaveDialog dialog;
        dialog.WaveEditor = &WaveEditor;
        dialog.Execute(Control);
    };
    SetExportServices(exports);
}
