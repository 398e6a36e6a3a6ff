#pragma once
// A renderer object on a validated device with what the fixed passes need:
// graphics and copy managers, a render-target range, a CPU range for the
// views of textures, shader-visible ranges for the passes and the built-in
// techniques. Read-back helpers return the bytes of a texture level.

#include "foundation/Global_SyncThreadAccessManager.h"
#include "renderer_foundation/QMX_D3D_Renderer_Helpers.h"
#include "renderer_foundation/QMX_Renderer_BuiltinTechniques.h"
#include "renderer_foundation/RendererGpuTest.h"
#include "support/RendererFoundationTestPeer.h"

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace zeltest {

class RendererPassesTest : public RendererGpuTest {
protected:
    using Slave = TQMX_Renderer_D3D12_DescriptorHeapSlave;

    void SetUp() override {
        // Once it has drawn, the Vulkan driver keeps state of its own until it
        // is unloaded, which the last device's end does. A device that lives
        // as long as the test program keeps the driver loaded, so that this
        // state is not taken for a leak of the test when the program ends.
        static const auto* driverKept = [] {
            auto* kept = new zelgpu::TGpuDevicePtr;
            zelgpu::TGpuDevice::Create(zelgpu::TGpuDeviceOptions{}, *kept);
            return kept;
        }();
        (void)driverKept;
        RendererGpuTest::SetUp();
        using namespace zelgpu;
        ASSERT_EQ(Graphics.Init(QStringLiteral("Graphics"), Device.get(), 2, TGpuCommandListType::Direct), S_OK);
        ASSERT_EQ(Copy.Init(QStringLiteral("Copy"), Device.get(), 2, TGpuCommandListType::Copy), S_OK);
        ASSERT_EQ(RtvHeap.Init(Device.get(), TGpuDescriptorHeapType::Rtv, 64, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0), S_OK);
        ASSERT_EQ(CpuHeap.Init(Device.get(), TGpuDescriptorHeapType::CbvSrvUav, 256, GPU_DESCRIPTOR_HEAP_FLAG_NONE, 0),
                  S_OK);
        ASSERT_EQ(GpuHeap.Init(Device.get(), TGpuDescriptorHeapType::CbvSrvUav, 256,
                               GPU_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0),
                  S_OK);
        RtvRange = std::make_unique<Slave>(QStringLiteral("RTVs"), &RtvHeap);
        CpuRange = std::make_unique<Slave>(QStringLiteral("Views"), &CpuHeap);
        QuadRange = std::make_unique<Slave>(QStringLiteral("Quads"), &GpuHeap);
        YuvRange = std::make_unique<Slave>(QStringLiteral("RGB_to_YUV"), &GpuHeap);
        MipRange = std::make_unique<Slave>(QStringLiteral("Mipmaps"), &GpuHeap);
        ASSERT_EQ(RtvRange->Init(64, 0), S_OK);
        ASSERT_EQ(CpuRange->Init(200, 1), S_OK);
        ASSERT_EQ(QuadRange->Init(64, 0), S_OK);
        ASSERT_EQ(YuvRange->Init(64, 0), S_OK);
        ASSERT_EQ(MipRange->Init(64, 0), S_OK);
        // Index 0 of the view range: the null UAV.
        Device->CreateUnorderedAccessView(nullptr, nullptr, CpuRange->DescriptorHandle(0));
        FoundationPeer::StandUp(R, Device, &Graphics, &Copy, RtvRange.get(), QuadRange.get(), YuvRange.get(),
                                CpuRange->DescriptorHandle(0));
        FoundationPeer::FD3D12_DescriptorHeap_GPU_CBV_SRV_UAV_MipmapGenerator(R) = MipRange.get();
        ASSERT_EQ(Passes.Init(R, &Copy), S_OK);
    }

    void TearDown() override {
        if (Device) Device->WaitIdle();
        Passes.Release();
        FoundationPeer::FD3D12_VertexData_Quad(R).Release();
        FoundationPeer::FD3D12_Device(R).reset();
        Textures.clear();
        for (Slave* s : {RtvRange.get(), CpuRange.get(), QuadRange.get(), YuvRange.get(), MipRange.get()})
            if (s) s->SetToNil();
        RtvHeap.Reset();
        CpuHeap.Reset();
        GpuHeap.Reset();
        Graphics.SetToNil();
        Copy.SetToNil();
        EXPECT_TRUE(PassFrames());
        RendererGpuTest::TearDown();
    }

    // A texture of RGBA pixels (Width x Height x 4 bytes), made with the
    // renderer's texture creation.
    TQMX_Renderer_Texture& MakeTexture(const char* Name, uint32_t Width, uint32_t Height,
                                       const std::vector<uint8_t>& Pixels, zelgpu::TGpuResourceFlags Flags,
                                       uint16_t MipLevels = 1,
                                       zelgpu::TGpuFormat Format = zelgpu::GPU_FORMAT_R8G8B8A8_UNORM) {
        using namespace zelgpu;
        Textures.push_back(std::make_unique<TQMX_Renderer_Texture>());
        TQMX_Renderer_Texture& t = *Textures.back();
        t.Prepare();
        TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(Format, Width, Height, 1, MipLevels, Flags);
        const uint32_t bpp = GpuFormatBytesPerPixel(Format);
        EXPECT_GE(R.D3D12_CreateOrUpdate_Texture_WaitFor(
                      QString::fromLatin1(Name), &t, desc, TGpuShaderResourceViewDesc{}, TGpuHeapType::Default,
                      CpuRange.get(), (Flags & GPU_RESOURCE_FLAG_ALLOW_RENDER_TARGET) ? RtvRange.get() : nullptr,
                      GPU_RESOURCE_STATE_PIXEL_SHADER_RESOURCE, &Copy, Pixels.empty() ? nullptr : Pixels.data(),
                      Pixels.size(), uint64_t(Width) * (bpp ? bpp : 1)),
                  0);
        return t;
    }

    // Records on the graphics list (opened and executed around Body).
    template <class F>
    void Record(F Body) {
        ASSERT_EQ(R.D3D12_CommandManager_EnterBeginRecording(&Graphics, false), S_OK);
        Body(*Graphics.Renderer_CommandList());
        ASSERT_EQ(R.D3D12_CommandManager_EndExecuteAndLeave(&Graphics, true), S_OK);
    }

    // The bytes of sub-resources First..First+Count-1 of a texture, rows
    // packed without padding.
    std::vector<uint8_t> ReadBack(TQMX_Renderer_Texture& T, uint32_t First = 0, uint32_t Count = 1) {
        using namespace zelgpu;
        TQMX_Renderer_D3D12_Resource& r = *T.Texture12;
        const TGpuResourceDesc desc = r.GPUResource->GetDesc();
        std::vector<TGpuPlacedSubresourceFootprint> fps(Count);
        std::vector<uint32_t> rows(Count);
        std::vector<uint64_t> rowBytes(Count);
        uint64_t total = 0;
        Device->GetCopyableFootprints(desc, First, Count, 0, fps.data(), rows.data(), rowBytes.data(), &total);
        TGpuResourcePtr buffer;
        TGpuHeapProperties heap;
        heap.Type = TGpuHeapType::Readback;
        EXPECT_EQ(Device->CreateCommittedResource(heap, 0, TGpuResourceDesc::Buffer(total),
                                                  GPU_RESOURCE_STATE_COPY_DEST, nullptr, buffer),
                  S_OK);
        Record([&](TQMX_D3D12_Renderer_CommandList& L) {
            R.D3D12_ResourceBarrier(&L, &r, 0, GPU_RESOURCE_STATE_COPY_SOURCE);
            for (uint32_t i = 0; i < Count; ++i) {
                TGpuTextureCopyLocation dst, src;
                dst.pResource = buffer.get();
                dst.Type = TGpuTextureCopyType::PlacedFootprint;
                dst.PlacedFootprint = fps[i];
                src.pResource = r.GPUResource.get();
                src.SubresourceIndex = First + i;
                L.CommandList->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
            }
        });
        std::vector<uint8_t> out;
        void* mapped = nullptr;
        EXPECT_EQ(buffer->Map(0, nullptr, &mapped), S_OK);
        for (uint32_t i = 0; i < Count; ++i)
            for (uint32_t y = 0; y < rows[i]; ++y) {
                const uint8_t* row =
                    static_cast<const uint8_t*>(mapped) + fps[i].Offset + uint64_t(y) * fps[i].Footprint.RowPitch;
                out.insert(out.end(), row, row + rowBytes[i]);
            }
        buffer->Unmap(0, nullptr);
        return out;
    }

    TQMX_D3D_Renderer_Foundation R;
    TQMX_Renderer_BuiltinPasses Passes;
    TQMX_D3D12_Renderer_CommandManager Graphics, Copy;
    TQMX_Renderer_D3D12_DescriptorHeapMaster RtvHeap{QStringLiteral("RTVHeap")};
    TQMX_Renderer_D3D12_DescriptorHeapMaster CpuHeap{QStringLiteral("CPUViews")};
    TQMX_Renderer_D3D12_DescriptorHeapMaster GpuHeap{QStringLiteral("GPUViews")};
    std::unique_ptr<Slave> RtvRange, CpuRange, QuadRange, YuvRange, MipRange;
    std::vector<std::unique_ptr<TQMX_Renderer_Texture>> Textures;
};

}  // namespace zeltest
