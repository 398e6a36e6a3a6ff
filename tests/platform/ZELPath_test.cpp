#include "platform/ZELPath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ZELPath;

namespace {

// Every test starts and ends with the default drive table.
class ZELPathTest : public ::testing::Test {
protected:
    void SetUp() override { ResetDrives(); }
    void TearDown() override { ResetDrives(); }
};

void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

TEST_F(ZELPathTest, StoredPathsBecomeNative) {
    SetDrives({{"C:", "/", "System", TDriveType::dtFixed},
               {"d", "/media/data", "Data", TDriveType::dtFixed},
               {"Z:", "/mnt/share/", "Share", TDriveType::dtRemote}});

    const struct {
        const char* stored;
        const char* native;
    } cases[] = {
        {"C:\\Shows\\Intro.mp4", "/Shows/Intro.mp4"},
        {"c:\\Shows\\\\Intro.mp4", "/Shows/Intro.mp4"},
        {"D:\\clips\\a.wav", "/media/data/clips/a.wav"},
        {"D:clips\\a.wav", "/media/data/clips/a.wav"},
        {"Z:\\", "/mnt/share/"},
        {"Q:\\unknown\\x.png", "Q:/unknown/x.png"},    // no such drive: separators only
        {"Media\\Loops\\b.mov", "Media/Loops/b.mov"},  // relative stays relative
        {"\\\\server\\share\\c.jpg", "//server/share/c.jpg"},
        {"/already/native//path", "/already/native/path"},
        {"http://host:8080/a\\b", "http://host:8080/a\\b"},  // URLs are left alone
        {"ndi://MACHINE (Cam 1)", "ndi://MACHINE (Cam 1)"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToNative(QString::fromUtf8(c.stored)), QString::fromUtf8(c.native)) << c.stored;
}

TEST_F(ZELPathTest, OnlyARealSchemeMakesAURL) {
    const struct {
        const char* name;
        bool url;
    } cases[] = {
        {"http://host/a.mp4", true},
        {"HTTPS://host:8443/a", true},
        {"rtsp://cam/stream", true},
        {"udp://@239.0.0.1:1234", true},
        {"file:///home/show/a.mov", true},
        {"ndi://MACHINE (Cam 1)", true},
        {"mms://server/live", true},
        {"srt://host:9000", true},
        {"/shows/Act 1: Intro.ZEL_Project_mirevo_zuzezuvo", false},
        {"Act 1: Intro.ZEL_Project_mirevo_zuzezuvo", false},
        {"C:\\Shows\\Act 2: Finale.mp4", false},
        {"C:/x", false},
        {"note://something", false},  // no scheme the program opens
        {"http:/host", false},
        {"://host", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsURL(QString::fromUtf8(c.name)), c.url) << c.name;

    // A show name with ":" stays a path and maps like any other.
    SetDrives({{"C:", "/data/", "", TDriveType::dtFixed}});
    EXPECT_EQ(ToNative("C:\\Shows\\Act 1: Intro.mp4"), "/data/Shows/Act 1: Intro.mp4");
}

TEST_F(ZELPathTest, DriveTableLookups) {
    SetDrives({{"C:", "/", "", TDriveType::dtFixed}});
    EXPECT_EQ(FindDrive("c:")->Root, "/");
    EXPECT_FALSE(FindDrive("D:").has_value());

    SetDrives({{"C:", "/", "", TDriveType::dtFixed}, {"Z:", "/mnt/share", "Share", TDriveType::dtRemote}});
    EXPECT_EQ(FindDrive("z")->Root, "/mnt/share/");
    EXPECT_EQ(DriveOfPath("/mnt/share/show/a.mp4")->Letter, "Z:");  // the longest root wins
    EXPECT_EQ(DriveOfPath("/mnt/share")->Letter, "Z:");
    EXPECT_EQ(DriveOfPath("/mnt/sharedthing")->Letter, "C:");
    EXPECT_EQ(DriveOfPath("/home/x")->Type, TDriveType::dtFixed);

    // By default the mounted volumes: "C:" for the root, further letters in order.
    ResetDrives();
    const QList<TDrive> drives = Drives();
    ASSERT_FALSE(drives.isEmpty());
    EXPECT_EQ(drives.first().Letter, "C:");
    EXPECT_EQ(drives.first().Root, "/");
    for (qsizetype i = 1; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].Letter, QString(QChar(char16_t(u'C' + i))) + ":");
        EXPECT_TRUE(drives[i].Root.endsWith('/'));
    }
}

TEST_F(ZELPathTest, NamesCompareWithoutCase) {
    EXPECT_TRUE(SameName("Intro.MP4", "intro.mp4"));
    EXPECT_FALSE(SameName("intro.mp4", "intro.mp3"));
    EXPECT_LT(CompareNames("abc", "ABD"), 0);
    EXPECT_TRUE(SamePath("C:\\Shows\\Intro.mp4", "/shows/INTRO.mp4"));
    EXPECT_EQ(FileNameOf("C:\\Shows\\Intro.mp4"), "Intro.mp4");
    EXPECT_EQ(FileNameOf("/a/b/c.txt"), "c.txt");
    EXPECT_EQ(FileNameOf("plain"), "plain");
}

TEST_F(ZELPathTest, OnDiskSpellingFollowsTheFolders) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path();
    ASSERT_TRUE(QDir(root).mkpath("Shows/Opening Night"));
    touch(root + "/Shows/Opening Night/Intro.MP4");

    // Wrong case in every element: the disk's spelling comes back.
    EXPECT_EQ(OnDiskSpelling(root + "/shows/OPENING night/intro.mp4"), root + "/Shows/Opening Night/Intro.MP4");
    // A stored "\" path on a drive mapped to the temp folder.
    SetDrives({{"E:", root, "", TDriveType::dtRemovable}});
    EXPECT_EQ(OnDiskSpelling("e:\\SHOWS\\opening night\\INTRO.mp4"), root + "/Shows/Opening Night/Intro.MP4");
    // Exact spelling is returned as is; a trailing "/" stays.
    EXPECT_EQ(OnDiskSpelling(root + "/Shows/"), root + "/Shows/");
    // A missing element: what was found keeps the disk's spelling, the rest stays as given.
    EXPECT_EQ(OnDiskSpelling(root + "/SHOWS/Missing/File.txt"), root + "/Shows/Missing/File.txt");
}

TEST_F(ZELPathTest, OnDiskSpellingPrefersTheExactNameAmongCaseTwins) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    touch(dir.path() + "/clip.wav");
    touch(dir.path() + "/CLIP.wav");
    EXPECT_EQ(OnDiskSpelling(dir.path() + "/CLIP.wav"), dir.path() + "/CLIP.wav");
    EXPECT_EQ(OnDiskSpelling(dir.path() + "/clip.wav"), dir.path() + "/clip.wav");
    // Neither spelling exists: one of the twins is taken (the first by name).
    EXPECT_EQ(OnDiskSpelling(dir.path() + "/Clip.wav"), dir.path() + "/CLIP.wav");
}

TEST_F(ZELPathTest, OnDiskSpellingOfRelativePaths) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath("Media"));
    touch(dir.path() + "/Media/Loop.mov");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_EQ(OnDiskSpelling("media\\loop.MOV"), "Media/Loop.mov");
    QDir::setCurrent(previous);
}
