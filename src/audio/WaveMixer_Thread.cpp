// The wave mixer's thread (keeps the stream readers current, unload-all
// protocol) and the block fill the waveplayers call.

#include "audio/AudioLivePlayerWaveMixer.h"
#include "audio/WaveMixer.h"
#include "foundation/Global_Formatting.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "foundation/Global_SyncThreadAccessManager.h"
#include "foundation/Prefetch.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/ZEL_MessageBox.h"
#include "project/CommandList_Manager.h"
#include "services/AudioServices.h"
#include "services/VisualOutputServices.h"
#include "services/WindowLayerServices.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

std::atomic<TWaveMixer*> TWaveMixer::GlobalWaveMixer{nullptr};
std::atomic<int64_t> TWaveMixer::LastPlayerSyncTime{0};

namespace {

// Waiting time of the thread between update requests.
constexpr uint32_t cThreadWaitMS = 10000;
// The readers are kept for the commands within 30 s of the play position: a
// pass is asked for whenever the mixing has moved this far from where the
// last one was asked for, so that a command is read well before its time
// comes, however fast the show's clock runs.
constexpr int64_t cStreamsUpdateStep = 50000000;  // 5 s

// The mixers there are (the main one and the live players'): they share the
// object devices' peak sets of a player number.
std::atomic<int> MixerInstances{0};
// Per player number, over all mixers: counts the set-ups of its sets for
// playing and the preparations of its blocks (each mixes into the sets).
std::array<std::atomic<uint64_t>, WaveMixerWavePlayerCount> ToolsChangesOfPlayer{};

}  // namespace

// ---------------------------------------------------------------------------
// Construction and destruction
// ---------------------------------------------------------------------------

TWaveMixer::TWaveMixer(TXAudio2Manager* Engine, std::shared_ptr<TMediaClock> Clock)
    : TWaveMixer(Engine, std::move(Clock), false) {
    StartThread();
}

TWaveMixer::TWaveMixer(TXAudio2Manager* Engine, std::shared_ptr<TMediaClock> Clock, TLiveMixerTag)
    : TWaveMixer(Engine, std::move(Clock), true) {}

TWaveMixer::TWaveMixer(TXAudio2Manager* Engine, std::shared_ptr<TMediaClock> Clock, bool Live)
    : FParentXAudio2Manager(Engine),
      FClock(Clock ? std::move(Clock) : std::make_shared<TMasterMediaClock>()),
      FLive(Live) {
    MixerInstances.fetch_add(1);
    if (!FParentXAudio2Manager)
        Log(QStringLiteral("TWaveMixer init error: Owner of TWaveMixer must be of Type TXAudio2Manager"));
    for (auto& f : FFillWaveDataSuccessfull) f.store(false);
    for (auto& m : FMixPosition) m.store(0);
    for (auto& d : FSamplePosDeltaToMainPlayer) d.store(0);
    for (auto& m : FAudioChannelMode) m.store(acmmOneToOne);

    for (int p = 0; p < PlayerCount; ++p) {
        for (auto& set : FPeakDataForWavemixerAddress[p]) set = std::make_unique<TWavePeakDataSet>();
        FWavePlayer[p] = std::make_unique<TXAudio2WavePlayer>(this, FParentXAudio2Manager, p);
        FWavePlayer[p]->Name = FName + QStringLiteral(".WavePlayer[") + WavePlayerLetter(p) + QStringLiteral("]");
        FWavePlayer[p]->SetFillWaveDataBlockProc(
            [this, p](const TWaveBlockRequest& Request) { return FillBlock(p, true, Request); });
        FPlaybackrateAdjusted_Last[p] = 0.0;
        FSamplePosDeltaToMainPlayer_Last[p] = 0;
        TQMX_AudioChannelMixerFactors m;
        TXAudio2Manager::AudioChannelMixerFactors_Make_OneToOne(&m);
        SetAudioChannelMixerFactors_User(p, m);
    }
    RefreshFormat();
    FSettings.BlockSize = FWavePlayer[0]->BlockSize();

    TWaveMixer* none = nullptr;
    const bool isMain = !FLive && GlobalWaveMixer.compare_exchange_strong(none, this);
    if (isMain) ReadGlobalChannelSettings();

    if (const auto& create = AudioServices().CreateStreamReaderManager) FAudioStreamReaderManager = create(*this);

    if (isMain) {
        ReadGlobalDeviceNames();
        TAudioLivePlayerWaveMixer_Manager::Global_AudioLivePlayerWaveMixerManager_CheckCreate();
    }
}

void TWaveMixer::StartThread() {
    if (FThread.Joinable()) return;
    // A thread of the program's set: at the start-up one waits ready for it.
    FThread = ReusableThreads().Start([this] { Execute(); }, FThreadName);
    FIsExecutingEvent.Wait(cInfiniteWaitingTime);
}

