/*
 * Keeps one list of command editors, each with its maker, and answers the lower layers from it.
 * Registrations first add entries to the list, the install then makes the editors and fills the
 * service struct, and the free step destroys the editors but keeps the entries. Opening an editor,
 * from a service entry or from the main window's extension, goes through a lookup by name that
 * falls back to the base editor, so the base editor has to stay at the front of the list.
 */
#include "app/App_Editors.h"

#include "editors/CustomCommandEditor_DLG.h"
#include "editors/CustomSubTrackFadeValuesCommandEditor_DLG.h"
#include "editors/CustomSubtrackCommandEditor_DLG.h"
#include "foundation/ZEL_Services.h"
#include "foundation/forms/MainWindow_Extensions.h"
#include "services/CommandEditorServices.h"
#include "timeline/forms/CommandParameterTree.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

// One editor a subsystem's registration added: made with the others when
// the editor services are installed, freed with them.
struct TCommandEditorEntry {
    QString Extension;
    QString Name;
    std::function<std::unique_ptr<TCustomCommandEditor>()> Make;
    // May be empty, so it is tested before each call; Make is not, because AddCommandEditor
    // refuses an empty one.
    std::function<void(TCustomCommandEditor*)> Made;
    // Null until the install makes it and again after FreeCommandEditors; the entry itself stays
    // in the list.
    std::unique_ptr<TCustomCommandEditor> Editor;
};

// The timeline's editors: the base editor and the sub-track editors.
constexpr const char* cTimelineEditors = "Timeline command editors";

// The editors in the order they were added; the base editor first.
std::vector<TCommandEditorEntry>& commandEditors() {
    // Built on first use, so a registration can add to it at any time before the install.
    static std::vector<TCommandEditorEntry> editors;
    return editors;
}

template <class TEditor>
TCommandEditorEntry timelineEditor(const char* Name) {
    return {QString::fromLatin1(cTimelineEditors),
            QString::fromLatin1(Name),
            [] { return std::make_unique<TEditor>(); },
            {},
            {}};
}

void addTimelineEditors() {
    // A filled list already has the timeline editors at its front, since AddCommandEditor comes
    // through here before its own push. Without this check a second call would add them twice.
    if (!commandEditors().empty()) return;
    commandEditors().push_back(timelineEditor<TCustomCommandEditor>("CustomCommandEditor"));
    commandEditors().push_back(timelineEditor<TCustomSubTrackCommandEditor>("CustomSubTrackCommandEditor"));
    commandEditors().push_back(
        timelineEditor<TCustomSubtrackFadeValuesCommandEditor>("CustomSubtrackFadeValuesCommandEditor"));
}

}  // namespace

TCustomCommandEditor* CommandEditorForName(const QString& EditorName) {
    std::vector<TCommandEditorEntry>& editors = commandEditors();
    // The base editor is made first and freed last, so its pointer tells whether the editors exist
    // at all.
    if (editors.empty() || !editors.front().Editor) return nullptr;
    // The name must match exactly, case included. An entry added after the install has no editor
    // yet, so its name gets the base editor until the next install.
    for (const TCommandEditorEntry& e : editors)
        if (e.Editor && e.Name == EditorName) return e.Editor.get();
    return editors.front().Editor.get();
}

void AddCommandEditor(const QString& Extension, const QString& Name,
                      std::function<std::unique_ptr<TCustomCommandEditor>()> Make,
                      std::function<void(TCustomCommandEditor* Editor)> Made) {
    addTimelineEditors();
    std::vector<TCommandEditorEntry>& editors = commandEditors();
    const bool known =
        std::any_of(editors.begin(), editors.end(), [&Name](const TCommandEditorEntry& e) { return e.Name == Name; });
    // The first entry of a name wins and a later one is dropped silently, which also protects the
    // three timeline names.
    if (known || !Make) return;
    editors.push_back({Extension, Name, std::move(Make), std::move(Made), {}});
}

void RegisterCommandEditorExtension(const QString& Extension) {
    // The main window asks its extensions' editors first (an editor name
    // none of them hands goes to ExecuteCommandEditor: the base editor).
    RegisterMainWindowExtension(Extension, [Extension](TMainWindowExtension& Ext) {
        // The list is read when the callback runs, not when it is registered.
        for (const TCommandEditorEntry& e : commandEditors()) {
            if (e.Extension != Extension) continue;
            TMainWindowExtensionCommandEditor editor;
            editor.EditorName = e.Name;
            // Captures the name instead of the editor or the entry: the list may reallocate as it
            // grows, and editors can be freed and made again. After the free the lookup gives null
            // and the call does nothing.
            editor.Execute = [editorName = e.Name](TCustomCommand* Command) {
                if (TCustomCommandEditor* found = CommandEditorForName(editorName)) found->Execute(Command);
            };
            Ext.CommandEditors.push_back(std::move(editor));
        }
    });
}

void RegisterCommandEditorExtension(const QString& Extension, void (*Add)()) {
    // Adding comes first so that the entries are in the list whenever the extension's callback
    // walks it.
    if (Add) Add();
    RegisterCommandEditorExtension(Extension);
}

void InstallCommandEditorServices() {
    addTimelineEditors();
    // The base editor first, then the others in the order they were added.
    for (TCommandEditorEntry& e : commandEditors()) {
        // Makes a repeated install harmless to existing editors: with three made and one added
        // since, only the fourth is made.
        if (e.Editor) continue;
        // Make is called but stays in the entry, so the editor can be made again after a free.
        // Neither Make nor Made may add an editor here, as growing the list would invalidate this
        // loop.
        e.Editor = e.Make();
        // The editor is already stored at this point, so a lookup by name from within Made finds
        // it.
        if (e.Made) e.Made(e.Editor.get());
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
        // Without a link the caller gets a default-constructed cell.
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
    // Comes before any editor is destroyed, because an open dialog belongs to one of them.
    CloseOpenCommandEditor();
    // The other way round: the base editor (made first) last.
    std::vector<TCommandEditorEntry>& editors = commandEditors();
    for (auto e = editors.rbegin(); e != editors.rend(); ++e) {
        if (!e->Editor) continue;
        // The null goes out while the editor still exists, so a subsystem drops its own pointer
        // before that pointer would dangle.
        if (e->Made) e->Made(nullptr);
        e->Editor.reset();
    }
}

void RegisterCommandEditors() {
    InstallCommandEditorServices();
    RegisterCommandEditorExtension(QString::fromLatin1(cTimelineEditors));
}
