// The system going to sleep and waking up: the main window stops the
// transport and brings back the status it had, announced through the
// platform's sleep watch.

#include "mainwindow/MainWindowTestFixture.h"

#include "mainwindow/Form_MehrspurEditor.h"
#include "platform/PlatformPower.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QRegularExpression>

using namespace mainwindowtest;

namespace {

// Sends sleep and wake notices by hand through a watch the window is attached to, then reads the
// result from the manager's status and from captured log texts. SetUp attaches the watch and opens
// a freshly written project, so a test body starts with a manager it can put into a status.
// PrepareForSleep(true) stands for going to sleep and PrepareForSleep(false) for waking up, and
// PowerLines reduces the log to the lines these two cause.
class PowerSuspend : public MainWindowFixture {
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
        // The search text starts with a space, so the cut keeps that space and the expected lines
        // below start with one too. Texts without the marker are dropped.
        for (const QString& text : zeltest::LogCapture::Texts())
            if (const qsizetype at = text.indexOf(QStringLiteral(" wm_POWERBROADCAST")); at >= 0) lines << text.mid(at);
        return lines;
    }

    TPowerSuspendWatch Watch;
    zeltest::LogCapture Log;
};

TEST_F(PowerSuspend, SleepStopsTheTransportAndWakingUpRestoresItsStatus) {
    struct Case {
        TMediaStatus Before;
        const char* Name;
    };
    for (const Case c : {Case{msPlaying, "Playing"}, Case{msPaused, "Paused"}, Case{msStopped, "Stopped"}}) {
        SCOPED_TRACE(c.Name);
        // The log is compared as a whole list at the end of a round, so lines of the previous
        // round must go first.
        zeltest::LogCapture::Clear();
        Manager->SetStatus(c.Before);
        ASSERT_EQ(Manager->Status(), c.Before);

        Watch.PrepareForSleep(true);
        EXPECT_EQ(Manager->Status(), msStopped);
        EXPECT_TRUE(Manager->WM_POWERBROADCAST_Suspended.load());
        EXPECT_EQ(Manager->WM_POWERBROADCAST_Suspended_mStatus.load(), c.Before);
        // A second sleep notice keeps the first remembered status.
        Watch.PrepareForSleep(true);
        // After the first notice the status is msStopped. If the second notice stored the current
        // status again, the Playing and Paused rounds would wake up stopped.
        EXPECT_EQ(Manager->WM_POWERBROADCAST_Suspended_mStatus.load(), c.Before);

        Watch.PrepareForSleep(false);
        EXPECT_EQ(Manager->Status(), c.Before);
        EXPECT_FALSE(Manager->WM_POWERBROADCAST_Suspended.load());
        const QString done = QStringLiteral(" wm_POWERBROADCAST(PBT_APMRESUMEAUTOMATIC).Done (Status: %1)").arg(c.Name);
        // Two sleep notices give two pairs of lines although the second changes nothing; the wake
        // notice adds its start line and the one naming the restored status.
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

TEST_F(PowerSuspend, WakingUpWithoutASleepStaysStopped) {
    Manager->SetStatus(msStopped);
    // No sleep notice came before, so there is no remembered status to go back to.
    Watch.PrepareForSleep(false);
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_EQ(PowerLines().last(),
              QStringLiteral(" wm_POWERBROADCAST(PBT_APMRESUMEAUTOMATIC): Problem resuming, staying in stopped state"));
}

TEST_F(PowerSuspend, ActivationIsLogged) {
    Window->ApplicationActivateChanged(true);
    Window->ApplicationActivateChanged(false);
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Message: Application activate...")));
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Message: Application inactivate...")));
}

}  // namespace
