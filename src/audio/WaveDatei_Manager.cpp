/*
 * Opens, creates, reads and writes 16-bit PCM WAV files through its own RIFF parser, and finds or
 * creates the document for a file name. WalkWaveRiff records what a header says, OpenRiff decides
 * whether that is usable, and OpenFiles then sets up the handles, the name and the cached counts.
 * Writing does not touch the header: WriteSamples sets dirty flags, and the next frame count or
 * CloseFiles brings the size fields up to date through RewriteSizes. The handles and chunk records
 * are shared state under CS_WaveFileAccess. A failed open shows as an empty document name, which
 * the manager and HasSameWaveFormat test.
 */
#include "audio/WaveDatei_Manager.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "foundation/QMX_ValueFormatting.h"
#include "foundation/ZEL_MessageBox.h"
#include "platform/PlatformDrives.h"
#include "project/SearchPath_Manager.h"
#include "services/WindowLayerServices.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

TGlobalWaveDateiManager* GlobalWaveDateiManager = nullptr;
QString WaveClipboardPath;

namespace {

const QString cWaveLogSource = QStringLiteral("ZEL Wavefile manager");

void waveDateiLog(const QString& Text) { GlobalApplicationHintText(Text, true, cWaveLogSource); }

// The first character lands in the lowest byte, so the result equals a chunk id read with
// qFromLittleEndian: "RIFF" gives 0x46464952. The array bound of 5 admits exactly four characters
// plus the terminator, which is why "fmt " needs its trailing blank.
constexpr uint32_t waveFourCC(const char (&Id)[5]) {
    return uint32_t(uint8_t(Id[0])) | (uint32_t(uint8_t(Id[1])) << 8) | (uint32_t(uint8_t(Id[2])) << 16) |
           (uint32_t(uint8_t(Id[3])) << 24);
}

// suffix() is the text after the last dot: "a.b.wav" passes, a name without a dot does not.
bool hasWavExtension(const QString& Name) {
    return QFileInfo(Name).suffix().compare(QStringLiteral("WAV"), Qt::CaseInsensitive) == 0;
}

// A short read counts as a failure, so callers never decode a half-filled buffer.
bool readExactAt(QFile& File, int64_t Pos, void* Buffer, int64_t Count) {
    if (!File.seek(Pos)) return false;
    return File.read(static_cast<char*>(Buffer), Count) == Count;
}

// Converts to little-endian explicitly, so the header bytes do not depend on the host's byte
// order.
bool writeUInt32At(QFile& File, int64_t Pos, uint32_t Value) {
    uint8_t bytes[4];
    qToLittleEndian(Value, bytes);
    return File.seek(Pos) && File.write(reinterpret_cast<const char*>(bytes), 4) == 4;
}

}  // namespace

// ---------------------------------------------------------------------------
// TWaveDatei: document
// ---------------------------------------------------------------------------

TWaveDatei::TWaveDatei(TDataFileList* AOwner) : TDataFile(AOwner) {}

// Closing here also writes size fields that are still pending from earlier writes.
TWaveDatei::~TWaveDatei() { CloseFiles(); }

// The value is stored as a number; the getter takes 0 as Balken and everything else as Linie.
void TWaveDatei::SetWaveDarstellung(TWaveDarstellung Value) {
    if (Value == TWaveDarstellung::Balken) FWaveDarstellung = 0;
    if (Value == TWaveDarstellung::Linie) FWaveDarstellung = 32767;
}

// Returns the peak and resets it in one expression, so a second call with no new peak in between
// gives 0.
int TWaveDatei::WrittenSamplesMaxValueL() { return std::exchange(FWrittenSamplesMaxValueL, 0); }
int TWaveDatei::WrittenSamplesMaxValueR() { return std::exchange(FWrittenSamplesMaxValueR, 0); }

QString TWaveDatei::Sample_to_StrZeit(int64_t ASample) const {
    return PositionToStr(ASample, SampleRate(), GlobalZeitFormat, false);
}

