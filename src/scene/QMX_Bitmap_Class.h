#pragma once
// A prepared bitmap: one image source (an RGB file with an optional alpha
// file) turned once into 32-bit B, G, R, A pixels with a 1-pixel border, an
// alpha channel by one of the alpha rules, a chain of half-size mip levels
// and a 128 x 128 PNG thumbnail. The pixels live in a ".raw" file of the
// texture cache ("TextureCache"); a later preparation with the same settings
// of unchanged sources reads that file's header only.
//
// A thread that needs the pixels enters an access area: the first entry
// loads them from the cache file into memory (a QImage) or into upload
// blocks (power-of-two buffers in an upload heap that the renderer copies
// from); the last one to leave frees them. Reload is refused while any
// thread is inside.

#include "foundation/Global_Helpers.h"
#include "foundation/ZEL_Services.h"
#include "platform/gpu/ZelGpu.h"
#include "renderer_core/QMX_D3D_Renderer_Upload.h"
#include "renderer_foundation/QMX_Renderer_ImageRecords.h"
#include "scene/QMX_Bitmap_Preparation.h"

#include <QFile>
#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class TCachedFileAccessManager;
class QPainter;

// The squares a thumbnail fills Rect with: of the shorter side, from the
// top left along the longer side, 6 pixels apart, whole squares only.
std::vector<QRect> QMX_ThumbnailFillSquares(const QRect& Rect);

class TQMX_Bitmap;

// The program's message box from any thread: on the GUI thread directly,
// from a worker handed to the GUI thread and waited for no longer than the
// box's time-out and a margin (then the default answer, Cancel).
int QMX_BitmapMessageBox(const QString& Text, const QString& Caption, int Flags, int TimeOutMS);

// The cache of prepared bitmaps: a TCachedFileAccessManager "TextureCache"
// with the prefix "ZEL_CI_"; nil before CreateGlobalTextureCache.
extern std::atomic<TCachedFileAccessManager*> GlobalTextureCache;
void CreateGlobalTextureCache();
void FreeGlobalTextureCache();
// Writes the cache's list when something changed.
void SaveGlobalTextureCache();

// The edge of a thumbnail square.
constexpr int32_t GlobalThumbnailSize = 128;

// The record after the version text of a cache file: 728 bytes.
#pragma pack(push, 4)
struct TQMX_BitmapStreamsData {
    int32_t OriginalWidth = 0;
    int32_t OriginalHeight = 0;
    int32_t TotalWidth = 0;
    int32_t TotalHeight = 0;
    double OriginalAspectRatio = 0;
    double AspectRatio = 0;
    int32_t OriginalBytesPerLine = 0;
    int32_t OriginalLines = 0;
    int32_t OriginalSurfaceWidth = 0;
    int32_t OriginalSurfaceHeight = 0;
    int32_t HighMipIndex = -1;
    int32_t MipWidth[21] = {};
    int32_t MipHeight[21] = {};
    int32_t MipSurfaceWidth[21] = {};
    int32_t MipSurfaceHeight[21] = {};
    int32_t MipBytesPerLine[21] = {};
    int32_t MipLines[21] = {};
    int32_t MipStreamStartPos[21] = {};
    int32_t MipStreamLength[21] = {};
    int32_t Padding = 0;
};
#pragma pack(pop)
static_assert(sizeof(TQMX_BitmapStreamsData) == 728, "cache-file record layout");

// "QMX-Bitmap Cachefile Version 1.108"
QString CacheFileVersionText();
// File position of the full image's first row.
constexpr int32_t QMX_BitmapCacheDataStart = 72 + 728;

// One upload block: an upload buffer holding SurfaceWidth x SurfaceHeight
// pixels in rows of RowPitch bytes (the renderer's copy footprint) and its
// position in the image or level.
struct TQMX_BitmapTransferObject {
    TQMX_Renderer_Surface TransferSurface;
    zelgpu::TGpuResourcePtr Upload;
    int32_t BytesPerLine = 0;
    uint32_t RowPitch = 0;
    int32_t FieldIndex = 0;
    int32_t XPos = 0, YPos = 0;
    int32_t SurfaceWidth = 0, SurfaceHeight = 0;
};
struct TQMX_TransferObjectArray {
    std::vector<std::unique_ptr<TQMX_BitmapTransferObject>> TransferObjects;
    int32_t FieldLength = 0;
    int32_t RowCount = 0;
    int32_t RowLength = 0;
};

// The blocks that tile a Width x Height image under the side limits: rows of
// blocks top to bottom, each block a power of two from 8 up to the limit.
struct TQMX_TransferTile {
    int32_t X = 0, Y = 0, W = 0, H = 0;
};
std::vector<TQMX_TransferTile> QMX_PlanTransferTiles(int32_t Width, int32_t Height, int32_t MaxW, int32_t MaxH,
                                                     int32_t* RowCount = nullptr, int32_t* RowLength = nullptr);

