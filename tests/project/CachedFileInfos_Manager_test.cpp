// The file-information and thumbnail cache: fitting, image extensions,
// thumbnails of images, of files with an external thumbnail and of other
// files, their JPEG files and list items across a restart, refreshing a
// changed file, and deleting only the cache's own files.

#include "project/CachedFileInfos_Manager.h"

#include "foundation/Global_DataFolders.h"
#include "foundation/Global_FileTypes.h"
#include "foundation/Global_IniFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Expected rectangles are left, top, right and bottom inside a 128 x 128 cell. A picture that fits
// is centred and not enlarged: 64x48 leaves (128-64)/2 = 32 at the left and (128-48)/2 = 40 at the
// top. A larger one shrinks in proportion: 256x128 becomes 128x64 and starts at top 32. With
// height 0, a width of 300 gives the whole cell, while a width of 100 gives an empty strip at 64.
// A border of 2 moves every edge outwards by 2.
TEST(CachedFileInfosFit, FitThumbRectCases) {
    struct {
        int W, H, Border;
        TThumbRect Expected;
    } cases[] = {
        {64, 48, 0, {32, 40, 96, 88}},  {256, 128, 0, {0, 32, 128, 96}}, {128, 256, 0, {32, 0, 96, 128}},
        {128, 64, 0, {0, 32, 128, 96}}, {300, 300, 0, {0, 0, 128, 128}}, {300, 0, 0, {0, 0, 128, 128}},
        {100, 0, 0, {14, 64, 114, 64}}, {64, 48, 2, {30, 38, 98, 90}},
    };
    for (const auto& c : cases) {
        const TThumbRect r = FitThumbRect(c.W, c.H, 128, 128, c.Border);
        EXPECT_EQ(r, c.Expected) << c.W << "x" << c.H << " border " << c.Border << ": " << r.Left << "," << r.Top << ","
                                 << r.Right << "," << r.Bottom;
    }
}

// The decoders' filters separate patterns by semicolons and start them with a star; the result is
// one comma list of plain extensions in decoder order, with the ICO decoder left out.
TEST(CachedFileInfosFit, ExtensionsComeFromTheDecodersWithoutIco) {
    const std::vector<TImageDecoderInfo> decoders = {{"BMP", "*.BMP;*.DIB;*.RLE"}, {"ICO", "*.ICO"}, {"PNG", "*.PNG"}};
    const QString text = ImageDecoderExtensionsCommaText(decoders);
    EXPECT_EQ(text, ".BMP, .DIB, .RLE, .PNG");
    TQMX_FileInfosWithThumbsExtensionsList list;
    list.SetCommaText(text);
    ASSERT_EQ(list.Count(), 4);
    // The list stores extensions in lower case, although the text came in upper case.
    EXPECT_EQ(list.Item(0), ".bmp");
    // Lookup works without the dot and in any case. This check has to stand beside the next one,
    // which would also hold if both lookups returned -1.
    EXPECT_GE(list.IndexOf("BMP"), 0);
    EXPECT_EQ(list.IndexOf("BMP"), list.IndexOf(".Bmp"));
    EXPECT_EQ(list.IndexOf(".ico"), -1);
    // An extension taken from plain text has no colour of its own, which an invalid QColor
    // expresses.
    EXPECT_FALSE(list.GetColors(0).isValid());
}

