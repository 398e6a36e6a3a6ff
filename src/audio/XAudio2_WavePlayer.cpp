// Waveplayer: settings, device binding, the source voice and its hand-outs,
// volume, playback rate and play position.

#include "audio/XAudio2_WavePlayer.h"

#include "audio/XAudio2_Manager.h"
#include "audio/XAudio2_WavePlayer_Callback.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "timeline/GlobalMedia_Manager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// The table index is the channel count, and each mask has as many bits set as there are channels:
// 2 gives 0x3, 6 gives 0x3F. Entry 0 is never read because the count is clamped to 1..9 first, so
// a count out of range gets the nearest valid mask instead of reading past the table.
uint32_t ChannelMask(int Channels) {
    static const uint32_t masks[10] = {0, 0x1, 0x3, 0xB, 0x33, 0x3B, 0x3F, 0x13F, 0x63F, 0x73F};
    return masks[std::clamp(Channels, 1, 9)];
}

}  // namespace

TXAudio2SourceVoicePlayer::TXAudio2SourceVoicePlayer(IWavePlayerWaveMixer* aAssignedWaveMixer,
                                                     TXAudio2Manager* aParentXAudio2Manager, int SoundManagerIndex)
    : FAssignedWaveMixer(aAssignedWaveMixer),
      FParentXAudio2Manager(aParentXAudio2Manager),
      FParentXAudio2Manager_PlayerIndex(SoundManagerIndex) {}

// Starts with 16-bit PCM stereo at 44100 Hz, then enters the player in the manager's list and
// starts the worker thread last, so that Execute finds the format, the callback and the peak data
// in place. No voice exists yet; it comes with InitializeSoundBuffer.
TXAudio2WavePlayer::TXAudio2WavePlayer(IWavePlayerWaveMixer* aAssignedWaveMixer, TXAudio2Manager* aParentXAudio2Manager,
                                       int SoundManagerIndex)
    : TXAudio2SourceVoicePlayer(aAssignedWaveMixer, aParentXAudio2Manager, SoundManagerIndex),
      FXAudio2SourceVoiceCallback(std::make_unique<TXAudio2WavePlayerVoiceCallbackNative>(this)),
      FPeakData(std::make_unique<TWavePeakDataSet>()) {
    FWaveFormat.Format.wFormatTag = FAUDIO_FORMAT_EXTENSIBLE;
    // The size in bytes of the extensible part that follows the basic wave format header. The
    // voice is created from a pointer to the basic header, so this value and the format tag tell
    // the reader that the longer structure follows.
    FWaveFormat.Format.cbSize = 22;
    FWaveFormat.Format.nSamplesPerSec = 44100;
    FWaveFormat.Format.nChannels = 2;
    FWaveFormat.Format.wBitsPerSample = 16;
    FWaveFormat.Samples.wValidBitsPerSample = 16;
    FWaveFormat.dwChannelMask = ChannelMask(2);
    FWaveFormat.SubFormat = DATAFORMAT_SUBTYPE_PCM;
    // Fills in the two derived fields: 16 / 8 * 2 = 4 bytes per frame and 44100 * 4 = 176400 bytes
    // per second.
    RecalcFormat();
    CalcGetPlayPositionFrequency();
    if (FParentXAudio2Manager) FParentXAudio2Manager->WavePlayerList_Add(this);
    // A thread of the program's set (at the start-up one waits ready for
    // it; the set gives it back at the priority it came with).
    FThread = ReusableThreads().Start([this] { Execute(); }, QStringLiteral("ZEL XAudio2WavePlayer[") +
                                                                 QString::number(FParentXAudio2Manager_PlayerIndex) +
                                                                 QStringLiteral("]"));
}

// The order matters: DeInitialize waits for the worker to report idle, so the thread must still be
// running then and is stopped last. SetDeviceInUse(nullptr) also covers a player that was bound to
// a device but never got a voice, which DeInitialize would not unbind.
TXAudio2WavePlayer::~TXAudio2WavePlayer() {
    if (FInitialized.load()) DeInitialize(-1);
    SetDeviceInUse(nullptr);
    if (FParentXAudio2Manager) FParentXAudio2Manager->WavePlayerList_Remove(this);
    StopThread();
}

void TXAudio2WavePlayer::StopThread() {
    // Set before the first wake-up, so the worker finds the flag when it comes out of its wait.
    FTerminated.store(true);
    // Nothing to wait for if the thread was never started or has been joined already, so a second
    // call returns here.
    if (!FThread.Joinable()) return;
    // The wake-up is repeated at least every 100 ms until the thread reports its end, so a wake-up
    // that arrives while the worker is busy elsewhere does not leave Join waiting for good.
    while (!FExecuteFinished_Event.IsSet()) {
        FBufferNeedsPreparationNotifyEvent.Set();
        FExecuteFinished_Event.Wait(100);
    }
    FThread.Join();
}

void TXAudio2WavePlayer::HintOutput(const QString& Text, const QString& InfoCategory, bool ForceUpdateApplication) {
    const QString source = !InfoCategory.isEmpty() ? InfoCategory
                                                   : QStringLiteral("ZEL ") + Name + QStringLiteral(" [") +
                                                         Actual_DevDescr() + QStringLiteral("]");
    GlobalApplicationHintText(Text, true, source, ForceUpdateApplication);
}

// Returns a copy made under the lock, since the text can be replaced by SetDevID while another
// thread builds a message with it.
QString TXAudio2WavePlayer::Actual_DevDescr() const {
    std::lock_guard<std::mutex> lock(FDescrLock);
    return FActual_DevDescr;
}

void TXAudio2WavePlayer::SetActualDevDescr(const QString& Text) {
    std::lock_guard<std::mutex> lock(FDescrLock);
    FActual_DevDescr = Text;
}

// ---- Format and block settings --------------------------------------------

void TXAudio2WavePlayer::RecalcFormat() {
    // Must run after each change of bits, channels or sample rate. Block sizes, buffer lengths and
    // the voice's format all rely on these two fields, and the byte rate is built from the block
    // align, so the align comes first.
    FWaveFormat.Format.nBlockAlign =
        static_cast<uint16_t>(FWaveFormat.Format.wBitsPerSample / 8 * FWaveFormat.Format.nChannels);
    FWaveFormat.Format.nAvgBytesPerSec = FWaveFormat.Format.nSamplesPerSec * FWaveFormat.Format.nBlockAlign;
}

