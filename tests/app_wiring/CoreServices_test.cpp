// The program's answers to the transport's, the project model's and the
// remote commands' questions, in-process against the real main window, the
// output window and the remote-command interpreter: the output window moved,
// sized, hidden and restored by remote commands, "Screen only" both ways, the
// typed ID string cleared by Escape, a project file found among the open tabs,
// the edit-parameter cursor of the track under the mouse and the result texts.

#include "app/App_ControlTrack.h"
#include "app/App_MainWindowEntries.h"
#include "app/App_ProjectLifecycle.h"
#include "app/App_Renderer.h"

#include "mainwindow/MainWindowTestFixture.h"

#include "audio/AudioResult.h"
#include "control/Control_Command.h"
#include "control/Control_Manager.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/Form_MehrspurEditor_Split.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/Form_MirevoOutput.h"
#include "mainwindow/KeyDispatcher.h"
#include "mainwindow/MainPass_Services.h"
#include "platform/ZELPath.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/OpenProjects.h"
#include "project/ProjectServices.h"
#include "project/SearchPath_Manager.h"
#include "services/ControlTrackServices.h"
#include "services/MainWindowServices.h"
#include "services/OutputWindowServices.h"
#include "services/RendererServices.h"
#include "services/SearchPathServices.h"
#include "services/WindowLayerServices.h"
#include "support/ServicesFill.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "timeline/GlobalMedia_Engines.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

#include <functional>
#include <memory>
#include <vector>

using namespace mainwindowtest;

namespace {

const QString cCoreProjectExt = QStringLiteral(".ZEL_Project_mirevo_zuzezuvo");

TFormMehrspurEditor* g_coreTestWindow = nullptr;
TFormMehrspurEditor* coreTestWindow() { return g_coreTestWindow; }

class CoreServices : public MainWindowFixture {
protected:
    void BeforeCreate() override {
        Keep(&GlobalMediaEngineServices, &SetGlobalMediaEngineServices);
        TGlobalMediaEngineServices engines = GlobalMediaEngineServices();
        engines.ControlManager = &CreateControlManager;
        SetGlobalMediaEngineServices(engines);
    }
    void SetUp() override {
        MainWindowFixture::SetUp();
        Keep(&SearchPathServices, &SetSearchPathServices);
        Keep(&RendererServices, &SetRendererServices);
        Keep(&MainPassServices, &SetMainPassServices);
        Keep(&MainWindowServices, &SetMainWindowServices);
        Keep(&ControlTrackServices, &SetControlTrackServices);
        // The output window as the program's main window wiring knows it.
        TOutputWindowServices screen = OutputWindowServices();
        screen.OutputWindow = []() -> QWidget* { return TFormMirevoOutput::Instance(); };
        SetOutputWindowServices(screen);
        // The main window's answers, as its registration sets them.
        zeltest::ApplyFill(&FillMainWindowEntries, &MainWindowServices, &SetMainWindowServices);
        g_coreTestWindow = Window.get();
        InstallMainWindowEntries(&coreTestWindow);
        // The typed parameter and the drives, as the control track's and the
        // search paths' installs set them.
        InstallControlTrackServices();
        InstallProjectLifecycle();
        Interpreter = std::make_unique<TQMX_RemoteCommands_Manager>();
        ZEL_RemoteCommands_Manager = Interpreter.get();
    }

    void TearDown() override {
        ZEL_RemoteCommands_Manager = nullptr;
        Interpreter.reset();
        Output.reset();
        g_coreTestWindow = nullptr;
        for (auto it = Restore.rbegin(); it != Restore.rend(); ++it) (*it)();
        MainWindowFixture::TearDown();
    }

    template <class T>
    void Keep(const T& (*Get)(), void (*Set)(const T&)) {
        Restore.push_back([Saved = Get(), Set] { Set(Saved); });
    }
    bool Run(const QString& Command) {
        return Interpreter->ExecuteCommand(Command, nullptr, true, false, TRemoteCommandSource::LocalUser);
    }

    TFormMirevoOutput* ShowOutput() {
        Output = std::make_unique<TFormMirevoOutput>();
        Output->setGeometry(40, 60, 320, 180);
        Output->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(Output.get()));
        return Output.get();
    }

    std::vector<std::function<void()>> Restore;
    std::unique_ptr<TQMX_RemoteCommands_Manager> Interpreter;
    std::unique_ptr<TFormMirevoOutput> Output;
};

