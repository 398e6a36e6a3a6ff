#pragma once
// The spine of the program's life: the start-up gate through which every unit
// passes its initialisation and finalisation, the single-instance rule (a
// second start hands its command line to the running instance and ends), the
// ordered start steps, the creation of the windows and the ordered stop.
//
// Unit pattern: a unit that owns program-wide objects creates them only when
// StartupManager_Startup(<unit name>) answers true, and at its end frees them
// when StartupManager_IsFirstInstance() and then calls
// StartupManager_Shutdown(<unit name>).

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TNamedEvent;

// ---------------------------------------------------------------------------
// Start-up gate
// ---------------------------------------------------------------------------

// Counts one more user of the gate. The first call names the calling thread
// "ZEL MainThread", decides whether this process is the first instance (it
// owns "Tarvix2_ApplicationRunning_Mutex" after waiting up to 100 ms) and
// opens "Tarvix2_ApplicationOpenFiles_Event". Answers the first-instance flag.
bool StartupManager_Startup(const QString& UnitName);
// Sets ApplicationIsShuttingDown and counts one user less; the call that
// brings the count to 0 releases the mutex (first instance), closes mutex and
// event and releases the program-wide settings. Answers the first-instance
// flag as it was on entry.
bool StartupManager_Shutdown(const QString& UnitName);
bool StartupManager_IsFirstInstance();

// The manual-reset event by which files queued for the running instance are
// announced. Null before the gate's first call and after its last.
std::shared_ptr<TNamedEvent> ApplicationOpenFilesEvent();

// Set by every gate shutdown call and by the main window when its close is
// accepted; threads and idle passes stop work while it is set.
extern std::atomic<bool> ApplicationIsShuttingDown;
// Set by the handler of a termination signal, before the ordered close
// begins: a wait for work that may never finish gives up soon, so the
// close can begin.
extern std::atomic<bool> ApplicationTerminationRequested;
// True until the main window has finished its start-up and again after its
// close; idle actions do nothing while it is set.
extern std::atomic<bool> ApplicationFormClosed;
// Set by the media manager's first idle pass: until then log lines also go to
// the splash and the hand-over queue is not processed.
extern std::atomic<bool> GlobalFinishedInitialization;
// 0 while the standard layout is arranged, 1 after it was arranged and saved,
// 2 when a saved layout was restored (the main pass uses 3 and 4 as well).
extern std::atomic<int32_t> WindowLayoutState;
// The window-layout version of this program; older saved layouts are not restored.
constexpr int32_t WindowManagerVersion = 466;
// Apartment flags of the program's threads (multithreaded, no OLE1 DDE, speed
// over memory), kept for the subsystems that hand them on.
extern std::atomic<uint32_t> GlobalCoInitFlags;

// ---------------------------------------------------------------------------
// Steps owned by other units
// ---------------------------------------------------------------------------

// One start or stop step of another unit.
using TStartupStep = std::function<void()>;
// Creates one window of a class (owned by the start-up until FreeForms).
using TFormFactory = std::function<QObject*()>;

// Names of the steps, in the order in which they run.
const QStringList& PreStartInitializationSteps();
const QStringList& PostCreateInitializationSteps();
const QStringList& ShutdownUnitsSteps();

// What the start and stop need of the units above: one entry per step of the
// lists above (named as the step; the gate's own steps SetProgIDPrefix,
// SetApplicationName, CreateGlobalFormList and SaveGlobalSettings have none)
// and the global settings access. src/app fills the struct; a step that is
// unset is skipped.
struct TStartupServices {
    // Pre-start steps (ShowStartupSplash is skipped with the silent-start switch).
    TStartupStep ShowStartupSplash;
    TStartupStep UpdateHighlightColor;
    TStartupStep InitGlobals;  // runs twice; does nothing the second time
    TStartupStep InstallSysColorHook;
    TStartupStep CreateGlobalSyncThreadAccessManager;
    TStartupStep Renderer_GlobalStartup;
    TStartupStep CreateGlobalTextureCache;
    TStartupStep QMX_D3D_Renderer_Initialization;
    TStartupStep QMX_D3D_Renderer_ShaderManager_Initialization;
    TStartupStep InitializeGlobalMediaManagerUnit;
    TStartupStep CreateGlobalSearchPathManager;
    TStartupStep CreateFileNotFoundDLG;
    TStartupStep CreateGlobalImageFileManager;
    TStartupStep WindowBaseUnitStart;
    TStartupStep CreateGlobalCachedFiles;
    TStartupStep CreateGlobalCachedFilesWithThumbs;
    TStartupStep CreateGlobalSettingsDLG;
    TStartupStep CreateProjektSettingsDialog;
    TStartupStep InitHintTextLock;
    TStartupStep ApplicationMainFormSettings;  // main form not on the task bar, hints off
    TStartupStep CheckSystemSettings;          // may end the program
    TStartupStep InstallExPopupList;
    TStartupStep LoadGlobalSettings;
    TStartupStep CreateGlobalMediaManager;
    TStartupStep InitializeStyles;
    // Post-create steps.
    TStartupStep WindowManager_RestoreWindowSettings;
    TStartupStep WindowManager_ArrangeWindows_Zuzezuvo;
    TStartupStep WindowManager_SaveWindowSettings;
    TStartupStep SetOutputForm;
    TStartupStep Initialize_AfterStartup;  // clears the hint text, then ApplicationFormClosed
    // Shutdown steps.
    TStartupStep DoneHintTextLock;
    TStartupStep FreeProjektSettingsDialog;
    TStartupStep FreeGlobalSettingsDLG;
    TStartupStep FreeGlobalCachedFilesWithThumbs;
    TStartupStep FreeGlobalCachedFiles;
    TStartupStep WindowBaseUnitStop;
    TStartupStep FreeGlobalImageFileManager;
    TStartupStep FreeFileNotFoundDLG;
    TStartupStep FreeGlobalSearchPathManager;
    TStartupStep FinalizeGlobalMediaManagerUnit;
    TStartupStep QMX_D3D_Renderer_ShaderManager_Finalization;
    TStartupStep QMX_D3D_Renderer_Finalization;
    TStartupStep FreeGlobalTextureCache;
    TStartupStep Renderer_GlobalShutdown;
    TStartupStep FreeGlobalSyncThreadAccessManager;
    TStartupStep RemoveSysColorHook;