// Gives each test its own media and cache folders below a separate root. Caches opened one after
// the other in a test share the cache folder, so a second one sees what the first left there, as
// after a program restart.
class CachedFileInfosTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitGlobals();
        // The flag is global and makes every update return at once while it is set, so each test
        // starts from a known false.
        ThumbnailUpdateInProgress = false;
        // QImage::save does not create folders, so the media folder must exist before the first
        // WriteImage.
        QDir().mkpath(Media());
    }
    void TearDown() override { SaveGlobalSettings(false); }

    QString Media() const { return Root.filePath("media") + u'/'; }
    QString CacheFolder() const { return Root.filePath("thumbs") + u'/'; }

    // The location is set before Load because the list is read from that folder. The handler
    // captures the fixture, so a cache must not outlive its test.
    std::unique_ptr<TCachedFileInfosWithThumbsManager> OpenCache() {
        auto cache = std::make_unique<TCachedFileInfosWithThumbsManager>("CachedFilesWithThumbs", "ZEL_CT_");
        cache->SetCacheLocation(CacheFolder());
        cache->Load();
        // Called when a thumbnail is produced from its source, not when it is read back from its
        // JPEG file. Made therefore tells the two apart.
        cache->EvFillEnhancedFileInfos = [this](TCachedFileInfosWithThumb& Entry) {
            Made << Entry.FileNameWithoutPath();
            return true;
        };
        return cache;
    }

    // One flat colour per image lets a single pixel show which picture a thumbnail came from. The
    // path is returned so that a call can define a constant.
    static QString WriteImage(const QString& Path, QSize Size, QColor Color, const char* Format) {
        QImage image(Size, QImage::Format_RGB32);
        image.fill(Color);
        // A quality of 95 keeps JPEG loss small enough for the comparison in Near. EXPECT is used
        // because ASSERT cannot leave a function that returns a value.
        EXPECT_TRUE(image.save(Path, Format, 95)) << Path.toStdString();
        return Path;
    }
    // The large thumbnail's colour in the middle of its picture.
    static QColor ThumbCentre(const TCachedFileInfosWithThumbsManager& Cache, const TCachedFileInfosWithThumb& Entry) {
        const QImage image = Cache.ImageListLargeThumbnails().Image(Entry.ThumbnailIndex());
        const QRect r = Entry.ThumbRect().ToQRect();
        // A missing image gives an invalid colour whose channels read as 0, and Near rejects that
        // for the colours used here because each has a channel of 200 or more.
        return image.isNull() ? QColor() : QColor::fromRgba(image.pixel(r.center()));
    }
    // Allows up to 23 steps per channel for JPEG loss and scaling. The test colours lie much
    // further apart: red 200,30,30 and blue 30,30,200 differ by 170 in two channels.
    static bool Near(QColor A, QColor B) {
        return std::abs(A.red() - B.red()) < 24 && std::abs(A.green() - B.green()) < 24 &&
               std::abs(A.blue() - B.blue()) < 24;
    }
    // The pattern needs both the cache's prefix and .jpg, so the list file and foreign pictures in
    // the same folder are not counted.
    QStringList ThumbnailFiles() const {
        return QDir(CacheFolder()).entryList({"ZEL_CT_*.jpg"}, QDir::Files, QDir::Name);
    }

    zeltest::ScopedDataRoot Root;
    QStringList Made;
};

TEST_F(CachedFileInfosTest, UsableFilesAreImagesOrHaveAnExternalThumbnail) {
    auto cache = OpenCache();
    EXPECT_FALSE(cache->IsUsableFile(""));
    // No photo.JPG was written, so the extension alone decides for images, whatever its case.
    EXPECT_TRUE(cache->IsUsableFile(Media() + "photo.JPG"));
    EXPECT_EQ(cache->ExtensionsList_Images().GetColors(cache->ExtensionsList_Images().IndexOf(".png")),
              QColor(218, 182, 218));
    EXPECT_EQ(cache->ExtensionsList_Images().IndexOf(".ico"), -1);
    const QString clip = Media() + "clip.mp4";
    EXPECT_FALSE(cache->IsUsableFile(clip));
    // The external thumbnail lies in a subfolder beside the file and is named after the whole file
    // name plus an image extension, such as clip.mp4.bmp.
    ASSERT_TRUE(QDir().mkpath(Media() + "ZEL thumbnails"));
    WriteImage(Media() + "ZEL thumbnails/clip.mp4.bmp", QSize(8, 8), Qt::blue, "BMP");
    // The clip itself is still not on disk; the picture in the subfolder is enough to make it
    // usable.
    EXPECT_TRUE(cache->IsUsableFile(clip));
    QString external;
    EXPECT_TRUE(cache->GetExternalThumbedFile(clip, external));
    EXPECT_EQ(external, Media() + "ZEL thumbnails/clip.mp4.bmp");
    WriteImage(Media() + "ZEL thumbnails/clip.mp4.jpg", QSize(8, 8), Qt::blue, "JPG");
    // Both pictures exist now, so this second query tests the order of preference and not just the
    // search.
    EXPECT_TRUE(cache->GetExternalThumbedFile(clip, external));
    EXPECT_EQ(external, Media() + "ZEL thumbnails/clip.mp4.jpg") << "the JPEG comes first";
    EXPECT_FALSE(cache->IsUsableFile("//server/share/clip.mp4"));
    EXPECT_FALSE(cache->IsUsableFile("\\\\server\\share\\clip.mp4"));
    EXPECT_FALSE(cache->IsExternalThumbedFile("clip.mp4")) << "no folder part";
}

