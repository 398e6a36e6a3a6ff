#pragma once
// Inputs presets: named lists that turn text received from a device (a
// projector connection, a TCP/IP window) into remote commands. One file per
// preset in the inputs-preset folder; the list of loaded presets belongs to
// the interpreter's side of the program and loads them on first request.

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TQMX_RemoteCommands_Manager;

class TQMX_RemoteCommand_Input {
public:
    const QString& OutputCommandName() const { return FOutputCommandName; }
    const QString& InputString() const { return FInputString; }
    const QString& OutputCommand() const { return FOutputCommand; }
    void SetOutputCommandName(const QString& V) { FOutputCommandName = V; }
    void SetInputString(const QString& V) { FInputString = V; }
    void SetOutputCommand(const QString& V) { FOutputCommand = V; }

private:
    QString FOutputCommandName;
    QString FInputString;
    QString FOutputCommand;
};

class TSectionItemDatei;

// The inputs of a preset and their file form (the count in "Globals", one
// "Input_<n>" section per input), shared by the remote-command and the
// network adapters' inputs presets.
class TQMX_InputsPresetInputs {
public:
    virtual ~TQMX_InputsPresetInputs() = default;

    int InputsCount() const { return int(FInputs.size()); }
    void SetInputsCount(int Value);
    TQMX_RemoteCommand_Input* Inputs(int Index) const;
    TQMX_RemoteCommand_Input* AddInput();
    bool DeleteInput(int Nr);
    bool DeleteInput(TQMX_RemoteCommand_Input*& Input);

protected:
    void CopyInputsFrom(const TQMX_InputsPresetInputs& From);
    // Reads the inputs of the preset file FileName when it exists; writes
    // them into FileName (its folder made first).
    void ReadInputsFile(const QString& FileName);
    bool WriteInputsFile(const QString& FileName) const;
    // The file of a preset name in Folder with Ending: the name only, so a
    // folder or ".." in it never leads out of Folder.
    static QString PresetFileNameIn(const QString& Folder, const QString& Ending, const QString& PresetName);
    // The list changed (an input added or deleted).
    virtual void InputsChanged() {}

    std::vector<std::unique_ptr<TQMX_RemoteCommand_Input>> FInputs;
};

class TQMX_RemoteCommand_InputsPreset : public TQMX_InputsPresetInputs {
public:
    TQMX_RemoteCommand_InputsPreset(TQMX_RemoteCommands_Manager* AssignedManager, const QString& aPresetName);

    TQMX_RemoteCommands_Manager* AssignedManager() const { return FAssignedManager; }
    const QString& PresetName() const { return FPresetName; }
    void SetPresetName(const QString& Value);
    uint32_t LastChangeTAG() const { return FLastChangeTAG; }
    uint32_t IncLastChangeTAG() { return ++FLastChangeTAG; }

    void LoadFromPreset(const TQMX_RemoteCommand_InputsPreset* aPreset);
    // FileName is a preset name (empty: this preset's own); any folder in it
    // is dropped, so a preset file always lies in the inputs-preset folder.
    void LoadFromFile(const QString& FileName = QString());
    bool SaveToFile(const QString& FileName = QString());
    // The file of a preset name.
    static QString PresetFileName(const QString& PresetName);

    // Appends the received text (without CR and LF) to CurrentInputString;
    // the first input whose string equals it (case ignored) executes its
    // command. True when an input triggered.
    bool ProcessInputData(QString& LastProcessedInputString, QString& CurrentInputString, QString& Data,
                          bool RemoveCRFL);

private:
    void InputsChanged() override { IncLastChangeTAG(); }

    TQMX_RemoteCommands_Manager* FAssignedManager;
    QString FPresetName;
    uint32_t FLastChangeTAG = 0;
};

// The loaded presets, in the order they were added.
class TQMX_RemoteCommand_InputPresets {
public:
    explicit TQMX_RemoteCommand_InputPresets(TQMX_RemoteCommands_Manager* Manager) : FManager(Manager) {}
    TQMX_RemoteCommand_InputsPreset* FindOrAddInputPreset(
        const QString& PresetName, bool CanCreate,
        const TQMX_RemoteCommand_InputsPreset* OnNewPresetLoadFromThisPreset);
    TQMX_RemoteCommand_InputsPreset* AddInputPreset();
    bool DeleteInputPreset(const QString& PresetName);
    TQMX_RemoteCommand_InputsPreset* GetInputPreset(int Index) const;
    int InputPresetsCount() const { return int(FInputPresets.size()); }

private:
    TQMX_RemoteCommand_InputsPreset* find(const QString& Name) const;
    TQMX_RemoteCommands_Manager* FManager;
    std::vector<std::unique_ptr<TQMX_RemoteCommand_InputsPreset>> FInputPresets;
};