void TXAudio2WavePlayer::SetSampleRate(int Value) {
    // Like the other format and block setters, this one silently ignores the call unless the
    // player is stopped: the blocks already laid out and queued have the old format.
    if (FStatus.load() != msStopped) return;
    FWaveFormat.Format.nSamplesPerSec = static_cast<uint32_t>(std::clamp(Value, 11025, 192000));
    RecalcFormat();
    InitializeSoundBuffer(false);
}

void TXAudio2WavePlayer::SetChannels(int Value) {
    if (FStatus.load() != msStopped) return;
    const int channels = std::clamp(Value, 1, 9);
    FWaveFormat.Format.nChannels = static_cast<uint16_t>(channels);
    // The mask has to follow the channel count, or the format would name speakers for a different
    // number of channels.
    FWaveFormat.dwChannelMask = ChannelMask(channels);
    RecalcFormat();
    InitializeSoundBuffer(false);
}

TQMX_AudioBitsPerSampleFormat TXAudio2WavePlayer::BitsPerSampleFormat() const {
    if (FWaveFormat.Format.wBitsPerSample == 24) return abps24bitInt;
    // Integer and float samples are both 32 bits wide, so only the sub-format GUID tells them
    // apart. 24 bits needs no such test, and each other width reads as 16-bit integer.
    if (FWaveFormat.Format.wBitsPerSample == 32)
        return std::memcmp(&FWaveFormat.SubFormat, &DATAFORMAT_SUBTYPE_IEEE_FLOAT, sizeof(FAudioGUID)) == 0
                   ? abps32bitFloat
                   : abps32bitInt;
    return abps16bitInt;
}

void TXAudio2WavePlayer::SetBitsPerSampleFormat(TQMX_AudioBitsPerSampleFormat Value) {
    if (FStatus.load() != msStopped) return;
    // Kept so that the whole structure can be compared at the end: setting the format that is
    // already in place does not touch the voice set-up.
    const FAudioWaveFormatExtensible before = FWaveFormat;
    uint16_t bits = 16;
    switch (Value) {
        case abps32bitFloat:
        case abps32bitInt:
            bits = 32;
            break;
        case abps24bitInt:
            bits = 24;
            break;
        default:
            bits = 16;
            break;
    }
    FWaveFormat.Format.wBitsPerSample = bits;
    FWaveFormat.Samples.wValidBitsPerSample = bits;
    // Only the 32-bit float choice gets the float sub-format. An unknown value has ended up as 16
    // bits above and is PCM here, so width and sub-format stay consistent.
    FWaveFormat.SubFormat = Value == abps32bitFloat ? DATAFORMAT_SUBTYPE_IEEE_FLOAT : DATAFORMAT_SUBTYPE_PCM;
    FWaveFormat.Format.wFormatTag = FAUDIO_FORMAT_EXTENSIBLE;
    RecalcFormat();
    if (std::memcmp(&before, &FWaveFormat, sizeof(FWaveFormat)) != 0) InitializeSoundBuffer(false);
}

void TXAudio2WavePlayer::SetBlockAnzahl(int Value) {
    if (FStatus.load() != msStopped) return;
    RecalcFormat();
    FBlockAnzahl = std::clamp(Value, 2, 20);
    InitializeSoundBuffer(false);
}

int TXAudio2WavePlayer::WholeFrameBlockSize(int Value) const {
    const int align = std::max<int>(1, FWaveFormat.Format.nBlockAlign);
    if (FBlockSizeMS > 0)
        Value = static_cast<int>(std::trunc(static_cast<double>(FWaveFormat.Format.nAvgBytesPerSec) * FBlockSizeMS /
                                            1000.0 / align)) *
                align;
    Value = std::clamp(Value, cMinBlockSize, cMaxBlockSize);
    // A block always holds whole sample frames, also after the clamp.
    const int rest = Value % align;
    // Rounds up to the next whole frame, or down if rounding up would exceed the maximum. With
    // 6-byte frames, 1000 leaves a rest of 4 and becomes 1002, or 996 if 1002 is over the limit. A
    // block that ended inside a frame would shift the channels of what follows.
    if (rest != 0) Value = Value - rest + align <= cMaxBlockSize ? Value - rest + align : Value - rest;
    return Value;
}

void TXAudio2WavePlayer::SetBlockSize(int Value) {
    if (FStatus.load() != msStopped) return;
    RecalcFormat();
    FBlockSize = WholeFrameBlockSize(Value);
    InitializeSoundBuffer(false);
}

void TXAudio2WavePlayer::SetBlockSizeMS(int Value) {
    if (FStatus.load() != msStopped) return;
    // A negative value becomes 0, which switches sizing by time off and leaves the byte size in
    // charge. 0 to 49 become 50, and values above 5000 become 5000.
    if (Value < 0)
        Value = 0;
    else if (Value < 50)
        Value = 50;
    else if (Value > 5000)
        Value = 5000;
    FBlockSizeMS = Value;
    // The argument 0 is only a placeholder, as WholeFrameBlockSize takes the size from
    // FBlockSizeMS when that is above zero.
    if (FBlockSizeMS > 0) SetBlockSize(0);
}

uint32_t TXAudio2WavePlayer::BufferSizeSamples() const {
    const uint32_t frame = static_cast<uint32_t>(FWaveFormat.Format.wBitsPerSample / 8 * FWaveFormat.Format.nChannels);
    // Guards the division below; a width under 8 bits would give a frame of 0 bytes.
    if (frame == 0) return 0;
    // Sample frames in all blocks together: 44100 * 100 ms * 4 blocks / 1000 = 17640. The product
    // is formed in 64 bits because 192000 * 5000 * 20 does not fit in 32. The result is 0 while
    // the block length is not given in milliseconds.
    return static_cast<uint32_t>(static_cast<uint64_t>(FWaveFormat.Format.nAvgBytesPerSec / frame) *
                                 static_cast<uint64_t>(FBlockSizeMS) * static_cast<uint64_t>(FBlockAnzahl) / 1000);
}

void TXAudio2WavePlayer::PeakDataUpdateConfiguration() {
    FPeakData->PeakDataUpdateConfiguration(FBlockAnzahl, static_cast<int>(BufferSizeSamples()), FWaveFormat, true, 40);
}

