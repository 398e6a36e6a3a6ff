// A saved project file with two wave references (a noise burst in a WAV
// file, a tone in an Ogg/Vorbis file) opened in the main window and played
// with its play action: SDL's disk driver writes what the wave mixer plays,
// and both sounds must be in that file one second apart, as they lie on the
// timeline, with the burst's volume and the tone's fade-in applied.

#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "audio/XAudio2_Manager.h"
#include "audio/forms/AudioSamplePeakDataViewer.h"
#include "audio/forms/Wave_SpurControl.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "mainwindow/Form_MehrspurEditor.h"
#include "mainwindow/Form_MehrspurEditor_Transport.h"
#include "project/CommandClassRegistry.h"
#include "project/CommandList.h"
#include "project/CommandList_Manager.h"
#include "project/Datei_SectionItem.h"
#include "project/Datei_Stream.h"
#include "project/OpenProjects.h"
#include "services/SoundDevicesServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"
#include "support/TestSupport.h"
#include "timeline/Curve_Manager.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline_forms/TimelineFixture.h"

#include "support/SpawnedProgram.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdio>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

#include "audio/AudioStreamReaderTestSupport.h"
#include "audio/DiskPlaybackRig.h"
#include "audio/WaveMixerTestSupport.h"
#include "audio_forms/WaveTrackProgramSetup.h"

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
        ASSERT_TRUE(wavemixertest::StartWaveTrackProgram<WaveMainWindowPlayback>(Rig));
        Window = std::make_unique<TFormMehrspurEditor>();
    }

    void TearDown() override {
        Window.reset();
        FreeGlobalMehrspurProjektDateiManager();
        Rig.Stop();
    }

    zeltest::ScopedDataRoot DataRoot;
    wavemixertest::TDiskPlaybackRig Rig;
    QTemporaryDir& Dir = Rig.Dir;
    QString& Output = Rig.Output;
    TWaveMixer*& Mixer = Rig.Mixer;
    TQMX_AudioStreamReaderManager*& Readers = Rig.Readers;
    std::unique_ptr<TGlobalMediaManager>& Transport = Rig.Transport;
    std::unique_ptr<TFormMehrspurEditor> Window;
};

float OutputPeakBetween(const std::vector<float>& S, int From, int To) {
    float p = 0;
    for (int i = std::max(0, From); i < std::min(To, int(S.size())); ++i) p = std::max(p, std::abs(S[size_t(i)]));
    return p;
}