// Converts free bytes to whole frames: 1,000,000 bytes at 4 bytes per frame are 250,000 frames. A
// negative answer from the platform becomes the largest count, so an unknown amount does not block
// writing. Without a format the frame size is 0 and is raised to 1 to avoid dividing by zero.
int64_t TWaveDatei::FreeSamplesOnDisk() {
    const int64_t bytes = PlatformFreeBytesAvailable(FWaveDateiDrive);
    if (bytes < 0) return std::numeric_limits<int64_t>::max();
    const int64_t frameSize = std::max<int64_t>(Bytes_per_Sample(), 1);
    return std::max<int64_t>(bytes / frameSize, 0);
}

int64_t TWaveDatei::FileLength() {
    if (!WaveInfos.WaveDateiHandle) return 0;
    return std::max<int64_t>(WaveInfos.WaveDateiHandle->size(), 0);
}

// The data chunk runs to the end of the file: both size fields follow the
// file length. Only on a handle opened for writing.
void TWaveDatei::RewriteSizes() {
    QFile* handle = WaveInfos.WaveDateiHandle.get();
    // ReadWrite contains the WriteOnly bit, so this test lets both writable modes through. On a
    // read-only handle the dirty flags stay as they are.
    if (!handle || !(handle->openMode() & QIODevice::WriteOnly)) return;
    const int64_t length = FileLength();
    // For a new stereo file of 846 bytes with its data at offset 46 this gives a data size of 800
    // and a RIFF size of 838. Clamping keeps both within their 32-bit fields.
    const int64_t dataSize = std::clamp<int64_t>(length - MMCKInfo_data.dwDataOffset, 0, UINT32_MAX);
    const int64_t riffSize = std::clamp<int64_t>(length - 8, 0, UINT32_MAX);
    // A chunk's size field is the last four bytes of its header, directly before its data.
    bool ok = writeUInt32At(*handle, MMCKInfo_data.dwDataOffset - 4, uint32_t(dataSize));
    // The call stands left of "&& ok" so that the RIFF size is written even when the data size
    // failed.
    ok = writeUInt32At(*handle, 4, uint32_t(riffSize)) && ok;
    handle->flush();
    // After a failed write the records stay dirty, so the next count or close tries again.
    if (ok) {
        MMCKInfo_data.cksize = uint32_t(dataSize);
        MMCKInfo_Wave.cksize = uint32_t(riffSize);
        MMCKInfo_data.Dirty = false;
        MMCKInfo_Wave.Dirty = false;
    }
}

// Returns the cached count unless something may have changed it, and the last known count when no
// handle is open. A recount can write to the file, because a dirty data record leads to
// RewriteSizes. That clears the chunk flags but not FFileDirty, so a written document keeps
// counting from the file length.
int64_t TWaveDatei::WaveDateiSamples() {
    if (!WaveInfos.WaveDateiHandle) return FWaveDateiSamples;
    if (!(FFileDirty || FWaveDateiSamples == 0 || MMCKInfo_data.Dirty)) return FWaveDateiSamples;
    std::lock_guard lock(CS_WaveFileAccess);
    // After a write the header may lag behind the file, so the record is marked and the branch
    // below measures the file instead of using cksize.
    if (FFileDirty && FWaveDateiSamples > 0) MMCKInfo_data.Dirty = true;
    int64_t dataSize = MMCKInfo_data.cksize;
    if (MMCKInfo_data.Dirty) {
        dataSize = std::max<int64_t>(FileLength() - MMCKInfo_data.dwDataOffset, 0);
        RewriteSizes();
    }
    const int64_t frameSize = std::max<int64_t>(Bytes_per_Sample(), 1);
    FWaveDateiSamples = std::max<int64_t>(dataSize / frameSize, 0);
    return FWaveDateiSamples;
}

