// The image grid of a load-object command: image sizes, vertex counts, the
// texture size index raised for large images, the sub-quad stepping towards a
// wanted count, the parameter check after a new image or video, and the small
// queries (heads, used files, visible data), on images known to the file
// information cache and on stream infos of a probed video.
#include "foundation/Global_FileTypes.h"
#include "media/QMX_StreamingMEDIA_BaseClasses.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "project/CachedFileInfos_Manager.h"
#include "project/CommandModelFixture.h"
#include "project/Datei_SectionItem.h"
#include "scene/QMX_Bitmap_Class.h"
#include "services/VisualTrackServices.h"
#include "support/TestSupport.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_LoadObjectCommand.h"

#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using namespace cmdtest;

namespace {

class LoadObjectGridTest : public CommandModelTest {
protected:
    TTestCommandListmanager Commands;
    zeltest::ScopedDataRoot Root;
    std::unique_ptr<TCachedFileInfosWithThumbsManager> Cache;
    TCachedFileInfosWithThumbsManager* CacheBefore = nullptr;
    TFileTypeDescrArray ImageTypesBefore;

    void SetUp() override {
        CommandModelTest::SetUp();
        QDir().mkpath(Root.filePath(QStringLiteral("thumbs")));
        Cache = std::make_unique<TCachedFileInfosWithThumbsManager>("CachedFilesWithThumbs", "ZEL_CT_");
        Cache->SetCacheLocation(Root.filePath(QStringLiteral("thumbs")) + u'/');
        CacheBefore = GlobalCachedFilesWithThumbs;
        GlobalCachedFilesWithThumbs = Cache.get();
        // After the cache: its making sets the program's file types up.
        ImageTypesBefore = ImageFileTypes;
        ImageFileTypes = MakeImageFileTypes({{QStringLiteral("PNG"), QStringLiteral("*.png")}});
    }
    void TearDown() override {
        GlobalCachedFilesWithThumbs = CacheBefore;
        Cache.reset();
        ImageFileTypes = ImageTypesBefore;
        CommandModelTest::TearDown();
    }

