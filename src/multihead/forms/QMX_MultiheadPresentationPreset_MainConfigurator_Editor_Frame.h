#pragma once
// The main settings of one multi-head preset: arrangement, heads and lines,
// description, aspect ratios, head positioning, soft-edge factors and the
// extra overrides. The frame works on the preset that its host's preset
// variable holds at the moment of use and writes every edit straight into it
// through the preset's setters; the host's idle pass polls Changed. It saves
// nothing itself.
//
// While a fill runs (one flag shared by every instance) no change handler
// touches the preset: Qt reports values set by code as changes too.
//
// Main thread only.

#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QSpinBox;
class TMouseUpDownEdit;
class TQMX_MultiAdapterPresentationConfiguration_Preset;

using PQMX_MultiAdapterPresentationConfiguration_Preset = TQMX_MultiAdapterPresentationConfiguration_Preset**;

// The nine aspect-ratio presets of both preset boxes.
struct TMultiheadAspectRatioPreset {
    double Value;
    const char* Name;
};
const std::array<TMultiheadAspectRatioPreset, 9>& MultiheadAspectRatioPresets();

class TFrame_Multihead_MainConfigurator_Editor : public QWidget {
    Q_OBJECT

public:
    explicit TFrame_Multihead_MainConfigurator_Editor(QWidget* Parent = nullptr);
    ~TFrame_Multihead_MainConfigurator_Editor() override;

    PQMX_MultiAdapterPresentationConfiguration_Preset Assigned_PresentationConfiguration() const { return FAssigned; }
    // Stores the reference and fills every control from the preset.
    void SetAssigned_PresentationConfiguration(PQMX_MultiAdapterPresentationConfiguration_Preset Value);

    bool Changed() const { return FChanged; }
    void SetChanged(bool Value);
    bool ChangedDynamic() const { return FChangedDynamic; }
    void SetChangedDynamic(bool Value);
    // Raised when Changed or ChangedDynamic is written with true.
    std::function<void(QObject* Sender)> OnChanged;

    void IdleAction();
    // True while a fill of any instance runs.
    static bool Filling();

    void SpinEdit_NumberOfHeadsChange();

    QScrollArea* ScrollBox_Contents = nullptr;
    QWidget* Panel_Elements = nullptr;
    QSpinBox* SpinEdit_NumberOfHeads = nullptr;
    QSpinBox* SpinEdit_NumberOfLines = nullptr;
    QComboBox* ComboBox_PresetMode = nullptr;
    QPlainTextEdit* Memo_PresetDescription = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_AR_Screen = nullptr;
    QComboBox* ComboBox_AR_Screen_Presets = nullptr;
    QCheckBox* CheckBox_AR_Screen_From_Project = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_AR_Head = nullptr;
    QComboBox* ComboBox_AR_Head_Presets = nullptr;
    QCheckBox* CheckBox_AR_Head_From_Project = nullptr;
    QLabel* Label_Screen = nullptr;
    QLabel* Label_ExpandView = nullptr;
    QCheckBox* CheckBox_ExpandView = nullptr;
    QCheckBox* CheckBox_ExpandViewFromProject = nullptr;
    QCheckBox* CheckBox_Autocalc_Overlapping = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_OverlappingFactorX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_OverlappingFactorY = nullptr;
    QCheckBox* CheckBox_FitAspectratio = nullptr;
    QGroupBox* GroupBox_Softedge = nullptr;
    QCheckBox* CheckBox_PresetSoftedged = nullptr;
    QWidget* Panel_Softedge = nullptr;
    QCheckBox* CheckBox_Autocalc_Softedge_Overlapping = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SoftedgeOverlappingFactorX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SoftedgeOverlappingFactorY = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SoftedgeCorrectionFactor = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SoftedgeCorrectionFactorY = nullptr;
    QSpinBox* SpinEdit_Softedge_CenterBrightness = nullptr;
    QCheckBox* CheckBox_Enable_UserViewportZoomCorrectionFactor = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserZoomFactorX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserZoomFactorY = nullptr;
    QCheckBox* CheckBox_UserZoomYsameAsX = nullptr;
    QCheckBox* CheckBox_Enable_UserPerHeadZoomCorrectionFactor = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserPerHeadZoomCorrectionFactorX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserPerHeadZoomCorrectionFactorY = nullptr;
    QCheckBox* CheckBox_UserPerHeadZoomCorrectionFactor_YSameAsX = nullptr;
    QCheckBox* CheckBox_Enable_UserViewportPositionOffset = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserViewportPositionOffsetX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserViewportPositionOffsetY = nullptr;
    QCheckBox* CheckBox_Enable_UserCameraViewingAngle = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserCameraViewingAngle = nullptr;
    QCheckBox* CheckBox_Enable_UserWorldScaling = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_UserWorldScaling = nullptr;

private:
    TQMX_MultiAdapterPresentationConfiguration_Preset* Preset() const;
    void Fill();
    // Runs Setter unless filling or unassigned, then Changed := true (also
    // when the setter throws, which is then logged).
    void Accept(const std::function<void(TQMX_MultiAdapterPresentationConfiguration_Preset*)>& Setter);
    void EditChanged(TMouseUpDownEdit* Edit);
    void CheckBoxClicked(QCheckBox* Box);
    void AR_ScreenExit();
    void AspectRatioPresetClick(bool Screen);
    void PairRule(TMouseUpDownEdit* Sender);
    void LinearRule(bool PerHead);

    PQMX_MultiAdapterPresentationConfiguration_Preset FAssigned = nullptr;
    bool FChanged = false;
    bool FChangedDynamic = false;
};
