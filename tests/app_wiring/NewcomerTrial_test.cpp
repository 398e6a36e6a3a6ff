// A newcomer's first hour with the program: a project whose path holds a
// blank opens from the command line of the real program; in-process, the main
// window wired as the program wires its status and log, the log window shows
// the lines of the log, a project reopened from the project history opens
// editable unless it was saved locked, a refused edit says why in the hint
// line, and Space plays while a status-bar control has the focus.
#include "app/ProgramProcessFixture.h"
#include "mainwindow/MainWindowTestFixture.h"
#include "services/MainWindowServices.h"
#include "timeline_forms/TimelineFixture.h"

#include "app/App_MainWindowStatus.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/LogFile.h"
#include "foundation/forms/Form_Info.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "mainwindow/MainPass_Services.h"
#include "mainwindow/MainWindow_Log.h"
#include "mainwindow/MainWindow_StatusArea.h"
#include "project/CommandList_Manager.h"
#include "timeline/EditModes.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>

#include <atomic>

namespace {

const QString cTrialProjectExt = QStringLiteral(".ZEL_Project_mirevo_zuzezuvo");

// The real program, started as a user starts it.
class NewcomerTrialProgram : public apptest::ProgramProcessTest {};

TEST_F(NewcomerTrialProgram, ProjectPathWithABlankOpensFromTheCommandLine) {
    const QString project = WriteProjectFile(QStringLiteral("Big Show"), 80);
    auto program = Start({project});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + project)) << log.toStdString();
    Terminate(*program);
}

// The main window with the status displays, log routine and log window the
// program installs, shown and active.
class NewcomerTrial : public mainwindowtest::MainWindowFixture {
protected:
    void SetUp() override {
        Startup = StartupServices();
        MainWindowFixture::SetUp();
        InstallMainWindowStatus();
        AttachMainWindowStatus(Window.get());
        TMainWindowServices main = MainWindowServices();
        main.MainWindowVisible = [this] { return Window && Window->isVisible(); };
        main.MainWindowExists = &MainWindowStatusAttached;
        FillMainWindowStatusEntries(main);
        SetMainWindowServices(main);
        // The log routine the running program uses.
        SetGlobalLogCallback(&ApplicationHintText);
        // The list of open projects reaches the window's tabs as the
        // program's main-window unit connects it.
        TMainWindowServices open = MainWindowServices();
        open.SelectDatei = [this](const QString& FileName) { return Window->SelectDatei(FileName); };
        open.Sheet_Open = [this](const QString& FileName) { Window->Sheet_Open(FileName, true); };
        SetMainWindowServices(open);

        // The log window is made during the start-up and opens the log.
        TStartupServices steps = StartupServices();
        steps.TFormInfos = [] { return new TFormInfos; };
        SetStartupServices(steps);
        ClearInitGlobalsMark();
        InitGlobals();
        GlobalFinishedInitialization.store(false);
        CreateForms();
        Log = qobject_cast<TFormInfos*>(StartupManager_Form(QStringLiteral("TFormInfos")));
        ASSERT_NE(Log, nullptr);
        ASSERT_TRUE(GlobalInfosLog().IsOpen());
        GlobalFinishedInitialization.store(true);

        Log->setGeometry(900, 100, 500, 300);
        Log->show();
        Window->setGeometry(0, 0, 880, 700);
        Window->show();
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        // The pointer rests away from both windows.
        QCursor::setPos(1450, 900);
        // Each toggle of the transport comes a key repeat after the last.
        Window->Transport()->NowMS = [this] { return Now += 100; };
        // Every pass may refresh what waits for 500 ms of the master clock.
        Window->MainPass().TickSource = [this] { return Now += 1000; };
    }
    void TearDown() override {
        FreeForms();
        InfosLog_Close();
        MainWindowFixture::TearDown();
        GlobalFinishedInitialization.store(false);
        SetStartupServices(Startup);
        SetMainPassServices({});
        SetMainWindowServices({});
    }

    // One pass of the program's main processing and of the window's status.
    void RunPasses() {
        Window->MainPass().DoIdleActionSynchronized(true);
        Window->IdleAction(nullptr, Now += 1000);
    }
    // Opens the newest entry of the project history as its menu item does.
    TMehrSpurControl* ReopenFromHistory() {
        QMenu* history = Window->Menus()->MI_Project_ProjectHistory;
        EXPECT_FALSE(history->actions().isEmpty());
        if (history->actions().isEmpty()) return nullptr;
        history->actions().first()->trigger();
        RunPasses();
        return Window->ActiveMehrSpurControl();
    }
    QAction* ActionNamed(const char* Name) const { return Window->findChild<QAction*>(QString::fromLatin1(Name)); }
    // Which of the three lock items of the Project menu are checked.
    QStringList CheckedLockItems() const {
        QStringList checked;
        for (const char* name :
             {"Action_EditMode_Lock", "Action_EditMode_LockChangingPassword", "Action_EditMode_UnLock"})
            if (QAction* action = ActionNamed(name); action && action->isChecked())
                checked << QString::fromLatin1(name);
        return checked;
    }