// Counts the whole file including its header, with the same caching conditions as WaveDateiSamples
// but without rewriting the sizes.
int64_t TWaveDatei::WaveDateiBytes() {
    if (!WaveInfos.WaveDateiHandle) return FWaveDateiBytes;
    if (!(FFileDirty || FWaveDateiBytes == 0 || MMCKInfo_data.Dirty)) return FWaveDateiBytes;
    std::lock_guard lock(CS_WaveFileAccess);
    FWaveDateiBytes = FileLength();
    return FWaveDateiBytes;
}

// Multiplies before dividing to keep the fraction of a second: 66150 frames at 44100 per second
// give 1500 ms.
int64_t TWaveDatei::WaveDateiMilliseconds() {
    if (SampleRate() == 0) return 0;
    return WaveDateiSamples() * 1000 / int64_t(SampleRate());
}

// True means only that a RIFF header was read. A damaged or incomplete file also returns true, so
// callers must check the flags and TooLong before using Fmt or Data.
bool WalkWaveRiff(QFile& File, TWaveRiffLayout& L) {
    L = TWaveRiffLayout{};
    L.FileLength = File.size();
    uint8_t head[12];
    if (L.FileLength < 12 || !readExactAt(File, 0, head, 12)) return false;
    if (qFromLittleEndian<uint32_t>(head) != waveFourCC("RIFF")) return false;
    L.Riff.ckid = waveFourCC("RIFF");
    L.Riff.cksize = qFromLittleEndian<uint32_t>(head + 4);
    L.Riff.fccType = qFromLittleEndian<uint32_t>(head + 8);
    L.Riff.dwDataOffset = 8;
    // The RIFF size leaves out the first 8 bytes: a size of 838 ends at byte 846.
    const int64_t riffEnd = 8 + int64_t(L.Riff.cksize);
    // A missing pad byte after an odd last chunk is tolerated.
    L.RiffTooLong = riffEnd > L.FileLength + (L.Riff.cksize & 1);
    const int64_t walkEnd = std::min(riffEnd, L.FileLength);
    int64_t pos = 12;
    // The first chunk follows the 12-byte RIFF header. Fewer than 8 remaining bytes cannot hold a
    // chunk header and end the walk.
    while (pos + 8 <= walkEnd && !L.HaveData) {
        uint8_t chunk[8];
        if (!readExactAt(File, pos, chunk, 8)) {
            L.ReadFailed = true;
            break;
        }
        const uint32_t id = qFromLittleEndian<uint32_t>(chunk);
        const uint32_t size = qFromLittleEndian<uint32_t>(chunk + 4);
        const int64_t dataOffset = pos + 8;
        // The sum is formed in 64 bits; in 32 bits a size near the maximum would wrap and pass
        // this check.
        if (dataOffset + int64_t(size) > L.FileLength) {
            L.TooLong = {id, size, 0, dataOffset, false};
            break;
        }
        if (!L.HaveFmt && id == waveFourCC("fmt ")) {
            if (size < 16) {
                L.FmtTooShort = true;
                break;
            }
            // A 16-byte chunk fills only the first 16 bytes, and ExtraBytes is then set to 0.
            // Longer chunks are read up to 18 bytes and the rest is skipped.
            uint8_t fmt[18] = {};
            if (!readExactAt(File, dataOffset, fmt, std::min<int64_t>(size, 18))) {
                L.ReadFailed = true;
                break;
            }
            TWaveFormatRecord& f = L.Format;
            f.FormatTag = qFromLittleEndian<uint16_t>(fmt);
            f.Channels = qFromLittleEndian<uint16_t>(fmt + 2);
            f.SamplesPerSec = qFromLittleEndian<uint32_t>(fmt + 4);
            f.AvgBytesPerSec = qFromLittleEndian<uint32_t>(fmt + 8);
            f.BlockAlign = qFromLittleEndian<uint16_t>(fmt + 12);
            f.BitsPerSample = qFromLittleEndian<uint16_t>(fmt + 14);
            f.ExtraBytes = size >= 18 ? qFromLittleEndian<uint16_t>(fmt + 16) : 0;
            L.Fmt = {id, size, 0, dataOffset, false};
            L.HaveFmt = true;
        } else if (L.HaveFmt && id == waveFourCC("data")) {
            L.Data = {id, size, 0, dataOffset, false};
            L.HaveData = true;
        }
        // RIFF chunks start at even distances, so an odd size is followed by a pad byte: data at
        // 20 with size 5 puts the next header at 26.
        pos = dataOffset + int64_t(size) + (size & 1);
    }
    return true;
}

