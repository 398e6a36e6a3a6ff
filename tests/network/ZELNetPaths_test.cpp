/*
 * Checks how file names sent by a server are turned into local names below the client's download
 * and preset folders, and back again. The mapping reads its target folders from global paths,
 * which the fixture points into a temporary folder and restores afterwards. A refused name gives
 * an empty result and a log line, while a folder that cannot be created throws, so callers have
 * two kinds of failure to handle.
 */
#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "network/ZEL_LANConnectionManager.h"
#include "support/TestLog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The client's download and preset folders in a temporary folder.
class DownloadFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Tmp.isValid());
        // The ending of a name decides its target folder, so the file type tables are filled
        // before anything is mapped.
        BuildFileTypeTables();
        // TearDown restores by index, so the order here and there must stay the same.
        Saved = {Path_ClientProjects, Path_Presets_Warp, Path_Presets_SoftedgeMask};
        Base = Tmp.path() + "/Client/";
        // Base has the final "/" and this path does not, so the expected names also prove that the
        // mapping adds the separator.
        Path_ClientProjects = Tmp.path() + "/Client";  // without the final "/"
        Path_Presets_Warp = Tmp.path() + "/Presets/Warp/";
        Path_Presets_SoftedgeMask = Tmp.path() + "/Presets/SoftedgeMask/";
    }
    void TearDown() override {
        Path_ClientProjects = Saved[0];
        Path_Presets_Warp = Saved[1];
        Path_Presets_SoftedgeMask = Saved[2];
    }
    // With Anyway false, a name without a folder such as "clip.mp4" comes back unchanged; with
    // true it is placed below the download folder. Create also makes the folders on disk.
    QString Map(const QString& Name, bool Anyway = true, bool Create = false) {
        return Manager.AdjustFileNameToZELNETPath(Name, Anyway, Create);
    }

    QTemporaryDir Tmp;
    QStringList Saved;
    QString Base;
    TZEL_LANConnectionManager Manager;
};

