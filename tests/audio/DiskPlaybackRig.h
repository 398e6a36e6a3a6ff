#pragma once
// The real playback path on SDL's disk driver, shared by the playback tests:
// the output goes into a file of a temporary folder, the mixer gets the real
// stream readers, and a transport on the PC clock runs the real audio engine
// and wave mixer. Start before the test's project or window, Stop after.

#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/WaveMixer_Streams.h"
#include "audio/WaveReference_Command.h"
#include "audio/XAudio2_Manager.h"
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "timeline/GlobalMedia_Manager.h"
#include "timeline/TransportTestDoubles.h"

#include <QTemporaryDir>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "audio/WaveMixerTestSupport.h"
#include "services/AudioServices.h"

namespace wavemixertest {

// A wave reference on Address playing File from Start for Length (100 ns
// units), placed in Lists with its positions computed.
inline TWaveReferenceCommand* NewPlacedWaveReference(TCommandListmanager* Lists, int Address, const QString& File,
                                                     int64_t Start, int64_t Length) {
    auto* w = new TWaveReferenceCommand(Lists);
    w->SetAddress(Address);
    w->SetStartZeit(Start);
    w->SetDauer(Length);
    w->GetParentCommandList();
    w->SetWaveDateiName(File);
    w->CheckRecalcCalulatedPositions(true, false);
    return w;
}

// The program places and edits commands under exclusive playback access (a
// drop, an open); the mixer's update pass, which reads them under shared
// access, waits meanwhile. A test that edits while the mixer runs does the
// same.
class TExclusivePlaybackAccess {
public:
    TExclusivePlaybackAccess() : FGranted(TGlobalMediaManager::EnterCriticalSection_Playback(true, -1)) {}
    ~TExclusivePlaybackAccess() {
        if (FGranted) TGlobalMediaManager::LeaveCriticalSection_Playback(true);
    }
    TExclusivePlaybackAccess(const TExclusivePlaybackAccess&) = delete;
    TExclusivePlaybackAccess& operator=(const TExclusivePlaybackAccess&) = delete;
    explicit operator bool() const { return FGranted; }

private:
    bool FGranted;
};

struct TDiskPlaybackRig {
    using TUpdateStreams = std::function<void(TWaveMixer&, IWaveMixerStreamReaderManager&, int64_t)>;

    // UpdateStreams hands the mixer its streams on every pass; Mirevo stands
    // in for the visual output (unset: none).
    bool Start(TUpdateStreams UpdateStreams, std::function<std::unique_ptr<IMirevoManager>()> Mirevo = {}) {
        if (!Dir.isValid()) return false;
        Output = Dir.filePath("out.raw");
        if (const char* driver = getenv("SDL_AUDIODRIVER")) FDriverBefore = driver;
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", Output.toLocal8Bit().constData(), 1);
        Path_Configuration = Dir.path() + "/";
        Media = std::make_unique<TGlobal_streamingMEDIAObjectsManager>();
        Global_streamingMEDIAObjectsManager = Media.get();
        if (!GlobalSyncThreadAccessManager) CreateGlobalSyncThreadAccessManager();
        ApplicationIsShuttingDown.store(false);
        ApplicationFormClosed.store(false);
        GlobalFinishedInitialization.store(true);  // the players' threads work

        TAudioServices mixer = AudioServices();
        mixer.CreateStreamReaderManager = [this](TWaveMixer& M) {
            auto m = std::make_unique<TQMX_AudioStreamReaderManager>(&M);
            Readers = m.get();
            return std::unique_ptr<IWaveMixerStreamReaderManager>(std::move(m));
        };
        mixer.UpdateStreams = std::move(UpdateStreams);
        SetAudioServices(mixer);
        TGlobalMediaEngineServices engine = AudioEngineServices(Engine, Mixer);
        if (Mirevo) engine.MirevoManager = std::move(Mirevo);
        SetGlobalMediaEngineServices(engine);
        Transport = std::make_unique<TGlobalMediaManager>(false);
        // The mixer's thread, made by the manager, already looks for it.
        std::atomic_ref<TGlobalMediaManager*>(GlobalMediaManager).store(Transport.get());
        Transport->SetSyncMode(SyncTo_PCClock);
        return true;
    }

    // Makes Tab the transport's control, with one-to-one routing, the disk
    // driver's rate and every address heard.
    void AttachTab(transporttest::TTestControl& Tab, int Rate) {
        Tab.Project->SetProjektDateiName(QStringLiteral("show.ZEL_Project_mirevo_zuzezuvo"));
        Tab.Settings = std::make_unique<TProjektSettingsClass>();
        Tab.Settings->SetMehrSpurControl(&Tab);
        Transport->AssignMehrSpurControl(&Tab);
        Transport->SetSyncMode(SyncTo_PCClock);
        Transport->IdleAction(nullptr, GlobalGetTickCount());
        SetOneToOneRouting(*Mixer);
        Mixer->SetSampleRate(Rate);
        for (int a = 0; a < TWaveMixer::AddressCount; ++a) Mixer->SetMutedForAddress(a, false);
    }

    // The transport first; Release frees what holds media data (commands,
    // projects) before the media objects' manager goes.
    void Stop(const std::function<void()>& Release = {}) {
        Transport.reset();
        SetGlobalMediaEngineServices({});
        {
            TAudioServices audio = AudioServices();
            audio.CreateStreamReaderManager = nullptr;
            audio.UpdateStreams = nullptr;
            SetAudioServices(audio);
        }
        if (Release) Release();
        Global_streamingMEDIAObjectsManager = nullptr;
        Media.reset();
        unsetenv("SDL_DISKAUDIOFILE");
        // The next test opens the driver it was given, not the disk.
        if (FDriverBefore.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", FDriverBefore.c_str(), 1);
        GlobalFinishedInitialization.store(false);
    }

    QTemporaryDir Dir;
    QString Output;
    std::unique_ptr<TGlobal_streamingMEDIAObjectsManager> Media;
    TXAudio2Manager* Engine = nullptr;
    TWaveMixer* Mixer = nullptr;
    TQMX_AudioStreamReaderManager* Readers = nullptr;
    std::unique_ptr<TGlobalMediaManager> Transport;
    std::string FDriverBefore;
};

}  // namespace wavemixertest
