// Cost of the wave mixer's block fill: 4 waveplayers x 16 streams at 48 kHz
// stereo, 32-bit float output, 100 ms blocks, on one core. Next to it, in the
// same run, a plain loop that sums the same 16 buffers per player into a
// double accumulator and writes floats: the bound the fill is judged by.
// Prints the real-time factor (block time / time to fill all four blocks)
// and the ratio of the fill to the plain loop.
#include "BenchProjectTab.h"
#include "audio/WaveMixer.h"
#include "audio/XAudio2_Manager.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "project/MehrSpurProjekt.h"
#include "services/AudioServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/ProjektSettings.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sets up the transport, engine and mixer the program uses, but feeds them synthetic streams held
// in memory, so no decoding enters the timing. The world object installs its factories in the
// global services, creates the manager and keeps raw pointers to what the factories made. Both
// benchmarks reach that world through a global pointer, which has to be set before the benchmarks
// run, and share its output block. The reporter collects the time of each run, from which main
// works out the summary.
constexpr int cPlayers = 4;
constexpr int cStreams = 16;
constexpr int cSampleRate = 48000;
constexpr int cChannels = 2;
constexpr int cBlockMS = 100;
// 48000 * 100 / 1000 = 4800 frames, so a stereo block holds 9600 values.
constexpr int cFrames = cSampleRate * cBlockMS / 1000;

// One decoded source: a fixed buffer of interleaved doubles it adds into the
// mix buffer, as a stream reader does.
class TBenchReader : public IWaveMixerStreamReader {
public:
    explicit TBenchReader(int Seed) : Data(static_cast<size_t>(cFrames) * cChannels) {
        // The seed gives each stream its own frequency. At an amplitude of 0.01, sixteen streams
        // sum to at most 0.16, well inside the float range of -1 to 1.
        for (size_t i = 0; i < Data.size(); ++i) Data[i] = 0.01 * std::sin(0.001 * static_cast<double>(i) * (Seed + 1));
    }
    TWaveMixerStreamTrack TrackType() const override { return wmstNone; }
    int Address() const override { return 0; }
    double GetAudioMasterVolumeForWavePlayerNr(int) const override { return 1.0; }
    void Request_ReadSamplesAndMixIntoBuffer(int, int64_t, int64_t, const FAudioWaveFormatExtensible&, int64_t,
                                             TAudioEvent&, double, double) override {}
    void UnRequest(int) override {}
    // All of a reader's work happens here, since the request before it does nothing. It adds to
    // what the buffer holds, so streams accumulate, and it reports every frame as delivered.
    // NumSamples must not exceed cFrames, or the read runs past Data.
    int WaitFor_ReadSamplesAndMixIntoBuffer(int, const TMixFrames& MixBuff, double, double,
                                            const FAudioWaveFormatExtensible&, int NumSamples, double MainVolume,
                                            int64_t, TAudioEvent&, TWavePeakDataSet*, uint32_t) override {
        const double* in = Data.data();
        if (MixBuff.Stride == cChannels) {
            // Frames packed as its own: one run of values.
            double* out = MixBuff.Data;
            for (size_t i = 0; i < static_cast<size_t>(NumSamples) * cChannels; ++i) out[i] += in[i] * MainVolume;
        } else {
            // With another stride the target is looked up per frame, while the source stays packed
            // and moves on by two values. Further channels of a wider frame are left untouched.
            for (int f = 0; f < NumSamples; ++f, in += cChannels) {
                double* out = MixBuff.Frame(f);
                for (int c = 0; c < cChannels; ++c) out[c] += in[c] * MainVolume;
            }
        }
        return NumSamples;
    }
    bool LastReadSamplesAndMixIntoBufferFailed(int) const override { return false; }

    std::vector<double> Data;
};

