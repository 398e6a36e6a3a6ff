// The block fill: mixing stand-in readers into player A's block, conversion,
// routing, silence and cancelling, and the unload-all protocol.

#include "WaveMixerTestSupport.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

using namespace wavemixertest;

namespace {

class WaveMixerFill : public WaveMixerFixture {
protected:
    TStandInReader& AddReader(std::vector<double> Value, TWaveMixerStreamTrack Track = wmstNone, int Address = 0) {
        auto r = std::make_unique<TStandInReader>();
        r->Value = std::move(Value);
        r->Track = Track;
        r->Addr = Address;
        Streams->Readers.push_back(r.get());
        FReaders.push_back(std::move(r));
        return *FReaders.back();
    }

private:
    std::vector<std::unique_ptr<TStandInReader>> FReaders;
};

}  // namespace

TEST_F(WaveMixerFill, MixesReadersIntoWholeFramesOfPlayerA) {
    TStandInReader& first = AddReader({0.25, -0.125});
    AddReader({0.25, 0.0});
    bool ok = false;
    const auto block = Fill(100001, &ok);  // Sender none: player A, as the exports call it
    EXPECT_TRUE(ok);
    EXPECT_EQ(LastBytes, 100000);
    EXPECT_EQ(LastSamples, 25000);
    EXPECT_EQ(Sample16(block, 0), 16384);
    EXPECT_EQ(Sample16(block, 1), -4096);
    EXPECT_EQ(Sample16(block, 49999), -4096);
    EXPECT_EQ(block[100000], 0x55);  // the cut-off byte is not written
    EXPECT_TRUE(Mixer->FillWaveDataSuccessfull(0));
    // The readers were asked for the block's span; the next block follows on.
    EXPECT_EQ(first.LastTo - first.LastFrom, 5668934);  // 25000 frames at 44.1 kHz
    const int64_t end = first.LastTo;
    Fill(400);
    EXPECT_EQ(first.LastFrom, end);
}

TEST_F(WaveMixerFill, IntegerOutputIsLimitedNotWrapped) {
    AddReader({1.5, -1.5});
    auto block = Fill(400);
    EXPECT_EQ(Sample16(block, 0), 32767);
    EXPECT_EQ(Sample16(block, 1), -32767);

    Mixer->SetBitsPerSampleFormat(abps24bitInt);
    block = Fill(600);
    EXPECT_EQ(LastSamples, 100);  // 3 bytes a sample
    EXPECT_EQ(Sample24(block, 0), 8388607);
    EXPECT_EQ(Sample24(block, 1), -8388607);

    Mixer->SetBitsPerSampleFormat(abps32bitFloat);
    block = Fill(800);
    float f[2];
    std::memcpy(f, block.data(), sizeof f);
    EXPECT_FLOAT_EQ(f[0], 1.5f);  // float output is written unlimited
    EXPECT_FLOAT_EQ(f[1], -1.5f);
}

TEST_F(WaveMixerFill, ChannelModesAndVolumes) {
    Mixer->SetChannels(6);
    AddReader({0.1, 0.2, 0.3, 0.05, 0.0, 0.0});
    TQMX_AudioChannelMixerFactors downmix;
    TXAudio2Manager::AudioChannelMixerFactors_Make_Downmix_Stereo(&downmix);

    Mixer->SetAudioChannelModeForWavePlayerNr(0, acmmDownmixStereo);
    auto block = Fill(12 * 10);
    for (int o = 0; o < 6; ++o) {
        double expect = 0;
        const double in[6] = {0.1, 0.2, 0.3, 0.05, 0, 0};
        for (int i = 0; i < 6; ++i) expect += in[i] * downmix.Factor[i][o];
        EXPECT_EQ(Sample16(block, o), static_cast<int16_t>(std::trunc(expect * 32768))) << "output channel " << o;
    }

    // One-to-one ignores the matrix; the player's volume factor and the main
    // volume scale.
    Mixer->SetAudioChannelModeForWavePlayerNr(0, acmmOneToOne);
    Mixer->SetMainVolume(512);
    Mixer->SetVolumeFactorForWavePlayerNr(0, 0.5);
    block = Fill(12 * 10);
    EXPECT_EQ(Sample16(block, 2), static_cast<int16_t>(std::trunc(0.3 * 0.5 * 0.5 * 32768)));
}

