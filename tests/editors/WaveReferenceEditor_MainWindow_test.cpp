// The wave reference editor as the program opens it: "Edit..." on a wave
// reference of a wave track in the main window opens its dialog on a copy of
// the command's media data; an untouched opening changes nothing, an edit
// reaches the command under one undo step, and what the dialog set is what
// the wave mixer plays into SDL's disk driver.

#include "ProgramCommandEditors.h"
#include "app/App_Editors.h"
#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "editors/EditFromMenuTestSupport.h"
#include "editors/ProjectSnapshotTestSupport.h"
#include "editors/audio/WaveReferenceEditor_DLG.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/forms/QMX_MouseUpDownEdit.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Menus.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "media/forms/QMX_AudioChannelMixerGrids.h"
#include "project/CommandList_Manager.h"
#include "project/MehrSpurProjekt.h"
#include "project/Undo_Manager.h"
#include "services/CommandEditorServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

#include "audio/AudioStreamReaderTestSupport.h"
#include "audio/DiskPlaybackRig.h"
#include "audio/WaveMixerTestSupport.h"
#include "audio_forms/WaveTrackProgramSetup.h"
#include "timeline_forms/TimelineFixture.h"

namespace {

constexpr int cWrRate = 48000;
constexpr int64_t cWrSec = 10000000;

class WaveReferenceEditorMainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        tltest::SetUpTimelineEnvironment();
        ASSERT_TRUE(wavemixertest::StartWaveTrackProgram<WaveReferenceEditorMainWindow>(Rig));
        Window = std::make_unique<TFormMehrspurEditor>();
        InstallProgramCommandEditors();
        QDir().mkpath(Path_Temp);
        static int projects = 0;
        const QString name = Rig.Dir.filePath(QStringLiteral("waveref%1.ZEL_Project_mirevo_zuzezuvo").arg(++projects));
        // The mixer's settings come with the project, as a saved show brings them.
        ASSERT_TRUE(wavemixertest::WriteWaveTrackProject(name, [](TSectionItemDatei& file) {
            file.WriteInteger(QStringLiteral("WaveMixer"), QStringLiteral("SampleRate"), cWrRate);
            file.WriteInteger(QStringLiteral("WaveMixer"), QStringLiteral("Channels"), 2);
            file.WriteInteger(QStringLiteral("WaveMixer"), QStringLiteral("BitsPerSampleFormat"), abps32bitFloat);
        }));
        ASSERT_NE(Window->Sheet_Open(name, true), nullptr);
        Control = Window->ActiveMehrSpurControl();
        ASSERT_TRUE(Control && Rig.Mixer);
        Control->SetSpurBearbeitungsModus(SBM_Normal);
        Project = Control->MehrSpurProjektPtr();
        M = Project->CommandListManager();
        ASSERT_EQ(Rig.Mixer->SampleRate(), cWrRate);
        for (int a = 0; a < TWaveMixer::AddressCount; ++a) Rig.Mixer->SetMutedForAddress(a, false);
        wavemixertest::SetOneToOneRouting(*Rig.Mixer);
    }
    void TearDown() override {
        // The dialog's media copy goes before the media objects' manager.
        FreeCommandEditors();
        SetCommandEditorServices({});
        Window.reset();
        FreeGlobalMehrspurProjektDateiManager();
        Rig.Stop();
    }

    // A noise burst of peaks near Peak, Seconds long, with Channels channels.
    QString Noise(const QString& Name, int Channels, double Seconds, double Peak = 0.8) {
        std::mt19937 random(7);
        std::uniform_real_distribution<double> noise(-Peak, Peak);
        const QString path = Rig.Dir.filePath(Name);
        EXPECT_TRUE(readertest::WriteWav(path, cWrRate, Channels, int64_t(Seconds * cWrRate),
                                         [&](int64_t, int) { return noise(random); }));
        return path;
    }
    TWaveReferenceCommand* Add(const QString& File, int64_t Start, int64_t Length) {
        wavemixertest::TExclusivePlaybackAccess editing;
        EXPECT_TRUE(editing);
        TWaveReferenceCommand* reference = wavemixertest::NewPlacedWaveReference(M, 0, File, Start, Length);
        M->UpdateLists(true, true);
        return reference;
    }
    // "Edit..." of the command's context menu.
    TForm_WaveReferenceCommandEditor* EditFromMenu(TCustomCommand* Command) {
        return qobject_cast<TForm_WaveReferenceCommandEditor*>(
            editortest::EditFromMenu(Window.get(), Control, M, Command));
    }
    QByteArray Snapshot() {
        return editorstest::ProjectSnapshot(Project, Rig.Dir.filePath(QStringLiteral("snap.bin")));
    }
    // Types Text into Edit with the focus on it and confirms with Return.
    void Type(TForm_WaveReferenceCommandEditor* Form, QLineEdit* Edit, const QString& Text) {
        Form->activateWindow();
        QApplication::setActiveWindow(Form);
        Form->PageControl_Editor->setCurrentWidget(Edit->parentWidget()->parentWidget());
        Edit->setFocus();
        ASSERT_TRUE(zeltest::WaitUntil([&] { return Edit->hasFocus(); }));
        Edit->selectAll();
        QTest::keyClick(Edit, Qt::Key_Delete);
        QTest::keyClicks(Edit, Text);
        QTest::keyClick(Edit, Qt::Key_Return);
    }

    zeltest::ScopedDataRoot DataRoot;
    wavemixertest::TDiskPlaybackRig Rig;
    std::unique_ptr<TFormMehrspurEditor> Window;
    TMehrSpurControl* Control = nullptr;
    TMehrSpurProjekt* Project = nullptr;
    TCommandListmanager* M = nullptr;
};