void TWaveMixer::StopThread() {
    FTerminated.store(true);
    FNewRequestWaitingEvent.Set();
    if (!FThread.Joinable()) return;
    while (!FIsFinishedEvent.IsSet()) {
        FUnloadAll_Done_Event.Set();
        FRequestUpdateStreamsDataEvent.Set();
        FIsFinishedEvent.Wait(100);
    }
    FThread.Join();
}

TWaveMixer::~TWaveMixer() {
    TWaveMixer* self = this;
    if (GlobalWaveMixer.load() == this) WriteGlobalSettings();
    StopThread();
    // A player's thread reads the other players (its tool preparation reads
    // player A's ring): every thread has ended before the first is freed.
    for (auto& p : FWavePlayer) p->StopThread();
    for (auto& p : FWavePlayer) p.reset();
    FAudioStreamReaderManager.reset();
    GlobalWaveMixer.compare_exchange_strong(self, nullptr);
    MixerInstances.fetch_sub(1);
}

void TWaveMixer::Log(const QString& Text) const { GlobalApplicationHintText(Text, true, FName); }

// ---------------------------------------------------------------------------
// Thread
// ---------------------------------------------------------------------------

void TWaveMixer::Execute() {
    RegisterCurrentThreadName(FThreadName);
    if (FLiveThreadBegin) {
        try {
            FLiveThreadBegin();
        } catch (...) {
            Log(FName + QStringLiteral(".Execute exception: ") + ExceptionText(std::current_exception()));
        }
    }
    FIsExecutingEvent.Set();
    while (!FTerminated.load()) {
        try {
            FRequestUpdateStreamsDataEvent.Wait(FLive ? 1000 : cThreadWaitMS);
            if (FTerminated.load()) break;
            if (FUnloadAll_Requested_Event.IsSet()) {
                if (FAudioStreamReaderManager) FAudioStreamReaderManager->UnloadAllStreams(false);
                // Parked until the matching end. An end followed at once by
                // the next begin may reset the done event before this thread
                // has seen it: the count of ends releases it then.
                const int ends = FUnloadAll_Ends.load();
                FUnloadAll_AllUnloadded_Event.Set();
                while (!FUnloadAll_Done_Event.Wait(100) && FUnloadAll_Ends.load() == ends && !FTerminated.load()) {
                }
                continue;
            }
            if (FLive)
                RunLivePass();
            else
                RunUpdatePass();
        } catch (...) {
            Log(FName + QStringLiteral(".Execute exception: ") + ExceptionText(std::current_exception()));
        }
    }
    if (FLiveThreadEnd) {
        try {
            FLiveThreadEnd();
        } catch (...) {
            Log(FName + QStringLiteral(".Execute exception: ") + ExceptionText(std::current_exception()));
        }
    }
    FStreamsUptodateEvent.Set();
    Log(FName + QStringLiteral(".Execute finished"));
    FIsFinishedEvent.Set();
}

void TWaveMixer::RunUpdatePass() {
    TSyncThreadAccessManagerNew* access = GlobalSyncThreadAccessManager;
    static thread_local int threadIndex = 0;
    TSyncAccessGuard commandAccess = access ? TSyncAccessGuard(*access, false, 0, &threadIndex) : TSyncAccessGuard();
    if (access && !commandAccess) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return;
    }
    int64_t stamp = -1;
    bool ran = false;
    try {
        // Set by the main thread once the manager (which made this mixer) is up.
        TGlobalMediaManager* manager = std::atomic_ref<TGlobalMediaManager*>(GlobalMediaManager).load();
        TCommandListmanager* commands = manager ? manager->CommandListManager() : nullptr;
        if (FRequestUpdateStreamsDataEvent.IsSet() && !FUnloadAll_Requested_Event.IsSet() && !FTerminated.load() &&
            !ApplicationFormClosed.load() && manager && manager->UpdateDevices() && commands &&
            commands->AllowCommandsAccess_Mode()) {
            ran = true;
            FRequestUpdateStreamsDataEvent.Reset();
            stamp = NowMS();
            try {
                if (FAudioStreamReaderManager)
                    CallIfSet(AudioServices().UpdateStreams, *this, *FAudioStreamReaderManager, stamp);
            } catch (...) {
                FStreamsUptodateEvent.Set();
                throw;
            }
            FStreamsUptodateEvent.Set();
        } else {
            FStreamsUptodateEvent.Set();
        }
    } catch (...) {
        Log(FName + QStringLiteral(".Execute exception: ") + ExceptionText(std::current_exception()));
    }
    commandAccess.Unlock();
    if (stamp >= 0 && !FTerminated.load() && FAudioStreamReaderManager)
        FAudioStreamReaderManager->CheckUpdateStreamTimeAndRemoveNonNeededStreams(stamp, 0, 0);
    if (!ran) {
        // Nothing to do until asked again: do not spin on a request that
        // cannot be served yet.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void TWaveMixer::RunLivePass() {
    // A live mixer's readers follow its own position in every cycle: no
    // request, no command lists.
    FRequestUpdateStreamsDataEvent.Reset();
    const int64_t stamp = NowMS();
    bool ran = false;
    if (FLiveThreadPass && FAudioStreamReaderManager && !ApplicationFormClosed.load()) {
        try {
            FLiveThreadPass(stamp);
            ran = true;
        } catch (...) {
            Log(FName + QStringLiteral(".Execute exception: ") + ExceptionText(std::current_exception()));
        }
    }
    FStreamsUptodateEvent.Set();
    if (ran && !FTerminated.load())
        FAudioStreamReaderManager->CheckUpdateStreamTimeAndRemoveNonNeededStreams(stamp, 0, 0);
}

