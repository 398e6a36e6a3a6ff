// The image object's loading sequence on the object-loader thread: the entry
// check, the steps in their exception sections, the abort on outdated
// values, the load report and the statistics; the level-0 tiles (uploaded
// from the prepared bitmap block by block on the loader's copy list), the
// image mesh and its vertex buffer; a video at level 0 is one render target
// its player draws into (QMX_D3D_Image_Video.cpp), a render target at level 0
// one texture the technique's passes draw into (QMX_D3D_Image_LevelTargets.cpp).
#include "foundation/Global_Helpers.h"
#include "foundation/Global_Log.h"
#include "foundation/Global_StartupManager.h"
#include "media/QMX_StreamingMediaDataObject.h"
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_core/QMX_D3D_Renderer_Upload.h"
#include "renderer_foundation/QMX_Renderer_Math.h"
#include "scene/QMX_Bitmap_Class.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_DrawKit.h"
#include "scene/QMX_Object_Drawer.h"
#include "timeline/GlobalMedia_Manager.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>

using namespace zelgpu;

namespace {

// The media manager formats the position as time text. Without one the plain number goes into the
// report, so a load can be logged before or after the manager exists.
QString imageLoadTimeText(int64_t Position) {
    if (TGlobalMediaManager* m = GlobalMediaManager) return m->PositionToTimeStr(Position, false);
    return QString::number(Position);
}

// The answer decides two things in this load: the tile border (8 texels instead of 2) and whether
// a texture may have a mip chain, since a format listed here gets one level whatever mip count is
// asked for. A format added to this list changes both.
bool imageLoadIsBlockCompressed(uint32_t Format) {
    return Format == 71 || Format == 74 || Format == 77 || Format == 80 || Format == 83;
}

}  // namespace

// Returns a copy taken under the lock. LoadObject stores the finished text once, near its end, so
// a call during a running load still gets the report of the load before it.
QString TQMX_D3D_Image::LastLoadReport() const {
    std::lock_guard<std::mutex> guard(FLoadReport_CS);
    return FLoadReport;
}

// The clock for the retry time of a picture that cannot be decoded. It prefers the renderer
// environment's clock, while the load's durations use GlobalGetTickCount directly, so
// FLoadRetryAtMS must be compared with this clock and not with the load's time stamps.
int64_t TQMX_D3D_Image::loadClockMS() const {
    return FAssigned_Renderer && FAssigned_Renderer->Environment().Clock.NowMS
               ? FAssigned_Renderer->Environment().Clock.NowMS()
               : GlobalGetTickCount();
}

// Runs loadSequence under the object's write access and then passes success, failure and exception
// through one common tail. True means that the sequence succeeded and that its values were still
// current afterwards. After a failure the partly built content is unloaded here, so loadSequence
// may return false from the middle of its work.
bool TQMX_D3D_Image::LoadObject() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    // 1. Entry check.
    int64_t start = 0;
    {
        // The values lock covers just this check and is released before the write access is
        // requested, so this method does not hold the one while asking for the other.
        std::lock_guard<std::recursive_mutex> guard(FValues_CS);
        // An object that may not be updated leaves without a report, a retry time or a changed id.
        // During the renderer's initialisation the load goes on even so.
        if (!Can_UpdateObject(false) && !(R && R->GetRenderer_Initializing())) return false;
        start = GlobalGetTickCount();
    }
    // 2.
    TQMX_ObjectWriteAccess access(*this);
    if (!access) return false;
    const QString who = QStringLiteral("TQMX_D3D_Image.LoadObject(Address[") + FBasicObjectAddressStr;
    bool result = false;
    QString report;
    // Reset here because loadSequence can return before it reaches its own assignment, and the log
    // call in the tail reads the flag on that way too.
    FLoadQuiet = false;
    try {
        result = loadSequence(start, report);
    } catch (...) {
        RendererHintText(who + QStringLiteral("]).LoadObject(outer) exception: ") +
                         ExceptionText(std::current_exception()));
        result = false;
        // After an exception that got past loadSequence's own handler the values are emptied as
        // well. An exception from the unload is swallowed, so the tail below still runs and the
        // write access is still released.
        SetAssigned_Values(EmptyImageValues);
        try {
            UnloadObject(true);
        } catch (...) {
        }
    }
    // 19. End of the load, on every way out.
    const auto line = [&report](const QString& Text) {
        if (!report.isEmpty()) report += u'\n';
        report += Text;
    };
    // Checked once more after the sequence, because new values can arrive between its verdict and
    // this line. Such a load has already set FObjectLoaded; turning the result to false sends it
    // through the unload below, which takes the finished content back.
    if (loadOutdated() || !FHas_AssignedData.load()) {
        line(QStringLiteral("FAILED (aborted, outdated data) "));
        result = false;
    }
    if (result) {
        // The drawer gets a frame number two ahead of the current one as the first draw: a load
        // that ends during frame 100 stores 102.
        if (FAssigned_ObjectDrawer && R)
            FAssigned_ObjectDrawer->ObjectFirstDrawAtRenderFrameNr.store(int64_t(R->FrameNr()) + 2);
        // A success ends the series of retries: the next failure starts again with the shortest
        // pause and, with the remembered name gone, is logged again.
        FLoadRetryAtMS.store(0);
        FLoadRetryPauseMS.store(0);
        FUndecodedPictureName.clear();
    } else {
        try {
            UnloadObject(true);
        } catch (...) {
        }
        // A picture that cannot be decoded: tried again after a pause.
        if (FLoadFailedOnPicture && !loadOutdated()) {
            // The pause doubles with each failure in a row: the first wait is
            // cImageLoadRetryFirstMS, then twice that, then four times, until
            // cImageLoadRetryLongestMS caps it.
            const int64_t pause = FLoadRetryPauseMS.load() == 0
                                      ? cImageLoadRetryFirstMS
                                      : std::min(FLoadRetryPauseMS.load() * 2, cImageLoadRetryLongestMS);
            FLoadRetryPauseMS.store(pause);
            // At least 1, because 0 is what a successful load stores here and so cannot also serve
            // as a retry time.
            FLoadRetryAtMS.store(std::max<int64_t>(loadClockMS() + pause, 1));
        }
        // Outdated: the loader tries again.
        FActualObjectID.store(FForcedObjectID.load() - 1);
    }
    // Released by hand before the report, the log and the statistics, so that the object's write
    // access is not held while the statistics lock is taken.
    access.Unlock();
    FTimeLoadingFinishedEnd = GlobalGetTickCount();
    FLoadingTimeTotal = FTimeLoadingFinishedEnd - start;
    report += QStringLiteral(" (DONE in ") + QString::number(FLoadingTimeTotal) + QStringLiteral("ms): ") +
              (result ? QStringLiteral("OK") : QStringLiteral("FAILED"));
    {
        std::lock_guard<std::mutex> guard(FLoadReport_CS);
        FLoadReport = report;
    }
    if (R) R->SetLoadingTextureInfoStr(report);
    // The second argument is false in one case: a failed load in quiet mode whose cause was the
    // picture. A quiet load that fails for another reason, or that succeeds, passes true.
    RendererLogOrHintText(report, result || !FLoadQuiet || !FLoadFailedOnPicture, false);
    // Statistics, under the drawer's statistics lock.
    if (FAssigned_Keeper) {
        // The statistics lock is taken first and the values lock inside it. Code that needs both
        // should keep this order, or two threads can block each other.
        const TQMX_KeeperStatisticsLock statistics(*FAssigned_Keeper);
        try {
            std::lock_guard<std::recursive_mutex> guard(FValues_CS);
            if (TLoadObjectStatistics* s = FAssigned_Values.Statistics_Pointer) {
                // Complete counts from LoadTickCountStamp and so includes the wait before the
                // load; LoadingOnly counts from this method's start. With a stamp of 1000, a start
                // at 1400 and an end at 1650 they are 650 and 250. The lower limits keep a
                // negative difference from wrapping round in the unsigned field.
                s->Time_LastLoading_Complete =
                    uint32_t(std::max<int64_t>(FTimeLoadingFinishedEnd - LoadTickCountStamp.load(), 1));
                s->Time_LastLoading_LoadingOnly = uint32_t(std::max<int64_t>(FLoadingTimeTotal, 0));
                s->Time_LastLoading_HD_to_RAM =
                    FAssigned_Values.Image[0] ? FAssigned_Values.Image[0]->Statistics_HDtoRAMTime_Last() : 0;
                s->Updated = true;
            }
        } catch (...) {
            RendererHintText(who + QStringLiteral("]).UpdateStatistics exception: ") +
                             ExceptionText(std::current_exception()));
            // The handler runs after the guard in the try block has been released, so the lock is
            // taken anew. Clearing the pointer keeps later code from writing through one that has
            // just failed.
            std::lock_guard<std::recursive_mutex> guard(FValues_CS);
            FAssigned_Values.Statistics_Pointer = nullptr;
        }
    }
    return result;
}

