#pragma once
// The editor of light mode commands ("Light: Mode"): the light's type,
// whether it casts shadows and the object it is connected to. The connection
// goes to the selected commands either as the same offset (relative box) or
// as an offset to the same object (absolute box); the two boxes exclude each
// other.

#include "editors/CustomSubtrackCommandEditor_DLG.h"

#include <cstdint>

class QLabel;
class QListWidget;
class QSpinBox;

class TMirevoLightSetParametersCommand;
class TForm_MirevoLightSetModeCommandEditor;

class TMirevoLightSetModeCommandEditor
    : public TCommandEditorOf<TCustomSubTrackCommandEditor, TMirevoLightSetParametersCommand,
                              TForm_MirevoLightSetModeCommandEditor> {
public:
    void UpdateFormFromCommand() override;
    void UpdateCommandFromForm(TCustomCommand* ACommand) override;
};

class TForm_MirevoLightSetModeCommandEditor : public TForm_CustomSubTrackCommandEditor {
    Q_OBJECT

public:
    explicit TForm_MirevoLightSetModeCommandEditor(QWidget* AOwner = nullptr);
    void Alles_Anzeigen(QObject* Sender) override;

    // ---- handlers (public for tests) ------------------------------------
    void CheckBox_LightConnectedClick();
    void SpinEdit_ConnectedToObjectChange();
    void CheckBox_Selected_ConnectedToObject_RelativeClick();
    void CheckBox_Selected_ConnectedToObject_AbsoluteClick();

    // ---- controls -------------------------------------------------------
    QWidget* TabSheet_SubtrackCommandParameters = nullptr;
    QGroupBox* GroupBox_LightType = nullptr;
    QListWidget* ListBox_LightType = nullptr;
    QCheckBox* CheckBox_Selected_LightType = nullptr;
    QGroupBox* GroupBox_ConnectedToObject = nullptr;
    QCheckBox* CheckBox_LightConnected = nullptr;
    QSpinBox* SpinEdit_ConnectedToObject = nullptr;
    QLabel* Label_LightConnectionInfo = nullptr;
    QCheckBox* CheckBox_Selected_ConnectedToObject_Relative = nullptr;
    QCheckBox* CheckBox_Selected_ConnectedToObject_Absolute = nullptr;
    QGroupBox* GroupBox_CastsShadows = nullptr;
    QCheckBox* CheckBox_CastsShadows = nullptr;
    QCheckBox* CheckBox_Selected_CastsShadows = nullptr;

    // ---- value fields ---------------------------------------------------
    // Offset of the object the light is connected to (MirevoNoConnection: none).
    int32_t ConnectedToObject = -999999;
};
