// Stream readers at work.
//
//   audio_stream_reader_bench mix [seconds]
//     16 readers decoding 48 kHz stereo WAV files, mixed by the wave mixer
//     into waveplayer A's 100 ms blocks as fast as they can be filled. Prints
//     the mixer's real-time factor (audio time / wall time) and the decoding
//     CPU per stream (reader and decoder threads, % of one core per second of
//     audio).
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
#include "project/MehrSpurProjekt.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/ProjektSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

bool writeBenchWav(const QString& Path, int Seconds, int Seed) {
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    const uint32_t frames = uint32_t(Seconds * cBenchRate), data = frames * 4;
    QByteArray h;
    auto u32 = [&](uint32_t v) { h.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { h.append(reinterpret_cast<const char*>(&v), 2); };
    h.append("RIFF");
    u32(36 + data);
    h.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(cBenchRate);
    u32(cBenchRate * 4);
    u16(4);
    u16(16);
    h.append("data");
    u32(data);
    f.write(h);
    std::vector<int16_t> pcm(size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i) pcm[2 * i] = pcm[2 * i + 1] = int16_t(3000 * std::sin(0.01 * (Seed + 1) * i));
    return f.write(reinterpret_cast<const char*>(pcm.data()), qint64(pcm.size() * 2)) == qint64(pcm.size() * 2);
}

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
    TQMX_AudioStreamReaderManager* readers = nullptr;
    TWaveMixerServices services;
    services.CreateStreamReaderManager = [&](TWaveMixer& M) {
        auto m = std::make_unique<TQMX_AudioStreamReaderManager>(&M);
        readers = m.get();
        return std::unique_ptr<IWaveMixerStreamReaderManager>(std::move(m));
    };
    services.UpdateStreams = [&](TWaveMixer&, IWaveMixerStreamReaderManager&, int64_t Stamp) {
        for (int s = 0; s < cBenchStreams; ++s)
            readers->AddOrForceUpdateStream(true, astNone, 0, s + 1, sources[size_t(s)].get(), {}, 0, 0, Stamp);
    };
    SetWaveMixerServices(services);
    TXAudio2Manager* engine = nullptr;
    TWaveMixer* mixer = nullptr;
    TGlobalMediaEngineServices f;
    f.AudioEngine = [&]() -> std::unique_ptr<IAudioEngine> {
        auto e = std::make_unique<TXAudio2Manager>();
        engine = e.get();
        return e;
    };
    f.WaveMixer = [&](IAudioEngine*) -> std::unique_ptr<IWaveMixer> {
        auto m = std::make_unique<TWaveMixer>(engine);
        mixer = m.get();
        return m;
    };
    SetGlobalMediaEngineServices(f);
    TBenchProjectTab tab;
    auto transport = std::make_unique<TGlobalMediaManager>(false);
    GlobalMediaManager = transport.get();
    tab.Settings->SetMehrSpurControl(&tab);
    transport->AssignMehrSpurControl(&tab);
    mixer->SetSampleRate(cBenchRate);
    mixer->SetChannels(2);
    mixer->SetBitsPerSampleFormat(abps32bitFloat);
    mixer->SetBlockSizeMS(100);
    mixer->ForceStreamsUpdate(false);
    for (int guid = 1; guid <= cBenchStreams; ++guid) {
        const int64_t until = GlobalGetTickCount() + 30000;
        while ((!readers->FindReader(guid) || !readers->FindReader(guid)->Loaded()) && GlobalGetTickCount() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!readers->FindReader(guid) || !readers->FindReader(guid)->Loaded()) {
            std::fprintf(stderr, "reader %d did not load\n", guid);
            return 1;
        }
    }
    std::vector<uint8_t> block(size_t(mixer->BlockSize()));
    int blocks = 0, failed = 0;
    const double cpu0 = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID), main0 = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const auto t0 = std::chrono::steady_clock::now();
    for (int64_t done = 0; done < int64_t(Seconds * cBenchRate);) {
        int samples = 0, bytes = 0;
        bool loop = false;
        if (!mixer->FillWaveDataBlock(mixer->WavePlayer(0), block.data(), int(block.size()), 0.0f, 1.0f, samples, bytes,
                                      loop, blocks == 0, true, false))
            ++failed;
        done += samples;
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
    GlobalMediaManager = nullptr;
    transport.reset();
    SetGlobalMediaEngineServices({});
    SetWaveMixerServices({});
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
    BuildFileTypeTables();
    CreateGlobalSyncThreadAccessManager();
    ApplicationFormClosed.store(false);  // the mixer's update passes run
    Path_Configuration = root.path() + "/";
    TGlobal_streamingMEDIAObjectsManager media;
    Global_streamingMEDIAObjectsManager = &media;
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("mix");
    int rc = 1;
    if (mode == "mix")
        rc = runMix(argc > 2 ? std::atof(argv[2]) : 20.0, root);
    else if (mode == "agd" && argc > 2)
        rc = runAgd(QString::fromLocal8Bit(argv[2]));
    else
        std::fprintf(stderr, "usage: %s mix [seconds] | agd <file>\n", argv[0]);
    Global_streamingMEDIAObjectsManager = nullptr;
    return rc;
}

}  // namespace audio_stream_reader_bench

ZEL_BENCH_PROGRAM(audio_stream_reader_bench);
