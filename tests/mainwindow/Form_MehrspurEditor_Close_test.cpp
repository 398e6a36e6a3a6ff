// The main window's close query and ordered shutdown: refused closes, the
// exit question (also unanswered), a dirty project saved on the way out with
// the transport's thread ended, close requests from the idle pass, the help
// file check, and which of the two actions bound to F5 runs.

#include "mainwindow/MainWindowTestFixture.h"
#include "services/KeyDispatcherServices.h"
#include "services/MainWindowServices.h"
#include "timeline/TransportTestDoubles.h"
#include "timeline_forms/TimelineFixture.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/forms/ZELDialogMessage.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/KeyDispatcher.h"
#include "mainwindow/WindowManager.h"
#include "project/Datei_SectionItem.h"
#include "project/OpenProjects.h"
#include "services/TransportServices.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace mainwindowtest;
using namespace transporttest;

namespace {

// Drives a real main window through refused and successful closes and reads the outcome from
// program-wide flags, the log and the recorded questions. The fixture puts lambdas over its own
// members into the window, main window and transport services, so a test sets Answer beforehand
// and looks at Questions afterwards. Services are in place before the window is built, and the
// window is destroyed before they are emptied. The flags outlive a fixture, which is why set-up
// stores them anew for the next test.
const QString cCloseTestProjectExt = QStringLiteral(".ZEL_Project_mirevo_zuzezuvo");

// Clicks OK of the next exit question once it shows.
void AnswerExitQuestionWithOk(int& Shown) {
    // close() blocks inside the question's own event loop, so the click has to come from a timer
    // that fires within that loop. Shown is captured by reference and must live until the question
    // has been answered.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &Shown] {
        // The cast gives null while no modal widget is up and also for any other kind of dialog,
        // so polling goes on until the expected one appears.
        auto* box = qobject_cast<TFormZELDialogWithTimeOut*>(QApplication::activeModalWidget());
        if (!box) return;
        ++Shown;
        // Stopped before the click, so that events handled during the click cannot bring another
        // tick and count the same question twice. The timer is still emitting its signal here,
        // hence deleteLater instead of delete.
        poll->stop();
        poll->deleteLater();
        box->Button_YesOK->click();
    });
    poll->start(5);
}

class MainWindowClose : public TransportFixture {
protected:
    void SetUp() override {
        TransportFixture::SetUp();
        tltest::SetUpTimelineEnvironment();
        InitGlobals();
        CreateGlobalMehrspurProjektDateiManager();
        TWindowLayerServices windows;
        windows.MessageBox = [this](const QString& Text, const QString&, int, int) {
            Questions << Text;
            return Answer;
        };
        SetWindowLayerServices(windows);
        TMainWindowServices main;
        // Window is still null while make_unique runs the form's constructor and again after the
        // reset in TearDown, so the pointer is tested before isVisible.
        main.MainWindowVisible = [this] { return Window && Window->isVisible(); };
        main.ForcedClose = [] { return ApplicationFormClosed.load(); };
        SetMainWindowServices(main);
        // Starts from the services the base fixture has set up and replaces one entry, so the rest
        // of the transport keeps working.
        TTransportServices shutdown = TransportServices();
        shutdown.ReleaseMediaManager = [this] {
            // Taken before the reset, so it tells whether there was still a manager to release. A
            // second release would turn it back to false.
            ReleasedManager = Owned != nullptr;
            Owned.reset();
            // Both raw pointers are cleared along with the owner, so nobody can reach the
            // destroyed manager through them.
            Manager = nullptr;
            GlobalMediaManager = nullptr;
        };
        SetTransportServices(shutdown);
        Window = std::make_unique<TFormMehrspurEditor>();
        // While this flag is false a close is refused, so tests that expect a question or a
        // shutdown need it set.
        GlobalFinishedInitialization.store(true);
        for (auto* flag : {&CloseRequested, &CloseRequestTaken, &CloseWithoutConfirmation, &CloseQueryConfirmed})
            flag->store(false);
    }
    void TearDown() override {
        TZELDialogWithTimeOut::SetTimeOutScale(1.0);
        Window.reset();
        FreeGlobalMehrspurProjektDateiManager();
        SetWindowLayerServices({});
        SetMainWindowServices({});
        TransportFixture::TearDown();
    }

    QString WriteProject(const QString& Name) {
        return WriteTestProject(DataRoot.filePath(Name + cCloseTestProjectExt));
    }

    // Describes the state a refused close must leave behind. The window is still shown, no
    // shutdown flag is set, the request flags are false again so that a later close starts afresh,
    // and the media manager still exists. The window must have been shown before this is called.
    void ExpectStillRunning() {
        EXPECT_TRUE(Window->isVisible());
        EXPECT_FALSE(Window->FormCloseDone());
        EXPECT_FALSE(ApplicationFormClosed.load());
        EXPECT_FALSE(ApplicationIsShuttingDown.load());
        EXPECT_FALSE(CloseRequested.load());
        EXPECT_FALSE(CloseWithoutConfirmation.load());
        EXPECT_FALSE(CloseRequestTaken.load());
        EXPECT_FALSE(CloseQueryActive.load());
        EXPECT_FALSE(ExclusiveCommandAccessCounter_IsActive());
        EXPECT_NE(GlobalMediaManager, nullptr);
    }

