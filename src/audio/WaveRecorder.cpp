// Records 16-bit PCM from an SDL2 capture device into a ring of buffers
// handed on by the unit's data thread.

#include "audio/WaveRecorder.h"

#include "audio/WaveDataThread.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_MessageBox.h"
#include "services/WindowLayerServices.h"

#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <memory>

// ---------------------------------------------------------------------------
// Recorder
// ---------------------------------------------------------------------------

TWaveRecorder::TWaveRecorder(QObject* AOwner)
    : TWaveBlockRing(AOwner, WaveDeviceUnit(true), msRecording, {192000, 500, 1}, 20, 44100, 100) {
    // Gives the names a value before Initialize is called.
    UpdateDevDescr();
}

// As in the player, this has to run while the overrides of this class can still be reached.
TWaveRecorder::~TWaveRecorder() { Shutdown(); }

void TWaveRecorder::UpdateDevDescr() {
    // -1 stands for the default input and is let through ahead of the range test; other negative
    // numbers are illegal here.
    if (FDevID == -1 || (FDevID >= 0 && FDevID < WaveInDeviceCount())) {
        FDevName = WaveInDeviceName(FDevID);
        FActual_DevDescr = QStringLiteral("device %1: ").arg(FDevID) + FDevName;
    } else {
        FDevName = QStringLiteral("illegal ID");
        FActual_DevDescr = QStringLiteral("no device %1: ").arg(FDevID) + QStringLiteral("illegal ID");
    }
}

bool TWaveRecorder::Initialize(int _DevID, int Spuren, int SampleRate) {
    std::lock_guard lock(CS_Device);
    // Tested before FDevID is stored, so a refused call changes nothing.
    if ((Spuren != 1 && Spuren != 2) || SampleRate <= 0 || SampleRate > 100000) return false;
    const bool otherDevice = _DevID != FDevID;
    FDevID = _DevID;
    return Reinitialize(otherDevice, Spuren, SampleRate);
}

void TWaveRecorder::SetDevID(int Value) {
    ChangeWhileClosed([&] {
        if (Value == FDevID) return;
        FDevID = Value;
        UpdateDevDescr();
    });
}

int32_t TWaveRecorder::RecordPosition() const {
    // Held at the top of the 32-bit range instead of wrapping; at 44100 Hz that is reached after
    // about 13.5 hours.
    return FDevice == 0 ? 0 : int32_t(std::min<int64_t>(FFramesRecorded.load(), INT32_MAX));
}

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------

bool TWaveRecorder::OpenDev(bool QueryOnly) {
    if (FDevID != -1 && (FDevID < 0 || FDevID >= WaveInDeviceCount())) return false;
    std::lock_guard lock(CS_Device);
    if (QueryOnly) {
        // Opening the input starts it: the format is checked here, the
        // device when recording starts.
        DevStatus = FUnit.AudioInitialised() && FWaveFormat.Channels >= 1 && FWaveFormat.Channels <= 2 &&
                            FWaveFormat.SamplesPerSec > 0
                        ? 0
                        : 1;
        return DevStatus == 0;
    }
    // A close still pending from an earlier Stop must not hit the device now wanted again.
    Timer_CloseDev.stop();
    if (FDevice != 0) {
        FStatus.store(msStopped);
        return AllocBlocks();
    }
    // Buffers first: a device is never opened without room for what it records.
    if (!AllocBlocks()) return false;
    if (!OpenUnitDevice(FDevID, 256, QStringLiteral("Error opening the WAVE-IN-Device"), MessageBoxTimeOutMS))
        return false;
    // The count starts at zero with a newly opened device; a start on one still open carries on
    // from where it was.
    FFramesRecorded.store(0);
    FStatus.store(msStopped);
    return true;
}