// Builds the content in an order the steps depend on: texture sizes give the tile counts, the tile
// counts give the mesh counts, and loadMeshCounts also releases the last load's textures, so it
// has to run before a step creates new ones. Masks, level 0 and shader masks follow, then the
// vertex buffer, the normals, the video players and the technique. A false return may leave
// partial content for LoadObject to unload.
bool TQMX_D3D_Image::loadSequence(int64_t /*StartTime*/, QString& Report) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    const QString who = QStringLiteral("TQMX_D3D_Image.LoadObject(Address[") + FBasicObjectAddressStr;
    const auto line = [&Report](const QString& Text) {
        if (!Report.isEmpty()) Report += u'\n';
        Report += Text;
    };
    // 4. A loaded object is unloaded first (the next call loads it).
    if (FObjectLoaded.load() || ApplicationIsShuttingDown.load() || !FAssigned_ObjectDrawer || !R ||
        !R->D3D12_DeviceIfReady()) {
        // The same exit serves a shutdown, a missing drawer or renderer and a device that is not
        // ready. It comes before FForceFullReload is cleared, so a requested full reload stays
        // requested.
        UnloadObject(true);
        return false;
    }
    // 6.
    FForceFullReload.store(false);
    FLoadFailedOnPicture = false;
    bool aborted = false;
    bool result = false;
    // 7. Outer section.
    try {
        TQMX_D3D_ImageValues V;
        {
            // The id, the assigned values and the working copy V are taken under one lock, so they
            // belong together. The steps below work on V; values set meanwhile do not change it
            // and show up through loadOutdated instead.
            std::lock_guard<std::recursive_mutex> guard(FValues_CS);
            FActualObjectID.store(FForcedObjectID.load());
            FAssigned_Values = FNext_Values;
            V = FAssigned_Values;
        }
        if (!FHas_AssignedData.load()) {
            SetAssigned_Values(EmptyImageValues);
            line(QStringLiteral("FAILED (aborted) "));
            return false;
        }
        // 8. The report's header.
        FObjectTextureCountTotal_Created = 0;
        line(QStringLiteral("Loading Dev[") + FBasicObjectAddressStr + QStringLiteral("]@Position: ") +
             imageLoadTimeText(LoadTimeStamp.load()) + QStringLiteral(" (Locator: ") +
             imageLoadTimeText(GlobalMediaManager ? GlobalMediaManager->PlayPosition() : 0) + QStringLiteral(")..."));
        // A picture that failed to decode before and still does: its
        // retries log nothing but their success.
        FLoadQuiet = V.LayoutType == mrvltImage && V.Image[0] && V.Image[0]->DecodeFailed() &&
                     V.Image[0]->Properties().RGBFileName == FUndecodedPictureName;
        R->SetLoadingTextureInfoStr(Report);
        RendererLogOrHintText(Report, !FLoadQuiet, false);
        // 9. Per-level preparations.
        FUsed_ImageWorldAspectRatio = V.ImageWorldAspectRatio;
        // The screen's size for targets that follow it (level targets, a
        // technique's render targets).
        if (V.RenderTarget[0] || !V.ShaderTechniqueToUse.isEmpty())
            FUsedRendertargetSize_OfBackbuffer = R->ResultingScreen_Size();
        // These are the load's own copies, which later steps may correct: loadMeshScale replaces a
        // zero aspect ratio in FUsed_AspectRatio while V keeps the assigned value.
        for (int l = 0; l < 3; ++l) {
            FUsed_AspectRatio[l] = V.ImageAspectRatio[size_t(l)];
            FImageOrMaskTextureRTMotionBlurFormat[size_t(l)] = V.RenderTarget_MotionBlurTextureFormat[size_t(l)];
            FImageOrMaskTextureRTDepthBufferFormat[size_t(l)] = V.RenderTarget_DepthBufferFormat[size_t(l)];
        }
        // 10. Visual content: the image layout with a bitmap at level 0 (the
        // other sources and layouts are not loaded here).
        const bool video = loadIsVideo(V);
        const bool rendertarget = loadIsRendertarget(V);
        const bool visual = (V.LayoutType == mrvltImage && V.Image[0] != nullptr) || video || rendertarget;
        // A picture whose decoding failed has no pixels to load: nothing
        // is built for it.
        if (V.LayoutType == mrvltImage && V.Image[0] && !video && !rendertarget && V.Image[0]->DecodeFailed()) {
            // The flag makes LoadObject set the growing retry pause, and the name lets the next
            // attempt recognise the same picture and stay quiet.
            FLoadFailedOnPicture = true;
            FUndecodedPictureName = V.Image[0]->Properties().RGBFileName;
            line(QStringLiteral("FAILED (the picture could not be decoded) "));
            return false;
        }
        if (visual) {
            FLayoutType = V.LayoutType;
            // A failed content step fails the load: nothing is drawn half-built.
            bool sectionFailed = false;
            // Catches whatever a step throws, logs it under the step's label and returns normally,
            // so the caller has to look at sectionFailed. The first three sections run one after
            // the other without that check; from D3D12_Initialize on a failure skips the rest. An
            // exception from FLoadStepHook inside a section counts as that section's failure.
            const auto section = [&](const char* Label, const std::function<void()>& Work) {
                try {
                    Work();
                } catch (...) {
                    sectionFailed = true;
                    RendererHintText(who + QStringLiteral("]).") + QString::fromUtf8(Label) +
                                     QStringLiteral(" exception: ") + ExceptionText(std::current_exception()));
                }
            };
            // 11.1 Layout content (nothing beyond the image yet).
            section("InnerSection-Kappa-DJ", [&] {
                if (FLoadStepHook) FLoadStepHook("Content");
            });
            // 11.2 Tile border, texture sizes and tile counts.
            section("InnerSection-Kappa-X", [&] {
                if (FLoadStepHook) FLoadStepHook("TextureSizes");
                loadTextureSizes(V);
            });
            // 11.3 Mesh counts and the triangle arrays.
            section("InnerSection-Kappa-J", [&] { loadMeshCounts(V); });
            // 11.4 The per-object GPU set; a failure ends the load.
            bool initialised = false;
            if (!sectionFailed) {
                try {
                    // A negative HRESULT and an exception both leave initialised false and share
                    // the exit below. FD3D12_Ready is set after success, before the steps that
                    // create textures and buffers.
                    initialised = D3D12_Initialize() >= 0;
                } catch (...) {
                    RendererHintText(who + QStringLiteral("]).D3D12_Initialize exception: ") +
                                     ExceptionText(std::current_exception()));
                }
                if (!initialised) {
                    RendererLogOrHintText(who + QStringLiteral("]).D3D12_Initialize failed"), true, false);
                    line(QStringLiteral("FAILED (aborted) "));
                    return false;
                }
                FD3D12_Ready.store(true);
            }
            // 11.6 Mask levels 1 and 2.
            if (!sectionFailed && !aborted)
                section("InnerSection-Kappa-MaskLevels", [&] { loadMaskLevels(V, aborted); });
            // 11.7 Level 0: tiles and mesh.
            if (!sectionFailed && !aborted)
                section("InnerSection-Taurus-Extreme-Condischionööa", [&] {
                    // A plain false from loadLevel0 has to be turned into a failed section here,
                    // because the wrapper notices exceptions and nothing else. An abort is
                    // reported separately through the aborted flag.
                    if (!loadLevel0(V, aborted)) sectionFailed = true;
                });
            // 11.8 Shader masks.
            if (!sectionFailed && !aborted)
                section("InnerSection-Kappa-ShaderMasks", [&] {
                    if (FLoadStepHook) FLoadStepHook("ShaderMasks");
                    loadShaderMasks(V, aborted);
                });
            // The triangle-list buffer with the finished mesh.
            if (!sectionFailed && !aborted)
                section("InnerSection-ImageVertex-A", [&] {
                    if (FLoadStepHook) FLoadStepHook("Buffers");
                    // This first call creates the index and vertex buffers while the normals are
                    // not yet calculated. The call after the normals finds the same vertex count,
                    // keeps the indexes and writes the vertices again.
                    if (!loadVertexBuffer()) throw std::runtime_error("the vertex buffer could not be made");
                });
            // 11.9 Verdict.
            if (!R->RendererInitialized())
                aborted = true;
            else if (loadOutdated() || Can_UpdateObject(true))
                aborted = true;
            if (!aborted && !sectionFailed) {
                FMesh.CalcNeighboringTriangleIndexes();
                FMesh.CalcNormalVectors(false, false, 1.0f);
                // The key is made from the same three arguments as the CalcNormalVectors call
                // above. Both have to change together, or the key would describe normals the mesh
                // does not have.
                FNormalsKey = QMX_ImageNormalsKey(false, false, 1.0f);
                // The normals go into the vertex buffer with the positions.
                result = loadVertexBuffer();
            }
        } else if (V.LayoutType == mrvltText || V.LayoutType == mrvlt3DModel) {
            // A text object builds its font and keeps its text, a 3D-model
            // object its model, each with the object's GPU set. A model that
            // fails to load is logged and not tried again until new values.
            FLayoutType = V.LayoutType;
            if (D3D12_Initialize() < 0) {
                RendererLogOrHintText(who + QStringLiteral("]).D3D12_Initialize failed"), true, false);
                line(QStringLiteral("FAILED (aborted) "));
                return false;
            }
            FD3D12_Ready.store(true);
            if (V.LayoutType == mrvltText) {
                // A font that cannot be made leaves the object without letters;
                // the load stands (logged).
                PrepareSurfaceFont(Report);
            } else {
                QString info = FBasicObjectName + QStringLiteral(" loading:");
                const HRESULT modelResult = Internal_Load3DModel(info);
                RendererLogOrHintText(info, modelResult < 0, false);
            }
            result = true;
        } else if (V.StreamingMediaDataObject_PTR && V.StreamingMediaDataObject_PTR->StreamAudio() &&
                   !V.StreamingMediaDataObject_PTR->StreamVideo() && V.StreamingMediaDataObject_PTR->FUseLiveClock) {
            // 12. An audio-only stream: no player starts here yet, so nothing plays.
            result = false;
        } else {
            // Values that match none of the branches above are dropped; result is still false, so
            // the load ends as failed.
            SetAssigned_Values(EmptyImageValues);
        }
        if (aborted) result = false;
        // 15. The video texture's player (a player that does not start leaves
        // the texture without frames; the load stands).
        if (result && (video || !FPendingVideoTextures.empty())) {
            try {
                // Level 0's texture first; the masks' join its player.
                int key = 0;
                bool started = true;
                // Each texture gets its own key in the order of binding. With a video at level 0
                // that one takes key 0 and the masks 1 and up; without it the masks start at 0. A
                // level 0 without a texture hands over an empty resource pointer.
                if (video)
                    started = BindVideoPlayers(V,
                                               FImage_Textures.empty() || !FImage_Textures[0]->Texture12
                                                   ? TGpuResourcePtr()
                                                   : FImage_Textures[0]->Texture12->GPUResource,
                                               key++);
                // BindVideoPlayers stands on the left of the &&, so it is called for each pending
                // texture even after an earlier one did not start. Turned round, the first failure
                // would skip the rest.
                for (const TGpuResourcePtr& texture : FPendingVideoTextures)
                    started = BindVideoPlayers(V, texture, key++) && started;
                if (!started)
                    RendererLogOrHintText(who + QStringLiteral("]).StartAVPlayer[0]: no video player started"), true,
                                          false);
            } catch (...) {
                RendererHintText(who + QStringLiteral("]).StartAVPlayer[0] exception: ") +
                                 ExceptionText(std::current_exception()));
                // A player that reports no start is logged and the load stands, but an exception
                // while binding fails the load.
                result = false;
            }
        }
        // The textures hold their resources; the list is only the load's.
        FPendingVideoTextures.clear();
        if (result) {
            loadShaderTechnique(V);
            // Levels read from their motion-blur accumulation.
            placeLevelBlurViews();
        }
        // 16. Summary lines.
        if (result && video) {
            line(QStringLiteral("  Stage[0]: Video[") + QString::number(FImage_Width) + u'x' +
                 QString::number(FImage_Height) + QStringLiteral("] ") +
                 GetFileNameOnly(V.StreamingMediaDataObject_PTR->SourceName()));
        } else if (result && rendertarget) {
            line(QStringLiteral("  Stage[0]: Rendertarget[") + QString::number(FImage_TextureSizeX) + u'x' +
                 QString::number(FImage_TextureSizeY) + u']');
        } else if (result && visual) {
            // The bitmap is not null on this path: visual without a video or a render target can
            // only come from an image layout with V.Image[0] set.
            const TQMX_Bitmap* bitmap = V.Image[0];
            line(QStringLiteral("  Stage[0]: Image[") + QString::number(bitmap->Width()) + u'x' +
                 QString::number(bitmap->Height()) + QStringLiteral("] @Texture[") +
                 QString::number(FImage_TextureSizeX) + u'x' + QString::number(FImage_TextureSizeY) +
                 QStringLiteral("]) ") + GetFileNameOnly(bitmap->Properties().RGBFileName));
            // The size printed is that of the created mask texture, not of its source. A mask
            // without a bitmap is named by its ImageDirect entry.
            for (int l = 1; l <= 2; ++l)
                if (const TQMX_Renderer_Texture* mask = MaskTexture(l)) {
                    const TQMX_Bitmap* source = V.Image[size_t(l)];
                    line(QStringLiteral("  Stage[") + QString::number(l) + QStringLiteral("]: Mask[") +
                         QString::number(mask->Texture12->GPUResource_Desc.Width) + u'x' +
                         QString::number(mask->Texture12->GPUResource_Desc.Height) + QStringLiteral("] ") +
                         (source ? GetFileNameOnly(source->Properties().RGBFileName) : V.ImageDirect[size_t(l)]));
                }
        }
    } catch (...) {
        RendererHintText(who + QStringLiteral("]).OuterSection exception: ") + ExceptionText(std::current_exception()));
        SetAssigned_Values(EmptyImageValues);
        result = false;
    }
    // 17.
    if (result) {
        // The object counts as loaded only after the textures, buffers and technique are in place.
        // The flags below start the drawing side afresh: first draw pending, full preparation
        // needed and nothing prepared yet.
        FObjectLoaded.store(true);
        FIsFirstTimeDrawingSinceLoaded.store(1);
        FNeedsFullPrepare.store(true);
        FEnhancedUploadFailureLogged.store(false);
        FPreparedForDrawing.store(false);
        line(QStringLiteral("  (Textures: ") + QString::number(FObjectTextureCountTotal_Created) +
             QStringLiteral("  Triangles: ") + QString::number(FImage_TriangleListCount) + u')');
        line(QStringLiteral("OK"));
    } else {
        line(QStringLiteral("FAILED (aborted) "));
    }
    return result;
}

