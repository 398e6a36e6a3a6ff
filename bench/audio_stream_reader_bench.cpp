// Stream readers at work.
//
//   audio_stream_reader_bench mix [seconds]
//     16 readers decoding 48 kHz stereo WAV files, mixed by the wave mixer
//     into waveplayer A's 100 ms blocks as fast as they can be filled. Prints
//     the mixer's real-time factor (audio time / wall time) and the decoding
//     CPU per stream (reader and decoder threads, % of one core per second of
//     audio).
//   audio_stream_reader_bench show [minutes]
//     A show of several references of other rates, channel counts and sample
//     formats (44.1 kHz stereo, 96 kHz 24-bit stereo, 22.05 kHz mono) over a
//     ramp that runs the whole show, mixed at 48 kHz in 500 ms blocks on a
//     test clock (each block is the next 500 ms of the show). Next to it, in
//     the same run, a plain loop decodes and resamples the same files with
//     GStreamer (audioresample at the readers' quality) and sums them. Prints
//     the mixer's CPU share (all threads, per second of show), the plain
//     loop's, their ratio, the worst block time and the drift between the
//     content heard at the end and the transport's position.
//   audio_stream_reader_bench agd <file>
//     Builds the waveform cache (".agd") of the file and prints the seconds
//     it took ("agd build seconds: x"); bench/ratios/audio.sh sets it against
//     decoding the same file to nowhere with gst-launch-1.0.
#include "BenchPrograms.h"
#include "BenchProjectTab.h"
#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/WaveformCache.h"
#include "audio/XAudio2_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "platform/media/PlatformMedia_AudioSink.h"
#include "project/MehrSpurProjekt.h"
#include "services/AudioServices.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/ProjektSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <memory>
#include <vector>

