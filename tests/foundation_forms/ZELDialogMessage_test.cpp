/*
 * Checks the program's message box, which answers itself when its count-down ends: its buttons,
 * default answer, closing, log lines and its conduct during a forced shutdown or an unattended
 * open. The fixture records the log and installs a clock that moves only when a test changes
 * ticks. A call that shows a box blocks until the box is answered, so tests arm whenBoxTicked
 * beforehand; its action then runs inside that call and clicks, types or moves the clock. Other
 * tests shorten the time-out and let the box finish alone. The last test checks the mouse pointer
 * without a box.
 */
#include "foundation/forms/ZELDialogMessage.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/forms/ProgramCursors.h"
#include "services/MainWindowServices.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// The answers logged for the log file, and their sources.
QStringList loggedAnswers() { return zeltest::LogCapture::Texts(true); }
QStringList loggedSources() {
    QStringList sources;
    for (const zeltest::LoggedLine& line : zeltest::LogCapture::Lines())
        if (line.AddToLog) sources << line.Source;
    return sources;
}

// Null both when no modal widget is open and when the open one is of another type.
TFormZELDialogWithTimeOut* shownBox() {
    return qobject_cast<TFormZELDialogWithTimeOut*>(QApplication::activeModalWidget());
}

// Runs Action once the box is showing and its count-down has ticked once.
void whenBoxTicked(std::function<void(TFormZELDialogWithTimeOut*)> Action) {
    // Has to be armed before the call that shows the box, since that call does not return until
    // the box is answered. The poll then fires from the event loop that runs meanwhile.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, Action] {
        TFormZELDialogWithTimeOut* box = shownBox();
        // An interval of 100 is the sign that the first tick has passed; until then the poll tries
        // again every 5 ms.
        if (!box || box->Timer_TimeOut->interval() != 100) return;
        // Stopped before Action runs, so that Action happens once. The timer is still emitting its
        // signal here, hence deleteLater and not delete.
        poll->stop();
        poll->deleteLater();
        Action(box);
    });
    poll->start(5);
}

class MessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitGlobals();
        // With the main window marked as closed, a count-down does not ask the renderer for its
        // mouse pointer. The pointer test below sets this flag for each of its cases.
        ApplicationFormClosed = true;
        SystemShutdownForced = false;
        zeltest::LogCapture::Clear();
        SetGlobalLogCallback(&zeltest::LogCapture::Record);
        ticks = 1000;
        // The clock runs at 1000 ticks a second, so adding 20000 to ticks uses up a time-out of 20
        // secs.
        SetGlobalHighPerformanceTimer(new THighPerformanceTimer(
            true, [this] { return ticks; }, 1000));
    }
    void TearDown() override {
        SetGlobalLogCallback(nullptr);
        // The clock reads ticks through this fixture, so it must be gone before the fixture is.
        // The scale and the shutdown flag are global too and would otherwise reach the next test.
        SetGlobalHighPerformanceTimer(nullptr);
        TZELDialogWithTimeOut::SetTimeOutScale(1.0);
        SystemShutdownForced = false;
        SaveGlobalSettings(false);
    }

    // As a member it exists before SetUp and until after TearDown, so it covers both InitGlobals
    // and SaveGlobalSettings.
    zeltest::ScopedDataRoot root;
    int64_t ticks = 0;
};

// Gives the caption and the modal result, such as "Yes:6", or an empty text for a hidden button.
// It asks isHidden because isVisible would be false for every button of a box that has not been
// shown.
QString buttonText(const QPushButton* Button) {
    return Button->isHidden() ? QString()
                              : Button->text() + QLatin1Char(':') +
                                    QString::number(TFormZELDialogWithTimeOut::ButtonModalResult(Button));
}

}  // namespace

