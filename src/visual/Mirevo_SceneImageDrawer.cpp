/*
 * Turns prepared pictures into textures and draws each as a quad into the renderer's current back
 * buffer. One call first makes sure the pipeline fits the device and target format, then brings
 * each item's texture and quad up to date and records its pending copy, and only then records the
 * draws. Textures are cached per image document and live until the document's generation, the
 * device or the target format changes, or the caller drops them. A quad depends on placement
 * alone, so moving an object leaves its texture untouched. Replaced GPU objects are handed to the
 * renderer instead of being freed on the spot.
 */
#include "visual/Mirevo_SceneImageDrawer.h"

#include "foundation/Global_Log.h"
#include "platform/gpu/ZelGpu.h"
#include "renderer/core/QMX_D3D_Renderer.h"
#include "renderer/foundation/QMX_Renderer_QuadPipeline.h"
#include "renderer/foundation/shaders/Quad_Textured_PS.spv.h"
#include "visual/Mirevo_ImageFiles.h"
#include "visual/Mirevo_Manager.h"

#include <algorithm>
#include <cstring>

using namespace zelgpu;

// Shrinks one axis and leaves the other at full extent. An image aspect of 2 in a world of aspect
// 1 gives h = 0.5, so the rectangle is -1, 0.5, 1, -0.5; an aspect of 1 in a world of 2 gives w =
// 0.5 instead. If either aspect is zero or negative, the picture fills the whole viewport.
void MirevoImageQuadRect(float ImageAspect, float WorldAspect, float Rect[4]) {
    float w = 1.0f, h = 1.0f;
    if (ImageAspect > 0 && WorldAspect > 0) {
        if (ImageAspect >= WorldAspect)
            h = WorldAspect / ImageAspect;
        else
            w = ImageAspect / WorldAspect;
    }
    Rect[0] = -w;
    Rect[1] = h;
    Rect[2] = w;
    Rect[3] = -h;
}

// The corner order is also the vertex order of the triangle strip that is drawn later, so it must
// not change. A non-positive WorldAspect counts as 1, which keeps the division below valid.
void MirevoImageQuadCorners(float ImageAspect, float WorldAspect, const QMatrix4x4& World, float Corners[8]) {
    float rect[4];
    MirevoImageQuadRect(ImageAspect, WorldAspect, rect);
    const float aspect = WorldAspect > 0 ? WorldAspect : 1.0f;
    // Clip space to world units (the viewport is aspect units wide and one
    // high) and back after the object's matrix.
    const float xs[4] = {rect[0], rect[2], rect[0], rect[2]};
    const float ys[4] = {rect[1], rect[1], rect[3], rect[3]};
    // With the identity matrix both scalings cancel out and the rectangle comes back unchanged.
    // With aspect 2, the right edge at 1 becomes 1 world unit; a shift of 0.5 makes it 1.5, which
    // is 1.5 in clip space again. The mapped z is dropped.
    for (int i = 0; i < 4; ++i) {
        const QVector3D p = World.map(QVector3D(xs[i] * aspect / 2, ys[i] / 2, 0));
        Corners[2 * i] = p.x() * 2 / aspect;
        Corners[2 * i + 1] = p.y() * 2;
    }
}

// Device and Format are the key the pipeline was built for; Draw compares both before using it
// again.
struct TMirevoSceneImageDrawer::TObjects {
    TGpuDevice* Device = nullptr;
    TGpuFormat Format = GPU_FORMAT_UNKNOWN;
    TGpuRootSignaturePtr RootSignature;
    TGpuPipelineStatePtr Pipeline;
};

// Cache entry of one document. Device and Generation tell whether the texture is current,
// WorldAspect and World whether the quad is. An entry without Texture records a picture that could
// not be made.
struct TMirevoSceneImageDrawer::TTexture {
    TGpuDevice* Device = nullptr;
    uint32_t Generation = 0;
    float WorldAspect = 0;
    QMatrix4x4 World;
    TGpuResourcePtr Texture;
    TGpuResourcePtr Upload;
    TGpuResourcePtr Quad;
    TGpuVertexBufferView QuadView{};
    TGpuDescriptorHeapPtr ViewHeap;
    // Must match the state the texture is created in, because the first barrier takes it as its
    // before state.
    TGpuResourceStates State = GPU_RESOURCE_STATE_COPY_DEST;
    bool Uploaded = false;
};

TMirevoSceneImageDrawer::TMirevoSceneImageDrawer() = default;
// Without a renderer the entries are simply destroyed; after an earlier Release with one, nothing
// is left to do here.
TMirevoSceneImageDrawer::~TMirevoSceneImageDrawer() { Release(nullptr); }

