#include "app/App_Editors.h"

#include "control/forms/ControlCommandEditor_DLG.h"
#include "control/forms/ControlStateCommandsEditor_DLG.h"
#include "editors/CustomCommandEditor_DLG.h"
#include "editors/CustomSubTrackFadeValuesCommandEditor_DLG.h"
#include "editors/CustomSubtrackCommandEditor_DLG.h"
#include "editors/audio/WaveReferenceEditor_DLG.h"
#include "editors/visual/MirevoObjectLoadObjectEditor_DLG.h"
// The modifier, light, scene, fade-masks and shader fade-all editors.
#include "editors/visual/InteractivityLimitsEditor_DLG.h"
#include "editors/visual/MirevoLightSetModeEditor_DLG.h"
#include "editors/visual/MirevoModifierLoadObjectEditor_DLG.h"
#include "editors/visual/MirevoObjectFadeMasksEditor_DLG.h"
#include "editors/visual/MirevoObjectFadeParametersEditor_DLG.h"
#include "editors/visual/MirevoObjectLoadObjectEditor_DLG.h"
#include "editors/visual/MirevoObjectSetParametersEditor_DLG.h"
#include "editors/visual/MirevoSceneFadeParametersEditor_DLG.h"
#include "editors/visual/MirevoSetCaptureCommandsEditor_DLG.h"
#include "editors/visual/MirevoShaderFadeAllParametersEditor_DLG.h"
#include "editors/visual/MirevoShaderSetParametersEditor_DLG.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/MainWindow_Extensions.h"
#include "services/CommandEditorServices.h"
#include "timeline/forms/CommandParameterTree.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

// The editor singletons by the name they are known by.
struct TCommandEditorRegistry {
    std::unique_ptr<TCustomCommandEditor> CustomCommandEditor;
    std::unique_ptr<TCustomSubTrackCommandEditor> CustomSubTrackCommandEditor;
    std::unique_ptr<TCustomSubtrackFadeValuesCommandEditor> CustomSubtrackFadeValuesCommandEditor;
    std::unique_ptr<TControlCommandEditor> ControlCommandEditor;
    std::unique_ptr<TMirevoObjectLoadObjectCommandEditor> MirevoObjectLoadObjectCommandEditor;
    std::unique_ptr<TWaveReferenceCommandEditor> WaveReferenceCommandEditor;
    // The editors of the visual and control commands kept by name only.
    std::vector<std::unique_ptr<TCustomCommandEditor>> VisualCommandEditors;
    std::map<QString, TCustomCommandEditor*> ByName;
    // (subsystem, editor name) in the order the editors were made.
    std::vector<std::pair<QString, QString>> Handed;
};