void TWaveMixer::ForceStreamsUpdate(bool DoRequestBufferUpdate) {
    if (ApplicationIsShuttingDown.load() || FTerminated.load()) {
        FStreamsUptodateEvent.Set();
        return;
    }
    if (DoRequestBufferUpdate) {
        RequestBufferUpdate(false);
        FStreamsUptodateEvent.Reset();
    }
    FRequestUpdateStreamsDataEvent.Set();
}

void TWaveMixer::UnloadAll_Begin() {
    if (FUnloadAll_Counter.fetch_add(1) > 0) return;
    FUnloadAll_AllUnloadded_Event.Reset();
    FUnloadAll_Done_Event.Reset();
    FUnloadAll_Requested_Event.Set();
    FRequestUpdateStreamsDataEvent.Set();
    while (!FUnloadAll_AllUnloadded_Event.Wait(100))
        if (FIsFinishedEvent.IsSet()) return;
}

void TWaveMixer::UnloadAll_End() {
    int c = FUnloadAll_Counter.load();
    while (c > 0 && !FUnloadAll_Counter.compare_exchange_weak(c, c - 1)) {
    }
    if (c == 1) {
        FUnloadAll_Ends.fetch_add(1);
        FUnloadAll_Requested_Event.Reset();
        FUnloadAll_Done_Event.Set();
    }
}

// ---------------------------------------------------------------------------
// Small accessors of the block side
// ---------------------------------------------------------------------------

bool TWaveMixer::NewRequestWaiting(int AWavePlayerNr) {
    if (AWavePlayerNr < 0 || AWavePlayerNr >= PlayerCount) return false;
    return FNewRequestWaitingEvent.IsSet();
}

void TWaveMixer::ResetFillWaveDataSuccessfull(int AWavePlayerNr) {
    if (AWavePlayerNr >= 0 && AWavePlayerNr < PlayerCount) FFillWaveDataSuccessfull[AWavePlayerNr].store(true);
}

bool TWaveMixer::FillWaveDataSuccessfull(int Index) {
    return Index >= 0 && Index < PlayerCount && FFillWaveDataSuccessfull[Index].load();
}

TWavePeakDataSet* TWaveMixer::PeakDataPTRForAddress(int Address, int WavePlayerNr) const {
    if (Address < 0 || Address >= AddressCount || WavePlayerNr < 0 || WavePlayerNr >= PlayerCount) return nullptr;
    return FPeakDataForWavemixerAddress[WavePlayerNr][Address].get();
}

TGlobalMediaManager* TWaveMixer::Transport() const {
    if (!FLive) return FTransport.load();
    const TWaveMixer& main = MainMixer();
    return &main == this ? nullptr : main.FTransport.load();
}

bool TWaveMixer::ReaderIsActive(IWaveMixerStreamReader& Reader, int p) const {
    if (Reader.GetAudioMasterVolumeForWavePlayerNr(p) == 0.0) return false;
    switch (Reader.TrackType()) {
        case wmstNone:
            return true;
        case wmstWave:
            return !MutedForAddress(Reader.Address());
        case wmstObject:
            return CallOr(VisualOutputServices().ObjectDeviceEnabled, false, Reader.Address());
    }
    return false;
}

// ---------------------------------------------------------------------------
// Block fill
// ---------------------------------------------------------------------------

bool TWaveMixer::AnyReaderStillLoading() {
    IWaveMixerStreamReaderManager& readers = *FAudioStreamReaderManager;
    const TWaveMixerStreamsLock lock(readers, 100);
    if (!lock) return true;
    const int count = readers.StreamCount();
    for (int i = 0; i < count; ++i)
        if (IWaveMixerStreamReader* r = readers.GetStream(i); r && r->StillLoading()) return true;
    return false;
}

