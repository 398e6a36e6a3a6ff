#pragma once
// Shared pieces of the audio tests: an endpoint list the test writes, the
// program state the worker threads need, a tone source for the fill
// callback and a reader for what SDL's disk driver wrote.

#include "audio/XAudio2_Manager.h"
#include "audio/XAudio2_WavePlayer.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "support/TestLog.h"

#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace audiotest {

// Endpoints as the test sets them; changes are queued with Push.
class TFakeEndpoints : public IAudioEndpointSource {
public:
    struct TState {
        bool Works = true;
        std::vector<TEndpointInfo> Outputs;
        QString DefaultID;
        std::vector<std::pair<TChange, QString>> Pending;
        int Enumerations = 0;
        std::mutex Lock;
    };
    explicit TFakeEndpoints(std::shared_ptr<TState> State) : FState(std::move(State)) {}
    bool Enumerate(std::vector<TEndpointInfo>& Outputs, QString& DefaultID) override {
        std::lock_guard<std::mutex> lock(FState->Lock);
        Outputs = FState->Outputs;
        DefaultID = FState->DefaultID;
        ++FState->Enumerations;
        return FState->Works;
    }
    void PollChanges(const std::function<void(TChange, const QString&)>& Report) override {
        std::vector<std::pair<TChange, QString>> pending;
        {
            std::lock_guard<std::mutex> lock(FState->Lock);
            pending.swap(FState->Pending);
        }
        for (const auto& [change, id] : pending) Report(change, id);
    }

private:
    std::shared_ptr<TState> FState;
};

inline IAudioEndpointSource::TEndpointInfo Output(const QString& Name, uint16_t Channels, uint32_t Rate, uint16_t Bits,
                                                  uint32_t Mask) {
    IAudioEndpointSource::TEndpointInfo info;
    info.ID = QStringLiteral("{id}.") + Name;
    info.FriendlyName = Name;
    info.DeviceFormat.Format.nChannels = Channels;
    info.DeviceFormat.Format.nSamplesPerSec = Rate;
    info.DeviceFormat.Format.wBitsPerSample = Bits;
    info.DeviceFormat.dwChannelMask = Mask;
    return info;
}

// The program state the engine and the worker threads look at, and a log capture.
class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GlobalSyncThreadAccessManager) CreateGlobalSyncThreadAccessManager();
        ApplicationIsShuttingDown.store(false);
        ApplicationFormClosed.store(false);
        GlobalFinishedInitialization.store(true);
        // A silent output that exists on every machine (tests that listen set "disk").
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    static bool Logged(const QString& Text) { return zeltest::LogCapture::Contains(Text); }
    static int CountLogged(const QString& Part) { return zeltest::LogCapture::CountContaining(Part); }
    // Waits up to MS for Condition.
    static bool WaitFor(const std::function<bool()>& Condition, int MS = 3000) {
        for (int i = 0; i < MS / 5; ++i) {
            if (Condition()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return Condition();
    }

    zeltest::LogCapture Log;
};

// A 16-bit stereo tone of Frames frames followed by silence; the same value
// on both channels.
class TToneSource {
public:
    TToneSource(int Frames, double Frequency, int Rate, int Amplitude)
        : FFrames(Frames), FFrequency(Frequency), FRate(Rate), FAmplitude(Amplitude) {}

    static int16_t Value(int Frame, double Frequency, int Rate, int Amplitude) {
        return static_cast<int16_t>(
            std::lround(Amplitude * std::sin(2.0 * M_PI * Frequency * (Frame + 0.5) / static_cast<double>(Rate))));
    }
    int16_t Expected(int Frame) const { return Value(Frame, FFrequency, FRate, FAmplitude); }

    TFillWaveDataBlockEvent Callback() {
        return [this](const TWaveBlockRequest& Request) {
            std::lock_guard<std::mutex> lock(FLock);
            auto* out = static_cast<int16_t*>(Request.Data);
            const int frames = Request.Size / 4;
            for (int i = 0; i < frames; ++i) {
                const int16_t v = FWritten < FFrames ? Expected(FWritten) : int16_t(0);
                out[2 * i] = v;
                out[2 * i + 1] = v;
                ++FWritten;
            }
            ++FCalls;
            return TWaveBlockResult{true, frames, frames * 4};
        };
    }
    int Written() {
        std::lock_guard<std::mutex> lock(FLock);
        return FWritten;
    }
    int Calls() {
        std::lock_guard<std::mutex> lock(FLock);
        return FCalls;
    }

private:
    std::mutex FLock;
    int FFrames;
    double FFrequency;
    int FRate;
    int FAmplitude;
    int FWritten = 0;
    int FCalls = 0;
};

// The float stereo frames (left channel) SDL's disk driver wrote.
inline std::vector<float> ReadLeftChannel(const QString& Path) {
    QFile file(Path);
    std::vector<float> left;
    if (!file.open(QIODevice::ReadOnly)) return left;
    const QByteArray bytes = file.readAll();
    const int frames = static_cast<int>(bytes.size() / 8);
    left.resize(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) std::memcpy(&left[static_cast<size_t>(i)], bytes.constData() + 8 * i, 4);
    return left;
}

}  // namespace audiotest
