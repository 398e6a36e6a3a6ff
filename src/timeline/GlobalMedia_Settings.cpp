// The media manager's program-wide settings (global INI section
// "GlobalMediamanager_Settings") and the drive lists of the global settings
// dialog.

#include "timeline/GlobalMedia_Manager.h"

#include "foundation/Global_IniFile.h"
#include "platform/ZELPath.h"
#include "services/SearchPathServices.h"
#include "timeline/NewCommandDefaultsIni.h"

#include <algorithm>

namespace {

// Keeps the media manager's settings in step with the global INI and maintains one waveform
// auto-create flag per drive. LoadSettings and SaveSettings carry GlobalSettings, two timer
// frequencies and the flag array in and out under one section. DrivesList_Update builds two
// parallel drive lists in letter order, so an index names the same drive in both lists and, below
// AudioGraphicDataDriveCount, in the flag array. The calls that take a drive string go through
// DriveIndexOf, which finds nothing while FDrivesList is empty. Flag changes stay in memory until
// SaveSettings runs.
const QString cSection = QStringLiteral("GlobalMediamanager_Settings");
// The drive index is appended, not the letter: the flag of drive C is stored under
// AGD_AutoCreateFor_Drive_2.
const QString cDriveKey = QStringLiteral("AGD_AutoCreateFor_Drive_");
constexpr int cDriveLetters = 26;

// Types 2, 3, 4 and 6 pass; a CD drive (5) and the fallback type 0 from DrivesList_Update do not.
bool DriveQualifies(int DriveType) {
    return DriveType == DRIVE_REMOVABLE || DriveType == DRIVE_FIXED || DriveType == DRIVE_REMOTE ||
           DriveType == DRIVE_RAMDISK;
}

// The clamp comes before the narrowing cast: a stored 300 gives 255 instead of wrapping to 44, and
// -1 gives 0.
uint8_t ReadByte(const QString& Key, int Default) {
    return static_cast<uint8_t>(std::clamp(GlobalIni_ReadInteger(cSection, Key, Default), 0, 255));
}

// The 32 low bits, as the INI stores the value.
int32_t Low32(int64_t Value) { return static_cast<int32_t>(static_cast<uint32_t>(Value)); }

}  // namespace

// Several reads pass the value now in memory as the default, so those settings keep what they held
// when the INI has no entry for them.
void TGlobalMediaManager::LoadSettings() {
    TGlobalMediaManagerSettings& s = GlobalSettings;
    // The user's undo depth is kept; older settings start over from the default.
    s.MaxUndo = std::clamp(GlobalIni_ReadInteger(cSection, QStringLiteral("Undo_MaxUndo"), cDefaultMaxUndo), 0,
                           cDefaultMaxUndo);
    s.MaxVersions = GlobalIni_ReadInteger(cSection, QStringLiteral("Version_MaxVersion"), s.MaxVersions);
    s.Transparency_Dialogs = ReadByte(QStringLiteral("TransparencyByte_Dialogs"), 255);
    s.Transparency_HintWindow = ReadByte(QStringLiteral("TransparencyByte_HintWindow"), 255);
    // Has to run before the version check below, whose assignment to
    // ACC_FitCommandLengthToVideo_MaxLength must win over anything this call puts into s.
    ReadNewCommandDefaults(cSection, s);
    if (IniSoftwareVersion < 480) {
        s.MaxUndo = cDefaultMaxUndo;
        s.ACC_FitCommandLengthToVideo_MaxLength = 36000000;
    }
    SetUpdatePlayback_FreqeqncyMS(
        GlobalIni_ReadInteger(cSection, QStringLiteral("UpdatePlayback_FreqMS"), UpdatePlayback_FreqeqncyMS()));
    SetQueueIdleAction_FreqeqncyMS(
        GlobalIni_ReadInteger(cSection, QStringLiteral("QueueIdleAction_FreqeqncyMS"), QueueIdleAction_FreqeqncyMS()));
    for (int i = 0; i < AudioGraphicDataDriveCount; ++i)
        FAudioGraphicData_AutoCreate_DrivesBoolArray[i] = GlobalIni_ReadBool(
            cSection, cDriveKey + QString::number(i), FAudioGraphicData_AutoCreate_DrivesBoolArray[i]);
}

