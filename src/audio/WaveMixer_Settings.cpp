// The wave mixer's settings: the record, routing per address and per player,
// the project section "WaveMixer", the waveplayers' global keys and the format
// helpers of the exports.

#include "audio/WaveMixer.h"
#include "audio/XAudio2_WavePlayer.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "project/Datei_SectionItem.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const QString cSection = QStringLiteral("WaveMixer");
const QString cGlobalSection = QStringLiteral("Global Settings");

// The waveplayers' limits of a block in bytes.
constexpr int cBlockSizeMin = 4800;
// Every block size that goes through WholeFrameBlockSize is held within these two bounds before it
// is cut to whole frames.
constexpr int cBlockSizeMax = 8000000;

// Lo must not be above Hi. Were they swapped, the inner max would be overruled and every input
// would come back as Hi.
template <class T>
T Clamp(T Value, T Lo, T Hi) {
    return std::min(std::max(Value, Lo), Hi);
}

// Guards every access by address: TrackData and FSelected are indexed without a further check, so
// an unchecked index would read or write outside them.
bool ValidAddress(int Index) { return Index >= 0 && Index < TWaveMixer::AddressCount; }
bool ValidPlayer(int Index) { return Index >= 0 && Index < TWaveMixer::PlayerCount; }

// A byte count within the players' limits cut to whole frames of Align bytes;
// a size the cut takes below the lower limit goes up by one frame instead.
int WholeFrameBlockSize(int Bytes, int Align) {
    // Without a known frame size there is nothing to cut to, and the division below would be by
    // zero, so only the limits are applied.
    if (Align <= 0) return Clamp(Bytes, cBlockSizeMin, cBlockSizeMax);
    int v = Clamp(Bytes, cBlockSizeMin, cBlockSizeMax);
    // Integer division drops the remainder. With 18-byte frames (6 channels of 24 bits) 4800
    // becomes 266 * 18 = 4788, which is below the lower limit, so the next line raises it to 4806.
    // With 4-byte frames 44101 simply becomes 44100.
    v = v / Align * Align;
    if (v < cBlockSizeMin) v += Align;
    return v;
}

// Text form of a channel matrix: the 121 factors row by row, ";" between.
QString MatrixToText(const TQMX_AudioChannelMixerFactors& M) {
    QStringList parts;
    // Nine significant digits are enough for a float to come back from its decimal text unchanged,
    // so writing and reading a matrix repeatedly does not wear its factors down.
    for (const auto& row : M.Factor)
        for (float f : row) parts.append(QString::number(static_cast<double>(f), 'g', 9));
    return parts.join(QLatin1Char(';'));
}

// Reads what MatrixToText writes. M is written only when the whole text is good: the factors are
// collected in a local matrix first, so on false the caller still has the matrix it passed in.
bool TextToMatrix(const QString& Text, TQMX_AudioChannelMixerFactors& M) {
    const QStringList parts = Text.split(QLatin1Char(';'));
    // The count is checked before any factor is parsed, so the index arithmetic below cannot leave
    // the matrix.
    if (parts.size() != cAudioChannelMixerChannels * cAudioChannelMixerChannels) return false;
    TQMX_AudioChannelMixerFactors r;
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const double v = parts[i].trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(v)) return false;
        // Row by row, as written: with 11 channels part 12 goes to row 1, column 1.
        r.Factor[i / cAudioChannelMixerChannels][i % cAudioChannelMixerChannels] = static_cast<float>(v);
    }
    M = r;
    return true;
}

TQMX_AudioChannelMixerFactors OneToOne() {
    TQMX_AudioChannelMixerFactors m;
    TXAudio2Manager::AudioChannelMixerFactors_Make_OneToOne(&m);
    return m;
}

// Builds an ini key from the player's letter: "Waveplayer", 1, "_DevName" gives
// "WaveplayerB_DevName". The stored settings are found by this spelling, so a change here would
// orphan the existing keys.
QString Key(const char* Prefix, int Player, const char* Suffix) {
    return QString::fromLatin1(Prefix) + WavePlayerLetter(Player) + QString::fromLatin1(Suffix);
}

}  // namespace

// Counts on from 'A', so 0 to 3 give A to D. The number is not checked.
QChar WavePlayerLetter(int WavePlayerNr) { return QChar(QLatin1Char('A').unicode() + WavePlayerNr); }

// ---------------------------------------------------------------------------
// Record and format setters
// ---------------------------------------------------------------------------

TWaveMixerSettings TWaveMixer::GetSettings() const { return FSettings; }

// True from the moment SetSettings had to put a record aside until an idle pass or a later
// SetSettings has applied one.
bool TWaveMixer::SettingsPending() const {
    std::lock_guard<std::mutex> lock(FPendingSettingsLock);
    return FPendingSettings.has_value();
}

