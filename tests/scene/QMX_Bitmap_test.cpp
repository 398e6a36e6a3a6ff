// Prepared bitmaps: preparation into the texture cache, the cache file's
// layout and its round trip, stale (short) files, up-to-date checks, reloads,
// raw-data access and the message box of a preparing worker; a source that
// cannot be decoded is retried with a growing delay and logged once.
#include "scene/QMX_Bitmap_Class.h"

#include "foundation/Global_DataFolders.h"
#include "project/CachedFile_Manager.h"
#include "services/MainWindowServices.h"
#include "services/WindowLayerServices.h"
#include "support/TestEvents.h"
#include "support/TestLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

class QMX_BitmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitGlobals();
        CreateGlobalTextureCache();
        ASSERT_NE(GlobalTextureCache.load(), nullptr);
        ASSERT_TRUE(FDir.isValid());
    }
    void TearDown() override {
        SetMainWindowServices({});
        FreeGlobalTextureCache();
    }
    // A W x H picture with a different colour per pixel.
    QString MakeSource(const QString& Name, int W, int H) {
        QImage image(W, H, QImage::Format_ARGB32);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) image.setPixel(x, y, qRgba(x * 7 % 256, y * 13 % 256, (x + y) % 256, 255));
        const QString path = FDir.filePath(Name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
    TQMX_BitmapProperties Props(const QString& Path) {
        TQMX_BitmapProperties p;
        p.RGBFileName = Path;
        p.ImageAlphaCalcMethod = TAlphaCalcMethod::acmColorRGBMax;
        p.MirrorBordersRGB = true;
        p.MirrorBordersAlpha = true;
        return p;
    }
    // The prepared image as the rules make it.
    static QImage Expected(const TQMX_BitmapProperties& P) {
        const QImage decoded = QImageReader(P.RGBFileName).read();
        const auto size = QMX_CalcTargetSize(P, uint32_t(decoded.width()), uint32_t(decoded.height()));
        QImage image = QMX_ResizeAndBorder(decoded, size.first, size.second);
        QMX_ApplyPixelPasses(image, QImage(), P);
        return image;
    }
    static void ExpectSamePixels(TQMX_Bitmap& B, const QImage& Expected) {
        ASSERT_TRUE(B.EnterImageAccessArea(false));
        ASSERT_EQ(B.TotalWidth(), Expected.width());
        ASSERT_EQ(B.TotalHeight(), Expected.height());
        int wrong = 0;
        for (int y = 0; y < Expected.height(); ++y)
            for (int x = 0; x < Expected.width(); ++x) {
                uint32_t want;
                std::memcpy(&want, Expected.constScanLine(y) + x * 4, 4);
                if (B.ImagePixelColorAt(x, y) != want) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        B.LeaveImageAccessArea();
    }
    QTemporaryDir FDir;
};

TEST_F(QMX_BitmapTest, APreparedBitmapRoundTripsThroughItsCacheFile) {
    const TQMX_BitmapProperties p = Props(MakeSource(QStringLiteral("Photo.png"), 37, 23));
    TQMX_Bitmap first;
    first.AssignImage(p);
    ASSERT_TRUE(first.Ready());
    EXPECT_EQ(first.DecodeCount(), 1);
    EXPECT_EQ(first.Width(), 37);
    EXPECT_EQ(first.TotalHeight(), 25);
    EXPECT_TRUE(first.TempBufferFileName().startsWith(GlobalTextureCache.load()->CacheLocation() +
                                                      QStringLiteral("ZEL_CI_4096x4096-01100887")));
    EXPECT_TRUE(QFile::exists(first.TempBufferFileNameThumbnail()));
    EXPECT_EQ(first.ThumbnailBitmap().size(), QSize(128, 128));
    // The cache knows both files with their descriptions.
    TCachedFileInfosRef entry = GlobalTextureCache.load()->GetFileInfos(first.TempBufferFileName(), false);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Description(), QStringLiteral("Cached RGBA-Image"));

    // Layout: header, 25 rows of 39 pixels, then the levels one after another.
    const QImage expected = Expected(p);
    QFile file(first.TempBufferFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    int32_t count = 0;
    std::memcpy(&count, bytes.constData(), 4);
    EXPECT_EQ(count, 34);
    EXPECT_EQ(QString(reinterpret_cast<const QChar*>(bytes.constData() + 4), 34), CacheFileVersionText());
    TQMX_BitmapStreamsData d;
    std::memcpy(&d, bytes.constData() + 72, sizeof d);
    EXPECT_EQ(d.HighMipIndex, 3);  // 19x12, 9x6, 4x3, 2x1
    EXPECT_EQ(d.MipStreamStartPos[0], 800 + 25 * 39 * 4);
    EXPECT_EQ(bytes.size(), d.MipStreamStartPos[3] + d.MipStreamLength[3]);
    EXPECT_EQ(std::memcmp(bytes.constData() + 800, expected.constScanLine(0), 39 * 4), 0);
    ExpectSamePixels(first, expected);

    // A second bitmap of the same settings reads the header only.
    TQMX_Bitmap second;
    second.AssignImage(p);
    ASSERT_TRUE(second.Ready());
    EXPECT_EQ(second.DecodeCount(), 0);
    ExpectSamePixels(second, expected);
    // Unchanged: a second AssignImage does nothing.
    second.AssignImage(p);
    EXPECT_FALSE(second.Reloaded());
    EXPECT_EQ(second.DecodeCount(), 0);
}

TEST_F(QMX_BitmapTest, AShortOrForeignCacheFileIsStaleAndRebuilt) {
    const TQMX_BitmapProperties p = Props(MakeSource(QStringLiteral("Short.png"), 20, 10));
    QString cacheFile;
    qint64 fullSize = 0;
    {
        TQMX_Bitmap b;
        b.AssignImage(p);
        ASSERT_TRUE(b.Ready());
        cacheFile = b.TempBufferFileName();
        fullSize = QFileInfo(cacheFile).size();
    }
    for (qint64 cut : {fullSize - 1, qint64(800), qint64(100)}) {
        QFile f(cacheFile);
        ASSERT_TRUE(f.resize(cut));
        TQMX_Bitmap b;
        b.AssignImage(p);
        ASSERT_TRUE(b.Ready()) << cut;
        EXPECT_EQ(b.DecodeCount(), 1) << cut;
        EXPECT_EQ(QFileInfo(cacheFile).size(), fullSize) << cut;
        ExpectSamePixels(b, Expected(p));
    }

    // A ready bitmap whose file went short fails its access, is queued for
    // the main pass and is prepared again by its reload.
    std::vector<std::weak_ptr<TQMX_Bitmap>> queued;
    TMainWindowServices services;
    services.AddImageToUpdateInMainThread = [&](std::weak_ptr<TQMX_Bitmap> Image) { queued.push_back(Image); };
    SetMainWindowServices(services);
    // Shared, as the image documents own theirs: only such a bitmap is queued.
    const auto b = std::make_shared<TQMX_Bitmap>();
    b->AssignImage(p);
    ASSERT_TRUE(b->Ready());
    ASSERT_TRUE(QFile(cacheFile).resize(fullSize / 2));
    bool error = false;
    EXPECT_FALSE(b->EnterImageAccessArea(false, &error));
    EXPECT_TRUE(error);
    EXPECT_EQ(b->AccessThreadCount(), 0);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].lock(), b);
    EXPECT_TRUE(b->Reload());
    EXPECT_EQ(QFileInfo(cacheFile).size(), fullSize);
    EXPECT_TRUE(b->EnterImageAccessArea(false));
    b->LeaveImageAccessArea();
}