TEST_F(MessageBoxTest, FlagsChooseTheButtonsAndTheDefault) {
    struct Case {
        int flags;
        const char* ignoreCancel;
        const char* yesOK;
        const char* noCancel;
        const char* defaultButton;
    };
    // Three buttons serve all the flags and change their role: Cancel sits on Button_NoCancel
    // beside OK, but on Button_IgnoreCancel when Yes and No take the other two places.
    const Case cases[] = {
        {MB_OK, "", "OK:1", "", "OK"},
        {MB_ICONHAND, "", "OK:1", "", "OK"},
        {MB_ICONEXCLAMATION | MB_OKCANCEL, "", "OK:1", "Cancel:2", "OK"},
        {MB_ICONQUESTION | MB_YESNO, "", "Yes:6", "No:7", "Yes"},
        {MB_YESNO | MB_DEFBUTTON2, "", "Yes:6", "No:7", "No"},
        {MB_YESNOCANCEL, "Cancel:2", "Yes:6", "No:7", "Yes"},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, "Cancel:2", "Yes:6", "No:7", "No"},
        {MB_ABORTRETRYIGNORE, "Ignore:5", "Retry:4", "Abort:3", "Retry"},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, "", "Retry:4", "Cancel:2", "Cancel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        TFormZELDialogWithTimeOut box;
        box.SetButtons(c.flags);
        // The default side is set here by hand, apart from SetButtons; MB_DEFBUTTON2 moves it from
        // Button_YesOK to Button_NoCancel.
        box.DefaultIsYesOK = !(c.flags & MB_DEFBUTTON2);
        EXPECT_EQ(buttonText(box.Button_IgnoreCancel), QString::fromLatin1(c.ignoreCancel));
        EXPECT_EQ(buttonText(box.Button_YesOK), QString::fromLatin1(c.yesOK));
        EXPECT_EQ(buttonText(box.Button_NoCancel), QString::fromLatin1(c.noCancel));
        EXPECT_EQ(box.DefaultButton()->text(), QString::fromLatin1(c.defaultButton));
    }
}

TEST_F(MessageBoxTest, TheCountDownAnswersTheDefaultButtonAndLogsIt) {
    // ticks stands still in this test, so it is the small scale that lets a box of 20000 end
    // without an answer from outside.
    TZELDialogWithTimeOut::SetTimeOutScale(0.001);
    // MB_DEFBUTTON2 means Button_NoCancel, whatever its role. With abort, retry and ignore that is
    // Abort, not the Retry that a Windows message box has as its second button.
    const std::tuple<int, int, const char*> cases[] = {
        {MB_OK, mrOk, " -> OK"},
        {MB_YESNO, mrYes, " -> Yes"},
        {MB_YESNO | MB_DEFBUTTON2, mrNo, " -> No"},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, mrNo, " -> No"},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, mrAbort, " -> Abort"},
    };
    for (const auto& [flags, answer, suffix] : cases) {
        SCOPED_TRACE(flags);
        // Starts each case with an empty log, as the comparisons below expect exactly one line.
        zeltest::LogCapture::Clear();
        EXPECT_EQ(
            TZELDialogWithTimeOut::MessageBox(QStringLiteral("Save changes?"), QStringLiteral("Project"), flags, 20000),
            answer);
        EXPECT_EQ(loggedAnswers(),
                  QStringList{QStringLiteral("Messagebox [Project - Save changes?]") + QString::fromLatin1(suffix)});
        EXPECT_EQ(loggedSources(), QStringList{QStringLiteral("Message Dialog")});
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(MessageBoxTest, CountsDownFromTheTimeOutAndAnswersTheFocusedButton) {
    QString firstLabel;
    int progressAtStart = -1;
    whenBoxTicked([&](TFormZELDialogWithTimeOut* box) {
        // Read after the first tick but before the clock has moved, so the label still shows the
        // full time and the progress is 0.
        firstLabel = box->Label_TimeoutValue->text();
        progressAtStart = box->ProgressBar_TimeOut->value();
        EXPECT_EQ(box->focusWidget(), box->Button_NoCancel);
        box->Button_YesOK->setFocus();  // the user moves the focus away from the default
        // The whole time-out passes in one step. The next tick finds it used up and answers Yes,
        // the focused button, although No was the default.
        ticks += 20000;
    });
    EXPECT_EQ(TZELDialogWithTimeOut::MessageBox(QStringLiteral("Overwrite?"), QStringLiteral("File"),
                                                MB_YESNO | MB_DEFBUTTON2, 20000),
              mrYes);
    EXPECT_EQ(firstLabel, QStringLiteral("20 secs..."));
    EXPECT_EQ(progressAtStart, 0);
    EXPECT_EQ(loggedAnswers().last(), QStringLiteral("Messagebox [File - Overwrite?] -> Yes"));
}

// The exit question (OK/Cancel, Cancel the default): Cancel is drawn as the
// default, the count-down names it, and Return answers it.
TEST_F(MessageBoxTest, ReturnAndTheCountDownAnswerTheButtonDrawnAsDefault) {
    QString countDown;
    // These start with the opposite of what is expected, so the test fails if the action never
    // runs.
    bool okDrawnDefault = true, cancelDrawnDefault = false;
    int ink = 0;
    whenBoxTicked([&](TFormZELDialogWithTimeOut* box) {
        countDown = box->Label1->text() + QLatin1Char(' ') + box->Label_TimeoutValue->text();
        okDrawnDefault = box->Button_YesOK->isDefault();
        cancelDrawnDefault = box->Button_NoCancel->isDefault();
        const QImage shot = box->grab().toImage();
        shot.save(zeltest::screenshotPath(QStringLiteral("ExitQuestion_DefaultButton")));
        const QRect label(box->Label1->mapTo(box, QPoint(0, 0)), box->Label1->size());
        const QRgb background = shot.pixel(label.topLeft());
        // Counts the pixels of the label that differ from its top left corner by more than 60 grey
        // levels. More than 10 of them show that the text is really painted and stands out from
        // the background.
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x <= label.right(); ++x)
                if (std::abs(qGray(shot.pixel(x, y)) - qGray(background)) > 60) ++ink;
        // Sent to whichever widget has the focus, as a key from the user would be.
        QTest::keyClick(box->focusWidget(), Qt::Key_Return);
    });
    EXPECT_EQ(TZELDialogWithTimeOut::MessageBox(QStringLiteral("Really exit?"), QStringLiteral("Confirm closing"),
                                                MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, 20000),
              mrCancel);
    EXPECT_EQ(countDown, QStringLiteral("Cancel in: 20 secs..."));
    EXPECT_FALSE(okDrawnDefault);
    EXPECT_TRUE(cancelDrawnDefault);
    EXPECT_GT(ink, 10);
}

