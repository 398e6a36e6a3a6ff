// The image object's mask levels (1 and 2, drawn over level 0's picture)
// and its shader masks (textures its technique's shaders may read): each
// from a prepared bitmap (its 1-pixel border left out) or a file loaded
// directly. A bitmap that cannot be provided aborts the load; the aborted
// flag of a load only ever goes from clear to set.
#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_core/QMX_D3D_Renderer_Log.h"
#include "renderer_core/QMX_TexImage.h"
#include "scene/QMX_Bitmap_Class.h"
#include "scene/QMX_D3D_Image.h"
#include "scene/QMX_D3D_Image_DrawKit.h"

#include <QScopeGuard>

#include <algorithm>
#include <stdexcept>

using namespace zelgpu;

// A file named in Direct takes precedence over Bitmap. If it fails to load, the failure is logged
// and null is returned, without falling back to Bitmap and without touching Aborted. Null can thus
// mean no device, no source, a failed file or a bitmap that could not be provided, and only the
// last of these sets Aborted. The bitmap path can also throw, for example when there is no loader
// copy list, so null is not the only way a load ends early.
std::unique_ptr<TQMX_Renderer_Texture> TQMX_D3D_Image::loadMaskTexture(TQMX_Bitmap* Bitmap, const QString& Direct,
                                                                       const QString& Name, int32_t MipLevels,
                                                                       bool& Aborted) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    TGpuDevice* device = R ? R->D3D12_Device().get() : nullptr;
    if (!device) return nullptr;
    if (!Direct.isEmpty()) {
        auto texture = std::make_unique<TQMX_Renderer_Texture>();
        try {
            TQMX_TexImage image(Direct);
            // Texture12 is part of the success test because loadMaskLevels and loadShaderMasks
            // dereference it on any non-null result without testing it again.
            if (image.Load() >= 0 && image.ReadToD3DTexture(*R, *texture, nullptr, 1) >= 0 && texture->Texture12) {
                ++FObjectTextureCountTotal_Created;
                return texture;
            }
            RendererLogOrHintText(FBasicObjectName + Name + QStringLiteral(": the image [") + Direct +
                                      QStringLiteral("] could not be loaded"),
                                  true, false);
        } catch (const std::exception& e) {
            RendererHintText(QStringLiteral("TQMX_D3D_Image.LoadObject(Address[") + FBasicObjectAddressStr +
                             QStringLiteral("]).TQMX_TexImage@") + Name + QStringLiteral(" exception: ") +
                             QString::fromUtf8(e.what()));
        }
        // A read that failed part way may have left a resource behind. It goes back through the
        // renderer here, before the holder is destroyed on return.
        if (texture->Texture12) R->ReleaseAndNil_Interface(texture->Texture12);
        return nullptr;
    }
    if (!Bitmap) return nullptr;
    // Held until the function returns, so it spans the reads of the bitmap's size, format and
    // transfer source below.
    const TQMX_BitmapAccess access(*Bitmap, true);
    if (!access) {
        // Only ever set here: a later source that can be provided does not
        // make this one's failure go away.
        Aborted = true;
        return nullptr;
    }
    // The bitmap's picture; its border is the first row and column of its data.
    const int32_t width = std::max(Bitmap->Width(), 1), height = std::max(Bitmap->Height(), 1);
    TQMX_D3D12_Renderer_CommandManager* copy = R->D3D12_CommandManager_LoaderThread_Copy();
    if (!copy) throw std::runtime_error("no loader copy list");
    DXCheckResult(R->D3D12_CommandManager_EnterBeginRecording(copy, false), false, true,
                  FBasicObjectName + QStringLiteral(".LoaderCopy.BeginRecording()"));
    bool recording = true;
    // Ends the recording if an exception leaves the function before the regular end below, so that
    // the loader's copy list is not left open for the next load.
    const auto endRecording = qScopeGuard([&] {
        if (recording) R->D3D12_CommandManager_EndExecuteAndLeave(copy, true);
    });
    std::unique_ptr<TQMX_Renderer_Texture> texture =
        makeBitmapTexture(Name, DXGI_FORMAT(Bitmap->Properties().Format), width, height, MipLevels, copy);
    TQMX_Renderer_Surface surface;
    texture->GetSurfaceLevel(0, surface);
    // Only level 0 is filled from the bitmap. The source starts at column 1 and row 1, which skips
    // the border, and lands at 0, 0 of the texture.
    if (!R->TransferSurfaceRegion(&surface, Bitmap->TransferSource(), 1, 1, -1, 0, 0, true))
        DXCheckResult(E_FAIL, false, true, FBasicObjectName + QStringLiteral(".TransferSurfaceData() FAILED"));
    // Cleared before the regular end, not after it: if the check of that call throws, the guard
    // would otherwise end the same recording a second time.
    recording = false;
    DXCheckResult(R->D3D12_CommandManager_EndExecuteAndLeave(copy, true), false, true,
                  FBasicObjectName + QStringLiteral(".LoaderCopy.EndExecute()"));
    buildBitmapMipmaps(*texture);
    return texture;
}

