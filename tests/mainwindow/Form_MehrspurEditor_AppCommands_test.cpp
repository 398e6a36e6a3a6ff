// The system going to sleep and waking up: the main window stops the
// transport and brings back the status it had, announced through the
// platform's sleep watch. The application commands: undo and redo through
// their actions, exit, the dialogs, exports, explorer and web pages reached
// through the window's services, the about window and the Edit menu's insert
// and group submenus.

#include "mainwindow/MainWindowTestFixture.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_Helpers.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "mainwindow/About_Dialog.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Edit.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "mainwindow/MainWindow_ActionStates.h"
#include "platform/PlatformPower.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "services/ExplorerServices.h"
#include "services/ExportServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

using namespace mainwindowtest;

namespace {

// Each test starts with one test project open in a tab and a sleep watch the test drives itself.
// PowerLines then gives the log as the sleep tests compare it, without the times that differ from
// run to run.
class AppCommands : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The window is handed the fixture's own watch, so a PrepareForSleep call in a test takes
        // the place of the system's notice and no real sleep is needed.
        Window->AttachPowerWatch(&Watch);
        const QString fileName =
            WriteTestProject(DataRoot.filePath(QStringLiteral("power.ZEL_Project_mirevo_zuzezuvo")));
        ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
        ASSERT_NE(Manager->MehrSpurControl(), nullptr);
    }

    // Log texts without their leading date and time.
    static QStringList PowerLines() {
        // Texts without the marker are dropped. The marker's leading blank stays in the result,
        // which is why the expected lines in the tests begin with a blank.
        QStringList lines;
        for (const QString& text : zeltest::LogCapture::Texts())
            if (const qsizetype at = text.indexOf(QStringLiteral(" wm_POWERBROADCAST")); at >= 0) lines << text.mid(at);
        return lines;
    }

    TPowerSuspendWatch Watch;
    // Held for its lifetime; the tests read and empty the log through the static functions Texts,
    // Contains and Clear.
    zeltest::LogCapture Log;
};

// Runs sleep, a repeated sleep and waking up once for each status on the same window. Every round
// has to end with the suspended flag cleared, or the next one would start as if still asleep.
TEST_F(AppCommands, SleepStopsTheTransportAndWakingUpRestoresItsStatus) {
    struct Case {
        TMediaStatus Before;
        const char* Name;
    };
    for (const Case c : {Case{msPlaying, "Playing"}, Case{msPaused, "Paused"}, Case{msStopped, "Stopped"}}) {
        SCOPED_TRACE(c.Name);
        // The lines are compared as a complete list further down, so those of the round before
        // must be gone.
        zeltest::LogCapture::Clear();
        Manager->SetStatus(c.Before);
        // If the status had not been taken, the restore below would be compared with a status the
        // transport never had.
        ASSERT_EQ(Manager->Status(), c.Before);

        Watch.PrepareForSleep(true);
        EXPECT_EQ(Manager->Status(), msStopped);
        EXPECT_TRUE(Manager->WM_POWERBROADCAST_Suspended.load());
        // msStopped is itself a status that can be remembered, so this value alone does not tell
        // whether a sleep is pending; the flag beside it does.
        EXPECT_EQ(Manager->WM_POWERBROADCAST_Suspended_mStatus.load(), c.Before);
        // A second sleep notice keeps the first remembered status.
        Watch.PrepareForSleep(true);
        // At the second notice the transport is already stopped. Remembering again would replace
        // msPlaying by msStopped, and waking up would leave a project silent that was playing
        // before.
        EXPECT_EQ(Manager->WM_POWERBROADCAST_Suspended_mStatus.load(), c.Before);

        Watch.PrepareForSleep(false);
        EXPECT_EQ(Manager->Status(), c.Before);
        EXPECT_FALSE(Manager->WM_POWERBROADCAST_Suspended.load());
        // The last line names the restored status: a round that began with msPlaying ends in "Done
        // (Status: Playing)".
        const QString done = QStringLiteral(" wm_POWERBROADCAST(PBT_APMRESUMEAUTOMATIC).Done (Status: %1)").arg(c.Name);
        // Six lines: a begin and a Done line for each of the two sleep notices, then two for
        // waking up. The repeated notice is logged in full although it leaves the remembered
        // status alone.
        EXPECT_EQ(PowerLines(), (QStringList{QStringLiteral(" wm_POWERBROADCAST(PBT_APMSUSPEND)..."),
                                             QStringLiteral(" wm_POWERBROADCAST(PBT_APMSUSPEND).Done"),
                                             QStringLiteral(" wm_POWERBROADCAST(PBT_APMSUSPEND)..."),
                                             QStringLiteral(" wm_POWERBROADCAST(PBT_APMSUSPEND).Done"),
                                             QStringLiteral(" wm_POWERBROADCAST(PBT_APMRESUMEAUTOMATIC)"), done}));
    }
    // Each line begins with the date and time.
    const QStringList texts = zeltest::LogCapture::Texts();
    ASSERT_FALSE(texts.isEmpty());
    // PowerLines cuts the time off, so it is checked here on the whole text: a digit at the very
    // start and another one directly before the blank of the marker.
    EXPECT_TRUE(texts.last().contains(QRegularExpression(QStringLiteral("^\\d.*\\d wm_POWERBROADCAST"))))
        << texts.last().toStdString();
}

