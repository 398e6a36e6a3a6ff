// The global settings dialog's sound pages on the program's sound wiring
// (InstallSoundDevicesServices) with the real audio engine on SDL's disk
// driver: the device lists are SDL's outputs, choosing another device while
// a WAV file plays re-initialises the engine and playback goes on, and the
// channel modes and the matrix grid reach the wave mixer.

#include "app/App_Wave.h"

#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "audio/WaveformCache.h"
#include "audio/XAudio2_Manager.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/GlobalSettings_DLG.h"
#include "project/CommandList_Manager.h"
#include "services/AudioServices.h"
#include "services/SoundDevicesServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/TransportTestDoubles.h"

#include "support/SpawnedProgram.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableWidget>

#include <SDL.h>

#include <gtest/gtest.h>

#include <thread>

#include "audio/DiskPlaybackRig.h"

namespace {

constexpr int cSoundDiskRate = 48000;
// Times are counted in units of 100 nanoseconds, 10,000,000 to the second. The 20 second tone is
// 200,000,000 units long, which fits easily in 64 bits.
constexpr int64_t cSoundSec = 10000000;

// Fixture with a running mixer, transport and project, and the settings dialog on top. The tests
// drive the dialog's widgets and read the result from the mixer, the transport or the output file.
class SoundDevicesPage : public ::testing::Test {
protected:
    // The file type tables are built before the engine starts, and the sound services are
    // installed before the dialog is created. If the rig does not start, the assertion is fatal:
    // googletest then skips the test body but still runs TearDown.
    void SetUp() override {
        BuildFileTypeTables();
        ASSERT_TRUE(Rig.Start(&WaveCommands_UpdateMixerStreams,
                              [this] { return std::make_unique<transporttest::TTestMirevo>(Journal); }));
        Rig.AttachTab(Tab, cSoundDiskRate);
        InstallSoundDevicesServices();
        CreateGlobalSettingsDLG();
    }

    // The dialog goes first, while the services and the mixer still exist. The project is released
    // through the callback, so that the rig decides at which point of its shutdown this happens.
    void TearDown() override {
        FreeGlobalSettingsDLG();
        SetSoundDevicesServices({});
        Rig.Stop([this] { Tab.Project.reset(); });
    }

    // Opens the dialog on its sound tab by the tab's name. The visibility check is not fatal and
    // the result can be null, so each caller asserts on the pointer before using it.
    TForm_GlobalSettingsDLG* OpenSoundPage() {
        GlobalSettingsDLG->Execute(QStringLiteral("TabSheet_Sound"));
        TForm_GlobalSettingsDLG* form = GlobalSettingsDLG->Form();
        EXPECT_TRUE(form && form->isVisible());
        return form;
    }

    // The order of these members counts. They are destroyed from the last to the first, so the
    // data root outlives the rig, and the journal used by the rig's factory is there before it.
    zeltest::ScopedDataRoot DataRoot;
    transporttest::TEngineJournal Journal;
    transporttest::TTestControl Tab;
    wavemixertest::TDiskPlaybackRig Rig;
    // These are references to the rig's own members, so they show whatever Start puts there later.
    // They must be declared after the rig.
    TWaveMixer*& Mixer = Rig.Mixer;
    std::unique_ptr<TGlobalMediaManager>& Transport = Rig.Transport;
};

TEST_F(SoundDevicesPage, TheDeviceListsAreSDLsOutputs) {
    TForm_GlobalSettingsDLG* form = OpenSoundPage();
    ASSERT_NE(form, nullptr);
    // SDL's outputs after the system default.
    const int outputs = SDL_GetNumAudioDevices(0);
    ASSERT_GE(outputs, 1) << "the disk driver lists its output";
    QComboBox* a = form->ComboBox_WaveDevices[0];
    ASSERT_EQ(a->count(), outputs + 1);
    EXPECT_TRUE(a->itemText(0).startsWith(QStringLiteral(" 0: [System default]"))) << a->itemText(0).toStdString();
    // Row 0 is the system default, so SDL's device i stands in row i + 1 and carries i + 1 as its
    // data. SDL's device 0 thus appears as " 1: " followed by its name.
    for (int i = 0; i < outputs; ++i) {
        const QString name = QString::fromUtf8(SDL_GetAudioDeviceName(i, 0));
        EXPECT_TRUE(a->itemText(i + 1).startsWith(QStringLiteral(" %1: ").arg(i + 1) + name))
            << a->itemText(i + 1).toStdString() << " / " << name.toStdString();
        EXPECT_EQ(a->itemData(i + 1).toInt(), i + 1);
    }
    // B, C and D can be switched off.
    for (size_t p = 1; p < 4; ++p) {
        // One row more than for player A: the off entry comes first, then the default and the
        // outputs.
        ASSERT_EQ(form->ComboBox_WaveDevices[p]->count(), outputs + 2);
        EXPECT_EQ(form->ComboBox_WaveDevices[p]->itemText(0), QStringLiteral("-1: unused/OFF"));
    }
    EXPECT_TRUE(form->GroupBox_WavePlayer[0]->title().startsWith(QStringLiteral("Waveplayer[A] (Main) => ")));
    const QImage image = form->grab().toImage();
    EXPECT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("GlobalSettings_SoundDevices"))));
    // The device box shows its items' text: dark ink on the light field.
    const QRect box(a->mapTo(form, QPoint(4, 4)), a->size() - QSize(30, 8));
    int ink = 0;
    for (int y = box.top(); y < box.bottom(); ++y)
        for (int x = box.left(); x < box.right(); ++x) ink += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(ink, 0);
    form->close();
}