    QString Image(int Width, int Height) {
        const QString path = Root.filePath(QStringLiteral("image_%1x%2.png").arg(Width).arg(Height));
        if (!QFile::exists(path)) {
            QImage image(Width, Height, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            EXPECT_TRUE(image.save(path, "PNG", 100));
        }
        return path;
    }
    // A command at address 1 whose level 0 shows a Width x Height image
    // within a maximum size of 4096 x 4096.
    TMirevoObjectLoadObjectCommand* ImageCommand(int Width, int Height, int Index, int SubX = 1, int SubY = 1) {
        auto* c = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 1, 10 * Sec, 10 * Sec);
        c->FMaxImageWidth = 4096;
        c->FMaxImageHeight = 4096;
        c->SetImageFile(0, Image(Width, Height));
        c->SetImageTextureSize_Index(0, Index);
        c->SetNumSubQuadratsPerTextureX(SubX);
        c->SetNumSubQuadratsPerTextureY(SubY);
        return c;
    }
    // The command's media as a probe left it: one video stream of W x H
    // (none for 0 x 0).
    void GiveVideoStream(TMirevoObjectLoadObjectCommand& C, int W, int H) {
        const QString file = Root.filePath(QStringLiteral("streams.ini"));
        {
            TSectionItemDatei w;
            w.SetDateiName(file);
            ASSERT_TRUE(w.PrepareWriting());
            const QString s = QStringLiteral("Media");
            w.WriteInteger(s, QStringLiteral("StreamInfosCount"), W > 0 ? 1 : 0);
            w.WriteBoolean(s, QStringLiteral("StreamInfos0_IsVideo"), true);
            w.WriteInteger(s, QStringLiteral("StreamInfos0_VideoRight"), W);
            w.WriteInteger(s, QStringLiteral("StreamInfos0_VideoBottom"), H);
            ASSERT_TRUE(w.ResetMode());
        }
        TSectionItemDatei r;
        r.SetDateiName(file);
        ASSERT_TRUE(r.PrepareReading());
        r.Version_Merker = 6.0;
        TQMX_MediaInformator* info = C.StreamingMediaDataObject()->MediaInformator();
        ASSERT_NE(info, nullptr);
        info->LoadData(r, QStringLiteral("Media"));
        ASSERT_EQ(info->VideoStreamCount(), W > 0 ? 1 : 0);
    }
};

// Image sizes and vertex counts: tiles of the index's size less 2 pixels, at
// most 100 each way, 6 vertexes per sub-quad.
TEST_F(LoadObjectGridTest, VertexCountsFollowTheTilesOfTheTextureSize) {
    struct Case {
        const char* Name;
        int Width, Height, Index, SubX, SubY;
        int ExpectW, ExpectH;
        int64_t Vertexes;
    };
    const Case cases[] = {
        {"4000x3000, 1024 tiles", 4000, 3000, 10, 1, 1, 4000, 3000, 4 * 3 * 6},
        {"4000x3000, 1024 tiles, 2x3 sub-quads", 4000, 3000, 10, 2, 3, 4000, 3000, 432},
        {"source size: one tile", 4000, 3000, 0, 1, 1, 4000, 3000, 6},
        {"tiny tiles stop at 100 each way", 4000, 3000, 2, 1, 1, 4000, 3000, 100 * 100 * 6},
        // Beyond the maximum image size (raised by 2 for a borderless
        // image): 5000x2000 scales by 4098/5000.
        {"scaled into the maximum size", 5000, 2000, 10, 1, 1, 4098, 1639, 5 * 2 * 6},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        auto* c = ImageCommand(k.Width, k.Height, k.Index, k.SubX, k.SubY);
        int32_t w = 0;
        int32_t h = 0;
        ASSERT_TRUE(c->CalcImageSize(w, h));
        EXPECT_EQ(w, k.ExpectW);
        EXPECT_EQ(h, k.ExpectH);
        EXPECT_EQ(c->CalcNumVertexes(), k.Vertexes);
    }
    // A render target without its own size is the index's size, one tile.
    auto* target = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 2, 0, Sec);
    target->Level(0)->RenderTarget = true;
    target->Level(0)->ImageTextureSizeX = 0;
    target->SetImageTextureSize_Index(0, 11);
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_TRUE(target->CalcImageSize(w, h));
    EXPECT_EQ(w, 2048);
    EXPECT_EQ(h, 2048);
    EXPECT_EQ(target->CalcNumVertexes(), 6);
    // No file, no size: no vertexes.
    auto* empty = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 3, 0, Sec);
    EXPECT_FALSE(empty->CalcImageSize(w, h));
    EXPECT_EQ(empty->CalcNumVertexes(), 0);
}

// Sub-quads of 100000 x 100000 over 100 x 100 tiles count in 64 bits.
TEST_F(LoadObjectGridTest, VertexCountsNeverOverflow) {
    auto* c = ImageCommand(4000, 3000, 2, 100000, 100000);
    EXPECT_EQ(c->CalcNumVertexes(), int64_t(100) * 100 * 6 * 100000 * 100000);
    // Stepping towards a count beyond the limit ends at the limit.
    auto* small = ImageCommand(4000, 3000, 0, 99999, 100000);
    EXPECT_TRUE(small->AdjustNumVertexes(int64_t(6) * 200000 * 200000));
    EXPECT_EQ(small->NumSubQuadratsPerTextureX(), 100000);
    EXPECT_EQ(small->NumSubQuadratsPerTextureY(), 100000);
}

