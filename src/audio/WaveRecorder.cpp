// Records 16-bit PCM from an SDL2 capture device into a ring of buffers
// handed on by the unit's data thread.

#include "audio/WaveRecorder.h"

#include "audio/WaveDataThread.h"
#include "foundation/Global_Log.h"
#include "foundation/ZEL_MessageBox.h"
#include "services/WindowLayerServices.h"

#include <QMetaObject>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// The unit's device table and data thread.
TWaveDeviceUnit& waveRecorderUnit() {
    static TWaveDeviceUnit unit(true, QStringLiteral("WaveRecorder"), QStringLiteral("input"),
                                QStringLiteral("ZEL WaveRecorder.TWaveDataThread"));
    return unit;
}

}  // namespace

void WaveRecorder_UnitInitialization() { waveRecorderUnit().Initialization(); }
void WaveRecorder_UnitFinalization() { waveRecorderUnit().Finalization(); }
bool WaveRecorder_DataThreadRunning() { return waveRecorderUnit().DataThreadRunning(); }
int WaveInDeviceCount() { return waveRecorderUnit().DeviceCount(); }
QString WaveInDeviceName(int DevID) { return waveRecorderUnit().DeviceName(DevID); }

// ---------------------------------------------------------------------------
// Recorder
// ---------------------------------------------------------------------------

TWaveRecorder::TWaveRecorder(QObject* AOwner) : QObject(AOwner) {
    waveRecorderUnit().ReadDevices();
    Timer_CloseDev.setSingleShot(true);
    Timer_CloseDev.setInterval(500);
    connect(&Timer_CloseDev, &QTimer::timeout, this, [this] {
        std::lock_guard lock(CS_WaveRecorder);
        const TMediaStatus s = FStatus.load();
        if (s != msPaused && s != msRecording) CloseDev();
    });
    UpdateDevDescr();
}

TWaveRecorder::~TWaveRecorder() {
    Timer_CloseDev.stop();
    {
        std::lock_guard lock(CS_WaveRecorder);
        StopRecording();
        CloseDev();
    }
    if (TWaveBlockDataThread* thread = waveRecorderUnit().DataThread()) thread->Purge(this);
}

void TWaveRecorder::UpdateDevDescr() {
    if (FDevID == -1 || (FDevID >= 0 && FDevID < WaveInDeviceCount())) {
        FDevName = WaveInDeviceName(FDevID);
        FActual_DevDescr = QStringLiteral("device %1: ").arg(FDevID) + FDevName;
    } else {
        FDevName = QStringLiteral("illegal ID");
        FActual_DevDescr = QStringLiteral("no device %1: ").arg(FDevID) + QStringLiteral("illegal ID");
    }
}

bool TWaveRecorder::Initialize(int _DevID, int Spuren, int SampleRate) {
    std::lock_guard lock(CS_WaveRecorder);
    if ((Spuren != 1 && Spuren != 2) || SampleRate <= 0 || SampleRate > 100000) return false;
    if (_DevID != FDevID || Spuren != FWaveFormat.Channels || SampleRate != FWaveFormat.SamplesPerSec) CloseDev();
    FDevID = _DevID;
    FWaveFormat.Set(Spuren, SampleRate);
    const bool ok = OpenDev(true);
    UpdateDevDescr();
    return ok;
}

void TWaveRecorder::LimitBlockSize() { WaveLimitBlockSize(FBlockAnzahl, FBlockSize, FBlockSizeMS, FWaveFormat); }

void TWaveRecorder::SetBlockAnzahl(int Value) {
    std::lock_guard lock(CS_WaveRecorder);
    if (FStatus.load() != msClosed) return;
    FBlockAnzahl = std::clamp(Value, 3, cMaxBlocks);
    LimitBlockSize();
}

void TWaveRecorder::SetBlockSize(int Value) {
    std::lock_guard lock(CS_WaveRecorder);
    if (FStatus.load() != msClosed) return;
    FBlockSize = std::clamp(WaveBlockSizeOfMS(Value, FBlockSizeMS, FWaveFormat), 4800, 192000);
    LimitBlockSize();
}

void TWaveRecorder::SetBlockSizeMS(int Value) {
    std::lock_guard lock(CS_WaveRecorder);
    if (FStatus.load() != msClosed) return;
    FBlockSizeMS = Value <= 0 ? 0 : Value < 50 ? 50 : std::min(Value, 500);
    SetBlockSize(0);
}

void TWaveRecorder::SetDevID(int Value) {
    std::lock_guard lock(CS_WaveRecorder);
    if (FStatus.load() != msClosed || Value == FDevID) return;
    FDevID = Value;
    UpdateDevDescr();
}

int32_t TWaveRecorder::RecordPosition() const {
    return FDevice == 0 ? 0 : int32_t(std::min<int64_t>(FFramesRecorded.load(), INT32_MAX));
}

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------