    std::unique_ptr<TFormMehrspurEditor> Window;
    QStringList Questions;
    // Returned by the message box service for every question, so it has to be set before the
    // action that asks.
    int Answer = pmaNone;
    bool ReleasedManager = false;
};

TEST_F(MainWindowClose, RefusedWithoutAQuestionDuringStartUpOrWhileAProjectOpens) {
    Window->show();
    GlobalFinishedInitialization.store(false);
    EXPECT_FALSE(Window->close());
    ExpectStillRunning();

    GlobalFinishedInitialization.store(true);
    Window->MainPass().SheetOpening = true;
    // Even a close that skips the exit question is refused while a sheet opens. The refusal must
    // also clear this flag, which ExpectStillRunning checks.
    CloseWithoutConfirmation.store(true);
    EXPECT_FALSE(Window->close());
    Window->MainPass().SheetOpening = false;
    ExpectStillRunning();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MainWindowClose, AnUnansweredExitQuestionKeepsTheProgramRunning) {
    // Nobody clicks in this test, so the question has to run out by itself. The factor turns a
    // time-out of 60 s into 60 ms, and TearDown sets it back to 1.0.
    TZELDialogWithTimeOut::SetTimeOutScale(0.001);
    Window->show();
    zeltest::LogCapture::Clear();
    EXPECT_FALSE(Window->close());
    ExpectStillRunning();
    // A time-out counts as Cancel. The line is built from the form's own caption and text, which
    // proves that it was the exit question that ran out.
    EXPECT_TRUE(zeltest::LogCapture::Contains(QStringLiteral("Messagebox [") +
                                              TFormMehrspurEditor::ExitQuestionCaption + QStringLiteral(" - ") +
                                              TFormMehrspurEditor::ExitQuestionText + QStringLiteral("] -> Cancel")))
        << zeltest::LogCapture::Texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(MainWindowClose, DirtyProjectIsSavedAndTheShutdownEndsTheTransportThread) {
    const QString name = WriteProject(QStringLiteral("show"));
    ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
    Window->show();
    Window->ActiveMehrSpurControl()->MehrSpurProjektPtr()->SetFileDirty(true);
    {
        // The file gets an old date so that a save shows up as a later year, without comparing two
        // times that lie close together. The block ends the file's life, and so closes it, before
        // the program saves to it.
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
    }
    // Without a running thread at this point, the later check that it has ended would prove
    // nothing.
    ASSERT_TRUE(MediaClockThreadRunning.load());
    // A window the program's form list does not hold (a dormant window the
    // user opened): left open, the program would never end.
    QWidget stray;
    stray.setWindowTitle(QStringLiteral("ZEL-NET Server"));
    stray.show();
    Answer = pmaYes;
    int shown = 0;
    // Started before close(), which does not return until the question is answered. Answer covers
    // the project's save question, while the exit question is a dialog of its own that needs this
    // click.
    AnswerExitQuestionWithOk(shown);
    zeltest::LogCapture::Clear();

    EXPECT_TRUE(Window->close());
    EXPECT_EQ(shown, 1);
    // The project was asked once and saved.
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_GT(QFileInfo(name).lastModified().date().year(), 2001);
    EXPECT_TRUE(Window->FormCloseDone());
    EXPECT_FALSE(stray.isVisible());
    EXPECT_EQ(Window->PageControl_Dateien->count(), 0);
    EXPECT_TRUE(ApplicationIsShuttingDown.load());
    EXPECT_TRUE(ApplicationFormClosed.load());
    EXPECT_EQ(WindowLayoutState.load(), 4);
    EXPECT_FALSE(ExclusiveCommandAccessCounter_IsActive());
    // The transport went with its thread.
    EXPECT_TRUE(ReleasedManager);
    EXPECT_EQ(GlobalMediaManager, nullptr);
    EXPECT_FALSE(MediaClockThreadRunning.load());
    const QStringList log = zeltest::LogCapture::Texts();
    // indexOf compares whole log entries and gives -1 for a line that was not logged, so 0 or more
    // means it was found.
    const auto at = [&log](const char* Line) { return log.indexOf(QString::fromLatin1(Line)); };
    EXPECT_GE(at("Shutting down... (Prepare GlobalMEDIA manager)...DONE"), 0);
    // Pins the order of the shutdown. Projects begin to close before the media manager is
    // released, and that release is done before the remote commands manager has its turn.
    EXPECT_LT(at("Shutting down... (Closing opened projects)..."),
              at("Shutting down... (Releasing global media manager)..."));
    EXPECT_LT(at("Shutting down... (Releasing global media manager)...DONE"),
              at("Shutting down... (Releasing remote commands manager)..."));

    // The shutdown never runs twice.
    TCloseAction action = caNone;
    // FormCloseDone is already true, so calling the handler directly must leave action at the
    // caNone it was given.
    Window->ApplicationFormClose(Window.get(), action);
    EXPECT_EQ(action, caNone);
}

TEST_F(MainWindowClose, RefusedProjectClearsTheRequestSoALaterOneCanTryAgain) {
    ASSERT_NE(Window->Sheet_Open(WriteProject(QStringLiteral("dirty")), true), nullptr);
    Window->show();
    Window->ActiveMehrSpurControl()->MehrSpurProjektPtr()->SetFileDirty(true);
    Answer = pmaCancel;
    // A request without confirmation (an exit command) is taken once by the
    // idle pass; no exit question shows.
    Window->RequestClose(true);
    // RequestClose leaves the work to the idle pass, so the project's question appears during this
    // call. Cancel as the answer refuses the close.
    Window->IdleAction(nullptr, 0);
    EXPECT_EQ(Questions.size(), 1);
    ExpectStillRunning();
    Window->IdleAction(nullptr, 0);
    EXPECT_EQ(Questions.size(), 1);

    // The next request closes: the project is not saved, nothing was asked
    // beyond the project's own question.
    Answer = pmaNo;
    Window->RequestClose(true);
    Window->IdleAction(nullptr, 0);
    // The count is a running total, one question from the refused request and one from this one.
    EXPECT_EQ(Questions.size(), 2);
    EXPECT_TRUE(Window->FormCloseDone());
    EXPECT_FALSE(Window->isVisible());
}

TEST_F(MainWindowClose, HelpOpensOnlyExistingDocuments) {
    QFile script(DataRoot.filePath(QStringLiteral("help.pdf.sh")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n");
    script.close();
    QFile::setPermissions(script.fileName(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile executablePdf(DataRoot.filePath(QStringLiteral("run.pdf")));
    ASSERT_TRUE(executablePdf.open(QIODevice::WriteOnly));
    executablePdf.close();
    QFile::setPermissions(executablePdf.fileName(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    QFile manual(DataRoot.filePath(QStringLiteral("Manual.PDF")));
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();

    // help.pdf.sh has .pdf inside its name but ends in another suffix, and run.pdf has the right
    // suffix but may be executed. Manual.PDF passes, so letter case does not matter, and neither
    // does content, as that file is empty.
    const struct {
        QString File;
        bool Document;
    } cases[] = {
        {QString(), false},
        {DataRoot.filePath(QStringLiteral("missing.pdf")), false},
        {DataRoot.path(), false},
        {script.fileName(), false},
        {executablePdf.fileName(), false},
        {manual.fileName(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File.toStdString());
        EXPECT_EQ(IsHelpDocument(c.File), c.Document);
    }
    Window->Help_FileName = script.fileName();
    // Uses the script refused above, so the action has to report false instead of opening it.
    EXPECT_FALSE(Window->Action_Call_HelpExecute());
    EXPECT_EQ(Window->Action_Call_Help->shortcut(), QKeySequence(Qt::Key_F1));
}

TEST_F(MainWindowClose, F5GoesToPresenterModeBeforeTheActivateShortcut) {
    int started = 0;
    TKeyDispatcherServices keys = KeyDispatcherServices();
    // This lambda refers to a local counter, so the entry must be emptied before the test returns,
    // as the last lines do.
    keys.StartPlaying = [&started] { ++started; };
    keys.IsMainWindow = [this](const QWidget* W) { return W == Window.get(); };
    SetKeyDispatcherServices(keys);
    Window->show();
    Window->activateWindow();
    // Qt delivers shortcuts to the active window, so without this wait the key presses below could
    // go nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    QAction* activate = Window->WindowManager()->Action_ShortCut_ActivateMultitrackEditor;
    EXPECT_EQ(activate->shortcuts(), (QList<QKeySequence>{QKeySequence(Qt::Key_F5), QKeySequence(Qt::Key_Escape)}));
    // The spy tells the two F5 paths apart. StartPlaying raises started, and the window shortcut
    // raises the spy's count.
    QSignalSpy triggered(activate, &QAction::triggered);

    Window->KeyDispatcher()->FPresenterMode = true;
    QTest::keyClick(Window.get(), Qt::Key_F5);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(triggered.count(), 0);

    // Outside presenter mode F5 runs the shortcut; Escape always goes to the
    // dispatcher's own handling.
    Window->KeyDispatcher()->FPresenterMode = false;
    // Escape is also bound to the activate action, yet the count stays 0 because the dispatcher
    // takes the key first.
    QTest::keyClick(Window.get(), Qt::Key_Escape);
    EXPECT_EQ(triggered.count(), 0);
    QTest::keyClick(Window.get(), Qt::Key_F5);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_EQ(started, 1);
    keys.StartPlaying = nullptr;
    keys.IsMainWindow = nullptr;
    SetKeyDispatcherServices(keys);
}

}  // namespace
