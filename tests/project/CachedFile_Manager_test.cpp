/*
 * Exercises a manager that lists files with their access data, keeps their total size under a
 * limit and stores the list as an INI file in its own folder. The file tests create files below a
 * temporary root, register them as entries, then trigger an eviction, a move or a reload and
 * compare both the entries and the disk. A file belongs to the cache only if its name starts with
 * the prefix given to the constructor; other files may lose their entry but stay on disk.
 * Questions to the user go through the window-layer services, which the fixture replaces and
 * clears again.
 */
#include "project/CachedFile_Manager.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_IniFile.h"
#include "foundation/Global_Log.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

// 64 bits wide, because sizes from 2048 MiB upwards no longer fit a signed 32-bit integer.
constexpr qint64 MiB = qint64(1) << 20;
// cYes and cNo have the values of IDYES and IDNO on Windows.
constexpr int cYes = 6;
constexpr int cNo = 7;

class CachedFileManagerTest : public ::testing::Test {
protected:
    void SetUp() override { InitGlobals(); }
    void TearDown() override {
        // The installed message box captures the fixture, so it must be removed before the fixture
        // is destroyed; a later message would otherwise write to a dead object.
        SetWindowLayerServices({});
        SaveGlobalSettings(false);
    }

    // The message box answers Answer and remembers the texts it was shown.
    void answerMessages(int Answer) {
        TWindowLayerServices services;
        services.MessageBox = [this, Answer](const QString& Text, const QString&, int, int) {
            messages.append(Text);
            return Answer;
        };
        // Replaces the whole set of services, so members other than MessageBox fall back to their
        // defaults.
        SetWindowLayerServices(services);
    }

    // A (sparse) file of Size bytes whose last access was AccessSecs after 2020-01-01.
    QString makeFile(const QString& Path, qint64 Size, int AccessSecs = 0) {
        QDir().mkpath(QFileInfo(Path).path());
        QFile file(Path);
        // ReadWrite keeps the content of an existing file, and the file must be open for
        // setFileTime to work.
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        EXPECT_TRUE(file.resize(Size));
        const QDateTime base(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        // Set explicitly, because files made within one test would otherwise have almost the same
        // access time and leave the eviction order open.
        EXPECT_TRUE(file.setFileTime(base.addSecs(AccessSecs), QFileDevice::FileAccessTime));
        return Path;
    }

    // Registers a derived file of the cache (or any file) with its source.
    void add(TCachedFileAccessManager& Cache, const QString& File, int Accesses = 1) {
        // True creates the entry even for a file that does not count as usable. A failing ASSERT
        // leaves only this helper, and the test goes on.
        ASSERT_TRUE(Cache.GetFileInfos(File, true));
        for (int i = 0; i < Accesses; ++i)
            Cache.RegisterFileAccess(File, QStringLiteral("/media/source.mp4"), QString());
    }

    QString dir(const QString& Relative) { return root.filePath(Relative) + u'/'; }

    // Returns the names in list order, so comparisons check the order of the entries as well.
    QStringList entryNames(TCachedFileAccessManager& Cache) {
        QStringList names;
        for (int i = 0; i < Cache.FileInfosCount(); ++i)
            names.append(Cache.GetFileInfos_ByIndex(i)->FileNameWithoutPath());
        return names;
    }

    zeltest::ScopedDataRoot root;
    QStringList messages;
};

}  // namespace

// Five files make 7 MiB against a limit of 2. The user's file is the oldest and its entry goes
// first, leaving 6. Of the three files accessed at second 10, small and big have one access each
// and go next, leaving 2. That meets the limit, so often with its two accesses and the newer
// recent both stay.
TEST_F(CachedFileManagerTest, EvictsOldestAccessThenFewestAccessesThenSmallestAndSparesUserFiles) {
    TCachedFileAccessManager cache("Thumbs", "ZEL_T_");
    cache.SetCacheLocation(dir("cache"));
    const QString folder = cache.CacheLocation();
    const QString user = makeFile(folder + "holiday.jpg", 1 * MiB, 0);  // oldest of all, but not the cache's
    const QString small = makeFile(folder + "ZEL_T_small", 1 * MiB, 10);
    const QString big = makeFile(folder + "ZEL_T_big", 3 * MiB, 10);
    const QString often = makeFile(folder + "ZEL_T_often", 1 * MiB, 10);
    const QString recent = makeFile(folder + "ZEL_T_recent", 1 * MiB, 20);
    for (const QString& f : {user, small, big, recent}) add(cache, f);
    add(cache, often, 2);

    cache.SetMaxMBytesToStore(2);
    // Zero takes the free space of the disk out of the test, so only the size limit decides.
    cache.SetMinMBytesToKeepFree(0);
    // Answering no keeps the limit of 2 MB and makes the manager delete instead.
    answerMessages(cNo);
    cache.ManageCacheSize();

    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Cache size limit reached!\r\nMaximum set: 2 MB\r\nCurrently used: 7 MB\r\n"));
    EXPECT_EQ(entryNames(cache), (QStringList{"ZEL_T_often", "ZEL_T_recent"}));
    EXPECT_FALSE(QFile::exists(small));
    EXPECT_FALSE(QFile::exists(big));
    EXPECT_TRUE(QFile::exists(user)) << "only the entry of a user file goes";
    // The total no longer counts the user's file, although it is still on disk.
    EXPECT_EQ(cache.CachedBytes_Total(), uint64_t(2 * MiB));
}

