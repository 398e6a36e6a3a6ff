#pragma once
// The per-user data folders, the program folder, the program-wide number and
// date formats, the start-up switches and the once-per-process initialisation
// that sets them all up before any manager or window exists.

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <functional>
#include <vector>

// ---------------------------------------------------------------------------
// Data folders (native "/" paths)
// ---------------------------------------------------------------------------

extern QString Path_ProductRoot;                // <documents>/mirevo/
extern QString Path_SettingsRoot;               // Path_ProductRoot + "mirevo standard/"
extern QString Path_Shaders;                    // <root>Shaders
extern QString Path_Cache;                      // <root>Cache
extern QString Path_Projects;                   // <root>Projects
extern QString Path_Macros;                     // <root>Macros
extern QString Path_MacrosClipboard;            // <root>Macros/Clipboard
extern QString Path_Screenshots;                // <root>Screenshots
extern QString Path_Export;                     // <root>Export
extern QString Path_Logs;                       // <root>Logs
extern QString Path_Images;                     // <root>Images, or the machine-wide "ZEL Images"
extern QString Path_MacrosExtra;                // <root>Macros, or the machine-wide "ZEL Macros"
extern QString ClipboardFileName;               // Path_MacrosClipboard + "/Clipboard.ZEL_Macro"
extern QString Path_Themes;                     // <root>Themes/
extern QString Path_Temp;                       // settings root + "Temp/"
extern QString Path_Configuration;              // settings root + "Configuration/"
extern QString Path_SettingsPresets;            // settings root + "Presets/"
extern QString Path_RootPresets;                // <root>Presets/
extern QString Path_Presets_Warp;               // Path_SettingsPresets + "Warp/"
extern QString Path_Presets_SoftedgeMask;       // Path_SettingsPresets + "SoftedgeMask/"
extern QString Path_Presets_Multihead;          // Path_SettingsPresets + "Multihead/"
extern QString Path_Presets_ReservedResources;  // Path_SettingsPresets + "Reserved Resources/"
extern QString Path_Presets_LANAdapter;         // Path_SettingsPresets + "ZEL-NET Adapter/"
extern QString Path_Presets_Input;              // Path_SettingsPresets + "InputPresets/"
extern QString Path_Presets_AudioVideoExport;   // Path_RootPresets + "AudioVideoExportPresets/"
extern QString ExePath;                         // folder of the program file, ending in "/"
extern QString ExeNameNoExt;                    // program file name without folder and extension
extern QString Path_Styles;                     // <root>Styles/ (the user's styles)
extern QString Path_ClientProjects;             // set by the global settings (client projects folder)

// ---------------------------------------------------------------------------
// Number and date formats
// ---------------------------------------------------------------------------

// Number and date formats of one kind of text. The date and time formats are
// patterns of QDateTime; names of months and days come from NameLocale.
struct TFormatSettings {
    QChar DecimalSeparator;
    QChar ThousandSeparator;
    QChar DateSeparator;
    QChar TimeSeparator;
    QChar ListSeparator;
    QString ShortDateFormat;
    QString LongDateFormat;
    QString ShortTimeFormat;
    QString LongTimeFormat;
    QLocale NameLocale = QLocale::c();

    QString DateToStr(const QDate& Date) const;  // short date format
    QString TimeToStr(const QTime& Time) const;  // long time format
    // Short date and long time format; the time is left out at midnight.
    QString DateTimeToStr(const QDateTime& DateTime) const;
    // Read texts in these formats; false (and the value untouched) when the
    // text is not one.
    bool TryStrToDate(const QString& Text, QDate& Date) const;
    bool TryStrToTime(const QString& Text, QTime& Time) const;
    bool TryStrToDateTime(const QString& Text, QDateTime& DateTime) const;
};

// The German formats ("24.12.2023", "13:05:09") with "." as decimal
// separator: every settings and data file uses them.
extern TFormatSettings IniFormatSettings;
// The unchanged German formats (decimal separator ","), used where times are
// exchanged with other instances.
extern TFormatSettings GermanFormatSettings;
// The process-wide formats: the system's, with "." as decimal separator and
// the date formats of IniFormatSettings.
extern TFormatSettings FormatSettings;

