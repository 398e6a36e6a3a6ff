#pragma once
// A 16-bit PCM player on its own SDL2 output device with a ring of 3 to 20
// blocks. The owner supplies the audio: each block the device has played
// comes back, is refilled through the owner's fill handler on the unit's one
// data thread ("ZEL Waveplayer.TWaveDataThread", shared by every player) and
// is queued again. A fill that gives nothing while no block is queued makes
// OnStopPlaying run on the main thread.
//
// Device numbers: -1 the system's default output, 0..count-1 the outputs SDL
// lists (read once by the unit's start), -2 an unused player that only keeps
// the status it is given. Properties and Status are main-thread calls.

#include "audio/WaveBlockDevice.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

class TWaveplayer;

// Fills up to WaveDataSize bytes at WaveData; returns the frames and bytes
// filled and whether the block shall loop.
using TWaveOutFillWaveDataBlockEvent = std::function<void(TWaveplayer* Sender, void* WaveData, int WaveDataSize,
                                                          int& neueSamples, int& neueBytes, bool& Loopen)>;

// The unit's start (first instance): the device table and the data thread;
// its end frees both. Without the start a player builds the table itself and
// refills its blocks without the thread.
void WavePlayer_UnitInitialization();
void WavePlayer_UnitFinalization();
bool WavePlayer_DataThreadRunning();
// The outputs listed at the unit's start (without the default output).
int WavePlayer_DeviceCount();
QString WavePlayer_DeviceName(int DevID);

using TWavePlayerFormat = TWavePcmFormat;

// A block of the player's ring, and how often it plays again.
struct TWavePlayerBlock : TWaveBlock {
    bool Looping = false;
    int LoopsLeft = 0;
};

class TWaveplayer : public TWaveBlockRing<TWavePlayerBlock, 20> {
    Q_OBJECT

public:
    static constexpr uint32_t cWaveMapper = UINT32_MAX;  // -1
    static constexpr uint32_t cUnused = UINT32_MAX - 1;  // -2
    static constexpr int cBlockLoops = 10000;

    explicit TWaveplayer(QObject* AOwner = nullptr);
    ~TWaveplayer() override;

    // False for other than 1 or 2 channels or a rate outside 1..100000, or a
    // device the machine does not have (DevStatus then holds the code).
    bool Initialize(uint32_t _DevID, int Spuren, int SampleRate);

    void SetSampleRate(int Value);
    void SetChannels(int Value);
    void SetStatus(TMediaStatus Value);
    const TWavePlayerFormat& WaveFormatEx() const { return FWaveFormat; }
    uint32_t DevID() const { return FDevID; }
    void SetDevID(uint32_t Value);
    bool Actual_ID_OK() const { return FActual_ID_OK; }

    // Frames played since the device was last reset; 0 without a device.
    int64_t PlayPosition() const;
    bool BlockLooping() const { return FBlockLooping; }

    TWaveOutFillWaveDataBlockEvent FillWaveDataBlockProc;
    std::function<void(TWaveplayer* Sender)> OnStopPlaying;

    // The data thread's refill of Block (and the device's return of it).
    void RefillBlock(int Block);

private:
    void Start(TMediaStatus Value) override;
    // Every block refilled once before the device runs.
    void Prime();
    void BlockBack(int Block) override { RefillBlock(Block); }
    void DeviceCallback(uint8_t* Stream, int Len, std::vector<int>& Done) override;
    // The reset breaks the blocks' loops.
    void Stop() override;
    bool OpenDev(bool QueryOnly) override;
    bool AllocBlocks();
    void UpdateDevDescr() override;

    uint32_t FDevID = cWaveMapper;
    std::atomic<int64_t> FFramesPlayed{0};
    bool FBlockLooping = false;
    bool FActual_ID_OK = false;
};