TEST_F(WaveMainWindowPlayback, PlayActionPlaysTheReferencesOfASavedProject) {
    zeltest::LogCapture log;
    const int rate = cMainWindowDiskRate;
    std::mt19937 random(11);
    std::uniform_real_distribution<double> noise(-0.8, 0.8);
    ASSERT_TRUE(readertest::WriteWav(Dir.filePath("noise.wav"), rate, 2, rate / 2,
                                     [&](int64_t, int) { return noise(random); }));
    ASSERT_TRUE(
        readertest::WriteToneOgg(Dir.filePath("tone.ogg"), Dir.filePath("tone.wav"), rate, 1.0, 0.0, 440.0, 0.8));
    // The project is made in the window, saved by the project's own save and
    // closed; what plays is what the file gives back.
    const QString fileName = Dir.filePath(QStringLiteral("sound.ZEL_Project_mirevo_zuzezuvo"));
    {
        TSectionItemDatei file;
        file.SetDateiName(fileName);
        ASSERT_TRUE(file.PrepareWriting());
        file.WriteString(QStringLiteral("ZEL Tarvix 2 Multitrack Project"), QStringLiteral("Version"),
                         QStringLiteral("6.00"));
        file.WriteString(QStringLiteral("Global_Settings"), QStringLiteral("TrackCount"), QStringLiteral("2"));
        for (int i = 0; i < 2; ++i) {
            file.WriteString(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Type"),
                             QString::fromLatin1(WaveSpurControlClass().ClassRef().ClassName));
            file.WriteInteger(QStringLiteral("TrackInfos_%1").arg(i), QStringLiteral("Address"), i);
        }
        ASSERT_TRUE(file.ResetMode());
    }
    {
        ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
        TMehrSpurControl* control = Window->ActiveMehrSpurControl();
        ASSERT_TRUE(control && Mixer);
        // The mixer's settings in force are saved with the project.
        Mixer->SetSampleRate(rate);
        Mixer->SetBitsPerSampleFormat(abps32bitFloat);
        for (int a = 0; a < TWaveMixer::AddressCount; ++a) Mixer->SetMutedForAddress(a, false);
        TMehrSpurProjekt* project = control->MehrSpurProjektPtr();
        TCommandListmanager* lists = project->CommandListManager();
        auto reference = [&](int Address, const QString& File, int64_t Start, int64_t Length) {
            return wavemixertest::NewPlacedWaveReference(lists, Address, File, Start, Length);
        };
        // The burst on address 0 at 0.5 s with half the left volume, the tone
        // on address 1 at 1.5 s with a 0.2 s fade-in.
        reference(0, Dir.filePath("noise.wav"), cMainWindowSec / 2, cMainWindowSec / 2)->SetVolumeL(512);
        reference(1, Dir.filePath("tone.ogg"), 3 * cMainWindowSec / 2, 3 * cMainWindowSec / 5)
            ->SetFadeIn(cMainWindowSec / 5);
        lists->UpdateLists(true, true);
        ASSERT_TRUE(project->SaveProjekt(control));
        ASSERT_TRUE(Window->Close_ActiveSheet());
        ASSERT_EQ(Window->ActiveMehrSpurControl(), nullptr);
    }
    // Other settings in force now; the file brings its own back.
    Mixer->SetSampleRate(44100);
    for (int a = 0; a < TWaveMixer::AddressCount; ++a) Mixer->SetMutedForAddress(a, true);

    ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
    TMehrSpurControl* control = Window->ActiveMehrSpurControl();
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(control->GetTrackCount(), 2);
    ASSERT_EQ(Transport->MehrSpurControl(), control);
    EXPECT_EQ(Mixer->SampleRate(), rate);
    EXPECT_FALSE(Mixer->MutedForAddress(0));
    EXPECT_FALSE(Mixer->MutedForAddress(1));

    // The references as the file gave them back.
    TCommandListmanager* lists = control->MehrSpurProjektPtr()->CommandListManager();
    TCommandList* bursts = lists->GetCommandList(TWaveReferenceCommand::Class(), 0, false);
    TCommandList* tones = lists->GetCommandList(TWaveReferenceCommand::Class(), 1, false);
    ASSERT_TRUE(bursts && bursts->CommandCount() == 1) << log.Texts().join('\n').toStdString();
    ASSERT_TRUE(tones && tones->CommandCount() == 1);
    auto* burst = static_cast<TWaveReferenceCommand*>(bursts->GetCommand(0));
    auto* tone = static_cast<TWaveReferenceCommand*>(tones->GetCommand(0));
    EXPECT_EQ(burst->VolumeL(), 512);
    EXPECT_EQ(tone->FadeIn(), cMainWindowSec / 5);
    EXPECT_EQ(tone->StartZeit(), 3 * cMainWindowSec / 2);

    wavemixertest::SetOneToOneRouting(*Mixer);
    Transport->IdleAction(nullptr, GlobalGetTickCount());

    ASSERT_TRUE(Readers);
    Mixer->ForceStreamsUpdate(false);
    // The closed project's readers may still be listed under the GUIDs the
    // open gave again: wait for the readers of these commands' media (looked
    // at under the list's lock: a replaced reader is freed on another thread).
    for (TWaveReferenceCommand* c : {burst, tone}) {
        const auto readerOf = [&]() -> TQMX_AudioStreamReader* {
            if (!Readers->LockStreams(int64_t(1000))) return nullptr;
            TQMX_AudioStreamReader* r = Readers->FindReader(c->CommandGUID());
            if (r && r->AssignedStreamingMediaDataObject() != c->StreamingMediaDataObject()) r = nullptr;
            Readers->UnlockStreams();
            return r;
        };
        const int64_t until = GlobalGetTickCount() + 10000;
        while (!readerOf() && GlobalGetTickCount() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        TQMX_AudioStreamReader* r = readerOf();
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
    Transport.reset();  // closing the device finishes the file

    const std::vector<float> left = wavemixertest::DiskOutputLeft(Output);
    const int burstAt = FirstSoundFrom(left, 0);
    ASSERT_GE(burstAt, 0) << "nothing was played\n" << log.Texts().join('\n').toStdString();
    // Half the left volume: the burst's peaks stay near 0.4.
    EXPECT_NEAR(OutputPeakBetween(left, burstAt + rate / 50, burstAt + rate / 2 - rate / 50), 0.4f, 0.05f);
    const int toneAt = FirstSoundFrom(left, burstAt + rate / 2 + rate / 50);
    ASSERT_GE(toneAt, 0) << "the tone was not played";
    EXPECT_NEAR(toneAt - burstAt, rate, 2 * block + rate / 50);
    // The tone's fade-in: quiet at its start, half way up after 0.1 s, then full.
    const int toneStart = burstAt + rate;
    const float steady = OutputPeakBetween(left, toneStart + 3 * rate / 10, toneStart + rate / 2);
    EXPECT_NEAR(steady, 0.8f, 0.08f);
    EXPECT_LT(OutputPeakBetween(left, toneStart, toneStart + rate / 25), 0.3f * steady);
    EXPECT_NEAR(OutputPeakBetween(left, toneStart + rate / 10 - rate / 100, toneStart + rate / 10 + rate / 100),
                steady / 2, 0.12f * steady);
}

// A project whose volume points name five curve files that were damaged
// since: the open goes through without waiting for any message; the five are
// shown together in one message afterwards.
TEST_F(WaveMainWindowPlayback, DamagedCurvesOfAnOpenAreShownOnceAfterIt) {
    const QString fileName = Dir.filePath(QStringLiteral("curves.ZEL_Project_mirevo_zuzezuvo"));
    ASSERT_TRUE(wavemixertest::WriteWaveTrackProject(fileName));
    QStringList curveFiles;
    auto curves = std::make_unique<TGlobalCurveManager>();
    GlobalCurveManager = curves.get();
    const auto noCurves = qScopeGuard([] { GlobalCurveManager = nullptr; });
    {
        ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
        TMehrSpurProjekt* project = Window->ActiveMehrSpurControl()->MehrSpurProjektPtr();
        TCommandListmanager* lists = project->CommandListManager();
        for (int i = 0; i < 5; ++i) {
            curveFiles << Dir.filePath(QStringLiteral("shape%1.crv").arg(i));
            new TCurve(curves.get(), curveFiles.last());
            auto* point = new TWaveVolumeCommand(lists);
            point->SetAddress(0);
            point->SetStartZeit((i + 1) * cMainWindowSec);
            point->SetDauer(cMainWindowSec / 2);
            point->GetParentCommandList();
            point->SetCurveName(curveFiles.last());
            ASSERT_NE(point->Curve(), nullptr);
        }
        lists->UpdateLists(true, true);
        ASSERT_TRUE(project->SaveProjekt(Window->ActiveMehrSpurControl()));
        ASSERT_TRUE(Window->Close_ActiveSheet());
    }
    // The files are damaged behind the program's back; a fresh registry
    // opens them again.
    curves = std::make_unique<TGlobalCurveManager>();
    GlobalCurveManager = curves.get();
    for (const QString& name : curveFiles) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("not a curve");
    }
    QStringList messages;
    TWindowLayerServices windows = WindowLayerServices();
    windows.MessageBoxOK = [&](const QString& Text, const QString& Caption, int) { messages << Caption + ": " + Text; };
    SetWindowLayerServices(windows);
    const auto noBox = qScopeGuard([] {
        TWindowLayerServices windows = WindowLayerServices();
        windows.MessageBoxOK = nullptr;
        SetWindowLayerServices(windows);
    });

    QElapsedTimer opening;
    opening.start();
    ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
    std::printf("open with five damaged curves: %lld ms\n", static_cast<long long>(opening.elapsed()));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    TCommandList* points = Window->ActiveMehrSpurControl()->MehrSpurProjektPtr()->CommandListManager()->GetCommandList(
        TWaveVolumeCommand::Class(), 0, false);
    ASSERT_TRUE(points && points->CommandCount() == 5);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return !messages.isEmpty(); }));
    zeltest::RunEventsFor(20);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("TCurve-error: This file is not a curve-file"));
    for (const QString& name : curveFiles) EXPECT_TRUE(messages[0].contains(name)) << name.toStdString();
    ASSERT_TRUE(Window->Close_ActiveSheet());
}

}  // namespace

