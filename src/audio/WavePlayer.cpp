// A 16-bit PCM player on its own SDL2 output device with a ring of blocks
// refilled by the unit's data thread.

#include "audio/WavePlayer.h"

#include "audio/WaveDataThread.h"

#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "services/WindowLayerServices.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <memory>

// ---------------------------------------------------------------------------
// Player
// ---------------------------------------------------------------------------

TWaveplayer::TWaveplayer(QObject* AOwner)
    : TWaveBlockRing(AOwner, WaveDeviceUnit(false), msPlaying, {3840000, 5000, 0}, 3, 4800, 0) {
    SetBlockSizeMS(500);
}

// Called while this class is still whole: from the base's destructor, virtual calls would no
// longer reach the overrides here.
TWaveplayer::~TWaveplayer() { Shutdown(); }

void TWaveplayer::UpdateDevDescr() {
    const int count = WavePlayer_DeviceCount();
    // Read as signed, cWaveMapper is -1 and cUnused is -2, so the range test takes neither and
    // both are matched by their constants.
    const auto id = int32_t(FDevID);
    if (FDevID == cWaveMapper || (id >= 0 && id < count)) {
        FDevName = WavePlayer_DeviceName(id);
        FActual_DevDescr = QStringLiteral("device %1: ").arg(id) + FDevName;
        FActual_ID_OK = true;
    } else if (FDevID == cUnused) {
        FDevName = QStringLiteral("waveplayer unused");
        FActual_DevDescr = QStringLiteral("no device assigned.");
        FActual_ID_OK = false;
    } else {
        FDevName = QStringLiteral("illegal ID");
        FActual_DevDescr = QStringLiteral("no device %1: ").arg(FDevID) + QStringLiteral("illegal ID");
        FActual_ID_OK = false;
    }
}

bool TWaveplayer::Initialize(uint32_t _DevID, int Spuren, int SampleRate) {
    // Checked before anything is stored, so a refused format leaves the player's device and format
    // as they were.
    if ((Spuren != 1 && Spuren != 2) || SampleRate < 1 || SampleRate > 100000) return false;
    std::lock_guard lock(CS_Device);
    // Compared before FDevID is overwritten; afterwards the change could not be seen.
    const bool otherDevice = _DevID != FDevID;
    FDevID = _DevID;
    return Reinitialize(otherDevice, Spuren, SampleRate);
}

void TWaveplayer::SetSampleRate(int Value) {
    // A narrower range than Initialize accepts: 96000 becomes 48000, which at 4 bytes a frame
    // gives 192000 bytes a second.
    FWaveFormat.SamplesPerSec = std::clamp(Value, 11025, 48000);
    FWaveFormat.AvgBytesPerSec = FWaveFormat.SamplesPerSec * FWaveFormat.BlockAlign;
}

void TWaveplayer::SetChannels(int Value) { FWaveFormat.Channels = Value <= 0 ? 1 : std::min(Value, 2); }

void TWaveplayer::SetDevID(uint32_t Value) {
    ChangeWhileClosed([&] {
        FDevID = Value;
        // Rebuilt in the same step as the number, so the name and FActual_ID_OK match the new
        // device.
        UpdateDevDescr();
    });
}

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------

bool TWaveplayer::OpenDev(bool QueryOnly) {
    // True for an unused player alone: its -2 fails the range test below, so it reports success
    // without touching a device.
    bool result = FDevID == cUnused;
    const int count = WavePlayer_DeviceCount();
    const auto id = int32_t(FDevID);
    if (FDevID != cWaveMapper && (id < 0 || id >= count)) return result;
    std::lock_guard lock(CS_Device);
    if (QueryOnly) {
        // The output takes any 16-bit PCM format SDL converts from; the
        // device itself is opened only to play (opening it may start it).
        const bool formatOk = FWaveFormat.BitsPerSample == 16 && FWaveFormat.Channels >= 1 &&
                              FWaveFormat.Channels <= 2 && FWaveFormat.SamplesPerSec > 0;
        DevStatus = formatOk && FUnit.AudioInitialised() ? 0 : 1;
        return DevStatus == 0;
    }
    // Stop leaves the device open and starts this timer. It must not close a device that is wanted
    // again; one still open is reused, and its blocks are made anew if they were freed.
    Timer_CloseDev.stop();
    if (FDevice != 0) {
        FStatus.store(msStopped);
        return AllocBlocks();
    }
    if (!OpenUnitDevice(FDevID == cWaveMapper ? -1 : id, 512,
                        QStringLiteral("Error opening the WAVE-OUT-Device ID ") + QString::number(id), 0))
        return false;
    {
        // FQueueOffset is a position inside the queue's front block, so the two are cleared
        // together.
        std::lock_guard queue(FQueueLock);
        FQueue.clear();
        FQueueOffset = 0;
    }
    FFramesPlayed.store(0);
    FStatus.store(msStopped);
    return AllocBlocks();
}

