#pragma once
// What the export answers to the layers below it: the export dialogs and the
// copy-project dialog.

#include "foundation/ZEL_Services.h"

#include <functional>

class TMehrSpurControl;

// Provider: 19 export
// Filled by: export
struct TExportServices {
    // The export dialogs and the copy-project dialog for a tab's control; the
    // actions that open them are disabled while their entry is unset.
    std::function<void(TMehrSpurControl* Control)> ExportWave;
    std::function<void(TMehrSpurControl* Control)> ExportLegacyAudioVideo;
    std::function<void(TMehrSpurControl* Control)> ExportAudioVideo;
    std::function<void(TMehrSpurControl* Control)> CopyProject;
};

inline void SetExportServices(const TExportServices& Services) { TServiceSlot<TExportServices>::Set(Services); }
inline const TExportServices& ExportServices() { return TServiceSlot<TExportServices>::Get(); }
