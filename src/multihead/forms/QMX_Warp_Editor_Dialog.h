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
#include "multihead/forms/MultiheadEditor_Frame.h"
#include "multihead/forms/MultiheadEditor_Preview.h"

#include <QRect>

#include <array>
#include <cstdint>

struct TQMX_SingleAdapterPresentationConfiguration;

// The preview: the source rectangles, the warp's grid (in the grid
// brightness), the inner points' areas, the texture rectangle and every
// handle in its tint (green under the pointer, light red the selected
// point's edited handle, white otherwise), drawn by the renderer when it can
// show a frame, else with QPainter through the same view.
class TQMX_WarpEditor_Preview : public TMultiheadConfigurationPreview<TQMX_WarpConfiguration> {
public:
    explicit TQMX_WarpEditor_Preview(QWidget* Parent = nullptr);
    void SetWarp(TQMX_WarpConfiguration* Warp) { FConfiguration = Warp; }

    // The tint of a handle neither hovered nor edited.
    static constexpr uint32_t cTintPlain = 0xFFFFFFFFu;

protected:
    void PaintOwnPreview(QPainter& P) override;
};

class TFrame_QMX_WarpEditor : public TMultiheadEditorFrame<TQMX_WarpConfiguration> {
public:
    explicit TFrame_QMX_WarpEditor(QWidget* Parent = nullptr);
    ~TFrame_QMX_WarpEditor() override;

    TQMX_WarpConfiguration* AssignedWarpConfiguration() const { return FConfiguration; }
    // Assigns and fills the controls.
    void SetAssignedWarpConfiguration(TQMX_WarpConfiguration* Value);

    TQMX_WarpEditor_Preview* PaintBox_Warp = nullptr;
    QComboBox* ComboBox_WarpName = nullptr;
    TQMXOpenDialog* OpenDialog_Warp = nullptr;
    TQMXSaveDialog* SaveDialog_Warp = nullptr;
    // "C": asks for the head's picture in the preview.
    QPushButton* Button_CaptureContent = nullptr;
    QComboBox* ComboBox_WarpMeshType = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ResolutionY = nullptr;
    std::array<QPushButton*, 5> SpeedButton_Select{};  // TL, TR, BR, BL, FI
    QPushButton* Button_EdgePoint_Reset = nullptr;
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

protected:
    void FillControls(TQMX_WarpConfiguration* C) override;
    void ResetPoints() override;

private:
    void BuildWarpViewAndMeshGroups(TMultiheadEditorColumn& Col);
    void BuildPointGroups(TMultiheadEditorColumn& Col);
    void BuildTextureWarpGroup(TMultiheadEditorColumn& Col);
    void BindValueFields();
    void ConnectHandlers();
    void ResolutionExit();
    void SelectPoint(int Which);
    void ResetEdgePoint();
    void ResetTexPoint();
    void TexCheckBoxClick(QCheckBox* Box);
    void SaveAsClick();
    // Asks Question (No by default) and, under the rendering lock, runs Reset
    // on the warp, then shows it; true when it was reset.
    bool AskAndReset(const QString& Question, void (TQMX_WarpConfiguration::*Reset)());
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
