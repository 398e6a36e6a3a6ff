/*
 * Matches text received from devices against the inputs of a preset and runs the remote command of
 * the input that fits, and keeps presets as files. A preset gathers incoming pieces in a string
 * owned by its caller until the whole equals an input string, then hands that input's command to
 * the remote commands manager. The list of loaded presets finds a preset by name, reads the preset
 * folder when the name is not loaded yet and can make a new one. The objects own their inputs and
 * presets, so a pointer handed out lasts until that entry is deleted.
 */
#include "control/QMX_RemoteCommand_InputsPreset.h"

#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "project/Datei_SectionItem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {
// Stands in for an empty name in SetPresetName and FindOrAddInputPreset alike, so a request with
// an empty name finds the preset that was created with one.
const QString cUnnamed = QStringLiteral("unnamed preset");

// Works on its own copy, so the caller's text keeps its line breaks.
QString WithoutLineBreaks(QString S) {
    S.remove(QLatin1Char('\r'));
    S.remove(QLatin1Char('\n'));
    return S;
}
}  // namespace

TQMX_RemoteCommand_InputsPreset::TQMX_RemoteCommand_InputsPreset(TQMX_RemoteCommands_Manager* AssignedManager,
                                                                 const QString& aPresetName)
    : FAssignedManager(AssignedManager) {
    SetPresetName(aPresetName);
}

// Changes the name in memory only; no file is renamed or written. The change tag rises even when
// the name stays the same.
void TQMX_RemoteCommand_InputsPreset::SetPresetName(const QString& Value) {
    FPresetName = Value.isEmpty() ? cUnnamed : Value;
    IncLastChangeTAG();
}

// ---------------------------------------------------------------------------
// The inputs and their file
// ---------------------------------------------------------------------------

TQMX_RemoteCommand_Input* TQMX_InputsPresetInputs::Inputs(int Index) const {
    return Index >= 0 && Index < InputsCount() ? FInputs[size_t(Index)].get() : nullptr;
}

// All three texts of a new input get the same placeholder, numbered from 1: the third input of a
// preset becomes "unassigned (3)". The returned pointer stays valid when more inputs are added,
// because the vector moves only the owning pointers, not the inputs.
TQMX_RemoteCommand_Input* TQMX_InputsPresetInputs::AddInput() {
    auto input = std::make_unique<TQMX_RemoteCommand_Input>();
    const QString text = QStringLiteral("unassigned (%1)").arg(FInputs.size() + 1);
    input->SetOutputCommandName(text);
    input->SetInputString(text);
    input->SetOutputCommand(text);
    FInputs.push_back(std::move(input));
    InputsChanged();
    return FInputs.back().get();
}

bool TQMX_InputsPresetInputs::DeleteInput(int Nr) {
    if (Nr < 0 || Nr >= InputsCount()) return false;
    FInputs.erase(FInputs.begin() + Nr);
    InputsChanged();
    return true;
}

// Takes the caller's pointer by reference and clears it, since the input it named is gone. A
// pointer that is not in this preset is left as it was and gives false.
bool TQMX_InputsPresetInputs::DeleteInput(TQMX_RemoteCommand_Input*& Input) {
    for (int i = 0; i < InputsCount(); ++i)
        if (FInputs[size_t(i)].get() == Input) {
            DeleteInput(i);
            Input = nullptr;
            return true;
        }
    return false;
}

// Shrinks from the end, so the first inputs keep their texts, and grows with placeholder inputs.
// InputsChanged runs once for each input added or removed; a negative count changes nothing.
void TQMX_InputsPresetInputs::SetInputsCount(int Value) {
    if (Value < 0) return;
    while (InputsCount() > Value) DeleteInput(InputsCount() - 1);
    while (InputsCount() < Value) AddInput();
}

// Brings the count in line first, so both lookups in the loop find an input. The input objects
// already here are reused and only their texts replaced.
void TQMX_InputsPresetInputs::CopyInputsFrom(const TQMX_InputsPresetInputs& From) {
    if (&From == this) return;
    SetInputsCount(From.InputsCount());
    for (int i = 0; i < InputsCount(); ++i) {
        const TQMX_RemoteCommand_Input* from = From.Inputs(i);
        TQMX_RemoteCommand_Input* to = Inputs(i);
        to->SetOutputCommandName(from->OutputCommandName());
        to->SetInputString(from->InputString());
        to->SetOutputCommand(from->OutputCommand());
    }
}

// Keeps the last path part and swaps its extension for Ending: "show/Main.v2" becomes "Main" plus
// Ending. A name that already has Ending, in any case, stays as it is.
QString TQMX_InputsPresetInputs::PresetFileNameIn(const QString& Folder, const QString& Ending,
                                                  const QString& PresetName) {
    // QFileInfo splits at forward slashes; outside Windows a path with backslashes would otherwise
    // pass as one long name.
    QString name = QFileInfo(QString(PresetName).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    if (!name.endsWith(Ending, Qt::CaseInsensitive)) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        // A dot at position 0 starts the name and is no extension, so ".abc" is kept and Ending
        // appended.
        if (dot > 0) name.truncate(dot);
        name += Ending;
    }
    return QDir(Folder).filePath(name);
}

