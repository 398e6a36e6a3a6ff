#pragma once
// A transport with the real audio engine and wave mixer (output on SDL's
// dummy driver), and stand-in stream readers the tests fill blocks from; and
// the pieces the playback tests on SDL's disk driver share.

#include "audio/WaveMixer.h"
#include "audio/XAudio2_Manager.h"
#include "services/AudioServices.h"
#include "timeline/TransportTestDoubles.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace wavemixertest {

// The left channel of what SDL's disk driver wrote: interleaved stereo
// 32-bit floats; empty if the file cannot be read.
inline std::vector<float> DiskOutputLeft(const QString& Path) {
    QFile file(Path);
    std::vector<float> left;
    if (!file.open(QIODevice::ReadOnly)) return left;
    const QByteArray bytes = file.readAll();
    left.resize(size_t(bytes.size() / 8));
    for (size_t i = 0; i < left.size(); ++i) std::memcpy(&left[i], bytes.constData() + 8 * i, 4);
    return left;
}

// Every waveplayer routed one to one. The program's settings file outlives a
// test, so each test starts from this routing.
inline void SetOneToOneRouting(TWaveMixer& Mixer) {
    TQMX_AudioChannelMixerFactors oneToOne;
    TXAudio2Manager::AudioChannelMixerFactors_Make_OneToOne(&oneToOne);
    for (int p = 0; p < TWaveMixer::PlayerCount; ++p) {
        Mixer.SetAudioChannelModeForWavePlayerNr(p, acmmOneToOne);
        Mixer.SetAudioChannelMixerFactors_User(p, oneToOne);
    }
}

// The transport's factories for the real audio engine and wave mixer; what
// they create is reported through Engine and Mixer.
inline TGlobalMediaEngineServices AudioEngineServices(TXAudio2Manager*& Engine, TWaveMixer*& Mixer) {
    TGlobalMediaEngineServices f;
    f.AudioEngine = [&Engine]() -> std::unique_ptr<IAudioEngine> {
        auto e = std::make_unique<TXAudio2Manager>();
        Engine = e.get();
        return e;
    };
    f.WaveMixer = [&Engine, &Mixer](IAudioEngine*) -> std::unique_ptr<IWaveMixer> {
        auto m = std::make_unique<TWaveMixer>(Engine);
        Mixer = m.get();
        return m;
    };
    return f;
}

// A source that adds the same value per channel to every frame it is asked
// for.
class TStandInReader : public IWaveMixerStreamReader {
public:
    TWaveMixerStreamTrack Track = wmstNone;
    int Addr = 0;
    double MasterVolume = 1.0;
    std::vector<double> Value;  // per channel
    bool Fails = false;
    bool Ramp = false;  // frame f gets Value x (f + 1)
    int Requests = 0;
    int UnRequests = 0;
    int64_t LastFrom = 0;
    int64_t LastTo = 0;
    // Runs while the reader mixes (a dialog editing meanwhile).
    std::function<void()> WhileMixing;

    TWaveMixerStreamTrack TrackType() const override { return Track; }
    int Address() const override { return Addr; }
    double GetAudioMasterVolumeForWavePlayerNr(int) const override { return MasterVolume; }
    void Request_ReadSamplesAndMixIntoBuffer(int, int64_t From, int64_t To, const FAudioWaveFormatExtensible&, int64_t,
                                             TAudioEvent&, double, double) override {
        ++Requests;
        LastFrom = From;
        LastTo = To;
        FRequested = true;
    }
    void UnRequest(int) override {
        ++UnRequests;
        FRequested = false;
    }
    int WaitFor_ReadSamplesAndMixIntoBuffer(int, const TMixFrames& MixBuff, double, double,
                                            const FAudioWaveFormatExtensible& Format, int NumSamples, double MainVolume,
                                            int64_t, TAudioEvent&, TWavePeakDataSet*, uint32_t) override {
        if (WhileMixing) WhileMixing();
        if (!FRequested) return 0;
        FRequested = false;
        const int channels = std::min<int>(Format.Format.nChannels, static_cast<int>(Value.size()));
        for (int f = 0; f < NumSamples; ++f)
            for (int c = 0; c < channels; ++c) MixBuff.Frame(f)[c] += Value[c] * MainVolume * (Ramp ? f + 1 : 1);
        return NumSamples;
    }
    bool LastReadSamplesAndMixIntoBufferFailed(int) const override { return Fails; }

private:
    bool FRequested = false;
};

class TStandInReaderManager : public IWaveMixerStreamReaderManager {
public:
    std::vector<IWaveMixerStreamReader*> Readers;
    bool LockRefused = false;
    int Unloads = 0;
    std::atomic<int64_t> Loads{0};  // what ReadersLoaded counts

    bool LockStreams(int64_t) override { return !LockRefused; }
    void UnlockStreams() override {}
    int StreamCount() const override { return static_cast<int>(Readers.size()); }
    IWaveMixerStreamReader* GetStream(int Index) override {
        return Index >= 0 && Index < StreamCount() ? Readers[Index] : nullptr;
    }
    void UnloadAllStreams(bool) override { ++Unloads; }
    void CheckUpdateStreamTimeAndRemoveNonNeededStreams(int64_t, int, int) override {}
    int64_t ReadersLoaded() const override { return Loads.load(); }
};

