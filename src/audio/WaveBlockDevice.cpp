// The device, queue and reset the editor's wave player and recorder share.

#include "audio/WaveBlockDevice.h"

#include "audio/WaveDataThread.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_MessageBox.h"
#include "services/WindowLayerServices.h"

#include <QMetaObject>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

// Opens and closes one SDL device and passes its blocks from SDL's audio thread to the unit's data
// thread. AudioCallback lets the owner's DeviceCallback work on the queue; BlockReturned then
// marks each finished block and posts BlockBack, which can claim it with TakeBlockBack.
// ChangeStatus walks between closed, stopped, paused and running through the owner's OpenDev,
// Start and Stop. CS_Device covers the device and its ring, FQueueLock the queue, and no SDL call
// is made here while FQueueLock is held.
TWaveBlockDevice::TWaveBlockDevice(QObject* AOwner, TWaveDeviceUnit& Unit, TMediaStatus Running,
                                   const TWaveBlockLimits& Limits, int BlockAnzahl, int BlockSize, int BlockSizeMS)
    : QObject(AOwner),
      FUnit(Unit),
      FRunning(Running),
      FLimits(Limits),
      FBlockAnzahl(BlockAnzahl),
      FBlockSize(BlockSize),
      FBlockSizeMS(BlockSizeMS) {
    FUnit.ReadDevices();
    Timer_CloseDev.setSingleShot(true);
    Timer_CloseDev.setInterval(500);
    // The status is asked again under the lock, since a start may have come in while the timeout
    // was already on its way.
    connect(&Timer_CloseDev, &QTimer::timeout, this, [this] {
        std::lock_guard lock(CS_Device);
        if (!Active()) CloseDev();
    });
}

bool TWaveBlockDevice::Reinitialize(bool OtherDevice, int Spuren, int SampleRate) {
    std::lock_guard lock(CS_Device);
    // Compared before Set overwrites the format in which the device was opened.
    if (OtherDevice || Spuren != FWaveFormat.Channels || SampleRate != FWaveFormat.SamplesPerSec) CloseDev();
    FWaveFormat.Set(Spuren, SampleRate);
    const bool ok = OpenDev(true);
    UpdateDevDescr();
    return ok;
}

// Belongs in the owner's destructor: Stop, BlockAt and MaxBlocks are pure virtual here, and the
// ring lives in the derived class.
void TWaveBlockDevice::Shutdown() {
    Timer_CloseDev.stop();
    {
        std::lock_guard lock(CS_Device);
        Stop();
        CloseDev();
    }
    // Once the device is closed, its callback posts nothing more. CS_Device is released first
    // because Purge waits for work in progress, which could not end if it needed that lock.
    if (TWaveBlockDataThread* thread = FUnit.DataThread()) thread->Purge(this);
}

bool TWaveBlockDevice::Active() const {
    const TMediaStatus s = FStatus.load();
    return s == msPaused || s == FRunning;
}

void TWaveBlockDevice::LimitBlockSize() { WaveLimitBlockSize(FBlockAnzahl, FBlockSize, FBlockSizeMS, FWaveFormat); }

void TWaveBlockDevice::SetBlockAnzahl(int Value) {
    ChangeWhileClosed([&] {
        FBlockAnzahl = std::clamp(Value, 3, MaxBlocks());
        LimitBlockSize();
    });
}

void TWaveBlockDevice::SetBlockSize(int Value) {
    ChangeWhileClosed([&] {
        FBlockSize = std::clamp(WaveBlockSizeOfMS(Value, FBlockSizeMS, FWaveFormat), 4800, FLimits.MaxBlockSize);
        LimitBlockSize();
    });
}

void TWaveBlockDevice::SetBlockSizeMS(int Value) {
    ChangeWhileClosed([&] {
        // With NoLengthBelow at 10, for example, 5 becomes 0, 30 becomes 50 and a large value
        // stops at MaxBlockSizeMS. Stored first, because SetBlockSize reads it.
        FBlockSizeMS = Value < FLimits.NoLengthBelow ? 0 : Value < 50 ? 50 : std::min(Value, FLimits.MaxBlockSizeMS);
        SetBlockSize(0);
    });
}

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------

bool TWaveBlockDevice::OpenUnitDevice(int DevID, int ErrorLength, const QString& Title, int MessageTimeOutMS) {
    FDevice = FUnit.OpenDevice(DevID, FWaveFormat, &TWaveBlockDevice::AudioCallback, this);
    if (FDevice != 0) {
        DevStatus = 0;
        return true;
    }
    DevStatus = 1;
    const QString text = QString::fromUtf8(SDL_GetError()).left(ErrorLength);
    GlobalApplicationHintText(FUnit.Unit() + QStringLiteral(": ") + text, true);
    CallIfSet(WindowLayerServices().MessageBox, text, Title, MB_OK, MessageTimeOutMS);
    CloseDev();
    return false;
}

void TWaveBlockDevice::CloseDev() {
    std::lock_guard lock(CS_Device);
    if (FDevice != 0) {
        // No callback runs after this.
        SDL_CloseAudioDevice(FDevice);
        FDevice = 0;
    }
    {
        // Taken only after the close: SDL_CloseAudioDevice waits for a running callback, and that
        // callback needs FQueueLock.
        std::lock_guard queue(FQueueLock);
        FQueue.clear();
        FQueueOffset = 0;
    }
    FreeBlocks();
    FStatus.store(msClosed);
}