// Sets the level-0 texture size, the tile grid and the image size that loadMeshCounts and
// loadLevel0 read. With a square size S above 1 the image is cut into S x S tiles; otherwise one
// texture takes the bitmap's own size. Videos and render targets have their own versions.
void TQMX_D3D_Image::loadTextureSizes(const TQMX_D3D_ImageValues& V) {
    if (loadIsVideo(V)) {
        loadVideoTextureSizes(V);
        return;
    }
    if (loadIsRendertarget(V)) {
        loadRendertargetTextureSizes(V);
        return;
    }
    TQMX_Bitmap* bitmap = V.Image[0];
    int32_t S = V.ImageTextureSize_Square[0];
    // 2. Tile border.
    int32_t B = 2;
    // B is the border of both sides together, so 2 means one texel on each side and 8 means four,
    // which is the width of one block in a block-compressed format. It is 0 where no tiles have to
    // overlap and no border was asked for.
    if (V.VideoPlayback[0] || V.RenderTarget[0] || !bitmap || (S <= 1 && !V.ImageBordered) ||
        V.LayoutType != mrvltImage)
        B = 0;
    else if (imageLoadIsBlockCompressed(bitmap->Properties().Format))
        B = 8;
    FImage_TileBorder = B;
    // 3. Level-0 texture size. The prepared bitmap's own size is the image
    // without its one-pixel border.
    int32_t W = 1, H = 1;
    if (S > 1 && V.LayoutType == mrvltImage && V.ImageDirect[0].isEmpty()) {
        // Without a bitmap the image is taken as exactly the usable part of one tile, so the grid
        // below comes out as 1 x 1.
        W = bitmap ? bitmap->Width() : S - B;
        H = bitmap ? bitmap->Height() : S - B;
        // At most 10000 tiles, each at most the device's largest side.
        const int32_t wanted = S;
        while ((double(W) / S) * (double(H) / S) > 10000) S *= 2;
        PrepareTextureSurfaceDesc(FImage_SurfaceDesc, S, V.ImageMipmapCount[0], FUsed_NumMipMaps[0],
                                  bitmap ? DXGI_FORMAT(bitmap->Properties().Format) : V.TextureFormat[0], false);
        FUsed_NumMipMaps[0] = V.ImageMipmapCount[0];
        // Both the wanted and the resulting side are passed on, since S may no longer be the value
        // that was asked for.
        writeBackTextureSquare(0, -1, wanted, S);
        FImage_TextureSizeX = FImage_TextureSizeY = S;
        FImage_TextureUsedSizeX = FImage_TextureUsedSizeY = S - B;
    } else {
        // At least B + 1 texels, so that the used size is never below 1 once the border is taken
        // off. A bordered image uses the bitmap's total size, which includes its one-pixel border.
        FImage_TextureSizeX = std::max(V.ImageBordered && bitmap ? bitmap->TotalWidth() : bitmap->Width(), B + 1);
        FImage_TextureSizeY = std::max(V.ImageBordered && bitmap ? bitmap->TotalHeight() : bitmap->Height(), B + 1);
        FImage_TextureUsedSizeX = FImage_TextureSizeX - B;
        FImage_TextureUsedSizeY = FImage_TextureSizeY - B;
        W = FImage_TextureUsedSizeX;
        H = FImage_TextureUsedSizeY;
    }
    // Thrown inside a load section, so an oversized texture fails this load with a logged reason
    // before the tile counts are set.
    if (FAssigned_Renderer && (FImage_TextureSizeX > FAssigned_Renderer->MaxTextureSize() ||
                               FImage_TextureSizeY > FAssigned_Renderer->MaxTextureSize()))
        throw std::runtime_error("texture size " + std::to_string(FImage_TextureSizeX) + "x" +
                                 std::to_string(FImage_TextureSizeY) + " above the device's limit");
    // Division rounded up, by the used size and not the full one, because the border texels repeat
    // neighbouring pixels. For an image of 1000 x 600 with S = 512 and B = 2 the used size is 510:
    // 999 / 510 + 1 = 2 and 599 / 510 + 1 = 2, so four tiles.
    FImage_NumTexturesX = std::max((W - 1) / std::max(FImage_TextureUsedSizeX, 1) + 1, 1);
    FImage_NumTexturesY = std::max((H - 1) / std::max(FImage_TextureUsedSizeY, 1) + 1, 1);
    // 4.
    FImage_TexturesCount = S > 1 ? FImage_NumTexturesX * FImage_NumTexturesY : 1;
    // Without square tiles the grid is forced to 1 x 1 to agree with the tile count, since the
    // mesh counts are taken from the grid.
    if (S <= 1) FImage_NumTexturesX = FImage_NumTexturesY = 1;
    // 5. Image size.
    FImage_Width = std::max(bitmap ? bitmap->Width() : FImage_TextureSizeX, 1);
    FImage_Height = std::max(bitmap ? bitmap->Height() : FImage_TextureSizeY, 1);
}