TEST_F(CoreServices, RemoteCommandsMoveSizeHideAndRestoreTheOutputWindow) {
    TFormMirevoOutput* output = ShowOutput();
    struct Step {
        const char* Command;
        QPoint Position;
        QSize Size;
        bool Visible;
        bool Minimized;
    };
    // Each step on the window as the previous one left it.
    const Step steps[] = {
        {".SCREEN_SETPOSITION=100,50", {100, 50}, {320, 180}, true, false},
        {".SCREEN_SETPOSITION=-1920,0", {100, 50}, {320, 180}, true, false},
        {".SCREEN_SETPOSITION=300", {100, 50}, {320, 180}, true, false},
        {".SCREEN_SETSIZE=640x360", {100, 50}, {640, 360}, true, false},
        {".SCREEN_SETSIZE=200,100", {100, 50}, {640, 360}, true, false},
        {".SCREEN_HIDE=", {100, 50}, {640, 360}, false, false},
        {".SCREEN_HIDE=0", {100, 50}, {640, 360}, true, false},
        {".SCREEN_MINIMIZE", {100, 50}, {640, 360}, true, true},
        {".SCREEN_RESTORE", {100, 50}, {640, 360}, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.Command);
        EXPECT_TRUE(Run(QString::fromLatin1(s.Command)));
        EXPECT_EQ(output->pos(), s.Position);
        EXPECT_EQ(output->size(), s.Size);
        EXPECT_EQ(output->isVisible(), s.Visible);
        EXPECT_EQ(output->isMinimized(), s.Minimized);
    }
    EXPECT_TRUE(Run(QStringLiteral(".SCREEN_MAXIMIZE")));
    EXPECT_TRUE(output->isMaximized());
    EXPECT_TRUE(output->isVisible());
}

TEST_F(CoreServices, ScreenOnlyHidesAndShowsTheOtherProgramWindows) {
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    TFormMirevoOutput* output = ShowOutput();
    QAction* action = Window->Screen()->Action_ScreenOnly;
    // The main window's entry as the program fills it.
    TMainWindowServices main = MainWindowServices();
    main.SetScreenOnly = [this](double Number) { Window->Screen()->SetScreenOnly(Number); };
    SetMainWindowServices(main);
    const auto resetMain = qScopeGuard([] { SetMainWindowServices({}); });

    EXPECT_TRUE(Run(QStringLiteral(".SCREEN_ONLY")));
    EXPECT_FALSE(Window->isVisible());
    EXPECT_TRUE(output->isVisible()) << "the output window stays";
    EXPECT_TRUE(action->isChecked());

    EXPECT_TRUE(Run(QStringLiteral(".SCREEN_ONLY=0")));
    EXPECT_TRUE(Window->isVisible());
    EXPECT_FALSE(action->isChecked());

    EXPECT_TRUE(Run(QStringLiteral(".SCREEN_ONLY=1")));
    EXPECT_FALSE(Window->isVisible());
    // Below 1 shows them again.
    EXPECT_TRUE(Run(QStringLiteral(".SCREEN_ONLY=0.5")));
    EXPECT_TRUE(Window->isVisible());
    EXPECT_FALSE(action->isChecked());
}

TEST_F(CoreServices, EscapeAndDeleteClearTheTypedIDString) {
    Window->show();
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Delete}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        // No edit field holds the focus, else Escape only takes it away.
        if (QWidget* focus = Window->focusWidget()) focus->clearFocus();
        Interpreter->SetParameterString(QStringLiteral("12"));
        QTest::keyClick(Window.get(), key);
        EXPECT_TRUE(Interpreter->GetParameterString().isEmpty());
    }
}

TEST_F(CoreServices, ProjectFileOfAnOpenTabIsFoundByItsName) {
    const QString open = WriteTestProject(DataRoot.filePath(QStringLiteral("Show") + cCoreProjectExt), 1);
    ASSERT_NE(Window->Sheet_Open(open, true), nullptr);
    TSearchPathManager search;
    struct Case {
        QString Asked;
        bool Found;
        QString Result;
    };
    const Case cases[] = {
        // Another folder and another case of the name: the open project.
        {QStringLiteral("/nowhere/SHOW") + cCoreProjectExt, true, open},
        {QStringLiteral("/nowhere/Other") + cCoreProjectExt, false, QString()},
        // Only project files are looked up among the tabs.
        {QStringLiteral("/nowhere/Show.wav"), false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Asked.toStdString());
        QString name = c.Asked;
        EXPECT_EQ(search.SearchFile(name, false, true, false, false), c.Found);
        if (c.Found) EXPECT_EQ(name, c.Result);
    }
}

TEST_F(CoreServices, EditParameterModeGivesTheTrackUnderTheMouseItsCursor) {
    const QString open = WriteTestProject(DataRoot.filePath(QStringLiteral("Cursor") + cCoreProjectExt), 2);
    ASSERT_NE(Window->Sheet_Open(open, true), nullptr);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    TCustomSpurControl* track = Window->ActiveMehrSpurControl()->GetTrackCtrl(1);
    ASSERT_NE(track, nullptr);
    track->grabMouse();
    Manager->SetEditParametersMode(TEditParametersMode(int(epmValue_0) + 1));
    track->releaseMouse();
    EXPECT_EQ(track->DefaultCursor(), 161);
    EXPECT_NE(Window->ActiveMehrSpurControl()->GetTrackCtrl(0)->DefaultCursor(), 161);
}

