#pragma once
// Destination textures for video tests and reading them back, and a clip
// whose frames are coded by their brightness (frame i: luma 16 + 8 i, grey).

#include "platform/gpu/ZelGpu.h"
#include "platform/media/PlatformMedia.h"

#include <QByteArray>
#include <QString>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include "media/MediaTestPipeline.h"
#include "video/VideoTestClips.h"

namespace videotest {

// A texture a scene object would hand a player (shader-resource state).
inline zelgpu::TGpuResourcePtr MakeDestTexture(const zelgpu::TGpuDevicePtr& Device, zelgpu::TGpuFormat Format, int W,
                                               int H) {
    zelgpu::TGpuHeapProperties Heap;
    zelgpu::TGpuResourcePtr T;
    Device->CreateCommittedResource(Heap, 0, zelgpu::TGpuResourceDesc::Tex2D(Format, uint64_t(W), uint32_t(H)),
                                    zelgpu::GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, nullptr, T);
    return T;
}

namespace detail {
// Copies a texture's first plane from (ToTexture) or into a buffer laid out
// as Fp, leaving the texture in shader-resource state; false on time-out.
inline bool CopyPlane0(const zelgpu::TGpuDevicePtr& Device, const zelgpu::TGpuResourcePtr& Texture,
                       const zelgpu::TGpuResourcePtr& Buf, const zelgpu::TGpuPlacedSubresourceFootprint& Fp,
                       bool ToTexture) {
    using namespace zelgpu;
    TGpuCommandQueueDesc QD;
    TGpuCommandQueuePtr Q;
    TGpuCommandAllocatorPtr A;
    TGpuGraphicsCommandListPtr L;
    std::shared_ptr<TGpuFence> F;
    Device->CreateCommandQueue(QD, Q);
    Device->CreateCommandAllocator(TGpuCommandListType::Direct, A);
    Device->CreateCommandList(0, TGpuCommandListType::Direct, A.get(), nullptr, L);
    Device->CreateFence(0, 0, F);
    TGpuResourceTransitionBarrier B;
    B.pResource = Texture.get();
    B.StateBefore = GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    B.StateAfter = ToTexture ? GPU_RESOURCE_STATE_COPY_DEST : GPU_RESOURCE_STATE_COPY_SOURCE;
    L->ResourceBarrier(1, &B);
    TGpuTextureCopyLocation TexLoc, BufLoc;
    TexLoc.pResource = Texture.get();
    BufLoc.pResource = Buf.get();
    BufLoc.Type = TGpuTextureCopyType::PlacedFootprint;
    BufLoc.PlacedFootprint = Fp;
    if (ToTexture)
        L->CopyTextureRegion(&TexLoc, 0, 0, 0, &BufLoc, nullptr);
    else
        L->CopyTextureRegion(&BufLoc, 0, 0, 0, &TexLoc, nullptr);
    std::swap(B.StateBefore, B.StateAfter);
    L->ResourceBarrier(1, &B);
    L->Close();
    TGpuGraphicsCommandList* Lists[] = {L.get()};
    Q->ExecuteCommandLists(1, Lists);
    Q->Signal(F.get(), 1);
    TGpuEvent E;
    F->SetEventOnCompletion(1, &E);
    return E.Wait(10000);
}
}  // namespace detail

// Sets every byte of a texture's first plane (new textures hold whatever
// the memory held before).
inline bool FillTexturePlane0(const zelgpu::TGpuDevicePtr& Device, const zelgpu::TGpuResourcePtr& Texture,
                              uint8_t Value) {
    using namespace zelgpu;
    const TGpuResourceDesc D = Texture->GetDesc();
    TGpuPlacedSubresourceFootprint Fp;
    uint64_t Total = 0;
    Device->GetCopyableFootprints(D, 0, 1, 0, &Fp, nullptr, nullptr, &Total);
    TGpuHeapProperties Heap;
    Heap.Type = TGpuHeapType::Upload;
    TGpuResourcePtr Buf;
    if (GpuFailed(Device->CreateCommittedResource(Heap, 0, TGpuResourceDesc::Buffer(Total),
                                                  GPU_RESOURCE_STATE_GENERIC_READ, nullptr, Buf)))
        return false;
    void* P = nullptr;
    if (GpuFailed(Buf->Map(0, nullptr, &P)) || !P) return false;
    memset(P, Value, Total);
    Buf->Unmap(0, nullptr);
    return detail::CopyPlane0(Device, Texture, Buf, Fp, true);
}

// The rows of a texture's first plane, without padding (empty on failure).
inline QByteArray ReadTexturePlane0(const zelgpu::TGpuDevicePtr& Device, const zelgpu::TGpuResourcePtr& Texture) {
    using namespace zelgpu;
    const TGpuResourceDesc D = Texture->GetDesc();
    TGpuPlacedSubresourceFootprint Fp;
    uint32_t Rows = 0;
    uint64_t RowBytes = 0, Total = 0;
    Device->GetCopyableFootprints(D, 0, 1, 0, &Fp, &Rows, &RowBytes, &Total);
    TGpuHeapProperties Heap;
    Heap.Type = TGpuHeapType::Readback;
    TGpuResourcePtr Buf;
    if (GpuFailed(Device->CreateCommittedResource(Heap, 0, TGpuResourceDesc::Buffer(Total),
                                                  GPU_RESOURCE_STATE_COPY_DEST, nullptr, Buf)))
        return {};
    if (!detail::CopyPlane0(Device, Texture, Buf, Fp, false)) return {};
    void* P = nullptr;
    if (GpuFailed(Buf->Map(0, nullptr, &P)) || !P) return {};
    QByteArray Out;
    for (uint32_t r = 0; r < Rows; ++r)
        Out.append(static_cast<const char*>(P) + size_t(r) * Fp.Footprint.RowPitch, qsizetype(RowBytes));
    Buf->Unmap(0, nullptr);
    return Out;
}

// The frame index a luma value codes (nearest).
inline int LumaToFrame(int Luma) { return (Luma - 16 + 4) / 8; }

// Frames grey frames of Width x Height at 25 fps, frame i with luma
// 16 + 8 (FirstCode + i), the codes repeating every Period frames when one
// is given, encoded as Encoding says (VP8 in WebM unless told). UpAndDown: the codes rise over Period
// frames and fall back over the next Period (neighbouring frames differ by
// at most one code, so a blend of two never reads as a far code).
inline bool MakeColourCodedClip(const QString& Path, int Frames, int Width = 160, int Height = 120, int FirstCode = 0,
                                int Period = 0, bool UpAndDown = false, const TClipEncoding& Encoding = {}) {
    const gsize Y = gsize(Width) * gsize(Height), UV = gsize(Width / 2) * gsize(Height / 2);
    return MakeI420Clip(
        Path, Frames, Width, Height,
        [&](int i, uint8_t* PY, uint8_t* PU, uint8_t* PV) {
            int Code = Period > 0 ? i % Period : i;
            if (UpAndDown && Period > 0) {
                const int K = i % (2 * Period);
                Code = K < Period ? K : 2 * Period - 1 - K;
            }
            memset(PY, 16 + 8 * (FirstCode + Code), Y);
            memset(PU, 128, UV);
            memset(PV, 128, UV);
        },
        Encoding);
}

}  // namespace videotest