// Writes every field of GlobalSettings. The key texts are spelled out again here, so a renamed key
// must change on the loading side too, or the stored value is no longer found.
void TGlobalMediaManager::SaveSettings() {
    const TGlobalMediaManagerSettings& s = GlobalSettings;
    GlobalIni_WriteInteger(cSection, QStringLiteral("Undo_MaxUndo"), s.MaxUndo);
    GlobalIni_WriteInteger(cSection, QStringLiteral("Version_MaxVersion"), s.MaxVersions);
    GlobalIni_WriteInteger(cSection, QStringLiteral("AutoFadeDown_VolumeLevel"), s.AFD_Volume);
    GlobalIni_WriteInteger(cSection, QStringLiteral("AutoFadeDown_FadeDownStart"), s.AFD_FDStart);
    GlobalIni_WriteInteger(cSection, QStringLiteral("AutoFadeDown_FadeDownEnd"), s.AFD_FDEnd);
    GlobalIni_WriteInteger(cSection, QStringLiteral("AutoFadeDown_FadeUpStart"), s.AFD_FUStart);
    GlobalIni_WriteInteger(cSection, QStringLiteral("AutoFadeDown_FadeUpEnd"), s.AFD_FUEnd);
    GlobalIni_WriteInteger(cSection, QStringLiteral("TransparencyByte_Dialogs"), s.Transparency_Dialogs);
    GlobalIni_WriteInteger(cSection, QStringLiteral("TransparencyByte_HintWindow"), s.Transparency_HintWindow);
    GlobalIni_WriteInteger(cSection, QStringLiteral("ACC_ImageFadeTime"), s.ACC_ImageFadeTime);
    GlobalIni_WriteInteger(cSection, QStringLiteral("ACC_ImageShowTime"), s.ACC_ImageShowTime);
    GlobalIni_WriteBool(cSection, QStringLiteral("ACC_FitCommandLengthToVideo"), s.ACC_FitCommandLengthToVideo);
    GlobalIni_WriteInteger(cSection, QStringLiteral("ACC_FitCommandLengthToVideo_MaxLength"),
                           Low32(s.ACC_FitCommandLengthToVideo_MaxLength));
    GlobalIni_WriteInteger(cSection, QStringLiteral("UpdatePlayback_FreqMS"), UpdatePlayback_FreqeqncyMS());
    GlobalIni_WriteInteger(cSection, QStringLiteral("QueueIdleAction_FreqeqncyMS"), QueueIdleAction_FreqeqncyMS());
    for (int i = 0; i < AudioGraphicDataDriveCount; ++i)
        GlobalIni_WriteBool(cSection, cDriveKey + QString::number(i), FAudioGraphicData_AutoCreate_DrivesBoolArray[i]);
}

// ---------------------------------------------------------------------------
// Drives
// ---------------------------------------------------------------------------

void TGlobalMediaManager::DrivesList_Update() {
    // Both lists are emptied and refilled in the same pass, one entry per letter from A to Z, even
    // for letters without a drive. That keeps index and letter tied: 2 is C in either list.
    FDrivesList.clear();
    FDrivesListWithInfos.clear();
    for (int i = 0; i < cDriveLetters; ++i) {
        const QString letter(QChar(u'A' + i));
        const int type = CallOr(SearchPathServices().GetDriveType, 0, letter);
        // The text has the exact form "C:\" that DriveIndexOf builds for its comparison; a change
        // here must be made there as well.
        FDrivesList.push_back({letter + QStringLiteral(":\\"), type});
        FDrivesListWithInfos.push_back(
            {CallOr(SearchPathServices().GetDriveDescription, QString(), letter, true), type});
    }
}

