#pragma once
// The system's master volume and mute: the PulseAudio (or PipeWire) server's
// default sink where one answers, else the "Master" element of ALSA's default
// mixer. The volume is the raw value, 0..65535 for full scale (a sink's
// volume taken 1:1, ALSA's element range spread over it); the four functions
// never raise or log: a step that fails gives false or 0.
//
// The mixer is opened once (OpenSystemMixer at start-up) and kept; the
// functions are main-thread calls.

#include <QString>

#include <cstdint>
#include <memory>

class ISystemMixer {
public:
    virtual ~ISystemMixer() = default;
    // What stands behind it, for the log.
    virtual QString Description() const = 0;
    virtual bool ReadVolume(uint32_t& Value) = 0;
    virtual bool WriteVolume(uint32_t Value) = 0;
    virtual bool ReadMute(bool& Value) = 0;
    virtual bool WriteMute(bool Value) = 0;
};

// Looks for the sound server's default sink, then for ALSA's master
// element; none when the machine has neither.
std::unique_ptr<ISystemMixer> OpenSystemMixer();
// Whether the sound server's client library (libpulse, opened at run time
// on the first look for a mixer) was found with every function the mixer
// calls; false where the program was built without its headers.
bool SystemMixerSoundServerLibraryFound();

// The mixer the four functions use (none: they fail). Replaces the one set
// before; tests hand in their own.
void SetSystemMixer(std::unique_ptr<ISystemMixer> Mixer);
bool SystemMixerPresent();
QString SystemMixerDescription();

bool SetSystemMasterVolume(int Value);
int GetSystemMasterVolume();
bool SetSystemMasterMute(bool Value);
bool GetSystemMasterMute();