// Follows four entries through creation, a restart, a colour change, a changed source and a
// deleted source. The four stand for a picture that fits, one that must shrink, a file with an
// external thumbnail and a file shown by an icon.
TEST_F(CachedFileInfosTest, ThumbnailsAreMadeKeptAcrossARestartAndRefreshedWhenTheSourceChanges) {
    const QString png = WriteImage(Media() + "small.png", QSize(64, 48), QColor(200, 30, 30), "PNG");
    const QString jpg = WriteImage(Media() + "wide.jpg", QSize(640, 320), QColor(30, 30, 200), "JPG");
    const QString clip = Media() + "clip.mp4";
    {
        QFile file(clip);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // These bytes are no video, so the clip's thumbnail can only come from the external
        // picture.
        file.write(QByteArray(4096, 'x'));
    }
    ASSERT_TRUE(QDir().mkpath(Media() + "ZEL thumbnails"));
    WriteImage(Media() + "ZEL thumbnails/clip.mp4.jpg", QSize(100, 50), QColor(30, 200, 30), "JPG");
    const QString text = Media() + "notes.xyz";
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("notes");
    }

    {
        auto cache = OpenCache();
        const auto small = cache->GetFileInfosWithThumb(png, false, true);
        const auto wide = cache->GetFileInfosWithThumb(jpg, false, true);
        const auto external = cache->GetFileInfosWithThumb(clip, false, true);
        EXPECT_EQ(cache->GetFileInfosWithThumb(text, false, true), nullptr) << "not usable";
        // The same file that gave null above gets an entry with these arguments, although it is
        // neither an image nor has an external thumbnail.
        const auto other = cache->GetFileInfosWithThumb(text, true, false);
        ASSERT_TRUE(small && wide && external && other);

        EXPECT_EQ(small->Description(), "64x48");
        EXPECT_EQ(small->Width(), 64);
        // The image was built with 32 bits per pixel, but the entry reports 24 for a PNG without
        // alpha.
        EXPECT_EQ(small->BitDepth(), 24);
        EXPECT_TRUE(small->KnownFileType());
        EXPECT_EQ(small->ThumbnailType(), cfitFileNameThumbnail);
        EXPECT_EQ(small->ThumbRect(), (TThumbRect{32, 40, 96, 88}));
        EXPECT_EQ(wide->Description(), "640x320");
        // 640x320 shrinks by five to 128x64, which is centred between 32 and 96.
        EXPECT_EQ(wide->ThumbRect(), (TThumbRect{0, 32, 128, 96}));
        // A marker takes the place of a real depth here, while width and height are those of the
        // external picture. The marker also goes into the list, so the entry is still recognised
        // after a restart.
        EXPECT_EQ(external->BitDepth(), TCachedFileInfosWithThumb::cExternalThumbnailBitDepth);
        EXPECT_EQ(external->Width(), 100);
        EXPECT_EQ(external->Height(), 50);
        EXPECT_EQ(other->Width(), 32) << "a file shown by its type's icon";
        EXPECT_EQ(other->BitDepth(), 0);
        EXPECT_NE(other->Description(), "Unknown filetype");
        // The 32 x 32 icon is centred: (128-32)/2 = 48, and 48+32 = 80.
        EXPECT_EQ(other->ThumbRect(), (TThumbRect{48, 48, 80, 80}));

        EXPECT_TRUE(Near(ThumbCentre(*cache, *small), QColor(200, 30, 30)));
        EXPECT_TRUE(Near(ThumbCentre(*cache, *wide), QColor(30, 30, 200)));
        EXPECT_TRUE(Near(ThumbCentre(*cache, *external), QColor(30, 200, 30)));
        // Pixel 5,5 lies outside the picture, whose rectangle starts at 32,40.
        const QImage large = cache->ImageListLargeThumbnails().Image(small->ThumbnailIndex());
        EXPECT_EQ(qAlpha(large.pixel(5, 5)), 0) << "outside the picture the mask is transparent";
        // All three lists hold the thumbnail at the same index.
        EXPECT_EQ(cache->ImageListSmallThumbnails().Count(), cache->ImageListLargeThumbnails().Count());
        EXPECT_TRUE(
            Near(QColor::fromRgba(cache->ImageListMediumThumbnails().Image(wide->ThumbnailIndex()).pixel(16, 16)),
                 QColor(30, 30, 200)));

        const QStringList files = ThumbnailFiles();
        EXPECT_EQ(files.size(), 4);
        // For these entries SourceFileName is the name of the thumbnail file in the cache folder,
        // not that of the media file.
        EXPECT_TRUE(files.contains(small->SourceFileName()));
        QImageReader stored(CacheFolder() + small->SourceFileName());
        EXPECT_EQ(stored.format(), "jpeg");
        // The file holds the whole 128 x 128 cell and not just the 64x48 picture, so the rectangle
        // kept in the list is needed to find the picture in it.
        EXPECT_EQ(stored.size(), QSize(128, 128));
        EXPECT_EQ(Made.size(), 4);
    }

    // The list carries the version and the entry items.
    QFile list(CacheFolder() + "CachedFilesWithThumbs.ini");
    // The first cache is gone by now, and its list must be on disk without an explicit Save.
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const QByteArray listBytes = list.readAll();
    // The list is UTF-16, so the length is given in units of two bytes.
    const QString listText =
        QString::fromUtf16(reinterpret_cast<const char16_t*>(listBytes.constData()), listBytes.size() / 2);
    list.close();
    EXPECT_TRUE(listText.contains("Version=137")) << listText.toStdString();
    for (const char* item : {"KnownFileType=1", "Width=64", "Height=48", "BitDepth=24", "Type=1",
                             "ThumbRect=32;40;96;88;", "BitDepth=-12345", "CachedFilename=ZEL_CT_"})
        EXPECT_TRUE(listText.contains(item)) << item;

    // Emptied before the restart, so that any name found in it later means a thumbnail was made
    // anew.
    Made.clear();
    {
        auto cache = OpenCache();
        ASSERT_EQ(cache->FileInfosCount(), 4);
        const auto small = cache->GetFileInfosWithThumb(png, false, true);
        const auto external = cache->GetFileInfosWithThumb(clip, false, true);
        ASSERT_TRUE(small && external);
        EXPECT_TRUE(Made.isEmpty()) << "thumbnails come back from their files: " << Made.join(",").toStdString();
        EXPECT_EQ(small->Description(), "64x48");
        EXPECT_EQ(external->BitDepth(), TCachedFileInfosWithThumb::cExternalThumbnailBitDepth);
        EXPECT_GE(small->ThumbnailIndex(), 1);
        EXPECT_TRUE(Near(ThumbCentre(*cache, *small), QColor(200, 30, 30)));
        EXPECT_TRUE(Near(ThumbCentre(*cache, *external), QColor(30, 200, 30)));

        // After a colour change every thumbnail is reloaded from its file.
        cache->WindowsColorsChanged();
        // -1 means that no thumbnail is loaded. Entries already handed out are reset too, as this
        // one shows.
        EXPECT_EQ(small->ThumbnailIndex(), -1);
        // The result is false although the thumbnail is loaded again, so callers cannot use it to
        // tell whether a thumbnail is there.
        EXPECT_FALSE(small->Update(false));
        EXPECT_GE(small->ThumbnailIndex(), 0);
        EXPECT_TRUE(Made.isEmpty());

        // A changed source is read again.
        WriteImage(png, QSize(20, 30), QColor(250, 250, 0), "PNG");
        // Asking for the entry is enough to notice the change; no explicit update is called.
        const auto changed = cache->GetFileInfosWithThumb(png, false, true);
        EXPECT_EQ(Made, QStringList({"small.png"}));
        EXPECT_EQ(changed->Description(), "20x30");
        EXPECT_TRUE(Near(ThumbCentre(*cache, *changed), QColor(250, 250, 0)));
        // Reads the file itself, since the image list could be right while the file is stale. The
        // 20x30 picture is centred at 54..74 by 49..79, so pixel 64,64 lies in it.
        QImageReader stored(CacheFolder() + changed->SourceFileName());
        const QImage storedImage = stored.read();
        EXPECT_TRUE(Near(storedImage.pixelColor(64, 64), QColor(250, 250, 0))) << "the JPEG file was rewritten";

        // A running update makes another one return at once.
        ThumbnailUpdateInProgress = true;
        EXPECT_FALSE(changed->Update(true));
        // Must be reset before the deleted-source check, whose update would otherwise return early
        // and prove nothing.
        ThumbnailUpdateInProgress = false;
        EXPECT_EQ(Made.size(), 1);

        // A deleted source keeps its entry and thumbnail.
        const int index = external->ThumbnailIndex();
        ASSERT_TRUE(QFile::remove(clip));
        EXPECT_FALSE(external->Update(false));
        EXPECT_EQ(external->ThumbnailIndex(), index);
    }
}