TEST_F(SoundDevicesPage, ChoosingAnotherDeviceWhileAWavPlaysReinitialisesTheEngineAndPlayingGoesOn) {
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) GTEST_SKIP() << "needs sox";
    zeltest::LogCapture log;
    const QString wav = Rig.Dir.filePath(QStringLiteral("tone.wav"));
    // Makes 20 seconds of a 440 Hz stereo tone at half level, in the disk driver's rate. The exit
    // code 0 shows that the file was written.
    ASSERT_EQ(zeltest::SpawnedProcess::execute(
                  QStringLiteral("sox"),
                  {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(cSoundDiskRate), QStringLiteral("-c"),
                   QStringLiteral("2"), wav, QStringLiteral("synth"), QStringLiteral("20"), QStringLiteral("sine"),
                   QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.5")}),
              0);
    TCommandListmanager* lists = Tab.Project->CommandListManager();
    TWaveReferenceCommand* tone = nullptr;
    {
        // The lists are changed only while this access is held. It ends with the block, before the
        // mixer is asked to update its streams.
        wavemixertest::TExclusivePlaybackAccess editing;
        ASSERT_TRUE(editing);
        tone = wavemixertest::NewPlacedWaveReference(lists, 0, wav, 0, 20 * cSoundSec);
        lists->UpdateLists(true, true);
    }
    auto* readers = Rig.Readers;
    ASSERT_TRUE(readers);
    Mixer->ForceStreamsUpdate(false);
    // The reader for the new command appears some time after the update, so the test polls for it
    // by the command's GUID.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return readers->FindReader(tone->CommandGUID()) != nullptr; }, 10000));
    auto* reader = readers->FindReader(tone->CommandGUID());
    // The result of this wait is not looked at; the check of Loaded below decides whether the file
    // was opened.
    reader->GraphReadyEvent().Wait(30000);
    ASSERT_TRUE(reader->Loaded());
    // Pausing first lets the player fill its buffers. Playing starts only when they are prepared.
    Transport->SetStatus(msPaused);
    ASSERT_TRUE(Mixer->WavePlayer(0)->WaitForBuffersPrepared(5000));
    Transport->SetStatus(msPlaying);
    // Half a second of play position, 5,000,000 units, proves that the engine really runs before
    // the device is changed.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Mixer->GetPlayPosition() > cSoundSec / 2; }, 10000));

    TForm_GlobalSettingsDLG* form = OpenSoundPage();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Transport->Status(), msPlaying) << "opening the page leaves the transport playing";
    // Another device for A than the one it is assigned.
    QComboBox* a = form->ComboBox_WaveDevices[0];
    const QString before = Mixer->DevNAMEForWavePlayerNr(0);
    int other = -1;
    // Looks for the first row whose device name differs from the one in use. Names are compared
    // without regard to case, and through the service, because the row's text also carries a
    // number. The index stays -1 if every row leads to the same device.
    for (int i = 0; i < a->count() && other < 0; ++i)
        if (SoundDevicesServices().AudioDeviceName(a->itemData(i).toInt()).compare(before, Qt::CaseInsensitive) != 0)
            other = i;
    ASSERT_GE(other, 0) << "no other device than " << before.toStdString();
    const QString chosen = SoundDevicesServices().AudioDeviceName(a->itemData(other).toInt());
    // Setting the index does not emit activated, which Qt sends only for a choice by the user. The
    // test therefore emits it itself.
    a->setCurrentIndex(other);
    emit a->activated(other);

    // Checked straight after the signal without waiting, so the change of device has to be
    // complete when the handler returns.
    EXPECT_EQ(Mixer->DevNAMEForWavePlayerNr(0), chosen);
    const QStringList lines = log.Texts();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Update of available audio-devices (forced by selecting sound-device)...DONE")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("GlobalMediaManager.AudioEngineGlobalReInit OK")))
        << lines.join('\n').toStdString();
    EXPECT_EQ(Transport->Status(), msPlaying) << "the transport's status comes back";
    // The re-opened device writes on: the disk file keeps growing.
    ASSERT_TRUE(zeltest::WaitUntil([&] { return QFileInfo(Rig.Output).size() > 0; }, 5000));
    // The size is taken after the re-initialisation. Only bytes written from here on count, so
    // what was written before the change cannot satisfy the check.
    const qint64 size = QFileInfo(Rig.Output).size();
    EXPECT_TRUE(zeltest::WaitUntil([&] { return QFileInfo(Rig.Output).size() > size + 48000; }, 5000))
        << QFileInfo(Rig.Output).size() << " after " << size;
    // The same device again: no re-initialisation.
    const qsizetype reinits = log.Texts().count(QStringLiteral("GlobalMediaManager.AudioEngineGlobalReInit OK"));
    // The row is already selected, so this repeats the choice. The number of re-initialisation
    // messages must stay the same.
    emit a->activated(other);
    EXPECT_EQ(log.Texts().count(QStringLiteral("GlobalMediaManager.AudioEngineGlobalReInit OK")), reinits);
    EXPECT_EQ(Transport->Status(), msPlaying);
    Transport->SetStatus(msStopped);
    form->close();
}

