#pragma once
// Records 16-bit PCM from an SDL2 capture device into a ring of up to 30
// buffers. Each buffer the device has filled goes to the unit's data thread
// ("ZEL WaveRecorder.TWaveDataThread"), which hands its bytes to the owner's
// handler (FlushWaveDataBlockProc while recording, PausedWaveDataBlockProc
// while paused) and queues it again; a handler that sets the size to 0 stops
// re-queuing that buffer, and when the last one came back OnStopRecording
// runs on the main thread. The recorder writes no file itself.
//
// Device numbers: -1 the system's default input, 0..count-1 the inputs SDL
// lists (read once by the unit's start). Properties and Status are
// main-thread calls.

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

class TWaveRecorder;

using TFlushWaveDataBlockEvent = std::function<void(TWaveRecorder* Sender, void* WaveData, int32_t& WaveDataSize)>;

// The unit's start (first instance): the device table and the data thread;
// its end frees both.
void WaveRecorder_UnitInitialization();
void WaveRecorder_UnitFinalization();
bool WaveRecorder_DataThreadRunning();
// The inputs listed at the unit's start (without the default input).
int WaveInDeviceCount();
QString WaveInDeviceName(int DevID);

using TWaveRecorderFormat = TWavePcmFormat;

class TWaveRecorder : public QObject {
    Q_OBJECT

public:
    static constexpr int cMaxBlocks = 30;

    explicit TWaveRecorder(QObject* AOwner = nullptr);
    ~TWaveRecorder() override;

    // False, changing nothing, for other than 1 or 2 channels or a rate
    // outside 1..100000; else whether the device takes the format.
    bool Initialize(int _DevID, int Spuren, int SampleRate);

    int BlockAnzahl() const { return FBlockAnzahl; }
    void SetBlockAnzahl(int Value);
    int BlockSize() const { return FBlockSize; }
    void SetBlockSize(int Value);
    int BlockSizeMS() const { return FBlockSizeMS; }
    void SetBlockSizeMS(int Value);
    TMediaStatus Status() const { return FStatus.load(); }
    void SetStatus(TMediaStatus Value);
    int DevID() const { return FDevID; }
    void SetDevID(int Value);
    int SampleRate() const { return FWaveFormat.SamplesPerSec; }
    int Channels() const { return FWaveFormat.Channels; }
    const TWaveRecorderFormat& WaveFormat() const { return FWaveFormat; }
    QString Actual_DevDescr() const { return FActual_DevDescr; }
    QString DevName() const { return FDevName; }
    uint32_t DevStatus = 0;

    // Frames recorded since the device was opened; 0 without a device.
    int32_t RecordPosition() const;
    int BlocksInQueue() const { return FBlocksInQueue.load(); }
    int MinBlocksInQueue() const { return FMinBlocksInQueue.load(); }
    int NumFehler() const { return FNumFehler.load(); }
    // Buffers that could not be allocated at the last start.
    int BlocksNotAllocated() const { return FBlocksNotAllocated; }

    TFlushWaveDataBlockEvent FlushWaveDataBlockProc;
    TFlushWaveDataBlockEvent PausedWaveDataBlockProc;
    std::function<void(TWaveRecorder* Sender)> OnStopRecording;

    // The data thread's handling of a filled buffer.
    void ProcessRecordedBlock(int Block);

    // Tests: the allocation of one buffer's memory (unset: the heap).
    std::function<bool(std::vector<uint8_t>& Buffer, size_t Size)> AllocateBuffer;

private:
    struct TBlock {
        std::vector<uint8_t> Data;
        int Recorded = 0;
        // Queued at the device and not yet handed on.
        std::atomic<bool> InUse{false};
        std::atomic<bool> Done{false};
    };

    static void AudioCallback(void* UserData, uint8_t* Stream, int Len);
    void Capture(const uint8_t* Stream, int Len);
    void BlockFilled(int Block);
    bool OpenDev(bool QueryOnly);
    void CloseDev();
    bool AllocBlocks();
    void FreeBlocks();
    void LimitBlockSize();
    void QueueBlocks();
    void StopRecording();
    void UpdateDevDescr();

    TWaveRecorderFormat FWaveFormat;
    int FDevID = -1;
    uint32_t FDevice = 0;  // SDL_AudioDeviceID, 0 = closed
    QString FDevName;
    std::array<TBlock, cMaxBlocks> Blocks;
    bool BlocksAreFree = true;
    int FBlocksNotAllocated = 0;
    // Guards the device and its blocks. Recursive: SetStatus and Initialize call OpenDev and
    // CloseDev, which call AllocBlocks and FreeBlocks, all under it.
    std::recursive_mutex CS_WaveRecorder;
    // Guards the processing of recorded blocks. Kept recursive: ProcessRecordedBlock hands the
    // block on under it, and a re-queue (QueueBlocks) from there is not ruled out.
    std::recursive_mutex CS_CalcBlocks;
    // Guards FQueue.
    std::mutex FQueueLock;
    std::deque<int> FQueue;
    std::atomic<int64_t> FFramesRecorded{0};
    QTimer Timer_CloseDev;
    int FBlockAnzahl = 20;
    std::atomic<int> FBlocksInQueue{0};
    std::atomic<int> FMinBlocksInQueue{0};
    std::atomic<int> FNumFehler{0};
    int FBlockSize = 44100;
    int FBlockSizeMS = 100;
    std::atomic<TMediaStatus> FStatus{msClosed};
    QString FActual_DevDescr;
};
