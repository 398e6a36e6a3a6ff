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
#include "multihead/forms/MultiheadEditor_Frame.h"
#include "multihead/forms/MultiheadEditor_Preview.h"

#include <cstdint>
#include <functional>

class QLabel;

// The preview: the default screen rectangle, the inner points' areas, the
// curve (in the line brightness) and every handle in its tint (green under
// the pointer, light red the selected point's edited handle, white at 0.75
// otherwise). Two info labels mark the transparent and the opaque side.
class TQMX_SoftedgeMaskEditor_Preview : public TMultiheadConfigurationPreview<TQMX_SoftedgeMaskConfiguration> {
public:
    explicit TQMX_SoftedgeMaskEditor_Preview(QWidget* Parent = nullptr);
    void SetMask(TQMX_SoftedgeMaskConfiguration* Mask) { FConfiguration = Mask; }

    QLabel* Panel_Info_TransparentInnerSide = nullptr;
    QLabel* Panel_Info_OpaqueOuterSide = nullptr;

    // The tint of a handle neither hovered nor edited, and the background.
    static constexpr uint32_t cTintPlain = 0xC0FFFFFFu;
    static constexpr QRgb cBackground = 0xFF181820u;

protected:
    void PaintOwnPreview(QPainter& P) override;
    // The side labels stay above the renderer's window.
    void RenderSurfaceShown() override;
    void resizeEvent(QResizeEvent* Event) override;
};

class TFrame_QMX_SoftedgeMaskEditor : public TMultiheadEditorFrame<TQMX_SoftedgeMaskConfiguration> {
public:
    explicit TFrame_QMX_SoftedgeMaskEditor(QWidget* Parent = nullptr);
    ~TFrame_QMX_SoftedgeMaskEditor() override;

    TQMX_SoftedgeMaskConfiguration* AssignedSoftedgeMaskConfiguration() const { return FConfiguration; }
    // Assigns and fills the controls.
    void SetAssignedSoftedgeMaskConfiguration(TQMX_SoftedgeMaskConfiguration* Value);
    TQMX_ViewportSoftedgeArea AssignedSoftedgeArea = vsaCenter;
    TQMX_SingleAdapterPresentationConfiguration* AssignedMultiheadHead = nullptr;
    // The caller's name variable (nil: none) and its change event.
    QString* SoftedgeMaskNameOUT = nullptr;
    std::function<void()> SoftedgeMaskNameChangeEvent;

    TQMX_SoftedgeMaskEditor_Preview* PaintBox_SoftedgeMask = nullptr;
    QComboBox* ComboBox_SoftedgeMaskName = nullptr;
    TQMXOpenDialog* OpenDialog_SoftedgeMask = nullptr;
    TQMXSaveDialog* SaveDialog_SoftedgeMask = nullptr;
    QComboBox* ComboBox_SoftedgeMaskType = nullptr;
    QPushButton* SpeedButton_Mode_RGBALinked = nullptr;
    QPushButton* SpeedButton_Mode_A = nullptr;
    QPushButton* SpeedButton_Mode_R = nullptr;
    QPushButton* SpeedButton_Mode_G = nullptr;
    QPushButton* SpeedButton_Mode_B = nullptr;
    QPushButton* Button_Select_Start = nullptr;
    QPushButton* Button_Select_End = nullptr;
    QCheckBox* CheckBox_AdditionalPoint_RelativeMovement = nullptr;

protected:
    void FillControls(TQMX_SoftedgeMaskConfiguration* C) override;
    // The autosave and "Exit" save under the mask's name.
    QString SaveName(const TQMX_SoftedgeMaskConfiguration* C) const override { return C->GetName(); }
    void ResetPoints() override;
    void PointsLoaded(TQMX_SoftedgeMaskConfiguration* C) override { C->SetIsDirty(true); }
    void LoadFromDone() override { FNameListFilled = false; }

private:
    void BindValueFields();
    void ModeClick(QPushButton* Button);
    void MaskTypeSelect(int Index);
    void SelectPoint(int Which);
    void SaveAsClick();
    void NameSelect(const QString& Name);
    // Edits Mask from now on: fill, the manager's change mark, the caller's
    // name, the head's mask of the assigned area, the change event.
    void SwitchTo(TQMX_SoftedgeMaskConfiguration* Mask);

    bool FNameListFilled = false;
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