// Gives every mask and shader mask texture back through the renderer before its holder is dropped.
// The two mask levels are fixed slots that stay and become null, while the shader mask lists
// shrink to empty. The pending video textures are dropped too, because they refer to resources of
// the masks released here.
void TQMX_D3D_Image::releaseMaskTextures() {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    const auto release = [R](std::unique_ptr<TQMX_Renderer_Texture>& T) {
        if (T && R && T->Texture12) R->ReleaseAndNil_Interface(T->Texture12);
        T.reset();
    };
    for (auto& mask : FMaskTexture) release(mask);
    for (auto& mask : FShaderMask_Texture) release(mask);
    FShaderMask_Texture.clear();
    FShaderMask_Surface_Cleared.clear();
    FPendingVideoTextures.clear();
    FNumTextures = 0;
}

// Replaces the textures of levels 1 and 2 one after the other. Arrays indexed by level use l,
// arrays that hold masks only use l - 1. A level's source is chosen in the order video, render
// target, then file or bitmap, and only the last kind can set Aborted.
void TQMX_D3D_Image::loadMaskLevels(TQMX_D3D_ImageValues& V, bool& Aborted) {
    for (int l = 1; l <= 2; ++l) {
        std::unique_ptr<TQMX_Renderer_Texture>& mask = FMaskTexture[size_t(l - 1)];
        // The old target and texture go before the Aborted test, so an aborted load still releases
        // what both levels held and leaves them empty, not showing the previous picture.
        releaseLevelRendertargets(l);
        if (mask && mask->Texture12 && FAssigned_Renderer) FAssigned_Renderer->ReleaseAndNil_Interface(mask->Texture12);
        mask.reset();
        // A level after a failed one is not loaded.
        if (Aborted) continue;
        // A render-target mask is a texture of its own size that the passes
        // draw into; a video mask one the object's player draws into.
        const QString name = QStringLiteral(".MT[0:") + QString::number(l) + u']';
        if (V.VideoPlayback[size_t(l)]) {
            // Video without a media object has nothing to draw into the texture, so the level
            // stays empty.
            if (!V.StreamingMediaDataObject_PTR) continue;
            TQMX_Renderer_SurfaceDesc& desc = FMaskTextureDesc[l];
            int32_t side = V.ImageTextureSize_Square[size_t(l)];
            PrepareTextureSurfaceDesc(desc, side, V.ImageMipmapCount[size_t(l)], FUsed_NumMipMaps[l],
                                      V.TextureFormat[size_t(l)], true);
            FUsed_NumMipMaps[l] = V.ImageMipmapCount[size_t(l)];
            // The first two arguments name the place to write back to: a level with -1 here, or 0
            // and the mask's index for a shader mask in loadShaderMasks.
            writeBackTextureSquare(l, -1, V.ImageTextureSize_Square[size_t(l)], side);
            int32_t w = 1, h = 1;
            maskTargetSize(V, side, V.ImageTextureSizeX[size_t(l)], V.ImageTextureSizeY[size_t(l)],
                           V.MaskRenderTargetHasImageTexSize[size_t(l - 1)], false, true, w, h);
            // The description is prepared from the square size first. The final width and height
            // are only known after maskTargetSize, so they overwrite it here.
            desc.SetWidth(uint32_t(w));
            desc.SetHeight(uint32_t(h));
            mask = makeVideoTexture(w, h, name);
            if (mask) FPendingVideoTextures.push_back(mask->Texture12->GPUResource);
        } else if (V.RenderTarget[size_t(l)]) {
            mask = loadMaskRendertarget(V, l);
            // A mask texture without its render target could not be drawn into, so it is dropped
            // and the level counts as having no mask. The second eye's target is only attempted
            // once the first exists, and its result does not affect the mask.
            if (mask && !createLevelRendertarget(V, l)) mask.reset();
            if (mask) createLevelRendertargetEye1(V, l);
        } else {
            mask = loadMaskTexture(V.Image[size_t(l)], V.ImageDirect[size_t(l)], name, V.ImageMipmapCount[size_t(l)],
                                   Aborted);
        }
        if (!mask) continue;
        const TGpuResourceDesc& d = mask->Texture12->GPUResource_Desc;
        // An aspect ratio that is already set wins; only 0 is filled in from the texture, so 512
        // by 256 gives 2.0. The height test avoids a division by zero.
        if (FUsed_AspectRatio[l] == 0 && d.Height > 0) FUsed_AspectRatio[l] = float(d.Width) / float(d.Height);
        FNeedsToCalcTextureCoords[l] = true;
    }
}

