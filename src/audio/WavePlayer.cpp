// A 16-bit PCM player on its own SDL2 output device with a ring of blocks
// refilled by the unit's data thread.

#include "audio/WavePlayer.h"

#include "audio/WaveDataThread.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/ZEL_MessageBox.h"
#include "services/WindowLayerServices.h"

#include <QMetaObject>
#include <QScopeGuard>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace {

// The unit's device table and data thread.
TWaveDeviceUnit& wavePlayerUnit() {
    static TWaveDeviceUnit unit(false, QStringLiteral("WavePlayer"), QStringLiteral("output"),
                                QStringLiteral("ZEL Waveplayer.TWaveDataThread"));
    return unit;
}

}  // namespace

void WavePlayer_UnitInitialization() { wavePlayerUnit().Initialization(); }
void WavePlayer_UnitFinalization() { wavePlayerUnit().Finalization(); }
bool WavePlayer_DataThreadRunning() { return wavePlayerUnit().DataThreadRunning(); }
int WavePlayer_DeviceCount() { return wavePlayerUnit().DeviceCount(); }
QString WavePlayer_DeviceName(int DevID) { return wavePlayerUnit().DeviceName(DevID); }

// ---------------------------------------------------------------------------
// Player
// ---------------------------------------------------------------------------

TWaveplayer::TWaveplayer(QObject* AOwner) : QObject(AOwner) {
    wavePlayerUnit().ReadDevices();
    FWaveFormat = TWavePlayerFormat{};
    Timer_CloseDev.setSingleShot(true);
    Timer_CloseDev.setInterval(500);
    connect(&Timer_CloseDev, &QTimer::timeout, this, [this] {
        std::lock_guard lock(CS_WavePlayer);
        const TMediaStatus s = FStatus.load();
        if (s != msPaused && s != msPlaying) CloseDev();
    });
    SetBlockSizeMS(500);
}

TWaveplayer::~TWaveplayer() {
    Timer_CloseDev.stop();
    {
        std::lock_guard lock(CS_WavePlayer);
        StopPlaying();
        CloseDev();
    }
    if (TWaveBlockDataThread* thread = wavePlayerUnit().DataThread()) thread->Purge(this);
}

void TWaveplayer::UpdateDevDescr() {
    const int count = WavePlayer_DeviceCount();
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
    if ((Spuren != 1 && Spuren != 2) || SampleRate < 1 || SampleRate > 100000) return false;
    std::lock_guard lock(CS_WavePlayer);
    if (_DevID != FDevID || Spuren != FWaveFormat.Channels || SampleRate != FWaveFormat.SamplesPerSec) CloseDev();
    FDevID = _DevID;
    FWaveFormat.Set(Spuren, SampleRate);
    const bool ok = OpenDev(true);
    UpdateDevDescr();
    return ok;
}

void TWaveplayer::SetSampleRate(int Value) {
    FWaveFormat.SamplesPerSec = std::clamp(Value, 11025, 48000);
    FWaveFormat.AvgBytesPerSec = FWaveFormat.SamplesPerSec * FWaveFormat.BlockAlign;
}

void TWaveplayer::SetChannels(int Value) { FWaveFormat.Channels = Value <= 0 ? 1 : std::min(Value, 2); }

void TWaveplayer::LimitBlockSize() { WaveLimitBlockSize(FBlockAnzahl, FBlockSize, FBlockSizeMS, FWaveFormat); }

void TWaveplayer::SetBlockAnzahl(int Value) {
    std::lock_guard lock(CS_WavePlayer);
    if (FStatus.load() != msClosed) return;
    Value = std::clamp(Value, 3, cMaxBlocks);
    if (Value == FBlockAnzahl) return;
    FBlockAnzahl = Value;
    LimitBlockSize();
}

void TWaveplayer::SetBlockSize(int Value) {
    std::lock_guard lock(CS_WavePlayer);
    if (FStatus.load() != msClosed) return;
    Value = std::clamp(WaveBlockSizeOfMS(Value, FBlockSizeMS, FWaveFormat), 4800, 3840000);
    if (Value == FBlockSize) return;
    FBlockSize = Value;
    LimitBlockSize();
}

void TWaveplayer::SetBlockSizeMS(int Value) {
    std::lock_guard lock(CS_WavePlayer);
    if (FStatus.load() != msClosed) return;
    FBlockSizeMS = Value < 0 ? 0 : Value < 50 ? 50 : std::min(Value, 5000);
    SetBlockSize(0);
}

void TWaveplayer::SetDevID(uint32_t Value) {
    std::lock_guard lock(CS_WavePlayer);
    if (FStatus.load() != msClosed) return;
    FDevID = Value;
    UpdateDevDescr();
}

// ---------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------

