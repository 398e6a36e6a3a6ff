/*
 * Drives the progress dialog over a plain widget that plays the main window, with a clock that
 * moves when a test adds to ticks. Show and Hide work on a count of users, and the tests compare
 * that count (Showing) with what is really on the screen. Values set through the dialog are read
 * back from the labels and the bar of its form. The last test builds dialogs of its own and
 * compares grabbed pictures and child positions of prepared and unprepared windows.
 */
#include "foundation/forms/Progress_Dlg.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace {

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitGlobals();
        SilentStart = false;
        ApplicationFormClosed = true;
        ticks = 1000;
        // The clock reads ticks through this fixture, so TearDown has to take the timer out before
        // the fixture is gone. Adding 30000 ticks shows as 30 seconds: one tick is a millisecond.
        SetGlobalHighPerformanceTimer(new THighPerformanceTimer(
            true, [this] { return ticks; }, 1000));
        mainWindow = std::make_unique<QWidget>();
        mainWindow->setGeometry(100, 100, 600, 400);
        mainWindow->show();
        GlobalMainEditorForm = mainWindow.get();
        progress = std::make_unique<TProgressDialog>();
    }
    void TearDown() override {
        // The dialog goes first, while the main window it is centred on still exists; the global
        // raw pointer is cleared before its widget is destroyed.
        progress.reset();
        GlobalMainEditorForm = nullptr;
        mainWindow.reset();
        SetGlobalHighPerformanceTimer(nullptr);
        SaveGlobalSettings(false);
    }
    bool windowVisible() const { return progress->Form()->isVisible(); }
    QString timeText() const { return progress->Form()->Panel_TimeCalc->text(); }

    zeltest::ScopedDataRoot root;
    int64_t ticks = 0;
    std::unique_ptr<QWidget> mainWindow;
    std::unique_ptr<TProgressDialog> progress;
};

}  // namespace

TEST_F(ProgressTest, ShowAndHideAreCounted) {
    progress->Show();
    progress->Show();
    EXPECT_TRUE(windowVisible());
    EXPECT_EQ(progress->Form()->geometry().center(), mainWindow->geometry().center());
    progress->Hide(false);
    EXPECT_TRUE(windowVisible());
    EXPECT_TRUE(progress->Showing());
    progress->Hide(false);
    EXPECT_FALSE(windowVisible());
    EXPECT_FALSE(progress->Showing());
    progress->Hide(false);  // an extra hide counts nothing
    EXPECT_FALSE(progress->Showing());

    progress->Show();
    progress->Show();
    // Hide(true) drops all users at once: one call closes the window although Show was called
    // twice.
    progress->Hide(true);
    EXPECT_FALSE(windowVisible());

    // A window left visible without a user is hidden by the idle pass.
    progress->Hide(false);
    progress->Form()->show();
    progress->IdleAction(GlobalGetTickCount());
    EXPECT_FALSE(windowVisible());
}

TEST_F(ProgressTest, WhileTheMainWindowIsHiddenShowCountsButShowsNothing) {
    mainWindow->hide();
    progress->Show();
    EXPECT_TRUE(progress->Showing());
    EXPECT_FALSE(windowVisible());

    // The main window is still hidden here. The Hide first takes back the count of the earlier
    // Show; without it Showing would stay true and the test could not tell that a silent start
    // counts nothing.
    SilentStart = true;
    progress->Hide(false);
    progress->Show();
    EXPECT_FALSE(progress->Showing());
}

TEST_F(ProgressTest, ValuesAreLimitedAndScaledToTheBar) {
    progress->Show();
    progress->SetMaxProgress(0);
    EXPECT_EQ(progress->MaxProgress(), 1);
    progress->SetMaxProgress(200);
    progress->SetProgress(500);
    EXPECT_EQ(progress->Progress(), 200);
    progress->SetProgress(-5);
    EXPECT_EQ(progress->Progress(), 0);

    struct Case {
        int64_t maximum;
        int64_t position;
        const char* label;
        int barMaximum;
        int barValue;
    };
    // The bar takes int values, so a maximum beyond that range is scaled to 2147483647. In the
    // last case 525000000 of 10000000000 is 5.25 %, and 0.0525 * 2147483647 gives 112742891. The
    // label keeps two digits before the point and a trailing blank.
    const Case cases[] = {
        {10000, 525, "05.25% ", 10000, 525},
        {1000, 453, "45.30% ", 1000, 453},
        {10000000000LL, 525000000LL, "05.25% ", 2147483647, 112742891},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        progress->SetMaxProgress(c.maximum);
        progress->SetProgress(c.position);
        const TForm_Progress_Dialog* form = progress->Form();
        EXPECT_EQ(form->Label_Progress->text(), QString::fromLatin1(c.label));
        EXPECT_EQ(form->Progressbar->maximum(), c.barMaximum);
        EXPECT_EQ(form->Progressbar->value(), c.barValue);
        progress->SetProgress(0);
    }

    // A lower maximum pulls the progress down with it.
    progress->SetMaxProgress(100);
    progress->SetProgress(80);
    progress->SetMaxProgress(50);
    EXPECT_EQ(progress->Progress(), 50);
}

