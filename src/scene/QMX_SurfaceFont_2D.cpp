// The "2D Texture" font's device side: the alphabet texture (uploaded on the
// list of the first text drawn), its pipeline for the target's format and
// DrawText's screen-space quads, one draw per text. Vertex buffers are kept
// per back buffer and per call of a frame, so a buffer the GPU may still
// read is never refilled.

#include "scene/QMX_SurfaceFont.h"

#include "renderer_core/QMX_D3D_Renderer.h"
#include "renderer_foundation/QMX_Renderer_QuadPipeline.h"
#include "renderer_foundation/shaders/Quad_Textured_PS.spv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace zelgpu;

namespace {

// Quad vertices: clip-space position and texture coordinate.
constexpr int cSurfaceFontVertexFloats = 5;
// Three floats of position and two of texture coordinate make 20 bytes, the stride of the vertex
// buffer view; DrawText writes its vertices in this order.
constexpr uint32_t cSurfaceFontVertexBytes = cSurfaceFontVertexFloats * sizeof(float);

// The quad constants and the alphabet's table, sampled by points.
HRESULT makeSurfaceFontRootSignature(TGpuDevice* Device, TGpuRootSignaturePtr& RootSignature) {
    TGpuStaticSamplerDesc sampler;
    sampler.Filter = TGpuFilter::MinMagMipPoint;
    sampler.MaxAnisotropy = 0;
    // Root constants are counted in 32-bit values, hence the division by 4. DrawText fills
    // parameter 0 with the constants and parameter 1 with the texture's table.
    return CreateConstantsAndTextureRootSignature(Device, sizeof(TQMX_QuadConstants) / 4, sampler, RootSignature);
}

}  // namespace

// Everything bound to one device and one target format. MakeGpuObjects replaces the whole set when
// either differs, which also brings a new texture that has to be uploaded again.
struct TQMX_SurfaceFont::TGpuObjects {
    TGpuDevice* Device = nullptr;
    TGpuFormat Format = GPU_FORMAT_UNKNOWN;
    TGpuRootSignaturePtr RootSignature;
    TGpuPipelineStatePtr Pipeline;
    TGpuResourcePtr Texture, Upload;
    TGpuDescriptorHeapPtr ViewHeap;
    // Must match the state the texture is created in, since DrawText's first barrier names it as
    // the state before.
    TGpuResourceStates TextureState = GPU_RESOURCE_STATE_COPY_DEST;
    bool Uploaded = false;
    // [back buffer][call of the frame]: vertex buffers and their capacity.
    struct TVertexBuffer {
        TGpuResourcePtr Buffer;
        uint32_t CapacityBytes = 0;
    };
    std::vector<std::vector<TVertexBuffer>> RenderData;
    uint64_t LastFrame = ~uint64_t(0);

    // Hands the objects to the renderer, or drops them directly when there is none. Uploaded,
    // TextureState, Device and Format keep their values, so the set must be destroyed or replaced
    // afterwards, not used again.
    void Release(TQMX_D3D_Renderer* Renderer) {
        const auto drop = [Renderer](auto& Ptr) {
            if (Renderer)
                Renderer->ReleaseAndNil_Interface(Ptr);
            else
                Ptr.reset();
        };
        drop(Pipeline);
        drop(RootSignature);
        drop(Texture);
        drop(Upload);
        drop(ViewHeap);
        for (auto& calls : RenderData)
            for (TVertexBuffer& b : calls) drop(b.Buffer);
        RenderData.clear();
    }
};

// Defined in this file because the unique_ptr FGpu can only delete TGpuObjects where that type is
// complete.
TQMX_SurfaceFont::~TQMX_SurfaceFont() {
    // The renderer may be gone: the GPU objects are dropped directly.
    if (FGpu) FGpu->Release(nullptr);
}

