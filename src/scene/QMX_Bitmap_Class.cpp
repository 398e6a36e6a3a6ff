/*
 * Turns a picture's source files into a cache file holding the bordered pixels and their mip
 * levels, plus a PNG thumbnail, and reads that cache file back. AssignImage drives it: it keeps an
 * unchanged picture, else takes a valid cache file, else decodes, applies the pixel passes, scales
 * the mips and writes both files. FStreamData describes the cache file's layout and must be filled
 * before the file is written. ImageAccessCS is held through the whole preparation, while the
 * thumbnail image has its own lock. Failed decodes are retried after growing delays, and both
 * files are registered with GlobalTextureCache, which must exist first.
 */
#include "scene/QMX_Bitmap_Class.h"

#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "project/CachedFile_Manager.h"
#include "renderer_foundation/QMX_D3D_Renderer_ResourceManager.h"
#include "renderer_foundation/QMX_Renderer_Formats.h"
#include "services/WindowLayerServices.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

std::atomic<TCachedFileAccessManager*> GlobalTextureCache{nullptr};

namespace {

const QString& bitmapLogSource() {
    static const QString source = QStringLiteral("ZEL Image manager");
    return source;
}
void bitmapLog(const QString& Text) { GlobalApplicationHintText(Text, true, bitmapLogSource()); }

}  // namespace

// Written at the head of each cache file and compared on reading, so a changed text makes the
// existing cache files stale. The reader also expects exactly 34 characters, so a text of another
// length needs that number changed with it.
QString CacheFileVersionText() { return QStringLiteral("QMX-Bitmap Cachefile Version 1.108"); }

// The manager is loaded before its pointer is stored, so a thread that reads GlobalTextureCache
// gets either null or a loaded cache. A second call with a cache in place does nothing.
void CreateGlobalTextureCache() {
    if (GlobalTextureCache.load()) return;
    auto* cache = new TCachedFileAccessManager(QStringLiteral("TextureCache"), QStringLiteral("ZEL_CI_"));
    cache->Load();
    GlobalTextureCache.store(cache);
}

// The pointer is swapped to null before the delete, so a later load finds no cache instead of a
// freed one, and a second call deletes null, which does nothing.
void FreeGlobalTextureCache() { delete GlobalTextureCache.exchange(nullptr); }

void SaveGlobalTextureCache() {
    if (TCachedFileAccessManager* cache = GlobalTextureCache.load()) cache->Save();
}

// ---------------------------------------------------------------------------

TQMX_Bitmap::TQMX_Bitmap() = default;

TQMX_Bitmap::~TQMX_Bitmap() {
    // Other threads may still read the pixels: wait for them, but not for
    // ever (a thread that never leaves must not stop the program).
    if (!ApplicationFormClosed.load()) {
        // Rounds 0 to 19 each sleep 500 ms, so the wait lasts about 10 seconds at most; round 20
        // logs and gives up. ImageAccessCS is not held by this loop while it sleeps, so that other
        // threads can take it and leave.
        for (int round = 0;; ++round) {
            LeaveImageAccessArea();
            const int count = AccessThreadCount();
            if (count == 0) break;
            if (round >= 20) {
                bitmapLog(QStringLiteral("Stopped waiting for other threads to leave rawdata of [") +
                          FProperties.RGBFileName + u']');
                break;
            }
            if (round == 0)
                bitmapLog(QStringLiteral("Waiting for other threads to leave rawdata of [") + FProperties.RGBFileName +
                          u']');
            QThread::msleep(500);
        }
    }
    // Taken only after the wait: held during it, the lock would keep out the very threads that are
    // being waited for.
    std::lock_guard<std::recursive_mutex> guard(ImageAccessCS);
    ReleaseTransferObjects();
    CloseStream();
}

// The answer is 4 for every format. WriteCacheFile and OpenReadBitmapStreamBasics both derive
// their line lengths from it, so a change here alters the file layout and makes the reader refuse
// older files.
int32_t TQMX_Bitmap::BytesPerPixel() const {
    // The prepared pixels are 4 bytes; other formats are stored the same way.
    const int bpp = DXGI_FormatBytesPerPixel(DXGI_FORMAT(FProperties.Format));
    return bpp == 4 ? bpp : 4;
}

int TQMX_Bitmap::AccessThreadCount() {
    std::lock_guard<std::recursive_mutex> guard(ImageAccessCS);
    return int(ImageAccessThreadList.size());
}

// AssignImage holds the same lock while it prepares, so a call from another thread waits until a
// running preparation has ended.
bool TQMX_Bitmap::DecodeFailed() {
    std::lock_guard<std::recursive_mutex> guard(ImageAccessCS);
    return FDecodeFailure.Active;
}

// Takes no lock itself; the methods here that call it hold ImageAccessCS. Closing a stream that is
// not open does nothing.
void TQMX_Bitmap::CloseStream() { BitmapStream.reset(); }