namespace {

// The root signature comes first because the pipeline is created against it.
HRESULT makeSceneImagePipeline(TGpuDevice* Device, TGpuFormat Format, TGpuRootSignaturePtr& RootSignature,
                               TGpuPipelineStatePtr& Pipeline) {
    HRESULT hr = CreateQuadRootSignature(Device, RootSignature);
    if (Failed(hr)) return hr;
    return CreateQuadPipeline(Device, RootSignature.get(), Format, QuadShaderCode(QMX_SPV_Quad_Textured_PS), Pipeline);
}

// The parts made for one picture.
struct TMirevoSceneImageDrawer_TextureParts {
    // Collected locally and copied into the cache entry only when all steps succeeded, so a
    // half-made texture never gets there.
    TGpuResourcePtr Texture, Upload;
    TGpuDescriptorHeapPtr ViewHeap;
};

// The texture of Pixels (B, G, R, A) with its upload buffer, quad and view.
HRESULT makeSceneImageTexture(TGpuDevice* Device, const QImage& Pixels, TMirevoSceneImageDrawer_TextureParts& Parts) {
    const uint32_t w = uint32_t(Pixels.width()), h = uint32_t(Pixels.height());
    TGpuHeapProperties local;
    local.Type = TGpuHeapType::Default;
    const TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(GPU_FORMAT_B8G8R8A8_UNORM, w, h, 1, 1, 0);
    HRESULT hr = Device->CreateCommittedResource(local, 0, desc, GPU_RESOURCE_STATE_COPY_DEST, nullptr, Parts.Texture);
    if (Failed(hr)) return hr;
    Parts.Texture->SetName("MirevoSceneImage");
    TGpuPlacedSubresourceFootprint footprint;
    uint64_t total = 0;
    // Asks for the buffer layout of the single mip level; total is the size the upload buffer
    // needs, including any padding between rows.
    Device->GetCopyableFootprints(desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    TGpuHeapProperties upload;
    upload.Type = TGpuHeapType::Upload;
    hr = Device->CreateCommittedResource(upload, 0, TGpuResourceDesc::Buffer(total), GPU_RESOURCE_STATE_GENERIC_READ,
                                         nullptr, Parts.Upload);
    if (Failed(hr)) return hr;
    void* data = nullptr;
    hr = Parts.Upload->Map(0, nullptr, &data);
    // A mapping that reports success but yields no pointer is turned into E_FAIL, so the caller
    // does not take it for a finished texture.
    if (Failed(hr) || !data) return Failed(hr) ? hr : E_FAIL;
    // Copied row by row because the buffer's row pitch may be larger than the w * 4 bytes of
    // picture data. The source must have four bytes per pixel.
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(data) + footprint.Offset + uint64_t(y) * footprint.Footprint.RowPitch,
                    Pixels.constScanLine(int(y)), size_t(w) * 4);
    Parts.Upload->Unmap(0, nullptr);
    TGpuDescriptorHeapDesc heap;
    heap.Type = TGpuDescriptorHeapType::CbvSrvUav;
    heap.NumDescriptors = 1;
    heap.Flags = GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    hr = Device->CreateDescriptorHeap(heap, Parts.ViewHeap);
    if (Failed(hr)) return hr;
    Device->CreateShaderResourceView(Parts.Texture.get(), nullptr,
                                     Parts.ViewHeap->GetCPUDescriptorHandleForHeapStart());
    Parts.Upload->SetName("MirevoSceneImageUpload");
    return S_OK;
}

// The quad of a W x H picture (its one-pixel border left out) placed by World.
HRESULT makeSceneImageQuad(TGpuDevice* Device, uint32_t w, uint32_t h, float WorldAspect, const QMatrix4x4& World,
                           TGpuResourcePtr& Quad, TGpuVertexBufferView& QuadView) {
    float c[8];
    // A 102 x 52 picture has an inner area of 100 x 50 and thus aspect 2. Pictures with a side of
    // two pixels or less have no inner area and use their full size; the max prevents a division
    // by zero.
    const float inner = w > 2 && h > 2 ? float(w - 2) / float(h - 2) : float(w) / float(std::max(1u, h));
    MirevoImageQuadCorners(inner, WorldAspect, World, c);
    // Insets the texture coordinates by one texel on each side: at width 102 they run from 1/102
    // to 101/102, covering the 100 inner columns.
    const float u0 = w > 2 ? 1.0f / float(w) : 0.0f, v0 = h > 2 ? 1.0f / float(h) : 0.0f;
    const float quad[4][5] = {{c[0], c[1], 0, u0, v0},
                              {c[2], c[3], 0, 1 - u0, v0},
                              {c[4], c[5], 0, u0, 1 - v0},
                              {c[6], c[7], 0, 1 - u0, 1 - v0}};
    TGpuHeapProperties upload;
    upload.Type = TGpuHeapType::Upload;
    HRESULT hr = Device->CreateCommittedResource(upload, 0, TGpuResourceDesc::Buffer(sizeof(quad)),
                                                 GPU_RESOURCE_STATE_GENERIC_READ, nullptr, Quad);
    if (Failed(hr)) return hr;
    void* data = nullptr;
    hr = Quad->Map(0, nullptr, &data);
    if (Failed(hr) || !data) return Failed(hr) ? hr : E_FAIL;
    std::memcpy(data, quad, sizeof(quad));
    Quad->Unmap(0, nullptr);
    // Each vertex is five floats, position then texture coordinates: a stride of 20 bytes, 80 in
    // total.
    QuadView = TGpuVertexBufferView{Quad->GetGPUVirtualAddress(), uint32_t(sizeof(quad)), uint32_t(sizeof(quad[0]))};
    return S_OK;
}

// State is the caller's record and is updated as soon as the barrier is recorded, so a repeated
// request for the same state adds nothing to the list.
void sceneImageBarrier(TGpuGraphicsCommandList* List, TGpuResource* Resource, TGpuResourceStates& State,
                       TGpuResourceStates After) {
    if (State == After) return;
    TGpuResourceTransitionBarrier barrier;
    barrier.pResource = Resource;
    barrier.StateBefore = State;
    barrier.StateAfter = After;
    List->ResourceBarrier(1, &barrier);
    State = After;
}

}  // namespace

