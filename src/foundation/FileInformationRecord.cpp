/*
 * Packs a file's information into a fixed 52-byte record and later compares such a record with the
 * file's present state.
 */
#include "foundation/FileInformationRecord.h"

#include <cstring>

QByteArray FileInformationRecord(const TFileInformation& Info) {
    QByteArray b(cFileInformationRecordSize, 0);
    // memcpy is used because the fields are packed without padding: the 64-bit times start at 4,
    // 12 and 20, which are not multiples of 8.
    const auto put32 = [&b](int Offset, uint32_t V) { std::memcpy(b.data() + Offset, &V, 4); };
    const auto put64 = [&b](int Offset, int64_t V) { std::memcpy(b.data() + Offset, &V, 8); };
    put32(0, Info.FileAttributes);
    put64(4, Info.CreationTime);
    put64(12, Info.LastAccessTime);
    put64(20, Info.LastWriteTime);
    put32(28, uint32_t(Info.VolumeSerialNumber));
    put32(32, Info.FileSizeHigh());
    put32(36, Info.FileSizeLow());
    put32(40, uint32_t(Info.NumberOfLinks));
    put32(44, uint32_t(Info.FileIndex >> 32));
    put32(48, uint32_t(Info.FileIndex & 0xFFFFFFFFu));
    return b;
}

bool FileInformationRecordMatches(const char* Record, const TFileInformation& Now) {
    uint32_t high = 0, low = 0;
    int64_t created = 0, written = 0;
    std::memcpy(&created, Record + 4, 8);
    std::memcpy(&written, Record + 20, 8);
    std::memcpy(&high, Record + 32, 4);
    std::memcpy(&low, Record + 36, 4);
    // The high half comes first in the record: a size of 5368709120 is stored as 1 and 0x40000000
    // and joined again here.
    const uint64_t size = (uint64_t(high) << 32) | low;
    return size == Now.FileSize && created == Now.CreationTime && written == Now.LastWriteTime;
}
