// What the main window does for the layers below it, installed as the program
// installs it (InstallMainWindowEntries) and checked through the real main
// window: the style switch and the desktop's colour change, the command
// lists' busy panel, the timeline's Escape and the transport's presentation
// mode, the explorer cache at shutdown, and the remote commands that open a
// curve file or power the system off (against a stand-in login manager on a
// private bus).

#include "app/App_MainWindowEntries.h"
#include "app/App_Transport.h"
#include "services/KeyDispatcherServices.h"
#include "services/MainWindowRemoteServices.h"
#include "services/MainWindowServices.h"
#include "services/TransportServices.h"
#include "services/WindowLayerServices.h"

#include "mainwindow/MainWindowTestFixture.h"
#include "services/MainWindowServices.h"
#include "support/ServicesFill.h"
#include "support/TestEvents.h"
#include "support/TestSupport.h"

#include "foundation/Global_StartupManager.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/Global_Styles.h"
#include "mainwindow/AppEvents.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "mainwindow/KeyDispatcher.h"
#include "mainwindow/MainPass_Services.h"
#include "mainwindow/MainWindow_StatusArea.h"
#include "project/CachedFile_Manager.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "timeline/Curve_Manager.h"
#include "timeline/EditModes.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include "support/SpawnedProgram.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using namespace mainwindowtest;

namespace {

const QString cEntriesProjectExt = QStringLiteral(".ZEL_Project_mirevo_zuzezuvo");

TFormMehrspurEditor* g_entriesTestWindow = nullptr;
TFormMehrspurEditor* entriesTestWindow() { return g_entriesTestWindow; }

class MainWindowEntries : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Keep(&MainPassServices, &SetMainPassServices);
        Keep(&MainWindowServices, &SetMainWindowServices);
        Keep(&MainWindowServices, &SetMainWindowServices);
        Keep(&WindowLayerServices, &SetWindowLayerServices);
        Keep(&TransportServices, &SetTransportServices);
        g_entriesTestWindow = Window.get();
        InstallMainWindowEntries(&entriesTestWindow);
        zeltest::ApplyFill(&FillMainWindowEntries, &MainWindowServices, &SetMainWindowServices);
        // The window is in service (its start-up has finished).
        Restore.push_back([closed = ApplicationFormClosed.load()] { ApplicationFormClosed.store(closed); });
        ApplicationFormClosed.store(false);
        Restore.push_back([style = TStyleManager::ActiveStyleName()] { TStyleManager::TrySetStyle(style); });
    }

    void TearDown() override {
        g_entriesTestWindow = nullptr;
        for (auto it = Restore.rbegin(); it != Restore.rend(); ++it) (*it)();
        MainWindowFixture::TearDown();
    }

    template <class T>
    void Keep(const T& (*Get)(), void (*Set)(const T&)) {
        Restore.push_back([Saved = Get(), Set] { Set(Saved); });
    }

    TMehrSpurControl* OpenProject(const QString& Name) {
        const QString file = WriteTestProject(DataRoot.filePath(Name + cEntriesProjectExt), 1);
        EXPECT_NE(Window->Sheet_Open(file, true), nullptr);
        return Window->ActiveMehrSpurControl();
    }

    std::vector<std::function<void()>> Restore;
};

// The checked entry of the style menu.
QString checkedStyle(TFormMehrspurEditor* Window) {
    QMenu* menu = Window->Menus() ? Window->Menus()->MI_Main_ApplicationStyle : nullptr;
    if (!menu) return QString();
    for (QAction* action : menu->actions())
        if (action->isChecked()) return action->toolTip();
    return QString();
}