bool TWaveplayer::AllocBlocks() {
    std::lock_guard lock(CS_Device);
    // Blocks already held are kept, which makes a repeated call harmless to what they contain.
    if (!BlocksAreFree) return true;
    LimitBlockSize();
    try {
        for (int i = 0; i < FBlockAnzahl; ++i) {
            TWavePlayerBlock& b = Blocks[size_t(i)];
            // The fill handler is told FBlockSize, so the extra 100 bytes lie beyond what it is
            // asked to fill.
            b.Data.assign(size_t(FBlockSize) + 100, 0);
            b.Length = 0;
            b.Looping = false;
            b.InUse.store(false);
            b.Done.store(false);
        }
    } catch (const std::bad_alloc&) {
        // Blocks before the failing one already have their memory; the whole ring is given up
        // rather than left partly made.
        FreeBlocks();
        CallIfSet(WindowLayerServices().MessageBox,
                  QStringLiteral("WavePlayer error: Allocating memory for playback failed"), QStringLiteral("Error"),
                  MB_OK, 0);
        return false;
    }
    BlocksAreFree = false;
    return true;
}

// ---------------------------------------------------------------------------
// Status
// ---------------------------------------------------------------------------

void TWaveplayer::SetStatus(TMediaStatus Value) {
    std::lock_guard lock(CS_Device);
    if (FDevID == cUnused) {
        FStatus.store(Value);
        return;
    }
    ChangeStatus(Value, true);
}

void TWaveplayer::Start(TMediaStatus Value) {
    // The device stays paused while the ring fills, so playback starts with the blocks queued. The
    // status changes before Prime because RefillBlock fills nothing unless Active(). For msPaused
    // it ends here, with a full ring waiting.
    PauseDevice(true);
    FStatus.store(msPaused);
    Prime();
    if (Value == msPlaying) {
        FStatus.store(msPlaying);
        PauseDevice(false);
    }
}

void TWaveplayer::Prime() {
    std::lock_guard lock(CS_Device);
    if (FDevice == 0) return;
    // RefillBlock takes this lock again further down, so it has to stay a recursive one.
    std::lock_guard calc(CS_CalcBlocks);
    FNumFehler.store(0);
    FBlockLooping = false;
    FBlocksInQueue.store(0);
    for (int i = 0; i < FBlockAnzahl; ++i) {
        // Marks each block as if the device had just returned it, so that the first fill takes the
        // same path as the later ones.
        Blocks[size_t(i)].InUse.store(true);
        Blocks[size_t(i)].Done.store(true);
    }
    for (int i = 0; i < FBlockAnzahl; ++i) RefillBlock(i);
    FNumFehler.store(0);
    FMinBlocksInQueue.store(FBlockAnzahl);
}

void TWaveplayer::Stop() {
    std::lock_guard lock(CS_Device);
    if (Active()) {
        {
            // This scope ends before the wait below, since RefillBlock needs CS_CalcBlocks to take
            // the blocks back. CS_Device stays held during the wait, so a fill handler on the data
            // thread that needs it would hold up the stop.
            std::lock_guard calc(CS_CalcBlocks);
            // The reset: every queued block comes back, loops broken.
            for (int b : ResetQueue()) {
                Blocks[size_t(b)].Looping = false;
                BlockReturned(b);
            }
            FFramesPlayed.store(0);
        }
        // The data thread takes the returned blocks back; at most a second.
        WaitForBlocksBack(1000);
    }
    // The device is closed later by the timer, so a start soon after finds it open. An unused
    // player has none to close.
    if (FDevID != cUnused) StartCloseTimer();
}

