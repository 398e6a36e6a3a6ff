// The texture image loader: sources (files resolved below a base path,
// memory blocks, raw model pixels), the formats the pixels keep, saving by
// extension (an unsupported one leaves the file alone), the codec lists
// made once for every thread, and on the Vulkan device a PNG that goes
// through load, upload, read-back and save unchanged, in both 32-bit
// channel orders.
#include "renderer_core/RendererGpuFixture.h"
#include "support/TestLog.h"

#include "renderer_core/QMX_TexImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include <set>
#include <thread>

namespace {

using namespace zelgpu;

// A small picture whose every pixel differs, with transparent ones.
QImage texImageFixture(QImage::Format Format) {
    // Red follows from x and green from y, so no two pixels are equal and a swapped row, column or
    // channel shows up. The far corner (6, 4) gets red 216, green 240, blue 80 and alpha 55, the
    // lowest alpha in the picture. Converting at the end loses what Format cannot hold, which is
    // why the tests compare with the converted picture.
    QImage image(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) image.setPixel(x, y, qRgba(x * 36, y * 60, 200 - x * 20, 255 - (x + y) * 20));
    return image.convertToFormat(Format);
}

// QImage::pixel gives an 8-bit ARGB value whatever the storage format, so pictures with different
// byte orders compare equal when they look the same. The sizes must be compared first, because the
// loops run over the extent of A and would otherwise read outside a smaller B.
bool samePixels(const QImage& A, const QImage& B) {
    if (A.size() != B.size()) return false;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x)
            if (A.pixel(x, y) != B.pixel(x, y)) return false;
    return true;
}

TEST(QMX_TexImage, FilesAreFoundBelowTheBasePathByNameAndByBareName) {
    // The capture is declared before the first loader because messages written while a loader is
    // being built are counted below too.
    zeltest::LogCapture log;
    QTemporaryDir dir;
    // QImage::save does not create directories, so the subdirectory has to exist before the
    // picture goes into it.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("textures")));
    const QImage picture = texImageFixture(QImage::Format_ARGB32);
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("textures/wood.png"))));
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("wood.png"))));

    // Both wood.png files exist, so this shows that the full relative name wins over the bare one.
    // It also shows that backslashes and a leading separator are accepted in a name.
    TQMX_TexImage below(dir.path(), QStringLiteral("\\textures\\wood.png"));
    EXPECT_EQ(below.FileName(), dir.filePath(QStringLiteral("textures/wood.png")));
    // There is no directory "elsewhere", so the directory part is dropped and the bare name is
    // looked up directly below the base path.
    TQMX_TexImage bare(dir.path(), QStringLiteral("elsewhere/wood.png"));
    EXPECT_EQ(bare.FileName(), dir.filePath(QStringLiteral("wood.png")));
    ASSERT_EQ(bare.Load(), S_OK);
    EXPECT_EQ(bare.DXGIFormat(), GPU_FORMAT_B8G8R8A8_UNORM);
    EXPECT_TRUE(samePixels(bare.Image(), picture));
    EXPECT_EQ(bare.Load(), S_OK);  // already loaded
    // Two calls of Load have succeeded by now, but one message with the picture size means that
    // the second call did not decode the file again.
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral(") -> (7 x 5, ")), 1);

    TQMX_TexImage missing(dir.path(), QStringLiteral("nowhere.png"));
    // The lookup happens in the constructor, so the error is in the log before Load is called.
    // Load then reports the failure through its result.
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("nowhere.png) error: File not found!")), 1);
    EXPECT_EQ(missing.Load(), E_FAIL);
    EXPECT_FALSE(missing.Loaded());
    // A loader without any source can be built and asked to load; it answers with the same failure
    // code as one whose file is missing.
    TQMX_TexImage none;
    EXPECT_EQ(none.Load(), E_FAIL);
}