TWaveBlockResult TWaveMixer::FillBlock(int p, bool Output, const TWaveBlockRequest& Request) {
    TWaveBlockResult result;
    FAudioWaveFormatExtensible format, mixFormat;
    {
        std::lock_guard<std::mutex> lock(FFormatLock);
        format = FWaveFormatEx;
        mixFormat = FWaveFormatExMixBuff;
    }
    void* const WaveData = Request.Data;
    const float StartFactor = Request.StartFactor;
    const float EndFactor = Request.EndFactor;
    const bool MixInBackwards = Request.Backwards;
    const int align = std::max<int>(1, format.Format.nBlockAlign);
    const int wholeBytes = WaveData && Request.Size > 0 ? Request.Size / align * align : 0;
    // Whatever this fill does not write is silence: a block that was not
    // mixed must never replay what the ring held from an earlier round (a
    // block that holds silence already is left as it is).
    bool written = Request.DataSilent;
    const auto silence = [&] {
        if (!written && wholeBytes > 0) std::memset(WaveData, 0, static_cast<size_t>(wholeBytes));
        written = true;
    };
    const auto silenceUnlessWritten = qScopeGuard(silence);

    TGlobalMediaManager* transport = Transport();
    if (!transport || !transport->CommandListManager() || FNewRequestWaitingEvent.IsSet()) return result;

    const int64_t start = NowMS();
    const int64_t deadline = Request.LongTimeAvailable
                                 ? start + 60000
                                 : start + std::max<int64_t>(10, std::llround(FSettings.BlockSizeMS * 0.8));
    if (Output && FOfflineMixing.load()) return result;
    std::lock_guard<std::mutex> fill(FFillLocks[size_t(p)]);
    const int channels = std::max<int>(1, format.Format.nChannels);
    const int bytesPerSample = std::max<int>(1, format.Format.wBitsPerSample / 8);
    result.Bytes = wholeBytes;
    result.Frames = wholeBytes / bytesPerSample / channels;
    const int neueSamples = result.Frames;

    if (Request.ResetMixPosition) ResetMixerPositions(p);
    int64_t from = FMixPosition[p].load();
    const int64_t span = SampleToPosition(neueSamples, 0);
    int64_t to = MixInBackwards ? from - span : from + span;
    FMixPosition[p].exchange(to);
    if (!FLive) {
        int64_t asked = FStreamsUpdateAskedAt.load();
        if ((to >= asked ? to - asked : asked - to) >= cStreamsUpdateStep &&
            FStreamsUpdateAskedAt.compare_exchange_strong(asked, to))
            FRequestUpdateStreamsDataEvent.Set();
    }
    if (from > to) std::swap(from, to);

    // The mode and the matrix of this block; later changes wait for the next.
    const auto mode = static_cast<TQMX_AudioChannelMixingMode>(FAudioChannelMode[p].load());
    const std::shared_ptr<const TQMX_AudioChannelMixerFactors> user = UserMatrix(p);

    // Readers and the conversion only touch the channels of the mix format.
    // The mix buffer is cleared (and, the first time, made) only for a block
    // that has streams to mix in: a block without any is silence, and the
    // buffer of a whole ring (eight bytes a value) would be fresh memory.
    std::vector<double>& mixData = MixBuff[p];
    const int stride = std::min(channels, 21);
    const size_t mixValues = static_cast<size_t>(neueSamples) * static_cast<size_t>(stride);
    const auto clearedMix = [&] {
        if (mixData.size() < mixValues) mixData.resize(mixValues);
        std::fill_n(mixData.begin(), mixValues, 0.0);
        return TMixFrames{mixData.data(), stride};
    };

    for (auto& set : FPeakDataForWavemixerAddress[p]) set->PeakDataToZero(StartFactor, EndFactor);

    if (FTerminated.load()) {
        FStreamsUptodateEvent.Set();
        return result;
    }

    if (Request.LongTimeAvailable && !FStreamsUptodateEvent.IsSet()) {
        if (!FRequestUpdateStreamsDataEvent.IsSet()) FRequestUpdateStreamsDataEvent.Set();
        int slices = 0;
        while (!FStreamsUptodateEvent.Wait(100)) {
            if (FNewRequestWaitingEvent.IsSet() || FStatus_Wanted.load() == msStopped ||
                FForceStatus_msStopped.load() || FTerminated.load() || NowMS() >= deadline)
                break;
            ++slices;
            Log(QStringLiteral("Waiting for streams ready(") + MSToTimeStr(NowMS() - start) + QStringLiteral(")..."));
            if (IsMainThread()) CallIfSet(WindowLayerServices().RedrawWindowsIfDue);
        }
        if (slices > 0)
            Log(QStringLiteral("Waiting for streams ready(") + MSToTimeStr(NowMS() - start) + QStringLiteral("): ") +
                (FStreamsUptodateEvent.IsSet() ? QStringLiteral("True") : QStringLiteral("False")));
        if (!FStreamsUptodateEvent.IsSet()) return result;
    }

    if (FNewRequestWaitingEvent.IsSet()) return result;
    IWaveMixerStreamReaderManager* readers = FAudioStreamReaderManager.get();
    // The wait is what is left until the deadline (never the endless wait).
    const TWaveMixerStreamsLock streamsLock =
        readers ? TWaveMixerStreamsLock(*readers,
                                        uint32_t(std::clamp<int64_t>(deadline - NowMS(), 0, cInfiniteWaitingTime - 1)))
                : TWaveMixerStreamsLock();
    if (readers && !streamsLock) return result;

    bool failed = false;
    try {
        bool silent = true;
        const int count =
            readers && !FNewRequestWaitingEvent.IsSet() && !FTerminated.load() ? readers->StreamCount() : 0;
        if (count > 0) {
            const TMixFrames mix = clearedMix();
            for (int i = 0; i < count; ++i) {
                IWaveMixerStreamReader* r = readers->GetStream(i);
                if (!r) continue;
                if (ReaderIsActive(*r, p))
                    r->Request_ReadSamplesAndMixIntoBuffer(p, from, to, mixFormat, deadline, FNewRequestWaitingEvent,
                                                           StartFactor, EndFactor);
                else
                    r->UnRequest(p);
            }
            const double mainVolume = MainMixer().FSettings.MainVolume / 1024.0;
            for (int i = 0; i < count; ++i) {
                IWaveMixerStreamReader* r = readers->GetStream(i);
                if (!r) continue;
                const int mixed =
                    r->WaitFor_ReadSamplesAndMixIntoBuffer(p, mix, StartFactor, EndFactor, mixFormat, neueSamples,
                                                           mainVolume, deadline, FNewRequestWaitingEvent, nullptr, 40);
                if (mixed > 0) silent = false;
                if (FNewRequestWaitingEvent.IsSet()) break;
                if (!failed) failed = r->LastReadSamplesAndMixIntoBufferFailed(p);
            }
        }
        if (!FNewRequestWaitingEvent.IsSet()) {
            TWavePeakDataSet* peaks = FWavePlayer[p]->PeakDataPTR();
            peaks->Lock();
            try {
                peaks->ZeroPeakSampleWorker();
                if (silent) {
                    silence();
                    if (FEnablePeakData) peaks->MergeRuns(neueSamples, StartFactor, EndFactor, true, [](int, int) {});
                } else {
                    const TQMX_AudioChannelMixerFactors* matrix = nullptr;
                    if (mode == acmmUserMatrix)
                        matrix = user.get();
                    else if (mode == acmmDownmixStereo && FParentXAudio2Manager)
                        matrix = FParentXAudio2Manager->AudioChannelMixerFactors_Downmix_Stereo();
                    // Each frame of the block is written (or the block is silent).
                    written = ConvertBlock(p, format, WaveData, neueSamples, StartFactor, EndFactor, MixInBackwards,
                                           mode == acmmOneToOne ? nullptr : matrix);
                    silence();
                }
                EncodeToLastBit(p, format, WaveData, neueSamples);
            } catch (...) {
                peaks->UnLock();
                throw;
            }
            peaks->UnLock();
        }
    } catch (...) {
        Log(QStringLiteral("FillBlock() exception: ") + ExceptionText(std::current_exception()));
        failed = true;
    }
    result.Complete = !failed && !FNewRequestWaitingEvent.IsSet();
    FFillWaveDataSuccessfull[p].store(result.Complete);
    FTimeForMixing.store(NowMS() - start);
    return result;
}

