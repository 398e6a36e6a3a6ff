// Raw-data access of a prepared bitmap: the memory form (a QImage read from
// the cache file) and the transfer form (upload blocks the renderer copies
// into its textures).
#include "scene/QMX_Bitmap_Class.h"

#include "foundation/Global_Log.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_foundation/QMX_D3D_Renderer_ResourceManager.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "services/MainWindowServices.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>

namespace {

void rawDataLog(const QString& Text) { GlobalApplicationHintText(Text, true, QStringLiteral("ZEL Image manager")); }

// Smallest power of two from 8 upwards that covers Remaining, cut to Limit: 258 gives 512, or 256
// under a limit of 256.
int32_t transferSide(int32_t Remaining, int32_t Limit) {
    int32_t side = 8;
    while (side < Remaining) side *= 2;
    return std::min(side, Limit);
}

}  // namespace

// Covers the area with blocks listed row by row, left to right, an order the fill in
// PrepareTransferObjects depends on. Blocks may reach past the right and lower edge. An area of
// 258 x 130 takes one block of 512 x 256; with both limits at 256 it takes 256 x 256 at x = 0 and
// 8 x 256 at x = 256, so one row of length 2.
std::vector<TQMX_TransferTile> QMX_PlanTransferTiles(int32_t Width, int32_t Height, int32_t MaxW, int32_t MaxH,
                                                     int32_t* RowCount, int32_t* RowLength) {
    std::vector<TQMX_TransferTile> tiles;
    int32_t rows = 0, rowLength = 0;
    // A limit of at least 8 keeps each block side positive, without which the loops below would
    // not advance.
    MaxW = std::max(MaxW, 8);
    MaxH = std::max(MaxH, 8);
    for (int32_t y = 0; y < Height;) {
        ++rows;
        const int32_t bh = transferSide(Height - y, MaxH);
        for (int32_t x = 0; x < Width;) {
            // Counted in the first row only, since the widths depend on x alone and repeat in each
            // row.
            if (y == 0) ++rowLength;
            const int32_t bw = transferSide(Width - x, MaxW);
            tiles.push_back({x, y, bw, bh});
            x += bw;
        }
        y += bh;
    }
    if (RowCount) *RowCount = rows;
    if (RowLength) *RowLength = rowLength;
    return tiles;
}

