// The missing-file service and its dialog: what is answered without a
// question, and each of the dialog's answers driven through its buttons; the
// question skips the file when nobody answers in time, and is not shown at
// all during an open nobody at the program asked for.

#include "mainwindow/FileNotFound_DLG.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "services/FileNotFoundServices.h"
#include "services/MainWindowServices.h"
#include "support/TestSupport.h"
#include "support/TestWidgets.h"
#include "timeline/GlobalMedia_Manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QImage>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace {

// Drives the real dialog without a user. Each time the service shows its form, OnShowForm takes
// the next entry of Answers and lets it press the buttons, while Shown counts the questions. A
// test fills Answers in the order in which it expects to be asked.
class FileNotFoundDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the test body be skipped, so no test works in a directory
        // that does not exist.
        ASSERT_TRUE(Dir.isValid());
        SetMainWindowServices({});
        Media = std::make_unique<TGlobalMediaManager>(false);
        // The global is a plain pointer; Media keeps the ownership.
        GlobalMediaManager = Media.get();
        Service.OnShowForm = [this](TForm_FileNotFoundDLG* Form) {
            ++Shown;
            // Sampled while the form is up, because the counter is expected to be released again
            // by the time Execute returns.
            ExclusiveWhileShown = ExclusiveCommandAccessCounter_IsActive();
            // Shown is already raised, so the first question uses Answers[0]. With one answer,
            // Shown = 1 passes (1 < 2) and Shown = 2 fails, and the assertion leaves the lambda
            // before it reads past the end of the vector.
            ASSERT_LT(size_t(Shown), Answers.size() + 1) << "asked more often than answered";
            auto Answer = Answers[Shown - 1];
            // The answer is posted rather than called, so it runs from the event loop after this
            // hook has returned. With Form as the context, it is dropped if the form is destroyed
            // first.
            QTimer::singleShot(0, Form, [Form, Answer] { Answer(Form); });
        };
    }
    void TearDown() override {
        // Cleared before Media is destroyed along with the fixture, so the global never points to
        // a deleted manager.
        GlobalMediaManager = nullptr;
        SetMainWindowServices({});
        SetInstanceLinkServices({});
    }

    // Only builds a path; the file is missing as long as the test does not create it.
    QString Missing(const QString& Name) const { return Dir.filePath(Name); }
    // Creates an empty file, which is closed when F goes out of scope, and returns its full path.
    QString Existing(const QString& Name) const {
        QFile F(Dir.filePath(Name));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        return F.fileName();
    }
    // Asks with the dialog allowed; a test that must forbid it calls Service.Execute itself. Name
    // is passed by reference and may come back changed.
    bool Ask(QString& Name, bool CanCreate = false, QFileDialog* Open = nullptr) {
        return Service.Execute(Name, Open, CanCreate, false, true, true, false);
    }

    QTemporaryDir Dir;
    zeltest::ScopedDataRoot Root;
    std::unique_ptr<TGlobalMediaManager> Media;
    TFileNotFoundDLG Service;
    std::vector<std::function<void(TForm_FileNotFoundDLG*)>> Answers;
    int Shown = 0;
    bool ExclusiveWhileShown = false;
};

TEST_F(FileNotFoundDialog, AnswersWithoutAQuestion) {
    const QString Present = Existing("here.png");
    // The first four rows allow the dialog and must still be answered without it; the last three
    // forbid it. "new.crv" and "gone.wav" are both missing from an existing folder, so only
    // CanCreate makes the first usable, while "no/such/folder" fails for lack of its folder.
    struct Case {
        QString Name;
        bool CanCreate;
        bool ShowDialog;
        bool Expected;
    } Cases[] = {
        {QString(), true, true, false},
        {QStringLiteral("ndi://STUDIO (Camera 1)"), false, true, true},
        {QStringLiteral("//server/share/clip.mp4"), false, true, true},
        {Present, false, true, true},
        // The caller may create it: its folder exists.
        {Missing("new.crv"), true, false, true},
        {Dir.filePath("no/such/folder/new.crv"), true, false, false},
        {Missing("gone.wav"), false, false, false},
    };
    for (const Case& C : Cases) {
        // A copy, because Execute can write to the name; the check below shows that it left it
        // alone.
        QString Name = C.Name;
        EXPECT_EQ(Service.Execute(Name, nullptr, C.CanCreate, false, C.ShowDialog, true, false), C.Expected)
            << C.Name.toStdString();
        EXPECT_EQ(Name, C.Name);
    }
    // Answers is empty here, so a single question would also fail the assertion in OnShowForm.
    EXPECT_EQ(Shown, 0);
}

