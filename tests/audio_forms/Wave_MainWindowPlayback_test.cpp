// A project with two wave references (a noise burst in a WAV file, a tone in
// an Ogg/Vorbis file) opened in the main window and played with its play
// action: SDL's disk driver writes what the wave mixer plays, and both sounds
// must be in that file one second apart, as they lie on the timeline.

#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "audio/XAudio2_Manager.h"
#include "audio/forms/Wave_SpurControl.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "project/CommandClassRegistry.h"
#include "project/Datei_SectionItem.h"
#include "project/OpenProjects.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline_forms/TimelineFixture.h"

#include <QAction>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "audio/AudioStreamReaderTestSupport.h"
#include "audio/WaveMixerTestSupport.h"

namespace {

constexpr int cMainWindowDiskRate = 48000;
constexpr int64_t cMainWindowSec = 10000000;

int FirstSoundFrom(const std::vector<float>& S, int From) {
    for (int i = std::max(0, From); i < int(S.size()); ++i)
        if (std::abs(S[size_t(i)]) > 0.02f) return i;
    return -1;
}

class WaveMainWindowPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        tltest::SetUpTimelineEnvironment();
        // The wave track as the program installs it: its classes, the stored
        // class IDs, the stream readers and the update pass over the references.
        static bool registered = false;
        if (!registered) {
            registered = true;
            RegisterWaveCommandClasses();
            RegisterSpurControlClass(&WaveSpurControlClass());
        }
        TProjectServices project = ProjectServices();
        project.CommandClassFromID = &CommandClassFromID;
        SetProjectServices(project);
        ASSERT_TRUE(Dir.isValid());
        Output = Dir.filePath("out.raw");
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", Output.toLocal8Bit().constData(), 1);
        Path_Configuration = Dir.path() + "/";
        Media = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
        Global_streamingMEDIAObjectsManager = Media.get();
        ApplicationIsShuttingDown.store(false);
        ApplicationFormClosed.store(false);
        GlobalFinishedInitialization.store(true);

        TWaveMixerServices mixer;
        mixer.CreateStreamReaderManager = [this](TWaveMixer& M) {
            auto m = std::make_unique<TQMX_AudioStreamReaderManager>(&M);
            Readers = m.get();
            return std::unique_ptr<IWaveMixerStreamReaderManager>(std::move(m));
        };
        mixer.UpdateStreams = &WaveCommands_UpdateMixerStreams;
        SetWaveMixerServices(mixer);
        SetGlobalMediaEngineServices(wavemixertest::AudioEngineServices(Engine, Mixer));
        SetGlobalMediaManagerServices({});
        Transport = std::make_unique<TGlobalMediaManager>(false);
        GlobalMediaManager = Transport.get();
        Transport->SetSyncMode(SyncTo_PCClock);
        CreateGlobalMehrspurProjektDateiManager();
        Window = std::make_unique<TFormMehrspurEditor>();
    }

    void TearDown() override {
        Window.reset();
        FreeGlobalMehrspurProjektDateiManager();
        GlobalMediaManager = nullptr;
        Transport.reset();
        SetGlobalMediaEngineServices({});
        SetWaveMixerServices({});
        Global_streamingMEDIAObjectsManager = nullptr;
        Media.reset();
        unsetenv("SDL_DISKAUDIOFILE");
        GlobalFinishedInitialization.store(false);
    }

    zeltest::ScopedDataRoot DataRoot;
    QTemporaryDir Dir;
    QString Output;
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Media;
    TXAudio2Manager* Engine = nullptr;
    TWaveMixer* Mixer = nullptr;
    TQMX_AudioStreamReaderManager* Readers = nullptr;
    std::unique_ptr<TGlobalMediaManager> Transport;
    std::unique_ptr<TFormMehrspurEditor> Window;
};