TEST_F(SoundDevicesPage, ChannelModesShowTheirMatrixPagesAndTheGridWritesTheMatrix) {
    TForm_GlobalSettingsDLG* form = OpenSoundPage();
    ASSERT_NE(form, nullptr);
    QTabWidget* pages = form->PageControl_Sound;
    // The tab's position is looked up instead of fixed, since hidden tabs keep their index in a
    // QTabWidget. Index 2 in these arrays is player C.
    const int matrixC = pages->indexOf(form->TabSheet_Matrix[2]);
    EXPECT_FALSE(pages->isTabVisible(matrixC));
    // Playing started after the dialog opened goes on through a mode change.
    Transport->SetStatus(msPlaying);
    ASSERT_EQ(Transport->Status(), msPlaying);
    // Mode row 1 is the user matrix. Choosing it must reach the mixer and show the player's matrix
    // tab, in the same call.
    form->ComboBox_WaveDevices_Mode[2]->setCurrentIndex(1);
    emit form->ComboBox_WaveDevices_Mode[2]->activated(1);
    EXPECT_EQ(Mixer->AudioChannelModeForWavePlayerNr(2), acmmUserMatrix);
    EXPECT_TRUE(pages->isTabVisible(matrixC));
    EXPECT_EQ(Transport->Status(), msPlaying);
    Transport->SetStatus(msStopped);

    pages->setCurrentIndex(matrixC);
    // One grid serves the matrix tabs, and this index says whose factors it edits. Without the
    // switch of tabs, the edits below would not be known to go to player C.
    EXPECT_EQ(GlobalSettingsDLG->CurrentWaveplayerMatrixIndex, 2);
    QTableWidget* grid = form->StringGrid_AudioChannelMixer;
    // Row 0 and column 0 hold the headings, so input n and output m meet in item(n, m).
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("In \\ Out"));
    EXPECT_EQ(grid->item(0, 3)->text(), QStringLiteral("3 Center"));
    EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("1.00000"));
    // Input 2 to output 1: with a comma the old factor stays, with a point
    // it is stored.
    const float old = Mixer->AudioChannelMixerFactors_User(2).Factor[1][0];
    // The rejected texts come before the accepted one, because they expect the old factor to be
    // still in place. 0.25 is exact in binary, so the comparison needs no tolerance.
    const struct {
        const char* Text;
        float Expected;
    } edits[] = {{"0,25", old}, {"abc", old}, {"0.25", 0.25f}};
    for (const auto& e : edits) {
        form->StringGrid_AudioChannelMixerSetEditText(1, 2, QString::fromLatin1(e.Text));
        EXPECT_EQ(Mixer->AudioChannelMixerFactors_User(2).Factor[1][0], e.Expected) << e.Text;
    }
    form->SpeedButton_AudioChannelMixer_DownMix_Stereo->click();
    TQMX_AudioChannelMixerFactors downmix;
    // The expected matrix comes from the same maker in the audio manager. The cell compared is not
    // the one edited above, so the edit cannot affect the result.
    TXAudio2Manager::AudioChannelMixerFactors_Make_Downmix_Stereo(&downmix);
    EXPECT_EQ(Mixer->AudioChannelMixerFactors_User(2).Factor[2][0], downmix.Factor[2][0]);
    const QImage image = form->grab().toImage();
    EXPECT_TRUE(image.save(zeltest::screenshotPath(QStringLiteral("GlobalSettings_Matrix"))));
    // Compares a point inside the grid with one 3 pixels outside its corner. If the grid were not
    // drawn, both would show the same background.
    EXPECT_NE(image.pixel(grid->mapTo(form, QPoint(5, 5))),
              image.pixel(grid->mapTo(form, QPoint(0, 0)) - QPoint(3, 3)));

    // Going back to mode row 0 has to hide the matrix tab again, although it is the current one.
    form->ComboBox_WaveDevices_Mode[2]->setCurrentIndex(0);
    emit form->ComboBox_WaveDevices_Mode[2]->activated(0);
    EXPECT_FALSE(pages->isTabVisible(matrixC));
    form->close();
}

}  // namespace