// The German formats; the start-up builds the globals above from it.
TFormatSettings GermanFormats();

// ---------------------------------------------------------------------------
// Other program-wide values
// ---------------------------------------------------------------------------

extern QDateTime ProgramStartTime;
extern int64_t MainPassTimeSum;  // added to by the main processing pass
extern bool ProcessPrivilegeOK;
extern QString ProcessPrivilegeLevel;
extern bool SilentStart;   // no splash window (".SILENT_START", ".SCREEN_ONLY")
extern bool ShowCPUInfos;  // system gauges (cleared by ".NO_CPU_INFOS")

// An open that nobody at the program asked for (a remote command from the
// network or a control track) runs inside a TUnattendedOpenScope: while one
// is open, or during a silent start, no question may wait for an answer
// (a missing file is skipped and logged instead). Main thread.
class TUnattendedOpenScope {
public:
    TUnattendedOpenScope();
    ~TUnattendedOpenScope();
    TUnattendedOpenScope(const TUnattendedOpenScope&) = delete;
    TUnattendedOpenScope& operator=(const TUnattendedOpenScope&) = delete;
};
bool UnattendedOpenActive();  // SilentStart, a scope is open, or the program was told to end
// A termination signal: nobody waits for the program's questions any more;
// from now on they take their default at once.
void SetUnattendedUntilTheEnd();
bool UnattendedUntilTheEnd();

// Operating-system generation flags. This platform offers everything the
// program asks of the newest generation it knows, so the "or later" flags
// are set and the flags of single old versions are clear.
extern bool IsWin9x;
extern bool IsWindows2000;
extern bool IsWindows2000OrLater;
extern bool IsWindowsVistaOrLater;
extern bool IsWindowsVista;
extern bool IsWindows7;
extern bool IsWindows7OrLater;
extern bool IsWindows81OrLater;
extern bool IsWindows10OrLater;
extern bool IsWindows11;

// ---------------------------------------------------------------------------
// Mouse cursors and button bitmaps (loaded by the windows)
// ---------------------------------------------------------------------------

struct TCursorResource {
    int Number;
    const char* Resource;
};
// The program's cursor numbers and the resources they are loaded from.
const std::vector<TCursorResource>& ProgramCursorResources();
// Resources of the track-header button bitmaps: enabled, disabled, global
// standby, device standby, COM error.
extern const char* const ButtonBitmapResources[5];

// ---------------------------------------------------------------------------
// Initialisation
// ---------------------------------------------------------------------------

// Prepares everything above, the file-type table, the main thread's name and
// the master clock's timer. Runs once per process: a second call does nothing
// until ClearInitGlobalsMark.
void InitGlobals();
bool InitGlobalsDone();
// Part of releasing the globals: the next InitGlobals runs again.
void ClearInitGlobalsMark();

// The start-up switches among the command-line arguments (compared without
// case); sets SilentStart and ShowCPUInfos.
void ReadStartupSwitches(const QStringList& Arguments);

// Folders of the system that the program asks for.
enum class TSpecialFolder { sfDocuments, sfRoamingAppData };
QString GetSpecialFolderPath(TSpecialFolder Folder);

// The process's privilege level: "Full" (true) for the super user, otherwise
// "Default" (true).
bool GetProcessPrivilegeLevel(QString& Level);

// First start (no global settings file yet): the files of an old settings
// folder go below Path_SettingsRoot; without any, the shipped configuration
// of the program folder goes to Path_Configuration; the shipped presets go to
// Path_SettingsPresets. Nothing existing is overwritten.
void InstallFirstStartSettings(const QString& OldSettingsFolder, const QString& ProgramFolder);
// Gives preset files of older versions their current extension.
void RenameOldPresetFiles();
// Copies every file below Source to the same relative place below Target,
// creating folders, never overwriting; answers how many files were copied.
int CopyFolderTreeNoOverwrite(const QString& Source, const QString& Target);
