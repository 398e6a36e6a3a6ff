// The program's answers to the main window's status displays, its title, its
// log routine, the log window's switches and the media sources, installed as
// the program installs them and checked through the real main window.
#include "mainwindow/MainWindowTestFixture.h"
#include "services/ControlTrackServices.h"
#include "services/MainWindowServices.h"
#include "timeline/TransportTestDoubles.h"
#include "timeline_forms/TimelineFixture.h"

#include "app/App_MainWindowStatus.h"
#include "app/App_Wave.h"
#include "audio/WaveMixer.h"
#include "audio/WaveformCache.h"
#include "control/QMX_RemoteCommands_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/LogFile.h"
#include "foundation/forms/Form_Info.h"
#include "mainwindow/FileNotFound_DLG.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Screen.h"
#include "mainwindow/MainPass_Services.h"
#include "mainwindow/MainWindow_Log.h"
#include "mainwindow/MainWindow_StatusArea.h"
#include "mainwindow/MainWindow_StatusPass.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "platform/media/PlatformMedia.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "services/MediaSourcesServices.h"
#include "support/ServicesFill.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include "support/SpawnedProgram.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCursor>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

using namespace mainwindowtest;

namespace {

const QString cWiringProjectExt = QStringLiteral(".ZEL_Project_mirevo_zuzezuvo");

class MainWindowStatusWiring : public MainWindowFixture {
protected:
    void SetUp() override {
        Startup = StartupServices();
        MainWindowFixture::SetUp();
        InstallMainWindowStatus();
        // The log window's switches and the codec check, as the control
        // track's and the media sources' installs take them.
        zeltest::ApplyFill(&FillMainWindowStatusEntries, &ControlTrackServices, &SetControlTrackServices);
        zeltest::ApplyFill(&FillMainWindowStatusEntries, &MediaSourcesServices, &SetMediaSourcesServices);
        AttachMainWindowStatus(Window.get());
        // The main window's own answer (App_MainWindow): it is shown.
        TMainWindowServices main = MainWindowServices();
        main.MainWindowVisible = [this] { return Window && Window->isVisible(); };
        main.MainWindowExists = &MainWindowStatusAttached;
        FillMainWindowStatusEntries(main);
        SetMainWindowServices(main);
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        GlobalFinishedInitialization.store(false);
        SetStartupServices(Startup);
        SetMainWindowServices({});
    }
    // One full run of the status pass (its gate is measured on the master clock).
    void RunPass() { Window->IdleAction(nullptr, GlobalGetTickCount() + 1000); }