TEST_F(LoadObjectGridTest, TheTextureIndexRisesUntilAtMost100TilesEachWay) {
    struct Case {
        int Index;
        bool Changed;
        int After;
    };
    const Case cases[] = {
        {3, true, 6},     // 8: tiles of 6; 64: 4000 div 62 = 64
        {0, false, 0},    // the source size stays
        {14, false, 14},  // the last row is never tested
        {1, true, 6},     // 1 becomes 2, then rises on as 3 did
        {10, false, 10},
    };
    auto* c = ImageCommand(4000, 3000, 10);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Index);
        int32_t index = k.Index;
        EXPECT_EQ(c->AdjustImageTexIndex(index), k.Changed);
        EXPECT_EQ(index, k.After);
    }
    // A small image: 1 becomes 2 and stays there.
    auto* small = ImageCommand(100, 100, 1);
    int32_t smallIndex = 1;
    EXPECT_TRUE(small->AdjustImageTexIndex(smallIndex));
    EXPECT_EQ(smallIndex, 2);
    // Without a known image size nothing changes.
    auto* empty = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 3, 0, Sec);
    int32_t index = 1;
    EXPECT_FALSE(empty->AdjustImageTexIndex(index));
    EXPECT_EQ(index, 1);
}

TEST_F(LoadObjectGridTest, SubQuadsStepTowardsTheWantedCount) {
    struct Case {
        const char* Name;
        int SubX, SubY;
        int64_t Wanted;
        bool Changed;
        int AfterX, AfterY;
    };
    const Case cases[] = {
        // 72 at 1x1: 2x1 (144), 2x2 (288), 3x2 (432).
        {"up to 432", 1, 1, 432, true, 3, 2},
        {"down to 72", 3, 2, 72, true, 1, 1},
        {"already there", 2, 3, 432, false, 2, 3},
        {"nothing wanted", 2, 2, 0, false, 2, 2},
        // 300 lies between 288 (2x2) and 432 (3x2): 432 is 132 away, worse
        // than 12; the step that made it worse is kept.
        {"overshoot kept", 1, 1, 300, true, 3, 2},
        // Never below one sub-quad each way (0 would draw nothing).
        {"fewer than one sub-quad", 1, 1, 40, false, 1, 1},
        {"down to one sub-quad", 1, 3, 40, true, 1, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        auto* c = ImageCommand(4000, 3000, 10, k.SubX, k.SubY);
        EXPECT_EQ(c->AdjustNumVertexes(k.Wanted), k.Changed);
        EXPECT_EQ(c->NumSubQuadratsPerTextureX(), k.AfterX);
        EXPECT_EQ(c->NumSubQuadratsPerTextureY(), k.AfterY);
    }
}

TEST_F(LoadObjectGridTest, TheParameterCheckFollowsTheSource) {
    // No video stream: video playback and streaming video go off.
    {
        auto* c = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 4, 0, Sec);
        c->SetStreamVideo(true);
        c->SetVideoPlayback(1, true);
        ASSERT_TRUE(c->StreamVideo());
        EXPECT_FALSE(c->CheckAndUpdateCommandParameters(true, 0));
        EXPECT_FALSE(c->StreamVideo());
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(c->GetVideoPlayback(i)) << i;
    }
    // A 1920x1080 video: its level's texture size is 2048, except the
    // source size; the first level without an image file plays it.
    struct Case {
        int Index;
        bool Changed;
        int After;
    };
    for (const Case& k : {Case{9, true, 11}, Case{0, false, 0}, Case{11, false, 11}}) {
        SCOPED_TRACE(k.Index);
        auto* c = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 5, 0, Sec);
        c->SetImageFile(0, Image(64, 64));
        GiveVideoStream(*c, 1920, 1080);
        c->SetImageTextureSize_Index(1, k.Index);
        EXPECT_EQ(c->CheckAndUpdateCommandParameters(true, 0), k.Changed);
        EXPECT_TRUE(c->StreamVideo());
        EXPECT_FALSE(c->GetVideoPlayback(0));
        EXPECT_TRUE(c->GetVideoPlayback(1));
        EXPECT_EQ(c->GetImageTextureSize_Index(1), k.After);
        int32_t w = 0;
        int32_t h = 0;
        // Level 0 shows the image, not the video.
        ASSERT_TRUE(c->CalcImageSize(w, h));
        EXPECT_EQ(w, 64);
    }
    // Level 0 playing the video takes the video's frame as its image size.
    auto* video = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 6, 0, Sec);
    GiveVideoStream(*video, 1920, 1080);
    video->SetImageTextureSize_Index(0, 9);
    EXPECT_TRUE(video->CheckAndUpdateCommandParameters(true, 0));
    EXPECT_TRUE(video->GetVideoPlayback(0));
    int32_t w = 0;
    int32_t h = 0;
    ASSERT_TRUE(video->CalcImageSize(w, h));
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    // A video level is one tile.
    EXPECT_EQ(video->CalcNumVertexes(), 6);

    // An image: level 0's index is raised and the sub-quads keep the count.
    auto* image = ImageCommand(4000, 3000, 10, 1, 1);
    const int64_t before = image->CalcNumVertexes();
    image->SetImageTextureSize_Index(0, 3);
    EXPECT_TRUE(image->CheckAndUpdateCommandParameters(false, before));
    EXPECT_EQ(image->GetImageTextureSize_Index(0), 6);
    // 64 tiles of 62 across, 49 down: already above 72 at 1x1 sub-quads.
    EXPECT_EQ(image->NumSubQuadratsPerTextureX(), 1);
    EXPECT_EQ(image->NumSubQuadratsPerTextureY(), 1);
}