// The walk stops at an oversized chunk and stores it in TooLong, not in Data, so that is where the
// claim is found. With a claim of 1000, data at offset 46 and a file of 546 bytes, the text names
// 1000 and 500.
QString WaveDataSizeLie(const QString& FileName) {
    QFile file(FileName);
    TWaveRiffLayout layout;
    if (!file.open(QIODevice::ReadOnly) || !WalkWaveRiff(file, layout)) return {};
    if (!layout.HaveFmt || layout.TooLong.ckid != waveFourCC("data")) return {};
    return QStringLiteral(
               "its data chunk claims %1 bytes, the file holds %2 after the chunk's header (a damaged "
               "file?): played as far as it goes")
        .arg(layout.TooLong.cksize)
        .arg(std::max<int64_t>(layout.FileLength - layout.TooLong.dwDataOffset, 0));
}

// Walks the RIFF chunks of the open handle. A header whose chunks reach past
// the end of the file, a fmt chunk under 16 bytes, a format other than 16-bit
// PCM, no or more than two channels or a frame size that does not fit them
// is refused with FormatRefused set; a missing chunk fails silently.
bool TWaveDatei::OpenRiff(const QString& Name, bool& FormatRefused) {
    FormatRefused = false;
    // The handle stays local until all checks have passed; every early return therefore closes the
    // file again.
    auto handle = std::make_unique<QFile>(Name);
    // ExistingOnly matters for ReadWrite, which would otherwise create an empty file under a
    // missing name.
    const QIODevice::OpenMode mode =
        (FReadOnly ? QIODevice::ReadOnly : QIODevice::ReadWrite) | QIODevice::Unbuffered | QIODevice::ExistingOnly;
    if (!handle->open(mode)) return false;
    MMCKInfo_data = {};
    MMCKInfo_fmt = {};
    MMCKInfo_Wave = {};
    TWaveRiffLayout layout;
    if (!WalkWaveRiff(*handle, layout)) return false;
    MMCKInfo_Wave = layout.Riff;
    if (layout.RiffTooLong) {
        FormatRefused = true;
        return false;
    }
    if (layout.HaveFmt) {
        const TWaveFormatRecord& f = WaveInfos.Format = layout.Format;
        MMCKInfo_fmt = layout.Fmt;
        // Tag 1 is plain PCM, so an extensible header is refused even if its samples are 16-bit.
        // BlockAlign must be 2 for mono or 4 for stereo, because it is the frame size in all
        // position arithmetic.
        if (f.FormatTag != 1 || f.BitsPerSample != 16 || f.Channels < 1 || f.Channels > 2 ||
            f.BlockAlign != f.Channels * 2) {
            FormatRefused = true;
            return false;
        }
    }
    if (layout.TooLong.ckid != 0 || layout.FmtTooShort) {
        FormatRefused = true;
        return false;
    }
    if (layout.ReadFailed || !layout.HaveFmt || !layout.HaveData) return false;
    MMCKInfo_data = layout.Data;
    WaveInfos.WaveDateiHandle = std::move(handle);
    WaveInfos.WaveDataOffset = MMCKInfo_data.dwDataOffset;
    return true;
}

