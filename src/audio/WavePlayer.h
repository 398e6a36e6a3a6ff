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

#include "audio/WavePcmFormat.h"
#include "timeline/GlobalMedia_Types.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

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

class TWaveplayer : public QObject {
    Q_OBJECT

public:
    static constexpr uint32_t cWaveMapper = UINT32_MAX;  // -1
    static constexpr uint32_t cUnused = UINT32_MAX - 1;  // -2
    static constexpr int cMaxBlocks = 20;
    static constexpr int cBlockLoops = 10000;

    explicit TWaveplayer(QObject* AOwner = nullptr);
    ~TWaveplayer() override;

    // False for other than 1 or 2 channels or a rate outside 1..100000, or a
    // device the machine does not have (DevStatus then holds the code).
    bool Initialize(uint32_t _DevID, int Spuren, int SampleRate);

    int SampleRate() const { return FWaveFormat.SamplesPerSec; }
    void SetSampleRate(int Value);
    int Channels() const { return FWaveFormat.Channels; }
    void SetChannels(int Value);
    int BlockAnzahl() const { return FBlockAnzahl; }
    void SetBlockAnzahl(int Value);
    int BlockSize() const { return FBlockSize; }
    void SetBlockSize(int Value);
    int BlockSizeMS() const { return FBlockSizeMS; }
    void SetBlockSizeMS(int Value);
    TMediaStatus Status() const { return FStatus.load(); }
    void SetStatus(TMediaStatus Value);
    const TWavePlayerFormat& WaveFormatEx() const { return FWaveFormat; }
    uint32_t DevID() const { return FDevID; }
    void SetDevID(uint32_t Value);
    QString Actual_DevDescr() const { return FActual_DevDescr; }
    bool Actual_ID_OK() const { return FActual_ID_OK; }
    QString DevName() const { return FDevName; }
    uint32_t DevStatus = 0;

    // Frames played since the device was last reset; 0 without a device.
    int64_t PlayPosition() const;
    int BlocksInQueue() const { return FBlocksInQueue.load(); }
    int MinBlocksInQueue() const { return FMinBlocksInQueue.load(); }
    bool BlockLooping() const { return FBlockLooping; }
    int NumFehler() const { return FNumFehler.load(); }

    TWaveOutFillWaveDataBlockEvent FillWaveDataBlockProc;
    std::function<void(TWaveplayer* Sender)> OnStopPlaying;

    // The data thread's refill of Block (and the device's return of it).
    void RefillBlock(int Block);

private:
    struct TBlock {
        std::vector<uint8_t> Data;
        int Length = 0;
        bool Looping = false;
        int LoopsLeft = 0;
        // Queued at the device and not yet refilled.
        std::atomic<bool> InUse{false};
        // Played (or returned by a reset), waiting for its refill.
        std::atomic<bool> Done{false};
    };

    static void AudioCallback(void* UserData, uint8_t* Stream, int Len);
    void Play(uint8_t* Stream, int Len);
    void BlockReturned(int Block);
    bool OpenDev(bool QueryOnly);
    void CloseDev();
    bool AllocBlocks();
    void FreeBlocks();
    void LimitBlockSize();
    void Prime();
    void StopPlaying();
    void PauseDevice(bool Paused);
    void UpdateDevDescr();

    TWavePlayerFormat FWaveFormat;
    uint32_t FDevID = cWaveMapper;
    uint32_t FDevice = 0;  // SDL_AudioDeviceID, 0 = closed
    QString FDevName;
    std::array<TBlock, cMaxBlocks> Blocks;
    bool BlocksAreFree = true;
    // Guards the device and its blocks. Recursive: SetStatus and Initialize call OpenDev and
    // CloseDev, which call AllocBlocks and FreeBlocks, all under it.
    std::recursive_mutex CS_WavePlayer;
    // Guards the filling of the blocks. Recursive: Prime calls RefillBlock under it.
    std::recursive_mutex CS_CalcBlocks;
    // The device's queue of blocks, shared with SDL's audio thread.
    std::mutex FQueueLock;
    std::deque<int> FQueue;
    int FQueueOffset = 0;
    std::atomic<int64_t> FFramesPlayed{0};
    QTimer Timer_CloseDev;
    int FBlockAnzahl = 3;
    std::atomic<int> FBlocksInQueue{0};
    std::atomic<int> FMinBlocksInQueue{0};
    std::atomic<int> FNumFehler{0};
    int FBlockSize = 4800;
    int FBlockSizeMS = 0;
    bool FBlockLooping = false;
    std::atomic<TMediaStatus> FStatus{msClosed};
    QString FActual_DevDescr;
    bool FActual_ID_OK = false;
};