namespace audio_stream_reader_bench {
namespace {

constexpr int cBenchStreams = 16;
constexpr int cBenchRate = 48000;
constexpr int64_t cBenchSec = 10000000;

double cpuSeconds(clockid_t Clock) {
    timespec t{};
    clock_gettime(Clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// 16- or 24-bit PCM of Frames frames; channel c of frame f is Value(f, c).
bool writeShowWav(const QString& Path, int Rate, int Channels, int Bits, int64_t Frames,
                  const std::function<double(int64_t, int)>& Value) {
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    const int bytes = Bits / 8;
    const uint32_t data = uint32_t(Frames * Channels * bytes);
    QByteArray h;
    auto u32 = [&](uint32_t v) { h.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { h.append(reinterpret_cast<const char*>(&v), 2); };
    h.append("RIFF");
    u32(36 + data);
    h.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(uint16_t(Channels));
    u32(uint32_t(Rate));
    u32(uint32_t(Rate * Channels * bytes));
    u16(uint16_t(Channels * bytes));
    u16(uint16_t(Bits));
    h.append("data");
    u32(data);
    f.write(h);
    QByteArray chunk;
    for (int64_t i = 0; i < Frames; ++i) {
        for (int c = 0; c < Channels; ++c) {
            const int32_t v = int32_t(std::lround(std::clamp(Value(i, c), -1.0, 1.0) * ((1 << (Bits - 1)) - 1)));
            chunk.append(reinterpret_cast<const char*>(&v), bytes);
        }
        if (chunk.size() > (1 << 20)) {
            if (f.write(chunk) != chunk.size()) return false;
            chunk.clear();
        }
    }
    return f.write(chunk) == chunk.size();
}

bool writeBenchWav(const QString& Path, int Seconds, int Seed) {
    return writeShowWav(Path, cBenchRate, 2, 16, int64_t(Seconds) * cBenchRate,
                        [Seed](int64_t i, int) { return 3000.0 / 32767.0 * std::sin(0.01 * (Seed + 1) * double(i)); });
}

// The real audio engine, wave mixer and transport with readers of Sources
// (GUIDs 1..n), stereo float at 48 kHz in blocks of BlockMS; Start answers
// once every reader has loaded.
struct TBenchMixRig {
    explicit TBenchMixRig(std::vector<std::unique_ptr<TQMX_StreamingMediaDataObject>>& S) : Sources(S) {}
    TBenchMixRig(const TBenchMixRig&) = delete;
    TBenchMixRig& operator=(const TBenchMixRig&) = delete;
    std::vector<std::unique_ptr<TQMX_StreamingMediaDataObject>>& Sources;
    TQMX_AudioStreamReaderManager* Readers = nullptr;
    TXAudio2Manager* Engine = nullptr;
    TWaveMixer* Mixer = nullptr;
    TBenchProjectTab Tab;
    std::unique_ptr<TGlobalMediaManager> Transport;

    bool Start(int BlockMS) {
        TAudioServices services = AudioServices();
        services.CreateStreamReaderManager = [this](TWaveMixer& M) {
            auto m = std::make_unique<TQMX_AudioStreamReaderManager>(&M);
            Readers = m.get();
            return std::unique_ptr<IWaveMixerStreamReaderManager>(std::move(m));
        };
        services.UpdateStreams = [this](TWaveMixer&, IWaveMixerStreamReaderManager&, int64_t Stamp) {
            for (size_t s = 0; s < Sources.size(); ++s)
                Readers->AddOrForceUpdateStream(true, astNone, 0, int(s) + 1, Sources[s].get(), {}, 0, 0, Stamp);
        };
        SetAudioServices(services);
        TGlobalMediaEngineServices f;
        f.AudioEngine = [this]() -> std::unique_ptr<IAudioEngine> {
            auto e = std::make_unique<TXAudio2Manager>();
            Engine = e.get();
            return e;
        };
        f.WaveMixer = [this](IAudioEngine*) -> std::unique_ptr<IWaveMixer> {
            auto m = std::make_unique<TWaveMixer>(Engine);
            Mixer = m.get();
            return m;
        };
        SetGlobalMediaEngineServices(f);
        Transport = std::make_unique<TGlobalMediaManager>(false);
        GlobalMediaManager = Transport.get();
        Tab.Settings->SetMehrSpurControl(&Tab);
        Transport->AssignMehrSpurControl(&Tab);
        Mixer->SetSampleRate(cBenchRate);
        Mixer->SetChannels(2);
        Mixer->SetBitsPerSampleFormat(abps32bitFloat);
        Mixer->SetBlockSizeMS(BlockMS);
        Mixer->ForceStreamsUpdate(false);
        for (int guid = 1; guid <= int(Sources.size()); ++guid) {
            const int64_t until = GlobalGetTickCount() + 30000;
            while ((!Readers->FindReader(guid) || !Readers->FindReader(guid)->Loaded()) && GlobalGetTickCount() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!Readers->FindReader(guid) || !Readers->FindReader(guid)->Loaded()) {
                std::fprintf(stderr, "reader %d did not load\n", guid);
                return false;
            }
        }
        return true;
    }
    ~TBenchMixRig() {
        GlobalMediaManager = nullptr;
        Transport.reset();
        SetGlobalMediaEngineServices({});
        {
            TAudioServices audio = AudioServices();
            audio.CreateStreamReaderManager = nullptr;
            audio.UpdateStreams = nullptr;
            SetAudioServices(audio);
        }
    }
};

int runMix(double Seconds, const QTemporaryDir& Dir) {
    std::vector<std::unique_ptr<TQMX_StreamingMediaDataObject>> sources;
    const int fileSeconds = int(Seconds) + 2;
    for (int s = 0; s < cBenchStreams; ++s) {
        const QString path = Dir.filePath(QString("s%1.wav").arg(s));
        if (!writeBenchWav(path, fileSeconds, s)) return 1;
        auto m = std::make_unique<TQMX_StreamingMediaDataObject>();
        m->SetSourceType(smstFileNameURL);
        m->SetSourceName(path);
        m->SetAudioSourceIndex(0);
        m->SetVideoSourceIndex(-1);
        m->MediaInformator()->BuildRenderGraph(nullptr, true, false, false, true);
        m->SetStartPos(0);
        m->SetEndPos(fileSeconds * cBenchSec);
        m->SetAudioMasterVolumeFactor(1.0 / cBenchStreams);
        sources.push_back(std::move(m));
    }
    TBenchMixRig rig(sources);
    if (!rig.Start(100)) return 1;
    TWaveMixer* mixer = rig.Mixer;
    std::vector<uint8_t> block(size_t(mixer->BlockSize()));
    // Player A's own fill, as its worker thread calls it.
    const TFillWaveDataBlockEvent fill = mixer->WavePlayer(0)->FillWaveDataBlockProc();
    int blocks = 0, failed = 0;
    const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID), main0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t done = 0; done < int64_t(Seconds * cBenchRate);) {
        const TWaveBlockResult r = fill({.Data = block.data(),
                                         .Size = int(block.size()),
                                         .ResetMixPosition = blocks == 0,
                                         .LongTimeAvailable = true});
        if (!r.Complete) ++failed;
        done += r.Frames;
        ++blocks;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    const double mainCpu = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main0;
    const double audio = double(blocks) * mixer->BlockSizeMS() / 1000.0;
    std::printf("streams: %d x 48 kHz stereo, %d blocks of %d ms (%d not complete)\n", cBenchStreams, blocks,
                mixer->BlockSizeMS(), failed);
    std::printf("mixer real-time factor: %.1f  (%.2f s of audio in %.3f s)\n", audio / wall, audio, wall);
    std::printf("mixing thread CPU: %.2f %% of a core per second of audio\n", 100.0 * mainCpu / audio);
    std::printf("decode CPU per stream: %.3f %% of a core per second of audio\n",
                100.0 * (cpu - mainCpu) / audio / cBenchStreams);
    return failed == 0 ? 0 : 2;
}

// Decodes File with GStreamer, resampled as the readers resample, and adds it
// into Sum (interleaved stereo at cBenchRate) from frame At on.
bool plainDecodeAndSum(const QString& File, int64_t At, double Gain, std::vector<float>& Sum) {
    const QString desc = QStringLiteral(
                             "filesrc location=\"%1\" ! wavparse ! audioconvert ! audioresample quality=%2 ! "
                             "audioconvert ! audio/x-raw,format=F32LE,layout=interleaved,rate=%3,channels=2 ! "
                             "appsink name=out sync=false")
                             .arg(File)
                             .arg(DShow::TDSAudioSampleSink::cResampleQuality)
                             .arg(cBenchRate);
    GstElement* pipe = gst_parse_launch(desc.toUtf8().constData(), nullptr);
    if (!pipe) return false;
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipe), "out");
    gst_element_set_state(pipe, GST_STATE_PLAYING);
    int64_t frame = At;
    while (GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(out))) {
        GstBuffer* b = gst_sample_get_buffer(sample);
        GstMapInfo map;
        if (b && gst_buffer_map(b, &map, GST_MAP_READ)) {
            const float* in = reinterpret_cast<const float*>(map.data);
            const int64_t n = int64_t(map.size / 8);
            for (int64_t i = 0; i < n && (frame + i) * 2 + 1 < int64_t(Sum.size()); ++i) {
                Sum[size_t((frame + i) * 2)] += float(in[2 * i] * Gain);
                Sum[size_t((frame + i) * 2 + 1)] += float(in[2 * i + 1] * Gain);
            }
            frame += n;
            gst_buffer_unmap(b, &map);
        }
        gst_sample_unref(sample);
    }
    gst_element_set_state(pipe, GST_STATE_NULL);
    gst_object_unref(out);
    gst_object_unref(pipe);
    return frame > At;
}

int runShow(double Minutes, const QTemporaryDir& Dir) {
    const int64_t showFrames = int64_t(Minutes * 60 * cBenchRate);
    const int64_t showLength = int64_t(Minutes * 60) * cBenchSec;
    struct TPiece {
        QString Name;
        int Rate, Channels, Bits;
        double StartShare;  // where in the show it starts
        double Seconds;
    };
    const double piece = std::max(1.0, Minutes * 60 * 0.3);
    const std::vector<TPiece> pieces = {
        {"ramp48k.wav", 48000, 1, 24, 0.0, Minutes * 60},
        {"tone44k.wav", 44100, 2, 16, 0.0, piece},
        {"tone96k.wav", 96000, 2, 24, 0.3, piece},
        {"tone22k.wav", 22050, 1, 16, 0.6, piece},
    };
    std::vector<std::unique_ptr<TQMX_StreamingMediaDataObject>> sources;
    std::vector<int64_t> starts;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const TPiece& p = pieces[i];
        const QString path = Dir.filePath(p.Name);
        const int64_t frames = int64_t(p.Seconds * p.Rate);
        const bool ramp = i == 0;
        if (!writeShowWav(path, p.Rate, p.Channels, p.Bits, frames, [&](int64_t f, int) {
                return ramp ? 0.05 + 0.9 * double(f) / double(frames)
                            : 0.2 * std::sin(2 * M_PI * (220.0 * (i + 1)) * double(f) / p.Rate);
            })) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        auto m = std::make_unique<TQMX_StreamingMediaDataObject>();
        m->SetSourceType(smstFileNameURL);
        m->SetSourceName(path);
        m->SetAudioSourceIndex(0);
        m->SetVideoSourceIndex(-1);
        m->MediaInformator()->BuildRenderGraph(nullptr, true, false, false, true);
        const int64_t start = int64_t(p.StartShare * double(showLength));
        m->SetStartPos(start);
        m->SetEndPos(start + int64_t(p.Seconds * cBenchSec));
        starts.push_back(start);
        sources.push_back(std::move(m));
    }
    // The ramp is heard on the left channel alone, the tones on the right.
    for (size_t i = 0; i < sources.size(); ++i)
        for (int in = 0; in < TQMX_MixerFactorMatrix::cChannels; ++in)
            for (int out = 0; out < TQMX_MixerFactorMatrix::cChannels; ++out)
                sources[i]->SetAudioChannelMixer_Factor(
                    in, out, in < pieces[i].Channels && out == (i == 0 ? 0 : 1) ? 1.0f : 0.0f);
    auto rig = std::make_unique<TBenchMixRig>(sources);
    if (!rig->Start(500)) return 1;
    TWaveMixer* mixer = rig->Mixer;
    for (int p = 0; p < TWaveMixer::PlayerCount; ++p) mixer->SetAudioChannelModeForWavePlayerNr(p, acmmOneToOne);
    std::vector<uint8_t> block(size_t(mixer->BlockSize()));
    const TFillWaveDataBlockEvent fill = mixer->WavePlayer(0)->FillWaveDataBlockProc();
    int blocks = 0, failed = 0;
    double worstMs = 0.0, lastContent = -1.0;
    int64_t lastBlockStart = 0;
    const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    QElapsedTimer wall;
    wall.start();
    int64_t done = 0;
    while (done < showFrames - cBenchRate) {
        QElapsedTimer one;
        one.start();
        const TWaveBlockResult r = fill({.Data = block.data(),
                                         .Size = int(block.size()),
                                         .ResetMixPosition = blocks == 0,
                                         .LongTimeAvailable = true});
        if (!r.Complete) ++failed;
        const int samples = r.Frames;
        worstMs = std::max(worstMs, double(one.nsecsElapsed()) / 1e6);
        if (samples > 0) {
            // The ramp's value in the block's last frame tells which moment
            // of the show it carries.
            const float* out = reinterpret_cast<const float*>(block.data());
            lastContent = (double(out[size_t(samples - 1) * 2]) - 0.05) / 0.9 * double(showLength);
            lastBlockStart = done;
        }
        done += samples;
        ++blocks;
    }
    const double mixCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu0;
    const double audio = double(done) / cBenchRate;
    const double transportAtLast = double(lastBlockStart + mixer->BlockSize() / 8 - 1) * cBenchSec / cBenchRate;
    const double driftMs = (lastContent - transportAtLast) / 10000.0;
    rig.reset();  // the readers stop decoding before the plain loop runs