// ---- Online, device and voice set-up ---------------------------------------

bool TXAudio2WavePlayer::Initialize(int AWavePlayerNr, const QString& _DevNAME, int _DevID, int _Channels,
                                    int _SampleRate) {
    const auto access = FParentXAudio2Manager ? TXAudio2EngineRead(*FParentXAudio2Manager) : TXAudio2EngineRead();
    if (!access) return false;
    // A call with the settings already in force leaves the running voice alone. Any difference, or
    // a player that is offline or has no voice, goes through the full sequence.
    if (!FInitialized.load() || !FOnline || AWavePlayerNr != UsedByWavePlayerNr() || _DevNAME != FDevNAME ||
        _DevID != DevID() || _Channels != Channels() || _SampleRate != SampleRate()) {
        // Going offline first takes the old voice down, since InitializeSoundBuffer keeps an
        // existing voice as it is. While offline, the setters below only store their values, and
        // the voice is created once, in SetOnline(true), with all of them in place.
        SetOnline(false);
        SetUsedByWavePlayerNr(AWavePlayerNr);
        SetDevNAME(_DevNAME);
        SetChannels(_Channels);
        SetSampleRate(_SampleRate);
        SetOnline(true);
        // Comes after going online, so it resolves the device again instead of just storing the
        // number. If a device name is set and devices are listed, the name decides and _DevID has
        // no effect.
        SetDevID(_DevID);
        if (FOnline)
            HintOutput(FInitialized.load() ? QStringLiteral("Initialize: OK") : QStringLiteral("Initialize: FAILED"));
    }
    return FOnline && FInitialized.load();
}

void TXAudio2WavePlayer::SetUsedByWavePlayerNr(int Value) {
    if (Value == FUsedByWavePlayerNr.load()) return;
    FUsedByWavePlayerNr.store(Value);
    // A new number takes down the voice, and the negative argument also takes the player offline.
    // SetOnline(true) is needed afterwards.
    DeInitialize(-1);
}

void TXAudio2WavePlayer::SetDevNAME(const QString& Value) {
    if (Value == FDevNAME) return;
    FDevNAME = Value;
    // The number belonged to the old name. Resetting it to -1 makes the next SetOnline(true) look
    // the device up again.
    FActual_DevID.store(-1);
}

// Going online needs a wave player number, a device name and a resolved device; if one is missing
// the request turns into offline. InitializeSoundBuffer is called only when the state really
// changes, and then creates or removes the voice.
void TXAudio2WavePlayer::SetOnline(bool Value) {
    const auto access = FParentXAudio2Manager ? TXAudio2EngineWrite(*FParentXAudio2Manager) : TXAudio2EngineWrite();
    if (!access) return;
    if (Value && !FInitializeSoundBuffer_Rekursion && (!FOnline || DevID() < 0) && UsedByWavePlayerNr() >= 0 &&
        !FDevNAME.isEmpty()) {
        const bool previous = FOnline;
        // SetDevID only resolves names while the player is online, so online is switched on just
        // for the lookup. The recursion flag keeps InitializeSoundBuffer, called at its end, from
        // creating a voice in this half-set state, and the old state is restored so that the
        // change is noticed below.
        FOnline = true;
        FInitializeSoundBuffer_Rekursion = true;
        SetDevID(-1);
        FInitializeSoundBuffer_Rekursion = false;
        FOnline = previous;
    }
    if (Value && (DevID() < 0 || UsedByWavePlayerNr() < 0 || FDevNAME.isEmpty())) Value = false;
    if (Value != FOnline) {
        FOnline = Value;
        InitializeSoundBuffer(Value);
    }
}

// Binds the player to a device and then lets InitializeSoundBuffer bring up the voice. Offline it
// only remembers the number, and the binding follows when the player goes online.
void TXAudio2WavePlayer::SetDevID(int Value) {
    const auto access = FParentXAudio2Manager ? TXAudio2EngineRead(*FParentXAudio2Manager) : TXAudio2EngineRead();
    if (!access) return;
    if (!FOnline) {
        FActual_DevID.store(Value);
        if (Value < 0) SetActualDevDescr(QStringLiteral("[-1] OFF"));
        return;
    }
    TXAudio2Manager* engine = FParentXAudio2Manager;
    if (!engine->Initialized()) engine->CheckInitialization(Value, false);
    FIsReRoutedToDevice0 = false;
    // The name outranks the number, because device numbers can shift when devices come and go. A
    // name that is not found leads to device 0, with the flag set so that the description shows
    // the rerouting.
    if (!FDevNAME.isEmpty() && engine->AudioDevicesCount() > 0) {
        bool busy = false;
        const int hit = engine->FindEndPointByName(FDevNAME, busy);
        if (hit >= 0) {
            Value = hit;
        } else {
            Value = 0;
            FIsReRoutedToDevice0 = true;
        }
    }
    if (Value < -1) Value = -1;
    // Compared before the new number is stored, as DevID() returns the new one afterwards.
    const bool changed = Value != DevID();
    FActual_DevID.store(Value);
    if (Value < 0) {
        QString descr = QStringLiteral("[-1] OFF");
        if (!FDevNAME.isEmpty()) descr += QStringLiteral("line!!! [") + FDevNAME + QStringLiteral("]");
        SetActualDevDescr(descr);
        if (UsedByWavePlayerNr() >= 0)
            HintOutput(QStringLiteral("Initialize: device not found (OFF disconnected or wrong name?)"));
        SetDeviceInUse(nullptr);
    } else if (Value >= engine->AudioDevicesCount()) {
        SetActualDevDescr(QStringLiteral("[") + QString::number(Value) + QStringLiteral("] device not found [") +
                          FDevNAME + QStringLiteral("]"));
        SetDeviceInUse(engine->AudioDevice(Value));
    } else {
        TAudioEndPoint entry;
        engine->EndPoint(Value, entry);
        if (engine->CheckDeviceOK(Value, true)) {
            // A player addressed by number only takes over the device's name here, so later
            // lookups find the same device by name.
            if (FDevNAME.isEmpty()) FDevNAME = entry.sName;
            QString descr = QStringLiteral("[") + QString::number(Value) + QStringLiteral("] ") + entry.Description;
            if (FIsReRoutedToDevice0) descr += QStringLiteral(" !!ROUTED[") + FDevNAME + QStringLiteral("]!!");
            SetActualDevDescr(descr);
        } else {
            SetActualDevDescr(QStringLiteral("[") + QString::number(Value) + QStringLiteral("] ") + entry.Description +
                              QStringLiteral(": Not working (wrong capabilities)"));
        }
        SetDeviceInUse(engine->AudioDevice(Value));
    }
    // Cleared first, so a pointer to the former device's mastering voice is not kept when no
    // device is bound now.
    FDeviceMasteringVoicePTR = nullptr;
    if (TXAudio2Device* device = FXAudioDevice_InUse.load()) device->GetMasteringVoice(FDeviceMasteringVoicePTR, false);
    InitializeSoundBuffer(changed);
}

