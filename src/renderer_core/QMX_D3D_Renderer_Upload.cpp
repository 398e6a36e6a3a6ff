// Block-wise texture region upload. A region is copied from the tile that
// covers its first pixel in blocks of FTransferTexture_BlockSize pixels; the
// top-level call then fetches the tiles to the right, below and below-right
// for what the first tile did not cover. Rows of block-compressed tiles are
// rows of 4 x 4 blocks, so their pitch and positions are block-based.

#include "renderer_core/QMX_D3D_Renderer_Upload.h"

#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_foundation/QMX_D3D_Renderer_ToolsBinding.h"

#include <algorithm>
#include <cmath>

using namespace zelgpu;

namespace {

// BC1 (DXT1): 70..72; BC2 (DXT2, DXT3): 73..75; BC3 (DXT4, DXT5): 76..78.
constexpr DXGI_FORMAT cFirstBlockCompressed = 70;
constexpr DXGI_FORMAT cLastBlockCompressed = 78;

// The tools binding's function is optional. When it is not bound, or answers 0 for a format, the
// size comes from GpuFormatBytesPerPixel instead.
uint32_t uploadBytesPerPixel(DXGI_FORMAT Format) {
    if (ZEL_Renderer_Tools_DXGIFormatToBytesPerPixel) {
        const uint64_t b = ZEL_Renderer_Tools_DXGIFormatToBytesPerPixel(uint32_t(Format));
        if (b > 0) return uint32_t(b);
    }
    return GpuFormatBytesPerPixel(TGpuFormat(Format));
}

// V & 3 is the distance down to the next multiple of 4, for negative values too: 7 gives 4, 8
// stays 8, -1 gives -4.
int32_t roundDown4(int32_t V) { return V - (V & 3); }

}  // namespace

bool QMX_IsBlockCompressedFormat(DXGI_FORMAT Format) {
    return Format >= cFirstBlockCompressed && Format <= cLastBlockCompressed;
}

uint32_t QMX_BlockCompressedBlockBytes(DXGI_FORMAT Format) {
    if (!QMX_IsBlockCompressedFormat(Format)) return 0;
    // The check above leaves only 70 to 78, so 72 is enough to split BC1 from the formats with
    // 16-byte blocks.
    return Format <= 72 ? 8 : 16;
}

// Partial blocks count as whole ones: a BC1 row 100 pixels wide has 25 blocks or 200 bytes, giving
// a pitch of 256. The sum is kept in 64 bits until it is aligned.
uint32_t QMX_TransferRowPitch(DXGI_FORMAT Format, uint32_t Width) {
    uint64_t bytes = 0;
    if (QMX_IsBlockCompressedFormat(Format))
        bytes = uint64_t((Width + 3) / 4) * QMX_BlockCompressedBlockBytes(Format);
    else
        bytes = uint64_t(uploadBytesPerPixel(Format)) * Width;
    const uint64_t a = GPU_TEXTURE_DATA_PITCH_ALIGNMENT;
    // Integer division rounds up to the alignment: 300 becomes 512, 256 stays 256. 0 stays 0,
    // which TransferSurfaceRegion takes as a failure.
    return uint32_t((bytes + a - 1) / a * a);
}

// Carries no row padding, unlike the pitch, so it suits counting payload but not sizing a
// footprint. A 10 x 10 block in BC3 is 3 * 3 * 16 = 144 bytes.
uint64_t QMX_TransferBytes(DXGI_FORMAT Format, uint32_t Width, uint32_t Height) {
    if (QMX_IsBlockCompressedFormat(Format))
        return uint64_t((Width + 3) / 4) * ((Height + 3) / 4) * QMX_BlockCompressedBlockBytes(Format);
    return uint64_t(uploadBytesPerPixel(Format)) * Width * Height;
}

