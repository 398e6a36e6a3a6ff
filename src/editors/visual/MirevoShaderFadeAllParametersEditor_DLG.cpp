/*
 * Lets the user edit a command that fades a fixed set of shader variables, either through an
 * embedded viewer or by applying a preset. Presets come from the shader technique of the object
 * load command that the edited command refers to, and are collected again each time the form is
 * filled. Choosing one leads from the combo box through the select handler to ApplyPreset, which
 * writes the variables under command access between two undo records. A nesting count shared by
 * the whole unit keeps filling, redrawing and selecting from re-entering each other.
 */
#include "editors/visual/MirevoShaderFadeAllParametersEditor_DLG.h"
#include "editors/CommandEditorOf_Impl.h"

#include "editors/visual/Frame_CommandViewerEditor.h"
#include "foundation/Global_Log.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "visual/Mirevo_LoadObjectCommand.h"
#include "visual/Mirevo_ShaderCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <array>
#include <atomic>
#include <exception>
#include <optional>

namespace {

// A count rather than a flag, so guards may nest: with two alive it stands at 2, and the end of
// the inner one leaves 1, which still reads as updating. It is shared by all instances of the
// form.
std::atomic<int> ShaderFadeAllEditorFormUpdateNesting{0};

class TShaderFadeAllEditorFormUpdating {
public:
    TShaderFadeAllEditorFormUpdating() { ++ShaderFadeAllEditorFormUpdateNesting; }
    ~TShaderFadeAllEditorFormUpdating() { --ShaderFadeAllEditorFormUpdateNesting; }
    // A copied guard would decrement in its destructor without having incremented, driving the
    // count below zero.
    TShaderFadeAllEditorFormUpdating(const TShaderFadeAllEditorFormUpdating&) = delete;
    TShaderFadeAllEditorFormUpdating& operator=(const TShaderFadeAllEditorFormUpdating&) = delete;
};

bool shaderFadeAllFormUpdating() { return ShaderFadeAllEditorFormUpdateNesting.load() > 0; }

// Null when the command has no list manager or the manager's project is not a TMehrSpurProjekt;
// ApplyPreset then works without undo records. Command itself must not be null.
TUndo_Manager* shaderFadeAllUndoManager(TCustomCommand* Command) {
    auto* manager = static_cast<TCommandListmanager*>(Command->ParentCommandListManager());
    auto* project = manager ? dynamic_cast<TMehrSpurProjekt*>(manager->ParentMehrSpurProjekt()) : nullptr;
    return project ? project->UndoManager() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Editor
// ---------------------------------------------------------------------------

void TMirevoShaderFadeAllParametersCommandEditor::UpdateFormFromCommand() {
    TCustomSubTrackCommandEditor::UpdateFormFromCommand();
    auto* form = Form();
    if (!form) return;
    {
        // Alles_Anzeigen returns at once while this guard lives, so the block must close before
        // the forced redraw below it.
        TShaderFadeAllEditorFormUpdating updating;
        form->FillPresets();
        // The descriptions are refreshed before the viewer is initialized from the same command,
        // so the viewer cannot pick up outdated ones.
        if (auto* command = dynamic_cast<TMirevoShaderFadeAllValuesCommand*>(form->Command()))
            command->RefreshShaderVarDescriptions();
        form->Frame_ZEL_CommandViewerEditor_ShaderFadeAllParams->Initialize(form->Command());
    }
    form->Force_Alles_Anzeigen();
}

// ---------------------------------------------------------------------------
// Form
// ---------------------------------------------------------------------------

TForm_MirevoShaderFadeAllParametersCommandEditor::TForm_MirevoShaderFadeAllParametersCommandEditor(QWidget* AOwner)
    : TForm_CustomSubTrackCommandEditor(AOwner) {
    setObjectName(QStringLiteral("Form_MirevoShaderFadeAllParametersCommandEditor"));
    setWindowTitle(QStringLiteral("Edit Shader Fade-parameters command"));
    TabSheet_ShaderVariables = new QWidget(PageControl_Editor);
    TabSheet_ShaderVariables->setObjectName(QStringLiteral("TabSheet_ShaderVariables"));
    auto* page = new QVBoxLayout(TabSheet_ShaderVariables);
    page->setContentsMargins(2, 2, 2, 2);

    GroupBox7 = new QGroupBox(QStringLiteral("Presets"), TabSheet_ShaderVariables);
    GroupBox7->setObjectName(QStringLiteral("GroupBox7"));
    auto* row = new QHBoxLayout(GroupBox7);
    row->setContentsMargins(4, 16, 4, 4);
    ComboBox_ShaderValuePresets = new QComboBox(GroupBox7);
    ComboBox_ShaderValuePresets->setObjectName(QStringLiteral("ComboBox_ShaderValuePresets"));
    scGPCheckBox_Presets_UndefinedToZeroDefault = new QCheckBox(QStringLiteral("0"), GroupBox7);
    scGPCheckBox_Presets_UndefinedToZeroDefault->setObjectName(
        QStringLiteral("scGPCheckBox_Presets_UndefinedToZeroDefault"));
    scGPCheckBox_Presets_UndefinedToZeroDefault->setToolTip(
        QStringLiteral("If checked, all values not defined by selected preset are set to default / zero"));
    // Checked by default, so a preset replaces the whole set of variables instead of being laid
    // over the current values.
    scGPCheckBox_Presets_UndefinedToZeroDefault->setChecked(true);
    row->addWidget(ComboBox_ShaderValuePresets, 1);
    row->addWidget(scGPCheckBox_Presets_UndefinedToZeroDefault);
    page->addWidget(GroupBox7);

    Frame_ZEL_CommandViewerEditor_ShaderFadeAllParams = new TFrame_ZEL_CommandViewerEditor(TabSheet_ShaderVariables);
    Frame_ZEL_CommandViewerEditor_ShaderFadeAllParams->setObjectName(
        QStringLiteral("Frame_ZEL_CommandViewerEditor_ShaderFadeAllParams"));
    Frame_ZEL_CommandViewerEditor_ShaderFadeAllParams->setMinimumSize(460, 320);
    page->addWidget(Frame_ZEL_CommandViewerEditor_ShaderFadeAllParams, 1);

    PageControl_Editor->insertTab(0, TabSheet_ShaderVariables, QStringLiteral("Shader variables"));
    PageControl_Editor->setCurrentWidget(TabSheet_ShaderVariables);

    // Qt emits activated only for a choice made by the user, so setting the index to -1 from code
    // does not apply a preset.
    connect(ComboBox_ShaderValuePresets, &QComboBox::activated, this, [this] { ComboBox_ShaderValuePresetsSelect(); });
}

void TForm_MirevoShaderFadeAllParametersCommandEditor::Alles_Anzeigen(QObject* Sender) {
    // Stops recursion: a redraw started while the form is being filled or already redrawn does
    // nothing.
    if (shaderFadeAllFormUpdating()) return;
    TShaderFadeAllEditorFormUpdating updating;
    TForm_CustomSubTrackCommandEditor::Alles_Anzeigen(Sender);
    Frame_ZEL_CommandViewerEditor_ShaderFadeAllParams->VirtualStringTree1->viewport()->update();
}

void TForm_MirevoShaderFadeAllParametersCommandEditor::FillPresets() {
    // Emptied before the lookup, so a command without a usable reference does not keep the presets
    // of the previous one.
    STPresetList.Reset();
    auto* command = dynamic_cast<TMirevoShaderFadeAllValuesCommand*>(Command());
    TCustomCommand* found = nullptr;
    int addressDiff = 0;
    int connectionDiff = 0;
    bool foundDirect = false;
    // Only the found command is used here; the differences and the direct flag are not read
    // afterwards.
    if (command)
        command->FindReferenceLoadObjectCommand(found, -1, false, false, addressDiff, connectionDiff, foundDirect);
    auto* reference = dynamic_cast<TMirevoObjectLoadObjectCommand*>(found);
    if (reference && !reference->ShaderFile().isEmpty() && !reference->FShaderTechniqueToUse.isEmpty())
        GetShaderTechniqueParameterPresets(reference->ShaderFile(), reference->FShaderTechniqueToUse, STPresetList);
    const QSignalBlocker block(ComboBox_ShaderValuePresets);
    ComboBox_ShaderValuePresets->clear();
    // The item data carries the preset index, not the row: row 0 holds -1 for the reset, row 1
    // holds 0 for the first preset, row 3 holds 2.
    ComboBox_ShaderValuePresets->addItem(QStringLiteral("Reset all to zero"), -1);
    for (size_t i = 0; i < STPresetList.Items.size(); ++i)
        ComboBox_ShaderValuePresets->addItem(STPresetList.Items[i].PresetName, int(i));
    // Adding the first item to an empty combo box makes it current, so the selection is cleared
    // again.
    ComboBox_ShaderValuePresets->setCurrentIndex(-1);
}

bool TForm_MirevoShaderFadeAllParametersCommandEditor::ComboBox_ShaderValuePresetsSelect() {
    auto* command = dynamic_cast<TMirevoShaderFadeAllValuesCommand*>(Command());
    if (shaderFadeAllFormUpdating() || IsEditorFormUpdating() || !command ||
        ComboBox_ShaderValuePresets->currentIndex() < 0)
        return false;
    // Clean-up, whatever happened: no item selected (so the same preset can
    // be chosen again) and the controls shown at once.
    const auto cleanUp = qScopeGuard([this] {
        const QSignalBlocker block(ComboBox_ShaderValuePresets);
        ComboBox_ShaderValuePresets->setCurrentIndex(-1);
        Alles_Anzeigen(nullptr);
    });
    // The item data is read, and the preset applied, before the clean-up clears the selection on
    // leaving the function.
    return ApplyPreset(command, ComboBox_ShaderValuePresets->currentData().toInt());
}

bool TForm_MirevoShaderFadeAllParametersCommandEditor::ApplyPreset(TMirevoShaderFadeAllValuesCommand* Command,
                                                                   int PresetIndex) {
    // Any negative index means reset. With three presets, 0 to 2 are valid and 3 is refused before
    // anything is changed or recorded.
    const bool reset = PresetIndex < 0;
    if (!reset && PresetIndex >= int(STPresetList.Items.size())) return false;
    const QString text =
        reset ? QStringLiteral("Reset all Shader variables to zero")
              : QStringLiteral("Select Shader-preset: ") + STPresetList.Items[size_t(PresetIndex)].PresetName;
    TUndo_Manager* undo = shaderFadeAllUndoManager(Command);
    // Copy of all variables from before the change, needed to restore them if a write throws.
    std::array<TQMX_Value4, TMirevoShaderFadeAllValuesCommand::Num_ShaderVariables> before{};
    for (int i = 0; i < TMirevoShaderFadeAllValuesCommand::Num_ShaderVariables; ++i)
        before[size_t(i)] = Command->GetShaderVariable(i);
    // WriteShaderVariable, when set, takes the place of the direct setter for the new values; the
    // restore after a failure bypasses it.
    const auto write = [this, Command](int Index, const TQMX_Value4& Value) {
        if (WriteShaderVariable)
            WriteShaderVariable(Command, Index, Value);
        else
            Command->SetShaderVariable(Index, Value);
    };
    // First half of the undo pair; the second follows only after all writes have succeeded.
    if (undo) undo->Merken(text, true, true, false);
    // A frame reads the variables under the shared command access: it sees
    // the preset applied whole or not at all.
    std::optional<TCommandAccess> access;
    // Optional because a command without a list manager has no access to take; its writes then run
    // without one.
    if (TCustomCommandListmanager* manager = Command->ParentCommandListManager()) access.emplace(manager, true);
    try {
        // This pass must come before the preset's own values, or it would wipe them. If a preset
        // defines only variable 5, all others end up at the default value when the box is checked
        // and keep their values when it is not.
        if (reset || scGPCheckBox_Presets_UndefinedToZeroDefault->isChecked())
            for (int i = 0; i < TMirevoShaderFadeAllValuesCommand::Num_ShaderVariables; ++i) write(i, TQMX_Value4{});
        if (!reset) {
            for (const TQMX_ShaderTechniqueParameterPresetItem& item : STPresetList.Items[size_t(PresetIndex)].Items) {
                if (item.ParameterName.isEmpty()) continue;
                // The search does not stop at the first match, so every variable with that name,
                // regardless of case, gets the value. A name that matches none is skipped
                // silently, and of two items with the same name the later one wins.
                for (int i = 0; i < TMirevoShaderFadeAllValuesCommand::Num_ShaderVariables; ++i)
                    if (ShaderVarName(i).compare(item.ParameterName, Qt::CaseInsensitive) == 0)
                        write(i, item.ParameterValue);
            }
        }
    } catch (const std::exception& e) {
        // The command goes back to what it held; without a change there is
        // no after step.
        for (int i = 0; i < TMirevoShaderFadeAllValuesCommand::Num_ShaderVariables; ++i)
            Command->SetShaderVariable(i, before[size_t(i)]);
        // Access is released before the viewer is refilled, here as on the success path, so it is
        // held just for the writes.
        access.reset();
        Frame_ZEL_CommandViewerEditor_ShaderFadeAllParams->Initialize(Command);
        GlobalApplicationHintText(text + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()), true,
                                  QStringLiteral("Global"));
        return false;
    }
    access.reset();
    Frame_ZEL_CommandViewerEditor_ShaderFadeAllParams->Initialize(Command);
    if (undo) undo->Merken(text, false, true, false);
    return true;
}

#include "moc_MirevoShaderFadeAllParametersEditor_DLG.cpp"

// Explicit instantiation: the template's member bodies come from CommandEditorOf_Impl.h and are
// generated here, where the command and form types are complete.
template class TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoShaderFadeAllValuesCommand,
                                TForm_MirevoShaderFadeAllParametersCommandEditor>;
