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

#include "audio/WaveBlockDevice.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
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

class TWaveRecorder : public TWaveBlockRing<TWaveBlock, 30> {
    Q_OBJECT

public:
    explicit TWaveRecorder(QObject* AOwner = nullptr);
    ~TWaveRecorder() override;

    // False, changing nothing, for other than 1 or 2 channels or a rate
    // outside 1..100000; else whether the device takes the format.
    bool Initialize(int _DevID, int Spuren, int SampleRate);

    void SetStatus(TMediaStatus Value);
    int DevID() const { return FDevID; }
    void SetDevID(int Value);
    const TWaveRecorderFormat& WaveFormat() const { return FWaveFormat; }

    // Frames recorded since the device was opened; 0 without a device.
    int32_t RecordPosition() const;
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
    void UpdateDevDescr() override;
    // Buffers first: a device is never opened without room for what it records.
    bool OpenDev(bool QueryOnly) override;
    // Every buffer is allocated, or none.
    bool AllocBlocks();
    // The start: every buffer queued empty, then the device runs.
    void Start(TMediaStatus Value) override;
    void QueueBlocks();
    void DeviceCallback(uint8_t* Stream, int Len, std::vector<int>& Done) override;
    void BlockBack(int Block) override { ProcessRecordedBlock(Block); }
    // The reset hands on what the queued buffers hold.
    void Stop() override;

    int FDevID = -1;
    int FBlocksNotAllocated = 0;
    std::atomic<int64_t> FFramesRecorded{0};
};
