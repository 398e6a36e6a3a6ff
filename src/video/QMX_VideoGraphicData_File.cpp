/*
 * Converts thumbnail frames, their position entries and the file header to and from bytes, and
 * decides whether a cache file may be used. For writing, an image is encoded in memory and
 * appended as a length-prefixed record; the header carries the file size and the table's start, so
 * its final values are known only after the records. For reading, the header is checked first,
 * because the index check relies on its file size. The checks return a reason text, and an empty
 * one means accepted. Whether the source video has changed is a separate question, answered from
 * the record stored in the header.
 */
#include "video/QMX_VideoGraphicData_File.h"

#include "foundation/FileInformationRecord.h"
#include "foundation/Global_Helpers.h"
#include "project/ThumbnailJpeg.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QBuffer>
#include <QIODevice>

#include <algorithm>
#include <cstring>

namespace {

// Copies with memcpy because fields may be unaligned, such as the 8-byte value at offset 12 of a
// position entry. There is no bounds check: the caller sizes the array first.
void vgdPut32(QByteArray& B, int Offset, uint32_t V) { std::memcpy(B.data() + Offset, &V, 4); }
void vgdPut64(QByteArray& B, int Offset, int64_t V) { std::memcpy(B.data() + Offset, &V, 8); }
int32_t vgdGet32(const char* B) {
    int32_t v = 0;
    std::memcpy(&v, B, 4);
    return v;
}
int64_t vgdGet64(const char* B) {
    int64_t v = 0;
    std::memcpy(&v, B, 8);
    return v;
}

}  // namespace

// The text must stay exactly 26 characters long. It fills the header field, and reading keeps
// padding zeros, so a shorter text would never compare equal. Changing it makes existing cache
// files fail the header check.
const QString& VideoGraphicDataKennung() {
    static const QString kennung = QStringLiteral("ZEL_VideoGraphicData[0.13]");
    return kennung;
}

// --- header --------------------------------------------------------------------------

QByteArray TVideoGraphicDataStreamHeaderInfos::ToBytes() const {
    // Starting from zeros gives the unused bytes 4 to 7 and 148 to 151 a defined value.
    QByteArray b(cVideoGraphicDataHeaderSize, 0);
    vgdPut32(b, 0, uint32_t(HeaderSize));
    vgdPut64(b, 8, FileSize);
    const QString k = VGDStreamKennung.left(26).leftJustified(26, QChar(0));
    std::memcpy(b.data() + 16, k.utf16(), 52);
    // A shorter record is padded with zeros so that the copy never reads past its end; of a longer
    // one only the first 52 bytes are stored.
    std::memcpy(b.data() + 68,
                CachedSourceByHandleFileInfos.leftJustified(cVideoGraphicDataFileInfosSize, 0).constData(),
                cVideoGraphicDataFileInfosSize);
    vgdPut32(b, 120, uint32_t(VideoSize.width()));
    vgdPut32(b, 124, uint32_t(VideoSize.height()));
    vgdPut32(b, 128, uint32_t(VideoType));
    vgdPut32(b, 132, uint32_t(VideoQuality));
    vgdPut64(b, 136, StreamPosition_FramePositionsDataStart);
    vgdPut32(b, 144, uint32_t(FramePositionsDataCount));
    return b;
}