// The transport is stopped before and after, so the status alone could not tell a refused resume
// from a restored msStopped. The log line makes the difference: it reports the problem where a
// real resume ends in Done.
TEST_F(AppCommands, WakingUpWithoutASleepStaysStopped) {
    Manager->SetStatus(msStopped);
    Watch.PrepareForSleep(false);
    EXPECT_EQ(Manager->Status(), msStopped);
    EXPECT_EQ(PowerLines().last(),
              QStringLiteral(" wm_POWERBROADCAST(PBT_APMRESUMEAUTOMATIC): Problem resuming, staying in stopped state"));
}

TEST_F(AppCommands, ActivationIsLogged) {
    // Called directly instead of moving the focus between windows, so the result does not depend
    // on the desktop the test runs on.
    Window->ApplicationActivateChanged(true);
    Window->ApplicationActivateChanged(false);
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Message: Application activate...")));
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Message: Application inactivate...")));
}

TEST_F(AppCommands, UndoAndRedoActionsStepTheActiveProjectsHistory) {
    TMehrSpurProjekt* project = Window->ActiveMehrSpurControl()->MehrSpurProjektPtr();
    TUndo_Manager* undo = project->UndoManager();
    // One undo step is made of two Merken calls with the same text, true before the change and
    // false after it. Raising the change tag in between stands for a real edit.
    undo->Merken(QStringLiteral("Edit"), true, false, false);
    project->CommandListManager()->IncLastChangedTag();
    undo->Merken(QStringLiteral("Edit"), false, false, false);
    // The later checks count from this number, so they hold however many steps the history has at
    // this point.
    const int undoSteps = undo->UndoCount();
    ASSERT_GT(undoSteps, 0);
    EXPECT_EQ(Window->Action_Edit_Undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_EQ(Window->Action_Edit_Redo->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));

    // While a project loads nothing happens.
    Manager->SetIsProjectLoading(true);
    Window->Action_Edit_Undo->trigger();
    EXPECT_EQ(undo->UndoCount(), undoSteps);
    // The flag has to go before the next trigger, which is expected to work: the undo count falls
    // by one and one redo step appears, and redo then reverses both.
    Manager->SetIsProjectLoading(false);

    Window->Action_Edit_Undo->trigger();
    EXPECT_EQ(undo->UndoCount(), undoSteps - 1);
    EXPECT_EQ(undo->RedoCount(), 1);
    Window->Action_Edit_Redo->trigger();
    EXPECT_EQ(undo->UndoCount(), undoSteps);
    EXPECT_EQ(undo->RedoCount(), 0);
    // Comes last because it empties the history that the checks above count.
    Window->Action_Edit_ClearUndoRedo->trigger();
    EXPECT_EQ(undo->TotalUndoCount(), 0);
    // The Edit menu starts with them.
    EXPECT_EQ(Window->MI_Main_Edit->actions().value(0), Window->Action_Edit_Undo);
}