bool TWaveRecorder::AllocBlocks() {
    std::lock_guard lock(CS_Device);
    if (!BlocksAreFree) return true;
    LimitBlockSize();
    FBlocksNotAllocated = 0;
    const size_t size = size_t(FBlockSize) + 100;
    for (int i = 0; i < FBlockAnzahl; ++i) {
        TBlock& b = Blocks[size_t(i)];
        bool ok = false;
        try {
            // An owner can supply the memory through AllocateBuffer. Its false and a
            // std::bad_alloc from either way count as the same failure.
            if (AllocateBuffer) {
                ok = AllocateBuffer(b.Data, size);
            } else {
                b.Data.assign(size, 0);
                ok = true;
            }
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        // The loop goes on after a failure, so the message can tell how many buffers of the whole
        // ring are lacking.
        if (!ok) ++FBlocksNotAllocated;
        b.Length = 0;
        b.InUse.store(false);
        b.Done.store(false);
    }
    BlocksAreFree = false;
    if (FBlocksNotAllocated > 0) {
        // A ring with holes would lose what the device records into them:
        // the start ends here.
        FreeBlocks();
        GlobalApplicationHintText(QStringLiteral("WaveRecorder error: Error at allocating memory for recording (%1 "
                                                 "of %2 buffers)")
                                      .arg(FBlocksNotAllocated)
                                      .arg(FBlockAnzahl),
                                  true);
        CallIfSet(WindowLayerServices().MessageBox,
                  QStringLiteral("WaveRecorder error: Error at allocating memory for recording"),
                  QStringLiteral("Error"), MB_OK, MessageBoxTimeOutMS);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Status
// ---------------------------------------------------------------------------

void TWaveRecorder::SetStatus(TMediaStatus Value) {
    // Playing is no state of a recorder, so the request is ignored and the current status stays.
    if (Value == msPlaying) return;
    // A pause keeps the device going, into the paused handler.
    ChangeStatus(Value, false);
}

void TWaveRecorder::Start(TMediaStatus Value) {
    // The buffers are queued before the device runs, as input that finds no buffer is lost. Unlike
    // the player, the device is also let go for msPaused, because the paused handler lives on its
    // input. Until msRecording is stored, a returned buffer goes to that handler.
    FStatus.store(msPaused);
    QueueBlocks();
    PauseDevice(false);
    if (Value == msRecording) FStatus.store(msRecording);
}

void TWaveRecorder::QueueBlocks() {
    std::lock_guard lock(CS_Device);
    // The locks are taken in the order CS_Device, CS_CalcBlocks, FQueueLock, as in the player;
    // another order could deadlock.
    std::lock_guard calc(CS_CalcBlocks);
    if (FDevice == 0) return;
    FBlocksInQueue.store(0);
    std::lock_guard queue(FQueueLock);
    // Without this a buffer still queued would be in the ring twice and be filled while it is
    // being handed on.
    FQueue.clear();
    for (int i = 0; i < FBlockAnzahl; ++i) {
        TBlock& b = Blocks[size_t(i)];
        b.Length = 0;
        b.Done.store(false);
        b.InUse.store(true);
        FQueue.push_back(i);
        FBlocksInQueue.fetch_add(1);
    }
    // Starts from the full ring, with each buffer queued.
    FMinBlocksInQueue.store(FBlocksInQueue.load());
    FNumFehler.store(0);
}

void TWaveRecorder::Stop() {
    std::lock_guard lock(CS_Device);
    if (Active()) {
        {
            // Released before the wait below, because ProcessRecordedBlock needs this lock to take
            // the buffers back.
            std::lock_guard calc(CS_CalcBlocks);
            // The reset: every queued buffer comes back with what it holds.
            for (int b : ResetQueue()) BlockReturned(b);
        }
        // The data thread takes the returned buffers back.
        WaitForBlocksBack(2000);
    }
    StartCloseTimer();
}

// ---------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------

void TWaveRecorder::ProcessRecordedBlock(int Block) {
    std::lock_guard calc(CS_CalcBlocks);
    if (!TakeBlockBack(Block)) return;
    TBlock& b = Blocks[size_t(Block)];
    int32_t bytes = b.Length;
    // Read once, so the choice of handler and the decision to queue again agree even if the status
    // changes during the handler.
    const TMediaStatus s = FStatus.load();
    // With no handler set for the status, bytes stays above zero: the recorded data is dropped and
    // the buffer is queued again.
    if (bytes > 0 && s == msRecording && FlushWaveDataBlockProc)
        FlushWaveDataBlockProc(this, b.Data.data(), bytes);
    else if (bytes > 0 && s == msPaused && PausedWaveDataBlockProc)
        PausedWaveDataBlockProc(this, b.Data.data(), bytes);
    else if (s != msRecording && s != msPaused)
        bytes = 0;
    // The device callback appends at Length, so it has to be 0 before the buffer is queued again.
    b.Length = 0;
    // Decided by bytes as it stands after the handlers; after a stop it is 0 and the buffer leaves
    // the ring.
    if (bytes > 0) {
        if (s == msRecording) FBlocksInQueue.fetch_add(1);
        std::lock_guard queue(FQueueLock);
        FQueue.push_back(Block);
        return;
    }
    b.InUse.store(false);
    // Without a queued buffer nothing more can be recorded, so the owner is told, unless the
    // recorder was stopped anyway.
    if (FBlocksInQueue.load() <= 0 && (s == msRecording || s == msPaused))
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Taken in the posted call and not on the data thread: Stop holds CS_Device while
                // it waits for buffers, and the two would wait for each other. The lock is
                // recursive, so the handler may call back into the recorder.
                std::lock_guard lock(CS_Device);
                if (OnStopRecording) OnStopRecording(this);
            },
            Qt::QueuedConnection);
}

// Fills the queued buffers in order; a full one is done. With no buffer
// queued, what comes is lost.
void TWaveRecorder::DeviceCallback(uint8_t* Stream, int Len, std::vector<int>& Done) {
    const int frame = std::max(1, FWaveFormat.BlockAlign);
    while (Len > 0 && !FQueue.empty()) {
        TBlock& b = Blocks[size_t(FQueue.front())];
        // Takes what still fits. With a block size of 17640 and 17000 bytes filled, 1024 new bytes
        // split into 640 that complete this buffer and 384 that open the next.
        const int n = std::min(Len, FBlockSize - b.Length);
        std::memcpy(b.Data.data() + b.Length, Stream, size_t(n));
        b.Length += n;
        Stream += n;
        Len -= n;
        FFramesRecorded.fetch_add(n / frame);
        // A full buffer leaves the queue at once, so the front one has room and the loop moves on;
        // one partly filled stays in front for the next call.
        if (b.Length >= FBlockSize) {
            Done.push_back(FQueue.front());
            FQueue.pop_front();
        }
    }
}

// ---------------------------------------------------------------------------
// Unit
// ---------------------------------------------------------------------------

void WaveRecorder_UnitInitialization() { WaveDeviceUnit(true).Initialization(); }
// The argument true picks the capture unit, whose device table and data thread are separate from
// the player's.
void WaveRecorder_UnitFinalization() { WaveDeviceUnit(true).Finalization(); }
bool WaveRecorder_DataThreadRunning() { return WaveDeviceUnit(true).DataThreadRunning(); }
int WaveInDeviceCount() { return WaveDeviceUnit(true).DeviceCount(); }
QString WaveInDeviceName(int DevID) { return WaveDeviceUnit(true).DeviceName(DevID); }

#include "moc_WaveRecorder.cpp"