// Registers the calling thread and loads the requested form unless it is already there. Each
// success adds one entry, also for nested calls of one thread, and needs its own
// LeaveImageAccessArea on that same thread. A failed call withdraws its entry itself; a Leave
// after it could remove the entry of an outer, successful call.
bool TQMX_Bitmap::EnterImageAccessArea(bool ForTransfer, bool* pErrorAppeared) {
    bool result = false;
    bool queueReload = false;
    bool knownFailure = false;
    {
        std::lock_guard<std::recursive_mutex> guard(ImageAccessCS);
        // Read under the lock, used after it is released to keep a known decode failure from being
        // logged again.
        knownFailure = FDecodeFailure.Active;
        // The flag alone does not prove that the data is there: loading the bitmap form drops the
        // blocks but leaves their flag set, so the block count is checked too.
        const bool needed = ForTransfer
                                ? (!IsWithinImageAccessAreaFTransferObject || FImageTransferObjects.FieldLength == 0)
                                : !(IsWithinImageAccessAreaFBitmap && !FBitmap.isNull());
        ImageAccessThreadList.push_back(std::this_thread::get_id());
        if (!needed) {
            // 1 is also the lowest value a real load records, so the statistic does not become 0
            // on success.
            FStatistics_HDtoRAMTime_Last = 1;
            result = true;
        } else if (FReady && OpenReadBitmapStreamBasics()) {
            QElapsedTimer timer;
            timer.start();
            // Runs for both forms, so blocks handed out earlier are gone after any new load.
            ReleaseTransferObjects();
            bool readOk = true;
            if (ForTransfer) {
                IsWithinImageAccessAreaFTransferObject =
                    PrepareTransferObjects(FImageTransferObjects, TotalWidth(), TotalHeight(),
                                           FStreamData.OriginalLines, FStreamData.OriginalBytesPerLine);
            } else if (FBitmap.isNull()) {
                // The stored rows follow each other without gaps, border included, at 4 bytes per
                // pixel. They are read one by one because the destination is addressed by scan
                // line.
                FBitmap = QImage(TotalWidth(), TotalHeight(), QImage::Format_ARGB32);
                const qint64 rowBytes = qint64(TotalWidth()) * 4;
                for (int y = 0; readOk && y < FBitmap.height(); ++y)
                    readOk = BitmapStream->read(reinterpret_cast<char*>(FBitmap.scanLine(y)), rowBytes) == rowBytes;
                // A partly read image is dropped, so that a non-null FBitmap means complete rows
                // to the checks above and to later calls.
                if (!readOk) FBitmap = QImage();
                IsWithinImageAccessAreaFBitmap = readOk;
            } else {
                IsWithinImageAccessAreaFBitmap = true;
            }
            if (readOk) {
                FMipTransferObjects.clear();
                // Creates one empty entry for each mip level; GetMipmapTransferObject fills an
                // entry when it is first asked for.
                FMipTransferObjects.resize(size_t(std::max(0, FStreamData.HighMipIndex + 1)));
                FStatistics_HDtoRAMTime_Last = uint32_t(std::max<qint64>(1, timer.elapsed()));
                result = true;
            } else {
                queueReload = true;
            }
        } else {
            queueReload = true;
        }
        if (!result) {
            // Entries of one thread are interchangeable, so removing the first match is enough.
            auto it = std::find(ImageAccessThreadList.begin(), ImageAccessThreadList.end(), std::this_thread::get_id());
            if (it != ImageAccessThreadList.end()) ImageAccessThreadList.erase(it);
            // Other threads may still be reading mip levels from the stream, so it closes only
            // when nobody is registered.
            if (ImageAccessThreadList.empty()) CloseStream();
        }
    }
    // The lock taken above is released by now, so this call does not hold it during logging and
    // the callback.
    if (!result) {
        // A source that could not be decoded was logged once already.
        if (!knownFailure)
            rawDataLog(QStringLiteral("EnterImageAccessArea[") + FProperties.RGBFileName + QStringLiteral("] FAILED"));
        // The main pass prepares the image again (Reload).
        if (queueReload) {
            FNeedsToReBuild = true;
            // The queue gets a weak pointer and does not keep the bitmap alive. An object not held
            // by a shared_ptr cannot supply one; then only the rebuild flag is set.
            if (std::weak_ptr<TQMX_Bitmap> self = weak_from_this(); !self.expired())
                CallIfSet(MainWindowServices().AddImageToUpdateInMainThread, std::move(self));
        }
    }
    if (pErrorAppeared) *pErrorAppeared = !result;
    return result;
}

// Removes one entry of the calling thread; a thread without an entry changes nothing. Stream,
// bitmap and blocks go away together when the last entry of all threads is removed, so pointers to
// blocks must not be kept beyond that.
void TQMX_Bitmap::LeaveImageAccessArea() {
    std::lock_guard<std::recursive_mutex> guard(ImageAccessCS);
    auto it = std::find(ImageAccessThreadList.begin(), ImageAccessThreadList.end(), std::this_thread::get_id());
    if (it == ImageAccessThreadList.end()) return;
    ImageAccessThreadList.erase(it);
    if (!ImageAccessThreadList.empty()) return;
    CloseStream();
    FBitmap = QImage();
    ReleaseTransferObjects();
    IsWithinImageAccessAreaFBitmap = false;
    IsWithinImageAccessAreaFTransferObject = false;
}

// Enter calls this with the lock already held, which works because the mutex is recursive. The
// blocks are owned by the arrays, so pointers from the two getters below dangle afterwards.
void TQMX_Bitmap::ReleaseTransferObjects() {
    std::lock_guard<std::recursive_mutex> guard(ImageAccessCS);
    FImageTransferObjects = TQMX_TransferObjectArray{};
    FMipTransferObjects.clear();
}