TEST_F(MessageBoxTest, AfterStopTheBoxWaitsAndTheCloseBoxCancels) {
    bool answeredBySelf = false;
    whenBoxTicked([&](TFormZELDialogWithTimeOut* box) {
        // While the count-down runs the close box is refused.
        box->close();
        // Looks at the box only after the close request has been dealt with. The box is the
        // context object, so the call is dropped if the box no longer exists.
        QTimer::singleShot(0, box, [this, box, &answeredBySelf] {
            EXPECT_TRUE(box->isVisible());
            box->Button_StopTimer->click();
            EXPECT_EQ(box->Label_TimeoutValue->text(), QStringLiteral("never..."));
            EXPECT_TRUE(box->Button_StopTimer->isHidden());
            // Three times the time-out: a count-down that was still running would now answer.
            ticks += 60000;
            // 250 ms leave room for two ticks of 100 ms, enough for a running count-down to notice
            // the new time.
            QTimer::singleShot(250, box, [box, &answeredBySelf] {
                answeredBySelf = !box->isVisible();
                box->close();
            });
        });
    });
    // With no MB_DEFBUTTON2 the default is OK, so mrCancel can only come from closing the box.
    EXPECT_EQ(
        TZELDialogWithTimeOut::MessageBox(QStringLiteral("Continue?"), QStringLiteral("Show"), MB_OKCANCEL, 20000),
        mrCancel);
    EXPECT_FALSE(answeredBySelf);
    EXPECT_EQ(loggedAnswers(), QStringList{QStringLiteral("Messagebox [Show - Continue?] -> Cancel")});
}