TVideoGraphicDataStreamHeaderInfos TVideoGraphicDataStreamHeaderInfos::FromBytes(const QByteArray& Bytes) {
    // Short input is padded instead of refused, so the fixed offsets below stay inside the buffer
    // and missing fields read as 0. Rejecting such a header is left to the checks.
    QByteArray b = Bytes.left(cVideoGraphicDataHeaderSize);
    b.resize(cVideoGraphicDataHeaderSize, 0);
    const char* d = b.constData();
    TVideoGraphicDataStreamHeaderInfos h;
    h.HeaderSize = vgdGet32(d);
    h.FileSize = vgdGet64(d + 8);
    char16_t k[26];
    std::memcpy(k, d + 16, sizeof(k));
    h.VGDStreamKennung = QString::fromUtf16(k, 26);
    h.CachedSourceByHandleFileInfos = b.mid(68, cVideoGraphicDataFileInfosSize);
    h.VideoSize = QSize(vgdGet32(d + 120), vgdGet32(d + 124));
    h.VideoType = vgdGet32(d + 128);
    h.VideoQuality = vgdGet32(d + 132);
    h.StreamPosition_FramePositionsDataStart = vgdGet64(d + 136);
    h.FramePositionsDataCount = vgdGet32(d + 144);
    return h;
}

// --- one frame -------------------------------------------------------------------------

bool TVideoGraphicDataStreamSingleFrameData::LoadDataFromImage(const QImage& Image, int32_t Type, int Quality) {
    // Cleared first, so that after a failure the frame is empty, which saving and decoding both
    // refuse. Any type other than JPEG is encoded as PNG, where Quality has no effect.
    FVideoFrameGraphicStream.clear();
    if (Image.isNull()) return false;
    if (Type == cVideoGraphicDataTypeJpeg) {
        FVideoFrameGraphicStream = EncodeJpegRGB(Image, std::clamp(Quality, 0, 100));
    } else {
        QBuffer buffer(&FVideoFrameGraphicStream);
        buffer.open(QIODevice::WriteOnly);
        if (!Image.save(&buffer, "PNG")) FVideoFrameGraphicStream.clear();
    }
    return !FVideoFrameGraphicStream.isEmpty();
}

bool TVideoGraphicDataStreamSingleFrameData::SaveDataToStream(QIODevice& Stream) const {
    if (FVideoFrameGraphicStream.isEmpty()) return false;
    // The length is written as 64 bits whatever the size type is. A 5000-byte image takes 5008
    // bytes, so a first record at 152 is followed by the next at 5160. A failed write may leave
    // part of a record in the stream.
    const int64_t length = FVideoFrameGraphicStream.size();
    return Stream.write(reinterpret_cast<const char*>(&length), 8) == 8 &&
           Stream.write(FVideoFrameGraphicStream) == FVideoFrameGraphicStream.size();
}

bool TVideoGraphicDataStreamSingleFrameData::LoadDataFromStream(QIODevice& Stream, int64_t MaxLength) {
    FVideoFrameGraphicStream.clear();
    char lengthBytes[8];
    if (Stream.read(lengthBytes, 8) != 8) return false;
    const int64_t length = vgdGet64(lengthBytes);
    // The length comes from the file, so it is bounded before the read allocates memory for it.
    if (length <= 0 || length > MaxLength) return false;
    FVideoFrameGraphicStream = Stream.read(length);
    if (FVideoFrameGraphicStream.size() != length) {
        FVideoFrameGraphicStream.clear();
        return false;
    }
    return true;
}

bool TVideoGraphicDataStreamSingleFrameData::WriteDataToGraphic(QImage& DestGraphic, int32_t Type) const {
    if (FVideoFrameGraphicStream.isEmpty()) return false;
    // Decoding goes into a local image, so DestGraphic keeps its old content when it fails.
    QImage image;
    if (!image.loadFromData(FVideoFrameGraphicStream, Type == cVideoGraphicDataTypeJpeg ? "JPG" : "PNG")) return false;
    DestGraphic = image;
    return true;
}

// --- position entry ----------------------------------------------------------------------

TVideoGraphicDataStreamSingleFrameStreamPositionData::TVideoGraphicDataStreamSingleFrameStreamPositionData(
    int64_t VideoGraphicDataStreamPosition, int64_t VideoFramePosition, int32_t VideoFrameNr)
    : FVideoGraphicDataStreamPosition(VideoGraphicDataStreamPosition),
      FVideoFramePosition(VideoFramePosition),
      FVideoFrameNr(VideoFrameNr) {}

