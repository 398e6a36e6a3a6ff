#pragma once
// Wires the wave track in: its command classes and the wave mixer's update
// pass over the wave references (with the stream-reader manager when nothing
// else gives one). Runs once at start-up, before the command classes are
// registered and the transport is created. Also gives the wave track its
// file dialog and feeds its level meters from the main pass.

void InstallWaveTrack();

// The waveform-cache worker lives with the transport: made right after it,
// freed right after it (the wave references release their caches first).
void CreateWaveformCacheWorker();
void FreeWaveformCacheWorker();

// The wave documents' list (and the wave clipboard path) of the first
// instance, with the device tables and data threads of the wave editor's
// player and recorder: made at start-up before the windows, freed with its
// documents after the main window closed.
void CreateWaveDateiManager();
void FreeWaveDateiManager();

// The wave editor window: made the first time it is shown, freed with the
// wave documents' list (its sheets' documents belong to that list). The list
// opens a file asked for by name on a sheet of it and asks for a new file's
// channels and rate through its dialog.
void ShowWaveEditor();
class TForm_WaveEditor;
TForm_WaveEditor* WaveEditor();

// What the global settings dialog's sound pages ask of the audio engine and
// the wave mixer (TSoundDevicesServices); each entry finds the transport's
// engine and the main mixer when it is called.
void InstallSoundDevicesServices();

// Fills what the audio engine answers to the layers below it that is built:
// the waveform cache for the global settings' cache page, and the system
// mixer's volume and mute where the machine has one (opened here, unless
// its opening beside the start-up is pending: see TakeSystemMixer).
void InstallAudioServices();

// Takes the system mixer opened beside the start-up (StartOpeningSystemMixer)
// and fills the four system-volume entries as InstallAudioServices does,
// with its "System master volume" line; nothing when no opening is pending.
// The start-up's "audio: system mixer" steps: before the windows (the main
// window's volume keys and slider read the entries), and in the stop, for
// a start that ended before.
void TakeSystemMixer();

// The audio engine: its sound pages and level meter, the waveform cache,
// the live players and the system mixer, and the wave track's command
// editor.
void RegisterAudio();
