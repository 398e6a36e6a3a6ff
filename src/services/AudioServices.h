#pragma once
// What the audio engine answers to the layers below it: the live audio
// players, the system mixer and the waveform cache.

#include "foundation/ZEL_Services.h"

#include <functional>

class TCachedFileAccessManager;

// Provider: 15 audio engine
struct TAudioServices {
    // The waveform cache, shown by the global settings' cache page (unset:
    // none, the page stays empty).
    std::function<TCachedFileAccessManager*()> AudioGraphicDataCache;
    // Live audio players: stopped and kept stopped (true), released (false)
    // (unset: nothing).
    std::function<void(bool KeepStopped)> LivePlayersKeepStopped;
    // Stops every live player and keeps it stopped (unset: nothing).
    std::function<void()> StopAllLivePlayersKeepStopped;
    // Frees the wave mixer manager of the live audio players (unset:
    // nothing).
    std::function<void()> FreeAudioLivePlayerWaveMixerManager;
    // System mixer: master volume 0..65535 and mute (unset: 0 and not muted;
    // setting them does nothing).
    std::function<int()> SystemVolume;
    std::function<void(int Value)> SetSystemVolume;
    std::function<bool()> SystemMute;
    std::function<void(bool Value)> SetSystemMute;
};

inline void SetAudioServices(const TAudioServices& Services) { TServiceSlot<TAudioServices>::Set(Services); }
inline const TAudioServices& AudioServices() { return TServiceSlot<TAudioServices>::Get(); }