// Sizes the mesh for the whole tile grid before a triangle exists. It needs the tile counts from
// loadTextureSizes and ends by releasing the last load's content, so textures must not be created
// before it.
void TQMX_D3D_Image::loadMeshCounts(const TQMX_D3D_ImageValues& V) {
    // Fewer than one sub-quad per tile counts as one.
    const int32_t NX = std::max(V.NumSubQuadersPerTextureX, 1), NY = std::max(V.NumSubQuadersPerTextureY, 1);
    const TQMX_ImageMeshCounts c = QMX_ImageMeshCounts(NX, NY, FImage_NumTexturesX, FImage_NumTexturesY);
    FImage_NumTrianglesX = c.NumTrianglesX;
    FImage_NumTrianglesY = c.NumTrianglesY;
    FImage_TriangleListCount = c.TriangleListCount;
    FImage_VertexListCount = c.VertexListCount;
    FImage_ModelVertexListSize = c.ModelVertexListSize;
    // The limit is 67108864 vertices. It is checked before the triangle array is resized, so an
    // excessive number of sub-quads fails the load instead of asking for that much memory.
    if (FImage_VertexListCount > 64 * 1024 * 1024) {
        RendererLogOrHintText(QStringLiteral("TQMX_D3D_Image.LoadObject(Address[") + FBasicObjectAddressStr +
                                  QStringLiteral("]) error: NewVertexListCount(=") +
                                  QString::number(FImage_VertexListCount) + QStringLiteral(") too big -> Reduce"),
                              true, false);
        throw std::runtime_error("vertex list too big");
    }
    // The array gets its final size here and loadLevel0 fills it from the front. The count is
    // compared again at the end of that method, so the two calculations have to agree.
    FMesh.Resize(FImage_TriangleListCount);
    FMesh.NumTrianglesX = FImage_NumTrianglesX;
    FMesh.NumTrianglesY = FImage_NumTrianglesY;
    // The textures of the last load that are not needed any more go.
    loadReleaseContent();
}

