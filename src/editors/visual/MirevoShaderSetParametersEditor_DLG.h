#pragma once
// The editor of shader set-parameters commands ("Shader: Set parameters"):
// position, duration, comment and stretch as every subtrack command has
// them, and a page of ten shader-subtrack rows. The rows keep their choices
// in the form only: the subtrack assignment of an object is edited in its
// load-object command. A change that reaches a command marks its object for
// a parameter update.

#include "editors/CustomSubtrackCommandEditor_DLG.h"
#include "renderer_foundation/QMX_Renderer_DeviceStatus.h"

#include <array>

class QComboBox;
class QGroupBox;
class QLabel;
class TMirevoShaderSetParametersCommand;

class TMirevoShaderSetParametersCommand;
class TForm_MirevoShaderSetParametersCommandEditor;

class TMirevoShaderSetParametersCommandEditor
    : public TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoShaderSetParametersCommand,
                              TForm_MirevoShaderSetParametersCommandEditor> {
public:
    void UpdateFormFromCommand() override;
    void UpdateCommandFromForm(TCustomCommand* ACommand) override;
};

class TForm_MirevoShaderSetParametersCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT

public:
    static constexpr int cSubtrackRows = 10;

    explicit TForm_MirevoShaderSetParametersCommandEditor(QWidget* AOwner = nullptr);
    void Alles_Anzeigen(QObject* Sender) override;

    TMirevoShaderSetParametersCommand* ShaderSetParametersCommand() const;
    // A row's type (Calc false) or calculation list (Calc true) chose Index.
    void ComboBox_ShaderSubtrackSelect(int Row, bool Calc, int Index);

    QWidget* TabSheet_SubtrackCommandParameters = nullptr;
    struct TSubtrackRow {
        QGroupBox* Group = nullptr;
        QLabel* Label_Op = nullptr;
        QComboBox* ComboBox_ShaderSubtrack_Type = nullptr;
        QComboBox* ComboBox_ShaderSubtrack_CalcType = nullptr;
        QCheckBox* CheckBox_Selected_ShaderSubtrack = nullptr;
    };
    std::array<TSubtrackRow, cSubtrackRows> SubtrackRows{};
    // The rows' choices (entries 0 to 9 are shown).
    TQMX_ShaderSetParametersStatus ShaderSetParametersStatus{};
};