// A control command passed while playing: "goto zero and stop" stops through
// the main window's transport and shows the start of the project; the log
// names the time since the previous locator.
TEST_F(CoreServices, ControlCommandGotoZeroStopsAndShowsTheStart) {
    const QString open = WriteTestProject(DataRoot.filePath(QStringLiteral("Control") + cCoreProjectExt), 1);
    ASSERT_NE(Window->Sheet_Open(open, true), nullptr);
    TMehrSpurControl* timeline = Window->ActiveMehrSpurControl();
    ASSERT_NE(timeline, nullptr);
    TControlManager* control = GlobalControlManager();
    ASSERT_NE(control, nullptr);
    control->SetEnabled(true);
    constexpr int64_t second = 10000000;
    timeline->ResetScrollRange(60 * second);
    timeline->SetBereich(10 * second);
    timeline->SetLocator(3 * second);
    timeline->SetLocator(8 * second);
    timeline->SetPosition(5 * second);
    ASSERT_EQ(timeline->Position(), 5 * second);

    auto* command = new TControlCommand(timeline->MehrSpurProjektPtr()->CommandListManager());
    command->SetAddress(0);
    command->SetChannelNr(0);
    command->SetStartZeit(10 * second);
    command->SetAction_Vorwards(SSE_GotoZeroAndStop);
    command->CheckRecalcCalulatedPositions(true, false);
    ASSERT_NE(command->GetParentCommandList(), nullptr);
    command->GetParentCommandList()->Sort(true);

    Manager->SetPlayPosition(9 * second);
    Manager->SetStatus(msPlaying);
    ASSERT_EQ(Manager->Status(), msPlaying);
    // The time since the previous locator, not since the old play position.
    const int64_t previous = timeline->OldLocator();
    ASSERT_NE(previous, 9 * second);
    const QString sincePrevious = QLatin1Char('(') + Manager->PositionToTimeStr(11 * second - previous, false) + u')';
    zeltest::LogCapture::Clear();
    EXPECT_TRUE(control->ExecControlEventAtPos(9 * second, 11 * second));
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_EQ(Manager->PlayPosition(), 0);
    EXPECT_EQ(timeline->Position(), 0);
    const QStringList log = zeltest::LogCapture::Texts();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const QString& L) {
        return L.contains(sincePrevious + QStringLiteral(" Exec control-command["));
    })) << log.join(QLatin1Char('\n')).toStdString();
}

// The media manager's drive list takes each drive's kind from the drive table,
// so waveform caches are built by default on fixed, removable, network and
// memory drives and not on optical ones or letters without a drive.
TEST_F(CoreServices, DriveKindsComeFromTheDriveTable) {
    const auto resetDrives = qScopeGuard([] { ZELPath::ResetDrives(); });
    using ZELPath::TDriveType;
    ZELPath::SetDrives({{"C:", "/", "", TDriveType::dtFixed},
                        {"D:", "/media/disc/", "DISC", TDriveType::dtCDRom},
                        {"E:", "/mnt/share/", "", TDriveType::dtRemote},
                        {"F:", "/run/media/stick/", "STICK", TDriveType::dtRemovable},
                        {"G:", "/dev/shm/", "", TDriveType::dtRamDisk}});
    const struct {
        const char* Letter;
        TDriveType Type;
        const char* File;
        bool Allowed;
    } drives[] = {
        {"C", TDriveType::dtFixed, "/home/show/a.wav", true},
        {"D", TDriveType::dtCDRom, "/media/disc/a.wav", false},
        {"E", TDriveType::dtRemote, "/mnt/share/a.wav", true},
        {"F", TDriveType::dtRemovable, "/run/media/stick/a.wav", true},
        {"G", TDriveType::dtRamDisk, "/dev/shm/a.wav", true},
        {"Q", TDriveType::dtNoRootDir, "Q:\\a.wav", false},
    };
    for (const auto& d : drives)
        EXPECT_EQ(CallOr(SearchPathServices().GetDriveType, -1, QString::fromLatin1(d.Letter)), int(d.Type))
            << d.Letter;
    Manager->AudioGraphicData_AllowedDrive_SetToDefault();
    for (const auto& d : drives)
        EXPECT_EQ(Manager->AudioGraphicData_AllowedDrive(QString::fromLatin1(d.File)), d.Allowed) << d.File;
}

TEST_F(CoreServices, ResultCodesReadAsTheRendererTableOrInHexadecimal) {
    // The renderer's registration answers the result texts.
    InstallRendererServices();
    const QString known = AudioResult::Text(0x80070057u);
    EXPECT_TRUE(known.contains(QStringLiteral("E_INVALIDARG"))) << known.toStdString();
    EXPECT_EQ(AudioResult::Text(0x12345678u), QStringLiteral("0x12345678"));
}

}  // namespace
