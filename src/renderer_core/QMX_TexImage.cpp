/*
 * Loads pictures from files, Qt resources, encoded streams or raw pixels and turns them into GPU
 * textures or saved files. Constructors and factories record a source; Load decodes it, and
 * TakeDecoded brings the result to a QImage format with a DXGI counterpart. ReadToD3DTexture and
 * SaveToFile work on that decoded image, so Load has to succeed before either. The sources outlive
 * Unload, so an image can be loaded again. CreateFromD3DTexture goes the other way, copying a GPU
 * texture back into main memory.
 */
#include "renderer_core/QMX_TexImage.h"

#include "foundation/Global_Helpers.h"
#include "project/SearchPath_Manager.h"
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <exception>

using namespace zelgpu;

namespace {

// A DDS file of uncompressed pixels: the legacy header with the DXGI
// extension header that names the format.
QByteArray texImageDDS(const QImage& Image, DXGI_FORMAT Format) {
    // The header fields below add up to 4 + 124 + 20 = 148 bytes, and their order and number are
    // fixed by the format. With a row size of 16 bytes, a picture 2 rows high makes a file of 148
    // + 32 = 180 bytes.
    const uint32_t w = uint32_t(Image.width()), h = uint32_t(Image.height());
    const uint32_t rowBytes = uint32_t(DXGI_FormatRowPitch(Format, w));
    QByteArray out;
    out.reserve(int(4 + 124 + 20 + qsizetype(rowBytes) * h));
    const auto put = [&out](uint32_t Value) {
        // Writes the low byte first, as DDS demands, independent of the machine's byte order: 124
        // becomes 7C 00 00 00.
        for (int i = 0; i < 4; ++i) out.append(char((Value >> (8 * i)) & 0xFF));
    };
    put(MakeFourCC('D', 'D', 'S', ' '));
    put(124);                             // header size
    put(0x1 | 0x2 | 0x4 | 0x1000 | 0x8);  // caps, height, width, pixel format, pitch
    put(h);
    put(w);
    put(rowBytes);
    put(0);  // depth
    put(1);  // mip levels
    for (int i = 0; i < 11; ++i) put(0);
    put(32);   // pixel format size
    put(0x4);  // FOURCC
    // This code announces the 20-byte extension header; without it a reader would take those bytes
    // for pixels.
    put(MakeFourCC('D', 'X', '1', '0'));
    for (int i = 0; i < 5; ++i) put(0);
    put(0x1000);  // texture
    for (int i = 0; i < 4; ++i) put(0);
    put(uint32_t(Format));
    put(3);  // 2D texture
    put(0);
    put(1);  // array size
    put(0);
    // QImage pads each scan line to a multiple of 4 bytes, so a grey 8-bit line of 5 pixels
    // occupies 8. Copying rowBytes line by line leaves the padding out, which one block copy would
    // not.
    for (uint32_t y = 0; y < h; ++y) out.append(reinterpret_cast<const char*>(Image.constScanLine(int(y))), rowBytes);
    return out;
}

}  // namespace

const TQMX_TexImage_Codecs& TexImageCodecs() {
    // Made on first use; the language makes that once, whichever threads ask.
    static const TQMX_TexImage_Codecs codecs = [] {
        TQMX_TexImage_Codecs c;
        c.Readable = QImageReader::supportedImageFormats();
        c.Writable = QImageWriter::supportedImageFormats();
        return c;
    }();
    return codecs;
}

// Gives the DXGI format with the same memory layout as the Qt format, or 0 if there is none.
// TakeDecoded converts images that get 0, among them RGB32, palette and premultiplied ones.
DXGI_FORMAT TexImage_DXGIFormatOfQImage(QImage::Format Format) {
    switch (Format) {
        case QImage::Format_ARGB32:
            return GPU_FORMAT_B8G8R8A8_UNORM;
        case QImage::Format_RGBA8888:
            return GPU_FORMAT_R8G8B8A8_UNORM;
        case QImage::Format_Grayscale8:
            return 61;  // R8_UNORM
        case QImage::Format_Grayscale16:
            return 56;  // R16_UNORM
        case QImage::Format_RGBA64:
            return 11;  // R16G16B16A16_UNORM
        case QImage::Format_RGBA16FPx4:
            return 10;  // R16G16B16A16_FLOAT
        case QImage::Format_RGBA32FPx4:
            return 2;  // R32G32B32A32_FLOAT
        default:
            return 0;
    }
}

