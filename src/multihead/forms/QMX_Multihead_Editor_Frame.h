#pragma once
// The editor of multi-head presets that the global settings dialog shows on
// its "Screen" > "Multihead" page: the operator chooses a preset of a preset
// manager, saves it, saves it under a new name or deletes it, and edits the
// chosen one on the pages "Settings", "Heads" and "3D-Stereo / VR". Its idle
// pass (run by the host's) pushes the edits to the manager, so the current
// preset follows the editor while it is open.
//
// With the renderer's preset manager the editor edits that manager's current
// preset itself; with any other manager an own copy that it pushes.
//
// Main thread only.

#include "multihead/forms/QMX_MultiheadPresentationPreset_MainConfigurator_Editor_Frame.h"
#include "multihead/forms/QMX_MultiheadPresentationPreset_MultiHeadConfigurator_Editor_Frame.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QTabWidget;
class TMouseUpDownEdit;
class TMultiheadComboBox;
class TQMX_MultiAdapterPresentationConfiguration_Preset_Manager;
class TQMXSaveDialog;

class TFrame_MultiheadEditor : public QWidget {
    Q_OBJECT

public:
    explicit TFrame_MultiheadEditor(QWidget* Parent = nullptr);
    ~TFrame_MultiheadEditor() override;

    TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* AssignedAdapterConfigurator() const {
        return FAssignedAdapterConfigurator;
    }
    void SetAssignedAdapterConfigurator(TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* Value);
    TQMX_MultiAdapterPresentationConfiguration_Preset* EditorMultiAdapterPresentationConfiguration_Preset() const {
        return FEditorMultiAdapterPresentationConfiguration_Preset;
    }

    bool Changed() const { return FChanged; }
    void SetChanged(bool Value) { FChanged = Value; }
    // Set after every push of edits to the manager (the host clears it when
    // it opens, and so learns whether anything was edited since).
    bool ChangedDynamic() const { return FChangedDynamic; }
    void SetChangedDynamic(bool Value) { FChangedDynamic = Value; }
    bool UpdateToCurrentPresetOfAssignedConfigurator() const { return FUpdateToCurrentPresetOfAssignedConfigurator; }
    void SetUpdateToCurrentPresetOfAssignedConfigurator(bool Value) {
        FUpdateToCurrentPresetOfAssignedConfigurator = Value;
    }
    bool IsUpdatingControls() const { return FIsUpdatingControls > 0; }

    void IdleAction(int64_t IdleTime);
    void UpdateEditorConfiguration(bool UpdateFromAssignedAdapterConfigurator);
    void UpdateMultiAdapterList(bool AdjustItemIndexToCurrentPreset);

    // The preset list's selection handler (Sender null: not the user's).
    void ComboBox_Multihead_PresetSelectorSelect(QObject* Sender);
    void Button_MultiheadPreset_SaveClick();
    void Button_MultiheadPreset_SaveAsClick();
    void Button_MultiheadPreset_DeleteClick();
    void FrameExit();

    TFrame_Multihead_MainConfigurator_Editor* Frame_Multihead_MainConfigurator_Editor1 = nullptr;
    TFrame_Multihead_HeadList_Editor* Frame_Multihead_HeadList_Editor1 = nullptr;
    QTabWidget* PageControl_PresetConfiguration = nullptr;
    QWidget* TabSheet_Multihead_PresetSettings = nullptr;
    QWidget* TabSheet_Multihead_HeadConfig = nullptr;
    QWidget* TabSheet_3D_Stereo = nullptr;
    QGroupBox* GroupBox_MultiheadPresets = nullptr;
    TMultiheadComboBox* ComboBox_Multihead_PresetSelector = nullptr;
    QPushButton* Button_MultiheadPreset_Save = nullptr;
    QPushButton* Button_MultiheadPreset_Delete = nullptr;
    QPushButton* Button_MultiheadPreset_SaveAs = nullptr;
    TQMXSaveDialog* QMXSaveDialog_SavePresetAs = nullptr;

    QCheckBox* CheckBox_Stereo3D_Enabled = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Stereo3D_Separation_Percent_NV = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Stereo3D_Convergence_NV = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Stereo3D_Eye_Separation_NV = nullptr;
    QCheckBox* CheckBox_Stereo3D_Use3DVisionEyeSettings = nullptr;
    QPushButton* Button_Stereo3D_nV3DVision_Update = nullptr;
    QPushButton* Button_Stereo3D_nV3DVision_Default = nullptr;
    QCheckBox* CheckBox_Stereo3D_NV_3DVision_Directmode_Enabled = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Stereo3D_Separation_Percent = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Stereo3D_Convergence = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Stereo3D_Eye_Separation = nullptr;
    QPushButton* Button_Stereo3D_mirevo_Default = nullptr;
    QCheckBox* CheckBox_VR = nullptr;
    QCheckBox* CheckBox_VR_Use_HMD_ProjectionMatrix = nullptr;
    QPushButton* Button_Default_VR_Main = nullptr;
    QComboBox* ComboBox_VR_API = nullptr;

    // The stereo-changed mark (set by the stereo and VR handlers, cleared by
    // the idle pass).
    int StereoChangedMark = 0;

private:
    void ApplyEditorPreset();
    void UpdateStereoControls(bool OwnEyeValues, bool NvAPIValues);
    void SelectPresetNameInList(const QString& Name);
    void MakeRendererCurrentOrMarkChanged();
    void StereoCheckBoxClick(QCheckBox* Box);
    void StereoEditChange(TMouseUpDownEdit* Edit);
    void StereoEditDblClick(TMouseUpDownEdit* Edit);
    // Every preset file of the presets folder into the manager's list.
    void ReadPresetsFolder();
    bool eventFilter(QObject* Watched, QEvent* Event) override;

    TQMX_MultiAdapterPresentationConfiguration_Preset_Manager* FAssignedAdapterConfigurator = nullptr;
    TQMX_MultiAdapterPresentationConfiguration_Preset* FEditorMultiAdapterPresentationConfiguration_Preset = nullptr;
    std::unique_ptr<TQMX_MultiAdapterPresentationConfiguration_Preset> FOwnPreset;
    bool FIsOwnPreset = false;
    bool FUpdateToCurrentPresetOfAssignedConfigurator = false;
    bool FPresetEdited = false;
    bool FSelectName_Rekursion = false;
    int FIsUpdatingControls = 0;
    bool FChanged = false;
    bool FChangedDynamic = false;
    int FLastChangeTAG_FromPreset = 0;
    QMetaObject::Connection FFocusWatch;
};
