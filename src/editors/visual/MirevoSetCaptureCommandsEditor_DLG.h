#pragma once
// The editor of the global track's capture-commands command: its list of
// capture-input rules (each filters the blobs of the motion-capture input,
// triggers commands and maps input values onto an object's parameters), the
// number of variables and whether they are zeroed on activation. One element
// frame per rule below a head row; rules are added and deleted at the next
// transfer pass.

#include "editors/CustomCommandEditor_DLG.h"

#include <QWidget>

#include <vector>

class QComboBox;
class QGroupBox;
class QMenu;
class QVBoxLayout;
class TMouseUpDownEdit;
class TQMX_CaptureInputCommand;
class TQMX_CaptureInputCommandList;
class TForm_MirevoSetCaptureCommandsCommandEditor;

// The nesting count of filling the capture-commands form.
bool IsSetCaptureCommandsFormUpdating();

// One rule.
class TFrame_MirevoSetCaptureCommands_ElementEditor : public QWidget {
public:
    explicit TFrame_MirevoSetCaptureCommands_ElementEditor(QWidget* Parent = nullptr);

    void AssignElement(int Nr, TQMX_CaptureInputCommand* Element);
    // The controls -> the rule; false (and a log line) on a failure.
    bool Element_DoUpdate();
    // Reading clears it.
    bool TakeContentChanged();
    void Element_SetNeedsUpdate() { FContentChanged = true; }
    // A remote command chosen from the selector is appended to Edit.
    void Edit_Trigger_ExecuteCommandsDblClick(QLineEdit* Edit);

    TQMX_CaptureInputCommand* Assigned_Element = nullptr;
    bool FMarkedForDeletion = false;

    QGroupBox* GroupBox_ElementContent = nullptr;
    QMenu* PopupMenu_Element = nullptr;
    QAction* MI_PopupCaption = nullptr;
    QAction* MI_Deletethiselement = nullptr;
    QCheckBox* CheckBox_Selected_Element = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_ID = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Position_X = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Position_Y = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Position_Radius_X = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Position_Radius_Y = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MinSize_X = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MinSize_Y = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaxSize_X = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaxSize_Y = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MinPixels = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MaxPixels = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Lifetime = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Input_AreaMin_x = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Input_AreaMin_y = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Input_AreaMax_x = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Input_AreaMax_y = nullptr;
    QCheckBox* CheckBox_Reassignable = nullptr;
    QCheckBox* CheckBox_IgnoreInputAge = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Command_Address = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Command_InputVarToAdd = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Command_InputVarMax = nullptr;
    QComboBox* ComboBox_Command_InputVarOp = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Command_ResultVar = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Command_ResultVarToAdd = nullptr;
    QCheckBox* CheckBox_Trigger = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Trigger_Offset = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_Trigger_ReTriggerDelay = nullptr;
    QCheckBox* CheckBox_StopTrigger = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StopTrigger_Delay = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_StopTrigger_FadeOut = nullptr;
    QLineEdit* Edit_Trigger_ExecuteCommands = nullptr;
    QLineEdit* Edit_Trigger_ExecuteCommandsAtLifeEnd = nullptr;
    QComboBox* ComboBox_MotionInputCommandType = nullptr;
    QComboBox* ComboBox_InteractivityValueCalcType = nullptr;
    QComboBox* ComboBox_MotionOutputCommandType = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MotionCommandOffsetMS = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MotionOffsetX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MotionOffsetY = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MotionFactorX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MotionFactorY = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MotionFactorOffsetX = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_MotionFactorOffsetY = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    bool FContentChanged = false;
};

class TMirevoGlobalSetCaptureCommandsCommand;
class TForm_MirevoSetCaptureCommandsCommandEditor;

class TMirevoSetCaptureCommandsCommandEditor
    : public TCommandEditorOf<TCustomCommandEditor, TMirevoGlobalSetCaptureCommandsCommand,
                              TForm_MirevoSetCaptureCommandsCommandEditor> {
public:
    void UpdateFormFromCommand() override;
    void UpdateCommandFromForm(TCustomCommand* ACommand) override;
};

class TForm_MirevoSetCaptureCommandsCommandEditor : public TForm_CustomCommandEditor {
    Q_OBJECT

public:
    explicit TForm_MirevoSetCaptureCommandsCommandEditor(QWidget* AOwner = nullptr);
    ~TForm_MirevoSetCaptureCommandsCommandEditor() override;

    void ResetEditFlags() override;
    // One frame per rule of the assigned list, in list order.
    void RebuildElementFrames();
    void MouseUpDownEdit_NumVariablesExit();
    void Button_ResetDynamicDataClick();
    void Button_ZeroClick();

    QWidget* TabSheet_SetCaptureCommandsList = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_NumVariables = nullptr;
    QPushButton* Button_Add_Element = nullptr;
    QPushButton* Button_ResetDynamicData = nullptr;
    QCheckBox* CheckBox_ZEROVarsOnActivation = nullptr;
    QPushButton* Button_Zero = nullptr;
    QWidget* QMX_TransparentPanel_SetCaptureCommandsList_FramesParent = nullptr;

    TQMX_CaptureInputCommandList* Assigned_CaptureInputCommandList = nullptr;
    std::vector<TFrame_MirevoSetCaptureCommands_ElementEditor*> CaptureInputCommandsFrames;
    int NextInteractivityFrameNameNr = 0;
    bool AddElementCommandTriggered = false;
    // The variable count and zero flag the transfer writes (the "Tag" of
    // their controls).
    int NumVariables_Tag = 0;
    bool ZEROVarsOnActivation_Tag = false;

private:
    QVBoxLayout* FFramesLayout = nullptr;
};