TEST_F(FileNotFoundDialog, OkTakesTheCorrectedNameOnlyWhenItExists) {
    const QString Right = Existing("right.png");
    // Starts as true, so the later check for false also proves that the answer ran.
    bool OkEnabledAtFirst = true;
    Answers = {[&](TForm_FileNotFoundDLG* F) {
        OkEnabledAtFirst = F->Button_OK->isEnabled();
        EXPECT_EQ(F->windowTitle(), "File not found");
        EXPECT_EQ(F->Label_FileToSearch->text(), Missing("wrong.png"));
        EXPECT_FALSE(F->Button_CreateIt->isVisible());
        EXPECT_FALSE(F->Button_CANCEL_All->isEnabled());  // nothing loads
        // The corrected name exists, and that enables the OK button, which was off for the missing
        // one.
        F->Edit_FileName->setText(Right);
        EXPECT_TRUE(F->Button_OK->isEnabled());
        F->Button_OK->click();
    }};
    QString Name = Missing("wrong.png");
    EXPECT_TRUE(Ask(Name));
    EXPECT_FALSE(OkEnabledAtFirst);
    EXPECT_EQ(Name, Right);
    EXPECT_TRUE(ExclusiveWhileShown);
    EXPECT_FALSE(ExclusiveCommandAccessCounter_IsActive());
    // The service no longer holds a form once the question is answered.
    EXPECT_EQ(Service.Form(), nullptr);
}

TEST_F(FileNotFoundDialog, CancelledFileIsNotAskedAgainDuringOneLoad) {
    auto Cancel = [](TForm_FileNotFoundDLG* F) { F->Button_CANCEL->click(); };
    // Two answers for three requests: the middle one has to be settled by the remembered cancel.
    Answers = {Cancel, Cancel};
    Media->SetIsProjectLoading(true);
    QString Name = Missing("clip.mp4");
    EXPECT_FALSE(Ask(Name));
    EXPECT_EQ(Name, Missing("clip.mp4"));
    QString Again = Missing("CLIP.mp4");  // case does not matter
    EXPECT_FALSE(Ask(Again));
    EXPECT_EQ(Shown, 1);
    // The end of the load makes the service forget the cancelled file, so the same name is asked
    // about again.
    Media->SetIsProjectLoading(false);
    // After the load the next request asks again.
    EXPECT_FALSE(Ask(Name));
    EXPECT_EQ(Shown, 2);
}

TEST_F(FileNotFoundDialog, CancelAllSkipsTheExtensionUntilTheLoadersReset) {
    auto CancelAll = [](TForm_FileNotFoundDLG* F) {
        EXPECT_TRUE(F->Button_CANCEL_All->isEnabled());
        F->Button_CANCEL_All->click();
    };
    auto Cancel = [](TForm_FileNotFoundDLG* F) { F->Button_CANCEL->click(); };
    // In order: a.png cancels all, c.wav and d.png cancel one file each. b.PNG takes no answer
    // because the extension is compared without regard to case.
    Answers = {CancelAll, Cancel, Cancel};
    Media->SetIsProjectLoading(true);
    QString A = Missing("a.png"), B = Missing("b.PNG"), C = Missing("c.wav");
    EXPECT_FALSE(Ask(A));
    EXPECT_FALSE(Ask(B));  // same extension: no question
    EXPECT_EQ(Shown, 1);
    EXPECT_FALSE(Ask(C));  // another extension is still asked
    EXPECT_EQ(Shown, 2);
    // The loading flag stays on, so it is this reset and not the end of the load that brings the
    // question for .png files back.
    Service.SetCanceled_All(false);  // a new load begins
    QString D = Missing("d.png");
    EXPECT_FALSE(Ask(D));
    EXPECT_EQ(Shown, 3);
    Media->SetIsProjectLoading(false);
}

TEST_F(FileNotFoundDialog, RetryFindsTheFileCopiedIntoPlace) {
    const QString Target = Missing("late.png");
    Answers = {[&](TForm_FileNotFoundDLG* F) { F->Button_Retry->click(); },
               [&](TForm_FileNotFoundDLG* F) {
                   // Created while the second question is open, so only the press that follows can
                   // find it.
                   Existing("late.png");
                   F->Button_Retry->click();
               }};
    QString Name = Target;
    EXPECT_TRUE(Ask(Name));
    EXPECT_EQ(Shown, 2);  // the first retry found nothing and asked again
    EXPECT_EQ(Name, Target);
}

