#pragma once
// What the warp and the soft-edge mask editor frames share: the side
// column's controls both have (file row, editor view, selected line and
// inner point), the value fields bound to the configuration, the handlers of
// the editor view's controls, the Prev / Next / Delete state of the
// selection, the 100 ms autosave, "Load from...", the first half of "Save
// as..." and "Exit", and the form and modal run around the frame. Each frame
// builds its own column and adds what only it has.
//
// Main thread only.

#include "foundation/forms/Form_ZELDialog.h"
#include "multihead/QMX_SoftedgeMaskConfiguration.h"
#include "multihead/QMX_WarpConfiguration.h"
#include "multihead/forms/MultiheadEditor_Controls.h"
#include "multihead/forms/MultiheadEditor_Preview.h"
#include "multihead/forms/MultiheadEditor_ValueFields.h"

#include <QScopeGuard>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QPushButton;
class QSlider;
class QTimer;
class TMouseUpDownEdit;
class TQMXFileDialog;
class TQMXOpenDialog;
class TQMXSaveDialog;
struct TFileTypeDescr;

// What the frame asks of each kind of configuration.
template <class TConfig>
struct TMultiheadEditorKind;
template <>
struct TMultiheadEditorKind<TQMX_WarpConfiguration> {
    using TPoint = TQMX_WarpBezierPoint;
    static void DeleteSelected(TQMX_WarpConfiguration* C) { C->DeleteSelectedWarpPoint(); }
    static const TFileTypeDescr& FileType(const TQMX_WarpConfiguration* C) { return C->Ending(); }
};
template <>
struct TMultiheadEditorKind<TQMX_SoftedgeMaskConfiguration> {
    using TPoint = TQMX_SoftedgeMaskBezierPoint;
    static void DeleteSelected(TQMX_SoftedgeMaskConfiguration* C) { C->DeleteSelectedSoftedgeMaskPoint(); }
    static const TFileTypeDescr& FileType(const TQMX_SoftedgeMaskConfiguration*) { return SoftedgeMaskFileType; }
};

template <class TConfig>
class TMultiheadEditorFrame : public QWidget {
public:
    using TKind = TMultiheadEditorKind<TConfig>;
    using TPoint = typename TKind::TPoint;
    ~TMultiheadEditorFrame() override;

    int AssignedHeadID = 0;
    // Fills the controls from the configuration (a focused field keeps its text).
    void Fill();
    // Repaints the preview.
    void Paint();
    // Arms the autosave (a second edit while armed runs the timer step).
    void AfterEdit();
    // The autosave step: saves once 100 ms passed since the first unsaved
    // edit, unless the name list has the focus; updates Prev / Next /
    // Delete.
    void AutosaveStep();
    // "Exit": saves a dirty configuration.
    void ExitClick();
    // Number of saves the autosave made (for the editor's own checks).
    int AutosaveCount() const { return FAutosaveCount; }

    QPushButton* Button_Save = nullptr;
    QPushButton* Button_LoadFrom = nullptr;
    QPushButton* Button_ResetPoints = nullptr;
    QPushButton* Button_SaveAs = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_View_Zoom = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_View_XPos = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_View_YPos = nullptr;
    QCheckBox* CheckBox_Preview_EditorView = nullptr;
    QSlider* TrackBar_GridBrightness = nullptr;
    // The brightness of the head's picture in the preview.
    QSlider* TrackBar_ContentBrightness = nullptr;
    QPushButton* Button_EditorViewDefault = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ResolutionX = nullptr;
    QPushButton* Button_PrevPoint = nullptr;
    QPushButton* Button_NextPoint = nullptr;
    QPushButton* Button_DeleteSelectedPoint = nullptr;
    QGroupBox* GroupBox_SelectedLinePoint = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedPoint_PositionX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedPoint_PositionY = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedPoint_PositionZ = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_SelectedPoint_LineFactor = nullptr;
    QGroupBox* GroupBox_SelectedInnerPoint = nullptr;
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

protected:
    using TValueField = TMultiheadValueField<TConfig>;
    using TRenderingLock = TMultiheadEditorRenderingLock<TConfig>;

    TMultiheadEditorFrame(QWidget* Parent, const QString& Name);

    // The frame's own controls, filled under the rendering lock while
    // WithinAssignment holds (FillSharedControls fills the shared ones).
    virtual void FillControls(TConfig* C) = 0;
    // The name the autosave and "Exit" save under.
    virtual QString SaveName(const TConfig* C) const { return C->FileName(); }
    // "Reset" (after its question).
    virtual void ResetPoints() = 0;
    // "Load from..." read the points (before the preview is repainted).
    virtual void PointsLoaded(TConfig*) {}
    // "Load from..." ran (whether or not it loaded).
    virtual void LoadFromDone() {}