// Inverts the function above by trying each format it supports, so the two can't disagree. A
// format added there has to be added to this list as well. An unsupported value, 0 included, gives
// Format_Invalid.
QImage::Format TexImage_QImageFormatOfDXGI(DXGI_FORMAT Format) {
    for (QImage::Format f :
         {QImage::Format_ARGB32, QImage::Format_RGBA8888, QImage::Format_Grayscale8, QImage::Format_Grayscale16,
          QImage::Format_RGBA64, QImage::Format_RGBA16FPx4, QImage::Format_RGBA32FPx4})
        if (TexImage_DXGIFormatOfQImage(f) == Format) return f;
    return QImage::Format_Invalid;
}

TQMX_TexImage::TQMX_TexImage() = default;

TQMX_TexImage::TQMX_TexImage(const QString& FileName)
    : FSourceDescription(QStringLiteral("File: ") + FileName),
      FSource_FromFile_BaseFileName(FileName),
      FSource_FromFile_FileName(FileName) {}

TQMX_TexImage::TQMX_TexImage(const QString& BasePath, const QString& FileName)
    : FSourceDescription(QStringLiteral("BasePath+FileName: ") + BasePath + QStringLiteral(", ") + FileName),
      FSource_FromFile_BasePath(BasePath),
      FSource_FromFile_BaseFileName(FileName),
      FSource_FromFile_FileName(FileName) {
    // A name that exists as given wins over the base path. Otherwise the joined path, the bare
    // file name in the base folder and the search paths are tried in turn. If all fail, the
    // original name is kept and only a message is logged here.
    if (BasePath.isEmpty() || FileName.isEmpty() || GlobalFileExists(FileName)) return;
    QString base = FileName;
    base.replace(u'\\', u'/');
    // QDir::filePath returns an absolute name unchanged, so a leading slash would bypass the base
    // folder. With base "/data", the name "\tex\wood.png" becomes "/data/tex/wood.png", then
    // "/data/wood.png".
    if (base.startsWith(u'/')) base.remove(0, 1);
    const QDir dir(BasePath);
    QString name = dir.filePath(base);
    if (!GlobalFileExists(name)) name = dir.filePath(QFileInfo(base).fileName());
    if (!GlobalFileExists(name) && GlobalSearchPathManager)
        GlobalSearchPathManager->SearchFile(name, true, false, true, false);
    if (GlobalFileExists(name))
        FSource_FromFile_FileName = name;
    else
        TexLog(QStringLiteral("TQMX_TexImage.Create(") + FSourceDescription +
               QStringLiteral(") error: File not found!"));
}

std::unique_ptr<TQMX_TexImage> TQMX_TexImage::CreateFromAssimpMemoryPtr(const void* Data, uint32_t ImageWidth,
                                                                        uint32_t ImageHeight,
                                                                        const QString& ImageAssimpFormatStr,
                                                                        const QString& PseudoFileName) {
    auto t = std::make_unique<TQMX_TexImage>();
    t->FSourceDescription =
        QStringLiteral("AssimpMemoryPtr: ") + PseudoFileName + QStringLiteral(", ") + ImageAssimpFormatStr;
    t->FSource_FromFile_FileName = PseudoFileName;
    if (ImageAssimpFormatStr.isEmpty()) {
        t->TexLog(QStringLiteral("TQMX_TexImage.CreateFromAssimpMemoryPtr(") + t->FSourceDescription +
                  QStringLiteral(") error: Format not supported"));
        return t;
    }
    // Reads the texels as rows of Width x 4 bytes without padding, in the blue, green, red, alpha
    // order of Assimp's texels. The QImage built on Data merely borrows it; copy() gives the
    // object its own pixels, so Data may go away afterwards.
    if (Data && ImageWidth > 0 && ImageHeight > 0)
        t->FSource_FromMemory = QImage(static_cast<const uchar*>(Data), int(ImageWidth), int(ImageHeight),
                                       qsizetype(ImageWidth) * 4, QImage::Format_ARGB32)
                                    .copy();
    return t;
}

