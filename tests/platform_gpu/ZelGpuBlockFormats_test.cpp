// Block-compressed textures and the sample-count query of the GPU layer
// (validation layer on): footprints count 4 x 4 blocks, every mip level goes
// up and comes back byte for byte, also for sizes that are no multiple of 4.
#include "platform_gpu/GpuTestDevice.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace zelgpu;
using zeltest::GpuTest;

// Works on descriptions alone and creates no texture, so it also runs on devices that cannot
// sample these formats. Sizes round up to whole blocks: BC1 at 100 x 10 is 25 blocks by 3 block
// rows, which makes 200 bytes a row, a pitch of 256 and a total of 2 * 256 + 200 = 712.
TEST_F(GpuTest, BlockCompressedFootprintsCountBlocks) {
    const struct {
        TGpuFormat Format;
        uint32_t Width, Height, BlockBytes;
        uint32_t RowBytes, Rows;  // of the top level
    } cases[] = {
        {GPU_FORMAT_BC1_UNORM, 100, 10, 8, 25 * 8, 3}, {GPU_FORMAT_BC3_UNORM, 100, 10, 16, 25 * 16, 3},
        {GPU_FORMAT_BC7_UNORM, 4, 4, 16, 16, 1},       {GPU_FORMAT_BC4_UNORM, 1, 1, 8, 8, 1},
        {GPU_FORMAT_BC5_UNORM, 6, 9, 16, 32, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Format));
        EXPECT_TRUE(IsBlockCompressedFormat(c.Format));
        EXPECT_EQ(GpuFormatBlockBytes(c.Format), c.BlockBytes);
        EXPECT_EQ(GpuFormatBytesPerPixel(c.Format), 0u) << "pixels share their block's bytes";
        TGpuPlacedSubresourceFootprint fp;
        uint32_t rows = 0;
        uint64_t rowBytes = 0, total = 0;
        Device->GetCopyableFootprints(TGpuResourceDesc::Tex2D(c.Format, c.Width, c.Height), 0, 1, 0, &fp, &rows,
                                      &rowBytes, &total);
        EXPECT_EQ(rowBytes, c.RowBytes);
        EXPECT_EQ(rows, c.Rows);
        // Rows start at multiples of 256 bytes: 200 becomes 256 and 400 becomes 512.
        const uint32_t pitch = (c.RowBytes + 255) / 256 * 256;
        EXPECT_EQ(fp.Footprint.RowPitch, pitch);
        // The footprint gives its size in texels of whole blocks, so a 6 x 9 texture is described
        // as 8 x 12.
        EXPECT_EQ(fp.Footprint.Width % 4, 0u);
        EXPECT_EQ(fp.Footprint.Height, c.Rows * 4);
        // The last row counts without its padding, so the total can be smaller than pitch times
        // rows.
        EXPECT_EQ(total, uint64_t(pitch) * (c.Rows - 1) + c.RowBytes);
    }
    EXPECT_FALSE(IsBlockCompressedFormat(GPU_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(GpuFormatBlockBytes(GPU_FORMAT_B8G8R8A8_UNORM), 0u);
}

// Sends a byte pattern from an upload buffer into the texture and from there into a readback
// buffer. Both buffers use the same footprints, so equal offsets hold the same block row and can
// be compared directly.
TEST_F(GpuTest, BlockCompressedMipChainsGoUpAndComeBackByteExact) {
    if (!Device->SupportsBlockCompression()) GTEST_SKIP() << "the device samples no block-compressed images";
    // The chains run below the block size: 6 x 6 has mips of 6, 3 and 1 texels, and 16 x 8 ends in
    // 4 x 2, 2 x 1 and 1 x 1. Such small mips still take one whole block.
    const struct {
        TGpuFormat Format;
        uint32_t Width, Height;
        uint16_t Mips;
    } cases[] = {{GPU_FORMAT_BC1_UNORM, 6, 6, 3}, {GPU_FORMAT_BC3_UNORM, 16, 8, 5}, {GPU_FORMAT_BC7_UNORM, 13, 5, 1}};
    TGpuCommandQueueDesc queueDesc;
    queueDesc.Type = TGpuCommandListType::Copy;
    TGpuCommandQueuePtr queue;
    ASSERT_EQ(Device->CreateCommandQueue(queueDesc, queue), GPU_S_OK);
    std::shared_ptr<TGpuFence> fence;
    ASSERT_EQ(Device->CreateFence(0, 0, fence), GPU_S_OK);
    // One fence serves all cases, so the value has to rise with each submission; a repeated value
    // would count as reached at once.
    uint64_t value = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Format));
        const TGpuResourceDesc desc = TGpuResourceDesc::Tex2D(c.Format, c.Width, c.Height, 1, c.Mips);
        std::vector<TGpuPlacedSubresourceFootprint> fps(c.Mips);
        std::vector<uint32_t> rows(c.Mips);
        std::vector<uint64_t> rowBytes(c.Mips);
        uint64_t total = 0;
        Device->GetCopyableFootprints(desc, 0, c.Mips, 0, fps.data(), rows.data(), rowBytes.data(), &total);
        TGpuHeapProperties heap;
        TGpuResourcePtr texture;
        ASSERT_EQ(Device->CreateCommittedResource(heap, 0, desc, GPU_RESOURCE_STATE_COPY_DEST, nullptr, texture),
                  GPU_S_OK);
        EXPECT_EQ(texture->GetDesc().MipLevels, c.Mips);
        TGpuHeapProperties upload, readback;
        upload.Type = TGpuHeapType::Upload;
        readback.Type = TGpuHeapType::Readback;
        TGpuResourcePtr up, back;
        ASSERT_EQ(Device->CreateCommittedResource(upload, 0, TGpuResourceDesc::Buffer(total),
                                                  GPU_RESOURCE_STATE_GENERIC_READ, nullptr, up),
                  GPU_S_OK);
        ASSERT_EQ(Device->CreateCommittedResource(readback, 0, TGpuResourceDesc::Buffer(total),
                                                  GPU_RESOURCE_STATE_COPY_DEST, nullptr, back),
                  GPU_S_OK);
        void* a = nullptr;
        ASSERT_EQ(up->Map(0, nullptr, &a), GPU_S_OK);
        // The factor 13 is odd, so the pattern repeats only after 256 bytes and a copy shifted by
        // a few bytes shows up. The width gives each case another start value. Row padding is
        // filled as well but not compared.
        for (uint64_t i = 0; i < total; ++i) static_cast<uint8_t*>(a)[i] = uint8_t(i * 13 + c.Width);
        up->Unmap(0, nullptr);

        TGpuCommandAllocatorPtr allocator;
        TGpuGraphicsCommandListPtr list;
        ASSERT_EQ(Device->CreateCommandAllocator(TGpuCommandListType::Copy, allocator), GPU_S_OK);
        ASSERT_EQ(Device->CreateCommandList(0, TGpuCommandListType::Copy, allocator.get(), nullptr, list), GPU_S_OK);
        for (uint32_t m = 0; m < c.Mips; ++m) {
            TGpuTextureCopyLocation dst{texture.get(), TGpuTextureCopyType::SubresourceIndex, m, {}};
            TGpuTextureCopyLocation src{up.get(), TGpuTextureCopyType::PlacedFootprint, 0, fps[m]};
            list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        }
        // One barrier turns all mips from copy target to copy source; it also makes the uploads
        // finish before the second loop's copies read the texture.
        TGpuResourceTransitionBarrier b{texture.get(), GPU_RESOURCE_BARRIER_ALL_SUBRESOURCES,
                                        GPU_RESOURCE_STATE_COPY_DEST, GPU_RESOURCE_STATE_COPY_SOURCE};
        list->ResourceBarrier(1, &b);
        for (uint32_t m = 0; m < c.Mips; ++m) {
            TGpuTextureCopyLocation dst{back.get(), TGpuTextureCopyType::PlacedFootprint, 0, fps[m]};
            TGpuTextureCopyLocation src{texture.get(), TGpuTextureCopyType::SubresourceIndex, m, {}};
            list->CopyTextureRegion(&dst, 0, 0, 0, &src, nullptr);
        }
        ASSERT_EQ(list->Close(), GPU_S_OK);
        TGpuGraphicsCommandList* lists[] = {list.get()};
        ASSERT_EQ(queue->ExecuteCommandLists(1, lists), GPU_S_OK);
        ASSERT_EQ(queue->Signal(fence.get(), ++value), GPU_S_OK);
        // The buffers, the allocator and the list are released at the end of this pass, and the
        // readback buffer is read below, so the GPU must be done first.
        ASSERT_TRUE(WaitFence(*fence, value));

        void* r = nullptr;
        ASSERT_EQ(up->Map(0, nullptr, &a), GPU_S_OK);
        ASSERT_EQ(back->Map(0, nullptr, &r), GPU_S_OK);
        for (uint32_t m = 0; m < c.Mips; ++m)
            for (uint32_t y = 0; y < rows[m]; ++y) {
                const uint64_t at = fps[m].Offset + uint64_t(y) * fps[m].Footprint.RowPitch;
                // Compares rowBytes and not the pitch, because a copy need not write the padding.
                // For BC1 at 6 x 6 that is two rows of 16 bytes in mip 0 and one row of 8 bytes in
                // each of the mips 1 and 2.
                ASSERT_EQ(std::memcmp(static_cast<uint8_t*>(a) + at, static_cast<uint8_t*>(r) + at, rowBytes[m]), 0)
                    << "mip " << m << " block row " << y;
            }
        back->Unmap(0, nullptr);
        up->Unmap(0, nullptr);
    }
}