// The transport, its project tab and the real audio engine and wave mixer.
// MixerClock: the mixer's time source (the master clock when none).
class WaveMixerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SetGlobalLogCallback(&zeltest::LogCapture::Record);
        zeltest::LogCapture::Clear();
        if (!GlobalSyncThreadAccessManager) CreateGlobalSyncThreadAccessManager();
        ApplicationIsShuttingDown.store(false);
        ApplicationFormClosed.store(false);
        GlobalFinishedInitialization.store(false);

        TAudioServices mixerServices = AudioServices();
        mixerServices.CreateStreamReaderManager = [this](TWaveMixer& M) {
            if (RealReadersFor)
                if (auto real = RealReadersFor(M)) return real;
            auto m = std::make_unique<TStandInReaderManager>();
            Streams = m.get();
            return std::unique_ptr<IWaveMixerStreamReaderManager>(std::move(m));
        };
        SetAudioServices(mixerServices);

        TGlobalMediaEngineServices f;
        f.AudioEngine = [this]() -> std::unique_ptr<IAudioEngine> {
            auto e = std::make_unique<TXAudio2Manager>();
            Engine = e.get();
            return e;
        };
        f.WaveMixer = [this](IAudioEngine*) -> std::unique_ptr<IWaveMixer> {
            auto m = std::make_unique<TWaveMixer>(Engine, MixerClock);
            Mixer = m.get();
            return m;
        };
        f.MirevoManager = [this] { return std::make_unique<transporttest::TTestMirevo>(Journal); };
        SetGlobalMediaEngineServices(f);

        Owned = std::make_unique<TGlobalMediaManager>(false);
        Manager = Owned.get();
        // The mixer's thread, made by the manager, already looks for it.
        std::atomic_ref<TGlobalMediaManager*>(GlobalMediaManager).store(Manager);
        Tab.Project->SetProjektDateiName(QStringLiteral("show.ZEL_Project_mirevo_zuzezuvo"));
        Tab.Settings = std::make_unique<TProjektSettingsClass>();
        Tab.Settings->SetMehrSpurControl(&Tab);
        Manager->AssignMehrSpurControl(&Tab);
        Manager->SetSyncMode(SyncTo_PCClock);
        Manager->IdleAction(nullptr, GlobalGetTickCount());
        SetOneToOneRouting(*Mixer);
    }

    void TearDown() override {
        Owned.reset();
        std::atomic_ref<TGlobalMediaManager*>(GlobalMediaManager).store(nullptr);
        SetGlobalMediaEngineServices({});
        {
            TAudioServices audio = AudioServices();
            audio.CreateStreamReaderManager = nullptr;
            audio.UpdateStreams = nullptr;
            SetAudioServices(audio);
        }
        SetGlobalLogCallback(nullptr);
    }

    bool Logged(const QString& Text) const { return zeltest::LogCapture::Texts().contains(Text); }

    // Fills player A's block of Bytes bytes (the exports' call).
    std::vector<uint8_t> Fill(int Bytes, bool* Result = nullptr, bool Backwards = false, uint8_t Stale = 0x55) {
        std::vector<uint8_t> block(static_cast<size_t>(Bytes), Stale);
        const TWaveBlockResult r =
            Mixer->FillWaveDataBlock({.Data = block.data(), .Size = Bytes, .Backwards = Backwards});
        if (Result) *Result = r.Complete;
        LastSamples = r.Frames;
        LastBytes = r.Bytes;
        return block;
    }

    zeltest::ScopedDataRoot DataRoot;
    transporttest::TEngineJournal Journal;
    transporttest::TTestControl Tab;
    std::shared_ptr<TMediaClock> MixerClock;
    // The stream readers of a mixer made later by the test itself (set before
    // SetUp: the services are not changed while the mixers' threads run).
    std::function<std::unique_ptr<IWaveMixerStreamReaderManager>(TWaveMixer&)> RealReadersFor;
    TXAudio2Manager* Engine = nullptr;
    TWaveMixer* Mixer = nullptr;
    TStandInReaderManager* Streams = nullptr;
    std::unique_ptr<TGlobalMediaManager> Owned;
    TGlobalMediaManager* Manager = nullptr;
    int LastSamples = 0;
    int LastBytes = 0;
};

inline int16_t Sample16(const std::vector<uint8_t>& Block, size_t Index) {
    return static_cast<int16_t>(Block[Index * 2] | (Block[Index * 2 + 1] << 8));
}

inline int32_t Sample24(const std::vector<uint8_t>& Block, size_t Index) {
    int32_t v = Block[Index * 3] | (Block[Index * 3 + 1] << 8) | (Block[Index * 3 + 2] << 16);
    if (v & 0x800000) v -= 0x1000000;
    return v;
}

}  // namespace wavemixertest