std::unique_ptr<TQMX_TexImage> TQMX_TexImage::CreateFromMemoryStream(const void* Data, uint32_t DataSize,
                                                                     const QString& PseudoFileName) {
    auto t = std::make_unique<TQMX_TexImage>();
    t->FSourceDescription = QStringLiteral("Memorystream: ") + PseudoFileName;
    t->FSource_FromFile_FileName = PseudoFileName;
    // fromRawData does not copy: the caller's bytes must stay alive and unchanged for as long as
    // this object may load from them.
    if (Data && DataSize > 0)
        t->FSource_FromMemoryStream = QByteArray::fromRawData(static_cast<const char*>(Data), qsizetype(DataSize));
    return t;
}

std::unique_ptr<TQMX_TexImage> TQMX_TexImage::CreateFromResource(const QString& ResourceName) {
    auto t = std::make_unique<TQMX_TexImage>();
    t->FSourceDescription = QStringLiteral("Memorystream: ") + ResourceName;
    // Qt finds resources under names that start with a colon, so "icons/a.png" becomes
    // ":/icons/a.png", while ":/icons/a.png" stays as it is.
    t->FSource_FromResource = ResourceName.startsWith(u':') ? ResourceName : QStringLiteral(":/") + ResourceName;
    t->FSource_FromFile_FileName = ResourceName;
    return t;
}

// Copies the first subresource of a GPU texture into a readback buffer and loads the pixels from
// there. An object is returned in each case; whether it holds an image is told by FLastResult.
std::unique_ptr<TQMX_TexImage> TQMX_TexImage::CreateFromD3DTexture(TQMX_D3D_Renderer_Foundation& Renderer,
                                                                   TQMX_Renderer_Texture& Texture) {
    auto t = std::make_unique<TQMX_TexImage>();
    if (!Texture.Texture12 || !Texture.Texture12->GPUResource || !Renderer.D3D12_Device()) {
        t->FLastResult = E_POINTER;
        return t;
    }
    TQMX_Renderer_D3D12_Resource& r = *Texture.Texture12;
    t->FSource_FromFile_FileName = r.DebugName_GPU;
    const TGpuResourceDesc desc = r.GPUResource->GetDesc();
    TGpuPlacedSubresourceFootprint fp;
    uint32_t rows = 0;
    uint64_t rowBytes = 0, total = 0;
    // The device dictates the layout of the copy. D3D12 aligns buffer rows to 256 bytes, so a
    // 100-pixel row of 4-byte pixels uses 512 bytes, not 400; the pitch in fp has to be passed on
    // below.
    Renderer.D3D12_Device()->GetCopyableFootprints(desc, 0, 1, 0, &fp, &rows, &rowBytes, &total);
    TGpuResourcePtr buffer;
    TGpuHeapProperties heap;
    heap.Type = TGpuHeapType::Readback;
    HRESULT hr = Renderer.D3D12_Device()->CreateCommittedResource(heap, 0, TGpuResourceDesc::Buffer(total),
                                                                  GPU_RESOURCE_STATE_COPY_DEST, nullptr, buffer);
    TQMX_D3D12_Renderer_CommandManager* m = Renderer.D3D12_CommandManager_Graphics();
    if (Succeeded(hr) && !m) hr = E_NOINTERFACE;
    if (Succeeded(hr)) hr = Renderer.D3D12_CommandManager_EnterBeginRecording(m, false);
    if (Succeeded(hr)) {
        TQMX_D3D12_Renderer_CommandList* list = m->Renderer_CommandList();
        // Remembers the state so that the texture can be put back into it after the copy and other
        // users find it as they left it.
        const TGpuResourceStates before = r.GPUResource_State;
        Renderer.D3D12_ResourceBarrier(list, &r, 0, GPU_RESOURCE_STATE_COPY_SOURCE);
        TGpuTextureCopyLocation dst, src;
        dst.pResource = buffer.get();
        dst.Type = TGpuTextureCopyType::PlacedFootprint;
        dst.PlacedFootprint = fp;
        src.pResource = r.GPUResource.get();
        list->CommandList->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        Renderer.D3D12_ResourceBarrier(list, &r, 0, before);
        // Reached whenever recording was entered, so the manager is left again. The buffer may be
        // mapped only after this, since the copy has to have run before its bytes mean anything.
        hr = Renderer.D3D12_CommandManager_EndExecuteAndLeave(m, true);
    }
    void* mapped = nullptr;
    if (Succeeded(hr)) hr = buffer->Map(0, nullptr, &mapped);
    t->FLastResult = hr;
    if (Succeeded(hr) && mapped) {
        // The pixels are copied before the buffer is unmapped.
        t->FLastResult = t->LoadWICBitemapFromMemoryPtr(static_cast<const uint8_t*>(mapped) + fp.Offset,
                                                        int32_t(fp.Footprint.RowPitch), int32_t(desc.Width),
                                                        int32_t(desc.Height), desc.Format);
        buffer->Unmap(0, nullptr);
    }
    return t;
}