// Rebuilds all shader masks from V. Slot k of the texture, cleared flag and description lists
// belongs to V.ShaderMasks[k], and a mask that has no texture keeps a null slot so that the
// indexes stay aligned. A bitmap that fails sets Aborted but does not end the loop: the masks
// after it are still loaded.
void TQMX_D3D_Image::loadShaderMasks(TQMX_D3D_ImageValues& V, bool& Aborted) {
    TQMX_D3D_Renderer* R = FAssigned_Renderer;
    for (auto& mask : FShaderMask_Texture)
        if (mask && R && mask->Texture12) R->ReleaseAndNil_Interface(mask->Texture12);
    const size_t M = V.ShaderMasks.size();
    FShaderMask_Texture.clear();
    FShaderMask_Texture.resize(M);
    // True means nothing is waiting to be cleared. Only a render target created below turns its
    // flag to false.
    FShaderMask_Surface_Cleared.assign(M, true);
    FShaderMask_SurfaceDesc.resize(M);
    // With shader masks the three level slots are counted even when levels 1 or 2 are empty, so
    // two shader masks give 5. Without them the highest level in use decides, and a mask at level
    // 2 alone gives 3. The count reads the mask levels, so these must already be loaded.
    FNumTextures = M > 0 ? int32_t(M) + 3 : MaskTexture(2) ? 3 : MaskTexture(1) ? 2 : FImage_TexturesCount > 0 ? 1 : 0;
    for (size_t k = 0; k < M; ++k) {
        TQMX_ShaderMaskData& data = V.ShaderMasks[k];
        const QString name = QStringLiteral(".SMT[0:") + QString::number(k) + u']';
        // A render target (cleared before the object's first draw) or a
        // video texture of the mask's size; else its bitmap or file.
        const bool video = data.VideoPlayback && V.StreamingMediaDataObject_PTR;
        // If a mask is marked both as render target and as video, video wins as long as there is a
        // media object; without one it becomes a plain render target.
        if (data.RenderTarget || video) {
            TQMX_Renderer_SurfaceDesc& desc = FShaderMask_SurfaceDesc[k];
            int32_t side = data.ImageTextureSize_Square;
            PrepareTextureSurfaceDesc(desc, side, data.ImageMipmapCount, 1, data.Format, true);
            writeBackTextureSquare(0, int(k), data.ImageTextureSize_Square, side);
            int32_t w = 1, h = 1;
            maskTargetSize(V, side, data.ImageTextureSizeX, data.ImageTextureSizeY, false, true, video, w, h);
            // Only render targets are capped; a video texture keeps the size that maskTargetSize
            // returned.
            if (!video) capTargetSize(w, h, name);
            desc.SetWidth(uint32_t(w));
            desc.SetHeight(uint32_t(h));
            if (video) {
                FShaderMask_Texture[k] = makeVideoTexture(w, h, name);
                if (FShaderMask_Texture[k])
                    FPendingVideoTextures.push_back(FShaderMask_Texture[k]->Texture12->GPUResource);
            } else {
                // One mip level: nothing builds a chain of a shader mask.
                FShaderMask_Texture[k] = makeTargetTexture(data.Format, 1, w, h, name);
                // A new target has undefined content and must be cleared before use. If its
                // creation failed there is nothing to clear, and the flag stays true.
                FShaderMask_Surface_Cleared[k] = !FShaderMask_Texture[k];
            }
            continue;
        }
        // Reached only by a video mask that has no media object and is no render target; its
        // bitmap or file is not used instead.
        if (data.VideoPlayback) continue;
        FShaderMask_Texture[k] = loadMaskTexture(data.Image, data.ImageDirect, name, data.ImageMipmapCount, Aborted);
        const TQMX_Renderer_Texture* t = FShaderMask_Texture[k].get();
        if (t && data.ImageAspectRatio == 0 && t->Texture12->GPUResource_Desc.Height > 0) {
            data.ImageAspectRatio =
                float(t->Texture12->GPUResource_Desc.Width) / float(t->Texture12->GPUResource_Desc.Height);
            // Into the next values as well while they hold the same 0, so
            // that the written-back record does not count as new values.
            std::lock_guard<std::recursive_mutex> guard(FValues_CS);
            if (k < FAssigned_Values.ShaderMasks.size())
                FAssigned_Values.ShaderMasks[k].ImageAspectRatio = data.ImageAspectRatio;
            // The next values may already describe another picture, so the ratio is copied only if
            // image and file are still the ones just loaded and no ratio has been set there.
            if (k < FNext_Values.ShaderMasks.size() && FNext_Values.ShaderMasks[k].ImageAspectRatio == 0 &&
                FNext_Values.ShaderMasks[k].Image == data.Image &&
                FNext_Values.ShaderMasks[k].ImageDirect == data.ImageDirect)
                FNext_Values.ShaderMasks[k].ImageAspectRatio = data.ImageAspectRatio;
        }
    }
}

