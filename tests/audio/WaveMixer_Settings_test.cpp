// Wave mixer settings: limits of the routing setters, the project section,
// the format texts and conversions, refused settings writes and block sizes.

#include "WaveMixerTestSupport.h"

#include "project/Datei_SectionItem.h"

#include <QFile>

#include <thread>

using namespace wavemixertest;

namespace {

class WaveMixerSettings : public WaveMixerFixture {};

}  // namespace

TEST_F(WaveMixerSettings, RoutingSettersClampAndIgnoreOutOfRange) {
    EXPECT_TRUE(Mixer->MutedForAddress(8));
    EXPECT_EQ(Mixer->NameForAddress(-1), QStringLiteral("Wave-track"));
    Mixer->SetWavePlayerNrForAddress(3, 7);
    EXPECT_EQ(Mixer->WavePlayerNrForAddress(3), 3);
    Mixer->SetVolumeForAddress(0, 5000);
    EXPECT_EQ(Mixer->VolumeForAddress(0), 2048);
    Mixer->SetBalanceForAddress(0, -250);
    EXPECT_EQ(Mixer->BalanceForAddress(0), -100);
    Mixer->SetMainVolume(4000);
    EXPECT_EQ(Mixer->MainVolume(), 3072);
    Mixer->SetMutedForAddress(9, false);  // ignored
    EXPECT_TRUE(Mixer->MutedForAddress(9));
    EXPECT_EQ(Mixer->VolumeFactorForWavePlayerNr(4), 0.0);
    EXPECT_EQ(Mixer->WavePlayer(4), nullptr);

    // Player A of the main mixer always plays.
    Mixer->SetVolumeFactorForWavePlayerNr(0, 0.0);
    EXPECT_EQ(Mixer->VolumeFactorForWavePlayerNr(0), 1.0);
    Mixer->SetVolumeFactorForWavePlayerNr(2, 0.5);
    EXPECT_EQ(Mixer->VolumeFactorForWavePlayerNr(2), 0.5);

    Mixer->SetDevIDForWavePlayerNr(0, -1);
    EXPECT_EQ(Mixer->WavePlayer(0)->DevID(), 0);
    Mixer->SetDevIDForWavePlayerNr(9, 2);  // acts on player D
    EXPECT_EQ(Mixer->WavePlayer(3)->DevID(), 2);
    EXPECT_EQ(Mixer->WavePlayer(3)->DevNAME(), QString());
}

TEST_F(WaveMixerSettings, TextsAndConversions) {
    EXPECT_EQ(Mixer->GetCurrentOutputFormatDescription(), QStringLiteral("2c 44.1kHz i16"));
    Mixer->SetChannels(6);
    Mixer->SetSampleRate(48000);
    Mixer->SetBitsPerSampleFormat(abps32bitFloat);
    EXPECT_EQ(Mixer->GetCurrentOutputFormatDescription(), QStringLiteral("6c 48kHz f32"));
    EXPECT_EQ(Mixer->WaveFormatExMixBuff().Format.nBlockAlign, 24);
    EXPECT_EQ(Mixer->WaveFormatExMixBuff().Format.nChannels, 6);

    EXPECT_EQ(Mixer->ChannelDescription(5, false), QStringLiteral("[5] Rear-Right"));
    Mixer->SetChannels(8);
    EXPECT_EQ(Mixer->ChannelDescription(5, false), QStringLiteral("[5] Side-Right"));
    EXPECT_EQ(Mixer->ChannelDescription(7, false), QStringLiteral("[7] Read-Right"));
    EXPECT_EQ(Mixer->ChannelDescription(12, true), QStringLiteral("[12] Channel 12"));
    EXPECT_EQ(Mixer->GetCurrentOutputChannelMixModeDescription(), QStringLiteral("1:1"));

    EXPECT_EQ(Mixer->SampleToPosition(48000, 48000), 10000000);
    EXPECT_EQ(Mixer->PositionToSample(5000000, 44100), 22050);
    EXPECT_DOUBLE_EQ(Mixer->SampleToPositionF(1, 48000), 10000000.0 / 48000);
}

TEST_F(WaveMixerSettings, ChannelDownMixKeepsTheFirstChannelsInPlace) {
    Mixer->SetChannels(6);
    std::vector<int16_t> frames(6 * 3);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<int16_t>(i);
    EXPECT_EQ(Mixer->ChannelDownMix(2, 3, frames.data(), frames.data()), 3 * 4);
    EXPECT_EQ(std::vector<int16_t>(frames.begin(), frames.begin() + 6), std::vector<int16_t>({0, 1, 6, 7, 12, 13}));
    const FAudioWaveFormatExtensible f = Mixer->ChannelDownMixWaveFormatEx(2);
    EXPECT_EQ(f.Format.nChannels, 2);
    EXPECT_EQ(f.Format.nBlockAlign, 4);
    EXPECT_EQ(f.Format.nAvgBytesPerSec, 44100u * 4);
    // More channels than the frames hold: nothing is read past a frame.
    EXPECT_EQ(Mixer->ChannelDownMix(7, 3, frames.data(), frames.data()), 0);
}

