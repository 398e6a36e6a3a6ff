#pragma once
// The editor of control commands: the base command editor with the control
// command's own parameters (channel, ID and its colour, the web-client
// command, the forward and backward actions with their targets, the command
// run on a jump here, the continue and goto-from options, the screen freeze).
// Each parameter group has its "selected" box that sends it to every selected
// control command too. One editor object, ControlCommandEditor, owned by
// src/app; the main window's edit action and the control-track commander
// open it.

#include "control/Control_Command.h"
#include "editors/CustomCommandEditor_DLG.h"

#include <functional>

class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class QSpinBox;
class TFrame_ZEL_ColorBox;
class TMouseUpDownEdit;
class TQMX_RemoteCommand_CustomCommand;

// The nesting count of filling the control command form (the form's change
// handlers do nothing while it is above 0).
bool IsControlCommandEditorFormUpdating();

// The colour as the undo description names it: its constant's name
// ("clNone", "clRed") or "$" and eight hexadecimal digits.
QString ControlCommandEditorColorName(TControlColor Color);
// The undo description's text of a memo: whole below 11 characters, else its
// first 7 followed by "..."; with the closing "]".
QString ControlCommandEditorShortText(const QString& Text);

class TControlCommandEditor : public TCustomCommandEditor {
public:
    TForm_CustomCommandEditor* CreateEditorForm(QWidget* Owner) override;
    void UpdateFormFromCommand() override;
    void UpdateCommandFromForm(TCustomCommand* ACommand) override;
};

// The one editor object (an observer of the object src/app owns).
extern TControlCommandEditor* ControlCommandEditor;

class TForm_ControlCommandEditor : public TForm_CustomCommandEditor {
    Q_OBJECT

public:
    explicit TForm_ControlCommandEditor(QWidget* AOwner = nullptr);

    void Alles_Anzeigen(QObject* Sender) override;

    // A remote command into a command memo (double click): the chosen
    // command's string alone into an empty memo, else on a new line.
    void InsertRemoteCommandToEditText(QPlainTextEdit* Memo);
    // Picks the remote command; unset: the interpreter's selector at the
    // mouse (tests set their own choice).
    std::function<TQMX_RemoteCommand_CustomCommand*()> SelectCommand;
    // A double click on the memo inserts a remote command.
    bool InsertsRemoteCommand(QPlainTextEdit* Memo) const;

    // Top panel.
    QGroupBox* GroupBox_Channel = nullptr;
    QSpinBox* SpinEdit_ChannelNr = nullptr;
    QCheckBox* CheckBox_Selected_Channel = nullptr;
    QGroupBox* GroupBox_ID = nullptr;
    QLineEdit* Edit_ID = nullptr;
    TFrame_ZEL_ColorBox* Frame_ZEL_ColorBox_ID_Color = nullptr;
    QCheckBox* CheckBox_Selected_ID = nullptr;
    // "ZEL Web".
    QWidget* TabSheet_WebClient = nullptr;
    QPlainTextEdit* scMemo_WebClientCommand = nullptr;
    QCheckBox* CheckBox_Selected_WebClientCommand = nullptr;
    // "Freeze screen".
    QWidget* TabSheet_FreezeScreen = nullptr;
    QComboBox* ComboBox_FreezeScreen_Enabled = nullptr;
    QSpinBox* SpinEdit_FreezeScreen_StandTime = nullptr;
    QSpinBox* SpinEdit_FreezeScreen_FadeTime = nullptr;
    QComboBox* ComboBox_FreezeScreen_Mode = nullptr;
    QCheckBox* CheckBox_Selected_FreezeScreen_Enabled = nullptr;
    QCheckBox* CheckBox_Selected_FreezeScreen_StandTime = nullptr;
    QCheckBox* CheckBox_Selected_FreezeScreen_FadeTime = nullptr;
    QCheckBox* CheckBox_Selected_FreezeScreen_Mode = nullptr;
    // Passing forwards and backwards.
    QWidget* TabSheet_OnLocatorPassing_Vorwards = nullptr;
    QComboBox* ComboBox_Action_Vorwards = nullptr;
    QGroupBox* GroupBox_GotoID_Vorwards = nullptr;
    QPlainTextEdit* scMemo_GotoID_Vorwards = nullptr;
    QCheckBox* CheckBox_Selected_Action_Vorwards = nullptr;
    QCheckBox* CheckBox_Selected_GotoID_Vorwards = nullptr;
    QWidget* TabSheet_OnLocatorPassing_Backwards = nullptr;
    QComboBox* ComboBox_Action_Backwards = nullptr;
    QGroupBox* GroupBox_GotoID_Backwards = nullptr;
    QPlainTextEdit* scMemo_GotoID_Backwards = nullptr;
    QCheckBox* CheckBox_Selected_Action_Backwards = nullptr;
    QCheckBox* CheckBox_Selected_GotoID_Backwards = nullptr;
    // Jump here.
    QWidget* TabSheet_OnGotoHere = nullptr;
    QPlainTextEdit* scMemo_OnJumpHereExecuteCommand = nullptr;
    QCheckBox* CheckBox_Selected_OnJumpHereExecuteCommand = nullptr;
    // Continue and goto from here.
    QWidget* TabSheet_OnContinue = nullptr;
    QCheckBox* CheckBox_OnContinue_SyncToVideoEnd = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_OnContinue_SyncToVideoEnd_Address = nullptr;
    QCheckBox* CheckBox_OnContinue_WaitUntilReady = nullptr;
    QCheckBox* CheckBox_Selected_OnContinueFromHere = nullptr;
    QCheckBox* CheckBox_OnGotoFromHere_SyncToLoopingVideoEnd = nullptr;
    TMouseUpDownEdit* MouseUpDownEdit_OnGotoFromHere_SyncToLoopingVideoEnd_Address = nullptr;
    QCheckBox* CheckBox_Selected_OnJumpFromHere = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ComboBox_Action_VorwardsBackwardsChange();
    void SpinEdit_FreezeScreen_FadeTimeChange(QSpinBox* Sender);

    bool FInsertVorwards = false;
    bool FInsertBackwards = false;
};