// Works in two coordinate systems at once: the source box is relative to the tile's origin, the
// destination position to the texture. Both are cut alike, so that each block has the same size on
// both sides.
std::vector<TQMX_TransferBlock> QMX_TransferRegionBlocks(const TQMX_TransferRegion& R) {
    std::vector<TQMX_TransferBlock> blocks;
    // The region: the destination's size, limited to what the level has
    // from the source position on.
    const int32_t w = std::min(R.DestWidth, R.LevelWidth - R.SourceX);
    const int32_t h = std::min(R.DestHeight, R.LevelHeight - R.SourceY);
    // The source rectangle in the tile.
    int32_t left = R.SourceX + R.DestX - R.TileX;
    int32_t top = R.SourceY + R.DestY - R.TileY;
    int32_t right = std::min(left + w, R.TileWidth);
    int32_t bottom = std::min(top + h, R.TileHeight);
    left = std::max(left, 0);
    top = std::max(top, 0);
    // A block-compressed copy has to start on a 4 x 4 block edge, so positions are moved to
    // multiples of 4 before any box is built.
    if (R.BlockCompressed) {
        left = roundDown4(left);
        top = roundDown4(top);
        right = roundDown4(right);
        bottom = roundDown4(bottom);
    }
    // The destination rectangle; what passes the destination is cut from both.
    int32_t dLeft = R.DestX;
    int32_t dTop = R.DestY;
    // The destination takes its extent from the already clipped source, so the two rectangles
    // start out equal in size.
    int32_t dRight = dLeft + (right - left);
    int32_t dBottom = dTop + (bottom - top);
    // The width above ignores DestX, so a neighbour's part can run too far. With DestWidth 1000,
    // DestX 512 and a 512 wide source box, dRight is 1024; the excess of 24 is cut and right
    // becomes 488.
    if (dRight > R.DestWidth) {
        right -= dRight - R.DestWidth;
        dRight = R.DestWidth;
    }
    if (dBottom > R.DestHeight) {
        bottom -= dBottom - R.DestHeight;
        dBottom = R.DestHeight;
    }
    dLeft = std::max(dLeft, 0);
    dTop = std::max(dTop, 0);
    if (R.BlockCompressed) {
        dLeft = roundDown4(dLeft);
        dTop = roundDown4(dTop);
        dRight = roundDown4(dRight);
        dBottom = roundDown4(dBottom);
    }
    // A side of 0 or less would keep the loops from advancing. For block-compressed tiles the side
    // must be a multiple of 4, or the second block would start inside a 4 x 4 block.
    const int32_t b = std::max(1, R.BlockSize);
    // No overlap between tile and region gives an empty list, and the caller then records no copy.
    if (right <= left || bottom <= top) return blocks;
    // Source and destination advance in step. A box 1200 wide with a side of 512 gives blocks 512,
    // 512 and 176 wide.
    for (int32_t y = top, dy = dTop; y < bottom && dy < R.DestHeight; y += b, dy += b) {
        for (int32_t x = left, dx = dLeft; x < right && dx < R.DestWidth; x += b, dx += b) {
            int32_t bw = std::min(b, right - x);
            int32_t bh = std::min(b, bottom - y);
            bw = std::min(bw, R.DestWidth - dx);
            bh = std::min(bh, R.DestHeight - dy);
            if (bw <= 0 || bh <= 0) continue;
            TQMX_TransferBlock block;
            // Right and bottom are exclusive; front 0 and back 1 select the single slice of a 2D
            // texture.
            block.Source = {uint32_t(x), uint32_t(y), 0, uint32_t(x + bw), uint32_t(y + bh), 1};
            block.DestX = dx;
            block.DestY = dy;
            blocks.push_back(block);
        }
    }
    return blocks;
}

