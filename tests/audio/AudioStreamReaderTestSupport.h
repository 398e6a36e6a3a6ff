#pragma once
// Source files for the stream reader tests: WAV files written byte by byte
// (a silent lead-in, then a constant level per channel) and Ogg/Vorbis files
// encoded from them with GStreamer; and a data object that plays a file.

#include "audio/AudioStreamReader.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "media/QMX_StreamingMediaDataObject.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "media/MediaTestPipeline.h"

namespace readertest {

constexpr int64_t cSecond = 10000000;

// 16-bit PCM: Frames frames of Channels channels at Rate; frame f, channel c
// gets Value(f, c) (-1..1).
template <typename F>
bool WriteWav(const QString& Path, int Rate, int Channels, int64_t Frames, F Value, int Bits = 16) {
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const int bytes = Bits / 8;
    const uint32_t dataBytes = uint32_t(Frames * Channels * bytes);
    QByteArray h;
    auto u32 = [&](uint32_t v) { h.append(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { h.append(reinterpret_cast<const char*>(&v), 2); };
    h.append("RIFF");
    u32(36 + dataBytes);
    h.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(uint16_t(Channels));
    u32(uint32_t(Rate));
    u32(uint32_t(Rate * Channels * bytes));
    u16(uint16_t(Channels * bytes));
    u16(uint16_t(Bits));
    h.append("data");
    u32(dataBytes);
    file.write(h);
    QByteArray data(qsizetype(dataBytes), 0);
    char* p = data.data();
    for (int64_t f = 0; f < Frames; ++f)
        for (int c = 0; c < Channels; ++c) {
            const double v = std::clamp(double(Value(f, c)), -1.0, 1.0);
            if (Bits == 16) {
                const int16_t s = int16_t(std::lround(v * 32767));
                std::memcpy(p, &s, 2);
            } else {
                const int32_t s = int32_t(std::lround(v * 8388607));
                std::memcpy(p, &s, 3);
            }
            p += bytes;
        }
    return file.write(data) == data.size();
}

// Silent until LeadIn seconds, then level Levels[c] on channel c.
inline bool WriteStepWav(const QString& Path, int Rate, double Seconds, double LeadIn, std::vector<double> Levels) {
    const int64_t lead = int64_t(LeadIn * Rate);
    return WriteWav(Path, Rate, int(Levels.size()), int64_t(Seconds * Rate),
                    [&](int64_t f, int c) { return f < lead ? 0.0 : Levels[size_t(c)]; });
}

// A sine tone of Hz after a silent lead-in, encoded as Ogg/Vorbis.
inline bool WriteToneOgg(const QString& Path, const QString& TempWav, int Rate, double Seconds, double LeadIn,
                         double Hz, double Level) {
    const int64_t lead = int64_t(LeadIn * Rate);
    if (!WriteWav(TempWav, Rate, 2, int64_t(Seconds * Rate),
                  [&](int64_t f, int) { return f < lead ? 0.0 : Level * std::sin(2 * M_PI * Hz * double(f) / Rate); }))
        return false;
    DShow::InitPlatformMedia();
    GstElement* pipe = gst_pipeline_new(nullptr);
    auto make = [&](const char* Factory) {
        GstElement* e = gst_element_factory_make(Factory, nullptr);
        gst_bin_add(GST_BIN(pipe), e);
        return e;
    };
    GstElement* src = make("filesrc");
    g_object_set(src, "location", TempWav.toUtf8().constData(), nullptr);
    GstElement* sink = make("filesink");
    g_object_set(sink, "location", Path.toUtf8().constData(), nullptr);
    gst_element_link_many(src, make("wavparse"), make("audioconvert"), make("vorbisenc"), make("oggmux"), sink,
                          nullptr);
    return mediatest::RunPipelineToEnd(pipe, 30);
}

// A data object that plays File's first audio stream from timeline position
// Start for Length (100-ns units), probed.
inline std::unique_ptr<TQMX_StreamingMediaDataObject> MediaFor(const QString& File, int64_t Start, int64_t Length) {
    auto m = std::make_unique<TQMX_StreamingMediaDataObject>();
    m->SetSourceType(smstFileNameURL);
    m->SetSourceName(File);
    m->SetAudioSourceIndex(0);
    m->SetVideoSourceIndex(-1);
    m->MediaInformator()->BuildRenderGraph(nullptr, true, false, false, true);
    m->SetStartPos(Start);
    m->SetEndPos(Start + Length);
    return m;
}

inline FAudioWaveFormatExtensible FloatFormat(int Rate, int Channels) {
    FAudioWaveFormatExtensible f{};
    f.Format.wFormatTag = 3;
    f.Format.nChannels = uint16_t(Channels);
    f.Format.nSamplesPerSec = uint32_t(Rate);
    f.Format.wBitsPerSample = 32;
    f.Format.nBlockAlign = uint16_t(Channels * 4);
    f.Format.nAvgBytesPerSec = f.Format.nBlockAlign * uint32_t(Rate);
    return f;
}

// Another thread holding the commands exclusively, as an edit or an open
// does, from Hold() until Release() or the end of the scope.
class THeldCommands {
public:
    THeldCommands() = default;
    THeldCommands(const THeldCommands&) = delete;
    THeldCommands& operator=(const THeldCommands&) = delete;
    ~THeldCommands() { Release(); }
    // Starts the holder and answers once it holds the commands.
    bool Hold() {
        FThread = std::thread([this] {
            GlobalSyncThreadAccessManager->SyncAccess(true, nullptr, true, {}, uint32_t(-1));
            FHeld = true;
            while (!FRelease) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            GlobalSyncThreadAccessManager->SyncAccess(false, nullptr, true, {}, uint32_t(-1));
        });
        for (int i = 0; i < 10000 && !FHeld; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return FHeld.load();
    }
    bool Holding() const { return FHeld && !FRelease; }
    void Release() {
        FRelease = true;
        if (FThread.joinable()) FThread.join();
    }

private:
    std::atomic<bool> FHeld{false}, FRelease{false};
    std::thread FThread;
};

}  // namespace readertest
