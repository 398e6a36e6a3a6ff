#pragma once
// What the wave mixer asks of the audio stream readers and of their manager.
//
// One reader decodes the audio of one source (a wave reference or the audio
// of a load-object command) and mixes the span a waveplayer asks for into the
// mixer's 64-bit mix buffer. The readers and their manager implement these
// interfaces; the mixer owns the manager it gets from its services.

#include "audio/WavePeakData.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/ZEL_Services.h"

#include <FAudio.h>

#include <cstdint>
#include <functional>
#include <memory>

class TAudioEvent;
class TWaveMixer;

// The track class a reader's source belongs to.
enum TWaveMixerStreamTrack : int {
    wmstNone = 0,    // no track: always mixed
    wmstWave = 1,    // a wave track; muted addresses are left out
    wmstObject = 2,  // an object track; mixed while the object device is enabled
};

class IWaveMixerStreamReader {
public:
    virtual ~IWaveMixerStreamReader() = default;
    virtual TWaveMixerStreamTrack TrackType() const = 0;
    virtual int Address() const = 0;
    // The source's master volume for a waveplayer; 0 = not on that player.
    virtual double GetAudioMasterVolumeForWavePlayerNr(int WavePlayerNr) const = 0;
    // Asks for the span From..To (100-ns units) of player WavePlayerNr in the
    // mix format; DeadlineMS is master-clock time, Break ends every wait.
    virtual void Request_ReadSamplesAndMixIntoBuffer(int WavePlayerNr, int64_t From, int64_t To,
                                                     const FAudioWaveFormatExtensible& MixFormat, int64_t DeadlineMS,
                                                     TAudioEvent& Break, double StartFactor, double EndFactor) = 0;
    virtual void UnRequest(int WavePlayerNr) = 0;
    // Adds the requested span, times MainVolume, into MixBuff (NumSamples
    // frames of the mix format's channels); the number of frames it
    // contributed (0: nothing).
    virtual int WaitFor_ReadSamplesAndMixIntoBuffer(int WavePlayerNr, const TMixFrames& MixBuff, double StartFactor,
                                                    double EndFactor, const FAudioWaveFormatExtensible& MixFormat,
                                                    int NumSamples, double MainVolume, int64_t DeadlineMS,
                                                    TAudioEvent& Break, TWavePeakDataSet* OwnPeakData,
                                                    uint32_t PeakRaster_Hz) = 0;
    virtual bool LastReadSamplesAndMixIntoBufferFailed(int WavePlayerNr) const = 0;
    // The reader's media are still being opened (neither loaded nor failed):
    // blocks mixed now would lack its sound.
    virtual bool StillLoading() const { return false; }
};

// The mixer's list of readers. LockStreams holds the list for reading.
class IWaveMixerStreamReaderManager {
public:
    virtual ~IWaveMixerStreamReaderManager() = default;
    virtual bool LockStreams(int64_t TimeOutMS) = 0;
    virtual void UnlockStreams() = 0;
    virtual int StreamCount() const = 0;
    virtual IWaveMixerStreamReader* GetStream(int Index) = 0;
    // Frees every reader.
    virtual void UnloadAllStreams(bool Wait) = 0;
    // Drops every reader that no update pass since Stamp (master-clock ms)
    // has confirmed.
    virtual void CheckUpdateStreamTimeAndRemoveNonNeededStreams(int64_t Stamp, int a, int b) = 0;
    // Counts the readers made so far: blocks mixed before the count changed
    // lack the sound of the newer readers.
    virtual int64_t ReadersMade() const { return 0; }
    // Counts the loads of the readers' media finished so far: blocks mixed
    // before the count changed lack the sound of the readers loaded since.
    virtual int64_t ReadersLoaded() const { return 0; }
};
// Read access to the mixer's reader list for the guard's lifetime.
using TWaveMixerStreamsLock =
    TQMXAccessGuard<IWaveMixerStreamReaderManager, &IWaveMixerStreamReaderManager::LockStreams,
                    &IWaveMixerStreamReaderManager::UnlockStreams>;