TEST_F(WaveMixerSettings, ProjectSectionRoundTripAndDefaults) {
    const QString file = DataRoot.filePath(QStringLiteral("mixer.txt"));
    Mixer->SetNameForAddress(2, QStringLiteral("Drums"));
    Mixer->SetVolumeForAddress(2, 700);
    Mixer->SetMutedForAddress(2, false);
    Mixer->SetVolumeFactorForWavePlayerNr(1, 0.25);
    Mixer->SetMainVolume(900);
    const TWaveMixerSettings saved = Mixer->GetSettings();
    {
        TSectionItemDatei f;
        f.SetDateiName(file);
        ASSERT_TRUE(f.PrepareWriting());
        Mixer->SaveValues(f);
        f.WriteString(QStringLiteral("Other"), QStringLiteral("x"), QStringLiteral("y"));
        ASSERT_TRUE(f.ResetMode());
    }
    // A fresh mixer has every address muted; a section without the item
    // leaves the address unmuted.
    EXPECT_TRUE(TWaveMixerSettings().TrackData[5].Muted);
    Mixer->SetSettings(TWaveMixerSettings());
    TSectionItemDatei f;
    f.SetDateiName(file);
    ASSERT_TRUE(f.PrepareReading());
    Mixer->LoadValues(f);
    // Blocks given in ms define their size in bytes when loaded: 500 ms at
    // 44.1 kHz, 16-bit stereo.
    EXPECT_EQ(Mixer->BlockSize(), 88200);
    TWaveMixerSettings expected = saved;
    expected.BlockSize = 88200;
    EXPECT_EQ(Mixer->GetSettings(), expected);
    EXPECT_TRUE(Mixer->Online());

    // Missing items: the defaults of the section.
    const QString empty = DataRoot.filePath(QStringLiteral("empty.txt"));
    {
        TSectionItemDatei w;
        w.SetDateiName(empty);
        ASSERT_TRUE(w.PrepareWriting());
        w.WriteInteger(QStringLiteral("WaveMixer"), QStringLiteral("Channels"), 2);
        ASSERT_TRUE(w.ResetMode());
    }
    TSectionItemDatei r;
    r.SetDateiName(empty);
    ASSERT_TRUE(r.PrepareReading());
    Mixer->LoadValues(r);
    EXPECT_FALSE(Mixer->MutedForAddress(5));
    EXPECT_EQ(Mixer->NameForAddress(5), QStringLiteral("Wave-track"));
    EXPECT_EQ(Mixer->VolumeFactorForWavePlayerNr(1), 0.25);  // the current factor stays
    EXPECT_EQ(Mixer->BlockSizeMS(), 500);
}

// A project without the mixer's section (most projects) reads exactly as one
// whose section holds none of the items: every value at its default, the
// players' volume factors kept.
TEST_F(WaveMixerSettings, ProjectWithoutTheSectionReadsAsAnEmptySection) {
    const auto write = [this](const QString& Name, const QString& Section) {
        const QString file = DataRoot.filePath(Name);
        TSectionItemDatei w;
        w.SetDateiName(file);
        EXPECT_TRUE(w.PrepareWriting());
        w.WriteString(Section, QStringLiteral("Unrelated"), QStringLiteral("1"));
        EXPECT_TRUE(w.ResetMode());
        return file;
    };
    const auto loaded = [this](const QString& File) {
        Mixer->SetSettings(TWaveMixerSettings());
        for (int a = 0; a < TWaveMixer::AddressCount; ++a) {
            Mixer->SetNameForAddress(a, QStringLiteral("Kept"));
            Mixer->SetWavePlayerNrForAddress(a, 2);
            Mixer->SetVolumeForAddress(a, 5);
            Mixer->SetBalanceForAddress(a, 7);
            Mixer->SetMutedForAddress(a, true);
        }
        Mixer->SetVolumeFactorForWavePlayerNr(1, 0.5);
        Mixer->SetMainVolume(3);
        Mixer->SetChannels(6);
        TSectionItemDatei r;
        r.SetDateiName(File);
        EXPECT_TRUE(r.PrepareReading());
        Mixer->LoadValues(r);
        return Mixer->GetSettings();
    };
    const TWaveMixerSettings empty = loaded(write(QStringLiteral("empty.txt"), QStringLiteral("WaveMixer")));
    const TWaveMixerSettings none = loaded(write(QStringLiteral("none.txt"), QStringLiteral("Other")));
    EXPECT_EQ(none, empty);
    EXPECT_EQ(Mixer->NameForAddress(7), QStringLiteral("Wave-track"));
    EXPECT_FALSE(Mixer->MutedForAddress(7));
    EXPECT_EQ(Mixer->VolumeForAddress(7), 1024);
    EXPECT_EQ(Mixer->Channels(), 2);
    EXPECT_EQ(Mixer->VolumeFactorForWavePlayerNr(1), 0.5);
    EXPECT_TRUE(Mixer->Online());
}