bool TWaveplayer::OpenDev(bool QueryOnly) {
    bool result = FDevID == cUnused;
    const int count = WavePlayer_DeviceCount();
    const auto id = int32_t(FDevID);
    if (FDevID != cWaveMapper && (id < 0 || id >= count)) return result;
    std::lock_guard lock(CS_WavePlayer);
    if (QueryOnly) {
        // The output takes any 16-bit PCM format SDL converts from; the
        // device itself is opened only to play (opening it may start it).
        const bool formatOk = FWaveFormat.BitsPerSample == 16 && FWaveFormat.Channels >= 1 &&
                              FWaveFormat.Channels <= 2 && FWaveFormat.SamplesPerSec > 0;
        DevStatus = formatOk && wavePlayerUnit().AudioInitialised() ? 0 : 1;
        return DevStatus == 0;
    }
    Timer_CloseDev.stop();
    if (FDevice != 0) {
        FStatus.store(msStopped);
        return AllocBlocks();
    }
    FDevice =
        wavePlayerUnit().OpenDevice(FDevID == cWaveMapper ? -1 : id, FWaveFormat, &TWaveplayer::AudioCallback, this);
    if (FDevice == 0) {
        DevStatus = 1;
        const QString text = QString::fromUtf8(SDL_GetError()).left(512);
        GlobalApplicationHintText(QStringLiteral("WavePlayer: ") + text, true);
        CallIfSet(WindowLayerServices().MessageBox, text,
                  QStringLiteral("Error opening the WAVE-OUT-Device ID ") + QString::number(id), MB_OK, 0);
        CloseDev();
        return false;
    }
    DevStatus = 0;
    {
        std::lock_guard queue(FQueueLock);
        FQueue.clear();
        FQueueOffset = 0;
    }
    FFramesPlayed.store(0);
    FStatus.store(msStopped);
    return AllocBlocks();
}

void TWaveplayer::CloseDev() {
    std::lock_guard lock(CS_WavePlayer);
    if (FDevice != 0) {
        // No callback runs after this.
        SDL_CloseAudioDevice(FDevice);
        FDevice = 0;
    }
    {
        std::lock_guard queue(FQueueLock);
        FQueue.clear();
        FQueueOffset = 0;
    }
    FreeBlocks();
    FStatus.store(msClosed);
}

bool TWaveplayer::AllocBlocks() {
    std::lock_guard lock(CS_WavePlayer);
    if (!BlocksAreFree) return true;
    LimitBlockSize();
    try {
        for (int i = 0; i < FBlockAnzahl; ++i) {
            TBlock& b = Blocks[size_t(i)];
            b.Data.assign(size_t(FBlockSize) + 100, 0);
            b.Length = 0;
            b.Looping = false;
            b.InUse.store(false);
            b.Done.store(false);
        }
    } catch (const std::bad_alloc&) {
        FreeBlocks();
        CallIfSet(WindowLayerServices().MessageBox,
                  QStringLiteral("WavePlayer error: Allocating memory for playback failed"), QStringLiteral("Error"),
                  MB_OK, 0);
        return false;
    }
    BlocksAreFree = false;
    return true;
}

void TWaveplayer::FreeBlocks() {
    std::lock_guard lock(CS_WavePlayer);
    if (BlocksAreFree) return;
    for (TBlock& b : Blocks) {
        std::vector<uint8_t>().swap(b.Data);
        b.Length = 0;
        b.InUse.store(false);
        b.Done.store(false);
    }
    BlocksAreFree = true;
}

