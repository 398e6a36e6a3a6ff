// The missing-file service and its dialog: what is answered without a
// question, and each of the dialog's answers driven through its buttons.

#include "mainwindow/FileNotFound_DLG.h"

#include "foundation/Global_SyncThreadAccessManager.h"
#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

namespace {

class FileNotFoundDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        SetFileNotFoundDLGServices({});
        Media = std::make_unique<TGlobalMediaManager>(false);
        GlobalMediaManager = Media.get();
        Service.OnShowForm = [this](TForm_FileNotFoundDLG* Form) {
            ++Shown;
            ExclusiveWhileShown = ExclusiveCommandAccessCounter_IsActive();
            ASSERT_LT(size_t(Shown), Answers.size() + 1) << "asked more often than answered";
            auto Answer = Answers[Shown - 1];
            QTimer::singleShot(0, Form, [Form, Answer] { Answer(Form); });
        };
    }
    void TearDown() override {
        GlobalMediaManager = nullptr;
        SetFileNotFoundDLGServices({});
        SetInstanceLinkServices({});
    }

    QString Missing(const QString& Name) const { return Dir.filePath(Name); }
    QString Existing(const QString& Name) const {
        QFile F(Dir.filePath(Name));
        EXPECT_TRUE(F.open(QIODevice::WriteOnly));
        return F.fileName();
    }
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
        QString Name = C.Name;
        EXPECT_EQ(Service.Execute(Name, nullptr, C.CanCreate, false, C.ShowDialog, true, false), C.Expected)
            << C.Name.toStdString();
        EXPECT_EQ(Name, C.Name);
    }
    EXPECT_EQ(Shown, 0);
}

TEST_F(FileNotFoundDialog, OkTakesTheCorrectedNameOnlyWhenItExists) {
    const QString Right = Existing("right.png");
    bool OkEnabledAtFirst = true;
    Answers = {[&](TForm_FileNotFoundDLG* F) {
        OkEnabledAtFirst = F->Button_OK->isEnabled();
        EXPECT_EQ(F->windowTitle(), "File not found");
        EXPECT_EQ(F->Label_FileToSearch->text(), Missing("wrong.png"));
        EXPECT_FALSE(F->Button_CreateIt->isVisible());
        EXPECT_FALSE(F->Button_CANCEL_All->isEnabled());  // nothing loads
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
    EXPECT_EQ(Service.Form(), nullptr);
}

TEST_F(FileNotFoundDialog, CancelledFileIsNotAskedAgainDuringOneLoad) {
    auto Cancel = [](TForm_FileNotFoundDLG* F) { F->Button_CANCEL->click(); };
    Answers = {Cancel, Cancel};
    Media->SetIsProjectLoading(true);
    QString Name = Missing("clip.mp4");
    EXPECT_FALSE(Ask(Name));
    EXPECT_EQ(Name, Missing("clip.mp4"));
    QString Again = Missing("CLIP.mp4");  // case does not matter
    EXPECT_FALSE(Ask(Again));
    EXPECT_EQ(Shown, 1);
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
    Answers = {CancelAll, Cancel, Cancel};
    Media->SetIsProjectLoading(true);
    QString A = Missing("a.png"), B = Missing("b.PNG"), C = Missing("c.wav");
    EXPECT_FALSE(Ask(A));
    EXPECT_FALSE(Ask(B));  // same extension: no question
    EXPECT_EQ(Shown, 1);
    EXPECT_FALSE(Ask(C));  // another extension is still asked
    EXPECT_EQ(Shown, 2);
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
        EXPECT_TRUE(F->Button_CreateIt->isVisibleTo(F));
        F->Edit_FileName->setText(Missing("made.crv"));
        F->Button_CreateIt->click();
    }};
    QString Name = Missing("asked.crv");
    EXPECT_TRUE(Ask(Name, true));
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
    EXPECT_FALSE(Service.CreateRequested());
    Name = Missing("c.crv");
    EXPECT_TRUE(Ask(Name, true));
    EXPECT_FALSE(Service.CreateRequested());
    Name = Missing("d.crv");
    EXPECT_TRUE(Service.Execute(Name, nullptr, true, false, false, true, false));  // not asked
    EXPECT_FALSE(Service.CreateRequested());
    EXPECT_EQ(Shown, 3);
}

TEST_F(FileNotFoundDialog, SelectAnotherFileTakesTheChosenFile) {
    const QString Other = Existing("other.png");
    QFileDialog Open;
    Open.setOption(QFileDialog::DontUseNativeDialog);
    Answers = {[&](TForm_FileNotFoundDLG* F) {
        EXPECT_TRUE(F->Button_SelectAnotherFile->isEnabled());
        QTimer::singleShot(0, &Open, [&] {
            Open.selectFile(Other);
            static_cast<QDialog&>(Open).accept();
        });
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
    EXPECT_FALSE(Ask(Name));
    EXPECT_EQ(Shown, 0);
}

TEST_F(FileNotFoundDialog, EditSearchPathRetries) {
    bool Edited = false;
    TFileNotFoundDLGServices S;
    S.EditSearchPath = [&] {
        Edited = true;
        Existing("found.png");
        return true;
    };
    SetFileNotFoundDLGServices(S);
    Answers = {[](TForm_FileNotFoundDLG* F) {
        ASSERT_TRUE(F->Button_EditSearchPath->isEnabled());
        F->Button_EditSearchPath->click();
    }};
    QString Name = Missing("found.png");
    EXPECT_TRUE(Ask(Name));
    EXPECT_TRUE(Edited);
}

}  // namespace
