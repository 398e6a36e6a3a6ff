/*
 * Registers an extension under one name, with a function that adds the control track's two command
 * editors. The first editor is also kept in ControlCommandEditor through a callback.
 */
#include "app/App_ControlTrackEditors.h"

#include "app/App_Editors.h"
#include "control/forms/ControlCommandEditor_DLG.h"
#include "control/forms/ControlStateCommandsEditor_DLG.h"

namespace {
const QString cControlTrackEditors = QStringLiteral("Control track command editors");
}  // namespace

void AddControlTrackCommandEditors() {
    // The control command's editor is also the track's own (ControlCommandEditor).
    AddCommandEditorOf<TControlCommandEditor>(
        cControlTrackEditors, "ControlCommandEditor",
        [](TCustomCommandEditor* Editor) { ControlCommandEditor = static_cast<TControlCommandEditor*>(Editor); });
    AddCommandEditorOf<TControlStateCommandsCommandEditor>(cControlTrackEditors, "ControlStateCommandsCommandEditor");
}

void RegisterControlTrackCommandEditors() {
    RegisterCommandEditorExtension(cControlTrackEditors, AddControlTrackCommandEditors);
}