TEST_F(LoadObjectGridTest, HeadsFilesAndVisibleData) {
    auto* c = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 7, 0, Sec);
    // Heads: digits make numbers, anything else ends one.
    struct HeadCase {
        const char* Text;
        const char* List;
    };
    for (const HeadCase& k : {HeadCase{"3,1;3 x7", "1,3,7"}, HeadCase{"2,2,-5", "2,5"}, HeadCase{"", ""},
                              HeadCase{"12abc04", "4,12"}, HeadCase{"99999999999,1", "1"}}) {
        SCOPED_TRACE(k.Text);
        c->SetLoadOnHeadsString(QString::fromLatin1(k.Text));
        EXPECT_EQ(c->LoadOnHeadsString(), QString::fromLatin1(k.List));
    }
    c->SetLoadOnHeadsString(QString());
    EXPECT_TRUE(c->GetLoadOnHead(5));
    EXPECT_EQ(c->GetLoadOnHeadsListNr(0), -1);
    c->SetLoadOnHeadsString(QStringLiteral("4,2"));
    EXPECT_FALSE(c->GetLoadOnHead(3));
    EXPECT_TRUE(c->GetLoadOnHead(4));
    EXPECT_EQ(c->GetLoadOnHeadsListNr(1), 4);
    EXPECT_EQ(c->GetLoadOnHeadsListNr(2), -1);

    // Files: letters A to Z without case; the shader file does not count.
    c->SetZImageFile(QStringLiteral("/img/Depth.png"));
    c->SetShaderFile(QStringLiteral("/shaders/mine.zelfx"));
    c->SetImageAlphaFile(2, QStringLiteral("/img/alpha.png"));
    struct FileCase {
        QString Name;
        bool Used;
    };
    for (const FileCase& k :
         {FileCase{QStringLiteral("/IMG/depth.PNG"), true}, FileCase{QStringLiteral("/img/ALPHA.png"), true},
          FileCase{QStringLiteral("/shaders/mine.zelfx"), false}, FileCase{QString(), false},
          FileCase{QStringLiteral("/img/Depth.png2"), false}}) {
        SCOPED_TRACE(k.Name.toStdString());
        QString name = k.Name;
        EXPECT_EQ(c->IsFileUsed(name), k.Used);
    }

    // Visible data: a model or a text always; an image with a file or a video.
    EXPECT_FALSE(c->HasVisibleDataToDraw());
    c->SetImageFile(1, Image(8, 8));
    EXPECT_TRUE(c->HasVisibleDataToDraw());
    c->SetImageFile(1, QString());
    c->FLayoutType = mrvltText;
    EXPECT_TRUE(c->HasVisibleDataToDraw());

    // Upscaled render targets, whatever the level's render-target flag.
    EXPECT_FALSE(c->UsesUpscaledRenderTarget_AntialiasingType());
    c->Level(2)->RenderTarget_AntialiasingType = 2;
    EXPECT_TRUE(c->UsesUpscaledRenderTarget_AntialiasingType());
}

