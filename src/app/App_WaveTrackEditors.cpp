/*
 * Ties the wave reference editor to one extension name: the adding function files it under that
 * name, and registration passes on the function itself.
 */
#include "app/App_WaveTrackEditors.h"

#include "app/App_Editors.h"
#include "editors/audio/WaveReferenceEditor_DLG.h"

namespace {
const QString cWaveTrackEditors = QStringLiteral("Wave track command editors");
}  // namespace

void AddWaveTrackCommandEditors() {
    AddCommandEditorOf<TWaveReferenceCommandEditor>(cWaveTrackEditors, "WaveReferenceCommandEditor");
}

void RegisterWaveTrackCommandEditors() {
    RegisterCommandEditorExtension(cWaveTrackEditors, AddWaveTrackCommandEditors);
}
