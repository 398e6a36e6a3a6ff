// Fuzz target: the video thumbnail cache file's checks and frame reads on
// arbitrary files. What the checks accept must keep every frame read inside
// the file's frame area.

#include "video/QMX_VideoGraphicData_File.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdlib>

namespace {

void Holds(bool Condition) {
    if (!Condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    QByteArray bytes(reinterpret_cast<const char*>(Data), qsizetype(Size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    TVideoGraphicDataIndex index;
    if (!CheckVideoGraphicDataFile(file, index).isEmpty()) return 0;
    const int64_t table = index.Header.StreamPosition_FramePositionsDataStart;
    Holds(int64_t(index.Entries.size()) == index.Header.FramePositionsDataCount);
    Holds(index.Header.FileSize == int64_t(Size));
    for (size_t i = 0; i < index.Entries.size(); ++i) {
        const int64_t offset = index.Entries[i].VideoGraphicDataStreamPosition();
        Holds(offset >= cVideoGraphicDataHeaderSize && index.RecordLimits[i] <= table);
        Holds(i == 0 || index.FramePositions[i] > index.FramePositions[i - 1]);
        if (i >= 4) continue;  // decoding a few frames is enough
        TVideoGraphicDataStreamSingleFrameData frame;
        Holds(file.seek(offset));
        Holds(frame.LoadDataFromStream(file, index.RecordLimits[i] - offset - 8));
        QImage image;
        frame.WriteDataToGraphic(image, index.Header.VideoType);
    }
    return 0;
}
