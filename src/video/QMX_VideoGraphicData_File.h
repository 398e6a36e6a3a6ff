#pragma once
// The video thumbnail cache file (".vgd"): every decoded frame of one video
// stream, scaled to a small height and stored as a JPEG or PNG file, with an
// index of the frames' stream positions.
//
// Layout (little endian, positions in 100-ns units): a 152-byte header, the
// frame records from offset 152 (a signed 64-bit length L > 0, then L bytes
// of image file), then the position table of FramePositionsDataCount
// entries of 20 bytes (record offset int64, frame number int32, stream
// position int64) at StreamPosition_FramePositionsDataStart, which ends the
// file. A file of the header alone with VideoType -1 says that the source
// has no video.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <vector>

class QIODevice;
class TQMX_VideoGraphicDataStreamReader;

constexpr int cVideoGraphicDataHeaderSize = 152;
constexpr int cVideoGraphicDataPositionEntrySize = 20;
constexpr int cVideoGraphicDataFileInfosSize = 52;
// Frame types of the header.
constexpr int32_t cVideoGraphicDataTypeJpeg = 0;
constexpr int32_t cVideoGraphicDataTypePng = 1;
constexpr int32_t cVideoGraphicDataTypeNoVideo = -1;

// The identification text at offset 16.
const QString& VideoGraphicDataKennung();

struct TVideoGraphicDataStreamHeaderInfos {
    int32_t HeaderSize = 0;
    int64_t FileSize = 0;
    QString VGDStreamKennung;
    // The source's 52-byte file-information record when the file was written.
    QByteArray CachedSourceByHandleFileInfos;
    QSize VideoSize;
    int32_t VideoType = 0;
    int32_t VideoQuality = 0;
    int64_t StreamPosition_FramePositionsDataStart = 0;
    int32_t FramePositionsDataCount = 0;

    QByteArray ToBytes() const;
    // From the first 152 bytes of a file (fewer: all zero).
    static TVideoGraphicDataStreamHeaderInfos FromBytes(const QByteArray& Bytes);
};

// One frame's image file in memory.
class TVideoGraphicDataStreamSingleFrameData {
public:
    explicit TVideoGraphicDataStreamSingleFrameData(TQMX_VideoGraphicDataStreamReader* Parent = nullptr)
        : FParentVideoGraphicDataStreamReader(Parent) {}
    // Encodes Image as JPEG (Type 0, libjpeg at Quality) or PNG (Type 1);
    // false when it could not be encoded.
    bool LoadDataFromImage(const QImage& Image, int32_t Type, int Quality);
    // Appends the record (length and bytes); false for an empty image or a
    // failed write.
    bool SaveDataToStream(QIODevice& Stream) const;
    // Reads one record at the stream's position; MaxLength bounds the length
    // the record may claim (what is left of the frame area). False for a
    // length outside 1..MaxLength or a short read.
    bool LoadDataFromStream(QIODevice& Stream, int64_t MaxLength);
    // Decodes the image bytes (JPEG or PNG); false when they do not decode.
    bool WriteDataToGraphic(QImage& DestGraphic, int32_t Type) const;
    const QByteArray& Bytes() const { return FVideoFrameGraphicStream; }
    void Clear() { FVideoFrameGraphicStream.clear(); }

private:
    [[maybe_unused]] TQMX_VideoGraphicDataStreamReader* FParentVideoGraphicDataStreamReader;
    QByteArray FVideoFrameGraphicStream;
};

// One entry of the position table.
class TVideoGraphicDataStreamSingleFrameStreamPositionData {
public:
    TVideoGraphicDataStreamSingleFrameStreamPositionData() = default;
    TVideoGraphicDataStreamSingleFrameStreamPositionData(int64_t VideoGraphicDataStreamPosition,
                                                         int64_t VideoFramePosition, int32_t VideoFrameNr);
    int64_t VideoGraphicDataStreamPosition() const { return FVideoGraphicDataStreamPosition; }
    int64_t VideoFramePosition() const { return FVideoFramePosition; }
    int32_t VideoFrameNr() const { return FVideoFrameNr; }
    QString VideoFrameNrStr() const { return QString::number(FVideoFrameNr); }
    // The position as the media manager's short time text.
    QString VideoFramePositionStr() const;
    QByteArray ToBytes() const;
    static TVideoGraphicDataStreamSingleFrameStreamPositionData FromBytes(const char* Bytes20);

private:
    int64_t FVideoGraphicDataStreamPosition = 0;
    int64_t FVideoFramePosition = 0;
    int32_t FVideoFrameNr = 0;
};

// A file's header and index as the checks accepted them.
struct TVideoGraphicDataIndex {
    TVideoGraphicDataStreamHeaderInfos Header;
    std::vector<TVideoGraphicDataStreamSingleFrameStreamPositionData> Entries;
    std::vector<int64_t> FramePositions;  // ascending
    // Where each frame's record ends (the next record or the table).
    std::vector<int64_t> RecordLimits;
};

// The header checks, in the order the reader applies them; the reason for
// the deletion, empty when the header is accepted. FileSize: the file's
// real size.
QString CheckVideoGraphicDataHeader(const TVideoGraphicDataStreamHeaderInfos& Header, int64_t FileSize);
// Reads the position table of an accepted header and checks it against the
// file: the table must end the file, each record must lie between the
// header and the table and claim no more bytes than lie before the next,
// frame numbers count from 0 and positions rise. The reason, empty when it
// was loaded into Index.
QString LoadVideoGraphicDataIndex(QIODevice& File, TVideoGraphicDataIndex& Index);
// Both, for a whole file (header, then index); the source check lies
// between them and belongs to the reader.
QString CheckVideoGraphicDataFile(QIODevice& File, TVideoGraphicDataIndex& Index);

// The source's file information in the 52-byte record of the header, and
// whether a record matches the file as it is now (size, creation and
// last-write time).
QByteArray VideoGraphicDataSourceInfos(const QString& SourceFileName);
bool VideoGraphicDataSourceUnchanged(const QByteArray& Record, const QString& SourceFileName);
