#include "foundation/Global_DataFolders.h"

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/ZEL_Services.h"
#include "platform/DataRoot.h"
#include "platform/PlatformRegistry.h"
#include "platform/ZELPath.h"
#include "services/WindowLayerServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

#include <atomic>
#include <mutex>

QString Path_ProductRoot;
QString Path_SettingsRoot;
QString Path_Shaders;
QString Path_Cache;
QString Path_Projects;
QString Path_Macros;
QString Path_MacrosClipboard;
QString Path_Screenshots;
QString Path_Export;
QString Path_Logs;
QString Path_Images;
QString Path_MacrosExtra;
QString ClipboardFileName;
QString Path_Themes;
QString Path_Temp;
QString Path_Configuration;
QString Path_SettingsPresets;
QString Path_RootPresets;
QString Path_Presets_Warp;
QString Path_Presets_SoftedgeMask;
QString Path_Presets_Multihead;
QString Path_Presets_ReservedResources;
QString Path_Presets_LANAdapter;
QString Path_Presets_Input;
QString Path_Presets_AudioVideoExport;
QString ExePath;
QString ExeNameNoExt;
QString Path_Styles;
QString Path_ClientProjects;

TFormatSettings IniFormatSettings;
TFormatSettings GermanFormatSettings;
TFormatSettings FormatSettings;

QDateTime ProgramStartTime;
int64_t MainPassTimeSum = 0;
bool ProcessPrivilegeOK = false;
QString ProcessPrivilegeLevel;
bool SilentStart = false;
bool ShowCPUInfos = true;

namespace {
int g_unattendedOpens = 0;
bool g_unattendedUntilTheEnd = false;
}  // namespace
TUnattendedOpenScope::TUnattendedOpenScope() { ++g_unattendedOpens; }
TUnattendedOpenScope::~TUnattendedOpenScope() { --g_unattendedOpens; }
void SetUnattendedUntilTheEnd() { g_unattendedUntilTheEnd = true; }
bool UnattendedUntilTheEnd() { return g_unattendedUntilTheEnd; }
bool UnattendedOpenActive() { return SilentStart || g_unattendedOpens > 0 || g_unattendedUntilTheEnd; }

bool IsWin9x = false;
bool IsWindows2000 = false;
bool IsWindows2000OrLater = true;
bool IsWindowsVistaOrLater = true;
bool IsWindowsVista = false;
bool IsWindows7 = false;
bool IsWindows7OrLater = true;
bool IsWindows81OrLater = true;
bool IsWindows10OrLater = true;
bool IsWindows11 = false;

const char* const ButtonBitmapResources[5] = {
    "BM_BUTTON_ENABLED",       "BM_BUTTON_DISABLED",  "BM_BUTTON_GLOBALSTANDBY",
    "BM_BUTTON_DEVICESTANDBY", "BM_BUTTON_COM_ERROR",
};