void TQMX_D3D_Image::loadReleaseContent() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    // The player stops drawing before its texture goes.
    stopVideoPlayers();
    // The levels' render-target views go with their textures.
    releaseLevelRendertargets(-1);
    for (auto& t : FImage_Textures) {
        // Entries can be null: loadLevel0 sizes the array for all tiles first and fills it one by
        // one, so a load stopped halfway leaves empty places.
        if (!t) continue;
        if (R && t->Texture12) R->ReleaseAndNil_Interface(t->Texture12);
        t.reset();
    }
    FImage_Textures.clear();
    FTilesOpaque = false;
    releaseMaskTextures();
    FObjectTriangleListVertexBuffer.SetToNil();
    FObjectTriangleListVertexBuffer_NumVertices = 0;
    if (R) R->ReleaseAndNil_Interface(FTileViewHeap);
    FTileViewHeap.reset();
    // These descriptor ranges belong to the mip chains that makeBitmapTexture made. The textures
    // were given plain pointers to them, so the ranges go after the tiles and masks have been
    // released.
    FBitmapMipViews.clear();
    FTilesInShaderState = false;
}

// Cuts the prepared bitmap into tiles, records their upload on one copy list and adds each tile's
// triangles to the mesh in the same pass, so tile n and its triangles match. True means that the
// full number of tiles and triangles was made. Aborted is set for outdated values, a lost renderer
// or image data that cannot be provided.
bool TQMX_D3D_Image::loadLevel0(TQMX_D3D_ImageValues& V, bool& Aborted) {
    if (loadIsVideo(V)) return loadVideoLevel0(V, Aborted);
    if (loadIsRendertarget(V)) return loadRendertargetLevel0(V, Aborted);
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    TQMX_Bitmap* bitmap = V.Image[0];
    TGpuDevice* device = R->D3D12_Device().get();
    if (!bitmap || !device) return false;
    // The bitmap's data for the transfer; one that cannot be provided aborts.
    const TQMX_BitmapAccess bitmapAccess(*bitmap, true);
    if (!bitmapAccess) {
        Aborted = true;
        // Marks the failure as one of the picture, which gives it a retry pause in LoadObject. A
        // depth image that cannot be accessed aborts below without this mark.
        FLoadFailedOnPicture = true;
        return false;
    }
    // Depth image.
    TQMX_Bitmap* depth = V.ZImage;
    TQMX_BitmapAccess depthAccess;
    if (depth) {
        depthAccess = TQMX_BitmapAccess(*depth, false);
        if (!depthAccess) {
            Aborted = true;
            return false;
        }
    }
    double SX = 1, SY = 1;
    loadMeshScale(V, SX, SY);
    // The tiles: a shader-visible view per tile.
    const int32_t count = std::max(FImage_TexturesCount, 1);
    TGpuDescriptorHeapDesc heap;
    heap.Type = TGpuDescriptorHeapType::CbvSrvUav;
    // One heap serves all tiles, with a fixed number of views for each. writeTileViews fills the
    // part of tile n, so n must stay below count.
    heap.NumDescriptors = uint32_t(count) * QMX_ImageObjectViewsPerTile;
    heap.Flags = GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    DXCheckResult(device->CreateDescriptorHeap(heap, FTileViewHeap), false, true,
                  FBasicObjectName + QStringLiteral(".TileViews.CreateDescriptorHeap()"));
    FTileViewIncrement = device->GetDescriptorHandleIncrementSize(TGpuDescriptorHeapType::CbvSrvUav);
    const int32_t NX = std::max(V.NumSubQuadersPerTextureX, 1), NY = std::max(V.NumSubQuadersPerTextureY, 1);
    const int32_t B = FImage_TileBorder;
    const int32_t texW = FImage_TextureSizeX, texH = FImage_TextureSizeY;
    const int32_t usedW = std::max(FImage_TextureUsedSizeX, 1), usedH = std::max(FImage_TextureUsedSizeY, 1);
    TQMX_ImageMeshContext C;
    C.W = FImage_Width;
    C.H = FImage_Height;
    // Half the border in texture coordinates, where the visible part of a tile begins. With B = 2
    // and a texture 512 wide this is 1 / 512, one texel.
    C.BU = double(B) / 2 / texW;
    C.BV = double(B) / 2 / texH;
    C.SX = SX;
    C.SY = SY;
    C.Appearance = V.Appearance;
    if (depth) {
        // Converts image pixels to depth pixels; the 2 takes off the depth image's one-pixel
        // border on both sides. A depth image 502 wide in total under an image 1000 wide gives
        // 0.5.
        C.ZSX = double(depth->TotalWidth() - 2) / FImage_Width;
        C.ZSY = double(depth->TotalHeight() - 2) / FImage_Height;
        C.DepthPixel = [depth](int32_t X, int32_t Y) { return depth->ImagePixelColorAt(X, Y); };
    }
    FMesh.T = 0;
    FImage_Textures.resize(size_t(count));
    TQMX_D3D12_Renderer_CommandManager* copy = R->D3D12_CommandManager_LoaderThread_Copy();
    if (!copy) throw std::runtime_error("no loader copy list");
    DXCheckResult(R->D3D12_CommandManager_EnterBeginRecording(copy, false), false, true,
                  FBasicObjectName + QStringLiteral(".LoaderCopy.BeginRecording()"));
    bool recording = true;
    // Closes the copy list on an early return or an exception, so the loader's list is not left
    // open for the next load.
    const auto endRecording = qScopeGuard([&] {
        if (recording) R->D3D12_CommandManager_EndExecuteAndLeave(copy, true);
    });
    int32_t n = 0;
    // The steps are the used size, not the texture size, so neighbouring tiles overlap by the
    // border. The check against count keeps n inside FImage_Textures and the view heap.
    for (int32_t y = 0; y < FImage_Height && n < count; y += usedH) {
        for (int32_t x = 0; x < FImage_Width && n < count; x += usedW) {
            // New values or a renderer re-initialisation stop the tiles.
            if (!R->RendererInitialized() || loadOutdated()) {
                Aborted = true;
                return false;
            }
            if (FLoadStepHook) FLoadStepHook("TileUpload");
            // Tiles at the right and bottom edge hold what is left. For 1000 x 600 with a used
            // size of 510 the second column is 490 wide and the second row 90 high. The texture
            // itself keeps its full size.
            const int32_t tileW = std::min(usedW, FImage_Width - x), tileH = std::min(usedH, FImage_Height - y);
            std::unique_ptr<TQMX_Renderer_Texture> tile =
                makeBitmapTexture(QStringLiteral(".T[0:") + QString::number(n) + u']',
                                  DXGI_FORMAT(bitmap->Properties().Format), texW, texH, V.ImageMipmapCount[0], copy);
            // The tile's texel B / 2 is image pixel (x, y); the prepared
            // bitmap's border is its pixel 0.
            TQMX_Renderer_Surface surface;
            tile->GetSurfaceLevel(0, surface);
            // Source pixel 0 is the bitmap's border, so image pixel x lies at source pixel x + 1.
            // For x = 510 and B = 2 the copy starts at source 510, which is image pixel 509: texel
            // 0 repeats the neighbour's last pixel and texel 1 is pixel 510. Without a border the
            // copy starts at x + 1 and leaves the bitmap's border out.
            const int32_t sx = std::max(x + 1 - B / 2, 0), sy = std::max(y + 1 - B / 2, 0);
            if (!R->TransferSurfaceRegion(&surface, bitmap->TransferSource(), sx, sy, -1, 0, 0, true))
                DXCheckResult(E_FAIL, false, true, FBasicObjectName + QStringLiteral(".TransferSurfaceData() FAILED"));
            FImage_Textures[size_t(n)] = std::move(tile);
            writeTileViews(n);
            // The tile's mesh.
            C.X0 = x;
            C.Y0 = y;
            // The sub-quad size is in image pixels, its texture step a fraction of the whole
            // texture. An edge tile 490 wide in a 512 texture with NX = 2 has SW = 245 and DU =
            // 490 / 512 / 2, about 0.479, so the mesh does not reach into the unfilled part.
            C.SW = double(tileW) / NX;
            C.SH = double(tileH) / NY;
            C.DU = double(tileW) / texW / NX;
            C.DV = double(tileH) / texH / NY;
            C.L = n;
            for (int32_t row = 0; row < NY; ++row)
                for (int32_t column = 0; column < NX; ++column) FMesh.AddSubQuadTriangles(C, column, row);
            ++n;
        }
    }
    // Cleared before the call, so the scope guard does not end the list a second time, even if the
    // check on this result throws.
    recording = false;
    DXCheckResult(R->D3D12_CommandManager_EndExecuteAndLeave(copy, true), false, true,
                  FBasicObjectName + QStringLiteral(".LoaderCopy.EndExecute()"));
    // The generator reads level 0, so the chains are built after the copy list that fills it has
    // been closed and handed over for execution.
    for (int32_t i = 0; i < n; ++i) buildBitmapMipmaps(*FImage_Textures[size_t(i)]);
    for (bool& b : FNeedsToCalcTextureCoords) b = true;
    FTilesOpaque = n == count && bitmap->ImagePixelsOpaque();
    // A difference in either count means that the loops and the counts worked out earlier
    // disagree; the load then fails instead of drawing a mesh with gaps.
    return n == count && FMesh.T == FImage_TriangleListCount;
}