// What the recording services were asked, with the transport status at the
// time of the call.
struct TServiceCall {
    QString Entry;
    // The settings page, the file name, or for the services that take a control the text "active
    // control" or "other".
    QString Argument;
    TMediaStatus Status;
};

// Registers the window's dialog and explorer entries, each recording its call.
void SetRecordingServices(std::vector<TServiceCall>& Calls, TMehrSpurControl* Control) {
    // Read when a service is called, not when it is registered, so a record shows what the action
    // had done to the transport before it handed over. Without a media manager the status is
    // msClosed.
    const auto status = [] { return GlobalMediaManager ? GlobalMediaManager->Status() : msClosed; };
    // Makes one recorder for each service that takes a control. Calls is held by reference, so the
    // vector must outlive every call made through the registered entries.
    const auto forControl = [&Calls, Control, status](const char* Entry) {
        return [&Calls, Control, status, Entry](TMehrSpurControl* C) {
            Calls.push_back({QString::fromLatin1(Entry),
                             C == Control ? QStringLiteral("active control") : QStringLiteral("other"), status()});
        };
    };
    TMainWindowServices window;
    window.ShowGlobalSettings = [&Calls, status](const QString& Page) {
        Calls.push_back({QStringLiteral("GlobalSettings"), Page, status()});
    };
    SetMainWindowServices(window);
    TExplorerServices explorer;
    explorer.ExplorerOpenLocation = [&Calls, status](const QString& FileName) {
        Calls.push_back({QStringLiteral("ExplorerOpenLocation"), FileName, status()});
    };
    SetExplorerServices(explorer);
    // Starts from the services registered at the moment and replaces four of them, so other export
    // entries keep their value. The window and explorer sets above start empty instead.
    TExportServices exports = ExportServices();
    exports.ExportWave = forControl("ExportWave");
    exports.ExportLegacyAudioVideo = forControl("ExportLegacyAudioVideo");
    exports.ExportAudioVideo = forControl("ExportAudioVideo");
    exports.CopyProject = forControl("CopyProject");
    SetExportServices(exports);
}

// Puts empty sets in place of all three. The tests use it to get the state without services, and
// as a scope guard it keeps recorders that refer to a finished test's vector from staying
// registered.
void ClearRecordingServices() {
    SetMainWindowServices({});
    SetExplorerServices({});
    SetExportServices({});
}