void TWaveMixer::SetSettings(const TWaveMixerSettings& Value) {
    // Once this record is applied, an older one still waiting must go, or the next idle pass would
    // put the old settings back over the new ones.
    if (ApplySettings(Value)) {
        std::lock_guard<std::mutex> lock(FPendingSettingsLock);
        FPendingSettings.reset();
        return;
    }
    // The engine is busy (a re-initialisation holds it): keep the record and
    // apply it from the next idle pass instead of losing it.
    bool first = false;
    {
        std::lock_guard<std::mutex> lock(FPendingSettingsLock);
        // Only the newest record is kept, a second refused write replaces the first. The flag
        // limits the log to one line per waiting period, however often the settings are written
        // meanwhile.
        first = !FPendingSettings.has_value();
        FPendingSettings = Value;
    }
    if (first) Log(FName + QStringLiteral(".Settings: audio engine busy, settings are applied when it is free"));
}

// Stops the mixer, writes the whole record through the setters and returns to the status it found.
// False means the engine lock was refused and nothing was touched, which SetSettings and
// IdleAction take as the sign to try again later.
bool TWaveMixer::ApplySettings(const TWaveMixerSettings& Value) {
    const TEngineRead engine(*this);
    if (!engine) return false;
    {
        std::lock_guard<std::recursive_mutex> status(CS_SetStatus);
        const TMediaStatus old = FStatus_Set.load();
        // ApplyStatus moves only the players, so the wanted status survives this temporary stop,
        // where SetStatus would overwrite it.
        if (old != msStopped) ApplyStatus(msStopped);
        if (FStatus_Set.load() == msStopped) {
            // The players are taken down before channels, rate and block layout change. The start
            // from stopped in ApplyStatus brings the used ones up again with the new values.
            for (auto& p : FWavePlayer) p->DeInitialize(-1);
            SetChannels(Value.Channels);
            SetSampleRate(Value.SampleRate);
            SetBlockAnzahl(Value.BlockAnzahl);
            // SetBlockSizeMS also overwrites the size in bytes with the player's own. A record
            // that gives its size in bytes (BlockSizeMS 0) therefore has its BlockSize written
            // after this, and after the sample format, so that it is cut to the final frame size.
            SetBlockSizeMS(Value.BlockSizeMS);
            SetBitsPerSampleFormat(Value.BitsPerSampleFormat);
            if (Value.BlockSizeMS == 0) SetBlockSize(Value.BlockSize);
            SetEncodeToLastBitEnabled(Value.EncodeToLastBitEnabled);
            SetMainVolume(Value.MainVolume);
            for (int a = 0; a < AddressCount; ++a) {
                const TWaveTrackRec& t = Value.TrackData[a];
                SetNameForAddress(a, t.TrackName);
                SetWavePlayerNrForAddress(a, t.WavePlayerNr);
                SetVolumeForAddress(a, t.Volume);
                SetBalanceForAddress(a, t.Balance);
                SetMutedForAddress(a, t.Muted);
            }
            for (int p = 0; p < PlayerCount; ++p)
                SetVolumeFactorForWavePlayerNr(p, Value.VolumeFactorForWavePlayerNr[p]);
            RefreshFormat();
        }
        // Runs only after every setter is through, so a mixer that was playing or paused prepares
        // its first blocks in the new format.
        ApplyStatus(old);
    }
    return true;
}

// The format of the mixing buffers: the output's channels and rate in 32 bits.
FAudioWaveFormatExtensible MixBufferFormatOf(const FAudioWaveFormatExtensible& Output) {
    FAudioWaveFormatExtensible mix = Output;
    mix.Format.wBitsPerSample = 32;
    // Four bytes per channel whatever the output's width: a 48000 Hz stereo output of 16 bits
    // gives frames of 8 bytes and 384000 bytes per second.
    mix.Format.nBlockAlign = static_cast<uint16_t>(Output.Format.nChannels * 4);
    mix.Format.nAvgBytesPerSec = Output.Format.nSamplesPerSec * 4 * Output.Format.nChannels;
    return mix;
}

// Takes the format from player A, which stands for all since the setters give every player the
// same values. Each setter that can change the format or the block layout ends here, so the cached
// formats and the block size stay in step with the players.
void TWaveMixer::RefreshFormat() {
    {
        // The player is asked before the lock is taken, and both formats are replaced under one
        // lock, so a reader that takes FFormatLock never sees the output format of one setting
        // with the mixing format of another.
        const FAudioWaveFormatExtensible format = FWavePlayer[0]->WaveFormatEx();
        std::lock_guard<std::mutex> lock(FFormatLock);
        FWaveFormatEx = format;
        FWaveFormatExMixBuff = MixBufferFormatOf(format);
    }
    // A block size in bytes follows the frame size of the new format.
    if (FSettings.BlockSizeMS == 0 && FWaveFormatEx.Format.nBlockAlign > 0 &&
        FSettings.BlockSize % FWaveFormatEx.Format.nBlockAlign != 0) {
        // An example: 44100 bytes are whole in 4-byte frames, but after a change to 8 channels of
        // 16 bits a frame has 16 bytes, and the size becomes 2756 * 16 = 44096. A size given in
        // milliseconds skips this.
        const int whole = WholeFrameBlockSize(FSettings.BlockSize, FWaveFormatEx.Format.nBlockAlign);
        for (auto& p : FWavePlayer) p->SetBlockSize(whole);
        FSettings.BlockSize = whole;
    }
}