void TWaveBlockDevice::FreeBlocks() {
    std::lock_guard lock(CS_Device);
    if (BlocksAreFree) return;
    for (int i = 0; i < MaxBlocks(); ++i) {
        TBlock& b = BlockAt(i);
        // The swap gives the memory back, where clear() would keep the capacity.
        std::vector<uint8_t>().swap(b.Data);
        b.Length = 0;
        b.InUse.store(false);
        b.Done.store(false);
    }
    BlocksAreFree = true;
}

void TWaveBlockDevice::PauseDevice(bool Paused) {
    if (FDevice != 0) SDL_PauseAudioDevice(FDevice, Paused ? 1 : 0);
}

// SDL's audio thread: a block the owner is done with goes back to the data
// thread, counted while running.
void TWaveBlockDevice::AudioCallback(void* UserData, uint8_t* Stream, int Len) {
    auto* self = static_cast<TWaveBlockDevice*>(UserData);
    std::vector<int> done;
    {
        std::lock_guard queue(self->FQueueLock);
        self->DeviceCallback(Stream, Len, done);
    }
    for (int block : done) {
        if (self->FStatus.load() == self->FRunning) {
            // With 3 blocks queued and 2 done, left is 2 and then 1; a block that brings it to 0
            // counts as one run dry.
            const int left = self->FBlocksInQueue.fetch_sub(1) - 1;
            if (left <= 0) self->FNumFehler.fetch_add(1);
            int low = self->FMinBlocksInQueue.load();
            // A failed exchange reloads low, so the loop ends once the stored minimum is at or
            // below left.
            while (left < low && !self->FMinBlocksInQueue.compare_exchange_weak(low, left)) {
            }
        }
        self->BlockReturned(block);
    }
}

// ---------------------------------------------------------------------------
// Status
// ---------------------------------------------------------------------------

void TWaveBlockDevice::ChangeStatus(TMediaStatus Value, bool PausesDevice) {
    std::lock_guard lock(CS_Device);
    if (Value == msClosed) {
        Stop();
        CloseDev();
        return;
    }
    if (Value == msPaused || Value == FRunning) {
        Timer_CloseDev.stop();
        if (FStatus.load() == msClosed && !OpenDev(false)) return;
    }
    // A stop asked of a closed device ends here. Start is reached from msStopped alone, so a
    // successful OpenDev has to leave that status.
    if (FDevice == 0 || BlocksAreFree) return;
    const TMediaStatus from = FStatus.load();
    if (from == msStopped) {
        if (Value == msPaused || Value == FRunning) Start(Value);
    } else if (from == msPaused) {
        if (Value == msStopped) {
            Stop();
        } else if (Value == FRunning) {
            // Set before the device runs again, so that the first blocks it returns are counted.
            FStatus.store(FRunning);
            PauseDevice(false);
        }
    } else if (from == FRunning) {
        if (Value == msStopped) {
            Stop();
        } else if (Value == msPaused) {
            FStatus.store(msPaused);
            if (PausesDevice) PauseDevice(true);
        }
    }
}

std::vector<int> TWaveBlockDevice::ResetQueue() {
    // The status changes first, so that a callback still under way does not count its blocks as
    // played. The pause comes before FQueueLock because SDL may hold its device lock around a
    // callback that waits for the queue.
    FStatus.store(msStopped);
    PauseDevice(true);
    std::lock_guard queue(FQueueLock);
    std::vector<int> back(FQueue.begin(), FQueue.end());
    FQueue.clear();
    FQueueOffset = 0;
    return back;
}

// Polls InUse and gives up without a result when the time is over. A caller holding a lock that
// BlockBack needs would wait the full time.
void TWaveBlockDevice::WaitForBlocksBack(int TimeOutMS) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeOutMS);
    auto pending = [this] {
        for (int i = 0; i < FBlockAnzahl; ++i)
            if (BlockAt(i).InUse.load()) return true;
        return false;
    };
    while (pending() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

// A QTimer has to be started in its own thread; the invocation gets there from whichever thread
// stops the device.
void TWaveBlockDevice::StartCloseTimer() { QMetaObject::invokeMethod(&Timer_CloseDev, qOverload<>(&QTimer::start)); }

// ---------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------

void TWaveBlockDevice::BlockReturned(int Block) {
    // Done is set before the message goes out, since TakeBlockBack ignores a block without it.
    BlockAt(Block).Done.store(true);
    if (TWaveBlockDataThread* thread = FUnit.DataThread())
        thread->Post(this, [this, Block] { BlockBack(Block); });
    else
        QMetaObject::invokeMethod(
            this, [this, Block] { BlockBack(Block); }, Qt::QueuedConnection);
}

TWaveBlockDevice::TBlock* TWaveBlockDevice::TakeBlockBack(int Block) {
    if (Block < 0 || Block >= FBlockAnzahl || BlocksAreFree) return nullptr;
    TBlock& b = BlockAt(Block);
    if (!b.Done.load()) return nullptr;
    b.Done.store(false);
    return &b;
}