// The sample counts the device renders a format with: 1 and 4 at least for
// colour targets (Vulkan's guarantee), none for what cannot be a target.
TEST_F(GpuTest, SupportedSampleCountsPerFormat) {
    for (const TGpuFormat f : {GPU_FORMAT_R8G8B8A8_UNORM, GPU_FORMAT_B8G8R8A8_UNORM, GPU_FORMAT_D32_FLOAT}) {
        const std::vector<uint32_t> counts = Device->SupportedSampleCounts(f);
        // An assertion rather than an expectation, since front() on an empty list is undefined.
        ASSERT_FALSE(counts.empty()) << int(f);
        EXPECT_EQ(counts.front(), 1u);
        EXPECT_NE(std::find(counts.begin(), counts.end(), 4u), counts.end()) << int(f);
        EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    }
    // Formats that cannot be rendered to give an empty list, not a list holding just 1, so callers
    // have to check for empty before they take a count.
    EXPECT_TRUE(Device->SupportedSampleCounts(GPU_FORMAT_BC1_UNORM).empty());
    EXPECT_TRUE(Device->SupportedSampleCounts(GPU_FORMAT_NV12).empty());
    EXPECT_TRUE(Device->SupportedSampleCounts(GPU_FORMAT_UNKNOWN).empty());
}