void TWaveMixer::SetMainVolume(int Value) { FSettings.MainVolume = Clamp(Value, 0, 3072); }

void TWaveMixer::SetSampleRate(int Value) {
    for (int p = 0; p < PlayerCount; ++p) FWavePlayer[p]->SetSampleRate(Value);
    // The record takes what the player reports after the write, not the value asked for, so it
    // shows the rate the player really holds. SetChannels, SetBlockSizeMS and SetBlockAnzahl do
    // the same.
    FSettings.SampleRate = FWavePlayer[0]->SampleRate();
    RefreshFormat();
}

void TWaveMixer::SetChannels(int Value) {
    for (int p = PlayerCount - 1; p >= 0; --p) FWavePlayer[p]->SetChannels(Value);
    FSettings.Channels = FWavePlayer[0]->Channels();
    RefreshFormat();
}

void TWaveMixer::SetBlockSize(int Value) {
    // The cut uses the frame size of player A's present format, so channels and sample format
    // should be set before the size. If they change later, RefreshFormat cuts again.
    const int whole = WholeFrameBlockSize(Value, FWavePlayer[0]->WaveFormatEx().Format.nBlockAlign);
    for (int p = 0; p < PlayerCount; ++p) FWavePlayer[p]->SetBlockSize(whole);
    FSettings.BlockSize = FWavePlayer[0]->BlockSize();
    RefreshFormat();
}

void TWaveMixer::SetBlockSizeMS(int Value) {
    for (int p = PlayerCount - 1; p >= 0; --p) FWavePlayer[p]->SetBlockSizeMS(Value);
    FSettings.BlockSizeMS = FWavePlayer[0]->BlockSizeMS();
    // The size in bytes follows from the duration, so both fields are read back together.
    // ApplyStatus calculates its buffer total from the bytes.
    FSettings.BlockSize = FWavePlayer[0]->BlockSize();
    RefreshFormat();
}

void TWaveMixer::SetBlockAnzahl(int Value) {
    for (int p = 0; p < PlayerCount; ++p) FWavePlayer[p]->SetBlockAnzahl(Value);
    FSettings.BlockAnzahl = FWavePlayer[0]->BlockAnzahl();
    RefreshFormat();
}

void TWaveMixer::SetBitsPerSampleFormat(TQMX_AudioBitsPerSampleFormat Value) {
    for (int p = 0; p < PlayerCount; ++p) FWavePlayer[p]->SetBitsPerSampleFormat(Value);
    // Unlike rate and channels the format is stored as given, not read back. ChannelDownMix picks
    // its sample width from this field.
    FSettings.BitsPerSampleFormat = Value;
    RefreshFormat();
}

// A volume of 0 to 100 that is separate from MainVolume: it goes straight to the players, is not
// part of the record and so is not saved with the project.
void TWaveMixer::SetVolume(int Value) {
    const int v = Clamp(Value, 0, 100);
    FVolume.store(v);
    for (auto& p : FWavePlayer) p->SetVolume(v);
}

void TWaveMixer::SetOnline(bool Value) {
    const TEngineRead engine(*this);
    // If the engine lock is refused, FOnline keeps its old value and the call is not queued for
    // later, unlike a refused SetSettings.
    if (!engine) return;
    {
        std::lock_guard<std::recursive_mutex> status(CS_SetStatus);
        // Only a real change reaches the players, so setting the same value twice does nothing.
        if (Value != FOnline) {
            FOnline = Value;
            for (auto& p : FWavePlayer) p->SetOnline(Value);
        }
    }
}

// ---------------------------------------------------------------------------
// Per address
// ---------------------------------------------------------------------------