// Allocates upload blocks for one image or mip level and fills them from the stream. Reading
// starts at the current stream position, so the stream has to be open at the first row:
// GetMipmapTransferObject seeks there, Enter calls this right after opening.
bool TQMX_Bitmap::PrepareTransferObjects(TQMX_TransferObjectArray& Objects, int32_t Width, int32_t Height,
                                         int32_t Lines, int32_t BytesPerLine) {
    TQMX_D3D_Renderer* renderer = GlobalRenderer.load();
    zelgpu::TGpuDevicePtr device;
    if (!renderer || !renderer->D3D12_DeviceIfAny(device)) return false;
    const int32_t maxSize = renderer->MaxTextureSize();
    if (maxSize < 8) return false;
    std::lock_guard<std::recursive_mutex> guard(ImageAccessCS);
    const DXGI_FORMAT format = DXGI_FORMAT(FProperties.Format);
    int32_t maxW = maxSize, maxH = maxSize;
    for (;;) {
        // Each attempt plans anew; the blocks of a failed attempt are freed here before smaller
        // ones are requested.
        Objects = TQMX_TransferObjectArray{};
        const std::vector<TQMX_TransferTile> tiles =
            QMX_PlanTransferTiles(Width, Height, maxW, maxH, &Objects.RowCount, &Objects.RowLength);
        bool retry = false;
        for (const TQMX_TransferTile& t : tiles) {
            auto block = std::make_unique<TQMX_BitmapTransferObject>();
            block->BytesPerLine = BytesPerPixel() * t.W;
            // BytesPerLine is the pixel data of one block row, RowPitch the distance between rows
            // in the buffer. The two can differ, so addresses are built with RowPitch. A pitch of
            // 0 is treated as a failed allocation.
            block->RowPitch = QMX_TransferRowPitch(format, uint32_t(t.W));
            block->FieldIndex = Objects.FieldLength;
            block->XPos = t.X;
            block->YPos = t.Y;
            block->SurfaceWidth = t.W;
            block->SurfaceHeight = t.H;
            zelgpu::TGpuHeapProperties heap;
            heap.Type = zelgpu::TGpuHeapType::Upload;
            const HRESULT hr =
                block->RowPitch == 0
                    ? E_FAIL
                    : device->CreateCommittedResource(
                          heap, 0, zelgpu::TGpuResourceDesc::Buffer(uint64_t(block->RowPitch) * uint64_t(t.H)),
                          zelgpu::GPU_RESOURCE_STATE_GENERIC_READ, nullptr, block->Upload);
            if (hr < 0 || !block->Upload) {
                rawDataLog(QStringLiteral("PrepareTransferObjects CreateTransferTexture(") + QString::number(t.W) +
                           u'x' + QString::number(t.H) + QStringLiteral(") failed: ") +
                           QString::number(uint32_t(hr), 16));
                // Gives up once the failing block is below 512 on either side.
                if (t.W < 512 || t.H < 512) {
                    rawDataLog(QStringLiteral("-> Exit..."));
                    Objects = TQMX_TransferObjectArray{};
                    return false;
                }
                // The new limits are half of the block that failed, not half of the old limits: a
                // failure at 2048 x 1024 leads to 1024 x 512. The limits shrink on each retry, so
                // the loop ends.
                maxW = t.W / 2;
                maxH = t.H / 2;
                rawDataLog(QStringLiteral("-> Retry with halfed size(") + QString::number(maxW) + u'x' +
                           QString::number(maxH) + QStringLiteral(")..."));
                retry = true;
                break;
            }
            block->TransferSurface.DebugName = QStringLiteral("QMX_Bitmap.TransferTexture[") + QString::number(t.W) +
                                               u'x' + QString::number(t.H) + u']';
            CheckCreate_IQMX_Renderer_D3D12_Resource(block->TransferSurface.Surface12,
                                                     block->TransferSurface.DebugName);
            block->TransferSurface.Surface12->UploadHeap = block->Upload;
            // The memory is a linear buffer; this description records the format and size of the
            // texture area whose rows it holds.
            block->TransferSurface.Surface12->GPUResource_Desc =
                zelgpu::TGpuResourceDesc::Tex2D(zelgpu::TGpuFormat(format), uint64_t(t.W), uint32_t(t.H));
            Objects.TransferObjects.push_back(std::move(block));
            ++Objects.FieldLength;
        }
        if (!retry) break;
    }
    // Fill: each stored row goes to the blocks of its block row, left to
    // right; the file is read strictly forward.
    std::vector<uint8_t*> mapped(Objects.TransferObjects.size(), nullptr);
    for (size_t i = 0; i < mapped.size(); ++i) {
        void* data = nullptr;
        if (Objects.TransferObjects[i]->Upload->Map(0, nullptr, &data) >= 0) mapped[i] = static_cast<uint8_t*>(data);
    }
    std::vector<char> row(size_t(std::max(0, BytesPerLine)));
    bool ok = true;
    for (int32_t y = 0; ok && y < Lines; ++y) {
        // A short read ends the fill, but the blocks mapped so far are still unmapped below.
        ok = BitmapStream && BitmapStream->read(row.data(), BytesPerLine) == BytesPerLine;
        if (!ok) break;
        int32_t offset = 0;
        for (size_t i = 0; i < Objects.TransferObjects.size() && offset < BytesPerLine; ++i) {
            TQMX_BitmapTransferObject& b = *Objects.TransferObjects[i];
            // Picks the blocks whose rows include y; thanks to the plan's order they come from
            // left to right, matching the growing offset.
            if (y < b.YPos || y >= b.YPos + b.SurfaceHeight || !mapped[i]) continue;
            // The last block can be wider than the rest of the row. A row of 258 pixels at 4 bytes
            // has 1032 bytes: a block of 256 pixels takes 1024 and the next, 8 pixels wide, takes
            // 8 of its 32.
            const int32_t n = std::min({b.BytesPerLine, int32_t(b.RowPitch), BytesPerLine - offset});
            if (n < 1) break;
            std::memcpy(mapped[i] + size_t(y - b.YPos) * b.RowPitch, row.data() + offset, size_t(n));
            offset += n;
        }
    }
    for (size_t i = 0; i < mapped.size(); ++i)
        if (mapped[i]) Objects.TransferObjects[i]->Upload->Unmap(0, nullptr);
    if (!ok) rawDataLog(QStringLiteral("PrepareTransferObjects: cache-file rows missing: ") + FTempBufferFileName);
    return ok;
}

