/*
 * Drives the program's start and stop by walking lists of step names and resolving each name,
 * through a table of member pointers, to a callback in the registered TStartupServices. A counted
 * gate around this owns the named mutex and event that tell a first instance from a second one.
 * CreateForms has to run before PostCreateInitialization, which looks the windows up by class name
 * and leaves out those it doesn't find. The gate's objects are guarded by one lock; the window
 * list and GlobalFormList have none and belong to a single thread.
 */
#include "foundation/Global_StartupManager.h"

#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_Services.h"
#include "platform/PlatformIpc.h"

#include <QCoreApplication>
#include <QVariant>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

std::atomic<bool> ApplicationIsShuttingDown{false};
std::atomic<bool> ApplicationTerminationRequested{false};
std::atomic<bool> ApplicationFormClosed{true};
std::atomic<bool> GlobalFinishedInitialization{false};
std::atomic<int32_t> WindowLayoutState{0};
std::atomic<uint32_t> GlobalCoInitFlags{0};
// Refers to windows without owning them: g_createdForms is the owner, and a QPointer turns null
// when its window is destroyed, so users must expect null entries after FreeForms.
std::unique_ptr<TFormList> GlobalFormList;

namespace {

// ---- gate state ------------------------------------------------------------

std::atomic<int32_t> g_callCounter{0};
// Atomic because it is read without g_gateLock. The last gate shutdown leaves the value as it is,
// so StartupManager_IsFirstInstance keeps its answer after the mutex is gone.
std::atomic<bool> g_firstInstance{false};
std::mutex g_gateLock;  // guards the set-up and tear-down below
// Null means that the gate is not set up; StartupManager_Startup relies on this.
std::unique_ptr<TNamedMutex> g_runningMutex;
// Shared so that a caller of ApplicationOpenFilesEvent can go on using the event while the last
// gate shutdown drops this reference.
std::shared_ptr<TNamedEvent> g_openFilesEvent;

// ---- registered steps ------------------------------------------------------

const QString kGlobalSettings = QStringLiteral("Global Settings");

// Holds a pointer to member rather than to a function, so one table serves both the registered
// services and a local copy of them.
struct TStepEntry {
    const char* Name;
    TStartupStep TStartupServices::*Entry;
};

// The text and the member pointer come from the same token, so a table name cannot drift from its
// member.
#define ZEL_STEP(Name) \
    { #Name, &TStartupServices::Name }
// Serves for lookup only: the order in which steps run comes from the step lists, not from this
// table. A step that is listed there but missing here is passed over without a message.
const TStepEntry kStepEntries[] = {
    ZEL_STEP(ShowStartupSplash),
    ZEL_STEP(UpdateHighlightColor),
    ZEL_STEP(InitGlobals),
    ZEL_STEP(InstallSysColorHook),
    ZEL_STEP(CreateGlobalSyncThreadAccessManager),
    ZEL_STEP(Renderer_GlobalStartup),
    ZEL_STEP(CreateGlobalTextureCache),
    ZEL_STEP(QMX_D3D_Renderer_Initialization),
    ZEL_STEP(QMX_D3D_Renderer_ShaderManager_Initialization),
    ZEL_STEP(InitializeGlobalMediaManagerUnit),
    ZEL_STEP(CreateGlobalSearchPathManager),
    ZEL_STEP(CreateFileNotFoundDLG),
    ZEL_STEP(CreateGlobalImageFileManager),
    ZEL_STEP(WindowBaseUnitStart),
    ZEL_STEP(CreateGlobalCachedFiles),
    ZEL_STEP(CreateGlobalCachedFilesWithThumbs),
    ZEL_STEP(CreateGlobalSettingsDLG),
    ZEL_STEP(CreateProjektSettingsDialog),
    ZEL_STEP(InitHintTextLock),
    ZEL_STEP(ApplicationMainFormSettings),
    ZEL_STEP(CheckSystemSettings),
    ZEL_STEP(InstallExPopupList),
    ZEL_STEP(LoadGlobalSettings),
    ZEL_STEP(CreateGlobalMediaManager),
    ZEL_STEP(InitializeStyles),
    ZEL_STEP(WindowManager_RestoreWindowSettings),
    ZEL_STEP(WindowManager_ArrangeWindows_Zuzezuvo),
    ZEL_STEP(WindowManager_SaveWindowSettings),
    ZEL_STEP(SetOutputForm),
    ZEL_STEP(Initialize_AfterStartup),
    ZEL_STEP(DoneHintTextLock),
    ZEL_STEP(FreeProjektSettingsDialog),
    ZEL_STEP(FreeGlobalSettingsDLG),
    ZEL_STEP(FreeGlobalCachedFilesWithThumbs),
    ZEL_STEP(FreeGlobalCachedFiles),
    ZEL_STEP(WindowBaseUnitStop),
    ZEL_STEP(FreeGlobalImageFileManager),
    ZEL_STEP(FreeFileNotFoundDLG),
    ZEL_STEP(FreeGlobalSearchPathManager),
    ZEL_STEP(FinalizeGlobalMediaManagerUnit),
    ZEL_STEP(QMX_D3D_Renderer_ShaderManager_Finalization),
    ZEL_STEP(QMX_D3D_Renderer_Finalization),
    ZEL_STEP(FreeGlobalTextureCache),
    ZEL_STEP(Renderer_GlobalShutdown),
    ZEL_STEP(FreeGlobalSyncThreadAccessManager),
    ZEL_STEP(RemoveSysColorHook),
};
#undef ZEL_STEP

struct TFormEntry {
    const char* ClassName;
    TFormFactory TStartupServices::*Entry;
};

#define ZEL_FORM(Name) \
    { #Name, &TStartupServices::Name }
// Also lookup only; FormCreationOrder decides the order of creation.
const TFormEntry kFormEntries[] = {
    ZEL_FORM(TFormMehrspurEditor),  ZEL_FORM(TFormInfos),           ZEL_FORM(TFormMirevoOutput),
    ZEL_FORM(TFormComments),        ZEL_FORM(TFormExplorer),        ZEL_FORM(TFormZEL_LAN_Adapter_Manager),
    ZEL_FORM(TForm_ZEL_NETServer),  ZEL_FORM(TForm_ZEL_NETClient),  ZEL_FORM(TFormZELToolsContainer),
    ZEL_FORM(TFormHintText),        ZEL_FORM(TFormZELTCPIPServer),  ZEL_FORM(TFormZELTCPIPClient),
    ZEL_FORM(TFormZELPJLinkClient), ZEL_FORM(TFormZEL_HTTP_Server),
};
#undef ZEL_FORM

void runStep(const QString& Name) {
    // A copy: the step may register services itself.
    TStartupServices services = StartupServices();
    // A null entry means that the name is not in the table; that and an unset callback both end in
    // nothing being run.
    if (const TStartupStep* step = StartupStepEntry(services, Name)) CallIfSet(*step);
}

int readGlobalInteger(const QString& Key, int Default) {
    // Default goes in twice: as the answer when no reader is registered, and as the reader's own
    // Default argument.
    return CallOr(StartupServices().ReadSettingsInteger, Default, kGlobalSettings, Key, Default);
}

void saveGlobalSettings(bool Store) { CallIfSet(StartupServices().SaveGlobalSettings, Store); }

// ---- windows ---------------------------------------------------------------

struct TCreatedForm {
    // The name from FormCreationOrder under which the window is looked up; it is not read from the
    // object itself.
    QString ClassName;
    std::unique_ptr<QObject> Form;
};
// Owns the windows in order of creation, which FreeForms relies on to free them from the back.
std::vector<TCreatedForm> g_createdForms;
uint64_t g_createdFormsGeneration = 0;

void logForm(const QString& Text) { GlobalApplicationHintText(Text, true); }

void hideForm(const QString& ClassName) {
    // Calling "hide" by name needs only a QObject, so nothing here depends on the window classes.
    // A window that was not created is ignored.
    if (QObject* form = StartupManager_Form(ClassName)) QMetaObject::invokeMethod(form, "hide");
}

// The windows' order in the layout: ascending "Tag"; a window without a
// numeric tag compares equal to every other. An insertion sort, as the
// comparison need not be a strict weak ordering.
void sortFormListByTag(TFormList& List) {
    auto less = [](const QPointer<QObject>& a, const QPointer<QObject>& b) {
        bool okA = false;
        bool okB = false;
        // A null pointer skips toInt and leaves okA false, so a destroyed window is treated like
        // one without a tag.
        const int tagA = a ? a->property("Tag").toInt(&okA) : 0;
        const int tagB = b ? b->property("Tag").toInt(&okB) : 0;
        return okA && okB && tagA < tagB;
    };
    // Tags 3, 1, 2 become 1, 3, 2 after the first pass and 1, 2, 3 after the second. Equal tags
    // are not swapped and keep their order. A window without a tag stops the inner loop, so 3,
    // none, 1 stays as it is: the 1 cannot move past the middle one.
    for (qsizetype i = 1; i < List.size(); ++i)
        for (qsizetype j = i; j > 0 && less(List[j], List[j - 1]); --j) List.swapItemsAt(j, j - 1);
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up gate
// ---------------------------------------------------------------------------

bool StartupManager_Startup(const QString& /*UnitName*/) {
    // fetch_add returns the count before the call, so only the caller that moves it from 0 to 1
    // enters the set-up.
    if (g_callCounter.fetch_add(1) == 0) {
        std::lock_guard<std::mutex> lock(g_gateLock);
        // The last shutdown clears the pointer, so a gate opened again after that repeats the
        // whole set-up and decides the first-instance flag anew.
        if (!g_runningMutex) {
            RegisterCurrentThreadName(QStringLiteral("ZEL MainThread"));
            // The thread of the first gate call is recorded as the main thread, so that call has
            // to come from the thread meant to be it.
            SetMainThreadID(GetCurrentThreadID());
            g_runningMutex = std::make_unique<TNamedMutex>(QStringLiteral("Tarvix2_ApplicationRunning_Mutex"));
            // An instance that is just ending has these 100 ms to let go of the mutex; if another
            // process holds it longer, the flag becomes false.
            g_firstInstance = g_runningMutex->Wait(100);
            g_openFilesEvent = std::make_shared<TNamedEvent>(QStringLiteral("Tarvix2_ApplicationOpenFiles_Event"));
            // 12 is the sum of the COM flags 0 (multithreaded), 4 (no OLE1 DDE) and 8 (speed over
            // memory).
            GlobalCoInitFlags = 12;
        }
    }
    return g_firstInstance;
}

bool StartupManager_Shutdown(const QString& /*UnitName*/) {
    const bool wasFirst = g_firstInstance;
    ApplicationIsShuttingDown = true;
    // fetch_sub returns the old count: after three start-up calls the shutdown calls see 3, 2 and
    // 1, and only the one that sees 1 tears down.
    if (g_callCounter.fetch_sub(1) == 1) {
        {
            // The block ends the lock before the settings callback runs. The mutex is not
            // recursive, so a callback that asked for ApplicationOpenFilesEvent under the lock
            // would block itself.
            std::lock_guard<std::mutex> lock(g_gateLock);
            // A second instance never got ownership of the mutex, so it may only close its handle
            // and not release it.
            if (g_runningMutex && g_firstInstance) g_runningMutex->Release();
            g_runningMutex.reset();
            g_openFilesEvent.reset();
        }
        // Passes false because storing is the job of the last step of ShutdownUnits.
        saveGlobalSettings(false);
    }
    return wasFirst;
}

bool StartupManager_IsFirstInstance() { return g_firstInstance; }

std::shared_ptr<TNamedEvent> ApplicationOpenFilesEvent() {
    std::lock_guard<std::mutex> lock(g_gateLock);
    return g_openFilesEvent;
}

// ---------------------------------------------------------------------------
// Steps
// ---------------------------------------------------------------------------

const QStringList& PreStartInitializationSteps() {
    // Each name must be spelled as in kStepEntries or be one that PreStartInitialization handles
    // itself; any other spelling is skipped silently.
    static const QStringList steps{
        QStringLiteral("ShowStartupSplash"),  // skipped with the silent-start switch
        QStringLiteral("UpdateHighlightColor"),
        QStringLiteral("InitGlobals"),
        QStringLiteral("InstallSysColorHook"),
        QStringLiteral("CreateGlobalSyncThreadAccessManager"),
        QStringLiteral("Renderer_GlobalStartup"),
        QStringLiteral("CreateGlobalTextureCache"),
        QStringLiteral("QMX_D3D_Renderer_Initialization"),
        QStringLiteral("QMX_D3D_Renderer_ShaderManager_Initialization"),
        QStringLiteral("InitializeGlobalMediaManagerUnit"),
        QStringLiteral("CreateGlobalSearchPathManager"),
        QStringLiteral("CreateFileNotFoundDLG"),
        QStringLiteral("CreateGlobalImageFileManager"),
        QStringLiteral("WindowBaseUnitStart"),
        QStringLiteral("CreateGlobalCachedFiles"),
        QStringLiteral("CreateGlobalCachedFilesWithThumbs"),
        QStringLiteral("CreateGlobalSettingsDLG"),
        QStringLiteral("CreateProjektSettingsDialog"),
        QStringLiteral("InitHintTextLock"),
        QStringLiteral("InitGlobals"),                  // again: does nothing the second time
        QStringLiteral("ApplicationMainFormSettings"),  // main form not on the task bar, hints off
        QStringLiteral("CheckSystemSettings"),          // may end the program
        QStringLiteral("SetProgIDPrefix"),
        QStringLiteral("SetApplicationName"),
        QStringLiteral("CreateGlobalFormList"),
        QStringLiteral("InstallExPopupList"),
        QStringLiteral("LoadGlobalSettings"),
        QStringLiteral("CreateGlobalMediaManager"),
        QStringLiteral("InitializeStyles"),
    };
    return steps;
}

const QStringList& PostCreateInitializationSteps() {
    // PostCreateInitialization does not walk this list. It calls the steps by name and runs either
    // the restore step or the arrange and save steps, so a change of order has to be made there as
    // well.
    static const QStringList steps{
        QStringLiteral("WindowManager_RestoreWindowSettings"),
        QStringLiteral("WindowManager_ArrangeWindows_Zuzezuvo"),
        QStringLiteral("WindowManager_SaveWindowSettings"),
        QStringLiteral("SetOutputForm"),
        QStringLiteral("Initialize_AfterStartup"),  // clears the hint text, then ApplicationFormClosed
    };
    return steps;
}

const QStringList& ShutdownUnitsSteps() {
    // Up to RemoveSysColorHook this is the exact reverse of the pre-start steps from
    // InstallSysColorHook to InitHintTextLock, so each part is freed before those set up ahead of
    // it. A new pair of steps should keep that symmetry.
    static const QStringList steps{
        QStringLiteral("DoneHintTextLock"),
        QStringLiteral("FreeProjektSettingsDialog"),
        QStringLiteral("FreeGlobalSettingsDLG"),
        QStringLiteral("FreeGlobalCachedFilesWithThumbs"),
        QStringLiteral("FreeGlobalCachedFiles"),
        QStringLiteral("WindowBaseUnitStop"),
        QStringLiteral("FreeGlobalImageFileManager"),
        QStringLiteral("FreeFileNotFoundDLG"),
        QStringLiteral("FreeGlobalSearchPathManager"),
        QStringLiteral("FinalizeGlobalMediaManagerUnit"),
        QStringLiteral("QMX_D3D_Renderer_ShaderManager_Finalization"),
        QStringLiteral("QMX_D3D_Renderer_Finalization"),
        QStringLiteral("FreeGlobalTextureCache"),
        QStringLiteral("Renderer_GlobalShutdown"),
        QStringLiteral("FreeGlobalSyncThreadAccessManager"),
        QStringLiteral("RemoveSysColorHook"),
        QStringLiteral("SaveGlobalSettings"),  // stores the settings
    };
    return steps;
}

void SetStartupServices(const TStartupServices& Services) { TServiceSlot<TStartupServices>::Set(Services); }

const TStartupServices& StartupServices() { return TServiceSlot<TStartupServices>::Get(); }

TFormFactory* StartupFormEntry(TStartupServices& Services, const QString& ClassName) {
    // The result points into the Services passed in, so it is valid only as long as that object
    // lives; with a local copy it must not outlive the copy.
    for (const TFormEntry& entry : kFormEntries)
        if (ClassName == QLatin1String(entry.ClassName)) return &(Services.*entry.Entry);
    return nullptr;
}

TStartupStep* StartupStepEntry(TStartupServices& Services, const QString& StepName) {
    for (const TStepEntry& entry : kStepEntries)
        if (StepName == QLatin1String(entry.Name)) return &(Services.*entry.Entry);
    return nullptr;
}

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------

const QList<TFormCreationEntry>& FormCreationOrder() {
    // A new window needs an entry here and one in kFormEntries; without the latter no factory is
    // found and CreateForms passes it over.
    static const QList<TFormCreationEntry> order{
        {QStringLiteral("TFormMehrspurEditor"), QString()},
        {QStringLiteral("TFormInfos"), QStringLiteral("Log")},
        {QStringLiteral("TFormMirevoOutput"), QStringLiteral("Screen")},
        {QStringLiteral("TFormComments"), QStringLiteral("Control-track commander")},
        {QStringLiteral("TFormExplorer"), QStringLiteral("ZEL-Explorer")},
        {QStringLiteral("TFormZEL_LAN_Adapter_Manager"), QStringLiteral("ZEL-NET Adapter")},
        {QStringLiteral("TForm_ZEL_NETServer"), QStringLiteral("ZEL-NET Server")},
        {QStringLiteral("TForm_ZEL_NETClient"), QStringLiteral("ZEL-NET Client")},
        {QStringLiteral("TFormZELToolsContainer"), QStringLiteral("Tools")},
        {QStringLiteral("TFormHintText"), QString()},
        {QStringLiteral("TFormZELTCPIPServer"), QStringLiteral("TCP/IP Server")},
        {QStringLiteral("TFormZELTCPIPClient"), QStringLiteral("TCP/IP Client")},
        {QStringLiteral("TFormZELPJLinkClient"), QStringLiteral("PJLink Client")},
        {QStringLiteral("TFormZEL_HTTP_Server"), QStringLiteral("ZEL-Web Server")},
    };
    return order;
}

// The pointer is borrowed and ends with FreeForms. A caller that keeps it can compare
// StartupManager_FormsGeneration to notice when to look it up again.
QObject* StartupManager_Form(const QString& ClassName) {
    for (const TCreatedForm& f : g_createdForms)
        if (f.ClassName == ClassName) return f.Form.get();
    return nullptr;
}

void CreateForms() {
    logForm(QStringLiteral("Creating forms..."));
    for (const TFormCreationEntry& entry : FormCreationOrder()) {
        // Copied anew for each window, so a factory may register services while it runs without
        // replacing the function being called, and the next window already uses the new set.
        TStartupServices services = StartupServices();
        const TFormFactory* factoryEntry = StartupFormEntry(services, entry.ClassName);
        const TFormFactory factory = factoryEntry ? *factoryEntry : TFormFactory();
        // The second test makes a repeated call harmless: a class that already has its window is
        // not created twice.
        if (!factory || StartupManager_Form(entry.ClassName)) continue;
        std::unique_ptr<QObject> form(factory());
        if (!form) continue;
        // property() gives an invalid value only when the window has no such property. TFormInfos
        // without one is logged as "Created Log", whereas an existing but empty title is logged
        // empty.
        const QVariant title = form->property("windowTitle");
        logForm(QStringLiteral("Created ") + (title.isValid() ? title.toString() : entry.Caption));
        // Entered only after the factory has returned, so while a window is being built
        // StartupManager_Form still answers null for its class.
        g_createdForms.push_back({entry.ClassName, std::move(form)});
        ++g_createdFormsGeneration;
    }
    logForm(QStringLiteral("Creating forms...OK"));
}

uint64_t StartupManager_FormsGeneration() { return g_createdFormsGeneration; }

void FreeForms() {
    while (!g_createdForms.empty()) {
        // Out of the list first: the window's end may look windows up.
        std::unique_ptr<QObject> form = std::move(g_createdForms.back().Form);
        g_createdForms.pop_back();
        // Runs before the window's destructor, which comes at the end of this pass, so code called
        // from there already sees the new generation.
        ++g_createdFormsGeneration;
    }
}

// ---------------------------------------------------------------------------
// Main block steps
// ---------------------------------------------------------------------------

void PreStartInitialization() {
    for (const QString& step : PreStartInitializationSteps()) {
        if (step == QLatin1String("ShowStartupSplash")) {
            // Must come before SilentStart is tested. The switches are read only in this branch,
            // so the splash step has to stay in the list even where no splash is registered.
            // Without an application object there are no arguments to read.
            if (QCoreApplication::instance()) ReadStartupSwitches(QCoreApplication::arguments());
            if (!SilentStart) runStep(step);
        } else if (step == QLatin1String("SetProgIDPrefix")) {
            ProgIDPrefix = QStringLiteral("ZEL.mirevo standard");
        } else if (step == QLatin1String("SetApplicationName")) {
            if (QCoreApplication::instance())
                QCoreApplication::instance()->setObjectName(QStringLiteral("ZEL_Tarvix2"));
        } else if (step == QLatin1String("CreateGlobalFormList")) {
            // A list that already exists is kept with its entries.
            if (!GlobalFormList) GlobalFormList = std::make_unique<TFormList>();
        } else {
            runStep(step);
        }
    }
}

void PostCreateInitialization() {
    // The main window is shown by its own start-up, never by the application.
    if (!GlobalFormList) GlobalFormList = std::make_unique<TFormList>();
    // Windows that were not created are left out, so the list holds no null entries at this point.
    auto add = [](const char* ClassName) {
        if (QObject* form = StartupManager_Form(QString::fromLatin1(ClassName))) GlobalFormList->append(form);
    };
    // With equal tags this order survives the sort, so it decides the order of such windows in the
    // layout; TForm_ZEL_NETClient is appended after them.
    for (const char* name :
         {"TFormMirevoOutput", "TFormInfos", "TFormMehrspurEditor", "TFormComments", "TFormExplorer",
          "TFormZELToolsContainer", "TFormZEL_LAN_Adapter_Manager", "TFormZELPJLinkClient", "TFormZEL_HTTP_Server"})
        add(name);
    // The three windows hidden here and below are not put into GlobalFormList.
    hideForm(QStringLiteral("TFormZELTCPIPServer"));
    hideForm(QStringLiteral("TFormZELTCPIPClient"));
    add("TForm_ZEL_NETClient");
    hideForm(QStringLiteral("TForm_ZEL_NETServer"));
    // Sorted before the restore and arrange steps run, so they find the list in its final order.
    sortFormListByTag(*GlobalFormList);

    const QString versionKey = QStringLiteral("Windowmanager-Version");
    // A missing key reads as 0 and fails the test; a stored 466 passes, a stored 465 goes on to
    // the second test.
    bool restore = readGlobalInteger(versionKey, 0) >= WindowManagerVersion;
    if (!restore) {
        // Second chance through the general "Version" key: with no window manager version and a
        // "Version" of 470 the layout is restored, with 400 it is arranged afresh.
        const int version = readGlobalInteger(QStringLiteral("Version"), 0);
        restore = version != 0 && version >= WindowManagerVersion;
    }
    if (restore) {
        // Set before the step is called, so that the step already sees the state it runs under.
        WindowLayoutState = 2;
        runStep(QStringLiteral("WindowManager_RestoreWindowSettings"));
    } else {
        WindowLayoutState = 0;
        runStep(QStringLiteral("WindowManager_ArrangeWindows_Zuzezuvo"));
        // The state is already 1 while the save step runs, not only after it.
        WindowLayoutState = 1;
        runStep(QStringLiteral("WindowManager_SaveWindowSettings"));
    }
    // Written on both paths, so once the settings are stored the next start passes the first test
    // and restores the layout.
    CallIfSet(StartupServices().WriteSettingsInteger, kGlobalSettings, versionKey, int(WindowManagerVersion));

    runStep(QStringLiteral("SetOutputForm"));
    runStep(QStringLiteral("Initialize_AfterStartup"));
}

void ShutdownUnits() {
    for (const QString& step : ShutdownUnitsSteps()) {
        // This name has no entry in kStepEntries, so runStep would skip it and the settings would
        // not be stored.
        if (step == QLatin1String("SaveGlobalSettings"))
            saveGlobalSettings(true);
        else
            runStep(step);
    }
}

namespace {
// A control character ahead of every command-line entry; other queued
// command strings do not start with it.
const QChar kCommandLineEntryMark(0x01);
}  // namespace

// The arguments "a b.txt", "" and "-x" give two entries, the mark followed by "a b.txt" and the
// mark followed by "-x".
QStringList PassCommandLine_Entries(const QStringList& Arguments) {
    QStringList entries;
    for (const QString& argument : Arguments)
        if (!argument.isEmpty()) entries.append(kCommandLineEntryMark + argument);
    return entries;
}

bool TakeCommandLineEntryMark(QString& Entry) {
    if (!Entry.startsWith(kCommandLineEntryMark)) return false;
    // Removes one character only, so an argument that itself began with the mark character keeps
    // its own.
    Entry.remove(0, 1);
    return true;
}

void PassCommandLine(bool SecondInstance, const QStringList& Arguments) {
    if (Arguments.isEmpty()) return;
    // The queue belongs to the registry manager, so it has to exist before entries are added.
    CreateGlobalRegistryManager();
    if (TGlobalRegistryManager* registry = GlobalRegistryManager)
        for (const QString& entry : PassCommandLine_Entries(Arguments)) registry->AddCommandToExecute(entry);
    if (SecondInstance) FreeGlobalRegistryManager();
    // Signalled last, so that whoever wakes up finds the entries already queued. The event is
    // opened by name, which lets a second instance reach the running one. Before the gate's first
    // call it is null: the entries are queued but not announced.
    if (const auto event = ApplicationOpenFilesEvent()) event->SetEvent();
}
