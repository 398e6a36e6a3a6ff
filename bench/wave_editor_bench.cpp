// Peaks of a long WAV file for a waveform view.
//
//   wave_editor_bench <file.wav> [columns]
//     Opens the file as a wave document with its side file removed first and
//     prints the seconds the side-file build took ("side file build seconds:
//     x"). Then the peaks of the whole file for the columns (default 1920):
//     through ReadGraphicSamples ("peaks read graphic ms: x") and through a
//     plain loop that reads every frame and keeps each column's extremes
//     ("peaks plain loop ms: x"), each the best of several runs.
//     bench/ratios/wave_editor.sh sets them against each other and the build
//     against `sox <file> -n stat` in the same run.
#include "BenchPrograms.h"
#include "audio/WaveDatei_Manager.h"
#include "foundation/Global_DataFolders.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace wave_editor_bench {
namespace {

double benchSeconds(std::chrono::steady_clock::time_point Since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

// Every frame read in 64 KiB blocks, each column's extremes kept.
int64_t plainLoopPeaks(TWaveDatei& Doc, int Columns, std::vector<TWaveGraphicSample>& Out) {
    const int64_t total = Doc.WaveDateiSamples();
    const int channels = Doc.Channels();
    std::vector<int16_t> block(size_t(16384 * channels));
    Out.assign(size_t(Columns), TWaveGraphicSample{});
    int64_t read = 0;
    for (int64_t pos = 0; pos < total;) {
        const int64_t got = Doc.ReadSamples(pos, 16384, block.data(), int64_t(block.size()) * 2);
        if (got <= 0) break;
        for (int64_t f = 0; f < got; ++f) {
            TWaveGraphicSample& c = Out[size_t((pos + f) * Columns / total)];
            const int16_t l = block[size_t(f * channels)];
            const int16_t r = block[size_t(f * channels + channels - 1)];
            c.lp = std::max(c.lp, l);
            c.lm = std::min(c.lm, l);
            c.rp = std::max(c.rp, r);
            c.rm = std::min(c.rm, r);
        }
        pos += got;
        read += got;
    }
    return read;
}

}  // namespace

int Main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: wave_editor_bench <file.wav> [columns]\n");
        return 2;
    }
    const QString name = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int columns = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1920;
    Path_Temp = QFileInfo(name).absolutePath() + QStringLiteral("/");
    const QFileInfo wav(name);
    QFile::remove(wav.path() + QStringLiteral("/") + wav.completeBaseName() + QStringLiteral(".WIF"));

    TGlobalWaveDateiManager manager;
    GlobalWaveDateiManager = &manager;
    auto* doc = new TWaveDatei(&manager);
    auto t0 = std::chrono::steady_clock::now();
    doc->OpenFiles(name);
    const double build = benchSeconds(t0);
    if (doc->WaveDateiName().isEmpty()) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    const int64_t total = doc->WaveDateiSamples();
    std::printf("frames: %lld, channels: %d, rate: %u\n", (long long)total, doc->Channels(), doc->SampleRate());
    std::printf("side file build seconds: %.3f\n", build);

    TWaveGraphicSampleArray gs(static_cast<size_t>(columns));
    double graphicBest = 1e9;
    for (int run = 0; run < 20; ++run) {
        t0 = std::chrono::steady_clock::now();
        doc->ReadGraphicSamples(gs, 0, columns - 1, 0, total * 10000);
        graphicBest = std::min(graphicBest, benchSeconds(t0));
    }
    std::vector<TWaveGraphicSample> plain;
    double plainBest = 1e9;
    for (int run = 0; run < 3; ++run) {
        t0 = std::chrono::steady_clock::now();
        plainLoopPeaks(*doc, columns, plain);
        plainBest = std::min(plainBest, benchSeconds(t0));
    }
    std::printf("peaks read graphic ms: %.3f\n", graphicBest * 1000.0);
    std::printf("peaks plain loop ms: %.3f\n", plainBest * 1000.0);
    GlobalWaveDateiManager = nullptr;
    return 0;
}

}  // namespace wave_editor_bench

ZEL_BENCH_PROGRAM(wave_editor_bench);