// Fills tile N's block of the view heap: the tile's picture first, then mask levels 1 and 2.
// Blocks are QMX_ImageObjectViewsPerTile views apart, so the view of level l stands at N times
// that number plus l. borrowedTexturesViews overwrites single views using the same layout and
// calls this method to restore them.
void TQMX_D3D_Image::writeTileViews(int32_t N) {
    TGpuDevice* device = FAssigned_Renderer ? FAssigned_Renderer->D3D12_Device().get() : nullptr;
    if (!device || !FTileViewHeap || N < 0 || size_t(N) >= FImage_Textures.size() || !FImage_Textures[size_t(N)])
        return;
    // A level read from its motion-blur accumulation shows that.
    TQMX_Renderer_Texture* used = N == 0 ? UsedLevelTexture(0) : FImage_Textures[size_t(N)].get();
    TGpuResource* tile = used->Texture12->GPUResource.get();
    TGpuCpuDescriptorHandle view = FTileViewHeap->GetCPUDescriptorHandleForHeapStart();
    view.ptr += size_t(N) * QMX_ImageObjectViewsPerTile * FTileViewIncrement;
    device->CreateShaderResourceView(tile, nullptr, view);
    for (int l = 1; l <= 2; ++l) {
        view.ptr += FTileViewIncrement;
        TQMX_Renderer_Texture* mask = UsedLevelTexture(l);
        // A missing mask gets the tile's own picture, so that none of the three views is left
        // undefined.
        device->CreateShaderResourceView(mask ? mask->Texture12->GPUResource.get() : tile, nullptr, view);
    }
}

// Stores plain pointers and takes no ownership. They are read later by borrowedTexturesViews,
// which copies them under the same lock. A null entry means that the level borrows nothing.
void TQMX_D3D_Image::SetBorrowedTextureSources(const std::array<TQMX_D3D_Image*, 3>& Source,
                                               const std::array<int32_t, 3>& SourceLevel) {
    std::lock_guard<std::mutex> guard(FBorrowed_CS);
    FBorrowedSource = Source;
    FBorrowedSourceLevel = SourceLevel;
}

// Reports what the assigned values ask to borrow, as numbers and not as objects. It locks the
// values, whereas the pointers set above have a lock of their own.
void TQMX_D3D_Image::BorrowedTextures(std::array<int32_t, 3>& Offset, std::array<int32_t, 3>& Level) {
    std::lock_guard<std::recursive_mutex> guard(FValues_CS);
    for (size_t l = 0; l < 3; ++l) {
        Offset[l] = FAssigned_Values.TextureFromAnotherObject_Address[l];
        Level[l] = FAssigned_Values.TextureFromAnotherObject_TextureLevel[l];
    }
}