    TStartupServices Startup;
};

TEST_F(MainWindowStatusWiring, LogLinesReachTheStatusBarWhileTheWindowExists) {
    Window->show();
    GlobalFinishedInitialization.store(true);
    ASSERT_TRUE(MainWindowStatusAttached());
    ApplicationHintText(QStringLiteral("Disk check finished"), false, QStringLiteral("Tests"), false);
    UpdateStatusBarHint();
    QLabel* bar = Window->StatusArea()->StatusBar_Infos;
    EXPECT_TRUE(bar->text().startsWith(QLatin1Char(' '))) << bar->text().toStdString();
    EXPECT_TRUE(bar->text().contains(QStringLiteral("Disk check finished"))) << bar->text().toStdString();
    EXPECT_TRUE(bar->toolTip().contains(QStringLiteral("Disk check finished")));

    // A hidden window keeps its old text; the hint waits for it.
    Window->hide();
    ApplicationHintText(QStringLiteral("Second line"), false, QStringLiteral("Tests"), false);
    UpdateStatusBarHint();
    EXPECT_FALSE(bar->text().contains(QStringLiteral("Second line")));
    Window->show();
    UpdateStatusBarHint();
    EXPECT_TRUE(bar->text().contains(QStringLiteral("Second line")));

    Window.reset();
    EXPECT_FALSE(MainWindowStatusAttached());
}

TEST_F(MainWindowStatusWiring, TitleNamesTheWaveMixersOutputFormat) {
    InstallAudioServices();
    TWaveMixer mixer(nullptr);
    ASSERT_EQ(TWaveMixer::GlobalWaveMixer.load(), &mixer);
    const QString format = mixer.GetCurrentOutputFormatDescription();
    ASSERT_FALSE(format.isEmpty());
    ASSERT_NE(Window->Sheet_Open(WriteTestProject(DataRoot.filePath(QStringLiteral("show") + cWiringProjectExt)), true),
              nullptr);
    QString title = QStringLiteral("mirevo");
    Window->ModifyTitel(title);
    EXPECT_TRUE(title.startsWith(QStringLiteral("mirevo[") + format + QLatin1Char(']'))) << title.toStdString();
}

TEST_F(MainWindowStatusWiring, WaveformWorkerPauseFollowsTheStatusButton) {
    TQMX_AudioGraphicDataStreamReaderManager worker;
    ASSERT_EQ(GlobalAudioGraphicDataStreamReaderManager.load(), &worker);
    // The audio engine's entry reports the worker to the status pass.
    InstallAudioServices();
    auto* pause = Window->findChild<QAbstractButton*>(QStringLiteral("SpeedButton_AGD_Pause"));
    auto* panel = Window->findChild<QWidget*>(QStringLiteral("Panel_AudioGraphicData_Infos"));
    ASSERT_NE(pause, nullptr);
    ASSERT_NE(panel, nullptr);

    // The pass shows the worker's own pause flag; a resting worker hides
    // its panel.
    worker.SetPause(true);
    RunPass();
    EXPECT_TRUE(pause->isChecked());
    EXPECT_FALSE(panel->isVisibleTo(Window.get()));
    // The button pauses and resumes the worker.
    pause->click();
    EXPECT_FALSE(worker.Pause());
    pause->click();
    EXPECT_TRUE(worker.Pause());
    worker.SetPause(false);
}

TEST_F(MainWindowStatusWiring, LogWindowBoxShowsAndSetsTheInterpretersSwitches) {
    TStartupServices steps = StartupServices();
    steps.TFormInfos = [] { return new TFormInfos; };
    SetStartupServices(steps);
    // The log window is made before the interpreter, as at start-up.
    CreateForms();
    const auto freeForms = qScopeGuard([] { FreeForms(); });
    auto* log = qobject_cast<TFormInfos*>(StartupManager_Form(QStringLiteral("TFormInfos")));
    ASSERT_NE(log, nullptr);
    EXPECT_FALSE(log->CheckBox_Log_InputOutput->isChecked());

    struct TCase {
        bool Execution, Unknown, Box;
    };
    for (const TCase& c : std::vector<TCase>{{false, false, false}, {true, false, true}, {false, true, true}}) {
        log->CheckBox_Log_InputOutput->setChecked(false);
        auto interpreter = std::make_unique<TQMX_RemoteCommands_Manager>();
        ZEL_RemoteCommands_Manager = interpreter.get();
        const auto forget = qScopeGuard([] { ZEL_RemoteCommands_Manager = nullptr; });
        interpreter->Log_CommandExecution = c.Execution;
        interpreter->Log_UnknownCommands = c.Unknown;
        SyncLogWindowSwitches();
        EXPECT_EQ(log->CheckBox_Log_InputOutput->isChecked(), c.Box) << c.Execution << c.Unknown;
        // The box sets both switches.
        log->CheckBox_Log_InputOutput->click();
        EXPECT_EQ(interpreter->Log_CommandExecution, !c.Box);
        EXPECT_EQ(interpreter->Log_UnknownCommands, !c.Box);
    }
}

// The log window is a tools window: the main pass's window group shows it
// the lines the log file and the terminal get.
TEST_F(MainWindowStatusWiring, MainPassShowsNewLogLinesInTheLogWindow) {
    TStartupServices steps = StartupServices();
    steps.TFormInfos = [] { return new TFormInfos; };
    SetStartupServices(steps);
    // The log file's folder; the log window is made during the start-up.
    ClearInitGlobalsMark();
    InitGlobals();
    GlobalFinishedInitialization.store(false);
    CreateForms();
    const auto freeForms = qScopeGuard([] {
        FreeForms();
        InfosLog_Close();
    });
    const auto resetPass = qScopeGuard([] { SetMainPassServices({}); });
    auto* log = qobject_cast<TFormInfos*>(StartupManager_Form(QStringLiteral("TFormInfos")));
    ASSERT_NE(log, nullptr);
    log->setGeometry(100, 100, 400, 300);
    log->show();
    // The pointer over the window keeps the text from being replaced.
    QCursor::setPos(log->frameGeometry().bottomRight() + QPoint(40, 40));
    ASSERT_TRUE(GlobalInfosLog().IsOpen());
    GlobalFinishedInitialization.store(true);

    ApplicationHintText(QStringLiteral("First newcomer line"), true, QStringLiteral("Tests"), false);
    // The window refreshes at most every 500 ms of the master clock.
    Window->MainPass().TickSource = [] { return GlobalGetTickCount() + 1000; };
    Window->MainPass().DoIdleActionSynchronized(true);
    EXPECT_TRUE(log->RichEdit_Log->toPlainText().contains(QStringLiteral("[Tests]: First newcomer line")))
        << log->RichEdit_Log->toPlainText().toStdString();
    EXPECT_TRUE(log->Panel_UpdateInfo->text().startsWith(QLatin1Char('[')))
        << log->Panel_UpdateInfo->text().toStdString();
}

// A media file that is missing is asked for on the main thread: the answer
// is taken, and a cancel ends the question instead of asking again.
TEST_F(MainWindowStatusWiring, MissingMediaFileIsAskedForOnce) {
    BuildFileTypeTables();
    TFileNotFoundDLG dialog;
    FileNotFoundDLG = &dialog;
    const auto forget = qScopeGuard([] { FileNotFoundDLG = nullptr; });
    const QString missing = DataRoot.filePath(QStringLiteral("gone.wav"));
    const QString replacement = DataRoot.filePath(QStringLiteral("found.wav"));
    {
        QFile file(replacement);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }

    struct TCase {
        const char* Name;
        std::function<void(TForm_FileNotFoundDLG*)> Answer;
        QString Expected;
    };
    const std::vector<TCase> cases{
        {"cancel", [](TForm_FileNotFoundDLG* F) { F->Button_CANCEL->click(); }, missing},
        {"other file",
         [&](TForm_FileNotFoundDLG* F) {
             F->Edit_FileName->setText(replacement);
             F->Button_OK->click();
         },
         replacement},
    };
    for (const TCase& c : cases) {
        int asked = 0;
        dialog.OnShowForm = [&](TForm_FileNotFoundDLG* Form) {
            ++asked;
            // A second question makes the file appear, so that asking again
            // fails the test instead of hanging it.
            std::function<void(TForm_FileNotFoundDLG*)> answer = c.Answer;
            if (asked > 1)
                answer = [&](TForm_FileNotFoundDLG* F) {
                    QFile(missing).open(QIODevice::WriteOnly);
                    F->Button_CANCEL->click();
                };
            QTimer::singleShot(0, Form, [Form, answer] { answer(Form); });
        };
        TQMX_MediaInformator informator(nullptr, smstFileNameURL, QString(), -1);
        informator.SetSourceName(missing);
        EXPECT_EQ(asked, 1) << c.Name;
        EXPECT_EQ(informator.SourceName(), c.Expected) << c.Name;
    }
}

// Writes a one-second VP8 clip of that size; false without the encoder.
bool WriteClip(const QString& Path, int Width, int Height) {
    zeltest::SpawnedProcess encoder;
    encoder.start(
        QStringLiteral("gst-launch-1.0"),
        {QStringLiteral("-q"), QStringLiteral("videotestsrc"), QStringLiteral("num-buffers=25"), QStringLiteral("!"),
         QStringLiteral("video/x-raw,width=%1,height=%2,framerate=25/1").arg(Width).arg(Height), QStringLiteral("!"),
         QStringLiteral("vp8enc"), QStringLiteral("!"), QStringLiteral("webmmux"), QStringLiteral("!"),
         QStringLiteral("filesink"), QStringLiteral("location=") + Path});
    return encoder.waitForFinished(30000) && encoder.exitCode() == 0 && QFile::exists(Path);
}

// The codec scan's check of one command, under the command lists' shared
// access as the scan holds it: a load-object command that streams a file is
// probed again and reads Changed while the probe finds another stream
// configuration than the command held, Unchanged when it finds the same;
// without a source or a chosen stream the command is not checked.
TEST_F(MainWindowStatusWiring, CodecScanProbesTheMediaOfLoadObjectCommands) {
    if (QStandardPaths::findExecutable(QStringLiteral("gst-launch-1.0")).isEmpty())
        GTEST_SKIP() << "gst-launch-1.0 is not installed";
    if (!DShow::InitPlatformMedia()) GTEST_SKIP() << "no media library";
    const QString clip = DataRoot.filePath(QStringLiteral("scan.webm"));
    ASSERT_TRUE(WriteClip(clip, 160, 120));
    const auto& check = MediaSourcesServices().CheckUsedCodecs;
    ASSERT_TRUE(check);

    TMehrSpurProjekt project(nullptr);
    TCommandListmanager* M = project.CommandListManager();
    auto add = [M](const QString& Source, bool Video) {
        TCommandAccess access(M, true);
        auto* command = new TMirevoObjectLoadObjectCommand(M);
        command->SetAddress(3);
        command->SetDauer(40000000);
        command->GetParentCommandList();
        command->StreamingMediaDataObject()->SetSourceName(Source);
        command->SetStreamVideo(Video);
        return command;
    };
    TMirevoObjectLoadObjectCommand* played = add(clip, true);
    TMirevoObjectLoadObjectCommand* noSource = add(QString(), true);
    TMirevoObjectLoadObjectCommand* noStream = add(clip, false);
    auto width = [played] {
        const TQMX_MediaStreamInfos* video = played->StreamingMediaDataObject()->VideoSourceStreamInfos();
        return video ? video->FVideoRight : -1;
    };
    TCommandAccess access(M, false);
    ASSERT_TRUE(access.Granted());
    check(played);
    ASSERT_EQ(width(), 160) << "the clip was not probed";
    EXPECT_EQ(check(played), TCodecCheckResult::Unchanged);
    EXPECT_EQ(check(noSource), TCodecCheckResult::NotChecked);
    EXPECT_EQ(check(noStream), TCodecCheckResult::NotChecked);

    // The same file name now holds a clip of another size.
    ASSERT_TRUE(QFile::remove(clip));
    ASSERT_TRUE(WriteClip(clip, 320, 240));
    EXPECT_EQ(check(played), TCodecCheckResult::Changed);
    EXPECT_EQ(width(), 320);
    EXPECT_EQ(check(played), TCodecCheckResult::Unchanged);
}

}  // namespace
