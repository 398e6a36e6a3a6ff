// A project with one object track whose load-object command plays a short
// video (frames coded by their grey), opened from the command line on a
// virtual X server with a fresh data root: the thumbnail worker writes the
// clip's ".vgd" file into the data root's "VideoGraphicDataFiles" folder and
// the track's header shows the frame of the play position in its film strip.
// The header is saved to screenshots/video_thumbnails.png. A damaged cache
// file found at the next start is deleted with its reason and built again.
#include "app/VirtualScreenFixture.h"

#include "support/TestEvents.h"
#include "support/TestSupport.h"
#include "video/VideoTextureTestUtil.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QStandardPaths>

#include <cstdlib>

namespace {

using apptest::kProgramTimeoutMs;

// The object track's symbol: its orange field (the icon resource's colour).
bool IsObjectSymbolOrange(QRgb C) { return qRed(C) == 240 && qGreen(C) == 120 && qBlue(C) == 0; }

// The clip: 20 frames (0.8 s) coded from 8 on, so that none is as dark as
// the header's background or as grey as the film's sprocket holes.
constexpr int cClipFrames = 20;
constexpr int cClipFirstCode = 8;

// The grey frame Frame of the coded clip shows on screen (luma 16 + 8 code
// in video range).
int CodedFrameGrey(int Frame) { return (8 * (cClipFirstCode + Frame)) * 255 / 219; }

struct TFilmStripFound {
    QPoint Symbol{-1, -1};
    int FramePixels = 0;  // pixels of the frame's grey below the symbol
    QRect Header;
};

TFilmStripFound FindFilmStrip(const QImage& Screen, int Grey) {
    TFilmStripFound F;
    // The main window takes the left 60 % of the screen.
    const int Right = Screen.width() * 6 / 10;
    for (int y = 0; y < Screen.height() && F.Symbol.x() < 0; ++y)
        for (int x = 0; x < Right; ++x)
            if (IsObjectSymbolOrange(Screen.pixel(x, y)) && x + 10 < Screen.width() && y + 6 < Screen.height() &&
                IsObjectSymbolOrange(Screen.pixel(x + 10, y + 6))) {
                F.Symbol = QPoint(x, y);
                break;
            }
    if (F.Symbol.x() < 0) return F;
    F.Header = QRect(F.Symbol.x() - 6, F.Symbol.y() - 6, 200, 220).intersected(Screen.rect());
    // The thumbnails' column, left of the subtracks' value names.
    const QRect Column = QRect(F.Header.left(), F.Symbol.y() + 16, 110, 200).intersected(Screen.rect());
    for (int y = Column.top(); y <= Column.bottom(); ++y)
        for (int x = Column.left(); x <= Column.right(); ++x) {
            const QRgb C = Screen.pixel(x, y);
            if (std::abs(qRed(C) - Grey) <= 10 && std::abs(qGreen(C) - Grey) <= 10 && std::abs(qBlue(C) - Grey) <= 10)
                ++F.FramePixels;
        }
    return F;
}

class VideoThumbnailsProgram : public apptest::VirtualScreenTest {
protected:
    void SetUp() override {
        apptest::VirtualScreenTest::SetUp();
        if (HasFatalFailure()) return;
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            GTEST_SKIP() << "no virtual X server (Xvfb) installed";
        ASSERT_TRUE(StartScreen()) << "the X server gave no display number";
        FClip = FHome.filePath(QStringLiteral("coded.webm"));
        ASSERT_TRUE(videotest::MakeColourCodedClip(FClip, cClipFrames, 160, 120, cClipFirstCode));
        // The command runs from 0 s to 60 s on address 1 and plays the clip
        // from its start.
        FProject =
            WriteProjectLines(QStringLiteral("video_thumbnails"), {QStringLiteral("[ZEL-FileSettings]"),
                                                                   QStringLiteral("Is-WideStringFile=1"),
                                                                   QStringLiteral("[ZEL Tarvix 2 Multitrack Project]"),
                                                                   QStringLiteral("Version=6.00"),
                                                                   QStringLiteral("[Global_Settings]"),
                                                                   QStringLiteral("TrackCount=1"),
                                                                   QStringLiteral("[TrackInfos_0]"),
                                                                   QStringLiteral("Type=TMirevoObjectSpurControl"),
                                                                   QStringLiteral("Address=1"),
                                                                   QStringLiteral("Height=220"),
                                                                   QStringLiteral("[Project_Globals]"),
                                                                   QStringLiteral("CommandCount=1"),
                                                                   QStringLiteral("[Command_0]"),
                                                                   QStringLiteral("Type=13"),
                                                                   QStringLiteral("CommandGUID=1"),
                                                                   QStringLiteral("Address=1"),
                                                                   QStringLiteral("StartTime=0"),
                                                                   QStringLiteral("Duration=600000000"),
                                                                   QStringLiteral("StreamVideo=1"),
                                                                   QStringLiteral("VideoPlayback_0=1"),
                                                                   QStringLiteral("SMOD_SourceType=0"),
                                                                   QStringLiteral("SMOD_SourceFile=") + FClip});
    }