QString TVideoGraphicDataStreamSingleFrameStreamPositionData::VideoFramePositionStr() const {
    if (GlobalMediaManager) return GlobalMediaManager->PositionToTimeStr(FVideoFramePosition, true);
    // Without a media manager the text is in whole milliseconds, cut off: 12345678 becomes
    // "1234ms".
    return QString::number(FVideoFramePosition / 10000) + "ms";
}

QByteArray TVideoGraphicDataStreamSingleFrameStreamPositionData::ToBytes() const {
    QByteArray b(cVideoGraphicDataPositionEntrySize, 0);
    vgdPut64(b, 0, FVideoGraphicDataStreamPosition);
    vgdPut32(b, 8, uint32_t(FVideoFrameNr));
    vgdPut64(b, 12, FVideoFramePosition);
    return b;
}

TVideoGraphicDataStreamSingleFrameStreamPositionData TVideoGraphicDataStreamSingleFrameStreamPositionData::FromBytes(
    const char* Bytes20) {
    // The constructor takes the frame position before the frame number, while the file stores the
    // number first, at offset 8.
    return TVideoGraphicDataStreamSingleFrameStreamPositionData(vgdGet64(Bytes20), vgdGet64(Bytes20 + 12),
                                                                vgdGet32(Bytes20 + 8));
}

// --- checks ---------------------------------------------------------------------------------

QString CheckVideoGraphicDataHeader(const TVideoGraphicDataStreamHeaderInfos& H, int64_t FileSize) {
    if (FileSize < cVideoGraphicDataHeaderSize) return QStringLiteral("Broken chache file (too small)");
    if (H.HeaderSize != cVideoGraphicDataHeaderSize) return QStringLiteral("Wrong header size");
    // Catches a file that was cut short or extended after its header was written.
    if (H.FileSize != FileSize) return QStringLiteral("Wrong file size");
    if (H.VGDStreamKennung != VideoGraphicDataKennung()) return QStringLiteral("Wrong identification");
    if (H.VideoType != cVideoGraphicDataTypeJpeg && H.VideoType != cVideoGraphicDataTypePng &&
        H.VideoType != cVideoGraphicDataTypeNoVideo)
        return "Wrong type[" + QString::number(H.VideoType) + "]";
    if (H.VideoSize.width() <= 0 || H.VideoSize.height() <= 0 || H.VideoQuality < 0 || H.VideoQuality > 100)
        return "Wrong graphic resolution[" + QString::number(H.VideoSize.width()) + "x" +
               QString::number(H.VideoSize.height()) + "]";
    if (H.StreamPosition_FramePositionsDataStart < 1 || H.FramePositionsDataCount < 0)
        return QStringLiteral("Data in wrong state (0 elements / 0 position)");
    return QString();
}