// Does nothing when the same file already has all three streams; if one is missing, everything is
// closed and opened anew. The name is set only after OpenRiff succeeded, so any failure leaves it
// empty.
void TWaveDatei::OpenFiles(const QString& Name) {
    if (WaveInfos.WaveDateiHandle && WaveInfos.WaveDateiStream && WaveInfos.GrafikDateiStream &&
        Name.compare(WaveDateiName(), Qt::CaseInsensitive) == 0)
        return;
    CloseFiles();
    SetDataFileName(QString());
    if (!hasWavExtension(Name)) return;

    std::lock_guard lock(CS_WaveFileAccess);
    bool formatRefused = false;
    if (OpenRiff(Name, formatRefused)) {
        SetDataFileName(Name);
        FWaveDateiDrive = QFileInfo(Name).absolutePath() + QLatin1Char('/');
        FFileDirty = false;
        FWaveDateiBytes = FileLength();
        const int64_t frameSize = std::max<int64_t>(Bytes_per_Sample(), 1);
        // The count comes from the header's data size, so chunks behind the data do not count as
        // frames: 800 bytes at 4 per frame are 200.
        FWaveDateiSamples = int64_t(MMCKInfo_data.cksize) / frameSize;
        // A second QFile has its own file position, so waveform reads do not move that of the main
        // handle.
        auto stream = std::make_unique<QFile>(Name);
        if (stream->open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            WaveInfos.WaveDateiStream = std::move(stream);
        } else {
            // Without the read stream the whole open is undone, so the document is not left half
            // open.
            CloseFiles();
            SetDataFileName(QString());
        }
    } else if (formatRefused) {
        waveDateiLog(QStringLiteral("Wave-file [") + Name + QStringLiteral("] refused: ") +
                     QString::fromLatin1(cWaveFormatErrorText));
        CallOr(WindowLayerServices().MessageBox, int(mrOk), QString::fromLatin1(cWaveFormatErrorText),
               QString::fromLatin1(cWaveFormatErrorCaption), MB_OK | MB_ICONHAND, MessageBoxTimeOutMS);
    }
    if (WaveInfos.WaveDateiHandle && WaveInfos.WaveDateiStream) OpenGrafikDatei();
    OpenTempGrafikFiles(true);
}

void TWaveDatei::ReOpenFiles() {
    // A copy is needed because CloseFiles empties the document's name.
    const QString name = WaveDateiName();
    CloseFiles();
    if (!name.isEmpty()) OpenFiles(name);
}

// Writes pending sizes, drops the streams and empties the name. Callers that want to reopen must
// save the name first.
void TWaveDatei::CloseFiles() {
    {
        std::lock_guard lock(CS_WaveFileAccess);
        bool rewritten = false;
        if (WaveInfos.WaveDateiHandle) {
            // The sizes have to be written before the handle closes, as RewriteSizes works on the
            // open handle. A count of 0 is treated like a dirty file.
            if (FFileDirty || FWaveDateiSamples == 0 || MMCKInfo_data.Dirty) {
                MMCKInfo_data.Dirty = true;
                if (WaveInfos.WaveDateiHandle->openMode() & QIODevice::WriteOnly) {
                    RewriteSizes();
                    rewritten = true;
                }
            }
            WaveInfos.WaveDateiHandle->close();
            WaveInfos.WaveDateiHandle.reset();
        }
        {
            std::lock_guard graphic(CS_GraphicFileAccess);
            WaveInfos.GrafikDateiStream.reset();
            WaveInfos.WaveDateiStream.reset();
        }
        // The side file stays as new as the WAV whose sizes were just written.
        if (rewritten) TouchGrafikDatei();
    }
    CloseTempGrafikFiles();
    SetDataFileName(QString());
}