TEST_F(QMX_BitmapTest, ChangedSourcesReloadButNotWhileAThreadReadsTheData) {
    const QString source = MakeSource(QStringLiteral("Change.png"), 16, 16);
    TQMX_Bitmap b;
    b.AssignImage(Props(source));
    ASSERT_TRUE(b.Ready());
    EXPECT_TRUE(b.IsUpToDate(false));
    EXPECT_FALSE(b.Reload());  // nothing changed
    // Same size, new last-write time.
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    f.close();
    EXPECT_FALSE(b.IsUpToDate(false));

    // Entered twice, left once: still loaded, and no reload meanwhile.
    ASSERT_TRUE(b.EnterImageAccessArea(false));
    ASSERT_TRUE(b.EnterImageAccessArea(false));
    b.LeaveImageAccessArea();
    EXPECT_NE(b.ImagePixelColorAt(5, 5), 0u);
    EXPECT_FALSE(b.Reload());
    EXPECT_EQ(b.DecodeCount(), 1);
    b.LeaveImageAccessArea();
    EXPECT_EQ(b.ImagePixelColorAt(5, 5), 0u);
    EXPECT_EQ(b.GetMipWidth(0), 0);

    EXPECT_TRUE(b.Reload());
    EXPECT_EQ(b.DecodeCount(), 2);
    EXPECT_TRUE(b.IsUpToDate(false));
    // Any write marks the bitmap for rebuilding.
    b.SetNeedsToReBuild(false);
    EXPECT_TRUE(b.NeedsToReBuild());
}