void TXAudio2WavePlayer::WakeDeviceOutput() {
    if (TXAudio2Device* device = FXAudioDevice_InUse.load()) device->WakeOutput();
}

// Keeps the pointer and the devices' lists of using players in step: the old device drops the
// player before the new one gets it. Binding the same device again returns early and so adds no
// second entry. Null unbinds.
void TXAudio2WavePlayer::SetDeviceInUse(TXAudio2Device* Device) {
    TXAudio2Device* previous = FXAudioDevice_InUse.load();
    if (Device == previous) return;
    if (previous) previous->UsingPlayers_Remove(this);
    FXAudioDevice_InUse.store(Device);
    if (Device) Device->UsingPlayers_Add(this);
}

// Creates the source voice if the player is online with a device, or removes it if not. A voice
// that already exists is kept unchanged, even with Forced, and the result is true then too: it
// says whether a voice is there, not whether this call made it.
bool TXAudio2WavePlayer::InitializeSoundBuffer(bool Forced) {
    const auto access = FParentXAudio2Manager ? TXAudio2EngineWrite(*FParentXAudio2Manager) : TXAudio2EngineWrite();
    if (!access) {
        HintOutput(QStringLiteral("TXAudio2WavePlayer.Initialize(") + FDevNAME +
                   QStringLiteral(") failed: Access denied"));
        return false;
    }
    // SetOnline and this method itself set the flag while they work, so a nested call returns here
    // without creating a second voice.
    if (FInitializeSoundBuffer_Rekursion) return false;
    // No new voice while the application ends; an existing one is taken down instead.
    if (ApplicationIsShuttingDown.load()) {
        if (FInitialized.load()) DeInitialize(-1);
        return false;
    }
    TXAudio2Manager* engine = FParentXAudio2Manager;
    if ((Forced || (FOnline && DevID() >= 0)) && !FInitialized.load()) {
        FInitializeSoundBuffer_Rekursion = true;
        RecalcFormat();
        // A forced call can arrive without a device. The player then goes offline and the creation
        // below is skipped.
        if (DevID() < 0) FOnline = false;
        if (FOnline && DevID() >= 0 && engine->CheckDeviceOK(DevID(), false)) {
            SetDeviceInUse(engine->AudioDevice(DevID()));
            const int align = std::max<int>(1, FWaveFormat.Format.nBlockAlign);
            // Worked out again because the format may have changed since the block length in
            // milliseconds was set, and the same time then needs a different number of bytes.
            if (FBlockSizeMS > 0) FBlockSize = WholeFrameBlockSize(0);
            if (FBlockSize < align) {
                FBlockSize = align;
                if (FBlockSizeMS > 0)
                    FBlockSizeMS = FBlockSize * 1000 / align / static_cast<int>(FWaveFormat.Format.nSamplesPerSec);
            }
            CalcGetPlayPositionFrequency();
            TXAudio2Device* device = FXAudioDevice_InUse;
            // The read entry on the device keeps its engine instance in place while the voice is
            // created from it. Without a device the guard is empty and the block is skipped.
            if (const auto deviceRead = device ? TQMXReadAccessGuard(*device) : TQMXReadAccessGuard(); deviceRead) {
                if (device->XAudio2_Instance() && FBlockSize > 1) {
                    bool created = false;
                    // Exclusive entry: no caller can hold or fetch the voice while the pointer and
                    // the blocks are being replaced.
                    TQMXWriteAccessGuard voiceWrite(FSourceVoiceAccessSection);
                    TAudioEndPoint entry;
                    engine->EndPoint(DevID(), entry);
                    FAudioSourceVoice* voice = nullptr;
                    // The maximum frequency ratio has to be fixed at creation. It is 1024, the
                    // same upper limit that CheckPlaybackRate enforces, so each rate it lets
                    // through can be set on this voice.
                    const uint32_t hr = FAudio_CreateSourceVoice(
                        device->XAudio2_Instance(), &voice, &FWaveFormat.Format, 0, FAUDIO_MAX_FREQ_RATIO,
                        &FXAudio2SourceVoiceCallback->Callback, nullptr, nullptr);
                    TXAudio2Manager::ResultCheck(
                        hr, QStringLiteral("CreateSourceVoice[") + entry.Description + QStringLiteral("]"), true);
                    if (hr == 0 && voice) {
                        FXAudio2SourceVoice = voice;
                        {
                            std::lock_guard<std::recursive_mutex> lock(CS_SourceVoiceExecuting);
                            // The new voice counts its samples from zero, so the state cached from
                            // the former one must not survive.
                            std::memset(&FXAudio2SourceVoiceState, 0, sizeof(FXAudio2SourceVoiceState));
                        }
                        created = true;
                        const int size = FBlockAnzahl * FBlockSize;
                        if (FMixingBufferSize != size) {
                            HintOutput(QStringLiteral("TXAudio2WavePlayer.Initialize(") + FDevNAME +
                                       QStringLiteral("  @") + device->AudioDeviceName() +
                                       QStringLiteral("): ReAllocating Mixingbuffer(") + QString::number(size) +
                                       QStringLiteral(")..."));
                            AllocateBlocks();
                        }
                    }
                    // Given up before the rate and volume are applied, since both fetch the voice
                    // through GetSourceVoice, which needs its own entry to this section.
                    voiceWrite.Unlock();
                    if (created) {
                        // Set before the Apply calls, because GetSourceVoice without waiting
                        // refuses a player that is not initialised. Rate and volume set earlier
                        // were only stored and reach the new voice here.
                        FInitialized.store(true);
                        ApplyPlaybackRate(nullptr);
                        ApplyVolume(nullptr);
                        PeakDataUpdateConfiguration();
                    }
                }
            }
        }
        FInitializeSoundBuffer_Rekursion = false;
    } else if (!Forced && !(FOnline && DevID() >= 0)) {
        if (FInitialized.load()) DeInitialize(-1);
        if (FOnline && !FDevNAME.isEmpty())
            HintOutput(QStringLiteral("InitializeSoundBuffer: FAILED (Device [") + FDevNAME +
                       QStringLiteral("] not found)"));
    }
    return FInitialized.load();
}