// The current document is closed first, so it stays closed if creation fails. True reports that
// the file was written; whether it also opened shows in IsOpen.
bool TWaveDatei::CreateWaveDatei(const QString& DName, int Spuren, int ASampleRate, bool DeleteOldFile) {
    CloseFiles();
    SetDataFileName(QString());
    if (!hasWavExtension(DName)) return false;
    if (!DeleteOldFile && QFileInfo::exists(DName)) return false;
    // The settings callback fills in both parameters. It is reachable only if the owning list is a
    // TGlobalWaveDateiManager; otherwise creation with 0 channels fails.
    if (Spuren == 0) {
        auto* manager = dynamic_cast<TGlobalWaveDateiManager*>(ParentFileList());
        if (!manager || !manager->AskNewWaveSettings || !manager->AskNewWaveSettings(Spuren, ASampleRate)) return false;
    }
    if (Spuren != 1 && Spuren != 2) return false;
    if (ASampleRate <= 0) return false;
    {
        std::lock_guard lock(CS_WaveFileAccess);
        QFile file(DName);
        if (!file.open(QIODevice::ReadWrite | QIODevice::Truncate)) return false;
        const int64_t frameSize = int64_t(Spuren) * 2;
        const int64_t dataBytes = cWaveNewFileFrames * frameSize;
        // The file is built in memory as zeros, which are silence in signed 16-bit PCM: 46 + 200 *
        // 4 = 846 bytes for stereo, 446 for mono.
        QByteArray bytes(int(cWaveNewFileHeaderBytes + dataBytes), '\0');
        auto* p = reinterpret_cast<uint8_t*>(bytes.data());
        std::memcpy(p, "RIFF", 4);
        qToLittleEndian<uint32_t>(uint32_t(bytes.size() - 8), p + 4);
        std::memcpy(p + 8, "WAVEfmt ", 8);
        // An 18-byte fmt chunk includes the extra-size field, set to 0 below. Its data starts at
        // 20, so the data chunk's header is at 38 and the frames at 46, matching
        // cWaveNewFileHeaderBytes.
        qToLittleEndian<uint32_t>(18, p + 16);
        qToLittleEndian<uint16_t>(1, p + 20);
        qToLittleEndian<uint16_t>(uint16_t(Spuren), p + 22);
        qToLittleEndian<uint32_t>(uint32_t(ASampleRate), p + 24);
        // Bytes per second, for example 44100 * 4 = 176400 for stereo.
        qToLittleEndian<uint32_t>(uint32_t(int64_t(ASampleRate) * frameSize), p + 28);
        qToLittleEndian<uint16_t>(uint16_t(frameSize), p + 32);
        qToLittleEndian<uint16_t>(16, p + 34);
        qToLittleEndian<uint16_t>(0, p + 36);
        std::memcpy(p + 38, "data", 4);
        qToLittleEndian<uint32_t>(uint32_t(dataBytes), p + 42);
        const bool ok = file.write(bytes) == bytes.size() && file.flush();
        file.close();
        // A partly written file is removed, so that no truncated WAV remains under this name.
        if (!ok) {
            QFile::remove(DName);
            return false;
        }
        // A side file of an earlier file of this name no longer fits.
        QFile::remove(WaveSideFileName(DName));
    }
    OpenFiles(DName);
    return true;
}

// Reads in pieces of at most 64 KiB. A read error discards the whole result and returns 0, while
// an early end of file returns the whole frames read so far.
int64_t TWaveDatei::ReadSamples(int64_t StartSample, int64_t AnzSamples, void* WaveData, int64_t DataSize) {
    std::lock_guard lock(CS_WaveFileAccess);
    QFile* handle = WaveInfos.WaveDateiHandle.get();
    if (!handle || !WaveData || StartSample < 0 || AnzSamples <= 0 || DataSize <= 0) return 0;
    const int64_t frameSize = Bytes_per_Sample();
    if (frameSize <= 0) return 0;
    // Nothing past the data chunk.
    const int64_t available = WaveDateiSamples() - StartSample;
    if (available <= 0) return 0;
    // The smallest of request, remaining frames and buffer capacity wins: 1000 frames from
    // position 150 of a 200-frame file become 50.
    const int64_t wanted = std::min({AnzSamples, available, DataSize / frameSize}) * frameSize;
    if (!handle->seek(WaveInfos.WaveDataOffset + StartSample * frameSize)) return 0;
    int64_t done = 0;
    auto* out = static_cast<char*>(WaveData);
    while (done < wanted) {
        const int64_t piece = std::min<int64_t>(wanted - done, 65536);
        const int64_t got = handle->read(out + done, piece);
        if (got < 0) return 0;
        if (got == 0) break;
        done += got;
    }
    return done / frameSize;
}