    // Puts Preview into Layout: a change it reports refills the controls and
    // counts a change of the manager.
    void AttachPreview(TQMX_EditorPreviewWidget* Preview, QHBoxLayout* Layout);
    // Edits Value from now on.
    void Assign(TConfig* Value);
    // The name group Caption: the name list Name in the row Label, then the
    // file row of What.
    QComboBox* NameGroup(TMultiheadEditorColumn& Col, const QString& Caption, const QString& Name, const QString& Label,
                         const QString& What, TQMXOpenDialog*& OpenDialog, TQMXSaveDialog*& SaveDialog);
    // The "Selected line-point" and "Selected inner-point" groups; Inner
    // adds rows to the inner group before its value rows. The line group's
    // form.
    QFormLayout* PointGroups(TMultiheadEditorColumn& Col,
                             const std::function<void(QGroupBox*, QFormLayout*)>& Inner = {});
    // The editor view's, the inner point's and the line point's Y and Z
    // value fields (the frame adds its own X and line factor fields).
    void BindSharedValueFields();
    void AddPointField(TMouseUpDownEdit* Edit, TPoint* (*Select)(TConfig*), float TPoint::*Field);
    void AddVectorField(TMouseUpDownEdit* Edit, TPoint* (*Select)(TConfig*), TD3DXVECTOR3 TPoint::*Field,
                        float TD3DXVECTOR3::*Axis);
    static TPoint* SelectedLinePoint(TConfig* C);
    static TPoint* SelectedInnerPoint(TConfig* C);
    // The value fields, the editor view's controls, "Save", "Reset", the
    // Prev / Next / Delete row (Prev and Next step by SelectPoint(Prev) and
    // SelectPoint(Next)) and the autosave timer.
    void ConnectSharedHandlers(const std::function<void(bool Next)>& Step);
    // The shared controls of FillControls.
    void FillSharedControls(TConfig* C);
    static void SetText(QLineEdit* Edit, const QString& Text);
    void ValueFieldChanged(TMouseUpDownEdit* Edit);
    void DeleteSelectedPoint();
    // Runs Change on the configuration under the rendering lock; false (and
    // nothing run) when the lock was refused.
    template <class F>
    bool Locked(F Change) {
        TRenderingLock Lock(FConfiguration, 10000);
        if (!Lock.Granted()) return false;
        Change(FConfiguration);
        return true;
    }
    // The reset question; No is the default: a question nobody answers
    // changes nothing.
    static bool AskReset(const QString& Text);
    // Counts a change of the configuration's manager.
    static void ChangedTag(TConfig* C);
    // Prepares a file dialog for the configuration's file type, folder and file.
    void PrepareFileDialog(TQMXFileDialog* Dialog) const;
    // "Load from...": reads another file's points; the configuration keeps
    // its own file.
    void LoadFrom(TQMXOpenDialog* Dialog);
    // "Save as...": saves a dirty configuration, then a copy where the user
    // chooses. The copy's file, empty when none was written.
    QString SaveCopy(TQMXSaveDialog* Dialog);
    // Whether File lies in Folder.
    static bool InFolder(const QString& File, const QString& Folder);

    TConfig* FConfiguration = nullptr;
    TQMX_EditorPreviewWidget* FPreview = nullptr;
    // The name list: while it has the focus the autosave waits.
    QComboBox* FNameBox = nullptr;
    std::vector<TValueField> FValueFields;
    int64_t NeedsSavingTimer = 0;
    bool WithinAssignment = false;
    int FAutosaveCount = 0;
};

extern template class TMultiheadEditorFrame<TQMX_WarpConfiguration>;
extern template class TMultiheadEditorFrame<TQMX_SoftedgeMaskConfiguration>;

// The form around an editor frame: the frame at least 797 x 572 in a 1040 x
// 800 dialog; "Exit" runs ExitClick and closes the dialog with OK.
void MultiheadEditorFormLayout(TFormZELDialog* Form, QWidget* Frame, QPushButton* Exit,
                               const std::function<void()>& ExitClick);

// Shows an editor form modally: Open points to it while it is shown; Run
// sets it up, shows it and answers. An exception is logged under What and
// answers false.
template <class TForm, class FRun>
bool MultiheadExecuteEditor(TForm*& Open, const QString& What, FRun Run) {
    try {
        TForm Form;
        Open = &Form;
        const auto Clear = qScopeGuard([&Open] { Open = nullptr; });
        return Run(Form);
    } catch (const std::exception& E) {
        MultiheadEditorLog(What + QStringLiteral(": ") + QString::fromUtf8(E.what()));
        return false;
    }
}