QString TWaveMixer::NameForAddress(int Index) const {
    // An address out of range gets a neutral answer instead of an error, here and in the getters
    // below, and the setters ignore it. A caller may loop past the end without harm but gets no
    // sign of it.
    return ValidAddress(Index) ? FSettings.TrackData[Index].TrackName : QStringLiteral("Wave-track");
}
void TWaveMixer::SetNameForAddress(int Index, const QString& Value) {
    if (ValidAddress(Index)) FSettings.TrackData[Index].TrackName = Value;
}
int TWaveMixer::WavePlayerNrForAddress(int Index) const {
    return ValidAddress(Index) ? FSettings.TrackData[Index].WavePlayerNr : 0;
}
void TWaveMixer::SetWavePlayerNrForAddress(int Index, int Value) {
    // Values outside -1 to 3 are pulled to the nearest bound, not refused: 9 is stored as 3.
    if (ValidAddress(Index)) FSettings.TrackData[Index].WavePlayerNr = Clamp(Value, -1, 3);
}
int TWaveMixer::VolumeForAddress(int Index) const {
    return ValidAddress(Index) ? FSettings.TrackData[Index].Volume : 0;
}
void TWaveMixer::SetVolumeForAddress(int Index, int Value) {
    if (ValidAddress(Index)) FSettings.TrackData[Index].Volume = Clamp(Value, 0, 2048);
}
int TWaveMixer::BalanceForAddress(int Index) const {
    return ValidAddress(Index) ? FSettings.TrackData[Index].Balance : 0;
}
void TWaveMixer::SetBalanceForAddress(int Index, int Value) {
    if (ValidAddress(Index)) FSettings.TrackData[Index].Balance = Clamp(Value, -100, 100);
}
bool TWaveMixer::MutedForAddress(int Index) const {
    // An unknown address counts as muted, so a caller that skips muted addresses skips it as well.
    return ValidAddress(Index) ? FSettings.TrackData[Index].Muted : true;
}
void TWaveMixer::SetMutedForAddress(int Index, bool Value) {
    if (ValidAddress(Index)) FSettings.TrackData[Index].Muted = Value;
}
// The selection lives beside the record in FSelected, so neither ApplySettings nor the project
// section touches it.
bool TWaveMixer::Selected(int Index) const { return ValidAddress(Index) && FSelected[Index]; }
void TWaveMixer::SetSelected(int Index, bool Value) {
    if (ValidAddress(Index)) FSelected[Index] = Value;
}

// ---------------------------------------------------------------------------
// Per player
// ---------------------------------------------------------------------------

double TWaveMixer::VolumeFactorForWavePlayerNr(int Index) const {
    // 0.0 is also the factor of a player switched off, so a bad index looks like an unused player.
    return ValidPlayer(Index) ? PlayerVolumeFactor(Index) : 0.0;
}

// The factor is volume and switch in one: 0.0 takes the player down, any other value brings it up
// if it has a device. For player A of the main mixer a 0.0 is turned into 1.0 before it is
// compared or stored.
void TWaveMixer::SetVolumeFactorForWavePlayerNr(int Index, double Value) {
    if (!ValidPlayer(Index)) return;
    // Player A of the main mixer always plays.
    if (IsMainMixer() && Index == 0 && Value == 0.0) Value = 1.0;
    // The same value again ends here, so a repeated write cannot start or stop a device.
    if (FSettings.VolumeFactorForWavePlayerNr[Index] == Value) return;
    // The players' threads read it while they prepare and mix their blocks.
    std::atomic_ref<double>(FSettings.VolumeFactorForWavePlayerNr[Index]).store(Value, std::memory_order_relaxed);
    // Offline the factor is only recorded. LoadValues relies on this to read all factors without
    // opening a device for each.
    if (!FOnline) return;
    TXAudio2WavePlayer* p = FWavePlayer[Index].get();
    if (Value == 0.0 && p->Initialized()) {
        p->DeInitialize(-1);
    } else if (IsUsedWavePlayer(Index, false, false) && !p->Initialized()) {
        // A player that comes up late joins the others by taking over the mixer's present status.
        // If the device does not open, the factor stays stored and the player stays down.
        if (p->Initialize(Index, DevNAMEForWavePlayerNr(Index), DevIDForWavePlayerNr(Index), FSettings.Channels,
                          FSettings.SampleRate))
            p->SetStatus(FStatus_Set.load());
    }
}

TQMX_AudioChannelMixingMode TWaveMixer::AudioChannelModeForWavePlayerNr(int Index) const {
    // The mode is held as a plain atomic integer, so it can change while blocks are being mixed
    // without a lock.
    return ValidPlayer(Index) ? static_cast<TQMX_AudioChannelMixingMode>(FAudioChannelMode[Index].load())
                              : acmmOneToOne;
}

void TWaveMixer::SetAudioChannelModeForWavePlayerNr(int Index, TQMX_AudioChannelMixingMode Value) {
    if (ValidPlayer(Index)) FAudioChannelMode[Index].store(Value);
}

// Hands out a shared hold on the present matrix, which stays alive and unchanged for the caller
// even when a new one is set meanwhile. The index is not checked here; the callers do that.
std::shared_ptr<const TQMX_AudioChannelMixerFactors> TWaveMixer::UserMatrix(int Index) const {
    return std::atomic_load(&FAudioChannelMixerFactors_User[Index]);
}

TQMX_AudioChannelMixerFactors TWaveMixer::AudioChannelMixerFactors_User(int Index) const {
    if (!ValidPlayer(Index)) return OneToOne();
    return *UserMatrix(Index);
}