// Documents start read-only, and the first write reopens the file for writing. That reopen
// replaces all streams, so a QFile pointer taken before it is no longer valid.
int64_t TWaveDatei::WriteSamples(int64_t StartSample, int64_t AnzSamples, const void* WaveData, int64_t DataSize) {
    if (FReadOnly) {
        // The failed open empties the name: the read-only open takes it from
        // here, so a write-protected file stays open.
        const QString name = WaveDateiName();
        FReadOnly = false;
        ReOpenFiles();
        if (!WaveInfos.WaveDateiHandle) {
            FReadOnly = true;
            if (!name.isEmpty()) OpenFiles(name);
            return 0;
        }
    }
    if (!WaveInfos.WaveDateiHandle || !WaveData || StartSample < 0) return 0;
    const int64_t frameSize = Bytes_per_Sample();
    if (frameSize <= 0) return 0;
    // The buffer size limits the count, and a trailing part of a frame is dropped.
    const int64_t frames = std::min(AnzSamples, DataSize / frameSize);
    if (frames <= 0) return 0;
    int64_t written = 0;
    {
        std::lock_guard lock(CS_WaveFileAccess);
        const int64_t end = WaveInfos.WaveDataOffset + (StartSample + frames) * frameSize;
        if (end > cWaveMaxFileBytes) {
            waveDateiLog(QStringLiteral("Wave-file [") + WaveDateiName() +
                         QStringLiteral("]: write refused, the file would pass the 4 GiB limit of its header"));
            return 0;
        }
        // Only frames beyond the present end need space: 100 frames at position 150 of a 200-frame
        // file need 50. Pure overwriting gives zero or less and passes.
        if (FreeSamplesOnDisk() < StartSample + frames - WaveDateiSamples()) return 0;
        QFile* handle = WaveInfos.WaveDateiHandle.get();
        if (!handle->seek(WaveInfos.WaveDataOffset + StartSample * frameSize)) return 0;
        const int64_t bytes = handle->write(static_cast<const char*>(WaveData), frames * frameSize);
        handle->flush();
        written = std::max<int64_t>(bytes, 0) / frameSize;
        // The flags are set even after a short write, since the file may have grown anyway. The
        // header is corrected later, from the actual file length.
        FFileDirty = true;
        MMCKInfo_data.Dirty = true;
        MMCKInfo_Wave.Dirty = true;
    }
    // Peaks are updated for the frames that reached the file, not for those requested.
    if (written > 0 && WaveInfos.GrafikDateiStream)
        UpdateGrafikRecords(StartSample, written, static_cast<const uint8_t*>(WaveData));
    return written;
}

// Opens the other file as a local document, which its destructor closes on return. The name
// comparison detects a failed open, as the name is then empty.
bool TWaveDatei::HasSameWaveFormat(const QString& AWaveDateiName) {
    TWaveDatei other(GlobalWaveDateiManager);
    other.OpenFiles(AWaveDateiName);
    if (other.WaveDateiName() != AWaveDateiName) return false;
    return other.Channels() == Channels() && other.SampleRate() == SampleRate() &&
           other.Bytes_per_Sample() == Bytes_per_Sample();
}

// Mono leaves R untouched, so the caller must initialise it. Samples are widened to int before abs
// because -32768 becomes 32768, which int16_t cannot hold. The channel layout is taken from this
// document, so the data must have the same one.
void TWaveDatei::ScanMaxLR(int& L, int& R, const void* WaveData, int64_t WaveDataBytes) const {
    const auto* samples = static_cast<const int16_t*>(WaveData);
    const int64_t count = WaveDataBytes / 2;
    L = 0;
    if (IsStereo()) {
        R = 0;
        for (int64_t i = 0; i + 1 < count; i += 2) {
            L = std::max(L, std::abs(int(samples[i])));
            R = std::max(R, std::abs(int(samples[i + 1])));
        }
    } else {
        for (int64_t i = 0; i < count; ++i) L = std::max(L, std::abs(int(samples[i])));
    }
}

