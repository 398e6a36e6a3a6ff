#pragma once
// The soft-edge mask editor: a modal dialog whose frame shows a preview of
// one mask configuration (the curve of the edited channel in the line
// brightness, the inner points' areas and every handle in its tint, drawn
// with QPainter from the configuration's points), hands every mouse action
// on the preview to the configuration's ProccessMouseEditing and writes the
// values typed into the side panel. Edits that come through the side panel
// are saved 100 ms after the first of a burst; "Exit" saves a dirty mask.
// Opened by a head's mask Edit buttons through
// SoftedgeMaskEditorDialog().Execute.
//
// Main thread only.

#include "foundation/forms/Form_ZELDialog.h"
#include "multihead/QMX_MultiheadPreset.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/forms/MultiheadEditor_Preview.h"
#include "multihead/forms/MultiheadEditor_ValueFields.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class TMouseUpDownEdit;
class TQMXFileDialog;
class TQMXOpenDialog;
class TQMXSaveDialog;

// The preview: the default screen rectangle, the inner points' areas, the
// curve (in the line brightness) and every handle in its tint (green under
// the pointer, light red the selected point's edited handle, white at 0.75
// otherwise). Two info labels mark the transparent and the opaque side.
class TQMX_SoftedgeMaskEditor_Preview : public TQMX_EditorPreviewWidget {
public:
    explicit TQMX_SoftedgeMaskEditor_Preview(QWidget* Parent = nullptr);
    void SetMask(TQMX_SoftedgeMaskConfiguration* Mask) { FMask = Mask; }

    QLabel* Panel_Info_TransparentInnerSide = nullptr;
    QLabel* Panel_Info_OpaqueOuterSide = nullptr;

    // The handle tints.
    static constexpr uint32_t cTintHover = 0xFF00FF00u, cTintSelected = 0xFFFF8080u, cTintPlain = 0xC0FFFFFFu;
    static constexpr QRgb cBackground = 0xFF181820u;

protected:
    bool HasConfiguration() const override { return FMask != nullptr; }
    HRESULT RenderConfiguration(TQMX_D3D12_Renderer_CommandManager* CmdManager) override;
    void PaintOwnPreview(QPainter& P) override;
    bool MouseEditing(const TQMX_EditorMouse& Mouse) override;
    // The side labels stay above the renderer's window.
    void RenderSurfaceShown() override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    TQMX_SoftedgeMaskConfiguration* FMask = nullptr;
};

class TFrame_QMX_SoftedgeMaskEditor : public QWidget {
public:
    explicit TFrame_QMX_SoftedgeMaskEditor(QWidget* Parent = nullptr);
    ~TFrame_QMX_SoftedgeMaskEditor() override;

    TQMX_SoftedgeMaskConfiguration* AssignedSoftedgeMaskConfiguration() const {
        return FAssignedSoftedgeMaskConfiguration;
    }
    // Assigns and fills the controls.
    void SetAssignedSoftedgeMaskConfiguration(TQMX_SoftedgeMaskConfiguration* Value);
    int AssignedHeadID = 0;
    TQMX_ViewportSoftedgeArea AssignedSoftedgeArea = vsaCenter;
    TQMX_SingleAdapterPresentationConfiguration* AssignedMultiheadHead = nullptr;
    // The caller's name variable (nil: none) and its change event.
    QString* SoftedgeMaskNameOUT = nullptr;
    std::function<void()> SoftedgeMaskNameChangeEvent;

    // Fills the controls from the configuration (a focused field keeps its text).
    void Fill();
    // Repaints the preview.
    void Paint();
    // Arms the autosave (a second edit while armed runs the timer step).
    void AfterEdit();
    // The autosave step: saves (under the mask's name) once 100 ms passed
    // since the first unsaved edit, unless the name list has the focus;
    // updates Prev / Next / Delete.
    void AutosaveStep();
    // "Exit": saves a dirty mask under its name.
    void ExitClick();
    int AutosaveCount() const { return FAutosaveCount; }