TEST_F(MessageBoxTest, ExecuteOffersYesNoOrOkCancelWithTheGivenDefault) {
    QStringList shown;
    whenBoxTicked([&](TFormZELDialogWithTimeOut* box) {
        shown << buttonText(box->Button_YesOK) << buttonText(box->Button_NoCancel)
              << buttonText(box->Button_IgnoreCancel);
        box->Button_NoCancel->click();
    });
    EXPECT_EQ(
        TZELDialogWithTimeOut::Execute(QStringLiteral("Warp"), QStringLiteral("Reset the grid?"), false, true, 20000),
        mrNo);
    // Only the captions change to OK and Cancel; the results remain 6 and 7. A caller can
    // therefore test for mrYes or mrNo with either pair, and the log says No for a click on
    // Cancel.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("OK:6"), QStringLiteral("Cancel:7"), QString()}));
    EXPECT_EQ(loggedAnswers(), QStringList{QStringLiteral("Dialog Execute [Warp - Reset the grid?] -> No")});

    TZELDialogWithTimeOut::SetTimeOutScale(0.001);
    EXPECT_EQ(TZELDialogWithTimeOut::Execute(QStringLiteral("Cache"), QStringLiteral("Clear?"), true, false, 20000),
              mrNo);
    EXPECT_EQ(loggedAnswers().last(), QStringLiteral("Dialog Execute [Cache - Clear?] -> No"));
}

TEST_F(MessageBoxTest, ForcedShutdownAnswersTheDefaultAtOnce) {
    // No action is armed and the clock stands still, so the answers below have to come from this
    // flag alone.
    SystemShutdownForced = true;
    EXPECT_EQ(
        TZELDialogWithTimeOut::MessageBox(QStringLiteral("Quit?"), QStringLiteral("Exit"), MB_YESNO | MB_DEFBUTTON2, 0),
        mrNo);
    EXPECT_EQ(loggedAnswers().last(), QStringLiteral("Messagebox [Exit - Quit?] -> No"));

    // Execute shows nothing and answers its default side as well (not always Yes).
    const std::tuple<bool, int, const char*> cases[] = {{true, mrYes, "Yes"}, {false, mrNo, "No"}};
    for (const auto& [defaultIsYes, answer, word] : cases) {
        zeltest::LogCapture::Clear();
        EXPECT_EQ(
            TZELDialogWithTimeOut::Execute(QStringLiteral("Warp"), QStringLiteral("Save?"), true, defaultIsYes, 20000),
            answer);
        // Under a forced shutdown Execute logs a text of its own, not the "Dialog Execute [...]"
        // line of an answered box.
        EXPECT_EQ(loggedAnswers(),
                  QStringList{QStringLiteral(
                                  "TZELDialogWithTimeOut.Execute(Warp,  Save?): System is shutting down -> FORCED ") +
                              QString::fromLatin1(word)});
    }
}

TEST_F(MessageBoxTest, AnUnattendedOpenTakesTheDefaultAtOnceAndSaysSo) {
    // No box may show: one that does is counted and let run out.
    int shown = 0;
    // Unlike whenBoxTicked this poll goes on for the whole test, so it catches a box in any of the
    // cases.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!shownBox()) return;
        ++shown;
        // Lets an unwanted box run out, so the test fails by its count and does not hang.
        ticks += 20000;
    });
    poll.start(5);
    const std::tuple<int, int, const char*> cases[] = {
        {MB_YESNO, mrYes, "Yes"}, {MB_YESNO | MB_DEFBUTTON2, mrNo, "No"}, {MB_OKCANCEL, mrOk, "OK"}};
    for (const auto& [flags, answer, word] : cases) {
        zeltest::LogCapture::Clear();
        // Made anew for each case and alive until the end of the loop body, so it spans the
        // MessageBox call.
        TUnattendedOpenScope unattended;
        EXPECT_EQ(TZELDialogWithTimeOut::MessageBox(QStringLiteral("Open what was read?"),
                                                    QStringLiteral("Incomplete project file"), flags, 20000),
                  answer);
        EXPECT_EQ(loggedAnswers(),
                  QStringList{QStringLiteral("Messagebox [Incomplete project file - Open what was read?] -> ") +
                              QString::fromLatin1(word) +
                              QStringLiteral(" (unattended start: the default answer, at once)")});
    }
    zeltest::LogCapture::Clear();
    TUnattendedOpenScope unattended;
    EXPECT_EQ(TZELDialogWithTimeOut::Execute(QStringLiteral("Warp"), QStringLiteral("Save?"), true, false, 20000),
              mrNo);
    // One count for both MessageBox and Execute, as the poll was running during all the calls.
    EXPECT_EQ(shown, 0);
}