void TXAudio2WavePlayer::AllocateBlocks() {
    // The size is raised to at least 1 in the allocation below, so that a null pointer there can
    // only mean that memory ran out.
    const int size = FBlockAnzahl * FBlockSize;
    // The blocks start silent. Zeroed by the allocator: a buffer this large
    // comes as fresh pages, which are zero already, so the engine's start
    // does not write all of it here (the player's thread fills each block
    // before it is queued; a first fill that mixes nothing leaves the pages
    // untouched).
    FMixingBuffer.reset(static_cast<uint8_t*>(std::calloc(static_cast<size_t>(std::max(size, 1)), 1)));
    if (!FMixingBuffer) throw std::bad_alloc();
    FMixingBufferSilent.store(true);
    FMixingBufferSize = size;
    // The descriptors point into the mixing buffer and must be rebuilt whenever it is replaced.
    // With blocks of 8192 bytes they start at offsets 0, 8192, 16384 and so on.
    FXAudio2Buffer.assign(static_cast<size_t>(FBlockAnzahl), FAudioBuffer{});
    for (int i = 0; i < FBlockAnzahl; ++i) {
        FAudioBuffer& b = FXAudio2Buffer[static_cast<size_t>(i)];
        b.Flags = 0;
        b.AudioBytes = static_cast<uint32_t>(FBlockSize);
        b.pAudioData = FMixingBuffer.get() + static_cast<size_t>(i) * static_cast<size_t>(FBlockSize);
        // The context carries the block number counted from 1, so block 0 has the context 1 and no
        // block has a null context.
        b.pContext = reinterpret_cast<void*>(static_cast<intptr_t>(i + 1));
    }
}

// Lets go of a device that is going away. Calls about a device this player does not use are
// ignored.
void TXAudio2WavePlayer::DeviceReleasing(TXAudio2Device* Device) {
    if (Device != FXAudioDevice_InUse) return;
    // Handing its own number back to DeInitialize keeps the player's number and, if it is not
    // negative, the online state. With -1 both would be lost and the player could not come back
    // after the device is set up again.
    const int nr = UsedByWavePlayerNr();
    if (FInitialized.load()) DeInitialize(nr);
    // The voice is gone with the device: the player starts again from stopped
    // when it is initialised anew.
    FSourceVoiceIsPlaying.store(false);
    FStatus.store(msStopped);
    // Needed for a player without a voice, for which DeInitialize was not called and the device is
    // still bound.
    SetDeviceInUse(nullptr);
}

// Takes the voice down in a fixed order: wait for the worker to idle, shut out voice users, stop
// and flush, destroy, and only then unbind the device. The argument becomes the new wave player
// number; a negative one also takes the player offline.
void TXAudio2WavePlayer::DeInitialize(int aUsedByWavePlayerNr) {
    const auto access = FParentXAudio2Manager ? TXAudio2EngineRead(*FParentXAudio2Manager) : TXAudio2EngineRead();
    TXAudio2Device* device = FXAudioDevice_InUse;
    const QString P =
        QStringLiteral("TXAudio2WavePlayer.DeInitialize(") + (device ? device->AudioDeviceName() : QString());
    if (!access) {
        HintOutput(device ? QStringLiteral("TXAudio2WavePlayer.DeInitialize(") + device->AudioDeviceName() +
                                QStringLiteral(") failed: Access denied")
                          : QStringLiteral("TXAudio2WavePlayer.DeInitialize(no used device) failed: Access denied"));
        return;
    }
    // The flag stops a nested or second call from destroying the voice twice, and makes
    // GetSourceVoice without waiting refuse new hand-outs in the meantime.
    if (FInitialized.load() && !FIsDeInitializing.load()) {
        FIsDeInitializing.store(true);
        try {
            int tries = 0;
            bool idle = false;
            // Wakes the worker and waits up to 100 ms per try, so about 100 seconds at most. A
            // worker that has already ended counts as idle too, since it will never signal idling
            // again.
            while (tries < 1001) {
                FBufferNeedsPreparationNotifyEvent.Set();
                if (FExecuteThreadIdlingEvent.Wait(100) || FExecuteFinished_Event.IsSet()) {
                    idle = true;
                    break;
                }
                // Reports on tries 9, 19, 29 and so on, roughly once a second instead of on each
                // try.
                if (tries % 10 == 9 && device)
                    HintOutput(P + QStringLiteral("): Workerthread still busy (") + QString::number(tries) +
                               QStringLiteral(" trys), waiting on..."));
                ++tries;
            }
            if (!idle)
                HintOutput(P + QStringLiteral(").Stop warning: Workerthread still busy (") + QString::number(tries) +
                           QStringLiteral(" trys)!!!"));
            // Each hand-out holds a read entry to this section, so the write entry waits until the
            // voice has been given back. If it is not granted, the voice, the device and
            // FInitialized stay as they are.
            if (const TQMXWriteAccessGuard voiceWrite(FSourceVoiceAccessSection); voiceWrite) {
                StopAndFlushSoundBuffers(QStringLiteral("DeInitialize"));
                if (FSourceVoicesInUse.load() > 0) {
                    if (device)
                        HintOutput(P + QStringLiteral(").DestroyVoice warning: SourceVoicesInUse = ") +
                                   QString::number(FSourceVoicesInUse.load()));
                    FXAudio2BuffersInUse.store(0);
                }
                if (FXAudio2SourceVoice) {
                    if (device) HintOutput(P + QStringLiteral(").FXAudio2SourceVoice.DestroyVoice()"));
                    try {
                        // State queries and volume or rate changes on the voice run under this
                        // lock, so none of them is in the middle of a call when the voice is
                        // destroyed.
                        std::lock_guard<std::recursive_mutex> lock(CS_SourceVoiceExecuting);
                        FAudioVoice_DestroyVoice(FXAudio2SourceVoice);
                        std::memset(&FXAudio2SourceVoiceState, 0, sizeof(FXAudio2SourceVoiceState));
                    } catch (...) {
                        HintOutput(P + QStringLiteral(").DestroySourceVoice exception: ") +
                                   ExceptionText(std::current_exception()));
                    }
                }
                FXAudio2SourceVoice = nullptr;
                FSourceVoiceIsPlaying.store(false);
                FVoiceError.store(0);
                FUsedByWavePlayerNr.store(aUsedByWavePlayerNr);
                SetDeviceInUse(nullptr);
                FInitialized.store(false);
                FIsDeInitializing.store(false);
            } else {
                HintOutput(P + QStringLiteral(").FSourceVoiceAccessSection access denied"));
            }
        } catch (...) {
            HintOutput(P + QStringLiteral(") exception: ") + ExceptionText(std::current_exception()));
        }
        FIsDeInitializing.store(false);
    }
    // Runs even if there was no voice to remove, which is how a negative number takes an idle
    // player offline. It is not reached when engine access was denied.
    if (aUsedByWavePlayerNr < 0) FOnline = false;
}

