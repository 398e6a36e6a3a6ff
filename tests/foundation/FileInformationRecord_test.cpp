/*
 * Checks the byte record built from a TFileInformation and the comparison of such a record with
 * file information read later. One sample feeds both tests: the first reads the record back as
 * 32-bit words at fixed offsets, the second changes one field at a time and asks whether the
 * record still matches.
 */
#include "foundation/FileInformationRecord.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The bytes within each 64-bit time and index differ, so swapped halves or a shifted offset show
// up as a wrong word.
TFileInformation sampleFileInformation() {
    TFileInformation I;
    I.FileAttributes = 0x80;
    I.CreationTime = 0x0102030405060708;
    I.LastAccessTime = 0x1112131415161718;
    I.LastWriteTime = 0x2122232425262728;
    I.VolumeSerialNumber = 0x31323334;
    I.FileSize = 0x0000000541424344;
    I.NumberOfLinks = 2;
    I.FileIndex = 0x5152535461626364;
    return I;
}

// Copying the bytes avoids any demand on alignment, and the word is read in the byte order of the
// machine.
uint32_t recordWord(const QByteArray& R, int Offset) {
    uint32_t v = 0;
    std::memcpy(&v, R.constData() + Offset, 4);
    return v;
}

TEST(FileInformationRecord, LaysOutEveryFieldAtItsOffset) {
    const QByteArray r = FileInformationRecord(sampleFileInformation());
    ASSERT_EQ(r.size(), cFileInformationRecordSize);
    EXPECT_EQ(recordWord(r, 0), 0x80u);
    EXPECT_EQ(recordWord(r, 4), 0x05060708u);
    EXPECT_EQ(recordWord(r, 8), 0x01020304u);
    EXPECT_EQ(recordWord(r, 12), 0x15161718u);
    EXPECT_EQ(recordWord(r, 20), 0x25262728u);
    EXPECT_EQ(recordWord(r, 28), 0x31323334u);
    // Times are stored low half first.
    EXPECT_EQ(recordWord(r, 32), 0x5u);
    EXPECT_EQ(recordWord(r, 36), 0x41424344u);
    EXPECT_EQ(recordWord(r, 40), 2u);
    // The size and the file index are stored high half first, unlike the times: 0x51525354 comes
    // at 44 and the low 0x61626364 at 48.
    EXPECT_EQ(recordWord(r, 44), 0x51525354u);
    EXPECT_EQ(recordWord(r, 48), 0x61626364u);
}

TEST(FileInformationRecord, MatchesOnSizeCreationAndLastWriteOnly) {
    const TFileInformation base = sampleFileInformation();
    const QByteArray r = FileInformationRecord(base);
    EXPECT_TRUE(FileInformationRecordMatches(r.constData(), base));

    struct Case {
        const char* Name;
        void (*Change)(TFileInformation&);
        bool Matches;
    };
    const Case cases[] = {
        {"last access", [](TFileInformation& I) { I.LastAccessTime += 1; }, true},
        {"links", [](TFileInformation& I) { I.NumberOfLinks = 3; }, true},
        {"size low", [](TFileInformation& I) { I.FileSize += 1; }, false},
        {"size high", [](TFileInformation& I) { I.FileSize += uint64_t(1) << 32; }, false},
        {"creation", [](TFileInformation& I) { I.CreationTime += 1; }, false},
        {"last write", [](TFileInformation& I) { I.LastWriteTime += 1; }, false},
    };
    // Each case starts from a fresh copy, so exactly one field differs from the record.
    for (const Case& c : cases) {
        TFileInformation now = base;
        c.Change(now);
        EXPECT_EQ(FileInformationRecordMatches(r.constData(), now), c.Matches) << c.Name;
    }
}

}  // namespace