TEST(QMX_TexImage, DecodedPicturesKeepTheirLayoutOrBecomeRGBA) {
    struct Case {
        QImage::Format Stored;
        DXGI_FORMAT Expected;
    };
    // Expected depends on what the PNG decoder returns for a stored format. A 24-bit RGB888
    // picture ends up as b, g, r, a, while a palette picture is converted to r, g, b, a. The two
    // plain numbers differ from both 32-bit formats, so gray and 16-bit pictures must not be
    // widened or cut down to either of them.
    const Case cases[] = {
        {QImage::Format_ARGB32, GPU_FORMAT_B8G8R8A8_UNORM},
        {QImage::Format_RGB32, GPU_FORMAT_B8G8R8A8_UNORM},
        {QImage::Format_Indexed8, GPU_FORMAT_R8G8B8A8_UNORM},
        {QImage::Format_RGB888, GPU_FORMAT_B8G8R8A8_UNORM},
        {QImage::Format_Grayscale8, 61},
        {QImage::Format_RGBA64, 11},
    };
    for (const Case& c : cases) {
        // The picture is converted before it is saved, so the later comparison uses what this
        // format could hold and not the richer original.
        const QImage stored = texImageFixture(c.Stored);
        QByteArray png;
        QBuffer buffer(&png);
        ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
        ASSERT_TRUE(stored.save(&buffer, "PNG"));
        // The array png lives until the end of the pass, past Load and the pixel comparison, so
        // the memory block stays valid while the loader may need it.
        auto t = TQMX_TexImage::CreateFromMemoryStream(png.constData(), uint32_t(png.size()), QStringLiteral("m"));
        ASSERT_EQ(t->Load(), S_OK) << int(c.Stored);
        EXPECT_EQ(t->DXGIFormat(), c.Expected) << int(c.Stored);
        // The data size must be whole rows with nothing behind them; a 32-bit picture of this size
        // has 7 * 4 = 28 bytes in a row and 28 * 5 = 140 in all.
        EXPECT_EQ(t->ImageDataStride() * t->Height(), t->ImageDataSize());
        EXPECT_TRUE(samePixels(t->Image(), stored)) << int(c.Stored);
    }
    // Raw model texels need their format named; the importer stores them
    // as b, g, r, a bytes whatever the hint says of the original file.
    zeltest::LogCapture log;
    const QImage bgra = texImageFixture(QImage::Format_ARGB32);
    // Only width and height describe the raw block, not a stride. That fits here because the
    // 28-byte rows of a 32-bit QImage follow each other without padding.
    auto unnamed = TQMX_TexImage::CreateFromAssimpMemoryPtr(bgra.constBits(), 7, 5, QString(), QStringLiteral("*0"));
    EXPECT_EQ(zeltest::LogCapture::CountContaining(QStringLiteral("error: Format not supported")), 1);
    // An unknown format still gives an object and not a null pointer; the failure comes out when
    // Load is called.
    EXPECT_EQ(unnamed->Load(), E_FAIL);
    auto named = TQMX_TexImage::CreateFromAssimpMemoryPtr(bgra.constBits(), 7, 5, QStringLiteral("rgba8888"),
                                                          QStringLiteral("*0"));
    ASSERT_EQ(named->Load(), S_OK);
    EXPECT_EQ(named->DXGIFormat(), GPU_FORMAT_B8G8R8A8_UNORM);
    EXPECT_TRUE(samePixels(named->Image(), bgra));
}

TEST(QMX_TexImage, SavingChoosesTheContainerByExtensionAndLeavesOtherFilesAlone) {
    QTemporaryDir dir;
    const QImage picture = texImageFixture(QImage::Format_ARGB32);
    TQMX_TexImage t;
    ASSERT_EQ(t.LoadWICBitemapFromMemoryPtr(picture.constBits(), int32_t(picture.bytesPerLine()), 7, 5,
                                            GPU_FORMAT_B8G8R8A8_UNORM),
              S_OK);
    // An unsupported extension: an existing file keeps its content, none is
    // made.
    const QString bmp = dir.filePath(QStringLiteral("keep.bmp"));
    {
        // The inner block ends the life of f, which closes the file and flushes the text before
        // SaveToFile meets it.
        QFile f(bmp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep");
    }
    EXPECT_EQ(t.SaveToFile(bmp), E_UNEXPECTED);
    // The failed save is also kept as the last result of the object, although the picture itself
    // stays loaded and is saved successfully further down.
    EXPECT_EQ(t.LastResult(), E_UNEXPECTED);
    QFile kept(bmp);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
    EXPECT_EQ(t.SaveToFile(dir.filePath(QStringLiteral("new.tga"))), E_UNEXPECTED);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("new.tga"))));

    // Upper-case PNG, JPEG (opaque) and DDS with the DXGI header.
    const QString png = dir.filePath(QStringLiteral("out.PNG"));
    ASSERT_EQ(t.SaveToFile(png), S_OK);
    // The reader reports which container was really written, which a comparison of pixels alone
    // would not show.
    QImageReader reader(png);
    EXPECT_EQ(reader.format(), QByteArray("png"));
    EXPECT_TRUE(samePixels(reader.read().convertToFormat(QImage::Format_ARGB32), picture));
    const QString jpg = dir.filePath(QStringLiteral("out.jpg"));
    ASSERT_EQ(t.SaveToFile(jpg), S_OK);
    // JPEG is lossy and has no alpha channel, so the size is compared and not the pixels.
    EXPECT_EQ(QImage(jpg).size(), QSize(7, 5));
    const QString dds = dir.filePath(QStringLiteral("out.dds"));
    ASSERT_EQ(t.SaveToFile(dds), S_OK);
    QFile ddsFile(dds);
    ASSERT_TRUE(ddsFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = ddsFile.readAll();
    // A DDS file starts with a 4-byte mark and a 124-byte header, then comes the 20-byte DXGI
    // extension. The pixels begin at 148, and 140 bytes of them make a file of 288 bytes.
    ASSERT_EQ(bytes.size(), 4 + 124 + 20 + 7 * 5 * 4);
    EXPECT_EQ(bytes.left(4), QByteArray("DDS "));
    // The four-character code sits 80 bytes into the header, thus at 4 + 80 = 84. "DX10" there
    // announces the extension at 128, whose first field is the format; its low byte comes first.
    EXPECT_EQ(bytes.mid(84, 4), QByteArray("DX10"));
    EXPECT_EQ(uint8_t(bytes[128]), uint8_t(GPU_FORMAT_B8G8R8A8_UNORM));
    // This compares the first row, 7 * 4 = 28 bytes; picture has the same b, g, r, a layout as the
    // file.
    EXPECT_EQ(std::memcmp(bytes.constData() + 148, picture.constBits(), 7 * 4), 0);
    // Nothing loaded: nothing to write.
    TQMX_TexImage empty;
    // The extension is supported here, so the different error code comes from the missing picture
    // and not from the name.
    EXPECT_EQ(empty.SaveToFile(dir.filePath(QStringLiteral("empty.png"))), E_INVALIDARG);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("empty.png"))));
}