    TQMX_SoftedgeMaskEditor_Preview* PaintBox_SoftedgeMask = nullptr;
    QComboBox* ComboBox_SoftedgeMaskName = nullptr;
    QPushButton* Button_Save = nullptr;
    QPushButton* Button_LoadFrom = nullptr;
    QPushButton* Button_ResetPoints = nullptr;
    QPushButton* Button_SaveAs = nullptr;
    TQMXOpenDialog* OpenDialog_SoftedgeMask = nullptr;
    TQMXSaveDialog* SaveDialog_SoftedgeMask = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_View_Zoom = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_View_XPos = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_View_YPos = nullptr;
    QCheckBox* CheckBox_Preview_EditorView = nullptr;
    QSlider* TrackBar_GridBrightness = nullptr;
    QSlider* TrackBar_ContentBrightness = nullptr;
    QPushButton* Button_EditorViewDefault = nullptr;
    QComboBox* ComboBox_SoftedgeMaskType = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ResolutionX = nullptr;
    QPushButton* SpeedButton_Mode_RGBALinked = nullptr;
    QPushButton* SpeedButton_Mode_A = nullptr;
    QPushButton* SpeedButton_Mode_R = nullptr;
    QPushButton* SpeedButton_Mode_G = nullptr;
    QPushButton* SpeedButton_Mode_B = nullptr;
    QPushButton* Button_Select_Start = nullptr;
    QPushButton* Button_Select_End = nullptr;
    QPushButton* Button_PrevPoint = nullptr;
    QPushButton* Button_NextPoint = nullptr;
    QPushButton* Button_DeleteSelectedPoint = nullptr;
    QGroupBox* GroupBox_SelectedLinePoint = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedPoint_PositionX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedPoint_PositionY = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedPoint_PositionZ = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedPoint_LineFactor = nullptr;
    QGroupBox* GroupBox_SelectedInnerPoint = nullptr;
    QCheckBox* CheckBox_AdditionalPoint_RelativeMovement = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedAdditionalPoint_SourcePositionY = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedAdditionalPoint_DestPositionX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedAdditionalPoint_DestPositionY = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedAdditionalPoint_BorderLeft = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedAdditionalPoint_BorderTop = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedAdditionalPoint_BorderRight = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedAdditionalPoint_BorderBottom = nullptr;
    QPushButton* Button_Exit = nullptr;
    QTimer* Timer_Autosave = nullptr;

private:
    using TValueField = TMultiheadValueField<TQMX_SoftedgeMaskConfiguration>;
    void ValueFieldChanged(TMouseUpDownEdit* Edit);
    void ModeClick(QPushButton* Button);
    void MaskTypeSelect(int Index);
    void SelectPoint(int Which);
    void DeleteSelectedPoint();
    void ResetPoints();
    void LoadFromClick();
    void SaveAsClick();
    void NameSelect(const QString& Name);
    // Edits Mask from now on: fill, the manager's change mark, the caller's
    // name, the head's mask of the assigned area, the change event.
    void SwitchTo(TQMX_SoftedgeMaskConfiguration* Mask);
    void PrepareFileDialog(TQMXFileDialog* Dialog);

    TQMX_SoftedgeMaskConfiguration* FAssignedSoftedgeMaskConfiguration = nullptr;
    std::vector<TValueField> FValueFields;
    bool FNameListFilled = false;
    int64_t NeedsSavingTimer = 0;
    bool WithinAssignment = false;
    int FAutosaveCount = 0;
};

class TForm_QMX_SoftedgeMask_Editor : public TFormZELDialog {
public:
    explicit TForm_QMX_SoftedgeMask_Editor(QWidget* AOwner = nullptr);
    TFrame_QMX_SoftedgeMaskEditor* Frame = nullptr;
    bool MoveDialogToCursor() const override { return false; }

protected:
    void showEvent(QShowEvent* Event) override;
};

class TQMX_SoftedgeMaskEditorDialog {
public:
    // Shows the editor modally for Mask; true when it was left by "Exit"
    // (SoftedgeMaskNameOUT then holds the mask's name). False at once without
    // a mask.
    bool Execute(TQMX_SoftedgeMaskConfiguration* Mask, QString& SoftedgeMaskNameOUT,
                 TQMX_SingleAdapterPresentationConfiguration* AssignedMultiheadHead, int HeadID,
                 TQMX_ViewportSoftedgeArea SoftedgeArea, std::function<void()> OnNameChangeEvent = {});
    // The open form (nil while none is shown).
    TForm_QMX_SoftedgeMask_Editor* Form() const { return FForm; }

private:
    TForm_QMX_SoftedgeMask_Editor* FForm = nullptr;
};

TQMX_SoftedgeMaskEditorDialog& SoftedgeMaskEditorDialog();