void TWaveMixer::SetAudioChannelMixerFactors_User(int Index, const TQMX_AudioChannelMixerFactors& Value) {
    if (!ValidPlayer(Index)) return;
    // The matrix is never changed in place. A fresh copy is published in one atomic step, so a
    // reader has either the whole old matrix or the whole new one, and the old one is freed when
    // its last holder lets go.
    std::atomic_store(
        &FAudioChannelMixerFactors_User[Index],
        std::shared_ptr<const TQMX_AudioChannelMixerFactors>(std::make_shared<TQMX_AudioChannelMixerFactors>(Value)));
}

TWaveMixer& TWaveMixer::MainMixer() const {
    // The program's main mixer; while there is none (being created or
    // destroyed) a mixer answers for itself.
    TWaveMixer* m = GlobalWaveMixer.load();
    return m ? *m : const_cast<TWaveMixer&>(*this);
}

// Devices belong to the program's main mixer, so every mixer gives the same answer here, while the
// setters below write to the mixer they are called on. While a main mixer exists, a device set on
// another mixer does not show in this getter.
int TWaveMixer::DevIDForWavePlayerNr(int Index) const {
    if (!ValidPlayer(Index)) return 0;
    return MainMixer().FWavePlayer[Index]->DevID();
}

void TWaveMixer::SetDevIDForWavePlayerNr(int Index, int Value) {
    // Here a bad index is moved to the nearest player, not ignored as in the getters: 7 changes
    // player D.
    Index = Clamp(Index, 0, 3);
    if (Value < -1) Value = -1;
    // -1 stands for no device. Player A may not be without one, so it gets entry 0 instead.
    if (Index == 0 && Value < 0) Value = 0;
    TXAudio2WavePlayer* p = FWavePlayer[Index].get();
    if (Value != p->DevID()) {
        // The stored name belongs to the previous device and is cleared first, so that name and ID
        // never point at two different devices. With -1 the empty name also makes IsUsedWavePlayer
        // report the player as unused.
        p->SetDevNAME(QString());
        p->SetDevID(Value);
    }
}

QString TWaveMixer::DevNAMEForWavePlayerNr(int Index) const {
    if (!ValidPlayer(Index)) return QString();
    return MainMixer().FWavePlayer[Index]->DevNAME();
}

void TWaveMixer::SetDevNAMEForWavePlayerNr(int Index, const QString& Value) {
    Index = Clamp(Index, 0, 3);
    QString name = Value;
    if (Index == 0 && name.isEmpty()) {
        // Player A falls back to the default device (entry 0); before the
        // engine has listed its endpoints that entry has no name yet.
        if (GlobalMediaManager && FParentXAudio2Manager) name = FParentXAudio2Manager->AudioDeviceName(0);
        if (name.isEmpty()) name = QStringLiteral("[System default]");
    }
    // For players B to D an empty name goes through as it is. Together with an ID below 0 it
    // leaves the player unused.
    FWavePlayer[Index]->SetDevNAME(name);
}

TXAudio2WavePlayer* TWaveMixer::WavePlayer(int Index) const {
    // The mixer keeps the ownership. The pointer is for use while the mixer lives and must not be
    // deleted.
    return ValidPlayer(Index) ? FWavePlayer[Index].get() : nullptr;
}

int TWaveMixer::WavePlayerNrMaster() const {
    for (int n = PlayerCount - 1; n >= 1; --n)
        if (IsUsedWavePlayer(n, true, false)) return n;
    return 0;
}

// Decides which players take part. A player needs a device and, unless IgnoreVolumeFactorSetting
// is set, a volume factor other than 0. With CheckForReallyInitiazedAndAudibleOnly it must also be
// up, which is what position and synchronisation ask for; the start asks without it, as the
// players are not up yet.
bool TWaveMixer::IsUsedWavePlayer(int AWavePlayerNr, bool CheckForReallyInitiazedAndAudibleOnly,
                                  bool IgnoreVolumeFactorSetting) const {
    if (!ValidPlayer(AWavePlayerNr)) return false;
    // The devices are the main mixer's; whether a player is up is this mixer's own.
    const TXAudio2WavePlayer* p = MainMixer().FWavePlayer[AWavePlayerNr].get();
    // A name or an ID is enough: ID -1 with a stored name still counts as a device, and only both
    // missing make the player unused.
    if (!p || (p->DevID() < 0 && p->DevNAME().isEmpty())) return false;
    const bool used = IgnoreVolumeFactorSetting || PlayerVolumeFactor(AWavePlayerNr) != 0.0;
    return CheckForReallyInitiazedAndAudibleOnly ? used && FWavePlayer[AWavePlayerNr]->Initialized() : used;
}

// ---------------------------------------------------------------------------
// Project section and global keys
// ---------------------------------------------------------------------------

