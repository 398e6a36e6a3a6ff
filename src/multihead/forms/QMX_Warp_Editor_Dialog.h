#pragma once
// The warp editor: a modal dialog whose frame shows a preview of one warp
// configuration (its grid and handles, drawn by the renderer or with
// QPainter through the same view), hands every mouse action on the preview to the
// configuration's ProccessMouseEditing and writes the values typed into the
// side panel. Edits that come through the side panel are saved 100 ms after
// the first of a burst; "Exit" saves a dirty warp. Opened by a head's Edit
// buttons through WarpEditorDialog().Execute.
//
// Main thread only.

#include "foundation/forms/Form_ZELDialog.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "multihead/forms/MultiheadEditor_Preview.h"
#include "multihead/forms/MultiheadEditor_ValueFields.h"

#include <QRect>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
class TMouseUpDownEdit;
class TQMXFileDialog;
class TQMXOpenDialog;
class TQMXSaveDialog;
struct TQMX_SingleAdapterPresentationConfiguration;

// The preview: the source rectangles, the warp's grid (in the grid
// brightness), the inner points' areas, the texture rectangle and every
// handle in its tint (green under the pointer, light red the selected
// point's edited handle, white otherwise), drawn by the renderer when it can
// show a frame, else with QPainter through the same view.
class TQMX_WarpEditor_Preview : public TQMX_EditorPreviewWidget {
public:
    explicit TQMX_WarpEditor_Preview(QWidget* Parent = nullptr);
    void SetWarp(TQMX_WarpConfiguration* Warp) { FWarp = Warp; }

    // The handle tints.
    static constexpr uint32_t cTintHover = 0xFF00FF00u, cTintSelected = 0xFFFF8080u, cTintPlain = 0xFFFFFFFFu;

protected:
    bool HasConfiguration() const override { return FWarp != nullptr; }
    HRESULT RenderConfiguration(TQMX_D3D12_Renderer_CommandManager* CmdManager) override;
    void PaintOwnPreview(QPainter& P) override;
    bool MouseEditing(const TQMX_EditorMouse& Mouse) override;

private:
    TQMX_WarpConfiguration* FWarp = nullptr;
};

class TMultiheadEditorColumn;

class TFrame_QMX_WarpEditor : public QWidget {
public:
    explicit TFrame_QMX_WarpEditor(QWidget* Parent = nullptr);
    ~TFrame_QMX_WarpEditor() override;

    TQMX_WarpConfiguration* AssignedWarpConfiguration() const { return FAssignedWarpConfiguration; }
    // Assigns and fills the controls.
    void SetAssignedWarpConfiguration(TQMX_WarpConfiguration* Value);
    int AssignedHeadID = 0;
    // Fills the controls from the configuration (a focused field keeps its text).
    void Fill();
    // Repaints the preview.
    void Paint();
    // Arms the autosave (a second edit while armed runs the timer step).
    void AfterEdit();
    // The autosave step: saves once 100 ms passed since the first unsaved
    // edit, unless the warp-name list has the focus; updates Prev / Next /
    // Delete.
    void AutosaveStep();
    // "Exit": saves a dirty warp.
    void ExitClick();

