/*
 * Exercises the global helper functions: freeing objects, memory figures, text and list parsing,
 * code page and hash conversion, file names, file times and folders on disk. Many tests walk a
 * local table of cases and stream the input into the failure message, so a failing row names
 * itself. Helpers that shorten the string passed to them are checked twice, on the result and on
 * what is left. Tests that need drives install a table with ZELPath::SetDrives and drop it with
 * ResetDrives at the end, because that table is shared by the whole program.
 */
#include "foundation/Global_Helpers.h"

#include "foundation/Global_Log.h"
#include "platform/ZELPath.h"
#include "services/MediaSourcesServices.h"
#include "support/TestLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

using zeltest::LogCapture;

// Log lines as (text, source).
std::vector<std::pair<QString, QString>> loggedWithSource() {
    std::vector<std::pair<QString, QString>> lines;
    // The list is built anew on every call, so a later call also sees what was logged in between.
    for (const zeltest::LoggedLine& line : LogCapture::Lines()) lines.emplace_back(line.Text, line.Source);
    return lines;
}

// Destructors are noexcept by default. Without noexcept(false) the throw would end the process
// through std::terminate before FreeAndNil could catch it.
struct ThrowsOnDelete {
    ~ThrowsOnDelete() noexcept(false) { throw std::runtime_error("boom"); }
};

// ASSERT_TRUE returns from the function it stands in, so this helper has to return void, and a
// failed open does not stop the calling test. Closing on destruction flushes the data.
void writeHelperFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

}  // namespace

TEST(GlobalHelpers, FreeAndNilClearsFirstAndLogsAFailingFree) {
    LogCapture capture;
    auto* object = new ThrowsOnDelete;
    FreeAndNil(object);
    // The pointer is null although the delete threw, so a second FreeAndNil on it cannot reach the
    // half-destroyed object.
    EXPECT_EQ(object, nullptr);
    ASSERT_EQ(loggedWithSource().size(), 1u);
    EXPECT_EQ(loggedWithSource()[0].first, "FreeAndNil() exception: boom");
    EXPECT_EQ(loggedWithSource()[0].second, "Global");

    // An assertion that holds logs nothing: the count goes from 1 to 2 over both calls.
    GlobalAssert(true, "fine");
    GlobalAssert(false, "list is empty");
    ASSERT_EQ(loggedWithSource().size(), 2u);
    EXPECT_EQ(loggedWithSource()[1].first, "Assertion failed: list is empty");
    EXPECT_EQ(loggedWithSource()[1].second, "Global");
}

TEST(GlobalHelpers, ProcessFacts) {
    QString error;
    // The call fails here and gives its reason through the second argument.
    EXPECT_FALSE(EnableProcessPrivilege("SeSystemtimePrivilege", error));
    EXPECT_EQ(error, "Wrong system version: this system has no process privileges");
    EXPECT_EQ(GetApplicationTitleText(), "mirevo standard");

    TMemoryStatusEx status;
    ASSERT_TRUE(GlobalMemoryStatusEx(status));
    // The real figures differ from machine to machine, so just the relations between them are
    // checked.
    EXPECT_GT(status.TotalPhys, 0u);
    EXPECT_LE(status.AvailPhys, status.TotalPhys);
    EXPECT_LE(status.MemoryLoad, 100u);

    uint64_t workingSet = 0, available = 0;
    ASSERT_TRUE(GetProcessMemoryUsage(workingSet, available));
    EXPECT_GT(workingSet, 0u);
    // Memory the process already holds cannot be available to it as well, hence total minus
    // working set as the upper bound.
    EXPECT_LE(available, status.TotalPhys - workingSet);
}