// The user matrix is replaced, never edited in place: a block keeps the
// matrix it started with even when the dialog stores a new one meanwhile.
TEST_F(WaveMixerFill, UserMatrixChangesTakeEffectWithTheNextBlock) {
    auto scaled = [](float Gain) {
        TQMX_AudioChannelMixerFactors m;
        TXAudio2Manager::AudioChannelMixerFactors_Make_OneToOne(&m);
        for (auto& row : m.Factor)
            for (float& v : row) v *= Gain;
        return m;
    };
    Mixer->SetAudioChannelMixerFactors_User(0, scaled(0.5f));
    Mixer->SetAudioChannelModeForWavePlayerNr(0, acmmUserMatrix);
    TStandInReader& r = AddReader({0.25, 0.25});
    r.WhileMixing = [&] { Mixer->SetAudioChannelMixerFactors_User(0, scaled(2.0f)); };
    auto block = Fill(40);
    EXPECT_EQ(Sample16(block, 0), 4096);  // 0.25 x 0.5
    r.WhileMixing = nullptr;
    block = Fill(40);
    EXPECT_EQ(Sample16(block, 0), 16384);  // 0.25 x 2
    EXPECT_EQ(Mixer->AudioChannelMixerFactors_User(0).Factor[1][1], 2.0f);
    EXPECT_EQ(Mixer->AudioChannelMixerFactors_User(7).Factor[1][1], 1.0f);  // out of range: one-to-one
}

// The settings dialog edits a user matrix on the main thread while the
// players' threads mix with it: each block is mixed with one whole matrix,
// never with one half written (left and right always carry the same gain).
// Checked under ThreadSanitizer as well.
TEST_F(WaveMixerFill, MatrixEditsWhileMixingNeverMixAHalfWrittenMatrix) {
    auto scaled = [](float Gain) {
        TQMX_AudioChannelMixerFactors m;
        TXAudio2Manager::AudioChannelMixerFactors_Make_OneToOne(&m);
        for (auto& row : m.Factor)
            for (float& v : row) v *= Gain;
        return m;
    };
    const TQMX_AudioChannelMixerFactors half = scaled(0.5f);
    const TQMX_AudioChannelMixerFactors twice = scaled(2.0f);
    Mixer->SetAudioChannelMixerFactors_User(0, half);
    Mixer->SetAudioChannelModeForWavePlayerNr(0, acmmUserMatrix);
    AddReader({0.25, 0.25});
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::atomic<int> torn{0};
    std::thread mixing([&] {
        while (!stop.load()) {
            const auto block = Fill(400);
            for (size_t frame = 0; frame < 100; ++frame) {
                const int16_t left = Sample16(block, frame * 2);
                const int16_t right = Sample16(block, frame * 2 + 1);
                if (left != right || (left != 4096 && left != 16384)) ++torn;
            }
            ++blocks;
        }
    });
    // As the grid writes a cell: read the matrix, change it, store it whole.
    const int64_t until = GlobalGetTickCount() + 10000;
    for (int edit = 0; (edit < 4000 || blocks.load() < 50) && GlobalGetTickCount() < until; ++edit) {
        TQMX_AudioChannelMixerFactors m = Mixer->AudioChannelMixerFactors_User(0);
        const bool up = m.Factor[0][0] < 1.0f;
        m = up ? twice : half;
        Mixer->SetAudioChannelMixerFactors_User(0, m);
    }
    stop.store(true);
    mixing.join();
    EXPECT_GE(blocks.load(), 50);
    EXPECT_EQ(torn.load(), 0);
}