namespace {

// Runs what the main pass's level-meter step runs for the active control.
void FeedLevelMeters(TMehrSpurControl* Control, int64_t Position) {
    UpdateWaveTrackLevelMeters(Control, Position);
    UpdateMasterLevelMeters(Control, Position);
}

}  // namespace

// A tone from sox played through the main window: the master meter in the
// control's bumper and the track's meter of waveplayer A follow it, and both
// fall back once the transport stops.
TEST_F(WaveMainWindowPlayback, BumperAndTrackMetersFollowPlaybackAndFallAfterStop) {
    if (QStandardPaths::findExecutable(QStringLiteral("sox")).isEmpty()) GTEST_SKIP() << "needs sox";
    const int rate = cMainWindowDiskRate;
    const QString toneFile = Dir.filePath(QStringLiteral("meter_tone.wav"));
    zeltest::SpawnedProcess sox;
    sox.start(
        QStringLiteral("sox"),
        {QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"), QStringLiteral("2"),
         QStringLiteral("-b"), QStringLiteral("16"), toneFile, QStringLiteral("synth"), QStringLiteral("3"),
         QStringLiteral("sine"), QStringLiteral("440"), QStringLiteral("vol"), QStringLiteral("0.8")});
    ASSERT_TRUE(sox.waitForFinished(30000) && sox.exitCode() == 0) << sox.readAllStandardError().toStdString();

    TSoundDevicesServices sound = SoundDevicesServices();
    sound.CreateBumperLevelMeter = &CreateBumperLevelMeter;
    SetSoundDevicesServices(sound);
    const auto noSound = qScopeGuard([] { SetSoundDevicesServices({}); });

    const QString fileName = Dir.filePath(QStringLiteral("meters.ZEL_Project_mirevo_zuzezuvo"));
    ASSERT_TRUE(wavemixertest::WriteWaveTrackProject(fileName));
    ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
    Window->resize(900, 500);
    Window->show();
    TMehrSpurControl* control = Window->ActiveMehrSpurControl();
    ASSERT_TRUE(control && Mixer);
    auto* master = dynamic_cast<TFrame_MultiAudioSamplePeakDataViewer*>(control->MainWaveAussteuerung());
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->parentWidget(), control->ScrollBarLeftBumper());
    auto* track = dynamic_cast<TWaveSpurControl*>(control->GetTrackCtrl(0));
    ASSERT_TRUE(track && track->MultiAudioSamplePeakDataViewer());

    Mixer->SetSampleRate(rate);
    Mixer->SetBitsPerSampleFormat(abps32bitFloat);
    for (int a = 0; a < TWaveMixer::AddressCount; ++a) Mixer->SetMutedForAddress(a, false);
    TCommandListmanager* lists = control->MehrSpurProjektPtr()->CommandListManager();
    TWaveReferenceCommand* tone =
        wavemixertest::NewPlacedWaveReference(lists, 0, toneFile, cMainWindowSec / 10, 3 * cMainWindowSec);
    lists->UpdateLists(true, true);
    wavemixertest::SetOneToOneRouting(*Mixer);
    Transport->IdleAction(nullptr, GlobalGetTickCount());
    Mixer->ForceStreamsUpdate(false);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Readers && Readers->FindReader(tone->CommandGUID()); }, 10000));
    Readers->FindReader(tone->CommandGUID())->GraphReadyEvent().Wait(30000);

    // Stopped: waveplayer A's master meter shows, empty.
    FeedLevelMeters(control, 0);
    EXPECT_FALSE(master->isHidden());
    EXPECT_FALSE(master->GetViewer(0)->isHidden());
    EXPECT_TRUE(master->GetViewer(1)->isHidden());
    EXPECT_DOUBLE_EQ(master->GetViewer(0)->PeakLevel(0), 0.0);

    Window->Transport()->Action_Playback_Start->trigger();
    ASSERT_EQ(Transport->Status(), msPlaying);
    TFrame_AudioSamplePeakDataViewer* masterA = master->GetViewer(0);
    TFrame_AudioSamplePeakDataViewer* trackA = track->MultiAudioSamplePeakDataViewer()->GetViewer(0);
    const bool moved = zeltest::WaitUntil(
        [&] {
            Transport->IdleAction(nullptr, GlobalGetTickCount());
            FeedLevelMeters(control, Mixer->GetPlayPosition());
            return masterA->PeakLevel(0) > 0.5 && trackA->PeakLevel(0) > 0.5 && trackA->PeakLevel(1) > 0.5;
        },
        15000);
    ASSERT_TRUE(moved) << "master " << masterA->PeakLevel(0) << " track " << trackA->PeakLevel(0);
    EXPECT_EQ(masterA->Channels(), 2);
    EXPECT_LT(masterA->PeakLevel(0), 0.95);
    EXPECT_FALSE(track->MultiAudioSamplePeakDataViewer()->isHidden());

    // The bumper while the tone plays: the bar of level about 0.8 in the
    // normal area's teal from the left, the panel's colour near the right end.
    zeltest::RunEventsFor(30);
    const QImage bumper = control->ScrollBarLeftBumper()->grab().toImage();
    ASSERT_TRUE(bumper.save(zeltest::screenshotPath(QStringLiteral("timeline_bumper_meter"))));
    const QPoint panel = masterA->Panel_DataView->mapTo(control->ScrollBarLeftBumper(), QPoint(0, 0));
    const int w = masterA->Panel_DataView->width();
    const int h = masterA->Panel_DataView->height();
    ASSERT_GT(w, 40);
    EXPECT_EQ(bumper.pixelColor(panel.x() + w / 5, panel.y() + h / 4), QColor(0, 128, 128));
    EXPECT_NE(bumper.pixelColor(panel.x() + w - 2, panel.y() + h / 4), QColor(0, 128, 128));

    Window->Transport()->Action_Playback_Stop->trigger();
    ASSERT_NE(Transport->Status(), msPlaying);
    // The full range falls in a second: both meters reach zero.
    const bool fell = zeltest::WaitUntil(
        [&] {
            FeedLevelMeters(control, Mixer->GetPlayPosition());
            return masterA->PeakLevel(0) == 0.0 && trackA->PeakLevel(0) == 0.0;
        },
        5000);
    EXPECT_TRUE(fell) << "master " << masterA->PeakLevel(0) << " track " << trackA->PeakLevel(0);
    // The peak-hold mark held the level the tone reached.
    EXPECT_GT(masterA->AllTimeMaxLevel(0), 0.5);
    ASSERT_TRUE(Window->Close_ActiveSheet());
}

