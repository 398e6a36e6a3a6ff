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
#include <functional>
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

// The opening beside the start-up: the look for a mixer (Open) waits for
// the dynamic loader's lock, which the graphics driver's loading holds for
// tens of milliseconds, so it runs on a thread of its own and the start-up
// takes its result where it first needs the mixer. Nothing starts when a
// mixer is set already (as by a test) or no thread can be made: the mixer is
// then looked for as without this. Main-thread calls, as those below.
void StartOpeningSystemMixer(std::function<std::unique_ptr<ISystemMixer>()> Open = &OpenSystemMixer);
// Whether an opening started above has not been taken yet.
bool SystemMixerOpeningPending();
// Waits for the opening started above and sets the mixer it found (a mixer
// set meanwhile is kept, as after OpenSystemMixer); false when none was
// pending.
bool TakeOpenedSystemMixer();
// Whether the last opening taken looked for the mixer (also when it found
// none) and no mixer was set since: looking again would find the same.
bool SystemMixerOpeningTaken();
bool SystemMixerPresent();
QString SystemMixerDescription();

bool SetSystemMasterVolume(int Value);
int GetSystemMasterVolume();
bool SetSystemMasterMute(bool Value);
bool GetSystemMasterMute();
