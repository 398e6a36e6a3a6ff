#pragma once
// The texture image loader: one image source (a file, found through the
// media search paths when it has moved; a compressed image file in memory;
// raw texels of a model; a Qt resource; a renderer texture read back
// from the GPU) turned into CPU pixels with a DXGI format, uploaded into a
// renderer texture (with its mip chain), and written to PNG, JPEG or DDS.
//
// Decoding goes through Qt's image readers. A decoded picture keeps its
// layout where a DXGI format has the same one (B8G8R8A8 for Qt's ARGB32 on
// this little-endian machine, R8G8B8A8, grey 8 and 16 bits, 16-bit and
// float RGBA); any other is converted to R8G8B8A8 (opaque RGB to B8G8R8A8).
// Each object belongs to the thread that made it; the shared codec lists
// are made once for the process (TexImageCodecs).

#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "renderer_foundation/QMX_Renderer_Types.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TQMX_D3D_Renderer_Foundation;
struct TQMX_Renderer_Texture;
class TQMX_Renderer_D3D12_DescriptorHeapSlave;

// What Qt's image plugins read and write, listed once for the process.
struct TQMX_TexImage_Codecs {
    QList<QByteArray> Readable;
    QList<QByteArray> Writable;
};
const TQMX_TexImage_Codecs& TexImageCodecs();

// The DXGI format a Qt image format stands for without conversion (0 for
// none), and the Qt format of a DXGI format (Invalid for none).
DXGI_FORMAT TexImage_DXGIFormatOfQImage(QImage::Format Format);
QImage::Format TexImage_QImageFormatOfDXGI(DXGI_FORMAT Format);

class TQMX_TexImage {
public:
    TQMX_TexImage();
    explicit TQMX_TexImage(const QString& FileName);
    // FileName relative to BasePath when it does not exist by itself: the
    // name below BasePath, else its bare name there, else the search paths.
    TQMX_TexImage(const QString& BasePath, const QString& FileName);
    // A model's raw texels (4 bytes each in the importer's b, g, r, a
    // order, rows packed); an empty format text is not supported (logged;
    // no source).
    static std::unique_ptr<TQMX_TexImage> CreateFromAssimpMemoryPtr(const void* Data, uint32_t ImageWidth,
                                                                    uint32_t ImageHeight,
                                                                    const QString& ImageAssimpFormatStr,
                                                                    const QString& PseudoFileName);
    // A compressed image file in memory (not copied; kept alive by the
    // caller until loaded).
    static std::unique_ptr<TQMX_TexImage> CreateFromMemoryStream(const void* Data, uint32_t DataSize,
                                                                 const QString& PseudoFileName);
    // A resource of the program (a Qt resource path).
    static std::unique_ptr<TQMX_TexImage> CreateFromResource(const QString& ResourceName);
    // The texture's first level read back from the GPU and loaded at once
    // (R8G8B8A8 and B8G8R8A8 textures; the result is in LastResult()).
    static std::unique_ptr<TQMX_TexImage> CreateFromD3DTexture(TQMX_D3D_Renderer_Foundation& Renderer,
                                                               TQMX_Renderer_Texture& Texture);

    // Decodes the source: S_OK when loaded (or already loaded), E_FAIL
    // without a source or when nothing could decode it.
    HRESULT Load();
    // Creates Texture from the pixels (NumMipmaps levels, 0: the full
    // chain), uploads them and generates the smaller levels.
    HRESULT ReadToD3DTexture(TQMX_D3D_Renderer_Foundation& Renderer, TQMX_Renderer_Texture& Texture,
                             TQMX_Renderer_D3D12_DescriptorHeapSlave* UsedDescriptorHeap_SRV, int32_t NumMipmaps);
    // Writes the pixels as PNG, JPEG or DDS by the file's extension; any
    // other extension fails with E_UNEXPECTED before the file is touched.
    // The file is replaced whole or not at all.
    HRESULT SaveToFile(const QString& FileName);
    void Unload();
    // Raw R8G8B8A8 or B8G8R8A8 pixels (copied), then Load.
    HRESULT LoadWICBitemapFromMemoryPtr(const void* Data, int32_t RowPitch, int32_t Width, int32_t Height,
                                        DXGI_FORMAT Format);

    bool Loaded() const { return FLoaded; }
    HRESULT LastResult() const { return FLastResult; }
    QString SourceDescription() const { return FSourceDescription; }
    QString FileName() const { return FSource_FromFile_FileName; }
    DXGI_FORMAT DXGIFormat() const { return FDXGIFormat; }
    uint32_t Width() const { return FWidth; }
    uint32_t Height() const { return FHeight; }
    const uint8_t* ImageData() const { return FLoaded ? FImage.constBits() : nullptr; }
    uint32_t ImageDataStride() const { return FImageDataStride; }
    uint32_t ImageDataSize() const { return FImageDataSize; }
    // The pixels as a Qt image (null when not loaded).
    QImage Image() const { return FLoaded ? FImage : QImage(); }

private:
    void TexLog(const QString& Text) const;
    HRESULT TakeDecoded(QImage Decoded);

    bool FLoaded = false;
    HRESULT FLastResult = E_NOTIMPL;
    QString FSourceDescription;
    QString FSource_FromFile_BasePath;
    QString FSource_FromFile_BaseFileName;
    QString FSource_FromFile_FileName;
    QByteArray FSource_FromMemoryStream;  // raw view of the caller's block
    QString FSource_FromResource;
    QImage FSource_FromMemory;  // raw pixels (own copy)
    DXGI_FORMAT FDXGIFormat = 0;
    uint32_t FWidth = 0, FHeight = 0;
    QImage FImage;  // the pixel data
    uint32_t FImageDataStride = 0;
    uint32_t FImageDataSize = 0;
};