// With Apply, points the views of each borrowing level at the other object's texture and reports
// which levels succeeded. Without it, puts the object's own views back and returns all false. A
// level whose source is not ready is skipped, so its views stay as they were.
std::array<bool, 3> TQMX_D3D_Image::borrowedTexturesViews(TQMX_D3D_Renderer& R, bool Apply) {
    std::array<bool, 3> borrowed{};
    std::array<TQMX_D3D_Image*, 3> source;
    std::array<int32_t, 3> level;
    {
        // Copied out so that the lock is not held while other objects are accessed and views are
        // written.
        std::lock_guard<std::mutex> guard(FBorrowed_CS);
        source = FBorrowedSource;
        level = FBorrowedSourceLevel;
    }
    TGpuDevice* device = R.D3D12_Device().get();
    if (!device) return borrowed;
    TQMX_Renderer_D3D12_DescriptorHeapSlave* range = DescriptorHeap(dhsGPU_CBV_SRV_UAV);
    const int32_t base = R.D3D12_RootSignature_Objects_Graphics_Offset_SRV_Textures();
    TQMX_D3D12_Renderer_CommandList* list =
        R.D3D12_CommandManager_Graphics() ? R.D3D12_CommandManager_Graphics()->Renderer_CommandList() : nullptr;
    for (int l = 0; l < 3; ++l) {
        TQMX_D3D_Image* other = source[size_t(l)];
        if (!other || other == this) continue;
        // Where the level's view stands in the technique's texture table.
        const int32_t at = l == 0 ? TextureTableIndexOfTile(0) : FTextureTable_Mask[l - 1];
        if (!Apply) {
            // Rewrites whole tile blocks, masks included, since the borrowed texture was written
            // into every tile's view of this level.
            for (size_t n = 0; n < FImage_Textures.size(); ++n) writeTileViews(int32_t(n));
            TQMX_Renderer_Texture* own = UsedLevelTexture(l);
            // A negative position means that the technique's table has no place for this level.
            if (range && !range->IsNil() && at >= 0) {
                if (own && own->Texture12 && own->Texture12->GPUResource)
                    device->CreateShaderResourceView(own->Texture12->GPUResource.get(), nullptr,
                                                     range->DescriptorHandle(base + at));
                else
                    range->CopyDescriptorHandle(uint32_t(base + at), &R.D3D12_NULL_SRVDescriptorHandle12_Tex2D(), true);
            }
            continue;
        }
        // The other object as it is now: loaded, not busy with a load, and
        // holding a texture at that level.
        if (!other->FObjectLoaded.load()) continue;
        // Kept to the end of this pass of the loop, so it covers the state change and the view
        // writes on the other object's texture. The loaded flag is read again below because it may
        // have changed between the first test and gaining access.
        const TQMX_ObjectReadAccess access(*other, 0);
        if (!access) continue;
        TQMX_Renderer_Texture* texture =
            other->FObjectLoaded.load() ? other->UsedLevelTexture(level[size_t(l)]) : nullptr;
        TGpuResource* resource = texture && texture->Texture12 ? texture->Texture12->GPUResource.get() : nullptr;
        if (resource) {
            // The texture can still be in another state, for example after being drawn into, and
            // must be readable by the pixel shader before this object samples it. Without a
            // graphics list no transition is recorded.
            if (list && texture->Texture12->GPUResource_State != GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE)
                R.D3D12_ResourceBarrier(list, texture->Texture12.get(), texture->Texture12->GPUResource_State,
                                        GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
            if (FTileViewHeap)
                for (size_t n = 0; n < FImage_Textures.size(); ++n) {
                    TGpuCpuDescriptorHandle view = FTileViewHeap->GetCPUDescriptorHandleForHeapStart();
                    // Tile 2 with level 1 gives view 2 * QMX_ImageObjectViewsPerTile + 1, the
                    // place where writeTileViews puts that mask.
                    view.ptr += (n * QMX_ImageObjectViewsPerTile + size_t(l)) * FTileViewIncrement;
                    device->CreateShaderResourceView(resource, nullptr, view);
                }
            if (range && !range->IsNil() && at >= 0)
                device->CreateShaderResourceView(resource, nullptr, range->DescriptorHandle(base + at));
            borrowed[size_t(l)] = true;
        }
    }
    return borrowed;
}