TEST_F(WaveReferenceEditorMainWindow, HalfMasterVolumeSetInTheDialogPlaysAtHalfLevel) {
    zeltest::LogCapture log;
    TWaveReferenceCommand* burst = Add(Noise(QStringLiteral("burst.wav"), 2, 0.5), cWrSec / 2, cWrSec / 2);
    ASSERT_DOUBLE_EQ(burst->StreamingMediaDataObject()->AudioMasterVolumeFactor(), 1.0);

    // Opened and closed untouched, with OK and with Cancel: the project stays
    // byte for byte, and no undo step is stored. (The right click selects
    // the command first.)
    M->Select(burst);
    M->SetActualCommand(burst);
    const QByteArray before = Snapshot();
    const int undoBefore = Project->UndoManager()->UndoCount();
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        TForm_WaveReferenceCommandEditor* form = EditFromMenu(burst);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->Command(), burst);
        EXPECT_EQ(form->PageControl_Editor->currentWidget(), form->TabSheet_streamingMEDIA_PLaybackSettings);
        EXPECT_EQ(form->Edit_StreamingMediaSource_File->text(), burst->WaveDateiName());
        EXPECT_EQ(form->MouseUpDownEdit_StreamingMedia_AudioMasterVolume->text(),
                  FloatToStrTrim(1.0f, false, 7, false));
        (ok ? form->scButton_OK : form->scButton_Cancel)->click();
        EXPECT_FALSE(IsCommandEditorOpen());
        EXPECT_EQ(Project->UndoManager()->UndoCount(), undoBefore);
        EXPECT_TRUE(Snapshot() == before) << "the project changed";
    }

    // The Output page: the channel grid of a stereo file on the stereo
    // output, the waveplayer grid, painted into a screenshot.
    TForm_WaveReferenceCommandEditor* form = EditFromMenu(burst);
    ASSERT_NE(form, nullptr);
    form->resize(600, 460);
    form->PageControl_Editor->setCurrentWidget(form->TabSheet_streamingMediaFile_Audio);
    zeltest::RunEventsFor(30);
    QTableWidget* grid = form->StringGrid_AudioChannelMixer;
    ASSERT_EQ(grid->rowCount(), 3);
    ASSERT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("In \\ Out"));
    EXPECT_EQ(grid->item(0, 2)->text(), QStringLiteral("2 Right"));
    EXPECT_EQ(grid->item(2, 0)->text(), QStringLiteral("2 Right"));
    EXPECT_EQ(form->StringGrid_WaveplayerAssignment->item(0, 0)->text(), QStringLiteral("[A]-Main"));
    const QImage shot = form->grab().toImage();
    ASSERT_TRUE(shot.save(zeltest::screenshotPath(QStringLiteral("wave_reference_editor_output"))));
    {
        // The grid's caption cell holds dark text on the light cell colour.
        const QRect cell = grid->visualItemRect(grid->item(0, 0));
        const QPoint at = grid->viewport()->mapTo(form, cell.topLeft());
        int dark = 0, light = 0;
        for (int y = at.y(); y < at.y() + cell.height(); ++y)
            for (int x = at.x(); x < at.x() + cell.width(); ++x) {
                const int v = qGray(shot.pixel(x, y));
                dark += v < 100;
                light += v > 200;
            }
        EXPECT_GT(dark, 8) << "no caption text in the grid";
        EXPECT_GT(light, dark);
        // The page's "1:1" button is drawn where it lies.
        const QRect button(form->SpeedButton_AudioChannelMixer_OneToOne->mapTo(form, QPoint(0, 0)),
                           form->SpeedButton_AudioChannelMixer_OneToOne->size());
        EXPECT_NE(shot.pixelColor(button.center() + QPoint(0, button.height() / 2 - 1)),
                  shot.pixelColor(button.topLeft() - QPoint(3, 3)));
    }

    // Half the master volume, typed into its edit; OK transfers it with one
    // undo step named after it.
    Type(form, form->MouseUpDownEdit_StreamingMedia_AudioMasterVolume, QStringLiteral("0.5"));
    EXPECT_DOUBLE_EQ(form->New_StreamingMediaData->AudioMasterVolumeFactor(), 0.5);
    form->scButton_OK->click();
    EXPECT_FALSE(IsCommandEditorOpen());
    EXPECT_DOUBLE_EQ(burst->StreamingMediaDataObject()->AudioMasterVolumeFactor(), 0.5);
    EXPECT_EQ(Project->UndoManager()->UndoCount(), undoBefore + 1);

    // Played: the burst's peaks stay near half of 0.8.
    Rig.Transport->IdleAction(nullptr, GlobalGetTickCount());
    Rig.Mixer->ForceStreamsUpdate(false);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Rig.Readers && Rig.Readers->FindReader(burst->CommandGUID()); }, 10000))
        << log.Texts().join('\n').toStdString();
    Rig.Readers->FindReader(burst->CommandGUID())->GraphReadyEvent().Wait(30000);
    Window->Transport()->Action_Playback_Start->trigger();
    ASSERT_EQ(Rig.Transport->Status(), msPlaying);
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            Rig.Transport->IdleAction(nullptr, GlobalGetTickCount());
            return Rig.Mixer->GetPlayPosition() > cWrSec + cWrSec / 2;
        },
        15000));
    Window->Transport()->Action_Playback_Stop->trigger();
    setenv("SDL_DISKAUDIOFILE", Rig.Dir.filePath("after.raw").toLocal8Bit().constData(), 1);
    FreeCommandEditors();
    Window.reset();
    Rig.Transport.reset();  // closing the device finishes the file

    const std::vector<float> left = wavemixertest::DiskOutputLeft(Rig.Output);
    int at = -1;
    for (int i = 0; i < int(left.size()) && at < 0; ++i)
        if (std::abs(left[size_t(i)]) > 0.02f) at = i;
    ASSERT_GE(at, 0) << "nothing was played\n" << log.Texts().join('\n').toStdString();
    float peak = 0;
    for (int i = at + cWrRate / 50; i < std::min(int(left.size()), at + cWrRate / 2 - cWrRate / 50); ++i)
        peak = std::max(peak, std::abs(left[size_t(i)]));
    EXPECT_NEAR(peak, 0.4f, 0.05f);
}