TEST_F(FileNotFoundDialog, CreateItAnswersTheTypedName) {
    Answers = {[&](TForm_FileNotFoundDLG* F) {
        // isVisibleTo asks whether the button would show along with the form, whatever the state
        // of the form itself.
        EXPECT_TRUE(F->Button_CreateIt->isVisibleTo(F));
        F->Edit_FileName->setText(Missing("made.crv"));
        F->Button_CreateIt->click();
    }};
    QString Name = Missing("asked.crv");
    EXPECT_TRUE(Ask(Name, true));
    // The typed name is taken over although no such file exists yet; the OK button would need an
    // existing one.
    EXPECT_EQ(Name, Missing("made.crv"));
    EXPECT_TRUE(Service.CreateRequested());
}

// Only the press of "Create it" counts as the user's wish to create: a
// cancel, an existing file or no question at all answer "usable" as well.
TEST_F(FileNotFoundDialog, CreateRequestedOnlyByTheCreateButton) {
    const QString Present = Existing("there.crv");
    Answers = {[](TForm_FileNotFoundDLG* F) { F->Button_CreateIt->click(); },
               [](TForm_FileNotFoundDLG* F) { F->Button_CANCEL->click(); },
               [&](TForm_FileNotFoundDLG* F) {
                   F->Edit_FileName->setText(Present);
                   F->Button_OK->click();
               }};
    QString Name = Missing("a.crv");
    EXPECT_TRUE(Ask(Name, true));
    EXPECT_TRUE(Service.CreateRequested());
    Name = Missing("b.crv");
    EXPECT_TRUE(Ask(Name, true));  // cancelled, but its folder exists
    // The first request left this true, so each new request has to reset it.
    EXPECT_FALSE(Service.CreateRequested());
    Name = Missing("c.crv");
    EXPECT_TRUE(Ask(Name, true));
    EXPECT_FALSE(Service.CreateRequested());
    Name = Missing("d.crv");
    // The fifth argument forbids the dialog, so Shown stays at 3 below.
    EXPECT_TRUE(Service.Execute(Name, nullptr, true, false, false, true, false));  // not asked
    EXPECT_FALSE(Service.CreateRequested());
    EXPECT_EQ(Shown, 3);
}

TEST_F(FileNotFoundDialog, SelectAnotherFileTakesTheChosenFile) {
    const QString Other = Existing("other.png");
    QFileDialog Open;
    // Qt's own dialog is made of widgets that code can operate, unlike the platform's native one.
    Open.setOption(QFileDialog::DontUseNativeDialog);
    Answers = {[&](TForm_FileNotFoundDLG* F) {
        EXPECT_TRUE(F->Button_SelectAnotherFile->isEnabled());
        // Queued before the click, because the click opens the file dialog and the choice has to
        // be made while that is waiting.
        QTimer::singleShot(0, &Open, [&] { zeltest::ChooseFile(Open, Other); });
        F->Button_SelectAnotherFile->click();
    }};
    QString Name = Missing("first.png");
    EXPECT_TRUE(Ask(Name, false, &Open));
    EXPECT_EQ(Name, Other);
}

TEST_F(FileNotFoundDialog, NoQuestionOnAnInstanceLinkClient) {
    TInstanceLinkServices S;
    S.LANClientIsEnabled = [] { return true; };
    SetInstanceLinkServices(S);
    QString Name = Missing("x.png");
    // The dialog is allowed and the file is missing, so only the enabled client can suppress the
    // question.
    EXPECT_FALSE(Ask(Name));
    EXPECT_EQ(Shown, 0);
}

TEST_F(FileNotFoundDialog, EditSearchPathRetries) {
    bool Edited = false;
    TFileNotFoundServices S = FileNotFoundServices();
    // Stands in for the user's edit: the file turns up and true reports a change, upon which the
    // service looks again. Only one answer is given, so a second question would fail the test.
    S.EditSearchPath = [&] {
        Edited = true;
        Existing("found.png");
        return true;
    };
    SetFileNotFoundServices(S);
    Answers = {[](TForm_FileNotFoundDLG* F) {
        ASSERT_TRUE(F->Button_EditSearchPath->isEnabled());
        F->Button_EditSearchPath->click();
    }};
    QString Name = Missing("found.png");
    EXPECT_TRUE(Ask(Name));
    EXPECT_TRUE(Edited);
}