TEST_F(WaveMixerFill, MutedAddressesAreUnrequestedAndBackwardsReversesTheBlock) {
    TStandInReader& muted = AddReader({0.5, 0.5}, wmstWave, 3);
    TStandInReader& open = AddReader({0.0, 0.0}, wmstWave, 4);
    Mixer->SetMutedForAddress(3, true);
    Mixer->SetMutedForAddress(4, false);
    Fill(40);
    EXPECT_EQ(muted.Requests, 0);
    EXPECT_EQ(muted.UnRequests, 1);
    EXPECT_EQ(open.Requests, 1);
    // An object track's audio waits for its object device (none here).
    TStandInReader& object = AddReader({0.5, 0.5}, wmstObject, 1);
    Fill(40);
    EXPECT_EQ(object.UnRequests, 1);

    // Backwards: the span lies before the mix position, the mix position
    // moves back, and the block holds the mixed frames in reverse order.
    open.Value = {0.001, 0.0};
    open.Ramp = true;
    const auto forwards = Fill(40);
    const int64_t from = open.LastFrom, to = open.LastTo;
    const auto backwards = Fill(40, nullptr, true);
    EXPECT_EQ(open.LastFrom, from);
    EXPECT_EQ(open.LastTo, to);
    for (int f = 0; f < 10; ++f) EXPECT_EQ(Sample16(backwards, 2 * f), Sample16(forwards, 2 * (9 - f)));
    EXPECT_GT(Sample16(forwards, 18), Sample16(forwards, 0));
}

// Stereo float output: every frame holds the sum of its readers, forwards and
// in reverse order backwards; the other channel counts take the same sums.
TEST_F(WaveMixerFill, FloatBlocksHoldEveryFrameInEitherDirection) {
    Mixer->SetBitsPerSampleFormat(abps32bitFloat);
    TStandInReader& ramp = AddReader({0.001, -0.002});
    ramp.Ramp = true;
    AddReader({0.25, 0.125});
    const auto frameValue = [](double V, int F, double Plain) { return static_cast<float>(V * 1.0 * (F + 1) + Plain); };
    for (const int channels : {2, 3}) {
        Mixer->SetChannels(channels);
        const int frames = 10;
        const auto forwards = Fill(frames * channels * 4);
        const auto backwards = Fill(frames * channels * 4, nullptr, true);
        std::vector<float> f(size_t(frames * channels)), b(f.size());
        std::memcpy(f.data(), forwards.data(), f.size() * sizeof(float));
        std::memcpy(b.data(), backwards.data(), b.size() * sizeof(float));
        for (int k = 0; k < frames; ++k) {
            EXPECT_EQ(f[size_t(k * channels)], frameValue(0.001, k, 0.25)) << channels << " channels, frame " << k;
            EXPECT_EQ(f[size_t(k * channels + 1)], frameValue(-0.002, k, 0.125))
                << channels << " channels, frame " << k;
            for (int c = 0; c < channels; ++c)
                EXPECT_EQ(b[size_t(k * channels + c)], f[size_t((frames - 1 - k) * channels + c)])
                    << channels << " channels, frame " << k;
        }
    }
}

// Nothing mixed, or a fill that gives up, leaves silence in the block: the
// ring never replays what it held from an earlier round.
TEST_F(WaveMixerFill, AFillThatProducesNothingLeavesSilence) {
    const std::vector<uint8_t> zero(400, 0);
    bool ok = false;
    EXPECT_EQ(Fill(400, &ok), zero);  // no reader contributes
    EXPECT_TRUE(ok);

    AddReader({0.5, 0.5});
    Streams->LockRefused = true;  // the reader list stays busy past the deadline
    EXPECT_EQ(Fill(400, &ok), zero);
    EXPECT_FALSE(ok);
    Streams->LockRefused = false;

    Mixer->NewRequestWaitingEvent()->Set();  // a stop cancels the fill
    EXPECT_EQ(Fill(400, &ok), zero);
    EXPECT_FALSE(ok);
    Mixer->NewRequestWaitingEvent()->Reset();

    Streams->Readers.back() = nullptr;  // a list slot without reader is skipped
    EXPECT_EQ(Fill(400, &ok), zero);
    EXPECT_TRUE(ok);
}