// ---------------------------------------------------------------------------
// Device data in the lowest bit
// ---------------------------------------------------------------------------

bool TWaveMixer::LBE_AddData(int64_t tDestPosition, int tDestComNr, int tAddBits, const void* tData, int tDataSize) {
    if (!FEncodeToLastBit.load() || tDataSize <= 0 || !tData) return false;
    if (FEncodeSerialDataToLastBit.AddData(tDestPosition, tDestComNr, tAddBits, tData, tDataSize)) return true;
    Log(FName + QStringLiteral(".LBE_AddData: queue full, %1 bytes for channel %2 at %3 refused")
                    .arg(tDataSize)
                    .arg(tDestComNr)
                    .arg(MSToTimeStr(tDestPosition / 10000)));
    return false;
}

void TWaveMixer::EncodeToLastBit(int p, const FAudioWaveFormatExtensible& Format, void* WaveData, int neueSamples) {
    if (p != 0 || !FEncodeToLastBit.load() || Format.Format.nChannels != 2 || Format.Format.nSamplesPerSec != 48000)
        return;
    const bool isFloat = std::memcmp(&Format.SubFormat, &DATAFORMAT_SUBTYPE_IEEE_FLOAT, sizeof(FAudioGUID)) == 0;
    if (isFloat || Format.Format.wBitsPerSample != 16) {
        // The lowest bit of a 24-bit, 32-bit or float sample is not what a
        // decoder of 16-bit frames reads: leave such blocks as mixed.
        if (!FLastBitFormatLogged.exchange(true))
            Log(FName + QStringLiteral(".EncodeToLastBit: the output format is not 16-bit integer, nothing encoded"));
        return;
    }
    FLastBitFormatLogged.store(false);
    FEncodeSerialDataToLastBit.EncodeBlock(static_cast<int16_t*>(WaveData), neueSamples,
                                           static_cast<int>(Format.Format.nSamplesPerSec));
}