// Takes no lock, so the caller has to stay inside an access area while it uses the result. Blocks
// reach past the image, so a position just outside can still find one; null means that no block
// covers it.
TQMX_BitmapTransferObject* TQMX_Bitmap::GetImageTransferObject(int32_t X, int32_t Y) {
    for (auto& b : FImageTransferObjects.TransferObjects)
        if (X >= b->XPos && X < b->XPos + b->SurfaceWidth && Y >= b->YPos && Y < b->YPos + b->SurfaceHeight)
            return b.get();
    return nullptr;
}

// Level 0 is the first half-size level, not the full image. The lock also covers the stream
// position, which the levels share.
TQMX_BitmapTransferObject* TQMX_Bitmap::GetMipmapTransferObject(int32_t MipLevel, int32_t X, int32_t Y) {
    std::lock_guard<std::recursive_mutex> guard(ImageAccessCS);
    if (!BitmapStream || MipLevel < 0 || MipLevel > FStreamData.HighMipIndex ||
        MipLevel >= int32_t(FMipTransferObjects.size()))
        return nullptr;
    TQMX_TransferObjectArray& level = FMipTransferObjects[size_t(MipLevel)];
    // The seek is needed because levels can be requested in any order. A failed allocation leaves
    // FieldLength at 0, so the next request tries again.
    if (level.FieldLength == 0 && BitmapStream->seek(FStreamData.MipStreamStartPos[MipLevel]))
        PrepareTransferObjects(level, FStreamData.MipWidth[MipLevel], FStreamData.MipHeight[MipLevel],
                               FStreamData.MipLines[MipLevel], FStreamData.MipBytesPerLine[MipLevel]);
    for (auto& b : level.TransferObjects)
        if (X >= b->XPos && X < b->XPos + b->SurfaceWidth && Y >= b->YPos && Y < b->YPos + b->SurfaceHeight)
            return b.get();
    return nullptr;
}

// Gives 0 for an unknown level and also while the stream is closed, that is, outside an access
// area.
int32_t TQMX_Bitmap::GetMipWidth(int32_t Index) {
    std::lock_guard<std::recursive_mutex> guard(ImageAccessCS);
    return BitmapStream && Index >= 0 && Index <= FStreamData.HighMipIndex ? FStreamData.MipWidth[Index] : 0;
}

int32_t TQMX_Bitmap::GetMipHeight(int32_t Index) {
    std::lock_guard<std::recursive_mutex> guard(ImageAccessCS);
    return BitmapStream && Index >= 0 && Index <= FStreamData.HighMipIndex ? FStreamData.MipHeight[Index] : 0;
}

// Reads from the bitmap form if loaded, otherwise from the blocks, with 4 bytes per pixel in both.
// A result of 0 can be a transparent black pixel, a position outside or missing data; the caller
// cannot tell them apart. The block path maps and unmaps for each pixel, which is costly for whole
// images.
uint32_t TQMX_Bitmap::ImagePixelColorAt(int32_t X, int32_t Y) {
    if (IsWithinImageAccessAreaFBitmap && !FBitmap.isNull()) {
        if (X < 0 || Y < 0 || X >= FBitmap.width() || Y >= FBitmap.height()) return 0;
        uint32_t v = 0;
        std::memcpy(&v, FBitmap.constScanLine(Y) + size_t(X) * 4, 4);
        return v;
    }
    if (!IsWithinImageAccessAreaFTransferObject) return 0;
    TQMX_BitmapTransferObject* b = GetImageTransferObject(X, Y);
    if (!b || !b->Upload) return 0;
    void* data = nullptr;
    if (b->Upload->Map(0, nullptr, &data) < 0 || !data) return 0;
    uint32_t v = 0;
    // X and Y become relative to the block: X = 257 in a block at XPos 256 reads 4 bytes into the
    // row.
    std::memcpy(&v, static_cast<const uint8_t*>(data) + size_t(Y - b->YPos) * b->RowPitch + size_t(X - b->XPos) * 4, 4);
    b->Upload->Unmap(0, nullptr);
    return v;
}