    // The windows of FormCreationOrder, one factory per class (named as the
    // class); CreateForms skips a window whose factory is unset.
    TFormFactory TFormMehrspurEditor;
    TFormFactory TFormInfos;
    TFormFactory TFormMirevoOutput;
    TFormFactory TFormComments;
    TFormFactory TFormExplorer;
    TFormFactory TFormZEL_LAN_Adapter_Manager;
    TFormFactory TForm_ZEL_NETServer;
    TFormFactory TForm_ZEL_NETClient;
    TFormFactory TFormZELToolsContainer;
    TFormFactory TFormHintText;
    TFormFactory TFormZELTCPIPServer;
    TFormFactory TFormZELTCPIPClient;
    TFormFactory TFormZELPJLinkClient;
    TFormFactory TFormZEL_HTTP_Server;

    // Global settings: an integer of a section. Unset: the default.
    std::function<int(const QString& Section, const QString& Key, int Default)> ReadSettingsInteger;
    // Global settings: writes an integer. Unset: nothing is written.
    std::function<void(const QString& Section, const QString& Key, int Value)> WriteSettingsInteger;
    // Global settings: true stores them (end of the stop), false only releases
    // them (the gate's last call). Unset: nothing happens.
    std::function<void(bool Store)> SaveGlobalSettings;
};
void SetStartupServices(const TStartupServices& Services);
const TStartupServices& StartupServices();

// The entry of Services for a step name; null for a name that is no step and
// for the gate's own steps.
TStartupStep* StartupStepEntry(TStartupServices& Services, const QString& StepName);
// The factory entry of Services for a window class; null for a class that is
// not in FormCreationOrder.
TFormFactory* StartupFormEntry(TStartupServices& Services, const QString& ClassName);

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------

// Window classes in their creation order, with the caption logged for a
// window that has none of its own.
struct TFormCreationEntry {
    QString ClassName;
    QString Caption;
};
const QList<TFormCreationEntry>& FormCreationOrder();

// The window of a class created by CreateForms, or null.
QObject* StartupManager_Form(const QString& ClassName);
// Moves whenever a window is added to or freed from CreateForms' list.
uint64_t StartupManager_FormsGeneration();

// Logs "Creating forms...", creates the windows that have a factory
// (TStartupServices) in their order,
// logging "Created " and each window's caption ("windowTitle"), then
// "Creating forms...OK".
void CreateForms();
// Frees the created windows, the last created first.
void FreeForms();

// The tool windows of the window layout, sorted by their "Tag" property.
using TFormList = QList<QPointer<QObject>>;
extern std::unique_ptr<TFormList> GlobalFormList;

// ---------------------------------------------------------------------------
// Main block steps
// ---------------------------------------------------------------------------

void PreStartInitialization();
void PostCreateInitialization();
void ShutdownUnits();

// The queue entries of a command line: every argument that is not empty is
// one entry, whole, whatever blanks or dots it holds. An entry starts with a
// mark that tells the running instance to execute it as one command instead
// of cutting it at blanks.
QStringList PassCommandLine_Entries(const QStringList& Arguments);
// Removes the mark of a command-line entry from Entry; true when Entry had it.
bool TakeCommandLineEntryMark(QString& Entry);
// Queues the entries of Arguments (the command line without the program) for
// the running instance and signals ApplicationOpenFilesEvent; does nothing
// without arguments. A second instance frees the registry manager afterwards.
void PassCommandLine(bool SecondInstance, const QStringList& Arguments);