TEST_F(CachedFileManagerTest, SizeLimitQuestionEitherRaisesTheLimitOrDeletesDownToIt) {
    struct Case {
        const char* name;
        // False means that no message box is installed, so the question gets no answer.
        bool answerSet;
        int answer;
        uint64_t limitAfter;
        QStringList entriesAfter;
    };
    // Each case starts with 1150 + 1000 = 2150 MiB against the default limit of 2000. Yes raises
    // the limit to 2200 and both files stay. No deletes the older a, leaving 1000 MiB, and a
    // missing answer has the same effect as no.
    const Case cases[] = {
        {"yes", true, cYes, 2200, {"ZEL_T_a", "ZEL_T_b"}},
        {"no", true, cNo, 2000, {"ZEL_T_b"}},
        {"time-out", false, 0, 2000, {"ZEL_T_b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCachedFileAccessManager cache("Sizes", "ZEL_T_");
        // Each case uses its own folder.
        cache.SetCacheLocation(dir(QString("sizes_") + c.name));
        add(cache, makeFile(cache.CacheLocation() + "ZEL_T_a", 1150 * MiB, 0));
        add(cache, makeFile(cache.CacheLocation() + "ZEL_T_b", 1000 * MiB, 5));
        cache.SetMinMBytesToKeepFree(0);
        // Also shows that the 2200 of the yes case does not carry over to the next manager of the
        // same name.
        ASSERT_EQ(cache.MaxMBytesToStore(), 2000u);
        if (c.answerSet)
            answerMessages(c.answer);
        else
            SetWindowLayerServices({});
        cache.ManageCacheSize();
        EXPECT_EQ(cache.MaxMBytesToStore(), c.limitAfter);
        EXPECT_EQ(entryNames(cache), c.entriesAfter);
        // Removes the large files before the next case makes its own.
        cache.ClearCache();
    }
}

// Three kinds of file lie in the old folder: listed files with the prefix, which move; files
// without the prefix, which stay whether listed or not; and a file with the prefix but no entry,
// which is deleted.
TEST_F(CachedFileManagerTest, MovingTheFolderTakesOnlyTheCachesOwnFiles) {
    const QString oldFolder = dir("old");
    const QString newFolder = dir("new");
    {
        TCachedFileAccessManager cache("Moving", "ZEL_T_");
        cache.SetCacheLocation(oldFolder);
        add(cache, makeFile(oldFolder + "ZEL_T_1", 10));
        add(cache, makeFile(oldFolder + "ZEL_T_2", 20));
        const QString user = makeFile(oldFolder + "my video.mp4", 30);
        add(cache, user);
        const QString unlisted = makeFile(oldFolder + "notes.txt", 5);
        const QString stray = makeFile(oldFolder + "ZEL_T_stray", 5);
        // Puts the list file into the old folder.
        cache.Save();

        cache.SetCacheLocation(newFolder);
        EXPECT_EQ(cache.CacheLocation(), newFolder);
        EXPECT_TRUE(QFile::exists(newFolder + "ZEL_T_1"));
        EXPECT_TRUE(QFile::exists(newFolder + "ZEL_T_2"));
        EXPECT_TRUE(QFile::exists(newFolder + "Moving.ini"));
        EXPECT_FALSE(QFile::exists(oldFolder + "ZEL_T_1"));
        EXPECT_FALSE(QFile::exists(stray)) << "a leftover of the cache";
        EXPECT_TRUE(QFile::exists(user));
        EXPECT_TRUE(QFile::exists(unlisted));
        // The entry must be found under its new path, so the move has to update the list and not
        // just the files.
        EXPECT_EQ(cache.GetFileInfos(newFolder + "ZEL_T_1", false)->FileName(), newFolder + "ZEL_T_1");
        // The user's file did not move, so its entry keeps the old path.
        EXPECT_EQ(cache.GetFileInfos(user, false)->FileName(), user);
        EXPECT_EQ(cache.FileInfosCount(), 3);
    }

    // The moved list is read again from the new folder.
    TCachedFileAccessManager reread("Moving", "ZEL_T_");
    EXPECT_EQ(reread.CacheLocation(), newFolder) << "kept in the settings";
    reread.Load();
    EXPECT_EQ(entryNames(reread), (QStringList{"ZEL_T_1", "ZEL_T_2", "my video.mp4"}));
    EXPECT_EQ(reread.GetFileInfos_ByIndex(0)->FileName(), newFolder + "ZEL_T_1");
}

// Both managers have the same name and therefore the same list file name, so the target folder
// already holds a list this manager can load.
TEST_F(CachedFileManagerTest, MovingToAFolderWithAListLoadsItAndDeletesOnlyOwnOldFiles) {
    const QString oldFolder = dir("a");
    const QString otherFolder = dir("b");
    {
        TCachedFileAccessManager other("Shared", "ZEL_T_");
        other.SetCacheLocation(otherFolder);
        add(other, makeFile(otherFolder + "ZEL_T_there", 10));
        other.Save();
    }
    TCachedFileAccessManager cache("Shared", "ZEL_T_");
    cache.SetCacheLocation(oldFolder);
    const QString own = makeFile(oldFolder + "ZEL_T_here", 10);
    const QString user = makeFile(oldFolder + "keep.png", 10);
    add(cache, own);
    add(cache, user);

    // Installed just before the second move, so that only its question is recorded.
    answerMessages(cYes);
    cache.SetCacheLocation(otherFolder);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0], "Delete old cache-data in " + oldFolder + " ?");
    EXPECT_FALSE(QFile::exists(own));
    EXPECT_TRUE(QFile::exists(user));
    EXPECT_TRUE(QDir(oldFolder).exists()) << "not empty";
    // The target's list replaces the current entries; the two are not merged.
    EXPECT_EQ(entryNames(cache), QStringList{"ZEL_T_there"});
}

