#pragma once
// The editor of one input string of a network I/O adapter's inputs preset:
// typed, or recorded from the adapter ("Record" ticked: the lines the adapter
// sends when the input fires are taken over). While the dialog is open the
// adapter does not act on its inputs and its read event belongs to the
// dialog (recording) or to nobody; both are restored afterwards.

#include "control/QMX_LAN_Adapter_Manager.h"
#include "foundation/forms/Form_ZELDialog.h"

class QCheckBox;
class QPlainTextEdit;
class QPushButton;

class TForm_LAN_Adapter_InputEditor_Dialog : public TForm_ZuzezuvoDLG {
    Q_OBJECT

public:
    explicit TForm_LAN_Adapter_InputEditor_Dialog(QWidget* AOwner = nullptr);

    TQMX_LAN_Adapter_Device* Assigned_LAN_Adapter_Device() const { return FAssigned_LAN_Adapter_Device; }
    void SetAssigned_LAN_Adapter_Device(TQMX_LAN_Adapter_Device* Value) { FAssigned_LAN_Adapter_Device = Value; }

    // A line received from the adapter while recording.
    void RecordAdapterInput(TQMX_LAN_Adapter_Device* Sender, const QString& Data);
    // The memo lost the focus: trailing empty lines are cut.
    void Memo_InputStringExit();

    QPlainTextEdit* Memo_InputString = nullptr;
    QCheckBox* CheckBox_Edit = nullptr;
    QCheckBox* CheckBox_Record = nullptr;
    QPushButton* Button_Clear = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    // The memo's read-only state and the adapter's read event follow the boxes.
    void ApplyEditRecord();

    TQMX_LAN_Adapter_Device* FAssigned_LAN_Adapter_Device = nullptr;
};

class TLAN_Adapter_InputEditor_Dialog {
public:
    // Edits AssignedInput's input string with the adapter Device; true when
    // the user chose OK (the string is then stored without carriage
    // returns). A call made while one runs answers false.
    bool Execute(TQMX_LAN_Adapter_Device* Assigned_LAN_Adapter_Device, TQMX_LAN_Adapter_Input* AssignedInput);

private:
    bool FRekursion = false;
};