// ---- Voice hand-outs -------------------------------------------------------

// A granted voice keeps the read entry until ReleaseSourceVoice: the voice
// is handed out across calls, so the entry cannot be a scope guard here.
bool TXAudio2WavePlayer::GetSourceVoice(FAudioSourceVoice*& Voice, bool Wait) {
    Voice = nullptr;
    // With Wait the timeout is 10000; without it the call gives up at once if a writer is inside,
    // so callers that must not block get false during set-up or tear-down.
    if (!FSourceVoiceAccessSection.Enter(Wait ? 10000 : 0)) return false;
    // Only the non-waiting call checks that device and player are ready. A waiting caller gets the
    // voice whenever one exists.
    if (!Wait) {
        TXAudio2Device* device = FXAudioDevice_InUse;
        if (!device || !device->IsReady(false) || FIsDeInitializing.load() || !FInitialized.load() || !FOnline) {
            FSourceVoiceAccessSection.Leave();
            return false;
        }
    }
    Voice = FXAudio2SourceVoice;
    if (Voice) {
        // True obliges the caller to call ReleaseSourceVoice exactly once. On false the section
        // has been left already and there must be no release.
        FSourceVoicesInUse.fetch_add(1);
        // The plain read comes first so that the usual hand-out writes nothing. Clearing the flag
        // lets the message about a missing device appear again the next time a device is lost.
        if (FNoDeviceSaid.load(std::memory_order_relaxed)) FNoDeviceSaid.store(false);
        return true;
    }
    FSourceVoiceAccessSection.Leave();
    if (Wait) SayNoSourceVoice(QStringLiteral("GetSourceVoice(True)"));
    return false;
}

void TXAudio2WavePlayer::SayNoSourceVoice(const QString& Where) {
    if (!FXAudioDevice_InUse.load() || !FOnline.load()) {
        // The exchange lets one caller through, so a silent player says this once and not on each
        // attempt. With a device bound and the player online, a missing voice is reported each
        // time.
        if (!FNoDeviceSaid.exchange(true)) HintOutput(QStringLiteral("No output device: this player stays silent"));
        return;
    }
    HintOutput(Where + QStringLiteral(" failed"));
}

void TXAudio2WavePlayer::ReleaseSourceVoice(FAudioSourceVoice*& Voice) {
    if (!FXAudioDevice_InUse)
        HintOutput(QStringLiteral("TXAudio2WavePlayer.ReleaseSourceVoice() WARNING: (FXAudioDevice_InUse = nil)"));
    // Counted down before the section is left, so a writer that gets in next, such as
    // DeInitialize, does not still see this hand-out in the count.
    FSourceVoicesInUse.fetch_sub(1);
    FSourceVoiceAccessSection.Leave();
    Voice = nullptr;
}

// The caller passes a voice it got from GetSourceVoice. For a null voice only BuffersQueued is set
// and the other fields of State are left untouched.
bool TXAudio2WavePlayer::GetSourceVoiceState(FAudioSourceVoice* Voice, FAudioVoiceState& State, uint32_t Flags) {
    if (!Voice) {
        State.BuffersQueued = 0;
        return false;
    }
    // The voice is asked for its full state while buffers are queued or it plays. The result is
    // also kept in the shared copy, which is why the lock covers both.
    if (!FBufferNoBuffersQueuedNotifyEvent.IsSet() || FSourceVoiceIsPlaying.load()) {
        try {
            std::lock_guard<std::recursive_mutex> lock(CS_SourceVoiceExecuting);
            FAudioSourceVoice_GetState(Voice, &FXAudio2SourceVoiceState, Flags);
            State = FXAudio2SourceVoiceState;
            return true;
        } catch (...) {
            HintOutput(
                QStringLiteral("TXAudio2WavePlayer.GetSourceVoiceState().XAudio2SourceVoice.GetState() exception: ") +
                ExceptionText(std::current_exception()));
            return false;
        }
    }
    // Idle: the queue counts as empty without asking the voice. Its sample
    // counter, though, goes on across stops and flushes: whoever asks for it
    // (the play position's offset) gets the voice's own, never an old copy,
    // or the position after the next start is off by what played since.
    std::lock_guard<std::recursive_mutex> lock(CS_SourceVoiceExecuting);
    // Asking for the sample counter costs the voice extra work, so callers that pass the flag get
    // the cached counter here instead.
    if (!(Flags & FAUDIO_VOICE_NOSAMPLESPLAYED)) {
        FAudioVoiceState Current{};
        FAudioSourceVoice_GetState(Voice, &Current, 0);
        FXAudio2SourceVoiceState.SamplesPlayed = Current.SamplesPlayed;
    }
    FXAudio2SourceVoiceState.BuffersQueued = 0;
    State = FXAudio2SourceVoiceState;
    return true;
}

// Also corrects the flag: without a voice nothing can play, so a leftover true is cleared before
// it is returned.
bool TXAudio2WavePlayer::IsPlaying() {
    if (!FInitialized.load()) FSourceVoiceIsPlaying.store(false);
    return FSourceVoiceIsPlaying.load();
}

