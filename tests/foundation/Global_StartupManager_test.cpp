/*
 * Tests how the program comes up and goes down: the single-instance lock, the hand-over of command
 * lines, the order of startup and shutdown steps, the choice between a saved and a fresh window
 * layout, and the creation and lookup of forms. Most tests put recording callbacks into a
 * TStartupServices, install it with SetStartupServices and then call the gate, so the recorded
 * names show what ran and when. The gate keeps its state in globals, which the fixture resets
 * around its tests.
 */
#include "foundation/Global_StartupManager.h"
#include "foundation/CachedWindowLookup.h"
#include "foundation/GlobalRegistry_Manager.h"
#include "foundation/Global_Log.h"
#include "platform/PlatformIpc.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>

#include <map>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// A fresh data root and a clean gate for each test.
class StartupManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ApplicationIsShuttingDown = false;
        zeltest::LogCapture::Clear();
        SetGlobalLogCallback(&zeltest::LogCapture::Record);
    }
    // The test body has returned by now and its locals are gone, so the callbacks that refer to
    // them are removed first. Only then are the forms and the registry manager freed.
    void TearDown() override {
        SetGlobalLogCallback(nullptr);
        SetStartupServices({});
        FreeForms();
        GlobalFormList.reset();
        FreeGlobalRegistryManager();
        ApplicationIsShuttingDown = false;
    }

    zeltest::ScopedDataRoot FRoot;
};