void TWaveMixer::SaveValues(TSectionItemDatei& F) {
    F.WriteInteger(cSection, QStringLiteral("Channels"), FSettings.Channels);
    F.WriteInteger(cSection, QStringLiteral("SampleRate"), FSettings.SampleRate);
    F.WriteInteger(cSection, QStringLiteral("BlockSize"), FSettings.BlockSize);
    F.WriteInteger(cSection, QStringLiteral("BlockSizeMS"), FSettings.BlockSizeMS);
    // BlockAnzahl is stored under the name "BlockNumber". LoadValues reads this key, so the two
    // must be changed together.
    F.WriteInteger(cSection, QStringLiteral("BlockNumber"), FSettings.BlockAnzahl);
    // The enum goes out as its number, so renumbering its values would change the meaning of saved
    // projects.
    F.WriteInteger(cSection, QStringLiteral("BitsPerSampleFormat"), FSettings.BitsPerSampleFormat);
    F.WriteInteger(cSection, QStringLiteral("MainVolume"), FSettings.MainVolume);
    F.WriteBoolean(cSection, QStringLiteral("EncodeToLastBitEnabled"), FSettings.EncodeToLastBitEnabled);
    for (int a = 0; a < AddressCount; ++a) {
        // Each address gets its own group of keys, such as "Address3_Volume". The number is the
        // index from 0.
        const QString k = QStringLiteral("Address%1_").arg(a);
        F.WriteString(cSection, k + QStringLiteral("Name"), NameForAddress(a));
        F.WriteInteger(cSection, k + QStringLiteral("WavePlayerNr"), WavePlayerNrForAddress(a));
        F.WriteInteger(cSection, k + QStringLiteral("Volume"), VolumeForAddress(a));
        F.WriteInteger(cSection, k + QStringLiteral("Balance"), BalanceForAddress(a));
        F.WriteBoolean(cSection, k + QStringLiteral("Muted"), MutedForAddress(a));
    }
    for (int p = 0; p < PlayerCount; ++p)
        F.WriteFloat(cSection, QStringLiteral("VolumeFactorForWavePlayerNr%1").arg(p), VolumeFactorForWavePlayerNr(p));
}

void TWaveMixer::LoadValues(TSectionItemDatei& F) {
    const bool wasOnline = FOnline;
    // Offline during the load, so that the volume factors read below do not open or close devices
    // one after the other.
    SetOnline(false);
    const auto restore = [&] { SetOnline(wasOnline); };
    try {
        // The file gives 64-bit numbers. They are pulled into the range of int before the cast, as
        // a plain cast would keep only the low bits and could turn a huge value into a harmless
        // looking one.
        auto readInt = [&](const char* item, int def) {
            return static_cast<int>(
                Clamp<int64_t>(F.ReadInteger(cSection, QString::fromLatin1(item), def), INT32_MIN, INT32_MAX));
        };
        // Channels and rate go first because the block size below is cut to whole frames of the
        // format in force.
        SetChannels(readInt("Channels", 2));
        SetSampleRate(readInt("SampleRate", 44100));
        SetBlockSize(readInt("BlockSize", 44100));
        SetBlockSizeMS(readInt("BlockSizeMS", 500));
        SetBlockAnzahl(readInt("BlockNumber", 3));
        const int format = readInt("BitsPerSampleFormat", abps16bitInt);
        // Only numbers between the first and the last format may be cast to the enum. This counts
        // on abps32bitFloat being the lowest and abps16bitInt the highest value.
        if (format >= abps32bitFloat && format <= abps16bitInt) {
            SetBitsPerSampleFormat(static_cast<TQMX_AudioBitsPerSampleFormat>(format));
        } else {
            Log(FName + QStringLiteral(".LoadValues: unknown BitsPerSampleFormat %1, 16 bit used").arg(format));
            SetBitsPerSampleFormat(abps16bitInt);
        }
        SetMainVolume(readInt("MainVolume", 1024));
        SetEncodeToLastBitEnabled(F.ReadBoolean(cSection, QStringLiteral("EncodeToLastBitEnabled"), false));
        for (int a = 0; a < AddressCount; ++a) {
            const QString k = QStringLiteral("Address%1_").arg(a);
            SetNameForAddress(a, F.ReadString(cSection, k + QStringLiteral("Name"), QStringLiteral("Wave-track")));
            // The limit is applied to the 64-bit number before the cast: 4294967297 becomes 3,
            // where cutting it to 32 bits first would give 1.
            SetWavePlayerNrForAddress(a, static_cast<int>(Clamp<int64_t>(
                                             F.ReadInteger(cSection, k + QStringLiteral("WavePlayerNr"), 0), -1, 3)));
            SetVolumeForAddress(a, static_cast<int>(Clamp<int64_t>(
                                       F.ReadInteger(cSection, k + QStringLiteral("Volume"), 1024), 0, 2048)));
            SetBalanceForAddress(a, static_cast<int>(Clamp<int64_t>(
                                        F.ReadInteger(cSection, k + QStringLiteral("Balance"), 0), -100, 100)));
            SetMutedForAddress(a, F.ReadBoolean(cSection, k + QStringLiteral("Muted"), false));
        }
        for (int p = 0; p < PlayerCount; ++p) {
            const QString item = QStringLiteral("VolumeFactorForWavePlayerNr%1").arg(p);
            // The default is the factor in force, so a project without this key leaves the
            // player's volume as it is, while the keys above fall back to fixed values.
            double v = F.ReadFloat(cSection, item, VolumeFactorForWavePlayerNr(p));
            // A NaN would pass the comparisons with 0.0 as a used player and then reach the
            // mixing, so such a value is logged and replaced by the present one.
            if (!std::isfinite(v)) {
                Log(FName + QStringLiteral(".LoadValues: invalid ") + item + QStringLiteral(", kept"));
                v = VolumeFactorForWavePlayerNr(p);
            }
            SetVolumeFactorForWavePlayerNr(p, v);
        }
    } catch (...) {
        // The online state comes back before the exception travels on, so a damaged section cannot
        // leave the mixer offline.
        restore();
        throw;
    }
    restore();
}