TEST_F(MessageBoxTest, AnswerSuffixes) {
    const std::pair<int, const char*> cases[] = {{mrOk, " -> OK"},
                                                 {mrCancel, " -> Cancel"},
                                                 {mrAbort, " -> Abort"},
                                                 {mrRetry, " -> Retry"},
                                                 {mrIgnore, " -> Ignore"},
                                                 {mrYes, " -> Yes"},
                                                 {mrNo, " -> No"},
                                                 {mrAll, " -> All"},
                                                 {mrNoToAll, " -> NoToAll"},
                                                 {mrYesToAll, " -> YesToAll"},
                                                 {8, ""},
                                                 {0, ""}};
    // Results without a name, here 8 and 0, give an empty text and no number.
    for (const auto& [result, suffix] : cases)
        EXPECT_EQ(TZELDialogWithTimeOut::AnswerSuffix(result), QString::fromLatin1(suffix)) << result;
}

namespace {

TEST_F(MessageBoxTest, ARunningCountDownShowsTheMousePointerOnceStartUpHasFinished) {
    const bool finishedBefore = GlobalFinishedInitialization;
    int asked = 0;
    // Works on a copy of the current services, so that just the one hook is replaced and the
    // others stay as they were.
    TMainWindowServices services = MainWindowServices();
    services.ShowRendererMousePointer = [&] { ++asked; };
    SetMainWindowServices(services);
    struct Case {
        bool StartUpFinished, MainWindowClosed, Expected;
    };
    // The renderer is asked only if start-up has finished and the main window is still open;
    // either condition alone is not enough.
    const Case cases[] = {{true, false, true}, {false, false, false}, {true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.StartUpFinished << c.MainWindowClosed);
        GlobalFinishedInitialization = c.StartUpFinished;
        ApplicationFormClosed = c.MainWindowClosed;
        asked = 0;
        int askedAtFirstTick = -1;
        whenBoxTicked([&](TFormZELDialogWithTimeOut* box) {
            // Taken before the click, so calls made while the box closes do not count.
            askedAtFirstTick = asked;
            box->Button_YesOK->click();
        });
        EXPECT_EQ(TZELDialogWithTimeOut::MessageBox(QStringLiteral("Go on?"), QStringLiteral("Show"), MB_YESNO, 20000),
                  mrYes);
        // Tests for more than none, because the number of calls up to the first tick does not
        // matter here.
        EXPECT_EQ(askedAtFirstTick > 0, c.Expected);
    }
    // The hook refers to the local counter, so it must be taken out before the test returns.
    services.ShowRendererMousePointer = nullptr;
    SetMainWindowServices(services);
    GlobalFinishedInitialization = finishedBefore;
    ApplicationFormClosed = true;
}

TEST(ShowMousePointer, AHiddenPointerGivesWayToTheDefaultOne) {
    // Loaded here because this test has no fixture, and before the first use of ProgramCursor
    // below.
    LoadProgramCursors();
    int asked = 0;
    TMainWindowServices services = MainWindowServices();
    services.ShowRendererMousePointer = [&] { ++asked; };
    SetMainWindowServices(services);

    QGuiApplication::setOverrideCursor(ProgramCursor(crNull));
    ShowMousePointer();
    // Stops the test here if there is no override cursor, since the next line dereferences it.
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
    EXPECT_EQ(asked, 1) << "the renderer shows its pointer as well";

    // A visible cursor of the program stays.
    QGuiApplication::changeOverrideCursor(ProgramCursor(120));
    ShowMousePointer();
    EXPECT_TRUE(IsProgramCursor(*QGuiApplication::overrideCursor(), 120));
    // One restore is enough to empty the stack: ShowMousePointer replaced the hidden cursor and
    // did not push a second one.
    QGuiApplication::restoreOverrideCursor();

    // Without a renderer it only sees to the screen cursor.
    services.ShowRendererMousePointer = nullptr;
    SetMainWindowServices(services);
    ShowMousePointer();
    // With no override cursor set, ShowMousePointer adds none, and the empty hook is not called.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    FreeProgramCursors();
}

}  // namespace