// Fade times typed into the Playback page; a time that does not read is no
// fade (0), not the previous value.
TEST_F(WaveReferenceEditorMainWindow, TypedFadeTimesAndUnreadableOnesBecomeZero) {
    TWaveReferenceCommand* reference = Add(Noise(QStringLiteral("fades.wav"), 2, 2.0), cWrSec, 2 * cWrSec);
    {
        wavemixertest::TExclusivePlaybackAccess editing;
        reference->SetFadeIn(cWrSec / 10);
        reference->SetFadeOut(cWrSec / 10);
    }
    TForm_WaveReferenceCommandEditor* form = EditFromMenu(reference);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Edit_FadeIN->text(), QStringLiteral("0:00:00.100"));
    struct TCase {
        const char* Name;
        bool In;
        QString Text;
        int64_t Expected;
    };
    const std::vector<TCase> cases = {
        {"a fade-in time", true, QStringLiteral("0:00:00.250"), cWrSec / 4},
        {"a fade-in that is no time", true, QStringLiteral("soon"), 0},
        {"a fade-out time", false, QStringLiteral("0:00:00.500"), cWrSec / 2},
        {"an empty fade-out", false, QString(), 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Type(form, c.In ? form->Edit_FadeIN : form->Edit_FadeOut, c.Text);
        EXPECT_EQ(c.In ? form->FadeIn : form->FadeOut, c.Expected);
        form->UpdateToProject();
        EXPECT_EQ(c.In ? reference->FadeIn() : reference->FadeOut(), c.Expected);
    }
    form->scButton_OK->click();
}