// Around the switch the output window is hidden; after it the window comes
// back, the style menu checks the new style and the main window's colours are
// derived again.
TEST_F(MainWindowEntries, StyleSwitchHidesAndRestoresWindowsAndReappliesColours) {
    auto output = std::make_unique<TFormMirevoOutput>();
    output->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(output.get()));
    const bool listed = GlobalFormList != nullptr;
    if (!listed) GlobalFormList = std::make_unique<TFormList>();
    GlobalFormList->append(output.get());
    const auto unlist = qScopeGuard([&] {
        GlobalFormList->removeAll(output.get());
        if (!listed) GlobalFormList.reset();
    });

    ASSERT_TRUE(TStyleManager::TrySetStyle(QStringLiteral("Windows")));
    ASSERT_NE(Window->Menus(), nullptr);
    Window->Menus()->Build_ApplicationStyleSubMenu();
    ASSERT_EQ(checkedStyle(Window.get()), QStringLiteral("Windows"));

    const TMainPassServices& pass = MainPassServices();
    ASSERT_TRUE(pass.BeforeStyleChange && pass.StyleApplied && pass.AfterStyleChange);
    pass.BeforeStyleChange();
    EXPECT_FALSE(output->isVisible());
    ASSERT_TRUE(TStyleManager::TrySetStyle(QStringLiteral("Carbon")));
    GlobalHighlightColor = TColor(0x123456);
    pass.StyleApplied();
    EXPECT_NE(GlobalHighlightColor, TColor(0x123456));
    EXPECT_EQ(checkedStyle(Window.get()), QStringLiteral("Carbon"));
    pass.AfterStyleChange();
    EXPECT_TRUE(output->isVisible());
}

// A change of the desktop's colours re-applies the main window's colours only
// while the platform's standard style is on.
TEST_F(MainWindowEntries, DesktopColourChangeFollowsOnlyTheStandardStyle) {
    ASSERT_TRUE(MainWindowServices().GlobalSettingsChanged);
    TAppEvents events(Window.get());
    for (const bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "standard style" : "own style");
        ASSERT_TRUE(TStyleManager::TrySetStyle(standard ? QStringLiteral("Windows") : QStringLiteral("Glow")));
        GlobalHighlightColor = TColor(0x123456);
        events.ApplicationEventsSettingChange(QStringLiteral("Windows"));
        EXPECT_EQ(GlobalHighlightColor != TColor(0x123456), standard);
    }
}

TEST_F(MainWindowEntries, BusyPanelShowsTheCheckProgress) {
    const TMainWindowServices& s = MainWindowServices();
    ASSERT_TRUE(s.ProgramBUSY_Show && s.ProgramBUSY_SetMax && s.ProgramBUSY_SetProgress);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    TMainWindowStatusArea* area = Window->StatusArea();
    EXPECT_FALSE(area->Panel_ProgramBUSY->isVisible());
    s.ProgramBUSY_Show(true);
    s.ProgramBUSY_SetMax(10);
    s.ProgramBUSY_SetProgress(4, QStringLiteral("6"));
    EXPECT_TRUE(area->Panel_ProgramBUSY->isVisible());
    EXPECT_EQ(area->ProgressBar_ProgramBUSY_Progress->maximum(), 10);
    EXPECT_EQ(area->ProgressBar_ProgramBUSY_Progress->value(), 4);
    EXPECT_EQ(area->Label_ProgramBUSY->text(), QStringLiteral("6"));
    // The bar is drawn filled to 40 %: its left end differs from its right.
    QCoreApplication::processEvents();
    const QImage busy = area->Panel_ProgramBUSY->grab().toImage();
    ASSERT_FALSE(busy.isNull());
    EXPECT_TRUE(busy.save(zeltest::screenshotPath(QStringLiteral("MainWindowEntries_BusyPanel"))));
    const QRect bar = area->ProgressBar_ProgramBUSY_Progress->geometry();
    const QPoint filled(bar.left() + bar.width() / 10, bar.center().y());
    const QPoint empty(bar.right() - bar.width() / 10, bar.center().y());
    EXPECT_NE(busy.pixel(filled * busy.devicePixelRatio()), busy.pixel(empty * busy.devicePixelRatio()));
    s.ProgramBUSY_Show(false);
    EXPECT_FALSE(area->Panel_ProgramBUSY->isVisible());
}

