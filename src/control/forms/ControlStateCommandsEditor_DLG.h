#pragma once
// The editor of control-state commands: the state the web server shows to
// browser clients while the play position lies in the command (channel,
// state ID with its colour, the command text). Each group has its
// "selected" box that sends it to every selected control-state command too.

#include "control/Control_Command.h"
#include "editors/CustomCommandEditor_DLG.h"

class QGroupBox;
class QPlainTextEdit;
class QSpinBox;
class TFrame_ZEL_ColorBox;

// The nesting count of filling the control-state form.
bool IsControlStateEditorFormUpdating();

class TControlStateCommandsCommandEditor : public TCustomCommandEditor {
public:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    // Only control-state commands.
    void Execute(TCustomCommand* ACommand) override;
    void UpdateFormFromCommand() override;
    void UpdateCommandFromForm(TCustomCommand* ACommand) override;
};

class TForm_ControlStateCommandsCommandEditor_DLG : public TForm_CustomCommandEditor {
    Q_OBJECT

public:
    explicit TForm_ControlStateCommandsCommandEditor_DLG(QWidget* AOwner = nullptr);

    QWidget* TabSheet_ZELWevCommands = nullptr;
    QGroupBox* GroupBox_Channel = nullptr;
    QSpinBox* SpinEdit_ChannelNr = nullptr;
    QCheckBox* CheckBox_Selected_ControlState_Channel = nullptr;
    QGroupBox* GroupBox_ControlState_ID_Color = nullptr;
    QLineEdit* Edit_ControlState_ID = nullptr;
    TFrame_ZEL_ColorBox* Frame_ZEL_ColorBox_ControlState_Color = nullptr;
    QCheckBox* CheckBox_Selected_ControlState_Identification = nullptr;
    QGroupBox* GroupBox_ControlState_Command = nullptr;
    QPlainTextEdit* Memo_ControlState_Command = nullptr;
    QCheckBox* CheckBox_Selected_ControlState_Command = nullptr;
};