    // The finished cache files below the data root.
    QStringList CacheFiles() const {
        QStringList files;
        QDirIterator it(FHome.filePath(QStringLiteral("root")), {QStringLiteral("*.vgd")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        return files;
    }

    bool WaitForCacheFile(QString& File) {
        return zeltest::WaitUntil(
            [&] {
                const QStringList files = CacheFiles();
                if (files.size() != 1) return false;
                File = files.first();
                return true;
            },
            kProgramTimeoutMs);
    }

    void HandOver(const QStringList& Arguments) {
        auto second = Start(Arguments);
        ASSERT_TRUE(second->waitForFinished(kProgramTimeoutMs));
        EXPECT_EQ(second->exitCode(), 0);
    }

    // Waits until the header's film strip shows frame Frame.
    bool WaitForStripFrame(int Frame, QImage& Screen, TFilmStripFound& Found) {
        return zeltest::WaitUntil(
            [&] {
                Screen = this->Screen();
                if (Screen.isNull()) return false;
                Found = FindFilmStrip(Screen, CodedFrameGrey(Frame));
                return Found.FramePixels > 300;
            },
            30000);
    }

    QString FClip;
    QString FProject;
};

TEST_F(VideoThumbnailsProgram, TheObjectTrackShowsTheFrameOfThePlayPositionFromTheWrittenCache) {
    auto program = Start({FProject});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + FProject)) << log.toStdString();
    // The command is in force at the start position: the header asks for
    // the thumbnail of frame 0, the worker builds the cache file and the
    // header is drawn anew with the frame, with nothing else moving.
    QString cacheFile;
    ASSERT_TRUE(WaitForCacheFile(cacheFile)) << CacheFiles().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(cacheFile.contains(QStringLiteral("/VideoGraphicDataFiles/VGD_"))) << cacheFile.toStdString();
    EXPECT_TRUE(cacheFile.endsWith(QStringLiteral("[0].vgd"))) << cacheFile.toStdString();
    QImage screen;
    TFilmStripFound found;
    EXPECT_TRUE(WaitForStripFrame(0, screen, found))
        << "symbol at " << found.Symbol.x() << "," << found.Symbol.y() << ", " << found.FramePixels << " frame pixels";
    // Frame 15 at 0.6 s.
    HandOver({QStringLiteral(".GOTO_TIME=00:00:00.600")});
    EXPECT_TRUE(WaitForStripFrame(15, screen, found)) << found.FramePixels << " frame pixels";
    ASSERT_FALSE(screen.isNull());
    EXPECT_TRUE((found.Header.isEmpty() ? screen : screen.copy(found.Header))
                    .save(zeltest::screenshotPath(QStringLiteral("video_thumbnails"))));
    // Another position shows its own frame (2 at 0.08 s), not the one before.
    HandOver({QStringLiteral(".GOTO_TIME=00:00:00.080")});
    EXPECT_TRUE(WaitForStripFrame(2, screen, found)) << found.FramePixels << " frame pixels";
    EXPECT_LT(FindFilmStrip(screen, CodedFrameGrey(15)).FramePixels, 100);
    Terminate(*program);
    log += QString::fromUtf8(program->readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("FINISHED(True)"))) << log.right(5000).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("PaintHeaderPanel exception"))) << log.right(5000).toStdString();
}

TEST_F(VideoThumbnailsProgram, ADamagedCacheFileFoundAtStartIsDeletedAndBuiltAgain) {
    QString cacheFile;
    QByteArray built;
    {
        auto program = Start({FProject});
        QString log;
        ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + FProject)) << log.toStdString();
        ASSERT_TRUE(WaitForCacheFile(cacheFile));
        ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("FINISHED(True)"))) << log.right(5000).toStdString();
        Terminate(*program);
        QFile file(cacheFile);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        built = file.readAll();
    }
    // The position table is cut short: it no longer ends where the header
    // says.
    ASSERT_GT(built.size(), 200);
    {
        QFile file(cacheFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(built.left(built.size() - 7)), built.size() - 7);
    }
    auto program = Start({FProject});
    QString log;
    ASSERT_TRUE(WaitForLine(*program, log, QStringLiteral("Opening project OK [") + FProject)) << log.toStdString();
    EXPECT_TRUE(WaitForLine(*program, log, QStringLiteral("Delete VideoGraphicData[") + FClip))
        << log.right(5000).toStdString();
    EXPECT_TRUE(WaitForLine(*program, log, QStringLiteral("FINISHED(True)"))) << log.right(5000).toStdString();
    QImage screen;
    TFilmStripFound found;
    EXPECT_TRUE(WaitForStripFrame(0, screen, found)) << found.FramePixels << " frame pixels";
    Terminate(*program);
    // The same file as a build from scratch.
    QFile file(cacheFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), built.size());
    EXPECT_TRUE(file.readAll() == built);
}

}  // namespace