TEST_F(CachedFileManagerTest, ListFileRoundTripOldVersionsAndMissingSections) {
    const QString folder = dir("list");
    {
        TCachedFileAccessManager cache("RoundTrip", "ZEL_T_");
        cache.SetCacheLocation(folder);
        add(cache, makeFile(folder + "ZEL_T_x", 123), 3);
        // An empty source leaves the stored one unchanged, while the description is taken over.
        // This is the fourth access, and creating the entry did not count as one.
        cache.RegisterFileAccess(folder + "ZEL_T_x", QString(), "thumb of x");
        cache.SetMaxMBytesToStore(500);
    }  // saved when it goes
    {
        TCachedFileAccessManager cache("RoundTrip", "ZEL_T_");
        // The folder comes from the settings again, and the limit and the entry come from the
        // list.
        cache.Load();
        EXPECT_EQ(cache.MaxMBytesToStore(), 500u);
        ASSERT_EQ(cache.FileInfosCount(), 1);
        const TCachedFileInfosRef entry = cache.GetFileInfos_ByIndex(0);
        EXPECT_EQ(entry->NumAccess(), 4);
        EXPECT_EQ(entry->Description(), "thumb of x");
        EXPECT_EQ(entry->SourceFileName(), "/media/source.mp4");
        EXPECT_EQ(entry->File_Size(), 123u);
        // Loading alone must not mark the list as changed.
        EXPECT_FALSE(cache.NeedsToSave());
    }

    // Entries stop at the first missing section.
    const QString list = folder + "RoundTrip.ini";
    // All four files exist, so a missing file cannot be the reason why an entry is dropped.
    for (const QString& n : {"0", "1", "2", "4"}) makeFile(folder + "ZEL_T_" + n, 1);
    {
        TSectionItemDatei file;
        file.SetDateiName(list);
        ASSERT_TRUE(file.SetMode(pdmWriting));
        file.WriteInteger("Global", "Version", 109);
        // Four entries are announced, which would be F0 to F3, but F3 is not written. Reading ends
        // there and F4 is not reached.
        file.WriteInteger("Global", "NumberOfEntrys", 4);
        for (const QString& n : {"0", "1", "2", "4"}) file.WriteString("F" + n, "File", folder + "ZEL_T_" + n);
        ASSERT_TRUE(file.ResetMode());
    }
    {
        TCachedFileAccessManager cache("RoundTrip", "ZEL_T_");
        cache.Load();
        EXPECT_EQ(entryNames(cache), (QStringList{"ZEL_T_0", "ZEL_T_1", "ZEL_T_2"}));
    }

    // A list of an older version goes together with the cache's files.
    {
        TSectionItemDatei file;
        file.SetDateiName(list);
        ASSERT_TRUE(file.SetMode(pdmWriting));
        // One below the current 109 is enough to have the list discarded.
        file.WriteInteger("Global", "Version", 108);
        file.WriteString("F0", "File", folder + "ZEL_T_0");
        ASSERT_TRUE(file.ResetMode());
    }
    const QString user = makeFile(folder + "mine.txt", 1);
    TCachedFileAccessManager cache("RoundTrip", "ZEL_T_");
    cache.Load();
    EXPECT_EQ(cache.FileInfosCount(), 0);
    // Only ZEL_T_0 was listed, yet all files with the prefix are gone, so they are found by name
    // and not through the list.
    EXPECT_EQ(QDir(folder).entryList({"ZEL_T_*"}, QDir::Files), QStringList{});
    EXPECT_TRUE(QFile::exists(user));
    // The first cache object is still alive here, so Load itself must have written the new empty
    // list. The default of -1 makes a missing count fail the test.
    TSectionItemDatei written;
    written.SetDateiName(list);
    ASSERT_TRUE(written.SetMode(pdmReading));
    EXPECT_EQ(written.ReadInteger("Global", "Version", 0), 109);
    EXPECT_EQ(written.ReadInteger("Global", "NumberOfEntrys", -1), 0);
}

