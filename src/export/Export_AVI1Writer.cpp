/*
 * Builds an AVI 1.0 file in one pass and patches its sizes and counts at the end. The order of
 * calls is Open, AddVideoStream and then AddAudioStream (either may be left out), frames and
 * blocks in any mix, then Close. The first chunk fixes the stream layout by writing preliminary
 * headers; WriteChunk then appends data and notes an index entry for it. Close appends the index,
 * patches the sizes, rewrites the headers and renames the ".part" file. Failures leave through
 * CheckAVIError as exceptions, and Abandon or the destructor deletes a file that is still open.
 */
#include "export/Export_AVI1Writer.h"

#include <QByteArray>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Codes of the AVI file functions the messages carry.
constexpr int64_t cAVIErrFileOpen = int64_t(0x8004406Du);
constexpr int64_t cAVIErrFileWrite = int64_t(0x80044074u);
constexpr int64_t cAVIErrBadParam = int64_t(0x80044066u);
constexpr int64_t cAVIErrUnsupported = int64_t(0x80044065u);

constexpr uint32_t cAVIF_HasIndex = 0x10;
constexpr uint32_t cAVIF_IsInterleaved = 0x100;
constexpr uint32_t cAVIIF_KeyFrame = 0x10;

// Packs the first character into the lowest byte, so that u32, which writes the low byte first,
// puts the four characters into the file in reading order.
constexpr uint32_t fourCC(const char* C) {
    return uint32_t(uint8_t(C[0])) | (uint32_t(uint8_t(C[1])) << 8) | (uint32_t(uint8_t(C[2])) << 16) |
           (uint32_t(uint8_t(C[3])) << 24);
}

// Collects bytes in memory with numbers low byte first, whatever the host's order. Nested chunks
// are built inside out: a finished body is handed to chunk or list, which can then put its size in
// front.
class TBytes {
public:
    void u32(uint32_t V) {
        for (int i = 0; i < 4; ++i) FData.append(char((V >> (8 * i)) & 0xFF));
    }
    void u16(uint16_t V) {
        FData.append(char(V & 0xFF));
        FData.append(char(V >> 8));
    }
    void fcc(const char* C) { FData.append(C, 4); }
    void bytes(const QByteArray& B) { FData.append(B); }
    // A chunk of Id around Body, padded to an even size.
    void chunk(const char* Id, const QByteArray& Body) {
        fcc(Id);
        u32(uint32_t(Body.size()));
        FData.append(Body);
        // The size field keeps the unpadded length: a body of 11 bytes is stored as size 11
        // followed by 12 bytes.
        if (Body.size() % 2) FData.append('\0');
    }
    void list(const char* Type, const QByteArray& Body) {
        fcc("LIST");
        // A list's size counts its four type characters as well as the body. No padding is needed
        // here, because the bodies passed in consist of chunks and lists of even length.
        u32(uint32_t(Body.size() + 4));
        fcc(Type);
        FData.append(Body);
    }
    const QByteArray& data() const { return FData; }

private:
    QByteArray FData;
};

// Length is counted in units of Scale/Rate seconds: frames for video, sample frames for audio. The
// field order is the file layout and must not change.
QByteArray streamHeader(const char* Type, uint32_t Scale, uint32_t Rate, uint32_t Length, uint32_t BufferSize,
                        uint32_t Quality, uint32_t SampleSize, int Width, int Height) {
    TBytes b;
    b.fcc(Type);
    b.u32(0);  // handler
    b.u32(0);  // flags
    b.u16(0);  // priority
    b.u16(0);  // language
    b.u32(0);  // initial frames
    b.u32(Scale);
    b.u32(Rate);
    b.u32(0);  // start
    b.u32(Length);
    b.u32(BufferSize);
    b.u32(Quality);
    b.u32(SampleSize);
    b.u16(0);
    b.u16(0);
    b.u16(uint16_t(Width));
    b.u16(uint16_t(Height));
    return b.data();
}

// The name is stored with its terminating zero, hence the + 1.
QByteArray nameChunkBody(const char* Name) { return QByteArray(Name, int(std::strlen(Name)) + 1); }

}  // namespace

// The code is shown as a signed 32-bit decimal and as unsigned hex: 0x80044065 gives "-2147205019
// (0x80044065)" after the text.
QString AVIErrorText(int64_t Code, const QString& Text) {
    const int32_t Signed = int32_t(uint32_t(Code));
    const QString Hex = QString::number(uint32_t(Code), 16).toUpper();
    if (Text.isEmpty()) return QStringLiteral("AVI error: %1 (0x%2)").arg(Signed).arg(Hex);
    return QStringLiteral("%1 %2 (0x%3)").arg(Text).arg(Signed).arg(Hex);
}