bool TWaveRecorder::OpenDev(bool QueryOnly) {
    if (FDevID != -1 && (FDevID < 0 || FDevID >= WaveInDeviceCount())) return false;
    std::lock_guard lock(CS_WaveRecorder);
    if (QueryOnly) {
        // Opening the input starts it: the format is checked here, the
        // device when recording starts.
        DevStatus = waveRecorderUnit().AudioInitialised() && FWaveFormat.Channels >= 1 && FWaveFormat.Channels <= 2 &&
                            FWaveFormat.SamplesPerSec > 0
                        ? 0
                        : 1;
        return DevStatus == 0;
    }
    Timer_CloseDev.stop();
    if (FDevice != 0) {
        FStatus.store(msStopped);
        return AllocBlocks();
    }
    // Buffers first: a device is never opened without room for what it records.
    if (!AllocBlocks()) return false;
    FDevice = waveRecorderUnit().OpenDevice(FDevID, FWaveFormat, &TWaveRecorder::AudioCallback, this);
    if (FDevice == 0) {
        DevStatus = 1;
        const QString text = QString::fromUtf8(SDL_GetError()).left(256);
        GlobalApplicationHintText(QStringLiteral("WaveRecorder: ") + text, true);
        CallIfSet(WindowLayerServices().MessageBox, text, QStringLiteral("Error opening the WAVE-IN-Device"), MB_OK,
                  MessageBoxTimeOutMS);
        CloseDev();
        return false;
    }
    DevStatus = 0;
    FFramesRecorded.store(0);
    FStatus.store(msStopped);
    return true;
}

void TWaveRecorder::CloseDev() {
    std::lock_guard lock(CS_WaveRecorder);
    if (FDevice != 0) {
        SDL_CloseAudioDevice(FDevice);
        FDevice = 0;
    }
    {
        std::lock_guard queue(FQueueLock);
        FQueue.clear();
    }
    FreeBlocks();
    FStatus.store(msClosed);
}

