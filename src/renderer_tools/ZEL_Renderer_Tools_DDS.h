#pragma once
// The library's reader of DDS texture files (with or without the DX10 header
// extension): the header becomes a texture description, the pixel data of
// every array item, mip level and depth slice one block of images; legacy
// pixel formats without a DXGI counterpart are converted, a few legacy
// layouts fixed in place.

#include "renderer_tools/ZEL_Renderer_Tools_API.h"

#include <cstdint>
#include <string>
#include <vector>

struct TZEL_DDS_TexMetadata {
    uint64_t Width = 0, Height = 0, Depth = 0;
    uint64_t ArraySize = 0;
    uint64_t MipLevels = 0;
    uint32_t MiscFlags = 0;   // 4: texture cube
    uint32_t MiscFlags2 = 0;  // bits 0-2: alpha mode (0 unknown, 2 premultiplied, 3 opaque)
    uint32_t Format = 0;      // DXGI format number
    uint32_t Dimension = 0;   // 2: 1D, 3: 2D, 4: 3D
};

constexpr uint32_t ZEL_DDS_MISC_TEXTURECUBE = 4;
constexpr uint32_t ZEL_DDS_ALPHA_MODE_PREMULTIPLIED = 2;
constexpr uint32_t ZEL_DDS_ALPHA_MODE_OPAQUE = 3;

struct TZEL_DDS_Image {
    uint64_t Width = 0, Height = 0;
    uint32_t Format = 0;
    uint64_t RowPitch = 0, SlicePitch = 0;
    uint8_t* Pixels = nullptr;
};

// A loaded texture: its description, its images and the pixel block they lie
// in (16-byte aligned).
class TZEL_DDS_Texture {
public:
    TZEL_DDS_Texture() = default;
    ~TZEL_DDS_Texture() { Release(); }
    TZEL_DDS_Texture(const TZEL_DDS_Texture&) = delete;
    TZEL_DDS_Texture& operator=(const TZEL_DDS_Texture&) = delete;

    // Lays out and allocates the images of a description.
    ZEL_HRESULT Initialize(const TZEL_DDS_TexMetadata& Metadata);
    void Release();

    const TZEL_DDS_TexMetadata& Metadata() const { return FMetadata; }
    size_t ImageCount() const { return FImages.size(); }
    uint64_t PixelSize() const { return FSize; }
    uint8_t* Pixels() const { return FPixels; }
    TZEL_DDS_Image* Images() { return FImages.data(); }
    // The image of an array item, mip level and depth slice; null when there
    // is none.
    const TZEL_DDS_Image* Image(uint64_t Mip, uint64_t Item, uint64_t Slice) const;

private:
    TZEL_DDS_TexMetadata FMetadata;
    std::vector<TZEL_DDS_Image> FImages;
    uint8_t* FPixels = nullptr;
    uint64_t FSize = 0;
};

// Row and slice pitch of a w x h image of a format; false when the format has
// no size rule (BitsOverride replaces its bits per pixel when not 0) or a
// size overflows.
bool ZEL_DDS_ComputePitch(uint32_t Format, uint64_t Width, uint64_t Height, uint32_t BitsOverride, uint64_t& RowPitch,
                          uint64_t& SlicePitch);

// Reads a DDS file (UTF-8 path) into Texture; the HRESULT of the read.
ZEL_HRESULT ZEL_DDS_LoadFromFile(const std::string& Path, TZEL_DDS_Texture& Texture);