namespace {

// Stereo float frames without a matrix, the usual output: frames First ..
// First + Count - 1 of the block (of Frames frames, read from the mix buffer
// in reverse order backwards) scaled by Volume, their absolute values merged
// into W0 and W1. Four frames a step with a peak of their own each, so that
// the compiler's vector code does not wait on one chain of maxima.
template <bool Backwards>
void convertStereoFloat(const double* Mix, int Frames, int First, int Count, double Volume, float* Out, double& W0,
                        double& W1) {
    constexpr int cLanes = 4;
    double peak[cLanes][2];
    for (auto& lane : peak) {
        lane[0] = W0;
        lane[1] = W1;
    }
    const auto frame = [&](int F, double* Peak) {
        const double* in = Mix + static_cast<size_t>(Backwards ? Frames - 1 - F : F) * 2;
        const double v0 = in[0] * Volume;
        const double v1 = in[1] * Volume;
        Out[2 * F] = static_cast<float>(v0);
        Out[2 * F + 1] = static_cast<float>(v1);
        Peak[0] = std::max(Peak[0], std::fabs(v0));
        Peak[1] = std::max(Peak[1], std::fabs(v1));
    };
    const int end = First + Count;
    int f = First;
    for (; f + cLanes <= end; f += cLanes)
        for (int l = 0; l < cLanes; ++l) frame(f + l, peak[l]);
    for (; f < end; ++f) frame(f, peak[0]);
    for (int l = 1; l < cLanes; ++l) {
        peak[0][0] = std::max(peak[0][0], peak[l][0]);
        peak[0][1] = std::max(peak[0][1], peak[l][1]);
    }
    W0 = peak[0][0];
    W1 = peak[0][1];
}

}  // namespace

bool TWaveMixer::ConvertBlock(int p, const FAudioWaveFormatExtensible& Format, void* WaveData, int neueSamples,
                              float StartFactor, float EndFactor, bool MixInBackwards,
                              const TQMX_AudioChannelMixerFactors* Matrix) {
    const double volume = static_cast<float>(PlayerVolumeFactor(p));
    const int C = std::min<int>(Format.Format.nChannels, 21);
    const int bits = Format.Format.wBitsPerSample;
    const bool isFloat = std::memcmp(&Format.SubFormat, &DATAFORMAT_SUBTYPE_IEEE_FLOAT, sizeof(FAudioGUID)) == 0;
    if ((!isFloat && bits != 16 && bits != 24 && bits != 32) || C != Format.Format.nChannels) return false;
    const int matrixChannels = std::min(C, cAudioChannelMixerChannels);
    TWavePeakDataSet* peaks = FWavePlayer[p]->PeakDataPTR();
    double* worker = peaks->Data()->PeakSampleWorker.F;
    const double* mix = MixBuff[p].data();
    auto* out8 = static_cast<uint8_t*>(WaveData);

    const auto convertFrame = [&](int f) {
        double value[21];
        const double* in = mix + static_cast<size_t>(MixInBackwards ? neueSamples - 1 - f : f) * C;
        if (!Matrix) {
            for (int o = 0; o < C; ++o) value[o] = in[o] * volume;
        } else {
            for (int o = 0; o < C; ++o) {
                double sum = 0.0;
                if (o < matrixChannels)
                    for (int i = 0; i < matrixChannels; ++i) sum += in[i] * volume * Matrix->Factor[i][o];
                value[o] = sum;
            }
        }
        const size_t base = static_cast<size_t>(f) * C;
        if (isFloat) {
            auto* out = reinterpret_cast<float*>(out8);
            for (int o = 0; o < C; ++o) out[base + o] = static_cast<float>(value[o]);
        } else if (bits == 16) {
            auto* out = out8 + base * 2;
            for (int o = 0; o < C; ++o) {
                const int32_t n = static_cast<int32_t>(std::clamp(std::trunc(value[o] * 32768.0), -32767.0, 32767.0));
                out[o * 2] = static_cast<uint8_t>(n & 0xFF);
                out[o * 2 + 1] = static_cast<uint8_t>((n >> 8) & 0xFF);
            }
        } else if (bits == 24) {
            auto* out = out8 + base * 3;
            for (int o = 0; o < C; ++o) {
                const int32_t n =
                    static_cast<int32_t>(std::clamp(std::trunc(value[o] * 8388608.0), -8388607.0, 8388607.0));
                out[o * 3] = static_cast<uint8_t>(n & 0xFF);
                out[o * 3 + 1] = static_cast<uint8_t>((n >> 8) & 0xFF);
                out[o * 3 + 2] = static_cast<uint8_t>((n >> 16) & 0xFF);
            }
        } else {
            auto* out = out8 + base * 4;
            for (int o = 0; o < C; ++o) {
                const int32_t n =
                    static_cast<int32_t>(std::clamp(std::trunc(value[o] * 2147483648.0), -2147483647.0, 2147483647.0));
                const auto u = static_cast<uint32_t>(n);
                out[o * 4] = static_cast<uint8_t>(u & 0xFF);
                out[o * 4 + 1] = static_cast<uint8_t>((u >> 8) & 0xFF);
                out[o * 4 + 2] = static_cast<uint8_t>((u >> 16) & 0xFF);
                out[o * 4 + 3] = static_cast<uint8_t>((u >> 24) & 0xFF);
            }
        }
        for (int o = 0; o < C; ++o) worker[o] = std::max(worker[o], std::fabs(value[o]));
    };
    // A run of frames, none of which but the last ends a level-meter slot.
    const auto convertRun = [&](int First, int Count) {
        if (isFloat && !Matrix && C == 2) {
            auto* out = reinterpret_cast<float*>(out8);
            if (MixInBackwards)
                convertStereoFloat<true>(mix, neueSamples, First, Count, volume, out, worker[0], worker[1]);
            else
                convertStereoFloat<false>(mix, neueSamples, First, Count, volume, out, worker[0], worker[1]);
        } else {
            for (int f = First; f < First + Count; ++f) convertFrame(f);
        }
    };
    if (FEnablePeakData)
        peaks->MergeRuns(neueSamples, StartFactor, EndFactor, true, convertRun);
    else
        convertRun(0, neueSamples);
    return true;
}

