// The project settings dialog opened from the main window: applying to the
// transport and the saved project, refused sample rates, and copying the
// project's files.

#include "mainwindow/MainWindowTestFixture.h"
#include "timeline/TransportTestDoubles.h"
#include "timeline_forms/TimelineFixture.h"

#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/ProjektSettings_DLG.h"
#include "project/Datei_SectionItem.h"
#include "project/OpenProjects.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>

#include <memory>

using namespace mainwindowtest;
using namespace transporttest;

namespace {

class ProjectSettingsDialogTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        CreateProjektSettingsDialog();
        FileName = WriteTestProject(DataRoot.filePath(QStringLiteral("show.ZEL_Project_mirevo_zuzezuvo")));
        EXPECT_NE(Window->Sheet_Open(FileName, true), nullptr);
    }

    void TearDown() override {
        FreeProjektSettingsDialog();
        MainWindowFixture::TearDown();
    }

    // Opens the dialog through the main window's menu.
    TForm_ProjektSettingsDialog* OpenDialog() {
        auto* action = Window->findChild<QAction*>(QStringLiteral("Action_Project_Settings"));
        EXPECT_NE(action, nullptr);
        if (!action) return nullptr;
        action->trigger();
        TForm_ProjektSettingsDialog* form = ProjektSettingsDialog->Form_ProjektSettingsDialog;
        EXPECT_NE(form, nullptr);
        if (form)
            form->MessageBox = [this](const QString& Text, const QString& Caption, int, int) {
                Boxes << Caption + QStringLiteral(": ") + Text;
                return BoxAnswer;
            };
        return form;
    }

    TProjektSettingsClass& TabSettings() {
        return *static_cast<TProjektSettingsClass*>(Window->ActiveMehrSpurControl()->ProjektSettings());
    }

    QString FileName;
    QStringList Boxes;
    int BoxAnswer = mrNo;
};

TEST_F(ProjectSettingsDialogTest, ApplyReachesTheTransportAndTheSavedProject) {
    TForm_ProjektSettingsDialog* form = OpenDialog();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Project settings [show.ZEL_Project_mirevo_zuzezuvo]"));
    // "Main" matches no page caption; "Sound" opens the sound page
    ProjektSettingsDialog->Execute(&TabSettings(), QStringLiteral("Sound"));
    EXPECT_EQ(form->PageControl_ProjectSettings->tabText(form->PageControl_ProjectSettings->currentIndex()),
              QStringLiteral("Sound"));

    form->MouseUpDownEdit_Clock_Speed_Minimum->setText(QStringLiteral("0.5"));
    form->MouseUpDownEdit_Clock_Speed_Maximum->setText(QStringLiteral("0.5"));
    form->MouseUpDownEdit_Playbackrate_Backwards_Default->clear();
    form->RadioButton_SyncToSoundCard->setChecked(true);
    form->MouseUpDownEdit_Samplerate->setText(QStringLiteral("48000"));
    form->SpinEdit_NumOutputBuffers->setValue(4);
    form->SpinEdit_OutputBufferSizeMS->setValue(100);
    EXPECT_EQ(form->Edit_TotalBufferSize_WaveMixer->text(), QStringLiteral("400"));
    EXPECT_EQ(form->SpinEdit_OutputBufferSize->value(), 19200);
    // a length under 10 s becomes 10 s
    form->MouseUpDownEdit_TotalLength->setText(QStringLiteral("0:00:03.000"));
    form->Button_Set->click();
    EXPECT_EQ(form->MouseUpDownEdit_TotalLength->text(), Manager->PositionToTimeStr(10 * 10000000LL, false));

    EXPECT_TRUE(Boxes.isEmpty()) << Boxes.join('\n').toStdString();
    EXPECT_DOUBLE_EQ(Manager->Playbackrate_Min(), 0.0);
    EXPECT_DOUBLE_EQ(Manager->Playbackrate_Max(), 1.0);
    EXPECT_DOUBLE_EQ(Manager->Playbackrate_Backwards_Default(), 0.0);
    EXPECT_EQ(Manager->SyncMode(), SyncTo_SoundCard);
    EXPECT_EQ(Mixer->Settings.SampleRate, 48000);
    EXPECT_EQ(Mixer->Settings.BlockAnzahl, 4);
    EXPECT_TRUE(Window->ActiveMehrSpurControl()->MehrSpurProjektPtr()->FileDirty());

    ASSERT_TRUE(Window->Project_Save());
    TSectionItemDatei saved;
    saved.SetDateiName(FileName);
    ASSERT_TRUE(saved.PrepareReading());
    EXPECT_DOUBLE_EQ(saved.ReadFloat(QStringLiteral("GlobalMediaManager"), QStringLiteral("Playbackrate_Max"), -1),
                     1.0);

    // the window and its pixels
    form->PageControl_ProjectSettings->setCurrentIndex(0);
    const QImage image = form->grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("ProjektSettings_DLG"))));
    bool varied = false;
    for (int y = 0; y < image.height() && !varied; y += 4)
        for (int x = 0; x < image.width() && !varied; x += 4) varied = image.pixel(x, y) != image.pixel(0, 0);
    EXPECT_TRUE(varied);

    // OK applies and closes
    form->Button_OK->click();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(ProjectSettingsDialogTest, RefusedSampleRateAppliesNothing) {
    TForm_ProjektSettingsDialog* form = OpenDialog();
    ASSERT_NE(form, nullptr);
    const TWaveMixerSettings before = TabSettings().WaveMixerSettings;
    const TProjectSettings beforeProject = TabSettings().ProjectSettings;
    for (const QString text : {QStringLiteral("44100.5"), QStringLiteral("abc"), QStringLiteral("1000000"),
                               QStringLiteral("-48000"), QString()}) {
        Boxes.clear();
        form->MouseUpDownEdit_Clock_Speed_Maximum->setText(QStringLiteral("7"));
        form->SpinEdit_Channels->setValue(6);
        form->MouseUpDownEdit_Samplerate->setText(text);
        EXPECT_FALSE(form->ApplySettings()) << text.toStdString();
        EXPECT_EQ(Boxes.size(), 1) << text.toStdString();
        EXPECT_TRUE(TabSettings().WaveMixerSettings == before);
        EXPECT_TRUE(TabSettings().ProjectSettings == beforeProject);
    }
    form->Button_OK->click();
    EXPECT_TRUE(form->isVisible());  // refused: stays open
}