int64_t TWaveplayer::PlayPosition() const { return FDevice == 0 ? 0 : FFramesPlayed.load(); }

// ---------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------

void TWaveplayer::RefillBlock(int Block) {
    std::lock_guard calc(CS_CalcBlocks);
    if (!TakeBlockBack(Block)) return;
    TWavePlayerBlock& b = Blocks[size_t(Block)];
    // Stays 0 unless the fill gives something, which is how the guard below tells an empty block
    // from a queued one.
    b.Length = 0;
    // Held until the fill is over: a stop waits for it.
    const auto idle = qScopeGuard([&b] {
        // Runs on each way out from here, still under CS_CalcBlocks as it was declared after that
        // lock.
        if (!b.Done.load() && b.Length == 0) b.InUse.store(false);
    });
    if (!Active()) return;
    int neueSamples = 0, neueBytes = 0;
    bool loopen = false;
    if (FillWaveDataBlockProc) FillWaveDataBlockProc(this, b.Data.data(), FBlockSize, neueSamples, neueBytes, loopen);
    if (neueSamples > 0) {
        // The handler's byte count is held to the block, so the device callback never reads past
        // the end.
        b.Length = std::clamp(neueBytes, 0, FBlockSize);
        b.Looping = loopen;
        // The first pass is not counted, so a looping block plays 10001 times unless a stop breaks
        // it.
        b.LoopsLeft = loopen ? cBlockLoops : 0;
        if (loopen) FBlockLooping = true;
        // Raised before the block enters the queue, so the count never lags behind what the device
        // can play.
        FBlocksInQueue.fetch_add(1);
        std::lock_guard queue(FQueueLock);
        FQueue.push_back(Block);
    } else if (FBlocksInQueue.load() <= 0) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (OnStopPlaying) OnStopPlaying(this);
            },
            Qt::QueuedConnection);
    }
}

// Hands out the queued blocks in order; a block played through (its loops
// too) is done. What no block fills is silence.
void TWaveplayer::DeviceCallback(uint8_t* Stream, int Len, std::vector<int>& Done) {
    // At least 1, so the division below cannot be by zero.
    const int frame = std::max(1, FWaveFormat.BlockAlign);
    while (Len > 0 && !FQueue.empty()) {
        TWavePlayerBlock& b = Blocks[size_t(FQueue.front())];
        // Zero for an empty block, which then copies nothing and is finished at once.
        const int n = std::min(Len, b.Length - FQueueOffset);
        if (n > 0) {
            std::memcpy(Stream, b.Data.data() + FQueueOffset, size_t(n));
            Stream += n;
            Len -= n;
            FQueueOffset += n;
            // Repeats of a looping block count each time; silence does not.
            FFramesPlayed.fetch_add(n / frame);
        }
        if (FQueueOffset >= b.Length) {
            FQueueOffset = 0;
            if (b.Looping && b.LoopsLeft > 0) {
                --b.LoopsLeft;
                continue;
            }
            // Just the number is handed back; the refill happens elsewhere, which keeps the fill
            // handler out of the audio callback.
            Done.push_back(FQueue.front());
            FQueue.pop_front();
        }
    }
    // SDL2 does not clear the buffer beforehand, and zero is silence in 16-bit PCM.
    if (Len > 0) std::memset(Stream, 0, size_t(Len));
}

// ---------------------------------------------------------------------------
// Unit
// ---------------------------------------------------------------------------

void WavePlayer_UnitInitialization() { WaveDeviceUnit(false).Initialization(); }
// The argument false picks the output unit that all players share; the recorder passes true for
// the input one.
void WavePlayer_UnitFinalization() { WaveDeviceUnit(false).Finalization(); }
bool WavePlayer_DataThreadRunning() { return WaveDeviceUnit(false).DataThreadRunning(); }
int WavePlayer_DeviceCount() { return WaveDeviceUnit(false).DeviceCount(); }
QString WavePlayer_DeviceName(int DevID) { return WaveDeviceUnit(false).DeviceName(DevID); }

#include "moc_WavePlayer.cpp"