void TQMX_TexImage::TexLog(const QString& Text) const { RendererHintText(Text); }

// Replaces the image with a copy of raw 8-bit four-channel pixels. Input that fails the checks
// leaves the present image and source untouched. The data need to stay valid only during the call.
HRESULT TQMX_TexImage::LoadWICBitemapFromMemoryPtr(const void* Data, int32_t RowPitch, int32_t Width, int32_t Height,
                                                   DXGI_FORMAT Format) {
    try {
        // The product is formed in 64 bits, since a large Width times 4 could overflow an int. A
        // pitch above Width x 4 is fine and covers padded rows.
        if (!Data || RowPitch <= 0 || Width <= 0 || Height <= 0 || qint64(RowPitch) < qint64(Width) * 4) {
            TexLog(QStringLiteral("TQMX_TexImage.LoadWICBitemapFromMemoryPtr() error: invalid input parameter(s)"));
            return E_FAIL;
        }
        if (Format != GPU_FORMAT_R8G8B8A8_UNORM && Format != GPU_FORMAT_B8G8R8A8_UNORM) {
            TexLog(QStringLiteral("TQMX_TexImage.LoadWICBitemapFromMemoryPtr() error: Format[") +
                   DXGI_FormatToString(Format, false) + QStringLiteral("] not supported"));
            return E_FAIL;
        }
        // Channel order and alpha as the texture holds them.
        FSource_FromMemory =
            QImage(static_cast<const uchar*>(Data), Width, Height, RowPitch,
                   Format == GPU_FORMAT_R8G8B8A8_UNORM ? QImage::Format_RGBA8888 : QImage::Format_ARGB32)
                .copy();
        // Load returns at once while FLoaded is set, so the old image has to be dropped first.
        // Load then picks the memory pixels ahead of any other source.
        Unload();
        return Load();
    } catch (const std::exception& e) {
        TexLog(QStringLiteral("TQMX_TexImage.LoadWICBitemapFromMemoryPtr() exception: ") + QString::fromUtf8(e.what()));
        return E_UNEXPECTED;
    }
}