TEST_F(WaveMainWindowPlayback, PlayActionPlaysTheProjectsReferences) {
    zeltest::LogCapture log;
    const int rate = cMainWindowDiskRate;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(-0.8, 0.8);
    ASSERT_TRUE(readertest::WriteWav(Dir.filePath("noise.wav"), rate, 2, rate / 2,
                                     [&](int64_t, int) { return noise(random); }));
    ASSERT_TRUE(
        readertest::WriteToneOgg(Dir.filePath("tone.ogg"), Dir.filePath("tone.wav"), rate, 1.0, 0.0, 440.0, 0.8));

    const QString fileName = Dir.filePath(QStringLiteral("sound.ZEL_Project_mirevo_zuzezuvo"));
    {
        TSectionItemDatei file;
        file.SetDateiName(fileName);
        ASSERT_TRUE(file.PrepareWriting());
        file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("2"));
        for (int i = 0; i < 2; ++i)
            file.WriteString(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Type"),
                             QString::fromLatin1(WaveSpurControlClass().ClassRef().ClassName));
        ASSERT_TRUE(file.ResetMode());
    }
    ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
    TMehrSpurControl* control = Window->ActiveMehrSpurControl();
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->GetTrackCount(), 2);
    ASSERT_EQ(Transport->MehrSpurControl(), control);
    ASSERT_TRUE(Mixer);

    // The burst on address 0 at 0.5 s, the tone on address 1 at 1.5 s.
    TCommandListmanager* lists = control->MehrSpurProjektPtr()->CommandListManager();
    auto reference = [&](int Address, const QString& File, int64_t Start, int64_t Length) {
        auto* w = new TWaveReferenceCommand(lists);
        w->SetAddress(Address);
        w->SetStartZeit(Start);
        w->SetDauer(Length);
        w->GetParentCommandList();
        w->SetWaveDateiName(File);
        w->CheckRecalcCalulatedPositions(true, false);
        return w;
    };
    TWaveReferenceCommand* burst = reference(0, Dir.filePath("noise.wav"), cMainWindowSec / 2, cMainWindowSec / 2);
    TWaveReferenceCommand* tone =
        reference(1, Dir.filePath("tone.ogg"), 3 * cMainWindowSec / 2, 3 * cMainWindowSec / 5);
    lists->UpdateLists(true, true);

    TQMX_AudioChannelMixerFactors oneToOne;
    TXAudio2Manager::AudioChannelMixerFactors_Make_OneToOne(&oneToOne);
    for (int p = 0; p < TWaveMixer::PlayerCount; ++p) {
        Mixer->SetAudioChannelModeForWavePlayerNr(p, acmmOneToOne);
        Mixer->SetAudioChannelMixerFactors_User(p, oneToOne);
    }
    Mixer->SetSampleRate(rate);
    for (int a = 0; a < TWaveMixer::AddressCount; ++a) Mixer->SetMutedForAddress(a, false);
    Transport->IdleAction(nullptr, GlobalGetTickCount());

    ASSERT_TRUE(Readers);
    Mixer->ForceStreamsUpdate(false);
    for (TCustomCommand* c : {static_cast<TCustomCommand*>(burst), static_cast<TCustomCommand*>(tone)}) {
        const int64_t until = GlobalGetTickCount() + 10000;
        while (!Readers->FindReader(c->CommandGUID()) && GlobalGetTickCount() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto* r = Readers->FindReader(c->CommandGUID());
        ASSERT_TRUE(r) << log.Texts().join('\n').toStdString();
        r->GraphReadyEvent().Wait(30000);
        ASSERT_TRUE(r->Loaded());
    }

    Window->Transport()->Action_Playback_Start->trigger();
    ASSERT_EQ(Transport->Status(), msPlaying);
    const int64_t until = GlobalGetTickCount() + 10000;
    while (Mixer->GetPlayPosition() < 2 * cMainWindowSec + cMainWindowSec / 2 && GlobalGetTickCount() < until) {
        Transport->IdleAction(nullptr, GlobalGetTickCount());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    Window->Transport()->Action_Playback_Stop->trigger();
    const int block = Mixer->BlockSizeMS() * rate / 1000;
    // Closing the project reopens the device: that one writes elsewhere.
    setenv("SDL_DISKAUDIOFILE", Dir.filePath("after.raw").toLocal8Bit().constData(), 1);
    Window.reset();
    GlobalMediaManager = nullptr;
    Transport.reset();  // closing the device finishes the file

    const std::vector<float> left = wavemixertest::DiskOutputLeft(Output);
    const int burstAt = FirstSoundFrom(left, 0);
    ASSERT_GE(burstAt, 0) << "nothing was played\n" << log.Texts().join('\n').toStdString();
    const int toneAt = FirstSoundFrom(left, burstAt + rate / 2 + rate / 50);
    ASSERT_GE(toneAt, 0) << "the tone was not played";
    EXPECT_NEAR(toneAt - burstAt, rate, 2 * block + rate / 50);
}

}  // namespace