class TBenchReaders : public IWaveMixerStreamReaderManager {
public:
    std::vector<std::unique_ptr<TBenchReader>> Readers;
    bool LockStreams(int64_t) override { return true; }
    void UnlockStreams() override {}
    int StreamCount() const override { return static_cast<int>(Readers.size()); }
    // The pointer is borrowed, the manager keeps ownership. Index has to be below StreamCount().
    IWaveMixerStreamReader* GetStream(int Index) override { return Readers[static_cast<size_t>(Index)].get(); }
    void UnloadAllStreams(bool) override {}
    void CheckUpdateStreamTimeAndRemoveNonNeededStreams(int64_t, int, int) override {}
};

struct TBenchWorld {
    TBenchWorld() {
        CreateGlobalSyncThreadAccessManager();
        TAudioServices services = AudioServices();
        // The raw pointer is taken before the move. It lets the plain loop read the very buffers
        // the mixer sums.
        services.CreateStreamReaderManager = [this](TWaveMixer&) {
            auto m = std::make_unique<TBenchReaders>();
            for (int s = 0; s < cStreams; ++s) m->Readers.push_back(std::make_unique<TBenchReader>(s));
            Readers = m.get();
            return std::unique_ptr<IWaveMixerStreamReaderManager>(std::move(m));
        };
        SetAudioServices(services);
        TGlobalMediaEngineServices f;
        f.AudioEngine = [this]() -> std::unique_ptr<IAudioEngine> {
            auto e = std::make_unique<TXAudio2Manager>();
            Engine = e.get();
            return e;
        };
        // Uses the Engine member in place of the parameter, because it has the concrete type. The
        // engine factory therefore has to run before this one.
        f.WaveMixer = [this](IAudioEngine*) -> std::unique_ptr<IWaveMixer> {
            auto m = std::make_unique<TWaveMixer>(Engine);
            Mixer = m.get();
            return m;
        };
        SetGlobalMediaEngineServices(f);
        // The factories must be installed by now. Mixer, dereferenced below, is set only once the
        // mixer factory has run.
        Manager = std::make_unique<TGlobalMediaManager>(false);
        GlobalMediaManager = Manager.get();
        Tab.Settings->SetMehrSpurControl(&Tab);
        Manager->AssignMehrSpurControl(&Tab);

        Mixer->SetSampleRate(cSampleRate);
        Mixer->SetChannels(cChannels);
        Mixer->SetBitsPerSampleFormat(abps32bitFloat);
        Mixer->SetBlockSizeMS(cBlockMS);
        for (int p = 0; p < cPlayers; ++p) Mixer->SetVolumeFactorForWavePlayerNr(p, 1.0);
        // Sized after the format is set. The plain loop writes 4800 * 2 floats, 38400 bytes, into
        // the same block.
        Block.resize(static_cast<size_t>(Mixer->BlockSize()));
    }
    ~TBenchWorld() {
        // The manager goes first, then the factories are cleared, as they capture this and must
        // not be called after the world is gone.
        Manager.reset();
        GlobalMediaManager = nullptr;
        SetGlobalMediaEngineServices({});
        {
            TAudioServices audio = AudioServices();
            audio.CreateStreamReaderManager = nullptr;
            audio.UpdateStreams = nullptr;
            SetAudioServices(audio);
        }
    }

    TBenchProjectTab Tab;
    TXAudio2Manager* Engine = nullptr;
    TWaveMixer* Mixer = nullptr;
    TBenchReaders* Readers = nullptr;
    std::unique_ptr<TGlobalMediaManager> Manager;
    std::vector<uint8_t> Block;
};

// Benchmark functions receive only their State, so the world reaches them through this pointer. It
// owns nothing.
TBenchWorld* World = nullptr;