// The extensions through which the editors reach the main window, one per
// subsystem whose commands they edit.
constexpr const char* cTimelineEditors = "Timeline command editors";
constexpr const char* cControlEditors = "Control track command editors";
constexpr const char* cVisualEditors = "Visual track command editors";
constexpr const char* cAudioEditors = "Wave track command editors";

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
        TCommandEditorRegistry* r = registry.get();
        // Each editor under its name and the subsystem whose commands it
        // edits (the extension that hands it to the main window).
        const auto name = [r](const char* Subsystem, const char* Name, TCustomCommandEditor* Editor) {
            r->ByName[QString::fromLatin1(Name)] = Editor;
            r->Handed.push_back({QString::fromLatin1(Subsystem), QString::fromLatin1(Name)});
        };
        r->CustomCommandEditor = std::make_unique<TCustomCommandEditor>();
        r->CustomSubTrackCommandEditor = std::make_unique<TCustomSubTrackCommandEditor>();
        name(cTimelineEditors, "CustomCommandEditor", r->CustomCommandEditor.get());
        name(cTimelineEditors, "CustomSubTrackCommandEditor", r->CustomSubTrackCommandEditor.get());
        r->CustomSubtrackFadeValuesCommandEditor = std::make_unique<TCustomSubtrackFadeValuesCommandEditor>();
        name(cTimelineEditors, "CustomSubtrackFadeValuesCommandEditor", r->CustomSubtrackFadeValuesCommandEditor.get());
        r->ControlCommandEditor = std::make_unique<TControlCommandEditor>();
        ControlCommandEditor = r->ControlCommandEditor.get();
        name(cControlEditors, "ControlCommandEditor", ControlCommandEditor);
        // The load-object editor.
        r->MirevoObjectLoadObjectCommandEditor = std::make_unique<TMirevoObjectLoadObjectCommandEditor>();
        name(cVisualEditors, "MirevoObjectLoadObjectCommandEditor", r->MirevoObjectLoadObjectCommandEditor.get());
        // The wave reference editor.
        r->WaveReferenceCommandEditor = std::make_unique<TWaveReferenceCommandEditor>();
        name(cAudioEditors, "WaveReferenceCommandEditor", r->WaveReferenceCommandEditor.get());
        // The modifier, light, scene, fade-masks, shader fade-all, object
        // parameter, control-state and capture-commands editors.
        const auto addVisualEditor = [r, &name](const char* Subsystem, const char* Name,
                                                std::unique_ptr<TCustomCommandEditor> Editor) {
            name(Subsystem, Name, Editor.get());
            r->VisualCommandEditors.push_back(std::move(Editor));
        };
        addVisualEditor(cVisualEditors, "MirevoModifierLoadObjectCommandEditor",
                        std::make_unique<TMirevoModifierLoadObjectCommandEditor>());
        addVisualEditor(cVisualEditors, "MirevoLightSetModeCommandEditor",
                        std::make_unique<TMirevoLightSetModeCommandEditor>());
        addVisualEditor(cVisualEditors, "MirevoSceneFadeParametersCommandEditor",
                        std::make_unique<TMirevoSceneFadeParametersCommandEditor>());
        addVisualEditor(cVisualEditors, "MirevoObjectFadeMasksCommandEditor",
                        std::make_unique<TMirevoObjectFadeMasksCommandEditor>());
        addVisualEditor(cVisualEditors, "MirevoShaderFadeAllParametersCommandEditor",
                        std::make_unique<TMirevoShaderFadeAllParametersCommandEditor>());
        addVisualEditor(cVisualEditors, "MirevoShaderSetParametersCommandEditor",
                        std::make_unique<TMirevoShaderSetParametersCommandEditor>());
        addVisualEditor(cVisualEditors, "MirevoObjectSetParametersCommandEditor",
                        std::make_unique<TMirevoObjectSetParametersCommandEditor>());
        addVisualEditor(cVisualEditors, "MirevoObjectFadeParametersCommandEditor",
                        std::make_unique<TMirevoObjectFadeParametersCommandEditor>());
        addVisualEditor(cVisualEditors, "InteractivityLimitsCommandEditor",
                        std::make_unique<TInteractivityLimitsCommandEditor>());
        addVisualEditor(cControlEditors, "ControlStateCommandsCommandEditor",
                        std::make_unique<TControlStateCommandsCommandEditor>());
        addVisualEditor(cVisualEditors, "MirevoSetCaptureCommandsCommandEditor",
                        std::make_unique<TMirevoSetCaptureCommandsCommandEditor>());
    }

    TCommandEditorServices services;
    services.ExecuteCommandEditor = [](const QString& EditorName, TCustomCommand* Command) {
        if (TCustomCommandEditor* editor = CommandEditorForName(EditorName)) editor->Execute(Command);
    };
    services.IsCommandEditorOpen = [] { return IsCommandEditorOpen(); };
    services.CloseOpenCommandEditor = [] { return CloseOpenCommandEditor(); };
    services.BeforeUndoRedo = [] { CommandEditor_BeforeUndoRedo(); };
    services.AfterUndoRedo = [] { CommandEditor_AfterUndoRedo(); };
    // The in-cell editors of the editors' parameter trees.
    services.InTreeEditor_LinkCell = [](TQMXCommand_InTreeEditorLink* Link) {
        TInTreeEditorCell cell;
        if (Link) cell = {Link->Tree(), Link->Node(), Link->Column()};
        return cell;
    };
    services.InTreeEditor_NewNumberEdit = [](TQMXCommand_InTreeEditorLink* Link, const QString& Text) {
        if (!Link) return false;
        // The editor joins the link as its edit control (it starts hidden).
        auto* edit = new TQMX_InTreeEditorLink_TMouseUpDownEdit(Link);
        edit->SetText(Text);
        return true;
    };
    services.InTreeEditor_NumberEditLink = [](TQMX_InTreeEditorLink_TMouseUpDownEdit* Edit) {
        return Edit ? Edit->EditorLink() : nullptr;
    };
    services.InTreeEditor_NumberEditText = [](TQMX_InTreeEditorLink_TMouseUpDownEdit* Edit) {
        return Edit ? Edit->GetText() : QString();
    };
    services.InTreeEditor_SetNumberEditText = [](TQMX_InTreeEditorLink_TMouseUpDownEdit* Edit, const QString& Text) {
        if (Edit) Edit->SetText(Text);
    };
    services.InTreeEditor_ExecColorDialog = [](TQMXCommand_InTreeEditorLink* Link,
                                               const TInTreeEditorColorValue& Color) {
        if (!Link) return false;
        // The editor runs the dialog while it is made.
        const TQMX_InTreeEditorLink_TColorDialog dialog(Link, Color);
        return dialog.Result();
    };
    services.InTreeEditor_ColorDialogLink = [](TQMX_InTreeEditorLink_TColorDialog* Dialog) {
        return Dialog ? Dialog->EditorLink() : nullptr;
    };
    services.InTreeEditor_ColorDialogValue = [](TQMX_InTreeEditorLink_TColorDialog* Dialog) {
        return Dialog ? Dialog->ColorValue() : TInTreeEditorColorValue{};
    };
    SetCommandEditorServices(services);
}

void FreeCommandEditors() {
    CloseOpenCommandEditor();
    ControlCommandEditor = nullptr;
    commandEditorRegistry().reset();
}

void RegisterCommandEditors() {
    InstallCommandEditorServices();
    // The main window asks its extensions' editors first (an editor name
    // none of them hands goes to ExecuteCommandEditor: the base editor).
    for (const char* subsystem : {cTimelineEditors, cControlEditors, cVisualEditors, cAudioEditors}) {
        const QString extension = QString::fromLatin1(subsystem);
        RegisterMainWindowExtension(extension, [extension](TMainWindowExtension& Extension) {
            const TCommandEditorRegistry* registry = commandEditorRegistry().get();
            if (!registry) return;
            for (const auto& [owner, name] : registry->Handed) {
                if (owner != extension) continue;
                TMainWindowExtensionCommandEditor editor;
                editor.EditorName = name;
                editor.Execute = [editorName = editor.EditorName](TCustomCommand* Command) {
                    if (TCustomCommandEditor* found = CommandEditorForName(editorName)) found->Execute(Command);
                };
                Extension.CommandEditors.push_back(std::move(editor));
            }
        });
    }
}