// Escape takes an edit mode back to the normal one and leaves the locked and
// normal modes alone; the lock sets the transport's presentation mode.
TEST_F(MainWindowEntries, EscapeEndsEditModesAndTheLockSetsPresentationMode) {
    TMehrSpurControl* control = OpenProject(QStringLiteral("Escape"));
    ASSERT_NE(control, nullptr);
    ASSERT_TRUE(KeyDispatcherServices().TimelineEscape);
    // The lock is taken without a password.
    TWindowLayerServices modes = WindowLayerServices();
    modes.AskPassword = [](const QString&, const QString&) { return std::optional<QString>(QString()); };
    SetWindowLayerServices(modes);
    // The lock's presentation mode is the transport's.
    zeltest::ApplyFill(&FillTransportEntries, &TransportServices, &SetTransportServices);
    struct Case {
        TSBMModus Mode;
        TSBMModus AfterEscape;
        bool Presenting;
    };
    const Case cases[] = {
        {SBM_MarkArea, SBM_Normal, false},
        {SBM_SelectRect, SBM_Normal, false},
        {SBM_Normal, SBM_Normal, false},
        {SBM_Locked, SBM_Locked, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Mode));
        control->SetSpurBearbeitungsModus(SBM_Normal);
        control->SetSpurBearbeitungsModus(c.Mode);
        ASSERT_EQ(control->SpurBearbeitungsModus(), c.Mode);
        EXPECT_EQ(GlobalMediaManager->PresentationMode(), c.Presenting);
        KeyDispatcherServices().TimelineEscape();
        EXPECT_EQ(control->SpurBearbeitungsModus(), c.AfterEscape);
    }
}

// The wave mixer's thread asks whether the project is a LAN client's copy
// (for the names of the files it opens) while the main thread switches tabs:
// it reads the current project only as a question the switch waits for.
TEST_F(MainWindowEntries, WhetherTheProjectIsALanClientsIsAskedOnAnotherThreadWhileTabsSwitch) {
    TMehrSpurControl* first = OpenProject(QStringLiteral("First"));
    TMehrSpurControl* second = OpenProject(QStringLiteral("Second"));
    ASSERT_TRUE(first && second && first != second);
    zeltest::ApplyFill(&FillTransportEntries, &TransportServices, &SetTransportServices);
    ASSERT_TRUE(TransportServices().ProjectIsLANClient);
    std::atomic<bool> stop{false};
    std::atomic<int> asked{0}, clients{0};
    std::thread mixer([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            if (TransportServices().ProjectIsLANClient()) clients.fetch_add(1, std::memory_order_relaxed);
            asked.fetch_add(1, std::memory_order_relaxed);
        }
    });
    for (int i = 0; i < 300; ++i) {
        GlobalMediaManager->AssignMehrSpurControl(i % 3 == 0 ? nullptr : i % 3 == 1 ? first : second);
        const int before = asked.load(std::memory_order_relaxed);
        const QDeadlineTimer deadline(zeltest::SlowWorkMs(2000));
        while (asked.load(std::memory_order_relaxed) == before && !deadline.hasExpired()) std::this_thread::yield();
    }
    stop.store(true, std::memory_order_relaxed);
    mixer.join();
    GlobalMediaManager->AssignMehrSpurControl(second);
    EXPECT_GT(asked.load(), 300);
    EXPECT_EQ(clients.load(), 0) << "neither project is a client's";
}

TEST_F(MainWindowEntries, ShutdownWritesTheExplorerCache) {
    CreateGlobalCachedFiles();
    const auto free = qScopeGuard([] { FreeGlobalCachedFiles(); });
    const QString list = GlobalCachedFiles->ListFileName();
    QFile::remove(list);
    ASSERT_TRUE(MainWindowServices().SaveExplorerCache);
    MainWindowServices().SaveExplorerCache();
    EXPECT_TRUE(QFileInfo::exists(list));
}