TEST_F(FileNotFoundDialog, AnUnansweredQuestionSkipsTheFileWhenItsCountDownEnds) {
    // A question nobody answers closes by itself (the user's answer here is a
    // late cancel that only a question without a count-down would reach).
    Service.QuestionTimeOut = 400;
    bool LateAnswer = false;
    QString FirstCount;
    const auto Nobody = [&](TForm_FileNotFoundDLG* F) {
        FirstCount = F->Label_TimeoutValue->text();
        // The count-down shows in the bottom bar: its label holds text pixels.
        const QImage Shot = F->grab().toImage();
        EXPECT_TRUE(Shot.save(zeltest::screenshotPath(QStringLiteral("file_not_found_count_down"))));
        // The label's rectangle in the form's coordinates. The grabbed image can have more pixels
        // than the form has units, so the loop scales: at twice the size, x = 100 reads pixel 200.
        const QRect Area(F->Label_TimeoutValue->mapTo(F, QPoint(0, 0)), F->Label_TimeoutValue->size());
        ASSERT_TRUE(F->Label_TimeoutValue->isVisible());
        std::set<QRgb> Colours;
        for (int y = Area.top(); y <= Area.bottom(); ++y)
            for (int x = Area.left(); x <= Area.right(); ++x)
                Colours.insert(Shot.pixel(x * Shot.width() / F->width(), y * Shot.height() / F->height()));
        // A flat background gives one colour or two; the smoothed edges of drawn text add more.
        EXPECT_GT(Colours.size(), 2u) << "an empty count-down label";
        // Keeps the test from hanging if the count-down fails. Tied to the form, the timer dies
        // with it, so LateAnswer stays false when the question closes by itself.
        QTimer::singleShot(zeltest::SlowWorkMs(20000), F, [F, &LateAnswer] {
            LateAnswer = true;
            F->Button_CANCEL->click();
        });
    };
    Answers = {Nobody};
    Media->SetIsProjectLoading(true);
    QString Name = Missing("gone.png");
    EXPECT_FALSE(Ask(Name));
    EXPECT_FALSE(LateAnswer);
    EXPECT_EQ(FirstCount, QStringLiteral("1 secs..."));
    EXPECT_EQ(Name, Missing("gone.png"));
    // Running out of time is remembered like a cancel, which is why the loading flag was set
    // before.
    EXPECT_TRUE(Service.IsCanceledFile(Name)) << "skipped for the rest of the load";
    EXPECT_EQ(Service.Form(), nullptr);
    EXPECT_FALSE(ExclusiveCommandAccessCounter_IsActive());
    Media->SetIsProjectLoading(false);

    // Once the user starts to answer, the question waits for the answer.
    const QString Right = Existing("right.png");
    QElapsedTimer Clock;
    // Appended as the second entry, since the first question has already raised Shown to 1.
    Answers.push_back([&](TForm_FileNotFoundDLG* F) {
        QTest::keyClick(F->Edit_FileName, Qt::Key_End);
        QTest::keyClicks(F->Edit_FileName, QStringLiteral("x"));
        EXPECT_EQ(F->Label_TimeoutValue->text(), QStringLiteral("never..."));
        Clock.start();
        // Twice the time-out of 400, so a count-down that still ran would close the question first
        // and Ask would return false.
        QTimer::singleShot(800, F, [F, Right] {
            F->Edit_FileName->setText(Right);
            F->Button_OK->click();
        });
    });
    QString Other = Missing("other.png");
    EXPECT_TRUE(Ask(Other));
    EXPECT_EQ(Other, Right);
    // The limit lies 100 below the timer's 800 to leave room for timer tolerance.
    EXPECT_GE(Clock.elapsed(), 700);
}

TEST_F(FileNotFoundDialog, AnUnattendedOpenSkipsTheFileWithoutAQuestion) {
    QString Name = Missing("a.png");
    {
        // The open counts as unattended for as long as this object lives, so the inner block sets
        // its extent.
        TUnattendedOpenScope Unattended;
        EXPECT_TRUE(UnattendedOpenActive());
        EXPECT_FALSE(Ask(Name));
    }
    EXPECT_FALSE(UnattendedOpenActive());
    // A second, separate way to suppress the question, tested after the scope has ended so that
    // the two do not hide each other.
    SilentStart = true;
    QString Other = Missing("b.mp4");
    EXPECT_FALSE(Ask(Other));
    SilentStart = false;
    EXPECT_EQ(Shown, 0);
    // A file that may be created is still answered by its folder.
    {
        TUnattendedOpenScope Unattended;
        QString Created = Missing("new.crv");
        // The dialog is allowed and the file may be created, so the existing folder alone gives
        // the answer.
        EXPECT_TRUE(Service.Execute(Created, nullptr, true, false, true, true, false));
    }
}

}  // namespace