// The channel mixer of a 6-channel file on the stereo output: 7 rows and 3
// columns; the presets and typed cells change the working copy only until
// the transfer, a cell that is no number keeps its factor.
TEST_F(WaveReferenceEditorMainWindow, ChannelMixerGridPresetsAndCells) {
    TWaveReferenceCommand* reference = Add(Noise(QStringLiteral("six.wav"), 6, 0.5), cWrSec, cWrSec / 2);
    TForm_WaveReferenceCommandEditor* form = EditFromMenu(reference);
    ASSERT_NE(form, nullptr);
    form->PageControl_Editor->setCurrentWidget(form->TabSheet_streamingMediaFile_Audio);
    QTableWidget* grid = form->StringGrid_AudioChannelMixer;
    EXPECT_EQ(grid->rowCount(), 7);
    EXPECT_EQ(grid->columnCount(), 3);
    EXPECT_EQ(grid->item(6, 0)->text(), QStringLiteral("6 S/R-Right"));
    TQMX_StreamingMediaDataObject* W = form->New_StreamingMediaData.get();

    form->SpeedButton_AudioChannelMixer_DownMix_Stereo_Default->click();
    for (int in = 0; in < 11; ++in)
        for (int out = 0; out < 11; ++out) {
            const float expected = (in == 2 || in == 3) ? (out <= 1 ? 0.8f : 0.0f) : (out == in % 2 ? 1.0f : 0.0f);
            EXPECT_FLOAT_EQ(W->GetAudioChannelMixer_Factor(in, out), expected) << in << " -> " << out;
        }
    form->Alles_Anzeigen(form);
    EXPECT_EQ(grid->item(3, 1)->text(), FloatToStrTrim(0.8f, true, 5, false));
    // Nothing reached the command yet.
    EXPECT_FLOAT_EQ(reference->StreamingMediaDataObject()->GetAudioChannelMixer_Factor(2, 0), 0.0f);

    form->SpeedButton_AudioChannelMixer_OneToOne->click();
    for (int i = 0; i < 11; ++i) EXPECT_FLOAT_EQ(W->GetAudioChannelMixer_Factor(i, i), 1.0f);
    EXPECT_FLOAT_EQ(W->GetAudioChannelMixer_Factor(2, 0), 0.0f);

    // Cells: a number is taken, a text that is no number keeps the factor,
    // the caption row and column take nothing.
    struct TCell {
        int Column, Row;
        QString Text;
        int In, Out;
        float Expected;
    };
    for (const TCell& c :
         {TCell{1, 3, QStringLiteral("0.25"), 2, 0, 0.25f}, TCell{1, 3, QStringLiteral("loud"), 2, 0, 0.25f},
          TCell{0, 3, QStringLiteral("0.5"), 2, 0, 0.25f}, TCell{2, 0, QStringLiteral("0.5"), 0, 1, 0.0f}}) {
        const bool taken = AudioChannelMixerGrid_SetEditText(W, c.Column, c.Row, c.Text);
        EXPECT_EQ(taken, c.Text == QStringLiteral("0.25") && c.Column > 0 && c.Row > 0);
        EXPECT_FLOAT_EQ(W->GetAudioChannelMixer_Factor(c.In, c.Out), c.Expected);
    }
    // The cell editor over a data cell writes through the same rule.
    emit grid->cellClicked(2, 2);
    TMouseUpDownEdit* cellEditor = form->StringGridEditor_MouseUpDownEdit();
    ASSERT_TRUE(cellEditor->isVisible());
    ASSERT_TRUE(zeltest::WaitUntil([&] { return cellEditor->hasFocus() || (cellEditor->setFocus(), false); }));
    cellEditor->SetText(QStringLiteral("0.75"));
    EXPECT_FLOAT_EQ(W->GetAudioChannelMixer_Factor(1, 1), 0.75f);

    form->CheckBox_Selected_AudioChannelMixer->setChecked(false);
    form->UpdateToProject();
    EXPECT_FLOAT_EQ(reference->StreamingMediaDataObject()->GetAudioChannelMixer_Factor(2, 0), 0.25f);
    EXPECT_FLOAT_EQ(reference->StreamingMediaDataObject()->GetAudioChannelMixer_Factor(1, 1), 0.75f);
    form->scButton_OK->click();
}

}  // namespace