    TQMX_WarpEditor_Preview* PaintBox_Warp = nullptr;
    QComboBox* ComboBox_WarpName = nullptr;
    QPushButton* Button_Save = nullptr;
    QPushButton* Button_LoadFrom = nullptr;
    QPushButton* Button_ResetPoints = nullptr;
    QPushButton* Button_SaveAs = nullptr;
    TQMXOpenDialog* OpenDialog_Warp = nullptr;
    TQMXSaveDialog* SaveDialog_Warp = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_View_Zoom = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_View_XPos = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_View_YPos = nullptr;
    QCheckBox* CheckBox_Preview_EditorView = nullptr;
    QSlider* TrackBar_GridBrightness = nullptr;
    // The brightness of the head's picture in the preview, and "C", which
    // asks for the picture.
    QSlider* TrackBar_ContentBrightness = nullptr;
    QPushButton* Button_CaptureContent = nullptr;
    QPushButton* Button_EditorViewDefault = nullptr;
    QComboBox* ComboBox_WarpMeshType = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ResolutionX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ResolutionY = nullptr;
    std::array<QPushButton*, 5> SpeedButton_Select{};  // TL, TR, BR, BL, FI
    QPushButton* Button_PrevPoint = nullptr;
    QPushButton* Button_NextPoint = nullptr;
    QPushButton* Button_DeleteSelectedPoint = nullptr;
    QGroupBox* GroupBox_SelectedLinePoint = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedPoint_PositionX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedPoint_PositionY = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedPoint_PositionZ = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedPoint_LineFactor = nullptr;
    QPushButton* Button_EdgePoint_Reset = nullptr;
    QGroupBox* GroupBox_SelectedInnerPoint = nullptr;
    // The selected corner's texture coordinate and tangents (shown while a
    // corner is selected); "TEX-warp" switches the mouse to them.
    QGroupBox* GroupBox_TextureWarp = nullptr;
    QPushButton* SpeedButton_TextureWarpMode = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedTexPoint_PositionX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedTexPoint_PositionY = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedTexPoint_PrevX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedTexPoint_PrevY = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedTexPoint_PrevLength = nullptr;
    QCheckBox* CheckBox_SelectedTexPoint_Prev_Linear = nullptr;
    QCheckBox* CheckBox_SelectedTexPoint_Prev_Fixed = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedTexPoint_NextX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedTexPoint_NextY = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedTexPoint_NextLength = nullptr;
    QCheckBox* CheckBox_SelectedTexPoint_Next_Linear = nullptr;
    QCheckBox* CheckBox_SelectedTexPoint_Next_Fixed = nullptr;
    QPushButton* Button_TexPoint_Reset = nullptr;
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

    // Number of saves the autosave made (for the editor's own checks).
    int AutosaveCount() const { return FAutosaveCount; }

private:
    using TValueField = TMultiheadValueField<TQMX_WarpConfiguration>;
    void BuildWarpViewAndMeshGroups(TMultiheadEditorColumn& Col);
    void BuildPointGroups(TMultiheadEditorColumn& Col);
    void BuildTextureWarpGroup(TMultiheadEditorColumn& Col);
    void BindValueFields();
    void ConnectHandlers();
    void ValueFieldChanged(TMouseUpDownEdit* Edit);
    void ResolutionExit();
    void SelectPoint(int Which);
    void DeleteSelectedPoint();
    void ResetPoints();
    void ResetEdgePoint();
    void ResetTexPoint();
    void TexCheckBoxClick(QCheckBox* Box);
    void LoadFromClick();
    void SaveAsClick();
    // Prepares a file dialog for the warp's file type, folder and file.
    void PrepareFileDialog(TQMXFileDialog* Dialog);
    bool Ask(const QString& Text);
    // Asks Question (No by default) and, under the rendering lock, runs Reset
    // on the warp, then shows it; true when it was reset.
    bool AskAndReset(const QString& Question, void (TQMX_WarpConfiguration::*Reset)());

    TQMX_WarpConfiguration* FAssignedWarpConfiguration = nullptr;
    std::vector<TValueField> FValueFields;
    int64_t NeedsSavingTimer = 0;
    bool WithinAssignment = false;
    int FAutosaveCount = 0;
};

class TForm_QMX_Warp_Editor : public TFormZELDialog {
public:
    explicit TForm_QMX_Warp_Editor(QWidget* AOwner = nullptr);
    TFrame_QMX_WarpEditor* Frame = nullptr;
    bool MoveDialogToCursor() const override { return false; }
};

// The caption of each editing mode.
QString WarpEditorCaption(TQMX_WarpEditorEditingMode Mode);

class TQMX_WarpEditorDialog {
public:
    // Shows the editor modally for Warp; true when it was left by "Exit"
    // (WarpNameOUT then holds the warp's name). False at once without a warp.
    bool Execute(TQMX_WarpConfiguration* Warp, QString& WarpNameOUT,
                 TQMX_SingleAdapterPresentationConfiguration* AssignedMultiheadHead, int HeadID,
                 TQMX_WarpEditorEditingMode Editor_Mode);
    // The open form (nil while none is shown).
    TForm_QMX_Warp_Editor* Form() const { return FForm; }

private:
    QRect mBoundsRect;
    TForm_QMX_Warp_Editor* FForm = nullptr;
};

TQMX_WarpEditorDialog& WarpEditorDialog();