TEST_F(MainWindowEntries, RemoteCommandOpensCurveFiles) {
    const QString curves = DataRoot.filePath(QStringLiteral("curves"));
    const QString existing = curves + QStringLiteral("/fade.crv");
    ASSERT_TRUE(QDir().mkpath(curves));
    {
        TGlobalCurveManager writer;
        writer.SetCurvesDirectory(curves);
        new TCurve(&writer, existing);  // the manager owns it and writes the file
    }
    ASSERT_TRUE(QFileInfo::exists(existing));
    TGlobalCurveManager manager;
    manager.SetCurvesDirectory(curves);
    GlobalCurveManager = &manager;
    const auto unset = qScopeGuard([] { GlobalCurveManager = nullptr; });
    const auto& open = MainWindowRemoteServices().OpenCurveFile;
    ASSERT_TRUE(open);
    EXPECT_TRUE(open(existing));
    EXPECT_FALSE(open(curves + QStringLiteral("/missing.crv")));
}

// A stand-in login manager: counts its PowerOff calls.
class TStandInLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    std::atomic<int> PowerOffCalls{0};
    std::atomic<bool> LastInteractive{true};

public slots:
    Q_SCRIPTABLE void PowerOff(bool Interactive) {
        LastInteractive = Interactive;
        ++PowerOffCalls;
    }
};

// Sets DBUS_SYSTEM_BUS_ADDRESS for the scope.
class TSystemBusAddress {
public:
    explicit TSystemBusAddress(const QByteArray& Address) : FOld(qgetenv("DBUS_SYSTEM_BUS_ADDRESS")) {
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", Address);
    }
    ~TSystemBusAddress() {
        if (FOld.isNull())
            qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        else
            qputenv("DBUS_SYSTEM_BUS_ADDRESS", FOld);
    }

private:
    QByteArray FOld;
};

// The power-off goes to the login manager and nowhere else: accepted with a
// login manager on the bus, refused without one or without a bus.
TEST_F(MainWindowEntries, PowerOffAsksTheLoginManager) {
    const auto& powerOff = MainWindowRemoteServices().PowerOffSystem;
    ASSERT_TRUE(powerOff);
    {
        TSystemBusAddress none("unix:path=/nonexistent/mirevo-system-bus");
        EXPECT_FALSE(powerOff());
    }

    zeltest::SpawnedProcess daemon;
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!daemon.waitForStarted(zeltest::SlowWorkMs(5000))) GTEST_SKIP() << "no dbus-daemon";
    const auto stop = qScopeGuard([&daemon] {
        daemon.kill();
        daemon.waitForFinished(5000);
    });
    ASSERT_TRUE(daemon.waitForReadyRead(zeltest::SlowWorkMs(10000)));
    const QByteArray address = daemon.readLine().trimmed();
    ASSERT_FALSE(address.isEmpty());
    TSystemBusAddress bus(address);
    {
        // The bus without a login manager.
        EXPECT_FALSE(powerOff());
    }

    // The login manager answers from a thread of its own.
    QThread thread;
    auto* login = new TStandInLoginManager;
    login->moveToThread(&thread);
    thread.start();
    const auto join = qScopeGuard([&] {
        zeltest::CallOnThreadOf(login, [login] { login->deleteLater(); });
        thread.quit();
        thread.wait();
    });
    const QString name = QStringLiteral("stand-in-login");
    bool registered = false;
    zeltest::CallOnThreadOf(login, [&] {
        QDBusConnection c = QDBusConnection::connectToBus(QString::fromUtf8(address), name);
        registered =
            c.isConnected() && c.registerService(QStringLiteral("org.freedesktop.login1")) &&
            c.registerObject(QStringLiteral("/org/freedesktop/login1"), login, QDBusConnection::ExportScriptableSlots);
    });
    const auto unregister = qScopeGuard([&] { QDBusConnection::disconnectFromBus(name); });
    ASSERT_TRUE(registered);
    EXPECT_TRUE(powerOff());
    EXPECT_EQ(login->PowerOffCalls.load(), 1);
    EXPECT_FALSE(login->LastInteractive.load());
}

}  // namespace

#include "MainWindowEntries_test.moc"
#include "support/SanitizerBuild.h"
