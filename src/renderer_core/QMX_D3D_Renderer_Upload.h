#pragma once
// Block-wise texture region upload: one level of a prepared bitmap copied
// into a texture surface in square blocks from the bitmap's tiles (transfer
// objects: tiles already in an upload heap). The planning of the blocks and
// the pitches of a tile's rows are plain functions; the renderer object's
// TransferSurfaceRegion records the copies on the loader's copy list.

#include "platform/gpu/ZelGpu.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"

#include <cstdint>
#include <vector>

struct TQMX_Renderer_Surface;

// A tile of a prepared bitmap: its surface (the resource's upload heap holds
// the pixels) and its origin in the image or mip level.
struct TQMX_TransferObject {
    TQMX_Renderer_Surface* Surface = nullptr;
    int32_t X = 0;
    int32_t Y = 0;
};

// What the upload reads of a prepared bitmap: its size, the sizes of its mip
// levels and the tile that covers a position.
class TQMX_TransferBitmap {
public:
    virtual ~TQMX_TransferBitmap() = default;
    virtual int32_t Width() = 0;
    virtual int32_t Height() = 0;
    virtual int32_t GetMipWidth(int32_t Level) = 0;
    virtual int32_t GetMipHeight(int32_t Level) = 0;
    // The tile covering (X, Y) of the image (Level -1) or of mip level Level;
    // no surface when there is none.
    virtual TQMX_TransferObject GetTransferObject(int32_t Level, int32_t X, int32_t Y) = 0;
};

// DXT1 to DXT5: the BC1, BC2 and BC3 formats (typeless, UNORM and sRGB).
bool QMX_IsBlockCompressedFormat(DXGI_FORMAT Format);
// Bytes of one 4 x 4 block: 8 for BC1, 16 for BC2 and BC3; 0 otherwise.
uint32_t QMX_BlockCompressedBlockBytes(DXGI_FORMAT Format);
// Bytes of one row of a tile's upload footprint, rounded up to 256: a row of
// 4 x 4 blocks for the block-compressed formats, else the format's bytes per
// pixel times the width. 0 when the format's size is unknown.
uint32_t QMX_TransferRowPitch(DXGI_FORMAT Format, uint32_t Width);
// Bytes a block of Width x Height pixels carries in the format.
uint64_t QMX_TransferBytes(DXGI_FORMAT Format, uint32_t Width, uint32_t Height);

// One region of a transfer: the destination's size, the level's size, the
// source and destination positions, the tile and the block side.
struct TQMX_TransferRegion {
    int32_t DestWidth = 0, DestHeight = 0;
    int32_t LevelWidth = 0, LevelHeight = 0;
    int32_t SourceX = 0, SourceY = 0;
    int32_t DestX = 0, DestY = 0;
    int32_t TileX = 0, TileY = 0, TileWidth = 0, TileHeight = 0;
    bool BlockCompressed = false;
    int32_t BlockSize = 512;
};

// One recorded copy: the box in the tile and where it goes.
struct TQMX_TransferBlock {
    zelgpu::TGpuBox Source;
    int32_t DestX = 0;
    int32_t DestY = 0;
};

// The copies of one region from its tile, row band by row band.
std::vector<TQMX_TransferBlock> QMX_TransferRegionBlocks(const TQMX_TransferRegion& Region);