// Does not return for a code other than 0, so the checks in this file need no return after calling
// it.
void CheckAVIError(int64_t Code, const QString& Text) {
    if (Code != 0) throw EAVIError(AVIErrorText(Code, Text));
}

// The sign of Height is ignored. Dest receives the rows without gaps and must hold |Height| *
// RowBytes bytes; with three rows, source row 2 lands first, then 1, then 0.
void CopyFrameRowsBottomUp(const uint8_t* Bits, int64_t Pitch, int Height, int64_t RowBytes, uint8_t* Dest) {
    const int Rows = std::abs(Height);
    for (int c = 0; c < Rows; ++c)
        std::memcpy(Dest + c * RowBytes, Bits + int64_t(Rows - 1 - c) * Pitch, size_t(RowBytes));
}

TAVI1Writer::~TAVI1Writer() { Abandon(); }

void TAVI1Writer::Open(const QString& FileName) {
    Abandon();
    FFileName = FileName;
    // The data grows under the ".part" name; a file already standing under the final name stays
    // untouched until Close.
    FFile.setFileName(FileName + QStringLiteral(".part"));
    if (FileName.isEmpty() || !FFile.open(QIODevice::ReadWrite | QIODevice::Truncate))
        CheckAVIError(cAVIErrFileOpen, QStringLiteral("AVIFileOpen failed"));
    FOpen = true;
    FHeadersWritten = false;
    FVideo = FAudio = false;
    FIndex.clear();
    FFrames = FAudioBlocks = FAudioBytes = 0;
    FMaxVideoChunk = FMaxAudioChunk = 0;
}

void TAVI1Writer::AddVideoStream(int Width, int Height, int BytesPerPixel, double Fps) {
    // Video has to be added before audio, because its chunks always carry stream number 0.
    if (!FOpen || FHeadersWritten || FVideo || FAudio)
        CheckAVIError(cAVIErrBadParam, QStringLiteral("AVIFileCreateStream failed"));
    // The size limits keep the image size within its 32-bit fields: 32767 x 32767 at 4 bytes is
    // 4294705156. Writing !(Fps > 0) also turns away NaN.
    if (Width <= 0 || Height <= 0 || Width > 32767 || Height > 32767 || (BytesPerPixel != 3 && BytesPerPixel != 4) ||
        !(Fps > 0))
        CheckAVIError(cAVIErrBadParam, QStringLiteral("AVIStreamSetFormat failed"));
    FWidth = Width;
    FHeight = Height;
    FBytesPerPixel = BytesPerPixel;
    // DIB rows are padded to whole 32-bit words.
    FRowBytes = (int64_t(Width) * BytesPerPixel + 3) / 4 * 4;
    FFps = Fps;
    FFrameBuffer.assign(size_t(ImageSize()), 0);
    FVideo = true;
}

void TAVI1Writer::AddAudioStream(const TAVI1PcmFormat& Format, uint32_t BufferBytes) {
    if (!FOpen || FHeadersWritten || FAudio)
        CheckAVIError(cAVIErrBadParam, QStringLiteral("AVIFileCreateStream failed"));
    if (Format.Channels == 0 || Format.SamplesPerSec == 0 ||
        (Format.BitsPerSample != 8 && Format.BitsPerSample != 16 && Format.BitsPerSample != 24 &&
         Format.BitsPerSample != 32))
        CheckAVIError(cAVIErrUnsupported, QStringLiteral("AVIStreamSetFormat failed"));
    FAudioFormat = Format;
    FAudioBufferBytes = BufferBytes;
    FAudio = true;
}

// Two decimal digits of the stream number and the two letters of Kind: stream 1 with "wb" gives
// "01wb".
uint32_t TAVI1Writer::StreamChunkId(int Stream, const char* Kind) const {
    const char Id[4] = {char('0' + Stream / 10), char('0' + Stream % 10), Kind[0], Kind[1]};
    return fourCC(Id);
}