// The single-instance lock as another running instance holds it.
int holdLockFileElsewhere() {
    // flock belongs to the open file description, not to the process. This separate open therefore
    // conflicts with a lock taken through another descriptor, even though both are in one process.
    const int fd = ::open(
        QFile::encodeName(TNamedMutex::LockFilePath(QStringLiteral("Tarvix2_ApplicationRunning_Mutex"))).constData(),
        O_RDWR | O_CREAT, 0600);
    // LOCK_NB makes a taken lock fail at once instead of blocking the test. If open itself failed,
    // fd is already -1 and goes to the caller unchanged.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Two names enter the gate and two leave it. The first Shutdown already raises
// ApplicationIsShuttingDown, but saving the settings, dropping the event and releasing the lock
// wait for the second.
TEST_F(StartupManagerTest, GateDecidesTheInstanceOnceAndReleasesOnTheLastCall) {
    std::vector<bool> saves;
    TStartupServices services;
    services.SaveGlobalSettings = [&](bool Store) { saves.push_back(Store); };
    SetStartupServices(services);

    ASSERT_TRUE(StartupManager_Startup(QStringLiteral("Global_StartupManager")));
    EXPECT_TRUE(GetThreadNameByID(GetCurrentThreadID()).startsWith(QStringLiteral("ZEL MainThread[ID:")));
    EXPECT_EQ(GlobalCoInitFlags, 12u);
    ASSERT_TRUE(ApplicationOpenFilesEvent());
    EXPECT_FALSE(ApplicationOpenFilesEvent()->IsSet());
    EXPECT_TRUE(StartupManager_Startup(QStringLiteral("Application")));
    EXPECT_EQ(holdLockFileElsewhere(), -1) << "the first instance holds the single-instance lock";

    EXPECT_TRUE(StartupManager_Shutdown(QStringLiteral("Application")));
    EXPECT_TRUE(ApplicationIsShuttingDown);
    EXPECT_TRUE(saves.empty());
    EXPECT_TRUE(ApplicationOpenFilesEvent()) << "still one user of the gate";
    EXPECT_TRUE(StartupManager_Shutdown(QStringLiteral("Global_StartupManager")));
    // One entry means one save in the whole run, with Store false. ShutdownUnits, by contrast,
    // saves with Store true.
    EXPECT_EQ(saves, std::vector<bool>{false});
    EXPECT_FALSE(ApplicationOpenFilesEvent());

    const int fd = holdLockFileElsewhere();
    EXPECT_GE(fd, 0) << "the last call released the lock";
    if (fd >= 0) ::close(fd);
}

TEST_F(StartupManagerTest, AnotherRunningInstanceMakesThisOneTheSecond) {
    // The lock has to be taken before Startup, because that call decides which instance this is.
    const int running = holdLockFileElsewhere();
    ASSERT_GE(running, 0);
    EXPECT_FALSE(StartupManager_Startup(QStringLiteral("Application")));
    EXPECT_FALSE(StartupManager_IsFirstInstance());
    EXPECT_FALSE(StartupManager_Shutdown(QStringLiteral("Application")));
    ::close(running);
}

// An argument becomes one marked entry even when it holds spaces or several dots, and an empty one
// is dropped. The fifth case passes four arguments and gets three entries back, in the same order.
TEST(PassCommandLine, EveryArgumentStaysWhole) {
    const std::vector<std::pair<QStringList, QStringList>> cases = {
        {{}, {}},
        {{"show.ZEL_Project_mirevo_zuzezuvo"}, {"show.ZEL_Project_mirevo_zuzezuvo"}},
        {{"/tmp/tmp.x1/Big Show.ZEL_Project_mirevo_zuzezuvo"}, {"/tmp/tmp.x1/Big Show.ZEL_Project_mirevo_zuzezuvo"}},
        {{"/home/my", "show.ZEL_Macro"}, {"/home/my", "show.ZEL_Macro"}},
        {{".SILENT_START", "", "x.wav", ".SCREEN_HIDE=1"}, {".SILENT_START", "x.wav", ".SCREEN_HIDE=1"}},
        {{"no dots"}, {"no dots"}},
    };
    for (const auto& [arguments, expected] : cases) {
        QStringList entries = PassCommandLine_Entries(arguments);
        // TakeCommandLineEntryMark changes the string in place and reports whether a mark was
        // there, so the loop runs over references and the comparison below sees the bare
        // arguments.
        for (QString& entry : entries) EXPECT_TRUE(TakeCommandLineEntryMark(entry)) << entry.toStdString();
        EXPECT_EQ(entries, expected) << arguments.join(QLatin1Char('|')).toStdString();
    }
    // Strings queued by other callers carry no mark and are cut as before.
    QString command = QStringLiteral(".STOP .START");
    EXPECT_FALSE(TakeCommandLineEntryMark(command));
    EXPECT_EQ(command, QStringLiteral(".STOP .START"));
}

// The first argument of PassCommandLine is true for a second instance. Either way the event is set
// once there are arguments; what differs is whether the global registry manager stays afterwards.
TEST_F(StartupManagerTest, PassCommandLineQueuesEntriesAndSignalsOnlyWithArguments) {
    ASSERT_TRUE(StartupManager_Startup(QStringLiteral("Application")));
    const auto event = ApplicationOpenFilesEvent();

    PassCommandLine(true, {});
    EXPECT_FALSE(event->IsSet());
    EXPECT_EQ(GlobalRegistryManager, nullptr) << "nothing happens without arguments";

    PassCommandLine(true, {QStringLiteral("my show.ZEL_Macro"), QStringLiteral(".SILENT_START")});
    EXPECT_TRUE(event->IsSet());
    EXPECT_EQ(GlobalRegistryManager, nullptr) << "a second instance frees the registry manager";

    // The global manager is gone, so a local one reads the queue. Finding both entries shows that
    // they outlive the manager that queued them.
    TGlobalRegistryManager registry;
    QStringList queued;
    ASSERT_TRUE(registry.GetAllCommandsToExecute(queued));
    for (QString& entry : queued) EXPECT_TRUE(TakeCommandLineEntryMark(entry));
    EXPECT_EQ(queued, (QStringList{QStringLiteral("my show.ZEL_Macro"), QStringLiteral(".SILENT_START")}));

    // Without the reset, the signal from the call before could satisfy the next check.
    event->ResetEvent();
    PassCommandLine(false, {QStringLiteral("a.crv")});
    EXPECT_TRUE(event->IsSet());
    EXPECT_NE(GlobalRegistryManager, nullptr) << "the first instance keeps its registry manager";
    StartupManager_Shutdown(QStringLiteral("Application"));
}

TEST_F(StartupManagerTest, StepsRunInTheirOrderAndUnregisteredOnesAreSkipped) {
    QStringList ran;
    QString prefixAtLoad;
    auto record = [&](const QString& Name) { return [&ran, Name] { ran.append(Name); }; };
    TStartupServices services;
    // StartupStepEntry gives a pointer to the callback field for a step name, or nullptr for a
    // step the gate does itself. CheckSystemSettings stays empty, and its absence from the
    // expected order shows that an empty step is skipped.
    for (const QString& step : PreStartInitializationSteps() + ShutdownUnitsSteps())
        if (TStartupStep* entry = StartupStepEntry(services, step); entry && step != "CheckSystemSettings")
            *entry = record(step);
    // This must come after the loop, which would overwrite it. It also copies ProgIDPrefix at the
    // moment of loading, which shows that SetProgIDPrefix had run by then.
    services.LoadGlobalSettings = [&] {
        ran.append(QStringLiteral("LoadGlobalSettings"));
        prefixAtLoad = ProgIDPrefix;
    };
    services.SaveGlobalSettings = [&](bool Store) { ran.append(QStringLiteral("SaveGlobalSettings(%1)").arg(Store)); };
    SetStartupServices(services);

    EXPECT_EQ(StartupStepEntry(services, "NoSuchStep"), nullptr);
    EXPECT_EQ(StartupStepEntry(services, "SetProgIDPrefix"), nullptr) << "the gate's own step";
    const QStringList own{"SetProgIDPrefix", "SetApplicationName", "CreateGlobalFormList", "SaveGlobalSettings"};
    // Each step in the three lists must either have a callback field or be one of the four named
    // above. A new step that has neither fails here.
    for (const QString& step : PreStartInitializationSteps() + PostCreateInitializationSteps() + ShutdownUnitsSteps()) {
        EXPECT_EQ(StartupStepEntry(services, step) != nullptr, !own.contains(step)) << step.toStdString();
    }

    PreStartInitialization();
    const QStringList expectedStart{"ShowStartupSplash",
                                    "UpdateHighlightColor",
                                    "InitGlobals",
                                    "InstallSysColorHook",
                                    "CreateGlobalSyncThreadAccessManager",
                                    "Renderer_GlobalStartup",
                                    "CreateGlobalTextureCache",
                                    "QMX_D3D_Renderer_Initialization",
                                    "QMX_D3D_Renderer_ShaderManager_Initialization",
                                    "InitializeGlobalMediaManagerUnit",
                                    "CreateGlobalSearchPathManager",
                                    "CreateFileNotFoundDLG",
                                    "CreateGlobalImageFileManager",
                                    "WindowBaseUnitStart",
                                    "CreateGlobalCachedFiles",
                                    "CreateGlobalCachedFilesWithThumbs",
                                    "CreateGlobalSettingsDLG",
                                    "CreateProjektSettingsDialog",
                                    "InitHintTextLock",
                                    "InitGlobals",
                                    "ApplicationMainFormSettings",
                                    "InstallExPopupList",
                                    "LoadGlobalSettings",
                                    "CreateGlobalMediaManager",
                                    "InitializeStyles"};
    EXPECT_EQ(ran, expectedStart);
    EXPECT_EQ(prefixAtLoad, QStringLiteral("ZEL.mirevo standard"));
    EXPECT_EQ(QCoreApplication::instance()->objectName(), QStringLiteral("ZEL_Tarvix2"));
    ASSERT_TRUE(GlobalFormList);

    ran.clear();
    ShutdownUnits();
    // The units from InstallSysColorHook to InitHintTextLock stop in the exact reverse of their
    // start order. The settings are saved last, with Store true.
    const QStringList expectedStop{"DoneHintTextLock",
                                   "FreeProjektSettingsDialog",
                                   "FreeGlobalSettingsDLG",
                                   "FreeGlobalCachedFilesWithThumbs",
                                   "FreeGlobalCachedFiles",
                                   "WindowBaseUnitStop",
                                   "FreeGlobalImageFileManager",
                                   "FreeFileNotFoundDLG",
                                   "FreeGlobalSearchPathManager",
                                   "FinalizeGlobalMediaManagerUnit",
                                   "QMX_D3D_Renderer_ShaderManager_Finalization",
                                   "QMX_D3D_Renderer_Finalization",
                                   "FreeGlobalTextureCache",
                                   "Renderer_GlobalShutdown",
                                   "FreeGlobalSyncThreadAccessManager",
                                   "RemoveSysColorHook",
                                   "SaveGlobalSettings(1)"};
    EXPECT_EQ(ran, expectedStop);
}

// Either version number is enough: 465 with 470 restores because 470 reaches 466, while 465 with
// 465 arranges the windows anew.
TEST_F(StartupManagerTest, SavedLayoutIsRestoredOnlyFromVersion466On) {
    struct TCase {
        int WindowmanagerVersion;
        int Version;
        bool Restored;
    };
    const TCase cases[] = {{466, 0, true},  {500, 0, true},  {0, 466, true}, {465, 470, true},
                           {465, 0, false}, {0, 465, false}, {0, 0, false},  {465, 465, false}};
    for (const TCase& c : cases) {
        QStringList calls;
        std::map<QString, int> written;
        TStartupServices services;
        services.ReadSettingsInteger = [&](const QString& Section, const QString& Key, int Default) {
            EXPECT_EQ(Section, QStringLiteral("Global Settings"));
            return Key == QLatin1String("Windowmanager-Version") ? c.WindowmanagerVersion
                   : Key == QLatin1String("Version")             ? c.Version
                                                                 : Default;
        };
        services.WriteSettingsInteger = [&](const QString& Section, const QString& Key, int Value) {
            written[Section + "/" + Key] = Value;
        };
        // The dereference relies on each post-create step having a callback field, so none of the
        // gate's own steps may be in that list. The recorded text ends in WindowLayoutState as it
        // was when the step ran.
        for (const QString& step : PostCreateInitializationSteps())
            *StartupStepEntry(services, step) = [&calls, step] {
                calls.append(step + QString::number(WindowLayoutState));
            };
        SetStartupServices(services);

        PostCreateInitialization();
        // State 2 is set before the restore begins. On the other path it is 0 while the windows
        // are arranged and 1 from the save on. The fifth case follows four that ended with 2 and
        // still starts at 0, so each call sets the state afresh.
        const QStringList expected =
            c.Restored
                ? QStringList{"WindowManager_RestoreWindowSettings2", "SetOutputForm2", "Initialize_AfterStartup2"}
                : QStringList{"WindowManager_ArrangeWindows_Zuzezuvo0", "WindowManager_SaveWindowSettings1",
                              "SetOutputForm1", "Initialize_AfterStartup1"};
        EXPECT_EQ(calls, expected) << c.WindowmanagerVersion << "/" << c.Version;
        // Both paths write 466, so a start that arranged the windows leaves a version from which
        // the next one restores.
        EXPECT_EQ(written, (std::map<QString, int>{{"Global Settings/Windowmanager-Version", 466}}));
    }
}

// Stands in for a window with a plain QObject. No Q_PROPERTY declares the title or Tag, so
// setProperty makes them dynamic properties. Q_OBJECT in a .cpp file is why the generated .moc is
// included at the end.
class TFakeForm : public QObject {
    Q_OBJECT
public:
    TFakeForm(const QString& Title, int Tag, QStringList& Hidden) : FHidden(Hidden) {
        // A null title leaves the property absent rather than empty. TFormInfos is made this way,
        // and its creation is logged as "Log".
        if (!Title.isNull()) setProperty("windowTitle", Title);
        setProperty("Tag", Tag);
    }
public slots:
    void hide() { FHidden.append(property("windowTitle").toString()); }

private:
    // Refers to a list in the test body, which is gone when TearDown frees the forms, so nothing
    // that runs on destruction may use it.
    QStringList& FHidden;
};

// Creation order and list order differ: the forms are created with the tags 2, 1, 3, 0, 9, and
// GlobalFormList then holds 0, 1, 2, 3.
TEST_F(StartupManagerTest, FormsAreCreatedInTheirOrderAndListedByTag) {
    QStringList hidden;
    auto form = [&](const QString& Title, int Tag) {
        // Title and Tag are captured by copy, because CreateForms calls the factory after form()
        // has returned.
        return [&hidden, Title, Tag] { return new TFakeForm(Title, Tag, hidden); };
    };
    // Registered out of order; created in the program's order.
    TStartupServices services;
    services.TFormZELTCPIPServer = form(QStringLiteral("TCP/IP Server"), 9);
    services.TFormMirevoOutput = form(QStringLiteral("Screen"), 3);
    services.TFormMehrspurEditor = form(QStringLiteral("mirevo"), 2);
    services.TFormInfos = form(QString(), 1);
    services.TForm_ZEL_NETClient = form(QStringLiteral("ZEL-NET Client"), 0);
    SetStartupServices(services);
    for (const TFormCreationEntry& entry : FormCreationOrder())
        EXPECT_NE(StartupFormEntry(services, entry.ClassName), nullptr) << entry.ClassName.toStdString();
    EXPECT_EQ(StartupFormEntry(services, "TFormUnknown"), nullptr);

    CreateForms();
    EXPECT_EQ(zeltest::LogCapture::Texts(),
              (QStringList{"Creating forms...", "Created mirevo", "Created Log", "Created Screen",
                           "Created ZEL-NET Client", "Created TCP/IP Server", "Creating forms...OK"}));

    PostCreateInitialization();
    ASSERT_TRUE(GlobalFormList);
    QStringList listed;
    for (const auto& f : *GlobalFormList) listed.append(QString::number(f->property("Tag").toInt()));
    EXPECT_EQ(listed, (QStringList{"0", "1", "2", "3"})) << "TCP/IP server is hidden, not listed";
    EXPECT_EQ(hidden, QStringList{"TCP/IP Server"});
}

// The main pass looks its windows up on every pass: the search runs again
// only after a window was added or freed, or the window was destroyed.
TEST_F(StartupManagerTest, CachedWindowLookupSearchesAgainOnlyAfterAChange) {
    QStringList hidden;
    TStartupServices services;
    services.TFormMehrspurEditor = [&hidden] { return new TFakeForm(QStringLiteral("mirevo"), 2, hidden); };
    SetStartupServices(services);
    TCachedWindowLookup<TFakeForm> lookup(QStringLiteral("TFormMehrspurEditor"), &StartupManager_Form,
                                          &StartupManager_FormsGeneration);
    EXPECT_EQ(lookup(), nullptr);
    EXPECT_EQ(lookup(), nullptr);
    // A miss is remembered like a hit, so two calls without a form cost one search.
    EXPECT_EQ(lookup.Searches(), 1);

    CreateForms();
    TFakeForm* window = lookup();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window, StartupManager_Form(QStringLiteral("TFormMehrspurEditor")));
    EXPECT_EQ(lookup(), window);
    EXPECT_EQ(lookup.Searches(), 2);

    FreeForms();
    EXPECT_EQ(lookup(), nullptr);
    EXPECT_EQ(lookup.Searches(), 3);

    // A window destroyed while its list stands still.
    static QObject* held = nullptr;
    // The generation stays at 7, so in this part it can't be what triggers a new search.
    static uint64_t generation = 7;
    held = new QObject;
    TCachedWindowLookup<QObject> other(
        QStringLiteral("any"), [](const QString&) { return held; }, [] { return generation; });
    EXPECT_EQ(other(), held);
    delete held;
    held = nullptr;
    EXPECT_EQ(other(), nullptr);
    // The second search ran with an unchanged generation, so the lookup noticed the deletion
    // itself and did not return the dangling pointer.
    EXPECT_EQ(other.Searches(), 2);
}

}  // namespace

#include "Global_StartupManager_test.moc"
