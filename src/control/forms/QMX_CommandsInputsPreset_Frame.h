#pragma once
// TFrame_QMX_CommandsInputsPreset: the editor of one inputs preset of the
// remote-command interpreter (control/QMX_RemoteCommand_InputsPreset.h): a
// name box to switch presets, the preset's inputs as rows (newest on top;
// command, input string, description), adding, removing and editing rows,
// picking commands from the command table, saving and deleting presets.
// Hosted by the device windows that match received text against a preset;
// the host answers OnPresetNameChanged by assigning the preset of that name.
// Rebuilds wait for the host's idle pass.

#include <QWidget>

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TQMX_RemoteCommand_CustomCommand;
class TQMX_RemoteCommand_Input;
class TQMX_RemoteCommand_InputsPreset;

class TFrame_QMX_CommandsInputsPreset : public QWidget {
    Q_OBJECT

public:
    explicit TFrame_QMX_CommandsInputsPreset(QWidget* AOwner = nullptr);
    ~TFrame_QMX_CommandsInputsPreset() override;

    TQMX_RemoteCommand_InputsPreset* Assigned_CommandsInputsPreset() const { return FAssigned_CommandsInputsPreset; }
    // Shows Value (not owned) and rebuilds the name list and the rows at once.
    void SetAssigned_CommandsInputsPreset(TQMX_RemoteCommand_InputsPreset* Value);

    // The name list and the rows are rebuilt at the next idle pass.
    void UpdateInputs();
    void IdleAction(QObject* Sender, int64_t IdleTime);
    // Saves a modified preset under its own name (before a switch, when the
    // host closes and at the frame's end).
    void SaveCurrentPresetIfModified();
    bool ChangedData() const { return FChangedData; }

    // What the controls do (also called by the tests).
    // "Save": the preset into the file of the name typed in the name box.
    void SavePreset();
    void AddInput();
    void DeleteInput();
    void MI_DeleteThisPresetClick();
    // The name box was left (Compare) or Enter / Tab was pressed.
    void PresetNameEntered(bool Compare);
    // A name was chosen from the name box's list.
    void PresetNameChosen(int Index);
    // Double click on a row.
    void ItemDoubleClicked(QTreeWidgetItem* Item, int Column);
    TQMX_RemoteCommand_Input* InputOf(QTreeWidgetItem* Item) const;

    // The host assigns the preset of that name (found or made).
    std::function<void(TFrame_QMX_CommandsInputsPreset* Sender, const QString& aPresetName)> OnPresetNameChanged;
    // Asked before "Delete this preset"; unset: nothing is deleted.
    std::function<bool(const QString& aPresetName)> OnAllowDeletion;
    // Picks a command for a row; unset: the interpreter's command selector
    // at the mouse (tests set their own choice).
    std::function<TQMX_RemoteCommand_CustomCommand*()> SelectCommand;

    QGroupBox* GroupBox_Manager = nullptr;
    QComboBox* ComboBox_PresetName = nullptr;
    QPushButton* BitBtn_Add = nullptr;
    QPushButton* BitBtn_Remove = nullptr;
    QPushButton* BitBtn_Save = nullptr;
    QCheckBox* CheckBox_EditInputs = nullptr;
    QCheckBox* CheckBox_ChangedData = nullptr;
    QTreeWidget* VirtualStringTree_InputsPreset = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void SetEditMode(bool On);
    void RefreshInputs();
    // Chooses a command for the row's input, then opens its command cell.
    void ChooseCommand(QTreeWidgetItem* Item);
    void FirePresetNameChanged(const QString& Name);

    TQMX_RemoteCommand_InputsPreset* FAssigned_CommandsInputsPreset = nullptr;
    bool FChangedData = false;
    bool NeedsUpdateInputPresets = false;
    bool NeedsUpdateInputCommands = false;
    bool NeedsRedrawInputs = true;
    int64_t mLastChangeTAG = -1;
    bool FFilling = false;
};