// A thread whose access fails queues the bitmap for the main pass's reload;
// only a bitmap owned by a shared pointer queues itself (the pass holds it
// weakly and skips it once its owners let it go).
class TQMX_Bitmap : public std::enable_shared_from_this<TQMX_Bitmap> {
public:
    TQMX_Bitmap();
    ~TQMX_Bitmap();
    TQMX_Bitmap(const TQMX_Bitmap&) = delete;
    TQMX_Bitmap& operator=(const TQMX_Bitmap&) = delete;

    void AssignImage(const TQMX_BitmapProperties& Infos);
    bool IsUpToDate(bool CheckForFileChangesOnly);
    bool Reload();
    QString ImageDescr(bool ShortVersion, const QString& LineBreaker) const;
    static void CalcThumbRect(QRect& aRect, int32_t sWidth, int32_t sHeight, int32_t Width, int32_t Height,
                              int32_t BorderWidth);

    // Raw-data access. A false result needs no leave.
    bool EnterImageAccessArea(bool ForTransfer, bool* pErrorAppeared = nullptr);
    void LeaveImageAccessArea();
    TQMX_BitmapTransferObject* GetImageTransferObject(int32_t XPixelPos, int32_t YPixelPos);
    TQMX_BitmapTransferObject* GetMipmapTransferObject(int32_t MipLevel, int32_t XPixelPos, int32_t YPixelPos);
    int32_t GetMipWidth(int32_t Index);
    int32_t GetMipHeight(int32_t Index);
    // The B, G, R, A pixel (as a little-endian 32-bit value) at total-image
    // coordinates; 0 outside an access area.
    uint32_t ImagePixelColorAt(int32_t X, int32_t Y);
    // Inside an access area: every pixel of the picture (its border left
    // out) has an alpha of 255. False for formats other than 8-bit BGRA and
    // RGBA, and outside an access area.
    bool ImagePixelsOpaque();
    // The full image and its levels as the renderer's block-wise upload
    // reads them (sizes with the border).
    TQMX_TransferBitmap* TransferSource() { return &FTransferSource; }

    // The thumbnail, loaded from its PNG on demand (null when none).
    QImage ThumbnailBitmap();
    // The thumbnail scaled into Rect; or repeated as squares of the rect's
    // shorter side along its longer one, 6 pixels apart, whole squares only.
    void DrawThumbnailToCanvas(QPainter& Canvas, const QRect& Rect);
    void DrawThumbnailToCanvasFillRect(QPainter& Canvas, const QRect& Rect);

    const TQMX_BitmapProperties& Properties() const { return FProperties; }
    void SetProperties(const TQMX_BitmapProperties& Value) { AssignImage(Value); }
    PQMX_BitmapProperties PropertiesPTR() { return &FProperties; }
    bool Ready() const { return FReady; }
    bool NeedsToReBuild() const { return FNeedsToReBuild; }
    void SetNeedsToReBuild(bool) { FNeedsToReBuild = true; }
    const QString& TempBufferFileName() const { return FTempBufferFileName; }
    const QString& TempBufferFileNameThumbnail() const { return FTempBufferFileNameThumbnail; }
    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    int32_t TotalWidth() const { return FStreamData.TotalWidth; }
    int32_t TotalHeight() const { return FStreamData.TotalHeight; }
    int32_t OriginalWidth() const { return FOriginalWidth; }
    int32_t OriginalHeight() const { return FOriginalHeight; }
    double OriginalAspectRatio() const { return FOriginalAspectRatio; }
    double AspectRatio() const { return FAspectRatio; }
    int32_t HighMipLevel() const { return FStreamData.HighMipIndex; }
    int32_t ThumbnailSize() const { return FThumbnailSize; }
    const QRect& ThumbRect() const { return FThumbRect; }
    double ThumbnailAspectRatio() const { return FThumbRect_Aspectratio; }
    uint32_t Tag() const { return FTag; }
    void SetTag(uint32_t Value) { FTag = Value; }
    bool Reloaded() const { return FReloaded; }
    // Clears the reload mark once the scene object has taken the reload.
    void ResetReloaded() {
        std::lock_guard<std::recursive_mutex> guard(ImageAccessCS);
        FReloaded = false;
    }
    uint32_t Statistics_HDtoRAMTime_Last() const { return FStatistics_HDtoRAMTime_Last; }
    int AccessThreadCount();
    // The last decode of the sources failed (no pixels until a reload
    // decodes them).
    bool DecodeFailed();
    // Sources decoded in this run (for tests and statistics).
    int DecodeCount() const { return FDecodeCount; }
    // Decodes tried, successful or not (for tests).
    int DecodeAttemptCount() const { return FDecodeAttempts; }
    // A source that could not be decoded is tried again only after a delay
    // that doubles with each failure (1 s up to this), unless it changes;
    // its failure is logged once.
    static constexpr int64_t MaxDecodeRetryDelayMs = 60000;