// Accepts a decoded picture as the current image, converting it if its format has no DXGI
// counterpart. The members are assigned only after the last check, so a failure changes none of
// them.
HRESULT TQMX_TexImage::TakeDecoded(QImage Decoded) {
    if (Decoded.isNull()) return E_FAIL;
    DXGI_FORMAT format = TexImage_DXGIFormatOfQImage(Decoded.format());
    if (format == 0) {
        // Opaque 32-bit pixels are B8G8R8A8 already; others become R8G8B8A8.
        if (Decoded.format() == QImage::Format_RGB32) {
            Decoded = Decoded.convertToFormat(QImage::Format_ARGB32);
        } else {
            Decoded = Decoded.convertToFormat(QImage::Format_RGBA8888);
        }
        format = TexImage_DXGIFormatOfQImage(Decoded.format());
    }
    // A conversion that runs out of memory returns a null image, which is caught here.
    if (Decoded.isNull() || format == 0) return E_FAIL;
    FImage = std::move(Decoded);
    FDXGIFormat = format;
    FWidth = uint32_t(FImage.width());
    FHeight = uint32_t(FImage.height());
    FImageDataStride = uint32_t(FImage.bytesPerLine());
    FImageDataSize = uint32_t(FImage.sizeInBytes());
    FLoaded = true;
    TexLog(QStringLiteral("TQMX_TexImage.Load(") + FSourceDescription + QStringLiteral(") -> (") +
           QString::number(FWidth) + QStringLiteral(" x ") + QString::number(FHeight) + QStringLiteral(", ") +
           DXGI_FormatToString(FDXGIFormat, false) + QStringLiteral(", BPP: ") +
           QString::number(DXGI_FormatBitsPerPixel(FDXGIFormat)) + QStringLiteral(", Size: ") +
           QString::number(FImageDataSize) + QStringLiteral(", Stride: ") + QString::number(FImageDataStride) +
           QStringLiteral(") OK"));
    return S_OK;
}

// Decodes the recorded source once; further calls return S_OK until Unload. Raw pixels come first,
// then the memory stream, then the resource, and the file name counts only when the others are
// empty. That matters because the factories also store a pseudo file name.
HRESULT TQMX_TexImage::Load() {
    if (FLoaded) return S_OK;
    const bool fromFile = !FSource_FromFile_FileName.isEmpty() && FSource_FromMemoryStream.isEmpty() &&
                          FSource_FromResource.isEmpty() && FSource_FromMemory.isNull();
    if (FSource_FromMemoryStream.isEmpty() && FSource_FromResource.isEmpty() && FSource_FromMemory.isNull() &&
        !fromFile)
        return E_FAIL;
    try {
        HRESULT hr = E_FAIL;
        QString reason;
        if (!FSource_FromMemory.isNull()) {
            hr = TakeDecoded(FSource_FromMemory);
        } else {
            // Declared before the reader so that it is destroyed after it; the reader keeps a bare
            // pointer to this device.
            QBuffer buffer;
            QImageReader reader;
            if (!FSource_FromMemoryStream.isEmpty()) {
                buffer.setData(FSource_FromMemoryStream);
                buffer.open(QIODevice::ReadOnly);
                reader.setDevice(&buffer);
            } else {
                reader.setFileName(FSource_FromResource.isEmpty() ? FSource_FromFile_FileName : FSource_FromResource);
            }
            // Orientation hints in the picture, such as EXIF rotation, are ignored, so the pixels
            // keep the order in which they are stored.
            reader.setAutoTransform(false);
            QImage decoded;
            if (reader.read(&decoded))
                hr = TakeDecoded(std::move(decoded));
            else
                reason = reader.errorString();
        }
        if (!FLoaded)
            TexLog(QStringLiteral("TQMX_TexImage.Load(") + FSourceDescription + QStringLiteral(") error: ") +
                   (reason.isEmpty() ? DXResultToString(hr) : reason));
        return FLoaded ? S_OK : E_FAIL;
    } catch (const std::exception& e) {
        FLoaded = false;
        TexLog(QStringLiteral("TQMX_TexImage.Load(") + FSourceDescription + QStringLiteral(") exception: ") +
               QString::fromUtf8(e.what()));
        return E_UNEXPECTED;
    }
}

// Frees the decoded pixels but keeps the recorded source, so Load can bring them back. Width,
// height and format keep their last values.
void TQMX_TexImage::Unload() {
    FImage = QImage();
    FImageDataStride = FImageDataSize = 0;
    FLoaded = false;
}