namespace {

// "(Re)Create audio graphic data" of the load-object editor: the waveform
// cache builds the file's data.
TEST_F(SoundDevicesPage, RecreatedAudioGraphicDataIsBuiltForTheFile) {
    const QString wav = DataRoot.filePath(QStringLiteral("tone.wav"));
    ASSERT_EQ(zeltest::SpawnedProcess::execute(QStringLiteral("sox"),
                                               {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("48000"),
                                                QStringLiteral("-c"), QStringLiteral("2"), wav, QStringLiteral("synth"),
                                                QStringLiteral("0.5"), QStringLiteral("sine"), QStringLiteral("440")}),
              0);
    // Created before the guard below, so the guard runs first and the audio services are emptied
    // while this manager still exists.
    TQMX_AudioGraphicDataStreamReaderManager worker;
    // exchange sets the flag and returns its old value in one step, so the guard can restore it
    // for the tests that follow.
    const bool finished = GlobalFinishedInitialization.exchange(true);
    const auto restore = qScopeGuard([finished] {
        GlobalFinishedInitialization.store(finished);
        SetAudioServices({});
    });
    InstallAudioServices();
    ASSERT_TRUE(AudioServices().RecreateAudioGraphicData);
    AudioServices().RecreateAudioGraphicData(wav, 0);
    TQMX_AudioGraphicDataStreamReader* reader = nullptr;
    // The reader is handed back through the first argument. The levels are built in the
    // background, so the test polls their size for up to 20 seconds.
    ASSERT_TRUE(worker.AddOrUpdateAudioGraphicDataStream(reader, wav, nullptr, 0));
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(zeltest::WaitUntil([&] { return reader->MasterLevelSize() > 0; }, 20000));
    // The reader is given back while its manager is alive.
    worker.ReleaseAudioGraphicDataStream(reader, nullptr);
}

// The editors size their channel-mixer grids by these two answers.
TEST_F(SoundDevicesPage, TheOutputCountsAreTheMixersAndWaveplayerAsDevices) {
    const TSoundDevicesServices& sound = SoundDevicesServices();
    // Both entries must be set before they are called, as calling an empty function would throw
    // and hide the real cause.
    ASSERT_TRUE(sound.OutputChannels && sound.DeviceChannelsForWavePlayerNr);
    EXPECT_EQ(sound.OutputChannels(), Mixer->Channels());
    // SDL's disk output is stereo.
    EXPECT_EQ(sound.DeviceChannelsForWavePlayerNr(0), 2);
}

}  // namespace