void TWaveMixer::ReadGlobalChannelSettings() {
    for (int p = 0; p < PlayerCount; ++p) {
        FAudioChannelMode[p].store(
            GlobalIni_ReadInteger(cGlobalSection, Key("Waveplayer", p, "_ChannelMixingMode"), 0));
        // The result of TextToMatrix is not needed: on failure it leaves m alone, so a missing or
        // damaged text ends as the one-to-one matrix.
        TQMX_AudioChannelMixerFactors m = OneToOne();
        TextToMatrix(GlobalIni_ReadString(cGlobalSection, Key("Waveplayer", p, "_ChannelMixingMatrix_User"), QString()),
                     m);
        SetAudioChannelMixerFactors_User(p, m);
    }
}

// Goes through the setter, so player A gets its default device when no name is stored, while the
// other players keep an empty one.
void TWaveMixer::ReadGlobalDeviceNames() {
    for (int p = 0; p < PlayerCount; ++p)
        SetDevNAMEForWavePlayerNr(p, GlobalIni_ReadString(cGlobalSection, Key("Waveplayer", p, "_DevName"), QString()));
}

void TWaveMixer::WriteGlobalSettings() {
    // Writes the names of this mixer's own players, not those of the main mixer which
    // DevNAMEForWavePlayerNr would give.
    for (int p = 0; p < PlayerCount; ++p)
        GlobalIni_WriteString(cGlobalSection, Key("Waveplayer", p, "_DevName"), FWavePlayer[p]->DevNAME());
    for (int p = 0; p < PlayerCount; ++p)
        GlobalIni_WriteInteger(cGlobalSection, Key("Waveplayer", p, "_ChannelMixingMode"), FAudioChannelMode[p].load());
    for (int p = 0; p < PlayerCount; ++p)
        GlobalIni_WriteString(cGlobalSection, Key("Waveplayer", p, "_ChannelMixingMatrix_User"),
                              MatrixToText(*UserMatrix(p)));
}

// ---------------------------------------------------------------------------
// Texts and conversions
// ---------------------------------------------------------------------------

QString TWaveMixer::GetCurrentOutputFormatDescription() const {
    const auto& f = FWaveFormatEx.Format;
    // Two channels at 44100 Hz in 16 bits read "2c 44.1kHz i16".
    QString s = QString::number(f.nChannels) + QStringLiteral("c ") +
                QString::number(f.nSamplesPerSec / 1000.0, 'g', 15) + QStringLiteral("kHz");
    switch (f.wBitsPerSample) {
        case 8:
            s += QStringLiteral(" i8");
            break;
        case 16:
            s += QStringLiteral(" i16");
            break;
        case 24:
            s += QStringLiteral(" i24");
            break;
        case 32:
            // 32 bits can be float or integer, and only the subformat tells them apart. The
            // narrower widths are named as integers without looking at it.
            s += std::memcmp(&FWaveFormatEx.SubFormat, &DATAFORMAT_SUBTYPE_IEEE_FLOAT, sizeof(FAudioGUID)) == 0
                     ? QStringLiteral(" f32")
                     : QStringLiteral(" i32");
            break;
        default:
            break;
    }
    return s;
}

QString TWaveMixer::GetCurrentOutputChannelMixModeDescription() const {
    // Player A's mode speaks for the whole output; the modes of the other players do not show.
    switch (AudioChannelModeForWavePlayerNr(0)) {
        case acmmUserMatrix:
            return QStringLiteral("User matrix");
        case acmmDownmixStereo:
            return QStringLiteral("Stereo downmix");
        default:
            return QStringLiteral("1:1");
    }
}

