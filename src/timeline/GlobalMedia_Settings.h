#pragma once
// Program-wide settings of the media manager (global INI section
// "GlobalMediamanager_Settings") and its drive lists.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

constexpr int cDefaultMaxUndo = 1073741821;

struct TGlobalMediaManagerSettings {
    int MaxUndo = cDefaultMaxUndo;
    int MaxVersions = 2;
    uint8_t Transparency_Dialogs = 255;
    uint8_t Transparency_HintWindow = 255;
    int AFD_Volume = 0;
    int AFD_FDStart = -1000;
    int AFD_FDEnd = 0;
    int AFD_FUStart = 0;
    int AFD_FUEnd = 1000;
    int ACC_ImageFadeTime = 2000;
    int ACC_ImageShowTime = 2000;
    bool ACC_FitCommandLengthToVideo = true;
    int64_t ACC_FitCommandLengthToVideo_MaxLength = 36000000;
};

// Drive type numbers of the operating system.
constexpr int DRIVE_REMOVABLE = 2;
constexpr int DRIVE_FIXED = 3;
constexpr int DRIVE_REMOTE = 4;
constexpr int DRIVE_CDROM = 5;
constexpr int DRIVE_RAMDISK = 6;

// Drives A..X have a waveform auto-create flag; Y and Z have none.
constexpr int AudioGraphicDataDriveCount = 24;

// One line of a drive list: its text and the drive type number.
struct TDriveListEntry {
    QString Text;
    int DriveType = 0;
};

// The content of a check-list box: item texts and their check marks.
struct TDriveCheckList {
    QStringList Items;
    QList<bool> Checked;
};