// Creates an empty texture ready to be copied into on the given list; the caller transfers the
// pixels. A MipLevels value other than 1 asks for a chain, unless the format is block-compressed.
std::unique_ptr<TQMX_Renderer_Texture> TQMX_D3D_Image::makeBitmapTexture(const QString& Name, DXGI_FORMAT Format,
                                                                         int32_t Width, int32_t Height,
                                                                         int32_t MipLevels,
                                                                         TQMX_D3D12_Renderer_CommandManager* Copy) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    // The levels below the first are built by the mip generator, which
    // writes each through a storage view of its own (block-compressed
    // formats have none).
    const bool chain = MipLevels != 1 && !imageLoadIsBlockCompressed(Format);
    auto texture = std::make_unique<TQMX_Renderer_Texture>();
    texture->Prepare();
    const uint32_t W = uint32_t(std::max(Width, 1)), H = uint32_t(std::max(Height, 1));
    // A negative count becomes 0 before MipLevelCount settles the number for this size.
    uint16_t levels = uint16_t(chain ? std::max(MipLevels, 0) : 1);
    TQMX_Renderer_D3D12_DescriptorHeapSlave* views = nullptr;
    if (chain) {
        // The texture's shader view, its storage view and one per level.
        MipLevelCount(levels, W, H);
        auto range = std::make_unique<TQMX_Renderer_D3D12_DescriptorHeapSlave>(
            FBasicObjectName + Name + QStringLiteral(".MipViews"), R->D3D12_DescriptorHeap_CPU_CBV_SRV_UAV_Master());
        // A full chain for 512 x 512 has 10 levels and so takes 12 descriptors.
        DXCheckResult(range->Init(uint32_t(levels) + 2, 0, nullptr), false, true,
                      FBasicObjectName + Name + QStringLiteral(".MipViews.Init()"));
        views = range.get();
        // FBitmapMipViews takes over the range, while views keeps pointing at the same object. The
        // range therefore stays alive after this method, until loadReleaseContent clears the list.
        FBitmapMipViews.push_back(std::move(range));
    }
    TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(TGpuFormat(Format), W, H, 1, levels,
                                                    chain ? GPU_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS : 0);
    // Created in the copy-destination state because the caller records the transfer into level 0
    // next, on the same list.
    DXCheckResult(R->D3D12_CreateOrUpdate_Texture(FBasicObjectName + Name, texture.get(), desc,
                                                  TGpuShaderResourceViewDesc{}, TGpuHeapType::Default, views, nullptr,
                                                  GPU_RESOURCE_STATE_COPY_DEST, Copy, nullptr, 0, 0, false),
                  false, true, FBasicObjectName + QStringLiteral(".CreateObjectTexture()"));
    ++FObjectTextureCountTotal_Created;
    return texture;
}