TEST_F(ProjectSettingsDialogTest, CopyProjectStaysInsideTheDestination) {
    TForm_ProjektSettingsDialog* form = OpenDialog();
    ASSERT_NE(form, nullptr);
    QTemporaryDir work;
    const QString root = work.path();
    QDir(root).mkpath(QStringLiteral("media/clips"));
    QDir(root).mkpath(QStringLiteral("dest"));
    auto writeFile = [](const QString& Name, const QByteArray& Data) {
        QFile f(Name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Data);
    };
    const QString clip = root + QStringLiteral("/media/clips/a.wav");
    const QString project = root + QStringLiteral("/media/show.ZEL_Project_mirevo_zuzezuvo");
    writeFile(clip, "audio");
    writeFile(project, "project");
    const QString destination = root + QStringLiteral("/dest");
    // names that climb out of any folder they are put below
    const QString climbing =
        QStringLiteral("/x/../../../../../../../../..") + root + QStringLiteral("/media/clips/a.wav");
    const QString climbingRelative = QStringLiteral("../../../escaped.wav");
    form->Memo_UsedFiles->setPlainText(QStringList{project, clip, climbing, climbingRelative}.join('\n'));
    form->ChooseDestinationFolder = [&] { return destination; };
    form->CopyProject();

    EXPECT_TRUE(QFile::exists(destination + QStringLiteral("/show.ZEL_Project_mirevo_zuzezuvo")));
    EXPECT_TRUE(QFile::exists(destination + root + QStringLiteral("/media/clips/a.wav")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/escaped.wav")));
    EXPECT_FALSE(QFile::exists(QDir(root).filePath(QStringLiteral("../escaped.wav"))));
    EXPECT_EQ(QDir(root).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              (QStringList{QStringLiteral("dest"), QStringLiteral("media")}));
    ASSERT_EQ(Boxes.size(), 1);
    EXPECT_TRUE(Boxes.first().startsWith(QStringLiteral("Finished copying files")));

    // a second copy finds the same files (size and time) and asks nothing;
    // a changed source asks, and "no" keeps the old copy
    Boxes.clear();
    form->Memo_UsedFiles->setPlainText(QStringList{project, clip}.join('\n'));
    form->CopyProject();
    EXPECT_EQ(Boxes.size(), 1);
    writeFile(clip, "changed audio");
    Boxes.clear();
    form->CopyProject();
    ASSERT_EQ(Boxes.size(), 2);
    EXPECT_TRUE(Boxes.first().startsWith(QStringLiteral("File already exists")));
    QFile copied(destination + root + QStringLiteral("/media/clips/a.wav"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("audio"));
}

}  // namespace
