#pragma once
// The editor of shader fade-all-values commands ("Shader: Fade parameters"):
// the command's 50 shader variables in the command viewer frame, edited in
// the command itself, and the named presets of the reference object's
// shader technique. Applying a preset (or "Reset all to zero") changes only
// the edited command, between a before and an after undo step of the same
// text; an application that fails puts the command's variables back and
// stores no after step.

#include "editors/CustomSubtrackCommandEditor_DLG.h"
#include "renderer_foundation/QMX_Renderer_ShaderVarDescr.h"
#include "renderer_shaders/QMX_D3D12_Shader_VarDescriptions.h"

#include <functional>

class QComboBox;
class TFrame_ZEL_CommandViewerEditor;
class TMirevoShaderFadeAllValuesCommand;

class TMirevoShaderFadeAllValuesCommand;
class TForm_MirevoShaderFadeAllParametersCommandEditor;

class TMirevoShaderFadeAllParametersCommandEditor
    : public TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoShaderFadeAllValuesCommand,
                              TForm_MirevoShaderFadeAllParametersCommandEditor> {
public:
    void UpdateFormFromCommand() override;
};

class TForm_MirevoShaderFadeAllParametersCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT

public:
    explicit TForm_MirevoShaderFadeAllParametersCommandEditor(QWidget* AOwner = nullptr);
    void Alles_Anzeigen(QObject* Sender) override;

    // Fills the preset list from the reference load-object command's
    // technique: "Reset all to zero" (item data -1), then the presets.
    void FillPresets();
    // Applies the selected item of the preset list (see above); true when a
    // preset or the reset was applied.
    bool ComboBox_ShaderValuePresetsSelect();

    // How a variable is written; unset: the command's SetShaderVariable.
    std::function<void(TMirevoShaderFadeAllValuesCommand* Command, int Index, const TQMX_Value4& Value)>
        WriteShaderVariable;

    // ---- controls -------------------------------------------------------
    QWidget* TabSheet_ShaderVariables = nullptr;
    QGroupBox* GroupBox7 = nullptr;
    QComboBox* ComboBox_ShaderValuePresets = nullptr;
    QCheckBox* scGPCheckBox_Presets_UndefinedToZeroDefault = nullptr;
    TFrame_ZEL_CommandViewerEditor* Frame_ZEL_CommandViewerEditor_ShaderFadeAllParams = nullptr;

    // ---- value fields ---------------------------------------------------
    TQMX_ShaderTechniqueParameterPresetList STPresetList;

private:
    bool ApplyPreset(TMirevoShaderFadeAllValuesCommand* Command, int PresetIndex);
};