// ---------------------------------------------------------------------------
// Peaks, tools, information
// ---------------------------------------------------------------------------

void TWaveMixer::GetPeakValues(TSample64& APeekSample, int AWavePlayerNr, TWavePeakDataSet* PeakDataPTR) {
    if (AWavePlayerNr < 0 || AWavePlayerNr >= PlayerCount || FStatus_Set.load() != msPlaying ||
        FStatus_Wanted.load() != msPlaying || FWavePlayer[AWavePlayerNr]->Status() != msPlaying) {
        std::memset(&APeekSample, 0, sizeof(APeekSample));
        return;
    }
    TWavePeakDataSet* set = PeakDataPTR ? PeakDataPTR : FWavePlayer[AWavePlayerNr]->PeakDataPTR();
    if (!set) return;
    const int n = set->Data()->PEAK_BUFFERSIZE_Samples;
    const float r = set->Settings()->Peak_SampleRaster;
    if (!set->IsInUse() || n <= 0 || r <= 0) {
        std::memset(&APeekSample, 0, sizeof(APeekSample));
        return;
    }
    int oldPos = set->Data()->PeakPosOut % n;
    if (oldPos < 0) oldPos = 0;
    int newPos = static_cast<int>(static_cast<int64_t>(FWavePlayer[AWavePlayerNr]->PlayPosition() / r) % n);
    if (newPos < 1) newPos = 1;
    set->Data()->PeakPosOut = newPos;
    APeekSample = set->PeakValues(newPos);
    const int channels = std::min<int>(21, set->Settings()->WaveFormat.Format.nChannels);
    for (int i = oldPos; i != newPos; i = (i + 1) % n) {
        const TSample64 slot = set->PeakValues(i);
        for (int c = 0; c < channels; ++c) APeekSample.F[c] = std::max(APeekSample.F[c], slot.F[c]);
    }
}

void TWaveMixer::PeakDataUpdateConfiguration(TWavePeakDataSet* PeakData, bool IsInUse, uint32_t PeakRaster_Hz) {
    if (!PeakData) return;
    PeakData->PeakDataUpdateConfiguration(FSettings.BlockAnzahl, static_cast<int>(FWavePlayer[0]->BufferSizeSamples()),
                                          FWaveFormatEx, IsInUse, PeakRaster_Hz);
}

