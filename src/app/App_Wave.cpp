#include "app/App_Wave.h"

#include "audio/AudioStreamReader_Manager.h"
#include "audio/WaveMixer.h"
#include "audio/WaveMixer_Streams.h"
#include "audio/WaveReference_Command.h"
#include "audio/Wave_Commands.h"
#include "audio/WaveformCache.h"
#include "audio/forms/Wave_SpurControl.h"
#include "project/CommandList_Manager.h"

#include <memory>

namespace {
std::unique_ptr<TQMX_AudioGraphicDataStreamReaderManager> g_waveformCacheWorker;
}  // namespace

void InstallWaveTrack() {
    RegisterWaveCommandClasses();
    RegisterSpurControlClass(&WaveSpurControlClass());
    TWaveMixerServices mixer = WaveMixerServices();
    if (!mixer.CreateStreamReaderManager)
        mixer.CreateStreamReaderManager = [](TWaveMixer& M) -> std::unique_ptr<IWaveMixerStreamReaderManager> {
            return std::make_unique<TQMX_AudioStreamReaderManager>(&M);
        };
    // The visual track's walk (when installed) runs after the wave track's.
    auto others = mixer.UpdateStreams;
    mixer.UpdateStreams = [others](TWaveMixer& M, IWaveMixerStreamReaderManager& Manager, int64_t Stamp) {
        WaveCommands_UpdateMixerStreams(M, Manager, Stamp);
        CallIfSet(others, M, Manager, Stamp);
    };
    SetWaveMixerServices(mixer);

    // A wave reference rebuilds the commands that move with it; other
    // commands go to whoever answered before.
    TCommandListmanagerServices commands = CommandListmanagerServices();
    auto otherCommands = commands.UpdateCommandsInProgressList;
    commands.UpdateCommandsInProgressList = [otherCommands](TCustomCommand* BaseCommand) {
        if (auto* wave = dynamic_cast<TWaveReferenceCommand*>(BaseCommand))
            return wave->UpdateCommandsInProgressList(wave, msmIdle, true, false);
        return CallOr(otherCommands, false, BaseCommand);
    };
    SetCommandListmanagerServices(commands);
}

void CreateWaveformCacheWorker() {
    if (!g_waveformCacheWorker) g_waveformCacheWorker = std::make_unique<TQMX_AudioGraphicDataStreamReaderManager>();
}

void FreeWaveformCacheWorker() { g_waveformCacheWorker.reset(); }
