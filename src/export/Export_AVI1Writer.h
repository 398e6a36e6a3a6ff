#pragma once
// The AVI (1.0) file of the legacy export: one RIFF "AVI " chunk of at most
// 2 GB with an optional video stream of uncompressed RGB frames (rows stored
// bottom-up) and an optional PCM audio stream, interleaved in "movi" as the
// export cycle delivers them, and an "idx1" index. The stream and main
// headers are patched with the final counts when the file is closed; until
// then the file is written under a temporary name, so a run that stops
// leaves no file that looks finished.
//
// Main thread only (the export engine's cycle).

#include <QFile>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

// Every failure of the writer.
class EAVIError : public std::runtime_error {
public:
    explicit EAVIError(const QString& Message) : std::runtime_error(Message.toStdString()) {}
    QString Message() const { return QString::fromStdString(what()); }
};

// Nothing for Code 0; otherwise raises EAVIError with Text, the decimal code
// and "(0x<hex>)", or "AVI error: <code> (0x<hex>)" without a text.
void CheckAVIError(int64_t Code, const QString& Text);
QString AVIErrorText(int64_t Code, const QString& Text);

// Copies Height rows of RowBytes from Bits (Pitch bytes apart) into Dest,
// the last row first.
void CopyFrameRowsBottomUp(const uint8_t* Bits, int64_t Pitch, int Height, int64_t RowBytes, uint8_t* Dest);

struct TAVI1PcmFormat {
    uint16_t Channels = 2;
    uint32_t SamplesPerSec = 48000;
    uint16_t BitsPerSample = 16;
    uint16_t BlockAlign() const { return uint16_t(Channels * ((BitsPerSample + 7) / 8)); }
    uint32_t AvgBytesPerSec() const { return SamplesPerSec * BlockAlign(); }
};

class TAVI1Writer {
public:
    // The largest file (the RIFF sizes are 32-bit, AVI 1.0 players read
    // 2 GB).
    static constexpr int64_t cMaxFileSize = int64_t(2) * 1024 * 1024 * 1024;

    TAVI1Writer() = default;
    ~TAVI1Writer();
    TAVI1Writer(const TAVI1Writer&) = delete;
    TAVI1Writer& operator=(const TAVI1Writer&) = delete;

    // Each raises EAVIError with the call's message.
    void Open(const QString& FileName);
    // Before the first frame or block: a video stream of Width x Height at
    // BytesPerPixel (3 or 4) and Fps; an audio stream of Format whose
    // suggested buffer is BufferBytes.
    void AddVideoStream(int Width, int Height, int BytesPerPixel, double Fps);
    void AddAudioStream(const TAVI1PcmFormat& Format, uint32_t BufferBytes);
    // One frame, top row first, Pitch bytes a row: stored bottom-up. Answers
    // the bytes written.
    int64_t WriteVideoFrame(const uint8_t* Bits, int64_t Pitch);
    // One block of PCM bytes in the audio format. Answers the bytes written.
    int64_t WriteAudioBlock(const uint8_t* Data, int64_t Bytes);
    // Writes the index and the final headers and gives the file its name.
    void Close();
    // Drops the unfinished file (a stopped or failed run).
    void Abandon();

    bool HasVideo() const { return FVideo; }
    bool HasAudio() const { return FAudio; }
    int64_t ImageSize() const { return int64_t(FRowBytes) * FHeight; }
    int64_t FramesWritten() const { return FFrames; }
    int64_t AudioBlocksWritten() const { return FAudioBlocks; }

private:
    struct TIndexEntry {
        uint32_t ChunkId;
        uint32_t Flags;
        uint32_t Offset;
        uint32_t Size;
    };
    void WriteHeaders();
    void BeginMovi();
    void WriteChunk(uint32_t Id, const uint8_t* Data, int64_t Bytes);
    void WriteAt(int64_t Position, const QByteArray& Data);
    uint32_t StreamChunkId(int Stream, const char* Kind) const;

    QString FFileName;
    QFile FFile;
    bool FOpen = false;
    bool FHeadersWritten = false;
    bool FVideo = false;
    bool FAudio = false;
    int FWidth = 0, FHeight = 0, FBytesPerPixel = 0;
    int64_t FRowBytes = 0;
    double FFps = 25;
    TAVI1PcmFormat FAudioFormat;
    uint32_t FAudioBufferBytes = 0;
    std::vector<uint8_t> FFrameBuffer;
    std::vector<TIndexEntry> FIndex;
    int64_t FMoviStart = 0;  // position of the "movi" list type
    int64_t FHeaderListPosition = 0;
    int64_t FFrames = 0;
    int64_t FAudioBlocks = 0;
    int64_t FAudioBytes = 0;
    uint32_t FMaxVideoChunk = 0, FMaxAudioChunk = 0;
};