TEST_F(CachedFileInfosTest, DeletingAnEntryRemovesOnlyItsOwnThumbnailFile) {
    const QString a = WriteImage(Media() + "a.png", QSize(10, 10), Qt::red, "PNG");
    const QString b = WriteImage(Media() + "b.png", QSize(10, 10), Qt::red, "PNG");
    // Lies one level above the cache folder, exactly where "../victim.jpg" leads from there.
    const QString victim = WriteImage(Root.filePath("victim.jpg"), QSize(4, 4), Qt::red, "JPG");
    auto cache = OpenCache();
    // Has the right folder and extension but not the cache's prefix. It is written after OpenCache
    // because the fixture does not create the cache folder.
    const QString planted = WriteImage(CacheFolder() + "holiday.jpg", QSize(4, 4), Qt::red, "JPG");
    auto entryA = std::static_pointer_cast<TCachedFileInfos>(cache->GetFileInfosWithThumb(a, false, true));
    auto entryB = std::static_pointer_cast<TCachedFileInfos>(cache->GetFileInfosWithThumb(b, false, true));
    ASSERT_TRUE(entryA && entryB);
    // The path is copied before the entry is deleted, so the check does not depend on what the
    // entry holds afterwards.
    const QString thumbA = CacheFolder() + entryA->SourceFileName();
    ASSERT_TRUE(QFile::exists(thumbA));
    cache->DeleteFileInfos(entryA, -1);
    EXPECT_FALSE(QFile::exists(thumbA));
    EXPECT_TRUE(QFile::exists(a)) << "the media file stays";
    EXPECT_TRUE(QFile::exists(planted));

    // A list entry naming a file outside the cache never reaches it.
    entryB->SetSourceFileName("../victim.jpg");
    cache->DeleteFileInfos(entryB, -1);
    EXPECT_TRUE(QFile::exists(victim));
    EXPECT_TRUE(QFile::exists(b));

    // Clearing removes the cache's files only.
    cache->GetFileInfosWithThumb(a, false, true);
    // Entry b was deleted while it named the victim, so its real thumbnail stayed behind without
    // an entry.
    ASSERT_EQ(ThumbnailFiles().size(), 2) << "a again, and b's own file";
    // The thumbnail left over from b has no entry any more, so clearing must also find files by
    // their prefix.
    cache->ClearCache();
    EXPECT_TRUE(ThumbnailFiles().isEmpty());
    EXPECT_TRUE(QFile::exists(planted));
    EXPECT_TRUE(QFile::exists(a));
}