bool TXAudio2WavePlayer::DevIDisOK() { return FParentXAudio2Manager && FParentXAudio2Manager->DevIDisOK(DevID()); }

QString TXAudio2WavePlayer::Actual_DevSpeakerConfigInfoStr() {
    if (!FParentXAudio2Manager) return QStringLiteral("?");
    const int id = DevID();
    if (id < 0 || id >= FParentXAudio2Manager->AudioDevicesCount()) return QStringLiteral("?");
    TAudioEndPoint entry;
    if (!FParentXAudio2Manager->EndPoint(id, entry)) return QStringLiteral("? access denied");
    return entry.SpeakerConfigInfoStr;
}

// ---- Volume and playback rate ----------------------------------------------

void TXAudio2WavePlayer::SetVolume(int Value) {
    // Stored even when there is no voice to set it on; InitializeSoundBuffer applies it to the
    // next one.
    FVolume.store(std::clamp(Value, 0, 100));
    ApplyVolume(nullptr);
}

// With a voice handed in, the caller already has the hand-out and takes care of locking. With null
// the method fetches the voice without waiting, so during set-up or tear-down it returns
// E_NOINTERFACE_ and the stored volume waits. 75 becomes a factor of 0.75.
uint32_t TXAudio2WavePlayer::ApplyVolume(FAudioSourceVoice* Voice) {
    const float volume = static_cast<float>(FVolume.load()) / 100.0f;
    if (Voice) return FAudioVoice_SetVolume(Voice, volume, FAUDIO_COMMIT_NOW);
    FAudioSourceVoice* voice = nullptr;
    if (!GetSourceVoice(voice, false)) return AudioResult::E_NOINTERFACE_;
    uint32_t hr;
    {
        std::lock_guard<std::recursive_mutex> lock(CS_SourceVoiceExecuting);
        hr = FAudioVoice_SetVolume(voice, volume, FAUDIO_COMMIT_NOW);
    }
    ReleaseSourceVoice(voice);
    return hr;
}

uint32_t TXAudio2WavePlayer::MasterAndChannelVolumes(float MasterVolume, uint32_t Channels, const float* pVolumes) {
    // Cut to whole percent, and the voice gets that rounded value below: 0.756 becomes 75 and is
    // set as 0.75. A later ApplyVolume therefore gives the same level.
    FVolume.store(std::clamp(static_cast<int>(std::trunc(MasterVolume * 100.0f)), 0, 100));
    FAudioSourceVoice* voice = nullptr;
    if (!GetSourceVoice(voice, false)) return AudioResult::E_NOINTERFACE_;
    uint32_t hr;
    {
        std::lock_guard<std::recursive_mutex> lock(CS_SourceVoiceExecuting);
        hr = FAudioVoice_SetVolume(voice, static_cast<float>(FVolume.load()) / 100.0f, FAUDIO_COMMIT_NOW);
        // The channel volumes are set only once the master volume went through, and they are not
        // stored here, so ApplyVolume does not bring them back on a new voice.
        if (hr == 0 && Channels > 0 && pVolumes)
            hr = FAudioVoice_SetChannelVolumes(voice, Channels, pVolumes, FAUDIO_COMMIT_NOW);
    }
    ReleaseSourceVoice(voice);
    return hr;
}

// Tests the size of the rate and ignores its sign. Unless CheckOnly is set, a rate out of range is
// pulled to the nearest limit with its sign kept: -2000 becomes -1024, and 0 becomes 1/1024. The
// result tells whether the rate was in range before that.
bool TXAudio2WavePlayer::CheckPlaybackRate(double& aPlaybackRate, bool CheckOnly) {
    constexpr double lo = 1.0 / 1024.0;
    constexpr double hi = 1024.0;
    const double a = std::fabs(aPlaybackRate);
    const bool ok = a >= lo && a <= hi;
    if (!CheckOnly && !ok) aPlaybackRate = std::copysign(std::clamp(a, lo, hi), aPlaybackRate);
    return ok;
}

void TXAudio2WavePlayer::SetPlaybackRate(double Value) {
    if (Value == FPlaybackRate.load()) return;
    std::lock_guard<std::recursive_mutex> lock(CS_GetPlayPosition);
    // Tested again because another thread may have set the same rate while this one waited for the
    // lock. The lock stays held, so GetPlayPosition does not mix the old base with the new rate.
    if (Value == FPlaybackRate.load()) return;
    FPlaybackRate.store(Value);
    ApplyPlaybackRate(nullptr);
}

uint32_t TXAudio2WavePlayer::ApplyPlaybackRate(FAudioSourceVoice* Voice) {
    // The position lock is always taken before the voice lock. A caller that
    // hands in its voice holds the voice lock and sets the position's base
    // itself once the voice runs; otherwise the base moves to the clock
    // thread's last pass (now while the clock has not run yet, or rests
    // between its passes: its last one may lie a refresh back).
    if (!Voice) {
        const int64_t tick = MediaClockLastTickMS.load();
        const bool resting = GlobalMediaManager && GlobalMediaManager->ClockResting();
        // Has to happen before the new rate is stored, as the position is the base plus the time
        // since then multiplied by the rate. After 1000 ms at rate 1, a change to 2 without a new
        // base would make the position jump from 44100 to 88200 samples.
        SetPlayPositionBase(tick > 0 && !resting ? tick : -1, -1);
    }
    double rate = FPlaybackRate.load();
    CheckPlaybackRate(rate, false);
    FPlaybackRate.store(rate);
    // The voice takes only positive ratios, so it gets the absolute value; the direction stays in
    // FPlaybackRate alone.
    FPlaybackRateAbs.store(std::fabs(rate));
    const float ratio = static_cast<float>(FPlaybackRateAbs.load());
    if (Voice) return FAudioSourceVoice_SetFrequencyRatio(Voice, ratio, FAUDIO_COMMIT_NOW);
    FAudioSourceVoice* voice = nullptr;
    if (!GetSourceVoice(voice, false)) return AudioResult::E_NOINTERFACE_;
    uint32_t hr;
    {
        std::lock_guard<std::recursive_mutex> lock(CS_SourceVoiceExecuting);
        hr = FAudioSourceVoice_SetFrequencyRatio(voice, ratio, FAUDIO_COMMIT_NOW);
    }
    ReleaseSourceVoice(voice);
    return hr;
}

