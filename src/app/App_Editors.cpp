#include "app/App_Editors.h"

#include "control/forms/ControlCommandEditor_DLG.h"
#include "control/forms/ControlStateCommandsEditor_DLG.h"
#include "editors/CustomCommandEditor_DLG.h"
#include "editors/CustomSubTrackFadeValuesCommandEditor_DLG.h"
#include "editors/CustomSubtrackCommandEditor_DLG.h"
#include "editors/visual/InteractivityLimitsEditor_DLG.h"
#include "editors/visual/MirevoObjectFadeParametersEditor_DLG.h"
#include "editors/visual/MirevoObjectLoadObjectEditor_DLG.h"
#include "editors/visual/MirevoObjectSetParametersEditor_DLG.h"
#include "editors/visual/MirevoSetCaptureCommandsEditor_DLG.h"
#include "foundation/ZEL_Services.h"
#include "services/CommandEditorServices.h"

#include <map>
#include <memory>
#include <vector>

namespace {

// The editor singletons by the name they are known by.
struct TCommandEditorRegistry {
    std::unique_ptr<TCustomCommandEditor> CustomCommandEditor;
    std::unique_ptr<TCustomSubTrackCommandEditor> CustomSubTrackCommandEditor;
    std::unique_ptr<TCustomSubtrackFadeValuesCommandEditor> CustomSubtrackFadeValuesCommandEditor;
    std::unique_ptr<TControlCommandEditor> ControlCommandEditor;
    std::unique_ptr<TMirevoObjectLoadObjectCommandEditor> MirevoObjectLoadObjectCommandEditor;
    // The set-parameters, fade-parameters, interactivity-limits, control-state
    // and capture-commands editors.
    std::vector<std::unique_ptr<TCustomCommandEditor>> ObjectParameterEditors;
    std::map<QString, TCustomCommandEditor*> ByName;
};

std::unique_ptr<TCommandEditorRegistry>& commandEditorRegistry() {
    static std::unique_ptr<TCommandEditorRegistry> registry;
    return registry;
}

}  // namespace

TCustomCommandEditor* CommandEditorForName(const QString& EditorName) {
    TCommandEditorRegistry* registry = commandEditorRegistry().get();
    if (!registry) return nullptr;
    const auto found = registry->ByName.find(EditorName);
    return found != registry->ByName.end() ? found->second : registry->CustomCommandEditor.get();
}

void InstallCommandEditorServices() {
    auto& registry = commandEditorRegistry();
    if (!registry) {
        registry = std::make_unique<TCommandEditorRegistry>();
        registry->CustomCommandEditor = std::make_unique<TCustomCommandEditor>();
        registry->CustomSubTrackCommandEditor = std::make_unique<TCustomSubTrackCommandEditor>();
        TCustomCommandEditor* subtrack = registry->CustomSubTrackCommandEditor.get();
        registry->ByName[QStringLiteral("CustomCommandEditor")] = registry->CustomCommandEditor.get();
        registry->ByName[QStringLiteral("CustomSubTrackCommandEditor")] = subtrack;
        registry->CustomSubtrackFadeValuesCommandEditor = std::make_unique<TCustomSubtrackFadeValuesCommandEditor>();
        registry->ByName[QStringLiteral("CustomSubtrackFadeValuesCommandEditor")] =
            registry->CustomSubtrackFadeValuesCommandEditor.get();
        registry->ControlCommandEditor = std::make_unique<TControlCommandEditor>();
        ControlCommandEditor = registry->ControlCommandEditor.get();
        registry->ByName[QStringLiteral("ControlCommandEditor")] = ControlCommandEditor;
        // The load-object editor.
        registry->MirevoObjectLoadObjectCommandEditor = std::make_unique<TMirevoObjectLoadObjectCommandEditor>();
        registry->ByName[QStringLiteral("MirevoObjectLoadObjectCommandEditor")] =
            registry->MirevoObjectLoadObjectCommandEditor.get();
        // The object parameter editors, the control-state and capture-commands editors.
        auto add = [&registry](const char* Name, std::unique_ptr<TCustomCommandEditor> Editor) {
            registry->ByName[QString::fromLatin1(Name)] = Editor.get();
            registry->ObjectParameterEditors.push_back(std::move(Editor));
        };
        add("MirevoObjectSetParametersCommandEditor", std::make_unique<TMirevoObjectSetParametersCommandEditor>());
        add("MirevoObjectFadeParametersCommandEditor", std::make_unique<TMirevoObjectFadeParametersCommandEditor>());
        add("InteractivityLimitsCommandEditor", std::make_unique<TInteractivityLimitsCommandEditor>());
        add("ControlStateCommandsCommandEditor", std::make_unique<TControlStateCommandsCommandEditor>());
        add("MirevoSetCaptureCommandsCommandEditor", std::make_unique<TMirevoSetCaptureCommandsCommandEditor>());
    }

    TCommandEditorServices services;
    services.ExecuteCommandEditor = [](const QString& EditorName, TCustomCommand* Command) {
        if (TCustomCommandEditor* editor = CommandEditorForName(EditorName)) editor->Execute(Command);
    };
    services.IsCommandEditorOpen = [] { return IsCommandEditorOpen(); };
    services.CloseOpenCommandEditor = [] { return CloseOpenCommandEditor(); };
    services.BeforeUndoRedo = [] { CommandEditor_BeforeUndoRedo(); };
    services.AfterUndoRedo = [] { CommandEditor_AfterUndoRedo(); };
    SetCommandEditorServices(services);
}

void FreeCommandEditors() {
    CloseOpenCommandEditor();
    ControlCommandEditor = nullptr;
    commandEditorRegistry().reset();
}