// Runs twice: before the first chunk with the counts so far, and from Close with the final ones.
// Both runs must produce the same number of bytes, or the second would overwrite the start of
// "movi". That holds because the fields have fixed widths and no stream can be added once
// FHeadersWritten is set.
void TAVI1Writer::WriteHeaders() {
    const int Streams = int(FVideo) + int(FAudio);
    const uint32_t ImageBytes = uint32_t(ImageSize());
    TBytes hdrl;
    {
        TBytes avih;
        // Microseconds per frame: 25 frames a second give 40000.
        avih.u32(FVideo ? uint32_t(std::llround(1000000.0 / FFps)) : 0);
        // The data rate is computed as double and capped, so that large frames at a high rate
        // cannot overflow the 32-bit field.
        avih.u32(uint32_t(std::min<double>(
            4294967295.0, (FVideo ? double(ImageBytes) * FFps : 0.0) + (FAudio ? FAudioFormat.AvgBytesPerSec() : 0))));
        avih.u32(0);
        avih.u32(cAVIF_HasIndex | cAVIF_IsInterleaved);
        avih.u32(uint32_t(FVideo ? FFrames : FAudioBlocks));
        avih.u32(0);
        avih.u32(uint32_t(Streams));
        // The largest chunk plus its 8 bytes of id and size.
        avih.u32(std::max(FMaxVideoChunk, FMaxAudioChunk) + 8);
        avih.u32(uint32_t(FWidth));
        avih.u32(uint32_t(FHeight));
        for (int i = 0; i < 4; ++i) avih.u32(0);
        hdrl.chunk("avih", avih.data());
    }
    if (FVideo) {
        TBytes strl, bih;
        // The rate is stored as hundredths over 100, so 29.97 becomes 2997/100 and fractions
        // beyond two decimals are rounded.
        strl.chunk("strh", streamHeader("vids", 100, uint32_t(std::llround(FFps * 100)), uint32_t(FFrames), ImageBytes,
                                        0, 0, FWidth, FHeight));
        bih.u32(40);
        bih.u32(uint32_t(FWidth));
        bih.u32(uint32_t(FHeight));  // positive: rows bottom-up
        bih.u16(1);
        bih.u16(uint16_t(FBytesPerPixel * 8));
        bih.u32(0);  // BI_RGB
        bih.u32(ImageBytes);
        for (int i = 0; i < 4; ++i) bih.u32(0);
        strl.chunk("strf", bih.data());
        strl.chunk("strn", nameChunkBody("Video data"));
        hdrl.list("strl", strl.data());
    }
    if (FAudio) {
        TBytes strl, wfx;
        const uint16_t Align = FAudioFormat.BlockAlign();
        strl.chunk("strh", streamHeader("auds", Align, FAudioFormat.AvgBytesPerSec(), uint32_t(FAudioBytes / Align),
                                        FAudioBufferBytes, 0xFFFFFFFFu, Align, 0, 0));
        wfx.u16(1);  // PCM
        wfx.u16(FAudioFormat.Channels);
        wfx.u32(FAudioFormat.SamplesPerSec);
        wfx.u32(FAudioFormat.AvgBytesPerSec());
        wfx.u16(Align);
        wfx.u16(FAudioFormat.BitsPerSample);
        wfx.u16(0);  // cbSize
        strl.chunk("strf", wfx.data());
        strl.chunk("strn", nameChunkBody("Audio data"));
        hdrl.list("strl", strl.data());
    }
    TBytes head;
    head.list("hdrl", hdrl.data());
    WriteAt(12, head.data());
    // With both streams the header list takes 342 bytes, which puts the "movi" list at 354.
    FHeaderListPosition = 12 + head.data().size();
}

void TAVI1Writer::WriteAt(int64_t Position, const QByteArray& Data) {
    if (!FFile.seek(Position) || FFile.write(Data) != Data.size())
        CheckAVIError(cAVIErrFileWrite, QStringLiteral("AVIFileWrite failed"));
}

void TAVI1Writer::BeginMovi() {
    if (FHeadersWritten) return;
    // RIFF header, the header list (rewritten with the counts at the end;
    // its size does not change) and the "movi" list.
    TBytes riff;
    riff.fcc("RIFF");
    // Placeholder; Close writes the real size at position 4.
    riff.u32(0);
    riff.fcc("AVI ");
    WriteAt(0, riff.data());
    WriteHeaders();
    TBytes movi;
    movi.fcc("LIST");
    // Covers just the type "movi" for now; Close replaces it.
    movi.u32(4);
    movi.fcc("movi");
    WriteAt(FHeaderListPosition, movi.data());
    FMoviStart = FHeaderListPosition + 8;
    FHeadersWritten = true;
}

void TAVI1Writer::WriteChunk(uint32_t Id, const uint8_t* Data, int64_t Bytes) {
    // Must come before the file size is read, since the first call writes the headers that the
    // chunk has to follow.
    BeginMovi();
    const int64_t Padded = Bytes + (Bytes % 2);
    // What the index will add at the end.
    const int64_t IndexBytes = 8 + int64_t(FIndex.size() + 1) * 16;
    // Checked before a byte is written, so a refused chunk leaves the file as it was, with room
    // for the index of the chunks already in it. The limit also keeps offsets and sizes within 32
    // bits.
    if (FFile.size() + 8 + Padded + IndexBytes > cMaxFileSize)
        CheckAVIError(cAVIErrFileWrite, QStringLiteral("AVIStreamWrite failed: the file would exceed 2 GB,"));
    const int64_t At = FFile.size();
    QByteArray head;
    head.resize(8);
    std::memcpy(head.data(), &Id, 4);
    const uint32_t Size = uint32_t(Bytes);
    std::memcpy(head.data() + 4, &Size, 4);
    WriteAt(At, head);
    if (Bytes > 0 && FFile.write(reinterpret_cast<const char*>(Data), Bytes) != Bytes)
        CheckAVIError(cAVIErrFileWrite, QStringLiteral("AVIFileWrite failed"));
    if (Padded != Bytes && FFile.write("\0", 1) != 1)
        CheckAVIError(cAVIErrFileWrite, QStringLiteral("AVIFileWrite failed"));
    // Offsets count from the "movi" type, so the first chunk has offset 4. Uncompressed frames and
    // PCM blocks depend on no earlier chunk, hence the key frame flag on each entry.
    FIndex.push_back({Id, cAVIIF_KeyFrame, uint32_t(At - FMoviStart), Size});
}