// Takes each action through four states: no service, service set while playing, exclusive access
// held, and project loading. The table says what the service must receive, what happens to
// playback and which of the last two states refuse the call.
TEST_F(AppCommands, DialogExportAndExplorerActionsCallTheirServices) {
    // Also runs when an ASSERT leaves the test early.
    const auto reset = qScopeGuard(&ClearRecordingServices);
    TMehrSpurControl* control = Window->ActiveMehrSpurControl();
    const QString projectFile = control->MehrSpurProjektPtr()->ProjektDateiName();
    ASSERT_FALSE(projectFile.isEmpty());
    // What the action does to a playing transport before its service is called.
    enum TPlayback { Keeps, Stops, Pauses };
    const struct {
        QAction* Action;
        QString Caption;
        QString Entry;
        QString Argument;
        TPlayback Playback;
        bool RefusedWhileExclusive;
        bool RefusedWhileLoading;
    } cases[] = {
        {Window->Action_Project_GlobalSettings, "Global settings...", "GlobalSettings", {}, Keeps, true, false},
        {Window->Action_Project_Export_WavetracksAsWaveFile, "WAVE export...", "ExportWave", "active control", Stops,
         false, false},
        {Window->Action_Project_Export_ProjectAsAVIfile, "Export to audio-/video file [Legacy]...",
         "ExportLegacyAudioVideo", "active control", Stops, false, false},
        {Window->Action_Project_Export_AudioVideoFile, "Export to audio-/video file...", "ExportAudioVideo",
         "active control", Pauses, false, false},
        {Window->Action_Project_Export_CopyProject, "Copy project...", "CopyProject", "active control", Keeps, true,
         true},
        {Window->Action_Project_ShowProjectInExplorer, "Show project in explorer", "ExplorerOpenLocation", projectFile,
         Keeps, false, false},
    };
    std::vector<TServiceCall> calls;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Entry.toStdString());
        ASSERT_NE(c.Action, nullptr);
        EXPECT_EQ(c.Action->text(), c.Caption);
        // The main window's menus and the tab strip find it by its name.
        EXPECT_EQ(Window->findChild<QAction*>(c.Action->objectName()), c.Action);

        // Unset: disabled, and a trigger reaches nothing.
        ClearRecordingServices();
        // The enabled state follows a change of the services when this is called, so it is
        // repeated after each change before the state is read.
        Window->UpdateApplicationActionStates();
        EXPECT_FALSE(c.Action->isEnabled());
        c.Action->trigger();
        EXPECT_TRUE(calls.empty());

        SetRecordingServices(calls, control);
        Window->UpdateApplicationActionStates();
        ASSERT_TRUE(c.Action->isEnabled());
        // Playing is the one start that keeps the three outcomes apart; from msStopped, an action
        // that stops the transport would look like one that leaves it alone.
        Manager->SetStatus(msPlaying);
        ASSERT_EQ(Manager->Status(), msPlaying);
        c.Action->trigger();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Entry, c.Entry);
        EXPECT_EQ(calls[0].Argument, c.Argument);
        // ExportWave must find msStopped, ExportAudioVideo msPaused, and GlobalSettings still
        // msPlaying.
        const TMediaStatus expected = c.Playback == Stops ? msStopped : c.Playback == Pauses ? msPaused : msPlaying;
        EXPECT_EQ(calls[0].Status, expected);
        calls.clear();

        Manager->SetStatus(msStopped);
        // The two changes must stay paired. A count left raised would make the next rows fail for
        // a reason of their predecessor.
        ExclusiveCommandAccessCounter_Change(true);
        c.Action->trigger();
        ExclusiveCommandAccessCounter_Change(false);
        // With exclusive access held, "Copy project..." records no call while "WAVE export..."
        // still records one.
        EXPECT_EQ(calls.size(), c.RefusedWhileExclusive ? 0u : 1u);
        calls.clear();

        Manager->SetIsProjectLoading(true);
        c.Action->trigger();
        Manager->SetIsProjectLoading(false);
        // The two refusals are separate rules: the global settings are refused under exclusive
        // access but open while a project loads, and copying a project is refused in both.
        EXPECT_EQ(calls.size(), c.RefusedWhileLoading ? 0u : 1u);
        calls.clear();
    }

    // Showing a file: an empty name reaches nothing.
    Window->ShowFileInExplorer(QString());
    // The recorders of the last row are still registered, so an empty list means that the name was
    // turned away and not that there was nobody to call.
    EXPECT_TRUE(calls.empty());
    Window->ShowFileInExplorer(QStringLiteral("/media/clip.mp4"));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Argument, QStringLiteral("/media/clip.mp4"));

    // The tab strip's menu shows the two items that reach these actions.
    QMenu* tabMenu = Window->Menus()->PopupMenu_PageControl_Dateien;
    // Emitted by hand, so the menu prepares its items as it does before opening, but no popup
    // appears.
    emit tabMenu->aboutToShow();
    QStringList shown;
    for (QAction* item : tabMenu->actions())
        if (item->isVisible()) shown << item->text();
    EXPECT_TRUE(shown.contains(QStringLiteral("Global settings...")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Show project in explorer")));
}

// Uses the plain fixture, which has no project opened by this test.
TEST_F(MainWindowFixture, ProjectCommandsNeedAProjectTab) {
    const auto reset = qScopeGuard(&ClearRecordingServices);
    std::vector<TServiceCall> calls;
    // With all services present, a disabled action can only be due to the missing project. The
    // global settings need none and stay enabled.
    SetRecordingServices(calls, nullptr);
    Window->UpdateApplicationActionStates();
    EXPECT_TRUE(Window->Action_Project_GlobalSettings->isEnabled());
    for (QAction* action :
         {Window->Action_Project_Export_WavetracksAsWaveFile, Window->Action_Project_Export_ProjectAsAVIfile,
          Window->Action_Project_Export_AudioVideoFile, Window->Action_Project_Export_CopyProject,
          Window->Action_Project_ShowProjectInExplorer})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    // Reached directly the handlers do nothing either.
    Window->Project_Export_WAVE();
    Window->Project_Export_AVI();
    Window->Project_Export_AudioVideoFile();
    Window->Project_Export_CopyProject();
    Window->Project_ShowProjectInExplorer();
    EXPECT_TRUE(calls.empty());
}

// The export actions have two owners of their enabled state each main pass:
// the status pass's rule (with a project) and the window's own check of the
// export providers. A missing provider keeps them disabled without a change
// between the two, so that nothing showing them repaints every pass.
TEST_F(MainWindowFixture, ExportActionsWithoutProviderDoNotTakeTurnsWithTheStatusRule) {
    SetExportServices({});
    TMainWindowStates states;
    states.N = true;
    // Both owners run once before the counter is connected, so the first settling of the enabled
    // state is not counted.
    Window->UpdateApplicationActionStates();
    ApplyMainWindowActionStates(Window.get(), states);
    int changes = 0;
    for (QAction* action : {Window->Action_Project_Export_AudioVideoFile, Window->Action_Project_Export_CopyProject})
        QObject::connect(action, &QAction::changed, [&changes] { ++changes; });
    // If the two disagreed, each pass would switch both actions off and on again: two flips for
    // two actions in three passes, 12 changes instead of 0.
    for (int pass = 0; pass < 3; ++pass) {
        Window->UpdateApplicationActionStates();
        ApplyMainWindowActionStates(Window.get(), states);
    }
    EXPECT_FALSE(Window->Action_Project_Export_AudioVideoFile->isEnabled());
    EXPECT_EQ(changes, 0);
}

// Takes the desktop's http(s) requests instead of a browser.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> Opened;
public slots:
    // Qt finds this slot by the name given to setUrlHandler as text, so it must stay a slot called
    // open that takes one QUrl. That lookup is also why the class needs Q_OBJECT and the moc file
    // at the end.
    void open(const QUrl& Url) { Opened << Url; }
};