// Fills the levels below the first on the loader's compute list. Textures with a single level
// return at once, which covers the block-compressed ones.
void TQMX_D3D_Image::buildBitmapMipmaps(TQMX_Renderer_Texture& Texture) {
    if (!Texture.Texture12 || Texture.Texture12->GPUResource_Desc.MipLevels <= 1) return;
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    TQMX_D3D12_Renderer_CommandManager* compute = R->D3D12_CommandManager_LoaderThread_Compute();
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = D3D12_RangeAtFirstUse(dhsGPU_CBV_SRV_UAV_MipmapGenerator);
    const QString what = FBasicObjectName + QStringLiteral(".D3D12_Mipmaps_Generate(") + Texture.DebugName + u')';
    if (!compute || !range) DXCheckResult(E_UNEXPECTED, false, true, what);
    DXCheckResult(R->D3D12_CommandManager_EnterBeginRecording(compute, false), false, true,
                  FBasicObjectName + QStringLiteral(".LoaderCompute.BeginRecording()"));
    // The wait for the generator's technique is bounded: a technique that
    // never becomes ready fails this load (logged) instead of holding the
    // loader.
    const HRESULT hr = R->D3D12_Mipmaps_Generate(Texture, compute, range, true, what, 10000);
    DXCheckResult(R->D3D12_CommandManager_EndExecuteAndLeave(compute, true), false, true,
                  FBasicObjectName + QStringLiteral(".LoaderCompute.EndExecute()"));
    // The generator's result is checked after the compute list has been ended, so a failed
    // generation does not leave the list recording.
    DXCheckResult(hr, false, true, what);
}