// A drive becomes a folder, "C:" turning into "[_C_]", so equal paths on two drives stay apart.
// Projects, warps and masks lose their server folder and keep only the file name. Mapping a mapped
// name again changes nothing.
TEST_F(DownloadFolder, ServerNamesMapBelowTheDownloadFolder) {
    const QString Project = "C:\\Shows\\show1.ZEL_Project_mirevo_zuzezuvo";
    struct Case {
        QString Name;
        bool Anyway;
        QString Expected;
    } Cases[] = {
        {"C:\\Media\\Video\\clip.mp4", false, Base + "[_C_]/Media/Video/clip.mp4"},
        {Base + "[_C_]/Media/Video/clip.mp4", false, Base + "[_C_]/Media/Video/clip.mp4"},  // mapped stays
        {Project, false, Base + "show1.ZEL_Project_mirevo_zuzezuvo"},
        {"E:\\Anything\\wall.ZEL_Warp", false, Path_Presets_Warp + "wall.ZEL_Warp"},
        {"E:\\x\\left.ZEL_Softedge_mask", false, Path_Presets_SoftedgeMask + "left.ZEL_Softedge_mask"},
        {"clip.mp4", true, Base + "clip.mp4"},
        {"clip.mp4", false, "clip.mp4"},
        {"/home/show/media/a.wav", true, Base + "home/show/media/a.wav"},  // a rooted server folder
        {"ndi://STUDIO (Cam 1)", true, "ndi://STUDIO (Cam 1)"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Map(C.Name, C.Anyway).toStdString(), C.Expected.toStdString()) << C.Name.toStdString();

    // The server's own folder that happens to be the client's: no second copy
    // of the folder names.
    EXPECT_EQ(Map(Base + "sub/a.wav"), Base + "sub/a.wav");
    // The way back gives forward slashes, even where the server's name had backslashes.
    EXPECT_EQ(TZEL_LANConnectionManager::AdjustFileNameFromZELNETPath(Base + "[_C_]/Media/clip.mp4"),
              "C:/Media/clip.mp4");
    EXPECT_EQ(TZEL_LANConnectionManager::AdjustFileNameFromZELNETPath("C:/Media/clip.mp4"), "C:/Media/clip.mp4");
}

// Only names that kept their folders can be turned back. A project or a bare "clip.mp4" directly
// in the download folder no longer tells where it came from, so it is returned as it is.
TEST_F(DownloadFolder, MappedNamesTurnBackIntoTheServersNames) {
    // Server name -> its local copy -> the name the server is asked for.
    for (const QString Server : {"C:/Media/Video/clip.mp4", "/home/show/media/a.wav", "/srv/x/y/z.png"})
        EXPECT_EQ(Manager.ServerFileNameOf(Map(Server)).toStdString(), Server.toStdString());
    // Names the mapping does not lead back from stay as they are.
    for (const QString& Other : {QString("/elsewhere/clip.mp4"), Base + "show1.ZEL_Project_mirevo_zuzezuvo",
                                 Base + "clip.mp4", QString("ndi://STUDIO (Cam 1)"), QString()})
        EXPECT_EQ(Manager.ServerFileNameOf(Other).toStdString(), Other.toStdString());
}

TEST_F(DownloadFolder, HostileNamesNeverLeaveTheFolder) {
    zeltest::LogCapture Log;
    const QString Hostile[] = {
        "C:\\Media\\..\\..\\..\\etc\\passwd",
        "..\\..\\outside.wav",
        "/home/show/../../../etc/passwd",
        Base + "[_C_]/../../escape.wav",
        "x[_C_]\\..\\..\\..\\escape.wav",
        "C:\\Media\\..",
        "E:\\x\\..",
        "\\\\server\\share\\clip.mp4",
        "//server/share/clip.mp4",
        "ndi://../../escape.wav",
        "..\\show1.ZEL_Project_mirevo_zuzezuvo\\..",
        QString("C:\\a\\b") + QChar(0) + ".wav",
        // Too deep, a part too long, too long in all.
        "/" + QString("a/").repeated(2000) + "x.txt",
        "D:\\" + QString("p\\").repeated(cZELNetMaxNameFolders) + "x.wav",
        "D:\\" + QString(cZELNetMaxNamePartLength + 1, 'n') + ".wav",
        QString(cZELNetMaxNamePartLength + 1, 'n') + ".ZEL_Project_mirevo_zuzezuvo",
        "D:\\" + (QString(200, 'l') + "\\").repeated(6) + "x.wav",
    };
    for (const QString& Name : Hostile) {
        // Create is on, so a name wrongly accepted would also leave folders behind for the check
        // below.
        const QString R = Map(Name, true, true);
        EXPECT_TRUE(R.isEmpty()) << Name.toStdString() << " -> " << R.toStdString();
    }
    // One line for each name, so no refusal is silent or logged twice.
    EXPECT_EQ(Log.CountContaining("Refused file name from the server ["), int(std::size(Hostile)));
    // Nothing was created outside.
    EXPECT_EQ(QDir(Tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());

    // Up to the limits names are taken.
    const QString Deepest = QString("p\\").repeated(cZELNetMaxNameFolders - 1) + "x.wav";
    // One folder fewer than the refused "p" name above, which pins the limit from both sides.
    EXPECT_EQ(Map("D:\\" + Deepest), Base + "[_D_]/" + QString(Deepest).replace('\\', '/'));

    // Dots inside names are fine.
    EXPECT_EQ(Map("C:\\My..Media\\a..b.wav"), Base + "[_C_]/My..Media/a..b.wav");
}

TEST_F(DownloadFolder, FoldersAreCreatedWhenAsked) {
    const QString R = Map("D:\\Show\\Audio\\a.wav", true, true);
    EXPECT_EQ(R, Base + "[_D_]/Show/Audio/a.wav");
    // Only the folders are made; the file itself is left to whoever writes it.
    EXPECT_TRUE(QFileInfo(Base + "[_D_]/Show/Audio").isDir());

    // A file in the way of the folder: the creation fails with a clear text.
    QDir().mkpath(Base + "[_D_]");
    // A plain file now has the name the mapping needs for a folder, so creating that folder must
    // fail.
    QFile Blocker(Base + "[_D_]/Blocked");
    ASSERT_TRUE(Blocker.open(QIODevice::WriteOnly));
    Blocker.close();
    try {
        Map("D:\\Blocked\\b.wav", true, true);
        // Reached only if nothing was thrown; FAIL returns from the test and does not end up in
        // the handler below.
        FAIL() << "no exception";
    } catch (const std::exception& E) {
        EXPECT_TRUE(QString::fromLocal8Bit(E.what()).startsWith("Could not create directory: \r\n"));
    }
}

}  // namespace