TEST_F(QMX_BitmapTest, MissingOrUndecodableSourcesLeaveTheBitmapNotReady) {
    TQMX_Bitmap missing;
    missing.AssignImage(Props(FDir.filePath(QStringLiteral("none.png"))));
    EXPECT_FALSE(missing.Ready());
    EXPECT_FALSE(missing.NeedsToReBuild());

    const QString broken = FDir.filePath(QStringLiteral("broken.png"));
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    f.close();
    TQMX_Bitmap bad;
    bad.AssignImage(Props(broken));
    EXPECT_FALSE(bad.Ready());
    EXPECT_TRUE(bad.NeedsToReBuild());
    EXPECT_FALSE(bad.EnterImageAccessArea(false));
    EXPECT_EQ(bad.ImagePixelColorAt(0, 0), 0u);
}

TEST_F(QMX_BitmapTest, ThumbRectAndDescription) {
    QRect r;
    TQMX_Bitmap::CalcThumbRect(r, 400, 200, 128, 128, 0);
    EXPECT_EQ(r, QRect(0, 32, 128, 64));
    TQMX_Bitmap::CalcThumbRect(r, 300, 300, 128, 128, 0);
    EXPECT_EQ(r, QRect(0, 0, 128, 128));
    TQMX_Bitmap::CalcThumbRect(r, 100, 200, 128, 128, 0);
    EXPECT_EQ(r, QRect(32, 0, 64, 128));

    TQMX_BitmapProperties p = Props(MakeSource(QStringLiteral("Wide.png"), 50, 25));
    p.MaxWidth = 40;
    TQMX_Bitmap b;
    b.AssignImage(p);
    ASSERT_TRUE(b.Ready());
    EXPECT_EQ(b.ImageDescr(true, QStringLiteral("|")), QStringLiteral("Wide.png| (40x20)| (Original: 50x25)"));
    // 42 x 22 total: Trunc((128 - 128 / (42 / 22)) / 2) = 30 off top and bottom.
    EXPECT_EQ(b.ThumbRect(), QRect(0, 30, 128, 68));
    EXPECT_DOUBLE_EQ(b.ThumbnailAspectRatio(), 128.0 / 68.0);
}