TEST_F(ProgressTest, ElapsedAndRemainingTimeAfterThirtySeconds) {
    progress->Show();
    progress->SetMaxProgress(10000000);
    ticks += 30000;
    progress->SetProgress(99);  // below 0.001 % of the work: no estimate yet
    EXPECT_EQ(timeText(), QStringLiteral("Time elapsed: 0:00:30 "));
    // Hide brings the count back to zero, which makes the next Show an outermost one.
    progress->SetProgress(0);
    progress->Hide(false);

    // The clock starts again with the next outermost show.
    progress->Show();
    progress->SetMaxProgress(100);
    ticks += 30000;
    // A quarter of the work took 30 s, so the other three quarters are estimated at 30 * 75 / 25 =
    // 90 s.
    progress->SetProgress(25);
    EXPECT_EQ(timeText(), QStringLiteral("Time elapsed: 0:00:30   Remaining: 0:01:30"));

    // The texts are recomputed at most once a second.
    ticks += 500;
    // Half a second after the last text, the new progress of 40 is taken but the text stays as it
    // was.
    progress->SetProgress(40);
    EXPECT_EQ(timeText(), QStringLiteral("Time elapsed: 0:00:30   Remaining: 0:01:30"));
    ticks += 500;
    // A full second has now passed: 31 s for half of the work leaves another 31 s.
    progress->SetProgress(50);
    EXPECT_EQ(timeText(), QStringLiteral("Time elapsed: 0:00:31   Remaining: 0:00:31"));
}

TEST_F(ProgressTest, TextsAreShownAndTheUserCannotCloseTheWindow) {
    progress->SetTitel(QStringLiteral("Saving"));
    progress->SetText1(QStringLiteral("Project"));
    progress->Show();
    progress->SetText2(QStringLiteral("show.ext"));
    TForm_Progress_Dialog* form = progress->Form();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Saving"));
    EXPECT_EQ(form->Panel1->text(), QStringLiteral("Project"));
    EXPECT_EQ(form->Panel2->text(), QStringLiteral("show.ext"));
    progress->SetText1(QStringLiteral("PROJECT"));  // same text without regard to case
    EXPECT_EQ(form->Panel1->text(), QStringLiteral("Project"));

    // A close request is refused while the dialog is in use; Hide is what takes the window away.
    form->close();
    EXPECT_TRUE(form->isVisible());
    progress->Hide(false);
    EXPECT_FALSE(form->isVisible());
}

// Made ready ahead, the window and its shadow show as they would without,
// pixel for pixel; a text longer than its line changes neither the
// window's size nor the place of anything in it.
TEST_F(ProgressTest, AWindowMadeReadyAheadShowsTheSame) {
    ApplicationFormClosed = false;  // in service: the window has its shadow
    GlobalFinishedInitialization = true;
    struct Shown {
        QImage window, shadow;
        // Holds the window's own geometry first, then that of each child in findChildren order, so
        // two lists match only if the children come in the same order too.
        QList<QRect> places;
    };
    // Each call builds a fresh dialog, so nothing prepared for one run reaches the next. The test
    // does not advance ticks, which keeps the elapsed time in the pictures equal.
    const auto show = [](bool Prepared, const char* Text1, const char* Text2) {
        TProgressDialog dialog;
        TForm_Progress_Dialog* form = dialog.Form();
        if (Prepared) {
            dialog.PrepareShow();
            EXPECT_TRUE(form->ShowPrepared());
            EXPECT_TRUE(form->HandleAllocated());
            EXPECT_NE(form->SpareShadow(), nullptr);
        }
        dialog.SetTitel(QStringLiteral("Opening"));
        dialog.SetText1(QString::fromLatin1(Text1));
        dialog.SetText2(QString::fromLatin1(Text2));
        dialog.SetMaxProgress(10000);
        dialog.Show();
        dialog.SetProgress(4321);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form));
        dialog.IdleAction(GlobalGetTickCount());
        Shown shown;
        shown.window = form->grab().toImage();
        EXPECT_NE(form->FormShadow(), nullptr);
        if (form->FormShadow()) shown.shadow = form->FormShadow()->grab();
        shown.places.append(form->geometry());
        for (const QWidget* child : form->findChildren<QWidget*>()) shown.places.append(child->geometry());
        dialog.Hide(true);
        return shown;
    };
    const char* longText1 =
        "Reading section[A section name far longer than the window's line could ever show in one piece]...";
    const char* longText2 = "/a/very/deep/folder/of/projects/that/does/not/fit/into/the/line/show.ZEL_Project";
    // Gives the reference places with short texts. Pictures are compared between runs with the
    // same texts, places against this run even for the long ones.
    const Shown plain = show(false, "Reading section[Header]...", "Press ESC to stop");
    for (const auto& [text1, text2] :
         {std::pair{"Reading section[Header]...", "Press ESC to stop"}, std::pair{longText1, longText2}}) {
        const Shown unprepared = show(false, text1, text2);
        const Shown prepared = show(true, text1, text2);
        EXPECT_EQ(prepared.window, unprepared.window) << text1;
        EXPECT_EQ(prepared.shadow, unprepared.shadow) << text1;
        EXPECT_EQ(prepared.places, plain.places) << text1;
        EXPECT_EQ(unprepared.places, plain.places) << text1;
    }
}