// Only records copies. The tile's upload heap and the destination must stay alive until the copy
// list has run on the GPU. The region is anchored at the source position, and the destination
// position is an offset within it, which is how the nested calls address their part.
bool TQMX_D3D_Renderer::TransferSurfaceRegion(TQMX_Renderer_Surface* Dest, TQMX_TransferBitmap* SourceBM,
                                              int32_t XPosSource, int32_t YPosSource, int32_t MipLevel,
                                              int32_t XPosDest, int32_t YPosDest, bool AllowClearing) {
    Q_UNUSED(AllowClearing);
    // Step 1: the inputs.
    if (!SourceBM || !Dest || !Dest->Surface12 || !Dest->Surface12->GPUResource || !FD3D12_Device) return false;
    TQMX_Renderer_SurfaceDesc destDesc;
    if (Failed(Dest->GetDesc(destDesc))) return false;
    const int32_t W = int32_t(destDesc.GetWidth());
    const int32_t H = int32_t(destDesc.GetHeight());
    if (W < 1 || H < 1 || W > FMaxTextureSize || H > FMaxTextureSize) return false;
    TQMX_D3D12_Renderer_CommandManager* copy = FD3D12_CommandManager_LoaderThread_Copy;
    if (!copy || !copy->CommandList()) return false;
    // Step 2: the tile at the position.
    const int32_t SX = XPosSource, SY = YPosSource, DX = XPosDest, DY = YPosDest;
    // The destination offset is added to the source position, so a nested call gets the tile that
    // holds its own first pixel.
    const TQMX_TransferObject tile = SourceBM->GetTransferObject(MipLevel, SX + DX, SY + DY);
    if (!tile.Surface || !tile.Surface->Surface12 || !tile.Surface->Surface12->UploadHeap) return false;
    TQMX_Renderer_SurfaceDesc tileDesc;
    if (Failed(tile.Surface->GetDesc(tileDesc))) return false;
    // A negative level stands for the image itself, any other for that mip level.
    const int32_t BW = MipLevel < 0 ? SourceBM->Width() : SourceBM->GetMipWidth(MipLevel);
    const int32_t BH = MipLevel < 0 ? SourceBM->Height() : SourceBM->GetMipHeight(MipLevel);
    const DXGI_FORMAT tileFormat = DXGI_FORMAT(tileDesc.Desc12.Format);
    // Steps 3 to 6: the blocks, recorded on the loader's copy list.
    TQMX_TransferRegion region;
    region.DestWidth = W;
    region.DestHeight = H;
    region.LevelWidth = BW;
    region.LevelHeight = BH;
    region.SourceX = SX;
    region.SourceY = SY;
    region.DestX = DX;
    region.DestY = DY;
    region.TileX = tile.X;
    region.TileY = tile.Y;
    region.TileWidth = int32_t(tileDesc.GetWidth());
    region.TileHeight = int32_t(tileDesc.GetHeight());
    region.BlockCompressed = QMX_IsBlockCompressedFormat(tileFormat);
    region.BlockSize = FTransferTexture_BlockSize.load();
    // The pitch belongs to the whole tile, not to the copied region, because the footprint
    // describes the tile's rows as they lie in the heap.
    const uint32_t pitch = QMX_TransferRowPitch(tileFormat, tileDesc.GetWidth());
    if (pitch == 0) return false;
    TQMX_D3D12_Renderer_CommandList* list = copy->Renderer_CommandList();
    TQMX_Renderer_D3D12_Resource& dest = *Dest->Surface12;
    D3D12_ResourceBarrier(list, &dest, dest.GPUResource_State, GPU_RESOURCE_STATE_COPY_DEST);
    TGpuTextureCopyLocation src;
    src.pResource = tile.Surface->Surface12->UploadHeap.get();
    src.Type = TGpuTextureCopyType::PlacedFootprint;
    src.PlacedFootprint.Offset = 0;
    src.PlacedFootprint.Footprint = {TGpuFormat(tileFormat), tileDesc.GetWidth(), tileDesc.GetHeight(), 1, pitch};
    TGpuTextureCopyLocation dst;
    dst.pResource = dest.GPUResource.get();
    dst.Type = TGpuTextureCopyType::SubresourceIndex;
    // The pixels go to subresource 0 whatever MipLevel is; the level only selects the source.
    dst.SubresourceIndex = 0;
    const DXGI_FORMAT destFormat = DXGI_FORMAT(destDesc.Desc12.Format);
    for (const TQMX_TransferBlock& block : QMX_TransferRegionBlocks(region)) {
        list->CommandList->CopyTextureRegion(&dst, uint32_t(block.DestX), uint32_t(block.DestY), 0, &src,
                                             &block.Source);
        LoadingObjects_BytesTransferred.fetch_add(uint32_t(QMX_TransferBytes(
            destFormat, block.Source.right - block.Source.left, block.Source.bottom - block.Source.top)));
        // Counts copied blocks, so one texture can raise it several times.
        LoadingObjects_NumTexturesUpdated.fetch_add(1);
    }
    // Step 7: the top-level call completes from the neighbouring tiles.
    bool result = true;
    // Nested calls have an offset above 0 in at least one direction and stop here, so a top-level
    // call reads at most four tiles.
    if (DX == 0 && DY == 0) {
        // Ends and limits are in level coordinates. With SX 1500, W 1000, BW 3000 and a 2048 wide
        // tile at 0, endX is 2048 and limitX 2500, so the right neighbour is copied to DX 548.
        const int32_t endX = std::min(region.TileWidth + tile.X, BW);
        const int32_t endY = std::min(region.TileHeight + tile.Y, BH);
        const int32_t limitX = std::min(W + SX, BW);
        const int32_t limitY = std::min(H + SY, BH);
        if (endX > 0 && endY > 0) {
            // The call stands before && result, so the remaining neighbours are still tried after
            // one has failed.
            if (endX < limitX && endY < limitY)
                result = TransferSurfaceRegion(Dest, SourceBM, SX, SY, MipLevel, endX - SX, endY - SY, false) && result;
            if (endX < limitX)
                result = TransferSurfaceRegion(Dest, SourceBM, SX, SY, MipLevel, endX - SX, 0, false) && result;
            if (endY < limitY)
                result = TransferSurfaceRegion(Dest, SourceBM, SX, SY, MipLevel, 0, endY - SY, false) && result;
        }
    }
    return result;
}