// The track header describes the bitmap while the loader opens its data
// again and again (each opening reads the cache file's record).
// The thumbnail fills a rectangle with whole squares of its shorter side,
// 6 pixels apart: 100 x 30 gives two (a third would end at 102).
TEST_F(QMX_BitmapTest, TheThumbnailFillsARectangleWithWholeSquares) {
    struct {
        QRect Rect;
        std::vector<QRect> Squares;
    } cases[] = {
        {QRect(0, 0, 100, 30), {QRect(0, 0, 30, 30), QRect(36, 0, 30, 30)}},
        {QRect(5, 10, 20, 50), {QRect(5, 10, 20, 20), QRect(5, 36, 20, 20)}},
        {QRect(0, 0, 30, 30), {QRect(0, 0, 30, 30)}},
        {QRect(0, 0, 0, 30), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(QMX_ThumbnailFillSquares(c.Rect), c.Squares);
    // Drawn: the squares hold the thumbnail, the gap between them stays.
    TQMX_Bitmap b;
    b.AssignImage(Props(MakeSource(QStringLiteral("Fill.png"), 32, 32)));
    ASSERT_TRUE(b.Ready());
    QImage canvas(100, 30, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        b.DrawThumbnailToCanvasFillRect(painter, canvas.rect());
    }
    EXPECT_NE(qAlpha(canvas.pixel(15, 15)), 0);
    EXPECT_NE(qAlpha(canvas.pixel(50, 15)), 0);
    EXPECT_EQ(qAlpha(canvas.pixel(33, 15)), 0);
    EXPECT_EQ(qAlpha(canvas.pixel(80, 15)), 0);
}

// The renderer's preparing threads read the aspect ratios while the loader
// opens the cache file.
TEST_F(QMX_BitmapTest, TheDescriptionAndTheAspectRatiosAreReadWhileAThreadOpensTheData) {
    TQMX_BitmapProperties p = Props(MakeSource(QStringLiteral("Opened.png"), 50, 25));
    p.MaxWidth = 40;
    TQMX_Bitmap b;
    b.AssignImage(p);
    ASSERT_TRUE(b.Ready());
    const QString description = QStringLiteral("Opened.png| (40x20)| (Original: 50x25)");
    std::atomic<bool> done{false};
    std::atomic<int> opened{0};
    std::thread loader([&] {
        for (int i = 0; i < 50; ++i) {
            if (b.EnterImageAccessArea(false)) ++opened;
            b.LeaveImageAccessArea();
        }
        done = true;
    });
    int wrong = 0;
    while (!done)
        if (b.ImageDescr(true, QStringLiteral("|")) != description || b.AspectRatio() != 2.0 ||
            b.OriginalAspectRatio() != 2.0)
            ++wrong;
    loader.join();
    EXPECT_EQ(opened.load(), 50);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(b.ImageDescr(true, QStringLiteral("|")), description);
}

TEST(QMX_BitmapTransferPlan, BlocksArePowersOfTwoUpToTheLimit) {
    struct TCase {
        int32_t W, H, Rows, RowLength;
        std::vector<std::array<int32_t, 4>> Tiles;
    };
    const TCase cases[] = {
        {300, 200, 1, 1, {{0, 0, 512, 256}}},
        {20000, 100, 1, 2, {{0, 0, 16384, 128}, {16384, 0, 4096, 128}}},
        {100, 20000, 2, 1, {{0, 0, 128, 16384}, {0, 16384, 128, 4096}}},
        {4098, 4098, 1, 1, {{0, 0, 8192, 8192}}},
        {3, 3, 1, 1, {{0, 0, 8, 8}}},
    };
    for (const TCase& c : cases) {
        int32_t rows = 0, rowLength = 0;
        const auto tiles = QMX_PlanTransferTiles(c.W, c.H, 16384, 16384, &rows, &rowLength);
        EXPECT_EQ(rows, c.Rows) << c.W << "x" << c.H;
        EXPECT_EQ(rowLength, c.RowLength) << c.W << "x" << c.H;
        ASSERT_EQ(tiles.size(), c.Tiles.size()) << c.W << "x" << c.H;
        for (size_t i = 0; i < tiles.size(); ++i)
            EXPECT_EQ((std::array<int32_t, 4>{tiles[i].X, tiles[i].Y, tiles[i].W, tiles[i].H}), c.Tiles[i]);
    }
}

TEST(QMX_BitmapMessageBox, AWorkerWaitsForTheAnswerNoLongerThanTheTimeOut) {
    int shown = 0;
    TWindowLayerServices services;
    services.MessageBox = [&](const QString&, const QString&, int, int) {
        ++shown;
        return 1;
    };
    SetWindowLayerServices(services);
    // The GUI thread does not run its events while the worker asks: the
    // worker gives up after the time-out and the margin, with the default.
    int answer = -1;
    std::thread worker([&] { answer = QMX_BitmapMessageBox(QStringLiteral("x"), QStringLiteral("y"), 1, 10); });
    worker.join();
    EXPECT_EQ(answer, 2);
    zeltest::RunEventsFor(50);
    EXPECT_EQ(shown, 0);  // an abandoned box is not shown later
    // With the GUI thread running its events the answer arrives.
    std::atomic<int> answered{-1};
    std::thread asking([&] { answered = QMX_BitmapMessageBox(QStringLiteral("x"), QStringLiteral("y"), 1, 1000); });
    EXPECT_TRUE(zeltest::WaitUntil([&] { return answered.load() != -1; }, 5000));
    asking.join();
    EXPECT_EQ(answered.load(), 1);
    EXPECT_EQ(shown, 1);
    SetWindowLayerServices({});
}

// A PNG signature and header chunk claiming W x H, nothing after it.
QByteArray PngHeaderOnly(uint32_t W, uint32_t H) {
    QByteArray chunk("IHDR");
    for (uint32_t v : {W, H}) {
        for (int shift = 24; shift >= 0; shift -= 8) chunk.append(char((v >> shift) & 0xFF));
    }
    chunk.append("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : chunk) {
        crc ^= uint8_t(c);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    QByteArray png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
    png += chunk;
    for (int shift = 24; shift >= 0; shift -= 8) png.append(char((crc >> shift) & 0xFF));
    return png;
}

TEST_F(QMX_BitmapTest, AnUndecodableSourceIsRetriedWithAGrowingDelayAndLoggedOnce) {
    QByteArray good;
    {
        QFile f(MakeSource(QStringLiteral("Good.png"), 16, 16));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        good = f.readAll();
    }
    std::vector<std::weak_ptr<TQMX_Bitmap>> queued;
    TMainWindowServices services;
    services.AddImageToUpdateInMainThread = [&](std::weak_ptr<TQMX_Bitmap> Image) { queued.push_back(Image); };
    SetMainWindowServices(services);
    const std::pair<const char*, QByteArray> cases[] = {
        {"truncated.png", good.left(good.size() / 2)},
        {"empty.png", QByteArray()},
        {"text.png", "this is no picture\n"},
        {"claims_100000x100000.png", PngHeaderOnly(100000, 100000)},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const QString path = FDir.filePath(QString::fromLatin1(name));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        zeltest::LogCapture log;
        TQMX_Bitmap b;
        // What the object loader and the main pass do while the command is
        // in force: access, fail, reload, many times a second.
        for (int i = 0; i < 25; ++i) {
            b.AssignImage(Props(path));
            EXPECT_FALSE(b.Ready());
            EXPECT_FALSE(b.EnterImageAccessArea(false));
        }
        EXPECT_EQ(b.DecodeAttemptCount(), 1);
        EXPECT_EQ(log.CountContaining(QStringLiteral("could not be decoded")), 1)
            << log.Texts().join(u'\n').toStdString();
        EXPECT_EQ(log.CountContaining(QStringLiteral("Preparing image")), 1);
        EXPECT_LE(log.CountContaining(QStringLiteral("FAILED")), 1);
        // A changed source is tried at once.
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(good);
        }
        b.AssignImage(Props(path));
        EXPECT_TRUE(b.Ready());
        EXPECT_EQ(b.DecodeAttemptCount(), 2);
        EXPECT_EQ(b.DecodeCount(), 1);
    }
}

TEST_F(QMX_BitmapTest, TheRetriesOfAnUndecodableSourceComeLaterAndLaterAndStayQuiet) {
    const QString path = FDir.filePath(QStringLiteral("bad.png"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("no picture");
    }
    zeltest::LogCapture log;
    TQMX_Bitmap b;
    QElapsedTimer clock;
    clock.start();
    std::vector<qint64> attempts;
    int seen = 0;
    // About 3.5 s of a main pass every 20 ms: tries at 0, ~1 s and ~3 s.
    while (clock.elapsed() < 3500) {
        b.AssignImage(Props(path));
        if (b.DecodeAttemptCount() != seen) {
            seen = b.DecodeAttemptCount();
            attempts.push_back(clock.elapsed());
        }
        QThread::msleep(20);
    }
    ASSERT_GE(attempts.size(), 2u);
    ASSERT_LE(attempts.size(), 3u);
    EXPECT_GE(attempts[1] - attempts[0], 950);
    if (attempts.size() == 3) EXPECT_GE(attempts[2] - attempts[1], 1950);
    EXPECT_EQ(log.CountContaining(QStringLiteral("could not be decoded")), 1);
}

TEST_F(QMX_BitmapTest, LargePicturesArePreparedDownToTheirTargetSize) {
    // Sources whose decoded pixels exceed the image readers' own allocation
    // limit (128 MB here) are prepared, at the command's maximum size or, with
    // none, at their own size below the texture limit.
    struct TCase {
        const char* Name;
        const char* Format;
        int W, H;
        uint32_t Max;
        int TotalW, TotalH;
    };
    const TCase cases[] = {
        {"big_7000x5000.png", "PNG", 7000, 5000, 2048, 2050, 1465},
        {"big_7000x5000.jpg", "JPG", 7000, 5000, 2048, 2050, 1465},
        {"big_12000x8000.jpg", "JPG", 12000, 8000, 1, 12002, 8002},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = FDir.filePath(QString::fromLatin1(c.Name));
        {
            QImage picture(c.W, c.H, QImage::Format_RGB32);
            picture.fill(QColor(200, 40, 10));
            ASSERT_TRUE(picture.save(path, c.Format));
        }
        TQMX_BitmapProperties p = Props(path);
        p.MaxWidth = p.MaxHeight = c.Max;
        TQMX_Bitmap b;
        b.AssignImage(p);
        ASSERT_TRUE(b.Ready());
        EXPECT_EQ(b.TotalWidth(), c.TotalW);
        EXPECT_EQ(b.TotalHeight(), c.TotalH);
        EXPECT_EQ(b.OriginalWidth(), c.W);
        EXPECT_EQ(b.OriginalHeight(), c.H);
        ASSERT_TRUE(b.EnterImageAccessArea(false));
        const QColor centre = QColor::fromRgba(b.ImagePixelColorAt(c.TotalW / 2, c.TotalH / 2));
        EXPECT_NEAR(centre.red(), 200, 8);
        EXPECT_NEAR(centre.green(), 40, 8);
        b.LeaveImageAccessArea();
        QFile::remove(path);
    }
}

}  // namespace