TEST_F(AppCommands, WebPagesOpenOnlyHttpAddresses) {
    TUrlRecorder browser;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &browser, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    // Declared after the recorder and so run before its destruction; Qt is never left with a
    // handler that no longer exists.
    const auto unset = qScopeGuard([] {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    });
    const struct {
        QString Url;
        bool Web;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("https://example.org/docs"), true},
        {QStringLiteral(" http://example.org "), true},
        {QStringLiteral("https://"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("javascript:alert(1)"), false},
        {QStringLiteral("ftp://example.org/"), false},
        {QStringLiteral("/usr/bin/xterm"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Url.toStdString());
        browser.Opened.clear();
        Window->WebSite_URL = c.Url;
        Window->OnlineDocumentation_URL = c.Url;
        Window->UpdateApplicationActionStates();
        EXPECT_EQ(Window->Action_Help_WebSite->isEnabled(), c.Web);
        EXPECT_EQ(Window->Action_Help_OnlineDocumentation->isEnabled(), c.Web);
        EXPECT_EQ(Window->OpenWebPage(c.Url), c.Web);
        // Just http and https reach the recorder, so for the ftp, file and javascript rows the
        // return value above is the check that counts.
        EXPECT_EQ(browser.Opened.size(), c.Web ? 1 : 0);
    }

    // Each action opens its own page; without a help file the help action
    // opens the online documentation.
    Window->WebSite_URL = QStringLiteral("https://example.org/");
    Window->OnlineDocumentation_URL = QStringLiteral("https://example.org/manual");
    Window->UpdateApplicationActionStates();
    browser.Opened.clear();
    Window->Action_Help_WebSite->trigger();
    Window->Action_Help_OnlineDocumentation->trigger();
    Window->Help_FileName.clear();
    EXPECT_TRUE(Window->Action_Call_HelpExecute());
    // In the order of the calls: the web site, the documentation, and the documentation again from
    // the help action because Help_FileName is empty.
    EXPECT_EQ(browser.Opened, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/")),
                                           QUrl(QStringLiteral("https://example.org/manual")),
                                           QUrl(QStringLiteral("https://example.org/manual"))}));
    QMenu* help = Window->findChild<QMenu*>(QStringLiteral("MI_Main_Help"));
    ASSERT_NE(help, nullptr);
    for (QAction* action :
         {Window->Action_Help_WebSite, Window->Action_Help_OnlineDocumentation, Window->Action_AboutTarvix2})
        EXPECT_TRUE(help->actions().contains(action)) << action->objectName().toStdString();
}