bool TWaveRecorder::AllocBlocks() {
    std::lock_guard lock(CS_WaveRecorder);
    if (!BlocksAreFree) return true;
    LimitBlockSize();
    FBlocksNotAllocated = 0;
    const size_t size = size_t(FBlockSize) + 100;
    for (int i = 0; i < FBlockAnzahl; ++i) {
        TBlock& b = Blocks[size_t(i)];
        bool ok = false;
        try {
            if (AllocateBuffer) {
                ok = AllocateBuffer(b.Data, size);
            } else {
                b.Data.assign(size, 0);
                ok = true;
            }
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        if (!ok) ++FBlocksNotAllocated;
        b.Recorded = 0;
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

void TWaveRecorder::FreeBlocks() {
    std::lock_guard lock(CS_WaveRecorder);
    for (TBlock& b : Blocks) {
        std::vector<uint8_t>().swap(b.Data);
        b.Recorded = 0;
        b.InUse.store(false);
        b.Done.store(false);
    }
    BlocksAreFree = true;
}

// ---------------------------------------------------------------------------
// Status
// ---------------------------------------------------------------------------

void TWaveRecorder::SetStatus(TMediaStatus Value) {
    std::lock_guard lock(CS_WaveRecorder);
    if (Value == msClosed) {
        StopRecording();
        CloseDev();
        return;
    }
    if (Value == msPlaying) return;
    if (Value == msPaused || Value == msRecording) {
        Timer_CloseDev.stop();
        if (FStatus.load() == msClosed && !OpenDev(false)) return;
    }
    if (FDevice == 0 || BlocksAreFree) return;
    const TMediaStatus from = FStatus.load();
    if (from == msStopped) {
        if (Value == msPaused || Value == msRecording) {
            FStatus.store(msPaused);
            QueueBlocks();
            SDL_PauseAudioDevice(FDevice, 0);
            if (Value == msRecording) FStatus.store(msRecording);
        }
    } else if (from == msPaused) {
        if (Value == msStopped) {
            StopRecording();
        } else if (Value == msRecording) {
            FStatus.store(msRecording);
            SDL_PauseAudioDevice(FDevice, 0);
        }
    } else if (from == msRecording) {
        if (Value == msStopped)
            StopRecording();
        else if (Value == msPaused)
            FStatus.store(msPaused);  // the device goes on, into the paused handler
    }
}

void TWaveRecorder::QueueBlocks() {
    std::lock_guard lock(CS_WaveRecorder);
    std::lock_guard calc(CS_CalcBlocks);
    if (FDevice == 0) return;
    FBlocksInQueue.store(0);
    std::lock_guard queue(FQueueLock);
    FQueue.clear();
    for (int i = 0; i < FBlockAnzahl; ++i) {
        TBlock& b = Blocks[size_t(i)];
        b.Recorded = 0;
        b.Done.store(false);
        b.InUse.store(true);
        FQueue.push_back(i);
        FBlocksInQueue.fetch_add(1);
    }
    FMinBlocksInQueue.store(FBlocksInQueue.load());
    FNumFehler.store(0);
}

void TWaveRecorder::StopRecording() {
    std::lock_guard lock(CS_WaveRecorder);
    const TMediaStatus s = FStatus.load();
    if (s == msPaused || s == msRecording) {
        {
            std::lock_guard calc(CS_CalcBlocks);
            FStatus.store(msStopped);
            if (FDevice != 0) SDL_PauseAudioDevice(FDevice, 1);
            // The reset: every queued buffer comes back with what it holds.
            std::vector<int> back;
            {
                std::lock_guard queue(FQueueLock);
                back.assign(FQueue.begin(), FQueue.end());
                FQueue.clear();
            }
            for (int b : back) BlockFilled(b);
        }
        // The data thread takes the returned buffers back.
        auto pending = [this] {
            for (int i = 0; i < FBlockAnzahl; ++i)
                if (Blocks[size_t(i)].InUse.load()) return true;
            return false;
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
        while (pending() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    QMetaObject::invokeMethod(&Timer_CloseDev, qOverload<>(&QTimer::start));
}

// ---------------------------------------------------------------------------
// Buffers
// ---------------------------------------------------------------------------

void TWaveRecorder::BlockFilled(int Block) {
    Blocks[size_t(Block)].Done.store(true);
    if (TWaveBlockDataThread* thread = waveRecorderUnit().DataThread())
        thread->Post(this, [this, Block] { ProcessRecordedBlock(Block); });
    else
        QMetaObject::invokeMethod(
            this, [this, Block] { ProcessRecordedBlock(Block); }, Qt::QueuedConnection);
}

void TWaveRecorder::ProcessRecordedBlock(int Block) {
    std::lock_guard calc(CS_CalcBlocks);
    if (Block < 0 || Block >= FBlockAnzahl || BlocksAreFree) return;
    TBlock& b = Blocks[size_t(Block)];
    if (!b.Done.load()) return;
    b.Done.store(false);
    int32_t bytes = b.Recorded;
    const TMediaStatus s = FStatus.load();
    if (bytes > 0 && s == msRecording && FlushWaveDataBlockProc)
        FlushWaveDataBlockProc(this, b.Data.data(), bytes);
    else if (bytes > 0 && s == msPaused && PausedWaveDataBlockProc)
        PausedWaveDataBlockProc(this, b.Data.data(), bytes);
    else if (s != msRecording && s != msPaused)
        bytes = 0;
    b.Recorded = 0;
    if (bytes > 0) {
        if (s == msRecording) FBlocksInQueue.fetch_add(1);
        std::lock_guard queue(FQueueLock);
        FQueue.push_back(Block);
        return;
    }
    b.InUse.store(false);
    if (FBlocksInQueue.load() <= 0 && (s == msRecording || s == msPaused))
        QMetaObject::invokeMethod(
            this,
            [this] {
                std::lock_guard lock(CS_WaveRecorder);
                if (OnStopRecording) OnStopRecording(this);
            },
            Qt::QueuedConnection);
}

void TWaveRecorder::AudioCallback(void* UserData, uint8_t* Stream, int Len) {
    static_cast<TWaveRecorder*>(UserData)->Capture(Stream, Len);
}

// SDL's audio thread: fills the queued buffers in order; a full one goes to
// the data thread. Never calls SDL itself.
void TWaveRecorder::Capture(const uint8_t* Stream, int Len) {
    const int frame = std::max(1, FWaveFormat.BlockAlign);
    std::vector<int> full;
    {
        std::lock_guard queue(FQueueLock);
        while (Len > 0) {
            if (FQueue.empty()) break;  // no buffer queued: what comes now is lost
            TBlock& b = Blocks[size_t(FQueue.front())];
            const int n = std::min(Len, FBlockSize - b.Recorded);
            std::memcpy(b.Data.data() + b.Recorded, Stream, size_t(n));
            b.Recorded += n;
            Stream += n;
            Len -= n;
            FFramesRecorded.fetch_add(n / frame);
            if (b.Recorded >= FBlockSize) {
                full.push_back(FQueue.front());
                FQueue.pop_front();
            }
        }
    }
    for (int block : full) {
        if (FStatus.load() == msRecording) {
            const int left = FBlocksInQueue.fetch_sub(1) - 1;
            if (left <= 0) FNumFehler.fetch_add(1);
            int low = FMinBlocksInQueue.load();
            while (left < low && !FMinBlocksInQueue.compare_exchange_weak(low, left)) {
            }
        }
        BlockFilled(block);
    }
}

#include "moc_WaveRecorder.cpp"