TEST_F(CachedFileManagerTest, ShortenedNamesAndIdentifiers) {
    // 0xCBF43926 is the standard check value of CRC-32 for these nine digits.
    EXPECT_EQ(CRC32OfBytes("123456789"), 0xCBF43926u);

    const QString longText = QString("abcdefghij").repeated(12);  // 120 characters
    // The hexadecimal number has no leading zeros, so its length can vary and the expected values
    // below use crc.size().
    const QString crc = "[" + QString::number(CRC32OfBytes(longText.toLatin1()), 16).toUpper() + "]";
    struct Case {
        QString source;
        int max;
        bool identifier;
        QString expected;
    };
    // Too long an identifier becomes its first five characters, the CRC and a tail that fills the
    // maximum without counting those five: a CRC part of 10 characters leaves 40, so 55 in all.
    // With a maximum of 10 that sum would leave little or no tail, and the last ten characters are
    // used. Short identifiers only lose their special characters and capitals. For paths, a short
    // one stays as it is; in a long one the CRC of the lower-case name with extension replaces the
    // name, while folder and extension stay.
    const Case cases[] = {
        {longText, 50, true, longText.left(5) + crc + longText.right(50 - int(crc.size()))},
        {longText, 10, true, longText.left(5) + crc + longText.right(10)},
        {"C:\\Media\\Clip<1>?.MP4", 50, true, "cmediaclip1.mp4"},
        {"/Short/Name.mp4", 50, false, "/Short/Name.mp4"},
        {"/Media/" + longText + ".MP4", 50, false,
         "/media/[" + QString::number(CRC32OfBytes((longText + ".mp4").toLatin1()), 16).toUpper() + "].mp4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortenFileNameWithCRC(c.source, c.max, c.identifier), c.expected) << c.source.toStdString();
}

namespace {
// Narrows the usable files to names ending in .png, so that a clip can show the difference between
// asking for an entry and forcing one.
class TImagesOnlyCache : public TCachedFileAccessManager {
public:
    using TCachedFileAccessManager::TCachedFileAccessManager;
    bool IsUsableFile(const QString& FileName) override { return FileName.endsWith(".png"); }
};
}  // namespace

TEST_F(CachedFileManagerTest, EntriesOnlyForUsableFilesAndIdentificationOfMissingFiles) {
    TImagesOnlyCache cache("Images", "ZEL_I_");
    cache.SetCacheLocation(dir("images"));
    const QString clip = makeFile(root.filePath("clip.mp4"), 10);
    EXPECT_FALSE(cache.GetFileInfos(clip, false));
    EXPECT_EQ(cache.FileInfosCount(), 0);
    // True skips the usability check that refused the same clip above.
    EXPECT_TRUE(cache.GetFileInfos(clip, true));
    EXPECT_EQ(cache.FileInfosCount(), 1);

    QString id, sizeAndAge;
    // A missing file returns false but still gets an identification, marked so that it differs
    // from that of an existing file at the same path.
    EXPECT_FALSE(
        TCachedFileAccessManager::GetFileIdentificationString(root.filePath("gone.mp4"), id, sizeAndAge, false, true));
    EXPECT_EQ(id, root.filePath("gone.mp4") + "[NOT EXISTS]");
    EXPECT_TRUE(TCachedFileAccessManager::GetFileIdentificationString(clip, id, sizeAndAge, false, true));
    EXPECT_EQ(id, clip);
    // The size in bytes comes first in the brackets; the clip was made 10 bytes long.
    EXPECT_TRUE(sizeAndAge.startsWith("[10 ")) << sizeAndAge.toStdString();
    EXPECT_FALSE(sizeAndAge.contains(':'));
}