void TWaveplayer::PauseDevice(bool Paused) {
    if (FDevice != 0) SDL_PauseAudioDevice(FDevice, Paused ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Status
// ---------------------------------------------------------------------------

void TWaveplayer::SetStatus(TMediaStatus Value) {
    std::lock_guard lock(CS_WavePlayer);
    if (FDevID == cUnused) {
        FStatus.store(Value);
        return;
    }
    if (Value == msClosed) {
        StopPlaying();
        CloseDev();
        return;
    }
    if (Value == msPaused || Value == msPlaying) {
        Timer_CloseDev.stop();
        if (FStatus.load() == msClosed && !OpenDev(false)) return;
    }
    if (FDevice == 0 || BlocksAreFree) return;
    const TMediaStatus from = FStatus.load();
    if (from == msStopped) {
        if (Value == msPaused || Value == msPlaying) {
            PauseDevice(true);
            FStatus.store(msPaused);
            Prime();
            if (Value == msPlaying) {
                FStatus.store(msPlaying);
                PauseDevice(false);
            }
        }
    } else if (from == msPaused) {
        if (Value == msStopped) {
            StopPlaying();
        } else if (Value == msPlaying) {
            FStatus.store(msPlaying);
            PauseDevice(false);
        }
    } else if (from == msPlaying) {
        if (Value == msStopped) {
            StopPlaying();
        } else if (Value == msPaused) {
            FStatus.store(msPaused);
            PauseDevice(true);
        }
    }
}

void TWaveplayer::Prime() {
    std::lock_guard lock(CS_WavePlayer);
    if (FDevice == 0) return;
    std::lock_guard calc(CS_CalcBlocks);
    FNumFehler.store(0);
    FBlockLooping = false;
    FBlocksInQueue.store(0);
    for (int i = 0; i < FBlockAnzahl; ++i) {
        Blocks[size_t(i)].InUse.store(true);
        Blocks[size_t(i)].Done.store(true);
    }
    for (int i = 0; i < FBlockAnzahl; ++i) RefillBlock(i);
    FNumFehler.store(0);
    FMinBlocksInQueue.store(FBlockAnzahl);
}

void TWaveplayer::StopPlaying() {
    std::lock_guard lock(CS_WavePlayer);
    const TMediaStatus s = FStatus.load();
    if (s == msPaused || s == msPlaying) {
        {
            std::lock_guard calc(CS_CalcBlocks);
            FStatus.store(msStopped);
            PauseDevice(true);
            // The reset: every queued block comes back, loops broken.
            std::vector<int> back;
            {
                std::lock_guard queue(FQueueLock);
                back.assign(FQueue.begin(), FQueue.end());
                FQueue.clear();
                FQueueOffset = 0;
            }
            for (int b : back) {
                Blocks[size_t(b)].Looping = false;
                BlockReturned(b);
            }
            FFramesPlayed.store(0);
        }
        // The data thread takes the returned blocks back; at most a second.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        auto pending = [this] {
            for (int i = 0; i < FBlockAnzahl; ++i)
                if (Blocks[size_t(i)].InUse.load()) return true;
            return false;
        };
        while (pending() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (FDevID != cUnused) QMetaObject::invokeMethod(&Timer_CloseDev, qOverload<>(&QTimer::start));
}

int64_t TWaveplayer::PlayPosition() const { return FDevice == 0 ? 0 : FFramesPlayed.load(); }

// ---------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------

void TWaveplayer::BlockReturned(int Block) {
    Blocks[size_t(Block)].Done.store(true);
    if (TWaveBlockDataThread* thread = wavePlayerUnit().DataThread())
        thread->Post(this, [this, Block] { RefillBlock(Block); });
    else
        QMetaObject::invokeMethod(
            this, [this, Block] { RefillBlock(Block); }, Qt::QueuedConnection);
}

void TWaveplayer::RefillBlock(int Block) {
    std::lock_guard calc(CS_CalcBlocks);
    if (Block < 0 || Block >= FBlockAnzahl || BlocksAreFree) return;
    TBlock& b = Blocks[size_t(Block)];
    if (!b.Done.load()) return;
    b.Done.store(false);
    b.Length = 0;
    // Held until the fill is over: a stop waits for it.
    const auto idle = qScopeGuard([&b] {
        if (!b.Done.load() && b.Length == 0) b.InUse.store(false);
    });
    const TMediaStatus s = FStatus.load();
    if (s != msPaused && s != msPlaying) return;
    int neueSamples = 0, neueBytes = 0;
    bool loopen = false;
    if (FillWaveDataBlockProc) FillWaveDataBlockProc(this, b.Data.data(), FBlockSize, neueSamples, neueBytes, loopen);
    if (neueSamples > 0) {
        b.Length = std::clamp(neueBytes, 0, FBlockSize);
        b.Looping = loopen;
        b.LoopsLeft = loopen ? cBlockLoops : 0;
        if (loopen) FBlockLooping = true;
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

void TWaveplayer::AudioCallback(void* UserData, uint8_t* Stream, int Len) {
    static_cast<TWaveplayer*>(UserData)->Play(Stream, Len);
}

// SDL's audio thread: hands out the queued blocks in order; a block played
// through goes back to the data thread. Never calls SDL itself.
void TWaveplayer::Play(uint8_t* Stream, int Len) {
    const int frame = std::max(1, FWaveFormat.BlockAlign);
    std::vector<int> back;
    {
        std::lock_guard queue(FQueueLock);
        while (Len > 0 && !FQueue.empty()) {
            TBlock& b = Blocks[size_t(FQueue.front())];
            const int n = std::min(Len, b.Length - FQueueOffset);
            if (n > 0) {
                std::memcpy(Stream, b.Data.data() + FQueueOffset, size_t(n));
                Stream += n;
                Len -= n;
                FQueueOffset += n;
                FFramesPlayed.fetch_add(n / frame);
            }
            if (FQueueOffset >= b.Length) {
                FQueueOffset = 0;
                if (b.Looping && b.LoopsLeft > 0) {
                    --b.LoopsLeft;
                    continue;
                }
                back.push_back(FQueue.front());
                FQueue.pop_front();
            }
        }
    }
    if (Len > 0) std::memset(Stream, 0, size_t(Len));
    for (int block : back) {
        if (FStatus.load() == msPlaying) {
            const int left = FBlocksInQueue.fetch_sub(1) - 1;
            if (left <= 0) FNumFehler.fetch_add(1);
            int low = FMinBlocksInQueue.load();
            while (left < low && !FMinBlocksInQueue.compare_exchange_weak(low, left)) {
            }
        }
        BlockReturned(block);
    }
}

#include "moc_WavePlayer.cpp"