// ---------------------------------------------------------------------------
// TGlobalWaveDateiManager
// ---------------------------------------------------------------------------

bool TGlobalWaveDateiManager::HandlesFile(const QString& FileName) { return hasWavExtension(FileName); }

// Each pass makes sure the file exists, looks for an open document, then opens a new one. Only a
// file chosen after a failed open starts another pass, which checks the new name from the
// beginning.
TWaveDatei* TGlobalWaveDateiManager::Get_WaveDatei(QString& DateiName, int Spuren, int SampleRate, bool ExactPath) {
    for (;;) {
        if (!QFileInfo(DateiName).isFile()) {
            bool found = false;
            // The search receives DateiName itself and may replace it, so the code below works
            // with the found path.
            if (!ExactPath && GlobalSearchPathManager)
                found = GlobalSearchPathManager->SearchFile(DateiName, true, false, false, true);
            if (!found) {
                waveDateiLog(QStringLiteral("Wave-file [") + DateiName + QStringLiteral("] not found."));
                if (Spuren == 1 || Spuren == 2) {
                    // The helper only puts the file on disk and is destroyed before the list is
                    // searched, so the lookup cannot return it. Its result is not needed here: if
                    // creation failed, the open below fails too and null is returned.
                    TWaveDatei creator(this);
                    creator.CreateWaveDatei(DateiName, Spuren, SampleRate, false);
                } else if (Spuren == 0) {
                    if (!FileNotFoundDialog || !FileNotFoundDialog(DateiName, !ExactPath)) return nullptr;
                } else {
                    return nullptr;
                }
            }
        }
        // An open document is reused, so one file does not get two documents with separate cached
        // counts and dirty flags.
        for (int i = 0; i < WaveDateiCount(); ++i)
            if (TWaveDatei* doc = GetWaveDatei(i);
                doc && doc->WaveDateiName().compare(DateiName, Qt::CaseInsensitive) == 0)
                return doc;
        if (Spuren == -1) return nullptr;

        TWaveDatei* doc = nullptr;
        if (OpenEditorDocument) {
            doc = OpenEditorDocument(DateiName);
        } else {
            // Without an editor window the document joins this list.
            doc = new TWaveDatei(this);
            doc->OpenFiles(DateiName);
            if (doc->WaveDateiName().isEmpty()) {
                delete doc;
                doc = nullptr;
            }
        }
        // With a fixed channel count a failure is returned as null at once; only Spuren 0 goes on
        // to ask the user.
        if (doc || Spuren > 0) return doc;
        waveDateiLog(QStringLiteral("Wave-file [") + DateiName +
                     QStringLiteral("] could not be found/created/opened -> Please select another path or file (or "
                                    "cancel)..."));
        const int answer =
            CallOr(WindowLayerServices().MessageBox, int(mrYes),
                   QStringLiteral("Wave-file [") + DateiName + QStringLiteral("] could not be found/created/opened..."),
                   QStringLiteral("Cancel ??"), MB_YESNO, MessageBoxTimeOutMS);
        // The question is whether to cancel, so No means carry on and any other answer ends the
        // call.
        if (answer != mrNo) return nullptr;
        if (!FileNotFoundDialog || !FileNotFoundDialog(DateiName, !ExactPath)) return nullptr;
    }
}

void WaveDatei_Manager_UnitInitialization() {
    const QString defaultPath = Path_Configuration + QStringLiteral("Wave_Clipboard.WAV");
    QString path =
        GlobalIni_ReadString(QStringLiteral("Global Settings"), QStringLiteral("Wave_ClipboardPath"), defaultPath);
    // Only the folder is checked, because the clipboard file itself need not exist yet.
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) path = defaultPath;
    GlobalIni_WriteString(QStringLiteral("Global Settings"), QStringLiteral("Wave_ClipboardPath"), path);
    WaveClipboardPath = path;
}

void WaveDatei_Manager_UnitFinalization() { WaveClipboardPath.clear(); }