// Index.Header must already be filled and have passed the header check. On a rejection the lists
// may hold the entries read up to that point, so use them only when the returned reason is empty.
QString LoadVideoGraphicDataIndex(QIODevice& File, TVideoGraphicDataIndex& Index) {
    Index.Entries.clear();
    Index.FramePositions.clear();
    Index.RecordLimits.clear();
    const TVideoGraphicDataStreamHeaderInfos& H = Index.Header;
    const int64_t start = H.StreamPosition_FramePositionsDataStart;
    // Held in 64 bits so that the multiplication by the entry size cannot overflow. Two images of
    // 1000 and 1200 bytes put the records at 152 and 1160 and the table at 2368, and the file size
    // must then be 2408.
    const int64_t count = H.FramePositionsDataCount;
    // The table lies behind the header and ends the file; a file without
    // video has none.
    if (start < cVideoGraphicDataHeaderSize || start > H.FileSize ||
        (H.FileSize - start) != count * cVideoGraphicDataPositionEntrySize)
        return "Wrong frame index[" + QString::number(count) + " at " + QString::number(start) + "]";
    if (H.VideoType == cVideoGraphicDataTypeNoVideo && (count != 0 || start != cVideoGraphicDataHeaderSize))
        return QStringLiteral("Wrong frame index[no video]");
    if (!File.seek(start)) return QStringLiteral("Wrong frame index[unreadable]");
    const QByteArray table = File.read(count * cVideoGraphicDataPositionEntrySize);
    if (table.size() != count * cVideoGraphicDataPositionEntrySize) return QStringLiteral("Wrong frame index[short]");
    Index.Entries.reserve(size_t(count));
    // Each pass reads just the record's length, not its image, so a damaged image is not noticed
    // here.
    for (int64_t i = 0; i < count; ++i) {
        const auto e = TVideoGraphicDataStreamSingleFrameStreamPositionData::FromBytes(
            table.constData() + i * cVideoGraphicDataPositionEntrySize);
        // The only offset accepted for this record: the end of the header or of the record before
        // it. That rules out gaps and overlaps.
        const int64_t lowest = i == 0 ? int64_t(cVideoGraphicDataHeaderSize) : Index.RecordLimits.back();
        if (e.VideoFrameNr() != i || e.VideoGraphicDataStreamPosition() != lowest ||
            (i > 0 && e.VideoFramePosition() <= Index.FramePositions.back()))
            return "Wrong frame index[entry " + QString::number(i) + "]";
        // The record's length must leave it inside the frame area.
        char lengthBytes[8];
        if (!File.seek(e.VideoGraphicDataStreamPosition()) || File.read(lengthBytes, 8) != 8)
            return "Wrong frame length[entry " + QString::number(i) + "]";
        const int64_t length = vgdGet64(lengthBytes);
        // Negative when fewer than 8 bytes remain before the table; every length then fails the
        // test below.
        const int64_t room = start - e.VideoGraphicDataStreamPosition() - 8;
        if (length <= 0 || length > room) return "Wrong frame length[entry " + QString::number(i) + "]";
        Index.Entries.push_back(e);
        Index.FramePositions.push_back(e.VideoFramePosition());
        Index.RecordLimits.push_back(e.VideoGraphicDataStreamPosition() + 8 + length);
    }
    // The records fill the frame area exactly.
    if ((count > 0 ? Index.RecordLimits.back() : int64_t(cVideoGraphicDataHeaderSize)) != start)
        return QStringLiteral("Wrong frame index[gap before table]");
    return QString();
}

// When the header is rejected, Index.Header already holds the new values while the lists still
// have their earlier content.
QString CheckVideoGraphicDataFile(QIODevice& File, TVideoGraphicDataIndex& Index) {
    const int64_t size = File.size();
    if (!File.seek(0)) return QStringLiteral("Broken chache file (too small)");
    Index.Header = TVideoGraphicDataStreamHeaderInfos::FromBytes(File.read(cVideoGraphicDataHeaderSize));
    const QString reason = CheckVideoGraphicDataHeader(Index.Header, size);
    if (!reason.isEmpty()) return reason;
    return LoadVideoGraphicDataIndex(File, Index);
}

// --- source identity -----------------------------------------------------------------------

QByteArray VideoGraphicDataSourceInfos(const QString& SourceFileName) {
    TFileInformation I;
    GetFileAttributesInfo(SourceFileName, I);
    return FileInformationRecord(I);
}

bool VideoGraphicDataSourceUnchanged(const QByteArray& Record, const QString& SourceFileName) {
    // The comparison below gets a bare pointer without a length, so a short record has to be
    // refused here. A source whose information cannot be read counts as changed.
    if (Record.size() < cVideoGraphicDataFileInfosSize) return false;
    TFileInformation now;
    if (!GetFileAttributesInfo(SourceFileName, now)) return false;
    return FileInformationRecordMatches(Record.constData(), now);
}
