// The system going to sleep and waking up: the main window stops the
// transport and brings back the status it had, announced through the
// platform's sleep watch. The application commands: undo and redo through
// their actions, exit.

#include "mainwindow/MainWindowTestFixture.h"

#include "mainwindow/Form_MehrspurEditor.h"
#include "platform/PlatformPower.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QRegularExpression>

using namespace mainwindowtest;

namespace {

class AppCommands : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Window->AttachPowerWatch(&Watch);
        const QString fileName =
            WriteTestProject(DataRoot.filePath(QStringLiteral("power.ZEL_Project_mirevo_zuzezuvo")));
        ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
        ASSERT_NE(Manager->MehrSpurControl(), nullptr);
    }

    // Log texts without their leading date and time.
    static QStringList PowerLines() {
        QStringList lines;
        for (const QString& text : zeltest::LogCapture::Texts())
            if (const qsizetype at = text.indexOf(QStringLiteral(" wm_POWERBROADCAST")); at >= 0) lines << text.mid(at);
        return lines;
    }

    TPowerSuspendWatch Watch;
    zeltest::LogCapture Log;
};

TEST_F(AppCommands, SleepStopsTheTransportAndWakingUpRestoresItsStatus) {
    struct Case {
        TMediaStatus Before;
        const char* Name;
    };
    for (const Case c : {Case{msPlaying, "Playing"}, Case{msPaused, "Paused"}, Case{msStopped, "Stopped"}}) {
        SCOPED_TRACE(c.Name);
        zeltest::LogCapture::Clear();
        Manager->SetStatus(c.Before);
        ASSERT_EQ(Manager->Status(), c.Before);

        Watch.PrepareForSleep(true);
        EXPECT_EQ(Manager->Status(), msStopped);
        EXPECT_TRUE(Manager->WM_POWERBROADCAST_Suspended.load());
        EXPECT_EQ(Manager->WM_POWERBROADCAST_Suspended_mStatus.load(), c.Before);
        // A second sleep notice keeps the first remembered status.
        Watch.PrepareForSleep(true);
        EXPECT_EQ(Manager->WM_POWERBROADCAST_Suspended_mStatus.load(), c.Before);

        Watch.PrepareForSleep(false);
        EXPECT_EQ(Manager->Status(), c.Before);
        EXPECT_FALSE(Manager->WM_POWERBROADCAST_Suspended.load());
        const QString done = QStringLiteral(" wm_POWERBROADCAST(PBT_APMRESUMEAUTOMATIC).Done (Status: %1)").arg(c.Name);
        EXPECT_EQ(PowerLines(), (QStringList{QStringLiteral(" wm_POWERBROADCAST(PBT_APMSUSPEND)..."),
                                             QStringLiteral(" wm_POWERBROADCAST(PBT_APMSUSPEND).Done"),
                                             QStringLiteral(" wm_POWERBROADCAST(PBT_APMSUSPEND)..."),
                                             QStringLiteral(" wm_POWERBROADCAST(PBT_APMSUSPEND).Done"),
                                             QStringLiteral(" wm_POWERBROADCAST(PBT_APMRESUMEAUTOMATIC)"), done}));
    }
    // Each line begins with the date and time.
    const QStringList texts = zeltest::LogCapture::Texts();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.last().contains(QRegularExpression(QStringLiteral("^\\d.*\\d wm_POWERBROADCAST"))))
        << texts.last().toStdString();
}

TEST_F(AppCommands, WakingUpWithoutASleepStaysStopped) {
    Manager->SetStatus(msStopped);
    Watch.PrepareForSleep(false);
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_EQ(PowerLines().last(),
              QStringLiteral(" wm_POWERBROADCAST(PBT_APMRESUMEAUTOMATIC): Problem resuming, staying in stopped state"));
}

TEST_F(AppCommands, ActivationIsLogged) {
    Window->ApplicationActivateChanged(true);
    Window->ApplicationActivateChanged(false);
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Message: Application activate...")));
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Message: Application inactivate...")));
}

TEST_F(AppCommands, UndoAndRedoActionsStepTheActiveProjectsHistory) {
    TMehrSpurProjekt* project = Window->ActiveMehrSpurControl()->MehrSpurProjektPtr();
    TUndo_Manager* undo = project->UndoManager();
    undo->Merken(QStringLiteral("Edit"), true, false, false);
    project->CommandListManager()->IncLastChangedTag();
    undo->Merken(QStringLiteral("Edit"), false, false, false);
    const int undoSteps = undo->UndoCount();
    ASSERT_GT(undoSteps, 0);
    EXPECT_EQ(Window->Action_Edit_Undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(Window->Action_Edit_Redo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));

    // While a project loads nothing happens.
    Manager->SetIsProjectLoading(true);
    Window->Action_Edit_Undo->trigger();
    EXPECT_EQ(undo->UndoCount(), undoSteps);
    Manager->SetIsProjectLoading(false);

    Window->Action_Edit_Undo->trigger();
    EXPECT_EQ(undo->UndoCount(), undoSteps - 1);
    EXPECT_EQ(undo->RedoCount(), 1);
    Window->Action_Edit_Redo->trigger();
    EXPECT_EQ(undo->UndoCount(), undoSteps);
    EXPECT_EQ(undo->RedoCount(), 0);
    Window->Action_Edit_ClearUndoRedo->trigger();
    EXPECT_EQ(undo->TotalUndoCount(), 0);
    // The Edit menu starts with them.
    EXPECT_EQ(Window->MI_Main_Edit->actions().value(0), Window->Action_Edit_Undo);
}

}  // namespace
