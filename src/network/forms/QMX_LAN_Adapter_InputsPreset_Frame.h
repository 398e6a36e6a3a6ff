#pragma once
// The inputs-preset part of an adapter page: chooses the adapter's preset by
// name, lists its inputs (command, input string, description), adds, removes
// and edits them, runs an input's command by double click, saves, imports
// and deletes presets. Refreshed in its idle pass.

#include <QWidget>

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TQMX_LAN_Adapter_Device;
class TQMX_RemoteCommand_CustomCommand;

class TFrame_LAN_Adapter_InputsPreset : public QWidget {
    Q_OBJECT

public:
    explicit TFrame_LAN_Adapter_InputsPreset(QWidget* AOwner = nullptr);
    ~TFrame_LAN_Adapter_InputsPreset() override;

    TQMX_LAN_Adapter_Device* Assigned_LAN_AdapterDevice() const { return FAssigned_LAN_AdapterDevice; }
    void SetAssigned_LAN_AdapterDevice(TQMX_LAN_Adapter_Device* Value);

    void IdleAction(QObject* Sender, int64_t IdleTime);
    void UpdateAll();
    void UpdatePresetsList() { NeedsUpdateInputPresets = true; }
    void UpdateInputs() { NeedsUpdateInputs = true; }
    void SaveCurrentPresetIfModified();
    bool ChangedData() const { return FChangedData; }

    // What the controls do (also called by the tests).
    void SavePreset();
    void AddInput();
    void DeleteInput();
    void DeletePreset();
    void ImportPreset(const QString& FileName);
    // The name box was left or an entry chosen; Compare: only a name that
    // differs from the adapter's preset switches it.
    void PresetNameChosen(bool Compare);
    void ExecuteItem(QTreeWidgetItem* Item, int Column);
    // Picks a command for an entry in edit mode; unset: the interpreter's
    // command selector at the mouse (tests set their own choice).
    std::function<TQMX_RemoteCommand_CustomCommand*()> SelectCommand;

    QGroupBox* GroupBox_LAN_Adapter_Inputs_Manager = nullptr;
    QComboBox* ComboBox_PresetName = nullptr;
    QPushButton* BitBtn_Add = nullptr;
    QPushButton* BitBtn_Remove = nullptr;
    QCheckBox* CheckBox_EditInputs = nullptr;
    QPushButton* BitBtn_Save = nullptr;
    QCheckBox* CheckBox_ChangedData = nullptr;
    QTreeWidget* VirtualStringTree_InputsPreset = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void SetEditMode(bool On);
    void Refresh();

    TQMX_LAN_Adapter_Device* FAssigned_LAN_AdapterDevice = nullptr;
    bool FChangedData = false;
    bool NeedsUpdateInputs = true;
    bool NeedsUpdateInputPresets = true;
    bool FFilling = false;
};