// Draws the same thumbnail at full size and at half size on one white canvas, two pixels apart,
// each with overlay 1 in its top left corner.
TEST_F(CachedFileInfosTest, DrawThumbDirectAndScaledWithTheLinkMark) {
    const QString png = WriteImage(Media() + "square.png", QSize(200, 200), QColor(0, 0, 255), "PNG");
    auto cache = OpenCache();
    const auto entry = cache->GetFileInfosWithThumb(png, false, true);
    ASSERT_TRUE(entry);
    QImage canvas(200, 200, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
        // The scope ends the painter before the canvas is read.
        QPainter painter(&canvas);
        EXPECT_TRUE(entry->DrawThumb(painter, QRect(0, 0, 128, 128), QColor(), QColor(), IndexToOverlayMask(1)));
        EXPECT_TRUE(entry->DrawThumb(painter, QRect(130, 130, 64, 64), Qt::white, QColor(), IndexToOverlayMask(1)));
    }
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(128, 128, 128)) << "the mark over the direct draw";
    EXPECT_TRUE(Near(canvas.pixelColor(64, 64), QColor(0, 0, 255)));
    EXPECT_TRUE(Near(canvas.pixelColor(160, 160), QColor(0, 0, 255)));
    const QColor scaledMark = canvas.pixelColor(130, 130);
    // Scaling blends the mark with its surroundings, so no exact grey is expected. Nearly equal
    // red and blue rule out the blue picture, and red below 200 rules out the white canvas.
    EXPECT_TRUE(std::abs(scaledMark.red() - scaledMark.blue()) < 30 && scaledMark.red() < 200)
        << "the scaled mark is grey, not the blue picture: " << scaledMark.name().toStdString();
}

}  // namespace