// Takes no lock, yet clears what DrawText reads under SurfaceFont_CS, so the caller has to hold
// it. Letter records obtained earlier must not be used after this.
void TQMX_SurfaceFont::DeleteDeviceObjectsLocked() {
    FInitialized = false;
    // Has to come before FRenderer is cleared, as the release goes through the renderer.
    if (FGpu) FGpu->Release(FRenderer);
    FGpu.reset();
    FRenderer = nullptr;
    FAlphabet = QImage();
    FLetterDataList.Free_Letters();
    FHasQFont = false;
    FD3D12_Font2D_RenderDataIndex = -1;
    FD3D12_Font2D_DrawCallNr = -1;
}

// Makes the objects for the target, or keeps the present ones. Device and Format are set before
// the steps that can fail, so a half-built set would pass the check for a match next time; the
// caller must drop FGpu on failure, as DrawText does.
HRESULT TQMX_SurfaceFont::MakeGpuObjects(const TQMX_Renderer_TextTarget& Target) {
    TGpuDevice* device = FRenderer ? FRenderer->D3D12_Device().get() : nullptr;
    if (!device || FAlphabet.isNull()) return E_FAIL;
    if (FGpu && FGpu->Device == device && FGpu->Format == Target.Format) return S_OK;
    if (FGpu) FGpu->Release(FRenderer);
    FGpu = std::make_unique<TGpuObjects>();
    TGpuObjects& g = *FGpu;
    g.Device = device;
    g.Format = Target.Format;
    HRESULT hr = makeSurfaceFontRootSignature(device, g.RootSignature);
    if (Failed(hr)) return hr;
    hr = CreateQuadPipeline(device, g.RootSignature.get(), Target.Format, QuadShaderCode(QMX_SPV_Quad_Textured_PS),
                            g.Pipeline);
    if (Failed(hr)) return hr;
    // The alphabet texture and its upload buffer, copied with the first text.
    const uint32_t w = uint32_t(FAlphabet.width()), h = uint32_t(FAlphabet.height());
    TGpuHeapProperties local;
    local.Type = TGpuHeapType::Default;
    const TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(GPU_FORMAT_B8G8R8A8_UNORM, w, h, 1, 1, 0);
    hr = device->CreateCommittedResource(local, 0, desc, GPU_RESOURCE_STATE_COPY_DEST, nullptr, g.Texture);
    if (Failed(hr)) return hr;
    g.Texture->SetName("2DFont-Alphabet-Texture");
    TGpuPlacedSubresourceFootprint footprint;
    uint64_t total = 0;
    device->GetCopyableFootprints(desc, 0, 1, 0, &footprint, nullptr, nullptr, &total);
    TGpuHeapProperties upload;
    upload.Type = TGpuHeapType::Upload;
    hr = device->CreateCommittedResource(upload, 0, TGpuResourceDesc::Buffer(total), GPU_RESOURCE_STATE_GENERIC_READ,
                                         nullptr, g.Upload);
    if (Failed(hr)) return hr;
    void* data = nullptr;
    hr = g.Upload->Map(0, nullptr, &data);
    if (Failed(hr) || !data) return Failed(hr) ? hr : E_FAIL;
    // Copied row by row because the rows of the upload buffer lie RowPitch bytes apart, which may
    // be more than the picture's w * 4 (2048 bytes for a width of 512).
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(data) + footprint.Offset + uint64_t(y) * footprint.Footprint.RowPitch,
                    FAlphabet.constScanLine(int(y)), size_t(w) * 4);
    g.Upload->Unmap(0, nullptr);
    TGpuDescriptorHeapDesc heap;
    heap.Type = TGpuDescriptorHeapType::CbvSrvUav;
    heap.NumDescriptors = 1;
    heap.Flags = GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE;
    hr = device->CreateDescriptorHeap(heap, g.ViewHeap);
    if (Failed(hr)) return hr;
    device->CreateShaderResourceView(g.Texture.get(), nullptr, g.ViewHeap->GetCPUDescriptorHandleForHeapStart());
    return S_OK;
}

