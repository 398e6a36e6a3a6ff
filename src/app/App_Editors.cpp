#include "app/App_Editors.h"

#include "control/forms/ControlCommandEditor_DLG.h"
#include "editors/CustomCommandEditor_DLG.h"
#include "editors/CustomSubTrackFadeValuesCommandEditor_DLG.h"
#include "editors/CustomSubtrackCommandEditor_DLG.h"
#include "editors/audio/WaveReferenceEditor_DLG.h"
#include "editors/visual/MirevoObjectLoadObjectEditor_DLG.h"
#include "foundation/ZEL_Services.h"
#include "services/CommandEditorServices.h"

#include <map>
#include <memory>

namespace {

// The editor singletons by the name they are known by.
struct TCommandEditorRegistry {
    std::unique_ptr<TCustomCommandEditor> CustomCommandEditor;
    std::unique_ptr<TCustomSubTrackCommandEditor> CustomSubTrackCommandEditor;
    std::unique_ptr<TCustomSubtrackFadeValuesCommandEditor> CustomSubtrackFadeValuesCommandEditor;
    std::unique_ptr<TControlCommandEditor> ControlCommandEditor;
    std::unique_ptr<TMirevoObjectLoadObjectCommandEditor> MirevoObjectLoadObjectCommandEditor;
    std::unique_ptr<TWaveReferenceCommandEditor> WaveReferenceCommandEditor;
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
        // The wave reference editor.
        registry->WaveReferenceCommandEditor = std::make_unique<TWaveReferenceCommandEditor>();
        registry->ByName[QStringLiteral("WaveReferenceCommandEditor")] = registry->WaveReferenceCommandEditor.get();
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