// A project that switches the device data on (48 kHz stereo, 16 bits) played
// with the play action: nothing is queued, so the lowest bit of every left
// sample that reaches the output is 0, while the right samples keep theirs.
TEST_F(WaveMainWindowPlayback, EncodingOnClearsTheLowestLeftBitsOfWhatIsPlayed) {
    zeltest::LogCapture log;
    const int rate = cMainWindowDiskRate;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> noise(-0.8, 0.8);
    ASSERT_TRUE(
        readertest::WriteWav(Dir.filePath("noise.wav"), rate, 2, rate, [&](int64_t, int) { return noise(random); }));
    const QString fileName = Dir.filePath(QStringLiteral("lastbit.ZEL_Project_mirevo_zuzezuvo"));
    ASSERT_TRUE(wavemixertest::WriteWaveTrackProject(fileName, [&](TSectionItemDatei& file) {
        file.WriteInteger(QStringLiteral("WaveMixer"), QStringLiteral("SampleRate"), rate);
        file.WriteInteger(QStringLiteral("WaveMixer"), QStringLiteral("Channels"), 2);
        file.WriteInteger(QStringLiteral("WaveMixer"), QStringLiteral("BitsPerSampleFormat"), abps16bitInt);
        file.WriteBoolean(QStringLiteral("WaveMixer"), QStringLiteral("EncodeToLastBitEnabled"), true);
    }));
    ASSERT_NE(Window->Sheet_Open(fileName, true), nullptr);
    TMehrSpurControl* control = Window->ActiveMehrSpurControl();
    ASSERT_TRUE(control && Mixer);
    ASSERT_TRUE(Mixer->EncodeToLastBitEnabled());
    ASSERT_EQ(Mixer->SampleRate(), rate);
    for (int a = 0; a < TWaveMixer::AddressCount; ++a) Mixer->SetMutedForAddress(a, false);
    wavemixertest::SetOneToOneRouting(*Mixer);
    TCommandListmanager* lists = control->MehrSpurProjektPtr()->CommandListManager();
    TWaveReferenceCommand* burst = nullptr;
    {
        wavemixertest::TExclusivePlaybackAccess editing;
        ASSERT_TRUE(editing);
        burst = wavemixertest::NewPlacedWaveReference(lists, 0, Dir.filePath("noise.wav"), 0, cMainWindowSec);
        lists->UpdateLists(true, true);
    }
    Transport->IdleAction(nullptr, GlobalGetTickCount());
    Mixer->ForceStreamsUpdate(false);
    ASSERT_TRUE(zeltest::WaitUntil([&] { return Readers && Readers->FindReader(burst->CommandGUID()); }, 10000))
        << log.Texts().join('\n').toStdString();
    Readers->FindReader(burst->CommandGUID())->GraphReadyEvent().Wait(30000);

    Window->Transport()->Action_Playback_Start->trigger();
    ASSERT_EQ(Transport->Status(), msPlaying);
    ASSERT_TRUE(zeltest::WaitUntil(
        [&] {
            Transport->IdleAction(nullptr, GlobalGetTickCount());
            return Mixer->GetPlayPosition() > cMainWindowSec + cMainWindowSec / 5;
        },
        15000));
    Window->Transport()->Action_Playback_Stop->trigger();
    setenv("SDL_DISKAUDIOFILE", Dir.filePath("after.raw").toLocal8Bit().constData(), 1);
    Window.reset();
    Transport.reset();  // closing the device finishes the file

    QFile out(Output);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    int heard = 0, leftOnes = 0, rightOnes = 0;
    for (qsizetype i = 0; i + 8 <= bytes.size(); i += 8) {
        float l = 0, r = 0;
        std::memcpy(&l, bytes.constData() + i, 4);
        std::memcpy(&r, bytes.constData() + i + 4, 4);
        if (l != 0.0f) ++heard;
        leftOnes += int(std::lround(double(l) * 32768.0)) & 1;
        rightOnes += int(std::lround(double(r) * 32768.0)) & 1;
    }
    EXPECT_GT(heard, rate / 2) << "the noise was not played\n" << log.Texts().join('\n').toStdString();
    EXPECT_EQ(leftOnes, 0);
    EXPECT_GT(rightOnes, rate / 8);
}
