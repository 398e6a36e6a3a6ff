#pragma once
// What the audio engine and the wave mixer answer to the global settings
// dialog's sound pages (the engine's outputs, the device, channel mode and
// user channel matrix of each waveplayer 0..3, A..D) and to the timeline (the
// master level meter in its bumper). Main thread only.

#include <QString>

class QWidget;

#include <array>
#include <functional>

#include "foundation/ZEL_Services.h"

// The 11 x 11 channel-mixing factors of one waveplayer, input channel i and
// output channel o (both from 0) at i * 11 + o.
constexpr int cSoundMatrixChannels = 11;
using TSoundChannelMatrix = std::array<float, cSoundMatrixChannels * cSoundMatrixChannels>;

// Provider: 15 audio engine
// Filled by: audio
struct TSoundDevicesServices {
    // The number of outputs the engine lists (unset: 0).
    std::function<int()> AudioDevicesCount;
    // An output's description ("No Device (OFF)" outside the list) and its
    // name (empty outside the list) (unset: those answers).
    std::function<QString(int Index)> AudioDeviceDescr;
    std::function<QString(int Index)> AudioDeviceName;
    // Changes whenever the system's outputs change (unset: 0).
    std::function<int()> AudioEndpointsChangedTAG;
    // The device name a waveplayer is assigned (unset: empty; setting it does
    // nothing).
    std::function<QString(int WavePlayerNr)> DevNAMEForWavePlayerNr;
    std::function<void(int WavePlayerNr, const QString& Name)> SetDevNAMEForWavePlayerNr;
    // The description and speaker configuration of the device a waveplayer
    // uses now (unset: empty).
    std::function<QString(int WavePlayerNr)> ActualDevDescrForWavePlayerNr;
    std::function<QString(int WavePlayerNr)> SpeakerConfigInfoForWavePlayerNr;
    // Channel mode 0 "1:1", 1 "User matrix", 2 "Stereo downmix" (unset: 0;
    // setting it does nothing).
    std::function<int(int WavePlayerNr)> AudioChannelModeForWavePlayerNr;
    std::function<void(int WavePlayerNr, int Mode)> SetAudioChannelModeForWavePlayerNr;
    // A waveplayer's user matrix, replaced as a whole so the mixer never
    // reads one half-written (unset: zeros; setting it does nothing).
    std::function<TSoundChannelMatrix(int WavePlayerNr)> AudioChannelMixerFactors_User;
    std::function<void(int WavePlayerNr, const TSoundChannelMatrix& Matrix)> SetAudioChannelMixerFactors_User;
    // The engine's one-to-one and stereo down-mix factors (unset: zeros).
    std::function<TSoundChannelMatrix()> AudioChannelMixerFactors_OneToOne;
    std::function<TSoundChannelMatrix()> AudioChannelMixerFactors_Downmix_Stereo;
    // The wave mixer's output channel count, and that of the output device
    // a waveplayer plays on; they size the editors' channel-mixer grids
    // (unset: 2).
    std::function<int()> OutputChannels;
    std::function<int(int WavePlayerNr)> DeviceChannelsForWavePlayerNr;
    // The master level meter of the waveplayers' outputs, made hidden as a
    // child of the multitrack control's bumper; the main pass feeds it
    // (unset: null, no meter).
    std::function<QWidget*(QWidget* Bumper)> CreateBumperLevelMeter;
};

inline void SetSoundDevicesServices(const TSoundDevicesServices& Services) {
    TServiceSlot<TSoundDevicesServices>::Set(Services);
}
inline const TSoundDevicesServices& SoundDevicesServices() { return TServiceSlot<TSoundDevicesServices>::Get(); }