// Projects of version 4.4 and older cut large images into 64-pixel tiles:
// reading one gives them 256-pixel tiles and steps the sub-quads towards the
// vertex count they had; smaller images and newer files keep what they hold.
TEST_F(LoadObjectGridTest, OldProjectsGetLargerTilesAtTheirGridDensity) {
    CreateGlobalTextureCache();
    CreateGlobalImageFileManager();
    const QString image = Image(1000, 500);
    const QString small = Image(200, 100);
    struct Case {
        const char* Name;
        double Version;
        QString File;
        int Index, SubX, SubY;
        // Read as the program reads a project: command updates off, the
        // documents bound when they resume.
        bool Suspended = false;
    };
    // 1000 x 500 in tiles of 62: 17 x 9 tiles, 918 vertexes; in tiles of 254
    // 4 x 2 (48 a sub-quad): the steps reach 5 x 4 (960), step back to 4 x 4
    // (768) and stop there.
    const Case cases[] = {
        {"large image, version 4.4", 4.4, image, 8, 4, 4},
        {"large image, version 4.5", 4.5, image, 6, 1, 1},
        {"small image, version 4.4", 4.4, small, 6, 1, 1},
        {"large image, version 4.4, updates off", 4.4, image, 8, 4, 4, true},
    };
    const TVisualTrackServices tracksBefore = VisualTrackServices();
    TVisualTrackServices tracks = tracksBefore;
    tracks.CheckForReload_MissedInUpdateCommands_Mode_OFF = [](TCustomCommand*) { return false; };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        const QString file = Root.filePath(QStringLiteral("old.ini"));
        {
            TSectionItemDatei w;
            w.SetDateiName(file);
            ASSERT_TRUE(w.PrepareWriting());
            const QString c = QStringLiteral("Command_0");
            w.WriteString(c, QStringLiteral("ImageFile"), k.File);
            w.WriteInteger(c, QStringLiteral("ImageTextureSize_Index"), 6);
            w.WriteInteger(c, QStringLiteral("MaxImageWidth"), 4096);
            w.WriteInteger(c, QStringLiteral("MaxImageHeight"), 4096);
            w.WriteBoolean(c, QStringLiteral("ImageDirect_0"), false);
            ASSERT_TRUE(w.ResetMode());
        }
        TSectionItemDatei r;
        r.SetDateiName(file);
        ASSERT_TRUE(r.PrepareReading());
        r.Version_Merker = k.Version;
        auto* c = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 1, 0, 10 * Sec);
        Commands.UpdatesOn = !k.Suspended;
        SetVisualTrackServices(k.Suspended ? tracks : tracksBefore);
        c->LoadData(r, QStringLiteral("Command_0"));
        Commands.UpdatesOn = true;
        SetVisualTrackServices(tracksBefore);
        ASSERT_EQ(c->GetImageFile(0), k.File);
        EXPECT_EQ(c->GetImage(0) != nullptr, !k.Suspended);
        EXPECT_EQ(c->GetImageTextureSize_Index(0), k.Index);
        EXPECT_EQ(c->NumSubQuadratsPerTextureX(), k.SubX);
        EXPECT_EQ(c->NumSubQuadratsPerTextureY(), k.SubY);
        delete c;
    }
    FreeGlobalImageFileManager();
    FreeGlobalTextureCache();
}