    std::vector<float> sum(size_t(showFrames) * 2, 0.0f);
    const double plain0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    for (size_t i = 0; i < pieces.size(); ++i)
        if (!plainDecodeAndSum(Dir.filePath(pieces[i].Name), starts[i] * cBenchRate / cBenchSec, 1.0, sum)) {
            std::fprintf(stderr, "plain loop could not decode %s\n", qPrintable(pieces[i].Name));
            return 1;
        }
    const double plainCpu = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - plain0;

    std::printf(
        "show: %.1f min, %zu references (48 kHz ramp, 44.1 kHz stereo, 96 kHz 24-bit, 22.05 kHz mono), "
        "%d blocks of 500 ms (%d not complete), mixed in %.2f s\n",
        audio / 60.0, pieces.size(), blocks, failed, double(wall.elapsed()) / 1000.0);
    std::printf("mixer CPU share: %.3f %% of a core per second of show\n", 100.0 * mixCpu / audio);
    std::printf("plain resample-and-sum loop: %.3f %% of a core per second of show\n", 100.0 * plainCpu / audio);
    std::printf("ratio mixer / plain loop: %.2f\n", plainCpu > 0 ? mixCpu / plainCpu : 0.0);
    std::printf("worst block time: %.2f ms (block: 500 ms)\n", worstMs);
    std::printf("drift heard - transport at the end: %.3f ms\n", driftMs);
    // Content that is not where the transport is (a reader that fell silent
    // or restarted) makes the figures above meaningless.
    if (std::abs(driftMs) > 50.0) {
        std::fprintf(stderr, "the heard content is %.0f ms away from the transport: the mix lost its sources\n",
                     driftMs);
        return 3;
    }
    return failed == 0 ? 0 : 2;
}

