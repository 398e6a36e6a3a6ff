#pragma once
// What the editor's wave player and recorder share: one SDL2 device of their
// unit, a ring of blocks queued at it, the counters of the queue, the close
// of an idle device half a second after a stop, and the device's reset, in
// which every queued block comes back and goes to the unit's data thread.
// Each owner keeps its own block contents, its start and what its data
// thread does with a block that came back.

#include "audio/WavePcmFormat.h"
#include "timeline/GlobalMedia_Types.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class TWaveDeviceUnit;

// One block of a ring; an owner's block type may add to it.
struct TWaveBlock {
    std::vector<uint8_t> Data;
    // The bytes it holds: to play, or recorded into it.
    int Length = 0;
    // Queued at the device and not yet handed on.
    std::atomic<bool> InUse{false};
    // Back from the device (or its reset), waiting for the data thread.
    std::atomic<bool> Done{false};
};

// A device's limits of its block settings.
struct TWaveBlockLimits {
    int MaxBlockSize;
    int MaxBlockSizeMS;
    // A length in ms below this sets none (the block size then stays in
    // bytes); from it up to 50 ms it is 50 ms.
    int NoLengthBelow;
};

class TWaveBlockDevice : public QObject {
public:
    int SampleRate() const { return FWaveFormat.SamplesPerSec; }
    int Channels() const { return FWaveFormat.Channels; }
    TMediaStatus Status() const { return FStatus.load(); }
    QString Actual_DevDescr() const { return FActual_DevDescr; }
    QString DevName() const { return FDevName; }
    uint32_t DevStatus = 0;

    // The block settings change only while the device is closed: 3 up to
    // the ring's blocks, 4800 bytes up to the device's limit, or a length in
    // ms (50 up to the device's limit) that sets the size in whole frames.
    void SetBlockAnzahl(int Value);
    int BlockAnzahl() const { return FBlockAnzahl; }
    void SetBlockSize(int Value);
    int BlockSize() const { return FBlockSize; }
    void SetBlockSizeMS(int Value);
    int BlockSizeMS() const { return FBlockSizeMS; }

    // The queue's count of blocks, its lowest while running and the times
    // it ran empty since the start.
    int BlocksInQueue() const { return FBlocksInQueue.load(); }
    int MinBlocksInQueue() const { return FMinBlocksInQueue.load(); }
    int NumFehler() const { return FNumFehler.load(); }

protected:
    using TBlock = TWaveBlock;

    // Running: the status in which the device's blocks are counted
    // (msPlaying, msRecording); msPaused stays beside it.
    TWaveBlockDevice(QObject* AOwner, TWaveDeviceUnit& Unit, TMediaStatus Running, const TWaveBlockLimits& Limits,
                     int BlockAnzahl, int BlockSize, int BlockSizeMS);
    ~TWaveBlockDevice() override = default;

    virtual TBlock& BlockAt(int Block) = 0;
    virtual int MaxBlocks() const = 0;
    // The data thread's work on a block that came back.
    virtual void BlockBack(int Block) = 0;
    // The stop from paused or running: the reset, then the close timer.
    virtual void Stop() = 0;
    // The start from stopped into Value (msPaused or the running status).
    virtual void Start(TMediaStatus Value) = 0;
    virtual bool OpenDev(bool QueryOnly) = 0;
    // SDL's audio thread, under FQueueLock: the device's Len bytes at Stream
    // to or from the queued blocks; Done receives, in order, the blocks it
    // is done with. Never calls SDL.
    virtual void DeviceCallback(uint8_t* Stream, int Len, std::vector<int>& Done) = 0;
    virtual void UpdateDevDescr() = 0;

    // Change runs under CS_Device while the device is closed.
    template <class TChange>
    void ChangeWhileClosed(TChange&& Change) {
        std::lock_guard lock(CS_Device);
        if (FStatus.load() == msClosed) Change();
    }
    // The owner's Initialize for a valid format: an open device closes when
    // OtherDevice or the format changes; then the format is checked.
    bool Reinitialize(bool OtherDevice, int Spuren, int SampleRate);
    // The owner's destructor: stops, closes the device and drops what its
    // unit's data thread still holds for it.
    void Shutdown();
    // The status walk of both: closing, opening for a start, the start from
    // stopped through Start, pause and run. PausesDevice: a pause stops the
    // device too (the player; the recorder's device goes on).
    void ChangeStatus(TMediaStatus Value, bool PausesDevice);

    // The open of the unit's device DevID (-1 the default) for FWaveFormat;
    // false, with the device closed, SDL's error (at most ErrorLength
    // characters) hinted and shown under Title, when SDL refuses.
    bool OpenUnitDevice(int DevID, int ErrorLength, const QString& Title, int MessageTimeOutMS);
    void CloseDev();
    void FreeBlocks();
    void LimitBlockSize();
    void PauseDevice(bool Paused);

    // Paused or running.
    bool Active() const;
    // The device's reset, under CS_CalcBlocks: stopped, the device paused,
    // and the blocks queued at it, in order, taken off its queue.
    std::vector<int> ResetQueue();
    // Waits, at most TimeOutMS, until the data thread took every block back.
    void WaitForBlocksBack(int TimeOutMS);
    void StartCloseTimer();
    void BlockReturned(int Block);
    // The data thread, under CS_CalcBlocks: Block if it came back (Done is
    // cleared), else null (also once the blocks are freed).
    TBlock* TakeBlockBack(int Block);

    TWaveDeviceUnit& FUnit;
    const TMediaStatus FRunning;
    const TWaveBlockLimits FLimits;
    TWavePcmFormat FWaveFormat;
    uint32_t FDevice = 0;  // SDL_AudioDeviceID, 0 = closed
    QString FDevName;
    QString FActual_DevDescr;
    bool BlocksAreFree = true;
    // Guards the device and its blocks. Recursive: SetStatus and Initialize call OpenDev and
    // CloseDev, which call AllocBlocks and FreeBlocks, all under it.
    std::recursive_mutex CS_Device;
    // Guards the handling of blocks that came back. Recursive: the player's Prime calls
    // RefillBlock under it, and a re-queue from the recorder's handler is not ruled out.
    std::recursive_mutex CS_CalcBlocks;
    // The device's queue of blocks, shared with SDL's audio thread.
    std::mutex FQueueLock;
    std::deque<int> FQueue;
    int FQueueOffset = 0;  // the player: bytes of the front block handed out
    QTimer Timer_CloseDev;
    int FBlockAnzahl;
    int FBlockSize;
    int FBlockSizeMS;
    std::atomic<int> FBlocksInQueue{0};
    std::atomic<int> FMinBlocksInQueue{0};
    std::atomic<int> FNumFehler{0};
    std::atomic<TMediaStatus> FStatus{msClosed};

private:
    static void AudioCallback(void* UserData, uint8_t* Stream, int Len);
};

// The device with its ring of at most N blocks of TRingBlock.
template <class TRingBlock, int N>
class TWaveBlockRing : public TWaveBlockDevice {
public:
    static constexpr int cMaxBlocks = N;

protected:
    using TWaveBlockDevice::TWaveBlockDevice;

    TBlock& BlockAt(int Block) final { return Blocks[size_t(Block)]; }
    int MaxBlocks() const final { return N; }

    std::array<TRingBlock, N> Blocks;
};