TEST_F(WaveMixerSettings, GlobalKeysCarryRoutingToTheNextStart) {
    TQMX_AudioChannelMixerFactors m;
    TXAudio2Manager::AudioChannelMixerFactors_Make_Downmix_Stereo(&m);
    m.Factor[3][1] = 0.125f;
    Mixer->SetAudioChannelMixerFactors_User(2, m);
    Mixer->SetAudioChannelModeForWavePlayerNr(1, acmmDownmixStereo);
    Mixer->SetDevNAMEForWavePlayerNr(3, QStringLiteral("Hall speakers"));
    Owned.reset();  // the main mixer writes the keys when it is destroyed
    GlobalMediaManager = nullptr;
    Owned = std::make_unique<TGlobalMediaManager>(false);
    GlobalMediaManager = Owned.get();
    EXPECT_EQ(Mixer->AudioChannelModeForWavePlayerNr(1), acmmDownmixStereo);
    EXPECT_EQ(Mixer->AudioChannelMixerFactors_User(2).Factor[3][1], 0.125f);
    EXPECT_EQ(Mixer->AudioChannelMixerFactors_User(2).Factor[0][0], m.Factor[0][0]);
    EXPECT_EQ(Mixer->DevNAMEForWavePlayerNr(3), QStringLiteral("Hall speakers"));
    // Player A without a stored name takes the default device.
    EXPECT_FALSE(Mixer->DevNAMEForWavePlayerNr(0).isEmpty());
    Mixer->SetAudioChannelModeForWavePlayerNr(1, acmmOneToOne);
}

// A settings write while the engine is busy (its re-initialisation holds the
// lock) is kept, reported once, and applied by the next idle pass.
TEST_F(WaveMixerSettings, RefusedEngineLockKeepsTheSettingsForTheIdlePass) {
    TWaveMixerSettings wanted = Mixer->GetSettings();
    wanted.MainVolume = 512;
    wanted.TrackData[1].TrackName = QStringLiteral("Voice");

    std::atomic<bool> holding{false}, release{false};
    std::thread writer([&] {
        Engine->EnterForWriting(-1);
        holding.store(true);
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Engine->LeaveFromWriting();
    });
    while (!holding.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Mixer->SetSettings(wanted);
    wanted.MainVolume = 600;  // a second write while still busy replaces the first
    Mixer->SetSettings(wanted);
    EXPECT_TRUE(Mixer->SettingsPending());
    EXPECT_EQ(Mixer->MainVolume(), 1024);
    EXPECT_EQ(zeltest::LogCapture::Texts().count(
                  QStringLiteral("WaveMixer.Settings: audio engine busy, settings are applied when it is free")),
              1);
    Mixer->IdleAction(0);  // still busy: nothing lost
    EXPECT_TRUE(Mixer->SettingsPending());

    release.store(true);
    writer.join();
    Mixer->IdleAction(0);
    EXPECT_FALSE(Mixer->SettingsPending());
    EXPECT_EQ(Mixer->MainVolume(), 600);
    EXPECT_EQ(Mixer->NameForAddress(1), QStringLiteral("Voice"));
}

// Block sizes in bytes stay whole frames: after the players' limits and
// after a format change.
TEST_F(WaveMixerSettings, BlockSizesAreWholeFrames) {
    Mixer->SetBlockSizeMS(-1);
    ASSERT_EQ(Mixer->BlockSizeMS(), 0);
    struct TCase {
        int Channels;
        TQMX_AudioBitsPerSampleFormat Format;
        int Bytes;
    } cases[] = {{9, abps24bitInt, 4800},  {3, abps24bitInt, 4801},     {7, abps16bitInt, 100000},
                 {2, abps16bitInt, 44101}, {9, abps24bitInt, 99999999}, {5, abps32bitFloat, 1}};
    for (const TCase& c : cases) {
        Mixer->SetChannels(c.Channels);
        Mixer->SetBitsPerSampleFormat(c.Format);
        Mixer->SetBlockSize(c.Bytes);
        const int align = Mixer->WaveFormatEx().Format.nBlockAlign;
        SCOPED_TRACE(testing::Message() << c.Channels << " channels, " << align << " bytes a frame, " << c.Bytes);
        EXPECT_EQ(Mixer->BlockSize() % align, 0);
        EXPECT_EQ(Mixer->WavePlayer(0)->BlockSize(), Mixer->BlockSize());
        EXPECT_GE(Mixer->BlockSize(), 4800);
        EXPECT_LE(Mixer->BlockSize(), 8000000);
    }
    // A format change re-cuts a size given in bytes.
    Mixer->SetChannels(2);
    Mixer->SetBitsPerSampleFormat(abps16bitInt);
    Mixer->SetBlockSize(4800);
    Mixer->SetChannels(9);
    Mixer->SetBitsPerSampleFormat(abps24bitInt);
    EXPECT_EQ(Mixer->BlockSize() % 27, 0);
}
