#include "app/App_ControlTrackEditors.h"

#include "app/App_Editors.h"
#include "control/forms/ControlCommandEditor_DLG.h"
#include "control/forms/ControlStateCommandsEditor_DLG.h"

#include <memory>

namespace {
const QString& controlTrackEditorsExtension() {
    static const QString name = QStringLiteral("Control track command editors");
    return name;
}
}  // namespace

void AddControlTrackCommandEditors() {
    const QString& extension = controlTrackEditorsExtension();
    // The control command's editor is also the track's own (ControlCommandEditor).
    AddCommandEditor(
        extension, QStringLiteral("ControlCommandEditor"), [] { return std::make_unique<TControlCommandEditor>(); },
        [](TCustomCommandEditor* Editor) { ControlCommandEditor = static_cast<TControlCommandEditor*>(Editor); });
    AddCommandEditor(extension, QStringLiteral("ControlStateCommandsCommandEditor"),
                     [] { return std::make_unique<TControlStateCommandsCommandEditor>(); });
}

void RegisterControlTrackCommandEditors() {
    AddControlTrackCommandEditors();
    RegisterCommandEditorExtension(controlTrackEditorsExtension());
}