// Overwrites the inputs with those of the file. Whatever the file lacks keeps its present value,
// and without a readable file the preset stays unchanged.
void TQMX_InputsPresetInputs::ReadInputsFile(const QString& FileName) {
    TSectionItemDatei file;
    file.SetDateiName(FileName);
    if (!QFileInfo(file.DateiName()).isFile() || !file.PrepareReading()) return;
    // Each input of a written file takes more than cMinInputBytes: a count
    // the file cannot hold (a damaged file) is cut to what it can.
    constexpr int64_t cMinInputBytes = 40, cInputsAnyFileMayName = 64;
    const int64_t stored = file.ReadInteger(QStringLiteral("Globals"), QStringLiteral("InputsCount"), InputsCount());
    // A file of 8000 bytes can hold 8000 / 40 = 200 inputs, so a stored count of 5000 is cut to
    // 200. For 1000 bytes the quotient is 25 and the floor of 64 applies.
    const int64_t holdable = std::max<int64_t>(cInputsAnyFileMayName, QFileInfo(FileName).size() / cMinInputBytes);
    if (stored > holdable)
        GlobalApplicationHintText(QStringLiteral("Inputs preset [") + FileName + QStringLiteral("]: InputsCount ") +
                                      QString::number(stored) + QStringLiteral(" exceeds the file; ") +
                                      QString::number(holdable) + QStringLiteral(" inputs are read"),
                                  true, QStringLiteral("Inputs preset"));
    // The cut is made in 64 bits, before the value is narrowed to int. SetInputsCount ignores a
    // negative stored count, and the present number of inputs is then read.
    SetInputsCount(int(std::min(stored, holdable)));
    for (int i = 0; i < InputsCount(); ++i) {
        TQMX_RemoteCommand_Input* in = Inputs(i);
        const QString section = QStringLiteral("Input_%1").arg(i);
        in->SetOutputCommandName(
            file.ReadString(section, QStringLiteral("OutputCommandName"), in->OutputCommandName()));
        in->SetInputString(file.ReadString(section, QStringLiteral("InputString"), in->InputString()));
        in->SetOutputCommand(file.ReadString(section, QStringLiteral("OutputCommand"), in->OutputCommand()));
    }
    file.ResetMode();
}

// Section names count from 0, as ReadInputsFile expects; both methods must keep the same keys.
// Success is what ResetMode reports after the last write.
bool TQMX_InputsPresetInputs::WriteInputsFile(const QString& FileName) const {
    QDir().mkpath(QFileInfo(FileName).path());
    TSectionItemDatei file;
    file.SetDateiName(FileName);
    if (!file.PrepareWriting()) return false;
    file.WriteInteger(QStringLiteral("Globals"), QStringLiteral("InputsCount"), InputsCount());
    for (int i = 0; i < InputsCount(); ++i) {
        const TQMX_RemoteCommand_Input* in = Inputs(i);
        const QString section = QStringLiteral("Input_%1").arg(i);
        file.WriteString(section, QStringLiteral("OutputCommandName"), in->OutputCommandName());
        file.WriteString(section, QStringLiteral("InputString"), in->InputString());
        file.WriteString(section, QStringLiteral("OutputCommand"), in->OutputCommand());
    }
    return file.ResetMode();
}

// ---------------------------------------------------------------------------
// Remote-command inputs preset
// ---------------------------------------------------------------------------

void TQMX_RemoteCommand_InputsPreset::LoadFromPreset(const TQMX_RemoteCommand_InputsPreset* aPreset) {
    if (aPreset) CopyInputsFrom(*aPreset);
}

QString TQMX_RemoteCommand_InputsPreset::PresetFileName(const QString& PresetName) {
    return PresetFileNameIn(Path_Presets_Input, CommandInputPresetFileType.Ending, PresetName);
}

void TQMX_RemoteCommand_InputsPreset::LoadFromFile(const QString& FileName) {
    ReadInputsFile(PresetFileName(FileName.isEmpty() ? FPresetName : FileName));
}

// A given name becomes the preset's own before the file is written, also when writing then fails.
// The file of the former name stays where it is.
bool TQMX_RemoteCommand_InputsPreset::SaveToFile(const QString& FileName) {
    if (!FileName.isEmpty()) SetPresetName(FileName);
    return WriteInputsFile(PresetFileName(FPresetName));
}