// A player's block fresh from the allocator holds silence already: a fill
// that mixes nothing leaves it as it is, one that mixes writes every frame.
TEST_F(WaveMixerFill, ABlockHoldingSilenceIsWrittenOnlyWhenSomethingIsMixed) {
    const std::vector<uint8_t> untouched(400, 0x55);  // stands for the block's silence
    std::vector<uint8_t> block;
    const auto fill = [&] {
        block = untouched;
        return Mixer->FillWaveDataBlock({.Data = block.data(), .Size = 400, .DataSilent = true}).Complete;
    };
    EXPECT_TRUE(fill());
    EXPECT_EQ(block, untouched);

    Mixer->NewRequestWaitingEvent()->Set();  // a cancelled fill writes nothing either
    EXPECT_FALSE(fill());
    EXPECT_EQ(block, untouched);
    Mixer->NewRequestWaitingEvent()->Reset();

    AddReader({0.25, -0.125});
    EXPECT_TRUE(fill());
    EXPECT_EQ(Sample16(block, 0), 8192);
    EXPECT_EQ(Sample16(block, 1), -4096);
    EXPECT_EQ(Sample16(block, 199), -4096);
}

// A fill mixes for the transport that made its mixer, whatever the program's
// global transport is; each player's own fill mixes that player's block from
// its own position, and gives silence while the mixer mixes offline.
TEST_F(WaveMixerFill, EachPlayersFillMixesItsBlockForItsOwnTransport) {
    TStandInReader& reader = AddReader({0.25, 0.25});
    std::atomic_ref<TGlobalMediaManager*>(GlobalMediaManager).store(nullptr);
    bool ok = false;
    auto block = Fill(40, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Sample16(block, 0), 8192);
    const int64_t playerAAt = reader.LastTo;
    EXPECT_GT(playerAAt, 0);

    Mixer->SetVolumeFactorForWavePlayerNr(2, 1.0);
    const TFillWaveDataBlockEvent playerC = Mixer->WavePlayer(2)->FillWaveDataBlockProc();
    ASSERT_TRUE(static_cast<bool>(playerC));
    block.assign(40, 0x55);
    TWaveBlockResult r = playerC({.Data = block.data(), .Size = 40});
    EXPECT_TRUE(r.Complete);
    EXPECT_EQ(r.Frames, 10);
    EXPECT_EQ(Sample16(block, 0), 8192);
    EXPECT_EQ(reader.LastFrom, 0);  // player C's own position, not player A's
    EXPECT_TRUE(Mixer->FillWaveDataSuccessfull(2));
    Fill(40);
    EXPECT_EQ(reader.LastFrom, playerAAt);

    Mixer->SetOfflineMixing(true);
    block.assign(40, 0x55);
    r = playerC({.Data = block.data(), .Size = 40});
    EXPECT_FALSE(r.Complete);
    EXPECT_EQ(block, std::vector<uint8_t>(40, 0));
    EXPECT_EQ(Sample16(Fill(40, &ok), 0), 8192);  // the offline fill itself mixes
    EXPECT_TRUE(ok);
    Mixer->SetOfflineMixing(false);
    std::atomic_ref<TGlobalMediaManager*>(GlobalMediaManager).store(Manager);
}