// ---- Play position -----------------------------------------------------------

bool TXAudio2WavePlayer::CalcGetPlayPositionFrequency() {
    TGlobalMediaManager* media = GlobalMediaManager;
    if (!media) {
        FGetPlayPositionFrequency.store(0);
        return false;
    }
    const int64_t half = std::max(1, FBlockSizeMS / 2);
    FGetPlayPositionFrequency.store(std::min<int64_t>(half, cPlayPositionUpdateIntervalMS));
    return true;
}

// Estimates the position from the clock instead of asking the voice on each call: samples at the
// base plus the time since then. SetPlayPositionBase ties the estimate to the voice's real counter
// again.
int64_t TXAudio2WavePlayer::GetPlayPosition(bool Forced) {
    // A caller that finds the lock taken gets the last position at once and does not wait, so a
    // slow reset does not hold up its readers.
    std::unique_lock<std::recursive_mutex> lock(CS_GetPlayPosition, std::try_to_lock);
    if (!lock.owns_lock()) return FPlayPosition.load();
    const int64_t now = GlobalGetTickCount();
    // Repeated calls within the same tick share one result, unless Forced asks for a new one.
    if (Forced || now != FGetPlayPosition_TimeLastCalled.load()) {
        FGetPlayPosition_TimeLastCalled.store(now);
        const int64_t elapsed = now - FGetPlayposition_BaseTime.load();
        if (FInitialized.load() && FStatus.load() == msPlaying && FSourceVoiceIsPlaying.load() &&
            (Forced || elapsed > 0)) {
            if (FGetPlayPositionFrequency.load() > 0 || CalcGetPlayPositionFrequency()) {
                // Example: 44100 samples per second, 20 ms since the base and a rate of 1.5 add
                // 1323 samples to the base. The flags are tested again because the player can stop
                // or flush after the first test; the last estimate then stays as it is.
                if (FSourceVoiceIsPlaying.load() && !FIsFlushingSourceBuffer.load() && FStatus.load() == msPlaying)
                    FGetPlayposition_CurrentSamples.store(
                        FGetPlayPosition_BaseSamples.load() +
                        static_cast<int64_t>(std::trunc(static_cast<double>(FWaveFormat.Format.nSamplesPerSec) *
                                                        static_cast<double>(elapsed) * FPlaybackRateAbs.load() /
                                                        1000.0)));
            } else {
                HintOutput(QStringLiteral("GetCurrentPosition: CalcGetPlayPositionFrequency FAILED"));
            }
            FPlayPosition.store(FGetPlayposition_CurrentSamples.load());
        }
    }
    return FPlayPosition.load();
}

// Sets a new starting point for the estimate in GetPlayPosition. A Time of -1 means now, and
// negative Samples mean that the voice's own counter is read.
void TXAudio2WavePlayer::SetPlayPositionBase(int64_t Time, int64_t Samples) {
    if (Time == -1) Time = GlobalGetTickCount();
    if (Samples < 0) {
        FAudioSourceVoice* voice = nullptr;
        // The voice is fetched and given back before the position lock is taken, so this method
        // does not hold a hand-out while it waits for that lock.
        if (GetSourceVoice(voice, false)) {
            FAudioVoiceState state{};
            if (GetSourceVoiceState(voice, state, 0)) Samples = static_cast<int64_t>(state.SamplesPlayed);
            ReleaseSourceVoice(voice);
        }
    }
    std::lock_guard<std::recursive_mutex> lock(CS_GetPlayPosition);
    if (Samples < 0) {
        // No counter could be read, so the last estimate becomes the base and the position goes on
        // from there without a jump.
        FGetPlayPosition_BaseSamples.store(FGetPlayposition_CurrentSamples.load());
    } else {
        // The voice's counter runs on across stops, so the offset noted by PlayPositionRESET is
        // taken off: a counter of 50000 with an offset of 44100 gives 5900.
        FGetPlayPosition_BaseSamples.store(Samples - FGetPlayposition_OffsetSamples.load());
        FGetPlayposition_CurrentSamples.store(FGetPlayPosition_BaseSamples.load());
    }
    FGetPlayposition_BaseTime.store(Time);
    // Makes the next GetPlayPosition compute anew even if it comes within the same tick as the
    // last one.
    FGetPlayPosition_TimeLastCalled.store(0);
}

// The count since the last reset as the voice itself reports it, not the estimate from the clock.
// Returns -1 if the voice cannot be had at once or gives no state.
int64_t TXAudio2WavePlayer::SamplesPlayedNow() {
    FAudioSourceVoice* voice = nullptr;
    if (!GetSourceVoice(voice, false)) return -1;
    FAudioVoiceState state{};
    const bool ok = GetSourceVoiceState(voice, state, 0);
    ReleaseSourceVoice(voice);
    return ok ? static_cast<int64_t>(state.SamplesPlayed) - FGetPlayposition_OffsetSamples.load() : -1;
}

// Makes the voice's present counter the new zero point by storing it as the offset, since the
// counter itself is not set back. The position lock is held throughout, so GetPlayPosition returns
// the former position until all values match.
void TXAudio2WavePlayer::PlayPositionRESET(int64_t NewPosition) {
    std::lock_guard<std::recursive_mutex> lock(CS_GetPlayPosition);
    FAudioSourceVoice* voice = nullptr;
    if (GetSourceVoice(voice, true)) {
        FAudioVoiceState state{};
        if (GetSourceVoiceState(voice, state, 0))
            FGetPlayposition_OffsetSamples.store(static_cast<int64_t>(state.SamplesPlayed));
        else
            HintOutput(FDevNAME + QStringLiteral(".PlayPositionRESET.GetSourceVoiceState failed"));
        ReleaseSourceVoice(voice);
    } else {
        SayNoSourceVoice(FDevNAME + QStringLiteral(".PlayPositionRESET.GetSourceVoice"));
    }
    // A negative position moves the offset only. Otherwise the position, the estimate and its base
    // all get the same value with the present time, so the next estimate starts exactly there.
    if (NewPosition >= 0) {
        FPlayPosition.store(NewPosition);
        FGetPlayposition_CurrentSamples.store(NewPosition);
        FGetPlayPosition_BaseSamples.store(NewPosition);
        FGetPlayposition_BaseTime.store(GlobalGetTickCount());
    }
}