TEST(QMX_TexImage, TheCodecListsAreMadeOnceForAllThreads) {
    // The vector has its full size before any thread starts, so the slots do not move and each
    // thread writes to its own one without a lock. Joining all threads comes before the reading.
    std::vector<const TQMX_TexImage_Codecs*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) threads.emplace_back([&seen, i] { seen[i] = &TexImageCodecs(); });
    for (std::thread& t : threads) t.join();
    // A set drops equal pointers, so a size of one means that the eight threads got the same
    // object.
    EXPECT_EQ(std::set<const TQMX_TexImage_Codecs*>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_TRUE(TexImageCodecs().Readable.contains("png"));
    EXPECT_TRUE(TexImageCodecs().Writable.contains("jpeg"));
}

class QMX_TexImageGpuTest : public rendertest::RendererGpuTest {};

TEST_F(QMX_TexImageGpuTest, APngRoundTripsThroughUploadReadBackAndSaveInBothChannelOrders) {
    // This has to run first, because the next line dereferences the Renderer of the fixture.
    MakeGpuRenderer();
    TQMX_D3D_Renderer& R = *Renderer;
    QTemporaryDir dir;
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGBA8888}) {
        const QImage picture = texImageFixture(format);
        const QString source = dir.filePath(QStringLiteral("source.png"));
        ASSERT_TRUE(picture.save(source));
        // A PNG decodes as ARGB32; the RGBA case goes in as raw pixels.
        auto image = std::make_unique<TQMX_TexImage>(source);
        if (format == QImage::Format_ARGB32)
            ASSERT_EQ(image->Load(), S_OK);
        else
            ASSERT_EQ(image->LoadWICBitemapFromMemoryPtr(picture.constBits(), int32_t(picture.bytesPerLine()), 7, 5,
                                                         GPU_FORMAT_R8G8B8A8_UNORM),
                      S_OK);
        const DXGI_FORMAT expected =
            format == QImage::Format_ARGB32 ? GPU_FORMAT_B8G8R8A8_UNORM : GPU_FORMAT_R8G8B8A8_UNORM;
        ASSERT_EQ(image->DXGIFormat(), expected);

        TQMX_Renderer_Texture texture;
        texture.Prepare();
        // The upload must not change the channel order: the resource format checked below has to
        // be the one the loaded picture reported.
        ASSERT_EQ(image->ReadToD3DTexture(R, texture, R.D3D12_DescriptorHeap_CPU_CBV_SRV_UAV(), 1), S_OK);
        ASSERT_TRUE(texture.Texture12 && texture.Texture12->GPUResource);
        EXPECT_EQ(texture.Texture12->GPUResource_Desc.Format, TGpuFormat(expected));

        // The read-back makes a new loader from the texture alone, so its pixels cannot come from
        // the source picture still held in image.
        auto back = TQMX_TexImage::CreateFromD3DTexture(R, texture);
        ASSERT_EQ(back->LastResult(), S_OK);
        ASSERT_TRUE(back->Loaded());
        EXPECT_EQ(back->DXGIFormat(), expected);
        EXPECT_TRUE(samePixels(back->Image(), picture)) << int(format);

        const QString saved = dir.filePath(QStringLiteral("saved.png"));
        ASSERT_EQ(back->SaveToFile(saved), S_OK);
        // QImage picks its own format when it reads the file, so the result is brought back to the
        // format of this pass before the comparison.
        EXPECT_TRUE(samePixels(QImage(saved).convertToFormat(format), picture)) << int(format);
        // The texture is emptied at the end of a pass, while the renderer that it was filled
        // through still exists.
        texture.SetToNil(true);
    }
}

}  // namespace