    TStartupServices Startup;
    TFormInfos* Log = nullptr;
    // The main pass's housekeeping thread reads the clock too.
    std::atomic<int64_t> Now{100000};
};

TEST_F(NewcomerTrial, LogWindowShowsTheLinesOfTheLog) {
    const QString file = WriteTestProject(DataRoot.filePath(QStringLiteral("Big Show") + cTrialProjectExt));
    ASSERT_TRUE(Window->OpenProjectFile(file));
    GlobalApplicationHintText(QStringLiteral("Newcomer was here"), true, QStringLiteral("Trial"));
    RunPasses();
    const QString shown = Log->RichEdit_Log->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("FIRST entry - starting application"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("[Trial]: Newcomer was here"))) << shown.toStdString();
}

TEST_F(NewcomerTrial, ProjectReopenedFromTheHistoryKeepsTheLockItWasSavedIn) {
    const QString file = WriteTestProject(DataRoot.filePath(QStringLiteral("Big Show") + cTrialProjectExt));
    ASSERT_TRUE(Window->OpenProjectFile(file));
    ASSERT_TRUE(Window->Close_ActiveSheet());

    // Saved editable: it opens editable, and one lock item says so.
    TMehrSpurControl* control = ReopenFromHistory();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->SpurBearbeitungsModus(), SBM_Normal);
    EXPECT_EQ(CheckedLockItems(), QStringList{QStringLiteral("Action_EditMode_UnLock")});

    // Locked for the show and saved: it opens locked.
    Window->EditActions()->Action_EditMode_Lock->trigger();
    ASSERT_EQ(control->SpurBearbeitungsModus(), SBM_Locked);
    ASSERT_TRUE(Window->Project_Save());
    ASSERT_TRUE(Window->Close_ActiveSheet());
    control = ReopenFromHistory();
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->SpurBearbeitungsModus(), SBM_Locked);
    EXPECT_EQ(CheckedLockItems(), QStringList{QStringLiteral("Action_EditMode_Lock")});

    // A drag on a command of the locked project tells why nothing moves.
    TCommandListmanager* commands = control->MehrSpurProjektPtr()->CommandListManager();
    {
        TCommandAccess access(commands, true);
        auto* command = new tltest::TBarCommand(commands);
        command->SetAddress(0);
        command->SetStartZeit(1 * CommandPositionsPerSecond);
        command->SetDauer(2 * CommandPositionsPerSecond);
        command->GetParentCommandList();
    }
    commands->UpdateLists(true, false);
    TCustomSpurControl* track = control->GetTrackCtrl(0);
    ASSERT_NE(track, nullptr);
    // The view shows the first ten seconds and has been painted.
    control->SetPositionBereich(0, 10 * CommandPositionsPerSecond);
    control->IdleAction(nullptr, 0);
    track->repaint();
    const QPoint onCommand(track->PositionToPixel(2 * CommandPositionsPerSecond, true), track->height() / 2);
    ASSERT_TRUE(track->rect().contains(onCommand));
    QTest::mousePress(track, Qt::LeftButton, {}, onCommand);
    QTest::mouseMove(track, onCommand + QPoint(30, 0));
    QTest::mouseRelease(track, Qt::LeftButton, {}, onCommand + QPoint(30, 0));
    UpdateStatusBarHint();
    EXPECT_TRUE(Window->StatusArea()->StatusBar_Infos->text().contains(TCustomSpurControl::EditingLockedHint))
        << Window->StatusArea()->StatusBar_Infos->text().toStdString();
}

TEST_F(NewcomerTrial, SpacePlaysWhileTheWaveMixerListHasTheFocus) {
    const QString file = WriteTestProject(DataRoot.filePath(QStringLiteral("Big Show") + cTrialProjectExt));
    ASSERT_TRUE(Window->OpenProjectFile(file));
    RunPasses();
    ASSERT_NE(GlobalMediaManager->Status(), msPlaying);

    QComboBox* mixerList = Window->StatusArea()->ComboBox_Informations;
    mixerList->setFocus();
    ASSERT_TRUE(mixerList->hasFocus());
    QTest::keyClick(mixerList, Qt::Key_Space);
    EXPECT_EQ(GlobalMediaManager->Status(), msPlaying);
    EXPECT_FALSE(mixerList->view()->isVisible());
    QTest::keyClick(mixerList, Qt::Key_Space);
    EXPECT_EQ(GlobalMediaManager->Status(), msPaused);

    // A text field being edited keeps its blank.
    QLineEdit* areaStart = Window->StatusArea()->Edit_Anzeige_AreaStart;
    areaStart->setFocus();
    ASSERT_TRUE(areaStart->hasFocus());
    const QString before = areaStart->text();
    QTest::keyClick(areaStart, Qt::Key_Space);
    EXPECT_EQ(GlobalMediaManager->Status(), msPaused);
    EXPECT_EQ(areaStart->text(), before + QLatin1Char(' '));
}

}  // namespace
