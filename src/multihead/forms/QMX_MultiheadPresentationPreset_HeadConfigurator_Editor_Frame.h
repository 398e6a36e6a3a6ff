#pragma once
// One head of a multi-head preset: description and colour, black-out,
// alignment, eye type, the per-head offsets, the soft-edge areas, the head
// warp, the mask warps and the colour management. The frame reaches its head
// through the host's preset variable and the head's index at every use (the
// head array may be resized meanwhile); it writes into the head in place,
// lets the preset recalculate and raises OnChanged.
//
// Numeric edits and check boxes write only while they have the input focus,
// so nothing a fill writes feeds back into the head.
//
// Main thread only.

#include "multihead/forms/QMX_MultiheadPresentationPreset_MainConfigurator_Editor_Frame.h"

#include <QWidget>

#include <array>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;
class TMouseUpDownEdit;
class TMultiheadColorButton;
class TMultiheadComboBox;
struct TQMX_SingleAdapterPresentationConfiguration;

class QLayout;

class TFrame_Multihead_HeadPreset_Editor : public QWidget {
    Q_OBJECT

public:
    explicit TFrame_Multihead_HeadPreset_Editor(QWidget* Parent = nullptr);
    ~TFrame_Multihead_HeadPreset_Editor() override;

    // The head Index of the preset the variable holds; fills the frame (a
    // frame without a head is hidden).
    void SetAssignedHead(PQMX_MultiAdapterPresentationConfiguration_Preset PresetVariable, int Index);
    // The head at this moment (null when the index is outside the heads).
    TQMX_SingleAdapterPresentationConfiguration* Assigned_SingleAdapterPresentationConfiguration() const;
    int HeadIndex() const { return FHeadIndex; }

    bool Changed() const { return FChanged; }
    void SetChanged(bool Value) { FChanged = Value; }
    bool ChangedDynamic() const { return FChangedDynamic; }
    void SetChangedDynamic(bool Value) { FChangedDynamic = Value; }
    std::function<void(QObject* Sender)> OnChanged;

    // Recalculates the preset, refills the frame and raises OnChanged.
    void ApplyHeadChange(QObject* Sender);
    void UpdateComponentsEnabledState();
    void UpdateColorManagementControls();

    // What the edit buttons handed on last.
    QComboBox* DestComboBox = nullptr;
    int DestSoftedgeArea = 0;
    QString DestWarpName, DestSoftedgeMaskName, DestSoftedgeMaskWarpName;

    QGroupBox* GroupBox_Preset = nullptr;
    QLineEdit* Edit_HeadNameDescription = nullptr;
    TMultiheadColorButton* scColorButton_HeadDescritptionColor = nullptr;
    QToolButton* SpeedButton_BlackHead = nullptr;
    QComboBox* ComboBox_ViewportAdjustment = nullptr;
    QComboBox* ComboBox_EyeType = nullptr;
    QWidget* Panel_Offset_ViewPlanePosition = nullptr;
    QWidget* Panel_Offset_ViewPlaneZoom = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Offset_ViewPlanePosition_X = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Offset_ViewPlanePosition_Y = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Offset_ViewZoom_X = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Offset_ViewZoom_Y = nullptr;
    std::array<TMouseUpDownEdit*, 3> MouseUpDownEdit_Offset_CamDirection{};
    std::array<TMouseUpDownEdit*, 3> MouseUpDownEdit_Offset_CamPosition{};
    TMouseUpDownEdit* MouseUpDownEdit_ViewingAngleOffset = nullptr;
    // Indexed by the soft-edge area (centre, left, right, top, bottom); the
    // centre entries of the per-side controls stay null.
    std::array<QCheckBox*, 5> CheckBox_Softedge_DrawMask{};
    QSpinBox* SpinEdit_Softedge_CorrectionCenter = nullptr;
    std::array<TMouseUpDownEdit*, 5> MouseUpDownEdit_Softedge_CorrectionMask{};
    std::array<TMouseUpDownEdit*, 5> MouseUpDownEdit_SoftedgeManualCorrection{};
    std::array<TMultiheadComboBox*, 5> ComboBox_SoftedgeMask{};
    std::array<QPushButton*, 5> Button_SoftedgeMask_Edit{};
    QCheckBox* CheckBox_Warp_Enable = nullptr;
    TMultiheadComboBox* ComboBox_Warp_Name = nullptr;
    QPushButton* Button_Warp_Edit = nullptr;
    std::array<QCheckBox*, 5> CheckBox_SoftedgeMaskWarp{};
    std::array<TMultiheadComboBox*, 5> ComboBox_SoftedgeMaskWarp{};
    std::array<QPushButton*, 5> Button_SoftedgeMaskWarping_Edit{};
    QComboBox* ComboBox_ColorManagement_Mode = nullptr;
    // In the order of the record's 23 values (brightness, contrast, knee,
    // inversion and gamma, each master, R, G, B; then GB, GR, RB).
    std::array<TMouseUpDownEdit*, 23> MouseUpDownEdit_ColorManagement{};

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    struct TNumericEdit;
    // The columns of the preset box, each made in the group box G.
    QLayout* BuildBlackoutColumn(QWidget* G);
    QLayout* BuildSoftedgeColumn(QWidget* G);
    QLayout* BuildWarpColumn(QWidget* G);
    QLayout* BuildOffsetColumn(QWidget* G);
    QLayout* BuildColorColumn(QWidget* G);
    void BindNumericEdits();
    void ConnectHandlers();
    TQMX_MultiAdapterPresentationConfiguration_Preset* Preset() const;
    void Fill();
    void Apply(QObject* Sender);
    void NumericEditChange(TMouseUpDownEdit* Edit);
    void NumericEditDblClick(TMouseUpDownEdit* Edit);
    void BlackHeadMouseUp();
    void DescriptionEnter();
    void DescriptionExit();
    void DescriptionKeyEnter();
    void EditButtonClick(QPushButton* Button);
    void HeadColorChange();
    double Overlap(int Area) const;
    QString ManualHint(int Area) const;

    PQMX_MultiAdapterPresentationConfiguration_Preset FPresetVariable = nullptr;
    int FHeadIndex = -1;
    bool FChanged = false;
    bool FChangedDynamic = false;
    bool lButtonDown = false;
    bool rButtonDown = false;
    std::vector<TNumericEdit> FNumericEdits;
};