// Overwrites all the flags, including those the user set. The lists are refreshed first because
// the defaults come from the drive types.
void TGlobalMediaManager::AudioGraphicData_AllowedDrive_SetToDefault() {
    DrivesList_Update();
    for (int i = 0; i < AudioGraphicDataDriveCount; ++i)
        FAudioGraphicData_AutoCreate_DrivesBoolArray[i] =
            i < int(FDrivesList.size()) && DriveQualifies(FDrivesList[i].DriveType);
}

// Gives the index in FDrivesList, or -1 for an empty string, a native path that belongs to no
// drive, or a text that matches no entry.
int TGlobalMediaManager::DriveIndexOf(const QString& DriveStr) const {
    if (DriveStr.isEmpty()) return -1;
    QString text;
    if (DriveStr.startsWith(QLatin1Char('/'))) {
        // A native path: the drive whose folder holds it.
        const auto drive = ZELPath::DriveOfPath(DriveStr);
        if (!drive) return -1;
        text = drive->Letter.left(1) + QStringLiteral(":\\");
    } else {
        // Reduces the input to the root form: "C" and "C:" are completed to "C:\", and
        // "C:\Media\a.wav" is cut to "C:\".
        text = DriveStr.left(3);
        if (text.length() == 1)
            text += QStringLiteral(":\\");
        else if (text.length() == 2 && text.endsWith(QLatin1Char(':')))
            text += QLatin1Char('\\');
    }
    for (int i = 0; i < int(FDrivesList.size()); ++i)
        if (FDrivesList[i].Text.compare(text, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

// Y and Z have the indexes 24 and 25, beyond the flag array, so the answer for them is false, as
// it is for an unknown drive.
bool TGlobalMediaManager::AudioGraphicData_AllowedDrive(const QString& DriveStr) const {
    const int index = DriveIndexOf(DriveStr);
    return index >= 0 && index < AudioGraphicDataDriveCount && FAudioGraphicData_AutoCreate_DrivesBoolArray[index];
}

// An unknown drive arrives at the index overload as -1 and is refused there.
bool TGlobalMediaManager::AudioGraphicData_AllowedDriveSet(const QString& DriveStr, bool Allowed) {
    return AudioGraphicData_AllowedDriveSet(DriveIndexOf(DriveStr), Allowed);
}

bool TGlobalMediaManager::AudioGraphicData_AllowedDriveSet(int DriveIndex, bool Allowed) {
    if (DriveIndex < 0 || DriveIndex >= AudioGraphicDataDriveCount) return false;
    FAudioGraphicData_AutoCreate_DrivesBoolArray[DriveIndex] = Allowed;
    return true;
}

// An unknown drive counts as not being a CD. A known one is judged by its type, and since no flag
// is read, Y and Z are covered too.
bool TGlobalMediaManager::DriveType_Not_CD(const QString& DriveStr) const {
    const int index = DriveIndexOf(DriveStr);
    return index < 0 || DriveQualifies(FDrivesList[index].DriveType);
}

// Row i of the box is drive i, the order AudioGraphicData_CheckListBoxToDrivesList relies on. The
// rows for Y and Z appear unchecked, as they have no flag.
void TGlobalMediaManager::AudioGraphicData_DrivesListToCheckListBox(TDriveCheckList* DestList) const {
    if (!DestList) return;
    DestList->Items.clear();
    DestList->Checked.clear();
    for (int i = 0; i < int(FDrivesListWithInfos.size()); ++i) {
        DestList->Items.append(FDrivesListWithInfos[i].Text);
        DestList->Checked.append(i < AudioGraphicDataDriveCount && FAudioGraphicData_AutoCreate_DrivesBoolArray[i]);
    }
}

// Takes the check marks back by row number and ignores the item texts, so the rows must not be
// sorted or filtered in between. A shorter list leaves the remaining flags as they were.
void TGlobalMediaManager::AudioGraphicData_CheckListBoxToDrivesList(const TDriveCheckList* SourceList) {
    if (!SourceList) return;
    for (int i = 0; i < AudioGraphicDataDriveCount && i < SourceList->Checked.size(); ++i)
        FAudioGraphicData_AutoCreate_DrivesBoolArray[i] = SourceList->Checked[i];
}