// The hand-over has to come before the clear, which destroys the holders. With a null Renderer
// only the clearing and resetting take place.
void TMirevoSceneImageDrawer::Release(TQMX_D3D_Renderer* Renderer) {
    for (auto& [image, t] : FTextures) {
        if (!Renderer) continue;
        Renderer->ReleaseAndNil_Interface(t->Texture);
        Renderer->ReleaseAndNil_Interface(t->Upload);
        Renderer->ReleaseAndNil_Interface(t->Quad);
        Renderer->ReleaseAndNil_Interface(t->ViewHeap);
    }
    FTextures.clear();
    if (FObjects && Renderer) {
        Renderer->ReleaseAndNil_Interface(FObjects->Pipeline);
        Renderer->ReleaseAndNil_Interface(FObjects->RootSignature);
    }
    FObjects.reset();
}

// Documents are compared by address and never dereferenced, so entries of documents that no longer
// exist can be dropped here too.
void TMirevoSceneImageDrawer::DropTexturesExcept(TQMX_D3D_Renderer& Renderer, const std::vector<TImageDatei*>& Keep) {
    for (auto it = FTextures.begin(); it != FTextures.end();) {
        if (std::find(Keep.begin(), Keep.end(), it->first) != Keep.end()) {
            ++it;
            continue;
        }
        Renderer.ReleaseAndNil_Interface(it->second->Texture);
        Renderer.ReleaseAndNil_Interface(it->second->Upload);
        Renderer.ReleaseAndNil_Interface(it->second->Quad);
        Renderer.ReleaseAndNil_Interface(it->second->ViewHeap);
        it = FTextures.erase(it);
    }
}