// Fits the source's aspect ratio into the target by cutting equal strips from two sides. A 400x200
// source in a 128x128 target has r = 2 and d = (128 - 64) / 2 = 32, so it gets rows 32 to 95 at
// full width. The ratio is compared with 1 and not with the target's own, so the fit holds for
// square targets, which is what AssignImage passes.
void TQMX_Bitmap::CalcThumbRect(QRect& aRect, int32_t sWidth, int32_t sHeight, int32_t Width, int32_t Height,
                                int32_t BorderWidth) {
    Q_UNUSED(BorderWidth);
    int32_t left = 0, top = 0, right = Width, bottom = Height;
    if (sWidth != sHeight && sHeight > 0) {
        const float r = float(sWidth) / float(sHeight);
        if (r > 1.0f) {
            const int32_t d = int32_t((Height - Height / r) / 2);
            top += d;
            bottom -= d;
        } else {
            const int32_t d = int32_t((Width - Width * r) / 2);
            left += d;
            right -= d;
        }
    }
    // QRect's corner points are inclusive, hence the 1 taken off: right = 128 gives a last column
    // of 127 and a width of 128.
    aRect = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Gives for example "logo.png (512x256)", with LineBreaker put before each bracketed part. The
// original size is added only when the prepared picture is smaller than the source in width or
// height.
QString TQMX_Bitmap::ImageDescr(bool ShortVersion, const QString& LineBreaker) const {
    QString result = (ShortVersion ? GetFileNameOnly(FProperties.RGBFileName) : FProperties.RGBFileName) + LineBreaker +
                     QStringLiteral(" (") + QString::number(FWidth.load()) + u'x' + QString::number(FHeight.load()) +
                     u')';
    if (FWidth < OriginalWidth() || FHeight < OriginalHeight())
        result += LineBreaker + QStringLiteral(" (Original: ") + QString::number(OriginalWidth()) + u'x' +
                  QString::number(OriginalHeight()) + u')';
    return result;
}

// ---------------------------------------------------------------------------
// Message boxes from the preparing thread

int QMX_BitmapMessageBox(const QString& Text, const QString& Caption, int Flags, int TimeOutMS) {
    // Without a message box service or an application object nobody can be asked, so the caller
    // gets the Cancel answer at once.
    const auto& box = WindowLayerServices().MessageBox;
    constexpr int DefaultAnswer = 2;  // Cancel
    if (!box) return DefaultAnswer;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return DefaultAnswer;
    if (QThread::currentThread() == app->thread()) return box(Text, Caption, Flags, TimeOutMS);
    // A worker hands the box to the GUI thread and waits no longer than the
    // box's own count-down and a margin: a GUI thread that is busy (or waits
    // for this worker) must not stop it for ever.
    struct TState {
        std::mutex Lock;
        std::condition_variable Done;
        bool Finished = false;
        bool Abandoned = false;
        int Answer = DefaultAnswer;
    };
    // Shared by the worker and the queued call, because either may finish last: after a time-out
    // the worker is gone while the box may still be open and will write its answer here.
    auto state = std::make_shared<TState>();
    QMetaObject::invokeMethod(
        app,
        [state, box, Text, Caption, Flags, TimeOutMS] {
            {
                // The worker may have given up before the GUI thread came to this call; a box
                // shown then would have nobody waiting for its answer. The lock is let go before
                // the box opens, since the worker needs it to return from its timed wait.
                std::lock_guard<std::mutex> guard(state->Lock);
                if (state->Abandoned) return;
            }
            const int answer = box(Text, Caption, Flags, TimeOutMS);
            std::lock_guard<std::mutex> guard(state->Lock);
            state->Answer = answer;
            state->Finished = true;
            state->Done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(state->Lock);
    // For the 20000 ms box of ReportLoadFailure the worker waits up to 22 seconds. A negative
    // time-out counts as 0, which leaves the 2 seconds of margin.
    const auto wait = std::chrono::milliseconds(std::max(0, TimeOutMS) + 2000);
    // The predicate covers spurious wake-ups and an answer that came before the wait began. When
    // it returns false the lock is held again, so Abandoned is set without racing the check in the
    // queued call.
    if (!state->Done.wait_for(lock, wait, [&] { return state->Finished; })) {
        state->Abandoned = true;
        return DefaultAnswer;
    }
    return state->Answer;
}

void TQMX_Bitmap::ReportLoadFailure(const QString& Text) {
    bitmapLog(Text);
    QMX_BitmapMessageBox(Text, QStringLiteral("Error loading image"), 1 /* MB_OKCANCEL */, 20000);
}

// ---------------------------------------------------------------------------
// Preparation

bool TQMX_Bitmap::LoadSourceImage(QImage& Target, const QString& Name, bool IsAlpha) {
    // A name without an extension stands for a program resource and is read from ":/" plus the
    // name. The same test decides elsewhere in this class whether a source has a file on disk to
    // check.
    const bool isResource = GetFileExtension(Name).isEmpty();
    try {
        QString path = Name;
        if (isResource) {
            if (Name.isEmpty()) return false;
            path = QStringLiteral(":/") + Name;
        } else if (!QFileInfo::exists(Name)) {
            return false;
        }
        QImageReader reader(path);
        // An orientation stored in the file's metadata is not applied: the pixels are taken as
        // they are stored.
        reader.setAutoTransform(false);
        // Counts every try that reaches the reader, while FDecodeCount below counts those that
        // gave an image.
        ++FDecodeAttempts;
        // Decoding is bounded: a source whose pixels need more than
        // QMX_MaxDecodeBytes is refused by its header alone; below that the
        // readers may allocate what it needs (their own limit is lower). A
        // large source that is prepared smaller is decoded at the target
        // size where its reader can (JPEG), so it never sits in memory whole.
        static std::once_flag decodeLimit;
        // The limit belongs to QImageReader as a whole and not to this reader, so it is raised
        // once for the program. The added 1 MB makes up for the fraction that the shift drops.
        std::call_once(decodeLimit, [] {
            const int limitMB = int(QMX_MaxDecodeBytes >> 20) + 1;
            if (QImageReader::allocationLimit() < limitMB) QImageReader::setAllocationLimit(limitMB);
        });
        // Asked of the header before any pixel is decoded. Some formats cannot tell their size
        // this way; the size is then invalid and both checks below are skipped.
        const QSize stored = reader.size();
        if (stored.isValid()) {
            // Widened to 64 bits before multiplying, since a large width times height times 4
            // overflows an int.
            const int64_t bytes = int64_t(stored.width()) * stored.height() * 4;
            if (bytes > QMX_MaxDecodeBytes) {
                if (!FDecodeFailure.Active)
                    bitmapLog(QStringLiteral("Image could not be decoded: ") + GetFileNameOnly(Name) +
                              QStringLiteral(" (") + QString::number(stored.width()) + u'x' +
                              QString::number(stored.height()) +
                              QStringLiteral(" pixels need more memory than a picture may take); tried again later"));
                return false;
            }
            // Above 128 MiB of pixels: 8000x6000 needs 192,000,000 bytes and qualifies, 6000x4000
            // needs 96,000,000 and is decoded whole. Alpha images are left out, as their target is
            // the size of the RGB image and not one calculated from their own.
            if (!IsAlpha && bytes > (int64_t(128) << 20) && reader.supportsOption(QImageIOHandler::ScaledSize)) {
                // The target size includes a border of one pixel on each side, so the picture
                // itself is 2 smaller both ways. The reader is asked to scale only when that is
                // smaller than the source in both directions.
                const auto total = QMX_CalcTargetSize(FProperties, uint32_t(stored.width()), uint32_t(stored.height()));
                if (total.first - 2 < stored.width() && total.second - 2 < stored.height())
                    reader.setScaledSize(QSize(std::max(1, total.first - 2), std::max(1, total.second - 2)));
            }
        }
        QImage decoded = reader.read();
        if (decoded.isNull()) {
            // Logged once: the retries of the same file are quiet.
            if (!isResource && !FDecodeFailure.Active)
                bitmapLog(QStringLiteral("Image could not be decoded: ") + GetFileNameOnly(Name) +
                          QStringLiteral(" (") + reader.errorString() + QStringLiteral("); tried again later"));
            return false;
        }
        ++FDecodeCount;
        // An alpha image is forced to the total size of the RGB image so that the two match pixel
        // for pixel. The RGB image must therefore have been loaded, and its totals stored, before
        // the alpha image.
        std::pair<int32_t, int32_t> size =
            IsAlpha ? std::make_pair(FStreamData.TotalWidth, FStreamData.TotalHeight)
                    : QMX_CalcTargetSize(FProperties, uint32_t(decoded.width()), uint32_t(decoded.height()));
        bitmapLog(QStringLiteral("Resizing / bordering ") + GetFileNameOnly(Name));
        Target = QMX_ResizeAndBorder(decoded, size.first, size.second);
        if (!IsAlpha) {
            // The source's own size, also when it was decoded smaller.
            const QSize original = reader.scaledSize().isValid() && stored.isValid() ? stored : decoded.size();
            FStreamData.OriginalWidth = original.width();
            FStreamData.OriginalHeight = original.height();
            FStreamData.OriginalAspectRatio = double(original.width()) / double(std::max(1, original.height()));
            FOriginalAspectRatio = FStreamData.OriginalAspectRatio;
            FOriginalWidth = original.width();
            FOriginalHeight = original.height();
        }
        return !Target.isNull();
    } catch (const std::exception&) {
        // Reached for exceptions such as a failed allocation. A file that is merely unreadable
        // gives a null image above and is logged without a message box.
        ReportLoadFailure(Name + (isResource ? QStringLiteral(" could not be loaded from resource")
                                             : QStringLiteral(" could not be loaded")));
        Target = QImage();
        return false;
    }
}

// Says whether the failed sources must rest a while longer. It is false when nothing has failed,
// when the names or files differ from those that failed (the failure is then forgotten) and when
// the delay has run out. In that last case the failure stays active, so that another one doubles
// the delay and is not logged again.
bool TQMX_Bitmap::DecodeRetryPending() {
    TDecodeFailure& f = FDecodeFailure;
    if (!f.Active) return false;
    TFileInformation rgb, alpha;
    const bool sameNames = f.RGBName.compare(FProperties.RGBFileName, Qt::CaseInsensitive) == 0 &&
                           f.AlphaName.compare(FProperties.AlphaFileName, Qt::CaseInsensitive) == 0;
    const auto same = [](const QString& Name, const TFileInformation& Then, TFileInformation& Now) {
        // An empty name and a resource have no file that could change, so they count as the same.
        // A file whose attributes cannot be read counts as changed.
        if (Name.isEmpty() || GetFileExtension(Name).isEmpty()) return true;
        return GetFileAttributesInfo(Name, Now) && Now.FileSize == Then.FileSize &&
               Now.LastWriteTime == Then.LastWriteTime && Now.CreationTime == Then.CreationTime;
    };
    if (!sameNames || !same(FProperties.RGBFileName, f.RGB, rgb) || !same(FProperties.AlphaFileName, f.Alpha, alpha)) {
        // Another or a changed source: tried at once, and a new failure is
        // logged again.
        f = TDecodeFailure{};
        return false;
    }
    return GlobalGetTickCount() < f.RetryAt;
}

// The first failure records the names and file identities and sets a delay of 1000 ms. Further
// ones double it to 2000, 4000 and so on up to MaxDecodeRetryDelayMs. The identities are not taken
// again then, because DecodeRetryPending has already dropped the record if they differed.
void TQMX_Bitmap::NoteDecodeFailure() {
    TDecodeFailure& f = FDecodeFailure;
    if (!f.Active) {
        f.Active = true;
        f.RGBName = FProperties.RGBFileName;
        f.AlphaName = FProperties.AlphaFileName;
        f.RGB = f.Alpha = TFileInformation{};
        if (!GetFileExtension(f.RGBName).isEmpty()) GetFileAttributesInfo(f.RGBName, f.RGB);
        if (!f.AlphaName.isEmpty() && !GetFileExtension(f.AlphaName).isEmpty())
            GetFileAttributesInfo(f.AlphaName, f.Alpha);
        f.Delay = 1000;
    } else {
        f.Delay = std::min<int64_t>(f.Delay * 2, MaxDecodeRetryDelayMs);
    }
    f.RetryAt = GlobalGetTickCount() + f.Delay;
}

// Both identities are cleared first, so a resource or an absent alpha image keeps size 0, which
// bitmapSourceUnchanged takes as nothing to check.
void TQMX_Bitmap::CaptureSourceIdentity() {
    FCachedByHandlFileInfos_RGB = TFileInformation{};
    FCachedByHandlFileInfos_A = TFileInformation{};
    if (!GetFileExtension(FProperties.RGBFileName).isEmpty())
        GetFileAttributesInfo(FProperties.RGBFileName, FCachedByHandlFileInfos_RGB);
    if (!FProperties.AlphaFileName.isEmpty() && !GetFileExtension(FProperties.AlphaFileName).isEmpty())
        GetFileAttributesInfo(FProperties.AlphaFileName, FCachedByHandlFileInfos_A);
}

namespace {

// The source is unchanged: same size, last-write and creation time as when
// it was prepared; an identity of size 0 (a resource) is not checked.
bool bitmapSourceUnchanged(const QString& Name, const TFileInformation& Stored) {
    if (Name.isEmpty() || Stored.FileSize == 0) return true;
    TFileInformation now;
    if (!GetFileAttributesInfo(Name, now)) return false;
    return now.FileSize == Stored.FileSize && now.LastWriteTime == Stored.LastWriteTime &&
           now.CreationTime == Stored.CreationTime;
}

}  // namespace

// With CheckForFileChangesOnly the state of the picture is left out and only the source files are
// compared. AssignImage needs that form for its cache check, because it has already cleared FReady
// by then.
bool TQMX_Bitmap::IsUpToDate(bool CheckForFileChangesOnly) {
    if (!CheckForFileChangesOnly && (!FReady || FNeedsToReBuild)) return false;
    return bitmapSourceUnchanged(FProperties.RGBFileName, FCachedByHandlFileInfos_RGB) &&
           bitmapSourceUnchanged(FProperties.AlphaFileName, FCachedByHandlFileInfos_A);
}

// Refused while any thread is in the access list, since AssignImage drops the pixels and transfer
// objects. The mutex is recursive, so AssignImage can lock it again. The result says that the
// assignment went past its unchanged check after an earlier success; whether the picture is usable
// is told by FReady.
bool TQMX_Bitmap::Reload() {
    std::lock_guard<std::recursive_mutex> guard(ImageAccessCS);
    if (!ImageAccessThreadList.empty()) return false;
    AssignImage(TQMX_BitmapProperties(FProperties));
    return FReloaded;
}

void TQMX_Bitmap::AssignImage(const TQMX_BitmapProperties& InfosIn) {
    const TQMX_BitmapProperties Infos = InfosIn;  // may be FProperties itself
    std::lock_guard<std::recursive_mutex> guard(ImageAccessCS);
    // 1.-2. Unchanged.
    if (FReady && !FNeedsToReBuild && SameBitmapProperties(FProperties, Infos) && IsUpToDate(false)) {
        FReloaded = false;
        return;
    }
    // 3. Reset.
    FReady = false;
    // Cleared at once, so that a return from one of the failures below does not leave the old
    // picture's size behind.
    FWidth = FHeight = 0;
    FStreamData.TotalWidth = FStreamData.TotalHeight = 0;
    // The source identity belongs to the source names it was taken of.
    if (FProperties.RGBFileName.compare(Infos.RGBFileName, Qt::CaseInsensitive) != 0 ||
        FProperties.AlphaFileName.compare(Infos.AlphaFileName, Qt::CaseInsensitive) != 0) {
        // An identity with a size other than 0 means below that these sources were seen in this
        // run. Kept for other names, it would be compared with the wrong files.
        FCachedByHandlFileInfos_RGB = TFileInformation{};
        FCachedByHandlFileInfos_A = TFileInformation{};
    }
    FProperties = Infos;
    FReloaded = !FirstLoading;
    CloseStream();
    FBitmap = QImage();
    {
        // ThumbnailBitmap takes this lock and not ImageAccessCS, so the image must be cleared
        // under it. Once it is null, the next request loads the new thumbnail file.
        std::lock_guard<std::mutex> thumbGuard(ThumbAccessCS);
        FThumbnailBitmap = QImage();
    }
    ReleaseTransferObjects();
    IsWithinImageAccessAreaFBitmap = false;
    IsWithinImageAccessAreaFTransferObject = false;
    // 4. A named file that is missing.
    const auto missing = [](const QString& Name) {
        return !GetFileExtension(Name).isEmpty() && !QFileInfo::exists(Name);
    };
    // The picture stays unready and FNeedsToReBuild is left as it was, so a later call can still
    // use the cache file once the source is back.
    if (missing(FProperties.RGBFileName) ||
        (!FProperties.AlphaFileName.isEmpty() && missing(FProperties.AlphaFileName)))
        return;
    // 5. Names.
    TCachedFileAccessManager* cache = GlobalTextureCache.load();
    // An empty folder ends the assignment just below, so from there on the cache pointer is known
    // not to be null and is used without a further test.
    const QString folder = cache ? cache->CacheLocation() : QString();
    if (folder.isEmpty()) {
        bitmapLog(QStringLiteral("No texture cache for: ") + GetFileNameOnly(FProperties.RGBFileName));
        return;
    }
    FTempBufferFileName =
        ShortenFileNameWithCRC(folder + QStringLiteral("ZEL_CI_") + QMX_BitmapCacheKey(FProperties), 250, false);
    // Swaps the last four characters, taken to be a dot and a three-letter extension, for the
    // thumbnail's ending, so both files share one base name.
    FTempBufferFileNameThumbnail = FTempBufferFileName.left(FTempBufferFileName.size() - 4) + "_Thumb.png";
    // 6. Cache hit: the sources are unchanged since they were prepared in
    // this run, or (not prepared in this run) older than the cache file.
    bool ready = false;
    // A pending rebuild passes over the cache file even when it is valid. A successful open also
    // fills the sizes and FStreamData from the file's record.
    if (!FNeedsToReBuild && OpenReadBitmapStreamBasics()) {
        if (FCachedByHandlFileInfos_RGB.FileSize != 0) {
            ready = IsUpToDate(true);
        } else {
            const QDateTime written = QFileInfo(FTempBufferFileName).lastModified();
            const auto olderThanFile = [&](const QString& Name) {
                return Name.isEmpty() || GetFileExtension(Name).isEmpty() || QFileInfo(Name).lastModified() <= written;
            };
            ready = olderThanFile(FProperties.RGBFileName) && olderThanFile(FProperties.AlphaFileName);
            // From here on the sources are known by size and times, so later calls compare those
            // instead of the cache file's date.
            if (ready) CaptureSourceIdentity();
        }
    }
    if (ready) {
        FThumbnailSize = GlobalThumbnailSize;
        CalcThumbRect(FThumbRect, TotalWidth(), TotalHeight(), FThumbnailSize, FThumbnailSize, 0);
        FThumbRect_Aspectratio = double(FThumbRect.width()) / double(std::max(1, FThumbRect.height()));
        FReady = true;
        CloseStream();
    } else {
        // 7.-13. From the sources.
        CaptureSourceIdentity();
        // The identities were taken before decoding, so a source that changes while it is being
        // read differs from them and is found out by the next IsUpToDate. The stream was open only
        // to check the file and is closed before that file is replaced.
        CloseStream();
        if (DecodeRetryPending()) {
            // Needed because the new source's identity is already stored: without this flag the
            // next call could open the old cache file, find the identity matching and show the old
            // picture as current.
            FNeedsToReBuild = true;
            return;
        }
        QElapsedTimer timer;
        timer.start();
        if (!FDecodeFailure.Active)
            bitmapLog(QStringLiteral("Preparing image: ") + GetFileNameOnly(FProperties.RGBFileName));
        QImage image;
        if (!LoadSourceImage(image, FProperties.RGBFileName, false)) {
            NoteDecodeFailure();
            FNeedsToReBuild = true;
            return;
        }
        // The totals include the border: a total of 1026x770 is a picture of 1024x768. They must
        // be set before the alpha image is loaded, which is scaled to them.
        FStreamData.TotalWidth = image.width();
        FStreamData.TotalHeight = image.height();
        FWidth = TotalWidth() - 2;
        FHeight = TotalHeight() - 2;
        FStreamData.AspectRatio = double(FWidth) / double(std::max(1, FHeight.load()));
        FAspectRatio = FStreamData.AspectRatio;
        QImage alpha;
        if (!FProperties.AlphaFileName.isEmpty()) {
            if (!LoadSourceImage(alpha, FProperties.AlphaFileName, true)) {
                NoteDecodeFailure();
                FNeedsToReBuild = true;
                return;
            }
            if (FProperties.ModulateAlphaImageWithRGB)
                bitmapLog(QStringLiteral("Modulating RGB with alpha-image(RGB): ") +
                          GetFileNameOnly(FProperties.AlphaFileName));
        }
        bitmapLog(QStringLiteral("Calculating alpha-channel: ") + GetFileNameOnly(FProperties.RGBFileName));
        QMX_ApplyPixelPasses(image, alpha, FProperties);
        alpha = QImage();
        // Mip levels, each drawn from the one before.
        const QString cacheName = GetFileNameOnly(FTempBufferFileName);
        bitmapLog(QStringLiteral("Creating MipMaps: ") + cacheName);
        std::vector<QImage> mips;
        for (const auto& [w, h] : QMX_MipSizes(image.width(), image.height())) {
            bitmapLog(QStringLiteral("Resizing to MipMap[") + QString::number(mips.size()) + QStringLiteral("]: ") +
                      QString::number(w) + u'x' + QString::number(h) + QStringLiteral("  ") + cacheName);
            // The first level is scaled from the full image and each later one from the level
            // before it, which costs far less than starting from the full image every time.
            const QImage& from = mips.empty() ? image : mips.back();
            mips.push_back(from.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                               .convertToFormat(QImage::Format_ARGB32));
        }
        // Thumbnail: the whole image at the square's top-left corner.
        bitmapLog(QStringLiteral("Calculating thumbnail: ") + GetFileNameOnly(FProperties.RGBFileName));
        FThumbnailSize = GlobalThumbnailSize;
        CalcThumbRect(FThumbRect, TotalWidth(), TotalHeight(), FThumbnailSize, FThumbnailSize, 0);
        FThumbRect_Aspectratio = double(FThumbRect.width()) / double(std::max(1, FThumbRect.height()));
        // The square starts out transparent and the scaled image fills only its own part. Only the
        // size of FThumbRect is used here, not its offset. Both images have 4 bytes a pixel, so
        // whole rows can be copied.
        QImage thumb(FThumbnailSize, FThumbnailSize, QImage::Format_ARGB32);
        thumb.fill(0);
        const QImage small = image
                                 .scaled(std::max(1, FThumbRect.width()), std::max(1, FThumbRect.height()),
                                         Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                 .convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < small.height() && y < thumb.height(); ++y)
            std::memcpy(thumb.scanLine(y), small.constScanLine(y), size_t(std::min(small.width(), thumb.width())) * 4);
        // The thumbnail is written only after the cache file, and the picture becomes ready only
        // when both are saved.
        bool written = WriteCacheFile(image, mips);
        if (written) {
            // Removed first, so that a failed save leaves no thumbnail of the old picture beside
            // the new cache file.
            QFile::remove(FTempBufferFileNameThumbnail);
            QSaveFile thumbFile(FTempBufferFileNameThumbnail);
            written = thumbFile.open(QIODevice::WriteOnly) && thumb.save(&thumbFile, "PNG") && thumbFile.commit();
            if (!written) bitmapLog(QStringLiteral("Thumbnail could not be saved: ") + FTempBufferFileNameThumbnail);
        }
        if (written) {
            FReady = true;
            FNeedsToReBuild = false;
        }
        // The sources could be decoded, so the retry delay ends here even when saving failed; the
        // next call may try again at once.
        FDecodeFailure = TDecodeFailure{};
        bitmapLog(QStringLiteral("Prepared image OK (") + QString::number(timer.elapsed()) + QStringLiteral(" ms): ") +
                  GetFileNameOnly(FProperties.RGBFileName));
        if (!written) return;
    }
    // 14. Register with the texture cache.
    FBitmap = QImage();
    for (const QString& name : {FTempBufferFileName, FTempBufferFileNameThumbnail})
        if (TCachedFileInfosRef entry = cache->GetFileInfos(name, false)) entry->Update(false);
    cache->RegisterFileAccess(FTempBufferFileName, FProperties.RGBFileName, QStringLiteral("Cached RGBA-Image"));
    cache->RegisterFileAccess(FTempBufferFileNameThumbnail, FProperties.RGBFileName,
                              QStringLiteral("Cached RGBA-Thumbnail"));
    // Reached only with a ready picture; later assignments that find a change then count as
    // reloads.
    FirstLoading = false;
}

// ---------------------------------------------------------------------------
// Cache file

bool TQMX_Bitmap::WriteCacheFile(const QImage& Image, const std::vector<QImage>& Mips) {
    // The whole file is written to a temporary one and renamed at the end:
    // an interrupted preparation leaves the old file or none, never a half.
    const int32_t bpp = BytesPerPixel();
    TQMX_BitmapStreamsData& d = FStreamData;
    d.OriginalSurfaceWidth = d.TotalWidth;
    d.OriginalSurfaceHeight = d.TotalHeight;
    d.OriginalLines = Image.height();
    d.OriginalBytesPerLine = bpp * d.TotalWidth;
    // The record has 21 mip slots, so Mips may hold no more than that. Slots left over from an
    // earlier picture are cleared because the whole record goes into the file.
    for (int i = 0; i < 21; ++i) {
        d.MipWidth[i] = d.MipHeight[i] = d.MipStreamStartPos[i] = d.MipStreamLength[i] = d.MipBytesPerLine[i] = 0;
    }
    // Becomes -1 when there are no mip levels, which the reader accepts.
    d.HighMipIndex = int32_t(Mips.size()) - 1;
    // The pixels come first and the mips follow without gaps. An image of 1026x514 has lines of
    // 4104 bytes and takes 2,109,456, so its first mip starts that far after
    // QMX_BitmapCacheDataStart.
    int64_t pos = QMX_BitmapCacheDataStart + int64_t(d.OriginalLines) * d.OriginalBytesPerLine;
    for (size_t i = 0; i < Mips.size(); ++i) {
        d.MipWidth[i] = d.MipSurfaceWidth[i] = Mips[i].width();
        d.MipHeight[i] = d.MipSurfaceHeight[i] = d.MipLines[i] = Mips[i].height();
        d.MipBytesPerLine[i] = bpp * Mips[i].width();
        d.MipStreamStartPos[i] = int32_t(pos);
        d.MipStreamLength[i] = d.MipLines[i] * d.MipBytesPerLine[i];
        pos += d.MipStreamLength[i];
    }
    QSaveFile file(FTempBufferFileName);
    if (!file.open(QIODevice::WriteOnly)) {
        bitmapLog(QStringLiteral("TQMX_Bitmap.CreateWriteBitmapStreamBasics(") + FProperties.RGBFileName +
                  QStringLiteral(").TQMXFileStream.Create(") + FTempBufferFileName + QStringLiteral(") FAILED"));
        return false;
    }
    const QString version = CacheFileVersionText();
    const int32_t count = int32_t(version.size());
    // The head is a 4-byte character count, the version in UTF-16 (34 characters, 68 bytes) and
    // the raw record. The pixel rows follow with no seek, so QMX_BitmapCacheDataStart must equal
    // 72 plus the size of the record, or every stored position is off.
    bool ok = file.write(reinterpret_cast<const char*>(&count), 4) == 4;
    ok = ok && file.write(reinterpret_cast<const char*>(version.utf16()), count * 2) == count * 2;
    ok = ok && file.write(reinterpret_cast<const char*>(&d), sizeof d) == qint64(sizeof d);
    const QString cacheName = GetFileNameOnly(FTempBufferFileName);
    bitmapLog(QStringLiteral("Saving image cache-file: ") + cacheName);
    for (int y = 0; ok && y < Image.height(); ++y)
        ok = file.write(reinterpret_cast<const char*>(Image.constScanLine(y)), d.OriginalBytesPerLine) ==
             d.OriginalBytesPerLine;
    for (size_t i = 0; ok && i < Mips.size(); ++i) {
        bitmapLog(QStringLiteral("Saving mipmap[") + QString::number(i) + QStringLiteral("] to cache-file: ") +
                  cacheName);
        for (int y = 0; ok && y < Mips[i].height(); ++y)
            ok = file.write(reinterpret_cast<const char*>(Mips[i].constScanLine(y)), d.MipBytesPerLine[i]) ==
                 d.MipBytesPerLine[i];
    }
    if (!ok || !file.commit()) {
        file.cancelWriting();
        bitmapLog(QStringLiteral("Imagebitmap Cache-file saving failed: ") + FTempBufferFileName +
                  QStringLiteral(" (") + file.errorString() + u')');
        return false;
    }
    return true;
}

// Checks the cache file and, when it is sound, takes over its record and leaves the stream open
// for the caller. On failure the stream is closed and the members read from the record keep their
// values.
bool TQMX_Bitmap::OpenReadBitmapStreamBasics() {
    std::lock_guard<std::recursive_mutex> guard(ImageAccessCS);
    CloseStream();
    auto file = std::make_unique<QFile>(FTempBufferFileName);
    if (FTempBufferFileName.isEmpty() || !file->open(QIODevice::ReadOnly)) return false;
    int32_t count = 0;
    // The count is tested before it is used, so a foreign file cannot make the next read ask for a
    // huge size.
    if (file->read(reinterpret_cast<char*>(&count), 4) != 4 || count != 34) return false;
    QByteArray chars = file->read(int64_t(count) * 2);
    if (chars.size() != count * 2) return false;
    const QString version(reinterpret_cast<const QChar*>(chars.constData()), count);
    if (version.compare(CacheFileVersionText(), Qt::CaseInsensitive) != 0) return false;
    TQMX_BitmapStreamsData d;
    if (file->read(reinterpret_cast<char*>(&d), sizeof d) != qint64(sizeof d)) return false;
    // The record must describe the file: an interrupted or foreign file is
    // stale and prepared again.
    const int64_t bpp = BytesPerPixel();
    // At least 2 because the border alone takes that much. HighMipIndex is checked here, before
    // the loop below uses it to index the 21 slots.
    bool sane = d.TotalWidth >= 2 && d.TotalHeight >= 2 && d.TotalWidth <= 65536 && d.TotalHeight <= 65536 &&
                d.OriginalLines == d.TotalHeight && d.OriginalBytesPerLine == bpp * d.TotalWidth &&
                d.HighMipIndex >= -1 && d.HighMipIndex <= 20;
    int64_t pos = QMX_BitmapCacheDataStart + int64_t(d.OriginalLines) * d.OriginalBytesPerLine;
    // Recomputes the layout WriteCacheFile produces and compares every level with it: each must
    // start exactly where the one before ended. The first mismatch ends the loop.
    for (int i = 0; sane && i <= d.HighMipIndex; ++i) {
        sane = d.MipWidth[i] >= 1 && d.MipHeight[i] >= 1 && d.MipLines[i] == d.MipHeight[i] &&
               d.MipBytesPerLine[i] == bpp * d.MipWidth[i] && d.MipStreamStartPos[i] == pos &&
               d.MipStreamLength[i] == int64_t(d.MipLines[i]) * d.MipBytesPerLine[i];
        pos += d.MipStreamLength[i];
    }
    // After the loop pos is the end of the last level. A shorter file was cut off and is refused;
    // extra bytes at the end are accepted.
    if (!sane || file->size() < pos) {
        bitmapLog(QStringLiteral("Stale image cache-file: ") + GetFileNameOnly(FTempBufferFileName));
        return false;
    }
    FStreamData = d;
    FAspectRatio = d.AspectRatio;
    FOriginalAspectRatio = d.OriginalAspectRatio;
    FOriginalWidth = d.OriginalWidth;
    FOriginalHeight = d.OriginalHeight;
    FWidth = d.TotalWidth - 2;
    FHeight = d.TotalHeight - 2;
    BitmapStream = std::move(file);
    return true;
}

// Lays squares as large as the shorter side along the longer one, 6 pixels apart, and leaves out
// one that would not fit whole. A 100x30 rectangle gets squares at 0 and 36, since one at 72 would
// end at 102. An empty rectangle gets none.
std::vector<QRect> QMX_ThumbnailFillSquares(const QRect& Rect) {
    std::vector<QRect> squares;
    const int w = Rect.width(), h = Rect.height();
    if (w <= 0 || h <= 0) return squares;
    if (w >= h) {
        for (int x = Rect.left(); x + h <= Rect.left() + w; x += h + 6) squares.emplace_back(x, Rect.top(), h, h);
    } else {
        for (int y = Rect.top(); y + w <= Rect.top() + h; y += w + 6) squares.emplace_back(Rect.left(), y, w, w);
    }
    return squares;
}

void TQMX_Bitmap::DrawThumbnailToCanvas(QPainter& Canvas, const QRect& Rect) {
    const QImage thumbnail = ThumbnailBitmap();
    if (!thumbnail.isNull() && Rect.isValid()) Canvas.drawImage(Rect, thumbnail);
}

void TQMX_Bitmap::DrawThumbnailToCanvasFillRect(QPainter& Canvas, const QRect& Rect) {
    const QImage thumbnail = ThumbnailBitmap();
    if (thumbnail.isNull()) return;
    for (const QRect& square : QMX_ThumbnailFillSquares(Rect)) Canvas.drawImage(square, thumbnail);
}

// Loads the PNG at the first request and keeps it. If loading fails the image stays null, so the
// next call tries again. The returned QImage shares its pixels with the kept one and holds on to
// them, so callers can draw without the lock even if AssignImage clears the member meanwhile.
QImage TQMX_Bitmap::ThumbnailBitmap() {
    std::lock_guard<std::mutex> guard(ThumbAccessCS);
    if (FThumbnailBitmap.isNull() && !FTempBufferFileNameThumbnail.isEmpty())
        FThumbnailBitmap.load(FTempBufferFileNameThumbnail, "PNG");
    return FThumbnailBitmap;
}