// True only if each picture pixel was seen with alpha 255. Missing data, another format or a
// failed mapping gives false, so false does not prove transparency.
bool TQMX_Bitmap::ImagePixelsOpaque() {
    if (FProperties.Format != 87 && FProperties.Format != 28) return false;
    const int32_t totalW = TotalWidth(), totalH = TotalHeight();
    // A border of one pixel around the picture when the total has room for it.
    const bool bordered = totalW == FWidth + 2 && totalH == FHeight + 2;
    // The border is left out because it may be transparent around an opaque picture. For a picture
    // 256 wide in a total of 258, columns 1 to 256 are checked.
    const int32_t x0 = bordered ? 1 : 0, y0 = bordered ? 1 : 0;
    const int32_t x1 = x0 + FWidth, y1 = y0 + FHeight;
    if (FWidth <= 0 || FHeight <= 0 || x1 > totalW || y1 > totalH) return false;
    // Alpha is the fourth byte of each pixel; rows from X0 to X1.
    const auto rowOpaque = [](const uint8_t* Row, int32_t Count) {
        for (int32_t i = 0; i < Count; ++i)
            if (Row[size_t(i) * 4 + 3] != 255) return false;
        return true;
    };
    if (IsWithinImageAccessAreaFBitmap && !FBitmap.isNull()) {
        if (FBitmap.width() < x1 || FBitmap.height() < y1 || FBitmap.depth() != 32) return false;
        for (int32_t y = y0; y < y1; ++y)
            if (!rowOpaque(FBitmap.constScanLine(y) + size_t(x0) * 4, x1 - x0)) return false;
        return true;
    }
    if (!IsWithinImageAccessAreaFTransferObject) return false;
    // The blocks' parts inside the picture, and every pixel of it in one of them.
    int64_t seen = 0;
    for (auto& b : FImageTransferObjects.TransferObjects) {
        // Clips the block to the picture, which removes the border and the unfilled part beyond
        // the image.
        const int32_t bx0 = std::max(x0, b->XPos), bx1 = std::min(x1, b->XPos + b->SurfaceWidth);
        const int32_t by0 = std::max(y0, b->YPos), by1 = std::min(y1, b->YPos + b->SurfaceHeight);
        if (bx0 >= bx1 || by0 >= by1) continue;
        if (!b->Upload) return false;
        void* data = nullptr;
        if (b->Upload->Map(0, nullptr, &data) < 0 || !data) return false;
        bool opaque = true;
        for (int32_t y = by0; y < by1 && opaque; ++y)
            opaque = rowOpaque(
                static_cast<const uint8_t*>(data) + size_t(y - b->YPos) * b->RowPitch + size_t(bx0 - b->XPos) * 4,
                bx1 - bx0);
        // Unmapped before the early return, so that each successful Map has its Unmap.
        b->Upload->Unmap(0, nullptr);
        if (!opaque) return false;
        seen += int64_t(bx1 - bx0) * (by1 - by0);
    }
    // Planned blocks do not overlap, so equal areas mean full coverage. A 256 x 128 picture over
    // blocks starting at 0 and 256 counts 255 x 128 + 1 x 128 = 32768 = 256 x 128.
    return seen == int64_t(FWidth) * FHeight;
}

// A negative level selects the full image. The surface pointer refers into a block owned by the
// bitmap and is valid only as long as that block; the block's origin is returned with it because
// the block may start left of and above the requested position.
TQMX_TransferObject TQMX_Bitmap::TTransferSource::GetTransferObject(int32_t Level, int32_t X, int32_t Y) {
    TQMX_BitmapTransferObject* b =
        Level < 0 ? FOwner.GetImageTransferObject(X, Y) : FOwner.GetMipmapTransferObject(Level, X, Y);
    if (!b) return {};
    return {&b->TransferSurface, b->XPos, b->YPos};
}