// Without a help file or web addresses, F1 and both web-page actions open
// the user guide that came with the program; a set address still wins.
TEST_F(AppCommands, HelpAndWebPagesOpenTheShippedGuideWithoutAddresses) {
    QTemporaryDir folder;
    const QString guide = folder.filePath(QStringLiteral("index.html"));
    {
        // The inner block ends the file's life, so the guide is written and closed before an
        // action uses its path.
        QFile file(guide);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html></html>");
    }
    TUrlRecorder opener;
    // The guide is opened as a file address, so that scheme is recorded too; otherwise the desktop
    // would open a real browser.
    for (const char* scheme : {"file", "https"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &opener, "open");
    const auto unset = qScopeGuard([] {
        for (const char* scheme : {"file", "https"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    });
    // With a guide named, empty addresses leave both web actions enabled, where the empty address
    // in the test before leaves them disabled.
    Window->UserGuide_FileName = guide;
    Window->Help_FileName.clear();
    Window->WebSite_URL.clear();
    Window->OnlineDocumentation_URL.clear();
    Window->UpdateApplicationActionStates();
    EXPECT_TRUE(Window->Action_Help_WebSite->isEnabled());
    EXPECT_TRUE(Window->Action_Help_OnlineDocumentation->isEnabled());
    EXPECT_TRUE(Window->Action_Call_HelpExecute());
    Window->Action_Help_WebSite->trigger();
    Window->Action_Help_OnlineDocumentation->trigger();
    const QUrl page = QUrl::fromLocalFile(guide);
    EXPECT_EQ(opener.Opened, (QList<QUrl>{page, page, page}));

    opener.Opened.clear();
    // The guide is still named here, so this shows which of the two wins. The address is read at
    // the trigger; the action is already enabled and needs no new update.
    Window->OnlineDocumentation_URL = QStringLiteral("https://example.org/manual");
    Window->Action_Help_OnlineDocumentation->trigger();
    EXPECT_EQ(opener.Opened, (QList<QUrl>{QUrl(Window->OnlineDocumentation_URL)}));
}

// The project's open dialog starts in the projects folder, not in whatever
// folder the program was started from.
TEST_F(AppCommands, ProjectOpenDialogStartsInTheProjectsFolder) {
    // The path is global to the program, so the guard puts the old value back for the tests that
    // follow.
    const QString previous = Path_Projects;
    const auto restore = qScopeGuard([previous] { Path_Projects = previous; });
    Path_Projects = DataRoot.filePath(QStringLiteral("Projects"));
    ASSERT_TRUE(QDir().mkpath(Path_Projects));
    // Emptied so that no project name can suggest a folder of its own.
    Window->Project_FileName.clear();
    Window->show();
    QString shown;
    // Project_Open does not return until its dialog is closed. The timer must therefore run before
    // the call; it fires inside the dialog's own event loop, reads the folder and closes the
    // dialog.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&shown] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The dialog may not be up yet at this tick; the next one looks again.
        if (!dialog) return;
        shown = dialog->directory().absolutePath();
        dialog->reject();
    });
    poll.start(10);
    Window->Project_Open();
    // If no file dialog ever came up, shown is still empty and the comparison fails.
    EXPECT_EQ(shown, QDir(Path_Projects).absolutePath());
}

TEST_F(AppCommands, AboutShowsTheProgramVersionOnceAsAModalBox) {
    EXPECT_EQ(Window->Action_AboutTarvix2->text(), QStringLiteral("About..."));
    EXPECT_EQ(Window->Action_AboutTarvix2->toolTip(), QStringLiteral("Display program infos"));
    const auto freeAbout = qScopeGuard([] { AboutDialog_Finalize(); });
    Window->Action_AboutTarvix2->trigger();
    // The first trigger returns with the box still open, so the second one meets an existing box.
    Window->Action_AboutTarvix2->trigger();
    ASSERT_NE(GlobalAboutDialog, nullptr);
    TForm_AboutDialog_Tarvix2* about = GlobalAboutDialog->Form();
    ASSERT_NE(about, nullptr);
    // Visible is not enough; the box must also have reached its full alpha of 255, which may take
    // some turns of the event loop.
    EXPECT_TRUE(zeltest::WaitUntil([&] { return about->isVisible() && about->FormAlphaValue == 255; }));
    EXPECT_EQ(QApplication::topLevelWidgets().count(about), 1);
    EXPECT_EQ(about->windowModality(), Qt::ApplicationModal);
    // Compared with the program's own version text, so a new version needs no change here.
    EXPECT_EQ(about->Label_Version->text(), QStringLiteral("Version: ") + ApplicationVersionText());
    EXPECT_TRUE(Window->Label_VersionInfo->text().contains(ApplicationVersionText()));
}

TEST_F(AppCommands, EditMenuInsertAndGroupSubmenusFillTheToolButtonDropDowns) {
    TMainWindowMenus* menus = Window->Menus();
    // Must come before the table, which copies the drop-down pointers.
    menus->BuildMenuButtonMenus();
    const struct {
        const char* Source;
        QMenu* DropDown;
        // An item the drop-down must contain. The select menu names none, so there it is enough
        // that the menu is not empty.
        QAction* Expected;
    } cases[] = {
        {"MI_Edit_Commands_Insert", menus->PopupMenu_Edit_InsertCommandsFunctions,
         Window->findChild<QAction*>(QStringLiteral("Action_EditMode_DLOK_InsertFadeCommands"))},
        {"MI_Edit_Commands_Select", menus->PopupMenu_Edit_SelectCommandsFunctions, nullptr},
        {"MI_Edit_Commands_Group", menus->PopupMenu_Edit_GroupCommandsFunctions,
         Window->EditActions()->Action_Edit_TotalUngroup},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Source);
        QMenu* source = Window->findChild<QMenu*>(QString::fromLatin1(c.Source));
        ASSERT_NE(source, nullptr);
        // A submenu stands in its parent's list as its menuAction, so that is what is looked for.
        EXPECT_TRUE(Window->MI_Main_Edit->actions().contains(source->menuAction()));
        EXPECT_FALSE(source->actions().isEmpty());
        ASSERT_NE(c.DropDown, nullptr);
        // The captions are read after this signal, the one a menu sends just before it opens, so a
        // drop-down filled on opening has its items by then.
        emit c.DropDown->aboutToShow();
        QStringList captions;
        for (QAction* item : c.DropDown->actions())
            if (!item->isSeparator()) captions << item->text();
        EXPECT_FALSE(captions.isEmpty());
        if (c.Expected) EXPECT_TRUE(captions.contains(c.Expected->text())) << c.Expected->text().toStdString();
    }
}

}  // namespace

#include "Form_MehrspurEditor_AppCommands_test.moc"