int runAgd(const QString& File) {
    Path_Cache = QDir::tempPath() + "/agd_bench_" + QString::number(QCoreApplication::applicationPid());
    QDir().mkpath(Path_Cache);
    GlobalFinishedInitialization.store(true);
    int rc = 1;
    {
        TQMX_AudioGraphicDataStreamReaderManager manager;
        TQMX_AudioGraphicDataStreamReader* reader = nullptr;
        const auto t0 = std::chrono::steady_clock::now();
        if (manager.AddOrUpdateAudioGraphicDataStream(reader, File, nullptr, 0)) {
            reader->ForceCreateAudioGraphicData(true);
            manager.WaitIdle(3600 * 1000);
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (reader->DataAvailable()) {
                std::printf("agd build seconds: %.3f  (%lld bytes)\n", s,
                            static_cast<long long>(QFileInfo(reader->GraphicDataFileName()).size()));
                rc = 0;
            }
            manager.ReleaseAudioGraphicDataStream(reader, nullptr);
        }
    }
    QDir(Path_Cache).removeRecursively();
    if (rc) std::fprintf(stderr, "no waveform cache was built for %s\n", qPrintable(File));
    return rc;
}

}  // namespace

int Main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QTemporaryDir root;
    qputenv("MIREVO_DATA_ROOT", root.path().toUtf8());
    QCoreApplication app(argc, argv);
    // The program's globals as its start-up makes them: a media source's
    // identity holds its file's dates in the program's date format, and one
    // taken before the formats exist would differ from the same source's
    // taken later (each stream update would load the reader again).
    InitGlobals();
    CreateGlobalSyncThreadAccessManager();
    ApplicationFormClosed.store(false);  // the mixer's update passes run
    Path_Configuration = root.path() + "/";
    TGlobal_streamingMEDIAObjectsManager media;
    Global_streamingMEDIAObjectsManager = &media;
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("mix");
    int rc = 1;
    if (mode == "mix")
        rc = runMix(argc > 2 ? std::atof(argv[2]) : 20.0, root);
    else if (mode == "show")
        rc = runShow(argc > 2 ? std::atof(argv[2]) : 10.0, root);
    else if (mode == "agd" && argc > 2)
        rc = runAgd(QString::fromLocal8Bit(argv[2]));
    else
        std::fprintf(stderr, "usage: %s mix [seconds] | show [minutes] | agd <file>\n", argv[0]);
    Global_streamingMEDIAObjectsManager = nullptr;
    return rc;
}

}  // namespace audio_stream_reader_bench

ZEL_BENCH_PROGRAM(audio_stream_reader_bench);