int TMirevoSceneImageDrawer::Draw(TQMX_D3D_Renderer& R, const std::vector<TMirevoSceneImageItem>& Items) {
    TGpuDevice* device = R.FD3D12_Device.get();
    TQMX_D3D12_Renderer_CommandManager* graphics = R.FD3D12_CommandManager_Graphics;
    TQMX_Renderer_Surface* target = R.Actual_Backbuffer;
    if (!device || !graphics || !target || target->IsNil() || !graphics->Renderer_CommandList()) return 0;
    TGpuGraphicsCommandList* list = graphics->Renderer_CommandList()->CommandList.get();
    if (!list) return 0;
    const TGpuFormat format = target->Surface12->GPUResource_Desc.Format;
    // A pipeline is tied to its target format, so a change of format rebuilds it as well. Release
    // also empties the texture cache, so every picture is uploaded again afterwards.
    if (!FObjects || FObjects->Device != device || FObjects->Format != format) {
        Release(&R);
        FObjects = std::make_unique<TObjects>();
        FObjects->Device = device;
        FObjects->Format = format;
        const HRESULT hr = makeSceneImagePipeline(device, format, FObjects->RootSignature, FObjects->Pipeline);
        if (Failed(hr)) {
            ManagerLog(QStringLiteral("Scene images: pipeline not made (") + DXResultToString(hr) +
                       QStringLiteral(")"));
            // Leaves no half-made pipeline behind; the next call tries again.
            FObjects.reset();
            return 0;
        }
    }
    // Textures first: their copies run before the draws.
    std::vector<TTexture*> drawn;
    for (const TMirevoSceneImageItem& item : Items) {
        if (!item.Image) continue;
        std::unique_ptr<TTexture>& t = FTextures[item.Image];
        const uint32_t generation = item.Image->Generation();
        if (!t || t->Device != device || t->Generation != generation) {
            if (t) {
                R.ReleaseAndNil_Interface(t->Texture);
                R.ReleaseAndNil_Interface(t->Upload);
                R.ReleaseAndNil_Interface(t->Quad);
                R.ReleaseAndNil_Interface(t->ViewHeap);
            }
            // A fresh entry also resets State and Uploaded, which makes the new texture go through
            // its copy and barrier.
            t = std::make_unique<TTexture>();
            t->Device = device;
            t->Generation = generation;
            const QImage pixels = item.Image->Pixels();
            // The entry stays with its generation but without a texture, so later calls skip it
            // cheaply until the document reports another generation.
            if (pixels.isNull()) continue;
            TMirevoSceneImageDrawer_TextureParts parts;
            const HRESULT hr = makeSceneImageTexture(device, pixels, parts);
            if (Failed(hr)) {
                ManagerLog(QStringLiteral("Scene images: texture not made (") + DXResultToString(hr) +
                           QStringLiteral(")"));
                continue;
            }
            t->Texture = parts.Texture;
            t->Upload = parts.Upload;
            t->ViewHeap = parts.ViewHeap;
        }
        if (!t->Texture) continue;
        // A moved object gets a new quad; its texture stays.
        if (!t->Quad || t->WorldAspect != item.WorldAspectRatio || t->World != item.World) {
            R.ReleaseAndNil_Interface(t->Quad);
            const TGpuResourceDesc desc = t->Texture->GetDesc();
            const HRESULT hr = makeSceneImageQuad(device, uint32_t(desc.Width), desc.Height, item.WorldAspectRatio,
                                                  item.World, t->Quad, t->QuadView);
            if (Failed(hr)) {
                ManagerLog(QStringLiteral("Scene images: quad not made (") + DXResultToString(hr) +
                           QStringLiteral(")"));
                continue;
            }
            // Recorded only after the quad was made, so a failed attempt does not pass for the new
            // placement.
            t->WorldAspect = item.WorldAspectRatio;
            t->World = item.World;
        }
        if (!t->Uploaded) {
            TGpuTextureCopyLocation dst;
            dst.pResource = t->Texture.get();
            TGpuTextureCopyLocation src;
            src.pResource = t->Upload.get();
            src.Type = TGpuTextureCopyType::PlacedFootprint;
            const TGpuResourceDesc desc = t->Texture->GetDesc();
            // Derived from the same description as when the upload buffer was filled, so both
            // layouts agree.
            device->GetCopyableFootprints(desc, 0, 1, 0, &src.PlacedFootprint, nullptr, nullptr, nullptr);
            list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
            // Has to follow the copy, which needs the copy-destination state, and precede the
            // draw, which samples the texture.
            sceneImageBarrier(list, t->Texture.get(), t->State, GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE);
            // Means recorded, not executed: the upload buffer stays in the entry because the GPU
            // reads it later.
            t->Uploaded = true;
        }
        drawn.push_back(t.get());
    }
    if (drawn.empty()) return 0;
    const TGpuCpuDescriptorHandle rtv = target->RTVDescriptorHandle12;
    // No depth buffer is bound, so overlapping pictures are layered by item order alone. Viewport
    // and scissor are not set here and stay as the caller left them.
    list->OMSetRenderTargets(1, &rtv, false, nullptr);
    for (TTexture* t : drawn) {
        list->SetPipelineState(FObjects->Pipeline.get());
        list->SetGraphicsRootSignature(FObjects->RootSignature.get());
        TQMX_QuadConstants constants;
        list->SetGraphicsRoot32BitConstants(0, sizeof(constants) / 4, &constants, 0);
        TGpuDescriptorHeap* heap = t->ViewHeap.get();
        // The heap must be bound before the table that points into it.
        list->SetDescriptorHeaps(1, &heap);
        list->SetGraphicsRootDescriptorTable(1, t->ViewHeap->GetGPUDescriptorHandleForHeapStart());
        list->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleStrip);
        list->IASetVertexBuffers(0, 1, &t->QuadView);
        list->DrawInstanced(4, 1, 0, 0);
    }
    return int(drawn.size());
}