QString TWaveMixer::ChannelDescription(int ChannelNr, bool /*ShortForm*/) const {
    static const char* const names[] = {"Left",      "Right",      "Center",    "Subwoofer",
                                        "Side-Left", "Side-Right", "Rear-Left", "Read-Right"};
    QString name = ChannelNr >= 0 && ChannelNr < 8 ? QString::fromLatin1(names[ChannelNr])
                                                   : QStringLiteral("Channel ") + QString::number(ChannelNr);
    // With 5 or 6 channels positions 4 and 5 are the rear pair, while the table names them as the
    // side pair. So channel 4 reads "[4] Rear-Left" with 6 channels and "[4] Side-Left" with 8.
    if (FSettings.Channels == 5 || FSettings.Channels == 6) {
        if (ChannelNr == 4) name = QStringLiteral("Rear-Left");
        if (ChannelNr == 5) name = QStringLiteral("Rear-Right");
    }
    return QStringLiteral("[") + QString::number(ChannelNr) + QStringLiteral("] ") + name;
}

int64_t TWaveMixer::PositionToSample(int64_t Position, int aSamplerate) const {
    const int64_t rate = aSamplerate == 0 ? FSettings.SampleRate : aSamplerate;
    // Positions count 10,000,000 to the second, so 5,000,000 at 44100 Hz is sample 22050. The
    // product is formed in 128 bits because at 48000 Hz it would leave 64 bits after about 222
    // days. Fractions are cut towards zero.
    return static_cast<int64_t>((static_cast<__int128>(Position) * rate) / 10000000);
}

int64_t TWaveMixer::SampleToPosition(int64_t Sample, int aSamplerate) const {
    const int64_t rate = aSamplerate == 0 ? FSettings.SampleRate : aSamplerate;
    if (rate == 0) return 0;
    // Cutting makes the way back inexact: sample 1 at 44100 Hz gives position 226, and
    // PositionToSample turns 226 into sample 0. Code that converts back and forth must not count
    // on getting its sample again.
    return static_cast<int64_t>((static_cast<__int128>(Sample) * 10000000) / rate);
}

double TWaveMixer::SampleToPositionF(double Sample, int aSamplerate) const {
    const int rate = aSamplerate == 0 ? FSettings.SampleRate : aSamplerate;
    // Keeps the fraction the integer form loses: sample 1 at 44100 Hz is about 226.76.
    return rate == 0 ? 0.0 : Sample * 10000000.0 / rate;
}

FAudioWaveFormatExtensible TWaveMixer::ChannelDownMixWaveFormatEx(int nChannels) const {
    FAudioWaveFormatExtensible r = FWaveFormatEx;
    if (nChannels != r.Format.nChannels) {
        r.Format.nChannels = static_cast<uint16_t>(nChannels);
        // Frame size and byte rate follow the channel count and must change with it. From 6 to 2
        // channels at 48000 Hz and 16 bits a frame shrinks from 12 to 4 bytes, and the rate
        // becomes 192000 bytes per second.
        r.Format.nBlockAlign = static_cast<uint16_t>(nChannels * (r.Format.wBitsPerSample / 8));
        r.Format.nAvgBytesPerSec = r.Format.nSamplesPerSec * r.Format.nBlockAlign;
    }
    return r;
}

// Keeps the first nChannels of every frame and drops the rest; nothing is added together.
// NumberOfSourceSamples counts frames, not single values, and DestSamples must have room for that
// many of the smaller frames. Returns the bytes written, or 0 if the request cannot be met.
int TWaveMixer::ChannelDownMix(int nChannels, int NumberOfSourceSamples, const void* SourceSamples,
                               void* DestSamples) const {
    int width = 0;
    switch (FSettings.BitsPerSampleFormat) {
        case abps32bitFloat:
        case abps32bitInt:
            width = 4;
            break;
        case abps24bitInt:
            width = 3;
            break;
        case abps16bitInt:
            width = 2;
            break;
        default:
            return 0;
    }
    const int srcChannels = FWaveFormatEx.Format.nChannels;
    // More channels than the source has would read into the next frame, and past the block at the
    // last one.
    if (nChannels <= 0 || NumberOfSourceSamples <= 0 || nChannels > srcChannels) return 0;
    const auto* src = static_cast<const uint8_t*>(SourceSamples);
    auto* dst = static_cast<uint8_t*>(DestSamples);
    // From 6 to 2 channels of 16 bits frames go from 12 to 4 bytes: frame 3 moves from byte 36 to
    // byte 12, and 100 frames return 400.
    const int frameIn = width * srcChannels;
    const int frameOut = width * nChannels;
    // Every frame moves to a lower or equal place, so source and destination
    // may be the same block.
    for (int f = 0; f < NumberOfSourceSamples; ++f)
        std::memmove(dst + static_cast<size_t>(f) * frameOut, src + static_cast<size_t>(f) * frameIn, frameOut);
    return NumberOfSourceSamples * frameOut;
}