// Uploads the decoded image into Texture. NumMipmaps 1 gives a single level; 0, and negative
// values clamped to it, ask D3D12 for the full chain, which is 9 levels for 256 x 256. Texture is
// emptied first, so a call without a loaded image leaves it empty.
HRESULT TQMX_TexImage::ReadToD3DTexture(TQMX_D3D_Renderer_Foundation& Renderer, TQMX_Renderer_Texture& Texture,
                                        TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV,
                                        int32_t NumMipmaps) {
    Texture.SetToNil(true);
    if (!FLoaded || FDXGIFormat == 0 || FWidth == 0 || FHeight == 0 || FImage.isNull()) return E_FAIL;
    TGpuShaderResourceViewDesc srv;
    srv.Format = TGpuFormat(FDXGIFormat);
    TGpuResourceDesc desc =
        TGpuResourceDesc::Tex2D(TGpuFormat(FDXGIFormat), FWidth, FHeight, 1, uint16_t(std::max(NumMipmaps, 0)), 0);
    const bool mips = NumMipmaps != 1;
    // Asks for unordered access, which lets shaders write to the levels, only when there are
    // further levels to fill.
    if (mips) desc.Flags |= GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    HRESULT hr = Renderer.D3D12_CreateOrUpdate_Texture_WaitFor(
        FSource_FromFile_FileName, &Texture, desc, srv, TGpuHeapType::Default, UsedDescriptorHeap_SRV, nullptr,
        GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, Renderer.D3D12_CommandManager_Copy(), FImage.constBits(),
        FImage.sizeInBytes(), uint64_t(FImage.bytesPerLine()));
    if (Failed(hr) || !Texture.Texture12 || !Texture.Texture12->GPUResource) return Failed(hr) ? hr : E_FAIL;
    // Decided by the levels the resource really has: a 1 x 1 image with a full chain has just one,
    // so there is nothing to generate.
    if (Texture.Texture12->GPUResource_Desc.MipLevels <= 1) return S_OK;
    TQMX_D3D12_Renderer_CommandManager* m = Renderer.D3D12_CommandManager_Graphics();
    hr = Renderer.D3D12_CommandManager_EnterBeginRecording(m, false);
    if (Failed(hr)) return hr;
    const HRESULT mipResult = Renderer.D3D12_Mipmaps_Generate(Texture, m, nullptr, true,
                                                              QStringLiteral("TQMX_TexImage.ReadToD3DTexture"), 1000);
    // Runs even if the generation failed, because the manager was entered and must be left. The
    // generation's error then takes precedence in the result.
    hr = Renderer.D3D12_CommandManager_EndExecuteAndLeave(m, true);
    return Failed(mipResult) ? mipResult : hr;
}

// Saves the decoded image in the format given by the extension: png, jpg, jpeg or dds, in any
// case. Arguments are checked first, then the extension, then whether Qt has a writer; DDS skips
// that last check because texImageDDS writes it. The result is also kept in FLastResult.
HRESULT TQMX_TexImage::SaveToFile(const QString& FileName) {
    const QString extension = QFileInfo(FileName).suffix().toLower();
    QByteArray writer;
    if (extension == QLatin1String("png"))
        writer = "png";
    else if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        writer = "jpeg";
    else if (extension == QLatin1String("dds"))
        writer = "dds";
    HRESULT result = S_OK;
    QImage::Format qtFormat = TexImage_QImageFormatOfDXGI(FDXGIFormat);
    if (FileName.isEmpty() || !FLoaded || qtFormat == QImage::Format_Invalid)
        result = E_INVALIDARG;
    else if (writer.isEmpty())
        result = E_UNEXPECTED;  // nothing written, the file untouched
    else if (writer != "dds" && !TexImageCodecs().Writable.contains(writer))
        result = E_NOTIMPL;
    if (result == S_OK) {
        // QSaveFile writes to a temporary file and replaces the target only in commit(), so a
        // failed write leaves an existing file as it was.
        QSaveFile file(FileName);
        bool written = file.open(QIODevice::WriteOnly);
        if (written && writer == "dds") {
            written = file.write(texImageDDS(FImage, FDXGIFormat)) >= 0;
        } else if (written) {
            QImageWriter w(&file, writer);
            // JPEG keeps no alpha: the picture is written as opaque RGB.
            written = w.write(writer == "jpeg" ? FImage.convertToFormat(QImage::Format_RGB32) : FImage);
        }
        if (!written || !file.commit()) result = E_FAIL;
    }
    if (Failed(result))
        TexLog(QStringLiteral("TQMX_TexImage.SaveToFile(") + FileName + QStringLiteral(") error: ") +
               DXResultToString(result));
    FLastResult = result;
    return result;
}