TEST_F(WaveMixerFill, FailingReaderMarksTheBlockButKeepsTheOthers) {
    AddReader({0.25, 0.25});
    AddReader({0.0, 0.0}).Fails = true;
    bool ok = true;
    const auto block = Fill(40, &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(Mixer->FillWaveDataSuccessfull(0));
    EXPECT_EQ(Sample16(block, 0), 8192);
}

TEST_F(WaveMixerFill, UnloadAllIsNestedAndParksTheThread) {
    Mixer->UnloadAll_Begin();
    EXPECT_EQ(Streams->Unloads, 1);
    Mixer->UnloadAll_Begin();  // nested: no second unload
    Mixer->UnloadAll_End();
    Mixer->ForceStreamsUpdate(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Streams->Unloads, 1);
    // An end followed at once by the next begin: the thread leaves its
    // park and unloads again, every round.
    for (int round = 0; round < 20; ++round) {
        Mixer->UnloadAll_End();
        Mixer->UnloadAll_Begin();
    }
    EXPECT_EQ(Streams->Unloads, 21);
    Mixer->UnloadAll_End();
}

namespace {

// A source whose every frame and channel differs: values beyond full scale,
// exact zeros and negative zeros among them.
class TPatternReader : public TStandInReader {
public:
    explicit TPatternReader(int Seed) : FSeed(Seed) {}
    int WaitFor_ReadSamplesAndMixIntoBuffer(int, const TMixFrames& MixBuff, double, double,
                                            const FAudioWaveFormatExtensible& Format, int NumSamples, double MainVolume,
                                            int64_t, TAudioEvent&, TWavePeakDataSet*, uint32_t) override {
        for (int f = 0; f < NumSamples; ++f, ++FFrame)
            for (int c = 0; c < Format.Format.nChannels; ++c) MixBuff.Frame(f)[c] += Value(FFrame, c) * MainVolume;
        return NumSamples;
    }

    double Value(int64_t Frame, int Channel) const {
        if ((Frame + Channel) % 11 == 0) return Channel % 2 ? -0.0 : 0.0;
        return 1.3 * std::sin(0.0137 * static_cast<double>(Frame * (FSeed + 2) + Channel * 977)) + 1e-9 * FSeed;
    }

private:
    int FSeed;
    int64_t FFrame = 0;
};

}  // namespace

// Every output format and channel mode, forwards and backwards, in blocks
// whose length is no multiple of the peak raster: each sample is the sum of
// the sources converted on its own, and the level meter's slots hold what
// merging frame by frame stores.
TEST_F(WaveMixerFill, BlocksAndPeaksMatchTheSumsFrameForFrame) {
    struct TCase {
        TQMX_AudioBitsPerSampleFormat Bits;
        int Channels;
        TQMX_AudioChannelMixingMode Mode;
    };
    const TCase cases[] = {{abps32bitFloat, 2, acmmOneToOne},   {abps32bitFloat, 6, acmmOneToOne},
                           {abps32bitFloat, 2, acmmUserMatrix}, {abps32bitFloat, 6, acmmDownmixStereo},
                           {abps16bitInt, 2, acmmOneToOne},     {abps24bitInt, 6, acmmUserMatrix},
                           {abps32bitInt, 2, acmmOneToOne}};
    TQMX_AudioChannelMixerFactors user;
    for (int i = 0; i < cAudioChannelMixerChannels; ++i)
        for (int o = 0; o < cAudioChannelMixerChannels; ++o) user.Factor[i][o] = i == o ? 0.75f : 0.125f * (i - o);
    Mixer->SetAudioChannelMixerFactors_User(0, user);
    Mixer->SetVolumeFactorForWavePlayerNr(0, 0.8);
    Mixer->SetMainVolume(700);
    constexpr int cFrames = 2500;  // 44.1 kHz: 1102.5 frames a slot
    for (const TCase& c : cases) {
        for (const bool backwards : {false, true}) {
            SCOPED_TRACE(testing::Message() << "bits " << c.Bits << ", " << c.Channels << " channels, mode " << c.Mode
                                            << (backwards ? ", backwards" : ""));
            Mixer->SetBitsPerSampleFormat(c.Bits);
            Mixer->SetChannels(c.Channels);
            Mixer->SetAudioChannelModeForWavePlayerNr(0, c.Mode);
            const FAudioWaveFormatExtensible format = Mixer->WaveFormatEx();
            const int align = format.Format.nBlockAlign;
            const int bits = format.Format.wBitsPerSample;
            const bool isFloat = c.Bits == abps32bitFloat;
            TPatternReader first(1), second(5), firstCopy(1), secondCopy(5);
            Streams->Readers = {&first, &second};
            TWavePeakDataSet* peaks = Mixer->WavePlayer(0)->PeakDataPTR();
            peaks->InitReset(true);
            peaks->PeakDataUpdateConfiguration(3, 3 * cFrames, format, true, 40);
            TWavePeakDataSet expectedPeaks;
            expectedPeaks.PeakDataUpdateConfiguration(3, 3 * cFrames, format, true, 40);
            const TQMX_AudioChannelMixerFactors* matrix = c.Mode == acmmUserMatrix ? &user
                                                          : c.Mode == acmmDownmixStereo
                                                              ? Engine->AudioChannelMixerFactors_Downmix_Stereo()
                                                              : nullptr;
            const double volume = static_cast<float>(0.8);
            const double main = 700 / 1024.0;
            int mismatches = 0;
            for (int b = 0; b < 3; ++b) {
                const float start = b / 3.0f, end = (b + 1) / 3.0f;
                std::vector<uint8_t> block(size_t(cFrames * align));
                const TWaveBlockResult r = Mixer->FillWaveDataBlock({.Data = block.data(),
                                                                     .Size = int(block.size()),
                                                                     .StartFactor = start,
                                                                     .EndFactor = end,
                                                                     .Backwards = backwards});
                ASSERT_TRUE(r.Complete);
                ASSERT_EQ(r.Frames, cFrames);
                expectedPeaks.ZeroPeakSampleWorker();
                for (int f = 0; f < cFrames; ++f) {
                    const int64_t source = int64_t(b) * cFrames + (backwards ? cFrames - 1 - f : f);
                    double in[6];
                    for (int i = 0; i < c.Channels; ++i) {
                        in[i] = 0.0;  // the mix buffer starts at positive zero
                        in[i] += firstCopy.Value(source, i) * main;
                        in[i] += secondCopy.Value(source, i) * main;
                    }
                    for (int o = 0; o < c.Channels; ++o) {
                        double v = 0;
                        if (!matrix)
                            v = in[o] * volume;
                        else
                            for (int i = 0; i < c.Channels; ++i) v += in[i] * volume * matrix->Factor[i][o];
                        double& w = expectedPeaks.Data()->PeakSampleWorker.F[o];
                        w = std::max(w, std::fabs(v));
                        const uint8_t* at = block.data() + size_t(f) * align + size_t(o) * (bits / 8);
                        bool same;
                        if (isFloat) {
                            float got;
                            std::memcpy(&got, at, 4);
                            const float expect = static_cast<float>(v);
                            same = std::memcmp(&got, &expect, 4) == 0;
                        } else {
                            const double scale = bits == 16 ? 32768.0 : bits == 24 ? 8388608.0 : 2147483648.0;
                            const int64_t n =
                                static_cast<int64_t>(std::clamp(std::trunc(v * scale), 1 - scale, scale - 1));
                            int64_t got = 0;
                            for (int k = 0; k < bits / 8; ++k) got |= int64_t(at[k]) << (8 * k);
                            if (got & (int64_t(1) << (bits - 1))) got -= int64_t(1) << bits;
                            same = got == n;
                        }
                        if (!same && ++mismatches <= 5)
                            ADD_FAILURE() << "block " << b << " frame " << f << " channel " << o;
                    }
                    expectedPeaks.CheckProcessPeakSample(start, end, f, true);
                }
            }
            EXPECT_EQ(mismatches, 0);
            for (int s = 0; s < expectedPeaks.Data()->PEAK_BUFFERSIZE_Samples; ++s)
                for (int o = 0; o < c.Channels; ++o)
                    EXPECT_EQ(peaks->PeakValues(s).F[o], expectedPeaks.PeakValues(s).F[o])
                        << "slot " << s << " channel " << o;
            EXPECT_GT(expectedPeaks.PeakValues(2).F[0], 0.0);
        }
    }
}