void TWaveMixer::InitializeToolsStructures(int WaveplayerNr) {
    std::lock_guard<std::mutex> lock(CS_InitToolsStructures);
    if (WaveplayerNr <= 0) FEncodeSerialDataToLastBit.Reset(FPlayFromPosition.load());
    if (ApplicationIsShuttingDown.load()) return;
    for (int p = 0; p < PlayerCount; ++p) {
        if (WaveplayerNr >= 0 && WaveplayerNr < PlayerCount && p != WaveplayerNr) continue;
        TXAudio2WavePlayer* player = FWavePlayer[p].get();
        const bool used = IsUsedWavePlayer(p, true, false);
        // A player's own call comes with the preparation of its blocks, which
        // mixes into its sets.
        if (used || WaveplayerNr >= 0) ToolsChangesOfPlayer[p].fetch_add(1);
        if (used) {
            player->PeakDataUpdateConfiguration();
            player->PeakDataPTR()->PeakDataToZero(0, 1);
        } else {
            PeakDataUpdateConfiguration(player->PeakDataPTR(), false, 40);
            // The sets of a player that does not play, set up for that by this
            // mixer's start and written by no one since, are as that left them:
            // with no other mixer and the player standing, only a set-up for
            // playing or a preparation of its blocks writes them, and both
            // count a change.
            const uint64_t changes = ToolsChangesOfPlayer[p].load();
            const bool alone = WaveplayerNr < 0 && MixerInstances.load() == 1 && player->Status() == msStopped;
            if (alone && FUnusedToolsResetAt[p] == changes) continue;
            FUnusedToolsResetAt[p] = alone ? changes : cNoToolsReset;
        }
        // The addresses' sets follow their player, so the wave tracks' meters
        // get the levels their readers mix in.
        for (auto& set : FPeakDataForWavemixerAddress[p]) {
            PeakDataUpdateConfiguration(set.get(), used, 40);
            if (used) set->PeakDataToZero(0, 1);
        }
        // The object devices' sets of the player, for their media's audio.
        // Most are not in the cache: all are looked up first and fetched,
        // then set up.
        std::array<TWavePeakDataSet*, MirevoDeviceAddressCount> objectSets{};
        for (int address = 0; address < MirevoDeviceAddressCount; ++address) {
            TWavePeakDataSet* set =
                CallOr(VisualOutputServices().ObjectPeakDataSet, static_cast<TWavePeakDataSet*>(nullptr), address, p);
            objectSets[size_t(address)] = set;
            PrefetchBytes(set, sizeof(TWavePeakDataSet));
        }
        for (TWavePeakDataSet* set : objectSets) {
            if (!set) continue;
            if (!used) {
                PeakDataUpdateConfiguration(set, false, 40);
                continue;
            }
            // Set up and emptied under one hold of the set's lock (the two
            // steps take it again, at the cost of a count).
            set->Lock();
            const auto unlock = qScopeGuard([set] { set->UnLock(); });
            PeakDataUpdateConfiguration(set, true, 40);
            set->PeakDataToZero(0, 1);
        }
    }
}

QString TWaveMixer::GetInformations() {
    FNumErrors = 0;
    FBytesInBuffer = 8000000;
    int first = -1;
    for (int p = 0; p < PlayerCount; ++p) {
        if (!IsUsedWavePlayer(p, true, false)) continue;
        if (first < 0) first = p;
        FNumErrors += FWavePlayer[p]->NumErrors();
        FBytesInBuffer = 0;
        FMinBytesInBuffer = 0;
    }
    FMaxTimeForMixing.store(std::max(FMaxTimeForMixing.load(), FTimeForMixing.load()));
    // The status area asks ten times a second; the text is built again only
    // when one of its figures moved.
    std::vector<int64_t> key = {FNumErrors,
                                FBytesInBuffer,
                                FMinBytesInBuffer,
                                FTimeForMixing.load(),
                                FMaxTimeForMixing.load(),
                                FSettings.BlockSizeMS,
                                first};
    if (first >= 0)
        for (int j = first + 1; j < PlayerCount; ++j)
            if (IsUsedWavePlayer(j, true, false)) {
                key.push_back(j);
                key.push_back(FSamplePosDeltaToMainPlayer[j].load());
            }
    std::lock_guard infoLock(FInformationsCS);
    if (FInformationsValid && key == FInformationsKey) return FInformationsText;
    QString text =
        QStringLiteral("Errors: %1, Bytes: %2/%3, Mix-time: %4/%5/%6 ms")
            .arg(FNumErrors)
            .arg(IntToStrDots(FBytesInBuffer), IntToStrDots(FMinBytesInBuffer), IntToStrDots(FTimeForMixing.load()),
                 IntToStrDots(FMaxTimeForMixing.load()), IntToStrDots(FSettings.BlockSizeMS));
    if (first >= 0)
        for (int j = first + 1; j < PlayerCount; ++j)
            if (IsUsedWavePlayer(j, true, false))
                text += QStringLiteral("  ") + WavePlayerLetter(first) + QLatin1Char('-') + WavePlayerLetter(j) +
                        QStringLiteral("-diff: ") +
                        FloatToStrTrim(static_cast<float>(FSamplePosDeltaToMainPlayer[j].load() / 10000.0), true, 5,
                                       false) +
                        QStringLiteral("ms ");
    FInformationsKey = std::move(key);
    FInformationsText = text;
    FInformationsValid = true;
    return text;
}