// Text may arrive in pieces: after "AB" and then "c" the collected string is "ABc" and triggers an
// input "abc". The whole collected string must be equal, so text left over from earlier pieces
// prevents a match until it is cleared.
bool TQMX_RemoteCommand_InputsPreset::ProcessInputData(QString& LastProcessedInputString, QString& CurrentInputString,
                                                       QString& Data, bool RemoveCRFL) {
    if (!FAssignedManager) return false;
    // Empty data serves as a reset: the caller drops a half-collected string this way.
    if (Data.isEmpty()) {
        CurrentInputString.clear();
        return false;
    }
    const QString cleaned = WithoutLineBreaks(Data);
    // Changes the caller's text as well, whether or not an input matches.
    if (RemoveCRFL) Data = cleaned;
    CurrentInputString += cleaned;
    for (const auto& input : FInputs) {
        // The collected text has no line breaks, so an input string that contains some could not
        // match without the same cleaning. An input left with no text is skipped.
        const QString wanted = WithoutLineBreaks(input->InputString());
        if (wanted.isEmpty() || wanted.compare(CurrentInputString, Qt::CaseInsensitive) != 0) continue;
        bool repeatable = false;
        // Text from a device is outside input: it runs as a network command.
        FAssignedManager->ExecuteCommand(input->OutputCommand(), &repeatable, false, true,
                                         TRemoteCommandSource::Network);
        // Only a command that is not repeatable leaves its text here. A command that
        // ExecuteCommand merely queued counts as not repeatable, because the flag is set only when
        // the command runs.
        LastProcessedInputString = repeatable ? QString() : CurrentInputString;
        CurrentInputString.clear();
        return true;
    }
    return false;
}

TQMX_RemoteCommand_InputsPreset* TQMX_RemoteCommand_InputPresets::find(const QString& Name) const {
    for (const auto& p : FInputPresets)
        if (p->PresetName().compare(Name, Qt::CaseInsensitive) == 0) return p.get();
    return nullptr;
}

TQMX_RemoteCommand_InputsPreset* TQMX_RemoteCommand_InputPresets::AddInputPreset() {
    FInputPresets.push_back(std::make_unique<TQMX_RemoteCommand_InputsPreset>(FManager, cUnnamed));
    return FInputPresets.back().get();
}

// Looks among the loaded presets first, then loads the files of the preset folder that are not
// loaded yet and looks again. Only then is a preset created. The scan is repeated for each name
// that is not found, so new files are picked up.
TQMX_RemoteCommand_InputsPreset* TQMX_RemoteCommand_InputPresets::FindOrAddInputPreset(
    const QString& PresetName, bool CanCreate, const TQMX_RemoteCommand_InputsPreset* OnNewPresetLoadFromThisPreset) {
    const QString name = PresetName.isEmpty() ? cUnnamed : PresetName;
    if (auto* p = find(name)) return p;
    const QString ending = CommandInputPresetFileType.Ending;
    const QStringList files =
        QDir(Path_Presets_Input).entryList({QStringLiteral("*") + ending}, QDir::Files, QDir::Name);
    for (const QString& f : files) {
        const QString presetName = f.left(f.size() - ending.size());
        // A loaded preset is not read again, which would add a second one of the same name and
        // lose nothing but the order of lookup; a file named by the ending alone has no preset
        // name.
        if (presetName.isEmpty() || find(presetName)) continue;
        TQMX_RemoteCommand_InputsPreset* p = AddInputPreset();
        // The name comes first: LoadFromFile without an argument derives the file from it.
        p->SetPresetName(presetName);
        p->LoadFromFile();
    }
    if (auto* p = find(name)) return p;
    // The presets found in the folder stay loaded even when the wanted one is not among them.
    if (!CanCreate) return nullptr;
    TQMX_RemoteCommand_InputsPreset* p = AddInputPreset();
    p->SetPresetName(name);
    if (OnNewPresetLoadFromThisPreset)
        p->LoadFromPreset(OnNewPresetLoadFromThisPreset);
    else
        p->LoadFromFile();
    return p;
}

// Reaches loaded presets only: the file of a preset that was not loaded stays, and the result is
// false.
bool TQMX_RemoteCommand_InputPresets::DeleteInputPreset(const QString& PresetName) {
    for (auto it = FInputPresets.begin(); it != FInputPresets.end(); ++it) {
        if ((*it)->PresetName().compare(PresetName, Qt::CaseInsensitive) != 0) continue;
        // The path is taken before the erase, which destroys the preset and its name. The loop
        // ends right after, as the iterator is no longer valid.
        const QString file = TQMX_RemoteCommand_InputsPreset::PresetFileName((*it)->PresetName());
        FInputPresets.erase(it);
        if (QFileInfo::exists(file)) QFile::remove(file);
        return true;
    }
    return false;
}

TQMX_RemoteCommand_InputsPreset* TQMX_RemoteCommand_InputPresets::GetInputPreset(int Index) const {
    return Index >= 0 && Index < InputPresetsCount() ? FInputPresets[size_t(Index)].get() : nullptr;
}