// Draws Text with its top left at the pixel position sx, sy; flag 1 replaces sx and flag 2
// replaces sy by a centred position. The vertices are built on the CPU first, and only then are a
// buffer chosen and commands recorded. An empty text gives E_FAIL, a missing list or failed GPU
// objects E_NOINTERFACE.
HRESULT TQMX_SurfaceFont::DrawText(const TQMX_Renderer_TextTarget& Target, float sx, float sy, uint32_t Color,
                                   const QString& Text, uint32_t Flags) {
    std::lock_guard<std::recursive_mutex> guard(SurfaceFont_CS);
    if (!FInitialized || Text.isEmpty()) return E_FAIL;
    FLastTextWidth = FLastTextHeight = 0;
    // Color holds alpha in its top byte, then red, green and blue: 0x80FF0000 becomes red 1, green
    // 0, blue 0 and alpha of about 0.5.
    const float color[4] = {float((Color >> 16) & 0xFF) / 255.0f, float((Color >> 8) & 0xFF) / 255.0f,
                            float(Color & 0xFF) / 255.0f, float(Color >> 24) / 255.0f};
    if (!Target.List || Failed(MakeGpuObjects(Target))) {
        if (FGpu) FGpu->Release(FRenderer);
        FGpu.reset();
        return E_NOINTERFACE;
    }
    // Six vertices per character, rounded up to a multiple of 300: 10 characters need 60 and get
    // 300, 51 need 306 and get 600.
    const uint32_t capacity = (uint32_t(Text.size()) * 6 + 299) / 300 * 300;
    if (capacity == 0) return E_FAIL;
    const size_t floatsWanted = size_t(capacity) * cSurfaceFontVertexFloats;
    // The buffer only grows. The loop below writes through a bare pointer without a bounds check
    // and relies on this room for six vertices per character.
    if (FD3D12_Font2D_CPUVertexBuffer_2D.size() < floatsWanted) FD3D12_Font2D_CPUVertexBuffer_2D.resize(floatsWanted);

    const TGpuViewport& vp = Target.Viewport;
    const float texW = float(m_dwTexWidth), texH = float(m_dwTexHeight);
    // Centring, over the text up to its first line feed.
    if (Flags & 3) {
        float width = 0, height = FLineHeight * texH;
        for (QChar c : Text) {
            if (c == u'\n') {
                height += FLineHeight * texH;
                break;
            }
            TQMX_SurfaceFontLetterData* data = nullptr;
            if (LetterDataIfValid(char16_t(c.unicode()), &data))
                width += (data->F2DLetterTexCoords[2] - data->F2DLetterTexCoords[0]) * texW / m_fTextScale;
        }
        if (Flags & 1) sx = vp.TopLeftX + (vp.Width - width) / 2;
        if (Flags & 2) sy = vp.TopLeftY + (vp.Height - height) / 2;
    }
    // Pixels to clip space of the viewport (y up).
    const auto clipX = [&vp](float X) { return vp.Width > 0 ? (X - vp.TopLeftX) / vp.Width * 2.0f - 1.0f : 0.0f; };
    // Turns y over: with a viewport of height 1080 at top 0, y = 270 gives 0.5, the top edge 1 and
    // the bottom edge -1. A viewport without height gives 0 instead of a division by zero.
    const auto clipY = [&vp](float Y) { return vp.Height > 0 ? 1.0f - (Y - vp.TopLeftY) / vp.Height * 2.0f : 0.0f; };
    // Taken after centring, so each further line starts at the left edge computed for the first
    // one.
    const float startX = sx, startY = sy;
    float* out = FD3D12_Font2D_CPUVertexBuffer_2D.data();
    uint32_t triangles = 0;
    for (QChar c : Text) {
        const char16_t letter = char16_t(c.unicode());
        if (letter == u'\n') {
            FLastTextWidth = std::max(FLastTextWidth, sx - startX);
            sx = startX;
            sy += FLineHeight / m_fTextScale * texH;
            continue;
        }
        TQMX_SurfaceFontLetterData* data = nullptr;
        // A character without a drawable record takes no room: the pen stays where it is.
        if (!LetterDataIfValid(letter, &data)) continue;
        const std::array<float, 6>& t = data->F2DLetterTexCoords;
        // The cell's fraction of the texture turned into pixels: edges at 0.25 and 0.3125 of a 512
        // wide texture give 32 pixels at text scale 1.
        const float w = (t[2] - t[0]) * texW / m_fTextScale;
        const float h = (t[3] - t[1]) * texH / m_fTextScale;
        if (letter != u' ') {
            // Two triangles, bottom left, top left, bottom right and top right, bottom right, top
            // left. Both run clockwise on the screen, so a change of order must keep them alike.
            const float corners[6][4] = {{sx, sy + h, t[0], t[3]},     {sx, sy, t[0], t[1]},
                                         {sx + w, sy + h, t[2], t[3]}, {sx + w, sy, t[2], t[1]},
                                         {sx + w, sy + h, t[2], t[3]}, {sx, sy, t[0], t[1]}};
            for (const auto& v : corners) {
                *out++ = clipX(v[0]);
                *out++ = clipY(v[1]);
                *out++ = 0.9f;
                *out++ = v[2];
                *out++ = v[3];
            }
            triangles += 2;
        }
        // The pen moves by the glyph's width, not the cell's, less 4 pixels: a 24 pixel glyph at
        // scale 1 advances it by 20. Blanks advance it too, though they add no quad.
        sx += t[4] * texW / m_fTextScale - 4;
    }
    FLastTextHeight = sy - startY;
    // A text of blanks and line feeds succeeds here without taking a vertex buffer slot or
    // recording anything; a pending texture upload waits for the next text.
    if (triangles == 0) return S_OK;

    // The render data of this call: [back buffer][call of the frame].
    TGpuObjects& g = *FGpu;
    const uint64_t frame = FRenderer ? FRenderer->FrameNr() : 0;
    // Texts of one frame take slots 0, 1, 2 and so on; a new frame or another back buffer starts
    // at 0 again. The frame number is compared as well because the same back buffer index can come
    // up in successive frames.
    if (int32_t(Target.BackBufferIndex) == FD3D12_Font2D_RenderDataIndex && frame == g.LastFrame) {
        ++FD3D12_Font2D_DrawCallNr;
    } else {
        FD3D12_Font2D_RenderDataIndex = int32_t(Target.BackBufferIndex);
        FD3D12_Font2D_DrawCallNr = 0;
    }
    g.LastFrame = frame;
    if (g.RenderData.size() <= Target.BackBufferIndex) g.RenderData.resize(Target.BackBufferIndex + 1);
    // The references to the row and the slot are taken only after the resize of their vector,
    // which may move its elements.
    auto& calls = g.RenderData[Target.BackBufferIndex];
    if (calls.size() <= size_t(FD3D12_Font2D_DrawCallNr)) calls.resize(size_t(FD3D12_Font2D_DrawCallNr) + 1);
    TGpuObjects::TVertexBuffer& vb = calls[size_t(FD3D12_Font2D_DrawCallNr)];
    const uint32_t bytes = triangles * 3 * cSurfaceFontVertexBytes;
    if (!vb.Buffer || vb.CapacityBytes < bytes) {
        if (FRenderer) FRenderer->ReleaseAndNil_Interface(vb.Buffer);
        // Sized by the rounded capacity rather than by the need, so a slot made for 10 letters
        // (300 vertices, 6000 bytes) is kept until a text needs more than 50 quads.
        vb.CapacityBytes = std::max(triangles * 3, capacity) * cSurfaceFontVertexBytes;
        TGpuHeapProperties upload;
        upload.Type = TGpuHeapType::Upload;
        const HRESULT hr = g.Device->CreateCommittedResource(upload, 0, TGpuResourceDesc::Buffer(vb.CapacityBytes),
                                                             GPU_RESOURCE_STATE_GENERIC_READ, nullptr, vb.Buffer);
        if (Failed(hr)) {
            // Clears the capacity set above along with the buffer, so that the slot counts as
            // empty for the next call.
            vb = TGpuObjects::TVertexBuffer{};
            return hr;
        }
        vb.Buffer->SetName(QStringLiteral("2DFont[%1, %2]")
                               .arg(Target.BackBufferIndex)
                               .arg(FD3D12_Font2D_DrawCallNr)
                               .toUtf8()
                               .constData());
    }
    void* mapped = nullptr;
    HRESULT hr = vb.Buffer->Map(0, nullptr, &mapped);
    if (Failed(hr) || !mapped) return Failed(hr) ? hr : E_FAIL;
    std::memcpy(mapped, FD3D12_Font2D_CPUVertexBuffer_2D.data(), bytes);
    vb.Buffer->Unmap(0, nullptr);

    TGpuGraphicsCommandList* list = Target.List;
    // Recorded once per set of GPU objects, ahead of the draw that samples the texture. The
    // footprint is asked for again from the texture's own description and so matches the layout
    // the rows were written in.
    if (!g.Uploaded) {
        TGpuTextureCopyLocation dst;
        dst.pResource = g.Texture.get();
        TGpuTextureCopyLocation src;
        src.pResource = g.Upload.get();
        src.Type = TGpuTextureCopyType::PlacedFootprint;
        g.Device->GetCopyableFootprints(g.Texture->GetDesc(), 0, 1, 0, &src.PlacedFootprint, nullptr, nullptr, nullptr);
        list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        TGpuResourceTransitionBarrier barrier;
        barrier.pResource = g.Texture.get();
        barrier.StateBefore = g.TextureState;
        barrier.StateAfter = GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
        // The texture must leave the copy state before the pixel shader reads it; later texts find
        // it in the shader state and need no barrier.
        list->ResourceBarrier(1, &barrier);
        g.TextureState = GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
        g.Uploaded = true;
    }
    // No barrier is recorded for the target: the caller must pass it ready for use as a render
    // target.
    list->OMSetRenderTargets(1, &Target.View, false, nullptr);
    list->RSSetViewports(1, &vp);
    const TGpuRect scissor{int32_t(vp.TopLeftX), int32_t(vp.TopLeftY), int32_t(vp.TopLeftX + vp.Width),
                           int32_t(vp.TopLeftY + vp.Height)};
    list->RSSetScissorRects(1, &scissor);
    list->SetPipelineState(g.Pipeline.get());
    // Comes before the constants and the table, which are set against the signature bound at that
    // time.
    list->SetGraphicsRootSignature(g.RootSignature.get());
    TQMX_QuadConstants constants;
    std::copy(color, color + 4, constants.cColor);
    constants.sViewportRect[0] = vp.TopLeftX;
    constants.sViewportRect[1] = vp.TopLeftY;
    constants.sViewportRect[2] = vp.Width;
    constants.sViewportRect[3] = vp.Height;
    list->SetGraphicsRoot32BitConstants(0, sizeof(constants) / 4, &constants, 0);
    TGpuDescriptorHeap* heap = g.ViewHeap.get();
    // The heap has to be bound before the table, whose handle points into it.
    list->SetDescriptorHeaps(1, &heap);
    list->SetGraphicsRootDescriptorTable(1, g.ViewHeap->GetGPUDescriptorHandleForHeapStart());
    list->IASetPrimitiveTopology(TGpuPrimitiveTopology::TriangleList);
    // The view covers just the bytes written for this text, not the buffer's whole capacity, where
    // an earlier text's vertices may remain.
    const TGpuVertexBufferView view{vb.Buffer->GetGPUVirtualAddress(), bytes, cSurfaceFontVertexBytes};
    list->IASetVertexBuffers(0, 1, &view);
    list->DrawInstanced(triangles * 3, 1, 0, 0);
    return S_OK;
}