    // Cache-file steps (inside ImageAccessCS).
    bool OpenReadBitmapStreamBasics();
    void CaptureSourceIdentity();

private:
    class TTransferSource : public TQMX_TransferBitmap {
    public:
        explicit TTransferSource(TQMX_Bitmap& Owner) : FOwner(Owner) {}
        int32_t Width() override { return FOwner.TotalWidth(); }
        int32_t Height() override { return FOwner.TotalHeight(); }
        int32_t GetMipWidth(int32_t Level) override { return FOwner.GetMipWidth(Level); }
        int32_t GetMipHeight(int32_t Level) override { return FOwner.GetMipHeight(Level); }
        TQMX_TransferObject GetTransferObject(int32_t Level, int32_t X, int32_t Y) override;

    private:
        TQMX_Bitmap& FOwner;
    };

    bool LoadSourceImage(QImage& Target, const QString& Name, bool IsAlpha);
    bool WriteCacheFile(const QImage& Image, const std::vector<QImage>& Mips);
    void CloseStream();
    void ReleaseTransferObjects();
    bool PrepareTransferObjects(TQMX_TransferObjectArray& Objects, int32_t Width, int32_t Height, int32_t Lines,
                                int32_t BytesPerLine);
    void ReportLoadFailure(const QString& Text);
    int32_t BytesPerPixel() const;

    // Guards the image and its stream. Recursive: Reload calls AssignImage, which calls
    // OpenReadBitmapStreamBasics, under it; each takes it.
    std::recursive_mutex ImageAccessCS;
    // Guards the thumbnail.
    std::mutex ThumbAccessCS;
    QString FTempBufferFileName;
    QString FTempBufferFileNameThumbnail;
    TQMX_BitmapStreamsData FStreamData;
    int32_t FThumbnailSize = 0;
    // Set by the loading thread; the track headers read them while painting.
    std::atomic<int32_t> FHeight{0}, FWidth{0};
    // The source's size as the stream record holds it, for the same readers.
    std::atomic<int32_t> FOriginalHeight{0}, FOriginalWidth{0};
    // The record's aspect ratios, for the renderer's preparing threads.
    std::atomic<double> FAspectRatio{0}, FOriginalAspectRatio{0};
    std::atomic<bool> FReady{false};
    uint32_t FTag = 0;
    std::atomic<bool> FNeedsToReBuild{false};
    QRect FThumbRect;
    double FThumbRect_Aspectratio = 0;
    QImage FBitmap;
    QImage FThumbnailBitmap;
    TQMX_TransferObjectArray FImageTransferObjects;
    std::vector<TQMX_TransferObjectArray> FMipTransferObjects;
    TQMX_BitmapProperties FProperties;
    std::unique_ptr<QFile> BitmapStream;
    std::vector<std::thread::id> ImageAccessThreadList;
    bool IsWithinImageAccessAreaFBitmap = false;
    bool IsWithinImageAccessAreaFTransferObject = false;
    bool FirstLoading = true;
    TFileInformation FCachedByHandlFileInfos_RGB;
    TFileInformation FCachedByHandlFileInfos_A;
    bool FReloaded = false;
    uint32_t FStatistics_HDtoRAMTime_Last = 0;
    int FDecodeCount = 0;
    int FDecodeAttempts = 0;
    // The last decode of the sources failed (inside ImageAccessCS): their
    // identity then, when to try again and the delay before that.
    struct TDecodeFailure {
        bool Active = false;
        TFileInformation RGB, Alpha;
        QString RGBName, AlphaName;
        int64_t RetryAt = 0;
        int64_t Delay = 0;
    } FDecodeFailure;
    // True while a failed decode of the unchanged sources waits for its
    // retry time; forgets the failure once a source changed.
    bool DecodeRetryPending();
    void NoteDecodeFailure();
    TTransferSource FTransferSource{*this};
};

// A bitmap's raw-data access for the guard's lifetime (ForTransfer as
// EnterImageAccessArea's). It leaves when it goes out of scope, on every way
// out, or earlier with Unlock; a refused entry owns nothing and leaves
// nothing (test it). Moves, does not copy.
class TQMX_BitmapAccess {
public:
    TQMX_BitmapAccess() = default;
    TQMX_BitmapAccess(TQMX_Bitmap& Bitmap, bool ForTransfer) {
        if (Bitmap.EnterImageAccessArea(ForTransfer)) FBitmap = &Bitmap;
    }
    ~TQMX_BitmapAccess() { Unlock(); }
    TQMX_BitmapAccess(const TQMX_BitmapAccess&) = delete;
    TQMX_BitmapAccess& operator=(const TQMX_BitmapAccess&) = delete;
    TQMX_BitmapAccess(TQMX_BitmapAccess&& Other) noexcept : FBitmap(std::exchange(Other.FBitmap, nullptr)) {}
    TQMX_BitmapAccess& operator=(TQMX_BitmapAccess&& Other) noexcept {
        if (this != &Other) {
            Unlock();
            FBitmap = std::exchange(Other.FBitmap, nullptr);
        }
        return *this;
    }
    void Unlock() {
        if (TQMX_Bitmap* Bitmap = std::exchange(FBitmap, nullptr)) Bitmap->LeaveImageAccessArea();
    }
    bool OwnsLock() const { return FBitmap != nullptr; }
    explicit operator bool() const { return OwnsLock(); }

private:
    TQMX_Bitmap* FBitmap = nullptr;
};