TEST(GlobalHelpers, MemInfoText) {
    const QByteArray meminfo =
        "MemTotal:       16000000 kB\n"
        "MemFree:         1000000 kB\n"
        "MemAvailable:    4000000 kB\n"
        "SwapTotal:       2000000 kB\n"
        "SwapFree:        1500000 kB\n";
    TMemoryStatusEx status;
    ASSERT_TRUE(ParseMemInfo(meminfo, status));
    // The kB of this text are units of 1024 bytes.
    EXPECT_EQ(status.TotalPhys, 16000000ull * 1024);
    EXPECT_EQ(status.AvailPhys, 4000000ull * 1024);
    // The load is the used share in percent: (16000000 - 4000000) / 16000000 = 75. MemFree plays
    // no part when MemAvailable is given.
    EXPECT_EQ(status.MemoryLoad, 75u);
    // The page file figures include physical memory: 16000000 + 2000000 in total, 4000000 +
    // 1500000 available.
    EXPECT_EQ(status.TotalPageFile, 18000000ull * 1024);
    EXPECT_EQ(status.AvailPageFile, 5500000ull * 1024);

    // Without MemAvailable: free memory plus buffers and caches.
    ASSERT_TRUE(ParseMemInfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n", status));
    // 100 free + 50 buffers + 250 cached = 400 kB.
    EXPECT_EQ(status.AvailPhys, 400ull * 1024);

    // Broken texts leave the status as it was.
    const TMemoryStatusEx before = status;
    // In order: no text, a total that is no number, no total at all, and a total of zero, from
    // which no load could be computed.
    for (const char* broken : {"", "MemTotal: lots kB\nMemAvailable: 1 kB\n", "MemAvailable: 5 kB\n",
                               "MemTotal: 0 kB\nMemAvailable: 0 kB\n"}) {
        EXPECT_FALSE(ParseMemInfo(broken, status)) << broken;
        EXPECT_EQ(status.TotalPhys, before.TotalPhys);
    }
}

TEST(GlobalHelpers, StringRoutines) {
    // With true the character goes from both ends and stays inside the text; with false it goes
    // everywhere.
    EXPECT_EQ(TrimCharSet("-", "--a-b--", true), "a-b");
    EXPECT_EQ(TrimCharSet("-", "--a-b--", false), "ab");
    EXPECT_EQ(TrimCharSet("-", "----", true), "");

    // The colon of a drive and the backslashes stay, so a whole path can be passed in.
    EXPECT_EQ(ReplaceInvalidFileNameChars("C:\\shows\\what?.txt", '_'), "C:\\shows\\what_.txt");
    // The six characters after the drive colon become six dashes. The colon at the end is replaced
    // too, since it is not in the drive position.
    EXPECT_EQ(ReplaceInvalidFileNameChars("a:\"*/<>|b:", '-'), "a:------b-");

    EXPECT_EQ(RemoveChar('x', "axbxc"), "abc");
    EXPECT_EQ(ReplaceBlanks("a b  c", '_'), "a_b__c");
    EXPECT_EQ(ReplaceCharByString("a\rb", '\r', "<br>"), "a<br>b");
    // CR and LF of a pair each become a space, which keeps the length; a lone LF is left alone.
    EXPECT_EQ(LineBreaksToSpaces("a\r\nb\nc"), "a  b\nc");

    const QString encoded = EncodeLineBreaks("line 1\r\nline 2");
    // CR turns into character 12 and LF into 11, so the text fits on one line and can be decoded
    // without loss.
    EXPECT_EQ(encoded, QString("line 1") + QChar(12) + QChar(11) + "line 2");
    EXPECT_EQ(DecodeLineBreaks(encoded), "line 1\r\nline 2");

    // Only ASCII letters fold.
    EXPECT_EQ(CompareTextNoCase("Intro.MP4", "intro.mp4"), 0);
    // Case must be folded before the comparison: by plain character codes "a" (97) would sort
    // after "A" (65).
    EXPECT_LT(CompareTextNoCase("abc", "ABD"), 0);
    EXPECT_GT(CompareTextNoCase("abcd", "ABC"), 0);
    EXPECT_TRUE(SameTextNoCase("Show", "sHOW"));
    EXPECT_FALSE(SameTextNoCase(QString::fromUtf8("Ä"), QString::fromUtf8("ä")));
}

TEST(GlobalHelpers, CutStringUntil) {
    // The part before the separator is returned and cut from the string together with the
    // separator. If there is none, the whole text is returned and the flag decides whether the
    // string is emptied. A loop that cuts until the string is empty needs true, or the last item
    // would come back forever.
    const struct {
        const char* s;
        const char* separator;
        bool clearIfMissing;
        const char* result;
        const char* rest;
    } cases[] = {
        {"a;b;c", ";", false, "a", "b;c"},           {";b", ";", false, "", "b"},
        {"abc", ";", false, "abc", "abc"},           {"abc", ";", true, "abc", ""},
        {"key=>value", "=>", false, "key", "value"},
    };
    for (const auto& c : cases) {
        QString s = c.s;
        EXPECT_EQ(CutStringUntil(s, c.separator, c.clearIfMissing), c.result) << c.s;
        EXPECT_EQ(s, c.rest) << c.s;
    }
}

TEST(GlobalHelpers, ParseNumberList) {
    // When no list can be read, the result holds just the default value, but an opening bracket
    // may already be gone from the string: "[12" leaves "12". A closed list without numbers,
    // "[abc]", is a success and gives an empty list. With bracketOnly, bare numbers such as "4,5"
    // are not taken.
    const struct {
        const char* s;
        bool bracketOnly;
        QList<int> numbers;
        const char* rest;
    } cases[] = {
        {"[1,2,3] other", false, {1, 2, 3}, " other"},
        {"[]x", false, {-1}, "]x"},
        {"[12", false, {-1}, "12"},
        {"4,5 x", false, {4, 5}, " x"},
        {"4,5 x", true, {-1}, "4,5 x"},
        {"", false, {-1}, ""},
        {"x[1]", false, {-1}, "x[1]"},
        {"[-3, a7b, 99999999999, 8]", false, {3, 7, 8}, ""},  // no signs; a run out of range is skipped
        {"[abc]", false, {}, ""},
    };
    for (const auto& c : cases) {
        QString s = c.s;
        EXPECT_EQ(ParseNumberList(s, c.bracketOnly, -1), c.numbers) << c.s;
        EXPECT_EQ(s, c.rest) << c.s;
    }
}

TEST(GlobalHelpers, ExtractGUIDFromString) {
    const QUuid guid("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    // The GUID may stand anywhere in the text and in either case, but needs its braces, dashes and
    // full length. In "}{" the closing brace comes before the opening one, so the two enclose
    // nothing.
    const struct {
        const char* s;
        QUuid expected;
    } cases[] = {
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", guid},
        {"Filter={6f9619ff-8b86-d011-b42d-00c04fc964ff} (video)", guid},
        {"", QUuid()},
        {"no guid", QUuid()},
        {"{6F9619FF-8B86-D011-B42D}", QUuid()},
        {"{6F9619FF8B86D011B42D00C04FC964FF}", QUuid()},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FX}", QUuid()},
        {"}{", QUuid()},
    };
    for (const auto& c : cases) EXPECT_EQ(ExtractGUIDFromString(c.s), c.expected) << c.s;
}

TEST(GlobalHelpers, AnsiCodePageAndMD5) {
    const QString text = QString::fromUtf8("Preis: 5€ – „gut“ ÿ");
    const QByteArray bytes = StringToAnsi(text);
    // One byte per character as in Windows-1252, where the euro sign is 0x80 and the dash 0x96.
    EXPECT_EQ(bytes, QByteArray("Preis: 5\x80 \x96 \x84gut\x93 \xFF"));
    EXPECT_EQ(AnsiToString(bytes), text);
    // A character outside the code page becomes "?", so this direction can lose text.
    EXPECT_EQ(StringToAnsi(QString::fromUtf8("Ω")), "?");
    // Byte 0x81 has no character in Windows-1252 and maps to the code point of the same number.
    EXPECT_EQ(AnsiToString("\x81"), QString(QChar(0x81)));

    EXPECT_EQ(MD5HexString(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(MD5HexString("abc"), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(GlobalHelpers, FileNameParts) {
    // The extension starts at the last dot behind the last separator, so the dot in
    // "/home/show.d/clip" does not count. A colon separates after a drive letter ("C:clip.wav")
    // but belongs to the name in "Act 1: Intro". URLs keep their full text as name, and the query
    // is left out when the extension is sought.
    const struct {
        const char* name;
        const char* extension;
        const char* nameOnly;
    } cases[] = {
        {"C:\\Shows\\Intro.MP4", ".MP4", "Intro.MP4"},
        {"/home/show/clip.final.mov", ".mov", "clip.final.mov"},
        {"/home/show.d/clip", "", "clip"},
        {"clip.", ".", "clip."},
        {"C:clip.wav", ".wav", "clip.wav"},
        {"http://host:8080/live/stream.m3u8?token=a.b#x", ".m3u8", "http://host:8080/live/stream.m3u8?token=a.b#x"},
        {"http://host/live/", "", "http://host/live/"},
        {"ndi://MACHINE (Cam.1 left)", "", "ndi://MACHINE (Cam.1 left)"},
        {"/shows/Act 1: Intro.ZEL_Project_mirevo_zuzezuvo", ".ZEL_Project_mirevo_zuzezuvo",
         "Act 1: Intro.ZEL_Project_mirevo_zuzezuvo"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetFileExtension(c.name), c.extension) << c.name;
        EXPECT_EQ(GetFileNameOnly(c.name), c.nameOnly) << c.name;
    }
}

TEST(GlobalHelpers, NetworkPathsAndStreamURLs) {
    // Z: is a remote drive mounted at /mnt/share, so a file on it must count as network in both
    // spellings, "Z:\a.mp4" and "/mnt/share/a.mp4".
    ZELPath::SetDrives(
        {{"C:", "/", "", ZELPath::TDriveType::dtFixed}, {"Z:", "/mnt/share", "Share", ZELPath::TDriveType::dtRemote}});
    const struct {
        const char* name;
        bool network;
    } cases[] = {
        {"\\\\server\\share\\a.mp4", true},
        {"//server/share/a.mp4", true},
        {"Z:\\a.mp4", true},
        {"/mnt/share/a.mp4", true},
        {"ndi://MACHINE (Cam)", true},
        {"C:\\a.mp4", false},
        {"/home/a.mp4", false},
        {"http://host/a.mp4", false},
        {"\\", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsNetworkPath(c.name), c.network) << c.name;

    // Without the media layer's check no name is a stream URL.
    EXPECT_FALSE(IsWindowsMediaStreamURL("http://server:8080/live.nsv"));
    // The services are shared by the whole program, so the old set is kept and put back at the
    // end.
    const TMediaSourcesServices before = MediaSourcesServices();
    TMediaSourcesServices media = before;
    // This check accepts names without "refused". The later rejections of names without that word
    // therefore come from IsWindowsMediaStreamURL's own conditions.
    media.MediaStreamURLCheck = [](const QString& Name) { return !Name.contains("refused"); };
    SetMediaSourcesServices(media);
    EXPECT_TRUE(IsWindowsMediaStreamURL("http://server:8080/live.nsv"));
    EXPECT_FALSE(IsWindowsMediaStreamURL("http://server/refused.m3u"));  // the media layer says no
    EXPECT_FALSE(IsWindowsMediaStreamURL("//server/share/list.m3u"));    // no ":" after the third character
    EXPECT_FALSE(IsWindowsMediaStreamURL("http://server/clip.mp4"));     // neither .nsv nor .m3u
    EXPECT_FALSE(IsWindowsMediaStreamURL("/home/list.m3u"));             // neither network path nor URL
    SetMediaSourcesServices(before);
    ZELPath::ResetDrives();
}

TEST(GlobalHelpers, CompareFileTimeTolerant) {
    auto at = [](const char* text) {
        return DateTimeToFileTime(QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate));
    };
    // Up to two seconds apart counts as equal (01 and 03), three do not (01 and 04). The tolerance
    // does not reach across a minute: 12:00:59 and 12:01:00 differ by one second and still compare
    // as -1.
    const struct {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"2024-05-01T12:00:01Z", "2024-05-01T12:00:03Z", 0},  {"2024-05-01T12:00:03Z", "2024-05-01T12:00:01Z", 0},
        {"2024-05-01T12:00:01Z", "2024-05-01T12:00:04Z", -1}, {"2024-05-01T12:00:59Z", "2024-05-01T12:01:00Z", -1},
        {"2024-05-02T12:00:00Z", "2024-05-01T12:00:00Z", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(CompareFileTimeTolerant(at(c.a), at(c.b)), c.expected) << c.a << " " << c.b;
    // A time that does not convert compares exactly.
    EXPECT_EQ(CompareFileTimeTolerant(-5, -5), 0);
    EXPECT_EQ(CompareFileTimeTolerant(-5, at("2024-05-01T12:00:00Z")), -1);

    const QDateTime t = QDateTime::fromString("1601-01-01T00:00:00.001Z", Qt::ISODateWithMs);
    // File times count steps of 100 ns from the start of 1601 in UTC, so one millisecond is 10000.
    EXPECT_EQ(DateTimeToFileTime(t), 10000);
    EXPECT_EQ(FileTimeToDateTime(10000), t);
}

TEST(GlobalHelpers, FileInfoToTextShowsTrueDatesAndTheFullSize) {
    // A creation time on a whole second and a size beyond 32 bits.
    const QDateTime created = QDateTime::fromString("2023-03-04T05:06:07Z", Qt::ISODate);
    const QDateTime modified = QDateTime::fromString("2024-10-11T12:13:14.500Z", Qt::ISODateWithMs);
    TFileInformation info;
    info.CreationTime = DateTimeToFileTime(created);
    info.LastWriteTime = DateTimeToFileTime(modified);
    info.FileSize = 5368709120ull;  // 5 GiB: the low 32 bits are 1 GiB
    const QString pattern = "dd.MM.yyyy HH:mm:ss";
    // The text shows local time, so the expected dates are converted as well and the test holds in
    // any time zone. The half second of the modified time is dropped by the pattern.
    EXPECT_EQ(FileInfoToText(info), "Size: 5368709120 bytes.   (Created: " + created.toLocalTime().toString(pattern) +
                                        "   Modified: " + modified.toLocalTime().toString(pattern) + ")");

    // A size of exactly 4 GiB (low 32 bits 0) and an unknown creation time.
    info.FileSize = 4294967296ull;
    // Zero stands for an unknown time and must not be printed as a date in 1601.
    info.CreationTime = 0;
    EXPECT_TRUE(FileInfoToText(info).startsWith("Size: 4294967296 bytes.   (Created: ??   Modified: "));
}

TEST(GlobalHelpers, FilesOnDisk) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("Media"));
    writeHelperFile(dir.path() + "/Media/Clip.WAV", QByteArray(1234, 'x'));
    ZELPath::SetDrives({{"M:", dir.path(), "", ZELPath::TDriveType::dtFixed}});

    EXPECT_TRUE(GlobalFileExists(dir.path() + "/Media/Clip.WAV"));
    // The stored form is mapped through drive M: and then matched without regard to case, though
    // the name on disk is Media/Clip.WAV.
    EXPECT_TRUE(GlobalFileExists("m:\\media\\clip.wav"));
    EXPECT_FALSE(GlobalFileExists(dir.path() + "/Media"));
    EXPECT_FALSE(GlobalFileExists(dir.path() + "/Media/none.wav"));
    EXPECT_FALSE(GlobalFileExists(""));

    TFileInformation info;
    QString text;
    ASSERT_TRUE(GetFileInfoWithText("M:\\MEDIA\\clip.wav", info, text));
    EXPECT_EQ(info.FileSize, 1234u);
    EXPECT_EQ(info.FileAttributes & faDirectory, 0u);
    EXPECT_NE(info.LastWriteTime, 0);
    EXPECT_NE(info.CreationTime, 0);
    EXPECT_EQ(info.NumberOfLinks, 1u);
    EXPECT_TRUE(text.startsWith("Size: 1234 bytes.   (Created: ")) << text.toStdString();
    EXPECT_FALSE(text.contains("??"));

    ASSERT_TRUE(GetFileAttributesInfo(dir.path() + "/Media", info));
    EXPECT_NE(info.FileAttributes & faDirectory, 0u);

    // A value is planted here so that the zero after the failed call proves that the structure was
    // reset.
    info.FileSize = 99;
    EXPECT_FALSE(GetFileInfoWithText(dir.path() + "/missing.wav", info, text));
    EXPECT_EQ(info.FileSize, 0u);
    // The backslash in "?\?)" keeps the two question marks and the bracket from forming a
    // trigraph, which some language modes turn into "]".
    EXPECT_EQ(text, "Size: ?? bytes.   (Created: ??   Modified: ?\?)");
    ZELPath::ResetDrives();
}

TEST(GlobalHelpers, DirectoryExistsAndForceDirectories) {
    QTemporaryDir dir;
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkpath("Shows/Act 1: Intro"));
    QFile file(root + "/afile.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // QFile::link takes the target first and the new link second. The next link points to a target
    // that does not exist.
    ASSERT_TRUE(QFile::link(root + "/Shows", root + "/linked"));
    ASSERT_TRUE(QFile::link(root + "/gone", root + "/dangling"));
    ZELPath::SetDrives({{"M:", root, "", ZELPath::TDriveType::dtFixed}});

    const struct {
        QString path;
        bool exists;
    } existing[] = {
        {root + "/Shows", true},           {root + "/Shows/Act 1: Intro/", true},
        {"m:\\shows\\ACT 1: INTRO", true},                                // stored form, other case
        {root + "/linked", true},                                         // links are followed
        {root + "/dangling", false},       {root + "/afile.txt", false},  // a file is no folder
        {root + "/missing", false},        {"", false},
        {"http://host/folder", false},
    };
    for (const auto& c : existing) EXPECT_EQ(GlobalDirectoryExists(c.path), c.exists) << c.path.toStdString();

    EXPECT_TRUE(GlobalForceDirectories(root + "/Shows"));
    EXPECT_TRUE(GlobalForceDirectories(root + "/new/a/b"));
    EXPECT_TRUE(QFileInfo(root + "/new/a/b").isDir());
    // Existing elements keep their spelling; only the missing ones are made.
    EXPECT_TRUE(GlobalForceDirectories("M:\\SHOWS\\ZEL thumbnails"));
    EXPECT_TRUE(QFileInfo(root + "/Shows/ZEL thumbnails").isDir());
    // A second folder in the spelling of the request must not appear beside the existing "Shows".
    EXPECT_FALSE(QFileInfo::exists(root + "/SHOWS"));
    // The new folder is made inside the link's target, where the next line looks for it.
    EXPECT_TRUE(GlobalForceDirectories(root + "/linked/via link"));
    EXPECT_TRUE(QFileInfo(root + "/Shows/via link").isDir());

    // A file in the way makes the call fail, whether it is a parent or the last element.
    EXPECT_FALSE(GlobalForceDirectories(root + "/afile.txt/sub"));
    EXPECT_FALSE(GlobalForceDirectories(root + "/afile.txt"));
    EXPECT_FALSE(GlobalForceDirectories(""));
    ZELPath::ResetDrives();
}