void BM_WaveMixerFill(benchmark::State& State) {
    TBenchWorld& w = *World;
    // Each player's own fill, as its worker thread calls it.
    std::vector<TFillWaveDataBlockEvent> fills;
    for (int p = 0; p < cPlayers; ++p) fills.push_back(w.Mixer->WavePlayer(p)->FillWaveDataBlockProc());
    // The players are filled one after another on the same thread, so one block can serve them
    // all, each overwriting the last.
    const TWaveBlockRequest request{.Data = w.Block.data(), .Size = static_cast<int>(w.Block.size())};
    for (auto _ : State) {
        for (int p = 0; p < cPlayers; ++p)
            if (fills[size_t(p)](request).Frames != cFrames) State.SkipWithError("unexpected block length");
        // Keeps the optimizer from dropping writes to a block that nobody reads.
        benchmark::DoNotOptimize(w.Block.data());
        benchmark::ClobberMemory();
    }
}

// The bound: the same sums and float conversion without anything else.
void BM_PlainSummingLoop(benchmark::State& State) {
    TBenchWorld& w = *World;
    std::vector<double> acc(static_cast<size_t>(cFrames) * cChannels);
    auto* out = reinterpret_cast<float*>(w.Block.data());
    for (auto _ : State) {
        for (int p = 0; p < cPlayers; ++p) {
            // Each player starts from silence, otherwise the sums would carry over from one player
            // to the next.
            std::fill(acc.begin(), acc.end(), 0.0);
            for (const auto& r : w.Readers->Readers) {
                const double* in = r->Data.data();
                for (size_t i = 0; i < acc.size(); ++i) acc[i] += in[i];
            }
            for (size_t i = 0; i < acc.size(); ++i) out[i] = static_cast<float>(acc[i]);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}

// The unit is tied to the reporter, which multiplies by 1000 to get nanoseconds. Change both
// together.
BENCHMARK(BM_WaveMixerFill)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_PlainSummingLoop)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// Keeps the time per iteration of every run next to the console output.
class TRecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& Runs) override {
        // A repeated name overwrites the earlier figure. A run of 250 us is stored as 250000.
        for (const Run& r : Runs)
            if (r.iterations > 0) NsPerIteration[r.benchmark_name()] = r.GetAdjustedRealTime() * 1000.0;
        ConsoleReporter::ReportRuns(Runs);
    }
    std::map<std::string, double> NsPerIteration;  // kMicrosecond runs, turned into ns
    // The figure of the run whose name starts with Name ("BM_X/min_time:...").
    double Of(const std::string& Name) const {
        for (const auto& [name, ns] : NsPerIteration)
            if (name.rfind(Name, 0) == 0) return ns;
        // Zero means no such run, for instance when a filter left it out. main then prints no
        // summary.
        return 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The final 0 keeps a driver already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QTemporaryDir root;
    qputenv("MIREVO_DATA_ROOT", root.path().toUtf8());
    QCoreApplication app(argc, argv);
    // Takes the library's own flags out of argv, and must come before the benchmarks run.
    benchmark::Initialize(&argc, argv);
    // Declared after root and app, so it is destroyed before them.
    TBenchWorld world;
    World = &world;
    TRecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    World = nullptr;
    const double fill = reporter.Of("BM_WaveMixerFill");
    const double plain = reporter.Of("BM_PlainSummingLoop");
    if (fill > 0 && plain > 0) {
        // The block lasts 1e8 ns, and all four players must be filled within it. A fill of 400000
        // ns gives a factor of 250 and 100 us per block.
        const double blockNs = cBlockMS * 1e6;
        std::printf("\n%d players x %d streams, %d Hz, %d channels, f32, %d ms blocks (%d frames)\n", cPlayers,
                    cStreams, cSampleRate, cChannels, cBlockMS, cFrames);
        std::printf("fill of 4 blocks            %10.1f us   real-time factor %.1f (one core)\n", fill / 1000,
                    blockNs / fill);
        std::printf("time per block              %10.1f us   plain summing loop %.1f us   ratio %.2f (goal <= 1.2)\n",
                    fill / cPlayers / 1000, plain / cPlayers / 1000, fill / plain);
    }
    return 0;
}