// Works out how many mesh units one image pixel takes, by fitting the image with aspect A into an
// area of height 1 and width Wd. It needs the image size from loadTextureSizes and changes
// FUsed_AspectRatio where an entry is zero. Without a world aspect ratio the image's own is used,
// and the mesh fills the area exactly.
void TQMX_D3D_Image::loadMeshScale(const TQMX_D3D_ImageValues& V, double& SX, double& SY) {
    // 4. Aspect ratio failsafe and 5. mesh scale.
    for (int l = 0; l < 3; ++l) {
        // A missing ratio at level 0 is taken from the pixels, so 1000 x 500 gives 2. Levels 1 and
        // 2 fall back to 1, with a log line when they have an image.
        if (l == 0 && FUsed_AspectRatio[0] == 0 && FImage_Height > 0)
            FUsed_AspectRatio[0] = float(FImage_Width) / float(FImage_Height);
        if (FUsed_AspectRatio[l] == 0) {
            if (l == 0 || V.Image[size_t(l)])
                RendererLogOrHintText(QStringLiteral("TQMX_D3D_Image.LoadObject(Address[") + FBasicObjectAddressStr +
                                          QStringLiteral("]).Used_AspectRatio[") + QString::number(l) +
                                          QStringLiteral("] ZERO error! (Failsafe: Set to 1)"),
                                      true, false);
            FUsed_AspectRatio[l] = 1;
        }
    }
    const double A = FUsed_AspectRatio[0];
    const double Wd = FUsed_ImageWorldAspectRatio > 0 ? FUsed_ImageWorldAspectRatio : A;
    // The area is wider than the image, so the height fits. With 500 x 500 and Wd = 2 both scales
    // are 1 / 500 and the mesh is 1 x 1; touching from outside divides by 1 / 2 and makes it 2 x
    // 2, covering the full width.
    if (Wd > A) {
        SX = A / FImage_Width;
        SY = 1.0 / FImage_Height;
        if (V.ImageTouchFromOutside) SX /= A / Wd, SY /= A / Wd;
    } else {
        // The area is narrower or equal, so the width fits. With 1000 x 500 and Wd = 1 both scales
        // are 1 / 1000 and the mesh is 1 x 0.5; touching from outside multiplies by 2 and makes it
        // 2 x 1, covering the full height.
        SX = Wd / FImage_Width;
        SY = Wd / (double(FImage_Height) * A);
        if (V.ImageTouchFromOutside) SX *= A / Wd, SY *= A / Wd;
    }
}

// Uploads the finished triangles of FMesh and measures their bounding box. It can be called again
// after the vertices have changed: the buffers are made anew when the vertex count differs or one
// of them is missing, otherwise the vertices are just rewritten.
bool TQMX_D3D_Image::loadVertexBuffer() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    if (!R || !R->D3D12_Device()) return false;
    const uint64_t vertices = uint64_t(FMesh.Triangles.size()) * 3;
    const uint64_t size = vertices * sizeof(TQMX_3DMesh_Vertex_NTB);
    if (vertices == 0) return false;
    // The buffer calls take 32-bit sizes, so the size is worked out in 64 bits and checked before
    // the casts. An index has 4 bytes, less than a vertex, so the index buffer's size fits as
    // well.
    if (size > uint64_t(INT32_MAX)) {
        RendererLogOrHintText(QStringLiteral("TQMX_D3D_Image.LoadObject(Address[") + QString::number(FAddress) +
                                  QStringLiteral("]) error: NewVertexListCount(=") + QString::number(vertices) +
                                  QStringLiteral(") too big -> Reduce"),
                              true, false);
        return false;
    }
    TQMX_Renderer_IndexBuffer& indexes = FObjectTriangleListVertexBuffer.IndexBuffer;
    TQMX_Renderer_VertexBuffer& vertexes = FObjectTriangleListVertexBuffer.VertexBuffer;
    // The buffers' shader views (for ray-traced passes) go into the object's
    // range of 8.
    TQMX_Renderer_D3D12_DescriptorHeapSlave* views = FD3D12Obj_DescriptorHeaps[dhsCPU_SRV_UAV_VertexIndex].get();
    // The indexes only change with the vertex count.
    FMeshBoundsKnown = false;
    if (FObjectTriangleListVertexBuffer_NumVertices != int32_t(vertices) || indexes.IsNil() || vertexes.IsNil()) {
        FObjectTriangleListVertexBuffer.SetToNil();
        // The stored count goes to 0 before the rebuild, so if a step below fails the next call
        // does not take the half-made buffers for complete ones.
        FObjectTriangleListVertexBuffer_NumVertices = 0;
        if (!views || Failed(views->Init(8, 0, nullptr))) {
            RendererHintText(FBasicObjectName +
                             QStringLiteral(".FD3D12Obj_DescriptorHeap_CPU_SRV_UAV_VertexIndex.Init() failed"));
            return false;
        }
        std::vector<uint32_t> order(static_cast<size_t>(vertices));
        // The triangles share no vertices, so the indexes simply count up: triangle 2 uses 6, 7
        // and 8. That is why they do not depend on the positions.
        for (uint32_t i = 0; i < uint32_t(vertices); ++i) order[i] = i;
        if (Failed(R->D3D12_CreateOrUpdate_IndexBuffer(
                FBasicObjectName + QStringLiteral("[ObjectTriangleListIndexBuffer]"), &indexes, int32_t(vertices * 4),
                order.data(), GPU_RESOURCE_STATE_INDEX_BUFFER, nullptr, views, true)))
            return false;
    }
    if (Failed(R->D3D12_CreateOrUpdate_VertexBuffer_WaitFor(
            FBasicObjectName + QStringLiteral("[ObjectTriangleListVertexBuffer]"), &vertexes, int32_t(size),
            int32_t(sizeof(TQMX_3DMesh_Vertex_NTB)), FMesh.Triangles.data(),
            GPU_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER, nullptr, false, views, true, 0, true)))
        return false;
    FObjectTriangleListVertexBuffer_NumVertices = int32_t(vertices);
    FMeshBoundsKnown = true;
    // The box starts inside out, so the first finite vertex sets both ends.
    for (int a = 0; a < 3; ++a) {
        FMeshBoundsMin[a] = std::numeric_limits<float>::infinity();
        FMeshBoundsMax[a] = -std::numeric_limits<float>::infinity();
    }
    for (const TQMX_Image_Triangle& triangle : FMesh.Triangles)
        for (const TQMX_3DMesh_Vertex_NTB& v : triangle) {
            const float p[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a) {
                // A position that is not a number leaves the box unknown.
                if (!std::isfinite(p[a])) FMeshBoundsKnown = false;
                FMeshBoundsMin[a] = std::min(FMeshBoundsMin[a], p[a]);
                FMeshBoundsMax[a] = std::max(FMeshBoundsMax[a], p[a]);
            }
        }
    // Ray-traced passes build their bottom level again.
    FDXR_MeshWrites.fetch_add(1);
    return true;
}