int64_t TAVI1Writer::WriteVideoFrame(const uint8_t* Bits, int64_t Pitch) {
    if (!FOpen || !FVideo || !Bits || Pitch < int64_t(FWidth) * FBytesPerPixel)
        CheckAVIError(cAVIErrBadParam, QStringLiteral("AVIStreamWrite video failed"));
    const int64_t Row = int64_t(FWidth) * FBytesPerPixel;
    // True for 4 bytes per pixel, or when the width is a multiple of 4. Otherwise, for example
    // with 5 pixels of 3 bytes, 15 bytes are copied into rows 16 apart.
    if (Row == FRowBytes) {
        CopyFrameRowsBottomUp(Bits, Pitch, FHeight, Row, FFrameBuffer.data());
    } else {
        // Rows padded to whole 32-bit words (the padding stays zero).
        for (int c = 0; c < FHeight; ++c)
            std::memcpy(FFrameBuffer.data() + c * FRowBytes, Bits + int64_t(FHeight - 1 - c) * Pitch, size_t(Row));
    }
    WriteChunk(StreamChunkId(0, "db"), FFrameBuffer.data(), ImageSize());
    FMaxVideoChunk = std::max(FMaxVideoChunk, uint32_t(ImageSize()));
    ++FFrames;
    return ImageSize();
}

int64_t TAVI1Writer::WriteAudioBlock(const uint8_t* Data, int64_t Bytes) {
    if (!FOpen || !FAudio || (Bytes > 0 && !Data) || Bytes < 0 || Bytes > 0x7FFFFFFF)
        CheckAVIError(cAVIErrBadParam, QStringLiteral("AVIStreamWrite audio failed"));
    // Whole sample frames only.
    Bytes -= Bytes % FAudioFormat.BlockAlign();
    WriteChunk(StreamChunkId(FVideo ? 1 : 0, "wb"), Data, Bytes);
    FMaxAudioChunk = std::max(FMaxAudioChunk, uint32_t(Bytes));
    FAudioBytes += Bytes;
    ++FAudioBlocks;
    return Bytes;
}

void TAVI1Writer::Close() {
    if (!FOpen) return;
    // Gives a file without a single frame or block its headers too.
    BeginMovi();
    // Taken before the index is appended, because the "movi" size must not include it.
    const int64_t MoviEnd = FFile.size();
    // The index.
    TBytes b;
    b.fcc("idx1");
    b.u32(uint32_t(FIndex.size() * 16));
    for (const TIndexEntry& E : FIndex) {
        b.u32(E.ChunkId);
        b.u32(E.Flags);
        b.u32(E.Offset);
        b.u32(E.Size);
    }
    WriteAt(MoviEnd, b.data());
    // The sizes and counts.
    TBytes moviSize, riffSize;
    moviSize.u32(uint32_t(MoviEnd - FMoviStart));
    WriteAt(FMoviStart - 4, moviSize.data());
    // The RIFF size leaves out its own id and size field, 8 bytes, and is taken after the index so
    // that it includes it.
    riffSize.u32(uint32_t(FFile.size() - 8));
    WriteAt(4, riffSize.data());
    WriteHeaders();
    if (!FFile.flush()) CheckAVIError(cAVIErrFileWrite, QStringLiteral("AVIFileWrite failed"));
    FFile.close();
    // From here Abandon does nothing, so if removing the old file or renaming fails, the completed
    // data stays under the ".part" name. A failure further up leaves the writer open, and Abandon
    // then deletes the file.
    FOpen = false;
    if (QFileInfo::exists(FFileName) && !QFile::remove(FFileName))
        CheckAVIError(cAVIErrFileWrite, QStringLiteral("AVIFileRelease failed"));
    if (!QFile::rename(FFile.fileName(), FFileName))
        CheckAVIError(cAVIErrFileWrite, QStringLiteral("AVIFileRelease failed"));
}

// Does nothing after a successful Close, so the destructor and Open can call it in any state.
void TAVI1Writer::Abandon() {
    if (!FOpen) return;
    FFile.close();
    FFile.remove();
    FOpen = false;
}
