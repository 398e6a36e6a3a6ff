#include "app/App_WaveTrackEditors.h"

#include "app/App_Editors.h"
#include "editors/audio/WaveReferenceEditor_DLG.h"

#include <memory>

namespace {
const QString& waveTrackEditorsExtension() {
    static const QString name = QStringLiteral("Wave track command editors");
    return name;
}
}  // namespace

void AddWaveTrackCommandEditors() {
    const QString& extension = waveTrackEditorsExtension();
    AddCommandEditor(extension, QStringLiteral("WaveReferenceCommandEditor"),
                     [] { return std::make_unique<TWaveReferenceCommandEditor>(); });
}

void RegisterWaveTrackCommandEditors() {
    AddWaveTrackCommandEditors();
    RegisterCommandEditorExtension(waveTrackEditorsExtension());
}