// A direct image gets a 256 x 256 thumbnail when the command binds its files;
// a shared image and a missing file get none. The stored aspect ratios stay.
TEST_F(LoadObjectGridTest, DirectImagesGetAThumbnailAndTheirProportions) {
    TMirevoObjectLoadObjectCommand* c = ImageCommand(1600, 900, 0);
    c->SetShaderMaskCount(3);
    const auto mask = [&](int Index, const QString& File, bool Direct, int AspectType) {
        TMirevoObjectLoadObject_ShaderMask_ImageData* m = c->GetShaderMasksPTR(Index);
        m->ImageInfos.RGBFileName = File;
        m->ImageDirect = Direct;
        m->ImageAspectRatioType = AspectType;
        m->ImageAspectRatio = 0.5f;
    };
    mask(0, Image(300, 600), true, 1);
    mask(1, Image(300, 600), false, 0);
    mask(2, Root.filePath(QStringLiteral("missing.png")), true, 0);
    c->Reload(false, false, false, false);

    // The original aspect ratio (type 0) is the file's.
    const TMirevoObjectLoadObject_ImageLevelData& level = c->ImageData()[0];
    EXPECT_NEAR(level.ImageAspectRatio, 1600.0 / 900.0, 1e-6);
    const QImage& thumb = level.ImageDirect_CachedThumbnail;
    ASSERT_EQ(thumb.size(), QSize(256, 256));
    // 256 x 144 in the middle, no background around it.
    EXPECT_EQ(QColor(thumb.pixel(128, 128)), QColor(Qt::darkCyan));
    EXPECT_EQ(qAlpha(thumb.pixel(128, 10)), 0);
    EXPECT_EQ(thumb.save(zeltest::screenshotPath(QStringLiteral("direct_image_thumbnail")), "PNG"), true);

    EXPECT_EQ(c->GetShaderMasksPTR(0)->ImageDirect_CachedThumbnail.size(), QSize(256, 256));
    EXPECT_EQ(c->GetShaderMasksPTR(0)->ImageAspectRatio, 0.5f);
    EXPECT_TRUE(c->GetShaderMasksPTR(1)->ImageDirect_CachedThumbnail.isNull());
    EXPECT_EQ(c->GetShaderMasksPTR(1)->ImageAspectRatio, 0.5f);
    EXPECT_TRUE(c->GetShaderMasksPTR(2)->ImageDirect_CachedThumbnail.isNull());
    // A file that is not found keeps the stored ratio.
    EXPECT_EQ(c->GetShaderMasksPTR(2)->ImageAspectRatio, 0.5f);
}

// The streaming media's thumbnail is made once per source name; the same
// name in other letter case keeps it, a capture device has none.
TEST_F(LoadObjectGridTest, TheStreamingThumbnailIsKeptPerSourceName) {
    auto* c = MakeCommand<TMirevoObjectLoadObjectCommand>(Commands, 1, 10 * Sec, 10 * Sec);
    TQMX_StreamingMediaDataObject* media = c->StreamingMediaDataObject();
    ASSERT_NE(media, nullptr);
    const QString first = Image(640, 360);
    media->SetSourceType(smstFileNameURL);
    media->SetSourceName(first);
    const QImage* thumb = c->GetStreamingMediaThumbnailBitmap();
    ASSERT_NE(thumb, nullptr);
    EXPECT_EQ(thumb->size(), QSize(256, 256));
    EXPECT_EQ(QColor(thumb->pixel(128, 128)), QColor(Qt::darkCyan));
    media->SetSourceName(first.left(first.size() - 4) + QStringLiteral(".PNG"));
    EXPECT_EQ(c->GetStreamingMediaThumbnailBitmap(), thumb);
    media->SetSourceName(Root.filePath(QStringLiteral("missing.png")));
    EXPECT_EQ(c->GetStreamingMediaThumbnailBitmap(), nullptr);
    media->SetSourceName(Image(320, 240));
    EXPECT_NE(c->GetStreamingMediaThumbnailBitmap(), nullptr);
    media->SetSourceType(smstCaptureDevice);
    media->SetSourceName(QStringLiteral("Camera 1"));
    EXPECT_EQ(c->GetStreamingMediaThumbnailBitmap(), nullptr);
}

}  // namespace