namespace {

// Recursive: a step may reach code that asks for the initialisation again.
std::recursive_mutex gInitLock;
std::atomic<bool> gInitDone{false};

const QString kMachineWideKey = QStringLiteral("\\SOFTWARE\\ZEL Team Drommel\\mirevo standard");

// Creates a folder with all missing parents; a failure is left to the first
// writer into the folder, which reports its own.
void makeFolder(const QString& Path) { QDir().mkpath(Path); }

// The folder named by a machine-wide value, when the value is set and the
// folder exists ("\" separators and ".." are resolved).
bool machineWideFolder(const TPlatformRegistry& Registry, const QString& ValueName, QString& Folder) {
    QString value;
    if (!Registry.ReadString(ValueName, value) || value.trimmed().isEmpty()) return false;
    const QString folder = QDir::cleanPath(ZELPath::ToNative(value.trimmed()));
    if (!QFileInfo(folder).isDir()) return false;
    Folder = folder;
    return true;
}

void applyMachineWideOverrides() {
    TPlatformRegistry registry(TRegistryRootKey::HKEY_LOCAL_MACHINE);
    if (!registry.OpenKeyReadOnly(kMachineWideKey)) return;
    machineWideFolder(registry, QStringLiteral("ZEL Macros"), Path_MacrosExtra);
    machineWideFolder(registry, QStringLiteral("ZEL Images"), Path_Images);
}

void buildDataFolders() {
    const QString root = PlatformProductRoot();

    Path_Shaders = root + QStringLiteral("Shaders");
    Path_Cache = root + QStringLiteral("Cache");
    Path_Projects = root + QStringLiteral("Projects");
    Path_Macros = root + QStringLiteral("Macros");
    Path_MacrosClipboard = root + QStringLiteral("Macros/Clipboard");
    Path_Screenshots = root + QStringLiteral("Screenshots");
    Path_Export = root + QStringLiteral("Export");
    Path_Logs = root + QStringLiteral("Logs");
    for (const QString* p : {&Path_Shaders, &Path_Cache, &Path_Projects, &Path_Macros, &Path_MacrosClipboard,
                             &Path_Screenshots, &Path_Export, &Path_Logs})
        makeFolder(*p);

    Path_Images = root + QStringLiteral("Images");
    Path_MacrosExtra = root + QStringLiteral("Macros");
    ClipboardFileName = Path_MacrosClipboard + QStringLiteral("/Clipboard") + MacroFileType.Ending;

    Path_Themes = root + QStringLiteral("Themes/");
    // Nothing is created beside the program file: the user's styles live
    // below the data root too.
    Path_Styles = root + QStringLiteral("Styles/");
    Path_ProductRoot = root;
    Path_SettingsRoot = PlatformSettingsRoot();
    Path_Temp = Path_SettingsRoot + QStringLiteral("Temp/");
    Path_Configuration = Path_SettingsRoot + QStringLiteral("Configuration/");
    Path_SettingsPresets = Path_SettingsRoot + QStringLiteral("Presets/");
    Path_RootPresets = Path_ProductRoot + QStringLiteral("Presets/");
    Path_Presets_Warp = Path_SettingsPresets + QStringLiteral("Warp/");
    Path_Presets_SoftedgeMask = Path_SettingsPresets + QStringLiteral("SoftedgeMask/");
    Path_Presets_Multihead = Path_SettingsPresets + QStringLiteral("Multihead/");
    Path_Presets_ReservedResources = Path_SettingsPresets + QStringLiteral("Reserved Resources/");
    Path_Presets_LANAdapter = Path_SettingsPresets + QStringLiteral("ZEL-NET Adapter/");
    Path_Presets_Input = Path_SettingsPresets + QStringLiteral("InputPresets/");
    Path_Presets_AudioVideoExport = Path_RootPresets + QStringLiteral("AudioVideoExportPresets/");
    for (const QString* p : {&Path_Themes, &Path_Styles, &Path_ProductRoot, &Path_SettingsRoot, &Path_Temp,
                             &Path_Configuration, &Path_SettingsPresets, &Path_RootPresets, &Path_Presets_Warp,
                             &Path_Presets_SoftedgeMask, &Path_Presets_Multihead, &Path_Presets_ReservedResources,
                             &Path_Presets_LANAdapter, &Path_Presets_Input, &Path_Presets_AudioVideoExport})
        if (!QFileInfo(*p).isDir()) makeFolder(*p);
}

void buildProgramFolder() {
    // The program file itself, also before (or without) an application object.
    const QFileInfo exe(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    ExeNameNoExt = exe.completeBaseName();
    ExePath = exe.absolutePath() + QLatin1Char('/');
}

void buildFormatSettings() {
    GermanFormatSettings = GermanFormats();
    IniFormatSettings = GermanFormatSettings;
    IniFormatSettings.DecimalSeparator = QLatin1Char('.');

    const QLocale system = QLocale::system();
    FormatSettings = TFormatSettings{};
    FormatSettings.DecimalSeparator = QLatin1Char('.');
    FormatSettings.ThousandSeparator = system.groupSeparator().isEmpty() ? QChar() : system.groupSeparator().at(0);
    FormatSettings.DateSeparator = IniFormatSettings.DateSeparator;
    FormatSettings.TimeSeparator = QLatin1Char(':');
    FormatSettings.ListSeparator = QLatin1Char(';');
    FormatSettings.ShortDateFormat = IniFormatSettings.ShortDateFormat;
    FormatSettings.LongDateFormat = IniFormatSettings.LongDateFormat;
    FormatSettings.ShortTimeFormat = QStringLiteral("HH:mm");
    FormatSettings.LongTimeFormat = QStringLiteral("HH:mm:ss");
    FormatSettings.NameLocale = system;
}

QString globalSettingsFileName() { return Path_Configuration + ExeNameNoExt + QStringLiteral(".INI"); }

// Files below Folder (and its sub-folders) ending in OldEnding get NewEnding,
// unless a file of the new name exists already.
void renameEndings(const QString& Folder, const QString& OldEnding, const QString& NewEnding) {
    QStringList found;
    QDirIterator it(Folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (path.endsWith(OldEnding, Qt::CaseInsensitive)) found << path;
    }
    for (const QString& path : found) {
        const QString target = path.left(path.size() - OldEnding.size()) + NewEnding;
        if (!QFileInfo::exists(target)) QFile::rename(path, target);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Formats
// ---------------------------------------------------------------------------

TFormatSettings GermanFormats() {
    TFormatSettings f;
    f.DecimalSeparator = QLatin1Char(',');
    f.ThousandSeparator = QLatin1Char('.');
    f.DateSeparator = QLatin1Char('.');
    f.TimeSeparator = QLatin1Char(':');
    f.ListSeparator = QLatin1Char(';');
    f.ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    f.LongDateFormat = QStringLiteral("dddd, d. MMMM yyyy");
    f.ShortTimeFormat = QStringLiteral("HH:mm");
    f.LongTimeFormat = QStringLiteral("HH:mm:ss");
    f.NameLocale = QLocale(QLocale::German, QLocale::Germany);
    return f;
}

QString TFormatSettings::DateToStr(const QDate& Date) const { return NameLocale.toString(Date, ShortDateFormat); }

QString TFormatSettings::TimeToStr(const QTime& Time) const { return NameLocale.toString(Time, LongTimeFormat); }

QString TFormatSettings::DateTimeToStr(const QDateTime& DateTime) const {
    const QTime t = DateTime.time();
    if (t == QTime(0, 0)) return DateToStr(DateTime.date());
    return DateToStr(DateTime.date()) + QLatin1Char(' ') + TimeToStr(t);
}

bool TFormatSettings::TryStrToDate(const QString& Text, QDate& Date) const {
    const QString text = Text.trimmed();
    // Single-digit days and months read too ("1.2.2024").
    QString loose = ShortDateFormat;
    loose.replace(QStringLiteral("dd"), QStringLiteral("d")).replace(QStringLiteral("MM"), QStringLiteral("M"));
    for (const QString& format : {ShortDateFormat, loose}) {
        const QDate d = NameLocale.toDate(text, format);
        if (d.isValid()) {
            Date = d;
            return true;
        }
    }
    return false;
}

bool TFormatSettings::TryStrToTime(const QString& Text, QTime& Time) const {
    const QString text = Text.trimmed();
    for (const QString& format : {LongTimeFormat, ShortTimeFormat, QStringLiteral("H:m:s"), QStringLiteral("H:m")}) {
        const QTime t = NameLocale.toTime(text, format);
        if (t.isValid()) {
            Time = t;
            return true;
        }
    }
    return false;
}

bool TFormatSettings::TryStrToDateTime(const QString& Text, QDateTime& DateTime) const {
    const QString text = Text.trimmed();
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    QDate date;
    QTime time(0, 0);
    if (blank < 0) {
        if (!TryStrToDate(text, date)) return false;
    } else if (!TryStrToDate(text.left(blank), date) || !TryStrToTime(text.mid(blank + 1), time)) {
        return false;
    }
    DateTime = QDateTime(date, time);
    return true;
}

// ---------------------------------------------------------------------------
// Cursors
// ---------------------------------------------------------------------------

const std::vector<TCursorResource>& ProgramCursorResources() {
    static const std::vector<TCursorResource> table = {
        {101, "CR_DragMove"},
        {102, "CR_DragCopy"},
        {103, "CR_DragSelectTrack"},
        {104, "CR_DragMoveTrack"},
        {105, "CR_PasteClipboard"},
        {106, "CR_Null"},
        {107, "CR_Locked"},
        {110, "CR_SelectRect"},
        {111, "CR_MarkArea"},
        {120, "CR_MoveX"},
        {121, "CR_MoveXY"},
        {122, "CR_MoveY"},
        {123, "CR_MoveStartPosition"},
        {124, "CR_MoveDuration"},
        {125, "CR_InsertCustom"},
        {130, "CR_MoveSample"},
        {131, "CR_InsertVolumePoint"},
        {132, "CR_MoveVolumePoint"},
        {133, "CR_AutoFadeDown"},
        {134, "CR_MovePlayFromPosition"},
        {135, "CR_MoveFadeIn"},
        {136, "CR_MoveFadeOut"},
        {140, "CR_MoveFadeCommandSpecial"},
        {141, "CR_MoveFadeCommand"},
        {142, "CR_InsertDLOKTransportCommand"},
        {143, "CR_InsertDLOKLampCommandWithTransport"},
        {144, "CR_InsertDLOKLampCommand"},
        {145, "CR_MoveSlideNr"},
        {146, "CR_MoveSlideCommand"},
        {147, "CR_InsertDLOKShutterCommands"},
        {148, "CR_MoveShutterCommand"},
        {149, "CR_InsertDLOKFlashCommands"},
        {150, "CR_MoveFlashCommand"},
        {151, "CR_MovePeriod"},
        {152, "CR_InsertControlCommands"},
        {153, "CR_InsertDLOKRELAISCOMMAND"},
        {154, "CR_CHANGERELAISSTATE"},
        {155, "CR_InsertDLOKStandbyCommands"},
        {156, "CR_INSERTDMX512COMMAND"},
        {157, "CR_INSERTRS232COMMAND"},
        {158, "CR_INSERTIRCOMMAND"},
        {160, "CR_MIREVO_EDIT4PARAMS_ALL"},
        {161, "CR_MIREVO_EDIT4PARAMS_SECOND"},
        {162, "CR_MIREVO_EDIT4PARAMS_FIRST"},
        {163, "CR_MIREVO_EDIT4PARAMS_THIRD"},
        {164, "CR_MIREVO_MovePreloadTime"},
        {165, "cr_MirevoObjectLoadObject_MoveASCTime_MoveStartZeit"},
        {166, "cr_MirevoObjectLoadObject_MoveASCTime_MoveDauer"},
        {167, "cr_InsertMirevoSingleCommand"},
        {168, "cr_InsertMirevoGroupOfCommands"},
        {169, "cr_InsertMirevoCompleteCommands"},
        {170, "CR_MIREVO_EDIT4PARAMS_FOURTH"},
    };
    return table;
}

// ---------------------------------------------------------------------------
// Helpers of the initialisation
// ---------------------------------------------------------------------------

void ReadStartupSwitches(const QStringList& Arguments) {
    for (const QString& arg : Arguments) {
        if (arg.compare(QLatin1String(".SILENT_START"), Qt::CaseInsensitive) == 0 ||
            arg.compare(QLatin1String(".SCREEN_ONLY"), Qt::CaseInsensitive) == 0)
            SilentStart = true;
        else if (arg.compare(QLatin1String(".NO_CPU_INFOS"), Qt::CaseInsensitive) == 0)
            ShowCPUInfos = false;
    }
}

QString GetSpecialFolderPath(TSpecialFolder Folder) {
    switch (Folder) {
        case TSpecialFolder::sfDocuments:
            return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        case TSpecialFolder::sfRoamingAppData:
            return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    }
    return {};
}

bool GetProcessPrivilegeLevel(QString& Level) {
    Level = ::geteuid() == 0 ? QStringLiteral("Full") : QStringLiteral("Default");
    return true;
}

int CopyFolderTreeNoOverwrite(const QString& Source, const QString& Target) {
    const QDir source(Source);
    if (Source.isEmpty() || !source.exists()) return 0;
    int copied = 0;
    QDirIterator it(Source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString to = QDir(Target).filePath(source.relativeFilePath(from));
        if (QFileInfo::exists(to)) continue;
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (QFile::copy(from, to)) ++copied;
    }
    return copied;
}

void InstallFirstStartSettings(const QString& OldSettingsFolder, const QString& ProgramFolder) {
    const bool oldFolderHeldFiles =
        !OldSettingsFolder.isEmpty() && QDir(OldSettingsFolder).exists() &&
        QDirIterator(OldSettingsFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories).hasNext();
    CopyFolderTreeNoOverwrite(OldSettingsFolder, Path_SettingsRoot);
    if (!oldFolderHeldFiles)
        CopyFolderTreeNoOverwrite(QDir(ProgramFolder).filePath(QStringLiteral("Configuration")), Path_Configuration);
    CopyFolderTreeNoOverwrite(QDir(ProgramFolder).filePath(QStringLiteral("Presets")), Path_SettingsPresets);
}

void RenameOldPresetFiles() {
    renameEndings(Path_Presets_LANAdapter, OldLANAdapterInputPresetEnding, LANAdapterInputPresetFileType.Ending);
    renameEndings(Path_Presets_Multihead, OldMultiHeadPresetEnding, MultiHeadPresetFileType.Ending);
    renameEndings(Path_Presets_Warp, OldWarpEnding, WarpFileType.Ending);
    renameEndings(Path_Presets_SoftedgeMask, OldSoftedgeMaskEnding, SoftedgeMaskFileType.Ending);
}

// ---------------------------------------------------------------------------
// InitGlobals
// ---------------------------------------------------------------------------

bool InitGlobalsDone() { return gInitDone.load(); }

void ClearInitGlobalsMark() {
    std::lock_guard<std::recursive_mutex> lock(gInitLock);
    gInitDone.store(false);
}

void InitGlobals() {
    std::lock_guard<std::recursive_mutex> lock(gInitLock);
    if (gInitDone.load()) return;
    gInitDone.store(true);

    RegisterThreadName(QStringLiteral("MainThread"), GetCurrentThreadID(), true);
    SetMainThreadID(GetCurrentThreadID());

    CreateGlobalHighPerformanceTimer();
    ProgramStartTime = QDateTime::currentDateTime();
    MainPassTimeSum = 0;

    buildDataFolders();
    buildProgramFolder();
    // Formats first: the log's opening lines carry date and time.
    buildFormatSettings();

    ProcessPrivilegeOK = GetProcessPrivilegeLevel(ProcessPrivilegeLevel);
    GlobalApplicationHintText(QStringLiteral("Process privilege level: ") + ProcessPrivilegeLevel, true,
                              QStringLiteral("Global"));

    if (ApplicationFormClosed.load() && QCoreApplication::instance())
        ReadStartupSwitches(QCoreApplication::arguments());
    UpdateHighlightColor();

    BuildFileTypeTables();

    if (!QFileInfo::exists(globalSettingsFileName())) {
        const QString oldFolder =
            GetSpecialFolderPath(TSpecialFolder::sfRoamingAppData) + QStringLiteral("/ZEL/mirevo standard/");
        InstallFirstStartSettings(oldFolder, ExePath);
    }
    RenameOldPresetFiles();

    CreateGlobalRegistryManager();
    applyMachineWideOverrides();

    CallIfSet(WindowLayerServices().LoadCursors);
    CallIfSet(WindowLayerServices().LoadButtonBitmaps);
}
